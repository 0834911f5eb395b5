/*
 * Creates, copies, windows, resizes, fills and paints AFMImg records, each holding a format code,
 * a size and up to four plane pointers with their pitches. The code's bit fields steer everything:
 * creation and copying derive a table of planes from it, while drawing and general resizing go
 * through afmImgGetPixel and afmImgSetPixel, which switch on the whole code. Outside codes
 * therefore have to pass through AFM_TransToInteriorImgFmt first. A record does not tell whether
 * it owns its pixels; afmImgCreate makes one buffer for all planes and afmImgRelease frees it
 * through plane[0]. The last two functions smooth 8-bit data by way of a summed table.
 */
#include "face/makeup/AFMImg.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <limits>

#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMMem.h"

namespace {

uint32_t channelsOf(uint32_t f) { return f & 0xFu; }
uint32_t bytesOf(uint32_t f) { return (f >> 4) & 0xFu; }
bool isPlanar(uint32_t f) { return (f & 0x10000000u) != 0; }
// The mask also drops the planar bit 0x10000000, so 0x30200013 gives 0x20 and 0x36200013 gives
// 0x26. A family number is thus meaningful only together with isPlanar, which the callers test
// first.
uint32_t familyOf(uint32_t f) { return (f & 0xEF000000u) >> 24; }
bool isPackedYuv(uint32_t fam) { return fam >= 0x21 && fam <= 0x25; }

// The planes of a layout as afmImgCreate allocates them: count, row bytes
// and rows of each. False for a layout the kit does not create.
struct PlaneLayout
{
    // rowBytes are the bytes in use per row; afmImgCreate rounds them up to the pitch.
    int count = 0;
    int64_t rowBytes[4] = {};
    int64_t rows[4] = {};
};

// Fills L from the size in pixels. Odd sizes round up wherever chroma is shared, so that the last
// column or row still has a chroma sample: a 5 x 3 image in 0x50200013 gets a 6 x 4 first plane
// and two 3 x 2 chroma planes.
bool layoutOf(uint32_t f, int64_t w, int64_t h, PlaneLayout& L)
{
    const uint32_t fam = familyOf(f);
    const int64_t ew = (w + 1) & ~int64_t(1);
    const int64_t eh = (h + 1) & ~int64_t(1);
    const int64_t hw = (w + 1) / 2;
    const int64_t hh = (h + 1) / 2;
    if (!isPlanar(f)) {
        L.count = 1;
        L.rows[0] = h;
        if (fam == 0x00)
            L.rowBytes[0] = w * channelsOf(f);
        else if (fam == 0x23)
            L.rowBytes[0] = 16 * ((w + 7) / 8); // whole 8-pixel groups: 2 x width when it is a multiple of 8
        else if (fam == 0x01 || (fam >= 0x21 && fam <= 0x26))
            L.rowBytes[0] = 2 * w;
        else
            return false;
        return true;
    }
    // Here the whole code has to match, not just the family; any other planar code falls through
    // to the equal full-size planes below.
    switch (f) {
    case 0x30200013u:
        L.count = 3;
        L.rowBytes[0] = ew; L.rows[0] = h;
        L.rowBytes[1] = L.rowBytes[2] = hw; L.rows[1] = L.rows[2] = h;
        return true;
    case 0x36200013u:
        L.count = 2;
        L.rowBytes[0] = L.rowBytes[1] = ew; L.rows[0] = L.rows[1] = h;
        return true;
    case 0x50200013u:
        L.count = 3;
        L.rowBytes[0] = ew; L.rows[0] = eh;
        L.rowBytes[1] = L.rowBytes[2] = hw; L.rows[1] = L.rows[2] = hh;
        return true;
    case 0x51200013u:
    case 0x52200013u:
        L.count = 2;
        L.rowBytes[0] = ew; L.rows[0] = eh;
        L.rowBytes[1] = ew; L.rows[1] = hh;
        return true;
    // The low nibble says 4 channels, yet there are two planes: three interleaved bytes per pixel,
    // then one byte per pixel. It has to be caught before the nibble is read as a plane count.
    case 0x70700014u:
        L.count = 2;
        L.rowBytes[0] = 3 * w; L.rows[0] = h;
        L.rowBytes[1] = w; L.rows[1] = h;
        return true;
    default:
        break;
    }
    // For the remaining planar codes the low nibble is the number of full-size planes, at most the
    // four that the record can hold.
    const int n = static_cast<int>(channelsOf(f));
    if (n < 1 || n > 4)
        return false;
    L.count = n;
    for (int i = 0; i < n; ++i) {
        L.rowBytes[i] = w;
        L.rows[i] = h;
    }
    return true;
}

// The planes afmImgCpy and afmImgCpyEx copy: row bytes per pixel of plane 0
// and the chroma planes' horizontal and vertical divisors.
struct CopyLayout
{
    int count = 0;
    int groupPixels = 0;            // packed layouts: pixels per group of 2 bytes each
    bool interleavedChroma = false; // plane 1 holds U V pairs, 2 bytes per 2 pixels
    int bytesPerPixel[4] = {};
    int divX[4] = {1, 1, 1, 1};
    int divY[4] = {1, 1, 1, 1};
};

// Matches by family where layoutOf matches whole planar codes. Among plain chunky layouts just the
// three-channel ones are accepted; other channel counts give false, which the copy functions
// report as -101.
bool copyLayoutOf(uint32_t f, CopyLayout& C)
{
    const uint32_t fam = familyOf(f);
    if (!isPlanar(f)) {
        C.count = 1;
        if (fam == 0x00 && channelsOf(f) == 3)
            C.bytesPerPixel[0] = 3;
        else if (fam == 0x01 || isPackedYuv(fam))
            C.bytesPerPixel[0] = 2;
        else
            return false;
        // A packed group is the smallest unit that carries its own chroma: 8 pixels in 16 bytes
        // for 0x23, 2 pixels in 4 bytes for the other packed families.
        if (isPackedYuv(fam))
            C.groupPixels = fam == 0x23 ? 8 : 2;
        return true;
    }
    C.bytesPerPixel[0] = 1;
    switch (fam) {
    case 0x20:
        C.count = 3;
        C.bytesPerPixel[1] = C.bytesPerPixel[2] = 1;
        C.divX[1] = C.divX[2] = 2;
        return true;
    case 0x26:
        C.count = 2;
        C.bytesPerPixel[1] = 1;
        // One byte per pixel is right for even widths, since a U V pair takes 2 bytes for 2
        // pixels; the flag lets the copiers add the second byte of a pair cut by an odd width.
        C.interleavedChroma = true;
        return true;
    case 0x40:
        C.count = 3;
        C.bytesPerPixel[1] = C.bytesPerPixel[2] = 1;
        C.divX[1] = C.divX[2] = 2;
        C.divY[1] = C.divY[2] = 2;
        return true;
    case 0x41:
    case 0x42:
        C.count = 2;
        C.bytesPerPixel[1] = 1;
        C.divY[1] = 2;
        C.interleavedChroma = true;
        return true;
    case 0x60:
        C.count = 2;
        C.bytesPerPixel[0] = 3;
        C.bytesPerPixel[1] = 1;
        return true;
    default:
        break;
    }
    const int n = static_cast<int>(channelsOf(f));
    if (n < 1 || n > 4)
        return false;
    C.count = n;
    for (int i = 0; i < n; ++i)
        C.bytesPerPixel[i] = 1;
    return true;
}

inline uint8_t* row(const AFMImg* img, int i, int64_t y)
{
    return img->plane[i] + y * img->pitch[i];
}

// The check exists in builds with asserts on; with NDEBUG it vanishes, so callers have to keep
// coordinates inside the image themselves. The casts keep the parameters used in that case.
inline void assertInside(const AFMImg* img, int64_t x, int64_t y)
{
    assert(img != nullptr && x >= 0 && y >= 0 && x < img->width && y < img->height);
    (void)img; (void)x; (void)y;
}

// The box average by whole factors fx = srcW / dstW, fy = srcH / dstH of
// interleaved pixels of bpp bytes, each byte on its own: (c x block sum)
// >> 23 with c = (n / 2 + 2^23) / n; a remainder at the right or bottom is
// not read.
void boxReduce(const uint8_t* src, int64_t srcPitch, int64_t srcW, int64_t srcH, uint8_t* dst, int64_t dstPitch,
               int64_t dstW, int64_t dstH, int64_t bpp)
{
    // The target must not be larger than the source in either direction, or n becomes 0 and the
    // next line divides by it; both callers test this first. Reducing width 10 to 4 gives fx = 2,
    // so source columns 8 and 9 are left out.
    const int64_t fx = srcW / dstW, fy = srcH / dstH, n = fx * fy;
    // c is 2^23 / n rounded to the nearest integer, which replaces a division per byte by a
    // multiplication and a shift. For a 3 x 3 block c = 932068, and nine bytes of 255 give 932068
    // x 2295 >> 23 = 255.
    const int64_t c = (n / 2 + 0x800000) / n;
    for (int64_t y = 0; y < dstH; ++y) {
        const uint8_t* s0 = src + y * fy * srcPitch;
        uint8_t* d = dst + y * dstPitch;
        for (int64_t x = 0; x < dstW; ++x)
            for (int64_t b = 0; b < bpp; ++b) {
                int64_t sum = 0;
                for (int64_t j = 0; j < fy; ++j) {
                    const uint8_t* s = s0 + j * srcPitch + x * fx * bpp + b;
                    for (int64_t i = 0; i < fx; ++i)
                        sum += s[i * bpp];
                }
                d[x * bpp + b] = static_cast<uint8_t>((c * sum) >> 23);
            }
    }
}

} // namespace

