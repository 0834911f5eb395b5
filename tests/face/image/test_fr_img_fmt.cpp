// Pixel-format conversion against the BT.601 fixed-point formulas written
// out with floor divisions, and against OpenCV's YCrCb; every converter on
// an odd-sized image with guard bytes around each plane.
#include "face/image/FRImgFmt.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Division that rounds towards minus infinity for positive b, as an arithmetic right shift does.
// Plain C++ division would turn -1 / 256 into 0, where this gives -1, and negative chroma terms
// would then differ from the fixed-point result.
int64_t fdiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int clamp255(int64_t v) { return static_cast<int>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The weights are in 1/32768 and add up to 32769. The excess is too small to matter: white gives
// 255 * 32769 + 16384, which still divides down to 255.
int refY(int r, int g, int b) { return static_cast<int>(fdiv(9798 * r + 19235 * g + 3736 * b + 16384, 32768)); }
// Luma scaled by 128 and floored without rounding. The chroma terms start from this finer value,
// not from the rounded luma of refY.
int64_t refLuma7(int r, int g, int b) { return fdiv(9798 * r + 19235 * g + 3736 * b, 256); }
// The result is an unrounded chroma difference in which 32768 stands for one step. Keeping it
// unrounded lets a caller sum several pixels before finishing, which some formats need.
int64_t refRawU(int r, int g, int b) { return fdiv((128 * b - refLuma7(r, g, b)) * 18492, 128); }
int64_t refRawV(int r, int g, int b) { return fdiv((128 * r - refLuma7(r, g, b)) * 23372, 128); }
// Rounds a raw chroma value, moves it to the centre 128 and clamps. For blue 17 on black the raw U
// is 278535, which rounds to 9 and gives 137.
int refFinish(int64_t c) { return clamp255(fdiv(c + 16384, 32768) + 128); }

struct Bgr
{
    int b, g, r;
};

// Chroma is centred on 128, and each channel is rounded once after its terms are combined.
// Rounding the terms separately could differ by one.
Bgr refBgr(int y, int u, int v)
{
    return {clamp255(fdiv(32768 * y + 58065 * (u - 128) + 16384, 32768)),
            clamp255(fdiv(32768 * y - 11277 * (u - 128) - 23401 * (v - 128) + 16384, 32768)),
            clamp255(fdiv(32768 * y + 45941 * (v - 128) + 16384, 32768))};
}

// Wraps the single-pixel converter. Input is packed as R, G, B from the high byte down, and the
// result as Y, U, V in the same way.
uint32_t yuvOf(int r, int g, int b)
{
    uint32_t out = 0;
    FRRGB2YUV(static_cast<uint32_t>(r << 16 | g << 8 | b), &out);
    return out;
}

uint32_t rgbOf(int y, int u, int v)
{
    uint32_t out = 0;
    FRYUV2RGB(static_cast<uint32_t>(y << 16 | u << 8 | v), &out);
    return out;
}

} // namespace

