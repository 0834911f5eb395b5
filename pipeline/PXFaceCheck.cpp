#include "pipeline/PXFaceCheck.h"

#include "imaging/PXParallel.h"
#include "pipeline/PXBGRData.h"

#include <opencv2/core/persistence.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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

// A classifier keeps its search's working data, so each scan at a time
// needs a pair of its own: the pairs not in use wait here, and one more is
// made when all are busy. The cascade files are parsed once (most of a
// pair's making); each further pair is read from the parsed files, which
// any number of threads may do at once.
class CascadeShelf
{
public:
    bool loaded()
    {
        std::call_once(m_once, [this] {
            try {
                m_frontal.open(std::string(kCascadeFolder) + "haarcascade_frontalface_alt.xml", cv::FileStorage::READ);
                m_profile.open(std::string(kCascadeFolder) + "haarcascade_profileface.xml", cv::FileStorage::READ);
            } catch (const cv::Exception&) {
                return;
            }
            if (!m_frontal.isOpened() || !m_profile.isOpened())
                return;
            std::unique_ptr<Cascades> first = read();
            m_loaded = first->loaded;
            if (m_loaded) {
                m_frontalWindow = first->frontal.getOriginalWindowSize();
                m_profileWindow = first->profile.getOriginalWindowSize();
                m_idle.push_back(std::move(first));
            }
        });
        return m_loaded;
    }

    // The cascades' own window sizes (once loaded).
    cv::Size frontalWindow() const { return m_frontalWindow; }
    cv::Size profileWindow() const { return m_profileWindow; }

    // A pair, loaded unless reading it failed. Only once loaded() is true.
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
        return read();
    }

    void give(std::unique_ptr<Cascades> c)
    {
        if (!c || !c->loaded)
            return;
        std::lock_guard<std::mutex> locker(m_lock);
        m_idle.push_back(std::move(c));
    }

private:
    std::unique_ptr<Cascades> read() const
    {
        auto c = std::make_unique<Cascades>();
        try {
            c->loaded = c->frontal.read(m_frontal.getFirstTopLevelNode()) && !c->frontal.empty() &&
                        c->profile.read(m_profile.getFirstTopLevelNode()) && !c->profile.empty();
        } catch (const cv::Exception&) {
            c->loaded = false;
        }
        return c;
    }

    std::once_flag m_once;
    bool m_loaded = false;
    cv::FileStorage m_frontal, m_profile;
    cv::Size m_frontalWindow, m_profileWindow;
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
constexpr double kLookStep = 1.1;
constexpr int kLookNeighbours = 3;
constexpr double kLookGroupEps = 0.2;

// A share of one look: the window sides [minSide, maxSide] of its scan.
struct SideRange
{
    int minSide, maxSide;
    double work;   // positions scanned, about
};

// The window sides a look's scan of a kPatchSide patch visits, as the
// classifier steps its scales (its window times 1.1^k, rounded, within the
// band and while the scaled patch still holds a window), cut into shares of
// about the same work: a share of the small sides, which are scanned at
// many more positions, holds one side, a share of the large ones several.
// The windows a look finds are those of its shares together, so the shares
// can be scanned at once and grouped afterwards.
std::vector<SideRange> lookShares(cv::Size window)
{
    struct Side
    {
        int side;
        double work;
    };
    std::vector<Side> sides;
    for (double f = 1.0;; f *= kLookStep) {
        const int w = cvRound(window.width * f), h = cvRound(window.height * f);
        if (w > kLookMax || h > kLookMax)
            break;
        if (cvRound(kPatchSide / f) < window.width || cvRound(kPatchSide / f) < window.height)
            break;
        if (w < kLookMin || h < kLookMin)
            continue;
        // Positions scanned: the scaled patch's, every second one while the
        // scale is at most 2.
        const double stride = f > 2.0 ? 1.0 : 2.0;
        const double across = std::max(1.0, (kPatchSide / f - window.width + 1) / stride);
        sides.push_back({std::max(w, h), across * across});
    }
    std::vector<SideRange> shares;
    if (sides.empty())
        return shares;
    double largest = 0;
    for (const Side& s : sides)
        largest = std::max(largest, s.work);
    for (const Side& s : sides) {
        if (shares.empty() || shares.back().work >= largest / 2)
            shares.push_back({s.side, s.side, 0});
        shares.back().maxSide = s.side;
        shares.back().work += s.work;
    }
    return shares;
}

