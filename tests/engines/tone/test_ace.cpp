/*
 * Checks the tone engine's exposure, brightness, contrast and sharpness calls on small synthetic
 * images and on the tables they build. The handle from makeAce carries the shared state: transfer
 * tables, brightness table, histograms, gain and exposure curve. Exposure correction has a fixed
 * order on one handle: ACE_PreExpEffectImage measures an image, ACE_Analysis turns the histograms
 * into a gain and a curve, and ACE_RunExpEffectImage applies that curve. Pixels are compared as
 * 8-bit codes, while the brightness and exposure curves are indexed by 12-bit linear levels from 0
 * to 4095.
 */
#include "engines/tone/ACEEngine.h"

#include "tone_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Releases the handle through ACE_EXP_Uninit, the counterpart of ACE_EXP_Init, where a plain
// unique_ptr would use delete.
struct AceDeleter
{
    void operator()(ACEHandle* h) const { ACE_EXP_Uninit(h); }
};
using AcePtr = std::unique_ptr<ACEHandle, AceDeleter>;

AcePtr makeAce()
{
    ACEHandle* h = nullptr;
    // These expectations do not stop the test, so after a failed Init the caller still receives a
    // pointer, possibly null.
    EXPECT_EQ(ACE_EXP_Init(&h), TONE_OK);
    EXPECT_NE(h, nullptr);
    return AcePtr(h);
}

ToneImage toneOf(TestImage& img)
{
    // The result borrows img's pixels: img must outlive it, and an effect that runs in place
    // changes img itself.
    return ToneImage{img.width, img.height, TONE_FORMAT_BGR8, img.stride, img.data()};
}

uint8_t brighten(ACEHandle* h, int value, uint8_t code)
{
    TestImage img(1, 1);
    img.fill(code, code, code);
    ToneImage t = toneOf(img);
    EXPECT_EQ(ACE_RunBrightnessEffectImage(h, value, &t), TONE_OK);
    return img.at(0, 0)[0];
}

// The 8-bit code whose linear value falls in histogram bin `bin`.
int codeInBin(const ACEHandle* h, int bin)
{
    // A bin spans 16 linear levels, so code 128 at level 884 falls in bin 55. The lowest matching
    // code is returned. From code 128 to 255 the level climbs 3211 in 127 steps, about 25 per
    // code, so some bright bins hold no code and give -1.
    for (int c = 0; c < 256; ++c)
        if (h->degamma[c] >> 4 == bin)
            return c;
    return -1;
}

} // namespace

TEST(AceTransfer, TablesAtKnownPoints)
{
    AcePtr h = makeAce();
    EXPECT_EQ(h->degamma[0], 0);
    EXPECT_EQ(h->degamma[255], 4095);
    EXPECT_EQ(h->degamma[128], 884);
    EXPECT_EQ(h->gamma[0], 0);
    EXPECT_EQ(h->gamma[4095], 255);
    // Encoding must undo decoding on each code, otherwise a pass through linear levels would alter
    // pixels even with a flat curve.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(h->gamma[h->degamma[c]], c) << "code " << c;
    EXPECT_EQ(h->degamma16[65535], 65535);
    EXPECT_EQ(h->gamma16[65535], 65535);
}

