/*
 * Runs image networks on OpenCV's dnn module and writes 8-bit BGR results. Models given as bytes
 * for denoising, dehazing and low light share runAiNetwork, which may halve and pad the image and
 * then undoes both; most path overloads share runFileNetwork, which may halve but does not pad.
 * The cartoon classes scale to -1 to 1 themselves and also accept a loaded network. The overloads
 * that take bytes or a path read the model anew on each call.
 */
#include "dnn/opencv/DnnRunners.h"

#include "dnn/opencv/DnnImageCrop.h"

#include <opencv2/imgproc.hpp>

namespace cv::dnnimage {

namespace {

// These limits are pixel counts; an image with more is run at half width and half height.
constexpr long long kNoiseHalveAbove = 4000000;
constexpr long long kHazeHalveAbove = 5760000;
constexpr long long kLowLightHalveAbove = 5760000;
constexpr long long kFileHalveAbove = 1440000;
constexpr long long kFileLowLightHalveAbove = 4000000;
constexpr int kHazeFrame = 64;
constexpr int kLowLightMultiple = 12;
constexpr int kCartoonFrame = 32;

bool above(const cv::Mat& image, long long limit)
{
    // The cast comes before the product, which could overflow an int for a very large image. A
    // count equal to the limit is not above it: 2400 x 2400 is 5760000 and stays whole under that
    // limit.
    return (long long)image.cols * image.rows > limit;
}

cv::Size halfOf(const cv::Mat& image)
{
    // Odd sizes lose the remainder: 2001 x 1501 gives 1000 x 750.
    return cv::Size(image.cols / 2, image.rows / 2);
}

// The first image of the network's output blob.
cv::Mat firstImage(const cv::Mat& blob)
{
    std::vector<cv::Mat> images;
    cv::dnn::imagesFromBlob(blob, images);
    if (images.empty())
        CV_Error(cv::Error::StsBadSize, "the network returned no image");
    return images.front();
}

// RGB `result` into the BGR destination at the source's size: straight when
// it has that size, otherwise converted in place and resized bilinearly.
void toDestination(cv::Mat& result, const cv::Size& sourceSize, cv::Mat& dst)
{
    if (result.size() == sourceSize) {
        cv::cvtColor(result, dst, cv::COLOR_RGB2BGR);
    } else {
        cv::cvtColor(result, result, cv::COLOR_RGB2BGR);
        cv::resize(result, dst, sourceSize, 0, 0, cv::INTER_LINEAR);
    }
}

} // namespace

cv::Mat wrapRows(unsigned char* data, int width, int height, int stride)
{
    // The header wraps data without copying or owning it; the buffer must outlive the returned
    // image, and stride is in bytes.
    return cv::Mat(height, width, CV_8UC3, data, size_t(stride));
}

// Dehazing 3000 x 2000 pixels shows the steps: 6000000 is above 5760000, so the image is halved to
// 1500 x 1000, framed to 1628 x 1128, run, cropped to 1500 x 1000 and resized to 3000 x 2000.
void runAiNetwork(const char* model, unsigned long length, const cv::Mat& src, cv::Mat& dst,
                  const AiNetworkShape& shape)
{
    const cv::Size sourceSize = src.size();
    // Shares the source's pixels; the resize gives working a buffer of its own, so src is not
    // changed.
    cv::Mat working = src;
    if (above(src, shape.halveAbove))
        cv::resize(src, working, halfOf(src), 0, 0, cv::INTER_LINEAR);

    int bottom = shape.frame, right = shape.frame;
    if (shape.bottomRightMultiple > 0) {
        // For a multiple of 12 this adds 1 to 12, not 0: 100 rows get 8 and 96 rows get 12, both
        // reaching 108.
        bottom = shape.bottomRightMultiple - working.rows % shape.bottomRightMultiple;
        right = shape.bottomRightMultiple - working.cols % shape.bottomRightMultiple;
    }
    const int top = shape.frame, left = shape.frame;
    cv::Mat padded = working;
    if (top || left || bottom || right)
        cv::copyMakeBorder(working, padded, top, bottom, left, right, cv::BORDER_CONSTANT, cv::Scalar::all(0));

    // Scaled to 0 to 1 and swapped to RGB; passing the image's own size prevents a resize.
    const cv::Mat blob = cv::dnn::blobFromImage(padded, 1.0 / 255.0, padded.size(), cv::Scalar(), true, false, CV_32F);
    cv::dnn::Net net = cv::dnn::readNetFromONNX(model, size_t(length));
    net.setInput(blob);
    const cv::Mat output = net.forward();

    cv::Mat result;
    firstImage(output).convertTo(result, CV_8U, 255.0);
    if (top || left || bottom || right) {
        cv::Mat framed;
        // The border is cut off by its offsets in the padded image, so the network's output is
        // expected to have the padded size.
        crop(result, framed, {left, top, working.cols, working.rows});
        result = framed;
    }
    toDestination(result, sourceSize, dst);
}

// These networks take and give 0 to 255 rather than 0 to 1, hence the blob's factor of 1 and no
// factor on the way back.
void runFileNetwork(const std::string& path, const cv::Mat& src, cv::Mat& dst, long long halveAbove)
{
    const cv::Size sourceSize = src.size();
    cv::Mat working;
    cv::cvtColor(src, working, cv::COLOR_BGR2RGB);
    if (above(working, halveAbove))
        cv::resize(working, working, halfOf(working), 0, 0, cv::INTER_LINEAR);
    const cv::Mat blob = cv::dnn::blobFromImage(working, 1.0, working.size(), cv::Scalar(), false, false, CV_32F);
    cv::dnn::Net net = cv::dnn::readNetFromONNX(path);
    net.setInput(blob);
    cv::Mat result;
    firstImage(net.forward()).convertTo(result, CV_8U);
    toDestination(result, sourceSize, dst);
}

} // namespace cv::dnnimage

