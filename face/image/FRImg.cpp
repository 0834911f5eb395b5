/*
 * Handles image records whose format code decides how samples lie in memory: it allocates and
 * releases them, copies them, moves their origin and reads or writes single pixels. FRImgCreate
 * fills in one buffer and one pitch; for planar codes FRImgChunky2Plannar later derives the plane
 * pointers from these. Copying and pixel access do that on a local copy of the record, while
 * FRImgOffset changes the caller's record. Image buffers come from FRJMemAlloc, which asks an
 * optional process-wide gate before it allocates. The size rules and the pixel accessors have to
 * agree on each layout, so a change to one needs the same change in the other.
 */
#include "face/image/FRImg.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Row length rounded up to a multiple of 4, without 32-bit wrap.
int64_t rowLength(int64_t n) { return n <= 0 ? 0 : (n + 3) & ~int64_t(3); }

// Chroma sizes of the subsampled codes: a last odd column or row still has
// its chroma sample (the pixel accessors read it).
int64_t halfUp(int64_t v) { return v <= 0 ? 0 : (v + 1) / 2; }

bool isPairFamily(uint32_t family) { return family >= 0x20 && family <= 0x24; }

// Bytes a chunky row of a code occupies, by the units it is made of: three
// bytes a pixel, a word a pixel, four bytes a pair (the last pair of an odd
// width included), sixteen bytes a group of eight. 0 for a code that has no
// chunky layout here.
int64_t chunkyRowBytes(uint32_t format, int64_t w)
{
    // A count other than 3 is taken as one sample a pixel.
    const uint32_t n = FRFmtCount(format);
    const int64_t b = FRFmtBytes(format);
    const uint32_t family = FRFmtFamily(format);
    if (n != 3)
        return w * b;
    if (family == 0x00)
        return 3 * w * b;
    if (family == 0x01)
        return 2 * w * b;
    // Has to be tested before isPairFamily, which also accepts 0x22. A width of 10 needs two
    // groups of eight, so 32 bytes at one byte a sample, where the pair rule would give 20.
    if (family == 0x22)
        return 16 * ((w + 7) / 8) * b;
    if (isPairFamily(family))
        return 4 * halfUp(w) * b;
    return 0;
}

// Plane geometry of a planar code laid out one plane after another: offsets
// in bytes from the buffer's start and pitches in samples.
struct PlaneLayout
{
    int planes = 0;       // planes whose pointers are set (1 to 3)
    int64_t offset[3] = {};
    int64_t pitch[3] = {};
    int64_t bytes = 0;    // the whole buffer
};

// Writes to out only on success, so a false return leaves the caller's layout as it was. Sizes are
// 64-bit so that large dimensions can be checked by the caller before they are narrowed.
bool planarLayout(uint32_t format, int64_t w, int64_t h, PlaneLayout* out)
{
    const uint32_t n = FRFmtCount(format);
    const int64_t b = FRFmtBytes(format);
    const uint32_t family = FRFmtFamily(format);
    const int64_t lw = rowLength(w);
    // The chroma pitch is rounded from the half width and is not simply half the luma pitch: width
    // 9 has a luma pitch of 12 and a chroma pitch of 8.
    const int64_t lcw = rowLength(halfUp(w));
    const int64_t ch = halfUp(h);
    PlaneLayout l;
    l.pitch[0] = lw;
    l.offset[0] = 0;
    const int64_t luma = b * lw * h;
    if (n <= 1) {
        l.planes = 1;
        l.bytes = luma;
    } else if (family == 0x00) {
        l.planes = 3;
        l.offset[1] = luma;
        l.offset[2] = 2 * luma;
        l.pitch[1] = l.pitch[2] = lw;
        l.bytes = luma * n;
    } else if (family == 0x20) {
        l.planes = 3;
        l.offset[1] = luma;
        l.offset[2] = luma + b * lcw * h;
        l.pitch[1] = l.pitch[2] = lcw;
        l.bytes = luma + (n - 1) * b * lcw * h;
    } else if (family == 0x40) {
        // With width 5, height 3 and three one-byte components, luma takes 8 * 3 = 24 bytes and
        // each chroma plane 4 * 2 = 8, so the offsets are 0, 24 and 32 and the buffer is 40 bytes.
        l.planes = 3;
        l.offset[1] = luma;
        l.offset[2] = luma + b * lcw * ch;
        l.pitch[1] = l.pitch[2] = lcw;
        l.bytes = luma + (n - 1) * b * lcw * ch;
    } else if (family == 0x25 || family == 0x41 || family == 0x42) {
        // One interleaved chroma plane with the luma's pitch: full height
        // for 4:2:2, half height (rounded up) for 4:2:0.
        l.planes = 2;
        l.offset[1] = luma;
        l.pitch[1] = lw;
        // An interleaved row always fits the luma pitch, because that pitch is a multiple of 4 at
        // or above the width: width 5 needs 6 chroma samples and has 8.
        l.bytes = luma + b * lw * (family == 0x25 ? h : ch);
        // 4:2:2 keeps at least the size of two half-width planes.
        if (family == 0x25 && (n - 1) * b * lcw * h > b * lw * h)
            l.bytes = luma + (n - 1) * b * lcw * h;
    } else {
        return false;
    }
    *out = l;
    return true;
}

