/*
 * Measures how strong the noise in an image is at each brightness and keeps the result as byte
 * tables, one per channel and pyramid level. Estimation cuts the image into blocks, builds a
 * pyramid for each, and counts 8x8 windows by brightness and local variance in histograms shared
 * by the blocks. After the last block, the histogram peaks are fitted or scaled into the tables.
 * SLDCreateImgNoiseConfig must have set up the table storage first, since the other functions work
 * inside it. Tables can also be scaled, raised to a minimum, or moved through a flat byte record.
 * Two helpers at the end repair byte lists in which 255 marks a missing value.
 */
#include "engines/denoise/SLDNoise.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Writes the lowest byte first whatever the host byte order, so that a saved record reads back the
// same on another machine through getU32.
void putU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t getU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

// ---------------------------------------------------------------- configuration

int32_t SLDCreateImgNoiseConfig(SLDMemCtx mem, SLDImgNoiseConfig* cfg)
{
    if (!cfg)
        return SLD_ERR_ARG;
    // The config is emptied before allocating, so after a memory error it holds no pointers and
    // SLDReleaseImgNoiseConfig returns at once.
    cfg->channels = nullptr;
    cfg->channelCount = 0;
    const size_t nLevels = SLD_NOISE_MAX_CHANNELS * SLD_NOISE_MAX_LEVELS;
    auto* ch = static_cast<SLDChannelNoise*>(memAllocEx(mem, sizeof(SLDChannelNoise) * SLD_NOISE_MAX_CHANNELS));
    auto* lv = static_cast<SLDNoiseTable*>(memAllocEx(mem, sizeof(SLDNoiseTable) * nLevels));
    auto* tables = static_cast<uint8_t*>(memAllocEx(mem, nLevels * 256));
    if (!ch || !lv || !tables) {
        memFreeEx(mem, ch);
        memFreeEx(mem, lv);
        memFreeEx(mem, tables);
        return SLD_ERR_MEMORY;
    }
    std::memset(tables, 0, nLevels * 256);
    for (uint32_t c = 0; c < SLD_NOISE_MAX_CHANNELS; ++c) {
        // Each channel gets its own slice of the shared level array, and each level its own 256
        // bytes of the shared table block. Channel 0, level 0 therefore holds the start address of
        // both allocations, which the release relies on.
        ch[c].levels = lv + c * SLD_NOISE_MAX_LEVELS;
        ch[c].levelCount = SLD_NOISE_MAX_LEVELS;
        for (uint32_t l = 0; l < SLD_NOISE_MAX_LEVELS; ++l) {
            SLDNoiseTable& t = ch[c].levels[l];
            t.log2Len = 8;
            t.levelIndex = static_cast<int32_t>(l);
            t.table = tables + (c * SLD_NOISE_MAX_LEVELS + l) * 256;
        }
    }
    cfg->channels = ch;
    cfg->channelCount = SLD_NOISE_MAX_CHANNELS;
    return SLD_OK;
}

// Frees tables, then levels, then channels, because each pointer is read through the next one. The
// order cannot be turned round. It also works after SLDInitImgNoiseConfig has lowered the counts,
// since that leaves the pointers alone.
void SLDReleaseImgNoiseConfig(SLDMemCtx mem, SLDImgNoiseConfig* cfg)
{
    if (!cfg || !cfg->channels)
        return;
    // Tables and level records were allocated in one piece each.
    memFreeEx(mem, cfg->channels[0].levels[0].table);
    memFreeEx(mem, cfg->channels[0].levels);
    memFreeEx(mem, cfg->channels);
    cfg->channels = nullptr;
    cfg->channelCount = 0;
}

// Sets counts and table lengths only; the table bytes keep their old contents until an estimate or
// a read fills them. Channel 0 takes the luma settings and the remaining channels share the chroma
// ones. Counts above the maximum are cut to it, because storage was laid out for that many.
void SLDInitImgNoiseConfig(SLDImgNoiseConfig* cfg, uint32_t channels, uint32_t lumaLevels, int32_t lumaLog2,
                           uint32_t chromaLevels, int32_t chromaLog2)
{
    if (!cfg || !cfg->channels)
        return;
    cfg->channelCount = std::min<uint32_t>(channels, SLD_NOISE_MAX_CHANNELS);
    for (uint32_t c = 0; c < cfg->channelCount; ++c) {
        SLDChannelNoise& ch = cfg->channels[c];
        ch.levelCount = std::min<uint32_t>(c == 0 ? lumaLevels : chromaLevels, SLD_NOISE_MAX_LEVELS);
        for (uint32_t l = 0; l < ch.levelCount; ++l) {
            ch.levels[l].log2Len = std::min<int32_t>(c == 0 ? lumaLog2 : chromaLog2, SLD_NOISE_MAX_LOG2);
            ch.levels[l].levelIndex = static_cast<int32_t>(l);
        }
    }
}

// Copies table contents into storage that dst must already own, so the two configs stay
// independent. Only the used part of each table, 1 << log2Len bytes, is copied.
int32_t SLDCpyImgNoiseConfig(const SLDImgNoiseConfig* src, SLDImgNoiseConfig* dst)
{
    if (!src || !dst || !dst->channels)
        return SLD_ERR_ARG;
    dst->channelCount = std::min<uint32_t>(src->channelCount, SLD_NOISE_MAX_CHANNELS);
    for (uint32_t c = 0; c < dst->channelCount; ++c) {
        const SLDChannelNoise& s = src->channels[c];
        SLDChannelNoise& d = dst->channels[c];
        d.levelCount = std::min<uint32_t>(s.levelCount, SLD_NOISE_MAX_LEVELS);
        for (uint32_t l = 0; l < d.levelCount; ++l) {
            d.levels[l].log2Len = s.levels[l].log2Len;
            d.levels[l].levelIndex = s.levels[l].levelIndex;
            std::memcpy(d.levels[l].table, s.levels[l].table, static_cast<size_t>(1) << s.levels[l].log2Len);
        }
    }
    return SLD_OK;
}

