/*
 * Warps a picture by inverse mapping: for a destination position, FPMapPoint blends the
 * displacements of all point and line pairs into a source position. FPDoTransform turns a region's
 * pairs into fixed-point records, evaluates the mapping on odd rows and even columns only, and
 * averages the positions in between. Writer then samples the source there and stores pixels in the
 * layout of the format. Positions are Q15 throughout, and the records live only for one
 * FPDoTransform call.
 */
#include "face/reshape/FPExpressionWarp.h"

#include "face/reshape/FPExpressionTables.h"
#include "face/reshape/FPFixed.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// ((a >> 5)^2) >> 15: about 32 d^2 for a distance of d pixels in Q15.
inline int64_t square(int64_t a)
{
    // Dropping 5 bits first leaves the square ample room in 64 bits. One pixel is 32768, which
    // becomes 1024 and then 32.
    const int64_t b = a >> 5;
    return (b * b) >> 15;
}

// The table branch gives about 2^30 / v, since its index is v / 4096 and its entries are 2^18 /
// index: 32768 picks entry 8, which is 32768. In terms of distance it serves about 32 to 362
// pixels. v must be positive; the callers ensure that by adding 128.
inline int32_t reciprocal(int64_t v)
{
    if (v >= 32768 && v <= 4194303)
        return inverseTable[v >> 12];
    return FPInverse(int32_t(std::min<int64_t>(v, INT_MAX)));
}

// Positions beyond a border count as lying on it and get the full damping. The limit 0x7FFFFF is
// just under 256 pixels, so the index never passes 255.
inline int32_t damping(int64_t d)
{
    if (d > 0x7FFFFF)
        return 0;
    return weightTable[d < 0 ? 0 : d >> 15];
}

// On failure the records made so far stay linked in the two lists, and the caller must free them.
// Both heads must be null on entry, since an empty input list leaves them untouched.
bool buildRecords(const FPExpRegion* node, FPPointRecord** points, FPLineRecord** lines)
{
    FPPointRecord** pt = points;
    for (const FPPointPair* p = node->pointPairs; p; p = p->next) {
        FPPointRecord* r = static_cast<FPPointRecord*>(FPExpressionServicesInUse().allocateZeroed(1, sizeof(FPPointRecord)));
        if (!r)
            return false;
        r->dstX = p->dst.x * 32768;
        r->dstY = p->dst.y * 32768;
        r->srcX = p->src.x * 32768;
        r->srcY = p->src.y * 32768;
        // Source minus destination, in whole pixels: added to a destination position it gives the
        // place to read from.
        r->dispX = p->src.x - p->dst.x;
        r->dispY = p->src.y - p->dst.y;
        *pt = r;
        pt = &r->next;
    }
    FPLineRecord** lt = lines;
    for (const FPLinePair* l = node->linePairs; l; l = l->next) {
        const int32_t dPx = l->srcEnd.x - l->srcStart.x, dPy = l->srcEnd.y - l->srcStart.y;
        const int32_t dQx = l->dstEnd.x - l->dstStart.x, dQy = l->dstEnd.y - l->dstStart.y;
        const int32_t LP = FPLENTH(dPx * 32768, dPy * 32768), LQ = FPLENTH(dQx * 32768, dQy * 32768);
        // N is 512 times the squared length in pixels. It has to fit 32 bits for FPDivide, so
        // lines of 2048 pixels or more are left out as well.
        const int64_t N = square(int64_t(dQx) * 32768 * 4) + square(int64_t(dQy) * 32768 * 4);
        // A line of no length has no direction to project on: left out.
        if (LP == 0 || LQ == 0 || N == 0 || N > INT_MAX)
            continue;
        FPLineRecord* r = static_cast<FPLineRecord*>(FPExpressionServicesInUse().allocateZeroed(1, sizeof(FPLineRecord)));
        if (!r)
            return false;
        r->p0x = l->srcStart.x * 32768;
        r->p0y = l->srcStart.y * 32768;
        r->p1x = l->srcEnd.x * 32768;
        r->p1y = l->srcEnd.y * 32768;
        r->q0x = l->dstStart.x * 32768;
        r->q0y = l->dstStart.y * 32768;
        r->q1x = l->dstEnd.x * 32768;
        r->q1y = l->dstEnd.y * 32768;
        r->dPx = dPx;
        r->dPy = dPy;
        r->dQx = dQx;
        r->dQy = dQy;
        // Scaled so that a pixel offset times (A, B) gives the position along the destination line
        // with 2^19 as its full length. A horizontal line of 10 pixels has N = 51200 and A =
        // 52428, so its far end comes to 524280, just under 2^19.
        r->A = FPDivide(dQx * 32768, int32_t(N)) >> 2;
        r->B = FPDivide(dQy * 32768, int32_t(N)) >> 2;
        // (C, D) is the unit normal of the destination line and (E, F) that of the source line,
        // both in Q15 and turned the same way, so a signed distance from one carries over to the
        // other.
        r->C = FPDivide(-dQy * 32768, LQ);
        r->D = FPDivide(dQx * 32768, LQ);
        r->E = FPDivide(-dPy * 32768, LP);
        r->F = FPDivide(dPx * 32768, LP);
        *lt = r;
        lt = &r->next;
    }
    return true;
}

