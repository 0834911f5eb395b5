/*
 * Drives the tone engine the way a caller would: settings go in through setEngineParam, runLomo
 * rewrites the picture in place, and the resulting bytes are compared. The shared helper runs on a
 * copy of the picture, so one source serves many runs. It uses a fresh engine unless a test passes
 * its own, which is how the tests see what an engine carries from run to run. Expected values are
 * the input itself, fixed pixels in B, G, R order, or the output of another run.
 */
#include "engines/tone/PXLomoEngine.h"

#include "tone_test_util.h"
#include "testsupport/tone_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// The image comes in by value because runLomo writes in place; the caller's copy stays as the
// source to compare with. The whole byte buffer is returned, including anything between rows. A
// failed run is reported here, but the bytes are still returned.
std::vector<uint8_t> runChain(const PXLomoEngineParam& p, TestImage img, PXLomoEngine* engine = nullptr)
{
    PXLomoEngine local(img.width, img.height);
    PXLomoEngine* e = engine ? engine : &local;
    e->setEngineParam(p);
    EXPECT_TRUE(e->runLomo(img.data(), img.width, img.height, img.stride));
    return img.bytes;
}

TestImage picture(int w = 48, int h = 40, uint32_t seed = 12)
{
    TestImage img(w, h);
    img.photo(seed);
    return img;
}

PXLomoEngineParam everythingOn()
{
    return tonetest::everyControlOn();
}

} // namespace

TEST(LomoParam, DefaultsCopiesAndDefaultCheck)
{
    PXLomoEngineParam p;
    EXPECT_TRUE(PXLomoEngineParam::isDefaultSettings(p));
    EXPECT_EQ(p.temperature, 5000);
    EXPECT_EQ(p.tint, 10);
    EXPECT_EQ(p.filterOpacity, 50);
    EXPECT_EQ(p.reserved, 50);
    EXPECT_TRUE(p.preserveLuminosity);

    PXLomoEngineParam q = everythingOn();
    q.reserved = 7;
    p = q;
    EXPECT_EQ(p.vibrance, 45);
    EXPECT_EQ(p.reserved, 7);
    EXPECT_FALSE(PXLomoEngineParam::isDefaultSettings(p));
    // Assigning through a reference exercises self-assignment; tint must still hold the -30 that
    // came from q.
    PXLomoEngineParam& self = p;
    p = self;
    EXPECT_EQ(p.tint, -30);
    PXLomoEngineParam r(p);
    EXPECT_EQ(r.filterRed, 230);

    // The default check looks at reserved too, although changing it alone leaves the picture
    // untouched, as the neutral cases of the next test show. Not being default therefore does not
    // mean that pixels change.
    PXLomoEngineParam onlyReserved;
    onlyReserved.reserved = 0;
    EXPECT_FALSE(PXLomoEngineParam::isDefaultSettings(onlyReserved));
}

TEST(LomoChain, NeutralSettingsLeaveTheImageByteForByte)
{
    struct Case { const char* what; std::function<void(PXLomoEngineParam&)> set; };
    // Blur is neutral over a whole range: 1 and 14 round to level 0, 15 and 28 to level 1, and
    // neither level blurs. A white filter stays neutral even at full opacity, and a coloured one
    // does at opacity 0.
    const Case cases[] = {
        {"defaults", [](PXLomoEngineParam&) {}},
        {"5000 K tint 10", [](PXLomoEngineParam& p) { p.temperature = 5000; p.tint = 10; }},
        {"effect 4", [](PXLomoEngineParam& p) { p.effect = 4; }},
        {"white filter at full opacity", [](PXLomoEngineParam& p) { p.filterOpacity = 100; }},
        {"coloured filter at opacity 0", [](PXLomoEngineParam& p) { p.filterRed = 10; p.filterGreen = 90; p.filterBlue = 200; p.filterOpacity = 0; }},
        {"blur 1", [](PXLomoEngineParam& p) { p.blur = 1; }},
        {"blur 14", [](PXLomoEngineParam& p) { p.blur = 14; }},
        {"blur 15", [](PXLomoEngineParam& p) { p.blur = 15; }},
        {"blur 28", [](PXLomoEngineParam& p) { p.blur = 28; }},
        {"reserved", [](PXLomoEngineParam& p) { p.reserved = 0; }},
        {"preserve luminosity off", [](PXLomoEngineParam& p) { p.preserveLuminosity = false; }},
    };
    TestImage img = picture();
    img.randomise(99);   // also the bytes between rows would show a stray write
    for (const Case& c : cases) {
        PXLomoEngineParam p;
        c.set(p);
        EXPECT_EQ(runChain(p, img), img.bytes) << c.what;
    }
}

