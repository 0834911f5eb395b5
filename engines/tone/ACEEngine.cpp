/*
 * Adjusts the exposure, brightness, contrast and sharpness of packed images in place, the first
 * three through look-up tables. ACE_EXP_Init makes a handle whose tables lead from encoded samples
 * to linear values and back; exposure and brightness work on the linear values, contrast on the
 * encoded ones, and sharpening uses no handle. Exposure takes three steps in order: a pre-exposure
 * call fills the histograms, ACE_Analysis turns them into expGain and expCurve, and a run call
 * applies these. Brightness and contrast runs can rebuild tables inside the handle, so one handle
 * must not serve two threads at once.
 */
#include "engines/tone/ACEEngine.h"

#include "engines/tone/ToneRows.h"
#include "engines/tone/ToneTransfer.h"
#include "imaging/PXParallel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A plane of samples: row pointer, pixel count per row, rows, pitch, format.
struct Plane
{
    uchar* pixels;
    int width;
    int height;
    int pitch;
    int format;
};

bool validPlane(const Plane& p)
{
    // The pitch is in bytes and may exceed the packed row. A format with no channels would pass
    // this test with a pitch of 0 or more, so callers check the format themselves.
    return p.pixels && p.width > 0 && p.height > 0
        && p.pitch >= p.width * toneChannels(p.format) * toneSampleBytes(p.format);
}

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void clearHistograms(ACEHandle* h)
{
    std::memset(h->histB, 0, 256 * sizeof(int));
    std::memset(h->histG, 0, 256 * sizeof(int));
    std::memset(h->histR, 0, 256 * sizeof(int));
    std::memset(h->histY, 0, 256 * sizeof(int));
}

// Rows of a plane in bands.
template <typename F>
void forEachRow(const Plane& p, F&& f)
{
    PXParallelRows(p.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            f(p.pixels + std::ptrdiff_t(y) * p.pitch);
    });
}

// Adds the plane's pixels to the histograms: each band counts into its own
// and the counts are summed after.
void measure(ACEHandle* h, const Plane& p)
{
    // The histograms are added to, not replaced, so several regions can build up one measurement.
    // Giving each band a block of 4 x 256 counters lets the bands run without locks.
    const uint16_t* dg = h->degamma;
    const int bands = std::max(1, PXParallelBandCount(p.height));
    std::vector<int> counts(std::size_t(bands) * 4 * 256, 0);
    PXParallelBands(p.height, bands, [&](int band, int y0, int y1) {
        int* hb = counts.data() + std::size_t(band) * 4 * 256;
        int* hg = hb + 256;
        int* hr = hg + 256;
        int* hy = hr + 256;
        for (int y = y0; y < y1; ++y) {
            const uchar* row = p.pixels + std::ptrdiff_t(y) * p.pitch;
            if (p.format == TONE_FORMAT_BGR8) {
                for (int x = 0; x < p.width; ++x, row += 3) {
                    const int b = dg[row[0]], g = dg[row[1]], r = dg[row[2]];
                    ++hb[b >> 4];
                    ++hg[g >> 4];
                    ++hr[r >> 4];
                    // The weights add up to 1024, so a shift by 10 gives the 12-bit luma and 4
                    // more give its bin: white is 4095 * 1024 >> 14 = 255.
                    ++hy[(117 * b + 601 * g + 306 * r) >> 14];
                }
            } else {
                for (int x = 0; x < p.width; ++x) {
                    const int bin = dg[row[x]] >> 4;
                    // A grey sample counts in all four histograms, so the analysis needs no case
                    // of its own for grey images.
                    ++hb[bin];
                    ++hg[bin];
                    ++hr[bin];
                    ++hy[bin];
                }
            }
        }
    });
    // This order must match the order of the four blocks in a band's counters.
    int* hist[4] = {h->histB, h->histG, h->histR, h->histY};
    for (int band = 0; band < bands; ++band)
        for (int k = 0; k < 4; ++k) {
            const int* c = counts.data() + (std::size_t(band) * 4 + std::size_t(k)) * 256;
            for (int i = 0; i < 256; ++i)
                hist[k][i] += c[i];
        }
}

