/*
 * Turns four eye points and a grey template into soft 8-bit masks, and works along eye contours.
 * The left and right builders share one routine that warps the template once per lid and joins the
 * halves along the corner line. The contour builder yields a closed point list and its number of
 * upper-lid points; the polygon fill can take these as its points and m, the lid repair as its
 * contour and upperCount. No state is kept between calls: results go into structures the caller
 * passes in, and scratch buffers are freed before returning.
 */
#include "face/makeup/AFMEyeMask.h"

#include <algorithm>
#include <cstdlib>

#include "face/makeup/AFMDeform.h"
#include "face/makeup/AFMMath.h"
#include "face/makeup/AFMMem.h"
#include "face/makeup/AFMWarpGuard.h"

using namespace afm_detail;

int64_t afmIsSameFeaturePts(const __tag_point* a, const __tag_point* b, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return 0;
    return 1;
}

int64_t afmGetStandEye4Pts(__tag_point* out, const AFMModel* model)
{
    // The result is 0 even when nothing was copied, and out then keeps what the caller put there.
    // Points beyond the fourth are ignored.
    if (out != nullptr && model != nullptr && model->image.plane[0] != nullptr && model->keyPoints != nullptr &&
        model->keyPointCount >= 4)
        std::copy(model->keyPoints, model->keyPoints + 4, out);
    return 0;
}

namespace {

// The eye builder of both eyes; mirror selects the right eye.
int64_t createEyeMask(void* mem, const __tag_point* E, AFMAreaMask* out, const AFMModel* model, int64_t limit,
                      bool mirror)
{
    if (E == nullptr || out == nullptr)
        return -2;
    if (model == nullptr || model->image.plane[0] == nullptr || model->image.format == 0)
        return -1504;
    if (model->keyPointCount != 4 || model->keyPoints == nullptr)
        return -1202;
    const AFMImg& T = model->image;
    // The copy loops below read w bytes from each row, so a pitch smaller than the width is
    // refused.
    if (T.format != kAFMGrey8 || T.width < 1 || T.height < 1 || T.pitch[0] < T.width)
        return -1502;
    const int32_t w = T.width, h = T.height;

    // Works on a copy because the right eye rewrites x, and the model is only borrowed.
    __tag_point k[4];
    std::copy(model->keyPoints, model->keyPoints + 4, k);
    if (mirror)
        for (auto& p : k)
            p.x = mirroredX(p.x, w);
    __tag_point upSrc[3], loSrc[3], upDst[3], loDst[3];
    // Source and destination triples pair up index by index. For the left eye k0 goes to E0 and k2
    // to E2; once mirrored, k0 lies on the other side, so it goes to E2 and k2 to E0. The lid
    // points keep their partners, k1 with E1 and k3 with E3. Reordering one triple without its
    // partner would twist the map.
    if (!mirror) {
        upSrc[0] = k[0]; upSrc[1] = k[1]; upSrc[2] = k[2];
        loSrc[0] = k[0]; loSrc[1] = k[3]; loSrc[2] = k[2];
        upDst[0] = E[0]; upDst[1] = E[1]; upDst[2] = E[2];
        loDst[0] = E[0]; loDst[1] = E[3]; loDst[2] = E[2];
    } else {
        upSrc[0] = k[2]; upSrc[1] = k[1]; upSrc[2] = k[0];
        loSrc[0] = k[0]; loSrc[1] = k[3]; loSrc[2] = k[2];
        upDst[0] = E[0]; upDst[1] = E[1]; upDst[2] = E[2];
        loDst[0] = E[2]; loDst[1] = E[3]; loDst[2] = E[0];
    }
    // Only flat template triangles are an error. A flat eye triangle is a lid lying on the corner
    // line, and its warp is skipped further down.
    if (templateTriangleFlat(upSrc) || templateTriangleFlat(loSrc))
        return -1202;

    const AFMRect tplRect{0, 0, w, h};
    // One rectangle covers both warped halves, since they are joined pixel by pixel in a single
    // mask.
    AFMRect r = afmRectUnion(afmDeformRectByThreePts(&tplRect, upSrc, upDst),
                             afmDeformRectByThreePts(&tplRect, loSrc, loDst));
    // Right and bottom are not clipped because no frame size is known here, so the mask may reach
    // past the picture.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    // This success path leaves out untouched, so a caller has to check for a mask as well as for
    // 0.
    if (rectEmpty(r))
        return 0;
    // The area is tested before anything is allocated, so wild landmarks cannot ask for a huge
    // mask.
    if (rectArea(r) > footprintLimit(limit, kAFMMaxFootprint))
        return -201;

    // The template as a mask, read at its own pitch (mirrored for the right
    // eye).
    AFMAreaMask tpl{};
    int64_t rc = afmAreaMaskCreate(mem, &tpl, &tplRect);
    if (rc != 0)
        return rc;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = T.plane[0] + int64_t(y) * T.pitch[0];
        uint8_t* d = tpl.data + y * tpl.pitch;
        if (mirror)
            for (int32_t x = 0; x < w; ++x)
                d[x] = s[w - 1 - x];
        else
            std::copy(s, s + w, d);
    }
    AFMAreaMask lower{};
    // out and lower share r, so the same row and column offset means the same picture point in
    // both.
    rc = afmAreaMaskCreate(mem, out, &r);
    if (rc == 0)
        rc = afmAreaMaskCreate(mem, &lower, &r);
    // tpl and lower are scratch and are released on failure; out stays with the caller, who
    // releases it.
    if (rc != 0) {
        afmAreaMaskRelease(mem, &tpl);
        afmAreaMaskRelease(mem, &lower);
        return rc;
    }
    afmAreaMaskSet(out, 0);
    afmAreaMaskSet(&lower, 0);
    // A lid on the corner line leaves its half empty.
    if (!faceTriangleFlat(upDst))
        rc = afmDeformMaskByThreePts(mem, &tpl, upSrc, upDst, out, nullptr, 0);
    if (rc == 0 && !faceTriangleFlat(loDst))
        rc = afmDeformMaskByThreePts(mem, &tpl, loSrc, loDst, &lower, nullptr, 0);
    afmAreaMaskRelease(mem, &tpl);
    if (rc != 0) {
        afmAreaMaskRelease(mem, &lower);
        return rc;
    }