// Size of the flat record: 4 bytes for the channel count, 4 per channel for its level count, and 8
// per level plus the table bytes. One channel with one level of log2Len 8 gives 4 + 4 + 8 + 256 =
// 272. This must stay in step with the layout the save function writes.
size_t SLDNoiseConfigBytes(const SLDImgNoiseConfig* cfg)
{
    size_t n = 4;
    if (!cfg)
        return n;
    for (uint32_t c = 0; c < cfg->channelCount; ++c) {
        n += 4;
        for (uint32_t l = 0; l < cfg->channels[c].levelCount; ++l)
            n += 8 + (static_cast<size_t>(1) << cfg->channels[c].levels[l].log2Len);
    }
    return n;
}

int32_t SLDSaveMemFromImgNoiseConfig(void* buffer, const SLDImgNoiseConfig* cfg)
{
    if (!buffer || !cfg)
        return SLD_ERR_ARG;
    // The buffer size is not passed in, so the record is held to SLD_NOISE_CONFIG_BYTES, the same
    // limit SLDReadImgNoiseConfigFromMem uses. A buffer of that size is therefore big enough for
    // whatever passes this test.
    if (SLDNoiseConfigBytes(cfg) > SLD_NOISE_CONFIG_BYTES)
        return SLD_ERR_ARG;
    auto* p = static_cast<uint8_t*>(buffer);
    putU32(p, cfg->channelCount);
    p += 4;
    for (uint32_t c = 0; c < cfg->channelCount; ++c) {
        const SLDChannelNoise& ch = cfg->channels[c];
        putU32(p, ch.levelCount);
        p += 4;
        for (uint32_t l = 0; l < ch.levelCount; ++l) {
            const SLDNoiseTable& t = ch.levels[l];
            putU32(p, static_cast<uint32_t>(t.log2Len));
            putU32(p + 4, static_cast<uint32_t>(t.levelIndex));
            p += 8;
            const size_t len = static_cast<size_t>(1) << t.log2Len;
            std::memcpy(p, t.table, len);
            p += len;
        }
    }
    return SLD_OK;
}

int32_t SLDReadImgNoiseConfigFromMem(const void* buffer, SLDImgNoiseConfig* cfg)
{
    return SLDReadImgNoiseConfigFromMemEx(buffer, SLD_NOISE_CONFIG_BYTES, cfg);
}

int32_t SLDReadImgNoiseConfigFromMemEx(const void* buffer, size_t size, SLDImgNoiseConfig* cfg)
{
    if (!buffer || !cfg || !cfg->channels || size < 4)
        return SLD_ERR_ARG;
    const auto* base = static_cast<const uint8_t*>(buffer);
    const uint32_t channels = getU32(base);
    // A zero channel count is a valid empty record; the level data already in the config is left
    // as it was.
    if (channels == 0) {
        cfg->channelCount = 0;
        return SLD_OK;
    }
    if (channels > SLD_NOISE_MAX_CHANNELS)
        return SLD_ERR_ARG;
    // Check the whole record before anything is written.
    size_t off = 4;
    // This first pass only walks the lengths. An error here returns with the config unchanged, and
    // the second pass can copy without bounds checks because it follows the same offsets.
    for (uint32_t c = 0; c < channels; ++c) {
        if (off + 4 > size)
            return SLD_ERR_ARG;
        const uint32_t levels = getU32(base + off);
        off += 4;
        if (levels > SLD_NOISE_MAX_LEVELS)
            return SLD_ERR_ARG;
        for (uint32_t l = 0; l < levels; ++l) {
            if (off + 8 > size)
                return SLD_ERR_ARG;
            const uint32_t g = getU32(base + off);
            const uint32_t index = getU32(base + off + 4);
            // The comparison is unsigned, so a negative value in the record appears as a huge
            // number and is refused. It has to come before the shift below, which uses g as its
            // count.
            if (g > SLD_NOISE_MAX_LOG2 || index >= SLD_NOISE_MAX_LEVELS)
                return SLD_ERR_ARG;
            off += 8 + (static_cast<size_t>(1) << g);
            if (off > size)
                return SLD_ERR_ARG;
        }
    }
    off = 4;
    cfg->channelCount = channels;
    for (uint32_t c = 0; c < channels; ++c) {
        SLDChannelNoise& ch = cfg->channels[c];
        ch.levelCount = getU32(base + off);
        off += 4;
        for (uint32_t l = 0; l < ch.levelCount; ++l) {
            SLDNoiseTable& t = ch.levels[l];
            t.log2Len = static_cast<int32_t>(getU32(base + off));
            t.levelIndex = static_cast<int32_t>(getU32(base + off + 4));
            off += 8;
            const size_t len = static_cast<size_t>(1) << t.log2Len;
            std::memcpy(t.table, base + off, len);
            off += len;
        }
    }
    return SLD_OK;
}