// Walks down from the brightest bin until more than threshold pixels have been passed and returns
// the level just below that bin. With a threshold of 100, 60 pixels in bin 255 and 50 in bin 254
// make 110, so the result is 253. Bins 1 and 0 are not looked at: an image that dark gives 0.
int topLevel(const int* hist, long long threshold)
{
    if (hist[255] > threshold)
        return 254;
    long long sum = hist[255];
    for (int c = 254; c >= 2; --c) {
        sum += hist[c];
        if (sum > threshold)
            return c - 1;
    }
    return 0;
}

void applyExposure(const ACEHandle* h, const Plane& p)
{
    const uint16_t* dg = h->degamma;
    const uint8_t* gm = h->gamma;
    const uint16_t* curve = h->expCurve;
    // expGain decides how expCurve is read: as output levels from 1.0 up, as factors in 1/4096
    // below it. ACE_Analysis sets the two together, so it has to run before this; ACE_EXP_Init
    // leaves a gain of 0 that stands for no analysis.
    if (h->expGain >= 1.0) {
        // A tone curve: the same map for every sample.
        uint8_t lut[256];
        for (int i = 0; i < 256; ++i)
            lut[i] = gm[curve[dg[i]]];
        const std::size_t bytes = std::size_t(p.width) * toneChannels(p.format);
        forEachRow(p, [&](uchar* row) { tone::mapBytes(row, bytes, lut); });
        return;
    }
    // A gain table indexed by the linear luma: one factor for all channels.
    forEachRow(p, [&](uchar* row) {
        if (p.format == TONE_FORMAT_BGR8) {
            for (int x = 0; x < p.width; ++x, row += 3) {
                const int b = dg[row[0]], g = dg[row[1]], r = dg[row[2]];
                // The shared factor keeps the ratio between the channels, and so the hue, apart
                // from rounding and the cap at 4095. A factor of 2048 takes a linear 1000 to 500.
                const int f = curve[(117 * b + 601 * g + 306 * r) >> 10];
                row[0] = gm[std::min(4095, (b * f) / 4096)];
                row[1] = gm[std::min(4095, (g * f) / 4096)];
                row[2] = gm[std::min(4095, (r * f) / 4096)];
            }
        } else {
            for (int x = 0; x < p.width; ++x) {
                const int s = dg[row[x]];
                row[x] = gm[std::min(4095, (s * curve[s]) / 4096)];
            }
        }
    });
}

long runBrightness(ACEHandle* h, int brightness, const Plane& p)
{
    if (!h)
        return TONE_ERR_ARG;
    if (toneChannels(p.format) == 0)
        return TONE_ERR_ARG;
    if (!validPlane(p))
        return TONE_ERR_ARG;
    // Returning here leaves the samples untouched; the way through the degamma and gamma tables
    // could round them.
    if (brightness == 0)
        return TONE_OK;
    const int samples = p.width * toneChannels(p.format);
    if (toneSampleBytes(p.format) == 1) {
        uint8_t lut[256];
        tone::brightnessBytes(h, brightness, lut);
        forEachRow(p, [&](uchar* row) { tone::mapBytes(row, std::size_t(samples), lut); });
    } else {
        ACE_BrighnessTable16(h->brightness16, brightness);
        forEachRow(p, [&](uchar* bytes) {
            // Samples are read as 16-bit units, so the pixel pointer and the pitch must both be
            // even.
            uint16_t* row = reinterpret_cast<uint16_t*>(bytes);
            for (int x = 0; x < samples; ++x)
                row[x] = h->gamma16[h->brightness16[h->degamma16[row[x]]]];
        });
    }
    return TONE_OK;
}

