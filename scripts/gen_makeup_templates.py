#!/usr/bin/env python3
"""Writes the 77 default makeup template files (.tmt) of the template
catalogue into OUTDIR/<folder>/<name>.tmt: 7 blushes, 14 contact lenses,
7 iris textures, 9 lower and 11 upper eyelashes, 7 lower and 8 upper eye
lines and 14 eye shadows. face/salon/CMakeLists.txt compiles the committed
copies (face/salon/templates) into the face_app library as ":/<folder>/...".

File format (what FS_LoadParamFromConfig reads): tagged little-endian
records without a header. Every file here is one model record:
  i32 tag, i32 status, u32 level, u32 key-point count K, K x (i32 x, i32 y),
  u32 model kind 1 (raw planes), u32 format F, u32 width, u32 height, then
  per plane u32 pitch and pitch x height bytes (pitch = row bytes rounded up
  to 4), u32 colour count C and C i32 colours 0x00BBGGRR, and the name
  sub-record that always ends the record: i32 4, u32 length L, L bytes
  padded with zeros to a multiple of 4 (L = 0 is allowed).
Status 1 (on) and level 50 (the makeup engine's own default intensity) in
every file; the face salon engine overrides both per face. The name is the
entry's own name, so the contact lenses named contactlen_actual_* carry
"actual" in their model name, which makes the engine paint them with the
picture's own luma.

| kind          | tag | folder       | format         | keys | colours |
| blush         | 20  | blush        | 16 + colours   | 3    | entry's |
| eye shadow    | 19  | eyeShadow    | 16 + colours   | 4    | entry's |
| upper line    | 15  | eyeLineUpper | 17             | 3    | none    |
| lower line    | 16  | eyeLineLower | 17             | 3    | none    |
| upper lashes  | 17  | eyeLashUpper | 17             | 3    | none    |
| lower lashes  | 18  | eyeLashLower | 17             | 3    | none    |
| iris          | 12  | eyeColor     | 17             | 0    | none    |
| contact lens  | 13  | contactlen   | 51 (B, G, R)   | 0    | none    |
Blush and eye shadow have one grey plane per colour of their catalogue
entry (the blush effect refuses a plane count other than its colour count),
plane n painted in colour n.

Method. No artwork is available; every picture is a procedural shape drawn
in the geometry of an average frontal face, that of the landmark tracker's
mean shape (scripts/gen_face_track_models.py, which this script imports):
positions are in units of D, the distance between the outer eye corners,
from the middle of the eyes, y down. Templates are drawn for the face's
first side (the eye and cheek of small image x, which the effects mirror
for the other side); their key points are the mean shape's landmarks
rounded to template pixels:
  blush: contour point 3, outer eye corner 39, mouth corner 75, at 64
    pixels per D; planes are mask weights, 0 = no blush.
  eye shadow: outer corner 39, upper lid 42, inner corner 45, lower lid
    48, at 100 pixels per D and widths a multiple of 4; weights as blush.
  eye lines and lashes: outer corner 39, the lid middle (42 upper, 48
    lower), inner corner 45, at 200 pixels per D; dark marks on 255.
The lids are the parabolas through the corners and the lid middle. A
position along the eye is u, 0 at the inner corner and 1 at the outer; a
height above the upper lid (or below the lower one) is measured in eye
widths. Shapes are soft: smoothstep edges, (1 - d^2)^2 ellipse profiles,
strokes with a one-pixel antialiased rim.
  Blushes are ellipses and fans on the cheek (the table BLUSHES); the dual
    blushes split their shape into two planes.
  Eye shadows give each plane one zone of the lid (the table SHADOWS):
    the lid, the outer corner, the inner corner, the crease, the brow
    bone, the lower lid, a liner-like band at the lash line, or a wash
    fading toward the brow; darker colours go to the outer corner, the
    crease and the lash line, light ones to the inner corner and the brow.
  Eye lines are bands above the upper lid (below the lower one) whose
    thickness grows from the inner to the outer corner, with or without a
    wing (the tables UPPER_LINES, LOWER_LINES).
  Lashes are tapered curved strokes rooted along the lid, leaning outward
    the more the nearer the outer corner, lengths and angles jittered by
    the makeup engine's seeded generator (the tables UPPER_LASHES,
    LOWER_LASHES).
  Iris textures (64 x 64, grey): a disc filling the picture, 255 outside it
    and in the pupil; inside, the amount of tint as darkness: radial
    fibres, a collarette ring and a darker limbal ring (the table IRISES).
  Contact lenses (48 x 48, B G R): white outside the lens; the plain lenses
    are a coloured ring pattern around a neutral pupil, the "actual" ones a
    natural iris with a black pupil, fibres and a dark limbal ring, in
    seven colours (the table LENSES).
Every plane's border is background (0, or 255 for the dark-on-white and
lens pictures): the script stops if a shape would be cut by its canvas. All
arithmetic is integer or IEEE double in a fixed order, so the bytes are
the same on every run; a test regenerates them and compares with the
committed files.

Usage: gen_makeup_templates.py OUTDIR
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_face_track_models as track   # noqa: E402  the mean shape
from gen_makeup_model_data import Random   # noqa: E402  the engine's generator

STATUS_ON = 1
LEVEL = 50

# --- writer ---------------------------------------------------------------


def align4(n):
    return (n + 3) & ~3


def name_record(name):
    data = name.encode('ascii')
    return struct.pack('<iI', 4, len(data)) + data + b'\0' * (align4(len(data)) - len(data))


def model_record(tag, keys, fmt, width, height, planes, colours, name, background=0):
    """One model record of kind 1; planes are lists of rows (bytes of width x
    bytes per pixel), stored at the pitch rounded up to 4 and padded with
    the background value."""
    out = struct.pack('<iiII', tag, STATUS_ON, LEVEL, len(keys))
    for x, y in keys:
        out += struct.pack('<ii', x, y)
    out += struct.pack('<II', 1, fmt)
    bpp = 3 if fmt == 51 else 1
    expected = {17: 1, 18: 2, 19: 3, 20: 4, 51: 1}[fmt]
    assert len(planes) == expected, (name, len(planes))
    out += struct.pack('<II', width, height)
    pitch = align4(width * bpp)
    for rows in planes:
        assert len(rows) == height
        out += struct.pack('<I', pitch)
        for row in rows:
            assert len(row) == width * bpp
            out += bytes(row) + bytes([background]) * (pitch - width * bpp)
    out += struct.pack('<I', len(colours))
    for r, g, b in colours:
        out += struct.pack('<i', r | g << 8 | b << 16)
    return out + name_record(name)


# --- geometry ---------------------------------------------------------------


def mean_shape_landmarks():
    """The first side's landmarks of the 95-point layout in units of D from
    the middle of the eyes: 95-point index -> tracker index."""
    pts = track.mean39()
    places = {3: 1, 39: 7, 42: 9, 45: 11, 48: 13, 75: 25}
    return {k: ((pts[i][0] - track.CX) / track.D, (pts[i][1] - track.EYE_Y) / track.D)
            for k, i in places.items()}


LM = mean_shape_landmarks()


def round_half_away(v):
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


class Canvas:
    """A template picture over the window [x0, x0 + width / scale) x
    [y0, y0 + height / scale) of the face, scale pixels per D."""

    def __init__(self, x0, y0, width, height, scale):
        self.x0, self.y0, self.w, self.h, self.s = x0, y0, width, height, scale

    def px(self, p):
        return ((p[0] - self.x0) * self.s, (p[1] - self.y0) * self.s)

    def key(self, landmark):
        x, y = self.px(LM[landmark])
        return (round_half_away(x), round_half_away(y))

    def render(self, f):
        """Rows of f(x, y) quantised to 0..255 at every pixel."""
        return [[quant(f(x, y)) for x in range(self.w)] for y in range(self.h)]


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def quant(v):
    return max(0, min(255, int(math.floor(v * 255.0 + 0.5))))


def smoothstep(e0, e1, x):
    t = clamp01((x - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def window(u, lo, hi, soft):
    """1 on [lo, hi], falling smoothly to 0 over soft outside it."""
    return smoothstep(lo - soft, lo, u) * (1.0 - smoothstep(hi, hi + soft, u))


def parabola(p0, p1, p2):
    """The quadratic y(x) through three points and its slope (Lagrange form)."""
    (x0, y0), (x1, y1), (x2, y2) = p0, p1, p2
    a0 = y0 / ((x0 - x1) * (x0 - x2))
    a1 = y1 / ((x1 - x0) * (x1 - x2))
    a2 = y2 / ((x2 - x0) * (x2 - x1))

    def f(x):
        return a0 * (x - x1) * (x - x2) + a1 * (x - x0) * (x - x2) + a2 * (x - x0) * (x - x1)

    def slope(x):
        return a0 * (2 * x - x1 - x2) + a1 * (2 * x - x0 - x2) + a2 * (2 * x - x0 - x1)
    return f, slope


class Eye:
    """The first eye on a canvas: corners, lids, and the measures u (along
    the eye, 0 inner, 1 outer) and heights in eye widths."""

    def __init__(self, canvas, lower):
        self.outer = canvas.key(39)
        self.inner = canvas.key(45)
        self.mid = canvas.key(48 if lower else 42)
        self.keys = [self.outer, self.mid, self.inner]
        self.width = float(self.inner[0] - self.outer[0])
        self.lid, self.slope = parabola(self.outer, self.mid, self.inner)

    def u(self, x):
        return (self.inner[0] - x) / self.width

    def x(self, u):
        return self.inner[0] - u * self.width

    def lid_at(self, x):
        """The lid's height, kept flat beyond the corners."""
        x = min(max(x, self.outer[0]), self.inner[0])
        return self.lid(x)


