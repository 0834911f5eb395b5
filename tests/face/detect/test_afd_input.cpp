// The input conversion against an independent Q16 bilinear sampler and the
// skin test on the sampled chroma, at the working sizes of pictures up to
// 3000 x 2000; the blurs against OpenCV; the patch crop.
#include "face/detect/AFDInput.h"
#include "face/detect/AFDIntegral.h"
#include "face/detect/FDThreadPool.h"
#include "face/image/FRImg.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Q16 bilinear sample k of n source samples at factor x, written out per
// pixel from the sampling rule.
struct Sample
{
    // The sample used is index blended with index + 1; weight is the share of the second one, from
    // 0 to 65536 inclusive.
    int64_t index, weight;
};

Sample sampleAt(int64_t k, double x, int64_t n)
{
    // The factor is rounded to Q16 once and then multiplied by k, so the rounding error grows with
    // k exactly as the integer step dictates: 1.6 becomes 104858.
    const int64_t a = int64_t(x * 65536.0 + 0.5);
    // Pixel centres are mapped, (k + 0.5) x factor - 0.5 in Q16. At factor 2, k = 0 gives 65536 -
    // 32768 = 32768, halfway between samples 0 and 1.
    const int64_t t = a / 2 - 32768 + k * a;
    // Factors below 1 put the first centres left of sample 0; they take sample 0 unblended.
    if (t < 0)
        return {0, 0};
    // Past the last pair the full weight goes to the second sample, which selects n - 1 while
    // index + 1 stays inside the row. At factor 1 this is how the last pixel is reached. It needs
    // n of at least 2.
    if (t / 65536 > n - 2)
        return {n - 2, 65536};
    return {t / 65536, t % 65536};
}

int lerp2(int A, int B, int C, int D, int64_t wx, int64_t wy)
{
    // The horizontal blends are cut to whole grey levels before the vertical one, and that loss is
    // part of the expected result: 10 and 13 at half weight give 11, not 11.5.
    const int64_t top = (A * 65536 + wx * (B - A)) >> 16;
    const int64_t bottom = (C * 65536 + wx * (D - C)) >> 16;
    return int((top * 65536 + (bottom - top) * wy) >> 16);
}

// Working size and ratio of a picture (even sides) for a 640 working side.
void workingSize(int w, int h, int& W, int& H, float& ratio)
{
    // The ratio does not go below 1, so small pictures keep their size instead of being enlarged.
    ratio = (640 >= w && 640 >= h) ? 1.0f : float(std::max(w, h)) / 640.0f;
    // Rounded to nearest, then down to even. For 3000 x 2000 the ratio is 4.6875, and 2000 /
    // 4.6875 = 426.67 rounds to 427 and drops to 426.
    W = int(float(w) / ratio + 0.5f) & ~1;
    H = int(float(h) / ratio + 0.5f) & ~1;
}

// The least detector state the conversion needs: output images cut from one arena and an input
// record for the test to fill in. The state keeps a pointer to the record inside this same object,
// so a copied or moved Engine would still point at the old one.
struct Engine
{
    FDMemManager* arena = face_CreateMemManager(1 << 24, nullptr);
    AFDDetectorState st{};
    FRImg record{};
    Engine()
    {
        st.grey = face_CreateImage(face_Size(640, 640), FD_DEPTH_8U, 1, arena);
        st.secondGrey = face_CreateImage(face_Size(640, 640), FD_DEPTH_8U, 1, arena);
        st.candidateMask = face_CreateImage(face_Size(320, 320), FD_DEPTH_8U, 1, arena);
        // Integral rows are 1024 elements wide whatever the picture width, and there are three
        // rows more than the 640 of the grey image.
        st.workingSum = face_CreateImage(face_Size(1024, 643), FD_DEPTH_32S, 1, arena);
        st.input.data = reinterpret_cast<uint8_t*>(&record);
    }
    // The images live in the arena, so they are not released one by one.
    ~Engine() { face_DestroyMemManager(&arena); }
    int grey(int x, int y) const { return st.grey->data[y * st.grey->widthStep + x]; }
    int mask(int x, int y) const { return st.candidateMask->data[y * st.candidateMask->widthStep + x]; }
};

} // namespace

