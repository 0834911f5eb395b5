// The document's face finding on real photos and its search after opening:
// the portraits' faces in every quarter turn and nothing on the faceless
// photos (the public cascades' check drops what the detector alone let
// through), the same faces from the document as from its face-finding
// function, a photo shown before its faces are in, and a search of an
// earlier photo, a restore or the document's end that never delivers stale
// faces.

#include "face/salon/PXFaceDetecionEngine.h"
#include "pipeline/PXBGRData.h"
#include "pipeline/PXEngineDataSource.h"
#include "pipeline/PXFaceCheck.h"
#include "pipeline/PXMath.h"
#include "imaging/PXParallel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

namespace {

const QString kData = QStringLiteral(PX_TEST_DATA_DIR "/");

QImage load(const char* name)
{
    QImage image(kData + QLatin1String(name));
    EXPECT_FALSE(image.isNull()) << name;
    return image.convertToFormat(QImage::Format_BGR888);
}

// A non-owning BGR view of a Format_BGR888 image.
struct View
{
    explicit View(const QImage& image)
    {
        data.data = const_cast<uint8_t*>(image.constBits());
        data.width = image.width();
        data.height = image.height();
        data.stride = int(image.bytesPerLine());
    }
    ~View() { data.data = nullptr; }
    PXBGRData data;
};

double iou(const QRect& a, const QRect& b)
{
    const QRect c = a.intersected(b);
    const double i = double(c.width()) * c.height();
    return i / (double(a.width()) * a.height() + double(b.width()) * b.height() - i);
}

// What the detector alone reports on a photo, as the document hands it over.
std::vector<std::shared_ptr<PXFace>> detectorFaces(const QImage& bgr)
{
    View view(bgr);
    __tag_IMG_OFFSCREEN* yuv = PXMath::createOffscreen(IMG_FMT_YUYV, bgr.width(), bgr.height());
    if (!yuv)
        return {};
    PXMath::BGR2YUYV(&view.data, yuv);
    auto faces = PXFaceDetecionEngine::detectFace(yuv);
    PXMath::freeOffscreen(yuv, true);
    return faces;
}

bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Releases held searches when a test ends, however it ends.
struct Hold
{
    Hold() { PXEngineDataSource::holdFaceSearches(true); }
    ~Hold() { PXEngineDataSource::holdFaceSearches(false); }
};

} // namespace

TEST(DocumentFaces, PortraitsKeepTheirFaceInEveryQuarterTurn)
{
    ASSERT_TRUE(PXFaceCheck::available()) << "opencv-data's cascades are missing";
    struct Case { const char* name; QRect box; };
    // OpenCV's frontal cascade's boxes for the upright photos.
    const Case cases[] = {{"astronaut.png", QRect(173, 63, 103, 103)}, {"grace_hopper.jpg", QRect(149, 103, 231, 231)}};
    for (const Case& c : cases) {
        const QImage upright = load(c.name);
        const int W = upright.width(), H = upright.height();
        const QRect& r = c.box;
        struct Turn { int degrees; float angle; QRect box; };
        // Turned clockwise the face's top points right (270 degrees);
        // counter-clockwise it points left (90).
        const Turn turns[] = {
            {0, 0.0f, r},
            {90, 270.0f, QRect(H - r.y() - r.height(), r.x(), r.height(), r.width())},
            {-90, 90.0f, QRect(r.y(), W - r.x() - r.width(), r.height(), r.width())},
        };
        for (const Turn& t : turns) {
            const QImage photo =
                upright.transformed(QTransform().rotate(t.degrees)).convertToFormat(QImage::Format_BGR888);
            View view(photo);
            const auto faces = PXEngineDataSource::findFaces(view.data);
            ASSERT_EQ(faces.size(), 1u) << c.name << " turned " << t.degrees;
            EXPECT_EQ(faces[0]->angle, t.angle) << c.name << " turned " << t.degrees;
            EXPECT_GE(iou(faces[0]->rect, t.box), 0.5) << c.name << " turned " << t.degrees;
            EXPECT_EQ(faces[0]->thumbnail.size(), QSize(120, 120));
            // The check keeps the detector's own faces as they were.
            const auto raw = detectorFaces(photo);
            ASSERT_EQ(raw.size(), 1u) << c.name << " turned " << t.degrees;
            EXPECT_EQ(raw[0]->rect, faces[0]->rect);
        }
    }
}

