/*
 * Copies packed pixels into a second buffer, turned by quarter turns or mirrored. The two public
 * functions refuse bad arguments first, then turn the pixel size into a template argument, so that
 * the inner loops move pixels of a size fixed at compile time. Each run is split by rows of the
 * destination: a band writes its own rows and reads the source wherever it needs to, so the bands
 * need no locking as long as the buffers do not overlap.
 */
#include "imaging/PXPixelTurn.h"

#include "imaging/PXParallel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// A quarter turn walks down a source column while it fills one destination row, so each pixel
// comes from another source row. Stopping after 32 pixels lets the next destination row reuse the
// same 32 source rows.
constexpr int kTile = 32;

// An array of bytes has alignment 1 and no padding, so a row may start at any address and pointer
// steps are exactly N bytes, also for N = 3.
template <int N>
struct Pixel
{
    uint8_t bytes[N];
};

// Destination rows [y0, y1) of the turned image; tiles of kTile x kTile.
template <int N>
void turnRows(const uint8_t* src, int width, int height, std::ptrdiff_t srcStride, int degrees, uint8_t* dst,
              std::ptrdiff_t dstStride, int y0, int y1)
{
    using P = Pixel<N>;
    const int dstWidth = degrees == 180 ? width : height;
    // The stride is a ptrdiff_t, so the row offset is computed in that type and not in int.
    auto srcAt = [&](int x, int y) { return reinterpret_cast<const P*>(src + y * srcStride) + x; };
    // Tiles are counted from y0, not from a multiple of 32, which keeps them inside the band: rows
    // [50, 100) are done as 50..81 and 82..99.
    for (int ty = y0; ty < y1; ty += kTile) {
        const int tyEnd = std::min(ty + kTile, y1);
        for (int tx = 0; tx < dstWidth; tx += kTile) {
            const int txEnd = std::min(tx + kTile, dstWidth);
            for (int y = ty; y < tyEnd; ++y) {
                P* out = reinterpret_cast<P*>(dst + y * dstStride);
                // The angle is chosen outside the pixel loops, so they carry no test per pixel.
                switch (degrees) {
                // For a 3 x 2 source, dst(0, 0) is src(0, 1), the bottom left pixel, and dst(1, 0)
                // is src(0, 0).
                case 90: // dst(x, y) = src(y, height - 1 - x)
                    for (int x = tx; x < txEnd; ++x)
                        out[x] = *srcAt(y, height - 1 - x);
                    break;
                // For a 3 x 2 source, dst(0, 0) is src(2, 0), the top right pixel.
                case 270: // dst(x, y) = src(width - 1 - y, x)
                    for (int x = tx; x < txEnd; ++x)
                        out[x] = *srcAt(width - 1 - y, x);
                    break;
                default: // 180: dst(x, y) = src(width - 1 - x, height - 1 - y)
                    for (int x = tx; x < txEnd; ++x)
                        out[x] = *srcAt(width - 1 - x, height - 1 - y);
                    break;
                }
            }
        }
    }
}

template <int N>
void turn(const uint8_t* src, int width, int height, std::ptrdiff_t srcStride, int degrees, uint8_t* dst,
          std::ptrdiff_t dstStride)
{
    const int dstHeight = degrees == 180 ? height : width;
    // Capturing by reference is sound because the call returns only when every band is done.
    PXParallelRows(dstHeight, [&](int y0, int y1) {
        turnRows<N>(src, width, height, srcStride, degrees, dst, dstStride, y0, y1);
    });
}

} // namespace

bool PXTurnPixels(const uint8_t* src, int width, int height, int srcStride, int pixelBytes, int degrees,
                  uint8_t* dst, int dstStride)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return false;
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
        return false;
    if (pixelBytes != 1 && pixelBytes != 2 && pixelBytes != 3 && pixelBytes != 4 && pixelBytes != 8)
        return false;
    const int dstWidth = degrees == 90 || degrees == 270 ? height : width;
    // A stride may exceed the packed row, and the padding is left unwritten. A 5 x 2 image of
    // 3-byte pixels turned by 90 needs at least 15 bytes per source row and 6 per destination row.
    if (srcStride < width * pixelBytes || dstStride < dstWidth * pixelBytes)
        return false;
    // Copied row by row, since the two strides may differ.
    if (degrees == 0) {
        PXParallelRows(height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                std::memcpy(dst + std::ptrdiff_t(y) * dstStride, src + std::ptrdiff_t(y) * srcStride,
                            std::size_t(width) * pixelBytes);
        });
        return true;
    }
    // The check above leaves 8 as the only size for the default case.
    switch (pixelBytes) {
    case 1: turn<1>(src, width, height, srcStride, degrees, dst, dstStride); break;
    case 2: turn<2>(src, width, height, srcStride, degrees, dst, dstStride); break;
    case 3: turn<3>(src, width, height, srcStride, degrees, dst, dstStride); break;
    case 4: turn<4>(src, width, height, srcStride, degrees, dst, dstStride); break;
    default: turn<8>(src, width, height, srcStride, degrees, dst, dstStride); break;
    }
    return true;
}

namespace {

template <int N>
void mirror(const uint8_t* src, int width, int height, std::ptrdiff_t srcStride, bool horizontal, bool vertical,
            uint8_t* dst, std::ptrdiff_t dstStride)
{
    using P = Pixel<N>;
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // Flipping top to bottom only changes which source row is read: with height 4, row 0
            // comes from row 3.
            const P* in = reinterpret_cast<const P*>(src + (vertical ? height - 1 - y : y) * srcStride);
            P* out = reinterpret_cast<P*>(dst + y * dstStride);
            if (horizontal) {
                // The source is read from its far end, so working in place would fail: with width
                // 4, out[0] would overwrite in[0] before out[3] reads it.
                for (int x = 0; x < width; ++x)
                    out[x] = in[width - 1 - x];
            } else {
                std::memcpy(out, in, std::size_t(width) * N);
            }
        }
    });
}

} // namespace

bool PXMirrorPixels(const uint8_t* src, int width, int height, int srcStride, int pixelBytes, bool horizontal,
                    bool vertical, uint8_t* dst, int dstStride)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return false;
    if (pixelBytes != 1 && pixelBytes != 2 && pixelBytes != 3 && pixelBytes != 4 && pixelBytes != 8)
        return false;
    if (srcStride < width * pixelBytes || dstStride < width * pixelBytes)
        return false;
    switch (pixelBytes) {
    case 1: mirror<1>(src, width, height, srcStride, horizontal, vertical, dst, dstStride); break;
    case 2: mirror<2>(src, width, height, srcStride, horizontal, vertical, dst, dstStride); break;
    case 3: mirror<3>(src, width, height, srcStride, horizontal, vertical, dst, dstStride); break;
    case 4: mirror<4>(src, width, height, srcStride, horizontal, vertical, dst, dstStride); break;
    default: mirror<8>(src, width, height, srcStride, horizontal, vertical, dst, dstStride); break;
    }
    return true;
}
