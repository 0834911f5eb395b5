#pragma once

// The face matting's constant tables, written by scripts/gen_matting_tables.py
// into FMTables.cpp (see the script for each rule). They live in a namespace
// of their own: the makeup engine reads the sine, cosine and log tables
// from here and keeps its own exponential tables (other contents).

#include <cstdint>

namespace fmtab {

// trunc(1024 sin(i / 4 degrees)) and trunc(1024 cos(i / 4 degrees)), i = 0..360.
extern const uint16_t g_wSin1024[361];
extern const uint16_t g_wCOS1024[361];
// e^(i / 4096) and the fine factor e^(j / 2^20), in single precision, six decimals.
extern const double g_pExpTable[4097];
extern const double g_pErrExp[257];
// e^n, n = 0..88.
extern const double g_pEXPPowTable[89];
// ln(1 + i / 4096) and the fine term ln(1 + j / 2^22), six decimals.
extern const double g_pLOG[4097];
extern const double g_pErrLOG[1025];

} // namespace fmtab
