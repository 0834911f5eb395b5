// The bilinear resizers against cv::resize (INTER_LINEAR, the same pixel
// centres) on 24-bit images and on the luma of packed 4:2:2 ones; equal
// sizes reproduce the source; the conversion to BGR against full-range
// BT.601 in double; refusals write nothing.

#include "face/reshape/FPResize.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

// Checks the resizers by building seeded images, wrapping them as frames without copying, and
// comparing the output with an OpenCV or floating-point reference. One set of target sizes drives
// both the 24-bit and the packed comparisons, while the colour conversion is tested at equal size
// so that no interpolation blurs the result. The last test sends bad arguments and formats at one
// marked buffer and checks it once at the end. Fixed seeds make a failure repeatable.
cv::Mat smoothImage(int w, int h, int channels, uint64_t seed)
{
    cv::Mat noise(h, w, CV_8UC(channels)), out;
    cv::RNG(seed).fill(noise, cv::RNG::UNIFORM, 0, 256);
    // Blurring removes steep steps between neighbours, so small differences in interpolation
    // weights stay within the tolerance of 2.
    cv::GaussianBlur(noise, out, cv::Size(7, 7), 2.0);
    cv::normalize(out, out, 10, 245, cv::NORM_MINMAX);
    return out;
}

// The frame borrows the matrix's pixels, so m must outlive it. The width is passed separately
// because a packed matrix has two byte columns per pixel: 62 pixels are 124 columns.
__tag_IMG_OFFSCREEN view(uint32_t f, cv::Mat& m, int width)
{
    __tag_IMG_OFFSCREEN v{};
    v.format = f;
    v.width = width;
    v.height = m.rows;
    v.plane[0] = m.data;
    v.pitch[0] = int32_t(m.step);
    return v;
}

struct Size
{
    int w, h;
};
// The sizes cover the source's own size, shrinking, enlarging, a change of height alone, and mixed
// scaling (124x17). Widths stay even because the packed test shares this list; 2x1 is a single
// chroma pair.
const Size kSizes[] = {{62, 48}, {30, 20}, {150, 100}, {62, 90}, {8, 6}, {2, 1}, {124, 17}};

} // namespace

TEST(FPResize, ThreeByteLayoutsFollowCvResize)
{
    cv::Mat src = smoothImage(62, 48, 3, 4901);
    for (uint32_t f : {IMG_FMT_BGR24, IMG_FMT_RGB24})
        for (const Size& s : kSizes)
            for (int which = 0; which < 2; ++which) {
                SCOPED_TRACE(testing::Message() << std::hex << f << std::dec << " " << s.w << "x" << s.h << " fn "
                                                << which);
                const __tag_IMG_OFFSCREEN in = view(f, src, src.cols);
                // The fill lies below the source's minimum of 10, so a pixel left unwritten
                // differs by at least 7 and fails the limit of 2.
                cv::Mat out(s.h, s.w, CV_8UC3, cv::Scalar(1, 2, 3));
                const long r = which == 0 ? asfImageResize_BL(&in, out.data, s.w, s.h, int32_t(out.step))
                                          : ImageResize_BL_ToBGR24(&in, out.data, s.w, s.h, int32_t(out.step));
                ASSERT_EQ(r, 0);
                cv::Mat ref;
                // The reference keeps the source's byte order for both formats, so the channels of
                // RGB24 are expected to stay in place in both functions.
                cv::resize(src, ref, cv::Size(s.w, s.h), 0, 0, cv::INTER_LINEAR);
                cv::Mat diff;
                cv::absdiff(out, ref, diff);
                double worst;
                // minMaxLoc with no mask takes one channel, so the three are laid out as separate
                // columns first.
                cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
                EXPECT_LE(worst, 2);
                if (s.w == src.cols && s.h == src.rows) {
                    EXPECT_EQ(cv::norm(out, src, cv::NORM_INF), 0);
                }
            }
    // Upscaled, the first row and column copy the source's first pixel.
    const __tag_IMG_OFFSCREEN in = view(IMG_FMT_BGR24, src, src.cols);
    cv::Mat big(200, 200, CV_8UC3);
    ASSERT_EQ(asfImageResize_BL(&in, big.data, 200, 200, int32_t(big.step)), 0);
    EXPECT_EQ(big.at<cv::Vec3b>(0, 0), src.at<cv::Vec3b>(0, 0));
    // With pixel centres, target column 199 maps to 199.5 * 62 / 200 - 0.5 = 61.3, past the last
    // source column, and is held at 61; row 199 gives 47.4 and is held at 47.
    EXPECT_EQ(big.at<cv::Vec3b>(199, 199), src.at<cv::Vec3b>(47, 61));
}

