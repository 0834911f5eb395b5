// The box blur against cv::boxFilter (unnormalised sums, zero outside)
// divided by the same filter of an all-ones image, that is the mean of the
// clipped window; asymmetric reaches, in place, every format; the Gaussian's
// three passes and its refusals.

#include "face/reshape/FPBlur.h"

#include "imaging/PXImageOffscreen.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

// The clipped-window mean of one channel plane, in double.
cv::Mat windowMean(const cv::Mat& plane, int ha, int va, int hb, int vb)
{
    // ha and va reach left and up, hb and vb right and down. Reach 3,0,5,2 gives a 9 x 3 kernel
    // anchored at (3, 0).
    cv::Mat f, sums, counts;
    plane.convertTo(f, CV_64F);
    const cv::Size k(ha + hb + 1, va + vb + 1);
    const cv::Point anchor(ha, va);
    // The zero border adds nothing to either filter, so dividing sums by counts averages just the
    // pixels inside the image. At a corner with all reaches 1 the count is 4, not 9. It never
    // drops to 0, since the window holds its own pixel.
    cv::boxFilter(f, sums, CV_64F, k, anchor, false, cv::BORDER_CONSTANT);
    cv::boxFilter(cv::Mat::ones(plane.size(), CV_64F), counts, CV_64F, k, anchor, false, cv::BORDER_CONSTANT);
    return sums / counts;
}

// The fixed seed gives the same bytes on every run; the upper bound 256 is exclusive, so values
// span 0 to 255.
cv::Mat randomPlane(int w, int h, int channels, uint64_t seed)
{
    cv::Mat m(h, w, CV_8UC(channels));
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

} // namespace

TEST(FPBlur, BoxBlurIsTheClippedWindowMean)
{
    struct Reach { int ha, va, hb, vb; };
    // The uneven entries would expose swapped sides or axes. The last one spans 81 pixels, more
    // than either image dimension, so windows can be clipped on both sides at once.
    const Reach reaches[] = {{1, 1, 1, 1}, {3, 0, 5, 2}, {0, 4, 2, 0}, {7, 7, 7, 7}, {12, 1, 0, 9}, {40, 40, 40, 40}};
    for (uint32_t format : {IMG_FMT_GRAY, IMG_FMT_BGR24})
        for (const Reach& r : reaches)
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " reach " << r.ha << "," << r.va
                                                << "," << r.hb << "," << r.vb << (inPlace ? " in place" : ""));
                const int channels = format == IMG_FMT_BGR24 ? 3 : 1;
                // The 9 spare bytes per row make a mix-up of pitch and row width show.
                const int W = 67, H = 45, pitch = W * channels + 9;
                const cv::Mat m = randomPlane(W, H, channels, 4801 + r.ha * 7 + r.vb);
                // The two fill values differ, so padding copied from the source into the
                // destination would be caught by the final check.
                std::vector<uint8_t> src(size_t(pitch) * H, 0xAB), dst(src.size(), 0xCD);
                for (int y = 0; y < H; ++y)
                    std::memcpy(&src[size_t(y) * pitch], m.ptr(y), size_t(W) * channels);
                // In place, the call overwrites src, so the expected means are computed from m,
                // which still holds the input.
                uint8_t* out = inPlace ? src.data() : dst.data();
                ASSERT_EQ(adlBoxBlurA(src.data(), W, H, pitch, format, out, r.ha, r.va, r.hb, r.vb), 1);
                std::vector<cv::Mat> planes;
                cv::split(m, planes);
                for (int k = 0; k < channels; ++k) {
                    const cv::Mat mean = windowMean(planes[k], r.ha, r.va, r.hb, r.vb);
                    // The reference is an unrounded double, so a tolerance of 1 accepts an integer
                    // result rounded either way.
                    for (int y = 0; y < H; ++y)
                        for (int x = 0; x < W; ++x)
                            ASSERT_NEAR(out[size_t(y) * pitch + x * channels + k], mean.at<double>(y, x), 1)
                                << y << "," << x << " channel " << k;
                }
                // The bytes past each row are not touched.
                for (int y = 0; y < H; ++y)
                    for (int b = W * channels; b < pitch; ++b)
                        ASSERT_EQ(out[size_t(y) * pitch + b], inPlace ? 0xAB : 0xCD);
            }
}

