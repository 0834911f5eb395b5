// The OpenCV-dnn runners on the generated networks: value ranges, halving,
// padding, the raw-row entry points and the failures they pass on.
#include "dnn/opencv/DnnImageCrop.h"
#include "dnn/opencv/DnnRunners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "dnn_test_util.h"

namespace {

// Runs a runner on a network held in memory and returns its result. The source is cloned, so the
// caller's image stays unchanged and can be compared with the result. An exception from run passes
// through, which BytesThatAreNoModelThrowCvException relies on.
template <class Runner>
cv::Mat runBytes(Runner runner, const std::string& network, const cv::Mat& source)
{
    const std::vector<char> bytes = testNetworkBytes(network);
    EXPECT_FALSE(bytes.empty()) << network;
    cv::Mat src = source.clone();
    cv::Mat dst;
    runner.run(bytes.data(), (unsigned long)bytes.size(), src, dst);
    return dst;
}

// A runner with the networks that fit its value range. Identity and swap come out right in any
// range that is scaled back the same way; an inversion depends on the range, so its network
// differs between runners: unit, signed or byte.
struct RangeCase
{
    const char* runner;
    // Hides the runner's type, so that unrelated classes fit in one table.
    std::function<cv::Mat(const std::string&, const cv::Mat&)> run;
    const char* identity;
    const char* swap;
    const char* invert;
};

// Each call of a lambda builds a new runner, so no state passes from one network to the next. The
// ONNX cartoon runner is given the source's own size, as a resize would spoil the exact
// comparison.
std::vector<RangeCase> rangeCases()
{
    using namespace cv;
    return {
        {"denoise", [](auto& n, auto& s) { return runBytes(denoiseONNX::DnnDenoise(), n, s); }, "identity.onnx",
         "swap.onnx", "invert_unit.onnx"},
        {"dehaze", [](auto& n, auto& s) { return runBytes(dehazeONNX::DnnDehaze(), n, s); }, "identity.onnx",
         "swap.onnx", "invert_unit.onnx"},
        {"enlighten", [](auto& n, auto& s) { return runBytes(enlightenONNX::DnnEnlighten(), n, s); },
         "identity.onnx", "swap.onnx", "invert_unit.onnx"},
        {"tensorflow cartoon", [](auto& n, auto& s) { return runBytes(styletransferTensorFlow::DnnCartoon(), n, s); },
         "identity.pb", "swap.pb", "invert_signed.pb"},
        {"onnx cartoon",
         [](auto& n, auto& s) { return runBytes(styletransferONNX::DnnCartoon(s.size()), n, s); },
         "identity.onnx", "swap.onnx", "invert_signed.onnx"},
        {"style transfer", [](auto& n, auto& s) { return runBytes(styletransferONNX::DnnStyleTransfer(), n, s); },
         "identity.onnx", "swap.onnx", "invert_byte.onnx"},
    };
}

} // namespace

TEST(DnnRunners, IdentitySwapAndInvertInEachValueRange)
{
    // The three channels follow different formulas, so swapped channels show up. maxDifference
    // returns 1e9 for another size or type, so the limit of 0 checks these as well.
    const cv::Mat source = gradientImage(50, 36);
    for (const RangeCase& c : rangeCases()) {
        SCOPED_TRACE(c.runner);
        EXPECT_LE(maxDifference(c.run(c.identity, source), source), 0);
        EXPECT_LE(maxDifference(c.run(c.swap, source), swapped(source)), 0);
        EXPECT_LE(maxDifference(c.run(c.invert, source), inverted(source)), 0);
    }
}

TEST(DnnRunners, StyleTransferSeesUnscaledRgb)
{
    // Pure red in BGR reaches the network as (255, 0, 0): the inverted
    // result (0, 255, 255) in RGB comes back as (255, 255, 0) in BGR.
    cv::Mat red(4, 4, CV_8UC3, cv::Scalar(0, 0, 255));
    const cv::Mat result = runBytes(cv::styletransferONNX::DnnStyleTransfer(), "invert_byte.onnx", red);
    EXPECT_EQ(result.at<cv::Vec3b>(2, 2), cv::Vec3b(255, 255, 0));
}

