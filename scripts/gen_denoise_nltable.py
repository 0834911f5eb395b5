#!/usr/bin/env python3
"""Prints the non-local filter's weight table of the noise-reduction engine.

Entry i is the weight of a candidate tile whose scaled distance is i:
round(16 * exp(-i / 16)), 64 entries (16 for an identical tile, 0 from 56 on).
The output is pasted into engines/denoise/SLDFilter.cpp (g_DN_NLTable).
"""
import math

values = [int(math.floor(16.0 * math.exp(-i / 16.0) + 0.5)) for i in range(64)]
for row in range(0, 64, 16):
    print("    " + ", ".join(str(v) for v in values[row:row + 16]) + ",")
