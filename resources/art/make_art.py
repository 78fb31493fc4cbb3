#!/usr/bin/env python3
"""Draws the module's artwork as 4-bit DIB files in the standard 16-colour
palette: bitmap_103.bmp (the wordmark), bitmap_105.bmp (the desert picture)
and icon_100.ico. Standard library only and deterministic: the same files
come out on every run.

    python3 resources/art/make_art.py [OUTPUT-DIR]
"""

import math
import os
import struct
import sys

# The standard 16 colours, in table order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (128, 128, 128),
    (192, 192, 192), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, GREY = range(8)
SILVER, RED, LIME, YELLOW, BLUE, MAGENTA, CYAN, WHITE = range(8, 16)

# 8 x 8 ordered-dither thresholds, 0..63.
BAYER = [
    [0, 32, 8, 40, 2, 34, 10, 42], [48, 16, 56, 24, 50, 18, 58, 26],
    [12, 44, 4, 36, 14, 46, 6, 38], [60, 28, 52, 20, 62, 30, 54, 22],
    [3, 35, 11, 43, 1, 33, 9, 41], [51, 19, 59, 27, 49, 17, 57, 25],
    [15, 47, 7, 39, 13, 45, 5, 37], [63, 31, 55, 23, 61, 29, 53, 21],
]


def dither(a, b, t, x, y):
    """Colour a, b or an ordered mix of them: t = 0 gives a, t = 1 gives b."""
    return b if t * 64.0 > BAYER[y & 7][x & 7] + 0.5 else a