// Copies the record with its plane pointers, so out shares the pixels of in and must not outlive
// them. The format is read before out->format is written, so out and in may be the same record. A
// null in leaves out as it was.
AFMImg* AFM_TransToInteriorImgFmt(AFMImg* out, const AFMImg* in)
{
    if (out == nullptr || in == nullptr)
        return out;
    *out = *in;
    uint32_t f = in->format;
    switch (in->format) {
    case 17: f = 0x10100011u; break;
    case 18: f = 0x10100012u; break;
    case 19: f = 0x10100013u; break;
    case 20: f = 0x10100014u; break;
    case 35: f = 0x21200013u; break;
    case 51: f = 0x00700013u; break;
    case 52: f = 0x70700014u; break;
    case 291: f = 0x25200013u; break;
    case 307: f = 0x00600013u; break;
    case 547: f = 0x51200013u; break;
    case 563: f = 0x01600013u; break;
    case 803: f = 0x52200013u; break;
    case 1059: f = 0x50200013u; break;
    case 1315: f = 0x30200013u; break;
    case 1571: f = 0x24200013u; break;
    case 1827: f = 0x22200013u; break;
    case 2083: f = 0x00200013u; break;
    case 2339: f = 0x23200013u; break;
    case 2595: f = 0x36200013u; break;
    case 2851: f = 0x10200013u; break;
    // Unlisted codes pass unchanged. The interior codes are among them, so converting a record
    // twice gives the same result as converting it once.
    default: break;
    }
    out->format = f;
    return out;
}

// On -2 and -101 the record is left untouched; on -201 it already has the new format and size, but
// null planes, so releasing it does nothing. Planes that img held before are overwritten without
// being freed, so release them first.
int64_t afmImgCreate(void* mem, AFMImg* img, uint32_t format, int64_t width, int64_t height)
{
    if (img == nullptr)
        return -2;
    // The pitch is stored in 32 bits; limiting the width to an eighth of that range leaves room
    // for rows of several bytes per pixel and for the rounding up of the pitch.
    if (width < 1 || height < 1 || width > std::numeric_limits<int32_t>::max() / 8 ||
        height > std::numeric_limits<int32_t>::max())
        return -2;
    PlaneLayout L;
    if (!layoutOf(format, width, height, L))
        return -101;
    img->format = format;
    img->width = static_cast<int32_t>(width);
    img->height = static_cast<int32_t>(height);
    for (int i = 0; i < 4; ++i) {
        img->plane[i] = nullptr;
        img->pitch[i] = 0;
    }
    int64_t offsets[4] = {};
    int64_t total = 0;
    // Plain chunky layouts multiply their size by the bytes per sample (1 in
    // every code in use).
    const int64_t bps = (!isPlanar(format) && familyOf(format) == 0x00) ? std::max<int64_t>(1, bytesOf(format)) : 1;
    for (int i = 0; i < L.count; ++i) {
        // Rows start on multiples of 4 bytes from the plane's start: 5 pixels of 3 bytes need 15
        // bytes and get a pitch of 16.
        const int64_t pitch = (L.rowBytes[i] + 3) & ~int64_t(3);
        img->pitch[i] = static_cast<int32_t>(pitch);
        offsets[i] = total;
        // Dividing the remaining room by the row count keeps the test itself from overflowing,
        // which a test of the product could not do. Nothing has been allocated yet when it fails.
        if (L.rows[i] != 0 && pitch > (std::numeric_limits<int64_t>::max() / 4 - total) / L.rows[i])
            return -201;
        total += pitch * L.rows[i] * bps;
    }
    // All planes share this one block, one after the other. For 5 x 3 in 0x51200013 plane 0 takes
    // 8 x 4 = 32 bytes and plane 1 takes 8 x 2 = 16, so 48 bytes are allocated and plane[1] starts
    // at 32.
    auto* buf = static_cast<uint8_t*>(MMemAlloc(mem, static_cast<uint64_t>(total)));
    if (buf == nullptr)
        return -201;
    for (int i = 0; i < L.count; ++i)
        img->plane[i] = buf + offsets[i];
    return 0;
}

