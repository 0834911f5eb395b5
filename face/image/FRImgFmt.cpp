/*
 * Converts images between pixel formats by handing the pixel work to the FM_ converters and
 * choosing the right one at run time. The FR functions at the top are thin forwards that hold no
 * state. FRImgFmtTrans is the entry for whole image records: it looks the pair of format codes up
 * in kConversions, checks sizes and buffers, and calls the function found through one of three
 * pointer shapes, according to whether each side is one buffer or a set of planes. Equal codes
 * bypass the table and end in FRImgCpy.
 */
#include "face/image/FRImgFmt.h"

#include "face/matting/FMColorCvt.h"

// The converters are the matting's (FMColorCvt.h), which follow the same
// rules: one implementation for the face library, below the image layer.

void FRRGB2YUV(uint32_t rgb, uint32_t* out)
{
    // A null out makes the call do nothing, so a caller that passes one gets no result and no
    // error. The two functions below keep the same rule.
    if (out)
        FM_RGB2YUV(rgb, out);
}

// Takes and returns whole packed colours, so out must point to a full uint32_t and not to three
// separate bytes.
void FRYUV2RGB(uint32_t yuv, uint32_t* out)
{
    if (out)
        FM_YUV2RGB(yuv, out);
}

// Takes the channels separately and writes a single byte, unlike the two packed conversions above.
void FRRGB2Y(uint8_t r, uint8_t g, uint8_t b, uint8_t* out)
{
    if (out)
        FM_RGB2Y(r, g, b, out);
}

// This and the image converters below pass their arguments on unchanged and check none of them
// here. FRImgFmtTrans settles null buffers and empty sizes before it calls one; a direct caller
// has to do so itself.
void FRBGRIMG2YUV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2YUV(src, srcPitch, dst, dstPitch, width, height);
}

void FRBGRIMG2RGB(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2RGB(src, srcPitch, dst, dstPitch, width, height);
}

void FRBGRIMG2RGB565(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2RGB565(src, srcPitch, dst, dstPitch, width, height);
}

void FRBGRIMG2Y(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2Y(src, srcPitch, dst, dstPitch, width, height);
}

// A planar destination takes an array of plane pointers and a matching array of signed pitches,
// where a chunky side has one pointer and one unsigned pitch. This difference in signature is why
// the table below needs separate pointer types.
void FRBGRIMG2YUV444Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2YUV444Planar(src, srcPitch, dstPlane, dstPitch, width, height);
}

void FRBGRIMG2YUYV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2YUYV(src, srcPitch, dst, dstPitch, width, height);
}

void FRBGRIMG2UYVY(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2UYVY(src, srcPitch, dst, dstPitch, width, height);
}

void FRBGRIMG2Y8U4V4(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2Y8U4V4(src, srcPitch, dst, dstPitch, width, height);
}

void FRBGRIMG2YYUV(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2YYUV(src, srcPitch, dst, dstPitch, width, height);
}

void FRBGRIMG2Y1VY0U(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2Y1VY0U(src, srcPitch, dst, dstPitch, width, height);
}

void FRBGRIMG2YUV422Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2YUV422Planar(src, srcPitch, dstPlane, dstPitch, width, height);
}

void FRBGRIMG2YUV422LP(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2YUV422LP(src, srcPitch, dstPlane, dstPitch, width, height);
}

void FRBGRIMG2YUV420Planar(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2YUV420Planar(src, srcPitch, dstPlane, dstPitch, width, height);
}

void FRBGRIMG2YUV420LP(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2YUV420LP(src, srcPitch, dstPlane, dstPitch, width, height);
}

void FRBGRIMG2YUV420VU(const uint8_t* src, uint32_t srcPitch, uint8_t* const* dstPlane, const int32_t* dstPitch, uint32_t width, uint32_t height)
{
    FM_BGRIMG2YUV420VU(src, srcPitch, dstPlane, dstPitch, width, height);
}

void FRYUVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_YUVIMG2BGR(src, srcPitch, dst, dstPitch, width, height);
}

void FRRGBIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_RGBIMG2BGR(src, srcPitch, dst, dstPitch, width, height);
}

void FRRGB565IMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_RGB565IMG2BGR(src, srcPitch, dst, dstPitch, width, height);
}

// With a planar source the arrays come first and the chunky destination follows, the mirror image
// of the signature used for planar destinations.
void FRYUV444PlanarIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_YUV444PlanarIMG2BGR(srcPlane, srcPitch, dst, dstPitch, width, height);
}

void FRYUYVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_YUYVIMG2BGR(src, srcPitch, dst, dstPitch, width, height);
}

void FRUYVYIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_UYVYIMG2BGR(src, srcPitch, dst, dstPitch, width, height);
}

void FRY8U4V4IMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_Y8U4V4IMG2BGR(src, srcPitch, dst, dstPitch, width, height);
}

void FRYYUVIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_YYUVIMG2BGR(src, srcPitch, dst, dstPitch, width, height);
}

void FRY1VY0UIMG2BGR(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_Y1VY0UIMG2BGR(src, srcPitch, dst, dstPitch, width, height);
}

void FRYUV422PlanarIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_YUV422PlanarIMG2BGR(srcPlane, srcPitch, dst, dstPitch, width, height);
}

void FRYUV422LPIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_YUV422LPIMG2BGR(srcPlane, srcPitch, dst, dstPitch, width, height);
}

void FRYUV420PlanarIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_YUV420PlanarIMG2BGR(srcPlane, srcPitch, dst, dstPitch, width, height);
}

void FRYUV420LPIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_YUV420LPIMG2BGR(srcPlane, srcPitch, dst, dstPitch, width, height);
}

void FRYUV420VUIMG2BGR(const uint8_t* const* srcPlane, const int32_t* srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_YUV420VUIMG2BGR(srcPlane, srcPitch, dst, dstPitch, width, height);
}

// The one converter here with BGR on neither side; its table row stands last.
void FRRGBIMG2RGB565(const uint8_t* src, uint32_t srcPitch, uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height)
{
    FM_RGBIMG2RGB565(src, srcPitch, dst, dstPitch, width, height);
}

namespace {

using ChunkyToChunky = void (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t, uint32_t);
using ChunkyToPlanar = void (*)(const uint8_t*, uint32_t, uint8_t* const*, const int32_t*, uint32_t, uint32_t);
using PlanarToChunky = void (*)(const uint8_t* const*, const int32_t*, uint8_t*, uint32_t, uint32_t, uint32_t);

// One supported pair of codes and its converter. Each row fills exactly one of cc, cp and pc, and
// FRImgFmtTrans relies on this: it tests cc, then cp, and calls pc without a test. The three types
// differ, so a converter put in the wrong column does not compile.
struct Conversion
{
    uint32_t from, to;
    ChunkyToChunky cc;
    ChunkyToPlanar cp;
    PlanarToChunky pc;
};

// Pairs are directed and each occurs once. FR_FMT_Y is only a destination, so Y to BGR is refused
// with FR_ERR_FORMAT. A pair such as YUYV to RGB has no row either; a caller needs two calls, YUYV
// to BGR and then BGR to RGB. To add a pair, add a row with one converter set.
const Conversion kConversions[] = {
    {FR_FMT_BGR, FR_FMT_YUV, FRBGRIMG2YUV, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_RGB, FRBGRIMG2RGB, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_RGB565, FRBGRIMG2RGB565, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_Y, FRBGRIMG2Y, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_YUV444Planar, nullptr, FRBGRIMG2YUV444Planar, nullptr},
    {FR_FMT_BGR, FR_FMT_YUYV, FRBGRIMG2YUYV, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_UYVY, FRBGRIMG2UYVY, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_Y8U4V4, FRBGRIMG2Y8U4V4, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_YYUV, FRBGRIMG2YYUV, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_Y1VY0U, FRBGRIMG2Y1VY0U, nullptr, nullptr},
    {FR_FMT_BGR, FR_FMT_YUV422Planar, nullptr, FRBGRIMG2YUV422Planar, nullptr},
    {FR_FMT_BGR, FR_FMT_YUV422LP, nullptr, FRBGRIMG2YUV422LP, nullptr},
    {FR_FMT_BGR, FR_FMT_YUV420Planar, nullptr, FRBGRIMG2YUV420Planar, nullptr},
    {FR_FMT_BGR, FR_FMT_YUV420LP, nullptr, FRBGRIMG2YUV420LP, nullptr},
    {FR_FMT_BGR, FR_FMT_YUV420VU, nullptr, FRBGRIMG2YUV420VU, nullptr},
    {FR_FMT_YUV, FR_FMT_BGR, FRYUVIMG2BGR, nullptr, nullptr},
    {FR_FMT_RGB, FR_FMT_BGR, FRRGBIMG2BGR, nullptr, nullptr},
    {FR_FMT_RGB565, FR_FMT_BGR, FRRGB565IMG2BGR, nullptr, nullptr},
    {FR_FMT_YUV444Planar, FR_FMT_BGR, nullptr, nullptr, FRYUV444PlanarIMG2BGR},
    {FR_FMT_YUYV, FR_FMT_BGR, FRYUYVIMG2BGR, nullptr, nullptr},
    {FR_FMT_UYVY, FR_FMT_BGR, FRUYVYIMG2BGR, nullptr, nullptr},
    {FR_FMT_Y8U4V4, FR_FMT_BGR, FRY8U4V4IMG2BGR, nullptr, nullptr},
    {FR_FMT_YYUV, FR_FMT_BGR, FRYYUVIMG2BGR, nullptr, nullptr},
    {FR_FMT_Y1VY0U, FR_FMT_BGR, FRY1VY0UIMG2BGR, nullptr, nullptr},
    {FR_FMT_YUV422Planar, FR_FMT_BGR, nullptr, nullptr, FRYUV422PlanarIMG2BGR},
    {FR_FMT_YUV422LP, FR_FMT_BGR, nullptr, nullptr, FRYUV422LPIMG2BGR},
    {FR_FMT_YUV420Planar, FR_FMT_BGR, nullptr, nullptr, FRYUV420PlanarIMG2BGR},
    {FR_FMT_YUV420LP, FR_FMT_BGR, nullptr, nullptr, FRYUV420LPIMG2BGR},
    {FR_FMT_YUV420VU, FR_FMT_BGR, nullptr, nullptr, FRYUV420VUIMG2BGR},
    {FR_FMT_RGB, FR_FMT_RGB565, FRRGBIMG2RGB565, nullptr, nullptr},
};

// A side passed as one buffer: the chunky codes and the grey plane.
bool isChunkySide(uint32_t f) { return !FRFmtPlanar(f) || f == FR_FMT_Y; }

// Tells whether the buffers a converter will use are present. For a planar side it reads the plane
// array, so it must run after FRImgChunky2Plannar has been applied to the record.
bool hasPixels(const FRImg& img)
{
    // A side passed as one buffer needs only its chunky pointer; the plane array is not looked at,
    // which covers FR_FMT_Y too.
    if (isChunkySide(img.format))
        return img.chunky.data != nullptr;
    const uint32_t family = FRFmtFamily(img.format);
    // Three families are checked for two planes whatever FRFmtCount reports; the others use that
    // count. The loop also stops at three, so a larger count never indexes past plane[2].
    const uint32_t planes = family == 0x25 || family == 0x41 || family == 0x42 ? 2 : FRFmtCount(img.format);
    for (uint32_t p = 0; p < planes && p < 3; ++p)
        if (!img.planar.plane[p])
            return false;
    return true;
}

} // namespace

