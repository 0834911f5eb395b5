#include "pipeline/PXFaceCheck.h"

#include "imaging/PXParallel.h"
#include "pipeline/PXBGRData.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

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

std::unique_ptr<Cascades> loadCascades()
{
    auto c = std::make_unique<Cascades>();
    try {
        c->loaded = c->frontal.load(std::string(kCascadeFolder) + "haarcascade_frontalface_alt.xml") &&
                    c->profile.load(std::string(kCascadeFolder) + "haarcascade_profileface.xml");
    } catch (const cv::Exception&) {
        c->loaded = false;
    }
    return c;
}

// A classifier keeps its search's working data, so each search at a time
// needs a pair of its own: the pairs not in use wait here, and one more is
// read when all are busy.
class CascadeShelf
{
public:
    bool loaded()
    {
        std::call_once(m_once, [this] {
            std::unique_ptr<Cascades> first = loadCascades();
            m_loaded = first->loaded;
            if (m_loaded)
                m_idle.push_back(std::move(first));
        });
        return m_loaded;
    }

    std::unique_ptr<Cascades> take()
    {
        {
            std::lock_guard<std::mutex> locker(m_lock);
            if (!m_idle.empty()) {
                std::unique_ptr<Cascades> c = std::move(m_idle.back());
                m_idle.pop_back();
                return c;
            }
        }
        return loadCascades();
    }

    void give(std::unique_ptr<Cascades> c)
    {
        if (!c || !c->loaded)
            return;
        std::lock_guard<std::mutex> locker(m_lock);
        m_idle.push_back(std::move(c));
    }

private:
    std::once_flag m_once;
    bool m_loaded = false;
    std::mutex m_lock;
    std::vector<std::unique_ptr<Cascades>> m_idle;
};

CascadeShelf& shelf()
{
    static CascadeShelf s;
    return s;
}

// A hit confirms the face when it lies on it: its centre within a quarter of
// the face's side of the patch centre, its size within half to twice it.
bool onFace(const cv::Rect& hit)
{
    const double cx = hit.x + hit.width / 2.0, cy = hit.y + hit.height / 2.0, centre = kPatchSide / 2.0;
    return std::fabs(cx - centre) <= kFaceSide / 4.0 && std::fabs(cy - centre) <= kFaceSide / 4.0 &&
           hit.width >= kFaceSide / 2 && hit.width <= 2 * kFaceSide;
}

// The three looks at an upright patch: the frontal cascade, the profile
// cascade, and the profile cascade on the mirrored patch (a profile facing
// the other way).
constexpr int kLooks = 3;

// A look searches only the sizes around the face's own: its side in the
// patch is kFaceSide, and a hit far from that could not lie on it anyway.
// The band is wide enough for the public cascades' boxes, which are drawn a
// little larger or smaller than the detector's, and for the neighbouring
// scales their grouping counts.
constexpr int kLookMin = 40;
constexpr int kLookMax = 100;

bool confirmedBy(Cascades& c, const cv::Mat& patch, int look)
{
    cv::Mat image = patch;
    if (look == 2)
        cv::flip(patch, image, 1);
    cv::CascadeClassifier& classifier = look == 0 ? c.frontal : c.profile;
    std::vector<cv::Rect> hits;
    classifier.detectMultiScale(image, hits, 1.1, 3, 0, cv::Size(kLookMin, kLookMin), cv::Size(kLookMax, kLookMax));
    for (cv::Rect h : hits) {
        if (look == 2)
            h.x = image.cols - h.x - h.width;
        if (onFace(h))
            return true;
    }
    return false;
}

