/*
 * Builds inputs for seamless-clone tests: a byte mask of w x h and a pixel block one pixel larger
 * on each side, both zeroed at construction. Tests paint them through fill and maskWhere, then
 * take records that point into the vectors, so the problem object must outlive those records. The
 * texture and disc functions depend only on their arguments, which makes them usable as painting
 * callbacks and repeatable between runs.
 */
#pragma once

// Blocks, masks and textures of the seamless-clone tests.

#include "face/image/FRBlock.h"
#include "face/image/FRMask.h"
#include "testsupport/asmc_clone_images.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

// A mask of w x h pixels and its block with a one-pixel frame.
struct AsmcProblem
{
    int w = 0, h = 0;
    int blockPitch = 0, maskPitch = 0;
    std::vector<uint8_t> block, mask;

    AsmcProblem(int width, int height) : w(width), h(height)
    {
        // Both pitches round up to a multiple of 4, the block's after adding its two frame
        // columns: w = 7 gives a block pitch of 12 and a mask pitch of 8.
        blockPitch = (w + 2 + 3) & ~3;
        maskPitch = (w + 3) & ~3;
        block.assign(static_cast<size_t>(blockPitch) * (h + 2), 0);
        mask.assign(static_cast<size_t>(maskPitch) * h, 0);
    }
    uint8_t& g(int bx, int by) { return block[by * blockPitch + bx]; }          // block coordinates
    // Mask pixel (0, 0) is block pixel (1, 1), so x = -1 or x = w reaches the frame.
    uint8_t& at(int x, int y) { return block[(y + 1) * blockPitch + x + 1]; }  // mask coordinates
    uint8_t& m(int x, int y) { return mask[y * maskPitch + x]; }
    FRBlock blockRecord() { return FRBlock{block.data(), 0x10, w + 2, h + 2, blockPitch, 0}; }
    FRMask maskRecord() { return FRMask{mask.data(), maskPitch, w, h, FRRect{0, 0, w, h}}; }
    const int* valid() const
    {
        // One array per thread serves every instance, so a later call on the same thread
        // overwrites what an earlier pointer shows.
        static thread_local int v[4];
        v[0] = 0;
        v[1] = 0;
        v[2] = w;
        v[3] = h;
        return v;
    }
    // Block pixel values from f(block x, block y).
    void fill(const std::function<int(int, int)>& f)
    {
        for (int y = 0; y < h + 2; ++y)
            for (int x = 0; x < w + 2; ++x) {
                const int v = f(x, y);
                g(x, y) = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
    }
    void maskWhere(const std::function<bool(int, int)>& inside, uint8_t value = 128)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m(x, y) = inside(x, y) ? value : 0;
    }
};

// Smooth synthetic textures: sums of slow waves plus a little noise.
inline int asmcTexture(int x, int y, int seed, int noise = 3)
{
    const double a = 0.11 + 0.02 * (seed % 5), b = 0.07 + 0.015 * (seed % 3);
    const double v = 128 + 55 * std::sin(a * x + 0.05 * y + seed) + 35 * std::cos(0.04 * x - b * y + 2 * seed);
    const uint32_t hsh = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                         static_cast<uint32_t>(seed) * 83492791u;
    // The remainder spans 0 to 2 * noise, so subtracting noise centres it: the default 3 adds -3
    // to 3, and the result stays within 35 to 221.
    return static_cast<int>(std::lround(v)) + static_cast<int>(hsh % (2 * noise + 1)) - noise;
}

inline bool asmcDisc(int x, int y, double cx, double cy, double r)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

