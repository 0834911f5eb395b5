#include "dnn/opencv/DnnImageCrop.h"

#include <algorithm>

namespace cv::dnnimage {

void crop(const cv::Mat& src, cv::Mat& dst, const std::vector<int>& rect)
{
    CV_Assert(rect.size() == 4 && rect[2] >= 0 && rect[3] >= 0);
    if (src.type() != CV_8UC3)
        CV_Error(cv::Error::StsUnmatchedFormats, "crop needs an 8-bit three-channel image");
    // A destination that shares memory with the source is filled from a copy.
    const cv::Mat source = (!dst.empty() && dst.datastart == src.datastart) ? src.clone() : src;
    const int x = rect[0], y = rect[1], width = rect[2], height = rect[3];
    dst.create(height, width, CV_8UC3);
    dst.setTo(cv::Scalar::all(0));
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = int(std::min<int64_t>(int64_t(x) + width, source.cols));
    const int y1 = int(std::min<int64_t>(int64_t(y) + height, source.rows));
    if (x1 <= x0 || y1 <= y0)
        return;
    const cv::Rect from(x0, y0, x1 - x0, y1 - y0);
    const cv::Rect to(x0 - x, y0 - y, x1 - x0, y1 - y0);
    source(from).copyTo(dst(to));
}

} // namespace cv::dnnimage
