#!/usr/bin/env python3
"""Writes the face detector's sparse-feature model tables as a C++ source.

Usage: gen_detector_sparse.py OUT.cpp [CASCADE_DIR [LFW_SUBSET.npy [IMAGE_DIR]]]

The sparse cascades are granule approximations of the same public 20 x 20
Haar cascades that gen_detector_cascades.py converts exactly (Debian's
opencv-data), recalibrated on face windows made from Debian's
python3-skimage data (lfw_subset.npy; non-face windows from its texture and
object pictures). Nothing is downloaded and nothing is random: the same
inputs give the same bytes.

- Every Haar rectangle feature splits into equal parts with signed integer
  weights (a pair: +1 -1; a line of three: -1 +2 -1; a checkerboard:
  +1 -1 -1 +1). Each part is approximated by up to four granules of one
  size (2^c squares read as block means), chosen to cover the part best
  and listed once per unit of weight, positive parts first, so that the
  sparse value is the sum of the first half's granules less the second
  half's: about n / area times the Haar value (n granules per part).
- The stump's split is refitted per feature: on the calibration windows
  the sparse value normalised like the Haar value (2^28 over 324 times the
  contrast window's deviation) is cut where it best reproduces the Haar
  stump's decision. Bin offset 2^14 - cut, scale 47 x 2^20: bins 0-23 hold
  the left leaf, 24-47 the right leaf.
- Leaves become votes times the vote scale. Stage thresholds are
  recalibrated on the positive windows (augmented lfw_subset faces that
  the exact Haar cascade accepts): a stage's threshold is the total that
  all but a small share of the positives reaching it exceed; for the
  frontal models (whose strong groups the search accepts without
  verification) it only replaces the Haar threshold where it is higher,
  for the profile (always verified) only where it is lower.
- The vote scale is the largest power of two whose votes fit 16 bits
  (2^14 for these cascades). The search's fixed final acceptance score
  (101: the mean margin per stage in 1/1024 votes) then lies above the
  score of every non-face calibration window that passes a whole cascade
  and near twice the median face score (see report), so that it keeps
  meaning "an unusually strong face".
- Slot 1 (small frontal) and slot 12 (big frontal, coarser granules: level
  1 and above) come from haarcascade_frontalface_alt.xml, slot 10 (small
  profile) from haarcascade_profileface.xml and slot 11 is its mirror
  (granule (x, y, c) -> (20 - 2^c - x, y, c)). The engine drops the last
  stage of slots 1 and 12, so a passing dummy stage is appended to them.
- The yaw-60, roll-30 and yaw-roll poses have no public source: their
  tables reject every window (four stages of one feature, votes 0,
  threshold 0).

The same source also holds the pixel-pair tables of the pose estimator:
for the frontal pose (0) and the two profiles (3 and its mirror 4) the 30
two-part stumps of the cascade's first stages with the largest leaf
difference give one pair each: the centres of the feature's two parts in
the 20 x 20 window, the sign entry the opposite of the bit that the mean
of the positive windows gives (so that a face like them adds the weight),
and the weight the leaf difference, scaled so that the 30 weights sum to
twice the pose's threshold. The 60-degree poses (1, 2) have no public
source: their weights are 0, so they never score.

A report (recall, false positives, agreement with the exact cascades
evaluated as OpenCV does) goes to stderr.
"""
import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_detector_cascades import emit, parse  # noqa: E402


SIDE = 20
AREA = 324            # the inner 18 x 18 contrast window
K = 47 << 20
# Per model: the share of positive windows a stage may lose, and whether
# the threshold may only rise above the Haar stage's own (the frontal
# models, whose strong groups are accepted without verification) or only
# fall below it (the profile, whose detections are always verified).
SMALL_MISS = (0.002, 'raise')
BIG_MISS = (0.01, 'raise')
PROFILE_MISS = (0.004, 'lower')
FINAL_SCORE = 101

