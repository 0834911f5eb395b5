#pragma once
// Constant tables of the skin smoothing filters, written by
// scripts/gen_skin_filter_tables.py (the rules of each are there).
#include <cstdint>

// Smoothing factor of skin by its luma Y: 1 at black, 64 from Y = 144.
extern const uint8_t FRSoftenLumaFactor[256];
// The darkening curve that FRFlt_Block_Black builds on every call (the
// reference its construction is checked against).
extern const uint8_t FRBlackToneLut[256];
