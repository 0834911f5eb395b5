// The public functions and the application's engine class of the
// noise-reduction engine: strength mappings, filter factors, type codes,
// level counts, argument checks, and what a call writes.

#include "engines/denoise/PXDenoiseEngine.h"
#include "engines/denoise/SLDenoise.h"

#include "testsupport/denoise_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using denoise_test::YuyvImage;

namespace {

// The public functions hand the handle out as a void pointer; the cast gives the tests the fields
// that setters and calls leave behind. It holds only for a pointer that really is an
// SLDenoiserHandle, such as the one from CreateDenoiseEngine or from the engine's handle().
SLDenoiserHandle* sl(void* h) { return static_cast<SLDenoiserHandle*>(h); }

// Wraps the image without copying it: plane 0 points into img.data, so img must outlive the record
// and its vector must not be resized while the record is in use. The format argument only changes
// the label, not the bytes; the argument tests rely on that to present a buffer under another
// code.
__tag_IMG_OFFSCREEN offscreen(YuyvImage& img, uint32_t format = IMG_FMT_YUYV)
{
    __tag_IMG_OFFSCREEN o{};
    o.format = format;
    o.width = img.width;
    o.height = img.height;
    o.plane[0] = img.data.data();
    o.pitch[0] = img.pitch;
    return o;
}

// A flat grey patch with noise on every byte (luma and chroma).
YuyvImage noisyFlat(int w, int h, double sigma, uint32_t seed)
{
    YuyvImage img(w, h);
    // A constant picture, so the variance measured later is noise alone and not picture content.
    img.fill(128, 110, 150);
    img.addNoise(sigma, seed);
    return img;
}

// Variance of one byte of every pixel pair (1: U, 3: V) away from the border.
double chromaVariance(const YuyvImage& img, int index)
{
    double sum = 0, sq = 0;
    int n = 0;
    // Rows are skipped in pixels, columns in pairs: 8 pairs are 16 pixels. A 320 x 240 image
    // leaves 208 rows of 144 pairs, 29,952 samples.
    for (int r = 16; r < img.height - 16; ++r)
        for (int x = 8; x < img.width / 2 - 8; ++x) {
            const double v = img.data[static_cast<size_t>(r) * img.pitch + 4 * x + index];
            sum += v;
            sq += v * v;
            ++n;
        }
    const double mean = sum / n;
    return sq / n - mean * mean;
}

// In YUYV the odd byte offsets are the chroma ones, which holds across rows as long as the pitch
// is even. Both images must have the same size, because the loop is bounded by a alone while it
// indexes b.
bool sameChroma(const YuyvImage& a, const YuyvImage& b)
{
    for (size_t i = 1; i < a.data.size(); i += 2)
        if (a.data[i] != b.data[i])
            return false;
    return true;
}

// Gives each test its own handle, so strengths, type and held configuration do not leak from one
// test into the next. A fatal failure in SetUp skips the test body, but TearDown still runs.
class Handle : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(CreateDenoiseEngine(&h), 0); }
    void TearDown() override { ReleaseDenoieEngine(h); }
    void* h = nullptr;
};

} // namespace

TEST_F(Handle, DefaultsOfANewHandle)
{
    const SLDenoiserHandle* p = sl(h);
    EXPECT_EQ(p->type, 6);
    EXPECT_EQ(p->luma.noiseLevel, 50);
    EXPECT_EQ(p->luma.denoiseLevel, 80);
    EXPECT_EQ(p->luma.sharpLevel, 20);
    EXPECT_EQ(p->chroma.noiseLevel, 50);
    EXPECT_EQ(p->chroma.denoiseLevel, 90);
    EXPECT_EQ(p->chroma.sharpLevel, 20);
    EXPECT_EQ(p->luma.sharpInching[3], -20);
    EXPECT_EQ(p->chroma.sharpInching[3], -20);
    // The OR is 0 only if all three values are 0, so one check covers a sample of the offsets that
    // start at zero.
    EXPECT_EQ(p->luma.sharpInching[0] | p->luma.noiseInching[3] | p->chroma.denoiseInching[2], 0);
    EXPECT_EQ(p->config.channelCount, 0u);
    EXPECT_NE(p->pool, nullptr);
}

