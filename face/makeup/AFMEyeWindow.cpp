/*
 * Cuts a window around each of two eye points out of a YUV frame, in a mask space where the line
 * between the points lies level and large windows are shrunk to a pixel budget.
 * afmMakeEyeTransform comes first; the position and rectangle maps then carry coordinates both
 * ways with its 16.16 values. afmCreateBothEyeData lays out the two windows and
 * afmCreateOneEyeData fills each one: area mask, RGB samples, histograms, then a contrast stretch
 * in place. The two rotations at the end turn a square image or a mask by the same kind of sine
 * and cosine.
 */
#include "face/makeup/AFMEyeWindow.h"

#include <algorithm>

#include "face/makeup/AFMColor.h"
#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMIrisUtil.h"
#include "face/makeup/AFMMem.h"

namespace {

using afm_iris::isqrt64;
using afm_iris::clampI;

constexpr float kPi = 3.1415927f;


// Formats for which sampleEyeRGB takes window pixels two at a time and gives both the mean chroma;
// other formats are sampled pixel by pixel.
bool pairedLayout(uint32_t f)
{
    switch (f) {
    case 0x21200013u:
    case 0x25200013u:
    case 0x30200013u:
    case 0x36200013u:
    case 0x50200013u:
    case 0x51200013u:
    case 0x52200013u:
        return true;
    default:
        return false;
    }
}

// The clamp matters because the window is checked against the frame with the rounded map, while
// afmPos_Mask2ImgQuick truncates and can land just outside.
AFMColor24 pixelAt(const AFMImg* img, __tag_point p)
{
    return afmImgGetPixel(img, clampI(p.x, 0, img->width - 1), clampI(p.y, 0, img->height - 1));
}

} // namespace

// Angle of the line c0 to c1 in [0, 2 pi). The arctangent covers only the half plane c1.x > c0.x,
// so pi is added for the other one and 2 pi for a negative angle. Coinciding points take the dx ==
// 0 branch and give 3 pi / 2.
float afmGetEyeRoll(__tag_point c0, __tag_point c1)
{
    const int64_t dx = int64_t(c1.x) - c0.x, dy = int64_t(c1.y) - c0.y;
    if (dx == 0)
        return dy > 0 ? kPi / 2 : 3 * kPi / 2;
    float a = afmFATAN(float(dy) / float(dx));
    if (c1.x < c0.x)
        a += kPi;
    if (a < 0)
        a += 2 * kPi;
    return a;
}

