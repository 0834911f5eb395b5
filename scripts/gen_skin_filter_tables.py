#!/usr/bin/python3
"""Writes the constant tables of the skin engine's smoothing filters as C++.

Every value is exact integer arithmetic, or one rounding of a double:

  FRSoftenLumaFactor[Y] how strongly skin of luma Y is smoothed, 1 at black
                        to 64 from Y = 144:
                          Y < 64       Y / 16 + 1
                          64 .. 79     5 + (Y - 64) / 4
                          80 .. 95     9 + (Y - 80) / 2
                          96 .. 143    Y - 79
                          144 ..       64
  FRBlackToneLut[v]     the darkening curve: the quadratic Bezier from (0, 0)
                        over (200, 50) to (255, 255) sampled at 256ths of its
                        parameter (rounded to nearest, later samples win),
                        the gaps filled by linear steps toward the next
                        sample, then stretched by ((e 360 - 46080) >> 8) + 128
                        and clamped to 0..255. The darkening routine builds
                        the same curve at run time; this copy is its
                        reference.

And the eye-bag tables (FRPouchTables.cpp):

  g_pPouchTemplate      the 120 x 95 pouch shape of the first eye (row pitch
                        120), 0 or 255, from its 255-runs by row (the table
                        POUCH_RUNS below): 3,821 bytes of 255 in rows 20-75
  g_pPouchCurve[g][x]   round(255 (x / 255)^gamma), half up, for gamma 0.92,
                        0.88 and 0.80 (entry 128: 135, 139, 147)

And the eye-brightening tables (FREyeTables.cpp):

  g_pEyeRangeNear[x]    round(255 ((255 - x) / 255)^2), half up
  g_pEyeRangeFar[x]     round(255 ((255 - x) / 255)^6), half up; both 255
                        at 0 and 0 at 255, by absolute grey difference x

Usage: gen_skin_filter_tables.py [output folder]  (default: face/skin)
"""

import math
import os
import sys


