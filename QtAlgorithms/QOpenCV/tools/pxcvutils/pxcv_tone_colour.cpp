/*
 * Adjusts the tone, colour and sharpness of images, mostly by reducing an operation to a 256-entry
 * table. The table comes either from a parameter or from a histogram pooled over the channels, and
 * is then applied sample by sample. Where a result depends on a pixel's other channels or on its
 * neighbourhood, the value is computed per pixel or from filtered copies instead. The multi-scale
 * sharpening rests on the separable Gaussian filter defined here. No state survives between calls.
 */
#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcv_tone_colour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace pxcv {

namespace {

using Table = std::array<uchar, 256>;

inline uchar clampToByte(int v)
{
    return uchar(std::clamp(v, 0, 255));
}

// Applies one table per channel (B, G, R) to an 8-bit three-channel image.
void applyChannelTables(const cv::Mat& src, cv::Mat& dst, const Table& b, const Table& g, const Table& r)
{
    CV_Assert(src.type() == CV_8UC3);
    // If dst is src, create keeps the buffer. That works because each output sample depends only
    // on the input sample at the same place, which is read first.
    dst.create(src.size(), src.type());
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const uchar* s = src.ptr<uchar>(y);
            uchar* d = dst.ptr<uchar>(y);
            for (int x = 0; x < src.cols; ++x, s += 3, d += 3) {
                d[0] = b[s[0]];
                d[1] = g[s[1]];
                d[2] = r[s[2]];
            }
        }
    });
}

void applyTable(const cv::Mat& src, cv::Mat& dst, const Table& t)
{
    applyChannelTables(src, dst, t, t, t);
}

// The histogram of every sample of every channel together.
std::array<uint64_t, 256> pooledHistogram(const cv::Mat& src)
{
    // One count over all channels lets the equalising functions build a single table for B, G and
    // R alike.
    CV_Assert(src.depth() == CV_8U);
    std::array<uint64_t, 256> counts{};
    const int samples = src.cols * src.channels();
    for (int y = 0; y < src.rows; ++y) {
        const uchar* s = src.ptr<uchar>(y);
        for (int i = 0; i < samples; ++i)
            ++counts[s[i]];
    }
    return counts;
}

} // namespace

// Moves each channel away from or towards the midpoint of the pixel's largest and smallest
// channel. For (100, 150, 200) the midpoint is 150; percent = 50 gives k = 1 and (50, 150, 250),
// while percent = -100 collapses all three to 150.
void saturation(const cv::Mat& src, cv::Mat& dst, int percent)
{
    CV_Assert(src.type() == CV_8UC3);
    dst.create(src.size(), src.type());
    const float a = float(percent) / 100.0f;
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const uchar* s = src.ptr<uchar>(y);
            uchar* d = dst.ptr<uchar>(y);
            for (int x = 0; x < src.cols; ++x, s += 3, d += 3) {
                const float v[3] = {float(s[0]), float(s[1]), float(s[2])};
                const float hi = std::max({v[0], v[1], v[2]});
                const float lo = std::min({v[0], v[1], v[2]});
                const float delta = (hi - lo) / 255.0f;
                // Grey pixels have no saturation to change. Leaving here also keeps black and
                // white away from the divisions below, where sum or 2 - sum would be 0.
                if (delta == 0.0f) {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                    continue;
                }
                const float sum = (hi + lo) / 255.0f;
                const float level = sum / 2.0f;
                const float mean = level * 255.0f;
                for (int c = 0; c < 3; ++c) {
                    float out;
                    if (a >= 0.0f) {
                        const float sat = level < 0.5f ? delta / sum : delta / (2.0f - sum);
                        // Once a + sat passes 1, the pixel's own saturation sets the factor, which
                        // stretches it just until one extreme reaches the byte's limit: (100, 150,
                        // 200) at percent = 80 becomes about (45, 150, 255). At percent = 100 this
                        // branch is the one taken, so 1 - a = 0 is not used as a divisor.
                        const float base = a + sat > 1.0f ? sat : 1.0f - a;
                        const float k = 1.0f / base - 1.0f;
                        out = (v[c] - mean) * k + v[c];
                    } else {
                        out = mean + (v[c] - mean) * (1.0f + a);
                    }
                    // Strong factors push the extremes past the byte's range.
                    d[c] = uchar(std::clamp(out, 0.0f, 255.0f));
                }
            }
        }
    });
}

