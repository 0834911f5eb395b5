#pragma once

// The makeup engine's per-face handle: the frame, the face's landmarks
// reduced to the key points the effects need (brows, eyes, cheeks, lips,
// contour), the eye rectangles, the face mask, the templates, every
// effect's settings, and the masks and curves built from the key points,
// made on first request and kept until a set-up call drops them.
//
// Set-up on every face update, in this order: AFM_AutoTuneOutlinePts on
// the landmarks, AFM_InitialEngine (first time), AFM_SetInputImage,
// AFM_EnableAdaptiveLipMask, AFM_SetModelData, AFM_GetParamBy2FramePts
// (video), AFM_SetInputFaceOutline, AFM_SetLipKeyPts. A handle is used by
// one thread at a time.
//
// Results: 0; -2 a missing argument; -4 a lip point count or mode that does
// not fit, or a lip mode without curves; -101 a face mask that is not 8-bit
// grey; -201 no memory; -1202 a landmark count other than 16, 26 or 95;
// -1203 the key points an operation needs are not set; the builders' codes.

#include <cstdint>

#include "face/makeup/AFMCurve.h"
#include "face/makeup/AFMMask.h"
#include "face/makeup/AFMModel.h"

// An iris circle: centre and radius, image coordinates in the handle.
struct AFMIrisCircle
{
    int32_t x;
    int32_t y;
    int64_t radius;
};

// The eye roll (sine and cosine times 65536), a 16.16 zoom and its inverse.
struct AFMEyeTransform
{
    int64_t sine;
    int64_t cosine;
    int64_t zoom;
    int64_t inverseZoom;
};

// One eye window of the iris detection, in mask coordinates; the handle
// owns the two buffers.
struct AFMEyeData
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    uint32_t* rgb;
    uint8_t* areaMask;
};

