#pragma once

// The makeup benchmarks' frame: a YUYV picture of 1, 12 or 24 megapixels of
// grainy mid grey (fixed seed), handed to the effects as format 35.

#include "face/makeup/AFMHandle.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

struct MakeupBenchFrame
{
    int width, height;
    std::vector<uint8_t> yuyv;
    AFMImg image()
    {
        AFMImg img{};
        img.format = 35;
        img.width = width;
        img.height = height;
        img.plane[0] = yuyv.data();
        img.pitch[0] = width * 2;
        return img;
    }
};

inline MakeupBenchFrame makeupBenchFrame(int64_t megapixels)
{
    const int w = megapixels == 1 ? 1000 : megapixels == 12 ? 4000 : 6000;
    const int h = int(megapixels * 1000000 / w);
    MakeupBenchFrame f{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 2)};
    cv::RNG rng(7);
    for (size_t i = 0; i < f.yuyv.size(); i += 2) {
        f.yuyv[i] = uint8_t(120 + rng.uniform(0, 40));
        f.yuyv[i + 1] = uint8_t(i % 4 == 1 ? 110 : 160);
    }
    return f;
}