// Takes a record as afmImgCreate left it: plane[0] must still be the start of the block, so keep
// the original pointer when afmImgOffset moves a record. Clearing plane[0] makes a second call
// harmless, but the other plane pointers stay and point into freed memory.
void afmImgRelease(void* mem, AFMImg* img)
{
    if (img == nullptr || img->plane[0] == nullptr)
        return;
    MMemFree(mem, img->plane[0]);
    img->plane[0] = nullptr;
}

// Copies src into the top left corner of dst, which may be larger and keeps its own size and
// pitches. Formats have to be equal, as nothing is converted.
int64_t afmImgCpy(const AFMImg* src, AFMImg* dst)
{
    if (src == nullptr || dst == nullptr)
        return -1;
    if (src == dst)
        return 0;
    if (src->format != dst->format || dst->width < src->width || dst->height < src->height)
        return -101;
    CopyLayout C;
    if (!copyLayoutOf(src->format, C))
        return -101;
    for (int i = 0; i < C.count; ++i) {
        // Planes are checked as the loop reaches them, so on -1 for a later plane the earlier ones
        // have already been copied.
        if (src->plane[i] == nullptr || dst->plane[i] == nullptr)
            return -1;
        // Every chroma sample and every packed pair of the image, the last
        // ones of an odd width or height included.
        const int64_t cols = (src->width + C.divX[i] - 1) / C.divX[i];
        const int64_t rows = (src->height + C.divY[i] - 1) / C.divY[i];
        // The length comes from the width, not from a pitch, because the pitches may differ. Width
        // 5 gives 3 samples in a halved chroma plane, 6 bytes of interleaved pairs, 12 bytes in
        // 2-pixel groups and 16 bytes in an 8-pixel group.
        int64_t rowBytes = cols * C.bytesPerPixel[i];
        if (C.groupPixels != 0)
            rowBytes = 2 * C.groupPixels * ((src->width + C.groupPixels - 1) / C.groupPixels);
        else if (i == 1 && C.interleavedChroma)
            rowBytes = 2 * ((src->width + 1) / 2);
        afmJImgMemCpy(dst->plane[i], dst->pitch[i], src->plane[i], src->pitch[i], static_cast<uint64_t>(rowBytes),
                      static_cast<uint64_t>(rows));
    }
    return 0;
}

// Copies a w x h block between two positions. It does not clip: a block that leaves either image
// is refused with -2 before a byte is written.
int64_t afmImgCpyEx(const AFMImg* src, int64_t srcX, int64_t srcY, AFMImg* dst, int64_t dstX, int64_t dstY,
                    int64_t w, int64_t h)
{
    if (src == nullptr || dst == nullptr)
        return -1;
    if (src->format != dst->format)
        return -101;
    CopyLayout C;
    if (!copyLayoutOf(src->format, C))
        return -101;
    // Comparing the start with width - w instead of adding start and size avoids overflow for huge
    // arguments. A block wider than the image makes the right side negative, and then every start
    // fails the test.
    if (w < 0 || h < 0 || srcX < 0 || srcY < 0 || dstX < 0 || dstY < 0 || srcX > src->width - w ||
        srcY > src->height - h || dstX > dst->width - w || dstY > dst->height - h)
        return -2;
    // Packed groups cut by the block (a start or size off the group grid)
    // go pixel by pixel, so each pixel's luma lands on its own byte in every
    // byte order; a cut pair's chroma follows its copied pixel.
    if (C.groupPixels != 0 && src->format != 0x24200013u &&
        (srcX % C.groupPixels != 0 || dstX % C.groupPixels != 0 || w % C.groupPixels != 0)) {
        if (src->plane[0] == nullptr || dst->plane[0] == nullptr)
            return -1;
        // The code 0x24200013 is kept out of this loop because afmImgSetPixel has no case for it
        // and would write nothing; its blocks take the byte copy below.
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x)
                afmImgSetPixel(dst, dstX + x, dstY + y, afmImgGetPixel(src, srcX + x, srcY + y));
        return 0;
    }
    for (int i = 0; i < C.count; ++i) {
        if (src->plane[i] == nullptr || dst->plane[i] == nullptr)
            return -1;
        const int64_t bpp = C.bytesPerPixel[i];
        // Positions and sizes divided by the plane's factors; a block that
        // ends at the odd last column (row) of both images also takes the
        // chroma of that last, half-covered pair (block row).
        const int64_t dx = C.divX[i], dy = C.divY[i];
        const bool oddRight = ((srcX + w) & 1) != 0 && srcX + w == src->width && dstX + w == dst->width;
        const bool oddBottom = ((srcY + h) & 1) != 0 && srcY + h == src->height && dstY + h == dst->height;
        const bool interleavedChroma = i == 1 && C.interleavedChroma;
        int64_t rowBytes = (w / dx) * bpp;
        // Example in 0x51200013: w = 3 from column 2 to the end of two images of width 5 gives 3
        // bytes, and the added one completes the second pair, which belongs to column 4 alone.
        if (oddRight && (dx == 2 || interleavedChroma))
            rowBytes += dx == 2 ? bpp : 1; // the last chroma sample, or the pair's second byte
        // A block of 3 rows that reaches the odd bottom of both images takes 3 / 2 + 1 = 2 chroma
        // rows; elsewhere the cut row's chroma is left as it was.
        const int64_t rows = h / dy + (oddBottom && dy == 2 ? 1 : 0);
        // The divisions round down, so an odd start in a halved plane begins at the sample it
        // shares with its left neighbour: srcX = 3 starts at sample 1, which serves pixels 2 and
        // 3.
        const uint8_t* s = src->plane[i] + (srcY / dy) * src->pitch[i] + (srcX / dx) * bpp;
        uint8_t* d = dst->plane[i] + (dstY / dy) * dst->pitch[i] + (dstX / dx) * bpp;
        afmJImgMemCpy(d, dst->pitch[i], s, src->pitch[i], static_cast<uint64_t>(rowBytes), static_cast<uint64_t>(rows));
    }
    return 0;
}

