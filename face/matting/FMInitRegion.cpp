/*
 * Builds byte masks in which 255 marks the pixels taken as face. FM_Init_Face_Shape draws a first
 * shape from landmarks or from the face rectangle; FM_Init_Face_Rgn then fits a colour model under
 * it, removes pixels far from the model, fits again and grows the mask into two neighbouring
 * boxes. The other builders draw a parabola or landmark-bounded area, and some of them refine it
 * by colour. Image and mask share pixel coordinates, and callers supply the mask's storage. Some
 * builders clear the mask first and others add to what it holds, so their order matters.
 */
#include "face/matting/FMInitRegion.h"

#include "face/matting/FMShape.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long kBadValue = -4002;
constexpr long kNull = -4003;
constexpr long kFormat = -4004;

int32_t clampTo(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v); }

uint8_t* maskRow(const FMMyImg* m, int32_t y) { return static_cast<uint8_t*>(m->data) + static_cast<ptrdiff_t>(y) * m->step; }

// The ellipse from the landmarks; false without a layout it knows.
bool landmarkEllipse(const FMFaceRec& f, FMEllipse* e)
{
    const __tag_point* p = f.points;
    if (!p)
        return false;
    // Moves a point away from the other by a sixth of their distance: 160 seen from 100 becomes
    // 170.
    auto outward = [](__tag_point from, __tag_point other) {
        return __tag_point{from.x + (from.x - other.x) / 6, from.y + (from.y - other.y) / 6};
    };
    if (f.pointCount == 4) {
        const __tag_point q{(p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2};
        // The ellipse's middle point lies past n, further along the line from q by two fifths of
        // their distance: with q.y = 100 and n.y = 150 it is 150 + 2 * 50 / 5 = 170.
        const __tag_point n{(p[2].x + p[3].x) / 2, (p[2].y + p[3].y) / 2};
        *e = {outward(p[0], p[1]), {n.x + 2 * (n.x - q.x) / 5, n.y + 2 * (n.y - q.y) / 5}, outward(p[1], p[0])};
        return true;
    }
    // The two larger layouts use fixed indices, up to 14 for 16 points and 57 for 95, so
    // pointCount must match the array's real length.
    if (f.pointCount == 16 || f.pointCount == 95) {
        const __tag_point a = f.pointCount == 16 ? p[7] : p[57];
        const __tag_point b = f.pointCount == 16 ? p[0] : p[39];
        *e = {outward(b, a), f.pointCount == 16 ? p[14] : p[9], outward(a, b)};
        return true;
    }
    return false;
}

// The parabola-bounded area of a rectangle by orientation code.
void parabolaShape(const FMFaceRec& f, FMMyImg* mask, FRRect* box)
{
    const int32_t W = mask->width, H = mask->height;
    const FRRect& r = f.rect;
    const int32_t w = r.right - r.left, h = r.bottom - r.top, o = f.orientation;
    // Orientation in degrees falls into four quarters: 46 to 134 give 90, 135 to 224 give 180, 225
    // to 315 give 270, and the rest give 0.
    const int code = (o < 46 || o > 315) ? 0 : o <= 134 ? 90 : o <= 224 ? 180 : 270;
    int32_t x0, x1, y0, y1;
    int64_t k = 0;
    bool skip;
    // The curve's factor in Q12, so the pixel loops need only integer arithmetic. The divisor must
    // not be 0, which the skip tests ensure.
    auto curvature = [](int64_t num, int64_t den) {
        return static_cast<int64_t>(static_cast<float>(num) / static_cast<float>(den) * 4096.0f);
    };
    if (code == 0 || code == 180) {
        const int32_t xa = r.left + w / 6, xb = r.right - w / 6, s = xb - xa, cx = (xa + xb) / 2;
        // Upright, the top quarter and the lowest 5 percent of the rectangle are left out; for 180
        // the two shares swap. A height of 200 from row 0 gives rows 50 to 190 for code 0.
        const int32_t yt = static_cast<int32_t>(r.top + (code == 0 ? 0.25f : 0.05f) * h);
        const int32_t yb = static_cast<int32_t>(r.bottom - (code == 0 ? 0.05f : 0.25f) * h);
        // The columns are narrowed twice, by a sixth of the rectangle and by a sixth of what
        // remains. A rectangle from 0 to 120 leaves 20 to 100, and then 33 to 87.
        x0 = clampTo(xa + s / 6, 0, W - 1), x1 = clampTo(xb - s / 6, 0, W);
        y0 = clampTo(yt, 0, H - 1), y1 = clampTo(yb, 0, H);
        // A span under 2 would make s / 2, and with it the divisor, 0. The mask then stays as it
        // was, but the box is still returned.
        skip = s < 2 || y0 >= y1;
        if (!skip)
            k = curvature(code == 0 ? y0 - y1 : y1 - y0, int64_t{s / 2} * (s / 2));
        for (int32_t y = y0; y < y1 && !skip; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const int64_t v = k * (x - cx) * (x - cx);
                // Both sides are in Q12. For code 0 the tip is at y1 on the centre column and the
                // area gets shorter to the sides. With y0 = 100, y1 = 200 and s = 100, k is -163;
                // 30 columns off centre the test is 819200 - 146700 > 4096 * y, so rows up to 164
                // are set. For code 180 the tip is at y0.
                if (code == 0 ? v + 4096 * int64_t{y1} > 4096 * int64_t{y} : v + 4096 * int64_t{y0} < 4096 * int64_t{y})
                    maskRow(mask, y)[x] = 255;
            }
    } else {
        // The sideways cases repeat the upright one with x and y exchanged: the tip lies at xe for
        // code 90 and at xs for code 270.
        const int32_t xs = static_cast<int32_t>(r.left + (code == 90 ? 0.25f : 0.05f) * w);
        const int32_t xe = static_cast<int32_t>(r.right - (code == 90 ? 0.05f : 0.25f) * w);
        const int32_t yt = r.top + h / 6, yb = r.bottom - h / 6, cy = (r.top + r.bottom) / 2, s = std::abs(yt - yb);
        x0 = clampTo(xs, 0, W - 1), x1 = clampTo(xe, 0, W);
        y0 = clampTo(std::min(yt, yb) + s / 6, 0, H - 1), y1 = clampTo(std::max(yt, yb) - s / 6, 0, H);
        skip = yt == cy || y0 >= y1;
        if (!skip)
            k = curvature(code == 90 ? x0 - xe : xe - x0, int64_t{yt - cy} * (yt - cy));
        for (int32_t y = y0; y < y1 && !skip; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const int64_t v = k * (y - cy) * (y - cy);
                if (code == 90 ? v + 4096 * int64_t{xe} > 4096 * int64_t{x} : v + 4096 * int64_t{xs} < 4096 * int64_t{x})
                    maskRow(mask, y)[x] = 255;
            }
    }
    *box = {x0, y0, x1, y1};
}

// The colour of pixel (x, y): Y or B first.
void colourAt(const FMImg* img, int32_t x, int32_t y, int32_t c[3])
{
    // Formats other than YUYV are read as 3 packed bytes per pixel, so a planar image must not
    // reach this.
    const uint8_t* row = img->plane[0] + static_cast<ptrdiff_t>(y) * img->pitch[0];
    if (img->format == FM_FMT_YUYV) {
        // Both pixels of a pair share one U and V: x = 5 reads the 4 bytes from offset 8, with its
        // luma at q[2].
        const uint8_t* q = row + 4 * (x / 2);
        c[0] = q[x % 2 ? 2 : 0], c[1] = q[1], c[2] = q[3];
    } else {
        c[0] = row[3 * x], c[1] = row[3 * x + 1], c[2] = row[3 * x + 2];
    }
}

// visit(x, y) over a box, by pairs from the even column at or below x0 for
// YUYV (rows with fewer than two columns skipped).
template <typename Visit>
void forBox(const FMImg* img, FRRect b, Visit visit)
{
    const bool pairs = img->format == FM_FMT_YUYV;
    const int32_t start = pairs ? (b.left & ~1) : b.left;
    // Columns are visited in whole pairs. A box from 3 to 8 visits 2 to 7, and one from 3 to 7
    // visits 2 to 5. The box is not clipped here, so callers have to keep it inside image and
    // mask.
    const int32_t end = pairs ? start + 2 * ((b.right - start) / 2) : b.right;
    for (int32_t y = b.top; y < b.bottom; ++y)
        for (int32_t x = start; x < end; ++x)
            visit(x, y);
}

// Takes and returns 64 bits, so squares and their later comparison with multiplied variances do
// not overflow 32.
int64_t sq(int64_t v) { return v * v; }

} // namespace

