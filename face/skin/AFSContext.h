#pragma once

// The skin retouch engine's per-face context: the record every AFS_ call
// takes first, with the frame descriptor, a private deep copy of the face
// list, the shared reduced-scale skin mask (AFSSkinMask.h) and the levels
// of the skin features; its life cycle, the public pixel-format index of
// the engine's images with its translation to the face library's codes,
// and thin image wrappers over the face image library.
//
// Plain records and C-style calls. A context is used by one thread at a
// time and nothing is locked; two contexts are independent. Every
// allocation goes through the face image library's wrappers.

#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/matting/ASESkinExtract.h"   // ASEHandle, FRPointSet

#include <cstdint>

// Return codes of the engine (0 for success). The face library's codes
// (-2, -101, -102, -201) keep their meaning.
enum : long {
    AFS_OK = 0,
    AFS_ERR_ARG = -2,           // a record or pointer is missing, or is unusable
    AFS_ERR_FORMAT = -101,
    AFS_ERR_SIZE = -102,
    AFS_ERR_MEMORY = -201,
    AFS_ERR_NO_FACE = -905,     // no faces and no flag that works without them
    AFS_NOTHING_TO_DO = -1001,  // the skin features report it as 0
    AFS_ERR_NO_MASK = -1003,
    AFS_ERR_NO_LANDMARKS = -1301,    // the context has no landmark sets
    AFS_ERR_LANDMARK_COUNT = -1302,  // a landmark set of a count the feature cannot use
};

// Option bits of a context.
enum : uint32_t {
    AFS_FLAG_WHOLE_MASK = 0x10,      // one context serves all faces; histogram refinement
    AFS_FLAG_MATTING = 0x10000,      // the context owns a matting handle (video)
    AFS_FLAG_FACE_MATTE = 0x100000,  // the face mask comes from the face matting
};

// AFSImgFormat: the public pixel-format index that the format field of an
// FRImg handed to the engine holds (instead of an FRImgFormat code).
typedef uint32_t AFSImgFormat;
enum : uint32_t {
    AFS_FMT_GREY = 0,
    AFS_FMT_Y1VY0U = 1,
    AFS_FMT_YUYV = 2,
    AFS_FMT_NV12 = 3,
    AFS_FMT_NV21 = 4,
    AFS_FMT_I420 = 5,
    AFS_FMT_YUV422P = 6,
    AFS_FMT_YYUV = 7,
    AFS_FMT_UYVY = 8,
    AFS_FMT_YUV422SP = 9,
    AFS_FMT_YUV444P = 10,
    AFS_FMT_UNTRANSLATED = 11,   // kept as it is
    AFS_FMT_YUV = 12,
    AFS_FMT_Y8U4V4 = 13,
    AFS_FMT_BGR = 14,
    AFS_FMT_RGB = 15,
};

// The face list of AFS_ResetFacesInImage. Points are in frame pixels.
// Landmark sets hold 95 points (the full layout, 9 the chin tip, 75 and
// 81 the mouth corners), 16 (the reduced layout: 14 chin, 8 and 10 mouth
// corners), 4 (a mouth-only set) or anything else (no usable points).
struct AFSFaceInfo
{
    FRRect* rects;             // one per face; may be null only without faces
    int32_t* orientations;     // degrees, one per face; may be null
    FRPointSet* pointSets;     // one per face; may be null
    int32_t count;
    uint64_t companion;        // opaque, kept in companionHandle
};

// Created zero-filled by AFS_Init, then given the defaults noted. The
// context owns everything it points to except memContext, companionHandle
// and the pixels behind frame. The features read the fields directly.
struct AFSContext
{
    void* memContext;
    void* companionHandle;           // the caller's; nothing reads it
    ASEHandle* skinExtractHandle;    // with AFS_FLAG_MATTING
    uint32_t flags;
    FRImg frame;                     // format already an FRImgFormat code
    int64_t multiThread;             // 1; stored only
    int32_t faceCount;
    int32_t* faceOrients;
    FRRect* faceRects;
    FRPointSet* facePoints;          // each set with its own point array
    int32_t* skinHisto;              // 1024 bins, made on first use, kept across resets
    FRMask skinMask;                 // the faces' skin at 1 / maskScale, 0 to 255
    int32_t maskScale;               // 0 until a mask has been made
    int32_t depouchLevel;            // 100
    int32_t teethWhiteningLevel;     // 50
    int32_t complexionLevel;         // 30
    int32_t ruddyLevel;              // 0
    int32_t bronzerLevel;            // 0
    int32_t whiteLevel;              // 0
    int32_t blackLevel;              // 0
    int32_t eyeBrightLevel;          // 50
    uint32_t softenModel;            // 0x103
    int32_t softenLevel;             // 50
    int32_t mendLevel;               // 0
    int32_t reflectorLevel;          // 0
    int32_t foundationLevel;         // 50
    uint32_t complexionColor;        // 0x00BBGGRR, 0xABD7EF
    int32_t antishineLevel;          // 50
    int32_t antishineArea;           // 50
    int32_t* faceColorHistos;        // 3 x 256 i32 per face
};