// Creatable sizes, also for the other codes of a planar family that the
// layout above does not name (they get the Y plane and the full-size rule).
int64_t planarCreateBytes(uint32_t format, int64_t w, int64_t h)
{
    PlaneLayout l;
    if (planarLayout(format, w, h, &l))
        return l.bytes;
    const int64_t n = FRFmtCount(format);
    const int64_t b = FRFmtBytes(format);
    const int64_t lw = rowLength(w);
    const uint32_t group = FRFmtChromaGroup(format);
    if (group == 0x20000000u)
        return b * (lw * h + (n - 1) * rowLength(halfUp(w)) * h);
    if (group == 0x40000000u)
        return b * (lw * h + lw * halfUp(h));
    return b * (lw * h + (n - 1) * lw * h);
}

// Copies the record but not the pixels, so the planes of the copy point into the caller's buffer.
// This lets const records be read through planes, and lets FRImgSetPixel write real pixels while
// the caller's record stays unconverted.
FRImg planarCopy(const FRImg* image)
{
    FRImg copy = *image;
    FRImgChunky2Plannar(&copy);
    return copy;
}

// Row y of plane p of a record in the planar view (or of a chunky record's
// buffer when p is 0 and the code is chunky).
uint8_t* rowOf(const FRImg& img, int p, int32_t y)
{
    // Pitches are added here as byte steps, which suits the one-byte samples of the pixel
    // accessors; FRImgCpy and FRImgOffset scale by FRFmtBytes themselves.
    if (!FRFmtPlanar(img.format) || img.format == FR_FMT_Y)
        return img.chunky.data + static_cast<ptrdiff_t>(y) * img.chunky.pitch;
    return img.planar.plane[p] + static_cast<ptrdiff_t>(y) * img.planar.pitch[p];
}

// Codes whose pixel is three bytes in a row. The accessors move these bytes in stored order, so no
// channels are swapped between the RGB and BGR codes.
bool isThreeByteCode(uint32_t f)
{
    return f == FR_FMT_YUV || f == FR_FMT_RGB || f == FR_FMT_BGR || f == FR_FMT_BGR_B2 || f == FR_FMT_BGR_B6;
}

uint32_t pack(uint32_t a, uint32_t b, uint32_t c) { return (a & 0xFFu) << 16 | (b & 0xFFu) << 8 | (c & 0xFFu); }

} // namespace