NEGATIVE_IMAGES = ['brick.png', 'grass.png', 'gravel.png', 'horse.png', 'moon.png', 'rocket.jpg',
                   'hubble_deep_field.jpg', 'coins.png', 'page.png', 'text.png', 'motorcycle_left.png']


# ---------------------------------------------------------------- windows

def integral(win):
    """(N, 21, 21) integral images of (N, 20, 20) windows (float64)."""
    n = win.shape[0]
    out = np.zeros((n, SIDE + 1, SIDE + 1))
    out[:, 1:, 1:] = win.cumsum(1).cumsum(2)
    return out


def rect_sum(ii, x, y, w, h):
    return ii[:, y + h, x + w] - ii[:, y, x + w] - ii[:, y + h, x] + ii[:, y, x]


def contrast(win):
    inner = win[:, 1:19, 1:19].reshape(len(win), -1).astype(np.float64)
    s = inner.sum(1)
    q = (inner * inner).sum(1)
    g = AREA * q - s * s
    return np.sqrt(np.maximum(g, 0.0))


def image_integral(img):
    ii = np.zeros((img.shape[0] + 1, img.shape[1] + 1))
    ii[1:, 1:] = img.cumsum(0).cumsum(1)
    return ii


def resample(img, x0, y0, side, ii=None):
    """Area-averaged side x side square of img at (x0, y0) to 20 x 20."""
    step = side / SIDE
    ys = y0 + np.arange(SIDE + 1) * step
    xs = x0 + np.arange(SIDE + 1) * step
    h, w = img.shape
    if ii is None:
        ii = image_integral(img)

    def at(yv, xv):
        # bilinear read of the integral at fractional coordinates
        y0i = np.clip(np.floor(yv).astype(int), 0, h - 1)
        x0i = np.clip(np.floor(xv).astype(int), 0, w - 1)
        fy = yv - y0i
        fx = xv - x0i
        a = ii[y0i][:, x0i]
        b = ii[y0i][:, x0i + 1]
        c = ii[y0i + 1][:, x0i]
        d = ii[y0i + 1][:, x0i + 1]
        fy = fy[:, None]
        fx = fx[None, :]
        return a * (1 - fy) * (1 - fx) + b * (1 - fy) * fx + c * fy * (1 - fx) + d * fy * fx
    I = at(ys, xs)
    out = (I[1:, 1:] - I[:-1, 1:] - I[1:, :-1] + I[:-1, :-1]) / (step * step)
    return np.clip(np.floor(out + 0.5), 0, 255)


def face_windows(lfw):
    wins = []
    for img in lfw[:100]:
        img = img * 255.0
        for flip in (False, True):
            src = img[:, ::-1] if flip else img
            for side in (19.0, 20.5, 22.0, 23.5, 25.0):
                room = 25.0 - side
                for dy in (0.0, 0.5, 1.0):
                    for dx in (0.25, 0.5, 0.75):
                        wins.append(resample(src, room * dx, room * dy, side))
    return np.array(wins)


def other_windows(lfw, folder):
    wins = []
    for img in lfw[100:]:
        img = img * 255.0
        for side in (20.0, 25.0):
            for y in (0.0, 25.0 - side):
                for x in (0.0, 25.0 - side):
                    wins.append(resample(img, x, y, side))
    if folder:
        from skimage import io
        for name in NEGATIVE_IMAGES:
            path = os.path.join(folder, name)
            if not os.path.exists(path):
                continue
            img = io.imread(path).astype(np.float64)
            if img.ndim == 3:
                img = img[:, :, :3] @ np.array([0.299, 0.587, 0.114])
            h, w = img.shape
            ii = image_integral(img)
            for side in (24.0, 40.0, 64.0):
                step = side * 0.75
                for y in np.arange(0, h - side, step):
                    for x in np.arange(0, w - side, step):
                        wins.append(resample(img, x, y, side, ii))
    return np.array(wins)


