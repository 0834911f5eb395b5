/*
 * Whitens teeth in YUV frames, one face box at a time. AFS_Teeth_Whitening converts both image
 * records and collects the mouth points of every face before it changes a pixel. For a face it
 * then has a small tooth mask built from the source and passes that mask, with the same box, to
 * FRTW_ToothWhite, which stretches the mask over the box and alters the target one chroma group at
 * a time. The mask's cells have a position only relative to that box, so both steps must get the
 * same one.
 */
#include "face/skin/AFSTeeth.h"

#include "face/image/FRMath.h"
#include "face/skin/AFSAlloc.h"
#include "face/skin/AFSToneCurve.h"

#include <algorithm>

long AFS_SetTeethWhiteningLevel(AFSContext* context, int32_t level)
{
    if (!context)
        return AFS_ERR_ARG;
    // Clamping waits until use: a level of 0 or less ends AFS_Teeth_Whitening early, and
    // FRTW_ToothWhite caps the rest, so 250 works like 100.
    context->teethWhiteningLevel = level;
    return AFS_OK;
}

AFSReduceScale FRTW_GetReduceScale(int32_t width, int32_t height)
{
    const int32_t f = AFSToothReduceFactor(width, height);
    return {f, 2 * f};
}

int32_t _Random(int32_t x) { return AFSMinStdStep(x); }

// Writes up to four points, so out needs room for four whatever the set. AFSMouthAngle relies on
// the order: the opposite corner is at index 2 of a four-point result and at index 1 of a
// two-point one.
int32_t AFSMouthPoints(const FRPointSet& set, __tag_point* out)
{
    static constexpr int32_t kFull[4] = {75, 78, 81, 84}, kReduced[4] = {8, 9, 10, 11};
    const int32_t* idx = nullptr;
    int32_t n = 0;
    if (set.count == 95) {
        idx = kFull;
        n = 4;
    } else if (set.count == 16) {
        idx = kReduced;
        n = 4;
    } else if (set.count == 4) {
        out[0] = set.points[2];
        out[1] = set.points[3];
        return 2;
    }
    for (int32_t i = 0; i < n; ++i)
        out[i] = set.points[idx[i]];
    return n;
}

// Measures the line from the first corner to the opposite one, counter-clockwise as seen on
// screen, where y grows downward. From (0, 0) to (10, -10) gives about 45, to (-10, -10) about 135
// and to (10, 10) about 315. The fraction is cut off, so a downward tilt of less than a degree
// gives 360 rather than 0.
int32_t AFSMouthAngle(const __tag_point* p, int32_t count)
{
    const int32_t x1 = p[0].x, y1 = p[0].y;
    const __tag_point& q = count == 2 ? p[1] : p[2];
    const int32_t x2 = q.x, y2 = q.y;
    // Level and upright lines are settled first; the upright one would divide by zero in the slope
    // below.
    if (y2 == y1)
        return x2 > x1 ? 0 : 180;
    if (x2 == x1)
        return y2 > y1 ? 270 : 90;
    const int32_t base = x2 <= x1 ? 180 : y2 > y1 ? 360 : 0;
    const float a = FRFATAN(static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1));
    return base - static_cast<int32_t>(a * 180.0f / 3.1415927f);
}

// Must stay in step with the pointer set-up in FRTW_ToothWhite: its last branch treats a layout it
// does not name as interleaved chroma with U first, so a layout added here may need a branch
// there.
bool AFSTeethFormatSupported(uint32_t f)
{
    switch (f) {
    case FR_FMT_YUYV: case FR_FMT_UYVY: case FR_FMT_Y1VY0U: case FR_FMT_YUV422Planar: case FR_FMT_YUV422LP:
    case FR_FMT_YUV420Planar: case FR_FMT_YUV420LP: case FR_FMT_YUV420VU: case FR_FMT_YUV444Planar: case FR_FMT_YUV:
        return true;
    default:
        return false;
    }
}

namespace {

// The whitening of one chroma group: its lumas gain hi, U gains w, V loses
// half of w (floored or truncated by layout).
struct Whiten
{
    int32_t Q;
    // Matters only for a negative odd w, which needs U at 129 or 130: -5 becomes -3 when floored
    // and -2 when truncated.
    bool floorHalf;

