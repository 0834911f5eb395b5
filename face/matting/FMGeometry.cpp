/*
 * Maps landmarks, rotates images of any whole-byte element size, and measures and moves byte
 * masks. The rotations work backwards: a destination element looks up its source element, through
 * a small formula handed to fixedRotation for quarter and half turns, or by rounding a rotated
 * position in FM_RotateImgClockwise, which also records where source pixels went. FM_ReRotateImg
 * reads that record to bring a rotated image back. The centroid measures find the centre in one
 * pass and sum about it in a second, while the two mask moves share remap and its temporary plane.
 */
#include "face/matting/FMGeometry.h"

#include "face/matting/FMMath.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long kBadValue = -4002;
constexpr long kNull = -4003;
constexpr long kNoMemory = -201;
constexpr double kPiD = 3.141592653589793;

// Depth counts bits per channel, so the rotation map (depth 32, 2 channels) has elements of 8
// bytes and an 8-bit mask elements of 1.
int32_t elementBytes(const FMMyImg* img) { return img->depth * img->channels / 8; }

uint8_t* element(const FMMyImg* img, int32_t row, int32_t col)
{
    // Both factors are widened before multiplying, so the offset into a large image does not
    // overflow 32 bits; step counts bytes.
    return static_cast<uint8_t*>(img->data) + static_cast<ptrdiff_t>(row) * img->step +
           static_cast<ptrdiff_t>(col) * elementBytes(img);
}

uint8_t* byteRow(const FMMyImg* img, int32_t y)
{
    return static_cast<uint8_t*>(img->data) + static_cast<ptrdiff_t>(y) * img->step;
}

// A fresh destination of the given size in the source's element type.
long remake(void* mem, const FMMyImg* src, int32_t width, int32_t height, FMMyImg** dst)
{
    // The old destination is released before the new one is made, and src is still read after
    // that, so src must not be the image *dst points to.
    FM_ReleaseImg(mem, dst);
    *dst = FM_CreateImg(mem, width, height, src->depth, src->channels);
    return *dst ? 0 : kNoMemory;
}

// from(i, j, r, c) names the source row r and column c for destination row i and column j. Walking
// the destination instead of the source writes each of its elements exactly once and leaves no
// gaps. swap exchanges width and height for the quarter turns.
template <typename Source>
long fixedRotation(void* mem, const FMMyImg* src, FMMyImg** dst, bool swap, Source from)
{
    if (!src || !dst || !src->data)
        return kBadValue;
    const long code = remake(mem, src, swap ? src->height : src->width, swap ? src->width : src->height, dst);
    if (code != 0)
        return code;
    const int32_t bytes = elementBytes(src);
    for (int32_t i = 0; i < (*dst)->height; ++i)
        for (int32_t j = 0; j < (*dst)->width; ++j) {
            int32_t r, c;
            from(i, j, r, c);
            std::memcpy(element(*dst, i, j), element(src, r, c), static_cast<size_t>(bytes));
        }
    return 0;
}

// n pixels with their coordinate sums, kept in 64 bits because coordinates added over a large
// region can pass the 32-bit range.
struct Centroid
{
    int64_t n, sx, sy;
    int32_t x, y;
};

// visit(x, y) for every pixel equal to value.
template <typename Visit>
void forEachOf(const FMMyImg* mask, uint8_t value, Visit visit)
{
    for (int32_t y = 0; y < mask->height; ++y) {
        const uint8_t* row = byteRow(mask, y);
        for (int32_t x = 0; x < mask->width; ++x)
            if (row[x] == value)
                visit(x, y);
    }
}

Centroid centroidOf(const FMMyImg* mask, uint8_t value)
{
    Centroid c{0, 0, 0, -1, -1};
    forEachOf(mask, value, [&](int32_t x, int32_t y) {
        ++c.n;
        c.sx += x;
        c.sy += y;
    });
    // The division drops the fraction: columns 2, 3 and 3 sum to 8 and give 2. An empty region
    // skips it and keeps (-1, -1).
    if (c.n > 0) {
        c.x = static_cast<int32_t>(c.sx / c.n);
        c.y = static_cast<int32_t>(c.sy / c.n);
    }
    return c;
}