def ramp(stops, t, x, y):
    """Dithered walk along colour stops [(position, colour), ...]."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return dither(c0, c1, (t - p0) / (p1 - p0), x, y)
    return stops[-1][1]


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    ex, ey = px - (ax + t * dx), py - (ay + t * dy)
    return math.sqrt(ex * ex + ey * ey)


def arc(cx, cy, rx, ry, a0, a1, steps=24):
    """Points along an ellipse arc, angles in degrees, y up."""
    pts = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        pts.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return pts


def segments(polyline):
    return list(zip(polyline, polyline[1:]))


# ---------------------------------------------------------------- files

def dib_bytes(width, height, rows):
    """A 4-bit bottom-up DIB file; rows[y][x] are colour indexes, top row first."""
    row_bytes = ((width * 4 + 31) // 32) * 4
    body = bytearray()
    for y in range(height - 1, -1, -1):
        body += pack_row(rows[y], row_bytes)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(body), 2835, 2835, 16, 16)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + len(header) + len(table)
    return struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset) + header + table + bytes(body)


def pack_row(row, row_bytes):
    out = bytearray(row_bytes)
    for x, c in enumerate(row):
        out[x // 2] |= c << 4 if x % 2 == 0 else c
    return out


def ico_bytes(rows, mask):
    """A 32 x 32 16-colour icon; mask[y][x] = 1 where the screen shows through."""
    size = 32
    xor = bytearray()
    andm = bytearray()
    for y in range(size - 1, -1, -1):
        xor += pack_row([0 if mask[y][x] else rows[y][x] for x in range(size)], 16)
        bits = bytearray(4)
        for x in range(size):
            if mask[y][x]:
                bits[x // 8] |= 0x80 >> (x % 8)
        andm += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(andm), 0, 0, 16, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    image = header + table + bytes(xor) + bytes(andm)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 22)
    return directory + image


# ---------------------------------------------------------------- wordmark

# Stroke glyphs on a grid with the baseline at 0, x-height 64 and cap height
# 96, y up. Each glyph: (advance, [polyline, ...], [(dot x, dot y, radius)]).
GLYPHS = {
    "D": (92, [[(0, 0), (0, 96)], [(0, 96), (30, 96)] + arc(30, 48, 40, 48, 90, -90) + [(0, 0)]], []),
    "r": (50, [[(0, 0), (0, 64)], arc(32, 30, 32, 34, 180, 60, 16)], []),
    "u": (74, [[(0, 64), (0, 28)] + arc(26, 28, 26, 28, 180, 360, 20)[1:], [(52, 64), (52, 0)]], []),
    "n": (74, [[(0, 0), (0, 64)], [(0, 36)] + arc(26, 36, 26, 28, 180, 0, 20)[1:] + [(52, 0)]], []),
    "e": (78, [[(-2, 33), (58, 33)], arc(28, 32, 30, 32, 0, 318, 36)], []),
    "!": (26, [[(0, 96), (0, 34)]], [(0, 4, 12)]),
}
STROKE = 22.0


def wordmark():
    width, height = 340, 200
    text = "Drune!"
    # Lay the glyphs out in grid units, then fit the word to the picture.
    segs, dots = [], []
    pen = 0.0
    for ch in text:
        advance, lines, glyph_dots = GLYPHS[ch]
        for line in lines:
            segs += [((ax + pen, ay), (bx + pen, by)) for (ax, ay), (bx, by) in segments(line)]
        dots += [(dx + pen, dy, r) for dx, dy, r in glyph_dots]
        pen += advance + STROKE + 4
    left, right = -STROKE / 2, pen - 4 - STROKE / 2
    scale = 290.0 / (right - left)
    ox = (width - (right - left) * scale) / 2 - left * scale
    baseline = 128.0

    def to_grid(px, py):
        return (px - ox) / scale, (baseline - py) / scale

    def ink(px, py, grow):
        """Distance (pixels) outside the letters' ink grown by `grow` pixels; <= 0 is inside."""
        gx, gy = to_grid(px, py)
        best = 1e9
        for (ax, ay), (bx, by) in segs:
            if min(ax, bx) - 40 < gx < max(ax, bx) + 40 and min(ay, by) - 40 < gy < max(ay, by) + 40:
                best = min(best, seg_dist(gx, gy, ax, ay, bx, by) - STROKE / 2)
        for dx, dy, r in dots:
            best = min(best, math.hypot(gx - dx, gy - dy) - r)
        return best * scale - grow

    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            px, py = x + 0.5, y + 0.5
            c = WHITE
            # The sun behind the word, striped in its lower half.
            sd = math.hypot(px - 262, py - 70)
            if sd < 54:
                band = py > 70 and int((py - 70) / 7) % 2 == 1 and (py - 70) % 7 < 1 + (py - 70) / 18
                if not band:
                    c = ramp([(0.0, YELLOW), (0.55, YELLOW), (1.0, RED)], (py - 20) / 100, x, y)
            # Two dunes along the foot.
            h1 = 168 + 10 * math.sin(px / 53.0 + 0.6) + 5 * math.sin(px / 21.0)
            h2 = 182 + 8 * math.sin(px / 41.0 + 2.1)
            if py > h2:
                c = dither(OLIVE, MAROON, min(1.0, (py - h2) / 20), x, y)
            elif py > h1:
                c = dither(YELLOW, OLIVE, min(1.0, (py - h1) / 24), x, y)
            d = ink(px, py, 0.0)
            if d <= 0:
                # Letters: banded from yellow at the top to dark red at the foot.
                c = ramp([(0.0, YELLOW), (0.35, YELLOW), (0.65, RED), (1.0, MAROON)], (py - 58) / 72, x, y)
            elif d <= 3.2:
                c = BLACK
            elif ink(px - 6, py - 6, 3.2) <= 0:
                c = GREY if c == WHITE else BLACK
            row.append(c)
        rows.append(row)
    return width, height, rows


# ---------------------------------------------------------------- desert picture

def clamp(v):
    return max(0.0, min(1.0, v))


def lcg(seed):
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state


