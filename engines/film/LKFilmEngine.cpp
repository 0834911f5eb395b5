/*
 * Renders a film look over pixels of three bytes in B, G, R order. Setters store choices in an
 * LKFilmParam and, at the moment of the call, copy the chosen records out of the film table, so a
 * table has to be bound to the picture or loaded for the process first. ConvertLKImage then works
 * from those copies: it starts from the kept source, adds grain, folds the chosen look-up tables
 * into one, applies that and reverses the row order. The process-wide table is shared under a
 * mutex, while a picture's own settings have no lock.
 */
#include "engines/film/LKFilmEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "imaging/PXParallel.h"

// Everything a picture keeps between setter calls and renders. lkGetParamInfo creates it on first
// use and DisposeLKImage deletes it.
struct LKFilmParam
{
    // Kept apart from the output so that each render starts from clean pixels; rendering twice
    // does not add grain or colour twice.
    std::unique_ptr<uint8_t[]> source; // height x step bytes
    size_t sourceBytes = 0;
    int32_t width = 0, height = 0, step = 0;
    int32_t effectType = 0, effectModel = 0, grainModel = 0;
    // Zero switches a stage off in the render; other values are 1-based record numbers within that
    // stage's group.
    int32_t contrastType = 0, saturationType = 0, specialType = 0;
    int32_t grainIntensity = 0;
    double grainSize = 0;
    // Copies of single records, empty until a setter fills them. The render checks their size,
    // which tells a filled copy from a missing one.
    std::vector<uint8_t> effectTable, grainTable, contrastTable, saturationTable, specialTable;
    // 1 once combinedTable holds at least one composed table; 0 makes the render skip the look-up.
    uint32_t combinedValid = 0;
    std::vector<uint8_t> combinedTable;
    // Filled by ConvertLKImage when an effect model and a contrast type are both set; all zero
    // before that.
    uint8_t gammaTable[256] = {};
    LKFilmTableRef table;          // the picture's own film table, if bound
    // Size of the buffer in image->output when it was allocated; SetLKImage compares it to decide
    // whether that buffer can stay.
    size_t outputBytes = 0;
};

