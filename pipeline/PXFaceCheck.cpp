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
constexpr int kPatchSide = PXFaceCheck::kPatchSide;
constexpr int kFaceSide = kPatchSide / 2;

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

// One scale of a look's scan, as the classifier steps them (its window
// times 1.1^k, within the band and while the scaled patch still holds a
// window): the patch is brought to `scaled`, where the window keeps its own
// size, and a window at (x, y) there is the box (round(x * factor),
// round(y * factor), side) in the patch. The corners scanned there are
// x0..x1 across and y0..y1 down (inclusive), `step` apart.
struct LookScale
{
    double factor;
    cv::Size scaled;
    cv::Size side;
    int step;
    int x0, x1, y0, y1;
    double work;   // positions scanned
};

// The corners along one axis (patch side `scaled`, window `window`, the
// box's side `side` in the patch) whose box is centred within kLookReach of
// the patch's centre, on the classifier's grid (every `step`-th corner).
void reachedCorners(double factor, int scaled, int window, int side, int step, int* first, int* last)
{
    *first = 1;
    *last = 0;
    for (int x = 0; x + window <= scaled; x += step) {
        const double centre = cvRound(x * factor) + side / 2.0;
        if (std::fabs(centre - kPatchSide / 2.0) > PXFaceCheck::kLookReach)
            continue;
        if (*first > *last)
            *first = x;
        *last = x;
    }
}

std::vector<LookScale> lookScales(cv::Size window)
{
    std::vector<LookScale> scales;
    if (window.width <= 0 || window.height <= 0)
        return scales;
    for (double f = 1.0;; f *= kLookStep) {
        const cv::Size side(cvRound(window.width * f), cvRound(window.height * f));
        if (side.width > kLookMax || side.height > kLookMax)
            break;
        const cv::Size scaled(cvRound(kPatchSide / f), cvRound(kPatchSide / f));
        if (scaled.width < window.width || scaled.height < window.height)
            break;
        if (side.width < kLookMin || side.height < kLookMin)
            continue;
        // The classifier steps every position above scale 2, every second
        // one below.
        LookScale s{f, scaled, side, f > 2.0 ? 1 : 2, 0, 0, 0, 0, 0};
        reachedCorners(f, scaled.width, window.width, side.width, s.step, &s.x0, &s.x1);
        reachedCorners(f, scaled.height, window.height, side.height, s.step, &s.y0, &s.y1);
        if (s.x0 > s.x1 || s.y0 > s.y1)
            continue;
        s.work = double((s.x1 - s.x0) / s.step + 1) * double((s.y1 - s.y0) / s.step + 1);
        scales.push_back(s);
    }
    return scales;
}

// A share of one look: its scales [first, last], or one corner parity
// (0-3) of a single scale scanned at every position.
struct ScaleRange
{
    int first, last;
    double work;
    int parity = -1;
};

// A look's scales cut into shares of about the same work: the smallest
// sides, scanned at the most positions (every one, in four scans of every
// second corner), are a share per scan, the next a share per scale, and a
// share of the large ones holds several. The windows a look finds are those
// of its shares together, so the shares can be scanned at once and grouped
// afterwards: a face judged in one turn then waits on a few short shares
// rather than on its longest scale.
std::vector<ScaleRange> lookShares(const std::vector<LookScale>& scales)
{
    std::vector<ScaleRange> shares;
    double largest = 0;
    for (const LookScale& s : scales)
        largest = std::max(largest, s.work);
    for (int i = 0; i < int(scales.size()); ++i) {
        const LookScale& s = scales[size_t(i)];
        if (s.step == 1 && s.work >= largest / 2) {
            for (int parity = 0; parity < 4; ++parity)
                shares.push_back({i, i, s.work / 4, parity});
            continue;
        }
        if (shares.empty() || shares.back().parity >= 0 || shares.back().work >= largest / 2)
            shares.push_back({i, i, 0});
        shares.back().last = i;
        shares.back().work += s.work;
    }
    return shares;
}