def check_border(name, rows, background):
    h, w = len(rows), len(rows[0])
    for y in range(h):
        for x in (0, w - 1):
            assert rows[y][x] == background, (name, x, y, rows[y][x])
    for x in range(w):
        for y in (0, h - 1):
            assert rows[y][x] == background, (name, x, y, rows[y][x])


# --- blush ------------------------------------------------------------------

BLUSH_CANVAS = Canvas(-0.88, -0.04, 48, 60, 64.0)


def ellipse(centre, axes, direction, peak):
    """A soft ellipse in face units: (1 - d^2)^2 over its axes, the first
    axis along direction."""
    c = BLUSH_CANVAS
    cx, cy = c.px(centre)
    ax, ay = axes[0] * c.s, axes[1] * c.s
    n = math.hypot(direction[0], direction[1])
    ux, uy = direction[0] / n, direction[1] / n

    def f(x, y):
        dx, dy = x - cx, y - cy
        a = (dx * ux + dy * uy) / ax
        b = (-dx * uy + dy * ux) / ay
        d = a * a + b * b
        return peak * (1.0 - d) * (1.0 - d) if d < 1.0 else 0.0
    return f


def fan(apex, direction, half_angle, radii, peak):
    """A soft sector opening from apex along direction, between two radii."""
    c = BLUSH_CANVAS
    axp, ayp = c.px(apex)
    n = math.hypot(direction[0], direction[1])
    ux, uy = direction[0] / n, direction[1] / n
    cos_in = math.cos(math.radians(half_angle * 0.6))
    cos_out = math.cos(math.radians(half_angle))
    r0, r1 = radii[0] * c.s, radii[1] * c.s

    def f(x, y):
        dx, dy = x - axp, y - ayp
        r = math.hypot(dx, dy)
        if r == 0.0:
            return 0.0
        wa = smoothstep(cos_out, cos_in, (dx * ux + dy * uy) / r)
        t = (r - r0) / (r1 - r0)
        wr = (4.0 * t * (1.0 - t)) ** 1.5 if 0.0 < t < 1.0 else 0.0
        return peak * wa * wr
    return f