// Largest 16.16 zoom, at most 1.0, at which one eye window stays within kAFMEyeWindowPixels. The
// window measures must match those in afmCreateBothEyeData. Points 640 apart on a row give D =
// 1280 (the distance doubled), W = 200, H = 160, and Wp = 220 with the extra tenth.
int64_t afmGetEyeZoom(__tag_point c0, __tag_point c1)
{
    const int64_t dx = 2 * (int64_t(c0.x) - c1.x), dy = 2 * (int64_t(c0.y) - c1.y);
    const int64_t D = isqrt64(dx * dx + dy * dy), l = (5 * D) >> 5, h = D >> 3;
    const int64_t W = ((2 * int64_t(c0.x) + l) >> 1) - ((2 * int64_t(c0.x) - l) >> 1);
    const int64_t Wp = W + W / 10;
    const int64_t H = ((2 * int64_t(c0.y) + h) >> 1) - ((2 * int64_t(c0.y) - h) >> 1);
    auto fits = [&](int64_t z) {
        return ((Wp * z + 0x8000) >> 16) * ((H * z + 0x8000) >> 16) <= kAFMEyeWindowPixels;
    };
    if (fits(65536))
        return 65536;
    // The product only falls with z: the first z from 65536 down that fits
    // is the largest one that does.
    int64_t lo = 1, hi = 65536; // fits(lo) assumed, !fits(hi)
    // If even the smallest zoom is too large, 1 is returned, so the result stays positive and can
    // be divided by.
    if (!fits(lo))
        return 1;
    while (hi - lo > 1) {
        const int64_t mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

// Reciprocal in 16.16, 2^32 / zoom: 32768 (0.5) gives 131072 (2.0). A zoom below 1 gives 0, which
// avoids the division and makes afmPos_Mask2Img send every point to the origin.
int64_t afmGetEyeInverseZoom(int64_t zoom)
{
    if (zoom < 1)
        return 0;
    return int64_t(4294967296.0f / float(zoom) + 0.5f);
}

AFMEyeTransform afmMakeEyeTransform(__tag_point c0, __tag_point c1)
{
    const float roll = afmGetEyeRoll(c0, c1);
    AFMEyeTransform t{};
    t.sine = int64_t(afmFSIN(roll) * 65536.0f);
    t.cosine = int64_t(afmFCOS(roll) * 65536.0f);
    t.zoom = afmGetEyeZoom(c0, c1);
    t.inverseZoom = afmGetEyeInverseZoom(t.zoom);
    return t;
}

// Turns by minus the roll about the image origin, then scales, so c1 ends up level with c0 and to
// its right. Mask coordinates can be negative. With sine 65536, cosine 0 and zoom 32768, (10, 20)
// turns to (20, -10) and scales to (10, -5).
__tag_point afmPos_Img2Mask(int64_t x, int64_t y, const AFMEyeTransform* t)
{
    const int64_t u = (x * t->cosine + y * t->sine + 0x8000) >> 16;
    const int64_t v = (y * t->cosine - x * t->sine + 0x8000) >> 16;
    return {int32_t((t->zoom * u + 0x8000) >> 16), int32_t((t->zoom * v + 0x8000) >> 16)};
}

// Undoes afmPos_Img2Mask in reverse order, scale first and then turn. Both steps round, so a round
// trip can miss the starting pixel.
__tag_point afmPos_Mask2Img(int64_t x, int64_t y, const AFMEyeTransform* t)
{
    const int64_t u = (x * t->inverseZoom + 0x8000) >> 16, v = (y * t->inverseZoom + 0x8000) >> 16;
    return {int32_t((u * t->cosine - v * t->sine + 0x8000) >> 16),
            int32_t((u * t->sine + v * t->cosine + 0x8000) >> 16)};
}

// Like afmPos_Mask2Img, but with a 15-bit reciprocal and truncation in the scale step, so the two
// can differ by a pixel: at zoom 40000, x = 3 scales to 4 here and to 5 there.
__tag_point afmPos_Mask2ImgQuick(int64_t x, int64_t y, const AFMEyeTransform* t)
{
    const int64_t q = t->zoom > 0 ? (int64_t(1) << 31) / t->zoom : 0;
    const int64_t u = (x * q) >> 15, v = (y * q) >> 15;
    return {int32_t((u * t->cosine - v * t->sine + 0x8000) >> 16),
            int32_t((u * t->sine + v * t->cosine + 0x8000) >> 16)};
}

namespace {

// Bounding box of the mapped corner pixels. Right and bottom are exclusive, so the last pixels
// inside are mapped and 1 is added back afterwards; mapping the exclusive edges themselves would
// overshoot by the scale factor.
template <class F>
AFMRect mapRect(const AFMRect* r, F map)
{
    const __tag_point p[4] = {map(r->left, r->top), map(int64_t(r->right) - 1, r->top),
                              map(r->left, int64_t(r->bottom) - 1), map(int64_t(r->right) - 1, int64_t(r->bottom) - 1)};
    AFMRect o{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const __tag_point& q : p) {
        o.left = std::min(o.left, q.x);
        o.top = std::min(o.top, q.y);
        o.right = std::max(o.right, q.x);
        o.bottom = std::max(o.bottom, q.y);
    }
    o.right += 1;
    o.bottom += 1;
    return o;
}

} // namespace

AFMRect afmRect_Img2Mask(const AFMRect* r, const AFMEyeTransform* t)
{
    return mapRect(r, [t](int64_t x, int64_t y) { return afmPos_Img2Mask(x, y, t); });
}

AFMRect afmRect_Mask2Img(const AFMRect* r, const AFMEyeTransform* t)
{
    return mapRect(r, [t](int64_t x, int64_t y) { return afmPos_Mask2Img(x, y, t); });
}

// lo is the last level whose cumulative count is below 10% of n, hi the last one from 10% to below
// 90%. For n = 100 with 5 pixels at level 10, 45 at 20 and 50 at 30, lo = 19 and hi = 29. If one
// level jumps across both limits, hi stays 255 and hiFound is false.
void afmPercentiles(const int64_t* hist, int64_t n, int64_t* lo, int64_t* hi, bool* hiFound)
{
    int64_t cum = 0, l = 0, h = 255;
    bool found = false;
    for (int k = 0; k < 256; ++k) {
        cum += hist[k];
        if (40 * cum < 4 * n)
            l = k;
        else if (10 * cum < 9 * n) {
            h = k;
            found = true;
        }
    }
    *lo = l;
    *hi = h;
    if (hiFound != nullptr)
        *hiFound = found;
}

namespace {

// Samples the window into rgb (R<<16 | G<<8 | B, rows of w words) and
// counts the B, G, R histograms of rows [m, h - m).
void sampleEyeRGB(const AFMImg* img, const AFMRect& win, const AFMEyeTransform* t, uint32_t* rgb, int64_t* hist)
{
    // Skips 6/32 of the height at top and bottom: for h = 160 rows 30 to 129 count. The caller
    // derives its pixel total N from the same formula, so change both together.
    const int64_t w = int64_t(win.right) - win.left, h = int64_t(win.bottom) - win.top, m = h * 6 / 32;
    const bool pairs = pairedLayout(img->format);
    auto count = [&](int64_t row, uint32_t v) {
        if (row >= m && row < h - m) {
            ++hist[v & 0xFF];
            ++hist[256 + ((v >> 8) & 0xFF)];
            ++hist[512 + ((v >> 16) & 0xFF)];
        }
    };
    for (int64_t i = 0; i < h; ++i) {
        const int64_t Y = win.top + i;
        uint32_t* out = rgb + i * w;
        int64_t j = 0;
        // Each pixel keeps its own luma while U and V are averaged over the pair. An odd last
        // column falls through to the single-pixel loop below.
        if (pairs) {
            for (; j + 1 < w; j += 2) {
                const AFMColor24 a = pixelAt(img, afmPos_Mask2ImgQuick(win.left + j, Y, t));
                const AFMColor24 b = pixelAt(img, afmPos_Mask2ImgQuick(win.left + j + 1, Y, t));
                const uint32_t u = (((a >> 8) & 0xFF) + ((b >> 8) & 0xFF)) >> 1;
                const uint32_t v = ((a & 0xFF) + (b & 0xFF)) >> 1;
                out[j] = afmYUV2RGB((a & 0xFF0000u) | (u << 8) | v);
                out[j + 1] = afmYUV2RGB((b & 0xFF0000u) | (u << 8) | v);
                count(i, out[j]);
                count(i, out[j + 1]);
            }
        }
        for (; j < w; ++j) {
            out[j] = afmYUV2RGB(pixelAt(img, afmPos_Mask2Img(win.left + j, Y, t)));
            count(i, out[j]);
        }
    }
}

} // namespace

// Fills eye for one window given in mask coordinates. On a failure after an allocation the buffers
// stay attached to eye, so the caller has to release them on errors too. Without a usable mask,
// areaMask is left as it was.
int64_t afmCreateOneEyeData(void* mem, AFMEyeData* eye, const AFMImg* image, const AFMAreaMask* mask, AFMRect win,
                            const AFMEyeTransform* t)
{
    if (eye == nullptr || image == nullptr || t == nullptr)
        return -2;
    const bool hasMask = mask != nullptr && mask->data != nullptr && mask->rect.left < mask->rect.right &&
                         mask->rect.top < mask->rect.bottom;
    // The mask rectangle is in image coordinates, so it is mapped into mask space before it can
    // clip the window.
    if (hasMask) {
        const AFMRect mr = afmRect_Img2Mask(&mask->rect, t);
        win = afmRectIntersect(win, mr);
    }
    if (win.left >= win.right || win.top >= win.bottom)
        return -1408;
    // Testing the window's corners mapped back is enough, since the map is linear up to rounding.
    // A window partly off the frame is refused, not clipped.
    const AFMRect ir = afmRect_Mask2Img(&win, t);
    if (ir.left < 0 || ir.top < 0 || ir.right > image->width || ir.bottom > image->height)
        return -1408;
    eye->left = win.left;
    eye->top = win.top;
    eye->right = win.right;
    eye->bottom = win.bottom;
    // Area-mask rows are padded to a multiple of 4 bytes (w = 10 gives 12), while rgb rows are
    // exactly w words.
    const int64_t w = int64_t(win.right) - win.left, h = int64_t(win.bottom) - win.top, pitch = (w + 3) & ~int64_t(3);
    if (hasMask) {
        eye->areaMask = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(pitch * h)));
        if (eye->areaMask == nullptr)
            return -201;
        MMemSet(eye->areaMask, 0, uint64_t(pitch * h));
        for (int64_t i = 0; i < h; ++i)
            for (int64_t j = 0; j < w; ++j) {
                // Goes from window pixel to image pixel and takes the nearest mask value, so
                // scaling leaves no holes. Pixels outside the mask rectangle keep the 0 set above.
                const __tag_point p = afmPos_Mask2Img(win.left + j, win.top + i, t);
                if (p.x >= mask->rect.left && p.x < mask->rect.right && p.y >= mask->rect.top &&
                    p.y < mask->rect.bottom)
                    eye->areaMask[i * pitch + j] =
                            mask->data[(p.y - mask->rect.top) * mask->pitch + (p.x - mask->rect.left)];
            }
    }
    eye->rgb = static_cast<uint32_t*>(MMemAlloc(mem, uint64_t(w * h) * 4));
    if (eye->rgb == nullptr)
        return -201;
    MMemSet(eye->rgb, 0, uint64_t(w * h) * 4);
    if (!afmIsYuvFormat(image->format) || image->plane[0] == nullptr)
        return -1406;
    int64_t hist[768] = {};
    sampleEyeRGB(image, win, t, eye->rgb, hist);
    const int64_t m = h * 6 / 32, N = w * (h - 2 * m);
    int64_t lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
        bool found = false;
        afmPercentiles(hist + 256 * c, N, &lo[c], &hi[c], &found);
        // A channel with no level between its 10th and 90th percentiles
        // (one level holding most pixels, a flat window) has the spread of
        // that level, not of the whole byte range.
        if (!found) {
            // Takes the first level that reaches 90%. With all pixels at level 100 this gives lo =
            // 99 and hi = 100, a spread of 1.
            int64_t cum = 0;
            for (int k = 0; k < 256; ++k) {
                cum += hist[256 * c + k];
                if (10 * cum >= 9 * N) {
                    hi[c] = k;
                    break;
                }
            }
        }
    }
    // Channels in the order B, G, R.
    if (!(lo[0] < hi[0] && lo[1] < hi[1] && lo[2] < hi[2]) || !(hi[0] - lo[0] > 15 || hi[1] - lo[1] > 15))
        return -1406;
    uint8_t table[3][256];
    for (int c = 0; c < 3; ++c) {
        // 261120 is 255 * 1024, the stretch factor with 10 fraction bits; the check above
        // guarantees a divisor of at least 1. For lo = 50 and hi = 150, f = 2611 and level 100
        // becomes 127. Levels below lo go negative and clamp to 0.
        const int64_t f = 261120 / (hi[c] - lo[c]);
        for (int k = 0; k < 256; ++k)
            table[c][k] = uint8_t(clampI(((k - lo[c]) * f) >> 10, 0, 255));
    }
    for (int64_t i = 0; i < w * h; ++i) {
        const uint32_t v = eye->rgb[i];
        eye->rgb[i] = uint32_t(table[2][(v >> 16) & 0xFF]) << 16 | uint32_t(table[1][(v >> 8) & 0xFF]) << 8 |
                      table[0][v & 0xFF];
    }
    return 0;
}