TEST(AFDInput, SkinTest)
{
    // Neutral chroma lies exactly on the first bound, (1816 - 1437) x 128 = 48512. The comparison
    // is strict, so it still counts as skin.
    EXPECT_TRUE(FDIsSkin(128, 128));
    EXPECT_TRUE(FDIsSkin(100, 170));
    // This pair breaks the first bound, 290560 - 143700 = 146860; the next one passes it and fails
    // the second, as 0 is not above 254846.
    EXPECT_FALSE(FDIsSkin(160, 100));
    EXPECT_FALSE(FDIsSkin(0, 0));
    for (int u = 0; u < 256; u += 5)
        for (int v = 0; v < 256; v += 3)
            EXPECT_EQ(FDIsSkin(u, v), !(1816 * u - 1437 * v > 48512 || 1437 * v + 587 * u <= 254846));
}

TEST(AFDInput, PicturesReachTheWorkingSizeAsSampledGreyAndSkinMask)
{
    std::mt19937 g(109);
    // The list covers landscape and portrait, ratio 1 where samples are copied, the whole ratio 2,
    // and 642 wide, where the ratio is barely above 1.
    const std::pair<int, int> sizes[] = {{3000, 2000}, {1280, 720}, {640, 480}, {322, 200}, {2000, 3000}, {642, 100}};
    for (auto [w, h] : sizes) {
        int W, H;
        float ratio;
        workingSize(w, h, W, H, ratio);
        ASSERT_LE(std::max(W, H), 640);
        if (w == 3000) {
            EXPECT_EQ(W, 640);
            EXPECT_EQ(H, 426);
        }
        // Smooth content with noise, chroma swinging through skin and not.
        std::vector<uint8_t> Y(size_t(w) * h), U(size_t(w / 2) * (h / 2)), V(U.size()), yuyv(size_t(w) * 2 * h);
        // The sine swings by 100 around 128 and the noise runs from -10 to 9, so the values stay
        // within a byte and do not wrap.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Y[size_t(y) * w + x] = uint8_t(128 + 100 * std::sin(x * 0.05 + y * 0.03) + int(g() % 20) - 10);
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w / 2; ++x) {
                // U depends on the column and V on the row, so swapped planes or swapped axes
                // would change the expected mask.
                U[size_t(y) * (w / 2) + x] = uint8_t(110 + 40 * std::sin(x * 0.11));
                V[size_t(y) * (w / 2) + x] = uint8_t(150 + 40 * std::cos(y * 0.13));
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += 2) {
                // One group of four bytes carries two pixels, Y U Y V. Both picture rows of a pair
                // repeat the same chroma row, which keeps the packed and the planar picture equal
                // in content.
                uint8_t* p = &yuyv[size_t(y) * w * 2 + size_t(x) * 2];
                p[0] = Y[size_t(y) * w + x];
                p[1] = U[size_t(y / 2) * (w / 2) + x / 2];
                p[2] = Y[size_t(y) * w + x + 1];
                p[3] = V[size_t(y / 2) * (w / 2) + x / 2];
            }
        for (uint32_t format : {FD_INPUT_YUYV, FD_INPUT_I420, FD_INPUT_GREY}) {
            // A fresh engine for each format keeps the grey, mask and flag of the previous
            // conversion from satisfying the checks.
            Engine e;
            e.st.workWidth = W;
            e.st.workHeight = H;
            e.st.currentScaleF = ratio;
            // Set beforehand so that the check at the end can see it cleared for the formats that
            // make no second image.
            e.st.secondImage = 1;
            e.record.width = w;
            e.record.height = h;
            e.record.format = format;
            if (format == FD_INPUT_YUYV) {
                e.record.planar.plane[0] = yuyv.data();
                e.record.planar.pitch[0] = w * 2;
            } else {
                e.record.planar.plane[0] = Y.data();
                e.record.planar.pitch[0] = w;
                e.record.planar.plane[1] = U.data();
                e.record.planar.plane[2] = V.data();
                e.record.planar.pitch[1] = e.record.planar.pitch[2] = w / 2;
            }
            // A last argument of 1 selects the conversion of the input record; 0 selects the
            // downscale of the existing grey image, tested further down.
            ASSERT_EQ(ZoomAndToGray_YUV422(&e.st, nullptr, 1), 0);
            for (int i = 0; i < H; ++i) {
                const Sample r = sampleAt(i, ratio, h);
                for (int j = 0; j < W; ++j) {
                    const Sample c = sampleAt(j, ratio, w);
                    auto y = [&](int64_t x, int64_t yy) { return int(Y[size_t(yy) * w + x]); };
                    const int want = lerp2(y(c.index, r.index), y(c.index + 1, r.index), y(c.index, r.index + 1),
                                           y(c.index + 1, r.index + 1), c.weight, r.weight);
                    ASSERT_EQ(e.grey(j, i), want) << format << " " << w << "x" << h << " at " << j << "," << i;
                }
            }
            for (int i = 0; i < (H + 1) / 2; ++i)
                for (int j = 0; j < (W + 1) / 2; ++j) {
                    // Grey input has no chroma to test, so its mask is expected to be 1
                    // throughout, even though the record carries chroma planes here.
                    bool skin = true;
                    if (format == FD_INPUT_YUYV) {
                        // The group of the upper-left sample of output (2j, 2i).
                        const Sample r = sampleAt(2 * i, ratio, h), c = sampleAt(2 * j, ratio, w);
                        // Packed chroma is picked, not blended. At ratio 2, mask column 3 is
                        // output column 6, whose left sample is 12, so group 6 at byte 24 decides.
                        const uint8_t* grp = &yuyv[size_t(r.index) * w * 2 + size_t(c.index / 2) * 4];
                        skin = FDIsSkin(grp[1], grp[3]);
                    } else if (format == FD_INPUT_I420) {
                        // The planes are already half size, so the mask position is used without
                        // doubling, and U and V are interpolated before the skin test. At ratio 2,
                        // mask column 3 blends chroma columns 6 and 7 equally.
                        const Sample r = sampleAt(i, ratio, h / 2), c = sampleAt(j, ratio, w / 2);
                        auto at = [&](const std::vector<uint8_t>& p, int64_t x, int64_t yy) { return int(p[size_t(yy) * (w / 2) + x]); };
                        const int u = lerp2(at(U, c.index, r.index), at(U, c.index + 1, r.index), at(U, c.index, r.index + 1),
                                            at(U, c.index + 1, r.index + 1), c.weight, r.weight);
                        const int v = lerp2(at(V, c.index, r.index), at(V, c.index + 1, r.index), at(V, c.index, r.index + 1),
                                            at(V, c.index + 1, r.index + 1), c.weight, r.weight);
                        skin = FDIsSkin(u, v);
                    }
                    ASSERT_EQ(e.mask(j, i), skin ? 1 : 0) << format << " mask " << j << "," << i;
                }
            // Only I420 makes the second image.
            EXPECT_EQ(e.st.secondImage, format == FD_INPUT_I420 ? 1 : 0);
        }
    }
}