// Scales the tables by fixed-point factors in which 256 means 1.0, one factor per level. Entry 10
// with factor 384 gives (3840 + 128) >> 8 = 15, the 128 being there for rounding. Each factor
// array needs an entry for every level in use.
void SLDTuneNoiseConfig(SLDImgNoiseConfig* cfg, const int32_t* lumaFactors, const int32_t* chromaFactors)
{
    if (!cfg || !cfg->channels || !lumaFactors || !chromaFactors)
        return;
    for (uint32_t c = 0; c < cfg->channelCount; ++c) {
        const int32_t* f = c == 0 ? lumaFactors : chromaFactors;
        SLDChannelNoise& ch = cfg->channels[c];
        for (uint32_t l = 0; l < ch.levelCount && l < SLD_NOISE_MAX_LEVELS; ++l) {
            const uint32_t fk = static_cast<uint32_t>(f[l]);
            SLDNoiseTable& t = ch.levels[l];
            const size_t len = static_cast<size_t>(1) << t.log2Len;
            for (size_t i = 0; i < len; ++i) {
                const uint32_t e = t.table[i];
                uint64_t v = static_cast<uint64_t>(fk) * e + 128;
                // Multiplying can never lift a zero entry, so a factor above 1.0 adds a little
                // instead. Factor 512 turns 0 into (512 - 128) >> 8 = 1, while 300 still leaves 0,
                // since 172 >> 8 is 0.
                if (e == 0 && fk > 256)
                    v = fk - 128;
                t.table[i] = v > 65535 ? 255 : static_cast<uint8_t>(std::min<uint64_t>(v >> 8, 255));
            }
        }
    }
}

// Raises entries below the minimum and leaves higher ones alone. The minimum is first limited to
// 0..255 so that it fits a table byte; a minimum of 0 changes nothing.
void SLDSetMinNoiseConfig(SLDImgNoiseConfig* cfg, int32_t minimum)
{
    if (!cfg || !cfg->channels)
        return;
    const uint8_t m = static_cast<uint8_t>(std::clamp(minimum, 0, 255));
    for (uint32_t c = 0; c < cfg->channelCount; ++c)
        for (uint32_t l = 0; l < cfg->channels[c].levelCount; ++l) {
            SLDNoiseTable& t = cfg->channels[c].levels[l];
            if (t.log2Len == 31)
                continue;
            const size_t len = static_cast<size_t>(1) << t.log2Len;
            for (size_t i = 0; i < len; ++i)
                t.table[i] = std::max(t.table[i], m);
        }
}

// There is no built-in config, so the result is null. SLDReadImgNoiseConfigFromMem answers a null
// buffer with SLD_ERR_ARG.
const void* SLDReadDefNoiseConfig()
{
    return nullptr;
}

// ---------------------------------------------------------------- LV tables

int32_t CreateMultiLVTable(SLDMultiLVTable* table, SLDMemCtx mem, int32_t channels, int32_t lumaLevels,
                           int32_t chromaLevels, int32_t c, int32_t v)
{
    if (!table || channels <= 0)
        return SLD_ERR_ARG;
    table->channels = static_cast<SLDChannelLV*>(memAllocEx(mem, sizeof(SLDChannelLV) * channels));
    if (!table->channels)
        return SLD_ERR_MEMORY;
    // Zeroing gives the channels not yet reached a null levels pointer, which lets
    // ReleaseMultiLVTable clean up a table that is only partly built.
    std::memset(table->channels, 0, sizeof(SLDChannelLV) * channels);
    table->channelCount = channels;
    // Each level is a grid of 1 << c brightness rows by 1 << v variance columns. With c = 8 and v
    // = 6 that is 256 x 64 = 16384 counters.
    const size_t cellsPerLevel = static_cast<size_t>(1) << (c + v);
    for (int32_t ch = 0; ch < channels; ++ch) {
        const int32_t n = std::max(0, ch == 0 ? lumaLevels : chromaLevels);
        SLDChannelLV& cl = table->channels[ch];
        cl.levelCount = n;
        if (n == 0)
            continue;
        cl.levels = static_cast<SLDLVTable*>(memAllocEx(mem, sizeof(SLDLVTable) * n));
        auto* cells = static_cast<uint32_t*>(memAllocEx(mem, sizeof(uint32_t) * cellsPerLevel * n));
        if (!cl.levels || !cells) {
            memFreeEx(mem, cells);
            memFreeEx(mem, cl.levels);
            // This channel's memory has just been freed, so the pointer must be cleared before the
            // release below, which would otherwise free it a second time.
            cl.levels = nullptr;
            cl.levelCount = 0;
            ReleaseMultiLVTable(mem, table);
            return SLD_ERR_MEMORY;
        }
        // Blocks add to these counters with increments, so they have to start at zero.
        std::memset(cells, 0, sizeof(uint32_t) * cellsPerLevel * n);
        for (int32_t l = 0; l < n; ++l)
            cl.levels[l] = SLDLVTable{cells + cellsPerLevel * l, c, v};
    }
    return SLD_OK;
}

void ReleaseMultiLVTable(SLDMemCtx mem, SLDMultiLVTable* table)
{
    if (!table || !table->channels)
        return;
    for (int32_t ch = 0; ch < table->channelCount; ++ch) {
        SLDChannelLV& cl = table->channels[ch];
        if (cl.levels) {
            // The cells of a channel's levels are one allocation that starts at level 0. Its
            // address is read from the level array, so the cells must go before that array.
            memFreeEx(mem, cl.levels[0].cells);
            memFreeEx(mem, cl.levels);
        }
    }
    memFreeEx(mem, table->channels);
    table->channels = nullptr;
    table->channelCount = 0;
}

// Adds one histogram to another, cell by cell. The source must have the same c and v as dst,
// because only dst's sizes are used to walk both.
void AddLVTable(SLDLVTable* dst, const uint32_t* cells)
{
    if (!dst || !cells || dst->c + dst->v == 31)
        return;
    const size_t n = static_cast<size_t>(1) << (dst->c + dst->v);
    for (size_t i = 0; i < n; ++i)
        dst->cells[i] += cells[i];
}

// ---------------------------------------------------------------- estimation