// Checks the image converter and the single-pixel converter over every 24-bit colour, so no
// rounding case is left to sampling. Mismatches are counted and tested once at the end, which
// avoids millions of assertion messages.
TEST(FRColour, EveryColourMatchesTheFormulaAndOpenCV)
{
    // All 2^24 colours as one 4096 x 4096 BGR image.
    cv::Mat bgr(4096, 4096, CV_8UC3);
    for (int i = 0; i < 1 << 24; ++i) {
        // A freshly allocated cv::Mat has no gaps between rows, so pixel i lies at byte 3 * i, and
        // the index itself spells the colour with blue in the low byte.
        uint8_t* p = bgr.data + 3 * static_cast<size_t>(i);
        p[0] = static_cast<uint8_t>(i);
        p[1] = static_cast<uint8_t>(i >> 8);
        p[2] = static_cast<uint8_t>(i >> 16);
    }
    cv::Mat yuv(4096, 4096, CV_8UC3);
    FRBGRIMG2YUV(bgr.data, static_cast<uint32_t>(bgr.step), yuv.data, static_cast<uint32_t>(yuv.step), 4096, 4096);
    cv::Mat ycrcb;
    cv::cvtColor(bgr, ycrcb, cv::COLOR_BGR2YCrCb);
    int64_t wrong = 0, farFromOpenCV = 0, single = 0;
    for (int i = 0; i < 1 << 24; ++i) {
        const int b = i & 0xFF, g = (i >> 8) & 0xFF, r = i >> 16;
        const uint8_t* p = yuv.data + 3 * static_cast<size_t>(i);
        const uint8_t* o = ycrcb.data + 3 * static_cast<size_t>(i);
        const int y = refY(r, g, b), u = refFinish(refRawU(r, g, b)), v = refFinish(refRawV(r, g, b));
        wrong += p[0] != y || p[1] != u || p[2] != v;
        // OpenCV stores Cr before Cb, so U is compared with its third byte and V with its second.
        // A difference of one is allowed because the two use different rounding; the exact check
        // is against the formula.
        farFromOpenCV += std::abs(p[0] - o[0]) > 1 || std::abs(p[2] - o[1]) > 1 || std::abs(p[1] - o[2]) > 1;
        single += yuvOf(r, g, b) != static_cast<uint32_t>(y << 16 | u << 8 | v);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(farFromOpenCV, 0);
    EXPECT_EQ(single, 0);
}

// The inverse direction over all triples, including those that no RGB colour produces, so that the
// clamping in each channel is exercised. The index holds Y in its high byte and V in its low byte.
TEST(FRColour, EveryYuvTripleMatchesTheFormula)
{
    std::vector<uint8_t> yuv(3u << 24), bgr(3u << 24);
    for (int i = 0; i < 1 << 24; ++i) {
        yuv[3 * static_cast<size_t>(i)] = static_cast<uint8_t>(i >> 16);
        yuv[3 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(i >> 8);
        yuv[3 * static_cast<size_t>(i) + 2] = static_cast<uint8_t>(i);
    }
    FRYUVIMG2BGR(yuv.data(), 3 * 4096, bgr.data(), 3 * 4096, 4096, 4096);
    int64_t wrong = 0, single = 0;
    for (int i = 0; i < 1 << 24; ++i) {
        const int y = i >> 16, u = (i >> 8) & 0xFF, v = i & 0xFF;
        const Bgr e = refBgr(y, u, v);
        const uint8_t* p = bgr.data() + 3 * static_cast<size_t>(i);
        // The converter writes B, G, R in memory, while the single-pixel form below packs R into
        // the high byte.
        wrong += p[0] != e.b || p[1] != e.g || p[2] != e.r;
        single += rgbOf(y, u, v) != static_cast<uint32_t>(e.r << 16 | e.g << 8 | e.b);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(single, 0);
}

TEST(FRColour, KnownColours)
{
    struct Case
    {
        int r, g, b, y, u, v;
    } toYuv[] = {{255, 255, 255, 255, 128, 128}, {0, 0, 0, 0, 128, 128},   {128, 128, 128, 128, 128, 128},
                 {255, 0, 0, 76, 85, 255},       {0, 255, 0, 150, 44, 21}, {0, 0, 255, 29, 255, 107}};
    for (const Case& c : toYuv)
        EXPECT_EQ(yuvOf(c.r, c.g, c.b), static_cast<uint32_t>(c.y << 16 | c.u << 8 | c.v)) << c.r << "," << c.g << "," << c.b;
    // Greys must come out with both chroma values at exactly 128. The scaled luma of grey v is
    // floor(v * 32769 / 256) = 128 * v for v up to 255, so the colour difference is zero.
    for (int grey = 0; grey < 256; ++grey)
        EXPECT_EQ(yuvOf(grey, grey, grey) & 0xFFFF, 0x8080u) << grey;
    // The fields keep their order, so here the first three are the expected result. Y, U and V of
    // zero give green 135 because both negative chroma terms add to it, while red and blue clamp
    // to 0. Pure red returns as 254, so a round trip may lose one step.
    Case toRgb[] = {{0, 0, 0, 0, 128, 128}, {0, 135, 0, 0, 0, 0}, {255, 121, 255, 255, 255, 255}, {254, 0, 0, 76, 85, 255}};
    for (const Case& c : toRgb)
        EXPECT_EQ(rgbOf(c.y, c.u, c.v), static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b)) << c.y << "," << c.u << "," << c.v;
    uint8_t grey = 0;
    FRRGB2Y(255, 0, 0, &grey);
    EXPECT_EQ(grey, 76);
    FRRGB2Y(0, 0, 255, &grey);
    EXPECT_EQ(grey, 29);
}

TEST(FRColour, PairChromaByEachRule)
{
    // A black pixel beside B 17: U 128 and 137 average to 133 when finished
    // first, 132 when summed before rounding.
    uint8_t bgr[24] = {0, 0, 0, 17, 0, 0};
    // Y8U4V4 packs eight pixels into 16 bytes, luma first, so byte 8 is the first U. The source
    // needs eight pixels for that call, although the YUYV call reads just two.
    uint8_t yuyv[4] = {}, y844[16] = {};
    FRBGRIMG2YUYV(bgr, 24, yuyv, 4, 2, 1);
    EXPECT_EQ(yuyv[1], 133);
    FRBGRIMG2Y8U4V4(bgr, 24, y844, 16, 8, 1);
    EXPECT_EQ(y844[8], 132);

    const uint8_t pixel[3] = {50, 100, 200};   // B G R
    uint8_t word[2] = {};
    FRBGRIMG2RGB565(pixel, 3, word, 2, 1, 1);
    // 200 >> 3 is 25, 100 >> 2 is 25 and 50 >> 3 is 6, stored with the low byte first.
    EXPECT_EQ(word[0] | word[1] << 8, 25 << 11 | 25 << 5 | 6);
    uint8_t back[3] = {};
    FRRGB565IMG2BGR(word, 2, back, 3, 1, 1);
    // Expansion leaves the dropped low bits at zero. 6 << 3 is 48; repeating the high bits in the
    // low ones would give 49.
    EXPECT_EQ(back[0], 48);
    EXPECT_EQ(back[1], 100);
    EXPECT_EQ(back[2], 200);
}

namespace {

// Where sample s (0 luma, 1 U, 2 V) of pixel (x, y) lies: plane, row, byte.
struct Place
{
    int plane, row, col;
};

// Describes each layout independently of the converters, so the tests can find a sample without
// using the code under test. For the three-byte formats and RGB565, s is simply the byte within
// the pixel, whatever that byte means.
Place sampleAt(uint32_t code, int x, int y, int s)
{
    // k is the pixel pair and g the first byte of its four-byte group; q is the block of eight
    // pixels and m the position in it. Pixels that share a k share their chroma.
    const int k = x / 2, g = 4 * k, q = x / 8, m = x % 8;
    switch (code) {
    case FR_FMT_YUV:
    case FR_FMT_RGB:
    case FR_FMT_BGR:
        return {0, y, 3 * x + s};
    case FR_FMT_Y:
        return {0, y, x};
    case FR_FMT_YUV444Planar:
        return {s, y, x};
    case FR_FMT_YUV422Planar:
        return s == 0 ? Place{0, y, x} : Place{s, y, k};
    case FR_FMT_YUV420Planar:
        return s == 0 ? Place{0, y, x} : Place{s, y / 2, k};
    case FR_FMT_YUV422LP:
        return s == 0 ? Place{0, y, x} : Place{1, y, 2 * k + s - 1};
    case FR_FMT_YUV420LP:
        return s == 0 ? Place{0, y, x} : Place{1, y / 2, 2 * k + s - 1};
    case FR_FMT_YUV420VU:
        // V comes before U in this layout, so U (s = 1) lands on the odd byte and V (s = 2) on the
        // even one.
        return s == 0 ? Place{0, y, x} : Place{1, y / 2, 2 * k + 2 - s};
    case FR_FMT_YUYV:
        return {0, y, s == 0 ? 2 * x : s == 1 ? g + 1 : g + 3};
    case FR_FMT_UYVY:
        return {0, y, s == 0 ? 2 * x + 1 : s == 1 ? g : g + 2};
    case FR_FMT_Y8U4V4:
        // Pixel 11 has q = 1 and m = 3, so its luma is byte 19, its U byte 25 and its V byte 29.
        return {0, y, s == 0 ? 16 * q + m : s == 1 ? 16 * q + 8 + m / 2 : 16 * q + 12 + m / 2};
    case FR_FMT_YYUV:
        return {0, y, s == 0 ? g + (x - 2 * k) : s == 1 ? g + 2 : g + 3};
    case FR_FMT_Y1VY0U:
        // The second pixel of the pair comes first: an even x has its luma at g + 2 and an odd x
        // at g.
        return {0, y, s == 0 ? g + 2 - 2 * (x - 2 * k) : s == 1 ? g + 3 : g + 1};
    }
    return {0, y, 2 * x + s};   // RGB565: the two bytes of the word
}

// The smallest piece a converter handles whole: one pixel, 2 x 1, 8 x 1 or 2 x 2 pixels. Pixels
// beyond the last complete piece are left out.
enum class Unit { Pixel, Pair, Group, Block };

Unit unitOf(uint32_t code)
{
    switch (code) {
    case FR_FMT_YUYV:
    case FR_FMT_UYVY:
    case FR_FMT_YYUV:
    case FR_FMT_Y1VY0U:
    case FR_FMT_YUV422Planar:
    case FR_FMT_YUV422LP:
        return Unit::Pair;
    case FR_FMT_Y8U4V4:
        return Unit::Group;
    case FR_FMT_YUV420Planar:
    case FR_FMT_YUV420LP:
    case FR_FMT_YUV420VU:
        return Unit::Block;
    }
    return Unit::Pixel;
}

bool averagesBeforeRounding(uint32_t code)
{
    // These formats sum the raw chroma and round once; the others round each pixel first and then
    // average. YUV420Planar shares the 2 x 2 block with the two listed 4:2:0 formats but follows
    // the other rule.
    return code == FR_FMT_Y8U4V4 || code == FR_FMT_YUV420LP || code == FR_FMT_YUV420VU;
}

int samplesOf(uint32_t code)
{
    return code == FR_FMT_Y ? 1 : code == FR_FMT_RGB565 ? 2 : 3;
}

// The part of a w x h image that a converter of the code covers.
void coveredArea(uint32_t code, int w, int h, int* cw, int* ch)
{
    // For 37 x 23 the covered area is 36 x 23 for pairs, 32 x 23 for groups and 36 x 22 for
    // blocks.
    switch (unitOf(code)) {
    case Unit::Pixel: *cw = w, *ch = h; break;
    case Unit::Pair: *cw = w / 2 * 2, *ch = h; break;
    case Unit::Group: *cw = w / 8 * 8, *ch = h; break;
    case Unit::Block: *cw = w / 2 * 2, *ch = h / 2 * 2; break;
    }
}

constexpr uint8_t kGuard = 0xA5;

// The planes of one image, each with two guard rows above and below and
// sixteen guard bytes after every row; rows hold the whole layout of the
// image (a last odd column's unit included).
struct GuardedImage
{
    uint32_t code;
    int w, h;
    std::vector<std::vector<uint8_t>> buffers;
    int pitch[3] = {};
    int rows[3] = {};
    // Points into the buffers of this object, so a copied GuardedImage would still refer to the
    // planes of the original.
    FRImg img{};

    GuardedImage(uint32_t c, int width, int height) : code(c), w(width), h(height)
    {
        // Sizes round up so that the unit of a last odd column or row has room. The converters
        // skip that unit, and a write to it shows up as a changed guard byte.
        const int hw = (w + 1) / 2, hh = (h + 1) / 2;
        std::vector<std::pair<int, int>> planes;   // bytes per row, rows
        switch (code) {
        case FR_FMT_YUV444Planar: planes = {{w, h}, {w, h}, {w, h}}; break;
        case FR_FMT_YUV422Planar: planes = {{w, h}, {hw, h}, {hw, h}}; break;
        case FR_FMT_YUV420Planar: planes = {{w, h}, {hw, hh}, {hw, hh}}; break;
        case FR_FMT_YUV422LP: planes = {{w, h}, {2 * hw, h}}; break;
        case FR_FMT_YUV420LP:
        case FR_FMT_YUV420VU: planes = {{w, h}, {2 * hw, hh}}; break;
        case FR_FMT_Y: planes = {{w, h}}; break;
        case FR_FMT_RGB565: planes = {{2 * w, h}}; break;
        case FR_FMT_Y8U4V4: planes = {{16 * ((w + 7) / 8), h}}; break;
        default: planes = {{unitOf(code) == Unit::Pair ? 4 * hw : 3 * w, h}}; break;
        }
        img.width = w;
        img.height = h;
        img.format = code;
        for (size_t p = 0; p < planes.size(); ++p) {
            pitch[p] = planes[p].first + 16;
            rows[p] = planes[p].second;
            buffers.emplace_back(static_cast<size_t>(pitch[p]) * (rows[p] + 4), kGuard);
        }
        // The single plane of FR_FMT_Y is described through the chunky record whatever FRFmtPlanar
        // reports for it. The pointers are set after all the buffers have been allocated.
        if (!FRFmtPlanar(code) || code == FR_FMT_Y) {
            img.chunky.pitch = pitch[0];
            img.chunky.data = plane(0);
        } else {
            for (size_t p = 0; p < planes.size(); ++p) {
                img.planar.plane[p] = plane(static_cast<int>(p));
                img.planar.pitch[p] = pitch[p];
            }
        }
    }
    uint8_t* plane(int p) { return buffers[static_cast<size_t>(p)].data() + 2 * pitch[p]; }
    uint8_t& at(const Place& s) { return plane(s.plane)[static_cast<size_t>(s.row) * pitch[s.plane] + s.col]; }
    void randomise(std::mt19937& rng)
    {
        // Guards are overwritten too, so this suits source images alone; a destination must keep
        // its guard value for the check to work.
        for (auto& b : buffers)
            for (auto& v : b)
                v = static_cast<uint8_t>(rng());
    }
    // Byte index in its buffer of a place.
    size_t indexOf(const Place& s) const { return static_cast<size_t>(s.row + 2) * pitch[s.plane] + s.col; }
};

// Checks that the destination holds what the converter had to write and
// nothing outside it.
void checkConversion(uint32_t from, uint32_t to, GuardedImage& src, GuardedImage& dst)
{
    SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
    const uint32_t fromCode = from, toCode = to;
    // The covered area depends on the format with the larger unit. In the accepted pairs BGR or
    // RGB is on one side, so the other side decides it.
    const uint32_t side = toCode == FR_FMT_BGR ? fromCode : toCode;   // the non-BGR side
    int cw = 0, ch = 0;
    coveredArea(side, src.w, src.h, &cw, &ch);
    // Collects the byte positions the converter may write, per plane. Pixels sharing a chroma
    // sample insert the same position repeatedly, which a set absorbs. Everything else, padding
    // and skipped columns included, must still hold the guard.
    std::vector<std::set<size_t>> written(dst.buffers.size());
    const int samples = samplesOf(toCode);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            for (int s = 0; s < samples; ++s) {
                const Place p = sampleAt(toCode, x, y, s);
                written[static_cast<size_t>(p.plane)].insert(dst.indexOf(p));
            }
    for (size_t p = 0; p < dst.buffers.size(); ++p)
        for (size_t i = 0; i < dst.buffers[p].size(); ++i) {
            if (!written[p].count(i)) {
                ASSERT_EQ(dst.buffers[p][i], kGuard) << "plane " << p << " byte " << i << " written";
            }
        }

    auto bgrAt = [&](GuardedImage& im, int x, int y) {
        const uint8_t* q = &im.at(sampleAt(FR_FMT_BGR, x, y, 0));
        return Bgr{q[0], q[1], q[2]};
    };
    if (toCode == FR_FMT_BGR) {
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                Bgr e{};
                if (fromCode == FR_FMT_RGB) {
                    const uint8_t* q = &src.at(sampleAt(FR_FMT_RGB, x, y, 0));
                    e = {q[2], q[1], q[0]};
                } else if (fromCode == FR_FMT_RGB565) {
                    const int word = src.at(sampleAt(fromCode, x, y, 0)) | src.at(sampleAt(fromCode, x, y, 1)) << 8;
                    e = {(word << 3) & 0xF8, (word >> 3) & 0xFC, (word >> 8) & 0xF8};
                } else {
                    // Each pixel takes the chroma of its unit unchanged, since sampleAt gives the
                    // same place for all pixels of the unit. Converters that interpolated chroma
                    // would fail here.
                    e = refBgr(src.at(sampleAt(fromCode, x, y, 0)), src.at(sampleAt(fromCode, x, y, 1)),
                               src.at(sampleAt(fromCode, x, y, 2)));
                }
                const Bgr got = bgrAt(dst, x, y);
                ASSERT_TRUE(got.b == e.b && got.g == e.g && got.r == e.r) << x << "," << y;
            }
        return;
    }
    auto source = [&](int x, int y) {
        if (fromCode == FR_FMT_RGB) {
            const uint8_t* q = &src.at(sampleAt(FR_FMT_RGB, x, y, 0));
            return Bgr{q[2], q[1], q[0]};
        }
        return bgrAt(src, x, y);
    };
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const Bgr c = source(x, y);
            if (toCode == FR_FMT_RGB565) {
                const int word = dst.at(sampleAt(toCode, x, y, 0)) | dst.at(sampleAt(toCode, x, y, 1)) << 8;
                ASSERT_EQ(word, (c.r & 0xF8) << 8 | (c.g & 0xFC) << 3 | c.b >> 3) << x << "," << y;
                continue;
            }
            if (toCode == FR_FMT_RGB) {
                const uint8_t* q = &dst.at(sampleAt(toCode, x, y, 0));
                ASSERT_TRUE(q[0] == c.r && q[1] == c.g && q[2] == c.b) << x << "," << y;
                continue;
            }
            ASSERT_EQ(dst.at(sampleAt(toCode, x, y, 0)), refY(c.r, c.g, c.b)) << x << "," << y;
            if (toCode == FR_FMT_Y)
                continue;
            // The chroma of the unit that begins at this pixel.
            Bgr unit[4] = {c, c, c, c};
            int n = 1;
            const Unit u = unitOf(toCode);
            if (u != Unit::Pixel) {
                // Shared chroma is checked once, at the first pixel of its pair or block. An
                // eight-pixel group also passes through here pair by pair, because it stores one U
                // and one V for every two pixels.
                if ((x % 2) || (u == Unit::Block && (y % 2)))
                    continue;
                unit[1] = source(x + 1, y);
                n = 2;
                if (u == Unit::Block) {
                    unit[2] = source(x, y + 1);
                    unit[3] = source(x + 1, y + 1);
                    n = 4;
                }
            }
            for (int s = 1; s <= 2; ++s) {
                int64_t raw = 0, finished = 0;
                for (int i = 0; i < n; ++i) {
                    const Bgr& p = unit[i];
                    const int64_t r = s == 1 ? refRawU(p.r, p.g, p.b) : refRawV(p.r, p.g, p.b);
                    raw += r;
                    finished += refFinish(r);
                }
                int expected;
                if (n == 1)
                    expected = refFinish(raw);
                else if (averagesBeforeRounding(toCode))
                    expected = clamp255(fdiv(raw + 16384 * n, 32768 * n) + 128);
                else
                    expected = static_cast<int>((finished + n / 2) / n);
                ASSERT_EQ(dst.at(sampleAt(toCode, x, y, s)), expected) << x << "," << y << " sample " << s;
            }
        }
}

const uint32_t kAllCodes[] = {FR_FMT_YUV,    FR_FMT_RGB,          FR_FMT_BGR,          FR_FMT_RGB565,
                              FR_FMT_Y,      FR_FMT_YUV444Planar, FR_FMT_YUYV,         FR_FMT_UYVY,
                              FR_FMT_Y8U4V4, FR_FMT_YYUV,         FR_FMT_Y1VY0U,       FR_FMT_YUV422Planar,
                              FR_FMT_YUV422LP, FR_FMT_YUV420Planar, FR_FMT_YUV420LP,   FR_FMT_YUV420VU};

// BGR is the hub: it converts to every other code, and every code but FR_FMT_Y converts back to
// it. RGB to RGB565 is the one direct pair besides these.
bool accepted(uint32_t from, uint32_t to)
{
    if (from == FR_FMT_RGB && to == FR_FMT_RGB565)
        return true;
    if (from == FR_FMT_BGR)
        return to != FR_FMT_BGR;
    return to == FR_FMT_BGR && from != FR_FMT_Y;
}

} // namespace

