/*
 * Recolours the skin of a frame in place under a mask that is smaller than the frame by maskScale.
 * AFS_SkinComplexion checks the frames, prepares them, has the skin mask detected and calls
 * FRSkinComplexion, which whitens first and then applies bronzer and foundation. Both passes go
 * through runStrips, which enlarges the mask strip by strip and hands the kernels frame records
 * that look like small frames of their own. The kernels take size and format from the source but
 * read and write pixels through the destination, so each step works on the result of the one
 * before and their order matters. The setters merely store levels in the context for the next
 * call.
 */
#include "face/skin/AFSComplexion.h"

#include "face/image/FRImgFmt.h"
#include "face/image/FRMath.h"
#include "face/image/FRYuvQ15.h"
#include "face/skin/AFSAlloc.h"
#include "face/skin/AFSSkinMask.h"
#include "face/skin/AFSToneCurve.h"

#include <algorithm>
#include <cmath>

namespace {

// For these formats the kernels report success and leave the pixels as they are, whereas an
// unknown format is an error.
bool isPairLayoutWithoutKernel(uint32_t f)
{
    return f == FR_FMT_UYVY || f == FR_FMT_Y1VY0U || f == FR_FMT_YUV422Planar || f == FR_FMT_YUV422LP ||
           f == FR_FMT_YUV420Planar;
}

// The strips of a mask range [left, right) x [top, bottom): each strip's
// full-resolution mask is made, filled by the up-sampler and handed with
// the frame records moved to the strip to fn. With whole, the strips span
// the frame's width and, below the scaled mask, one last strip fades the
// mask's last row out.
template <typename Fn>
long runStrips(void* mem, const FRImg* src, FRImg* dst, const FRMask* mask, int32_t s, int32_t left, int32_t top,
               int32_t right, int32_t bottom, bool whole, Fn&& fn)
{
    if (s < 1)
        return AFS_ERR_ARG;
    const int32_t x0 = whole ? 0 : left * s;
    const int32_t w = whole ? dst->width : right * s - left * s;
    if (w <= 0)
        return AFS_OK;
    // The budget gives the number of full-resolution rows, which is turned into mask rows and
    // rounded down to a multiple of 4: if 500 rows fit and s is 8, 500 / 8 = 62 and the strip
    // takes 60.
    int32_t rows = std::min(AFS_STRIP_MASK_BYTES / w, src->height) / s / 4 * 4;
    rows = std::max(rows, 4);   // a frame too wide for the budget still moves on in 4-row strips
    FRMask strip{};
    long rc = AFS_OK;
    auto one = [&](int32_t maskRow, int32_t maskRows, int32_t frameRow, int32_t frameRows) -> long {
        // The previous strip is given back before the next is made, so one enlarged mask exists at
        // a time.
        FRMaskRelease(mem, &strip);
        long r = FRMaskCreate(mem, &strip, w, frameRows);
        if (r != FR_OK)
            return r;
        FRMaskSet(&strip, 0);
        r = FRUpsampleMaskStrip(mask, {left, maskRow}, {right, maskRow + maskRows}, s, &strip);
        if (r != FR_OK)
            return r;
        // These are copies of the records, not of the pixels. Moving and shrinking them makes the
        // kernel see the strip as a whole frame, while the caller's records stay as they were.
        FRImg sc = *src, dc = *dst;
        if ((r = FRImgOffset(&sc, x0, frameRow)) != FR_OK || (r = FRImgOffset(&dc, x0, frameRow)) != FR_OK)
            return r;
        sc.width = dc.width = strip.width;
        sc.height = dc.height = strip.height;
        return fn(&sc, &dc, &strip);
    };
    int32_t c = top;
    while (c < bottom) {
        // Strips are whole multiples of 4 rows and the rest is left for the call after the loop:
        // 30 mask rows at 12 per strip give 12, 12 and 4, then 2.
        const int32_t n = std::min((bottom - c) / 4 * 4, rows);
        if (n == 0)
            break;
        if ((rc = one(c, n, c * s, n * s)) != AFS_OK)
            break;
        c += n;
    }
    if (rc == AFS_OK && c < bottom)
        rc = one(c, bottom - c, c * s, (bottom - c) * s);
    if (rc == AFS_OK && whole) {
        // The scaled mask may end above the frame's last even row. With a height of 1090, 136 mask
        // rows and s = 8, the rows 1088 and 1089 are left and form one more strip with no mask
        // rows of its own.
        const int32_t even = src->height & ~1, below = mask->height * s;
        if (below < even)
            rc = one(bottom, 0, below, even - below);
    }
    // Failures above only leave the loop or skip steps, so the strip is released on these paths as
    // well.
    FRMaskRelease(mem, &strip);
    return rc;
}

// The whitening kernel's tables.
struct WhitenTables
{
    // curve is what the ruddy step blends towards; the three channel tables are derived from it
    // and applied afterwards, in that order.
    int32_t curve[256];
    int32_t red[256];
    int32_t green[256];
    int32_t blue[256];
};

struct WhitenPixel
{
    const WhitenTables* t;
    int32_t o;   // ruddy weight