long runContrast(ACEHandle* h, int contrast, const Plane& p)
{
    if (!h || toneChannels(p.format) == 0 || !validPlane(p))
        return TONE_ERR_ARG;
    if (contrast == 0)
        return TONE_OK;
    const int samples = p.width * toneChannels(p.format);
    if (toneSampleBytes(p.format) == 1) {
        // The table applies directly to the encoded samples, with no step through linear values as
        // brightness has.
        ACE_ContrastTable(h->contrast, contrast);
        forEachRow(p, [&](uchar* row) { tone::mapBytes(row, std::size_t(samples), h->contrast); });
    } else {
        ACE_ContrastTable16(h->contrast16, contrast);
        forEachRow(p, [&](uchar* bytes) {
            uint16_t* row = reinterpret_cast<uint16_t*>(bytes);
            for (int x = 0; x < samples; ++x)
                row[x] = h->contrast16[row[x]];
        });
    }
    return TONE_OK;
}

long preExposure(ACEHandle* h, const Plane& p, int imageWidth, int imageHeight, bool clear)
{
    if (!h)
        return TONE_ERR_ARG;
    if (p.format != TONE_FORMAT_BGR8 && p.format != TONE_FORMAT_GRAY8)
        return TONE_ERR_ARG;
    if (!validPlane(p))
        return TONE_ERR_ARG;
    if (clear)
        clearHistograms(h);
    // These are the dimensions of the whole image even when the plane is one region of it, because
    // ACE_Analysis derives its pixel threshold from them. For an image measured in regions, clear
    // with the first one only.
    h->width = imageWidth;
    h->height = imageHeight;
    measure(h, p);
    return TONE_OK;
}

long runExposure(ACEHandle* h, const Plane& p)
{
    if (!h)
        return TONE_ERR_ARG;
    if (p.format != TONE_FORMAT_BGR8 && p.format != TONE_FORMAT_GRAY8)
        return TONE_ERR_ARG;
    if (!validPlane(p))
        return TONE_ERR_ARG;
    applyExposure(h, p);
    return TONE_OK;
}

Plane planeOf(const ToneImage* img)
{
    // A null source becomes a plane that validPlane rejects.
    return img ? Plane{img->pixels, img->width, img->height, img->pitch, img->format}
               : Plane{nullptr, 0, 0, 0, 0};
}

Plane planeOf(const ToneRegion* r)
{
    return r ? Plane{r->pixels, r->width, r->height, r->pitch, r->format}
             : Plane{nullptr, 0, 0, 0, 0};
}

// The contents are not initialised. A failure sets the shared flag and leaves it set, so a caller
// can request a whole series of tables and test once at the end.
template <typename T>
T* allocTable(std::size_t count, bool& failed)
{
    T* t = static_cast<T*>(std::malloc(count * sizeof(T)));
    if (!t)
        failed = true;
    return t;
}

} // namespace

