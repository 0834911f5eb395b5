// The face mask against shapes worked out by hand: an elliptical skin patch
// on grey, the growth ellipse and window of each orientation, seed
// exclusion by landmarks, faces without skin, overlapping faces; the
// matting path against a recording extractor; the astronaut portrait with
// OpenCV's face box.
#include "face/image/FRFaceMask.h"
#include "face/image/FRImgFmt.h"
#include "face/image/FRSeeds.h"
#include "face/matting/ase_recording_fake.h"
#include "face/image/fr_test_mask.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t kSkin = 150u << 16 | 110u << 8 | 150u;
constexpr uint32_t kGrey = 128u << 16 | 60u << 8 | 200u;   // outside the skin range (U < 75)

struct OwnedImg
{
    FRImg img{};
    OwnedImg(uint32_t format, int w, int h) { EXPECT_EQ(FRImgCreate(nullptr, &img, format, w, h), 0); }
    ~OwnedImg() { FRImgRelease(nullptr, &img); }
    void paint(const std::function<uint32_t(int, int)>& colour)
    {
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                FRImgSetPixel(&img, x, y, colour(x, y));
    }
};

double ellipse(double x, double y, double cx, double cy, double ax, double ay)
{
    return (x - cx) * (x - cx) / (ax * ax) + (y - cy) * (y - cy) / (ay * ay);
}

// A patch of skin (an ellipse of semi-axes 75 x 90 around (100, 100)) on
// grey, 200 x 200.
void paintPatch(OwnedImg& f, uint32_t left = kSkin, uint32_t right = kSkin)
{
    f.paint([&](int x, int y) {
        if (ellipse(x, y, 100, 100, 75, 90) >= 1)
            return kGrey;
        return x < 100 ? left : right;
    });
}

const FRRect kFace{60, 50, 140, 150};   // W 80, H 100, centre (100, 100)

struct Orientation
{
    int degrees;
    // Worked out by hand from the face above at scale 1: the window, and
    // the growth ellipse's semi-axes around (100, 100).
    FRRect window;
    double ax, ay;
};

// Margins W / 8, 10 H / 32 (or 10 W / 32, H / 8 at 90 and 270); ellipse
// gx = 40, gy = 50 with the doubled term on y (x for 46-135, 226-315).
const Orientation kOrientations[] = {
    {0, {50, 20, 150, 180}, 40, 50 * std::sqrt(2.0)},
    {45, {50, 20, 150, 180}, 40, 50 * std::sqrt(2.0)},
    {60, {50, 20, 150, 180}, 40 * std::sqrt(2.0), 50},
    {90, {34, 38, 166, 162}, 40 * std::sqrt(2.0), 50},
    {270, {34, 38, 166, 162}, 40 * std::sqrt(2.0), 50},
};

bool inRect(const FRRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// 255 inside the growth ellipse and the window, 0 outside; pixels within a
// few per cent of the ellipse's edge may go either way.
void expectEllipseInWindow(FRTestMask& m, const FRRect& window, double ax, double ay,
                           const std::function<bool(int, int)>& grown = {})
{
    int inside = 0;
    for (int y = 0; y < m.m.height; ++y)
        for (int x = 0; x < m.m.width; ++x) {
            const uint8_t v = m.at(x, y);
            ASSERT_TRUE(v == 0 || v == 255) << x << "," << y << " " << int(v);
            const double e = ellipse(x, y, 100, 100, ax, ay);
            const bool want = !grown || grown(x, y);
            if (!inRect(window, x, y) || e > 1.04) {
                ASSERT_EQ(v, 0) << x << "," << y;
            } else if (e < 0.96) {
                ASSERT_EQ(v, want ? 255 : 0) << x << "," << y;
                inside += want;
            }
        }
    EXPECT_GT(inside, 1000);
}

TEST(FRFaceMask, PatchOfSkinFillsTheGrowthEllipseInTheWindowForEachOrientation)
{
    OwnedImg frame(FR_FMT_YUV, 200, 200);
    paintPatch(frame);
    for (const Orientation& o : kOrientations) {
        SCOPED_TRACE(o.degrees);
        FRTestMask mask(200, 200, 7);
        const int32_t orient = o.degrees;
        ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &kFace, 1, &orient, nullptr, 1, 1, &mask.m,
                                           nullptr, 0),
                  0);
        expectEllipseInWindow(mask, o.window, o.ax, o.ay);
        EXPECT_EQ(mask.m.valid.right, 200);
        EXPECT_EQ(mask.m.valid.bottom, 200);
    }
}

