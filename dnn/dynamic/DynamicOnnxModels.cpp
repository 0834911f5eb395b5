/*
 * Sends an image through an onnxruntime session and writes the network's image back as 8-bit BGR.
 * In each run, preprocessing sets input_node_dims, fills input_buffer and makes a tensor, runWith
 * runs the session, and postprocessing turns the first output into pixels. The signed variants
 * also pad the image and later crop the padding off, so both halves need the same remembered size.
 * Dimensions, buffer and size are members that a run overwrites: one object serves one run at a
 * time, after open.
 */
#include "dnn/dynamic/DynamicOnnxModels.h"

#include "dnn/opencv/DnnImageCrop.h"
#include "dnn/transform/OrtTransform.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int kPadMultiple = 32;

// The first output's values as planes of `size`, checked against its real
// shape so that a short output is refused instead of read past its end.
struct OutputPlanes
{
    // Borrowed from the output tensor, so valid only while that Ort::Value lives. Both strides
    // count floats, not bytes.
    const float* data = nullptr;
    size_t planeStride = 0;
    size_t rowStride = 0;
};

OutputPlanes planesOf(Ort::Value& output, const cv::Size& size)
{
    if (output.GetTensorElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
        throw Ort::Exception("the network's output is not a float tensor", ORT_INVALID_ARGUMENT);
    const std::vector<int64_t> shape = output.GetTensorShape();
    // The rank is tested first so that the four indices exist. A larger output passes and only its
    // top left part is read: for a 100 x 70 input and a 1 x 3 x 72 x 104 output, rowStride is 104
    // and planeStride is 72 * 104 = 7488.
    if (shape.size() != 4 || shape[0] < 1 || shape[1] < 3 || shape[2] < size.height || shape[3] < size.width)
        throw Ort::Exception("the network's output is smaller than its input", ORT_INVALID_ARGUMENT);
    OutputPlanes planes;
    planes.data = output.GetTensorMutableData<float>();
    planes.rowStride = size_t(shape[3]);
    planes.planeStride = size_t(shape[2]) * size_t(shape[3]);
    return planes;
}

// Output (0, c, y, x) through `toByte` into byte 2 - c of pixel (x, y).
template <class ToByte>
void writeRgbPlanes(const OutputPlanes& planes, const cv::Size& size, cv::Mat& dst, ToByte toByte)
{
    // Each row is written by one worker only, so the rows need no locking.
    cv::parallel_for_(cv::Range(0, size.height), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            uchar* row = dst.ptr<uchar>(y);
            for (int c = 0; c < 3; ++c) {
                const float* in = planes.data + size_t(c) * planes.planeStride + size_t(y) * planes.rowStride;
                // Plane 0 is red and lands in byte 2, plane 2 is blue and lands in byte 0, which
                // gives B, G, R.
                uchar* out = row + (2 - c);
                for (int x = 0; x < size.width; ++x)
                    out[size_t(x) * 3] = toByte(in[x]);
            }
        }
    });
}

} // namespace

cv::Size paddedToMultipleOf32(const cv::Size& size)
{
    // Integer division after adding 31 rounds up: 33 gives 64 / 32 * 32 = 64, while 32 stays 32.
    auto up = [](int v) { return (v + kPadMultiple - 1) / kPadMultiple * kPadMultiple; };
    return cv::Size(up(size.width), up(size.height));
}

BaseDynamicONNX::BaseDynamicONNX(std::string logId, unsigned int threadCount)
    : core::BasicOrtHandler(std::move(logId), threadCount)
{
}

void BaseDynamicONNX::openDescription()
{
    read_model_description();
    // The count from the declared shape belongs to no actual image; preprocessing sets the real
    // one for each run.
    input_element_count = 1;
}

bool BaseDynamicONNX::open(const std::string& modelPath)
{
    create_session(modelPath);
    openDescription();
    return true;
}