    // Returns false when the group stays as it is.
    bool operator()(int32_t l, uint8_t* ys[4], int32_t nY, uint8_t* u, uint8_t* v) const
    {
        const int32_t U = *u, V = *v, Y0 = *ys[0];
        if (U > 130)
            return false;
        const int32_t lq = l * Q;
        // The luma gain is flat up to U = 100 and falls to nothing at 130, where the test above
        // stops, so there is no visible step. At level 100 (Q = 360) and full weight 255, U = 100
        // gives 60 * 91800 >> 16 = 84.
        const int32_t hi = ((U < 100 ? 60 : 260 - 2 * U) * lq) >> 16;
        // The chroma pull is cut to a quarter for a strongly red V, and again to a quarter when V
        // stands far above the first luma, so reddish pixels such as lips or gums change little in
        // colour.
        int32_t t = ((128 - U) * lq) >> (V > 170 ? 17 : 15);
        if (V - Y0 > 47)
            t >>= 2;
        // Beyond 40 only a sixteenth of the excess counts. With U = 100, V = 140, Y0 = 120 and lq
        // = 91800, t is 78 and w is 42: U becomes 142, V 119 and the luma 204.
        const int32_t w = t <= 40 ? t : 40 + ((t - 40) >> 4);
        for (int32_t i = 0; i < nY; ++i)
            *ys[i] = static_cast<uint8_t>(AFSClampByte(*ys[i] + hi));
        *u = static_cast<uint8_t>(AFSClampByte(U + w));
        *v = static_cast<uint8_t>(AFSClampByte(V - (floorHalf ? w >> 1 : w / 2)));
        return true;
    }
};

} // namespace

