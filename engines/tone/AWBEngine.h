#pragma once

// White balance and colour temperature engine. The picture's linear values
// are treated as a camera's response; a white given as colour temperature and
// tint is found on the Planckian locus, mapped to neutral by a Bradford
// adaptation to D50, and the resulting colour matrix is applied per pixel in
// linear light through 12-bit tables.
//
// Each handle keeps its own colour matrix and white levels, so several
// engines may balance different images at the same time.

#include "engines/tone/ToneImage.h"

#include <cstdint>

// Modes of AWB_RunWhiteBalanceEffectImage / AWB_SetParamTemperatureTint.
enum : int {
    AWB_MODE_NEUTRAL = 0,     // 5000 K, tint 10: the identity
    AWB_MODE_AUTO = 1,        // grey world on the image
    AWB_MODE_PRESET_FIRST = 2,
    AWB_MODE_PRESET_LAST = 7,
    AWB_MODE_CUSTOM = 8,      // the given temperature (2000..12000) and tint (-150..150)
};

// The white that a temperature produces: camera -> output matrix (rows and
// columns in B, G, R order) and the camera's white level per channel (B, G, R).
struct AWBWhitePoint
{
    double cameraToBGR[9];
    double cameraWhite[3];
};

struct AWBHandle
{
    void* reserved;          // always empty
    uint16_t* degamma;       // 256: 8-bit code -> 12-bit linear
    uint8_t* gamma;          // 4096: 12-bit linear -> 8-bit code
    AWBWhitePoint white;     // set by every run
};

struct AWBModeParam
{
    int mode;
    int temperature;
};

struct AWBIsotemperatureLine
{
    double mired;
    double u;
    double v;
    double slope;
};

enum { AWB_ISOTEMPERATURE_LINES = 31 };
extern const AWBIsotemperatureLine g_awbIsotemperature[AWB_ISOTEMPERATURE_LINES];

// The engine's constant table: the six presets {mode, temperature in
// kelvin, tint}, the isotemperature lines, the D50 white, the lowest
// chromaticity coordinate taken and the linearised Bradford matrix.
struct AWBWhiteBalanceTable
{
    int presets[6][3];
    const AWBIsotemperatureLine* isotemperature;
    double d50[2];
    double minCoord;
    double bradford[9];
};
extern const AWBWhiteBalanceTable AWB_WhiteBalance;

// Allocates the handle and its tables. On failure releases everything,
// leaves *out empty and returns -201.
long AWB_WHITEBALANCE_Init(AWBHandle** out);
long AWB_WHITEBALANCE_Uninit(AWBHandle* handle);

// Sets the handle's white for the mode and applies it to an 8-bit BGR image
// in place. -2 for an empty handle, a handle without tables, a missing image
// or an unknown mode; -101 for a format other than 8-bit BGR.
long AWB_RunWhiteBalanceEffectImage(AWBHandle* handle, AWBModeParam mode, int tint, ToneImage* image);

long AWB_SetParamTemperatureTint(AWBWhitePoint* white, int mode, int temperature, int tint,
                                 const uchar* data, int width, int height, int stride,
                                 const uint16_t* degamma);
long AWB_SetTemperature(AWBWhitePoint* white, int temperature, int tint);
long AWB_AutoWBByGrayWorld(double* gainB, double* gainG, double* gainR,
                           const uchar* data, int width, int height, int stride,
                           const uint16_t* degamma);
// Sets the white for 2850 K tint 0, then for 7500 K tint 10 (left in force).
long AWB_GetDaylightCoeff(AWBWhitePoint* white);

// Whole-image transfer curves in place, and the handle's tables for a caller.
long AWB_GammaImage(uchar* data, int width, int height, int stride);
long AWB_DegammaImage(uchar* data, int width, int height, int stride);
long AWB_DegammaTable16(int16_t* table);
long AWB_GammaTable(uchar* table);

// Preset temperature and tint of a mode 2..7; false for other modes.
bool AWB_PresetOfMode(int mode, int* temperature, int* tint);

// Colour science.
long ispGet_xy_coord(double xy[2], const double tt[2]);
long ispSet_xy_coord(double tt[2], const double xy[2]);
long ispNeutralToXY(double xy[2], const double neutral[3]);
long ispSetWhiteXY(AWBWhitePoint* white, const double xy[2]);
long ispGetTemperature(int* temperature, int* tint, double gainR, double gainG, double gainB);
long D50_xy_coord(double xy[2]);
long ispXYZtoXY(double xy[2], const double xyz[3]);
long ispXYtoXYZ(double xyz[3], const double xy[2]);
long ispMapWhiteMatrix(double m[9], const double white1[2], const double white2[2]);

// Row-major 3x3 matrices.
long ispMatrixInit(double m[9], double a0, double a1, double a2, double a3, double a4,
                   double a5, double a6, double a7, double a8);
long ispMatrixInit3X3(double dst[9], const double src[9]);
long ispMultiMatrix(double out[9], const double a[9], const double b[9]);
long ispMultiMatVec(double out[3], const double m[9], const double v[3]);
long ispInvert(double out[9], const double m[9]);
long ispScaleMatrix(double m[9], double s);
double ispMaxEntryVector(const double v[3]);
double ispMaxEntryMatrix(const double m[9]);
long ispMatrixRGBtoBGR(double out[9], const double m[9]);
long ispLinearMatrix(double out[9], const double a[9], const double b[9], double x);
long ispMatrixNormal(double m[9]);
