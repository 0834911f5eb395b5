// Lipstick and gloss through the handle: the colour blend each does (the
// lipstick's intensity scale, the gloss before it, the mask clipped to the
// image), the lips' colour on a painted face under the
// adaptive mask, the settings and setters, the lip area and the tattoo's
// refusals.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "testsupport/afm_face_fixture.h"
#include "afm_yuyv_face.h"
#include "face/makeup/AFMColorByMask.h"
#include "face/makeup/AFMLipstick.h"

namespace {

struct Face
{
    AFMHandle* h = nullptr;
    afm_test::YuyvFrame frame;
    std::vector<__tag_point> pts;

    Face(int W, int H, const afm_test::FaceShape& shape, bool trackerOnly = true)
    {
        const auto full = afm_test::fullFace(shape);
        pts = trackerOnly ? afm_test::trackerOnly(full) : full;
        frame = afm_test::paintFace(W, H, full);
        AFM_InitialEngine(nullptr, &h);
        AFMImg img = frame.image();
        AFM_SetInputImage(h, &img);
        AFM_SetModelData(h, g_afmBuiltinModelData, kAFMBuiltinModelDataSize);
        AFM_SetInputFaceOutline(h, pts.data(), 95);
    }
    ~Face() { AFM_UnInitialEngine(h); }
    int64_t lipstick()
    {
        AFMImg img = frame.image();
        return AFM_LipStick(h, &img, 0, 0);
    }
};

afm_test::FaceShape shapeAt(double cx, double cy, double size, double open = 0.5)
{
    afm_test::FaceShape s;
    s.cx = cx;
    s.cy = cy;
    s.size = size;
    s.mouthOpen = open;
    return s;
}

TEST(LipStick, LipstickBlendsItsColourAtItsIntensityAfterTheGloss)
{
    // Lipstick alone is the tint (flags 5) over the cached lip mask at
    // level * 256 / 100.
    struct Case
    {
        int64_t lipstick, kernel;
    };
    const Case cases[] = {{50, 128}, {100, 256}, {1, 2}, {150, 384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lipstick);
        Face f(640, 480, shapeAt(320, 200, 400));
        AFM_SetLipStickIntensity(f.h, c.lipstick);
        AFM_SetLipGlossIntensity(f.h, 0);
        AFM_SetLipStickColor(f.h, 0x003020E0);
        auto expected = f.frame;
        ASSERT_EQ(f.lipstick(), 0);
        ASSERT_NE(f.h->lipMask.data, nullptr);
        AFMImg pub = expected.image(), img;
        AFM_TransToInteriorImgFmt(&img, &pub);
        afmImgColorByMask(&img, &f.h->lipMask, 0x003020E0, c.kernel, 5);
        EXPECT_EQ(f.frame.bytes, expected.bytes);
        if (c.lipstick >= 50) {
            EXPECT_NE(f.frame.bytes, Face(640, 480, shapeAt(320, 200, 400)).frame.bytes);
        }
    }
    // Gloss on top brightens the lips further and stays inside the lip box.
    Face plain(640, 480, shapeAt(320, 200, 400)), glossy(640, 480, shapeAt(320, 200, 400));
    for (AFMHandle* h : {plain.h, glossy.h}) {
        AFM_SetLipStickIntensity(h, 50);
        AFM_SetLipStickColor(h, 0x003020E0);
    }
    AFM_SetLipGlossIntensity(plain.h, 0);
    AFM_SetLipGlossIntensity(glossy.h, 100);
    ASSERT_EQ(plain.lipstick(), 0);
    ASSERT_EQ(glossy.lipstick(), 0);
    const AFMRect r = glossy.h->lipMask.rect;
    int64_t brighter = 0, outside = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int d = glossy.frame.luma(x, y) - plain.frame.luma(x, y);
            const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            brighter += (in && d > 0);
            outside += (!in && d != 0);
        }
    EXPECT_GT(brighter, 0);
    EXPECT_EQ(outside, 0);
}