// The odd width and height leave an incomplete unit at the right and bottom for the formats with
// shared chroma, which is where a converter would most easily overrun.
TEST(FRImgFmtTrans, EveryConverterWritesItsPixelsAndNothingElse)
{
    std::mt19937 rng(37);
    int pairs = 0;
    for (uint32_t from : kAllCodes)
        for (uint32_t to : kAllCodes) {
            if (from == to || !accepted(from, to))
                continue;
            ++pairs;
            GuardedImage src(from, 37, 23), dst(to, 37, 23);
            src.randomise(rng);
            ASSERT_EQ(FRImgFmtTrans(&src.img, &dst.img), 0) << from << " -> " << to;
            checkConversion(from, to, src, dst);
        }
    // 15 pairs from BGR, 14 into BGR and RGB to RGB565. The count guards against the table or the
    // rule quietly dropping cases.
    EXPECT_EQ(pairs, 30);
}

// Each image is too small for a single complete unit of its format in at least one direction. Both
// conversions must report success and still write nothing.
TEST(FRImgFmtTrans, SmallImagesWriteNothing)
{
    struct Case
    {
        uint32_t to;
        int w, h;
    } cases[] = {{FR_FMT_YUYV, 1, 4}, {FR_FMT_YUV422Planar, 1, 3}, {FR_FMT_Y8U4V4, 7, 2},
                 {FR_FMT_YUV420LP, 6, 1}, {FR_FMT_YUV420Planar, 1, 6}};
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        GuardedImage src(FR_FMT_BGR, c.w, c.h), dst(c.to, c.w, c.h);
        src.randomise(rng);
        ASSERT_EQ(FRImgFmtTrans(&src.img, &dst.img), 0);
        for (const auto& b : dst.buffers)
            for (uint8_t v : b)
                ASSERT_EQ(v, kGuard) << c.to;
        GuardedImage back(FR_FMT_BGR, c.w, c.h);
        ASSERT_EQ(FRImgFmtTrans(&dst.img, &back.img), 0);
        for (const auto& b : back.buffers)
            for (uint8_t v : b)
                ASSERT_EQ(v, kGuard) << c.to;
    }
}