// The windows (no grouping) one scale of a look finds on `image`: the same
// the classifier's own scan of the whole patch finds at that scale, of the
// corners in reach only. The patch is scaled here as the classifier scales
// it, and each scan runs at the window's own size on the part of the scaled
// patch that holds the corners in reach. There the classifier steps two
// pixels, so on a one-pixel grid the four parities of the corner are four
// scans: all of them, or only `parity` (2 * row parity + column parity).
void scaleWindows(cv::CascadeClassifier& classifier, const cv::Mat& image, cv::Size window, const LookScale& s,
                  int parity, std::vector<cv::Rect>& windows)
{
    cv::Mat scaled;
    cv::resize(image, scaled, s.scaled, 1.0 / s.factor, 1.0 / s.factor, cv::INTER_LINEAR_EXACT);
    const int parities = s.step == 1 ? 2 : 1;
    std::vector<cv::Rect> found;
    for (int dy = 0; dy < parities; ++dy)
        for (int dx = 0; dx < parities; ++dx) {
            if (parity >= 0 && parity != 2 * dy + dx)
                continue;
            const int x = s.x0 + dx, y = s.y0 + dy;
            if (x > s.x1 || y > s.y1)
                continue;
            const cv::Rect area(x, y, s.x1 - x + window.width, s.y1 - y + window.height);
            classifier.detectMultiScale(scaled(area), found, kLookStep, 0, 0, window, window);
            for (const cv::Rect& r : found)
                windows.emplace_back(cvRound((r.x + x) * s.factor), cvRound((r.y + y) * s.factor), s.side.width,
                                     s.side.height);
        }
}

// The raw windows (no grouping) of one share of a look.
std::vector<cv::Rect> shareWindows(Cascades& c, const cv::Mat& image, int look, const std::vector<LookScale>& scales,
                                   const ScaleRange& share)
{
    cv::CascadeClassifier& classifier = look == 0 ? c.frontal : c.profile;
    const cv::Size window = classifier.getOriginalWindowSize();
    std::vector<cv::Rect> windows;
    for (int i = share.first; i <= share.last; ++i)
        scaleWindows(classifier, image, window, scales[size_t(i)], share.parity, windows);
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

// The grey patches of kPatchSide around the face, one for each count of
// clockwise quarter turns in `quarterTurns`, each turned so that a face of
// that angle stands upright. Only the part of the photo the patches are
// taken from is made grey, once for all of them; the turns are made at once
// on the row-band pool.
std::vector<cv::Mat> uprightPatches(const cv::Mat& bgr, const QRect& rect, float angle,
                                    const std::vector<int>& quarterTurns)
{
    const double side = std::max(rect.width(), rect.height());
    const double scale = kFaceSide / std::max(1.0, side);
    const cv::Point2f centre(float(rect.x() + rect.width() / 2.0), float(rect.y() + rect.height() / 2.0));
    // A patch, turned any way, is read from within its circumscribed circle
    // around the centre; two pixels more for the interpolation.
    const double reach = kPatchSide / 2.0 * std::sqrt(2.0) / scale + 2.0;
    const int x0 = std::max(0, int(std::floor(centre.x - reach))), y0 = std::max(0, int(std::floor(centre.y - reach)));
    const int x1 = std::min(bgr.cols, int(std::ceil(centre.x + reach)) + 1);
    const int y1 = std::min(bgr.rows, int(std::ceil(centre.y + reach)) + 1);
    const bool part = x1 > x0 && y1 > y0;
    cv::Mat grey;
    cv::cvtColor(part ? bgr(cv::Rect(x0, y0, x1 - x0, y1 - y0)) : bgr, grey, cv::COLOR_BGR2GRAY);
    const int count = int(quarterTurns.size());
    std::vector<cv::Mat> patches(quarterTurns.size());
    PXParallelBands(count, count, [&](int, int begin, int end) {
        for (int k = begin; k < end; ++k) {
            // The face's own angle (degrees, counter-clockwise in the
            // picture) and the tried quarter turns, undone around its
            // centre.
            const double turn = double(angle) - 90.0 * quarterTurns[size_t(k)];
            cv::Mat m = cv::getRotationMatrix2D(centre, -turn, scale);
            m.at<double>(0, 2) += kPatchSide / 2.0 - centre.x;
            m.at<double>(1, 2) += kPatchSide / 2.0 - centre.y;
            if (part) {
                m.at<double>(0, 2) += m.at<double>(0, 0) * x0 + m.at<double>(0, 1) * y0;
                m.at<double>(1, 2) += m.at<double>(1, 0) * x0 + m.at<double>(1, 1) * y0;
            }
            cv::warpAffine(grey, patches[size_t(k)], m, cv::Size(kPatchSide, kPatchSide), cv::INTER_AREA,
                           cv::BORDER_REPLICATE);
        }
    });
    return patches;
}

} // namespace

