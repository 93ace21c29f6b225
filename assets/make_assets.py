#!/usr/bin/python3
"""Draws the game's eight pictures and synthesises its three sounds into assets/.

Deterministic: the same inputs (this script, Pillow, the DejaVu fonts) give the same bytes.
Usage: assets/make_assets.py [output-directory]   (default: the repository's assets/)
"""

import math
import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"


# ----------------------------------------------------------------------------- file writers


def bmp_bytes(width, height, bpp, rows, palette=None):
    """rows[y][x] is an (r, g, b) tuple for 24 bits, a palette index otherwise; row 0 is the top."""
    stride = ((width * bpp + 31) // 32) * 4
    body = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up
        row = rows[y]
        line = bytearray()
        if bpp == 24:
            for r, g, b in row:
                line += bytes((b, g, r))
        elif bpp == 8:
            line += bytes(row)
        elif bpp == 4:
            for x in range(0, width, 2):
                hi = row[x]
                lo = row[x + 1] if x + 1 < width else 0
                line.append((hi << 4) | lo)
        else:
            raise ValueError("unsupported depth")
        line += bytes(stride - len(line))
        body += line
    table = bytearray()
    if palette is not None:
        for r, g, b in palette:
            table += bytes((b, g, r, 0))
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    info = struct.pack(
        "<IiiHHIIiiII",
        40,
        width,
        height,
        1,
        bpp,
        0,  # BI_RGB
        len(body),
        2835,
        2835,
        len(palette) if palette is not None else 0,
        0,
    )
    return header + info + table + body


def wav_bytes(samples, rate=22050):
    data = bytes(samples)
    pad = b"\0" if len(data) % 2 else b""  # chunks are word aligned
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(data)) + data + pad
    return b"RIFF" + struct.pack("<I", len(body)) + body


# ----------------------------------------------------------------------------- sprites

# One letter per pixel; '.' is the transparent key.


def tank_one_rows():
    g = [["." for _ in range(22)] for _ in range(22)]

    def put(x, y, c):
        g[y][x] = c

    # tracks: columns 3..5 and 16..18, rows 4..20
    for x0 in (3, 16):
        for y in range(4, 21):
            for x in range(x0, x0 + 3):
                edge = x != x0 + 1 or y in (4, 20)
                put(x, y, "k" if edge else ("y" if y % 2 else "d"))
    # hull: columns 6..15, rows 6..19, outlined
    for y in range(6, 20):
        for x in range(6, 16):
            edge = y in (6, 19)
            put(x, y, "k" if edge else "r")
    for x in range(7, 15):
        put(x, 7, "y")  # front trim
        put(x, 18, "y")  # rear trim
        put(x, 17, "s")  # engine deck shade
    # turret: rows 9..16, columns 8..13, corners cut
    for y in range(9, 17):
        for x in range(8, 14):
            if (y in (9, 16)) and x in (8, 13):
                continue
            edge = y in (9, 16) or x in (8, 13)
            put(x, y, "k" if edge else "h")
    # barrel: grey in the two middle columns, rows 0..9
    for y in range(0, 9):
        put(9, y, "k")
        put(12, y, "k")
        put(10, y, "g")
        put(11, y, "G")
    return g


def tank_two_rows():
    g = [["." for _ in range(22)] for _ in range(22)]

    def put(x, y, c):
        g[y][x] = c

    for x0 in (1, 18):
        for y in range(4, 22):
            for x in range(x0, x0 + 3):
                edge = x != x0 + 1 or y in (4, 21)
                put(x, y, "k" if edge else ("y" if y % 2 else "d"))
    for y in range(6, 21):
        for x in range(4, 18):
            edge = y in (6, 20)
            put(x, y, "k" if edge else "r")
    for x in range(5, 17):
        put(x, 7, "y")
        put(x, 19, "y")
        put(x, 18, "s")
    for y in range(9, 17):
        for x in range(7, 15):
            if (y in (9, 16)) and x in (7, 14):
                continue
            edge = y in (9, 16) or x in (7, 14)
            put(x, y, "k" if edge else "h")
    for bx in (7, 11):  # two barrels side by side
        for y in range(0, 9):
            put(bx, y, "k")
            put(bx + 3, y, "k")
            put(bx + 1, y, "g")
            put(bx + 2, y, "G")
    return g


FIGURES = {
    "1": ["..b.", ".bb.", "..b.", "..b.", ".bbb"],
    "2": ["bbb.", "...b", ".bb.", "b...", "bbbb"],
}


def stamp_figure(g, figure, x0, y0):
    for dy, line in enumerate(FIGURES[figure]):
        for dx, c in enumerate(line):
            if c == "b":
                g[y0 + dy][x0 + dx] = "b"


