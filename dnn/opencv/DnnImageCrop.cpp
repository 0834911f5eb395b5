#include "dnn/opencv/DnnImageCrop.h"

#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcv_drawing.h"

namespace cv::dnnimage {

void crop(const cv::Mat& src, cv::Mat& dst, const std::vector<int>& rect)
{
    CV_Assert(rect.size() == 4 && rect[2] >= 0 && rect[3] >= 0);
    if (src.type() != CV_8UC3)
        CV_Error(cv::Error::StsUnmatchedFormats, "crop needs an 8-bit three-channel image");
    // The drawing helpers' crop makes a new image (so a destination that
    // shares the source's memory is safe); it is then copied into the
    // destination, whose buffer is kept when it has the size already.
    cv::Mat source = src;
    std::vector<int> r = rect;
    cv::Mat framed;
    cv::crop(source, framed, r);
    if (framed.empty())
        framed = cv::Mat(rect[3], rect[2], CV_8UC3);
    framed.copyTo(dst);
}

} // namespace cv::dnnimage
