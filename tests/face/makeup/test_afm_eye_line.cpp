// Eye line and eye lash through the handle on flat synthetic frames: what
// changes stays inside the area queries' rectangles, the lower lid adds to
// the upper, the right eye is the mirror of the left, the colour texture
// recolours YUYV and reports what it cannot do, and the refusals.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <vector>

#include "afm_eye_cheek_util.h"
#include "face/makeup/AFMEyeLash.h"
#include "face/makeup/AFMEyeLine.h"

namespace {

using afm_test::Frame;
using afm_test::Handle;

constexpr int kW = 640, kH = 480;

std::vector<__tag_point> face() { return afm_test::mirroredFace(kW, 300, 400); }

// A grey lid template 90 x 40 for the left eye, dark marks on 255: keys at
// the corners (5, 24), (85, 24) and the lid middle (45, 8) (lower: 45, 36).
struct LidTemplate
{
    cv::Mat plane = cv::Mat(40, 92, CV_8U, cv::Scalar(255));
    std::vector<__tag_point> keys;

    static LidTemplate line(bool lower)
    {
        LidTemplate t;
        t.fade(lower);
        t.keys = {{5, 24}, {45, lower ? 36 : 8}, {85, 24}};
        std::vector<cv::Point> arc;
        for (int x = 5; x <= 85; ++x) {
            const double u = (x - 45) / 40.0;
            arc.emplace_back(x, int(24 + (lower ? 12 : -16) * (1 - u * u)));
        }
        cv::polylines(t.plane(cv::Rect(0, 0, 90, 40)), arc, false, cv::Scalar(30), 3, cv::LINE_AA);
        return t;
    }
    static LidTemplate lash()
    {
        LidTemplate t = line(false);
        for (int x = 10; x <= 80; x += 6) {
            const double u = (x - 45) / 40.0;
            const int y = int(24 - 16 * (1 - u * u));
            cv::line(t.plane, {x, y}, {x - 3, y - 7}, cv::Scalar(0), 1, cv::LINE_AA);
        }
        return t;
    }
    // A faint frame around the marks: the kernel interpolates up to, not
    // across, the last column and row of the marked area, so marks at its
    // edge would not mirror.
    // (Kept on the template's own side of the corner row.)
    void fade(bool lower = false)
    {
        plane(lower ? cv::Rect(0, 24, 90, 16) : cv::Rect(0, 0, 90, 25)).setTo(254);
    }
    AFMModel model() const
    {
        AFMModel m{};
        m.image.format = 17;
        m.image.width = 90;
        m.image.height = 40;
        m.image.plane[0] = plane.data;
        m.image.pitch[0] = int32_t(plane.step[0]);
        m.keyPoints = keys.data();
        m.keyPointCount = int64_t(keys.size());
        return m;
    }
};

// A colour texture: alpha plane and B G R plane.
struct Texture
{
    cv::Mat alpha = cv::Mat(40, 90, CV_8U, cv::Scalar(0));
    cv::Mat bgr = cv::Mat(40, 90, CV_8UC3, cv::Scalar(255, 255, 255));
    std::vector<__tag_point> keys = {{5, 24}, {45, 8}, {85, 24}};
    Texture()
    {
        cv::ellipse(alpha, {45, 20}, {38, 8}, 0, 180, 360, cv::Scalar(255), 4);
        cv::ellipse(bgr, {45, 20}, {38, 8}, 0, 180, 360, cv::Scalar(200, 40, 60), 4);
    }
    AFMModel model() const
    {
        AFMModel m{};
        m.image.format = 52;
        m.image.width = 90;
        m.image.height = 40;
        m.image.plane[0] = alpha.data;
        m.image.pitch[0] = int32_t(alpha.step[0]);
        m.image.plane[1] = bgr.data;
        m.image.pitch[1] = int32_t(bgr.step[0]);
        m.keyPoints = keys.data();
        m.keyPointCount = int64_t(keys.size());
        return m;
    }
};

struct Lids
{
    Frame frame;
    Frame before;
    Handle h;
    LidTemplate upper = LidTemplate::line(false), lower = LidTemplate::line(true), lash = LidTemplate::lash();
    AFMModel upperM = upper.model(), lowerM = lower.model(), lashM = lash.model();

