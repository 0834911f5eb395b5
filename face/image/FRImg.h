#pragma once

// The face library's image record, its pixel-format codes, the routines that
// create, copy, address and sample such images, and the memory wrappers that
// every routine of the library allocates, fills and copies through.
//
// Plain C-style functions over plain records; nothing here keeps state.
// Images handed to a routine are borrowed: only FRImgCreate allocates pixel
// memory and only FRImgRelease frees it.

#include <cstddef>
#include <cstdint>

// Return codes of the face library.
enum : long {
    FR_OK = 0,
    FR_ERR_ARG = -2,        // a record or pointer is missing
    FR_ERR_FORMAT = -101,   // pixel-format code (or pair of codes) not supported
    FR_ERR_SIZE = -102,     // sizes differ, or a destination is smaller than its source
    FR_ERR_MEMORY = -201,   // memory exhausted, or a size beyond what the library can address
    FR_ERR_TYPE = -701,     // sample types that do not fit the routine
};

// FRImgFormat: a 32-bit code.
//   bits 0-3   chunky: samples per pixel; planar: planes
//   bits 4-7   bytes per sample
//   bit 8      signed samples (block routines read code & 0xFF0 as a sample type)
//   bits 12-15 unused high bits of a sample
//   bits 16-23 colour-order variant within a family
//   bit 28     planar
//   code & 0xEF000000: layout family (see the table of codes)
typedef uint32_t FRImgFormat;

enum : uint32_t {
    FR_FMT_YUV = 0x00000013,            // chunky Y U V
    FR_FMT_RGB = 0x00400013,            // chunky R G B
    FR_FMT_BGR = 0x00500013,            // chunky B G R
    FR_FMT_RGB565 = 0x01400013,         // one little-endian word: R 15-11, G 10-5, B 4-0
    FR_FMT_Y = 0x10000011,              // one 8-bit luma plane
    FR_FMT_YUV444Planar = 0x10000013,   // three full-size planes
    FR_FMT_YUYV = 0x20000013,           // pairs Y0 U Y1 V
    FR_FMT_UYVY = 0x21000013,           // pairs U Y0 V Y1
    FR_FMT_Y8U4V4 = 0x22000013,         // groups of 8: Y0..Y7, U of 4 pairs, V of 4 pairs
    FR_FMT_YYUV = 0x23000013,           // pairs Y0 Y1 U V
    FR_FMT_Y1VY0U = 0x24000013,         // pairs Y1 V Y0 U
    FR_FMT_YUV422Planar = 0x30000013,   // Y; U and V half width, full height
    FR_FMT_YUV422LP = 0x35000013,       // Y; interleaved U V, full height
    FR_FMT_YUV420Planar = 0x50000013,   // Y; U and V half width and height
    FR_FMT_YUV420LP = 0x51000013,       // Y; interleaved U V, half height
    FR_FMT_YUV420VU = 0x52800013,       // Y; interleaved V U, half height
    // Read and written by the pixel accessors only, as BGR (three bytes in
    // memory order) and as YUV444Planar.
    FR_FMT_BGR_B2 = 0x00200013,
    FR_FMT_BGR_B6 = 0x00600013,
    FR_FMT_YUV444Planar_B2 = 0x10200013,
};

// Sample types of the block routines (code & 0xFF0).
enum : uint32_t {
    FR_SAMPLE_U8 = 0x010,
    FR_SAMPLE_I8 = 0x110,
};

inline uint32_t FRFmtCount(uint32_t f) { return f & 0xFu; }
inline uint32_t FRFmtBytes(uint32_t f) { return (f >> 4) & 0xFu; }
inline uint32_t FRFmtSample(uint32_t f) { return f & 0xFF0u; }
inline bool FRFmtPlanar(uint32_t f) { return (f & 0x10000000u) != 0; }
inline uint32_t FRFmtFamily(uint32_t f) { return (f & 0xEF000000u) >> 24; }
// 0x20000000: chroma halved horizontally; 0x40000000: halved both ways.
inline uint32_t FRFmtChromaGroup(uint32_t f) { return f & 0xE0000000u; }

// One image. The two views share storage: chunky.pitch is planar.pitch[0],
// and chunky.data lies over planar.pitch[2] and planar.pitch[3]. A record is
// chunky after FRImgCreate and planar after FRImgChunky2Plannar (which
// callers apply to copies, so that the owner keeps its data pointer).
// Pitches count samples; a planar record counts as converted when
// planar.plane[0] is non-null.
struct FRImgChunky
{
    int32_t pitch;
    int32_t unused;
    uint8_t* data;
};

struct FRImgPlanar
{
    int32_t pitch[4];
    uint8_t* plane[4];
};

struct FRImg
{
    int32_t width;
    int32_t height;
    uint32_t format;
    union {
        FRImgChunky chunky;
        FRImgPlanar planar;
    };
};

// The largest buffer the library creates: every offset it forms from
// 32-bit pitches and row counts stays in range.
constexpr uint64_t FR_IMG_MAX_BYTES = 0xFFFFFFFFull;

// Images. FRImgCreate writes width, height and format, then (on success)
// the pitch and a buffer sized so that every access of the library to a
// pixel inside width x height stays inside it, odd widths and heights
// included. 0, -101 (code not creatable), -201 (no memory, or a byte count
// beyond FR_IMG_MAX_BYTES), -2 (no record).
long FRImgCreate(void* memContext, FRImg* image, uint32_t format, int32_t width, int32_t height);
void FRImgRelease(void* memContext, FRImg* image);
// Copies the pixels plane by plane; 0, -101 (different codes or a code it
// cannot copy), -2 (no record).
long FRImgCpy(const FRImg* source, FRImg* destination);
long FRImgChunky2Plannar(FRImg* image);
// Moves the record's pointers so that pixel (x, y) comes first.
long FRImgOffset(FRImg* image, int32_t x, int32_t y);
int FRImgGetY(const FRImg* image, int32_t x, int32_t y);
// Packed 24 bits: A (luma, R or first byte) in 16-23, B in 8-15, C in 0-7.
uint32_t FRImgGetPixel(const FRImg* image, int32_t x, int32_t y);
void FRImgSetPixel(FRImg* image, int32_t x, int32_t y, uint32_t value);
int32_t FRImgAlign(uint32_t format, int32_t value);

// Memory. The context is accepted and ignored.
void* FRJMemAlloc(void* memContext, uint64_t size);
// Test seam, not for the application: a gate that FRJMemAlloc asks before
// each allocation; false makes that allocation fail as if memory had run
// out. Null (the default) lets every allocation through. Installs gate and
// returns the one it replaces; safe to call while other threads allocate.
typedef bool (*FRJMemAllocGate)(uint64_t size);
FRJMemAllocGate FRJMemSetAllocGate(FRJMemAllocGate gate);
void FRJMemFree(void* memContext, void* pointer);
uint32_t FRJMemLength(uint32_t n);
void* FRJMemCpy(void* destination, const void* source, size_t count);
void* FRJMemSet(void* buffer, int value, size_t count);
void FRJImgMemCpy(void* destination, int32_t destinationPitch, const void* source, int32_t sourcePitch,
                  int32_t rowBytes, uint32_t rows);
int32_t FRJGetMaxAllocMemSize();
