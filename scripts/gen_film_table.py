#!/usr/bin/env python3
"""Builds the film table of the film looks: 43 colour look-up records of
17 x 17 x 17 nodes (planes blue, green, red; node r * 289 + g * 17 + b stands
for the input 16 r, 16 g, 16 b) and 23 grain records of 16 x 16 x 16 cells
(amplitudes blue, green, red in 1/256, cell (R >> 4) * 256 + (G >> 4) * 16 +
(B >> 4)), 916,401 bytes in all.

Usage: gen_film_table.py OUTPUT

How the values are made:
- Colour films (records 0 to 16, effect models 1 to 17): a saturation change
  about the Rec. 601 luma, an S-shaped contrast curve with a gamma per
  channel (the dye layers' balance), and a tint that acts on the midtones
  and fades out toward black and white.
- "Psychedelic" (record 26): a hue rotation with a saturation boost;
  "Chill" (record 27): a cold midtone tint over lifted blacks.
- Black-and-white films (records 17 to 25): a channel mix (the emulsion's
  spectral sensitivity) through a characteristic curve (toe, contrast,
  gamma), the same value in all three planes.
- Contrast (28 to 31), saturation (32 to 35) and special looks (36 to 42).
- Grain records: film granularity is strongest at mid densities and falls
  off toward the shadows and the highlights; each cell's amplitude follows
  that bell over the luminance of the cell, with a gain per dye layer for
  the colour films.
Where a film has telling values (the grey and white mappings of "Chill",
the grey and a colour of the first black-and-white film, the black, grey
and white cells of its grain), its free parameter is solved so that the
look-up the engine does gives them; the script checks every one of them
with the engine's own integer look-up and fails when one is missed.
"""

import math
import sys

NODES = 17
NODE_COUNT = NODES ** 3
LUT_BYTES = 3 * NODE_COUNT
GRAIN_BYTES = 3 * 4096
TABLE_BYTES = 43 * LUT_BYTES + 23 * GRAIN_BYTES


