// Eye shadow, sparkle and glitter through the handle on flat synthetic
// frames: the lower lid moves only what lies below the corner line, the
// lids mirror each other, sparkle and glitter show on YUYV only, the
// two-point extension and the sparkle arithmetic by their examples, and the
// refusals.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <vector>

#include "afm_eye_cheek_util.h"
#include "face/makeup/AFMDeform.h"
#include "face/makeup/AFMEyeShadow.h"
#include "face/makeup/AFMMem.h"
#include "face/makeup/AFMTemplateKit.h"

namespace {

using afm_test::Frame;
using afm_test::GreyTemplate;
using afm_test::Handle;

// The mirror checks rest on this width: column x is compared with column kW - 1 - x, and the left
// edge of one eye's area with kW minus the right edge of the other's.
constexpr int kW = 640, kH = 480;

// A four-point lid template: corners (10, 60) and (150, 60), upper lid
// (80, 10), lower lid (80, 85); dense above the corner line, light below.
GreyTemplate lidTemplate(int planes = 1)
{
    GreyTemplate t;
    t.width = 160;
    t.height = 100;
    t.planes = planes;
    for (int i = 0; i < planes; ++i) {
        // The centre row and the peak shift with i, 48 and 230 for plane 0 but 54 and 170 for
        // plane 3, so the planes differ and drawing one in place of another can show.
        cv::Mat m = afm_test::blob(t.width, t.height, 80, 48 + 2 * i, 78, 46, 230 - 20 * i);
        // Row 50 still keeps its full value; from there the factor falls by 0.01 a row, down to
        // 0.51 in row 99. The cast drops the fraction.
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x)
                m.at<uint8_t>(y, x) = uint8_t(m.at<uint8_t>(y, x) * (y < 50 ? 1.0 : 1.0 - (y - 50) / 100.0));
        t.plane.push_back(m);
    }
    // The order is corner, upper lid, corner, lower lid, as in the handle's eye key points
    // (landmarks 39, 42, 45, 48 for eye A), so template and eye points pair up by index.
    t.keys = {{10, 60}, {80, 10}, {150, 60}, {80, 85}};
    return t;
}

std::vector<__tag_point> face() { return afm_test::mirroredFace(kW, 300, 400); }

// One drawing set-up: the frame, an untouched copy, the handle and the shadow template. Members
// are built in the order declared here, so before has to follow frame, and model has to follow
// tpl, from which it is made; AFMModel holds bare pointers to pixels and key points, so tpl must
// live as long as model is in use.
struct Shadow
{
    Frame frame;
    Frame before;
    Handle h;
    GreyTemplate tpl;
    AFMModel model;

    explicit Shadow(const std::vector<__tag_point>& pts = face(), bool nv21 = false, int planes = 1,
                    bool modelData = true)
        : frame(Frame::flat(kW, kH, nv21)), before(frame), h(frame, pts, modelData), tpl(lidTemplate(planes)),
          model(tpl.model())
    {
        AFM_SetEyeShadowModel(h, &model);
        // Four different colours and falling levels let a mix-up between planes show. Four is also
        // the largest count the setters take; five is refused with -1507. They are set for
        // one-plane templates too.
        const uint32_t colours[4] = {0x6040A0, 0x30A060, 0xA06030, 0x505050};
        const int64_t levels[4] = {80, 60, 40, 20};
        AFM_SetEyeShadowMultiColor(h, colours, 4);
        AFM_SetEyeShadowMultiIntensity(h, levels, 4);
    }
    // Draws into frame itself, so a second run would start from the made-up picture. Comparisons
    // go against before.
    int64_t run()
    {
        AFMImg img = frame.image();
        return AFM_EyeShadow(h, &img, 0, 0);
    }
};

