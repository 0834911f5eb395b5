#pragma once

// Small operations on byte label maps of the blemish removal: dilation of
// one label value (plain, or keeping the other labels) and erosion; the
// dark-spot matcher, which correlates a ring-shaped template with the luma
// at candidate positions through integral images; and nearest-neighbour
// resampling between resolutions. Maps are (pointer, pitch, w, h).

#include <cstdint>

// Ring values of the spot template, from the centre outward, by row:
// 0 any size but 11, 15, 21; 1 size 11; 2 size 15; 3 size 21.
extern const uint8_t FRMoleProfile[4][11];

// Dilation of value with a kw x kh window (3 x 3 and 5 x 5 only; any other
// window leaves the map all 255): the result holds value and 255. 0 or
// -201 (the map is then unchanged).
long FRDilate(void* memContext, uint8_t* map, int32_t pitch, int32_t w, int32_t h, int32_t kw, int32_t kh,
              uint8_t value);
// Grows value into 255 pixels only; other labels stay where they are
// (inside the interior; the frame outside it ends 255 unless a window
// reached it). 0 or -201.
long FRDilate_KeepOthers(void* memContext, uint8_t* map, int32_t pitch, int32_t w, int32_t h, int32_t kw, int32_t kh,
                         uint8_t value);
// 0 at every interior pixel whose whole window holds value, 255 elsewhere.
// 0 or -201.
long FRErose(void* memContext, uint8_t* map, int32_t pitch, int32_t w, int32_t h, int32_t kw, int32_t kh,
             uint8_t value);
// The n x n spot template; nothing for n <= 0.
void FRFSpecial(uint8_t* tmpl, int32_t pitch, int32_t n);

// Dark-spot scores, 128 + 128 * NCC^2 (up to 255), at the positions where
// cand is 0 (a position whose correlation is not positive becomes 255 in
// cand); out is cleared first. Templates of size 2 * (3v / 10) + 1 for v =
// minRadius, minRadius + step, ... below maxRadius. 0 or -201.
long FRMoleMatch(void* memContext, const uint8_t* Y, int32_t yPitch, int32_t w, int32_t h, uint8_t* cand,
                 int32_t candPitch, uint8_t* out, int32_t outPitch, int32_t minRadius, int32_t maxRadius,
                 int32_t step);
// One template over one strip of integral images (sum: 16-bit, sumSq:
// 32-bit, pitch o, h rows of positions plus the template); cand and out
// address the centre of the first window.
void FRFastNCC(const int16_t* sum, const uint32_t* sumSq, int32_t o, int32_t w, int32_t h, const uint8_t* tmpl,
               int32_t tw, int32_t th, uint8_t* cand, int32_t candPitch, uint8_t* out, int32_t outPitch,
               int32_t unused1, int32_t unused2);

// The template constants of FRFastNCC, for the tests.
struct FRNccTemplate
{
    int32_t shift;
    uint32_t multiplier;
    uint32_t mean;     // sum * 256 / (tw * th)
    uint32_t energy;   // sum of (16 T - (mean >> 4))^2
    int32_t d0;
    int32_t steps[16];
    int32_t stepCount;
};
FRNccTemplate FRNccTemplateConstants(const uint8_t* tmpl, int32_t tw, int32_t th);

// Nearest neighbour with rounded steps and clamped indices; equal sizes
// copy; a non-zero mode does nothing else.
void FRResize(const uint8_t* src, int32_t srcPitch, int32_t sw, int32_t sh, uint8_t* dst, int32_t dstPitch,
              int32_t dw, int32_t dh, int32_t mode);
// Nearest neighbour with truncated steps, neither rounded nor clamped.
void FRReduce(const uint8_t* src, int32_t srcPitch, int32_t sw, int32_t sh, uint8_t* dst, int32_t dstPitch,
              int32_t dw, int32_t dh);
// Copies equal sizes; otherwise every source pixel of value fills its block
// of the enlarged destination with value (blocks cut at the destination's
// edge).
void FRMapToOrigin(const uint8_t* src, int32_t srcPitch, int32_t sw, int32_t sh, uint8_t* dst, int32_t dstPitch,
                   int32_t dw, int32_t dh, uint8_t value);
