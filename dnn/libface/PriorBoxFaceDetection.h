#pragma once

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <string>
#include <vector>

namespace cv::libface {

struct Net_config
{
    float faceScoreThreshold;
    float overlapThreshold;
    std::string modelPath; // any model file cv::dnn::readNet opens by its extension
};

// A face detector on a prior-box (anchor) network: per face a box, five
// landmark points and a score, in pixels of the input size. Images given to
// `detect` must have that size (320 x 320 unless set).
class FaceDetection
{
public:
    explicit FaceDetection(Net_config config);

    void setInputSize(const cv::Size& size);
    cv::Size inputSize() const { return cv::Size(inputWidth, inputHeight); }
    // Rows of 15 floats: x, y, width, height, five (x, y) landmarks, score.
    // Outputs named "loc", "conf" and "iou" are taken in that order, others
    // in the order OpenCV lists them.
    cv::Mat detect(cv::Mat image);

    void generatePriors();
    // Decodes the three outputs (per prior: 14 location values, 2 class
    // scores, 1 quality score) and keeps the boxes that survive suppression.
    cv::Mat postProcess(const std::vector<cv::Mat>& outputs);
    const std::vector<cv::Rect2f>& priorBoxes() const { return priors; }

private:
    int inputWidth = 320;
    int inputHeight = 320;
    float faceScoreThreshold;
    float overlapThreshold;
    int maxKept = 5000;
    std::vector<cv::Rect2f> priors;
    cv::dnn::Net net;
};

} // namespace cv::libface
