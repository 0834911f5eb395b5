#pragma once
// The skin extractor of the face matting: it segments the skin of the faces
// of a still image or of one frame of a sequence by matting around each
// face's outline and writes the result (0 outside, up to 255 inside) into a
// mask, combining faces by maximum.
//
// Declarations only. The face mask (FRFaceMaskFromFaceRectEx with its
// matting flag) calls these; whoever links that path provides them.
#include <cstdint>

#include "imaging/PXImageOffscreen.h" // __tag_point, FRRect

// Return codes of the extractor, besides 0 and the face library's -201.
enum : long {
    ASE_ERR_INPUT_0 = -4000,        // -4000 to -4004: bad input (unsupported image code among them)
    ASE_ERR_INPUT_4 = -4004,
    ASE_ERR_NO_FACE = -4005,        // empty face list
    ASE_ERR_MISSING = -4003,        // video: no mask or no face rectangles
    ASE_ERR_TOO_MANY_FACES = -4008, // video: more than ASE_MAX_FACES faces
    ASE_ERR_MASK = -4009,           // mask smaller than 1, pitch below width, or proportions unlike the image's
    ASE_ERR_FACE_TOO_SMALL = -4012, // outline mask: too little face to take colour samples from
};

constexpr int32_t ASE_MAX_FACES = 20;

// The extractor: created, passed and released; its state is its own.
struct ASEHandle;

// One face's landmarks; the count is an i32 value kept in a 64-bit slot.
struct FRPointSet
{
    __tag_point* points;
    int64_t count;
};

// The face list handed to the extractor.
struct FRFaceInfo
{
    FRRect* rects;
    int32_t* orientations;   // degrees; may be null
    FRPointSet* pointSets;   // may be null
    int32_t count;
};

// Image codes of the extractor: those the face library hands over, and the
// packed BGR and YUV of the matting's own conversions.
typedef uint32_t FMImgFormat;
enum : uint32_t {
    FM_FMT_BGR = 16,            // packed B G R, one plane
    FM_FMT_YUV = 32,            // packed Y U V, one plane
    FM_FMT_YUYV = 33,           // packed Y0 U Y1 V, one plane
    FM_FMT_YUV420VU = 48,       // Y plane, interleaved V U plane of half height
    FM_FMT_YUV420LP = 49,       // Y plane, interleaved U V plane of half height
    FM_FMT_YUV420Planar = 50,   // three planes, chroma halved both ways
    FM_FMT_YUV422LP = 64,       // Y plane, interleaved chroma plane of full height
    FM_FMT_YUV422Planar = 65,   // three planes, chroma halved horizontally
};

// The extractor's image descriptor; pitches in bytes. Code 33 uses plane 0
// and pitch 0 only.
struct FMImg
{
    uint32_t format;
    int32_t width;
    int32_t height;
    uint8_t* plane[4];
    int32_t pitch[4];
};

struct FMMask
{
    uint8_t* data;
    int32_t pitch;
    int32_t width;
    int32_t height;
};

// 0, -201 (no memory), or the thread stub's set-up code; *handle is written
// on success only.
long ASE_Create(void* memContext, ASEHandle** handle);
// Nothing for null.
void ASE_Release(ASEHandle* handle);
// Clears the mask, then writes every face's skin into it by maximum, at the
// mask's scale. 0; -4005 empty face list; -4009 bad mask; -4000..-4004
// other bad input; -201. A mask without buffer gets one kept in the handle:
// it stays valid until the next self-sizing call on the handle or
// ASE_Release, after which the caller's record points at freed memory.
long ASE_Image_SkinExtract(ASEHandle* handle, const FMImg* image, const FRFaceInfo* faces, FMMask* mask);
// The same for one frame of a sequence, keeping each face's state in the
// handle; an empty face list drops every tracked face and returns -4005;
// -4003 without handle, image, mask or rectangles; -4008 for more than 20
// faces; -4002 when the faces' point counts differ or exceed 95; -4009 for
// a caller's mask that does not fit on the first frame. The first frame
// decides: with mask memory the caller's mask is written on every frame,
// without it the handle keeps a mask of the working size (360 wide,
// reduced for wide faces) valid until the next frame or ASE_Release.
long ASE_Video_SkinExtract(ASEHandle* handle, const FMImg* image, const FRFaceInfo* faces, FMMask* mask);