struct AFMIrisMask
{
    int64_t kind;
    uint8_t* data;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// A point list of the lip key-point calls.
struct AFMPointSet
{
    __tag_point* points;
    int64_t count;
};

struct AFMEyeShadowSettings
{
    int64_t intensity[4];
    int64_t sparkleIntensity[4];
    int64_t glitterIntensity;
    uint32_t colour[4];
    int64_t channelCount;
    AFMModel shadowModel;
    AFMModel sparkleModel;
    AFMModel glitterModel;
    float stillness[2];
    AFMAreaMask previousMask[2][4];
};

struct AFMLineSettings
{
    int64_t intensity;
    uint32_t colour;
    AFMModel upperModel;
    int64_t lowerEnabled;
    AFMModel lowerModel;
};

struct AFMBlushSettings
{
    int64_t intensity[4];
    uint32_t colour[4];
    int64_t channelCount;
    AFMModel model;
};

struct AFMIrisSettings
{
    int64_t intensity;
    uint32_t colour;
    AFMModel model;
};

struct AFMLensSettings
{
    int64_t intensity;
    AFMModel model;
    int64_t actualSize;
};

struct AFMLipSettings
{
    int64_t lipstickIntensity;
    int64_t glossIntensity;
    int64_t smoothIntensity;
    int64_t lineIntensity;
    uint32_t lipstickColour;
    uint32_t lineColour;
    AFMModel lipModel;
    AFMModel glossModel;
    int64_t tattooIntensity;
    AFMModel tattooModel;
};

struct AFMHandle
{
    void* mem;
    void* threadPool;
    AFMImg* frame;
    int64_t multiThread;
    __tag_point browKeyPts[6];
    int64_t browValid;
    __tag_point eyeKeyPtsA[4];
    __tag_point eyeKeyPtsB[4];
    int64_t eyeValid;
    __tag_point cheekKeyPtsA[3];
    __tag_point cheekKeyPtsB[3];
    int64_t cheekValid;
    __tag_point lipKeyPts[6];
    __tag_point lipKeyPts14[14];
    int64_t contourValid;
    __tag_point contourPts[7];
    int64_t lipKeyMode;
    __tag_point lipKeyCopy[14];
    AFMMask faceMask;
    AFMRect eyeRectA;
    AFMRect eyeRectB;
    AFMIrisCircle* irisCircles;
    int64_t irisCirclesGiven;
    int64_t irisState[4];
    AFMEyeTransform eyeTransform;
    AFMEyeData* bothEyeData;
    AFMIrisMask* irisMasks;
    AFMAreaMask eyeMaskA;
    AFMAreaMask eyeMaskB;
    int32_t eyeMaskBuiltA;
    int32_t eyeMaskBuiltB;
    AFMCurve eyeCurveA;
    AFMCurve eyeCurveB;
    int64_t eyeUpperCountA;
    int64_t eyeUpperCountB;
    AFMModel standardEyeModel;
    int64_t adaptiveLipMask;
    AFMAreaMask lipMask;
    AFMAreaMask mouthMask;
    AFMCurve lipOuterCurve;
    AFMCurve lipInnerCurve;
    AFMCurve lipOuterCurveFx;
    AFMCurve lipInnerCurveFx;
    AFMCurve contourCurve;
    AFMEyeShadowSettings eyeShadow;
    AFMLineSettings eyeLine;
    AFMLineSettings eyeLash;
    AFMBlushSettings blush;
    AFMIrisSettings iris;
    AFMLensSettings lens;
    AFMModel spareModelA;
    AFMLipSettings lip;
    AFMCurve browCurveA;
    AFMCurve browCurveB;
    AFMModel spareModelB;
};

struct AFMVersion
{
    int64_t major;
    int64_t minor;
    int64_t revision;
    int64_t build;
    const char* name;
    const char* date;
    const char* copyright;
    const char* description;
};

int64_t AFM_InitialEngine(void* mem, AFMHandle** out);
int64_t AFM_UnInitialEngine(AFMHandle* h);
// Keeps the record (interior code), not the pixels: the caller keeps them
// alive while the handle works on them.
int64_t AFM_SetInputImage(AFMHandle* h, const AFMImg* frame);
int64_t AFM_SetInputFaceOutline(AFMHandle* h, const __tag_point* pts, uint64_t count);
// Moves the eye corners 39 and 57 1/16 toward the other corner and pushes
// 48 and 60 along the eye normal; only 95-point arrays. Returns 0.
int64_t AFM_AutoTuneOutlinePts(void* ignored, __tag_point* pts, uint64_t count);
// Compares each set with the handle's lip points of the mode and, where
// they differ, overwrites the caller's set with the handle's (the handle's
// points stay). Mode 1: 4 and 0 points; 2: 4 and 2; 3: 7 and 7.
int64_t AFM_SetLipKeyPts(AFMHandle* h, AFMPointSet* a, AFMPointSet* b, uint64_t mode);
int64_t AFM_GetLipKeyPts(AFMHandle* h, AFMPointSet* a, AFMPointSet* b, uint64_t mode);
int64_t AFM_SetFaceMask(AFMHandle* h, const AFMImg* mask);
int64_t AFM_EnableMultiThread(AFMHandle* h, int64_t value);
// Per eye (size^2 + 0.1) / (d^2 + 1e-6), d the mean movement of its eight
// outline points between the two 95-point sets. 0, -2 for a null handle,
// -1202 for another count.
int64_t AFM_GetParamBy2FramePts(AFMHandle* h, const __tag_point* ptsA, const __tag_point* ptsB, uint64_t count);
int64_t AFM_DrawRect(const AFMImg* image, const AFMRect* r, int64_t thickness, AFMColor24 colour);
const AFMVersion* AFM_GetCommonVersion();
void ReleaseBothEyeData(void* mem, AFMEyeData* data);
void ReleaseBothIrisMask(void* mem, AFMIrisMask* masks);
// The iris work's hooks into the handle's caches: new eye rectangles drop,
// when they differ, the eye windows, the masks and (unless handed in) the
// circles; the masks are released with the detection verdict kept beside
// them (irisState[0]: 0 or -1404).
void afmHandleSetEyeRects(AFMHandle* h, const AFMRect* a, const AFMRect* b);
void afmHandleReleaseIrisMasks(AFMHandle* h);

// The masks and curves: built on first request, then the cached record
// (the handle keeps the data; callers neither free it nor keep it past the
// next set-up call).
int64_t AFM_GetLipMask(AFMHandle* h, AFMAreaMask* out);
int64_t AFM_GetMouthMask(AFMHandle* h, AFMAreaMask* out);
int64_t AFM_GetEyeMask(AFMHandle* h, AFMAreaMask* outA, AFMAreaMask* outB);
int64_t AFM_GetFloatLipCurve(AFMHandle* h, AFMCurve* outer, AFMCurve* inner);
int64_t AFM_GetLipCurve(AFMHandle* h, AFMCurve* outer, AFMCurve* inner);
int64_t AFM_GetEyeCurve(AFMHandle* h, AFMCurve* outA, AFMCurve* outB);
int64_t AFM_GetCheekCurve(AFMHandle* h, AFMCurve* out);
int64_t AFM_GetEyebrowCurve(AFMHandle* h, AFMCurve* outA, AFMCurve* outB);
int64_t AFM_AutoEyeLineFix(AFMHandle* h, const AFMImg* image);

// Model data: records of (type, key points, colours, template) one after
// another, little-endian, no header. Every count, size and plane is checked
// against the bytes left; a record that does not fit stops the walk with
// -1508, keeping the slots filled before it. The handle points into blob,
// which must outlive its use. 0 for a length of 0 or less.
int64_t AFM_SetModelData(AFMHandle* h, const uint8_t* blob, int64_t length);

// The built-in model data: the five templates the engine itself needs
// (standard eye, sparkle, glitter, lip, lip gloss), generated shapes.
extern const uint8_t g_afmBuiltinModelData[];
constexpr int64_t kAFMBuiltinModelDataSize = 457652;
