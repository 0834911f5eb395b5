/*
 * Checks the fixed-point geometry that levels a pair of eyes and the image steps built on it:
 * window cutting, rotation and circle-search votes. Two eye centres give a roll and a zoom, which
 * form a transform; the mapping functions then carry points and rectangles between image and mask
 * through it. Sines, cosines and zooms are integers in which 65536 stands for 1.0. The window and
 * mask tests write their transforms by hand, so they do not depend on the roll and zoom code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "face/makeup/AFMEyeWindow.h"
#include "face/makeup/AFMIrisCircle.h"
#include "face/makeup/AFMMem.h"

namespace {

// Rounding to whole pixels shifts the true angle slightly, which is why the roll checks below
// allow 0.6 degrees.
__tag_point at(double x, double y) { return {int32_t(std::lround(x)), int32_t(std::lround(y))}; }

// The widened window of two centres at a zoom, counted the way the
// detection's caller sees it: rounded width times rounded height.
int64_t windowPixels(__tag_point c0, __tag_point c1, int64_t z)
{
    const double d = 2 * std::hypot(c0.x - c1.x, c0.y - c1.y);
    // The 1e-9 keeps a distance that is whole in theory from being floored one too low. Centres
    // (1000, 1000) and (1922, 1269) give D = 1920, l = 300 and h = 240, so the widened window is
    // 330 x 240.
    const int64_t D = int64_t(std::floor(d + 1e-9)), l = (5 * D) >> 5, h = D >> 3;
    const int64_t W = ((2 * c0.x + l) >> 1) - ((2 * c0.x - l) >> 1), Wp = W + W / 10;
    const int64_t H = ((2 * c0.y + h) >> 1) - ((2 * c0.y - h) >> 1);
    // Adding 0x8000 before the shift rounds each side to the nearest pixel.
    return ((Wp * z + 0x8000) >> 16) * ((H * z + 0x8000) >> 16);
}

TEST(IrisEyeWindow, RollsLevelTheEyesAndTheMappingsRoundTrip)
{
    for (double roll : {0.0, 15.0, 90.0, 200.0}) {
        SCOPED_TRACE(roll);
        const double r = roll * M_PI / 180;
        const __tag_point c0 = at(300, 300), c1 = at(300 + 160 * std::cos(r), 300 + 160 * std::sin(r));
        const float got = afmGetEyeRoll(c0, c1);
        EXPECT_NEAR(got * 180 / M_PI, roll, 0.6);
        const AFMEyeTransform t = afmMakeEyeTransform(c0, c1);
        // At roll 0 the centres are 160 apart, so the widened window is only 55 x 40 and needs no
        // shrinking.
        ASSERT_EQ(t.zoom, 65536);
        EXPECT_EQ(t.inverseZoom, 65536);
        const __tag_point m0 = afmPos_Img2Mask(c0.x, c0.y, &t), m1 = afmPos_Img2Mask(c1.x, c1.y, &t);
        // After levelling, both centres share a row and the second lies to the right, even at 200
        // degrees, where it starts on the left.
        EXPECT_NEAR(m0.y, m1.y, 1);
        EXPECT_GT(m1.x, m0.x);
        for (int y = -50; y <= 650; y += 37)
            for (int x = -50; x <= 650; x += 41) {
                const __tag_point m = afmPos_Img2Mask(x, y, &t);
                const __tag_point b = afmPos_Mask2Img(m.x, m.y, &t);
                EXPECT_LE(std::abs(b.x - x), 1);
                EXPECT_LE(std::abs(b.y - y), 1);
                const __tag_point q = afmPos_Mask2ImgQuick(m.x, m.y, &t);
                EXPECT_LE(std::abs(q.x - x), 1);
                EXPECT_LE(std::abs(q.y - y), 1);
            }
        // A rectangle's image holds the images of its corners.
        const AFMRect rr{100, 120, 180, 150};
        const AFMRect mr = afmRect_Img2Mask(&rr, &t);
        // Right and bottom are exclusive, so the last corner pixels are 179 and 149.
        for (auto [x, y] : {std::pair{100, 120}, {179, 120}, {100, 149}, {179, 149}}) {
            const __tag_point m = afmPos_Img2Mask(x, y, &t);
            EXPECT_TRUE(m.x >= mr.left && m.x < mr.right && m.y >= mr.top && m.y < mr.bottom);
        }
    }
    // Centres on one vertical line.
    EXPECT_NEAR(afmGetEyeRoll(at(10, 10), at(10, 50)), M_PI / 2, 1e-4);
    EXPECT_NEAR(afmGetEyeRoll(at(10, 50), at(10, 10)), 3 * M_PI / 2, 1e-4);
    // Coinciding centres have no direction; the result is pinned to the same angle as a second
    // centre straight above.
    EXPECT_NEAR(afmGetEyeRoll(at(10, 10), at(10, 10)), 3 * M_PI / 2, 1e-4);
}

TEST(IrisEyeWindow, ZoomIsTheLargestThatFitsTheWindow)
{
    for (double dist : {60.0, 200.0, 400.0, 960.0, 3000.0}) {
        SCOPED_TRACE(dist);
        // (0.96, 0.28) is a unit vector, so dist is the real distance before rounding.
        const __tag_point c0 = at(1000, 1000), c1 = at(1000 + dist * 0.96, 1000 + dist * 0.28);
        const int64_t z = afmGetEyeZoom(c0, c1);
        ASSERT_GE(z, 1);
        ASSERT_LE(z, 65536);
        EXPECT_LE(windowPixels(c0, c1, z), kAFMEyeWindowPixels);
        // The pixel count never falls as z grows, so one failing step above z proves that z is the
        // largest. At the cap of 65536 there is no step above to test.
        if (z < 65536)
            EXPECT_GT(windowPixels(c0, c1, z + 1), kAFMEyeWindowPixels);
        else
            EXPECT_LE(windowPixels(c0, c1, 65536), kAFMEyeWindowPixels);
        // 4294967296 is 65536 squared, so a zoom of 32768 (one half) gives 131072 (two). The float
        // arithmetic is part of the expected value.
        EXPECT_EQ(afmGetEyeInverseZoom(z), int64_t(4294967296.0f / float(z) + 0.5f));
        // Small zooms: mask -> image -> mask keeps a point within a pixel.
        const AFMEyeTransform t = afmMakeEyeTransform(c0, c1);
        // The trip starts in the mask because a shrunken mask merges neighbouring image pixels, so
        // the opposite order could not return within one pixel.
        for (int y = 0; y < 400; y += 29)
            for (int x = 0; x < 900; x += 31) {
                const __tag_point i = afmPos_Mask2Img(x, y, &t);
                const __tag_point m = afmPos_Img2Mask(i.x, i.y, &t);
                EXPECT_LE(std::abs(m.x - x), 1);
                EXPECT_LE(std::abs(m.y - y), 1);
            }
    }
}

// img points into the heap storage of bytes. Moving a Buffer keeps that pointer valid, but a
// copy's img would still point at the source's bytes.
struct Buffer
{
    std::vector<uint8_t> bytes;
    AFMImg img{};
};

// Four bytes hold two pixels as Y U Y V, so w * h must be even or the loop writes past the end.
Buffer yuyv(int w, int h, uint8_t y, uint8_t u, uint8_t v)
{
    Buffer b;
    b.bytes.resize(size_t(w * h * 2));
    for (size_t i = 0; i < b.bytes.size(); i += 4) {
        b.bytes[i] = y;
        b.bytes[i + 1] = u;
        b.bytes[i + 2] = y;
        b.bytes[i + 3] = v;
    }
    b.img = AFMImg{0x21200013u, w, h, {b.bytes.data()}, {w * 2}};
    return b;
}

TEST(IrisEyeWindow, WindowFailures)
{
    // No turn and no scaling, so window pixels correspond directly to frame pixels.
    const AFMEyeTransform t{0, 65536, 65536, 65536};
    auto release = [](AFMEyeData& e) {
        MMemFree(nullptr, e.rgb);
        MMemFree(nullptr, e.areaMask);
        e = AFMEyeData{};
    };
    AFMEyeData e{};
    Buffer flat = yuyv(64, 64, 120, 128, 128);
    // Every luma is 120, which leaves no range to stretch.
    EXPECT_EQ(afmCreateOneEyeData(nullptr, &e, &flat.img, nullptr, AFMRect{10, 10, 40, 30}, &t), -1406);
    release(e);
    // A window reaching past any border.
    for (AFMRect r : {AFMRect{-1, 10, 20, 30}, AFMRect{10, -2, 40, 30}, AFMRect{40, 10, 65, 30},
                      AFMRect{10, 40, 40, 65}, AFMRect{20, 20, 20, 30}}) {
        // The first four rectangles each cross one border of the 64 x 64 frame; the fifth has zero
        // width and gets the same code.
        EXPECT_EQ(afmCreateOneEyeData(nullptr, &e, &flat.img, nullptr, r, &t), -1408);
        release(e);
    }
    // An RGB frame: no YUV to sample.
    std::vector<uint8_t> rgb(64 * 64 * 3, 90);
    // Varied bytes ensure that the refusal comes from the format and not from a flat picture.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 7);
    AFMImg rgbImg{0x00700013u, 64, 64, {rgb.data()}, {192}};
    EXPECT_EQ(afmCreateOneEyeData(nullptr, &e, &rgbImg, nullptr, AFMRect{10, 10, 40, 30}, &t), -1406);
    release(e);
    // Two grey levels: stretched to the full range.
    Buffer two = yuyv(64, 64, 60, 128, 128);
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            two.bytes[size_t(y * 128 + 2 * x)] = 200;
    ASSERT_EQ(afmCreateOneEyeData(nullptr, &e, &two.img, nullptr, AFMRect{16, 10, 48, 30}, &t), 0);
    // With lo = 59 and hi = 200, luma 60 maps to 255 / 141, about 1.8, hence the bound of 2.
    EXPECT_LE(e.rgb[0] & 0xFF, 2u); // lo sits one level below the darkest
    // The window starts at column 16, so index 31 is column 47, in the bright half.
    EXPECT_EQ(e.rgb[31] & 0xFF, 255u);
    release(e);
}

TEST(IrisEyeWindow, RotationsOfImagesAndMasks)
{
    AFMImg rect{};
    ASSERT_EQ(afmImgCreate(nullptr, &rect, 0x00700013u, 6, 4), 0);
    // Only square pictures can be turned in place; 6 x 4 is refused.
    EXPECT_EQ(afmRotateImg(nullptr, &rect, 0, 65536, 0xFFFFFF), -2);
    afmImgRelease(nullptr, &rect);

    // A quarter turn of a 7 x 7 picture against the formula's own mapping,
    // and no turn at all.
    const int n = 7;
    for (int64_t s : {int64_t(0), int64_t(65536)}) {
        const int64_t c = s == 0 ? 65536 : 0;
        AFMImg img{};
        ASSERT_EQ(afmImgCreate(nullptr, &img, 0x00700013u, n, n), 0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                afmImgSetPixel(&img, x, y, AFMColor24(x * 16 + y) << 8);
        ASSERT_EQ(afmRotateImg(nullptr, &img, s, c, 0xFFFFFF), 0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Each output pixel looks up its source about the centre (3, 3). For the quarter
                // turn, (5, 3) reads from (3, 1). The products are whole multiples of 65536, so
                // the shift loses nothing.
                const int sx = 3 + int((c * (x - 3) + s * (y - 3)) >> 16);
                const int sy = 3 + int((-s * (x - 3) + c * (y - 3)) >> 16);
                EXPECT_EQ(afmImgGetPixel(&img, x, y), AFMColor24(sx * 16 + sy) << 8);
            }
        afmImgRelease(nullptr, &img);
    }

    // A quarter turn of a 9 x 3 bar stands it up; the record may be its own
    // output.
    AFMMask m{};
    ASSERT_EQ(afmMaskCreate(nullptr, &m, 9, 3), 0);
    afmMaskSet(&m, 200);
    const AFMEyeTransform quarter{65536, 0, 65536, 65536};
    AFMMask out{};
    ASSERT_EQ(afmRotateMask(nullptr, &m, &quarter, &out), 0);
    EXPECT_EQ(out.width, 3);
    EXPECT_EQ(out.height, 9);
    // Row 4, column 1 is the centre of the 3 x 9 result; the bound below 200 leaves room for
    // resampling loss.
    EXPECT_GT(out.data[4 * out.pitch + 1], 150);
    afmMaskRelease(nullptr, &out);
    ASSERT_EQ(afmRotateMask(nullptr, &m, &quarter, &m), 0);
    EXPECT_EQ(m.width, 3);
    afmMaskRelease(nullptr, &m);
}

TEST(IrisCircleSearch, LineVotesSaturateAndIncludeBothEnds)
{
    std::vector<uint8_t> v(16 * 8, 0);
    afmAddLineVotes(v.data(), 16, {1, 1}, {9, 5}, 100);
    afmAddLineVotes(v.data(), 16, {1, 1}, {9, 5}, 100);
    afmAddLineVotes(v.data(), 16, {1, 1}, {9, 5}, 100);
    // Three votes of 100 make 300, which must stop at 255 and not wrap to 44.
    EXPECT_EQ(v[1 * 16 + 1], 255);
    EXPECT_EQ(v[5 * 16 + 9], 255);
    int touched = 0;
    for (uint8_t x : v)
        touched += x != 0;
    EXPECT_EQ(touched, 9); // one pixel per step along the longer axis
    // A line of a single point has no longer axis to step along; it must still finish, and a
    // weight of 0 must leave the pixel unchanged.
    afmAddLineVotes(v.data(), 16, {3, 6}, {3, 6}, 0);
    EXPECT_EQ(v[6 * 16 + 3], 0);

    int64_t lo = 0, hi = 0;
    // The box centres are (10, 5) and (202, 5), 192 apart; the expected upper radius of 24 is an
    // eighth of that.
    const AFMRect a{0, 0, 20, 10}, b{192, 0, 212, 10};
    afmSetMinMaxRadius(&a, &b, &lo, &hi);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 24);
}

} // namespace