long FM_Init_Face_Shape(const FMFaceRec* face, FMMyImg* mask, FRRect* box)
{
    if (!face || !mask || !box || !mask->data)
        return kNull;
    // Whatever the mask held is lost; both shapes are drawn on a cleared mask.
    for (int32_t y = 0; y < mask->height; ++y)
        std::memset(maskRow(mask, y), 0, static_cast<size_t>(mask->width));
    FMEllipse e;
    if (landmarkEllipse(*face, &e)) {
        // The box spans the three ellipse points and is not clipped to the mask. FM_Init_Face_Rgn
        // clamps it before using it for indexing.
        FM_FillEllipseHalf(mask, &e, 255);
        *box = {std::min({e.p0.x, e.p1.x, e.p2.x}), std::min({e.p0.y, e.p1.y, e.p2.y}),
                std::max({e.p0.x, e.p1.x, e.p2.x}), std::max({e.p0.y, e.p1.y, e.p2.y})};
    } else {
        parabolaShape(*face, mask, box);
    }
    return 0;
}

// Adds pixels whose colour lies near the gate's mean and never clears one. The gate's var fields
// are used directly as limits on the squared difference, so a caller has to multiply its variances
// beforehand.
long FM_InitRgn_MarkYUYV(const FMImg* img, const FRRect* box, const FMGaussModel* gate, FMMyImg* mask)
{
    if (!img || !box || !gate || !mask || !img->plane[0] || !mask->data)
        return kNull;
    if (img->format != FM_FMT_YUYV)
        return kFormat;
    const FRRect b{std::max(box->left, 0), std::max(box->top, 0), std::min(box->right, std::min(img->width, mask->width)),
                   std::min(box->bottom, std::min(img->height, mask->height))};
    forBox(img, b, [&](int32_t x, int32_t y) {
        uint8_t* m = maskRow(mask, y);
        const int32_t pair = x & ~1;
        if (m[pair] == 255 && m[pair + 1] == 255)
            return;
        if (m[x] == 255)
            return;
        int32_t c[3];
        colourAt(img, x, y, c);
        // A limit of 400 admits differences up to and including 20. Luma below 16 is refused
        // however close it is to the mean.
        if (c[0] >= 16 && sq(c[2] - gate->mean[2]) <= gate->var[2] && sq(c[1] - gate->mean[1]) <= gate->var[1] &&
            sq(c[0] - gate->mean[0]) <= gate->var[0])
            m[x] = 255;
    });
    return 0;
}

