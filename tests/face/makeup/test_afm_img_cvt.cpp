// The makeup engine's whole-image converters against the per-pixel rules,
// written out here layout by layout from where each sample lies: random
// images of small awkward sizes, odd and negative pitches, destinations
// filled with a sentinel that must survive outside the converted groups.

#include "face/makeup/AFMColor.h"
#include "face/makeup/AFMImgCvt.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kSentinel = 0xA5;

// Floor division by 2^k for either sign, written out so that it does not lean on how the compiler
// shifts negative numbers. Plain division would truncate toward zero: floorShift(-1, 15) is -1,
// not 0, and the negative chroma terms depend on that.
int64_t floorShift(int64_t v, int k)
{
    const int64_t d = int64_t{1} << k;
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}

int64_t limit(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// One pixel's Y and its unrounded chroma terms, from the rules.
struct Terms
{
    // y is a finished byte value. tu and tv are still scaled by 2^15 and signed, without the +128
    // offset, so that a group's terms can be summed before rounding.
    int64_t y, tu, tv;
};

// The luma weights add up to 32769, one more than 2^15, yet white still gives 255, so y needs no
// clamp. For chroma, floorShift(ys, 8) is luma scaled by 128, matching 128 * b and 128 * r;
// multiplying by a 2^15 scaled factor and dropping 7 bits leaves a 2^15 scale. A grey pixel gives
// a difference of exactly 0, since 32769 * v / 256 floors to 128 * v for v up to 255.
Terms termsOf(const uint8_t* bgr)
{
    const int64_t b = bgr[0], g = bgr[1], r = bgr[2];
    const int64_t ys = 9798 * r + 19235 * g + 3736 * b;
    return {floorShift(ys + 16384, 15), floorShift((128 * b - floorShift(ys, 8)) * 18492, 7),
            floorShift((128 * r - floorShift(ys, 8)) * 23372, 7)};
}

// Rounds a 2^15 scaled term and moves it to the 128 midpoint. The clamp is needed: pure red has tv
// = 4177927, which rounds to 128 and would become 256, so it is held at 255.
int64_t finish(int64_t t) { return limit(floorShift(t + 16384, 15) + 128); }

enum class Layout { YUV, UYVY, YUYV, Y1VY0U, YYUV, Y8U4V4, YUV420LP, YUV420VU, YUV422LP, YUV422Planar, YUV444Planar, YUV420Planar };
// How a group's chroma is averaged. Clamped finishes each pixel to a byte first and averages the
// bytes; Q15 sums the unrounded terms and rounds and clamps once. The two can differ by rounding,
// or when a pixel's chroma saturates, so the choice is part of each layout's expected output.
enum class Mean { None, Clamped, Q15 };

struct Spec
{
    const char* name;
    Layout layout;
    Mean mean;
    // The block of pixels that shares one U and one V sample.
    int groupW, groupH;
};

// The order must match converters(), because the tests use one index for both tables, and the
// in-place test picks the packed pair layouts by the literal indices 1 to 4.
const Spec kSpecs[] = {
    {"YUV", Layout::YUV, Mean::None, 1, 1},
    {"UYVY", Layout::UYVY, Mean::Clamped, 2, 1},
    {"YUYV", Layout::YUYV, Mean::Clamped, 2, 1},
    {"Y1VY0U", Layout::Y1VY0U, Mean::Clamped, 2, 1},
    {"YYUV", Layout::YYUV, Mean::Clamped, 2, 1},
    {"Y8U4V4", Layout::Y8U4V4, Mean::Q15, 2, 1},
    {"YUV420LP", Layout::YUV420LP, Mean::Q15, 2, 2},
    {"YUV420VU", Layout::YUV420VU, Mean::Q15, 2, 2},
    {"YUV422LP", Layout::YUV422LP, Mean::Q15, 2, 1},
    {"YUV422Planar", Layout::YUV422Planar, Mean::Clamped, 2, 1},
    {"YUV444Planar", Layout::YUV444Planar, Mean::None, 1, 1},
    {"YUV420Planar", Layout::YUV420Planar, Mean::Clamped, 2, 2},
};

// A plane with its pitch; a negative pitch stores the rows bottom-up.
struct Plane
{
    std::vector<uint8_t> bytes;
    int64_t pitch;
    int64_t rows;
    // Address of image row 0, the pointer handed to the converters. With a negative pitch that row
    // is stored last: for pitch -30 and 3 rows the origin is byte 60, and row 2 lands on byte 0.
    uint8_t* origin() { return pitch > 0 ? bytes.data() : bytes.data() + (rows - 1) * -pitch; }
    uint8_t& at(int64_t row, int64_t col) { return origin()[row * pitch + col]; }
};

// Each row gets three extra bytes that no pixel uses. They keep the sentinel, so a write past the
// row's end shows up when whole buffers are compared.
Plane makePlane(int64_t rowBytes, int64_t rows, bool negative)
{
    const int64_t pitch = rowBytes + 3;   // odd padding
    Plane p{std::vector<uint8_t>(static_cast<size_t>(pitch * rows), kSentinel), negative ? -pitch : pitch, rows};
    return p;
}

// Rounds up, so a plane has room for a partial group at the right or bottom edge. The converters
// must leave that room untouched, and the tests can see whether they do.
int64_t half(int64_t v) { return (v + 1) / 2; }

// Allocates the planes of one layout in the order the converters take them, filled with the
// sentinel. Y8U4V4 rows are sized in blocks of 16 bytes per 8 pixels, rounded up, so a width of 9
// gets 32 bytes.
std::vector<Plane> planesFor(Layout l, int64_t w, int64_t h, bool negative)
{
    switch (l) {
    case Layout::YUV: return {makePlane(3 * w, h, negative)};
    case Layout::UYVY:
    case Layout::YUYV:
    case Layout::Y1VY0U:
    case Layout::YYUV: return {makePlane(4 * half(w), h, negative)};
    case Layout::Y8U4V4: return {makePlane(16 * ((w + 7) / 8), h, negative)};
    case Layout::YUV420LP:
    case Layout::YUV420VU: return {makePlane(w, h, negative), makePlane(2 * half(w), half(h), negative)};
    case Layout::YUV422LP: return {makePlane(w, h, negative), makePlane(2 * half(w), h, negative)};
    case Layout::YUV422Planar:
        return {makePlane(w, h, negative), makePlane(half(w), h, negative), makePlane(half(w), h, negative)};
    case Layout::YUV444Planar: return {makePlane(w, h, negative), makePlane(w, h, negative), makePlane(w, h, negative)};
    case Layout::YUV420Planar:
        return {makePlane(w, h, negative), makePlane(half(w), half(h), negative), makePlane(half(w), half(h), negative)};
    }
    return {};
}

// Where a sample lies: plane, row, byte.
struct Where
{
    int plane;
    int64_t row, col;
};

Where lumaAt(Layout l, int64_t x, int64_t y)
{
    switch (l) {
    case Layout::YUV: return {0, y, 3 * x};
    case Layout::UYVY: return {0, y, 4 * (x / 2) + (x % 2 ? 3 : 1)};
    case Layout::YUYV: return {0, y, 4 * (x / 2) + (x % 2 ? 2 : 0)};
    // The pair is stored with its second pixel's luma first: byte 0 belongs to the odd x and byte
    // 2 to the even x, with V and U in bytes 1 and 3.
    case Layout::Y1VY0U: return {0, y, 4 * (x / 2) + (x % 2 ? 0 : 2)};
    case Layout::YYUV: return {0, y, 4 * (x / 2) + x % 2};
    // A 16 byte block holds eight lumas, then four U, then four V. Pixel 13 has its luma at 16 + 5
    // = 21; its chroma group 6 has U at 16 + 8 + 2 = 26 and V at 30.
    case Layout::Y8U4V4: return {0, y, 16 * (x / 8) + x % 8};
    default: return {0, y, x};
    }
}

// The chroma of group (gx, gy); which = 0 for U, 1 for V.
Where chromaAt(Layout l, int64_t gx, int64_t gy, int which)
{
    switch (l) {
    case Layout::YUV: return {0, gy, 3 * gx + 1 + which};
    case Layout::UYVY: return {0, gy, 4 * gx + (which ? 2 : 0)};
    case Layout::YUYV: return {0, gy, 4 * gx + (which ? 3 : 1)};
    case Layout::Y1VY0U: return {0, gy, 4 * gx + (which ? 1 : 3)};
    case Layout::YYUV: return {0, gy, 4 * gx + 2 + which};
    case Layout::Y8U4V4: return {0, gy, 16 * (gx / 4) + 8 + 4 * which + gx % 4};
    case Layout::YUV420LP:
    case Layout::YUV422LP: return {1, gy, 2 * gx + which};
    // Same plane as YUV420LP with the two chroma bytes exchanged, V first.
    case Layout::YUV420VU: return {1, gy, 2 * gx + 1 - which};
    case Layout::YUV422Planar:
    case Layout::YUV444Planar:
    case Layout::YUV420Planar: return {1 + which, gy, gx};
    }
    return {};
}

// The pixels the layout converts: whole groups only.
int64_t convertedWidth(const Spec& s, int64_t w) { return s.layout == Layout::Y8U4V4 ? w / 8 * 8 : w / s.groupW * s.groupW; }
// Integer division drops the incomplete group: with groupH 2, a height of 3 converts 2 rows and a
// height of 1 converts none. Widths work the same way, except that Y8U4V4 drops down to a multiple
// of 8 although its chroma is shared by pairs.
int64_t convertedHeight(const Spec& s, int64_t h) { return h / s.groupH * s.groupH; }

using Encoder = std::function<void(const uint8_t*, int64_t, std::vector<Plane>&, int64_t, int64_t)>;
using Decoder = std::function<void(std::vector<Plane>&, uint8_t*, int64_t, int64_t, int64_t)>;

// The converter is a template argument, so the lambda captures nothing and functions of one
// signature fit the common Encoder type. The two pitches may differ in sign.
template <void (*F)(const uint8_t*, int64_t, uint8_t*, int64_t, int64_t, int64_t)>
Encoder onePlaneEncoder()
{
    return [](const uint8_t* s, int64_t sp, std::vector<Plane>& p, int64_t w, int64_t h) { F(s, sp, p[0].origin(), p[0].pitch, w, h); };
}

template <void (*F)(const uint8_t*, int64_t, uint8_t* const*, const int64_t*, int64_t, int64_t)>
Encoder planesEncoder()
{
    return [](const uint8_t* s, int64_t sp, std::vector<Plane>& p, int64_t w, int64_t h) {
        // Sized for the largest layout. Layouts with two planes leave the third entry unset, so
        // their converters may use only the first two.
        uint8_t* ptr[3];
        int64_t pitch[3];
        for (size_t i = 0; i < p.size(); ++i)
            ptr[i] = p[i].origin(), pitch[i] = p[i].pitch;
        F(s, sp, ptr, pitch, w, h);
    };
}

template <void (*F)(const uint8_t*, int64_t, uint8_t*, int64_t, int64_t, int64_t)>
Decoder onePlaneDecoder()
{
    return [](std::vector<Plane>& p, uint8_t* d, int64_t dp, int64_t w, int64_t h) { F(p[0].origin(), p[0].pitch, d, dp, w, h); };
}

template <void (*F)(const uint8_t* const*, const int64_t*, uint8_t*, int64_t, int64_t, int64_t)>
Decoder planesDecoder()
{
    return [](std::vector<Plane>& p, uint8_t* d, int64_t dp, int64_t w, int64_t h) {
        const uint8_t* ptr[3];
        int64_t pitch[3];
        for (size_t i = 0; i < p.size(); ++i)
            ptr[i] = p[i].origin(), pitch[i] = p[i].pitch;
        F(ptr, pitch, d, dp, w, h);
    };
}

struct Pair
{
    Encoder encode;
    Decoder decode;
};

// Entry i must belong to the layout in kSpecs[i]; nothing checks this at compile time, since the
// converters within each signature are interchangeable to the compiler.
std::vector<Pair> converters()
{
    return {
        {onePlaneEncoder<afmBGRIMG2YUV>(), onePlaneDecoder<afmYUVIMG2BGR>()},
        {onePlaneEncoder<afmBGRIMG2UYVY>(), onePlaneDecoder<afmUYVYIMG2BGR>()},
        {onePlaneEncoder<afmBGRIMG2YUYV>(), onePlaneDecoder<afmYUYVIMG2BGR>()},
        {onePlaneEncoder<afmBGRIMG2Y1VY0U>(), onePlaneDecoder<afmY1VY0UIMG2BGR>()},
        {onePlaneEncoder<afmBGRIMG2YYUV>(), onePlaneDecoder<afmYYUVIMG2BGR>()},
        {onePlaneEncoder<afmBGRIMG2Y8U4V4>(), onePlaneDecoder<afmY8U4V4IMG2BGR>()},
        {planesEncoder<afmBGRIMG2YUV420LP>(), planesDecoder<afmYUV420LPIMG2BGR>()},
        {planesEncoder<afmBGRIMG2YUV420VU>(), planesDecoder<afmYUV420VUIMG2BGR>()},
        {planesEncoder<afmBGRIMG2YUV422LP>(), planesDecoder<afmYUV422LPIMG2BGR>()},
        {planesEncoder<afmBGRIMG2YUV422Planar>(), planesDecoder<afmYUV422PlanarIMG2BGR>()},
        {planesEncoder<afmBGRIMG2YUV444Planar>(), planesDecoder<afmYUV444PlanarIMG2BGR>()},
        {planesEncoder<afmBGRIMG2YUV420Planar>(), planesDecoder<afmYUV420PlanarIMG2BGR>()},
    };
}

// 1031 spans several of the converters' row chunks.
const int64_t kWidths[] = {1, 2, 5, 7, 8, 9, 33, 1031};
// Height 1 leaves the 2x2 layouts with nothing to convert, 2 is one full group, and 3 leaves a
// last row over. The tests also use the height to switch the sign of the destination pitch.
const int64_t kHeights[] = {1, 2, 3};

Plane randomBgr(std::mt19937& rng, int64_t w, int64_t h, bool negative)
{
    Plane p = makePlane(3 * w, h, negative);
    for (auto& b : p.bytes)
        b = static_cast<uint8_t>(rng());
    return p;
}

} // namespace