TEST(DnnRunners, HalvingThresholds)
{
    // Through the identity network a checker image comes back exactly at
    // full size and blurred when it went through at half size.
    struct Case { const char* runner; int width, height; bool halved; };
    // Each pair differs by a single column, which pins the limit from both sides: 3000 x 1920 is
    // 5,760,000 pixels and 3001 x 1920 is 5,761,920; 2000 x 2000 is 4,000,000 and 2001 x 2000 is
    // 4,002,000.
    const Case cases[] = {
        {"dehaze", 3000, 1920, false}, {"dehaze", 3001, 1920, true},
        {"enlighten", 3000, 1920, false}, {"enlighten", 3001, 1920, true},
        {"denoise", 2000, 2000, false}, {"denoise", 2001, 2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.runner) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const cv::Mat source = checkerImage(c.width, c.height);
        cv::Mat result;
        // The last branch takes every other name, so a case for a further runner needs a branch of
        // its own.
        if (std::string(c.runner) == "dehaze")
            result = runBytes(cv::dehazeONNX::DnnDehaze(), "identity.onnx", source);
        else if (std::string(c.runner) == "enlighten")
            result = runBytes(cv::enlightenONNX::DnnEnlighten(), "identity.onnx", source);
        else
            result = runBytes(cv::denoiseONNX::DnnDenoise(), "identity.onnx", source);
        // Has to come before the comparison: for a wrong size maxDifference returns 1e9, which
        // would pass as blurred.
        ASSERT_EQ(result.size(), source.size());
        // The two checker colours are (30, 220, 60) and (200, 40, 120). Blended evenly they give
        // (115, 130, 90), up to 90 away from either, well above 20.
        if (c.halved)
            EXPECT_GT(maxDifference(result, source), 20);
        else
            EXPECT_EQ(maxDifference(result, source), 0);
    }
}

// Both sides are odd, so doubling 1500 x 1000 would give 3000 x 2000 and miss the source by a
// column and a row. The flat colour survives resizing, and the swapped channels prove that the
// network ran.
TEST(DnnRunners, HalvedImagesComeBackAtTheSourceSize)
{
    // 3001 x 2001 runs at 1500 x 1000 and is resized back.
    const cv::Mat source(2001, 3001, CV_8UC3, cv::Scalar(10, 100, 200));
    const cv::Mat result = runBytes(cv::dehazeONNX::DnnDehaze(), "swap.onnx", source);
    ASSERT_EQ(result.size(), source.size());
    EXPECT_EQ(result.at<cv::Vec3b>(1000, 1500), cv::Vec3b(200, 100, 10));
}

