/*
 * Converts a BGR portrait into the two inputs the reshaper tests work on, a 95-entry landmark
 * array and a YUV frame, and turns such a frame back into BGR. Landmark search and frame
 * conversion each read the same BGR image and do not depend on each other. The two frame
 * conversions share one chroma byte order, U then V in the packed layout and V then U in the
 * semi-planar one, so a change to either must be matched in the other.
 */
#pragma once

// Real portraits for the reshaper's tests: the tracker's 39 points placed
// in a 95-point set as the face salon does (everything else 0), and the
// photos as YUYV or NV21 frames and back.

#include "face/reshape/FPReshape.h"
#include "face/track/FOTTracker.h"
#include "reshape_test_frames.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace reshape_photos {

// Where the tracker's 39 points go in the 95-point layout.
constexpr int k39To95[39] = {0,  3,  6,  9,  12, 15, 18, 39, 41, 42, 43, 45, 47, 48, 49, 51, 53, 54, 55, 57,
                         59, 60, 61, 67, 70, 75, 77, 78, 79, 81, 83, 84, 85, 88, 89, 90, 92, 93, 94};

// The box is in pixels of the image as loaded, so a test that scales the photo has to scale the
// box with it.
struct Photo
{
    const char* file;
    FOTRect box;  // OpenCV's frontal-face cascade (astronaut: the tracker tests' box)
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function. Without a
// tracker the failure is recorded and all 95 points come back as 0.
inline std::vector<__tag_point> landmarks95(const cv::Mat& bgr, const FOTRect& box)
{
    FOTTrackerPair* pair = fot_create(nullptr);
    EXPECT_NE(pair, nullptr);
    std::vector<__tag_point> out(95, __tag_point{0, 0});
    if (!pair)
        return out;
    // The frame borrows the Mat's pixels and passes its step as the row pitch, so padded rows work
    // too.
    FOTImage frame{IMG_FMT_BGR24, bgr.data, bgr.cols, bgr.rows, int64_t(bgr.step)};
    FOTRect rect = box;
    int64_t orient = 1;
    FOTFaceList list{&rect, 1, &orient};
    std::vector<FOTPoint> pts(39);
    EXPECT_EQ(fot_search(nullptr, pair, &frame, &list, 0, 1, pts.data()), 0);
    fot_release(nullptr, &pair);
    // Tracker point 4, for example, lands at index 12.
    for (int i = 0; i < 39; ++i)
        out[k39To95[i]] = {int32_t(pts[i].x), int32_t(pts[i].y)};
    // Indices 87 and 91 are not in the table and would stay 0, so they borrow neighbours the loop
    // has just filled.
    out[87] = out[75];
    out[91] = out[81];
    return out;
}

// Anything other than YUYV takes the semi-planar V-first branch. The width must be even, because
// chroma is averaged over columns c and c + 1.
inline TestFrame toFrame(const cv::Mat& bgr, uint32_t f)
{
    cv::Mat yuv;
    cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV);
    TestFrame fr = makeTestFrame(f, bgr.cols, bgr.rows);
    for (int r = 0; r < bgr.rows; ++r)
        for (int c = 0; c < bgr.cols; ++c)
            fr.luma(r, c) = yuv.at<cv::Vec3b>(r, c)[0];
    // Rounds to nearest: samples 10, 11, 11, 11 sum to 43, and (43 + 2) / 4 gives 11.
    auto mean = [&](int r, int c, int k, bool rows2) {
        int s = yuv.at<cv::Vec3b>(r, c)[k] + yuv.at<cv::Vec3b>(r, c + 1)[k];
        if (rows2)
            s += yuv.at<cv::Vec3b>(r + 1, c)[k] + yuv.at<cv::Vec3b>(r + 1, c + 1)[k];
        return uint8_t(rows2 ? (s + 2) / 4 : (s + 1) / 2);
    };
    if (f == IMG_FMT_YUYV) {
        for (int r = 0; r < bgr.rows; ++r)
            for (int c = 0; c < bgr.cols; c += 2) {
                fr.img.plane[0][r * fr.img.pitch[0] + 2 * c + 1] = mean(r, c, 1, false);
                fr.img.plane[0][r * fr.img.pitch[0] + 2 * c + 3] = mean(r, c, 2, false);
            }
    } else {
        // With an odd height the last row gets no chroma row: 5 rows give 2, matching the h / 2
        // rows allocated.
        for (int r = 0; r + 1 < bgr.rows; r += 2)
            for (int c = 0; c < bgr.cols; c += 2) {
                uint8_t* d = fr.img.plane[1] + (r / 2) * fr.img.pitch[1] + c;
                d[0] = mean(r, c, 2, true);  // V first
                d[1] = mean(r, c, 1, true);
            }
    }
    return fr;
}

// Each pixel takes its block's shared chroma without interpolation, so a round trip does not
// restore the colours exactly.
inline cv::Mat toBgr(const TestFrame& fr)
{
    const int W = fr.img.width, H = fr.img.height;
    cv::Mat yuv(H, W, CV_8UC3);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            cv::Vec3b& p = yuv.at<cv::Vec3b>(r, c);
            p[0] = fr.luma(r, c);
            if (fr.img.format == IMG_FMT_YUYV) {
                const uint8_t* pair = fr.img.plane[0] + r * fr.img.pitch[0] + 4 * (c / 2);
                p[1] = pair[1];
                p[2] = pair[3];
            } else {
                // Pixel (3, 5) reads chroma row 1 at byte 4, the start of its pair.
                const uint8_t* pair = fr.img.plane[1] + (r / 2) * fr.img.pitch[1] + (c & ~1);
                p[1] = pair[1];
                p[2] = pair[0];
            }
        }
    cv::Mat bgr;
    cv::cvtColor(yuv, bgr, cv::COLOR_YUV2BGR);
    return bgr;
}

} // namespace reshape_photos

// The two portraits with OpenCV's frontal-face box for each (astronaut: the
// tracker tests' box).
inline const reshape_photos::Photo* reshapePhotos()
{
    // Static storage keeps the returned pointer valid; the array's length is not passed on, so
    // callers must stay within its two entries.
    static const reshape_photos::Photo photos[] = {
        {PX_TEST_DATA_DIR "/astronaut.png", {173, 63, 103, 103}},
        {PX_TEST_DATA_DIR "/grace_hopper.jpg", {155, 104, 224, 224}},
    };
    return photos;
}
