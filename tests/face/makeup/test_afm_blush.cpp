// Blush through the handle on flat synthetic frames: both cheeks mirror
// each other on a mirrored face and nothing changes outside the two warped
// boxes; each cheek's warped mask read back from the frame against OpenCV's
// affine warp; the face-mask factor against a bilinear reference in
// doubles; planes drawn in order; the refusals.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "afm_eye_cheek_util.h"
#include "face/makeup/AFMBlush.h"
#include "face/makeup/AFMColorByMask.h"

namespace {

using afm_test::Frame;
using afm_test::GreyTemplate;
using afm_test::Handle;

// Both sizes divide by 4, so pixel pairs, 2 x 2 chroma blocks and the quarter-size face mask below
// fit the frame exactly.
constexpr int kW = 640, kH = 560;

// A cheek template drawn for the first (left) cheek: contour point on the
// left, eye corner at the top right, mouth corner at the bottom right.
GreyTemplate cheekTemplate(int planes = 1)
{
    GreyTemplate t;
    t.width = 120;
    t.height = 100;
    t.planes = planes;
    // Each further plane has its blob moved right, narrower and weaker: plane 0 is centred at x =
    // 50 with radius 40 and peak 240, plane 3 at 62 with 31 and 150. Mixing up two planes
    // therefore changes the result.
    for (int i = 0; i < planes; ++i)
        t.plane.push_back(afm_test::blob(t.width, t.height, 50 + 4 * i, 48, 40 - 3 * i, 30, 240 - 30 * i));
    // The order is contour point, eye corner, mouth corner, matching landmarks 3, 39 and 75.
    t.keys = {{4, 30}, {80, 4}, {110, 92}};
    return t;
}

// The mirror axis is at 319.5, between two columns, so a landmark at x has its partner at 639 - x.
std::vector<__tag_point> face() { return afm_test::mirroredFace(kW, 260, 400); }

// One blush set-up: a flat frame, an undrawn copy to compare with, a handle over the frame, and a
// template with its model. Members are initialised in declaration order, which matters: the handle
// is given a view of frame's bytes, and model holds pointers into tpl's planes and keys. A test
// that changes the keys or replaces a plane must rebuild model and set it again.
struct Blush
{
    Frame frame = Frame::flat(kW, kH);
    Frame before = frame;
    Handle h;
    GreyTemplate tpl;
    AFMModel model;

