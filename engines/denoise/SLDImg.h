#pragma once

// Interior image record of the noise-reduction engine, its format codes,
// the 8-bit block arithmetic and the channel access between images and the
// separate 8-bit planes of the block pyramid.

#include "engines/denoise/SLDThread.h"

#include <cstdint>

// Interior format code (u32):
//   bits 0-3   channel count (1 or 3)
//   bits 4-7   bytes per sample
//   bit 8      signed samples
//   bits 20-23 byte order of packed three-byte pixels; bit 23: chroma V first
//   bits 24-27 layout within a family
//   bit 28     planar
//   bits 29-31 chroma family: 0 full, 1 half width, 2 half width and height
enum : uint32_t {
    SLD_IFMT_YUV = 0x00000013,       // packed Y U V
    SLD_IFMT_YUV_B2 = 0x00200013,    // packed three-byte colour orders
    SLD_IFMT_YUV_B4 = 0x00400013,
    SLD_IFMT_YUV_B5 = 0x00500013,
    SLD_IFMT_YUV_B6 = 0x00600013,
    SLD_IFMT_YUV16 = 0x00002023,     // three 16-bit channels, packed
    SLD_IFMT_GRAY = 0x10000011,      // one 8-bit plane
    SLD_IFMT_YUV444P = 0x10000013,   // three full-size planes
    SLD_IFMT_YUV444P_B2 = 0x10200013,
    SLD_IFMT_YUV422P = 0x30000013,   // three planes, half-width chroma (refused)
    SLD_IFMT_I420 = 0x50000013,
    SLD_IFMT_NV12 = 0x51000013,
    SLD_IFMT_NV21 = 0x52800013,
    SLD_IFMT_YUYV = 0x20000013,
    SLD_IFMT_UYVY = 0x21000013,
    SLD_IFMT_Y8C44 = 0x22000013,     // groups of 8 pixels: 8 Y, 4 U, 4 V
    SLD_IFMT_Y2C11 = 0x23000013,     // Y0 Y1 U V
    SLD_IFMT_Y1VY0U = 0x24000013,    // Y1 V Y0 U
};

// Sample formats (format & 0xff0).
enum : uint32_t {
    SLD_SAMPLE_U8 = 0x10,
    SLD_SAMPLE_I8 = 0x110,
};

inline uint32_t SLDFmtChannels(uint32_t f) { return f & 0xFu; }
inline uint32_t SLDFmtBytes(uint32_t f) { return (f >> 4) & 0xFu; }
inline uint32_t SLDFmtSample(uint32_t f) { return f & 0xFF0u; }
inline bool SLDFmtPlanar(uint32_t f) { return (f & 0x10000000u) != 0; }
inline uint32_t SLDFmtFamily(uint32_t f) { return f >> 29; }
inline uint32_t SLDFmtTopByte(uint32_t f) { return f >> 24; }
// True for the packed 4:2:2 layouts YUYV, UYVY, Y8C44, Y2C11 and Y1VY0U.
inline bool SLDFmtIsPacked422(uint32_t f) { return (f >> 24) >= 0x20 && (f >> 24) <= 0x24; }
inline bool SLDFmtIsSemiPlanar(uint32_t f) { return f == SLD_IFMT_NV12 || f == SLD_IFMT_NV21; }

// Public image format codes (1 to 14).
enum SLDImgFormat : uint32_t {
    SLD_FMT_UNKNOWN = 0,
    SLD_FMT_1 = 1, SLD_FMT_UYVY = 2, SLD_FMT_3 = 3, SLD_FMT_YUV = 4, SLD_FMT_5 = 5,
    SLD_FMT_YUV16 = 6, SLD_FMT_7 = 7, SLD_FMT_NV12 = 8, SLD_FMT_YUV422P = 9,
    SLD_FMT_I420 = 10, SLD_FMT_11 = 11, SLD_FMT_YUYV = 12, SLD_FMT_Y8C44 = 13,
    SLD_FMT_NV21 = 14,
};

// Interior code of a public code; 0 for a code that is not supported
// (including the three-plane 4:2:2 code, which the engine refuses).
uint32_t SL_MapImgFormat(uint32_t publicCode);
// Public code of an interior code; 0 for any other interior code.
uint32_t SL_MapImgFormatToExterior(uint32_t interiorCode);

