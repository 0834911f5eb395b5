/*
 * Solves a Poisson equation on the masked pixels of a block: they keep the guidance's differences
 * to each other and meet the fixed pixels around them. The mask is first split into row and column
 * runs. One-dimensional solves along both give a starting image, and a fixed-point conjugate
 * gradient then refines it with a matrix that stores only which runs touch. Vectors hold the
 * inside pixels packed row by row, so analysis, matrix, right-hand side and block copies must all
 * keep that order. Blocks carry a one-pixel frame: mask pixel (x, y) is block pixel (x + 1, y +
 * 1).
 */
#include "face/skin/ASMCClonePoisson.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// 255 in this scale is 133,693,440, and eight times that still fits 32 bits, so a product row on
// pixel values doesn't saturate. productAndDot and stepAndNorm shift by a literal 19 and have to
// change along with this.
constexpr int kQ = 19;          // CG fixed point
constexpr int kThomasQ = 11;    // Thomas fixed point

// Takes block coordinates, frame included, so callers add 1 to mask coordinates.
inline uint8_t* px(const FRBlock* b, int32_t x, int32_t y)
{
    return b->data + static_cast<ptrdiff_t>(y) * b->pitch + x;
}

inline const uint8_t* maskRow(const FRMask* m, int32_t y) { return m->data + static_cast<ptrdiff_t>(y) * m->pitch; }

inline uint8_t clampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

inline int32_t saturate32(int64_t v)
{
    return static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, v)));
}

// Overflow needs two operands of the same sign, so the sign of a alone tells which limit applies.
inline int64_t addSaturated(int64_t a, int64_t b)
{
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return a > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

// The valid rectangle limited to the mask.
FRRect validOf(const FRMask* m)
{
    FRRect r = m->valid;
    FRRectTrim(&r, 0, 0, m->width, m->height);
    return r;
}

bool insideAt(const FRMask* m, const FRRect& r, int32_t x, int32_t y)
{
    // The rectangle is tested before the row is read, so a neighbour beyond the mask counts as
    // outside without any access to its memory.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom && FRSCInside(maskRow(m, y)[x]);
}

// Run lengths of an analysis as the length table of a run vector.
long createRunVect(void* memContext, FRVect* v, const FRMskAnalyse* a)
{
    *v = FRVect{};
    // Line k of the vector belongs to run k of the analysis, which is how the right-hand sides and
    // FRThomas_I find each other's data.
    const int32_t n = std::max(a->count, 0);
    auto* lengths = static_cast<int16_t*>(FRJMemAlloc(memContext, sizeof(int16_t) * (n > 0 ? n : 1)));
    if (!lengths)
        return FR_ERR_MEMORY;
    for (int32_t k = 0; k < n; ++k)
        lengths[k] = static_cast<int16_t>(a->sects[k].end - a->sects[k].start);
    const long rc = FRCreateVect(memContext, v, lengths, n, 2);
    FRJMemFree(memContext, lengths);
    return rc;
}

// One tridiagonal solve (2 on the diagonal, -1 beside it) of n right-hand
// sides d in Q11; x receives the solution in Q11.
void thomasRun(const int16_t* d, int32_t n, int64_t* e, int64_t* x)
{
    // Elimination without a stored pivot: after j steps the pivot is (j + 2) / (j + 1), so the
    // multipliers are ratios of small integers. For d = {10, 40}, e is 10, 45, then x[1] = 45 * 2
    // / 3 = 30 and x[0] = (30 + 10) / 2 = 20, the even ramp between 10 and 40. The run must have
    // at least one element.
    e[0] = int64_t(d[0]) * (1 << kThomasQ);
    for (int32_t j = 1; j < n; ++j)
        e[j] = int64_t(d[j]) * (1 << kThomasQ) + (e[j - 1] * j) / (j + 1);
    x[n - 1] = (e[n - 1] * n) / (n + 1);
    for (int32_t j = n - 2; j >= 0; --j)
        x[j] = ((x[j + 1] + e[j]) * (j + 1)) / (j + 2);
}

// Rounds up, which makes good the fractions lost in the divisions: 61439 and 61440 both give 30,
// 61441 gives 31.
inline int64_t thomasValue(int64_t xq) { return (xq + ((1 << kThomasQ) - 1)) >> kThomasQ; }

// 1-D right-hand sides of a run p0..p(n-1), with before / after its
// outside neighbours on the line and g(i) the run's guidance.
template <class G>
void runRhs(int32_t n, int32_t before, int32_t after, G g, int32_t w, int16_t* d)
{
    // A single pixel has no inside neighbour on its line, so the guidance drops out and the solve
    // returns the mean of the two outside values.
    if (n == 1) {
        d[0] = static_cast<int16_t>(before + after);
        return;
    }
    // The weight has 7 fractional bits, so 128 means 1. With before 50, guidance 10, 14, 12 and
    // after 60 the terms are 46, 6, 58 and the solve gives 52, 58, 58: the steps +4 and -2 become
    // +6 and 0, the mismatch being spread evenly over the run.
    d[0] = static_cast<int16_t>(before + ((w * (g(0) - g(1))) >> 7));
    for (int32_t j = 1; j < n - 1; ++j)
        d[j] = static_cast<int16_t>((w * (2 * g(j) - g(j - 1) - g(j + 1))) >> 7);
    d[n - 1] = static_cast<int16_t>(after + ((w * (g(n - 1) - g(n - 2))) >> 7));
}

long allocLinks(void* memContext, FRCGLink* link, int32_t capacity)
{
    link->pairs = static_cast<FRCGLinkPair*>(FRJMemAlloc(memContext, sizeof(FRCGLinkPair) * capacity));
    link->lengths = static_cast<int16_t*>(FRJMemAlloc(memContext, sizeof(int16_t) * capacity));
    // One of the two allocations may have succeeded on failure. Its pointer stays in the link, and
    // releasing the matrix frees it.
    return link->pairs && link->lengths ? FR_OK : FR_ERR_MEMORY;
}

void releaseLink(void* memContext, FRCGLink* link)
{
    FRJMemFree(memContext, link->pairs);
    FRJMemFree(memContext, link->lengths);
    link->pairs = nullptr;
    link->lengths = nullptr;
}

// Subtracts the neighbour line's x over each overlap of a link.
inline void subtractLink(const FRCGLink& link, const int32_t* neighbour, int64_t* acc)
{
    // Each overlap is a stretch of columns present in both rows, given by its offset in each
    // packed row, so no column numbers are needed here.
    for (int32_t o = 0; o < link.count; ++o) {
        int64_t* a = acc + link.pairs[o].self;
        const int32_t* n = neighbour + link.pairs[o].other;
        const int32_t len = link.lengths[o];
        for (int32_t t = 0; t < len; ++t)
            a[t] -= n[t];
    }
}

} // namespace