// The steps depend on their order: draw the shape, fit a model, remove outliers, fit a second
// model to what is left, and only then grow. Growing with the first model would let the removed
// colours widen the limits.
long FM_Init_Face_Rgn(void*, const FMImg* img, const FMFaceRec* face, FMMyImg* mask)
{
    if (!img || !face || !mask || !img->plane[0] || !mask->data)
        return kNull;
    const int32_t W = mask->width, H = mask->height;
    if (W != img->width || H != img->height)
        return kBadValue;
    FRRect box;
    FM_Init_Face_Shape(face, mask, &box);
    // The shape's box can reach outside the mask, and forBox indexes without checks. Right and
    // bottom may equal the size because they are exclusive.
    box = {clampTo(box.left, 0, W - 1), clampTo(box.top, 0, H - 1), clampTo(box.right, 0, W), clampTo(box.bottom, 0, H)};
    FMGaussModel m1{};
    // A failed fit returns here with the mask still holding the bare shape.
    long code = FM_Regn_Gauss(img, mask, &m1);
    if (code != 0)
        return code;
    const uint32_t f = img->format;
    const bool known = f == FM_FMT_YUYV || f == FM_FMT_BGR || f == FM_FMT_YUV;
    if (known)
        forBox(img, box, [&](int32_t x, int32_t y) {
            uint8_t& m = maskRow(mask, y)[x];
            if (m != 255)
                return;
            int32_t c[3];
            colourAt(img, x, y, c);
            bool remove;
            // Differences are squared, so 3 variances mean about 1.7 standard deviations and 6
            // about 2.4. In YUYV the luma gets the wider limit, and pixels darker than 15 go
            // regardless.
            if (f == FM_FMT_YUYV)
                remove = c[0] < 15 || sq(c[2] - m1.mean[2]) >= 3 * int64_t{m1.var[2]} ||
                         sq(c[1] - m1.mean[1]) >= 3 * int64_t{m1.var[1]} || sq(c[0] - m1.mean[0]) >= 6 * int64_t{m1.var[0]};
            else
                remove = sq(c[0] - m1.mean[0]) >= (f == FM_FMT_YUV ? 4 : 3) * int64_t{m1.var[0]} ||
                         sq(c[1] - m1.mean[1]) >= 3 * int64_t{m1.var[1]} || sq(c[2] - m1.mean[2]) >= 3 * int64_t{m1.var[2]};
            if (remove)
                m = 0;
        });
    FMGaussModel m2{};
    // Fits again on the surviving pixels, so the growth limits below come from a mask without the
    // outliers. An unsupported format ends here with the drawn shape unchanged.
    code = FM_Regn_Gauss(img, mask, &m2);
    if (code != 0 || !known)
        return code;
    const FRRect& r = face->rect;
    const int32_t x0 = box.left, y0 = box.top, x1 = box.right, y1 = box.bottom, o = face->orientation;
    FRRect b1, b2;
    // b1 runs from the face rectangle's edge into the first fifth of the shape, and b2 continues
    // past the opposite end by three fifths of the face. Upright, with shape rows 100 to 200 and
    // face rows 50 to 210, b1 is rows 50 to 120 and b2 is 200 to 296. The other branches turn the
    // same pair of boxes with the orientation.
    if (o < 46 || o > 315) {
        b1 = {x0, r.top, x1, y0 + (y1 - y0) / 5};
        b2 = {x0, y1, x1, y1 + 3 * (r.bottom - r.top) / 5};
    } else if (o <= 135) {
        b1 = {r.left, y0, x0 + (x1 - x0) / 5, y1};
        b2 = {x1, y0, x1 + 3 * (r.right - r.left) / 5, y1};
    } else if (o <= 225) {
        b1 = {x0, y1 - (y1 - y0) / 5, x1, r.bottom};
        b2 = {x0, y0 - 3 * (r.bottom - r.top) / 5, x1, y0};
    } else {
        b1 = {x1 - (x1 - x0) / 5, y0, r.right, y1};
        b2 = {x0 - 3 * (r.right - r.left) / 5, y0, x0, y1};
    }
    // Right and bottom are exclusive and clamped to W - 1 and H - 1, so the growth does not reach
    // the last column or row.
    for (FRRect* b : {&b1, &b2})
        *b = {clampTo(b->left, 0, W - 1), clampTo(b->top, 0, H - 1), clampTo(b->right, 0, W - 1),
              clampTo(b->bottom, 0, H - 1)};
    const int64_t v0 = m2.var[0], v1 = m2.var[1], v2 = m2.var[2];
    // The first channel's limit depends on the box: outside BGR it is 2.5 variances in b1 and 3 in
    // b2. The product is cut to an integer, so a variance of 5 gives 12.
    const int64_t t1[3] = {f == FM_FMT_BGR ? 2 * v0 : static_cast<int64_t>(2.5 * static_cast<double>(v0)), 2 * v1, 2 * v2};
    const int64_t t2[3] = {f == FM_FMT_BGR ? 2 * v0 : 3 * v0, 2 * v1, 2 * v2};
    for (int k = 0; k < 2; ++k) {
        const FRRect& b = k == 0 ? b1 : b2;
        const int64_t* t = k == 0 ? t1 : t2;
        if (f == FM_FMT_YUYV) {
            // The multiplied variances are passed in the gate's var fields, held to the 32-bit
            // range so that a large product saturates instead of wrapping.
            const FMGaussModel gate{{m2.mean[0], m2.mean[1], m2.mean[2]},
                                    {clampTo(t[0], INT32_MIN, INT32_MAX), clampTo(t[1], INT32_MIN, INT32_MAX),
                                     clampTo(t[2], INT32_MIN, INT32_MAX)}};
            code = FM_InitRgn_MarkYUYV(img, &b, &gate, mask);
            if (code != 0)
                return code;
            continue;
        }
        forBox(img, b, [&](int32_t x, int32_t y) {
            uint8_t& m = maskRow(mask, y)[x];
            if (m == 255)
                return;
            int32_t c[3];
            colourAt(img, x, y, c);
            // Strictly below the limit, unlike the YUYV path, so a variance of 0 in any channel
            // adds nothing.
            if (sq(c[0] - m2.mean[0]) < t[0] && sq(c[1] - m2.mean[1]) < t[1] && sq(c[2] - m2.mean[2]) < t[2])
                m = 255;
        });
    }
    return 0;
}