RED_TANK = {
    ".": (255, 255, 255),
    "k": (4, 2, 4),
    "r": (180, 2, 20),
    "s": (128, 0, 14),
    "h": (214, 36, 44),
    "y": (252, 182, 28),
    "d": (150, 96, 10),
    "g": (192, 192, 192),
    "G": (192, 192, 192),
    "b": (0, 0, 255),
}
BLUE_TANK = dict(
    RED_TANK,
    r=(0, 0, 255),
    s=(0, 0, 168),
    h=(0, 128, 255),
    b=(255, 0, 0),
)


def tank(kind, colours, figure):
    g = tank_one_rows() if kind == 1 else tank_two_rows()
    x0 = 9 if kind == 1 else 9
    stamp_figure(g, figure, x0, 10)
    return [[colours[c] for c in row] for row in g]


def disc_rows(size, rings, key_index):
    """Indices of concentric rings: rings is a list of (radius, index), outermost first."""
    c = (size - 1) / 2.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x - c, y - c)
            idx = key_index
            for radius, index in rings:
                if d <= radius:
                    idx = index
            row.append(idx)
        rows.append(row)
    return rows


def bonus_weapon():
    palette = [
        (240, 240, 242),  # 0 key
        (160, 205, 164),  # 1 outer ring
        (124, 204, 124),  # 2 inner part
        (20, 52, 20),  # 3 outline
        (30, 110, 30),  # 4 dark green
        (56, 160, 48),  # 5 green
        (120, 220, 96),  # 6 light green
        (184, 188, 184),  # 7 barrel
        (112, 116, 112),  # 8 barrel shade
        (230, 200, 40),  # 9 yellow hatch
        (96, 170, 100),  # 10 ring edge
    ]
    palette += [(0, 0, 0)] * (16 - len(palette))
    rows = disc_rows(32, [(15.2, 10), (14.3, 1), (12.2, 2)], 0)
    sketch = [
        "....kggkkggk....",
        "....kgGkkgGk....",
        "....kgGkkgGk....",
        "....kgGkkgGk....",
        "kkk.kgGkkgGk.kkk",
        "kdkkkkkkkkkkkkdk",
        "kLkkGGGGGGGGkkLk",
        "kdkGkkkkkkkkGkdk",
        "kLkGklllllllkGLk",
        "kdkGklyllylkkGdk",
        "kLkGklllllllkGLk",
        "kdkGklllllllkGLk",
        "kLkGkkkkkkkkkGdk",
        "kdkGGGGGGGGGGGLk",
        "kLkDDDDDDDDDDDdk",
        "kdkkkkkkkkkkkkLk",
        "kkk..........kkk",
    ]
    code = {"k": 3, "g": 7, "G": 8, "d": 4, "L": 6, "D": 4, "l": 6, "y": 9}
    # body is green: remap the hull letters
    code["G"] = 5
    code["l"] = 6
    x0, y0 = 8, 7
    for dy, line in enumerate(sketch):
        for dx, ch in enumerate(line):
            if ch == ".":
                continue
            idx = code[ch]
            if dy < 5 and ch in "gG":
                idx = 7 if ch == "g" else 8  # barrels stay grey
            rows[y0 + dy][x0 + dx] = idx
    return rows, palette


def bonus_repair():
    palette = [
        (252, 254, 252),  # 0 key
        (252, 130, 68),  # 1 orange rim
        (252, 2, 4),  # 2 red disc
        (236, 234, 236),  # 3 light grey square
        (168, 0, 4),  # 4 dark red edge
        (196, 194, 196),  # 5 square shade
        (220, 24, 28),  # 6 cross
        (200, 90, 40),  # 7 rim edge
    ]
    palette += [(0, 0, 0)] * (16 - len(palette))
    rows = disc_rows(32, [(15.2, 7), (14.3, 1), (12.6, 2)], 0)
    for y in range(8, 24):
        for x in range(8, 24):
            edge = x in (8, 23) or y in (8, 23)
            rows[y][x] = 4 if edge else 3
    for y in range(9, 23):
        rows[y][22] = 5
    for x in range(9, 23):
        rows[22][x] = 5
    for y in range(10, 22):
        for x in range(14, 18):
            rows[y][x] = 6
    for y in range(14, 18):
        for x in range(10, 22):
            rows[y][x] = 6
    return rows, palette


def shell():
    palette = [
        (0, 0, 0),  # 0 key
        (96, 96, 100),  # 1 outline
        (216, 216, 220),  # 2 light grey
        (160, 160, 164),  # 3 grey shade
        (255, 230, 40),  # 4 yellow
        (255, 140, 0),  # 5 orange
        (220, 24, 0),  # 6 red
    ]
    palette += [(0, 0, 0)] * (16 - len(palette))
    sketch = [
        "..11..",
        ".1221.",
        ".1223.",
        ".1223.",
        ".1223.",
        ".1223.",
        ".1223.",
        ".1111.",
        ".4554.",
        "..45..",
        ".6556.",
        "..66..",
    ]
    rows = [[0 if ch == "." else int(ch) for ch in line] for line in sketch]
    return rows, palette


