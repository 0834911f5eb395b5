/*
 * Blurs 8-bit images with a box window whose cost per pixel does not depend on the window's size,
 * and approximates a Gaussian by running the box three times. boxBlur keeps one running sum per
 * column and channel, slides it down row by row, and sums those columns across the row. Source and
 * destination may be the same buffer, which the second and third Gaussian passes rely on; a ring
 * of saved rows then supplies the original pixels. Both entry points return 1 on success and 0 on
 * refusal.
 */
#include "face/reshape/FPBlur.h"

#include "imaging/PXImageOffscreen.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A packed pixel has 3 channels in 2 bytes because two neighbours share their chroma.
struct Layout
{
    int channels;  // per pixel
    int bytes;     // per pixel
    bool packed;
};

Layout layoutOf(uint32_t format)
{
    if (format == IMG_FMT_BGR24)
        return {3, 3, false};
    if (format == IMG_FMT_YUYV || format == IMG_FMT_Y1VY0U)
        return {3, 2, true};
    return {1, 1, false};
}

// The window reaches ha columns left, hb right, va rows up and vb down, and shrinks at the borders
// instead of repeating pixels. All buffers are allocated before the first write, so running out of
// memory leaves dst untouched.
int boxBlur(const uint8_t* src, int32_t W, int32_t H, int32_t pitch, uint32_t format, uint8_t* dst, int32_t ha,
            int32_t va, int32_t hb, int32_t vb)
{
    const Layout l = layoutOf(format);
    if (l.packed && (W & 1))
        return 0;
    const int64_t rowBytes = int64_t(W) * l.bytes;
    if (pitch < rowBytes)
        return 0;
    const int C = l.channels;
    const bool inPlace = src == dst;
    // Row y - va leaves the sums just after row y has been written, so the originals of rows y -
    // va to y are needed: va + 1 rows.
    const int32_t ringRows = std::min(va + 1, H);

    // Byte offset of each channel of each pixel in a row.
    std::vector<int32_t> offset(size_t(W) * C);
    for (int32_t x = 0; x < W; ++x)
        for (int k = 0; k < C; ++k) {
            int32_t o;
            if (!l.packed)
                o = x * l.bytes + k;
            else if (k == 0)
                o = format == IMG_FMT_Y1VY0U ? ((x & 1) ? 2 * x - 2 : 2 * x + 2) : 2 * x;
            else
                o = 4 * (x >> 1) + (k == 1 ? 1 : 3);
            offset[size_t(x) * C + k] = o;
        }
    std::vector<uint32_t> acc(size_t(W) * C, 0), prefix(size_t(W) * C), factor(W);
    std::vector<uint8_t> ring(inPlace ? size_t(ringRows) * size_t(rowBytes) : 0);

    // Rows not yet written are still intact in src, and only earlier ones come from the ring.
    auto inputRow = [&](int32_t r, int32_t written) -> const uint8_t* {
        if (inPlace && r <= written)
            return ring.data() + size_t(r % ringRows) * size_t(rowBytes);
        return src + int64_t(r) * pitch;
    };
    auto accumulate = [&](const uint8_t* row, bool add) {
        uint32_t* a = acc.data();
        const size_t n = acc.size();
        if (C == 1 && add)
            for (size_t i = 0; i < n; ++i)
                a[i] += row[i];
        else if (C == 1)
            for (size_t i = 0; i < n; ++i)
                a[i] -= row[i];
        else
            for (size_t i = 0; i < n; ++i)
                a[i] = add ? a[i] + row[offset[i]] : a[i] - row[offset[i]];
    };
    for (int32_t r = 0; r <= std::min(vb, H - 1); ++r)
        accumulate(src + int64_t(r) * pitch, true);

    int32_t factorRows = -1;
    const bool plain = C == 1;  // one channel: offsets are the columns
    for (int32_t y = 0; y < H; ++y) {
        // The window's rows inside the image, and the factors of its sizes.
        const int32_t rows = std::min(y + vb, H - 1) - std::max(y - va, 0) + 1;
        // The row count changes only near the top and bottom, so the factors are reused for all
        // rows between.
        if (rows != factorRows) {
            for (int32_t x = 0; x < W; ++x) {
                const int32_t cols = std::min(x + hb, W - 1) - std::max(x - ha, 0) + 1;
                // A 3 by 3 window gives 8388608 / 9 = 932067. A flat 255 sums to 2295, and the
                // rounded product returns 255 where plain truncation would give 254.
                factor[x] = uint32_t((uint32_t(1) << 23) / uint32_t(int64_t(rows) * cols));
            }
            factorRows = rows;
        }
        // The row must be saved before the output below overwrites it.
        if (inPlace)
            std::memcpy(ring.data() + size_t(y % ringRows) * size_t(rowBytes), src + int64_t(y) * pitch,
                        size_t(rowBytes));
        uint8_t* out = dst + int64_t(y) * pitch;
        if (plain) {
            // A running window sum along the row.
            uint32_t sum = 0;
            for (int32_t x = 0; x <= std::min(hb, W - 1); ++x)
                sum += acc[size_t(x)];
            for (int32_t x = 0; x < W; ++x) {
                out[x] = uint8_t((uint64_t(sum) * factor[x] + (uint64_t(1) << 22)) >> 23);
                // With ha = hb = 2, the window at x = 5 covers columns 3 to 7; adding 8 and
                // dropping 3 moves it to 4 to 8.
                if (x + 1 + hb < W)
                    sum += acc[size_t(x + 1 + hb)];
                if (x - ha >= 0)
                    sum -= acc[size_t(x - ha)];
            }
        }
        uint32_t run[3] = {0, 0, 0};
        for (int32_t x = 0; x < W && !plain; ++x)
            for (int k = 0; k < C; ++k) {
                run[k] += acc[size_t(x) * C + k];
                prefix[size_t(x) * C + k] = run[k];
            }
        for (int32_t x = 0; x < W && !plain; ++x) {
            const int32_t lo = std::max(x - ha, 0), hi = std::min(x + hb, W - 1);
            for (int k = 0; k < C; ++k) {
                if (l.packed && k > 0 && (x & 1))
                    continue;   // a pair's chroma comes from its first pixel
                // The prefix sums may wrap on long rows, but the unsigned difference is still
                // exact, because a window of at most 2^23 samples sums to less than 2^31.
                const uint32_t sum = prefix[size_t(hi) * C + k] - (lo > 0 ? prefix[size_t(lo - 1) * C + k] : 0);
                // Rounded: the truncating product alone would take one
                // level off every flat area in each pass.
                out[offset[size_t(x) * C + k]] = uint8_t((uint64_t(sum) * factor[x] + (uint64_t(1) << 22)) >> 23);
            }
        }
        if (y + 1 + vb < H)
            accumulate(src + int64_t(y + 1 + vb) * pitch, true);
        if (y - va >= 0)
            accumulate(inputRow(y - va, y), false);
    }
    return 1;
}

} // namespace

