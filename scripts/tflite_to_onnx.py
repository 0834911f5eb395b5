#!/usr/bin/env python3
"""Converts a TensorFlow Lite model (a flatbuffer) into an ONNX graph with the
same weights, for OpenCV's dnn module and onnxruntime.

The flatbuffer is read table by table after TensorFlow Lite's public schema
(schema.fbs): Model {version, operator_codes, subgraphs, description,
buffers}, SubGraph {tensors, inputs, outputs, operators}, Tensor {shape, type,
buffer, name}, Operator {opcode_index, inputs, outputs, builtin_options_type,
builtin_options}, OperatorCode {deprecated_builtin_code, custom_code, version,
builtin_code}, Buffer {data}. Field n of a table sits at vtable slot 4 + 2n.

Operators converted (the ones the face landmark network uses):
  CONV_2D, DEPTHWISE_CONV_2D  -> Conv (group = channels for the depthwise
                                 kind), TFLite SAME padding written out as
                                 explicit pads (the extra pixel, when the
                                 total is odd, after), dilations kept
  MAX_POOL_2D, AVERAGE_POOL_2D -> MaxPool / AveragePool, same padding rule
                                 (an average over SAME padding counts only the
                                 real pixels, as TFLite does)
  ADD                          -> Add
  PRELU                        -> PRelu, the slope per channel moved to the
                                 channel axis
  PAD                          -> Pad (constant 0), pads reordered to NCHW
  DEQUANTIZE                   -> folded: float16 constants widened to float32
  RESHAPE                      -> Reshape (only to flatten: see below)
  a fused RELU / RELU6 / RELU_N1_TO_1 -> Relu after the node (the clipped
                                 ones as relu(x - lo) - relu(x - hi) + lo)
Any other operator, a custom operator, a quantised (integer) tensor or a
second subgraph is refused with its name.

Layout: TFLite is NHWC, ONNX NCHW. The graph's inputs are taken NCHW (what
cv::dnn::blobFromImage gives); every 4-D output is turned back to NHWC by a
Transpose, so the outputs have the shapes and order of the TFLite model.

Usage: tflite_to_onnx.py MODEL.tflite OUT.onnx
       tflite_to_onnx.py --package DIR NAME.tflite OUT.onnx
           (the model packed in the face mesh npm package in DIR)
"""
import os
import struct
import sys

import flatbuffers
import flatbuffers.encode
import flatbuffers.packer
import flatbuffers.table
import numpy as np
import onnx
from flatbuffers import number_types
from onnx import TensorProto, helper, numpy_helper

OPSET = 11
IR_VERSION = 6

# BuiltinOperator values of the schema.
BUILTIN_NAMES = {
    0: "ADD", 1: "AVERAGE_POOL_2D", 2: "CONCATENATION", 3: "CONV_2D", 4: "DEPTHWISE_CONV_2D",
    5: "DEPTH_TO_SPACE", 6: "DEQUANTIZE", 7: "EMBEDDING_LOOKUP", 8: "FLOOR", 9: "FULLY_CONNECTED",
    10: "HASHTABLE_LOOKUP", 11: "L2_NORMALIZATION", 12: "L2_POOL_2D", 13: "LOCAL_RESPONSE_NORMALIZATION",
    14: "LOGISTIC", 15: "LSH_PROJECTION", 16: "LSTM", 17: "MAX_POOL_2D", 18: "MUL", 19: "RELU",
    20: "RELU_N1_TO_1", 21: "RELU6", 22: "RESHAPE", 23: "RESIZE_BILINEAR", 24: "RNN", 25: "SOFTMAX",
    26: "SPACE_TO_DEPTH", 27: "SVDF", 28: "TANH", 32: "CUSTOM", 34: "PAD", 39: "TRANSPOSE", 40: "MEAN",
    41: "SUB", 42: "DIV", 49: "SPLIT", 53: "CAST", 54: "PRELU", 55: "MAXIMUM", 60: "PADV2",
    97: "RESIZE_NEAREST_NEIGHBOR", 98: "LEAKY_RELU", 114: "QUANTIZE", 117: "HARD_SWISH",
}
ADD, AVERAGE_POOL_2D, CONV_2D, DEPTHWISE_CONV_2D, DEQUANTIZE, MAX_POOL_2D, PAD, PRELU, RESHAPE = (
    0, 1, 3, 4, 6, 17, 34, 54, 22)