TEST(LipStick, NothingBelowOneEverywhere)
{
    Face f(640, 480, shapeAt(320, 200, 400));
    AFM_SetLipStickIntensity(f.h, 0);
    AFM_SetLipGlossIntensity(f.h, 0);
    const auto before = f.frame.bytes;
    EXPECT_EQ(f.lipstick(), 0);
    EXPECT_EQ(f.h->lipMask.data, nullptr);
    // A smooth level alone builds the mask and draws nothing.
    AFM_SetLipSmoothIntensity(f.h, 30);
    EXPECT_EQ(f.lipstick(), 0);
    EXPECT_NE(f.h->lipMask.data, nullptr);
    EXPECT_EQ(before, f.frame.bytes);
    EXPECT_EQ(AFM_LipStick(nullptr, nullptr, 0, 0), -2);
    AFMImg img = f.frame.image();
    EXPECT_EQ(AFM_LipStick(f.h, nullptr, 0, 0), -2);
    const std::vector<__tag_point> p26(26, __tag_point{10, 10});
    AFM_SetInputFaceOutline(f.h, p26.data(), 26);
    EXPECT_EQ(AFM_LipStick(f.h, &img, 0, 0), -1203);
}

TEST(LipStick, AFailedGlossSkipsTheLipstick)
{
    Face f(640, 480, shapeAt(320, 200, 400));
    f.h->lip.glossModel = AFMModel{};
    const auto before = f.frame.bytes;
    EXPECT_EQ(f.lipstick(), -1506);
    EXPECT_EQ(before, f.frame.bytes);
    // Lips wholly outside the frame: nothing to draw.
    Face away(640, 480, shapeAt(320, -400, 300));
    const auto untouched = away.frame.bytes;
    EXPECT_EQ(away.lipstick(), 0);
    EXPECT_EQ(untouched, away.frame.bytes);
}

TEST(LipStick, TwoPlaneLipTemplatesServeAsGrey)
{
    Face f(640, 480, shapeAt(320, 200, 400));
    AFMModel two = f.h->lip.lipModel;
    two.image.format = 18;
    two.image.plane[1] = two.image.plane[0];
    two.image.pitch[1] = two.image.pitch[0];
    ASSERT_EQ(AFM_SetLipModel(f.h, &two), 0);
    EXPECT_EQ(f.h->lip.lipModel.image.format, 0x10100012u);
    AFMAreaMask m{};
    ASSERT_EQ(AFM_GetLipMask(f.h, &m), 0);
    EXPECT_NE(m.data, nullptr);
    AFMModel colour = two;
    colour.image.format = 51;
    ASSERT_EQ(AFM_SetLipModel(f.h, &colour), 0);
    EXPECT_EQ(AFM_GetLipMask(f.h, &m), -1506); // no grey template to warp
}

TEST(LipStick, LipsAcrossTheFrameEdgesAreDrawnInsideIt)
{
    // Lips across the left and the top edge: the cached mask is cut to the
    // frame, and the blend writes nothing outside it (the address sanitizer
    // watches the bytes round it) or outside the mask.
    Face f(400, 300, shapeAt(40, -80, 400));
    AFM_SetLipGlossIntensity(f.h, 0);
    const auto before = f.frame.bytes;
    ASSERT_EQ(f.lipstick(), 0);
    const AFMAreaMask& m = f.h->lipMask;
    ASSERT_NE(m.data, nullptr);
    EXPECT_GE(m.rect.left, 0);
    EXPECT_GE(m.rect.top, 0);
    EXPECT_NE(before, f.frame.bytes);
    // Pixels under a zero mask value keep their bytes.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool inMask = x >= m.rect.left && x < m.rect.right && y >= m.rect.top && y < m.rect.bottom;
            if (!inMask) {
                ASSERT_EQ(f.frame.luma(x, y), int(before[size_t(y * 800 + x * 2)])) << x << "," << y;
            }
        }
}

double lumaSpread(const afm_test::YuyvFrame& f, const cv::Mat& where)
{
    double s = 0, s2 = 0, n = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (where.at<uint8_t>(y, x)) {
                s += f.luma(x, y);
                s2 += f.luma(x, y) * f.luma(x, y);
                ++n;
            }
    return std::sqrt(s2 / n - (s / n) * (s / n));
}

