// The blemish removal's tools against figures worked out by hand: blob
// scores with the keep and erase cases of both filters, the central
// regions, the skin test of regions; the perpendicular points, the
// ellipse's foci, the polygon fill, the line fit; dilation, erosion and
// resampling; the spot template's constants and its matcher; the score
// peaks grown into regions; the working area of a face.

#include "face/skin/AFSBlemish.h"
#include "face/skin/AFSBlob.h"
#include "face/skin/AFSMorphology.h"
#include "face/skin/AFSRasterGeometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <functional>
#include <vector>

namespace {

struct Map
{
    int w, h, pitch;
    std::vector<uint8_t> d;
    Map(int width, int height, uint8_t v = 255) : w(width), h(height), pitch((width + 3) & ~3), d(size_t(pitch) * height, v) {}
    uint8_t& at(int x, int y) { return d[size_t(y) * pitch + x]; }
    uint8_t* data() { return d.data(); }
    void rect(int x0, int y0, int rw, int rh, uint8_t v)
    {
        for (int y = y0; y < y0 + rh; ++y)
            for (int x = x0; x < x0 + rw; ++x)
                at(x, y) = v;
    }
    int count(uint8_t v) const
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += d[size_t(y) * pitch + x] == v;
        return n;
    }
};

TEST(AFSBlemishBlob, ExtractionReportsCountBoxAndRelabels)
{
    Map m(12, 10);
    m.rect(3, 2, 4, 3, 0);
    m.at(7, 4) = 0;   // a tail to the right of the bottom row
    std::vector<__tag_point> pts(64);
    int32_t n = 0;
    FRRect box{};
    FRExtractBlob_4Con(&m.at(3, 2), m.pitch, m.w, m.h, pts.data(), 64, &n, 0, 9, &box, {3, 2});
    EXPECT_EQ(n, 13);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.bottom, 2);
    EXPECT_EQ(m.count(9), 13);
    EXPECT_EQ(m.count(0), 0);

    // A point list too small stops the growth; the rest keeps its value.
    Map q(12, 10);
    q.rect(0, 0, 12, 1, 0);
    FRExtractBlob_4Con(&q.at(0, 0), q.pitch, q.w, q.h, pts.data(), 8, &n, 0, 9, nullptr, {0, 0});
    EXPECT_LT(n, 12);
    EXPECT_EQ(q.count(9), n);
    EXPECT_EQ(q.count(0), 12 - n);
}

struct BlobCase
{
    const char* name;
    std::function<void(Map&)> paint;
    bool kept;
};

TEST(AFSBlemishBlob, SpotFilterKeepsSmallCompactBlobs)
{
    // minScore 50 (3,276,800), maxSize large, upright; all blobs in the top
    // left, outside the central region.
    const BlobCase cases[] = {
        {"filled 3 x 3: 50 * 65503 + 3276800", [](Map& m) { m.rect(2, 2, 3, 3, 0); }, true},
        {"1 x 9 line: 50 * 8321 + 3276800", [](Map& m) { m.rect(2, 2, 1, 9, 0); }, true},
        {"L of 10 in 9 x 2: 824000 + 32768000 / 18",
         [](Map& m) {
             m.rect(2, 2, 9, 1, 0);
             m.at(2, 3) = 0;
         },
         false},
        {"two points", [](Map& m) { m.rect(2, 2, 2, 1, 0); }, false},
        {"10 wide", [](Map& m) { m.rect(2, 2, 10, 3, 0); }, false},
    };
    for (const BlobCase& c : cases) {
        SCOPED_TRACE(c.name);
        Map m(64, 64);
        c.paint(m);
        const int before = m.count(0);
        std::vector<__tag_point> pts(1024);
        FRFilterBlob(m.data(), m.pitch, m.w, m.h, pts.data(), 1024, 0, 90, 1000, 50, 1);
        EXPECT_EQ(m.count(90), c.kept ? before : 0);
        EXPECT_EQ(m.count(255), 64 * 64 - (c.kept ? before : 0));
    }
    // The size limit halves inside the central region (w/4 < x < 3w/4,
    // h/2 < y < 3h/4 upright): 9 points with maxSize 16 go there, stay outside.
    for (const bool central : {false, true}) {
        Map m(64, 64);
        m.rect(central ? 30 : 2, central ? 40 : 2, 3, 3, 0);
        std::vector<__tag_point> pts(1024);
        FRFilterBlob(m.data(), m.pitch, m.w, m.h, pts.data(), 1024, 0, 90, 16, 50, 1);
        EXPECT_EQ(m.count(90), central ? 0 : 9) << central;
    }
}