def luma_factor():
    out = []
    for y in range(256):
        if y < 64:
            out.append(y // 16 + 1)
        elif y < 80:
            out.append(5 + (y - 64) // 4)
        elif y < 96:
            out.append(9 + (y - 80) // 2)
        elif y < 144:
            out.append(y - 79)
        else:
            out.append(64)
    return out


def black_tone_lut():
    lut = list(range(256))
    marked = [False] * 256
    for t in range(256):
        x = (32768 + 102400 * t - 145 * t * t) >> 16
        y = (32768 + 25600 * t + 155 * t * t) >> 16
        if x <= 255:
            lut[x] = y
            marked[x] = True
    for i in range(1, 256):
        if marked[i]:
            continue
        m = next((k for k in range(i + 1, 256) if marked[k]), None)
        if m is None:
            lut[i] = lut[i - 1]
        else:
            lut[i] = (lut[m] + (m - i) * lut[i - 1]) // (m - i + 1)
    return [min(255, max(0, ((e * 360 - 46080) >> 8) + 128)) for e in lut]


# Rows (first, last) and their inclusive 255-column ranges.
POUCH_RUNS = [
    (20, 20, [(102, 105)]), (21, 21, [(100, 109)]), (22, 22, [(24, 30), (98, 110)]),
    (23, 23, [(18, 32), (95, 110)]), (24, 24, [(16, 35), (92, 110)]), (25, 25, [(15, 39), (89, 110)]),
    (26, 26, [(14, 42), (85, 110)]), (27, 27, [(14, 47), (81, 110)]), (28, 28, [(14, 53), (75, 111)]),
    (29, 29, [(14, 111)]), (30, 30, [(13, 109)]), (31, 31, [(12, 108)]), (32, 32, [(12, 107)]),
    (33, 33, [(12, 106)]), (34, 34, [(13, 105)]), (35, 36, [(14, 104)]), (37, 37, [(13, 104)]),
    (38, 38, [(12, 104)]), (39, 39, [(13, 105), (112, 113)]), (40, 40, [(14, 106), (110, 112)]),
    (41, 41, [(14, 112)]), (42, 42, [(18, 112)]), (43, 43, [(19, 111)]), (44, 44, [(20, 111)]),
    (45, 45, [(20, 108)]), (46, 46, [(21, 107)]), (47, 47, [(21, 106)]), (48, 50, [(21, 105)]),
    (51, 51, [(21, 106)]), (52, 52, [(21, 105)]), (53, 53, [(21, 98)]), (54, 54, [(22, 97)]),
    (55, 57, [(22, 96)]), (58, 58, [(27, 96)]), (59, 59, [(28, 97)]), (60, 60, [(31, 98)]),
    (61, 61, [(32, 99)]), (62, 62, [(33, 100)]), (63, 63, [(34, 97)]), (64, 64, [(34, 96)]),
    (65, 65, [(35, 95)]), (66, 66, [(35, 94)]), (67, 67, [(35, 93)]), (68, 68, [(36, 88)]),
    (69, 69, [(36, 48), (52, 87)]), (70, 70, [(37, 47), (53, 86)]), (71, 71, [(38, 46), (54, 86)]),
    (72, 72, [(54, 76), (84, 86)]), (73, 73, [(55, 67), (74, 75)]), (74, 74, [(56, 63)]), (75, 75, [(57, 61)]),
]


def pouch_template():
    t = [0] * (120 * 95)
    for first, last, runs in POUCH_RUNS:
        for row in range(first, last + 1):
            for a, b in runs:
                for x in range(a, b + 1):
                    t[row * 120 + x] = 255
    return t


def pouch_curves():
    # Half up: floor(v + 0.5) of the double; no entry lies within 1e-9 of a
    # tie, so the rounding does not depend on the platform's pow.
    out = []
    for gamma in (0.92, 0.88, 0.80):
        row = []
        for x in range(256):
            v = 255.0 * (x / 255.0) ** gamma
            assert abs(v - math.floor(v) - 0.5) > 1e-9
            row.append(int(math.floor(v + 0.5)))
        out.append(row)
    return out


def eye_range(power):
    out = []
    for x in range(256):
        # Exact rational: 255 (255 - x)^p / 255^p, rounded half up.
        num, den = 255 * (255 - x) ** power, 255 ** power
        out.append((2 * num + den) // (2 * den))
    return out


def table(name, values, comment):
    lines = ["// %s" % comment, "const uint8_t %s[%d] = {" % (name, len(values))]
    for start in range(0, len(values), 16):
        lines.append("    " + ", ".join(str(v) for v in values[start:start + 16]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "face", "skin")
    factor, black = luma_factor(), black_tone_lut()
    assert factor[0] == 1 and factor[143] == 64 and factor[255] == 64
    assert black[96] == 0 and black[97] == 1 and black[128] == 29 and black[160] == 67
    assert black[192] == 118 and black[224] == 191 and black[243] < 255 and black[244] == 255
    text = ("// Generated by scripts/gen_skin_filter_tables.py; do not edit. The rules\n"
            "// of every table are in the script and in FRFltTables.h.\n\n"
            "#include \"face/skin/FRFltTables.h\"\n\n"
            + table("FRSoftenLumaFactor", factor, "smoothing factor of skin by its luma") + "\n"
            + table("FRBlackToneLut", black, "the darkening curve"))
    with open(os.path.join(folder, "FRFltTables.cpp"), "w", encoding="ascii") as f:
        f.write(text)

    template, curves = pouch_template(), pouch_curves()
    assert template.count(255) == 3821
    assert [c[128] for c in curves] == [135, 139, 147]
    lines = ["// Generated by scripts/gen_skin_filter_tables.py; do not edit. The rules",
             "// of every table are in the script and in FRPouch.h.", "",
             "#include \"face/skin/FRPouch.h\"", "",
             "// The pouch shape of the first eye, 120 x 95, rows 20 to 75 hold its 255s.",
             "const uint8_t g_pPouchTemplate[120 * 95] = {"]
    for row in range(95):
        values = template[row * 120:(row + 1) * 120]
        if not any(values):
            lines.append("    // row %d" % row)
            lines.append("    " + ", ".join(["0"] * 40) + ",")
            lines.append("    " + ", ".join(["0"] * 40) + ",")
            lines.append("    " + ", ".join(["0"] * 40) + ",")
            continue
        lines.append("    // row %d" % row)
        for start in range(0, 120, 20):
            lines.append("    " + ", ".join(str(v) for v in values[start:start + 20]) + ",")
    lines.append("};")
    lines.append("")
    lines.append("// round(255 (x / 255)^gamma) for gamma 0.92, 0.88, 0.80.")
    lines.append("const uint8_t g_pPouchCurve[3][256] = {")
    for c in curves:
        lines.append("    {")
        for start in range(0, 256, 16):
            lines.append("        " + ", ".join(str(v) for v in c[start:start + 16]) + ",")
        lines.append("    },")
    lines.append("};")
    with open(os.path.join(folder, "FRPouchTables.cpp"), "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")

    near, far = eye_range(2), eye_range(6)
    assert near[0] == 255 and near[255] == 0 and far[0] == 255 and far[255] == 0
    text = ("// Generated by scripts/gen_skin_filter_tables.py; do not edit. The rules\n"
            "// of every table are in the script and in FREyeBright.h.\n\n"
            "#include \"face/skin/FREyeBright.h\"\n\n"
            + table("g_pEyeRangeNear", near, "round(255 ((255 - x) / 255)^2)") + "\n"
            + table("g_pEyeRangeFar", far, "round(255 ((255 - x) / 255)^6)"))
    with open(os.path.join(folder, "FREyeTables.cpp"), "w", encoding="ascii") as f:
        f.write(text)


if __name__ == "__main__":
    main()
