// Shine removal of one face: the mask and label helpers by hand, and
// specular spots on synthetic faces: a spot on the cheek loses at least
// 30 % of its excess over the skin; spots touching the outline, inside the
// mouth quad or of at most 9 working pixels stay; level and area 0 and a
// dark face change nothing; the layouts handled and refused.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/skin/FRShine.h"

#include "fr_skin_test_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using skintest::Image;
using skintest::Mask;

struct Spot
{
    double x, y, r;
};

// A face of flat skin (luma 170) in an ellipse, with bright spots; its
// skin mask at 4 pixels a cell.
struct ShineFace
{
    int w, h, f = 4;
    int skin;
    std::vector<Spot> spots;
    ShineFace(int w_, int h_, int skin_, std::vector<Spot> s) : w(w_), h(h_), skin(skin_), spots(std::move(s)) {}
    bool inFace(double x, double y) const
    {
        const double cx = w * 0.5, cy = h * 0.5, rx = w * 0.4, ry = h * 0.45;
        return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0;
    }
    int spotAt(double x, double y) const
    {
        for (size_t i = 0; i < spots.size(); ++i)
            if ((x - spots[i].x) * (x - spots[i].x) + (y - spots[i].y) * (y - spots[i].y) <= spots[i].r * spots[i].r)
                return int(i);
        return -1;
    }
    void paint(FRImg* img) const
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t Y = inFace(x, y) ? uint32_t(skin) : 60u, U = 110, V = 160;
                if (spotAt(x, y) >= 0) {
                    Y = 245;
                    U = 124;
                    V = 140;
                }
                FRImgSetPixel(img, x, y, Y << 16 | U << 8 | V);
            }
    }
    void paintMask(Mask* m) const
    {
        for (int y = 0; y < m->m.height; ++y)
            for (int x = 0; x < m->m.width; ++x)
                m->at(x, y) = inFace((x + 0.5) * f, (y + 0.5) * f) ? 250 : 0;
    }
    // The spot's mean luma over the skin's.
    double excess(const Image& img, int i) const
    {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (spotAt(x, y) == i) {
                    sum += img.luma(x, y);
                    ++n;
                }
        return n ? sum / n - skin : 0;
    }
};

} // namespace

TEST(FRShineHelpers, LabelsAndMeansByHand)
{
    Mask m(6, 4);
    const uint8_t values[24] = {0, 10, 16, 200, 255, 15, 3, 40, 0, 0, 17, 16, 0, 0, 0, 0, 0, 0, 99, 1, 2, 3, 4, 5};
    std::memcpy(m.m.data, values, 6);
    for (int y = 0; y < 4; ++y)
        std::memcpy(m.m.data + y * m.m.pitch, values + 6 * y, 6);
    m.m.valid = {0, 0, 6, 2};
    EXPECT_EQ(FRTrans2SkinVal(&m.m, 16), 6);
    EXPECT_EQ(m.at(1, 0), 0);
    EXPECT_EQ(m.at(2, 0), 128);
    EXPECT_EQ(m.at(0, 3), 99);   // outside the rectangle

    // Means above 100 under a label, on a block twice the mask's size.
    std::vector<uint8_t> bytes(size_t(12 * 8), 90);
    FRBlock B{bytes.data(), 0x10, 12, 8, 12, 0};
    Mask lab(6, 4, 128);
    bytes[0] = 200;             // mask (0, 0)
    bytes[2] = 150;             // mask (1, 0)
    bytes[1] = 255;             // not sampled
    EXPECT_EQ(FRMidBrightByMask(&B, &lab.m, 128), (200 + 150) / 2);
    EXPECT_EQ(FRMidBrightByMask(&B, &lab.m, 7), 0);
    FRReflectMaskBySkin(&B, &lab.m, 128, 200, 160);
    EXPECT_EQ(lab.at(0, 0), 200);
    EXPECT_EQ(lab.at(1, 0), 128);
    FRReflectMaskBySkin_Spec(&B, &lab.m, 128, 202, 100, 64);
    EXPECT_EQ(lab.at(1, 0), 202);
    EXPECT_EQ(lab.at(2, 0), 64);
    EXPECT_EQ(lab.at(0, 0), 200);
}

TEST(FRShineHelpers, EnclosureTest)
{
    // A spot in skin: enclosed. Touching the frame, or next to other
    // labels: not.
    Mask m(20, 20, 128);
    for (int y = 8; y < 11; ++y)
        for (int x = 8; x < 11; ++x)
            m.at(x, y) = 201;
    EXPECT_EQ(FRIsReflectArea(&m.m, 128, 201), 1);
    for (int y = 8; y < 11; ++y)
        m.at(11, y) = 0;
    // 3 foreign neighbours against 9 skin ones: 3 < 9 / 8 fails.
    EXPECT_EQ(FRIsReflectArea(&m.m, 128, 201), 0);
    Mask edge(10, 10, 128);
    edge.at(0, 5) = edge.at(1, 5) = 201;
    EXPECT_EQ(FRIsReflectArea(&edge.m, 128, 201), 0);
}

