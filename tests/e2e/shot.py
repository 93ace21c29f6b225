#!/usr/bin/env python3
"""Reads a screenshot (any format ImageMagick converts) and answers questions about it.

  shot.py FILE pixel X Y              -> "R G B"
  shot.py FILE centroid R G B TOL [X0 Y0 X1 Y1]
                                      -> "CX CY COUNT" of pixels within TOL of the colour
  shot.py FILE count R G B TOL [X0 Y0 X1 Y1]  -> COUNT
"""
import sys

from ppm import load


def main():
    path, cmd = sys.argv[1], sys.argv[2]
    w, h, px = load(path)
    if cmd == "pixel":
        x, y = int(sys.argv[3]), int(sys.argv[4])
        i = (y * w + x) * 3
        print(px[i], px[i + 1], px[i + 2])
        return
    r, g, b, tol = (int(v) for v in sys.argv[3:7])
    box = [int(v) for v in sys.argv[7:11]] or [0, 0, w, h]
    sx = sy = n = 0
    for y in range(max(0, box[1]), min(h, box[3])):
        row = y * w * 3
        for x in range(max(0, box[0]), min(w, box[2])):
            i = row + x * 3
            if abs(px[i] - r) <= tol and abs(px[i + 1] - g) <= tol and abs(px[i + 2] - b) <= tol:
                sx += x
                sy += y
                n += 1
    if cmd == "count":
        print(n)
    elif n == 0:
        print("nan nan 0")
    else:
        print(f"{sx / n:.2f} {sy / n:.2f} {n}")


if __name__ == "__main__":
    main()