# ------------------------------------------------------ Haar and granules

def parts_of(rects):
    """Equal parts of a Haar feature: [(x, y, w, h, weight)], sum of weights 0."""
    ws = tuple(r[4] for r in rects)
    x, y, w, h = rects[0][:4]
    if ws == (-1.0, 2.0):
        a = rects[1][:4]
        if a[3] == h and 2 * a[2] == w:
            other = (x + a[2], y, a[2], h) if a[0] == x else (x, y, a[2], h)
        else:
            other = (x, y + a[3], w, a[3]) if a[1] == y else (x, y, w, a[3])
        return [a + (1,), other + (-1,)]
    if ws == (-1.0, 3.0):
        a = rects[1][:4]
        if a[3] == h:
            return [a + (2,), (x, y, a[2], h, -1), (x + 2 * a[2], y, a[2], h, -1)]
        return [a + (2,), (x, y, w, a[3], -1), (x, y + 2 * a[3], w, a[3], -1)]
    if ws == (-1.0, 2.0, 2.0):
        u, v = w // 2, h // 2
        quads = [(x, y, u, v), (x + u, y, u, v), (x, y + v, u, v), (x + u, y + v, u, v)]
        pos = {rects[1][:4], rects[2][:4]}
        return [q + ((1 if q in pos else -1),) for q in quads]
    raise SystemExit('feature outside the supported shapes: %s' % (rects,))


def layouts(w, h, limit, min_level):
    """Candidate granule layouts of a w x h part: (level, nx, ny)."""
    out = []
    for c in range(min_level, 4):
        s = 1 << c
        for nx in range(1, 5):
            for ny in range(1, 5):
                if nx * ny <= limit and nx * s <= SIDE and ny * s <= SIDE:
                    out.append((c, nx, ny))
    return out


def place(part, layout):
    """Granule codes of one part, the cover centred on it, inside the window."""
    x, y, w, h = part[:4]
    c, nx, ny = layout
    s = 1 << c
    cw, ch = nx * s, ny * s
    gx = int(round(x + (w - cw) / 2.0))
    gy = int(round(y + (h - ch) / 2.0))
    gx = min(max(gx, 0), SIDE - cw)
    gy = min(max(gy, 0), SIDE - ch)
    return [(gx + i * s, gy + j * s, c) for j in range(ny) for i in range(nx)]


def cover_error(part, cells):
    """L1 distance between the part's pixel weights and the granules' spread."""
    x, y, w, h = part[:4]
    s = 1 << cells[0][2]
    gx0 = min(c[0] for c in cells)
    gy0 = min(c[1] for c in cells)
    gx1 = max(c[0] for c in cells) + s
    gy1 = max(c[1] for c in cells) + s
    ox = max(0, min(x + w, gx1) - max(x, gx0))
    oy = max(0, min(y + h, gy1) - max(y, gy0))
    o = ox * oy
    cover = len(cells) * s * s
    alpha = (w * h) / float(cover)
    return o * abs(alpha - 1) + (cover - o) * alpha + (w * h - o)


