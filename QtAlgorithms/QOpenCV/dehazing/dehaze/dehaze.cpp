/*
 * Runs haze removal as a chain in which each stage reads what the one before left in the object:
 * first the light, then the transmission that is normalised by it, then the recovery that needs
 * both. The input view and the luminance map are dropped at the end of a run, while the light and
 * the transmission stay readable until the next one. Video mode differs only in the light, which
 * is smoothed by a history carried from frame to frame. Because the stages communicate through
 * members without locking, one object must not process two images at once.
 */
#include "QtAlgorithms/QOpenCV/dehazing/dehaze/dehaze.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <iostream>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "QtAlgorithms/QOpenCV/dehazing/darkchannel/darkchannel.h"
#include "QtAlgorithms/QOpenCV/tools/fastguidedfilter/fastguidedfilter.h"

namespace pxcv {

namespace {

// The light's luminance divides the image's luminance; a black light (an
// all-black image) is raised to this floor so the division stays finite.
constexpr double kMinLightLuminance = 1e-3;

// On POSIX systems std::clock adds up the processor time of all threads, so the parallel loops can
// make this figure larger than the time that passed on the wall clock.
double elapsedMs(std::clock_t start)
{
    return double(std::clock() - start) / CLOCKS_PER_SEC * 1000;
}

// The start values decide who may win: d begins at 0, so only a positive score is accepted, while
// mean begins at the lowest double, so any ordinary block can become the fallback.
struct BlockBest
{
    double d = 0;           // mean - deviation of the best block
    int dIndex = -1;        // its index in its row of blocks; -1: none
    double mean = -DBL_MAX; // the brightest block, the fallback
    int meanIndex = -1;
};

// The block of the minimum channel m whose mean minus its standard deviation
// is largest and positive (the first on ties, in row order); when no block
// qualifies, the block with the largest mean.
template <typename T>
cv::Rect findLightBlock(const cv::Mat& m, int R)
{
    const int rows = m.rows;
    const int cols = m.cols;
    // Rounds up so that a partial block at the edge counts too: 10 columns with R = 4 give 3
    // blocks, the last one 2 pixels wide.
    const int nbx = (cols + R - 1) / R;
    const int nby = (rows + R - 1) / R;
    // Each row of blocks writes only its own entry, so the threads need no lock. The entries are
    // merged in order afterwards with strict comparisons, which makes ties go to the first block
    // however the threads were scheduled.
    std::vector<BlockBest> rowBest(nby);

    if (R == 1) {
        // One-pixel blocks have no deviation: the light is the first
        // brightest pixel, whether or not it is above 0.
        cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range& range) {
            for (int y = range.start; y < range.end; ++y) {
                const T* row = m.ptr<T>(y);
                BlockBest best;
                for (int x = 0; x < cols; ++x) {
                    if (double(row[x]) > best.mean) {
                        best.mean = double(row[x]);
                        best.meanIndex = x;
                    }
                }
                rowBest[y] = best;
            }
        });
        int index = 0;
        double brightest = -DBL_MAX;
        for (int y = 0; y < rows; ++y) {
            if (rowBest[y].meanIndex >= 0 && rowBest[y].mean > brightest) {
                brightest = rowBest[y].mean;
                index = y * cols + rowBest[y].meanIndex;
            }
        }
        return cv::Rect(index % cols, index / cols, 1, 1);
    }

