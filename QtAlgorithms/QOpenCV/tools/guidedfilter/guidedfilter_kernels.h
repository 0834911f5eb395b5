#pragma once

// Per-pixel kernels shared by the plain and the subsampled guided filters.
// Each one fuses an expression over same-sized single-channel matrices of
// float or double into one pass, split over rows with OpenCV's thread pool.

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace pxcv {
namespace guided {

// Normalised box mean over a (2r + 1) x (2r + 1) window, reflect-101 border.
// OpenCV's box filter runs on one thread; large images are cut into bands of
// fixed height filtered in parallel. A band reads the rows around it from the
// whole image, so the borders are those of one call over the image, and the
// fixed bands keep the result independent of the number of threads.
inline cv::Mat boxMean(const cv::Mat& src, int r)
{
    const cv::Size ksize(2 * r + 1, 2 * r + 1);
    cv::Mat dst(src.size(), src.type());
    constexpr int kBand = 128;
    const int bands = (src.rows + kBand - 1) / kBand;
    if (bands < 4 || src.total() < (1u << 18)) {
        cv::boxFilter(src, dst, -1, ksize, cv::Point(-1, -1), true, cv::BORDER_REFLECT_101);
        return dst;
    }
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const cv::Rect band(0, b * kBand, src.cols, std::min(kBand, src.rows - b * kBand));
            cv::Mat out = dst(band);
            cv::boxFilter(src(band), out, -1, ksize, cv::Point(-1, -1), true,
                          cv::BORDER_REFLECT_101);
        }
    });
    return dst;
}

inline cv::Mat product(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat dst;
    cv::multiply(a, b, dst);
    return dst;
}

inline cv::Mat resized(const cv::Mat& src, cv::Size size)
{
    if (src.size() == size)
        return src;
    cv::Mat dst;
    cv::resize(src, dst, size, 0, 0, cv::INTER_LINEAR);
    return dst;
}

template <typename Fn>
inline void forRows(int rows, const Fn& fn)
{
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y)
            fn(y);
    });
}

// var = box(I * I) - mean(I)^2, written over meanII.
template <typename T>
void monoVariance(const cv::Mat& meanI, cv::Mat& meanII)
{
    forRows(meanI.rows, [&](int y) {
        const T* m = meanI.ptr<T>(y);
        T* v = meanII.ptr<T>(y);
        for (int x = 0; x < meanI.cols; ++x)
            v[x] = v[x] - m[x] * m[x];
    });
}

// a = (box(I p) - mean(I) mean(p)) / (var + eps); b = mean(p) - a mean(I).
// a replaces meanIp, b replaces meanP.
template <typename T>
void monoCoefficients(const cv::Mat& meanI, const cv::Mat& varI, double eps, cv::Mat& meanIp,
                      cv::Mat& meanP)
{
    const T e = T(eps);
    forRows(meanI.rows, [&](int y) {
        const T* mi = meanI.ptr<T>(y);
        const T* vi = varI.ptr<T>(y);
        T* a = meanIp.ptr<T>(y);
        T* b = meanP.ptr<T>(y);
        for (int x = 0; x < meanI.cols; ++x) {
            const T cov = a[x] - mi[x] * b[x];
            const T ax = cov / (vi[x] + e);
            a[x] = ax;
            b[x] = b[x] - ax * mi[x];
        }
    });
}

// q = a I + b.
template <typename T>
cv::Mat monoOutput(const cv::Mat& meanA, const cv::Mat& meanB, const cv::Mat& guide)
{
    cv::Mat q(guide.size(), guide.type());
    forRows(guide.rows, [&](int y) {
        const T* a = meanA.ptr<T>(y);
        const T* b = meanB.ptr<T>(y);
        const T* g = guide.ptr<T>(y);
        T* out = q.ptr<T>(y);
        for (int x = 0; x < guide.cols; ++x)
            out[x] = a[x] * g[x] + b[x];
    });
    return q;
}

// Bilinear taps of one axis, as cv::resize's INTER_LINEAR places them
// (pixel centres aligned, clamped at the edges).
struct LinearTaps
{
    std::vector<int> i0, i1;
    std::vector<float> w;