TEST_F(Handle, StrengthMappingOfTheSetters)
{
    // Input is limited to 0..100 and then split at 50. Up to 50 the denoise strength rises to its
    // full value and the noise level stays at 50; above 50 the denoise strength is full and the
    // noise level follows the input. For luma 49 gives 49 x 80 / 50 = 78, truncated, and 75 gives
    // 80 with noise level 75.
    struct Case { int v, denoise, noise; };
    const Case luma[] = {{0, 0, 50}, {1, 1, 50}, {25, 40, 50}, {49, 78, 50}, {50, 80, 50},
                         {51, 80, 51}, {75, 80, 75}, {100, 80, 100}, {-5, 0, 50}, {130, 80, 100}};
    for (const Case& c : luma) {
        EXPECT_EQ(SetDenoiseLuminLevel(h, c.v), 0);
        EXPECT_EQ(sl(h)->luma.denoiseLevel, c.denoise) << c.v;
        EXPECT_EQ(sl(h)->luma.noiseLevel, c.noise) << c.v;
    }
    // The same split with a full strength of 90: 30 gives 30 x 90 / 50 = 54.
    const Case chroma[] = {{0, 0, 50}, {25, 45, 50}, {30, 54, 50}, {50, 90, 50}, {51, 90, 51}, {100, 90, 100}};
    for (const Case& c : chroma) {
        EXPECT_EQ(SetDenoiseColorLevel(h, c.v), 0);
        EXPECT_EQ(sl(h)->chroma.denoiseLevel, c.denoise) << c.v;
        EXPECT_EQ(sl(h)->chroma.noiseLevel, c.noise) << c.v;
    }
    // The common setter applies one input to both channels, each with its own full strength: 60
    // gives 80 and 90 with noise level 60 in both.
    EXPECT_EQ(SetDenoiseLevel(h, 60), 0);
    EXPECT_EQ(sl(h)->luma.denoiseLevel, 80);
    EXPECT_EQ(sl(h)->luma.noiseLevel, 60);
    EXPECT_EQ(sl(h)->chroma.denoiseLevel, 90);
    EXPECT_EQ(sl(h)->chroma.noiseLevel, 60);

    // The sharpen input is scaled by 40 / 100 and truncated: 24 gives 9.6, stored as 9. Only luma
    // is changed, so chroma keeps its initial 20 throughout the loop.
    const int sharp[][2] = {{0, 0}, {24, 9}, {50, 20}, {100, 40}};
    for (const auto& c : sharp) {
        EXPECT_EQ(SetDenoiseSharpLevel(h, c[0]), 0);
        EXPECT_EQ(sl(h)->luma.sharpLevel, c[1]) << c[0];
        EXPECT_EQ(sl(h)->chroma.sharpLevel, 20);
    }
    // Without a handle the setters do nothing and still succeed.
    EXPECT_EQ(SetDenoiseLuminLevel(nullptr, 30), 0);
    EXPECT_EQ(SetDenoiseColorLevel(nullptr, 30), 0);
    EXPECT_EQ(SetDenoiseSharpLevel(nullptr, 30), 0);
}