void temperature(const cv::Mat& src, cv::Mat& dst, int value)
{
    // Integer division drops the odd unit, so 14 and 15 both shift by 7.
    const int half = value / 2;
    Table warm, cool;
    for (int i = 0; i < 256; ++i) {
        warm[i] = clampToByte(i + half);
        cool[i] = clampToByte(i - half);
    }
    // A positive value lowers blue and raises green and red; a negative one does the reverse.
    applyChannelTables(src, dst, cool, warm, warm);
}

// Scales the distance from 127. At percent = 50 the distance doubles, so 160 becomes 193; at -100
// every value becomes 127.
void contrast(const cv::Mat& src, cv::Mat& dst, int percent)
{
    const float c = std::clamp(float(percent) / 100.0f, -1.0f, 1.0f);
    Table t;
    for (int v = 0; v < 256; ++v) {
        // Full contrast would divide by zero below, so it is a plain threshold: 127 goes to 0 and
        // 128 to 255.
        if (c == 1.0f)
            t[v] = v >= 128 ? 255 : 0;
        else if (c >= 0.0f)
            t[v] = clampToByte(int(float(v - 127) / (1.0f - c) + 127.0f));
        else
            t[v] = clampToByte(int(float(v - 127) * (1.0f + c) + 127.0f));
    }
    applyTable(src, dst, t);
}

void lightness(const cv::Mat& src, cv::Mat& dst, int percent)
{
    const float f = std::clamp(float(percent) / 100.0f, -1.0f, 1.0f);
    Table t;
    for (int v = 0; v < 256; ++v) {
        // Blends towards white for positive f and towards black for negative: 100 becomes 177 at f
        // = 0.5 (177.5 cut) and 50 at f = -0.5.
        const float out = f >= 0.0f ? float(v) * (1.0f - f) + 255.0f * f : float(v) * (1.0f + f);
        t[v] = clampToByte(int(out));
    }
    applyTable(src, dst, t);
}

void darkLight(const cv::Mat& src, cv::Mat& dst)
{
    if (src.empty()) {
        dst.release();
        return;
    }
    // Squaring keeps 0 and 255 in place and darkens what lies between: 128 becomes 64. LUT applies
    // the single table to every channel.
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i)
        table.at<uchar>(i) = uchar(i * i / 255);
    cv::LUT(src, table, dst);
}

void colorEnhance(const cv::Mat& src, cv::Mat& dst)
{
    CV_Assert(src.type() == CV_8UC3);
    const std::array<uint64_t, 256> counts = pooledHistogram(src);
    const double total = 3.0 * double(src.rows) * double(src.cols);
    Table t{};
    // An image without pixels skips this block, so there is no division by zero and the table
    // stays zero.
    if (total > 0) {
        float cdf = 0.0f;
        for (int i = 0; i < 256; ++i) {
            cdf += float(double(counts[i]) / total);
            const float scaled = 255.0f * cdf;
            // Adding 0.5 before cvRound pushes fractions up: 10.2 becomes 11. A full cdf yields
            // 255.5, which rounds to 256 and needs the clamp.
            t[i] = clampToByte(cvRound(scaled + 0.5f));
        }
    }
    applyTable(src, dst, t);
}

void colorEqualization(const cv::Mat& src, cv::Mat& dst)
{
    CV_Assert(src.type() == CV_8UC3);
    const std::array<uint64_t, 256> counts = pooledHistogram(src);
    const double total = 3.0 * double(src.rows) * double(src.cols);
    Table t{};
    if (total > 0) {
        uint64_t cum = 0;
        for (int i = 0; i < 256; ++i) {
            cum += counts[i];
            // The running sum is an integer, so the last entry is exactly total / total and maps
            // to 255. Unlike colorEnhance, fractions are cut: 10.9 becomes 10.
            t[i] = clampToByte(int(double(cum) / total * 255.0));
        }
    }
    applyTable(src, dst, t);
}

// Equalises only the lightness plane of the Lab image; the two colour planes go back unchanged, so
// local contrast rises without equalising B, G and R separately. src has to be 8-bit, since CLAHE
// does not accept the float planes a float Lab image would give.
void clahe(const cv::Mat& src, cv::Mat& dst, double clipLimit, cv::Size tileGridSize)
{
    cv::Mat lab;
    cv::cvtColor(src, lab, cv::COLOR_BGR2Lab);
    std::vector<cv::Mat> planes;
    cv::split(lab, planes);
    cv::Ptr<cv::CLAHE> equaliser = cv::createCLAHE(clipLimit, tileGridSize);
    equaliser->setClipLimit(clipLimit);
    cv::Mat lightness;
    equaliser->apply(planes[0], lightness);
    lightness.copyTo(planes[0]);
    cv::merge(planes, lab);
    cv::cvtColor(lab, dst, cv::COLOR_Lab2BGR);
}

