#!/usr/bin/env python3
"""Plays a network duel on two screens and watches both: the hunting tank's player (on the
first screen; red unless SIDE is blue) hunts the other tank and fires at it from close by
until it has destroyed it KILLS times; with "moving", the target's player (on the second
screen) drives it forward and back all the while (10 px each way, stopping 0.2 s between).

  duel_watch.py SHOOTER_DISPLAY TARGET_DISPLAY KILLS still|moving SECONDS DELAY_MS [red|blue]

Below, "red" and "blue" stand for the hunting tank and the target: with SIDE blue the
colours swap.

Both screens are read in turn, as fast as screenshots come, throughout. Prints one line
per measure and exits 1 when one of these fails:

  copies    no screen ever shows two red or two blue tanks
  kills     KILLS destructions seen on the shooter's screen within SECONDS
  fly-on    no killing shell flies on past the target's place on the shooter's screen
            (a shell drawn beyond it, farther from the red tank, within 0.15 s of the
            destruction, before any later shell can get there). A moving target is shown
            where it is reckoned to be by now; where it turned within the link's delay the
            reckoning is off, the shooter's screen sees no hit and its shell ends only when
            the target's machine says it struck: there the shell may fly on by its flight
            over DELAY_MS (one way), and no farther.

It also reports, for each screen, how many shells ended at the blue tank and how many in
the air, which the caller may compare. The windows are expected at their screens'
top-left corners; the arena lies below the 100-row status bar.
"""
import math
import os
import subprocess
import sys
import threading
import time

from headings import bearing, wrap
from ppm import parse

RED = bytes((181, 0, 16))  # the red tank's hull, exactly
BLUE = bytes((0, 0, 255))  # the blue tank's hull, exactly
SHELL = bytes((222, 219, 222))  # the shell's light grey through RGB565, in no other picture
# Each player's keys: forward, back, left, right, fire.
KEYS = {"red": ("w", "s", "a", "d", "space"), "blue": ("Up", "Down", "Left", "Right", "Return")}
HUNTER, TARGET = RED, BLUE
HUNTER_KEYS, TARGET_KEYS = KEYS["red"], KEYS["blue"]
FRAME = 1 / 52.6
CELL = 8


def grab(display):
    env = dict(os.environ, DISPLAY=display)
    cmd = ["import", "-window", "root", "-crop", "640x480+0+0", "-depth", "8", "ppm:-"]
    t0 = time.monotonic()
    ppm = subprocess.run(cmd, check=True, capture_output=True, env=env).stdout
    return (t0 + time.monotonic()) / 2, parse(ppm)


