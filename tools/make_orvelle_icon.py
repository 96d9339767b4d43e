#!/usr/bin/env python3
"""Draws ORVELLE's application icon: app/orvelle.ico and the desktop's icons.

The design: an X of four cyan crystal spikes with white highlights, pointing
to the corners, on black. Each spike is a kite like the star's crystals: a
short rise from the centre to a belt, then a long taper to the tip. It is
laid out on a 32 x 32 grid, y downwards, and comes out in two forms:

- app/orvelle.ico, the program's icon: one 32 x 32 image in the standard
  16-colour palette, each pixel the colour of the design at its centre,
  stored the classic way: a 4-bit BMP (without its file header) inside an
  ICO file, the colour bitmap followed by an all-zero AND mask, so no pixel
  is transparent.
- the desktop's icons in the hicolor theme: the same shapes as polygons, as
  a scalable SVG and as PNGs of every size a desktop asks for, each pixel
  the share of it that each shape covers (so the edges are smooth).

- the web page's icons, for its manifest: the same PNGs at the sizes a
  browser asks of an installable page.

Run: python3 tools/make_orvelle_icon.py [output.ico]
     python3 tools/make_orvelle_icon.py --theme FOLDER
     python3 tools/make_orvelle_icon.py --web FOLDER
The second writes FOLDER/<n>x<n>/apps/orvelle.png and
FOLDER/scalable/apps/orvelle.svg; the third FOLDER/orvelle-<n>.png.
"""
import math
import os
import struct
import sys
import zlib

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


# The same design as shapes, for the desktop's icons. A spike's own frame is
# t along its axis (from the centre out) and u across it; pixel() above
# tests points in that frame, these map its corners back to the grid.

THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
WEB_SIZES = (192, 512)
RIDGE = (3.0, 0.7)  # the white ridge starts 3 from either end, 0.7 wide


def grid_point(direction, t, u):
    dx, dy = direction
    return (CENTRE + (t * dx + u * dy) / math.sqrt(2.0),
            CENTRE + (t * dy - u * dx) / math.sqrt(2.0))


def clip(polygon, keep):
    """The part of a convex polygon where keep(point) >= 0 (keep is linear)."""
    result = []
    for i, current in enumerate(polygon):
        following = polygon[(i + 1) % len(polygon)]
        a, b = keep(current), keep(following)
        if a >= 0.0:
            result.append(current)
        if (a >= 0.0) != (b >= 0.0):
            share = a / (a - b)
            result.append(tuple(p + share * (q - p) for p, q in zip(current, following)))
    return result


def shapes():
    """(polygon on the grid, palette index) in painting order."""
    found = []
    for direction in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
        kite = [(0.0, 0.0), (BELT, -BELT_HALF), (TIP, 0.0), (BELT, BELT_HALF)]
        lit = [(0.0, 0.0), (TIP, 0.0), (BELT, BELT_HALF)]   # the half with u > 0
        start, width = RIDGE
        ridge = [(start, 0.0), (TIP - start, 0.0), (TIP - start, width), (start, width)]
        for edge in range(3):   # keep to the lit half, as pixel() does
            (t0, u0), (t1, u1) = lit[edge], lit[(edge + 1) % 3]
            ridge = clip(ridge, lambda p, t0=t0, u0=u0, t1=t1, u1=u1:
                         (t1 - t0) * (p[1] - u0) - (u1 - u0) * (p[0] - t0))
        for polygon, colour in ((kite, DARK_CYAN), (lit, CYAN), (ridge, WHITE)):
            found.append(([grid_point(direction, t, u) for t, u in polygon], colour))
    return found


def number(value):
    text = "%.3f" % value
    return text.rstrip("0").rstrip(".")


def svg_text():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
             % (SIZE, SIZE, SIZE, SIZE),
             '  <rect width="%d" height="%d" fill="#000000"/>' % (SIZE, SIZE)]
    for polygon, colour in shapes():
        points = " ".join("%s,%s" % (number(x), number(y)) for x, y in polygon)
        lines.append('  <polygon fill="#%02x%02x%02x" points="%s"/>' % (PALETTE[colour] + (points,)))
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def half_planes(polygon):
    """(nx, ny, c) per edge, unit normal pointing in: inside where nx*x + ny*y >= c."""
    area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]))
    turn = 1.0 if area > 0.0 else -1.0
    planes = []
    for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
        length = math.hypot(x1 - x0, y1 - y0)
        nx, ny = -turn * (y1 - y0) / length, turn * (x1 - x0) / length
        planes.append((nx, ny, nx * x0 + ny * y0))
    return planes


SAMPLES = 8           # per side, where a pixel meets an edge
HALF_DIAGONAL = 0.7072


def rendered(size):
    """The design at size x size pixels: rows of (red, green, blue)."""
    scale = size / SIZE
    image = [[0.0, 0.0, 0.0] * size for _ in range(size)]   # black
    offsets = [(k + 0.5) / SAMPLES - 0.5 for k in range(SAMPLES)]
    for polygon, colour in shapes():
        points = [(x * scale, y * scale) for x, y in polygon]
        planes = half_planes(points)
        red, green, blue = PALETTE[colour]
        left = max(0, int(min(x for x, _ in points)))
        right = min(size, int(max(x for x, _ in points)) + 1)
        top = max(0, int(min(y for _, y in points)))
        bottom = min(size, int(max(y for _, y in points)) + 1)
        for row in range(top, bottom):
            line = image[row]
            cy = row + 0.5
            for col in range(left, right):
                cx = col + 0.5
                depth = min(nx * cx + ny * cy - c for nx, ny, c in planes)
                if depth <= -HALF_DIAGONAL:
                    continue
                if depth >= HALF_DIAGONAL:
                    share = 1.0
                else:
                    inside = sum(1 for oy in offsets for ox in offsets
                                 if all(nx * (cx + ox) + ny * (cy + oy) >= c
                                        for nx, ny, c in planes))
                    share = inside / (SAMPLES * SAMPLES)
                    if share == 0.0:
                        continue
                i = 3 * col
                line[i] += (red - line[i]) * share
                line[i + 1] += (green - line[i + 1]) * share
                line[i + 2] += (blue - line[i + 2]) * share
    return [[tuple(int(v + 0.5) for v in line[3 * c:3 * c + 3]) for c in range(size)]
            for line in image]


def png_bytes(rows):
    """An 8-bit RGB PNG, no transparency (the design has none)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def write_theme(folder):
    for size in THEME_SIZES:
        write(os.path.join(folder, "%dx%d" % (size, size), "apps", "orvelle.png"),
              png_bytes(rendered(size)))
    write(os.path.join(folder, "scalable", "apps", "orvelle.svg"), svg_text().encode())


def write_web(folder):
    for size in WEB_SIZES:
        write(os.path.join(folder, "orvelle-%d.png" % size), png_bytes(rendered(size)))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--theme":
        write_theme(sys.argv[2])
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "--web":
        write_web(sys.argv[2])
        return 0
    if len(sys.argv) > 2 or (len(sys.argv) == 2 and sys.argv[1].startswith("-")):
        print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
        return 2
    path = sys.argv[1] if len(sys.argv) > 1 else "app/orvelle.ico"
    write(path, ico_bytes())
    return 0


if __name__ == "__main__":
    sys.exit(main())
