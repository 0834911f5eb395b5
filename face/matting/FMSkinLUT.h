#pragma once
// The skin-colour table of the whole-frame skin mask: a likelihood from 0
// to 255 per YUYV colour cell, indexed [Y / 16][U / 2][V / 2], written by
// scripts/gen_skin_lut.py (a soft ramp around the skin gates 75 <= U <= 140,
// V >= U, 127 <= V <= 189, Y >= 32).
#include <cstdint>

extern const uint8_t g_pSkinLUT[16 * 128 * 128];

inline uint8_t FM_SkinLikelihood(uint8_t y, uint8_t u, uint8_t v)
{
    return g_pSkinLUT[(y >> 4) * 16384 + (u >> 1) * 128 + (v >> 1)];
}
