#pragma once

// The face matting's records: the frame `FMImg` and the byte mask `FMMask`
// (declared with the extractor's interface), the generic matrix `FMMyImg`
// with its row table, the mask with a valid rectangle `FMRectMask`, one face
// as the matting core takes it (`FMFaceRec`), their creation, copies, views
// and release, a few whole-mask operations, and the deep copies, scaling,
// clamping and orientation of the face list `FRFaceInfo`.
//
// Codes: 0; -4002 mismatched sizes or a bad value; -4003 a null record;
// -4004 a format the operation does not handle, or formats that differ;
// -4005 an empty face list; -4010 a face list without rects; -201 no
// memory. A creation that fails part-way keeps what it allocated in the
// record, and the record's release operation frees it. The memory context
// is ignored.
//
// Row pitches: P(n) = ((n + 3) / 4) * 4. Format 16 and 32: plane 0 P(3w) x h;
// 33: P(2w) x h; 48 and 49: Y P(w) x h, chroma pairs P(2 (w/2)) x h/2; 50: Y,
// then U and V P(w/2) x h/2; 64: Y, chroma pairs P(2 (w/2)) x h; 65: Y, then
// U and V P(w/2) x h.

#include "face/matting/ASESkinExtract.h"

#include <cstddef>
#include <cstdint>

// A generic image owned as three blocks (record, pixels, row table); a view
// made of a mask borrows the mask's bytes, has no row table and is never
// given to FM_ReleaseImg.
struct FMMyImg
{
    int32_t width;
    int32_t height;
    int32_t step;       // bytes per row
    int32_t size;       // step * height
    int32_t channels;   // samples per element
    int32_t depth;      // bits per sample: 8, 32 or 128
    void* data;
    uint8_t** rows;     // row i at data + i * step
};

// A byte mask with the part that operations treat as meaningful (right and
// bottom exclusive; all zeros when empty). Its first four fields are laid
// out like FMMask's.
struct FMRectMask
{
    uint8_t* data;
    int32_t pitch;
    int32_t width;
    int32_t height;
    FRRect valid;
};

// One face in the coordinates of a working crop.
struct FMFaceRec
{
    FRRect rect;
    int32_t orientation;   // degrees
    int32_t pointCount;
    __tag_point* points;   // null without landmarks
};

// Frames. Planes whose byte count is 0 or less are not allocated and keep
// their pointers; every allocated plane is zero-filled.
long FM_ImgCreate(void* memContext, FMImg* img, uint32_t format, int32_t width, int32_t height);
// Frees the planes the format uses; other codes and null are ignored.
void FM_ImgRelease(void* memContext, FMImg* img);
// Every plane of the format, row by row; -4002 for other sizes; a code not
// in the table copies nothing and gives 0.
long FM_ImgCpy(const FMImg* src, FMImg* dst);

// Byte masks: pitch P(width), zero-filled.
long FM_MskCreate(void* memContext, FMMask* mask, int32_t width, int32_t height);
void FM_MskRelease(void* memContext, FMMask* mask);
// dst = max(dst, src) byte by byte, each walked with its own pitch; -4002
// for other sizes (dst unchanged).
long FM_UnionMask(const FMMask* src, FMMask* dst);
// The mask becomes a view of the image's bytes (pitch = step); -4003 for a
// null mask or image.
long FM_TranToMyMask(FMMask* mask, const FMMyImg* img);
// Frees the mask's bytes, then a copy of src's.
long FM_MskCpy(void* memContext, const FMMask* src, FMMask* dst);
// 255 where a byte is above the threshold, else 0.
long FM_Thres_Msk(FMMask* mask, int32_t threshold);
// The inclusive bounding box of the bytes equal to value; {0, 0, 0, 0} for none.
long FM_MskBound(const FMMask* mask, uint8_t value, FRRect* out);

// Generic images. step = width * depth * channels / 8, or when that is not a
// multiple of 4, (width * depth * channels / 32) * 4 + 4. Zero-filled; null
// when a block cannot be had or a size is negative.
FMMyImg* FM_CreateImg(void* memContext, int32_t width, int32_t height, int32_t depth, int32_t channels);
// Frees the three blocks and nulls the caller's pointer; null is ignored.
void FM_ReleaseImg(void* memContext, FMMyImg** img);
// Views: one-channel 8-bit records over a mask's bytes (zeroed for a null
// mask); returns img.
FMMyImg* FM_MaskToMyImg(FMMyImg* img, const FMRectMask* mask);
FMMyImg* FM_MyMaskToMyImg(FMMyImg* img, const FMMask* mask);
// A mask record over an image's bytes, zeroed first (the valid rectangle
// too); a null image leaves it zeroed.
void FM_MyImgToMask(FMRectMask* mask, const FMMyImg* img);
void FM_MyImgToMyMask(FMMask* mask, const FMMyImg* img);
// A new image with a copy of the pixels; null for a null source or data or
// no memory.
FMMyImg* FM_CopyImg(void* memContext, const FMMyImg* src);
// dst takes src's geometry and a copy of its pixels and a new row table.
long FM_CopyImg2(void* memContext, FMMyImg* dst, const FMMyImg* src);
// size bytes between plane 0 of a frame and an image of the same height,
// width and row step (-4002 otherwise).
long FM_ASE2RAWImg(const FMImg* frame, FMMyImg* img);
long FM_RAWImg2ASE(const FMMyImg* img, FMImg* frame);
// A copy of a with 0 where a and b are both 255 (b read with a's geometry).
FMMyImg* FM_MskAbstract(void* memContext, const FMMyImg* a, const FMMyImg* b);
// The number of bytes equal to value (0 for null).
int32_t FM_GetMskArear(const FMMyImg* img, uint8_t value);

// Face lists. A copy owns every array. Copies zero the destination first.
long FM_FaceinfoCpy(void* memContext, const FRFaceInfo* src, FRFaceInfo* dst);
// A copy in reduced coordinates: x * floor(1024 / sx) >> 10, likewise y;
// -4002 unless both divisors are positive and 1024 / divisor fits an i32.
long FM_FaceinfoResize(void* memContext, const FRFaceInfo* src, FRFaceInfo* dst, float sx, float sy);
// Frees a copy's arrays and nulls them; the count stays; null is ignored.
void FM_FaceinfoRelease(void* memContext, FRFaceInfo* info);
// Clamps every rect and point into the frame and recomputes the orientation
// of each face with points from its two eye centres (0 to 360 degrees).
long FM_FaceinfoAdjust(FRFaceInfo* info, int32_t width, int32_t height);
// (coordinate - origin) / scale, truncated, clamped into a width x height
// crop (right and bottom may equal the size); -4003 for a null rect or a
// scale of 0 or less.
long FM_TransformRect(const FRRect* src, FRRect* dst, int32_t width, int32_t height, int32_t x0, int32_t y0,
                      float scale);

// The layout of a frame format: plane count, and for plane p its pitch and
// rows (0 for a plane the format does not use). False for a code not in the
// table.
struct FMPlaneLayout
{
    int32_t planes;
    int32_t pitch[3];
    int32_t rows[3];
};
bool FM_ImgLayout(uint32_t format, int32_t width, int32_t height, FMPlaneLayout* layout);
