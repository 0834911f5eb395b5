/*
 * Turns an effect number into a chain of image operations on caller-owned 8-bit BGR buffers. The
 * buffers are wrapped without copying, and the number selects one branch that writes into the
 * output view. The longer recipes read the source only in their first step and then keep rewriting
 * the output, so each step builds on the result of the one before and the order shapes the
 * picture. Settings come either from the stored parameter or from one passed with the call; both
 * ways meet in the same dispatcher.
 */
#include "QtAlgorithms/QOpenCV/effect/PXCVEffectEngine.h"

#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/xphoto/oilpainting.hpp>

#include "QtAlgorithms/QOpenCV/tools/pxcvutils/pxcvutils.h"

namespace {

// effect() uses the type as an index, so entry i must describe type i and the table must reach
// LastEffect. The last flag is set for 6 and 8, the two types whose branch reads param->value.
// Entry 10 has a null name, which code that displays names has to expect.
const PXEffectInfo kEffects[] = {
    {0, "Original", true, false},
    {1, "Lomo", true, false},
    {2, "Soft Light", true, false},
    {3, "Dark Light", true, false},
    {4, "Vivid", true, false},
    {5, "Super Nature", true, false},
    {6, "Frosted Glass", true, true},
    {7, "Old Photo", true, false},
    {8, "Painterly", true, true},
    {9, "Pencil Sketch", true, false},
    {10, nullptr, false, false},
    {11, "Comic B/W", false, false},
    {12, "Super B/W", true, false},
    {13, "Color Superimpose", true, false},
};

void nlMeans(cv::Mat& dst)
{
    // Filters in place with strength 5 for luminance and 3 for colour, comparing 7-pixel patches
    // within a 21-pixel search window.
    cv::fastNlMeansDenoisingColored(dst, dst, 5, 3, 7, 21);
}

} // namespace

void PXCVEffectEngine::setEffectParam(const tagEffectParam* param)
{
    // A null pointer keeps the previous settings.
    if (param)
        m_param = *param;
}

const PXEffectInfo* PXCVEffectEngine::effects()
{
    return kEffects;
}

const PXEffectInfo* PXCVEffectEngine::effect(int type)
{
    // The cast lets one comparison reject both ends: -1 becomes a huge unsigned number and fails
    // just as a type past the last one does.
    if (unsigned(type) > unsigned(LastEffect))
        return nullptr;
    return &kEffects[type];
}

void PXCVEffectEngine::runEngine(uchar* src, int srcWidth, int srcHeight, int srcStride,
                                 uchar* dst, int dstWidth, int dstHeight, int dstStride)
{
    runEngine(&m_param, src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride);
}

void PXCVEffectEngine::runEngine(const tagEffectParam* param, uchar* src, int srcWidth, int srcHeight,
                                 int srcStride, uchar* dst, int dstWidth, int dstHeight, int dstStride)
{
    // Bad arguments end the call silently with dst unchanged, so the caller gets no sign that
    // nothing was drawn.
    if (!param || unsigned(param->type) > unsigned(LastEffect) || !src || !dst)
        return;
    cv::Mat in(srcHeight, srcWidth, CV_8UC3, src, size_t(srcStride));
    cv::Mat out(dstHeight, dstWidth, CV_8UC3, dst, size_t(dstStride));
    switch (param->type) {
    case 0:
        std::memcpy(dst, src, size_t(srcStride) * size_t(srcHeight));
        break;
    case 1:
        pxcv::lomo(in, out);
        break;
    case 2:
        pxcv::softLight(in, out, 1, 10);
        break;
    case 3:
        pxcv::darkLight(in, out);
        break;
    case 4:
        vivid(in, out);
        break;
    case 5:
        superNature(in, out);
        break;
    case 6:
        pxcv::frostedGlass(in, out, cv::Rect(0, 0, srcWidth, srcHeight), param->value);
        break;
    case 7:
        oldFashionPhoto(in, out);
        break;
    case 8:
        oilPaint(in, out, param->value);
        break;
    case 9:
        pencilSketch(in, out);
        break;
    case 10:
        black(in, out);
        break;
    case 11:
        pxcv::comicStrip(in, out);
        break;
    case 12:
        superBlack(in, out);
        break;
    case 13:
        cyberpunk(in, out);
        break;
    }
}

void PXCVEffectEngine::vivid(const cv::Mat& src, cv::Mat& dst)
{
    // Only this call reads src; the following ones take dst as both input and output.
    pxcv::saturation(src, dst, 25);
    pxcv::lightness(dst, dst, 10);
    pxcv::contrast(dst, dst, 30);
    pxcv::sharpen(dst, dst, 30, 0);
    pxcv::shadow(dst, dst, -5);
    pxcv::highLight(dst, dst, 15);
}