TEST(AceBrightness, CurveTable)
{
    AcePtr h = makeAce();
    struct Case { int value; int code; int expected; };
    const Case cases[] = {
        {100, 32, 52}, {100, 64, 97}, {100, 128, 177}, {100, 192, 235},
        {-100, 128, 88},
        {100, 0, 0}, {100, 255, 255}, {-100, 0, 0}, {-100, 255, 255},
        {37, 0, 0}, {37, 255, 255}, {-63, 0, 0}, {-63, 255, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brighten(h.get(), c.value, uint8_t(c.code)), c.expected)
            << "brightness " << c.value << " code " << c.code;

    // This is the middle step of the 128 to 177 case above: code 128 decodes to level 884, the
    // table raises it to 1811, and encoding gives 177.
    uint16_t table[4096];
    ACE_BrighnessTable(table, 100);
    EXPECT_EQ(table[884], 1811);
}

TEST(AceBrightness, MonotoneAndOrderedBySetting)
{
    AcePtr h = makeAce();
    for (int v : {-100, -40, 40, 100}) {
        int last = -1;
        for (int c = 0; c < 256; ++c) {
            const int out = brighten(h.get(), v, uint8_t(c));
            EXPECT_GE(out, last) << v << " " << c;
            // Equality is accepted because rounding to 8 bits can leave a code where it was; only
            // a move against the sign of the setting fails.
            if (c > 0 && c < 255) {
                EXPECT_TRUE(v > 0 ? out >= c : out <= c) << v << " " << c;
            }
            last = out;
        }
    }
}

TEST(AceBrightness, ZeroBuildsNothingAndChangesNothing)
{
    AcePtr h = makeAce();
    // The fill is a marker: if a setting of 0 rebuilt the table, entry 100 would no longer read
    // 0xABAB.
    std::memset(h->brightness, 0xAB, 4096 * sizeof(uint16_t));
    TestImage img(7, 5, 2);
    img.randomise(3);
    const auto before = img.bytes;
    ToneImage t = toneOf(img);
    EXPECT_EQ(ACE_RunBrightnessEffectImage(h.get(), 0, &t), TONE_OK);
    EXPECT_EQ(img.bytes, before);
    EXPECT_EQ(h->brightness[100], 0xABAB);
}

TEST(AceBrightness, SixteenBitFollowsTheSameCurve)
{
    AcePtr h = makeAce();
    std::vector<uint16_t> px = {0, 32896, 65535};   // 0, 128/255, white
    // The stride counts bytes, 3 samples of 2 bytes each. Code 128 widens to 128 x 257 = 32896, so
    // dividing the result by 257 brings it back to the 8-bit scale, where the curve gives 177.
    ToneImage t{3, 1, TONE_FORMAT_GRAY16, 6, reinterpret_cast<uchar*>(px.data())};
    EXPECT_EQ(ACE_RunBrightnessEffectImage(h.get(), 100, &t), TONE_OK);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[2], 65535);
    EXPECT_NEAR(px[1] / 257.0, 177.0, 1.0);
}

TEST(AceErrors, BadHandleOrFormat)
{
    AcePtr h = makeAce();
    TestImage img(4, 4);
    ToneImage t = toneOf(img);
    EXPECT_EQ(ACE_RunBrightnessEffectImage(nullptr, 10, &t), TONE_ERR_ARG);
    EXPECT_EQ(ACE_PreExpEffectImage(nullptr, &t), TONE_ERR_ARG);
    EXPECT_EQ(ACE_Analysis(nullptr), TONE_ERR_ARG);
    // Accepted formats differ by call: 5 is refused for brightness, BGR16 for the exposure
    // measurement and GRAY8 for sharpness, each with TONE_ERR_ARG.
    t.format = 5;
    EXPECT_EQ(ACE_RunBrightnessEffectImage(h.get(), 10, &t), TONE_ERR_ARG);
    t.format = TONE_FORMAT_BGR16;
    EXPECT_EQ(ACE_PreExpEffectImage(h.get(), &t), TONE_ERR_ARG);
    t.format = TONE_FORMAT_GRAY8;
    EXPECT_EQ(ACE_RunSharpnessEffectImage(h.get(), 50, &t), TONE_ERR_ARG);
    EXPECT_EQ(ACE_EXP_Init(nullptr), TONE_ERR_ARG);
}