namespace {

// A packed frame from a luma plane and two chroma planes of half width.
cv::Mat packed(uint32_t f, const cv::Mat& y, const cv::Mat& u, const cv::Mat& v)
{
    // Needs an even width, since each pair of pixels fills four bytes.
    cv::Mat m(y.rows, 2 * y.cols, CV_8U);
    for (int r = 0; r < y.rows; ++r)
        for (int c = 0; c < y.cols; ++c) {
            // Y1VY0U stores the pair's second luma first: pixel 0 goes to byte 2 and pixel 1 to
            // byte 0. In YUYV they go to bytes 0 and 2. Chroma sits at bytes 1 and 3 in both.
            const int lb = f == IMG_FMT_Y1VY0U ? ((c & 1) ? 2 * c - 2 : 2 * c + 2) : 2 * c;
            m.at<uint8_t>(r, lb) = y.at<uint8_t>(r, c);
            m.at<uint8_t>(r, 4 * (c / 2) + 1) = u.at<uint8_t>(r, c / 2);
            m.at<uint8_t>(r, 4 * (c / 2) + 3) = v.at<uint8_t>(r, c / 2);
        }
    return m;
}

} // namespace

TEST(FPResize, PackedLumaFollowsCvResizeAndChromaIsAveraged)
{
    // Chroma ramps: sampled, not interpolated, a pair's chroma lies within
    // a sample's step of the interpolated value.
    const cv::Mat y = smoothImage(62, 48, 1, 4902);
    cv::Mat u(48, 31, CV_8U), v(48, 31, CV_8U);
    for (int r = 0; r < 48; ++r)
        for (int c = 0; c < 31; ++c) {
            // The ramps stay inside a byte without wrapping: u runs from 40 to 177 and v from 200
            // down to 93.
            u.at<uint8_t>(r, c) = uint8_t(40 + 3 * c + r);
            v.at<uint8_t>(r, c) = uint8_t(200 - 2 * c - r);
        }
    for (uint32_t f : {IMG_FMT_YUYV, IMG_FMT_Y1VY0U}) {
        cv::Mat src = packed(f, y, u, v);
        const __tag_IMG_OFFSCREEN in = view(f, src, y.cols);
        for (const Size& s : kSizes) {
            SCOPED_TRACE(testing::Message() << std::hex << f << std::dec << " " << s.w << "x" << s.h);
            cv::Mat ref;
            cv::resize(y, ref, cv::Size(s.w, s.h), 0, 0, cv::INTER_LINEAR);
            // The luma-only resize writes only the luma bytes of the layout.
            cv::Mat lumaOnly(s.h, 2 * s.w, CV_8U, cv::Scalar(77));
            ASSERT_EQ(ImageResize_BL_Y(&in, lumaOnly.data, s.w, s.h, int32_t(lumaOnly.step)), 0);
            for (int r = 0; r < s.h; ++r)
                for (int c = 0; c < s.w; ++c) {
                    const int lb = f == IMG_FMT_Y1VY0U ? ((c & 1) ? 2 * c - 2 : 2 * c + 2) : 2 * c;
                    ASSERT_NEAR(lumaOnly.at<uint8_t>(r, lb), ref.at<uint8_t>(r, c), 2) << r << "," << c;
                    // Luma offsets are even, so flipping the lowest bit gives the chroma byte
                    // beside it, which must still hold the fill.
                    ASSERT_EQ(lumaOnly.at<uint8_t>(r, lb ^ 1), 77);
                }
            // The remaining checks at each size read YUYV offsets; the other layout gets its own
            // check after the size loop.
            if (f != IMG_FMT_YUYV)
                continue;
            // The same layout: luma as above, chroma the mean of the pair's
            // (and, interpolating, the two rows') samples.
            cv::Mat same(s.h, 2 * s.w, CV_8U);
            ASSERT_EQ(asfImageResize_BL(&in, same.data, s.w, s.h, int32_t(same.step)), 0);
            for (int r = 0; r < s.h; ++r)
                for (int c = 0; c < s.w; ++c)
                    ASSERT_NEAR(same.at<uint8_t>(r, 2 * c), ref.at<uint8_t>(r, c), 2) << r << "," << c;
            if (s.w == y.cols && s.h == y.rows) {
                // Comparing whole rows here covers V as well, which the ramp check below does not
                // read.
                EXPECT_EQ(cv::norm(same, src, cv::NORM_INF), 0);
            }
            cv::Mat uRef;
            cv::resize(u, uRef, cv::Size(s.w / 2, s.h), 0, 0, cv::INTER_LINEAR);
            // One source step in u is 3 across and 1 down, 4 together, so a limit of 5 leaves one
            // level for rounding.
            for (int r = 0; r < s.h; ++r)
                for (int j = 0; j < s.w / 2; ++j)
                    ASSERT_NEAR(same.at<uint8_t>(r, 4 * j + 1), uRef.at<uint8_t>(r, j), 5) << r << "," << j;
        }
        // 0x506 through the same-layout resize is read as 0x501 bytes.
        if (f == IMG_FMT_Y1VY0U) {
            cv::Mat a(20, 60, CV_8U), b(20, 60, CV_8U);
            // The copy shares the same pixel pointer and pitch, so the format code is the sole
            // difference between the two calls.
            __tag_IMG_OFFSCREEN as501 = in;
            as501.format = IMG_FMT_YUYV;
            ASSERT_EQ(asfImageResize_BL(&in, a.data, 30, 20, int32_t(a.step)), 0);
            ASSERT_EQ(asfImageResize_BL(&as501, b.data, 30, 20, int32_t(b.step)), 0);
            EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0);
        }
    }
}

