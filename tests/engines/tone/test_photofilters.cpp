/*
 * Checks the separate image filters against known pixels, general properties and slow reference
 * versions. Colour filters change a B, G, R image in place, while the lens blurs read one image
 * and write another of the same layout. Small cases worked by hand fix the arithmetic; flat,
 * random and odd-sized images then check borders, strides and rounding. The pyramid steps are
 * compared with tap-by-tap versions kept here, and the colour filter is checked both against its
 * formula and pixel by pixel.
 */
#include "engines/tone/PhotoFilters.h"

#include "tone_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cstdlib>

namespace {

using BGR = std::array<int, 3>;

// Fills a 1 x 1 image with a B, G, R triple, lets f change it in place and reads the triple back.
// Returning an array lets one EXPECT_EQ compare and print all three channels.
BGR onePixel(BGR in, const std::function<void(TestImage&)>& f)
{
    TestImage img(1, 1);
    img.fill(uint8_t(in[0]), uint8_t(in[1]), uint8_t(in[2]));
    f(img);
    const uint8_t* p = img.at(0, 0);
    return {p[0], p[1], p[2]};
}

} // namespace

TEST(PhotoFilterAnchors, PixelCases)
{
    struct Case { const char* what; BGR in; BGR out; std::function<void(TestImage&)> run; };
    // Builds a runner for one contrast value with saturation held at 0, so only the contrast step
    // can move the pixel. The saturation builder does the reverse.
    auto contrast = [](int c) {
        return [c](TestImage& i) { ExecuteContrastSaturationImage(i.data(), i.width, i.height, i.stride, c, 0); };
    };
    auto saturation = [](int s) {
        return [s](TestImage& i) { ExecuteContrastSaturationImage(i.data(), i.width, i.height, i.stride, 0, s); };
    };
    auto cross = [](TestImage& i) { ExecuteCrossProcessingImage(i.data(), i.width, i.height, i.stride); };
    auto bw = [](TestImage& i) { ExecuteBlackAndWhite(i.data(), i.width, i.height, i.stride); };
    // Contrast 100 pushes 64 down and 192 up by 32, and -100 pulls them back by the same 32, while
    // 0, 127, 128 and 255 stay put. Saturation scales the distance from the highest channel: at
    // 50, 100 becomes 200 - 1.5 x 100 = 50. At -100 all channels end at that highest value, 200,
    // not at a weighted grey. The single-colour cross cases show one input channel moving the
    // others, which separate curves per channel could not do.
    const Case cases[] = {
        {"contrast 100 low", {64, 64, 64}, {32, 32, 32}, contrast(100)},
        {"contrast 100 high", {192, 192, 192}, {224, 224, 224}, contrast(100)},
        {"contrast -100", {64, 192, 0}, {96, 160, 0}, contrast(-100)},
        {"contrast fixed points", {127, 128, 255}, {127, 128, 255}, contrast(100)},
        {"saturation 100", {100, 150, 200}, {0, 100, 200}, saturation(100)},
        {"saturation -100", {100, 150, 200}, {200, 200, 200}, saturation(-100)},
        {"saturation 50", {100, 150, 200}, {50, 125, 200}, saturation(50)},
        {"saturation keeps grey", {90, 90, 90}, {90, 90, 90}, saturation(100)},
        {"black and white of red", {0, 0, 255}, {76, 76, 76}, bw},
        {"black and white of green", {0, 255, 0}, {149, 149, 149}, bw},
        {"cross black", {0, 0, 0}, {0, 0, 0}, cross},
        {"cross grey 32", {32, 32, 32}, {11, 17, 22}, cross},
        {"cross grey 64", {64, 64, 64}, {20, 42, 40}, cross},
        {"cross grey 96", {96, 96, 96}, {51, 98, 82}, cross},
        {"cross grey 128", {128, 128, 128}, {100, 150, 126}, cross},
        {"cross grey 160", {160, 160, 160}, {181, 200, 183}, cross},
        {"cross grey 192", {192, 192, 192}, {230, 236, 217}, cross},
        {"cross grey 224", {224, 224, 224}, {249, 252, 236}, cross},
        {"cross blue", {128, 0, 0}, {60, 9, 0}, cross},
        {"cross green", {0, 128, 0}, {1, 115, 22}, cross},
        {"cross red", {0, 0, 128}, {12, 11, 121}, cross},
    };
    for (const Case& c : cases)
        EXPECT_EQ(onePixel(c.in, c.run), c.out) << c.what;
}

