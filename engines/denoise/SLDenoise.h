#pragma once

// Handle layer and public functions of the noise-reduction engine. A handle
// owns four workers, the user's strengths per channel, the held noise
// configuration and the working data of one call; the public functions take
// __tag_IMG_OFFSCREEN images and an opaque handle.

#include "engines/denoise/SLDNoise.h"
#include "engines/denoise/SLDPydFilter.h"
#include "imaging/PXImageOffscreen.h"

#include <cstdint>

// Image record of the handle layer: the layout of SLDImg, with a public
// format code (SLDImgFormat) and pitches in bytes.
struct SLImg
{
    int32_t width;
    int32_t height;
    uint32_t format;
    int32_t reserved;
    union {
        struct {
            int32_t pitch;
            int32_t pad_;
            uint8_t* data;
        } c;
        struct {
            int32_t pitch[4];
            uint8_t* plane[4];
        } p;
    };
};

// Strengths of one channel: levels 0..100 and per-level offsets.
struct SLDChannelStrength
{
    int32_t noiseLevel;
    int32_t denoiseLevel;
    int32_t sharpLevel;
    int32_t noiseInching[4];
    int32_t denoiseInching[4];
    int32_t sharpInching[4];
};

struct SLDenoiserHandle
{
    SLDMemCtx mem;
    SLDThreadPool* pool;
    SLDImgNoiseConfig config;     // channelCount 0: none held, each image is estimated
    uint8_t* configBuffer;        // SLD_NOISE_CONFIG_BYTES
    int32_t type;
    SLDChannelStrength luma;
    SLDChannelStrength chroma;
    int32_t lumaLevels;           // level counts of the last call
    int32_t chromaLevels;
    SLDTmpImgData tmp;
    SLDMultiLVTable* lvTables;    // block-wise estimation only
};

struct SLDPoint
{
    int32_t x;
    int32_t y;
};

// Level filter code words of a denoiser type (byte k: level k). False for a
// type the engine does not have.
bool SL_TypeLevelCodes(int32_t type, uint32_t* lumaWord, uint32_t* chromaWord);

// Handle layer.
int32_t SL_CreateDnoiserHandle(SLDMemCtx mem, SLDenoiserHandle** handle);
void SL_ReleaseDenoiserHandle(SLDenoiserHandle* handle);
int32_t SL_SetDenoiserType(SLDenoiserHandle* handle, int32_t type);
int32_t SL_SetNoiseLevel(SLDenoiserHandle* handle, int32_t value, int32_t channel);
int32_t SL_SetDenoiseLevel(SLDenoiserHandle* handle, int32_t value, int32_t channel);
int32_t SL_SetSharpLevel(SLDenoiserHandle* handle, int32_t value, int32_t channel);
int32_t SL_InchingNoiseLevel(SLDenoiserHandle* handle, int32_t value, int32_t channel, int32_t level);
int32_t SL_InchingDenoiseLevel(SLDenoiserHandle* handle, int32_t value, int32_t channel, int32_t level);
int32_t SL_InchingSharpLevel(SLDenoiserHandle* handle, int32_t value, int32_t channel, int32_t level);
int32_t SL_EnableGhostRemove(SLDenoiserHandle* handle, int32_t enable);
// The Q8 factors of one call for the handle's current strengths.
void SL_MakeFltParam(const SLDenoiserHandle* handle, SLDPydFltParam* param);
int32_t SL_Denoise(SLDenoiserHandle* handle, const SLImg* src, const SLImg* dst, SLDProgressCallback callback,
                   uint64_t user);
int32_t SL_NoiseConfigFromImage(SLDenoiserHandle* handle, const SLImg* img);
int32_t SL_NoiseConfigFromMemory(SLDenoiserHandle* handle, const void* buffer);
const void* SL_AccessNoiseConfig(SLDenoiserHandle* handle);
// Public record to interior record and back.
SLDImg SL_TransToInterior(const SLImg* img);
SLImg SL_TransToExterior(const SLDImg* img);

// Block-wise noise estimation.
int32_t SL_StartNoiseEst(SLDenoiserHandle* handle);
int32_t SL_EstOneBlock(SLDenoiserHandle* handle, const SLImg* img, const SLDPoint* offset, const SLDRect* rect);
int32_t SL_EndNoiseEst(SLDenoiserHandle* handle);

// Image utilities over SLImg.
int32_t SL_CreateImgData(SLDMemCtx mem, SLImg* img, uint32_t publicCode, int32_t width, int32_t height);
void SL_ReleaseImgData(SLDMemCtx mem, SLImg* img);
int32_t SL_ImgCpy(const SLImg* src, const SLImg* dst);
int32_t SL_ImgFmtTrans(const SLImg* src, const SLImg* dst);
int32_t SL_ImgOffSet(SLImg* out, const SLImg* img, int32_t x, int32_t y);

// Working-memory estimates (bytes) for a block of w x h with margin m.
int64_t SL_MemBytesWhenDenoiseBlk(SLDenoiserHandle* handle, int32_t w, int32_t h, int32_t m);
int64_t SL_MemBytesWhenNoiseEstBlk(SLDenoiserHandle* handle, int32_t w, int32_t h, int32_t m);

// Public functions. The handle is opaque; 0 is success.
int64_t CreateDenoiseEngine(void** handle);
void ReleaseDenoieEngine(void* handle);
int64_t Denoise(void* handle, __tag_IMG_OFFSCREEN* src, __tag_IMG_OFFSCREEN* dst, SLDProgressCallback callback,
                uint64_t user);
// 0 selects type 4, 1 type 6; anything else SLD_ERR_TYPE.
int64_t SetDenoiserType(void* handle, int32_t kind);
int64_t SetDenoiseLuminLevel(void* handle, int32_t level);
int64_t SetDenoiseColorLevel(void* handle, int32_t level);
int64_t SetDenoiseLevel(void* handle, int32_t level);
int64_t SetDenoiseSharpLevel(void* handle, int32_t level);
int64_t UpdateNoiseConfig(void* handle, const void* config);
int64_t NoiseEstimation(void* handle, __tag_IMG_OFFSCREEN* img, void* config);