// Builds one contiguous buffer with a table of line starts. Code that walks all pixels uses data
// directly, code that works by line uses the table; both see the same elements. Negative lengths
// count as 0.
long FRCreateVect(void* memContext, FRVect* v, const int16_t* lengths, int32_t count, int32_t elementBytes)
{
    *v = FRVect{};
    v->elementBytes = elementBytes;
    int64_t total = 0;
    for (int32_t k = 0; k < count; ++k)
        total += std::max<int16_t>(lengths[k], 0);
    const int32_t n = std::max(count, 0);
    v->line = static_cast<void**>(FRJMemAlloc(memContext, sizeof(void*) * (n > 0 ? n : 1)));
    // At least one element is requested, so a null pointer can only mean that memory ran out, not
    // that the vector is empty.
    const uint64_t bytes = static_cast<uint64_t>(total > 0 ? total : 1) * elementBytes;
    v->data = FRJMemAlloc(memContext, bytes);
    if (!v->line || !v->data) {
        FRReleaseVect(memContext, v);
        return FR_ERR_MEMORY;
    }
    std::memset(v->data, 0, bytes);
    v->count = n;
    int64_t at = 0;
    for (int32_t k = 0; k < n; ++k) {
        // An empty line gets the address where the next one begins.
        v->line[k] = static_cast<uint8_t*>(v->data) + at * elementBytes;
        at += std::max<int16_t>(lengths[k], 0);
    }
    return FR_OK;
}

void FRReleaseVect(void* memContext, FRVect* v)
{
    if (!v)
        return;
    FRJMemFree(memContext, v->line);
    FRJMemFree(memContext, v->data);
    v->line = nullptr;
    v->data = nullptr;
    v->count = 0;
}

// Counts the places where a pixel is inside and the one to its left isn't. The result sizes the
// arrays FRAnalyseMsk_Row fills, so both must use the same rectangle and the same inside test.
int FRRowSectNum(const FRMask* mask)
{
    const FRRect r = validOf(mask);
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* row = maskRow(mask, y);
        bool in = false;
        for (int32_t x = r.left; x < r.right; ++x) {
            const bool i = FRSCInside(row[x]);
            n += i && !in;
            in = i;
        }
    }
    return n;
}

int FRColSectNum(const FRMask* mask)
{
    const FRRect r = validOf(mask);
    if (r.left >= r.right)
        return 0;
    // Column runs counted row by row: a run starts where a pixel is inside
    // and the one above is not.
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* row = maskRow(mask, y);
        // Pixels above the valid rectangle count as outside even when the mask has data there,
        // which matches FRAnalyseMsk_Col starting each column at the top of the rectangle.
        const uint8_t* above = y > r.top ? maskRow(mask, y - 1) : nullptr;
        for (int32_t x = r.left; x < r.right; ++x)
            n += FRSCInside(row[x]) && !(above && FRSCInside(above[x]));
    }
    return n;
}

long FRCreateMskAnalyse(void* memContext, FRMskAnalyse* analyse, int32_t count)
{
    *analyse = FRMskAnalyse{};
    // No runs is a valid, empty analysis; callers that need an inside pixel test for that
    // themselves.
    if (count <= 0)
        return FR_OK;
    analyse->sects = static_cast<FRSect*>(FRJMemAlloc(memContext, sizeof(FRSect) * count));
    analyse->lines = static_cast<int16_t*>(FRJMemAlloc(memContext, sizeof(int16_t) * count));
    if (!analyse->sects || !analyse->lines) {
        FRReleaseMskAnalyse(memContext, analyse);
        return FR_ERR_MEMORY;
    }
    // The count is set only once both arrays exist, so a failed analysis reports no runs.
    analyse->count = count;
    return FR_OK;
}

// Lists half-open runs [start, end), top to bottom and left to right within a row. This order
// defines the packed vectors, and FRCreateCGMatrix relies on it to group the runs of a row.
void FRAnalyseMsk_Row(const FRMask* mask, FRMskAnalyse* analyse)
{
    const FRRect r = validOf(mask);
    int32_t k = 0;
    for (int32_t y = r.top; y < r.bottom && k < analyse->count; ++y) {
        const uint8_t* row = maskRow(mask, y);
        int32_t x = r.left;
        while (x < r.right && k < analyse->count) {
            while (x < r.right && !FRSCInside(row[x]))
                ++x;
            if (x >= r.right)
                break;
            const int32_t s = x;
            while (x < r.right && FRSCInside(row[x]))
                ++x;
            analyse->sects[k] = FRSect{static_cast<int16_t>(s), static_cast<int16_t>(x)};
            analyse->lines[k] = static_cast<int16_t>(y);
            ++k;
        }
    }
}