    // Join the halves along the corner line E0 E2.
    const int64_t upAbove = cross3(E[0], E[1], E[2]) >= 0;
    const int64_t loBelow = cross3(E[0], E[2], E[3]) >= 0;
    const int64_t ax = int64_t(E[0].x) - E[2].x, ay = int64_t(E[0].y) - E[2].y;
    for (int64_t y = r.top; y < r.bottom; ++y) {
        uint8_t* U = out->data + (y - r.top) * out->pitch;
        const uint8_t* L = lower.data + (y - r.top) * lower.pitch;
        for (int64_t x = r.left; x < r.right; ++x) {
            uint8_t& u = U[x - r.left];
            const uint8_t l = L[x - r.left];
            // The sign of lhs - rhs gives the side of the line. With E0 at (10, 50) and E2 at (50,
            // 50), ax is -40 and ay is 0: row 53 gives lhs -120 against rhs 0, so it is below; row
            // 47 gives 120, so it is not; row 50 gives a tie, a point on the line.
            const int64_t lhs = ax * (y - E[2].y), rhs = ay * (x - E[2].x);
            const bool below = lhs < rhs;
            // Normal eye: the lower half supplies pixels below the line, the upper half keeps the
            // rest, the line itself included.
            if (upAbove && loBelow) {
                if (below)
                    u = l;
            } else if (upAbove) {
                // The lower lid point has crossed to the upper side, so nothing below the line is
                // open. Above it the lower warp is cut out of the upper one: where both are set, l
                // = 200 leaves 55.
                if (below)
                    u = 0;
                else if (u != 0 && l != 0)
                    u = uint8_t(255 - l);
            } else if (loBelow) {
                // The mirrored case, with the upper lid point below the line: only pixels on or
                // below the line can stay open. Where u is empty the lower warp is taken; where
                // both are set, the inverted upper value remains.
                if (below || lhs == rhs) {
                    if (u == 0)
                        u = l;
                    else if (l != 0)
                        u = uint8_t(255 - u);
                    else
                        u = 0;
                } else {
                    u = 0;
                }
            } else {
                // Both lids are on the wrong side, so the eye has no opening.
                u = 0;
            }
        }
    }
    afmAreaMaskRelease(mem, &lower);