TEST(PhotoFilterCross, WhiteIsNearWhiteAndGreyAxisMonotone)
{
    const BGR white = onePixel({255, 255, 255}, [](TestImage& i) {
        ExecuteCrossProcessingImage(i.data(), 1, 1, i.stride);
    });
    // White may be tinted a little by cross processing; each channel only has to stay at 240 or
    // more.
    for (int c : white)
        EXPECT_GE(c, 240);
    // One row holds all 256 greys. Each channel must never fall as the input rises, otherwise a
    // smooth grey gradient would show reversed bands.
    TestImage ramp(256, 1);
    for (int x = 0; x < 256; ++x) {
        uint8_t* p = ramp.at(x, 0);
        p[0] = p[1] = p[2] = uint8_t(x);
    }
    ExecuteCrossProcessingImage(ramp.data(), 256, 1, ramp.stride);
    for (int x = 1; x < 256; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_GE(ramp.at(x, 0)[c], ramp.at(x - 1, 0)[c]) << x;
}

// Return value 0 does not mean that the image is untouched. Contrast is applied first, so 64 has
// already become 32 when saturation 101 is refused.
TEST(PhotoFilterSaturation, OutOfRangeReturnsZeroAfterContrast)
{
    TestImage img(1, 1);
    img.fill(64, 64, 64);
    EXPECT_EQ(ExecuteContrastSaturationImage(img.data(), 1, 1, img.stride, 100, 101), 0);
    EXPECT_EQ(img.at(0, 0)[0], 32);
}

TEST(PhotoFilterColour, DensityAndLuminosity)
{
    TestImage img(16, 8);
    img.photo(21);
    const auto src = img.bytes;

    // Density 0 does nothing.
    EXPECT_EQ(ExecutePhotoFilterImage(img.data(), 16, 8, img.stride, 10, 200, 30, 0, 1), 1);
    EXPECT_EQ(img.bytes, src);

    // White at full density keeping luminosity barely changes colours.
    EXPECT_EQ(ExecutePhotoFilterImage(img.data(), 16, 8, img.stride, 255, 255, 255, 100, 1), 1);
    // (only the fixed-point round trip through YUV shows)
    long total = 0;
    // Two limits work together: no byte may be off by more than 6, and the mean error must stay
    // below 2.5, so a drift spread over the whole image is caught as well.
    for (std::size_t i = 0; i < src.size(); ++i) {
        EXPECT_NEAR(img.bytes[i], src[i], 6) << i;
        total += std::abs(int(img.bytes[i]) - int(src[i]));
    }
    EXPECT_LT(double(total) / double(src.size()), 2.5);

    // Black at full density without luminosity turns everything black.
    img.bytes = src;
    ExecutePhotoFilterImage(img.data(), 16, 8, img.stride, 0, 0, 0, 100, 0);
    for (uint8_t b : img.bytes)
        EXPECT_EQ(b, 0);

    // Only the low byte of each component counts.
    TestImage a(16, 8), b(16, 8);
    // Both images use seed 3 and start out equal. Masking to the low byte turns 0x1ff into 0xff
    // and 0x180 into 0x80, so the two calls ask for the same filter.
    a.photo(3);
    b.photo(3);
    ExecutePhotoFilterImage(a.data(), 16, 8, a.stride, 0x1ff, 0x180, 0x40, 60, 1);
    ExecutePhotoFilterImage(b.data(), 16, 8, b.stride, 0xff, 0x80, 0x40, 60, 1);
    EXPECT_EQ(a.bytes, b.bytes);
}

// With luminosity kept, brightness decides how much of its own chroma a pixel keeps: the worked
// cases in MatchesThePixelFormula give it none at Y 43 and most of it at Y 238. Grey has no chroma
// of its own, so the dark pixel takes the full red cast and the light one only a little. Red minus
// blue measures that cast.
TEST(PhotoFilterColour, RedFilterWarmsGreyShadowsMoreThanHighlights)
{
    TestImage img(2, 1);
    img.at(0, 0)[0] = img.at(0, 0)[1] = img.at(0, 0)[2] = 60;
    img.at(1, 0)[0] = img.at(1, 0)[1] = img.at(1, 0)[2] = 240;
    ExecutePhotoFilterImage(img.data(), 2, 1, img.stride, 255, 60, 0, 100, 1);
    const uint8_t* dark = img.at(0, 0);
    const uint8_t* light = img.at(1, 0);
    EXPECT_GT(dark[2] - dark[0], 20);
    EXPECT_LT(light[2] - light[0], dark[2] - dark[0]);
}

TEST(PhotoFilterVignette, CentreAndCorner)
{
    struct Case { int amount; int corner; };
    // Corner factors are in 1/1024: 64, 256 and 776 turn 255 into 15, 63 and 193. Multiplication
    // binds tighter than the shift, so the product is formed first.
    const Case cases[] = {{100, 255 * 64 >> 10}, {50, 255 * 256 >> 10}, {10, 255 * 776 >> 10}};
    for (const Case& c : cases) {
        TestImage img(41, 29);
        img.fill(255, 255, 255);
        EXPECT_EQ(ExecuteVignetting(img.data(), 41, 29, img.stride, c.amount), 1);
        EXPECT_EQ(img.at(21, 15)[0], 255) << c.amount;   // centre (hw, hh)
        EXPECT_EQ(img.at(0, 0)[0], c.corner) << c.amount;
        // The opposite corner gets only a loose check. Measured from the centre (21, 15) it is 19
        // and 13 pixels away, against 21 and 15 for (0, 0), so the two corners need not darken
        // equally.
        EXPECT_LT(img.at(40, 28)[1], 255);
    }
    TestImage img(5, 5);
    img.photo(1);
    const auto before = img.bytes;
    EXPECT_EQ(ExecuteVignetting(img.data(), 5, 5, img.stride, 0), 1);
    EXPECT_EQ(img.bytes, before);
}

// The weight is the blurred share out of 256. 0.9 x 256 = 230.4 gives the ceiling of 230, which
// the far block reaches. At the centre, a third argument of 0, 50 and 100 gives 230, 141 and 51,
// so a higher value keeps the middle sharper.
TEST(PhotoFilterLensBlur, BlockWeights)
{
    // A block whose corner lies at the image centre: 141, keeping 115/256 of the source.
    EXPECT_EQ(LensBlurBlockWeight(64, 32, 50, 0.9, 2, 1), 141);
    EXPECT_EQ(LensBlurBlockWeight(64, 32, 50, 0.9, 0, 0), 230);
    EXPECT_EQ(LensBlurBlockWeight(64, 32, 0, 0.9, 2, 1), 230);
    EXPECT_EQ(LensBlurBlockWeight(64, 32, 100, 0.9, 2, 1), 51);
}

TEST(PhotoFilterLensBlur, LevelsZeroAndOneKeepTheImage)
{
    TestImage src(37, 23, 1);
    src.photo(8);
    // These are the levels that blur settings up to 28 round to, so the blur must act as a plain
    // copy here.
    for (int levels : {0, 1}) {
        TestImage dst(37, 23, 1);
        EXPECT_EQ(ExecuteLensBlur(src.data(), 37, 23, src.stride, dst.data(), levels, 50), 1);
        // Only the 37 x 3 = 111 pixel bytes of each row are compared; the contents of any padding
        // in dst are left open.
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37 * 3; ++x)
                ASSERT_EQ(dst.at(0, y)[x], src.at(0, y)[x]) << levels;
    }
}

