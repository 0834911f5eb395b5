/*
 * Manages images held either as one interleaved buffer or as separate planes, and runs the 8-bit
 * arithmetic and channel moves that work on them. SLDImgCreate fills only the chunky view of a
 * planar image; SLDImgChunky2Plannar later derives the plane pointers and pitches from it, and
 * SLDImgCpy and SLDImgOffset call it themselves. planarKind, planeCount and planeSize sort a
 * format code into a layout, so a new layout must be taught to them before the image functions
 * accept it. The arithmetic and Access functions take bare pointers and pitches instead of an
 * SLDImg, and the caller must pass windows that lie inside its buffers.
 */
#include "engines/denoise/SLDImg.h"

#include "engines/denoise/SLDWord.h"

#include <cstring>

namespace {

// Indexed by the public code minus one. A zero entry marks a public code without an interior
// layout, here codes 3, 5 and 11, and reads the same as the 0 returned for a code out of range.
const uint32_t kPublicToInterior[14] = {
    0x00500013, 0x21000013, 0, 0x00000013, 0, 0x00002023, 0x00200013,
    0x51000013, 0x30000013, 0x50000013, 0, 0x20000013, 0x22000013, 0x52800013,
};

inline int32_t clampI8(int32_t v) { return v < -128 ? -128 : (v > 127 ? 127 : v); }
inline int32_t clampU8(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Samples per pixel of a chunky layout, 0 when the layout is not chunky or
// not handled.
int32_t chunkyPixelSamples(uint32_t f)
{
    if (SLDFmtPlanar(f))
        return 0;
    const uint32_t top = SLDFmtTopByte(f);
    // Every channel is stored for every pixel here, so the samples per pixel equal the channel
    // count.
    if (top == 0x00)
        return static_cast<int32_t>(SLDFmtChannels(f));
    if (top == 0x01 && SLDFmtChannels(f) == 3)
        return 2;
    // Two neighbouring pixels share one U and one V, so a pair takes four samples and each pixel
    // counts as two.
    if (SLDFmtIsPacked422(f))
        return 2;
    return 0;
}

// kThreeFull has chroma at full size, kI420 has two chroma planes halved both ways, and kSemi has
// one plane of interleaved chroma. kNotPlanar sends the caller to the chunky path, while
// kUnsupportedPlanar must end in SLD_ERR_FORMAT.
enum PlanarKind { kNotPlanar, kOnePlane, kThreeFull, kI420, kSemi, kUnsupportedPlanar };

PlanarKind planarKind(uint32_t f)
{
    if (!SLDFmtPlanar(f))
        return kNotPlanar;
    if (SLDFmtChannels(f) == 1)
        return kOnePlane;
    if (SLDFmtChannels(f) != 3)
        return kUnsupportedPlanar;
    if (SLDFmtFamily(f) == 0)
        return kThreeFull;
    // This compares the whole code, so a format that differs from SLD_IFMT_I420 in any bit goes on
    // to the semi-planar test or is refused.
    if (f == SLD_IFMT_I420)
        return kI420;
    if (SLDFmtIsSemiPlanar(f))
        return kSemi;
    // The three-plane 4:2:2 layout is refused.
    return kUnsupportedPlanar;
}

// Gives 0 for kNotPlanar and kUnsupportedPlanar, so a loop over the planes does nothing for them.
int32_t planeCount(PlanarKind k)
{
    switch (k) {
    case kOnePlane: return 1;
    case kThreeFull: return 3;
    case kI420: return 3;
    case kSemi: return 2;
    default: return 0;
    }
}

// Plane sizes in samples.
void planeSize(PlanarKind k, int32_t i, int32_t w, int32_t h, int32_t* pw, int32_t* ph)
{
    *pw = w;
    *ph = h;
    if (i == 0)
        return;
    // Halving rounds down: a 5x5 I420 image has 2x2 chroma planes. The semi-planar chroma plane
    // keeps the full width because its rows hold a U and a V sample for each two pixels; only its
    // height is halved.
    if (k == kI420) {
        *pw = w / 2;
        *ph = h / 2;
    } else if (k == kSemi) {
        *ph = h / 2;
    }
}

} // namespace

uint32_t SL_MapImgFormat(uint32_t publicCode)
{
    // The range test must come before the table is read, since the index is the code minus one and
    // code 0 would wrap to a huge unsigned value.
    if (publicCode < 1 || publicCode > 14)
        return 0;
    return kPublicToInterior[publicCode - 1];
}

uint32_t SL_MapImgFormatToExterior(uint32_t interiorCode)
{
    // Without this test, 0 would match the first empty table entry and come back as public code 3.
    if (interiorCode == 0)
        return 0;
    for (uint32_t i = 0; i < 14; ++i)
        if (kPublicToInterior[i] == interiorCode)
            return i + 1;
    return 0;
}

// ---------------------------------------------------------------- images

int32_t SLDImgCreate(SLDMemCtx mem, SLDImg* img, uint32_t format, int32_t width, int32_t height)
{
    // A bad argument returns before the image is touched. Past this point the struct is cleared,
    // which drops any buffer pointer it held without freeing it, so an image in use must be
    // released first.
    if (!img || width <= 0 || height <= 0)
        return SLD_ERR_ARG;
    std::memset(img, 0, sizeof(SLDImg));
    const int32_t b = static_cast<int32_t>(SLDFmtBytes(format));
    if (b < 1 || b > 2)
        return SLD_ERR_FORMAT;
    size_t bytes = 0;
    int32_t pitch = 0;
    const PlanarKind kind = planarKind(format);
    if (kind == kNotPlanar) {
        const int32_t k = chunkyPixelSamples(format);
        if (k == 0)
            return SLD_ERR_FORMAT;
        // The pitch counts samples, not bytes; the sample size b is multiplied in separately. A
        // two-sample layout 100 pixels wide asks alignMemLength for a row of 200.
        pitch = alignMemLength(width * k);
        bytes = static_cast<size_t>(height) * pitch * b;
    } else {
        if (kind == kUnsupportedPlanar)
            return SLD_ERR_FORMAT;
        const int32_t planes = planeCount(kind);
        // The first chroma plane must be a multiple of four samples wide. For I420 that tests
        // width / 2: a width of 12 gives 6 and is refused, a width of 16 gives 8 and passes. A
        // one-plane image has no such limit.
        if (planes > 1) {
            int32_t cw = 0, ch = 0;
            planeSize(kind, 1, width, height, &cw, &ch);
            if (cw % 4 != 0)
                return SLD_ERR_SIZE;
        }
        pitch = alignMemLength(width);
        for (int32_t i = 0; i < planes; ++i) {
            int32_t pw = 0, ph = 0;
            planeSize(kind, i, width, height, &pw, &ph);
            // The row length of each plane is rounded by alignMemLength on its own, so the total
            // can exceed the tightly packed size that SLDImgChunky2Plannar uses for the
            // three-plane layouts.
            bytes += static_cast<size_t>(ph) * alignMemLength(pw) * b;
        }
    }
    auto* buf = static_cast<uint8_t*>(memAllocEx(mem, bytes ? bytes : 1));
    if (!buf)
        return SLD_ERR_MEMORY;
    std::memset(buf, 0, bytes);
    // The fields are filled in only once the allocation has succeeded, so on the error returns
    // above the image stays zeroed. For planar formats the plane pointers are still null here and
    // are set by SLDImgChunky2Plannar.
    img->width = width;
    img->height = height;
    img->format = format;
    img->c.pitch = pitch;
    img->c.data = buf;
    return SLD_OK;
}

// Gives back the pointer the image holds now, which must be the start of a block from the same
// memory context. An image set up by SLDImgWrap points at the caller's memory, and one moved by
// SLDImgOffset no longer holds the start of its block.
void SLDImgRelease(SLDMemCtx mem, SLDImg* img)
{
    if (!img)
        return;
    // A planar view keeps the buffer in plane 0.
    uint8_t* buf = (SLDFmtPlanar(img->format) && img->p.plane[0]) ? img->p.plane[0] : img->c.data;
    memFreeEx(mem, buf);
    // Both views are cleared so that no stale pointer survives; the size and format fields keep
    // their values.
    img->c.data = nullptr;
    img->p.plane[0] = img->p.plane[1] = img->p.plane[2] = img->p.plane[3] = nullptr;
}

// Fills in plane pointers and pitches from the single buffer in the chunky view. Nothing in the
// pixel data moves. Calling it again is harmless, because an image that already has plane 0 keeps
// its pointers, and a chunky format is returned unchanged with SLD_OK.
int32_t SLDImgChunky2Plannar(SLDImg* img)
{
    if (!img)
        return SLD_ERR_ARG;
    const uint32_t f = img->format;
    const PlanarKind kind = planarKind(f);
    if (kind == kNotPlanar)
        return SLD_OK;
    if (kind == kUnsupportedPlanar)
        return SLD_ERR_FORMAT;
    // Planes are already set, by an earlier call or by SLDImgWrap. Recomputing them would lose the
    // caller's own planes or an offset, so only slots this layout does not use are cleared.
    if (img->p.plane[0]) {
        if (kind == kOnePlane) {
            img->p.plane[1] = img->p.plane[2] = nullptr;
        } else if (kind == kSemi) {
            img->p.plane[2] = img->p.plane[3] = nullptr;
        } else {
            img->p.plane[3] = nullptr;
        }
        return SLD_OK;
    }
    // The chunky fields are read into locals before any plane field is written, so the result does
    // not depend on how the two views are stored.
    uint8_t* buf = img->c.data;
    const int32_t pitch0 = img->c.pitch;
    const int32_t b = static_cast<int32_t>(SLDFmtBytes(f));
    const int32_t w = img->width;
    const int32_t h = img->height;
    img->p.plane[0] = buf;
    img->p.plane[1] = img->p.plane[2] = img->p.plane[3] = nullptr;
    img->p.pitch[0] = pitch0;
    img->p.pitch[1] = img->p.pitch[2] = img->p.pitch[3] = 0;
    switch (kind) {
    case kOnePlane:
        break;
    case kThreeFull:
        // The planes follow each other without row padding, so the pitch becomes the width and not
        // the pitch stored at creation.
        img->p.pitch[0] = img->p.pitch[1] = img->p.pitch[2] = w;
        img->p.plane[1] = buf + static_cast<size_t>(b) * w * h;
        img->p.plane[2] = img->p.plane[1] + static_cast<size_t>(b) * w * h;
        break;
    case kI420:
        // With one-byte samples, a 16x8 image has 128 luma bytes at offset 0, U at 128 and V at
        // 160, each chroma plane being 8x4 with a pitch of 8.
        img->p.pitch[0] = w;
        img->p.pitch[1] = img->p.pitch[2] = w / 2;
        img->p.plane[1] = buf + static_cast<size_t>(b) * w * h;
        img->p.plane[2] = img->p.plane[1] + static_cast<size_t>(b) * (w / 2) * (h / 2);
        break;
    case kSemi:
        // Semi-planar keeps the chunky pitch for both planes, since a chroma row holds as many
        // samples as a luma row. Chroma starts after h full luma rows, padding included.
        img->p.pitch[1] = pitch0;
        img->p.plane[1] = buf + static_cast<size_t>(b) * h * pitch0;
        break;
    default:
        return SLD_ERR_FORMAT;
    }
    return SLD_OK;
}

// Copies the top-left area that both images share, so a larger target keeps its old samples
// outside it. Formats must be equal. For planar formats both images may have their plane fields
// filled in on the way, which is why src is not const.
int32_t SLDImgCpy(SLDImg* src, SLDImg* dst)
{
    if (!src || !dst)
        return SLD_ERR_ARG;
    if (src == dst)
        return SLD_OK;
    if (src->format != dst->format)
        return SLD_ERR_FORMAT;
    const uint32_t f = src->format;
    const int32_t b = static_cast<int32_t>(SLDFmtBytes(f));
    const PlanarKind kind = planarKind(f);
    if (kind == kUnsupportedPlanar)
        return SLD_ERR_FORMAT;
    if (kind != kNotPlanar) {
        int32_t rc = SLDImgChunky2Plannar(src);
        if (rc == SLD_OK)
            rc = SLDImgChunky2Plannar(dst);
        if (rc != SLD_OK)
            return rc;
        const int32_t planes = planeCount(kind);
        // All the planes are checked before the first is copied, so a missing plane leaves the
        // target samples untouched.
        for (int32_t i = 0; i < planes; ++i)
            if (!src->p.plane[i] || !dst->p.plane[i])
                return SLD_ERR_FAIL;
        const int32_t w = src->width < dst->width ? src->width : dst->width;
        const int32_t h = src->height < dst->height ? src->height : dst->height;
        for (int32_t i = 0; i < planes; ++i) {
            int32_t pw = 0, ph = 0;
            planeSize(kind, i, w, h, &pw, &ph);
            // Pitches and widths are held in samples, while imageMemcpy is given bytes here, hence
            // the factor b on the pitches and the row length but not on the row count.
            imageMemcpy(dst->p.plane[i], dst->p.pitch[i] * b, src->p.plane[i], src->p.pitch[i] * b, pw * b, ph);
        }
        return SLD_OK;
    }
    const int32_t k = chunkyPixelSamples(f);
    if (k == 0)
        return SLD_ERR_FORMAT;
    if (!src->c.data || !dst->c.data)
        return SLD_ERR_FAIL;
    const int32_t w = src->width < dst->width ? src->width : dst->width;
    const int32_t h = src->height < dst->height ? src->height : dst->height;
    imageMemcpy(dst->c.data, dst->c.pitch * b, src->c.data, src->c.pitch * b, w * k * b, h);
    return SLD_OK;
}

// Moves the image pointers so that pixel (x, y) becomes the origin. Width and height stay as they
// were, so the bounds used by SLDImgGetPixel and SLDImgCpy do not shrink with it. Offsets add up
// over repeated calls.
int32_t SLDImgOffset(SLDImg* img, int32_t x, int32_t y)
{
    if (!img)
        return SLD_ERR_ARG;
    const uint32_t f = img->format;
    const int32_t b = static_cast<int32_t>(SLDFmtBytes(f));
    const PlanarKind kind = planarKind(f);
    if (kind == kNotPlanar) {
        const int32_t k = chunkyPixelSamples(f);
        if (k == 0)
            return SLD_ERR_FORMAT;
        // Rounding x down keeps the origin at the start of a group, which the packed readers count
        // from. For x = 13 the shift is 12 in a pair layout and 8 in SLD_IFMT_Y8C44. Other chunky
        // layouts keep x exactly.
        if (k == 2 && SLDFmtIsPacked422(f) && f != SLD_IFMT_Y8C44)
            x &= ~1;  // a 4:2:2 pixel pair starts on an even pixel
        else if (f == SLD_IFMT_Y8C44)
            x &= ~7;  // groups of eight pixels
        img->c.data += static_cast<ptrdiff_t>(b) * (static_cast<ptrdiff_t>(x) * k +
                                                     static_cast<ptrdiff_t>(y) * img->c.pitch);
        return SLD_OK;
    }
    // The planes must exist before they can be moved; an image fresh from SLDImgCreate has only
    // its chunky pointer.
    const int32_t rc = SLDImgChunky2Plannar(img);
    if (rc != SLD_OK)
        return rc;
    img->p.plane[0] += static_cast<ptrdiff_t>(b) * (x + static_cast<ptrdiff_t>(y) * img->p.pitch[0]);
    if (kind == kThreeFull) {
        for (int i = 1; i < 3; ++i)
            img->p.plane[i] += static_cast<ptrdiff_t>(b) * (x + static_cast<ptrdiff_t>(y) * img->p.pitch[i]);
    } else if (kind == kI420) {
        // Chroma moves half as far both ways, rounding down. For x = 5, y = 3 luma moves 3 rows
        // and 5 samples, chroma 1 row and 2 samples.
        for (int i = 1; i < 3; ++i)
            img->p.plane[i] +=
                static_cast<ptrdiff_t>(b) * (x / 2 + static_cast<ptrdiff_t>(y / 2) * img->p.pitch[i]);
    } else if (kind == kSemi) {
        // The interleaved plane holds two samples per chroma position.
        img->p.plane[1] +=
            static_cast<ptrdiff_t>(b) * ((x & ~1) + static_cast<ptrdiff_t>(y / 2) * img->p.pitch[1]);
    }
    return SLD_OK;
}

// No conversion takes place: differing formats are refused and equal ones are copied by SLDImgCpy.
int32_t SLDImgFmtTrans(SLDImg* src, SLDImg* dst)
{
    if (!src || !dst)
        return SLD_ERR_ARG;
    if (src->format != dst->format)
        return SLD_ERR_FORMAT;
    return SLDImgCpy(src, dst);
}

// Describes memory owned by the caller; nothing is allocated or copied, so the buffers must
// outlive the image. Pitches are in samples, as in SLDImgCreate. A chunky format uses entry 0
// alone, a planar one as many entries as it has planes. After an error the image may be partly
// filled in and must not be used.
int32_t SLDImgWrap(SLDImg* img, uint32_t format, int32_t width, int32_t height, uint8_t* const planes[4],
                   const int32_t pitches[4])
{
    if (!img || !planes || !pitches || width <= 0 || height <= 0)
        return SLD_ERR_ARG;
    std::memset(img, 0, sizeof(SLDImg));
    img->width = width;
    img->height = height;
    img->format = format;
    const PlanarKind kind = planarKind(format);
    if (kind == kNotPlanar) {
        if (chunkyPixelSamples(format) == 0)
            return SLD_ERR_FORMAT;
        img->c.pitch = pitches[0];
        img->c.data = planes[0];
        return img->c.data ? SLD_OK : SLD_ERR_ARG;
    }
    if (kind == kUnsupportedPlanar)
        return SLD_ERR_FORMAT;
    const int32_t n = planeCount(kind);
    for (int32_t i = 0; i < n; ++i) {
        if (!planes[i])
            return SLD_ERR_ARG;
        img->p.plane[i] = planes[i];
        img->p.pitch[i] = pitches[i];
    }
    return SLD_OK;
}

namespace {

// Byte addresses of a pixel's Y, U and V samples; false for a layout that
// is not handled (or one plane, which has no chroma).
bool pixelAddress(const SLDImg* img, int32_t x, int32_t y, uint8_t** py, uint8_t** pu, uint8_t** pv)
{
    *py = *pu = *pv = nullptr;
    // Only one-byte samples are handled, since the addresses below are computed without a sample
    // size.
    if (!img || x < 0 || y < 0 || x >= img->width || y >= img->height || SLDFmtBytes(img->format) != 1)
        return false;
    const uint32_t f = img->format;
    if (SLDFmtPlanar(f)) {
        const PlanarKind kind = planarKind(f);
        // The image is const, so the planes cannot be derived here. An image from SLDImgCreate
        // needs SLDImgChunky2Plannar first, otherwise the pixel is refused.
        if (!img->p.plane[0])
            return false;
        *py = img->p.plane[0] + static_cast<ptrdiff_t>(y) * img->p.pitch[0] + x;
        // This is success with pu and pv still null, so callers must test both before using them.
        if (kind == kOnePlane)
            return true;
        if (kind == kThreeFull || kind == kI420) {
            const int32_t cx = kind == kI420 ? x / 2 : x, cy = kind == kI420 ? y / 2 : y;
            if (!img->p.plane[1] || !img->p.plane[2])
                return false;
            *pu = img->p.plane[1] + static_cast<ptrdiff_t>(cy) * img->p.pitch[1] + cx;
            *pv = img->p.plane[2] + static_cast<ptrdiff_t>(cy) * img->p.pitch[2] + cx;
            return true;
        }
        if (kind == kSemi) {
            if (!img->p.plane[1])
                return false;
            // Clearing the low bit of x finds the start of the chroma pair: x = 6 and x = 7 both
            // use bytes 6 and 7 of the chroma row. NV21 stores V first, the other semi-planar
            // codes are read as U first.
            uint8_t* c = img->p.plane[1] + static_cast<ptrdiff_t>(y / 2) * img->p.pitch[1] + (x & ~1);
            *pu = f == SLD_IFMT_NV21 ? c + 1 : c;
            *pv = f == SLD_IFMT_NV21 ? c : c + 1;
            return true;
        }
        return false;
    }
    uint8_t* row = img->c.data;
    if (!row)
        return false;
    row += static_cast<ptrdiff_t>(y) * img->c.pitch;
    if (SLDFmtTopByte(f) == 0x00 && SLDFmtChannels(f) == 3) {
        *py = row + 3 * x;
        *pu = *py + 1;
        *pv = *py + 2;
        return true;
    }
    // Two pixels share four bytes, so this is the start of the pair. For x = 3 it is 4, and in
    // YUYV the samples are Y at 6, U at 5 and V at 7.
    const int32_t pair = (x >> 1) * 4;
    switch (f) {
    case SLD_IFMT_YUYV:
        *py = row + 2 * x; *pu = row + pair + 1; *pv = row + pair + 3;
        return true;
    case SLD_IFMT_UYVY:
        *py = row + 2 * x + 1; *pu = row + pair; *pv = row + pair + 2;
        return true;
    case SLD_IFMT_Y2C11:
        *py = row + pair + (x & 1); *pu = row + pair + 2; *pv = row + pair + 3;
        return true;
    // The second pixel's Y comes first: the bytes are Y1, V, Y0, U. For x = 2 that gives Y at 6, U
    // at 7 and V at 5.
    case SLD_IFMT_Y1VY0U:
        *py = row + pair + ((x & 1) ? 0 : 2); *pu = row + pair + 3; *pv = row + pair + 1;
        return true;
    case SLD_IFMT_Y8C44: {
        // Eight pixels take 16 bytes: eight Y, four U, four V. For x = 11 the group starts at 16,
        // with Y at 19, U at 25 and V at 29.
        uint8_t* g = row + (x >> 3) * 16;
        *py = g + (x & 7); *pu = g + 8 + ((x & 7) >> 1); *pv = g + 12 + ((x & 7) >> 1);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Packs the samples as Y in bits 16 to 23, U in 8 to 15 and V in 0 to 7, with 0 for missing
// chroma. A refused pixel also returns 0, so the caller cannot tell it from a pixel whose samples
// are all zero.
uint32_t SLDImgGetPixel(const SLDImg* img, int32_t x, int32_t y)
{
    uint8_t *py, *pu, *pv;
    if (!pixelAddress(img, x, y, &py, &pu, &pv))
        return 0;
    return (static_cast<uint32_t>(*py) << 16) | (pu ? static_cast<uint32_t>(*pu) << 8 : 0u) | (pv ? *pv : 0u);
}

// Takes the packing of SLDImgGetPixel and ignores the top eight bits. Where chroma is shared, as
// in 4:2:2 or I420, the write also changes the colour of the neighbours in the same group.
void SLDImgSetPixel(SLDImg* img, int32_t x, int32_t y, uint32_t value)
{
    uint8_t *py, *pu, *pv;
    if (!pixelAddress(img, x, y, &py, &pu, &pv))
        return;
    *py = static_cast<uint8_t>(value >> 16);
    if (pu)
        *pu = static_cast<uint8_t>(value >> 8);
    if (pv)
        *pv = static_cast<uint8_t>(value);
}

// ---------------------------------------------------------------- arithmetic

int32_t SLDImgTune(const uint8_t* src, int32_t srcPitch, uint32_t srcFormat, uint8_t* dst, int32_t dstPitch,
                   uint32_t dstFormat, int32_t width, int32_t height, int32_t offset, int32_t factor)
{
    // Signed and unsigned samples clamp to different ranges, so both sides must have the same
    // sample type; nothing is converted between them.
    const uint32_t ss = SLDFmtSample(srcFormat), ds = SLDFmtSample(dstFormat);
    if (ss != ds || (ss != SLD_SAMPLE_U8 && ss != SLD_SAMPLE_I8))
        return SLD_ERR_SAMPLE;
    // A factor of 256 stands for 1.0, so with no offset the result equals the input and rows can
    // be copied whole.
    if (offset == 0 && factor == 256) {
        imageMemcpy(dst, dstPitch, src, srcPitch, width, height);
        return SLD_OK;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcPitch;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        if (ss == SLD_SAMPLE_U8) {
            // The offset is added before scaling, and the shift drops the fraction. With offset
            // -16 and factor 298, a sample of 100 gives 84 * 298 = 25032, and 25032 >> 8 = 97.
            for (int32_t x = 0; x < width; ++x)
                d[x] = static_cast<uint8_t>(clampU8((factor * (offset + s[x])) >> 8));
        } else {
            for (int32_t x = 0; x < width; ++x)
                d[x] = static_cast<uint8_t>(
                    static_cast<int8_t>(clampI8((factor * (offset + static_cast<int8_t>(s[x]))) >> 8)));
        }
    }
    return SLD_OK;
}

namespace {

// Walks `width` samples of a row: the samples before the first 4-byte
// boundary of `align` one by one, then whole words, then the rest one by one.
template <typename One, typename Word>
inline void walkRowWords(const uint8_t* align, int32_t width, One one, Word word)
{
    int32_t x = 0;
    const int32_t head = static_cast<int32_t>((4u - (reinterpret_cast<uintptr_t>(align) & 3u)) & 3u);
    // The width test is needed too, as a narrow row can end before the boundary is reached.
    for (; x < width && x < head; ++x)
        one(x);
    for (; x + 4 <= width; x += 4)
        word(x);
    for (; x < width; ++x)
        one(x);
}

// The per-sample rules, on stored bytes.
inline uint8_t subtractByte(uint8_t a, uint8_t b)
{
    // The difference saturates and is stored as a signed byte: 10 - 200 = -190 becomes -128.
    // Adding it back with addByte then gives 200 - 128 = 72 and not 10, so the round trip is exact
    // only for differences from -128 to 127.
    return static_cast<uint8_t>(static_cast<int8_t>(clampI8(static_cast<int32_t>(a) - b)));
}

inline uint8_t addByte(uint8_t a, uint8_t b)
{
    // The second byte is read as signed: 5 plus 0xF6, which is -10, clamps to 0, and 250 plus 10
    // clamps to 255.
    return static_cast<uint8_t>(clampU8(static_cast<int32_t>(a) + static_cast<int8_t>(b)));
}

inline uint8_t multiplyByte(int32_t factor, uint8_t s)
{
    // Adding 128 rounds to nearest, with halves going up: at factor 128, 5 gives 768 >> 8 = 3 and
    // -5 gives -512 >> 8 = -2. Factor 256 returns the sample unchanged.
    return static_cast<uint8_t>(static_cast<int8_t>(clampI8((factor * static_cast<int8_t>(s) + 128) >> 8)));
}

} // namespace

void SLDImgSubtract_U8_U8_I8_ARM(const uint8_t* src1, int32_t pitch1, const uint8_t* src2, int32_t pitch2, uint8_t* dst,
                                 int32_t pitch, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* a = src1 + static_cast<ptrdiff_t>(y) * pitch1;
        const uint8_t* b = src2 + static_cast<ptrdiff_t>(y) * pitch2;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * pitch;
        // Alignment follows the destination, so the word stores land on 4-byte boundaries while
        // the two sources may not.
        walkRowWords(
            d, width,
            [&](int32_t x) { d[x] = subtractByte(a[x], b[x]); },
            [&](int32_t x) {
                sld_word::store(d + x, sld_word::subU8U8SatI8(sld_word::load(a + x), sld_word::load(b + x)));
            });
    }
}

void SLDImgAdd_U8_I8_U8_ARM(const uint8_t* src1, int32_t pitch1, const uint8_t* src2, int32_t pitch2, uint8_t* dst,
                            int32_t pitch, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* a = src1 + static_cast<ptrdiff_t>(y) * pitch1;
        const uint8_t* b = src2 + static_cast<ptrdiff_t>(y) * pitch2;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * pitch;
        walkRowWords(
            d, width,
            [&](int32_t x) { d[x] = addByte(a[x], b[x]); },
            [&](int32_t x) {
                sld_word::store(d + x, sld_word::addU8I8SatU8(sld_word::load(a + x), sld_word::load(b + x)));
            });
    }
}

// Can run in place with equal pointers and pitches, because a word is read in full before it is
// stored.
void SLDImgMultiConst_I8_ARM(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch, int32_t width,
                             int32_t height, int32_t factor)
{
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcPitch;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstPitch;
        walkRowWords(
            d, width,
            [&](int32_t x) { d[x] = multiplyByte(factor, s[x]); },
            [&](int32_t x) {
                // The product needs more than a lane: each of the word's four
                // samples is scaled on its own and the word stored at once.
                const uint32_t w = sld_word::load(s + x);
                uint32_t out = 0;
                // Lane k sits in bits 8k to 8k + 7 and goes back to the same bits, so the samples
                // keep their order.
                for (int32_t k = 0; k < 4; ++k)
                    out |= static_cast<uint32_t>(multiplyByte(factor, static_cast<uint8_t>(w >> (8 * k)))) << (8 * k);
                sld_word::store(d + x, out);
            });
    }
}

// Adds up the absolute values of signed samples. With no destination to align, the source row sets
// the word boundary.
uint32_t SLDImgABS_I8_Arm(const uint8_t* block, int32_t pitch, int32_t width, int32_t height)
{
    uint32_t sum = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = block + static_cast<ptrdiff_t>(y) * pitch;
        walkRowWords(
            s, width,
            [&](int32_t x) {
                // Widening before the sign change lets -128 count as 128, which a signed byte
                // could not hold.
                const int32_t v = static_cast<int8_t>(s[x]);
                sum += static_cast<uint32_t>(v < 0 ? -v : v);
            },
            [&](int32_t x) { sum += sld_word::laneSum(sld_word::absI8(sld_word::load(s + x))); });
    }
    return sum;
}

int32_t SLDImgSubtract(const uint8_t* src1, int32_t pitch1, uint32_t format1, const uint8_t* src2, int32_t pitch2,
                       uint32_t format2, uint8_t* dst, int32_t pitch, uint32_t format, int32_t width,
                       int32_t height)
{
    // The two inputs must share one format, but of the output only the signed sample type is
    // checked. A mismatch returns before dst is written.
    if (format1 != format2 || SLDFmtSample(format1) != SLD_SAMPLE_U8 || SLDFmtSample(format) != SLD_SAMPLE_I8)
        return SLD_ERR_SAMPLE;
    SLDImgSubtract_U8_U8_I8_ARM(src1, pitch1, src2, pitch2, dst, pitch, width, height);
    return SLD_OK;
}

int32_t SLDImgAdd(const uint8_t* src1, int32_t pitch1, uint32_t format1, const uint8_t* src2, int32_t pitch2,
                  uint32_t format2, uint8_t* dst, int32_t pitch, uint32_t format, int32_t width, int32_t height)
{
    // Here the output must have the format of the first input, and the second input supplies the
    // signed differences.
    if (format1 != format || SLDFmtSample(format1) != SLD_SAMPLE_U8 || SLDFmtSample(format2) != SLD_SAMPLE_I8)
        return SLD_ERR_SAMPLE;
    SLDImgAdd_U8_I8_U8_ARM(src1, pitch1, src2, pitch2, dst, pitch, width, height);
    return SLD_OK;
}

int32_t SLDImgMulti(const uint8_t* src, int32_t srcPitch, uint32_t srcFormat, uint8_t* dst, int32_t dstPitch,
                    uint32_t dstFormat, int32_t width, int32_t height, int32_t factor)
{
    if (srcFormat != dstFormat || SLDFmtSample(srcFormat) != SLD_SAMPLE_I8)
        return SLD_ERR_SAMPLE;
    if (factor == 256)
        return SLD_OK;
    SLDImgMultiConst_I8_ARM(src, srcPitch, dst, dstPitch, width, height, factor);
    return SLD_OK;
}

uint32_t SLDImgABS(const uint8_t* block, int32_t pitch, uint32_t format, int32_t width, int32_t height)
{
    // A wrong sample type or a null block gives 0, the same as a block of zeros.
    if (SLDFmtSample(format) != SLD_SAMPLE_I8 || !block)
        return 0;
    return SLDImgABS_I8_Arm(block, pitch, width, height);
}

// ---------------------------------------------------------------- channel access

namespace {

// Moves one channel between an image window and a block; `offsetOf(x)` is
// the byte offset of pixel x's sample within a window row.
template <typename OffsetOf>
inline void walkChannel(uint8_t* img, int32_t imgPitch, uint8_t* blk, int32_t blkPitch, int32_t width,
                        int32_t height, int32_t load, OffsetOf offsetOf)
{
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = img + static_cast<ptrdiff_t>(y) * imgPitch;
        uint8_t* b = blk + static_cast<ptrdiff_t>(y) * blkPitch;
        if (load) {
            for (int32_t x = 0; x < width; ++x)
                b[x] = row[offsetOf(x)];
        } else {
            for (int32_t x = 0; x < width; ++x)
                row[offsetOf(x)] = b[x];
        }
    }
}

} // namespace

