/*
 * Full-resolution smoothing of an input, steered by a guide image. The constructors compute the
 * guide's window statistics once, and the filter calls only read them, so one filter serves many
 * inputs. Each channel passes through the same stages: box means with the guide, linear
 * coefficients per window, averaged coefficients, then output from the guide's own pixels.
 */
#include "QtAlgorithms/QOpenCV/tools/guidedfilter/guidedfilter.h"

#include <opencv2/imgproc.hpp>

#include "QtAlgorithms/QOpenCV/tools/guidedfilter/guidedfilter_kernels.h"

namespace pxcv {

using namespace guided;

cv::Mat GuidedFilterImpl::filter(const cv::Mat& p, int depth) const
{
    // The work is done in the guide's depth and converted only at the end, so an 8-bit input with
    // depth -1 is rounded and saturated back to 8 bits.
    return filterChannels(p, depth, guideDepth, guideSize,
                          [this](const cv::Mat& c) { return filterSingleChannel(c); });
}

GuidedFilterMono::GuidedFilterMono(const cv::Mat& I, int r, double eps, bool copyGuide)
    : GuidedFilterImpl(I.depth() == CV_64F ? CV_64F : CV_32F, I.size()), radius(r), eps(eps)
{
    CV_Assert(r >= 0);
    guide = floatGuide(I, copyGuide);
    guideMean = boxMean(guide, radius);
    guideVariance = boxMean(product(guide, guide), radius);
    if (guideDepth == CV_32F)
        monoVariance<float>(guideMean, guideVariance);
    else
        monoVariance<double>(guideMean, guideVariance);
}

cv::Mat GuidedFilterMono::filterSingleChannel(const cv::Mat& p) const
{
    cv::Mat meanP = boxMean(p, radius);
    cv::Mat meanIp = boxMean(product(guide, p), radius);
    // When p is the guide itself, a is var / (var + eps): a variance of 900 with eps = 100 gives a
    // = 0.9, so an edge mostly survives, while a flat window gives a = 0 and b = mean(p).
    if (guideDepth == CV_32F)
        monoCoefficients<float>(guideMean, guideVariance, eps, meanIp, meanP);
    else
        monoCoefficients<double>(guideMean, guideVariance, eps, meanIp, meanP);
    // Neighbouring windows overlap and each has its own a and b, so these are averaged over the
    // windows covering a pixel before use.
    const cv::Mat meanA = boxMean(meanIp, radius);
    const cv::Mat meanB = boxMean(meanP, radius);
    return guideDepth == CV_32F ? monoOutput<float>(meanA, meanB, guide)
                                : monoOutput<double>(meanA, meanB, guide);
}

GuidedFilterColor::GuidedFilterColor(const cv::Mat& I, int r, double eps)
    : GuidedFilterImpl(I.depth() == CV_64F ? CV_64F : CV_32F, I.size()), radius(r), eps(eps)
{
    CV_Assert(r >= 0);
    // split copies the planes, so the caller's guide is never shared.
    cv::split(floatGuide(I, false), guideChannels);
    for (int k = 0; k < 3; ++k)
        channelMeans[k] = boxMean(guideChannels[k], radius);
    static const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int k = 0; k < 6; ++k)
        inverseCovariance[k] =
            boxMean(product(guideChannels[pairs[k][0]], guideChannels[pairs[k][1]]), radius);
    // Here eps is built into the stored inverse, whereas the one-channel class adds it on each
    // filter call. It goes on the diagonal, so a flat window stays invertible for a positive eps:
    // eps = 2 gives a determinant of 8 and 0.5 on the inverse's diagonal.
    if (guideDepth == CV_32F)
        colorInverseCovariance<float>(channelMeans, inverseCovariance, eps);
    else
        colorInverseCovariance<double>(channelMeans, inverseCovariance, eps);
}

cv::Mat GuidedFilterColor::filterSingleChannel(const cv::Mat& p) const
{
    cv::Mat meanP = boxMean(p, radius);
    cv::Mat a[3];
    for (int k = 0; k < 3; ++k)
        a[k] = boxMean(product(guideChannels[k], p), radius);
    // Needs the raw means as input, then replaces a with the three slopes and meanP with the
    // offset, so the averaging below must come after it.
    if (guideDepth == CV_32F)
        colorCoefficients<float>(channelMeans, inverseCovariance, a, meanP);
    else
        colorCoefficients<double>(channelMeans, inverseCovariance, a, meanP);
    cv::Mat meanA[3];
    for (int k = 0; k < 3; ++k)
        meanA[k] = boxMean(a[k], radius);
    const cv::Mat meanB = boxMean(meanP, radius);
    return guideDepth == CV_32F ? colorOutput<float>(meanA, meanB, guideChannels)
                                : colorOutput<double>(meanA, meanB, guideChannels);
}

GuidedFilter::GuidedFilter(const cv::Mat& I, int r, double eps)
    : GuidedFilter(I, r, eps, true)
{
}

GuidedFilter::GuidedFilter(const cv::Mat& I, int r, double eps, bool copyGuide)
{
    CV_Assert(I.channels() == 1 || I.channels() == 3);
    // Only the one-channel class takes copyGuide, since the colour class splits the guide into
    // planes of its own.
    if (I.channels() == 1)
        impl_.reset(new GuidedFilterMono(I, r, eps, copyGuide));
    else
        impl_.reset(new GuidedFilterColor(I, r, eps));
}

GuidedFilter::~GuidedFilter() = default;

cv::Mat GuidedFilter::filter(const cv::Mat& p, int depth) const
{
    return impl_->filter(p, depth);
}

cv::Mat guidedFilter(const cv::Mat& I, const cv::Mat& p, int r, double eps, int depth)
{
    return GuidedFilter(I, r, eps, false).filter(p, depth);
}

} // namespace pxcv