void PXCVEffectEngine::superNature(const cv::Mat& src, cv::Mat& dst)
{
    pxcv::clahe(src, dst, 4.0, cv::Size(8, 8));
    pxcv::colorEnhance(dst, dst);
    pxcv::saturation(dst, dst, 30);
    // Denoising comes last so that it works on the enhanced picture instead of having its result
    // amplified.
    nlMeans(dst);
}

void PXCVEffectEngine::oldFashionPhoto(const cv::Mat& src, cv::Mat& dst)
{
    pxcv::lightness(src, dst, -20);
    pxcv::highLight(dst, dst, -20);
    pxcv::grainy(dst, dst, 25);
    pxcv::oldPhoto(dst, dst);
}

void PXCVEffectEngine::black(const cv::Mat& src, cv::Mat& dst)
{
    pxcv::clahe(src, dst, 2.0, cv::Size(8, 8));
    pxcv::highLight(dst, dst, 10);
    pxcv::shadow(dst, dst, 10);
    pxcv::sharpen(dst, dst, 10, 0);
    // Runs while the picture still has its colours, because the filter treats luminance and colour
    // separately.
    nlMeans(dst);
    pxcv::blackAndWhite(dst, dst);
}

void PXCVEffectEngine::superBlack(const cv::Mat& src, cv::Mat& dst)
{
    pxcv::clahe(src, dst, 3.0, cv::Size(8, 8));
    // detailEnhance gets its own copy to read, so its input cannot change while dst is being
    // written.
    const cv::Mat equalised = dst.clone();
    cv::detailEnhance(equalised, dst, 100, 0.1f);
    pxcv::highLight(dst, dst, 30);
    pxcv::shadow(dst, dst, 10);
    pxcv::sharpen(dst, dst, 10, 0);
    nlMeans(dst);
    pxcv::blackAndWhite(dst, dst);
}

void PXCVEffectEngine::fasionPoster(const cv::Mat& src, cv::Mat& dst)
{
    pxcv::contrast(src, dst, 25);
    pxcv::lightness(dst, dst, -30);
    pxcv::highLight(dst, dst, 20);
    pxcv::sharpen(dst, dst, 50, 0);
    pxcv::saturation(dst, dst, 20);
    pxcv::temperature(dst, dst, -20);
}

void PXCVEffectEngine::oilPaint(const cv::Mat& src, cv::Mat& dst, int size)
{
    // The filter's neighbourhood must hold at least the pixel itself.
    if (size < 1) {
        // A size of 0 or less means no painting: the picture passes through unchanged, and the
        // copy is skipped when both views already share their pixels.
        if (dst.data != src.data)
            src.copyTo(dst);
        return;
    }
    cv::xphoto::oilPainting(src, dst, size, 1, cv::COLOR_BGR2Lab);
}

void PXCVEffectEngine::pencilSketch(const cv::Mat& src, cv::Mat& dst)
{
    cv::Mat grey, blurred, dodge, burn;
    cv::cvtColor(src, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, blurred, cv::Size(15, 15), 0, 0);
    // Flat areas turn white and details darker than their surroundings remain as strokes. Where
    // grey equals blurred, dodge is 255, burn 0 and the sketch 255. With grey 120 and blurred 200,
    // dodge is 153, burn is 102 * 255 / 200 = 130 and the sketch 125. Where blurred is 0, the
    // 8-bit divide yields 0, so solid black also ends up white.
    cv::divide(grey, blurred, dodge, 255);
    cv::divide(255 - dodge, blurred, burn, 255);
    const cv::Mat sketch = 255 - burn;
    // Goes back to three channels to match dst's type, which lets the result stay in the caller's
    // buffer.
    cv::cvtColor(sketch, dst, cv::COLOR_GRAY2BGR);
}

int PXCVEffectEngine::cyberpunkShift(int width)
{
    // The shift grows in steps, not in proportion: 999 gives 25, both 1000 and 3000 give 55, and
    // 3001 gives 100.
    if (width < 1000)
        return 25;
    if (width <= 3000)
        return 55;
    return 100;
}

void PXCVEffectEngine::cyberpunk(const cv::Mat& src, cv::Mat& dst)
{
    std::vector<cv::Mat> planes;
    cv::split(src, planes);
    const float shift = float(cyberpunkShift(src.cols));
    // The matrix maps x to x + shift, so blue moves right; with the sign flipped below, red moves
    // left by the same amount while green stays. For a shift of 25, the 25 leftmost columns lose
    // their blue and the 25 rightmost their red, as uncovered pixels are filled with 0.
    cv::Mat move = (cv::Mat_<float>(2, 3) << 1, 0, shift, 0, 1, 0);
    cv::warpAffine(planes[0], planes[0], move, planes[0].size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    move.at<float>(0, 2) = -shift;
    cv::warpAffine(planes[2], planes[2], move, planes[2].size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    // The planes are copies made by split, so src is not altered by the shifts and dst is written
    // only here.
    cv::merge(planes, dst);
}
