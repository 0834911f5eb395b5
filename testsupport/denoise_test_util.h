#pragma once

// Fixtures for the noise-reduction engine's tests: YUYV images, Gaussian
// noise, and a whole denoise call through the engine's handle, with the
// sliders set by its public setters.

#include "engines/denoise/SLDPydFilter.h"
#include "engines/denoise/SLDenoise.h"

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

// The Adjust panel's two sliders (0-100 each).
struct FilterSetup
{
    int32_t lumaLevel = 50;
    int32_t colorLevel = 50;
};

// A handle of the engine set up as the application's engine sets it up (the
// default type, no luma sharpening), with the sliders passed through the
// public setters; it holds no noise configuration, so each call estimates
// the noise of its source.
class Denoiser
{
public:
    explicit Denoiser(const FilterSetup& s = FilterSetup{})
    {
        if (SL_CreateDnoiserHandle(nullptr, &handle_) != SLD_OK)
            return;
        SetDenoiserType(handle_, 0);
        SetDenoiseSharpLevel(handle_, 0);
        SetDenoiseLuminLevel(handle_, s.lumaLevel);
        SetDenoiseColorLevel(handle_, s.colorLevel);
    }
    ~Denoiser() { SL_ReleaseDenoiserHandle(handle_); }
    Denoiser(const Denoiser&) = delete;
    Denoiser& operator=(const Denoiser&) = delete;

    SLDenoiserHandle* handle() const { return handle_; }

    // Denoises `src` into `dst` (interior records of one format). Returns
    // the engine's code.
    int32_t run(const SLDImg* src, const SLDImg* dst, SLDProgressCallback cb = nullptr, uint64_t user = 0) const
    {
        if (!handle_)
            return SLD_ERR_MEMORY;
        const SLImg s = SL_TransToExterior(src), d = SL_TransToExterior(dst);
        return SL_Denoise(handle_, &s, &d, cb, user);
    }

private:
    SLDenoiserHandle* handle_ = nullptr;
};

// One denoise call through a fresh handle with the sliders of `s`.
inline int32_t denoiseImage(const SLDImg* src, const SLDImg* dst, const FilterSetup& s = FilterSetup{},
                            SLDProgressCallback cb = nullptr, uint64_t user = 0)
{
    return Denoiser(s).run(src, dst, cb, user);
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