TEST(AFSBlemishBlob, EdgeFilterKeepsLargeOrSpreadStructures)
{
    const BlobCase cases[] = {
        {"filled 7 x 7: 40 * 65503 + 3932160", [](Map& m) { m.rect(2, 2, 7, 7, 2); }, false},
        {"filled 10 x 3: 40 * 24332 + 3932160", [](Map& m) { m.rect(2, 2, 10, 3, 2); }, false},
        {"15 wide line of 30", [](Map& m) { m.rect(2, 2, 15, 2, 2); }, true},
        {"20 points outside: below 30", [](Map& m) { m.rect(2, 2, 10, 2, 2); }, false},
        {"a U of 32 in 14 x 10: 40 * 50987 + 32 * 3932160 / 140",
         [](Map& m) {
             m.rect(2, 11, 14, 1, 2);
             m.rect(2, 2, 1, 9, 2);
             m.rect(15, 2, 1, 9, 2);
         },
         true},
    };
    for (const BlobCase& c : cases) {
        SCOPED_TRACE(c.name);
        Map m(64, 64);
        c.paint(m);
        const int before = m.count(2);
        std::vector<__tag_point> pts(1024);
        FRFilterBlob8Con(m.data(), m.pitch, m.w, m.h, pts.data(), 1024, 2, 1, 30, 50, 1);
        EXPECT_EQ(m.count(1), c.kept ? before : 0);
    }
    // The minimum size halves inside the central region: a U of 16 points
    // (10 x 4, 40 * 31767 + 16 * 3932160 / 40) is judged by its shape there
    // and kept, and erased outside as too small.
    for (const bool central : {false, true}) {
        Map m(64, 64);
        const int x0 = central ? 20 : 2, y0 = central ? 38 : 2;
        m.rect(x0, y0 + 3, 10, 1, 2);
        m.rect(x0, y0, 1, 3, 2);
        m.rect(x0 + 9, y0, 1, 3, 2);
        std::vector<__tag_point> pts(1024);
        FRFilterBlob8Con(m.data(), m.pitch, m.w, m.h, pts.data(), 1024, 2, 1, 30, 50, 1);
        EXPECT_EQ(m.count(1), central ? 16 : 0) << central;
    }
}

TEST(AFSBlemishBlob, CentralRegionsByOrientation)
{
    struct Case
    {
        int code;
        FRRect r;
    };
    const Case cases[] = {{1, {25, 50, 75, 75}}, {2, {50, 25, 75, 75}}, {3, {25, 25, 50, 75}},
                          {4, {25, 25, 75, 50}}, {0, {25, 50, 75, 75}}, {5, {25, 50, 75, 75}}};
    for (const Case& c : cases) {
        const FRRect r = FRBlobInnerRect(c.code, 100, 100);
        EXPECT_EQ(r.left, c.r.left) << c.code;
        EXPECT_EQ(r.top, c.r.top) << c.code;
        EXPECT_EQ(r.right, c.r.right) << c.code;
        EXPECT_EQ(r.bottom, c.r.bottom) << c.code;
    }
    // A seed on the region's left edge counts as outside: 9 points of a
    // 16 limit survive there.
    Map m(100, 100);
    m.rect(25, 60, 3, 3, 0);
    std::vector<__tag_point> pts(1024);
    FRFilterBlob(m.data(), m.pitch, m.w, m.h, pts.data(), 1024, 0, 90, 16, 50, 1);
    EXPECT_EQ(m.count(90), 9);
}