int32_t AccessChannel(uint8_t* img, int32_t imgPitch, uint8_t* blk, int32_t blkPitch, int32_t width,
                      int32_t height, int32_t index, int32_t step, uint32_t sampleFormat, int32_t load)
{
    // Bits 4 to 7 of the sample code hold the bytes per sample; sizes other than 1 and 2 are
    // refused.
    const uint32_t bytes = (sampleFormat >> 4) & 0xF;
    if (bytes == 1) {
        if (index == 0 && step == 2) {
            AccessLuminChannel_YUYV_Arm(img, imgPitch, blk, blkPitch, width, height, load);
            return SLD_OK;
        }
        if (step == 1) {
            for (int32_t y = 0; y < height; ++y) {
                uint8_t* row = img + static_cast<ptrdiff_t>(y) * imgPitch;
                uint8_t* b = blk + static_cast<ptrdiff_t>(y) * blkPitch;
                if (load)
                    std::memcpy(b, row, static_cast<size_t>(width));
                else
                    std::memcpy(row, b, static_cast<size_t>(width));
            }
            return SLD_OK;
        }
        walkChannel(img + index, imgPitch, blk, blkPitch, width, height, load,
                    [step](int32_t x) { return x * step; });
        return SLD_OK;
    }
    if (bytes == 2) {
        // Through 16-bit pointers the pitches, index and step all count samples, whereas in the
        // one-byte branch above they amount to bytes.
        auto* im = reinterpret_cast<uint16_t*>(img);
        auto* bl = reinterpret_cast<uint16_t*>(blk);
        for (int32_t y = 0; y < height; ++y) {
            uint16_t* row = im + static_cast<ptrdiff_t>(y) * imgPitch + index;
            uint16_t* b = bl + static_cast<ptrdiff_t>(y) * blkPitch;
            for (int32_t x = 0; x < width; ++x) {
                if (load)
                    b[x] = row[x * step];
                else
                    row[x * step] = b[x];
            }
        }
        return SLD_OK;
    }
    return SLD_ERR_SAMPLE;
}

