/*
 * Exercises the noise configuration and the estimation that produces it, on small inputs whose
 * results can be worked out by hand. A configuration holds up to three channels of up to four
 * levels, each level a table with one noise value per brightness. The fixture tests take a pair of
 * configurations through creation, saving, reading, copying and tuning, while the free tests run
 * the mode search, list repair, brightness/variance counting and memory formula on their own. The
 * estimation tests join the two halves: an image goes in and the filled tables are inspected.
 * Configurations and tables are created before use and released afterwards.
 */
#include "engines/denoise/SLDNoise.h"
#include "testsupport/denoise_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace denoise_test;

// GoogleTest builds a new fixture object for each test, so changes one test makes to a or b don't
// reach the next.
class NoiseConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so the tests can rely on both configurations
        // having been created.
        ASSERT_EQ(SLDCreateImgNoiseConfig(nullptr, &a), SLD_OK);
        ASSERT_EQ(SLDCreateImgNoiseConfig(nullptr, &b), SLD_OK);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp failed half way; a and b are value-initialised, so release
        // then sees zeroed members rather than garbage.
        SLDReleaseImgNoiseConfig(nullptr, &a);
        SLDReleaseImgNoiseConfig(nullptr, &b);
    }
    // Gives each channel and level a different pattern, so a table stored in the wrong place shows
    // up in a comparison. The mask keeps values in 0 to 63; for example channel 1, level 2, entry
    // 3 with seed 0 gives 21 + 31 + 26 = 78, and 78 & 63 = 14.
    void fill(SLDImgNoiseConfig* c, int seed)
    {
        for (uint32_t ch = 0; ch < c->channelCount; ++ch)
            for (uint32_t l = 0; l < c->channels[ch].levelCount; ++l)
                for (int i = 0; i < 256; ++i)
                    c->channels[ch].levels[l].table[i] = static_cast<uint8_t>((i * 7 + ch * 31 + l * 13 + seed) & 63);
    }
    SLDImgNoiseConfig a{}, b{};
};

TEST_F(NoiseConfigTest, CreatedShape)
{
    EXPECT_EQ(a.channelCount, 3u);
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(a.channels[c].levelCount, 4u);
        for (int l = 0; l < 4; ++l) {
            EXPECT_EQ(a.channels[c].levels[l].log2Len, 8);
            EXPECT_EQ(a.channels[c].levels[l].levelIndex, l);
        }
    }
    EXPECT_EQ(SLDReadDefNoiseConfig(), nullptr);
}

