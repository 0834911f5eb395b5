/*
 * Finds faces by decoding a network's offsets against a grid of prior boxes. The priors depend on
 * the input size and are rebuilt when it is set; detect makes the blob, runs the network and hands
 * its outputs to postProcess, which pairs output row i with priors[i]. Overlapping boxes are then
 * suppressed and the surviving rows returned.
 */
#include "dnn/libface/PriorBoxFaceDetection.h"

#include <algorithm>
#include <cmath>

namespace cv::libface {

namespace {
constexpr float kVarianceA = 0.1f;
constexpr float kVarianceB = 0.2f;
constexpr int kSteps[4] = {8, 16, 32, 64};
const std::vector<float> kPriorSizes[4] = {{10.0f, 16.0f, 24.0f}, {32.0f, 48.0f}, {64.0f, 96.0f},
                                           {128.0f, 192.0f, 256.0f}};

// The values of one output, at least `rows` x `columns` floats.
const float* valuesOf(const cv::Mat& output, size_t rows, int columns)
{
    // Channels are counted in, so the layout is free as long as enough floats are there; surplus
    // ones are ignored.
    if (output.depth() != CV_32F || output.total() * size_t(output.channels()) < rows * size_t(columns))
        CV_Error(cv::Error::StsBadSize, "the face network's output does not match its priors");
    CV_Assert(output.isContinuous());
    return output.ptr<float>();
}
} // namespace

FaceDetection::FaceDetection(Net_config config)
    : faceScoreThreshold(config.faceScoreThreshold), overlapThreshold(config.overlapThreshold)
{
    net = cv::dnn::readNet(config.modelPath);
    generatePriors();
}

void FaceDetection::setInputSize(const cv::Size& size)
{
    inputWidth = size.width;
    inputHeight = size.height;
    generatePriors();
}

void FaceDetection::generatePriors()
{
    // The order level, row, column, size must match the network's output rows. At 320 x 320 the
    // grids are 40, 20, 10 and 5 cells wide and give 4800 + 800 + 200 + 75 = 5875 priors.
    priors.clear();
    const float W = float(inputWidth), H = float(inputHeight);
    for (int level = 0; level < 4; ++level) {
        const int step = kSteps[level];
        const int columns = (inputWidth + 1) / step;
        const int rows = (inputHeight + 1) / step;
        // A prior's x and y hold its centre, not a corner, as fractions of the input: the first
        // one at 320 x 320 is (0.0125, 0.0125, 0.03125, 0.03125).
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                for (float m : kPriorSizes[level])
                    priors.emplace_back((c + 0.5f) * step / W, (r + 0.5f) * step / H, m / W, m / H);
    }
}

cv::Mat FaceDetection::detect(cv::Mat image)
{
    if (image.cols != inputWidth || image.rows != inputHeight)
        CV_Error(cv::Error::StsBadSize, "the image does not have the detector's input size");
    const cv::Mat blob = cv::dnn::blobFromImage(image, 1.0, cv::Size(), cv::Scalar(), false, false, CV_32F);
    net.setInput(blob);
    // OpenCV lists the unconnected outputs in an order of its own; outputs
    // named as the detector's are taken in the detector's order.
    std::vector<std::string> names = net.getUnconnectedOutLayersNames();
    const std::vector<std::string> known{"loc", "conf", "iou"};
    // postProcess reads the outputs by position, so the known order is used only if all three
    // names exist.
    if (std::all_of(known.begin(), known.end(),
                    [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); }))
        names = known;
    std::vector<cv::Mat> outputs;
    net.forward(outputs, names);
    return postProcess(outputs);
}

cv::Mat FaceDetection::postProcess(const std::vector<cv::Mat>& outputs)
{
    if (outputs.size() < 3)
        CV_Error(cv::Error::StsBadSize, "the face network needs three outputs");
    const size_t count = priors.size();
    const float* loc = valuesOf(outputs[0], count, 14);
    const float* conf = valuesOf(outputs[1], count, 2);
    const float* quality = valuesOf(outputs[2], count, 1);
    const float W = float(inputWidth), H = float(inputHeight);

    cv::Mat rows(int(count), 15, CV_32F);
    for (size_t i = 0; i < count; ++i) {
        const cv::Rect2f& p = priors[i];
        const float* l = loc + i * 14;
        // Clamping keeps a negative quality from turning the root below into NaN.
        const float iou = std::clamp(quality[i], 0.0f, 1.0f);
        // The geometric mean of the second class score and the quality: 0.9 and 0.4 give 0.6.
        const float score = std::sqrt(conf[i * 2 + 1] * iou);
        // An offset of 1 moves the centre by a tenth of the prior's width: for the first prior at
        // 320 x 320, from pixel 4 to pixel 5.
        const float cx = (l[0] * kVarianceA * p.width + p.x) * W;
        const float cy = (l[1] * kVarianceA * p.height + p.y) * H;
        const float w = std::exp(l[2] * kVarianceA) * p.width * W;
        const float h = std::exp(l[3] * kVarianceB) * p.height * H;
        float* row = rows.ptr<float>(int(i));
        row[0] = cx - w / 2;
        row[1] = cy - h / 2;
        row[2] = w;
        row[3] = h;
        for (int k = 0; k < 5; ++k) {
            row[4 + 2 * k] = (l[4 + 2 * k] * kVarianceA * p.width + p.x) * W;
            row[5 + 2 * k] = (l[5 + 2 * k] * kVarianceA * p.height + p.y) * H;
        }
        row[14] = score;
    }
    if (rows.rows < 2)
        return rows;

    std::vector<cv::Rect> boxes;
    std::vector<float> scores;
    boxes.reserve(count);
    scores.reserve(count);
    for (int i = 0; i < rows.rows; ++i) {
        const float* row = rows.ptr<float>(i);
        // Whole pixels serve the suppression only; the returned rows keep their fractions.
        boxes.emplace_back(int(row[0]), int(row[1]), int(row[2]), int(row[3]));
        scores.push_back(row[14]);
    }
    std::vector<int> kept;
    // Scores not above the threshold are dropped, and the factor 1 keeps the overlap limit
    // constant. With nothing kept, the result has 0 rows.
    cv::dnn::NMSBoxes(boxes, scores, faceScoreThreshold, overlapThreshold, kept, 1.0f, maxKept);
    cv::Mat result(int(kept.size()), 15, CV_32F);
    for (size_t k = 0; k < kept.size(); ++k)
        rows.row(kept[k]).copyTo(result.row(int(k)));
    return result;
}

} // namespace cv::libface