TEST(FRShineHelpers, RimColourAndTheFurtherTests)
{
    // The chroma of a 6 x 6 region pulled toward its rim's mean.
    Mask region(10, 10, 128);
    for (int y = 2; y < 8; ++y)
        for (int x = 2; x < 8; ++x)
            region.at(x, y) = 203;
    std::vector<uint8_t> c(100, 100);
    for (int y = 2; y < 8; ++y)
        for (int x = 2; x < 8; ++x)
            c[size_t(y * 10 + x)] = (x == 2 || x == 7 || y == 2 || y == 7) ? 120 : 160;
    FRBlock ch{c.data(), 0x10, 10, 10, 10, 0};
    ASSERT_EQ(FRDereflectFaceGray(nullptr, &ch, &region.m, 203), 0);
    EXPECT_EQ(c[size_t(4 * 10 + 4)], (5 * 120 + 3 * 160) >> 3);
    EXPECT_EQ(c[size_t(2 * 10 + 2)], (5 * 120 + 3 * 120) >> 3);
    EXPECT_EQ(c[0], 100);
    // Fewer than 17 pixels in the view: nothing.
    Mask tiny(4, 4, 203);
    std::vector<uint8_t> t(16, 50);
    FRBlock tb{t.data(), 0x10, 4, 4, 4, 0};
    ASSERT_EQ(FRDereflectFaceGray(nullptr, &tb, &tiny.m, 203), 0);
    EXPECT_EQ(t[5], 50);

    // A bright flat spot surrounded by darker skin passes the luminance
    // test; a spot as dark as its surroundings does not.
    std::vector<uint8_t> y(100, 120);
    for (int yy = 2; yy < 8; ++yy)
        for (int x = 2; x < 8; ++x)
            y[size_t(yy * 10 + x)] = 200;
    FRBlock Y{y.data(), 0x10, 10, 10, 10, 0};
    Mask spot(10, 10, 128);
    for (int yy = 2; yy < 8; ++yy)
        for (int x = 2; x < 8; ++x)
            spot.at(x, yy) = 203;
    spot.m.valid = {2, 2, 8, 8};
    EXPECT_EQ(FRIsReflectAreaByLumin(&spot.m, 203, &Y), 0);   // the rim's Laplacian is large
    std::fill(y.begin(), y.end(), uint8_t(120));
    EXPECT_EQ(FRIsReflectAreaByLumin(&spot.m, 203, &Y), 0);   // no brighter than outside
    spot.m.valid = {2, 2, 4, 8};
    EXPECT_EQ(FRIsReflectAreaByLumin(&spot.m, 203, &Y), 1);   // too narrow to judge

    // Bright holes: enclosed zero components above the threshold fill.
    Mask holes(8, 8, 128);
    holes.at(3, 3) = holes.at(4, 3) = 0;   // enclosed
    holes.at(0, 6) = 0;                    // on the frame
    std::vector<uint8_t> lum(64, 230);
    FRBlock L{lum.data(), 0x10, 8, 8, 8, 0};
    ASSERT_EQ(FRFillBrightHole(nullptr, &holes.m, &L, 77, 200), 0);
    EXPECT_EQ(holes.at(3, 3), 77);
    EXPECT_EQ(holes.at(4, 3), 77);
    EXPECT_EQ(holes.at(0, 6), 0);

    // Shrinking: the rim becomes the new label, the rectangle one smaller.
    Mask s(8, 8, 203);
    ASSERT_EQ(FRShinkMask(nullptr, &s.m, 203, 128), 0);
    EXPECT_EQ(s.at(0, 0), 128);
    EXPECT_EQ(s.at(3, 3), 203);
    EXPECT_EQ(s.m.valid.left, 1);
    EXPECT_EQ(s.m.valid.right, 7);
}

