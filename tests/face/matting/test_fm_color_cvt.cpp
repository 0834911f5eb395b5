// The matting's colour converters against a Q15 formula written out here
// (64-bit floor arithmetic), OpenCV's YCrCb, and guard bytes around every
// converted row.

#include "face/matting/FMColorCvt.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Rounds towards minus infinity for either sign without right-shifting a negative number: the
// magnitude is divided rounding up, then negated. With s = 15, v = -1 gives -((1 + 32767) >> 15) =
// -1, where a truncating division would give 0.
int64_t floorShift(int64_t v, int s) { return v >= 0 ? v >> s : -((-v + (int64_t{1} << s) - 1) >> s); }
// The comparison is made in 64 bits and the narrowing to int comes after it, so a large term
// saturates instead of wrapping.
int clampTo(int64_t v, int lo, int hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); }

// The chroma terms before rounding, and the bytes.
struct Ref
{
    // y is already a rounded byte value, while ut and vt stay in Q15, signed and centred on 0.
    // They are kept unrounded because some layouts add the terms of several pixels first and round
    // once.
    int64_t y, ut, vt;
    // Adding 16384, half of 1 << 15, rounds to nearest before the clamp, and the offset 128 then
    // makes a byte. Pure red has vt = 4177927, which rounds to 128; the clamp brings it to 127, so
    // V is 255 and not 256.
    int u() const { return clampTo(floorShift(ut + 16384, 15), -128, 127) + 128; }
    int v() const { return clampTo(floorShift(vt + 16384, 15), -128, 127) + 128; }
};

Ref forward(int b, int g, int r)
{
    // The weights add up to 32769, one more than 1 << 15. White still fits a byte: 255 * 32769 +
    // 16384 = 8372479, and shifted by 15 that is 255.
    const int64_t s = 9798LL * r + 19235LL * g + 3736LL * b;
    // Luma with 7 fraction bits, the same scale as 128 * b and 128 * r below. For white it is
    // 32640 = 128 * 255, so both differences are 0 and the chroma bytes are exactly 128.
    const int64_t l = floorShift(s, 8);
    // A difference with 7 fraction bits times a Q15 factor has 22, so the shift by 7 returns to
    // Q15. The differences can be negative, hence floorShift: for pure red, (0 - 9759) * 18492
    // gives ut = -1409871, which rounds to -43, byte 85.
    return {floorShift(s + 16384, 15), floorShift((128 * b - l) * 18492, 7), floorShift((128 * r - l) * 23372, 7)};
}

std::array<int, 3> inverse(int y, int u, int v)
{
    // Luma is scaled to Q15 so that it adds directly to the chroma products; each channel is
    // rounded once, at the end, and clamped to a byte. The result is in the order B, G, R.
    const int64_t yy = 32768LL * y;
    u -= 128;
    v -= 128;
    return {clampTo(floorShift(yy + 58065LL * u + 16384, 15), 0, 255),
            clampTo(floorShift(yy - 11277LL * u - 23401LL * v + 16384, 15), 0, 255),
            clampTo(floorShift(yy + 45941LL * v + 16384, 15), 0, 255)};
}

} // namespace