void AccessLuminChannel_YUYV_Arm(uint8_t* img, int32_t imgPitch, uint8_t* blk, int32_t blkPitch, int32_t width,
                                 int32_t height, int32_t load)
{
    walkChannel(img, imgPitch, blk, blkPitch, width, height, load, [](int32_t x) { return 2 * x; });
}

void AccessLuminChannel_Y8C44(uint8_t* img, int32_t imgPitch, uint8_t* blk, int32_t blkPitch, int32_t width,
                              int32_t height, int32_t load)
{
    // Pixels are counted from the start of a 16-byte group, so img must point at one; SLDImgOffset
    // ensures this by rounding x down to a multiple of eight. Pixel 10 is at 16 + 2 = 18.
    walkChannel(img, imgPitch, blk, blkPitch, width, height, load,
                [](int32_t x) { return (x >> 3) * 16 + (x & 7); });
}

void AccessLuminChannel_Y1VY0U(uint8_t* img, int32_t imgPitch, uint8_t* blk, int32_t blkPitch, int32_t width,
                               int32_t height, int32_t load)
{
    // Pixels 0, 1, 2 and 3 are at bytes 2, 0, 6 and 4, the same order pixelAddress uses.
    walkChannel(img, imgPitch, blk, blkPitch, width, height, load,
                [](int32_t x) { return (x >> 1) * 4 + ((x & 1) ? 0 : 2); });
}

