#!/usr/bin/python3
"""Writes the landmark tracker's model tables (face/track/FOTModelData.cpp).

No trained landmark model exists for the tracker, so it ships mean-shape
models: the mean shapes are constructed here from a few anchor points and the
point layout, and every trained table (the regression stage matrices of every
set and model, the score weights and the yaw weights) is zero, declared
zero-initialised so that the compiler lays it out without a literal.

The 39-point mean shape, in the 200-pixel square (x right, y down):
  anchors: chin (point 3) at (100.8, 161.1), outer eye corners (7, 19) at
  (66.0, 69.4) and (134.4, 68.8).
  Every other point is placed in a face frame: the unit D is the distance
  between the outer eye corners along x (68.4), the centre line is the
  middle of the two corners (x = 100.2) and the eye line their mean height
  (y = 69.1); a point (a, b) lies at (100.2 + a D, 69.1 + b D), rounded to
  0.1. The offsets (a, b) are those of an average frontal face: eyes 0.32 D
  wide with inner corners 0.18 D from the centre line, lids opened 0.07 D
  above and 0.05 D below the corner line, nose wings 0.19 D out at 0.50 D
  below the eye line, mouth corners 0.30 D out at 0.82 D, the upper lip
  above the lower one (outer 0.75 ... 0.76 over 0.90 ... 0.92, inner 0.81
  over 0.83), the contour from the temples (0.73 D out, 0.12 D down) over
  the cheeks and the jaw to the chin. Left and right offsets are mirror
  images.
  The outer eye corners differ by 0.6 in height. The tracker measures a
  shape's in-plane angle from the mean heights of the two eyes' eight
  points, and the mean shape is its upright reference (every regression
  starts from it and the result is turned by the measured angle), so the
  two eyes must have the same mean height: each eye's inner corner takes
  the height of the other eye's outer corner (11 at 68.8, 15 at 69.4).
The 10-point shape (100-pixel square) is points 7, 11, 15, 19, 23, 24, 25,
27, 29 and 31 of the 39-point shape, halved. The 5-point shape (200-pixel
square) is the two eye centres (mean of each eye's eight points, to 0.01), the nose
tip anchor (100.3, 104.2) and the mouth corners 25 and 29.

Usage: gen_face_track_models.py [--output FILE] [--check FILE]
"""

import argparse
import sys

CHIN = (100.8, 161.1)
EYE_OUTER_SMALL_X = (66.0, 69.4)
EYE_OUTER_LARGE_X = (134.4, 68.8)
NOSE_TIP = (100.3, 104.2)

D = EYE_OUTER_LARGE_X[0] - EYE_OUTER_SMALL_X[0]
CX = (EYE_OUTER_SMALL_X[0] + EYE_OUTER_LARGE_X[0]) / 2
EYE_Y = (EYE_OUTER_SMALL_X[1] + EYE_OUTER_LARGE_X[1]) / 2

# Offsets (a, b) in units of D from (CX, EYE_Y), for the side of small x;
# the other side mirrors a.
CONTOUR = [(-0.73, 0.12), (-0.69, 0.55), (-0.50, 0.98)]
EYE_UPPER = [(-0.42, -0.05), (-0.34, -0.07), (-0.26, -0.05)]   # outer to inner
EYE_INNER = (-0.18, 0.0)
EYE_LOWER = [(-0.26, 0.04), (-0.34, 0.05), (-0.42, 0.04)]      # inner to outer
NOSE_WING = (-0.19, 0.50)
MOUTH_CORNER = (-0.30, 0.82)
OUTER_UPPER = [(-0.14, 0.75), (0.0, 0.76), (0.14, 0.75)]       # small x to large x
OUTER_LOWER = [(0.14, 0.90), (0.0, 0.92), (-0.14, 0.90)]       # large x back to small x
INNER_UPPER = [(-0.12, 0.81), (0.0, 0.815), (0.12, 0.81)]
INNER_LOWER = [(0.12, 0.83), (0.0, 0.835), (-0.12, 0.83)]

MODELS = {
    # name: (points, feature length, stage sets)
    "full": (39, 72 * 39 + 1),
    "small": (10, 72 * 10 + 1),
    "five": (5, 72 * 5 + 1),
}


def r1(v):
    """Rounds to one decimal, halves away from zero, without binary noise."""
    q = round(abs(v) * 10 + 1e-9)
    return (q if v >= 0 else -q) / 10


def r2(v):
    """Rounds to two decimals, halves away from zero."""
    q = round(abs(v) * 100 + 1e-9)
    return (q if v >= 0 else -q) / 100


def place(a, b):
    return (r1(CX + a * D), r1(EYE_Y + b * D))


def mirror(p):
    return (-p[0], p[1])


