/*
 * Smooths an input under the steering of a guide image, with the window statistics gathered on a
 * small grid. A constructor does the guide-only work once: it keeps the guide in floating point,
 * shrinks it and stores its means with its variance or inverse covariance. For each input channel,
 * the grey or colour class then fits a linear model of the guide per window on the small grid and
 * brings the coefficients to full size. Applying them to the full-size guide is what keeps fine
 * edges despite the coarse statistics.
 */
#include "QtAlgorithms/QOpenCV/tools/fastguidedfilter/fastguidedfilter.h"

#include <opencv2/imgproc.hpp>

#include "QtAlgorithms/QOpenCV/tools/guidedfilter/guidedfilter_kernels.h"

namespace pxcv {

using namespace guided;

namespace {

// Integer division drops the remainder: a 1001 x 667 guide with s = 4 gives a 250 x 166 grid. A
// guide narrower or lower than s would give an empty grid and fails the assertion.
cv::Size smallGrid(const cv::Mat& I, int s)
{
    CV_Assert(s >= 1);
    const cv::Size size(I.cols / s, I.rows / s);
    CV_Assert(size.width > 0 && size.height > 0 && "guide smaller than the subsampling factor");
    return size;
}

} // namespace

cv::Mat FastGuidedFilterImpl::filter(const cv::Mat& p, int depth) const
{
    return filterChannels(p, depth, guideDepth, guideSize,
                          [this](const cv::Mat& c) { return filterSingleChannel(c); });
}

// The initialiser tests s before dividing because smallGrid checks it only later, in the body. The
// division truncates: r = 8, s = 4 gives a 5 x 5 window on the small grid, while r = 3, s = 4
// gives radius 0, a window of one pixel.
FastGuidedFilterMono::FastGuidedFilterMono(const cv::Mat& I, int r, int s, double eps,
                                           bool copyGuide)
    : FastGuidedFilterImpl(I.depth() == CV_64F ? CV_64F : CV_32F, I.size()), radius(r), eps(eps),
      subsampling(s), subRadius(s > 0 ? r / s : 0)
{
    CV_Assert(r >= 0);
    const cv::Size grid = smallGrid(I, s);
    // With copyGuide false, a float or double guide shares the caller's pixels, so they must stay
    // valid and unchanged while the filter is in use.
    guide = floatGuide(I, copyGuide);
    subGuide = resized(guide, grid);
    guideMean = boxMean(subGuide, subRadius);
    // Holds the mean of the squares until monoVariance subtracts the squared mean in place.
    guideVariance = boxMean(product(subGuide, subGuide), subRadius);
    if (guideDepth == CV_32F)
        monoVariance<float>(guideMean, guideVariance);
    else
        monoVariance<double>(guideMean, guideVariance);
}

cv::Mat FastGuidedFilterMono::filterSingleChannel(const cv::Mat& p) const
{
    const cv::Mat subP = resized(p, subGuide.size());
    // monoCoefficients overwrites both matrices, leaving a in meanIp and b in meanP. boxMean
    // allocates its result, so the caller's p stays intact even when s = 1 makes subP share its
    // pixels.
    cv::Mat meanP = boxMean(subP, subRadius);
    cv::Mat meanIp = boxMean(product(subGuide, subP), subRadius);
    if (guideDepth == CV_32F)
        monoCoefficients<float>(guideMean, guideVariance, eps, meanIp, meanP);
    else
        monoCoefficients<double>(guideMean, guideVariance, eps, meanIp, meanP);
    // The means of a and b go up to full size bilinearly inside the output
    // pass, without full-size copies of them.
    const cv::Mat meanA = boxMean(meanIp, subRadius);
    const cv::Mat meanB = boxMean(meanP, subRadius);
    return guideDepth == CV_32F ? monoOutputUpsampled<float>(meanA, meanB, guide)
                                : monoOutputUpsampled<double>(meanA, meanB, guide);
}

FastGuidedFilterColor::FastGuidedFilterColor(const cv::Mat& I, int r, int s, double eps)
    : FastGuidedFilterImpl(I.depth() == CV_64F ? CV_64F : CV_32F, I.size()), radius(r), eps(eps),
      subsampling(s), subRadius(s > 0 ? r / s : 0)
{
    CV_Assert(r >= 0);
    const cv::Size grid = smallGrid(I, s);
    // split copies the planes, so the caller's guide is never shared.
    cv::split(floatGuide(I, false), guideChannels);
    subGuideChannels.resize(3);
    for (int k = 0; k < 3; ++k) {
        subGuideChannels[k] = resized(guideChannels[k], grid);
        channelMeans[k] = boxMean(subGuideChannels[k], subRadius);
    }
    // This order is a contract with colorInverseCovariance and colorCoefficients, which read the
    // six matrices by position as the upper triangle of a symmetric matrix.
    static const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int k = 0; k < 6; ++k)
        inverseCovariance[k] = boxMean(
            product(subGuideChannels[pairs[k][0]], subGuideChannels[pairs[k][1]]), subRadius);
    if (guideDepth == CV_32F)
        colorInverseCovariance<float>(channelMeans, inverseCovariance, eps);
    else
        colorInverseCovariance<double>(channelMeans, inverseCovariance, eps);
}

cv::Mat FastGuidedFilterColor::filterSingleChannel(const cv::Mat& p) const
{
    const cv::Mat subP = resized(p, subGuideChannels[0].size());
    cv::Mat meanP = boxMean(subP, subRadius);
    cv::Mat a[3];
    for (int k = 0; k < 3; ++k)
        a[k] = boxMean(product(subGuideChannels[k], subP), subRadius);
    if (guideDepth == CV_32F)
        colorCoefficients<float>(channelMeans, inverseCovariance, a, meanP);
    else
        colorCoefficients<double>(channelMeans, inverseCovariance, a, meanP);
    // The coefficients go up to full size first and are averaged there with
    // the full radius.
    const cv::Size full = guideChannels[0].size();
    cv::Mat meanA[3];
    for (int k = 0; k < 3; ++k)
        meanA[k] = boxMean(resized(a[k], full), radius);
    const cv::Mat meanB = boxMean(resized(meanP, full), radius);
    return guideDepth == CV_32F ? colorOutput<float>(meanA, meanB, guideChannels)
                                : colorOutput<double>(meanA, meanB, guideChannels);
}

FastGuidedFilter::FastGuidedFilter(const cv::Mat& I, int r, int s, double eps)
    : FastGuidedFilter(I, r, s, eps, true)
{
}

FastGuidedFilter::FastGuidedFilter(const cv::Mat& I, int r, int s, double eps, bool copyGuide)
{
    CV_Assert(I.channels() == 1 || I.channels() == 3);
    if (I.channels() == 1)
        impl_.reset(new FastGuidedFilterMono(I, r, s, eps, copyGuide));
    else
        impl_.reset(new FastGuidedFilterColor(I, r, s, eps));
}

FastGuidedFilter::~FastGuidedFilter() = default;

cv::Mat FastGuidedFilter::filter(const cv::Mat& p, int depth) const
{
    return impl_->filter(p, depth);
}

cv::Mat fastGuidedFilter(const cv::Mat& I, const cv::Mat& p, int r, int s, double eps, int depth)
{
    // The guide can be lent without a copy because the temporary filter is gone before this call
    // returns, and the result has its own pixels.
    return FastGuidedFilter(I, r, s, eps, false).filter(p, depth);
}

} // namespace pxcv
