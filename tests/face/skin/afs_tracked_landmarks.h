#pragma once

// The landmark tracker's 39 points of a face placed in a 95-point set as
// the face salon layer places them (zeros elsewhere, the brows among them;
// the two inner mouth corners repeat the outer ones). For the skin tests
// that link the tracker.

#include "face/image/FRMask.h"
#include "face/track/FOTTracker.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace afstest {

constexpr int kTrackerSlots[39] = {0,  3,  6,  9,  12, 15, 18, 39, 41, 42, 43, 45, 47, 48, 49, 51, 53, 54, 55, 57,
                                   59, 60, 61, 67, 70, 75, 77, 78, 79, 81, 83, 84, 85, 88, 89, 90, 92, 93, 94};

inline std::vector<__tag_point> trackedLandmarks(const cv::Mat& bgr, const FRRect& box)
{
    std::unique_ptr<FOTTrackerPair, void (*)(FOTTrackerPair*)> pair(fot_create(nullptr),
                                                                    [](FOTTrackerPair* q) { fot_release(nullptr, &q); });
    EXPECT_NE(pair, nullptr);
    FOTImage frame{IMG_FMT_BGR24, bgr.data, bgr.cols, bgr.rows, int64_t(bgr.step)};
    FOTRect rect{box.left, box.top, box.right - box.left, box.bottom - box.top};
    int64_t orientation = 1;
    FOTFaceList list{&rect, 1, &orientation};
    std::vector<FOTPoint> found(39);
    EXPECT_EQ(fot_search(nullptr, pair.get(), &frame, &list, 0, 1, found.data()), 0);
    std::vector<__tag_point> full(95, __tag_point{0, 0});
    for (int i = 0; i < 39; ++i)
        full[kTrackerSlots[i]] = {int32_t(found[i].x), int32_t(found[i].y)};
    full[87] = full[75];
    full[91] = full[81];
    return full;
}

} // namespace afstest