enum Family { kPacked, kPlanar, kSemi, kRgb24, kRgb565 };

Family familyOf(uint32_t f)
{
    switch (f) {
    case IMG_FMT_YUYV:
    case IMG_FMT_Y1VY0U:
        return kPacked;
    case IMG_FMT_I420:
    case IMG_FMT_YUV422P:
    case IMG_FMT_I420B:
        return kPlanar;
    case IMG_FMT_NV12:
    case IMG_FMT_NV21:
    case IMG_FMT_YUV422LP:
        return kSemi;
    case IMG_FMT_RGB565_A:
    case IMG_FMT_RGB565_B:
        return kRgb565;
    // Every format not named above is handled as three bytes per pixel.
    default:
        return kRgb24;
    }
}

struct Mapped
{
    int32_t x, y;
};

// Samples the source while it writes the destination, so the two must not share memory, or pixels
// already written would be read again. It keeps a reference to the context, which must outlive it.
class Writer
{
public:
    explicit Writer(const FPTransformInfo& c) : c_(c), fam_(familyOf(c.format)), W_(c.width), H_(c.height) {}

    // Row r's pixels 2 .. xe - 1 from the mapping of the even columns
    // 2 .. xe (m[k] for column 2k + 2).
    void row(int32_t r, const Mapped* m, int32_t xe)
    {
        // Each step also needs the next even column's mapping for the odd pixel between them. With
        // xe = 8 the steps 2, 4 and 6 write pixels 2 to 7 and use m[0] to m[3].
        for (int32_t c = 2; c + 1 <= xe - 1; c += 2) {
            const Mapped a = m[(c - 2) / 2], n = m[(c - 2) / 2 + 1];
            const Mapped b = {int32_t((int64_t(a.x) + n.x) >> 1), int32_t((int64_t(a.y) + n.y) >> 1)};
            pixel(r, c, a);
            pixel(r, c + 1, b);
            chroma(r, c, b);
        }
    }

private:
    int32_t lumaByte(int32_t x) const
    {
        // In this layout the pair's second luma comes first: pixel 4 is at byte 10 and pixel 5 at
        // byte 8. The chroma bytes stay at offsets 1 and 3 of the group, as in the other packed
        // format.
        if (c_.format == IMG_FMT_Y1VY0U)
            return (x & 1) ? 2 * x - 2 : 2 * x + 2;
        return fam_ == kPacked ? 2 * x : x;
    }
    // The mapped position split into a clamped pixel and its fraction.
    void split(const Mapped& p, int32_t* ix, int32_t* iy, int32_t* fx, int32_t* fy) const
    {
        // The upper limit has a zero fraction, so at the last column or row the neighbour beyond
        // the edge gets no weight.
        const int64_t x = std::min<int64_t>(std::max<int64_t>(p.x, 0), int64_t(W_ - 1) << 15);
        const int64_t y = std::min<int64_t>(std::max<int64_t>(p.y, 0), int64_t(H_ - 1) << 15);
        *ix = int32_t(x >> 15);
        *iy = int32_t(y >> 15);
        *fx = int32_t(x & 0x7FFF);
        *fy = int32_t(y & 0x7FFF);
    }
    // Both rows in Q15, blended, one truncation at the end (as the model
    // warp's bilinear).
    static int32_t blend(int32_t p00, int32_t p01, int32_t p10, int32_t p11, int32_t fx, int32_t fy)
    {
        // With 100 and 200 side by side and fx = 16384, a is 4915200, which is 150 in Q15.
        const int64_t a = int64_t(p00) * 32768 + int64_t(p01 - p00) * fx;
        const int64_t b = int64_t(p10) * 32768 + int64_t(p11 - p10) * fx;
        return int32_t((a + (((b - a) * fy) >> 15)) >> 15);
    }
    void pixel(int32_t r, int32_t c, const Mapped& p)
    {
        if (fam_ == kRgb24 || fam_ == kRgb565) {
            rgbPixel(r, c, p);
            return;
        }
        int32_t ix, iy, fx, fy;
        split(p, &ix, &iy, &fx, &fy);
        const int32_t ix1 = std::min(ix + 1, W_ - 1), iy1 = std::min(iy + 1, H_ - 1);
        const uint8_t* s0 = c_.srcPlane[0] + int64_t(iy) * c_.srcPitch[0];
        const uint8_t* s1 = c_.srcPlane[0] + int64_t(iy1) * c_.srcPitch[0];
        const int32_t v = blend(s0[lumaByte(ix)], s0[lumaByte(ix1)], s1[lumaByte(ix)], s1[lumaByte(ix1)], fx, fy);
        c_.dstPlane[0][int64_t(r) * c_.dstPitch[0] + lumaByte(c)] = uint8_t(v);
    }
    // The pair (c, c + 1) takes the chroma nearest to its second pixel's
    // mapped position.
    void chroma(int32_t r, int32_t c, const Mapped& p)
    {
        int32_t ix, iy, fx, fy;
        split(p, &ix, &iy, &fx, &fy);
        const uint32_t f = c_.format;
        if (fam_ == kPacked) {
            // Two pixels share four bytes, so a source column of 7 reads the group at bytes 12 to
            // 15. c is even, which puts 2 * c at the start of a group.
            const uint8_t* s = c_.srcPlane[0] + int64_t(iy) * c_.srcPitch[0] + 4 * (ix >> 1);
            uint8_t* d = c_.dstPlane[0] + int64_t(r) * c_.dstPitch[0] + 2 * c;
            d[1] = s[1];
            d[3] = s[3];
        } else if (fam_ == kPlanar) {
            const bool full = f == IMG_FMT_YUV422P;
            if (!full && !(r & 1))
                return;   // 4:2:0 chroma rows come from the odd luma rows
            const int64_t sr = full ? iy : iy / 2, dr = full ? r : r / 2;
            // The cap matters for odd widths: with W_ = 7 and ix = 6 the index would be 3, but it
            // is held at 2.
            const int32_t si = std::min(ix / 2, std::max(W_ / 2 - 1, 0));
            for (int k = 1; k <= 2; ++k)
                c_.dstPlane[k][dr * c_.dstPitch[k] + c / 2] = c_.srcPlane[k][sr * c_.srcPitch[k] + si];
        } else if (fam_ == kSemi) {
            const bool full = f == IMG_FMT_YUV422LP;
            // In 4:2:0 both luma rows of a pair write the same chroma row. Rows 4 and 5 both go to
            // chroma row 2, and the later one stays.
            const int64_t sr = full ? iy : iy / 2, dr = full ? r : r / 2;
            const int32_t sb = std::min(ix & ~1, std::max((W_ & ~1) - 2, 0));
            const uint8_t* s = c_.srcPlane[1] + sr * c_.srcPitch[1] + sb;
            uint8_t* d = c_.dstPlane[1] + dr * c_.dstPitch[1] + c;
            d[0] = s[0];
            d[1] = s[1];
        }
    }
    void rgbPixel(int32_t r, int32_t c, const Mapped& p)
    {
        const bool is565 = fam_ == kRgb565;
        const int32_t bpp = is565 ? 2 : 3;
        const int64_t x = p.x, y = p.y;
        if (x < 0 || y < 0 || x >= (int64_t(W_) << 15) || y >= (int64_t(H_) << 15))
            return;   // outside the source: nothing written
        uint8_t* d = c_.dstPlane[0] + int64_t(r) * c_.dstPitch[0] + int64_t(c) * bpp;
        auto at = [&](int32_t row, int32_t col) { return c_.srcPlane[0] + int64_t(row) * c_.srcPitch[0] + int64_t(col) * bpp; };
        auto channels = [&](const uint8_t* q, int32_t* ch) {
            if (is565) {
                const int32_t v = q[0] | (q[1] << 8);
                ch[0] = v & 0x1F;
                ch[1] = (v >> 5) & 0x3F;
                ch[2] = (v >> 11) & 0x1F;
            } else {
                ch[0] = q[0];
                ch[1] = q[1];
                ch[2] = q[2];
            }
        };
        // Positions in the outermost pixel ring copy the pixel they fall in. Inside it all four
        // neighbours exist: with W_ = 10, x stays below 9, so ix is at most 8 and ix + 1 at most
        // 9.
        const bool inner = x >= 32768 && y >= 32768 && x < (int64_t(W_ - 1) << 15) && y < (int64_t(H_ - 1) << 15);
        if (!inner) {
            const uint8_t* q = at(int32_t(y >> 15), int32_t(x >> 15));
            for (int k = 0; k < bpp; ++k)
                d[k] = q[k];
            return;
        }
        // Bilinear over the four pixels around (x - 0.5, y - 0.5).
        const int64_t px = x - 16384, py = y - 16384;
        const int32_t ix = int32_t(px >> 15), iy = int32_t(py >> 15);
        const int32_t fx = int32_t(px & 0x7FFF), fy = int32_t(py & 0x7FFF);
        int32_t a[3], b[3], e[3], g[3], v[3];
        channels(at(iy, ix), a);
        channels(at(iy, ix + 1), b);
        channels(at(iy + 1, ix), e);
        channels(at(iy + 1, ix + 1), g);
        for (int k = 0; k < 3; ++k) {
            const int64_t top = (int64_t(a[k]) * 32768 + int64_t(b[k] - a[k]) * fx) >> 15;
            const int64_t bottom = (int64_t(e[k]) * 32768 + int64_t(g[k] - e[k]) * fx) >> 15;
            // The 5- and 6-bit fields round to their width.
            v[k] = int32_t((top * 32768 + (bottom - top) * fy + (is565 ? 16384 : 0)) >> 15);
        }
        if (is565) {
            const int32_t packedValue = std::min(v[0], 31) | (std::min(v[1], 63) << 5) | (std::min(v[2], 31) << 11);
            d[0] = uint8_t(packedValue & 0xFF);
            d[1] = uint8_t(packedValue >> 8);
        } else {
            for (int k = 0; k < 3; ++k)
                d[k] = uint8_t(v[k]);
        }
    }