// Fixed triples pin down exact bytes independently of forward() and inverse(), so a mistake shared
// by the converters and those two helpers would still show here.
TEST(FmColorCvt, TheCallersColours)
{
    // bgr is the input, yuv the expected forward result, and back what that yuv must convert to.
    // back may differ from bgr: red becomes (76, 85, 255), and 76 + 45941 * 127 / 32768 is about
    // 254.05, so R returns as 254.
    struct Colour
    {
        uint8_t bgr[3];
        uint8_t yuv[3];
        uint8_t back[3];
    };
    const Colour colours[] = {
        {{255, 255, 255}, {255, 128, 128}, {255, 255, 255}}, {{0, 0, 0}, {0, 128, 128}, {0, 0, 0}},
        {{128, 128, 128}, {128, 128, 128}, {128, 128, 128}}, {{0, 0, 255}, {76, 85, 255}, {0, 0, 254}},
        {{255, 0, 0}, {29, 255, 107}, {254, 0, 0}},
    };
    for (const Colour& c : colours) {
        uint8_t yuv[3], back[3];
        FM_BGRIMG2YUV(c.bgr, 3, yuv, 3, 1, 1);
        FM_YUVIMG2BGR(yuv, 3, back, 3, 1, 1);
        // The bytes are cast to int for the message because a stream prints uint8_t as a
        // character.
        EXPECT_EQ(std::memcmp(yuv, c.yuv, 3), 0) << int(yuv[0]) << " " << int(yuv[1]) << " " << int(yuv[2]);
        EXPECT_EQ(std::memcmp(back, c.back, 3), 0) << int(back[0]) << " " << int(back[1]) << " " << int(back[2]);
    }
    // Inputs off the forward path. Y = U = V = 0 puts both chroma terms at -128: green gets (11277
    // + 23401) * 128 / 32768, about 135.46, so 135, while blue and red go negative and clamp to 0.
    // Y = 16 with neutral chroma must stay 16, since luma uses the full range with no offset.
    const uint8_t yuv0[3] = {0, 0, 0}, yuv16[3] = {16, 128, 128};
    uint8_t out[3];
    FM_YUVIMG2BGR(yuv0, 3, out, 3, 1, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 135);
    EXPECT_EQ(out[2], 0);
    FM_YUVIMG2BGR(yuv16, 3, out, 3, 1, 1);
    EXPECT_EQ(out[1], 16);

    // A red and a blue pixel share one chroma pair. U is (85 + 255 + 1) >> 1 = 170 and V is (255 +
    // 107 + 1) >> 1 = 181. On the way back both pixels use that mean, so neither original colour
    // returns, and the second pixel's green clamps to 0.
    const uint8_t pair[6] = {0, 0, 255, 255, 0, 0};
    uint8_t yuyv[4], bgr[6];
    FM_BGRIMG2YUYV(pair, 6, yuyv, 4, 2, 1);
    // The parentheses around the braced vector keep its commas from splitting the macro's
    // arguments.
    EXPECT_EQ(std::vector<int>(yuyv, yuyv + 4), (std::vector<int>{76, 170, 29, 181}));
    FM_YUYVIMG2BGR(yuyv, 4, bgr, 6, 2, 1);
    EXPECT_EQ(std::vector<int>(bgr, bgr + 6), (std::vector<int>{150, 24, 150, 103, 0, 103}));

    uint32_t word = 0;
    // The packed words hold R, G, B and Y, U, V from the high byte down. The result is expected
    // both as the return value and through the pointer; the call back to RGB passes a null pointer
    // and relies on the return value alone.
    EXPECT_EQ(FM_RGB2YUV(0xFF0000, &word), (76u << 16) | (85u << 8) | 255u);
    EXPECT_EQ(word, (76u << 16) | (85u << 8) | 255u);
    EXPECT_EQ(FM_YUV2RGB(word, nullptr), 0xFE0000u);
    uint8_t y = 0;
    EXPECT_EQ(FM_RGB2Y(255, 0, 0, &y), 76);
}

TEST(FmColorCvt, EveryColourMatchesTheFormulaAndOpenCv)
{
    // 4096 * 4096 is 2^24, one pixel for each 24-bit colour, so the comparison below is exhaustive
    // and not a sample.
    const int side = 4096;
    cv::Mat bgr(side, side, CV_8UC3);
    for (int i = 0; i < side * side; ++i) {
        uint8_t* p = bgr.data + 3 * static_cast<size_t>(i);
        // The pixel's index is its colour: the low byte is B, the next G, the third R. A failure
        // message that prints i therefore names the colour, for example i = 0xFF0000 is pure red.
        p[0] = static_cast<uint8_t>(i), p[1] = static_cast<uint8_t>(i >> 8), p[2] = static_cast<uint8_t>(i >> 16);
    }
    cv::Mat yuv(side, side, CV_8UC3), back(side, side, CV_8UC3), ycrcb;
    FM_BGRIMG2YUV(bgr.data, static_cast<uint32_t>(bgr.step), yuv.data, static_cast<uint32_t>(yuv.step), side, side);
    // The same bytes read as Y, U, V: every YUV triple back to BGR.
    FM_YUVIMG2BGR(bgr.data, static_cast<uint32_t>(bgr.step), back.data, static_cast<uint32_t>(back.step), side, side);
    cv::cvtColor(bgr, ycrcb, cv::COLOR_BGR2YCrCb);
    int worst = 0;
    for (int i = 0; i < side * side; ++i) {
        const uint8_t* c = bgr.data + 3 * static_cast<size_t>(i);
        const uint8_t* o = yuv.data + 3 * static_cast<size_t>(i);
        const Ref ref = forward(c[0], c[1], c[2]);
        // ASSERT stops at the first wrong colour; with EXPECT a broken formula could print
        // millions of failures.
        ASSERT_EQ(o[0], ref.y) << i;
        ASSERT_EQ(o[1], ref.u()) << i;
        ASSERT_EQ(o[2], ref.v()) << i;
        const uint8_t* cv = ycrcb.data + 3 * static_cast<size_t>(i);
        // OpenCV stores Y, Cr, Cb, so its third byte is compared with U and its second with V.
        // Only the largest difference is kept, and it is checked once after the loop.
        worst = std::max({worst, std::abs(o[0] - cv[0]), std::abs(o[1] - cv[2]), std::abs(o[2] - cv[1])});
        // The backward call above read the same BGR buffer as Y, U, V, so c is passed here in that
        // meaning. This also covers triples that no BGR colour produces, where the clamps matter.
        const std::array<int, 3> inv = inverse(c[0], c[1], c[2]);
        const uint8_t* b = back.data + 3 * static_cast<size_t>(i);
        ASSERT_EQ(b[0], inv[0]) << i;
        ASSERT_EQ(b[1], inv[1]) << i;
        ASSERT_EQ(b[2], inv[2]) << i;
    }
    EXPECT_LE(worst, 1);
}