TEST(PhotoFilterLensBlur, FlatImagesSurviveEveryDepthAndOddSize)
{
    // Eight levels are more than the short sides allow: 4 shrinks to 2 and then 1 after two
    // halvings. Odd sizes bring in the border cases of reducing and expanding. A flat colour has
    // to come back exactly, because an average of equal values is that value unless weights or
    // rounding are off.
    for (auto [w, h] : {std::pair{37, 23}, std::pair{64, 64}, std::pair{5, 200}, std::pair{301, 4}}) {
        TestImage src(w, h), dst(w, h);
        src.fill(137, 20, 250);
        EXPECT_EQ(ExecuteLensBlur(src.data(), w, h, src.stride, dst.data(), 8, 50), 1);
        EXPECT_EQ(dst.bytes, src.bytes) << w << "x" << h;
    }
}

TEST(PhotoFilterLensBlur, BlursMoreAwayFromTheCentre)
{
    const int w = 128, h = 96;
    TestImage src(w, h), dst(w, h);
    src.randomise(17);
    EXPECT_EQ(ExecuteLensBlur(src.data(), w, h, src.stride, dst.data(), 4, 50), 1);
    // Sums the green differences between horizontal neighbours over a 16 x 16 block. x stops one
    // short so that x + 1 stays inside the block. Random noise is rough everywhere, so a lower sum
    // means more blur.
    auto roughness = [&](TestImage& img, int x0, int y0) {
        long sum = 0;
        for (int y = y0; y < y0 + 16; ++y)
            for (int x = x0; x < x0 + 15; ++x)
                sum += std::abs(img.at(x + 1, y)[1] - img.at(x, y)[1]);
        return sum;
    };
    const long centre = roughness(dst, 56, 40), corner = roughness(dst, 0, 0);
    EXPECT_LT(corner, centre);
    // Even the block around the centre (64, 48) must be smoother than the source: the centre is
    // blurred less, not left alone.
    EXPECT_LT(centre, roughness(src, 56, 40));
}

