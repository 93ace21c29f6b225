#!/usr/bin/env python3
"""Finds the tanks on a screenshot and drives player 1 until it has destroyed player 2.

  net_aim.py positions FILE          -> "RX RY BX BY" (nan where a tank is not found)
  net_aim.py moved A0 A1 B0 B1       -> success when a tank moved on both screens:
                                        A0/A1 and B0/B1 are "RX RY BX BY" before and after
  net_aim.py hunt [HEADING]          -> drives player 1 (W S A D Space) on $DISPLAY towards
                                        the standing blue tank and fires at it from close by
                                        until the blue tank is destroyed (it starts again far
                                        away); HEADING is player 1's heading at the start.
                                        Exits 0 on success, 1 when it gives up.

Headings are in the program's units: 256 to a turn, 0 up, clockwise positive. The window is
expected at the screen's top-left corner; the arena is below its 100-row status bar.
"""
import math
import subprocess
import sys
import time

from headings import bearing, wrap
from ppm import read

RED = (181, 0, 16)  # the red tank's hull, exactly
BLUE = (0, 0, 255)  # the blue tank's hull, exactly
FRAME = 1 / 52  # one frame step


def grab(path=None):
    # The window's picture only: the screen's top-left 640 x 480.
    crop = ["-crop", "640x480+0+0", "-depth", "8", "ppm:-"]
    cmd = ["convert", path] + crop if path else ["import", "-window", "root"] + crop
    return read(cmd)


def blob(image, colour):
    """Centre of the arena's pixels of exactly this colour that lie near their median."""
    w, _, px = image
    needle = bytes(colour)
    xs, ys = [], []
    i = px.find(needle, w * 3 * 100)  # below the status bar
    while i >= 0:
        if i % 3 == 0:
            xs.append(i // 3 % w)
            ys.append(i // 3 // w)
        i = px.find(needle, i + 1)
    if len(xs) < 10:
        return None
    mx, my = sorted(xs)[len(xs) // 2], sorted(ys)[len(ys) // 2]
    near = [(x, y) for x, y in zip(xs, ys) if abs(x - mx) <= 16 and abs(y - my) <= 16]
    return (sum(p[0] for p in near) / len(near), sum(p[1] for p in near) / len(near))


def positions(path=None):
    image = grab(path)
    return blob(image, RED), blob(image, BLUE)


def fmt(r, b):
    def one(p):
        return "nan nan" if p is None else f"{p[0]:.1f} {p[1]:.1f}"
    return f"{one(r)} {one(b)}"


def moved(args):
    def parse(s):
        v = [float(t) for t in s.split()]
        return v

    a0, a1, b0, b1 = (parse(s) for s in args)

    def any_moved(p, q):
        return any(math.hypot(q[i] - p[i], q[i + 1] - p[i + 1]) >= 8 for i in (0, 2))

    return 0 if any_moved(a0, a1) and any_moved(b0, b1) else 1



def hold(key, seconds):
    subprocess.run(["xdotool", "keydown", key, "sleep", f"{seconds:.3f}", "keyup", key],
                   check=True)


def hunt(heading):
    firing = False
    last_b = None
    speed = 104.0  # pixels a second: 2 a frame, until measured
    deadline = time.monotonic() + 90
    while time.monotonic() < deadline:
        r, b = positions()
        if r is None or b is None:
            time.sleep(0.1)
            continue
        if firing and last_b and math.dist(b, last_b) > 100:
            return 0  # the blue tank was destroyed and started again far away
        last_b = b
        d = math.dist(r, b)
        err = wrap(bearing(r, b) - heading)
        if d < 55 and abs(err) <= 8:
            firing = True
            hold("space", 1.0)
            time.sleep(0.1)
            continue
        firing = False
        if abs(err) > 3:
            frames = round(abs(err) / 2)
            hold("d" if err > 0 else "a", frames * FRAME)
            heading = wrap(heading + math.copysign(2 * frames, err))
        # Drive (forwards while far, a little backwards when close) and read the heading from
        # the way the tank went. The way is kept short of a ram: tanks closer than 12 ram.
        forward = d > 55
        seconds = min(0.5, max(0.05, (d - 45) / (1.5 * speed))) if forward else 0.06
        r0, _ = positions()
        hold("w" if forward else "s", seconds)
        time.sleep(0.05)
        r1, _ = positions()
        if r0 and r1 and math.dist(r0, r1) >= 4:
            seen = bearing(r0, r1)
            heading = wrap(seen if forward else seen + 128)
            speed = max(speed, math.dist(r0, r1) / seconds)
    return 1


def main():
    cmd = sys.argv[1]
    if cmd == "positions":
        print(fmt(*positions(sys.argv[2])))
        return 0
    if cmd == "moved":
        return moved(sys.argv[2:6])
    if cmd == "hunt":
        return hunt(float(sys.argv[2]) if len(sys.argv) > 2 else 96.0)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