// Same as the row analysis with the axes exchanged: runs are sorted by column, then from top to
// bottom, and lines holds the column.
void FRAnalyseMsk_Col(const FRMask* mask, FRMskAnalyse* analyse)
{
    const FRRect r = validOf(mask);
    int32_t k = 0;
    for (int32_t x = r.left; x < r.right && k < analyse->count; ++x) {
        int32_t y = r.top;
        while (y < r.bottom && k < analyse->count) {
            while (y < r.bottom && !FRSCInside(maskRow(mask, y)[x]))
                ++y;
            if (y >= r.bottom)
                break;
            const int32_t s = y;
            while (y < r.bottom && FRSCInside(maskRow(mask, y)[x]))
                ++y;
            analyse->sects[k] = FRSect{static_cast<int16_t>(s), static_cast<int16_t>(y)};
            analyse->lines[k] = static_cast<int16_t>(x);
            ++k;
        }
    }
}

void FRReleaseMskAnalyse(void* memContext, FRMskAnalyse* analyse)
{
    if (!analyse)
        return;
    FRJMemFree(memContext, analyse->sects);
    FRJMemFree(memContext, analyse->lines);
    analyse->sects = nullptr;
    analyse->lines = nullptr;
    analyse->count = 0;
}

int FRSumLength(const FRSect* sects, int32_t count)
{
    int n = 0;
    for (int32_t k = 0; k < count; ++k)
        n += sects[k].end - sects[k].start;
    return n;
}

void FRSumLengthbyLine(const FRSect* sects, const int16_t* lines, int32_t count, int16_t* lengths)
{
    if (count <= 0)
        return;
    const int32_t first = lines[0];
    const int32_t last = lines[count - 1];
    std::memset(lengths, 0, sizeof(int16_t) * (last - first + 1));
    for (int32_t k = 0; k < count; ++k)
        lengths[lines[k] - first] = static_cast<int16_t>(lengths[lines[k] - first] + sects[k].end - sects[k].start);
}