    explicit Blush(const std::vector<__tag_point>& pts = face(), int planes = 1, bool nv21 = false)
        : frame(Frame::flat(kW, kH, nv21)), before(frame), h(frame, pts), tpl(cheekTemplate(planes)),
          model(tpl.model())
    {
        AFM_SetBlushModel(h, &model);
        std::vector<int64_t> levels(size_t(planes), 80);
        std::vector<uint32_t> colours(size_t(planes), 0x3050E0);
        AFM_SetBlushMultiIntensity(h, levels.data(), planes);
        AFM_SetBlushMultiColor(h, colours.data(), planes);
    }
    // Draws straight into frame.bytes, so a second call would add blush on top of the first.
    int64_t run()
    {
        AFMImg img = frame.image();
        return AFM_Blush(h, &img, 0, 0);
    }
};

TEST(MakeupBlush, StrengthFollowsTheTwoSlopesAndStaysInTheKernelRange)
{
    // Up to 50 the slope is 64 / 50, so 25 gives 32. Above it the slope is 192 / 50: 51 gives 64 +
    // 3.84, cut to 67, and 75 gives 64 + 96 = 160. Levels outside 0..100 are clamped.
    const std::vector<std::pair<int64_t, int64_t>> table = {
        {0, 0}, {25, 32}, {50, 64}, {51, 67}, {75, 160}, {100, 256}, {150, 256}, {-20, 0}};
    for (const auto& [level, k] : table)
        EXPECT_EQ(afmBlushStrength(level), k) << level;
}

TEST(MakeupBlush, MirroredFaceGivesMirroredCheeksAndNothingOutsideTheBoxes)
{
    Blush b;
    ASSERT_EQ(b.run(), 0);
    EXPECT_LE(afm_test::mirrorError(b.frame), 1);
    int32_t A[4], B[4];
    ASSERT_EQ(AFM_GetBlushArea(b.h, A, B), 0);
    const cv::Mat changed = Frame::changed(b.frame, b.before);
    cv::Mat outside = changed.clone();
    // Chroma is shared by pixel pairs: widen each box to whole pairs.
    for (const int32_t* r : {A, B})
        outside(cv::Rect(cv::Point(std::max(r[0] & ~1, 0), std::max(r[1], 0)),
                         cv::Point(std::min((r[2] + 1) & ~1, kW), std::min(r[3], kH))))
            .setTo(0);
    EXPECT_EQ(cv::countNonZero(outside), 0);
    // A run that drew nothing would pass the checks above.
    EXPECT_GT(cv::countNonZero(changed), 2000);
    // Box B is box A mirrored.
    // Box B is box A mirrored, to the rounding of the two mapped corners.
    EXPECT_NEAR(B[0], kW - A[2], 2);
    // With exclusive right edges the mirror uses kW, not kW - 1: pixels 100..199 land on 440..539,
    // so box 100..200 becomes 440..540.
    EXPECT_NEAR(B[2], kW - A[0], 2);
    EXPECT_NEAR(A[1], B[1], 2);
    EXPECT_NEAR(A[3], B[3], 2);
}

// The reference warps the template with the same three point pairs, subtracts the eye mask and is
// compared with 255 - luma. Level 100 is needed because it gives the full strength of 256; a lower
// one would scale the mask.
TEST(MakeupBlush, EachWarpedMaskAgreesWithOpenCvsAffineWarp)
{
    // White frame, black colour at level 100: the multiply leaves luma
    // 255 - m, so the frame shows each cheek's mask after the eye cut.
    Frame f = Frame::flat(kW, kH, false, 255, 128, 128);
    const auto pts = face();
    Handle h(f, pts);
    GreyTemplate t = cheekTemplate();
    AFMModel m = t.model();
    AFM_SetBlushModel(h, &m);
    AFM_SetBlushIntensity(h, 100);
    const uint32_t black = 0;
    AFM_SetBlushMultiColor(h, &black, 1);
    AFMImg img = f.image();
    ASSERT_EQ(AFM_Blush(h, &img, 0, 0), 0);
    AFMAreaMask eyeA{}, eyeB{};
    ASSERT_EQ(AFM_GetEyeMask(h, &eyeA, &eyeB), 0);

    cv::Mat expected = cv::Mat::zeros(kH, kW, CV_8U);
    // Landmarks for the template's three keys, left cheek then right; each column holds a pair of
    // mirror partners from mirroredFace.
    const int triples[2][3] = {{3, 39, 75}, {15, 57, 81}};
    for (int side = 0; side < 2; ++side) {
        cv::Mat tpl = t.plane[0];
        std::vector<cv::Point2f> src, dst;
        for (int i = 0; i < 3; ++i) {
            // The right cheek uses the mirrored template, so its keys move to width - 1 - x: 4, 80
            // and 110 become 115, 39 and 9.
            const float kx = side == 0 ? float(t.keys[size_t(i)].x) : float(t.width - 1 - t.keys[size_t(i)].x);
            src.emplace_back(kx, float(t.keys[size_t(i)].y));
            dst.emplace_back(float(pts[size_t(triples[side][i])].x), float(pts[size_t(triples[side][i])].y));
        }
        // tpl shares its pixels with t.plane[0], so this flip turns the template itself. The blush
        // must already be drawn and the left side already warped by now.
        if (side == 1)
            cv::flip(tpl, tpl, 1);
        cv::Mat warped;
        cv::warpAffine(tpl, warped, cv::getAffineTransform(src, dst), cv::Size(kW, kH), cv::INTER_LINEAR,
                       cv::BORDER_CONSTANT, 0);
        const AFMAreaMask& e = side == 0 ? eyeA : eyeB;
        for (int y = e.rect.top; y < e.rect.bottom; ++y)
            for (int x = e.rect.left; x < e.rect.right; ++x)
                if (x >= 0 && y >= 0 && x < kW && y < kH) {
                    uint8_t& v = warped.at<uint8_t>(y, x);
                    // The eye cut is a saturating subtraction: mask 200 under eye weight 60 leaves
                    // 140, and under 255 it leaves 0.
                    v = cv::saturate_cast<uint8_t>(int(v) - e.data[(y - e.rect.top) * e.pitch + (x - e.rect.left)]);
                }
        // Taking the larger value joins both cheeks, so the zeros around one cannot erase the
        // other.
        cv::max(expected, warped, expected);
    }
    int worst = 0, covered = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int got = 255 - f.luma(x, y), want = expected.at<uint8_t>(y, x);
            // The rim of the template's non-zero window has no right or
            // lower neighbour to interpolate with and stays 0.
            if (got == 0 && want <= 4)
                continue;
            worst = std::max(worst, std::abs(got - want));
            // Counting the clearly masked pixels keeps two empty pictures from passing as equal.
            covered += want > 16;
        }
    EXPECT_LE(worst, 2);
    EXPECT_GT(covered, 4000);
}