void AccessLuminChannel_Y2C11(uint8_t* img, int32_t imgPitch, uint8_t* blk, int32_t blkPitch, int32_t width,
                              int32_t height, int32_t load)
{
    // Both Y bytes come first in a pair, so pixels 0 to 3 are at bytes 0, 1, 4 and 5.
    walkChannel(img, imgPitch, blk, blkPitch, width, height, load,
                [](int32_t x) { return (x >> 1) * 4 + (x & 1); });
}

int32_t AccessChannel_YC1C2(uint8_t* img, int32_t imgPitch, uint32_t imgSample, uint8_t* y, int32_t yPitch,
                            uint8_t* u, int32_t uPitch, uint8_t* v, int32_t vPitch, uint32_t blkSample,
                            int32_t width, int32_t height, int32_t load)
{
    // These parameters are bare sample codes, not full format codes as in SLDImgSubtract.
    if (imgSample != SLD_SAMPLE_U8 || blkSample != SLD_SAMPLE_U8)
        return SLD_ERR_SAMPLE;
    walkChannel(img, imgPitch, y, yPitch, width, height, load, [](int32_t x) { return 3 * x; });
    walkChannel(img + 1, imgPitch, u, uPitch, width, height, load, [](int32_t x) { return 3 * x; });
    walkChannel(img + 2, imgPitch, v, vPitch, width, height, load, [](int32_t x) { return 3 * x; });
    return SLD_OK;
}

