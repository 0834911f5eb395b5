// The bubble warp against cv::remap (bilinear) at the mapping computed in
// double precision, on smooth images in every YUV layout; the generic path
// of the RGB layouts against the model evaluated in double.

#include "face/reshape/FPModelWarp.h"
#include "face/reshape/FPModelParams.h"
#include "reshape_test_frames.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

bool packedFmt(uint32_t f) { return testPacked(f); }

// The bubble mapping in double: target (r, c) of the right half and its
// mirror; returns false beyond the unit disc.
struct Map { double x, y; bool inside; };
// Returns the source position, in pixels, that target (r, c) reads from. A is the strength as a
// fraction. Squared radii below 0.7 are raised to 0.7, so the inner part shrinks its offsets by
// one constant factor: with A = 0.6 that is 0.7 * 0.6 + 0.4 = 0.82.
Map bubbleMap(int W, int H, int r, int c, double A)
{
    const double step = 2.0 / W, stepY = 2.0 / H;
    // Columns sit half a step off the vertical axis, so column W / 2 has x = step / 2, while rows
    // start exactly at -1. The return line must undo both offsets; with s = 1 it gives back c and
    // r.
    const double x = step / 2 + (c - W / 2) * step, y = -1.0 + r * stepY;
    double r2 = x * x + y * y;
    if (r2 > 1.0)
        return {0, 0, false};
    r2 = std::max(r2, 0.7);
    const double s = r2 * A + (1.0 - A);
    return {W / 2 + (x * s - step / 2) / step, (y * s + 1.0) / stepY, true};
}

} // namespace

