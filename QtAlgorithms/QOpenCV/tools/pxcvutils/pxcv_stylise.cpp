#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcv_stylise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace pxcv {

namespace {

inline uchar clampToByte(int v)
{
    return uchar(std::clamp(v, 0, 255));
}

// A per-row generator for the grain: 64-bit state from a splitmix step.
struct RowRandom
{
    uint64_t state;
    uint32_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 32);
    }
};

template <class PixelFn>
void forEachPixel(const cv::Mat& src, cv::Mat& dst, PixelFn fn)
{
    CV_Assert(src.type() == CV_8UC3);
    dst.create(src.size(), src.type());
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const uchar* s = src.ptr<uchar>(y);
            uchar* d = dst.ptr<uchar>(y);
            for (int x = 0; x < src.cols; ++x, s += 3, d += 3)
                fn(s, d);
        }
    });
}

inline uchar grey(const uchar* s)
{
    return uchar((117 * s[0] + 601 * s[1] + 306 * s[2]) >> 10);
}

} // namespace

cv::Mat lomoCurve()
{
    cv::Mat curve(1, 256, CV_8U);
    const double e = 2.718281828459045;
    for (int i = 0; i < 256; ++i) {
        const float x = float(i * 0.00390625);
        curve.at<uchar>(i) = cv::saturate_cast<uchar>(cvRound(256.0 / (1.0 + std::pow(e, (double(x) - 0.5) / -0.1))));
    }
    return curve;
}

namespace {

// Lomo's vignette: 0.3 with a disc of 1 (radius a third of the width, at the
// centre), box-blurred by cv::blur (a third of the width wide, the whole
// width high, BORDER_REFLECT_101). With only those two values in it every
// box sum cv::blur makes in double is exact, so a blurred value is
// ((N - n) * 0.3f + n) * (1 / N) rounded to float, n the disc pixels the
// box counts: the same bytes without a whole-image float channel. The rows
// come from running column counts, a band of rows at a time.
class LomoVignette
{
public:
    explicit LomoVignette(cv::Size size)
        : m_cols(size.width), m_rows(size.height), m_kw(std::max(1, size.width / 3)),
          m_kh(std::max(1, size.width)), m_scale(1.0 / (double(m_kw) * double(m_kh)))
    {
        // The disc's columns in each row as cv::circle fills them (a convex
        // fill: one run a row).
        cv::Mat disc(size, CV_8U, cv::Scalar(0));
        cv::circle(disc, cv::Point(size.width / 2, size.height / 2), size.width / 3, cv::Scalar(1), -1, cv::LINE_8);
        m_spans.resize(std::size_t(m_rows));
        for (int y = 0; y < m_rows; ++y) {
            const uchar* row = disc.ptr<uchar>(y);
            const uchar* first = std::find(row, row + m_cols, uchar(1));
            int begin = int(first - row), end = begin;
            while (end < m_cols && row[end])
                ++end;
            CV_Assert(std::find(row + end, row + m_cols, uchar(1)) == row + m_cols);
            m_spans[std::size_t(y)] = {begin, end};
        }
        m_reflected.resize(std::size_t(m_cols + m_kw - 1));
        for (int i = 0; i < int(m_reflected.size()); ++i)
            m_reflected[std::size_t(i)] = cv::borderInterpolate(i - m_kw / 2, m_cols, cv::BORDER_REFLECT_101);
    }

