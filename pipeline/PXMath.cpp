/*
 * Scales and rotates sizes, points and rectangles, and converts pixels between QImage, packed BGR
 * and YUV descriptors, largely through libyuv. Nothing is kept between calls. BGR and YUYV meet in
 * a 32-bit intermediate, which throughArgbStrips() holds to a few rows per band. A descriptor's
 * planes lie in one malloc block that allocOffscreen() makes, plane[0] owns and freeOffscreen()
 * releases. Parallel bands write separate rows, so the YUV layouts that share chroma between rows
 * are converted whole.
 */
#include "pipeline/PXMath.h"

#include "imaging/PXParallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <libyuv.h>

namespace {

int roundHalfUp(double v)
{
    return int(v + 0.5);
}

// Memory from malloc must go back through free, not the delete that unique_ptr uses by default.
struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
using MallocBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

// Rows of a 32-bit temporary image of the given width, in bytes.
int argbRowBytes(int width)
{
    // Rounds the row up to whole 32-bit words, which for 32-bit pixels is just width * 4: width 5
    // gives 191 / 32 = 5 words, 20 bytes. offscreen2BGRAData() writes rows of that same length,
    // and YUYV2BGR() relies on the match.
    return ((width * 32 + 31) / 32) * 4;
}

} // namespace

double PXMath::fitOut(int* width, int* height, int targetWidth, int targetHeight, bool enlarge)
{
    if (!width || !height || *width == 0 || *height == 0)
        return 0.0;
    // The larger ratio makes both sides reach the target: 400 x 300 for 200 x 200 takes max(0.5,
    // 0.667) and becomes 267 x 200, with the excess left for the caller to crop.
    const double s = std::max(double(targetWidth) / *width, double(targetHeight) / *height);
    // A scale of 1 or more means that at least one side is no longer than its target. Without
    // `enlarge` the size then stays as it is, even where it falls short.
    if (s >= 1.0 && !enlarge)
        return 1.0;
    *width = roundHalfUp(*width * s);
    *height = roundHalfUp(*height * s);
    return s;
}

double PXMath::fitIn(int* width, int* height, int targetWidth, int targetHeight)
{
    if (!width || !height || *width == 0 || *height == 0)
        return 0.0;
    // The smaller ratio keeps both sides within the target: 400 x 300 in 200 x 200 takes min(0.5,
    // 0.667) and becomes 200 x 150. There is no limit at 1, so small sizes grow.
    const double s = std::min(double(targetWidth) / *width, double(targetHeight) / *height);
    *width = roundHalfUp(*width * s);
    *height = roundHalfUp(*height * s);
    return s;
}

double PXMath::shrinkSizeToFit(const QSize& size, const QRect& rect, double* outWidth, double* outHeight)
{
    const int rw = rect.right() - rect.left() + 1;
    const int rh = rect.bottom() - rect.top() + 1;
    if (rw >= size.width() && rh >= size.height()) {
        if (outWidth)
            *outWidth = size.width();
        if (outHeight)
            *outHeight = size.height();
        return 1.0;
    }
    // The outputs use the exact scale and only the returned value is lowered: 1000 x 500 in a 500
    // x 500 rectangle gives 500 x 250 and returns 0.499. Either output pointer may be null.
    const double s = std::min(double(rw) / size.width(), double(rh) / size.height());
    if (outWidth)
        *outWidth = size.width() * s;
    if (outHeight)
        *outHeight = size.height() * s;
    return s - 0.001;
}

// Rotates about the image centre, then re-centres on the turned image, whose sides are swapped
// after an odd number of turns. With y pointing down, a positive angle turns clockwise. For 200 x
// 100 and one clockwise turn, (10, 20) has offsets (-90, -30) and lands on (50 + 30, 100 - 90) =
// (80, 10).
QPoint PXMath::rotatePoint(int width, int height, const QPoint& point, int quarterTurns, bool clockwise)
{
    const int cx = width / 2;
    const int cy = height / 2;
    double angle = quarterTurns * 90.0 * M_PI / 180.0;
    if (!clockwise)
        angle = -angle;
    // Only 1 and 3 swap the sides, so the count should be within 0..3; the other direction is
    // asked for with `clockwise` false, not with a negative count.
    const bool swap = quarterTurns == 1 || quarterTurns == 3;
    const int ncx = swap ? cy : cx;
    const int ncy = swap ? cx : cy;
    // Exact sine and cosine for quarter turns keep the truncation stable.
    const double c = std::round(std::cos(angle));
    const double s = std::round(std::sin(angle));
    const double dx = point.x() - cx;
    const double dy = point.y() - cy;
    return QPoint(int(ncx + dx * c - dy * s), int(ncy + dx * s + dy * c));
}

