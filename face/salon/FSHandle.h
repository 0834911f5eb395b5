#pragma once

// The face salon handle: everything needed to retouch up to 32 faces of one
// frame — the face rectangles and orientations, a landmark set per face
// (95, 16 or 4 points), the makeup key points derived from the landmarks,
// one skin-retouch context and one makeup handle per face, one parameter
// block per face, the makeup template slots and the landmark tracker pair.
// FS_Create makes it, FS_UpdateFaceInfo binds it to a frame and a face
// list, FS_Release destroys it. Still images track landmarks inside one
// update; video frames (flag 0x10000) keep the tracker pair from frame to
// frame.
//
// Plain records and free functions. A handle is used by one thread at a
// time; the engines it runs may hand work to helper threads of their own
// (the tracker's pool, the skin softening's planes and row bands, the
// reshaper's slim-face workers on large video frames). Every allocation
// goes through FSJMemAlloc with the handle's memory context.
//
// Results: 0; -2 a missing handle, face list or frame, or a bad size or
// count; -101 unsupported frame format; -102 video frame sizes that do not
// scale exactly; -201 out of memory; -903 more faces than the handle holds;
// -1202 landmarks needed but not supplied; -1203 key points missing; -1411
// a point set neither 95 nor 16 points; -1412 an orientation code outside
// 1-4; the tracker's own codes.

#include <cstdint>

#include "face/image/FRMask.h"              // FRRect
#include "face/matting/ASESkinExtract.h"    // FRPointSet
#include "face/salon/FSFaceParam.h"
#include "face/salon/FSImg.h"
#include "imaging/PXImageOffscreen.h"

struct AFSContext;
struct AFMHandle;
struct FOTTrackerPair;

constexpr int kFSLandmarkCount = 95;
constexpr int kFSModelSlots = 16;

enum : int64_t {
    FS_ERR_ARG = -2,
    FS_ERR_TEMPLATE_NO_HANDLE = -4,
    FS_ERR_FORMAT = -101,
    FS_ERR_SIZE = -102,
    FS_ERR_MEMORY = -201,
    FS_ERR_TOO_MANY_FACES = -903,
    FS_ERR_NO_MASK = -1003,
    FS_ERR_NO_LANDMARKS = -1202,
    FS_ERR_NO_KEY_POINTS = -1203,
    FS_ERR_POINT_COUNT = -1411,
    FS_ERR_ORIENTATION = -1412,
    FS_ERR_TEMPLATE_RECORD = -1508,
    FS_ERR_ALL_FACES_MODE = -1509,
};

// FS_UpdateFaceInfo's flags.
enum : uint32_t {
    FS_MODEL_MASK = 0xFu,
    FS_MODEL_95 = 0,
    FS_MODEL_16 = 1,
    FS_MODEL_NONE = 2,
    FS_MODEL_4 = 3,
    FS_FLAG_INNER_LIP_7 = 0x10,
    FS_FLAG_OUTER_LIP_ONLY = 0x20,
    FS_FLAG_ADAPTIVE_LIP = 0x80,
    FS_FLAG_SOFTEN_MODEL_0 = 0x100,
    FS_FLAG_SOFTEN_MODEL_0B = 0x200,
    FS_FLAG_ONE_SKIN_CONTEXT = 0x1000,
    FS_FLAG_VIDEO = 0x10000,
    FS_FLAG_FACE_MATTE = 0x100000,
};

// Decodes an encoded template image into one plane: fills the plane (an
// FSJMemAlloc block), its width, height and depth in bits; 0 on success.
typedef int64_t (*FSImageDecodeFn)(void* mem, const uint8_t* bytes, int64_t length, uint8_t** plane, int64_t* width,
                                   int64_t* height, int64_t* depth);

// The model descriptor of FS_Create: five 64-bit words.
struct FSModelData
{
    uint64_t word0;              // carried, not used
    uint64_t word1;              // carried, not used
    const uint8_t* modelData;    // the makeup model data (null: none)
    int64_t modelLength;         // its length in bytes
    FSImageDecodeFn decode;      // for encoded template images
};

struct FSModelSlot
{
    AFMModel model;
    char name[32];
};

struct FSLandmarks
{
    __tag_point points[kFSLandmarkCount];
    int32_t count;   // 0, 4, 16 or 95
};

struct FSKeyGroup
{
    __tag_point* points;
    int64_t count;
};

// g0 cheeks, g1 left brow, g2 right brow, g3 left eye, g4 right eye, g5
// nose, g6 outer lip, g7 inner lip; the points lie in one buffer per face.
enum : int { FS_KEY_CHEEKS, FS_KEY_LEFT_BROW, FS_KEY_RIGHT_BROW, FS_KEY_LEFT_EYE, FS_KEY_RIGHT_EYE, FS_KEY_NOSE,
             FS_KEY_OUTER_LIP, FS_KEY_INNER_LIP, FS_KEY_GROUPS };

struct FSKeyPointTable
{
    FSKeyGroup group[FS_KEY_GROUPS];
};