TEST_F(Handle, FilterFactors)
{
    // Factors are fixed point with 256 as one. Noise grows with the square of level / 50: 75 gives
    // 2.25 x 256 = 576. Denoise is level x 256 / 100, truncated: 54 gives 138. Sharpen is 256 plus
    // the truncated level x 256 / 100: 10 gives 256 + 25 = 281.
    struct Case { int noise, denoise, sharp, wantNoise, wantDenoise, wantSharp; };
    const Case cases[] = {
        {50, 80, 20, 256, 204, 307}, {100, 90, 0, 1024, 230, 256}, {0, 0, 0, 0, 0, 256},
        {51, 40, 40, 266, 102, 358}, {75, 54, 10, 576, 138, 281},
    };
    for (const Case& c : cases) {
        // The last argument selects the channel: 0 is luma, 1 is chroma.
        SL_SetNoiseLevel(sl(h), c.noise, 0);
        SL_SetDenoiseLevel(sl(h), c.denoise, 0);
        SL_SetSharpLevel(sl(h), c.sharp, 0);
        SLDPydFltParam p{};
        SL_MakeFltParam(sl(h), &p);
        // Level 3 is left out because a new handle holds a sharpen offset of -20 there, so its
        // factor differs from the other three.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(p.lumaNoise[k], c.wantNoise) << c.noise;
            EXPECT_EQ(p.lumaDenoise[k], c.wantDenoise) << c.denoise;
            EXPECT_EQ(p.lumaSharp[k], c.wantSharp) << c.sharp;
        }
    }
    // Level 3 carries the sharpen offset -20: 0 gives 205, the chroma 20 gives 256.
    SL_SetSharpLevel(sl(h), 0, 0);
    SLDPydFltParam p{};
    SL_MakeFltParam(sl(h), &p);
    // The signed part is truncated before 256 is added: -20 x 256 / 100 is -51, giving 205.
    // Scaling 80 x 256 / 100 in one step would give 204.
    EXPECT_EQ(p.lumaSharp[3], 205);
    EXPECT_EQ(p.chromaSharp[3], 256);
    EXPECT_EQ(p.chromaSharp[0], 307);
    // Offsets move one level only; a negative noise level counts as 0.
    EXPECT_EQ(SL_InchingNoiseLevel(sl(h), -60, 1, 2), 0);
    EXPECT_EQ(SL_InchingDenoiseLevel(sl(h), 10, 0, 1), 0);
    // The record is a snapshot of the strengths, so it has to be made again before the new offsets
    // can show in it.
    SL_MakeFltParam(sl(h), &p);
    // Level 50 with offset -60 is -10. Limiting it to 0 before squaring matters: the square of -10
    // / 50 would give a factor of 10 instead of 0.
    EXPECT_EQ(p.chromaNoise[2], 0);
    EXPECT_EQ(p.chromaNoise[1], 256);
    // Luma denoise 54 (the last case above) + 10 at level 1: 64 x 256 / 100 = 163.
    EXPECT_EQ(p.lumaDenoise[1], 163);
    EXPECT_EQ(p.lumaDenoise[0], 138);
    // An offset call returns the offset it replaces, here the -60 set above.
    EXPECT_EQ(SL_InchingNoiseLevel(sl(h), 0, 1, 2), -60);
    // Offsets exist for levels 0 to 3; level 4 is refused with -1.
    EXPECT_EQ(SL_InchingSharpLevel(sl(h), 5, 0, 4), -1);
    EXPECT_EQ(SL_SetNoiseLevel(nullptr, 1, 0), -1);
}

TEST_F(Handle, DenoiserTypesAndTheirCodes)
{
    struct Case { int type; uint32_t luma, chroma; };
    const Case cases[] = {
        {0, 0x10101010u, 0x10151515u}, {1, 0x10151515u, 0x10151517u}, {2, 0x10151517u, 0x10171717u},
        {3, 0x10171717u, 0x10171717u}, {4, 0x20202222u, 0x20202222u}, {5, 0x21222223u, 0x21222223u},
        {6, 0x21222226u, 0x21222226u}, {7, 0x21262626u, 0x21262626u}, {16, 0x30333333u, 0x30333333u},
        {17, 0x30333337u, 0x33333337u}, {18, 0x30333337u, 0x33333337u}, {19, 0x30373736u, 0x33373736u},
    };
    for (const Case& c : cases) {
        uint32_t l = 0, ch = 0;
        ASSERT_TRUE(SL_TypeLevelCodes(c.type, &l, &ch)) << c.type;
        EXPECT_EQ(l, c.luma) << c.type;
        EXPECT_EQ(ch, c.chroma) << c.type;
    }
    // These values border the two accepted ranges, 0..7 and 16..19. Null outputs are allowed here
    // because a refused type has no codes to write.
    for (int bad : {8, 15, 20, -1})
        EXPECT_FALSE(SL_TypeLevelCodes(bad, nullptr, nullptr)) << bad;

    // The public setter takes 0 or 1 and maps them to the table types 4 and 6. Anything else is
    // refused and leaves the stored type alone, whereas SL_SetDenoiserType stores a table type
    // directly and returns the previous one.
    EXPECT_EQ(SetDenoiserType(h, 0), 0);
    EXPECT_EQ(sl(h)->type, 4);
    EXPECT_EQ(SetDenoiserType(h, 1), 0);
    EXPECT_EQ(sl(h)->type, 6);
    EXPECT_EQ(SetDenoiserType(h, 2), SLD_ERR_TYPE);
    EXPECT_EQ(sl(h)->type, 6);
    EXPECT_EQ(SL_SetDenoiserType(sl(h), 4), 6);
}