    const FPTransformInfo& c_;
    const Family fam_;
    const int32_t W_, H_;
};

} // namespace

// Sets the head to null afterwards, so a second call does nothing. It works equally on a list that
// buildRecords left half built.
void FPDestroyPointPairAA(FPPointRecord** head)
{
    if (!head)
        return;
    for (FPPointRecord* p = *head; p;) {
        FPPointRecord* next = p->next;
        std::free(p);
        p = next;
    }
    *head = nullptr;
}

void FPDestroyLinePairAA(FPLineRecord** head)
{
    if (!head)
        return;
    for (FPLineRecord* l = *head; l;) {
        FPLineRecord* next = l->next;
        std::free(l);
        l = next;
    }
    *head = nullptr;
}

// The result is x plus the weighted sum of displacements over the sum of weights and b. A single
// point 32 pixels away weighs 32768; with all borders at least 256 pixels off, b is 2052, so a
// displacement of 10 pixels takes effect as about 9.4.
void FPMapPoint(const FPTransformInfo* c, const FPPointRecord* points, const FPLineRecord* lines, int32_t x,
                int32_t y, int32_t* sx, int32_t* sy)
{
    int64_t sw = 0, swx = 0, swy = 0;
    for (const FPPointRecord* p = points; p; p = p->next) {
        // The 128 keeps the term positive on the point itself, as if it were never closer than 2
        // pixels.
        const int32_t w = reciprocal(square(int64_t(x) - p->dstX) + square(int64_t(y) - p->dstY) + 128);
        swx += int64_t(w) * p->dispX;
        swy += int64_t(w) * p->dispY;
        sw += w;
    }
    for (const FPLineRecord* l = lines; l; l = l->next) {
        const int64_t ix = (int64_t(x) - l->q0x) >> 15, iy = (int64_t(y) - l->q0y) >> 15;
        // u is the position along the destination line, 2^19 at its end; v is the signed distance
        // from the line in Q15.
        const int64_t u = ix * l->A + iy * l->B, v = ix * l->C + iy * l->D;
        int64_t term;
        // Before the start and past the end the distance is taken to that end point, and in
        // between to the line itself.
        if (u < 0)
            term = square(int64_t(x) - l->q0x) + square(int64_t(y) - l->q0y) + 128;
        else if (u < 0x80010)
            term = square(v) + 128;
        else
            term = square(int64_t(x) - l->q1x) + square(int64_t(y) - l->q1y) + 128;
        const int32_t w = reciprocal(term);
        // The same fraction along the source line plus the same distance along its normal. u is
        // not limited here, so places past an end follow the line's extension.
        const int64_t px = l->p0x + (u >> 4) * l->dPx + ((v * l->E) >> 15);
        const int64_t py = l->p0y + (u >> 4) * l->dPy + ((v * l->F) >> 15);
        swx += int64_t(w) * ((px - x) >> 15);
        swy += int64_t(w) * ((py - y) >> 15);
        sw += w;
    }
    // b acts as the weight of a zero displacement: it holds positions near a border in place and
    // keeps the divisor above zero when there are no records.
    int64_t b = 2052;
    b += damping(int64_t(x) - c->borderLeft);
    b += damping(int64_t(c->borderRight) - x);
    b += damping(int64_t(y) - c->borderTop);
    b += damping(int64_t(c->borderBottom) - y);
    const int32_t den = int32_t(std::min<int64_t>(sw + b, INT_MAX));
    auto clamp32 = [](int64_t v) { return int32_t(std::min<int64_t>(std::max<int64_t>(v, INT_MIN), INT_MAX)); };
    *sx = int32_t(x + int64_t(FPDivide(clamp32(swx), den)));
    *sy = int32_t(y + int64_t(FPDivide(clamp32(swy), den)));
}