// Describes the five-point matrix without storing coefficients. Each row records where its runs
// break, and each pair of adjacent rows records the column overlaps of their runs. On any error
// the partial matrix is released here and left empty.
long FRCreateCGMatrix(void* memContext, FRCGMatrix* m, const FRCGThomasMsk* s)
{
    *m = FRCGMatrix{};
    const FRMskAnalyse& rows = s->rows;
    if (rows.count <= 0)
        return FR_OK;
    const int32_t first = rows.lines[0];
    // Rows between the first and last that have no inside pixel are kept as lines of length 0, so
    // a line number is always the row minus firstRow.
    const int32_t n = rows.lines[rows.count - 1] - first + 1;
    m->firstRow = first;
    m->lineLengths = static_cast<int16_t*>(FRJMemAlloc(memContext, sizeof(int16_t) * n));
    m->lines = static_cast<FRCGLine*>(FRJMemAlloc(memContext, sizeof(FRCGLine) * n));
    if (!m->lineLengths || !m->lines) {
        FRReleaseCGMatrix(memContext, m);
        return FR_ERR_MEMORY;
    }
    m->lineCount = n;
    // Cleared before anything else can fail, because the release walks these entries and frees
    // their breaks.
    std::memset(m->lines, 0, sizeof(FRCGLine) * n);
    FRSumLengthbyLine(rows.sects, rows.lines, rows.count, m->lineLengths);
    if (n > 1) {
        m->down = static_cast<FRCGLink*>(FRJMemAlloc(memContext, sizeof(FRCGLink) * (n - 1)));
        m->up = static_cast<FRCGLink*>(FRJMemAlloc(memContext, sizeof(FRCGLink) * (n - 1)));
        // cleared before any release reads their links
        if (m->down)
            std::memset(m->down, 0, sizeof(FRCGLink) * (n - 1));
        if (m->up)
            std::memset(m->up, 0, sizeof(FRCGLink) * (n - 1));
        if (!m->down || !m->up) {
            FRReleaseCGMatrix(memContext, m);
            return FR_ERR_MEMORY;
        }
    }
    int32_t maxLength = 1;
    for (int32_t k = 0; k < n; ++k)
        maxLength = std::max<int32_t>(maxLength, m->lineLengths[k]);
    m->maxLength = maxLength;
    // One accumulator, as long as the longest row, is shared by the products with this matrix. Two
    // products on the same matrix therefore must not run at the same time.
    m->scratch = static_cast<int64_t*>(FRJMemAlloc(memContext, sizeof(int64_t) * maxLength));
    if (!m->scratch) {
        FRReleaseCGMatrix(memContext, m);
        return FR_ERR_MEMORY;
    }

    // Groups of runs that share a row; the previous group's runs for the
    // overlaps with the row above.
    int32_t prevStart = 0, prevEnd = 0, prevRow = -2;
    for (int32_t g = 0; g < rows.count;) {
        const int32_t row = rows.lines[g];
        int32_t e = g;
        while (e < rows.count && rows.lines[e] == row)
            ++e;
        const int32_t line = row - first;
        FRCGLine& L = m->lines[line];
        L.length = m->lineLengths[line];
        // Breaks are the packed offsets where a new run begins: runs of 3, 2 and 4 pixels give
        // breaks 3 and 5 with length 9.
        L.breakCount = static_cast<int16_t>(e - g - 1);
        if (L.breakCount > 0) {
            L.breaks = static_cast<int16_t*>(FRJMemAlloc(memContext, sizeof(int16_t) * L.breakCount));
            if (!L.breaks) {
                FRReleaseCGMatrix(memContext, m);
                return FR_ERR_MEMORY;
            }
            int32_t total = 0;
            for (int32_t k = g; k < e - 1; ++k) {
                total += rows.sects[k].end - rows.sects[k].start;
                L.breaks[k - g] = static_cast<int16_t>(total);
            }
        }
        // Links are made only for rows that directly follow each other; after a gap the link keeps
        // its cleared count of 0. The initial prevRow of -2 keeps the first group from matching.
        if (row == prevRow + 1) {
            FRCGLink& D = m->down[line - 1];
            D.selfLength = m->lineLengths[line - 1];
            D.otherLength = L.length;
            // Every merge step finishes one run of either list, and the merge ends when one list
            // is used up, so the overlaps can't exceed the two run counts added together less one.
            if (allocLinks(memContext, &D, (prevEnd - prevStart) + (e - g) - 1) != FR_OK) {
                FRReleaseCGMatrix(memContext, m);
                return FR_ERR_MEMORY;
            }
            // One merge over both sorted lists of runs.
            int32_t i = prevStart, j = g, offU = 0, offL = 0;
            while (i < prevEnd && j < e) {
                const FRSect& u = rows.sects[i];
                const FRSect& l = rows.sects[j];
                const int32_t lo = std::max(u.start, l.start), hi = std::min(u.end, l.end);
                if (lo < hi) {
                    // The braces hold the lower row's offset, then the upper row's. Upper run [2,
                    // 6) against lower runs [0, 3) and [4, 8) gives (2, 0) with length 1 and (3,
                    // 2) with length 2.
                    D.pairs[D.count] = FRCGLinkPair{static_cast<uint16_t>(offL + lo - l.start),
                                                    static_cast<uint16_t>(offU + lo - u.start)};
                    D.lengths[D.count] = static_cast<int16_t>(hi - lo);
                    ++D.count;
                }
                // The run that ends first can't overlap anything further, so its list advances. On
                // equal ends the lower run stays for one more step, which finds an empty overlap
                // and adds nothing.
                if (u.end <= l.end) {
                    offU += u.end - u.start;
                    ++i;
                } else {
                    offL += l.end - l.start;
                    ++j;
                }
            }
        }
        prevStart = g;
        prevEnd = e;
        prevRow = row;
        g = e;
    }
    // Every upward link from the downward link of the same pair.
    for (int32_t k = 0; k + 1 < n; ++k) {
        const FRCGLink& D = m->down[k];
        FRCGLink& U = m->up[k];
        // The same overlap seen from the lower row: own and neighbour offsets change places,
        // lengths stay. This must run after the merge has completed the downward links.
        U.selfLength = D.otherLength;
        U.otherLength = D.selfLength;
        if (D.count == 0)
            continue;
        if (allocLinks(memContext, &U, D.count) != FR_OK) {
            FRReleaseCGMatrix(memContext, m);
            return FR_ERR_MEMORY;
        }
        U.count = D.count;
        for (int32_t o = 0; o < D.count; ++o) {
            U.pairs[o] = FRCGLinkPair{D.pairs[o].self, D.pairs[o].other};
            U.lengths[o] = D.lengths[o];
        }
    }
    return FR_OK;
}

// Also handles a half-built matrix: lineCount stays 0 until the line arrays exist, and unused
// links are zeroed. The contents of lines and links go before the arrays that hold them.
void FRReleaseCGMatrix(void* memContext, FRCGMatrix* m)
{
    if (!m)
        return;
    if (m->lines)
        for (int32_t k = 0; k < m->lineCount; ++k)
            FRJMemFree(memContext, m->lines[k].breaks);
    for (FRCGLink* links : {m->down, m->up})
        if (links)
            for (int32_t k = 0; k + 1 < m->lineCount; ++k)
                releaseLink(memContext, &links[k]);
    FRJMemFree(memContext, m->down);
    FRJMemFree(memContext, m->up);
    FRJMemFree(memContext, m->lines);
    FRJMemFree(memContext, m->lineLengths);
    FRJMemFree(memContext, m->scratch);
    *m = FRCGMatrix{};
}

// Assigns to the accumulator instead of adding, so it has to run before the neighbouring rows are
// subtracted. The diagonal is 4 even beside the mask's edge, because outside neighbours are
// accounted for in the right-hand side.
void FRMatrix_Multi_Vector_Rows(const FRCGLine* line, const int32_t* x, int64_t* acc)
{
    int32_t start = 0;
    for (int32_t r = 0; r <= line->breakCount; ++r) {
        // Neighbours are coupled within a run only. The pixels on both sides of a break are
        // adjacent in the vector but not in the image.
        const int32_t end = r < line->breakCount ? line->breaks[r] : line->length;
        const int32_t n = end - start;
        const int32_t* v = x + start;
        int64_t* a = acc + start;
        if (n == 1) {
            a[0] = 4 * int64_t(v[0]);
        } else if (n > 1) {
            a[0] = 4 * int64_t(v[0]) - v[1];
            for (int32_t i = 1; i < n - 1; ++i)
                a[i] = 4 * int64_t(v[i]) - v[i - 1] - v[i + 1];
            a[n - 1] = 4 * int64_t(v[n - 1]) - v[n - 2];
        }
        start = end;
    }
}