namespace {

// The noise tile is used as one run of 60,000 pixels, not as a rectangle. It has to stay longer
// than the largest gap between two starts in lkGenerateNoiseImage, 44,999 pixels, or readSpread
// would read past its end.
constexpr int kTileRows = 200;
constexpr int kTileColumns = 300;
constexpr int kTilePixels = kTileRows * kTileColumns;
constexpr int kChannels = 3;

// Guards the g_pBuffer reference, not the bytes behind it, which are const once loaded.
std::mutex g_tableLock;
LKFilmTableRef g_pBuffer; // the process-wide film table

// One row for each grain model, reached through lkGrainModelParam as row model - 1. The model
// number also seeds the noise, so moving a row changes both its parameters and its pattern.
const LKGrainModelParam kGrainModels[LK_GRAIN_RECORDS] = {
    {1, 1.5, 6.6, 0.08, 1.25, 0.1},    {1, 1.5, 6.486, 0.1, 1.25, 0.1},   {1, 1.5, 7.35, 0.11, 1.0, 0.15},
    {1, 1.5, 15.846, 0.1, 1.25, 0.15}, {1, 1.5, 5.923, 0.05, 1.25, 0.16}, {1, 1.5, 6.243, 0.1, 1.25, 0.06},
    {1, 1.5, 5.912, 0.1, 1.25, 0.12},  {1, 1.5, 7.457, 0.1, 1.25, 0.1},   {1, 1.5, 7.785, 0.1, 1.25, 0.08},
    {1, 1.5, 6.182, 0.04, 1.25, 0.28}, {1, 1.5, 11.63, 0.04, 1.25, 0.28}, {1, 1.2, 20.635, 0.04, 1.25, 0.28},
    {0, 1.2, 12.352, 0.02, 1.25, 0.03}, {0, 1.2, 27.431, 0.02, 1.25, 0.03}, {0, 1.2, 35.373, 0.02, 1.2, 0.1},
    {0, 1.2, 11.872, 0.08, 1.25, 0.18}, {0, 1.2, 11.607, 0.1, 1.25, 0.25}, {0, 1.2, 14.59, 0.02, 1.25, 0.035},
    {0, 1.2, 20.569, 0.035, 1.25, 0.04}, {0, 1.2, 30.486, 0.05, 1.25, 0.1}, {0, 1.2, 37.812, 0.06, 1.25, 0.1},
    {1, 1.5, 8.947, 0.08, 1.25, 0.18}, {1, 1.5, 6.439, 0.04, 1.25, 0.28},
};

// Arithmetic shift right: rounds toward minus infinity for negative values
// (what the compilers this builds with do for signed shifts).
static_assert((-3 >> 1) == -2, "signed right shifts must be arithmetic");
inline int shiftDown(int v, int bits)
{
    return v >> bits;
}

inline uint8_t clampByte(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

inline int16_t clampInt16(int v)
{
    return int16_t(std::clamp(v, -32768, 32767));
}

// Lets any setter be the first call on a picture. Null comes back for a null image or a failed
// allocation, and callers turn both into LK_ERR_PARAM. image->param must be null or a pointer made
// here.
LKFilmParam* lkGetParamInfo(LKFilmImage* image)
{
    if (!image)
        return nullptr;
    if (!image->param)
        image->param = new (std::nothrow) LKFilmParam;
    return image->param;
}

// The film table a picture reads: its own, else the process-wide one.
LKFilmTableRef tableOf(const LKFilmParam* param)
{
    // Returned by value: the extra reference keeps the table alive while a record is copied, even
    // if FinishLKEngine drops the process-wide one meanwhile.
    if (param->table)
        return param->table;
    std::lock_guard<std::mutex> lock(g_tableLock);
    return g_pBuffer;
}

// Copies `bytes` bytes at `offset` of the picture's film table into `copy`.
int32_t copyRecord(LKFilmParam* param, std::vector<uint8_t>& copy, size_t offset, size_t bytes)
{
    // The range is not checked here. Callers derive it from a validated record number, and it
    // relies on the table having the LK_TABLE_BYTES that lkLoadFilmTable demands.
    const LKFilmTableRef table = tableOf(param);
    if (!table)
        return LK_ERR_NO_TABLE;
    try {
        copy.assign(table->begin() + std::ptrdiff_t(offset), table->begin() + std::ptrdiff_t(offset + bytes));
    } catch (const std::bad_alloc&) {
        // An empty copy fails the later size checks, so a half-made table cannot reach the
        // look-up.
        copy.clear();
        return LK_ERR_MEMORY;
    }
    return LK_OK;
}

// The look-up tables lie back to back from the start of the film table: records 0-27 are effects,
// 28-31 contrast, 32-35 saturation and 36-42 special.
int32_t copyLut(LKFilmParam* param, std::vector<uint8_t>& copy, int record)
{
    return copyRecord(param, copy, size_t(record) * LK_LUT_BYTES, LK_LUT_BYTES);
}

// A table has 17 nodes an axis, with blue running fastest: one step in blue is 1, in green 17 and
// in red 289. The last node, (16, 16, 16), is 4,912.
inline int nodeIndex(int r, int g, int b)
{
    return r * 289 + g * 17 + b;
}

// The look-up of lkLookup over an image. The three planes of each node are
// packed into one 64-bit word, 21 bits a channel, so that the eight weighted
// corners of a pixel are summed for all channels at once; each channel's sum
// stays below 4,096 x 255 < 2^20, so the lanes never carry into each other
// and the result is the same as the plane-by-plane sum.
void applyLutRows(const uint8_t* lut, uint8_t* data, int width, int height, int step)
{
    std::vector<uint64_t> packed(LK_LUT_NODES);
    for (int n = 0; n < LK_LUT_NODES; ++n)
        packed[size_t(n)] = uint64_t(lut[n]) | uint64_t(lut[LK_LUT_NODES + n]) << 21 |
                            uint64_t(lut[2 * LK_LUT_NODES + n]) << 42;
    const uint64_t* T = packed.data();
    constexpr uint64_t lane = (uint64_t(1) << 21) - 1;
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* p = data + std::ptrdiff_t(y) * step;
            for (int x = 0; x < width; ++x, p += 3) {
                // The high four bits pick the node and the low four the distance to the next one
                // in sixteenths. R = 200 gives node 12 and fraction 8, halfway to node 13. At 255
                // the node is 15 and its neighbour 16, which is why an axis needs 17 nodes.
                const int B = p[0], G = p[1], R = p[2];
                const int fr = R & 15, fg = G & 15, fb = B & 15;
                const uint64_t* n = T + nodeIndex(R >> 4, G >> 4, B >> 4);
                const uint64_t wr0 = uint64_t(16 - fr), wr1 = uint64_t(fr);
                const uint64_t wg0 = uint64_t(16 - fg), wg1 = uint64_t(fg);
                const uint64_t wb0 = uint64_t(16 - fb), wb1 = uint64_t(fb);
                // Each axis contributes weights that add up to 16, so the eight corners weigh 16 x
                // 16 x 16 = 4,096 together and the shift by 12 below divides by exactly that,
                // dropping the fraction.
                const uint64_t sum =
                    wb0 * (wg0 * (wr0 * n[0] + wr1 * n[289]) + wg1 * (wr0 * n[17] + wr1 * n[289 + 17])) +
                    wb1 * (wg0 * (wr0 * n[1] + wr1 * n[289 + 1]) + wg1 * (wr0 * n[17 + 1] + wr1 * n[289 + 17 + 1]));
                p[0] = uint8_t((sum & lane) >> 12);
                p[1] = uint8_t(((sum >> 21) & lane) >> 12);
                p[2] = uint8_t(((sum >> 42) & lane) >> 12);
            }
        }
    });
}

// Each index swaps one row of the upper half with its mirror in the lower half, so bands touch
// disjoint rows and can run at the same time. With an odd height the middle row stays in place.
// Whole steps are swapped, padding included.
void reorderRowsInBands(uint8_t* data, int height, int step)
{
    PXParallelRows(height / 2, [&](int i0, int i1) {
        // One buffer for each band; sharing it would mix up rows of bands that run together.
        std::vector<uint8_t> row(size_t(std::max(step, 0)));
        for (int i = i0; i < i1; ++i) {
            uint8_t* a = data + std::ptrdiff_t(i) * step;
            uint8_t* b = data + std::ptrdiff_t(height - 1 - i) * step;
            std::memcpy(row.data(), a, size_t(step));
            std::memcpy(a, b, size_t(step));
            std::memcpy(b, row.data(), size_t(step));
        }
    });
}