TEST(AFSBlemishBlob, SkinTestByPercentOnReference)
{
    for (const int onReference : {5, 6}) {
        Map m(32, 8), ref(32, 8, 255);
        m.rect(4, 2, 10, 1, 90);
        ref.rect(4, 2, onReference, 1, 0);
        std::vector<__tag_point> pts(256);
        FRFilterConnect2Mask(m.data(), m.pitch, m.w, m.h, ref.data(), ref.pitch, m.w, m.h, 0, 0, pts.data(), 256, 0,
                             90, 100, 50);
        EXPECT_EQ(m.count(100), onReference == 5 ? 10 : 0) << onReference;
    }
}

TEST(AFSBlemishBlob, SmallBlobRemovalAndDeletion)
{
    Map m(32, 16);
    m.rect(2, 2, 2, 2, 0);     // 4 points
    m.rect(10, 2, 5, 5, 0);    // 25 points
    std::vector<__tag_point> pts(256);
    FRFilterBlob4Con(m.data(), m.pitch, m.w, m.h, pts.data(), 256, 10, 0, 7);
    EXPECT_EQ(m.count(7), 25);
    EXPECT_EQ(m.count(0), 0);
    ASSERT_EQ(FRDeleteBlob4Con(nullptr, m.data(), m.pitch, m.w, m.h, 7, {12, 4}), 0);
    EXPECT_EQ(m.count(7), 0);
}

TEST(AFSBlemishGeometry, PerpendicularPointsAndDistances)
{
    struct Case
    {
        __tag_point a, b;
        int len;
        __tag_point p1, p2;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, 10, {5, -5}, {5, 5}},
        {{0, 0}, {10, 0}, 5, {5, -2}, {5, 2}},
        {{0, 0}, {0, 8}, 4, {-2, 4}, {2, 4}},
        // a 45-degree segment: the points lie on the other diagonal
        {{0, 0}, {10, 10}, 8, {2, 8}, {8, 2}},
    };
    for (const Case& c : cases) {
        __tag_point p1{}, p2{};
        FRvPerpendPoint(c.a, c.b, &p1, &p2, c.len);
        EXPECT_EQ(p1.x, c.p1.x) << c.len;
        EXPECT_EQ(p1.y, c.p1.y) << c.len;
        EXPECT_EQ(p2.x, c.p2.x) << c.len;
        EXPECT_EQ(p2.y, c.p2.y) << c.len;
    }
    __tag_point untouched{7, 7};
    FRvPerpendPoint({0, 0}, {4, 0}, &untouched, nullptr, 4);
    EXPECT_EQ(untouched.x, 7);
    EXPECT_EQ(FRvDistance1L({1, 2}, {-3, 7}), 9);
    EXPECT_EQ(FRvDistPt2Line({5, 5}, {0, 0}, {0, 0}), -1);
    EXPECT_EQ(FRvDistPt2Line({5, 5}, {1, 0}, {1, 9}), 4);
    EXPECT_EQ(FRvDistPt2Line({5, 5}, {0, 1}, {9, 1}), 4);
    // The offset -10 rounds toward zero (-9.5 truncated), so 9 / sqrt(2).
    EXPECT_EQ(FRvDistPt2Line({0, 10}, {0, 0}, {10, 10}), 6);
}