int64_t SLDMemBytes_NoiseEst(int32_t w, int32_t h, uint32_t format, int32_t L, int32_t C, int32_t margin,
                             int32_t threads)
{
    // Estimates the working memory for a w x h block: histograms, pyramid planes with their
    // margins, and integral images. EstLVTableFromImg uses the figure to choose a block size, so
    // it should be kept in line with what the estimation allocates.
    const int32_t m = std::min(margin, 4 << std::max({L, C, 0}));
    int64_t total = static_cast<int64_t>(L + 2 * C) * 32768;
    auto term = [&](int32_t i) {
        // The margin shrinks with the level but is counted as at least 8 samples for both sides
        // together. With m = 16, level 1 of a block 512 rows high counts 16 + 256 = 272 rows.
        const int64_t e = std::max(8, 2 * (m >> i));
        return (e + (h >> i)) * alignMemLength(static_cast<int32_t>(e + (w >> i)));
    };
    for (int32_t i = 0; i <= L; ++i)
        total += term(i);
    if (C >= 0) {
        const uint32_t top = SLDFmtTopByte(format & ~0x10000000u);
        const uint32_t family = SLDFmtFamily(format);
        int64_t chroma = 0;
        for (int32_t i = 0; i <= C; ++i)
            chroma += term(i);
        // The sum so far is one chroma plane at full size. Two planes halved in both directions
        // come to half of that, two full planes to double, and two planes halved in one direction
        // to just the same, so that case needs no change.
        if (top == 0x20 || family == 2)
            chroma /= 2;
        else if (family == 0)
            chroma *= 2;
        total += chroma;
    }
    // The 6 bytes per sample are the uint16 sum and the uint32 square that EstLVTableFromBlock
    // keeps, counted once per thread.
    const int64_t integral = static_cast<int64_t>(threads) * alignMemLength(w + 16) * (h + 16) * 6;
    if (integral > 0)
        total += integral;
    return total;
}

// Sets the config to the image's channel count and the requested levels, with 256-entry tables,
// then estimates them. Negative level counts are treated as zero.
int32_t SLDNS_CreateFromImage(SLDMemCtx mem, SLDImgNoiseConfig* cfg, SLDImg* img, const SLDLevelCounts* levels)
{
    if (!cfg || !img || !levels)
        return SLD_ERR_ARG;
    SLDInitImgNoiseConfig(cfg, SLDFmtChannels(img->format), static_cast<uint32_t>(std::max(0, levels->luma)), 8,
                          static_cast<uint32_t>(std::max(0, levels->chroma)), 8);
    return SLDEstImgNoiseConfig(mem, 0, cfg, img);
}

// Gathers histograms of 256 brightness by 64 variance classes for the whole image, then turns them
// into tables. The tables are written only if every block succeeded, so an error leaves them as
// they were, and the histograms are freed either way. The level count of channel 1 stands for all
// chroma channels.
int32_t SLDEstImgNoiseConfig(SLDMemCtx mem, int32_t, SLDImgNoiseConfig* cfg, SLDImg* img)
{
    if (!cfg || !img || !cfg->channels)
        return SLD_ERR_ARG;
    if (cfg->channelCount == 0)
        return SLD_OK;
    const int32_t chromaLevels = cfg->channelCount > 1 ? static_cast<int32_t>(cfg->channels[1].levelCount) : 0;
    SLDMultiLVTable table{};
    int32_t rc = CreateMultiLVTable(&table, mem, static_cast<int32_t>(cfg->channelCount),
                                    static_cast<int32_t>(cfg->channels[0].levelCount), chromaLevels, 8, 6);
    if (rc != SLD_OK)
        return rc;
    const SLDRect all = ImgRect(img->width, img->height);
    rc = EstLVTableFromImg(mem, 0, &table, &all, img);
    if (rc == SLD_OK)
        SLDImgNoiseConfigFromLVTable(cfg, &table, static_cast<int64_t>(img->width) * img->height);
    ReleaseMultiLVTable(mem, &table);
    return rc;
}

int32_t EstLVTableFromImg(SLDMemCtx mem, int32_t, SLDMultiLVTable* table, const SLDRect* rect, SLDImg* img)
{
    if (!table || !rect || !img || table->channelCount < 1)
        return SLD_ERR_ARG;
    const uint32_t F = img->format;
    const int32_t L = table->channels[0].levelCount;
    const int32_t Cp = SLDFmtChannels(F) > 1 && table->channelCount > 1 ? table->channels[1].levelCount : -1;
    const int32_t s = std::max(L, Cp);
    const int32_t u = 1 << s;
    // Block sides are kept to multiples of u, the reduction at the coarsest level, so that blocks
    // start on that level's grid as measured from the rectangle's corner. With s = 3, a width of
    // 1001 becomes 1008.
    auto roundUp = [u](int32_t v) { return (v + u - 1) / u * u; };
    int32_t bw = roundUp(rect->right - rect->left);
    int32_t bh = roundUp(rect->bottom - rect->top);
    // Cuts the longer side by one step of u until the estimate fits the memory limit. The loop
    // ends because the longer side is still above u whenever the break is not taken; a block of u
    // x u is accepted whatever it costs.
    while (SLDMemBytes_NoiseEst(bw, bh, F, L, Cp, 4 << s, 4) > 3538944) {
        if (bw <= u && bh <= u)
            break;
        if (bh >= bw)
            bh = roundUp(std::max(u, bh - u));
        else
            bw = roundUp(std::max(u, bw - u));
    }
    for (int32_t y = rect->top; y < rect->bottom; y += bh) {
        for (int32_t x = rect->left; x < rect->right; x += bw) {
            const SLDRect blk{x, y, std::min({x + bw, rect->right, img->width}),
                              std::min({y + bh, rect->bottom, img->height})};
            if (blk.left >= blk.right || blk.top >= blk.bottom)
                continue;
            // Counts add up in the same table from block to block. After an error the counts of
            // earlier blocks remain in it, so the caller should discard the table.
            const int32_t rc = EstMultiLVTableFromBlock(mem, 0, table, &blk, img);
            if (rc != SLD_OK)
                return rc;
        }
    }
    return SLD_OK;
}