TEST(FRFaceMask, GrowthWritesTheDistanceBelowItsLimit)
{
    // The left part of the face, where the seed grid does not reach, is a
    // tinted skin: V higher by 5, 6 or 7 (distances 100, 144, 196).
    const struct {
        int dv;
        int value;
    } tints[] = {{5, 155}, {6, 111}, {7, 0}};
    for (const auto& t : tints) {
        SCOPED_TRACE(t.dv);
        OwnedImg frame(FR_FMT_YUV, 200, 200);
        const uint32_t tinted = kSkin + uint32_t(t.dv);
        frame.paint([&](int x, int y) {
            if (ellipse(x, y, 100, 100, 75, 90) >= 1)
                return kGrey;
            return x < 72 ? tinted : kSkin;
        });
        FRTestMask mask(200, 200);
        ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &kFace, 1, nullptr, nullptr, 1, 1, &mask.m,
                                           nullptr, 0),
                  0);
        int checked = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                if (ellipse(x, y, 100, 100, 40, 50 * std::sqrt(2.0)) > 0.96)
                    continue;
                if (x < 71) {
                    ASSERT_EQ(mask.at(x, y), t.value) << x << "," << y;
                    ++checked;
                } else if (x > 72) {
                    ASSERT_EQ(mask.at(x, y), 255) << x << "," << y;
                }
            }
        EXPECT_GT(checked, 100);
    }
}

TEST(FRFaceMask, NoFacesClearsTheMaskAndSkinlessFaceStopsTheCall)
{
    OwnedImg frame(FR_FMT_YUV, 64, 64);
    frame.paint([](int, int) { return 20u << 16 | 110u << 8 | 150u; });
    FRTestMask mask(64, 64, 9);
    EXPECT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, nullptr, 0, nullptr, nullptr, 1, 1, &mask.m,
                                       nullptr, 0),
              0);
    EXPECT_EQ(cv::countNonZero(cv::Mat(64, 64, CV_8U, mask.m.data, mask.m.pitch)), 0);
    EXPECT_EQ(mask.m.valid.right, 64);

    FRMaskSet(&mask.m, 9);
    const FRRect face{10, 10, 50, 50};
    EXPECT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &face, 1, nullptr, nullptr, 1, 1, &mask.m,
                                       nullptr, 0),
              FR_ERR_NO_SEED);
    EXPECT_EQ(cv::countNonZero(cv::Mat(64, 64, CV_8U, mask.m.data, mask.m.pitch)), 0);
    EXPECT_EQ(mask.m.valid.right, 63);
    EXPECT_EQ(mask.m.valid.bottom, 63);

    // Missing records and factors below 1 are refused.
    EXPECT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &face, 1, nullptr, nullptr, 0, 1, &mask.m,
                                       nullptr, 0),
              FR_ERR_ARG);
    EXPECT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, nullptr, 1, nullptr, nullptr, 1, 1, &mask.m,
                                       nullptr, 0),
              FR_ERR_ARG);
}

TEST(FRFaceMask, RectanglesOutsideTheFrameAreSkipped)
{
    OwnedImg frame(FR_FMT_YUV, 200, 200);
    frame.paint([](int, int) { return kSkin; });
    // Wholly outside (right, below, left and above), then half outside.
    const FRRect faces[] = {{300, 50, 380, 150}, {60, 400, 140, 500}, {-200, 50, -120, 150}, {60, -300, 140, -200},
                            kFace, {150, 120, 260, 240}};
    FRTestMask mask(200, 200);
    std::vector<int32_t> histo(6 * 768, 0);
    ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, faces, 6, nullptr, nullptr, 1, 1, &mask.m,
                                       histo.data(), 0),
              0);
    // Skipped faces leave their histograms; the half-outside one counts
    // the part of its centre inside the frame.
    EXPECT_EQ(histo[255], 0);
    EXPECT_GT(histo[5 * 768 + 255], 0);
    // The half-outside face grows inside the frame only; the first face's
    // ellipse is there as when alone.
    FRTestMask alone(200, 200);
    ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &kFace, 1, nullptr, nullptr, 1, 1, &alone.m,
                                       nullptr, 0),
              0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_GE(mask.at(x, y), alone.at(x, y));
}

