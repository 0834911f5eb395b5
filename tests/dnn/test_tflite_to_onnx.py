#!/usr/bin/env python3
"""The TFLite-to-ONNX converter (scripts/tflite_to_onnx.py), one small graph
per operator kind the face landmark network uses: each graph is written as a
TFLite flatbuffer (with python3-flatbuffers' builder, after TFLite's
schema), converted, run with OpenCV's dnn module (what the application runs
it with) and compared with a NumPy evaluation of TFLite's own semantics on
random tensors: SAME padding on odd sizes and strides 2 (the extra pixel
after), dilation, depthwise multipliers, PReLU per channel, channel padding,
float16 constants widened through DEQUANTIZE, fused activations. Unknown and
custom operators are refused with their names.

With the face mesh package's folder as a second argument, the landmark
network's own operator kinds must all be among those tested here.

Usage: test_tflite_to_onnx.py SCRIPTS_DIR [PACKAGE_DIR]   (exit 0: all passed)
"""
import os
import sys
import tempfile
import unittest

import cv2
import flatbuffers
import numpy as np

sys.path.insert(0, sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..",
                                                                         "scripts"))
PACKAGE = sys.argv.pop(1) if len(sys.argv) > 1 else None
import face_mesh_package  # noqa: E402
import tflite_to_onnx as conv  # noqa: E402

# The operator kinds the cases below check.
TESTED = {"CONV_2D", "DEPTHWISE_CONV_2D", "MAX_POOL_2D", "AVERAGE_POOL_2D", "ADD", "PRELU", "PAD", "DEQUANTIZE",
          "RESHAPE"}

RNG = np.random.default_rng(60)
TYPES = {np.float32: 0, np.float16: 1, np.int32: 2}


class Graph:
    """The pieces of one TFLite model, written by to_bytes()."""

    def __init__(self):
        self.tensors = []  # (name, shape, type, buffer index)
        self.buffers = [b""]
        self.codes = []  # (builtin, custom name)
        self.ops = []  # (code index, inputs, outputs, options kind, options fields)

    def tensor(self, name, shape, value=None, dtype=np.float32):
        buf = 0
        if value is not None:
            self.buffers.append(np.ascontiguousarray(value, dtype=dtype).tobytes())
            buf = len(self.buffers) - 1
        self.tensors.append((name, list(shape), TYPES[dtype], buf))
        return len(self.tensors) - 1

    def op(self, builtin, inputs, outputs, options=None, custom=None):
        key = (builtin, custom)
        if key not in self.codes:
            self.codes.append(key)
        self.ops.append((self.codes.index(key), inputs, outputs, options))

    def to_bytes(self, inputs, outputs):
        b = flatbuffers.Builder(1024)

        def ivector(values):
            b.StartVector(4, len(values), 4)
            for v in reversed(values):
                b.PrependInt32(v)
            return b.EndVector()

        def tables(offsets):
            b.StartVector(4, len(offsets), 4)
            for o in reversed(offsets):
                b.PrependUOffsetTRelative(o)
            return b.EndVector()

        buffers = []
        for data in self.buffers:
            vec = None
            if data:
                b.StartVector(1, len(data), 16)
                for byte in reversed(data):
                    b.PrependUint8(byte)
                vec = b.EndVector()
            b.StartObject(3)
            if vec is not None:
                b.PrependUOffsetTRelativeSlot(0, vec, 0)
            buffers.append(b.EndObject())
        tensors = []
        for name, shape, ttype, buf in self.tensors:
            n, s = b.CreateString(name), ivector(shape)
            b.StartObject(8)
            b.PrependUOffsetTRelativeSlot(0, s, 0)
            b.PrependInt8Slot(1, ttype, 0)
            b.PrependUint32Slot(2, buf, 0)
            b.PrependUOffsetTRelativeSlot(3, n, 0)
            tensors.append(b.EndObject())
        ops = []
        for code, ins, outs, options in self.ops:
            opt = None
            if options:
                kind, fields = options
                b.StartObject(len(fields))
                for slot, (fmt, value) in enumerate(fields):
                    {"b": b.PrependInt8Slot, "i": b.PrependInt32Slot}[fmt](slot, value, 0 if fmt == "b" else -1)
                opt = b.EndObject()
            vi, vo = ivector(ins), ivector(outs)
            b.StartObject(5)
            b.PrependUint32Slot(0, code, 0)
            b.PrependUOffsetTRelativeSlot(1, vi, 0)
            b.PrependUOffsetTRelativeSlot(2, vo, 0)
            if opt is not None:
                b.PrependUint8Slot(3, options[0], 0)
                b.PrependUOffsetTRelativeSlot(4, opt, 0)
            ops.append(b.EndObject())
        codes = []
        for builtin, custom in self.codes:
            cname = b.CreateString(custom) if custom else None
            b.StartObject(4)
            b.PrependInt8Slot(0, min(builtin, 127), 0)
            if cname is not None:
                b.PrependUOffsetTRelativeSlot(1, cname, 0)
            b.PrependInt32Slot(2, 1, 1)
            b.PrependInt32Slot(3, builtin, 0)
            codes.append(b.EndObject())
        vt, vin, vout, vops = tables(tensors), ivector(inputs), ivector(outputs), tables(ops)
        b.StartObject(5)
        b.PrependUOffsetTRelativeSlot(0, vt, 0)
        b.PrependUOffsetTRelativeSlot(1, vin, 0)
        b.PrependUOffsetTRelativeSlot(2, vout, 0)
        b.PrependUOffsetTRelativeSlot(3, vops, 0)
        graph = b.EndObject()
        vcodes, vgraphs, vbufs = tables(codes), tables([graph]), tables(buffers)
        b.StartObject(5)
        b.PrependUint32Slot(0, 3, 0)
        b.PrependUOffsetTRelativeSlot(1, vcodes, 0)
        b.PrependUOffsetTRelativeSlot(2, vgraphs, 0)
        b.PrependUOffsetTRelativeSlot(4, vbufs, 0)
        b.Finish(b.EndObject())
        return bytes(b.Output())