TEST(PhotoFilterPyramid, ReduceExpandAndDetailFilter)
{
    const uint8_t row[5] = {0, 4, 8, 12, 16};
    uint8_t half[3];
    // Inner samples are weighted 1, 2, 1: (4 + 2 x 8 + 12) / 4 = 8. The ends have only two taps of
    // equal weight: (0 + 4) / 2 = 2 and (12 + 16) / 2 = 14.
    Reduce_2D(row, 5, 5, 1, half, 3);
    EXPECT_EQ(half[0], 2);
    EXPECT_EQ(half[1], 8);
    EXPECT_EQ(half[2], 14);

    const uint8_t coarse[2] = {10, 20};
    uint8_t even[4], odd[3];
    // Even positions copy a coarse sample and odd ones average two neighbours: (10 + 20) / 2 = 15.
    // Lengths 4 and 3 both come from two coarse samples, so the caller has to give the fine size.
    Expand_2D(even, 4, 4, 1, coarse, 2);
    Expand_2D(odd, 3, 3, 1, coarse, 2);
    EXPECT_EQ(even[1], 15);
    EXPECT_EQ(even[3], 20);   // even length: the last column repeats the border
    EXPECT_EQ(odd[2], 20);

    const uint8_t square[4] = {0, 8, 16, 24};   // 2 x 2
    uint8_t fine[9];
    Expand_2D(fine, 3, 3, 3, square, 2);
    EXPECT_EQ(fine[4], 12);                   // mean of four
    EXPECT_EQ(fine[1], 4);
    EXPECT_EQ(fine[3], 8);

    int16_t detail[25];
    for (auto& d : detail)
        d = 64;
    // The filter works in place. An input of 64 makes its gains readable as whole numbers: 64 x
    // 7/64 = 7 in row 1 and 64 / 16 = 4 in the rows below.
    FilterImage(detail, 5, 5, 5);
    EXPECT_EQ(detail[0], 64);                 // borders untouched
    EXPECT_EQ(detail[1 * 5 + 2], 7);          // row 1: 7/64
    EXPECT_EQ(detail[2 * 5 + 2], 4);          // other rows: 1/16
    EXPECT_EQ(detail[3 * 5 + 3], 4);
    EXPECT_EQ(detail[4 * 5 + 2], 64);

    // 8 could be halved three times, but the second argument holds the result to 2. With 0 there,
    // 1000 gives 9, its full count of halvings down to 1, so 0 sets no limit.
    EXPECT_EQ(GenerateLevel(8, 2), 2);
    EXPECT_EQ(GenerateLevel(1, 2), 0);
    EXPECT_EQ(GenerateLevel(1000, 0), 9);
}