TEMPLE = (-1.0, -0.45)   # the direction from the cheek's apple toward the temple

# Each blush's shapes; a blush with n colours has n planes.
BLUSH_SHAPES = {
    'apple': lambda: ellipse((-0.45, 0.40), (0.22, 0.16), TEMPLE, 0.90),
    'high': lambda: ellipse((-0.52, 0.26), (0.21, 0.11), (-1.0, -0.6), 0.86),
    'high_spot': lambda: ellipse((-0.48, 0.22), (0.12, 0.065), (-1.0, -0.6), 0.78),
    'side': lambda: ellipse((-0.55, 0.38), (0.27, 0.11), (-1.0, -0.35), 0.82),
    'side_outer': lambda: ellipse((-0.60, 0.39), (0.19, 0.10), (-1.0, -0.35), 0.82),
    'side_inner': lambda: ellipse((-0.46, 0.36), (0.16, 0.11), (-1.0, -0.35), 0.78),
    'fan': lambda: fan((-0.74, 0.36), (1.0, 0.15), 32.0, (0.04, 0.42), 0.84),
    'fan_outer': lambda: fan((-0.74, 0.36), (1.0, 0.15), 32.0, (0.16, 0.42), 0.80),
    'fan_inner': lambda: fan((-0.74, 0.36), (1.0, 0.15), 32.0, (0.04, 0.26), 0.84),
}

BLUSHES = [
    ('blush_default', [(254, 61, 91)], ['apple']),
    ('dual_gaowei', [(255, 155, 155), (255, 191, 139)], ['high', 'high_spot']),
    ('dual_jiace', [(248, 173, 196), (247, 132, 105)], ['side_outer', 'side_inner']),
    ('dual_shanxing', [(247, 132, 105), (248, 173, 196)], ['fan_outer', 'fan_inner']),
    ('gaowei', [(248, 173, 196)], ['high']),
    ('jiace', [(248, 173, 196)], ['side']),
    ('shanxing', [(248, 173, 196)], ['fan']),
]


def blush_file(name, colours, shapes):
    c = BLUSH_CANVAS
    planes = []
    for s in shapes:
        rows = c.render(BLUSH_SHAPES[s]())
        check_border(name, rows, 0)
        planes.append(rows)
    keys = [c.key(3), c.key(39), c.key(75)]
    return model_record(20, keys, 16 + len(planes), c.w, c.h, planes, colours, name)


# --- eye shadow -------------------------------------------------------------

SHADOW_CANVAS = Canvas(-0.67, -0.37, 60, 52, 100.0)
assert SHADOW_CANVAS.w % 4 == 0


def shadow_zone(zone, eye):
    """Weight 0..1 of a lid zone at a template pixel."""

    def above(x, y):     # height above the upper lid, in eye widths
        return (eye.lid_at(x) - y) / eye.width

    def below(x, y):     # depth below the lower lid
        return (y - eye.lower_at(x)) / eye.width

    def lid_edge(h):     # reaches a little under the lash line (the eye is cut out)
        return smoothstep(-0.07, 0.0, h)

    if zone == 'lid':
        return lambda x, y: (window(eye.u(x), -0.02, 1.05, 0.10) *
                             (lid_edge(above(x, y)) * (1.0 - smoothstep(0.16, 0.32, above(x, y)))))
    if zone == 'outer':
        def outer(x, y):
            # Beyond the corner the zone's lower edge rises toward the
            # temple and its top comes down to meet it: a rounded tip.
            u = eye.u(x)
            rise = 0.5 * max(0.0, u - 1.0)
            h = above(x, y) - rise
            top = (0.20 + 0.20 * smoothstep(0.5, 1.0, u)) * (1.0 - 0.75 * smoothstep(1.0, 1.3, u))
            upper = smoothstep(0.40, 0.90, u) * (1.0 - smoothstep(1.12, 1.30, u)) * \
                lid_edge(h) * (1.0 - smoothstep(top * 0.5, top, h))
            d = below(x, y)
            lower = smoothstep(0.68, 0.98, u) * (1.0 - smoothstep(1.08, 1.22, u)) * \
                smoothstep(-0.05, 0.0, d) * (1.0 - smoothstep(0.03, 0.08, d))
            return max(upper, lower)
        return outer
    if zone == 'inner':
        return lambda x, y: (smoothstep(-0.14, -0.03, eye.u(x)) * (1.0 - smoothstep(0.22, 0.44, eye.u(x))) *
                             lid_edge(above(x, y)) * (1.0 - smoothstep(0.10, 0.24, above(x, y))))
    if zone == 'crease':
        def crease(x, y):
            u, h = eye.u(x), above(x, y)
            centre = 0.28 + 0.06 * u
            return window(u, 0.10, 1.02, 0.14) * (1.0 - smoothstep(0.03, 0.09, abs(h - centre)))
        return crease
    if zone == 'brow':
        return lambda x, y: (window(eye.u(x), 0.12, 0.95, 0.20) *
                             (1.0 - smoothstep(0.05, 0.13, abs(above(x, y) - 0.52))))
    if zone == 'lower':
        def lower(x, y):
            u, d = eye.u(x), below(x, y)
            return window(u, 0.15, 1.02, 0.14) * (0.55 + 0.45 * clamp01(u)) * \
                smoothstep(-0.05, 0.0, d) * (1.0 - smoothstep(0.04, 0.10, d))
        return lower
    if zone == 'liner':
        def liner(x, y):
            u, h = eye.u(x), above(x, y)
            t = 0.05 + 0.07 * clamp01(u)
            return window(u, 0.0, 1.10, 0.08) * lid_edge(h) * (1.0 - smoothstep(t * 0.6, t, h))
        return liner
    if zone == 'wash':
        return lambda x, y: (window(eye.u(x), -0.05, 1.08, 0.14) *
                             lid_edge(above(x, y)) * (1.0 - smoothstep(0.02, 0.58, above(x, y))))
    raise ValueError(zone)