TEST(AFSBlemishGeometry, EllipseFociAndCircle)
{
    // ea 5, eb 2, foci at x = 15 +- 4: the pixels with a distance sum <= 10.
    Map m(40, 30, 0);
    const __tag_point quad[4] = {{10, 10}, {15, 8}, {20, 10}, {15, 12}};
    FRvFillEllipse(m.data(), m.pitch, m.w, m.h, quad, 1);
    int expected = 0;
    for (int y = 5; y < 15; ++y)
        for (int x = 10; x < 20; ++x) {
            const float d = std::sqrt(float((x - 11) * (x - 11) + (y - 10) * (y - 10))) +
                            std::sqrt(float((x - 19) * (x - 19) + (y - 10) * (y - 10)));
            expected += d <= 10.0f + 1e-3f;
            if (std::fabs(d - 10.0f) > 0.01f) {
                EXPECT_EQ(m.at(x, y), d <= 10.0f ? 1 : 0) << x << ", " << y;
            }
        }
    EXPECT_NEAR(m.count(1), expected, 2);
    EXPECT_EQ(m.at(15, 10), 1);
    EXPECT_EQ(m.at(15, 13), 1);   // 5 from each focus
    EXPECT_EQ(m.at(15, 14), 0);

    Map c(20, 20, 0);
    FRvFillCircle(c.data(), c.pitch, c.w, c.h, {10, 10}, 3, 1);
    EXPECT_EQ(c.count(1), 25);   // x^2 + y^2 < 9
}

TEST(AFSBlemishGeometry, DiamondFillStaysInsideItsOutline)
{
    Map m(16, 16, 0);
    const __tag_point diamond[4] = {{3, 6}, {5, 4}, {7, 6}, {5, 8}};
    FRvFillMultiPolygon(m.data(), m.pitch, m.w, m.h, diamond, 4, 1);
    const int rows[][2] = {{5, 5}, {4, 6}, {3, 7}, {4, 6}, {5, 5}};
    for (int i = 0; i < 5; ++i)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(m.at(x, 4 + i), x >= rows[i][0] && x <= rows[i][1] ? 1 : 0) << x << ", " << 4 + i;
    EXPECT_EQ(m.count(1), 1 + 3 + 5 + 3 + 1);
}

TEST(AFSBlemishGeometry, LineFit)
{
    const __tag_point onLine[] = {{0, 1}, {1, 3}, {2, 5}, {3, 7}};
    float slope = 0, intercept = 0;
    int64_t vertical = 7;
    FRvFitLine(onLine, 4, &slope, &intercept, &vertical);
    EXPECT_EQ(vertical, 0);
    EXPECT_FLOAT_EQ(slope, 2.0f);
    EXPECT_FLOAT_EQ(intercept, 1.0f);
    const __tag_point column[] = {{4, 1}, {4, 3}, {4, 9}};
    FRvFitLine(column, 3, &slope, &intercept, &vertical);
    EXPECT_EQ(vertical, 1);
}

TEST(AFSBlemishMorphology, DilationWindowsAndLabels)
{
    // 3 x 3 grows by one; the frame row is no window centre.
    Map m(10, 10);
    m.at(5, 5) = 0;
    m.at(3, 0) = 0;
    ASSERT_EQ(FRDilate(nullptr, m.data(), m.pitch, m.w, m.h, 3, 3, 0), 0);
    EXPECT_EQ(m.count(0), 9);
    EXPECT_EQ(m.at(3, 0), 255);
    // 5 x 5 grows by two; other labels become 255.
    Map f(12, 12);
    f.at(6, 6) = 2;
    f.at(1, 1) = 7;
    ASSERT_EQ(FRDilate(nullptr, f.data(), f.pitch, f.w, f.h, 5, 5, 2), 0);
    EXPECT_EQ(f.count(2), 25);
    EXPECT_EQ(f.count(7), 0);
    // A 3 x 5 window wipes the map to 255.
    Map w(10, 10, 0);
    ASSERT_EQ(FRDilate(nullptr, w.data(), w.pitch, w.w, w.h, 3, 5, 0), 0);
    EXPECT_EQ(w.count(255), 100);
    // Keeping the others: 100 grows into 255, not into 0.
    Map k(8, 8);
    k.at(3, 3) = 100;
    k.at(4, 3) = 0;
    ASSERT_EQ(FRDilate_KeepOthers(nullptr, k.data(), k.pitch, k.w, k.h, 3, 3, 100), 0);
    EXPECT_EQ(k.at(4, 3), 0);
    EXPECT_EQ(k.at(2, 2), 100);
    EXPECT_EQ(k.at(4, 4), 100);
    EXPECT_EQ(k.count(100), 8);
    // Erosion: only the centre of a full 3 x 3 block.
    Map e(8, 8);
    e.rect(2, 2, 3, 3, 9);
    ASSERT_EQ(FRErose(nullptr, e.data(), e.pitch, e.w, e.h, 3, 3, 9), 0);
    EXPECT_EQ(e.count(0), 1);
    EXPECT_EQ(e.at(3, 3), 0);
}

