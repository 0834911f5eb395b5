#include "face/makeup/AFMMorph.h"

#include <algorithm>

#include "face/makeup/AFMMem.h"

namespace {

bool badPlane(const uint8_t* data, int64_t pitch, int64_t width, int64_t height)
{
    return data == nullptr || width < 0 || height < 0 || pitch < width;
}

// The separable extremum: Max true for dilation. `stop` is the value that
// needs no scan (255 for the maximum, 0 for the minimum).
template <bool Max>
int64_t extremum(void* mem, uint8_t* data, int64_t pitch, int64_t width, int64_t height, int64_t r)
{
    if (badPlane(data, pitch, width, height) || r < 0)
        return -2;
    if (width == 0 || height == 0 || r == 0)
        return 0;
    const uint8_t stop = Max ? 255 : 0;
    auto pick = [](uint8_t a, uint8_t b) { return Max ? std::max(a, b) : std::min(a, b); };
    auto* work = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(pitch) * uint64_t(height)));
    if (work == nullptr)
        return -201;
    MMemSet(work, 0, uint64_t(pitch) * uint64_t(height));
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* s = data + y * pitch;
        uint8_t* w = work + y * pitch;
        for (int64_t x = 0; x < width; ++x) {
            if (s[x] == stop) {
                w[x] = stop;
                continue;
            }
            uint8_t v = s[x];
            const int64_t hi = std::min(width - 1, x + r);
            for (int64_t i = std::max<int64_t>(0, x - r); i <= hi && v != stop; ++i)
                v = pick(v, s[i]);
            w[x] = v;
        }
    }
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* d = data + y * pitch;
        const int64_t lo = std::max<int64_t>(0, y - r), hi = std::min(height - 1, y + r);
        for (int64_t x = 0; x < width; ++x) {
            if (d[x] == stop)
                continue;
            uint8_t v = work[y * pitch + x];
            for (int64_t j = lo; j <= hi && v != stop; ++j)
                v = pick(v, work[j * pitch + x]);
            d[x] = v;
        }
    }
    MMemFree(mem, work);
    return 0;
}

} // namespace

int64_t afmDilate_Gray(void* mem, uint8_t* data, int64_t pitch, int64_t width, int64_t height, int64_t r)
{
    return extremum<true>(mem, data, pitch, width, height, r);
}

void Erose_Gray_H_3_EX(const uint8_t* src, uint8_t* dst, int64_t srcPitch, int64_t rowLength, int64_t rows)
{
    if (src == nullptr || dst == nullptr)
        return;
    for (int64_t j = 0; j < rows; ++j) {
        const uint8_t* s = src + j * srcPitch;
        for (int64_t x = 0; x < rowLength; ++x) {
            uint8_t v = 255;
            for (int64_t i = std::max<int64_t>(0, x - 3); i <= std::min(rowLength - 1, x + 3); ++i)
                v = std::min(v, s[i]);
            dst[x * rows + j] = v;
        }
    }
}

int64_t afmErose_Gray(void* mem, uint8_t* data, int64_t pitch, int64_t width, int64_t height, int64_t r)
{
    if (r != 3 || badPlane(data, pitch, width, height) || width == 0 || height == 0)
        return extremum<false>(mem, data, pitch, width, height, r);
    // Radius 3: two transposing row passes.
    const uint64_t n = uint64_t(width) * uint64_t(height);
    auto* t = static_cast<uint8_t*>(MMemAlloc(mem, n));
    auto* u = static_cast<uint8_t*>(MMemAlloc(mem, n));
    if (t == nullptr || u == nullptr) {
        MMemFree(mem, t);
        MMemFree(mem, u);
        return -201;
    }
    Erose_Gray_H_3_EX(data, t, pitch, width, height);  // t: width rows of height
    Erose_Gray_H_3_EX(t, u, height, height, width);    // u: height rows of width
    afmJImgMemCpy(data, pitch, u, width, uint64_t(width), uint64_t(height));
    MMemFree(mem, t);
    MMemFree(mem, u);
    return 0;
}

int64_t afmSmoothEdge_U8(void* mem, uint8_t* data, int64_t pitch, int64_t width, int64_t height, int64_t step,
                         int64_t length)
{
    if (badPlane(data, pitch, width, height) || length < 0 || step < 0 || step > 255 || length > (1 << 20))
        return -2;
    if (width == 0 || height == 0)
        return 0;
    auto* c = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(pitch) * uint64_t(height)));
    if (c == nullptr)
        return -201;
    afmJImgMemCpy(c, pitch, data, pitch, uint64_t(width), uint64_t(height));
    auto lower = [&](int64_t x, int64_t y, int64_t offset) {
        uint8_t& d = data[y * pitch + x];
        const int64_t v = std::max<int64_t>(0, int64_t(c[y * pitch + x]) + offset);
        d = static_cast<uint8_t>(std::min<int64_t>(d, v));
    };
    for (int64_t y = 0; y < height; ++y) {
        bool inside = false;
        int64_t x = 0;
        while (x < width - 1) {
            const uint8_t v = c[y * pitch + x];
            if (!inside && v != 0) {
                inside = true;
                int64_t t = 0;
                for (; t < length && x + t < width; ++t)
                    lower(x + t, y, -step * (length - t));
                x += std::max<int64_t>(t, 1);
            } else if (inside && v == 0) {
                inside = false;
                for (int64_t t = 0; t < length && x - 1 - t >= 0; ++t)
                    lower(x - 1 - t, y, -step * (length - t));
                ++x;
            } else {
                ++x;
            }
        }
    }
    for (int64_t x = 0; x < width; ++x) {
        bool inside = false;
        int64_t y = 0;
        while (y < height) {
            const uint8_t v = c[y * pitch + x];
            if (!inside && v != 0) {
                inside = true;
                int64_t t = 0;
                for (; t < length && y + t < height; ++t)
                    lower(x, y + t, -step * (length - t));
                y += std::max<int64_t>(t, 1);
            } else if (inside && v == 0) {
                inside = false;
                for (int64_t t = 0; t < length && y - 1 - t >= 0; ++t)
                    lower(x, y - 1 - t, -step * (length - 1 - t));
                ++y;
            } else {
                ++y;
            }
        }
    }
    MMemFree(mem, c);
    return 0;
}