TEST(FRImgFmtTrans, RefusesOtherPairsAndSmallerDestinations)
{
    int refused = 0;
    for (uint32_t from : kAllCodes)
        for (uint32_t to : kAllCodes) {
            if (from == to || accepted(from, to))
                continue;
            GuardedImage src(from, 8, 4), dst(to, 8, 4);
            EXPECT_EQ(FRImgFmtTrans(&src.img, &dst.img), FR_ERR_FORMAT) << from << " -> " << to;
            for (const auto& b : dst.buffers)
                for (uint8_t v : b)
                    ASSERT_EQ(v, kGuard);
            ++refused;
        }
    // 16 * 15 ordered pairs of different codes less the 30 accepted ones leaves 210 refusals, each
    // with its destination untouched.
    EXPECT_EQ(refused, 16 * 15 - 30);

    // Each destination falls short in one dimension alone, so width and height must be checked
    // separately.
    GuardedImage src(FR_FMT_BGR, 8, 4), narrow(FR_FMT_YUYV, 6, 4), low(FR_FMT_YUYV, 8, 3);
    EXPECT_EQ(FRImgFmtTrans(&src.img, &narrow.img), FR_ERR_SIZE);
    EXPECT_EQ(FRImgFmtTrans(&src.img, &low.img), FR_ERR_SIZE);
    for (const auto& b : narrow.buffers)
        for (uint8_t v : b)
            ASSERT_EQ(v, kGuard);
    // Equal codes take the copying route, and the size rule has to hold there as well.
    GuardedImage same(FR_FMT_BGR, 6, 4);
    EXPECT_EQ(FRImgFmtTrans(&src.img, &same.img), FR_ERR_SIZE);
    EXPECT_EQ(FRImgFmtTrans(nullptr, &same.img), FR_ERR_ARG);
}

// Covers a three-byte format, one with a separate chroma plane and one packed in pairs, using
// images allocated by FRImgCreate.
TEST(FRImgFmtTrans, EqualCodesCopy)
{
    std::mt19937 rng(9);
    for (uint32_t code : {FR_FMT_BGR, FR_FMT_YUV420LP, FR_FMT_YUYV}) {
        FRImg a{}, b{};
        ASSERT_EQ(FRImgCreate(nullptr, &a, code, 10, 6), 0);
        ASSERT_EQ(FRImgCreate(nullptr, &b, code, 10, 6), 0);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
                FRImgSetPixel(&a, x, y, rng() & 0xFFFFFF);
        ASSERT_EQ(FRImgFmtTrans(&a, &b), 0);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(FRImgGetPixel(&b, x, y), FRImgGetPixel(&a, x, y));
        // The records the caller owns stay chunky.
        EXPECT_EQ(a.planar.plane[0], nullptr);
        FRImgRelease(nullptr, &a);
        FRImgRelease(nullptr, &b);
    }
}