TEST(AFSBlemishMorphology, ResizeReadsTheColumnsWorkedOut)
{
    const uint8_t src[2][4] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    uint8_t dst[2][8] = {};
    FRResize(&src[0][0], 4, 3, 2, &dst[0][0], 8, 2, 2, 0);
    EXPECT_EQ(dst[0][0], 10);
    EXPECT_EQ(dst[0][1], 20);
    EXPECT_EQ(dst[1][1], 50);
    FRResize(&src[0][0], 4, 2, 2, &dst[0][0], 8, 5, 2, 0);
    const uint8_t want[5] = {10, 10, 20, 20, 20};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dst[0][i], want[i]) << i;
    uint8_t same[2][8] = {};
    FRResize(&src[0][0], 4, 3, 2, &same[0][0], 8, 3, 2, 1);   // equal sizes copy in any mode
    EXPECT_EQ(same[1][2], 60);
    uint8_t none[2][8] = {};
    FRResize(&src[0][0], 4, 3, 2, &none[0][0], 8, 5, 2, 1);
    EXPECT_EQ(none[0][0], 0);
    // Reduce truncates; MapToOrigin spreads a label over its block.
    uint8_t red[8] = {};
    FRReduce(&src[0][0], 4, 3, 2, red, 8, 2, 1);
    EXPECT_EQ(red[0], 10);
    EXPECT_EQ(red[1], 20);
    const uint8_t lab[1][4] = {{0, 5, 0, 0}};
    uint8_t big[4][8] = {};
    FRMapToOrigin(&lab[0][0], 4, 2, 1, &big[0][0], 8, 4, 2, 5);
    EXPECT_EQ(big[1][3], 5);
    EXPECT_EQ(big[1][2], 0);
}

TEST(AFSBlemishMorphology, SpotTemplateConstants)
{
    uint8_t t[121];
    FRFSpecial(t, 11, 11);
    int sum = 0;
    for (uint8_t v : t)
        sum += v;
    EXPECT_EQ(sum, 3384);
    EXPECT_EQ(t[5 * 11 + 5], 0);
    EXPECT_EQ(t[0], 30);
    const FRNccTemplate c = FRNccTemplateConstants(t, 11, 11);
    EXPECT_EQ(c.mean, 7159u);
    EXPECT_EQ(c.d0, 521);
    ASSERT_EQ(c.stepCount, 5);
    const int steps[5] = {0, 0, -4, -15, -11};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(c.steps[k], steps[k]) << k;
    EXPECT_EQ(c.shift, 20);
    EXPECT_EQ(c.multiplier, 95326u);
    uint32_t vt = 0;
    for (uint8_t v : t)
        vt += uint32_t((16 * v - int(7159 >> 4)) * (16 * v - int(7159 >> 4)));
    EXPECT_EQ(c.energy, vt);
    // Other sizes take their profile rows.
    uint8_t t15[225];
    FRFSpecial(t15, 15, 15);
    EXPECT_EQ(t15[0], 24);
    EXPECT_EQ(t15[7 * 15 + 6], 4);
    uint8_t t5[25];
    FRFSpecial(t5, 5, 5);
    EXPECT_EQ(t5[0], 56);
    EXPECT_EQ(t5[2 * 5 + 1], 45);
}