TEST_F(Handle, LevelCountsOfACall)
{
    // The counts follow the size after rounding down to even: 321 x 241 behaves as 320 x 240. 640
    // x 480 is 307,200 pixels and gets four luma levels, while one column less already drops to
    // three. Chroma has one level fewer than luma.
    struct Case { int w, h, L, C; };
    const Case cases[] = {{320, 240, 2, 1}, {640, 480, 4, 3}, {639, 480, 3, 2}, {321, 241, 2, 1}};
    SetDenoiserType(h, 0);
    // A level above 0 is needed for both channels; with chroma strength 0 the chroma count would
    // be 0 whatever the size.
    SetDenoiseLevel(h, 30);
    for (const Case& c : cases) {
        YuyvImage src(c.w, c.h), dst(c.w, c.h);
        // Byte-wise, so that an odd width stays inside the rows.
        for (size_t i = 0; i < src.data.size(); ++i)
            src.data[i] = static_cast<uint8_t>(64 + (i * 7) % 128);
        __tag_IMG_OFFSCREEN s = offscreen(src), d = offscreen(dst);
        ASSERT_EQ(Denoise(h, &s, &d, nullptr, 0), 0) << c.w << "x" << c.h;
        EXPECT_EQ(sl(h)->lumaLevels, c.L) << c.w << "x" << c.h;
        EXPECT_EQ(sl(h)->chromaLevels, c.C) << c.w << "x" << c.h;
    }
}

TEST_F(Handle, ArgumentChecks)
{
    YuyvImage a(64, 48), b(64, 48), c(64, 40);
    __tag_IMG_OFFSCREEN sa = offscreen(a), sb = offscreen(b), sc = offscreen(c);
    EXPECT_EQ(Denoise(h, &sa, &sc, nullptr, 0), SLD_ERR_SIZE);
    // Only the format label differs from sa. The public function reports such a mismatch as a size
    // error, before it looks at whether the format is supported.
    __tag_IMG_OFFSCREEN i420 = sb;
    i420.format = IMG_FMT_I420;
    EXPECT_EQ(Denoise(h, &i420, &sa, nullptr, 0), SLD_ERR_SIZE);
    __tag_IMG_OFFSCREEN bgr = sa, bgr2 = sb;
    // Both records carry the same code, so the comparison of the two passes and the unsupported
    // format itself is what gets reported.
    bgr.format = bgr2.format = IMG_FMT_BGR24;
    EXPECT_EQ(Denoise(h, &bgr, &bgr2, nullptr, 0), SLD_ERR_FORMAT);
    EXPECT_EQ(NoiseEstimation(h, &bgr, nullptr), SLD_ERR_FORMAT);
    EXPECT_EQ(Denoise(nullptr, &sa, &sb, nullptr, 0), SLD_ERR_ARG);
    EXPECT_EQ(Denoise(h, nullptr, &sb, nullptr, 0), SLD_ERR_ARG);
    // sb loses its buffer from here on, so the checks that need it as a valid image have to come
    // earlier.
    sb.plane[0] = nullptr;
    EXPECT_EQ(Denoise(h, &sa, &sb, nullptr, 0), SLD_ERR_ARG);
    EXPECT_EQ(UpdateNoiseConfig(nullptr, nullptr), SLD_ERR_ARG);
    // A damaged serialised configuration is refused and the held one kept.
    std::vector<uint8_t> junk(SLD_NOISE_CONFIG_BYTES, 0xFF);
    EXPECT_EQ(UpdateNoiseConfig(h, junk.data()), SLD_ERR_ARG);
    EXPECT_EQ(sl(h)->config.channelCount, 0u);
}