long FRTW_ToothWhite(FRImg* target, const FRRect* face, const FRMask* mask, int32_t level)
{
    if (!target || !face || !mask)
        return AFS_ERR_ARG;
    const uint32_t f = target->format;
    if (!AFSTeethFormatSupported(f))
        return AFS_ERR_FORMAT;
    if (!mask->data || mask->width <= 0 || mask->height <= 0)
        return AFS_OK;
    FRRect box = *face;
    FRRectTrim(&box, 0, 0, target->width, target->height);
    // Even top and bottom rows keep luma rows y and y + 1 on the same 4:2:0 chroma row y / 2.
    const int32_t left = FRImgAlign(f, box.left), top = box.top / 2 * 2;
    const int32_t W = box.right / 2 * 2 - left, H = box.bottom / 2 * 2 - top;
    if (W <= 0 || H <= 0)
        return AFS_OK;
    // The offset is applied to a copy, so the caller's record keeps its pointers; x and y below
    // count from the box's corner.
    FRImg img = *target;
    long rc = FRImgOffset(&img, left, top);
    if (rc != FR_OK)
        return rc;
    const int32_t mw = mask->width, mh = mask->height;
    // Mask cells per pixel in 16.16. A mask 50 cells wide over a 200-pixel box gives 16384, so
    // pixel 6 falls at cell 1.5.
    const int64_t sx = static_cast<int64_t>(mw) * 65536 / W, sy = static_cast<int64_t>(mh) * 65536 / H;
    const int32_t rx = std::max(W / mw, 1), ry = std::max(H / mh, 1);
    const FRRect& v = mask->valid;
    // The mask's valid rectangle in whole pixels per cell limits the loops: with rx = 4, columns
    // 10 to 30 become pixels 40 to 120.
    const int32_t x0 = FRImgAlign(f, rx * v.left), x1 = std::min(rx * v.right / 2 * 2, W);
    const int32_t y0 = ry * v.top / 2 * 2, y1 = std::min(ry * v.bottom / 2 * 2, H);
    const int32_t Q = AFSClampLevel(level) * 23040 / 6400;
    if (Q == 0)
        return AFS_OK;
    const bool pairs = FRFmtChromaGroup(f) == 0x20000000u;       // packed and planar 4:2:2
    const bool quads = FRFmtChromaGroup(f) == 0x40000000u;       // 4:2:0
    const int32_t gw = pairs || quads ? 2 : 1, gh = quads ? 2 : 1;
    const Whiten whiten{Q, f == FR_FMT_YUYV || f == FR_FMT_UYVY};
    auto weight = [&](int32_t x, int32_t y) -> int32_t {
        const int64_t px = x * sx, py = y * sy;
        const int32_t c = static_cast<int32_t>(px >> 16), r = static_cast<int32_t>(py >> 16);
        if (c >= mw || r >= mh)
            return 0;
        const int64_t fx = px & 0xFFFF, fy = py & 0xFFFF;
        const uint8_t* row0 = mask->data + static_cast<ptrdiff_t>(r) * mask->pitch;
        const uint8_t* row1 = r < mh - 1 ? row0 + mask->pitch : row0;
        const int32_t c1 = c < mw - 1 ? c + 1 : c;
        // A pixel whose own cell is empty stays unchanged even when the next cells are not, so
        // interpolation softens the edge inward but does not spread whitening to the left of or
        // above the mask.
        if (row0[c] == 0)
            return 0;
        const int64_t t = (row0[c] * (65536 - fx) + row0[c1] * fx) >> 16;
        const int64_t b = (row1[c] * (65536 - fx) + row1[c1] * fx) >> 16;
        return static_cast<int32_t>((((t & 0xFF) * (65536 - fy) + (b & 0xFF) * fy) >> 16) & 0xFF);
    };
    // Only whole groups are visited, because their chroma is shared. The weight is taken once, at
    // the group's first pixel, and serves all its lumas.
    for (int32_t y = y0; y + gh <= y1; y += gh) {
        for (int32_t x = x0; x + gw <= x1; x += gw) {
            const int32_t l = weight(x, y);
            if (l == 0)
                continue;
            uint8_t* ys[4] = {};
            uint8_t *u = nullptr, *vv = nullptr;
            int32_t nY = 1;
            if (!FRFmtPlanar(f) && f != FR_FMT_YUV) {
                uint8_t* p = img.chunky.data + static_cast<ptrdiff_t>(y) * img.chunky.pitch + static_cast<ptrdiff_t>(x) * 2;
                nY = 2;
                if (f == FR_FMT_YUYV) {
                    ys[0] = p; ys[1] = p + 2; u = p + 1; vv = p + 3;
                } else if (f == FR_FMT_UYVY) {
                    ys[0] = p + 1; ys[1] = p + 3; u = p; vv = p + 2;
                } else {   // Y1 V Y0 U
                    // ys[0] must be the left pixel's luma in each layout, as the redness test
                    // compares V with it.
                    ys[0] = p + 2; ys[1] = p; u = p + 3; vv = p + 1;
                }
            } else if (f == FR_FMT_YUV) {
                uint8_t* p = img.chunky.data + static_cast<ptrdiff_t>(y) * img.chunky.pitch + static_cast<ptrdiff_t>(x) * 3;
                ys[0] = p; u = p + 1; vv = p + 2;
            } else {
                uint8_t* yp = img.planar.plane[0] + static_cast<ptrdiff_t>(y) * img.planar.pitch[0] + x;
                ys[0] = yp;
                if (f == FR_FMT_YUV444Planar) {
                    u = img.planar.plane[1] + static_cast<ptrdiff_t>(y) * img.planar.pitch[1] + x;
                    vv = img.planar.plane[2] + static_cast<ptrdiff_t>(y) * img.planar.pitch[2] + x;
                } else {
                    ys[1] = yp + 1;
                    nY = 2;
                    if (quads) {
                        ys[2] = yp + img.planar.pitch[0];
                        ys[3] = ys[2] + 1;
                        nY = 4;
                    }
                    const int32_t cy = quads ? y / 2 : y;
                    if (f == FR_FMT_YUV422Planar || f == FR_FMT_YUV420Planar) {
                        u = img.planar.plane[1] + static_cast<ptrdiff_t>(cy) * img.planar.pitch[1] + x / 2;
                        vv = img.planar.plane[2] + static_cast<ptrdiff_t>(cy) * img.planar.pitch[2] + x / 2;
                    } else {
                        // One U and V pair of two bytes serves two pixels, so pair x / 2 starts at
                        // byte x.
                        uint8_t* c = img.planar.plane[1] + static_cast<ptrdiff_t>(cy) * img.planar.pitch[1] + x;
                        u = f == FR_FMT_YUV420VU ? c + 1 : c;
                        vv = f == FR_FMT_YUV420VU ? c : c + 1;
                    }
                }
            }
            whiten(l, ys, nY, u, vv);
        }
    }
    return AFS_OK;
}