// Size and format are stored before the checks, so they are set even when the call fails. Negative
// sizes and oversized buffers report the same code as a failed allocation. The new pixels are not
// initialised.
long FRImgCreate(void* memContext, FRImg* image, uint32_t format, int32_t width, int32_t height)
{
    if (!image)
        return FR_ERR_ARG;
    image->width = width;
    image->height = height;
    image->format = format;
    if (width < 0 || height < 0) {
        image->chunky.data = nullptr;
        return FR_ERR_MEMORY;
    }
    const int64_t w = width;
    const int64_t h = height;
    const int64_t b = FRFmtBytes(format);
    int64_t pitch = 0;
    int64_t bytes = 0;
    if (!FRFmtPlanar(format)) {
        const uint32_t family = FRFmtFamily(format);
        if (family == 0x00)
            pitch = rowLength(FRFmtCount(format) * w);
        else if (family == 0x01 || isPairFamily(family)) {
            // Two samples a pixel, or more when the last unit of the row
            // reaches further (an odd pair, a partial group of eight).
            const int64_t units = chunkyRowBytes(format, w) / (b > 0 ? b : 1);
            // An odd width 5 in a pair layout makes three pairs, 12 units against 2 * 5 = 10, so
            // the pitch is 12. With 10 the accessors would reach past the row for the last chroma
            // sample.
            pitch = rowLength(units > 2 * w ? units : 2 * w);
        }
        else
            return FR_ERR_FORMAT;
        bytes = (family == 0x01 ? 1 : b) * h * pitch;
    } else {
        pitch = rowLength(w);
        bytes = planarCreateBytes(format, w, h);
    }
    // The pitch is narrowed to 32 bits when it is stored, so it must fit before anything is
    // allocated.
    if (pitch > INT32_MAX || bytes < 0 || static_cast<uint64_t>(bytes) > FR_IMG_MAX_BYTES) {
        image->chunky.data = nullptr;
        return FR_ERR_MEMORY;
    }
    // An empty image still gets one byte, so null data keeps meaning failure and not a zero size.
    void* data = FRJMemAlloc(memContext, bytes > 0 ? static_cast<uint64_t>(bytes) : 1u);
    if (!data) {
        image->chunky.data = nullptr;
        return FR_ERR_MEMORY;
    }
    // A fresh record: no stale plane pointer may make it look converted.
    std::memset(&image->planar, 0, sizeof image->planar);
    image->chunky.pitch = static_cast<int32_t>(pitch);
    image->chunky.data = static_cast<uint8_t*>(data);
    return FR_OK;
}

// Clearing the pointer makes a second release do nothing. The pointer must be the one FRImgCreate
// stored: FRImgOffset moves it for chunky codes and FR_FMT_Y, so a shifted record must not be the
// one released.
void FRImgRelease(void* memContext, FRImg* image)
{
    if (!image)
        return;
    if (image->chunky.data)
        FRJMemFree(memContext, image->chunky.data);
    image->chunky.data = nullptr;
}

long FRImgChunky2Plannar(FRImg* image)
{
    if (!image)
        return FR_ERR_ARG;
    const uint32_t f = image->format;
    // A set first plane marks the record as converted, which makes repeated calls harmless and
    // keeps planes already moved by FRImgOffset. A record without data leaves it null and is
    // converted again on the next call.
    if (!FRFmtPlanar(f) || image->planar.plane[0])
        return FR_OK;
    uint8_t* data = image->chunky.data;
    const int32_t storedPitch = image->chunky.pitch;
    if (FRFmtCount(f) == 1) {
        image->planar.plane[0] = data;
        return FR_OK;
    }
    PlaneLayout l;
    if (!planarLayout(f, image->width, image->height, &l))
        return FR_ERR_FORMAT;
    const uint32_t family = FRFmtFamily(f);
    if (family == 0x25 || family == 0x41 || family == 0x42) {
        // The stored pitch stays; the chroma plane follows the luma rows.
        const int64_t b = FRFmtBytes(f);
        image->planar.plane[0] = data;
        // Chroma starts after height rows of the stored pitch, so a buffer with wider rows than
        // FRImgCreate would choose still works.
        image->planar.plane[1] = data ? data + b * image->height * static_cast<int64_t>(storedPitch) : nullptr;
        image->planar.pitch[0] = storedPitch;
        image->planar.pitch[1] = storedPitch;
        return FR_OK;
    }
    // Fully planar codes take offsets and pitches from width and height alone; the stored pitch is
    // not used, so the buffer must follow exactly the layout FRImgCreate allocates.
    for (int p = 0; p < l.planes; ++p) {
        image->planar.plane[p] = data ? data + l.offset[p] : nullptr;
        image->planar.pitch[p] = static_cast<int32_t>(l.pitch[p]);
    }
    return FR_OK;
}