namespace {

// Both the fresh planes and the expected planes start from this value, so a byte that a converter
// must leave alone compares equal.
constexpr uint8_t kGuard = 0xCD;

// A plane with guard bytes after each row's used bytes and after the last row.
struct Plane
{
    int used, pitch, rows;
    std::vector<uint8_t> bytes;
    // Five extra bytes per row catch writes past a row's end and make the pitch differ from the
    // width, so a converter that ignores the pitch puts its second row in the wrong place.
    Plane(int usedBytes, int rowCount) : used(usedBytes), pitch(usedBytes + 5), rows(rowCount)
    {
        // The 16 bytes after the last row catch a write that runs beyond the whole plane.
        bytes.assign(static_cast<size_t>(pitch) * rows + 16, kGuard);
    }
    uint8_t* row(int y) { return bytes.data() + static_cast<size_t>(y) * pitch; }
    void fill(std::mt19937& rng)
    {
        // Only the used bytes receive random values; the padding and the tail keep the guard
        // value.
        for (int y = 0; y < rows; ++y)
            for (int i = 0; i < used; ++i)
                row(y)[i] = static_cast<uint8_t>(rng());
    }
    // The guard bytes after `written` bytes of each row are intact.
    bool guardsHold(int written)
    {
        // `written` may be less than `used`, in which case the unused part of the row must still
        // hold the guard as well. With 0 the whole plane must be untouched, so this suits a plane
        // that was never filled.
        for (int y = 0; y < rows; ++y)
            for (int i = written; i < pitch; ++i)
                if (row(y)[i] != kGuard)
                    return false;
        for (size_t i = static_cast<size_t>(pitch) * rows; i < bytes.size(); ++i)
            if (bytes[i] != kGuard)
                return false;
        return true;
    }
};

using Bytes = std::vector<std::vector<uint8_t>>;

} // namespace

