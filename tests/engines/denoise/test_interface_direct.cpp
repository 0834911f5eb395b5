// The handle layer of the noise-reduction engine called directly, without the
// public functions in front of it: handle life, argument codes, a real
// denoise, the noise configuration's serialised form, the public and interior
// image records, block-wise estimation, the image utilities, the memory
// estimates, and the pool's memory wrappers.

#include "engines/denoise/SLDenoise.h"
#include "engines/denoise/SLDImg.h"
#include "engines/denoise/SLDNoise.h"
#include "engines/denoise/SLDThread.h"
#include "engines/denoise/SLDThreadHooks.h"
#include "engines/denoise/SLDFilter.h"

#include "testsupport/denoise_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

using denoise_test::YuyvImage;

namespace {

// Ties the release to scope, so a handle is freed even when a fatal check leaves the test early.
struct HandleDeleter
{
    void operator()(SLDenoiserHandle* h) const { SL_ReleaseDenoiserHandle(h); }
};
using Handle = std::unique_ptr<SLDenoiserHandle, HandleDeleter>;

Handle makeHandle()
{
    SLDenoiserHandle* h = nullptr;
    // A non-fatal check, because the fatal ones return without a value and cannot be used in a
    // function that returns one. If creation fails the result may be empty, which is why some
    // tests check it again.
    EXPECT_EQ(SL_CreateDnoiserHandle(nullptr, &h), SLD_OK);
    return Handle(h);
}

// Borrows the image's buffer, which must therefore outlive the record. The pitch is in bytes, as
// the public record expects; the interior record counts samples instead.
SLImg slOf(YuyvImage& img)
{
    SLImg s{};
    s.width = img.width;
    s.height = img.height;
    s.format = SLD_FMT_YUYV;
    s.c.pitch = img.pitch;
    s.c.data = img.data.data();
    return s;
}

// Mean squared difference over all bytes, luma and chroma alike. a must not be empty, and b must
// be at least as long as a.
double mse(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        s += d * d;
    }
    return s / static_cast<double>(a.size());
}

// Returns a copy, because SL_AccessNoiseConfig points into the handle's own configBuffer, which a
// later access or the release of the handle can change. A null result gives an empty vector, so a
// comparison fails instead of reading through null.
std::vector<uint8_t> serialised(SLDenoiserHandle* h)
{
    const auto* p = static_cast<const uint8_t*>(SL_AccessNoiseConfig(h));
    EXPECT_NE(p, nullptr);
    return p ? std::vector<uint8_t>(p, p + SLD_NOISE_CONFIG_BYTES) : std::vector<uint8_t>{};
}

// ---------------------------------------------------------------- handle

TEST(InterfaceDirect, CreateAndReleaseHandle)
{
    EXPECT_EQ(SL_CreateDnoiserHandle(nullptr, nullptr), SLD_ERR_ARG);
    SL_ReleaseDenoiserHandle(nullptr);  // ignored

    Handle h = makeHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->pool, nullptr);
    EXPECT_NE(h->configBuffer, nullptr);
    // Whether a configuration is held is told by the channel count and not by the pointer: the
    // channel storage exists from creation on.
    EXPECT_EQ(h->config.channelCount, 0u) << "no configuration is held after creation";
    EXPECT_NE(h->config.channels, nullptr);
    // The tables of a block-wise estimation are made by its first accepted block, so a new handle
    // has none.
    EXPECT_EQ(h->lvTables, nullptr);
    EXPECT_EQ(h->type, 6);
    EXPECT_EQ(h->mem, nullptr);

    struct Expect { const SLDChannelStrength* s; int denoise; const char* name; };
    for (const Expect& e : {Expect{&h->luma, 80, "luma"}, Expect{&h->chroma, 90, "chroma"}}) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.s->noiseLevel, 50);
        EXPECT_EQ(e.s->denoiseLevel, e.denoise);
        EXPECT_EQ(e.s->sharpLevel, 20);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(e.s->noiseInching[k], 0);
            EXPECT_EQ(e.s->denoiseInching[k], 0);
            // The coarsest of the four offsets is the one exception: sharpening starts 20 lower at
            // level 3 in both channels.
            EXPECT_EQ(e.s->sharpInching[k], k == 3 ? -20 : 0);
        }
    }

    // Two handles are independent: each has its own pool and buffers.
    Handle other = makeHandle();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->pool, h->pool);
    EXPECT_NE(other->configBuffer, h->configBuffer);
}

TEST(InterfaceDirect, HandleCreationFailingPartWayLeavesNoHandle)
{
    // A worker thread that cannot start: creation fails with -201 and the
    // slot holds no handle; the next creation works again.
    static int calls = 0;
    // The hook is a plain function pointer, so the lambda cannot capture; it counts in a static
    // variable. The second request fails with EAGAIN without starting anything, while the others
    // create real threads, so creation has to clean up after a worker that is already running.
    auto failSecond = [](pthread_t* t, void* (*f)(void*), void* a) -> int {
        return ++calls == 2 ? EAGAIN : pthread_create(t, nullptr, f, a);
    };
    // The static variable keeps its value between runs, so it is reset for the case that the test
    // is repeated in one process.
    calls = 0;
    const SLDThreadCreateFn old = SLDThread_SetCreateFunction(failSecond);
    // Any non-null address will do: it shows that the failing call overwrites the slot. It is not
    // dereferenced.
    SLDenoiserHandle* h = reinterpret_cast<SLDenoiserHandle*>(&calls);  // not null before the call
    const int32_t rc = SL_CreateDnoiserHandle(nullptr, &h);
    // The former function goes back before the checks, so a failed check cannot leave the failing
    // hook in place for later tests.
    SLDThread_SetCreateFunction(old);
    EXPECT_EQ(rc, SLD_ERR_MEMORY);
    EXPECT_EQ(h, nullptr);
    // Shows that the failing second request was really reached.
    EXPECT_GE(calls, 2);

    Handle again = makeHandle();
    EXPECT_NE(again, nullptr);
}

