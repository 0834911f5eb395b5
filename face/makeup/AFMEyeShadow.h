#pragma once

// Eye shadow of one face in three layers, drawn in this order on both eye
// lids, the eyes themselves cut out of every mask:
//   shadow   a grey template of one to four planes (a colour and a level a
//            plane) with four key points (corner, upper lid, corner, lower
//            lid); above the corner line it follows the similarity fixed by
//            the two corners, below it the affine map through the corners
//            and the lower lid. A two-point template is given its upper and
//            lower points from the standard-eye model.
//   sparkle  white specks where the sparkle pattern is dark and the shadow
//            dense, placed by the two corners.
//   glitter  a white template of its own with two key points.
// The first eye takes the templates as stored, the second their mirror.
//
// Results: 0 (also when all nine levels are 0 or less); -2 a missing
// argument; -101 sparkle over a shadow template that is not grey, glitter
// planes that are not grey; -102 a sized pattern of another size than the
// shadow; -201 no memory, or a warp footprint above four frames; -1202 a
// wrong key-point count, eye corners that coincide or a flat template
// triangle; -1203 no eye points; -1501 a colour shadow template; -1502 a
// plane or pattern that is not one-plane grey; -1504 a two-point shadow
// template without the standard-eye model; -1506 a missing shadow
// template, sparkle pattern or glitter template; -1507 a multi setter's
// count outside 1..4; the eye-mask builder's code.

#include <cstdint>

#include "face/makeup/AFMHandle.h"

int64_t AFM_EyeShadow(AFMHandle* h, const AFMImg* image, int64_t unused0, int64_t unused1);
int64_t AFM_SetEyeShadowIntensity(AFMHandle* h, int64_t level);
int64_t AFM_SetEyeShadowMultiIntensity(AFMHandle* h, const int64_t* levels, int64_t n);
int64_t AFM_SetEyeSparkleMultiIntensity(AFMHandle* h, const int64_t* levels, int64_t n);
int64_t AFM_SetEyeShadowMultiColor(AFMHandle* h, const uint32_t* colours, int64_t n);
int64_t AFM_SetEyeGlitterIntensity(AFMHandle* h, int64_t level);
// Keep the caller's key points and planes (they must outlive their use) and
// the image record with its interior format code.
int64_t AFM_SetEyeShadowModel(AFMHandle* h, const AFMModel* model);
int64_t AFM_SetEyeSparkleModel(AFMHandle* h, const AFMModel* model);
int64_t AFM_SetEyeGlitterModel(AFMHandle* h, const AFMModel* model);
// The frame rectangles {left, top, right, bottom} a two-point shadow
// template covers on the two eyes.
int64_t AFM_GetEyeShadowArea(AFMHandle* h, int32_t* first, int32_t* second);

// The eyes a pass draws on: masks, four points each, and the per-eye,
// per-channel previous masks with the eyes' movement values (either may be
// null: no mixing).
struct AFMEyeShadowEyes
{
    const AFMAreaMask* mask[2];
    const __tag_point* points[2];
    AFMAreaMask (*previous)[4];
    const float* movement;
};

// The scaled kernel intensities of the three layers.
inline int64_t afmEyeShadowStrength(int64_t level) { return level * 21760 / 10000; }
inline int64_t afmEyeGlitterStrength(int64_t level) { return level * 17920 / 10000; }

// The four-point set of a two-point shadow template: the corners, their
// derived point, and the standard-eye model's lower-lid point carried by
// the similarity of its corners onto the template's. -1504 without the
// standard-eye model, -1202 for coinciding corners.
int64_t afmExtendShadowKeyPts(const __tag_point* two, const AFMModel* standardEye, __tag_point* four);
// A shadow pixel t raised by the sized-pattern value p at sparkle level L
// (t >= p only): min(255, t + p q (t - p) / 32768), q = 256 L / 100.
inline uint8_t afmEyeSparkleRaise(uint8_t t, uint8_t p, int64_t level)
{
    if (level <= 0 || t < p)
        return t;
    const int64_t q = 256 * level / 100;
    const int64_t v = int64_t(t) + int64_t(p) * q * (int64_t(t) - p) / 32768;
    return uint8_t(v > 255 ? 255 : v);
}
// The sparkle mask at a pattern value p over the shadow values t[k] of the
// planes with scaled levels s[k]: 0 for p > 128, else the sum of
// (t |t - p| / 255) s over the planes, shifted by 8 and saturated.
uint8_t afmEyeSparkleMaskValue(const uint8_t* t, int64_t planes, uint8_t p, const int64_t* scaled);