TEST(AfmImgCvt, EveryEncoderWritesThePixelRulesIntoItsLayoutAndNothingElse)
{
    std::mt19937 rng(2040);
    const std::vector<Pair> conv = converters();
    for (size_t li = 0; li < conv.size(); ++li) {
        const Spec& s = kSpecs[li];
        for (int64_t w : kWidths)
            for (int64_t h : kHeights) {
                Plane src = randomBgr(rng, w, h, w % 2 == 1);
                std::vector<Plane> got = planesFor(s.layout, w, h, h == 2);
                // The expectation starts as a copy of the sentinel planes and only converted
                // samples are overwritten, so comparing whole buffers also covers padding,
                // leftover columns and leftover rows.
                std::vector<Plane> want = got;
                const int64_t cw = convertedWidth(s, w), ch = convertedHeight(s, h);
                for (int64_t gy = 0; gy < ch / s.groupH; ++gy)
                    for (int64_t gx = 0; gx < cw / s.groupW; ++gx) {
                        // Both kinds of average are gathered side by side; s.mean decides below
                        // which one counts.
                        int64_t sumU = 0, sumV = 0, meanU = 0, meanV = 0, n = 0;
                        for (int64_t dy = 0; dy < s.groupH; ++dy)
                            for (int64_t dx = 0; dx < s.groupW; ++dx) {
                                const int64_t x = gx * s.groupW + dx, y = gy * s.groupH + dy;
                                const Terms t = termsOf(&src.at(y, 3 * x));
                                const Where wy = lumaAt(s.layout, x, y);
                                want[wy.plane].at(wy.row, wy.col) = static_cast<uint8_t>(t.y);
                                sumU += t.tu, sumV += t.tv;
                                meanU += finish(t.tu), meanV += finish(t.tv);
                                ++n;
                            }
                        int64_t u, v;
                        if (s.mean == Mean::Q15) {
                            // The sum still carries the 2^15 scale, so dividing by n as well takes
                            // one more bit for 2 pixels and two more for 4. Half the divisor is
                            // added first to round.
                            const int k = n == 2 ? 16 : 17;
                            u = limit(floorShift(sumU + (int64_t{1} << (k - 1)), k) + 128);
                            v = limit(floorShift(sumV + (int64_t{1} << (k - 1)), k) + 128);
                        } else {
                            // Rounds halves up: bytes 100 and 101 give (201 + 1) / 2 = 101. For
                            // single-pixel groups n is 1 and this returns the value unchanged.
                            u = (meanU + n / 2) / n;
                            v = (meanV + n / 2) / n;
                        }
                        const Where wu = chromaAt(s.layout, gx, gy, 0), wv = chromaAt(s.layout, gx, gy, 1);
                        want[wu.plane].at(wu.row, wu.col) = static_cast<uint8_t>(u);
                        want[wv.plane].at(wv.row, wv.col) = static_cast<uint8_t>(v);
                    }
                conv[li].encode(src.origin(), src.pitch, got, w, h);
                for (size_t p = 0; p < got.size(); ++p)
                    ASSERT_EQ(got[p].bytes, want[p].bytes) << s.name << " " << w << "x" << h << " plane " << p;
            }
    }
}