TEST_F(NoiseConfigTest, SerialisedRoundTripAndSize)
{
    fill(&a, 0);
    // 4 bytes of channel count, then per channel 4 bytes of level count and four levels of 4 + 4 +
    // 256 = 264 bytes: 4 + 3 x (4 + 1,056) = 3,184.
    EXPECT_EQ(SLDNoiseConfigBytes(&a), 3184u);
    // The 0xCD filler makes a write past the end visible, which a zeroed buffer could hide.
    std::vector<uint8_t> buf(SLD_NOISE_CONFIG_BYTES, 0xCD);
    ASSERT_EQ(SLDSaveMemFromImgNoiseConfig(buf.data(), &a), SLD_OK);
    // Little-endian counts at the documented offsets.
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(buf[4], 4);
    EXPECT_EQ(buf[8], 8);
    EXPECT_EQ(buf[12], 0);
    EXPECT_EQ(buf[16], a.channels[0].levels[0].table[0]);
    // Level 0 starts at 8 and takes 264 bytes, so level 1 starts at 272 with its log2 length and
    // has its index at 276.
    EXPECT_EQ(buf[16 + 256 + 4], 1);  // level index of level 1
    EXPECT_EQ(buf[3184], 0xCD);      // nothing written past the configuration
    ASSERT_EQ(SLDReadImgNoiseConfigFromMem(buf.data(), &b), SLD_OK);
    ASSERT_EQ(b.channelCount, 3u);
    for (uint32_t c = 0; c < 3; ++c) {
        ASSERT_EQ(b.channels[c].levelCount, 4u);
        for (int l = 0; l < 4; ++l) {
            EXPECT_EQ(b.channels[c].levels[l].log2Len, 8);
            EXPECT_EQ(b.channels[c].levels[l].levelIndex, l);
            EXPECT_EQ(std::memcmp(a.channels[c].levels[l].table, b.channels[c].levels[l].table, 256), 0);
        }
    }

    // A smaller configuration: luma 3 levels, chroma 2 levels with g = 6.
    SLDInitImgNoiseConfig(&a, 3, 3, 8, 2, 6);
    // The table size follows g: 2^6 = 64 entries plus 8 bytes of header make 72 per chroma level.
    // In all 4 + 796 + 2 x 148 = 1,096 bytes.
    EXPECT_EQ(SLDNoiseConfigBytes(&a), 4u + (4 + 3 * 264) + 2 * (4 + 2 * 72));
    ASSERT_EQ(SLDSaveMemFromImgNoiseConfig(buf.data(), &a), SLD_OK);
    ASSERT_EQ(SLDReadImgNoiseConfigFromMem(buf.data(), &b), SLD_OK);
    EXPECT_EQ(b.channels[0].levelCount, 3u);
    EXPECT_EQ(b.channels[2].levelCount, 2u);
    EXPECT_EQ(b.channels[1].levels[1].log2Len, 6);
    // With g = 6 just the first 64 entries are part of the saved form, so the comparison stops
    // there.
    EXPECT_EQ(std::memcmp(a.channels[1].levels[1].table, b.channels[1].levels[1].table, 64), 0);

    // N = 0: no configuration.
    std::vector<uint8_t> empty(SLD_NOISE_CONFIG_BYTES, 0);
    // A zero channel count is valid input and returns SLD_OK, unlike the malformed counts tested
    // below. It also leaves b at 0 channels, so the count of 3 after the copy must come from the
    // copy.
    ASSERT_EQ(SLDReadImgNoiseConfigFromMem(empty.data(), &b), SLD_OK);
    EXPECT_EQ(b.channelCount, 0u);

    // Copy.
    SLDInitImgNoiseConfig(&a, 3, 4, 8, 4, 8);
    fill(&a, 5);
    ASSERT_EQ(SLDCpyImgNoiseConfig(&a, &b), SLD_OK);
    EXPECT_EQ(b.channelCount, 3u);
    EXPECT_EQ(std::memcmp(a.channels[2].levels[3].table, b.channels[2].levels[3].table, 256), 0);
}