// Copies the source's width and height. The sizes of the two records are not compared, so the
// destination must already have room for them; only the format has to match.
long FRImgCpy(const FRImg* source, FRImg* destination)
{
    if (!source || !destination)
        return FR_ERR_ARG;
    if (source == destination)
        return FR_OK;
    if (source->format != destination->format)
        return FR_ERR_FORMAT;
    const uint32_t f = source->format;
    const int64_t b = FRFmtBytes(f);
    const int64_t w = source->width;
    const int64_t h = source->height;
    if (w <= 0 || h <= 0)
        return FR_OK;
    if (!FRFmtPlanar(f)) {
        int64_t row = chunkyRowBytes(f, w);
        // Zero here means a layout without a known row size, since empty images have returned
        // above.
        if (row == 0 && FRFmtCount(f) == 3)
            return FR_ERR_FORMAT;
        const int64_t dstRow = static_cast<int64_t>(destination->chunky.pitch) * b;
        // Cuts the row to the destination's pitch so that one row does not run into the next.
        if (dstRow > 0 && row > dstRow)
            row = dstRow;
        FRJImgMemCpy(destination->chunky.data, static_cast<int32_t>(destination->chunky.pitch * b),
                     source->chunky.data, static_cast<int32_t>(source->chunky.pitch * b),
                     static_cast<int32_t>(row), static_cast<uint32_t>(h));
        return FR_OK;
    }
    const FRImg s = planarCopy(source);
    const FRImg d = planarCopy(destination);
    const uint32_t group = FRFmtChromaGroup(f);
    const uint32_t family = FRFmtFamily(f);
    int64_t cw = w, ch = h;
    uint32_t planes = FRFmtCount(f);
    if (group == 0x20000000u) {
        if (family == 0x25) {
            // One interleaved row holds two samples for each pair, the last odd one included:
            // width 5 copies 6 samples. Both components travel in plane 1, hence two planes.
            cw = 2 * halfUp(w);
            planes = 2;
        } else {
            cw = halfUp(w);
        }
    } else if (group == 0x40000000u) {
        ch = halfUp(h);
        if (family == 0x40) {
            cw = halfUp(w);
        } else {
            cw = 2 * halfUp(w);
            planes = 2;
        }
    }
    if (planes == 0)
        return FR_OK;
    if (planes > 4)
        planes = 4;
    for (uint32_t p = 0; p < planes; ++p) {
        const int64_t pw = p == 0 ? w : cw;
        const int64_t ph = p == 0 ? h : ch;
        if (!s.planar.plane[p] || !d.planar.plane[p])
            continue;
        // Record pitches count samples while the copy counts bytes, so pitches and widths are all
        // scaled by the sample size.
        FRJImgMemCpy(d.planar.plane[p], static_cast<int32_t>(d.planar.pitch[p] * b), s.planar.plane[p],
                     static_cast<int32_t>(s.planar.pitch[p] * b), static_cast<int32_t>(pw * b),
                     static_cast<uint32_t>(ph));
    }
    return FR_OK;
}

// Moves the origin of the record to pixel (x, y) without changing width or height, so the caller
// has to shrink them to stay inside the buffer. In subsampled layouts the offset should fall on a
// whole chroma unit, otherwise luma and chroma drift apart; FRImgAlign gives suitable steps.
long FRImgOffset(FRImg* image, int32_t x, int32_t y)
{
    if (!image)
        return FR_ERR_ARG;
    const uint32_t f = image->format;
    if (f == FR_FMT_Y) {
        image->chunky.data += static_cast<ptrdiff_t>(y) * image->chunky.pitch + x;
        return FR_OK;
    }
    FRImgChunky2Plannar(image);
    const ptrdiff_t b = FRFmtBytes(f);
    const uint32_t group = FRFmtChromaGroup(f);
    const uint32_t family = FRFmtFamily(f);
    if (!FRFmtPlanar(f)) {
        // Samples to step for each pixel. In a pair layout x = 2 moves 4 samples, one whole pair,
        // while x = 3 would land in the middle of one.
        ptrdiff_t k = 1;
        if (FRFmtCount(f) == 3) {
            if (group == 0x20000000u || family == 0x01)
                k = 2;
            else if (family <= 0x0F)
                k = 3;
        }
        image->chunky.data += b * (static_cast<ptrdiff_t>(y) * image->chunky.pitch + k * x);
        return FR_OK;
    }
    // Interleaved chroma keeps cx = x, because x / 2 pairs of two samples are x samples again for
    // an even x; separate chroma planes step by x / 2.
    int32_t cx = x, cy = y;
    uint32_t planes = FRFmtCount(f);
    if (group == 0x20000000u) {
        if (family == 0x25)
            planes = 2;
        else
            cx = x / 2;
    } else if (family == 0x40) {
        cx = x / 2;
        cy = y / 2;
    } else if (group == 0x40000000u) {
        cy = y / 2;
        planes = 2;
    }
    if (planes == 0)
        return FR_OK;
    if (planes > 4)
        planes = 4;
    image->planar.plane[0] += b * (static_cast<ptrdiff_t>(y) * image->planar.pitch[0] + x);
    for (uint32_t p = 1; p < planes; ++p)
        image->planar.plane[p] += b * (static_cast<ptrdiff_t>(cy) * image->planar.pitch[p] + cx);
    return FR_OK;
}

