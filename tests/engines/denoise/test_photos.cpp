/*
 * Runs the noise estimate and the denoiser on real photos with a known amount of Gaussian noise
 * added. Each photo is loaded as BGR, made noisy, converted to YUV and packed as YUYV before it
 * reaches the engine. One test follows the estimate as sigma grows, the other compares luma PSNR
 * against the clean photo before and after filtering.
 */
#include "testsupport/denoise_test_util.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>

namespace {

using namespace denoise_test;

// A photo with Gaussian noise of the given sigma added to each BGR channel,
// as the YUYV image the Adjust tool hands to the engine.
YuyvImage noisyPhoto(const std::string& name, double sigma, uint32_t seed)
{
    // A missing file gives an empty matrix instead of an exception, hence the check below. It is
    // an EXPECT because ASSERT can't be used in a function that returns a value.
    cv::Mat bgr = cv::imread(std::string(PX_TEST_DATA_DIR) + "/" + name, cv::IMREAD_COLOR);
    EXPECT_FALSE(bgr.empty()) << name;
    Gauss g(seed);
    for (int r = 0; r < bgr.rows; ++r) {
        // Rows are fetched one by one because a matrix may have padding between them.
        uint8_t* row = bgr.ptr<uint8_t>(r);
        for (int x = 0; x < bgr.cols * 3; ++x)
            row[x] = clamp8(row[x] + sigma * g.next());
    }
    cv::Mat yuv;
    cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV);
    // YUYV shares one U and V between two pixels, so an odd last column is dropped, and x + 1
    // below stays inside the photo. An odd last row goes too.
    YuyvImage img(bgr.cols & ~1, bgr.rows & ~1);
    for (int r = 0; r < img.height; ++r)
        for (int x = 0; x < img.width; x += 2) {
            const cv::Vec3b a = yuv.at<cv::Vec3b>(r, x), b = yuv.at<cv::Vec3b>(r, x + 1);
            img.y(x, r) = a[0];
            img.y(x + 1, r) = b[0];
            // The average of the pair rounds halves up: 101 and 102 give (203 + 1) / 2 = 102.
            img.u(x, r) = static_cast<uint8_t>((a[1] + b[1] + 1) / 2);
            img.v(x, r) = static_cast<uint8_t>((a[2] + b[2] + 1) / 2);
        }
    return img;
}

int midLumaNoise(YuyvImage& img)
{
    int32_t L = 0, C = 0;
    SLDLevelCountsForImage(img.width, img.height, SLD_IFMT_YUYV, &L, &C, nullptr, nullptr);
    SLDImgNoiseConfig cfg{};
    EXPECT_EQ(SLDCreateImgNoiseConfig(nullptr, &cfg), SLD_OK);
    const SLDLevelCounts lv{L, C};
    EXPECT_EQ(SLDNS_CreateFromImage(nullptr, &cfg, img.sld(), &lv), SLD_OK);
    // Read before the release, since the tables belong to the configuration.
    const int mid = cfg.channels[0].levels[0].table[128];
    SLDReleaseImgNoiseConfig(nullptr, &cfg);
    return mid;
}

class PhotoTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(PhotoTest, EstimatedNoiseRisesWithSigma)
{
    // The unique_ptr turns the returned image into an lvalue that binds to the non-const
    // reference; it lives until the end of this statement. With sigma 0 the baseline is the
    // photo's own noise.
    int previous = midLumaNoise(*std::make_unique<YuyvImage>(noisyPhoto(GetParam(), 0.0, 1)));
    for (double sigma : {5.0, 10.0, 20.0}) {
        YuyvImage img = noisyPhoto(GetParam(), sigma, 1);
        const int mid = midLumaNoise(img);
        EXPECT_GT(mid, previous) << GetParam() << " sigma " << sigma;
        previous = mid;
    }
}

TEST_P(PhotoTest, DenoisingBringsThePhotoCloserToTheClean)
{
    // Sigma 0 cancels the noise whatever the seed, so this reference has gone through the same
    // conversion as the noisy image.
    YuyvImage clean = noisyPhoto(GetParam(), 0.0, 1);
    YuyvImage noisy = noisyPhoto(GetParam(), 6.0, 2);
    YuyvImage out(noisy.width, noisy.height), again(noisy.width, noisy.height);
    // A moderate luminance setting; the colour setting is the same.
    FilterSetup setup;
    setup.lumaLevel = 25;
    setup.colorLevel = 25;
    ASSERT_EQ(denoiseImage(noisy.sld(), out.sld(), setup), SLD_OK);
    ASSERT_EQ(denoiseImage(noisy.sld(), again.sld(), setup), SLD_OK);
    EXPECT_EQ(out.data, again.data);  // independent of the workers' scheduling
    // Step 2 from offset 0 picks the Y bytes of Y U Y V, leaving chroma out.
    const double before = psnr(noisy.data, clean.data, 2, 0);
    const double after = psnr(out.data, clean.data, 2, 0);
    EXPECT_GT(after, before + 0.5) << GetParam() << " luma PSNR " << before << " -> " << after;
}

INSTANTIATE_TEST_SUITE_P(Photos, PhotoTest, ::testing::Values("astronaut.png", "coffee.png"));

} // namespace