TEST(MakeupEyeShadow, StrengthsAndDerivedPointsFollowTheirRules)
{
    // At level 50 the strength is half of 217 with the fraction dropped, 108. The glitter strength
    // is lower at the same level, 179 against 217.
    EXPECT_EQ(afmEyeShadowStrength(100), 217);
    EXPECT_EQ(afmEyeShadowStrength(50), 108);
    EXPECT_EQ(afmEyeGlitterStrength(100), 179);
    struct Case { __tag_point a, b, d; };
    // The derived point is the middle of a and b moved sideways by half their distance: (10, 20)
    // and (30, 20) have the middle (20, 20) and half distance 10, giving (20, 10). Swapping a and
    // b puts it on the other side, as the first two rows show. An odd span of 3 gives 1 and -1,
    // both cut toward zero.
    const std::vector<Case> cases = {
        {{0, 0}, {2, 0}, {1, -1}}, {{2, 0}, {0, 0}, {1, 1}}, {{0, 0}, {3, 0}, {1, -1}}, {{10, 20}, {30, 20}, {20, 10}}};
    for (const Case& c : cases) {
        const __tag_point d = afm_detail::derivedPoint(c.a, c.b);
        EXPECT_EQ(d.x, c.d.x);
        EXPECT_EQ(d.y, c.d.y);
    }
}

TEST(MakeupEyeShadow, TwoPointTemplatesTakeTheStandardEyesLids)
{
    Frame f = Frame::flat(64, 64);
    // No landmarks are needed here; the handle serves to get the standard eye out of the model
    // data.
    Handle h(f, {});
    const __tag_point two[2] = {{0, 50}, {200, 50}};
    __tag_point four[4];
    ASSERT_EQ(afmExtendShadowKeyPts(two, &h.h->standardEyeModel, four), 0);
    // The corners pass through to places 0 and 2. The upper point equals the derived point of the
    // corners, the middle (100, 50) raised by half of 200. The lower point, 3 left of the middle
    // and 31 below the line, depends on the standard eye.
    const __tag_point want[4] = {{0, 50}, {100, -50}, {200, 50}, {97, 81}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(four[i].x, want[i].x) << i;
        EXPECT_EQ(four[i].y, want[i].y) << i;
    }
    // An all-zero model has no eye to take lids from, so the extension fails instead of making
    // points up.
    AFMModel none{};
    EXPECT_EQ(afmExtendShadowKeyPts(two, &none, four), -1504);
}

TEST(MakeupEyeShadow, SparkleRaiseAndMaskByTheirExamples)
{
    // A value above the pattern goes up, here by 39 at level 50; at level 0 it stays at 200, and a
    // large raise stops at 255.
    EXPECT_EQ(afmEyeSparkleRaise(200, 100, 50), 239);
    EXPECT_EQ(afmEyeSparkleRaise(90, 100, 50), 90);  // below the pattern: left alone
    EXPECT_EQ(afmEyeSparkleRaise(250, 128, 100), 255);
    EXPECT_EQ(afmEyeSparkleRaise(200, 100, 0), 200);
    const int64_t s[4] = {179, 179, 179, 179};
    const uint8_t dense[4] = {255, 255, 255, 255};
    EXPECT_EQ(afmEyeSparkleMaskValue(dense, 1, 129, s), 0); // a light pattern pixel never sparkles
    // One dense plane over a pattern value of 0 gives 255 * 179 >> 8 = 178. Four such planes add
    // up to 712, which the next check expects capped at 255.
    EXPECT_EQ(afmEyeSparkleMaskValue(dense, 1, 0, s), (255 * 255 / 255 * 179) >> 8);
    EXPECT_EQ(afmEyeSparkleMaskValue(dense, 4, 0, s), 255); // four dense planes saturate
    // A plane value equal to the pattern value gives no sparkle, even though 100 is dark enough to
    // pass the limit that stops 129.
    const uint8_t same[1] = {100};
    EXPECT_EQ(afmEyeSparkleMaskValue(same, 1, 100, s), 0);
}