// Stores v lowest byte first whatever the host's byte order, matching the saved form. The caller
// must leave four bytes from off on; nothing is checked here.
void writeU32(std::vector<uint8_t>& buf, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        buf[off + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(NoiseConfigTest, MalformedConfigurationsAreRejectedUntouched)
{
    // The pattern in b differs from what a holds, so a rejected read that had already copied the
    // last table would be noticed.
    fill(&b, 9);
    std::vector<uint8_t> before(256);
    std::memcpy(before.data(), b.channels[2].levels[3].table, 256);

    auto valid = [&] {
        std::vector<uint8_t> buf(SLD_NOISE_CONFIG_BYTES, 0);
        EXPECT_EQ(SLDSaveMemFromImgNoiseConfig(buf.data(), &a), SLD_OK);
        return buf;
    };
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // Each case damages one 32-bit field of an otherwise valid buffer. Offsets 0, 4, 8 and 12 are
    // the channel count and then the level count, log2 length and index at the start of channel 0.
    // Offset 1,064 is the level count of channel 1, reached after a whole valid channel. The huge
    // counts have the top bit set, so they are negative if taken as signed, and 0x80000000 x 264
    // wraps to 0 in 32 bits.
    const Case cases[] = {
        {"4 channels", 0, 4},
        {"many channels", 0, 0xFFFFFFFFu},
        {"5 levels", 4, 5},
        {"huge level count", 4, 0x80000000u},
        {"log2 length 9", 8, 9},
        {"log2 length 31", 8, 31},
        {"level index 4", 12, 4},
        {"chroma 5 levels", 4 + 4 + 4 * 264, 5},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> buf = valid();
        writeU32(buf, c.offset, c.value);
        EXPECT_EQ(SLDReadImgNoiseConfigFromMem(buf.data(), &b), SLD_ERR_ARG) << c.what;
        EXPECT_EQ(b.channelCount, 3u) << c.what;
        EXPECT_EQ(std::memcmp(before.data(), b.channels[2].levels[3].table, 256), 0) << c.what;
    }
    // A configuration longer than the buffer it comes in.
    std::vector<uint8_t> buf = valid();
    // 1,000 bytes end inside channel 0, which runs up to 1,064; 3,184 is the exact size and must
    // be accepted.
    EXPECT_EQ(SLDReadImgNoiseConfigFromMemEx(buf.data(), 1000, &b), SLD_ERR_ARG);
    EXPECT_EQ(SLDReadImgNoiseConfigFromMemEx(buf.data(), 3184, &b), SLD_OK);
    EXPECT_EQ(SLDReadImgNoiseConfigFromMem(nullptr, &b), SLD_ERR_ARG);
}

// Factors are fixed point with 256 as 1.0, one per level, with separate arrays for luma and
// chroma. A non-empty entry becomes (entry x factor + 128) >> 8 and saturates at 255; an empty one
// becomes (factor - 128) >> 8 once the factor is large enough.
TEST_F(NoiseConfigTest, TuningRule)
{
    SLDInitImgNoiseConfig(&a, 3, 4, 8, 4, 8);
    uint8_t* t = a.channels[0].levels[0].table;
    t[0] = 10;
    t[1] = 0;
    t[2] = 255;
    t[3] = 200;
    uint8_t* c = a.channels[1].levels[2].table;
    c[0] = 0;
    c[1] = 0;
    const int32_t luma[4] = {307, 256, 256, 256};
    const int32_t chroma[4] = {256, 256, 1024, 256};
    SLDTuneNoiseConfig(&a, luma, chroma);
    EXPECT_EQ(t[0], 12);   // (3070 + 128) >> 8
    EXPECT_EQ(t[1], 0);    // an empty entry stays empty below 384
    EXPECT_EQ(t[2], 255);  // (78285 + 128) > 65535
    EXPECT_EQ(t[3], 240);  // (61400 + 128) >> 8
    EXPECT_EQ(c[0], 3);    // (1024 - 128) >> 8
    // 384 is the smallest factor that lifts an empty entry: (384 - 128) >> 8 = 1, while 383 would
    // give 0.
    const int32_t f384[4] = {384, 384, 384, 384};
    a.channels[0].levels[1].table[0] = 0;
    SLDTuneNoiseConfig(&a, f384, f384);
    EXPECT_EQ(a.channels[0].levels[1].table[0], 1);

    // The minimum is a floor, so entries above it, such as the 255 in t[2], keep their value.
    SLDSetMinNoiseConfig(&a, 1);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[2], 255);
}

TEST(NoiseMode, ModeSearch)
{
    std::vector<uint32_t> row(64, 0);
    // Starts at a non-zero value to show that the search writes 0 for an empty row.
    uint32_t count = 99;
    EXPECT_EQ(_GetNoiseMode(row.data(), 64, &count), 0);
    EXPECT_EQ(count, 0u);

    row[2] = 50;
    row[3] = 20;
    EXPECT_EQ(_GetNoiseMode(row.data(), 64, &count), 2);
    EXPECT_EQ(count, 50u);

    // The largest of the first 11 at index 7: the sliding window finds it.
    std::fill(row.begin(), row.end(), 0);
    // The search settles on the first peak from the low end, not the overall maximum: 40 at index
    // 7 wins over 100 at index 30.
    row[1] = 3;
    row[7] = 40;
    row[30] = 100;
    EXPECT_EQ(_GetNoiseMode(row.data(), 64, &count), 7);
    EXPECT_EQ(count, 40u);

    // A mode far from the start.
    std::fill(row.begin(), row.end(), 0);
    row[30] = 100;
    row[29] = 60;
    EXPECT_EQ(_GetNoiseMode(row.data(), 64, &count), 30);

    // Every window beyond the range: the mode is the last class.
    std::fill(row.begin(), row.end(), 0);
    row[63] = 500;
    row[58] = 2;
    EXPECT_EQ(_GetNoiseMode(row.data(), 64, &count), 63);
    EXPECT_EQ(count, 500u);

    // Counts beyond 16 bits are kept.
    std::fill(row.begin(), row.end(), 0);
    // Cut to 16 bits, 70,000 would read back as 4,464.
    row[3] = 70000;
    row[2] = 69999;
    EXPECT_EQ(_GetNoiseMode(row.data(), 64, &count), 3);
    EXPECT_EQ(count, 70000u);
}

// The second threshold is four times the first (4 x 614,400 = 2,457,600), the factor by which
// halving both sides reduces the pixel count. 614,399 and 614,400 pin the first boundary as
// inclusive.
TEST(NoiseMode, FittedLevelCountBySize)
{
    EXPECT_EQ(SLDFittedLevels(640 * 480), 0);
    EXPECT_EQ(SLDFittedLevels(614399), 0);
    EXPECT_EQ(SLDFittedLevels(614400), 1);
    EXPECT_EQ(SLDFittedLevels(1600 * 1200), 1);
    EXPECT_EQ(SLDFittedLevels(2457600), 2);
    EXPECT_EQ(SLDFittedLevels(2560 * 1920), 2);
}

TEST(NoiseEstimate, FlatImageHasNoNoise)
{
    YuyvImage img(96, 64);
    img.fill(128, 128, 128);
    SLDImgNoiseConfig cfg{};
    ASSERT_EQ(SLDCreateImgNoiseConfig(nullptr, &cfg), SLD_OK);
    // Two luma levels and one per chroma channel: the estimate must cut the level counts from the
    // four that creation sets.
    const SLDLevelCounts lv{2, 1};
    ASSERT_EQ(SLDNS_CreateFromImage(nullptr, &cfg, img.sld(), &lv), SLD_OK);
    EXPECT_EQ(cfg.channelCount, 3u);
    EXPECT_EQ(cfg.channels[0].levelCount, 2u);
    EXPECT_EQ(cfg.channels[1].levelCount, 1u);
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t l = 0; l < cfg.channels[c].levelCount; ++l)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(cfg.channels[c].levels[l].table[i], 0) << c << " " << l << " " << i;
    SLDReleaseImgNoiseConfig(nullptr, &cfg);
}

