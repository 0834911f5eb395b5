/*
 * Finds edges and high-gradient candidates in a luma block. FRSobelCannyByMask computes the
 * derivatives of the whole block first, because the hysteresis thresholds and the candidate limit
 * depend on statistics over all of it. A second pass then writes the candidates of one row and
 * thins the edges of the row before it, pushing strong pixels on an EdgeStack. The last loop
 * drains that stack and promotes the weak pixels connected to them. In E, 1 means no edge, 0 a
 * weak pixel still waiting and 2 an edge, and the untouched border of 1 keeps the final walk
 * inside the block.
 */
#include "face/skin/AFSCanny.h"

#include "face/image/FRImg.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace {

// The hysteresis stack: pointers into E, grown by half when nearly full.
struct EdgeStack
{
    void* mem;
    // There is no destructor: whoever uses the stack has to free data, as finish does below.
    uint8_t** data = nullptr;
    int64_t size = 0;
    int64_t capacity = 0;

    bool reserve(int64_t freeNeeded)
    {
        if (capacity - size >= freeNeeded)
            return true;
        // Adding 8 gets the growth going from 0, where a factor of 3 / 2 would stay at 0: the
        // sizes run 8, 16, 24, 36, 54.
        int64_t grown = std::max(capacity * 3 / 2, capacity + 8);
        while (grown - size < freeNeeded)
            grown = std::max(grown * 3 / 2, grown + 8);
        auto* d = static_cast<uint8_t**>(FRJMemAlloc(mem, static_cast<uint64_t>(grown) * sizeof(uint8_t*)));
        // On failure the old block and its entries are still in place, so the caller can free them
        // as usual.
        if (!d)
            return false;
        if (size > 0)
            FRJMemCpy(d, data, static_cast<size_t>(size) * sizeof(uint8_t*));
        FRJMemFree(mem, data);
        data = d;
        capacity = grown;
        return true;
    }
};

} // namespace

FRCannyThresholds FRCannyThresholdsFromHistogram(const int32_t* hist, int32_t n, int32_t maxMagnitude)
{
    const int32_t p1 = n / 100, p5 = n / 20;
    int32_t sum = 0, u = -1;
    bool passed = false;
    // Walks down from the strongest bin, passes over the top 1 % and then gathers 5 % more. With n
    // = 1000 and 12, 30 and 25 pixels in bins 200, 150 and 120, bin 200 reaches 10 and resets the
    // sum, and 55 >= 50 at bin 120 sets u. For a maximum of 400, hi is 120 * 400 / 256 = 187 and
    // lo is 112.
    for (int32_t b = 255; b >= 0; --b) {
        sum += hist[b];
        if (!passed && sum >= p1) {
            sum = 0;
            passed = true;
        }
        if (passed && sum >= p5) {
            u = b;
            break;
        }
    }
    // If no bin reaches the 5 %, u is still -1; the unsigned product then wraps to a huge number
    // and hi is capped at 200.
    uint32_t hi = (static_cast<uint32_t>(u) * static_cast<uint32_t>(maxMagnitude)) >> 8;
    hi = std::max<uint32_t>(50, std::min<uint32_t>(200, hi));
    const int32_t h = static_cast<int32_t>(hi);
    return FRCannyThresholds{((h * 60) >> 2) / 25, h};
}