TEST(AfmImgCvt, EveryDecoderGivesEachPixelItsGroupsChromaAndNothingElse)
{
    std::mt19937 rng(4020);
    const std::vector<Pair> conv = converters();
    for (size_t li = 0; li < conv.size(); ++li) {
        const Spec& s = kSpecs[li];
        for (int64_t w : kWidths)
            for (int64_t h : kHeights) {
                std::vector<Plane> src = planesFor(s.layout, w, h, w % 2 == 1);
                // The padding is randomised too, so a decoder that reads beyond its samples is
                // likely to produce a mismatch.
                for (auto& p : src)
                    for (auto& b : p.bytes)
                        b = static_cast<uint8_t>(rng());
                Plane got = makePlane(3 * w, h, h == 2);
                Plane want = got;
                const int64_t cw = convertedWidth(s, w), ch = convertedHeight(s, h);
                for (int64_t y = 0; y < ch; ++y)
                    for (int64_t x = 0; x < cw; ++x) {
                        const Where wy = lumaAt(s.layout, x, y);
                        // Pixels of one group read the same U and V sample, with no interpolation
                        // between neighbouring groups.
                        const Where wu = chromaAt(s.layout, x / s.groupW, y / s.groupH, 0);
                        const Where wv = chromaAt(s.layout, x / s.groupW, y / s.groupH, 1);
                        const int64_t yy = src[wy.plane].at(wy.row, wy.col), u = src[wu.plane].at(wu.row, wu.col),
                                      v = src[wv.plane].at(wv.row, wv.col);
                        uint8_t* d = &want.at(y, 3 * x);
                        // The terms are summed at 2^15 scale and rounded once, then clamped. With
                        // u = v = 128 each channel equals the luma. With Y = 0, U = 255, V = 128,
                        // blue is 225 while green falls to -44 and is held at 0.
                        d[2] = static_cast<uint8_t>(limit(floorShift(yy * 32768 + 45941 * (v - 128) + 16384, 15)));
                        d[1] = static_cast<uint8_t>(limit(floorShift(yy * 32768 - 11277 * (u - 128) - 23401 * (v - 128) + 16384, 15)));
                        d[0] = static_cast<uint8_t>(limit(floorShift(yy * 32768 + 58065 * (u - 128) + 16384, 15)));
                    }
                conv[li].decode(src, got.origin(), got.pitch, w, h);
                ASSERT_EQ(got.bytes, want.bytes) << s.name << " " << w << "x" << h;
            }
    }
}

