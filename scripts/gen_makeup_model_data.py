#!/usr/bin/env python3
"""Writes the makeup engine's built-in model data: five template records
(standard eye, sparkle pattern, glitter template, lip template, lip-gloss
template) in the model-data format, 457,652 bytes.

The templates are generated shapes drawn from their key points, not
photographs:
  standard eye (type 14, 200 x 86): the opening between two smooth lids, the
    upper through the corners and the top key point, the lower through the
    corners and the bottom one; 255 inside, a 3-pixel ramp at the lids.
  sparkle (type 9, 608 x 608): a bright field (mostly 176..223) with sparse
    dark specks, both from the engine's own seeded generator (afmRANDOM).
  glitter (type 8, 256 x 184): seeded specks in a crescent above the line
    y = 170 between the key points x = 25 and x = 231, fading upward.
  lip (type 10, 120 x 95): the lips between the outer outline (parabolas
    through the corners and the top and bottom key points) and the opening
    (parabolas through the two inner key points, closing 8 pixels inside
    each corner), 255 on the lips, 0 in the opening and
    outside, a 3-pixel ramp at every edge.
  lip gloss (type 15, 120 x 100): one soft highlight on each lip.
Every record is one 8-bit grey plane (format 17) whose pitch is its width,
with no colours. All arithmetic is integer or IEEE double in a fixed order,
so the bytes are the same on every run.

Usage: gen_makeup_model_data.py (--raw FILE | --cpp FILE)
"""
import struct
import sys

SIZE = 457652


