#pragma once

// Haze removal, highlight recovery and shadow recovery of the Adjust tool on
// a packed 8-bit BGR image. setImage derives the highlight and shadow masks
// from the image once; every runEngine then reads them.

#include <opencv2/core.hpp>

#include "QtAlgorithms/QOpenCV/cvengine/PXCVParameters.h"

class PXCVEngine
{
public:
    PXCVEngine() = default;
    PXCVEngine(const PXCVEngine&) = delete;
    PXCVEngine& operator=(const PXCVEngine&) = delete;

    // Views data as a height x width BGR image with rows of stride bytes and
    // computes the masks from it. The buffer is read only during the call.
    void setImage(unsigned char* data, int width, int height, int stride);
    // Recomputes the masks, weights and means from the image of setImage.
    void calcMask();
    void setEngineParam(const PXCVParameters& param) { parameters = param; }

    // Haze, then highlights, then shadows, from src into dst (both viewed
    // where they are; they may be the same buffer). dst must have src's size;
    // non-zero highlight or shadow amounts need an earlier setImage of that
    // size. Mismatches raise OpenCV's assertion error.
    void runEngine(unsigned char* src, int srcWidth, int srcHeight, int srcStride,
                   unsigned char* dst, int dstWidth, int dstHeight, int dstStride);

    // The recovery steps over the masks of setImage; dst may be src.
    void highlight(const cv::Mat& src, cv::Mat& dst, int amount);
    void shadow(const cv::Mat& src, cv::Mat& dst, int amount);

    // The haze remover's radius for a haze amount: 25 - amount / 2, at least 1.
    static int hazeRadius(int dehaze);
    // Smaller images skip the haze step (the remover's guided filter works on
    // a grid four times smaller).
    static constexpr int kMinHazeSide = 4;

    const cv::Mat& getHighlightsMask() const { return highlightsMask; }
    const cv::Mat& getHighlightsWeight() const { return highlightsWeight; }
    double getHighlightsMean() const { return highlightsMean[0]; }
    const cv::Mat& getShadowsMask() const { return shadowsMask; }
    const cv::Mat& getShadowsWeight() const { return shadowsWeight; }
    double getShadowsMean() const { return shadowsMean[0]; }
    const PXCVParameters& getParameters() const { return parameters; }

private:
    cv::Mat sourceImage;
    cv::Mat highlightsMask;
    cv::Mat highlightsWeight;
    cv::Scalar highlightsMean;
    cv::Mat shadowsMask;
    cv::Mat shadowsWeight;
    cv::Scalar shadowsMean;
    PXCVParameters parameters;
};

namespace pxcv {

// Histogram tools over 8-bit images of at least three channels; fewer
// channels give an empty matrix.
cv::Mat equalizeChannelHist(const cv::Mat& image);
cv::Mat equalizeIntensityHist(const cv::Mat& image);
// Stretches each channel of an 8-bit BGR image between the values that cut
// lowCut and highCut percent of its pixels off the bottom and the top; prints
// the six bounds (green, red, blue) to standard output.
cv::Mat AutoLevel(cv::Mat image, double lowCut, double highCut);

} // namespace pxcv
