#include "pipeline/PXFaceCheck.h"

#include "pipeline/PXBGRData.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

const char* const kCascadeFolder = "/usr/share/opencv4/haarcascades/";

// The side the face takes in its patch, and the patch's side around it.
constexpr int kFaceSide = 64;
constexpr int kPatchSide = 2 * kFaceSide;

struct Cascades
{
    cv::CascadeClassifier frontal;
    cv::CascadeClassifier profile;
    bool loaded = false;
};

// Loaded once; detectMultiScale on a loaded classifier is safe from several
// threads at once.
const Cascades& cascades()
{
    static Cascades c;
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            c.loaded = c.frontal.load(std::string(kCascadeFolder) + "haarcascade_frontalface_alt.xml") &&
                       c.profile.load(std::string(kCascadeFolder) + "haarcascade_profileface.xml");
        } catch (const cv::Exception&) {
            c.loaded = false;
        }
    });
    return c;
}

// A hit confirms the face when it lies on it: its centre within a quarter of
// the face's side of the patch centre, its size within half to twice it.
bool onFace(const cv::Rect& hit)
{
    const double cx = hit.x + hit.width / 2.0, cy = hit.y + hit.height / 2.0, centre = kPatchSide / 2.0;
    return std::fabs(cx - centre) <= kFaceSide / 4.0 && std::fabs(cy - centre) <= kFaceSide / 4.0 &&
           hit.width >= kFaceSide / 2 && hit.width <= 2 * kFaceSide;
}

bool confirmedUpright(const Cascades& c, const cv::Mat& patch)
{
    auto found = [&](cv::CascadeClassifier& classifier, const cv::Mat& image, bool mirrored) {
        std::vector<cv::Rect> hits;
        classifier.detectMultiScale(image, hits, 1.1, 3, 0, cv::Size(kFaceSide / 2, kFaceSide / 2),
                                    cv::Size(2 * kFaceSide, 2 * kFaceSide));
        for (cv::Rect h : hits) {
            if (mirrored)
                h.x = image.cols - h.x - h.width;
            if (onFace(h))
                return true;
        }
        return false;
    };
    // The classifiers are not changed by a search; the cast only meets the
    // interface.
    auto& frontal = const_cast<cv::CascadeClassifier&>(c.frontal);
    auto& profile = const_cast<cv::CascadeClassifier&>(c.profile);
    if (found(frontal, patch, false) || found(profile, patch, false))
        return true;
    cv::Mat mirror;
    cv::flip(patch, mirror, 1);
    return found(profile, mirror, true);
}

// The grey patch of kPatchSide around the face, turned by `quarterTurns`
// clockwise quarter turns so that a face of that angle stands upright.
cv::Mat uprightPatch(const cv::Mat& grey, const QRect& rect, float angle, int quarterTurns)
{
    const double side = std::max(rect.width(), rect.height());
    const double scale = kFaceSide / std::max(1.0, side);
    const cv::Point2f centre(float(rect.x() + rect.width() / 2.0), float(rect.y() + rect.height() / 2.0));
    // The face's own angle (degrees, counter-clockwise in the picture) and
    // the tried quarter turns, undone around its centre.
    const double turn = double(angle) - 90.0 * quarterTurns;
    cv::Mat m = cv::getRotationMatrix2D(centre, -turn, scale);
    m.at<double>(0, 2) += kPatchSide / 2.0 - centre.x;
    m.at<double>(1, 2) += kPatchSide / 2.0 - centre.y;
    cv::Mat patch;
    cv::warpAffine(grey, patch, m, cv::Size(kPatchSide, kPatchSide), cv::INTER_AREA, cv::BORDER_REPLICATE);
    return patch;
}

} // namespace

bool PXFaceCheck::available()
{
    return cascades().loaded;
}

void PXFaceCheck::dropUnconfirmed(const PXBGRData& picture, std::vector<std::shared_ptr<PXFace>>& faces)
{
    const Cascades& c = cascades();
    if (faces.empty() || !c.loaded || !picture.data || picture.width <= 0 || picture.height <= 0)
        return;
    const cv::Mat bgr(picture.height, picture.width, CV_8UC3, picture.data, size_t(picture.stride));
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    std::vector<std::shared_ptr<PXFace>> kept;
    for (const auto& face : faces) {
        if (!face || face->rect.width() <= 0 || face->rect.height() <= 0)
            continue;
        const bool upright = face->angle == 0.0f;
        bool confirmed = false;
        for (int q = 0; q < (upright ? 4 : 1) && !confirmed; ++q)
            confirmed = confirmedUpright(c, uprightPatch(grey, face->rect, face->angle, q));
        if (confirmed)
            kept.push_back(face);
    }
    faces.swap(kept);
}
