#!/usr/bin/env python3
"""Drives one tank on one program's screen and watches it there and on a second program's.

  net_pace.py DRIVER_DISPLAY OTHER_DISPLAY red|blue FORWARD BACK TURN SETTLE [check]

FORWARD, BACK and TURN are the xdotool key names of the tank's player (TURN turns it
clockwise); OTHER_DISPLAY may be "-" for one program alone. SETTLE is how many seconds the
other screen may lag behind the driver's. The tank is first turned until it has room ahead
or behind that keeps clear of the other tank (it starts at a random spot), then:

  rest   both screens, sampled for a second: exactly one red and one blue tank on each,
         neither moving, both at the same place on both screens
  drive  the key is held for up to two seconds: the pace in pixels a second on each screen,
         from the steady part of the move; the tank is drawn once on every sample, never
         jumps back along its way by more than two frame steps between two samples, nor in
         all by more than that and (on the other screen, which shows it where it is by now)
         the way it goes in SETTLE less 0.2 s, and the other tank stays where it was
  rest   again, after the move: nothing flickers, both screens agree
  turn   the turn key is held for half a second, then a short drive shows the new heading
         on both screens: the turn in heading units (256 to a turn) on each
  rest   once more

Prints one line per measure ("pace driver 105.1 other 104.8", "turn driver 52 other 52")
and, with "check", fails (exit 1) unless the paces and the turn on both screens are within
10 % of the single-machine pace (2 pixels and 2 heading units a frame step at 52.6 steps a
second) and every rest and drive check above holds. Without "check" it only reports.
The windows are expected at their screens' top-left corners.
"""
import math
import os
import statistics
import subprocess
import sys
import time

from headings import bearing, wrap
from ppm import parse

COLOURS = {"red": (181, 0, 16), "blue": (0, 0, 255)}
STEPS = 52.6  # frame steps a second
PACE = 2 * STEPS  # pixels a second, and heading units a second
TOLERANCE = 0.10
ARENA = (10, 115, 630, 470)  # where a tank's centre may be
MARGIN = 70  # a drive ends this far from the walls, so that the next one has room
TURN_SECONDS = 0.5
CELL = 8  # body pixels in neighbouring 8 x 8 cells belong to one drawn tank
MIN_TANK = 20  # a drawn tank has more body pixels than this; a few stray ones are no tank
CLEAR = 48  # a drive passes the other tank no closer than this
JUMP_BACK = 6.5  # pixels: a driven tank may step back by a frame step or two (2 px each)


def grab(display):
    env = dict(os.environ, DISPLAY=display)
    cmd = ["import", "-window", "root", "-crop", "640x480+0+0", "-depth", "8", "ppm:-"]
    t0 = time.monotonic()
    ppm = subprocess.run(cmd, check=True, capture_output=True, env=env).stdout
    t1 = time.monotonic()
    return (t0 + t1) / 2, ppm