TEST(AfmImgCvt, PackedPairsDecodeIntoTheirOwnBuffer)
{
    // Images of odd widths whose packed rows start the BGR rows: walking back
    // from the last pair reads every pair before the wider output reaches it.
    std::mt19937 rng(9);
    const std::vector<Pair> conv = converters();
    for (int64_t w : {9, 1031})
        for (size_t li : {1, 2, 3, 4}) {
            // An odd width has one pixel without a pair: for w = 9 the 16 packed bytes become 24
            // bytes of BGR, and the last 3 of the 27 must stay as they were.
            const int64_t h = 3, packedBytes = 4 * (w / 2), bgrBytes = 3 * w;
            std::vector<Plane> packed = planesFor(kSpecs[li].layout, w, h, false);
            for (auto& b : packed[0].bytes)
                b = static_cast<uint8_t>(rng());
            Plane apart = makePlane(bgrBytes, h, false);
            conv[li].decode(packed, apart.origin(), apart.pitch, w, h);
            // The same bytes in one buffer with room for the BGR rows.
            std::vector<Plane> shared{makePlane(bgrBytes, h, false)};
            for (int64_t r = 0; r < h; ++r)
                std::copy_n(&packed[0].at(r, 0), packedBytes, &shared[0].at(r, 0));
            const std::vector<uint8_t> before = shared[0].bytes;
            // Source and destination start at the same byte. Pair i is read from byte 4i and
            // written from byte 6i, so going backwards never overwrites a lower pair; going
            // forwards, pair 0 would write bytes 0 to 5 and spoil pair 1 at byte 4.
            conv[li].decode(shared, shared[0].origin(), shared[0].pitch, w, h);
            for (int64_t r = 0; r < h; ++r) {
                // Decoding into a separate buffer gives the reference. The leftover pixel is
                // excluded here and its first byte is checked against the earlier contents below.
                EXPECT_TRUE(std::equal(&apart.at(r, 0), &apart.at(r, 0) + bgrBytes - 3, &shared[0].at(r, 0)))
                    << kSpecs[li].name << " " << w << " row " << r;
                EXPECT_EQ(shared[0].at(r, bgrBytes - 3), before[r * shared[0].pitch + bgrBytes - 3]) << kSpecs[li].name;
            }
        }
}

