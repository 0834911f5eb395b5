/*
 * Checks the white-balance engine from its colour arithmetic up to whole images. A run turns a
 * mode, temperature and tint into a white point, stores it in the handle's white member and
 * corrects the image in place, so the tests compare both the pixels and the white left behind.
 * Presets and automatic mode are verified by reducing them to the equivalent explicit temperature
 * and tint. The lower-level helpers are checked by round trips, inverses and values worked out
 * from the isotemperature table. Because the white lives in the handle, it must be copied before
 * the next run overwrites it.
 */
#include "engines/tone/AWBEngine.h"

#include "tone_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// Ties the handle's lifetime to the smart pointer, so a test that stops at a failed assertion
// still calls AWB_WHITEBALANCE_Uninit.
struct AwbDeleter
{
    void operator()(AWBHandle* h) const { AWB_WHITEBALANCE_Uninit(h); }
};
using AwbPtr = std::unique_ptr<AWBHandle, AwbDeleter>;

AwbPtr makeAwb()
{
    AWBHandle* h = nullptr;
    EXPECT_EQ(AWB_WHITEBALANCE_Init(&h), TONE_OK);
    EXPECT_NE(h, nullptr);
    return AwbPtr(h);
}

ToneImage toneOf(TestImage& img)
{
    return ToneImage{img.width, img.height, TONE_FORMAT_BGR8, img.stride, img.data()};
}

std::vector<uint8_t> balanced(AWBHandle* h, int mode, int temperature, int tint, uint32_t seed = 5)
{
    // The photo is rebuilt from its seed on each call, so two results with the same seed differ
    // only through the settings. The call also leaves its white point in h->white for the caller
    // to inspect.
    TestImage img(24, 16, 1);
    img.photo(seed);
    ToneImage t = toneOf(img);
    EXPECT_EQ(AWB_RunWhiteBalanceEffectImage(h, AWBModeParam{mode, temperature}, tint, &t), TONE_OK);
    return img.bytes;
}

void expectSameWhite(const AWBWhitePoint& a, const AWBWhitePoint& b)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(a.cameraToBGR[i], b.cameraToBGR[i]);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(a.cameraWhite[i], b.cameraWhite[i]);
}

} // namespace

TEST(AwbTables, IsotemperatureRowsMatchPublishedValues)
{
    const AWBIsotemperatureLine& first = g_awbIsotemperature[0];
    const AWBIsotemperatureLine& last = g_awbIsotemperature[30];
    EXPECT_EQ(first.mired, 0.0);
    EXPECT_NEAR(first.u, 0.18006, 1e-4);
    EXPECT_NEAR(first.v, 0.26352, 1e-4);
    EXPECT_NEAR(first.slope, -0.24341, 0.01 * 0.24341);
    EXPECT_EQ(last.mired, 600.0);
    EXPECT_NEAR(last.u, 0.33724, 1e-4);
    EXPECT_NEAR(last.v, 0.36051, 1e-4);
    EXPECT_NEAR(last.slope, -116.45, 0.01 * 116.45);
    // Strict order in mired, u and slope means no two lines coincide, so a temperature between two
    // lines has one pair of neighbours.
    for (int i = 1; i < AWB_ISOTEMPERATURE_LINES; ++i) {
        EXPECT_GT(g_awbIsotemperature[i].mired, g_awbIsotemperature[i - 1].mired);
        EXPECT_GT(g_awbIsotemperature[i].u, g_awbIsotemperature[i - 1].u);
        EXPECT_LT(g_awbIsotemperature[i].slope, g_awbIsotemperature[i - 1].slope);
    }
}

TEST(AwbTables, DecodeAndEncodeInvertOnEveryCode)
{
    AwbPtr h = makeAwb();
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(h->gamma[h->degamma[c]], c) << c;
}