TEST(AFDInput, UnhandledFormatsAndUnsafeRecordsConvertNothing)
{
    std::vector<uint8_t> y(64 * 64, 50);
    for (uint32_t format : {0x500u, 0x10u, 0x801u}) {
        Engine e;
        e.st.workWidth = e.st.workHeight = 64;
        e.st.currentScaleF = 1.0f;
        e.record = FRImg{};
        e.record.width = e.record.height = 64;
        e.record.format = format;
        e.record.planar.plane[0] = y.data();
        e.record.planar.pitch[0] = 64;
        // A marker in the first output pixel: a refused format must return before anything is
        // written.
        e.st.grey->data[0] = 7;
        EXPECT_NE(ZoomAndToGray_YUV422(&e.st, nullptr, 1), 0);
        EXPECT_EQ(e.st.grey->data[0], 7);
    }
    Engine e;
    e.st.workWidth = e.st.workHeight = 64;
    e.st.currentScaleF = 1.0f;
    e.record.width = e.record.height = 64;
    e.record.format = FD_INPUT_I420;
    e.record.planar.plane[0] = y.data();
    // This pitch suits the planar and grey layouts, but packed pixels 64 wide need 128 bytes a
    // row, which is what the second call below is refused for.
    e.record.planar.pitch[0] = 64;
    EXPECT_NE(ZoomAndToGray_YUV422(&e.st, nullptr, 1), 0);   // no chroma planes
    e.record.format = FD_INPUT_YUYV;
    EXPECT_NE(ZoomAndToGray_YUV422(&e.st, nullptr, 1), 0);   // pitch below two bytes a pixel
    e.record.format = FD_INPUT_GREY;
    e.st.workWidth = 700;
    EXPECT_NE(ZoomAndToGray_YUV422(&e.st, nullptr, 1), 0);   // larger than the working image
    e.st.workWidth = 64;
    // The same engine succeeds once the record and sizes fit, so the refusals before it leave
    // nothing behind that blocks a later conversion.
    ASSERT_EQ(ZoomAndToGray_YUV422(&e.st, nullptr, 1), 0);
    // Factor 1 copies the samples; grey leaves the mask all 1.
    EXPECT_EQ(e.grey(10, 10), 50);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(e.mask(i, i), 1);
    EXPECT_NE(ZoomAndToGray_YUV422(nullptr, nullptr, 1), 0);

    // Mode 0: the grey image area-downscaled to the scaled size.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            e.st.grey->data[y * e.st.grey->widthStep + x] = uint8_t(x * 4 ^ y * 3);
    // The integral is taken after the last change to the grey pixels; writing to them later would
    // leave the two images out of step for the downscale.
    ASSERT_EQ(face_Integral(e.st.grey, e.st.workingSum, nullptr), 0);
    FDImage* level0 = face_CreateImage(face_Size(640, 640), FD_DEPTH_8U, 1, e.arena);
    FDImage* tableImg = face_CreateImage(face_Size(51, 51), FD_DEPTH_32S, 1, e.arena);
    e.st.granule[0] = level0;
    e.st.patchSum = tableImg;
    // Going from 64 to 32 makes an output pixel the mean of a 2 x 2 block.
    e.st.scaledWidth = e.st.scaledHeight = 32;
    ASSERT_EQ(ZoomAndToGray_YUV422(&e.st, nullptr, 0), 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int s = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    s += e.grey(2 * x + i, 2 * y + j);
            // The mean is cut, not rounded: the first block holds 0, 4, 3 and 7, and 14 / 4 gives
            // 3.
            ASSERT_EQ(level0->data[y * level0->widthStep + x], s / 4);
        }
}