    cv::parallel_for_(cv::Range(0, nby), [&](const cv::Range& range) {
        // The sums of all blocks in the strip grow together, so each image row is read once from
        // left to right instead of once per block.
        std::vector<double> sum(nbx), sqsum(nbx);
        for (int by = range.start; by < range.end; ++by) {
            std::fill(sum.begin(), sum.end(), 0.0);
            std::fill(sqsum.begin(), sqsum.end(), 0.0);
            const int y0 = by * R;
            const int y1 = std::min(y0 + R, rows);
            for (int y = y0; y < y1; ++y) {
                const T* row = m.ptr<T>(y);
                for (int bx = 0; bx < nbx; ++bx) {
                    const int x1 = std::min(bx * R + R, cols);
                    double s = 0;
                    double q = 0;
                    for (int x = bx * R; x < x1; ++x) {
                        const double v = row[x];
                        s += v;
                        q += v * v;
                    }
                    sum[bx] += s;
                    sqsum[bx] += q;
                }
            }
            BlockBest best;
            for (int bx = 0; bx < nbx; ++bx) {
                // Counts the pixels really covered, since blocks at the right and bottom edges may
                // be smaller than R x R.
                const int n = (std::min(bx * R + R, cols) - bx * R) * (y1 - y0);
                const double scale = 1.0 / n;
                const double mean = sum[bx] * scale;
                // Rounding can push the variance of a flat block slightly below 0; without the
                // clamp the square root would give NaN and the block would lose every comparison.
                const double deviation = std::sqrt(std::max(sqsum[bx] * scale - mean * mean, 0.0));
                const double d = mean - deviation;
                // Smoothness can outweigh brightness: a block with mean 200 and deviation 10
                // scores 190 and beats one with mean 220 and deviation 40, which scores 180.
                if (d > best.d) {
                    best.d = d;
                    best.dIndex = bx;
                }
                if (mean > best.mean) {
                    best.mean = mean;
                    best.meanIndex = bx;
                }
            }
            rowBest[by] = best;
        }
    });

    BlockBest all;
    for (int by = 0; by < nby; ++by) {
        const BlockBest& b = rowBest[by];
        if (b.dIndex >= 0 && b.d > all.d) {
            all.d = b.d;
            all.dIndex = by * nbx + b.dIndex;
        }
        if (b.meanIndex >= 0 && b.mean > all.mean) {
            all.mean = b.mean;
            all.meanIndex = by * nbx + b.meanIndex;
        }
    }
    // An all-black image has no positive score and takes the fallback, here its first block. The
    // index is still negative only if no mean compared greater either, as with NaN in a float
    // image.
    int index = all.dIndex >= 0 ? all.dIndex : all.meanIndex;
    if (index < 0)
        index = 0;
    const int x = (index % nbx) * R;
    const int y = (index / nbx) * R;
    // Cut at the image's edges, because taking this rectangle out of the image requires it to lie
    // inside.
    return cv::Rect(x, y, std::min(R, cols - x), std::min(R, rows - y));
}

// Luminance (BT.601 weights) scaled by `scale`, as float.
template <typename T>
cv::Mat scaledLuma(const cv::Mat& bgr, double scale)
{
    cv::Mat luma(bgr.size(), CV_32FC1);
    cv::parallel_for_(cv::Range(0, bgr.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const T* s = bgr.ptr<T>(y);
            float* d = luma.ptr<float>(y);
            for (int x = 0; x < bgr.cols; ++x, s += 3) {
                const float v = 0.114f * float(s[0]) + 0.587f * float(s[1]) + 0.299f * float(s[2]);
                d[x] = float(v * scale);
            }
        }
    });
    return luma;
}

// The raw transmission, in place of the dark channel: 1 - omega * dark, then
// raised by 0.3 / |1 - dark| where the dark channel is close to the light's
// brightness, and capped at 1.
void rawTransmission(cv::Mat& dark, double omega)
{
    cv::parallel_for_(cv::Range(0, dark.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            float* p = dark.ptr<float>(y);
            for (int x = 0; x < dark.cols; ++x) {
                const float d = p[x];
                const float t = float(1.0 - omega * d);
                // k exceeds 1 only where d is within 0.3 of 1. With omega 0.95, d = 0.5 keeps t =
                // 0.525; d = 0.9 gives t = 0.145 and k = 3, so 0.435; d = 0.98 gives 0.069 * 15 =
                // 1.035, capped to 1. Where d is clearly above 1, t is negative and stays so until
                // recoverPixels applies its lower bound.
                const float k = 0.3f / std::fabs(1.0f - d); // +inf where d is 1
                float v = k > 1.0f ? k * t : t;
                if (!(v < 1.0f)) // also 0 * inf
                    v = 1.0f;
                p[x] = v;
            }
        }
    });
}