using cv::dnnimage::AiNetworkShape;

namespace cv::denoiseONNX {
void DnnDenoise::run(const char* model, unsigned long length, cv::Mat& src, cv::Mat& dst)
{
    // The zeros mean no border, so the crop is skipped too.
    cv::dnnimage::runAiNetwork(model, length, src, dst, AiNetworkShape{cv::dnnimage::kNoiseHalveAbove, 0, 0});
}
void DnnDenoise::run(std::string path, cv::Mat& src, cv::Mat& dst)
{
    cv::dnnimage::runFileNetwork(path, src, dst, cv::dnnimage::kFileHalveAbove);
}
} // namespace cv::denoiseONNX

namespace cv::dehazeONNX {
void DnnDehaze::run(const char* model, unsigned long length, cv::Mat& src, cv::Mat& dst)
{
    cv::dnnimage::runAiNetwork(model, length, src, dst,
                               AiNetworkShape{cv::dnnimage::kHazeHalveAbove, cv::dnnimage::kHazeFrame, 0});
}
void DnnDehaze::run(std::string path, cv::Mat& src, cv::Mat& dst)
{
    cv::dnnimage::runFileNetwork(path, src, dst, cv::dnnimage::kFileHalveAbove);
}
void DnnDehaze::crop(cv::Mat& src, cv::Mat& dst, std::vector<int>& rect) { cv::dnnimage::crop(src, dst, rect); }
} // namespace cv::dehazeONNX

namespace cv::enlightenONNX {
void DnnEnlighten::run(const char* model, unsigned long length, cv::Mat& src, cv::Mat& dst)
{
    cv::dnnimage::runAiNetwork(model, length, src, dst,
                               AiNetworkShape{cv::dnnimage::kLowLightHalveAbove, 0, cv::dnnimage::kLowLightMultiple});
}
void DnnEnlighten::run(std::string path, cv::Mat& src, cv::Mat& dst)
{
    cv::dnnimage::runFileNetwork(path, src, dst, cv::dnnimage::kFileLowLightHalveAbove);
}
void DnnEnlighten::crop(cv::Mat& src, cv::Mat& dst, std::vector<int>& rect) { cv::dnnimage::crop(src, dst, rect); }
} // namespace cv::enlightenONNX