// The defaults a new context carries.
constexpr int64_t AFS_DEFAULT_MULTI_THREAD = 1;
constexpr int32_t AFS_DEFAULT_DEPOUCH_LEVEL = 100;
constexpr int32_t AFS_DEFAULT_TEETH_WHITENING_LEVEL = 50;
constexpr int32_t AFS_DEFAULT_COMPLEXION_LEVEL = 30;
constexpr int32_t AFS_DEFAULT_EYE_BRIGHT_LEVEL = 50;
constexpr uint32_t AFS_DEFAULT_SOFTEN_MODEL = 0x103;
constexpr int32_t AFS_DEFAULT_SOFTEN_LEVEL = 50;
constexpr int32_t AFS_DEFAULT_FOUNDATION_LEVEL = 50;
constexpr uint32_t AFS_DEFAULT_COMPLEXION_COLOR = 0xABD7EF;   // red 239, green 215, blue 171
constexpr int32_t AFS_DEFAULT_ANTISHINE_LEVEL = 50;
constexpr int32_t AFS_DEFAULT_ANTISHINE_AREA = 50;

// Makes a context and writes it to *out: 0, -2 (no out), -201 (*out null).
// With AFS_FLAG_MATTING it then makes the matting handle and returns that
// call's code; the context is handed out even when that fails (without a
// handle) and must still be released.
long AFS_Init(void* memContext, uint32_t flags, AFSContext** out);
// Releases everything the context holds, then the context. Null: nothing.
long AFS_UnInit(AFSContext* context);
// New frame and face list: copies the image descriptor (format
// translated) into frame, drops the skin mask, frees the old face list and
// copies the new one deeply. 0; -2 (a null argument, faces without
// rectangles, or a point set with a positive count and no points; the
// context is then unchanged); -201 (the partial copies are freed and the
// context has no faces; the mask is absent).
long AFS_ResetFacesInImage(AFSContext* context, const FRImg* image, const AFSFaceInfo* faces);
// Stores value in multiThread; 0 (-2 for a null context).
long AFS_EnableMultiThread(AFSContext* context, int64_t value);
// Kept for callers that expect it; does nothing.
void AFS_SaveSkinMask();

// The levels of softening, shine, eye bags and eye brightening, stored as
// given (the features take them within 0 to 100 where they use them).
// The soften level, white level and soften model return the value they
// replace; the others 0. All give -2 for a null context.
int32_t AFS_SetSoftenLevel(AFSContext* context, int32_t level);
int32_t AFS_SetSkinWhiteLevel(AFSContext* context, int32_t level);
int32_t AFS_SetSoftenModel(AFSContext* context, int32_t model);
long AFS_SetSkinBlackLevel(AFSContext* context, int32_t level);
long AFS_SetAntishineLevel(AFSContext* context, int32_t level);
long AFS_SetAntishineArea(AFSContext* context, int32_t area);
long AFS_SetDepouchLevel(AFSContext* context, int32_t level);
long AFS_SetEyeBrightLevel(AFSContext* context, int32_t level);

// The FRImgFormat code of a public index; 11 and values above 15 come back
// unchanged.
uint32_t AFS_InteriorFormat(uint32_t index);
// Copies the whole descriptor (pixels shared) with its format translated;
// returns out. Nothing when either record is null.
FRImg* AFS_TransToInteriorImgFmt(FRImg* out, const FRImg* in);

// Image wrappers over the face image library, on records whose format
// field holds a public index.
// Creates the buffer; the record keeps its index. The library's code.
long AFS_ImgCreate(void* memContext, FRImg* image, int32_t width, int32_t height, uint32_t formatIndex);
// Frees the buffer and nulls the record's data pointer. 0, -2.
long AFS_ImgRelease(void* memContext, FRImg* image);
long AFS_ImgFmtTrans(const FRImg* source, FRImg* target);
long AFS_Cpy(const FRImg* source, FRImg* target);
// out: the image's descriptor starting at pixel (x, y), with its index.
FRImg* AFS_ImgOffSet(FRImg* out, const FRImg* image, int32_t x, int32_t y);
// Packed 24-bit pixel (Y << 16 | U << 8 | V for the YUV layouts); 0 for a
// null image.
uint32_t AFS_GetPixel(const FRImg* image, int32_t x, int32_t y);
long AFS_SetPixel(FRImg* image, int32_t x, int32_t y, uint32_t value);