TEST(LomoChain, EachControlChangesTheImage)
{
    struct Case { const char* what; std::function<void(PXLomoEngineParam&)> set; };
    // Each case moves one field just off its neutral value. Tint 0 counts as a change because the
    // default is 10, blur 29 is the first value that rounds to level 2, and filterBlue alone is
    // enough because the default opacity is already 50.
    const Case cases[] = {
        {"tint 0", [](PXLomoEngineParam& p) { p.tint = 0; }},
        {"temperature", [](PXLomoEngineParam& p) { p.temperature = 7000; }},
        {"blur 29", [](PXLomoEngineParam& p) { p.blur = 29; }},
        {"vibrance", [](PXLomoEngineParam& p) { p.vibrance = -60; }},
        {"contrast", [](PXLomoEngineParam& p) { p.contrast = 50; }},
        {"saturation", [](PXLomoEngineParam& p) { p.saturation = 50; }},
        {"exposure", [](PXLomoEngineParam& p) { p.exposure = -30; }},
        {"sharpness", [](PXLomoEngineParam& p) { p.sharpness = 40; }},
        {"gamma", [](PXLomoEngineParam& p) { p.gamma = 50; }},
        {"cross processing", [](PXLomoEngineParam& p) { p.effect = 1; }},
        {"black and white", [](PXLomoEngineParam& p) { p.effect = 2; }},
        {"sepia", [](PXLomoEngineParam& p) { p.effect = 3; }},
        {"filter", [](PXLomoEngineParam& p) { p.filterBlue = 0; }},
        {"vignetting", [](PXLomoEngineParam& p) { p.vignetting = 30; }},
    };
    TestImage img = picture();
    for (const Case& c : cases) {
        PXLomoEngineParam p;
        c.set(p);
        EXPECT_NE(runChain(p, img), img.bytes) << c.what;
    }
}

TEST(LomoChain, PixelAnchors)
{
    struct Case { const char* what; int in[3]; int out[3]; std::function<void(PXLomoEngineParam&)> set; };
    // Triples are B, G, R, so {0, 0, 255} is red and turns into grey 76 (0.299 x 255 = 76.2).
    // Saturation 100 doubles each channel's distance from the highest one: 200 - 2 x 100 = 0 and
    // 200 - 2 x 50 = 100. Vibrance 100 stretches the same distances less, from 100 to 140 and from
    // 50 to 70.
    const Case cases[] = {
        {"vibrance 100", {100, 150, 200}, {60, 130, 200}, [](PXLomoEngineParam& p) { p.vibrance = 100; }},
        {"vibrance keeps grey", {77, 77, 77}, {77, 77, 77}, [](PXLomoEngineParam& p) { p.vibrance = 100; }},
        {"vibrance -100", {100, 150, 200}, {139, 169, 200}, [](PXLomoEngineParam& p) { p.vibrance = -100; }},
        {"sepia of white", {255, 255, 255}, {238, 255, 255}, [](PXLomoEngineParam& p) { p.effect = 3; }},
        {"sepia of black", {0, 0, 0}, {0, 0, 0}, [](PXLomoEngineParam& p) { p.effect = 3; }},
        {"exposure 100", {128, 128, 128}, {177, 177, 177}, [](PXLomoEngineParam& p) { p.exposure = 100; }},
        {"exposure -100", {128, 128, 128}, {88, 88, 88}, [](PXLomoEngineParam& p) { p.exposure = -100; }},
        {"contrast 100", {64, 192, 128}, {32, 224, 128}, [](PXLomoEngineParam& p) { p.contrast = 100; }},
        {"saturation 100", {100, 150, 200}, {0, 100, 200}, [](PXLomoEngineParam& p) { p.saturation = 100; }},
        {"black and white", {0, 0, 255}, {76, 76, 76}, [](PXLomoEngineParam& p) { p.effect = 2; }},
        {"cross processing", {128, 128, 128}, {100, 150, 126}, [](PXLomoEngineParam& p) { p.effect = 1; }},
    };
    for (const Case& c : cases) {
        TestImage img(3, 2);
        img.fill(uint8_t(c.in[0]), uint8_t(c.in[1]), uint8_t(c.in[2]));
        PXLomoEngineParam p;
        c.set(p);
        TestImage out(3, 2);
        out.bytes = runChain(p, img);
        // Pixel (1, 1) lies in the second row, so the stride takes part in finding it.
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(out.at(1, 1)[ch], c.out[ch]) << c.what << " channel " << ch;
    }
}

