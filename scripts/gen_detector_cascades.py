#!/usr/bin/env python3
"""Writes the face detector's LUT-Haar model tables as a C++ source.

Usage: gen_detector_cascades.py OUT.cpp [CASCADE_DIR]

Reads the public 20 x 20 Haar cascades of Debian's opencv-data
(haarcascade_frontalface_alt.xml, haarcascade_profileface.xml; default
folder /usr/share/opencv4/haarcascades) and converts them exactly into the
detector's table format (32-bit little-endian words):

- frontal table: the frontal cascade; profile table: the profile cascade;
  profile mirror: its left-right reflection (x' = 20 - x - w).
- Every stump becomes one feature. Two-rectangle features map onto kinds 1
  (left/right) and 2 (top/bottom), three-part line features onto kinds 3
  and 4, four-part features onto kind 5; a feature whose weighted part lies
  on the other side measures the negated value and is stored with its
  leaves swapped and the threshold negated.
- The cascade compares value / nf < t (nf: root of the variance term); the
  detector computes u = n v with n = 2^28 / nf, so the split lies at
  U = t 2^28. With K = 47 2^20 and bias = 2^14 - ceil(U) the bin index is
  0 (left leaf, bins 0-23) exactly for u < ceil(U) and at least 24 (right
  leaf, bins 24-47) otherwise: x = ((u + bias) >> 14) K crosses 47 2^20
  there. The loader stores bias = 8192 - T, so T = 8192 - bias.
- Leaves and stage thresholds are scaled by VOTE_SCALE and rounded; a file
  stage passes on sum >= threshold, this format on sum > threshold, so the
  stored threshold is ceil(thr VOTE_SCALE) - 1.
- The yaw-60, roll-30 and yaw-roll poses have no public cascade: their
  tables (and mirrors) reject every window: one stage, one kind-2 feature,
  look-up table 0, threshold 0.
"""
import math
import os
import struct
import sys
import xml.etree.ElementTree as ET

VOTE_SCALE = 4096
K = 47 << 20
SIDE = 20


def parse(path):
    root = ET.parse(path).getroot()[0]
    feats = []
    for fe in root.find('features'):
        t = fe.find('tilted')
        if t is not None and int(t.text) != 0:
            raise SystemExit('tilted feature in %s' % path)
        rects = []
        for r in fe.find('rects'):
            v = r.text.split()
            rects.append((int(v[0]), int(v[1]), int(v[2]), int(v[3]), float(v[4])))
        feats.append(rects)
    stages = []
    for s in root.find('stages'):
        thr = float(s.find('stageThreshold').text)
        stumps = []
        for w in s.find('weakClassifiers'):
            n = w.find('internalNodes').text.split()
            leaves = [float(x) for x in w.find('leafValues').text.split()]
            if len(n) != 4 or n[0] != '0' or n[1] != '-1' or len(leaves) != 2:
                raise SystemExit('not a stump in %s' % path)
            stumps.append((int(n[2]), float(n[3]), leaves[0], leaves[1]))
        stages.append((thr, stumps))
    with open(path, encoding='utf-8') as f:
        text = f.read()
    notice = text[text.index('<!--') + 4:text.index('-->')]
    return feats, stages, notice


def classify(rects):
    """(kind, [rects as (x, y, w, h)], negated) in the detector's layout."""
    whole = rects[0][:4]
    x, y, w, h = whole
    ws = tuple(r[4] for r in rects)
    if rects[0][4] != -1.0:
        raise SystemExit('unexpected weights %s' % (ws,))
    if ws == (-1.0, 2.0):
        a = rects[1][:4]
        if a[3] == h and 2 * a[2] == w and a[1] == y:
            if a[0] == x:
                return 1, [whole, a], False
            if a[0] == x + a[2]:
                return 1, [whole, (x, y, a[2], h)], True
        if a[2] == w and 2 * a[3] == h and a[0] == x:
            if a[1] == y:
                return 2, [whole, a], False
            if a[1] == y + a[3]:
                return 2, [whole, (x, y, w, a[3])], True
    if ws == (-1.0, 3.0):
        a = rects[1][:4]
        if a[3] == h and 3 * a[2] == w and a[1] == y and a[0] == x + a[2]:
            return 3, [whole, a], False
        if a[2] == w and 3 * a[3] == h and a[0] == x and a[1] == y + a[3]:
            return 4, [whole, a], False
    if ws == (-1.0, 2.0, 2.0):
        u, v = w // 2, h // 2
        q = sorted([rects[1][:4], rects[2][:4]])
        if 2 * u == w and 2 * v == h:
            if q == sorted([(x, y, u, v), (x + u, y + v, u, v)]):
                return 5, [whole, (x, y, u, v), (x + u, y + v, u, v)], False
            if q == sorted([(x + u, y, u, v), (x, y + v, u, v)]):
                return 5, [whole, (x, y, u, v), (x + u, y + v, u, v)], True
    raise SystemExit('feature outside kinds 1-5: %s' % (rects,))