QRect PXMath::rotateRect(int width, int height, const QRect& rect, int degrees, bool forward)
{
    const int wc = width / 2;
    const int hc = height / 2;
    const int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    auto corners = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
    switch (degrees) {
    case 0:
        return rect;
    case 90:
    case 270:
        // Going back from 270 is the same move as going forward by 90, given the rotated image's
        // own size, so two formulas serve four cases. A half turn undoes itself and ignores
        // `forward`.
        if ((degrees == 90) == forward)
            return corners(2 * hc - y2, x1, 2 * hc - y1, x2);
        return corners(y1, 2 * wc - x2, y2, 2 * wc - x1);
    case 180:
        // A reflected axis swaps its ends: the old right edge gives the new left one, which keeps
        // left <= right.
        return corners(2 * wc - x2, 2 * hc - y2, 2 * wc - x1, 2 * hc - y1);
    default:
        return QRect();
    }
}

void PXMath::image2bgr(const QImage& image, PXBGRData* buffer)
{
    if (!buffer || !buffer->data || image.isNull())
        return;
    // Only the area common to both is written; a larger buffer keeps its old bytes outside it.
    const int w = std::min(image.width(), buffer->width);
    const int h = std::min(image.height(), buffer->height);
    switch (image.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
        // libyuv's ARGB is blue, green, red, alpha in memory: bytes 0..2 are
        // kept. Rows are independent: in bands.
        PXParallelRows(h, [&](int y0, int y1) {
            libyuv::ARGBToRGB24(image.constScanLine(y0), int(image.bytesPerLine()),
                                buffer->data + std::size_t(y0) * buffer->stride, buffer->stride, w, y1 - y0);
        });
        return;
    case QImage::Format_RGB888:
        // libyuv's RAW is red, green, blue in memory; RGB24 is blue, green, red.
        libyuv::RAWToRGB24(image.constBits(), int(image.bytesPerLine()), buffer->data, buffer->stride, w, h);
        return;
    case QImage::Format_BGR888:
        // Copied row by row because the two strides may differ.
        for (int y = 0; y < h; ++y)
            std::memcpy(buffer->data + std::size_t(y) * buffer->stride, image.constScanLine(y), std::size_t(w) * 3);
        return;
    // The call below goes one level deep: the converted image is ARGB32, or null if the conversion
    // failed, and null returns at the top.
    default:
        break;
    }
    // Any other layout is converted first, so the buffer is always filled.
    image2bgr(image.convertToFormat(QImage::Format_ARGB32), buffer);
}

__tag_IMG_OFFSCREEN* PXMath::image2Offscreen(const QImage* image, __tag_IMG_OFFSCREEN* offscreen)
{
    if (!offscreen)
        return nullptr;
    if (!image || image->isNull() || !offscreen->plane[0])
        return offscreen;
    const uint8_t* argb = image->constBits();
    const int argbStride = int(image->bytesPerLine());
    // The descriptor's width and height govern how much is read, so the image must be at least
    // that large. The image format is not tested; rows are taken as blue, green, red, alpha.
    switch (offscreen->format) {
    case IMG_FMT_I420:
        libyuv::ARGBToI420(argb, argbStride, offscreen->plane[0], offscreen->pitch[0], offscreen->plane[1],
                           offscreen->pitch[1], offscreen->plane[2], offscreen->pitch[2], offscreen->width,
                           offscreen->height);
        break;
    case IMG_FMT_YUYV:
        libyuv::ARGBToYUY2(argb, argbStride, offscreen->plane[0], offscreen->pitch[0], offscreen->width,
                           offscreen->height);
        break;
    default:
        break;
    }
    return offscreen;
}