// Solves the haze model I = J * t + A * (1 - t) for J, then looks the result up in the gamma
// table. With A = 200, I = 150 and t = 0.5 the value is -50 / 0.5 + 200 = 100, which the table for
// gamma 0.7 turns into 132. An output pixel depends only on the input pixel at the same place,
// which is why J may be the input itself.
template <typename T>
void recoverPixels(const cv::Mat& hazy, cv::Mat& transmission, const cv::Vec3f& A, float tMin,
                   const cv::Mat& table, cv::Mat& J)
{
    const uchar* lut = table.ptr<uchar>();
    cv::parallel_for_(cv::Range(0, hazy.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const T* s = hazy.ptr<T>(y);
            float* t = transmission.ptr<float>(y);
            uchar* d = J.ptr<uchar>(y);
            for (int x = 0; x < hazy.cols; ++x, s += 3, d += 3) {
                float tv = t[x];
                // The bound limits how far a difference from the light is amplified: 0.1 allows a
                // factor of 10. The bounded value is stored back, so getTransmission returns the
                // map that was really used.
                if (!(tv > tMin)) // also NaN
                    tv = tMin;
                t[x] = tv;
                const float b = float(s[0]);
                const float g = float(s[1]);
                const float r = float(s[2]);
                d[0] = lut[cv::saturate_cast<uchar>((b - A[0]) / tv + A[0])];
                d[1] = lut[cv::saturate_cast<uchar>((g - A[1]) / tv + A[1])];
                d[2] = lut[cv::saturate_cast<uchar>((r - A[2]) / tv + A[2])];
            }
        }
    });
}

// datastart and dataend span the whole parent matrix of a region, so two separate regions of one
// image count as overlapping. That errs towards an extra copy in recover.
bool overlaps(const cv::Mat& a, const cv::Mat& b)
{
    return a.datastart < b.dataend && b.datastart < a.dataend;
}

} // namespace

// The radius must not be 0, since findLightBlock divides by it. A gamma below 1 lifts the middle
// tones and leaves 0 and 255 where they are.
DeHaze::DeHaze(int radius, double t0, double omega, double eps)
    : radius(std::max(radius, 1)), t0(t0), omega(omega), eps(eps), atmosphericLight(0, 0, 0),
      lightSum(0, 0, 0)
{
    initGammaLookUpTable(0.7);
}

void DeHaze::initGammaLookUpTable(double gamma)
{
    gammaTable.create(1, 256, CV_8UC1);
    uchar* p = gammaTable.ptr<uchar>();
    for (int i = 0; i < 256; ++i)
        p[i] = cv::saturate_cast<uchar>(std::pow(i / 255.0, gamma) * 255.0);
}

void DeHaze::setFrameRate(int rate)
{
    frameRate = rate;
}

void DeHaze::imageHazeRemove(const cv::Mat& I, cv::Mat& J)
{
    CV_Assert(I.channels() == 3);
    removeHaze(I, J, false);
}

void DeHaze::videoHazeRemove(const cv::Mat& I, cv::Mat& J)
{
    CV_Assert(I.channels() == 3);
    CV_Assert(frameRate > 0 && "setFrameRate must be called first");
    removeHaze(I, J, true);
}

void DeHaze::removeHaze(const cv::Mat& I, cv::Mat& J, bool video)
{
    // 8-bit and float images are read where they are; other depths go
    // through a float copy.
    if (I.depth() == CV_8U || I.depth() == CV_32F)
        hazyImage = I;
    else
        I.convertTo(hazyImage, CV_32F);

    // The light has to come first: the luminance is divided by it before the dark channel is
    // taken.
    if (video)
        estimateAtmosphericLightVideo();
    else
        estimateAtmosphericLight();
    estimateTransmission();
    recover(J);

    // Let go of the caller's pixels and of the working maps.
    hazyImage.release();
    lumaImage.release();
}