// The centroid into centre; the sum of measure(x, y) over the region's
// pixels into *total. False when the region is empty.
template <typename Measure>
bool centroidAndSum(const FMMyImg* mask, uint8_t value, int32_t centre[2], int64_t* total, Measure measure)
{
    // The measure needs the finished centroid, hence two passes over the mask. For an empty region
    // the centre becomes (-1, -1) and *total keeps its old value.
    const Centroid c = centroidOf(mask, value);
    centre[0] = c.x;
    centre[1] = c.y;
    if (c.n == 0)
        return false;
    *total = 0;
    forEachOf(mask, value, [&](int32_t x, int32_t y) { *total += measure(x, y, c); });
    return true;
}

// In place through a zeroed temporary plane: out(y, x) = in(source(y, x)).
template <typename Source>
long remap(FMMyImg* mask, Source source)
{
    if (!mask || !mask->data)
        return kNull;
    // Whole rows are covered, padding included, and a negative height counts as 0.
    const size_t bytes = static_cast<size_t>(mask->step) * (mask->height > 0 ? mask->height : 0);
    // calloc may return null for 0 bytes, which would be mistaken for a lack of memory, so at
    // least 1 is requested. The zeros are what remains wherever the source position lies outside
    // the mask.
    auto* tmp = static_cast<uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1));
    if (!tmp)
        return kNoMemory;
    // The mask is only read during this loop. Writing into it directly would overwrite pixels that
    // later positions still have to read.
    for (int32_t y = 0; y < mask->height; ++y)
        for (int32_t x = 0; x < mask->width; ++x) {
            int64_t sy, sx;
            source(y, x, sy, sx);
            if (sx >= 0 && sx < mask->width && sy >= 0 && sy < mask->height)
                tmp[static_cast<size_t>(y) * mask->step + x] = byteRow(mask, static_cast<int32_t>(sy))[sx];
        }
    std::memcpy(mask->data, tmp, bytes);
    std::free(tmp);
    return 0;
}

} // namespace

// The input must reach at least index 84 and must not overlap the output: out[3] is written before
// p[3] is read for entry 12.
long FM_Trans95ptsTo16pts(const __tag_point* p, __tag_point* out, int32_t width, int32_t height)
{
    if (!p || !out)
        return kNull;
    static const int kFrom[15] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9};
    for (int i = 0; i < 15; ++i)
        out[i] = p[kFrom[i]];
    out[15] = {(p[67].x + p[70].x) / 2, (p[67].y + p[70].y) / 2};
    // Clamping comes last so that it covers the midpoint as well. With width 100, x = -5 becomes 0
    // and x = 100 becomes 99.
    for (int i = 0; i < 16; ++i) {
        __tag_point& q = out[i];
        q.x = q.x < width ? (q.x < 0 ? 0 : q.x) : width - 1;
        q.y = q.y < height ? (q.y < 0 ? 0 : q.y) : height - 1;
    }
    return 0;
}

// Turns the rectangle's two diagonals and takes the longer projection on each axis; opposite
// corners mirror each other about the centre, so two diagonals cover all four. For 5 x 3 at 90
// degrees the half extents are 2 and 1, and with c = 0 and s = 1 the result is 2 x 4.
long FM_GetRolledSize(int32_t width, int32_t height, int32_t angle, int32_t* rolledWidth, int32_t* rolledHeight)
{
    if (!rolledWidth || !rolledHeight)
        return kNull;
    const float theta = static_cast<float>(angle * kPiD / 180.0);
    const float c = FCOS(theta);
    const float s = FSIN(theta);
    const float hw = static_cast<float>(width - 1) * 0.5f;
    const float hh = static_cast<float>(height - 1) * 0.5f;
    const float w1 = std::abs(2 * hh * s - 2 * hw * c), w2 = std::abs(2 * hh * s + 2 * hw * c);
    const float h1 = std::abs(2 * hh * c + 2 * hw * s), h2 = std::abs(2 * hh * c - 2 * hw * s);
    *rolledWidth = static_cast<int32_t>(static_cast<double>(w1 > w2 ? w1 : w2) + 0.5);
    *rolledHeight = static_cast<int32_t>(static_cast<double>(h1 > h2 ? h1 : h2) + 0.5);
    return 0;
}

