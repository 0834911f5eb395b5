#pragma once

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace cv {
namespace yolo {

// The three thresholds of one detection, in this order.
struct Net_config
{
    float faceScoreThreshold;  // a box survives suppression above this face score
    float overlapThreshold;    // intersection over union that suppresses the weaker box
    float objectnessThreshold; // a grid cell becomes a candidate above this objectness
};

// A single-shot face network with three output levels (strides 8, 16, 32)
// of three anchors each, on a 640 x 640 RGB input. Built for one detection:
// the network is read when the detector is made and nothing is kept between
// calls. Construction throws cv::Exception when the model cannot be read.
class FaceDetection
{
public:
    static constexpr int kRowValues = 16;
    // (80 x 80 + 40 x 40 + 20 x 20) cells x 3 anchors.
    static constexpr int kRowCount = 25200;

    FaceDetection(Net_config config, const char* buffer, size_t length);
    FaceDetection(Net_config config, std::string modelPath);

    // The faces of an 8-bit BGR image of any size: one CV_32SC4 row (x, y,
    // width, height in the image's pixels, not clipped to it) per face, in
    // descending face score; empty when no face survives or the network's
    // first output is not the expected 25,200 rows of 16 floats.
    cv::Mat detect(const cv::Mat& image);

    // The logistic function 1 / (1 + e^-v), the one that detect applies.
    static float logistic(float v) { return 1.0f / (1.0f + std::exp(-v)); }
    // Replaces the first `count` floats of the matrix by their logistic value.
    void sigmoid(cv::Mat* values, int count);
    // Draws a box in red, its score and five landmark points onto the image.
    void drawPred(float score, int left, int top, int right, int bottom, cv::Mat& image, std::vector<int> landmarks);

private:
    float anchorSizes[3][6] = {{4, 5, 8, 10, 13, 16}, {23, 29, 43, 55, 73, 105}, {146, 217, 231, 300, 335, 433}};
    float gridStrides[3] = {8, 16, 32};
    int inputWidth = 640;
    int inputHeight = 640;
    float faceScoreThreshold;
    float overlapThreshold;
    float objectnessThreshold;
    cv::dnn::Net net;
};

} // namespace yolo
} // namespace cv