TEST(AFDInput, PlanarFourTwoTwoReadsEverySecondChromaRow)
{
    const int w = 80, h = 60;
    std::vector<uint8_t> Y(w * h, 100), U(size_t(w / 2) * h), V(U.size());
    // Even chroma rows skin-coloured, odd rows not: only even rows are read.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) {
            // 128, 128 passes the skin test and 160, 100 fails it. An even blend of the two rows,
            // 144 and 114, fails as well, so averaging would be caught just like reading the wrong
            // row.
            U[size_t(y) * (w / 2) + x] = y % 2 ? 160 : 128;
            V[size_t(y) * (w / 2) + x] = y % 2 ? 100 : 128;
        }
    Engine e;
    e.st.workWidth = w;
    e.st.workHeight = h;
    // At ratio 1 mask row i stands for picture row 2i, which in this layout has a chroma row of
    // its own.
    e.st.currentScaleF = 1.0f;
    e.record.width = w;
    e.record.height = h;
    e.record.format = FD_INPUT_YUV422P;
    e.record.planar.plane[0] = Y.data();
    e.record.planar.plane[1] = U.data();
    e.record.planar.plane[2] = V.data();
    e.record.planar.pitch[0] = w;
    e.record.planar.pitch[1] = e.record.planar.pitch[2] = w / 2;
    ASSERT_EQ(ZoomAndToGray_YUV422(&e.st, nullptr, 1), 0);
    for (int i = 0; i < h / 2; ++i)
        for (int j = 0; j < w / 2; ++j)
            ASSERT_EQ(e.mask(j, i), 1);
}

namespace {

// One blur pass by OpenCV: integer taps, replicated edges, floor of / 2048.
cv::Mat pass(const cv::Mat& src, const int32_t* k, int n, bool vertical)
{
    // The taps lie along one axis, as a single column or a single row, so two calls make the
    // separable blur.
    cv::Mat kernel(vertical ? n : 1, vertical ? 1 : n, CV_32F);
    for (int t = 0; t < n; ++t)
        kernel.at<float>(vertical ? t : 0, vertical ? 0 : t) = float(k[t]);
    cv::Mat f;
    // The output is float so that OpenCV does no rounding or clamping of its own; the cut to whole
    // levels is left to the loop below.
    cv::filter2D(src, f, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::Mat out(src.size(), CV_8UC1);
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x)
            out.at<uint8_t>(y, x) = uint8_t(int(std::floor(f.at<float>(y, x) / 2048.0f + 1e-4f)) & 255);
    return out;
}

} // namespace