long ACE_EXP_Init(ACEHandle** out)
{
    if (!out)
        return TONE_ERR_ARG;
    *out = nullptr;
    // The zeroed handle lets ACE_EXP_Uninit run after a partial failure: tables that were not
    // obtained are null, which free ignores.
    ACEHandle* h = static_cast<ACEHandle*>(std::calloc(1, sizeof(ACEHandle)));
    if (!h)
        return TONE_ERR_MEMORY;
    bool failed = false;
    h->gamma = allocTable<uint8_t>(4096, failed);
    h->degamma = allocTable<uint16_t>(256, failed);
    h->gamma16 = allocTable<uint16_t>(65536, failed);
    h->degamma16 = allocTable<uint16_t>(65536, failed);
    h->expCurve = allocTable<uint16_t>(4096, failed);
    h->brightness = allocTable<uint16_t>(4096, failed);
    h->contrast = allocTable<uint8_t>(256, failed);
    h->brightness16 = allocTable<uint16_t>(65536, failed);
    h->contrast16 = allocTable<uint16_t>(65536, failed);
    h->histB = allocTable<int>(256, failed);
    h->histG = allocTable<int>(256, failed);
    h->histR = allocTable<int>(256, failed);
    h->histY = allocTable<int>(256, failed);
    if (failed) {
        ACE_EXP_Uninit(h);
        return TONE_ERR_MEMORY;
    }

    // gamma takes a 12-bit linear value to an encoded byte and degamma goes the other way. Linear
    // values get 12 bits because 8 would merge many dark levels. Adding 0.5 before the cast rounds
    // to the nearest level.
    h->gamma[0] = 0;
    for (int i = 1; i < 4096; ++i)
        h->gamma[i] = uint8_t(clampInt(int(toneEncode(i / 4095.0) * 255.0 + 0.5), 0, 255));
    for (int i = 0; i < 256; ++i)
        h->degamma[i] = uint16_t(toneDecode(i / 255.0) * 4095.0 + 0.5);
    for (int i = 0; i < 65536; ++i) {
        h->gamma16[i] = uint16_t(clampInt(int(toneEncode(i / 65535.0) * 65535.0 + 0.5), 0, 65535));
        h->degamma16[i] = uint16_t(toneDecode(i / 65535.0) * 65535.0 + 0.5);
    }
    for (int i = 0; i < 4096; ++i)
        h->expCurve[i] = uint16_t(i);
    // The histograms come from malloc, so they need clearing before a pre-exposure call that does
    // not clear may add to them.
    clearHistograms(h);
    h->expGain = 0.0;
    h->width = h->height = 0;
    h->lastBrightness = h->lastContrast = 0;
    *out = h;
    return TONE_OK;
}

// Accepts null and a partly built handle. The caller's own pointer is left as it was and must not
// be used again.
long ACE_EXP_Uninit(ACEHandle* h)
{
    if (!h)
        return TONE_OK;
    std::free(h->gamma);
    std::free(h->degamma);
    std::free(h->gamma16);
    std::free(h->degamma16);
    std::free(h->expCurve);
    std::free(h->brightness);
    std::free(h->contrast);
    std::free(h->brightness16);
    std::free(h->contrast16);
    std::free(h->histB);
    std::free(h->histG);
    std::free(h->histR);
    std::free(h->histY);
    std::free(h);
    return TONE_OK;
}

long ACE_PreExpEffectImage(ACEHandle* h, const ToneImage* image)
{
    if (!image)
        return TONE_ERR_ARG;
    return preExposure(h, planeOf(image), image->width, image->height, true);
}

long ACE_PreExposureSubImage(ACEHandle* h, const ToneRegion* region, int clear)
{
    if (!region)
        return TONE_ERR_ARG;
    return preExposure(h, planeOf(region), region->imageWidth, region->imageHeight, clear != 0);
}