TEST(InterfaceDirect, HandleReleasedAfterUseAndDuringBlockEstimation)
{
    // Releasing a handle that ran a call (working data made with the stored
    // level counts) and one whose block-wise estimation is still open.
    YuyvImage img(64, 48);
    img.gradient();
    img.addNoise(6, 3);
    YuyvImage out(64, 48);
    SLImg s = slOf(img), d = slOf(out);
    {
        // The inner scope ends the handle's life while the images still exist; the release at its
        // closing brace is the step under test.
        Handle h = makeHandle();
        ASSERT_EQ(SL_Denoise(h.get(), &s, &d, nullptr, 0), SLD_OK);
        EXPECT_GT(h->lumaLevels, 0);
    }
    {
        Handle h = makeHandle();
        ASSERT_EQ(SL_StartNoiseEst(h.get()), SLD_OK);
        const SLDPoint off{0, 0};
        const SLDRect r = ImgRect(64, 48);
        ASSERT_EQ(SL_EstOneBlock(h.get(), &s, &off, &r), SLD_OK);
        // The estimation is left open on purpose: SL_EndNoiseEst is not called, so the tables are
        // still held when the handle is released.
        EXPECT_NE(h->lvTables, nullptr);
    }
}

TEST(InterfaceDirect, EnableGhostRemoveDoesNothing)
{
    Handle h = makeHandle();
    const int32_t type = h->type;
    // A copy of the luma strengths from before the calls, compared afterwards as raw bytes so that
    // levels and offsets are covered together.
    const SLDChannelStrength luma = h->luma;
    for (int32_t v : {0, 1, -1}) {
        EXPECT_EQ(SL_EnableGhostRemove(h.get(), v), 0);
    }
    EXPECT_EQ(SL_EnableGhostRemove(nullptr, 1), 0);
    EXPECT_EQ(h->type, type);
    EXPECT_EQ(std::memcmp(&luma, &h->luma, sizeof luma), 0);
}

// ---------------------------------------------------------------- denoise

TEST(InterfaceDirect, DenoiseArgumentErrors)
{
    Handle h = makeHandle();
    // Each of the two odd ones out differs from 32 x 16 in a single dimension, so width and height
    // are checked separately.
    YuyvImage a(32, 16), b(32, 16), wide(34, 16), tall(32, 18);
    SLImg sa = slOf(a), sb = slOf(b), sw = slOf(wide), st = slOf(tall);
    SLImg otherFormat = sb;
    // UYVY has the same number of bytes per pixel as YUYV, so nothing but the code differs.
    otherFormat.format = SLD_FMT_UYVY;

    struct Case { const char* name; SLDenoiserHandle* h; const SLImg* src; const SLImg* dst; };
    const Case cases[] = {
        {"no handle", nullptr, &sa, &sb},
        {"no source", h.get(), nullptr, &sb},
        {"no destination", h.get(), &sa, nullptr},
        {"widths differ", h.get(), &sa, &sw},
        {"heights differ", h.get(), &sa, &st},
        {"formats differ", h.get(), &sa, &otherFormat},
    };
    const std::vector<uint8_t> before = b.data;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At this layer all mismatches are argument errors; the public Denoise reports a size or
        // format mismatch as SLD_ERR_SIZE instead.
        EXPECT_EQ(SL_Denoise(c.h, c.src, c.dst, nullptr, 0), SLD_ERR_ARG);
    }
    EXPECT_EQ(b.data, before) << "a refused call writes nothing";

    // Codes without an interior format, equal on both sides.
    for (uint32_t code : {0u, 3u, 5u, 11u, 15u}) {
        SCOPED_TRACE(code);
        SLImg s = sa, d = sb;
        // Set on both sides, so that the comparison of the formats passes and the lookup of the
        // code is what refuses the call.
        s.format = d.format = code;
        EXPECT_EQ(SL_Denoise(h.get(), &s, &d, nullptr, 0), SLD_ERR_FORMAT);
    }
    EXPECT_EQ(b.data, before);
}

TEST(InterfaceDirect, DenoiseLowersTheErrorOfANoisyImage)
{
    YuyvImage clean(128, 96);
    clean.gradient();
    YuyvImage noisy = clean;
    noisy.addNoise(8, 11);
    YuyvImage out(128, 96);
    SLImg s = slOf(noisy), d = slOf(out);

    Handle h = makeHandle();
    const std::vector<uint8_t> srcBefore = noisy.data;
    int calls = 0;
    auto cb = [](uint64_t, uint64_t, uint64_t user) -> int64_t {
        // The callback gets its state through the integer argument, which carries the address of
        // the counter; the counter must therefore live until the call returns.
        ++*reinterpret_cast<int*>(user);
        return 0;
    };
    ASSERT_EQ(SL_Denoise(h.get(), &s, &d, cb, reinterpret_cast<uint64_t>(&calls)), SLD_OK);
    EXPECT_EQ(noisy.data, srcBefore) << "the source is not written";
    // With no configuration held, the call estimates from the source for its own use and leaves
    // the handle as it was, so a later image is not filtered with this one's tables.
    EXPECT_EQ(h->config.channelCount, 0u) << "the estimate of a call is not held";
    EXPECT_EQ(h->lumaLevels, 2);  // 12,288 pixels
    EXPECT_EQ(h->chromaLevels, 1);

    const double before = mse(noisy.data, clean.data);
    const double after = mse(out.data, clean.data);
    // A ratio instead of a fixed error: at least 40 percent of the mean squared error has to go.
    EXPECT_LT(after, 0.6 * before) << "before " << before << " after " << after;

    // A held configuration (estimated from the same image) gives the same
    // result as the per-call estimate with the same level counts.
    ASSERT_EQ(SL_NoiseConfigFromImage(h.get(), &s), SLD_OK);
    YuyvImage out2(128, 96);
    SLImg d2 = slOf(out2);
    ASSERT_EQ(SL_Denoise(h.get(), &s, &d2, nullptr, 0), SLD_OK);
    EXPECT_EQ(out2.data, out.data);
}