TEST(PhotoFilterOthers, BlurVariantsKeepFlatImages)
{
    TestImage src(40, 30), dst(40, 30);
    src.fill(30, 60, 90);
    EXPECT_EQ(ExecuteLensBlurNew(src.data(), 40, 30, src.stride, dst.data(), 0, 50), 1);
    EXPECT_EQ(dst.bytes, src.bytes);
    EXPECT_EQ(ExecuteGuassBlur(src.data(), 40, 30, src.stride, dst.data(), 50, 2.0), 1);
    EXPECT_EQ(dst.bytes, src.bytes);
}

namespace {

// Straightforward versions of the pyramid steps, tap by tap.
int reduceTap(int out, int n, int k, int* weight)
{
    // k = -1, 0, 1 around 2 x out; returns the source index, -1 when unused.
    const int c = 2 * out;
    // The first sample has no left neighbour and uses sources 0 and 1 equally. For n = 1, min
    // turns the second tap into source 0 again, so the weights still add up to 2.
    if (out == 0) {
        *weight = 1;
        return k == -1 ? -1 : std::min(k == 0 ? 0 : 1, n - 1);
    }
    // Reached only for odd n, where 2 x out is the last source. With n = 5 and out = 2, c is 4 and
    // the taps are 3 and 4. For even n the last output still has a right neighbour and keeps
    // weights 1, 2, 1.
    if (c + 1 >= n) {
        *weight = 1;
        return k == 1 ? -1 : c + k;
    }
    *weight = k == 0 ? 2 : 1;
    return c + k;
}

// Applies the taps in both directions at once and divides a single time at the end, so the
// fraction is cut once only. The output size rounds up: 5 becomes 3. Planes are packed, with the
// width as stride.
std::vector<uint8_t> referenceReduce(const std::vector<uint8_t>& src, int w, int h)
{
    const int ow = (w + 1) >> 1, oh = (h + 1) >> 1;
    std::vector<uint8_t> out(std::size_t(ow) * oh);
    for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
            int sum = 0, total = 0;
            for (int ky = -1; ky <= 1; ++ky) {
                int wy = 0;
                const int sy = reduceTap(y, h, ky, &wy);
                // An unused tap still sets its weight to 1, so it must be skipped before it can
                // add to sum or total.
                if (sy < 0)
                    continue;
                for (int kx = -1; kx <= 1; ++kx) {
                    int wx = 0;
                    const int sx = reduceTap(x, w, kx, &wx);
                    if (sx < 0)
                        continue;
                    sum += wx * wy * src[std::size_t(sy) * w + sx];
                    total += wx * wy;
                }
            }
            // The total is 16 inside, 8 on an edge and 4 in a corner, each a power of two, so the
            // loop finds an exact shift of 4, 3 or 2.
            int shift = 0;
            while ((1 << shift) < total)
                ++shift;
            out[std::size_t(y) * ow + x] = uint8_t(sum >> shift);
        }
    return out;
}

std::vector<uint8_t> referenceExpand(const std::vector<uint8_t>& coarse, int w, int h)
{
    const int cw = (w + 1) >> 1, ch = (h + 1) >> 1;
    // Indices past the last coarse column or row are clamped to it. For w = 4, x = 3 asks for
    // coarse column 2, gets column 1 again, and the average repeats the border.
    auto c = [&](int x, int y) { return int(coarse[std::size_t(std::min(y, ch - 1)) * cw + std::min(x, cw - 1)]); };
    std::vector<uint8_t> out(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The parity of x and y picks the case: both even copies, one odd averages two
            // samples, both odd averages four with a single shift at the end.
            const int X = x >> 1, Y = y >> 1;
            int v;
            if (!(x & 1) && !(y & 1))
                v = c(X, Y);
            else if (x & 1 && !(y & 1))
                v = (c(X, Y) + c(X + 1, Y)) >> 1;
            else if (!(x & 1))
                v = (c(X, Y) + c(X, Y + 1)) >> 1;
            else
                v = (c(X, Y) + c(X + 1, Y) + c(X, Y + 1) + c(X + 1, Y + 1)) >> 2;
            out[std::size_t(y) * w + x] = uint8_t(v);
        }
    return out;
}

} // namespace