// Destination row i is source column i read from the bottom up. A 3 x 2 source gives a 2 x 3
// result whose top left element comes from row 1, column 0.
long FM_rotate_clockwise_90(void* mem, const FMMyImg* src, FMMyImg** dst)
{
    return fixedRotation(mem, src, dst, true, [src](int32_t i, int32_t j, int32_t& r, int32_t& c) {
        r = src->height - 1 - j;
        c = i;
    });
}

long FM_rotate_clockwise_180(void* mem, const FMMyImg* src, FMMyImg** dst)
{
    return fixedRotation(mem, src, dst, false, [src](int32_t i, int32_t j, int32_t& r, int32_t& c) {
        r = src->height - 1 - i;
        c = src->width - 1 - j;
    });
}

// Destination row i is a source column counted from the right and read downwards, so the top left
// element of the result comes from the source's top right.
long FM_rotate_unclockwise_90(void* mem, const FMMyImg* src, FMMyImg** dst)
{
    return fixedRotation(mem, src, dst, true, [src](int32_t i, int32_t j, int32_t& r, int32_t& c) {
        r = j;
        c = src->width - 1 - i;
    });
}

// Samples the nearest source element without blending. If the destination cannot be made, the new
// map already stands in *map and stays with the caller.
long FM_RotateImgClockwise(void* mem, const FMMyImg* src, int32_t angle, FMMyImg** dst, FMMyImg** map)
{
    if (!src || !dst || !map || !src->data)
        return kNull;
    const int32_t w = src->width, h = src->height;
    FM_ReleaseImg(mem, map);
    *map = FM_CreateImg(mem, w, h, 32, 2);
    if (!*map)
        return kNoMemory;
    const float theta = static_cast<float>(angle * kPiD / 180.0);
    const float c = FCOS(theta);
    const float s = FSIN(theta);
    int32_t W, H;
    FM_GetRolledSize(w, h, angle, &W, &H);
    const long code = remake(mem, src, W, H, dst);
    if (code != 0)
        return code;
    // D and C are chosen so that the destination's centre lands on the source's centre: at j = (W
    // - 1) / 2 and i = (H - 1) / 2 the rotated terms cancel and leave fx = (w - 1) / 2 and fy = (h
    // - 1) / 2.
    const float D = static_cast<float>((w - 1) * 0.5 + ((W - 1) * -0.5 * c - (H - 1) * 0.5 * s));
    const float C = static_cast<float>((h - 1) * 0.5 + ((W - 1) * 0.5 * s - (H - 1) * 0.5 * c));
    const int32_t bytes = elementBytes(src);
    for (int32_t i = 0; i < H; ++i)
        for (int32_t j = 0; j < W; ++j) {
            const float fx = c * j + s * i + D;
            const float fy = c * i - s * j + C;
            // Truncated toward zero, so that -0.9 samples column 0.
            const double ex = std::trunc(static_cast<double>(fx) + 0.5);
            const double ey = std::trunc(static_cast<double>(fy) + 0.5);
            uint8_t* out = element(*dst, i, j);
            // The range is tested on the doubles, so the casts below see only values that fit.
            if (ex >= 0 && ey >= 0 && ex < w && ey < h) {
                const int32_t sx = static_cast<int32_t>(ex), sy = static_cast<int32_t>(ey);
                std::memcpy(out, element(src, sy, sx), static_cast<size_t>(bytes));
                // The entry is column first, then row, the order in which FM_ReRotateImg reads it
                // back.
                auto* m = reinterpret_cast<int32_t*>(element(*map, sy, sx));
                m[0] = j;
                m[1] = i;
            } else {
                std::memset(out, 255, static_cast<size_t>(bytes));
            }
        }
    return 0;
}

