#pragma once

// The still-image face detector's public interface: create an engine for a
// working side, detect the faces of a picture (square rectangles in
// picture coordinates with orientation codes), release the engine. The
// AFD_ functions take the application's image descriptor; the AMFPAF_
// functions are the inner layer on the detector's own records.
//
// Return codes: 0 success, 1 a cascade cannot be loaded, 2 bad argument,
// 4 exhausted memory (and a missing engine at detection).

#include "face/detect/AFDGroup.h"
#include "face/image/FRImg.h"
#include "imaging/PXImageOffscreen.h"

#include <cstdint>

enum : int {
    AFD_OK = 0,
    AFD_NO_CASCADE = 1,
    AFD_BAD_ARGUMENT = 2,
    AFD_NO_MEMORY = 4,
};

// Creates an engine for a working side of 20 x scale pixels (40 below
// scale 2) finding at most maxFaces faces. mode: 1 all three rotations at
// every scale, 2 all three until the first face then its rotation only,
// 3-5 rotation 1, 2 or 3 only, 6 rotation 1 searched three times. The
// working side stays at most 1000 pixels (scale 50).
int AFD_InitialFaceEngine(void* memContext, AFDEngine** engine, int32_t mode, int32_t scale, int32_t maxFaces);
// The inner creation: a memory budget (bytes; 0 for none) and a creation
// descriptor (width, height, format code, pitch 0) whose size fixes the
// working size.
int AMFPAF_InitialFaceEngine(void* budgetContext, int32_t budgetBytes, void* memContext, void* unused,
                             const __tag_IMG_OFFSCREEN* creation, void* unused2, AFDEngine** engine, int32_t mode,
                             int32_t scale, int32_t maxFaces);

// Detects on a picture in YUYV (0x501), I420 (0x601), planar 4:2:2
// (0x603) or grey (0x701). The descriptor's width and height lose their
// bit 0 in place. result: the caller's rectangles and codes with room for
// the engine's maximum; its count is 0 unless faces are found. 0, 2 (a
// null argument, a side below 2 or a format the detector does not
// convert) or 4 (no engine, or no memory for the search).
int AFD_StillImageFaceDetection(void* memContext, AFDEngine* engine, __tag_IMG_OFFSCREEN* image,
                                int32_t secondImage, AFDFaceResult* result, AFDCallback callback, void* user,
                                void* passA, void* passB);

// Called on the searching thread once each search this thread runs has
// read its picture (brought it to the working side and to grey): from then
// on the search reads only buffers of its own, so the caller may let the
// picture's bytes go while the search goes on. Not called when the picture
// cannot be read. Null stops; set per thread.
using AFDInputReadHook = void (*)(void* user);
void AFDSetInputReadHook(AFDInputReadHook hook, void* user);
// The inner detection on the detector image record; the picture's size
// record is read as two i32 (width, height) when given.
int AMFPAF_StillImageFaceDetection(void* memContext, AFDEngine* engine, FRImg* image, AFDFaceResult* result,
                                   const int32_t* size, AFDCallback callback, void* user);

int AFD_UninitialFaceEngine(void* memContext, AFDEngine* engine);
// Frees everything and nulls *engine; 0, also for a null handle.
int AMFPAF_UninitialFaceEngine(void* unused, void* memContext, AFDEngine** engine, void* unused2);

// Setters. Priority: 0 highest score first, 1 nearest the centre first,
// 2 largest first (values above 2 store 0).
int AFD_SetFaceOutPriority(AFDEngine* engine, int32_t priority);
int AMFPAF_SetFaceOutPriority(AFDEngine* engine, int32_t priority);
// Output count limit n, or the maximum when n <= 0 or n > maximum.
int AMFPAF_SetFaceOutNumber(AFDEngine* engine, int32_t n);
// Modes 2-5; any other value stores 3.
int AFD_SetFaceDetectionOrientation(AFDEngine* engine, int32_t mode);
// 2 for a count <= 0 or a priority outside -2..2; the pool always has one
// worker per core the process may use, so the stored values are not read.
int AFD_SetFaceDetectionThreadNumberandPriority(AFDEngine* engine, int32_t threads, int32_t priority);
int AFD_FaceDetectionThreadPause();
int AFD_FaceDetectionThreadResume();
int AMFPAF_TuneRectangleStability();

// The start scale of a working size: the largest 1.2^k below
// (min(W, H) - 1) / 20, and it again as the odd start scale when k is odd
// (0 otherwise); 0.8333333333333334 and 0 for small sizes.
void AFDStartScale(int32_t W, int32_t H, double* start, double* oddStart);


// Head pose of a 20 x 20 face window of an 8-bit picture whose top-left
// pixel is the anchor (x, y): the index 0-4 of the best of five pixel-pair
// scores (0 frontal, 1 and 2 turned 60 degrees, 3 and 4 in profile), the
// lower index on ties, 0 when no score is positive. Both pixels of a pair
// are addressed from the anchor.
int32_t poseEstimation(const uint8_t* image, int32_t x, int32_t y, int32_t step);
