#!/usr/bin/python3
"""Computes the isotemperature table of the white-balance engine.

For each reciprocal colour temperature r (0, 10, ..., 100 mired, then every
25 mired up to 600) the script integrates Planck's law against the CIE 1931
2-degree standard observer and writes, in CIE 1960 UCS:

    u, v  the chromaticity of the black body at 10^6 / r kelvin
    t     the slope dv/du of the isotemperature line through that point,
          i.e. the normal to the Planckian locus: t = -(du/dr) / (dv/dr)

The observer is the CIE 1931 2-degree colour-matching functions as published
by the CIE (CIE 15, table of the 1931 standard colorimetric observer), at
5 nm from 380 nm to 780 nm, tabulated below. The analytic multi-lobe fit
(Wyman, Sloan and Shirley 2013) is not used: its red lobe is off by enough
to move u at 1667 K by about 0.004 and the slope there by half.

Planck's law: M(lambda, T) = lambda^-5 / (exp(c2 / (lambda T)) - 1) with the
second radiation constant c2 = 1.4388e-2 m K; the constant factor cancels in
chromaticity. At r = 0 (infinite temperature) the limit lambda^-4 is used,
with the first-order term for the derivative. Derivatives are analytic.

Usage: gen_isotemperature.py [output.cpp]   (default: engines/tone/AWBIsotemperature.cpp)
The script checks its first and last rows against the published rows of
Wyszecki and Stiles and fails when they drift beyond the table's precision.
"""

import os
import sys

import numpy as np

# wavelength (nm), xbar, ybar, zbar
CIE1931_2DEG_5NM = """
380 0.001368 0.000039 0.006450
385 0.002236 0.000064 0.010550
390 0.004243 0.000120 0.020050
395 0.007650 0.000217 0.036210
400 0.014310 0.000396 0.067850
405 0.023190 0.000640 0.110200
410 0.043510 0.001210 0.207400
415 0.077630 0.002180 0.371300
420 0.134380 0.004000 0.645600
425 0.214770 0.007300 1.039050
430 0.283900 0.011600 1.385600
435 0.328500 0.016840 1.622960
440 0.348280 0.023000 1.747060
445 0.348060 0.029800 1.782600
450 0.336200 0.038000 1.772110
455 0.318700 0.048000 1.744100
460 0.290800 0.060000 1.669200
465 0.251100 0.073900 1.528100
470 0.195360 0.090980 1.287640
475 0.142100 0.112600 1.041900
480 0.095640 0.139020 0.812950
485 0.057950 0.169300 0.616200
490 0.032010 0.208020 0.465180
495 0.014700 0.258600 0.353300
500 0.004900 0.323000 0.272000
505 0.002400 0.407300 0.212300
510 0.009300 0.503000 0.158200
515 0.029100 0.608200 0.111700
520 0.063270 0.710000 0.078250
525 0.109600 0.793200 0.057250
530 0.165500 0.862000 0.042160
535 0.225750 0.914850 0.029840
540 0.290400 0.954000 0.020300
545 0.359700 0.980300 0.013400
550 0.433450 0.994950 0.008750
555 0.512050 1.000000 0.005750
560 0.594500 0.995000 0.003900
565 0.678400 0.978600 0.002750
570 0.762100 0.952000 0.002100
575 0.842500 0.915400 0.001800
580 0.916300 0.870000 0.001650
585 0.978600 0.816300 0.001400
590 1.026300 0.757000 0.001100
595 1.056700 0.694900 0.001000
600 1.062200 0.631000 0.000800
605 1.045600 0.566800 0.000600
610 1.002600 0.503000 0.000340
615 0.938400 0.441200 0.000240
620 0.854450 0.381000 0.000190
625 0.751400 0.321000 0.000100
630 0.642400 0.265000 0.000050
635 0.541900 0.217000 0.000030
640 0.447900 0.175000 0.000020
645 0.360800 0.138200 0.000010
650 0.283500 0.107000 0.000000
655 0.218700 0.081600 0.000000
660 0.164900 0.061000 0.000000
665 0.121200 0.044580 0.000000
670 0.087400 0.032000 0.000000
675 0.063600 0.023200 0.000000
680 0.046770 0.017000 0.000000
685 0.032900 0.011920 0.000000
690 0.022700 0.008210 0.000000
695 0.015840 0.005723 0.000000
700 0.011359 0.004102 0.000000
705 0.008111 0.002929 0.000000
710 0.005790 0.002091 0.000000
715 0.004109 0.001484 0.000000
720 0.002899 0.001047 0.000000
725 0.002049 0.000740 0.000000
730 0.001440 0.000520 0.000000
735 0.001000 0.000361 0.000000
740 0.000690 0.000249 0.000000
745 0.000476 0.000172 0.000000
750 0.000332 0.000120 0.000000
755 0.000235 0.000085 0.000000
760 0.000166 0.000060 0.000000
765 0.000117 0.000042 0.000000
770 0.000083 0.000030 0.000000
775 0.000059 0.000021 0.000000
780 0.000042 0.000015 0.000000
"""