// Returns the three components as stored, first one in bits 16-23, without colour conversion.
// Coordinates are not checked against the size. A null record or a code not listed gives 0, which
// cannot be told from a black or zero pixel.
uint32_t FRImgGetPixel(const FRImg* image, int32_t x, int32_t y)
{
    if (!image)
        return 0;
    const uint32_t f = image->format;
    const FRImg img = planarCopy(image);
    // k is the index of the horizontal pair and g the byte where that pair starts in a 4-byte pair
    // layout. For x = 5 they are 2 and 8.
    const int32_t k = x / 2;
    const int32_t g = 4 * k;
    if (isThreeByteCode(f)) {
        const uint8_t* r = rowOf(img, 0, y) + 3 * static_cast<ptrdiff_t>(x);
        return pack(r[0], r[1], r[2]);
    }
    switch (f) {
    case FR_FMT_RGB565: {
        const uint8_t* r = rowOf(img, 0, y) + 2 * static_cast<ptrdiff_t>(x);
        const uint32_t word = r[0] | static_cast<uint32_t>(r[1]) << 8;
        // The 5, 6 and 5 bits move to the top of their bytes and the low bits stay zero, so a word
        // of 0xFFFF reads as 0xF8FCF8.
        return pack((word >> 8) & 0xF8u, (word >> 3) & 0xFCu, (word << 3) & 0xF8u);
    }
    case FR_FMT_Y:
        return pack(rowOf(img, 0, y)[x], 0, 0);
    case FR_FMT_YUV444Planar:
    case FR_FMT_YUV444Planar_B2:
        return pack(rowOf(img, 0, y)[x], rowOf(img, 1, y)[x], rowOf(img, 2, y)[x]);
    case FR_FMT_YUV422Planar:
        return pack(rowOf(img, 0, y)[x], rowOf(img, 1, y)[k], rowOf(img, 2, y)[k]);
    case FR_FMT_YUV420Planar:
        return pack(rowOf(img, 0, y)[x], rowOf(img, 1, y / 2)[k], rowOf(img, 2, y / 2)[k]);
    case FR_FMT_YUV422LP:
        return pack(rowOf(img, 0, y)[x], rowOf(img, 1, y)[2 * k], rowOf(img, 1, y)[2 * k + 1]);
    case FR_FMT_YUV420LP:
        return pack(rowOf(img, 0, y)[x], rowOf(img, 1, y / 2)[2 * k], rowOf(img, 1, y / 2)[2 * k + 1]);
    case FR_FMT_YUV420VU:
        return pack(rowOf(img, 0, y)[x], rowOf(img, 1, y / 2)[2 * k + 1], rowOf(img, 1, y / 2)[2 * k]);
    case FR_FMT_YUYV: {
        const uint8_t* r = rowOf(img, 0, y);
        // For x = 5 the luma is byte 10, with the pair's chroma in bytes 9 and 11.
        return pack(r[2 * x], r[g + 1], r[g + 3]);
    }
    case FR_FMT_UYVY: {
        const uint8_t* r = rowOf(img, 0, y);
        return pack(r[2 * x + 1], r[g], r[g + 2]);
    }
    case FR_FMT_Y8U4V4: {
        const uint8_t* r = rowOf(img, 0, y);
        const int32_t q = x / 8, m = x - 8 * q;
        // Each 16-byte group holds 8 luma, 4 U and 4 V bytes. For x = 13, q is 1 and m is 5, so
        // luma is byte 21, U byte 26 and V byte 30.
        return pack(r[16 * q + m], r[16 * q + 8 + m / 2], r[16 * q + 12 + m / 2]);
    }
    case FR_FMT_YYUV: {
        const uint8_t* r = rowOf(img, 0, y);
        return pack(r[g + x - 2 * k], r[g + 2], r[g + 3]);
    }
    case FR_FMT_Y1VY0U: {
        const uint8_t* r = rowOf(img, 0, y);
        // The second pixel of a pair comes first in memory: x = 4 reads luma from byte 10 and x =
        // 5 from byte 8, while both take U from byte 11 and V from byte 9.
        return pack(r[g + 2 - 2 * (x - 2 * k)], r[g + 3], r[g + 1]);
    }
    default:
        return 0;
    }
}