struct FSIrisEntry
{
    __tag_point leftCentre;
    __tag_point rightCentre;
    int32_t leftRadius;
    int32_t rightRadius;
};

struct FSFaceInfo
{
    FRRect rects[kFSMaxFaces];
    int32_t count;
    int32_t orientation[kFSMaxFaces];
    FSKeyPointTable* keyTables;   // 32 consecutive tables
    FSIrisEntry* irisTable;       // 32 entries
};

// The face list. The application's engine object begins with this layout.
struct FSFaceInput
{
    FRRect rects[kFSMaxFaces];
    int64_t count;
    int64_t orientation[kFSMaxFaces];   // degrees
};

struct FSHandle
{
    void* mem;
    int32_t faceCount;
    FRRect faceRects[kFSMaxFaces];
    int32_t faceOrients[kFSMaxFaces];       // degrees
    int32_t orientCodes[kFSMaxFaces];       // 0 none, 1-4
    __tag_IMG_OFFSCREEN frame;
    __tag_IMG_OFFSCREEN previousFrame;
    int64_t multiThread;
    int64_t irisInAdvance;
    FSModelData modelData;
    FSLandmarks landmarks[kFSMaxFaces];
    FRImg skinMask;                         // the merged mask of FS_GetSkinMask; buffer owned
    uint8_t blocked[kFSMaxFaces];
    __tag_point previousPoints[kFSLandmarkCount];
    FOTTrackerPair* tracker;
    int64_t videoRotation;                  // -1 none
    int64_t offsetX;
    int64_t offsetY;
    int64_t mirrorOn;
    int64_t mirrorVertical;
    uint32_t flags;
    uint32_t skinFlags;
    FSFaceParam params[kFSMaxFaces];
    int32_t keyCount;                       // faces with key points
    FSKeyPointTable* keyTables;             // 32, one buffer
    __tag_point* keyBuffers[kFSMaxFaces];   // the point buffer behind each table
    FSIrisEntry* irisTable;                 // 32
    char templateName[64];
    FSModelSlot modelSlots[kFSModelSlots];
    AFSContext* skinContexts[kFSMaxFaces];
    AFMHandle* makeupHandles[kFSMaxFaces];
    void* configData;
};

// The slot always receives the handle (null when it cannot be had). -201
// with a handle in the slot: the handle lacks its tables, later calls refuse
// it with -201 and FS_Release frees it.
int64_t FS_Create(void* mem, const FSModelData* models, FSHandle** out);
int64_t FS_Release(FSHandle* h);

int64_t FS_UpdateFaceInfo(FSHandle* h, const __tag_IMG_OFFSCREEN* frame, const FSFaceInput* faces,
                          const FRPointSet* pointSets, FSFaceParam* blocksOut, FSFaceInfo* infoOut, uint32_t flags);
// Takes an edited face info back: rebuilds the landmarks from its key-point
// tables and refreshes the skin contexts; faces and point sets are not read.
int64_t FS_UpdateFaceInfoEx(FSHandle* h, const __tag_IMG_OFFSCREEN* frame, const FSFaceInput* faces,
                            const FRPointSet* pointSets, const FSFaceInfo* info, FSFaceParam* blocksOut,
                            FSFaceInfo* infoOut);

// Face index 0..31; nothing for a null handle or an index outside.
void FS_GetFeaturePoints(FSHandle* h, int64_t face, __tag_point* points, int64_t* count, FRRect* rect);
void** FS_GetConfigData(FSHandle* h);
void* FS_GetMemMgr(FSHandle* h);

// Inner steps, exposed for the layer's own callers and tests.

// The landmark orientation code of a face's angle in degrees: 1 upright, 2
// and 3 quarter turns, 4 upside down, 0 none.
int32_t FSOrientationCode(int64_t degrees);
// The makeup engine's code of a frame's IMG code (others unchanged).
uint32_t FSMakeupFormat(uint32_t imgCode);
// The skin engine's image record of a frame.
void FSToAFSImage(const __tag_IMG_OFFSCREEN* frame, FRImg* out);
// Tracks the landmarks of count faces into sets (95 or 16 points each).
int64_t FSTrackLandmarks(void* mem, __tag_IMG_OFFSCREEN* previousFrame, const __tag_IMG_OFFSCREEN* frame,
                         const FRRect* rects, const int32_t* codes, int64_t count, FOTTrackerPair** tracker,
                         __tag_point* previousPoints, FSLandmarks* sets, bool video, int64_t mirrorOn,
                         int64_t mirrorVertical, int64_t rotation, int64_t offsetX, int64_t offsetY);
// Merges the caller's blocks into the handle's under the availability
// rules (selection: one value per face, non-zero = merge; null = all).
void FSMergeFaceParam(FSHandle* h, const FSFaceParam* callerBlocks, int64_t count, const int64_t* selection);
// Rebuilds a landmark set from a key-point table.
void FSKeyTableToLandmarks(const FSKeyPointTable* table, FSLandmarks* set);
