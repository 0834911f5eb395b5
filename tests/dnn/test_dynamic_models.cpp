// The dynamic-size models on onnxruntime: value ranges, padding to
// multiples of 32 and the crop back, and the refusals.
#include "dnn/dynamic/DynamicOnnxModels.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "dnn_test_util.h"

namespace {

template <class Model>
cv::Mat runModel(const std::string& network, const cv::Mat& source)
{
    Model model("DynamicTest", 2);
    const std::vector<char> bytes = testNetworkBytes(network);
    testing::internal::CaptureStdout();
    const bool opened = model.open(bytes.data(), bytes.size());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "opening prints nothing";
    EXPECT_TRUE(opened);
    cv::Mat result;
    model.run(source, result);
    return result;
}

// Reaches the protected steps of the signed models.
class OpenStyle : public StyleTransferONNX
{
public:
    OpenStyle() : StyleTransferONNX("StyleTest", 1) {}
    using StyleTransferONNX::postprocessing;
    using StyleTransferONNX::preprocessing;
};

} // namespace

TEST(DynamicModels, IdentitySwapAndInvertThroughEveryModel)
{
    const cv::Mat source = gradientImage(64, 40);
    // The signed models: values -1 to 1.
    EXPECT_LE(maxDifference(runModel<StyleTransferONNX>("identity.onnx", source), source), 0);
    EXPECT_LE(maxDifference(runModel<StyleTransferONNX>("swap.onnx", source), swapped(source)), 0);
    EXPECT_LE(maxDifference(runModel<StyleTransferONNX>("invert_signed.onnx", source), inverted(source)), 0);
    EXPECT_LE(maxDifference(runModel<CartoonStyleONNX>("identity.onnx", source), source), 0);
    EXPECT_LE(maxDifference(runModel<CartoonStyleONNX>("swap.onnx", source), swapped(source)), 0);
    EXPECT_LE(maxDifference(runModel<CartoonStyleONNX>("invert_signed.onnx", source), inverted(source)), 0);
    // The base model: values 0 to 1, written into a destination of the size.
    cv::Mat destination(source.size(), CV_8UC3, cv::Scalar::all(7));
    BaseDynamicONNX base("BaseTest", 2);
    const std::vector<char> invert = testNetworkBytes("invert_unit.onnx");
    ASSERT_TRUE(base.open(invert.data(), invert.size()));
    const uchar* before = destination.data;
    base.run(source, destination);
    EXPECT_EQ(destination.data, before);
    EXPECT_LE(maxDifference(destination, inverted(source)), 0);
    EXPECT_EQ(base.sourceSize(), source.size());
}

TEST(DynamicModels, PaddedToMultiplesOf32AtTheBottomAndRightThenCropped)
{
    // The probe writes the height it saw into red and the width into green.
    struct Case { int width, height, seenWidth, seenHeight; };
    for (const Case c : {Case{100, 70, 128, 96}, Case{64, 96, 64, 96}, Case{33, 1, 64, 32}}) {
        const cv::Mat source = gradientImage(c.width, c.height);
        for (const cv::Mat& result : {runModel<StyleTransferONNX>("shape_probe_signed.onnx", source),
                                      runModel<CartoonStyleONNX>("shape_probe_signed.onnx", source)}) {
            ASSERT_EQ(result.size(), source.size());
            EXPECT_EQ(result.at<cv::Vec3b>(0, 0), cv::Vec3b(0, uchar(c.seenWidth), uchar(c.seenHeight)))
                << c.width << "x" << c.height;
            EXPECT_EQ(result.at<cv::Vec3b>(c.height - 1, c.width - 1), result.at<cv::Vec3b>(0, 0));
        }
    }
    EXPECT_EQ(paddedToMultipleOf32(cv::Size(100, 70)), cv::Size(128, 96));
    EXPECT_EQ(paddedToMultipleOf32(cv::Size(64, 96)), cv::Size(64, 96));
    // The base model pads nothing.
    BaseDynamicONNX base("BaseTest", 1);
    const std::vector<char> probe = testNetworkBytes("shape_probe_unit.onnx");
    ASSERT_TRUE(base.open(probe.data(), probe.size()));
    cv::Mat result;
    base.run(gradientImage(100, 70), result);
    EXPECT_EQ(result.size(), cv::Size(100, 70));
    EXPECT_EQ(result.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 100, 70));
}