// Moves the plane pointers so that pixel (x, y) becomes (0, 0). Width, height and pitches stay as
// they are, so the caller has to shrink the size, and nothing checks that the point lies inside.
// In packed or paired chroma layouts x has to fall on the group's start, or the bytes change their
// roles: an odd x would begin at the second byte of a pair.
int64_t afmImgOffset(AFMImg* img, int64_t x, int64_t y)
{
    if (img == nullptr)
        return 0;
    const uint32_t f = img->format;
    const uint32_t fam = familyOf(f);
    const int64_t bps = bytesOf(f);
    if (!isPlanar(f)) {
        const int64_t bpp = (fam == 0x01 || isPackedYuv(fam)) ? 2 : (channelsOf(f) == 3 ? 3 : 1);
        img->plane[0] += (x * bpp + y * img->pitch[0]) * bps;
        return 0;
    }
    const int64_t bpp0 = fam == 0x60 ? 3 : 1;
    img->plane[0] += (x * bpp0 + y * img->pitch[0]) * bps;
    // For interleaved pairs cx stays x, because x / 2 pairs of 2 bytes are x bytes again; planes
    // with a single chroma component use x / 2.
    int64_t cx = x, cy = y;
    int n = static_cast<int>(channelsOf(f));
    switch (fam) {
    case 0x20: cx = x / 2; n = 3; break;
    case 0x26: n = 2; break;
    case 0x40: cx = x / 2; cy = y / 2; n = 3; break;
    case 0x41:
    case 0x42: cy = y / 2; n = 2; break;
    case 0x60: n = 2; break;
    default: break;
    }
    for (int i = 1; i < std::min(n, 4); ++i)
        if (img->plane[i] != nullptr)
            img->plane[i] += (cx + cy * img->pitch[i]) * bps;
    return 0;
}

// Gives the same shift as afmImgOffset does for a packed 2-byte layout, without looking at the
// layout in the format code. The bytes-per-sample field of the code still scales it.
int64_t afmImgOffset_YUYV(AFMImg* img, int64_t x, int64_t y)
{
    if (img != nullptr)
        img->plane[0] += (2 * x + y * img->pitch[0]) * bytesOf(img->format);
    return 0;
}

// Writes the same byte to every plane present, chroma included, so a value of 0 is not black in a
// YUV layout.
int64_t afmImgSet(AFMImg* img, uint8_t value)
{
    if (img == nullptr)
        return 0;
    const uint32_t f = img->format;
    if (!isPlanar(f)) {
        // Fills whole rows up to the pitch in one run, padding included. On a record that is a
        // window into a larger image this would also overwrite the pixels beside the window.
        if (img->plane[0] != nullptr)
            MMemSet(img->plane[0], value, static_cast<uint64_t>(int64_t(img->pitch[0]) * img->height));
        return 0;
    }
    const uint32_t fam = familyOf(f);
    // Plane count: 2 for the semi-planar families and the BGR-plus-plane
    // layout (whose low nibble counts channels), else the low nibble.
    int n = (fam == 0x26 || fam == 0x41 || fam == 0x42 || fam == 0x60) ? 2 : static_cast<int>(channelsOf(f));
    n = std::min(n, 4);
    for (int i = 0; i < n; ++i) {
        if (img->plane[i] == nullptr)
            continue;
        int64_t rows = img->height;
        if (i > 0 && fam == 0x40)
            rows = img->height / 2;
        else if (i > 0 && (fam == 0x41 || fam == 0x42))
            rows = (img->height + 1) / 2; // the half-height chroma plane
        MMemSet(img->plane[i], value, static_cast<uint64_t>(int64_t(img->pitch[i]) * rows));
    }
    return 0;
}

AFMRect afmImgRect(int32_t w, int32_t h) { return AFMRect{0, 0, w, h}; }

// Returns the three components as stored, the first in bits 16 to 23, without converting between
// colour spaces. An unlisted format gives 0, which a caller cannot tell from a pixel of value 0.
AFMColor24 afmImgGetPixel(const AFMImg* img, int64_t x, int64_t y)
{
    assertInside(img, x, y);
    const uint8_t* p = row(img, 0, y);
    // Index of the horizontal pair that x belongs to; both pixels of a pair read the same chroma.
    const int64_t k = x / 2;
    auto pack = [](uint32_t a, uint32_t b, uint32_t c) { return (a << 16) | (b << 8) | c; };
    switch (img->format) {
    case 0x00200013u:
    case 0x00400013u:
    case 0x00600013u:
    case 0x00700013u:
    case 0x00800013u:
        return pack(p[3 * x], p[3 * x + 1], p[3 * x + 2]);
    // Grey has no chroma, so the neutral value 0x80 stands in for both components.
    case 0x10100011u:
        return pack(p[x], 0x80, 0x80);
    case 0x10200013u:
    case 0x10400013u:
        return pack(p[x], row(img, 1, y)[x], row(img, 2, y)[x]);
    // Luma on even bytes, chroma between them: x = 5 has k = 2 and reads luma byte 10 and chroma
    // bytes 9 and 11.
    case 0x21200013u:
        return pack(p[2 * x], p[4 * k + 1], p[4 * k + 3]);
    case 0x22200013u:
        return pack(p[2 * x + 1], p[4 * k], p[4 * k + 2]);
    // Groups of 16 bytes hold 8 lumas, then 4 samples of each chroma. For x = 13 the group starts
    // at byte 16, and the bytes read are 21, 26 and 30.
    case 0x23200013u: {
        const uint8_t* g = p + 16 * (x / 8);
        return pack(g[x % 8], g[8 + (x % 8) / 2], g[12 + (x % 8) / 2]);
    }
    // Both lumas of the pair come first and the two chroma bytes after them: x = 5 reads bytes 9,
    // 10 and 11.
    case 0x24200013u:
        return pack(p[4 * k + x % 2], p[4 * k + 2], p[4 * k + 3]);
    // The 4-byte group of 0x21200013 with its halves swapped, so the even pixel's luma lies behind
    // the odd one's: x = 4 reads luma byte 10 and x = 5 reads byte 8.
    case 0x25200013u:
        return pack(p[(x % 2 == 0) ? 4 * k + 2 : 4 * k], p[4 * k + 3], p[4 * k + 1]);
    case 0x30200013u:
        return pack(p[x], row(img, 1, y)[k], row(img, 2, y)[k]);
    case 0x36200013u:
        return pack(p[x], row(img, 1, y)[2 * k], row(img, 1, y)[2 * k + 1]);
    case 0x50200013u:
        return pack(p[x], row(img, 1, y / 2)[k], row(img, 2, y / 2)[k]);
    case 0x51200013u:
        return pack(p[x], row(img, 1, y / 2)[2 * k], row(img, 1, y / 2)[2 * k + 1]);
    // Same planes as 0x51200013 with the two bytes of each pair in the other order.
    case 0x52200013u:
        return pack(p[x], row(img, 1, y / 2)[2 * k + 1], row(img, 1, y / 2)[2 * k]);
    default:
        return 0;
    }
}