TEST(PhotoFilterPyramid, MatchesTapByTapReferenceOnEverySmallSize)
{
    uint32_t seed = 77;
    // All 81 sizes from 1 x 1 to 9 x 9 cover single rows and columns, odd and even lengths, and
    // planes with no inner samples.
    for (int h = 1; h <= 9; ++h)
        for (int w = 1; w <= 9; ++w) {
            std::vector<uint8_t> plane(std::size_t(w) * h);
            for (auto& p : plane) {
                // A linear congruential step that wraps at 32 bits, so every run gets the same
                // planes. The top byte is used because the low bits of such a generator repeat
                // quickly.
                seed = seed * 1664525u + 1013904223u;
                p = uint8_t(seed >> 24);
            }
            const int ow = (w + 1) >> 1, oh = (h + 1) >> 1;
            std::vector<uint8_t> half(std::size_t(ow) * oh);
            Reduce_2D(plane.data(), w, w, h, half.data(), ow);
            EXPECT_EQ(half, referenceReduce(plane, w, h)) << w << "x" << h;

            std::vector<uint8_t> fine(std::size_t(w) * h);
            // Both versions expand the same half plane, so an error in Reduce_2D does not also
            // show up as an expand failure.
            Expand_2D(fine.data(), w, w, h, half.data(), ow);
            EXPECT_EQ(fine, referenceExpand(half, w, h)) << w << "x" << h;
        }
}

TEST(PhotoFilterCross, TrilinearBlendOfTheLatticePlanes)
{
    TestImage img(64, 64);
    img.randomise(123);
    // include the extremes of every channel
    img.at(0, 0)[0] = 255;
    img.at(0, 0)[1] = 0;
    img.at(0, 0)[2] = 255;
    // The filter overwrites img, so the reference needs the untouched input. The const_cast below
    // is only there to call at(), and the pointer is only read.
    const TestImage src = img;
    ExecuteCrossProcessingImage(img.data(), 64, 64, img.stride);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t* s = const_cast<TestImage&>(src).at(x, y);
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(img.at(x, y)[c], crossProcessingReference(s, c)) << x << "," << y << " channel " << c;
        }
}