TEST(AwbWhite, NeutralSettingIsTheIdentity)
{
    AwbPtr h = makeAwb();
    TestImage img(31, 9, 3);
    img.randomise(11);
    const auto before = img.bytes;
    ToneImage t = toneOf(img);
    // One image serves both modes, which works because each must leave it untouched. Custom mode
    // is neutral at 5000 K with tint 10, and the matrix must then be exactly the identity, not
    // just close to it.
    for (int mode : {AWB_MODE_CUSTOM, AWB_MODE_NEUTRAL}) {
        ASSERT_EQ(AWB_RunWhiteBalanceEffectImage(h.get(), AWBModeParam{mode, 5000}, 10, &t), TONE_OK);
        EXPECT_EQ(img.bytes, before);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(h->white.cameraToBGR[i], i % 4 == 0 ? 1.0 : 0.0);
        for (double w : h->white.cameraWhite)
            EXPECT_EQ(int(w * 4095 + 0.5), 4095);
    }
}

TEST(AwbWhite, TintZeroIsNotNeutral)
{
    AwbPtr h = makeAwb();
    EXPECT_NE(balanced(h.get(), AWB_MODE_CUSTOM, 5000, 0), balanced(h.get(), AWB_MODE_CUSTOM, 5000, 10));
}

TEST(AwbWhite, CustomModeClamps)
{
    AwbPtr h = makeAwb();
    struct Case { int temperature, tint, clampedTemperature, clampedTint; };
    const Case cases[] = {
        {1500, 10, 2000, 10},
        {15000, 10, 12000, 10},
        {6000, 200, 6000, 150},
        {6000, -400, 6000, -150},
        {-5, 0, 2000, 0},
    };
    for (const Case& c : cases) {
        const auto out = balanced(h.get(), AWB_MODE_CUSTOM, c.temperature, c.tint);
        // Copied now because the second run, with the clamped settings, replaces h->white.
        const AWBWhitePoint white = h->white;
        EXPECT_EQ(out, balanced(h.get(), AWB_MODE_CUSTOM, c.clampedTemperature, c.clampedTint))
            << c.temperature << " " << c.tint;
        expectSameWhite(white, h->white);
    }
}

TEST(AwbWhite, PresetsMatchTheirCustomSettings)
{
    AwbPtr h = makeAwb();
    for (int mode = AWB_MODE_PRESET_FIRST; mode <= AWB_MODE_PRESET_LAST; ++mode) {
        int t = 0, n = 0;
        ASSERT_TRUE(AWB_PresetOfMode(mode, &t, &n));
        // The preset run passes temperature 0 and tint 0, so equal bytes also show that a preset
        // takes its own values and ignores the caller's.
        EXPECT_EQ(balanced(h.get(), mode, 0, 0), balanced(h.get(), AWB_MODE_CUSTOM, t, n)) << mode;
    }
    int t = 0, n = 0;
    EXPECT_TRUE(AWB_PresetOfMode(6, &t, &n));
    EXPECT_EQ(t, 3800);
    EXPECT_EQ(n, 21);
}

TEST(AwbWhite, HigherTemperatureWarmsGrey)
{
    AwbPtr h = makeAwb();
    for (int temperature : {2500, 3500, 7500, 11000}) {
        TestImage img(2, 2);
        img.fill(128, 128, 128);
        ToneImage t = toneOf(img);
        AWB_RunWhiteBalanceEffectImage(h.get(), AWBModeParam{AWB_MODE_CUSTOM, temperature}, 10, &t);
        const int b = img.at(0, 0)[0], r = img.at(0, 0)[2];
        // 5000 K with this tint is the neutral point, so settings above it must push red over blue
        // and settings below it blue over red, by more than 5 codes.
        if (temperature > 5000)
            EXPECT_GT(r, b + 5) << temperature;
        else
            EXPECT_GT(b, r + 5) << temperature;
    }
}

TEST(AwbColourScience, TableLineUsedWithWeightOne)
{
    // 10000 K is 100 mired, line 10 of the table.
    const AWBIsotemperatureLine& l = g_awbIsotemperature[10];
    const double tt[2] = {10000.0, 0.0};
    double xy[2];
    ispGet_xy_coord(xy, tt);
    // Converts the line's (u, v) to (x, y) through their common denominator u - 4v + 2. With tint
    // 0 there is no shift along the line, so the table point itself must come out.
    const double d = l.u - 4.0 * l.v + 2.0;
    EXPECT_DOUBLE_EQ(xy[0], 1.5 * l.u / d);
    EXPECT_DOUBLE_EQ(xy[1], l.v / d);
}