    // Calls fn(y, vignette row) for each row of [y0, y1), in order.
    template <class RowFn>
    void rows(int y0, int y1, RowFn fn) const
    {
        // The box of row y covers rows y - ay .. y - ay + kh - 1 and columns
        // x - ax .. x - ax + kw - 1, reflected. `column[c]` counts the disc
        // pixels of column c in the rows the box covers.
        const int ay = m_kh / 2, extended = m_cols + m_kw - 1;
        std::vector<int> column(std::size_t(m_cols) + 1, 0);
        for (int r = y0 - ay; r < y0 - ay + m_kh - 1; ++r) {
            const auto [begin, end] = span(r);
            column[std::size_t(begin)] += 1;   // as differences first
            column[std::size_t(end)] -= 1;
        }
        for (int c = 1; c < m_cols; ++c)
            column[std::size_t(c)] += column[std::size_t(c) - 1];
        std::vector<int> prefix(std::size_t(extended) + 1, 0);
        std::vector<float> values(static_cast<std::size_t>(m_cols));
        const double low = double(0.3f), total = double(m_kw) * double(m_kh);
        for (int y = y0; y < y1; ++y) {
            addSpan(column, span(y - ay + m_kh - 1), +1);
            for (int i = 0; i < extended; ++i)
                prefix[std::size_t(i) + 1] = prefix[std::size_t(i)] + column[std::size_t(m_reflected[std::size_t(i)])];
            for (int x = 0; x < m_cols; ++x) {
                const double n = double(prefix[std::size_t(x + m_kw)] - prefix[std::size_t(x)]);
                values[std::size_t(x)] = float(((total - n) * low + n) * m_scale);
            }
            fn(y, values.data());
            addSpan(column, span(y - ay), -1);
        }
    }

private:
    // The disc's columns [begin, end) in source row r, reflected.
    std::pair<int, int> span(int r) const
    {
        return m_spans[std::size_t(cv::borderInterpolate(r, m_rows, cv::BORDER_REFLECT_101))];
    }
    static void addSpan(std::vector<int>& column, std::pair<int, int> span, int sign)
    {
        for (int c = span.first; c < span.second; ++c)
            column[std::size_t(c)] += sign;
    }

    int m_cols, m_rows, m_kw, m_kh;
    double m_scale;
    std::vector<std::pair<int, int>> m_spans;
    std::vector<int> m_reflected;   // the source column of each box column, -kw / 2 first
};

} // namespace

void lomo(const cv::Mat& src, cv::Mat& dst)
{
    CV_Assert(src.type() == CV_8UC3);
    const cv::Mat curve = lomoCurve();
    const LomoVignette vignette(src.size());
    // In place each pixel is read before it is written.
    dst.create(src.size(), src.type());
    const uchar* red = curve.ptr<uchar>(0);
    // A few bands a thread: each band starts its running counts afresh.
    const int bands = std::max(1, std::min(src.rows, 2 * cv::getNumThreads()));
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
        const int y0 = int(int64_t(src.rows) * range.start / bands);
        const int y1 = int(int64_t(src.rows) * range.end / bands);
        vignette.rows(y0, y1, [&](int y, const float* m) {
            const uchar* s = src.ptr<uchar>(y);
            uchar* d = dst.ptr<uchar>(y);
            for (int x = 0; x < src.cols; ++x, s += 3, d += 3) {
                // The red curve first, then the light, rounded as OpenCV
                // converts float to 8 bits.
                const float b = float(s[0]), g = float(s[1]), r = float(red[s[2]]);
                d[0] = cv::saturate_cast<uchar>(b * m[x]);
                d[1] = cv::saturate_cast<uchar>(g * m[x]);
                d[2] = cv::saturate_cast<uchar>(r * m[x]);
            }
        });
    }, bands);
}

void softLight(const cv::Mat& src, cv::Mat& dst, int alpha, int beta)
{
    CV_Assert(src.type() == CV_8UC3);
    // The glow is built in dst before the source is read again, so an
    // in-place call works on a copy of the source.
    const cv::Mat source = src.data == dst.data ? src.clone() : src;
    cv::GaussianBlur(source, dst, cv::Size(11, 11), 3, 3);
    dst.convertTo(dst, dst.type(), alpha, beta);
    cv::parallel_for_(cv::Range(0, source.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const uchar* s = source.ptr<uchar>(y);
            uchar* d = dst.ptr<uchar>(y);
            for (int i = 0; i < source.cols * 3; ++i)
                d[i] = uchar(s[i] + d[i] - s[i] * d[i] / 255);
        }
    });
}

void grainy(const cv::Mat& src, cv::Mat& dst, int amount)
{
    CV_Assert(src.type() == CV_8UC3);
    const int a = std::min(amount, 50);
    if (a <= 0) {
        if (dst.data != src.data)
            src.copyTo(dst);
        return;
    }
    dst.create(src.size(), src.type());
    // A fresh seed per call from the system's entropy; each row has its own
    // stream so the rows can run in parallel.
    std::random_device entropy;
    const uint64_t seed = (uint64_t(entropy()) << 32) ^ entropy();
    const uint32_t span = uint32_t(2 * a);
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            RowRandom random{seed ^ (uint64_t(y) * 0xD1B54A32D192ED03ull)};
            const uchar* s = src.ptr<uchar>(y);
            uchar* d = dst.ptr<uchar>(y);
            for (int i = 0; i < src.cols * 3; ++i)
                d[i] = clampToByte(s[i] + int(random.next() % span) - a);
        }
    });
}