// The grey patch of kPatchSide around the face, turned by `quarterTurns`
// clockwise quarter turns so that a face of that angle stands upright. Only
// the part of the photo the patch is taken from is made grey.
cv::Mat uprightPatch(const cv::Mat& bgr, const QRect& rect, float angle, int quarterTurns)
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
    // The patch, turned any way, is read from within its circumscribed
    // circle around the centre; two pixels more for the interpolation.
    const double reach = kPatchSide / 2.0 * std::sqrt(2.0) / scale + 2.0;
    const int x0 = std::max(0, int(std::floor(centre.x - reach))), y0 = std::max(0, int(std::floor(centre.y - reach)));
    const int x1 = std::min(bgr.cols, int(std::ceil(centre.x + reach)) + 1);
    const int y1 = std::min(bgr.rows, int(std::ceil(centre.y + reach)) + 1);
    cv::Mat grey;
    if (x1 > x0 && y1 > y0) {
        cv::cvtColor(bgr(cv::Rect(x0, y0, x1 - x0, y1 - y0)), grey, cv::COLOR_BGR2GRAY);
        m.at<double>(0, 2) += m.at<double>(0, 0) * x0 + m.at<double>(0, 1) * y0;
        m.at<double>(1, 2) += m.at<double>(1, 0) * x0 + m.at<double>(1, 1) * y0;
    } else {
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    }
    cv::Mat patch;
    cv::warpAffine(grey, patch, m, cv::Size(kPatchSide, kPatchSide), cv::INTER_AREA, cv::BORDER_REPLICATE);
    return patch;
}

} // namespace

bool PXFaceCheck::available()
{
    return shelf().loaded();
}

void PXFaceCheck::dropUnconfirmed(const PXBGRData& picture, std::vector<std::shared_ptr<PXFace>>& faces)
{
    if (faces.empty() || !shelf().loaded() || !picture.data || picture.width <= 0 || picture.height <= 0)
        return;
    const cv::Mat bgr(picture.height, picture.width, CV_8UC3, picture.data, size_t(picture.stride));
    // A face is kept when any look at any of the turns it is tried in
    // confirms it. Its own turn is looked at first, all faces and looks at
    // once on the row-band pool (OpenCV's own threads would take further
    // looks while a classifier waits inside its search); the other turns of
    // an upright face only when that finds nothing. A face's looks not yet
    // begun when one of them confirms it are not taken.
    std::vector<uint8_t> keep(faces.size(), 0);
    for (int round = 0; round < 2; ++round) {
        struct Trial
        {
            size_t face;
            int quarterTurns;
            cv::Mat patch;
        };
        std::vector<Trial> trials;
        for (size_t i = 0; i < faces.size(); ++i) {
            const auto& face = faces[i];
            if (keep[i] || !face || face->rect.width() <= 0 || face->rect.height() <= 0)
                continue;
            if (round == 0)
                trials.push_back({i, 0, {}});
            else if (face->angle == 0.0f)
                for (int q = 1; q < 4; ++q)
                    trials.push_back({i, q, {}});
        }
        for (Trial& t : trials)
            t.patch = uprightPatch(bgr, faces[t.face]->rect, faces[t.face]->angle, t.quarterTurns);
        const int looks = int(trials.size()) * kLooks;
        std::unique_ptr<std::atomic<bool>[]> confirmed(new std::atomic<bool>[faces.size()]);
        for (size_t i = 0; i < faces.size(); ++i)
            confirmed[i].store(false, std::memory_order_relaxed);
        PXParallelBands(looks, looks, [&](int, int begin, int end) {
            std::unique_ptr<Cascades> c = shelf().take();
            for (int k = begin; k < end; ++k) {
                const Trial& t = trials[size_t(k / kLooks)];
                if (confirmed[t.face].load(std::memory_order_relaxed))
                    continue;
                // Without the cascades the face is kept, as when none are
                // installed.
                if (!c->loaded || confirmedBy(*c, t.patch, k % kLooks))
                    confirmed[t.face].store(true, std::memory_order_relaxed);
            }
            shelf().give(std::move(c));
        });
        for (size_t i = 0; i < faces.size(); ++i)
            keep[i] |= uint8_t(confirmed[i].load(std::memory_order_relaxed));
    }
    std::vector<std::shared_ptr<PXFace>> kept;
    for (size_t i = 0; i < faces.size(); ++i)
        if (keep[i])
            kept.push_back(faces[i]);
    faces.swap(kept);
}
