#pragma once

// The row kernels of the tone engines. Every public engine function runs its
// kernel over bands of rows on the thread pool (imaging/PXParallel.h); the
// Adjust chain (PXLomoEngine) runs several of them one after the other on
// each row while it is in the cache, and composes consecutive byte tables
// into one. A kernel changes only the row it is given (the neighbourhood
// filters read other rows, never write them), so bands can run together.
//
// Internal to the tone engine.

#include "engines/tone/ToneImage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct ACEHandle;
struct AWBHandle;
struct AWBModeParam;

// --- Plain and wide builds ---------------------------------------------------
// The arithmetic kernels are compiled twice from one body: plainly, and for
// processors with AVX2, where runs take the wide build. The kernels compute
// in integers only, so both builds give the same bytes.
#if defined(__GNUC__) && defined(__x86_64__)
#define TONE_WIDE_BUILD 1
#define TONE_WIDE __attribute__((target("avx2")))
#define TONE_BODY inline __attribute__((always_inline))
#define TONE_LAMBDA __attribute__((always_inline))
#else
#define TONE_WIDE_BUILD 0
#define TONE_WIDE
#define TONE_BODY inline
#define TONE_LAMBDA
#endif

// TONE_SCALAR marks a helper of table look-ups that is kept out of line and
// never vectorised: emulated gathers are slower than plain loads there.
#if defined(__GNUC__) && !defined(__clang__)
#define TONE_SCALAR __attribute__((noinline, optimize("no-tree-vectorize")))
#else
#define TONE_SCALAR __attribute__((noinline))
#endif

// TONE_BODY marks the bodies and the helpers they call, TONE_LAMBDA the
// lambdas inside them: all are inlined into each build, so that the wide
// build compiles them for the wide processor too.
//
// TONE_KERNEL defines the function `name` (parameters in brackets, and the
// arguments that pass them on) over the body `name##Body`, in both builds.
#define TONE_KERNEL(name, params, args)                                   \
    TONE_WIDE void name##Wide params { name##Body args; }                 \
    void name##Plain params { name##Body args; }                          \
    void name params                                                      \
    {                                                                     \
        if (::tone::wideKernels())                                        \
            name##Wide args;                                              \
        else                                                              \
            name##Plain args;                                             \
    }

namespace tone {

// Whether runs take the wide builds: the processor has them and no
// ScopedPlainKernels is alive.
bool wideKernels();

// For tests: the plain builds everywhere for its lifetime (the whole
// process; make it while no engine runs).
class ScopedPlainKernels
{
public:
    ScopedPlainKernels();
    ~ScopedPlainKernels();
    ScopedPlainKernels(const ScopedPlainKernels&) = delete;
    ScopedPlainKernels& operator=(const ScopedPlainKernels&) = delete;
};

// What the chain runs on each finished row: the row's pixels, its width and
// its index in the image.
using RowStep = std::function<void(uchar* row, int width, int y)>;

// Runs f(b, g, r, n, x0) on the pixels of a row in pieces of at most 64, each
// channel spread into an array of T (int unless told) that f changes in
// place. Planar pieces let the wide build work on many pixels at once; with
// int16_t the values and products of a kernel whose every value fits 16 bits
// take 16-bit lanes, twice as many at once.
template <typename T = int, typename F>
TONE_BODY void forPixelPieces(const uchar* src, uchar* dst, int width, F&& f)
{
    alignas(32) T b[64], g[64], r[64];
    for (int x0 = 0; x0 < width; x0 += 64) {
        const int n = width - x0 < 64 ? width - x0 : 64;
        const uchar* s = src + 3 * x0;
        for (int i = 0; i < n; ++i) {
            b[i] = s[3 * i];
            g[i] = s[3 * i + 1];
            r[i] = s[3 * i + 2];
        }
        f(b, g, r, n, x0);
        uchar* d = dst + 3 * x0;
        for (int i = 0; i < n; ++i) {
            d[3 * i] = uchar(b[i]);
            d[3 * i + 1] = uchar(g[i]);
            d[3 * i + 2] = uchar(r[i]);
        }
    }
}

// --- Byte tables -------------------------------------------------------------

// p[i] = table[p[i]] for `count` bytes.
void mapBytes(uchar* p, std::size_t count, const uint8_t table[256]);
// out[i] = second[first[i]]: the table of `first` followed by `second`.
void composeTables(const uint8_t first[256], const uint8_t second[256], uint8_t out[256]);
// The table over all rows of an image (width x 3 bytes a row), in bands.
void mapImageBytes(uchar* data, int width, int height, int stride, const uint8_t table[256]);

// --- Photo filters (PhotoFilters.cpp) ----------------------------------------

// The photo filters' contrast curve (single precision).
void contrastTable(int contrast, uint8_t table[256]);

// The saturation, and the byte tables right before and after it folded in:
// a table before it that never decreases (so that the largest channel stays
// the largest) goes into its input tables, a table after it into its output.
class SaturationRows
{
public:
    explicit SaturationRows(int saturation);   // -100..100
    // False, changing nothing, for a table that decreases somewhere.
    bool foldInput(const uint8_t table[256]);
    void foldOutput(const uint8_t table[256]);
    void apply(uchar* p, int width) const;

private:
    void tabulate();