def mean39():
    pts = [None] * 39
    for i, off in enumerate(CONTOUR):
        pts[i] = place(*off)
        pts[6 - i] = place(*mirror(off))
    pts[3] = CHIN
    # Eye of small x: 7 outer, 8-10 upper lid, 11 inner, 12-14 lower lid.
    pts[7] = EYE_OUTER_SMALL_X
    for i, off in enumerate(EYE_UPPER):
        pts[8 + i] = place(*off)
    pts[11] = (place(*EYE_INNER)[0], EYE_OUTER_LARGE_X[1])
    for i, off in enumerate(EYE_LOWER):
        pts[12 + i] = place(*off)
    # The other eye: 15 inner, 16-18 upper lid, 19 outer, 20-22 lower lid.
    pts[15] = (place(*mirror(EYE_INNER))[0], EYE_OUTER_SMALL_X[1])
    for i, off in enumerate(reversed(EYE_UPPER)):
        pts[16 + i] = place(*mirror(off))
    pts[19] = EYE_OUTER_LARGE_X
    for i, off in enumerate(reversed(EYE_LOWER)):
        pts[20 + i] = place(*mirror(off))
    pts[23] = place(*NOSE_WING)
    pts[24] = place(*mirror(NOSE_WING))
    pts[25] = place(*MOUTH_CORNER)
    for i, off in enumerate(OUTER_UPPER):
        pts[26 + i] = place(*off)
    pts[29] = place(*mirror(MOUTH_CORNER))
    for i, off in enumerate(OUTER_LOWER):
        pts[30 + i] = place(*off)
    for i, off in enumerate(INNER_UPPER):
        pts[33 + i] = place(*off)
    for i, off in enumerate(INNER_LOWER):
        pts[36 + i] = place(*off)
    return pts


def check39(pts):
    """The telling properties of the construction; fails loudly when one is missed."""
    assert pts[3] == CHIN and pts[7] == EYE_OUTER_SMALL_X and pts[19] == EYE_OUTER_LARGE_X
    left = sum(p[1] for p in pts[7:15])
    right = sum(p[1] for p in pts[15:23])
    assert abs(left - right) < 1e-6, "the two eyes' mean heights differ"
    for up, low in ((26, 30 + 2), (27, 31), (28, 30), (33, 38), (34, 37), (35, 36)):
        assert pts[up][1] < pts[low][1], "an upper lip point lies below its lower one"
    for x, y in pts:
        assert 0 <= x <= 200 and 0 <= y <= 200


def mean10(pts39):
    return [(pts39[i][0] / 2, pts39[i][1] / 2) for i in (7, 11, 15, 19, 23, 24, 25, 27, 29, 31)]


def mean5(pts39):
    def centre(lo):
        grp = pts39[lo:lo + 8]
        return (r2(sum(p[0] for p in grp) / 8), r2(sum(p[1] for p in grp) / 8))
    return [centre(7), centre(15), NOSE_TIP, pts39[25], pts39[29]]


def fmt_shape(name, pts):
    lines = [f"const float {name}[{2 * len(pts)}] = {{"]
    for i, (x, y) in enumerate(pts):
        lines.append(f"    {x:.2f}f, {y:.2f}f,  // {i}")
    lines.append("};")
    return "\n".join(lines)


def generate():
    p39 = mean39()
    check39(p39)
    p10 = mean10(p39)
    assert p10[0] == (33.0, 34.7)
    p5 = mean5(p39)
    out = []
    out.append("// Made by scripts/gen_face_track_models.py; do not edit. The tracker's")
    out.append("// mean-shape models: constructed mean shapes, and zero stage matrices,")
    out.append("// score weights and yaw weights (zero-initialised, no literal data).")
    out.append("")
    out.append('#include "face/track/FOTModels.h"')
    out.append("")
    out.append(fmt_shape("fot_mean_shape39", p39))
    out.append("")
    out.append(fmt_shape("fot_mean_shape10", p10))
    out.append("")
    out.append(fmt_shape("fot_mean_shape5", p5))
    out.append("")
    n39, f39 = MODELS["full"]
    n10, f10 = MODELS["small"]
    n5, f5 = MODELS["five"]
    out.append(f"const int16_t fot_full_rect_stages[4][{2 * n39} * {f39}] = {{}};")
    out.append(f"const int16_t fot_full_shape_stages[4][{2 * n39} * {f39}] = {{}};")
    out.append(f"const int16_t fot_small_stages[4][{2 * n10} * {f10}] = {{}};")
    out.append(f"const int16_t fot_five_stages[4][{2 * n5} * {f5}] = {{}};")
    out.append(f"const int64_t fot_full_score[{32 * 72}] = {{}};")
    out.append(f"const int64_t fot_small_score[{10 * 72}] = {{}};")
    out.append("const float fot_yaw_weights[48] = {};")
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--output", help="file to write")
    ap.add_argument("--check", help="file to compare with what this script makes")
    args = ap.parse_args()
    text = generate()
    if args.check:
        with open(args.check, encoding="utf-8") as f:
            if f.read() != text:
                print(f"{args.check} differs from what {sys.argv[0]} makes", file=sys.stderr)
                return 1
        print(f"{args.check} matches")
        return 0
    if args.output:
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
