#pragma once

// Byte positions of the seven YUV layouts the blending kernels work on in
// place, as compile-time traits: per row the luma row and the chroma rows,
// per column the offset of its luma byte and of its pair's U and V bytes.
// Used inside the makeup engine only.

#include <cstdint>

#include "face/makeup/AFMImg.h"
#include "face/makeup/AFMMask.h"

namespace afm_layout {

struct Rows
{
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};

// YUYV: Y0 U Y1 V.
struct Yuyv
{
    static constexpr uint32_t kFormat = 0x21200013u;
    static constexpr bool k420 = false;
    static constexpr int kPlanes = 1;
    static Rows rows(const AFMImg* im, int64_t y)
    {
        uint8_t* r = im->plane[0] + y * im->pitch[0];
        return {r, r, r};
    }
    static int64_t yOff(int64_t x) { return 2 * x; }
    static int64_t uOff(int64_t x) { return 4 * (x >> 1) + 1; }
    static int64_t vOff(int64_t x) { return 4 * (x >> 1) + 3; }
};

// Y1 V Y0 U: the even pixel's luma is the third byte.
struct Y1vy0u
{
    static constexpr uint32_t kFormat = 0x25200013u;
    static constexpr bool k420 = false;
    static constexpr int kPlanes = 1;
    static Rows rows(const AFMImg* im, int64_t y)
    {
        uint8_t* r = im->plane[0] + y * im->pitch[0];
        return {r, r, r};
    }
    static int64_t yOff(int64_t x) { return 4 * (x >> 1) + ((x & 1) ? 0 : 2); }
    static int64_t uOff(int64_t x) { return 4 * (x >> 1) + 3; }
    static int64_t vOff(int64_t x) { return 4 * (x >> 1) + 1; }
};

// 4:2:2 planar: Y, U, V planes, chroma half width, full height.
struct Yuv422P
{
    static constexpr uint32_t kFormat = 0x30200013u;
    static constexpr bool k420 = false;
    static constexpr int kPlanes = 3;
    static Rows rows(const AFMImg* im, int64_t y)
    {
        return {im->plane[0] + y * im->pitch[0], im->plane[1] + y * im->pitch[1], im->plane[2] + y * im->pitch[2]};
    }
    static int64_t yOff(int64_t x) { return x; }
    static int64_t uOff(int64_t x) { return x >> 1; }
    static int64_t vOff(int64_t x) { return x >> 1; }
};

// 4:2:2 semi-planar: Y plane, U V interleaved at full height.
struct Yuv422Sp
{
    static constexpr uint32_t kFormat = 0x36200013u;
    static constexpr bool k420 = false;
    static constexpr int kPlanes = 2;
    static Rows rows(const AFMImg* im, int64_t y)
    {
        uint8_t* c = im->plane[1] + y * im->pitch[1];
        return {im->plane[0] + y * im->pitch[0], c, c};
    }
    static int64_t yOff(int64_t x) { return x; }
    static int64_t uOff(int64_t x) { return 2 * (x >> 1); }
    static int64_t vOff(int64_t x) { return 2 * (x >> 1) + 1; }
};

// I420: Y, U, V planes, chroma half width and height.
struct I420
{
    static constexpr uint32_t kFormat = 0x50200013u;
    static constexpr bool k420 = true;
    static constexpr int kPlanes = 3;
    static Rows rows(const AFMImg* im, int64_t y)
    {
        return {im->plane[0] + y * im->pitch[0], im->plane[1] + (y >> 1) * im->pitch[1],
                im->plane[2] + (y >> 1) * im->pitch[2]};
    }
    static int64_t yOff(int64_t x) { return x; }
    static int64_t uOff(int64_t x) { return x >> 1; }
    static int64_t vOff(int64_t x) { return x >> 1; }
};

// NV12: Y plane, U V interleaved at half height.
struct Nv12
{
    static constexpr uint32_t kFormat = 0x51200013u;
    static constexpr bool k420 = true;
    static constexpr int kPlanes = 2;
    static Rows rows(const AFMImg* im, int64_t y)
    {
        uint8_t* c = im->plane[1] + (y >> 1) * im->pitch[1];
        return {im->plane[0] + y * im->pitch[0], c, c};
    }
    static int64_t yOff(int64_t x) { return x; }
    static int64_t uOff(int64_t x) { return 2 * (x >> 1); }
    static int64_t vOff(int64_t x) { return 2 * (x >> 1) + 1; }
};

// NV21: as NV12 with V first.
struct Nv21
{
    static constexpr uint32_t kFormat = 0x52200013u;
    static constexpr bool k420 = true;
    static constexpr int kPlanes = 2;
    static Rows rows(const AFMImg* im, int64_t y)
    {
        uint8_t* c = im->plane[1] + (y >> 1) * im->pitch[1];
        return {im->plane[0] + y * im->pitch[0], c, c};
    }
    static int64_t yOff(int64_t x) { return x; }
    static int64_t uOff(int64_t x) { return 2 * (x >> 1) + 1; }
    static int64_t vOff(int64_t x) { return 2 * (x >> 1); }
};

inline uint8_t clampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Intensities beyond +-2^24 give the results of 2^24 (every weight is
// limited to 256 first) and would only overflow the products.
inline int64_t limitIntensity(int64_t i)
{
    constexpr int64_t kLimit = int64_t(1) << 24;
    return i < -kLimit ? -kLimit : (i > kLimit ? kLimit : i);
}

// True when the image holds every plane the layout L reads.
template <class L>
bool hasPlanes(const AFMImg* img)
{
    for (int i = 0; i < L::kPlanes; ++i)
        if (img->plane[i] == nullptr)
            return false;
    return true;
}

// The part of a mask over the image (data moved to its first byte); false
// when nothing of it lies on the image.
inline bool clipToImage(const AFMAreaMask* mask, const AFMImg* img, AFMAreaMask* out)
{
    const AFMRect frame{0, 0, img->width, img->height};
    afmAreaMaskTrim(out, mask, &frame);
    return out->rect.left < out->rect.right && out->rect.top < out->rect.bottom;
}

// The area of a mask inside an image, even-aligned as the blending paths
// process it: [x0, x1) x [y0, y1), empty when x0 >= x1 or y0 >= y1.
struct EvenArea
{
    int64_t x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

inline EvenArea evenArea(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t width, int64_t height)
{
    const int64_t l = left < 0 ? 0 : left, t = top < 0 ? 0 : top;
    const int64_t r = right < width ? right : width, b = bottom < height ? bottom : height;
    return {(l + 1) & ~int64_t(1), (t + 1) & ~int64_t(1), r & ~int64_t(1), b & ~int64_t(1)};
}

// The multiply-by-colour matrix in YUV: multiplying a pixel by a colour in
// RGB is, for a fixed colour, the linear map T diag(R, G, B) T^-1 of
// (Y, dU, dV), with T the engine's own RGB -> YUV conversion and T^-1 its
// YUV -> RGB one. Each entry is cR R + cG G + cB B over 2^23 (the colour's
// bytes over 256, scaled by 32768); the coefficients are made by
// scripts/gen_makeup_multiply_matrix.py. y* rows give the luma, u* and v*
// the chroma offsets.
struct MulMatrix
{
    int64_t yy, yu, yv, uy, uu, uv, vy, vu, vv;
};

inline MulMatrix mulMatrix(int64_t r, int64_t g, int64_t b)
{
    static constexpr int32_t k[9][3] = {
            {9798, 19235, 3736}, // yy
            {0, -6620, 6620}, // yu
            {13737, -13737, 0}, // yv
            {-5529, -10855, 16384}, // uy
            {0, 3736, 29032}, // uu
            {-7752, 7752, 0}, // uv
            {16384, -13719, -2665}, // vy
            {0, 4722, -4722}, // vu
            {22970, 9798, 0}, // vv
    };
    int64_t e[9];
    for (int i = 0; i < 9; ++i)
        e[i] = k[i][0] * r + k[i][1] * g + k[i][2] * b;
    return {e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]};
}

// The intensity mix of a multiplied luma s (in 1/256 steps) with the old Y,
// and of a multiplied chroma offset s with the old offset d.
inline uint8_t mixLuma(int64_t s, int64_t y, int64_t intensity)
{
    return clampByte((s * intensity + (256 - intensity) * 256 * y) >> 16);
}
inline uint8_t mixChroma(int64_t s, int64_t d, int64_t intensity)
{
    return clampByte(((s * intensity + d * 256 * (256 - intensity)) >> 16) + 128);
}

} // namespace afm_layout