class Random:
    """The engine's afmRANDOM: three LCG steps make one 31-bit value."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF

    def _step(self):
        self.s = (self.s * 1103515245 + 12345) & 0xFFFFFFFF
        return self.s

    def next(self):
        a = (self._step() >> 16) & 0x7FF
        b = (self._step() >> 16) & 0x3FF
        c = (self._step() >> 16) & 0x3FF
        return (a << 20) | (b << 10) | c


def parabola(p0, p1, p2):
    """The quadratic y(x) through three points (Lagrange form)."""
    (x0, y0), (x1, y1), (x2, y2) = p0, p1, p2

    def f(x):
        return (y0 * (x - x1) * (x - x2) / ((x0 - x1) * (x0 - x2)) +
                y1 * (x - x0) * (x - x2) / ((x1 - x0) * (x1 - x2)) +
                y2 * (x - x0) * (x - x1) / ((x2 - x0) * (x2 - x1)))
    return f


def ramp(d, width=3.0):
    """255 at d >= width - 1, 0 at d <= -1, linear between."""
    v = (d + 1.0) / width
    return max(0, min(255, int(v * 255.0 + 0.5)))


def record(rtype, keys, width, height, pixels):
    assert len(pixels) == width * height
    out = struct.pack('<ii', rtype, len(keys))
    for x, y in keys:
        out += struct.pack('<ii', x, y)
    out += struct.pack('<i', 0)                  # no colours
    out += struct.pack('<iii', width, height, 17)
    out += struct.pack('<i', width) + bytes(pixels)
    return out


def standard_eye():
    w, h = 200, 86
    k = [(-4, 52), (102, -2), (200, 60), (94, 88)]
    up = parabola(k[0], k[1], k[2])
    lo = parabola(k[0], k[3], k[2])
    px = bytearray(w * h)
    for y in range(h):
        for x in range(w):
            d = min(y - up(x), lo(x) - y)
            px[y * w + x] = ramp(d)
    return record(14, k, w, h, px)


def sparkle():
    w = h = 608
    rnd = Random(0x5EED0009)
    px = bytearray(w * h)
    for i in range(w * h):
        px[i] = 176 + rnd.next() % 48
    # Sparse dark specks, 1 to 2 pixels across.
    for _ in range(1400):
        cx, cy = rnd.next() % w, rnd.next() % h
        r = 1 + rnd.next() % 2
        level = 16 + rnd.next() % 64
        for dy in range(-r + 1, r):
            for dx in range(-r + 1, r):
                x, y = cx + dx, cy + dy
                if 0 <= x < w and 0 <= y < h:
                    px[y * w + x] = level
    return record(9, [], w, h, px)


def glitter():
    w, h = 256, 184
    k = [(25, 170), (231, 170)]
    outer = parabola(k[0], (128, 24), k[1])
    inner = parabola(k[0], (128, 120), k[1])
    rnd = Random(0x5EED0008)
    px = bytearray(w * h)
    placed = 0
    while placed < 900:
        x, y = rnd.next() % w, rnd.next() % h
        if not (k[0][0] <= x <= k[1][0]) or not (outer(x) <= y <= inner(x)) or y > k[0][1]:
            continue
        # Fades from full at y = 170 to a fifth at the top of the crescent.
        fade = 0.2 + 0.8 * (y - 24) / (170 - 24)
        level = int(255.0 * max(0.2, min(1.0, fade)) + 0.5)
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                xx, yy = x + dx, y + dy
                if 0 <= xx < w and 0 <= yy < h:
                    v = level if dx == 0 and dy == 0 else level // 3
                    px[yy * w + xx] = max(px[yy * w + xx], v)
        placed += 1
    return record(8, k, w, h, px)


LIP_KEYS = [(-2, 36), (59, 4), (120, 36), (59, 96), (59, 40), (59, 66)]


def lip():
    w, h = 120, 95
    k = LIP_KEYS
    top = parabola(k[0], k[1], k[2])
    bottom = parabola(k[0], k[3], k[2])
    # The opening runs corner to corner but closes 8 pixels inside each
    # corner, where the lips are solid, so a fill from its middle stays in.
    c0, c2 = (k[0][0] + 8, k[0][1]), (k[2][0] - 8, k[2][1])
    inner_up = parabola(c0, k[4], c2)
    inner_lo = parabola(c0, k[5], c2)
    px = bytearray(w * h)
    for y in range(h):
        for x in range(w):
            lips = min(y - top(x), bottom(x) - y)
            opening = min(y - inner_up(x), inner_lo(x) - y) if c0[0] < x < c2[0] else -10.0
            px[y * w + x] = min(ramp(lips), ramp(-opening - 1.0))
    return record(10, k, w, h, px)


def lip_gloss():
    w, h = 120, 100
    px = bytearray(w * h)
    spots = [(59.0, 22.0, 24.0, 7.0), (59.0, 80.0, 28.0, 8.0)]   # centre, radii
    for y in range(h):
        for x in range(w):
            v = 0.0
            for cx, cy, rx, ry in spots:
                q = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
                if q < 1.0:
                    v = max(v, (1.0 - q) ** 2)
            px[y * w + x] = int(255.0 * v + 0.5)
    return record(15, LIP_KEYS, w, h, px)


def blob():
    data = standard_eye() + sparkle() + glitter() + lip() + lip_gloss()
    assert len(data) == SIZE, len(data)
    return data


def write_cpp(path, data):
    lines = [
        '// Generated by scripts/gen_makeup_model_data.py; do not edit.',
        '#include "face/makeup/AFMHandle.h"',
        '',
        '// One byte more than the data for the literal\'s terminator.',
        'alignas(8) extern const uint8_t g_afmBuiltinModelData[%d] =' % (SIZE + 1),
    ]
    for i in range(0, len(data), 64):
        chunk = data[i:i + 64]
        lines.append('    "' + ''.join('\\%03o' % b for b in chunk) + '"')
    lines[-1] += ';'
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def main(argv):
    if len(argv) != 3 or argv[1] not in ('--raw', '--cpp'):
        sys.stderr.write(__doc__)
        return 2
    data = blob()
    if argv[1] == '--raw':
        with open(argv[2], 'wb') as f:
            f.write(data)
    else:
        write_cpp(argv[2], data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
