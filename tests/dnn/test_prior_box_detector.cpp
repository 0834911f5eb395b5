// The prior-box face detector: its priors and the decoding and suppression
// of its three outputs.
#include "dnn/libface/PriorBoxFaceDetection.h"

#include <gtest/gtest.h>

#include "dnn_test_util.h"

namespace {

// A detector whose network is one of the generated ones (any model that
// readNet opens); the tests feed postProcess directly.
cv::libface::FaceDetection detector(float score = 0.5f, float overlap = 0.3f)
{
    return cv::libface::FaceDetection({score, overlap, testNetworkPath("identity.onnx")});
}

struct Outputs
{
    cv::Mat loc, conf, iou;
    explicit Outputs(int count)
        : loc(count, 14, CV_32F, cv::Scalar(0)), conf(count, 2, CV_32F, cv::Scalar(0)),
          iou(count, 1, CV_32F, cv::Scalar(0))
    {
    }
    std::vector<cv::Mat> list() const { return {loc, conf, iou}; }
};

} // namespace

TEST(PriorBoxDetector, PriorsAt320AndAfterANewInputSize)
{
    cv::libface::FaceDetection d = detector();
    EXPECT_EQ(d.inputSize(), cv::Size(320, 320));
    ASSERT_EQ(d.priorBoxes().size(), 5875u);
    // The first prior: grid cell (0, 0) of step 8, size 10.
    const cv::Rect2f first = d.priorBoxes().front();
    EXPECT_FLOAT_EQ(first.x, 4.0f / 320);
    EXPECT_FLOAT_EQ(first.width, 10.0f / 320);
    // The last: cell (4, 4) of step 64, size 256.
    const cv::Rect2f last = d.priorBoxes().back();
    EXPECT_FLOAT_EQ(last.x, 4.5f * 64 / 320);
    EXPECT_FLOAT_EQ(last.height, 256.0f / 320);

    d.setInputSize(cv::Size(640, 480));
    EXPECT_EQ(d.priorBoxes().size(), size_t(80 * 60 * 3 + 40 * 30 * 2 + 20 * 15 * 2 + 10 * 7 * 3));
    // An image of another size is refused.
    EXPECT_THROW(d.detect(cv::Mat(320, 320, CV_8UC3, cv::Scalar::all(0))), cv::Exception);
}

TEST(PriorBoxDetector, DecodesBoxesLandmarksAndScores)
{
    cv::libface::FaceDetection d = detector(0.5f, 0.3f);
    const int count = int(d.priorBoxes().size());
    Outputs out(count);
    // Prior 0 (centre 4, 4, size 10) with zero offsets: the prior itself.
    out.conf.at<float>(0, 1) = 0.81f;
    out.iou.at<float>(0, 0) = 1.0f;
    // The last prior (centre 288, 288, size 256) moved and resized.
    const int last = count - 1;
    out.loc.at<float>(last, 0) = 1.0f;  // x + 0.1 * 256
    out.loc.at<float>(last, 2) = 1.0f;  // width * exp(0.1)
    out.loc.at<float>(last, 3) = 1.0f;  // height * exp(0.2)
    out.loc.at<float>(last, 4) = -1.0f; // landmark 0 x - 0.1 * 256
    out.conf.at<float>(last, 1) = 0.64f;
    out.iou.at<float>(last, 0) = 4.0f; // clamped to 1

    const cv::Mat rows = d.postProcess(out.list());
    ASSERT_EQ(rows.rows, 2);
    ASSERT_EQ(rows.cols, 15);
    // In score order: prior 0 (0.9), then the last (0.8).
    EXPECT_FLOAT_EQ(rows.at<float>(0, 14), 0.9f);
    EXPECT_FLOAT_EQ(rows.at<float>(0, 0), 4 - 5);
    EXPECT_FLOAT_EQ(rows.at<float>(0, 2), 10);
    EXPECT_FLOAT_EQ(rows.at<float>(0, 4), 4); // landmarks at the centre
    EXPECT_FLOAT_EQ(rows.at<float>(1, 14), 0.8f);
    const float w = std::exp(0.1f) * 256, h = std::exp(0.2f) * 256;
    EXPECT_NEAR(rows.at<float>(1, 2), w, 1e-3);
    EXPECT_NEAR(rows.at<float>(1, 3), h, 1e-3);
    EXPECT_NEAR(rows.at<float>(1, 0), 288 + 25.6f - w / 2, 1e-3);
    EXPECT_NEAR(rows.at<float>(1, 1), 288 - h / 2, 1e-3);
    EXPECT_NEAR(rows.at<float>(1, 4), 288 - 25.6f, 1e-3);
}

TEST(PriorBoxDetector, SuppressesTheWeakerOfTwoOverlappingBoxes)
{
    cv::libface::FaceDetection d = detector(0.5f, 0.3f);
    Outputs out(int(d.priorBoxes().size()));
    // Priors 0 and 1 share a centre (sizes 10 and 16); prior 3 is the next cell.
    out.conf.at<float>(0, 1) = 0.7f;
    out.conf.at<float>(1, 1) = 0.9f;
    out.conf.at<float>(3, 1) = 0.2f; // under the score threshold
    for (int i : {0, 1, 3})
        out.iou.at<float>(i, 0) = 1.0f;
    const cv::Mat rows = d.postProcess(out.list());
    ASSERT_EQ(rows.rows, 1);
    EXPECT_FLOAT_EQ(rows.at<float>(0, 2), 16); // the stronger, larger one
}

TEST(PriorBoxDetector, RefusesOutputsThatDoNotMatchThePriors)
{
    cv::libface::FaceDetection d = detector();
    Outputs out(10);
    EXPECT_THROW(d.postProcess(out.list()), cv::Exception);
    EXPECT_THROW(d.postProcess({}), cv::Exception);
    EXPECT_THROW(cv::libface::FaceDetection({0.5f, 0.3f, testNetworkPath("no-such-model.onnx")}), cv::Exception);
}

TEST(PriorBoxDetector, DetectRunsTheNetworkOnTheImageAsItIs)
{
    // The probe network answers an image whose first channel is 1 with a
    // face at prior 0 and one at the last prior (see the generator).
    cv::libface::FaceDetection d({0.5f, 0.3f, testNetworkPath("prior_box_probe.onnx")});
    const cv::Mat image(320, 320, CV_8UC3, cv::Scalar(1, 0, 0));
    const cv::Mat rows = d.detect(image);
    ASSERT_EQ(rows.rows, 2);
    ASSERT_EQ(rows.type(), CV_32F);
    EXPECT_NEAR(rows.at<float>(0, 14), 0.9f, 1e-5);
    EXPECT_NEAR(rows.at<float>(0, 0), -1.0f, 1e-4);
    EXPECT_NEAR(rows.at<float>(1, 14), 0.8f, 1e-5);
    EXPECT_NEAR(rows.at<float>(1, 4), 288 - 25.6f, 1e-3);
    // Unscaled, unswapped: with the colour in the third channel instead,
    // the network sees nothing.
    EXPECT_EQ(d.detect(cv::Mat(320, 320, CV_8UC3, cv::Scalar(0, 0, 1))).rows, 0);
}