// Each BGR-to-layout converter against the rules built from the formula,
// on odd widths and heights with guard bytes after every row.
TEST(FmColorCvt, EveryForwardLayoutHoldsItsRuleAndItsBounds)
{
    struct Layout
    {
        const char* name;
        int planes;
        // Written bytes per row and rows of plane p for a w x h image.
        std::function<std::array<int, 2>(int p, int w, int h)> extent;
        // Fills the expected planes from the BGR rows.
        std::function<void(const std::vector<Ref>&, const uint8_t* bgr, int w, int h, Bytes&, const int* pitch)> expect;
        // Adapts a converter to one common call, so that the loop at the end can treat packed and
        // planar layouts alike.
        std::function<void(const uint8_t*, uint32_t, Plane*, int w, int h)> run;
    };
    auto packed = [](void (*f)(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t, uint32_t)) {
        return [f](const uint8_t* s, uint32_t sp, Plane* d, int w, int h) {
            f(s, sp, d[0].row(0), static_cast<uint32_t>(d[0].pitch), w, h);
        };
    };
    // Three pointers and pitches are always passed, even for two-plane layouts, so the caller must
    // supply three planes.
    auto planar = [](void (*f)(const uint8_t*, uint32_t, uint8_t* const*, const int32_t*, uint32_t, uint32_t)) {
        return [f](const uint8_t* s, uint32_t sp, Plane* d, int w, int h) {
            uint8_t* planes[3] = {d[0].row(0), d[1].row(0), d[2].row(0)};
            const int32_t pitches[3] = {d[0].pitch, d[1].pitch, d[2].pitch};
            f(s, sp, planes, pitches, w, h);
        };
    };
    // Pairs: Y0, U, Y1, V at the given offsets; chroma the rounded pair mean.
    auto pairs = [](int oy0, int ou, int oy1, int ov) {
        // w / 2 drops an odd last column, whose bytes must remain guards. The means are taken from
        // the rounded and clamped bytes, not from the Q15 terms.
        return [=](const std::vector<Ref>& ref, const uint8_t*, int w, int h, Bytes& out, const int* pitch) {
            for (int y = 0; y < h; ++y)
                for (int k = 0; k < w / 2; ++k) {
                    const Ref& a = ref[y * w + 2 * k];
                    const Ref& b = ref[y * w + 2 * k + 1];
                    uint8_t* q = out[0].data() + y * pitch[0] + 4 * k;
                    q[oy0] = a.y, q[oy1] = b.y;
                    q[ou] = (a.u() + b.u() + 1) >> 1, q[ov] = (a.v() + b.v() + 1) >> 1;
                }
        };
    };
    // Width 17 gives 8 pairs and so 32 bytes, with the guards starting straight after them.
    auto pairExtent = [](int p, int w, int h) { return std::array<int, 2>{p == 0 ? 4 * (w / 2) : 0, h}; };
    // 4:2:0 and 4:2:2 planes: Y, then chroma per unit.
    auto sub = [](bool halfRows, int mode, bool interleaved, bool vFirst) {
        return [=](const std::vector<Ref>& ref, const uint8_t*, int w, int h, Bytes& out, const int* pitch) {
            // Odd columns are dropped in both families, an odd last row only where chroma is
            // halved vertically.
            const int ew = w & ~1, eh = halfRows ? h & ~1 : h;
            if (halfRows && eh == 0)
                return;
            for (int y = 0; y < eh; ++y)
                for (int x = 0; x < ew; ++x)
                    out[0][y * pitch[0] + x] = static_cast<uint8_t>(ref[y * w + x].y);
            const int ry = halfRows ? 2 : 1;
            for (int cy = 0; cy < eh / ry; ++cy)
                for (int k = 0; k < ew / 2; ++k) {
                    // Both kinds of sum are gathered over the unit of 2 x ry pixels: tu and tv of
                    // the Q15 terms, bu and bv of the rounded bytes. The mode then picks one.
                    int64_t tu = 0, tv = 0, bu = 0, bv = 0;
                    for (int dy = 0; dy < ry; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            const Ref& r = ref[(cy * ry + dy) * w + 2 * k + dx];
                            tu += r.ut, tv += r.vt, bu += r.u(), bv += r.v();
                        }
                    int u, v;
                    // Mode 0 averages two bytes and mode 2 four bytes. Mode 1 adds four Q15 terms,
                    // so it shifts by 17 with half of that, 65536, and rounds once. They can
                    // differ: terms of 0.4, 0.4, 0.4 and 1.0 average 0.55, so mode 1 gives 129,
                    // while the bytes 128, 128, 128, 129 give (513 + 2) >> 2 = 128.
                    if (mode == 0)
                        u = static_cast<int>((bu + 1) >> 1), v = static_cast<int>((bv + 1) >> 1);
                    else if (mode == 1)
                        u = clampTo(floorShift(tu + 65536, 17), -128, 127) + 128,
                        v = clampTo(floorShift(tv + 65536, 17), -128, 127) + 128;
                    else
                        u = static_cast<int>((bu + 2) >> 2), v = static_cast<int>((bv + 2) >> 2);
                    if (interleaved) {
                        out[1][cy * pitch[1] + 2 * k + (vFirst ? 1 : 0)] = static_cast<uint8_t>(u);
                        out[1][cy * pitch[1] + 2 * k + (vFirst ? 0 : 1)] = static_cast<uint8_t>(v);
                    } else {
                        out[1][cy * pitch[1] + k] = static_cast<uint8_t>(u);
                        out[2][cy * pitch[2] + k] = static_cast<uint8_t>(v);
                    }
                }
        };
    };
    auto subExtent = [](bool halfRows, bool interleaved) {
        return [=](int p, int w, int h) {
            const int ew = w & ~1, eh = halfRows ? h & ~1 : h;
            if (halfRows && h < 2)
                return std::array<int, 2>{0, halfRows ? h / 2 + 1 : h};
            // The luma plane keeps all h rows although 4:2:0 converts an even number, so the odd
            // last row is present and is checked to stay untouched.
            if (p == 0)
                return std::array<int, 2>{ew, h};
            // Interleaved layouts have no third plane; this is a placeholder that gives the planar
            // adapter a valid address.
            if (p == 2 && interleaved)
                return std::array<int, 2>{0, 1};
            return std::array<int, 2>{interleaved ? ew : ew / 2, halfRows ? eh / 2 : h};
        };
    };
    const Layout layouts[] = {
        {"YUV", 1, [](int p, int w, int h) { return std::array<int, 2>{p == 0 ? 3 * w : 0, h}; },
         [](const std::vector<Ref>& ref, const uint8_t*, int w, int h, Bytes& out, const int* pitch) {
             for (int i = 0; i < w * h; ++i) {
                 uint8_t* q = out[0].data() + (i / w) * pitch[0] + 3 * (i % w);
                 q[0] = static_cast<uint8_t>(ref[i].y), q[1] = ref[i].u(), q[2] = ref[i].v();
             }
         },
         packed(FM_BGRIMG2YUV)},
        {"Y", 1, [](int p, int w, int h) { return std::array<int, 2>{p == 0 ? w : 0, h}; },
         [](const std::vector<Ref>& ref, const uint8_t*, int w, int h, Bytes& out, const int* pitch) {
             for (int i = 0; i < w * h; ++i)
                 out[0][(i / w) * pitch[0] + i % w] = static_cast<uint8_t>(ref[i].y);
         },
         packed(FM_BGRIMG2Y)},
        {"YUYV", 1, pairExtent, pairs(0, 1, 2, 3), packed(FM_BGRIMG2YUYV)},
        {"UYVY", 1, pairExtent, pairs(1, 0, 3, 2), packed(FM_BGRIMG2UYVY)},
        {"Y1VY0U", 1, pairExtent, pairs(2, 3, 0, 1), packed(FM_BGRIMG2Y1VY0U)},
        {"YYUV", 1, pairExtent, pairs(0, 2, 1, 3), packed(FM_BGRIMG2YYUV)},
        {"Y8U4V4", 1, [](int p, int w, int h) { return std::array<int, 2>{p == 0 ? 16 * (w / 8) : 0, h}; },
         [](const std::vector<Ref>& ref, const uint8_t*, int w, int h, Bytes& out, const int* pitch) {
             for (int y = 0; y < h; ++y)
                 for (int g = 0; g < w / 8; ++g)
                     for (int k = 0; k < 4; ++k) {
                         // Each group of 8 pixels takes 16 bytes: 8 of Y, then 4 of U and 4 of V,
                         // one for each pair.
                         const Ref& a = ref[y * w + 8 * g + 2 * k];
                         const Ref& b = ref[y * w + 8 * g + 2 * k + 1];
                         uint8_t* q = out[0].data() + y * pitch[0] + 16 * g;
                         q[2 * k] = static_cast<uint8_t>(a.y), q[2 * k + 1] = static_cast<uint8_t>(b.y);
                         // Unlike the packed pairs above, this adds the two Q15 terms and rounds
                         // once, with a shift of 16 and 32768 as its half.
                         q[8 + k] = static_cast<uint8_t>(clampTo(floorShift(a.ut + b.ut + 32768, 16), -128, 127) + 128);
                         q[12 + k] = static_cast<uint8_t>(clampTo(floorShift(a.vt + b.vt + 32768, 16), -128, 127) + 128);
                     }
         },
         packed(FM_BGRIMG2Y8U4V4)},
        {"RGB565", 1, [](int p, int w, int h) { return std::array<int, 2>{p == 0 ? 2 * w : 0, h}; },
         [](const std::vector<Ref>&, const uint8_t* bgr, int w, int h, Bytes& out, const int* pitch) {
             for (int i = 0; i < w * h; ++i) {
                 const uint8_t* c = bgr + (i / w) * (3 * w + 1) + 3 * (i % w);
                 // The low bits of each channel are cut off, not rounded, and the word is stored
                 // low byte first. B 255, G 0, R 255 gives 0xF81F, stored as 1F F8.
                 const int word = ((c[2] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[0] >> 3);
                 out[0][(i / w) * pitch[0] + 2 * (i % w)] = static_cast<uint8_t>(word);
                 out[0][(i / w) * pitch[0] + 2 * (i % w) + 1] = static_cast<uint8_t>(word >> 8);
             }
         },
         packed(FM_BGRIMG2RGB565)},
        {"RGB", 1, [](int p, int w, int h) { return std::array<int, 2>{p == 0 ? 3 * w : 0, h}; },
         [](const std::vector<Ref>&, const uint8_t* bgr, int w, int h, Bytes& out, const int* pitch) {
             for (int i = 0; i < w * h; ++i)
                 for (int c = 0; c < 3; ++c)
                     out[0][(i / w) * pitch[0] + 3 * (i % w) + c] = bgr[(i / w) * (3 * w + 1) + 3 * (i % w) + 2 - c];
         },
         packed(FM_BGRIMG2RGB)},
        {"420LP", 2, subExtent(true, true), sub(true, 1, true, false), planar(FM_BGRIMG2YUV420LP)},
        {"420VU", 2, subExtent(true, true), sub(true, 1, true, true), planar(FM_BGRIMG2YUV420VU)},
        {"422LP", 2, subExtent(false, true), sub(false, 0, true, false), planar(FM_BGRIMG2YUV422LP)},
        {"422Planar", 3, subExtent(false, false), sub(false, 0, false, false), planar(FM_BGRIMG2YUV422Planar)},
        {"420Planar", 3, subExtent(true, false), sub(true, 2, false, false), planar(FM_BGRIMG2YUV420Planar)},
        {"444Planar", 3,
         [](int, int w, int h) { return std::array<int, 2>{w, h}; },
         [](const std::vector<Ref>& ref, const uint8_t*, int w, int h, Bytes& out, const int* pitch) {
             for (int i = 0; i < w * h; ++i) {
                 out[0][(i / w) * pitch[0] + i % w] = static_cast<uint8_t>(ref[i].y);
                 out[1][(i / w) * pitch[1] + i % w] = static_cast<uint8_t>(ref[i].u());
                 out[2][(i / w) * pitch[2] + i % w] = static_cast<uint8_t>(ref[i].v());
             }
         },
         planar(FM_BGRIMG2YUV444Planar)},
    };
    std::mt19937 rng(11);
    // The sizes cover an odd width and height, an exact multiple of 8, a single row, where 4:2:0
    // must write nothing, and a single column, where the layouts built on pairs must write no
    // pixels.
    for (const Layout& l : layouts)
        for (auto [w, h] : {std::pair<int, int>{17, 5}, {16, 4}, {9, 1}, {1, 3}}) {
            // The source pitch of 3 * w + 1 leaves one padding byte per row, so reading the rows
            // as if they were contiguous gives wrong colours. The expectations that read bgr
            // directly use the same pitch.
            std::vector<uint8_t> bgr(static_cast<size_t>(3 * w + 1) * h);
            for (auto& b : bgr)
                b = static_cast<uint8_t>(rng());
            std::vector<Ref> ref;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* c = bgr.data() + y * (3 * w + 1) + 3 * x;
                    ref.push_back(forward(c[0], c[1], c[2]));
                }
            std::vector<Plane> planes;
            for (int p = 0; p < 3; ++p) {
                const std::array<int, 2> e = l.extent(p, w, h);
                // At least one byte and one row, so that row(0) is a real address even where
                // nothing may be written.
                planes.emplace_back(std::max(e[0], 1), std::max(e[1], 1));
            }
            l.run(bgr.data(), static_cast<uint32_t>(3 * w + 1), planes.data(), w, h);
            Bytes expected;
            int pitch[3];
            for (int p = 0; p < 3; ++p) {
                // The copy is there for its size alone; the contents are replaced by guards just
                // below.
                expected.push_back(planes[p].bytes);
                pitch[p] = planes[p].pitch;
                // Untouched bytes stay guards: start the expectation from them.
                std::fill(expected.back().begin(), expected.back().end(), kGuard);
            }
            l.expect(ref, bgr.data(), w, h, expected, pitch);
            // Whole buffers are compared, padding and tail included, so one check covers both the
            // converted values and the bounds. Planes the layout does not use are left out.
            for (int p = 0; p < l.planes; ++p)
                EXPECT_EQ(planes[p].bytes, expected[p]) << l.name << " " << w << "x" << h << " plane " << p;
        }
}