// Spots of a face: on the cheek, touching the outline, in the mouth, and
// one of 2 x 2 working pixels; in YUYV, I420 and NV21.
TEST(FRShine, SpotsOnTheCheekFadeOthersStay)
{
    const int w = 320, h = 320;
    const ShineFace face(w, h, 170,
                         {{110, 150, 9}, {160, 20, 8}, {160, 245, 6}, {215, 150, 1.5}});
    // The mouth quad (95 points: 75, 78, 81, 84) around the third spot.
    std::vector<__tag_point> points(95, __tag_point{0, 0});
    points[75] = {120, 245};
    points[78] = {160, 215};
    points[81] = {200, 245};
    points[84] = {160, 275};
    for (const uint32_t format : {FR_FMT_YUYV, FR_FMT_YUV420Planar, FR_FMT_YUV420VU}) {
        Image img(format, w, h);
        face.paint(&img.img);
        const double before[4] = {face.excess(img, 0), face.excess(img, 1), face.excess(img, 2), face.excess(img, 3)};
        Mask mask(w / 4, h / 4);
        face.paintMask(&mask);
        ASSERT_EQ(FRFaceDereflect(nullptr, &img.img, &mask.m, 100, 45, points.data(), 95), 0) << std::hex << format;
        EXPECT_LE(face.excess(img, 0), 0.7 * before[0]) << std::hex << format;
        EXPECT_GE(face.excess(img, 1), 0.95 * before[1]) << "touching the outline " << std::hex << format;
        EXPECT_GE(face.excess(img, 2), 0.95 * before[2]) << "in the mouth " << std::hex << format;
        EXPECT_GE(face.excess(img, 3), 0.95 * before[3]) << "tiny " << std::hex << format;
        // The skin far from the spots keeps its luma.
        EXPECT_EQ(img.luma(160, 120), 170);
        // Without the landmarks nothing marks the mouth: its spot fades too.
        Image open(format, w, h);
        face.paint(&open.img);
        ASSERT_EQ(FRFaceDereflect(nullptr, &open.img, &mask.m, 100, 45, nullptr, 0), 0);
        EXPECT_LE(face.excess(open, 2), 0.7 * before[2]) << std::hex << format;
    }
}

TEST(FRShine, NothingToDo)
{
    const int w = 160, h = 160;
    const ShineFace face(w, h, 170, {{60, 80, 8}});
    Image img(FR_FMT_YUYV, w, h);
    face.paint(&img.img);
    const auto before = img.pixels();
    Mask mask(w / 4, h / 4);
    face.paintMask(&mask);
    EXPECT_EQ(FRFaceDereflect(nullptr, &img.img, &mask.m, 0, 45, nullptr, 0), 0);
    EXPECT_EQ(FRFaceDereflect(nullptr, &img.img, &mask.m, 100, 0, nullptr, 0), 0);
    EXPECT_EQ(img.pixels(), before);
    // A dark face has no shine to remove.
    const ShineFace dark(w, h, 90, {{60, 80, 8}});
    Image d(FR_FMT_YUYV, w, h);
    dark.paint(&d.img);
    const auto darkBefore = d.pixels();
    EXPECT_EQ(FRFaceDereflect(nullptr, &d.img, &mask.m, 100, 45, nullptr, 0), 0);
    EXPECT_EQ(d.pixels(), darkBefore);
    // An empty mask; a 4:4:4 layout; levels above 100 act as 100.
    Mask empty(w / 4, h / 4);
    EXPECT_EQ(FRFaceDereflect(nullptr, &img.img, &empty.m, 100, 45, nullptr, 0), -1003);
    Image full(FR_FMT_YUV444Planar, w, h);
    face.paint(&full.img);
    EXPECT_EQ(FRFaceDereflect(nullptr, &full.img, &mask.m, 100, 45, nullptr, 0), -101);
    Image a(FR_FMT_YUYV, w, h), b(FR_FMT_YUYV, w, h);
    face.paint(&a.img);
    face.paint(&b.img);
    ASSERT_EQ(FRFaceDereflect(nullptr, &a.img, &mask.m, 100, 45, nullptr, 0), 0);
    ASSERT_EQ(FRFaceDereflect(nullptr, &b.img, &mask.m, 1000, 4500, nullptr, 0), 0);
    EXPECT_EQ(a.pixels(), b.pixels());
}

TEST(FRShine, FacesAtTheFrameEdgesRunClean)
{
    const int w = 200, h = 160;
    for (const double cx : {0.0, 1.0}) {
        ShineFace face(w, h, 175, {{cx * (w - 20) + 10, 80, 6}});
        Image img(FR_FMT_YUYV, w, h);
        face.paint(&img.img);
        Mask mask(w / 4, h / 4);
        for (int y = 0; y < mask.m.height; ++y)
            for (int x = 0; x < mask.m.width; ++x)
                mask.at(x, y) = (cx == 0 ? x < 20 : x >= 30) ? 250 : 0;
        EXPECT_EQ(FRFaceDereflect(nullptr, &img.img, &mask.m, 100, 45, nullptr, 0), 0);
    }
}
