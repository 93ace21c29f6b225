#!/usr/bin/env python3
"""Plays a network duel on two screens and watches both: the hunting tank's player (on the
first screen; red unless SIDE is blue) hunts the other tank and fires at it from close by
until it has destroyed it KILLS times; with "moving", the target's player (on the second
screen) drives it forward and back all the while (10 px each way, stopping 0.2 s between).

  duel_watch.py SHOOTER_DISPLAY TARGET_DISPLAY KILLS still|moving SECONDS DELAY_MS [red|blue]

Below, "red" and "blue" stand for the hunting tank and the target (and "the blue life" for
the target's): with SIDE blue the colours swap as the reads are taken.

Both screens' arenas (and the target's life in the status bar) are read every 4 ms throughout
by the arena_watch probe ($VARNOK_ARENA_WATCH). Prints its figures and exits 1 when one of
these fails:

  copies    no screen ever shows two red or two blue tanks
  kills     KILLS destructions seen on the shooter's screen within SECONDS
  fly-on    no killing shell flies on past the target's place on the shooter's screen (a
            shell drawn more than 16 px beyond it, farther from the red tank, within 0.15 s
            of the destruction), at any delay
  fates     with "moving", at most 1 shot in 20 has two fates: it ends at the blue tank on
            the shooter's screen (last drawn within 26 px of it) but the blue life does not
            change on the target's screen while it flies, or the other way round
  lag       each screen draws the other machine's tank at most DELAY_MS + 25 ms late
            (median over the 2 s windows in which that tank drove: the time shift of its
            track on its own screen that best matches the copy's)
  jumps     no copy of the other machine's tank moves more than 8 px from one drawn frame
            to the next (but when it starts anew)
  lossless  with DUEL_LOSSLESS=1 (a link without loss): no shell vanishes in the air on the
            target's screen, and none is first drawn farther from the gun than its flight over
            DELAY_MS (and two steps, for the frames either end)

It also reports each screen's shell ends (at the blue tank, at a wall, in the air), the
killing shells' last places past the target's, and with "moving" the blue copy's steps back
at a stop. With DUEL_SAMPLES=FILE it keeps the reads, and `duel_watch.py --again FILE`
prints the figures from them again. The windows are expected at their screens' top-left
corners; the arena lies below the 100-row status bar.
"""
import bisect
import json
import math
import os
import subprocess
import sys
import threading
import time

from headings import bearing, wrap

RED = bytes((181, 0, 16))  # the red tank's hull, exactly
BLUE = bytes((0, 0, 255))  # the blue tank's hull, exactly
SHELL = bytes((222, 219, 222))  # the shell's light grey through RGB565, in no other picture
FRAME = 1 / 52.6
READ_MS = 4  # how often each screen is read, ms
STEP = 1 / 52.6  # a frame step
SHELL_STEP = 4  # px a shell flies a step
REACH = 26  # a shell ending this near the blue tank ended at it
# Each player's keys: forward, back, left, right, fire.
KEYS = {"red": ("w", "s", "a", "d", "space"), "blue": ("Up", "Down", "Left", "Right", "Return")}
SIDE = "red"  # the hunting tank's colour