TEST(LipStick, RedLipsTakeTheColourTeethStayUnderTheAdaptiveMask)
{
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full set" : "tracker places");
        Face f(640, 480, shapeAt(320, 160, 500, 0.7), !full);
        AFM_EnableAdaptiveLipMask(f.h, 1);
        AFM_SetLipGlossIntensity(f.h, 0);
        AFM_SetLipStickIntensity(f.h, 80);
        const uint32_t colour = 0x00B040C0; // R 192 G 64 B 176: a magenta pink
        AFM_SetLipStickColor(f.h, colour);
        const afm_test::YuyvFrame before = f.frame;
        ASSERT_EQ(f.lipstick(), 0);
        const AFMAreaMask& m = f.h->lipMask;
        ASSERT_NE(m.data, nullptr);
        // Inner lips (away from the outline) move toward the colour's
        // chroma.
        cv::Mat core;
        cv::erode(before.lips, core, cv::Mat::ones(9, 9, CV_8U));
        double du = 0, dv = 0, n = 0;
        const int Ucol = 128 + int(std::lround(0.5 * 176 - 0.168736 * 192 - 0.331264 * 64)) ;
        for (int y = 0; y < f.frame.height; ++y)
            for (int x = 0; x < f.frame.width; ++x)
                if (core.at<uint8_t>(y, x)) {
                    du += std::abs(f.frame.u(x, y) - Ucol) - std::abs(before.u(x, y) - Ucol);
                    dv += f.frame.v(x, y) - before.v(x, y);
                    ++n;
                }
        ASSERT_GT(n, 200);
        EXPECT_LT(du / n, -3.0); // closer to the colour's U
        const double s0 = lumaSpread(before, core), s1 = lumaSpread(f.frame, core);
        EXPECT_NEAR(s1, s0, 0.15 * s0);
        // Teeth within 1, beyond the reach of the mask's feathering (a box
        // of at most 16 pixels) from the lips.
        cv::Mat teeth;
        cv::erode(before.teeth, teeth, cv::Mat::ones(19, 19, CV_8U));
        ASSERT_GT(cv::countNonZero(teeth), 100);
        int worst = 0;
        for (int y = 0; y < f.frame.height; ++y)
            for (int x = 0; x < f.frame.width; ++x)
                if (teeth.at<uint8_t>(y, x)) {
                    worst = std::max(worst, std::abs(f.frame.luma(x, y) - before.luma(x, y)));
                    worst = std::max(worst, std::abs(f.frame.u(x, y) - before.u(x, y)));
                    worst = std::max(worst, std::abs(f.frame.v(x, y) - before.v(x, y)));
                }
        EXPECT_LE(worst, 1);
        // Outside the mask rectangle every byte is as it was (pairs at the
        // rectangle's odd edge share chroma).
        for (int y = 0; y < f.frame.height; ++y)
            for (int x = 0; x < f.frame.width; ++x) {
                if (x >= m.rect.left - 1 && x < m.rect.right + 1 && y >= m.rect.top && y < m.rect.bottom)
                    continue;
                ASSERT_EQ(f.frame.bytes[size_t(y * 1280 + 2 * x)], before.bytes[size_t(y * 1280 + 2 * x)]);
                ASSERT_EQ(f.frame.bytes[size_t(y * 1280 + 2 * x + 1)], before.bytes[size_t(y * 1280 + 2 * x + 1)]);
            }
    }
}

TEST(LipStick, LipsPastTheLeftOrTopEdgeAreColouredInPlace)
{
    // The pixels that change are the ones under the lip mask at their own
    // places: none where the mask is 0, nearly all where it is strong.
    for (const cv::Point at : {cv::Point(20, 200), cv::Point(320, -60), cv::Point(10, -70)}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        Face f(640, 480, shapeAt(at.x, at.y, 500, 0.3));
        AFM_SetLipGlossIntensity(f.h, 0);
        AFM_SetLipStickIntensity(f.h, 100);
        AFM_SetLipStickColor(f.h, 0x00FF2020);
        const afm_test::YuyvFrame before = f.frame;
        ASSERT_EQ(f.lipstick(), 0);
        const AFMAreaMask& m = f.h->lipMask;
        ASSERT_NE(m.data, nullptr);
        auto mask = [&](int x, int y) {
            if (x < m.rect.left || y < m.rect.top || x >= m.rect.right || y >= m.rect.bottom)
                return 0;
            return int(m.data[(y - m.rect.top) * m.pitch + (x - m.rect.left)]);
        };
        int64_t strong = 0, strongChanged = 0, stray = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool c = f.frame.luma(x, y) != before.luma(x, y);
                const int w = mask(x, y);
                if (w == 0 && c)
                    ++stray;
                if (w >= 200) {
                    ++strong;
                    strongChanged += c;
                }
            }
        ASSERT_GT(strong, 100);
        EXPECT_EQ(stray, 0);
        EXPECT_GT(strongChanged, strong * 9 / 10);
    }
}