# ----------------------------------------------------------------------------- status bar

YELLOW = (250, 252, 4)


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def fitted_text(text, face, box, colour, img):
    """Renders text, scales it to fill box (x0, y0, x1, y1 inclusive) and paints it on img."""
    f = font(face, 96)
    left, top, right, bottom = f.getbbox(text)
    mask = Image.new("L", (right - left + 8, bottom - top + 8), 0)
    ImageDraw.Draw(mask).text((4 - left, 4 - top), text, font=f, fill=255)
    mask = mask.crop(mask.getbbox())
    w, h = box[2] - box[0] + 1, box[3] - box[1] + 1
    mask = mask.resize((w, h), Image.LANCZOS)
    mask = mask.point(lambda v: 0 if v < 40 else (255 if v > 200 else v))
    img.paste(Image.new("RGB", (w, h), colour), (box[0], box[1]), mask)


def label(img, text, right, top, colour, size=11):
    f = font("DejaVuSans-Bold.ttf", size)
    left, t, r, b = f.getbbox(text)
    x = right + 1 - r
    ImageDraw.Draw(img).text((x, top - t), text, font=f, fill=colour)
    return x + left


def title():
    w, h = 640, 100
    img = Image.new("RGB", (w, h))
    px = img.load()
    # ground: warm dusk at the top darkening to black towards the bottom
    for y in range(h):
        t = min(1.0, y / 88.0)
        k = (1.0 - t) ** 1.6
        c = (int(round(110 * k)), int(round(58 * k)), int(round(30 * k)))
        for x in range(w):
            fade = 1.0 - 0.35 * (x / (w - 1))
            px[x, y] = tuple(int(round(v * fade)) for v in c)

    # top left: yellow plate with the title and a blue curve
    plate = Image.new("L", (w, h), 0)
    ImageDraw.Draw(plate).rounded_rectangle((0, -10, 318, 54), radius=14, fill=255)
    img.paste(Image.new("RGB", (w, h), (150, 96, 0)), (2, 2), plate)  # drop shadow
    img.paste(Image.new("RGB", (w, h), YELLOW), (0, 0), plate)
    fitted_text("VARNOK", "DejaVuSans-Bold.ttf", (22, 5, 292, 37), (120, 0, 0), img)
    fitted_text("VARNOK", "DejaVuSans-Bold.ttf", (20, 3, 290, 35), (230, 16, 16), img)
    # the curve is drawn four times larger and scaled down for smooth edges
    big = Image.new("L", (w * 4, h * 4), 0)
    curve = []
    for i in range(0, 281):
        x = 14 + i
        y = 47 - 6 * math.sin(math.pi * i / 280.0) ** 0.8
        curve.append((x * 4, y * 4))
    ImageDraw.Draw(big).line(curve, fill=255, width=14, joint="curve")
    img.paste(Image.new("RGB", (w, h), (0, 40, 200)), (0, 0), big.resize((w, h), Image.BOX))

    # top right: a pale glowing patch for the names
    glow = Image.new("L", (w, h), 0)
    ImageDraw.Draw(glow).rounded_rectangle((454, 2, 660, 33), radius=10, fill=255)
    glow = glow.filter(ImageFilter.GaussianBlur(5))
    core = Image.new("L", (w, h), 0)
    ImageDraw.Draw(core).rounded_rectangle((462, 6, 660, 28), radius=6, fill=255)
    glow = Image.composite(core, glow, core)
    img.paste(Image.new("RGB", (w, h), (255, 246, 214)), (0, 0), glow)
    fitted_text("v/s", "DejaVuSans-BoldOblique.ttf", (532, 10, 570, 23), (216, 0, 0), img)
    d = ImageDraw.Draw(img)
    d.line([(459, 29), (533, 29)], fill=(224, 0, 0))
    d.line([(566, 29), (639, 29)], fill=(0, 48, 230))

    # lower left: the two score rows
    for row, (top, tag) in enumerate(((61, (200, 0, 0)), (76, (0, 40, 210)))):
        d.rounded_rectangle((4, top, 46, top + 12), radius=3, fill=tag)
        f = font("DejaVuSans-Bold.ttf", 10)
        l, t, r, b = f.getbbox("Player")
        d.text((25 - (r + l) // 2, top + 2 - t), "Player", font=f, fill=(255, 255, 255))
        f = font("DejaVuSans-Bold.ttf", 11)
        l, t, r, b = f.getbbox(str(row + 1))
        d.text((51 - l, top + 2 - t), str(row + 1), font=f, fill=YELLOW)
        label(img, "score:", 111, top + 2, (236, 220, 150))
        label(img, "life:", 199, top + 2, (236, 220, 150))
    return img


def to_palette(img):
    """An exact 256-colour table when the picture has no more colours, else a median cut."""
    colours = img.getcolors(maxcolors=256)
    if colours is None:
        q = img.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
        pal = q.getpalette()[: 256 * 3]
        palette = [tuple(pal[i : i + 3]) for i in range(0, len(pal), 3)]
        # keep the plate's yellow exact
        best = min(range(len(palette)), key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], YELLOW)))
        palette[best] = YELLOW
        data = list(q.getdata())
    else:
        palette = sorted(c for _, c in colours)
        index = {c: i for i, c in enumerate(palette)}
        data = [index[c] for c in img.getdata()]
    palette += [(0, 0, 0)] * (256 - len(palette))
    w = img.size[0]
    return [data[y * w : (y + 1) * w] for y in range(img.size[1])], palette


