// The bubble warp against cv::remap (bilinear) at the mapping computed in
// double precision, on smooth images in every YUV layout.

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
Map bubbleMap(int W, int H, int r, int c, double A)
{
    const double step = 2.0 / W, stepY = 2.0 / H;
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
            TestFrame dst = src;
            FPDistortModel m{};
            FPInitBubble(intensity, &m);
            FRRect region = {0, 0, W, H};
            ASSERT_EQ(FPCallForModel(&m, &region, &src.img, &dst.img, 1, 2, 2, intensity, f), 0);
            EXPECT_EQ(m.stepX, 65536 / W + 1);
            EXPECT_EQ(m.stepY, 65536 / H + 1);
            const cv::Mat in = testLumaOf(src), out = testLumaOf(dst);
            const double A = m.strengthX / 32768.0;
            cv::Mat mapx(H, W, CV_32F, cv::Scalar(-100)), mapy(H, W, CV_32F, cv::Scalar(-100));
            cv::Mat written(H, W, CV_8U, cv::Scalar(0));
            const int lastRow = packedFmt(f) ? H - 1 : H - 2;
            for (int r = 0; r <= lastRow; ++r)
                for (int c = W / 2; c <= W - 2; ++c) {
                    const Map mp = bubbleMap(W, H, r, c, A);
                    if (!mp.inside)
                        break;
                    mapx.at<float>(r, c) = float(mp.x);
                    mapy.at<float>(r, c) = float(mp.y);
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

TEST(FPModelWarp, RefusalsAndNothingWritten)
{
    TestFrame src = smoothTestFrame(IMG_FMT_NV21, 32, 1);
    TestFrame dst = smoothTestFrame(IMG_FMT_NV21, 32, 1);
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