// The inverse of afmImgGetPixel, but 0x10400013 and 0x24200013 can be read and not written: they
// fall to the default and the call does nothing. Where chroma is shared, writing one pixel also
// changes the chroma of its neighbours, two pixels in a pair or four in the half-height layouts,
// and the last write wins.
void afmImgSetPixel(AFMImg* img, int64_t x, int64_t y, AFMColor24 v)
{
    assertInside(img, x, y);
    uint8_t* p = row(img, 0, y);
    const int64_t k = x / 2;
    const auto c0 = static_cast<uint8_t>(v >> 16), c1 = static_cast<uint8_t>(v >> 8), c2 = static_cast<uint8_t>(v);
    switch (img->format) {
    case 0x00200013u:
    case 0x00400013u:
    case 0x00600013u:
    case 0x00700013u:
    case 0x00800013u:
        p[3 * x] = c0; p[3 * x + 1] = c1; p[3 * x + 2] = c2;
        return;
    case 0x10100011u:
        p[x] = c0;
        return;
    case 0x10200013u:
        p[x] = c0; row(img, 1, y)[x] = c1; row(img, 2, y)[x] = c2;
        return;
    case 0x21200013u:
        p[2 * x] = c0; p[4 * k + 1] = c1; p[4 * k + 3] = c2;
        return;
    case 0x22200013u:
        p[2 * x + 1] = c0; p[4 * k] = c1; p[4 * k + 2] = c2;
        return;
    case 0x23200013u: {
        uint8_t* g = p + 16 * (x / 8);
        g[x % 8] = c0; g[8 + (x % 8) / 2] = c1; g[12 + (x % 8) / 2] = c2;
        return;
    }
    case 0x25200013u:
        p[(x % 2 == 0) ? 4 * k + 2 : 4 * k] = c0; p[4 * k + 3] = c1; p[4 * k + 1] = c2;
        return;
    case 0x30200013u:
        p[x] = c0; row(img, 1, y)[k] = c1; row(img, 2, y)[k] = c2;
        return;
    case 0x36200013u:
        p[x] = c0; row(img, 1, y)[2 * k] = c1; row(img, 1, y)[2 * k + 1] = c2;
        return;
    case 0x50200013u:
        p[x] = c0; row(img, 1, y / 2)[k] = c1; row(img, 2, y / 2)[k] = c2;
        return;
    case 0x51200013u:
        p[x] = c0; row(img, 1, y / 2)[2 * k] = c1; row(img, 1, y / 2)[2 * k + 1] = c2;
        return;
    case 0x52200013u:
        p[x] = c0; row(img, 1, y / 2)[2 * k + 1] = c1; row(img, 1, y / 2)[2 * k] = c2;
        return;
    default:
        return;
    }
}

// Reads the stored luma and does not compute one from colour: 0x00200013 yields its first byte,
// while a format such as 0x00700013 yields 0.
uint32_t afmImgGetY(const AFMImg* img, int64_t x, int64_t y)
{
    assertInside(img, x, y);
    const uint8_t* p = row(img, 0, y);
    const int64_t k = x / 2;
    switch (img->format) {
    case 0x00200013u: return p[3 * x];
    case 0x10100011u:
    case 0x10200013u:
    case 0x30200013u:
    case 0x36200013u:
    case 0x50200013u:
    case 0x51200013u:
    case 0x52200013u: return p[x];
    case 0x21200013u: return p[2 * x];
    case 0x22200013u: return p[2 * x + 1];
    case 0x24200013u: return p[4 * k + x % 2];
    case 0x25200013u: return p[(x % 2 == 0) ? 4 * k + 2 : 4 * k];
    default: return 0;
    }
}

// The 0x21200013 case of afmImgGetPixel without the switch; the format is not checked, so the
// caller has to know the layout.
AFMColor24 afmImgGetPixel_YUYV(const AFMImg* img, int64_t x, int64_t y)
{
    assertInside(img, x, y);
    const uint8_t* p = row(img, 0, y);
    const int64_t k = x / 2;
    return (uint32_t(p[2 * x]) << 16) | (uint32_t(p[4 * k + 1]) << 8) | p[4 * k + 3];
}

void afmImgSetPixel_YUYV(AFMImg* img, int64_t x, int64_t y, AFMColor24 v)
{
    assertInside(img, x, y);
    uint8_t* p = row(img, 0, y);
    const int64_t k = x / 2;
    p[2 * x] = static_cast<uint8_t>(v >> 16);
    p[4 * k + 1] = static_cast<uint8_t>(v >> 8);
    p[4 * k + 3] = static_cast<uint8_t>(v);
}

// Mode 3 averages whole blocks, mode 1 mixes each block's peak with its centre, mode 0 takes the
// nearest pixel. Modes 1 and 3 work when neither side grows; with a growing side just mode 0
// writes anything. Other combinations return 0 and leave dst unchanged. At equal sizes every mode
// is a plain copy.
int64_t afmGrayResize(const uint8_t* src, int64_t srcPitch, int64_t srcW, int64_t srcH, uint8_t* dst,
                      int64_t dstPitch, int64_t dstW, int64_t dstH, uint32_t mode)
{
    if (src == nullptr || dst == nullptr || srcW < 0 || srcH < 0 || dstW < 0 || dstH < 0)
        return -2;
    if (dstW == 0 || dstH == 0)
        return 0;
    if (srcW == dstW && srcH == dstH) {
        afmJImgMemCpy(dst, dstPitch, src, srcPitch, static_cast<uint64_t>(dstW), static_cast<uint64_t>(dstH));
        return 0;
    }
    auto nearest = [&] {
        for (int64_t y = 0; y < dstH; ++y) {
            // Truncation picks the source row: from 2 rows to 5 the target rows read 0, 0, 0, 1,
            // 1.
            const uint8_t* s = src + (y * srcH / dstH) * srcPitch;
            uint8_t* d = dst + y * dstPitch;
            for (int64_t x = 0; x < dstW; ++x)
                d[x] = s[x * srcW / dstW];
        }
    };
    if (srcW >= dstW && srcH >= dstH) {
        if (mode == 3) {
            boxReduce(src, srcPitch, srcW, srcH, dst, dstPitch, dstW, dstH, 1);
        } else if (mode == 1) {
            for (int64_t y = 0; y < dstH; ++y) {
                // The block limits follow the exact ratio, so neighbouring blocks meet and no
                // source row is dropped, unlike in boxReduce: 5 rows to 2 give the blocks 0 to 2
                // and 2 to 5, the end exclusive. As the source is at least as large, each block
                // has a pixel.
                const int64_t r0 = srcH * y / dstH, r1 = std::min(srcH, srcH * (y + 1) / dstH);
                uint8_t* d = dst + y * dstPitch;
                for (int64_t x = 0; x < dstW; ++x) {
                    const int64_t c0 = srcW * x / dstW, c1 = std::min(srcW, srcW * (x + 1) / dstW);
                    // Averaging the peak with the centre keeps a thin bright line visible that
                    // plain sampling could miss: a peak of 200 with a centre of 100 gives 150, and
                    // with a centre of 0 still 100.
                    int peak = 0;
                    for (int64_t j = r0; j < r1; ++j)
                        for (int64_t i = c0; i < c1; ++i)
                            peak = std::max<int>(peak, src[j * srcPitch + i]);
                    // The centre of the block, kept inside the source.
                    const int64_t cy = std::min(srcH - 1, (r0 + r1) / 2), cx = std::min(srcW - 1, (c0 + c1) / 2);
                    d[x] = static_cast<uint8_t>((peak + src[cy * srcPitch + cx]) / 2);
                }
            }
        } else if (mode == 0) {
            nearest();
        }
        return 0;
    }
    // An empty source has no pixel to repeat. The branch above needs no such test, because there
    // the source is at least as large as the non-empty target.
    if (mode == 0 && srcW > 0 && srcH > 0)
        nearest();
    return 0;
}