    // Converts one pixel to RGB, warms it if it is reddish, sends the channels through the tables
    // and returns the new values packed as Y << 16 | U << 8 | V, from which the callers take the
    // bytes apart.
    uint32_t operator()(int32_t y, int32_t u, int32_t v, int32_t m) const
    {
        // The library's conversions (FRYUV2RGB, FRRGB2YUV), inline.
        uint8_t bgr[3];
        FRYuvToBgr(y, u, v, bgr);
        int32_t r = bgr[2], g = bgr[1], b = bgr[0];
        // Only pixels with red above both other channels and blue above 20 are warmed. The product
        // test ensures that the weight p below is at least 1.
        if (o * m > 255 && g < r && 20 < b && b < r) {
            // The more green exceeds blue, the further blue moves towards the curve, with the cap
            // of 200 reached at a difference of 72. For o = 200, m = 255, g = 150 and b = 110, p
            // is 199, k is 111 and vv is 86, so blue goes 86 / 256 of the way.
            const int32_t k = g < b ? 0 : std::min(((g - b) * 715) >> 8, 200);
            const int32_t p = (o * m) >> 8;
            const int32_t vv = (p * k) >> 8;
            b = ((256 - vv) * b + vv * t->curve[b]) >> 8;
            // Red moves far less: with p = 199, q is 15 of 256.
            const int32_t q = (p * 20) >> 8;
            r = ((256 - q) * r + q * t->curve[r]) >> 8;
        }
        const FRYuvRaw c = FRRgbToYuvRaw(t->red[r], t->green[g], t->blue[b]);
        return static_cast<uint32_t>(c.y) << 16 | static_cast<uint32_t>(FRYuvChroma(c.u)) << 8 | FRYuvChroma(c.v);
    }
};

} // namespace

// A level of -1 leaves the stored one alone, so one level can be set without touching the other.
// Values are stored as given and clamped where they are used.
int32_t AFS_SetSkinComplexionLevel(AFSContext* context, int32_t whiteningLevel, int32_t foundationLevel)
{
    if (!context)
        return AFS_ERR_ARG;
    if (whiteningLevel != -1)
        context->complexionLevel = whiteningLevel;
    if (foundationLevel != -1)
        context->foundationLevel = foundationLevel;
    return AFS_OK;
}

long AFS_SetSkinRuddyLevel(AFSContext* context, int32_t level)
{
    if (!context)
        return AFS_ERR_ARG;
    // Unlike the other level setters, this one ignores all negative levels, not just -1.
    if (level >= 0)
        context->ruddyLevel = level;
    return AFS_OK;
}

long AFS_SetSkinComplexionColor(AFSContext* context, uint32_t colour)
{
    if (!context)
        return AFS_ERR_ARG;
    context->complexionColor = colour;
    return AFS_OK;
}

long AFS_SetSkinBronzerLevel(AFSContext* context, int32_t level)
{
    if (!context)
        return AFS_ERR_ARG;
    // Negative levels other than -1 are stored, and they switch the bronzer off just as 0 does.
    if (level != -1)
        context->bronzerLevel = level;
    return AFS_OK;
}

// Fills s and d with the converted records and compares those, so size and format are judged after
// the conversion. They may already be filled when an error is returned.
long AFSToneEntryCheck(const AFSContext* context, const FRImg* source, const FRImg* destination, FRImg* s, FRImg* d)
{
    if (!context || !source || !destination)
        return AFS_ERR_ARG;
    AFS_TransToInteriorImgFmt(s, source);
    AFS_TransToInteriorImgFmt(d, destination);
    if (s->width != d->width || s->height != d->height)
        return AFS_ERR_SIZE;
    if (s->format != d->format)
        return AFS_ERR_FORMAT;
    // Compares the addresses of the records, not their pixels: the tone steps work in place, and
    // two separate records of the same frame are refused as well.
    if (source != destination)
        return AFS_ERR_ARG;
    return AFS_OK;
}

