#!/usr/bin/python3
"""Draws the desktop icons from the red tank picture into assets/icons/.

The tank (assets/tr1.bmp, facing up, white key colour) is cut to the box of its visible
pixels, scaled by nearest neighbour so its pixels stay sharp (below its own size by leaving
out whole rows and columns), and centred on a transparent square, one PNG per size:
assets/icons/<N>x<N>/varnok.png.

Deterministic: the same picture and Pillow give the same bytes.
Usage: assets/make_icons.py [source.bmp [output-directory]]
"""

import itertools
import os
import sys

from PIL import Image

SIZES = (16, 24, 32, 48, 64, 128, 256)
KEY = (255, 255, 255)  # the tank pictures' transparent colour


def keyed(path):
    """The picture as RGBA, its key-colour pixels fully transparent."""
    rgb = Image.open(path).convert("RGB")
    out = Image.new("RGBA", rgb.size, (0, 0, 0, 0))
    for y in range(rgb.height):
        for x in range(rgb.width):
            c = rgb.getpixel((x, y))
            if c != KEY:
                out.putpixel((x, y), c + (255,))
    return out


def differences(a, b):
    return sum(1 for p, q in zip(a, b) if p != q)


def thinned(lines, count, mirrored):
    """lines without count of them, chosen so that what is left out is most like what stays:
    each dropped line costs its differences from the nearer kept line beside it, and the
    cheapest choice wins (the first of equals, for a stable result). mirrored drops lines in
    pairs, i and its mirror image, so that a picture symmetric about its middle stays so."""
    n = len(lines)
    diff = [[differences(a, b) for b in lines] for a in lines]

    def cost(dropped):
        kept = [k for k in range(n) if k not in dropped]
        total = 0
        for i in dropped:
            beside = [k for k in kept if k < i][-1:] + [k for k in kept if k > i][:1]
            total += min(diff[i][j] for j in beside)
        return total

    if mirrored and count % 2 == 0:
        choices = (frozenset(x for i in c for x in (i, n - 1 - i))
                   for c in itertools.combinations(range(n // 2), count // 2))
    else:
        choices = (frozenset(c) for c in itertools.combinations(range(n), count))
    best = min(choices, key=cost)
    return [line for i, line in enumerate(lines) if i not in best]


def reduced(tank, width, height):
    """tank shrunk to width x height by leaving out whole rows and columns, the ones that
    repeat their neighbours most, so that thin lines such as the track links survive a size
    smaller than the picture."""
    w, h = tank.size
    pixels = [[tank.getpixel((x, y)) for x in range(w)] for y in range(h)]
    pixels = thinned(pixels, h - height, mirrored=False)
    columns = thinned([list(c) for c in zip(*pixels)], w - width, mirrored=True)
    out = Image.new("RGBA", (width, height))
    for x, column in enumerate(columns):
        for y, p in enumerate(column):
            out.putpixel((x, y), p)
    return out


def icon(tank, size):
    """tank scaled to fit size x size, always by nearest neighbour. A whole factor keeps
    every source pixel the same size; below a factor of 2 that would leave a small icon, so
    the tank then fills the square with pixels of uneven size, and below the picture's own
    size it loses whole rows and columns."""
    w, h = tank.size
    side = max(w, h)
    factor = size // side
    if factor >= 2:
        scaled = (w * factor, h * factor)
    else:
        scaled = (max(1, round(w * size / side)), max(1, round(h * size / side)))
    if scaled[0] <= w and scaled[1] <= h:
        picture = reduced(tank, *scaled)
    else:
        picture = tank.resize(scaled, Image.NEAREST)
    canvas = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    canvas.paste(picture, ((size - scaled[0]) // 2, (size - scaled[1]) // 2))
    return canvas


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "tr1.bmp")
    out_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "assets", "icons")
    tank = keyed(source)
    box = tank.getbbox()  # the visible pixels only
    if box is None:
        sys.exit("%s has no visible pixels" % source)
    tank = tank.crop(box)
    for size in SIZES:
        folder = os.path.join(out_dir, "%dx%d" % (size, size))
        os.makedirs(folder, exist_ok=True)
        icon(tank, size).save(os.path.join(folder, "varnok.png"), optimize=True)


if __name__ == "__main__":
    main()
