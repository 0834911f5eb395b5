#include "QtAlgorithms/QOpenCV/dehazing/darkchannel/darkchannel.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace pxcv {

namespace {

template <typename T>
void minOfThree(const cv::Mat& src, cv::Mat& dst)
{
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const T* s = src.ptr<T>(y);
            T* d = dst.ptr<T>(y);
            for (int x = 0; x < src.cols; ++x, s += 3)
                d[x] = std::min(std::min(s[0], s[1]), s[2]);
        }
    });
}

// Values outside the image: they never lower a minimum.
template <typename T>
constexpr T outsideValue()
{
    return std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity()
                                                : std::numeric_limits<T>::max();
}

// Running minimum over windows of k = 2r + 1 samples in constant time per
// sample (van Herk / Gil-Werman): over blocks of k samples of the padded
// line, g is the minimum from the block's start and h the minimum to its
// end, so the window starting at i is min(h[i], g[i + k - 1]). The line is
// padded with r outside values on each side and up to a whole block.
template <typename T>
struct RunningMin
{
    RunningMin(int n, int r) : n(n), r(r), k(2 * r + 1)
    {
        padded = ((n + 2 * r + k - 1) / k) * k;
    }
    int n, r, k, padded;
};

// Horizontal pass over rows [y0, y1) of src into dst.
template <typename T>
void erodeRows(const cv::Mat& src, cv::Mat& dst, int r, int y0, int y1)
{
    const RunningMin<T> w(src.cols, r);
    std::vector<T> line(w.padded), g(w.padded), h(w.padded);
    const T outside = outsideValue<T>();
    std::fill(line.begin(), line.end(), outside);
    for (int y = y0; y < y1; ++y) {
        const T* s = src.ptr<T>(y);
        std::copy(s, s + src.cols, line.begin() + r);
        for (int b = 0; b < w.padded; b += w.k) {
            g[b] = line[b];
            for (int i = b + 1; i < b + w.k; ++i)
                g[i] = std::min(g[i - 1], line[i]);
            h[b + w.k - 1] = line[b + w.k - 1];
            for (int i = b + w.k - 2; i >= b; --i)
                h[i] = std::min(h[i + 1], line[i]);
        }
        T* d = dst.ptr<T>(y);
        for (int x = 0; x < src.cols; ++x)
            d[x] = std::min(h[x], g[x + w.k - 1]);
    }
}

// Vertical pass over columns [x0, x1) of img, in place: the strip's
// minima are all taken before any of its output is written.
template <typename T>
void erodeColumns(cv::Mat& img, int r, int x0, int x1, std::vector<T>& g, std::vector<T>& h)
{
    const RunningMin<T> w(img.rows, r);
    const int width = x1 - x0;
    g.resize(size_t(w.padded) * width);
    h.resize(size_t(w.padded) * width);
    const std::vector<T> outsideRow(width, outsideValue<T>());
    auto row = [&](int i) -> const T* {
        const int y = i - r;
        return y >= 0 && y < img.rows ? img.ptr<T>(y) + x0 : outsideRow.data();
    };
    for (int b = 0; b < w.padded; b += w.k) {
        T* gb = &g[size_t(b) * width];
        std::copy(row(b), row(b) + width, gb);
        for (int i = b + 1; i < b + w.k; ++i) {
            const T* s = row(i);
            const T* prev = &g[size_t(i - 1) * width];
            T* cur = &g[size_t(i) * width];
            for (int x = 0; x < width; ++x)
                cur[x] = std::min(prev[x], s[x]);
        }
        const int last = b + w.k - 1;
        std::copy(row(last), row(last) + width, &h[size_t(last) * width]);
        for (int i = last - 1; i >= b; --i) {
            const T* s = row(i);
            const T* next = &h[size_t(i + 1) * width];
            T* cur = &h[size_t(i) * width];
            for (int x = 0; x < width; ++x)
                cur[x] = std::min(next[x], s[x]);
        }
    }
    for (int y = 0; y < img.rows; ++y) {
        const T* hy = &h[size_t(y) * width];
        const T* gy = &g[size_t(y + w.k - 1) * width];
        T* d = img.ptr<T>(y) + x0;
        for (int x = 0; x < width; ++x)
            d[x] = std::min(hy[x], gy[x]);
    }
}

// Minimum over the (2r + 1) x (2r + 1) square around each pixel, cut at the
// image's edges: a horizontal pass into dst, then a vertical one in place.
template <typename T>
void erodeSquare(const cv::Mat& src, cv::Mat& dst, int r)
{
    if (r == 0) {
        src.copyTo(dst);
        return;
    }
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& range) {
        erodeRows<T>(src, dst, r, range.start, range.end);
    });
    constexpr int kStrip = 64;
    const int strips = (src.cols + kStrip - 1) / kStrip;
    cv::parallel_for_(cv::Range(0, strips), [&](const cv::Range& range) {
        std::vector<T> g, h;
        for (int s = range.start; s < range.end; ++s)
            erodeColumns<T>(dst, r, s * kStrip, std::min(src.cols, (s + 1) * kStrip), g, h);
    });
}

} // namespace

cv::Mat calcMinChannel(const cv::Mat& src)
{
    CV_Assert(!src.empty());
    const int cn = src.channels();
    if (cn == 1)
        return src.clone();

    cv::Mat dst(src.size(), CV_MAKETYPE(src.depth(), 1));
    if (cn == 3 && src.depth() == CV_8U) {
        minOfThree<uchar>(src, dst);
    } else if (cn == 3 && src.depth() == CV_32F) {
        minOfThree<float>(src, dst);
    } else {
        std::vector<cv::Mat> channels;
        cv::split(src, channels);
        dst = channels[0];
        for (int c = 1; c < cn; ++c)
            cv::min(dst, channels[c], dst);
    }
    return dst;
}

cv::Mat calcDarkChannel(const cv::Mat& src, int r)
{
    CV_Assert(!src.empty() && r >= 0);
    // A one-channel source is its own minimum channel and is read in place.
    const cv::Mat m = src.channels() == 1 ? src : calcMinChannel(src);
    cv::Mat dark(m.size(), m.type());
    switch (m.depth()) {
    case CV_8U: erodeSquare<uchar>(m, dark, r); break;
    case CV_16U: erodeSquare<ushort>(m, dark, r); break;
    case CV_16S: erodeSquare<short>(m, dark, r); break;
    case CV_32S: erodeSquare<int>(m, dark, r); break;
    case CV_32F: erodeSquare<float>(m, dark, r); break;
    case CV_64F: erodeSquare<double>(m, dark, r); break;
    default: {
        const cv::Mat kernel =
            cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
        cv::erode(m, dark, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                  cv::morphologyDefaultBorderValue());
    }
    }
    return dark;
}

} // namespace pxcv
