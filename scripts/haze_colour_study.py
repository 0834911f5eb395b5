#!/usr/bin/python3
"""How good the haze network's haze colour A is, chosen on the dehazer's four
validation photos only (the held-out ones are run once a design is chosen,
with `heldout`): 256 x 256 crops at full and
half size in the runner's 64-pixel black frame (16 a setting), hazed at the
four validation settings, each against the project's dark-channel haze
remover at its best radius (a numpy port of it: its atmospheric light from the
non-overlapping R x R block of the least channel with the largest mean less
deviation, transmission from luminance through the fast guided filter, the
0.7 gamma table; on the held-out fixtures it gives the C++ figures to 0.01 dB).

  colours SHIPPED.onnx [LEARNT.onnx...]
                         the error of A as the shipped network guesses it, as
                         the dark-channel method finds it at its best radius,
                         as the haze lines give it (several scores and
                         settings) and combinations, or as the learnt haze
                         colour branches of the LEARNT files give it (the
                         training script's --colour); and the validation PSNR
                         of the shipped network with each A swapped in
  heldout SHIPPED.onnx FOLDER [LEARNT.onnx]
                         once a design is chosen on validation: the held-out
                         crops of scripts/fixtures/retouch-images.py (its
                         retouch folder), the shipped network with its own A
                         and with the chosen one (CHOSEN, or LEARNT's
                         branch), against the dark channel at its best radius
  networks FILE...       each haze network through OpenCV's dnn, as the
                         runner runs it
  scale SHIPPED.onnx     the shipped network with its own A scaled by 0.70 to
                         1.05: the best scale for each crop (an oracle, the
                         room there is), and scales picked from the result
                         alone by its share of pixels at or under black or by
                         its dark channel (15 x 15) at the 10th percentile or
                         the median

Run with the training script beside it (python3-torch, python3-opencv)."""

import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import train_retouch_networks as training  # noqa: E402

FRAME = 64
RADII = (2, 4, 7, 10, 15, 20, 25)
GAMMA = np.array([min(255, int(np.floor(v + 0.5))) for v in np.power(np.arange(256) / 255.0, 0.7) * 255.0],
                 np.uint8)


