#!/usr/bin/env python3
"""Writes face/reshape/FPExpressionTables.cpp: the expression warp's two tables.

inverseTable[i] = round(2^18 / i) for 1 <= i < 1024, entry 0 = 0, except
entries 853 and 948, which hold 308 and 276 (the warp's stated values; the
rule would give 307 and 277).

weightTable[d], the border damping by the distance d (whole pixels, 0-255)
to a region border, is known at twelve anchors only: 7894647 at 0, 5368196
at 1, 3273090 at 2, 2064375 at 3, 979178 at 5, 293180 at 10, 78578 at 20,
12623 at 50, 2807 at 100, 321 at 200, 5 at 254 and 0 at 255. Between two
anchors the value is interpolated linearly in the log domain (a geometric
run, which follows the roughly exponential fall of the anchors), rounded to
the nearest integer; the anchors are exact and the table decreases
monotonically. Entry 255 is 0.

Usage: gen_reshape_tables.py OUTPUT | --check EXISTING
"""
import math
import sys

ANCHORS = [(0, 7894647), (1, 5368196), (2, 3273090), (3, 2064375), (5, 979178), (10, 293180),
           (20, 78578), (50, 12623), (100, 2807), (200, 321), (254, 5)]


def inverse_table():
    t = [0] + [int(math.floor(2 ** 18 / i + 0.5)) for i in range(1, 1024)]
    t[853] = 308
    t[948] = 276
    return t


def weight_table():
    t = [0] * 256
    for (d0, v0), (d1, v1) in zip(ANCHORS, ANCHORS[1:]):
        l0, l1 = math.log(v0), math.log(v1)
        for d in range(d0, d1 + 1):
            f = (d - d0) / (d1 - d0)
            t[d] = int(math.floor(math.exp(l0 + (l1 - l0) * f) + 0.5))
        t[d0], t[d1] = v0, v1
    t[255] = 0
    for a, b in zip(t, t[1:]):
        assert a >= b, "the weights must not grow with the distance"
    return t


def rows(values, per_line=8):
    out = []
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(out)


def source():
    return (
        "// Written by scripts/gen_reshape_tables.py; do not edit.\n"
        "#include \"face/reshape/FPExpressionTables.h\"\n\n"
        "// round(2^18 / i), entry 0 = 0; entries 853 and 948 hold 308 and 276.\n"
        "const int32_t inverseTable[1024] = {\n" + rows(inverse_table()) + "\n};\n\n"
        "// The border damping by the distance to a region border in pixels: the\n"
        "// anchors at 0, 1, 2, 3, 5, 10, 20, 50, 100, 200, 254 and 255, log-linear\n"
        "// between them.\n"
        "const int32_t weightTable[256] = {\n" + rows(weight_table()) + "\n};\n"
    )


def main(argv):
    text = source()
    if len(argv) == 3 and argv[1] == "--check":
        with open(argv[2], encoding="utf-8") as f:
            if f.read() != text:
                print(argv[2] + " is not what the script makes; run it again", file=sys.stderr)
                return 1
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
