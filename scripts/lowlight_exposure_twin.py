#!/usr/bin/python3
"""How far the exposure of a dark photo can be told from the photo itself.

For each held-out crop of the low-light tests (scripts/fixtures/retouch-images.py)
this makes its twin: the same crop made brighter in linear light until its
brightest channel value reaches white (a gain of 1 / max, which keeps every
value within range). Darkened by as many more stops as the gain, with the
same noise seed, the twin gives the same 8-bit dark file as the crop itself,
so no method, whatever it is trained on, can return different photos for the
two. The shipped low-light network is run on that file and its channel means
are compared with both originals.

Usage: lowlight_exposure_twin.py [REPO]   (python3-opencv, numpy, PIL)
"""
import os
import sys

import numpy as np
from PIL import Image

repo = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(repo, "scripts"))
sys.path.insert(0, os.path.join(repo, "scripts", "fixtures"))
import cv2  # noqa: E402
import train_retouch_networks as training  # noqa: E402
from importlib import import_module  # noqa: E402

CROPS = import_module("retouch-images").CROPS
EXPOSURES = (-1.5, -2.75, -4.0)
SEED = 7


def run(net, dark):
    """The network as the runner feeds it: sides padded to multiples of 12."""
    h, w, _ = dark.shape
    padded = np.zeros(((h + 11) // 12 * 12, (w + 11) // 12 * 12, 3), np.float32)
    padded[:h, :w] = dark
    net.setInput(padded.transpose(2, 0, 1)[None].copy())
    return np.clip(net.forward()[0].transpose(1, 2, 0)[:h, :w], 0.0, 1.0)


def main():
    net = cv2.dnn.readNetFromONNX(os.path.join(repo, "resources", "retouchmodels", "lowlight_12_12_cv.onnx"))
    print("photo      twin gain  EV     same file  means off (R G B) against the photo | against its twin")
    for name, x, y, side in CROPS:
        image = Image.open(os.path.join(repo, "tests", "data", name + ".png")).convert("RGB")
        clean = (np.asarray(image, np.float32) / 255.0)[y:y + side, x:x + side]
        linear = training.srgb_to_linear(clean)
        gain = 1.0 / float(linear.max())
        twin = training.linear_to_srgb(linear * gain)
        for ev in EXPOSURES:
            dark = training.darken(clean, ev, np.random.default_rng(SEED))
            twin_dark = training.darken(twin, ev - np.log2(gain), np.random.default_rng(SEED))
            same = np.array_equal(np.round(dark * 255), np.round(twin_dark * 255))
            out = run(net, dark)
            off = (out.mean((0, 1)) - clean.mean((0, 1))) * 255
            twin_off = (out.mean((0, 1)) - twin.mean((0, 1))) * 255
            print(f"{name:10s} x{gain:5.3f}    {ev:+5.2f}  {str(same):9s}  "
                  f"{off[0]:+6.1f} {off[1]:+6.1f} {off[2]:+6.1f} | "
                  f"{twin_off[0]:+6.1f} {twin_off[1]:+6.1f} {twin_off[2]:+6.1f}")


if __name__ == "__main__":
    main()
