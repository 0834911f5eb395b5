#pragma once

// What happens to the windows the search passes: one item's detections are
// grouped into boxes, strong groups enter the face list at once, weaker
// candidates are thinned, ordered and verified on a 50 x 50 patch with the
// LUT-Haar cascades, verification hits are paired, and the face list turns
// into the result with orientation codes. All of it runs on the searching
// thread between batches.

#include "face/detect/AFDImage.h"

#include <cstdint>

typedef int (*AFDCallback)(AFDFaceResult* result, void* user);

// 1 when the two boxes belong to one group.
int IsSameFaceRect(const AFDDetection* a, const AFDDetection* b);
// The face-list overlap rule: 1 when the intersection of box (x, y, w) with
// the inclusive rectangle exceeds five eighths of either.
int AFDOverlapsFace(int32_t x, int32_t y, int32_t w, const FRRect& face);

// The overlap rule applied: a lower-scored overlapped face takes the box
// (inclusive corners), an overlap-free box is appended, clearing its area
// from the candidate mask when asked. 1 when appended.
int AFDAcceptBox(AFDFaceList* faces, AFDDetectorState* state, const AFDDetection& box, bool clearCandidates);
// Output-priority key of a candidate: larger goes first.
int64_t AFDPriorityKey(const AFDDetection& d, const AFDDetectorState* state);
// Whether the box's centre lies in a face grown towards the chin of
// rotation r (by a twentieth of its width) and by 4 pixels to the left.
bool AFDCentreInExtendedFace(const AFDDetection& d, const AFDFaceList* faces, int32_t r);
// Whether b contains a with more than four times its area.
bool AFDContainedBy(const AFDDetection& a, const AFDDetection& b);

// Enlarges a detection's square by f around its centre, fitted into the
// working image.
void ResizeRectangleAfrect(AFDDetection* out, const AFDDetectorState* state, float f, const AFDDetection* in);
// The corner form: (left, top) and (right, bottom) in and out.
void ResizeRectangle(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, const AFDDetectorState* state,
                     float f);

// Groups one item's detections (item sequence) into the candidate sequence
// of the current rotation or, when strong, into the face list.
void GroupDetections(void* memContext, FDSeq* items, FDSeq* candidates, AFDDetectorState* state, int32_t minWeight,
                     AFDFaceList* faces);
// Thins the candidates and moves them in output order to the selected list;
// 1 when the face list is full.
int SuppressAndOrderCandidates(AFDFaceList* faces, AFDDetectorState* state, FDSeq* candidates, FDSeq* scratch,
                               void* memContext, AFDFaceResult* result, AFDCallback callback, void* user);
// Verifies the selected list and accepts faces. Several candidates are
// verified at once on the state's pool (the same verdicts, accepted in the
// same order, the same state left behind); FDSetVerifyOnPool(false)
// verifies them one after another (the reference).
void FDSetVerifyOnPool(bool allowed);
void VerifyCandidates(void* memContext, AFDFaceList* faces, AFDDetectorState* state, AFDCallback callback,
                      void* user);
// Pairs the hit list's newest hit; 1 with the pair in *out.
int GroupSeqElement(void* unused, FDSeq* hits, AFDDetectorState* state, AFDDetection* out);
// GroupSeqElement and, on a pair: the candidate mask cleared around the
// pair's box (margin 307 / 2048 of its size, at half resolution), a label of
// 32r made 32r - 1, the pair pushed onto seq and SuppressAndOrderCandidates
// run on seq; returns the latter's result (0 without a pair).
int GroupSeqEleandDataAssociation(void* memContext, FDSeq* hits, AFDDetectorState* state, FDSeq* seq,
                                  AFDFaceList* faces, AFDFaceResult* result, AFDCallback callback, void* user);
// The face list as the result: clamped, coded, small faces enlarged.
void face_ExpSmooth(AFDFaceResult* result, const AFDFaceList* faces, const AFDDetectorState* state);
// Picture coordinates: every coordinate v becomes (v x (int)(ratio x 1024)) >> 10.
void AFDMapResult(AFDFaceResult* result, float ratio);
