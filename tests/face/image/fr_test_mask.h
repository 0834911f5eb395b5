#pragma once

// A mask that owns its buffer, for the mask tests: filled with one value,
// drawn from text ('#' the value, anything else 0) or random, with its
// valid rectangle covering the whole mask.

#include "face/image/FRMask.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <random>
#include <string>
#include <vector>

struct FRTestMask
{
    FRMask m{};
    FRTestMask(int w, int h, uint8_t fill = 0)
    {
        EXPECT_EQ(FRMaskCreate(nullptr, &m, w, h), 0);
        FRMaskSet(&m, fill);
        m.valid = FRRect{0, 0, w, h};
    }
    FRTestMask(const std::vector<std::string>& art, uint8_t value)
        : FRTestMask(static_cast<int>(art[0].size()), static_cast<int>(art.size()))
    {
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                at(x, y) = art[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#' ? value : 0;
    }
    ~FRTestMask() { FRMaskRelease(nullptr, &m); }
    FRTestMask(const FRTestMask&) = delete;
    FRTestMask& operator=(const FRTestMask&) = delete;

    uint8_t& at(int x, int y) { return m.data[y * m.pitch + x]; }
    // The pixels row after row, without the padding.
    std::vector<uint8_t> pixels() const
    {
        std::vector<uint8_t> p;
        for (int y = 0; y < m.height; ++y)
            p.insert(p.end(), m.data + y * m.pitch, m.data + y * m.pitch + m.width);
        return p;
    }
    // A view of the pixels (not the padding).
    cv::Mat mat() const { return cv::Mat(m.height, m.width, CV_8U, m.data, static_cast<size_t>(m.pitch)); }
    // Random values, zeroPercent of them 0.
    void randomise(uint32_t seed, int zeroPercent = 0)
    {
        std::mt19937 rng(seed);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                at(x, y) = static_cast<int>(rng() % 100) < zeroPercent ? 0 : static_cast<uint8_t>(rng());
    }
};
