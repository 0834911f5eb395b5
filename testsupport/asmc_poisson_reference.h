#pragma once

// The seamless clone's Poisson system solved in double precision, as the
// reference of the clone's tests and benchmark: at every inside pixel p
// (mask value 65 to 192 within the mask's valid rectangle)
//
//   4 f(p) - sum of f(q) over inside neighbours
//        = sum of (g(p) - g(q)) over inside neighbours + sum of g(q) over outside ones,
//
// g being the block as given (block pixel (x + 1, y + 1) holds mask pixel
// (x, y)). Conjugate gradients to a relative residual of 1e-10.

#include <cmath>
#include <cstdint>
#include <vector>

struct AsmcPoissonSystem
{
    int width = 0;                  // mask size
    int height = 0;
    std::vector<int> index;         // per mask pixel: unknown number or -1
    std::vector<int> pixelOf;       // per unknown: y * width + x
    std::vector<double> rhs;
};

inline bool asmcReferenceInside(uint8_t v) { return v >= 65 && v <= 192; }

// block: (width + 2) x (height + 2) bytes with the given pitch; mask: width
// x height with its pitch; valid: left, top, right, bottom.
inline AsmcPoissonSystem asmcBuildPoissonSystem(const uint8_t* block, int blockPitch, const uint8_t* mask,
                                                int maskPitch, int width, int height, const int valid[4])
{
    AsmcPoissonSystem s;
    s.width = width;
    s.height = height;
    s.index.assign(static_cast<size_t>(width) * height, -1);
    const auto inside = [&](int x, int y) {
        return x >= valid[0] && x < valid[2] && y >= valid[1] && y < valid[3] && x >= 0 && y >= 0 && x < width &&
               y < height && asmcReferenceInside(mask[y * maskPitch + x]);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (inside(x, y)) {
                s.index[y * width + x] = static_cast<int>(s.pixelOf.size());
                s.pixelOf.push_back(y * width + x);
            }
    const auto g = [&](int x, int y) { return double(block[(y + 1) * blockPitch + x + 1]); };
    s.rhs.resize(s.pixelOf.size());
    for (size_t k = 0; k < s.pixelOf.size(); ++k) {
        const int x = s.pixelOf[k] % width, y = s.pixelOf[k] / width;
        const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
        double b = 0;
        for (int q = 0; q < 4; ++q) {
            const int qx = x + dx[q], qy = y + dy[q];
            b += inside(qx, qy) ? g(x, y) - g(qx, qy) : g(qx, qy);
        }
        s.rhs[k] = b;
    }
    return s;
}

inline void asmcApply(const AsmcPoissonSystem& s, const std::vector<double>& x, std::vector<double>& y)
{
    y.resize(x.size());
    for (size_t k = 0; k < x.size(); ++k) {
        const int px = s.pixelOf[k] % s.width, py = s.pixelOf[k] / s.width;
        double v = 4 * x[k];
        const int dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
        for (int q = 0; q < 4; ++q) {
            const int qx = px + dx[q], qy = py + dy[q];
            if (qx < 0 || qy < 0 || qx >= s.width || qy >= s.height)
                continue;
            const int j = s.index[qy * s.width + qx];
            if (j >= 0)
                v -= x[j];
        }
        y[k] = v;
    }
}

// The solution per unknown.
inline std::vector<double> asmcSolvePoisson(const AsmcPoissonSystem& s, double tolerance = 1e-10)
{
    const size_t n = s.rhs.size();
    std::vector<double> x(n, 0.0), r = s.rhs, p = r, ap;
    double rr = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        rr += r[i] * r[i];
        bb += s.rhs[i] * s.rhs[i];
    }
    const double stop = tolerance * tolerance * (bb > 0 ? bb : 1);
    for (size_t it = 0; it < 20 * n + 100 && rr > stop; ++it) {
        asmcApply(s, p, ap);
        double pap = 0;
        for (size_t i = 0; i < n; ++i)
            pap += p[i] * ap[i];
        if (pap <= 0)
            break;
        const double alpha = rr / pap;
        double rr2 = 0;
        for (size_t i = 0; i < n; ++i) {
            x[i] += alpha * p[i];
            r[i] -= alpha * ap[i];
            rr2 += r[i] * r[i];
        }
        const double beta = rr2 / rr;
        for (size_t i = 0; i < n; ++i)
            p[i] = r[i] + beta * p[i];
        rr = rr2;
    }
    return x;
}

// The reference written into a copy of the block: solved pixels rounded
// and clamped to 0..255.
inline std::vector<uint8_t> asmcReferenceBlock(const uint8_t* block, int blockPitch, const uint8_t* mask,
                                               int maskPitch, int width, int height, const int valid[4])
{
    const AsmcPoissonSystem s = asmcBuildPoissonSystem(block, blockPitch, mask, maskPitch, width, height, valid);
    const std::vector<double> f = asmcSolvePoisson(s);
    std::vector<uint8_t> out(static_cast<size_t>(blockPitch) * (height + 2));
    for (int y = 0; y < height + 2; ++y)
        for (int x = 0; x < width + 2; ++x)
            out[y * blockPitch + x] = block[y * blockPitch + x];
    for (size_t k = 0; k < f.size(); ++k) {
        const int x = s.pixelOf[k] % width, y = s.pixelOf[k] / width;
        const double v = std::round(f[k]);
        out[(y + 1) * blockPitch + x + 1] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return out;
}