    int m_a[256];
    int m_k[256];
    int m_low = 0;                  // the smallest (k + a) >> 7
    std::vector<uint8_t> m_output;  // by (k + a) >> 7 - m_low, when a table follows
    // Every result: by the pixel's largest code x 256 + the channel's code
    // (no larger), so that a pixel takes three look-ups in one 256-byte row.
    std::vector<uint8_t> m_result;
};

// Whether a table never decreases.
bool isNonDecreasing(const uint8_t table[256]);

struct ColourFilterRows
{
    ColourFilterRows(unsigned red, unsigned green, unsigned blue, int density, bool preserveLuminosity);
    void apply(uchar* p, int width) const;

    int yf, uf, vf;   // the filter colour in Q10 YUV
    int h, k;         // its share and the pixel's, of 1024
    bool preserve;
};

void crossProcessRow(uchar* p, int width);
void blackAndWhiteRow(uchar* p, int width);

class VignetteRows
{
public:
    VignetteRows(int width, int height, int amount);   // amount 1..100 (0 and below: none)
    void apply(uchar* p, int width, int y) const;

private:
    std::vector<int> m_table;
    long long m_hw, m_hh;
    int m_shift;
};

// Working memory that grows when asked for more and is otherwise kept;
// what it held is not kept when it grows.
class ToneBuffer
{
public:
    // At least `bytes` bytes, or null when memory is short.
    uint8_t* reserve(std::size_t bytes);

private:
    std::unique_ptr<uint8_t[]> m_data;
    std::size_t m_size = 0;
};

// Working memory of the lens blur that a caller may keep from one run to
// the next: the pyramid levels and each band's rows.
struct LensBlurBuffers
{
    ToneBuffer levels;
    ToneBuffer bands;
};

// ExecuteLensBlur with src != dst, a place for its working memory (a local
// one when null) and a step run on each row of dst once it is final (may be
// empty). Returns 1, or 0 with dst unchanged when memory is short.
int lensBlur(const uchar* src, int width, int height, int stride, uchar* dst, int levels, int strength,
             LensBlurBuffers* buffers, const RowStep& after);

// The source positions of a radial warp, src = centre + offset x f(r2) with
// r2 the squared distance to the centre ((width - 1) / 2, (height - 1) / 2),
// in Q8: rounded at the corners of 16 x 16 blocks and interpolated
// bilinearly with 4-bit fractions in between.
class RadialWarpGrid
{
public:
    RadialWarpGrid(int width, int height, const std::function<double(double r2)>& factor);
    void position(int x, int y, int* sx, int* sy) const;

private:
    int m_nodesPerRow;
    std::vector<int> m_x, m_y;   // Q8, per block corner
};

// The grids of the distortion correction and of the fisheye.
RadialWarpGrid distCorrGrid(int width, int height, int amount, int shape);
RadialWarpGrid fisheyeGrid(int width, int height, int strength);
// The fisheye's lens radius, in pixels.
double fisheyeRadius(int width, int height, int strength);

// --- Exposure engine (ACEEngine.cpp) ------------------------------------------

// Builds the handle's brightness table and the 8-bit map it makes.
void brightnessBytes(ACEHandle* handle, int brightness, uint8_t table[256]);

// The unsharp mask in bands: luma rows first, for the whole image, then each
// band sharpens its rows from them.
void unsharpLumaRow(const uchar* p, int width, uint8_t* luma);
// Bytes of working memory a band needs (a multiple of 64), and the part of
// them that holds the blurred luma rows.
std::size_t unsharpBandBytes(int width);
std::size_t unsharpRingBytes(int width);
// Sharpens the rows [y0, y1) of an image of at least 5 x 5 pixels from the
// luma of the whole image, and calls after(row, width, y) on each row of the
// band once it is final, sharpened or not (after may be empty).
void unsharpBand(uchar* data, int pitch, const uint8_t* luma, int width, int height, int amount,
                 int y0, int y1, uint8_t* scratch, const RowStep& after);

// --- White balance engine (AWBEngine.cpp) -------------------------------------

// The colour matrix of one white balance: the clipped linear value of each
// input channel by table, then the matrix in Q10, then the gamma table.
class WhiteBalanceRows
{
public:
    // Runs the input codes through `table` before the matrix.
    void foldInput(const uint8_t table[256]);
    void apply(uchar* p, int width) const;

private:
    friend long prepareWhiteBalance(AWBHandle*, AWBModeParam, int, const ToneImage*, WhiteBalanceRows*);
    int m_linear[3][256];   // by input channel (blue, green, red) and code
    int m_matrix[9];        // output row by input column, Q10
    const uint8_t* m_gamma = nullptr;
};

// Sets the handle's white for the mode as AWB_RunWhiteBalanceEffectImage
// does and fills `rows` with it; returns what that function would, and
// changes no pixel.
long prepareWhiteBalance(AWBHandle* handle, AWBModeParam mode, int tint, const ToneImage* image,
                         WhiteBalanceRows* rows);

// --- The chain's own steps (PXLomoEngine.cpp) ---------------------------------

void vibranceRow(const uchar* src, uchar* dst, int width, int value);   // value -100..100
void gammaTable(float power, uint8_t table[256]);
void sepiaRow(uchar* p, int width);

} // namespace tone