PEAKS = {'lid': 0.85, 'outer': 0.88, 'inner': 0.75, 'crease': 0.80, 'brow': 0.60,
         'lower': 0.78, 'liner': 0.92, 'wash': 0.86}

SHADOWS = [
    ('banyanyingzu', [(63, 128, 171), (193, 155, 129), (63, 128, 171)], ['outer', 'lid', 'lower']),
    ('bingyanglanlv', [(221, 123, 2), (8, 122, 75)], ['lid', 'outer']),
    ('eyeshadow12', [(69, 39, 22), (253, 182, 159)], ['crease', 'lid']),
    ('rimu', [(254, 247, 231), (203, 139, 72), (54, 23, 8)], ['brow', 'lid', 'outer']),
    ('lvse', [(153, 81, 41), (150, 224, 237), (254, 247, 231)], ['outer', 'lid', 'inner']),
    ('meizhuang8', [(140, 192, 206), (140, 192, 206)], ['lid', 'lower']),
    ('qingxinhaiyangzhuang', [(11, 105, 203), (0, 0, 0)], ['lid', 'liner']),
    ('shangxiashuangse', [(233, 218, 103), (82, 32, 177)], ['lid', 'lower']),
    ('sxyanxian', [(12, 237, 44), (205, 0, 0)], ['liner', 'lower']),
    ('taohuayanzhuang', [(218, 198, 185), (227, 89, 98), (54, 23, 8)], ['brow', 'lid', 'outer']),
    ('yanxunzuhe', [(173, 200, 79), (173, 200, 79), (205, 123, 20)], ['lid', 'crease', 'outer']),
    ('yaogunnvwang', [(221, 123, 2), (8, 122, 75), (205, 0, 0)], ['inner', 'lid', 'outer']),
    ('yuanjianbian', [(205, 122, 112)], ['wash']),
    ('zilv', [(142, 57, 239), (54, 119, 2)], ['lid', 'outer']),
]


class ShadowEye(Eye):
    """The eye with both lids, for the shadow's four key points."""

    def __init__(self, canvas):
        Eye.__init__(self, canvas, lower=False)
        self.upper_mid = self.mid
        self.lower_mid = canvas.key(48)
        self.lower, _ = parabola(self.outer, self.lower_mid, self.inner)
        self.keys = [self.outer, self.upper_mid, self.inner, self.lower_mid]

    def lower_at(self, x):
        x = min(max(x, self.outer[0]), self.inner[0])
        return self.lower(x)


def shadow_file(name, colours, zones):
    c = SHADOW_CANVAS
    eye = ShadowEye(c)
    planes = []
    for z in zones:
        f = shadow_zone(z, eye)
        peak = PEAKS[z]
        rows = c.render(lambda x, y: peak * f(x, y))
        check_border(name, rows, 0)
        planes.append(rows)
    return model_record(19, eye.keys, 16 + len(planes), c.w, c.h, planes, colours, name)


# --- eye lines --------------------------------------------------------------

UPPER_LINE_CANVAS = Canvas(-0.68, -0.17, 108, 40, 200.0)
LOWER_LINE_CANVAS = Canvas(-0.62, -0.02, 96, 24, 200.0)

# Upper lines: thickness at the inner and the outer corner (eye widths),
# where along the eye the line starts (u), the wing's length and lift (eye
# widths, lift per unit of length), the darkness and the rim's softness in
# pixels.
UPPER_LINES = [
    dict(t0=0.010, t1=0.035, start=0.0, wing=0.00, lift=0.0, dark=1.00, soft=1.0),
    dict(t0=0.014, t1=0.050, start=0.0, wing=0.10, lift=0.40, dark=1.00, soft=1.0),
    dict(t0=0.025, t1=0.075, start=0.0, wing=0.12, lift=0.35, dark=1.00, soft=1.0),
    dict(t0=0.012, t1=0.055, start=0.0, wing=0.22, lift=0.50, dark=1.00, soft=1.0),
    dict(t0=0.015, t1=0.070, start=0.0, wing=0.34, lift=0.60, dark=1.00, soft=1.0),
    dict(t0=0.000, t1=0.060, start=0.45, wing=0.16, lift=0.45, dark=1.00, soft=1.0),
    dict(t0=0.030, t1=0.065, start=0.0, wing=0.00, lift=0.0, dark=0.70, soft=3.0),
    dict(t0=0.035, t1=0.100, start=0.0, wing=0.28, lift=0.42, dark=1.00, soft=1.0),
]

# Lower lines: thickness at the inner and outer corner, the stretch of the
# eye they cover (u), an outer wing's length and drop, darkness, softness.
LOWER_LINES = [
    dict(t0=0.012, t1=0.018, start=0.05, end=1.0, wing=0.0, lift=0.0, dark=1.00, soft=1.0),
    dict(t0=0.000, t1=0.025, start=0.30, end=1.0, wing=0.0, lift=0.0, dark=1.00, soft=1.0),
    dict(t0=0.000, t1=0.035, start=0.50, end=1.0, wing=0.0, lift=0.0, dark=1.00, soft=1.0),
    dict(t0=0.020, t1=0.026, start=0.05, end=1.0, wing=0.0, lift=0.0, dark=0.80, soft=2.0),
    dict(t0=0.000, t1=0.040, start=0.60, end=1.0, wing=0.10, lift=-0.25, dark=1.00, soft=1.0),
    dict(t0=0.008, t1=0.010, start=0.02, end=1.0, wing=0.0, lift=0.0, dark=1.00, soft=0.8),
    dict(t0=0.030, t1=0.045, start=0.05, end=1.0, wing=0.0, lift=0.0, dark=0.60, soft=3.0),
]


