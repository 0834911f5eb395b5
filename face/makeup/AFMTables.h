#pragma once

// The makeup engine's constant tables, written by scripts/gen_makeup_tables.py
// into AFMTables.cpp (computed there in double precision; see the script for
// each rule).

#include <cstdint>

// floor(1024 sin(i / 4 degrees)) and floor(1024 cos(i / 4 degrees)), i = 0..360.
extern const uint16_t g_wSin1024[361];
extern const uint16_t g_wCOS1024[361];
// ln(1 + i / 4096) and the fine correction ln(1 + j / 2^22), six decimals.
extern const double g_pLOG[4097];
extern const double g_pErrLog[1025];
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
