#pragma once

// Noise configuration of the noise-reduction engine and its estimation from
// an image: for each channel and pyramid level a table of the expected noise
// level by local brightness, derived from LV (level/variance) histograms of
// 8 x 8 windows.

#include "engines/denoise/SLDBlock.h"

#include <cstdint>

enum : uint32_t {
    SLD_NOISE_MAX_CHANNELS = 3,
    SLD_NOISE_MAX_LEVELS = 4,
    SLD_NOISE_MAX_LOG2 = 8,
    SLD_NOISE_CONFIG_BYTES = 4096,
};

struct SLDNoiseTable
{
    int32_t log2Len;     // g: 2^g entries are used
    int32_t levelIndex;
    uint8_t* table;      // 256 bytes
};

struct SLDChannelNoise
{
    SLDNoiseTable* levels;
    uint32_t levelCount;
};

// A configuration made by SLDCreateImgNoiseConfig always holds room for 3
// channels of 4 levels with 256-entry tables; channelCount 0 means none.
struct SLDImgNoiseConfig
{
    SLDChannelNoise* channels;
    uint32_t channelCount;
};

// LV table of one level: 2^c brightness rows of 2^v variance cells. The
// counts are 32-bit, so that they do not wrap on very large images.
struct SLDLVTable
{
    uint32_t* cells;
    int32_t c;
    int32_t v;
};

struct SLDChannelLV
{
    SLDLVTable* levels;
    int32_t levelCount;
};

struct SLDMultiLVTable
{
    SLDChannelLV* channels;
    int32_t channelCount;
};

// Configuration.
int32_t SLDCreateImgNoiseConfig(SLDMemCtx mem, SLDImgNoiseConfig* cfg);
void SLDReleaseImgNoiseConfig(SLDMemCtx mem, SLDImgNoiseConfig* cfg);
void SLDInitImgNoiseConfig(SLDImgNoiseConfig* cfg, uint32_t channels, uint32_t lumaLevels, int32_t lumaLog2,
                           uint32_t chromaLevels, int32_t chromaLog2);
int32_t SLDCpyImgNoiseConfig(const SLDImgNoiseConfig* src, SLDImgNoiseConfig* dst);
// Serialised form (SLDNoiseConfig, what the public interface hands out and
// takes back): 32-bit little-endian integers in a 4096-byte buffer: the
// channel count, then per channel its level count and per level the log2
// length g, the level index and the 2^g table bytes.
int32_t SLDSaveMemFromImgNoiseConfig(void* buffer, const SLDImgNoiseConfig* cfg);
// Reads a serialised configuration of a 4096-byte buffer. Counts beyond the
// in-memory limits (3 channels, 4 levels, log2 length 8, level index 0-3) or
// a configuration longer than the buffer give SLD_ERR_ARG and leave `cfg`
// as it was.
int32_t SLDReadImgNoiseConfigFromMem(const void* buffer, SLDImgNoiseConfig* cfg);
int32_t SLDReadImgNoiseConfigFromMemEx(const void* buffer, size_t size, SLDImgNoiseConfig* cfg);
// Bytes that the serialised form of `cfg` takes.
size_t SLDNoiseConfigBytes(const SLDImgNoiseConfig* cfg);
void SLDTuneNoiseConfig(SLDImgNoiseConfig* cfg, const int32_t* lumaFactors, const int32_t* chromaFactors);
void SLDSetMinNoiseConfig(SLDImgNoiseConfig* cfg, int32_t minimum);
const void* SLDReadDefNoiseConfig();

// Estimation.
struct SLDLevelCounts
{
    int32_t luma;
    int32_t chroma;
};

int32_t SLDNS_CreateFromImage(SLDMemCtx mem, SLDImgNoiseConfig* cfg, SLDImg* img, const SLDLevelCounts* levels);
int32_t SLDEstImgNoiseConfig(SLDMemCtx mem, int32_t ignored, SLDImgNoiseConfig* cfg, SLDImg* img);
int32_t CreateMultiLVTable(SLDMultiLVTable* table, SLDMemCtx mem, int32_t channels, int32_t lumaLevels,
                           int32_t chromaLevels, int32_t c, int32_t v);
void ReleaseMultiLVTable(SLDMemCtx mem, SLDMultiLVTable* table);
int32_t EstLVTableFromImg(SLDMemCtx mem, int32_t ignored, SLDMultiLVTable* table, const SLDRect* rect, SLDImg* img);
int32_t EstMultiLVTableFromBlock(SLDMemCtx mem, int32_t ignored, SLDMultiLVTable* table, const SLDRect* block,
                                 SLDImg* img);
int32_t EstLVTableFromBlock(SLDMemCtx mem, SLDLVTable* lv, const SLDCBlock* level, const SLDCBlock* lowpass,
                            int32_t levelIndex, int32_t xShift, int32_t yShift);
void SLDImgNoiseConfigFromLVTable(SLDImgNoiseConfig* cfg, const SLDMultiLVTable* table, int64_t pixelCount);
void SLDNoiseConfigFromLVTable(SLDNoiseTable* level, const SLDLVTable* lv, const SLDNoiseTable* reference);
// Mode of one brightness row of `cells` counts; the count goes to *count.
int32_t _GetNoiseMode(const uint32_t* row, int32_t cells, uint32_t* count);
// Number of finest levels that are fitted (the others are derived).
int32_t SLDFittedLevels(int64_t pixelCount);
int64_t SLDMemBytes_NoiseEst(int32_t w, int32_t h, uint32_t format, int32_t L, int32_t C, int32_t margin,
                             int32_t threads);
void AddLVTable(SLDLVTable* dst, const uint32_t* cells);
// Marks entries of a noise list (255 = invalid) that jump away from their
// neighbours, walking from the anchor towards both ends; then fills the
// invalid entries from their valid neighbours.
void SLDTrimNoiseList(uint8_t* list, int32_t length, int32_t anchor, int32_t step);
void SLDFillNoiseValue(uint8_t* list, int32_t length);