// Moves one chroma channel between 4:2:2 rows and a block with half as many rows. A load takes the
// upper row of each pair and ignores the lower one; a store writes the block row to both. Here
// `index` is the channel's byte within a four-byte pair, and cw and ch count chroma positions.
void AccessChroma_YUYV_Reduced(uint8_t* img, int32_t imgPitch, uint8_t* blk, int32_t blkPitch, int32_t cw,
                               int32_t ch, int32_t index, int32_t lastPairHasOddRow, int32_t load)
{
    for (int32_t cy = 0; cy < ch; ++cy) {
        uint8_t* row = img + static_cast<ptrdiff_t>(2 * cy) * imgPitch + index;
        uint8_t* b = blk + static_cast<ptrdiff_t>(cy) * blkPitch;
        if (load) {
            for (int32_t x = 0; x < cw; ++x)
                b[x] = row[4 * x];
        } else {
            // The last pair may lack its lower row at the bottom of a window. Passing 0 for
            // lastPairHasOddRow then keeps the store from writing one row too far.
            const bool odd = cy + 1 < ch || lastPairHasOddRow;
            uint8_t* row2 = row + imgPitch;
            for (int32_t x = 0; x < cw; ++x) {
                row[4 * x] = b[x];
                if (odd)
                    row2[4 * x] = b[x];
            }
        }
    }
}

