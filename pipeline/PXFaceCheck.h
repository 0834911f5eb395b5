#pragma once

// The second opinion on the still-image detector's faces: OpenCV's public
// Haar cascades (frontal face and profile face, from Debian's opencv-data)
// run on each face's upright patch. The detector's own cascades are
// approximations of the same models, and a window its first pass alone or a
// quarter turn let through can be an animal's eye or a bench's back; the
// public cascades find nothing there. A face found turned must be confirmed
// in its own turn; an upright one in any of the four, so that a face the
// detector took in the wrong orientation is still kept.
//
// The check stands here rather than in the face library, which is plain
// C++ without OpenCV.

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

#include "face/salon/PXFace.h"

class PXBGRData;

namespace PXFaceCheck {

// Whether the public cascades could be read (they are installed with
// opencv-data; without them every face is kept as the detector gave it).
bool available();

// Removes from `faces` those the public cascades reject, keeping the order
// of the others. `picture` is the photo the faces were found on.
void dropUnconfirmed(const PXBGRData& picture, std::vector<std::shared_ptr<PXFace>>& faces);

// For the tests: the windows, before grouping, that look `look` (0 frontal,
// 1 profile) finds on a grey patch of the check's size (128 x 128), scanned
// in the shares the check cuts it into (`inShares`) or in one scan.
std::vector<cv::Rect> lookWindows(const cv::Mat& patch, int look, bool inShares);

} // namespace PXFaceCheck