// One shadow plane (0x10100011, four key points) over both eyes, serial and
// as two work items (the same result). sized: the sparkle pattern resized
// to the template (null when no sparkle level is set).
int64_t afmEyeShadow(void* mem, AFMImg* frame, const AFMEyeShadowEyes* eyes, const AFMModel* plane, uint32_t colour,
                     int64_t level, const AFMImg* sized, int64_t sparkleLevel, int64_t channel);
int64_t afmEyeShadow_Parallel(void* mem, void* thread, AFMImg* frame, const AFMEyeShadowEyes* eyes,
                              const AFMModel* plane, uint32_t colour, int64_t level, const AFMImg* sized,
                              int64_t sparkleLevel, int64_t channel);
int64_t afmEyeShadow_ByChannel(void* mem, void* thread, AFMImg* frame, const AFMEyeShadowEyes* eyes,
                               const AFMModel* tpl, const uint32_t* colours, const int64_t* levels,
                               const AFMImg* sized, const int64_t* sparkleLevels, int64_t multiThread);

// The union of the template rectangle mapped by the similarity of the
// corners and by the lower-lid map; not clipped to the frame.
int64_t afmEyeShadowWarpRect(const AFMRect* tplRect, const __tag_point* keys, const __tag_point* eye, AFMRect* out);
// Fills out (zeroed, over the warp rectangle) with the template warped in
// two halves split at the corner line, the eye cut out, mixed with the
// previous mask when the eye is still.
int64_t afmEyeShadowWarpMask(void* mem, const AFMAreaMask* tpl, const __tag_point* keys, const __tag_point* eye,
                             const AFMAreaMask* eyeMask, const AFMAreaMask* previous, float movement,
                             AFMAreaMask* out);
int64_t afmEyeShadowOneSide(void* mem, AFMImg* frame, const AFMAreaMask* tpl, const __tag_point* keys,
                            const __tag_point* eye, const AFMAreaMask* eyeMask, const AFMAreaMask* previous,
                            float movement, int64_t strength, uint32_t colour);

struct AFMEyeShadowWorkItem
{
    void* mem;
    AFMImg* frame;
    AFMAreaMask tpl;
    __tag_point keys[4];
    __tag_point eye[4];
    const AFMAreaMask* eyeMask;
    const AFMAreaMask* previous;
    AFMAreaMask* out;
    float movement;
    int64_t strength;
    uint32_t colour;
    int64_t sparkleLevel;
    int64_t result;
};
void afmEyeShadowWorkItem(void* item);

// Sparkle over both eyes from the shadow template's planes and the sized
// pattern (changed in place into the sparkle mask).
int64_t afmEyeSparkle(void* mem, AFMImg* frame, const AFMEyeShadowEyes* eyes, const AFMModel* shadow, AFMImg* sized,
                      const int64_t* sparkleLevels);
// Warps mask by the similarity of the template pair onto the eye pair, cuts
// the eye out and adds white at intensity.
int64_t afmEyeSparkleOneSide(void* mem, AFMImg* frame, const AFMAreaMask* mask, const __tag_point* tplPair,
                             const __tag_point* eyePair, const AFMAreaMask* eyeMask, int64_t intensity);
int64_t afmEyeGlitter(void* mem, AFMImg* frame, const AFMEyeShadowEyes* eyes, const AFMModel* glitter, int64_t level);
int64_t afmEyeGlitterOneSide(void* mem, AFMImg* frame, const AFMAreaMask* mask, const __tag_point* tplPair,
                             const __tag_point* eyePair, const AFMAreaMask* eyeMask, int64_t intensity);
// target (one-plane grey of the source's size) <- per pixel the maximum
// over the source's grey planes. -101 for a source that is not grey.
int64_t afmMixEyeGlitterByMultiMask(const AFMImg* src, AFMImg* target);
int64_t afmEyeShadowArea(const __tag_point* eyeA, const __tag_point* eyeB, const AFMModel* tpl, int64_t reserved,
                         int32_t* first, int32_t* second);
// -1506 for an empty record, else 0; builds nothing.
int64_t afmDefaultModelLoad(void* mem, const AFMModel* rec, int64_t kind);
// For records whose key points and planes were allocated through MMemAlloc:
// frees both and clears the record's count and pointers.
int64_t afmDefaultModelRelease(void* mem, AFMModel* rec);