TEST_F(Handle, ColourLevelZeroCopiesTheChroma)
{
    YuyvImage src = noisyFlat(320, 240, 8, 11), dst(320, 240);
    __tag_IMG_OFFSCREEN s = offscreen(src), d = offscreen(dst);
    SetDenoiserType(h, 0);
    SetDenoiseLuminLevel(h, 50);
    SetDenoiseColorLevel(h, 0);
    ASSERT_EQ(Denoise(h, &s, &d, nullptr, 0), 0);
    EXPECT_EQ(sl(h)->chromaLevels, 0);
    EXPECT_TRUE(sameChroma(src, dst));
    // The chroma bytes were just shown to be equal, so any difference left between the buffers
    // lies in luma.
    EXPECT_NE(src.data, dst.data);  // the luma was filtered
}

TEST_F(Handle, OddHeightLeavesTheLastRowUnwritten)
{
    YuyvImage src = noisyFlat(200, 151, 6, 3), dst(200, 151);
    // A marker value far from the picture, whose constant parts are 110 and above, so an untouched
    // byte can be told from a written one.
    std::fill(dst.data.begin(), dst.data.end(), uint8_t(7));
    __tag_IMG_OFFSCREEN s = offscreen(src), d = offscreen(dst);
    SetDenoiseLevel(h, 40);
    ASSERT_EQ(Denoise(h, &s, &d, nullptr, 0), 0);
    // Height 151 is rounded down to 150 rows, numbered 0 to 149; row 150 is the one left out.
    const uint8_t* last = dst.data.data() + static_cast<size_t>(150) * dst.pitch;
    for (int i = 0; i < dst.pitch; ++i)
        ASSERT_EQ(last[i], 7) << i;
    EXPECT_NE(dst.data[static_cast<size_t>(149) * dst.pitch], 7);
}

TEST_F(Handle, NoiseEstimationIntoTheHandleAndABuffer)
{
    YuyvImage img = noisyFlat(320, 240, 8, 5);
    __tag_IMG_OFFSCREEN o = offscreen(img);
    ASSERT_EQ(NoiseEstimation(h, &o, nullptr), 0);
    ASSERT_EQ(sl(h)->config.channelCount, 3u);
    EXPECT_EQ(sl(h)->config.channels[0].levelCount, 2u);
    EXPECT_EQ(sl(h)->config.channels[1].levelCount, 1u);

    // Filled with a marker so that bytes the call failed to write would show up in the comparison
    // with the handle's serialised form.
    std::vector<uint8_t> buffer(SLD_NOISE_CONFIG_BYTES, 0xAB);
    ASSERT_EQ(NoiseEstimation(h, &o, buffer.data()), 0);
    const void* held = SL_AccessNoiseConfig(sl(h));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(std::memcmp(buffer.data(), held, SLD_NOISE_CONFIG_BYTES), 0);
    // Forgetting it: the next call estimates again.
    EXPECT_EQ(UpdateNoiseConfig(h, nullptr), 0);
    EXPECT_EQ(sl(h)->config.channelCount, 0u);
}

TEST_F(Handle, ProgressCallbackCanStopTheFilter)
{
    YuyvImage src = noisyFlat(320, 240, 8, 9), dst(320, 240);
    __tag_IMG_OFFSCREEN s = offscreen(src), d = offscreen(dst);
    SetDenoiseLevel(h, 40);
    // Each report is answered with a non-zero value, so the call is stopped at whichever report
    // comes first. Having no capture, the lambda converts to the plain function pointer the call
    // takes.
    auto stop = [](uint64_t, uint64_t, uint64_t) -> int64_t { return -9; };
    EXPECT_NE(Denoise(h, &s, &d, stop, 0), 0);
    // The working data was released; a later call works.
    EXPECT_EQ(Denoise(h, &s, &d, nullptr, 0), 0);
}