long FM_RotateImg(void* mem, const FMMyImg* src, int32_t angle, FMMyImg** dst, FMMyImg** map, int32_t tolerance)
{
    if (!src || !dst || !map)
        return kNull;
    // In 64 bits, 359 - a cannot overflow even for the smallest angle. Negative angles land in
    // 0..359: -90 adds 360 and gives 270, -361 adds 720 and gives 359. Exactly 360 stays 360.
    int64_t a = angle;
    if (a < 0)
        a += ((359 - a) / 360) * 360;
    else if (a > 360)
        a %= 360;
    // The comparison is strict, so a tolerance of 0 sends even 90 to the general rotation, and 1
    // accepts exact angles only. With a tolerance above 45 the first match wins: at 60, an angle
    // of 140 counts as 90 although 180 is nearer.
    auto near = [&](int64_t target) { return std::abs(a - target) < tolerance; };
    if (near(90))
        return FM_rotate_clockwise_90(mem, src, dst);
    if (near(180))
        return FM_rotate_clockwise_180(mem, src, dst);
    if (near(270))
        return FM_rotate_unclockwise_90(mem, src, dst);
    return FM_RotateImgClockwise(mem, src, static_cast<int32_t>(a), dst, map);
}

// The map must have two 32-bit channels. *result is released before rotated is read, so the two
// must be different images.
long FM_ReRotateImg(void* mem, const FMMyImg* map, const FMMyImg* rotated, FMMyImg** result)
{
    if (!map || !rotated || !result || !map->data || !rotated->data)
        return kNull;
    FM_ReleaseImg(mem, result);
    *result = FM_CreateImg(mem, map->width, map->height, rotated->depth, rotated->channels);
    if (!*result)
        return kNoMemory;
    FMMyImg* out = *result;
    const int32_t bytes = elementBytes(rotated);
    // Without this exit the clamps below would yield index -1. The result keeps its size, but no
    // pixel is copied into it.
    if (rotated->width <= 0 || rotated->height <= 0)
        return 0;
    for (int32_t y = 0; y < out->height; ++y)
        for (int32_t x = 0; x < out->width; ++x) {
            const auto* m = reinterpret_cast<const int32_t*>(element(map, y, x));
            const int32_t mx = m[0] < 0 ? 0 : m[0] >= rotated->width ? rotated->width - 1 : m[0];
            const int32_t my = m[1] < 0 ? 0 : m[1] >= rotated->height ? rotated->height - 1 : m[1];
            std::memcpy(element(out, y, x), element(rotated, my, mx), static_cast<size_t>(bytes));
        }
    // Works in place from the top left, so a pixel just set to 255 counts as a neighbour for those
    // to its right and below. Only an element's first byte is tested, but all its bytes are set.
    // The outermost rows and columns are skipped because they lack a neighbour.
    for (int32_t y = 1; y + 1 < out->height; ++y)
        for (int32_t x = 1; x + 1 < out->width; ++x) {
            uint8_t* p = element(out, y, x);
            if (*p == 255)
                continue;
            const int around = (*element(out, y - 1, x) == 255) + (*element(out, y, x - 1) == 255) +
                               (*element(out, y, x + 1) == 255) + (*element(out, y + 1, x) == 255);
            if (around > 2)
                std::memset(p, 255, static_cast<size_t>(bytes));
        }
    return 0;
}

long FM_GetMaskCenter(const FMMyImg* mask, uint8_t value, int32_t* x, int32_t* y)
{
    if (!mask || !x || !y || !mask->data)
        return kNull;
    const Centroid c = centroidOf(mask, value);
    *x = c.x;
    *y = c.y;
    return 0;
}