void PXMath::copyOffscreen(const __tag_IMG_OFFSCREEN* source, __tag_IMG_OFFSCREEN* destination)
{
    if (!source || !destination || !source->plane[0] || !destination->plane[0])
        return;
    const std::size_t w = std::size_t(source->width);
    const std::size_t h = std::size_t(source->height);
    // The destination's own block is kept and must be big enough for the source's pixels. Its
    // format field is not written, so the caller sets it.
    switch (source->format) {
    case IMG_FMT_NV21:
        destination->width = source->width;
        destination->height = source->height;
        destination->pitch[0] = source->pitch[0];
        destination->pitch[1] = source->pitch[1];
        // Luma and chroma are copied in one go, which needs the source planes to lie back to back
        // with a pitch equal to the width, as allocOffscreen() lays them out. The second plane
        // pointer is then rebuilt inside the destination's block.
        std::memcpy(destination->plane[0], source->plane[0], w * h * 3 / 2);
        destination->plane[1] = destination->plane[0] + w * h;
        break;
    case IMG_FMT_YUYV:
        destination->width = source->width;
        destination->height = source->height;
        destination->pitch[0] = source->pitch[0];
        // Whole rows: an odd width's row holds its last pixel in a full pair.
        std::memcpy(destination->plane[0], source->plane[0], std::size_t(source->pitch[0]) * h);
        break;
    default:
        break;
    }
}

bool PXMath::allocOffscreen(__tag_IMG_OFFSCREEN* offscreen)
{
    if (!offscreen || offscreen->width < 0 || offscreen->height < 0)
        return false;
    const std::size_t w = std::size_t(offscreen->width);
    const std::size_t h = std::size_t(offscreen->height);
    uint8_t* block = nullptr;
    switch (offscreen->format) {
    case IMG_FMT_YUYV:
        // Pixels go in pairs (Y0 U Y1 V): an odd width's last pixel takes a
        // whole pair, which the converters write; 2w bytes would let every
        // row spill into the next and the last past the block.
        offscreen->pitch[0] = int32_t(4 * ((w + 1) / 2));
        // The lower limit of one byte matters for empty sizes: malloc(0) may return null, which
        // would read as out of memory. Width 5 takes 3 pairs, so 12 bytes a row.
        block = static_cast<uint8_t*>(std::malloc(std::max<std::size_t>(4 * ((w + 1) / 2) * h, 1)));
        offscreen->plane[0] = block;
        break;
    case IMG_FMT_NV21:
        offscreen->pitch[0] = offscreen->pitch[1] = int32_t(w);
        block = static_cast<uint8_t*>(std::malloc(std::max<std::size_t>(w * h * 3 / 2, 1)));
        offscreen->plane[0] = block;
        // A full-size luma plane is followed by interleaved chroma of half its size: 4 x 2 pixels
        // take 8 + 4 = 12 bytes, with the chroma at offset 8.
        offscreen->plane[1] = block ? block + w * h : nullptr;
        break;
    case IMG_FMT_I420:
        offscreen->pitch[0] = int32_t(w);
        offscreen->pitch[1] = offscreen->pitch[2] = offscreen->width >> 1;
        block = static_cast<uint8_t*>(std::malloc(std::max<std::size_t>(w * h * 3 / 2, 1)));
        offscreen->plane[0] = block;
        offscreen->plane[1] = block ? block + w * h : nullptr;
        // The two chroma planes hold a quarter of the luma size each: for 4 x 2 pixels they start
        // at offsets 8 and 10, with a pitch of 2.
        offscreen->plane[2] = block ? offscreen->plane[1] + (w * h) / 4 : nullptr;
        break;
    default:
        return false;
    }
    return block != nullptr;
}

void PXMath::freeOffscreen(__tag_IMG_OFFSCREEN* offscreen, bool freeRecord)
{
    if (!offscreen)
        return;
    // The other planes point into the same block, so only the first is freed. Clearing them all
    // means a second call on a kept record frees nothing.
    std::free(offscreen->plane[0]);
    for (auto& p : offscreen->plane)
        p = nullptr;
    if (freeRecord)
        std::free(offscreen);
}