    // The smoothing side grows with the distance from E0 to E1: 96 pixels give 6, and from 256
    // pixels on it stays at 16.
    const uint32_t side = std::min<uint32_t>(16, afmLSQRT(uint32_t(side2(E[0], E[1]))) / 16);
    const uint32_t mw = uint32_t(r.right - r.left), mh = uint32_t(r.bottom - r.top);
    return afmSmoothBlock(mem, out->data, uint32_t(out->pitch), kAFMTypeU8, out->data, uint32_t(out->pitch),
                          kAFMTypeU8, mw, mh, side);
}

} // namespace

int64_t afmCreateLeftEyeMask(void* mem, const __tag_point* eye, AFMAreaMask* out, const AFMModel* model,
                             int64_t maxFootprint)
{
    return createEyeMask(mem, eye, out, model, maxFootprint, false);
}

int64_t afmCreateRightEyeMask(void* mem, const __tag_point* eye, AFMAreaMask* out, const AFMModel* model,
                              int64_t maxFootprint)
{
    return createEyeMask(mem, eye, out, model, maxFootprint, true);
}

int64_t afmCreateEyeMask(void* mem, const AFMCurve* polygon, int64_t m, AFMAreaMask* out)
{
    if (polygon == nullptr || out == nullptr || polygon->points == nullptr || polygon->count < 1)
        return -1;
    const __tag_point* P = polygon->points;
    const int64_t n = polygon->count;
    // The clamp keeps the index inside the polygon whatever m is; m = 0 picks point 0, and an m
    // above n picks the last point.
    const int64_t far = std::clamp<int64_t>(m - 1, 0, n - 1);
    // The squared length is capped before the cast, so a very long chord cannot wrap to a small
    // one. A 128 pixel chord gives g = 4, and a 32 pixel chord gives 1, raised to 2.
    const int64_t g = std::clamp<int64_t>(afmLSQRT(uint32_t(std::min<int64_t>(side2(P[0], P[far]), UINT32_MAX))) / 32, 2, 8);
    int64_t x0 = P[0].x, y0 = P[0].y, x1 = P[0].x, y1 = P[0].y;
    for (int64_t i = 1; i < n; ++i) {
        x0 = std::min<int64_t>(x0, P[i].x); y0 = std::min<int64_t>(y0, P[i].y);
        x1 = std::max<int64_t>(x1, P[i].x); y1 = std::max<int64_t>(y1, P[i].y);
    }
    // Right and bottom are exclusive, hence the extra 1: points from x = 10 to 40 with g = 2 give
    // 8 to 43. The margin keeps the outline off the border, so the corner fills below can run all
    // round it.
    const AFMRect r = afmRectSet(x0 - g, y0 - g, x1 + g + 1, y1 + g + 1);
    if (rectArea(r) > kAFMMaxFootprint)
        return -201;
    int64_t rc = afmAreaMaskCreate(mem, out, &r);
    if (rc != 0)
        return rc;
    afmAreaMaskSet(out, 0);
    // view only borrows the mask's memory, so it must not be released.
    AFMImg view{};
    view.format = kAFMGrey8;
    view.width = r.right - r.left;
    view.height = r.bottom - r.top;
    view.plane[0] = out->data;
    view.pitch[0] = int32_t(out->pitch);
    // The modulo joins the last point to the first and closes the outline. A gap would let the
    // outside fill run into the polygon.
    for (int64_t i = 0; i < n; ++i) {
        const __tag_point a{P[i].x - r.left, P[i].y - r.top};
        const __tag_point b{P[(i + 1) % n].x - r.left, P[(i + 1) % n].y - r.top};
        rc = afmDrawLineInImage(&view, &a, &b, 0xFFFFFF, 0);
        if (rc != 0)
            return rc;
    }
    AFMMask mk{out->data, out->pitch, view.width, view.height};
    // The outside is marked with 1 from the four corners first. What is still 0 afterwards is the
    // interior, which the second fill sets to 255; swapping the two steps would lose that
    // distinction.
    const int64_t cx[4] = {0, 0, view.width - 1, view.width - 1}, cy[4] = {0, view.height - 1, 0, view.height - 1};
    for (int i = 0; i < 4; ++i)
        afmMaskFillBySeed(mem, &mk, &mk, nullptr, cx[i], cy[i], nullptr, 0, nullptr, 1);
    afmMaskFill(&mk, nullptr, nullptr, 0, nullptr, 255);
    // The side is twice the margin, 4 to 16 pixels, so the soft edge has about g pixels on either
    // side of the outline.
    return afmSmoothBlock(mem, out->data, uint32_t(out->pitch), kAFMTypeU8, out->data, uint32_t(out->pitch),
                          kAFMTypeU8, uint32_t(view.width), uint32_t(view.height), uint32_t(2 * g));
}

