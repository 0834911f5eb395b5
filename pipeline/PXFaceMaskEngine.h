#pragma once

#include <QList>
#include <QRect>

#include <opencv2/core.hpp>

#include <utility>

// One face of the Face Mosaic tool: its rectangle (image coordinates,
// inclusive corners) and how it is hidden.
class PXFaceMask
{
public:
    enum enFaceMaskStrength { Low = 0, Medium = 1, High = 2 };
    enum enFaceMaskType { None = 0, Mosaic = 1, Blur = 2 };
    enum enFaceMaskShape { RoundedBox = 0, Ellipse = 1 };

    QRect rect;
    int strength = Low;
    int type = None;
    int shape = RoundedBox;
};

// The masks of all faces, one per face in the order of the controller's list.
class PXFaceMaskParam
{
public:
    QList<PXFaceMask> masks;
};

// Hides faces of a packed 8-bit BGR image by mosaic or blur inside a rounded
// box or an ellipse. Kernel sizes follow the face's width and the strength.
// Each face costs in proportion to its own rectangle, whatever the size of
// the image: the blur and the mosaic are made over the face's region only
// (reading the pixels around it as the whole-image filter would), and give
// the same bytes as filtering the whole image and copying through the mask.
class PXFaceMaskEngine
{
public:
    void setMaskParam(const PXFaceMaskParam& param);
    const PXFaceMaskParam& maskParam() const { return m_param; }

    // Applies every mask in list order; src and dst may be one buffer, and
    // then each mask sees the earlier ones applied. 0 on success; -2 for a
    // missing buffer, -102 when the two differ in size.
    int runEngine(unsigned char* src, int srcWidth, int srcHeight, int srcStride, unsigned char* dst, int dstWidth,
                  int dstHeight, int dstStride);

    // The mask of one face: an 8-bit single-channel image of the image's
    // size, 255 (or the anti-aliased coverage) inside the shape over `rect`.
    cv::Mat faceRoi(const cv::Mat& image, cv::Rect rect, PXFaceMask::enFaceMaskShape shape);

    // Mosaic: (cell, second size); blur: (kernel, kernel); (0, 0) otherwise.
    std::pair<int, int> sizeTrans(PXFaceMask::enFaceMaskType type, PXFaceMask::enFaceMaskStrength strength, QRect rect);

    // The blur kernel or mosaic cell that runEngine uses for a mask; 0 for no
    // change (type none, a strength out of range).
    static int kernelSize(int type, int strength, int faceWidth);
    // The clipped region of a face rectangle; (0, 0, 0, 0) when outside.
    static cv::Rect clippedRegion(const QRect& rect, int width, int height);
    // The shape's mask over the canvas `canvas` of the image's coordinates
    // (a canvas-sized matrix; faceRoi is the case of the whole image).
    static cv::Mat shapeMask(cv::Rect canvas, cv::Rect rect, int shape);

private:
    PXFaceMaskParam m_param;
};

// K(size / divisor): the quotient made odd (by adding one) and at least 1.
int makeKernal(int size, int divisor);
// The mosaic step over the whole image: blocks of 2h x 2h pixels (h = (n -
// 1) / 2), laid from the top-left corner, each filled with the source pixel
// at its centre; pixels past the last whole block keep dst's values. A cell
// below 3 writes nothing. dst becomes a copy of src first unless it has its
// size and type.
void mosaic(const cv::Mat& src, cv::Mat& dst, int cellSize);
// The same step restricted to `region` of src, written into dst, which
// holds that region (dst(0, 0) is region's top-left pixel).
void mosaicRegion(const cv::Mat& src, cv::Mat& dst, int cellSize, cv::Rect region);