TEST(MakeupEyeShadow, MovingTheLowerLidChangesOnlyBelowTheCornerLine)
{
    auto pts = face();
    Shadow a(pts);
    // Landmark 48 is eye A's lower lid. It moves after a was built, so the two set-ups differ in
    // this one point.
    pts[48].y += 5;
    Shadow b(pts);
    ASSERT_EQ(a.run(), 0);
    ASSERT_EQ(b.run(), 0);
    const __tag_point P0 = pts[39], P2 = pts[45];
    int below = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (a.frame.luma(x, y) == b.frame.luma(x, y))
                continue;
            // The side of the corner line a pixel lies on. With corners (100, 100) and (180, 100),
            // pixel (140, 101) gives 1 * 80 = 80, a pixel on the line gives 0 and one above it a
            // negative value. A changed pixel on the line itself therefore fails too.
            const int64_t C = int64_t(x - P0.x) * (P0.y - P2.y) + int64_t(y - P0.y) * (P2.x - P0.x);
            EXPECT_GT(C, 0) << x << "," << y;
            ++below;
        }
    // Without this count two identical pictures would pass the loop above.
    EXPECT_GT(below, 20);
}

// The largest luma difference to the mirror image away from the eye
// openings (the eye masks, made by their own builder, are cut out of every
// layer; their edges are steep).
int mirrorErrorOffEyes(const Frame& f, AFMHandle* h)
{
    AFMAreaMask ea{}, eb{};
    // 1000 is beyond any luma difference, which ends at 255, so a failed mask call fails the
    // caller's limit of 2.
    if (AFM_GetEyeMask(h, &ea, &eb) != 0)
        return 1000;
    cv::Mat eyes = cv::Mat::zeros(f.height, f.width, CV_8U);
    // The mask rectangles can reach past the frame, so the loops are clipped to it, while the data
    // index stays relative to the mask's own rectangle and pitch.
    for (const AFMAreaMask* m : {&ea, &eb})
        for (int y = std::max(m->rect.top, 0); y < std::min(m->rect.bottom, f.height); ++y)
            for (int x = std::max(m->rect.left, 0); x < std::min(m->rect.right, f.width); ++x)
                if (m->data[(y - m->rect.top) * m->pitch + (x - m->rect.left)] != 0) {
                    eyes.at<uint8_t>(y, x) = 255;
                    // The mirrored pixel is left out as well, because the comparison below reads
                    // both halves of a pair.
                    eyes.at<uint8_t>(y, f.width - 1 - x) = 255;
                }
    // Grows the cut-out by two pixels to each side, which takes in the steep mask edges.
    cv::dilate(eyes, eyes, cv::Mat::ones(5, 5, CV_8U));
    int worst = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (eyes.at<uint8_t>(y, x) == 0)
                worst = std::max(worst, std::abs(f.luma(x, y) - f.luma(f.width - 1 - x, y)));
    return worst;
}

// Smooth stand-ins for the built-in sparkle pattern and glitter template:
// the specks of those sit on single pixels, where the half-pixel rounding
// of the corners' derived point shows.
struct SmoothLayers
{
    cv::Mat pattern = cv::Mat(100, 160, CV_8U, cv::Scalar(40));
    cv::Mat glitter = afm_test::blob(256, 184, 128, 120, 110, 60, 200);
    // Both corners lie 103 columns from column 128, the blob's centre, so the glitter is balanced
    // around the middle of the eye.
    __tag_point glitterKeys[2] = {{25, 170}, {231, 170}};
    void install(AFMHandle* h)
    {
        AFMModel p{}, g{};
        p.image.format = 17;
        p.image.width = pattern.cols;
        p.image.height = pattern.rows;
        p.image.plane[0] = pattern.data;
        p.image.pitch[0] = int32_t(pattern.step[0]);
        // This brings over the format; size, pointer and pitch must then all be replaced, since
        // the pattern's pitch of 160 would shear a glitter plane 256 wide.
        g.image = p.image;
        g.image.width = glitter.cols;
        g.image.height = glitter.rows;
        g.image.plane[0] = glitter.data;
        g.image.pitch[0] = int32_t(glitter.step[0]);
        g.keyPoints = glitterKeys;
        g.keyPointCount = 2;
        AFM_SetEyeSparkleModel(h, &p);
        AFM_SetEyeGlitterModel(h, &g);
    }
};