// The order of the checks decides which error a caller sees: missing record, unsupported pair,
// destination too small, then missing buffer. An empty source returns FR_OK before the buffers are
// looked at, so null pointers are accepted there, but its pair of codes must still be supported.
long FRImgFmtTrans(const FRImg* source, FRImg* destination)
{
    if (!source || !destination)
        return FR_ERR_ARG;
    // Stays null when the codes are equal, which later selects the plain copy. Equal codes are
    // therefore not looked up in the table.
    const Conversion* conversion = nullptr;
    if (source->format != destination->format) {
        for (const Conversion& c : kConversions)
            if (c.from == source->format && c.to == destination->format)
                conversion = &c;
        if (!conversion)
            return FR_ERR_FORMAT;
    }
    // The destination may be larger: the converters receive the source's width and height, so a
    // 100 x 80 source in a 120 x 90 destination addresses only the first 100 columns and 80 rows.
    if (destination->width < source->width || destination->height < source->height)
        return FR_ERR_SIZE;
    // Zero and negative sizes stop here, before the casts to uint32_t below would turn a negative
    // one into a huge count.
    if (source->width <= 0 || source->height <= 0)
        return FR_OK;
    // Work on copies of the records, because FRImgChunky2Plannar takes a pointer to the record;
    // whatever it changes stays out of the caller's const source and of the destination's record.
    // The pixel buffers themselves are shared.
    FRImg s = *source;
    FRImg d = *destination;
    if (!isChunkySide(s.format))
        FRImgChunky2Plannar(&s);
    if (!isChunkySide(d.format))
        FRImgChunky2Plannar(&d);
    if (!hasPixels(s) || !hasPixels(d))
        return FR_ERR_ARG;
    // FRImgCpy gets the caller's own records, not the copies, and its result is returned as it is.
    if (!conversion)
        return FRImgCpy(source, destination);
    const uint32_t w = static_cast<uint32_t>(source->width);
    const uint32_t h = static_cast<uint32_t>(source->height);
    // The column that is set tells which sides are planar. Planar sides are read from s and d,
    // whose plane and pitch arrays were prepared above, not from the caller's records.
    if (conversion->cc)
        conversion->cc(s.chunky.data, static_cast<uint32_t>(s.chunky.pitch), d.chunky.data,
                       static_cast<uint32_t>(d.chunky.pitch), w, h);
    else if (conversion->cp)
        conversion->cp(s.chunky.data, static_cast<uint32_t>(s.chunky.pitch), d.planar.plane, d.planar.pitch, w, h);
    else
        conversion->pc(s.planar.plane, s.planar.pitch, d.chunky.data, static_cast<uint32_t>(d.chunky.pitch), w, h);
    return FR_OK;
}