TEST(NoiseEstimate, RisesWithSyntheticNoise)
{
    auto estimate = [](double sigma, SLDImgNoiseConfig* cfg) {
        YuyvImage img(320, 240);
        img.gradient();
        img.addNoise(sigma, 42);
        EXPECT_EQ(SLDCreateImgNoiseConfig(nullptr, cfg), SLD_OK);
        const SLDLevelCounts lv{3, 2};
        EXPECT_EQ(SLDNS_CreateFromImage(nullptr, cfg, img.sld(), &lv), SLD_OK);
    };
    // Starting at -1 lets the first sigma pass with any value, even 0; each later one must be
    // strictly higher.
    int previous = -1;
    for (double sigma : {2.0, 4.0, 7.0}) {
        SLDImgNoiseConfig cfg{};
        estimate(sigma, &cfg);
        const int mid = cfg.channels[0].levels[0].table[128];
        EXPECT_GT(mid, previous) << "sigma " << sigma;
        previous = mid;
        if (sigma >= 4) {
            // Coarser luma levels of a small image are derived from level 0.
            EXPECT_GT(cfg.channels[0].levels[1].table[128], 0);
            EXPECT_GT(cfg.channels[1].levels[0].table[128], 0);
        }
        SLDReleaseImgNoiseConfig(nullptr, &cfg);
    }
    // Noise beyond the variance range reads as the top of the range, not as
    // no noise.
    SLDImgNoiseConfig cfg{};
    estimate(25.0, &cfg);
    EXPECT_GE(cfg.channels[0].levels[0].table[128], 50);
    SLDReleaseImgNoiseConfig(nullptr, &cfg);
}

TEST(NoiseList, TrimAndFill)
{
    // From the anchor 10 at index 2 with step 2: 30 jumps (marked), 12 is
    // kept, 40 is marked, 16 is within the grown tolerance of 6.
    uint8_t list[8] = {9, 11, 10, 30, 12, 40, 16, 17};
    SLDTrimNoiseList(list, 8, 2, 2);
    const uint8_t trimmed[8] = {9, 11, 10, 255, 12, 255, 16, 17};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(list[i], trimmed[i]) << i;
    // 255 is the mark the trimming leaves, and filling treats it as a gap. Gaps between known
    // values are interpolated with the fraction dropped: 10 to 20 in four steps gives 12.5, 15 and
    // 17.5, stored as 12, 15 and 17. Gaps at either end repeat the nearest known value, and a list
    // with none becomes 0.
    uint8_t gaps[9] = {255, 255, 10, 255, 255, 255, 20, 255, 255};
    SLDFillNoiseValue(gaps, 9);
    const uint8_t filled[9] = {10, 10, 10, 12, 15, 17, 20, 20, 20};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(gaps[i], filled[i]) << i;
    uint8_t none[3] = {255, 255, 255};
    SLDFillNoiseValue(none, 3);
    EXPECT_EQ(none[1], 0);
}

