#pragma once

// Measures of a retouched portrait, shared by the Face Clean tests, the
// screenshot check and the Face Clean benchmark: BGR and luma images from
// Qt's, the Laplacian variance and mean of luma under a mask, the cheek
// discs of a face box, the pipeline's own BGR -> YUYV -> BGR round trip, and
// the region more than one face width away from every face.

#include "pipeline/PXBGRData.h"
#include "pipeline/PXMath.h"
#include "testsupport/image_texture.h"

#include <QImage>
#include <QRect>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace pxface {

// An owned packed BGR copy of a Qt image (alpha dropped).
inline cv::Mat bgrOf(const QImage& image)
{
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    return cv::Mat(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()),
                   size_t(bgr.bytesPerLine()))
        .clone();
}

// An owned Qt image of a packed BGR image.
inline QImage qimageOf(const cv::Mat& bgr)
{
    CV_Assert(bgr.type() == CV_8UC3);
    return QImage(bgr.data, bgr.cols, bgr.rows, int(bgr.step), QImage::Format_BGR888)
        .convertToFormat(QImage::Format_ARGB32);
}

// BT.601 luma (the Y of YCrCb, full range).
inline cv::Mat lumaOf(const cv::Mat& bgr)
{
    cv::Mat ycc, y;
    cv::cvtColor(bgr, ycc, cv::COLOR_BGR2YCrCb);
    cv::extractChannel(ycc, y, 0);
    return y;
}

using pxmeasure::laplacianVariance;

inline double meanUnder(const cv::Mat& luma, const cv::Mat& mask)
{
    return cv::mean(luma, mask)[0];
}

inline cv::Rect rectOf(const QRect& r)
{
    return cv::Rect(r.x(), r.y(), r.width(), r.height());
}

// The two cheek discs of a face box. On astronaut.png's reference box (x 173,
// y 63, side 103) they are the radius-9 discs at (198, 121) and (251, 121),
// plain skin between the eye pouches and the smile lines; other boxes scale
// them by the box's width.
struct Disc
{
    cv::Point centre;
    int radius;
};
inline std::array<Disc, 2> cheekDiscs(const cv::Rect& face)
{
    const double s = face.width / 103.0;
    const auto at = [&](double dx, double dy) {
        return cv::Point(int(face.x + dx * s + 0.5), int(face.y + dy * s + 0.5));
    };
    const int radius = std::max(2, int(9 * s + 0.5));
    return {Disc{at(25, 58), radius}, Disc{at(78, 58), radius}};
}
inline cv::Mat discMask(cv::Size size, const std::vector<Disc>& discs)
{
    cv::Mat mask = cv::Mat::zeros(size, CV_8U);
    for (const Disc& d : discs)
        cv::circle(mask, d.centre, d.radius, cv::Scalar(255), cv::FILLED);
    return mask;
}
inline cv::Mat cheekMask(cv::Size size, const cv::Rect& face)
{
    const auto discs = cheekDiscs(face);
    return discMask(size, {discs[0], discs[1]});
}

// Pixels more than one face width away from every face box (outside each box
// grown by its width on every side).
inline cv::Mat farFromFaces(cv::Size size, const std::vector<cv::Rect>& faces)
{
    cv::Mat mask(size, CV_8U, cv::Scalar(255));
    for (const cv::Rect& f : faces) {
        const cv::Rect grown(f.x - f.width, f.y - f.width, f.width * 3, f.height + 2 * f.width);
        mask(grown & cv::Rect(0, 0, size.width, size.height)).setTo(0);
    }
    return mask;
}

// The image through the pipeline's own BGR -> YUYV (4:2:2) -> BGR
// conversions, as every Face Clean run takes it.
inline cv::Mat yuyvRoundTrip(const cv::Mat& bgr)
{
    CV_Assert(bgr.type() == CV_8UC3);
    std::unique_ptr<PXBGRData> in(PXBGRData::bgrData(bgr.cols, bgr.rows));
    std::unique_ptr<PXBGRData> out(PXBGRData::bgrData(bgr.cols, bgr.rows));
    __tag_IMG_OFFSCREEN* yuv = PXMath::createOffscreen(IMG_FMT_YUYV, bgr.cols, bgr.rows);
    CV_Assert(in && out && yuv);
    for (int y = 0; y < bgr.rows; ++y)
        std::memcpy(in->data + size_t(y) * size_t(in->stride), bgr.ptr(y), size_t(bgr.cols) * 3);
    PXMath::BGR2YUYV(in.get(), yuv);
    PXMath::YUYV2BGR(yuv, out.get());
    PXMath::freeOffscreen(yuv, true);
    return cv::Mat(bgr.rows, bgr.cols, CV_8UC3, out->data, size_t(out->stride)).clone();
}

// How many pixels under the mask differ between two BGR images of one size
// in any channel by more than `tolerance`.
inline int differingPixels(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask, int tolerance = 0)
{
    CV_Assert(a.size() == b.size() && a.type() == b.type());
    cv::Mat diff, worst;
    cv::absdiff(a, b, diff);
    cv::Mat channels[3];
    cv::split(diff, channels);
    worst = cv::max(cv::max(channels[0], channels[1]), channels[2]);
    cv::Mat over = worst > tolerance;
    if (!mask.empty())
        over &= mask;
    return cv::countNonZero(over);
}

} // namespace pxface