# Options tables, fields in schema order: (union type, [(format, value)...]).
def conv_options(padding, stride, act=0, dilation=1):
    return (1, [("b", padding), ("i", stride), ("i", stride), ("b", act), ("i", dilation), ("i", dilation)])


def depthwise_options(padding, stride, multiplier, act=0):
    return (2, [("b", padding), ("i", stride), ("i", stride), ("i", multiplier), ("b", act), ("i", 1), ("i", 1)])


def pool_options(padding, stride, size, act=0):
    return (5, [("b", padding), ("i", stride), ("i", stride), ("i", size), ("i", size), ("b", act)])


def add_options(act):
    return (11, [("b", act)])


# NumPy evaluations of TFLite's operators, NHWC.
def same_pad(size, k, s, d=1):
    return conv.same_pads(size, k, s, d)


def pad_input(x, kh, kw, s, padding, d=1, value=0.0):
    if padding == conv.VALID:
        return x
    t, btm = same_pad(x.shape[1], kh, s, d)
    le, r = same_pad(x.shape[2], kw, s, d)
    return np.pad(x, ((0, 0), (t, btm), (le, r), (0, 0)), constant_values=value)


def ref_conv(x, w, bias, s, padding, d=1):
    o, kh, kw, _ = w.shape
    xp = pad_input(x, kh, kw, s, padding, d)
    oh = (xp.shape[1] - (kh - 1) * d - 1) // s + 1
    ow = (xp.shape[2] - (kw - 1) * d - 1) // s + 1
    out = np.zeros((1, oh, ow, o), np.float64)
    for i in range(oh):
        for j in range(ow):
            patch = xp[0, i * s:i * s + (kh - 1) * d + 1:d, j * s:j * s + (kw - 1) * d + 1:d, :]
            out[0, i, j] = np.tensordot(w, patch, axes=([1, 2, 3], [0, 1, 2])) + bias
    return out