void sharpen(const cv::Mat& src, cv::Mat& dst, int amount, int kernelType)
{
    // A private copy, taken before dst is written, becomes the edge response, while dst holds the
    // unfiltered image for the blend below.
    cv::Mat filtered = src.clone();
    if (dst.data != src.data)
        src.copyTo(dst);
    cv::Mat kernel;
    // Both kernels sum to 0, so flat areas give no response. Type 1 compares a pixel with all
    // eight neighbours, any other value with the four direct ones.
    if (kernelType == 1)
        kernel = (cv::Mat_<int>(3, 3) << -1, -1, -1, -1, 8, -1, -1, -1, -1);
    else
        kernel = (cv::Mat_<int>(3, 3) << 0, -1, 0, -1, 4, -1, 0, -1, 0);
    // An 8-bit response: the dark side of each edge is cut to 0.
    cv::filter2D(filtered, filtered, filtered.depth(), kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    cv::Mat result;
    // amount is a percentage of the response: at 50, a response of 60 adds 30. addWeighted
    // saturates, so bright edges stop at 255.
    cv::addWeighted(dst, 1.0, filtered, 0.01 * amount, 0.0, result);
    result.copyTo(dst);
}

void gammaCorrection(const cv::Mat& src, cv::Mat& dst, int constant, float gamma)
{
    // Unusable arguments leave dst as it was. Writing the gamma test as a negation also rejects
    // NaN.
    if (constant <= 0 || !(gamma > 0.0f) || src.depth() != CV_8U)
        return;
    // An empty dst is accepted and allocated by LUT; one already allocated must match the source's
    // size.
    if (!dst.empty() && dst.size() != src.size())
        return;
    Table t;
    // With constant = 1 and gamma = 2, 128 becomes 64. constant multiplies the result, and the
    // clamp catches what passes 255.
    for (int v = 0; v < 256; ++v)
        t[v] = clampToByte(cvRound(std::pow(v / 255.0, double(gamma)) * constant * 255.0));
    // This Mat only wraps t's memory, so t must stay alive until LUT has finished.
    cv::Mat table(1, 256, CV_8U, t.data());
    cv::LUT(src, table, dst);
}

// Blurs with two one-dimensional passes, across and then down, which costs 2 * size products per
// sample instead of size * size. Both passes store bytes, so fractions are cut twice.
void separateGaussianFilter(const cv::Mat& src, cv::Mat& dst, int size, double sigma)
{
    CV_Assert(src.depth() == CV_8U);
    CV_Assert(src.channels()==1 || src.channels() == 3);
    CV_Assert(size >= 1 && sigma > 0);
    // The window runs from -h to size - 1 - h. For an odd size it is symmetric; size = 4 covers
    // -2..1.
    const int h = size / 2;
    std::vector<double> w(size);
    double sum = 0;
    for (int k = 0; k < size; ++k) {
        w[k] = std::exp(-double((k - h) * (k - h)) / (2 * sigma * sigma));
        sum += w[k];
    }
    // Weights that sum to 1 keep the overall brightness; rounding in the sum can still pass 255
    // slightly, which toByte limits.
    for (double& v : w)
        v /= sum;

    cv::Mat padded;
    // The zero border gives the window room at the edges and darkens the blur there. It stays in
    // the result: size = 5 on a 100 x 80 source yields 104 x 84, with source pixel (0, 0) at (2,
    // 2).
    cv::copyMakeBorder(src, padded, h, h, h, h, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    const int cn = src.channels();
    const int rows = padded.rows, cols = padded.cols;
    auto toByte = [](double v) { return uchar(std::min(v, 255.0)); };

    // Horizontal pass over the interior, reading the padded copy as it was.
    cv::Mat across = padded.clone();
    cv::parallel_for_(cv::Range(h, rows - h), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const uchar* s = padded.ptr<uchar>(y);
            uchar* d = across.ptr<uchar>(y);
            for (int x = h; x < cols - h; ++x)
                for (int c = 0; c < cn; ++c) {
                    double acc = 0;
                    for (int k = 0; k < size; ++k)
                        acc += w[k] * s[(x - h + k) * cn + c];
                    d[x * cn + c] = toByte(acc);
                }
        }
    });
    // Vertical pass, reading the result of the horizontal one.
    cv::Mat down = across.clone();
    cv::parallel_for_(cv::Range(h, rows - h), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            uchar* d = down.ptr<uchar>(y);
            for (int x = h; x < cols - h; ++x)
                for (int c = 0; c < cn; ++c) {
                    double acc = 0;
                    for (int k = 0; k < size; ++k)
                        acc += w[k] * across.ptr<uchar>(y - h + k)[x * cn + c];
                    d[x * cn + c] = toByte(acc);
                }
        }
    });
    // Only the header is reassigned: dst takes over the new buffer, and the one it held before is
    // not written.
    dst = down;
}

