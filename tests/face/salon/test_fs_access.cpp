// The handle's accessors and the drawing primitives: option setters, the
// makeup getters' face checks, skin masks split per face and merged by
// maximum (against OpenCV's nearest resize), and the drawing cases on grey
// and YUYV images, the feature points of a face included.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "face/makeup/AFMHandle.h"
#include "face/salon/FSAccess.h"
#include "face/skin/AFSContext.h"
#include "fs_test_alloc_gate.h"

namespace {

// A blank image and the buffer behind it. Drawing goes through img, while on() and count() read
// the result back, so a test can compare exact pixels in either format.
struct Canvas
{
    std::vector<uint8_t> bytes;
    FSImg img{};
    // Two bytes per pixel are reserved for both formats. A YUYV row fills 2 * w bytes, while a
    // grey row uses w, so grey leaves the second half of the buffer untouched.
    Canvas(uint32_t code, int w, int h) : bytes(size_t(w) * h * 2, 0)
    {
        img.format = code;
        img.width = w;
        img.height = h;
        img.plane[0] = bytes.data();
        img.pitch[0] = code == FS_FMT_GREY ? w : 2 * w;
    }
    // Only the ink's top byte, its luma, is compared. YUYV shares chroma between two neighbouring
    // pixels, so chroma could not tell a painted pixel from the one beside it.
    bool on(int x, int y) const { return (FSImgGetPixel(&img, x, y) >> 16) == 0xC8; }
    int count() const
    {
        int n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                n += on(x, y);
        return n;
    }
};

// Luma 0xC8 in bits 16 to 23 over neutral chroma 0x80, 0x80. Canvas::on() looks for the same 0xC8,
// so the two values must change together.
constexpr uint32_t kInk = 0xC88080;

TEST(FSDraw, RectanglePointAndLineOnGreyAndYuyv)
{
    for (uint32_t code : {FS_FMT_GREY, FS_FMT_YUYV}) {
        Canvas c(code, 32, 24);
        // Right and bottom are exclusive: 10 to 20 paints columns and rows 10 to 19, and thickness
        // 0 gives an outline one pixel wide.
        const FRRect r{10, 10, 20, 20};
        FSDrawRectInImage(&c.img, &r, kInk, 0);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= 10 && x <= 19 && y >= 10 && y <= 19;
                const bool edge = inside && (x == 10 || x == 19 || y == 10 || y == 19);
                ASSERT_EQ(c.on(x, y), edge) << std::hex << code << std::dec << " " << x << "," << y;
            }

        Canvas p(code, 16, 16);
        const __tag_point centre{5, 5};
        FSDrawPointInImage(&p.img, &centre, kInk, 1);
        EXPECT_EQ(p.count(), 1);
        EXPECT_TRUE(p.on(5, 5));
        // The canvas still holds the first point, so an unchanged count means this call touched no
        // further pixel.
        FSDrawPointInImage(&p.img, &centre, kInk, 0);
        EXPECT_EQ(p.count(), 1);

        Canvas l(code, 16, 16);
        const __tag_point a{0, 0}, b{4, 2};
        EXPECT_EQ(FSDrawLineInImage(&l.img, &a, &b, kInk, 0), 0);
        // One pixel per column, x = 0 to 4. The halfway heights fall to the smaller y: x = 1 is at
        // 0.5 and lands on row 0, x = 3 is at 1.5 and lands on row 1.
        EXPECT_EQ(l.count(), 5);
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}})
            EXPECT_TRUE(l.on(x, y)) << x << "," << y;
        // x = 16 is one past the last column. The line is refused as a whole, so the count stays
        // at 5 although its first end is on the image.
        const __tag_point outside{16, 3};
        EXPECT_EQ(FSDrawLineInImage(&l.img, &a, &outside, kInk, 0), -1202);
        EXPECT_EQ(l.count(), 5);
    }
}