def ref_depthwise(x, w, bias, s, padding, mult):
    _, kh, kw, oc = w.shape
    xp = pad_input(x, kh, kw, s, padding)
    oh = (xp.shape[1] - kh) // s + 1
    ow = (xp.shape[2] - kw) // s + 1
    out = np.zeros((1, oh, ow, oc))
    for c in range(oc):
        for i in range(oh):
            for j in range(ow):
                out[0, i, j, c] = np.sum(xp[0, i * s:i * s + kh, j * s:j * s + kw, c // mult] * w[0, :, :, c]) + bias[c]
    return out


def ref_pool(x, k, s, padding, kind):
    value = -np.inf if kind == "max" else np.nan
    xp = pad_input(x, k, k, s, padding, value=value)
    oh = (xp.shape[1] - k) // s + 1
    ow = (xp.shape[2] - k) // s + 1
    out = np.zeros((1, oh, ow, x.shape[3]))
    for i in range(oh):
        for j in range(ow):
            patch = xp[0, i * s:i * s + k, j * s:j * s + k, :]
            out[0, i, j] = patch.max(axis=(0, 1)) if kind == "max" else np.nanmean(patch, axis=(0, 1))
    return out


def run(graph, inputs, outputs, feed):
    """The converted graph's outputs for NHWC inputs, through cv::dnn."""
    model = conv.convert(graph.to_bytes(inputs, outputs))
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "m.onnx")
        import onnx
        onnx.save(model, path)
        net = cv2.dnn.readNetFromONNX(path)
        for name, value in feed.items():
            net.setInput(np.ascontiguousarray(value.transpose(0, 3, 1, 2)).astype(np.float32), name)
        names = [o.name for o in model.graph.output]
        return [np.asarray(r) for r in net.forward(names)]


class ConverterTest(unittest.TestCase):
    def check(self, got, want, tol=1e-4):
        self.assertEqual(tuple(got.shape), tuple(want.shape))
        np.testing.assert_allclose(got, want, atol=tol, rtol=1e-4)

    def test_conv_same_padding_strides_dilation_and_fused_relu(self):
        # Random weights make values far beyond the clip bounds, so both
        # sides of each clip are seen.
        for (h, w_, k, s, padding, d, act) in [(7, 9, 3, 2, conv.SAME, 1, 1), (8, 8, 2, 2, conv.SAME, 1, 0),
                                               (6, 7, 3, 1, conv.VALID, 1, 3), (9, 9, 3, 1, conv.SAME, 2, 2)]:
            g = Graph()
            x = RNG.standard_normal((1, h, w_, 3)).astype(np.float32)
            wt = RNG.standard_normal((4, k, k, 3)).astype(np.float32)
            bias = RNG.standard_normal(4).astype(np.float32)
            xi = g.tensor("x", x.shape)
            wi = g.tensor("w", wt.shape, wt)
            bi = g.tensor("b", bias.shape, bias)
            want = ref_conv(x.astype(np.float64), wt, bias, s, padding, d)
            if act == 1:
                want = np.maximum(want, 0)
            elif act == 3:
                want = np.clip(want, 0, 6)
            elif act == 2:
                want = np.clip(want, -1, 1)
            yi = g.tensor("y", want.shape)
            g.op(conv.CONV_2D, [xi, wi, bi], [yi], conv_options(padding, s, act, d))
            self.check(run(g, [xi], [yi], {"t0_x": x})[0], want)

    def test_float16_weights_are_widened_through_dequantize(self):
        g = Graph()
        x = RNG.standard_normal((1, 5, 5, 2)).astype(np.float32)
        w16 = RNG.standard_normal((3, 1, 1, 2)).astype(np.float16)
        b16 = RNG.standard_normal(3).astype(np.float16)
        xi = g.tensor("x", x.shape)
        w16i = g.tensor("w16", w16.shape, w16, np.float16)
        b16i = g.tensor("b16", b16.shape, b16, np.float16)
        wi, bi = g.tensor("w", w16.shape), g.tensor("b", b16.shape)
        g.op(conv.DEQUANTIZE, [w16i], [wi])
        g.op(conv.DEQUANTIZE, [b16i], [bi])
        want = ref_conv(x.astype(np.float64), w16.astype(np.float32), b16.astype(np.float32), 1, conv.VALID)
        yi = g.tensor("y", want.shape)
        g.op(conv.CONV_2D, [xi, wi, bi], [yi], conv_options(conv.VALID, 1))
        self.check(run(g, [xi], [yi], {"t0_x": x})[0], want)

    def test_depthwise_with_multiplier_and_same_padding(self):
        for mult, s in [(1, 2), (2, 1)]:
            g = Graph()
            x = RNG.standard_normal((1, 7, 6, 3)).astype(np.float32)
            wt = RNG.standard_normal((1, 3, 3, 3 * mult)).astype(np.float32)
            bias = RNG.standard_normal(3 * mult).astype(np.float32)
            xi, wi, bi = g.tensor("x", x.shape), g.tensor("w", wt.shape, wt), g.tensor("b", bias.shape, bias)
            want = ref_depthwise(x.astype(np.float64), wt, bias, s, conv.SAME, mult)
            yi = g.tensor("y", want.shape)
            g.op(conv.DEPTHWISE_CONV_2D, [xi, wi, bi], [yi], depthwise_options(conv.SAME, s, mult))
            self.check(run(g, [xi], [yi], {"t0_x": x})[0], want)

    def test_pools_with_same_padding_on_odd_sizes(self):
        for code, kind in [(conv.MAX_POOL_2D, "max"), (conv.AVERAGE_POOL_2D, "avg")]:
            for padding in (conv.SAME, conv.VALID):
                g = Graph()
                x = RNG.standard_normal((1, 7, 5, 2)).astype(np.float32)
                xi = g.tensor("x", x.shape)
                want = ref_pool(x.astype(np.float64), 2, 2, padding, kind)
                yi = g.tensor("y", want.shape)
                g.op(code, [xi], [yi], pool_options(padding, 2, 2))
                self.check(run(g, [xi], [yi], {"t0_x": x})[0], want)

    def test_prelu_per_channel_add_and_channel_padding(self):
        # The network's residual block: PReLU, PAD of the channels, ADD.
        g = Graph()
        x = RNG.standard_normal((1, 4, 4, 3)).astype(np.float32)
        r = RNG.standard_normal((1, 4, 4, 5)).astype(np.float32)
        alpha = RNG.uniform(0.05, 0.5, (1, 1, 3)).astype(np.float32)
        pads = np.array([[0, 0], [0, 0], [0, 0], [0, 2]], np.int32)
        xi, ri = g.tensor("x", x.shape), g.tensor("r", r.shape)
        ai = g.tensor("alpha", alpha.shape, alpha)
        pi = g.tensor("pads", pads.shape, pads, np.int32)
        p1, p2, yi = g.tensor("p1", x.shape), g.tensor("p2", r.shape), g.tensor("y", r.shape)
        g.op(conv.PRELU, [xi, ai], [p1])
        g.op(conv.PAD, [p1, pi], [p2])
        g.op(conv.ADD, [p2, ri], [yi], add_options(1))
        pre = np.maximum(x, 0) + alpha * np.minimum(x, 0)
        want = np.maximum(np.pad(pre, ((0, 0), (0, 0), (0, 0), (0, 2))) + r, 0)
        self.check(run(g, [xi, ri], [yi], {"t0_x": x, "t1_r": r})[0], want)

    def test_spatial_padding_and_flattening_reshape(self):
        g = Graph()
        x = RNG.standard_normal((1, 2, 3, 2)).astype(np.float32)
        pads = np.array([[0, 0], [1, 0], [0, 2], [0, 0]], np.int32)
        xi, pi = g.tensor("x", x.shape), g.tensor("pads", pads.shape, pads, np.int32)
        yi = g.tensor("y", (1, 3, 5, 2))
        g.op(conv.PAD, [xi, pi], [yi])
        want = np.pad(x, ((0, 0), (1, 0), (0, 2), (0, 0)))
        self.check(run(g, [xi], [yi], {"t0_x": x})[0], want)
        g = Graph()
        x = RNG.standard_normal((1, 1, 1, 6)).astype(np.float32)
        shape = np.array([1, 6], np.int32)
        xi, si, yi = g.tensor("x", x.shape), g.tensor("shape", shape.shape, shape, np.int32), g.tensor("y", (1, 6))
        g.op(conv.RESHAPE, [xi, si], [yi])
        self.check(run(g, [xi], [yi], {"t0_x": x})[0].reshape(1, 6), x.reshape(1, 6))

    def test_unknown_and_custom_operators_are_refused_by_name(self):
        for builtin, custom, name in [(25, None, "SOFTMAX"), (conv.CUSTOM, "Landmarks2TransformMatrix",
                                                                "Landmarks2TransformMatrix"), (200, None, "BUILTIN_200")]:
            g = Graph()
            xi, yi = g.tensor("x", (1, 2, 2, 1)), g.tensor("y", (1, 2, 2, 1))
            g.op(builtin, [xi], [yi], custom=custom)
            with self.assertRaises(conv.ConversionError) as e:
                conv.convert(g.to_bytes([xi], [yi]))
            self.assertIn(name, str(e.exception))

    @unittest.skipUnless(PACKAGE and os.path.isdir(PACKAGE), "no face mesh package")
    def test_every_operator_kind_of_the_landmark_network_is_tested(self):
        _, operators, _, _ = conv.read_model(face_mesh_package.asset(PACKAGE, "face_landmark.tflite"))
        kinds = {op["code"][0] for op in operators}
        self.assertTrue(kinds <= TESTED, kinds - TESTED)
        self.assertIn("PRELU", kinds)

    def test_a_damaged_model_is_refused(self):
        g = Graph()
        xi, yi = g.tensor("x", (1, 2, 2, 1)), g.tensor("y", (1, 2, 2, 1))
        g.op(conv.PRELU, [xi, xi], [yi])
        whole = g.to_bytes([xi], [yi])
        for damaged in (b"not a model", b"\xff" * 64, whole[:len(whole) // 3]):
            with self.assertRaises(conv.ConversionError):
                conv.convert(damaged)


if __name__ == "__main__":
    unittest.main(verbosity=1)
