/*
 * Forwards image work to the makeup engine's afmImg functions and allocation to FRJMemAlloc and
 * FRJMemFree, adding little more than guards, casts and masks. Images carry interior codes, so a
 * frame's IMG code passes through FSInteriorFormat before it can serve as a format here. The
 * int64_t results of the forwarded calls come back unchanged, so callers check them as they would
 * the engine's own.
 */
#include "face/salon/FSImg.h"

#include "face/image/FRImg.h"
#include "face/makeup/AFMMem.h"

#include <cstring>

uint32_t FSInteriorFormat(uint32_t imgCode)
{
    switch (imgCode) {
    case 0x401: return FS_FMT_YUV444;
    case 0x204: return FS_FMT_RGB24;
    case 0x201: return FS_FMT_BGR24;
    case 0x105: return FS_FMT_RGB565;
    case 0x701: return FS_FMT_GREY;
    case 0x604: return FS_FMT_YUV444P;
    case 0x501: return FS_FMT_YUYV;
    case 0x503: return FS_FMT_UYVY;
    case 0xB03: return FS_FMT_Y8U4V4;
    case 0x502: return FS_FMT_Y1VY0U;
    case 0x603: return FS_FMT_YUV422P;
    case 0x803: return FS_FMT_YUV422LP;
    case 0x601: return FS_FMT_I420;
    case 0x801: return FS_FMT_NV12;
    case 0x802: return FS_FMT_NV21;
    // No interior code is zero, so callers can test the result for zero.
    default: return 0;
    }
}

void* FSJMemAlloc(void* mem, uint64_t size) { return FRJMemAlloc(mem, size); }

void FSJMemFree(void* mem, void* p)
{
    if (p != nullptr)
        FRJMemFree(mem, p);
}

// Rounds up to a multiple of 4: 5 gives 8, while 0 and 8 stay as they are. The top three uint64_t
// values wrap to 0.
uint64_t FSJMemLength(uint64_t n) { return (n + 3) & ~uint64_t(3); }

void* FSJMemCpy(void* dst, const void* src, uint64_t n)
{
    // Zero length leaves both pointers untouched, so they may then be null. Using memmove lets the
    // ranges overlap.
    if (n != 0 && dst != src)
        std::memmove(dst, src, static_cast<size_t>(n));
    return dst;
}

void* FSJMemSet(void* p, int value, uint64_t n)
{
    if (n != 0)
        std::memset(p, value, static_cast<size_t>(n));
    return p;
}

void FSJImgMemCpy(void* dst, int64_t dstPitch, const void* src, int64_t srcPitch, int64_t rowBytes, int64_t rows)
{
    // The sign test must precede the unsigned casts below, which would turn -1 into a huge count.
    // Equal pointers skip the copy even when the pitches differ.
    if (dst == src || rows <= 0 || rowBytes <= 0)
        return;
    afmJImgMemCpy(dst, dstPitch, src, srcPitch, static_cast<uint64_t>(rowBytes), static_cast<uint64_t>(rows));
}

void FSModelRelease(void* mem, AFMModel* model)
{
    if (model == nullptr)
        return;
    // The loop variable is a reference, so clearing it changes the record itself; a second release
    // then finds only nulls and frees nothing.
    for (uint8_t*& plane : model->image.plane) {
        FSJMemFree(mem, plane);
        plane = nullptr;
    }
    FSJMemFree(mem, const_cast<__tag_point*>(model->keyPoints));
    model->keyPoints = nullptr;
}

int64_t FSImgCreate(void* mem, FSImg* img, uint32_t format, int64_t width, int64_t height)
{
    return afmImgCreate(mem, img, format, width, height);
}

void FSImgRelease(void* mem, FSImg* img) { afmImgRelease(mem, img); }

int64_t FSImgCpy(const FSImg* src, FSImg* dst) { return afmImgCpy(src, dst); }

int64_t FSImgCpyEx(const FSImg* src, int64_t sx, int64_t sy, FSImg* dst, int64_t dx, int64_t dy, int64_t width,
                   int64_t height)
{
    return afmImgCpyEx(src, sx, sy, dst, dx, dy, width, height);
}

int64_t FSImgOffset(FSImg* img, int64_t x, int64_t y) { return afmImgOffset(img, x, y); }

int64_t FSImgOffset_YUYV(FSImg* img, int64_t x, int64_t y) { return afmImgOffset_YUYV(img, x, y); }

// Only the low byte is used as the fill: 0x1FF fills with 0xFF.
int64_t FSImgSet(FSImg* img, uint32_t value) { return afmImgSet(img, static_cast<uint8_t>(value & 0xFFu)); }

uint32_t FSImgGetPixel(const FSImg* img, int64_t x, int64_t y) { return afmImgGetPixel(img, x, y); }

void FSImgSetPixel(FSImg* img, int64_t x, int64_t y, uint32_t value) { afmImgSetPixel(img, x, y, value); }

uint32_t FSImgGetPixel_YUYV(const FSImg* img, int64_t x, int64_t y) { return afmImgGetPixel_YUYV(img, x, y); }

void FSImgSetPixel_YUYV(FSImg* img, int64_t x, int64_t y, uint32_t value) { afmImgSetPixel_YUYV(img, x, y, value); }

uint32_t FSImgGetY(const FSImg* img, int64_t x, int64_t y) { return afmImgGetY(img, x, y); }

int64_t FSImgResize(const FSImg* src, FSImg* dst, uint32_t mode) { return afmImgResize(src, dst, mode); }

int64_t FSGrayResize(const uint8_t* src, int64_t srcPitch, int64_t srcW, int64_t srcH, uint8_t* dst, int64_t dstPitch,
                     int64_t dstW, int64_t dstH, uint32_t mode)
{
    return afmGrayResize(src, srcPitch, srcW, srcH, dst, dstPitch, dstW, dstH, mode);
}

FRRect FSImgRect(int32_t width, int32_t height) { return FRRect{0, 0, width, height}; }

FRRect FSImgGetValidRect(const FSImg* img, uint64_t background)
{
    // Drops everything above the 24 colour bits, so 0xFF102030 compares as 0x102030.
    const AFMRect r = afmImgGetValidRect(img, static_cast<AFMColor24>(background & 0xFFFFFFu));
    return FRRect{r.left, r.top, r.right, r.bottom};
}
