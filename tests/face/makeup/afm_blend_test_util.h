#pragma once

// Test pictures for the makeup blending tests: one YUV picture (chroma
// constant over 2 x 2 blocks, so every layout holds the same picture) laid
// into any interior layout, weight masks placed in image coordinates, and
// owning wrappers for images and masks.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMMask.h"

namespace afmtest {

struct OwnedImg
{
    AFMImg im{};
    OwnedImg() = default;
    OwnedImg(const OwnedImg&) = delete;
    OwnedImg& operator=(const OwnedImg&) = delete;
    ~OwnedImg() { afmImgRelease(nullptr, &im); }
};

struct Picture
{
    int w = 0, h = 0;
    std::vector<uint8_t> y, u, v; // per pixel; u and v equal over each 2 x 2 block

    uint32_t at(int x, int yy) const
    {
        const size_t i = size_t(yy) * w + x;
        return (uint32_t(y[i]) << 16) | (uint32_t(u[i]) << 8) | v[i];
    }
};

// Smooth luma with some noise, chroma in lo..hi around 128 per block.
inline Picture makePicture(int w, int h, unsigned seed, int lo = 80, int hi = 176)
{
    Picture p;
    p.w = w;
    p.h = h;
    p.y.resize(size_t(w) * h);
    p.u.resize(p.y.size());
    p.v.resize(p.y.size());
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-12, 12), chroma(lo, hi);
    for (int by = 0; by < h; by += 2)
        for (int bx = 0; bx < w; bx += 2) {
            const int cu = chroma(rng), cv = chroma(rng);
            for (int j = by; j < by + 2 && j < h; ++j)
                for (int i = bx; i < bx + 2 && i < w; ++i) {
                    p.u[size_t(j) * w + i] = uint8_t(cu);
                    p.v[size_t(j) * w + i] = uint8_t(cv);
                }
        }
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int base = 40 + (170 * (i + j)) / (w + h);
            p.y[size_t(j) * w + i] = uint8_t(std::max(0, std::min(255, base + noise(rng))));
        }
    return p;
}

inline void fill(AFMImg& im, const Picture& p)
{
    for (int j = 0; j < p.h; ++j)
        for (int i = 0; i < p.w; ++i)
            afmImgSetPixel(&im, i, j, p.at(i, j));
}

inline bool make(OwnedImg& o, uint32_t format, const Picture& p)
{
    if (afmImgCreate(nullptr, &o.im, format, p.w, p.h) != 0)
        return false;
    afmImgSet(&o.im, 0);
    fill(o.im, p);
    return true;
}

inline std::vector<uint32_t> pixels(const AFMImg& im)
{
    std::vector<uint32_t> r(size_t(im.width) * im.height);
    for (int j = 0; j < im.height; ++j)
        for (int i = 0; i < im.width; ++i)
            r[size_t(j) * im.width + i] = afmImgGetPixel(&im, i, j);
    return r;
}

// A mask over rect with its own buffer sized exactly (pitch x height).
struct OwnedMask
{
    std::vector<uint8_t> data;
    AFMAreaMask m{};
    template <class F>
    OwnedMask(AFMRect r, F weight)
    {
        const int w = r.right - r.left, h = r.bottom - r.top;
        const int pitch = (w + 3) & ~3;
        data.assign(size_t(pitch) * h, 0);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                data[size_t(j) * pitch + i] = uint8_t(weight(r.left + i, r.top + j));
        m = AFMAreaMask{data.data(), pitch, r};
    }
};

constexpr uint32_t kFastLayouts[] = {0x21200013u, 0x25200013u, 0x30200013u, 0x36200013u,
                                     0x50200013u, 0x51200013u, 0x52200013u};

inline bool is420(uint32_t f) { return f == 0x50200013u || f == 0x51200013u || f == 0x52200013u; }

} // namespace afmtest