TEST(LipSettings, DefaultsSettersAndCaches)
{
    Face f(640, 480, shapeAt(320, 200, 400));
    AFMHandle* h = f.h;
    EXPECT_EQ(h->lip.lipstickIntensity, 50);
    EXPECT_EQ(h->lip.glossIntensity, 50);
    EXPECT_EQ(h->lip.smoothIntensity, 0);
    EXPECT_EQ(h->lip.lipstickColour, 0x7D6EEDu);
    EXPECT_EQ(h->lip.lineColour, 0x7D6EEDu);
    EXPECT_EQ(AFM_SetLipLineIntensity(h, 7), 0);
    EXPECT_EQ(AFM_SetLipTattoosIntensity(h, 9), 0);
    EXPECT_EQ(AFM_SetLipLineColor(h, 0x123456), 0);
    EXPECT_EQ(h->lip.lineIntensity, 7);
    EXPECT_EQ(h->lip.tattooIntensity, 9);
    EXPECT_EQ(h->lip.lineColour, 0x123456u);
    for (auto set : {AFM_SetLipStickIntensity, AFM_SetLipGlossIntensity, AFM_SetLipSmoothIntensity,
                     AFM_SetLipLineIntensity, AFM_SetLipTattoosIntensity})
        EXPECT_EQ(set(nullptr, 1), -2);
    EXPECT_EQ(AFM_EnableAdaptiveLipMask(nullptr, 1), -2);

    AFMAreaMask m{};
    ASSERT_EQ(AFM_GetLipMask(h, &m), 0);
    // The same adaptive value keeps the mask; a change drops it.
    AFM_EnableAdaptiveLipMask(h, 0);
    EXPECT_EQ(h->lipMask.data, m.data);
    AFM_EnableAdaptiveLipMask(h, 1);
    EXPECT_EQ(h->lipMask.data, nullptr);
    ASSERT_EQ(AFM_GetLipMask(h, &m), 0);

    // A handed-in mask: the cached one itself changes nothing; another is
    // copied and used unfeathered.
    EXPECT_EQ(AFM_SetLipMask(h, &m), 0);
    EXPECT_EQ(h->lipMask.data, m.data);
    std::vector<uint8_t> given(64 * 20, 0);
    for (int y = 5; y < 15; ++y)
        for (int x = 10; x < 50; ++x)
            given[size_t(y * 64 + x)] = 255;
    AFMAreaMask mine{given.data(), 64, AFMRect{300, 250, 364, 270}};
    EXPECT_EQ(AFM_SetLipMask(h, &mine), 0);
    EXPECT_NE(h->lipMask.data, given.data());
    AFMAreaMask got{};
    ASSERT_EQ(AFM_GetLipMask(h, &got), 0);
    EXPECT_EQ(got.rect.left, 300);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(got.data[y * got.pitch + x], given[size_t(y * 64 + x)]);
    EXPECT_EQ(AFM_SetLipMask(h, nullptr), -2);

    // The lip template setter: refused in the seven-plus-seven mode, the
    // cache kept.
    const AFMModel lip = h->lip.lipModel;
    AFMModel pub = lip;
    pub.image.format = 17;
    ASSERT_EQ(AFM_SetLipModel(h, &pub), 0);
    EXPECT_EQ(h->lip.lipModel.image.format, 0x10100011u);
    EXPECT_EQ(h->lipMask.data, nullptr);
    ASSERT_EQ(AFM_GetLipMask(h, &got), 0);
    h->lipKeyMode = 3;
    EXPECT_EQ(AFM_SetLipModel(h, &pub), -1202);
    EXPECT_EQ(h->lipMask.data, got.data);
    h->lipKeyMode = 2;
}

