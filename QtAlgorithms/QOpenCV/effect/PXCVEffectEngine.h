#pragma once

// The numbered filter effects 0..13 of the Filters tool on packed 8-bit BGR
// buffers. Each effect is a fixed recipe of OpenCV calls and of the pxcv
// image functions. Types 14..24 are the film looks, which the filter
// controller renders with the film engine; this engine leaves them alone.

#include <cstdint>

#include <opencv2/core.hpp>

// The effect to run: its number and its size parameter (the largest
// displacement of frosted glass, the neighbourhood of the painterly effect;
// the other effects ignore it).
struct tagEffectParam
{
    int32_t type = 0;
    int32_t value = 0;
};

// One row of the effect table: the number, the caption the Filters panel
// shows (null for an effect without one) and whether the panel offers it.
struct PXEffectInfo
{
    int type;
    const char* label;
    bool offered;
    bool usesValue;
};

class PXCVEffectEngine
{
public:
    enum : int { FirstEffect = 0, LastEffect = 13 };

    PXCVEffectEngine() = default;
    ~PXCVEffectEngine() = default;

    void setEffectParam(const tagEffectParam* param);
    const tagEffectParam& effectParam() const { return m_param; }

    // Runs the stored effect from src into dst (distinct buffers of the same
    // size). A type outside 0..13 leaves dst untouched.
    void runEngine(uchar* src, int srcWidth, int srcHeight, int srcStride,
                   uchar* dst, int dstWidth, int dstHeight, int dstStride);
    void runEngine(const tagEffectParam* param, uchar* src, int srcWidth, int srcHeight, int srcStride,
                   uchar* dst, int dstWidth, int dstHeight, int dstStride);

    // The effects 0..13 in order.
    static const PXEffectInfo* effects();
    static const PXEffectInfo* effect(int type);

    // The composite recipes; only the first step reads src, the later ones
    // work on dst in place.
    static void vivid(const cv::Mat& src, cv::Mat& dst);
    static void superNature(const cv::Mat& src, cv::Mat& dst);
    static void oldFashionPhoto(const cv::Mat& src, cv::Mat& dst);
    static void black(const cv::Mat& src, cv::Mat& dst);
    static void superBlack(const cv::Mat& src, cv::Mat& dst);
    static void fasionPoster(const cv::Mat& src, cv::Mat& dst);
    // Oil painting of neighbourhood `size` in Lab; a size below 1 copies src.
    static void oilPaint(const cv::Mat& src, cv::Mat& dst, int size);
    // A dodge and a burn of the grey image against its 15 x 15 blur.
    static void pencilSketch(const cv::Mat& src, cv::Mat& dst);
    // Blue shifted right and red shifted left by 25, 55 or 100 pixels by width.
    static void cyberpunk(const cv::Mat& src, cv::Mat& dst);
    static int cyberpunkShift(int width);

private:
    tagEffectParam m_param;
};