namespace {

// Line k of y = A x.
inline void productLine(const FRCGMatrix* m, const FRVect* x, int32_t k, FRVect* y)
{
    int64_t* acc = m->scratch;
    const int32_t len = m->lineLengths[k];
    FRMatrix_Multi_Vector_Rows(&m->lines[k], FRVectS32(x, k), acc);
    // Link k - 1 joins lines k - 1 and k: the upper line uses its down entry, the lower one its up
    // entry. x and y must be different vectors, since line k reads line k - 1 of x after that line
    // of y was written.
    if (k > 0)
        subtractLink(m->up[k - 1], FRVectS32(x, k - 1), acc);
    if (k + 1 < m->lineCount)
        subtractLink(m->down[k], FRVectS32(x, k + 1), acc);
    int32_t* out = FRVectS32(y, k);
    // Saturation waits until all neighbours are subtracted, so partial sums beyond 32 bits do no
    // harm.
    for (int32_t i = 0; i < len; ++i)
        out[i] = saturate32(acc[i]);
}

// (v * a) >> 30 for a Q30 step of any size.
inline int64_t scaledQ30(int32_t v, int64_t a)
{
    // The product of two 32-bit values fits 64 bits, so the wide path is needed only for steps
    // outside about -2 to 2.
    if (a >= INT32_MIN && a <= INT32_MAX)
        return (int64_t(v) * a) >> 30;
    // Anything beyond 2^62 saturates once it is added to a 32-bit value.
    constexpr int64_t kCap = int64_t(1) << 62;
    const __int128 w = (static_cast<__int128>(v) * a) >> 30;
    return w > kCap ? kCap : w < -kCap ? -kCap : static_cast<int64_t>(w);
}

// y = A x and the dot product of x and y in one pass (the same sums as
// FRMatrix_Multi_Vector followed by FRCG_Dot).
int64_t productAndDot(const FRCGMatrix* m, const FRVect* x, FRVect* y)
{
    int64_t total = 0;
    for (int32_t k = 0; k < m->lineCount; ++k) {
        const int32_t len = m->lineLengths[k];
        if (len <= 0)
            continue;
        productLine(m, x, k, y);
        const int32_t* u = FRVectS32(x, k);
        const int32_t* v = FRVectS32(y, k);
        int64_t line = 0;
        for (int32_t i = 0; i < len; ++i)
            line += (int64_t(u[i]) * v[i]) >> 19;
        total = addSaturated(total, line);
    }
    // Both factors have 19 fractional bits; one shift is made per term and one here, which leaves
    // whole units. A vector with the single element 1.0 (524288) has the dot product 1.
    return total >> 19;
}

// x += alpha p, r += (-alpha) A p and the squared norm of the new r, in one
// pass (the same values as two FRCG_AddScaled and an FRCG_SquareSum).
int64_t stepAndNorm(const int16_t* lengths, int32_t lineCount, int64_t alpha, const FRVect* p, const FRVect* ap,
                    FRVect* x, FRVect* r)
{
    int64_t total = 0;
    for (int32_t k = 0; k < lineCount; ++k) {
        const int32_t* pk = FRVectS32(p, k);
        const int32_t* ak = FRVectS32(ap, k);
        int32_t* xk = FRVectS32(x, k);
        int32_t* rk = FRVectS32(r, k);
        int64_t line = 0;
        for (int32_t i = 0; i < lengths[k]; ++i) {
            xk[i] = saturate32(xk[i] + scaledQ30(pk[i], alpha));
            // Uses the step that moved x, with the sign reversed, so r follows b - A x without
            // another matrix product. It holds only while ap is the product of the current p.
            rk[i] = saturate32(rk[i] + scaledQ30(ak[i], -alpha));
            line += (int64_t(rk[i]) * rk[i]) >> 19;
        }
        total = addSaturated(total, line);
    }
    return total >> 19;
}

} // namespace

void FRMatrix_Multi_Vector(const FRCGMatrix* m, const FRVect* x, FRVect* y)
{
    for (int32_t k = 0; k < m->lineCount; ++k)
        if (m->lineLengths[k] > 0)
            productLine(m, x, k, y);
}

void FRSetDirection_Row(const FRBlock* block, const FRMskAnalyse* rows, int32_t w, FRVect* out)
{
    for (int32_t k = 0; k < rows->count; ++k) {
        const FRSect s = rows->sects[k];
        const uint8_t* g = px(block, 1 + s.start, 1 + rows->lines[k]);
        const int32_t n = s.end - s.start;
        // g[-1] and g[n] are the fixed pixels at the run's ends. The block's frame guarantees that
        // they exist even for a run that touches the mask's side.
        runRhs(n, g[-1], g[n], [g](int32_t j) { return int32_t(g[j]); }, w, FRVectS16(out, k));
    }
}

void FRSetDirection_Col(const FRBlock* block, const FRMskAnalyse* cols, int32_t w, FRVect* out)
{
    const ptrdiff_t pitch = block->pitch;
    for (int32_t k = 0; k < cols->count; ++k) {
        const FRSect s = cols->sects[k];
        const uint8_t* g = px(block, 1 + cols->lines[k], 1 + s.start);
        const int32_t n = s.end - s.start;
        // As for rows, with the pitch as the distance between neighbours; the frame supplies the
        // pixels above row 0 and below the last one.
        runRhs(n, g[-pitch], g[n * pitch], [g, pitch](int32_t j) { return int32_t(g[j * pitch]); }, w,
               FRVectS16(out, k));
    }
}