def clamp01(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def to_byte(v):
    """0..1 to a byte, rounded half away from zero."""
    return int(math.floor(clamp01(v) * 255.0 + 0.5))


def node_value(n):
    return min(16 * n, 255) / 255.0


def luma(r, g, b):
    return 0.299 * r + 0.587 * g + 0.114 * b


def smoothstep(e0, e1, x):
    if e0 == e1:
        return 0.0 if x < e0 else 1.0
    t = clamp01((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def s_curve(y, k):
    """A monotone S-curve through 0, 0.5 and 1 of strength k (0..1)."""
    y = clamp01(y)
    return (1 - k) * y + k * y * y * (3 - 2 * y)


def make_lut(fn):
    """fn(r, g, b) -> (r, g, b) on 0..1; returns the record's bytes."""
    planes = [bytearray(NODE_COUNT) for _ in range(3)]
    for ri in range(NODES):
        r = node_value(ri)
        for gi in range(NODES):
            g = node_value(gi)
            for bi in range(NODES):
                b = node_value(bi)
                out_r, out_g, out_b = fn(r, g, b)
                n = ri * 289 + gi * 17 + bi
                planes[0][n] = to_byte(out_b)
                planes[1][n] = to_byte(out_g)
                planes[2][n] = to_byte(out_r)
    return bytes(planes[0] + planes[1] + planes[2])


def lookup(lut, b, g, r):
    """The engine's trilinear look-up of one pixel: (B, G, R) bytes."""
    i, j, k = r >> 4, g >> 4, b >> 4
    fr, fg, fb = r & 15, g & 15, b & 15
    out = []
    for plane in range(3):
        base = plane * NODE_COUNT

        def N(a, bb, c):
            return lut[base + a * 289 + bb * 17 + c]

        def slice_(kk):
            return ((16 - fg) * ((16 - fr) * N(i, j, kk) + fr * N(i + 1, j, kk)) +
                    fg * ((16 - fr) * N(i, j + 1, kk) + fr * N(i + 1, j + 1, kk)))
        out.append(((16 - fb) * slice_(k) + fb * slice_(k + 1)) >> 12)
    return tuple(out)


def bisect(f, lo, hi, steps=80):
    """The root of an increasing f on [lo, hi]."""
    for _ in range(steps):
        mid = (lo + hi) / 2
        if f(mid) < 0:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2


# --- Colour films -----------------------------------------------------------

# name, saturation, contrast, (gamma r, g, b), (tint r, g, b), lifted black
COLOUR_FILMS = [
    ("warm portrait",     1.05, 0.20, (0.97, 1.00, 1.04), (0.030, 0.010, -0.030), 0.00),
    ("neutral portrait",  1.00, 0.15, (1.00, 1.00, 1.00), (0.010, 0.000, -0.005), 0.00),
    ("vivid slide",       1.30, 0.40, (1.00, 0.98, 1.02), (0.000, 0.010, 0.010), 0.00),
    ("saturated slide",   1.40, 0.45, (0.98, 0.98, 1.00), (0.015, 0.000, 0.000), 0.00),
    ("daylight negative", 1.10, 0.25, (0.98, 1.00, 1.02), (0.020, 0.005, -0.020), 0.01),
    ("tungsten slide",    1.05, 0.30, (1.06, 1.00, 0.94), (-0.030, 0.000, 0.040), 0.00),
    ("faded print",       0.80, 0.05, (0.95, 1.00, 1.05), (0.030, 0.015, -0.010), 0.08),
    ("cross processed",   1.25, 0.50, (1.10, 0.92, 1.20), (-0.010, 0.030, -0.040), 0.02),
    ("cool negative",     0.95, 0.20, (1.03, 1.00, 0.97), (-0.020, 0.000, 0.030), 0.01),
    ("instant film",      0.90, 0.15, (0.96, 0.98, 1.06), (0.035, 0.020, -0.025), 0.06),
    ("cinema negative",   0.90, 0.30, (1.02, 0.99, 0.98), (-0.015, 0.010, 0.020), 0.03),
    ("cinema print",      1.10, 0.55, (0.99, 1.00, 1.02), (0.020, 0.000, -0.010), 0.00),
    ("green shadows",     1.00, 0.25, (1.02, 0.96, 1.02), (-0.010, 0.025, -0.010), 0.02),
    ("golden hour",       1.15, 0.25, (0.94, 0.98, 1.08), (0.045, 0.020, -0.040), 0.00),
    ("expired slide",     0.85, 0.35, (1.04, 0.94, 0.98), (0.010, 0.030, 0.020), 0.05),
    ("muted travel",      0.75, 0.15, (1.00, 1.00, 1.00), (0.010, 0.005, 0.000), 0.04),
    ("high key",          1.05, 0.10, (0.90, 0.90, 0.92), (0.010, 0.005, -0.005), 0.00),
]


def midtone_weight(y):
    """How much of a tint a luma keeps: full in the midtones, none at black
    and none from near white on, so that white stays white."""
    return smoothstep(0.0, 0.35, y) * (1.0 - smoothstep(0.5, 0.94, y))


def colour_film(sat, contrast, gammas, tint, lift):
    def fn(r, g, b):
        y = luma(r, g, b)
        rgb = [y + sat * (c - y) for c in (r, g, b)]
        w = midtone_weight(y)
        out = []
        for c, gamma, t in zip(rgb, gammas, tint):
            v = s_curve(clamp01(c) ** gamma, contrast)
            v = lift + (1 - lift) * v
            out.append(v + t * w)
        return out
    return make_lut(fn)


def psychedelic():
    """A hue rotation by 150 degrees about the grey axis and a saturation boost."""
    angle = math.radians(150)
    cos_a, sin_a = math.cos(angle), math.sin(angle)
    third, root = 1 / 3, math.sqrt(1 / 3)
    m = [[cos_a + (1 - cos_a) * third, third * (1 - cos_a) - root * sin_a, third * (1 - cos_a) + root * sin_a],
         [third * (1 - cos_a) + root * sin_a, cos_a + third * (1 - cos_a), third * (1 - cos_a) - root * sin_a],
         [third * (1 - cos_a) - root * sin_a, third * (1 - cos_a) + root * sin_a, cos_a + third * (1 - cos_a)]]

    def fn(r, g, b):
        rot = [m[i][0] * r + m[i][1] * g + m[i][2] * b for i in range(3)]
        y = luma(*rot)
        return [s_curve(y + 1.6 * (c - y), 0.3) for c in rot]
    return make_lut(fn)


def chill():
    """Blue midtones, red pulled down, white kept. The tint is solved so that
    middle grey becomes blue 187, green 140, red 78."""
    target = {"b": 187, "g": 140, "r": 78}
    grey = node_value(8)
    w = midtone_weight(grey)

    def base(c):
        return 0.02 + 0.98 * s_curve(c, 0.15)
    tint = {k: (v / 255.0 - base(grey)) / w for k, v in target.items()}

    def fn(r, g, b):
        y = luma(r, g, b)
        wy = midtone_weight(y)
        return [base(r) + tint["r"] * wy, base(g) + tint["g"] * wy, base(b) + tint["b"] * wy]
    return make_lut(fn)


# --- Black-and-white films ----------------------------------------------------

# name, (red, green, blue sensitivity), contrast, toe (lifted black), middle grey out
BW_FILMS = [
    ("chromogenic 400",     (0.25, 0.40, 0.35), 0.20, 0.000, None),
    ("classic 400",         (0.30, 0.45, 0.25), 0.45, 0.010, 0.49),
    ("fast 3200",           (0.32, 0.42, 0.26), 0.30, 0.040, 0.52),
    ("fine grain 100",      (0.28, 0.50, 0.22), 0.35, 0.000, 0.48),
    ("slow 50",             (0.22, 0.50, 0.28), 0.55, 0.000, 0.47),
    ("chromogenic XP",      (0.30, 0.45, 0.25), 0.15, 0.020, 0.51),
    ("modern 400",          (0.30, 0.47, 0.23), 0.35, 0.005, 0.50),
    ("press 400",           (0.33, 0.44, 0.23), 0.40, 0.015, 0.50),
    ("infrared-leaning 800", (0.45, 0.40, 0.15), 0.50, 0.010, 0.49),
]


def bw_curve(y, contrast, toe, gamma):
    return toe + (1 - toe) * s_curve(clamp01(y) ** gamma, contrast)


def bw_lut(weights, contrast, toe, gamma):
    wr, wg, wb = weights

    def fn(r, g, b):
        v = bw_curve(wr * r + wg * g + wb * b, contrast, toe, gamma)
        return [v, v, v]
    return make_lut(fn)


def solve_gamma(contrast, toe, mid_out):
    """The gamma that maps the grey node to mid_out."""
    grey = node_value(8)
    return bisect(lambda gamma: mid_out - bw_curve(grey, contrast, toe, gamma), 0.3, 3.0)


def first_bw_film(weights, contrast, toe):
    """The first black-and-white film: grey 128 becomes 127 and (B 200, G 100,
    R 50) becomes 123. The grey fixes the gamma; the colour fixes the share
    of blue against red (green keeps its weight)."""
    gamma = solve_gamma(contrast, toe, 127 / 255.0)
    wr, wg, wb = weights
    best = None
    for step in range(-200, 201):
        shift = step * 0.0005
        w = (wr - shift, wg, wb + shift)
        # A cheap test first: the value of the continuous look at the colour.
        y = bw_curve(w[0] * 50 / 255 + w[1] * 100 / 255 + w[2] * 200 / 255, contrast, toe, gamma) * 255
        if abs(y - 123.5) > 2.5:
            continue
        lut = bw_lut(w, contrast, toe, gamma)
        got = lookup(lut, 200, 100, 50)
        if got == (123, 123, 123) and lookup(lut, 128, 128, 128) == (127, 127, 127):
            score = abs(shift)
            if best is None or score < best[0]:
                best = (score, lut)
    if best is None:
        raise SystemExit("gen_film_table: the first black-and-white film misses its anchors")
    return best[1]


# --- Contrast, saturation and special looks -----------------------------------

def per_channel(curve):
    return make_lut(lambda r, g, b: [curve(r), curve(g), curve(b)])


def contrast_lut(k):
    return per_channel(lambda c: s_curve(c, k))


def saturation_lut(factor):
    def fn(r, g, b):
        y = luma(r, g, b)
        return [y + factor * (c - y) for c in (r, g, b)]
    return make_lut(fn)


def toned(shadow, highlight, amount=1.0):
    """Black and white split-toned from a shadow colour to a highlight colour."""
    def fn(r, g, b):
        y = luma(r, g, b)
        out = []
        for s, h in zip(shadow, highlight):
            tone = y + (s * (1 - y) + h * y) * 4 * y * (1 - y)
            out.append((1 - amount) * y + amount * tone)
        return out
    return make_lut(fn)


def special_luts():
    looks = []
    looks.append(toned((0.06, 0.0, -0.08), (0.10, 0.04, -0.06)))           # sepia
    looks.append(toned((-0.10, 0.0, 0.12), (-0.04, 0.02, 0.08)))           # cyanotype
    looks.append(make_lut(lambda r, g, b: [s_curve(r, 0.6), g ** 0.9, 0.12 + 0.76 * b]))  # cross process

    def bleach(r, g, b):
        y = luma(r, g, b)
        return [s_curve(0.5 * c + 0.5 * y, 0.6) for c in (r, g, b)]
    looks.append(make_lut(bleach))                                          # bleach bypass
    looks.append(make_lut(lambda r, g, b: [r ** 0.92, g ** 0.98, b ** 1.1]))  # warm
    looks.append(make_lut(lambda r, g, b: [r ** 1.1, g ** 1.0, b ** 0.92]))  # cool

    def matte(r, g, b):
        y = luma(r, g, b)
        return [0.08 + 0.84 * (y + 0.85 * (c - y)) for c in (r, g, b)]
    looks.append(make_lut(matte))                                           # faded matte
    return looks


# --- Grain --------------------------------------------------------------------

# Per grain model: black, peak and white amplitude (1/256), the luma of the
# peak and the gains of the blue, green and red layers.
def grain_profile(model):
    colour = model <= 12 or model >= 22
    if colour:
        # Colour negatives: the blue-sensitive layer is the coarsest.
        return (64, 200, 52, 0.5, (1.06, 1.00, 0.97))
    return None


BW_GRAIN = {
    13: (73, 214, 59, 8 / 15, (1.0, 1.0, 1.005)),
    14: (80, 226, 60, 0.50, (1.0, 1.0, 1.0)),
    15: (96, 236, 70, 0.45, (1.0, 1.0, 1.0)),
    16: (60, 196, 48, 0.52, (1.0, 1.0, 1.0)),
    17: (56, 188, 44, 0.55, (1.0, 1.0, 1.0)),
    18: (70, 206, 58, 0.52, (1.0, 1.0, 1.0)),
    19: (74, 214, 58, 0.50, (1.0, 1.0, 1.0)),
    20: (82, 224, 62, 0.48, (1.0, 1.0, 1.0)),
    21: (90, 232, 66, 0.46, (1.0, 1.0, 1.0)),
}


def grain_record(model):
    black, peak, white, peak_at, gains = BW_GRAIN.get(model) or grain_profile(model)
    out = bytearray(GRAIN_BYTES)
    for ri in range(16):
        for gi in range(16):
            for bi in range(16):
                t = luma(ri, gi, bi) / 15.0
                if t <= peak_at:
                    u = t / peak_at
                    ease = 1 - (1 - u) ** 2
                    amps = [black + (peak * gain - black) * ease for gain in gains]
                else:
                    u = (1 - t) / (1 - peak_at)
                    ease = 1 - (1 - u) ** 2
                    amps = [white + (peak * gain - white) * ease for gain in gains]
                cell = ri * 256 + gi * 16 + bi
                for c in range(3):
                    out[3 * cell + c] = max(0, min(255, int(math.floor(amps[c] + 0.5))))
    return bytes(out)


# --- The table ------------------------------------------------------------------

def build():
    luts = []
    for _, sat, contrast, gammas, tint, lift in COLOUR_FILMS:
        luts.append(colour_film(sat, contrast, gammas, tint, lift))
    for index, (_, weights, contrast, toe, mid) in enumerate(BW_FILMS):
        if index == 0:
            luts.append(first_bw_film(weights, contrast, toe))
        else:
            luts.append(bw_lut(weights, contrast, toe, solve_gamma(contrast, toe, mid)))
    luts.append(psychedelic())
    luts.append(chill())
    for k in (0.2, 0.4, 0.6, 0.8):
        luts.append(contrast_lut(k))
    for factor in (0.5, 0.75, 1.25, 1.5):
        luts.append(saturation_lut(factor))
    luts.extend(special_luts())
    assert len(luts) == 43 and all(len(l) == LUT_BYTES for l in luts)
    grains = [grain_record(m) for m in range(1, 24)]
    data = b"".join(luts) + b"".join(grains)
    assert len(data) == TABLE_BYTES
    check(luts, grains)
    return data


def check(luts, grains):
    faults = []

    def expect(what, got, want):
        if got != want:
            faults.append(f"{what}: {got}, expected {want}")
    bw = luts[17]
    expect("model 18 grey", lookup(bw, 128, 128, 128), (127, 127, 127))
    expect("model 18 colour", lookup(bw, 200, 100, 50), (123, 123, 123))
    expect("model 28 grey", lookup(luts[27], 128, 128, 128), (187, 140, 78))
    expect("model 28 white", lookup(luts[27], 255, 255, 255), (254, 254, 254))
    for record in range(17, 26):
        lut = luts[record]
        if not (lut[:NODE_COUNT] == lut[NODE_COUNT:2 * NODE_COUNT] == lut[2 * NODE_COUNT:]):
            faults.append(f"record {record}: planes differ")
    g = grains[12]
    expect("grain 13 black", tuple(g[0:3]), (73, 73, 73))
    mid = 3 * (8 * 256 + 8 * 16 + 8)
    expect("grain 13 grey", tuple(g[mid:mid + 3]), (214, 214, 215))
    white = 3 * 4095
    expect("grain 13 white", tuple(g[white:white + 3]), (59, 59, 59))
    if faults:
        raise SystemExit("gen_film_table: " + "; ".join(faults))


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: gen_film_table.py OUTPUT")
    data = build()
    tmp = sys.argv[1] + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    import os
    os.replace(tmp, sys.argv[1])


if __name__ == "__main__":
    main()