def line_darkness(eye, p, upper):
    """Coverage 0..1 of a line at a template pixel; the band lies above
    the upper lid (below the lower one), growing from t0 to t1."""
    end = p.get('end', 1.0)
    sign = -1.0 if upper else 1.0   # toward the band's free edge

    def thickness(u):
        s = (u - p['start']) / (end - p['start'])
        t = (p['t0'] + (p['t1'] - p['t0']) * clamp01(s)) * eye.width
        # The start of the line tapers to nothing.
        if p['start'] > 0.0:
            return t * smoothstep(p['start'], p['start'] + 0.12, u)
        return t * smoothstep(-0.02, 0.08, u)

    # The wing: a triangle from the outer corner to its tip, joined to the
    # band's free edge at u = 0.85 so that it continues the line.
    wing = None
    if p['wing'] > 0.0:
        c = (float(eye.outer[0]), float(eye.outer[1]))
        tip = (c[0] - p['wing'] * eye.width, c[1] - p['lift'] * p['wing'] * eye.width)
        xj = eye.x(0.85)
        join = (xj, eye.lid(xj) + sign * thickness(0.85))
        wing = (c, tip, join)

    def triangle(x, y):
        d = None
        pts = wing
        area = (pts[1][0] - pts[0][0]) * (pts[2][1] - pts[0][1]) - (pts[1][1] - pts[0][1]) * (pts[2][0] - pts[0][0])
        for i in range(3):
            a, b = pts[i], pts[(i + 1) % 3]
            ex, ey = b[0] - a[0], b[1] - a[1]
            dist = ((x - a[0]) * ey - (y - a[1]) * ex) / math.hypot(ex, ey)
            dist = -dist if area > 0 else dist
            d = dist if d is None else min(d, dist)
        return clamp01(d / p['soft'] + 0.5)

    def band(x, y):
        u = eye.u(x)
        if u < p['start'] or u > end:
            cov_body = 0.0
        else:
            t = thickness(u)
            d = (y - eye.lid(x)) * sign       # distance into the band
            cov_body = clamp01(min(d + 0.6, t - d) / p['soft'] + 0.5) if t > 0.0 else 0.0
        cov_wing = triangle(x, y) if wing is not None else 0.0
        return p['dark'] * max(cov_body, cov_wing)
    return band


def line_file(tag, name, params, upper):
    c = UPPER_LINE_CANVAS if upper else LOWER_LINE_CANVAS
    eye = Eye(c, lower=not upper)
    f = line_darkness(eye, params, upper)
    rows = c.render(lambda x, y: 1.0 - f(x, y))
    check_border(name, rows, 255)
    return model_record(tag, eye.keys, 17, c.w, c.h, [rows], [], name, background=255)


# --- eye lashes -------------------------------------------------------------

UPPER_LASH_CANVAS = Canvas(-0.63, -0.17, 104, 40, 200.0)
LOWER_LASH_CANVAS = Canvas(-0.58, -0.02, 88, 28, 200.0)

# Lashes: count, the stretch of the lid they grow on (u), length at the
# inner and the outer end (eye widths) with the curve's exponent, the lean
# outward at the inner and outer end (degrees from the lid's normal), the
# curl (percent of the way back to the vertical at the tip), the root's
# half-width (pixels),
# jitter of length and angle, clumping (tips of groups of n drawn
# together), alternating lengths, and the seed.
UPPER_LASHES = [
    dict(n=28, u=(0.06, 0.98), len=(0.10, 0.20), exp=1.5, lean=(-5, 45), curl=25, w=0.9,
         jl=0.12, ja=4, clump=0, alt=0.0, seed=101),
    dict(n=42, u=(0.04, 0.99), len=(0.10, 0.21), exp=1.4, lean=(-5, 48), curl=25, w=0.8,
         jl=0.12, ja=4, clump=0, alt=0.0, seed=102),
    dict(n=32, u=(0.06, 0.98), len=(0.14, 0.30), exp=1.4, lean=(-5, 50), curl=30, w=0.9,
         jl=0.10, ja=4, clump=0, alt=0.0, seed=103),
    dict(n=30, u=(0.06, 0.98), len=(0.11, 0.22), exp=1.3, lean=(-10, 35), curl=55, w=0.9,
         jl=0.10, ja=3, clump=0, alt=0.0, seed=104),
    dict(n=30, u=(0.10, 0.99), len=(0.06, 0.30), exp=2.5, lean=(0, 60), curl=30, w=0.9,
         jl=0.10, ja=4, clump=0, alt=0.0, seed=105),
    dict(n=34, u=(0.05, 0.98), len=(0.22, 0.26), exp=1.0, lean=(-8, 20), curl=15, w=1.0,
         jl=0.06, ja=3, clump=0, alt=0.0, seed=106),
    dict(n=36, u=(0.05, 0.98), len=(0.10, 0.24), exp=1.3, lean=(-5, 45), curl=25, w=0.7,
         jl=0.15, ja=6, clump=0, alt=0.45, seed=107),
    dict(n=33, u=(0.06, 0.97), len=(0.12, 0.25), exp=1.3, lean=(-5, 45), curl=25, w=1.0,
         jl=0.08, ja=3, clump=3, alt=0.0, seed=108),
    dict(n=18, u=(0.10, 0.96), len=(0.12, 0.22), exp=1.2, lean=(-5, 42), curl=25, w=1.3,
         jl=0.10, ja=4, clump=0, alt=0.0, seed=109),
    dict(n=38, u=(0.04, 0.99), len=(0.13, 0.27), exp=1.3, lean=(-5, 48), curl=28, w=1.4,
         jl=0.10, ja=4, clump=0, alt=0.0, seed=110),
    dict(n=26, u=(0.35, 0.99), len=(0.10, 0.32), exp=1.6, lean=(10, 50), curl=30, w=1.0,
         jl=0.08, ja=3, clump=0, alt=0.0, seed=111),
]