int FRImgGetY(const FRImg* image, int32_t x, int32_t y)
{
    return static_cast<int>(FRImgGetPixel(image, x, y) >> 16);
}

// Mirrors the offsets of FRImgGetPixel. Where chroma is shared, the last write wins for the whole
// unit: in a 4:2:0 layout setting (5, 7) also changes the chroma of (4, 6), (5, 6) and (4, 7).
// Unlisted codes are ignored.
void FRImgSetPixel(FRImg* image, int32_t x, int32_t y, uint32_t value)
{
    if (!image)
        return;
    const uint32_t f = image->format;
    const FRImg img = planarCopy(image);
    const uint8_t a = static_cast<uint8_t>(value >> 16);
    const uint8_t bb = static_cast<uint8_t>(value >> 8);
    const uint8_t c = static_cast<uint8_t>(value);
    const int32_t k = x / 2;
    const int32_t g = 4 * k;
    if (isThreeByteCode(f)) {
        uint8_t* r = rowOf(img, 0, y) + 3 * static_cast<ptrdiff_t>(x);
        r[0] = a;
        r[1] = bb;
        r[2] = c;
        return;
    }
    switch (f) {
    case FR_FMT_RGB565: {
        uint8_t* r = rowOf(img, 0, y) + 2 * static_cast<ptrdiff_t>(x);
        // Low bits are dropped, not rounded, so a value read back can be up to 7 lower in the
        // first and third components and 3 lower in the second.
        const uint32_t word = (a & 0xF8u) << 8 | (bb & 0xFCu) << 3 | c >> 3;
        r[0] = static_cast<uint8_t>(word);
        r[1] = static_cast<uint8_t>(word >> 8);
        return;
    }
    case FR_FMT_Y:
        rowOf(img, 0, y)[x] = a;
        return;
    case FR_FMT_YUV444Planar:
    case FR_FMT_YUV444Planar_B2:
        rowOf(img, 0, y)[x] = a;
        rowOf(img, 1, y)[x] = bb;
        rowOf(img, 2, y)[x] = c;
        return;
    case FR_FMT_YUV422Planar:
        rowOf(img, 0, y)[x] = a;
        rowOf(img, 1, y)[k] = bb;
        rowOf(img, 2, y)[k] = c;
        return;
    case FR_FMT_YUV420Planar:
        rowOf(img, 0, y)[x] = a;
        rowOf(img, 1, y / 2)[k] = bb;
        rowOf(img, 2, y / 2)[k] = c;
        return;
    case FR_FMT_YUV422LP:
        rowOf(img, 0, y)[x] = a;
        rowOf(img, 1, y)[2 * k] = bb;
        rowOf(img, 1, y)[2 * k + 1] = c;
        return;
    case FR_FMT_YUV420LP:
        rowOf(img, 0, y)[x] = a;
        rowOf(img, 1, y / 2)[2 * k] = bb;
        rowOf(img, 1, y / 2)[2 * k + 1] = c;
        return;
    case FR_FMT_YUV420VU:
        rowOf(img, 0, y)[x] = a;
        rowOf(img, 1, y / 2)[2 * k + 1] = bb;
        rowOf(img, 1, y / 2)[2 * k] = c;
        return;
    case FR_FMT_YUYV: {
        uint8_t* r = rowOf(img, 0, y);
        r[2 * x] = a;
        r[g + 1] = bb;
        r[g + 3] = c;
        return;
    }
    case FR_FMT_UYVY: {
        uint8_t* r = rowOf(img, 0, y);
        r[2 * x + 1] = a;
        r[g] = bb;
        r[g + 2] = c;
        return;
    }
    case FR_FMT_Y8U4V4: {
        uint8_t* r = rowOf(img, 0, y);
        const int32_t q = x / 8, m = x - 8 * q;
        r[16 * q + m] = a;
        r[16 * q + 8 + m / 2] = bb;
        r[16 * q + 12 + m / 2] = c;
        return;
    }
    case FR_FMT_YYUV: {
        uint8_t* r = rowOf(img, 0, y);
        r[g + x - 2 * k] = a;
        r[g + 2] = bb;
        r[g + 3] = c;
        return;
    }
    case FR_FMT_Y1VY0U: {
        uint8_t* r = rowOf(img, 0, y);
        r[g + 2 - 2 * (x - 2 * k)] = a;
        r[g + 3] = bb;
        r[g + 1] = c;
        return;
    }
    default:
        return;
    }
}