TEST(NoiseEstimate, BrightnessCountsDoNotWrap)
{
    // 320 x 320 flat pixels: every one of the 102,400 windows of level 0 lands
    // in the same cell, beyond what 16-bit counts hold.
    std::vector<uint8_t> plane(320 * 320, 128);
    SLDImg img{};
    img.width = 320;
    img.height = 320;
    img.format = SLD_IFMT_GRAY;
    img.p.pitch[0] = 320;
    img.p.plane[0] = plane.data();
    SLDMultiLVTable t{};
    ASSERT_EQ(CreateMultiLVTable(&t, nullptr, 1, 2, 0, 8, 6), SLD_OK);
    const SLDRect all = ImgRect(320, 320);
    ASSERT_EQ(EstLVTableFromImg(nullptr, 0, &t, &all, &img), SLD_OK);
    // Cells are laid out as brightness x 64 + variance class, so flat pixels of 128 land in class
    // 0 of row 128. Level 1 is halved in both directions and counts 160 x 160 = 25,600.
    EXPECT_EQ(t.channels[0].levels[0].cells[128 * 64 + 0], 320u * 320u);
    EXPECT_EQ(t.channels[0].levels[1].cells[128 * 64 + 0], 160u * 160u);
    ReleaseMultiLVTable(nullptr, &t);
}

TEST(NoiseEstimate, WorkingMemoryAndLVTables)
{
    struct Case
    {
        const char* what;
        int32_t w, h;
        uint32_t format;
        int32_t L, C, margin, threads;
        int64_t bytes;
    };
    const Case cases[] = {
        // Margin 16 (= 4 << 2, kept). LV tables (2 + 2 x 1) x 32,768 = 131,072.
        // Levels 0 to 2: e = 32, 16, 8: 64 x 96 + 32 x 48 + 16 x 24 = 8,064.
        // Chroma levels 0 and 1, halved for YUYV: (6,144 + 1,536) / 2 = 3,840.
        // Integral images: 1 x 80 x 48 x 6 = 23,040.
        {"YUYV", 64, 32, SLD_IFMT_YUYV, 2, 1, 16, 1, 131072 + 8064 + 3840 + 23040},
        // Margin 100 cut to 4 << 1 = 8. LV tables 3 x 32,768 = 98,304.
        // Level 0: e = 16, 26 x align4(46) = 26 x 48 = 1,248; level 1: e = 8,
        // 13 x align4(23) = 13 x 24 = 312; luma 1,560. Chroma doubled for
        // 4:4:4: 3,120. Integral images: 4 x 48 x 26 x 6 = 29,952.
        {"packed 4:4:4", 30, 10, SLD_IFMT_YUV, 1, 1, 100, 4, 98304 + 1560 + 3120 + 29952},
        // The same for a 4:2:2 layout other than YUYV: chroma kept, 1,560.
        {"UYVY", 30, 10, SLD_IFMT_UYVY, 1, 1, 100, 4, 98304 + 1560 + 1560 + 29952},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SLDMemBytes_NoiseEst(c.w, c.h, c.format, c.L, c.C, c.margin, c.threads), c.bytes) << c.what;

    SLDMultiLVTable t{};
    ASSERT_EQ(CreateMultiLVTable(&t, nullptr, 3, 4, 0, 8, 6), SLD_OK);
    EXPECT_EQ(t.channels[0].levelCount, 4);
    EXPECT_EQ(t.channels[1].levelCount, 0);
    // The last of the 256 x 64 cells of the coarsest level reads 0, so the tables start out
    // cleared to their end.
    EXPECT_EQ(t.channels[0].levels[3].cells[256 * 64 - 1], 0u);
    ReleaseMultiLVTable(nullptr, &t);
}

} // namespace
