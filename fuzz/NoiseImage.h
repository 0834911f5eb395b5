#pragma once

// A small noisy YUYV photo for the noise-reduction fuzz target and its seed
// maker: a luma ramp over the whole brightness range with mild chroma ramps,
// plus noise from a fixed generator (the same picture on every run).

#include <cstdint>
#include <vector>

#include "imaging/PXImageOffscreen.h"

namespace pxfuzz {

struct NoisyYuyv
{
    NoisyYuyv(int32_t w, int32_t h, int amplitude, uint32_t seed)
        : width(w), height(h), data(static_cast<size_t>(2 * w) * h)
    {
        uint32_t state = seed;
        auto noise = [&] {
            state = state * 1664525u + 1013904223u;
            return int((state >> 24) % (2 * amplitude + 1)) - amplitude;
        };
        auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = data.data() + static_cast<size_t>(y) * 2 * w;
            for (int32_t x = 0; x < w; x += 2) {
                uint8_t* p = row + 2 * x;
                const int luma = 16 + 224 * x / (w > 1 ? w - 1 : 1);
                p[0] = clamp(luma + noise());
                p[1] = clamp(112 + 32 * y / (h > 1 ? h - 1 : 1) + noise() / 2);
                p[2] = clamp(luma + noise());
                p[3] = clamp(144 - 32 * y / (h > 1 ? h - 1 : 1) + noise() / 2);
            }
        }
    }

    __tag_IMG_OFFSCREEN offscreen()
    {
        __tag_IMG_OFFSCREEN img{};
        img.format = IMG_FMT_YUYV;
        img.width = width;
        img.height = height;
        img.plane[0] = data.data();
        img.pitch[0] = 2 * width;
        return img;
    }

    int32_t width;
    int32_t height;
    std::vector<uint8_t> data;
};

} // namespace pxfuzz