// Image record. Chunky layouts use the chunky form (c.pitch, c.data); planar
// layouts either the planar form (p.pitch, p.plane) or, when made by
// SLDImgCreate, one buffer in c.data that SLDImgChunky2Plannar turns into
// plane pointers. SLDImgWrap fills the right form from plane pointers.
struct SLDImg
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
        } c;  // chunky form
        struct {
            int32_t pitch[4];
            uint8_t* plane[4];
        } p;  // planar form
    };
};

struct SLDRect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

inline SLDRect ImgRect(int32_t width, int32_t height) { return SLDRect{0, 0, width, height}; }
inline SLDRect SetRectExt(int32_t v) { return SLDRect{v, v, v, v}; }

// Fills `img` as a view of caller-owned memory: chunky layouts take plane 0
// and pitch 0 as their one data pointer and pitch, planar layouts take the
// planes they use. Pitches in samples. SLD_ERR_FORMAT for a layout the engine
// does not handle.
int32_t SLDImgWrap(SLDImg* img, uint32_t format, int32_t width, int32_t height, uint8_t* const planes[4],
                   const int32_t pitches[4]);

// Image operations.
int32_t SLDImgCreate(SLDMemCtx mem, SLDImg* img, uint32_t format, int32_t width, int32_t height);
void SLDImgRelease(SLDMemCtx mem, SLDImg* img);
int32_t SLDImgChunky2Plannar(SLDImg* img);
int32_t SLDImgCpy(SLDImg* src, SLDImg* dst);
int32_t SLDImgOffset(SLDImg* img, int32_t x, int32_t y);
// Copies the planes of src into dst after giving both their planar view;
// SLD_ERR_FORMAT when the interior codes differ.
int32_t SLDImgFmtTrans(SLDImg* src, SLDImg* dst);
// Unsigned to unsigned: (factor x (offset + v)) >> 8 clamped to 0..255;
// signed to signed likewise with saturation to -128..127; a copy when the
// formats are equal, the offset 0 and the factor 256.
int32_t SLDImgTune(const uint8_t* src, int32_t srcPitch, uint32_t srcFormat, uint8_t* dst, int32_t dstPitch,
                   uint32_t dstFormat, int32_t width, int32_t height, int32_t offset, int32_t factor);

// One pixel as Y << 16 | U << 8 | V (a packed colour layout: its three bytes
// in stored order; one plane: Y << 16). Layouts the engine does not handle
// read 0 and write nothing. The image must have its planar view.
uint32_t SLDImgGetPixel(const SLDImg* img, int32_t x, int32_t y);
void SLDImgSetPixel(SLDImg* img, int32_t x, int32_t y, uint32_t value);

// 8-bit block arithmetic. Pitches in samples.
int32_t SLDImgSubtract(const uint8_t* src1, int32_t pitch1, uint32_t format1, const uint8_t* src2, int32_t pitch2,
                       uint32_t format2, uint8_t* dst, int32_t pitch, uint32_t format, int32_t width,
                       int32_t height);
int32_t SLDImgAdd(const uint8_t* src1, int32_t pitch1, uint32_t format1, const uint8_t* src2, int32_t pitch2,
                  uint32_t format2, uint8_t* dst, int32_t pitch, uint32_t format, int32_t width, int32_t height);
int32_t SLDImgMulti(const uint8_t* src, int32_t srcPitch, uint32_t srcFormat, uint8_t* dst, int32_t dstPitch,
                    uint32_t dstFormat, int32_t width, int32_t height, int32_t factor);
uint32_t SLDImgABS(const uint8_t* block, int32_t pitch, uint32_t format, int32_t width, int32_t height);
// Their row arithmetic, without the format checks: each row's samples before
// the destination's (for the sum: the block's) first 4-byte boundary one by
// one, then four samples per 32-bit word, then the rest one by one.
void SLDImgSubtract_U8_U8_I8_ARM(const uint8_t* src1, int32_t pitch1, const uint8_t* src2, int32_t pitch2, uint8_t* dst,
                                 int32_t pitch, int32_t width, int32_t height);
void SLDImgAdd_U8_I8_U8_ARM(const uint8_t* src1, int32_t pitch1, const uint8_t* src2, int32_t pitch2, uint8_t* dst,
                            int32_t pitch, int32_t width, int32_t height);
void SLDImgMultiConst_I8_ARM(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width,
                             int32_t height, int32_t factor);
uint32_t SLDImgABS_I8_Arm(const uint8_t* block, int32_t pitch, int32_t width, int32_t height);