// Grey to grey goes to afmGrayResize with its modes. For other formats mode matters in two
// reductions: the box average of 0x00700013 and the direct sampling of 0x21200013. Further
// reductions take the nearest pixel, and if either side grows the result is interpolated. Formats
// may differ, but components are carried over unconverted.
int64_t afmImgResize(const AFMImg* src, AFMImg* dst, uint32_t mode)
{
    if (src == nullptr || dst == nullptr || src->plane[0] == nullptr || dst->plane[0] == nullptr)
        return -1;
    if (src->width < 1 || src->height < 1 || dst->width < 1 || dst->height < 1)
        return -2;
    if (src->format == 0x10100011u && dst->format == 0x10100011u)
        return afmGrayResize(src->plane[0], src->pitch[0], src->width, src->height, dst->plane[0], dst->pitch[0],
                             dst->width, dst->height, mode);
    const int64_t sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
    if (dw <= sw && dh <= sh) {
        if (src->format == 0x00700013u && dst->format == 0x00700013u && mode == 3) {
            // The grey box average per colour byte.
            boxReduce(src->plane[0], src->pitch[0], sw, sh, dst->plane[0], dst->pitch[0], dw, dh, 3);
            return 0;
        }
        if (src->format == 0x21200013u && dst->format == 0x21200013u && mode == 0) {
            // Source steps in 16.16 fixed point. Reducing width 8 to 4 gives gx = 131072, that is
            // 2 pixels: target pair 0 takes the lumas of columns 0 and 2, and the chroma of the
            // macro-pixel that holds column 2.
            const int64_t gx = (sw << 16) / dw, gy = (sh << 16) / dh;
            for (int64_t i = 0; i < dh; ++i) {
                const uint8_t* s = src->plane[0] + ((i * gy) >> 16) * src->pitch[0];
                uint8_t* d = dst->plane[0] + i * dst->pitch[0];
                for (int64_t k = 0; 2 * k < dw; ++k) {
                    const int64_t x0 = (2 * k * gx) >> 16;
                    // At an odd target width the last round has 2k + 1 equal to dw, and the step
                    // would reach the source width: from 6 to 3 it gives 6, held at 5.
                    const int64_t x1 = std::min(sw - 1, ((2 * k + 1) * gx) >> 16);
                    const uint8_t* m = s + 4 * (x1 / 2);
                    if (2 * k + 1 < dw) {
                        d[4 * k] = s[2 * x0];
                        d[4 * k + 1] = m[1];
                        d[4 * k + 2] = s[2 * x1];
                        d[4 * k + 3] = m[3];
                    } else {
                        // The last chroma byte, 4k + 3, lies past the 2 x dw bytes of the row, in
                        // the space the rounded pitch provides: width 3 uses 6 bytes, has a pitch
                        // of 8 and is written at byte 7. Byte 4k + 2 is not touched.
                        d[4 * k] = s[2 * x0]; // a last lone pixel: its own macro-pixel's chroma
                        d[4 * k + 1] = s[4 * (x0 / 2) + 1];
                        d[4 * k + 3] = s[4 * (x0 / 2) + 3];
                    }
                }
            }
            return 0;
        }
        for (int64_t y = 0; y < dh; ++y)
            for (int64_t x = 0; x < dw; ++x)
                afmImgSetPixel(dst, x, y, afmImgGetPixel(src, x * sw / dw, y * sh / dh));
        return 0;
    }
    // Walks over the source pixels and fills the target cell of each. A cell ends where the next
    // begins, so the target is covered without gaps or overlap: width 2 to 5 gives cells of 2 and
    // 3 columns.
    for (int64_t e = 0; e < sh; ++e) {
        const int64_t y0 = e * dh / sh, y1 = (e + 1) * dh / sh, H = y1 - y0;
        for (int64_t i = 0; i < sw; ++i) {
            const int64_t x0 = i * dw / sw, x1 = (i + 1) * dw / sw, W = x1 - x0;
            // When one side grows while the other shrinks, some cells are empty. They have to be
            // skipped, as W x H is the divisor below.
            if (W <= 0 || H <= 0)
                continue;
            // The last column and row have no further neighbour and use themselves, which makes
            // their cells flat in that direction.
            const int64_t i1 = std::min(i + 1, sw - 1), e1 = std::min(e + 1, sh - 1);
            const AFMColor24 L = afmImgGetPixel(src, i, e), T = afmImgGetPixel(src, i1, e);
            const AFMColor24 O = afmImgGetPixel(src, i, e1), U = afmImgGetPixel(src, i1, e1);
            for (int64_t dy = 0; dy < H; ++dy)
                for (int64_t dx = 0; dx < W; ++dx) {
                    AFMColor24 out = 0;
                    for (int c = 16; c >= 0; c -= 8) {
                        const int64_t l = (L >> c) & 0xFF, t = (T >> c) & 0xFF, o = (O >> c) & 0xFF,
                                      u = (U >> c) & 0xFF;
                        // Bilinear interpolation in integers between the cell's pixel and its
                        // right, lower and diagonal neighbours. With W = 4, H = 1, l = 10 and t =
                        // 50 the offset dx = 1 gives (40 + 40) / 4 = 20. As dx < W and dy < H, the
                        // result stays between the four values and fits a byte.
                        const int64_t v = (l * W * H + (t - l) * H * dx + (o - l) * W * dy + (l + u - o - t) * dx * dy) /
                                          (W * H);
                        out |= static_cast<uint32_t>(v & 0xFF) << c;
                    }
                    afmImgSetPixel(dst, x0 + dx, y0 + dy, out);
                }
        }
    }
    return 0;
}