C2 = 1.4388e-2  # m K

MIREDS = list(range(0, 101, 10)) + list(range(125, 601, 25))

# Published rows (Wyszecki and Stiles, Color Science, table 1(3.11)).
REFERENCE = {
    0: (0.18006, 0.26352, -0.24341),
    600: (0.33724, 0.36051, -116.45),
}


def observer():
    data = np.array([[float(v) for v in line.split()]
                     for line in CIE1931_2DEG_5NM.strip().splitlines()])
    return data[:, 0] * 1e-9, data[:, 1], data[:, 2], data[:, 3]


def planck(lam, mired):
    """Spectral radiance (arbitrary scale) and its derivative by 1/T."""
    x = mired * 1e-6
    if mired == 0:
        # lambda^-5 / expm1(c2 x / lambda), times x (a scale that does not
        # change chromaticity): lambda^-4 / c2 - x lambda^-5 / 2 + O(x^2).
        return lam ** -4 / C2, -0.5 * lam ** -5
    a = C2 * x / lam
    e = np.expm1(a)
    return lam ** -5 / e, -lam ** -5 * np.exp(a) / e ** 2 * (C2 / lam)


def isotemperature_line(mired, obs):
    lam, xb, yb, zb = obs
    m, dm = planck(lam, mired)
    X, Y, Z = (float((m * c).sum()) for c in (xb, yb, zb))
    dX, dY, dZ = (float((dm * c).sum()) for c in (xb, yb, zb))
    d = X + 15.0 * Y + 3.0 * Z
    dd = dX + 15.0 * dY + 3.0 * dZ
    u = 4.0 * X / d
    v = 6.0 * Y / d
    du = 4.0 * (dX * d - X * dd) / d ** 2
    dv = 6.0 * (dY * d - Y * dd) / d ** 2
    return u, v, -du / dv


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "engines", "tone", "AWBIsotemperature.cpp")
    obs = observer()
    sums = [float(c.sum()) for c in obs[1:]]
    if max(sums) - min(sums) > 1e-3:
        sys.exit("observer table damaged: the three functions must have equal sums, got %r" % sums)

    rows = [(r,) + isotemperature_line(r, obs) for r in MIREDS]
    assert len(rows) == 31

    for r, ref in REFERENCE.items():
        got = next(row for row in rows if row[0] == r)[1:]
        du, dv = abs(got[0] - ref[0]), abs(got[1] - ref[1])
        dt = abs(got[2] - ref[2]) / abs(ref[2])
        print("%3d mired: u %.5f (published %.5f), v %.5f (%.5f), t %.5g (%.5g)"
              % (r, got[0], ref[0], got[1], ref[1], got[2], ref[2]))
        if du > 2e-4 or dv > 2e-4 or dt > 0.01:
            sys.exit("row %d drifts from the published table" % r)

    lines = [
        "// Generated by scripts/gen_isotemperature.py; do not edit.",
        "// Isotemperature lines of the Planckian locus, CIE 1931 2-degree observer,",
        "// Planck's law with c2 = 1.4388e-2 m K: {mired, u, v, slope} in CIE 1960 UCS.",
        "",
        '#include "engines/tone/AWBEngine.h"',
        "",
        "const AWBIsotemperatureLine g_awbIsotemperature[AWB_ISOTEMPERATURE_LINES] = {",
    ]
    for r, u, v, t in rows:
        lines.append("    {%d.0, %.5f, %.5f, %.5g}," % (r, u, v, t))
    lines.append("};")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", out)


if __name__ == "__main__":
    main()