bool BaseDynamicONNX::open(const void* modelData, unsigned long modelDataLength)
{
    if (!modelData || modelDataLength == 0)
        return false;
    create_session(modelData, modelDataLength);
    openDescription();
    return true;
}

Ort::Value BaseDynamicONNX::transform(const cv::Mat& image)
{
    return ortcv::utils::transform::create_tensor(
        image, std::vector<long long>(input_node_dims.begin(), input_node_dims.end()), cpu_memory_info, input_buffer,
        ortcv::utils::transform::CHW);
}

void BaseDynamicONNX::crop(cv::Mat& src, cv::Mat& dst, std::vector<int>& rect)
{
    cv::dnnimage::crop(src, dst, rect);
}

template <class Post>
void BaseDynamicONNX::runWith(Ort::Value input, Post post)
{
    if (!session)
        throw Ort::Exception("the model is not open", ORT_FAIL);
    std::vector<Ort::Value> outputs =
        session->Run(input_names.data(), &input, 1, output_names.data(), size_t(output_count));
    if (outputs.empty())
        throw std::out_of_range("the network returned no output");
    // The size comes from the input's shape, ordered 1, 3, height, width; for the signed models it
    // is the padded size.
    const cv::Size size{int(input_node_dims[3]), int(input_node_dims[2])};
    post(size, outputs.front());
}

void BaseDynamicONNX::run(const cv::Mat& src, cv::Mat& dst)
{
    // preprocessing runs first, as the argument, so input_node_dims is already set when runWith
    // reads it.
    runWith(preprocessing(src), [&](const cv::Size& size, Ort::Value& out) { postprocessing(size, out, dst); });
}

Ort::Value BaseDynamicONNX::preprocessing(const cv::Mat& src)
{
    source_size = src.size();
    cv::Mat rgb;
    cv::cvtColor(src, rgb, cv::COLOR_BGR2RGB);
    cv::Mat unit;
    rgb.convertTo(unit, CV_32FC3, 1.0 / 255.0);
    input_node_dims = {1, 3, unit.rows, unit.cols};
    input_element_count = core::declaredElementCount(input_node_dims);
    input_buffer.resize(input_element_count);
    return transform(unit);
}

void BaseDynamicONNX::postprocessing(const cv::Size_<int>& size, Ort::Value& output, cv::Mat& dst)
{
    const OutputPlanes planes = planesOf(output, size);
    // The destination is written in place when it is large enough, made
    // otherwise (never written past its end).
    if (dst.type() != CV_8UC3 || dst.rows < size.height || dst.cols < size.width)
        dst.create(size, CV_8UC3);
    // saturate_cast rounds and clamps, so 1.2 becomes 255 and -0.1 becomes 0.
    writeRgbPlanes(planes, size, dst, [](float v) { return cv::saturate_cast<uchar>(v * 255.0f); });
}