TEST(MakeupEyeShadow, LidsMirrorEachOtherInAllThreeLayers)
{
    for (int planes : {1, 4}) {
        Shadow s(face(), false, planes);
        SmoothLayers smooth;
        smooth.install(s.h);
        const int64_t sparkle[4] = {60, 30, 20, 10};
        AFM_SetEyeSparkleMultiIntensity(s.h, sparkle, 4);
        ASSERT_EQ(s.run(), 0);
        EXPECT_LE(mirrorErrorOffEyes(s.frame, s.h), 2) << planes;
        // An untouched flat frame is symmetrical too, so the test also asks for a real amount of
        // drawing.
        EXPECT_GT(cv::countNonZero(Frame::changed(s.frame, s.before)), 2000);
    }
}

TEST(MakeupEyeShadow, SparkleAndGlitterShowOnYuyvOnlyTheShadowOnBoth)
{
    for (bool nv21 : {false, true}) {
        Shadow with(face(), nv21), without(face(), nv21);
        // Sparkle keeps its default level in both set-ups, so any difference between them comes
        // from the glitter.
        AFM_SetEyeGlitterIntensity(without.h, 0);
        ASSERT_EQ(with.run(), 0);
        ASSERT_EQ(without.run(), 0);
        // The comparison has to equal nv21: the same bytes on NV21, different bytes on YUYV.
        EXPECT_EQ(with.frame.bytes == without.frame.bytes, nv21) << "glitter, nv21 " << nv21;
        EXPECT_GT(cv::countNonZero(Frame::changed(without.frame, without.before)), 2000) << nv21;

        // Sparkle alone on a fresh frame.
        Frame f = Frame::flat(kW, kH, nv21), g = f;
        // The inner functions take the interior image description. img still points at the pixels
        // of f, so the sparkle lands in f while g keeps the flat frame.
        AFMImg pub = f.image(), img;
        AFM_TransToInteriorImgFmt(&img, &pub);
        AFMAreaMask eyeA{}, eyeB{};
        ASSERT_EQ(AFM_GetEyeMask(with.h, &eyeA, &eyeB), 0);
        const AFMEyeShadowEyes eyes{{&eyeA, &eyeB}, {with.h.h->eyeKeyPtsA, with.h.h->eyeKeyPtsB}, nullptr, nullptr};
        // The pattern has the template's size, 160 by 100, and its value 40 is below 129, at which
        // the mask example gives no sparkle.
        AFMImg sized{};
        ASSERT_EQ(afmImgCreate(nullptr, &sized, kAFMGrey8, 160, 100), 0);
        afmImgSet(&sized, 40);
        AFMModel shadow = with.model;
        AFM_TransToInteriorImgFmt(&shadow.image, &with.model.image);
        const int64_t levels[4] = {100, 0, 0, 0};
        ASSERT_EQ(afmEyeSparkle(nullptr, &img, &eyes, &shadow, &sized, levels), 0);
        afmImgRelease(nullptr, &sized);
        EXPECT_EQ(f.bytes == g.bytes, nv21) << "sparkle, nv21 " << nv21;
    }
}

TEST(MakeupEyeShadow, SerialAndTwoItemFormsDrawTheSame)
{
    Shadow a(face(), false, 2), b(face(), false, 2);
    // a keeps the default, multi-threading on, so the byte comparison sets the split work against
    // the serial work.
    AFM_EnableMultiThread(b.h, 0);
    ASSERT_EQ(a.run(), 0);
    ASSERT_EQ(b.run(), 0);
    EXPECT_EQ(a.frame.bytes, b.frame.bytes);
}

