/*
 * Turns OpenCV images into the float input of an onnxruntime network and applies mean and scale to
 * pixels. create_tensor checks the wanted shape, resizes the image, lays its values out by plane
 * or by pixel in the caller's buffer and wraps that buffer as a tensor. The normalize functions
 * work on images alone, so a caller that needs scaled input runs them before create_tensor. One
 * pair of helpers converts to float first, and a third does the per-channel arithmetic in place.
 */
#include "dnn/transform/OrtTransform.h"

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <stdexcept>

namespace ortcv::utils::transform {

namespace {

// A float image comes back as a second header on the same pixels, so the result must be treated as
// read-only. Other depths are converted without scaling: an 8-bit 200 becomes 200.0.
cv::Mat asFloat(const cv::Mat& mat)
{
    const int channels = mat.channels();
    if (mat.type() == CV_MAKETYPE(CV_32F, channels))
        return mat;
    cv::Mat converted;
    mat.convertTo(converted, CV_MAKETYPE(CV_32F, channels));
    return converted;
}

// A three-channel float image: converted when it is not one, else `same`.
cv::Mat asFloat3(const cv::Mat& mat, bool clone)
{
    // Without clone the result shares the caller's pixels. The channel count is kept, so a
    // one-channel image stays one-channel and applyPerChannel's assertion rejects it.
    if (mat.type() == CV_32FC3)
        return clone ? mat.clone() : mat;
    cv::Mat converted;
    mat.convertTo(converted, CV_MAKETYPE(CV_32F, mat.channels()));
    return converted;
}

// Writes in place. The pointer is fetched anew for each row because rows may be padded. With mean
// 100 and scale 0.5, a value of 200 becomes 50.
void applyPerChannel(cv::Mat& image, const float* mean, const float* scale)
{
    CV_Assert(image.type() == CV_32FC3);
    for (int y = 0; y < image.rows; ++y) {
        float* p = image.ptr<float>(y);
        for (int x = 0; x < image.cols; ++x, p += 3)
            for (int k = 0; k < 3; ++k)
                p[k] = (p[k] - mean[k]) * scale[k];
    }
}

} // namespace

Ort::Value create_tensor(const cv::Mat& mat, const std::vector<long long>& dims,
                         const Ort::MemoryInfo& memoryInfo, std::vector<float>& buffer, unsigned int dataFormat)
{
    const int channels = mat.channels();
    const cv::Mat image = asFloat(mat);
    if (dims.size() != 4)
        throw std::runtime_error("dims mismatch.");
    if (dims[0] != 1)
        throw std::runtime_error("batch != 1");

    long long targetHeight = 0;
    long long targetWidth = 0;
    if (dataFormat != CHW) {
        if (dims[3] != channels)
            throw std::runtime_error("channel mismatch!");
        targetHeight = dims[1];
        targetWidth = dims[2];
    } else {
        if (dims[1] != channels)
            throw std::runtime_error("channel mismatch.");
        targetHeight = dims[2];
        targetWidth = dims[3];
    }
    // The upper bound keeps the later casts to int for cv::Size exact.
    if (targetHeight <= 0 || targetWidth <= 0 || targetHeight > INT32_MAX || targetWidth > INT32_MAX)
        throw std::runtime_error("size mismatch.");

    const size_t plane = size_t(targetHeight) * size_t(targetWidth);
    // Sized before its address is taken: the tensor made below points into this vector, so the
    // caller must neither resize nor free it while the tensor is in use.
    buffer.resize(size_t(channels) * plane);

    cv::Mat sized = image;
    if (image.rows != targetHeight || image.cols != targetWidth)
        cv::resize(image, sized, cv::Size(int(targetWidth), int(targetHeight)), 0, 0, cv::INTER_LINEAR);

    if (dataFormat != CHW) {
        // One memcpy needs rows without padding between them; a clone is continuous.
        const cv::Mat continuous = sized.isContinuous() ? sized : sized.clone();
        std::memcpy(buffer.data(), continuous.ptr<float>(), buffer.size() * sizeof(float));
    } else {
        // Each plane written straight into the buffer: a header over its part.
        std::vector<cv::Mat> planes(static_cast<size_t>(channels));
        // cv::split keeps a destination whose size and type already fit, so these headers make it
        // write into the buffer instead of allocating new planes.
        for (int k = 0; k < channels; ++k)
            planes[size_t(k)] = cv::Mat(int(targetHeight), int(targetWidth), CV_32F, buffer.data() + size_t(k) * plane);
        cv::split(sized, planes);
    }

    const int64_t shape[4] = {dims[0], dims[1], dims[2], dims[3]};
    return Ort::Value::CreateTensor(memoryInfo, buffer.data(), buffer.size(), shape, 4);
}

cv::Mat normalize(const cv::Mat& mat, float mean, float scale)
{
    cv::Mat source = asFloat3(mat, false);
    cv::Mat result;
    // convertTo computes value * alpha + beta, hence the offset -mean * scale: mean 100 and scale
    // 0.5 give 200 * 0.5 - 50 = 50.
    source.convertTo(result, source.type(), scale, -mean * scale);
    return result;
}

cv::Mat normalize(const cv::Mat& mat, const float* mean, const float* scale)
{
    // Cloned, since applyPerChannel would otherwise change the caller's image.
    cv::Mat result = asFloat3(mat, true);
    applyPerChannel(result, mean, scale);
    return result;
}

void normalize(const cv::Mat& inmat, cv::Mat& outmat, float mean, float scale)
{
    outmat = normalize(inmat, mean, scale);
}

void normalize_inplace(cv::Mat& matInplace, float mean, float scale)
{
    if (matInplace.type() != CV_32FC3)
        matInplace.convertTo(matInplace, CV_MAKETYPE(CV_32F, matInplace.channels()));
    matInplace = normalize(matInplace, mean, scale);
}

void normalize_inplace(cv::Mat& matInplace, const float* mean, const float* scale)
{
    if (matInplace.type() != CV_32FC3)
        matInplace.convertTo(matInplace, CV_MAKETYPE(CV_32F, matInplace.channels()));
    applyPerChannel(matInplace, mean, scale);
}

} // namespace ortcv::utils::transform