TEST(AceAnalysis, GainFromHistogramTops)
{
    AcePtr h = makeAce();
    struct Case { int bin; double gain; };
    // All pixels in `bin` of every histogram: the top level is bin - 1.
    const Case cases[] = {
        {51, 4.5},                // top 50: 255 / 50 = 5
        {101, 1.8},               // top 100: 2
        {71, 2.7},                // top 70: 3
        {15, 16.0},               // top 14: 18 x 0.9 limited to 16
        {200, std::sqrt(0.9)},    // top 199: 1 -> 0.9 -> square root
    };
    // The cases share one handle, so the measurement has to start its histograms afresh. If the
    // 200 pixels of bin 101 were still counted, bin 71 would not get its own top of 70 and the
    // gain 3 x 0.9 = 2.7.
    for (const Case& c : cases) {
        const int code = codeInBin(h.get(), c.bin);
        ASSERT_GE(code, 0) << "bin " << c.bin;
        TestImage img(20, 10);
        img.fill(uint8_t(code), uint8_t(code), uint8_t(code));
        ToneImage t = toneOf(img);
        ASSERT_EQ(ACE_PreExpEffectImage(h.get(), &t), TONE_OK);
        EXPECT_EQ(h->histY[c.bin], 200);
        ASSERT_EQ(ACE_Analysis(h.get()), TONE_OK);
        EXPECT_NEAR(h->expGain, c.gain, 1e-12) << "bin " << c.bin;
    }
}

TEST(AceAnalysis, BlackImageGivesUnitGainAndIdentityCurve)
{
    AcePtr h = makeAce();
    TestImage img(16, 16);
    ToneImage t = toneOf(img);
    ACE_PreExpEffectImage(h.get(), &t);
    ACE_Analysis(h.get());
    EXPECT_EQ(h->expGain, 1.0);
    for (int i = 0; i < 4096; i += 7)
        EXPECT_NEAR(h->expCurve[i], i, 1) << i;
}

TEST(AceAnalysis, BrightestTwoPercentAtWhite)
{
    AcePtr h = makeAce();
    TestImage img(10, 10);
    img.fill(40, 40, 40);
    // Three of the hundred pixels are white, more than two percent, so they set the top level
    // although the other 97 sit at code 40. The gain is therefore that of a bright image.
    for (int x = 0; x < 3; ++x) {
        uint8_t* p = img.at(x, 0);
        p[0] = p[1] = p[2] = 255;
    }
    ToneImage t = toneOf(img);
    ACE_PreExpEffectImage(h.get(), &t);
    ACE_Analysis(h.get());
    EXPECT_NEAR(h->expGain, std::sqrt(0.9), 1e-12);

    // The gain table darkens mid-tones and keeps white.
    ACE_RunExpEffectImage(h.get(), &t);
    EXPECT_LT(img.at(5, 5)[0], 40);
    EXPECT_GE(img.at(0, 0)[0], 253);
}

TEST(AceAnalysis, DarkImageIsLiftedMonotonically)
{
    AcePtr h = makeAce();
    const int code = codeInBin(h.get(), 51);
    // Measure a flat dark image, then apply the curve to a ramp.
    TestImage flat(100, 1);
    flat.fill(uint8_t(code), uint8_t(code), uint8_t(code));
    ToneImage tf = toneOf(flat);
    // Analysis leaves the curve in the handle, so it can be applied to an image other than the one
    // measured.
    ACE_PreExpEffectImage(h.get(), &tf);
    ACE_Analysis(h.get());
    ASSERT_NEAR(h->expGain, 4.5, 1e-12);
    TestImage ramp(256, 1);
    for (int x = 0; x < 256; ++x) {
        uint8_t* p = ramp.at(x, 0);
        p[0] = p[1] = p[2] = uint8_t(x);
    }
    ToneImage tr = toneOf(ramp);
    ACE_RunExpEffectImage(h.get(), &tr);
    int last = 0;
    for (int x = 0; x < 256; ++x) {
        EXPECT_GE(ramp.at(x, 0)[0], last);
        last = ramp.at(x, 0)[0];
    }
    EXPECT_GT(ramp.at(code, 0)[0], code);
    EXPECT_EQ(ramp.at(255, 0)[0], 255);
}

TEST(AceContrast, TableFixedPointsAndExtremes)
{
    uint8_t t[256];
    // At 100 a value moves halfway to the end of its half, 64 to 32 and 192 to 224; at -100 it
    // moves halfway to the middle, 64 to 96 and 192 to 160.
    ACE_ContrastTable(t, 100);
    EXPECT_EQ(t[64], 32);
    EXPECT_EQ(t[192], 224);
    for (int i : {0, 127, 128, 255})
        EXPECT_EQ(t[i], i);
    ACE_ContrastTable(t, -100);
    EXPECT_EQ(t[64], 96);
    EXPECT_EQ(t[192], 160);

    std::vector<uint16_t> t16(65536);
    ACE_ContrastTable16(t16.data(), 100);
    EXPECT_EQ(t16[16384], 8192);
    EXPECT_EQ(t16[49152], 57344);
    EXPECT_EQ(t16[32767], 32767);
}

