#!/usr/bin/python3
"""Builds the 17 x 17 x 17 colour lattice of the cross-processing look.

The look is fixed by a few anchors:
  * the grey axis: inputs 0, 32, ..., 256 map to the (B, G, R) outputs below
    (reddish shadows, strongly green mid-tones, slightly cyan highlights);
  * black maps to black and node 16 (input 256) to white;
  * pure blue, green and red at input 128 map to (60, 9, 0), (1, 115, 22)
    and (12, 11, 121).

Model. Each output channel c is a tone curve F_c applied to a mix of the
input channels:

    out_c(b, g, r) = F_c(clamp(M_cb b + M_cg g + M_cr r + K_c (max - min), 0, 256))

F_c is the monotone cubic (Fritsch-Carlson / PCHIP) through the grey-axis
anchors, so it is smooth, strictly increasing and hits every anchor. The
rows of M sum to 1 and the chroma term (max - min) is 0 on grey, so the grey
axis is exactly F_c. For each channel, the three primaries at 128 give three
more equations, solved in closed form for M_c and K_c: with
p_j = F_c^-1(target of primary j) / 128,
    K_c = (p_b + p_g + p_r - 1) / 3,  M_cj = p_j - K_c.
Along any ray from black the argument grows linearly, so outputs rise
monotonically from black towards every anchor.

Each node (b, g, r), index 0..16, stands for the input 16 x index; its value
is rounded to the nearest byte and written to plane c at b + 17 g + 289 r.

Usage: gen_crossprocess_lattice.py [output.cpp]  (default: engines/tone/CrossProcessTable.cpp)
"""

import os
import sys

import numpy as np

KNOTS = np.arange(0, 257, 32, dtype=float)
# (B, G, R) outputs at the knots.
GREY = np.array([
    (0, 0, 0),
    (11, 17, 22),
    (20, 42, 40),
    (51, 98, 82),
    (100, 150, 126),
    (181, 200, 183),
    (230, 236, 217),
    (249, 252, 236),
    (255, 255, 255),
], dtype=float)
# input primary at 128 (index of its channel: 0 blue, 1 green, 2 red) -> (B, G, R)
PRIMARIES = {
    0: (60, 9, 0),
    1: (1, 115, 22),
    2: (12, 11, 121),
}


def pchip_slopes(x, y):
    h = np.diff(x)
    delta = np.diff(y) / h
    m = np.zeros_like(y)
    for k in range(1, len(x) - 1):
        if delta[k - 1] * delta[k] <= 0:
            m[k] = 0.0
        else:
            w1 = 2 * h[k] + h[k - 1]
            w2 = h[k] + 2 * h[k - 1]
            m[k] = (w1 + w2) / (w1 / delta[k - 1] + w2 / delta[k])
    # one-sided three-point ends, kept shape-preserving
    for end, (d0, d1, h0, h1) in ((0, (delta[0], delta[1], h[0], h[1])),
                                  (-1, (delta[-1], delta[-2], h[-1], h[-2]))):
        s = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1)
        if np.sign(s) != np.sign(d0):
            s = 0.0
        elif np.sign(d0) != np.sign(d1) and abs(s) > abs(3 * d0):
            s = 3 * d0
        m[end] = s
    return m


class Curve:
    def __init__(self, x, y):
        self.x, self.y = x, y
        self.m = pchip_slopes(x, y)

    def __call__(self, t):
        t = np.clip(np.asarray(t, dtype=float), self.x[0], self.x[-1])
        k = np.clip(np.searchsorted(self.x, t, side="right") - 1, 0, len(self.x) - 2)
        h = self.x[k + 1] - self.x[k]
        s = (t - self.x[k]) / h
        h00 = (1 + 2 * s) * (1 - s) ** 2
        h10 = s * (1 - s) ** 2
        h01 = s * s * (3 - 2 * s)
        h11 = s * s * (s - 1)
        return (h00 * self.y[k] + h10 * h * self.m[k]
                + h01 * self.y[k + 1] + h11 * h * self.m[k + 1])

    def inverse(self, v):
        lo, hi = self.x[0], self.x[-1]
        for _ in range(80):
            mid = 0.5 * (lo + hi)
            if self(mid) < v:
                lo = mid
            else:
                hi = mid
        return 0.5 * (lo + hi)


def build():
    curves = [Curve(KNOTS, GREY[:, c]) for c in range(3)]
    mix = np.zeros((3, 3))
    chroma = np.zeros(3)
    for c in range(3):
        p = np.array([curves[c].inverse(PRIMARIES[j][c]) / 128.0 for j in range(3)])
        chroma[c] = (p.sum() - 1.0) / 3.0
        mix[c] = p - chroma[c]

    idx = np.arange(17) * 16.0
    # inputs indexed [r, g, b] so that the flat order is b + 17 g + 289 r
    r, g, b = np.meshgrid(idx, idx, idx, indexing="ij")
    rgb_max = np.maximum(np.maximum(b, g), r)
    rgb_min = np.minimum(np.minimum(b, g), r)
    planes = []
    for c in range(3):
        arg = mix[c, 0] * b + mix[c, 1] * g + mix[c, 2] * r + chroma[c] * (rgb_max - rgb_min)
        out = curves[c](np.clip(arg, 0.0, 256.0))
        planes.append(np.clip(np.floor(out + 0.5), 0, 255).astype(int).ravel())
    return planes, mix, chroma


def node(planes, b, g, r):
    o = b + 17 * g + 289 * r
    return tuple(int(p[o]) for p in planes)


def check(planes):
    for k, expect in enumerate(GREY.astype(int)):
        i = 2 * k
        got = node(planes, i, i, i)
        if got != tuple(expect):
            sys.exit("grey node %d: %r, want %r" % (i, got, tuple(expect)))
    for j, expect in PRIMARIES.items():
        n = [0, 0, 0]
        n[j] = 8
        got = node(planes, *n)
        if got != expect:
            sys.exit("primary %d: %r, want %r" % (j, got, expect))
    # monotone along the grey axis and along each ray from black
    for direction in ((1, 1, 1), (1, 0, 0), (0, 1, 0), (0, 0, 1)):
        seq = [node(planes, *(d * i for d in direction)) for i in range(17)]
        for c in range(3):
            col = [s[c] for s in seq]
            if any(a > b for a, b in zip(col, col[1:])):
                sys.exit("not monotone along %r in channel %d" % (direction, c))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "engines", "tone", "CrossProcessTable.cpp")
    planes, mix, chroma = build()
    check(planes)
    for c, name in enumerate("BGR"):
        print("%s: mix %s, chroma %.4f" % (name, np.array2string(mix[c], precision=4), chroma[c]))

    lines = [
        "// Generated by scripts/gen_crossprocess_lattice.py; do not edit.",
        "// Cross-processing lattice: planes of output blue, green and red over a",
        "// 17 x 17 x 17 grid of inputs 0, 16, ..., 256; node (b, g, r) at b + 17 g + 289 r.",
        "",
        '#include "engines/tone/PhotoFilters.h"',
        "",
        "const uchar g_pTable[3 * 4913] = {",
    ]
    for c, name in enumerate(("blue", "green", "red")):
        lines.append("    // output %s" % name)
        vals = planes[c]
        for start in range(0, len(vals), 17):
            lines.append("    " + ", ".join("%d" % v for v in vals[start:start + 17]) + ",")
    lines.append("};")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", out)


if __name__ == "__main__":
    main()