long AFSToneEntryPrepare(AFSContext* context, FRImg* s, FRImg* d)
{
    long rc = FRImgChunky2Plannar(s);
    if (rc == FR_OK)
        rc = FRImgChunky2Plannar(d);
    if (rc != FR_OK)
        return rc;
    // The kernels handle pixels in pairs or 2 x 2 blocks, so an odd last column or row is cut off:
    // 641 x 481 becomes 640 x 480. The frame's pixels in that column and row stay unchanged.
    s->width &= ~1;
    s->height &= ~1;
    d->width &= ~1;
    d->height &= ~1;
    return AFS_SkinMaskDetect(context, nullptr, nullptr, nullptr);
}

// Returns a copy of the record whose valid rectangle covers the whole mask. The pixels still
// belong to the context, so the copy must not be released.
FRMask AFSContextMask(const AFSContext* context)
{
    FRMask m = context->skinMask;
    m.valid = FRRect{0, 0, m.width, m.height};
    return m;
}

long AFS_SkinComplexion(AFSContext* context, const FRImg* source, FRImg* destination, void*, void*)
{
    FRImg s{}, d{};
    long rc = AFSToneEntryCheck(context, source, destination, &s, &d);
    if (rc != AFS_OK)
        return rc;
    // Leaving before the preparation spares the mask detection when no effect is switched on.
    if (context->complexionLevel <= 0 && context->ruddyLevel <= 0 && context->foundationLevel <= 0 &&
        context->bronzerLevel <= 0)
        return AFS_OK;
    rc = AFSToneEntryPrepare(context, &s, &d);
    if (rc == AFS_OK)
        rc = FRSkinComplexion(context, &s, &d);
    // Having nothing to do is no failure for the caller, so that code is turned into success.
    return rc == AFS_NOTHING_TO_DO ? AFS_OK : rc;
}

// Grows with the square of the level and jumps at its start: 15 gives 225, below 250, and so 0; 16
// gives 256 / 250 + 20 = 21; 50 gives 2500 / 250 + 20 = 30.
int32_t AFSFoundationStrength(int32_t foundationLevel)
{
    const uint32_t b = static_cast<uint32_t>(AFSClampLevel(foundationLevel));
    const uint32_t q = b * b;
    return q >= 250 ? static_cast<int32_t>(q / 250 + 20) : 0;
}

long FRSkinComplexion(AFSContext* context, const FRImg* source, FRImg* destination)
{
    if (!context || !source || !destination)
        return AFS_ERR_ARG;
    if (source->width != destination->width || source->height != destination->height)
        return AFS_ERR_SIZE;
    if (source->format != destination->format)
        return AFS_ERR_FORMAT;
    const int32_t strength = AFSFoundationStrength(context->foundationLevel);
    // Whitening comes first, and its failure ends the call before bronzer or foundation touch the
    // frame.
    long rc = SkinWhitenByMask(context, source, destination);
    if (rc != AFS_OK)
        return rc;
    const FRMask mask = AFSContextMask(context);
    const int32_t bronzer = context->bronzerLevel;
    if (!mask.data || mask.width <= 0 || mask.height <= 0 || (bronzer <= 0 && strength <= 0))
        return AFS_OK;
    const int32_t s = context->maskScale;
    const bool whole = (context->flags & AFS_FLAG_WHOLE_MASK) != 0;
    int32_t left = 0, top = 0, right = mask.width, bottom = mask.height;
    if (!whole) {
        const FRRect r = FRMaskValidRect(&mask, 0);
        left = r.left;
        right = r.right;
        // Top is rounded down and bottom up to multiples of 4, so the range can only grow: rows 10
        // to 29 become 8 to 32.
        top = r.top / 4 * 4;
        // Rounded up to whole strips, but never past the mask.
        bottom = std::min((r.bottom + 3) / 4 * 4, mask.height);
    }
    if (left >= right || top >= bottom)
        return AFS_OK;
    // The products are formed in 64 bits, so a large scale cannot wrap around and pass the test
    // that the enlarged mask fits the frame.
    if (s < 1 || static_cast<int64_t>(mask.width) * s > source->width ||
        static_cast<int64_t>(mask.height) * s > source->height)
        return AFS_ERR_ARG;
    const uint32_t colour = context->complexionColor;
    void* mem = context->memContext;
    return runStrips(mem, source, destination, &mask, s, left, top, right, bottom, whole,
                     [&](const FRImg* ss, FRImg* ds, const FRMask* m) -> long {
                         // Both steps share one enlarged strip, and the foundation starts from the
                         // bronzed luma. Either returns at once when its level is 0, so one can
                         // run without the other.
                         long r = FRSkinBronzerByMaskEx(mem, ss, ds, m, bronzer);
                         if (r == AFS_OK)
                             r = FRSkinFoundationByMaskEx(mem, ss, ds, m, strength, colour);
                         return r;
                     });
}