TEST(MakeupEyeShadow, TwoPointTemplateDrawsAndReportsItsArea)
{
    Shadow s;
    GreyTemplate t = lidTemplate();
    t.keys = {{10, 60}, {150, 60}};
    // Made after the keys were replaced, because the model carries the key pointer and count.
    // s.model keeps its four points for the last check.
    AFMModel m = t.model();
    AFM_SetEyeShadowModel(s.h, &m);
    ASSERT_EQ(s.run(), 0);
    EXPECT_LE(mirrorErrorOffEyes(s.frame, s.h), 2);
    int32_t A[4], B[4];
    ASSERT_EQ(AFM_GetEyeShadowArea(s.h, A, B), 0);
    const auto pts = face();
    // With two corners the area comes from three points: the template's third point is (80, 60 -
    // 70) = (80, -10). The expected area is the template rectangle carried over by the map that
    // takes these three points to the eye's three.
    const __tag_point k[3] = {{10, 60}, {150, 60}, afm_detail::derivedPoint({10, 60}, {150, 60})};
    const __tag_point e[3] = {pts[39], pts[45], afm_detail::derivedPoint(pts[39], pts[45])};
    const AFMRect r{0, 0, 160, 100};
    const AFMRect want = afmDeformRectByThreePts(&r, k, e);
    EXPECT_EQ(A[0], want.left);
    EXPECT_EQ(A[3], want.bottom);
    // The second eye is checked as the mirror of the first: its left edge against the width minus
    // the first one's right edge, with two pixels for rounding.
    EXPECT_NEAR(B[0], kW - A[2], 2);
    EXPECT_NEAR(B[2], kW - A[0], 2);
    // The area is reported for two-point templates; with the four-point one back in place the same
    // call is refused.
    AFM_SetEyeShadowModel(s.h, &s.model);
    EXPECT_EQ(AFM_GetEyeShadowArea(s.h, A, B), -1202);
}