TEST(LomoChain, VignettingCentreAndCorner)
{
    TestImage img(41, 29);
    img.fill(255, 255, 255);
    PXLomoEngineParam p;
    p.vignetting = 100;
    TestImage out(41, 29);
    out.bytes = runChain(p, img);
    // The brightest point of a 41 x 29 image is (21, 15), half the size rounded up, and it keeps
    // its full value. The corner keeps 64/1024 of its own: 255 x 64 = 16,320, shifted right by 10,
    // gives 15.
    EXPECT_EQ(out.at(21, 15)[0], 255);
    EXPECT_EQ(out.at(0, 0)[0], 255 * 64 >> 10);
}

TEST(LomoChain, SettingsRounding)
{
    // The pairs straddle the steps: a new level starts at 15, 29 and 43, every 14 units. The top
    // of the range, 100, gives (100 - 1) / 14 = 7 in whole numbers.
    const int blur[][2] = {{0, 0}, {14, 0}, {15, 1}, {28, 1}, {29, 2}, {42, 2}, {43, 3}, {100, 7}};
    for (const auto& b : blur)
        EXPECT_EQ(PXLomoEngine::roundLensBlur(b[0]), b[1]) << b[0];
    // The slider runs from -20 to 100 and maps linearly onto gamma 0.1 to 5.0. Slider 0 gives
    // about 0.917, not exactly 1.
    EXPECT_FLOAT_EQ(PXLomoEngine::roundGamma(0), 20.0f / 120.0f * 4.9f + 0.1f);
    EXPECT_FLOAT_EQ(PXLomoEngine::roundGamma(100), 5.0f);
    EXPECT_FLOAT_EQ(PXLomoEngine::roundGamma(-20), 0.1f);
}

TEST(LomoChain, GammaAboveOneDarkens)
{
    PXLomoEngine e(4, 4);
    TestImage img(4, 1);
    const uint8_t codes[4] = {0, 64, 128, 255};
    for (int x = 0; x < 4; ++x)
        img.at(x, 0)[0] = img.at(x, 0)[1] = img.at(x, 0)[2] = codes[x];
    // Source and destination are the same buffer, so the transform has to work in place. White is
    // not a fixed point at gamma 2: 255.5 x 255.5 / 256 - 0.5 is about 254.5, cut to 254.
    e.gammaTransform(img.data(), img.data(), 4, 1, img.stride, 2.0f);
    EXPECT_EQ(img.at(0, 0)[0], 0);
    EXPECT_EQ(img.at(1, 0)[0], 15);    // (64.5 / 256)^2 x 256 - 0.5
    EXPECT_EQ(img.at(2, 0)[0], 64);
    EXPECT_EQ(img.at(3, 0)[0], 254);
}