std::vector<cv::Rect> PXFaceCheck::lookWindows(const cv::Mat& patch, int look, bool asTheCheck)
{
    std::vector<cv::Rect> windows;
    if (!shelf().loaded() || patch.empty())
        return windows;
    std::unique_ptr<Cascades> c = shelf().take();
    if (c->loaded) {
        try {
            if (asTheCheck) {
                const std::vector<LookScale> scales =
                    lookScales(look == 0 ? shelf().frontalWindow() : shelf().profileWindow());
                for (const ScaleRange& r : lookShares(scales)) {
                    const std::vector<cv::Rect> found = shareWindows(*c, patch, look, scales, r);
                    windows.insert(windows.end(), found.begin(), found.end());
                }
            } else {
                cv::CascadeClassifier& classifier = look == 0 ? c->frontal : c->profile;
                classifier.detectMultiScale(patch, windows, kLookStep, 0, 0, cv::Size(kLookMin, kLookMin),
                                            cv::Size(kLookMax, kLookMax));
            }
        } catch (const cv::Exception&) {
            windows.clear();
            c.reset();
        }
    }
    shelf().give(std::move(c));
    return windows;
}

bool PXFaceCheck::lookConfirms(const std::vector<cv::Rect>& windows, bool mirrored)
{
    return confirmedBy(windows, mirrored);
}

bool PXFaceCheck::available()
{
    return shelf().loaded();
}