TEST(DnnRunners, BlackFramesAroundTheHazeAndLowLightNetworks)
{
    // The mean probe returns the mean of what the network saw at every pixel.
    // Haze: 100 x 100 white inside a 64-pixel black frame, 228 x 228:
    // 10000 / 51984 of white, 49 in bytes.
    const cv::Mat white(100, 100, CV_8UC3, cv::Scalar::all(255));
    const cv::Mat haze = runBytes(cv::dehazeONNX::DnnDehaze(), "mean_probe.onnx", white);
    ASSERT_EQ(haze.size(), white.size());
    // 255 * 10000 / 51984 is 49.05. The value depends on the frame's width: 32 pixels would make
    // it 164 x 164 and give about 95.
    EXPECT_EQ(haze.at<cv::Vec3b>(50, 50), cv::Vec3b(49, 49, 49));
    // Low light: 1000 x 600 gets 8 columns and 12 rows: 1008 x 612, 248 in bytes.
    const cv::Mat white2(600, 1000, CV_8UC3, cv::Scalar::all(255));
    const cv::Mat lowLight = runBytes(cv::enlightenONNX::DnnEnlighten(), "mean_probe.onnx", white2);
    ASSERT_EQ(lowLight.size(), white2.size());
    // 255 * 600000 / 616896 is 248.02; without the added columns and rows it would be 255.
    EXPECT_EQ(lowLight.at<cv::Vec3b>(0, 0), cv::Vec3b(248, 248, 248));
    // Noise: no frame at all.
    const cv::Mat noise = runBytes(cv::denoiseONNX::DnnDenoise(), "mean_probe.onnx", white);
    EXPECT_EQ(noise.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
}

TEST(DnnRunners, RawRowsAreWrittenInPlaceOnlyAtTheSourceSize)
{
    const cv::Mat source = gradientImage(30, 20);
    const std::vector<char> swap = testNetworkBytes("swap.onnx");
    // Rows with a gap after each (stride 100 for 90 bytes).
    std::vector<uchar> src(100 * 20, 0), dst(100 * 20, 7);
    // Copied row by row, because the rows start 100 bytes apart in the buffer but hold only 30 * 3
    // = 90 bytes of pixels.
    for (int y = 0; y < 20; ++y)
        std::memcpy(&src[size_t(y) * 100], source.ptr(y), 90);
    cv::denoiseONNX::DnnDenoise().run(swap.data(), (unsigned long)swap.size(), src.data(), 30, 20, 100, dst.data(),
                                      30, 20, 100);
    // Wraps the buffer without copying it; the step of 100 skips the gaps.
    const cv::Mat written(20, 30, CV_8UC3, dst.data(), 100);
    EXPECT_EQ(maxDifference(written, swapped(source)), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 90; x < 100; ++x)
            ASSERT_EQ(dst[size_t(y) * 100 + size_t(x)], 7) << "the gap after a row is not touched";

    std::vector<uchar> other(100 * 20, 7);
    // The destination is 29 wide and the source 30. The call returns without an exception and
    // leaves the buffer as it was, rather than writing a cut or resized picture.
    cv::dehazeONNX::DnnDehaze().run(swap.data(), (unsigned long)swap.size(), src.data(), 30, 20, 100, other.data(),
                                    29, 20, 100);
    EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](uchar v) { return v == 7; }));
}

// The first three runners use the unit inversion when the network comes from memory, in
// rangeCases, but the byte inversion here. The two entry points therefore differ in value range,
// and a network that fits one need not fit the other.
TEST(DnnRunners, FileEntryPointsReadTheNetworkFromItsPath)
{
    // 0 to 255 without scaling: the byte inversion.
    const cv::Mat source = gradientImage(24, 16);
    for (int which = 0; which < 4; ++which) {
        // A fresh destination in each round, so an earlier runner's result cannot pass for this
        // one's.
        cv::Mat src = source.clone(), dst;
        const std::string path = testNetworkPath("invert_byte.onnx");
        switch (which) {
        case 0: cv::denoiseONNX::DnnDenoise().run(path, src, dst); break;
        case 1: cv::dehazeONNX::DnnDehaze().run(path, src, dst); break;
        case 2: cv::enlightenONNX::DnnEnlighten().run(path, src, dst); break;
        default: cv::styletransferONNX::DnnStyleTransfer().run(path, src, dst); break;
        }
        EXPECT_EQ(maxDifference(dst, inverted(source)), 0) << which;
    }
    cv::Mat src = source.clone(), dst;
    cv::styletransferTensorFlow::DnnCartoon().run(testNetworkPath("swap.pb"), src, dst);
    EXPECT_EQ(maxDifference(dst, swapped(source)), 0);
    // The size equals the source's 24 x 16, so no resize disturbs the exact comparison. This
    // runner keeps the signed range with a path too.
    cv::styletransferONNX::DnnCartoon(cv::Size(24, 16)).run(testNetworkPath("invert_signed.onnx"), src, dst);
    EXPECT_EQ(maxDifference(dst, inverted(source)), 0);
}

