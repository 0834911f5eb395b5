#pragma once

// The detector's shared records: its image header and the matrix view the
// cascades keep of their integral images, the public handle and result
// records with the orientation codes, the face list and the detection
// record, and the engine's working state.

#include "face/detect/AFDMem.h"
#include "face/image/FRMask.h"

#include <cstdint>

// Depth codes of FDImage (bit 31: signed; low bits: bits per sample).
enum : uint32_t {
    FD_DEPTH_8U = 8,
    FD_DEPTH_8S = 0x80000008u,
    FD_DEPTH_16S = 0x80000010u,
    FD_DEPTH_32S = 0x80000020u,
    FD_DEPTH_32F = 32,
    FD_DEPTH_64F = 64,
    FD_DEPTH_64S = 0x80000040u,
};

struct FDImage
{
    int32_t headerSize;      // always 32
    int32_t width;
    int32_t height;
    uint32_t depth;
    int32_t channels;
    int32_t widthStep;       // bytes
    uint8_t* data;
};
static_assert(sizeof(void*) != 8 || sizeof(FDImage) == 32, "image header of 32 bytes");

constexpr uint32_t FD_MAT_MAGIC = 0x42420000u;
constexpr uint32_t FD_MAT_CONTINUOUS = 0x200u;

struct FDMat
{
    uint32_t type;           // magic | continuous bit | element type + 8 (channels - 1)
    int32_t step;            // bytes, 0 for one row
    int32_t* refcount;       // always null
    uint8_t* data;
    int32_t rows;
    int32_t cols;
};

// Element type of a depth code (-1 when it has none) and bytes per channel
// of an element type.
int32_t face_cvDepthToType(uint32_t depth);
int32_t face_cvPixSize(int32_t type);
inline int32_t FDMatType(const FDMat& m) { return int32_t(m.type & 7u); }
inline int32_t FDMatChannels(const FDMat& m) { return int32_t(((m.type >> 3) & 3u) + 1); }

// Row step of an image: (w x channels x bits + 31) >> 3, down to a multiple of 4.
int32_t face_ImageStep(int32_t width, uint32_t depth, int32_t channels);
// size: width in the low, height in the high 32 bits.
FDImage* face_CreateImage(uint64_t size, uint32_t depth, int32_t channels, FDMemManager* manager);
FDImage* face_CreateImageHeader(uint64_t size, uint32_t depth, int32_t channels, void* data, FDMemManager* manager);
inline uint64_t face_Size(int32_t width, int32_t height)
{
    return uint64_t(uint32_t(width)) | (uint64_t(uint32_t(height)) << 32);
}

// A view of an FDImage (or the view itself); null for what it cannot
// describe. *coi gets 0 when given.
FDMat* face_GetMat(const void* source, FDMat* header, int32_t* coi);

// Orientation codes: code 1-12 to degrees (-1 for another code).
typedef int32_t FROrientCode;
int32_t FROrientDegrees(FROrientCode code);

struct AFDFaceResult
{
    FRRect* rects;
    int32_t count;
    int32_t* orientations;
};

struct AFDFaceList
{
    int32_t count;
    FRRect* rects;           // inclusive, working-image coordinates
    int32_t* labels;
    int32_t* scores;
};

struct AFDDetection
{
    int32_t score;
    int32_t label;           // 32 x rotation + scan item
    int32_t x, y;
    int32_t width;
    int32_t height;          // pairing id in the verification hit list
    int32_t weight;
};
static_assert(sizeof(AFDDetection) == 28, "detection of seven i32");

struct FDSparseCascade;
struct FDHaarCascade;
struct FDThreadPool;
struct FDSearchCache;

struct AFDDetectorState
{
    FDMemManager* arena;
    FDMemManager* budgetArena;
    FDImage input;
    FDImage* secondScaled;
    FDImage* candidateMask;
    FDImage* workingSum;
    int32_t workingSumRows; // rows of the working sums the last search wrote
    FDImage* patchSum;
    FDImage* patchSquareSum;
    FDImage* lutSum16;
    FDImage* patch;
    FDSparseCascade* sparse[16];
    FDImage* squareSum;
    FDImage* sum16;
    FDImage* patchSum16;
    FDImage* granule[4];
    FDImage* patchGranule[4];
    int32_t resume;
    float currentScaleF;
    uint32_t inputFormat;
    int32_t orientationMode;
    int32_t currentRotation;
    int32_t maxFaces;
    int32_t secondImage;
    FDThreadPool* pool;
    int32_t outputPriority;
    int32_t outputLimit;
    void* windowLists[31];
    int32_t scratchBusy[4];
    int32_t carry[3][26];
    int32_t windowCount;
    int32_t pairingId;
    FDImage* grey;
    int32_t workWidth, workHeight;
    float ratio;
    int32_t scaledWidth, scaledHeight;
    int32_t scale1024;
    double currentScale;
    double oddStartScale;
    int32_t found;
    FDHaarCascade* reference;
    FDSeq* detections[26];   // one per scan item
    FDSeq* candidates[3];
    FDSeq* scratch;
    FDSeq* partitionWork;
    FDSeq* scaleFaces;
    FDSeq* rejected;
    FDSeq* selected;
    FDImage* secondGrey;
    FDImage* secondWorkingSum;
    FDHaarCascade* haar[11];
    int32_t scaleArgument;
    AFDFaceResult result;
    void* budget;
    int32_t budgetLength;
    double minimumScale;
    int32_t largestFaceWidth;
    int32_t scaleAlternation;
    void* itemContexts[16];
    int32_t finalPass;
    // Window lists: Nw windows per unit (the lists hold 3, 4-7 and Nw / 25
    // units), and one skip mark per candidate window that the first item
    // writes during a batch and the search applies after it.
    int32_t windowUnit;
    uint8_t* skipMarks;
    int32_t threadCount;
    int32_t threadPriority;
    // What the searches keep from one to the next (AFDSearch.cpp;
    // FDReleaseSearchCache lets it go), or null.
    FDSearchCache* searchCache;
};

struct AFDEngine
{
    AFDDetectorState* state;
    AFDFaceList* faces;
    AFDFaceResult* result;
};