TEST(AfmImgCvt, ByteExchangeAndTheRedFirstLuma)
{
    std::mt19937 rng(5);
    for (int64_t w : kWidths)
        for (int64_t h : kHeights) {
            Plane src = randomBgr(rng, w, h, w % 2 == 1);
            Plane rgb = makePlane(3 * w, h, h == 2), back = makePlane(3 * w, h, false);
            Plane luma = makePlane(w, h, h == 3);
            Plane wantLuma = luma, wantRgb = rgb;
            afmBGRIMG2RGB(src.origin(), src.pitch, rgb.origin(), rgb.pitch, w, h);
            afmRGBIMG2BGR(rgb.origin(), rgb.pitch, back.origin(), back.pitch, w, h);
            afmBGRIMG2Y(src.origin(), src.pitch, luma.origin(), luma.pitch, w, h);
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x) {
                    const uint8_t* p = &src.at(y, 3 * x);
                    for (int c = 0; c < 3; ++c) {
                        wantRgb.at(y, 3 * x + c) = p[2 - c];
                        ASSERT_EQ(back.at(y, 3 * x + c), p[c]);
                    }
                    // The 9798 weight falls on the first byte here, whereas termsOf puts it on the
                    // third, so termsOf cannot supply this expectation.
                    wantLuma.at(y, x) = static_cast<uint8_t>(floorShift(9798 * p[0] + 19235 * p[1] + 3736 * p[2] + 16384, 15));
                }
            ASSERT_EQ(rgb.bytes, wantRgb.bytes) << w << "x" << h;
            ASSERT_EQ(luma.bytes, wantLuma.bytes) << w << "x" << h;
        }
    // A fixed case that tells the byte orders apart: 255 in the first byte gives (9798 * 255 +
    // 16384) >> 15 = 76, while the weight 3736 would give 29.
    const uint8_t red[3] = {255, 0, 0};
    uint8_t y = 0;
    afmBGRIMG2Y(red, 3, &y, 1, 1, 1);
    EXPECT_EQ(y, 76);
}

