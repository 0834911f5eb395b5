#pragma once

// The landmark tracker: a pair of trackers that place 39 (full model) or 10
// (small model) landmarks on the faces of a frame, given each face's
// rectangle and orientation code, by cascaded shape regression from a mean
// shape placed in a normalised square crop of the face.
//
// Modes of fot_search: 0 from rectangles (nothing carried over); 1 video
// (each tracker follows one face from call to call, the faces queued on
// tracker 0's pool); 2 refine (the output buffer holds starting points, the
// result of an earlier call). A pair is used by one calling thread at a time.

#include <cstdint>

#include "face/track/BTThread.h"
#include "face/track/FOTGeometry.h"
#include "face/track/FOTImage.h"

enum : int64_t {
    FOT_MODEL_SMALL = 0,  // 10 points, 100-pixel square, patch 9
    FOT_MODEL_FULL = 1,   // 39 points, 200-pixel square, patch 15
    FOT_MODEL_FIVE = 2,   // 5 points, 200-pixel square, patch 30
};

struct FOTFaceList {
    FOTRect* rects;
    int64_t count;
    int64_t* orientations;  // 1 upright, 2 and 3 quarter turns, 4 upside down; other values act as 1; may be null
};

struct FOTTracker {
    int64_t size;
    int64_t stages;
    int64_t featureLength;
    int64_t points;
    int64_t descriptorLength;
    int64_t patch;
    int64_t tracked;
    float score;
    float angle;
    FOTRect crop;
    FOTWorkImage* work;
    FOTWorkImage* scratch;
    FOTWorkImage* magnitude;
    FOTWorkImage* orientation;
    const int16_t** stageMatrices;  // 4
    int64_t* features;
    int64_t* descriptor;
    float* offsets;
    int64_t* offsetsInt;
    const int64_t* scoreWeights;
    const uint16_t* orientationTable;
    FOTPoint2f* startShapes[4];
    FOTPoint2f* imageShape;
    FOTPoint2f* workShape;
    FOTPoint2f* prevImageShape;
    FOTPoint2f* meanShape;
    FOTPoint2f* refShape;
    FOTAffine* rotation;
    int64_t modelType;
    BTThreadPool* pool;
};

struct FOTTrackerPair {
    FOTTracker* trackers[2];
};

// The argument of one queued tracking.
struct FOTTask {
    void* memctx;
    FOTTracker* tracker;
    const FOTImage* frame;
    FOTRect rect;
    int64_t orientation;
    int64_t mode;
    int64_t result;
    FOTPoint* output;
};

FOTTrackerPair* fot_create(void* memctx);
void fot_release(void* memctx, FOTTrackerPair** pair);
FOTTracker* fot_create_one(void* memctx);
void fot_release_one(void* memctx, FOTTracker** tracker);
long change_model(FOTTracker* tracker, int64_t type);

// Tracks every face of the list into output (39 or 10 points per face, one
// slot per face, every slot written). 0, or the first nonzero face code in
// list order; 2 null pair, 3 null output, 7 null frame. In mode 1 a face
// whose task the pool refuses (or cannot wait for) gets zeros and the pool's
// code (-1, -4, -5).
long fot_search(void* memctx, FOTTrackerPair* pair, const FOTImage* frame, const FOTFaceList* faces, int64_t mode,
                int64_t fullModel, FOTPoint* output);

// One face with the full, small or five-point model. Codes: 0 done, 2 null
// tracker, 3 null points, 5 no starting points or no crop, 7 null or
// unsupported frame, 8 lost (mode 1, score at or below the model's limit).
long fot_tracking(void* memctx, FOTTracker* tracker, const FOTImage* frame, int64_t orientation, int64_t mode,
                  FOTPoint* points, FOTRect rect);
long fot_tracking_simple(void* memctx, FOTTracker* tracker, const FOTImage* frame, int64_t orientation,
                         int64_t mode, FOTPoint* points, FOTRect rect);
long fot_tracking_5pnts(void* memctx, FOTTracker* tracker, const FOTImage* frame, int64_t orientation,
                        int64_t mode, FOTPoint* points, FOTRect rect);

long map_faces(const FOTFaceList* faces, FOTTrackerPair* pair, int64_t* assignment);
bool is_same_rct(FOTRect a, FOTRect b);
void cal_off_parallel(void* task);