TEST(AwbColourScience, TemperatureRoundTrip)
{
    for (int tint : {-150, -40, 0, 10, 60, 150}) {
        for (int temperature = 2000; temperature <= 12000; temperature += 25) {
            const double tt[2] = {double(temperature), double(tint)};
            double xy[2], back[2];
            ispGet_xy_coord(xy, tt);
            ispSet_xy_coord(back, xy);
            // The tolerance is relative, 10 K at 2000 K and 60 K at 12000 K, since equal steps in
            // mired span more kelvin at high temperatures.
            EXPECT_NEAR(back[0], temperature, 0.005 * temperature) << temperature << " K, tint " << tint;
            EXPECT_NEAR(back[1], tint, 1.5) << temperature << " K, tint " << tint;
        }
    }
}

TEST(AwbColourScience, GainsOfAWhiteGiveItsTemperature)
{
    // The camera white levels of a set white are the neutral the grey world
    // would measure; turning them back gives the temperature and tint.
    struct Case { int temperature, tint; };
    const Case cases[] = {{3000, 0}, {4500, 10}, {6500, 10}, {9000, 30}, {3800, 21}};
    for (const Case& c : cases) {
        AWBWhitePoint white;
        AWB_SetTemperature(&white, c.temperature, c.tint);
        const double* w = white.cameraWhite;   // B, G, R
        int t = 0, n = 0;
        // Gains are the reciprocals of the white levels. The levels are stored as B, G, R but the
        // function takes red first, so the indices run backwards.
        ispGetTemperature(&t, &n, 1.0 / w[2], 1.0 / w[1], 1.0 / w[0]);
        EXPECT_NEAR(t, c.temperature, 0.005 * c.temperature + 50) << c.temperature;
        EXPECT_NEAR(n, c.tint, 2) << c.temperature;
    }
}