def blobs(image, colour, least):
    """Centres of the groups of pixels of exactly this colour in the arena."""
    w, _, px = image
    cells = {}
    i = px.find(colour, w * 3 * 100)
    while i >= 0:
        if i % 3 == 0:
            x, y = i // 3 % w, i // 3 // w
            cells.setdefault((x // CELL, y // CELL), []).append((x, y))
        i = px.find(colour, i + 1)
    groups, seen = [], set()
    for c in cells:
        if c in seen:
            continue
        stack, pts = [c], []
        seen.add(c)
        while stack:
            cx, cy = stack.pop()
            pts += cells[(cx, cy)]
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    n = (cx + dx, cy + dy)
                    if n in cells and n not in seen:
                        seen.add(n)
                        stack.append(n)
        if len(pts) >= least:
            groups.append((sum(p[0] for p in pts) / len(pts), sum(p[1] for p in pts) / len(pts)))
    return groups


def look(display):
    t, image = grab(display)
    return t, blobs(image, HUNTER, 20), blobs(image, TARGET, 20), blobs(image, SHELL, 3)


class Watcher:
    """One thread a screen, each reading its screen as fast as screenshots come."""

    def __init__(self, displays):
        self.samples = {d: [] for d in displays}
        self.stop = False
        self.threads = [threading.Thread(target=self.run, args=(d,), daemon=True)
                        for d in displays]

    def start(self):
        for t in self.threads:
            t.start()

    def join(self):
        for t in self.threads:
            t.join()

    def run(self, display):
        while not self.stop:
            self.samples[display].append(look(display))


def keys(display, *args):
    subprocess.run(["xdotool", *args], check=True, env=dict(os.environ, DISPLAY=display))


def hold(display, key, seconds):
    keys(display, "keydown", key, "sleep", f"{seconds:.3f}", "keyup", key)


def latest(watcher, display):
    s = watcher.samples[display]
    while not s:
        time.sleep(0.01)
    _, r, b, _ = s[-1]
    return (r[0] if len(r) == 1 else None), (b[0] if len(b) == 1 else None)


def hunt(watcher, display, kills, seconds):
    """Drives red at blue and fires from close by; returns the destructions seen."""
    forward_key, back_key, left_key, right_key, fire_key = HUNTER_KEYS
    # The start headings of player 1 and player 2; the first moves correct a wrong guess.
    heading, speed = (96.0 if HUNTER == RED else -32.0), 104.0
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
        for key in TARGET_KEYS[:2]:
            hold(display, key, 0.1)
            time.sleep(0.2)


def destructions(samples):
    """(time, place) of each jump of the blue tank by more than 100 px."""
    out, last = [], None
    for t, r, b, _ in list(samples):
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
        for ts, _, _, shells in samples:
            if t < ts <= t + 0.15:
                for s in shells:
                    beyond = math.dist(s, red) - reach
                    # A shell past the place, on the line from the red tank through it.
                    off = abs((s[0] - red[0]) * (place[1] - red[1]) - (s[1] - red[1]) *
                              (place[0] - red[0])) / max(reach, 1)
                    if beyond > 16 + allowed and off < 12:
                        bad.append((round(ts - t, 3), round(beyond)))
    return bad


def endings(samples):
    """Shells that left the screen: (at the blue tank, in the air) by their last place."""
    at_tank = in_air = 0
    prev = []
    prev_blue = None
    for _, _, b, shells in samples:
        for s in prev:
            if not any(math.dist(s, n) < 30 for n in shells):
                near_wall = s[0] < 20 or s[0] > 620 or s[1] < 120 or s[1] > 460
                if prev_blue and math.dist(s, prev_blue) < 26:
                    at_tank += 1
                elif not near_wall:
                    in_air += 1
        prev = shells
        prev_blue = b[0] if len(b) == 1 else prev_blue
    return at_tank, in_air


def main():
    global HUNTER, TARGET, HUNTER_KEYS, TARGET_KEYS
    shooter, target, kills, mode, seconds, delay = sys.argv[1:7]
    side = sys.argv[7] if len(sys.argv) > 7 else "red"
    if side == "blue":
        HUNTER, TARGET = BLUE, RED
        HUNTER_KEYS, TARGET_KEYS = KEYS["blue"], KEYS["red"]
    kills, seconds = int(kills), float(seconds)
    # A shell flies 4 px a frame step.
    allowed = 4 * float(delay) / 1000 * 52.6 if mode == "moving" else 0.0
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
    watcher.stop = True
    watcher.join()
    ok = True
    for name, d in (("shooter", shooter), ("target", target)):
        s = watcher.samples[d]
        copies = sum(1 for _, r, b, _ in s if len(r) > 1 or len(b) > 1)
        at_tank, in_air = endings(s)
        gaps = [b[0] - a[0] for a, b in zip(s, s[1:])]
        print(f"{name}: {len(s)} samples, median gap {sorted(gaps)[len(gaps) // 2] * 1000:.0f} ms; "
              f"{copies} with two copies of a tank; shells ended at the blue tank {at_tank}, "
              f"in the air {in_air}")
        if copies:
            ok = False
    kills_seen = destructions(watcher.samples[shooter])
    print(f"kills: {len(kills_seen)} on the shooter's screen")
    if seen < kills:
        print(f"only {seen} of {kills} destructions within {seconds:.0f} s")
        ok = False
    print(f"fly-on: shells seen beyond a destroyed tank (time after, px beyond): "
          f"{fly_on(watcher.samples[shooter], kills_seen, 0.0)[:6]}; {allowed:.0f} px allowed")
    bad = fly_on(watcher.samples[shooter], kills_seen, allowed)
    if bad:
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
