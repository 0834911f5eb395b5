#pragma once

#include "dnn/ort/OrtCxx.h"

#include <opencv2/core.hpp>

#include <vector>

// Images into onnxruntime input tensors, and pixel normalisation.
namespace ortcv::utils::transform {

enum DataFormat : unsigned int { CHW = 0, HWC = 1 };

// A float tensor of `dims` (1 x c x h x w for CHW, 1 x h x w x c otherwise)
// holding the image's values, unscaled, resized bilinearly to the shape's
// height and width when they differ. The tensor reads `buffer` in place.
// Throws std::runtime_error for a shape that is not 4-D ("dims mismatch."),
// a batch other than 1 ("batch != 1") or another channel count
// ("channel mismatch." for CHW, "channel mismatch!" for HWC).
Ort::Value create_tensor(const cv::Mat& mat, const std::vector<long long>& dims,
                         const Ort::MemoryInfo& memoryInfo, std::vector<float>& buffer,
                         unsigned int dataFormat = CHW);

// (value - mean) * scale on every channel, as a new float image.
cv::Mat normalize(const cv::Mat& mat, float mean, float scale);
// (value - mean[k]) * scale[k] on channel k of a three-channel image.
cv::Mat normalize(const cv::Mat& mat, const float* mean, const float* scale);
void normalize(const cv::Mat& inmat, cv::Mat& outmat, float mean, float scale);
void normalize_inplace(cv::Mat& matInplace, float mean, float scale);
void normalize_inplace(cv::Mat& matInplace, const float* mean, const float* scale);

} // namespace ortcv::utils::transform