TEST(InterfaceDirect, DenoiseLowersTheErrorInEveryAcceptedLayout)
{
    // A smooth picture with noise, in each layout the public functions pass
    // on, as planes of a caller's buffers. The error against the clean
    // picture falls in every plane.
    struct Case { const char* name; uint32_t code; int planes; int cw, ch; int pitchMul[3]; };
    const int32_t w = 128, hgt = 96;
    const Case cases[] = {
        {"YUYV", SLD_FMT_YUYV, 1, 1, 1, {2, 0, 0}},
        {"UYVY", SLD_FMT_UYVY, 1, 1, 1, {2, 0, 0}},
        {"packed 4:4:4", SLD_FMT_YUV, 1, 1, 1, {3, 0, 0}},
        {"I420", SLD_FMT_I420, 3, 2, 2, {1, 1, 1}},
        {"NV12", SLD_FMT_NV12, 2, 2, 2, {1, 2, 0}},
        {"NV21", SLD_FMT_NV21, 2, 2, 2, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> clean[3], noisy[3], out[3];
        int32_t pitch[3] = {0, 0, 0}, rows[3] = {0, 0, 0};
        // Seeded anew for each layout, so a result does not depend on which cases ran before.
        denoise_test::Gauss g(99);
        for (int p = 0; p < c.planes; ++p) {
            const int32_t pw = p == 0 ? w : w / c.cw;
            pitch[p] = pw * c.pitchMul[p];
            rows[p] = p == 0 ? hgt : hgt / c.ch;
            const size_t n = static_cast<size_t>(pitch[p]) * rows[p];
            clean[p].resize(n);
            // A ramp along the bytes and down the rows. Its values run from 60 to 60 + 119 + 19 =
            // 198, which leaves room on both sides so that noise of strength 8 is hardly ever
            // clipped.
            for (int32_t r = 0; r < rows[p]; ++r)
                for (int32_t x = 0; x < pitch[p]; ++x)
                    clean[p][static_cast<size_t>(r) * pitch[p] + x] =
                        static_cast<uint8_t>(60 + 120 * x / pitch[p] + 20 * r / rows[p]);
            noisy[p] = clean[p];
            for (auto& v : noisy[p])
                v = denoise_test::clamp8(v + 8 * g.next());
            out[p].assign(n, 0);
        }
        SLImg s{}, d{};
        s.width = d.width = w;
        s.height = d.height = hgt;
        s.format = d.format = c.code;
        // Packed layouts are described by the single pointer and pitch, the others by one pointer
        // and pitch per plane.
        if (c.planes == 1) {
            s.c.pitch = d.c.pitch = pitch[0];
            s.c.data = noisy[0].data();
            d.c.data = out[0].data();
        } else {
            for (int p = 0; p < c.planes; ++p) {
                s.p.pitch[p] = d.p.pitch[p] = pitch[p];
                s.p.plane[p] = noisy[p].data();
                d.p.plane[p] = out[p].data();
            }
        }
        Handle h = makeHandle();
        ASSERT_EQ(SL_Denoise(h.get(), &s, &d, nullptr, 0), SLD_OK);
        double before = 0, after = 0;
        for (int p = 0; p < c.planes; ++p) {
            // Mean errors are added plane by plane, so a small chroma plane weighs as much as the
            // luma plane. The limit below applies to this sum.
            before += mse(noisy[p], clean[p]);
            after += mse(out[p], clean[p]);
        }
        EXPECT_LT(after, 0.7 * before) << "before " << before << " after " << after;
    }
}

TEST(InterfaceDirect, DenoiseCallbackCodePassesThrough)
{
    // Large enough for several blocks, so that a progress report comes
    // between waves; a non-zero answer stops the call and is its result, and
    // the final report of 100 still follows.
    YuyvImage noisy(1024, 256);
    noisy.gradient();
    noisy.addNoise(6, 5);
    YuyvImage out(1024, 256);
    SLImg s = slOf(noisy), d = slOf(out);
    Handle h = makeHandle();
    // The callback stores each percentage here, so both the number and the order of the reports
    // can be checked.
    std::vector<uint64_t> reports;
    auto stop = [](uint64_t percent, uint64_t reserved, uint64_t user) -> int64_t {
        auto* r = reinterpret_cast<std::vector<uint64_t>*>(user);
        r->push_back(percent);
        EXPECT_EQ(reserved, 0u);
        // The size is read after the push, so 1 means the first report. The final report is
        // answered with 0, and the call must still return the earlier 7.
        return r->size() == 1 ? 7 : 0;  // stop at the first report
    };
    EXPECT_EQ(SL_Denoise(h.get(), &s, &d, stop, reinterpret_cast<uint64_t>(&reports)), 7);
    ASSERT_EQ(reports.size(), 2u) << "one report between waves, then the final one";
    EXPECT_EQ(reports[1], 100u);
    // The handle stays usable after a stopped call.
    EXPECT_EQ(SL_Denoise(h.get(), &s, &d, nullptr, 0), SLD_OK);
}

TEST(InterfaceDirect, DenoiseSizeRoundingLeavesTheLastRowOrColumn)
{
    // Packed layouts of 63 x 47 pixels: YUYV rounds both sizes down to even,
    // UYVY the width only, packed 4:4:4 neither. What is left out keeps the
    // destination's bytes; the rest is written.
    struct Case { const char* name; uint32_t code; int32_t bytesPerPixel; bool evenWidth, evenHeight; };
    const Case cases[] = {
        {"YUYV", SLD_FMT_YUYV, 2, true, true},
        {"UYVY", SLD_FMT_UYVY, 2, true, false},
        {"packed 4:4:4", SLD_FMT_YUV, 3, false, false},
    };
    const int32_t w = 63, hgt = 47;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four bytes more than a row of pixels needs, before alignment: for YUYV 63 x 2 + 4 = 130.
        // The spare bytes show a write that runs past the row.
        const int32_t pitch = alignMemLength(w * c.bytesPerPixel + 4);
        std::vector<uint8_t> src(static_cast<size_t>(pitch) * hgt), dst(src.size(), 0xEE);
        // Noise around 128 lies far from the marker 0xEE, which is 238, more than five times the
        // noise strength of 20 away.
        denoise_test::Gauss g(17);
        for (auto& v : src)
            v = denoise_test::clamp8(128 + 20 * g.next());
        SLImg s{}, d{};
        s.width = d.width = w;
        s.height = d.height = hgt;
        s.format = d.format = c.code;
        s.c.pitch = d.c.pitch = pitch;
        s.c.data = src.data();
        d.c.data = dst.data();
        Handle h = makeHandle();
        ASSERT_EQ(SL_Denoise(h.get(), &s, &d, nullptr, 0), SLD_OK);

        // For 63 x 47 this gives 62 x 46 for YUYV, 62 x 47 for UYVY and 63 x 47 for packed 4:4:4.
        const int32_t ww = c.evenWidth ? w - 1 : w, hh = c.evenHeight ? hgt - 1 : hgt;
        // True as soon as one byte of the range has lost the marker. A false result therefore
        // proves the whole range untouched, while a true one only proves that something in it was
        // written.
        auto written = [&](int32_t r, int32_t x0, int32_t x1) {
            for (int32_t x = x0; x < x1; ++x)
                if (dst[static_cast<size_t>(r) * pitch + x] != 0xEE)
                    return true;
            return false;
        };
        for (int32_t r = 0; r < hgt; ++r) {
            SCOPED_TRACE(r);
            if (r < hh) {
                EXPECT_TRUE(written(r, 0, ww * c.bytesPerPixel));
            }
            else {
                EXPECT_FALSE(written(r, 0, pitch)) << "a row left out is not written";
            }
            if (r < hh) {
                // The range starts right after the rounded width and runs to the pitch. For YUYV
                // that is byte 124 onward, so it covers the dropped column as well as the padding.
                EXPECT_FALSE(written(r, ww * c.bytesPerPixel, pitch)) << "nothing beyond the rounded width";
            }
        }
    }
}