// Returns 0 for missing input or exhausted memory, in which case no pixel has been written, and 1
// otherwise. node->rect is not read: the whole picture of the context is warped, in that picture's
// own coordinates.
long FPDoTransform(FPTransformInfo* c, const FPExpRegion* node)
{
    if (!c || !node || !c->srcPlane[0] || !c->dstPlane[0])
        return 0;
    const int32_t W = c->width, H = c->height;
    // Columns 2 to xe - 1 are written and the rest keep what the destination holds. A width of 16
    // gives xe = 12, so columns 2 to 11.
    const int32_t xe = (W - 3) & ~1;
    const int32_t L = ((H - 3) & 1) ? H - 3 : H - 4;   // the last evaluated row, odd
    if (xe < 4 || L < 3)
        return 1;   // no pixel pair to write
    FPPointRecord* points = nullptr;
    FPLineRecord* lines = nullptr;
    if (!buildRecords(node, &points, &lines)) {
        FPDestroyPointPairAA(&points);
        FPDestroyLinePairAA(&lines);
        return 0;
    }
    const int32_t n = xe / 2;   // even columns 2 .. xe
    // One block holds three rows: two evaluated ones and their mean. a and b trade places later,
    // so only rows may be passed to free.
    Mapped* rows = static_cast<Mapped*>(FPExpressionServicesInUse().allocateZeroed(size_t(n) * 3, sizeof(Mapped)));
    if (!rows) {
        FPDestroyPointPairAA(&points);
        FPDestroyLinePairAA(&lines);
        return 0;
    }
    Mapped* a = rows;
    Mapped* b = rows + n;
    Mapped* mean = rows + 2 * n;
    auto evaluate = [&](int32_t y, Mapped* out) {
        // With every second column of every second row, about a quarter of the pixels walk the
        // record lists.
        for (int32_t k = 0; k < n; ++k)
            FPMapPoint(c, points, lines, (2 * k + 2) << 15, y << 15, &out[k].x, &out[k].y);
    };
    // The result is the shared mean row, overwritten by the next call.
    auto average = [&](const Mapped* p, const Mapped* q) {
        for (int32_t k = 0; k < n; ++k)
            mean[k] = {int32_t((int64_t(p[k].x) + q[k].x) >> 1), int32_t((int64_t(p[k].y) + q[k].y) >> 1)};
        return mean;
    };
    Writer w(*c);
    // Formats with all channels in one plane write each odd row as soon as it is evaluated; the
    // others take the delayed path in the loop.
    const bool packedRows = familyOf(c->format) == kPacked || familyOf(c->format) == kRgb24 ||
                            familyOf(c->format) == kRgb565;
    evaluate(3, a);
    if (packedRows)
        w.row(3, a, xe);
    // With L = 7, single-plane formats write row 3 before the loop and then rows 4 to 7; the
    // others write 3 to 6.
    for (int32_t y = 5; y <= L; y += 2) {
        evaluate(y, b);
        if (packedRows) {
            w.row(y - 1, average(a, b), xe);
            w.row(y, b, xe);
        } else {
            // One evaluated row late: row L is never written.
            w.row(y - 2, a, xe);
            w.row(y - 1, average(a, b), xe);
        }
        // The row just evaluated becomes the upper neighbour of the next step, so no row is
        // evaluated twice.
        std::swap(a, b);
    }
    std::free(rows);
    FPDestroyPointPairAA(&points);
    FPDestroyLinePairAA(&lines);
    return 1;
}