// 16 points: the first eye and the mouth collapsed onto the nose (empty
// boxes), the second eye's corners one above the other so that its box
// covers the right half of the face, the cheeks far out so that the ellipse
// around the nose holds every seed.
FRFaceLandmarks reducedLandmarks(int32_t count)
{
    FRFaceLandmarks l{};
    for (auto& p : l.points)
        p = {100, 100};
    l.points[4] = {140, 20};
    l.points[7] = {140, 180};   // box: x 100 (140 - 160 / 4) to 180, y 20 to 180
    l.points[12] = {-100, 100};
    l.points[13] = {300, 100};
    l.count = count;
    return l;
}

FRFaceLandmarks fullLandmarks()
{
    FRFaceLandmarks l{};
    for (auto& p : l.points)
        p = {100, 100};
    l.points[51] = {100, 20};
    l.points[54] = {180, 20};
    l.points[57] = {100, 180};
    l.points[60] = {180, 180};
    l.points[3] = {-100, 100};
    l.points[15] = {300, 100};
    l.count = 95;
    return l;
}

TEST(FRFaceMask, LandmarksRemoveTheSeedsOnTheEyesAndMouth)
{
    // Left half one skin colour, right half another that the left one does
    // not grow into; removing the seeds of the right half leaves it empty.
    OwnedImg frame(FR_FMT_YUV, 200, 200);
    const uint32_t other = 150u << 16 | 120u << 8 | 160u;
    paintPatch(frame, kSkin, other);
    const struct {
        FRFaceLandmarks marks;
        bool rightGrown;
    } cases[] = {{fullLandmarks(), false}, {reducedLandmarks(16), false}, {reducedLandmarks(39), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marks.count);
        FRTestMask mask(200, 200);
        ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &kFace, 1, nullptr, &c.marks, 1, 1,
                                           &mask.m, nullptr, 0),
                  0);
        expectEllipseInWindow(mask, kOrientations[0].window, 40, 50 * std::sqrt(2.0),
                              [&](int x, int) { return x < 100 || c.rightGrown; });
    }
    // A count beyond the record's 95 points reads no more than the record
    // and is not one of the layouts: no seed is removed.
    FRFaceLandmarks big = fullLandmarks();
    big.count = 1000;
    FRTestMask mask(200, 200);
    ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &kFace, 1, nullptr, &big, 1, 1, &mask.m,
                                       nullptr, 0),
              0);
    expectEllipseInWindow(mask, kOrientations[0].window, 40, 50 * std::sqrt(2.0));
}

TEST(FRFaceMask, OverlappingFacesKeepTheStrongerValue)
{
    // The second face's window is a slightly different skin (distance 36,
    // so 219 from the first face's seeds, which lie left of it): the second
    // face, turned so that its ellipse reaches back into the first one's,
    // raises the overlap to 255.
    OwnedImg frame(FR_FMT_YUV, 220, 200);
    const uint32_t near = 150u << 16 | 110u << 8 | 153u;
    frame.paint([&](int x, int) { return x >= 102 ? near : kSkin; });
    const FRRect faces[] = {{30, 50, 110, 150}, {112, 50, 192, 150}};
    const int32_t orient[] = {0, 60};
    FRTestMask m1(220, 200), m2(220, 200), both(220, 200);
    ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &faces[0], 1, &orient[0], nullptr, 1, 1, &m1.m,
                                       nullptr, 0),
              0);
    ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &faces[1], 1, &orient[1], nullptr, 1, 1, &m2.m,
                                       nullptr, 0),
              0);
    ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, faces, 2, orient, nullptr, 1, 1, &both.m,
                                       nullptr, 0),
              0);
    int raised = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 220; ++x) {
            ASSERT_EQ(both.at(x, y), std::max(m1.at(x, y), m2.at(x, y))) << x << "," << y;
            raised += m1.at(x, y) == 219 && both.at(x, y) == 255;
        }
    EXPECT_GT(raised, 100);
}