long ACE_Analysis(ACEHandle* h)
{
    if (!h)
        return TONE_ERR_ARG;
    // A fiftieth, or 2%, of the pixels may lie above the level that counts as the top: 10,000 for
    // a 1000 x 500 image. The brightest of the four channels then decides, so one strong channel
    // is enough to hold the gain down.
    const long long threshold = (static_cast<long long>(h->height) * h->width) / 50;
    int e = 0;
    for (const int* hist : {h->histB, h->histG, h->histR, h->histY})
        e = std::max(e, topLevel(hist, threshold));

    // 255 / e is a whole-number division, so the gain moves in steps: e from 128 to 254 gives 1 *
    // 0.9 = 0.9, and e = 100 gives 2 * 0.9 = 1.8. The upper limit of 16 is reached from e = 14
    // down. An e of 0 means nothing measurable, and the gain of 1 yields an identity curve.
    double g = e == 0 ? 1.0 : (255 / e) * 0.9;
    g = std::clamp(g, 1.0 / 16.0, 16.0);
    // The root weakens the darkening: 0.9 becomes about 0.949.
    if (g < 1.0)
        g = std::sqrt(g);
    h->expGain = g;

    uint16_t* curve = h->expCurve;
    if (g < 1.0) {
        // Bright image: a gain table (units of 1/4096) that darkens by g up
        // to a quarter of the range and rolls back to 1 at white.
        for (int i = 0; i < 1024; ++i)
            curve[i] = uint16_t(int(i * g + 0.5));
        // These coefficients make the parabola meet the line at x = 1/4 with the same value, g /
        // 4, and the same slope, g, and reach 1 at x = 1. Changing one of them alone puts a
        // visible step or kink into the tones.
        const double hq = (1.0 - g) * 16.0 / 9.0;
        const double m = g - hq / 2.0;
        const double c = 1.0 - g - hq / 2.0;
        for (int i = 1024; i < 4096; ++i) {
            const double x = i / 4095.0;
            curve[i] = uint16_t(clampInt(int((hq * x * x + m * x + c) * 4095.0 + 0.5), 0, 65535));
        }
        // Turns output levels into output / input factors. With g = 0.949, level 1000 holds 949
        // and becomes 949 * 4095 / 1000 = 3886, about 0.949 * 4096. Entry 0 is skipped to avoid
        // dividing by zero and stays 0.
        for (int i = 1; i < 4096; ++i)
            curve[i] = uint16_t(int(curve[i]) * 4095 / i);
    } else {
        // Dark image: stretch the input by g with a quadratic shoulder.
        const double o = std::min(2.0, g);
        // The shoulder is laid out over an input range stretched by o, which is at most 2 even
        // when the gain is larger. Below a quarter of that range the curve is the identity.
        const double r = 4095.0 * o + 0.5;
        const int i0 = int(0.25 * r);
        for (int j = 0; j < i0 && j < 4096; ++j)
            curve[j] = uint16_t(j);
        // Chosen so that the parabola continues the identity at x = 1/4 with equal value, o / 4,
        // and equal slope, and ends at 1 for x = 1. With o = 1 it reduces to y = x.
        const double b = (17.0 * o - 8.0) / 9.0;
        const double c0 = (1.0 - o) / 9.0;
        const double a = 1.0 - b - c0;
        for (int k = std::max(0, i0); k < 4096; ++k) {
            const double x = k / r;
            curve[k] = uint16_t(int(std::min(1.0, a * x * x + b * x + c0) * 4095.0 + 0.5));
        }
        const uint16_t n = uint16_t(int(4095.0 / g));
        const int count = std::min<int>(n, 4096);
        // Resamples the curve in place. This works in ascending order because g is at least 1: the
        // entry read is never below j, so it has not been overwritten yet. With g = 1.8, entry
        // 1000 takes the value of entry 1800, which lies in the identity part and is 1800.
        for (int j = 0; j < count; ++j)
            curve[j] = curve[std::min(4095, int(j * g + 0.5))];
        // Inputs from 4095 / g up would be stretched past the end of the table, so they become
        // white.
        for (int j = count; j < 4096; ++j)
            curve[j] = 4095;
    }
    return TONE_OK;
}

long ACE_RunExpEffectImage(ACEHandle* h, ToneImage* image)
{
    if (!image)
        return TONE_ERR_ARG;
    return runExposure(h, planeOf(image));
}

long ACE_RunExposureSubImage(ACEHandle* h, ToneRegion* region)
{
    if (!region)
        return TONE_ERR_ARG;
    return runExposure(h, planeOf(region));
}

long ACE_RunBrightnessEffectImage(ACEHandle* h, int brightness, ToneImage* image)
{
    if (!image)
        return TONE_ERR_ARG;
    return runBrightness(h, brightness, planeOf(image));
}

long ACE_RunBrightnessEffectSubImage(ACEHandle* h, int brightness, ToneRegion* region)
{
    if (!region)
        return TONE_ERR_ARG;
    return runBrightness(h, brightness, planeOf(region));
}

long ACE_RunContrastEffectImage(ACEHandle* h, int contrast, ToneImage* image)
{
    if (!image)
        return TONE_ERR_ARG;
    return runContrast(h, contrast, planeOf(image));
}