LOWER_LASHES = [
    dict(n=18, u=(0.15, 0.95), len=(0.05, 0.10), exp=1.3, lean=(0, 35), curl=10, w=0.7,
         jl=0.15, ja=5, clump=0, alt=0.0, seed=201),
    dict(n=26, u=(0.10, 0.97), len=(0.05, 0.11), exp=1.3, lean=(0, 38), curl=10, w=0.7,
         jl=0.15, ja=5, clump=0, alt=0.0, seed=202),
    dict(n=16, u=(0.30, 0.97), len=(0.05, 0.14), exp=1.8, lean=(5, 45), curl=12, w=0.8,
         jl=0.12, ja=5, clump=0, alt=0.0, seed=203),
    dict(n=20, u=(0.12, 0.95), len=(0.08, 0.15), exp=1.2, lean=(0, 35), curl=10, w=0.8,
         jl=0.12, ja=4, clump=0, alt=0.0, seed=204),
    dict(n=12, u=(0.20, 0.95), len=(0.06, 0.12), exp=1.3, lean=(0, 35), curl=10, w=1.1,
         jl=0.10, ja=4, clump=0, alt=0.0, seed=205),
    dict(n=21, u=(0.12, 0.96), len=(0.06, 0.13), exp=1.2, lean=(0, 35), curl=10, w=0.8,
         jl=0.08, ja=3, clump=3, alt=0.0, seed=206),
    dict(n=24, u=(0.10, 0.97), len=(0.04, 0.12), exp=1.4, lean=(0, 38), curl=10, w=0.6,
         jl=0.18, ja=6, clump=0, alt=0.5, seed=207),
    dict(n=14, u=(0.45, 0.98), len=(0.06, 0.16), exp=1.6, lean=(10, 50), curl=15, w=0.9,
         jl=0.10, ja=4, clump=0, alt=0.0, seed=208),
    dict(n=22, u=(0.10, 0.96), len=(0.09, 0.17), exp=1.2, lean=(-5, 30), curl=8, w=1.0,
         jl=0.10, ja=3, clump=0, alt=0.0, seed=209),
]


def jitter(rnd, amount):
    """A value in [-amount, amount] from the seeded generator."""
    return amount * ((rnd.next() % 2001) - 1000) / 1000.0


def lash_strokes(eye, p, upper):
    """Each lash as a polyline of (x, y, half-width) in template pixels."""
    rnd = Random(p['seed'])
    n = p['n']
    sign = -1.0 if upper else 1.0     # lashes grow away from the eye
    strokes = []
    for i in range(n):
        t = i / (n - 1)
        u = p['u'][0] + (p['u'][1] - p['u'][0]) * t
        x0 = eye.x(u)
        y0 = eye.lid(x0)
        length = p['len'][0] + (p['len'][1] - p['len'][0]) * (u ** p['exp'])
        if p['alt'] and i % 2 == 1:
            length *= 1.0 - p['alt']
        length *= 1.0 + jitter(rnd, p['jl'])
        length *= eye.width
        # The lid's normal away from the eye, leaned toward the outer corner
        # (smaller x).
        s = eye.slope(x0)
        nx, ny = (s, -1.0) if upper else (-s, 1.0)
        norm = math.hypot(nx, ny)
        nx, ny = nx / norm, ny / norm
        lean = p['lean'][0] + (p['lean'][1] - p['lean'][0]) * u + jitter(rnd, p['ja'])
        angle = math.atan2(ny, nx) + sign * math.radians(lean)
        # Never below the horizontal at the outer corner, where the lid
        # itself falls away.
        if upper:
            angle = min(max(angle, math.radians(-165.0)), math.radians(-15.0))
        else:
            angle = min(max(angle, math.radians(15.0)), math.radians(165.0))
        strokes.append((x0, y0, length, angle))
    if p['clump']:
        # Tips of each group meet at the group's mean tip.
        g = p['clump']
        merged = []
        for k in range(0, n, g):
            group = strokes[k:k + g]
            ends = [(x + l * math.cos(a), y + l * math.sin(a)) for x, y, l, a in group]
            mx = sum(e[0] for e in ends) / len(ends)
            my = sum(e[1] for e in ends) / len(ends)
            for x, y, l, a in group:
                merged.append((x, y, math.hypot(mx - x, my - y), math.atan2(my - y, mx - x)))
        strokes = merged
    polylines = []
    for x0, y0, length, angle in strokes:
        steps = max(8, int(length / 1.5))
        # The curl turns a lash toward the vertical away from the eye, more
        # toward its tip.
        vertical = sign * math.pi / 2.0
        curl = p['curl'] / 100.0
        pts = [(x0, y0, p['w'])]
        x, y = x0, y0
        for k in range(1, steps + 1):
            a = angle + (vertical - angle) * curl * (k / steps) ** 2
            x += length / steps * math.cos(a)
            y += length / steps * math.sin(a)
            pts.append((x, y, p['w'] * (1.0 - 0.8 * k / steps)))
        polylines.append(pts)
    return polylines