TEST(InterfaceDirect, DenoiseTypesAndChromaOff)
{
    YuyvImage noisy(64, 48);
    noisy.gradient();
    noisy.addNoise(6, 8);
    SLImg s = slOf(noisy);

    // Chroma filtering off: the chroma bytes are those of the source.
    {
        Handle h = makeHandle();
        // Channel 1 is chroma. A denoise strength of 0 switches the channel off, which shows as a
        // chroma level count of 0.
        SL_SetDenoiseLevel(h.get(), 0, 1);
        YuyvImage out(64, 48);
        SLImg d = slOf(out);
        ASSERT_EQ(SL_Denoise(h.get(), &s, &d, nullptr, 0), SLD_OK);
        EXPECT_EQ(h->chromaLevels, 0);
        bool lumaChanged = false;
        for (size_t i = 0; i < out.data.size(); ++i) {
            // Odd offsets are chroma and must match one by one; for luma a single changed byte is
            // enough to show that the filter ran.
            if (i % 2) {
                ASSERT_EQ(out.data[i], noisy.data[i]) << "byte " << i;
            }
            else
                lumaChanged = lumaChanged || out.data[i] != noisy.data[i];
        }
        EXPECT_TRUE(lumaChanged);

        // A configuration held while chroma was off, used with chroma on:
        // the call still succeeds and filters the chroma.
        ASSERT_EQ(SL_NoiseConfigFromImage(h.get(), &s), SLD_OK);
        // Back to the default chroma strength. The configuration taken just before has no chroma
        // levels, so the call cannot take its chroma tables from there.
        SL_SetDenoiseLevel(h.get(), 90, 1);
        YuyvImage out2(64, 48);
        SLImg d2 = slOf(out2);
        ASSERT_EQ(SL_Denoise(h.get(), &s, &d2, nullptr, 0), SLD_OK);
        bool chromaChanged = false;
        for (size_t i = 1; i < out2.data.size(); i += 2)
            chromaChanged = chromaChanged || out2.data[i] != noisy.data[i];
        EXPECT_TRUE(chromaChanged);
    }

    // Every type of the table runs, except those whose codes have a high
    // nibble of 3, which make the block filter fail; an unknown type fails.
    struct Case { int32_t type; int32_t rc; };
    const Case cases[] = {{0, SLD_OK}, {1, SLD_OK}, {2, SLD_OK}, {3, SLD_OK}, {4, SLD_OK}, {5, SLD_OK},
                          {6, SLD_OK}, {7, SLD_OK}, {16, SLD_ERR_LEVEL_CODE}, {17, SLD_ERR_LEVEL_CODE},
                          {18, SLD_ERR_LEVEL_CODE}, {19, SLD_ERR_LEVEL_CODE}, {8, SLD_ERR_TYPE}, {-1, SLD_ERR_TYPE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A new handle for each case, so the type being replaced is the default 6 each time.
        Handle h = makeHandle();
        // This setter stores the unknown types 8 and -1 too and returns the previous type as
        // usual; they are refused only when SL_Denoise looks the type up.
        EXPECT_EQ(SL_SetDenoiserType(h.get(), c.type), 6) << "the previous type is returned";
        YuyvImage out(64, 48);
        SLImg d = slOf(out);
        EXPECT_EQ(SL_Denoise(h.get(), &s, &d, nullptr, 0), c.rc);
    }
}

// ---------------------------------------------------------------- noise configuration

TEST(InterfaceDirect, NoiseConfigRoundTripThroughSerialisedForm)
{
    YuyvImage img(96, 64);
    img.gradient();
    img.addNoise(7, 21);
    SLImg s = slOf(img);

    EXPECT_EQ(SL_NoiseConfigFromImage(nullptr, &s), SLD_ERR_ARG);
    EXPECT_EQ(SL_NoiseConfigFromMemory(nullptr, nullptr), SLD_ERR_ARG);
    EXPECT_EQ(SL_AccessNoiseConfig(nullptr), nullptr);

    Handle a = makeHandle();
    // A missing image is not an error here, unlike a missing handle: the call succeeds and leaves
    // the configuration as it is.
    EXPECT_EQ(SL_NoiseConfigFromImage(a.get(), nullptr), SLD_OK);
    EXPECT_EQ(a->config.channelCount, 0u) << "no image, nothing done";

    ASSERT_EQ(SL_NoiseConfigFromImage(a.get(), &s), SLD_OK);
    EXPECT_EQ(a->config.channelCount, 3u);
    EXPECT_EQ(a->config.channels[0].levelCount, 2u);  // 6,144 pixels
    EXPECT_EQ(a->config.channels[1].levelCount, 1u);  // subsampled: one fewer
    const std::vector<uint8_t> first = serialised(a.get());
    // The serialised form is written into the handle's own buffer, so the caller does not own it
    // and must not free it.
    EXPECT_EQ(static_cast<const void*>(SL_AccessNoiseConfig(a.get())), static_cast<const void*>(a->configBuffer));

    Handle b = makeHandle();
    ASSERT_EQ(SL_NoiseConfigFromMemory(b.get(), first.data()), SLD_OK);
    EXPECT_EQ(b->config.channelCount, a->config.channelCount);
    for (uint32_t c = 0; c < a->config.channelCount; ++c) {
        SCOPED_TRACE(c);
        // Fatal, because the loop below indexes the levels of b with the count of a.
        ASSERT_EQ(b->config.channels[c].levelCount, a->config.channels[c].levelCount);
        for (uint32_t k = 0; k < a->config.channels[c].levelCount; ++k) {
            const SLDNoiseTable& ta = a->config.channels[c].levels[k];
            const SLDNoiseTable& tb = b->config.channels[c].levels[k];
            EXPECT_EQ(tb.log2Len, ta.log2Len);
            // A table has 2 to the power log2Len entries of one byte: a log2Len of 8 means 256
            // bytes to compare.
            EXPECT_EQ(std::memcmp(tb.table, ta.table, size_t{1} << ta.log2Len), 0) << "level " << k;
        }
    }
    // Writing the restored configuration out again must give the same bytes, so nothing is lost on
    // the way in or out.
    EXPECT_EQ(serialised(b.get()), first);

    // Null forgets the held configuration.
    EXPECT_EQ(SL_NoiseConfigFromMemory(b.get(), nullptr), SLD_OK);
    EXPECT_EQ(b->config.channelCount, 0u);

    // With chroma filtering off the estimate has no chroma levels.
    Handle c = makeHandle();
    SL_SetDenoiseLevel(c.get(), 0, 1);
    ASSERT_EQ(SL_NoiseConfigFromImage(c.get(), &s), SLD_OK);
    EXPECT_EQ(c->config.channels[0].levelCount, 2u);
    // The channel count may or may not include chroma here; if it does, the chroma channel has to
    // be empty.
    if (c->config.channelCount > 1) {
        EXPECT_EQ(c->config.channels[1].levelCount, 0u);
    }

    // An unsupported code is refused and holds nothing new.
    SLImg bad = s;
    bad.format = 5;
    EXPECT_EQ(SL_NoiseConfigFromImage(b.get(), &bad), SLD_ERR_FORMAT);
    // b had forgotten its configuration above, so a count of 0 shows that the refused call stored
    // nothing.
    EXPECT_EQ(b->config.channelCount, 0u);
}

// ---------------------------------------------------------------- records

TEST(InterfaceDirect, PublicAndInteriorRecordsRoundTrip)
{
    // Only its addresses are used, as recognisable pointer values; the contents are not read.
    uint8_t buffer[16];
    int accepted = 0;
    for (uint32_t code = 0; code <= 15; ++code) {
        SCOPED_TRACE(code);
        const uint32_t interior = SL_MapImgFormat(code);
        // Five of the sixteen codes have no interior form, which leaves the eleven counted at the
        // end.
        const bool unsupported = code == 0 || code == 3 || code == 5 || code == 11 || code == 15;
        EXPECT_EQ(interior == 0, unsupported);
        if (interior == 0) {
            SLImg in{};
            in.format = code;
            in.c.pitch = 40;
            const SLDImg t = SL_TransToInterior(&in);
            EXPECT_EQ(t.format, 0u);
            // With no interior code there is no sample size to divide by, so the pitch passes
            // through unchanged.
            EXPECT_EQ(t.c.pitch, 40) << "a record without an interior code keeps its pitch";
            continue;
        }
        ++accepted;
        EXPECT_EQ(SL_MapImgFormatToExterior(interior), code);
        // Bytes per sample. The public record gives a pitch in bytes and the interior one in
        // samples, so this is the divisor on the way in and the factor on the way back.
        const auto b = static_cast<int32_t>(SLDFmtBytes(interior));
        const bool planar = SLDFmtPlanar(interior);

        // Chunky form (for planar codes: one buffer, no plane pointers).
        {
            SLImg in{};
            in.width = 20;
            in.height = 10;
            in.format = code;
            in.c.pitch = 120;
            in.c.data = buffer;
            const SLDImg t = SL_TransToInterior(&in);
            EXPECT_EQ(t.format, interior);
            EXPECT_EQ(t.width, 20);
            EXPECT_EQ(t.height, 10);
            EXPECT_EQ(t.c.data, buffer);
            EXPECT_EQ(t.c.pitch, 120 / b);
            const SLImg back = SL_TransToExterior(&t);
            // The whole record is compared, which works because both forms start from a zeroed
            // record and the pitch of 120 divides without a remainder.
            EXPECT_EQ(std::memcmp(&back, &in, sizeof in), 0);
        }
        // Planar form with plane pointers: every used pitch is converted.
        if (planar) {
            SLImg in{};
            in.width = 20;
            in.height = 10;
            in.format = code;
            const uint32_t n = SLDFmtChannels(interior);
            for (uint32_t i = 0; i < 4; ++i) {
                // Pitches of 60, 72, 84 and 96: all different, so a mix-up of planes would show,
                // and all even, so halving them for 16-bit samples loses nothing.
                in.p.pitch[i] = 60 + 12 * static_cast<int32_t>(i);
                in.p.plane[i] = i < n ? buffer + i : nullptr;
            }
            const SLDImg t = SL_TransToInterior(&in);
            for (uint32_t i = 0; i < 4; ++i) {
                // Pitches beyond the format's channel count are not converted, only carried over.
                EXPECT_EQ(t.p.pitch[i], i < n ? in.p.pitch[i] / b : in.p.pitch[i]) << "pitch " << i;
            }
            const SLImg back = SL_TransToExterior(&t);
            EXPECT_EQ(std::memcmp(&back, &in, sizeof in), 0);
        }
    }
    EXPECT_EQ(accepted, 11);

    // The 16-bit packed code halves its pitch.
    SLImg wide{};
    wide.format = SLD_FMT_YUV16;
    wide.c.pitch = 600;
    // Two bytes per sample: 600 bytes are 300 samples.
    EXPECT_EQ(SL_TransToInterior(&wide).c.pitch, 300);

    // An interior code without a public one comes back as 0.
    SLDImg gray{};
    gray.format = SLD_IFMT_GRAY;
    gray.c.pitch = 33;
    const SLImg g = SL_TransToExterior(&gray);
    EXPECT_EQ(g.format, 0u);
    EXPECT_EQ(g.c.pitch, 33);
}

// ---------------------------------------------------------------- block-wise estimation

TEST(InterfaceDirect, BlockWiseEstimationArguments)
{
    Handle h = makeHandle();
    YuyvImage img(32, 32);
    SLImg s = slOf(img);
    const SLDPoint off{0, 0};
    const SLDRect r = ImgRect(32, 32);

    EXPECT_EQ(SL_StartNoiseEst(nullptr), SLD_ERR_ARG);
    EXPECT_EQ(SL_EndNoiseEst(nullptr), SLD_ERR_ARG);
    EXPECT_EQ(SL_EndNoiseEst(h.get()), SLD_ERR_ARG) << "no tables";
    ASSERT_EQ(SL_StartNoiseEst(h.get()), SLD_OK);
    EXPECT_EQ(SL_EstOneBlock(nullptr, &s, &off, &r), SLD_ERR_ARG);
    EXPECT_EQ(SL_EstOneBlock(h.get(), nullptr, &off, &r), SLD_ERR_ARG);
    EXPECT_EQ(SL_EstOneBlock(h.get(), &s, nullptr, &r), SLD_ERR_ARG);
    EXPECT_EQ(SL_EstOneBlock(h.get(), &s, &off, nullptr), SLD_ERR_ARG);
    // Neither starting an estimation nor a refused block makes tables; without them the end call
    // below still has nothing to turn into a configuration.
    EXPECT_EQ(h->lvTables, nullptr);
    EXPECT_EQ(SL_EndNoiseEst(h.get()), SLD_ERR_ARG);
}

// The one-call form of what a block-wise estimation computes: the LV tables
// of the whole image with the handle's level counts, derived as for an image
// of 4,915,200 pixels, 256-entry luma and 64-entry chroma tables.
std::vector<uint8_t> oneCallEstimate(YuyvImage& img, int32_t chromaLevels)
{
    SLDMultiLVTable t{};
    // Three channels, four luma levels and the given number of chroma levels. The last two
    // arguments are powers of two: 8 stands for 256 luma entries and 6 for 64 chroma entries.
    EXPECT_EQ(CreateMultiLVTable(&t, nullptr, 3, 4, chromaLevels, 8, 6), SLD_OK);
    const SLDRect all = ImgRect(img.width, img.height);
    // A copy of the record, because the conversion to planes changes it; the image's own record
    // stays as it was. The pixels are shared, not copied.
    SLDImg s = *img.sld();
    EXPECT_EQ(SLDImgChunky2Plannar(&s), SLD_OK);
    EXPECT_EQ(EstLVTableFromImg(nullptr, 0, &t, &all, &s), SLD_OK);
    SLDImgNoiseConfig cfg{};
    EXPECT_EQ(SLDCreateImgNoiseConfig(nullptr, &cfg), SLD_OK);
    // Levels and table sizes must be those the LV tables were made with above, since the
    // configuration is derived from them level by level.
    SLDInitImgNoiseConfig(&cfg, 3, 4, 8, static_cast<uint32_t>(chromaLevels), 6);
    SLDImgNoiseConfigFromLVTable(&cfg, &t, 4915200);
    // Starts zeroed, so bytes the save does not write have a defined value in the comparison.
    std::vector<uint8_t> out(SLD_NOISE_CONFIG_BYTES, 0);
    EXPECT_EQ(SLDSaveMemFromImgNoiseConfig(out.data(), &cfg), SLD_OK);
    // The result is already serialised into out, so both working structures can be freed here.
    SLDReleaseImgNoiseConfig(nullptr, &cfg);
    ReleaseMultiLVTable(nullptr, &t);
    return out;
}

TEST(InterfaceDirect, BlockWiseEstimationEqualsOneCallEstimate)
{
    YuyvImage img(128, 64);
    img.gradient();
    img.addNoise(6, 42);
    SLImg whole = slOf(img);

    struct Case { const char* name; bool chromaOff; int32_t chromaLevels; };
    for (const Case& c : {Case{"chroma on", false, 3}, Case{"chroma off", true, 0}}) {
        SCOPED_TRACE(c.name);
        // Computed once per case and used for both runs below, so the second run is compared with
        // the reference and not just with the first.
        const std::vector<uint8_t> expected = oneCallEstimate(img, c.chromaLevels);

        Handle h = makeHandle();
        // Here chroma is switched off through its noise level, where the denoise tests use the
        // denoise strength; either one at 0 leaves no chroma levels.
        if (c.chromaOff)
            SL_SetNoiseLevel(h.get(), 0, 1);
        ASSERT_EQ(SL_StartNoiseEst(h.get()), SLD_OK);
        // The whole image as one block: a rectangle given in coordinates
        // shifted by the offset, which the call moves back.
        const SLDPoint off{32, 16};
        // Left, top, right and bottom, with the last two exclusive. Taking the offset (32, 16)
        // away from (32, 16, 160, 80) gives (0, 0, 128, 64), the whole image.
        const SLDRect r{32, 16, 32 + 128, 16 + 64};
        SLImg base = whole;
        ASSERT_EQ(SL_EstOneBlock(h.get(), &base, &off, &r), SLD_OK);
        ASSERT_NE(h->lvTables, nullptr);
        // Four levels even for an image of 128 x 64: a block-wise estimation does not take its
        // level count from the size of the block.
        EXPECT_EQ(h->lvTables->channels[0].levelCount, 4);
        if (h->lvTables->channelCount > 1) {
            EXPECT_EQ(h->lvTables->channels[1].levelCount, c.chromaLevels);
        }
        ASSERT_EQ(SL_EndNoiseEst(h.get()), SLD_OK);
        EXPECT_EQ(h->lvTables, nullptr) << "the tables are freed";
        // Three channels are recorded even with chroma off; the switched-off ones simply have no
        // levels.
        EXPECT_EQ(h->config.channelCount, 3u);
        EXPECT_EQ(h->config.channels[0].levelCount, 4u);
        EXPECT_EQ(h->config.channels[1].levelCount, static_cast<uint32_t>(c.chromaLevels));
        EXPECT_EQ(serialised(h.get()), expected);

        // A second estimation starts afresh and gives the same result.
        ASSERT_EQ(SL_StartNoiseEst(h.get()), SLD_OK);
        ASSERT_EQ(SL_EstOneBlock(h.get(), &base, &off, &r), SLD_OK);
        ASSERT_EQ(SL_EndNoiseEst(h.get()), SLD_OK);
        EXPECT_EQ(serialised(h.get()), expected);
    }
}

// ---------------------------------------------------------------- image utilities

TEST(InterfaceDirect, ImageUtilities)
{
    SLImg img{};
    EXPECT_EQ(SL_CreateImgData(nullptr, &img, 3, 16, 16), SLD_ERR_FORMAT);
    EXPECT_EQ(SL_CreateImgData(nullptr, &img, 0, 16, 16), SLD_ERR_FORMAT);
    EXPECT_EQ(SL_CreateImgData(nullptr, &img, 99, 16, 16), SLD_ERR_FORMAT);

    ASSERT_EQ(SL_CreateImgData(nullptr, &img, SLD_FMT_YUYV, 30, 8), SLD_OK);
    EXPECT_EQ(img.format, static_cast<uint32_t>(SLD_FMT_YUYV));
    EXPECT_EQ(img.width, 30);
    EXPECT_EQ(img.height, 8);
    ASSERT_NE(img.c.data, nullptr);
    // 30 pixels of 2 bytes need 60 bytes; the row may be longer because the pitch is aligned,
    // which is why only a lower limit and the multiple of 4 are checked.
    EXPECT_GE(img.c.pitch, 60);
    EXPECT_EQ(img.c.pitch % 4, 0);

    // The 16-bit code: the pitch comes back in bytes, twice the samples.
    SLImg wide{};
    ASSERT_EQ(SL_CreateImgData(nullptr, &wide, SLD_FMT_YUV16, 10, 4), SLD_OK);
    // 10 pixels of three samples are 30 samples. That count is aligned first and then doubled to
    // bytes, which can differ from aligning 60 bytes directly.
    EXPECT_EQ(wide.c.pitch, 2 * alignMemLength(30));
    SL_ReleaseImgData(nullptr, &wide);
    EXPECT_EQ(wide.c.data, nullptr);

    // Copy from a caller's image.
    YuyvImage src(30, 8);
    src.gradient();
    SLImg s = slOf(src);
    ASSERT_EQ(SL_ImgCpy(&s, &img), SLD_OK);
    // Compared row by row and only over the 60 pixel bytes, as the two images may have different
    // pitches and the padding carries no picture.
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(std::memcmp(img.c.data + static_cast<size_t>(r) * img.c.pitch, src.data.data() + r * src.pitch, 60), 0)
            << "row " << r;
    EXPECT_EQ(SL_ImgCpy(nullptr, &img), SLD_ERR_ARG);
    EXPECT_EQ(SL_ImgCpy(&s, nullptr), SLD_ERR_ARG);

    // Format transfer: the same code copies, different codes are refused.
    YuyvImage dst(30, 8);
    SLImg d = slOf(dst);
    ASSERT_EQ(SL_ImgFmtTrans(&img, &d), SLD_OK);
    // The picture has now gone from src to img to dst, so equality covers the copy and the
    // transfer together.
    EXPECT_EQ(dst.data, src.data);
    SLImg uyvy = d;
    uyvy.format = SLD_FMT_UYVY;
    // A snapshot taken before the refused transfer, to show that it leaves the destination alone.
    const std::vector<uint8_t> keep = dst.data;
    EXPECT_EQ(SL_ImgFmtTrans(&s, &uyvy), SLD_ERR_FORMAT);
    EXPECT_EQ(dst.data, keep);
    EXPECT_EQ(SL_ImgFmtTrans(nullptr, &d), SLD_ERR_ARG);
    EXPECT_EQ(SL_ImgFmtTrans(&s, nullptr), SLD_ERR_ARG);

    // Offset: the pointer moves to (x, y); the pitch stays in bytes.
    struct Off { int32_t x, y; };
    for (const Off o : {Off{0, 0}, Off{4, 1}, Off{10, 7}}) {
        // Both coordinates in one number for the failure message: (4, 1) appears as 401.
        SCOPED_TRACE(o.x * 100 + o.y);
        SLImg out{};
        ASSERT_EQ(SL_ImgOffSet(&out, &s, o.x, o.y), SLD_OK);
        EXPECT_EQ(out.format, s.format);
        EXPECT_EQ(out.c.pitch, s.c.pitch);
        // Rows count in bytes of pitch and columns in 2 bytes per pixel: (10, 7) is 7 pitches plus
        // 20 bytes. The result points into the source's buffer, so it must not be released on its
        // own.
        EXPECT_EQ(out.c.data, s.c.data + static_cast<ptrdiff_t>(o.y) * s.c.pitch + 2 * o.x);
    }
    SLImg out{};
    EXPECT_EQ(SL_ImgOffSet(nullptr, &s, 0, 0), SLD_ERR_ARG);
    EXPECT_EQ(SL_ImgOffSet(&out, nullptr, 0, 0), SLD_ERR_ARG);

    SL_ReleaseImgData(nullptr, &img);
    EXPECT_EQ(img.c.data, nullptr);
    // Release clears the record as well as the buffer, so the format no longer claims an image.
    EXPECT_EQ(img.format, 0u);
    SL_ReleaseImgData(nullptr, nullptr);  // ignored
}

TEST(InterfaceDirect, ImageUtilitiesOnPlanarCodes)
{
    // An I420 image made by the utilities, copied and transferred through
    // its plane view; the bytes arrive unchanged.
    SLImg a{}, b{};
    ASSERT_EQ(SL_CreateImgData(nullptr, &a, SLD_FMT_I420, 16, 8), SLD_OK);
    ASSERT_EQ(SL_CreateImgData(nullptr, &b, SLD_FMT_I420, 16, 8), SLD_OK);
    SLDImg ta = SL_TransToInterior(&a), tb = SL_TransToInterior(&b);
    // Fills in the plane pointers of the interior records. The memory still belongs to a and b, so
    // ta and tb are views that end with them and are not released themselves.
    ASSERT_EQ(SLDImgChunky2Plannar(&ta), SLD_OK);
    ASSERT_EQ(SLDImgChunky2Plannar(&tb), SLD_OK);
    // For 16 x 8 pixels in I420 both chroma planes have half the rows and half the columns.
    const int32_t rows[3] = {8, 4, 4}, cols[3] = {16, 8, 8};
    // The planes get different value ranges, 0 to 78, 70 to 104 and 140 to 174, so swapped chroma
    // planes would be noticed and no value overflows a byte.
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < rows[p]; ++r)
            for (int x = 0; x < cols[p]; ++x)
                ta.p.plane[p][r * ta.p.pitch[p] + x] = static_cast<uint8_t>(p * 70 + r * 9 + x);
    ASSERT_EQ(SL_ImgFmtTrans(&a, &b), SLD_OK);
    // Only the pixels of each row are compared, using the pitch of each plane; the padding may
    // differ.
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < rows[p]; ++r)
            ASSERT_EQ(std::memcmp(tb.p.plane[p] + r * tb.p.pitch[p], ta.p.plane[p] + r * ta.p.pitch[p], cols[p]), 0)
                << "plane " << p << " row " << r;
    SL_ReleaseImgData(nullptr, &a);
    SL_ReleaseImgData(nullptr, &b);
}