// Negative products must be shifted, not divided: (-43 x 410) >> 10 rounds -17.2 down to -18,
// where a division would give -17 and change the pixel.
TEST(PhotoFilterColour, MatchesThePixelFormula)
{
    // Worked by hand from the filter's Q10 rule. Filter colour to YUV:
    // (236, 138, 0): Yf 151, Uf -86, Vf 60. Grey 128 at density 100 without
    // luminosity (h = 1024): Y 128, U = V = 0; U' = (128 x -86) >> 8 = -43,
    // V' = (128 x 60) >> 8 = 30, Yn = (128 x 151) >> 8 = 75; then
    // B = (76,800 - 1,812 x 43) >> 10 = -2 -> 0, G = (76,800 + 352 x 43 -
    // 731 x 30) >> 10 = 68, R = (76,800 + 1,437 x 30) >> 10 = 117.
    struct Case { int r, g, b, density; bool preserve; BGR in, out; };
    // Filter colours are listed as R, G, B but pixels as B, G, R. With luminosity kept, the
    // figures below fit w = 1.5 x Y, cut to a whole number and raised to at least 128, and Un = (U
    // x (w - 128) + U' x (384 - w)) >> 8. In the first case Y 117 gives 175 and (-44 x 47 - 50 x
    // 209) >> 8 = -49.
    const Case cases[] = {
        // h = 256; Y 117, U -44, V 59; U' -50, V' 59; w = 175: Un -49, Vn 59.
        {236, 138, 0, 25, true, {40, 90, 200}, {30, 91, 199}},
        {236, 138, 0, 100, false, {128, 128, 128}, {0, 68, 117}},
        // h = trunc(409.6 + 0.5) = 410: U' = (-43 x 410) >> 10 = -18,
        // V' = (30 x 410) >> 10 = 12, Yn = (128 x 614 + 75 x 410) >> 10 = 106
        // (h = 409 would give 74, 104, 121).
        {236, 138, 0, 40, false, {128, 128, 128}, {74, 103, 122}},
        // Yf 81, Uf 97, Vf -59, h = 614; Y 43, U 88, V -24; U' 61, V' -21;
        // w = max(128, 64) = 128: the filter's chroma alone.
        {0, 90, 255, 60, true, {200, 30, 10}, {150, 37, 13}},
        // h = trunc(1 x 10.24 + 0.5) = 10; Y 131 -> 130, U -41 -> -42, V 34 -> 33.
        {20, 200, 40, 1, false, {60, 120, 180}, {55, 120, 176}},
        // Yf 76, Uf -44, Vf 127, h = 512: white to Y 165, U -22, V 63.
        {255, 0, 0, 50, false, {255, 255, 255}, {126, 127, 253}},
        // Yf 52, Uf 42, Vf 53, h = 768; Y 238, U 6, V -6; U' 31, V' 34;
        // w = 357 keeps most of the own chroma: Un 8, Vn -2.
        {128, 0, 128, 75, true, {250, 240, 230}, {252, 236, 235}},
        // Blue: Yf 29, Uf 127, Vf -21; green: Y 149 -> 16, U -85 -> 64, V -107 -> -25;
        // R = (16,384 - 35,925) >> 10 = -20 -> 0.
        {0, 0, 255, 100, false, {0, 255, 0}, {129, 11, 0}},
    };
    for (const Case& c : cases) {
        // A whole image of the pixel, so that every position of a row
        // (the wide middle as well as the ends) is checked.
        TestImage img(61, 17, 3);
        img.fill(uint8_t(c.in[0]), uint8_t(c.in[1]), uint8_t(c.in[2]));
        ASSERT_EQ(ExecutePhotoFilterImage(img.data(), img.width, img.height, img.stride, unsigned(c.r),
                                          unsigned(c.g), unsigned(c.b), c.density, c.preserve), 1);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const uint8_t* p = img.at(x, y);
                // The extra parentheses keep the commas inside the braces from being read as
                // separate macro arguments.
                ASSERT_EQ((BGR{p[0], p[1], p[2]}), c.out)
                    << c.r << "," << c.g << "," << c.b << " density " << c.density << " at " << x << "," << y;
            }
    }
}

TEST(PhotoFilterColour, EachPixelOnItsOwn)
{
    // Every pixel of a busy image comes out as it does alone.
    struct Case { int r, g, b, density; bool preserve; };
    const Case cases[] = {{236, 138, 0, 25, true}, {236, 138, 0, 100, false}, {0, 90, 255, 60, true},
                          {128, 0, 128, 75, true}};
    for (const Case& c : cases) {
        TestImage img(61, 17, 3);
        // The seed depends on the case, so each filter meets different noise: 236 x 7 + 25 = 1677
        // for the first.
        img.randomise(uint32_t(c.r * 7 + c.density));
        const TestImage src = img;
        ExecutePhotoFilterImage(img.data(), img.width, img.height, img.stride, unsigned(c.r), unsigned(c.g),
                                unsigned(c.b), c.density, c.preserve);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const uint8_t* s = const_cast<TestImage&>(src).at(x, y);
                // The same call on a 1 x 1 image gives the expected value, so neighbours, row
                // position and stride cannot influence it. Any difference means that the result
                // depends on where the pixel sits.
                const BGR alone = onePixel({s[0], s[1], s[2]}, [&](TestImage& i) {
                    ExecutePhotoFilterImage(i.data(), 1, 1, i.stride, unsigned(c.r), unsigned(c.g),
                                            unsigned(c.b), c.density, c.preserve);
                });
                const uint8_t* p = img.at(x, y);
                ASSERT_EQ((BGR{p[0], p[1], p[2]}), alone) << "density " << c.density << " at " << x << "," << y;
            }
    }
}