TEST(DocumentFaces, FacelessPhotosGiveNoFace)
{
    ASSERT_TRUE(PXFaceCheck::available()) << "opencv-data's cascades are missing";
    // coffee.png and baboon.jpg hold windows the detector alone takes for a
    // face (a cup's rim; a quarter-turned eye): the check drops them.
    for (const char* name : {"coffee.png", "camera.png", "chelsea.png", "baboon.jpg", "fruits.jpg", "building.jpg"}) {
        const QImage photo = load(name);
        View view(photo);
        const auto faces = PXEngineDataSource::findFaces(view.data);
        EXPECT_TRUE(faces.empty()) << name << ": " << faces.size() << " face(s), the first at "
                                   << (faces.empty() ? 0 : faces[0]->rect.x()) << ", "
                                   << (faces.empty() ? 0 : faces[0]->rect.y());
    }
}

// The document lets the detector's YUYV copy go once the detector says it
// has read it, while the search goes on: from then on the search must read
// nothing of it. Blanked at that call (and its record scribbled over), the
// picture gives the same faces (boxes and angles) as left alone, on a
// portrait in a quarter turn, a two-face frame and a photo whose detector
// alone finds a false face; the call comes once a search, and never for a
// picture the detector cannot read.
TEST(DocumentFaces, TheYuyvCopyMayGoOnceTheDetectorHasReadIt)
{
    const QImage astronaut = load("astronaut.png");
    QImage pair(astronaut.width() * 2, astronaut.height(), QImage::Format_BGR888);
    pair.fill(Qt::black);
    for (int half = 0; half < 2; ++half)
        for (int y = 0; y < astronaut.height(); ++y)
            std::memcpy(pair.scanLine(y) + size_t(half) * size_t(astronaut.width()) * 3, astronaut.constScanLine(y),
                        size_t(astronaut.width()) * 3);
    const QImage photos[] = {astronaut.transformed(QTransform().rotate(90)).convertToFormat(QImage::Format_BGR888),
                             pair, load("coffee.png")};
    for (const QImage& photo : photos) {
        const auto alone = detectorFaces(photo);
        View view(photo);
        __tag_IMG_OFFSCREEN* yuv = PXMath::createOffscreen(IMG_FMT_YUYV, photo.width(), photo.height());
        ASSERT_NE(yuv, nullptr);
        PXMath::BGR2YUYV(&view.data, yuv);
        int calls = 0;
        const auto blanked = PXFaceDetecionEngine::detectFace(yuv, {}, [&] {
            ++calls;
            std::memset(yuv->plane[0], 0, size_t(yuv->pitch[0]) * size_t(yuv->height));
            yuv->width = 7;
            yuv->height = 3;
        });
        PXMath::freeOffscreen(yuv, true);
        EXPECT_EQ(calls, 1) << photo.width();
        ASSERT_EQ(blanked.size(), alone.size()) << photo.width();
        EXPECT_FALSE(alone.empty()) << photo.width();
        for (size_t i = 0; i < alone.size(); ++i) {
            EXPECT_EQ(blanked[i]->rect, alone[i]->rect) << photo.width() << " face " << i;
            EXPECT_EQ(blanked[i]->angle, alone[i]->angle) << photo.width() << " face " << i;
        }
    }
    // A picture too small to read: no call, and the caller still owns it.
    __tag_IMG_OFFSCREEN* tiny = PXMath::createOffscreen(IMG_FMT_YUYV, 1, 1);
    ASSERT_NE(tiny, nullptr);
    int calls = 0;
    EXPECT_TRUE(PXFaceDetecionEngine::detectFace(tiny, {}, [&] { ++calls; }).empty());
    EXPECT_EQ(calls, 0);
    PXMath::freeOffscreen(tiny, true);
}