long ACE_RunContrastEffectSubImage(ACEHandle* h, int contrast, ToneRegion* region)
{
    if (!region)
        return TONE_ERR_ARG;
    return runContrast(h, contrast, planeOf(region));
}

long ACE_RunSharpnessEffectImage(ACEHandle* /*handle*/, int amount, ToneImage* image)
{
    // The unsharp mask reads three bytes a pixel: anything else would run
    // past the rows.
    if (!image || image->format != TONE_FORMAT_BGR8)
        return TONE_ERR_ARG;
    // Needs no handle, so the first argument may be null.
    return ACE_FixUnsharpMaskFilter(image->pixels, image->width, image->height, image->pitch, amount);
}

long ACE_BrighnessTable(uint16_t* table, int brightness)
{
    if (!table)
        return TONE_ERR_ARG;
    // Brightness becomes an exponent, and opposite settings give reciprocal ones: 50 gives 1.7 and
    // -50 gives 1 / 1.7. Zero gives 1, the identity.
    double p = 0.014 * brightness;
    p = brightness < 0 ? 1.0 / (1.0 - p) : 1.0 + p;
    // The slope of the straight piece near 0, picked so that it meets the power curve at x =
    // 0.018.
    const double a = std::pow(0.018, p) / 0.018;
    for (int k = 0; k < 4096; ++k) {
        const double x = k / 4095.0;
        const double y = x <= 0.018 ? a * x : std::pow(x, p);
        // The curve is applied to the inverted level and the result inverted back, so an exponent
        // above 1 brightens. At brightness 50, k = 2048 gives 1261, and so entry 2047 becomes 4095
        // - 1261 = 2834. Levels 0 and 4095 map to themselves.
        table[4095 - k] = uint16_t(4095 - clampInt(int(y * 4095.0 + 0.5), 0, 65535));
    }
    return TONE_OK;
}

long ACE_BrighnessTable16(uint16_t* table, int brightness)
{
    if (!table)
        return TONE_ERR_ARG;
    // The same curve as ACE_BrighnessTable over 65,536 levels; a change to one belongs in the
    // other too, or the two sample depths will look different.
    double p = 0.014 * brightness;
    p = brightness < 0 ? 1.0 / (1.0 - p) : 1.0 + p;
    const double a = std::pow(0.018, p) / 0.018;
    for (int k = 0; k < 65536; ++k) {
        const double x = k / 65535.0;
        const double y = x <= 0.018 ? a * x : std::pow(x, p);
        table[65535 - k] = uint16_t(65535 - clampInt(int(y * 65535.0 + 0.5), 0, 65535));
    }
    return TONE_OK;
}

long ACE_ContrastTable(uint8_t* table, int contrast)
{
    if (!table)
        return TONE_ERR_ARG;
    const double d = contrast / 200.0;
    // Each half gets a triangular shift that peaks at its centre, 64 or 192, and fades out towards
    // black, middle grey and white. Contrast 100 moves 64 to 32 and 192 to 224; contrast -100
    // moves them to 96 and 160. The clamp matters for settings strong enough to push levels out of
    // range.
    for (int i = 0; i < 256; ++i) {
        const int v = i <= 127 ? i - int((64 - std::abs(i - 64)) * d)
                               : i + int((64 - std::abs(i - 192)) * d);
        table[i] = uint8_t(clampInt(v, 0, 255));
    }
    return TONE_OK;
}

long ACE_ContrastTable16(uint16_t* table, int contrast)
{
    if (!table)
        return TONE_ERR_ARG;
    const double d = contrast / 200.0;
    // The 8-bit shape scaled by 256, with its peaks at 16,384 and 49,152.
    for (int i = 0; i < 65536; ++i) {
        const int v = i <= 32767 ? i - int((16384 - std::abs(i - 16384)) * d)
                                 : i + int((16384 - std::abs(i - 49152)) * d);
        table[i] = uint16_t(clampInt(v, 0, 65535));
    }
    return TONE_OK;
}

