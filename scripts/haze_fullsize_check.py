#!/usr/bin/python3
"""The haze networks at a user's photo size, on validation photos only: OpenCV's
building and fruits enlarged to 3000 pixels on the longer side, hazed at the
four validation settings of the training script (its haze, a seeded stream,
and a plain vertical gradient of depth, farthest at the top, as the
benchmark's),
each network FILE through OpenCV's dnn in the runner's 64-pixel frame, against
the dark-channel method at its best radius (scripts/haze_colour_study.py's
port of it). The crops the networks are chosen on are 128 to 256 pixels; the
runner takes photos up to 5.76 megapixels whole.
  haze_fullsize_check.py FILE..."""
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import train_retouch_networks as training
import haze_colour_study as study
cv2.setNumThreads(5)
F = 64
photos = ["building.jpg", "fruits.jpg"]
if len(sys.argv) < 2 or not all(os.path.isfile(p) for p in sys.argv[1:]):
    raise SystemExit(__doc__)
nets = [(p, cv2.dnn.readNetFromONNX(p)) for p in sys.argv[1:]]
rng = np.random.default_rng(31)
res = {p: [] for p, _ in nets}
refs = []
for name in photos:
    bgr = cv2.imread(os.path.join(training.OPENCV_DATA, name))
    s = 3000 / max(bgr.shape[:2])
    big = cv2.resize(bgr, (round(bgr.shape[1] * s), round(bgr.shape[0] * s)), interpolation=cv2.INTER_CUBIC)
    clean = big[..., ::-1].astype(np.float32) / 255.0
    for setting, beta, airlight in training.HAZE_VALIDATION_SETTINGS:
        for kind in ("field", "gradient"):
            if kind == "field":
                hazy = training.haze(clean, rng, beta=beta, airlight=airlight)
            else:
                t = np.exp(-beta * (1.0 - np.arange(clean.shape[0]) / clean.shape[0]))[:, None, None]
                hazy = training.quantize(clean * t + np.asarray(airlight, np.float32) * (1.0 - t))
            hazy = hazy.astype(np.float32)
            ref = max(p for p, _ in study.reference(np.round(hazy[..., ::-1] * 255).astype(np.uint8), big))
            refs.append(ref)
            row = f"{name:14s} {setting:6s} {kind:8s} dark channel {ref:6.2f}"
            x = np.pad(hazy, ((F, F), (F, F), (0, 0))).transpose(2, 0, 1)[None].copy()
            for p, net in nets:
                net.setInput(x)
                out = np.clip(net.forward()[0, :, F:-F, F:-F].transpose(1, 2, 0), 0, 1)
                q = cv2.PSNR(np.round(out[..., ::-1] * 255).astype(np.uint8), big)
                res[p].append(q)
                row += f" | {q:6.2f} ({q - ref:+5.2f})"
            print(row, flush=True)
refs = np.array(refs)
for p, v in res.items():
    v = np.array(v)
    print(f"{p}: mean {v.mean():.2f} (dark channel {refs.mean():.2f}), won {(v >= refs).sum()} of {len(v)}, "
          f"worst {(v - refs).min():+.2f}")