// Packed 4:2:2: every pixel's luma, and each pair's chroma from its first
// pixel's window over the chroma samples counted once per pixel.
TEST(FPBlur, BoxBlurOnPackedLayouts)
{
    for (uint32_t format : {IMG_FMT_YUYV, IMG_FMT_Y1VY0U}) {
        const int W = 40, H = 30, pitch = 2 * W;
        // One random plane as wide as the pitch fills luma and chroma bytes alike.
        const cv::Mat bytes = randomPlane(pitch, H, 1, 4802);
        std::vector<uint8_t> src(bytes.datastart, bytes.dataend), dst(src.size());
        ASSERT_EQ(adlBoxBlurA(src.data(), W, H, pitch, format, dst.data(), 2, 3, 4, 1), 1);
        cv::Mat luma(H, W, CV_8U), u(H, W, CV_8U), v(H, W, CV_8U);
        // In the second layout the pair's luma bytes are swapped: pixels 0, 1, 2, 3 sit at bytes
        // 2, 0, 6, 4.
        auto lumaByte = [&](int x) { return format == IMG_FMT_YUYV ? 2 * x : ((x & 1) ? 2 * x - 2 : 2 * x + 2); };
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                luma.at<uint8_t>(y, x) = src[y * pitch + lumaByte(x)];
                // Both pixels of a pair get the same chroma sample, which gives the reference its
                // per-pixel weighting. At x = 4 the window covers columns 2 to 8, so pairs 1, 2
                // and 3 count twice and pair 4 once.
                u.at<uint8_t>(y, x) = src[y * pitch + 4 * (x / 2) + 1];
                v.at<uint8_t>(y, x) = src[y * pitch + 4 * (x / 2) + 3];
            }
        const cv::Mat ml = windowMean(luma, 2, 3, 4, 1), mu = windowMean(u, 2, 3, 4, 1), mv = windowMean(v, 2, 3, 4, 1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                ASSERT_NEAR(dst[y * pitch + lumaByte(x)], ml.at<double>(y, x), 1) << y << "," << x;
                // A pair stores one U and one V, so the reference means at odd x have no output to
                // compare with.
                if (x % 2 == 0) {
                    ASSERT_NEAR(dst[y * pitch + 2 * x + 1], mu.at<double>(y, x), 1) << y << "," << x;
                    ASSERT_NEAR(dst[y * pitch + 2 * x + 3], mv.at<double>(y, x), 1) << y << "," << x;
                }
            }
        EXPECT_EQ(adlBoxBlurA(src.data(), W - 1, H, pitch, format, dst.data(), 1, 1, 1, 1), 0);   // odd width
    }
}

TEST(FPBlur, ConstantImagesStayConstantAndBadArgumentsAreRefused)
{
    const int W = 33, H = 21;
    std::vector<uint8_t> flat(size_t(W) * H, 173), out(flat.size(), 0);
    // The downward reach of 30 exceeds the height of 21. Dividing by the full window size instead
    // of the clipped count would darken the borders, so exact equality is required here.
    ASSERT_EQ(adlBoxBlurA(flat.data(), W, H, W, IMG_FMT_GRAY, out.data(), 5, 9, 2, 30), 1);
    EXPECT_EQ(out, flat);
    ASSERT_EQ(adlGaussianBlurA(flat.data(), W, H, W, IMG_FMT_GRAY, out.data(), 9), 1);
    EXPECT_EQ(out, flat);

    struct Bad { int ha, va, hb, vb; };
    // Each axis needs a reach on at least one side, and no reach may be negative. A zero on one
    // side alone is accepted, as with 0,4,2,0 in the first test.
    for (const Bad& b : {Bad{0, 0, 0, 0}, Bad{0, 1, 0, 1}, Bad{1, 0, 1, 0}, Bad{-1, 1, 1, 1}, Bad{1, 1, 1, -2}})
        EXPECT_EQ(adlBoxBlurA(flat.data(), W, H, W, IMG_FMT_GRAY, out.data(), b.ha, b.va, b.hb, b.vb), 0);
    EXPECT_EQ(adlBoxBlurA(nullptr, W, H, W, IMG_FMT_GRAY, out.data(), 1, 1, 1, 1), 0);
    EXPECT_EQ(adlBoxBlurA(flat.data(), W, H, W, IMG_FMT_GRAY, nullptr, 1, 1, 1, 1), 0);
    EXPECT_EQ(adlBoxBlurA(flat.data(), W, H, W - 1, IMG_FMT_GRAY, out.data(), 1, 1, 1, 1), 0);   // short pitch
    EXPECT_EQ(adlBoxBlurA(flat.data(), 0, H, W, IMG_FMT_GRAY, out.data(), 1, 1, 1, 1), 0);
    EXPECT_EQ(adlGaussianBlurA(nullptr, W, H, W, IMG_FMT_GRAY, out.data(), 5), 0);
    // The image is 5 wide and 9 high: size 7 fits the height but not the width and is refused,
    // while size 5 just fits.
    std::vector<uint8_t> narrow(5 * 9, 9), nout(narrow.size(), 0);
    EXPECT_EQ(adlGaussianBlurA(narrow.data(), 5, 9, 5, IMG_FMT_GRAY, nout.data(), 7), 0);
    EXPECT_EQ(adlGaussianBlurA(narrow.data(), 5, 9, 5, IMG_FMT_GRAY, nout.data(), 5), 1);
}

