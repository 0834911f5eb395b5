/*
 * Checks the two paint effects, iris recolouring and the contact lens, from strength and tone
 * curve up to finished frames. The handle tests set a model and an intensity, paint into the
 * frame, and compare it with a copy taken beforehand, both for where it changed and for whether it
 * changed at all. Other tests call IrisColor and ContactLens directly with masks made by hand, so
 * that boxes can hang over the frame edge or results can be computed pixel by pixel. Those direct
 * calls take images in the interior format, so public images are converted first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "afm_iris_test_util.h"
#include "face/makeup/AFMColor.h"
#include "face/makeup/AFMEyeWindow.h"
#include "face/makeup/AFMIris.h"
#include "face/makeup/AFMIrisColor.h"
#include "face/makeup/AFMIrisMask.h"

using namespace afm_test;

namespace {

constexpr YuvLayout kLayouts[] = {YuvLayout::Yuyv, YuvLayout::I420, YuvLayout::Nv12, YuvLayout::Nv21,
                                  YuvLayout::Yuv444};

// Models: a grey iris texture (rings) and a BGR lens picture, rows padded
// to 4 bytes.
struct Models
{
    std::vector<uint8_t> grey, bgr;
    AFMModel iris{}, lens{};
    // The images point into this object's own vectors, and a copied AFMModel still shares those
    // pixels. The Models object must therefore outlive every use of its models.
    Models()
    {
        const int n = 30;
        // Rows of 30 grey bytes are padded to 32, and rows of 90 BGR bytes to 92.
        grey.assign(size_t(32 * n), 0);
        bgr.assign(size_t(92 * n), 0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Twice the squared distance from (15, 15), wrapped at 256, gives the rings: 12
                // pixels from the centre it is 288, stored as 32.
                grey[size_t(y * 32 + x)] = uint8_t(((x - 15) * (x - 15) + (y - 15) * (y - 15)) * 2 % 256);
                uint8_t* p = &bgr[size_t(y * 92 + 3 * x)];
                // The ramps stay within a byte without wrapping: blue falls from 200 to 84 and
                // green rises from 90 to 177.
                p[0] = uint8_t(200 - 4 * x);
                p[1] = uint8_t(90 + 3 * y);
                p[2] = 40;
            }
        iris.image = AFMImg{17, n, n, {grey.data()}, {32}};
        lens.image = AFMImg{51, n, n, {bgr.data()}, {92}};
    }
};

TEST(IrisEffects, StrengthTable)
{
    struct Row
    {
        int64_t intensity, white, iris, lens;
    };
    // At intensity 100 the iris strength is 180 for white 200 and 255 alike, while the lens
    // strength still climbs from 171 to 191. At intensity 1 the iris already gets 2 but the lens
    // gets 0.
    for (const Row& r : {Row{50, 200, 114, 84}, Row{100, 200, 180, 171}, Row{0, 200, 0, 0}, Row{50, 0, 64, 47},
                         Row{100, 255, 180, 191}, Row{1, 200, 2, 0}}) {
        SCOPED_TRACE(r.intensity);
        EXPECT_EQ(afmIrisStrength(r.intensity, r.white), r.iris);
        EXPECT_EQ(afmLensStrength(r.intensity, r.white), r.lens);
    }
}

TEST(IrisEffects, ToneCurveEndsBelowWhite)
{
    for (int level : {20, 90, 160, 240}) {
        // The histogram holds 21 neighbouring bins of 5, 105 samples in all, around each level.
        // The entries from 256 up stay zero.
        int64_t hist[512] = {}, curve[256];
        for (int k = -10; k <= 10; ++k)
            hist[std::clamp(level + k, 0, 255)] += 5;
        afmIrisToneCurve(hist, curve);
        EXPECT_EQ(curve[0], 0);
        EXPECT_EQ(curve[255], 254);
        // A step down of 1 between neighbours is tolerated, so the curve may waver by rounding but
        // not fall. The loop stops at 254 because the last entry is pinned to 254 and may lie
        // below the one before it.
        for (int v = 1; v < 255; ++v)
            EXPECT_GE(curve[v] + 1, curve[v - 1]) << v;
    }
}

struct Painted
{
    IrisSetup st;
    YuvFrame before;
};

// Returns void because the fatal assertions need it, and so must be wrapped by its callers. The
// copy is taken after setUp and before any effect runs.
void paintSetup(Painted& p, YuvLayout layout, const EyeScene& scene)
{
    ASSERT_NO_FATAL_FAILURE(setUp(p.st, scene, layout));
    p.before = p.st.frame;
}

// Every pixel (Y, U, V) of two interior images equal outside the given
// boxes, widened by 2 for shared chroma.
int64_t changedOutside(YuvFrame& a, YuvFrame& b, const std::vector<AFMRect>& boxes)
{
    AFMImg ia{}, ib{};
    const AFMImg pa = a.image(), pb = b.image();
    AFM_TransToInteriorImgFmt(&ia, &pa);
    AFM_TransToInteriorImgFmt(&ib, &pb);
    int64_t n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            bool inside = false;
            // Right and bottom are exclusive: a box from 10 to 31 exempts columns 8 to 32. Without
            // the margin, a neighbour that shares chroma with a painted pixel would be counted as
            // a stray change.
            for (const AFMRect& r : boxes)
                inside = inside || (x >= r.left - 2 && x < r.right + 2 && y >= r.top - 2 && y < r.bottom + 2);
            if (!inside && afmImgGetPixel(&ia, x, y) != afmImgGetPixel(&ib, x, y))
                ++n;
        }
    return n;
}

// Detection must have run on the handle, since the masks are read without a check. The boxes are
// in mask coordinates and are mapped to the image, which matters for the rolled faces; one more
// pixel is allowed at the left and top.
std::vector<AFMRect> irisBoxes(const AFMHandle* h)
{
    std::vector<AFMRect> out;
    for (int e = 0; e < 2; ++e) {
        const AFMIrisMask& m = h->irisMasks[e];
        const AFMRect r{m.left, m.top, m.right, m.bottom};
        AFMRect ir = afmRect_Mask2Img(&r, &h->eyeTransform);
        ir.left -= 1;
        ir.top -= 1;
        out.push_back(ir);
    }
    return out;
}

TEST(IrisEffects, PaintOnlyInsideTheIrisBoxesOnEveryLayout)
{
    Models models;
    for (YuvLayout layout : kLayouts)
        for (double roll : {0.0, 12.0}) {
            SCOPED_TRACE(layoutName(layout));
            SCOPED_TRACE(roll);
            Painted p;
            ASSERT_NO_FATAL_FAILURE(paintSetup(p, layout, sceneForRadius(10, roll)));
            AFMHandle* h = p.st.handle.get();
            ASSERT_EQ(AFM_SetIrisModel(h, &models.iris), 0);
            ASSERT_EQ(AFM_SetIrisColor(h, 0x00C08020), 0);
            ASSERT_EQ(AFM_SetIrisIntensity(h, 80), 0);
            ASSERT_EQ(AFM_IrisColor(h, &p.st.image), 0);
            const std::vector<AFMRect> boxes = irisBoxes(h);
            EXPECT_EQ(changedOutside(p.st.frame, p.before, boxes), 0);
            // Needed beside the check above, which an effect that paints nothing would also pass.
            EXPECT_FALSE(p.st.frame == p.before);
            // The lens is painted on top of the recoloured iris, so its own effect has to be
            // measured against this copy, while the box check still uses the untouched frame.
            const YuvFrame recoloured = p.st.frame;
            ASSERT_EQ(AFM_SetLenModel(h, &models.lens, 0), 0);
            ASSERT_EQ(AFM_SetContactLenIntensity(h, 70), 0);
            ASSERT_EQ(AFM_ContactLen(h, &p.st.image), 0);
            EXPECT_EQ(changedOutside(p.st.frame, p.before, boxes), 0);
            EXPECT_FALSE(p.st.frame == recoloured);
        }
}

TEST(IrisEffects, RefusalsLeaveTheFrameAsItWas)
{
    Models models;
    Painted p;
    ASSERT_NO_FATAL_FAILURE(paintSetup(p, YuvLayout::Yuyv, sceneForRadius(10)));
    AFMHandle* h = p.st.handle.get();
    EXPECT_EQ(AFM_IrisColor(h, &p.st.image), -1506); // no model yet
    ASSERT_EQ(AFM_SetIrisModel(h, &models.lens), 0);  // a colour picture
    EXPECT_EQ(AFM_IrisColor(h, &p.st.image), -1501);
    EXPECT_TRUE(p.st.frame == p.before);
    ASSERT_EQ(AFM_SetLenModel(h, &models.iris, 1), 0); // a grey picture
    EXPECT_EQ(AFM_ContactLen(h, &p.st.image), -1501);
    EXPECT_TRUE(p.st.frame == p.before);
    // The same grey picture that gave -1501 now returns 0 and leaves the frame alone. The strength
    // table gives a lens strength of 0 for intensity 1 at white 200.
    ASSERT_EQ(AFM_SetContactLenIntensity(h, 1), 0);
    EXPECT_EQ(AFM_ContactLen(h, &p.st.image), 0);
    // The colour picture is still set as the iris model, yet intensity 0 succeeds without
    // painting.
    ASSERT_EQ(AFM_SetIrisIntensity(h, 0), 0);
    EXPECT_EQ(AFM_IrisColor(h, &p.st.image), 0);
    EXPECT_TRUE(p.st.frame == p.before);
    EXPECT_EQ(AFM_IrisColor(nullptr, &p.st.image), -2);
    EXPECT_EQ(AFM_ContactLen(h, nullptr), -2);
    EXPECT_EQ(AFM_SetIrisColor(nullptr, 0), -2);
}

TEST(IrisEffects, AClosedEyeIsPaintedByNeither)
{
    Models models;
    EyeScene s = sceneForRadius(10);
    // Only eye zero is closed, but the whole frame must stay equal, so the open eye is not painted
    // either.
    s.closedEye0 = true;
    Painted p;
    ASSERT_NO_FATAL_FAILURE(paintSetup(p, YuvLayout::Nv12, s));
    AFMHandle* h = p.st.handle.get();
    ASSERT_EQ(AFM_SetIrisModel(h, &models.iris), 0);
    ASSERT_EQ(AFM_SetLenModel(h, &models.lens, 0), 0);
    EXPECT_EQ(AFM_IrisColor(h, &p.st.image), -1404);
    EXPECT_EQ(AFM_ContactLen(h, &p.st.image), -1404);
    EXPECT_TRUE(p.st.frame == p.before);
}

TEST(IrisEffects, WhiteOfTheEye)
{
    for (YuvLayout layout : {YuvLayout::Yuyv, YuvLayout::Nv12, YuvLayout::Yuv444}) {
        SCOPED_TRACE(layoutName(layout));
        IrisSetup st;
        EyeScene s = sceneForRadius(10);
        ASSERT_NO_FATAL_FAILURE(setUp(st, s, layout));
        AFMHandle* h = st.handle.get();
        // Builds the masks that ComputeLumWhiteBoth takes from the handle in the next call.
        ASSERT_EQ(AFM_IrisMaskDetect(h, nullptr, nullptr), 0);
        const int64_t lw = ComputeLumWhiteBoth(h->frame, h->irisMasks, &h->eyeTransform);
        // For 4:4:4 the result is a fixed 200 rather than a measurement. The formula tests below
        // pass the same 200 to afmLensStrength.
        if (layout == YuvLayout::Yuv444)
            EXPECT_EQ(lw, 200);
        else
            EXPECT_NEAR(double(lw), st.truth.scleraLuma, 3);
    }
}

// Iris boxes hanging over each edge and corner of frames of odd and even
// sizes: every layout paints inside the frame only (the sanitizer build
// watches the reads and writes) and nothing outside the box changes.
TEST(IrisEffects, BoxesAtTheFrameEdges)
{
    Models models;
    AFMModel iris = models.iris, lens = models.lens;
    AFM_TransToInteriorImgFmt(&iris.image, &models.iris.image);
    AFM_TransToInteriorImgFmt(&lens.image, &models.lens.image);
    // With this transform, mask coordinates equal image coordinates, so a box can be placed
    // straight on the frame.
    const AFMEyeTransform t{0, 65536, 65536, 65536};
    // A solid mask, 21 columns padded to 24 and 21 rows, so that all of the box that lies in the
    // frame may be painted.
    std::vector<uint8_t> bytes(24 * 21, 255);
    for (YuvLayout layout : kLayouts)
        for (auto [W, H] : {std::pair{64, 48}, std::pair{62, 47}}) {
            if (layout == YuvLayout::Yuyv && (W & 1))
                continue;
            cv::Mat ycrcb(H, W, CV_8UC3, cv::Scalar(120, 150, 100));
            // The overlap ranges from about half the box to thin strips: x = -19 leaves columns 0
            // and 1 of the frame, y = -18 leaves rows 0 to 2.
            for (auto [x, y] : {std::pair{-10, -10}, {W - 11, -10}, {-10, H - 11}, {W - 11, H - 11}, {W - 5, 20},
                                {20, H - 3}, {-19, 20}, {25, -18}}) {
                SCOPED_TRACE(layoutName(layout));
                // Packs the position into one number for the failure message: (53, -10) shows as
                // 52990.
                SCOPED_TRACE(x * 1000 + y);
                YuvFrame f = packYuv(ycrcb, layout), before = f;
                AFMImg pub = f.image(), img{};
                AFM_TransToInteriorImgFmt(&img, &pub);
                const AFMIrisMask m{0, bytes.data(), x, y, x + 21, y + 21};
                const AFMIrisMask both[2] = {m, m};
                ASSERT_EQ(IrisColor(nullptr, &img, both, &t, &iris, 0x00FF0000, 100), 0);
                ASSERT_EQ(ContactLens(nullptr, &img, both, &t, &lens, 100, 0), 0);
                EXPECT_EQ(changedOutside(f, before, {AFMRect{x - 1, y - 1, x + 22, y + 22}}), 0);
            }
        }
}

// The lens paint against its formula on a 4:4:4 frame (the per-pixel
// path): one colour, an unturned eye, the actual flag set.
TEST(IrisEffects, LensMatchesItsFormula)
{
    const int W = 40, H = 40;
    // OpenCV's order is Y, Cr, Cb, so V is 140 and U is 110, which are the start values used
    // below.
    cv::Mat ycrcb(H, W, CV_8UC3, cv::Scalar(150, 140, 110));
    YuvFrame f = packYuv(ycrcb, YuvLayout::Yuv444);
    AFMImg pub = f.image(), img{};
    AFM_TransToInteriorImgFmt(&img, &pub);
    std::vector<uint8_t> lensPx(12 * 4);
    for (int i = 0; i < 4; ++i) {
        lensPx[size_t(i * 12)] = 30;     // B
        lensPx[size_t(i * 12 + 1)] = 160; // G
        lensPx[size_t(i * 12 + 2)] = 90;  // R
        // Repeats the first pixel along the row, so the lens has one colour and the result does
        // not depend on which lens pixel is sampled.
        for (int k = 3; k < 12; ++k)
            lensPx[size_t(i * 12 + k)] = lensPx[size_t(i * 12 + k % 3)];
    }
    AFMModel lens{};
    lens.image = AFMImg{0x00700013u, 4, 4, {lensPx.data()}, {12}};
    std::vector<uint8_t> maskBytes(12 * 11);
    // The values differ by row and column, so a shifted mask would show up. They peak at 20 * 10 +
    // 3 * 10 = 230 and fit a byte; the twelfth column is padding.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 12; ++x)
            maskBytes[size_t(y * 12 + x)] = x < 11 ? uint8_t(20 * x + 3 * y) : 0;
    const AFMIrisMask m{0, maskBytes.data(), 10, 12, 21, 23};
    const AFMIrisMask both[2] = {m, m};
    const AFMEyeTransform t{0, 65536, 65536, 65536};
    const int64_t intensity = 60;
    ASSERT_EQ(ContactLens(nullptr, &img, both, &t, &lens, intensity, 1), 0);
    const int64_t s = afmLensStrength(intensity, 200);
    const uint32_t yl = afmBGR2YUV(30u << 16 | 160u << 8 | 90u);
    for (int y = 12; y < 23; ++y)
        for (int x = 10; x < 21; ++x) {
            int64_t Y = 150, U = 110, V = 140;
            // Painted twice (both masks are the same box).
            for (int pass = 0; pass < 2; ++pass) {
                // The strength is doubled and capped at 256, so from 128 up the mask value counts
                // in full. With a strength of 84 the factor is 168, and a mask value of 100 gives
                // 16800 / 256 = 65.
                const int64_t K = maskBytes[size_t((y - 12) * 12 + (x - 10))] * std::min<int64_t>(2 * s, 256) / 256;
                // The two weights add up to 256, and 128 rounds to nearest. The second pass starts
                // from the rounded result of the first, so the passes cannot be merged into one
                // blend.
                Y = std::min<int64_t>(255, ((256 - K) * Y + K * ((yl >> 16) & 0xFF) + 128) >> 8);
                U = ((256 - K) * U + K * ((yl >> 8) & 0xFF) + 128) >> 8;
                V = ((256 - K) * V + K * (yl & 0xFF) + 128) >> 8;
            }
            EXPECT_EQ(afmImgGetPixel(&img, x, y), AFMColor24(Y << 16 | U << 8 | V)) << x << "," << y;
        }
}

// The lens on YUYV against its formula with the pair rule: each pixel
// blends the stored chroma on its own, the pair stores the floor of the two
// results' mean, a pixel outside the mask giving the stored value; floor(W/2)
// pairs from an even column.
TEST(IrisEffects, LensOnPairsMatchesItsFormula)
{
    const int W = 40, H = 30;
    std::vector<uint8_t> px(size_t(W * 2 * H));
    // Each group of four bytes is Y, U, Y, V for two pixels. The two lumas differ, so mixing them
    // up would be noticed.
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 150;
        px[i + 1] = 110;
        px[i + 2] = 160;
        px[i + 3] = 140;
    }
    AFMImg img{0x21200013u, W, H, {px.data()}, {W * 2}};
    std::vector<uint8_t> lensPx(12 * 4);
    for (int i = 0; i < 16; ++i) {
        lensPx[size_t(3 * i)] = 200;
        lensPx[size_t(3 * i + 1)] = 60;
        lensPx[size_t(3 * i + 2)] = 30;
    }
    AFMModel lens{};
    lens.image = AFMImg{0x00700013u, 4, 4, {lensPx.data()}, {12}};
    // A mask starting on an odd column: its first image column shares a
    // pair with a pixel outside it.
    std::vector<uint8_t> maskBytes(12 * 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 12; ++x)
            maskBytes[size_t(y * 12 + x)] = x < 11 ? uint8_t(255 - 17 * x) : 0;
    const AFMIrisMask m{0, maskBytes.data(), 11, 8, 22, 19};
    const AFMIrisMask both[2] = {m, m};
    const AFMEyeTransform t{0, 65536, 65536, 65536};
    const std::vector<uint8_t> before = px;
    ASSERT_EQ(ContactLens(nullptr, &img, both, &t, &lens, 90, 1), 0);
    const int64_t s = afmLensStrength(90, 200);
    const uint32_t yl = afmBGR2YUV(200u << 16 | 60u << 8 | 30u);
    const int64_t Yl = (yl >> 16) & 0xFF, Ul = (yl >> 8) & 0xFF, Vl = yl & 0xFF;
    std::vector<uint8_t> want = before;
    // The centre is (11 + 22) / 2 = 16, and 16 - 5 = 11 is rounded down to the even column 10.
    // Five pairs cover columns 10 to 19, so mask columns 20 and 21 keep their old values.
    const int cx = 16, x0 = (cx - 11 / 2) & ~1; // centre of the mask box, 5 pairs
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 8; y < 8 + 11; ++y)
            for (int x = x0; x < x0 + 10; x += 2) {
                uint8_t* q = &want[size_t(y * W * 2 + 2 * x)];
                // Read once for the pair, before either pixel is blended: both start from the
                // stored chroma, not from each other's result.
                const int64_t U = q[1], V = q[3];
                int64_t su = 0, sv = 0;
                for (int i = 0; i < 2; ++i) {
                    const int mx = x + i;
                    // Column 10 is outside the mask, where the index would be -1. It adds the
                    // stored chroma to the sum and keeps its luma.
                    if (mx < 11 || mx >= 22) {
                        su += U;
                        sv += V;
                        continue;
                    }
                    const int64_t K = maskBytes[size_t((y - 8) * 12 + (mx - 11))] * std::min<int64_t>(2 * s, 256) / 256;
                    uint8_t& Y = q[2 * i];
                    Y = uint8_t(std::min<int64_t>(255, ((256 - K) * Y + K * Yl + 128) >> 8));
                    su += ((256 - K) * U + K * Ul + 128) >> 8;
                    sv += ((256 - K) * V + K * Vl + 128) >> 8;
                }
                // The mean is cut down, not rounded: 110 and 121 add up to 231 and store 115.
                q[1] = uint8_t(su >> 1);
                q[3] = uint8_t(sv >> 1);
            }
    // The whole buffer is compared, so stray writes outside the painted pairs fail too. The next
    // check rules out that both sides agree because nothing was painted.
    EXPECT_TRUE(px == want);
    EXPECT_FALSE(px == before);
}

} // namespace