long AFS_Teeth_Whitening(AFSContext* context, const FRImg* source, FRImg* target, void*, void*)
{
    if (!context || !source || !target)
        return AFS_ERR_ARG;
    FRImg s{}, d{};
    AFS_TransToInteriorImgFmt(&s, source);
    AFS_TransToInteriorImgFmt(&d, target);
    if (s.width != d.width || s.height != d.height)
        return AFS_ERR_SIZE;
    if (s.format != d.format)
        return AFS_ERR_FORMAT;
    // Checked before the layout and the landmarks, so a switched-off feature succeeds on a grey
    // frame or without landmarks; differing records are still reported.
    if (context->teethWhiteningLevel <= 0)
        return AFS_OK;
    if (!AFSTeethFormatSupported(s.format))
        return AFS_ERR_FORMAT;
    if (!context->facePoints)
        return AFS_ERR_NO_LANDMARKS;
    const int32_t n = context->faceCount;
    if (n <= 0)
        return AFS_OK;
    if (!context->faceRects)
        return AFS_ERR_ARG;
    void* mem = context->memContext;
    __tag_point* mouths = AFSAllocZeroed<__tag_point>(mem, static_cast<uint64_t>(n) * 4);
    int32_t* counts = mouths ? AFSAllocZeroed<int32_t>(mem, static_cast<uint64_t>(n)) : nullptr;
    // counts is null when either allocation failed, so this one test covers both.
    if (!counts) {
        FRJMemFree(mem, mouths);
        return AFS_ERR_MEMORY;
    }
    long rc = AFS_OK;
    // A separate pass, so that a face with an unusable point count fails the call while the target
    // is still untouched.
    for (int32_t k = 0; k < n && rc == AFS_OK; ++k) {
        const FRPointSet& set = context->facePoints[k];
        counts[k] = set.points ? AFSMouthPoints(set, mouths + k * 4) : 0;
        if (counts[k] == 0)
            rc = AFS_ERR_LANDMARK_COUNT;
    }
    if (rc == AFS_OK)
        rc = FRImgChunky2Plannar(&s);
    if (rc == AFS_OK)
        rc = FRImgChunky2Plannar(&d);
    FRMask tooth{};
    for (int32_t k = 0; k < n && rc == AFS_OK; ++k) {
        FRRect box = context->faceRects[k];
        FRRectTrim(&box, 0, 0, s.width, s.height);
        if (box.right <= box.left || box.bottom <= box.top)
            continue;   // a face wholly outside the frame
        // The context's own orientation wins; the mouth line stands in only when there is none.
        const int32_t angle = context->faceOrients ? context->faceOrients[k] : AFSMouthAngle(mouths + k * 4, counts[k]);
        // Each face starts from an empty record; the last face's mask is released after the loop,
        // on failures too.
        FRMaskRelease(mem, &tooth);
        tooth = FRMask{};
        // When source and target are the same frame and boxes overlap, this reads pixels that an
        // earlier face has already whitened.
        rc = FRTW_ToothMask(mem, &s, &box, angle, nullptr, mouths + k * 4, counts[k], &tooth);
        if (rc == AFS_OK)
            rc = FRTW_ToothWhite(&d, &box, &tooth, context->teethWhiteningLevel);
    }
    FRMaskRelease(mem, &tooth);
    FRJMemFree(mem, counts);
    FRJMemFree(mem, mouths);
    return rc == AFS_NOTHING_TO_DO ? AFS_OK : rc;
}