CUSTOM = 32

# TensorType values.
FLOAT32, FLOAT16, INT32, INT64 = 0, 1, 2, 4
TENSOR_TYPE_NAMES = {0: "FLOAT32", 1: "FLOAT16", 2: "INT32", 3: "UINT8", 4: "INT64", 5: "STRING",
                     6: "BOOL", 7: "INT16", 9: "INT8", 10: "FLOAT64"}
NUMPY_TYPES = {FLOAT32: np.float32, FLOAT16: np.float16, INT32: np.int32, INT64: np.int64}

# Padding and ActivationFunctionType values.
SAME, VALID = 0, 1
ACT_NONE, ACT_RELU, ACT_RELU_N1_TO_1, ACT_RELU6 = 0, 1, 2, 3


SCALAR_FLAGS = {"b": number_types.Int8Flags, "B": number_types.Uint8Flags, "i": number_types.Int32Flags,
                "I": number_types.Uint32Flags}


class ConversionError(Exception):
    pass


class Table:
    """One flatbuffer table (python3-flatbuffers' reader), by field number."""

    def __init__(self, buf, pos):
        self.t = flatbuffers.table.Table(buf, pos)

    def _slot(self, field):
        return self.t.Offset(4 + 2 * field)

    def scalar(self, field, fmt, default=0):
        off = self._slot(field)
        return self.t.Get(SCALAR_FLAGS[fmt], self.t.Pos + off) if off else default

    def table(self, field):
        off = self._slot(field)
        return Table(self.t.Bytes, self.t.Indirect(self.t.Pos + off)) if off else None

    def _vector(self, field):
        off = self._slot(field)
        if not off:
            return None, 0
        return self.t.Vector(off), self.t.VectorLen(off)

    def vector(self, field, fmt):
        start, n = self._vector(field)
        if start is None:
            return []
        return list(struct.unpack_from("<%d%s" % (n, fmt), self.t.Bytes, start))

    def bytes(self, field):
        start, n = self._vector(field)
        return b"" if start is None else bytes(self.t.Bytes[start:start + n])

    def tables(self, field):
        start, n = self._vector(field)
        if start is None:
            return []
        return [Table(self.t.Bytes, self.t.Indirect(start + 4 * k)) for k in range(n)]

    def string(self, field):
        return self.bytes(field).decode("utf-8", "replace")


def read_model(data):
    """The model's operator names, tensors, operators, inputs and outputs."""
    buf = bytes(data)
    if len(buf) < 8:
        raise ConversionError("not a TensorFlow Lite model: %d bytes" % len(buf))
    try:
        return read_tables(buf)
    except (struct.error, IndexError, ValueError) as e:
        raise ConversionError("not a TensorFlow Lite model, or a damaged one (%s)" % e)


def read_tables(buf):
    model = Table(buf, flatbuffers.encode.Get(flatbuffers.packer.uoffset, buf, 0))
    codes = []
    for code in model.tables(1):
        builtin = max(code.scalar(0, "b"), code.scalar(3, "i"))
        if builtin == CUSTOM:
            codes.append(("CUSTOM", code.string(1)))
        else:
            codes.append((BUILTIN_NAMES.get(builtin, "BUILTIN_%d" % builtin), builtin))
    buffers = [b.bytes(0) for b in model.tables(4)]
    subgraphs = model.tables(2)
    if len(subgraphs) != 1:
        raise ConversionError("%d subgraphs; only one is converted" % len(subgraphs))
    graph = subgraphs[0]
    tensors = []
    for t in graph.tables(0):
        ttype = t.scalar(1, "b")
        if ttype not in NUMPY_TYPES:
            raise ConversionError("tensor %s of type %s is not converted" %
                                  (t.string(3), TENSOR_TYPE_NAMES.get(ttype, str(ttype))))
        shape = t.vector(0, "i")
        raw = buffers[t.scalar(2, "I")] if t.scalar(2, "I") < len(buffers) else b""
        value = None
        if raw:
            value = np.frombuffer(raw, dtype=NUMPY_TYPES[ttype]).reshape(shape).copy()
        tensors.append({"name": t.string(3), "shape": shape, "type": ttype, "value": value})
    operators = []
    for op in graph.tables(3):
        index = op.scalar(0, "I")
        if index >= len(codes):
            raise ConversionError("operator code %d out of range" % index)
        operators.append({"code": codes[index], "inputs": op.vector(1, "i"), "outputs": op.vector(2, "i"),
                          "options": op.table(4)})
    return tensors, operators, graph.vector(1, "i"), graph.vector(2, "i")