TEST(FRFaceMask, ReducedScaleFillsHistogramsOfTheFaceCentre)
{
    // Factor 2: the mask is half the frame; the patch in mask pixels is
    // the same shape at half size.
    OwnedImg frame(FR_FMT_YUYV, 200, 200);
    paintPatch(frame);
    FRTestMask mask(100, 100);
    std::vector<int32_t> histo(768, 0);
    ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &kFace, 1, nullptr, nullptr, 2, 2, &mask.m,
                                       histo.data(), 0),
              0);
    int n = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const double e = ellipse(x, y, 50, 50, 20, 25 * std::sqrt(2.0));
            if (e < 0.9) {
                ASSERT_EQ(mask.at(x, y), 255) << x << "," << y;
            }
            if (e > 1.1 || y < 10 || y >= 90) {
                ASSERT_EQ(mask.at(x, y), 0) << x << "," << y;
            }
            n += mask.at(x, y) == 255;
        }
    EXPECT_GT(n, 1000);
    // The centre of the reduced face (40 x 50 at half scale): 20 x 26 pixels
    // of the one skin colour, as running sums.
    uint32_t rgb;
    FRYUV2RGB(kSkin, &rgb);
    const int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    const int count = histo[255];
    EXPECT_EQ(count, 20 * 26);
    EXPECT_EQ(histo[r], count);
    EXPECT_EQ(histo[r - 1], 0);
    EXPECT_EQ(histo[256 + g], count);
    EXPECT_EQ(histo[256 + g - 1], 0);
    EXPECT_EQ(histo[512 + b], count);
    EXPECT_EQ(histo[512 + b - 1], 0);
}

// The matting path.

struct MattingFixture : ::testing::Test
{
    void SetUp() override { asefake::reset(); }
};

TEST_F(MattingFixture, EachFrameCodeIsDescribedToTheExtractor)
{
    const struct {
        uint32_t fr;
        uint32_t fm;
        int planes;
    } codes[] = {{FR_FMT_YUYV, 33, 1},        {FR_FMT_YUV422Planar, 65, 3}, {FR_FMT_YUV422LP, 64, 2},
                 {FR_FMT_YUV420Planar, 50, 3}, {FR_FMT_YUV420LP, 49, 2},     {FR_FMT_YUV420VU, 48, 2}};
    for (const auto& c : codes) {
        SCOPED_TRACE(c.fm);
        asefake::reset();
        asefake::recorder().fill = 77;
        OwnedImg frame(c.fr, 64, 48);
        FRImg view = frame.img;
        ASSERT_EQ(FRImgChunky2Plannar(&view), 0);
        FRTestMask mask(32, 24);
        mask.m.valid = {1, 1, 2, 2};
        const FRRect face{8, 8, 40, 40};
        const int32_t orient = 30;
        ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &face, 1, &orient, nullptr, 2, 2, &mask.m,
                                           nullptr, FR_FACE_MASK_MATTING),
                  0);
        const asefake::Recorder& r = asefake::recorder();
        ASSERT_EQ(r.calls.size(), 1u);
        const asefake::Call& call = r.calls[0];
        EXPECT_EQ(call.name, "image");
        EXPECT_EQ(call.image.format, c.fm);
        EXPECT_EQ(call.image.width, 64);
        EXPECT_EQ(call.image.height, 48);
        if (c.planes == 1) {
            EXPECT_EQ(call.image.plane[0], frame.img.chunky.data);
            EXPECT_EQ(call.image.pitch[0], frame.img.chunky.pitch);
        } else {
            for (int p = 0; p < c.planes; ++p) {
                EXPECT_EQ(call.image.plane[p], view.planar.plane[p]);
                EXPECT_EQ(call.image.pitch[p], view.planar.pitch[p]);
            }
        }
        EXPECT_EQ(call.mask.data, mask.m.data);
        EXPECT_EQ(call.mask.pitch, mask.m.pitch);
        EXPECT_EQ(call.mask.width, 32);
        EXPECT_EQ(call.mask.height, 24);
        ASSERT_EQ(call.faceCount, 1);
        EXPECT_EQ(call.faces[0].rect.left, 8);
        EXPECT_EQ(call.faces[0].rect.bottom, 40);
        ASSERT_TRUE(call.faces[0].hasOrientation);
        EXPECT_EQ(call.faces[0].orientation, 30);
        EXPECT_FALSE(call.faces[0].hasPoints);
        EXPECT_EQ(r.created, 1);
        EXPECT_EQ(r.released, 1);
        EXPECT_EQ(mask.at(31, 23), 77);
        EXPECT_EQ(mask.m.valid.left, 0);
        EXPECT_EQ(mask.m.valid.right, 32);
        EXPECT_EQ(mask.m.valid.bottom, 24);
    }
}