TEST(LomoChain, EverythingOnIsStableAndRepeatable)
{
    const TestImage img = picture(64, 48, 5);
    PXLomoEngine engine(64, 48);
    const auto first = runChain(everythingOn(), img, &engine);
    EXPECT_NE(first, img.bytes);
    // The exposure analysis runs once per engine, so a second run of the same
    // engine on the same input gives the same result, as does a fresh engine.
    EXPECT_EQ(runChain(everythingOn(), img, &engine), first);
    EXPECT_EQ(runChain(everythingOn(), img), first);
}

TEST(LomoChain, SharpnessAloneCreatesAndAnalysesTheExposureEngine)
{
    PXLomoEngine engine(32, 32);
    TestImage img = picture(32, 32);
    // Analysis on an engine that has had no settings yet returns 0. The same engine must
    // afterwards still change the picture with sharpness as its only control.
    EXPECT_EQ(engine.analysisExposure(img.data(), 32, 32, img.stride), 0);
    PXLomoEngineParam p;
    p.sharpness = 40;
    EXPECT_NE(runChain(p, img, &engine), img.bytes);
}

TEST(LomoEngine, LargerImageThanConstructionSize)
{
    // The swap buffer is made for 16 x 16 but the image is larger: the
    // buffer grows instead of being overrun.
    const TestImage img = picture(160, 120, 3);
    PXLomoEngineParam p;
    // Blur 80 rounds to level 5, so the lens blur really runs; levels 0 and 1 would leave the
    // picture as it is.
    p.blur = 80;
    PXLomoEngine small(16, 16);
    const auto fromSmall = runChain(p, img, &small);
    EXPECT_EQ(fromSmall, runChain(p, img));
    EXPECT_NE(fromSmall, img.bytes);
    EXPECT_NE(small.swapingData(), nullptr);

    TestImage padded(150, 100, 4);
    padded.photo(4);
    PXLomoEngine tiny(1, 1);
    EXPECT_NE(runChain(p, padded, &tiny), padded.bytes);
}

TEST(LomoEngine, RefusesUnusableBuffers)
{
    PXLomoEngine e(8, 8);
    PXLomoEngineParam p;
    // Contrast 20 takes the settings off neutral, so the accepted call has something to do.
    p.contrast = 20;
    e.setEngineParam(p);
    TestImage img(8, 8);
    EXPECT_FALSE(e.runLomo(nullptr, 8, 8, 24));
    EXPECT_FALSE(e.runLomo(img.data(), 0, 8, 24));
    // A row of 8 pixels needs 8 x 3 = 24 bytes, so a stride of 20 is refused. The valid call that
    // follows shows that refusals leave the engine usable.
    EXPECT_FALSE(e.runLomo(img.data(), 8, 8, 20));
    EXPECT_TRUE(e.runLomo(img.data(), 8, 8, 24));
}

TEST(LomoEngine, TwoEnginesBalanceIndependently)
{
    const TestImage img = picture(40, 30, 6);
    PXLomoEngineParam warm, cool;
    warm.temperature = 9000;
    warm.tint = 30;
    cool.temperature = 2800;
    cool.tint = -40;
    // The expected bytes are made on one thread, each with a fresh engine, before any threads
    // start.
    const auto warmAlone = runChain(warm, img);
    const auto coolAlone = runChain(cool, img);
    PXLomoEngine a(40, 30), b(40, 30);
    for (int round = 0; round < 10; ++round) {
        std::vector<uint8_t> outA, outB;
        // The threads share only the source picture, which each call copies. Five runs per thread
        // and ten rounds give the two balances many chances to overlap, so a table shared between
        // engines would show up as a mismatch.
        std::thread ta([&] { for (int i = 0; i < 5; ++i) outA = runChain(warm, img, &a); });
        std::thread tb([&] { for (int i = 0; i < 5; ++i) outB = runChain(cool, img, &b); });
        // Both threads must be joined before outA and outB are read, since the lambdas write to
        // them by reference.
        ta.join();
        tb.join();
        ASSERT_EQ(outA, warmAlone);
        ASSERT_EQ(outB, coolAlone);
    }
}