void AccessChannel_YC1YC2_Reduced_Arm(uint8_t* img, int32_t imgPitch, uint8_t* y, int32_t yPitch, uint8_t* u,
                                      int32_t uPitch, uint8_t* v, int32_t vPitch, int32_t width, int32_t height,
                                      int32_t load)
{
    // An odd last row is left out for luma and chroma alike: height 5 handles rows 0 to 3. Each
    // remaining pair is complete, which is why 1 is passed for lastPairHasOddRow below.
    const int32_t rows = height & ~1;
    AccessLuminChannel_YUYV_Arm(img, imgPitch, y, yPitch, width, rows, load);
    AccessChroma_YUYV_Reduced(img, imgPitch, u, uPitch, width / 2, rows / 2, 1, 1, load);
    AccessChroma_YUYV_Reduced(img, imgPitch, v, vPitch, width / 2, rows / 2, 3, 1, load);
}

void AccessChannel_YC1YC2_Arm(uint8_t* img, int32_t imgPitch, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch,
                              uint8_t* v, int32_t vPitch, int32_t width, int32_t height, int32_t load)
{
    AccessLuminChannel_YUYV_Arm(img, imgPitch, y, yPitch, width, height, load);
    // Chroma is moved for every row, so the u and v blocks need `height` rows, against height / 2
    // in the reduced form. With an odd width the last pixel's chroma is not moved.
    walkChannel(img + 1, imgPitch, u, uPitch, width / 2, height, load, [](int32_t x) { return 4 * x; });
    walkChannel(img + 3, imgPitch, v, vPitch, width / 2, height, load, [](int32_t x) { return 4 * x; });
}