def approximate(rects, min_level):
    """(granules as [(x, y, c)] positive half first, n per part)."""
    parts = parts_of(rects)
    units = sum(abs(p[4]) for p in parts)
    limit = max(1, 8 // units)
    w, h = parts[0][2], parts[0][3]
    best = None
    for lay in layouts(w, h, limit, min_level):
        err = sum(cover_error(p, place(p, lay)) for p in parts)
        key = (round(err, 9), -lay[1] * lay[2])
        if best is None or key < best[0]:
            best = (key, lay)
    lay = best[1]
    pos, neg = [], []
    for p in parts:
        cells = place(p, lay)
        for _ in range(abs(p[4])):
            (pos if p[4] > 0 else neg).extend(cells)
    return pos + neg, lay[1] * lay[2]


def granule_means(win):
    """Per level c: (N, 20, 20) floor block means at every top-left pixel."""
    ii = integral(win)
    out = []
    for c in range(4):
        s = 1 << c
        m = np.zeros_like(win)
        span = SIDE - s + 1
        blk = ii[:, s:s + span, s:s + span] - ii[:, :span, s:s + span] - ii[:, s:s + span, :span] + ii[:, :span, :span]
        m[:, :span, :span] = np.floor(blk / (s * s))
        out.append(m)
    return out


class Data:
    def __init__(self, wins):
        self.wins = wins
        self.ii = integral(wins)
        nf = contrast(wins)
        self.nf = np.where(nf > 0, nf, 1.0)
        self.flat = nf <= 0
        self.gm = granule_means(wins)

    def haar(self, rects):
        v = np.zeros(len(self.wins))
        for x, y, w, h, wt in rects:
            v += wt * rect_sum(self.ii, x, y, w, h)
        return v / self.nf

    def sparse(self, cells):
        k = len(cells)
        v = np.zeros(len(self.wins))
        for i, (x, y, c) in enumerate(cells):
            g = self.gm[c][:, y, x]
            v += g if i < k // 2 else -g
        return np.where(self.flat, 0.0, v / self.nf)


def fit_cut(a_haar, t, a_sp):
    """Cut on the sparse value that best reproduces a_haar < t (ties: lower cut)."""
    left = a_haar < t
    order = np.argsort(a_sp, kind='stable')
    s = a_sp[order]
    l = left[order]
    # cut between s[i-1] and s[i]: left for the first i windows
    errs = np.concatenate([[0], np.cumsum(~l)]) + np.concatenate([np.cumsum(l[::-1])[::-1], [0]])
    i = int(np.argmin(errs))
    if i == 0:
        return s[0] - 1e-6
    if i == len(s):
        return s[-1] + 1e-6
    return 0.5 * (s[i - 1] + s[i])


# ---------------------------------------------------------------- models

class Model:
    def __init__(self, feats, stages, min_level, data):
        self.stages = []
        for thr, stumps in stages:
            conv = []
            for fi, t, left, right in stumps:
                cells, n = approximate(feats[fi], min_level)
                cut = fit_cut(data.haar(feats[fi]), t, data.sparse(cells))
                conv.append((cells, cut, left, right, t, feats[fi]))
            self.stages.append((thr, conv))


def haar_pass(stages, feats, data):
    """Exact Haar cascade as OpenCV evaluates it: (accepted, last stage reached)."""
    alive = np.ones(len(data.wins), bool)
    depth = np.zeros(len(data.wins), int)
    for si, (thr, stumps) in enumerate(stages):
        total = np.zeros(len(data.wins))
        for fi, t, left, right in stumps:
            total += np.where(data.haar(feats[fi]) < t, left, right)
        ok = total >= thr - 1e-7
        depth[alive & ~ok] = si
        alive &= ok
    depth[alive] = len(stages)
    return alive, depth


def votes(model, data, scale):
    """Per stage the (N,) integer vote totals of the sparse model."""
    out = []
    for thr, conv in model.stages:
        total = np.zeros(len(data.wins), np.int64)
        for cells, cut, left, right, _, _ in conv:
            ucut = math.ceil(cut * (1 << 28))
            u = np.floor(data.sparse(cells) * (1 << 28))
            total += np.where(u < ucut, vote(left, scale), vote(right, scale))
        out.append(total)
    return out


def vote(v, scale):
    q = int(round(v * scale))
    if not -32768 <= q <= 32767:
        raise SystemExit('vote outside 16 bits')
    return q


def calibrate(model, pos, scale, rule):
    """Stage thresholds from the positives that reach each stage: the
    quantile `miss` of their totals, raised to or lowered to the Haar
    stage's own threshold as the rule says (its own with too few)."""
    miss, direction = rule
    tot = votes(model, pos, scale)
    alive = np.ones(len(pos.wins), bool)
    thrs = []
    for si, (thr, conv) in enumerate(model.stages):
        own = math.ceil(thr * scale - 1e-9) - 1
        s = tot[si][alive]
        if len(s) >= 50:
            q = int(np.floor(np.quantile(s, miss, method='lower'))) - 1
            t = max(own, q) if direction == 'raise' else min(own, q)
        else:
            t = own
        thrs.append(t)
        alive &= tot[si] > t
    return thrs


def run(model, thrs, data, scale):
    tot = votes(model, data, scale)
    alive = np.ones(len(data.wins), bool)
    margin = np.zeros(len(data.wins), np.int64)
    for si, t in enumerate(thrs):
        alive &= tot[si] > t
        margin += np.where(alive, (tot[si] - t) // 1024, 0)
    return alive, margin // len(thrs)


def table(model, thrs, scale, dummy, mirror=False):
    stages = list(zip(thrs, [conv for _, conv in model.stages]))
    feats = sum(len(c) for _, c in stages) + (1 if dummy else 0)
    count = len(stages) + (1 if dummy else 0)
    out = bytearray(struct.pack('<4i', 208 * feats + 12 * count + 104, count, SIDE, SIDE))
    for t, conv in stages:
        groups = {2: [], 4: [], 6: [], 8: []}
        for f in conv:
            groups[len(f[0])].append(f)
        order = groups[2] + groups[4] + groups[6] + groups[8]
        out += struct.pack('<6i', len(order), t, *[len(groups[k]) for k in (2, 4, 6, 8)])
        for cells, *_ in order:
            for x, y, c in cells:
                if mirror:
                    x = SIDE - (1 << c) - x
                out += struct.pack('<H', x | (y << 5) | (c << 10))
        if not mirror:
            for cells, cut, *_ in order:
                off = (1 << 14) - math.ceil(cut * (1 << 28))
                out += struct.pack('<ii', off, K)
            for cells, cut, left, right, *_ in order:
                out += struct.pack('<48h', *([vote(left, scale)] * 24 + [vote(right, scale)] * 24))
    if dummy:
        # passes every window: votes 0 over threshold -1
        out += struct.pack('<6i', 1, -1, 1, 0, 0, 0)
        out += struct.pack('<2H', 0 | (0 << 5) | (3 << 10), 8 | (0 << 5) | (3 << 10))
        if not mirror:
            out += struct.pack('<ii', 1 << 14, 1 << 20) + struct.pack('<48h', *([0] * 48))
    return bytes(out)


def rejecting(mirror=False):
    stages = 4
    out = bytearray(struct.pack('<4i', 208 * stages + 12 * stages + 104, stages, SIDE, SIDE))
    for _ in range(stages):
        out += struct.pack('<6i', 1, 0, 1, 0, 0, 0)
        first, second = (12, 0) if mirror else (0, 12)
        out += struct.pack('<2H', first | (3 << 10), second | (3 << 10))
        if not mirror:
            out += struct.pack('<ii', 1 << 14, 1 << 20) + struct.pack('<48h', *([0] * 48))
    return bytes(out)


POSE_THRESHOLDS = (6291, 3034, 3045, 3420, 3435)


def pose_pairs(feats, stages, mean, threshold, mirror=False):
    """30 (dx1, dy1, dx2, dy2, sign, weight) of a cascade's strongest pairs."""
    cands = []
    for si, (thr, stumps) in enumerate(stages):
        for fi, t, left, right in stumps:
            parts = parts_of(feats[fi])
            if len(parts) != 2:
                continue
            a, b = parts if parts[0][4] > 0 else parts[::-1]
            cands.append((-abs(right - left), si, fi, a, b, right > left))
    cands.sort(key=lambda c: (c[0], c[1], c[2]))
    chosen = cands[:30]
    total = sum(-c[0] for c in chosen)
    out = []
    for diff, _, _, a, b, bright_positive in chosen:
        # the part the face makes brighter first
        first, second = (a, b) if bright_positive else (b, a)
        p1 = (first[0] + first[2] // 2, first[1] + first[3] // 2)
        p2 = (second[0] + second[2] // 2, second[1] + second[3] // 2)
        if mirror:
            p1 = (SIDE - 1 - p1[0], p1[1])
            p2 = (SIDE - 1 - p2[0], p2[1])
        bit = 0 if mean[p2[1], p2[0]] < mean[p1[1], p1[0]] else -1
        sign = -1 - bit
        weight = int(round(2 * threshold * -diff / total))
        out.append((p1[0], p1[1], p2[0], p2[1], sign, weight))
    return out


def emit_pose(pairs):
    lines = ['const int32_t afPosePointPara[5][30][4] = {']
    for pose in pairs:
        lines.append('    {' + ', '.join('{%d, %d, %d, %d}' % p[:4] for p in pose) + '},')
    lines.append('};')
    lines.append('const int32_t afPoseSignPara[5][30] = {')
    for pose in pairs:
        lines.append('    {' + ', '.join('%d' % p[4] for p in pose) + '},')
    lines.append('};')
    lines.append('const int32_t afPosePara[5][30] = {')
    for pose in pairs:
        lines.append('    {' + ', '.join('%d' % p[5] for p in pose) + '},')
    lines.append('};')
    return '\n'.join(lines)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    folder = sys.argv[2] if len(sys.argv) > 2 else '/usr/share/opencv4/haarcascades'
    skdata = '/usr/lib/python3/dist-packages/skimage/data'
    lfw_path = sys.argv[3] if len(sys.argv) > 3 else os.path.join(skdata, 'lfw_subset.npy')
    images = sys.argv[4] if len(sys.argv) > 4 else skdata
    ff, fs, fnotice = parse(os.path.join(folder, 'haarcascade_frontalface_alt.xml'))
    pf, ps, pnotice = parse(os.path.join(folder, 'haarcascade_profileface.xml'))
    lfw = np.load(lfw_path)
    faces = Data(face_windows(lfw))
    others = Data(other_windows(lfw, images))
    both = Data(np.concatenate([faces.wins, others.wins]))
    log = sys.stderr.write

    f_ok, _ = haar_pass(fs, ff, faces)
    p_ok, _ = haar_pass(ps, pf, faces)
    fo_ok, _ = haar_pass(fs, ff, others)
    po_ok, _ = haar_pass(ps, pf, others)
    pos_f = Data(faces.wins[f_ok])
    log('face windows %d, accepted by the frontal cascade %d, by the profile cascade %d; '
        'other windows %d (accepted %d frontal, %d profile)\n'
        % (len(faces.wins), f_ok.sum(), p_ok.sum(), len(others.wins), fo_ok.sum(), po_ok.sum()))

    small = Model(ff, fs, 0, both)
    big = Model(ff, fs, 1, both)
    prof = Model(pf, ps, 0, both)
    pos_p_wins = np.concatenate([faces.wins[p_ok], others.wins[po_ok]])
    pos_p = Data(pos_p_wins) if len(pos_p_wins) else None

    # The vote scale: the largest power of two whose votes fit 16 bits.
    leaf = max(max(abs(l), abs(r)) for _, st in fs + ps for _, _, l, r in st)
    scale = 1 << int(math.floor(math.log2(32767 / leaf)))
    results = []
    for name, model, pos, miss, ref_stages, ref_feats in [('small frontal', small, pos_f, SMALL_MISS, fs, ff),
                                                           ('big frontal', big, pos_f, BIG_MISS, fs, ff),
                                                           ('profile', prof, pos_p, PROFILE_MISS, ps, pf)]:
        thrs = calibrate(model, pos, scale, miss) if pos is not None else \
            [math.ceil(t * scale - 1e-9) - 1 for t, _ in model.stages]
        results.append(thrs)
        fa, fscore = run(model, thrs, faces, scale)
        oa, oscore = run(model, thrs, others, scale)
        ref_f, _ = haar_pass(ref_stages, ref_feats, faces)
        ref_o, _ = haar_pass(ref_stages, ref_feats, others)
        agree = (np.sum(fa == ref_f) + np.sum(oa == ref_o)) / float(len(fa) + len(oa))
        recall = fa[ref_f].mean() if ref_f.any() else float('nan')
        log('%s: %d stages; recall on the windows the exact cascade accepts %.3f; face windows passed %d of %d; '
            'other windows passed %d of %d (exact cascade %d); agreement with the exact cascade %.4f; '
            'score of passed faces median %s, of passed others max %s (final acceptance score %d)\n'
            % (name, len(thrs), recall, fa.sum(), len(fa), oa.sum(), len(oa), ref_o.sum(), agree,
               int(np.median(fscore[fa])) if fa.any() else '-', int(oscore[oa].max()) if oa.any() else '-',
               FINAL_SCORE))

    tables = [('afSmallFaceSparseModelTable', table(small, results[0], scale, True))]
    for base, mirror in [('afSmallFaceSparseModelTableyaw60', 'afSmallFaceSparseModelTableyawn60'),
                         ('afSmallFaceSparseModelTableRoll30', 'afSmallFaceSparseModelTableRolln30'),
                         ('afSmallFaceSparseModelTable_YAW_Roll_30', 'afSmallFaceSparseModelTable_YAW_Roll_30_mirror'),
                         ('afSmallFaceSparseModelTable_YAW_Roll_n30', 'afSmallFaceSparseModelTable_YAW_Roll_n30_mirror')]:
        tables.append((base, rejecting()))
        tables.append((mirror, rejecting(mirror=True)))
    tables.append(('afSmallFaceSparseModelTable_YAW_90', table(prof, results[2], scale, False)))
    tables.append(('afSmallFaceSparseModelTable_YAW_90_mirror', table(prof, results[2], scale, False, mirror=True)))
    tables.append(('afBigFaceSparseModelTable', table(big, results[1], scale, True)))
    for base, mirror in [('afBigFaceSparseModelTableyaw60', 'afBigFaceSparseModelTableyawn60'),
                         ('afBigFaceSparseModelTableRoll30', 'afBigFaceSparseModelTableRolln30')]:
        tables.append((base, rejecting()))
        tables.append((mirror, rejecting(mirror=True)))
    frontal_mean = pos_f.wins.mean(0)
    profile_mean = pos_p.wins.mean(0) if pos_p is not None else frontal_mean
    unsourced = [(0, 0, 0, 0, 0, 0)] * 30
    poses = [pose_pairs(ff, fs, frontal_mean, POSE_THRESHOLDS[0]), unsourced, unsourced,
             pose_pairs(pf, ps, profile_mean, POSE_THRESHOLDS[3]),
             pose_pairs(pf, ps, profile_mean[:, ::-1], POSE_THRESHOLDS[4], mirror=True)]
    parts = ['// Generated by scripts/gen_detector_sparse.py from Debian\'s opencv-data and',
             '// python3-skimage data; do not edit. The frontal and profile tables are',
             '// granule approximations of haarcascade_frontalface_alt.xml and',
             '// haarcascade_profileface.xml, whose notices follow verbatim.', '/*',
             'haarcascade_frontalface_alt.xml:', fnotice.replace('*/', '* /'),
             'haarcascade_profileface.xml:', pnotice.replace('*/', '* /'), '*/', '',
             '#include "face/detect/AFDModelTables.h"', '']
    for name, data in tables:
        parts.append(emit(name, data))
        parts.append('')
    parts.append(emit_pose(poses))
    parts.append('')
    with open(sys.argv[1], 'w', encoding='utf-8') as f:
        f.write('\n'.join(parts))


if __name__ == '__main__':
    main()
