#pragma once

// Word-at-a-time arithmetic on four 8-bit samples held in one 32-bit word
// (lane k = bits 8k to 8k + 7, the sample at the lowest address in lane 0
// once read with load()). Shared by the row arithmetic of the image
// model and the pyramid kernels; every function equals its per-sample rule
// on each lane, with no carry or borrow crossing from one lane to the next.

#include <cstdint>

namespace sld_word {

constexpr uint32_t kHigh = 0x80808080u;  // bit 7 of every lane
constexpr uint32_t kLow7 = 0x7F7F7F7Fu;  // bits 0 to 6 of every lane

// Four consecutive bytes as a word, lane 0 the first byte, on any host.
inline uint32_t load(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline void store(uint8_t* p, uint32_t w)
{
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
    p[2] = static_cast<uint8_t>(w >> 16);
    p[3] = static_cast<uint8_t>(w >> 24);
}

// 0x7F in every lane whose bit 7 is set in `bits` (bits must lie in kHigh).
inline uint32_t fill7(uint32_t bits) { return (bits >> 7) * 0x7Fu; }

// Lanes: clamp(a - b, -128, 127) for unsigned a and b, as signed bytes.
inline uint32_t subU8U8SatI8(uint32_t a, uint32_t b)
{
    // Low eight bits of a - b per lane, then its borrow (a < b) at bit 7.
    const uint32_t d = ((a | kHigh) - (b & kLow7)) ^ ((a ^ ~b) & kHigh);
    const uint32_t borrow = ((~a & b) | (~(a ^ b) & d)) & kHigh;
    // a - b + 256 has bit 8 = !borrow and bit 7 = d's bit 7; when the two
    // agree the difference lies outside -128..127 and saturates.
    const uint32_t bit8 = ~borrow & kHigh;
    const uint32_t sat = fill7(~(bit8 ^ d) & kHigh);
    return borrow | (sat & fill7(bit8)) | (~sat & d & kLow7);
}

// Lanes: clamp(a + b, 0, 255) for unsigned a and signed b.
inline uint32_t addU8I8SatU8(uint32_t a, uint32_t b)
{
    const uint32_t bb = b ^ kHigh;  // b + 128, 0..255
    // a + b + 128 in nine bits: s (low eight) and the carry at bit 7.
    const uint32_t s = ((a & kLow7) + (bb & kLow7)) ^ ((a ^ bb) & kHigh);
    const uint32_t carry = ((a & bb) | ((a | bb) & ~s)) & kHigh;
    // The result is that value minus 128: below 0 when carry and bit 7 are
    // both clear, above 255 when both are set.
    const uint32_t sat = fill7(~(carry ^ s) & kHigh);
    return carry | (sat & fill7(carry)) | (~sat & s & kLow7);
}

// Lanes: |x| for signed x, as unsigned bytes (|-128| = 128).
inline uint32_t absI8(uint32_t x)
{
    const uint32_t neg = (x & kHigh) >> 7;
    return (x ^ (neg * 0xFFu)) + neg;
}

// Sum of the four unsigned lanes.
inline uint32_t laneSum(uint32_t x)
{
    const uint32_t pairs = (x & 0x00FF00FFu) + ((x >> 8) & 0x00FF00FFu);
    return (pairs & 0xFFFFu) + (pairs >> 16);
}

// Lanes: (a + b) >> 1 and (a + b + 1) >> 1 for unsigned a and b.
inline uint32_t avgFloor(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & kLow7); }
inline uint32_t avgRound(uint32_t a, uint32_t b) { return (a | b) - (((a ^ b) >> 1) & kLow7); }

} // namespace sld_word
