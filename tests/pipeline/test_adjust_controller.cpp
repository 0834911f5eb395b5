// The Adjust tool's controller on a document: noise reduction on the YUYV
// copy, then haze, highlights and shadows, then the tone chain, run on the
// document's worker thread.

#include "pipeline/PXCVEngineController.h"

#include <gtest/gtest.h>

#include "adjust_test_util.h"

using namespace adjust_test;

// With noise reduction off, a tone change works on the full colour of every
// pixel; the YUYV detour would share the colour of pixel pairs.
TEST(AdjustController, RunOrderIsNoiseThenHazeHighlightShadowThenTone)
{
    Document d(photo("coffee.png", 300, 200));
    auto c = d.openController();
    const std::unique_ptr<PXBGRData> original(c->imageData()->clone());
    const Settings s = everyStep();
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_EQ(c->denoiseCalls(), 1);
    const auto result = d.working();
    EXPECT_TRUE(sameBytes(result.get(), byHand(original.get(), s).get()));
    // The order shows: the tone chain first gives another image.
    EXPECT_FALSE(sameBytes(result.get(), byHand(original.get(), s, true).get()));

    // Every run starts again from the private copy.
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_TRUE(sameBytes(d.working().get(), result.get()));
}

// The order without re-running the engines: Exposure alone is a table on
// every byte (worked out by hand), so when the tone chain comes last, adding
// Exposure to a run of noise reduction or of highlight and shadow recovery
// gives exactly that run's result through the table.
TEST(AdjustController, ToneComesLastAfterNoiseReductionAndRecovery)
{
    const std::array<uint8_t, 256> table = exposureTableByHand(25);
    Settings noise;
    noise.denoise.luminLevel = 40;
    noise.denoise.colorLevel = 30;
    Settings recovery;
    recovery.cv.highlight = -40;
    recovery.cv.shadow = 50;
    for (const Settings& first : {noise, recovery}) {
        Document d(photo("coffee.png", 300, 200));
        auto c = d.openController();
        ASSERT_EQ(d.run(c, first), 0);
        std::unique_ptr<PXBGRData> expected = d.working();
        for (std::size_t i = 0; i < expected->byteCount(); ++i)
            expected->data[i] = table[expected->data[i]];
        Settings both = first;
        both.lomo.exposure = 25;
        ASSERT_EQ(d.run(c, both), 0);
        EXPECT_TRUE(sameBytes(d.working().get(), expected.get()));
    }
}

// The highlight and shadow masks come from the opening's private copy even
// when the first runs needed none: a later recovery run gives what it gives
// on a fresh controller.
TEST(AdjustController, MasksMadeOnFirstNeedDescribeThePrivateCopy)
{
    Document d(photo("coffee.png", 300, 200));
    auto c = d.openController();
    const std::unique_ptr<PXBGRData> original(c->imageData()->clone());
    Settings s;
    s.lomo.exposure = 40;
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_TRUE(c->cvEngine()->getHighlightsMask().empty());
    s.cv.highlight = -40;
    s.cv.shadow = 50;
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_TRUE(sameBytes(d.working().get(), byHand(original.get(), s).get()));
}

TEST(AdjustController, ColourLevelAlonePassesBothLevels)
{
    Document d(photo("coffee.png", 300, 200));
    auto c = d.openController();
    Settings s;
    s.denoise.colorLevel = 30;
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_EQ(c->denoiseCalls(), 1);
    EXPECT_EQ(c->denoiseEngine()->lumaLevel(), 0);
    EXPECT_EQ(c->denoiseEngine()->chromaLevel(), 30);
    EXPECT_EQ(static_cast<SLDenoiserHandle*>(c->denoiseEngine()->handle())->chroma.denoiseLevel, 54);
}

// The slider order of a user: Luminance, then Chrominance. The second run must
// filter the chroma from a defined estimate: the same as a controller that
// saw both levels from the start.
TEST(AdjustController, LuminanceThenChrominance)
{
    Document d(photo("astronaut.png", 320, 240));
    auto c = d.openController();
    Settings s;
    s.denoise.luminLevel = 30;
    ASSERT_EQ(d.run(c, s), 0);
    const auto lumaOnly = d.working();
    s.denoise.colorLevel = 50;
    ASSERT_EQ(d.run(c, s), 0);
    const auto both = d.working();
    EXPECT_FALSE(sameBytes(both.get(), lumaOnly.get()));

    Document fresh(photo("astronaut.png", 320, 240));
    ASSERT_EQ(fresh.run(fresh.openController(), s), 0);
    EXPECT_TRUE(sameBytes(both.get(), fresh.working().get()));
}

TEST(AdjustController, FailedNoiseReductionFailsTheRun)
{
    Document d(photo("coffee.png", 300, 200));
    auto c = d.openController();
    const auto before = d.working();
    // A denoiser type the engine does not have makes every call fail.
    SL_SetDenoiserType(static_cast<SLDenoiserHandle*>(c->denoiseEngine()->handle()), 99);
    Settings s = everyStep();
    EXPECT_EQ(d.run(c, s), SLD_ERR_TYPE);
    EXPECT_TRUE(sameBytes(d.working().get(), before.get()));
    // Without noise reduction the same controller still runs.
    s.denoise = PXDenoiseParameters();
    EXPECT_EQ(d.run(c, s), 0);
}

TEST(AdjustController, ReopeningUsesTheNewImage)
{
    const Settings s = everyStep();
    Document d(photo("astronaut.png", 320, 240));
    auto c = d.openController();
    ASSERT_EQ(d.run(c, s), 0);

    // The document now holds the result; reopen on it as the panel does.
    const auto next = d.working();
    c->openEngine(next.get(), QImage());
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_TRUE(sameBytes(d.working().get(), byHand(next.get(), s).get()));
}