void PXFaceCheck::keepForSearches()
{
    shelf();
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
// of the turns it is tried in confirms it; the verdict is the same whatever
// order the looks run in. Its own turn is looked at first; with
// `otherTurnsAfter` the other turns of an upright face only when that finds
// nothing (while the search still runs: a face confirmed in its own turn,
// a portrait's, then costs no more), else all turns at once, the own turn's
// shares first (at the end, when a face is most likely one the search's
// last pass let through, rejected only once every turn has been looked at,
// and the barrier between two rounds would be waited out). Every share of
// every look of a round is a band of the row-band pool, the longest first
// within a turn, so that the last to end are short; the thread that ends a
// look's last share groups its windows, and a face's shares not yet begun
// when one of its looks confirms it are not taken.
std::vector<uint8_t> judge(const cv::Mat& bgr, const std::vector<FaceKey>& faces, const std::atomic<bool>* wanted,
                           bool otherTurnsAfter)
{
    // A look's scales and their shares, the same for every patch.
    static const std::vector<LookScale> scales[2] = {lookScales(shelf().frontalWindow()),
                                                     lookScales(shelf().profileWindow())};
    static const std::vector<ScaleRange> shares[2] = {lookShares(scales[0]), lookShares(scales[1])};
    std::vector<uint8_t> verdict(faces.size(), 0);
    // Cascades that cannot be scanned keep every face, as when none are
    // installed.
    if (shares[0].empty() || shares[1].empty()) {
        verdict.assign(faces.size(), 1);
        return verdict;
    }
    std::unique_ptr<std::atomic<bool>[]> cut(new std::atomic<bool>[faces.size()]);
    std::unique_ptr<std::atomic<bool>[]> confirmed(new std::atomic<bool>[faces.size()]);
    for (size_t i = 0; i < faces.size(); ++i) {
        cut[i].store(false, std::memory_order_relaxed);
        confirmed[i].store(false, std::memory_order_relaxed);
    }
    const int rounds = otherTurnsAfter ? 2 : 1;
    for (int round = 0; round < rounds; ++round) {
        struct Trial
        {
            size_t face;
            int quarterTurns;
            cv::Mat patch, mirrored;
        };
        std::vector<Trial> trials;
        for (size_t i = 0; i < faces.size(); ++i) {
            if (confirmed[i].load(std::memory_order_relaxed) || cut[i].load(std::memory_order_relaxed))
                continue;
            if (round == 0)
                trials.push_back({i, 0, {}, {}});
            if ((round == 1 || !otherTurnsAfter) && faces[i].angle == 0.0f)
                for (int q : {1, 3})
                    trials.push_back({i, q, {}, {}});
        }
        if (trials.empty())
            break;
        // A face's trials follow one another.
        for (size_t first = 0, last; first < trials.size(); first = last) {
            std::vector<int> turns;
            for (last = first; last < trials.size() && trials[last].face == trials[first].face; ++last)
                turns.push_back(trials[last].quarterTurns);
            const FaceKey& f = faces[trials[first].face];
            std::vector<cv::Mat> patches = uprightPatches(bgr, f.rect, f.angle, turns);
            for (size_t k = first; k < last; ++k) {
                trials[k].patch = std::move(patches[k - first]);
                cv::flip(trials[k].patch, trials[k].mirrored, 1);
            }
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
            ScaleRange scales;
            bool ownTurn;
        };
        std::vector<std::unique_ptr<Look>> looks;
        std::vector<Share> work;
        for (const Trial& t : trials)
            for (int kind = 0; kind < kLooks; ++kind) {
                auto look = std::make_unique<Look>();
                look->face = t.face;
                look->kind = kind;
                look->image = kind == 2 ? &t.mirrored : &t.patch;
                const std::vector<ScaleRange>& own = shares[kind == 0 ? 0 : 1];
                for (const ScaleRange& r : own)
                    work.push_back({look.get(), r, t.quarterTurns == 0});
                look->left = int(own.size());
                looks.push_back(std::move(look));
            }
        // The own turns first, the longest shares first within them.
        std::stable_sort(work.begin(), work.end(), [](const Share& a, const Share& b) {
            return a.ownTurn != b.ownTurn ? a.ownTurn : a.scales.work > b.scales.work;
        });
        const int count = int(work.size());
        PXParallelBands(count, count, [&](int, int begin, int end) {
            std::unique_ptr<Cascades> c;
            for (int k = begin; k < end; ++k) {
                const Share& share = work[size_t(k)];
                Look& look = *share.look;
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
                    found = shareWindows(*c, *look.image, look.kind, scales[look.kind == 0 ? 0 : 1], share.scales);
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
    }
    for (size_t i = 0; i < faces.size(); ++i) {
        verdict[i] = uint8_t(confirmed[i].load(std::memory_order_relaxed));
        if (!verdict[i] && cut[i].load(std::memory_order_relaxed))
            verdict[i] = 2;
    }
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
                verdicts = judge(bgr, batch, wanted, true);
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
    const std::vector<uint8_t> now = judge(bgr, rest, nullptr, false);
    for (size_t k = 0; k < rest.size(); ++k)
        verdicts[restIndex[k]] = now[k];
    std::vector<std::shared_ptr<PXFace>> kept;
    for (size_t i = 0; i < faces.size(); ++i)
        if (verdicts[i] == 1)
            kept.push_back(faces[i]);
    faces.swap(kept);
}