// Composes the combined table from the picture's settings. Returns the
// first failure; the render then fails instead of reading a missing copy.
int32_t lkCombineTable(LKFilmParam* p)
{
    try {
        p->combinedTable.resize(LK_LUT_BYTES);
    } catch (const std::bad_alloc&) {
        p->combinedValid = 0;
        return LK_ERR_MEMORY;
    }
    // Cleared before composing, so a table from an earlier render is not taken for the first stage
    // of this one.
    p->combinedValid = 0;
    // The first active stage is copied as it is; each later one is applied to the colours the
    // table already gives. The stages do not commute, so the order effect, contrast, gamma,
    // saturation, special is part of the look.
    auto compose = [&](const std::vector<uint8_t>& second) {
        if (p->combinedValid) {
            lkCombineTwoTable(p->combinedTable.data(), second.data());
        } else {
            std::copy(second.begin(), second.end(), p->combinedTable.begin());
            p->combinedValid = 1;
        }
    };
    if (p->effectModel != 0) {
        // A stage can be switched on without a copy, for instance when its setter found no film
        // table; the size check catches that before the data is read.
        if (p->effectTable.size() != size_t(LK_LUT_BYTES))
            return LK_ERR_NO_TABLE;
        compose(p->effectTable);
    }
    if (p->contrastType != 0) {
        if (p->contrastTable.size() != size_t(LK_LUT_BYTES))
            return LK_ERR_NO_TABLE;
        compose(p->contrastTable);
    }
    // The gamma curve goes in between contrast and saturation, and needs both effect and contrast.
    // ConvertLKImage builds gammaTable under the same condition beforehand, so the two tests must
    // stay alike.
    if (p->effectModel != 0 && p->contrastType != 0)
        lkGammaCombineTable(p->combinedTable.data(), p->gammaTable);
    if (p->saturationType != 0) {
        if (p->saturationTable.size() != size_t(LK_LUT_BYTES))
            return LK_ERR_NO_TABLE;
        compose(p->saturationTable);
    }
    if (p->specialType != 0) {
        if (p->specialTable.size() != size_t(LK_LUT_BYTES))
            return LK_ERR_NO_TABLE;
        compose(p->specialTable);
    }
    return LK_OK;
}

// Adds noise to the output in place, scaled by amplitudes that depend on the pixel's own colour.
// The output must already hold the copied source, as this runs before the look-up table is
// applied.
int32_t lkPhotoFilmGrain(LKFilmImage* image, LKFilmParam* p)
{
    if (p->grainTable.size() != size_t(LK_GRAIN_BYTES))
        return LK_ERR_NO_TABLE;
    const int width = p->width, height = p->height;
    // Every value is written by the tile copies, so the image is not cleared.
    std::unique_ptr<int16_t[]> noise(new (std::nothrow) int16_t[size_t(width) * size_t(height) * kChannels]);
    if (!noise)
        return LK_ERR_MEMORY; // the render goes on without grain
    lkGenerateNoiseImage(noise.get(), width, height, p->grainModel, p->grainIntensity, p->grainSize);
    const uint8_t* amplitudes = p->grainTable.data();
    uint8_t* out = image->output;
    const int step = p->step;
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* px = out + std::ptrdiff_t(y) * step;
            const int16_t* q = noise.get() + size_t(y) * size_t(width) * kChannels;
            for (int x = 0; x < width; ++x, px += 3, q += 3) {
                // Amplitudes sit in a 16 x 16 x 16 grid of colour cells, three bytes each. B = 40,
                // G = 130, R = 250 gives 15 x 256 + 8 x 16 + 2 = 3,970. The cell is taken before
                // any channel is changed, so all three use the original colour.
                const int cell = (px[2] >> 4) * 256 + (px[1] >> 4) * 16 + (px[0] >> 4);
                const uint8_t* a = amplitudes + 3 * cell;
                // An amplitude is in 1/256. Noise 100 with amplitude 64 adds 6,400 >> 8 = 25;
                // noise -100 with amplitude 10 gives -1,000 >> 8 = -4, since the shift rounds
                // down.
                px[0] = clampByte(px[0] + shiftDown(q[0] * a[0], 8));
                px[1] = clampByte(px[1] + shiftDown(q[1] * a[1], 8));
                px[2] = clampByte(px[2] + shiftDown(q[2] * a[2], 8));
            }
        }
    });
    return LK_OK;
}

// The taps of one output index: up to four source indices and their weights
// in 1/1024.
struct Taps
{
    int index[4];
    int weight[4];
    int count;
};

// Output index i of `to` reads source u = (i + 0.5) from / to - 0.5 (at
// least 0): two taps (bilinear) or four (cubic B-spline).
std::vector<Taps> makeTaps(int from, int to, bool cubic)
{
    std::vector<Taps> taps(size_t(std::max(to, 0)));
    for (int i = 0; i < to; ++i) {
        // Pixel centres are aligned. Going from 100 to 200, output 5 reads u = 5.5 x 0.5 - 0.5 =
        // 2.25, so with two taps sources 2 and 3 get weights 768 and 256.
        double u = (i + 0.5) * from / to - 0.5;
        if (u < 0)
            u = 0;
        const int i0 = int(u);
        const double f = u - i0;
        Taps& t = taps[size_t(i)];
        if (!cubic) {
            const int w = int(f * 1024);
            t.count = 2;
            t.index[0] = i0;
            // Taken as the remainder so that two taps add up to exactly 1,024 and a flat area
            // keeps its value.
            t.weight[0] = 1024 - w;
            t.index[1] = std::min(i0 + 1, from - 1);
            t.weight[1] = w;
        } else {
            t.count = 4;
            for (int k = 0; k < 4; ++k) {
                // Taps beyond the border repeat the edge sample, so a crop one sample wide or high
                // also works.
                t.index[k] = std::clamp(i0 - 1 + k, 0, from - 1);
                // Each weight is truncated, so four taps can add up to slightly less than 1,024:
                // at f = 0 they are 170, 682, 170 and 0, 1,022 in all.
                t.weight[k] = int(1024 * CubicWeight(k - 1 - f));
            }
        }
    }
    return taps;
}