def same_pads(size, kernel, stride, dilation):
    """TFLite SAME padding of one axis: (before, after)."""
    effective = (kernel - 1) * dilation + 1
    out = (size + stride - 1) // stride
    total = max((out - 1) * stride + effective - size, 0)
    return total // 2, total - total // 2


def out_size(size, kernel, stride, dilation, padding):
    effective = (kernel - 1) * dilation + 1
    if padding == SAME:
        return (size + stride - 1) // stride
    return (size - effective) // stride + 1


class Converter:
    def __init__(self, tensors):
        self.tensors = tensors
        self.nodes = []
        self.initializers = []
        self.names = {}
        self.counter = 0

    def fresh(self, hint):
        self.counter += 1
        return "%s_%d" % (hint, self.counter)

    def name(self, index):
        if index not in self.names:
            self.names[index] = "t%d_%s" % (index, self.tensors[index]["name"] or "tensor")
        return self.names[index]

    def constant(self, index):
        value = self.tensors[index]["value"]
        if value is None:
            raise ConversionError("tensor %s should be constant" % self.tensors[index]["name"])
        return value

    def add_initializer(self, array, hint):
        name = self.fresh(hint)
        self.initializers.append(numpy_helper.from_array(np.ascontiguousarray(array), name))
        return name

    def emit(self, op_type, inputs, output, act, **attrs):
        """The node, then the node of its fused activation (if any)."""
        if act == ACT_NONE:
            self.nodes.append(helper.make_node(op_type, inputs, [output], **attrs))
            return
        pre = self.fresh("preact")
        self.nodes.append(helper.make_node(op_type, inputs, [pre], **attrs))
        if act == ACT_RELU:
            self.nodes.append(helper.make_node("Relu", [pre], [output]))
        elif act in (ACT_RELU6, ACT_RELU_N1_TO_1):
            # clip(x, lo, hi) = relu(x - lo) - relu(x - hi) + lo, from nodes
            # every runtime reads (OpenCV 4.6 takes Clip's bounds only as the
            # attributes of opsets before 11).
            lo, hi = (0.0, 6.0) if act == ACT_RELU6 else (-1.0, 1.0)
            parts = []
            for bound in (lo, hi):
                shifted, rect = self.fresh("shift"), self.fresh("relu")
                self.nodes.append(helper.make_node(
                    "Add", [pre, self.add_initializer(np.array([-bound], np.float32), "bound")], [shifted]))
                self.nodes.append(helper.make_node("Relu", [shifted], [rect]))
                parts.append(rect)
            if lo == 0.0:
                self.nodes.append(helper.make_node("Sub", parts, [output]))
            else:
                diff = self.fresh("diff")
                self.nodes.append(helper.make_node("Sub", parts, [diff]))
                self.nodes.append(helper.make_node(
                    "Add", [diff, self.add_initializer(np.array([lo], np.float32), "lo")], [output]))
        else:
            raise ConversionError("fused activation %d is not converted" % act)

    def conv(self, op, depthwise):
        opt = op["options"]
        x, w = op["inputs"][0], op["inputs"][1]
        b = op["inputs"][2] if len(op["inputs"]) > 2 and op["inputs"][2] >= 0 else -1
        if depthwise:
            padding, sw, sh = opt.scalar(0, "b"), opt.scalar(1, "i"), opt.scalar(2, "i")
            multiplier, act = opt.scalar(3, "i"), opt.scalar(4, "b")
            dw, dh = opt.scalar(5, "i", 1), opt.scalar(6, "i", 1)
        else:
            padding, sw, sh, act = opt.scalar(0, "b"), opt.scalar(1, "i"), opt.scalar(2, "i"), opt.scalar(3, "b")
            dw, dh = opt.scalar(4, "i", 1), opt.scalar(5, "i", 1)
        weights = self.constant(w).astype(np.float32)
        in_shape = self.tensors[x]["shape"]
        channels = in_shape[3]
        kh, kw = weights.shape[1], weights.shape[2]
        if depthwise:
            # [1, kh, kw, channels * multiplier] -> [channels * multiplier, 1, kh, kw]
            onnx_w = weights[0].transpose(2, 0, 1)[:, None, :, :]
            group = channels
        else:
            # [out, kh, kw, in] -> [out, in, kh, kw]
            onnx_w = weights.transpose(0, 3, 1, 2)
            group = 1
        inputs = [self.name(x), self.add_initializer(onnx_w, "w")]
        if b >= 0:
            inputs.append(self.add_initializer(self.constant(b).astype(np.float32), "b"))
        pads = [0, 0, 0, 0]
        if padding == SAME:
            top, bottom = same_pads(in_shape[1], kh, sh, dh)
            left, right = same_pads(in_shape[2], kw, sw, dw)
            pads = [top, left, bottom, right]
        self.emit("Conv", inputs, self.name(op["outputs"][0]), act, kernel_shape=[kh, kw], strides=[sh, sw],
                  dilations=[dh, dw], pads=pads, group=group)

    def pool(self, op, kind):
        opt = op["options"]
        padding, sw, sh = opt.scalar(0, "b"), opt.scalar(1, "i"), opt.scalar(2, "i")
        fw, fh, act = opt.scalar(3, "i"), opt.scalar(4, "i"), opt.scalar(5, "b")
        x = op["inputs"][0]
        in_shape = self.tensors[x]["shape"]
        pads = [0, 0, 0, 0]
        if padding == SAME:
            top, bottom = same_pads(in_shape[1], fh, sh, 1)
            left, right = same_pads(in_shape[2], fw, sw, 1)
            pads = [top, left, bottom, right]
        attrs = dict(kernel_shape=[fh, fw], strides=[sh, sw], pads=pads)
        if kind == "AveragePool":
            attrs["count_include_pad"] = 0
        self.emit(kind, [self.name(x)], self.name(op["outputs"][0]), act, **attrs)

    def add(self, op):
        act = op["options"].scalar(0, "b") if op["options"] else ACT_NONE
        inputs = []
        for i in op["inputs"]:
            if self.tensors[i]["value"] is not None:
                inputs.append(self.add_initializer(self.nchw_constant(self.constant(i)), "c"))
            else:
                inputs.append(self.name(i))
        self.emit("Add", inputs, self.name(op["outputs"][0]), act)

    def nchw_constant(self, value):
        """A constant that broadcasts against an NHWC tensor, for NCHW."""
        value = value.astype(np.float32)
        if value.ndim == 4:
            return value.transpose(0, 3, 1, 2)
        if value.ndim == 3:
            return value.transpose(2, 0, 1)
        if value.ndim == 1 and value.size > 1:
            return value.reshape(-1, 1, 1)
        return value

    def prelu(self, op):
        x, alpha = op["inputs"]
        slope = self.constant(alpha).astype(np.float32)
        channels = self.tensors[x]["shape"][-1]
        if slope.size not in (1, channels):
            raise ConversionError("PRELU slope of shape %s is not per channel" % list(slope.shape))
        onnx_slope = slope.reshape(-1, 1, 1) if slope.size == channels else slope.reshape(1)
        self.nodes.append(helper.make_node("PRelu", [self.name(x), self.add_initializer(onnx_slope, "slope")],
                                           [self.name(op["outputs"][0])]))

    def pad(self, op):
        x, paddings = op["inputs"][0], op["inputs"][1]
        p = self.constant(paddings).astype(np.int64).reshape(-1, 2)
        if p.shape[0] != 4:
            raise ConversionError("PAD of a %d-D tensor is not converted" % p.shape[0])
        order = [0, 3, 1, 2]  # NHWC axis of each NCHW axis
        pads = [int(p[a, 0]) for a in order] + [int(p[a, 1]) for a in order]
        self.nodes.append(helper.make_node("Pad", [self.name(x), self.add_initializer(np.array(pads, np.int64), "pads")],
                                           [self.name(op["outputs"][0])], mode="constant"))

    def reshape(self, op):
        x, out = op["inputs"][0], op["outputs"][0]
        in_shape, out_shape = self.tensors[x]["shape"], self.tensors[out]["shape"]
        # Only a reshape that keeps the element order in both layouts is
        # exact without transposes: one whose input has 1 x 1 spatial size.
        if len(in_shape) == 4 and (in_shape[1] != 1 or in_shape[2] != 1):
            raise ConversionError("RESHAPE of a %s tensor is not converted" % in_shape)
        target = list(out_shape)
        if len(target) == 4:
            target = [target[0], target[3], target[1], target[2]]
        self.nodes.append(helper.make_node("Reshape", [self.name(x), self.add_initializer(np.array(target, np.int64),
                                                                                          "shape")],
                                           [self.name(out)]))