TEST(FPModelWarp, BubbleMatchesRemapAtTheDoubleMapping)
{
    for (uint32_t f : kReshapeYuvFormats) {
        for (int intensity : {0, 50, 100}) {
            const int W = 64, H = 48;
            TestFrame src = smoothTestFrame(f, W, H);
            // The destination starts with the source's pixels, so a pixel the warp leaves alone
            // can be checked against the source.
            TestFrame dst = src;
            FPDistortModel m{};
            FPInitBubble(intensity, &m);
            FRRect region = {0, 0, W, H};
            ASSERT_EQ(FPCallForModel(&m, &region, &src.img, &dst.img, 1, 2, 2, intensity, f), 0);
            // The model range from -1 to 1 is 65536 units wide, and a step is the truncated
            // quotient plus one: 1025 for 64 columns and 1366 for 48 rows.
            EXPECT_EQ(m.stepX, 65536 / W + 1);
            EXPECT_EQ(m.stepY, 65536 / H + 1);
            const cv::Mat in = testLumaOf(src), out = testLumaOf(dst);
            const double A = m.strengthX / 32768.0;
            // Unmapped entries point far outside the image. What remap yields there is never
            // compared, because written stays 0 for them.
            cv::Mat mapx(H, W, CV_32F, cv::Scalar(-100)), mapy(H, W, CV_32F, cv::Scalar(-100));
            cv::Mat written(H, W, CV_8U, cv::Scalar(0));
            // Formats that packedFmt accepts are warped down to row 47, the others to row 46; row
            // 47 of those must equal the source.
            const int lastRow = packedFmt(f) ? H - 1 : H - 2;
            for (int r = 0; r <= lastRow; ++r)
                for (int c = W / 2; c <= W - 2; ++c) {
                    const Map mp = bubbleMap(W, H, r, c, A);
                    // x grows with c, so once a column leaves the disc the rest of the row is
                    // outside as well.
                    if (!mp.inside)
                        break;
                    mapx.at<float>(r, c) = float(mp.x);
                    mapy.at<float>(r, c) = float(mp.y);
                    // The left half mirrors the right: target W - c reads from W - mp.x. Column 32
                    // is its own mirror, and this later assignment is the one that stands. Since c
                    // ends at W - 2, the leftmost mirrored column is 2, which is why 0, 1 and W -
                    // 1 stay.
                    mapx.at<float>(r, W - c) = float(W - mp.x);
                    mapy.at<float>(r, W - c) = float(mp.y);
                    written.at<uint8_t>(r, c) = written.at<uint8_t>(r, W - c) = 1;
                }
            cv::Mat ref;
            cv::remap(in, ref, mapx, mapy, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            int moved = 0;
            for (int r = 0; r < H; ++r)
                for (int c = 0; c < W; ++c) {
                    if (written.at<uint8_t>(r, c)) {
                        ASSERT_NEAR(out.at<uint8_t>(r, c), ref.at<uint8_t>(r, c), 2)
                            << std::hex << f << std::dec << " at " << r << "," << c << " intensity " << intensity;
                        if (intensity == 0) {
                            ASSERT_NEAR(out.at<uint8_t>(r, c), in.at<uint8_t>(r, c), 1);
                        }
                        // Counting changed pixels guards against a warp that merely copies, which
                        // could pass the tolerance of 2 where the image is flat.
                        moved += out.at<uint8_t>(r, c) != in.at<uint8_t>(r, c);
                    } else {
                        ASSERT_EQ(out.at<uint8_t>(r, c), in.at<uint8_t>(r, c)) << "unwritten " << r << "," << c;
                    }
                }
            // Columns 0, 1 and W - 1 stay.
            for (int r = 0; r < H; ++r)
                for (int c : {0, 1, W - 1})
                    ASSERT_EQ(out.at<uint8_t>(r, c), in.at<uint8_t>(r, c));
            if (intensity == 100) {
                EXPECT_GT(moved, 200) << std::hex << f;
            }
            if (intensity == 0 && !packedFmt(f)) {
                // At strength 0 chroma is copied, not interpolated: every
                // sample is a source sample at most one row and one chroma
                // sample (two bytes interleaved) away from its own position.
                const bool planar = src.img.plane[2] != nullptr;
                const int chromaRows = (f == IMG_FMT_YUV422P || f == IMG_FMT_YUV422LP) ? H : H / 2;
                // The step to a neighbouring sample of the same chroma channel is one byte in a
                // planar row and two in an interleaved one, so the search never matches a U byte
                // with a V byte.
                const int rowBytes = planar ? W / 2 : W, near = planar ? 1 : 2;
                for (int p = 1; p <= (planar ? 2 : 1); ++p)
                    for (int r = 0; r < chromaRows; ++r)
                        for (int bb = 0; bb < rowBytes; ++bb) {
                            const uint8_t v = dst.img.plane[p][r * dst.img.pitch[p] + bb];
                            bool found = false;
                            for (int dr = -1; dr <= 1 && !found; ++dr)
                                for (int db = -near; db <= near && !found; db += near) {
                                    const int rr = r + dr, cb = bb + db;
                                    if (rr >= 0 && rr < chromaRows && cb >= 0 && cb < rowBytes)
                                        found = src.img.plane[p][rr * src.img.pitch[p] + cb] == v;
                                }
                            ASSERT_TRUE(found) << std::hex << f << std::dec << " plane " << p << " row " << r << " byte " << bb;
                        }
            }
        }
    }
}

// A null model or destination gives 2, but a one-row region and IMG_FMT_YUV444 give 0. A result of
// 0 therefore does not prove that any pixel was written.
TEST(FPModelWarp, RefusalsAndNothingWritten)
{
    TestFrame src = smoothTestFrame(IMG_FMT_NV21, 32, 1);
    TestFrame dst = smoothTestFrame(IMG_FMT_NV21, 32, 1);
    // Both frames are built alike, so the check needs a snapshot of the destination's own bytes,
    // padding included.
    const std::vector<uint8_t> before = dst.bytes;
    FPDistortModel m{};
    FPInitBubble(100, &m);
    FRRect region = {0, 0, 32, 1};
    EXPECT_EQ(FPCallForModel(&m, &region, &src.img, &dst.img, 1, 2, 2, 100, IMG_FMT_NV21), 0);   // one row
    EXPECT_EQ(dst.bytes, before);
    TestFrame s2 = smoothTestFrame(IMG_FMT_YUYV, 32, 32);
    EXPECT_EQ(FPCallForModel(&m, &region, &s2.img, nullptr, 2, 2, 2, 100, IMG_FMT_YUYV), 2);     // no destination
    EXPECT_EQ(FPCallForModel(&m, &region, &s2.img, &s2.img, 2, 2, 2, 100, IMG_FMT_YUV444), 0);   // unknown format
    EXPECT_EQ(FPCallForModel(nullptr, &region, &s2.img, &s2.img, 2, 2, 2, 100, IMG_FMT_YUYV), 2);
}

namespace {

// As with other image views, img.plane[0] points into bytes: keep the vector alive and unresized
// while img is in use.
struct Rgb24
{
    std::vector<uint8_t> bytes;
    __tag_IMG_OFFSCREEN img{};
};

Rgb24 rgbFrame(uint32_t f, int W, int H, int pad)
{
    Rgb24 fr;
    fr.bytes.assign(size_t(3 * W + pad) * H, 0);
    fr.img.format = f;
    fr.img.width = W;
    fr.img.height = H;
    fr.img.plane[0] = fr.bytes.data();
    // The pad makes the pitch differ from the row width; the test below uses 3 * 80 + 5 = 245.
    fr.img.pitch[0] = 3 * W + pad;
    return fr;
}

// Reads the four pixels around the position without clamping. The caller must keep row in 0..H - 1
// and col in 0..W - 1, upper ends excluded, or the neighbour below or to the right falls outside
// the frame.
double bilinearAt(const Rgb24& fr, int ch, double row, double col)
{
    const int r0 = int(std::floor(row)), c0 = int(std::floor(col));
    const double fy = row - r0, fx = col - c0;
    auto p = [&](int r, int c) { return double(fr.img.plane[0][r * fr.img.pitch[0] + 3 * c + ch]); };
    const double a = p(r0, c0) + (p(r0, c0 + 1) - p(r0, c0)) * fx;
    const double b = p(r0 + 1, c0) + (p(r0 + 1, c0 + 1) - p(r0 + 1, c0)) * fx;
    return a + (b - a) * fy;
}

} // namespace

// The generic path of the 24-bit layouts, both callbacks and the three
// symmetry modes, against the model evaluated in double; pixels whose
// source falls outside the region stay as they were.
TEST(FPModelWarp, GenericPathFollowsTheModelOn24BitLayouts)
{
    const int W = 80, H = 64;
    for (uint32_t f : {IMG_FMT_BGR24, IMG_FMT_RGB24})
        for (int kind : {2, 1})
            for (uint32_t symmetry : {1u, 2u, 0u}) {
                SCOPED_TRACE(testing::Message() << std::hex << f << std::dec << " kind " << kind << " symmetry "
                                                << symmetry);
                Rgb24 src = rgbFrame(f, W, H, 5), dst = rgbFrame(f, W, H, 5);
                // The samples stay within 30..230, clear of the 1, 2, 3 pattern that marks an
                // untouched destination pixel.
                for (int r = 0; r < H; ++r)
                    for (int c = 0; c < W; ++c)
                        for (int ch = 0; ch < 3; ++ch)
                            src.img.plane[0][r * src.img.pitch[0] + 3 * c + ch] =
                                uint8_t(130 + 100 * std::sin(c * 0.08 + ch) * std::cos(r * 0.06));
                for (int r = 0; r < H; ++r)
                    for (int b = 0; b < 3 * W; ++b)
                        dst.img.plane[0][r * dst.img.pitch[0] + b] = uint8_t(1 + b % 3);   // below any sample
                FPDistortModel m{};
                m.orientation = 1;
                m.symmetry = symmetry;
                // Kind and callback have to agree: 2 goes with the bubble and 1 with the sharp
                // chin. The init calls set the strengths, and update is assigned by hand.
                if (kind == 2) {
                    FPInitBubble(100, &m);
                    m.update = &FPUpdateValueBubble;
                } else {
                    FPInitSharpChin(100, &m);
                    m.update = &FPUpdateValueSharpChin;
                }
                FRRect region = {0, 0, W, H};
                ASSERT_EQ(FPCallForModel(&m, &region, &src.img, &dst.img, 3, kind, 2, 100, f), 0);
                // The steps can be read only after the call, since the model starts zeroed and the
                // warp fills them in. Using the rounded steps and not 2.0 / W keeps the reference
                // on the same grid as the fixed-point code.
                const double sx = m.stepX / 32768.0, sy = m.stepY / 32768.0;
                const double s0 = m.strengthX / 32768.0, s1 = m.strengthY / 32768.0;
                // Symmetry 1 walks the right half and mirrors it to the left, 2 walks the lower
                // half and mirrors it upwards, and 0 walks the whole region.
                const int c0 = symmetry == 1 ? W / 2 : 0, r0 = (symmetry == 2) ? H / 2 : 0;
                // A mirrored axis starts half a step off the centre, the other at -1.0. For 80
                // columns the step is 820, so x0 is 410 under symmetry 1.
                const int x0 = symmetry == 1 ? m.stepX / 2 : -32768, y0 = symmetry == 2 ? m.stepY / 2 : -32768;
                // A value of -1 marks a pixel without an expectation; real samples are never
                // negative.
                cv::Mat expected(H, W, CV_64FC3, cv::Scalar(-1, -1, -1));
                for (int r = r0; r < H; ++r)
                    for (int c = c0; c < W; ++c) {
                        // Coordinates stay integers up to r2 so that the shifts truncate as in
                        // fixed point. They are 64 bits wide because the product in the correction
                        // below reaches about 7.5e11.
                        const int64_t xq = x0 + int64_t(c - c0) * m.stepX, yq = y0 + int64_t(r - r0) * m.stepY;
                        const int64_t x2 = (xq * xq) >> 15, y2 = (yq * yq) >> 15;
                        int64_t r2 = x2 + y2;
                        if (r2 >= 32768)
                            continue;
                        // The squared radius has a floor of 0.5 here, not the 0.7 of bubbleMap, so
                        // the two references cannot share one helper unchanged.
                        r2 = std::max<int64_t>(r2, 16384);
                        // Two patches beside the centre, near the horizontal axis, get a slightly
                        // larger squared radius and so a weaker shift. With x2 = 6555 and y2 = 0
                        // the addition is 3275 * 1747 >> 16 = 87, which lifts 16384 to 16471. It
                        // falls to almost nothing as x2 nears 9830 or y2 nears 1747.
                        if (y2 < 1747 && x2 >= 6555 && x2 <= 9829)
                            r2 += ((9830 - x2) * ((1747 - y2) << 17)) >> 33;
                        const double t = r2 / 32768.0, x = xq / 32768.0, y = yq / 32768.0;
                        double xs, ys;
                        if (kind == 2) {
                            xs = x * (1 - s0 * (1 - t));
                            ys = y * (1 - s0 * (1 - t));
                        } else {
                            // Both lines use the incoming y; ys must not feed into xs.
                            xs = x * (1 + s0 * (0.6 + y / 2) * (1 - t));
                            ys = y * (1 + s1 * (1 - t) / 32);
                        }
                        // Converts model coordinates back to pixels by undoing the grid: when xs
                        // equals x, cs equals c.
                        const double cs = c0 + (xs - x0 / 32768.0) / sx, rs = r0 + (ys - y0 / 32768.0) / sy;
                        // Near the border, rounding may decide differently in fixed point and in
                        // double whether a source lies inside, so such pixels get no expectation.
                        // The margin also keeps bilinearAt in range: a column of at most 78.98
                        // reads columns 78 and 79.
                        if (cs < 0.02 || rs < 0.02 || cs > W - 1.02 || rs > H - 1.02)
                            continue;
                        // Mirrored targets and sources need their own bounds check, because the
                        // test above covers just the walked half.
                        auto put = [&](int rr, int cc, double row, double col) {
                            if (rr < 0 || rr >= H || cc < 0 || cc >= W || row < 0 || col < 0 || row > H - 1.02 ||
                                col > W - 1.02)
                                return;
                            for (int ch = 0; ch < 3; ++ch)
                                expected.at<cv::Vec3d>(rr, cc)[ch] = bilinearAt(src, ch, row, col);
                        };
                        put(r, c, rs, cs);
                        // Targets and sources mirror around W or H, not W - 1. Column 40 and row
                        // 32 are thus their own mirrors, and the second put replaces the first.
                        if (symmetry == 1)
                            put(r, W - c, rs, W - cs);
                        else if (symmetry == 2)
                            put(H - r, c, H - rs, cs);
                    }
                int compared = 0;
                for (int r = 0; r < H; ++r)
                    for (int c = 0; c < W; ++c) {
                        const cv::Vec3d e = expected.at<cv::Vec3d>(r, c);
                        const uint8_t* o = dst.img.plane[0] + r * dst.img.pitch[0] + 3 * c;
                        // The filler gives an untouched pixel exactly 1, 2, 3, so one differing
                        // channel is enough to prove a write.
                        const bool written = o[0] != 1 || o[1] != 2 || o[2] != 3;
                        if (e[0] < 0)
                            continue;   // no source, or one within a hair of the border
                        ASSERT_TRUE(written) << r << "," << c;
                        for (int ch = 0; ch < 3; ++ch)
                            ASSERT_NEAR(o[ch], e[ch], 2) << r << "," << c << " channel " << ch;
                        ++compared;
                    }
                // Without a minimum count the comparison would pass if hardly any pixel had an
                // expectation; a third of the frame is 1706 pixels.
                EXPECT_GT(compared, W * H / 3);
                // Outside the unit disc nothing is written.
                for (int r : {0, H - 1})
                    for (int c : {0, W - 1}) {
                        const uint8_t* o = dst.img.plane[0] + r * dst.img.pitch[0] + 3 * c;
                        EXPECT_TRUE(o[0] == 1 && o[1] == 2 && o[2] == 3) << r << "," << c;
                    }
            }
}

// RGB565: channels widened to 8 bits, interpolated, narrowed with rounding.
// At strength 0 every written pixel keeps its colour within one step per
// channel, and flat pure colours stay exact; no destination gives 2.
TEST(FPModelWarp, GenericPathOnRgb565)
{
    const int W = 48, H = 40;
    for (uint32_t f : {IMG_FMT_RGB565_A, IMG_FMT_RGB565_B})
        for (uint16_t flat : {uint16_t(0xF800), uint16_t(0x07E0), uint16_t(0x001F), uint16_t(0xFFFF), uint16_t(0)}) {
            // 0x1234 differs from the five flat colours, so any other value in d was written by
            // the warp.
            std::vector<uint16_t> s(size_t(W) * H, flat), d(size_t(W) * H, 0x1234);
            // Pitches are in bytes, hence 2 * W for 16-bit pixels, and the rows have no padding.
            __tag_IMG_OFFSCREEN src{f, W, H, {reinterpret_cast<uint8_t*>(s.data())}, {2 * W}};
            __tag_IMG_OFFSCREEN dst{f, W, H, {reinterpret_cast<uint8_t*>(d.data())}, {2 * W}};
            FPDistortModel m{};
            m.symmetry = 1;
            FPInitBubble(100, &m);
            m.update = &FPUpdateValueBubble;
            FRRect region = {0, 0, W, H};
            ASSERT_EQ(FPCallForModel(&m, &region, &src, &dst, 2, 2, 2, 100, f), 0);
            int written = 0;
            for (uint16_t v : d)
                if (v != 0x1234) {
                    EXPECT_EQ(v, flat);
                    ++written;
                }
            EXPECT_GT(written, W * H / 3);
            EXPECT_EQ(FPCallForModel(&m, &region, &src, nullptr, 2, 2, 2, 100, f), 2);
        }
    // A gradient at strength 0.
    std::vector<uint16_t> s(size_t(W) * H), d(size_t(W) * H, 0x1234);
    // Red follows the column, blue the row and green their sum, so a mix-up of fields or axes
    // cannot cancel out.
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            s[r * W + c] = uint16_t(((c % 32) << 11) | (((r + c) % 64) << 5) | (r % 32));
    __tag_IMG_OFFSCREEN src{IMG_FMT_RGB565_A, W, H, {reinterpret_cast<uint8_t*>(s.data())}, {2 * W}};
    __tag_IMG_OFFSCREEN dst{IMG_FMT_RGB565_A, W, H, {reinterpret_cast<uint8_t*>(d.data())}, {2 * W}};
    FPDistortModel m{};
    m.symmetry = 0;
    FPInitBubble(0, &m);
    m.update = &FPUpdateValueBubble;
    FRRect region = {0, 0, W, H};
    ASSERT_EQ(FPCallForModel(&m, &region, &src, &dst, 2, 2, 2, 0, IMG_FMT_RGB565_A), 0);
    for (int i = 0; i < W * H; ++i) {
        // The marker cannot be confused with a source colour. Its fields are 2, 17 and 20, but red
        // 2 with blue 20 occurs just at row 20, columns 2 and 34, where green is 22 and 54.
        if (d[i] == 0x1234)
            continue;
        // The fields are compared separately, because one step in red changes the 16-bit value by
        // 2048.
        EXPECT_NEAR(d[i] >> 11, s[i] >> 11, 1) << i;
        EXPECT_NEAR((d[i] >> 5) & 63, (s[i] >> 5) & 63, 1) << i;
        EXPECT_NEAR(d[i] & 31, s[i] & 31, 1) << i;
    }
}