namespace cv::styletransferTensorFlow {
void DnnCartoon::run(const char* model, unsigned long length, cv::Mat& src, cv::Mat& dst)
{
    cv::dnn::Net net = cv::dnn::readNetFromTensorflow(model, size_t(length));
    if (net.empty())
        return;
    run(net, src, dst);
}
void DnnCartoon::run(std::string path, cv::Mat& src, cv::Mat& dst)
{
    cv::dnn::Net net = cv::dnn::readNetFromTensorflow(path, std::string());
    if (net.empty())
        return;
    run(net, src, dst);
}
void DnnCartoon::run(cv::dnn::Net net, cv::Mat& src, cv::Mat& dst)
{
    // dst is left untouched when the network is empty.
    if (net.empty())
        return;
    const int frame = cv::dnnimage::kCartoonFrame;
    cv::Mat padded;
    cv::copyMakeBorder(src, padded, frame, frame, frame, frame, cv::BORDER_REPLICATE);
    cv::Mat signedValues;
    // Maps 0 to 255 onto -1 to 1, undone below by x * 127.5 + 127.5.
    padded.convertTo(signedValues, CV_32FC3, 2.0 / 255.0, -1.0);
    const cv::Mat blob = cv::dnn::blobFromImage(signedValues, 1.0, cv::Size(), cv::Scalar(), true, false, CV_32F);
    // Net is a handle: the copy taken by value shares the caller's network, whose input is
    // replaced here.
    net.setInput(blob);
    cv::Mat result;
    cv::dnnimage::firstImage(net.forward()).convertTo(result, CV_8U, 127.5, 127.5);
    // The size comes from the network's result, not from src: 704 x 544 gives 640 x 480. A result
    // under 64 pixels in either direction fails crop's assertion.
    cv::dnnimage::crop(result, dst, {frame, frame, result.cols - 2 * frame, result.rows - 2 * frame});
    cv::cvtColor(dst, dst, cv::COLOR_RGB2BGR);
}
void DnnCartoon::crop(cv::Mat& src, cv::Mat& dst, std::vector<int>& rect) { cv::dnnimage::crop(src, dst, rect); }
} // namespace cv::styletransferTensorFlow

namespace cv::styletransferONNX {
void DnnCartoon::run(const char* model, unsigned long length, cv::Mat& src, cv::Mat& dst)
{
    cv::dnn::Net net = cv::dnn::readNetFromONNX(model, size_t(length));
    if (net.empty())
        return;
    run(net, src, dst);
}
void DnnCartoon::run(std::string path, cv::Mat& src, cv::Mat& dst)
{
    cv::dnn::Net net = cv::dnn::readNetFromONNX(path);
    if (net.empty())
        return;
    run(net, src, dst);
}
void DnnCartoon::run(cv::dnn::Net net, cv::Mat& src, cv::Mat& dst)
{
    if (net.empty())
        return;
    cv::Mat signedValues;
    src.convertTo(signedValues, CV_32FC3, 2.0 / 255.0, -1.0);
    // Stretches the image to m_inputSize without keeping its proportions; the resize below
    // restores the source's size.
    const cv::Mat blob = cv::dnn::blobFromImage(signedValues, 1.0, m_inputSize, cv::Scalar(), true, false, CV_32F);
    net.setInput(blob);
    cv::Mat result;
    cv::dnnimage::firstImage(net.forward()).convertTo(result, CV_8U, 127.5, 127.5);
    cv::resize(result, result, src.size(), 0, 0, cv::INTER_CUBIC);
    cv::cvtColor(result, dst, cv::COLOR_RGB2BGR);
}

void DnnStyleTransfer::run(const char* model, unsigned long length, cv::Mat& src, cv::Mat& dst)
{
    cv::Mat rgb;
    cv::cvtColor(src, rgb, cv::COLOR_BGR2RGB);
    // The image goes in at full size with values 0 to 255. Unlike the path overload below, nothing
    // is halved and the result is not resized, so dst gets the size the network returns.
    const cv::Mat blob = cv::dnn::blobFromImage(rgb, 1.0, rgb.size(), cv::Scalar(), false, false, CV_32F);
    cv::dnn::Net net = cv::dnn::readNetFromONNX(model, size_t(length));
    net.setInput(blob);
    cv::Mat result;
    cv::dnnimage::firstImage(net.forward()).convertTo(result, CV_8U);
    cv::cvtColor(result, dst, cv::COLOR_RGB2BGR);
}
void DnnStyleTransfer::run(std::string path, cv::Mat& src, cv::Mat& dst)
{
    cv::dnnimage::runFileNetwork(path, src, dst, cv::dnnimage::kFileHalveAbove);
}
} // namespace cv::styletransferONNX