// Each layout-to-BGR converter against the inverse formula with replicated
// chroma, with guard bytes; the packed 4:2:2 ones also in place.
TEST(FmColorCvt, EveryInverseLayoutHoldsItsRuleAndItsBounds)
{
    struct Layout
    {
        const char* name;
        int planes;
        // Source plane extents (bytes, rows) and the Y, U, V of pixel (x, y).
        std::function<std::array<int, 2>(int p, int w, int h)> extent;
        // Models the layout on its own: it picks the bytes that belong to a pixel, and inverse()
        // turns them into the expected colour. Pixels that share chroma get the same U and V, with
        // no interpolation.
        std::function<std::array<int, 3>(Plane*, int x, int y)> sample;
        std::function<void(Plane*, uint8_t*, uint32_t, int w, int h)> run;
        int unitW, unitH;   // converted width and height are multiples
        bool packed422;
    };
    auto fromPacked = [](void (*f)(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t, uint32_t)) {
        return [f](Plane* s, uint8_t* d, uint32_t dp, int w, int h) {
            f(s[0].row(0), static_cast<uint32_t>(s[0].pitch), d, dp, w, h);
        };
    };
    auto fromPlanes = [](void (*f)(const uint8_t* const*, const int32_t*, uint8_t*, uint32_t, uint32_t, uint32_t)) {
        return [f](Plane* s, uint8_t* d, uint32_t dp, int w, int h) {
            const uint8_t* planes[3] = {s[0].row(0), s[1].row(0), s[2].row(0)};
            const int32_t pitches[3] = {s[0].pitch, s[1].pitch, s[2].pitch};
            f(planes, pitches, d, dp, w, h);
        };
    };
    auto pairs = [](int oy0, int ou, int oy1, int ov) {
        return [=](Plane* s, int x, int y) {
            // The four bytes serve pixels x and x + 1 for even x; the parity of x chooses the luma
            // byte.
            const uint8_t* q = s[0].row(y) + 4 * (x / 2);
            return std::array<int, 3>{q[x % 2 ? oy1 : oy0], q[ou], q[ov]};
        };
    };
    // The extra 4 bytes hold random values after the last full pair. An odd last column has no
    // complete pair to convert and must not appear in the output.
    auto pairExtent = [](int p, int w, int h) { return std::array<int, 2>{p == 0 ? 4 * (w / 2) + 4 : 1, h}; };
    auto semi = [](bool halfRows, bool vFirst) {
        return [=](Plane* s, int x, int y) {
            const uint8_t* c = s[1].row(halfRows ? y / 2 : y) + 2 * (x / 2);
            return std::array<int, 3>{s[0].row(y)[x], c[vFirst ? 1 : 0], c[vFirst ? 0 : 1]};
        };
    };
    auto separate = [](bool halfRows, bool halfCols) {
        return [=](Plane* s, int x, int y) {
            const int cy = halfRows ? y / 2 : y, cx = halfCols ? x / 2 : x;
            return std::array<int, 3>{s[0].row(y)[x], s[1].row(cy)[cx], s[2].row(cy)[cx]};
        };
    };
    auto planeExtent = [](bool halfRows, bool interleaved, bool halfCols) {
        return [=](int p, int w, int h) {
            if (p == 0)
                return std::array<int, 2>{w, h};
            // Interleaved chroma needs two bytes per pixel pair and separate chroma one: width 17
            // gives 16 or 8.
            const int cw = halfCols ? (interleaved ? 2 * (w / 2) : w / 2) : w;
            return std::array<int, 2>{std::max(cw, 1), std::max(halfRows ? h / 2 : h, 1)};
        };
    };
    const Layout layouts[] = {
        {"YUV", 1, [](int p, int w, int h) { return std::array<int, 2>{p == 0 ? 3 * w : 1, h}; },
         [](Plane* s, int x, int y) {
             const uint8_t* q = s[0].row(y) + 3 * x;
             return std::array<int, 3>{q[0], q[1], q[2]};
         },
         fromPacked(FM_YUVIMG2BGR), 1, 1, false},
        {"YUYV", 1, pairExtent, pairs(0, 1, 2, 3), fromPacked(FM_YUYVIMG2BGR), 2, 1, true},
        {"UYVY", 1, pairExtent, pairs(1, 0, 3, 2), fromPacked(FM_UYVYIMG2BGR), 2, 1, true},
        {"Y1VY0U", 1, pairExtent, pairs(2, 3, 0, 1), fromPacked(FM_Y1VY0UIMG2BGR), 2, 1, true},
        {"YYUV", 1, pairExtent, pairs(0, 2, 1, 3), fromPacked(FM_YYUVIMG2BGR), 2, 1, true},
        {"Y8U4V4", 1, [](int p, int w, int h) { return std::array<int, 2>{p == 0 ? 16 * (w / 8) + 1 : 1, h}; },
         [](Plane* s, int x, int y) {
             const uint8_t* q = s[0].row(y) + 16 * (x / 8);
             // For x % 8 = 5 this reads Y at offset 5, U at 10 and V at 14, as pixels 4 and 5
             // share the third chroma pair.
             return std::array<int, 3>{q[x % 8], q[8 + (x % 8) / 2], q[12 + (x % 8) / 2]};
         },
         fromPacked(FM_Y8U4V4IMG2BGR), 8, 1, false},
        {"420LP", 2, planeExtent(true, true, true), semi(true, false), fromPlanes(FM_YUV420LPIMG2BGR), 2, 2, false},
        {"420VU", 2, planeExtent(true, true, true), semi(true, true), fromPlanes(FM_YUV420VUIMG2BGR), 2, 2, false},
        {"422LP", 2, planeExtent(false, true, true), semi(false, false), fromPlanes(FM_YUV422LPIMG2BGR), 2, 1, false},
        {"422Planar", 3, planeExtent(false, false, true), separate(false, true), fromPlanes(FM_YUV422PlanarIMG2BGR), 2,
         1, false},
        {"420Planar", 3, planeExtent(true, false, true), separate(true, true), fromPlanes(FM_YUV420PlanarIMG2BGR), 2, 2,
         false},
        {"444Planar", 3, planeExtent(false, false, false), separate(false, false),
         fromPlanes(FM_YUV444PlanarIMG2BGR), 1, 1, false},
    };
    std::mt19937 rng(5);
    for (const Layout& l : layouts)
        for (auto [w, h] : {std::pair<int, int>{17, 5}, {16, 4}, {9, 1}}) {
            std::vector<Plane> src;
            for (int p = 0; p < 3; ++p) {
                const std::array<int, 2> e = l.extent(p, w, h);
                src.emplace_back(e[0], e[1]);
                src.back().fill(rng);
            }
            // The size is rounded down to whole units: 17 x 5 becomes 16 x 4 for 4:2:0 and 16 x 5
            // for Y8U4V4.
            const int cw = w / l.unitW * l.unitW, ch = h / l.unitH * l.unitH;
            Plane dst(3 * w, h);
            l.run(src.data(), dst.row(0), static_cast<uint32_t>(dst.pitch), w, h);
            // For 9 x 1 in 4:2:0 no row is converted, and the argument 0 then requires the whole
            // destination to be unchanged.
            EXPECT_TRUE(dst.guardsHold(ch > 0 ? 3 * cw : 0)) << l.name << " " << w << "x" << h;
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) {
                    const std::array<int, 3> s = l.sample(src.data(), x, y);
                    const std::array<int, 3> e = inverse(s[0], s[1], s[2]);
                    const uint8_t* d = dst.row(y) + 3 * x;
                    ASSERT_EQ((std::array<int, 3>{d[0], d[1], d[2]}), e) << l.name << " " << x << "," << y;
                }
            if (!l.packed422)
                continue;
            // In place: the BGR rows start at the source's first byte, pitch
            // 3 w + 5 >= the source's.
            Plane inPlace(3 * w, h);
            // The source rows are copied to the destination's pitch so that each row starts at the
            // same address in both roles.
            for (int y = 0; y < h; ++y)
                std::memcpy(inPlace.row(y), src[0].row(y), static_cast<size_t>(src[0].used));
            // A pair grows from 4 to 6 bytes, so output overtakes input: writing the first pair at
            // bytes 0 to 5 covers bytes 4 and 5 of the second pair. The converter must therefore
            // not overwrite bytes it has yet to read, and the result must equal the
            // separate-buffer one.
            l.run(&inPlace, inPlace.row(0), static_cast<uint32_t>(inPlace.pitch), w, h);
            for (int y = 0; y < h; ++y)
                EXPECT_EQ(std::memcmp(inPlace.row(y), dst.row(y), 3 * static_cast<size_t>(cw)), 0) << l.name << " " << y;
        }
}

