/*
 * Builds shapes and image blocks directly on cv::Mat data. A rounded box becomes one polygon
 * outline that is filled in a single call, a crop is pasted onto a zeroed block of the requested
 * size, and a histogram is counted, scaled to the picture's height and drawn bar by bar. The
 * functions share no state and do not call each other.
 */
#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcv_drawing.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace cv {

void filledRoundedRectangle(cv::Mat& img, cv::Point topLeft, cv::Size size, cv::Scalar color, int lineType,
                            int delta, float cornerRadius)
{
    // The cast cuts the fraction off: a height of 50 with cornerRadius 0.25 gives 12.5, so r is
    // 12.
    const int r = int(float(size.height) * cornerRadius);
    const int x0 = topLeft.x;
    const int y0 = topLeft.y;
    const int x1 = x0 + size.width;
    const int y1 = y0 + size.height;

    // Clockwise on the screen: each corner arc, then the straight edge that
    // follows it.
    std::vector<cv::Point> outline;
    std::vector<cv::Point> arc;
    auto corner = [&](cv::Point centre, int rotation) {
        // ellipse2Poly replaces the contents of arc on each call, so the points are appended to
        // outline at once. With y pointing down, rotation 180 runs from the left side to the top.
        cv::ellipse2Poly(centre, cv::Size(r, r), rotation, 0, 90, delta, arc);
        outline.insert(outline.end(), arc.begin(), arc.end());
    };
    corner(cv::Point(x0 + r, y0 + r), 180);
    outline.emplace_back(x0 + r, y0);
    outline.emplace_back(x1 - r, y0);
    corner(cv::Point(x1 - r, y0 + r), 270);
    outline.emplace_back(x1, y0 + r);
    outline.emplace_back(x1, y1 - r);
    corner(cv::Point(x1 - r, y1 - r), 0);
    outline.emplace_back(x1 - r, y1);
    outline.emplace_back(x0 + r, y1);
    corner(cv::Point(x0 + r, y1 - r), 90);
    outline.emplace_back(x0, y1 - r);
    outline.emplace_back(x0, y0 + r);
    cv::fillConvexPoly(img, outline, color, lineType, 0);
}

void crop(cv::Mat& src, cv::Mat& dst, std::vector<int>& rect)
{
    if (rect.size() < 4 || rect[2] <= 0 || rect[3] <= 0) {
        dst.release();
        return;
    }
    const int x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    // The overlap in src coordinates. With x = -10, w = 50 and a src 100 wide it spans columns 0
    // to 40, and lands at column 10 of dst.
    const int ax0 = std::max(x, 0), ay0 = std::max(y, 0);
    const int ax1 = std::min(x + w, src.cols), ay1 = std::min(y + h, src.rows);
    dst = cv::Mat::zeros(h, w, src.empty() ? CV_8UC3 : src.type());
    if (ax1 <= ax0 || ay1 <= ay0)
        return;
    const cv::Rect from(ax0, ay0, ax1 - ax0, ay1 - ay0);
    cv::Mat into = dst(cv::Rect(ax0 - x, ay0 - y, from.width, from.height));
    // Adding onto zeros is a plain copy. into already has the right size and type, so the result
    // goes into dst's own buffer.
    cv::add(into, src(from), into);
}

void calcGrayHistImage(const cv::Mat& src, cv::Mat& dst)
{
    if (src.empty() || dst.empty())
        return;
    cv::Mat hist;
    const int channels[] = {0};
    const int bins[] = {256};
    const float range[] = {0.f, 256.f};
    const float* ranges[] = {range};
    cv::calcHist(&src, 1, channels, cv::Mat(), hist, 1, bins, ranges);
    // Min-max scaling sends the emptiest bin to 0, so bar heights are relative to the smallest
    // count.
    cv::normalize(hist, hist, 0, dst.rows, cv::NORM_MINMAX, CV_32F);
    dst.setTo(cv::Scalar::all(255));
    const int w = std::max(1, cvRound(double(dst.cols) / 256.0));
    for (int i = 0; i < 256; ++i) {
        cv::rectangle(dst, cv::Point(i * w, dst.rows), cv::Point((i + 1) * w, dst.rows - cvRound(hist.at<float>(i))),
                      cv::Scalar::all(0), -1, 8);
    }
}

} // namespace cv