// Channel access. load = 1: image window to block(s); 0: block(s) back to the
// image. `img` points at the window's first pixel; pitches in samples.
int32_t AccessChannel(uint8_t* img, int32_t imgPitch, uint8_t* blk, int32_t blkPitch, int32_t width,
                      int32_t height, int32_t index, int32_t step, uint32_t sampleFormat, int32_t load);
void AccessLuminChannel_YUYV_Arm(uint8_t* img, int32_t imgPitch, uint8_t* blk, int32_t blkPitch, int32_t width,
                                 int32_t height, int32_t load);
void AccessLuminChannel_Y8C44(uint8_t* img, int32_t imgPitch, uint8_t* blk, int32_t blkPitch, int32_t width,
                              int32_t height, int32_t load);
void AccessLuminChannel_Y1VY0U(uint8_t* img, int32_t imgPitch, uint8_t* blk, int32_t blkPitch, int32_t width,
                               int32_t height, int32_t load);
void AccessLuminChannel_Y2C11(uint8_t* img, int32_t imgPitch, uint8_t* blk, int32_t blkPitch, int32_t width,
                              int32_t height, int32_t load);
// Packed Y U V to three full-size blocks.
int32_t AccessChannel_YC1C2(uint8_t* img, int32_t imgPitch, uint32_t imgSample, uint8_t* y, int32_t yPitch,
                            uint8_t* u, int32_t uPitch, uint8_t* v, int32_t vPitch, uint32_t blkSample,
                            int32_t width, int32_t height, int32_t load);
// YUYV: full luma; chroma of half width and half height (from the first row
// of each row pair; stored back to both rows). `width` and `height` are the
// luma window; an odd last row is left out.
void AccessChannel_YC1YC2(uint8_t* img, int32_t imgPitch, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch,
                          uint8_t* v, int32_t vPitch, int32_t width, int32_t height, int32_t load);
void AccessChannel_YC1YC2_Reduced_Arm(uint8_t* img, int32_t imgPitch, uint8_t* y, int32_t yPitch, uint8_t* u,
                                      int32_t uPitch, uint8_t* v, int32_t vPitch, int32_t width, int32_t height,
                                      int32_t load);
// YUYV chroma alone: `img` points at the chroma pixel (0, 0) of the window
// (image row 2 Y0, byte 4 X0), `index` 1 for U and 3 for V; the window is
// cw x ch chroma samples; `rowsBelow` says whether the odd row of each pair
// exists (store only).
void AccessChroma_YUYV_Reduced(uint8_t* img, int32_t imgPitch, uint8_t* blk, int32_t blkPitch, int32_t cw,
                               int32_t ch, int32_t index, int32_t lastPairHasOddRow, int32_t load);
// YUYV: full luma, chroma of half width and full height.
void AccessChannel_YC1YC2_Arm(uint8_t* img, int32_t imgPitch, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch,
                              uint8_t* v, int32_t vPitch, int32_t width, int32_t height, int32_t load);
void AccessChannel_C1YC2Y(uint8_t* img, int32_t imgPitch, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch,
                          uint8_t* v, int32_t vPitch, int32_t width, int32_t height, int32_t load);
void AccessChannel_C1YC2Y_Arm(uint8_t* img, int32_t imgPitch, uint8_t* y, int32_t yPitch, uint8_t* u,
                              int32_t uPitch, uint8_t* v, int32_t vPitch, int32_t width, int32_t height,
                              int32_t load);
// 8-pixel groups: chroma X of group X / 4, byte 8 + X % 4 (U) or 12 + X % 4 (V).
void AccessChannel_Y8C44(uint8_t* img, int32_t imgPitch, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch,
                         uint8_t* v, int32_t vPitch, int32_t width, int32_t height, int32_t load);
void AccessChroma_Y8C44(uint8_t* img, int32_t imgPitch, int32_t x0, uint8_t* blk, int32_t blkPitch, int32_t cw,
                        int32_t ch, int32_t index, int32_t load);
// The interleaved chroma plane of NV12 / NV21: `width` chroma pairs.
void AccessChannel_C1C2(uint8_t* img, int32_t imgPitch, uint8_t* c1, int32_t c1Pitch, uint8_t* c2,
                        int32_t c2Pitch, int32_t width, int32_t height, int32_t load);
void AccessChannel_C1C2_Arm(uint8_t* img, int32_t imgPitch, uint8_t* c1, int32_t c1Pitch, uint8_t* c2,
                            int32_t c2Pitch, int32_t width, int32_t height, int32_t load);