// Enlarges `crop` (cw x ch) to width x height with `Count` taps an index:
// horizontally, then vertically.
template <int Count>
void enlargeWith(const std::vector<int16_t>& crop, int cw, int ch, int16_t* noise, int width, int height)
{
    const std::vector<Taps> across = makeTaps(cw, width, Count == 4);
    const std::vector<Taps> down = makeTaps(ch, height, Count == 4);
    // Width is already final here but height is still that of the crop, so the first pass handles
    // ch rows rather than the full height.
    std::unique_ptr<int16_t[]> wide(new int16_t[size_t(width) * size_t(ch) * kChannels]);
    PXParallelRows(ch, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const int16_t* in = crop.data() + size_t(y) * size_t(cw) * kChannels;
            int16_t* out = wide.get() + size_t(y) * size_t(width) * kChannels;
            for (int x = 0; x < width; ++x, out += kChannels) {
                const Taps& t = across[size_t(x)];
                int sum[kChannels] = {};
                for (int k = 0; k < Count; ++k) {
                    const int16_t* tap = in + t.index[k] * kChannels;
                    for (int c = 0; c < kChannels; ++c)
                        sum[c] += t.weight[k] * tap[c];
                }
                for (int c = 0; c < kChannels; ++c)
                    out[c] = clampInt16(shiftDown(sum[c], 10));
            }
        }
    });
    const size_t rowValues = size_t(width) * kChannels;
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const Taps& t = down[size_t(y)];
            // The source rows are resolved once for each output row; all values in that row,
            // whatever their channel, share the same vertical weights.
            const int16_t* rows[Count];
            for (int k = 0; k < Count; ++k)
                rows[k] = wide.get() + size_t(t.index[k]) * rowValues;
            int16_t* out = noise + size_t(y) * rowValues;
            for (size_t i = 0; i < rowValues; ++i) {
                int sum = 0;
                for (int k = 0; k < Count; ++k)
                    sum += t.weight[k] * rows[k][i];
                out[i] = clampInt16(shiftDown(sum, 10));
            }
        }
    });
}

void enlarge(const std::vector<int16_t>& crop, int cw, int ch, int16_t* noise, int width, int height, bool cubic)
{
    if (cubic)
        enlargeWith<4>(crop, cw, ch, noise, width, height);
    else
        enlargeWith<2>(crop, cw, ch, noise, width, height);
}

} // namespace

// Copies whole steps, padding included, so both buffers need height x step bytes and must not
// overlap.
void lkCopyRows(uint8_t* dst, const uint8_t* src, int height, int step)
{
    PXParallelRows(height, [&](int y0, int y1) {
        std::memcpy(dst + size_t(y0) * step, src + size_t(y0) * step, size_t(y1 - y0) * size_t(step));
    });
}

// --- The generator -----------------------------------------------------------

void LKRandom::seed_(uint32_t seed)
{
    m_state = 0x853C49E6748FEA9Bull ^ (uint64_t(seed) * 0x9E3779B97F4A7C15ull);
    // A normal value left over from the previous sequence would otherwise be the first one
    // returned, and equal seeds would not give equal sequences.
    m_havePair = false;
    m_v2 = m_scale = 0;
    next();
}

int32_t LKRandom::next()
{
    // A permuted congruential generator (PCG-XSH-RR), 31 bits out.
    const uint64_t old = m_state;
    m_state = old * 6364136223846793005ull + 1442695040888963407ull;
    const uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = uint32_t(old >> 59u);
    // The mask keeps the left shift within 0 to 31; with rot = 0 it would be a shift by 32, which
    // is undefined for a 32-bit value.
    const uint32_t out = (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    // Dropping one bit keeps the result in 0 to 2^31 - 1. Callers take remainders of it for
    // offsets and rely on it not being negative.
    return int32_t(out >> 1);
}

// The polar method: a point drawn evenly inside the unit circle yields two independent normal
// values. One is returned and the other kept for the next call, so every second call uses up no
// random numbers.
double LKRandom::gaussrand()
{
    if (m_havePair) {
        m_havePair = false;
        return m_v2 * m_scale;
    }
    double v1, v2, s;
    do {
        const double u1 = next() / 2147483647.0;
        const double u2 = next() / 2147483647.0;
        v1 = 2 * u1 - 1;
        v2 = 2 * u2 - 1;
        // Points outside the circle would spoil the distribution, and s = 0 would take the
        // logarithm of zero and divide by it; both are drawn again.
        s = v1 * v1 + v2 * v2;
    } while (s >= 1 || s == 0);
    m_scale = std::sqrt(-2 * std::log(s) / s);
    m_v2 = v2;
    m_havePair = true;
    return v1 * m_scale;
}

// Maps the generator's range onto -1 to 1, both ends included.
double averagerand(LKRandom& random)
{
    return random.next() * 2.0 / 2147483647.0 - 1;
}

// --- Tables -----------------------------------------------------------------

int32_t lkLoadFilmTable(const void* data, long length, LKFilmTableRef* table)
{
    if (!table)
        return LK_ERR_ARGUMENT;
    if (!data || length != LK_TABLE_BYTES)
        return LK_ERR_PARAM;
    try {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        *table = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return LK_ERR_MEMORY;
    }
    return LK_OK;
}

// Affects setters called from now on; records already copied into the picture stay. A null table
// sends the picture back to the process-wide one.
int32_t lkBindFilmTable(LKFilmImage* image, LKFilmTableRef table)
{
    LKFilmParam* p = lkGetParamInfo(image);
    if (!p)
        return LK_ERR_PARAM;
    p->table = std::move(table);
    return LK_OK;
}

int32_t ExecuteLKEngine(const void* data, int length)
{
    LKFilmTableRef table;
    // Loading happens before the lock is taken, so other threads do not wait for the copy, and a
    // failed load leaves the current table in place.
    const int32_t code = lkLoadFilmTable(data, length, &table);
    if (code != LK_OK)
        return code;
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_pBuffer = std::move(table);
    return LK_OK;
}

// Pictures whose records are already copied still render, because the render does not go back to
// the film table.
int32_t FinishLKEngine()
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_pBuffer.reset();
    return LK_OK;
}