__tag_IMG_OFFSCREEN* PXMath::createOffscreen(uint32_t format, int width, int height)
{
    // Zeroed planes let the failure path below call freeOffscreen() before anything was allocated.
    // An unknown format also ends there and gives null.
    auto* offscreen = static_cast<__tag_IMG_OFFSCREEN*>(std::calloc(1, sizeof(__tag_IMG_OFFSCREEN)));
    if (!offscreen)
        return nullptr;
    offscreen->format = format;
    offscreen->width = width;
    offscreen->height = height;
    if (!allocOffscreen(offscreen)) {
        freeOffscreen(offscreen, true);
        return nullptr;
    }
    return offscreen;
}

namespace {

// Rows converted through one ARGB strip at a time: each band of rows goes
// through strips of this many rows, so the intermediate ARGB image never
// exists whole.
constexpr int kStripRows = 16;

// Runs convert(y, rows, strip) over [0, height) in bands on the thread pool,
// each band in strips of kStripRows rows with an ARGB strip of its own.
// False when a strip could not be allocated (the bands that could, ran).
template <typename Convert>
bool throughArgbStrips(int width, int height, Convert convert)
{
    const std::size_t stripBytes = std::size_t(argbRowBytes(width)) * kStripRows;
    // Atomic because several bands may fail at once. The lambda holds it by reference, so
    // PXParallelRows must not return before all bands are done.
    std::atomic<bool> ok{true};
    PXParallelRows(height, [&](int y0, int y1) {
        // Allocated once per band and reused for its strips, so no two threads share one.
        MallocBuffer strip(static_cast<uint8_t*>(std::malloc(std::max<std::size_t>(stripBytes, 1))));
        if (!strip) {
            ok = false;
            return;
        }
        // The last strip may be short: a band of 40 rows runs as 16, 16 and 8.
        for (int y = y0; y < y1; y += kStripRows)
            convert(y, std::min(kStripRows, y1 - y), strip.get());
    });
    return ok;
}

} // namespace

void PXMath::BGR2YUYV(const PXBGRData* source, __tag_IMG_OFFSCREEN* destination)
{
    if (!source || !source->data || !destination || !destination->plane[0])
        return;
    // YUYV shares colour only between the two pixels of a pair in one row,
    // so rows convert independently.
    const int rowBytes = argbRowBytes(source->width);
    const int width = std::min(source->width, destination->width);
    const int height = std::min(source->height, destination->height);
    // The strip takes the full source width, while only the common width goes on to the
    // destination. If a band gets no strip, its rows keep their old contents.
    throughArgbStrips(source->width, height, [&](int y, int rows, uint8_t* argb) {
        libyuv::RGB24ToARGB(source->data + std::size_t(y) * source->stride, source->stride, argb, rowBytes,
                            source->width, rows);
        libyuv::ARGBToYUY2(argb, rowBytes, destination->plane[0] + std::size_t(y) * destination->pitch[0],
                           destination->pitch[0], width, rows);
    });
}

void PXMath::YUYV2BGR(const __tag_IMG_OFFSCREEN* source, PXBGRData* destination)
{
    if (!source || !destination || !destination->data)
        return;
    if (source->format != IMG_FMT_YUYV) {
        // The layouts with chroma shared between rows convert whole.
        const int rowBytes = argbRowBytes(source->width);
        MallocBuffer argb(
            static_cast<uint8_t*>(std::malloc(std::max<std::size_t>(std::size_t(rowBytes) * source->height, 1))));
        if (!argb)
            return;
        // Rows are written tightly at width * 4 bytes, the row length given to libyuv on the next
        // step.
        offscreen2BGRAData(argb.get(), source);
        libyuv::ARGBToRGB24(argb.get(), rowBytes, destination->data, destination->stride, destination->width,
                            destination->height);
        return;
    }
    if (!source->plane[0])
        return;
    const int rowBytes = argbRowBytes(source->width);
    const int width = std::min(source->width, destination->width);
    const int height = std::min(source->height, destination->height);
    throughArgbStrips(source->width, height, [&](int y, int rows, uint8_t* argb) {
        libyuv::YUY2ToARGB(source->plane[0] + std::size_t(y) * source->pitch[0], source->pitch[0], argb, rowBytes,
                           source->width, rows);
        libyuv::ARGBToRGB24(argb, rowBytes, destination->data + std::size_t(y) * destination->stride,
                            destination->stride, width, rows);
    });
}