// Folds three look-ups into one byte table: encoded byte to 12-bit linear, brightness, then back
// to a byte. It overwrites h->brightness on the way.
void tone::brightnessBytes(ACEHandle* h, int brightness, uint8_t table[256])
{
    ACE_BrighnessTable(h->brightness, brightness);
    for (int i = 0; i < 256; ++i)
        table[i] = h->gamma[h->brightness[h->degamma[i]]];
}

namespace {

TONE_BODY void lumaPixelsBody(const uchar* p, int width, uint8_t* luma)
{
    // Pixels are in blue, green, red order, and the weights add up to 1024, so a neutral pixel
    // keeps its value as luma.
    for (int x = 0; x < width; ++x)
        luma[x] = uint8_t((117 * p[3 * x] + 601 * p[3 * x + 1] + 306 * p[3 * x + 2]) >> 10);
}
TONE_KERNEL(lumaPixels, (const uchar* p, int width, uint8_t* luma), (p, width, luma))

TONE_BODY void sharpenBandBody(uchar* data, int pitch, const uint8_t* luma, int width, int height, int amount,
                               int y0, int y1, uint8_t* scratch, const tone::RowStep& after)
{
    // (1 4 6 4 1) along the luma rows, kept for five rows at a time (row r
    // at r mod 5), then down the columns; the pixels two away from every
    // edge change by the scaled detail where it exceeds the threshold.
    uint8_t* ring[5];
    for (int k = 0; k < 5; ++k)
        ring[k] = scratch + std::ptrdiff_t(k) * width;
    int* delta = reinterpret_cast<int*>(scratch + tone::unsharpRingBytes(width));   // of the row being sharpened
    // A larger amount lowers the threshold and raises the scale. At amount 50 the threshold is 2
    // and the scale 500, so a detail of 10 adds 10 * 500 >> 8 = 19; at 100 the threshold is 0.
    const int threshold = 4 - amount / 25;
    const int scale = 10 * amount;
    const int first = std::max(y0, 2);
    // Starting two rows above the band lets it make all the blurred rows it needs without results
    // from its neighbours.
    int next = first - 2;   // the next blurred row to make
    for (int i = y0; i < y1; ++i) {
        uchar* px = data + std::ptrdiff_t(i) * pitch;
        if (i >= 2 && i < height - 2) {
            // The first sharpened row makes five blurred rows and later ones make one each,
            // replacing the row that has just dropped out of the window.
            for (; next <= i + 2; ++next) {
                const uint8_t* y = luma + std::ptrdiff_t(next) * width;
                uint8_t* h = ring[next % 5];
                for (int j = 2; j < width - 2; ++j)
                    h[j] = uint8_t((y[j - 2] + 4 * y[j - 1] + 6 * y[j] + 4 * y[j + 1] + y[j + 2]) >> 4);
            }
            // Row i - 2 sits in slot (i + 3) % 5, since the two differ by 5; the other slots
            // follow in the same way, from row i - 1 to row i + 2.
            const uint8_t* h0 = ring[(i + 3) % 5];
            const uint8_t* h1 = ring[(i + 4) % 5];
            const uint8_t* h2 = ring[i % 5];
            const uint8_t* h3 = ring[(i + 1) % 5];
            const uint8_t* h4 = ring[(i + 2) % 5];
            const uint8_t* yrow = luma + std::ptrdiff_t(i) * width;
            // Columns 0, 1, width - 2 and width - 1 keep their pixels: they
            // take a detail of 0, as does a detail at or below the threshold.
            delta[0] = delta[1] = delta[width - 2] = delta[width - 1] = 0;
            for (int j = 2; j < width - 2; ++j) {
                // Each pass has weights adding up to 16, so the shift by 4 keeps flat areas
                // unchanged and their detail at 0. The luma plane is separate from the pixels, so
                // rows already sharpened do not feed into this.
                const int v = (h0[j] + 4 * h1[j] + 6 * h2[j] + 4 * h3[j] + h4[j]) >> 4;
                const int e = yrow[j] - v;
                delta[j] = e > threshold || -e > threshold ? (e * scale) >> 8 : 0;
            }
            // Adding one delta to all three channels sharpens lightness and keeps the differences
            // between them, except where a channel is clamped.
            tone::forPixelPieces(px, px, width, [delta](int* b, int* g, int* r, int n, int x0) TONE_LAMBDA {
                const int* d = delta + x0;
                for (int k = 0; k < n; ++k) {
                    b[k] = std::min(255, std::max(0, b[k] + d[k]));
                    g[k] = std::min(255, std::max(0, g[k] + d[k]));
                    r[k] = std::min(255, std::max(0, r[k] + d[k]));
                }
            });
        }
        // Runs for each row of the band in ascending order, including the border rows that are not
        // sharpened.
        if (after)
            after(px, width, i);
    }
}
TONE_KERNEL(sharpenBand, (uchar* data, int pitch, const uint8_t* luma, int width, int height, int amount,
                          int y0, int y1, uint8_t* scratch, const tone::RowStep& after),
            (data, pitch, luma, width, height, amount, y0, y1, scratch, after))

} // namespace

