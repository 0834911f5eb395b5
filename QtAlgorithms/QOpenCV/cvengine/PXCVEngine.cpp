/*
 * Applies the tone and haze adjustments to caller-owned pixel buffers, which are wrapped in matrix
 * headers instead of being copied into the engine. Preparing an image leaves a mask, a weight map
 * and a mean for the highlights and for the shadows. A run then brings the input into the output
 * once and lets each requested step rewrite the output in place. The masks therefore describe the
 * prepared image, not the result of the haze step that runs before them. The histogram functions
 * at the end keep no state and return new matrices.
 */
#include "QtAlgorithms/QOpenCV/cvengine/PXCVEngine.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "QtAlgorithms/QOpenCV/dehazing/dehaze/dehaze.h"
#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcv_highlight_shadow.h"

namespace {

// The returned matrix does not own data, so the buffer must outlive it. stride may exceed 3 *
// width: a row of 5 pixels needs 15 bytes, and a stride of 16 leaves one padding byte that is
// skipped.
cv::Mat bgrView(unsigned char* data, int width, int height, int stride)
{
    CV_Assert(data != nullptr && width > 0 && height > 0 && stride >= 3 * width);
    return cv::Mat(height, width, CV_8UC3, data, size_t(stride));
}

// Weights of one kind and the mask of the pixels whose weight reaches the mean.
void buildMask(const cv::Mat& src, pxcv::tone::Weight kind, cv::Mat& mask, cv::Mat& weights,
               cv::Scalar& mean)
{
    // The mean has to be known before the loop, since every row compares its weights with this
    // same threshold. After that the rows are independent and can run in parallel.
    const double m = pxcv::tone::meanWeight(src, kind);
    mean = cv::Scalar(m, 0, 0, 0);
    weights.create(src.size(), CV_32FC1);
    mask.create(src.size(), CV_8UC1);
    cv::parallel_for_(cv::Range(0, src.rows), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const uchar* s = src.ptr<uchar>(y);
            float* w = weights.ptr<float>(y);
            uchar* k = mask.ptr<uchar>(y);
            for (int x = 0; x < src.cols; ++x, s += 3) {
                const float v = pxcv::tone::weight(kind, pxcv::tone::luminance(s[0], s[1], s[2]));
                w[x] = v;
                k[x] = v >= m ? 255 : 0;
            }
        }
    });
}

} // namespace

void PXCVEngine::setImage(unsigned char* data, int width, int height, int stride)
{
    // sourceImage goes on pointing at the caller's memory, so calling calcMask again later
    // requires that buffer to be still alive.
    sourceImage = bgrView(data, width, height, stride);
    calcMask();
}

void PXCVEngine::calcMask()
{
    CV_Assert(!sourceImage.empty() && sourceImage.type() == CV_8UC3);
    buildMask(sourceImage, pxcv::tone::Weight::Highlights, highlightsMask, highlightsWeight,
              highlightsMean);
    buildMask(sourceImage, pxcv::tone::Weight::Shadows, shadowsMask, shadowsWeight, shadowsMean);
}

int PXCVEngine::hazeRadius(int dehaze)
{
    // The division drops the remainder: 2 gives 24, 25 gives 25 - 12 = 13, and 50 gives 0, which
    // is raised to 1.
    return std::max(1, 25 - dehaze / 2);
}

void PXCVEngine::runEngine(unsigned char* src, int srcWidth, int srcHeight, int srcStride,
                           unsigned char* dst, int dstWidth, int dstHeight, int dstStride)
{
    const cv::Mat in = bgrView(src, srcWidth, srcHeight, srcStride);
    cv::Mat out = bgrView(dst, dstWidth, dstHeight, dstStride);
    // Checked before the first write, so a size mismatch leaves dst untouched.
    CV_Assert(dstWidth == srcWidth && dstHeight == srcHeight);

    if (src != dst)
        in.copyTo(out);

    // Amounts below 2 skip the step, so 1 has the same effect as 0.
    if (parameters.dehaze >= 2 && srcWidth >= kMinHazeSide && srcHeight >= kMinHazeSide) {
        pxcv::DeHaze remover(hazeRadius(parameters.dehaze), 0.1, 0.95, 0.00001);
        // out already has the size and type the remover asks for, so its create call keeps the
        // buffer and the result lands in the caller's dst.
        remover.imageHazeRemove(out, out);
    }
    if (parameters.highlight != 0)
        highlight(out, out, parameters.highlight);
    if (parameters.shadow != 0)
        shadow(out, out, parameters.shadow);
}

