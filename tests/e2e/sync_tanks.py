#!/usr/bin/env python3
"""Finds a tank on a screenshot of the program's picture (any format ImageMagick reads).

  sync_tanks.py FILE red|blue        -> "X Y COUNT": the centre of the tank's body colour
  sync_tanks.py FILE red|blue shape  -> the tank's body pixels relative to their bounding
                                        box, as one word: equal words mean the same picture
                                        at the same heading

Only the bodies' own colours count, within a narrow tolerance, so the red of the repair
bonus is not taken for the red tank. A few pixels of one tank's colour appear on the other
tank; the median drops them: only pixels within 20 of it count.
"""
import statistics
import sys

from ppm import load

BODY = {"red": (181, 0, 16), "blue": (0, 0, 255)}
TOL = 8
REACH = 20


def body(path, colour):
    w, h, px = load(path)
    r, g, b = BODY[colour]
    found = []
    # The arena only: the status bar's player labels carry the same colours.
    for y in range(100, min(h, 480)):
        row = y * w * 3
        for x in range(0, min(w, 640)):
            i = row + x * 3
            if abs(px[i] - r) <= TOL and abs(px[i + 1] - g) <= TOL and abs(px[i + 2] - b) <= TOL:
                found.append((x, y))
    if not found:
        return []
    mx = statistics.median(p[0] for p in found)
    my = statistics.median(p[1] for p in found)
    return [p for p in found if abs(p[0] - mx) <= REACH and abs(p[1] - my) <= REACH]


def main():
    path, colour = sys.argv[1], sys.argv[2]
    pts = body(path, colour)
    if len(sys.argv) > 3 and sys.argv[3] == "shape":
        if not pts:
            print("none")
            return
        x0 = min(p[0] for p in pts)
        y0 = min(p[1] for p in pts)
        print(";".join(f"{x - x0},{y - y0}" for x, y in sorted(pts)))
    elif not pts:
        print("nan nan 0")
    else:
        n = len(pts)
        print(f"{sum(p[0] for p in pts) / n:.2f} {sum(p[1] for p in pts) / n:.2f} {n}")


if __name__ == "__main__":
    main()