// --- Settings ---------------------------------------------------------------

int32_t SetLKParamAsDefault(LKFilmImage* image)
{
    LKFilmParam* p = lkGetParamInfo(image);
    if (!p)
        return LK_ERR_PARAM;
    p->grainIntensity = 100;
    p->grainSize = 1.0;
    return LK_OK;
}

// Takes a private copy of the source, so src may go away after the call. Settings survive a change
// of image; the output buffer survives only if its byte count still fits.
int32_t SetLKImage(LKFilmImage* image, const uint8_t* src, int width, int height, int step, int flag)
{
    LKFilmParam* p = lkGetParamInfo(image);
    if (!p)
        return LK_ERR_PARAM;
    if (!src || width <= 0 || height <= 0 || step < width * 3)
        return LK_ERR_ARGUMENT;
    const size_t bytes = size_t(height) * size_t(step);
    if (p->sourceBytes != bytes) {
        p->source.reset(new (std::nothrow) uint8_t[bytes]);
        // Zero after a failed allocation, so the next call with the same size tries again instead
        // of trusting a null buffer.
        p->sourceBytes = p->source ? bytes : 0;
        if (!p->source)
            return LK_ERR_MEMORY;
    }
    uint8_t* copy = p->source.get();
    PXParallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // The render reverses the rows at its end. With flag 0 they are reversed here as well,
            // so the output has the order of src; any other flag gives an output upside down
            // relative to src.
            const int from = flag ? y : height - 1 - y;
            std::memcpy(copy + size_t(y) * step, src + size_t(from) * step, size_t(step));
        }
    });
    if (image->output && p->outputBytes != bytes) {
        // ConvertLKImage allocates only when output is null, so a buffer of another size has to go
        // here. Pointers a caller took from image->output become invalid.
        delete[] image->output;
        image->output = nullptr;
    }
    p->width = image->width = width;
    p->height = image->height = height;
    p->step = image->step = step;
    return LK_OK;
}

// Takes effect through SetFilmEffectModel, which reads the type when it is called, so set the type
// first.
int32_t SetFilmEffectType(LKFilmImage* image, int type)
{
    LKFilmParam* p = lkGetParamInfo(image);
    if (!p)
        return LK_ERR_PARAM;
    p->effectType = type;
    return LK_OK;
}

int32_t SetFilmEffectModel(LKFilmImage* image, int model)
{
    LKFilmParam* p = lkGetParamInfo(image);
    if (!p)
        return LK_ERR_PARAM;
    if (model < 0 || model > 28)
        return LK_ERR_ARGUMENT; // the setting is kept as it was
    p->effectModel = model;
    if (model == 0 || p->effectType < 0 || p->effectType > 4)
        return LK_OK;
    // Models count from 1 and records from 0: model 1 is record 0, model 28 record 27.
    return copyLut(p, p->effectTable, model - 1);
}

int32_t SetFilmGrainModel(LKFilmImage* image, int model)
{
    LKFilmParam* p = lkGetParamInfo(image);
    if (!p)
        return LK_ERR_PARAM;
    if (model < 0 || model > LK_GRAIN_RECORDS)
        return LK_ERR_ARGUMENT;
    p->grainModel = model;
    if (model == 0)
        return LK_OK;
    // Grain records have their own size and start at their own offset, so they are not addressed
    // through copyLut.
    return copyRecord(p, p->grainTable, size_t(LK_GRAIN_OFFSET) + size_t(model - 1) * LK_GRAIN_BYTES,
                      LK_GRAIN_BYTES);
}

namespace {

// Shared by the contrast, saturation and special setters; the member pointers say which setting
// and which copy to write. Contrast type 2 reads record 28 + 2 - 1 = 29. Type 0 switches the stage
// off but leaves its copy, which the single-table functions can still apply.
int32_t setTableType(LKFilmImage* image, int type, int count, int firstRecord, int32_t LKFilmParam::*field,
                     std::vector<uint8_t> LKFilmParam::*copy)
{
    LKFilmParam* p = lkGetParamInfo(image);
    if (!p)
        return LK_ERR_PARAM;
    if (type < 0 || type > count)
        return LK_ERR_ARGUMENT;
    p->*field = type;
    if (type == 0)
        return LK_OK;
    return copyLut(p, p->*copy, firstRecord + type - 1);
}

} // namespace

int32_t SetFilmContrastType(LKFilmImage* image, int type)
{
    return setTableType(image, type, 4, 28, &LKFilmParam::contrastType, &LKFilmParam::contrastTable);
}

int32_t SetFilmSaturationType(LKFilmImage* image, int type)
{
    return setTableType(image, type, 4, 32, &LKFilmParam::saturationType, &LKFilmParam::saturationTable);
}

int32_t SetFilmSpecialType(LKFilmImage* image, int type)
{
    return setTableType(image, type, 7, 36, &LKFilmParam::specialType, &LKFilmParam::specialTable);
}

int32_t SetFilmGrainIntensity(LKFilmImage* image, int intensity)
{
    LKFilmParam* p = lkGetParamInfo(image);
    if (!p)
        return LK_ERR_PARAM;
    p->grainIntensity = intensity;
    return LK_OK;
}

int32_t SetFilmGrainSize(LKFilmImage* image, double size)
{
    LKFilmParam* p = lkGetParamInfo(image);
    if (!p)
        return LK_ERR_PARAM;
    p->grainSize = size;
    return LK_OK;
}