def tanks(image, colour):
    """Every drawn copy of a tank: [(x, y, pixels)], largest first."""
    w, h, px = image
    needle = bytes(COLOURS[colour])
    cells = {}
    i = px.find(needle, w * 3 * 100)  # below the status bar, whose labels share the colours
    while i >= 0:
        if i % 3 == 0:
            x, y = i // 3 % w, i // 3 // w
            cells.setdefault((x // CELL, y // CELL), []).append((x, y))
        i = px.find(needle, i + 1)
    found, seen = [], set()
    for start in cells:
        if start in seen:
            continue
        seen.add(start)
        todo, pts = [start], []
        while todo:
            cx, cy = todo.pop()
            pts += cells[(cx, cy)]
            for nx in (cx - 1, cx, cx + 1):
                for ny in (cy - 1, cy, cy + 1):
                    if (nx, ny) in cells and (nx, ny) not in seen:
                        seen.add((nx, ny))
                        todo.append((nx, ny))
        if len(pts) > MIN_TANK:
            n = len(pts)
            found.append((sum(p[0] for p in pts) / n, sum(p[1] for p in pts) / n, n))
    return sorted(found, key=lambda t: -t[2])


class Screen:
    def __init__(self, name, display):
        self.name, self.display = name, display

    def look(self):
        """(time, {colour: [copies]})"""
        t, ppm = grab(self.display)
        image = parse(ppm)
        return t, {c: tanks(image, c) for c in COLOURS}




def unit(units):
    r = units * math.pi / 128
    return math.sin(r), -math.cos(r)


def reach(p, u, margin):
    """The distances t >= 0 for which p + t u lies in the arena shrunk by margin: (lo, hi)."""
    lo, hi = 0.0, math.inf
    box = (ARENA[0] + margin, ARENA[1] + margin, ARENA[2] - margin, ARENA[3] - margin)
    for k, (a, b) in enumerate(((box[0], box[2]), (box[1], box[3]))):
        if abs(u[k]) < 1e-9:
            if not a <= p[k] <= b:
                return None
            continue
        t1, t2 = (a - p[k]) / u[k], (b - p[k]) / u[k]
        lo, hi = max(lo, min(t1, t2)), min(hi, max(t1, t2))
    return (lo, hi) if lo <= hi else None


class Run:
    def __init__(self, driver, other, colour, keys, settle, check):
        self.screens = [Screen("driver", driver)] + ([Screen("other", other)] if other != "-" else [])
        self.driver = driver
        self.colour = colour
        self.still = "blue" if colour == "red" else "red"
        self.forward, self.back, self.turn_key = keys
        self.settle = settle
        self.check = check
        self.faults = []

    def fault(self, text):
        print(f"FAULT: {text}", flush=True)
        self.faults.append(text)

    def hold(self, key, seconds):
        env = dict(os.environ, DISPLAY=self.driver)
        return subprocess.Popen(["xdotool", "keydown", key, "sleep", f"{seconds:.3f}", "keyup", key],
                                env=env)

    def sample(self, seconds, label):
        """Samples every screen for about SECONDS: {screen: [(t, {colour: copies})]}."""
        out = {s.name: [] for s in self.screens}
        end = time.monotonic() + seconds
        while True:
            for s in self.screens:
                out[s.name].append(s.look())
            if time.monotonic() >= end:
                break
        self.count_copies(out, label)
        return out

    def count_copies(self, samples, label):
        for name, seq in samples.items():
            for c in COLOURS:
                wrong = sorted({len(seen[c]) for _, seen in seq} - {1})
                if wrong:
                    times = sum(1 for _, seen in seq if len(seen[c]) != 1)
                    self.fault(f"{label}: {' or '.join(map(str, wrong))} {c} tanks drawn on the "
                               f"{name}'s screen ({times} of {len(seq)} samples)")

    @staticmethod
    def track(seq, colour):
        return [(t, seen[colour][0][:2]) for t, seen in seq if seen[colour]]

    def rest(self, label):
        """Both tanks stand still on every screen and agree; returns {screen: {colour: (x, y)}}."""
        samples = self.sample(1.0, label)
        where = {}
        for name, seq in samples.items():
            where[name] = {}
            for c in COLOURS:
                pts = [p for _, p in self.track(seq, c)]
                if not pts:
                    self.fault(f"{label}: no {c} tank on the {name}'s screen")
                    continue
                spread = max(math.dist(p, q) for p in pts for q in pts)
                if spread > 0.5:
                    self.fault(f"{label}: the {c} tank stands on the {name}'s screen but moves "
                               f"by up to {spread:.1f} px ({len(pts)} samples)")
                where[name][c] = (statistics.median(p[0] for p in pts),
                                  statistics.median(p[1] for p in pts))
        if "other" in where:
            for c in COLOURS:
                if c in where["driver"] and c in where["other"]:
                    d = math.dist(where["driver"][c], where["other"][c])
                    if d > 3:
                        self.fault(f"{label}: the {c} tank stands {d:.1f} px apart on the two screens")
        print(f"rest {label}: " + "; ".join(
            f"{n} " + " ".join(f"{c} {p[0]:.1f},{p[1]:.1f}" for c, p in w.items())
            for n, w in where.items()), flush=True)
        return where

    def drive(self, key, seconds, before, label):
        """Holds KEY for SECONDS; returns the tank's rest place after it on every screen and
        the pace on each screen."""
        holder = self.hold(key, seconds)
        t_down = time.monotonic()
        samples = {s.name: [] for s in self.screens}
        while holder.poll() is None or time.monotonic() < t_down + seconds + self.settle + 0.3:
            for s in self.screens:
                samples[s.name].append(s.look())
        holder.wait()
        self.count_copies(samples, label)
        after = self.rest(f"after {label}")
        paces = {}
        for name, seq in samples.items():
            for _, p in self.track(seq, self.still):
                if math.dist(p, before[name].get(self.still, p)) > 0.5:
                    self.fault(f"{label}: the {self.still} tank moved on the {name}'s screen "
                               f"while the {self.colour} one was driven")
                    break
            a, b = before[name].get(self.colour), after[name].get(self.colour)
            if a is None or b is None:
                continue
            total = math.dist(a, b)
            if total < 4:
                paces[name] = (0.0, total, None, 0.0, 0.0)
                continue
            u = ((b[0] - a[0]) / total, (b[1] - a[1]) / total)
            # The other screen's copy may slide back by a pixel a frame step while its
            # reckoning corrects itself; between two looks far apart (a busy machine) that
            # adds up, so only what goes beyond it counts as a jump.
            slide = 0.0 if name == "driver" else STEPS
            pts, back, jump, excess, last, prev, prev_t = [], 0.0, 0.0, 0.0, 0.0, None, None
            for t, p in self.track(seq, self.colour):
                s = (p[0] - a[0]) * u[0] + (p[1] - a[1]) * u[1]
                back, last = max(back, last - s), max(last, s)
                if prev is not None:
                    jump = max(jump, prev - s)
                    excess = max(excess, prev - s - slide * (t - prev_t))
                prev, prev_t = s, t
                if 0.15 * total < s < 0.85 * total:
                    pts.append((t, s))
            # A frame step that the driver's machine makes late (the two frame timers drift,
            # a busy machine stalls) shows on the other screen as a step back: that screen
            # had moved the tank on by a step the driver had not made yet. Two such steps
            # in a row happen under load; more is a fault. The other screen shows the tank
            # where it is by now, reckoned over the link's delay: at the stop it has gone on
            # by up to that delay's way and slides back, never by a jump.
            lead = 0.0 if name == "driver" else PACE * max(0.0, self.settle - 0.2)
            if excess > JUMP_BACK or back > JUMP_BACK + lead:
                self.fault(f"{label}: the {self.colour} tank jumps back by {jump:.1f} px between "
                           f"two looks, {back:.1f} px in all, on the {name}'s screen while it "
                           f"is driven forwards")
            pace = slope(pts) if len(pts) >= 3 else total / seconds
            paces[name] = (pace, total, bearing(a, b), back, jump)
        print(f"drive {label} ({key} for {seconds:.2f} s): " + "; ".join(
            f"{n} {p[0]:.1f} px/s over {p[1]:.0f} px, back {p[3]:.1f} px at most "
            f"({p[4]:.1f} px between two looks)"
            for n, p in paces.items()), flush=True)
        return after, paces

    def probe(self, where):
        """A short drive forwards: the tank's heading on the driver's screen, or None."""
        a = where["driver"].get(self.colour)
        self.hold(self.forward, 0.25).wait()
        time.sleep(0.2)
        _, seen = self.screens[0].look()
        if a is None or not seen[self.colour]:
            return None, where
        b = seen[self.colour][0][:2]
        if math.dist(a, b) < 5:
            return None, where
        return bearing(a, b), self.rest("after the probe")

    def plan(self, where, heading, shortest, longest):
        """Which key drives how far from the tank's place, or None when neither has room."""
        p = where["driver"][self.colour]
        other = where["driver"].get(self.still)
        best = None
        for key, h in ((self.forward, heading), (self.back, heading + 128)):
            u = unit(h)
            r = reach(p, u, MARGIN)
            if r is None:
                continue
            d = min(r[1], longest)
            # Keep well clear of the other tank: a ram would start both elsewhere.
            if other and passes(p, u, d, other) < CLEAR:
                continue
            if d >= max(r[0], shortest) and (best is None or d > best[1]):
                best = (key, d, h)
        return best

    def run(self):
        where = self.rest("at the start")
        heading, choice = None, None
        for _ in range(5):
            heading, where = self.probe(where)
            if heading is None:
                break
            choice = self.plan(where, heading, 0.8 * PACE, 2.0 * PACE)
            if choice:
                break
            self.hold(self.turn_key, 0.6).wait()
            time.sleep(self.settle + 0.2)
            where = self.rest("after turning for room")
        if heading is None:
            self.fault(f"the {self.colour} tank does not move on the driver's screen")
            return self.finish()
        if choice is None:
            self.fault("no room found for a drive")
            return self.finish()
        key, dist, h = choice
        where, paces = self.drive(key, dist / PACE, where, "the drive")
        print("pace " + " ".join(f"{n} {p[0]:.1f}" for n, p in paces.items()), flush=True)
        for n, p in paces.items():
            if abs(p[0] - PACE) > TOLERANCE * PACE:
                self.fault(f"the {self.colour} tank drives at {p[0]:.1f} px/s on the {n}'s "
                           f"screen, not about {PACE:.0f}")
        # The turn: half a second clockwise, then a short drive shows the new heading.
        start = {n: p[2] + (0 if key == self.forward else 128) for n, p in paces.items()
                 if p[2] is not None}
        self.hold(self.turn_key, TURN_SECONDS).wait()
        time.sleep(self.settle + 0.2)
        where = self.rest("after the turn")
        choice = self.plan(where, h + (0 if key == self.forward else 128) + PACE * TURN_SECONDS,
                           0.3 * PACE, 0.5 * PACE)
        if choice is None:
            self.fault("no room for the drive after the turn")
            return self.finish()
        key2, dist2, _ = choice
        where, paces2 = self.drive(key2, dist2 / PACE, where, "the drive after the turn")
        turns = {n: wrap(p[2] + (0 if key2 == self.forward else 128) - start[n])
                 for n, p in paces2.items() if p[2] is not None and n in start}
        print("turn " + " ".join(f"{n} {t:.0f}" for n, t in turns.items()), flush=True)
        expected = PACE * TURN_SECONDS
        for n in ("driver", "other")[:len(self.screens)]:
            if n not in turns:
                self.fault(f"no turn measured on the {n}'s screen")
            elif abs(turns[n] - expected) > TOLERANCE * expected:
                self.fault(f"a {TURN_SECONDS} s turn gains {turns[n]:.0f} heading units on the "
                           f"{n}'s screen, not about {expected:.0f}")
        return self.finish()

    def finish(self):
        if self.faults and self.check:
            return 1
        return 0


def passes(p, u, d, q):
    """How close the way from p along u for d pixels comes to q."""
    t = max(0.0, min(d, (q[0] - p[0]) * u[0] + (q[1] - p[1]) * u[1]))
    return math.dist((p[0] + t * u[0], p[1] + t * u[1]), q)


def slope(pts):
    mt = sum(p[0] for p in pts) / len(pts)
    ms = sum(p[1] for p in pts) / len(pts)
    num = sum((p[0] - mt) * (p[1] - ms) for p in pts)
    den = sum((p[0] - mt) ** 2 for p in pts)
    return num / den if den else 0.0


def main():
    if len(sys.argv) < 8:
        print(__doc__, file=sys.stderr)
        return 2
    driver, other, colour, fwd, back, turn, settle = sys.argv[1:8]
    check = len(sys.argv) > 8 and sys.argv[8] == "check"
    return Run(driver, other, colour, (fwd, back, turn), float(settle), check).run()


if __name__ == "__main__":
    sys.exit(main())