def stroke_coverage(w, h, polylines, base):
    """Max coverage of tapered capsules along the polylines, plus base(x, y)."""
    cov = [[base(x, y) for x in range(w)] for y in range(h)]
    for pts in polylines:
        for (ax, ay, ar), (bx, by, br) in zip(pts, pts[1:]):
            r = max(ar, br) + 1.0
            x_lo = max(0, int(math.floor(min(ax, bx) - r)))
            x_hi = min(w - 1, int(math.ceil(max(ax, bx) + r)))
            y_lo = max(0, int(math.floor(min(ay, by) - r)))
            y_hi = min(h - 1, int(math.ceil(max(ay, by) + r)))
            dx, dy = bx - ax, by - ay
            ll = dx * dx + dy * dy
            for y in range(y_lo, y_hi + 1):
                row = cov[y]
                for x in range(x_lo, x_hi + 1):
                    t = 0.0 if ll == 0.0 else clamp01(((x - ax) * dx + (y - ay) * dy) / ll)
                    d = math.hypot(x - ax - t * dx, y - ay - t * dy)
                    c = clamp01(ar + (br - ar) * t - d + 0.5)
                    if c > row[x]:
                        row[x] = c
    return cov


def lash_file(tag, name, params, upper):
    c = UPPER_LASH_CANVAS if upper else LOWER_LASH_CANVAS
    eye = Eye(c, lower=not upper)
    sign = -1.0 if upper else 1.0
    lo, hi = params['u']
    thick = (0.018 if upper else 0.010) * eye.width

    def lash_line(x, y):
        # A thin line along the lid over the lashes' stretch roots them.
        u = eye.u(x)
        if u < lo - 0.03 or u > hi + 0.02:
            return 0.0
        d = (y - eye.lid(x)) * sign
        return 0.85 * window(u, lo, hi, 0.03) * clamp01(min(d + 0.6, thick - d) + 0.5)
    cov = stroke_coverage(c.w, c.h, lash_strokes(eye, params, upper), lash_line)
    rows = [[quant(1.0 - v) for v in row] for row in cov]
    check_border(name, rows, 255)
    return model_record(tag, eye.keys, 17, c.w, c.h, [rows], [], name, background=255)


# --- iris and contact lenses ------------------------------------------------

IRIS_SIZE = 64
LENS_SIZE = 48

# Iris textures: pupil radius (of the disc), fibre count, fibre twist
# (turns from pupil to rim), base tint, fibre, collarette and limbal
# strength, collarette radius, seed (crypts).
IRISES = [
    dict(pupil=0.32, fibres=36, twist=0.00, base=0.55, fibre=0.16, collar=0.15, limbal=0.35, rc=0.52, seed=301),
    dict(pupil=0.30, fibres=48, twist=0.03, base=0.50, fibre=0.20, collar=0.20, limbal=0.40, rc=0.48, seed=302),
    dict(pupil=0.34, fibres=24, twist=0.00, base=0.62, fibre=0.12, collar=0.10, limbal=0.30, rc=0.55, seed=303),
    dict(pupil=0.28, fibres=60, twist=0.04, base=0.45, fibre=0.22, collar=0.25, limbal=0.45, rc=0.46, seed=304),
    dict(pupil=0.33, fibres=40, twist=-0.03, base=0.58, fibre=0.15, collar=0.30, limbal=0.25, rc=0.50, seed=305),
    dict(pupil=0.31, fibres=30, twist=0.02, base=0.68, fibre=0.12, collar=0.12, limbal=0.50, rc=0.58, seed=306),
    dict(pupil=0.35, fibres=54, twist=0.00, base=0.40, fibre=0.25, collar=0.18, limbal=0.38, rc=0.50, seed=307),
]

# Lens colours (R, G, B) and pattern: plain lenses (ring, fibre count) and
# natural ones (fibre count, collarette tint).
LENSES = [
    ('contactlen_1', dict(colour=(70, 130, 205), actual=False, fibres=24, ring=0.16, seed=401)),
    ('contactlen_2', dict(colour=(60, 160, 95), actual=False, fibres=30, ring=0.14, seed=402)),
    ('contactlen_3', dict(colour=(140, 150, 162), actual=False, fibres=20, ring=0.18, seed=403)),
    ('contactlen_4', dict(colour=(160, 115, 60), actual=False, fibres=28, ring=0.15, seed=404)),
    ('contactlen_5', dict(colour=(135, 95, 190), actual=False, fibres=36, ring=0.16, seed=405)),
    ('contactlen_6', dict(colour=(200, 150, 60), actual=False, fibres=26, ring=0.12, seed=406)),
    ('contactlen_7', dict(colour=(60, 175, 185), actual=False, fibres=32, ring=0.17, seed=407)),
    ('contactlen_actual_1', dict(colour=(95, 135, 170), actual=True, fibres=72, collar=(170, 150, 110), seed=411)),
    ('contactlen_actual_2', dict(colour=(90, 130, 85), actual=True, fibres=80, collar=(160, 130, 70), seed=412)),
    ('contactlen_actual_3', dict(colour=(120, 128, 135), actual=True, fibres=64, collar=(150, 145, 135), seed=413)),
    ('contactlen_actual_4', dict(colour=(120, 90, 55), actual=True, fibres=76, collar=(165, 130, 70), seed=414)),
    ('contactlen_actual_5', dict(colour=(85, 55, 35), actual=True, fibres=70, collar=(120, 80, 45), seed=415)),
    ('contactlen_actual_6', dict(colour=(110, 100, 140), actual=True, fibres=68, collar=(150, 140, 160), seed=416)),
    ('contactlen_actual_7', dict(colour=(165, 115, 45), actual=True, fibres=84, collar=(190, 150, 70), seed=417)),
]


def fibre_table(rnd, n):
    """One random strength 0..1 per fibre, read around the circle with
    linear interpolation."""
    vals = [(rnd.next() % 1001) / 1000.0 for _ in range(n)]

    def at(turns):
        f = (turns % 1.0) * n
        i = int(math.floor(f))
        t = f - i
        return vals[i % n] * (1.0 - t) + vals[(i + 1) % n] * t
    return at


