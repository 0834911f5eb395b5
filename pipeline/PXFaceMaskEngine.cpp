/*
 * Covers faces in a packed BGR image with a box blur or coarse colour blocks, cut to a shape.
 * setMaskParam stores the list that a later runEngine call walks. For each mask, runEngine derives
 * a filter size from the face's width, clips the rectangle, filters a slightly wider patch into a
 * scratch matrix and copies it to the destination through the shape. Pixels outside the shapes are
 * never written, so a separate destination buffer must already hold the image.
 */
#include "pipeline/PXFaceMaskEngine.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcv_drawing.h"
#include "imaging/PXErrors.h"

namespace {

// The anti-aliased edge of a shape spreads a pixel or two beyond the face's
// rectangle: a face is processed over its region widened by this much, which
// holds the whole mask with room to spare.
constexpr int kMaskMargin = 4;

// Indexed by strength; a smaller divisor gives a larger kernel. For a face 160 wide, blur kernels
// are 11, 21 and 41.
const int kBlurDivisors[] = {16, 8, 4};
const int kMosaicDivisors[] = {20, 16, 12};
const int kMosaicSecondDivisors[] = {8, 4, 2};

// Strength is a plain int used as an index into the three-entry tables, so it must be checked
// before each lookup.
bool validStrength(int strength)
{
    return strength >= PXFaceMask::Low && strength <= PXFaceMask::High;
}

} // namespace

int makeKernal(int size, int divisor)
{
    // For example, 200 / 16 gives 12 and becomes 13, while 100 / 20 gives 5 and stays. A zero
    // divisor or a tiny face ends at 1.
    const int n = divisor > 0 ? size / divisor : 0;
    const int odd = (n % 2 != 0) ? n : n + 1;
    return std::max(odd, 1);
}

void mosaicRegion(const cv::Mat& src, cv::Mat& dst, int cellSize, cv::Rect region)
{
    const int h = (cellSize - 1) / 2;
    if (cellSize < 3 || h <= 0)
        return;
    region &= cv::Rect(0, 0, src.cols, src.rows);
    if (region.empty())
        return;
    // Cell 13 gives h = 6 and blocks of 12.
    const int block = 2 * h;
    // Blocks [2hj, 2hj + 2h) whose centre h + 2hj lies before rows - h.
    for (int top = (region.y / block) * block; top < region.y + region.height && top + h < src.rows - h; top += block) {
        const int cy = top + h;
        // Rows become relative to the region. With blocks of 12 and a region starting at row 46,
        // the first block starts at 36, takes its colour from row 42 and fills region rows 0 and
        // 1. That centre lies outside the region, so src has to be the whole image.
        const int y0 = std::max(top, region.y) - region.y;
        const int y1 = std::min(top + block, region.y + region.height) - region.y;
        for (int left = (region.x / block) * block; left < region.x + region.width && left + h < src.cols - h;
             left += block) {
            const int cx = left + h;
            const cv::Vec3b colour = src.at<cv::Vec3b>(cy, cx);
            const int x0 = std::max(left, region.x) - region.x;
            const int x1 = std::min(left + block, region.x + region.width) - region.x;
            for (int y = y0; y < y1; ++y) {
                cv::Vec3b* row = dst.ptr<cv::Vec3b>(y);
                std::fill(row + x0, row + x1, colour);
            }
        }
    }
}

void mosaic(const cv::Mat& src, cv::Mat& dst, int cellSize)
{
    if (dst.size() != src.size() || dst.type() != src.type())
        src.copyTo(dst);
    mosaicRegion(src, dst, cellSize, cv::Rect(0, 0, src.cols, src.rows));
}

void PXFaceMaskEngine::setMaskParam(const PXFaceMaskParam& param)
{
    m_param = param;
}

int PXFaceMaskEngine::kernelSize(int type, int strength, int faceWidth)
{
    if (!validStrength(strength))
        return 0;
    if (type == PXFaceMask::Blur)
        return makeKernal(faceWidth, kBlurDivisors[strength]);
    if (type == PXFaceMask::Mosaic)
        return makeKernal(faceWidth, kMosaicDivisors[strength]);
    return 0;
}

std::pair<int, int> PXFaceMaskEngine::sizeTrans(PXFaceMask::enFaceMaskType type,
                                                PXFaceMask::enFaceMaskStrength strength, QRect rect)
{
    if (!validStrength(strength))
        return {0, 0};
    const int width = rect.width();
    if (type == PXFaceMask::Mosaic)
        return {makeKernal(width, kMosaicDivisors[strength]), makeKernal(width, kMosaicSecondDivisors[strength])};
    if (type == PXFaceMask::Blur) {
        const int k = makeKernal(width, kBlurDivisors[strength]);
        return {k, k};
    }
    return {0, 0};
}

