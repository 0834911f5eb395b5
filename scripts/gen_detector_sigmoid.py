#!/usr/bin/env python3
"""Writes the face detector's contrast-compression tone table (afSigmoid).

Row b (the blurred brightness around a pixel) maps the pixel value p to

    floor(255 * tanh(k(b) * p / 255))

so every row rises from 0 and flattens to the right, steeply where the
surroundings are dark and gently where they are bright. The steepness falls
smoothly from k(0) = 6.05 to k(255) = 1:

    k(b) = 1 + 5.05 * (exp(-L b) - exp(-255 L)) / (1 - exp(-255 L))

with L chosen (by bisection, to 12 digits) so that k(128) = 1.71. These three
steepnesses put rows 0, 128 and 255 through their anchors: pixels 0, 32, 64,
96, 128 and 255 map to 0, 163, 231, 249, 253, 254 (row 0), 0, 53, 103, 144,
177, 238 (row 128) and 0, 31, 62, 91, 118, 194 (row 255).

Usage: gen_detector_sigmoid.py OUTPUT.cpp (the file kept in face/detect).
"""
import math
import sys

K0, K128, K255 = 6.05, 1.71, 1.0


def steepness(b, lam):
    e = math.exp(-255.0 * lam)
    return K255 + (K0 - K255) * (math.exp(-lam * b) - e) / (1.0 - e)


def solve_lambda():
    lo, hi = 1e-6, 1.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if steepness(128, mid) > K128:
            lo = mid
        else:
            hi = mid
    return round(0.5 * (lo + hi), 12)


def table():
    lam = solve_lambda()
    rows = []
    for b in range(256):
        k = steepness(b, lam)
        rows.append([int(math.floor(255.0 * math.tanh(k * p / 255.0))) for p in range(256)])
    return rows


ANCHORS = {
    0: [0, 163, 231, 249, 253, 254],
    128: [0, 53, 103, 144, 177, 238],
    255: [0, 31, 62, 91, 118, 194],
}


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_detector_sigmoid.py OUTPUT.cpp")
    rows = table()
    for b, want in ANCHORS.items():
        got = [rows[b][p] for p in (0, 32, 64, 96, 128, 255)]
        if got != want:
            sys.exit("row %d misses its anchors: %s" % (b, got))
    out = ["// Made by scripts/gen_detector_sigmoid.py; do not edit.",
           "// Row b (blurred brightness), column p (pixel): floor(255 tanh(k(b) p / 255)).",
           '#include "face/detect/AFDInput.h"',
           "",
           "const uint8_t afSigmoid[256 * 256] = {"]
    for b, row in enumerate(rows):
        out.append("    // %d" % b)
        for c in range(0, 256, 16):
            out.append("    " + ", ".join(str(v) for v in row[c:c + 16]) + ",")
    out.append("};")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
