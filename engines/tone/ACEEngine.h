#pragma once

// Exposure, brightness, contrast and sharpness engine. Tone changes are made
// in linear light through 12-bit (8-bit images) or 16-bit (16-bit images)
// tables; the automatic exposure is derived from channel and luma
// histograms measured on the image.

#include "engines/tone/ToneImage.h"

#include <cstdint>

struct ACEHandle
{
    uint8_t* gamma;          // 4096: 12-bit linear -> 8-bit sRGB code
    uint16_t* degamma;       // 256: 8-bit code -> 12-bit linear
    uint16_t* gamma16;       // 65536: 16-bit linear -> 16-bit code
    uint16_t* degamma16;     // 65536: 16-bit code -> 16-bit linear
    uint16_t* expCurve;      // 4096: analysed exposure (tone curve or gain table)
    uint16_t* brightness;    // 4096
    uint8_t* contrast;       // 256
    uint16_t* brightness16;  // 65536
    uint16_t* contrast16;    // 65536
    int* histB;              // 256 bins each
    int* histG;
    int* histR;
    int* histY;
    double expGain;
    int width;               // size of the last measured image
    int height;
    int lastBrightness;      // value of the tables last built (always 0: every call rebuilds)
    int lastContrast;
};

// Creates the handle with all its tables; on failure stores nothing and returns -201.
long ACE_EXP_Init(ACEHandle** out);
long ACE_EXP_Uninit(ACEHandle* handle);

// Measures the histograms of an 8-bit image (formats 1 and 2).
long ACE_PreExpEffectImage(ACEHandle* handle, const ToneImage* image);
// Derives the exposure gain and curve from the measured histograms.
long ACE_Analysis(ACEHandle* handle);
// Applies the analysed exposure (formats 1 and 2).
long ACE_RunExpEffectImage(ACEHandle* handle, ToneImage* image);

long ACE_RunBrightnessEffectImage(ACEHandle* handle, int brightness, ToneImage* image);
long ACE_RunContrastEffectImage(ACEHandle* handle, int contrast, ToneImage* image);
// Unsharp mask on an 8-bit BGR image; returns the filter's code.
long ACE_RunSharpnessEffectImage(ACEHandle* handle, int amount, ToneImage* image);

long ACE_BrighnessTable(uint16_t* table, int brightness);
long ACE_BrighnessTable16(uint16_t* table, int brightness);
long ACE_ContrastTable(uint8_t* table, int contrast);
long ACE_ContrastTable16(uint16_t* table, int contrast);

long ACE_FixUnsharpMaskFilter(uchar* data, int width, int height, int pitch, int amount);

// Region variants. ACE_PreExposureSubImage clears the histograms first only
// when `clear` is non-zero, so several regions can be measured together.
long ACE_PreExposureSubImage(ACEHandle* handle, const ToneRegion* region, int clear);
long ACE_RunExposureSubImage(ACEHandle* handle, ToneRegion* region);
long ACE_RunBrightnessEffectSubImage(ACEHandle* handle, int brightness, ToneRegion* region);
long ACE_RunContrastEffectSubImage(ACEHandle* handle, int contrast, ToneRegion* region);