TEST(FSDraw, EllipseBand)
{
    Canvas c(FS_FMT_GREY, 64, 64);
    // Centre (32, 32), half axes 20 and 10, angle in degrees. The ends are therefore at x = 32 +
    // 20 = 52 and y = 32 + 10 = 42; a quarter turn swaps them, putting the long end at (32, 52).
    const FSEllipse e{32, 32, 20, 10, 0};
    FSDrawEllipseInImage(&c.img, &e, kInk);
    EXPECT_TRUE(c.on(52, 32));    // end of the a-axis
    EXPECT_TRUE(c.on(32, 42));    // end of the b-axis
    EXPECT_FALSE(c.on(32, 32));
    EXPECT_FALSE(c.on(32, 52));
    Canvas t(FS_FMT_GREY, 64, 64);
    const FSEllipse turned{32, 32, 20, 10, 90};
    FSDrawEllipseInImage(&t.img, &turned, kInk);
    EXPECT_TRUE(t.on(32, 52));
    EXPECT_FALSE(t.on(52, 32));
}

// A handle loaded with one or two synthetic faces on a flat 128 x 128 YUYV frame. It owns the
// handle and releases it at the end of the test; the frame and landmark buffers are members, so
// they live until then too.
struct TwoFaces
{
    FSHandle* h = nullptr;
    std::vector<uint8_t> frameBytes;
    __tag_IMG_OFFSCREEN frame{};
    std::vector<__tag_point> p[2];
    explicit TwoFaces(uint32_t flags = 0x100000, int count = 2)
    {
        EXPECT_EQ(FS_Create(nullptr, nullptr, &h), 0);
        frameBytes.assign(128 * 128 * 2, 128);
        frame = __tag_IMG_OFFSCREEN{IMG_FMT_YUYV, 128, 128, {frameBytes.data()}, {256}};
        FSFaceInput in{};
        in.count = count;
        in.rects[0] = FRRect{8, 40, 48, 80};
        in.rects[1] = FRRect{72, 40, 112, 80};
        FRPointSet sets[2];
        for (int f = 0; f < 2; ++f) {
            p[f].resize(95);
            // The offsets run from 2 to 37, which keeps every landmark inside its 40-pixel
            // rectangle. For i = 6 they are 2 + 42 % 36 = 8 across and 2 + 30 = 32 down. Positions
            // repeat after 36 points.
            for (int i = 0; i < 95; ++i)
                p[f][i] = {in.rects[f].left + 2 + (i * 7) % 36, in.rects[f].top + 2 + (i * 5) % 36};
            sets[f] = FRPointSet{p[f].data(), 95};
        }
        EXPECT_EQ(FS_UpdateFaceInfo(h, &frame, &in, sets, nullptr, nullptr, flags), 0);
    }
    ~TwoFaces() { FS_Release(h); }
};

TEST(FSAccess, SettersAndFaceChecks)
{
    EXPECT_EQ(FS_EnableMultiThread(nullptr, 0), -2);
    EXPECT_EQ(FS_EnableIrisDetectInAdvance(nullptr, 1), -2);
    EXPECT_EQ(FS_VideoImageDiff(nullptr, 90), -2);
    EXPECT_EQ(FS_EnableVideoFlip(nullptr, 1, 1), -2);
    EXPECT_EQ(FS_ImageOffset(nullptr, 1, 1), -2);
    TwoFaces t;
    EXPECT_EQ(FS_EnableMultiThread(t.h, 0), 0);
    EXPECT_EQ(t.h->multiThread, 0);
    EXPECT_EQ(FS_ImageOffset(t.h, 3, -4), 0);
    EXPECT_EQ(t.h->offsetY, -4);
    EXPECT_EQ(FS_VideoImageDiff(t.h, 270), 0);
    EXPECT_EQ(t.h->videoRotation, 270);
    AFMAreaMask a{}, b{};
    EXPECT_EQ(FS_GetEyeMask(t.h, 2, &a, &b), -2);
    // Here -1 is an invalid face, unlike in the skin mask calls, where it addresses all faces
    // together.
    EXPECT_EQ(FS_GetEyeMask(t.h, -1, &a, &b), -2);
    EXPECT_EQ(FS_GetLipMask(nullptr, 0, &a), -2);
    AFMCurve l{}, r{};
    EXPECT_EQ(FS_GetBrowCurve(t.h, 2, &l, &r), -2);
    // A valid face gets its makeup handle's own answer.
    AFMAreaMask direct{}, direct2{};
    // The expected result comes from the second face's own makeup handle, so the test holds
    // whatever code that handle returns, and also shows that the index picks the right handle.
    const int64_t want = AFM_GetEyeMask(t.h->makeupHandles[1], &direct, &direct2);
    EXPECT_EQ(FS_GetEyeMask(t.h, 1, &a, &b), want);
    EXPECT_EQ(a.data, direct.data);
}

