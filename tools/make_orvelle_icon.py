#!/usr/bin/env python3
"""Draws ORVELLE's application icon and writes it as app/orvelle.ico.

The icon is one 32 x 32 image in the standard 16-colour palette, stored the
classic way: a 4-bit BMP (without its file header) inside an ICO file, the
colour bitmap followed by an all-zero AND mask, so no pixel is transparent.
It shows an X of four cyan crystal spikes with white highlights, pointing to
the corners, on black. Each spike is a kite like the star's crystals: a short
rise from the centre to a belt, then a long taper to the tip.

Run: python3 tools/make_orvelle_icon.py [output path]
"""
import math
import struct
import sys

SIZE = 32

# The standard 16-colour (VGA) palette, as red, green, blue.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_CYAN, CYAN, WHITE = 0, 6, 14, 15

CENTRE = SIZE / 2.0
TIP = math.hypot(CENTRE - 0.5, CENTRE - 0.5)  # centre to a corner pixel
BELT = 6.0         # distance from the centre to the widest place
BELT_HALF = 3.8    # half-width of a spike at its belt


def spike_half_width(t):
    """Half-width of a spike at distance t along its axis."""
    if t <= 0.0 or t >= TIP:
        return -1.0
    if t <= BELT:
        return BELT_HALF * t / BELT
    return BELT_HALF * (TIP - t) / (TIP - BELT)


def pixel(col, row):
    """Palette index of the pixel in column col, row row (row 0 on top)."""
    px, py = col + 0.5 - CENTRE, row + 0.5 - CENTRE
    for dx, dy in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
        t = (px * dx + py * dy) / math.sqrt(2.0)   # along the spike
        u = (px * dy - py * dx) / math.sqrt(2.0)   # across it
        w = spike_half_width(t)
        if abs(u) > w:
            continue
        # The light comes from the top left: a white ridge on the lit half.
        if 0.0 <= u <= 0.7 and 3.0 <= t <= TIP - 3.0:
            return WHITE
        return CYAN if u > 0.0 else DARK_CYAN
    return BLACK


def ico_bytes():
    rows = [[pixel(c, r) for c in range(SIZE)] for r in range(SIZE)]
    xor = b"".join(
        bytes((row[c] << 4) | row[c + 1] for c in range(0, SIZE, 2))
        for row in reversed(rows))                  # BMP rows bottom up
    mask = bytes(SIZE * SIZE // 8)                  # 0: every pixel opaque
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "app/orvelle.ico"
    with open(path, "wb") as out:
        out.write(ico_bytes())


if __name__ == "__main__":
    main()