// Builds the right-hand side of the two-dimensional system, one value per inside pixel in packed
// order. Boundary values are read from the guidance block, so that block must hold the
// surroundings as well as the pattern.
void FRSetDirection(const FRBlock* block, const FRMask* mask, const FRCGThomasMsk* s, int32_t w, FRVect* b)
{
    const FRRect r = validOf(mask);
    const ptrdiff_t pitch = block->pitch;
    int16_t* out = static_cast<int16_t*>(b->data);
    const FRMskAnalyse& rows = s->rows;
    for (int32_t k = 0; k < rows.count; ++k) {
        const int32_t y = rows.lines[k];
        for (int32_t x = rows.sects[k].start; x < rows.sects[k].end; ++x) {
            const uint8_t* g = px(block, x + 1, y + 1);
            const int32_t gp = g[0];
            int32_t sum = 0;
            const int32_t dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
            const ptrdiff_t off[4] = {-1, 1, -pitch, pitch};
            for (int q = 0; q < 4; ++q) {
                const int32_t gq = g[off[q]];
                // An inside neighbour adds the guidance difference, an outside one its own value.
                // For a pixel of 100 with an outside neighbour of 80 and inside ones of 90, 110
                // and 100, weight 128 gives 80 + 10 - 10 + 0 = 80.
                if (insideAt(mask, r, x + dx[q], y + dy[q]))
                    sum += (w * (gp - gq)) >> 7;
                else
                    sum += gq;
            }
            *out++ = static_cast<int16_t>(sum);
        }
    }
}

// Packs the inside pixels into the vector through one running pointer, which works because the
// runs are in the vector's own order.
void FRSetBlkToVect(const FRBlock* block, const FRCGThomasMsk* s, int32_t shift, FRVect* x)
{
    int32_t* out = static_cast<int32_t*>(x->data);
    const int32_t scale = 1 << shift;
    for (int32_t k = 0; k < s->rows.count; ++k) {
        const FRSect r = s->rows.sects[k];
        const uint8_t* g = px(block, 1 + r.start, 1 + s->rows.lines[k]);
        for (int32_t i = 0; i < r.end - r.start; ++i)
            *out++ = int32_t(g[i]) * scale;
    }
}

void FRSetVectToBlk(FRBlock* block, const FRCGThomasMsk* s, int32_t shift, const FRVect* x)
{
    const int32_t* in = static_cast<const int32_t*>(x->data);
    for (int32_t k = 0; k < s->rows.count; ++k) {
        const FRSect r = s->rows.sects[k];
        uint8_t* g = px(block, 1 + r.start, 1 + s->rows.lines[k]);
        // The shift rounds down, so 99.9 is stored as 99, and overshoot is cut to 0 or 255. Pixels
        // that aren't inside are left as they were.
        for (int32_t i = 0; i < r.end - r.start; ++i)
            g[i] = clampByte(*in++ >> shift);
    }
}

// Makes the starting image: column solutions are written first, then each row solution is averaged
// with them. A pixel between left 10, right 20, top 30 and bottom 40 gets 35 from its column and
// 15 from its row, which average to 25.
long FRThomas_I(void* memContext, FRBlock* block, const FRMskAnalyse* rows, const FRVect* rowRhs,
                const FRMskAnalyse* cols, const FRVect* colRhs)
{
    // The larger block side bounds the length of a run in either direction, so one pair of work
    // arrays serves both passes.
    const int32_t n = std::max(block->width, block->height);
    if (n <= 0)
        return FR_OK;
    auto* e = static_cast<int64_t*>(FRJMemAlloc(memContext, sizeof(int64_t) * n));
    auto* x = static_cast<int64_t*>(FRJMemAlloc(memContext, sizeof(int64_t) * n));
    if (!e || !x) {
        FRJMemFree(memContext, e);
        FRJMemFree(memContext, x);
        return FR_ERR_MEMORY;
    }
    const ptrdiff_t pitch = block->pitch;
    for (int32_t k = 0; k < cols->count; ++k) {
        const FRSect s = cols->sects[k];
        const int32_t len = s.end - s.start;
        thomasRun(FRVectS16(colRhs, k), len, e, x);
        uint8_t* g = px(block, 1 + cols->lines[k], 1 + s.start);
        for (int32_t j = 0; j < len; ++j)
            g[j * pitch] = clampByte(thomasValue(x[j]));
    }
    for (int32_t k = 0; k < rows->count; ++k) {
        const FRSect s = rows->sects[k];
        const int32_t len = s.end - s.start;
        thomasRun(FRVectS16(rowRhs, k), len, e, x);
        uint8_t* g = px(block, 1 + s.start, 1 + rows->lines[k]);
        // Reads the column result stored in the first loop, so the two loops can't be exchanged
        // without changing the rounding and clamping. The row value enters the average unclamped.
        for (int32_t j = 0; j < len; ++j)
            g[j] = clampByte((thomasValue(x[j]) + g[j] + 1) >> 1);
    }
    FRJMemFree(memContext, e);
    FRJMemFree(memContext, x);
    return FR_OK;
}

int64_t FRCG_Dot(const FRVect* a, const FRVect* b, const int16_t* lengths, int32_t lineCount)
{
    int64_t total = 0;
    for (int32_t k = 0; k < lineCount; ++k) {
        const int32_t* u = FRVectS32(a, k);
        const int32_t* v = FRVectS32(b, k);
        // A line's sum of at most 32767 terms below 2^43 fits; lines add
        // saturated.
        int64_t line = 0;
        for (int32_t i = 0; i < lengths[k]; ++i)
            line += (int64_t(u[i]) * v[i]) >> kQ;
        total = addSaturated(total, line);
    }
    // The second shift completes the scaling; productAndDot and stepAndNorm do the same sums and
    // must stay in step with this.
    return total >> kQ;
}