int64_t afmCreateEyeCurve(void* mem, const __tag_point* eye, int64_t n, AFMCurve* out, int64_t* upperCount)
{
    if (n != 4)
        return -1202;
    if (eye == nullptr || out == nullptr)
        return -2;
    // The lower spline runs from E2 back to E0, so appending it to the upper one goes round the
    // eye without a jump.
    const __tag_point upKeys[3] = {eye[0], eye[1], eye[2]};
    const __tag_point loKeys[3] = {eye[2], eye[3], eye[0]};
    // Both start zeroed because the releases at the end run even when a spline was never built.
    AFMCurve up{}, lo{};
    int64_t rc = CreateBSpline(mem, upKeys, 3, &up, 1);
    if (rc == 0)
        rc = CreateBSpline(mem, loKeys, 3, &lo, 1);
    if (rc == 0) {
        const int64_t U = up.count, L = lo.count;
        if (upperCount != nullptr)
            *upperCount = U;
        // U upper points, L - 2 inner lower points and one closing point. With U = 20 and L = 18
        // that is 37: indices 0 to 19, 20 to 35, and 36.
        out->count = U + L - 1;
        out->points = static_cast<__tag_point*>(MMemAlloc(mem, uint64_t(out->count) * sizeof(__tag_point)));
        if (out->points == nullptr) {
            rc = -201;
        } else {
            // The sum is taken in 64 bits so it cannot overflow, and halves round up: 3 and 4 give
            // 4.
            auto mid = [](const __tag_point& a, const __tag_point& b) {
                return __tag_point{int32_t((int64_t(a.x) + b.x + 1) >> 1), int32_t((int64_t(a.y) + b.y + 1) >> 1)};
            };
            std::copy(up.points, up.points + U, out->points);
            std::copy(lo.points + 1, lo.points + L - 1, out->points + U);
            // Both splines have their own end point at each corner; the mean replaces the pair by
            // one joint. The closing point is copied last, since it must equal the averaged first
            // point.
            out->points[0] = mid(up.points[0], lo.points[L - 1]);
            out->points[U - 1] = mid(up.points[U - 1], lo.points[0]);
            out->points[out->count - 1] = out->points[0];
        }
    }
    afmReleaseCurve(mem, &up);
    afmReleaseCurve(mem, &lo);
    return rc;
}

int64_t afmCreateEyebrowCurve(void* mem, const __tag_point* brow, int64_t n, AFMCurve* out)
{
    if (n != 3)
        return -1202;
    return CreateBSpline(mem, brow, 3, out, 1);
}