TEST(FmColorCvt, Rgb565BackAndSwaps)
{
    // The low byte comes first, so the word is 0xF81F. The five-bit 31 expands to 31 << 3 = 248,
    // not 255, because the low bits are filled with zeros.
    const uint8_t word[2] = {0x1F, 0xF8};   // R 31, G 0, B 31
    uint8_t bgr[3];
    FM_RGB565IMG2BGR(word, 2, bgr, 3, 1, 1);
    EXPECT_EQ(bgr[0], 248);
    EXPECT_EQ(bgr[1], 0);
    EXPECT_EQ(bgr[2], 248);
    const uint8_t rgb[3] = {1, 2, 3};
    uint8_t out[3], word2[2];
    FM_RGBIMG2BGR(rgb, 3, out, 3, 1, 1);
    EXPECT_EQ(out[0], 3);
    FM_RGBIMG2RGB565(rgb, 3, word2, 2, 1, 1);
    // 1 >> 3, 2 >> 2 and 3 >> 3 are 0 for R, blue and red aside, only once green is counted in
    // steps of 4: 2 is below 4, and 1 and 3 are below 8.
    EXPECT_EQ(word2[0] | (word2[1] << 8), 0);   // all below one step
    // Nothing for a height of 1 in 4:2:0, and rows 0 to 3 of 5.
    std::vector<uint8_t> src(3 * 4 * 5, 200), y(4 * 5, 7), uv(4 * 2, 7);
    uint8_t* planes[2] = {y.data(), uv.data()};
    const int32_t pitches[2] = {4, 4};
    FM_BGRIMG2YUV420LP(src.data(), 12, planes, pitches, 4, 1);
    EXPECT_EQ(y[0], 7);
    // Five rows convert as two pairs, which is why uv holds just two rows. Row 3 gets the luma of
    // grey 200, and row 4 keeps its initial 7.
    FM_BGRIMG2YUV420LP(src.data(), 12, planes, pitches, 4, 5);
    EXPECT_EQ(y[3 * 4], 200);
    EXPECT_EQ(y[4 * 4], 7);
}