// ---------------------------------------------------------------- memory estimates

TEST(InterfaceDirect, MemoryEstimatesAreMonotoneAndBounded)
{
    Handle h = makeHandle();
    using Fn = int64_t (*)(SLDenoiserHandle*, int32_t, int32_t, int32_t);
    struct Case { const char* name; Fn fn; };
    const Case cases[] = {{"denoise", SL_MemBytesWhenDenoiseBlk}, {"noise estimation", SL_MemBytesWhenNoiseEstBlk}};

    // Run on a new handle and again after a denoise, because the level counts a run leaves behind
    // enter the noise estimation's figure.
    auto check = [&](const char* when) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + when);
            // The sizes below are in rising order, so comparing with the previous result is enough
            // to show that the estimate does not fall as blocks grow.
            int64_t prev = 0;
            for (int32_t s : {16, 32, 64, 128, 256, 512, 1024, 4096}) {
                const int64_t n = c.fn(h.get(), s, s, 8);
                // The lower limit is the fixed 8192 added to each estimate, the upper one the cap
                // of 3,670,016 bytes, which is 3.5 MiB.
                EXPECT_GE(n, 8192);
                EXPECT_LE(n, 3670016);
                EXPECT_GE(n, prev) << "size " << s;
                // Width, height and the last argument are raised one at a time, so a drop caused
                // by one cannot be hidden by growth in another.
                EXPECT_GE(c.fn(h.get(), s + 16, s, 8), n);
                EXPECT_GE(c.fn(h.get(), s, s + 16, 8), n);
                EXPECT_GE(c.fn(h.get(), s, s, 16), n);
                prev = n;
            }
            EXPECT_EQ(c.fn(h.get(), 1 << 14, 1 << 14, 32), 3670016) << "capped";
        }
    };
    check("fresh handle");

    // After a run the noise-estimation estimate uses that run's level counts.
    YuyvImage img(64, 48);
    img.gradient();
    img.addNoise(5, 9);
    YuyvImage out(64, 48);
    SLImg s = slOf(img), d = slOf(out);
    // Taken before the run, while the handle has no level counts from an earlier call; the figure
    // after the run must not be lower.
    const int64_t before = SL_MemBytesWhenNoiseEstBlk(h.get(), 256, 256, 8);
    ASSERT_EQ(SL_Denoise(h.get(), &s, &d, nullptr, 0), SLD_OK);
    EXPECT_GE(SL_MemBytesWhenNoiseEstBlk(h.get(), 256, 256, 8), before);
    check("after a run");

    // Each is the estimate of its block for the handle's levels, plus 8192,
    // capped: the denoise one with the level counts and codes of a freshly
    // built parameter record (0 outside a run), the noise-estimation one with
    // the last run's level counts and one thread.
    EXPECT_GT(h->lumaLevels, 0);
    // Three sizes that are not all square, so exchanging width and height has a chance to show.
    struct Size { int32_t w, hh, m; };
    for (const Size z : {Size{64, 64, 8}, Size{200, 120, 16}, Size{1000, 700, 32}}) {
        SCOPED_TRACE(z.w);
        EXPECT_EQ(SL_MemBytesWhenDenoiseBlk(h.get(), z.w, z.hh, z.m),
                  std::min<int64_t>(SLDTotalMemBytes(z.w, z.hh, 0, 0, 0, 0, z.m, 0x13) + 8192, 3670016));
        EXPECT_EQ(SL_MemBytesWhenNoiseEstBlk(h.get(), z.w, z.hh, z.m),
                  std::min<int64_t>(
                      SLDMemBytes_NoiseEst(z.w, z.hh, 0x13, h->lumaLevels, h->chromaLevels, z.m, 1) + 8192, 3670016));
    }
}