// Suggests a coarser grain for larger pictures, going by the longer side. Below the threshold of
// the kind, or for an unknown kind, the size is 1.0. A null out is accepted and nothing is
// written.
int32_t GetFilmDefaultGrainSize(double* out, int width, int height, int kind)
{
    if (!out)
        return LK_OK;
    const int longer = std::max(width, height);
    int threshold = 0, stepSize = 0;
    switch (kind) {
    case 0: threshold = 1424; stepSize = 64; break;
    case 1: threshold = 1900; stepSize = 86; break;
    case 2: threshold = 3200; stepSize = 142; break;
    default: *out = 1.0; return LK_OK;
    }
    if (longer < threshold)
        *out = 1.0;
    else
        *out = std::min(10.0, 1.0 + 0.1 * ((longer - threshold) / stepSize));
    return LK_OK;
}

// --- Tables and look-up ------------------------------------------------------

void lkLookup(const uint8_t* lut, uint8_t B, uint8_t G, uint8_t R, uint8_t out[3])
{
    const int i = R >> 4, j = G >> 4, k = B >> 4;
    const int fr = R & 15, fg = G & 15, fb = B & 15;
    for (int plane = 0; plane < 3; ++plane) {
        const uint8_t* T = lut + plane * LK_LUT_NODES;
        auto N = [&](int a, int b, int c) { return int(T[nodeIndex(a, b, c)]); };
        auto slice = [&](int kk) {
            return (16 - fg) * ((16 - fr) * N(i, j, kk) + fr * N(i + 1, j, kk)) +
                   fg * ((16 - fr) * N(i, j + 1, kk) + fr * N(i + 1, j + 1, kk));
        };
        out[plane] = uint8_t(((16 - fb) * slice(k) + fb * slice(k + 1)) >> 12);
    }
}

// Makes one table that acts like combined followed by second, by sending each node's colour
// through second. At the nodes this equals two look-ups in a row; between them the result is
// interpolated from the composed nodes.
void lkCombineTwoTable(uint8_t* combined, const uint8_t* second)
{
    const std::vector<uint8_t> first(combined, combined + LK_LUT_BYTES);
    for (int n = 0; n < LK_LUT_NODES; ++n) {
        uint8_t out[3];
        lkLookup(second, first[n], first[LK_LUT_NODES + n], first[2 * LK_LUT_NODES + n], out);
        combined[n] = out[0];
        combined[LK_LUT_NODES + n] = out[1];
        combined[2 * LK_LUT_NODES + n] = out[2];
    }
}

// Applies the curve to the colours a table gives, not to those it is looked up with, so it acts
// after the stages composed so far.
void lkGammaCombineTable(uint8_t* lut, const uint8_t table[256])
{
    for (int n = 0; n < LK_LUT_BYTES; ++n)
        lut[n] = table[lut[n]];
}

void lkGammaTable(int contrastType, uint8_t table[256])
{
    double p;
    switch (contrastType) {
    case 1: p = 1 / 1.8; break;
    case 2: p = 1 / 1.4; break;
    case 3: p = 1.4; break;
    default: p = 1.8; break;
    }
    // Below 0.018 the curve is a straight line through zero. This slope makes both parts meet at
    // 0.018, so there is no jump.
    const double s = std::pow(0.018, p) / 0.018;
    for (int k = 0; k < 256; ++k) {
        const double x = k / 255.0;
        const double y = x <= 0.018 ? s * x : std::pow(x, p);
        const int v = int(y * 255 + 0.5);
        // The curve is applied to the inverted value and inverted back. For type 3, k = 128 gives
        // v = 97, so entry 127 becomes 158: exponents above 1 brighten the midtones and those
        // below 1 darken them. Entries 0 and 255 keep their values.
        table[255 - k] = uint8_t(255 - std::min(v, 255));
    }
}

void lkInitTable(int16_t table[256], int type)
{
    // A half circle over the index: 0 at i = 0 and the peak of 256 at i = 128. The other lower
    // halves also reach 256 at 128, so the two parts join without a step.
    auto circle = [](int i) { return int16_t(std::sqrt(65536.0 - double((2 * i - 256) * (2 * i - 256)))); };
    for (int i = 0; i < 256; ++i) {
        const bool low = i <= 128;
        switch (type) {
        case 1: table[i] = circle(i); break;
        case 2: table[i] = low ? int16_t(512 - 2 * i) : circle(i); break;
        case 3: table[i] = low ? int16_t(256) : circle(i); break;
        // A straight line over the whole range, from 512 at index 0 down to 2 at 255.
        case 4: case 5: case 6: case 7: table[i] = int16_t(512 - 2 * i); break;
        default: table[i] = low ? int16_t(2 * i) : circle(i); break;
        }
    }
}

// --- Grain -----------------------------------------------------------------

const LKGrainModelParam* lkGrainModelParam(int model)
{
    if (model < 1 || model > LK_GRAIN_RECORDS)
        return nullptr;
    return &kGrainModels[model - 1];
}

double lkGrainAmplitude(int model, int intensity, double size)
{
    const LKGrainModelParam* g = lkGrainModelParam(model);
    if (!g)
        return 0;
    // At size 1 the growth term drops out. The factor 0.005 makes intensity 200 the point where
    // strength x base is used in full, so the default of 100 gives half of it.
    return intensity * g->strength * g->base * 0.005 * (1 + g->growth * (size - 1));
}

double lkGrainScale(int model, double size)
{
    const LKGrainModelParam* g = lkGrainModelParam(model);
    if (!g)
        return 1;
    return g->scale + g->scaleGrowth * (size - 1);
}

// The cubic B-spline in truncated-power form: 2/3 at 0, 1/6 at a distance of 1 and nothing from 2
// on. Clamping each cube's argument at zero is what joins its pieces.
double CubicWeight(double x)
{
    auto cube = [](double t) { t = std::max(t, 0.0); return t * t * t; };
    return (cube(x + 2) - 4 * cube(x + 1) + 6 * cube(x) - 4 * cube(x - 1)) / 6;
}

