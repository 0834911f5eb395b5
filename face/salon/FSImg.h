#pragma once

// The face salon layer's image and memory toolkit: the image record (the
// makeup engine's record, whose format field holds an interior code), its
// creation, copies, offsets, fills, per-pixel access, resizing and content
// rectangle, and the allocation wrappers every FS_ call allocates through.
// Plain functions without state; the pixel kernels are the makeup engine's
// image kit, shared.
//
// Results: 0 success; -1 a null plane in a copy; -101 different or
// unsupported codes; -201 out of memory. Coordinates and sizes are trusted.

#include <cstdint>

#include "face/image/FRMask.h"   // FRRect
#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMModel.h"

// One record for both layers: format, width, height, four planes and their
// pitches, the format an interior code (FSImgFormat).
using FSImg = AFMImg;
using FSImgFormat = uint32_t;

// Interior codes.
enum : uint32_t {
    FS_FMT_YUV444 = 0x00200013u,
    FS_FMT_RGB24 = 0x00600013u,
    FS_FMT_BGR24 = 0x00700013u,
    FS_FMT_RGB565 = 0x01600013u,
    FS_FMT_GREY = 0x10100011u,
    FS_FMT_YUV444P = 0x10200013u,
    FS_FMT_YUYV = 0x21200013u,
    FS_FMT_UYVY = 0x22200013u,
    FS_FMT_Y8U4V4 = 0x23200013u,
    FS_FMT_Y1VY0U = 0x25200013u,
    FS_FMT_YUV422P = 0x30200013u,
    FS_FMT_YUV422LP = 0x36200013u,
    FS_FMT_I420 = 0x50200013u,
    FS_FMT_NV12 = 0x51200013u,
    FS_FMT_NV21 = 0x52200013u,
};

// The interior code of a frame's IMG code; 0 for a code without one.
uint32_t FSInteriorFormat(uint32_t imgCode);

// Memory. The context is passed through and ignored. FSJMemAlloc goes
// through the face library's allocator (and its test gate).
void* FSJMemAlloc(void* mem, uint64_t size);
void FSJMemFree(void* mem, void* p);
uint64_t FSJMemLength(uint64_t n);
void* FSJMemCpy(void* dst, const void* src, uint64_t n);
void* FSJMemSet(void* p, int value, uint64_t n);
void FSJImgMemCpy(void* dst, int64_t dstPitch, const void* src, int64_t srcPitch, int64_t rowBytes, int64_t rows);

// Releases the model image's planes and its key-point array (one block
// each, as the template reader allocates them) and clears the pointers.
void FSModelRelease(void* mem, AFMModel* model);

int64_t FSImgCreate(void* mem, FSImg* img, uint32_t format, int64_t width, int64_t height);
void FSImgRelease(void* mem, FSImg* img);
int64_t FSImgCpy(const FSImg* src, FSImg* dst);
int64_t FSImgCpyEx(const FSImg* src, int64_t sx, int64_t sy, FSImg* dst, int64_t dx, int64_t dy, int64_t width,
                   int64_t height);
int64_t FSImgOffset(FSImg* img, int64_t x, int64_t y);
int64_t FSImgOffset_YUYV(FSImg* img, int64_t x, int64_t y);
int64_t FSImgSet(FSImg* img, uint32_t value);

// Pixel values: first component in bits 16-23, second 8-15, third 0-7.
uint32_t FSImgGetPixel(const FSImg* img, int64_t x, int64_t y);
void FSImgSetPixel(FSImg* img, int64_t x, int64_t y, uint32_t value);
uint32_t FSImgGetPixel_YUYV(const FSImg* img, int64_t x, int64_t y);
void FSImgSetPixel_YUYV(FSImg* img, int64_t x, int64_t y, uint32_t value);
uint32_t FSImgGetY(const FSImg* img, int64_t x, int64_t y);

// The destination's code, width and height are the target.
int64_t FSImgResize(const FSImg* src, FSImg* dst, uint32_t mode);
// Modes: 3 box average (whole factors), 1 block maximum with centre, 0
// nearest.
int64_t FSGrayResize(const uint8_t* src, int64_t srcPitch, int64_t srcW, int64_t srcH, uint8_t* dst, int64_t dstPitch,
                     int64_t dstW, int64_t dstH, uint32_t mode);

FRRect FSImgRect(int32_t width, int32_t height);
// The bounding rectangle (right and bottom exclusive) of the pixels of a
// BGR24 image that differ from the background; empty {0, 0, 0, 0} for
// another code or an image without such a pixel.
FRRect FSImgGetValidRect(const FSImg* img, uint64_t background);