TEST(AceRegion, OnlyTheRegionChanges)
{
    AcePtr h = makeAce();
    TestImage img(8, 8);
    img.fill(128, 128, 128);
    // The region is 3 wide and 2 high, and its pointer addresses its own first pixel, (2, 3),
    // while the stride stays that of the whole image. Six pixels may change.
    ToneRegion r{8, 8, TONE_FORMAT_BGR8, 3, 2, img.stride, img.at(2, 3)};
    EXPECT_EQ(ACE_RunBrightnessEffectSubImage(h.get(), 100, &r), TONE_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 3 && y < 5;
            EXPECT_EQ(img.at(x, y)[1], inside ? 177 : 128) << x << "," << y;
        }
}

TEST(AceSharpness, UnsharpMaskThresholds)
{
    // A flat 9 x 9 grey image with one raised pixel in the middle; the
    // detail at the bump equals the bump height for these heights.
    struct Case { int bump; int amount; int expected; };
    // The results fit a delta of (bump x 10 x amount) >> 8: a bump of 6 at 20 adds 1200 >> 8 = 4
    // and gives 110, and 4 at 25 adds 1000 >> 8 = 3 and gives 107.
    const Case cases[] = {
        {0, 100, 100},
        {6, 100, 129},   // delta (6 x 1000) >> 8 = 23
        {6, 20, 110},    // threshold 4: acts on 6
        {4, 20, 104},    // threshold 4: 4 is not above it
        {4, 25, 107},    // threshold 3
        {4, 100, 119},   // threshold 0
    };
    for (const Case& c : cases) {
        TestImage img(9, 9);
        img.fill(100, 100, 100);
        uint8_t* p = img.at(4, 4);
        p[0] = p[1] = p[2] = uint8_t(100 + c.bump);
        ToneImage t = toneOf(img);
        // Sharpening keeps nothing in the handle, so a null one is accepted here, unlike in the
        // brightness and exposure calls.
        EXPECT_EQ(ACE_RunSharpnessEffectImage(nullptr, c.amount, &t), TONE_OK);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(img.at(4, 4)[ch], c.expected) << "bump " << c.bump << " amount " << c.amount;
        EXPECT_EQ(img.at(5, 4)[0], 100);
        EXPECT_EQ(img.at(4, 3)[0], 100);
    }
}

TEST(AceSharpness, LeavesFlatTinyAndBorderPixels)
{
    TestImage flat(32, 20);
    flat.fill(10, 200, 90);
    auto before = flat.bytes;
    EXPECT_EQ(ACE_FixUnsharpMaskFilter(flat.data(), 32, 20, flat.stride, 100), TONE_OK);
    EXPECT_EQ(flat.bytes, before);

    // In a 4 x 4 image each pixel lies in the two outermost rows or columns, so there is nothing
    // to sharpen and the call still reports success.
    TestImage tiny(4, 4);
    tiny.randomise(9);
    before = tiny.bytes;
    EXPECT_EQ(ACE_FixUnsharpMaskFilter(tiny.data(), 4, 4, tiny.stride, 100), TONE_OK);
    EXPECT_EQ(tiny.bytes, before);

    // Bumps in the two outermost rows and columns are never sharpened.
    TestImage edge(12, 12);
    edge.fill(100, 100, 100);
    edge.at(1, 6)[0] = 200;
    edge.at(6, 0)[1] = 200;
    edge.at(11, 11)[2] = 0;
    before = edge.bytes;
    ACE_FixUnsharpMaskFilter(edge.data(), 12, 12, edge.stride, 100);
    EXPECT_EQ(edge.at(1, 6)[0], 200);
    EXPECT_EQ(edge.at(6, 0)[1], 200);
    EXPECT_EQ(edge.at(11, 11)[2], 0);
}
