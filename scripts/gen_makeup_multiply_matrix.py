#!/usr/bin/env python3
"""The makeup engine's multiply-by-colour matrix in YUV.

Multiplying a pixel by a colour channel by channel in RGB is, for a fixed
colour, a linear map of (Y, U - 128, V - 128): M = T . diag(R, G, B) . T^-1,
with T the engine's RGB -> YUV conversion and T^-1 its YUV -> RGB one (the
Q15 coefficients of afmRGB2YUV and afmYUV2RGB). Each entry of M is linear in
the colour's bytes; this script prints the integer coefficients of R, G and B
of every entry, scaled by 32768, so that with colour bytes 0..255

    entry = (cR * R + cG * G + cB * B) / 2^23   (= M entry for colour / 256).

Usage: gen_makeup_multiply_matrix.py            print the C++ initialiser
       gen_makeup_multiply_matrix.py --check F  exit 1 unless F contains it
"""
import sys
from fractions import Fraction as Fr

Q = 32768
# afmRGB2YUV: Y = (9798 R + 19235 G + 3736 B) / 2^15,
# U = (B - Y) * 18492 / 2^15, V = (R - Y) * 23372 / 2^15.
ky = [Fr(9798, Q), Fr(19235, Q), Fr(3736, Q)]
su, sv = Fr(18492, Q), Fr(23372, Q)
T = [ky,
     [-ky[0] * su, -ky[1] * su, (1 - ky[2]) * su],
     [(1 - ky[0]) * sv, -ky[1] * sv, -ky[2] * sv]]
# afmYUV2RGB: R = Y + 45941 v, G = Y - 11277 u - 23401 v, B = Y + 58065 u.
Ti = [[1, 0, Fr(45941, Q)],
      [1, Fr(-11277, Q), Fr(-23401, Q)],
      [1, Fr(58065, Q), 0]]

names = ["yy", "yu", "yv", "uy", "uu", "uv", "vy", "vu", "vv"]
lines = []
for i in range(3):
    for j in range(3):
        c = [round(Q * T[i][k] * Ti[k][j]) for k in range(3)]
        lines.append("            {%d, %d, %d}, // %s" % (c[0], c[1], c[2], names[3 * i + j]))
text = "\n".join(lines)

if len(sys.argv) == 3 and sys.argv[1] == "--check":
    with open(sys.argv[2]) as f:
        sys.exit(0 if text in f.read() else 1)
print(text)
