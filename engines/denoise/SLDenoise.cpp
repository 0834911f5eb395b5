/*
 * Runs the pyramid denoiser on a caller's images, with settings kept on a handle. The setters only
 * store raw numbers; SL_Denoise turns them into a parameter record, builds temporary images,
 * copies the held noise estimate or makes a new one, tunes that copy and filters src into dst. An
 * estimate reaches the handle from a whole image, from saved memory, or from blocks through
 * SL_StartNoiseEst, SL_EstOneBlock and SL_EndNoiseEst in that order. A held config whose
 * channelCount is 0 means there is none. The functions at the end wrap this for callers with an
 * untyped handle and offscreen descriptors.
 */
#include "engines/denoise/SLDenoise.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// The two Trans functions copy one record over the other with memcpy, so a size difference would
// read or write past an end. The check does not cover field order: a field moved in one struct has
// to move in the other.
static_assert(sizeof(SLImg) == sizeof(SLDImg), "SLImg mirrors the interior image record");
static_assert(std::is_trivially_copyable<SLImg>::value && std::is_trivially_copyable<SLDImg>::value,
              "image records are copied bytewise");

namespace {

// Ceiling of both SL_MemBytes queries, 3.5 MiB; a larger need is reported as this value.
constexpr int32_t kMaxMemBytes = 3670016;

// One filter type. In the code words the lowest byte belongs to level 0: luma 0x21222226 of type 6
// gives level 0 code 0x26 and level 3 code 0x21.
struct TypeCodes
{
    int32_t type;
    uint32_t luma;       // byte k: filter code of level k
    uint32_t chroma;
    // A mask of 0x7 covers levels 0, 1 and 2. The forced 256 is the factor that a sharpen strength
    // of zero gives.
    uint8_t lumaPlain;   // bit k: the sharpen factor of level k is forced to 256
    uint8_t chromaPlain;
};

// Found by the `type` field, not by position, so rows may be added in any order; 8 to 15 are not
// valid types. Types 17 and 18 share their codes and differ in SL_Denoise, where 16 and 17 also
// get a minimum noise.
constexpr TypeCodes kTypes[] = {
    {0, 0x10101010u, 0x10151515u, 0x0, 0x0},
    {1, 0x10151515u, 0x10151517u, 0x0, 0x0},
    {2, 0x10151517u, 0x10171717u, 0x0, 0x0},
    {3, 0x10171717u, 0x10171717u, 0x0, 0x0},
    {4, 0x20202222u, 0x20202222u, 0x0, 0x0},
    {5, 0x21222223u, 0x21222223u, 0x0, 0x0},
    {6, 0x21222226u, 0x21222226u, 0x1, 0x1},
    {7, 0x21262626u, 0x21262626u, 0x7, 0x7},
    {16, 0x30333333u, 0x30333333u, 0x0, 0x0},
    {17, 0x30333337u, 0x33333337u, 0x1, 0x1},
    {18, 0x30333337u, 0x33333337u, 0x1, 0x1},
    {19, 0x30373736u, 0x33373736u, 0x7, 0xB},
};

// The result points into the constant table and must not be freed. SL_SetDenoiserType does not
// check its value, so an unknown type first shows up as the null returned here to SL_Denoise.
const TypeCodes* typeCodes(int32_t type)
{
    for (const TypeCodes& t : kTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

SLDenoiserHandle* handleOf(void* h) { return static_cast<SLDenoiserHandle*>(h); }

// Channel 0 is luma; any other number, negative ones included, selects chroma.
SLDChannelStrength& channelOf(SLDenoiserHandle* h, int32_t channel) { return channel == 0 ? h->luma : h->chroma; }

int32_t store(int32_t& field, int32_t value)
{
    const int32_t previous = field;
    field = value;
    return previous;
}

void setDefaults(SLDChannelStrength& s, int32_t denoise)
{
    // Drops earlier inching values as well. The -20 at level 3 cancels sharpLevel 20, leaving that
    // level at the neutral factor 256, and noiseLevel 50 is the neutral noise factor, also 256.
    s = SLDChannelStrength{};
    s.noiseLevel = 50;
    s.denoiseLevel = denoise;
    s.sharpLevel = 20;
    s.sharpInching[3] = -20;
}

// Looks at the base levels only, so inching values cannot turn chroma back on.
bool chromaOff(const SLDenoiserHandle* h) { return h->chroma.denoiseLevel == 0 || h->chroma.noiseLevel == 0; }

// Interior record with its planar view and the size rounded as the format
// needs; the level counts of that size go to *L and *C.
int32_t interiorForCall(const SLImg* img, SLDImg* out, int32_t* L, int32_t* C)
{
    *out = SL_TransToInterior(img);
    // 0 is the interior code of a format that is not supported; it is caught before the planar
    // view is made from it.
    if (out->format == 0)
        return SLD_ERR_FORMAT;
    const int32_t rc = SLDImgChunky2Plannar(out);
    if (rc != SLD_OK)
        return rc;
    int32_t w = 0, h = 0;
    SLDLevelCountsForImage(out->width, out->height, out->format, L, C, &w, &h);
    out->width = w;
    out->height = h;
    return SLD_OK;
}

// Whether a held configuration has the tables a call with L luma and C
// chroma levels reads.
bool configCovers(const SLDImgNoiseConfig& cfg, uint32_t channels, int32_t L, int32_t C)
{
    // Tables for more levels than needed are fine; fewer would make the filter read levels that
    // were not estimated.
    if (cfg.channelCount == 0 || cfg.channels[0].levelCount < static_cast<uint32_t>(L))
        return false;
    // With chroma off, or an image of one channel, the luma tables are enough.
    if (C <= 0 || channels < 2)
        return true;
    if (cfg.channelCount < channels)
        return false;
    for (uint32_t c = 1; c < channels; ++c)
        if (cfg.channels[c].levelCount < static_cast<uint32_t>(C))
            return false;
    return true;
}

// The accepted descriptor layouts as records of the handle layer.
int32_t offscreenToSL(const __tag_IMG_OFFSCREEN* o, SLImg* img)
{
    // Planes the format does not have stay null with pitch 0.
    std::memset(static_cast<void*>(img), 0, sizeof(SLImg));
    img->width = o->width;
    img->height = o->height;
    int planes = 0;
    switch (o->format) {
    case IMG_FMT_YUV444: img->format = SLD_FMT_YUV; break;
    case IMG_FMT_YUYV: img->format = SLD_FMT_YUYV; break;
    case IMG_FMT_UYVY: img->format = SLD_FMT_UYVY; break;
    case IMG_FMT_I420: img->format = SLD_FMT_I420; planes = 3; break;
    case IMG_FMT_NV12: img->format = SLD_FMT_NV12; planes = 2; break;
    case IMG_FMT_NV21: img->format = SLD_FMT_NV21; planes = 2; break;
    default: return SLD_ERR_FORMAT;
    }
    // The formats held in a single buffer leave `planes` at 0 and use the `c` view; the others
    // fill the `p` view plane by plane.
    if (planes == 0) {
        if (!o->plane[0])
            return SLD_ERR_ARG;
        img->c.data = o->plane[0];
        img->c.pitch = o->pitch[0];
        return SLD_OK;
    }
    for (int i = 0; i < planes; ++i) {
        if (!o->plane[i])
            return SLD_ERR_ARG;
        img->p.plane[i] = o->plane[i];
        img->p.pitch[i] = o->pitch[i];
    }
    return SLD_OK;
}

// Denoise level, noise level of a 0..100 strength: the first half raises the
// filter strength, the second holds it and scales the noise estimate up.
void mapStrength(int32_t v, int32_t maxDenoise, int32_t* denoise, int32_t* noise)
{
    // With maxDenoise = 80, 25 gives denoise 40 and noise 50, while 75 gives denoise 80 and noise
    // 75, which SL_MakeFltParam turns into a noise factor of 576 / 256 = 2.25. A strength of 0
    // gives denoise 0, which for chroma switches its filtering off.
    v = std::clamp(v, 0, 100);
    *denoise = v <= 50 ? v * maxDenoise / 50 : maxDenoise;
    *noise = v <= 50 ? 50 : v;
}

} // namespace

// Either output may be null. An unknown type returns false and leaves both untouched; the words
// are the table's own, before SL_Denoise folds them to the level count.
bool SL_TypeLevelCodes(int32_t type, uint32_t* lumaWord, uint32_t* chromaWord)
{
    const TypeCodes* t = typeCodes(type);
    if (!t)
        return false;
    if (lumaWord)
        *lumaWord = t->luma;
    if (chromaWord)
        *chromaWord = t->chroma;
    return true;
}

// ---------------------------------------------------------------- handle

int32_t SL_CreateDnoiserHandle(SLDMemCtx mem, SLDenoiserHandle** handle)
{
    if (!handle)
        return SLD_ERR_ARG;
    *handle = nullptr;
    auto* h = static_cast<SLDenoiserHandle*>(memAllocEx(mem, sizeof(SLDenoiserHandle)));
    if (!h)
        return SLD_ERR_MEMORY;
    // Cleared before anything can fail, so that SL_ReleaseDenoiserHandle can be run on a
    // half-built handle and finds null where a step was not reached.
    std::memset(static_cast<void*>(h), 0, sizeof(SLDenoiserHandle));
    h->mem = mem;
    int32_t rc = SLDThread_Init(mem, &h->pool);
    if (rc == SLD_OK)
        rc = SLDCreateImgNoiseConfig(mem, &h->config);
    if (rc == SLD_OK) {
        // The tables now exist but hold no estimate, and a zero count is how the rest of the code
        // tells.
        h->config.channelCount = 0;
        h->configBuffer = static_cast<uint8_t*>(memAllocEx(mem, SLD_NOISE_CONFIG_BYTES));
        if (!h->configBuffer)
            rc = SLD_ERR_MEMORY;
    }
    if (rc != SLD_OK) {
        // Frees whatever the steps above did create. The caller sees SLD_ERR_MEMORY whichever of
        // them failed.
        SL_ReleaseDenoiserHandle(h);
        return SLD_ERR_MEMORY;
    }
    h->type = 6;
    // 80 and 90 are the maxima used by SetDenoiseLuminLevel and SetDenoiseColorLevel, so a new
    // handle behaves as if both had been set to 50.
    setDefaults(h->luma, 80);
    setDefaults(h->chroma, 90);
    *handle = h;
    return SLD_OK;
}

void SL_ReleaseDenoiserHandle(SLDenoiserHandle* h)
{
    if (!h)
        return;
    SLDMemCtx mem = h->mem;
    SLDReleaseTmpImgData(mem, &h->tmp, h->lumaLevels, h->chromaLevels, 3);
    // Set only while a block-wise estimation has been begun and not ended.
    if (h->lvTables) {
        ReleaseMultiLVTable(mem, h->lvTables);
        memFreeEx(mem, h->lvTables);
    }
    memFreeEx(mem, h->configBuffer);
    SLDReleaseImgNoiseConfig(mem, &h->config);
    if (h->pool)
        SLDThread_UnInit(h->pool);
    // Last, because the steps above still read its fields.
    memFreeEx(mem, h);
}

// These setters store any value unchecked and return the previous one, or -1 for a null handle.
// SL_MakeFltParam reads the fields afresh for each run, so a change applies from the next
// SL_Denoise.
int32_t SL_SetDenoiserType(SLDenoiserHandle* h, int32_t type) { return h ? store(h->type, type) : -1; }
int32_t SL_SetNoiseLevel(SLDenoiserHandle* h, int32_t v, int32_t ch) { return h ? store(channelOf(h, ch).noiseLevel, v) : -1; }
int32_t SL_SetDenoiseLevel(SLDenoiserHandle* h, int32_t v, int32_t ch) { return h ? store(channelOf(h, ch).denoiseLevel, v) : -1; }
int32_t SL_SetSharpLevel(SLDenoiserHandle* h, int32_t v, int32_t ch) { return h ? store(channelOf(h, ch).sharpLevel, v) : -1; }

// The inching value is added to the channel's base level for one pyramid level only. A level
// outside 0..3 stores nothing and returns -1, which can also be a genuine previous value.
int32_t SL_InchingNoiseLevel(SLDenoiserHandle* h, int32_t v, int32_t ch, int32_t level)
{
    return h && level >= 0 && level < 4 ? store(channelOf(h, ch).noiseInching[level], v) : -1;
}

int32_t SL_InchingDenoiseLevel(SLDenoiserHandle* h, int32_t v, int32_t ch, int32_t level)
{
    return h && level >= 0 && level < 4 ? store(channelOf(h, ch).denoiseInching[level], v) : -1;
}

int32_t SL_InchingSharpLevel(SLDenoiserHandle* h, int32_t v, int32_t ch, int32_t level)
{
    return h && level >= 0 && level < 4 ? store(channelOf(h, ch).sharpInching[level], v) : -1;
}

int32_t SL_EnableGhostRemove(SLDenoiserHandle*, int32_t) { return 0; }

// Fills the strengths, with 256 standing for 1.0. Level counts and filter codes depend on the
// image and are set by SL_Denoise afterwards.
void SL_MakeFltParam(const SLDenoiserHandle* h, SLDPydFltParam* p)
{
    auto fill = [](const SLDChannelStrength& s, int32_t* noise, int32_t* denoise, int32_t* sharp) {
        for (int k = 0; k < 4; ++k) {
            // Stopped at 0 because the value is squared next: a negative total would otherwise
            // come out as a strong positive factor.
            const auto n = static_cast<uint32_t>(std::max(0, s.noiseLevel + s.noiseInching[k]));
            // Quadratic around 50: 50 gives 256 and 100 gives 1,024, four times as much. The
            // product fits 32 bits for n up to 4,095.
            noise[k] = static_cast<int32_t>(n * n * 256u / 2500u);
            denoise[k] = (s.denoiseLevel + s.denoiseInching[k]) * 256 / 100;
            // Centred on 256: strength 20 gives 51 + 256 = 307, and a negative total goes below
            // 256.
            sharp[k] = (s.sharpLevel + s.sharpInching[k]) * 256 / 100 + 256;
        }
    };
    fill(h->luma, p->lumaNoise, p->lumaDenoise, p->lumaSharp);
    fill(h->chroma, p->chromaNoise, p->chromaDenoise, p->chromaSharp);
    p->one = 1;
}

int32_t SL_Denoise(SLDenoiserHandle* h, const SLImg* src, const SLImg* dst, SLDProgressCallback callback,
                   uint64_t user)
{
    if (!h || !src || !dst || src->width != dst->width || src->height != dst->height || src->format != dst->format)
        return SLD_ERR_ARG;
    const TypeCodes* codes = typeCodes(h->type);
    if (!codes)
        return SLD_ERR_TYPE;
    SLDImg s{}, d{};
    int32_t L = 0, C = 0;
    int32_t rc = interiorForCall(src, &s, &L, &C);
    // Writes L and C a second time, with the same values, since size and format were found equal
    // above.
    if (rc == SLD_OK)
        rc = interiorForCall(dst, &d, &L, &C);
    if (rc != SLD_OK)
        return rc;
    if (s.width <= 0 || s.height <= 0)
        return SLD_OK;  // nothing left to filter after rounding

    SLDMemCtx mem = h->mem;
    auto* param = static_cast<SLDPydFltParam*>(memAllocEx(mem, sizeof(SLDPydFltParam)));
    if (!param)
        return SLD_ERR_MEMORY;
    std::memset(static_cast<void*>(param), 0, sizeof(SLDPydFltParam));
    SL_MakeFltParam(h, param);

    // Folded with the image's own C, before chroma filtering may set it to 0 below.
    param->lumaCodes = SLDFoldLevelCodes(codes->luma, L);
    param->chromaCodes = SLDFoldLevelCodes(codes->chroma, C);
    // Has to follow SL_MakeFltParam, whose sharpen factors it replaces.
    for (int k = 0; k < 4; ++k) {
        if (codes->lumaPlain & (1u << k))
            param->lumaSharp[k] = 256;
        if (codes->chromaPlain & (1u << k))
            param->chromaSharp[k] = 256;
    }
    if (chromaOff(h))
        C = 0;
    param->lumaLevels = L;
    param->chromaLevels = C;

    rc = SLDCreateTmpImgData(mem, &h->tmp, &s, L, C, param->lumaCodes, param->chromaCodes);
    if (rc == SLD_OK) {
        const SLDLevelCounts levels{L, C};
        const uint32_t channels = SLDFmtChannels(s.format);
        // The held estimate is copied, not used in place: the tuning below changes the tables and
        // would otherwise add up from call to call.
        if (configCovers(h->config, channels, L, C)) {
            rc = SLDCpyImgNoiseConfig(&h->config, &h->tmp.cfg);
        } else {
            // None held, or the held one lacks levels this call filters (one
            // estimated while chroma filtering was off has no chroma tables):
            // estimate this image, and hold the new estimate if one was held.
            rc = SLDNS_CreateFromImage(mem, &h->tmp.cfg, &s, &levels);
            if (rc == SLD_OK && h->config.channelCount != 0)
                rc = SLDCpyImgNoiseConfig(&h->tmp.cfg, &h->config);
        }
    }
    // The counts stay on the handle for later calls, such as SL_MemBytesWhenNoiseEstBlk.
    if (rc == SLD_OK) {
        h->lumaLevels = L;
        h->chromaLevels = C;
        if (h->type == 16 || h->type == 17) {
            param->minNoise = 1;
            SLDSetMinNoiseConfig(&h->tmp.cfg, 1);
        }
        SLDTuneNoiseConfig(&h->tmp.cfg, param->lumaNoise, param->chromaNoise);
        SLDTuneNoiseConfig(&h->tmp.cfg, param->lumaSharp, param->chromaSharp);
        // With chroma filtering off, the source is copied to dst so that its chroma is there. This
        // must come before the filter, or it would overwrite the filtered luma.
        if (C == 0 && SLDFmtChannels(s.format) > 1)
            rc = SLDImgCpy(&s, &d);
    }
    if (rc == SLD_OK) {
        // Lent for this run only; the handle keeps ownership of both.
        param->tmp = &h->tmp;
        param->pool = h->pool;
        rc = SLDPyramid_Filter(mem, &s, &d, &h->tmp.cfg, param, callback, user);
    }
    // Reached after success and failure alike, so a step added above should set rc and fall
    // through instead of returning, or the record and temporary images leak.
    SLDReleaseTmpImgData(mem, &h->tmp, L, C, 3);
    memFreeEx(mem, param);
    return rc;
}

int32_t SL_NoiseConfigFromImage(SLDenoiserHandle* h, const SLImg* img)
{
    if (!h)
        return SLD_ERR_ARG;
    // No image is not an error: the held estimate stays as it was.
    if (!img)
        return SLD_OK;
    SLDImg s{};
    int32_t L = 0, C = 0;
    int32_t rc = interiorForCall(img, &s, &L, &C);
    if (rc != SLD_OK)
        return rc;
    // SL_Denoise accepts an empty size, but here there would be nothing to estimate from.
    if (s.width <= 0 || s.height <= 0)
        return SLD_ERR_ARG;
    // An estimate made now has no chroma tables. If chroma is turned on later, configCovers
    // rejects it and SL_Denoise estimates again.
    if (chromaOff(h))
        C = 0;
    const SLDLevelCounts levels{L, C};
    rc = SLDNS_CreateFromImage(h->mem, &h->config, &s, &levels);
    if (rc != SLD_OK)
        h->config.channelCount = 0;  // a half-made estimate is not held
    return rc;
}

int32_t SL_NoiseConfigFromMemory(SLDenoiserHandle* h, const void* buffer)
{
    if (!h)
        return SLD_ERR_ARG;
    // Null drops the held estimate. SL_Denoise then estimates from each image and does not keep
    // the result, as it only replaces an estimate that was held.
    if (!buffer) {
        h->config.channelCount = 0;
        return SLD_OK;
    }
    return SLDReadImgNoiseConfigFromMem(buffer, &h->config);
}

// The result belongs to the handle: it is overwritten by the next call and gone once the handle is
// released, so callers copy it and do not free it.
const void* SL_AccessNoiseConfig(SLDenoiserHandle* h)
{
    if (!h)
        return nullptr;
    // Bytes that the save does not write are zero instead of left over from an earlier call.
    std::memset(h->configBuffer, 0, SLD_NOISE_CONFIG_BYTES);
    if (SLDSaveMemFromImgNoiseConfig(h->configBuffer, &h->config) != SLD_OK)
        return nullptr;
    return h->configBuffer;
}

// The outer record counts pitch in bytes and the interior one in samples: with 2-byte samples,
// 1,024 becomes 512. Only the record is copied; both point to the same pixels.
SLDImg SL_TransToInterior(const SLImg* img)
{
    SLDImg out;
    std::memcpy(static_cast<void*>(&out), img, sizeof(SLDImg));
    out.format = SL_MapImgFormat(img->format);
    const auto b = static_cast<int32_t>(SLDFmtBytes(out.format));
    // One-byte samples need no change, and a size of 0 must not reach the division.
    if (b <= 1)
        return out;
    if (SLDFmtPlanar(out.format) && out.p.plane[0]) {
        for (uint32_t i = 0; i < SLDFmtChannels(out.format) && i < 4; ++i)
            out.p.pitch[i] /= b;
    } else {
        out.c.pitch /= b;
    }
    return out;
}

SLImg SL_TransToExterior(const SLDImg* img)
{
    SLImg out;
    std::memcpy(static_cast<void*>(&out), img, sizeof(SLImg));
    out.format = SL_MapImgFormatToExterior(img->format);
    const auto b = static_cast<int32_t>(SLDFmtBytes(img->format));
    if (b <= 1)
        return out;
    if (SLDFmtPlanar(img->format) && img->p.plane[0]) {
        for (uint32_t i = 0; i < SLDFmtChannels(img->format) && i < 4; ++i)
            out.p.pitch[i] *= b;
    } else {
        out.c.pitch *= b;
    }
    return out;
}

// ---------------------------------------------------------------- block-wise estimation

int32_t SL_StartNoiseEst(SLDenoiserHandle* h)
{
    // Throws away blocks gathered so far. New tables are not made here because their shape depends
    // on the format of the first block.
    if (!h)
        return SLD_ERR_ARG;
    if (h->lvTables) {
        ReleaseMultiLVTable(h->mem, h->lvTables);
        memFreeEx(h->mem, h->lvTables);
        h->lvTables = nullptr;
    }
    return SLD_OK;
}

int32_t SL_EstOneBlock(SLDenoiserHandle* h, const SLImg* img, const SLDPoint* offset, const SLDRect* rect)
{
    if (!h || !img || !offset || !rect)
        return SLD_ERR_ARG;
    SLDImg s = SL_TransToInterior(img);
    if (s.format == 0)
        return SLD_ERR_FORMAT;
    int32_t rc = SLDImgChunky2Plannar(&s);
    if (rc != SLD_OK)
        return rc;
    // The first block fixes the shape for the whole series; a chroma setting changed between
    // blocks has no effect on it until the next start.
    if (!h->lvTables) {
        auto* t = static_cast<SLDMultiLVTable*>(memAllocEx(h->mem, sizeof(SLDMultiLVTable)));
        if (!t)
            return SLD_ERR_MEMORY;
        std::memset(static_cast<void*>(t), 0, sizeof(SLDMultiLVTable));
        const int32_t chroma = chromaOff(h) ? 0 : (s.format >= 0x20000000u ? 3 : 4);
        rc = CreateMultiLVTable(t, h->mem, 3, 4, chroma, 8, 6);
        if (rc != SLD_OK) {
            // h->lvTables is set only after success, so a failure leaves it null and the next
            // block tries again.
            memFreeEx(h->mem, t);
            return SLD_ERR_MEMORY;
        }
        h->lvTables = t;
    }
    // Moves the rectangle into the coordinates of the image passed in: left 100 and right 164 with
    // an offset of 96 become 4 and 68.
    const SLDRect moved{rect->left - offset->x, rect->top - offset->y, rect->right - offset->x,
                        rect->bottom - offset->y};
    return EstLVTableFromImg(h->mem, 0, h->lvTables, &moved, &s);
}

int32_t SL_EndNoiseEst(SLDenoiserHandle* h)
{
    // Without at least one accepted block there are no tables to turn into an estimate.
    if (!h || !h->lvTables)
        return SLD_ERR_ARG;
    const SLDMultiLVTable* t = h->lvTables;
    // The config takes its level counts from the gathered tables, not from the current settings,
    // which may have changed since the first block.
    const auto luma = static_cast<uint32_t>(t->channels[0].levelCount);
    const auto chroma = t->channelCount >= 2 ? static_cast<uint32_t>(t->channels[1].levelCount) : 0u;
    SLDInitImgNoiseConfig(&h->config, 3, luma, 8, chroma, 6);
    SLDImgNoiseConfigFromLVTable(&h->config, t, 4915200);
    // Only now, since `t` is the same pointer and was read just above. The null below makes the
    // next block begin a new series.
    ReleaseMultiLVTable(h->mem, h->lvTables);
    memFreeEx(h->mem, h->lvTables);
    h->lvTables = nullptr;
    return SLD_OK;
}

// ---------------------------------------------------------------- image utilities

int32_t SL_CreateImgData(SLDMemCtx mem, SLImg* img, uint32_t publicCode, int32_t width, int32_t height)
{
    if (!img)
        return SLD_ERR_ARG;
    const uint32_t interior = SL_MapImgFormat(publicCode);
    if (interior == 0)
        return SLD_ERR_FORMAT;
    // Created as an interior record and converted at the end, so the caller gets pitches in bytes.
    // On failure *img is left untouched.
    SLDImg t{};
    const int32_t rc = SLDImgCreate(mem, &t, interior, width, height);
    if (rc != SLD_OK)
        return rc;
    *img = SL_TransToExterior(&t);
    return SLD_OK;
}

void SL_ReleaseImgData(SLDMemCtx mem, SLImg* img)
{
    if (!img)
        return;
    // The release works on a converted copy, so the caller's record is cleared separately and
    // keeps no pointers to freed memory.
    SLDImg t = SL_TransToInterior(img);
    SLDImgRelease(mem, &t);
    std::memset(static_cast<void*>(img), 0, sizeof(SLImg));
}

int32_t SL_ImgCpy(const SLImg* src, const SLImg* dst)
{
    if (!src || !dst)
        return SLD_ERR_ARG;
    SLDImg s = SL_TransToInterior(src), d = SL_TransToInterior(dst);
    return SLDImgCpy(&s, &d);
}

int32_t SL_ImgFmtTrans(const SLImg* src, const SLImg* dst)
{
    if (!src || !dst)
        return SLD_ERR_ARG;
    SLDImg s = SL_TransToInterior(src), d = SL_TransToInterior(dst);
    return SLDImgFmtTrans(&s, &d);
}

int32_t SL_ImgOffSet(SLImg* out, const SLImg* img, int32_t x, int32_t y)
{
    if (!out || !img)
        return SLD_ERR_ARG;
    // Works on a copy and writes *out only on success, so `out` may be the same record as `img`.
    SLDImg t = SL_TransToInterior(img);
    const int32_t rc = SLDImgOffset(&t, x, y);
    if (rc == SLD_OK)
        *out = SL_TransToExterior(&t);
    return rc;
}

int64_t SL_MemBytesWhenDenoiseBlk(SLDenoiserHandle* h, int32_t w, int32_t hh, int32_t m)
{
    if (!h)
        return SLD_ERR_ARG;
    SLDPydFltParam p{};
    SL_MakeFltParam(h, &p);
    const int64_t n = SLDTotalMemBytes(w, hh, p.lumaLevels, p.chromaLevels, p.lumaCodes, p.chromaCodes, m, 0x13) + 8192;
    return std::min<int64_t>(n, kMaxMemBytes);
}

int64_t SL_MemBytesWhenNoiseEstBlk(SLDenoiserHandle* h, int32_t w, int32_t hh, int32_t m)
{
    if (!h)
        return SLD_ERR_ARG;
    const int64_t n = SLDMemBytes_NoiseEst(w, hh, 0x13, h->lumaLevels, h->chromaLevels, m, 1) + 8192;
    return std::min<int64_t>(n, kMaxMemBytes);
}

// ---------------------------------------------------------------- public functions

int64_t CreateDenoiseEngine(void** handle)
{
    if (!handle)
        return SLD_ERR_ARG;
    // The caller's handle is null after a failure, never a half-built object.
    SLDenoiserHandle* h = nullptr;
    const int32_t rc = SL_CreateDnoiserHandle(nullptr, &h);
    *handle = rc == SLD_OK ? h : nullptr;
    return rc;
}

void ReleaseDenoieEngine(void* handle)
{
    SL_ReleaseDenoiserHandle(handleOf(handle));
}

int64_t Denoise(void* handle, __tag_IMG_OFFSCREEN* src, __tag_IMG_OFFSCREEN* dst, SLDProgressCallback callback,
                uint64_t user)
{
    // A size or format mismatch is reported as SLD_ERR_SIZE here, ahead of the SLD_ERR_ARG that
    // SL_Denoise would give.
    if (!handle || !src || !dst)
        return SLD_ERR_ARG;
    if (src->width != dst->width || src->height != dst->height || src->format != dst->format)
        return SLD_ERR_SIZE;
    SLImg s{}, d{};
    int32_t rc = offscreenToSL(src, &s);
    if (rc == SLD_OK)
        rc = offscreenToSL(dst, &d);
    if (rc != SLD_OK)
        return rc;
    return SL_Denoise(handleOf(handle), &s, &d, callback, user);
}

int64_t SetDenoiserType(void* handle, int32_t kind)
{
    if (kind != 0 && kind != 1)
        return SLD_ERR_TYPE;
    // Kind 1 selects type 6, the type a new handle starts with. As in the Set functions below, the
    // inner setter's result is dropped, so a null handle changes nothing and still returns SLD_OK.
    SL_SetDenoiserType(handleOf(handle), kind == 0 ? 4 : 6);
    return SLD_OK;
}

int64_t SetDenoiseLuminLevel(void* handle, int32_t level)
{
    int32_t denoise = 0, noise = 0;
    mapStrength(level, 80, &denoise, &noise);
    SL_SetDenoiseLevel(handleOf(handle), denoise, 0);
    SL_SetNoiseLevel(handleOf(handle), noise, 0);
    return SLD_OK;
}

// Level 0 sets the chroma denoise level to 0, so SL_Denoise copies chroma instead of filtering it.
int64_t SetDenoiseColorLevel(void* handle, int32_t level)
{
    int32_t denoise = 0, noise = 0;
    mapStrength(level, 90, &denoise, &noise);
    SL_SetDenoiseLevel(handleOf(handle), denoise, 1);
    SL_SetNoiseLevel(handleOf(handle), noise, 1);
    return SLD_OK;
}

int64_t SetDenoiseLevel(void* handle, int32_t level)
{
    SetDenoiseLuminLevel(handle, level);
    SetDenoiseColorLevel(handle, level);
    return SLD_OK;
}

int64_t SetDenoiseSharpLevel(void* handle, int32_t level)
{
    // Luma only. 50 gives the default sharpLevel 20 and 100 gives 40.
    SL_SetSharpLevel(handleOf(handle), std::clamp(level, 0, 100) * 20 / 50, 0);
    return SLD_OK;
}

int64_t UpdateNoiseConfig(void* handle, const void* config)
{
    if (!handle)
        return SLD_ERR_ARG;
    return SL_NoiseConfigFromMemory(handleOf(handle), config);
}

int64_t NoiseEstimation(void* handle, __tag_IMG_OFFSCREEN* img, void* config)
{
    if (!handle || !img)
        return SLD_ERR_ARG;
    SLImg s{};
    int32_t rc = offscreenToSL(img, &s);
    if (rc != SLD_OK)
        return rc;
    // The estimate stays on the handle for later Denoise calls, even if the caller passes no
    // `config` to receive a copy.
    rc = SL_NoiseConfigFromImage(handleOf(handle), &s);
    if (rc != SLD_OK || !config)
        return rc;
    const void* saved = SL_AccessNoiseConfig(handleOf(handle));
    if (!saved)
        return SLD_ERR_FAIL;
    // `config` must have room for SLD_NOISE_CONFIG_BYTES bytes; the full size is copied however
    // few levels were estimated.
    std::memcpy(config, saved, SLD_NOISE_CONFIG_BYTES);
    return SLD_OK;
}