TEST(MakeupBlush, FaceMaskFactorMatchesBilinearInDoubles)
{
    cv::RNG rng(46);
    struct Case { int frameW, frameH, maskW, maskH; AFMRect rect; };
    const std::vector<Case> cases = {
        {400, 300, 100, 75, {13, 7, 390, 290}}, // s = 4
        {1000, 200, 300, 60, {0, 0, 1000, 200}}, // s = 3, truncated
        {512, 512, 512, 512, {5, 5, 500, 500}},  // s = 1
    };
    for (const Case& c : cases) {
        cv::Mat F(c.maskH, c.maskW, CV_8U);
        rng.fill(F, cv::RNG::UNIFORM, 0, 256);
        AFMMask face{F.data, int64_t(F.step[0]), c.maskW, c.maskH};
        const int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
        cv::Mat M(h, w, CV_8U);
        // Weights start at 1, since a weight of 0 stays 0 under any factor and would test nothing.
        rng.fill(M, cv::RNG::UNIFORM, 1, 256);
        const cv::Mat orig = M.clone();
        AFMAreaMask m{M.data, int64_t(M.step[0]), c.rect};
        ASSERT_EQ(afmAreaMaskMulFaceMask(&face, c.frameW, c.frameH, &m), 0);
        const int s = c.frameW / c.maskW;
        int worst = 0;
        for (int y = c.rect.top; y < c.rect.bottom; ++y)
            for (int x = c.rect.left; x < c.rect.right; ++x) {
                const int u = x / s, v = y / s;
                const int m0 = orig.at<uint8_t>(y - c.rect.top, x - c.rect.left);
                const int got = M.at<uint8_t>(y - c.rect.top, x - c.rect.left);
                // Only whole cells with a right and a lower neighbour in the face mask are scaled;
                // other pixels must keep their weight exactly. In the first case s = 4 and left =
                // 13, so the first column is 16; u stays below min(390 / 4, 99) = 97, so the last
                // is 387.
                const bool inCell = x >= (c.rect.left + s - 1) / s * s && y >= (c.rect.top + s - 1) / s * s &&
                                    u < std::min(c.rect.right / s, c.maskW - 1) &&
                                    v < std::min(c.rect.bottom / s, c.maskH - 1);
                if (!inCell) {
                    ASSERT_EQ(got, m0) << x << "," << y;
                    continue;
                }
                // The position inside the cell: x = 18 with s = 4 lies in cell 4 at fx = 0.5.
                const double fx = double(x - u * s) / s, fy = double(y - v * s) / s;
                const double f = (1 - fy) * ((1 - fx) * F.at<uint8_t>(v, u) + fx * F.at<uint8_t>(v, u + 1)) +
                                 fy * ((1 - fx) * F.at<uint8_t>(v + 1, u) + fx * F.at<uint8_t>(v + 1, u + 1));
                // Dividing by 256 means that even a face value of 255 lowers a weight slightly,
                // 200 to 199.
                worst = std::max(worst, std::abs(got - int(m0 * f / 256)));
            }
        EXPECT_LE(worst, 1) << c.frameW << "/" << c.maskW;
    }
    // A 300-wide face mask on a 1000-wide frame leaves columns from 897 on.
    cv::Mat F(60, 300, CV_8U, cv::Scalar(0));
    AFMMask face{F.data, 300, 300, 60};
    cv::Mat M(200, 1000, CV_8U, cv::Scalar(200));
    AFMAreaMask m{M.data, 1000, {0, 0, 1000, 200}};
    ASSERT_EQ(afmAreaMaskMulFaceMask(&face, 1000, 200, &m), 0);
    // s is 3, and cell 298 is the last with a right neighbour. It ends at column 896, where the
    // factor 0 clears the weight.
    EXPECT_EQ(M.at<uint8_t>(10, 896), 0);
    EXPECT_EQ(M.at<uint8_t>(10, 897), 200);
    // A face mask wider than the frame has no scale.
    EXPECT_EQ(afmAreaMaskMulFaceMask(&face, 299, 200, &m), -1);
}