def desert():
    size = 465
    sun_x, sun_y, sun_r = 300.0, 262.0, 86.0
    gen = lcg(1992)
    stars = set()
    for _ in range(140):
        sx, sy = next(gen) % size, next(gen) % 190
        stars.add((sx, sy))

    def far(px):
        return 292 + 14 * math.sin(px / 47.0 + 1.3) + 7 * math.sin(px / 19.0 + 0.4)

    def middle(px):
        return 326 + 26 * math.sin(px / 71.0 + 2.6) + 6 * math.sin(px / 23.0)

    def front(px):
        return 380 + 38 * math.sin(px / 97.0 - 0.5) + 9 * math.sin(px / 31.0 + 1.0)

    def slope(f, px):
        return f(px + 1) - f(px - 1)

    # A saguaro on the front dune: capsules (x0, y0, x1, y1, half width).
    cactus = [
        (96, 300, 96, 400, 9.0), (96, 352, 72, 352, 6.0), (72, 352, 72, 318, 6.0),
        (96, 336, 118, 336, 6.0), (118, 336, 118, 304, 6.0),
    ]

    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            # Sky: night at the top, sunset at the horizon.
            t = py / 300.0
            c = ramp([(0.0, BLACK), (0.12, NAVY), (0.42, PURPLE), (0.66, MAROON), (0.84, RED),
                      (1.0, YELLOW)], t, x, y)
            if (x, y) in stars and c in (BLACK, NAVY):
                c = WHITE if (x * 7 + y) % 3 == 0 else SILVER
            # A crescent moon.
            if math.hypot(px - 92, py - 78) < 30 and math.hypot(px - 104, py - 70) >= 27:
                c = WHITE if math.hypot(px - 92, py - 78) < 27 else SILVER
            # The sun with its stripes cut into the lower half.
            sd = math.hypot(px - sun_x, py - sun_y)
            if sd < sun_r:
                k = py - (sun_y - 10)
                if k > 0 and (k % 16) < 2 + k / 12:
                    c = RED
                else:
                    c = ramp([(0.0, WHITE), (0.25, YELLOW), (0.75, YELLOW), (1.0, RED)],
                             (py - (sun_y - sun_r)) / (2 * sun_r), x, y)
            elif sd < sun_r + 10 and c not in (BLACK,):
                c = dither(c, YELLOW if py < sun_y else RED, 0.35 * (1 - (sd - sun_r) / 10), x, y)
            # Dunes, far to near, shaded by how much each slope faces the sun.
            if py > far(px):
                c = dither(MAROON, PURPLE, clamp(0.45 - 0.8 * slope(far, px)), x, y)
            if py > middle(px):
                depth = (py - middle(px)) / 70
                v = clamp(0.6 - 0.55 * slope(middle, px) - 0.45 * depth)
                c = ramp([(0.0, MAROON), (0.45, OLIVE), (0.85, YELLOW), (1.0, YELLOW)], v, x, y)
            if py > front(px):
                depth = (py - front(px)) / 90
                v = clamp(0.7 - 0.45 * slope(front, px) - 0.4 * depth)
                if py - front(px) < 2.5 and v > 0.6:
                    c = WHITE
                else:
                    c = ramp([(0.0, MAROON), (0.3, OLIVE), (0.7, YELLOW), (1.0, YELLOW)], v, x, y)
                # Wind ripples along the contour.
                ripple = (py - front(px)) - 3 * math.sin(px / 11.0)
                if ripple > 10 and ripple % 13 < 1.3:
                    c = OLIVE if c == YELLOW else MAROON if c == OLIVE else c
            # The cactus, in silhouette with a rim of light.
            for x0, y0, x1, y1, r in cactus:
                d = seg_dist(px, py, x0, y0, x1, y1)
                if d < r:
                    c = BLACK if d < r - 1.5 or px < x0 else GREEN
                    break
            row.append(c)
        rows.append(row)
    return size, size, rows


# ---------------------------------------------------------------- icon

def icon():
    size = 32
    rows, mask = [], []
    for y in range(size):
        row, mrow = [], []
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            d = math.hypot(px - 16, py - 16)
            if d > 15.5:
                row.append(BLACK)
                mrow.append(1)
                continue
            mrow.append(0)
            if d > 14.3:
                row.append(BLACK)
                continue
            c = ramp([(0.0, NAVY), (0.45, PURPLE), (0.75, RED), (1.0, YELLOW)], py / 22.0, x, y)
            if math.hypot(px - 19, py - 15) < 7:
                c = YELLOW
            dune1 = 20 + 2.5 * math.sin(px / 4.0)
            dune2 = 24 + 2.0 * math.sin(px / 5.0 + 2.0)
            if py > dune1:
                c = OLIVE
            if py > dune2:
                c = dither(YELLOW, OLIVE, (py - dune2) / 8, x, y)
            row.append(c)
        rows.append(row)
        mask.append(mrow)
    return rows, mask


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    w, h, rows = wordmark()
    with open(os.path.join(out, "bitmap_103.bmp"), "wb") as f:
        f.write(dib_bytes(w, h, rows))
    w, h, rows = desert()
    with open(os.path.join(out, "bitmap_105.bmp"), "wb") as f:
        f.write(dib_bytes(w, h, rows))
    rows, mask = icon()
    with open(os.path.join(out, "icon_100.ico"), "wb") as f:
        f.write(ico_bytes(rows, mask))


if __name__ == "__main__":
    main()
