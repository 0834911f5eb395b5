#pragma once

// Image networks run through OpenCV's dnn module, one small stateless class
// per kind. A call reads the network afresh from the model bytes (or file),
// prepares the image, runs the network once on the calling thread, writes
// packed 8-bit BGR into the destination at the source's size and drops the
// network again. Sources and destinations are CV_8UC3 in B, G, R order.
//
// The runners check neither the model nor the image: bytes OpenCV cannot
// parse and networks that fail on the image throw cv::Exception to the
// caller, which may find the destination untouched or partly written.

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <string>
#include <vector>

namespace cv::dnnimage {

// How the AI networks (noise, haze, low light) are fed.
struct AiNetworkShape
{
    long long halveAbove;   // pixels above which the image runs at half size
    int frame;              // black border on every side
    int bottomRightMultiple; // 0, or pad bottom and right past a multiple of this
};

// The memory pipeline of the AI networks; `crop` frames the result.
void runAiNetwork(const char* model, unsigned long length, const cv::Mat& src, cv::Mat& dst,
                  const AiNetworkShape& shape);
// The file pipeline of the four plain ONNX runners (values 0 to 255, no
// padding, halved above `halveAbove`).
void runFileNetwork(const std::string& path, const cv::Mat& src, cv::Mat& dst, long long halveAbove);
// The caller's rows as a matrix (no copy).
cv::Mat wrapRows(unsigned char* data, int width, int height, int stride);

// The raw-row entry points of every runner: wrap both buffers and call
// `run` on them; a destination of another size than the source is left as
// it is.
template <class Runner>
struct RawRowEntry
{
    void run(const char* model, unsigned long length, unsigned char* src, int srcWidth, int srcHeight,
             int srcStride, unsigned char* dst, int dstWidth, int dstHeight, int dstStride)
    {
        if (!src || !dst || dstWidth != srcWidth || dstHeight != srcHeight)
            return;
        cv::Mat source = wrapRows(src, srcWidth, srcHeight, srcStride);
        cv::Mat destination = wrapRows(dst, dstWidth, dstHeight, dstStride);
        static_cast<Runner*>(this)->run(model, length, source, destination);
    }
    void run(std::string path, unsigned char* src, int srcWidth, int srcHeight, int srcStride, unsigned char* dst,
             int dstWidth, int dstHeight, int dstStride)
    {
        if (!src || !dst || dstWidth != srcWidth || dstHeight != srcHeight)
            return;
        cv::Mat source = wrapRows(src, srcWidth, srcHeight, srcStride);
        cv::Mat destination = wrapRows(dst, dstWidth, dstHeight, dstStride);
        static_cast<Runner*>(this)->run(path, source, destination);
    }
};

} // namespace cv::dnnimage

namespace cv::denoiseONNX {
// Noise reduction: values 0 to 1 in, halved above 4,000,000 pixels.
class DnnDenoise : public cv::dnnimage::RawRowEntry<DnnDenoise>
{
public:
    using RawRowEntry::run;
    void run(const char* model, unsigned long length, cv::Mat& src, cv::Mat& dst);
    void run(std::string path, cv::Mat& src, cv::Mat& dst);
};
} // namespace cv::denoiseONNX

namespace cv::dehazeONNX {
// Haze removal: a 64-pixel black frame, values 0 to 1, halved above
// 5,760,000 pixels.
class DnnDehaze : public cv::dnnimage::RawRowEntry<DnnDehaze>
{
public:
    using RawRowEntry::run;
    void run(const char* model, unsigned long length, cv::Mat& src, cv::Mat& dst);
    void run(std::string path, cv::Mat& src, cv::Mat& dst);
    void crop(cv::Mat& src, cv::Mat& dst, std::vector<int>& rect);
};
} // namespace cv::dehazeONNX

namespace cv::enlightenONNX {
// Low-light recovery: black rows and columns at the bottom and right past
// the next multiple of 12 (a whole 12 when already a multiple), values 0 to
// 1, halved above 5,760,000 pixels.
class DnnEnlighten : public cv::dnnimage::RawRowEntry<DnnEnlighten>
{
public:
    using RawRowEntry::run;
    void run(const char* model, unsigned long length, cv::Mat& src, cv::Mat& dst);
    void run(std::string path, cv::Mat& src, cv::Mat& dst);
    void crop(cv::Mat& src, cv::Mat& dst, std::vector<int>& rect);
};
} // namespace cv::enlightenONNX

namespace cv::styletransferTensorFlow {
// The classic cartoon, a TensorFlow frozen graph: a 32-pixel frame of
// repeated edge pixels, values -1 to 1; an empty network leaves the
// destination as it is.
class DnnCartoon : public cv::dnnimage::RawRowEntry<DnnCartoon>
{
public:
    using RawRowEntry::run;
    void run(const char* model, unsigned long length, cv::Mat& src, cv::Mat& dst);
    void run(std::string path, cv::Mat& src, cv::Mat& dst);
    void run(cv::dnn::Net net, cv::Mat& src, cv::Mat& dst);
    void crop(cv::Mat& src, cv::Mat& dst, std::vector<int>& rect);
};
} // namespace cv::styletransferTensorFlow

namespace cv::styletransferONNX {
// An ONNX cartoon network of a fixed input size: values -1 to 1, the image
// resized to that size and the result back with bicubic interpolation.
class DnnCartoon : public cv::dnnimage::RawRowEntry<DnnCartoon>
{
public:
    explicit DnnCartoon(cv::Size_<int> inputSize) : m_inputSize(inputSize) {}
    using RawRowEntry::run;
    void run(const char* model, unsigned long length, cv::Mat& src, cv::Mat& dst);
    void run(std::string path, cv::Mat& src, cv::Mat& dst);
    void run(cv::dnn::Net net, cv::Mat& src, cv::Mat& dst);
    cv::Size inputSize() const { return m_inputSize; }

private:
    cv::Size m_inputSize;
};

// The painting styles: RGB values 0 to 255 in and out, at the image's size.
class DnnStyleTransfer : public cv::dnnimage::RawRowEntry<DnnStyleTransfer>
{
public:
    using RawRowEntry::run;
    void run(const char* model, unsigned long length, cv::Mat& src, cv::Mat& dst);
    void run(std::string path, cv::Mat& src, cv::Mat& dst);
};
} // namespace cv::styletransferONNX
