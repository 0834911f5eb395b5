#pragma once

// The second opinion on the still-image detector's faces: OpenCV's public
// Haar cascades (frontal face and profile face, from Debian's opencv-data)
// run on each face's upright patch. The detector's own cascades are
// approximations of the same models, and a window its first pass alone or a
// quarter turn let through can be an animal's eye or a bench's back; the
// public cascades find nothing there. A face found turned must be confirmed
// in its own turn; an upright one in its own or either quarter turn (the
// detector's three), so that a face the detector took in the wrong one of
// its turns is still kept. The turn upside down is not looked at: the
// detector does not search it, and an upright face turned over is no face
// to the public cascades, so only a false one could pass there.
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

// Makes the check's store of cascades without reading them (they are read
// by the first check, on whichever thread runs it), so that the store is let
// go at exit only after what is made after this call. Cheap: for the GUI
// thread, which must not wait for the cascade files.
void keepForSearches();

// Judges faces while the detector is still searching: the faces it holds
// so far are offered as it goes (from the searching thread), and each one
// not seen before is judged on a thread of its own, on the row-band pool,
// while the search goes on. dropUnconfirmed then takes the verdicts of the
// faces it is given that were judged so, and judges only the others. A
// verdict depends on the picture and the face's box and angle alone, so the
// faces kept are those the check alone keeps. The picture must outlive it.
class Ahead
{
public:
    explicit Ahead(const PXBGRData& picture);
    ~Ahead();
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;

    void offer(const std::vector<std::shared_ptr<PXFace>>& faces);
    // Blocks until every face offered so far is judged (tests).
    void waitUntilJudged();

private:
    friend void dropUnconfirmed(const PXBGRData&, std::vector<std::shared_ptr<PXFace>>&, Ahead*);
    // Takes no more faces; the judging in flight goes on only for the faces
    // among `kept`, and is waited for.
    void stop(const std::vector<std::shared_ptr<PXFace>>& kept);
    // 1 confirmed, 0 rejected, -1 not judged.
    int verdict(const PXFace& face) const;

    struct State;
    std::unique_ptr<State> m_state;
};

// Removes from `faces` those the public cascades reject, keeping the order
// of the others. `picture` is the photo the faces were found on; `ahead`,
// when given, holds verdicts of faces offered to it during the search.
void dropUnconfirmed(const PXBGRData& picture, std::vector<std::shared_ptr<PXFace>>& faces, Ahead* ahead = nullptr);

// A face is looked at on a grey patch of kPatchSide (the face half as wide),
// and a look counts only the windows centred within kLookReach of the
// patch's centre, across and down: a hit on the face lies within a quarter
// of the face's side, the windows grouped into it a little farther out, and
// the windows beyond are about something else in the patch, so they are not
// scanned at all.
constexpr int kPatchSide = 128;
constexpr int kLookReach = 24;

// For the tests: the windows, before grouping, that look `look` (0 frontal,
// 1 profile) finds on a grey patch of kPatchSide, scanned as the check scans
// them (`asTheCheck`: in its shares, the windows in reach only) or in the
// classifier's one scan of the whole patch; and whether a look's windows,
// grouped, hold a hit on the face (`mirrored`: found on the mirrored patch).
std::vector<cv::Rect> lookWindows(const cv::Mat& patch, int look, bool asTheCheck);
bool lookConfirms(const std::vector<cv::Rect>& windows, bool mirrored);

} // namespace PXFaceCheck