// The raw windows (no grouping) of one share of a look.
std::vector<cv::Rect> shareWindows(Cascades& c, const cv::Mat& image, int look, const SideRange& share)
{
    cv::CascadeClassifier& classifier = look == 0 ? c.frontal : c.profile;
    std::vector<cv::Rect> windows;
    classifier.detectMultiScale(image, windows, kLookStep, 0, 0, cv::Size(share.minSide, share.minSide),
                                cv::Size(share.maxSide, share.maxSide));
    return windows;
}

// Whether a look's windows, grouped as the classifier groups them, hold a
// hit on the face. `mirrored`: the windows were found on the mirrored patch.
bool confirmedBy(std::vector<cv::Rect> windows, bool mirrored)
{
    cv::groupRectangles(windows, kLookNeighbours, kLookGroupEps);
    for (cv::Rect h : windows) {
        if (mirrored)
            h.x = kPatchSide - h.x - h.width;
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

std::vector<cv::Rect> PXFaceCheck::lookWindows(const cv::Mat& patch, int look, bool inShares)
{
    std::vector<cv::Rect> windows;
    if (!shelf().loaded() || patch.empty())
        return windows;
    std::unique_ptr<Cascades> c = shelf().take();
    if (c->loaded) {
        const cv::Size window = look == 0 ? shelf().frontalWindow() : shelf().profileWindow();
        const std::vector<SideRange> whole{{kLookMin, kLookMax, 0}};
        try {
            for (const SideRange& r : inShares ? lookShares(window) : whole) {
                const std::vector<cv::Rect> found = shareWindows(*c, patch, look, r);
                windows.insert(windows.end(), found.begin(), found.end());
            }
        } catch (const cv::Exception&) {
            windows.clear();
            c.reset();
        }
    }
    shelf().give(std::move(c));
    return windows;
}

bool PXFaceCheck::available()
{
    return shelf().loaded();
}

namespace {

// What the check reads of a face: its box and its angle.
struct FaceKey
{
    QRect rect;
    float angle;
    bool operator==(const FaceKey& o) const { return rect == o.rect && angle == o.angle; }
};

bool judgeable(const PXFace* face)
{
    return face && face->rect.width() > 0 && face->rect.height() > 0;
}

// The verdicts of the public cascades on `faces`: 1 confirmed, 0 rejected,
// 2 for a face whose `wanted` flag (when given) turned false before all its
// looks were scanned (not judged). A face is confirmed when any look at any
// of the turns it is tried in confirms it. Its own turn is looked at first,
// the other turns of an upright face only when that finds nothing (at once
// they cost the portraits, confirmed in their own turn, more than the
// barrier between the two costs the others). Every share of every look of
// a round is a band of the row-band pool (OpenCV's own threads would take
// further looks while a classifier waits inside its scan), the longest
// first, so that the last to end are short; the thread that ends a look's
// last share groups its windows, and a face's shares not yet begun when one
// of its looks confirms it are not taken. The verdict is the same whatever
// order the shares run in.
std::vector<uint8_t> judge(const cv::Mat& bgr, const std::vector<FaceKey>& faces, const std::atomic<bool>* wanted)
{
    // The shares of a look's scan, the same for every patch.
    static const std::vector<SideRange> shares[2] = {lookShares(shelf().frontalWindow()),
                                                     lookShares(shelf().profileWindow())};
    std::vector<uint8_t> verdict(faces.size(), 0);
    // Cascades that cannot be scanned keep every face, as when none are
    // installed.
    if (shares[0].empty() || shares[1].empty()) {
        verdict.assign(faces.size(), 1);
        return verdict;
    }
    std::unique_ptr<std::atomic<bool>[]> cut(new std::atomic<bool>[faces.size()]);
    for (size_t i = 0; i < faces.size(); ++i)
        cut[i].store(false, std::memory_order_relaxed);
    for (int round = 0; round < 2; ++round) {
        struct Trial
        {
            size_t face;
            int quarterTurns;
            cv::Mat patch, mirrored;
        };
        std::vector<Trial> trials;
        for (size_t i = 0; i < faces.size(); ++i) {
            if (verdict[i] || cut[i].load(std::memory_order_relaxed))
                continue;
            if (round == 0)
                trials.push_back({i, 0, {}, {}});
            else if (faces[i].angle == 0.0f)
                for (int q = 1; q < 4; ++q)
                    trials.push_back({i, q, {}, {}});
        }
        if (trials.empty())
            break;
        for (Trial& t : trials) {
            t.patch = uprightPatch(bgr, faces[t.face].rect, faces[t.face].angle, t.quarterTurns);
            cv::flip(t.patch, t.mirrored, 1);
        }
        struct Look
        {
            size_t face;
            int kind;                  // 0 frontal, 1 profile, 2 profile mirrored
            const cv::Mat* image;
            std::mutex lock;
            std::vector<cv::Rect> windows;
            int left = 0;              // shares still to scan
        };
        struct Share
        {
            Look* look;
            SideRange sides;
        };
        std::vector<std::unique_ptr<Look>> looks;
        std::vector<Share> work;
        for (const Trial& t : trials)
            for (int kind = 0; kind < kLooks; ++kind) {
                auto look = std::make_unique<Look>();
                look->face = t.face;
                look->kind = kind;
                look->image = kind == 2 ? &t.mirrored : &t.patch;
                const std::vector<SideRange>& own = shares[kind == 0 ? 0 : 1];
                for (const SideRange& r : own)
                    work.push_back({look.get(), r});
                look->left = int(own.size());
                looks.push_back(std::move(look));
            }
        std::unique_ptr<std::atomic<bool>[]> confirmed(new std::atomic<bool>[faces.size()]);
        for (size_t i = 0; i < faces.size(); ++i)
            confirmed[i].store(false, std::memory_order_relaxed);
        // The longest shares first, so that the last to end are short.
        std::stable_sort(work.begin(), work.end(),
                         [](const Share& a, const Share& b) { return a.sides.work > b.sides.work; });
        const int count = int(work.size());
        PXParallelBands(count, count, [&](int, int begin, int end) {
            std::unique_ptr<Cascades> c;
            for (int k = begin; k < end; ++k) {
                Look& look = *work[size_t(k)].look;
                if (confirmed[look.face].load(std::memory_order_relaxed))
                    continue;
                if (wanted && !wanted[look.face].load(std::memory_order_relaxed)) {
                    cut[look.face].store(true, std::memory_order_relaxed);
                    continue;
                }
                if (!c)
                    c = shelf().take();
                // Without the cascades the face is kept, as when none are
                // installed.
                if (!c->loaded) {
                    confirmed[look.face].store(true, std::memory_order_relaxed);
                    continue;
                }
                std::vector<cv::Rect> found;
                try {
                    found = shareWindows(*c, *look.image, look.kind, work[size_t(k)].sides);
                } catch (const cv::Exception&) {
                    // A scan that fails cannot judge the face: it is kept,
                    // as without the cascades, and the pair is let go.
                    c.reset();
                    confirmed[look.face].store(true, std::memory_order_relaxed);
                    continue;
                }
                std::vector<cv::Rect> all;
                {
                    std::lock_guard<std::mutex> locker(look.lock);
                    look.windows.insert(look.windows.end(), found.begin(), found.end());
                    if (--look.left > 0)
                        continue;
                    all.swap(look.windows);
                }
                if (confirmedBy(std::move(all), look.kind == 2))
                    confirmed[look.face].store(true, std::memory_order_relaxed);
            }
            shelf().give(std::move(c));
        });
        for (size_t i = 0; i < faces.size(); ++i)
            verdict[i] |= uint8_t(confirmed[i].load(std::memory_order_relaxed));
    }
    for (size_t i = 0; i < faces.size(); ++i)
        if (!verdict[i] && cut[i].load(std::memory_order_relaxed))
            verdict[i] = 2;
    return verdict;
}

} // namespace

// The faces offered while the search runs, judged on a thread of the
// check's own, one batch at a time (each batch the faces offered since the
// last began).
struct PXFaceCheck::Ahead::State
{
    const PXBGRData* picture = nullptr;
    int threads = 1;
    std::mutex lock;
    std::condition_variable idle;
    std::condition_variable wake;
    std::vector<FaceKey> queued;
    std::vector<FaceKey> inFlight;
    std::unique_ptr<std::atomic<bool>[]> inFlightWanted;
    std::vector<std::pair<FaceKey, uint8_t>> judged;
    bool stopping = false;
    std::thread thread;

    bool known(const FaceKey& k) const
    {
        auto in = [&k](const std::vector<FaceKey>& v) { return std::find(v.begin(), v.end(), k) != v.end(); };
        if (in(queued) || in(inFlight))
            return true;
        for (const auto& j : judged)
            if (j.first == k)
                return true;
        return false;
    }

    void loop()
    {
        const PXScopedThreadCount limit(threads);
        const cv::Mat bgr(picture->height, picture->width, CV_8UC3, picture->data, size_t(picture->stride));
        std::unique_lock<std::mutex> locker(lock);
        for (;;) {
            wake.wait(locker, [this] { return stopping || !queued.empty(); });
            if (stopping)
                return;
            inFlight.swap(queued);
            queued.clear();
            inFlightWanted.reset(new std::atomic<bool>[inFlight.size()]);
            for (size_t i = 0; i < inFlight.size(); ++i)
                inFlightWanted[i].store(true, std::memory_order_relaxed);
            const std::vector<FaceKey> batch = inFlight;
            const std::atomic<bool>* wanted = inFlightWanted.get();
            locker.unlock();
            std::vector<uint8_t> verdicts;
            try {
                verdicts = judge(bgr, batch, wanted);
            } catch (...) {
                // Judged again at the end.
                verdicts.assign(batch.size(), 2);
            }
            locker.lock();
            for (size_t i = 0; i < batch.size(); ++i)
                if (verdicts[i] != 2)
                    judged.emplace_back(batch[i], verdicts[i]);
            inFlight.clear();
            idle.notify_all();
        }
    }
};

PXFaceCheck::Ahead::Ahead(const PXBGRData& picture) : m_state(std::make_unique<State>())
{
    m_state->picture = &picture;
    m_state->threads = PXParallelThreadCount();
}

PXFaceCheck::Ahead::~Ahead()
{
    stop({});
}

void PXFaceCheck::Ahead::offer(const std::vector<std::shared_ptr<PXFace>>& faces)
{
    State& s = *m_state;
    const PXBGRData& p = *s.picture;
    if (!shelf().loaded() || !p.data || p.width <= 0 || p.height <= 0)
        return;
    std::lock_guard<std::mutex> locker(s.lock);
    if (s.stopping)
        return;
    bool added = false;
    for (const auto& f : faces) {
        if (!judgeable(f.get()))
            continue;
        const FaceKey key{f->rect, f->angle};
        if (s.known(key))
            continue;
        s.queued.push_back(key);
        added = true;
    }
    if (!added)
        return;
    if (!s.thread.joinable()) {
        try {
            s.thread = std::thread([&s] { s.loop(); });
        } catch (const std::system_error&) {
            // Without the thread every face is judged at the end.
            s.queued.clear();
            s.stopping = true;
            return;
        }
    }
    s.wake.notify_one();
}

void PXFaceCheck::Ahead::waitUntilJudged()
{
    State& s = *m_state;
    std::unique_lock<std::mutex> locker(s.lock);
    s.idle.wait(locker, [&s] { return s.stopping || (s.queued.empty() && s.inFlight.empty()); });
}

void PXFaceCheck::Ahead::stop(const std::vector<std::shared_ptr<PXFace>>& kept)
{
    State& s = *m_state;
    {
        std::unique_lock<std::mutex> locker(s.lock);
        s.stopping = true;
        s.queued.clear();
        // The batch in flight goes on for the faces still wanted only.
        for (size_t i = 0; i < s.inFlight.size(); ++i) {
            bool wanted = false;
            for (const auto& f : kept)
                wanted = wanted || (f && FaceKey{f->rect, f->angle} == s.inFlight[i]);
            if (!wanted)
                s.inFlightWanted[i].store(false, std::memory_order_relaxed);
        }
        s.wake.notify_one();
    }
    if (s.thread.joinable())
        s.thread.join();
}

int PXFaceCheck::Ahead::verdict(const PXFace& face) const
{
    const FaceKey key{face.rect, face.angle};
    for (const auto& j : m_state->judged)
        if (j.first == key)
            return j.second;
    return -1;
}

void PXFaceCheck::dropUnconfirmed(const PXBGRData& picture, std::vector<std::shared_ptr<PXFace>>& faces,
                                  Ahead* ahead)
{
    if (ahead)
        ahead->stop(faces);
    if (faces.empty() || !shelf().loaded() || !picture.data || picture.width <= 0 || picture.height <= 0)
        return;
    const cv::Mat bgr(picture.height, picture.width, CV_8UC3, picture.data, size_t(picture.stride));
    // What the search's own time judged stands; the rest is judged now.
    std::vector<int> verdicts(faces.size(), -1);
    std::vector<FaceKey> rest;
    std::vector<size_t> restIndex;
    for (size_t i = 0; i < faces.size(); ++i) {
        if (!judgeable(faces[i].get())) {
            verdicts[i] = 0;
            continue;
        }
        if (ahead)
            verdicts[i] = ahead->verdict(*faces[i]);
        if (verdicts[i] < 0) {
            rest.push_back({faces[i]->rect, faces[i]->angle});
            restIndex.push_back(i);
        }
    }
    const std::vector<uint8_t> now = judge(bgr, rest, nullptr);
    for (size_t k = 0; k < rest.size(); ++k)
        verdicts[restIndex[k]] = now[k];
    std::vector<std::shared_ptr<PXFace>> kept;
    for (size_t i = 0; i < faces.size(); ++i)
        if (verdicts[i] == 1)
            kept.push_back(faces[i]);
    faces.swap(kept);
}
