"""Screenshots as raw RGB bytes, through ImageMagick's binary PPM output.

  read(COMMAND)  runs COMMAND, which must write a P6 PPM to its standard output
  load(PATH)     any image file ImageMagick reads
  parse(BYTES)   a P6 PPM already in hand
All give (width, height, pixels): three bytes a pixel, row after row.
"""
import subprocess


def read(command):
    return parse(subprocess.run(command, check=True, capture_output=True).stdout)


def parse(ppm):
    # P6 header: magic, width, height, maxval, each followed by whitespace.
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    pos += 1
    w, h = int(fields[1]), int(fields[2])
    return w, h, ppm[pos:pos + w * h * 3]


def load(path):
    return read(["convert", path, "-depth", "8", "ppm:-"])