// For an empty region it still returns 0, with the centre at (-1, -1) and *radius unchanged. Since
// the divisor is the whole region, a filled 5 x 5 square sums 16 border distances and divides by
// 25.
long FM_CalcuCentrRadius(const FMMyImg* mask, int32_t centre[2], int32_t* radius, uint8_t value)
{
    if (!mask || !centre || !radius || !mask->data)
        return kNull;
    int64_t sum = 0;
    const auto border = [&](int32_t x, int32_t y, const Centroid& c) -> int64_t {
        const uint8_t* row = byteRow(mask, y);
        // The tests for the mask's edge come first and short-circuit, so the neighbour reads after
        // them stay inside the plane.
        const bool edge = x == 0 || y == 0 || x == mask->width - 1 || y == mask->height - 1 || row[x - 1] != value ||
                          row[x + 1] != value || byteRow(mask, y - 1)[x] != value || byteRow(mask, y + 1)[x] != value;
        if (!edge)
            return 0;
        const int64_t d2 = int64_t{x - c.x} * (x - c.x) + int64_t{y - c.y} * (y - c.y);
        return LSQRT(static_cast<int32_t>(d2 > INT32_MAX ? INT32_MAX : d2));
    };
    if (centroidAndSum(mask, value, centre, &sum, border))
        *radius = static_cast<int32_t>(sum / centroidOf(mask, value).n);
    return 0;
}

// Averages the squared distances first and takes the root once at the end. Five pixels in a row
// have squares 4, 1, 0, 1, 4, so the mean passed to LSQRT is 2. An empty region leaves *scale
// unchanged.
long FM_CalcuCentrScale(const FMMyImg* mask, int32_t centre[2], int32_t* scale, uint8_t value)
{
    if (!mask || !centre || !scale || !mask->data)
        return kNull;
    int64_t sum = 0;
    const auto squared = [](int32_t x, int32_t y, const Centroid& c) {
        return int64_t{x - c.x} * (x - c.x) + int64_t{y - c.y} * (y - c.y);
    };
    if (centroidAndSum(mask, value, centre, &sum, squared)) {
        const int64_t mean = sum / centroidOf(mask, value).n;
        *scale = LSQRT(static_cast<int32_t>(mean > INT32_MAX ? INT32_MAX : mean));
    }
    return 0;
}

long FM_Get_BoundRect(const FMMyImg* mask, FRRect* out)
{
    if (!mask || !out || !mask->data)
        return kNull;
    // Starting from the opposite extremes lets the first non-zero pixel set all four sides. The
    // sides are inclusive: columns 1 to 2 give left 1 and right 2, a width of 2.
    FRRect r{mask->width - 1, mask->height - 1, 0, 0};
    for (int32_t y = 0; y < mask->height; ++y) {
        const uint8_t* row = byteRow(mask, y);
        for (int32_t x = 0; x < mask->width; ++x)
            if (row[x]) {
                r.left = x < r.left ? x : r.left;
                r.top = y < r.top ? y : r.top;
                r.right = x > r.right ? x : r.right;
                r.bottom = y > r.bottom ? y : r.bottom;
            }
    }
    *out = r;
    return 0;
}

// Positive shifts move the content right and down: with dx = 3, column 5 takes column 2, and
// columns 0 to 2 become 0.
long FM_TranslateMsk(void*, FMMyImg* mask, int32_t dx, int32_t dy)
{
    return remap(mask, [dx, dy](int32_t y, int32_t x, int64_t& sy, int64_t& sx) {
        sy = int64_t{y} - dy;
        sx = int64_t{x} - dx;
    });
}

long FM_TranformMsk(void*, FMMyImg* mask, const int32_t centre[2], int32_t dx, int32_t dy, float s)
{
    if (!mask || !centre)
        return kNull;
    // Written as negations so that a NaN factor fails too. The second test keeps the Q16
    // reciprocal within 32 bits for the cast below.
    if (!(s > 0.0f) || !(65536.0f / s < 2147483648.0f))
        return kBadValue;
    const int64_t k = static_cast<int32_t>(65536.0f / s);
    const int64_t cx = centre[0], cy = centre[1];
    // Going backwards, the shift is undone first, then the scaling. With s = 2, k is 32768; for
    // centre 10 and no shift, column 14 reads 10 + 2 = 12, while column 7 reads 8, because the
    // right shift rounds -1.5 down to -2.
    return remap(mask, [=](int32_t y, int32_t x, int64_t& sy, int64_t& sx) {
        sy = cy + (((y - dy - cy) * k) >> 16);
        sx = cx + (((x - dx - cx) * k) >> 16);
    });
}