TEST(DocumentFaces, TheCheckKeepsTheSameFacesOnOneTwoAndAllThreads)
{
    ASSERT_TRUE(PXFaceCheck::available()) << "opencv-data's cascades are missing";
    struct Case { const char* name; int degrees; size_t kept; };
    // The portraits' faces upright and turned, beside two made-up ones (a
    // patch of wall upright, tried in three turns, and one in a quarter
    // turn); the detector's own false faces on coffee.png and baboon.jpg.
    const Case cases[] = {{"astronaut.png", 0, 1}, {"astronaut.png", 90, 1}, {"grace_hopper.jpg", -90, 1},
                          {"coffee.png", 0, 0},    {"baboon.jpg", 0, 0}};
    for (const Case& c : cases) {
        const QImage photo =
            load(c.name).transformed(QTransform().rotate(c.degrees)).convertToFormat(QImage::Format_BGR888);
        std::vector<std::shared_ptr<PXFace>> raw = detectorFaces(photo);
        for (float angle : {0.0f, 90.0f}) {
            auto wall = std::make_shared<PXFace>();
            wall->rect = QRect(8, 8, 48, 48);
            wall->angle = angle;
            raw.push_back(wall);
        }
        std::vector<QRect> before;
        for (const int threads : {1, 2, PXParallelThreadCount()}) {
            PXScopedThreadCount limit(threads);
            std::vector<std::shared_ptr<PXFace>> faces = raw;
            View view(photo);
            PXFaceCheck::dropUnconfirmed(view.data, faces);
            std::vector<QRect> kept;
            for (const auto& f : faces)
                kept.push_back(f->rect);
            EXPECT_EQ(kept.size(), c.kept) << c.name << " turned " << c.degrees << " on " << threads << " thread(s)";
            if (threads == 1)
                before = kept;
            EXPECT_EQ(kept, before) << c.name << " turned " << c.degrees << " on " << threads << " thread(s)";
        }
    }
}

