#pragma once

// Fast guided image filter: the guided filter with its statistics taken on a
// grid subsampled by a factor s in each direction (s^2 times fewer pixels),
// and the linear coefficients brought back to full resolution bilinearly.
// The guide's statistics are computed once when the filter is built.

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace pxcv {

class FastGuidedFilterImpl
{
public:
    virtual ~FastGuidedFilterImpl() = default;

    // Converts p to the guide's depth, filters it channel by channel and
    // returns it in `depth` (-1: the depth of p).
    cv::Mat filter(const cv::Mat& p, int depth = -1) const;

protected:
    explicit FastGuidedFilterImpl(int guideDepth, cv::Size guideSize)
        : guideDepth(guideDepth), guideSize(guideSize)
    {
    }
    // Filters one channel already in the guide's depth.
    virtual cv::Mat filterSingleChannel(const cv::Mat& p) const = 0;

    int guideDepth;
    cv::Size guideSize;
};

class FastGuidedFilterMono : public FastGuidedFilterImpl
{
public:
    FastGuidedFilterMono(const cv::Mat& I, int r, int s, double eps, bool copyGuide = true);

protected:
    cv::Mat filterSingleChannel(const cv::Mat& p) const override;

private:
    int radius;
    double eps;
    cv::Mat guide;
    cv::Mat guideMean;     // small grid
    cv::Mat guideVariance; // small grid
    cv::Mat subGuide;
    int subsampling;
    int subRadius;
};

class FastGuidedFilterColor : public FastGuidedFilterImpl
{
public:
    FastGuidedFilterColor(const cv::Mat& I, int r, int s, double eps);

protected:
    cv::Mat filterSingleChannel(const cv::Mat& p) const override;

private:
    std::vector<cv::Mat> guideChannels;
    int radius;
    double eps;
    cv::Mat channelMeans[3];      // small grid
    cv::Mat inverseCovariance[6]; // small grid; entries 00, 01, 02, 11, 12, 22
    std::vector<cv::Mat> subGuideChannels;
    int subsampling;
    int subRadius;
};

class FastGuidedFilter
{
public:
    // I: a one- or three-channel guide; r: window radius at full resolution;
    // s: subsampling factor (the small grid is W / s x H / s and must not be
    // empty); eps: regularisation on the guide's own scale.
    FastGuidedFilter(const cv::Mat& I, int r, int s, double eps);
    virtual ~FastGuidedFilter();
    FastGuidedFilter(const FastGuidedFilter&) = delete;
    FastGuidedFilter& operator=(const FastGuidedFilter&) = delete;

    // p must have the guide's width and height; any depth, any channel count.
    cv::Mat filter(const cv::Mat& p, int depth = -1) const;

private:
    FastGuidedFilter(const cv::Mat& I, int r, int s, double eps, bool copyGuide);
    friend cv::Mat fastGuidedFilter(const cv::Mat&, const cv::Mat&, int, int, double, int);

    std::unique_ptr<FastGuidedFilterImpl> impl_;
};

// One-call form: builds the filter from I, filters p and drops the filter.
cv::Mat fastGuidedFilter(const cv::Mat& I, const cv::Mat& p, int r, int s, double eps,
                         int depth = -1);

} // namespace pxcv