// Rounds up to the step of the format, so 9 becomes 16 for FR_FMT_Y8U4V4 and 12 for a planar code.
// Negative values give 0.
int32_t FRImgAlign(uint32_t format, int32_t value)
{
    if (value < 0)
        return 0;
    int64_t a = 2;
    if (FRFmtPlanar(format) || format == FR_FMT_YUV)
        a = 4;
    else if (format == FR_FMT_Y8U4V4)
        a = 8;
    const int64_t r = (static_cast<int64_t>(value) + a - 1) / a * a;
    // Close to the top of the range rounding up would not fit, so the largest fitting multiple is
    // returned, which is then below the value asked for.
    return r > INT32_MAX ? static_cast<int32_t>(INT32_MAX / a * a) : static_cast<int32_t>(r);
}

namespace {
// One gate for the whole process, null when allocations are not filtered. It is atomic because it
// can be replaced while other threads allocate.
std::atomic<FRJMemAllocGate> allocGate{nullptr};
}

// Returns the previous gate so that a caller can put it back afterwards.
FRJMemAllocGate FRJMemSetAllocGate(FRJMemAllocGate gate) { return allocGate.exchange(gate); }

void* FRJMemAlloc(void*, uint64_t size)
{
    // Matters where size_t is narrower than 64 bits: the cast below would otherwise cut the size
    // and return a block that is too small.
    if (size > SIZE_MAX)
        return nullptr;
    const FRJMemAllocGate gate = allocGate.load(std::memory_order_acquire);
    // The gate may refuse a request, which callers see as an ordinary failed allocation. It runs
    // on the allocating thread.
    if (gate && !gate(size))
        return nullptr;
    return std::malloc(static_cast<size_t>(size));
}

void FRJMemFree(void*, void* pointer) { std::free(pointer); }

// Rounds up to a multiple of 4, so 5 gives 8; n must not exceed 0xFFFFFFFC, beyond which the sum
// wraps.
uint32_t FRJMemLength(uint32_t n) { return (n + 3u) & ~3u; }

void* FRJMemCpy(void* destination, const void* source, size_t count)
{
    // Skipping a zero count permits null pointers for empty buffers, which memcpy itself does not
    // allow.
    if (count)
        std::memcpy(destination, source, count);
    return destination;
}

void* FRJMemSet(void* buffer, int value, size_t count)
{
    if (count)
        std::memset(buffer, value, count);
    return buffer;
}

// Copies rowBytes from each row and leaves the padding up to the pitch untouched. Equal start
// pointers count as nothing to do, even if the pitches differ. Source and destination rows must
// not overlap, since memcpy is used.
void FRJImgMemCpy(void* destination, int32_t destinationPitch, const void* source, int32_t sourcePitch,
                  int32_t rowBytes, uint32_t rows)
{
    if (destination == source || rows == 0 || rowBytes <= 0 || !destination || !source)
        return;
    uint8_t* d = static_cast<uint8_t*>(destination);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(d + static_cast<ptrdiff_t>(r) * destinationPitch, s + static_cast<ptrdiff_t>(r) * sourcePitch,
                    static_cast<size_t>(rowBytes));
}

// A fixed figure; FRJMemAlloc does not consult it.
int32_t FRJGetMaxAllocMemSize() { return 0x500000; }