// --- The family's other prior-map builders -----------------------------------------

namespace {

// Points outside the mask are dropped, so the shapes built from landmarks need no clipping of
// their own.
void setIf(FMMyImg* mask, int32_t x, int32_t y)
{
    if (x >= 0 && y >= 0 && x < mask->width && y < mask->height)
        maskRow(mask, y)[x] = 255;
}

// The plain model of the mask's 255 pixels over the interior of a 3-byte image.
FMGaussModel interiorModel(const FMMyImg* img, const FMMyImg* mask)
{
    // Walks the image twice, since the deviations need the finished mean. Border rows and columns
    // are left out, and the mask must be at least as large as the image.
    int64_t sum[3] = {0, 0, 0}, n = 0;
    auto each = [&](auto visit) {
        for (int32_t y = 1; y < img->height - 1; ++y)
            for (int32_t x = 1; x < img->width - 1; ++x)
                if (maskRow(mask, y)[x] == 255)
                    visit(static_cast<const uint8_t*>(img->data) + static_cast<ptrdiff_t>(y) * img->step + 3 * x);
    };
    each([&](const uint8_t* p) {
        for (int c = 0; c < 3; ++c)
            sum[c] += p[c];
        ++n;
    });
    FMGaussModel m{};
    // Without any 255 pixel the model stays all zero. growBox then adds nothing, because no square
    // is below 0.
    if (n == 0)
        return m;
    int64_t dev[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c)
        m.mean[c] = static_cast<int32_t>(sum[c] / n);
    each([&](const uint8_t* p) {
        for (int c = 0; c < 3; ++c)
            dev[c] += sq(p[c] - m.mean[c]);
    });
    for (int c = 0; c < 3; ++c)
        m.var[c] = static_cast<int32_t>(dev[c] / n);
    return m;
}

// 255 for the pixels of [x0, x1) x [y0, y1) whose squared differences stay
// below k times the variances.
void growBox(const FMMyImg* img, FMMyImg* mask, const FMGaussModel& m, FRRect b, const int64_t k[3])
{
    // Clipped to the image only, so the mask must have the same size; FM_Extend_InitRegion checks
    // that.
    b = {std::max(b.left, 0), std::max(b.top, 0), std::min(b.right, img->width), std::min(b.bottom, img->height)};
    for (int32_t y = b.top; y < b.bottom; ++y)
        for (int32_t x = b.left; x < b.right; ++x) {
            const uint8_t* p = static_cast<const uint8_t*>(img->data) + static_cast<ptrdiff_t>(y) * img->step + 3 * x;
            if (sq(p[0] - m.mean[0]) < k[0] * m.var[0] && sq(p[1] - m.mean[1]) < k[1] * m.var[1] &&
                sq(p[2] - m.mean[2]) < k[2] * m.var[2])
                maskRow(mask, y)[x] = 255;
        }
}

} // namespace