TEST(DnnRunners, OnnxCartoonRunsAtItsOwnSize)
{
    // A flat image survives the trip to 32 x 32 and back.
    const cv::Mat flat(50, 70, CV_8UC3, cv::Scalar(30, 60, 90));
    const cv::Mat result = runBytes(cv::styletransferONNX::DnnCartoon(cv::Size(32, 32)), "swap.onnx", flat);
    ASSERT_EQ(result.size(), flat.size());
    // Allows one step per byte for rounding on the way through the network and the two resizes.
    EXPECT_LE(maxDifference(result, cv::Mat(50, 70, CV_8UC3, cv::Scalar(90, 60, 30))), 1);
}

TEST(DnnRunners, BytesThatAreNoModelThrowCvException)
{
    const cv::Mat source = gradientImage(16, 16);
    // Goes through the same table as the range test, so a runner added there is checked here too.
    for (const RangeCase& c : rangeCases()) {
        SCOPED_TRACE(c.runner);
        EXPECT_THROW(c.run("not_a_model.onnx", source), cv::Exception);
    }
}

TEST(DnnRunners, CropKeepsWhatLiesInsideAndBlacksTheRest)
{
    const cv::Mat source = gradientImage(10, 8);
    cv::Mat dst;
    // The rectangle is left, top, width, height. It covers source columns -2 to 3 and rows 3 to 9
    // of a 10 x 8 image, so the first two columns and the last two rows of the result are black
    // and 4 x 5 pixels come from the source.
    cv::dnnimage::crop(source, dst, {-2, 3, 6, 7});
    ASSERT_EQ(dst.size(), cv::Size(6, 7));
    ASSERT_EQ(dst.type(), CV_8UC3);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 6; ++x) {
            const int sx = x - 2, sy = y + 3;
            // Two bounds are enough for this rectangle: sx ends at 3, below the width of 10, and
            // sy starts at 3.
            const bool inside = sx >= 0 && sy < 8;
            EXPECT_EQ(dst.at<cv::Vec3b>(y, x), inside ? source.at<cv::Vec3b>(sy, sx) : cv::Vec3b(0, 0, 0));
        }
    // A destination of the size is reused; the members are the same crop.
    const uchar* before = dst.data;
    std::vector<int> rect{0, 0, 6, 7};
    cv::Mat src = source.clone();
    cv::dehazeONNX::DnnDehaze().crop(src, dst, rect);
    EXPECT_EQ(dst.data, before);
    EXPECT_EQ(maxDifference(dst, source(cv::Rect(0, 0, 6, 7))), 0);
    cv::Mat viaLowLight, viaCartoon;
    cv::enlightenONNX::DnnEnlighten().crop(src, viaLowLight, rect);
    cv::styletransferTensorFlow::DnnCartoon().crop(src, viaCartoon, rect);
    EXPECT_EQ(maxDifference(viaLowLight, dst), 0);
    EXPECT_EQ(maxDifference(viaCartoon, dst), 0);
    // Entirely outside: all black.
    cv::dnnimage::crop(source, dst, {20, 20, 3, 3});
    // countNonZero accepts a single channel only, so the three channels are laid out as one.
    EXPECT_EQ(cv::countNonZero(dst.reshape(1)), 0);
}

TEST(DnnRunners, TensorFlowCartoonSeesRepeatedEdgesNeverBlack)
{
    // The network shifts the image 32 columns to the right, so the result's
    // first 32 columns show the frame: the source's first column repeated.
    const cv::Mat source = gradientImage(60, 20);
    const cv::Mat result = runBytes(cv::styletransferTensorFlow::DnnCartoon(), "shift_right_32.pb", source);
    ASSERT_EQ(result.size(), source.size());
    // In row 10 the source's first column is (10, 50, 110), and the first 32 pixels of the result
    // have to show it; a black frame would give zeros there.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(result.at<cv::Vec3b>(y, x), source.at<cv::Vec3b>(y, 0)) << x << "," << y;
        // Column 32 shows source column 0 and column 59 shows column 27; the source's columns 28
        // to 59 are shifted out of the result.
        for (int x = 32; x < 60; ++x)
            ASSERT_EQ(result.at<cv::Vec3b>(y, x), source.at<cv::Vec3b>(y, x - 32)) << x << "," << y;
    }
}