TEST(AfmImgCvt, EmptyAndTooSmallImagesWriteNothing)
{
    std::mt19937 rng(1);
    Plane src = randomBgr(rng, 7, 3, false);
    const std::vector<Pair> conv = converters();
    for (size_t li = 0; li < conv.size(); ++li) {
        const Spec& s = kSpecs[li];
        // Only the first pair needs its type spelled out; the rest follow from it. The buffers are
        // made for 7x3 whatever size is passed, so a converter that mishandled a zero or negative
        // size would leave visible bytes behind.
        for (auto [w, h] : {std::pair<int64_t, int64_t>{0, 3}, {7, 0}, {-2, 3}, {7, -1}}) {
            std::vector<Plane> planes = planesFor(s.layout, 7, 3, false);
            const std::vector<Plane> before = planes;
            conv[li].encode(src.origin(), src.pitch, planes, w, h);
            for (size_t p = 0; p < planes.size(); ++p)
                EXPECT_EQ(planes[p].bytes, before[p].bytes) << s.name << " " << w << "x" << h;
            Plane out = makePlane(21, 3, false);
            conv[li].decode(planes, out.origin(), out.pitch, w, h);
            EXPECT_EQ(out.bytes, makePlane(21, 3, false).bytes) << s.name << " " << w << "x" << h;
        }
    }
}