// Clears the mask, then draws a full-width band over the top fifth and below it a parabola with
// its tip at the bottom centre.
long FM_Parabola(int32_t top, int32_t bottom, int32_t left, int32_t right, FMMyImg* mask, FRRect* out)
{
    if (!mask || !out || !mask->data)
        return kNull;
    for (int32_t y = 0; y < mask->height; ++y)
        std::memset(maskRow(mask, y), 0, static_cast<size_t>(mask->width));
    // The drawn columns are inset by a sixth on each side, while the curve below still uses the
    // full left and right. The returned box is not clipped to the mask.
    const int32_t x0 = left + (right - left) / 6, x1 = right - (right - left) / 6;
    *out = {x0, top, x1, bottom};
    if (bottom - top <= 4)
        return 0;
    const int32_t band = top + (bottom - top) / 5;
    for (int32_t y = top; y < band; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            setIf(mask, x, y);
    const int32_t cx = (left + right) >> 1;
    // A width of 0 or 1 puts the centre on the left edge and would make the divisor 0; only the
    // band is drawn then.
    if (left == cx)
        return 0;
    const int64_t k = static_cast<int64_t>(static_cast<float>(top - bottom) / static_cast<float>(int64_t{left - cx} * (left - cx)) * 65536.0f);
    for (int32_t y = band; y < bottom; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            if (int64_t{x - cx} * k * (x - cx) >= int64_t{y - bottom} * 65536)
                setIf(mask, x, y);
    return 0;
}

long FM_Generate_Prior_Map5(const FRRect* face, FMMyImg* mask, FRRect* out)
{
    if (!face || !mask || !out)
        return kNull;
    const int32_t w = face->right - face->left, h = face->bottom - face->top;
    // Rows from 40 to 85 percent of the face's height: a face from 0 to 200 uses 80 to 170. With a
    // width of 120 the columns are 20 to 102, which FM_Parabola insets again to 33 and 89.
    return FM_Parabola(static_cast<int32_t>(face->top + 0.4 * h), static_cast<int32_t>(face->top + 0.85 * h),
                       face->left + w / 6, static_cast<int32_t>(face->left + 0.85 * w), mask, out);
}

long FM_Extend_InitRegion(const FMMyImg* img, FMMyImg* mask, const FRRect* face, const FRRect* region, int32_t kind,
                          const __tag_point* p)
{
    if (!img || !mask || !face || !region || !img->data || !mask->data || img->channels < 3 ||
        mask->width != img->width || mask->height != img->height || ((kind == 95 || kind == 16) && !p))
        return kNull;
    // Fitted once, before either growth, so pixels added below the region do not shift the model
    // used for the forehead box.
    const FMGaussModel m = interiorModel(img, mask);
    const int32_t fh = face->bottom - face->top;
    static const int64_t kBelow[3] = {6, 3, 3}, kForehead[3] = {6, 2, 2};
    // Looks below the region for up to one face height.
    growBox(img, mask, m, {region->left, region->bottom, region->right, std::min(region->bottom + fh, img->height - 1)},
            kBelow);
    FRRect forehead;
    // The top edge mirrors p[45] about p[21]: with y values of 140 and 100 it is row 60, and never
    // above row 0.
    if (kind == 95)
        forehead = {p[20].x, std::max(0, 2 * p[21].y - p[45].y), p[33].x, p[64].y};
    else if (kind == 16)
        forehead = {(p[1].x + p[2].x) / 2, std::max(0, static_cast<int32_t>(p[2].y - 1.5 * (p[3].y - p[2].y))),
                    (p[5].x + p[6].x) / 2, p[3].y};
    else
        forehead = {region->left, std::max(0, face->top - fh / 5), region->right, region->top};
    growBox(img, mask, m, forehead, kForehead);
    return 0;
}

// Adds two areas to the mask, a rectangle and a parabola ending at p[14], and then lets the colour
// model remove pixels. The mask is not cleared here, so earlier marks remain and take part in that
// step.
long FM_InitRegion_By16pts(const FMMyImg* img, FMMyImg* mask, const FRRect* face, const __tag_point* p, FRRect* out)
{
    if (!img || !mask || !face || !p || !out || !img->data || !mask->data)
        return kNull;
    if (!(0 <= face->left && face->left < face->right && face->right < img->width && 0 <= face->top &&
          face->top < face->bottom && face->bottom < img->height))
        return kBadValue;
    const int32_t ra = p[15].y, rb = p[3].y + (p[3].y - p[2].y) / 3;
    const int32_t ca = p[7].x - (p[7].x - p[4].x) / 5, cb = p[0].x + (p[3].x - p[0].x) / 5;
    int32_t firstRow = INT32_MAX;
    // The landmarks may come in either order along an axis, so the loops run from the smaller to
    // the larger value.
    for (int32_t y = std::min(ra, rb); y <= std::max(ra, rb); ++y)
        for (int32_t x = std::min(ca, cb); x <= std::max(ca, cb); ++x) {
            setIf(mask, x, y);
            firstRow = std::min(firstRow, y);
        }
    // The parabola's half width is the smaller distance from p[14] to its two neighbours, less a
    // sixth of the span from p[0] to p[3]: distances 40 and 36 with a span of 60 give 26.
    const int32_t a = std::abs(std::min(p[13].x - p[14].x, p[14].x - p[12].x)) - (p[3].x - p[0].x) / 6;
    // The 1 added to the divisor covers a half width of 0. With p[15].y = 100, p[14].y = 150 and a
    // = 26 this is -204800 / 677 = -302; 20 columns off centre the area then ends at row 120.
    const int64_t k = (int64_t{p[15].y - p[14].y} * 4096) / (int64_t{a} * a + 1);
    for (int32_t y = p[3].y + (p[3].y - p[2].y) / 2; y < p[14].y; ++y)
        for (int32_t x = p[14].x - a; x <= p[14].x + a; ++x)
            if (int64_t{x - p[14].x} * (x - p[14].x) * k >= int64_t{y - p[14].y} * 4096) {
                setIf(mask, x, y);
                firstRow = std::min(firstRow, y);
            }
    *out = {p[14].x - a, firstRow == INT32_MAX ? p[14].y : firstRow, p[14].x + a + 1, p[14].y};
    const long code = FM_RemoveRegion_ByGauss(img, mask, 1);
    // A -4000 from the colour step counts as success, and the drawn region is still reported
    // through `out`.
    return code == -4000 ? 0 : code;
}

// A flag of 0 is answered like a missing pointer. The landmarks are changed in place, so a second
// call with the same array narrows the contour again.
long FM_InitRegion_By95pts(void*, const FMMyImg* img, FMMyImg* mask, int64_t flag, __tag_point* p, FRRect* out)
{
    if (!img || !mask || !p || !out || !img->data || !mask->data || flag == 0)
        return kNull;
    for (int i = 0; i <= 8; ++i) {
        // Each pair of opposite points moves inwards by a twentieth of its distance: x values of
        // 100 and 300 become 110 and 290.
        const int32_t d = (p[18 - i].x - p[i].x) / 20;
        p[i].x += d;
        p[18 - i].x -= d;
    }
    *out = {p[1].x, p[1].y, p[17].x, p[9].y};
    for (int32_t x = p[1].x; x < p[17].x; ++x) {
        // The contour's y at x between the consecutive points 1..17 around it.
        int64_t cy = p[9].y;
        for (int k = 1; k < 17; ++k) {
            const __tag_point a = p[k], b = p[k + 1];
            if ((a.x <= x && x <= b.x) || (b.x <= x && x <= a.x)) {
                // The first segment covering x decides. It is interpolated, so from (10, 50) to
                // (20, 70) column 15 gives 60; a vertical segment takes its lower end, which also
                // avoids dividing by 0.
                cy = a.x == b.x ? std::max(a.y, b.y) : a.y + int64_t{b.y - a.y} * (x - a.x) / (b.x - a.x);
                break;
            }
        }
        for (int32_t y = p[1].y; y < p[9].y; ++y)
            if (y <= cy)
                setIf(mask, x, y);
    }
    const long code = FM_RemoveRegion_ByGauss(img, mask, 1);
    return code == -4000 ? 0 : code;
}

long FM_Generate_Prior_Map4(const __tag_point* origin, const FMMyImg* region, FMMyImg* mask, FRRect* out)
{
    if (!origin || !region || !mask || !out || !region->data || !mask->data)
        return kNull;
    const int32_t a = region->width, b = region->height;
    // The 3-column, 3-row and 3 x 3 windows below need a region with room for a neighbour on both
    // sides.
    if (a < 4 || b < 4)
        return kBadValue;
    auto on = [&](int32_t x, int32_t y) { return maskRow(region, y)[x] == 255; };
    // The share of non-255 pixels of columns x - 1 .. x + 1 over all rows,
    // and of 255 pixels of rows y - 1 .. y + 1 between two columns, in Q16.
    auto columnsOff = [&](int32_t x) {
        int64_t off = 0;
        for (int32_t y = 0; y < b; ++y)
            for (int32_t i = x - 1; i <= x + 1; ++i)
                off += !on(i, y);
        return off * 65536 / (3 * int64_t{b});
    };
    auto rowsShare = [&](int32_t y, int32_t l, int32_t r, bool set) {
        int64_t count = 0, total = 0;
        for (int32_t j = y - 1; j <= y + 1; ++j)
            for (int32_t x = l; x <= r; ++x)
                count += on(x, j) == set, ++total;
        return total ? count * 65536 / total : 0;
    };
    // These defaults hold when neither search finds an edge. The searches cover the outer quarters
    // from outside inwards and start one pixel in, because columnsOff reads both neighbours.
    int32_t left = a / 4, right = 3 * a / 4;
    for (int32_t x = 1; x < a / 4; ++x)
        if (columnsOff(x) < 52428) {
            left = x;
            break;
        }
    for (int32_t x = a - 2; x > 3 * a / 4; --x)
        if (columnsOff(x) < 52428) {
            right = x;
            break;
        }
    int32_t top = b / 2;
    for (int32_t y = 1; y < b / 2; ++y)
        if (rowsShare(y, left, right, true) > 58982) {
            top = y;
            break;
        }
    // Keeps the top between 0.3 and 0.5 of the height. std::clamp needs its lower bound not above
    // the upper, which holds for these two fractions.
    top = std::clamp(top, static_cast<int32_t>(0.3 * b), b / 2);
    // Inside rows top .. b / 2 + 2 the edges move in to the first fully set
    // 3 x 3 block from either side.
    auto fullBlock = [&](int32_t x) {
        // The rows are held to 1 .. b - 2 so that the 3 x 3 block stays inside the region.
        for (int32_t y = std::max(top, 1); y <= std::min(b / 2 + 2, b - 2); ++y) {
            bool all = true;
            for (int32_t j = y - 1; j <= y + 1 && all; ++j)
                for (int32_t i = x - 1; i <= x + 1 && all; ++i)
                    all = on(i, j);
            if (all)
                return true;
        }
        return false;
    };
    for (int32_t x = std::max(left, 1); x < std::min(right, a - 1); ++x)
        if (fullBlock(x)) {
            left = x;
            break;
        }
    for (int32_t x = std::min(right, a - 2); x > left; --x)
        if (fullBlock(x)) {
            right = x;
            break;
        }
    // A narrow measure widens about its centre to 3a / 5 exactly.
    if (right - left < 3 * a / 5) {
        // For a = 100 the least width is 60, so edges at 40 and 60 become 20 and 80.
        left = (left + right) / 2 - 3 * a / 5 / 2;
        right = left + 3 * a / 5;
    }
    // Together with the excess below, this holds the centre between 15/32 and 17/32 of the width.
    // For a = 320 a centre of 140 moves right by 10 to 150, and one of 180 moves left by 10 to
    // 170.
    if ((left + right) / 2 < 15 * a / 32) {
        const int32_t shift = 15 * a / 32 - (left + right) / 2;
        left += shift;
        right += shift;
    }
    // The bottom is measured over whole rows, as the side edges are over
    // whole columns; only the top looks between the edges.
    int32_t bottom = 9 * b / 10;
    // Searches upwards for the first row whose three-row window is less than about 85 percent
    // unset (55705 in Q16).
    for (int32_t y = b - 2; y > 4 * b / 10; --y)
        if (rowsShare(y, 0, a - 1, false) < 55705) {
            bottom = y;
            break;
        }
    // A bottom found higher up is pushed down to 9b / 10, so the search can only lower the edge,
    // not raise it.
    bottom = std::max(bottom, 9 * b / 10);
    const int32_t excess = std::max(0, (left + right) / 2 - 17 * a / 32);
    // The origin shifts the measured edges from region to mask coordinates. FM_Parabola clears the
    // mask, so all reading of the region has to be finished by now.
    return FM_Parabola(top + origin->y, bottom + origin->y, left + origin->x - excess, right + origin->x - excess, mask,
                       out);
}