TEST(MakeupBlush, FaceMaskFadesTheBlushAndAWideOneStopsTheFirstCheek)
{
    Blush plain, faded, wide;
    cv::Mat half(kH / 4, kW / 4, CV_8U, cv::Scalar(255));
    half(cv::Rect(0, 0, kW / 8, kH / 4)).setTo(0); // the first cheek's side is no face
    AFMImg mask{};
    mask.format = 17;
    mask.width = half.cols;
    mask.height = half.rows;
    mask.plane[0] = half.data;
    mask.pitch[0] = int32_t(half.step[0]);
    ASSERT_EQ(AFM_SetFaceMask(faded.h, &mask), 0);
    ASSERT_EQ(plain.run(), 0);
    ASSERT_EQ(faded.run(), 0);
    const cv::Mat p = Frame::changed(plain.frame, plain.before), f = Frame::changed(faded.frame, faded.before);
    EXPECT_GT(cv::countNonZero(p(cv::Rect(0, 0, kW / 2, kH))), 1000);
    // Face-mask column 79 is 0 and column 80 is 255, so the factor already rises from frame column
    // 316 on. The 8 columns left out cover that ramp.
    EXPECT_EQ(cv::countNonZero(f(cv::Rect(0, 0, kW / 2 - 8, kH))), 0);
    EXPECT_GT(cv::countNonZero(f(cv::Rect(kW / 2, 0, kW / 2, kH))), 1000);

    cv::Mat big(10, kW + 2, CV_8U, cv::Scalar(255));
    mask.width = big.cols;
    mask.height = big.rows;
    mask.plane[0] = big.data;
    mask.pitch[0] = int32_t(big.step[0]);
    ASSERT_EQ(AFM_SetFaceMask(wide.h, &mask), 0);
    // 640 / 642 truncates to 0, so there is no scale, and the error comes before either cheek is
    // drawn.
    EXPECT_EQ(wide.run(), -1);
    EXPECT_EQ(cv::countNonZero(Frame::changed(wide.frame, wide.before)), 0);
}

TEST(MakeupBlush, PlanesAreDrawnInOrderAndAnErrorKeepsTheEarlierOnes)
{
    // Planes 0 and 1 of a four-plane template, plane 2 without pixels:
    // -1502 with exactly what the two-plane template draws.
    Blush four(face(), 4), two(face(), 2);
    // Both templates now share the same pixels; model still points at the replaced planes until it
    // is rebuilt.
    for (int i = 0; i < 2; ++i)
        two.tpl.plane[size_t(i)] = four.tpl.plane[size_t(i)];
    two.model = two.tpl.model();
    AFM_SetBlushModel(two.h, &two.model);
    const uint32_t colours[4] = {0x2040F0, 0xF04020, 0x20F040, 0x808080};
    AFM_SetBlushMultiColor(four.h, colours, 4);
    AFM_SetBlushMultiColor(two.h, colours, 2);
    four.model.image.plane[2] = nullptr;
    AFM_SetBlushModel(four.h, &four.model);
    // A failure midway is not rolled back, so a caller who needs the old frame must keep a copy.
    EXPECT_EQ(four.run(), -1502);
    ASSERT_EQ(two.run(), 0);
    EXPECT_EQ(four.frame.bytes, two.frame.bytes);
    EXPECT_GT(cv::countNonZero(Frame::changed(two.frame, two.before)), 1000);

    // All four planes: the second colour over the first differs from the
    // first alone.
    Blush all(face(), 4), one(face(), 4);
    AFM_SetBlushMultiColor(all.h, colours, 4);
    AFM_SetBlushMultiColor(one.h, colours, 4);
    // Level 0 switches a plane off, and plane 0 keeps the 80 it has in the other set-up, so the
    // later planes alone make the difference.
    const int64_t firstOnly[4] = {80, 0, 0, 0};
    AFM_SetBlushMultiIntensity(one.h, firstOnly, 4);
    ASSERT_EQ(all.run(), 0);
    ASSERT_EQ(one.run(), 0);
    EXPECT_NE(all.frame.bytes, one.frame.bytes);
}