TEST(MakeupEyeShadow, RefusalsAndTheirCodes)
{
    // A refusal has to come before the first pixel is written, so the frame is compared byte for
    // byte as well as the code.
    auto expectRefused = [](Shadow& s, int64_t code, const char* what) {
        EXPECT_EQ(s.run(), code) << what;
        EXPECT_EQ(s.frame.bytes, s.before.bytes) << what;
    };
    {
        Shadow s;
        AFMImg img = s.frame.image();
        EXPECT_EQ(AFM_EyeShadow(nullptr, &img, 0, 0), -2);
        EXPECT_EQ(AFM_EyeShadow(s.h, nullptr, 0, 0), -2);
        const int64_t five[5] = {};
        const uint32_t c5[5] = {};
        EXPECT_EQ(AFM_SetEyeShadowMultiIntensity(s.h, five, 5), -1507);
        EXPECT_EQ(AFM_SetEyeSparkleMultiIntensity(s.h, five, 0), -1507);
        EXPECT_EQ(AFM_SetEyeShadowMultiColor(s.h, c5, 5), -1507);
        EXPECT_EQ(AFM_SetEyeShadowMultiColor(s.h, nullptr, 1), -2);
        EXPECT_EQ(AFM_SetEyeShadowModel(s.h, nullptr), -2);
    }
    {
        Shadow s;
        AFMModel none{};
        AFM_SetEyeShadowModel(s.h, &none);
        AFM_SetEyeSparkleModel(s.h, &none);
        AFM_SetEyeGlitterModel(s.h, &none);
        const int64_t zero[4] = {};
        AFM_SetEyeShadowMultiIntensity(s.h, zero, 4);
        AFM_SetEyeSparkleMultiIntensity(s.h, zero, 4);
        AFM_SetEyeGlitterIntensity(s.h, 0);
        // With nothing to draw, missing templates are no error: the call succeeds and leaves the
        // frame as it was.
        expectRefused(s, 0, "all nine levels 0, no templates");
    }
    {
        Shadow s;
        AFMModel none{};
        // The glitter level is still at its default, so its template is missed, and this is
        // noticed before the shadow is drawn.
        AFM_SetEyeGlitterModel(s.h, &none);
        expectRefused(s, -1506, "no glitter template");
    }
    {
        Shadow s;
        s.model.image.format = 51;
        AFM_SetEyeShadowModel(s.h, &s.model);
        expectRefused(s, -1501, "colour shadow template");
    }
    {
        Shadow s(face(), false, 1, false);
        s.tpl.keys = {{10, 60}, {150, 60}};
        s.model = s.tpl.model();
        AFM_SetEyeShadowModel(s.h, &s.model);
        expectRefused(s, -1504, "two points, no standard eye");
    }
    {
        Shadow s;
        // Three key points fit neither a two-point nor a four-point template. This is found when
        // the glitter's turn comes, after the shadow, so the frame has changed although the call
        // fails.
        const __tag_point three[3] = {{25, 170}, {231, 170}, {120, 20}};
        AFMModel g = s.h.h->eyeShadow.glitterModel;
        g.keyPoints = three;
        g.keyPointCount = 3;
        AFM_SetEyeGlitterModel(s.h, &g);
        AFMImg img = s.frame.image();
        EXPECT_EQ(AFM_EyeShadow(s.h, &img, 0, 0), -1202);
        EXPECT_NE(s.frame.bytes, s.before.bytes) << "the shadow stays drawn";
    }
    {
        Shadow s;
        AFMModel p = s.h.h->eyeShadow.sparkleModel;
        p.image.format = 18;
        AFM_SetEyeSparkleModel(s.h, &p);
        expectRefused(s, -1502, "two-plane sparkle pattern");
    }
    {
        const auto f = face();
        std::vector<__tag_point> p16(16);
        for (int i = 0; i < 16; ++i)
            p16[size_t(i)] = f[size_t(39 + i)];
        Shadow s(p16);
        expectRefused(s, -1203, "16 points");
    }
    {
        Shadow s(std::vector<__tag_point>(95, __tag_point{0, 0}));
        expectRefused(s, -1202, "all-zero landmarks");
    }
    {
        // Points on one straight line give the eyes no opening. Both outcomes are accepted; what
        // counts is that the run ends with one of them.
        std::vector<__tag_point> line(95);
        for (int i = 0; i < 95; ++i)
            line[size_t(i)] = __tag_point{10 + 5 * i, 10 + 3 * i};
        Shadow s(line);
        const int64_t rc = s.run();
        EXPECT_TRUE(rc == 0 || rc == -1202) << rc;
    }
    {
        afm_test::FaceShape big;
        // Size 30000 puts the centre at (6320, 4740), which leaves the point 0.2 of the size to
        // its left and 0.15 above it at the frame's middle, so the refusal is about size and not
        // about a face out of view.
        big.size = 30000;
        big.cx = 320 + 0.2 * big.size;
        big.cy = 240 + 0.15 * big.size;
        Shadow s(afm_test::fullFace(big));
        expectRefused(s, -201, "footprint above four frames");
    }
}

TEST(MakeupEyeShadow, FacesAtTheFrameEdgesRunClean)
{
    // With size 400 these centres push part of the face over the left, right, top or bottom edge;
    // the test asks for success, not for a certain picture.
    for (const auto& [cx, cy] : std::vector<std::pair<double, double>>{{10, 60}, {630, 60}, {40, 470}, {600, 450}}) {
        afm_test::FaceShape f;
        f.cx = cx;
        f.cy = cy;
        f.size = 400;
        Shadow s(afm_test::trackerOnly(afm_test::fullFace(f)));
        EXPECT_EQ(s.run(), 0) << cx << "," << cy;
    }
}

} // namespace

