#pragma once

// The bits of a single-precision float and back, for the approximate maths
// of the face library's families (exponent and mantissa taken apart); on
// the ground floor, so that the matting below the image layer shares it.

#include <cstdint>
#include <cstring>

inline float FRFloatOfBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline uint32_t FRBitsOfFloat(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