TEST(MakeupBlush, SerialAndTwoItemFormsDrawTheSame)
{
    // One handle keeps its default threading and the other has it switched off; the bytes must
    // match. In NV21 the chroma is shared by two rows as well as by a pair.
    for (bool nv21 : {false, true}) {
        Blush a(face(), 1, nv21), b(face(), 1, nv21);
        AFM_EnableMultiThread(b.h, 0);
        ASSERT_EQ(a.run(), 0);
        ASSERT_EQ(b.run(), 0);
        EXPECT_EQ(a.frame.bytes, b.frame.bytes);
        EXPECT_GT(cv::countNonZero(Frame::changed(a.frame, a.before)), 1000) << nv21;
    }
}

TEST(MakeupBlush, RefusalsLeaveTheFrameAsItWas)
{
    struct Case { const char* what; int64_t code; };
    // Refused means the given code and not one byte changed; 0 is a valid code when there is
    // nothing to draw.
    auto expectRefused = [](Blush& b, const Case& c) {
        EXPECT_EQ(b.run(), c.code) << c.what;
        EXPECT_EQ(b.frame.bytes, b.before.bytes) << c.what;
    };
    {
        Blush b;
        AFMImg img = b.frame.image();
        EXPECT_EQ(AFM_Blush(nullptr, &img, 0, 0), -2);
        EXPECT_EQ(AFM_Blush(b.h, nullptr, 0, 0), -2);
    }
    {
        Blush b;
        // The levels count before the template: with all of them 0 the call succeeds without one,
        // while the next case gets -1506 for the same empty model.
        AFM_SetBlushIntensity(b.h, 0);
        AFMModel none{};
        AFM_SetBlushModel(b.h, &none);
        expectRefused(b, {"all levels 0, no template", 0});
    }
    {
        Blush b;
        AFMModel none{};
        AFM_SetBlushModel(b.h, &none);
        expectRefused(b, {"no template", -1506});
    }
    {
        Blush b;
        // A cheek is placed by exactly three keys. push_back changes the count and may move the
        // array, so model is rebuilt.
        b.tpl.keys.push_back({60, 60});
        b.model = b.tpl.model();
        AFM_SetBlushModel(b.h, &b.model);
        expectRefused(b, {"four key points", -1202});
        // The failed run leaves no boxes to report.
        int32_t A[4], B[4];
        EXPECT_EQ(AFM_GetBlushArea(b.h, A, B), -1505);
    }
    {
        Blush b;
        const uint32_t two[2] = {1, 2};
        AFM_SetBlushMultiColor(b.h, two, 2);
        expectRefused(b, {"two channels, one plane", -1507});
    }
    {
        Blush b;
        b.model.image.format = 51;
        AFM_SetBlushModel(b.h, &b.model);
        expectRefused(b, {"colour template", -1502});
    }
    {
        Blush b;
        // Only the eight eye points are filled in; the rest stay at zero. The outline itself is
        // accepted, and the refusal comes from the blush.
        std::vector<__tag_point> p26(26, __tag_point{0, 0});
        const auto f = face();
        const int eyes[8] = {39, 42, 45, 48, 51, 54, 57, 60};
        const int at[8] = {4, 22, 6, 23, 8, 24, 10, 25};
        for (int i = 0; i < 8; ++i)
            p26[size_t(at[i])] = f[size_t(eyes[i])];
        ASSERT_EQ(AFM_SetInputFaceOutline(b.h, p26.data(), 26), 0);
        expectRefused(b, {"26 points: no cheeks", -1203});
    }
    {
        Frame fr = Frame::flat(kW, kH);
        Blush b;
        // With an empty list Handle sets no outline, so the blush returns the same -1203 as for a
        // face without cheeks.
        Handle fresh(b.frame, {});
        AFM_SetBlushModel(fresh, &b.model);
        AFMImg img = b.frame.image();
        EXPECT_EQ(AFM_Blush(fresh, &img, 0, 0), -1203) << "fresh handle";
    }
    {
        Blush b(std::vector<__tag_point>(95, __tag_point{0, 0}));
        expectRefused(b, {"all-zero landmarks", -1202});
    }
    {
        std::vector<__tag_point> line(95);
        // The points run from (10, 10) to (480, 292), distinct and inside the frame, but a cheek's
        // three landmarks span no triangle to map the template onto.
        for (int i = 0; i < 95; ++i)
            line[size_t(i)] = __tag_point{10 + 5 * i, 10 + 3 * i};
        Blush b(line);
        expectRefused(b, {"collinear landmarks", -1202});
    }
    {
        // Template key points 2 pixels apart mapped onto the cheek: a box
        // of far more than four frames.
        Blush b;
        // If the first two keys land 100 pixels apart, the scale is 50 and the 120-wide template
        // grows to about 6000 pixels.
        b.tpl.keys = {{40, 40}, {42, 40}, {42, 42}};
        b.model = b.tpl.model();
        AFM_SetBlushModel(b.h, &b.model);
        expectRefused(b, {"footprint", -201});
    }
}