# ----------------------------------------------------------------------------- sounds


class Lcg:
    """A small fixed generator so the noise is the same on every run."""

    def __init__(self, seed):
        self.s = seed

    def next(self):
        self.s = (self.s * 1103515245 + 12345) & 0x7FFFFFFF
        return self.s / 0x3FFFFFFF - 1.0


def finish(signal, peak):
    """Scales to the peak exactly, with the ends pinned to silence."""
    top = max(abs(v) for v in signal)
    out = [128 + int(round(v * peak / top)) for v in signal]
    out[0] = out[-1] = 128
    return out


def ramp(i, n, length):
    """Short fade in and out so the sound starts and ends without a click."""
    return min(1.0, i / length, (n - 1 - i) / length)


def fire_sound(n=14389, rate=22050):
    rnd = Lcg(1)
    fade = int(0.3 * rate)
    low = 0.0
    sig = []
    for i in range(n):
        t = i / rate
        low += 0.18 * (rnd.next() - low)  # rumbling low-passed noise
        tone = math.sin(2 * math.pi * (180 - 90 * t) * t)
        v = 0.75 * low / 0.5 + 0.35 * tone
        env = 1.0 if i < n - fade else ((n - i) / fade) ** 1.5
        sig.append(max(-1.0, min(1.0, v)) * env * ramp(i, n, 60))
    return finish(sig, 32)


def goal_sound(n=23494, rate=22050):
    sig = []
    for i in range(n):
        t = i / rate
        v = (
            math.sin(2 * math.pi * 880 * t)
            + 0.5 * math.sin(2 * math.pi * 1320 * t) * math.exp(-t * 3)
            + 0.25 * math.sin(2 * math.pi * 1760 * t) * math.exp(-t * 6)
        )
        env = math.exp(-t * 4.0)
        sig.append(v * env * ramp(i, n, 40))
    return finish(sig, 16)


def die_sound(n=37430, rate=22050):
    rnd = Lcg(7)
    steady = int(1.2 * rate)
    low = 0.0
    sig = []
    for i in range(n):
        t = i / rate
        low += 0.06 * (rnd.next() - low)
        boom = math.sin(2 * math.pi * (70 - 20 * t) * t)
        v = max(-1.0, min(1.0, 0.8 * low / 0.25 + 0.3 * boom))
        env = 1.0 if i < steady else ((n - i) / (n - steady)) ** 2
        sig.append(v * env * ramp(i, n, 80))
    return finish(sig, 26)


# ----------------------------------------------------------------------------- main


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets")
    os.makedirs(out, exist_ok=True)
    files = {}
    rows, palette = to_palette(title())
    files["title.bmp"] = bmp_bytes(640, 100, 8, rows, palette)
    files["tr1.bmp"] = bmp_bytes(22, 22, 24, tank(1, RED_TANK, "1"))
    files["tr2.bmp"] = bmp_bytes(22, 22, 24, tank(2, RED_TANK, "1"))
    files["tb1.bmp"] = bmp_bytes(22, 22, 24, tank(1, BLUE_TANK, "2"))
    files["tb2.bmp"] = bmp_bytes(22, 22, 24, tank(2, BLUE_TANK, "2"))
    rows, palette = bonus_weapon()
    files["bonus1.bmp"] = bmp_bytes(32, 32, 4, rows, palette)
    rows, palette = bonus_repair()
    files["bonus2.bmp"] = bmp_bytes(32, 32, 4, rows, palette)
    rows, palette = shell()
    files["fire.bmp"] = bmp_bytes(6, 12, 4, rows, palette)
    files["fire.wav"] = wav_bytes(fire_sound())
    files["goal.wav"] = wav_bytes(goal_sound())
    files["die.wav"] = wav_bytes(die_sound())
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
