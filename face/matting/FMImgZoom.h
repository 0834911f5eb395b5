#pragma once

// Crop, zoom and format transfer of the matting's frames (FMImg): the face
// region is cut out of a frame, shrunk by the face's working scale (an f32
// divisor; its Q8 form C = (i32)(scale * 256)) and brought into the working
// layout. Sampling is integer: nearest neighbour with Q8 or Q16 steps for
// the YUV layouts, bilinear for BGR. Rectangles are FRRect, right and bottom
// exclusive. Codes as in FMImage.h (-4000 a block outside its plane).

#include "face/matting/FMImage.h"

// Crops the rectangle and shrinks it by the scale into a destination created
// here in the source's layout. -4002 for a scale of 0 or less, or (format
// 33) an empty result; formats 32 and codes outside the table give 0 and
// create nothing. Sampling is clamped to the frame.
long FM_ImgLocZoom(void* memContext, const FMImg* src, FRRect rect, FMImg* dst, float scale);
// Converts between layouts of the same size (the destination already
// created): 16 <-> 32, 16 <-> 33, 33 -> 32, 32 -> 33, 48/49 -> 32, 48/49/50/64/65
// -> 33; equal formats copy. -4002 for other sizes; other pairs give 0 and
// write nothing.
long FM_ImgTrans(const FMImg* src, FMImg* dst);
// Bilinear shrink of a format-16 image into the destination's size; -4002
// for differing formats; other formats, a larger destination or an empty
// one give 0 and write nothing.
long FM_ImgZoomOut(const FMImg* src, FMImg* dst);
// Plain crop into a destination created here, the rectangle first clamped
// to the source. Formats 16 and 32: the code of FM_ImgCreate; format 33
// from even columns, -4002 for a crop under 2 pixels wide or without rows;
// other formats 0.
long FM_ImgLocRect(void* memContext, const FMImg* src, FRRect rect, FMImg* dst);

// Nearest-neighbour resize to the destination's size (same format): 16 and
// 33 by the two resizes below, the planar layouts per plane with Q8 steps.
long FM_ImgZoomOut_Simple(void* memContext, const FMImg* src, FMImg* dst);
long FM_ImgResize_Fmt16(const FMImg* src, FMImg* dst);
long FM_ImgResize_Fmt33(const FMImg* src, FMImg* dst);
// Every xStep-th column of every yStep-th row of each plane (planar
// layouts; 16 and 33 by the resizes above) into the destination's size.
long FM_ImgZoomOut_SimpleIntegr(void* memContext, const FMImg* src, FMImg* dst, int32_t xStep, int32_t yStep);
// A new format-16 image of (width / step) x (height / step) pixels taking
// every step-th pixel of every step-th row.
long FM_ImgDownSapling(void* memContext, int32_t step, const FMImg* src, FMImg* dst);

// A byte block the size of its rectangle, pitch P(width).
struct FMBlock
{
    int32_t width;
    int32_t height;
    int32_t pitch;
    uint8_t* data;
    FRRect rect;
};
long FM_BlockCreate(void* memContext, FMBlock* block, FRRect rect);
void FM_BlockRelease(void* memContext, FMBlock* block);
// Copies between the block and its rectangle of a format-48 or 49 frame:
// plane 0 the Y plane, 1 and 2 the first and second byte of each chroma
// pair (rectangle in chroma units); a non-zero direction copies frame to
// block, 0 block to frame. -4002 for a plane above 2, -4000 when the block
// does not match its rectangle or the rectangle leaves the plane; other
// formats give 0.
long FM_UpdateBlock(FMImg* img, FMBlock* block, int32_t plane, int32_t direction);
// Nearest-neighbour Q8 resize of a block; -4002 for an empty block or unless
// the two integer ratios of the sizes agree.
long FM_BlockZoomOut_Simple(const FMBlock* src, FMBlock* dst);
