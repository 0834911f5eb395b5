// Images into input tensors: layouts, resizing and the refusals.
#include "dnn/transform/OrtTransform.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <stdexcept>

namespace tf = ortcv::utils::transform;

namespace {

// A three-channel float image 4 wide and 2 high: channel k of pixel (x, y)
// is k * 100 + y * 4 + x.
cv::Mat smallImage()
{
    // cv::Mat takes rows before columns. Each value names its own place: channel 2 of pixel (3, 1)
    // is 200 + 4 + 3 = 207, so a misplaced element shows up at once.
    cv::Mat image(2, 4, CV_32FC3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 3; ++k)
                image.at<cv::Vec3f>(y, x)[k] = float(k * 100 + y * 4 + x);
    return image;
}

Ort::MemoryInfo cpu()
{
    return Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
}

// Gives the text of the refusal, or "no error" when the tensor is made. Only std::runtime_error is
// turned into text; another exception type escapes and fails the calling test.
std::string errorOf(const cv::Mat& image, const std::vector<long long>& dims, unsigned int format)
{
    std::vector<float> buffer;
    try {
        tf::create_tensor(image, dims, cpu(), buffer, format);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(TensorTransform, ChannelFirstIsPlaneByPlane)
{
    // Declared before the tensor, so it is destroyed after it; the tensor points into this
    // storage.
    std::vector<float> buffer;
    Ort::Value tensor = tf::create_tensor(smallImage(), {1, 3, 2, 4}, cpu(), buffer, tf::CHW);
    ASSERT_EQ(buffer.size(), 24u);
    // A plane has 2 * 4 = 8 values. Index 13, for instance, is k = 1 and i = 5, and must hold 105.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(buffer[size_t(k * 8 + i)], float(k * 100 + i)) << k << " " << i;
    EXPECT_EQ(tensor.GetTensorShape(), (std::vector<int64_t>{1, 3, 2, 4}));
    // The tensor reads the buffer in place.
    EXPECT_EQ(tensor.GetTensorMutableData<float>(), buffer.data());
}

TEST(TensorTransform, ChannelLastKeepsTheInterleavedOrder)
{
    std::vector<float> buffer;
    Ort::Value tensor = tf::create_tensor(smallImage(), {1, 2, 4, 3}, cpu(), buffer, tf::HWC);
    ASSERT_EQ(buffer.size(), 24u);
    // The three channels of a pixel lie side by side: pixel (1, 0) fills indices 3 to 5 with 1,
    // 101 and 201.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(buffer[size_t((y * 4 + x) * 3 + k)], float(k * 100 + y * 4 + x));
    EXPECT_EQ(tensor.GetTensorShape(), (std::vector<int64_t>{1, 2, 4, 3}));
}

TEST(TensorTransform, ResizesBilinearlyToTheShapesSize)
{
    std::vector<float> buffer;
    // The shape asks for height 4 and width 8, twice the source each way, so a plane has 32 values
    // and the buffer 3 * 32 = 96.
    tf::create_tensor(smallImage(), {1, 3, 4, 8}, cpu(), buffer, tf::CHW);
    ASSERT_EQ(buffer.size(), 96u);
    cv::Mat expected;
    // cv::Size takes the width first, the reverse of the shape's order.
    cv::resize(smallImage(), expected, cv::Size(8, 4), 0, 0, cv::INTER_LINEAR);
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_FLOAT_EQ(buffer[size_t(k * 32 + y * 8 + x)], expected.at<cv::Vec3f>(y, x)[k]);
}

TEST(TensorTransform, EightBitValuesAreConvertedNotScaled)
{
    // Two equal pixels, so each plane repeats its channel's value; 255 stays 255 and does not
    // become 1.
    cv::Mat image(1, 2, CV_8UC3, cv::Scalar(0, 128, 255));
    std::vector<float> buffer;
    tf::create_tensor(image, {1, 3, 1, 2}, cpu(), buffer, tf::CHW);
    EXPECT_EQ(buffer, (std::vector<float>{0, 0, 128, 128, 255, 255}));
}

TEST(TensorTransform, RefusalsHaveTheirOwnTexts)
{
    const cv::Mat three = smallImage();
    const cv::Mat one(4, 4, CV_32FC1, cv::Scalar(1));
    // The texts differ even in punctuation, which tells the two channel checks apart:
    // channel-first compares dims[1], channel-last dims[3]. Each call breaks the rule its text
    // names.
    EXPECT_EQ(errorOf(three, {1, 3, 4}, tf::CHW), "dims mismatch.");
    EXPECT_EQ(errorOf(three, {2, 3, 4, 4}, tf::CHW), "batch != 1");
    EXPECT_EQ(errorOf(one, {1, 3, 4, 4}, tf::CHW), "channel mismatch.");
    EXPECT_EQ(errorOf(one, {1, 4, 4, 3}, tf::HWC), "channel mismatch!");
    // A free axis never reaches the resize.
    EXPECT_EQ(errorOf(three, {1, 3, -1, -1}, tf::CHW), "size mismatch.");
}

TEST(TensorTransform, NormaliseByOneAndByThreeValues)
{
    cv::Mat image(1, 1, CV_8UC3, cv::Scalar(10, 20, 30));
    // The mean is subtracted before scaling: (20 - 10) * 0.5 = 5 and (30 - 10) * 0.5 = 10.
    const cv::Mat one = tf::normalize(image, 10.0f, 0.5f);
    ASSERT_EQ(one.type(), CV_32FC3);
    EXPECT_EQ(one.at<cv::Vec3f>(0, 0), cv::Vec3f(0, 5, 10));

    const float means[3] = {10, 20, 30};
    const float scales[3] = {1, 2, 3};
    const cv::Mat three = tf::normalize(image, means, scales);
    EXPECT_EQ(three.at<cv::Vec3f>(0, 0), cv::Vec3f(0, 0, 0));
    const float means2[3] = {0, 10, 20};
    // Each channel uses its own pair: (10 - 0) * 1, (20 - 10) * 2 and (30 - 20) * 3.
    EXPECT_EQ(tf::normalize(image, means2, scales).at<cv::Vec3f>(0, 0), cv::Vec3f(10, 20, 30));

    cv::Mat out;
    tf::normalize(image, out, 0.0f, 2.0f);
    EXPECT_EQ(out.at<cv::Vec3f>(0, 0), cv::Vec3f(20, 40, 60));

    // A plain cv::Mat copy shares its pixels, so a clone keeps image at 10, 20, 30 for the later
    // case.
    cv::Mat inPlace = image.clone();
    tf::normalize_inplace(inPlace, 20.0f, 1.0f);
    EXPECT_EQ(inPlace.type(), CV_32FC3);
    // The -10 survives only because the result is float; 8-bit storage would saturate it to 0.
    EXPECT_EQ(inPlace.at<cv::Vec3f>(0, 0), cv::Vec3f(-10, 0, 10));

    cv::Mat inPlace3 = image.clone();
    tf::normalize_inplace(inPlace3, means2, scales);
    EXPECT_EQ(inPlace3.at<cv::Vec3f>(0, 0), cv::Vec3f(10, 20, 30));
    // A float input to the three-value form is not changed.
    cv::Mat floats(1, 1, CV_32FC3, cv::Scalar(1, 2, 3));
    // The result is dropped on purpose, as only the input matters. Writing through to it would
    // leave (1 - 10) * 1 = -9 in the first channel.
    tf::normalize(floats, means, scales);
    EXPECT_EQ(floats.at<cv::Vec3f>(0, 0), cv::Vec3f(1, 2, 3));
}