    explicit Lids(const std::vector<__tag_point>& pts = face(), bool nv21 = false)
        : frame(Frame::flat(kW, kH, nv21)), before(frame), h(frame, pts)
    {
        AFM_SetUpperEyeLineModel(h, &upperM);
        AFM_SetLowerEyeLineModel(h, &lowerM);
        AFM_SetUpperEyeLashModel(h, &lashM);
        AFM_SetLowerEyeLashModel(h, &lowerM);
        AFM_SetEyeLineColor(h, 0x202060);
        AFM_SetEyeLashColor(h, 0x101010);
        AFM_SetEyeLineIntensity(h, 80);
        AFM_SetLashIntensity(h, 90);
    }
    int64_t line()
    {
        AFMImg img = frame.image();
        return AFM_EyeLine(h, &img, 0, 0);
    }
    int64_t lashes()
    {
        AFMImg img = frame.image();
        return AFM_EyeLash(h, &img, 0, 0);
    }
    cv::Mat changed() const { return Frame::changed(frame, before); }
};

// The changed pixels outside the two rectangles (widened to pixel pairs).
int outside(const cv::Mat& changed, const int32_t* a, const int32_t* b)
{
    cv::Mat out = changed.clone();
    for (const int32_t* r : {a, b}) {
        const cv::Rect R(cv::Point(std::clamp(r[0] & ~1, 0, kW), std::clamp(r[1], 0, kH)),
                         cv::Point(std::clamp((r[2] + 1) & ~1, 0, kW), std::clamp(r[3], 0, kH)));
        out(R).setTo(0);
    }
    return cv::countNonZero(out);
}

TEST(MakeupEyeLine, PaintsInsideItsAreaAndTheLowerLidAdds)
{
    for (bool lash : {false, true}) {
        Lids up, both;
        if (lash)
            AFM_EnableLowerEyeLash(both.h, 1);
        else
            AFM_EnableLowerEyeLine(both.h, 1);
        ASSERT_EQ(lash ? up.lashes() : up.line(), 0);
        ASSERT_EQ(lash ? both.lashes() : both.line(), 0);
        int32_t A[4], B[4];
        ASSERT_EQ(lash ? AFM_GetEyeLashArea(both.h, A, B) : AFM_GetEyeLineArea(both.h, A, B), 0);
        EXPECT_EQ(outside(up.changed(), A, B), 0) << lash;
        EXPECT_EQ(outside(both.changed(), A, B), 0) << lash;
        const int nUp = cv::countNonZero(up.changed()), nBoth = cv::countNonZero(both.changed());
        EXPECT_GT(nUp, 200) << lash;
        EXPECT_GT(nBoth, nUp + 100) << lash;
        // Below the corner line only the lower lid paints.
        const auto pts = face();
        const int belowY = std::max(pts[39].y, pts[45].y) + 3;
        const cv::Rect lowBand(0, belowY, kW, kH - belowY);
        EXPECT_EQ(cv::countNonZero(up.changed()(lowBand)), 0) << lash;
        EXPECT_GT(cv::countNonZero(both.changed()(lowBand)), 50) << lash;
    }
}

TEST(MakeupEyeLine, GreyTemplatesPaintNv21Too)
{
    Lids l(face(), true);
    AFM_EnableLowerEyeLine(l.h, 1);
    ASSERT_EQ(l.line(), 0);
    ASSERT_EQ(l.lashes(), 0);
    int32_t A[4], B[4];
    ASSERT_EQ(AFM_GetEyeLineArea(l.h, A, B), 0);
    EXPECT_GT(cv::countNonZero(l.changed()), 400);
    // 4:2:0 chroma covers 2 x 2 blocks: widen the boxes by a row too.
    A[1] &= ~1; B[1] &= ~1; A[3] += 1; B[3] += 1;
    EXPECT_EQ(outside(l.changed(), A, B), 0);
}

TEST(MakeupEyeLine, RightEyeIsTheMirrorOfTheLeft)
{
    // One lid at a time: where two passes overlap, the second one's luma
    // reads the chroma the first left to the pixel pair, which the pair's
    // even pixel decides.
    for (bool lash : {false, true})
        for (bool lower : {false, true}) {
            Lids l;
            if (lower) {
                AFM_SetUpperEyeLineModel(l.h, &l.lowerM);
                AFM_SetUpperEyeLashModel(l.h, &l.lowerM);
            }
            ASSERT_EQ(lash ? l.lashes() : l.line(), 0);
            EXPECT_LE(afm_test::mirrorError(l.frame), 2) << lash << lower;
            EXPECT_GT(cv::countNonZero(l.changed()), 200);
        }
    // The marked area alone (dark pixels in a few template columns): a
    // window mirrored one column off the key points would move the marks
    // by a pixel at this 1:1 scale.
    Lids l;
    LidTemplate dots;
    dots.fade();
    dots.keys = {{5, 24}, {45, 8}, {85, 24}};
    for (int x : {20, 21, 60})
        cv::line(dots.plane, {x, 10}, {x, 30}, cv::Scalar(0));
    AFMModel m = dots.model();
    AFM_SetUpperEyeLineModel(l.h, &m);
    AFM_SetEyeLineIntensity(l.h, 100);
    ASSERT_EQ(l.line(), 0);
    EXPECT_LE(afm_test::mirrorError(l.frame), 2);
    EXPECT_GT(cv::countNonZero(l.changed()), 40);
}

TEST(MakeupEyeLine, StrongerLevelsPaintDarker)
{
    int64_t last = 0;
    for (int64_t level : {1, 50, 100}) {
        Lids l;
        AFM_SetEyeLineColor(l.h, 0);
        AFM_SetEyeLineIntensity(l.h, level);
        ASSERT_EQ(l.line(), 0);
        int64_t sum = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                sum += l.before.luma(x, y) - l.frame.luma(x, y);
        EXPECT_GT(sum, last) << level;
        last = sum;
    }
}

TEST(MakeupEyeLine, ColourTextureRecoloursYuyvInsideItsArea)
{
    Texture t;
    AFMModel tm = t.model();
    Lids l, grey;
    AFM_SetUpperEyeLineModel(l.h, &tm);
    ASSERT_EQ(l.line(), 0);
    int32_t A[4], B[4];
    ASSERT_EQ(AFM_GetEyeLineArea(l.h, A, B), 0);
    EXPECT_GT(cv::countNonZero(l.changed()), 200);
    EXPECT_EQ(outside(l.changed(), A, B), 0);
    // Left and right eyes agree in what they change, mirrored.
    const cv::Mat c = l.changed();
    cv::Mat flipped;
    cv::flip(c, flipped, 1);
    EXPECT_NEAR(cv::countNonZero(c(cv::Rect(0, 0, kW / 2, kH))), cv::countNonZero(flipped(cv::Rect(0, 0, kW / 2, kH))),
                cv::countNonZero(c) / 10);

    // The codes the texture reports now reach the caller.
    Lids two;
    t.keys.pop_back();
    AFMModel tm2 = t.model();
    AFM_SetUpperEyeLineModel(two.h, &tm2);
    EXPECT_EQ(two.line(), -1202);
    EXPECT_EQ(two.frame.bytes, two.before.bytes);
    Texture t3;
    AFMModel tm3 = t3.model();
    Lids nv(face(), true);
    AFM_SetUpperEyeLineModel(nv.h, &tm3);
    EXPECT_EQ(nv.line(), -101);
    EXPECT_EQ(nv.frame.bytes, nv.before.bytes);
    // A lower texture after a grey upper line: the upper stays drawn.
    Lids mixed;
    AFMModel bad = tm2;
    AFM_SetLowerEyeLineModel(mixed.h, &bad);
    AFM_EnableLowerEyeLine(mixed.h, 1);
    EXPECT_EQ(mixed.line(), -1202);
    EXPECT_GT(cv::countNonZero(mixed.changed()), 200);
}

TEST(MakeupEyeLine, RefusalsAndTheirCodes)
{
    {
        Lids l;
        AFMImg img = l.frame.image();
        EXPECT_EQ(AFM_EyeLine(nullptr, &img, 0, 0), -2);
        EXPECT_EQ(AFM_EyeLash(l.h, nullptr, 0, 0), -2);
        EXPECT_EQ(AFM_SetUpperEyeLineModel(l.h, nullptr), -2);
        EXPECT_EQ(AFM_SetEyeLineIntensity(nullptr, 1), -2);
    }
    {
        // 16 points give no eye points; a level of 0 asks nothing of them.
        const auto f = face();
        std::vector<__tag_point> p16(f.begin() + 39, f.begin() + 55);
        Lids l(p16);
        EXPECT_EQ(l.line(), -1203);
        EXPECT_EQ(l.lashes(), -1203);
        AFM_SetEyeLineIntensity(l.h, 0);
        AFM_SetLashIntensity(l.h, -5);
        EXPECT_EQ(l.line(), 0);
        EXPECT_EQ(l.lashes(), 0);
        EXPECT_EQ(l.frame.bytes, l.before.bytes);
    }
    {
        Lids l;
        AFMModel none{};
        AFM_SetUpperEyeLashModel(l.h, &none);
        EXPECT_EQ(l.lashes(), -1506);
        EXPECT_EQ(l.frame.bytes, l.before.bytes);
    }
    for (bool lash : {false, true}) {
        // Lower lid on, no lower template: the upper lid is painted.
        Lids l;
        AFMModel none{};
        if (lash) {
            AFM_SetLowerEyeLashModel(l.h, &none);
            AFM_EnableLowerEyeLash(l.h, 1);
        } else {
            AFM_SetLowerEyeLineModel(l.h, &none);
            AFM_EnableLowerEyeLine(l.h, 1);
        }
        EXPECT_EQ(lash ? l.lashes() : l.line(), -1506) << lash;
        EXPECT_GT(cv::countNonZero(l.changed()), 200) << lash;
    }
    {
        Lids l;
        l.upperM.image.format = 18;
        AFM_SetUpperEyeLineModel(l.h, &l.upperM);
        EXPECT_EQ(l.line(), -1502);
        l.upperM = l.upper.model();
        l.upper.keys.push_back({1, 1});
        l.upperM = l.upper.model();
        AFM_SetUpperEyeLineModel(l.h, &l.upperM);
        EXPECT_EQ(l.line(), -1202);
        EXPECT_EQ(l.frame.bytes, l.before.bytes);
    }
    {
        Lids l(std::vector<__tag_point>(95, __tag_point{0, 0}));
        EXPECT_EQ(l.line(), -1202);
        EXPECT_EQ(l.lashes(), -1202);
        EXPECT_EQ(l.frame.bytes, l.before.bytes);
        std::vector<__tag_point> line(95);
        for (int i = 0; i < 95; ++i)
            line[size_t(i)] = __tag_point{10 + 5 * i, 10 + 3 * i};
        Lids c(line);
        EXPECT_EQ(c.line(), -1202);
        EXPECT_EQ(c.lashes(), -1202);
    }
    {
        // The left eye over the frame's centre, 6000 pixels wide.
        afm_test::FaceShape big;
        big.size = 30000;
        big.cx = 320 + 0.2 * big.size;
        big.cy = 240 + 0.15 * big.size;
        Lids l(afm_test::fullFace(big));
        EXPECT_EQ(l.line(), -201);
        EXPECT_EQ(l.lashes(), -201);
    }
}

TEST(MakeupEyeLine, AreaQueriesReportTheirCodesInOrder)
{
    Lids l;
    int32_t A[4] = {7, 7, 7, 7}, B[4] = {7, 7, 7, 7};
    LidTemplate fourKeys = LidTemplate::lash();
    fourKeys.keys.push_back({1, 1});
    AFMModel four = fourKeys.model();
    AFM_SetUpperEyeLashModel(l.h, &four);
    EXPECT_EQ(AFM_GetEyeLashArea(l.h, A, B), -1202);
    EXPECT_EQ(A[0], 7);
    EXPECT_EQ(B[3], 7);
    AFM_SetUpperEyeLineModel(l.h, &four);
    EXPECT_EQ(AFM_GetEyeLineArea(l.h, A, B), -1505);
    AFM_SetUpperEyeLashModel(l.h, &l.lashM);
    AFM_SetLowerEyeLashModel(l.h, &four);
    EXPECT_EQ(AFM_GetEyeLashArea(l.h, A, B), -1505);
    EXPECT_NE(A[0], 7) << "the upper rectangles are written first";
    // Right is left mirrored.
    AFM_SetLowerEyeLashModel(l.h, &l.lowerM);
    ASSERT_EQ(AFM_GetEyeLashArea(l.h, A, B), 0);
    EXPECT_NEAR(B[0], kW - A[2], 1);
    EXPECT_NEAR(B[2], kW - A[0], 1);
    EXPECT_EQ(AFM_GetEyeLashArea(l.h, nullptr, B), -2);
}

TEST(MakeupEyeLine, FacesAtTheFrameEdgesRunClean)
{
    for (const auto& [cx, cy] : std::vector<std::pair<double, double>>{{10, 60}, {630, 60}, {40, 470}, {600, 450}}) {
        afm_test::FaceShape f;
        f.cx = cx;
        f.cy = cy;
        f.size = 400;
        Lids l(afm_test::trackerOnly(afm_test::fullFace(f)));
        AFM_EnableLowerEyeLine(l.h, 1);
        AFM_EnableLowerEyeLash(l.h, 1);
        EXPECT_EQ(l.line(), 0) << cx << "," << cy;
        EXPECT_EQ(l.lashes(), 0) << cx << "," << cy;
        Texture t;
        AFMModel tm = t.model();
        AFM_SetUpperEyeLineModel(l.h, &tm);
        EXPECT_EQ(l.line(), 0) << cx << "," << cy;
    }
}

} // namespace