// c0 and c1 are in mask coordinates here. A zoom of 0 or less returns 0 with data untouched, so 0
// alone does not prove that buffers exist. If the second eye fails, the first keeps its buffers.
int64_t afmCreateBothEyeData(void* mem, AFMEyeData* data, const AFMImg* image, const AFMAreaMask* maskA,
                             const AFMAreaMask* maskB, __tag_point c0, __tag_point c1, const AFMEyeTransform* t)
{
    if (data == nullptr || image == nullptr || t == nullptr)
        return -2;
    if (t->zoom <= 0)
        return 0;
    const int64_t dx = 2 * (int64_t(c0.x) - c1.x), dy = 2 * (int64_t(c0.y) - c1.y);
    const int64_t D = isqrt64(dx * dx + dy * dy), l = (5 * D) >> 5, h = D >> 3;
    const int64_t X0 = c0.x, Y0 = c0.y, X1 = c1.x, Y1 = c1.y;
    const int64_t left0 = (2 * X0 - l) >> 1, right00 = (2 * X0 + l) >> 1;
    // The extra tenth goes on the right of the first window and on the left of the second, the
    // sides that face each other when c1 lies right of c0.
    const AFMRect w0 = afmRectSet(left0, (2 * Y0 - h) >> 1, right00 + (right00 - left0) / 10, (2 * Y0 + h) >> 1);
    const int64_t left1 = (2 * X1 - l) >> 1, right1 = (2 * X1 + l) >> 1;
    const AFMRect w1 = afmRectSet(left1 - (right1 - left1) / 10, (2 * Y1 - h) >> 1, right1, (2 * Y1 + h) >> 1);
    const int64_t rc = afmCreateOneEyeData(mem, &data[0], image, maskA, w0, t);
    if (rc != 0)
        return rc;
    return afmCreateOneEyeData(mem, &data[1], image, maskB, w1, t);
}