Ort::Value BaseDynamicONNX::preprocessingSigned(const cv::Mat& src, cv::Size& kept)
{
    CV_Assert(src.type() == CV_8UC3 && !src.empty());
    // Stored through the caller's reference, because postprocessingSigned needs the unpadded size
    // after the run.
    kept = src.size();
    const cv::Size padded = paddedToMultipleOf32(kept);
    input_node_dims = {1, 3, padded.height, padded.width};
    input_element_count = core::declaredElementCount(input_node_dims);
    input_buffer.resize(input_element_count);

    // One pass from the BGR rows to the three RGB planes of the tensor:
    // v * 2 / 255 - 1, the bottom rows and right columns past the image
    // repeating its last row and column (as a replicated border would).
    float table[256];
    // Only 256 input values exist, so each is computed once: 0 gives -1, 51 gives -0.6 and 255
    // gives 1.
    for (int v = 0; v < 256; ++v)
        table[v] = float(v * (2.0 / 255.0) - 1.0);
    const size_t plane = size_t(padded.width) * size_t(padded.height);
    float* planes[3] = {input_buffer.data(), input_buffer.data() + plane, input_buffer.data() + 2 * plane};
    cv::parallel_for_(cv::Range(0, padded.height), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            // For a height of 70, padded to 96, rows 70 to 95 all read row 69.
            const uchar* in = src.ptr<uchar>(std::min(y, kept.height - 1));
            const size_t offset = size_t(y) * size_t(padded.width);
            float* r = planes[0] + offset;
            float* g = planes[1] + offset;
            float* b = planes[2] + offset;
            for (int x = 0; x < kept.width; ++x, in += 3) {
                b[x] = table[in[0]];
                g[x] = table[in[1]];
                r[x] = table[in[2]];
            }
            for (int x = kept.width; x < padded.width; ++x) {
                r[x] = r[kept.width - 1];
                g[x] = g[kept.width - 1];
                b[x] = b[kept.width - 1];
            }
        }
    });
    // The tensor refers to input_buffer without copying it, so the buffer must not be resized or
    // refilled before the run ends.
    return Ort::Value::CreateTensor(cpu_memory_info, input_buffer.data(), input_buffer.size(),
                                    input_node_dims.data(), input_node_dims.size());
}

void BaseDynamicONNX::postprocessingSigned(const cv::Size_<int>& size, Ort::Value& output, cv::Mat& dst,
                                           const cv::Size& kept)
{
    const OutputPlanes planes = planesOf(output, size);
    cv::Mat image(size, CV_8UC3);
    // The inverse of the input table: -1 gives 0, 0 gives 127.5, rounded to 128, and 1 gives 255.
    writeRgbPlanes(planes, size, image, [](float v) { return cv::saturate_cast<uchar>((v + 1.0f) * 127.5f); });
    if (kept == image.size()) {
        image.copyTo(dst);
    } else {
        std::vector<int> rect{0, 0, kept.width, kept.height};
        crop(image, dst, rect);
    }
}

CartoonStyleONNX::CartoonStyleONNX(std::string logId, unsigned int threadCount)
    : BaseDynamicONNX(std::move(logId), threadCount)
{
}

bool CartoonStyleONNX::open(const void* modelData, unsigned long modelDataLength)
{
    if (!modelData || modelDataLength == 0)
        return false;
    create_session(modelData, modelDataLength);
    openDescription();
    return true;
}

void CartoonStyleONNX::run(const cv::Mat& src, cv::Mat& dst)
{
    // preprocessing and postprocessing are not virtual, so run is overridden with the same
    // statement to reach this class's own pair; the inherited run would call the 0 to 1 versions.
    runWith(preprocessing(src), [&](const cv::Size& size, Ort::Value& out) { postprocessing(size, out, dst); });
}

Ort::Value CartoonStyleONNX::preprocessing(const cv::Mat& src)
{
    // The size is kept in cartoon_source_size; source_size is left alone.
    return preprocessingSigned(src, cartoon_source_size);
}

void CartoonStyleONNX::postprocessing(const cv::Size_<int>& size, Ort::Value& output, cv::Mat& dst)
{
    postprocessingSigned(size, output, dst, cartoon_source_size);
}

StyleTransferONNX::StyleTransferONNX(std::string logId, unsigned int threadCount)
    : BaseDynamicONNX(std::move(logId), threadCount)
{
}

void StyleTransferONNX::run(const cv::Mat& src, cv::Mat& dst)
{
    // Overridden for the same reason as in CartoonStyleONNX: the names bind to this class's signed
    // versions.
    runWith(preprocessing(src), [&](const cv::Size& size, Ort::Value& out) { postprocessing(size, out, dst); });
}

Ort::Value StyleTransferONNX::preprocessing(const cv::Mat& src)
{
    return preprocessingSigned(src, source_size);
}

void StyleTransferONNX::postprocessing(const cv::Size_<int>& size, Ort::Value& output, cv::Mat& dst)
{
    postprocessingSigned(size, output, dst, source_size);
}
