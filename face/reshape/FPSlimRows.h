#pragma once

// The slim-face row warps: the sharp-chin model evaluated row by row. For a
// row i below the region's horizontal centre line a kernel warps the right
// half of the row and, from the same evaluation, the mirrored left half and
// the mirrored row m = H - 1 - i above the line: four pixels per point.
// Every sample is taken further out than its pixel, which draws the content
// in, horizontally most on the chin side.
//
// One kernel serves the whole family; a member record states what differs
// between the members (layout, angle, r2 floor, bump, sampling, chroma).
// Positions are Q15 pixel positions; samples are clamped to the region.

#include "face/reshape/FPReshape.h"

#include <cstdint>

enum FPSlimLayout : uint8_t { FP_SLIM_YUYV, FP_SLIM_YVYU, FP_SLIM_PLANAR, FP_SLIM_SEMI };
enum FPSlimSampling : uint8_t {
    FP_SLIM_BILINEAR,        // both axes
    FP_SLIM_ALONG_ROW,       // the source row is the pixel's own, linear along it
    FP_SLIM_ALONG_COLUMN,    // the source column is the pixel's own, linear along it
    FP_SLIM_NEAREST_ROW,     // along the row, the sample at the floor position
    FP_SLIM_NEAREST_COLUMN,  // along the column, the sample at the floor position
};
enum FPSlimChroma : uint8_t {
    FP_SLIM_CHROMA_NONE,
    FP_SLIM_CHROMA_PACKED,      // odd destination columns: the source pair into rows r and r + 1
    FP_SLIM_CHROMA_PLANAR,      // odd rows i: U and V of every evaluated column
    FP_SLIM_CHROMA_SEMI,        // rows with H - 1 - i odd: the pair of every evaluated column
    FP_SLIM_CHROMA_SEMI_VIDEO,  // the same rows, odd destination columns only, one row
};

struct FPSlimMember
{
    const char* name;
    FPSlimLayout layout;
    int16_t angle;  // 0 (orientations 1 and 4), 90 or 270
    bool floor;     // r2 raised to 19661 (0.6) when at most that
    bool bump;      // + (9830 - x2) >> 1 on a band either side of the horizontal axis
    FPSlimSampling sampling;
    FPSlimChroma chroma;
};

// The members, in the order of their names' table.
enum FPSlimMemberId : int {
    FPProcessOneRow_YUYV_SlimfaceFirst_Id,
    FPProcessOneRow_YUYV_SlimfaceSecond_Id,
    FPProcessOneRow_YUYV_SlimfaceFirst_90_Id,
    FPProcessOneRow_YUYV_SlimfaceFirst_270_Id,
    FPProcessOneRow_YUYV_SlimfaceSecond_90_Id,
    FPProcessOneRow_YUYV_SlimfaceSecond_270_Id,
    FPProcessOneRow_YVYU_SlimfaceFirst_Id,
    FPProcessOneRow_YVYU_SlimfaceSecond_Id,
    FPProcessOneRow_YVYU_SlimfaceFirst_90_Id,
    FPProcessOneRow_YVYU_SlimfaceSecond_90_Id,
    FPProcessOneRow_YVYU_SlimfaceFirst_270_Id,
    FPProcessOneRow_YVYU_SlimfaceSecond_270_Id,
    FPProcessOneRow_YUVPlanar_Slimface_0_Id,
    FPProcessOneRow_YUVPlanar_Slimface_90_Id,
    FPProcessOneRow_YUVPlanar_Slimface_270_Id,
    FPProcessOneRow_YUV_LP_Slimface_0_Linear_Id,
    FPProcessOneRow_YUV_LP_Slimface_0_Video_Id,
    FPProcessOneRow_YUV_LP_Slimface_90_Reduced_Id,
    FPProcessOneRow_YUV_LP_Slimface_270_Reduced_Id,
    FPProcessOneRow_YUV_LP_Slimface_90_Reduced_Video_Id,
    FPProcessOneRow_YUV_LP_Slimface_270_Reduced_Video_Id,
    FPProcessOneRow_YUV_LP_Slimface_90_Id,
    FPProcessOneRow_YUV_LP_Slimface_270_Id,
    FP_SLIM_MEMBER_COUNT
};

extern const FPSlimMember kFPSlimMembers[FP_SLIM_MEMBER_COUNT];

// The member a row set-up runs for a layout, orientation (1-4), row i and
// video flag; null for an orientation outside 1-4 or an unknown format.
const FPSlimMember* FPSlimSelectMember(uint32_t format, int32_t orientation, int32_t i, int32_t video);

// One row's work. Plane pointers address the region's row 0 (chroma: the
// chroma row of luma row 0); planar formats use chroma planes 0 (U) and 1
// (V), semi-planar ones plane 0. The write planes may be the read planes.
struct FPSlimRowArgs
{
    const uint8_t* readY;
    int64_t readYPitch;
    const uint8_t* readC[2];
    int64_t readCPitch;
    uint8_t* writeY;
    int64_t writeYPitch;
    uint8_t* writeC[2];
    int64_t writeCPitch;
    int32_t width, height;
    uint32_t format;
    int32_t row;  // i, at least H >> 1
    int32_t y;    // (i - (H >> 1) + 1) * stepY
    int32_t firstColumn, endColumn;  // evaluated columns [first, end), within W >> 1 .. W - 2
    int32_t xFirst;                  // x at the first column
    int32_t stepX, invStepX, ampX;
    int32_t stepY, invStepY, ampY;
    int32_t orientation;  // 1 or 4 for the upright members (which way the chin lies)
};

// Runs a member over one row.
void FPSlimRunMember(const FPSlimMember* member, const FPSlimRowArgs* args);

// The row set-ups the drivers call once per row. Row pointers address row i
// of the region (and its chroma row); a destination row equal to the
// source row warps in place. Orientations outside 1-4 write nothing.
void FPProcessOneRow_YUVChunky_Slimface(const uint8_t* srcRow, uint8_t* dstRow, int32_t width, int32_t height,
                                        int32_t srcPitch, int32_t stepX, int32_t invStepX, int32_t ampX, int32_t i,
                                        int32_t y, int32_t stepY, int32_t invStepY, int32_t ampY, int32_t dstPitch,
                                        int32_t orientation, int32_t byteOrder);
void FPProcessOneRow_YUVPlanar_Slimface(const uint8_t* srcY, int32_t srcYPitch, const uint8_t* srcU,
                                        const uint8_t* srcV, int32_t srcCPitch, uint8_t* dstY, int32_t dstYPitch,
                                        uint8_t* dstU, uint8_t* dstV, int32_t dstCPitch, int32_t width,
                                        int32_t height, uint32_t format, int32_t stepX, int32_t invStepX,
                                        int32_t ampX, int32_t i, int32_t y, int32_t stepY, int32_t invStepY,
                                        int32_t ampY, int32_t orientation);
void FPProcessOneRow_YUV_LP_Slimface(const uint8_t* srcY, int32_t srcYPitch, const uint8_t* srcC,
                                     int32_t srcCPitch, uint8_t* dstY, int32_t dstYPitch, uint8_t* dstC,
                                     int32_t dstCPitch, int32_t width, int32_t height, uint32_t format,
                                     int32_t firstColumn, int32_t endColumn, int32_t xFirst, int32_t stepX,
                                     int32_t invStepX, int32_t ampX, int32_t i, int32_t y, int32_t stepY,
                                     int32_t invStepY, int32_t ampY, int32_t orientation, int32_t video);