namespace {

struct CropPlace
{
    int cw, ch, x0, y0;
};

// The part of the noise that an enlargement by `scale` keeps, its origin
// drawn horizontally first.
CropPlace placeCrop(int width, int height, double scale, LKRandom& random)
{
    CropPlace c;
    // Rounded to the nearest pixel and at least 1. Width 900 at scale 1.5 keeps 600 pixels, with
    // an origin from 0 to 299.
    c.cw = std::max(1, int(width / scale + 0.5));
    c.ch = std::max(1, int(height / scale + 0.5));
    // No number is drawn when the crop fills the axis. Changing when or in which order numbers are
    // drawn moves the crop for the same seed.
    c.x0 = width > c.cw ? random.next() % (width - c.cw) : 0;
    c.y0 = height > c.ch ? random.next() % (height - c.ch) : 0;
    return c;
}

// The tile laid over the image as one run of pixels: copies start at
// `starts` (ascending, each less than a tile after the one before), each
// overwriting the tail of the previous one, so a pixel holds the tile at its
// distance from the last start at or before it. Writes the pixels [first,
// first + count) of that run into out.
void readSpread(const std::vector<size_t>& starts, const int16_t* tile, size_t first, size_t count, int16_t* out)
{
    // The last start at or before `first`. The first start must be 0, otherwise there might be
    // none and k would wrap around. With starts 0 and 20,000, pixel 25,000 belongs to the second
    // and reads tile pixel 5,000.
    size_t k = size_t(std::upper_bound(starts.begin(), starts.end(), first) - starts.begin()) - 1;
    for (size_t p = first, end = first + count; p < end;) {
        // A run ends at the next start or at the end of the request, whichever comes first; after
        // the last start it goes on to the end.
        const size_t next = k + 1 < starts.size() ? std::min(starts[k + 1], end) : end;
        const size_t run = next - p;
        std::memcpy(out + (p - first) * kChannels, tile + (p - starts[k]) * kChannels, run * kChannels * sizeof(int16_t));
        p = next;
        ++k;
    }
}

} // namespace

namespace {

// Enlarges a random part of the noise over the whole image, in place. A scale below 1 is refused
// with noise untouched, and one of practically 1 leaves it as it is without drawing a number.
int32_t resampleByScale(int16_t* noise, int width, int height, double scale, LKRandom& random, bool cubic)
{
    if (scale < 1)
        return LK_ERR_ARGUMENT;
    if (scale <= 1.000001 || width <= 0 || height <= 0)
        return LK_OK;
    const CropPlace c = placeCrop(width, height, scale, random);
    // The enlargement overwrites noise, so the part it reads has to be copied out first.
    std::vector<int16_t> crop(size_t(c.cw) * size_t(c.ch) * kChannels);
    for (int y = 0; y < c.ch; ++y)
        std::memcpy(crop.data() + size_t(y) * c.cw * kChannels,
                    noise + (size_t(c.y0 + y) * width + size_t(c.x0)) * kChannels,
                    size_t(c.cw) * kChannels * sizeof(int16_t));
    enlarge(crop, c.cw, c.ch, noise, width, height, cubic);
    return LK_OK;
}

} // namespace

int32_t lkResampleByScale(int16_t* noise, int width, int height, double scale, LKRandom& random)
{
    return resampleByScale(noise, width, height, scale, random, false);
}

int32_t lkResampleByScaleBicubic(int16_t* noise, int width, int height, double scale, LKRandom& random)
{
    // Below twice the size the two-tap form is used.
    return resampleByScale(noise, width, height, scale, random, scale >= 2);
}

void lkPhotoFilmCombine(const uint8_t* table, uint8_t* data, int width, int height, int step)
{
    applyLutRows(table, data, width, height, step);
}

void lkReorderImage(uint8_t* data, int height, int step)
{
    reorderRowsInBands(data, height, step);
}

// Fills an image with grain: draws a tile of normal noise, spreads overlapping copies of it and
// enlarges a part of the result. The draws run in the order tile, starts, crop, and the pattern
// for given settings depends on that order.
int32_t lkGenerateNoiseImage(int16_t* noise, int width, int height, int model, int intensity, double size)
{
    const size_t pixels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    const LKGrainModelParam* g = lkGrainModelParam(model);
    if (!g) {
        std::fill(noise, noise + pixels * kChannels, int16_t(0));
        return LK_OK;
    }
    if (pixels == 0)
        return LK_OK;
    // Seeded with the model, so equal settings give equal grain.
    LKRandom random{uint32_t(model)};
    const double amplitude = lkGrainAmplitude(model, intensity, size);
    const double scale = lkGrainScale(model, size);

    std::vector<int16_t> tile(size_t(kTilePixels) * kChannels);
    auto draw = [&] { return clampInt16(int(random.gaussrand() * amplitude + 0.5)); };
    for (int n = 0; n < kTilePixels; ++n) {
        int16_t* v = &tile[size_t(n) * kChannels];
        // Colour models draw each channel on its own, red first; the others repeat one draw in all
        // three channels, which gives grey grain.
        if (g->colour) {
            v[2] = draw();
            v[1] = draw();
            v[0] = draw();
        } else {
            v[0] = v[1] = v[2] = draw();
        }
    }
    // Where the copies of the tile start (the draws come in this order);
    // the pixels are then read from the tile where they are needed.
    std::vector<size_t> starts;
    // Gaps run from 15,000 to 44,999 pixels, shorter than the tile, so each copy reaches the next
    // start and the last one reaches the end of the image. The irregular gaps keep the repeats
    // from lining up.
    for (size_t p = 0; p < pixels; p += size_t(random.next() % 30000 + 15000))
        starts.push_back(p);

    if (scale < 1 || scale <= 1.000001) {
        PXParallelRows(height, [&](int y0, int y1) {
            readSpread(starts, tile.data(), size_t(y0) * width, size_t(y1 - y0) * width,
                       noise + size_t(y0) * width * kChannels);
        });
        // A scale below 1 is reported but the noise is filled all the same, at its original size.
        // lkPhotoFilmGrain does not look at this code and uses the noise.
        return scale < 1 ? LK_ERR_ARGUMENT : LK_OK;
    }
    // Only the crop that the enlargement keeps needs the tile.
    const CropPlace c = placeCrop(width, height, scale, random);
    std::vector<int16_t> crop(size_t(c.cw) * size_t(c.ch) * kChannels);
    // Image rows follow each other in the run, so a crop row starts at its row number times the
    // image width, plus x0.
    for (int y = 0; y < c.ch; ++y)
        readSpread(starts, tile.data(), size_t(c.y0 + y) * width + size_t(c.x0), size_t(c.cw),
                   crop.data() + size_t(y) * c.cw * kChannels);
    enlarge(crop, c.cw, c.ch, noise, width, height, scale >= 2);
    return LK_OK;
}

