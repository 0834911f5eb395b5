#pragma once

#include "dnn/core/BasicOrtHandler.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// Image-to-image networks with free height and width on onnxruntime: every
// run sets the input shape to the image's size, so one model serves every
// size. Sources and destinations are CV_8UC3 in B, G, R order; the network
// sees and gives 1 x 3 x height x width floats in R, G, B order.
class BaseDynamicONNX : public core::BasicOrtHandler
{
public:
    BaseDynamicONNX(std::string logId, unsigned int threadCount);

    // Open the model; false for no bytes. Throws Ort::Exception when
    // onnxruntime refuses it. Prints nothing.
    bool open(const std::string& modelPath) override;
    bool open(const void* modelData, unsigned long modelDataLength) override;
    // The input tensor (channel-first) of a prepared float image.
    Ort::Value transform(const cv::Mat& image) override;
    // The network on `src`, the result into `dst` at the source's size.
    // Throws Ort::Exception for a failing run or an output smaller than the
    // input, std::out_of_range for a run without output.
    virtual void run(const cv::Mat& src, cv::Mat& dst);

    static void crop(cv::Mat& src, cv::Mat& dst, std::vector<int>& rect);
    cv::Size sourceSize() const { return source_size; }

protected:
    // Values 0 to 1 in and out.
    Ort::Value preprocessing(const cv::Mat& src);
    void postprocessing(const cv::Size_<int>& size, Ort::Value& output, cv::Mat& dst);

    // The shared steps of the cartoon and style models: values -1 to 1, the
    // bottom and right padded with repeated edge pixels to multiples of 32,
    // and the padding cropped off the result. `kept` remembers the size.
    Ort::Value preprocessingSigned(const cv::Mat& src, cv::Size& kept);
    void postprocessingSigned(const cv::Size_<int>& size, Ort::Value& output, cv::Mat& dst, const cv::Size& kept);
    // Runs the session on the input tensor and hands the first output and
    // the input's size to `post`.
    template <class Post>
    void runWith(Ort::Value input, Post post);
    void openDescription();

    cv::Size source_size{0, 0};
};

// The portrait cartoon (values -1 to 1, padded to multiples of 32).
class CartoonStyleONNX : public BaseDynamicONNX
{
public:
    CartoonStyleONNX(std::string logId, unsigned int threadCount);
    bool open(const void* modelData, unsigned long modelDataLength) override;
    using BaseDynamicONNX::open;
    void run(const cv::Mat& src, cv::Mat& dst) override;
    cv::Size cartoonSourceSize() const { return cartoon_source_size; }

protected:
    Ort::Value preprocessing(const cv::Mat& src);
    void postprocessing(const cv::Size_<int>& size, Ort::Value& output, cv::Mat& dst);

private:
    cv::Size cartoon_source_size{0, 0};
};

// The onnxruntime painting styles (values -1 to 1, padded to multiples of 32).
class StyleTransferONNX : public BaseDynamicONNX
{
public:
    StyleTransferONNX(std::string logId, unsigned int threadCount);
    void run(const cv::Mat& src, cv::Mat& dst) override;

protected:
    Ort::Value preprocessing(const cv::Mat& src);
    void postprocessing(const cv::Size_<int>& size, Ort::Value& output, cv::Mat& dst);
};

// Multiples of 32 at the bottom and right: the padded size of an image.
cv::Size paddedToMultipleOf32(const cv::Size& size);