TEST(DynamicModels, PaddingRepeatsTheEdgePixels)
{
    // Black but for a white last column and last row; the mean probe shows
    // how much white the network saw: with the edges repeated to 128 x 96,
    // 5457 of 12288 pixels, which the signed output turns into 113 (a black
    // padding would give 4).
    cv::Mat source(70, 100, CV_8UC3, cv::Scalar::all(0));
    source.col(99).setTo(cv::Scalar::all(255));
    source.row(69).setTo(cv::Scalar::all(255));
    const cv::Mat result = runModel<StyleTransferONNX>("mean_probe.onnx", source);
    EXPECT_EQ(result.at<cv::Vec3b>(10, 10), cv::Vec3b(113, 113, 113));
}

TEST(DynamicModels, OutputValuesRoundToNearestEvenAndSaturate)
{
    OpenStyle model;
    const std::vector<char> bytes = testNetworkBytes("identity.onnx");
    ASSERT_TRUE(model.open(bytes.data(), bytes.size()));
    cv::Mat grey(1, 1, CV_8UC3, cv::Scalar::all(128));
    model.preprocessing(grey);
    // A mid-grey enters as 128 * 2 / 255 - 1 on every channel of the 32 x 32 input.
    ASSERT_EQ(model.inputBuffer().size(), 3u * 32 * 32);
    EXPECT_NEAR(model.inputBuffer()[0], 128.0f * 2 / 255 - 1, 1e-6);
    EXPECT_NEAR(model.inputBuffer()[0], 0.0039f, 1e-4);

    // An output of 1 x 3 x 1 x 4: red -1, 0, 1, 1.5; green and blue 0.
    std::vector<float> values{-1, 0, 1, 1.5f, 0, 0, 0, 0, 0, 0, 0, 0};
    const int64_t shape[4] = {1, 3, 1, 4};
    Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    Ort::Value output = Ort::Value::CreateTensor(memory, values.data(), values.size(), shape, 4);
    cv::Mat source(1, 4, CV_8UC3);
    model.preprocessing(source); // keeps 4 x 1
    cv::Mat dst;
    model.postprocessing(cv::Size(4, 1), output, dst);
    ASSERT_EQ(dst.size(), cv::Size(4, 1));
    EXPECT_EQ(dst.at<cv::Vec3b>(0, 0)[2], 0);
    EXPECT_EQ(dst.at<cv::Vec3b>(0, 1)[2], 128);
    EXPECT_EQ(dst.at<cv::Vec3b>(0, 2)[2], 255);
    EXPECT_EQ(dst.at<cv::Vec3b>(0, 3)[2], 255);
    EXPECT_EQ(dst.at<cv::Vec3b>(0, 0)[0], 128);

    // An output smaller than the size asked for is refused, not read past.
    cv::Mat other;
    EXPECT_THROW(model.postprocessing(cv::Size(5, 1), output, other), Ort::Exception);
}

TEST(DynamicModels, EmptyBytesDoNotOpenAndBadBytesThrowSilently)
{
    StyleTransferONNX style("StyleTransfer", 4);
    CartoonStyleONNX cartoon("CartoonStyle", 4);
    BaseDynamicONNX base("Base", 4);
    EXPECT_FALSE(style.open(nullptr, 0));
    EXPECT_FALSE(cartoon.open(nullptr, 0));
    const char one = 0;
    EXPECT_FALSE(base.open(&one, 0));

    const std::vector<char> junk = testNetworkBytes("not_a_model.onnx");
    testing::internal::CaptureStdout();
    EXPECT_THROW(style.open(junk.data(), junk.size()), Ort::Exception);
    EXPECT_THROW(cartoon.open(junk.data(), junk.size()), Ort::Exception);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A run before any model is open throws instead of crashing.
    cv::Mat dst;
    EXPECT_THROW(style.run(gradientImage(8, 8), dst), Ort::Exception);
}

TEST(DynamicModels, OpenFromAPathAndRunTwice)
{
    StyleTransferONNX style("StyleTransfer", 2);
    ASSERT_TRUE(style.open(testNetworkPath("swap.onnx")));
    EXPECT_EQ(style.inputNodeDims(), (std::vector<int64_t>{1, 3, -1, -1}));
    EXPECT_EQ(style.inputElementCount(), 1u);
    cv::Mat first, second;
    style.run(gradientImage(40, 30), first);
    style.run(gradientImage(70, 20), second);
    EXPECT_LE(maxDifference(first, swapped(gradientImage(40, 30))), 0);
    EXPECT_LE(maxDifference(second, swapped(gradientImage(70, 20))), 0);
    EXPECT_EQ(style.inputNodeDims(), (std::vector<int64_t>{1, 3, 32, 96}));
}
