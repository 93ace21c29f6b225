"""Headings as the game counts them: 256 units to a turn, 0 up, clockwise positive."""
import math


def wrap(units):
    """The same heading within -128..128."""
    while units > 128:
        units -= 256
    while units < -128:
        units += 256
    return units


def bearing(frm, to):
    """The heading from point frm to point to, in units (not rounded)."""
    return math.atan2(to[0] - frm[0], frm[1] - to[1]) * 128 / math.pi
