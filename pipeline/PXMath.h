#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "pipeline/PXBGRData.h"
#include "imaging/PXImageOffscreen.h"

// Stateless geometry and pixel-conversion helpers shared by the document,
// the engine controllers and the batch thread.
class PXMath
{
public:
    // Scales (*width, *height) so that it covers the target. Without the
    // enlarge flag a size that already covers it is left alone (returns 1.0).
    static double fitOut(int* width, int* height, int targetWidth, int targetHeight, bool enlarge);
    // Scales (*width, *height) so that it fits inside the target, up or down.
    static double fitIn(int* width, int* height, int targetWidth, int targetHeight);
    // Shrinks a size into a rectangle, never enlarging; the outputs receive the
    // unrounded size. Returns the scale less 0.001, or 1.0 when it fits.
    static double shrinkSizeToFit(const QSize& size, const QRect& rect,
                                  double* outWidth = nullptr, double* outHeight = nullptr);

    // Turns a point with its image by quarter turns.
    static QPoint rotatePoint(int width, int height, const QPoint& point, int quarterTurns, bool clockwise);
    // Maps a rectangle of a width x height image through a rotation of 0, 90,
    // 180 or 270 degrees clockwise (forward), or back from the rotated image
    // (forward false, width and height those of the rotated image). Any other
    // angle gives a null rectangle.
    static QRect rotateRect(int width, int height, const QRect& rect, int degrees, bool forward);

    // Copies a QImage into an allocated buffer of the same size. ARGB32, RGB888
    // and BGR888 are copied directly; any other format is converted first.
    static void image2bgr(const QImage& image, PXBGRData* buffer);

    // Converts a 32-bit BGRA image (QImage::Format_ARGB32 rows) into an
    // allocated 0x601 or 0x501 descriptor. Returns the descriptor.
    static __tag_IMG_OFFSCREEN* image2Offscreen(const QImage* image, __tag_IMG_OFFSCREEN* offscreen);
    // Copies the pixels of a 0x802 or 0x501 descriptor into another.
    static void copyOffscreen(const __tag_IMG_OFFSCREEN* source, __tag_IMG_OFFSCREEN* destination);
    // Sets the pitches and allocates one block for the planes of a 0x501,
    // 0x601 or 0x802 descriptor. Returns false when memory runs out.
    static bool allocOffscreen(__tag_IMG_OFFSCREEN* offscreen);
    // Frees the planes of a descriptor made by allocOffscreen (and the record
    // itself when `freeRecord` is set; it must then come from malloc).
    static void freeOffscreen(__tag_IMG_OFFSCREEN* offscreen, bool freeRecord);
    // A zeroed, malloc'ed descriptor of the format and size with its planes
    // allocated; null when memory runs out.
    static __tag_IMG_OFFSCREEN* createOffscreen(uint32_t format, int width, int height);

    static void BGR2YUYV(const PXBGRData* source, __tag_IMG_OFFSCREEN* destination);
    // Any of 0x501, 0x601 and 0x802 to packed BGR.
    static void YUYV2BGR(const __tag_IMG_OFFSCREEN* source, PXBGRData* destination);
    // Any of 0x501, 0x601 and 0x802 to packed BGRA rows of width x 4 bytes.
    static void offscreen2BGRAData(uint8_t* destination, const __tag_IMG_OFFSCREEN* source);

    // Fills a 0x501 descriptor at least as large as a 32-bit image: the
    // image in its top-left corner, the columns to its right repeating its
    // last column and the rows below repeating its last row, so that an
    // engine that wants a rounded size sees no false edge and nothing is
    // resampled. False when the sizes or formats do not fit.
    static bool image2PaddedOffscreen(const QImage& image, __tag_IMG_OFFSCREEN* offscreen);
    // The inverse crop: the top-left corner of a 0x501 descriptor, as large
    // as the image, into a 32-bit image (opaque alpha). False when the sizes
    // or formats do not fit.
    static bool offscreen2Image(const __tag_IMG_OFFSCREEN* offscreen, QImage* image);
};