int32_t EstMultiLVTableFromBlock(SLDMemCtx mem, int32_t, SLDMultiLVTable* table, const SLDRect* block, SLDImg* img)
{
    if (!table || !block || !img)
        return SLD_ERR_ARG;
    const uint32_t F = img->format;
    const int32_t planes = std::min<int32_t>(static_cast<int32_t>(SLDFmtChannels(F)), table->channelCount);
    const int32_t L = table->channels[0].levelCount;
    const int32_t C = planes >= 2 ? table->channels[1].levelCount : 0;
    // One pyramid level more than there are tables is needed, because the detail of level j lies
    // between levels j and j + 1. The extra level at the end is the residual.
    const int32_t lumaLevels = L + 1;
    const int32_t chromaLevels = planes >= 2 && C > 0 ? C + 1 : 0;
    // Sized to leave 4 samples at the coarsest level, the reach of the 8x8 window. With 4 levels,
    // m = 32 and 32 >> 3 = 4. Near an image edge the margin is cut to what the image has; a
    // negative one means the block lies outside the image.
    const int32_t m = 4 << (std::max(lumaLevels, chromaLevels) - 1);
    const SLDRect margins{std::min(m, block->left), std::min(m, block->top), std::min(m, img->width - block->right),
                          std::min(m, img->height - block->bottom)};
    if (margins.left < 0 || margins.top < 0 || margins.right < 0 || margins.bottom < 0)
        return SLD_ERR_ARG;
    const SLDSize bs{block->right - block->left, block->bottom - block->top};
    const SLDRect detail = SetRectExt(4);
    // Only the sample type bits are replaced, so the pyramid works in 8 bits whatever the depth of
    // the image, while the plane layout is kept.
    const uint32_t fmt = (F & ~0xFF0u) | SLD_SAMPLE_U8;
    SLDImgPyramid ipb{};
    int32_t rc = IPB_Create(mem, &ipb, fmt, img->width, img->height, &bs, &margins, &detail, lumaLevels, chromaLevels,
                            1);
    if (rc == SLD_OK && (ipb.planeCount < 1 || !ipb.pyramids || ipb.pyramids[0].levelCount < 1))
        rc = SLD_ERR_FAIL;
    if (rc == SLD_OK) {
        IPB_SetPosEx(&ipb, block->left, block->top, bs.width, bs.height, img->width, img->height);
        rc = IPB_UpdateBlock(&ipb, img, 1);
    }
    if (rc == SLD_OK)
        rc = IPB_Analysis(mem, &ipb);
    if (rc != SLD_OK) {
        IPB_Release(mem, &ipb);
        // A lack of memory is passed on as such; other errors are reported as a general failure.
        return rc == SLD_ERR_MEMORY ? rc : SLD_ERR_FAIL;
    }
    // Brightness is read from the coarsest luma level for every channel and level, since most
    // noise is averaged out there and a window's class does not depend on its own noise.
    const SLDCBlock* residual = &ipb.pyramids[0].levels[lumaLevels - 1];
    // Tells how chroma is reduced against luma: 2 in both directions, 1 in width only, 0 not at
    // all.
    const int32_t red = SLDFmtTopByte(F & ~0x10000000u) == 0x20 || SLDFmtFamily(F) == 2 ? 2
                        : SLDFmtFamily(F) == 1                                          ? 1
                                                                                        : 0;
    for (int32_t p = 0; p < ipb.planeCount && p < planes; ++p) {
        const SLDPyramid& pyd = ipb.pyramids[p];
        const SLDChannelLV& cl = table->channels[p];
        for (int32_t j = 0; j + 1 < pyd.levelCount && j < cl.levelCount; ++j) {
            // Number of halvings from level j down to the residual. Chroma that is already reduced
            // needs one less. With L = 3 and j = 1, luma shifts by 2 and chroma halved in both
            // directions by 1. Chroma levels coarser than the residual would go negative, so the
            // call limits the shift to 0.
            int32_t xs = L - j, ys = L - j;
            if (p > 0) {
                if (red >= 1)
                    xs = L - j - 1;
                if (red >= 2)
                    ys = L - j - 1;
            }
            EstLVTableFromBlock(mem, &cl.levels[j], &pyd.details[j], residual, j, std::max(0, xs), std::max(0, ys));
        }
    }
    IPB_Release(mem, &ipb);
    return SLD_OK;
}