// Turns a square image in place about pixel (n/2, n/2). Each target pixel fetches its source
// through the inverse turn, without interpolation, and takes fill where the source lies outside.
// With sine 65536 and cosine 0, the middle of the left edge moves to the top.
int64_t afmRotateImg(void* mem, AFMImg* img, int64_t sine, int64_t cosine, AFMColor24 fill)
{
    if (img == nullptr || img->plane[0] == nullptr || img->width < 1 || img->width != img->height)
        return -2;
    AFMImg tmp{};
    const int64_t rc = afmImgCreate(mem, &tmp, img->format, img->width, img->height);
    if (rc != 0)
        return rc;
    const int64_t n = img->width, cx = n / 2, cy = n / 2;
    for (int64_t y = 0; y < n; ++y)
        for (int64_t x = 0; x < n; ++x) {
            const int64_t px = x - cx, py = y - cy;
            const int64_t sx = cx + ((cosine * px + sine * py) >> 16), sy = cy + ((-sine * px + cosine * py) >> 16);
            afmImgSetPixel(&tmp, x, y, (sx >= 0 && sx < n && sy >= 0 && sy < n) ? afmImgGetPixel(img, sx, sy) : fill);
        }
    // A temporary is needed because sources are read in scattered order; it is released even when
    // the copy back fails.
    const int64_t cp = afmImgCpy(&tmp, img);
    afmImgRelease(mem, &tmp);
    return cp;
}