void oldPhoto(const cv::Mat& src, cv::Mat& dst)
{
    forEachPixel(src, dst, [](const uchar* s, uchar* d) {
        const double b = s[0], g = s[1], r = s[2];
        const float nb = std::min(float(0.131 * b + 0.534 * g + 0.272 * r), 255.0f);
        const float ng = std::min(float(0.168 * b + 0.686 * g + 0.349 * r), 255.0f);
        const float nr = std::min(float(0.189 * b + 0.769 * g + 0.393 * r), 255.0f);
        d[0] = uchar(nb);
        d[1] = uchar(ng);
        d[2] = uchar(nr);
    });
}

void comicStrip(const cv::Mat& src, cv::Mat& dst)
{
    CV_Assert(src.channels() == 3);
    forEachPixel(src, dst, [](const uchar* s, uchar* d) {
        const int b = s[0], g = s[1], r = s[2];
        const int t1 = std::min((r * std::abs(r + 2 * g - b)) >> 8, 255);
        const int t2 = std::min((r * std::abs(r + 2 * b - g)) >> 8, 255);
        const int sum = t1 + 2 * t2;
        const int level = sum / 3;
        d[0] = uchar(level);
        d[1] = d[2] = uchar(sum < 735 ? level + 10 : 255);
    });
}

void blackAndWhite(const cv::Mat& src, cv::Mat& dst)
{
    forEachPixel(src, dst, [](const uchar* s, uchar* d) { d[0] = d[1] = d[2] = grey(s); });
}

int ExecuteBlackAndWhite(uchar* data, int width, int height, int stride)
{
    for (int y = 0; y < height; ++y) {
        uchar* p = data + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x, p += 3)
            p[0] = p[1] = p[2] = grey(p);
    }
    return 1;
}

void frostedGlass(const cv::Mat& src, cv::Mat& dst, int size)
{
    CV_Assert(src.depth() == CV_8U);
    // Offsets of 0..size-1: below 2 every offset is 0, and a negative size
    // (which the border would refuse) is taken as no frosting.
    if (size < 1) {
        if (dst.data != src.data)
            src.copyTo(dst);
        return;
    }
    cv::Mat extended;
    cv::copyMakeBorder(src, extended, 0, size, 0, size, cv::BORDER_REPLICATE);
    dst.create(src.size(), src.type());
    const size_t pixelBytes = src.elemSize();
    cv::RNG random;
    for (int i = 0; i < src.rows; ++i) {
        uchar* d = dst.ptr<uchar>(i);
        for (int j = 0; j < src.cols; ++j, d += pixelBytes) {
            const int r = int(random.next() % unsigned(size));
            const uchar* s = extended.ptr<uchar>(i + r) + std::ptrdiff_t(j + r) * pixelBytes;
            std::copy(s, s + pixelBytes, d);
        }
    }
}

void frostedGlass(cv::Mat& src, cv::Mat& dst, cv::Rect roi, int size)
{
    roi &= cv::Rect(0, 0, src.cols, src.rows);
    if (roi.empty())
        return;
    dst.create(src.size(), src.type());
    const cv::Mat part = src(roi);
    cv::Mat target = dst(roi);
    frostedGlass(part, target, size);
}

void mosaic(const cv::Mat& src, cv::Mat& dst, cv::Point, cv::Point, int size)
{
    CV_Assert(src.depth() == CV_8U);
    if (dst.size() != src.size() || dst.type() != src.type())
        src.copyTo(dst);
    const int h = (size - 1) / 2;
    if (h < 1)
        return;
    const cv::Mat source = src.data == dst.data ? src.clone() : src;
    const size_t pixelBytes = src.elemSize();
    for (int cy = h; cy < source.rows - h; cy += 2 * h)
        for (int cx = h; cx < source.cols - h; cx += 2 * h) {
            const uchar* colour = source.ptr<uchar>(cy) + std::ptrdiff_t(cx) * pixelBytes;
            for (int y = cy - h; y < cy + h; ++y) {
                uchar* d = dst.ptr<uchar>(y) + std::ptrdiff_t(cx - h) * pixelBytes;
                for (int x = 0; x < 2 * h; ++x, d += pixelBytes)
                    std::copy(colour, colour + pixelBytes, d);
            }
        }
}

} // namespace pxcv