cv::Vec3f DeHaze::estimateAtmosphericLight()
{
    const std::clock_t start = std::clock();
    // The block is chosen on the minimum channel, but the light is averaged over the same block of
    // the colour image, so it keeps a separate value per channel.
    const cv::Mat m = calcMinChannel(hazyImage);
    const cv::Rect block = hazyImage.depth() == CV_8U ? findLightBlock<uchar>(m, radius)
                                                      : findLightBlock<float>(m, radius);
    const cv::Scalar mean = cv::mean(hazyImage(block));
    atmosphericLight = cv::Vec3f(float(mean[0]), float(mean[1]), float(mean[2]));
    const double ms = elapsedMs(start);

    std::cout << "atmosphericLight" << "[" << atmosphericLight[0] << ", " << atmosphericLight[1]
              << ", " << atmosphericLight[2] << "]" << std::endl;
    std::cout << "估计大气光耗时：" << ms << "ms" << std::endl;
    return atmosphericLight;
}

cv::Vec3f DeHaze::estimateAtmosphericLightVideo()
{
    const cv::Vec3f light = estimateAtmosphericLight();
    // At 25 frames per second the window is 50. The first frame fills all 50 places with its own
    // light, so the average equals that light and there is no warm-up; at a steady rate each later
    // frame adds one entry.
    const size_t window = size_t(2 * frameRate);
    while (lightHistory.size() < window) {
        lightHistory.push_back(light);
        lightSum += light;
    }
    for (int c = 0; c < 3; ++c)
        atmosphericLight[c] = float(double(lightSum[c]) / double(window));
    // The oldest entry leaves the sum and the queue together, after averaging. This makes room for
    // the next frame's light and keeps lightSum equal to the total of the queue.
    lightSum -= lightHistory.front();
    lightHistory.pop_front();
    return atmosphericLight;
}

void DeHaze::estimateTransmission()
{
    const std::clock_t start = std::clock();
    CV_Assert(hazyImage.channels() == 3);

    const cv::Vec3f& A = atmosphericLight;
    const double lightLuma = 0.587 * A[1] + 0.114 * A[0] + 0.299 * A[2];
    // Makes a pixel as bright as the light come out as 1: with a light of 200, a luminance of 150
    // becomes 0.75. rawTransmission relies on this scale.
    const double scale = 1.0 / std::max(lightLuma, kMinLightLuminance);
    lumaImage = hazyImage.depth() == CV_8U ? scaledLuma<uchar>(hazyImage, scale)
                                           : scaledLuma<float>(hazyImage, scale);

    // calcDarkChannel returns a new matrix, so overwriting raw leaves lumaImage intact as the
    // guide for the filter below.
    cv::Mat raw = calcDarkChannel(lumaImage, radius);
    rawTransmission(raw, omega);
    // The filtered map is not limited to a range here; recoverPixels applies the lower bound.
    transmission = fastGuidedFilter(lumaImage, raw, 8 * radius, 4, eps, -1);

    std::cout << "估计透射率耗时：" << elapsedMs(start) << "ms" << std::endl;
}

void DeHaze::recover(cv::Mat& J)
{
    const std::clock_t start = std::clock();
    CV_Assert(hazyImage.channels() == 3 &&
              (hazyImage.depth() == CV_8U || hazyImage.depth() == CV_32F));

    // Keeps J's buffer if size and type already match, so a view of caller memory is filled
    // directly. Otherwise J gets new storage.
    J.create(hazyImage.size(), CV_8UC3);
    // Working in place is safe when J views exactly the input's pixels; any
    // other overlap reads from a copy.
    const bool inPlace = J.data == hazyImage.data && J.step == hazyImage.step &&
                         hazyImage.depth() == CV_8U;
    if (!inPlace && overlaps(J, hazyImage))
        hazyImage = hazyImage.clone();

    const float tMin = float(t0);
    if (hazyImage.depth() == CV_8U)
        recoverPixels<uchar>(hazyImage, transmission, atmosphericLight, tMin, gammaTable, J);
    else
        recoverPixels<float>(hazyImage, transmission, atmosphericLight, tMin, gammaTable, J);

    std::cout << "恢复图像耗时：" << elapsedMs(start) << "ms" << std::endl;
}

} // namespace pxcv
