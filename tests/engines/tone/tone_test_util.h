#pragma once

#include "engines/tone/PhotoFilters.h"

#include <cstdint>
#include <vector>

// A packed BGR test image with its own memory.
struct TestImage
{
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> bytes;

    TestImage(int w, int h, int padding = 0)
        : width(w), height(h), stride(w * 3 + padding), bytes(std::size_t(stride) * h, 0) {}

    uint8_t* data() { return bytes.data(); }
    uint8_t* at(int x, int y) { return bytes.data() + std::size_t(y) * stride + 3 * x; }

    void fill(uint8_t b, uint8_t g, uint8_t r)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = at(x, y);
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
    }

    // Reproducible noise over every byte, padding included.
    void randomise(uint32_t seed)
    {
        for (auto& b : bytes) {
            seed = seed * 1664525u + 1013904223u;
            b = uint8_t(seed >> 24);
        }
    }

    // A smooth picture with some texture: gradients plus noise.
    void photo(uint32_t seed)
    {
        randomise(seed);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = at(x, y);
                p[0] = uint8_t((x * 200 / width + p[0] / 8) & 0xff);
                p[1] = uint8_t((y * 180 / height + 30 + p[1] / 10) & 0xff);
                p[2] = uint8_t(((x + y) * 150 / (width + height) + 60 + p[2] / 12) & 0xff);
            }
    }
};

// Channel ch of the cross-processing look of the pixel s (blue, green, red)
// by its definition: the eight lattice nodes around it, each by the product
// of its three weights in sixteenths, the sum in 4096ths.
inline int crossProcessingReference(const uint8_t* s, int ch)
{
    const int f[3] = {s[0] & 15, s[1] & 15, s[2] & 15};
    const int at[3] = {s[0] >> 4, s[1] >> 4, s[2] >> 4};
    const int step[3] = {1, 17, 289};
    int sum = 0;
    for (int corner = 0; corner < 8; ++corner) {
        int w = 1, node = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const bool high = corner >> axis & 1;
            w *= high ? f[axis] : 16 - f[axis];
            node += (at[axis] + high) * step[axis];
        }
        sum += w * g_pTable[ch * 4913 + node];
    }
    return sum >> 12;
}