// Moves an 8x8 window over the detail level and, for each position, adds one to the cell for its
// brightness and variance. Integral images give each window's sum and sum of squares from four
// corner values, so the cost per position does not depend on the window size.
int32_t EstLVTableFromBlock(SLDMemCtx mem, SLDLVTable* lv, const SLDCBlock* level, const SLDCBlock* lowpass,
                            int32_t levelIndex, int32_t xShift, int32_t yShift)
{
    if (!lv || !level || !lowpass || !lv->cells)
        return SLD_ERR_ARG;
    // The window at x covers x - 4 to x + 3, so positions closer than 4 samples to the edge are
    // left out, as are those in a wider margin. Margin samples still serve as window content. A
    // level too small for any window adds nothing and is no error.
    const int32_t vx0 = std::max(level->left, 4);
    const int32_t vx1 = level->width - std::max(level->right, 4);
    const int32_t vy0 = std::max(level->top, 4);
    const int32_t vy1 = level->height - std::max(level->bottom, 4);
    if (vx0 >= vx1 || vy0 >= vy1)
        return SLD_OK;
    const int32_t iw = vx1 - vx0 + 8;
    const int32_t ih = vy1 - vy0 + 8;
    // The extra column and row hold the border of the integral, so that windows touching the first
    // row or column use the same four-corner formula.
    const int32_t stride = iw + 1;
    const size_t n = static_cast<size_t>(stride) * (ih + 1);
    auto* sums = static_cast<uint16_t*>(memAllocEx(mem, n * sizeof(uint16_t)));
    auto* squares = static_cast<uint32_t*>(memAllocEx(mem, n * sizeof(uint32_t)));
    if (!sums || !squares) {
        // Working memory missing: the level block is skipped.
        memFreeEx(mem, sums);
        memFreeEx(mem, squares);
        return SLD_OK;
    }
    const bool isSigned = SLDFmtSample(level->format) == SLD_SAMPLE_I8;
    SLDIntegral(level->data + static_cast<ptrdiff_t>(vy0 - 4) * level->pitch + (vx0 - 4), level->pitch,
                isSigned ? SLD_SAMPLE_I8 : SLD_SAMPLE_U8, sums, squares, stride, iw, ih);
    const int32_t k = (isSigned ? 12 : 15) - levelIndex;
    const int32_t vcells = 1 << lv->v;
    // Keeps the top c bits of the sample as its brightness class. With one byte per sample and c =
    // 8 the shift is 0 and the class is the sample itself.
    const int32_t bshift = 8 * static_cast<int32_t>(std::max(1u, SLDFmtBytes(lowpass->format))) - lv->c;
    const int32_t lpW = lowpass->width, lpH = lowpass->height;
    for (int32_t y = vy0; y < vy1; ++y) {
        const int32_t r = y - vy0;  // window rows r .. r + 7 of the integral
        const uint16_t* s0 = sums + static_cast<ptrdiff_t>(r) * stride;
        const uint16_t* s8 = s0 + 8 * stride;
        const uint32_t* q0 = squares + static_cast<ptrdiff_t>(r) * stride;
        const uint32_t* q8 = q0 + 8 * stride;
        const int32_t ly = std::min(lpH - 1, lowpass->top + ((y - vy0) >> yShift));
        const uint8_t* lrow = lowpass->data + static_cast<ptrdiff_t>(ly) * lowpass->pitch;
        for (int32_t x = vx0; x < vx1; ++x) {
            const int32_t c = x - vx0;
            // The 16-bit sums may wrap around over a large block, but the difference of the
            // corners is still right, because a window total fits: at most 64 x 255 = 16320
            // unsigned, and -8192 to 8128 signed.
            const uint16_t su = static_cast<uint16_t>(s8[c + 8] - s0[c + 8] - s8[c] + s0[c]);
            const int64_t S = isSigned ? static_cast<int16_t>(su) : su;
            const int64_t Q = static_cast<int64_t>(q8[c + 8] - q0[c + 8] - q8[c] + q0[c]);
            // 64 * Q - S * S is 4096 times the window's variance. For signed data at level 0 the
            // shift of 12 undoes this, so variance 5 lands in class 5. Each further level shifts
            // by one less and doubles the scale: the same variance at level 2 gives 20.
            int64_t var = (64 * Q - S * S) >> k;
            if (var < 0)
                continue;
            // Windows beyond the variance range count in the last class, so
            // that noise stronger than the range reads as the range's top
            // instead of as no noise at all.
            if (var >= vcells)
                var = vcells - 1;
            const int32_t lx = std::min(lpW - 1, lowpass->left + ((x - vx0) >> xShift));
            const int32_t b = lrow[lx] >> bshift;
            ++lv->cells[(static_cast<size_t>(b) << lv->v) + static_cast<size_t>(var)];
        }
    }
    memFreeEx(mem, sums);
    memFreeEx(mem, squares);
    return SLD_OK;
}

// Finds the first clear peak of a histogram row, not the highest one overall, so a weaker peak at
// low variance wins over a larger one caused by image texture. Returns the class and its count; an
// empty result gives 0 for both.
int32_t _GetNoiseMode(const uint32_t* row, int32_t cells, uint32_t* count)
{
    int32_t k = 0;
    const int32_t first = std::min(11, cells);
    for (int32_t i = 1; i < first; ++i)
        if (row[i] > row[k])
            k = i;
    // A peak in classes 0 to 4 has fewer than five neighbours on its left and can never be the
    // centre of the sliding window below, so it is tested separately.
    if (k <= 4 && row[k] != 0) {
        *count = row[k];
        return k;
    }
    const int32_t lastStart = std::max(0, cells - 11);
    int32_t mode = std::min(lastStart + 5, cells - 1);
    bool found = false;
    uint32_t tailMax = 0;
    for (int32_t j = 0; j <= lastStart; ++j) {
        const int32_t end = std::min(cells, j + 11);
        uint32_t mx = 0;
        for (int32_t i = j; i < end; ++i)
            mx = std::max(mx, row[i]);
        tailMax = mx;
        // Accepts the first class that is the maximum of the 11 classes centred on it. Should none
        // qualify, tailMax is left holding the maximum of the last window, which the test after
        // the loop needs.
        if (j + 5 < cells && row[j + 5] == mx && mx != 0) {
            mode = j + 5;
            found = true;
            break;
        }
    }
    // No peak inside the range: a row whose windows pile up in the last
    // class (all beyond the range) has its mode there.
    if (!found && cells > 11 && row[cells - 1] != 0 && row[cells - 1] == tailMax)
        mode = cells - 1;
    *count = row[mode];
    return *count == 0 ? 0 : mode;
}

namespace {

// Raises the zeros before the first non-zero entry to 1, so dark tones do not read as free of
// noise. Later zeros stay, and an all-zero table stays zero, which marks a level without an
// estimate.
void finishTable(SLDNoiseTable* level)
{
    const size_t len = static_cast<size_t>(1) << level->log2Len;
    size_t firstNonZero = len;
    for (size_t i = 0; i < len; ++i)
        if (level->table[i] != 0) {
            firstNonZero = i;
            break;
        }
    if (firstNonZero == len)
        return;
    for (size_t i = 0; i < firstNonZero; ++i)
        level->table[i] = 1;
}

// Brightness class of table entry i.
inline int32_t brightnessOf(size_t i, int32_t g, int32_t c)
{
    // With g = 8 and c = 6, entry 10 falls in class 2; with g = 6 and c = 8, entry 10 maps to
    // class 40.
    return g >= c ? static_cast<int32_t>(i >> (g - c)) : static_cast<int32_t>(i << (c - g));
}

} // namespace