TEST(MakeupBlush, SixteenPointFacesAreNotCutAtTheEyes)
{
    // 16 points: the triples (12, 0, 8) and (13, 7, 10) and no eye masks.
    const auto f = face();
    std::vector<__tag_point> p16(16);
    const int from[16] = {39, 42, 45, 48, 51, 54, 57, 60, 75, 78, 81, 84, 3, 15, 0, 0};
    for (int i = 0; i < 16; ++i)
        p16[size_t(i)] = f[size_t(from[i])];
    // Both triples must hit the landmarks the 95-point face uses, 3, 39, 75 and 15, 57, 81, so
    // that the eye cut is the only difference. Of these four slots, 7 is the one the table filled
    // otherwise, with landmark 60.
    p16[0] = f[39];
    p16[7] = f[57];
    p16[8] = f[75];
    p16[10] = f[81];
    Blush sixteen(p16), ninetyFive;
    // A template dense up to its key points reaches into the eye.
    for (Blush* b : {&sixteen, &ninetyFive}) {
        // setTo writes into the existing buffer, so model's plane pointer stays valid.
        b->tpl.plane[0].setTo(200);
        b->tpl.plane[0].row(0).setTo(0);
        b->tpl.plane[0].col(0).setTo(0);
    }
    ASSERT_EQ(sixteen.run(), 0);
    ASSERT_EQ(ninetyFive.run(), 0);
    // Without the eye cut the blush reaches more pixels.
    EXPECT_GT(cv::countNonZero(Frame::changed(sixteen.frame, sixteen.before)),
              cv::countNonZero(Frame::changed(ninetyFive.frame, ninetyFive.before)));
}

TEST(MakeupBlush, FacesAtTheFrameEdgesRunClean)
{
    // Each centre is at most 40 pixels from two frame edges while the face size is 400, so much of
    // the face lies outside. Success is required, not a certain amount of blush.
    for (const auto& [cx, cy] : std::vector<std::pair<double, double>>{{30, 30}, {610, 40}, {20, 540}, {630, 530}}) {
        afm_test::FaceShape s;
        s.cx = cx;
        s.cy = cy;
        s.size = 400;
        const auto pts = afm_test::trackerOnly(afm_test::fullFace(s));
        Blush b(pts);
        EXPECT_EQ(b.run(), 0) << cx << "," << cy;
    }
}