int64_t FRCG_SquareSum(const FRVect* v, const int16_t* lengths, int32_t lineCount)
{
    return FRCG_Dot(v, v, lengths, lineCount);
}

void FRCG_AddScaled(const FRVect* y, int64_t alpha, const FRVect* z, FRVect* out, const int16_t* lengths,
                    int32_t lineCount)
{
    for (int32_t k = 0; k < lineCount; ++k) {
        const int32_t* a = FRVectS32(y, k);
        const int32_t* b = FRVectS32(z, k);
        int32_t* o = FRVectS32(out, k);
        // Each element is read before it is written, so out may be y or z. FRCG_I uses that to
        // update x and p in place.
        for (int32_t i = 0; i < lengths[k]; ++i)
            o[i] = saturate32(a[i] + scaledQ30(b[i], alpha));
    }
}

// Ratio with 30 fractional bits, computed in double because the scaled numerator could exceed 64
// bits. For example, 3 over 4 gives 805,306,368.
int64_t FRCG_StepQ30(int64_t numerator, int64_t denominator)
{
    constexpr double kLimit = 9.0e18;
    const double q = std::trunc(static_cast<double>(numerator) * 1073741824.0 / static_cast<double>(denominator));
    // The limit lies below 2^63, so the conversion is always defined. The negated comparison also
    // catches infinity and not-a-number, as a zero denominator would give.
    if (!(q < kLimit))
        return static_cast<int64_t>(kLimit);
    if (!(q > -kLimit))
        return -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(q);
}

// Conjugate gradient on the packed inside pixels, with x, r and p in 19 fractional bits and b in
// plain 16-bit units. The rounding of the fixed-point steps is countered by rebuilding the
// residual now and then.
long FRCG_I(void* memContext, const FRCGMatrix* m, const FRVect* x0, const FRVect* b, int32_t limit, FRVect* x)
{
    FRVect r{}, p{}, ap{};
    const int16_t* len = m->lineLengths;
    const int32_t n = m->lineCount;
    if (FRCreateVect(memContext, &r, len, n, 4) != FR_OK || FRCreateVect(memContext, &p, len, n, 4) != FR_OK ||
        FRCreateVect(memContext, &ap, len, n, 4) != FR_OK) {
        FRReleaseVect(memContext, &r);
        FRReleaseVect(memContext, &p);
        FRReleaseVect(memContext, &ap);
        return FR_ERR_MEMORY;
    }
    int64_t total = 0;
    for (int32_t k = 0; k < n; ++k)
        total += len[k];
    // x may be x0 itself, and then the start is already in place.
    if (x != x0)
        std::memcpy(x->data, x0->data, sizeof(int32_t) * total);
    const int16_t* bv = static_cast<const int16_t*>(b->data);
    auto residual = [&] {
        FRMatrix_Multi_Vector(m, x, &r);
        int32_t* rv = static_cast<int32_t*>(r.data);
        // b is brought to the scale of x here, in 64 bits, before the product is taken off.
        for (int64_t i = 0; i < total; ++i)
            rv[i] = saturate32(int64_t(bv[i]) * (1 << kQ) - rv[i]);
    };
    residual();
    std::memcpy(p.data, r.data, sizeof(int32_t) * total);
    int64_t rr = FRCG_SquareSum(&r, len, n);
    // k starts at 1, so a limit of 12 allows at most 11 steps, and a limit of 0 or 1 returns the
    // start unchanged.
    for (int32_t k = 1; k < limit; ++k) {
        const int64_t pAp = productAndDot(m, &p, &ap);
        // Reached when the direction is zero or too small to register, as with an exact start; the
        // division for alpha would have no meaning.
        if (pAp == 0)
            break;
        const int64_t alpha = FRCG_StepQ30(rr, pAp);
        int64_t rr2;
        if (k % 8 != 0) {
            // Moves x and r together and returns the new norm in the same pass.
            rr2 = stepAndNorm(len, n, alpha, &p, &ap, x, &r);
        } else {
            // Every eighth residual from scratch.
            FRCG_AddScaled(x, alpha, &p, x, len, n);
            residual();
            rr2 = FRCG_SquareSum(&r, len, n);
        }
        // The norm is in squared grey levels summed over the component, so this is a total and not
        // a per-pixel limit. Leaving here also keeps a zero rr out of the next division: a zero
        // start residual gives a zero step and ends at this test.
        if (rr2 < 11)
            break;
        const int64_t beta = FRCG_StepQ30(rr2, rr);
        // The next direction is the new residual plus beta times the old direction, so r must be
        // up to date before this line.
        FRCG_AddScaled(&r, beta, &p, &p, len, n);
        rr = rr2;
    }
    FRReleaseVect(memContext, &r);
    FRReleaseVect(memContext, &p);
    FRReleaseVect(memContext, &ap);
    return FR_OK;
}