TEST_F(MattingFixture, OtherCodesAreRefusedAndNoFacesWithAHandleAsksTheExtractor)
{
    OwnedImg yuv(FR_FMT_YUV, 64, 48);
    FRTestMask mask(32, 24);
    const FRRect face{8, 8, 40, 40};
    EXPECT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &yuv.img, &face, 1, nullptr, nullptr, 2, 2, &mask.m,
                                       nullptr, FR_FACE_MASK_MATTING),
              FR_ERR_FORMAT);
    EXPECT_EQ(asefake::recorder().calls.size(), 0u);
    EXPECT_EQ(asefake::recorder().created, 0);

    asefake::recorder().extractCode = ASE_ERR_NO_FACE;
    OwnedImg frame(FR_FMT_YUV420LP, 64, 48);
    mask.m.valid = {3, 3, 4, 4};
    EXPECT_EQ(FRFaceMaskFromFaceRectEx(nullptr, asefake::callerHandle(), &frame.img, nullptr, 0, nullptr, nullptr, 2,
                                       2, &mask.m, nullptr, FR_FACE_MASK_MATTING),
              ASE_ERR_NO_FACE);
    const asefake::Recorder& r = asefake::recorder();
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].name, "video");
    EXPECT_EQ(r.calls[0].handle, asefake::callerHandle());
    EXPECT_TRUE(r.calls[0].hasFaces);
    EXPECT_EQ(r.calls[0].faceCount, 0);
    EXPECT_EQ(r.calls[0].mask.data, nullptr);
    EXPECT_EQ(mask.m.valid.left, 3);
    EXPECT_EQ(r.created, 0);
}

TEST_F(MattingFixture, ExtractorCodesArePassedOnAndTheTemporaryOneIsReleased)
{
    OwnedImg frame(FR_FMT_YUYV, 64, 48);
    FRTestMask mask(32, 24);
    mask.m.valid = {3, 3, 4, 4};
    const FRRect face{8, 8, 40, 40};
    for (const long code : {long(ASE_ERR_MASK), long(ASE_ERR_INPUT_0), long(FR_ERR_MEMORY)}) {
        asefake::reset();
        asefake::recorder().extractCode = code;
        EXPECT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &face, 1, nullptr, nullptr, 2, 2, &mask.m,
                                           nullptr, FR_FACE_MASK_MATTING),
                  code);
        EXPECT_EQ(asefake::recorder().created, 1);
        EXPECT_EQ(asefake::recorder().released, 1);
        EXPECT_TRUE(asefake::recorder().live.empty());
        EXPECT_EQ(mask.m.valid.left, 3);
    }
    // A failed creation is passed on and nothing is extracted.
    asefake::reset();
    asefake::recorder().createCode = FR_ERR_MEMORY;
    EXPECT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &face, 1, nullptr, nullptr, 2, 2, &mask.m,
                                       nullptr, FR_FACE_MASK_MATTING),
              FR_ERR_MEMORY);
    EXPECT_TRUE(asefake::recorder().calls.empty());
    // With the caller's handle: the video call, nothing created, its code.
    asefake::reset();
    asefake::recorder().extractCode = ASE_ERR_TOO_MANY_FACES;
    EXPECT_EQ(FRFaceMaskFromFaceRectEx(nullptr, asefake::callerHandle(), &frame.img, &face, 1, nullptr, nullptr, 2,
                                       2, &mask.m, nullptr, FR_FACE_MASK_MATTING),
              ASE_ERR_TOO_MANY_FACES);
    ASSERT_EQ(asefake::recorder().calls.size(), 1u);
    EXPECT_EQ(asefake::recorder().calls[0].name, "video");
    EXPECT_EQ(asefake::recorder().created, 0);
}