TEST(LipArea, TheTemplateRectangleOnTheLips)
{
    Face f(640, 480, shapeAt(320, 200, 400));
    AFMRect r{};
    ASSERT_EQ(AFM_GetLipArea(f.h, &r), 0);
    const auto& L = f.h->lipKeyPts;
    // The template's key points lie a little outside its rectangle.
    EXPECT_NEAR(r.left, L[0].x, 6);
    EXPECT_NEAR(r.right, L[2].x, 6);
    EXPECT_LE(r.top, L[1].y);
    EXPECT_GE(r.bottom, L[3].y - 3);
    EXPECT_EQ(AFM_GetLipArea(f.h, nullptr), -2);
    f.h->lip.lipModel = AFMModel{};
    EXPECT_EQ(AFM_GetLipArea(f.h, &r), -1506);
    AFMModel five{};
    five.image.format = 0x10100011u;
    five.keyPointCount = 5;
    EXPECT_EQ(afmLipArea(L, &five, &r), -1202);
}

TEST(LipTattoo, RefusalsAndFormatsItLeavesAlone)
{
    Face f(640, 480, shapeAt(320, 200, 400));
    AFMImg img = f.frame.image();
    EXPECT_EQ(AFM_LipTattoos(f.h, &img), 0); // intensity 0: nothing
    AFM_SetLipTattoosIntensity(f.h, 100);
    EXPECT_EQ(AFM_LipTattoos(f.h, &img), -1506);
    // A framed grey-square template on an RGB frame: 0 and no change.
    const int tw = 120, th = 100;
    std::vector<uint8_t> tpl(size_t(tw * th * 3), 128);
    for (int y = 30; y < 70; ++y)
        for (int x = 20; x < 100; ++x)
            tpl[size_t((y * tw + x) * 3)] = 200;
    AFMModel tattoo{};
    tattoo.image.format = 51;
    tattoo.image.width = tw;
    tattoo.image.height = th;
    tattoo.image.plane[0] = tpl.data();
    tattoo.image.pitch[0] = tw * 3;
    tattoo.keyPoints = f.h->lip.lipModel.keyPoints;
    tattoo.keyPointCount = 6;
    ASSERT_EQ(AFM_SetLipTattoosModel(f.h, &tattoo), 0);
    std::vector<uint8_t> rgb(size_t(640 * 480 * 3), 90);
    AFMImg rgbImg{};
    rgbImg.format = 51;
    rgbImg.width = 640;
    rgbImg.height = 480;
    rgbImg.plane[0] = rgb.data();
    rgbImg.pitch[0] = 640 * 3;
    const auto before = rgb;
    EXPECT_EQ(AFM_LipTattoos(f.h, &rgbImg), 0);
    EXPECT_EQ(before, rgb);
    // On the YUYV frame the framed template changes nothing outside its
    // drawing's footprint: the overlay with 128 gives the base back.
    const auto yuyvBefore = f.frame.bytes;
    EXPECT_EQ(AFM_LipTattoos(f.h, &img), 0);
    const AFMRect lipArea = f.h->lipMask.rect;
    int64_t changedFar = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 1280; ++x)
            if ((y < lipArea.top - 2 || y >= lipArea.bottom + 2) &&
                f.frame.bytes[size_t(y * 1280 + x)] != yuyvBefore[size_t(y * 1280 + x)])
                ++changedFar;
    EXPECT_EQ(changedFar, 0);
    // An unframed template whose upper lip has no thickness (K1 on K4):
    // nothing to match, no division by it.
    tpl[0] = 10;
    const __tag_point flatUpper[6] = {{-2, 36}, {59, 40}, {120, 36}, {59, 96}, {59, 40}, {59, 66}};
    tattoo.keyPoints = flatUpper;
    ASSERT_EQ(AFM_SetLipTattoosModel(f.h, &tattoo), 0);
    EXPECT_EQ(AFM_LipTattoos(f.h, &img), 0);
    tattoo.keyPointCount = 4;
    ASSERT_EQ(AFM_SetLipTattoosModel(f.h, &tattoo), 0);
    EXPECT_EQ(AFM_LipTattoos(f.h, &img), -1202);
}

} // namespace
