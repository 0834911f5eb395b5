/*
 * Brightens or darkens an image with a gamma and gain chosen per pixel from its luminance weight.
 * highLight and shadow first take the mean weight of the whole source, then hand it to applyCurve,
 * which compares each pixel with it. Pixels at or above the mean share one precomputed table; the
 * rest get an exponent and gain of their own. The mean has to be complete before any output is
 * written, because the output may overwrite the source.
 */
#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcv_highlight_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace pxcv {

// Uses the high 32 bits of the double as a scaled and shifted logarithm, so a multiplication by b
// stands in for the power. With b = 1 the high word comes back unchanged. The result is
// approximate: 1 to the power 2 gives about 1.058, so callers have to limit it themselves.
double fastPow(double a, double b)
{
    int64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int32_t hi = int32_t(bits >> 32);
    const double t = (double(hi) - 1072632447.0) * b + 1072632447.0;
    // A high word at or below 0 would set the sign bit (and, near 0, make a
    // NaN pattern); the power it stands for is a vanishing positive number.
    if (!(t >= 1.0))
        return 0.0;
    if (t >= 2146435072.0) // 0x7FF00000: the exponent overflows
        return std::numeric_limits<double>::infinity();
    // Only the high word is rebuilt; the low 32 bits of the mantissa stay zero.
    const uint64_t out = uint64_t(uint32_t(int32_t(t))) << 32;
    double result;
    std::memcpy(&result, &out, sizeof result);
    return result;
}

namespace tone {

namespace {

struct Curve
{
    float gamma;
    float gain;
};

inline float clampUnit(float r)
{
    return r > 0.0f ? (r < 1.0f ? r : 1.0f) : 0.0f; // NaN -> 0
}

// One channel value through the curve with exponent e (= 1 / gamma) and
// gain factor f (= 1 / (1 - gain)).
inline uchar mapValue(float x, float e, float f, bool exactPower)
{
    const double p = exactPower ? double(std::pow(x, e)) : fastPow(x, e);
    const float r = clampUnit(float(p * f));
    // Truncates instead of rounding: 0.999 becomes 254, and only 1 gives 255.
    return uchar(int(r * 255.0f));
}

} // namespace

double meanWeight(const cv::Mat& src, Weight kind)
{
    // Each row writes its own slot, so the threads need no lock, and adding the slots in row order
    // gives the same total however the rows were divided.
    std::vector<double> rowSums(src.rows);
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const uchar* s = src.ptr<uchar>(y);
            double sum = 0;
            for (int x = 0; x < src.cols; ++x, s += 3)
                sum += weight(kind, luminance(s[0], s[1], s[2]));
            rowSums[y] = sum;
        }
    });
    double total = 0;
    for (double s : rowSums)
        total += s;
    return total / (double(src.rows) * double(src.cols));
}

void applyCurve(const cv::Mat& src, cv::Mat& dst, const cv::Mat& mask, const cv::Mat& weights,
                Weight kind, double mean, int percent, bool exactPower)
{
    CV_Assert(src.type() == CV_8UC3);
    // A mask must come with weights of the same size; without a mask, weights is not read.
    CV_Assert(mask.empty() || (mask.size() == src.size() && mask.type() == CV_8UC1 &&
                               weights.size() == src.size() && weights.type() == CV_32FC1));
    dst.create(src.size(), src.type());

    percent = std::clamp(percent, -100, 100);
    // o stays within -0.25..0.25, which keeps 1 - o well above 0. At percent = 100, o is 0.25 and
    // gMax is 2, so in the region 64 becomes sqrt(64 / 255) / 0.75 * 255, cut to 170.
    const float o = float(percent) / 100.0f * 0.25f;
    const float gMax = 4.0f * o + 1.0f;
    // Off the region: gamma = W ((gMax - 1) / M) + 1, gain = W (1 / M) o.
    // With M = 0 every pixel is in the region, so these are never used.
    const double gammaSlope = mean > 0 ? double(gMax - 1.0f) / mean : 0.0;
    const double gainSlope = mean > 0 ? 1.0 / mean : 0.0;

    float unit[256];
    for (int v = 0; v < 256; ++v)
        unit[v] = float(v) / 255.0f;

    // Inside the region every pixel shares one curve: a table.
    uchar regionLut[256];
    {
        // At percent = -100 gMax is 0, and the floor keeps the division below finite.
        const float gamma = std::max(gMax, kMinGamma);
        const float e = 1.0f / gamma;
        const float f = 1.0f / (1.0f - o);
        for (int v = 0; v < 256; ++v)
            regionLut[v] = mapValue(unit[v], e, f, exactPower);
    }

    const bool ownWeights = mask.empty();
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const uchar* s = src.ptr<uchar>(y);
            uchar* d = dst.ptr<uchar>(y);
            const uchar* m = ownWeights ? nullptr : mask.ptr<uchar>(y);
            const float* w = ownWeights ? nullptr : weights.ptr<float>(y);
            for (int x = 0; x < src.cols; ++x, s += 3, d += 3) {
                const uchar b = s[0], g = s[1], r = s[2];
                float W;
                bool inRegion;
                if (ownWeights) {
                    W = weight(kind, luminance(b, g, r));
                    inRegion = W >= mean;
                } else {
                    W = w[x];
                    inRegion = m[x] == 255;
                }
                if (inRegion) {
                    d[0] = regionLut[b];
                    d[1] = regionLut[g];
                    d[2] = regionLut[r];
                    continue;
                }
                // The floor matters here too: at percent = -100 gamma is 1 - W / mean, which
                // approaches 0 as W nears the mean.
                const float gamma = std::max(float(W * gammaSlope + 1.0), kMinGamma);
                const float gain = float(W * gainSlope * o);
                const float e = 1.0f / gamma;
                const float f = 1.0f / (1.0f - gain);
                d[0] = mapValue(unit[b], e, f, exactPower);
                d[1] = mapValue(unit[g], e, f, exactPower);
                d[2] = mapValue(unit[r], e, f, exactPower);
            }
        }
    });
}

} // namespace tone

void highLight(const cv::Mat& src, cv::Mat& dst, int percent)
{
    CV_Assert(src.type() == CV_8UC3);
    const double mean = tone::meanWeight(src, tone::Weight::Highlights);
    tone::applyCurve(src, dst, cv::Mat(), cv::Mat(), tone::Weight::Highlights, mean, percent,
                     false);
}

void shadow(const cv::Mat& src, cv::Mat& dst, int percent)
{
    CV_Assert(src.type() == CV_8UC3);
    const double mean = tone::meanWeight(src, tone::Weight::Shadows);
    tone::applyCurve(src, dst, cv::Mat(), cv::Mat(), tone::Weight::Shadows, mean, percent, true);
}

} // namespace pxcv