    LinearTaps(int srcLen, int dstLen) : i0(dstLen), i1(dstLen), w(dstLen)
    {
        const double scale = double(srcLen) / dstLen;
        for (int d = 0; d < dstLen; ++d) {
            const double f = (d + 0.5) * scale - 0.5;
            int s = int(std::floor(f));
            float a = float(f - s);
            if (s < 0) {
                s = 0;
                a = 0;
            }
            if (s >= srcLen - 1) {
                s = srcLen - 1;
                a = 0;
            }
            i0[d] = s;
            i1[d] = std::min(s + 1, srcLen - 1);
            w[d] = a;
        }
    }
};

// q = up(a) I + up(b), with a and b on the small grid brought up to the
// guide's size bilinearly inside the same pass.
template <typename T>
cv::Mat monoOutputUpsampled(const cv::Mat& smallA, const cv::Mat& smallB, const cv::Mat& guide)
{
    const LinearTaps tx(smallA.cols, guide.cols);
    const LinearTaps ty(smallA.rows, guide.rows);
    cv::Mat q(guide.size(), guide.type());
    cv::parallel_for_(cv::Range(0, guide.rows), [&](const cv::Range& range) {
        std::vector<T> rowA(smallA.cols), rowB(smallA.cols);
        for (int y = range.start; y < range.end; ++y) {
            const T wy = T(ty.w[y]);
            const T* a0 = smallA.ptr<T>(ty.i0[y]);
            const T* a1 = smallA.ptr<T>(ty.i1[y]);
            const T* b0 = smallB.ptr<T>(ty.i0[y]);
            const T* b1 = smallB.ptr<T>(ty.i1[y]);
            for (int i = 0; i < smallA.cols; ++i) {
                rowA[i] = a0[i] * (1 - wy) + a1[i] * wy;
                rowB[i] = b0[i] * (1 - wy) + b1[i] * wy;
            }
            const T* g = guide.ptr<T>(y);
            T* out = q.ptr<T>(y);
            for (int x = 0; x < guide.cols; ++x) {
                const int i0 = tx.i0[x];
                const int i1 = tx.i1[x];
                const T wx = T(tx.w[x]);
                const T a = rowA[i0] * (1 - wx) + rowA[i1] * wx;
                const T b = rowB[i0] * (1 - wx) + rowB[i1] * wx;
                out[x] = a * g[x] + b;
            }
        }
    });
    return q;
}

// Inverse of the regularised 3 x 3 covariance of a colour guide, by its
// adjugate over its determinant. `moments` holds box(Ij Ik) for jk = 00, 01,
// 02, 11, 12, 22 and is replaced by the six entries of the inverse.
template <typename T>
void colorInverseCovariance(const cv::Mat* means, cv::Mat* moments, double eps)
{
    const T e = T(eps);
    forRows(means[0].rows, [&](int y) {
        const T* m0 = means[0].ptr<T>(y);
        const T* m1 = means[1].ptr<T>(y);
        const T* m2 = means[2].ptr<T>(y);
        T* p00 = moments[0].ptr<T>(y);
        T* p01 = moments[1].ptr<T>(y);
        T* p02 = moments[2].ptr<T>(y);
        T* p11 = moments[3].ptr<T>(y);
        T* p12 = moments[4].ptr<T>(y);
        T* p22 = moments[5].ptr<T>(y);
        for (int x = 0; x < means[0].cols; ++x) {
            const T s00 = p00[x] - m0[x] * m0[x] + e;
            const T s01 = p01[x] - m0[x] * m1[x];
            const T s02 = p02[x] - m0[x] * m2[x];
            const T s11 = p11[x] - m1[x] * m1[x] + e;
            const T s12 = p12[x] - m1[x] * m2[x];
            const T s22 = p22[x] - m2[x] * m2[x] + e;
            const T i00 = s11 * s22 - s12 * s12;
            const T i01 = s12 * s02 - s01 * s22;
            const T i02 = s01 * s12 - s11 * s02;
            const T i11 = s00 * s22 - s02 * s02;
            const T i12 = s02 * s01 - s00 * s12;
            const T i22 = s00 * s11 - s01 * s01;
            const T det = i00 * s00 + i01 * s01 + i02 * s02;
            p00[x] = i00 / det;
            p01[x] = i01 / det;
            p02[x] = i02 / det;
            p11[x] = i11 / det;
            p12[x] = i12 / det;
            p22[x] = i22 / det;
        }
    });
}