TEST(DocumentFaces, FacesJudgedDuringTheSearchKeepWhatTheCheckAloneKeeps)
{
    ASSERT_TRUE(PXFaceCheck::available()) << "opencv-data's cascades are missing";
    // The detector's faces and made-up ones: a patch of wall, and each
    // detector face again in another angle (the same box, so a verdict must
    // belong to the box and its angle together).
    struct Case { const char* name; int degrees; };
    const Case cases[] = {{"astronaut.png", 0}, {"astronaut.png", 90}, {"coffee.png", 0}, {"baboon.jpg", 0}};
    using Kept = std::vector<std::pair<QRect, float>>;
    auto keptOf = [](const std::vector<std::shared_ptr<PXFace>>& faces) {
        Kept k;
        for (const auto& f : faces)
            k.emplace_back(f->rect, f->angle);
        return k;
    };
    int confirmed = 0;
    for (const Case& c : cases) {
        const QImage photo =
            load(c.name).transformed(QTransform().rotate(c.degrees)).convertToFormat(QImage::Format_BGR888);
        View view(photo);
        std::vector<std::shared_ptr<PXFace>> all = detectorFaces(photo);
        ASSERT_FALSE(all.empty()) << c.name;
        const size_t found = all.size();
        for (size_t i = 0; i < found; ++i) {
            auto other = std::make_shared<PXFace>();
            other->rect = all[i]->rect;
            other->angle = all[i]->angle == 0.0f ? 90.0f : 0.0f;
            all.push_back(other);
        }
        auto wall = std::make_shared<PXFace>();
        wall->rect = QRect(8, 8, 48, 48);
        all.push_back(wall);
        // What the search offers along the way, and the faces it ends with.
        // Each offer is judged before the next (waited) or the search ends
        // at once, with the judging in flight or not yet begun.
        struct Schedule { const char* what; std::vector<std::vector<size_t>> offers; std::vector<size_t> final; bool waited; };
        std::vector<size_t> every, firstHalf, secondHalf, backwards;
        for (size_t i = 0; i < all.size(); ++i) {
            every.push_back(i);
            (i < all.size() / 2 ? firstHalf : secondHalf).push_back(i);
            backwards.insert(backwards.begin(), i);
        }
        const Schedule schedules[] = {
            {"all offered, all kept", {every}, every, true},
            {"half offered", {firstHalf}, every, true},
            {"all offered, half kept", {every}, secondHalf, true},
            {"offered in two steps, kept backwards", {firstHalf, every}, backwards, true},
            {"all offered, the search ending at once", {every}, secondHalf, false},
            {"none offered", {}, every, false},
        };
        auto pick = [&all](const std::vector<size_t>& which) {
            std::vector<std::shared_ptr<PXFace>> out;
            for (size_t i : which)
                out.push_back(all[i]);
            return out;
        };
        for (const Schedule& s : schedules) {
            std::vector<std::shared_ptr<PXFace>> alone = pick(s.final);
            PXFaceCheck::dropUnconfirmed(view.data, alone);
            std::vector<std::shared_ptr<PXFace>> faces = pick(s.final);
            {
                PXFaceCheck::Ahead ahead(view.data);
                for (const auto& offer : s.offers) {
                    ahead.offer(pick(offer));
                    if (s.waited)
                        ahead.waitUntilJudged();
                }
                PXFaceCheck::dropUnconfirmed(view.data, faces, &ahead);
            }
            EXPECT_EQ(keptOf(faces), keptOf(alone)) << c.name << " turned " << c.degrees << ": " << s.what;
            confirmed += int(alone.size());
        }
    }
    // The portrait's face is among them, kept.
    EXPECT_GE(confirmed, 2 * 6);
}