void PXMath::offscreen2BGRAData(uint8_t* destination, const __tag_IMG_OFFSCREEN* source)
{
    if (!destination || !source || !source->plane[0])
        return;
    // The destination must hold width * 4 * height bytes, as there is no stride to pass. An
    // unknown format leaves it untouched.
    const int rowBytes = source->width * 4;
    switch (source->format) {
    case IMG_FMT_NV21:
        libyuv::NV21ToARGB(source->plane[0], source->pitch[0], source->plane[1], source->pitch[1], destination,
                           rowBytes, source->width, source->height);
        break;
    case IMG_FMT_I420:
        libyuv::I420ToARGB(source->plane[0], source->pitch[0], source->plane[1], source->pitch[1], source->plane[2],
                           source->pitch[2], destination, rowBytes, source->width, source->height);
        break;
    case IMG_FMT_YUYV:
        libyuv::YUY2ToARGB(source->plane[0], source->pitch[0], destination, rowBytes, source->width, source->height);
        break;
    default:
        break;
    }
}

namespace {

// Both formats have the same byte order in memory and differ only in whether the fourth byte
// counts as alpha, so the libyuv ARGB calls take either.
bool isArgb32(const QImage& image)
{
    return image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
}

} // namespace

bool PXMath::image2PaddedOffscreen(const QImage& image, __tag_IMG_OFFSCREEN* offscreen)
{
    if (!offscreen || !offscreen->plane[0] || offscreen->format != IMG_FMT_YUYV || image.isNull() || !isArgb32(image))
        return false;
    const int w = image.width();
    const int h = image.height();
    const int paddedWidth = offscreen->width;
    const int paddedHeight = offscreen->height;
    if (paddedWidth < w || paddedHeight < h)
        return false;
    uint8_t* const plane = offscreen->plane[0];
    const std::size_t pitch = std::size_t(offscreen->pitch[0]);
    // The pair that holds the last column, and the pairs of the padding.
    const int lastPair = (w - 1) / 2;
    // For 5 columns padded to 8, lastPair is 2 and there are 4 pairs: column 4 is the first half
    // of pair 2, whose second half is patched, and pair 3 is filled.
    const int pairs = (paddedWidth + 1) / 2;
    PXParallelRows(h, [&](int y0, int y1) {
        libyuv::ARGBToYUY2(image.constScanLine(y0), int(image.bytesPerLine()), plane + std::size_t(y0) * pitch,
                           int(pitch), w, y1 - y0);
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = plane + std::size_t(y) * pitch;
            uint8_t* last = row + std::size_t(lastPair) * 4;
            // Y0 U Y1 V: the last column's luma fills both halves of every
            // pair after it (and the second half of its own pair when the
            // width is odd); the last pair's colour is repeated.
            const uint8_t edgeLuma = (w % 2) ? last[0] : last[2];
            if (w % 2)
                last[2] = edgeLuma;
            for (int p = lastPair + 1; p < pairs; ++p) {
                uint8_t* pair = row + std::size_t(p) * 4;
                pair[0] = edgeLuma;
                pair[1] = last[1];
                pair[2] = edgeLuma;
                pair[3] = last[3];
            }
        }
    });
    // Must wait until the bands are done, since it copies the finished last row with its padding
    // already in place.
    const uint8_t* lastRow = plane + std::size_t(h - 1) * pitch;
    for (int y = h; y < paddedHeight; ++y)
        std::memcpy(plane + std::size_t(y) * pitch, lastRow, pitch);
    return true;
}

bool PXMath::offscreen2Image(const __tag_IMG_OFFSCREEN* offscreen, QImage* image)
{
    if (!offscreen || !offscreen->plane[0] || offscreen->format != IMG_FMT_YUYV || !image || image->isNull() ||
        !isArgb32(*image))
        return false;
    const int w = image->width();
    const int h = image->height();
    if (offscreen->width < w || offscreen->height < h)
        return false;
    const std::size_t pitch = std::size_t(offscreen->pitch[0]);
    // Taken once before the bands start, because bits() may detach a shared image and must not do
    // so from several threads.
    uchar* bits = image->bits();
    const std::size_t stride = std::size_t(image->bytesPerLine());
    PXParallelRows(h, [&](int y0, int y1) {
        libyuv::YUY2ToARGB(offscreen->plane[0] + std::size_t(y0) * pitch, int(pitch), bits + std::size_t(y0) * stride,
                           int(stride), w, y1 - y0);
    });
    return true;
}
