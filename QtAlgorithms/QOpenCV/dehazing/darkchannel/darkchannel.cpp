#include "QtAlgorithms/QOpenCV/dehazing/darkchannel/darkchannel.h"

#include <algorithm>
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
    // A one-channel source is its own minimum channel; erode reads it
    // without a copy.
    const cv::Mat m = src.channels() == 1 ? src : calcMinChannel(src);
    cv::Mat dark;
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
    cv::erode(m, dark, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
              cv::morphologyDefaultBorderValue());
    return dark;
}

} // namespace pxcv