// Turns a mask by the roll into a new one just large enough to hold it; the zoom is not applied.
// out may be the mask itself. Any other out is overwritten without being released.
int64_t afmRotateMask(void* mem, const AFMMask* mask, const AFMEyeTransform* t, AFMMask* out)
{
    if (mask == nullptr || t == nullptr || out == nullptr || mask->data == nullptr || mask->width < 1 ||
        mask->height < 1)
        return -2;
    const int64_t w = mask->width, h = mask->height, c = t->cosine, s = t->sine;
    const int64_t ac = c < 0 ? -c : c, as = s < 0 ? -s : s;
    // Bounding box of the turned rectangle, rounded up: 40 x 20 at sine and cosine 46340 gives W =
    // 43.
    const int64_t W = std::max<int64_t>(1, (w * ac + h * as + 0xFFFF) >> 16);
    const int64_t H = std::max<int64_t>(1, (w * as + h * ac + 0xFFFF) >> 16);
    AFMMask dst{};
    const int64_t rc = afmMaskCreate(mem, &dst, W, H);
    if (rc != 0)
        return rc;
    // Destination about its centre, turned back by the roll into the source
    // (16.16 positions, 8-bit fractions).
    const int64_t scx = w << 15, scy = h << 15, dcx = W << 15, dcy = H << 15;
    for (int64_t y = 0; y < H; ++y)
        for (int64_t x = 0; x < W; ++x) {
            // The half pixel added here and taken off the source position keeps pixel centres
            // aligned, so a zero roll samples exact source pixels.
            const int64_t px = (x << 16) + 0x8000 - dcx, py = (y << 16) + 0x8000 - dcy;
            const int64_t sx = ((c * px + s * py) >> 16) + scx - 0x8000;
            const int64_t sy = ((-s * px + c * py) >> 16) + scy - 0x8000;
            const int64_t ix = sx >> 16, iy = sy >> 16;
            uint8_t v = 0;
            // Bilinear sampling reads the right and lower neighbours, so a position without all
            // four inside the mask stays 0.
            if (sx >= 0 && sy >= 0 && ix < w - 1 && iy < h - 1) {
                const int64_t fx = (sx >> 8) & 0xFF, fy = (sy >> 8) & 0xFF;
                const uint8_t* p = mask->data + iy * mask->pitch + ix;
                const int64_t top = p[0] * (256 - fx) + p[1] * fx;
                const int64_t bot = p[mask->pitch] * (256 - fx) + p[mask->pitch + 1] * fx;
                v = uint8_t((top * (256 - fy) + bot * fy + 0x8000) >> 16);
            }
            dst.data[y * dst.pitch + x] = v;
        }
    // The old buffer can go only now, since the loop above reads from it until its last pixel.
    if (out == mask)
        afmMaskRelease(mem, out);
    *out = dst;
    return 0;
}