long FRSobelCannyByMask(void* mem, const uint8_t* Y, int32_t yPitch, const uint8_t* S, int32_t sPitch, uint8_t* C,
                        int32_t cPitch, uint8_t* E, int32_t ePitch, int16_t* G, int32_t gp, int32_t w, int32_t h)
{
    if (w < 1 || h < 1)
        return FR_OK;
    const uint64_t cells = static_cast<uint64_t>(gp) * static_cast<uint64_t>(h);
    auto* dxs = static_cast<int16_t*>(FRJMemAlloc(mem, cells * sizeof(int16_t)));
    auto* dys = static_cast<int16_t*>(FRJMemAlloc(mem, cells * sizeof(int16_t)));
    auto* hist = static_cast<int32_t*>(FRJMemAlloc(mem, 257 * sizeof(int32_t)));
    auto* magRows = static_cast<int32_t*>(FRJMemAlloc(mem, 3ull * static_cast<uint64_t>(w) * sizeof(int32_t)));
    EdgeStack stack{mem};
    long code = FR_OK;
    // Returns after the allocations go through here, so code has to be set before the call.
    auto finish = [&]() {
        FRJMemFree(mem, dxs);
        FRJMemFree(mem, dys);
        FRJMemFree(mem, hist);
        FRJMemFree(mem, magRows);
        FRJMemFree(mem, stack.data);
        return code;
    };
    if (!dxs || !dys || !hist || !magRows) {
        code = FR_ERR_MEMORY;
        return finish();
    }
    auto fillRow = [](uint8_t* row, int32_t n, uint8_t v) { std::fill(row, row + n, v); };

    // 1. derivatives and magnitudes
    int64_t msum = 0;
    int32_t mmax = 0;
    for (int32_t y = 0; y < h; ++y) {
        int16_t* dx = dxs + static_cast<ptrdiff_t>(y) * gp;
        int16_t* dy = dys + static_cast<ptrdiff_t>(y) * gp;
        int16_t* g = G ? G + static_cast<ptrdiff_t>(y) * gp : nullptr;
        if (y == 0 || y == h - 1) {
            std::fill(dx, dx + w, int16_t{0});
            std::fill(dy, dy + w, int16_t{0});
            if (g)
                std::fill(g, g + w, int16_t{0});
            continue;
        }
        const uint8_t* a = Y + static_cast<ptrdiff_t>(y - 1) * yPitch;
        const uint8_t* m = a + yPitch;
        const uint8_t* b = m + yPitch;
        dx[0] = dy[0] = 0;
        dx[w - 1] = dy[w - 1] = 0;
        if (g)
            g[0] = g[w - 1] = 0;
        for (int32_t x = 1; x < w - 1; ++x) {
            const int32_t vx = (a[x + 1] + 2 * m[x + 1] + b[x + 1]) - (a[x - 1] + 2 * m[x - 1] + b[x - 1]);
            const int32_t vy = (b[x - 1] + 2 * b[x] + b[x + 1]) - (a[x - 1] + 2 * a[x] + a[x + 1]);
            // A derivative is at most 4 * 255 = 1020 in size and the sum of two at most 2040, so
            // both fit int16_t.
            dx[x] = static_cast<int16_t>(vx);
            dy[x] = static_cast<int16_t>(vy);
            const int32_t mag = std::abs(vx) + std::abs(vy);
            if (g)
                g[x] = static_cast<int16_t>(mag);
            msum += mag;
            mmax = std::max(mmax, mag);
        }
    }

    // 2. no gradient at all: no candidates and no edges
    if (mmax == 0) {
        // Blocks narrower or lower than 3 pixels end here too, as they have no inner pixel. It
        // also rules out a division by zero when q is computed below.
        for (int32_t y = 0; y < h; ++y) {
            fillRow(C + static_cast<ptrdiff_t>(y) * cPitch, w, 255);
            fillRow(E + static_cast<ptrdiff_t>(y) * ePitch, w, 1);
        }
        return finish();
    }

    // 3, 4. histogram of the skin's magnitudes on every second pixel
    std::fill(hist, hist + 257, 0);
    // Scales magnitudes to bins: with mmax = 512, q is 32768, magnitude 100 falls in bin 50 and
    // 512 in bin 256, hence the 257 bins.
    const uint32_t q = (1u << 24) / static_cast<uint32_t>(mmax);
    int32_t counted = 0;
    for (int32_t y = 0; y < 2 * (h / 2); y += 2)
        for (int32_t x = 0; x < 2 * (w / 2); x += 2) {
            if (S && S[static_cast<ptrdiff_t>(y) * sPitch + x] != 255)
                continue;
            const ptrdiff_t i = static_cast<ptrdiff_t>(y) * gp + x;
            const uint32_t mag = static_cast<uint32_t>(std::abs(dxs[i]) + std::abs(dys[i]));
            ++hist[(q * mag) >> 16];
            ++counted;
        }
    const FRCannyThresholds th = FRCannyThresholdsFromHistogram(hist, counted, mmax);
    const int32_t lo = th.lo, hi = th.hi;

    // 5.
    for (int32_t y = 0; y < h; ++y)
        fillRow(E + static_cast<ptrdiff_t>(y) * ePitch, w, 1);
    // The row loop below covers y = 2 to h - 3, so these four rows of C get their value here;
    // under 5 rows the loop would have nothing to do.
    for (int32_t y : {0, 1, h - 2, h - 1})
        if (y >= 0 && y < h)
            fillRow(C + static_cast<ptrdiff_t>(y) * cPitch, w, 255);
    if (h < 5)
        return finish();
    // One and a half times the mean magnitude, taken over (w - 1) * (h - 1) pixels: in a 101 x 101
    // block with msum 200000 the mean is 20 and R is 30.
    const int32_t R = static_cast<int32_t>((3 * msum) / ((2 * int64_t{w} - 2) * (h - 1)));

    stack.capacity = 0;
    if (!stack.reserve(int64_t{w} * h < 10250 ? 1024 : int64_t{w} * h / 10)) {
        code = FR_ERR_MEMORY;
        return finish();
    }
    int32_t* prevRow = magRows;
    int32_t* curRow = magRows + w;
    int32_t* nextRow = magRows + 2 * static_cast<ptrdiff_t>(w);
    auto magnitudes = [&](int32_t y, int32_t* row) {
        const int16_t* dx = dxs + static_cast<ptrdiff_t>(y) * gp;
        const int16_t* dy = dys + static_cast<ptrdiff_t>(y) * gp;
        for (int32_t x = 0; x < w; ++x)
            row[x] = std::abs(dx[x]) + std::abs(dy[x]);
    };
    magnitudes(0, prevRow);
    magnitudes(1, curRow);

    // 6. candidates of row y, suppression of row y - 1
    for (int32_t y = 2; y <= h - 3; ++y) {
        magnitudes(y, nextRow);
        uint8_t* c = C + static_cast<ptrdiff_t>(y) * cPitch;
        const uint8_t* s = S ? S + static_cast<ptrdiff_t>(y) * sPitch : nullptr;
        for (int32_t x = 0; x < w; ++x)
            c[x] = (nextRow[x] > R && (!s || s[x] == 255)) ? 0 : 255;

        // A row pushes at most w pixels, so reserving once here lets the push below go without a
        // check.
        if (!stack.reserve(w)) {
            code = FR_ERR_MEMORY;
            return finish();
        }
        uint8_t* e = E + static_cast<ptrdiff_t>(y - 1) * ePitch;
        const uint8_t* eAbove = e - ePitch;
        e[0] = 1;
        e[w - 1] = 1;
        const int16_t* dx = dxs + static_cast<ptrdiff_t>(y - 1) * gp;
        const int16_t* dy = dys + static_cast<ptrdiff_t>(y - 1) * gp;
        bool prev = false;
        for (int32_t x = 2; x <= w - 3; ++x) {
            const int32_t m = curRow[x];
            if (m <= lo) {
                e[x] = 1;
                prev = false;
                continue;
            }
            const int32_t xs = dx[x], ys = dy[x];
            const int64_t ax = std::abs(xs);
            // The gradient direction is sorted by |dy| / |dx| in units of 1 / 32768: above about
            // 2.414 (67.5 degrees) it is compared vertically, below about 0.414 (22.5 degrees)
            // horizontally, else diagonally.
            const int64_t ay = int64_t{std::abs(ys)} << 15;
            bool pass;
            // One side is compared with >= and the other with >, so of two equal neighbours
            // exactly one can win and the edge neither doubles nor vanishes.
            if (ay > ax * 79109)
                pass = m >= nextRow[x] && m > prevRow[x];
            else if (ay < ax * 13573)
                pass = m > curRow[x - 1] && m >= curRow[x + 1];
            else {
                // Equal signs mean the gradient runs from upper left to lower right, so those two
                // corners are compared; opposite signs take the other diagonal.
                const int32_t sgn = (xs ^ ys) < 0 ? -1 : 1;
                pass = m > nextRow[x + sgn] && m > prevRow[x - sgn];
            }
            if (!pass) {
                e[x] = 1;
                prev = false;
                continue;
            }
            // One seed per run is enough: strong pixels next to it in the row, or right below an
            // edge, are left at 0 and are picked up by the hysteresis.
            if (!prev && m > hi && eAbove[x] != 2) {
                e[x] = 2;
                stack.data[stack.size++] = e + x;
                prev = true;
            } else
                e[x] = 0;
        }
        // The three rows trade places, so only one new row of magnitudes is computed per step.
        int32_t* t = prevRow;
        prevRow = curRow;
        curRow = nextRow;
        nextRow = t;
    }

    // 7. hysteresis
    while (stack.size > 0) {
        // A popped pixel can push all eight neighbours. Each is set to 2 when pushed, so it cannot
        // enter the stack twice.
        if (!stack.reserve(8)) {
            code = FR_ERR_MEMORY;
            return finish();
        }
        uint8_t* p = stack.data[--stack.size];
        const ptrdiff_t offsets[8] = {-1, 1, -ePitch - 1, -ePitch, -ePitch + 1, ePitch - 1, ePitch, ePitch + 1};
        for (ptrdiff_t d : offsets)
            if (p[d] == 0) {
                p[d] = 2;
                stack.data[stack.size++] = p + d;
            }
    }
    return finish();
}