// A mask of two blobs at half the frame's scale: each face keeps its own.
TEST(FSAccess, SkinMaskSplitPerFace)
{
    TwoFaces t;
    std::vector<uint8_t> m(64 * 64, 0);
    auto blob = [&m](int x0, int x1, uint8_t v) {
        for (int y = 22; y < 38; ++y)
            for (int x = x0; x < x1; ++x)
                m[y * 64 + x] = v;
    };
    // Mask coordinates are half the frame's. Face 0 has its centre at (28, 60), which maps to (14,
    // 30), and face 1 at (92, 60), which maps to (46, 30); each lies inside its own blob.
    blob(6, 20, 200);
    blob(40, 54, 150);
    const FSMask mask{m.data(), 64, FRRect{0, 0, 64, 64}};
    ASSERT_EQ(FS_SetSkinMask(t.h, -1, &mask), 0);
    for (int f = 0; f < 2; ++f) {
        FSMask out{};
        ASSERT_EQ(FS_GetSkinMask(t.h, f, &out), 0);
        ASSERT_EQ(out.rect.right, 64);
        const uint8_t mine = f == 0 ? 200 : 150, other = f == 0 ? 150 : 200;
        int own = 0, foreign = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                own += out.data[y * out.pitch + x] == mine;
                foreign += out.data[y * out.pitch + x] == other;
            }
        // 14 columns by 16 rows, the whole blob: the split neither trims a face's region nor lets
        // the other one in.
        EXPECT_EQ(own, 14 * 16) << f;
        EXPECT_EQ(foreign, 0) << f;
    }

    // A face whose centre falls outside the mask gets an empty mask.
    t.h->faceRects[1] = FRRect{300, 300, 340, 340};
    // The moved centre (320, 320) maps to (160, 160), beyond the 64 x 64 mask. The call still
    // succeeds, and the mask stored earlier for this face must not survive.
    ASSERT_EQ(FS_SetSkinMask(t.h, -1, &mask), 0);
    FSMask out{};
    ASSERT_EQ(FS_GetSkinMask(t.h, 1, &out), 0);
    int nonZero = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            nonZero += out.data[y * out.pitch + x] != 0;
    EXPECT_EQ(nonZero, 0);

    const FSMask inverted{m.data(), 64, FRRect{10, 0, 5, 64}};
    EXPECT_EQ(FS_SetSkinMask(t.h, -1, &inverted), -2);
    // The buffer holds only 64 x 64 bytes, so the rectangle alone has to cause the refusal.
    const FSMask huge{m.data(), 64, FRRect{0, 0, 40000, 64}};
    EXPECT_EQ(FS_SetSkinMask(t.h, -1, &huge), -2);
    EXPECT_EQ(FS_SetSkinMask(t.h, 2, &mask), -2);
}

TEST(FSAccess, MergedMaskIsTheMaximumOfNearestScaledMasks)
{
    TwoFaces t;
    cv::Mat m0(64, 64, CV_8UC1), m1(32, 32, CV_8UC1);
    cv::randu(m0, 0, 256);
    cv::randu(m1, 0, 256);
    const FSMask a{m0.data, int32_t(m0.step), FRRect{0, 0, 64, 64}};
    const FSMask b{m1.data, int32_t(m1.step), FRRect{0, 0, 32, 32}};
    ASSERT_EQ(FS_SetSkinMask(t.h, 0, &a), 0);
    ASSERT_EQ(FS_SetSkinMask(t.h, 1, &b), 0);
    FSMask out{};
    ASSERT_EQ(FS_GetSkinMask(t.h, -1, &out), 0);
    ASSERT_EQ(out.rect.right, 64);
    EXPECT_EQ(out.pitch % 4, 0);
    cv::Mat up, want;
    // The smaller mask is scaled up to the larger one's size, so merged column 5, row 3 is the
    // maximum of m0 there and m1 at column 2, row 1.
    cv::resize(m1, up, cv::Size(64, 64), 0, 0, cv::INTER_NEAREST);
    cv::max(m0, up, want);
    // Wraps the returned buffer without copying, using its own pitch because rows may be padded to
    // a multiple of 4.
    const cv::Mat got(64, 64, CV_8UC1, out.data, size_t(out.pitch));
    EXPECT_EQ(cv::countNonZero(got != want), 0);
}