void PXCVEngine::highlight(const cv::Mat& src, cv::Mat& dst, int amount)
{
    // Only the size is compared; a mask prepared from another picture of the same size is
    // accepted. An empty mask means that no image has been prepared yet.
    CV_Assert(!highlightsMask.empty() && highlightsMask.size() == src.size());
    pxcv::tone::applyCurve(src, dst, highlightsMask, highlightsWeight,
                           pxcv::tone::Weight::Highlights, highlightsMean[0], amount, false);
}

void PXCVEngine::shadow(const cv::Mat& src, cv::Mat& dst, int amount)
{
    CV_Assert(!shadowsMask.empty() && shadowsMask.size() == src.size());
    pxcv::tone::applyCurve(src, dst, shadowsMask, shadowsWeight, pxcv::tone::Weight::Shadows,
                           shadowsMean[0], amount, false);
}

namespace pxcv {

cv::Mat equalizeChannelHist(const cv::Mat& image)
{
    if (image.channels() < 3)
        return cv::Mat();
    std::vector<cv::Mat> channels;
    // Just the first three channels are equalised and merged, so a four-channel input comes back
    // with three. Each channel gets its own mapping, which can shift the colour balance.
    cv::split(image, channels);
    std::vector<cv::Mat> equalised(3);
    for (int c = 0; c < 3; ++c)
        cv::equalizeHist(channels[c], equalised[c]);
    cv::Mat result;
    cv::merge(equalised, result);
    return result;
}

cv::Mat equalizeIntensityHist(const cv::Mat& image)
{
    if (image.channels() < 3)
        return cv::Mat();
    cv::Mat ycrcb;
    cv::cvtColor(image, ycrcb, cv::COLOR_BGR2YCrCb);
    std::vector<cv::Mat> channels;
    cv::split(ycrcb, channels);
    // Only the luma plane is remapped. The two chroma planes go back unchanged, unlike in
    // equalizeChannelHist, where every colour channel is altered.
    cv::equalizeHist(channels[0], channels[0]);
    cv::merge(channels, ycrcb);
    cv::Mat result;
    cv::cvtColor(ycrcb, result, cv::COLOR_YCrCb2BGR);
    return result;
}

cv::Mat AutoLevel(cv::Mat image, double lowCut, double highCut)
{
    CV_Assert(image.type() == CV_8UC3);
    // 256 bins over [0, 255): every value has its own bin, except 255,
    // which falls outside the last one.
    long long hist[3][256] = {};
    for (int y = 0; y < image.rows; ++y) {
        const uchar* p = image.ptr<uchar>(y);
        for (int x = 0; x < image.cols; ++x, p += 3)
            for (int c = 0; c < 3; ++c)
                if (p[c] < 255)
                    ++hist[c][p[c]];
    }

    const double n = double(image.rows) * double(image.cols);
    // Turns percentages into pixel counts: a cut of 0.5 on a 1000 x 1000 image gives 5000 pixels.
    const double lowLimit = lowCut * n * 0.01;
    const double highLimit = highCut * n * 0.01;
    // These zeros remain when the counted pixels never reach a limit. An all-255 channel with
    // positive cuts counts nothing, so both bounds stay 0 and the table below still maps 255 to
    // 255.
    int low[3] = {0, 0, 0};
    int high[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int i = 0; i < 256; ++i) {
            sum += double(hist[c][i]);
            if (sum >= lowLimit) {
                low[c] = i;
                break;
            }
        }
        sum = 0;
        for (int i = 255; i >= 0; --i) {
            sum += double(hist[c][i]);
            if (sum >= highLimit) {
                high[c] = i;
                break;
            }
        }
    }
    std::printf("%d %d %d %d %d %d\n", low[1], high[1], low[2], high[2], low[0], high[0]);
    std::fflush(stdout);

    cv::Mat lut(1, 256, CV_8UC3);
    uchar* l = lut.ptr<uchar>();
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            uchar v;
            // The order of the tests keeps the division valid: the last branch is reached only for
            // low < i <= high, so the divisor is at least 1 even if the bounds coincide or cross.
            // With bounds 50 and 200, entry 125 becomes 75 / 150 * 255 = 127.5, cut to 127.
            if (i <= low[c])
                v = 0;
            else if (i > high[c])
                v = 255;
            else
                v = uchar(int(float(i - low[c]) / float(high[c] - low[c]) * 255.0f));
            l[i * 3 + c] = v;
        }
    }
    cv::Mat result;
    cv::LUT(image, lut, result);
    return result;
}

} // namespace pxcv