// Turns one histogram into one table. With a reference, that table's curve is scaled to fit this
// level; without one, a curve is fitted to the level's own modes. A table with a single entry just
// takes the highest cell of the first row, kept within 1..255.
void SLDNoiseConfigFromLVTable(SLDNoiseTable* level, const SLDLVTable* lv, const SLDNoiseTable* reference)
{
    if (!level || !lv || !level->table || !lv->cells)
        return;
    const int32_t g = level->log2Len;
    const size_t len = static_cast<size_t>(1) << g;
    const int32_t vcells = 1 << lv->v;
    if (g == 0) {
        const uint32_t* row = lv->cells;
        int32_t k = 0;
        for (int32_t i = 1; i < vcells; ++i)
            if (row[i] > row[k])
                k = i;
        level->table[0] = static_cast<uint8_t>(std::clamp(k, 1, 255));
        return;
    }
    // Cleared first, so that the early returns below, taken when there are too few windows, leave
    // an all-zero table.
    std::memset(level->table, 0, len);
    if (lv->c == 31)
        return;
    const int32_t rows = 1 << lv->c;
    std::vector<int32_t> mode(static_cast<size_t>(rows));
    std::vector<double> cnt(static_cast<size_t>(rows));
    for (int32_t b = 0; b < rows; ++b) {
        uint32_t n = 0;
        mode[static_cast<size_t>(b)] = _GetNoiseMode(lv->cells + (static_cast<size_t>(b) << lv->v), vcells, &n);
        cnt[static_cast<size_t>(b)] = n;
    }
    if (reference) {
        // Scale the reference level's table to this level's modes.
        const int32_t rg = reference->log2Len;
        auto ref = [&](int32_t b) {
            const int32_t idx = rg >= lv->c ? (b << (rg - lv->c)) : (b >> (lv->c - rg));
            return static_cast<double>(reference->table[std::min<int32_t>(idx, (1 << rg) - 1)]);
        };
        // Weighted least squares for one factor r that brings r * ref(b) closest to the modes,
        // with the window counts as weights. If ref is 4 and the mode 6 throughout, r = 24 / 16 =
        // 1.5.
        double sn = 0, A = 0, B = 0;
        for (int32_t b = 0; b < rows; ++b) {
            const double n = cnt[static_cast<size_t>(b)];
            sn += n;
            A += n * ref(b) * mode[static_cast<size_t>(b)];
            B += n * ref(b) * ref(b);
        }
        if (sn < 260 || B < 1e-6 || A < 1e-6)
            return;
        double r = A / B;
        // A factor this large is not believed, and the reference curve is used unscaled.
        if (r > 5)
            r = 1.0;
        for (size_t i = 0; i < len; ++i) {
            const int32_t b = std::min(brightnessOf(i, g, lv->c), rows - 1);
            level->table[i] = static_cast<uint8_t>(std::clamp(static_cast<int64_t>(ref(b) * r), int64_t{0},
                                                              int64_t{255}));
        }
        finishTable(level);
        return;
    }
    // Basic shape of the noise curve: zero at brightness 0 and 255, highest in the middle with 127
    // * 128 / 256 = 63.5. Since the fit is multiplied by it, the ends of the curve are always zero
    // before finishTable runs.
    auto q = [](int32_t b) { return static_cast<float>((255 - b) * b) / 256.0f; };
    int64_t Sn = 0, Sm = 0, Sq = 0;
    // The darkest sixteenth of the classes, 0 to 15 of 256, is kept out of the averages, though it
    // still takes part in the fit.
    for (int32_t b = rows / 16; b < rows; ++b) {
        const int64_t n = static_cast<int64_t>(cnt[static_cast<size_t>(b)]);
        Sn += n;
        Sm += static_cast<int64_t>(mode[static_cast<size_t>(b)]) * n;
        Sq += static_cast<int64_t>(static_cast<double>(n) * q(b));
    }
    if (Sn < 261)
        return;
    // Classes without windows get a guessed mode with a small weight, so the polynomial does not
    // swing freely where nothing was measured. With an average mode of 5, an average q of 40 and b
    // = 128, the guess is 63 * 6 / 41 = 9. For c = 8 the weight is Sn / 512, which drops to 0
    // below 512 windows.
    for (int32_t b = 0; b < rows; ++b) {
        if (cnt[static_cast<size_t>(b)] == 0) {
            mode[static_cast<size_t>(b)] =
                static_cast<int32_t>(static_cast<int64_t>(q(b)) * (Sm / Sn + 1) / (Sq / Sn + 1));
            cnt[static_cast<size_t>(b)] = static_cast<double>(Sn / (int64_t{1} << (lv->c + 1)));
        }
    }
    // Weighted least squares of m_b ~ q(b) (a0 + a1 b + a2 b^2).
    double M[3][3] = {}, R[3] = {};
    for (int32_t b = 0; b < rows; ++b) {
        // The division by 256 scales both sides of the equations alike and does not change the
        // solution, but it does affect the determinant compared with 1e-8 below.
        const double w = cnt[static_cast<size_t>(b)] / 256.0;
        if (w == 0)
            continue;
        const double qb = q(b);
        const double phi[3] = {qb, qb * b, qb * b * b};
        for (int i = 0; i < 3; ++i) {
            R[i] += w * mode[static_cast<size_t>(b)] * phi[i];
            for (int j = 0; j < 3; ++j)
                M[i][j] += w * phi[i] * phi[j];
        }
    }
    auto det3 = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det3(M);
    double a[3] = {0, 0, 0};
    if (std::fabs(d) >= 1e-8) {
        // Cramer's rule: coefficient k is the determinant with column k replaced by R, divided by
        // d. When d is close to zero the coefficients stay 0, and so does the whole table.
        for (int k = 0; k < 3; ++k) {
            double Mk[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    Mk[i][j] = j == k ? R[i] : M[i][j];
            a[k] = det3(Mk) / d;
        }
    }
    // Entries are limited to the highest variance class, 63 for v = 6, because the histogram
    // cannot show anything larger.
    const int32_t maxEntry = vcells - 1;
    for (size_t i = 0; i < len; ++i) {
        const int32_t b = std::min(brightnessOf(i, g, lv->c), rows - 1);
        const double val = static_cast<double>(q(b)) * (a[0] + a[1] * b + a[2] * b * b);
        const double t = std::trunc(val);
        level->table[i] = static_cast<uint8_t>(t <= 0 ? 0 : (t >= maxEntry ? maxEntry : static_cast<int32_t>(t)));
    }
    finishTable(level);
}

// Returns the index of the last luma level to be fitted from its own data, not a count, so level 0
// is always included. Each halving leaves a quarter of the samples, and the limits differ by that
// same factor of 4. An image of 1920 x 1080 has 2073600 pixels and gives 1.
int32_t SLDFittedLevels(int64_t pixelCount)
{
    if (pixelCount >= 2457600)
        return 2;
    if (pixelCount >= 614400)
        return 1;
    return 0;
}

// Fine levels have enough windows for a fit of their own; coarser ones borrow the curve of a luma
// level. The loops must run from channel 0 and level 0 upwards, because the reference table has to
// be finished before another level reads it.
void SLDImgNoiseConfigFromLVTable(SLDImgNoiseConfig* cfg, const SLDMultiLVTable* table, int64_t pixelCount)
{
    if (!cfg || !table || !cfg->channels)
        return;
    const int32_t L = static_cast<int32_t>(cfg->channels[0].levelCount);
    const int32_t C = cfg->channelCount > 1 ? static_cast<int32_t>(cfg->channels[1].levelCount) : 0;
    const int32_t a = SLDFittedLevels(pixelCount);
    // Shifts the limit by the difference in level counts, so that chroma stops at a comparable
    // resolution. With L = 4, C = 3 and a = 1, only chroma level 0 is fitted, and levels 1 and 2
    // are scaled from luma level 1.
    const int32_t b = std::max(0, C - L + a);
    const int32_t refLevel = std::min(a, L - 1);
    for (uint32_t c = 0; c < cfg->channelCount && static_cast<int32_t>(c) < table->channelCount; ++c) {
        SLDChannelNoise& ch = cfg->channels[c];
        const SLDChannelLV& cl = table->channels[c];
        const int32_t limit = c == 0 ? a : b;
        for (int32_t j = 0; j < static_cast<int32_t>(ch.levelCount); ++j) {
            if (j >= cl.levelCount) {
                std::memset(ch.levels[j].table, 0, static_cast<size_t>(1) << ch.levels[j].log2Len);
                continue;
            }
            // Without luma levels refLevel is -1 and there is nothing to borrow from, so each
            // level is fitted from its own data.
            const bool fitted = j <= limit || refLevel < 0;
            const SLDNoiseTable* ref = fitted ? nullptr : &cfg->channels[0].levels[refLevel];
            SLDNoiseConfigFromLVTable(&ch.levels[j], &cl.levels[j], ref);
        }
    }
}

// ---------------------------------------------------------------- noise lists

void SLDTrimNoiseList(uint8_t* list, int32_t length, int32_t anchor, int32_t step)
{
    // Marks outliers with 255, walking from the anchor to both ends. The anchor itself is never
    // tested, so it should be a reliable value.
    if (!list || length <= 0 || anchor < 0 || anchor >= length)
        return;
    for (int32_t dir : {1, -1}) {
        int32_t ref = list[anchor];
        int32_t tol = step;
        for (int32_t i = anchor + dir; i >= 0 && i < length; i += dir) {
            if (list[i] == 255) {
                tol += step;
                continue;
            }
            // Compares with the last accepted value, and the tolerance grows by one step for each
            // gap passed. With step 3 and values 10, 12, 20, 17 from the anchor on, 12 is
            // accepted, 20 is dropped, and 17 passes because the tolerance against 12 is now 6.
            if (std::abs(static_cast<int32_t>(list[i]) - ref) > tol) {
                list[i] = 255;
                tol += step;
            } else {
                ref = list[i];
                tol = step;
            }
        }
    }
}

// Replaces the 255 marks that SLDTrimNoiseList also uses. Gaps at the ends repeat the nearest
// valid value, and inner gaps are interpolated. A list with no valid value becomes all zero.
void SLDFillNoiseValue(uint8_t* list, int32_t length)
{
    if (!list || length <= 0)
        return;
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < length; ++i)
        if (list[i] != 255) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0) {
        std::memset(list, 0, static_cast<size_t>(length));
        return;
    }
    for (int32_t i = 0; i < first; ++i)
        list[i] = list[first];
    for (int32_t i = last + 1; i < length; ++i)
        list[i] = list[last];
    int32_t prev = first;
    for (int32_t i = first + 1; i <= last; ++i) {
        if (list[i] == 255)
            continue;
        const int32_t a = list[prev], b = list[i];
        // Linear steps between the valid neighbours in integer arithmetic: 10, 255, 255, 16
        // becomes 10, 12, 14, 16. Neighbours without a gap between them skip this loop.
        for (int32_t k = prev + 1; k < i; ++k)
            list[k] = static_cast<uint8_t>(a + (b - a) * (k - prev) / (i - prev));
        prev = i;
    }
}