int adlBoxBlurA(const uint8_t* src, int32_t width, int32_t height, int32_t pitch, uint32_t format, uint8_t* dst,
                int32_t ha, int32_t va, int32_t hb, int32_t vb)
{
    if (!src || !dst || width <= 0 || height <= 0 || ha < 0 || va < 0 || hb < 0 || vb < 0 || ha + hb == 0 ||
        va + vb == 0)
        return 0;
    // Windows of more than 2^23 samples have no factor floor(2^23 / n).
    if (int64_t(std::min(ha + int64_t(hb) + 1, int64_t(width))) * std::min(va + int64_t(vb) + 1, int64_t(height)) >
        (int64_t(1) << 23))
        return 0;
    try {
        return boxBlur(src, width, height, pitch, format, dst, ha, va, hb, vb);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// An even size is raised by one to have a centre, so 4 becomes 5 with r = 2. Each pass of 5 has a
// variance of 2, and three passes add up to 6, a sigma of about 2.45.
int adlGaussianBlurA(const uint8_t* src, int32_t width, int32_t height, int32_t pitch, uint32_t format, uint8_t* dst,
                     int32_t size)
{
    if (!src || !dst)
        return 0;
    if (size <= 1) {
        // Nothing to blur: whole rows including their padding are copied, and memmove allows the
        // buffers to overlap.
        if (src != dst && height > 0 && pitch > 0)
            std::memmove(dst, src, size_t(height) * size_t(pitch));
        return 1;
    }
    if (!(size & 1))
        ++size;
    if (width < size)
        return 0;
    const int32_t r = size >> 1;
    if (!adlBoxBlurA(src, width, height, pitch, format, dst, r, r, r, r))
        return 0;
    // These passes work in place on dst; if one fails, dst keeps the result of the passes before
    // it.
    for (int pass = 0; pass < 2; ++pass)
        if (!adlBoxBlurA(dst, width, height, pitch, format, dst, r, r, r, r))
            return 0;
    return 1;
}
