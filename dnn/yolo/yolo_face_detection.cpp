/*
 * Finds faces in an image with an ONNX network and returns their boxes. The constructors load the
 * network and keep three thresholds. detect squeezes the image to the network's input size, runs
 * it, decodes the rows of the first output into boxes in image pixels and drops overlapping ones.
 * sigmoid and drawPred are helpers for callers that handle raw values or show results; detect uses
 * neither.
 */
#include "dnn/yolo/yolo_face_detection.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>

namespace cv {
namespace yolo {

FaceDetection::FaceDetection(Net_config config, const char* buffer, size_t length)
    : faceScoreThreshold(config.faceScoreThreshold),
      overlapThreshold(config.overlapThreshold),
      objectnessThreshold(config.objectnessThreshold),
      net(cv::dnn::readNetFromONNX(buffer, length))
{
}

FaceDetection::FaceDetection(Net_config config, std::string modelPath)
    : faceScoreThreshold(config.faceScoreThreshold),
      overlapThreshold(config.overlapThreshold),
      objectnessThreshold(config.objectnessThreshold),
      net(cv::dnn::readNetFromONNX(modelPath))
{
}

cv::Mat FaceDetection::detect(const cv::Mat& image)
{
    // Squeezed to 640 x 640 whatever the aspect ratio, RGB, 0..1.
    const cv::Mat blob = cv::dnn::blobFromImage(image, 1.0 / 255.0, cv::Size(inputWidth, inputHeight),
                                                cv::Scalar(0, 0, 0), true, false, CV_32F);
    net.setInput(blob);
    std::vector<cv::Mat> outputs;
    net.forward(outputs, net.getUnconnectedOutLayersNames());
    if (outputs.empty())
        return cv::Mat();
    const cv::Mat& out = outputs.front();
    // The rows below are read by position: a network of another shape finds
    // nothing rather than reading past its output.
    if (out.depth() != CV_32F || !out.isContinuous() || out.total() * out.channels() < size_t(kRowCount) * kRowValues)
        return cv::Mat();

    // Undo the squeeze separately for each axis: a 1280 x 720 image gives 2 and 1.125.
    const float ratioW = float(image.cols) / float(inputWidth);
    const float ratioH = float(image.rows) / float(inputHeight);
    std::vector<cv::Rect> boxes;
    std::vector<float> scores;
    // The rows carry no position of their own. Level, anchor, y and x must be looped in exactly
    // this order for a row to meet its stride, anchor and cell.
    const float* row = out.ptr<float>();
    for (int level = 0; level < 3; ++level) {
        const float stride = gridStrides[level];
        const int cellsX = int(float(inputWidth) / stride);
        const int cellsY = int(float(inputHeight) / stride);
        for (int anchor = 0; anchor < 3; ++anchor) {
            const float anchorW = anchorSizes[level][anchor * 2];
            const float anchorH = anchorSizes[level][anchor * 2 + 1];
            for (int y = 0; y < cellsY; ++y) {
                // The row pointer advances in the loop header, so the continue below still steps
                // over the skipped cell's 16 values.
                for (int x = 0; x < cellsX; ++x, row += kRowValues) {
                    // Written as a negated comparison so that a NaN is skipped too.
                    if (!(logistic(row[4]) > objectnessThreshold))
                        continue;
                    const float score = logistic(row[15]);
                    // The centre may lie from half a cell before its cell to half a cell past it.
                    // A raw 0 has the logistic value 0.5, so cell 10 at stride 8 gives (1 - 0.5 +
                    // 10) * 8 = 84.
                    const float cx = (logistic(row[0]) * 2.f - 0.5f + float(x)) * stride;
                    const float cy = (logistic(row[1]) * 2.f - 0.5f + float(y)) * stride;
                    const float sw = logistic(row[2]) * 2.f;
                    const float sh = logistic(row[3]) * 2.f;
                    // The squared factor runs from 0 to 4, and a raw 0 gives the anchor's own
                    // size.
                    const float w = sw * sw * anchorW;
                    const float h = sh * sh * anchorH;
                    boxes.emplace_back(int((cx - 0.5f * w) * ratioW), int((cy - 0.5f * h) * ratioH), int(w * ratioW),
                                       int(h * ratioH));
                    scores.push_back(score);
                }
            }
        }
    }
    std::vector<int> kept;
    // Drops boxes at or below the face score threshold, then the weaker of two that overlap too
    // much. The last arguments keep the overlap threshold fixed and set no limit on the number of
    // boxes.
    cv::dnn::NMSBoxes(boxes, scores, faceScoreThreshold, overlapThreshold, kept, 1.f, 0);
    cv::Mat result;
    for (int index : kept) {
        const cv::Rect& r = boxes[size_t(index)];
        // The first push_back gives the empty matrix its type, so a result without faces stays an
        // empty matrix.
        result.push_back(cv::Vec4i(r.x, r.y, r.width, r.height));
    }
    return result;
}

void FaceDetection::sigmoid(cv::Mat* values, int count)
{
    if (!values || values->depth() != CV_32F || !values->isContinuous())
        return;
    // The count is cut to the floats the matrix holds; zero or a negative count changes nothing.
    const int n = std::min<int>(count, int(values->total() * values->channels()));
    float* v = values->ptr<float>();
    for (int i = 0; i < n; ++i)
        v[i] = logistic(v[i]);
}

void FaceDetection::drawPred(float score, int left, int top, int right, int bottom, cv::Mat& image,
                             std::vector<int> landmarks)
{
    cv::rectangle(image, cv::Point(left, top), cv::Point(right, bottom), cv::Scalar(0, 0, 255), 2, 8);
    char label[32];
    std::snprintf(label, sizeof(label), "%.2f", double(score));
    int baseLine = 0;
    const cv::Size labelSize = cv::getTextSize(label, cv::FONT_HERSHEY_SIMPLEX, 0.5, 1, &baseLine);
    // putText draws upwards from this baseline, so it is moved down for a box at the top edge. The
    // rectangle is already drawn and keeps its place.
    top = std::max(top, labelSize.height);
    cv::putText(image, label, cv::Point(left, top), cv::FONT_HERSHEY_SIMPLEX, 0.75, cv::Scalar(0, 255, 0), 1);
    // Takes x, y pairs, at most five points; an odd last value is ignored.
    for (size_t i = 0; i + 1 < landmarks.size() && i < 10; i += 2)
        cv::circle(image, cv::Point(landmarks[i], landmarks[i + 1]), 1, cv::Scalar(0, 255, 0), -1);
}

} // namespace yolo
} // namespace cv