TEST(AwbColourScience, MatrixHelpers)
{
    const double m[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
    double inv[9], prod[9];
    // The determinant of m is 2 x 12 + 1 x 1 = 25, so an inverse exists, and the product must give
    // ones at indices 0, 4 and 8.
    ASSERT_EQ(ispInvert(inv, m), 1);
    ispMultiMatrix(prod, m, inv);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(prod[i], i % 4 == 0 ? 1.0 : 0.0, 1e-12);

    // The second row is twice the first, so the determinant is 0. ispInvert reports 0 and leaves
    // its output alone, which the sevens reveal.
    double singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    double untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(ispInvert(untouched, singular), 0);
    EXPECT_EQ(untouched[4], 7.0);

    double bgr[9];
    // Changing the channel order reverses both rows and columns, so the entry at index 8 moves to
    // 0 and the one at 0 moves to 8.
    ispMatrixRGBtoBGR(bgr, m);
    EXPECT_EQ(bgr[0], 4.0);
    EXPECT_EQ(bgr[8], 2.0);

    double xyz[3];
    const double far[2] = {0.8, 0.6};
    ispXYtoXYZ(xyz, far);   // x + y > 0.99 is scaled back
    double xy[2];
    ispXYZtoXY(xy, xyz);
    EXPECT_NEAR(xy[0] + xy[1], 0.99, 1e-12);
    // With X + Y + Z = 0 there is nothing to divide by, so the D50 white is returned instead.
    const double zero[3] = {0, 0, 0};
    ispXYZtoXY(xy, zero);
    EXPECT_EQ(xy[0], 0.3457);
    EXPECT_EQ(xy[1], 0.3585);
}

TEST(AwbAuto, SmallImageGivesUnitGains)
{
    AwbPtr h = makeAwb();
    TestImage img(127, 300);
    img.photo(4);
    // Starting from 0 shows that the call really writes the unit gains. The image is 300 high, so
    // it is the width of 127 that makes it too small.
    double b = 0, g = 0, r = 0;
    EXPECT_EQ(AWB_AutoWBByGrayWorld(&b, &g, &r, img.data(), img.width, img.height, img.stride, h->degamma), TONE_OK);
    EXPECT_EQ(b, 1.0);
    EXPECT_EQ(g, 1.0);
    EXPECT_EQ(r, 1.0);
}

TEST(AwbAuto, GreyWorldOfAColourCast)
{
    AwbPtr h = makeAwb();
    TestImage img(256, 128);
    img.fill(100, 128, 140);   // warm cast
    double b = 0, g = 0, r = 0;
    AWB_AutoWBByGrayWorld(&b, &g, &r, img.data(), img.width, img.height, img.stride, h->degamma);
    // Gains are taken on linear levels and scaled to the strongest channel, here red, which keeps
    // gain 1 while blue and green are raised to its level.
    const double lb = h->degamma[100], lg = h->degamma[128], lr = h->degamma[140];
    EXPECT_NEAR(b, lr / lb, 1e-9);
    EXPECT_NEAR(g, lr / lg, 1e-9);
    EXPECT_NEAR(r, 1.0, 1e-12);

    // Automatic mode keeps its temperature inside 3800..8500 and its tint >= 0.
    ToneImage t = toneOf(img);
    EXPECT_EQ(AWB_RunWhiteBalanceEffectImage(h.get(), AWBModeParam{AWB_MODE_AUTO, 0}, 0, &t), TONE_OK);
    const AWBWhitePoint autoWhite = h->white;
    int temperature = 0, tint = 0;
    ispGetTemperature(&temperature, &tint, r, g, b);
    // Repeats the automatic path by hand from the measured gains. The gains go in as r, g, b
    // although AWB_AutoWBByGrayWorld returned them as b, g, r.
    AWB_SetTemperature(&h->white, std::clamp(temperature, 3800, 8500), std::max(tint, 0));
    expectSameWhite(autoWhite, h->white);
}

TEST(AwbErrors, UnusableHandleImageOrMode)
{
    AwbPtr h = makeAwb();
    TestImage img(8, 8);
    img.photo(1);
    const auto before = img.bytes;
    ToneImage t = toneOf(img);
    EXPECT_EQ(AWB_RunWhiteBalanceEffectImage(nullptr, AWBModeParam{AWB_MODE_CUSTOM, 6000}, 0, &t), TONE_ERR_ARG);
    EXPECT_EQ(AWB_RunWhiteBalanceEffectImage(h.get(), AWBModeParam{AWB_MODE_CUSTOM, 6000}, 0, nullptr), TONE_ERR_ARG);
    EXPECT_EQ(AWB_RunWhiteBalanceEffectImage(h.get(), AWBModeParam{9, 6000}, 0, &t), TONE_ERR_ARG);

    // A handle whose tables are missing is refused, never read.
    AWBHandle* bare = static_cast<AWBHandle*>(std::calloc(1, sizeof(AWBHandle)));
    EXPECT_EQ(AWB_RunWhiteBalanceEffectImage(bare, AWBModeParam{AWB_MODE_CUSTOM, 6000}, 0, &t), TONE_ERR_ARG);
    AWB_WHITEBALANCE_Uninit(bare);

    // A wrong format has its own code here, TONE_ERR_FORMAT. The byte comparison below covers all
    // the refused calls above as well, since they shared this image.
    t.format = TONE_FORMAT_GRAY8;
    EXPECT_EQ(AWB_RunWhiteBalanceEffectImage(h.get(), AWBModeParam{AWB_MODE_CUSTOM, 6000}, 0, &t), TONE_ERR_FORMAT);
    EXPECT_EQ(img.bytes, before);
    EXPECT_EQ(AWB_WHITEBALANCE_Init(nullptr), TONE_ERR_ARG);
}

TEST(AwbHandles, KeepTheirOwnWhite)
{
    // Two handles balancing at the same time with different settings give
    // exactly what each gives alone.
    AwbPtr a = makeAwb(), b = makeAwb();
    const auto aloneA = balanced(a.get(), AWB_MODE_CUSTOM, 3200, -20, 7);
    const auto aloneB = balanced(b.get(), AWB_MODE_CUSTOM, 9500, 40, 8);
    for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> outA, outB;
        // Each thread uses its own handle and writes its own vector, and the results are read only
        // after both joins. The repeated calls make the two runs likely to overlap.
        std::thread ta([&] { for (int i = 0; i < 5; ++i) outA = balanced(a.get(), AWB_MODE_CUSTOM, 3200, -20, 7); });
        std::thread tb([&] { for (int i = 0; i < 5; ++i) outB = balanced(b.get(), AWB_MODE_CUSTOM, 9500, 40, 8); });
        ta.join();
        tb.join();
        ASSERT_EQ(outA, aloneA);
        ASSERT_EQ(outB, aloneB);
    }
}
