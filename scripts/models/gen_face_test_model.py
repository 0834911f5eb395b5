#!/usr/bin/env python3
"""Writes the face-detector test model: the real input (1x3x640x640, named
"images") and a constant 1x25200x16 output with planted rows, so that the
rectangles the detector reports are known exactly.

The graph keeps the input in play (a slice of it times zero) so that OpenCV's
importer sees an ordinary network: out = reshape(slice(slice(x)) * 0 + planted).

Every row not planted has objectness logit -20 (logistic about 2e-9). Planted
box coordinates use the logits 0 and 20 only, whose logistic values are
exactly 0.5 and 1.0 in single precision, so centres and sizes are exact
binary fractions. The threshold-edge rows use the float whose logistic is
exactly 0.3f (-0x1.b1d106p-1).

Usage: gen_face_test_model.py OUT.onnx
"""
import math
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

ROWS, VALUES = 25200, 16
CELLS = [80, 40, 20]
EDGE = float.fromhex("-0x1.b1d106p-1")  # logistic(EDGE) == 0.3f


def logit(p):
    return math.log(p / (1.0 - p))


def row_index(level, anchor, y, x):
    offset = sum(3 * c * c for c in CELLS[:level])
    return offset + anchor * CELLS[level] ** 2 + y * CELLS[level] + x


# (name, level, anchor, y, x, centre logit, size logits (w, h), objectness, face score)
PLANTED = [
    ("A", 1, 2, 15, 20, 0.0, (0.0, 0.0), 20.0, logit(0.95)),
    ("A-duplicate", 1, 2, 15, 21, 0.0, (0.0, 0.0), 20.0, logit(0.80)),
    ("small", 1, 0, 30, 30, 0.0, (0.0, 0.0), 20.0, logit(0.90)),
    ("B", 2, 0, 10, 4, 0.0, (0.0, 0.0), 20.0, logit(0.70)),
    ("C-left-edge", 2, 0, 2, 0, 0.0, (0.0, 0.0), 20.0, logit(0.60)),
    ("E-tall", 1, 1, 25, 35, 0.0, (0.0, 20.0), 20.0, logit(0.50)),
    ("objectness-edge", 2, 2, 15, 15, 0.0, (0.0, 0.0), EDGE, logit(0.99)),
    ("score-edge", 2, 1, 3, 10, 0.0, (0.0, 0.0), 20.0, EDGE),
]


def planted_output():
    out = np.zeros((ROWS, VALUES), dtype=np.float32)
    out[:, 4] = -20.0
    out[:, 15] = -20.0
    for _, level, anchor, y, x, centre, (sw, sh), obj, score in PLANTED:
        r = out[row_index(level, anchor, y, x)]
        r[0] = r[1] = centre
        r[2], r[3] = sw, sh
        r[4] = obj
        r[15] = score
    return out.reshape(1, 1, ROWS * VALUES)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    total = ROWS * VALUES
    x = helper.make_tensor_value_info("images", TensorProto.FLOAT, [1, 3, 640, 640])
    y = helper.make_tensor_value_info("output", TensorProto.FLOAT, [1, ROWS, VALUES])
    inits = [
        numpy_helper.from_array(np.array([1, 3, 640 * 640], dtype=np.int64), "flat_shape"),
        numpy_helper.from_array(np.array([0], dtype=np.int64), "start"),
        numpy_helper.from_array(np.array([total], dtype=np.int64), "end_values"),
        numpy_helper.from_array(np.array([2], dtype=np.int64), "axis_values"),
        numpy_helper.from_array(np.array([1], dtype=np.int64), "end_channels"),
        numpy_helper.from_array(np.array([1], dtype=np.int64), "axis_channels"),
        numpy_helper.from_array(np.array(0.0, dtype=np.float32), "zero"),
        numpy_helper.from_array(planted_output(), "planted"),
        numpy_helper.from_array(np.array([1, ROWS, VALUES], dtype=np.int64), "out_shape"),
    ]
    nodes = [
        helper.make_node("Reshape", ["images", "flat_shape"], ["flat"]),
        # One axis per slice: OpenCV 4.6 mis-sizes a two-axis slice here.
        helper.make_node("Slice", ["flat", "start", "end_values", "axis_values"], ["values"]),
        helper.make_node("Slice", ["values", "start", "end_channels", "axis_channels"], ["part"]),
        helper.make_node("Mul", ["part", "zero"], ["nothing"]),
        helper.make_node("Add", ["nothing", "planted"], ["rows"]),
        helper.make_node("Reshape", ["rows", "out_shape"], ["output"]),
    ]
    graph = helper.make_graph(nodes, "planted_faces", [x], [y], inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)], producer_name="pictavo-tests")
    model.ir_version = 6
    onnx.checker.check_model(model)
    onnx.save(model, sys.argv[1])


if __name__ == "__main__":
    main()