// Prepares everything that depends on the mask alone, so one preparation can serve several solves.
// After an error the caller still calls FRReleaseCGThomasMsk, because the parts already built stay
// in s.
long FRCreateCGThomasMsk(void* memContext, FRCGThomasMsk* s, const FRMask* mask)
{
    const int rowRuns = FRRowSectNum(mask);
    const int colRuns = FRColSectNum(mask);
    *s = FRCGThomasMsk{};
    if (rowRuns == 0 || colRuns == 0)
        return FRSC_ERR_NO_INSIDE;
    long rc = FRCreateMskAnalyse(memContext, &s->rows, rowRuns);
    if (rc == FR_OK)
        rc = FRCreateMskAnalyse(memContext, &s->cols, colRuns);
    if (rc != FR_OK)
        return rc;
    FRAnalyseMsk_Row(mask, &s->rows);
    FRAnalyseMsk_Col(mask, &s->cols);
    // Needs the filled row analysis, as the matrix is derived from the runs in s.
    rc = FRCreateCGMatrix(memContext, &s->matrix, s);
    if (rc != FR_OK)
        return rc;
    // Only the pointer is kept, so the mask must outlive s and stay unchanged. It is set last, and
    // FRCGUsingThomas_I does nothing without it.
    s->mask = mask;
    return FR_OK;
}

void FRReleaseCGThomasMsk(void* memContext, FRCGThomasMsk* s)
{
    if (!s)
        return;
    FRReleaseMskAnalyse(memContext, &s->rows);
    FRReleaseMskAnalyse(memContext, &s->cols);
    FRReleaseCGMatrix(memContext, &s->matrix);
    s->mask = nullptr;
}

long FRCGUsingThomas_I(void* memContext, const FRBlock* guidance, const FRCGThomasMsk* s, int32_t limit,
                       FRBlock* target)
{
    // A negative limit leaves the target alone, whereas a limit of 0 still writes the
    // one-dimensional starting image.
    if (limit < 0 || s->rows.count <= 0 || s->cols.count <= 0 || !s->mask)
        return FR_OK;
    FRVect rowRhs{}, colRhs{}, b{}, x{};
    auto release = [&] {
        FRReleaseVect(memContext, &rowRhs);
        FRReleaseVect(memContext, &colRhs);
        FRReleaseVect(memContext, &b);
        FRReleaseVect(memContext, &x);
    };
    long rc = createRunVect(memContext, &rowRhs, &s->rows);
    if (rc == FR_OK)
        rc = createRunVect(memContext, &colRhs, &s->cols);
    if (rc == FR_OK)
        rc = FRCreateVect(memContext, &b, s->matrix.lineLengths, s->matrix.lineCount, 2);
    if (rc == FR_OK)
        rc = FRCreateVect(memContext, &x, s->matrix.lineLengths, s->matrix.lineCount, 4);
    if (rc != FR_OK) {
        release();
        return rc;
    }
    // Every right-hand side from the guidance before the first write.
    FRSetDirection_Row(guidance, &s->rows, 128, &rowRhs);
    FRSetDirection_Col(guidance, &s->cols, 128, &colRhs);
    FRSetDirection(guidance, s->mask, s, 128, &b);
    // Writes the start straight into the target. If the refinement then runs out of memory, the
    // target is left with this start and not with its former pixels.
    rc = FRThomas_I(memContext, target, &s->rows, &rowRhs, &s->cols, &colRhs);
    if (rc == FR_OK) {
        // The start is read back from the 8-bit block, so the refinement begins from whole,
        // clamped grey levels.
        FRSetBlkToVect(target, s, kQ, &x);
        rc = FRCG_I(memContext, &s->matrix, &x, &b, limit, &x);
    }
    if (rc == FR_OK)
        FRSetVectToBlk(target, s, kQ, &x);
    release();
    return rc;
}

// Prepares, solves and releases in one call. The release runs on every path, including a failed
// preparation; a mask without inside pixels returns that code with the target untouched.
long FRCGUsingThomas(void* memContext, const FRBlock* guidance, const FRMask* mask, int32_t limit, FRBlock* target)
{
    FRCGThomasMsk s{};
    long rc = FRCreateCGThomasMsk(memContext, &s, mask);
    if (rc == FR_OK)
        rc = FRCGUsingThomas_I(memContext, guidance, &s, limit, target);
    FRReleaseCGThomasMsk(memContext, &s);
    return rc;
}

// Gives the starting image alone, without matrix or refinement. Unlike FRCGUsingThomas, it treats
// a mask without inside pixels as success and writes nothing.
long FRThomas(void* memContext, const FRBlock* guidance, const FRMask* mask, FRBlock* target)
{
    FRMskAnalyse rows{}, cols{};
    FRVect rowRhs{}, colRhs{};
    long rc = FRCreateMskAnalyse(memContext, &rows, FRRowSectNum(mask));
    if (rc == FR_OK)
        rc = FRCreateMskAnalyse(memContext, &cols, FRColSectNum(mask));
    if (rc == FR_OK && rows.count > 0 && cols.count > 0) {
        FRAnalyseMsk_Row(mask, &rows);
        FRAnalyseMsk_Col(mask, &cols);
        rc = createRunVect(memContext, &rowRhs, &rows);
        if (rc == FR_OK)
            rc = createRunVect(memContext, &colRhs, &cols);
        if (rc == FR_OK) {
            FRSetDirection_Row(guidance, &rows, 128, &rowRhs);
            FRSetDirection_Col(guidance, &cols, 128, &colRhs);
            rc = FRThomas_I(memContext, target, &rows, &rowRhs, &cols, &colRhs);
        }
    }
    // Reached on every path; the records were zeroed at the top, so parts that were not built are
    // released as empty ones.
    FRReleaseVect(memContext, &rowRhs);
    FRReleaseVect(memContext, &colRhs);
    FRReleaseMskAnalyse(memContext, &rows);
    FRReleaseMskAnalyse(memContext, &cols);
    return rc;
}