TEST(MakeupBlush, ColourTemplateWhiteChangesNothingAndColourDraws)
{
    Frame f = Frame::flat(kW, kH), before = f;
    const auto pts = face();
    cv::Mat bgr(100, 120, CV_8UC3, cv::Scalar(255, 255, 255));
    const __tag_point keys[3] = {{4, 30}, {80, 4}, {110, 92}};
    AFMModel m{};
    m.image.format = 0x00700013u;
    m.image.width = bgr.cols;
    m.image.height = bgr.rows;
    m.image.plane[0] = bgr.data;
    m.image.pitch[0] = int32_t(bgr.step[0]);
    m.keyPoints = keys;
    m.keyPointCount = 3;
    // The cheek triples are passed directly here, in the template's key order.
    __tag_point A[3] = {pts[3], pts[39], pts[75]}, B[3] = {pts[15], pts[57], pts[81]};
    AFMImg img;
    AFMImg pub = f.image();
    AFM_TransToInteriorImgFmt(&img, &pub);
    ASSERT_EQ(afmBlush_MultiColor(nullptr, &img, A, B, nullptr, nullptr, &m, 100, nullptr), 0);
    // Multiplying by white leaves each pixel as it was.
    EXPECT_EQ(f.bytes, before.bytes);
    cv::circle(bgr, {55, 48}, 30, cv::Scalar(60, 80, 230), cv::FILLED);
    Frame g = before;
    AFMImg pubG = g.image(), imgG;
    AFM_TransToInteriorImgFmt(&imgG, &pubG);
    // The white pass left f equal to before, so f and g start from the same picture; the serial
    // form draws on f and the parallel one on g.
    ASSERT_EQ(afmBlush_MultiColor(nullptr, &img, A, B, nullptr, nullptr, &m, 100, nullptr), 0);
    ASSERT_EQ(afmBlush_MultiColor_Parallel(nullptr, nullptr, &imgG, A, B, nullptr, nullptr, &m, 100, nullptr), 0);
    EXPECT_EQ(f.bytes, g.bytes);
    // Pairs are skipped by their even pixel, so the cheeks' rims differ;
    // their areas agree.
    const cv::Mat changed = Frame::changed(f, before);
    const int left = cv::countNonZero(changed(cv::Rect(0, 0, kW / 2, kH)));
    const int right = cv::countNonZero(changed(cv::Rect(kW / 2, 0, kW / 2, kH)));
    EXPECT_GT(left, 1000);
    EXPECT_NEAR(left, right, left / 20);
    // One thing is wrong at a time: the count returns to 3 before the format changes, so each code
    // has a single cause.
    m.keyPointCount = 2;
    EXPECT_EQ(afmBlush_MultiColor(nullptr, &img, A, B, nullptr, nullptr, &m, 100, nullptr), -1202);
    m.keyPointCount = 3;
    m.image.format = kAFMGrey8;
    EXPECT_EQ(afmBlush_MultiColor(nullptr, &img, A, B, nullptr, nullptr, &m, 100, nullptr), -1502);
    EXPECT_EQ(afmBlush_MultiColor(nullptr, &img, A, B, nullptr, nullptr, nullptr, 100, nullptr), -1506);
}

} // namespace

namespace {

TEST(MakeupBlush, ColourPicturesFadeTowardWhiteOutsideTheFace)
{
    // Face mask 0 on the left half, 255 on the right, s = 2.
    cv::Mat F(4, 8, CV_8U, cv::Scalar(255));
    F(cv::Rect(0, 0, 4, 4)).setTo(0);
    const AFMMask face{F.data, 8, 8, 4};
    cv::Mat bgr(8, 16, CV_8UC3, cv::Scalar(40, 80, 120));
    bgr.at<cv::Vec3b>(2, 2) = cv::Vec3b(255, 255, 255);
    AFMImg img{};
    img.format = 0x00700013u;
    img.width = 16;
    img.height = 8;
    img.plane[0] = bgr.data;
    img.pitch[0] = int32_t(bgr.step[0]);
    ASSERT_EQ(afmImgFadeByFaceMask(&face, 16, 8, &img, 0, 0), 0);
    EXPECT_EQ(bgr.at<cv::Vec3b>(1, 1), cv::Vec3b(255, 255, 255)); // outside the face: white
    EXPECT_EQ(bgr.at<cv::Vec3b>(2, 2), cv::Vec3b(255, 255, 255)); // white stays white
    // Column 11 falls in mask column 5, where all neighbours are 255, so the colour stays but for
    // rounding.
    const cv::Vec3b inside = bgr.at<cv::Vec3b>(1, 11);
    EXPECT_NEAR(inside[0], 40, 2);
    EXPECT_NEAR(inside[2], 120, 2);
    // 7 / 8 truncates to 0, so there is no scale, as with the weight masks.
    EXPECT_EQ(afmImgFadeByFaceMask(&face, 7, 8, &img, 0, 0), -1);
}

} // namespace