def polar(size, x, y):
    c = (size - 1) / 2.0
    dx, dy = x - c, y - c
    return math.hypot(dx, dy) / (size / 2.0 - 0.5), math.atan2(dy, dx) / (2.0 * math.pi)


def iris_file(name, p):
    rnd = Random(p['seed'])
    fibre = fibre_table(rnd, p['fibres'])
    crypts = [((rnd.next() % 1000) / 1000.0, 0.45 + 0.4 * (rnd.next() % 1000) / 1000.0) for _ in range(6)]
    px_r = IRIS_SIZE / 2.0 - 0.5

    def texel(x, y):
        r, turns = polar(IRIS_SIZE, x, y)
        inside = (1.0 - smoothstep(1.0 - 1.5 / px_r, 1.0, r)) * smoothstep(p['pupil'], p['pupil'] + 1.5 / px_r, r)
        if inside == 0.0:
            return 1.0
        density = p['base'] + p['fibre'] * (fibre(turns + p['twist'] * r) - 0.5) * 2.0 * smoothstep(
            p['pupil'], p['pupil'] + 0.15, r)
        density += p['collar'] * (1.0 - smoothstep(0.0, 0.07, abs(r - p['rc'])))
        density += p['limbal'] * smoothstep(0.78, 0.96, r)
        for ct, cr in crypts:
            dt = abs(((turns - ct) + 0.5) % 1.0 - 0.5) * 2.0 * math.pi * cr
            d2 = (dt / 0.07) ** 2 + ((r - cr) / 0.05) ** 2
            if d2 < 1.0:
                density += 0.2 * (1.0 - d2)
        return 1.0 - inside * clamp01(density)
    rows = [[quant(texel(x, y)) for x in range(IRIS_SIZE)] for y in range(IRIS_SIZE)]
    check_border(name, rows, 255)
    return model_record(12, [], 17, IRIS_SIZE, IRIS_SIZE, [rows], [], name, background=255)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def lens_file(name, p):
    rnd = Random(p['seed'])
    fibre = fibre_table(rnd, p['fibres'])
    col = p['colour']
    px_r = LENS_SIZE / 2.0 - 0.5
    white = (255.0, 255.0, 255.0)

    def plain(r, turns):
        pupil = (75.0, 75.0, 75.0)
        body = mix(col, white, 0.18 * fibre(turns))                  # light streaks
        body = mix(body, white, 0.30 * (1.0 - smoothstep(0.30, 0.55, r)))   # starburst
        body = mix(body, tuple(v * 0.35 for v in col), smoothstep(1.0 - p['ring'] - 0.05, 1.0 - p['ring'], r))
        return mix(pupil, body, smoothstep(0.26, 0.26 + 2.0 / px_r, r))

    def natural(r, turns):
        pupil = (12.0, 12.0, 12.0)
        f = fibre(turns + 0.03 * r)
        body = tuple(v * (0.78 + 0.40 * f) for v in col)
        body = mix(body, p['collar'], 0.6 * (1.0 - smoothstep(0.0, 0.10, abs(r - 0.45))))
        body = mix(body, tuple(v * 0.30 for v in col), smoothstep(0.80, 0.95, r))
        return mix(pupil, body, smoothstep(0.30, 0.30 + 1.5 / px_r, r))

    rows = []
    for y in range(LENS_SIZE):
        row = []
        for x in range(LENS_SIZE):
            r, turns = polar(LENS_SIZE, x, y)
            edge = smoothstep(1.0 - 1.5 / px_r, 1.0, r)
            c = white if edge >= 1.0 else mix(natural(r, turns) if p['actual'] else plain(r, turns), white, edge)
            red, green, blue = (max(0, min(255, int(math.floor(v + 0.5)))) for v in c)
            row += [blue, green, red]
        rows.append(row)
    for y in (0, LENS_SIZE - 1):
        assert all(v == 255 for v in rows[y]), name
    for row in rows:
        assert row[:3] == [255] * 3 and row[-3:] == [255] * 3, name
    return model_record(13, [], 51, LENS_SIZE, LENS_SIZE, [rows], [], name, background=255)


# --- the catalogue's files --------------------------------------------------


def files():
    """(folder, name, bytes) of every template, in the catalogue's order."""
    out = []
    for name, colours, shapes in BLUSHES:
        assert len(shapes) == len(colours)
        out.append(('blush', name, blush_file(name, colours, shapes)))
    for name, p in LENSES:
        out.append(('contactlen', name, lens_file(name, p)))
    for i, p in enumerate(IRISES):
        name = 'iris_gray_%d' % (i + 1)
        out.append(('eyeColor', name, iris_file(name, p)))
    for i, p in enumerate(LOWER_LASHES):
        name = 'eyelash_lower%d' % (i + 1)
        out.append(('eyeLashLower', name, lash_file(18, name, p, upper=False)))
    for i, p in enumerate(UPPER_LASHES):
        name = 'eyelash_upper%d' % (i + 1)
        out.append(('eyeLashUpper', name, lash_file(17, name, p, upper=True)))
    for i, p in enumerate(LOWER_LINES):
        name = 'eyeline_lower_%d' % (i + 1)
        out.append(('eyeLineLower', name, line_file(16, name, p, upper=False)))
    for i, p in enumerate(UPPER_LINES):
        name = 'eyeline_upper_%d' % (i + 1)
        out.append(('eyeLineUpper', name, line_file(15, name, p, upper=True)))
    for name, colours, zones in SHADOWS:
        assert len(zones) == len(colours)
        out.append(('eyeShadow', name, shadow_file(name, colours, zones)))
    assert len(out) == 77
    return out


def main(argv):
    if len(argv) != 2 or argv[1].startswith('-'):
        sys.stderr.write(__doc__)
        return 2
    for folder, name, data in files():
        d = os.path.join(argv[1], folder)
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, name + '.tmt'), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