// Averages the skin pixels of the largest face, one sample per mask cell, and converts the mean to
// a packed R << 16 | G << 8 | B colour. The default is used when there is no usable face or no
// sample.
uint32_t AFSEstimateSkinColour(const AFSContext* context, const FRImg* frame)
{
    constexpr uint32_t kDefault = 150u << 16 | 128u << 8 | 100u;
    if (context->faceCount <= 0 || !context->faceRects)
        return kDefault;
    int32_t pick = 0;
    int64_t best = 0;
    for (int32_t i = 0; i < context->faceCount; ++i) {
        const FRRect& r = context->faceRects[i];
        const int64_t area = static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
        // Strictly greater, so the first of several equal faces wins, and a rectangle without area
        // never replaces the first one.
        if (area > best) {
            best = area;
            pick = i;
        }
    }
    const FRRect& face = context->faceRects[pick];
    // The sides are widened to multiples of 4, so 13 to 50 becomes 12 to 52. The test after it
    // uses the widened sides, and a face that sticks out of the frame yields the default colour.
    const int32_t xe0 = (face.right + 3) / 4 * 4, xs0 = face.left / 4 * 4;
    if (!(xe0 <= frame->width && face.top >= 0 && face.bottom <= frame->height && face.top < face.bottom &&
          xs0 >= 0 && xs0 < xe0))
        return kDefault;
    const int32_t s = context->maskScale;
    const FRMask& mask = context->skinMask;
    uint32_t colour = kDefault;
    // Just these two layouts are sampled; for any other the default goes on to the clamps, which
    // leave it unchanged.
    if (s >= 1 && mask.data && (frame->format == FR_FMT_YUYV || frame->format == FR_FMT_YUV420VU)) {
        // Rounding down to multiples of s puts each sample on the first pixel of a mask cell, so x
        // / s and y / s are exact.
        const int32_t xs = xs0 / s * s, xe = xe0 / s * s, ys = face.top / s * s, ye = face.bottom / s * s;
        int64_t sy = 0, su = 0, sv = 0, n = 0;
        for (int32_t y = ys; y < ye; y += s) {
            const int32_t gy = y / s;
            if (gy >= mask.height)
                break;
            for (int32_t x = xs; x < xe; x += s) {
                const int32_t gx = x / s;
                if (gx >= mask.width || mask.data[static_cast<ptrdiff_t>(gy) * mask.pitch + gx] < 150)
                    continue;
                if (frame->format == FR_FMT_YUYV) {
                    // Two pixels share four bytes, Y0 U Y1 V. For x = 7 the pair starts at byte 12
                    // and the luma is p[2], while chroma is the same for both pixels.
                    const uint8_t* p = frame->chunky.data + static_cast<ptrdiff_t>(y) * frame->chunky.pitch + (x & ~1) * 2;
                    sy += p[(x & 1) * 2];
                    su += p[1];
                    sv += p[3];
                } else {
                    sy += frame->planar.plane[0][static_cast<ptrdiff_t>(y) * frame->planar.pitch[0] + x];
                    // Chroma has half the rows and one V, U pair for two columns, so clearing the
                    // lowest bit of x gives the pair's first byte, which is V.
                    const uint8_t* c = frame->planar.plane[1] + static_cast<ptrdiff_t>(y / 2) * frame->planar.pitch[1] + (x & ~1);
                    sv += c[0];
                    su += c[1];
                }
                ++n;
            }
        }
        // Without a single sample the default stays, which also avoids dividing by zero.
        if (n > 0)
            FRYUV2RGB(static_cast<uint32_t>(sy / n) << 16 | static_cast<uint32_t>(su / n) << 8 | static_cast<uint32_t>(sv / n),
                      &colour);
    }
    // The limits keep a very dark or very bright estimate from reaching the whitening tables,
    // which use this colour as their pivot.
    const int32_t r = std::clamp<int32_t>(colour >> 16 & 0xFF, 30, 230);
    const int32_t g = std::clamp<int32_t>(colour >> 8 & 0xFF, 25, 225);
    const int32_t b = std::clamp<int32_t>(colour & 0xFF, 20, 210);
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

long SkinWhitenByMask(AFSContext* context, const FRImg* source, FRImg* destination)
{
    if (!context || !source || !destination)
        return AFS_ERR_ARG;
    if (source->width != destination->width || source->height != destination->height)
        return AFS_ERR_SIZE;
    const FRMask mask = AFSContextMask(context);
    const int32_t s = context->maskScale;
    if (static_cast<int64_t>(source->width) < static_cast<int64_t>(mask.width) * s ||
        static_cast<int64_t>(source->height) < static_cast<int64_t>(mask.height) * s)
        return AFS_ERR_ARG;
    if (source->format != destination->format)
        return AFS_ERR_FORMAT;
    const int32_t whiteLevel = AFSClampLevel(context->complexionLevel);
    const int32_t ruddyLevel = AFSClampLevel(context->ruddyLevel);
    if (whiteLevel <= 0 && ruddyLevel <= 0)
        return AFS_OK;
    // Must be taken before the strips run: they change the frame in place, and later estimates
    // would measure whitened skin.
    const uint32_t colour = AFSEstimateSkinColour(context, source);
    if (mask.width <= 0 || mask.height <= 0 || !mask.data)
        return AFS_OK;
    // At most 60 % of a level reaches the kernel: 50 becomes 30, and 1 becomes 0, for which the
    // kernel returns without a change.
    const int32_t w = whiteLevel * 60 / 100, r = ruddyLevel * 60 / 100;
    void* mem = context->memContext;
    return runStrips(mem, source, destination, &mask, s, 0, 0, mask.width, mask.height,
                     (context->flags & AFS_FLAG_WHOLE_MASK) != 0,
                     [&](const FRImg* ss, FRImg* ds, const FRMask* m) -> long {
                         return FRSkinWhitenByMaskEx(mem, ss, ds, m, w, r, colour);
                     });
}

long FRSkinWhitenByMaskEx(void* memContext, const FRImg* source, FRImg* destination, const FRMask* mask,
                          int32_t whitening, int32_t ruddiness, uint32_t skinColour)
{
    if (!source || !destination || !mask)
        return AFS_ERR_ARG;
    whitening = AFSClampLevel(whitening);
    ruddiness = AFSClampLevel(ruddiness);
    if (whitening == 0 && ruddiness == 0)
        return AFS_OK;
    if (source->width != destination->width || source->height != destination->height)
        return AFS_ERR_ARG;
    const uint32_t f = source->format;
    if (f != FR_FMT_YUYV && f != FR_FMT_YUV420LP && f != FR_FMT_YUV420VU)
        return isPairLayoutWithoutKernel(f) ? AFS_OK : AFS_ERR_FORMAT;
    // The planar path reads and writes the destination's planes in the source's byte order, so the
    // formats have to agree.
    if ((f == FR_FMT_YUV420LP || f == FR_FMT_YUV420VU) && destination->format != f)
        return AFS_ERR_ARG;
    const int32_t a = std::min(whitening * 255 / 100, 255);
    const int32_t b = std::min(ruddiness * 255 / 100, 255);
    // The exponent of 0.7 lifts low levels: ruddiness 25 gives b = 63 and o about 95, while both
    // ends of the range stay where they are.
    const int32_t o = static_cast<int32_t>(255.0f * FRFPOW(static_cast<float>(b) / 255.0f, 0.7f));

    WhitenTables** record = AFSAllocZeroed<WhitenTables*>(memContext, 4);
    WhitenTables* t = record ? AFSAllocZeroed<WhitenTables>(memContext, 1) : nullptr;
    if (!t) {
        FRJMemFree(memContext, record);
        return AFS_ERR_MEMORY;
    }
    record[0] = t;
    long rc = FRCreateToneTables(memContext, {100, 250}, {250, 255}, t->curve);
    if (rc == FR_OK) {
        // A gain above 1 whose offset g cancels it at the skin colour. With whitening 60, fw is
        // about 1.141 and F is 292; a component of 150 gets g = -21, and an input of 150 gives 171
        // - 21 = 150. Values above the skin tone are pushed up and those below it down.
        const float fw = 1.0f + static_cast<float>(whitening) * 0.6f / 255.0f;
        const int32_t F = static_cast<int32_t>(256.0f * fw);
        const int32_t comp[3] = {static_cast<int32_t>(skinColour >> 16 & 0xFF), static_cast<int32_t>(skinColour >> 8 & 0xFF),
                                 static_cast<int32_t>(skinColour & 0xFF)};
        int32_t g[3];
        for (int c = 0; c < 3; ++c)
            g[c] = static_cast<int32_t>(static_cast<float>(comp[c]) - fw * static_cast<float>(comp[c]));
        for (int32_t i = 0; i < 256; ++i) {
            // Blended twice by the same weight a: first the input towards the tone curve, then
            // that result towards the gained value. With a = 0 both steps return i unchanged.
            const int32_t tt = ((256 - a) * i + a * t->curve[i]) >> 8;
            const int32_t u = (F * tt) >> 8;
            // The clamp comes before the blend, so the table entry stays within 0 to 255 even
            // where the gain overshoots.
            t->red[i] = ((256 - a) * tt + a * AFSClampByte(g[0] + u)) >> 8;
            t->green[i] = ((256 - a) * tt + a * AFSClampByte(g[1] + u)) >> 8;
            t->blue[i] = ((256 - a) * tt + a * AFSClampByte(g[2] + u)) >> 8;
        }
        const WhitenPixel px{t, o};
        const int32_t w = source->width, h = source->height;
        if (f == FR_FMT_YUYV) {
            const int32_t pitch = source->chunky.pitch;
            for (int32_t y = 0; y < h; ++y) {
                uint8_t* p = destination->chunky.data + static_cast<ptrdiff_t>(y) * pitch;
                const uint8_t* m = mask->data + static_cast<ptrdiff_t>(y) * mask->pitch;
                for (int32_t x = 0; x + 1 < w; x += 2, p += 4) {
                    // Both pixels are computed before anything is written, since they share the
                    // chroma bytes p[1] and p[3].
                    const uint32_t q0 = px(p[0], p[1], p[3], m[x]);
                    const uint32_t q1 = px(p[2], p[1], p[3], m[x + 1]);
                    p[0] = static_cast<uint8_t>(q0 >> 16);
                    p[2] = static_cast<uint8_t>(q1 >> 16);
                    // Each pixel returns its own chroma but the pair can store just one, so the
                    // mean of the two is kept.
                    p[1] = static_cast<uint8_t>(((q0 >> 8 & 0xFF) + (q1 >> 8 & 0xFF)) >> 1);
                    p[3] = static_cast<uint8_t>(((q0 & 0xFF) + (q1 & 0xFF)) >> 1);
                }
            }
        } else if (h >= 2) {
            // The two planar formats differ here only in which chroma byte comes first, so one
            // loop serves both.
            const bool vu = f == FR_FMT_YUV420VU;
            uint8_t* yp = destination->planar.plane[0];
            uint8_t* cp = destination->planar.plane[1];
            const int32_t yPitch = destination->planar.pitch[0], cPitch = destination->planar.pitch[1];
            for (int32_t y = 0; y + 1 < h; y += 2) {
                uint8_t* r0 = yp + static_cast<ptrdiff_t>(y) * yPitch;
                uint8_t* r1 = r0 + yPitch;
                uint8_t* c = cp + static_cast<ptrdiff_t>(y / 2) * cPitch;
                const uint8_t* m0 = mask->data + static_cast<ptrdiff_t>(y) * mask->pitch;
                const uint8_t* m1 = m0 + mask->pitch;
                for (int32_t x = 0; x + 1 < w; x += 2, c += 2) {
                    const int32_t u = vu ? c[1] : c[0], v = vu ? c[0] : c[1];
                    // Four luma samples share one chroma pair. All four results are taken from the
                    // old values, and the new chroma is their sum divided by 4.
                    const uint32_t q[4] = {px(r0[x], u, v, m0[x]), px(r0[x + 1], u, v, m0[x + 1]), px(r1[x], u, v, m1[x]),
                                           px(r1[x + 1], u, v, m1[x + 1])};
                    r0[x] = static_cast<uint8_t>(q[0] >> 16);
                    r0[x + 1] = static_cast<uint8_t>(q[1] >> 16);
                    r1[x] = static_cast<uint8_t>(q[2] >> 16);
                    r1[x + 1] = static_cast<uint8_t>(q[3] >> 16);
                    int32_t su = 0, sv = 0;
                    for (uint32_t e : q) {
                        su += e >> 8 & 0xFF;
                        sv += e & 0xFF;
                    }
                    c[vu ? 1 : 0] = static_cast<uint8_t>(su >> 2);
                    c[vu ? 0 : 1] = static_cast<uint8_t>(sv >> 2);
                }
            }
        }
    }
    // Reached when the curve could not be built too, so both blocks are freed and rc carries that
    // error out.
    FRJMemFree(memContext, t);
    FRJMemFree(memContext, record);
    return rc;
}

// Builds an S-shaped curve that darkens the lower half and brightens the upper by the same amount.
// At level 50, j = 64 has q = 0.25 and d = (64 - 32) * 0.5 = 16, so 64 maps to 48 and its mirror
// 191 to 207. The ends 0 and 255 do not move.
long _EnhanceContrast(int32_t level, uint8_t* table)
{
    for (int32_t j = 0; j < 128; ++j) {
        const float q = static_cast<float>(j) / 256.0f;
        const float d = (static_cast<float>(j) - 512.0f * q * q) * static_cast<float>(level) / 100.0f;
        table[j] = static_cast<uint8_t>(AFSClampByte(static_cast<int32_t>(static_cast<float>(j) - d)));
        table[255 - j] = static_cast<uint8_t>(AFSClampByte(static_cast<int32_t>(static_cast<float>(255 - j) + d)));
    }
    return AFS_OK;
}

// Builds a cubic curve that is flat around the pivot, so nearby values are drawn close to it while
// distant ones keep more of their distance. With pivot 10, input 0 stays 0, 5 becomes 9 and 100
// becomes 10 + 12 = 22.
void _GetObjNearValue(uint32_t pivot, uint8_t* table)
{
    const uint32_t p = std::min<uint32_t>(pivot, 255);
    const float a = static_cast<float>(p) / 256.0f;
    // Pivot 0 has nothing below it, and a * a would be a division by zero.
    if (p != 0)
        for (uint32_t i = 0; i <= p; ++i) {
            const float d = a - static_cast<float>(i) / 256.0f;
            table[i] = static_cast<uint8_t>(AFSClampByte(static_cast<int32_t>((a - d * d * d / (a * a)) * 256.0f + 0.5f)));
        }
    if (p != 255) {
        const double ad = static_cast<double>(a);
        // Entry p is written by both halves with the same result, the pivot itself.
        for (uint32_t i = p; i < 256; ++i) {
            const double d = static_cast<double>(i) / 256.0 - ad;
            table[i] = static_cast<uint8_t>(AFSClampByte(
                static_cast<int32_t>(p) + static_cast<int32_t>(d * d * d / ((1.0 - ad) * (1.0 - ad)) * 256.0 + 0.5)));
        }
    }
}

long FRSkinBronzerByMaskEx(void* memContext, const FRImg* source, FRImg* destination, const FRMask* mask, int32_t level)
{
    if (!source || !destination || !mask)
        return AFS_ERR_ARG;
    if (source->width != destination->width || source->height != destination->height)
        return AFS_ERR_ARG;
    if (level <= 0)
        return AFS_OK;
    const uint32_t f = source->format;
    // YUYV is the one layout processed; the other known ones count as success without a change.
    if (f != FR_FMT_YUYV)
        return isPairLayoutWithoutKernel(f) || f == FR_FMT_YUV420LP || f == FR_FMT_YUV420VU ? AFS_OK : AFS_ERR_FORMAT;
    const int32_t L = AFSClampLevel(level);
    uint8_t* contrast = AFSAllocZeroed<uint8_t>(memContext, 256);
    uint8_t* near = contrast ? AFSAllocZeroed<uint8_t>(memContext, 256) : nullptr;
    // near is null when either allocation failed, so this one test covers both.
    if (!near) {
        FRJMemFree(memContext, contrast);
        return AFS_ERR_MEMORY;
    }
    _EnhanceContrast(L, contrast);
    _GetObjNearValue(10, near);
    // Up to 160 of 256 parts come from the curve around 10, which pulls the luma down. At level
    // 50, h is 80 and l is 176, so luma 100 becomes (17600 + 80 * 22) >> 8 = 75, and the contrast
    // table lowers that to 59.
    const int32_t h = L * 160 / 100, l = 256 - h;
    // The pulled luma per input value, once.
    uint8_t target[256];
    for (int32_t y = 0; y < 256; ++y)
        target[y] = contrast[((l * y + h * near[y]) >> 8) & 0xFF];
    for (int32_t y = 0; y < source->height; ++y) {
        uint8_t* p = destination->chunky.data + static_cast<ptrdiff_t>(y) * destination->chunky.pitch;
        const uint8_t* m = mask->data + static_cast<ptrdiff_t>(y) * mask->pitch;
        for (int32_t x = 0; x + 1 < source->width; x += 2, p += 4) {
            const int32_t m0 = m[x], m1 = m[x + 1];
            // Luma alone is changed, blended by the mask: with mask 128, a luma of 100 and its
            // target of 59 meet at 79. A mask of 0 leaves the pixel as it is.
            if (m0)
                p[0] = static_cast<uint8_t>(std::min(((256 - m0) * p[0] + m0 * target[p[0]]) >> 8, 255));
            if (m1)
                p[2] = static_cast<uint8_t>(std::min(((256 - m1) * p[2] + m1 * target[p[2]]) >> 8, 255));
        }
    }
    FRJMemFree(memContext, near);
    FRJMemFree(memContext, contrast);
    return AFS_OK;
}

long FRSkinFoundationByMaskEx(void* memContext, const FRImg* source, FRImg* destination, const FRMask* mask,
                              int32_t strength, uint32_t colour)
{
    if (!source || !destination || !mask)
        return AFS_ERR_ARG;
    if (source->width != destination->width || source->height != destination->height)
        return AFS_ERR_ARG;
    if (strength <= 0)
        return AFS_OK;
    const uint32_t f = source->format;
    if (f != FR_FMT_YUYV)
        return isPairLayoutWithoutKernel(f) || f == FR_FMT_YUV420LP || f == FR_FMT_YUV420VU ? AFS_OK : AFS_ERR_FORMAT;
    // The colour is converted to a packed Y, U, V target once per strip, so the pixel loop does no
    // colour conversion.
    return _SkinFoundationByMask_YUYV(memContext, destination->chunky.data, destination->chunky.pitch, mask->data,
                                      mask->pitch, source->width, source->height, strength, AFSFoundationTarget(colour));
}

long _SkinFoundationByMask_YUYV(void*, uint8_t* pixels, int32_t pitch, const uint8_t* mask, int32_t maskPitch,
                                int32_t width, int32_t height, int32_t strength, uint32_t target)
{
    const int32_t yc = target >> 16 & 0xFF, uc = target >> 8 & 0xFF, vc = target & 0xFF;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + static_cast<ptrdiff_t>(y) * pitch;
        const uint8_t* m = mask + static_cast<ptrdiff_t>(y) * maskPitch;
        for (int32_t x = 0; x + 1 < width; x += 2, p += 4) {
            const int32_t m0 = m[x], m1 = m[x + 1];
            // A pair is skipped when both masks are 0. If just one is set, the chroma both pixels
            // share still changes, at half strength.
            if (!m0 && !m1)
                continue;
            p[0] = static_cast<uint8_t>(AFSFoundationLuma(p[0], m0, strength, yc));
            p[2] = static_cast<uint8_t>(AFSFoundationLuma(p[2], m1, strength, yc));
            // The chroma belongs to both pixels, so it follows the mean of their masks: 255 and 0
            // give 127.
            const int32_t mc = (m0 + m1) >> 1;
            p[1] = static_cast<uint8_t>(AFSFoundationChroma(p[1], mc, strength, uc));
            p[3] = static_cast<uint8_t>(AFSFoundationChroma(p[3], mc, strength, vc));
        }
    }
    return AFS_OK;
}
