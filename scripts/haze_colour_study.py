#!/usr/bin/python3
"""How good the haze network's haze colour A is, on the dehazer's four
validation photos only (never the held-out ones): 256 x 256 crops at full and
half size in the runner's 64-pixel black frame (16 a setting), hazed at the
four validation settings, each against the project's dark-channel haze
remover at its best radius (a numpy port of it: its atmospheric light from the
non-overlapping R x R block of the least channel with the largest mean less
deviation, transmission from luminance through the fast guided filter, the
0.7 gamma table; on the held-out fixtures it gives the C++ figures to 0.01 dB).

  colours SHIPPED.onnx   the error of A as the shipped network guesses it, as
                         the block rule gives it at several R and steepness,
                         and combinations; and the validation PSNR of the
                         shipped network with each A swapped in (no training)
  networks FILE...       each haze network through OpenCV's dnn, as the
                         runner runs it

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


def dark_channel(bgr, radius, t0=0.1, omega=0.95, eps=1e-5):
    """The dark-channel haze remover on an 8-bit BGR image: result and light."""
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
    return GAMMA[np.clip(np.round((f - l32) / t + l32), 0, 255).astype(np.uint8)], light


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
        ref = []
        for i in range(len(x)):
            hazy, clean = to_bgr8(x[i, :, f:-f, f:-f]), to_bgr8(y[i, :, f:-f, f:-f])
            ref.append(max(cv2.PSNR(dark_channel(hazy, r)[0], clean) for r in RADII))
        out.append((name, np.array(airlight, np.float32), x, y, np.array(ref)))
    return out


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


def colours(shipped):
    import onnx
    import torch
    import torch.nn.functional as F
    from onnx import numpy_helper
    torch.set_num_threads(4)
    net = training.load_onnx_weights(training.build_networks()["dehaze"](), shipped).eval()
    stored = {i.name: torch.from_numpy(numpy_helper.to_array(i).copy()) for i in onnx.load(shipped).graph.initializer}
    if stored["light1.weight"].shape[1] != 11:
        raise SystemExit(f"{shipped}: not a haze network of the former design")

    def former(x):
        """The shipped network's A: the haziest pixels' colour and its
        perceptron's correction."""
        near, wide = net.least(x), net.least(x, 3 * net.patch)
        soft = net.haziest(x, near)
        g = torch.cat([F.adaptive_max_pool2d(x, 1), F.adaptive_max_pool2d(near, 1),
                       F.adaptive_max_pool2d(wide, 1), soft, net.haziest(x, wide)], 1)
        h = F.relu(F.conv2d(g, stored["light1.weight"], stored["light1.bias"]))
        a = soft + 0.3 * torch.tanh(F.conv2d(h, stored["light2.weight"], stored["light2.bias"]))
        return 0.3 + F.relu(a - 0.3) - F.relu(a - 1.0), soft

    def block(x, r, steep):
        net.block_steep = steep
        return net.brightest_plain_blocks(x, net.least_channel(x), r)[0]

    results = {}
    for name, airlight, x, y, ref in validation():
        truth = torch.from_numpy(airlight).view(1, 3, 1, 1)
        with torch.no_grad():
            shipped_a, soft = former(x)
            c = {"shipped": shipped_a, "haziest pixels alone": soft}
            for r in (2, 3, 4, 8, 15, 30, 60):
                for steep in (50.0, 200.0, 1000.0):
                    c[f"blocks R {r}, steepness {steep:.0f}"] = block(x, r, steep)
            for r in (3, 8, 15):
                c[f"least of shipped and R {r}"] = torch.minimum(shipped_a, c[f"blocks R {r}, steepness 200"])
            c["mean of shipped and R 8"] = (shipped_a + c["blocks R 8, steepness 200"]) / 2
            c["R 3 + shipped correction"] = c["blocks R 3, steepness 200"] + shipped_a - soft
            c["true airlight"] = truth.expand_as(shipped_a)
            for k, a in c.items():
                results.setdefault(k, []).append((name, float((a - truth).abs().mean()), psnr(net.solve(x, a)[0], y), ref))
    for k, rows in results.items():
        print(f"{k:30s} A off {np.mean([r[1] for r in rows]):.3f} | " + summary(rows), flush=True)


def networks(paths):
    cv2.setNumThreads(4)
    sets = validation()
    for path in paths:
        dnn = cv2.dnn.readNetFromONNX(path)
        rows = []
        for name, _, x, y, ref in sets:
            import torch
            outs = []
            for i in range(len(x)):
                dnn.setInput(x[i:i + 1].numpy())
                outs.append(torch.from_numpy(dnn.forward()))
            rows.append((name, None, psnr(torch.cat(outs), y), ref))
        print(f"{path}: " + summary(rows), flush=True)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("colours", "networks"):
        raise SystemExit(__doc__)
    missing = [p for p in sys.argv[2:] if not os.path.isfile(p)]
    if missing:
        raise SystemExit("no such file: " + " ".join(missing))
    if sys.argv[1] == "colours":
        colours(sys.argv[2])
    else:
        networks(sys.argv[2:])


if __name__ == "__main__":
    main()