namespace {

TEST(MakeupEyeShadow, GlitterPlanesMergeByTheirMaximum)
{
    cv::Mat a(4, 8, CV_8U, cv::Scalar(10)), b(4, 8, CV_8U, cv::Scalar(30));
    // Row 1, column 2 is the one place where plane a wins; elsewhere 30 beats 10. In the result it
    // is read at one pitch plus 2.
    a.at<uint8_t>(1, 2) = 200;
    AFMImg src{};
    src.format = 0x10100012u;
    src.width = 8;
    src.height = 4;
    src.plane[0] = a.data;
    src.plane[1] = b.data;
    src.pitch[0] = src.pitch[1] = 8;
    AFMImg dst{};
    ASSERT_EQ(afmImgCreate(nullptr, &dst, kAFMGrey8, 8, 4), 0);
    ASSERT_EQ(afmMixEyeGlitterByMultiMask(&src, &dst), 0);
    EXPECT_EQ(dst.plane[0][dst.pitch[0] + 2], 200);
    EXPECT_EQ(dst.plane[0][0], 30);
    src.format = 0x00700013u;
    EXPECT_EQ(afmMixEyeGlitterByMultiMask(&src, &dst), -101);
    afmImgRelease(nullptr, &dst);
}

TEST(MakeupEyeShadow, AStillEyeMixesInItsPreviousMask)
{
    // A flat template warped onto an eye; a previous mask of 0 over the
    // same place pulls the result down by w / 256, w = 154 above a
    // movement of 256, (m - 16) 154 / 240 between 16 and 256, none below.
    cv::Mat t(100, 160, CV_8U, cv::Scalar(200));
    const AFMAreaMask tpl{t.data, 160, {0, 0, 160, 100}};
    const __tag_point keys[4] = {{10, 60}, {80, 10}, {150, 60}, {80, 85}};
    const __tag_point eye[4] = {{100, 100}, {140, 80}, {180, 100}, {140, 115}};
    AFMRect r{};
    // The output rectangle follows from the two point sets, and the output mask, the previous mask
    // and the pixel index below are all laid out on it.
    ASSERT_EQ(afmEyeShadowWarpRect(&tpl.rect, keys, eye, &r), 0);
    cv::Mat prevData(r.bottom - r.top, r.right - r.left, CV_8U, cv::Scalar(0));
    const AFMAreaMask previous{prevData.data, int64_t(prevData.step[0]), r};
    auto centre = [&](float movement, const AFMAreaMask* prev) {
        AFMAreaMask out{};
        afmAreaMaskCreate(nullptr, &out, &r);
        afmAreaMaskSet(&out, 0);
        EXPECT_EQ(afmEyeShadowWarpMask(nullptr, &tpl, keys, eye, nullptr, prev, movement, &out), 0);
        // Pixel (140, 100) is the middle between the eye's corners, well inside the warped
        // template, so without mixing it reads the flat 200.
        const int v = out.data[(100 - r.top) * out.pitch + (140 - r.left)];
        afmAreaMaskRelease(nullptr, &out);
        return v;
    };
    EXPECT_EQ(centre(0, nullptr), 200);
    EXPECT_EQ(centre(10, &previous), 200);
    // A larger movement argument gives the previous mask more weight. At 1000, w is 154 and 200 *
    // 102 >> 8 = 79 remains; at 136, w is 120 * 154 / 240 = 77 and 200 * 179 >> 8 = 139 remains.
    // At 10 nothing is mixed in.
    EXPECT_EQ(centre(1000, &previous), (200 * (256 - 154)) >> 8);
    EXPECT_EQ(centre(136, &previous), (200 * (256 - 77)) >> 8);
}

TEST(MakeupEyeShadow, DefaultModelRecordsLoadAndRelease)
{
    AFMModel empty{};
    EXPECT_EQ(afmDefaultModelLoad(nullptr, &empty, 0), -1506);
    AFMModel rec{};
    ASSERT_EQ(afmImgCreate(nullptr, &rec.image, kAFMGrey8, 16, 8), 0);
    // The points and the image come from the library's own allocation calls, because the release
    // call below disposes of the whole record and the test frees nothing itself.
    auto* keys = static_cast<__tag_point*>(MMemAlloc(nullptr, 2 * sizeof(__tag_point)));
    rec.keyPoints = keys;
    rec.keyPointCount = 2;
    EXPECT_EQ(afmDefaultModelLoad(nullptr, &rec, 2), 0);
    EXPECT_EQ(afmDefaultModelRelease(nullptr, &rec), 0);
    EXPECT_EQ(rec.keyPointCount, 0);
    EXPECT_EQ(rec.keyPoints, nullptr);
    EXPECT_EQ(rec.image.plane[0], nullptr);
}

} // namespace