def light_block(m, r):
    """Top-left corner of the block the dark-channel method takes its light
    from (blocks from the top left, the last ones partial)."""
    rows, cols = m.shape
    nby, nbx = -(-rows // r), -(-cols // r)
    pad = np.zeros((nby * r, nbx * r))
    pad[:rows, :cols] = m
    count = np.zeros_like(pad)
    count[:rows, :cols] = 1
    n = count.reshape(nby, r, nbx, r).sum(axis=(1, 3))
    mean = pad.reshape(nby, r, nbx, r).sum(axis=(1, 3)) / n
    dev = np.sqrt(np.maximum((pad * pad).reshape(nby, r, nbx, r).sum(axis=(1, 3)) / n - mean * mean, 0.0))
    d = (mean - dev).ravel()
    i = int(np.argmax(np.where(d > 0, d, -1))) if (d > 0).any() else int(np.argmax(mean.ravel()))
    return (i // nbx) * r, (i % nbx) * r


def dark_channel(bgr, radius, t0=0.1, omega=0.95, eps=1e-5, light=None, gamma=True):
    """The dark-channel haze remover on an 8-bit BGR image: result and light
    (BGR, 0 to 255). With `light` it uses that haze colour instead of its
    own; without `gamma`, the result before its 0.7 gamma table."""
    if light is None:
        y, x = light_block(bgr.min(axis=2).astype(np.float64), radius)
        light = bgr[y:y + radius, x:x + radius].reshape(-1, 3).astype(np.float64).mean(axis=0)
    f = bgr.astype(np.float32)
    luma = (0.114 * f[..., 0] + 0.587 * f[..., 1] + 0.299 * f[..., 2]) / max(
        0.587 * light[1] + 0.114 * light[0] + 0.299 * light[2], 1e-3)
    luma = luma.astype(np.float32)
    kernel = cv2.getStructuringElement(cv2.MORPH_RECT, (2 * radius + 1, 2 * radius + 1))
    dark = cv2.erode(luma, kernel, borderType=cv2.BORDER_CONSTANT, borderValue=float("inf"))
    t = 1.0 - omega * dark
    with np.errstate(divide="ignore", invalid="ignore"):
        k = 0.3 / np.abs(1.0 - dark)
        raw = np.where(k > 1.0, k * t, t)
    raw = np.where(raw < 1.0, raw, 1.0).astype(np.float32)
    # The fast guided filter, subsampling 4, radius 8 x radius.
    h, w = luma.shape
    s, sr = 4, (8 * radius) // 4
    small = (w // s, h // s)
    box = lambda v: cv2.boxFilter(v, -1, (2 * sr + 1, 2 * sr + 1), normalize=True, borderType=cv2.BORDER_REFLECT_101)
    gi, gp = cv2.resize(luma, small, interpolation=cv2.INTER_LINEAR), cv2.resize(raw, small, interpolation=cv2.INTER_LINEAR)
    mi, mp = box(gi), box(gp)
    a = (box(gi * gp) - mi * mp) / (box(gi * gi) - mi * mi + eps)
    b = mp - a * mi
    t = cv2.resize(box(a), (w, h), interpolation=cv2.INTER_LINEAR) * luma + cv2.resize(
        box(b), (w, h), interpolation=cv2.INTER_LINEAR)
    t = np.where(t > t0, t, t0)[..., None]
    l32 = light.astype(np.float32)
    out = np.clip(np.round((f - l32) / t + l32), 0, 255).astype(np.uint8)
    return (GAMMA[out] if gamma else out), light


def to_bgr8(t):
    return np.ascontiguousarray(np.round(np.clip(t.numpy().transpose(1, 2, 0), 0, 1) * 255).astype(np.uint8)[..., ::-1])


def validation():
    """(setting, airlight, hazy, clean, best dark-channel PSNR per crop) for each setting."""
    task = training.Task("dehaze", crop=256, batch=8, steps=1, lr=1.0, frame=FRAME)
    photos = [training.load_rgb(p) for p in training.HAZE_TRAINING_PHOTOS
              if os.path.basename(p) in training.HAZE_VALIDATION]
    out = []
    f = FRAME
    for (name, x, y), (_, _, airlight) in zip(training.haze_validation_set(task, photos, crop=256),
                                              training.HAZE_VALIDATION_SETTINGS):
        ref, lights = [], []
        for i in range(len(x)):
            hazy, clean = to_bgr8(x[i, :, f:-f, f:-f]), to_bgr8(y[i, :, f:-f, f:-f])
            p, light = max(reference(hazy, clean))
            ref.append(p)
            lights.append(light)
        out.append((name, np.array(airlight, np.float64), x, y, np.array(ref), np.array(lights)))
    return out


def reference(hazy, clean):
    """(PSNR, haze colour as RGB in [0, 1]) of the dark-channel method at
    each radius."""
    for r in RADII:
        result, light = dark_channel(hazy, r)
        yield cv2.PSNR(result, clean), tuple(light[::-1] / 255.0)


def psnr(out, y):
    import torch
    out = torch.round(torch.clamp(out, 0.0, 1.0) * 255.0) / 255.0
    f = FRAME
    return (10.0 * torch.log10(1.0 / ((out - y)[:, :, f:-f, f:-f] ** 2).mean(dim=(1, 2, 3)))).numpy()


def summary(rows):
    """rows: per setting (name, mean |A error| or None, PSNR per crop, reference per crop)."""
    parts, margins, won = [], [], 0
    for name, err, p, ref in rows:
        margins.append((p - ref).mean())
        won += int((p >= ref).sum())
        parts.append(f"{name} " + (f"A off {err:.3f}, " if err is not None else "")
                     + f"{p.mean():.2f} dB ({(p - ref).mean():+.2f}, {(p >= ref).sum()} won, worst {(p - ref).min():+.2f})")
    return f"margin {np.mean(margins):+.2f} dB, {won}/{sum(len(r[2]) for r in rows)} won | " + " | ".join(parts)



# ------------------------------------------------ haze colour from haze lines
#
# Under I = J t + A (1 - t), I - A = t (J - A): the pixels of one scene colour
# J at different transmissions lie on one ray from A, and the photo's many
# scene colours give as many rays, all meeting at A. A white object is one
# colour, one ray, and cannot pull an estimate that asks where many rays meet.
# The photo's colours are cut down to the means of the cells of a uniform RGB
# grid they fall in (weighted by their pixel counts); candidate colours A on
# a coarse grid above the photo's median are scored by how well those
# clusters line up on rays from them, and the best refined on a finer grid.


def clusters(rgb, levels=24, max_pixels=256 * 1024):
    """The photo's colours on a uniform grid of `levels` a channel: each
    occupied cell's mean colour and pixel count, and the pixels (at most
    `max_pixels`, area-downscaled)."""
    h, w = rgb.shape[:2]
    if h * w > max_pixels:
        s = np.sqrt(max_pixels / (h * w))
        rgb = cv2.resize(rgb, (max(1, int(w * s)), max(1, int(h * s))), interpolation=cv2.INTER_AREA)
    px = rgb.reshape(-1, 3).astype(np.float64)
    q = np.minimum((px * levels).astype(np.int64), levels - 1)
    key = (q[:, 0] * levels + q[:, 1]) * levels + q[:, 2]
    uniq, inv, cnt = np.unique(key, return_inverse=True, return_counts=True)
    mean = np.zeros((len(uniq), 3))
    np.add.at(mean, inv, px)
    return mean / cnt[:, None], cnt.astype(np.float64), px


def ray_entropy(cands, col, wt, grid=16, span=2.5, near=0.03):
    """For each candidate A (rows of `cands`): the clusters' directions from
    A, projected centrally onto the plane across their weighted mean
    direction (x / (x . n)), whitened by their weighted covariance (so that a
    far A, whose rays are all nearly parallel, gains nothing by it), binned on
    a grid x grid square over +-span and scored by the entropy of the weights
    in the bins (lower: fewer rays hold the weight). Clusters within `near`
    of A have no direction and do not count; those more than 78 degrees off
    the mean direction cannot be projected and count as lost (5 per unit of
    weight lost)."""
    out = np.empty(len(cands))
    for s in range(0, len(cands), 256):
        a = cands[s:s + 256][:, None, :]
        u = col[None] - a
        r = np.linalg.norm(u, axis=2)
        w = wt[None] * (r > near)
        mean = (w[..., None] * col[None]).sum(1) / np.maximum(w.sum(1), 1e-9)[:, None]
        n = mean[:, None, :] - a
        n = n / np.maximum(np.linalg.norm(n, axis=2, keepdims=True), 1e-9)
        c = (u * n).sum(2)
        ok = c > 0.2 * r
        w = w * ok
        ref = np.where(np.abs(n[..., 0:1]) < 0.9, np.array([1.0, 0, 0]), np.array([0, 1.0, 0]))
        e1 = np.cross(n, ref)
        e1 /= np.linalg.norm(e1, axis=2, keepdims=True)
        e2 = np.cross(n, e1)
        cs = np.where(ok, c, 1.0)
        p1, p2 = (u * e1).sum(2) / cs, (u * e2).sum(2) / cs
        total = np.maximum(w.sum(1, keepdims=True), 1e-9)
        d1 = p1 - (w * p1).sum(1, keepdims=True) / total
        d2 = p2 - (w * p2).sum(1, keepdims=True) / total
        c11, c22 = (w * d1 * d1).sum(1) / total[:, 0], (w * d2 * d2).sum(1) / total[:, 0]
        c12 = (w * d1 * d2).sum(1) / total[:, 0]
        # The inverse square root of the 2 x 2 covariance C: sqrt(C) is
        # (C + sqrt(det C) I) / sqrt(trace C + 2 sqrt(det C)).
        det = np.maximum(c11 * c22 - c12 * c12, 1e-18)
        sq = np.sqrt(det)
        t = np.sqrt(np.maximum(c11 + c22 + 2 * sq, 1e-18))
        s11, s22, s12 = (c11 + sq) / t, (c22 + sq) / t, c12 / t
        idet = 1.0 / np.maximum(s11 * s22 - s12 * s12, 1e-18)
        i11, i22, i12 = s22 * idet, s11 * idet, -s12 * idet
        z1 = i11[:, None] * d1 + i12[:, None] * d2
        z2 = i12[:, None] * d1 + i22[:, None] * d2
        b1 = np.clip(((z1 + span) / (2 * span) * grid).astype(np.int64), 0, grid - 1)
        b2 = np.clip(((z2 + span) / (2 * span) * grid).astype(np.int64), 0, grid - 1)
        k = np.arange(a.shape[0])[:, None]
        hist = np.bincount((k * grid * grid + b1 * grid + b2).ravel(), weights=w.ravel(),
                           minlength=a.shape[0] * grid * grid).reshape(a.shape[0], -1)
        share = hist / total
        entropy = -(share * np.log(np.where(share > 0, share, 1))).sum(1)
        lost = 1.0 - total[:, 0] / np.maximum((wt[None] * (r > near)).sum(1), 1e-9)
        out[s:s + 256] = entropy + 5.0 * lost
    return out


def ray_pairs(cands, col, wt, eps=0.02, sep=0.1, near=0.05, origin=0.0):
    """For each candidate A, minus the weight of the pairs of clusters (at
    least `sep` apart in colour) that share a ray from A: the second within
    `eps` of the ray from A through the first, on its side of A (so lower
    is better, as `ray_entropy`). With `origin`, pairs whose own line passes
    within that distance of black do not count: the shades of one colour
    lie on a line through black, and a bright A on its extension lines them
    up as well."""
    diff = np.linalg.norm(col[:, None] - col[None], axis=2)
    apart = diff > sep
    if origin > 0:
        miss = np.linalg.norm(np.cross(col[:, None], col[None]), axis=2) / np.maximum(diff, 1e-9)
        apart = apart & (miss > origin)
    pair = wt[:, None] * wt[None] * apart
    out = np.empty(len(cands))
    for s in range(0, len(cands), 32):
        a = cands[s:s + 32]
        d = col[None] - a[:, None]
        r = np.linalg.norm(d, axis=2)
        u = d / np.maximum(r, 1e-9)[..., None]
        along = np.einsum("knc,kmc->knm", u, d)
        across = r[:, None, :] ** 2 - along ** 2
        ok = (along > 0) & (across < eps * eps) & (r[:, :, None] > near)
        out[s:s + 32] = -(ok * pair[None]).sum((1, 2))
    return out


def haze_lines_light(rgb, levels=24, weight_power=0.5, step=0.05, fine=0.01, lo_pct=50, grid=16, span=2.5,
                     centre=None, below=0.2, above=0.05, pairs=None, keep=400):
    """The haze colour (RGB) whose rays the photo's colour clusters line up on
    best: candidates every `step` from the photo's `lo_pct` percentile in
    each channel (at least 0.3) to 1, or from `below` under to `above` over
    `centre`; the best then refined every 2 `fine` within 4 `fine`. Clusters
    weigh their pixel count to the power `weight_power`. `pairs`, a dict of
    `ray_pairs`'s settings, scores by pairs on a ray instead (on the
    `keep` largest clusters)."""
    col, cnt, px = clusters(rgb, levels)
    if pairs is not None:
        order = np.argsort(-cnt)[:keep]
        col, cnt = col[order], cnt[order]
    wt = cnt ** weight_power
    if centre is None:
        lo = np.maximum(np.percentile(px, lo_pct, axis=0), 0.3)
        axes = [np.arange(np.floor(v / step) * step, 1.0 + 1e-9, step) for v in lo]
    else:
        axes = [np.arange(max(c - below, 0.3), min(c + above, 1.0) + 1e-9, step) for c in centre]

    def score(c):
        return ray_pairs(c, col, wt, **pairs) if pairs is not None else ray_entropy(c, col, wt, grid, span)

    cands = np.stack(np.meshgrid(*axes, indexing="ij"), -1).reshape(-1, 3)
    best = cands[np.argmin(score(cands))]
    f = np.arange(-2, 3) * fine * 2
    cands = np.clip(best + np.stack(np.meshgrid(f, f, f, indexing="ij"), -1).reshape(-1, 3), 0, 1)
    return cands[np.argmin(score(cands))]


def shipped_network(path):
    import torch
    torch.set_num_threads(4)
    return training.load_onnx_weights(training.build_networks()["dehaze"](), path).eval()


def photo_of(x):
    """The photo inside its black frame, H x W x 3 RGB."""
    f = FRAME
    return np.ascontiguousarray(x[:, f:-f, f:-f].numpy().transpose(1, 2, 0))


def learnt_network(path):
    """A haze network with the learnt haze colour branch (the training
    script's --colour), from its file."""
    return training.load_onnx_weights(training.build_networks()["dehaze"](look=True), path).eval()


def candidates(net, x, only=None, learnt=None):
    """Each estimate of the haze colour of the framed inputs x (RGB, one row
    per image); with `learnt` (name: network), only the shipped one and
    those networks' own."""
    import torch
    with torch.no_grad():
        shipped = net.solve(x)[1].view(-1, 3).numpy().astype(np.float64)
    c = {"shipped (haziest pixels and the perceptron)": shipped}
    if learnt is not None:
        with torch.no_grad():
            for k, other in learnt.items():
                c[k] = other.solve(x)[1].view(-1, 3).numpy().astype(np.float64)
        return c
    lines = {k: [] for k in VARIANTS if only is None or k in only}
    for i in range(len(x)):
        img = photo_of(x[i])
        for k in lines:
            kw = dict(VARIANTS[k])
            if kw.pop("around_shipped", False):
                kw["centre"] = shipped[i]
            lines[k].append(haze_lines_light(img, **kw))
    for k, v in lines.items():
        c[k] = np.array(v)
    for k in lines:
        if not VARIANTS[k].get("around_shipped"):
            c[f"mean of shipped and {k}"] = (shipped + c[k]) / 2
    if "haze lines" in lines:
        c["least of shipped and haze lines"] = np.minimum(shipped, c["haze lines"])
    return c


VARIANTS = {
    "haze lines": {},
    "haze lines, weights count": {"weight_power": 1.0},
    "haze lines, grid 24": {"grid": 24},
    "haze lines, weights count, grid 24": {"weight_power": 1.0, "grid": 24},
    "haze lines below shipped (0.2 under, 0.05 over)": {"around_shipped": True, "step": 0.025},
    "haze lines around shipped (0.1 each side)": {"around_shipped": True, "step": 0.025, "below": 0.1, "above": 0.1},
    "pairs on a ray (12 levels, eps 0.02)": {"levels": 12, "pairs": {}},
    "pairs on a ray, not through black": {"levels": 12, "pairs": {"origin": 0.1}},
}


def colours(path, learnt_paths=()):
    """The table of haze colours on validation; with `learnt_paths`, the
    learnt branches of those files instead of the hand-made estimates."""
    import torch
    net = shipped_network(path)
    learnt = {f"learnt ({os.path.basename(os.path.dirname(p)) or p})": learnt_network(p)
              for p in learnt_paths} if learnt_paths else None
    results = {}
    for name, airlight, x, y, ref, ref_light in validation():
        c = candidates(net, x, learnt=learnt)
        c["dark channel's rule at its best radius"] = ref_light
        c["true airlight"] = np.tile(airlight, (len(x), 1))
        for k, a in c.items():
            light = torch.from_numpy(a.astype(np.float32)).view(-1, 3, 1, 1)
            with torch.no_grad():
                p = psnr(net.solve(x, light)[0], y)
            results.setdefault(k, []).append((name, float(np.abs(a - airlight).mean()), p, ref))
    for k, rows in results.items():
        print(f"{k:44s} A off {np.mean([r[1] for r in rows]):.3f} | " + summary(rows), flush=True)


HELD_OUT_SETTINGS = [("thin", "_haze_thin", (0.70, 0.76, 0.82)), ("grey", "_haze", (0.85, 0.85, 0.85)),
                     ("dense", "_haze_dense", (0.90, 0.92, 0.95)), ("warm", "_haze_warm", (0.86, 0.80, 0.70))]


def held_out(path, folder, chosen, learnt_path=None):
    """The held-out crops (scripts/fixtures/retouch-images.py's files in
    `folder`): the shipped network with its own haze colour and with the
    chosen estimate (or the learnt branch of `learnt_path`), against the
    dark-channel method at its best radius."""
    import torch
    net = shipped_network(path)
    learnt = None
    if learnt_path:
        chosen = "learnt"
        learnt = {chosen: learnt_network(learnt_path)}
    f = FRAME
    print(f"{'case':18s} {'dark ch.':>8s} {'shipped':>16s} {'chosen':>16s}   A: true / shipped / chosen ({chosen})")
    totals = {"dark channel": [], "shipped": [], "chosen": []}
    off = {"shipped": [], "chosen": []}
    for photo in ("coffee", "chelsea", "astronaut"):
        clean = cv2.imread(os.path.join(folder, photo + "_clean.png"))
        if clean is None:
            raise SystemExit(f"{folder}: no {photo}_clean.png (run scripts/fixtures/retouch-images.py)")
        for name, suffix, airlight in HELD_OUT_SETTINGS:
            hazy = cv2.imread(os.path.join(folder, photo + suffix + ".png"))
            ref, _ = max(reference(hazy, clean))
            rgb = hazy[..., ::-1].astype(np.float32) / 255.0
            x = torch.from_numpy(np.pad(rgb, ((f, f), (f, f), (0, 0))).transpose(2, 0, 1).copy())[None]
            y = torch.from_numpy(np.pad(clean[..., ::-1].astype(np.float32) / 255.0,
                                        ((f, f), (f, f), (0, 0))).transpose(2, 0, 1).copy())[None]
            c = candidates(net, x, only=chosen, learnt=learnt)
            row = f"{photo + ' ' + name:18s} {ref:8.2f}"
            totals["dark channel"].append(ref)
            for tag, k in (("shipped", "shipped (haziest pixels and the perceptron)"), ("chosen", chosen)):
                light = torch.from_numpy(c[k].astype(np.float32)).view(-1, 3, 1, 1)
                with torch.no_grad():
                    p = float(psnr(net.solve(x, light)[0], y)[0])
                row += f" {p:7.2f} ({p - ref:+6.2f})"
                totals[tag].append(p)
                off[tag].append(float(np.abs(c[k][0] - np.array(airlight)).mean()))
            row += "   " + " ".join(f"{v:.2f}" for v in airlight) + " / " + " ".join(
                f"{v:.2f}" for v in c["shipped (haziest pixels and the perceptron)"][0]) + " / " + " ".join(
                f"{v:.2f}" for v in c[chosen][0])
            print(row, flush=True)
    ref = np.array(totals["dark channel"])
    print(f"mean: dark channel {ref.mean():.2f} dB; " + "; ".join(
        f"{tag} {np.mean(totals[tag]):.2f} dB, {int((np.array(totals[tag]) >= ref).sum())} of 12 won, "
        f"worst {(np.array(totals[tag]) - ref).min():+.2f}, A off {np.mean(off[tag]):.3f}" for tag in off))


def networks(paths):
    cv2.setNumThreads(4)
    sets = validation()
    for path in paths:
        dnn = cv2.dnn.readNetFromONNX(path)
        rows = []
        for name, _, x, y, ref, _ in sets:
            import torch
            outs = []
            for i in range(len(x)):
                dnn.setInput(x[i:i + 1].numpy())
                outs.append(torch.from_numpy(dnn.forward()))
            rows.append((name, None, psnr(torch.cat(outs), y), ref))
        print(f"{path}: " + summary(rows), flush=True)


CHOSEN = "mean of shipped and haze lines, weights count, grid 24"

SCALES = np.round(np.arange(0.70, 1.051, 0.025), 3)


def scale(path):
    """How much a scale of the shipped network's own haze colour could win,
    and whether the result itself tells which scale to take: too bright a
    colour darkens the result (pixels at black), too dark a one leaves haze
    (a high dark channel)."""
    import torch
    net = shipped_network(path)
    f = FRAME
    rows = []
    for name, _, x, y, ref, _ in validation():
        with torch.no_grad():
            own = net.solve(x)[1].view(-1, 3, 1, 1)
        p, black, p10, median = [], [], [], []
        for s in SCALES:
            with torch.no_grad():
                j = net.solve(x, own * float(s))[0]
            p.append(psnr(j, y))
            least = j[:, :, f:-f, f:-f].min(dim=1).values
            black.append((least <= 0.5 / 255).float().mean(dim=(1, 2)).numpy())
            dark = -torch.nn.functional.max_pool2d(-least[:, None], 15, 1, 7)[:, 0].flatten(1)
            p10.append(torch.quantile(dark, 0.1, dim=1).numpy())
            median.append(dark.median(dim=1).values.numpy())
        p, black, p10, median = (np.stack(a, 1) for a in (p, black, p10, median))
        rows += [(name, ref[i], p[i], black[i], p10[i], median[i]) for i in range(len(x))]
    one = list(SCALES).index(1.0)

    def pick(tag, choose):
        by = {}
        for name, ref, p, black, p10, median in rows:
            by.setdefault(name, ([], []))
            by[name][0].append(p[choose(p, black, p10, median)])
            by[name][1].append(ref)
        print(f"{tag:44s} " + summary([(k, None, np.array(v[0]), np.array(v[1])) for k, v in by.items()]), flush=True)

    first = lambda ok, default: int(np.argmax(ok)) if ok.any() else default  # noqa: E731
    last = lambda ok, default: int(np.nonzero(ok)[0].max()) if ok.any() else default  # noqa: E731
    pick("its own colour (scale 1)", lambda p, *_: one)
    pick("the best scale for each crop (oracle)", lambda p, *_: int(np.argmax(p)))
    for share in (0.001, 0.003, 0.01, 0.02, 0.05):
        pick(f"the largest scale with <= {share:.1%} at black", lambda p, b, *_, t=share: last(b <= t, 0))
    for level in (0.01, 0.02, 0.04, 0.06, 0.08):
        pick(f"the least scale, dark channel's p10 <= {level}",
             lambda p, b, q, m, e=level: first(q <= e, len(SCALES) - 1))
        pick(f"the least scale, dark channel's median <= {level}",
             lambda p, b, q, m, e=level: first(m <= e, len(SCALES) - 1))


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("colours", "networks", "heldout", "scale"):
        raise SystemExit(__doc__)
    if sys.argv[1] == "heldout":
        if len(sys.argv) not in (4, 5) or not os.path.isfile(sys.argv[2]) or not os.path.isdir(sys.argv[3]) or (
                len(sys.argv) == 5 and not os.path.isfile(sys.argv[4])):
            raise SystemExit("heldout SHIPPED.onnx FOLDER [LEARNT.onnx] (the fixture script's retouch folder)")
        held_out(sys.argv[2], sys.argv[3], CHOSEN, sys.argv[4] if len(sys.argv) == 5 else None)
        return
    missing = [p for p in sys.argv[2:] if not os.path.isfile(p)]
    if missing:
        raise SystemExit("no such file: " + " ".join(missing))
    if sys.argv[1] == "scale":
        scale(sys.argv[2])
    elif sys.argv[1] == "colours":
        colours(sys.argv[2], sys.argv[3:])
    else:
        networks(sys.argv[2:])


if __name__ == "__main__":
    main()