TEST(DenoiseEngine, KeepsItsFirstEstimateAndAProfileReproducesIt)
{
    YuyvImage src = noisyFlat(320, 240, 8, 21), first(320, 240), second(320, 240);
    __tag_IMG_OFFSCREEN s = offscreen(src), d1 = offscreen(first), d2 = offscreen(second);
    PXDenoiseEngine engine;
    ASSERT_TRUE(engine.hasHandle());
    // The engine class sets its own starting values on the handle it makes: type 4 and no luma
    // sharpening, where a bare handle has 6 and 20.
    EXPECT_EQ(sl(engine.handle())->type, 4);
    EXPECT_EQ(sl(engine.handle())->luma.sharpLevel, 0);
    engine.setDenoiseLuminLevel(40);
    engine.setDenoiseColorLevel(40);
    EXPECT_EQ(engine.lumaLevel(), 40);
    EXPECT_EQ(engine.chromaLevel(), 40);
    ASSERT_EQ(engine.denoise(&s, &d1), 0);

    std::vector<uint8_t> profile(SLD_NOISE_CONFIG_BYTES);
    // The serialised form lies in a buffer of the engine's handle, so it is copied out before it
    // is given to a second engine.
    std::memcpy(profile.data(), SL_AccessNoiseConfig(sl(engine.handle())), profile.size());
    PXDenoiseEngine replay(profile.data());
    replay.setDenoiseLuminLevel(40);
    replay.setDenoiseColorLevel(40);
    ASSERT_EQ(replay.denoise(&s, &d2), 0);
    // Equality of each byte is required: the profile has to carry all that the filter takes from
    // the estimate.
    EXPECT_EQ(first.data, second.data);
}

TEST(DenoiseEngine, ReportsTheEngineCodes)
{
    YuyvImage a(64, 48), c(64, 40);
    __tag_IMG_OFFSCREEN sa = offscreen(a), sc = offscreen(c);
    PXDenoiseEngine engine(nullptr);
    engine.setDenoiseLuminLevel(30);
    // The estimate of a is fine; the call then fails on the size.
    EXPECT_EQ(engine.denoise(&sa, &sc), SLD_ERR_SIZE);
    __tag_IMG_OFFSCREEN bgr = sa;
    bgr.format = IMG_FMT_BGR24;
    // Drops the estimate of a, so that the next call has nothing held from an accepted image.
    engine.clearNoiseData();
    // The same record serves as source and destination, which rules out a size or format mismatch
    // and leaves the format code as the reason for refusal.
    EXPECT_EQ(engine.denoise(&bgr, &bgr), SLD_ERR_FORMAT);
}

// "Luminance" first, then "Chrominance": the estimate kept from the first
// call has no chroma tables; the second call must filter the chroma with
// defined tables, exactly as an engine that saw both levels from the start.
TEST(DenoiseEngine, LuminanceThenChrominanceFiltersTheChroma)
{
    YuyvImage src = noisyFlat(320, 240, 8, 33), lumaOnly(320, 240), both(320, 240), direct(320, 240);
    __tag_IMG_OFFSCREEN s = offscreen(src), dl = offscreen(lumaOnly), db = offscreen(both), dd = offscreen(direct);

    PXDenoiseEngine engine;
    engine.setDenoiseLuminLevel(30);
    engine.setDenoiseColorLevel(0);
    ASSERT_EQ(engine.denoise(&s, &dl), 0);
    EXPECT_TRUE(sameChroma(src, lumaOnly));
    engine.setDenoiseColorLevel(50);
    ASSERT_EQ(engine.denoise(&s, &db), 0);
    EXPECT_EQ(sl(engine.handle())->chromaLevels, 1);

    // lumaOnly still has the chroma of the source, so its variance is the unfiltered noise to
    // compare with; filtering must remove at least half of it in U and in V.
    for (int index : {1, 3})
        EXPECT_LT(chromaVariance(both, index), 0.5 * chromaVariance(lumaOnly, index)) << index;

    // The reference engine sees both levels before its first call, so its only estimate already
    // includes chroma tables.
    PXDenoiseEngine fresh;
    fresh.setDenoiseLuminLevel(30);
    fresh.setDenoiseColorLevel(50);
    ASSERT_EQ(fresh.denoise(&s, &dd), 0);
    EXPECT_EQ(both.data, direct.data);

    // The replacement estimate is kept: chroma off again gives the first result.
    engine.setDenoiseColorLevel(0);
    YuyvImage again(320, 240);
    __tag_IMG_OFFSCREEN da = offscreen(again);
    ASSERT_EQ(engine.denoise(&s, &da), 0);
    EXPECT_EQ(again.data, lumaOnly.data);
}