void multiScaleDetailBoosting(const cv::Mat& src, cv::Mat& dst, int size)
{
    CV_Assert(src.depth() == CV_8U && size >= 1);
    cv::Mat b1, b2, b3;
    // The three windows widen along with sigma; size = 5 gives 5, 9 and 19.
    separateGaussianFilter(src, b1, size, 1.0);
    separateGaussianFilter(src, b2, 2 * size - 1, 2.0);
    separateGaussianFilter(src, b3, 4 * size - 1, 4.0);
    // The copy keeps the original samples readable when dst is src.
    const cv::Mat source = src.clone();
    dst.create(source.size(), source.type());
    const int samples = source.cols * source.channels();
    for (int y = 0; y < source.rows; ++y) {
        const uchar* s = source.ptr<uchar>(y);
        // The blurred images are indexed at the source's own row and column.
        const uchar* p1 = b1.ptr<uchar>(y);
        const uchar* p2 = b2.ptr<uchar>(y);
        const uchar* p3 = b3.ptr<uchar>(y);
        uchar* d = dst.ptr<uchar>(y);
        for (int i = 0; i < samples; ++i) {
            const float S = s[i], B1 = p1[i], B2 = p2[i], B3 = p3[i];
            const float d1 = S - B1, d2 = B1 - B2, d3 = B2 - B3;
            // The sign makes the finest detail asymmetric: d1 = 10 adds 5, while d1 = -10 takes
            // away 15, so bright overshoot is held back more than dark. At d1 = 0 the choice has
            // no effect.
            const float sign = d1 > 0 ? 1.0f : -1.0f;
            const float out = S + (1.0f - 0.5f * sign) * d1 - 0.5f * d2 + 0.25f * d3;
            d[i] = clampToByte(cvRound(out));
        }
    }
}

// Gives each pixel its own gamma, taken from the blurred, inverted brightness of its surroundings.
// The mask is finished before dst is written, so dst may be src.
void localContrastCorrect(const cv::Mat& src, cv::Mat& dst)
{
    CV_Assert(src.type() == CV_8UC3);
    cv::Mat mask(src.size(), CV_8UC1);
    for (int y = 0; y < src.rows; ++y) {
        const uchar* s = src.ptr<uchar>(y);
        uchar* m = mask.ptr<uchar>(y);
        for (int x = 0; x < src.cols; ++x, s += 3)
            m[x] = uchar(255 - (s[0] + 2 * s[1]) / 3);
    }
    // Blurring makes the exponent change slowly from pixel to pixel, so fine detail is not
    // flattened along with the broad light and shade.
    cv::GaussianBlur(mask, mask, cv::Size(41, 41), 4, 4);
    dst.create(src.size(), src.type());
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const uchar* s = src.ptr<uchar>(y);
            const uchar* m = mask.ptr<uchar>(y);
            uchar* d = dst.ptr<uchar>(y);
            for (int x = 0; x < src.cols; ++x, s += 3, d += 3) {
                // A mask of 128 gives exponent 1 and no change. Bright surroundings (mask 0) give
                // 2, taking 128 down to 64; dark ones (mask 255) give about 0.5, lifting 128 to
                // 180.
                const float e = float(std::pow(2.0, (128.0 - m[x]) / 128.0));
                for (int c = 0; c < 3; ++c)
                    d[c] = clampToByte(int(std::pow(s[c] / 255.0, double(e)) * 255.0));
            }
        }
    });
}

} // namespace pxcv
