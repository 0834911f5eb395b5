// The Adjust controller's fast path: with noise reduction off it works on
// the BGR copy itself, so the defaults give the photo back byte for byte and
// a tone change keeps the full colour of every pixel.

#include "pipeline/PXCVEngineController.h"

#include <gtest/gtest.h>

#include "adjust_test_util.h"

using namespace adjust_test;

TEST(AdjustController, DefaultsGiveThePhotoBackByteForByte)
{
    // The panel's defaults: tone record default-constructed (temperature 5000
    // with tint 10 is the neutral white balance), the other two all zero.
    const Settings s;
    EXPECT_EQ(s.lomo.temperature, 5000);
    EXPECT_EQ(s.lomo.tint, 10);
    EXPECT_TRUE(s.denoise.isDefault());
    EXPECT_TRUE(s.cv.isDefault());

    Document d(photo("astronaut.png", 320, 240));
    auto c = d.openController();
    const std::unique_ptr<PXBGRData> original(c->imageData()->clone());
    ASSERT_EQ(d.run(c, s), 0);
    EXPECT_EQ(c->denoiseCalls(), 0);
    EXPECT_TRUE(sameBytes(d.working().get(), original.get()));
}

TEST(AdjustController, WithoutNoiseReductionColourIsNotSubsampled)
{
    Document d(photo("astronaut.png", 320, 240));
    auto c = d.openController();
    const std::unique_ptr<PXBGRData> original(c->imageData()->clone());
    Settings s;
    s.lomo.exposure = 30;
    ASSERT_EQ(d.run(c, s), 0);
    // Every byte through the table alone: nothing else touched the colour.
    const std::array<uint8_t, 256> table = exposureTableByHand(30);
    std::unique_ptr<PXBGRData> expected(original->clone());
    for (std::size_t i = 0; i < expected->byteCount(); ++i)
        expected->data[i] = table[expected->data[i]];
    EXPECT_TRUE(sameBytes(d.working().get(), expected.get()));
    const auto roundTrip = yuyvRoundTrip(original.get());
    EXPECT_FALSE(sameBytes(roundTrip.get(), original.get())); // the detour would have changed it
}