TEST(AFSBlemishMorphology, MatcherScoresAnExactSpotAndSkipsFlatWindows)
{
    // The template itself, with gain and offset, at (20, 16): NCC 1, less
    // what the truncated window mean takes off the window's energy.
    const int w = 48, h = 40;
    std::vector<uint8_t> Y(size_t(w) * h, 120), cand(size_t(w) * h, 255), out(size_t(w) * h, 7);
    uint8_t t[121];
    FRFSpecial(t, 11, 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            Y[size_t(16 - 5 + y) * w + 20 - 5 + x] = uint8_t(40 + 6 * t[y * 11 + x]);
    cand[size_t(16) * w + 20] = 0;   // the spot's centre
    cand[size_t(30) * w + 10] = 0;   // flat luma around it
    ASSERT_EQ(FRMoleMatch(nullptr, Y.data(), w, w, h, cand.data(), w, out.data(), w, 18, 20, 8), 0);
    EXPECT_GE(out[size_t(16) * w + 20], 250);
    EXPECT_EQ(cand[size_t(16) * w + 20], 0);
    EXPECT_EQ(out[size_t(30) * w + 10], 0);   // cleared first, nothing written
    EXPECT_EQ(cand[size_t(30) * w + 10], 0);  // and the candidate stays
    // A bright spot correlates negatively: the candidate is dropped.
    std::vector<uint8_t> Yb(Y);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            Yb[size_t(16 - 5 + y) * w + 20 - 5 + x] = uint8_t(200 - 3 * t[y * 11 + x]);
    ASSERT_EQ(FRMoleMatch(nullptr, Yb.data(), w, w, h, cand.data(), w, out.data(), w, 18, 20, 8), 0);
    EXPECT_EQ(cand[size_t(16) * w + 20], 255);
    EXPECT_EQ(out[size_t(16) * w + 20], 0);
}

TEST(AFSBlemishDetection, SoftThresholdGrowsPeaks)
{
    // A peak of 255 grows over its neighbours of at least 181.
    Map m(12, 12, 140);
    m.rect(4, 4, 3, 3, 185);
    m.at(5, 5) = 255;
    m.at(7, 5) = 180;
    m.at(1, 1) = 100;
    std::vector<__tag_point> pts(144);
    ASSERT_EQ(FRSoftThres(nullptr, m.data(), m.pitch, m.w, m.h, pts.data(), 144, 148, 133, 80, 0), 0);
    EXPECT_EQ(m.count(0), 9);
    EXPECT_EQ(m.at(7, 5), 180);
    EXPECT_EQ(m.at(1, 1), 128);   // below low
    EXPECT_EQ(m.at(0, 5), 128);   // the frame
    EXPECT_EQ(m.at(8, 8), 140);
}

TEST(AFSBlemishDetection, WorkingAreaOfAFace)
{
    // A 600-px face: margin 62, aligned to 4 (factor 1).
    const FRRect r = FRExtendFaceRect({300, 200, 900, 800}, 2000, 2000, 1);
    EXPECT_EQ(r.left, 236);
    EXPECT_EQ(r.top, 136);
    EXPECT_EQ(r.right, 964);
    EXPECT_EQ(r.bottom, 864);
    // At the image's edge right and bottom are the image's.
    const FRRect e = FRExtendFaceRect({10, 10, 610, 610}, 630, 650, 4);
    EXPECT_EQ(e.left, 0);
    EXPECT_EQ(e.right, 630);
    EXPECT_EQ(e.bottom, 650);
    // Orientation codes from the eye centres.
    struct Case
    {
        __tag_point k[4];
        int code;
    };
    const Case cases[] = {{{{0, 0}, {10, 0}, {30, 0}, {40, 0}}, 1},
                          {{{30, 0}, {40, 0}, {0, 0}, {10, 0}}, 4},
                          {{{0, 0}, {0, 10}, {0, 30}, {0, 40}}, 2},
                          {{{0, 30}, {0, 40}, {0, 0}, {0, 10}}, 3}};
    for (const Case& c : cases) {
        std::vector<__tag_point> k(16, __tag_point{0, 0});
        std::copy(c.k, c.k + 4, k.begin());
        EXPECT_EQ(FRBlemishOrientation(FRPointSet{k.data(), 16}), c.code);
        EXPECT_EQ(FRBlemishOrientation(FRPointSet{k.data(), 4}), 1);
    }
}

TEST(AFSBlemishDetection, SmallHelpers)
{
    Map a(8, 4, 40);
    a.at(2, 1) = 51;
    Map b(8, 4, 9);
    FRThreshold(a.data(), a.pitch, a.w, a.h, b.data(), b.pitch, 50);
    EXPECT_EQ(b.count(255), 1);
    EXPECT_EQ(b.count(0), 31);
    FRRect r{};
    FRExtractValidRC(b.data(), b.pitch, b.w, b.h, &r, 255);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.right, 2);
    FRExtractValidRC(b.data(), b.pitch, b.w, b.h, &r, 77);
    EXPECT_EQ(r.left, 8);
    EXPECT_EQ(r.top, 4);
    Map c(8, 4, 0);
    ASSERT_EQ(FRExcludeCandidates(nullptr, c.data(), c.pitch, b.data(), b.pitch, 255, 1, 1, 4, 2), 0);
    EXPECT_EQ(c.at(3, 2), 255);
    EXPECT_EQ(c.count(255), 1);
    // [1 2 1] / 4 both ways, the frame copied.
    Map g(5, 5, 0), o(5, 5, 0);
    g.at(2, 2) = 160;
    ASSERT_EQ(FRGaussSmooth(nullptr, g.data(), g.pitch, 5, 5, o.data(), o.pitch), 0);
    EXPECT_EQ(o.at(2, 2), 40);
    EXPECT_EQ(o.at(1, 2), 20);
    EXPECT_EQ(o.at(1, 1), 10);
    EXPECT_EQ(o.at(0, 2), 0);
}

} // namespace

