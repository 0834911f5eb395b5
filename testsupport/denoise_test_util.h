#pragma once

// Fixtures for the noise-reduction engine's tests: YUYV images, Gaussian
// noise, and a whole filter call set up the way the engine's handle layer
// does it (strengths, level counts and level codes of the default type).

#include "engines/denoise/SLDPydFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace denoise_test {

// Gaussian samples from a fixed generator (Box-Muller), the same on every
// platform.
class Gauss
{
public:
    explicit Gauss(uint32_t seed) : rng_(seed) {}
    double next()
    {
        const double u1 = (static_cast<double>(rng_()) + 1.0) / 4294967297.0;
        const double u2 = static_cast<double>(rng_()) / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::mt19937 rng_;
};

inline uint8_t clamp8(double v)
{
    return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
}

struct YuyvImage
{
    int32_t width;
    int32_t height;
    int32_t pitch;
    std::vector<uint8_t> data;
    SLDImg img{};

    YuyvImage(int32_t w, int32_t h) : width(w), height(h), pitch(2 * w), data(static_cast<size_t>(2 * w) * h, 0) {}

    uint8_t& y(int32_t x, int32_t r) { return data[static_cast<size_t>(r) * pitch + 2 * x]; }
    uint8_t& u(int32_t x, int32_t r) { return data[static_cast<size_t>(r) * pitch + 4 * (x / 2) + 1]; }
    uint8_t& v(int32_t x, int32_t r) { return data[static_cast<size_t>(r) * pitch + 4 * (x / 2) + 3]; }

    void fill(uint8_t Y, uint8_t U, uint8_t V)
    {
        for (int32_t r = 0; r < height; ++r)
            for (int32_t x = 0; x < width; ++x) {
                y(x, r) = Y;
                u(x, r) = U;
                v(x, r) = V;
            }
    }

    // Smooth luma ramp over the whole brightness range, mild chroma ramps.
    void gradient()
    {
        for (int32_t r = 0; r < height; ++r)
            for (int32_t x = 0; x < width; ++x) {
                y(x, r) = static_cast<uint8_t>(16 + 224 * x / std::max(1, width - 1));
                u(x, r) = static_cast<uint8_t>(112 + 32 * r / std::max(1, height - 1));
                v(x, r) = static_cast<uint8_t>(144 - 32 * r / std::max(1, height - 1));
            }
    }

    void addNoise(double sigma, uint32_t seed)
    {
        Gauss g(seed);
        for (auto& b : data)
            b = clamp8(b + sigma * g.next());
    }

    SLDImg* sld()
    {
        img = SLDImg{};
        img.width = width;
        img.height = height;
        img.format = SLD_IFMT_YUYV;
        img.c.pitch = pitch;
        img.c.data = data.data();
        return &img;
    }
};

struct FilterSetup
{
    int32_t lumaLevel = 50;    // 0-100, as the Adjust panel's luminance slider
    int32_t colorLevel = 50;   // 0-100, as the colour slider
    uint32_t lumaWord = 0x20202222;    // default type's codes, levels 0 to 3
    uint32_t chromaWord = 0x20202222;
};

inline int32_t levelCountFor(int64_t pixels)
{
    return pixels <= 76800 ? 2 : (pixels < 307200 ? 3 : 4);
}

// Fills the parameters of one call the way the handle layer does.
inline void makeParam(const FilterSetup& s, int32_t L, int32_t C, SLDPydFltParam* p)
{
    *p = SLDPydFltParam{};
    auto lumaDenoise = s.lumaLevel <= 50 ? s.lumaLevel * 80 / 50 : 80;
    auto lumaNoise = s.lumaLevel <= 50 ? 50 : s.lumaLevel;
    auto chromaDenoise = s.colorLevel <= 50 ? s.colorLevel * 90 / 50 : 90;
    auto chromaNoise = s.colorLevel <= 50 ? 50 : s.colorLevel;
    for (int k = 0; k < 4; ++k) {
        p->lumaNoise[k] = static_cast<int32_t>(static_cast<uint32_t>(lumaNoise * lumaNoise) * 256u / 2500u);
        p->chromaNoise[k] = static_cast<int32_t>(static_cast<uint32_t>(chromaNoise * chromaNoise) * 256u / 2500u);
        p->lumaDenoise[k] = lumaDenoise * 256 / 100;
        p->chromaDenoise[k] = chromaDenoise * 256 / 100;
        const int32_t off = k == 3 ? -20 : 0;
        p->lumaSharp[k] = (0 + off) * 256 / 100 + 256;
        p->chromaSharp[k] = (20 + off) * 256 / 100 + 256;
    }
    p->lumaLevels = L;
    p->chromaLevels = C;
    p->one = 1;
    p->lumaCodes = SLDFoldLevelCodes(s.lumaWord, L);
    p->chromaCodes = SLDFoldLevelCodes(s.chromaWord, C);
}

// Estimates the noise of `src` and denoises it into `dst`, as one denoise
// call of the engine does. Returns the driver's code.
inline int32_t denoiseImage(SLDThreadPool* pool, SLDImg* src, SLDImg* dst, const FilterSetup& s,
                            SLDProgressCallback cb = nullptr, uint64_t user = 0)
{
    int32_t L = 0, C = 0;
    SLDLevelCountsForImage(src->width, src->height, src->format, &L, &C, nullptr, nullptr);
    if (s.colorLevel == 0)
        C = 0;
    SLDPydFltParam param;
    makeParam(s, L, C, &param);
    SLDTmpImgData tmp{};
    int32_t rc = SLDCreateTmpImgData(nullptr, &tmp, src, L, C, param.lumaCodes, param.chromaCodes);
    if (rc == SLD_OK) {
        const SLDLevelCounts lv{L, C};
        rc = SLDNS_CreateFromImage(nullptr, &tmp.cfg, src, &lv);
    }
    if (rc == SLD_OK) {
        SLDTuneNoiseConfig(&tmp.cfg, param.lumaNoise, param.chromaNoise);
        SLDTuneNoiseConfig(&tmp.cfg, param.lumaSharp, param.chromaSharp);
        if (C == 0)
            SLDImgCpy(src, dst);
        param.tmp = &tmp;
        param.pool = pool;
        rc = SLDPyramid_Filter(nullptr, src, dst, &tmp.cfg, &param, cb, user);
    }
    SLDReleaseTmpImgData(nullptr, &tmp, L, C, 3);
    return rc;
}

inline double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int step = 1, int offset = 0)
{
    double se = 0;
    size_t n = 0;
    for (size_t i = static_cast<size_t>(offset); i < a.size(); i += static_cast<size_t>(step)) {
        const double d = static_cast<double>(a[i]) - b[i];
        se += d * d;
        ++n;
    }
    const double mse = se / std::max<size_t>(1, n);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace denoise_test