void tone::unsharpLumaRow(const uchar* p, int width, uint8_t* luma)
{
    lumaPixels(p, width, luma);
}

std::size_t tone::unsharpRingBytes(int width)
{
    // Five rows of one byte a pixel, rounded up to a multiple of 64 so that the int row behind
    // them stays aligned when scratch is. A width of 100 takes 512 bytes.
    return (std::size_t(width) * 5 + 63) & ~std::size_t(63);
}

std::size_t tone::unsharpBandBytes(int width)
{
    return unsharpRingBytes(width) + ((std::size_t(width) * sizeof(int) + 63) & ~std::size_t(63));
}

// The luma rows from y0 - 2 to y1 + 1, as far as they exist, must be complete before the call, and
// scratch must hold unsharpBandBytes(width) bytes that no other running band uses.
void tone::unsharpBand(uchar* data, int pitch, const uint8_t* luma, int width, int height, int amount,
                       int y0, int y1, uint8_t* scratch, const RowStep& after)
{
    sharpenBand(data, pitch, luma, width, height, amount, y0, y1, scratch, after);
}

long ACE_FixUnsharpMaskFilter(uchar* data, int width, int height, int pitch, int amount)
{
    // This test comes first, so an amount of 0 succeeds even with null data.
    if (amount == 0)
        return TONE_OK;
    if (!data || pitch < width * 3)
        return TONE_ERR_ARG;
    // Without five rows and five columns no pixel is two away from every edge, so the image stays
    // as it is. The band code also relies on this when it indexes delta[width - 2].
    if (width < 5 || height < 5)
        return TONE_OK;

    const int bands = std::max(1, PXParallelBandCount(height));
    const std::size_t bandBytes = tone::unsharpBandBytes(width);
    uint8_t* luma = static_cast<uint8_t*>(std::malloc(std::size_t(width) * height));
    uint8_t* rows = static_cast<uint8_t*>(std::malloc(bandBytes * std::size_t(bands)));
    if (!luma || !rows) {
        std::free(luma);
        std::free(rows);
        return TONE_ERR_MEMORY;
    }
    // Every band reads the luma of its neighbours' rows: all of it first.
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            tone::unsharpLumaRow(data + std::ptrdiff_t(y) * pitch, width, luma + std::ptrdiff_t(y) * width);
    });
    // The bands write pixels but only read luma, so they can run at the same time; each one has
    // its own slice of rows.
    PXParallelBands(height, bands, [&](int band, int y0, int y1) {
        tone::unsharpBand(data, pitch, luma, width, height, amount, y0, y1,
                          rows + std::size_t(band) * bandBytes, tone::RowStep());
    });
    std::free(luma);
    std::free(rows);
    return TONE_OK;
}