namespace {

// A grey patch of the check's side from `area` of a photo, mirrored or not.
QImage greyPatch(const QImage& photo, const QRect& area, bool mirrored)
{
    return photo.copy(area)
        .convertToFormat(QImage::Format_Grayscale8)
        .scaled(PXFaceCheck::kPatchSide, PXFaceCheck::kPatchSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .mirrored(mirrored, false);
}

cv::Mat matOf(const QImage& grey)
{
    return cv::Mat(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                   size_t(grey.bytesPerLine()));
}

bool inReach(const cv::Rect& r)
{
    const double dx = r.x + r.width / 2.0 - PXFaceCheck::kPatchSide / 2.0;
    const double dy = r.y + r.height / 2.0 - PXFaceCheck::kPatchSide / 2.0;
    return std::abs(dx) <= PXFaceCheck::kLookReach && std::abs(dy) <= PXFaceCheck::kLookReach;
}

} // namespace

TEST(DocumentFaces, TheChecksScanFindsTheWindowsInReachOfOneWholeScan)
{
    ASSERT_TRUE(PXFaceCheck::available()) << "opencv-data's cascades are missing";
    // Patches around the portraits' faces (the face about half the patch,
    // as the check makes them, and smaller, larger and off the centre), and
    // of no face; each also mirrored, as the mirrored profile look sees it.
    struct Case { const char* name; QRect area; };
    const Case cases[] = {{"astronaut.png", QRect(121, 11, 206, 206)}, {"astronaut.png", QRect(150, 40, 150, 150)},
                          {"astronaut.png", QRect(140, 30, 206, 206)}, {"astronaut.png", QRect(100, 0, 250, 250)},
                          {"grace_hopper.jpg", QRect(33, -13, 462, 462)}, {"grace_hopper.jpg", QRect(100, 60, 330, 330)},
                          {"coffee.png", QRect(20, 296, 137, 137)},      {"baboon.jpg", QRect(300, 100, 200, 200)}};
    int inReachCount = 0, outOfReach = 0;
    for (const Case& c : cases) {
        const QImage photo = load(c.name);
        for (const bool mirrored : {false, true}) {
            const QImage grey = greyPatch(photo, c.area, mirrored);
            const cv::Mat patch = matOf(grey);
            for (int look = 0; look < 2; ++look) {
                auto order = [](std::vector<cv::Rect> v) {
                    std::sort(v.begin(), v.end(), [](const cv::Rect& a, const cv::Rect& b) {
                        return std::make_tuple(a.width, a.y, a.x, a.height) <
                               std::make_tuple(b.width, b.y, b.x, b.height);
                    });
                    return v;
                };
                std::vector<cv::Rect> reached;
                for (const cv::Rect& r : PXFaceCheck::lookWindows(patch, look, false)) {
                    if (inReach(r))
                        reached.push_back(r);
                    else
                        ++outOfReach;
                }
                const std::vector<cv::Rect> scanned = order(PXFaceCheck::lookWindows(patch, look, true));
                EXPECT_EQ(scanned, order(reached)) << c.name << (mirrored ? " mirrored" : "") << " look " << look;
                inReachCount += int(reached.size());
            }
        }
    }
    // The faces give windows to compare, and the whole scans windows that
    // the check leaves out.
    EXPECT_GT(inReachCount, 20);
    EXPECT_GT(outOfReach, 0);
}

TEST(DocumentFaces, TheChecksReachGivesTheVerdictsOfTheWholeScan)
{
    ASSERT_TRUE(PXFaceCheck::available()) << "opencv-data's cascades are missing";
    // The portraits' faces (OpenCV's frontal boxes) and the detector's own
    // false face on coffee.png, each box moved by up to 15 % of its side and
    // drawn from three quarters to 1.35 times as large, in the patch the
    // check makes of it (the face half the patch's side): every look's
    // verdict on the windows in reach is the one on the whole scan's.
    struct Case { const char* name; QRect box; };
    const Case cases[] = {{"astronaut.png", QRect(173, 63, 103, 103)},
                          {"grace_hopper.jpg", QRect(149, 103, 231, 231)},
                          {"coffee.png", QRect(66, 342, 45, 45)}};
    int confirmed = 0, rejected = 0;
    for (const Case& c : cases) {
        const QImage photo = load(c.name);
        for (const double across : {-0.15, 0.0, 0.15})
            for (const double down : {-0.15, 0.0, 0.15})
                for (const double size : {0.75, 1.0, 1.35}) {
                    const int side = int(c.box.width() * size);
                    const QPoint centre = c.box.center() + QPoint(int(across * c.box.width()), int(down * c.box.height()));
                    const QRect area(centre.x() - side, centre.y() - side, 2 * side, 2 * side);
                    bool anyLook = false;
                    for (int look = 0; look < 3; ++look) {
                        const QImage grey = greyPatch(photo, area, look == 2);
                        const cv::Mat patch = matOf(grey);
                        const int kind = look == 0 ? 0 : 1;
                        const bool whole = PXFaceCheck::lookConfirms(PXFaceCheck::lookWindows(patch, kind, false), look == 2);
                        const bool inReach = PXFaceCheck::lookConfirms(PXFaceCheck::lookWindows(patch, kind, true), look == 2);
                        EXPECT_EQ(inReach, whole) << c.name << " box moved " << across << ", " << down << " sized "
                                                  << size << " look " << look;
                        anyLook = anyLook || whole;
                    }
                    (anyLook ? confirmed : rejected)++;
                }
    }
    // Both verdicts are among the cases.
    EXPECT_GT(confirmed, 10);
    EXPECT_GT(rejected, 10);
}

TEST(DocumentFaces, ThePhotoIsInBeforeItsFacesWhichComeOnce)
{
    const QImage portrait = load("astronaut.png");
    Hold hold;
    PXEngineDataSource doc;
    QSignalSpy found(&doc, &PXEngineDataSource::facesFound);
    doc.resetImage(QStringLiteral("astronaut.png"), portrait, QImage());
    // The photo is there at once; its faces are not yet.
    ASSERT_NE(doc.workingImage, nullptr);
    EXPECT_EQ(doc.sourceImage.size(), portrait.size());
    EXPECT_TRUE(doc.facesPending());
    EXPECT_TRUE(doc.faces.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(found.count(), 0);
    PXEngineDataSource::holdFaceSearches(false);
    ASSERT_TRUE(waitFor([&] { return found.count() > 0; }));
    EXPECT_FALSE(doc.facesPending());
    ASSERT_EQ(doc.faces.size(), 1u);
    View view(portrait);
    const auto direct = PXEngineDataSource::findFaces(view.data);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(doc.faces[0]->rect, direct[0]->rect);
    // Nothing more arrives.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(found.count(), 1);
}

TEST(DocumentFaces, ASecondPhotoOpenedDuringTheSearchGetsOnlyItsOwnFaces)
{
    const QImage first = load("astronaut.png"), second = load("grace_hopper.jpg");
    Hold hold;
    PXEngineDataSource doc;
    QSignalSpy found(&doc, &PXEngineDataSource::facesFound);
    doc.resetImage(QStringLiteral("astronaut.png"), first, QImage());
    doc.resetImage(QStringLiteral("grace_hopper.jpg"), second, QImage());
    EXPECT_TRUE(doc.facesPending());
    PXEngineDataSource::holdFaceSearches(false);
    ASSERT_TRUE(waitFor([&] { return found.count() > 0; }));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(found.count(), 1);
    ASSERT_EQ(doc.faces.size(), 1u);
    EXPECT_GE(iou(doc.faces[0]->rect, QRect(149, 103, 231, 231)), 0.5) << doc.faces[0]->rect.x();
}

TEST(DocumentFaces, ARestoreOrTheDocumentsEndDropsTheSearch)
{
    const QImage portrait = load("astronaut.png");
    {
        // A restore drops the search of the photo as it was and finds the
        // restored original's faces anew: one delivery, the original's face.
        Hold hold;
        PXEngineDataSource doc;
        QSignalSpy found(&doc, &PXEngineDataSource::facesFound);
        doc.resetImage(QStringLiteral("astronaut.png"), portrait, QImage());
        doc.restore();
        EXPECT_TRUE(doc.facesPending());
        EXPECT_TRUE(doc.faces.empty());
        PXEngineDataSource::holdFaceSearches(false);
        doc.waitForFaces();
        waitFor([] { return false; }, 300);
        EXPECT_EQ(found.count(), 1);
        EXPECT_EQ(doc.faces.size(), 1u);
    }
    // Documents let go in the middle of their searches, running or waiting:
    // nothing waits for them and nothing reaches them afterwards.
    for (int i = 0; i < 4; ++i) {
        auto doc = std::make_unique<PXEngineDataSource>();
        doc->resetImage(QStringLiteral("astronaut.png"), portrait, QImage());
        if (i % 2)
            QCoreApplication::processEvents();
    }
    PXEngineDataSource survivor;
    survivor.resetImage(QStringLiteral("astronaut.png"), portrait, QImage());
    survivor.waitForFaces();
    EXPECT_EQ(survivor.faces.size(), 1u);
}

TEST(DocumentFaces, NoImageNoSearch)
{
    PXEngineDataSource doc;
    doc.detectFace();
    EXPECT_FALSE(doc.facesPending());
    doc.waitForFaces();
    EXPECT_TRUE(doc.faces.empty());
    PXBGRData empty;
    EXPECT_TRUE(PXEngineDataSource::findFaces(empty).empty());
}