TEST(AFDInput, BlursFollowOpenCVAndContrastCompressionStaysInRange)
{
    std::mt19937 g(1091);
    // Rows are 96 bytes apart but hold 90 pixels, so code that takes the width for the step reads
    // the wrong pixels.
    const int w = 90, h = 70, step = 96;
    cv::Mat src(h, w, CV_8UC1);
    // Blocks of 10 x 7 alternate between 200 to 239 and 0 to 59, which gives the blurs strong
    // edges and the contrast step both dark and bright surroundings.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src.at<uint8_t>(y, x) = uint8_t((x / 10 + y / 7) % 2 ? 200 + g() % 40 : g() % 60);
    std::vector<uint8_t> in(size_t(step) * h), out(size_t(step) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(&in[size_t(y) * step], src.ptr(y), size_t(w));
    for (auto [k, n] : {std::pair<const int32_t*, int>{afGaussian, 27}, {afGaussian2, 21}}) {
        ASSERT_EQ(afSeparableGaussBlur(in.data(), out.data(), w, h, step, n, k), 0);
        // The order matters: the horizontal pass is cut to bytes before the vertical pass reads
        // it, so swapping them could change single levels.
        const cv::Mat ref = pass(pass(src, k, n, false), k, n, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(out[size_t(y) * step + x], ref.at<uint8_t>(y, x)) << n << " at " << x << "," << y;
    }
    EXPECT_NE(afSeparableGaussBlur(nullptr, out.data(), w, h, step, 27, afGaussian), 0);
    // Contrast compression: the tone of the blurred surroundings, lifted by
    // the local detail, scaled so that the brightest pixel is 255.
    std::vector<uint8_t> scratch(size_t(3) * step * h), second(size_t(step) * h);
    ASSERT_EQ(DynamicRC(in.data(), scratch.data(), second.data(), w, h, step, 0, afSigmoid), 0);
    const cv::Mat b1 = pass(pass(src, afGaussian, 27, false), afGaussian, 27, true);
    cv::Mat t(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.at<uint8_t>(y, x) = afSigmoid[b1.at<uint8_t>(y, x) * 256 + src.at<uint8_t>(y, x)];
    // The second, shorter blur runs on the toned picture, not on the source, so detail is measured
    // after the tone table.
    const cv::Mat b2 = pass(pass(t, afGaussian2, 21, false), afGaussian2, 21, true);
    double M = 0;
    cv::Mat o(h, w, CV_64F);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Detail is a share of 255 and enters by its size alone, so dark and bright deviations
            // both lift the pixel, by at most one level before scaling.
            const double d = (t.at<uint8_t>(y, x) - b2.at<uint8_t>(y, x)) / 255.0;
            o.at<double>(y, x) = t.at<uint8_t>(y, x) + std::pow(std::fabs(d), 0.75);
            M = std::max(M, o.at<double>(y, x));
        }
    int brightest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int got = second[size_t(y) * step + x];
            brightest = std::max(brightest, got);
            // One level of tolerance covers the difference between this double-precision reference
            // and a byte result.
            ASSERT_NEAR(got, o.at<double>(y, x) / M * 255.0, 1.0) << x << "," << y;
        }
    EXPECT_GE(brightest, 254);
    // All black: no maximum to scale by, the result stays black.
    std::vector<uint8_t> black(size_t(step) * h, 0);
    // The output buffer still holds the previous picture, so the zeros checked below must actually
    // be written by this call.
    ASSERT_EQ(DynamicRC(black.data(), scratch.data(), second.data(), w, h, step, 0, afSigmoid), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(second[size_t(y) * step + x], 0);
}

TEST(AFDInput, PatchCropCopiesZoomsAndNeverReadsOutside)
{
    std::mt19937 g(1092);
    const int sw = 200, sh = 150;
    cv::Mat src(sh, sw, CV_8UC1);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            src.at<uint8_t>(y, x) = uint8_t(g());
    // The header borrows the matrix's memory and takes its row step from it; src has to outlive
    // the calls.
    FDImage srcImg{32, sw, sh, FD_DEPTH_8U, 1, int32_t(src.step[0]), src.data};
    // The engine's integral: rows of 1024 elements, two rows to spare.
    std::vector<int32_t> integral(size_t(1024) * (sh + 3));
    FDImage sumImg{32, 1024, sh + 3, FD_DEPTH_32S, 1, 4096, reinterpret_cast<uint8_t*>(integral.data())};
    ASSERT_EQ(face_Integral(&srcImg, &sumImg, nullptr), 0);
    // 50 pixels a row at a step of 52, the row length rounded to a multiple of 4.
    std::vector<uint8_t> patch(50 * 52);
    FDImage patchImg{32, 50, 50, FD_DEPTH_8U, 1, 52, patch.data()};
    std::vector<int32_t> table(2 * 51);
    // Scale 1: the 50 x 50 square around the centre.
    afResize_area_rect(table.data(), &srcImg, &patchImg, &sumImg, sw, sh, 1.0f, 50, 50, 100, 70);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(patch[size_t(y) * 52 + x], src.at<uint8_t>(70 - 25 + y, 100 - 25 + x));
    // Scale 2: the area mean of the 100 x 100 square, as OpenCV makes it.
    afResize_area_rect(table.data(), &srcImg, &patchImg, &sumImg, sw, sh, 2.0f, 50, 50, 100, 75);
    cv::Mat ref;
    // The source square starts at 100 - 50 and 75 - 50, so a patch pixel is the mean of 2 x 2
    // source pixels; rounding may differ by one level.
    cv::resize(src(cv::Rect(50, 25, 100, 100)), ref, cv::Size(50, 50), 0, 0, cv::INTER_AREA);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_NEAR(patch[size_t(y) * 52 + x], ref.at<uint8_t>(y, x), 1);
    // Centres near and past every edge: zero margins, no read outside (the
    // address configuration checks), the inner pixels still right.
    for (float z : {1.0f, 1.5f, 3.0f})
        for (auto [e, f] : std::vector<std::pair<int, int>>{{0, 0}, {5, 140}, {199, 3}, {195, 149}, {-30, 70}, {260, 300}}) {
            // The filler separates a margin set to zero from one left unwritten, which would
            // otherwise keep the pixels of the previous round.
            std::fill(patch.begin(), patch.end(), uint8_t(9));
            afResize_area_rect(table.data(), &srcImg, &patchImg, &sumImg, sw, sh, z, 50, 50, e, f);
            // h is half the side of the source square, the extra shift doing the halving: scale 1
            // gives 25, scale 1.5 gives 37 and scale 3 gives 75.
            const int64_t gz = int64_t(z * 65536.0f + 0.5f), h = (50 * gz + 32768) >> 17;
            // A centre closer to the left edge than h starts the square outside: at scale 1 with e
            // = 5, patch column 0 stands for source column -20.
            if (e < h) {
                for (int y = 3; y < 47; ++y)
                    ASSERT_EQ(patch[size_t(y) * 52], 0);
            }
            if (f < h) {
                for (int x = 3; x < 47; ++x)
                    ASSERT_EQ(patch[size_t(1) * 52 + x], 0);
            }
        }
}

TEST(AFDInput, ResamplersOfTheSameDesign)
{
    std::mt19937 g(1093);
    const int w = 97, h = 83;
    cv::Mat grey(h, w, CV_8UC1), bgr(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            grey.at<uint8_t>(y, x) = uint8_t(g());
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(g()), uint8_t(g()), uint8_t(g()));
        }
    // Bilinear grey resize against the per-pixel sampler.
    const double x = 1.6;
    // The step must be rounded as in sampleAt, 1.6 to 104858, or the positions drift apart over
    // the row. The output stays within the source: 60 x 1.6 = 96 of 97 columns and 51 x 1.6 = 81.6
    // of 83 rows.
    const int a = int(x * 65536 + 0.5), W = 60, H = 51;
    std::vector<uint8_t> out(size_t(64) * H);
    bistretchResize_fixZoomLevel(out.data(), 64, W, H, grey.data, int32_t(grey.step[0]), w, h, a);
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            const Sample r = sampleAt(i, x, h), c = sampleAt(j, x, w);
            auto px = [&](int64_t xx, int64_t yy) { return int(grey.at<uint8_t>(int(yy), int(xx))); };
            ASSERT_EQ(out[size_t(i) * 64 + j], lerp2(px(c.index, r.index), px(c.index + 1, r.index),
                                                     px(c.index, r.index + 1), px(c.index + 1, r.index + 1), c.weight,
                                                     r.weight));
        }
    // B G R to 4:2:0 at factor 1: OpenCV's full-range Y Cr Cb within the
    // fixed point's rounding.
    std::vector<uint8_t> Y(size_t(100) * h), U(size_t(50) * h), V(U.size());
    // The odd 97 x 83 picture is cut to 96 x 82 so that pixels pair up for the chroma. The last
    // argument is the Q16 step, 65536 for factor 1.
    B8G8R8ToYUV420_Bistretch(Y.data(), 100, 96, 82, bgr.data, int32_t(bgr.step[0]), w, h, U.data(), V.data(), 65536);
    cv::Mat yuv;
    cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YCrCb);
    for (int i = 0; i < 82; ++i)
        for (int j = 0; j < 96; ++j) {
            const cv::Vec3b ref = yuv.at<cv::Vec3b>(i, j);
            ASSERT_NEAR(Y[size_t(i) * 100 + j], ref[0], 1);
            // Chroma is compared at the upper-left pixel of a 2 x 2 block, not with the block's
            // mean. OpenCV stores Cr before Cb, hence U against element 2 and V against element 1.
            if (i % 2 == 0 && j % 2 == 0) {
                ASSERT_NEAR(U[size_t(i / 2) * 50 + j / 2], ref[2], 2) << j << "," << i;
                ASSERT_NEAR(V[size_t(i / 2) * 50 + j / 2], ref[1], 2) << j << "," << i;
            }
        }
    // Q10 crop-and-zoom: a copy at scale 1, OpenCV's bilinear at scale 2.
    std::vector<uint8_t> patch(size_t(40) * 40, 0);
    // The 40 x 40 square around (48, 41) starts at (28, 21) and lies wholly inside, so no edge
    // handling takes part in the comparison.
    ZoomYUV420Y_bilinear_rect(patch.data(), 40, grey.data, int32_t(grey.step[0]), w, h, 1.0f, 40, 40, 48, 41);
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
            ASSERT_EQ(patch[size_t(i) * 40 + j], grey.at<uint8_t>(41 - 20 + i, 48 - 20 + j));
    ZoomYUV420Y_bilinear_rect(patch.data(), 40, grey.data, int32_t(grey.step[0]), w, h, 2.0f, 20, 20, 48, 41);
    cv::Mat zoomed;
    // Halving places an output centre midway between two samples on both axes, so the reference is
    // in effect the mean of a 2 x 2 block.
    cv::resize(grey(cv::Rect(48 - 20, 41 - 20, 40, 40)), zoomed, cv::Size(20, 20), 0, 0, cv::INTER_LINEAR);
    for (int i = 0; i < 19; ++i)
        for (int j = 0; j < 19; ++j)
            ASSERT_NEAR(patch[size_t(i) * 40 + j], zoomed.at<uint8_t>(i, j), 1);
    // There is nothing to compare here; the calls must cope with squares over the edge. At (-20,
    // 200) the half side is 34, so the rows begin at 166, far below a picture of 83 rows.
    for (auto [e, f] : std::vector<std::pair<int, int>>{{0, 0}, {96, 82}, {-20, 200}})
        ZoomYUV420Y_bilinear_rect(patch.data(), 40, grey.data, int32_t(grey.step[0]), w, h, 1.7f, 40, 40, e, f);
    // Nearest neighbour: every second sample at step 2048.
    std::vector<uint8_t> nn(size_t(48) * 41);
    // The step is in Q10, where 1024 is one sample. The last reads are column 94 and row 80,
    // inside the 97 x 83 source.
    NNResize_fixZoomLevel(nn.data(), 48, 48, 41, grey.data, int32_t(grey.step[0]), 2048);
    for (int i = 0; i < 41; ++i)
        for (int j = 0; j < 48; ++j)
            ASSERT_EQ(nn[size_t(i) * 48 + j], grey.at<uint8_t>(2 * i, 2 * j));
    // Packed YUYV to 4:2:0 by nearest neighbour at step 1024.
    std::vector<uint8_t> yuyv(size_t(w + 1) * 2 * h);
    for (auto& b : yuyv)
        b = uint8_t(g());
    const int pitch = (w + 1) * 2;
    std::vector<uint8_t> y2(size_t(100) * h, 0), u2(size_t(50) * h, 0), v2(size_t(50) * h, 0);
    ZoomYUV_YUV422(y2.data(), u2.data(), v2.data(), pitch, 1024, 100, yuyv.data(), 98, 40);
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 96; ++j) {
            ASSERT_EQ(y2[size_t(i) * 100 + j], yuyv[size_t(i) * pitch + 2 * j]);
            // Chroma row i / 2 comes from the odd row of the pair: output row 1 holds the chroma
            // of source row 3. For pixel 4 luma is byte 8, U byte 9 and V byte 11.
            if (i % 2 && j % 2 == 0) {
                ASSERT_EQ(u2[size_t(i / 2) * 50 + j / 2], yuyv[size_t(i) * pitch + 2 * j + 1]);
                ASSERT_EQ(v2[size_t(i / 2) * 50 + j / 2], yuyv[size_t(i) * pitch + 2 * j + 3]);
            }
        }
    // The buffer starts at zero and 98 goes down to 96, so column 96 must still be untouched.
    EXPECT_EQ(y2[96], 0);   // the width rounded down to a multiple of 4
}

