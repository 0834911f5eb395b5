#pragma once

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