// Draws an outline whose lines extend t pixels to both sides, 2t + 1 in all; t = 0 gives single
// lines. Right and bottom are exclusive, so those lines run at r - 1 and b - 1. Parts outside the
// image are clipped.
int64_t afmDrawRectInImage(AFMImg* img, const AFMRect* rect, AFMColor24 colour, int64_t t)
{
    if (img == nullptr || rect == nullptr || img->plane[0] == nullptr || t < 0)
        return -2;
    const int64_t W = img->width, H = img->height;
    auto put = [&](int64_t x, int64_t y) {
        if (x >= 0 && y >= 0 && x < W && y < H)
            afmImgSetPixel(img, x, y, colour);
    };
    const int64_t l = rect->left, r = rect->right, tp = rect->top, b = rect->bottom;
    for (int64_t line : {tp, b - 1})
        for (int64_t y = std::max<int64_t>(0, line - t); y <= std::min(H - 1, line + t); ++y)
            for (int64_t x = std::max<int64_t>(0, l); x < std::min(W, r); ++x)
                put(x, y);
    // Neither pair of lines is lengthened by t, so with t > 0 the outer corners stay open: with
    // left = top = 10 and t = 1, pixel (9, 9) is not painted.
    for (int64_t col : {l, r - 1})
        for (int64_t x = std::max<int64_t>(0, col - t); x <= std::min(W - 1, col + t); ++x)
            for (int64_t y = std::max<int64_t>(0, tp); y < std::min(H, b); ++y)
                put(x, y);
    return 0;
}

// Paints a filled disc of the pixels nearer than r. The comparison is strict: r = 0 paints
// nothing, r = 1 the centre alone and r = 2 a 3 x 3 square. The upper limit on r keeps the squares
// within 64 bits.
int64_t afmDrawPointInImage(AFMImg* img, const __tag_point* c, AFMColor24 colour, int64_t r)
{
    if (img == nullptr || c == nullptr || img->plane[0] == nullptr || r < 0 || r > (int64_t(1) << 30))
        return -2;
    for (int64_t y = std::max<int64_t>(0, c->y - r); y <= std::min<int64_t>(img->height - 1, c->y + r); ++y)
        for (int64_t x = std::max<int64_t>(0, c->x - r); x <= std::min<int64_t>(img->width - 1, c->x + r); ++x)
            if ((x - c->x) * (x - c->x) + (y - c->y) * (y - c->y) < r * r)
                afmImgSetPixel(img, x, y, colour);
    return 0;
}

// Paints an outline, not a filled shape: each pixel is turned into the ellipse's own axes, u along
// a and v along b, and kept when u²/a² + v²/b² is close to 1.
int64_t afmDrawEllipseInImage(AFMImg* img, const AFMEllipse* e, AFMColor24 colour)
{
    if (img == nullptr || e == nullptr || img->plane[0] == nullptr || e->a <= 0 || e->b <= 0 ||
        e->a > (1 << 20) || e->b > (1 << 20))
        return -2;
    const float phi = static_cast<float>(e->angleDegrees % 360) * 3.1415927f / 180.0f;
    const float cs = afmFCOS(phi), sn = afmFSIN(phi);
    // No point of the ellipse is farther from its centre than the longer half-axis, so a square of
    // this half-size holds it at every angle.
    const int64_t R = std::max(e->a, e->b);
    const double a2 = double(e->a) * e->a, b2 = double(e->b) * e->b;
    for (int64_t y = std::max<int64_t>(0, e->cy - R); y <= std::min<int64_t>(img->height - 1, e->cy + R); ++y)
        for (int64_t x = std::max<int64_t>(0, e->cx - R); x <= std::min<int64_t>(img->width - 1, e->cx + R); ++x) {
            const float dx = static_cast<float>(x - e->cx), dy = static_cast<float>(y - e->cy);
            const float u = dx * cs + dy * sn, v = dx * sn - dy * cs;
            const double q = (double(v) * v * a2 + double(u) * u * b2) / (a2 * b2);
            // The band is relative, so the line grows with the ellipse: at a = b = 100 it begins
            // about 5 pixels inside the curve.
            if (q >= 0.9 && q <= 1.1)
                afmImgSetPixel(img, x, y, colour);
        }
    return 0;
}

// Both ends have to lie inside the image, otherwise -1202 and nothing is drawn; just the thickness
// is clipped. Two equal points draw nothing and return 0.
int64_t afmDrawLineInImage(AFMImg* img, const __tag_point* p0, const __tag_point* p1, AFMColor24 colour, int64_t t)
{
    if (img == nullptr || p0 == nullptr || p1 == nullptr || img->plane[0] == nullptr || t < 0)
        return -2;
    const int64_t W = img->width, H = img->height;
    auto inside = [&](const __tag_point* p) { return p->x >= 0 && p->y >= 0 && p->x < W && p->y < H; };
    if (!inside(p0) || !inside(p1))
        return -1202;
    const int64_t x0 = p0->x, y0 = p0->y, x1 = p1->x, y1 = p1->y;
    if (x0 == x1 && y0 == y1)
        return 0;
    // Stepping along the longer direction leaves no gaps. As the points differ, that direction has
    // a non-zero length, which the division below depends on.
    const bool xMajor = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
    const bool grey1 = (t == 0 && img->format == 0x10100011u);
    // Major coordinate a from the smaller to the larger end; minor c by the
    // truncating interpolation.
    const int64_t a0 = xMajor ? x0 : y0, a1 = xMajor ? x1 : y1;
    const int64_t b0 = xMajor ? y0 : x0, b1 = xMajor ? y1 : x1;
    const int64_t minorLimit = xMajor ? H : W;
    for (int64_t a = std::min(a0, a1); a <= std::max(a0, a1); ++a) {
        // From (0, 0) to (4, 2) the columns 0 to 4 give the rows 0, 0, 1, 1, 2. If the line runs
        // backwards, numerator and denominator are both negative and the quotient is the same. c
        // stays between the two ends, hence inside the image, so the direct grey write needs no
        // clipping.
        const int64_t c = ((a - a0) * (b1 - b0) + b0 * (a1 - a0)) / (a1 - a0);
        if (grey1) {
            const int64_t x = xMajor ? a : c, y = xMajor ? c : a;
            img->plane[0][y * img->pitch[0] + x] = static_cast<uint8_t>(colour >> 16);
            continue;
        }
        // The thickness is laid along the minor axis, 2t + 1 pixels per step, so a diagonal line
        // is thinner across than a level one. The ends are not extended.
        for (int64_t m = std::max<int64_t>(0, c - t); m <= std::min(minorLimit - 1, c + t); ++m)
            afmImgSetPixel(img, xMajor ? a : m, xMajor ? m : a, colour);
    }
    return 0;
}