void AccessChannel_YC1YC2(uint8_t* img, int32_t imgPitch, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch,
                          uint8_t* v, int32_t vPitch, int32_t width, int32_t height, int32_t load)
{
    // Uses the reduced form, so the chroma blocks are half height. AccessChannel_C1YC2Y, by
    // contrast, keeps chroma for every row.
    AccessChannel_YC1YC2_Reduced_Arm(img, imgPitch, y, yPitch, u, uPitch, v, vPitch, width, height, load);
}

void AccessChannel_C1YC2Y_Arm(uint8_t* img, int32_t imgPitch, uint8_t* y, int32_t yPitch, uint8_t* u,
                              int32_t uPitch, uint8_t* v, int32_t vPitch, int32_t width, int32_t height,
                              int32_t load)
{
    walkChannel(img + 1, imgPitch, y, yPitch, width, height, load, [](int32_t x) { return 2 * x; });
    walkChannel(img, imgPitch, u, uPitch, width / 2, height, load, [](int32_t x) { return 4 * x; });
    walkChannel(img + 2, imgPitch, v, vPitch, width / 2, height, load, [](int32_t x) { return 4 * x; });
}

void AccessChannel_C1YC2Y(uint8_t* img, int32_t imgPitch, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch,
                          uint8_t* v, int32_t vPitch, int32_t width, int32_t height, int32_t load)
{
    AccessChannel_C1YC2Y_Arm(img, imgPitch, y, yPitch, u, uPitch, v, vPitch, width, height, load);
}