def convert(data, producer="pictavo tflite_to_onnx"):
    """The ONNX model of a TFLite model's bytes."""
    tensors, operators, inputs, outputs = read_model(data)
    conv = Converter(tensors)
    for op in operators:
        kind, code = op["code"]
        if kind == "CUSTOM":
            raise ConversionError("custom operator %s is not converted" % code)
        if code == DEQUANTIZE:
            src, dst = op["inputs"][0], op["outputs"][0]
            if tensors[src]["value"] is None:
                raise ConversionError("DEQUANTIZE of a tensor that is not constant is not converted")
            if tensors[src]["type"] != FLOAT16:
                raise ConversionError("DEQUANTIZE of %s is not converted" % TENSOR_TYPE_NAMES[tensors[src]["type"]])
            tensors[dst]["value"] = tensors[src]["value"].astype(np.float32)
        elif code == CONV_2D:
            conv.conv(op, depthwise=False)
        elif code == DEPTHWISE_CONV_2D:
            conv.conv(op, depthwise=True)
        elif code == MAX_POOL_2D:
            conv.pool(op, "MaxPool")
        elif code == AVERAGE_POOL_2D:
            conv.pool(op, "AveragePool")
        elif code == ADD:
            conv.add(op)
        elif code == PRELU:
            conv.prelu(op)
        elif code == PAD:
            conv.pad(op)
        elif code == RESHAPE:
            conv.reshape(op)
        else:
            raise ConversionError("operator %s is not converted" % kind)

    graph_inputs = []
    for i in inputs:
        shape = tensors[i]["shape"]
        if len(shape) == 4:
            shape = [shape[0], shape[3], shape[1], shape[2]]
        graph_inputs.append(helper.make_tensor_value_info(conv.name(i), TensorProto.FLOAT, shape))
    graph_outputs = []
    for i in outputs:
        shape = tensors[i]["shape"]
        name = tensors[i]["name"] or "output%d" % i
        if len(shape) == 4:
            conv.nodes.append(helper.make_node("Transpose", [conv.name(i)], [name], perm=[0, 2, 3, 1]))
        else:
            conv.nodes.append(helper.make_node("Identity", [conv.name(i)], [name]))
        graph_outputs.append(helper.make_tensor_value_info(name, TensorProto.FLOAT, shape))
    graph = helper.make_graph(conv.nodes, "converted", graph_inputs, graph_outputs, conv.initializers)
    model = helper.make_model(graph, producer_name=producer, opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = IR_VERSION
    onnx.checker.check_model(model)
    return model


def main(argv):
    if len(argv) == 5 and argv[1] == "--package":
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        import face_mesh_package
        try:
            data = face_mesh_package.asset(argv[2], argv[3])
        except (OSError, ValueError) as e:
            raise ConversionError(str(e))
        out = argv[4]
    elif len(argv) == 3:
        with open(argv[1], "rb") as f:
            data = f.read()
        out = argv[2]
    else:
        sys.stderr.write(__doc__)
        return 2
    model = convert(data)
    tmp = out + ".tmp"
    onnx.save(model, tmp)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except ConversionError as e:
        sys.stderr.write("tflite_to_onnx: %s\n" % e)
        sys.exit(1)