// --- Render -----------------------------------------------------------------

int32_t ConvertLKImage(LKFilmImage* image)
{
    LKFilmParam* p = lkGetParamInfo(image);
    if (!p)
        return LK_ERR_PARAM;
    if (!p->source || p->width <= 0 || p->height <= 0)
        return LK_ERR_ARGUMENT;
    const size_t bytes = size_t(p->height) * size_t(p->step);
    // The buffer belongs to the image and is reused by later renders; SetLKImage and
    // DisposeLKImage free it with delete[].
    if (!image->output) {
        image->output = new (std::nothrow) uint8_t[bytes];
        if (!image->output)
            return LK_ERR_MEMORY;
        p->outputBytes = bytes;
    }
    lkCopyRows(image->output, p->source.get(), p->height, p->step);

    if (p->grainModel != 0) {
        const int32_t code = lkPhotoFilmGrain(image, p);
        // Only a missing table stops the render. If memory for the noise runs out, the picture is
        // rendered without grain.
        if (code == LK_ERR_NO_TABLE)
            return code;
    }
    if (p->effectModel != 0 && p->contrastType != 0)
        lkGammaTable(p->contrastType, p->gammaTable);
    const int32_t combined = lkCombineTable(p);
    if (combined == LK_ERR_NO_TABLE)
        return combined;
    // Zero when no stage is active or the table's memory could not be had; the picture then keeps
    // its colours.
    if (p->combinedValid == 1)
        lkPhotoFilmCombine(p->combinedTable.data(), image->output, p->width, p->height, p->step);
    lkReorderImage(image->output, p->height, p->step);
    return LK_OK;
}

// Frees the settings and the output but not the LKFilmImage itself. Both pointers are nulled, so a
// second call does no harm, and a later setter starts again with fresh settings.
int32_t DisposeLKImage(LKFilmImage* image)
{
    if (!image)
        return LK_ERR_PARAM;
    delete image->param;
    image->param = nullptr;
    delete[] image->output;
    image->output = nullptr;
    return LK_OK;
}

// --- Single tables ----------------------------------------------------------

namespace {

// Applies one copied table to the caller's own pixels in place, without grain, composing or row
// reversal. The copy must have been filled by its setter; whether the stage is switched on now
// does not matter.
int32_t applyCopy(LKFilmImage* image, std::vector<uint8_t> LKFilmParam::*copy, uint8_t* data, int width,
                  int height, int step)
{
    LKFilmParam* p = lkGetParamInfo(image);
    if (!p)
        return LK_ERR_PARAM;
    if (!data || width <= 0 || height <= 0 || step < width * 3)
        return LK_ERR_ARGUMENT;
    if ((p->*copy).size() != size_t(LK_LUT_BYTES))
        return LK_ERR_NO_TABLE;
    lkPhotoFilmCombine((p->*copy).data(), data, width, height, step);
    return LK_OK;
}

} // namespace

int32_t lkPhotoFilmEffect(LKFilmImage* image, uint8_t* data, int width, int height, int step)
{
    return applyCopy(image, &LKFilmParam::effectTable, data, width, height, step);
}

int32_t lkPhotoFilmContrast(LKFilmImage* image, uint8_t* data, int width, int height, int step)
{
    return applyCopy(image, &LKFilmParam::contrastTable, data, width, height, step);
}

int32_t lkPhotoFilmSaturation(LKFilmImage* image, uint8_t* data, int width, int height, int step)
{
    return applyCopy(image, &LKFilmParam::saturationTable, data, width, height, step);
}

int32_t lkPhotoFilmSpecial(LKFilmImage* image, uint8_t* data, int width, int height, int step)
{
    return applyCopy(image, &LKFilmParam::specialTable, data, width, height, step);
}

// Runs the caller's pixels through the gamma curve alone. ConvertLKImage fills that curve when an
// effect model and a contrast type are both set, so such a render has to come first.
int32_t lkPhotoBrightness(LKFilmImage* image, uint8_t* data, int width, int height, int step)
{
    LKFilmParam* p = lkGetParamInfo(image);
    if (!p)
        return LK_ERR_PARAM;
    if (!data || width <= 0 || height <= 0 || step < width * 3)
        return LK_ERR_ARGUMENT;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = data + std::ptrdiff_t(y) * step;
        // The curve is the same for all channels, so the row is treated as plain bytes; padding
        // after width x 3 is left alone.
        for (int i = 0; i < width * 3; ++i)
            row[i] = p->gammaTable[row[i]];
    }
    return LK_OK;
}