// Size 0 and 1 copy; an even size acts as the next odd one; the three
// passes equal three box blurs of reach size >> 1.
TEST(FPBlur, GaussianIsThreeBoxPasses)
{
    const int W = 50, H = 40, pitch = 53;
    // The plane is as wide as the pitch, so the 3 bytes past each row are random as well.
    const cv::Mat m = randomPlane(pitch, H, 1, 4803);
    const std::vector<uint8_t> src(m.datastart, m.dataend);
    for (int size : {0, 1}) {
        std::vector<uint8_t> out(src.size(), 0);
        ASSERT_EQ(adlGaussianBlurA(src.data(), W, H, pitch, IMG_FMT_GRAY, out.data(), size), 1);
        // Comparing whole buffers shows that the copy for sizes 0 and 1 carries the padding bytes
        // too, since out started as zeros.
        EXPECT_EQ(out, src);
        std::vector<uint8_t> same = src;
        ASSERT_EQ(adlGaussianBlurA(same.data(), W, H, pitch, IMG_FMT_GRAY, same.data(), size), 1);
        EXPECT_EQ(same, src);
    }
    // All three start as zeros, so the whole-buffer comparisons below also cover the bytes past
    // each row.
    std::vector<uint8_t> four(src.size(), 0), five(src.size(), 0), boxes(src.size(), 0);
    ASSERT_EQ(adlGaussianBlurA(src.data(), W, H, pitch, IMG_FMT_GRAY, four.data(), 4), 1);
    ASSERT_EQ(adlGaussianBlurA(src.data(), W, H, pitch, IMG_FMT_GRAY, five.data(), 5), 1);
    EXPECT_EQ(four, five);
    // Size 5 means reach 5 >> 1 = 2 on every side. The first pass reads src and the other two run
    // in place on its result. Each pass stores bytes, so the exact match below also depends on the
    // same rounding between passes.
    ASSERT_EQ(adlBoxBlurA(src.data(), W, H, pitch, IMG_FMT_GRAY, boxes.data(), 2, 2, 2, 2), 1);
    for (int pass = 0; pass < 2; ++pass)
        ASSERT_EQ(adlBoxBlurA(boxes.data(), W, H, pitch, IMG_FMT_GRAY, boxes.data(), 2, 2, 2, 2), 1);
    EXPECT_EQ(five, boxes);
    // In place gives the same samples (the bytes past each row keep what
    // the buffer held).
    std::vector<uint8_t> inPlace = src;
    ASSERT_EQ(adlGaussianBlurA(inPlace.data(), W, H, pitch, IMG_FMT_GRAY, inPlace.data(), 5), 1);
    // Only the W samples of each row are compared: past them this buffer still holds src's random
    // bytes, whereas five began with zeros.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(inPlace[y * pitch + x], five[y * pitch + x]) << y << "," << x;
}