namespace {

TEST(AFSBlemishBlob, SimilarBlobsAndEdgeRegions)
{
    // A blob as bright as its surround goes; a darker one stays. The seeds
    // list every pixel of value and of 64.
    Map img(24, 12, 100), m(24, 12);
    m.rect(3, 3, 3, 3, 0);
    m.rect(14, 3, 3, 3, 0);
    img.rect(14, 3, 3, 3, 60);
    m.at(20, 9) = 64;
    std::vector<__tag_point> pts(64), seeds(64);
    FRBlobSeeds list{0, seeds.data()};
    FRFilterSimilar(img.data(), img.pitch, m.data(), m.pitch, m.w, m.h, pts.data(), 64, 0, 90, &list, 60);
    EXPECT_EQ(m.at(4, 4), 255);
    EXPECT_EQ(m.at(15, 4), 90);
    EXPECT_EQ(list.count, 3);   // two blob seeds and the 64
    EXPECT_EQ(m.at(20, 9), 64);

    // Regions of value touching the reference value become 127.
    Map e(16, 8), ref(16, 8, 0);
    e.rect(1, 1, 4, 1, 2);
    e.rect(8, 1, 4, 1, 2);
    ref.at(9, 1) = 1;
    std::vector<__tag_point> stack(64);
    FRFilterEdge(e.data(), e.pitch, e.w, e.h, ref.data(), ref.pitch, e.w, e.h, 0, 0, stack.data(), 64, 1, 2);
    EXPECT_EQ(e.count(127), 4);
    EXPECT_EQ(e.at(1, 1), 2);
}

TEST(AFSBlemishDetection, ColumnProjectionTrimsTheSides)
{
    // Skin columns 10 to 29 of 40 with sparse columns outside: the columns
    // left of the first quarter's last minimum and right of the last
    // quarter's go.
    Map m(40, 20, 0);
    m.rect(10, 0, 20, 20, 255);
    m.rect(2, 0, 2, 20, 255);
    m.rect(36, 0, 2, 20, 255);
    ASSERT_EQ(FRVertProject(nullptr, m.data(), m.pitch, m.w, m.h), 0);
    EXPECT_EQ(m.at(2, 5), 0);
    EXPECT_EQ(m.at(36, 5), 0);
    EXPECT_EQ(m.at(15, 5), 255);
    EXPECT_EQ(m.at(29, 5), 255);
}

TEST(AFSBlemishDetection, WorkingAreaFittedToTheSkin)
{
    // A 100 x 100 mask of an image 400 x 400 (factor 4): skin in [20, 60) x
    // [30, 70) with a small hole, the face rectangle (100, 140)-(220, 260),
    // widened by 12 and aligned to 16: (80, 128)-(240, 272), rows 32 to 68
    // of the mask.
    Map face(100, 100, 0), work(100, 100, 7);
    face.rect(20, 30, 40, 40, 200);
    face.at(40, 50) = 0;
    FRMask fm{face.data(), face.pitch, 100, 100, FRRect{0, 0, 100, 100}};
    FRMask wm{work.data(), work.pitch, 100, 100, FRRect{}};
    FRRect out{};
    const FRRect rect{100, 140, 220, 260};
    ASSERT_EQ(FRAdjustValidRect(nullptr, &out, &rect, &fm, &wm, 400, 400, 4), 0);
    EXPECT_EQ(work.at(40, 50), 255) << "the hole of one pixel is closed";
    EXPECT_EQ(wm.valid.left, 20);
    EXPECT_EQ(wm.valid.top, 32);
    EXPECT_EQ(wm.valid.right, 60);
    EXPECT_EQ(wm.valid.bottom, 68);
    EXPECT_EQ(out.left, 80);
    EXPECT_EQ(out.top, 128);
    EXPECT_EQ(out.right, 240);
    EXPECT_EQ(out.bottom, 272);
    FRMask small{work.data(), work.pitch, 50, 50, FRRect{}};
    EXPECT_EQ(FRAdjustValidRect(nullptr, &out, &rect, &fm, &small, 400, 400, 4), -102);
}

TEST(AFSBlemishDetection, LumaSamplingByLayout)
{
    struct Case
    {
        uint32_t format;
        bool supported;
    };
    const Case cases[] = {{FR_FMT_YUYV, true},          {FR_FMT_UYVY, true},          {FR_FMT_Y1VY0U, true},
                          {FR_FMT_YUV444Planar, true},  {FR_FMT_YUV422Planar, true},  {FR_FMT_YUV420Planar, true},
                          {FR_FMT_YUV422LP, true},      {FR_FMT_YUV420LP, true},      {FR_FMT_YUV420VU, true},
                          {FR_FMT_Y, false},            {FR_FMT_BGR, false},          {FR_FMT_YYUV, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format);
        FRImg img{};
        ASSERT_EQ(FRImgCreate(nullptr, &img, c.format, 16, 8), 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                FRImgSetPixel(&img, x, y, uint32_t(10 * y + x) << 16 | 0x8080u);
        uint8_t out[4][8] = {};
        const long code = FRReduceImg2YCh(&img, &out[0][0], 8, 8, 4);
        if (c.supported) {
            ASSERT_EQ(code, 0);
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 8; ++i)
                    EXPECT_EQ(out[j][i], 10 * (2 * j) + 2 * i) << i << ", " << j;
        } else
            EXPECT_EQ(code, -101);
        FRImgRelease(nullptr, &img);
    }
}

} // namespace
