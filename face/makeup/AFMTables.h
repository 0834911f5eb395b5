#pragma once

// The makeup engine's constant tables, written by scripts/gen_makeup_tables.py
// into AFMTables.cpp (the sine, cosine and log tables are the face
// matting's) (computed there in double precision; see the script for
// each rule).

#include "face/matting/FMTables.h"

#include <cstdint>

// floor(1024 sin(i / 4 degrees)) and floor(1024 cos(i / 4 degrees)), i = 0..360;
// ln(1 + i / 4096) and the fine correction ln(1 + j / 2^22), six decimals.
// The face matting's tables (the same entries), under the engine's names.
using fmtab::g_wSin1024;
using fmtab::g_wCOS1024;
using fmtab::g_pLOG;
inline const auto& g_pErrLog = fmtab::g_pErrLOG;
// e^(i / 4096) and the fine factor e^(j / 2^20), six decimals.
extern const double g_pExpTable[4097];
extern const double g_pErrExp[257];
// e^k in single precision for k = 0..88, then 0.
extern const double g_pEXPPowTable[90];

// The colour conversions' divisors: round(255 * 4096 / v) and
// round(2^20 / (6 d)); the hue images' reciprocals floor(2^25 / r). Entry 0
// of each is 0.
extern const int32_t g_afmSatDivisor[256];
extern const int32_t g_afmHueDivisor[256];
extern const uint32_t g_afmHueReciprocal[256];