int64_t afmMixBGRbyMultiMask(const AFMImg* masks, const uint32_t* colours, AFMImg* out)
{
    if (masks == nullptr || colours == nullptr || out == nullptr)
        return -101;
    const uint32_t f = masks->format;
    const int64_t n = f & 0xF;
    // n drives the plane loop and the reads from colours, so colours must hold at least n entries.
    if ((f & 0x10000000u) == 0 || ((f >> 20) & 0xF) != 1 || n < 1 || n > 4)
        return -101;
    if (out->plane[0] == nullptr || out->width < masks->width || out->height < masks->height)
        return -101;
    for (int64_t k = 0; k < n; ++k)
        if (masks->plane[k] == nullptr)
            return -101;
    // Each factor beyond the first scales the product by up to 255, so one byte per extra plane is
    // shifted off at the end.
    const int64_t s = 8 * (n - 1);
    for (int64_t y = 0; y < masks->height; ++y) {
        uint8_t* o = out->plane[0] + y * out->pitch[0];
        for (int64_t x = 0; x < masks->width; ++x) {
            uint64_t prod[3] = {1, 1, 1}; // red, green, blue
            for (int64_t k = 0; k < n; ++k) {
                const int64_t m = masks->plane[k][y * masks->pitch[k] + x];
                for (int c = 0; c < 3; ++c) {
                    const int64_t cc = (colours[k] >> (8 * c)) & 0xFF;
                    // The tint slides from white to the colour as the mask rises. Mask 0 gives 255
                    // and leaves the product unchanged in effect; mask 255 with colour 0 gives 383
                    // / 256 = 1, not quite 0.
                    prod[c] *= uint64_t((cc * m + 255 * (256 - m) + 128) / 256);
                }
            }
            uint8_t v[3];
            for (int c = 0; c < 3; ++c) {
                // Adding n - 1 makes up for dividing by 256 where the factors top out at 255. Two
                // white tints give 65025, rounded and shifted to 254, plus 1 is 255.
                const uint64_t r = ((prod[c] + ((uint64_t(1) << s) >> 1)) >> s) + uint64_t(n - 1);
                v[c] = uint8_t(std::min<uint64_t>(255, r));
            }
            // Colours keep red in the low byte, while the picture stores blue first, so the order
            // is reversed here.
            o[3 * x] = v[2];
            o[3 * x + 1] = v[1];
            o[3 * x + 2] = v[0];
        }
    }
    return 0;
}

