#!/usr/bin/env python3
"""Writes the small image networks that the network tests and benchmarks run.

Every network takes one float image 1 x 3 x height x width (height and width
free unless told) and gives back an image whose values follow from the input
by a formula, so a test knows each output pixel:

  identity.onnx        y = x                      (a 1x1 convolution)
  swap.onnx            channels 0 and 2 swapped   (a 1x1 convolution)
  invert_unit.onnx     y = 1 - x                  values in [0, 1]
  invert_signed.onnx   y = -x                     values in [-1, 1]
  invert_byte.onnx     y = 255 - x                values 0 to 255
  shape_probe_unit.onnx, shape_probe_signed.onnx, shape_probe_byte.onnx
                       every pixel holds the size the network saw: channel 0
                       the height, channel 1 the width, channel 2 the lowest
                       value of the range, each scaled so that the runner of
                       that value range turns it back into the byte height
                       (or width); sizes above 255 saturate
  mean_probe.onnx      every pixel holds the mean of its channel over the
                       whole input (shows padding and its colour)
  two_outputs.onnx     output 0 the input, output 1 its channel means 1x3x1x1
  conv3x3.onnx         a 3x3 convolution, 3 to 3 channels, zero padding 1,
                       weights from a seeded generator (benchmark)
  identity.pb, swap.pb, invert_signed.pb
                       TensorFlow GraphDefs: placeholder -> 1x1 convolution,
                       NHWC, written with protobuf alone
  shift_right_32.pb    TensorFlow: output(x) = input(x - 32) (a 1 x 65
                       convolution with its leftmost tap set), which shows
                       the frame around the image
  prior_box_probe.onnx the prior-box face detector's three outputs for a
                       320 x 320 input (5875 priors): 14 location, 2 class and
                       1 quality values per prior, each the input's channel-0
                       mean times a fixed row, so an input whose first
                       channel is 1 (and the others 0) gives: prior 0 a face
                       score of 0.81 and quality 1 at its own box; the last
                       prior score 0.64, quality 1, moved by (1, 0) and
                       resized by (1, 1) in location units, its first
                       landmark by -1 in x
  not_a_model.onnx     bytes that are no model

Usage: gen_test_networks.py <output folder>
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper
from google.protobuf import descriptor_pb2, descriptor_pool, message_factory

OPSET = 11
IR_VERSION = 6  # read by every runtime the project uses


def image_info(name, h="height", w="width"):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, [1, 3, h, w])


def save(model, folder, name):
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(folder, name))


def make_model(nodes, inputs, outputs, initializers, graph_name):
    graph = helper.make_graph(nodes, graph_name, inputs, outputs, initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="pictavo-test-networks")
    model.ir_version = IR_VERSION
    return model


def conv1x1(weights, bias, name):
    """A 1x1 convolution with a 3x3 channel matrix: y[o] = sum_i W[o][i] x[i] + b[o]."""
    w = np.asarray(weights, dtype=np.float32).reshape(3, 3, 1, 1)
    b = np.asarray(bias, dtype=np.float32)
    nodes = [helper.make_node("Conv", ["input", "W", "B"], ["output"], kernel_shape=[1, 1])]
    inits = [numpy_helper.from_array(w, "W"), numpy_helper.from_array(b, "B")]
    return make_model(nodes, [image_info("input")], [image_info("output")], inits, name)


SWAP = [[0, 0, 1], [0, 1, 0], [1, 0, 0]]
IDENTITY = np.eye(3).tolist()
MINUS = (-np.eye(3)).tolist()


def shape_probe(scale, offset, low, name):
    """Channel 0 = height * scale + offset, channel 1 = width * scale + offset,
    channel 2 = low, at every pixel of an output shaped like the input."""
    c = lambda n, v, t=TensorProto.FLOAT: helper.make_node(
        "Constant", [], [n], value=helper.make_tensor(n + "_v", t, [len(v)], v))
    nodes = [
        helper.make_node("Shape", ["input"], ["shape"]),
        c("hw_index", [2, 3], TensorProto.INT64),
        helper.make_node("Gather", ["shape", "hw_index"], ["hw"], axis=0),
        helper.make_node("Cast", ["hw"], ["hw_f"], to=TensorProto.FLOAT),
        c("scale", [scale]),
        c("offset", [offset]),
        helper.make_node("Mul", ["hw_f", "scale"], ["hw_s"]),
        helper.make_node("Add", ["hw_s", "offset"], ["hw_v"]),
        c("low", [low]),
        helper.make_node("Concat", ["hw_v", "low"], ["values"], axis=0),
        c("values_shape", [1, 3, 1, 1], TensorProto.INT64),
        helper.make_node("Reshape", ["values", "values_shape"], ["values4"]),
        # input * 0 + values: broadcast to the input's shape
        c("zero", [0.0]),
        helper.make_node("Mul", ["input", "zero"], ["zeros"]),
        helper.make_node("Add", ["zeros", "values4"], ["output"]),
    ]
    return make_model(nodes, [image_info("input")], [image_info("output")], [], name)


def mean_probe():
    nodes = [
        helper.make_node("GlobalAveragePool", ["input"], ["mean"]),
        helper.make_node("Mul", ["input", "zero"], ["zeros"]),
        helper.make_node("Add", ["zeros", "mean"], ["output"]),
    ]
    inits = [numpy_helper.from_array(np.zeros([1], np.float32), "zero")]
    return make_model(nodes, [image_info("input")], [image_info("output")], inits, "mean_probe")


def two_outputs():
    nodes = [
        helper.make_node("Identity", ["input"], ["image"]),
        helper.make_node("GlobalAveragePool", ["input"], ["means"]),
    ]
    outs = [image_info("image"), helper.make_tensor_value_info("means", TensorProto.FLOAT, [1, 3, 1, 1])]
    return make_model(nodes, [image_info("input")], outs, [], "two_outputs")


def conv3x3():
    rng = np.random.default_rng(20261227)
    w = (rng.standard_normal((3, 3, 3, 3)) * 0.1).astype(np.float32)
    b = (rng.standard_normal(3) * 0.01).astype(np.float32)
    nodes = [helper.make_node("Conv", ["input", "W", "B"], ["output"], kernel_shape=[3, 3], pads=[1, 1, 1, 1])]
    inits = [numpy_helper.from_array(w, "W"), numpy_helper.from_array(b, "B")]
    return make_model(nodes, [image_info("input")], [image_info("output")], inits, "conv3x3")


PRIORS_320 = 40 * 40 * 3 + 20 * 20 * 2 + 10 * 10 * 2 + 5 * 5 * 3


def prior_box_probe():
    n = PRIORS_320
    loc = np.zeros((n, 14), np.float32)
    conf = np.zeros((n, 2), np.float32)
    iou = np.zeros((n, 1), np.float32)
    conf[0, 1], iou[0, 0] = 0.81, 1.0
    loc[n - 1, 0], loc[n - 1, 2], loc[n - 1, 3], loc[n - 1, 4] = 1.0, 1.0, 1.0, -1.0
    conf[n - 1, 1], iou[n - 1, 0] = 0.64, 1.0
    nodes = [helper.make_node("GlobalAveragePool", ["input"], ["mean"]),
             helper.make_node("Flatten", ["mean"], ["means"], axis=1)]
    inits = []
    for name, table in (("loc", loc), ("conf", conf), ("iou", iou)):
        w = np.zeros((3, table.size), np.float32)
        w[0] = table.reshape(-1)
        inits.append(numpy_helper.from_array(w, name + "_w"))
        inits.append(numpy_helper.from_array(np.asarray(table.shape, np.int64), name + "_shape"))
        nodes.append(helper.make_node("MatMul", ["means", name + "_w"], [name + "_flat"]))
        nodes.append(helper.make_node("Reshape", [name + "_flat", name + "_shape"], [name]))
    outs = [helper.make_tensor_value_info(n_, TensorProto.FLOAT, list(t.shape))
            for n_, t in (("loc", loc), ("conf", conf), ("iou", iou))]
    return make_model(nodes, [image_info("input", 320, 320)], outs, inits, "prior_box_probe")


# --- TensorFlow GraphDef, declared here field by field (tensorflow/core/framework
# graph.proto, node_def.proto, attr_value.proto, tensor.proto, tensor_shape.proto),
# so that only protobuf is needed.
def graphdef_classes():
    f = descriptor_pb2.FileDescriptorProto()
    f.name = "pictavo_tf_graph.proto"
    f.package = "tensorflow"
    f.syntax = "proto3"
    F = descriptor_pb2.FieldDescriptorProto

    def msg(name, fields, nested=()):
        m = f.message_type.add() if not isinstance(name, tuple) else name[0].nested_type.add()
        m.name = name if not isinstance(name, tuple) else name[1]
        for number, fname, ftype, label, type_name in fields:
            fd = m.field.add()
            fd.name, fd.number, fd.type, fd.label = fname, number, ftype, label
            if type_name:
                fd.type_name = type_name
        return m

    OPT, REP = F.LABEL_OPTIONAL, F.LABEL_REPEATED
    dim = msg("TensorShapeProtoDim", [(1, "size", F.TYPE_INT64, OPT, None), (2, "name", F.TYPE_STRING, OPT, None)])
    del dim
    msg("TensorShapeProto", [(2, "dim", F.TYPE_MESSAGE, REP, ".tensorflow.TensorShapeProtoDim"),
                             (3, "unknown_rank", F.TYPE_BOOL, OPT, None)])
    msg("TensorProto", [(1, "dtype", F.TYPE_INT32, OPT, None),
                        (2, "tensor_shape", F.TYPE_MESSAGE, OPT, ".tensorflow.TensorShapeProto"),
                        (4, "tensor_content", F.TYPE_BYTES, OPT, None)])
    msg("ListValue", [(2, "s", F.TYPE_BYTES, REP, None), (3, "i", F.TYPE_INT64, REP, None)])
    msg("AttrValue", [(1, "list", F.TYPE_MESSAGE, OPT, ".tensorflow.ListValue"),
                      (2, "s", F.TYPE_BYTES, OPT, None),
                      (3, "i", F.TYPE_INT64, OPT, None),
                      (5, "b", F.TYPE_BOOL, OPT, None),
                      (6, "type", F.TYPE_INT32, OPT, None),
                      (7, "shape", F.TYPE_MESSAGE, OPT, ".tensorflow.TensorShapeProto"),
                      (8, "tensor", F.TYPE_MESSAGE, OPT, ".tensorflow.TensorProto")])
    # map<string, AttrValue> travels as repeated key/value entries
    msg("AttrEntry", [(1, "key", F.TYPE_STRING, OPT, None), (2, "value", F.TYPE_MESSAGE, OPT, ".tensorflow.AttrValue")])
    msg("NodeDef", [(1, "name", F.TYPE_STRING, OPT, None), (2, "op", F.TYPE_STRING, OPT, None),
                    (3, "input", F.TYPE_STRING, REP, None),
                    (5, "attr", F.TYPE_MESSAGE, REP, ".tensorflow.AttrEntry")])
    msg("VersionDef", [(1, "producer", F.TYPE_INT32, OPT, None)])
    msg("GraphDef", [(1, "node", F.TYPE_MESSAGE, REP, ".tensorflow.NodeDef"),
                     (4, "versions", F.TYPE_MESSAGE, OPT, ".tensorflow.VersionDef")])
    pool = descriptor_pool.DescriptorPool()
    pool.Add(f)
    get = lambda n: message_factory.GetMessageClass(pool.FindMessageTypeByName("tensorflow." + n)) \
        if hasattr(message_factory, "GetMessageClass") else \
        message_factory.MessageFactory(pool).GetPrototype(pool.FindMessageTypeByName("tensorflow." + n))
    return {n: get(n) for n in ("GraphDef", "NodeDef", "AttrValue", "TensorProto", "TensorShapeProto",
                                "TensorShapeProtoDim")}


DT_FLOAT = 1


def tf_conv1x1(matrix):
    """placeholder -> Conv2D with a 1x1 kernel whose [in][out] weights are
    matrix[out][in] (TensorFlow keeps kernels as height, width, in, out)."""
    return tf_conv(np.asarray(matrix, dtype=np.float32).T.reshape(1, 1, 3, 3))


def tf_shift_right(columns):
    """placeholder -> Conv2D (SAME) whose kernel is 1 x (2 * columns + 1)
    with only its leftmost tap set: output(x) = input(x - columns)."""
    kernel = np.zeros((1, 2 * columns + 1, 3, 3), dtype=np.float32)
    kernel[0, 0] = np.eye(3, dtype=np.float32)
    return tf_conv(kernel)


def tf_conv(kernel):
    """placeholder -> Conv2D (NHWC, SAME) with the given [h][w][in][out] kernel."""
    C = graphdef_classes()
    g = C["GraphDef"]()
    g.versions.producer = 27

    def attr(node, key):
        e = node.attr.add()
        e.key = key
        return e.value

    inp = g.node.add()
    inp.name, inp.op = "input", "Placeholder"
    attr(inp, "dtype").type = DT_FLOAT
    shape = attr(inp, "shape").shape
    for size in (1, -1, -1, 3):
        shape.dim.add().size = size

    w = g.node.add()
    w.name, w.op = "weights", "Const"
    attr(w, "dtype").type = DT_FLOAT
    t = attr(w, "value").tensor
    t.dtype = DT_FLOAT
    for size in kernel.shape:
        t.tensor_shape.dim.add().size = size
    t.tensor_content = kernel.astype("<f4").tobytes()

    conv = g.node.add()
    conv.name, conv.op = "output", "Conv2D"
    conv.input.extend(["input", "weights"])
    attr(conv, "T").type = DT_FLOAT
    attr(conv, "data_format").s = b"NHWC"
    attr(conv, "padding").s = b"SAME"
    attr(conv, "strides").list.i.extend([1, 1, 1, 1])
    attr(conv, "dilations").list.i.extend([1, 1, 1, 1])
    attr(conv, "use_cudnn_on_gpu").b = True
    return g.SerializeToString()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    save(conv1x1(IDENTITY, [0, 0, 0], "identity"), out, "identity.onnx")
    save(conv1x1(SWAP, [0, 0, 0], "swap"), out, "swap.onnx")
    save(conv1x1(MINUS, [1, 1, 1], "invert_unit"), out, "invert_unit.onnx")
    save(conv1x1(MINUS, [0, 0, 0], "invert_signed"), out, "invert_signed.onnx")
    save(conv1x1(MINUS, [255, 255, 255], "invert_byte"), out, "invert_byte.onnx")
    # unit: byte = value * 255; signed: byte = (value + 1) * 127.5; byte: byte = value
    save(shape_probe(1.0 / 255.0, 0.0, 0.0, "shape_probe_unit"), out, "shape_probe_unit.onnx")
    save(shape_probe(2.0 / 255.0, -1.0, -1.0, "shape_probe_signed"), out, "shape_probe_signed.onnx")
    save(shape_probe(1.0, 0.0, 0.0, "shape_probe_byte"), out, "shape_probe_byte.onnx")
    save(mean_probe(), out, "mean_probe.onnx")
    save(two_outputs(), out, "two_outputs.onnx")
    save(conv3x3(), out, "conv3x3.onnx")
    for name, matrix in (("identity", IDENTITY), ("swap", SWAP), ("invert_signed", MINUS)):
        with open(os.path.join(out, name + ".pb"), "wb") as f:
            f.write(tf_conv1x1(matrix))
    with open(os.path.join(out, "shift_right_32.pb"), "wb") as f:
        f.write(tf_shift_right(32))
    save(prior_box_probe(), out, "prior_box_probe.onnx")
    with open(os.path.join(out, "not_a_model.onnx"), "wb") as f:
        f.write(b"this is not a network\n" * 8)


if __name__ == "__main__":
    main()