// The YUYV conversion in bands of rows on the pool against the same on the
// calling thread: the same grey and skin-mask bytes at working sizes from
// a few rows to the whole working side, odd widths included.
TEST(AFDInput, YuyvConversionOnThePoolEqualsItOnOneThread)
{
    FDThreadPool* pool = nullptr;
    // The test cannot go on without a pool; the same pool serves all the cases and is shut down
    // after the last.
    ASSERT_EQ(FD_Thread_Init(nullptr, &pool), 0);
    std::mt19937 rng(1091);
    struct Case { int inW, inH, W, H; };
    for (const Case& c : {Case{1280, 960, 640, 480}, Case{3000, 2000, 640, 426}, Case{640, 480, 640, 480},
                          Case{400, 300, 201, 150}, Case{64, 48, 32, 24}}) {
        std::vector<uint8_t> yuyv(size_t(c.inW) * 2 * c.inH);
        for (size_t i = 0; i < yuyv.size(); ++i)
            // Skin-coloured chroma on part of the picture, so that the mask
            // holds both values.
            yuyv[i] = (i & 1) && (i / (size_t(c.inW) * 2)) % 7 < 3 ? uint8_t(i % 4 == 1 ? 110 : 150) : uint8_t(rng());
        // A single step, taken from the widths, drives both axes; 1280 to 640 gives 131072.
        const int32_t step = int32_t(double(c.inW) / c.W * 65536.0 + 0.5);
        // Both outputs start with the same filler, so a row that one of the two versions leaves
        // out shows up as a difference.
        std::vector<uint8_t> greyOne(size_t(c.W) * c.H, 3), greyPool(size_t(c.W) * c.H, 3);
        // Rounded up so that an odd last column or row has a mask element too: 201 x 150 needs 101
        // x 75.
        const int mw = (c.W + 1) / 2, mh = (c.H + 1) / 2;
        std::vector<uint8_t> maskOne(size_t(mw) * mh, 1), maskPool(size_t(mw) * mh, 1);
        FDImage mOne{32, mw, mh, FD_DEPTH_8U, 1, mw, maskOne.data()};
        FDImage mPool{32, mw, mh, FD_DEPTH_8U, 1, mw, maskPool.data()};
        YUV422ToYUV420_Bistretch(greyOne.data(), c.W, c.W, c.H, yuyv.data(), 2 * c.inW, c.inW, c.inH, &mOne, step);
        YUV422ToYUV420_Bistretch_Pool(pool, greyPool.data(), c.W, c.W, c.H, yuyv.data(), 2 * c.inW, c.inW, c.inH,
                                      &mPool, step);
        EXPECT_EQ(greyPool, greyOne) << c.W << "x" << c.H;
        EXPECT_EQ(maskPool, maskOne) << c.W << "x" << c.H;
        // The mask was filled with 1 beforehand. Finding both values shows that the skin test took
        // effect, so the equality above is not that of two untouched masks.
        EXPECT_NE(std::count(maskOne.begin(), maskOne.end(), 0), 0);
        EXPECT_NE(std::count(maskOne.begin(), maskOne.end(), 1), 0);
    }
    FD_Thread_UnInit(pool);
}
