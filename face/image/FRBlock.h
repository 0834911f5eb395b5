#pragma once
// One-channel sample blocks, and blocks with a border of their own width
// on each side and a place in an image: the inner area corresponds to an
// image rectangle, the border holds the image samples around it where the
// image extends and a mirror image of the block's own samples where it
// does not, so that neighbourhood filters run over the whole inner area
// without testing for image edges.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include <cstdint>

// format: an FRImgFormat code of one channel; bits 4-11 the sample type.
// pitch (samples) is set when the buffer is allocated. allocated counts the
// bytes the block owns (0 for a buffer borrowed from another block): a
// block re-initialised larger than that is given a new buffer.
struct FRBlock
{
    uint8_t* data;
    uint32_t format;
    int32_t width;
    int32_t height;
    int32_t pitch;
    int64_t allocated;
};

// Buffer column c holds image column originX - border.left + c (rows
// likewise); the image is the one at the block's pyramid level.
struct FRBorderBlock
{
    uint8_t* data;
    uint32_t format;
    int32_t width;
    int32_t height;
    int32_t pitch;
    int64_t allocated;
    FRRect border;
    int32_t originX;
    int32_t originY;
    int32_t imageWidth;
    int32_t imageHeight;
};

FRRect FRSetRectExt(int32_t v);

// Writes the size and format; allocates height x pitch samples when data is
// null, or when the owned buffer is too small for the new size. 0 or -201
// (data null).
long FRB_Create(void* memContext, FRBlock* block, uint32_t format, int32_t width, int32_t height);
long FRB_Init_Ex(void* memContext, FRBlock* block, uint32_t format, int32_t width, int32_t height);
void FRB_Release(void* memContext, FRBlock* block);
void FRCB_Release(void* memContext, FRBorderBlock* block);
void FRBE_Release(void* memContext, FRBorderBlock* block);

// Geometry (border, inner size, image size, origin 0) and allocation as
// FRB_Create. A null border is zero.
long FRCB_Init_Ex(void* memContext, FRBorderBlock* block, uint32_t format, const FRRect* border,
                  const int32_t innerSize[2], int32_t imageWidth, int32_t imageHeight);
// The same with the inner size by value; origin and image size kept.
long FRBE_Init_Ex(void* memContext, FRBorderBlock* block, uint32_t format, const FRRect* border, int32_t innerWidth,
                  int32_t innerHeight);
void FRBE_Init(FRBorderBlock* block, uint32_t format, const FRRect* border, int32_t innerWidth, int32_t innerHeight);

// A view of the inner area, sharing the buffer.
void FRBE_ValidBlock(FRBlock* view, const FRBorderBlock* block);
// Moves the origin to (x, y) and the left and top borders with it; image
// samples keep their buffer positions.
void FRCB_OffSetValidRect(FRBorderBlock* block, int32_t x, int32_t y);

// Copies width x height samples between the block and the image rectangle
// at (x, y): with channels 1 a row copy (imagePitch in samples of the
// block's size), otherwise sample `channel` of `channels` interleaved ones.
// 0, or -701 for a sample size channel access does not handle.
long FRB_UpdateBlock(const FRBlock* block, uint8_t* image, int32_t imagePitch, uint32_t imageFormat, int32_t channels,
                     int32_t channel, int32_t x, int32_t y, int64_t toBlock);
// The inner area to or from the image at the origin, when the origin lies
// inside the image.
long FRCB_UpdateValid(const FRBorderBlock* block, int64_t toBlock, uint8_t* image, int32_t imagePitch,
                      uint32_t imageFormat, int32_t channels, int32_t channel);
// Mirrors the parts of the block outside the image (widened by extra).
void FRCB_AutoMirrorFill(FRBorderBlock* block, int32_t extraWidth, int32_t extraHeight);
// Fills everything around the valid rectangle by reflection about the edge
// samples (without repeating them); the right and bottom bands reach as far
// as the valid extent, the left and top ones the buffer's edge. Bands wider
// than the valid extent reflect again. One-byte samples only.
void FRMirrorFill(uint8_t* data, int32_t width, int32_t height, int32_t pitch, uint32_t sampleType,
                  const FRRect* valid);
