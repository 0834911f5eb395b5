#pragma once
// The skin extractor's handle and the internal steps of its extraction:
// face expansion, working scale and crop, the release of the video mode's
// per-face state, and the video mode's per-face segmentation, paste and
// final resize (ASEVideo.cpp).

#include "face/matting/FMImage.h"

struct ASEHandle
{
    void* mem;
    void* work;
    int32_t prevFaceCount;
    int64_t maskGiven;
    int64_t videoStarted;
    FMMask* ownMask;   // mask memory the handle allocated (data null when none)
    int32_t frameCount;
    int64_t anyAccepted;
    int64_t landmarkMode;
    int64_t* slotTracked;
    void** slotFaceHist;
    void** slotBackHist;
    uint32_t* slotFaceTotal;
    int32_t* slotBackTotal;
    int32_t* slotAge;
    FRRect** slotRect;
    FMRectMask** slotMask;
    FMMask* prevAllMask;
    FMRectMask* prevBlendMask;
    FMRectMask* lastMask;
    int32_t scaleBlend;
    __tag_point (*slotPoints)[95];
};

// The face rectangle grown towards forehead and neck (axis table within
// tolerance degrees of an axis, else along the tilted axis), clamped into
// the image. -4002 without face or output.
long ASE_ExpandFaceRect(const FRRect* face, int32_t orientation, int32_t imageWidth, int32_t imageHeight,
                        int32_t tolerance, FRRect* out);
// The working scale: faces 45 to 65 px along their axis, crops of about
// 20,000 px, never below minScale or 1. -4002 without region or output.
long ASE_FaceScale(const FRRect* region, int32_t faceSize, int32_t orientation, float* scale, int32_t blendPercent,
                   float minScale);
// The region cut out and reduced by the scale; YUV layouts come out as
// YUYV (33), 16 and 32 keep theirs; other formats create nothing. -4003,
// -4002 for a scale of 0.
long ASE_CropFace(void* mem, const FMImg* image, const FRRect* region, FMImg* out, float scale);
void ASE_ReleaseAllFaces(ASEHandle* h);
void ASE_ReleaseFace(ASEHandle* h, int32_t slot);

// The frame layouts the extractor takes: YUYV and the YUV 4:2:0 and 4:2:2
// plane layouts.
inline bool ASE_FormatAccepted(uint32_t f)
{
    return f == FM_FMT_YUYV || f == FM_FMT_YUV420VU || f == FM_FMT_YUV420LP || f == FM_FMT_YUV420Planar ||
           f == FM_FMT_YUV422LP || f == FM_FMT_YUV422Planar;
}
// A face's extent along its own axis: the width for upright and upside-down
// faces, the height for sideways ones.
inline int32_t ASE_AxisSize(const FRRect& r, int32_t o)
{
    const bool upright = o < 46 || o > 314 || (o >= 135 && o <= 225);
    return upright ? r.right - r.left : r.bottom - r.top;
}

// --- Video mode: per-face slots kept between frames.

// One band of output rows of the final nearest-neighbour resize.
struct ASEResizeItem
{
    uint8_t* dst;
    int32_t dstPitch;
    int32_t firstCol, firstRow, endCol, endRow;   // end exclusive
    const uint8_t* src;
    int32_t srcWidth, srcHeight, srcPitch;
    float scale;   // source width / destination width
    int64_t result;
};

// A run of faces for _DealFace_Thread.
struct ASEFaceItem
{
    ASEHandle* handle;
    const FRFaceInfo* faces;
    FMRectMask** masks;
    const FMImg* frame;
    int32_t first, last;
    int64_t result;
};

// Segments faces first..last of the list (frame coordinates) into their
// working masks (one per face, the working size), tracked faces from the
// last frame's mask and their slot's histograms, others as still faces;
// rejected faces clear their slot. -4002 without image, handle, list or
// masks or for an empty image; 0 at once when last < first; -4003 a face
// without working mask; -4000 a face without extent.
long ASE_ProcessFaces(void* memContext, ASEHandle* h, const FRFaceInfo* faces, const FMImg* image, int32_t first,
                      int32_t last, FMRectMask** faceMasks);
// Pastes a face mask over the rectangle of dst by maximum with an 8-bit
// step; a rectangle without width pastes nothing. -4003 for a missing argument.
long ASE_PasteFaceMask(const FMMyImg* faceMask, const FRRect* rect, FMRectMask* dst);
// Resizes one band; rows and columns that map onto the source's last row or
// column are left as they are.
void _ResizeGraySimple_Thread(ASEResizeItem* item);
long _DealFace_Thread(ASEFaceItem* item);

// A skin-colour mask of the whole frame from g_pSkinLUT, without faces; a
// mask record without memory gets the handle's own (at most 262,144
// pixels). -4003, -4004 (formats 33, 48, 49, 50, 64, 65), -4009 for a mask
// without the image's whole ratio or with a pitch other than P(width).
long ASE_Image_AllSkinExtract(ASEHandle* h, const FMImg* image, FMMask* mask);
// The same, blended with the kept result: (3p + c) / 4 where the kept p is
// below the new c, else (p + 3c) / 4. A result of another size starts the
// kept mask again.
long ASE_Video_AllSkinExtract(ASEHandle* h, const FMImg* image, FMMask* mask);
// Weighted squared colour distances of the video mode's face matching.
int32_t _GetDist(uint32_t c2, uint32_t c1, int32_t c0, int32_t packed);
int32_t _GetDist_Opti(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t b0, uint32_t b1, uint32_t b2);
