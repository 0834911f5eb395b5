#!/usr/bin/python3
"""The low-light network's figures on the held-out crops of the tests, with
its own exposure guess and with the true gain given instead: which of its
faults is the guess and which the refinement.

The dark crops are made as the tests' fixtures make them
(scripts/fixtures/retouch-images.py: the same crops, seeds and order); the
network is the ONNX file the training script wrote, its layers put into the
design it was trained as (LOWLIGHT_DESIGNS). For each crop and exposure it
prints the guessed exposure, PSNR against the clean crop and a gamma 2.2
lift's, and how far each channel's mean lies from the clean crop's (8-bit
levels) with the guess and at the true gain.

Usage: lowlight_heldout.py [ONNX [DESIGN]]   (python3-torch, python3-onnx, numpy, PIL)
"""
import os
import sys

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "fixtures"))
import train_retouch_networks as training  # noqa: E402
from importlib import import_module  # noqa: E402

fixtures = import_module("retouch-images")


def heldout_cases():
    """(name, EV, dark, clean) for every held-out crop and exposure, made as
    the fixture script makes them."""
    data = os.path.join(here, "..", "tests", "data")
    cases = []
    for index, (name, x, y, side) in enumerate(fixtures.CROPS):
        photo = training.load_rgb(os.path.join(data, name + ".png"))
        clean = training.quantize(photo[y:y + side, x:x + side])
        rng = np.random.default_rng(100 + index)
        training.add_noise(clean, 15.0, rng)
        training.add_noise(clean, 25.0, rng)
        for ev in (-1.5, -2.75, -4.0):
            cases.append((name, ev, training.darken(clean, ev, rng), clean))
    return cases


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "retouchmodels",
                                                              "lowlight_12_12_cv.onnx")
    design = sys.argv[2] if len(sys.argv) > 2 else "shipped"
    if design not in training.LOWLIGHT_DESIGNS:
        raise SystemExit(f"no design {design} (one of {', '.join(sorted(training.LOWLIGHT_DESIGNS))})")
    if not os.path.isfile(path):
        raise SystemExit(f"{path}: no such file")
    net = training.load_onnx_weights(training.lowlight_network(training.LOWLIGHT_DESIGNS[design]), path)
    net.eval()
    training.lowlight_validation(net, heldout_cases(), label="held out")


if __name__ == "__main__":
    main()