int64_t afmFixEyeLineSkin(void* mem, AFMImg* img, const __tag_point* contour, int64_t upperCount)
{
    if (img == nullptr || contour == nullptr || upperCount < 1 || img->plane[0] == nullptr)
        return -2;
    const __tag_point P = contour[0], Q = contour[upperCount - 1];
    const int64_t W = afmLSQRT(uint32_t(std::min<int64_t>(side2(P, Q), UINT32_MAX)));
    if (W < 32)
        return 0;
    // a is 1 at the smallest accepted width of 32 and reaches its cap of 8 at 256.
    const int64_t a = std::min<int64_t>(8, W / 32);
    // The band is spread across the longer axis of the lid: up and down for a level eye, sideways
    // for one turned on its side.
    const bool inY = std::llabs(int64_t(P.x) - Q.x) >= std::llabs(int64_t(P.y) - Q.y);
    const uint64_t bytes = uint64_t(upperCount) * sizeof(__tag_point);
    auto* up = static_cast<__tag_point*>(MMemAlloc(mem, bytes));
    auto* dn = static_cast<__tag_point*>(MMemAlloc(mem, bytes));
    if (up == nullptr || dn == nullptr) {
        MMemFree(mem, up);
        MMemFree(mem, dn);
        return -201;
    }
    int64_t x0 = std::min(P.x, Q.x), y0 = std::min(P.y, Q.y), x1 = std::max(P.x, Q.x), y1 = std::max(P.y, Q.y);
    for (int64_t i = 0; i < upperCount; ++i) {
        up[i] = dn[i] = contour[i];
        if (inY) {
            up[i].y += int32_t(a);
            dn[i].y -= int32_t(a);
        } else {
            up[i].x += int32_t(a);
            dn[i].x -= int32_t(a);
        }
        for (const __tag_point& p : {up[i], dn[i]}) {
            x0 = std::min<int64_t>(x0, p.x); y0 = std::min<int64_t>(y0, p.y);
            x1 = std::max<int64_t>(x1, p.x); y1 = std::max<int64_t>(y1, p.y);
        }
    }
    // The box gets another a pixels of room for the smoothing, then is cut to the image, so later
    // pixel reads stay inside it.
    x0 = std::max<int64_t>(0, x0 - a);
    y0 = std::max<int64_t>(0, y0 - a);
    x1 = std::min<int64_t>(img->width, x1 + a);
    y1 = std::min<int64_t>(img->height, y1 + a);
    int64_t rc = 0;
    AFMMask band{};
    uint8_t* hmin = nullptr;
    uint8_t* luma = nullptr;
    if (x1 > x0 && y1 > y0) {
        const int64_t w = x1 - x0, h = y1 - y0;
        rc = afmMaskCreate(mem, &band, w, h);
        hmin = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(w * h)));
        luma = static_cast<uint8_t*>(MMemAlloc(mem, uint64_t(w * h)));
        if (rc != 0 || hmin == nullptr || luma == nullptr)
            rc = -201;
        if (rc == 0) {
            afmMaskSet(&band, 0);
            auto line = [&](const __tag_point& p, const __tag_point& q) {
                const __tag_point A{int32_t(p.x - x0), int32_t(p.y - y0)}, B{int32_t(q.x - x0), int32_t(q.y - y0)};
                afmDrawLineInGray(band.data, band.pitch, w, h, &A, &B, 255, 0);
            };
            for (int64_t i = 0; i + 1 < upperCount; ++i) {
                line(up[i], up[i + 1]);
                line(dn[i], dn[i + 1]);
            }
            // The two short end lines close the band; without them the outside fill would flow in
            // between the offset curves.
            line(up[0], dn[0]);
            line(up[upperCount - 1], dn[upperCount - 1]);
            // Clipping to the image can split the outside into separate pieces, so each border
            // pixel that is still 0 seeds a fill. The value 254 tells the outside from the
            // outline's 255 and the untouched interior's 0.
            for (int64_t x = 0; x < w; ++x)
                for (int64_t y : {int64_t(0), h - 1})
                    if (band.data[y * band.pitch + x] == 0)
                        afmMaskFillBySeed(mem, &band, &band, nullptr, x, y, nullptr, 0, nullptr, 254);
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x : {int64_t(0), w - 1})
                    if (band.data[y * band.pitch + x] == 0)
                        afmMaskFillBySeed(mem, &band, &band, nullptr, x, y, nullptr, 0, nullptr, 254);
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x) {
                    uint8_t& v = band.data[y * band.pitch + x];
                    v = v == 254 ? 0 : 255;
                }
            rc = afmSmoothBlock(mem, band.data, uint32_t(band.pitch), kAFMTypeU8, band.data, uint32_t(band.pitch),
                                kAFMTypeU8, uint32_t(w), uint32_t(h), uint32_t(2 * a));
        }
        if (rc == 0) {
            // Luma is read into a buffer first, so the minimum search sees the original picture
            // and not pixels already darkened.
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x)
                    luma[y * w + x] = uint8_t(afmImgGetY(img, x0 + x, y0 + y));
            // The minimum over a square is found in two passes, rows here and columns below. A
            // result of 0 marks a pixel outside the band, and the column pass skips it.
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x) {
                    uint8_t best = 0;
                    if (band.data[y * band.pitch + x] != 0) {
                        best = 255;
                        for (int64_t i = std::max<int64_t>(0, x - a); i <= std::min<int64_t>(w - 1, x + a); ++i)
                            if (band.data[y * band.pitch + i] != 0)
                                best = std::min(best, luma[y * w + i]);
                    }
                    hmin[y * w + x] = best;
                }
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x) {
                    const int64_t m = band.data[y * band.pitch + x];
                    if (m == 0)
                        continue;
                    int64_t ymin = 255;
                    for (int64_t j = std::max<int64_t>(0, y - a); j <= std::min<int64_t>(h - 1, y + a); ++j) {
                        const int64_t v = hmin[j * w + x];
                        if (v != 0)
                            ymin = std::min(ymin, v);
                    }
                    if (ymin >= 255)
                        continue;
                    const int64_t Y = luma[y * w + x];
                    // The smoothed band value is the blend weight: m = 128, Y = 120 and ymin = 60
                    // give 90.
                    const int64_t nY = ((256 - m) * Y + m * ymin) / 256;
                    if (nY == 0 || nY == Y)
                        continue;
                    const AFMColor24 px = afmImgGetPixel(img, x0 + x, y0 + y);
                    // Only the luma byte at bits 16 to 23 is replaced; the low 16 bits keep the
                    // pixel's colour.
                    afmImgSetPixel(img, x0 + x, y0 + y, (uint32_t(nY) << 16) | (px & 0xFFFFu));
                }
        }
    }
    afmMaskRelease(mem, &band);
    MMemFree(mem, hmin);
    MMemFree(mem, luma);
    MMemFree(mem, up);
    MMemFree(mem, dn);
    return rc;
}