cv::Rect PXFaceMaskEngine::clippedRegion(const QRect& rect, int width, int height)
{
    const int left = std::max(rect.left(), 0);
    const int top = std::max(rect.top(), 0);
    // QRect's right and bottom are inclusive, so one is added: left 10 and width 100 end at 110.
    const int right = std::min(rect.right() + 1, width);
    const int bottom = std::min(rect.bottom() + 1, height);
    if (right <= left || bottom <= top)
        return cv::Rect(0, 0, 0, 0);
    return cv::Rect(left, top, right - left, bottom - top);
}

cv::Mat PXFaceMaskEngine::shapeMask(cv::Rect canvas, cv::Rect rect, int shape)
{
    cv::Mat mask = cv::Mat::zeros(canvas.height, canvas.width, CV_8UC1);
    // Moves image coordinates into the canvas: a face at (100, 50) on a canvas starting at (96,
    // 46) is drawn at (4, 4). An unknown shape leaves the mask zero, and nothing is copied.
    const cv::Point shift = -canvas.tl();
    const cv::Scalar white(255, 255, 255, 0);
    if (shape == PXFaceMask::RoundedBox) {
        cv::filledRoundedRectangle(mask, rect.tl() + shift, rect.size(), white, cv::LINE_AA, 1, 0.1f);
    } else if (shape == PXFaceMask::Ellipse) {
        cv::ellipse(mask, cv::Point(rect.x + rect.width / 2, rect.y + rect.height / 2) + shift,
                    cv::Size(rect.width / 2, rect.height / 2), 0, 0, 360, white, -1, -1, 0);
    }
    return mask;
}

cv::Mat PXFaceMaskEngine::faceRoi(const cv::Mat& image, cv::Rect rect, PXFaceMask::enFaceMaskShape shape)
{
    return shapeMask(cv::Rect(0, 0, image.cols, image.rows), rect, shape);
}

int PXFaceMaskEngine::runEngine(unsigned char* src, int srcWidth, int srcHeight, int srcStride, unsigned char* dst,
                                int dstWidth, int dstHeight, int dstStride)
{
    if (!src || !dst || srcWidth <= 0 || srcHeight <= 0)
        return PX_ERR_INVALID_ARGUMENT;
    if (dstWidth != srcWidth || dstHeight != srcHeight)
        return PX_ERR_SIZE;
    const cv::Mat source(srcHeight, srcWidth, CV_8UC3, src, size_t(srcStride));
    cv::Mat destination(dstHeight, dstWidth, CV_8UC3, dst, size_t(dstStride));
    const cv::Rect bounds(0, 0, srcWidth, srcHeight);
    cv::Mat work;
    for (const PXFaceMask& mask : m_param.masks) {
        if (mask.type != PXFaceMask::Mosaic && mask.type != PXFaceMask::Blur)
            continue;
        // Uses the unclipped width, so a face cut by the image edge keeps its full strength.
        const int size = kernelSize(mask.type, mask.strength, mask.rect.width());
        const cv::Rect region = clippedRegion(mask.rect, srcWidth, srcHeight);
        if (size <= 0 || region.empty())
            continue;
        // Only the face's surroundings are filtered: its region widened by
        // the reach of the anti-aliased edge, which the mask covers too. The
        // filters read the pixels around that from the whole image, as a
        // whole-image pass would.
        const cv::Rect canvas = cv::Rect(region.x - kMaskMargin, region.y - kMaskMargin,
                                         region.width + 2 * kMaskMargin, region.height + 2 * kMaskMargin) &
                                bounds;
        if (mask.type == PXFaceMask::Blur) {
            // OpenCV reads beyond a submatrix into its parent image unless BORDER_ISOLATED is set;
            // reflection applies only at the real image edges.
            cv::blur(source(canvas), work, cv::Size(size, size), cv::Point(-1, -1), cv::BORDER_DEFAULT);
        } else {
            source(canvas).copyTo(work);
            mosaicRegion(source, work, size, canvas);
        }
        const cv::Mat shape = shapeMask(canvas, region, mask.shape);
        cv::Mat target = destination(canvas);
        // Any nonzero mask value copies the whole pixel, without blending. The target already has
        // the right size and type, so the copy lands in the caller's buffer.
        work.copyTo(target, shape);
    }
    return PX_OK;
}
