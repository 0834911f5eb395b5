// The face network's decoding on the planted test model: exact rectangles
// for a squeezed picture, suppression of a duplicate, the strict threshold
// edges, negative origins at the left border.

#include "dnn/yolo/yolo_face_detection.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::string kPlainModel = PX_TEST_GENERATED_DIR "/models/planted/facev5s.onnx";
const cv::yolo::Net_config kConfig{0.3f, 0.5f, 0.3f};

std::string readModel()
{
    std::ifstream in(kPlainModel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<cv::Vec4i> rows(const cv::Mat& m)
{
    std::vector<cv::Vec4i> r;
    if (!m.empty()) {
        EXPECT_EQ(m.type(), CV_32SC4);
        EXPECT_EQ(m.cols, 1);
    }
    for (int i = 0; i < m.rows; ++i)
        r.push_back(m.at<cv::Vec4i>(i));
    return r;
}

} // namespace

TEST(YoloFaceDetection, PlantedRowsGiveTheirExactRectanglesInScoreOrder)
{
    const std::string model = readModel();
    ASSERT_FALSE(model.empty()) << kPlainModel;
    // The threshold rows sit exactly on 0.3.
    ASSERT_EQ(cv::yolo::FaceDetection::logistic(float(-0x1.b1d106p-1)), 0.3f);

    cv::yolo::FaceDetection detector(kConfig, model.data(), model.size());
    // 1280 x 640 is squeezed to 640 x 640: boxes come back twice as wide.
    const cv::Mat wide(640, 1280, CV_8UC3, cv::Scalar(40, 80, 120));
    const std::vector<cv::Vec4i> expected = {
        {583, 195, 146, 105},   // score 0.95; its duplicate (0.80, IoU 0.64) is suppressed
        {953, 473, 46, 29},     // 0.90: small, for the caller to drop
        {142, 227, 292, 217},   // 0.70
        {-114, -28, 292, 217},  // 0.60: past the left and top edges, truncated toward zero
        {1093, 298, 86, 220},   // 0.50
    };
    EXPECT_EQ(rows(detector.detect(wide)), expected);

    // At the network's own size the ratios are 1.
    const cv::Mat square(640, 640, CV_8UC3, cv::Scalar::all(0));
    const std::vector<cv::Vec4i> squareRows = rows(detector.detect(square));
    ASSERT_EQ(squareRows.size(), expected.size());
    EXPECT_EQ(squareRows[0], cv::Vec4i(291, 195, 73, 105));
}

TEST(YoloFaceDetection, ThresholdsAreStrictAndNothingPassingGivesAnEmptyResult)
{
    const std::string model = readModel();
    ASSERT_FALSE(model.empty());
    const cv::Mat picture(640, 640, CV_8UC3, cv::Scalar::all(90));
    // Lowering the score threshold below 0.3 lets the score-edge row through
    // (it sits at x 441 / 2 = 220); the objectness-edge row never comes.
    cv::yolo::FaceDetection lenient({0.29f, 0.5f, 0.3f}, model.data(), model.size());
    const auto lenientRows = rows(lenient.detect(picture));
    EXPECT_EQ(lenientRows.size(), 6u);
    EXPECT_EQ(lenientRows.back(), cv::Vec4i(220, -38, 231, 300));

    cv::yolo::FaceDetection strict({0.96f, 0.5f, 0.3f}, model.data(), model.size());
    EXPECT_TRUE(strict.detect(picture).empty());
}

TEST(YoloFaceDetection, BytesThatAreNoNetworkFailTheConstruction)
{
    const std::string garbage = "this is not a network";
    EXPECT_THROW(cv::yolo::FaceDetection(kConfig, garbage.data(), garbage.size()), cv::Exception);
    EXPECT_THROW(cv::yolo::FaceDetection(kConfig, std::string("/nonexistent/model.onnx")), cv::Exception);
}

TEST(YoloFaceDetection, SigmoidAndDrawing)
{
    const std::string model = readModel();
    ASSERT_FALSE(model.empty());
    cv::yolo::FaceDetection detector(kConfig, kPlainModel);
    cv::Mat values = (cv::Mat_<float>(1, 3) << 0.f, 20.f, -1.f);
    detector.sigmoid(&values, 2);
    EXPECT_EQ(values.at<float>(0), 0.5f);
    EXPECT_EQ(values.at<float>(1), 1.0f);
    EXPECT_EQ(values.at<float>(2), -1.f) << "only the first count values change";

    cv::Mat canvas(100, 100, CV_8UC3, cv::Scalar::all(0));
    detector.drawPred(0.87f, 20, 30, 80, 90, canvas, {25, 35, 30, 40, 50, 60, 60, 70, 70, 80});
    EXPECT_EQ(canvas.at<cv::Vec3b>(60, 20), cv::Vec3b(0, 0, 255)) << "the box's left edge is red";
    EXPECT_EQ(canvas.at<cv::Vec3b>(90, 50), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(canvas.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 0));
}