// Finds the smallest rectangle around the pixels that differ from background, right and bottom
// exclusive: a single such pixel at (3, 5) gives 3, 5, 4, 6. An empty rectangle of zeros means no
// such pixel, or an image that is null or not in 0x00700013.
AFMRect afmImgGetValidRect(const AFMImg* img, AFMColor24 background)
{
    AFMRect r{0, 0, 0, 0};
    if (img == nullptr || img->format != 0x00700013u || img->plane[0] == nullptr)
        return r;
    int32_t l = img->width, t = img->height, rt = -1, b = -1;
    for (int32_t y = 0; y < img->height; ++y)
        for (int32_t x = 0; x < img->width; ++x)
            if (afmImgGetPixel(img, x, y) != (background & 0xFFFFFFu)) {
                l = std::min(l, x); rt = std::max(rt, x);
                t = std::min(t, y); b = std::max(b, y);
            }
    if (rt < 0)
        return r;
    return AFMRect{l, t, rt + 1, b + 1};
}

// Builds a table in which entry (x, y) is the sum of all samples above and left of it. It needs
// height + 1 rows of stride elements, not bytes, with a leading row and column of zeros; sqsum,
// the same for squares, may be null. Any other type returns 0 without writing.
int64_t afmIntegral(const uint8_t* src, uint32_t srcPitch, uint32_t type, uint16_t* sum, int32_t* sqsum,
                    uint32_t stride, uint32_t width, uint32_t height)
{
    if (src == nullptr || sum == nullptr || uint64_t(stride) < uint64_t(width) + 1)
        return -2;
    if (type != kAFMTypeU8 && type != kAFMTypeS8)
        return 0;
    const bool sgn = (type == kAFMTypeS8);
    for (uint32_t x = 0; x <= width; ++x) {
        sum[x] = 0;
        if (sqsum)
            sqsum[x] = 0;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + uint64_t(y) * srcPitch;
        uint16_t* prev = sum + uint64_t(y) * stride;
        uint16_t* cur = prev + stride;
        cur[0] = 0;
        uint32_t run = 0;
        int32_t* qprev = sqsum ? sqsum + uint64_t(y) * stride : nullptr;
        int32_t* qcur = qprev ? qprev + stride : nullptr;
        uint32_t qrun = 0;
        if (qcur)
            qcur[0] = 0;
        for (uint32_t x = 0; x < width; ++x) {
            const int32_t v = sgn ? int32_t(int8_t(s[x])) : int32_t(s[x]);
            run += static_cast<uint32_t>(v);
            // Sums wrap at 65536. Differences between entries remain right modulo 65536, so a
            // window's sum comes out correctly as long as that sum itself fits 16 bits.
            cur[x + 1] = static_cast<uint16_t>(prev[x + 1] + run);
            if (qcur) {
                qrun += static_cast<uint32_t>(v * v);
                // Adding as unsigned makes a large table wrap in a defined way, where signed
                // addition would overflow.
                qcur[x + 1] = static_cast<int32_t>(static_cast<uint32_t>(qprev[x + 1]) + qrun);
            }
        }
    }
    return 0;
}

// Replaces each pixel by the mean of a k x k window, taking pixels beyond the border as 0, so
// edges darken. A k of 0 or larger than the image returns 0 and leaves dst as it was. The source
// is copied before dst is written, so both may be the same buffer.
int64_t afmSmoothBlock(void* mem, const uint8_t* src, uint32_t srcPitch, uint32_t srcType, uint8_t* dst,
                       uint32_t dstPitch, uint32_t dstType, uint32_t width, uint32_t height, uint32_t k)
{
    if (width < k || k == 0 || k > height)
        return 0;
    // The limit comes from the 16-bit table: 16 x 16 x 255 = 65280 still fits, while 17 x 17 x 255
    // = 73695 would not.
    if (k > 16)
        return -2;
    if (src == nullptr || dst == nullptr)
        return -2;
    if (dstType != kAFMTypeU8 || (srcType != kAFMTypeU8 && srcType != kAFMTypeS8))
        return 0;
    const uint64_t pw = uint64_t(width) + k, ph = uint64_t(height) + k;
    const uint64_t ppitch = (pw + 3) & ~uint64_t(3);
    // Rounding pw + 4 down to a multiple of 4 gives at least pw + 1, the smallest stride
    // afmIntegral accepts.
    const uint64_t stride = (pw + 4) & ~uint64_t(3);
    auto* pad = static_cast<uint8_t*>(MMemAlloc(mem, ppitch * ph));
    if (pad == nullptr)
        return -201;
    auto* ii = static_cast<uint16_t*>(MMemAlloc(mem, stride * (ph + 1) * sizeof(uint16_t)));
    if (ii == nullptr) {
        MMemFree(mem, pad);
        return -201;
    }
    MMemSet(pad, 0, ppitch * ph);
    // Shifting the image by k / 2 centres the window: for k = 3 the output at x covers the source
    // columns x - 1 to x + 1, for k = 4 the columns x - 2 to x + 1.
    afmJImgMemCpy(pad + (k / 2) * ppitch + k / 2, int64_t(ppitch), src, srcPitch, width, height);
    afmIntegral(pad, static_cast<uint32_t>(ppitch), srcType, ii, nullptr, static_cast<uint32_t>(stride),
                static_cast<uint32_t>(pw), static_cast<uint32_t>(ph));
    // Both types are one byte without fraction bits: shift 0.
    const int shift = 0;
    // For a power of two s becomes its exponent and the mean is an exact shift: k = 4 gives s = 2
    // and divides by 16 with a shift of 4. Otherwise s stays -1 and selects the multiplication by
    // h.
    int s = -1;
    if ((k & (k - 1)) == 0)
        for (s = 0; (1u << s) != k; ++s) {
        }
    // The reciprocal is truncated, so the result rounds down: k = 3 gives h = 932067, and a window
    // of nine 255s, sum 2295, yields 254.
    const uint32_t h = 0x800000u / ((k * k) << shift);
    for (uint32_t y = 0; y < height; ++y) {
        const uint16_t* top = ii + uint64_t(y) * stride;
        const uint16_t* bot = ii + (uint64_t(y) + k) * stride;
        uint8_t* d = dst + uint64_t(y) * dstPitch;
        for (uint32_t x = 0; x < width; ++x) {
            // The cast brings the difference back into 16 bits after the table has wrapped: sums
            // of 65600 and 65500 are stored as 64 and 65500, and 64 - 65500 becomes 100 again.
            const uint32_t win = static_cast<uint16_t>(bot[x + k] - bot[x] - top[x + k] + top[x]);
            d[x] = static_cast<uint8_t>(s >= 0 ? (win >> (2 * s + shift)) : ((uint64_t(h) * win) >> 23));
        }
    }
    MMemFree(mem, ii);
    MMemFree(mem, pad);
    return 0;
}