// Linear coefficients of a colour guide. `meanIp` holds box(Ik p) and is
// replaced by a0, a1, a2; `meanP` is replaced by b.
template <typename T>
void colorCoefficients(const cv::Mat* means, const cv::Mat* inverse, cv::Mat* meanIp,
                       cv::Mat& meanP)
{
    forRows(meanP.rows, [&](int y) {
        const T* m0 = means[0].ptr<T>(y);
        const T* m1 = means[1].ptr<T>(y);
        const T* m2 = means[2].ptr<T>(y);
        const T* i00 = inverse[0].ptr<T>(y);
        const T* i01 = inverse[1].ptr<T>(y);
        const T* i02 = inverse[2].ptr<T>(y);
        const T* i11 = inverse[3].ptr<T>(y);
        const T* i12 = inverse[4].ptr<T>(y);
        const T* i22 = inverse[5].ptr<T>(y);
        T* c0 = meanIp[0].ptr<T>(y);
        T* c1 = meanIp[1].ptr<T>(y);
        T* c2 = meanIp[2].ptr<T>(y);
        T* b = meanP.ptr<T>(y);
        for (int x = 0; x < meanP.cols; ++x) {
            const T mp = b[x];
            const T cov0 = c0[x] - m0[x] * mp;
            const T cov1 = c1[x] - m1[x] * mp;
            const T cov2 = c2[x] - m2[x] * mp;
            const T a0 = i00[x] * cov0 + i01[x] * cov1 + i02[x] * cov2;
            const T a1 = i01[x] * cov0 + i11[x] * cov1 + i12[x] * cov2;
            const T a2 = i02[x] * cov0 + i12[x] * cov1 + i22[x] * cov2;
            c0[x] = a0;
            c1[x] = a1;
            c2[x] = a2;
            b[x] = mp - a0 * m0[x] - a1 * m1[x] - a2 * m2[x];
        }
    });
}

// q = a0 G0 + a1 G1 + a2 G2 + b.
template <typename T>
cv::Mat colorOutput(const cv::Mat* meanA, const cv::Mat& meanB, const std::vector<cv::Mat>& guide)
{
    cv::Mat q(guide[0].size(), guide[0].type());
    forRows(q.rows, [&](int y) {
        const T* a0 = meanA[0].ptr<T>(y);
        const T* a1 = meanA[1].ptr<T>(y);
        const T* a2 = meanA[2].ptr<T>(y);
        const T* b = meanB.ptr<T>(y);
        const T* g0 = guide[0].ptr<T>(y);
        const T* g1 = guide[1].ptr<T>(y);
        const T* g2 = guide[2].ptr<T>(y);
        T* out = q.ptr<T>(y);
        for (int x = 0; x < q.cols; ++x)
            out[x] = a0[x] * g0[x] + a1[x] * g1[x] + a2[x] * g2[x] + b[x];
    });
    return q;
}

// Stores a guide as floating point: float and double guides keep their
// depth (cloned unless the caller lends it for one call), others become
// 32-bit float on their own scale.
inline cv::Mat floatGuide(const cv::Mat& I, bool copy)
{
    if (I.depth() == CV_32F || I.depth() == CV_64F)
        return copy ? I.clone() : I;
    cv::Mat out;
    I.convertTo(out, CV_32F);
    return out;
}

// Converts p to the guide's depth, filters each channel with `single` and
// converts the result to `depth` (-1: p's own depth).
template <typename Single>
cv::Mat filterChannels(const cv::Mat& p, int depth, int guideDepth, cv::Size guideSize,
                       const Single& single)
{
    CV_Assert(!p.empty() && p.size() == guideSize);
    cv::Mat pf;
    if (p.depth() != guideDepth)
        p.convertTo(pf, guideDepth);
    else
        pf = p;

    cv::Mat result;
    if (pf.channels() == 1) {
        result = single(pf);
    } else {
        std::vector<cv::Mat> channels;
        cv::split(pf, channels);
        for (cv::Mat& c : channels)
            c = single(c);
        cv::merge(channels, result);
    }

    const int outDepth = depth < 0 ? p.depth() : depth;
    if (result.depth() != outDepth)
        result.convertTo(result, outDepth);
    return result;
}

} // namespace guided
} // namespace pxcv