TEST(FSAccess, MaskBuffersThatCannotBeHad)
{
    TwoFaces t;
    std::vector<uint8_t> m(64 * 64, 30);
    const FSMask mask{m.data(), 64, FRRect{0, 0, 64, 64}};
    for (int allowed : {0, 1}) {   // the work mask, then the first region stack
        // Opened after TwoFaces is built, so setup allocates freely. With 0 the first allocation
        // fails; with 1 the first passes and the second fails. Leaving the loop body lifts the
        // limit.
        FSAllocGateScope g(allowed);
        EXPECT_EQ(FS_SetSkinMask(t.h, -1, &mask), -201) << allowed;
    }
    ASSERT_EQ(FS_SetSkinMask(t.h, 0, &mask), 0);
    ASSERT_EQ(FS_SetSkinMask(t.h, 1, &mask), 0);
    FSMask out{};
    {
        FSAllocGateScope g(0);   // the merged mask
        EXPECT_EQ(FS_GetSkinMask(t.h, -1, &out), -201);
    }
    // The same call now succeeds, so the failed merge left both stored masks intact.
    EXPECT_EQ(FS_GetSkinMask(t.h, -1, &out), 0);
    EXPECT_EQ(out.data[64 * 3 + 5], 30);
}

TEST(FSAccess, OneContextModeRefusesPerFaceMasks)
{
    // With 0x1000 added, a mask can only be set or read for all faces through -1; naming a single
    // face gives -1509.
    TwoFaces t(0x100000 | 0x1000);
    std::vector<uint8_t> m(64 * 64, 9);
    const FSMask mask{m.data(), 64, FRRect{0, 0, 64, 64}};
    EXPECT_EQ(FS_SetSkinMask(t.h, 0, &mask), -1509);
    FSMask out{};
    EXPECT_EQ(FS_GetSkinMask(t.h, 1, &out), -1509);
    ASSERT_EQ(FS_SetSkinMask(t.h, -1, &mask), 0);
    ASSERT_EQ(FS_GetSkinMask(t.h, -1, &out), 0);
    EXPECT_EQ(out.data[65], 9);
}

TEST(FSAccess, FeaturePointsAndFaceRectangles)
{
    TwoFaces t(0x100000, 1);
    // Only the face rectangle (half-thickness 1) on a grey copy of the frame.
    std::vector<uint8_t> grey(128 * 128, 0);
    __tag_IMG_OFFSCREEN g{IMG_FMT_GRAY, 128, 128, {grey.data()}, {128}};
    FS_DrawFeaturePoints(t.h, &g, -1);
    EXPECT_EQ(grey[40 * 128 + 8], 0);          // colour 0xFF has no luma
    std::vector<uint8_t> yuyv(128 * 128 * 2, 0);
    __tag_IMG_OFFSCREEN y{IMG_FMT_YUYV, 128, 128, {yuyv.data()}, {256}};
    FS_DrawFeaturePoints(t.h, &y, -1);
    // A YUYV pair is stored as Y, U, Y, V. Column 8 is even and starts its pair, so V is 3 bytes
    // on; 0xFF fills only the colour's lowest byte, which is V.
    EXPECT_EQ(yuyv[40 * 256 + 8 * 2 + 3], 0xFF);   // the rectangle corner: V of its pair
    int landmarkInk = 0;
    for (int i = 0; i < 95; ++i)
        landmarkInk += yuyv[size_t(t.p[0][i].y) * 256 + 2 * t.p[0][i].x + 0] == 0xFF;
    EXPECT_EQ(landmarkInk, 0);
    // A face index draws that face's landmarks, which -1 leaves out. The positions checked are
    // those the handle stores.
    FS_DrawFeaturePoints(t.h, &g, 0);
    for (int i = 0; i < 95; ++i)
        EXPECT_EQ(grey[size_t(t.h->landmarks[0].points[i].y) * 128 + t.h->landmarks[0].points[i].x], 0xFF) << i;
}

} // namespace