class Watcher:
    """Both screens' arenas read every few milliseconds by the arena_watch probe (its path in
    $VARNOK_ARENA_WATCH): samples[display] is a list of (time, reds, blues, shells)."""

    def __init__(self, displays):
        self.displays = list(displays)
        self.samples = {d: [] for d in displays}
        self.proc = None
        self.thread = None

    def start(self):
        tool = os.environ["VARNOK_ARENA_WATCH"]
        self.proc = subprocess.Popen([tool, *self.displays, str(READ_MS)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait()
        self.thread.join()

    def run(self):
        for line in self.proc.stdout:
            f = line.split()
            if len(f) < 2:
                continue
            found = {"r": [], "b": [], "s": [], "l": []}
            for i in range(2, len(f) - 2, 3):
                found[f[i]].append((float(f[i + 1]), float(f[i + 2])))
            hunter, target = (found["r"], found["b"]) if SIDE == "red" else (found["b"], found["r"])
            # The l token holds digests of the blue life, then of the red one.
            life = found["l"][0][0 if SIDE == "red" else 1]
            self.samples[self.displays[int(f[0])]].append(
                (float(f[1]), hunter, target, found["s"], life))


def keys(display, *args):
    subprocess.run(["xdotool", *args], check=True, env=dict(os.environ, DISPLAY=display))


def hold(display, key, seconds):
    keys(display, "keydown", key, "sleep", f"{seconds:.3f}", "keyup", key)


def latest(watcher, display):
    s = watcher.samples[display]
    while not s:
        time.sleep(0.01)
    _, r, b, *_ = s[-1]
    return (r[0] if len(r) == 1 else None), (b[0] if len(b) == 1 else None)


def hunt(watcher, display, kills, seconds):
    """Drives red at blue and fires from close by; returns the destructions seen."""
    forward_key, back_key, left_key, right_key, fire_key = KEYS[SIDE]
    # The start headings of player 1 and player 2; the first moves correct a wrong guess.
    heading, speed = (96.0 if SIDE == "red" else -32.0), 104.0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and len(destructions(watcher.samples[display])) < kills:
        r, b = latest(watcher, display)
        if r is None or b is None:
            time.sleep(0.05)
            continue
        d = math.dist(r, b)
        err = wrap(bearing(r, b) - heading)
        if d < 60 and abs(err) <= 10:
            hold(display, fire_key, 0.5)
            continue
        if abs(err) > 3:
            frames = round(abs(err) / 2)
            hold(display, right_key if err > 0 else left_key, frames * FRAME)
            heading = wrap(heading + math.copysign(2 * frames, err))
        forward = d > 55
        secs = min(0.5, max(0.05, (d - 45) / (1.5 * speed))) if forward else 0.06
        r0, _ = latest(watcher, display)
        hold(display, forward_key if forward else back_key, secs)
        time.sleep(0.06)
        r1, _ = latest(watcher, display)
        if r0 and r1 and math.dist(r0, r1) >= 4:
            heading = wrap(bearing(r0, r1) if forward else bearing(r0, r1) + 128)
            speed = max(speed, math.dist(r0, r1) / secs)
    return len(destructions(watcher.samples[display]))


def wander(display, stop):
    """Blue's player drives forward and back, 0.1 s (10 px) each way, with a 0.2 s stop
    between: it turns within the link's delay again and again, yet stays in reach of the
    hunt's aim."""
    while not stop.is_set():
        for key in KEYS["blue" if SIDE == "red" else "red"][:2]:
            hold(display, key, 0.1)
            time.sleep(0.2)


def destructions(samples):
    """(time, place) of each jump of the blue tank by more than 100 px."""
    out, last = [], None
    for t, r, b, *_ in list(samples):
        if len(b) != 1 or len(r) != 1:
            continue
        if last and math.dist(b[0], last[1]) > 100:
            out.append((t, last[1], last[2]))
        last = (t, b[0], r[0])
    return out


def fly_on(samples, kills, allowed):
    """Shells drawn beyond the destroyed tank's place, after the destruction."""
    bad = []
    for t, place, red in kills:
        if red is None:
            continue
        reach = math.dist(red, place)
        for ts, _, _, shells, *_ in samples:
            if t < ts <= t + 0.15:
                for s in shells:
                    beyond = math.dist(s, red) - reach
                    # A shell past the place, on the line from the red tank through it.
                    off = abs((s[0] - red[0]) * (place[1] - red[1]) - (s[1] - red[1]) *
                              (place[0] - red[0])) / max(reach, 1)
                    if beyond > 16 + allowed and off < 12:
                        bad.append((round(ts - t, 3), round(beyond)))
    return bad


def shell_tracks(samples):
    """Each shell drawn on a screen, followed from read to read until it is not seen for
    40 ms: dicts of its reads (time, place), the red tank at its first read and the blue
    tank at its last. Groups seen in fewer than 3 reads are left out."""
    live, done = [], []
    blue = red = None
    for t, r, b, shells, *_ in samples:
        blue = b[0] if len(b) == 1 else blue
        red = r[0] if len(r) == 1 else red
        free = list(shells)
        for tr in live:
            lt, lp = tr["pts"][-1]
            if not free:
                continue
            near = min(free, key=lambda s: math.dist(s, lp))
            # A shell flies at most 12 px a frame (while it catches up), and never back.
            fp = tr["pts"][0][1]
            way = (lp[0] - fp[0], lp[1] - fp[1])
            back = (near[0] - lp[0]) * way[0] + (near[1] - lp[1]) * way[1] < -2 * math.hypot(*way)
            if math.dist(near, lp) < 12 + 0.65 * 1000 * (t - lt) and not back:
                tr["pts"].append((t, near))
                tr["blue"] = blue
                free.remove(near)
        for tr in [tr for tr in live if t - tr["pts"][-1][0] > 0.04]:
            live.remove(tr)
            done.append(tr)
        for s in free:
            live.append({"pts": [(t, s)], "red": red, "blue": blue})
    done += live
    return sorted((tr for tr in done if len(tr["pts"]) >= 3), key=lambda tr: tr["pts"][0][0])


def fate(tr):
    """Where a shell's track ended: at the blue tank, at a wall, or in the air."""
    x, y = tr["pts"][-1][1]
    if tr["blue"] and math.dist((x, y), tr["blue"]) < REACH:
        return "tank"
    if x < 20 or x > 620 or y < 120 or y > 460:
        return "wall"
    return "air"


def pair_shots(mine, theirs, delay):
    """Each shot on the shooter's screen with its copy on the target's: the track there that
    lies on its line and starts nearest one delay after it (within the delay and 0.1 s)."""
    pairs, used = [], set()
    for s in mine:
        t0, p0 = s["pts"][0]
        t1, p1 = s["pts"][-1]
        best = None
        for i, o in enumerate(theirs):
            ot, op = o["pts"][0]
            if i in used or not t0 - 0.02 <= ot <= t0 + delay + 0.1:
                continue
            # On the shot's line, allowing for the copy of the gun being off a little.
            length = max(math.dist(p0, p1), 1)
            off = abs((op[0] - p0[0]) * (p1[1] - p0[1]) - (op[1] - p0[1]) * (p1[0] - p0[0])) / length
            if off < 20 and (best is None or abs(ot - t0 - delay) < abs(best[1] - t0 - delay)):
                best = (i, ot)
        if best:
            used.add(best[0])
            pairs.append((s, theirs[best[0]]))
    return pairs


def life_changes(samples):
    """Times at which a screen's status bar shows the blue player's life changed."""
    out = []
    for a, b in zip(samples, samples[1:]):
        if len(a) > 4 and a[4] != b[4]:
            out.append(b[0])
    return out


def tank_track(samples, colour):
    """(time, place) of the red (0) or blue (1) tank where a screen shows exactly one."""
    return [(t, (r, b)[colour][0]) for t, r, b, *_ in samples if len((r, b)[colour]) == 1]


def place_at(track, t):
    """The tank's place at time t, between the reads either side (None outside them or
    across a jump)."""
    lo, hi = 0, len(track) - 1
    if not track or t < track[0][0] or t > track[-1][0]:
        return None
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if track[mid][0] <= t:
            lo = mid
        else:
            hi = mid
    (ta, a), (tb, b) = track[lo], track[hi]
    if math.dist(a, b) > 30 or tb - ta > 0.1:
        return None
    f = 0 if tb == ta else (t - ta) / (tb - ta)
    return (a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f)


def draw_lags(copy, real, window=2.0):
    """How late a screen draws the other machine's tank: in each window of the match in which
    the tank moved, the time shift of the real tank's track (on its own screen) that best
    matches the copy's track. Returns the shifts in ms."""
    if len(copy) < 10 or len(real) < 10:
        return []
    lags = []
    t = max(copy[0][0], real[0][0]) + 0.6
    end = min(copy[-1][0], real[-1][0])
    while t + window <= end:
        reads = [(tc, p) for tc, p in copy if t <= tc < t + window]
        moved = [p for tc, p in real if t <= tc < t + window]
        t += window
        # Its way driven in the window, leaving out jumps (a start anew after a destruction).
        way = sum(math.dist(a, b) for a, b in zip(moved, moved[1:]) if math.dist(a, b) < 30)
        if len(reads) < 20 or way < 8:
            continue
        best = None
        for shift in range(-100, 501, 2):
            errs = []
            for tc, p in reads[::2]:
                q = place_at(real, tc - shift / 1000)
                if q is not None and math.dist(p, q) < 40:
                    errs.append(math.dist(p, q))
            if len(errs) >= len(reads) // 4:
                err = sum(errs) / len(errs)
                if best is None or err < best[0]:
                    best = (err, shift)
        if best:
            lags.append(best[1])
    return lags


def copy_jumps(samples, colour):
    """The largest move of the red (0) or blue (1) tank's copy from one drawn frame to the
    next, leaving out starts anew (over 100 px) and reads with a shell within 20 px of the
    tank (the shell hides some of the hull). A tank drives 2 px a step: more is a
    correction."""
    track = [(t, (r, b)[colour][0]) for t, r, b, shells, *_ in samples
             if len((r, b)[colour]) == 1 and all(math.dist(s, (r, b)[colour][0]) > 20
                                                 for s in shells)]
    worst = 0.0
    for (ta, a), (tb, b) in zip(track, track[1:]):
        d = math.dist(a, b)
        if tb - ta <= 0.025 and d < 100:
            worst = max(worst, d)
    return worst


def step_backs(samples):
    """Steps back of the blue tank after it stops: a drawn move against the way it went over
    the 60 ms before, and the moves on that way after it, until a driven step (2 px) or a
    pause of 40 ms. Reads with a shell within 20 px of the tank are left out (the shell hides
    some of the hull). Returns the largest such move in one frame, the largest sum over one
    stop (px), and how many frames stepped back."""
    track = [(t, b[0]) for t, _, b, shells, *_ in samples
             if len(b) == 1 and all(math.dist(s, b[0]) > 20 for s in shells)]
    worst_frame = worst_stop = 0.0
    frames = 0
    way, total, last = None, 0.0, None
    for i in range(1, len(track)):
        t, p = track[i]
        q = track[i - 1][1]
        d = (p[0] - q[0], p[1] - q[1])
        if d == (0.0, 0.0) or math.hypot(*d) > 30:
            continue
        if way and (t - last > 0.04 or math.hypot(*d) >= 1.8):
            way, total = None, 0.0
        if way is None:
            before = [pp for tt, pp in track[:i] if t - 0.06 <= tt]
            if before:
                m = (q[0] - before[0][0], q[1] - before[0][1])
                n = math.hypot(*m)
                if n >= 1 and d[0] * m[0] + d[1] * m[1] < 0:
                    way = (m[0] / n, m[1] / n)
        if way:
            back = -(d[0] * way[0] + d[1] * way[1])
            if back > 0:
                frames += 1
                worst_frame = max(worst_frame, back)
                total += back
                worst_stop = max(worst_stop, total)
                last = t
    return worst_frame, worst_stop, frames


def median(values):
    return sorted(values)[len(values) // 2] if values else None


def main():
    global SIDE
    shooter, target, kills, mode, seconds, delay = sys.argv[1:7]
    SIDE = sys.argv[7] if len(sys.argv) > 7 else "red"
    kills, seconds, delay = int(kills), float(seconds), float(delay) / 1000
    watcher = Watcher([shooter, target])
    watcher.start()
    stop = threading.Event()
    mover = None
    if mode == "moving":
        mover = threading.Thread(target=wander, args=(target, stop), daemon=True)
        mover.start()
    seen = hunt(watcher, shooter, kills, seconds)
    stop.set()
    if mover:
        mover.join()
    time.sleep(1)
    watcher.stop()
    if os.environ.get("DUEL_SAMPLES"):
        with open(os.environ["DUEL_SAMPLES"], "w") as f:
            json.dump([sys.argv[1:7], watcher.samples[shooter], watcher.samples[target]], f)
    ok = report(watcher.samples[shooter], watcher.samples[target], mode, kills, seen, seconds,
                delay)
    return 0 if ok else 1


def report(shooter_reads, target_reads, mode, kills, seen, seconds, delay):
    """Prints the figures of both screens' reads; False when one fails its check."""
    lossless = os.environ.get("DUEL_LOSSLESS") == "1"
    ok = True

    def fault(text):
        nonlocal ok
        print(f"FAULT: {text}")
        ok = False

    tracks = {}
    for name, s in (("shooter", shooter_reads), ("target", target_reads)):
        copies = sum(1 for _, r, b, *_ in s if len(r) > 1 or len(b) > 1)
        gaps = [b[0] - a[0] for a, b in zip(s, s[1:])]
        tracks[name] = shell_tracks(s)
        ends = [fate(tr) for tr in tracks[name]]
        print(f"{name}: {len(s)} reads, median gap {median(gaps) * 1000:.1f} ms; {copies} with two "
              f"copies of a tank; shells ended at the blue tank {ends.count('tank')}, in the air "
              f"{ends.count('air')}, at a wall {ends.count('wall')}")
        if copies:
            fault(f"two copies of a tank on the {name}'s screen")

    kills_seen = destructions(shooter_reads)
    print(f"kills: {len(kills_seen)} on the shooter's screen")
    if seen < kills:
        fault(f"only {seen} of {kills} destructions within {seconds:.0f} s")

    # Fates: each shot as both screens show it. On the target's screen a shot struck when the
    # blue life there changed while it flew (the shell meets the tank there when it does on
    # the shooter's screen, each drawn where it is by now); it may strike before that screen
    # draws it at all.
    lives = life_changes(target_reads)
    print(f"lives: the blue life changed {len(lives)} times on the target's screen, "
          f"{len(life_changes(shooter_reads))} on the shooter's")
    shots = tracks["shooter"]
    start = shooter_reads[0][0]
    two = []
    for i, tr in enumerate(shots):
        t0, t1 = tr["pts"][0][0], tr["pts"][-1][0] + 0.03
        if i + 1 < len(shots):
            t1 = min(t1, shots[i + 1]["pts"][0][0])
        struck = any(t0 < t <= t1 for t in lives)
        if (fate(tr) == "tank") != struck:
            two.append((round(t0 - start, 2), fate(tr), "struck" if struck else "missed"))
    print(f"shots: {len(shots)}; two fates (time, the shooter's screen, the target's): {len(two)} "
          f"{two[:8]}")
    if mode == "moving" and 20 * len(two) > len(shots):
        fault(f"{len(two)} of {len(shots)} shots have two fates (at most 1 in 20)")
    pairs = pair_shots(tracks["shooter"], tracks["target"], delay)
    print(f"  {len(pairs)} of them drawn on the target's screen, their ends there: at the tank "
          f"{sum(fate(b) == 'tank' for _, b in pairs)}, at a wall "
          f"{sum(fate(b) == 'wall' for _, b in pairs)}, in the air "
          f"{sum(fate(b) == 'air' for _, b in pairs)}")

    # The killing shells: how far past the destroyed tank's place each was last drawn.
    beyond = []
    for t, place, red in kills_seen:
        before = [tr for tr in tracks["shooter"] if tr["pts"][-1][0] <= t + 0.05]
        if red and before:
            last = before[-1]["pts"][-1][1]
            beyond.append(round(math.dist(last, red) - math.dist(place, red)))
    bad = fly_on(shooter_reads, kills_seen, 0.0)
    print(f"fly-on: killing shells last drawn (px beyond the target's place) {beyond}; shells seen "
          f"beyond a destroyed tank (time after, px beyond): {bad[:6]}")
    if bad:
        fault("a killing shell flew on past the target on the shooter's screen")

    # How late each screen draws the other machine's tank.
    for name, colour, copy_r, real_r in (("blue", 1, shooter_reads, target_reads),
                                         ("red", 0, target_reads, shooter_reads)):
        lags = draw_lags(tank_track(copy_r, colour), tank_track(real_r, colour))
        m = median(lags)
        if m is None:
            print(f"lag: the {name} tank did not drive, its copy's lag is not measured")
            continue
        print(f"lag: the {name} copy drawn {m} ms late (median of {len(lags)} windows, "
              f"{sorted(lags)[:3]}..{sorted(lags)[-3:]}); allowed {delay * 1000 + 25:.0f} ms")
        # State messages go newest-only, so a lost one holds none back: the bound holds
        # over a lossy link too.
        if len(lags) >= 3 and m > delay * 1000 + 25:
            fault(f"the {name} tank is drawn {m} ms late on the other screen")
    # Corrections of a copy are spread over frames: no visible jump.
    for name, colour, reads in (("blue", 1, shooter_reads), ("red", 0, target_reads)):
        jump = copy_jumps(reads, colour)
        print(f"jumps: the {name} copy moved at most {jump:.1f} px from one frame to the next "
              f"(it drives 2 px; at most 8 allowed)")
        if jump > 8:
            fault(f"the {name} copy jumped {jump:.1f} px in one frame")
    if mode == "moving":
        for name, reads in (("shooter", shooter_reads), ("target", target_reads)):
            frame, stop_, frames = step_backs(reads)
            print(f"step backs of the blue tank at a stop on the {name}'s screen: {frames} frames, "
                  f"largest {frame:.1f} px a frame (1.4 is 1 px along a diagonal), {stop_:.1f} px "
                  f"at one stop")

    # The other machine's shells on the target's screen.
    air = [tr for tr in tracks["target"] if fate(tr) == "air"]
    # From the gun: the red tank where the shooter's own screen showed it as the shell left,
    # not its copy on the target's screen, which by then is drawn where red has driven since.
    # The shell came into sight some time after the read before the one that first shows
    # it, and flew on until that one: a late read (a loaded machine) adds its flight.
    times = [r[0] for r in target_reads]

    def first_drawn(a, b):
        t, place = b["pts"][0]
        i = bisect.bisect_left(times, t)
        gap = t - times[i - 1] if i > 0 else 0.0
        return math.dist(place, a["red"]) - SHELL_STEP * gap / STEP

    firsts = [first_drawn(a, b) for a, b in pairs if a["red"]]
    allowed = SHELL_STEP * (delay / STEP + 2) + 8
    print(f"target's screen: {len(air)} shells vanished in the air; first drawn at most "
          f"{max(firsts, default=0):.0f} px from the gun (its flight over the delay: {allowed:.0f})")
    if lossless and air:
        fault("shells vanished in the air on the target's screen")
    if lossless and max(firsts, default=0) > allowed:
        fault("a shell first drawn farther from the gun than its flight over the delay")
    return ok


if __name__ == "__main__":
    if sys.argv[1:2] == ["--again"]:
        # The figures again from reads that DUEL_SAMPLES kept: duel_watch.py --again FILE
        args, a, b = json.load(open(sys.argv[2]))
        report(a, b, args[3], int(args[2]), int(args[2]), float(args[4]), float(args[5]) / 1000)
        sys.exit(0)
    sys.exit(main())