TEST_F(MattingFixture, LandmarksAreCopiedUpToTheRecordsPoints)
{
    OwnedImg frame(FR_FMT_YUV420Planar, 64, 48);
    FRTestMask mask(32, 24);
    const FRRect faces[3] = {{8, 8, 40, 40}, {10, 10, 30, 30}, {0, 0, 20, 20}};
    FRFaceLandmarks marks[3] = {};
    for (int i = 0; i < 95; ++i)
        marks[0].points[i] = marks[1].points[i] = {i, 2 * i};
    marks[0].count = 16;
    marks[1].count = 5000;
    marks[2].count = 0;
    ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, faces, 3, nullptr, marks, 2, 2, &mask.m,
                                       nullptr, FR_FACE_MASK_MATTING),
              0);
    const asefake::Call& c = asefake::recorder().calls.at(0);
    ASSERT_EQ(c.faceCount, 3);
    EXPECT_FALSE(c.faces[0].hasOrientation);
    EXPECT_EQ(c.faces[0].count, 16);
    EXPECT_EQ(c.faces[0].points.size(), 16u);
    EXPECT_EQ(c.faces[1].count, 95);
    ASSERT_EQ(c.faces[1].points.size(), 95u);
    EXPECT_EQ(c.faces[1].points[94].y, 188);
    EXPECT_EQ(c.faces[2].count, 0);
    EXPECT_TRUE(c.faces[2].points.empty());
}

// The portrait with its reference face box (OpenCV's frontal-face cascade
// finds nearly the same: x 176, y 66, side 95).
TEST(FRFaceMask, AstronautPortraitMassLiesOnTheFace)
{
    const cv::Mat bgr = cv::imread(std::string(PX_TEST_DATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    FRImg src{bgr.cols, bgr.rows, FR_FMT_BGR, {}};
    src.chunky.pitch = static_cast<int32_t>(bgr.step);
    src.chunky.data = bgr.data;
    OwnedImg frame(FR_FMT_YUYV, bgr.cols, bgr.rows);
    ASSERT_EQ(FRImgFmtTrans(&src, &frame.img), 0);
    const FRRect face{173, 63, 173 + 103, 63 + 103};
    FRTestMask mask(bgr.cols / 2, bgr.rows / 2);
    ASSERT_EQ(FRFaceMaskFromFaceRectEx(nullptr, nullptr, &frame.img, &face, 1, nullptr, nullptr, 2, 2, &mask.m,
                                       nullptr, 0),
              0);
    const cv::Mat m(mask.m.height, mask.m.width, CV_8U, mask.m.data, mask.m.pitch);
    cv::imwrite(std::string(PX_TEST_BINARY_DIR) + "/astronaut_face_mask.png", m);
    const double total = cv::sum(m)[0];
    ASSERT_GT(total, 0);
    const cv::Rect inFace(face.left / 2, face.top / 2, 103 / 2, 103 / 2);
    const double onFace = cv::sum(m(inFace))[0];
    EXPECT_GT(onFace / total, 0.75) << "on the face " << onFace << " of " << total;
    // A good part of the face's centre is marked.
    const cv::Rect centre(inFace.x + inFace.width / 4, inFace.y + inFace.height / 4, inFace.width / 2,
                          inFace.height / 2);
    EXPECT_GT(cv::mean(m(centre))[0], 100.0);
}

} // namespace