TEST(FPResize, PackedToBgrIsFullRangeBt601)
{
    // Chroma planes are half as wide as luma, so columns c and c + 1 of a pair share the sample at
    // c / 2.
    const cv::Mat y = smoothImage(40, 30, 1, 4905), u = smoothImage(20, 30, 1, 4906), v = smoothImage(20, 30, 1, 4907);
    cv::Mat src = packed(IMG_FMT_YUYV, y, u, v);
    const __tag_IMG_OFFSCREEN in = view(IMG_FMT_YUYV, src, 40);
    cv::Mat out(30, 40, CV_8UC3);
    ASSERT_EQ(ImageResize_BL_ToBGR24(&in, out.data, 40, 30, int32_t(out.step)), 0);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c) {
            const double Y = y.at<uint8_t>(r, c), U = u.at<uint8_t>(r, c / 2) - 128.0, V = v.at<uint8_t>(r, c / 2) - 128.0;
            // For Y = 100, U byte 138 and V byte 128, B is 117.72, G 96.56 and R 100. The clamp
            // matters at the extremes: Y = 245 with U byte 245 would give about 452.
            const double B = std::min(255.0, std::max(0.0, Y + 1.772 * U));
            const double G = std::min(255.0, std::max(0.0, Y - 0.344136 * U - 0.714136 * V));
            const double R = std::min(255.0, std::max(0.0, Y + 1.402 * V));
            const cv::Vec3b p = out.at<cv::Vec3b>(r, c);
            ASSERT_NEAR(p[0], B, 1) << r << "," << c;
            ASSERT_NEAR(p[1], G, 1) << r << "," << c;
            ASSERT_NEAR(p[2], R, 1) << r << "," << c;
        }
}

TEST(FPResize, RefusalsWriteNothing)
{
    cv::Mat src = smoothImage(40, 30, 3, 4908);
    // The buffer is larger than any target asked for below, and one comparison at the end shows
    // whether some refused call wrote to it.
    std::vector<uint8_t> canary(100 * 100 * 3, 0x5A);
    const std::vector<uint8_t> before = canary;
    __tag_IMG_OFFSCREEN in = view(IMG_FMT_BGR24, src, 40);
    // Code 2 is expected for bad sizes, pointers or pitches, and 3 for a format the function does
    // not take.
    struct Case { int w, h; long expected; };
    for (const Case& c : {Case{0, 10, 2}, Case{10, 0, 2}, Case{-4, 10, 2}, Case{10, -1, 2}}) {
        EXPECT_EQ(asfImageResize_BL(&in, canary.data(), c.w, c.h, 300), c.expected);
        EXPECT_EQ(ImageResize_BL_ToBGR24(&in, canary.data(), c.w, c.h, 300), c.expected);
    }
    EXPECT_EQ(asfImageResize_BL(&in, nullptr, 10, 10, 30), 2);
    EXPECT_EQ(asfImageResize_BL(nullptr, canary.data(), 10, 10, 30), 2);
    EXPECT_EQ(asfImageResize_BL(&in, canary.data(), 10, 10, 29), 2);   // pitch shorter than a row
    // Only the format field changes. The pitch of 120 bytes would also hold 40 packed pixels, so
    // the row length gives no other ground for refusal.
    __tag_IMG_OFFSCREEN y506 = in;
    y506.format = IMG_FMT_Y1VY0U;
    EXPECT_EQ(ImageResize_BL_ToBGR24(&y506, canary.data(), 10, 10, 30), 3);
    __tag_IMG_OFFSCREEN nv = in;
    nv.format = IMG_FMT_NV12;
    EXPECT_EQ(asfImageResize_BL(&nv, canary.data(), 10, 10, 30), 3);
    EXPECT_EQ(ImageResize_BL_ToBGR24(&nv, canary.data(), 10, 10, 30), 3);
    EXPECT_EQ(ImageResize_BL_Y(&in, canary.data(), 10, 10, 30), 3);   // 24-bit to the luma resize
    __tag_IMG_OFFSCREEN yuyv = in;
    yuyv.format = IMG_FMT_YUYV;
    // Eleven packed pixels need 22 bytes and the pitch is 30, so the odd width is what gets
    // refused.
    EXPECT_EQ(ImageResize_BL_Y(&yuyv, canary.data(), 11, 10, 30), 2);   // odd packed width
    EXPECT_EQ(canary, before);
}