// ---------------------------------------------------------------- pool's memory helpers

TEST(InterfaceDirect, MemoryWrappersAndSleep)
{
    int ctx = 0;  // any context is accepted and ignored
    for (SLDMemCtx mem : {static_cast<SLDMemCtx>(nullptr), static_cast<SLDMemCtx>(&ctx)}) {
        auto* p = static_cast<uint8_t*>(memAllocEx(mem, 4096));
        ASSERT_NE(p, nullptr);
        memsetEx(p, 0xA5, 4096);
        for (int i = 0; i < 4096; ++i) {
            ASSERT_EQ(p[i], 0xA5) << i;
        }
        // Only the low byte counts: 0x1FF is stored as 0xFF. The bytes at 9 and 15 next to the
        // range show that exactly five were set.
        memsetEx(p + 10, 0x1FF, 5);  // the value is taken as a byte
        for (int i = 10; i < 15; ++i) {
            EXPECT_EQ(p[i], 0xFF);
        }
        EXPECT_EQ(p[15], 0xA5);
        EXPECT_EQ(p[9], 0xA5);

        uint8_t src[64];
        for (int i = 0; i < 64; ++i)
            src[i] = static_cast<uint8_t>(i * 3);
        // Fills offsets 100 to 163, so 99 and 164 are the neighbours that must keep the old value.
        memcpyEx(p + 100, src, 64);
        EXPECT_EQ(std::memcmp(p + 100, src, 64), 0);
        EXPECT_EQ(p[99], 0xA5);
        EXPECT_EQ(p[164], 0xA5);
        // The source begins with 0 and the target with 0xA5, so even a single byte copied by
        // mistake would be seen.
        memcpyEx(p, src, 0);  // zero length copies nothing
        EXPECT_EQ(p[0], 0xA5);
        memsetEx(p, 0, 0);
        EXPECT_EQ(p[0], 0xA5);
        // Freed with the same context it was allocated with.
        memFreeEx(mem, p);
    }
    memFreeEx(nullptr, nullptr);  // free of null

    // A sleep of 0 only yields; 1 second sleeps about that long.
    const auto t0 = std::chrono::steady_clock::now();
    // The argument counts seconds, whatever the name suggests: the call with 1 below has to take
    // at least 0.9 s.
    SLDMSleep(0);
    const auto t1 = std::chrono::steady_clock::now();
    SLDMSleep(1);
    const auto t2 = std::chrono::steady_clock::now();
    // The limits are wide on purpose: a busy machine can delay a mere yield, and a sleep may
    // measure slightly short of the second.
    EXPECT_LT(std::chrono::duration<double>(t1 - t0).count(), 0.5);
    EXPECT_GE(std::chrono::duration<double>(t2 - t1).count(), 0.9);
}

}  // namespace