void AccessChroma_Y8C44(uint8_t* img, int32_t imgPitch, int32_t x0, uint8_t* blk, int32_t blkPitch, int32_t cw,
                        int32_t ch, int32_t index, int32_t load)
{
    // img points at the row start; x0 is the first chroma position.
    const int32_t base = index == 1 ? 8 : 12;
    walkChannel(img, imgPitch, blk, blkPitch, cw, ch, load, [x0, base](int32_t x) {
        // Counting from x0 lets a window start in the middle of a group. With x0 = 3, position x =
        // 2 is chroma position 5, so U is at 16 + 8 + 1 = 25.
        const int32_t cx = x0 + x;
        return (cx >> 2) * 16 + base + (cx & 3);
    });
}

void AccessChannel_Y8C44(uint8_t* img, int32_t imgPitch, uint8_t* y, int32_t yPitch, uint8_t* u, int32_t uPitch,
                         uint8_t* v, int32_t vPitch, int32_t width, int32_t height, int32_t load)
{
    AccessLuminChannel_Y8C44(img, imgPitch, y, yPitch, width, height, load);
    AccessChroma_Y8C44(img, imgPitch, 0, u, uPitch, width / 2, height, 1, load);
    AccessChroma_Y8C44(img, imgPitch, 0, v, vPitch, width / 2, height, 2, load);
}

void AccessChannel_C1C2_Arm(uint8_t* img, int32_t imgPitch, uint8_t* c1, int32_t c1Pitch, uint8_t* c2,
                            int32_t c2Pitch, int32_t width, int32_t height, int32_t load)
{
    // Here width counts chroma pairs, not luma pixels, so a row covers 2 * width bytes. Which of
    // c1 and c2 is U depends on the byte order of the format, which the caller must know.
    walkChannel(img, imgPitch, c1, c1Pitch, width, height, load, [](int32_t x) { return 2 * x; });
    walkChannel(img + 1, imgPitch, c2, c2Pitch, width, height, load, [](int32_t x) { return 2 * x; });
}

void AccessChannel_C1C2(uint8_t* img, int32_t imgPitch, uint8_t* c1, int32_t c1Pitch, uint8_t* c2,
                        int32_t c2Pitch, int32_t width, int32_t height, int32_t load)
{
    AccessChannel_C1C2_Arm(img, imgPitch, c1, c1Pitch, c2, c2Pitch, width, height, load);
}
