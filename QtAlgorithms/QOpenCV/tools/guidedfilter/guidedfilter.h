#pragma once

// Guided image filter at full resolution: an edge-preserving smoothing of an
// input p steered by a guide image I of the same size. The guide's local
// statistics are computed once when the filter is built; the filter can then
// be applied to any number of inputs.

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace pxcv {

class GuidedFilterImpl
{
public:
    virtual ~GuidedFilterImpl() = default;

    // Converts p to the guide's depth, filters it channel by channel and
    // returns it in `depth` (-1: the depth of p).
    cv::Mat filter(const cv::Mat& p, int depth = -1) const;

protected:
    explicit GuidedFilterImpl(int guideDepth, cv::Size guideSize)
        : guideDepth(guideDepth), guideSize(guideSize)
    {
    }
    // Filters one channel already in the guide's depth.
    virtual cv::Mat filterSingleChannel(const cv::Mat& p) const = 0;

    int guideDepth;
    cv::Size guideSize;
};

class GuidedFilterMono : public GuidedFilterImpl
{
public:
    GuidedFilterMono(const cv::Mat& I, int r, double eps, bool copyGuide = true);

protected:
    cv::Mat filterSingleChannel(const cv::Mat& p) const override;

private:
    int radius;
    double eps;
    cv::Mat guide;
    cv::Mat guideMean;
    cv::Mat guideVariance;
};

class GuidedFilterColor : public GuidedFilterImpl
{
public:
    GuidedFilterColor(const cv::Mat& I, int r, double eps);

protected:
    cv::Mat filterSingleChannel(const cv::Mat& p) const override;

private:
    std::vector<cv::Mat> guideChannels;
    int radius;
    double eps;
    cv::Mat channelMeans[3];
    cv::Mat inverseCovariance[6]; // entries 00, 01, 02, 11, 12, 22
};

class GuidedFilter
{
public:
    // I: a one- or three-channel guide; r: window radius; eps: regularisation
    // on the guide's own scale (an 8-bit guide is used on 0..255).
    GuidedFilter(const cv::Mat& I, int r, double eps);
    virtual ~GuidedFilter();
    GuidedFilter(const GuidedFilter&) = delete;
    GuidedFilter& operator=(const GuidedFilter&) = delete;

    // p must have the guide's width and height; any depth, any channel count.
    cv::Mat filter(const cv::Mat& p, int depth = -1) const;

private:
    GuidedFilter(const cv::Mat& I, int r, double eps, bool copyGuide);
    friend cv::Mat guidedFilter(const cv::Mat&, const cv::Mat&, int, double, int);

    std::unique_ptr<GuidedFilterImpl> impl_;
};

// One-call form: builds the filter from I, filters p and drops the filter.
cv::Mat guidedFilter(const cv::Mat& I, const cv::Mat& p, int r, double eps, int depth = -1);

} // namespace pxcv