def reflect(kind, rs):
    x, y, w, h = rs[0]
    xw = SIDE - x - w
    if kind == 1:
        return [(xw, y, w, h), (xw, y, w // 2, h)]
    if kind == 5:
        u, v = w // 2, h // 2
        return [(xw, y, w, h), (xw, y, u, v), (xw + u, y + v, u, v)]
    return [(SIDE - a[0] - a[2], a[1], a[2], a[3]) for a in rs]


def word(r):
    x, y, w, h = r
    for v in r:
        if not 0 <= v <= SIDE:
            raise SystemExit('rectangle outside the window')
    return x | (y << 8) | (w << 16) | (h << 24)


def i16(v):
    v = int(round(v * VOTE_SCALE))
    if not -32768 <= v <= 32767:
        raise SystemExit('leaf outside 16 bits')
    return v


def convert(feats, stages, model_word, mirror=False):
    """Base table (mirror False) or its mirror table, as bytes."""
    out = bytearray(struct.pack('<4i', model_word, len(stages), SIDE, SIDE))
    for thr, stumps in stages:
        recs = {k: [] for k in range(1, 12)}
        for fi, t, left, right in stumps:
            kind, rs, neg = classify(feats[fi])
            U = t * (1 << 28)
            if neg:
                cut = math.floor(-U) + 1
                lo, hi = right, left
            else:
                cut = math.ceil(U)
                lo, hi = left, right
            if mirror:
                rs = reflect(kind, rs)
                if kind in (1, 5):   # the value changes sign under reflection
                    cut = -cut + 1
                    lo, hi = hi, lo
            bias = (1 << 14) - cut
            T = 8192 - bias
            lut = [i16(lo)] * 24 + [i16(hi)] * 24
            recs[kind].append((rs, T, lut))
        n = sum(len(v) for v in recs.values())
        st = math.ceil(thr * VOTE_SCALE - 1e-9) - 1
        out += struct.pack('<i', n)
        out += struct.pack('<11i', *[len(recs[k]) for k in range(1, 12)])
        out += struct.pack('<i', st)
        for k in range(1, 12):
            for rs, T, _ in recs[k]:
                for r in rs:
                    out += struct.pack('<I', word(r))
                out += struct.pack('<ii', T, K)
        order = [1, 5] if mirror else [1, 5, 2, 3, 4, 6, 7, 8, 9, 10, 11]
        for k in order:
            for _, _, lut in recs[k]:
                out += struct.pack('<48h', *lut)
    return bytes(out)


def rejecting(model_word):
    out = bytearray(struct.pack('<4i', model_word, 1, SIDE, SIDE))
    out += struct.pack('<i', 1) + struct.pack('<11i', 0, 1, *([0] * 9)) + struct.pack('<i', 0)
    out += struct.pack('<II', word((0, 0, SIDE, SIDE)), word((0, 0, SIDE, SIDE // 2)))
    out += struct.pack('<ii', 8192, 1)
    return out


def rejecting_with_lut(model_word):
    return bytes(rejecting(model_word) + struct.pack('<48h', *([0] * 48)))


def emit(name, data):
    data = data + b'\0' * ((-len(data)) % 4)
    words = struct.unpack('<%dI' % (len(data) // 4), data)
    lines = ['alignas(4) const uint32_t %s[%d] = {' % (name, len(words))]
    for i in range(0, len(words), 8):
        lines.append('    ' + ', '.join('0x%08x' % w for w in words[i:i + 8]) + ',')
    lines.append('};')
    lines.append('const size_t %s_bytes = %d;' % (name, len(data)))
    return '\n'.join(lines)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    folder = sys.argv[2] if len(sys.argv) > 2 else '/usr/share/opencv4/haarcascades'
    ff, fs, fnotice = parse(os.path.join(folder, 'haarcascade_frontalface_alt.xml'))
    pf, ps, pnotice = parse(os.path.join(folder, 'haarcascade_profileface.xml'))
    tables = [
        ('afFaceModelTable_smallface', convert(ff, fs, 0x46524e54)),
        ('afFaceModelTable_YAW_90_smallface', convert(pf, ps, 0x50524f46)),
        ('afFaceModelTable_YAW_90_Mirror_smallface', convert(pf, ps, 0x50524f46, mirror=True)),
    ]
    for base, mirror in [('afFaceModelTableyaw60_smallface', 'afFaceModelTableyawn60_smallface'),
                         ('afFaceModelTableRoll30_smallface', 'afFaceModelTableRolln30_smallface'),
                         ('afFaceModelTable_YAW_Roll_30_smallface', 'afFaceModelTable_YAW_Roll_30_Mirror_smallface'),
                         ('afFaceModelTable_YAW_Roll_n30_smallface', 'afFaceModelTable_YAW_Roll_n30_Mirror_smallface')]:
        tables.append((base, rejecting_with_lut(0)))
        tables.append((mirror, bytes(rejecting(0))))
    parts = ['// Generated by scripts/gen_detector_cascades.py from Debian\'s opencv-data;',
             '// do not edit. The frontal and profile tables are conversions of',
             '// haarcascade_frontalface_alt.xml and haarcascade_profileface.xml, whose',
             '// notices follow verbatim.', '/*', 'haarcascade_frontalface_alt.xml:', fnotice.replace('*/', '* /'),
             'haarcascade_profileface.xml:', pnotice.replace('*/', '* /'), '*/', '',
             '#include "face/detect/AFDModelTables.h"', '']
    for name, data in tables:
        parts.append(emit(name, data))
        parts.append('')
    with open(sys.argv[1], 'w', encoding='utf-8') as f:
        f.write('\n'.join(parts))


if __name__ == '__main__':
    main()
