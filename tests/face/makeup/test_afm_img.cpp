// The makeup image kit: records in every interior layout against a byte
// table written here, the integral image and box filter against OpenCV,
// resizing against OpenCV and brute force, drawing against brute force.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "face/makeup/AFMImg.h"

namespace {

// Position of one component byte, relative to the start of its plane. The tests turn it into a
// position in the whole buffer by adding plane[i] - plane[0].
struct Loc
{
    int plane;
    int64_t offset; // within the plane
};

// Where each component of pixel (x, y) lives, from the layout table.
bool where(const AFMImg& im, int64_t x, int64_t y, Loc out[3])
{
    // k is the index of the horizontal pixel pair. Integer division makes both pixels of a pair
    // share it: x = 4 and x = 5 both give k = 2, and so the same chroma bytes.
    const int64_t p0 = y * im.pitch[0], k = x / 2;
    auto pr = [&](int i, int64_t r) { return r * im.pitch[i]; };
    switch (im.format) {
    case 0x00200013u: case 0x00400013u: case 0x00600013u: case 0x00700013u: case 0x00800013u:
        out[0] = {0, p0 + 3 * x}; out[1] = {0, p0 + 3 * x + 1}; out[2] = {0, p0 + 3 * x + 2}; return true;
    case 0x10200013u: case 0x10400013u:
        out[0] = {0, p0 + x}; out[1] = {1, pr(1, y) + x}; out[2] = {2, pr(2, y) + x}; return true;
    case 0x21200013u:
        out[0] = {0, p0 + 2 * x}; out[1] = {0, p0 + 4 * k + 1}; out[2] = {0, p0 + 4 * k + 3}; return true;
    case 0x22200013u:
        out[0] = {0, p0 + 2 * x + 1}; out[1] = {0, p0 + 4 * k}; out[2] = {0, p0 + 4 * k + 2}; return true;
    // Eight pixels take 16 bytes: eight first components, then four second, then four third. For x
    // = 10 the group starts at 16, so the bytes are 16 + 2 = 18, 16 + 8 + 1 = 25 and 16 + 12 + 1 =
    // 29.
    case 0x23200013u:
        out[0] = {0, p0 + 16 * (x / 8) + x % 8}; out[1] = {0, p0 + 16 * (x / 8) + 8 + (x % 8) / 2};
        out[2] = {0, p0 + 16 * (x / 8) + 12 + (x % 8) / 2}; return true;
    case 0x24200013u:
        out[0] = {0, p0 + 4 * k + x % 2}; out[1] = {0, p0 + 4 * k + 2}; out[2] = {0, p0 + 4 * k + 3}; return true;
    // Within each four bytes the odd pixel's first component comes before the even one's: x = 2
    // reads byte 6 and x = 3 reads byte 4, both with k = 1.
    case 0x25200013u:
        out[0] = {0, p0 + (x % 2 ? 4 * k : 4 * k + 2)}; out[1] = {0, p0 + 4 * k + 3}; out[2] = {0, p0 + 4 * k + 1};
        return true;
    case 0x30200013u:
        out[0] = {0, p0 + x}; out[1] = {1, pr(1, y) + k}; out[2] = {2, pr(2, y) + k}; return true;
    case 0x36200013u:
        out[0] = {0, p0 + x}; out[1] = {1, pr(1, y) + 2 * k}; out[2] = {1, pr(1, y) + 2 * k + 1}; return true;
    // Chroma is halved in both directions, so the row is y / 2 and one sample serves a 2 x 2
    // block. Pixels (4, 2) and (5, 3) share the same chroma bytes.
    case 0x50200013u:
        out[0] = {0, p0 + x}; out[1] = {1, pr(1, y / 2) + k}; out[2] = {2, pr(2, y / 2) + k}; return true;
    case 0x51200013u:
        out[0] = {0, p0 + x}; out[1] = {1, pr(1, y / 2) + 2 * k}; out[2] = {1, pr(1, y / 2) + 2 * k + 1}; return true;
    // Same geometry as the case above, with the two chroma bytes of each pair swapped.
    case 0x52200013u:
        out[0] = {0, p0 + x}; out[1] = {1, pr(1, y / 2) + 2 * k + 1}; out[2] = {1, pr(1, y / 2) + 2 * k}; return true;
    default:
        return false;
    }
}

struct Expect
{
    uint32_t code;
    int planes;
    // row bytes and rows of each plane as functions of w, h
    std::vector<std::pair<int64_t, int64_t>> (*dims)(int64_t, int64_t);
};

// Rounds up to an even number: 7 becomes 8, and 8 stays 8.
int64_t ev(int64_t v) { return (v + 1) & ~int64_t(1); }
// Halves with rounding up, so an odd last column or row still gets a chroma sample: 7 becomes 4.
int64_t hf(int64_t v) { return (v + 1) / 2; }
// Rounds a row length up to a multiple of four: 21 becomes 24.
int64_t pad4(int64_t v) { return (v + 3) & ~int64_t(3); }

// Gives the {row bytes, rows} of each plane in plane order. Row bytes are before padding, so
// callers apply pad4 to get the pitch. An unknown code gives an empty list, which the creation
// test treats as a failure.
std::vector<std::pair<int64_t, int64_t>> dimsFor(uint32_t code, int64_t w, int64_t h)
{
    switch (code) {
    case 0x00200013u: case 0x00400013u: case 0x00600013u: case 0x00700013u: case 0x00800013u:
        return {{3 * w, h}};
    // A started group of eight pixels takes all its 16 bytes, so a width of 9 needs 32 bytes per
    // row.
    case 0x23200013u: return {{16 * ((w + 7) / 8), h}};
    case 0x01600013u: case 0x21200013u: case 0x22200013u: case 0x24200013u: case 0x25200013u:
        return {{2 * w, h}};
    case 0x10100011u: return {{w, h}};
    case 0x10100012u: return {{w, h}, {w, h}};
    case 0x10100013u: case 0x10200013u: case 0x10400013u: return {{w, h}, {w, h}, {w, h}};
    case 0x10100014u: return {{w, h}, {w, h}, {w, h}, {w, h}};
    case 0x30200013u: return {{ev(w), h}, {hf(w), h}, {hf(w), h}};
    case 0x36200013u: return {{ev(w), h}, {ev(w), h}};
    // Both luma dimensions are rounded up to even and chroma is halved upwards. A 5 x 3 image has
    // a luma plane of 6 x 4 and two chroma planes of 3 x 2.
    case 0x50200013u: return {{ev(w), ev(h)}, {hf(w), hf(h)}, {hf(w), hf(h)}};
    case 0x51200013u: case 0x52200013u: return {{ev(w), ev(h)}, {ev(w), hf(h)}};
    case 0x70700014u: return {{3 * w, h}, {w, h}};
    default: return {};
    }
}

// Each code here needs an entry in dimsFor, or the creation test stops at its check for an empty
// list. A code whose pixels can be read also needs a case in where.
const uint32_t kCodes[] = {0x10100011u, 0x10100012u, 0x10100013u, 0x10100014u, 0x21200013u, 0x00700013u,
                           0x70700014u, 0x25200013u, 0x00600013u, 0x51200013u, 0x01600013u, 0x52200013u,
                           0x50200013u, 0x30200013u, 0x24200013u, 0x22200013u, 0x00200013u, 0x23200013u,
                           0x36200013u, 0x10200013u, 0x00400013u, 0x00800013u, 0x10400013u};

// Adds up the padded planes, assuming they lie back to back with no gaps. For 0x50200013 at 7 x 5
// this is 8 * 6 + 4 * 3 + 4 * 3 = 72 bytes.
int64_t bufferSize(const std::vector<std::pair<int64_t, int64_t>>& d)
{
    int64_t s = 0;
    for (auto& p : d)
        s += pad4(p.first) * p.second;
    return s;
}

} // namespace

TEST(MakeupImg, PublicCodesMapToInteriorAndOthersPass)
{
    // The last five pairs map to themselves: values outside the public set, and a code that is
    // already interior, must come through unchanged.
    const std::pair<uint32_t, uint32_t> table[] = {
        {17, 0x10100011u}, {18, 0x10100012u}, {19, 0x10100013u}, {20, 0x10100014u}, {35, 0x21200013u},
        {51, 0x00700013u}, {52, 0x70700014u}, {291, 0x25200013u}, {307, 0x00600013u}, {547, 0x51200013u},
        {563, 0x01600013u}, {803, 0x52200013u}, {1059, 0x50200013u}, {1315, 0x30200013u}, {1571, 0x24200013u},
        {1827, 0x22200013u}, {2083, 0x00200013u}, {2339, 0x23200013u}, {2595, 0x36200013u}, {2851, 0x10200013u},
        {0, 0}, {16, 16}, {21, 21}, {0x10100011u, 0x10100011u}, {999, 999}};
    for (auto [pub, inner] : table) {
        uint8_t b = 0;
        // The null planes and uneven pitches make a descriptor whose fields differ, so a field
        // copied from the wrong slot would show in the checks on plane[2] and pitch[0].
        AFMImg in{pub, 7, 5, {&b, nullptr, &b, nullptr}, {8, 0, 4, 0}};
        AFMImg out{};
        EXPECT_EQ(AFM_TransToInteriorImgFmt(&out, &in), &out);
        EXPECT_EQ(out.format, inner) << pub;
        EXPECT_EQ(out.width, 7);
        EXPECT_EQ(out.plane[2], &b);
        EXPECT_EQ(out.pitch[0], 8);
    }
}

TEST(MakeupImg, CreateSetsPitchesPlanesAndRoundTripsPixels)
{
    std::mt19937 rng(41);
    // Odd sizes exercise the rounding of halved chroma, 1 x 1 is the smallest image, and a width
    // of 9 starts a second eight-pixel group in 0x23200013.
    const std::pair<int, int> sizes[] = {{1, 1}, {5, 3}, {6, 4}, {9, 7}};
    for (uint32_t code : kCodes)
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(testing::Message() << std::hex << code << std::dec << " " << w << "x" << h);
            AFMImg im{};
            ASSERT_EQ(afmImgCreate(nullptr, &im, code, w, h), 0);
            EXPECT_EQ(im.width, w);
            EXPECT_EQ(im.height, h);
            const auto d = dimsFor(code, w, h);
            ASSERT_FALSE(d.empty());
            for (size_t i = 0; i < 4; ++i) {
                if (i < d.size()) {
                    EXPECT_EQ(im.pitch[i], pad4(d[i].first)) << i;
                    ASSERT_NE(im.plane[i], nullptr);
                    if (i > 0) {
                        // Planes must be contiguous, with the step taken from the allocated rows
                        // and not from h. The memcpy and memcmp calls below treat everything from
                        // plane[0] on as one block and rely on this.
                        EXPECT_EQ(im.plane[i], im.plane[i - 1] + int64_t(im.pitch[i - 1]) * d[i - 1].second);
                    }
                } else {
                    EXPECT_EQ(im.plane[i], nullptr) << i;
                }
            }
            // Fill the whole buffer through afmImgSet with a sentinel: every
            // byte of the owned buffer is reached (ASan checks the bounds).
            const int64_t total = bufferSize(d);
            ASSERT_EQ(afmImgSet(&im, 0xA5), 0);
            if (code != 0x70700014u || true) {
                // The 0x40 family fills height/2 chroma rows by rule.
                int64_t expectSet = 0;
                for (size_t i = 0; i < d.size(); ++i) {
                    // Rows that the fill is expected to cover. Luma counts h rows even where ev(h)
                    // are allocated. With h = 3, 0x50200013 covers 3 / 2 = 1 chroma row, while the
                    // two-plane codes 0x51200013 and 0x52200013 cover hf(3) = 2.
                    int64_t rows = i == 0 ? h : ((code == 0x50200013u) ? h / 2 : (code == 0x51200013u || code == 0x52200013u) ? hf(h) : h);
                    expectSet += pad4(d[i].first) * rows;
                    for (int64_t b = 0; b < pad4(d[i].first) * rows; ++b)
                        ASSERT_EQ(im.plane[i][b], 0xA5) << i << " " << b;
                }
                EXPECT_LE(expectSet, total);
            }
            Loc loc[3];
            const bool known = where(im, 0, 0, loc);
            // For these two codes afmImgSetPixel leaves the buffer alone although afmImgGetPixel
            // can read them. The test checks both halves separately.
            const bool writable = known && code != 0x24200013u && code != 0x10400013u;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const AFMColor24 v = rng() & 0xFFFFFF;
                    // Snapshot of the whole buffer, padding included, so that a stray write
                    // anywhere in it is noticed and not just one at the pixel itself.
                    std::vector<uint8_t> before(total);
                    std::memcpy(before.data(), im.plane[0], total);
                    afmImgSetPixel(&im, x, y, v);
                    // One plane keeps only the top byte of the value, and reading fills the two
                    // missing components with 0x80. Setting 0x123456 stores 0x12 and reads back
                    // 0x128080.
                    if (code == 0x10100011u) {
                        EXPECT_EQ(im.plane[0][y * im.pitch[0] + x], v >> 16);
                        EXPECT_EQ(afmImgGetPixel(&im, x, y), ((v >> 16) << 16) | 0x8080u);
                        EXPECT_EQ(afmImgGetY(&im, x, y), v >> 16);
                        continue;
                    }
                    if (!known) {
                        EXPECT_EQ(std::memcmp(before.data(), im.plane[0], total), 0) << "unsupported code wrote";
                        EXPECT_EQ(afmImgGetPixel(&im, x, y), 0u);
                        continue;
                    }
                    where(im, x, y, loc);
                    if (!writable) {
                        EXPECT_EQ(std::memcmp(before.data(), im.plane[0], total), 0) << "read-only code wrote";
                        // The setter did nothing, so the bytes are placed by hand using the layout
                        // table. The read check below then tests the getter alone.
                        for (int c = 0; c < 3; ++c)
                            im.plane[loc[c].plane][loc[c].offset] = static_cast<uint8_t>(v >> (16 - 8 * c));
                    } else {
                        // Only the three bytes changed.
                        std::vector<uint8_t> expect = before;
                        for (int c = 0; c < 3; ++c)
                            expect[(im.plane[loc[c].plane] - im.plane[0]) + loc[c].offset] =
                                static_cast<uint8_t>(v >> (16 - 8 * c));
                        EXPECT_EQ(std::memcmp(expect.data(), im.plane[0], total), 0) << x << "," << y;
                    }
                    // The value has to be read back before the next pixel is set. In subsampled
                    // layouts the neighbour writes the same chroma bytes, so an earlier pixel no
                    // longer returns its own v once the loop has moved on.
                    EXPECT_EQ(afmImgGetPixel(&im, x, y), v) << x << "," << y;
                    // Layouts whose first component afmImgGetY returns. The rest must give 0, even
                    // those whose pixels can be read, such as 0x00700013 and 0x23200013.
                    const bool hasY = code == 0x00200013u || code == 0x10200013u || code == 0x30200013u ||
                                      code == 0x36200013u || code == 0x50200013u || code == 0x51200013u ||
                                      code == 0x52200013u || code == 0x21200013u || code == 0x22200013u ||
                                      code == 0x24200013u || code == 0x25200013u;
                    EXPECT_EQ(afmImgGetY(&im, x, y), hasY ? (v >> 16) : 0u);
                    if (code == 0x21200013u) {
                        EXPECT_EQ(afmImgGetPixel_YUYV(&im, x, y), v);
                        // The mask flips at least one bit in each of the three components, so a
                        // setter that skipped one of them would fail the next check.
                        afmImgSetPixel_YUYV(&im, x, y, v ^ 0x010203);
                        EXPECT_EQ(afmImgGetPixel(&im, x, y), v ^ 0x010203);
                    }
                }
            afmImgRelease(nullptr, &im);
            EXPECT_EQ(im.plane[0], nullptr);
        }
}

TEST(MakeupImg, CreateRefusesBadInput)
{
    AFMImg im{};
    // Two kinds of refusal are told apart: -101 for a format code that cannot be laid out, -2 for
    // a bad size or a null record.
    EXPECT_EQ(afmImgCreate(nullptr, &im, 0x02000013u, 4, 4), -101); // chunky family 0x02
    EXPECT_EQ(im.plane[0], nullptr);
    EXPECT_EQ(afmImgCreate(nullptr, &im, 0x10100010u, 4, 4), -101); // planar without planes
    EXPECT_EQ(afmImgCreate(nullptr, &im, 0x10100011u, 0, 4), -2);
    EXPECT_EQ(afmImgCreate(nullptr, &im, 0x10100011u, 4, -1), -2);
    EXPECT_EQ(afmImgCreate(nullptr, nullptr, 0x10100011u, 4, 4), -2);
    // 2^40 has its low 32 bits all zero, so the width must be judged at its full 64 bits, before
    // any narrowing.
    EXPECT_EQ(afmImgCreate(nullptr, &im, 0x10100011u, int64_t(1) << 40, 4), -2);
}

TEST(MakeupImg, OddI420Layout)
{
    AFMImg im{};
    ASSERT_EQ(afmImgCreate(nullptr, &im, 0x50200013u, 7, 5), 0);
    EXPECT_EQ(im.pitch[0], 8);
    EXPECT_EQ(im.pitch[1], 4);
    // Luma takes 6 rows for a height of 5, and each chroma plane takes 3 rows of 4 bytes. The
    // record itself keeps the requested 7 x 5, so the extra column and row exist only in memory.
    EXPECT_EQ(im.plane[1], im.plane[0] + 8 * 6);
    EXPECT_EQ(im.plane[2], im.plane[1] + 4 * 3);
    EXPECT_EQ(im.width, 7);
    EXPECT_EQ(im.height, 5);
    afmImgRelease(nullptr, &im);
}

TEST(MakeupImg, CopiesWholeAndBlocksWithSubsampling)
{
    std::mt19937 rng(7);
    for (uint32_t code : {0x00700013u, 0x21200013u, 0x50200013u, 0x51200013u, 0x30200013u, 0x36200013u,
                          0x10100011u, 0x70700014u, 0x10200013u}) {
        SCOPED_TRACE(code);
        AFMImg a{}, b{};
        ASSERT_EQ(afmImgCreate(nullptr, &a, code, 10, 8), 0);
        ASSERT_EQ(afmImgCreate(nullptr, &b, code, 10, 8), 0);
        const auto d = dimsFor(code, 10, 8);
        for (size_t i = 0; i < d.size(); ++i)
            for (int64_t j = 0; j < pad4(d[i].first) * d[i].second; ++j) {
                // The source is random and the target zero, so samples that are not copied show up
                // as differences.
                a.plane[i][j] = rng();
                b.plane[i][j] = 0;
            }
        ASSERT_EQ(afmImgCpy(&a, &b), 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(afmImgGetPixel(&a, x, y), afmImgGetPixel(&b, x, y));
        for (size_t i = 0; i < d.size(); ++i)
            for (int64_t j = 0; j < pad4(d[i].first) * d[i].second; ++j)
                b.plane[i][j] = 0;
        // Both corners are even, so chroma pairs in the source line up with pairs in the target
        // and whole pixel values can be compared.
        ASSERT_EQ(afmImgCpyEx(&a, 2, 2, &b, 4, 0, 6, 4), 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(afmImgGetPixel(&a, 2 + x, 2 + y), afmImgGetPixel(&b, 4 + x, y)) << x << "," << y;
        // The block would end at column 6 + 6 = 12 of a 10-wide source, so it is refused and not
        // clipped.
        EXPECT_EQ(afmImgCpyEx(&a, 6, 0, &b, 0, 0, 6, 4), -2);
        // Only the descriptor is copied. nul shares the other planes with a and owns nothing, so
        // it is not released.
        AFMImg nul = a;
        nul.plane[0] = nullptr;
        EXPECT_EQ(afmImgCpy(&nul, &b), -1);
        afmImgRelease(nullptr, &a);
        afmImgRelease(nullptr, &b);
    }
    AFMImg g{}, c{};
    ASSERT_EQ(afmImgCreate(nullptr, &g, 0x10100011u, 4, 4), 0);
    ASSERT_EQ(afmImgCreate(nullptr, &c, 0x00700013u, 4, 4), 0);
    // Copying does not convert: differing format codes give -101. Copying an image onto itself is
    // accepted.
    EXPECT_EQ(afmImgCpy(&g, &c), -101);
    EXPECT_EQ(afmImgCpy(&g, &g), 0);
    afmImgRelease(nullptr, &g);
    afmImgRelease(nullptr, &c);
}

TEST(MakeupImg, OddSizedCopiesKeepEveryChromaSample)
{
    // 9 x 7 images: the last column shares a half pair, the last row a half
    // block. Whole copies, and blocks ending at that corner, carry them.
    std::mt19937 rng(17);
    for (uint32_t code : {0x21200013u, 0x22200013u, 0x25200013u, 0x30200013u, 0x36200013u, 0x50200013u,
                          0x51200013u, 0x52200013u}) {
        SCOPED_TRACE(code);
        AFMImg a{}, b{}, c{};
        ASSERT_EQ(afmImgCreate(nullptr, &a, code, 9, 7), 0);
        ASSERT_EQ(afmImgCreate(nullptr, &b, code, 9, 7), 0);
        ASSERT_EQ(afmImgCreate(nullptr, &c, code, 9, 7), 0);
        // Writing both pixels of a pair leaves the chroma of the later one in place. The checks
        // therefore compare b and c with what a returns afterwards, not with the random values.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                afmImgSetPixel(&a, x, y, rng() & 0xFFFFFF);
        afmImgSet(&b, 0);
        afmImgSet(&c, 0);
        ASSERT_EQ(afmImgCpy(&a, &b), 0);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(afmImgGetPixel(&b, x, y), afmImgGetPixel(&a, x, y)) << x << "," << y;
        // The bottom-right block from an odd corner to the same place.
        ASSERT_EQ(afmImgCpyEx(&a, 3, 1, &c, 3, 1, 6, 6), 0);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                const bool in = x >= 3 && y >= 1;
                const uint32_t got = afmImgGetPixel(&c, x, y);
                if (in) {
                    ASSERT_EQ(got >> 16, afmImgGetPixel(&a, x, y) >> 16) << x << "," << y;
                    // Chroma of pairs (and 4:2:0 blocks) that lie wholly in the block.
                    const bool whole = x >= 4 && (code < 0x50000000u || y >= 2);
                    if (whole) {
                        ASSERT_EQ(got & 0xFFFF, afmImgGetPixel(&a, x, y) & 0xFFFF) << x << "," << y;
                    }
                } else {
                    // Outside the block only the first component must still be zero. Chroma there
                    // may belong to a pair that reaches into the block.
                    ASSERT_EQ(got >> 16, 0u) << x << "," << y;
                }
            }
        afmImgRelease(nullptr, &a);
        afmImgRelease(nullptr, &b);
        afmImgRelease(nullptr, &c);
    }
}

TEST(MakeupImg, OffsetsMovePlanes)
{
    AFMImg im{};
    ASSERT_EQ(afmImgCreate(nullptr, &im, 0x50200013u, 8, 6), 0);
    // o is a shifted view of the same buffer. im keeps the original start pointer, so im is the
    // one released.
    AFMImg o = im;
    afmImgOffset(&o, 3, 5);
    EXPECT_EQ(o.plane[0], im.plane[0] + 3 + 5 * 8);
    // Chroma offsets are halved with truncation: (3, 5) moves by 3 / 2 = 1 sample and 5 / 2 = 2
    // rows of pitch 4.
    EXPECT_EQ(o.plane[1], im.plane[1] + 1 + 2 * 4);
    EXPECT_EQ(o.plane[2], im.plane[2] + 1 + 2 * 4);
    afmImgRelease(nullptr, &im);
    ASSERT_EQ(afmImgCreate(nullptr, &im, 0x70700014u, 8, 6), 0);
    o = im;
    afmImgOffset(&o, 3, 2);
    // The first plane has three bytes per pixel, so x = 3 moves 9 bytes along a pitch of 24. The
    // second has one byte per pixel and a pitch of 8.
    EXPECT_EQ(o.plane[0], im.plane[0] + 9 + 2 * 24);
    EXPECT_EQ(o.plane[1], im.plane[1] + 3 + 2 * 8);
    afmImgRelease(nullptr, &im);
    ASSERT_EQ(afmImgCreate(nullptr, &im, 0x21200013u, 8, 6), 0);
    o = im;
    afmImgOffset_YUYV(&o, 3, 2);
    EXPECT_EQ(o.plane[0], im.plane[0] + 6 + 2 * 16);
    o = im;
    afmImgOffset(&o, 3, 2);
    EXPECT_EQ(o.plane[0], im.plane[0] + 6 + 2 * 16);
    afmImgRelease(nullptr, &im);
    // The rectangle starts at the origin and its right and bottom are exclusive, equal to the
    // width and height.
    const AFMRect r = afmImgRect(5, 9);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.bottom, 9);
}

TEST(MakeupImg, IntegralEqualsOpenCvModulo65536)
{
    std::mt19937 rng(3);
    // The largest size matters most: its 78000 pixels sum far beyond 65535, so the 16-bit table
    // wraps many times.
    for (auto [w, h] : {std::pair{1, 1}, {7, 5}, {33, 17}, {300, 260}}) {
        cv::Mat src(h, w, CV_8U);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                src.at<uint8_t>(y, x) = rng();
        cv::Mat sum, sq;
        cv::integral(src, sum, sq, CV_32S, CV_64F);
        // The stride counts elements, not bytes. The table has w + 1 columns and h + 1 rows, and
        // the spare two columns keep a stride mistake from going unnoticed.
        const uint32_t stride = w + 3;
        // The filler proves that the leading row and column of zeros are written by afmIntegral
        // and not merely left over from the vector.
        std::vector<uint16_t> s(stride * (h + 1), 0xBEEF);
        std::vector<int32_t> q(stride * (h + 1), 0);
        ASSERT_EQ(afmIntegral(src.data, src.step, kAFMTypeU8, s.data(), q.data(), stride, w, h), 0);
        for (int y = 0; y <= h; ++y)
            for (int x = 0; x <= w; ++x) {
                ASSERT_EQ(s[y * stride + x], uint16_t(sum.at<int32_t>(y, x))) << x << "," << y;
                // Squares can sum past 32 bits, up to 65025 per pixel, so both sides are compared
                // modulo 2^32.
                ASSERT_EQ(uint32_t(q[y * stride + x]), uint32_t(uint64_t(sq.at<double>(y, x)))) << x << "," << y;
            }
        cv::Mat sgn(h, w, CV_64F);
        // The same bytes read as signed: 200 counts as -56. OpenCV gets them as doubles, and the
        // negative sums are reduced modulo 65536 below, where -1 becomes 65535.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                sgn.at<double>(y, x) = int8_t(src.at<uint8_t>(y, x));
        cv::Mat ssum;
        cv::integral(sgn, ssum, CV_64F);
        ASSERT_EQ(afmIntegral(src.data, src.step, kAFMTypeS8, s.data(), nullptr, stride, w, h), 0);
        for (int y = 0; y <= h; ++y)
            for (int x = 0; x <= w; ++x)
                ASSERT_EQ(s[y * stride + x], uint16_t(int64_t(ssum.at<double>(y, x)))) << x << "," << y;
        std::vector<uint16_t> t(stride * (h + 1), 0xBEEF);
        // An element type it does not handle returns 0 but must leave the table alone, which the
        // filler shows.
        EXPECT_EQ(afmIntegral(src.data, src.step, 32, t.data(), nullptr, stride, w, h), 0);
        for (uint16_t v : t)
            ASSERT_EQ(v, 0xBEEF);
        // A stride of w has no room for the extra leading column, so it is refused.
        EXPECT_EQ(afmIntegral(src.data, src.step, kAFMTypeU8, t.data(), nullptr, w, w, h), -2);
    }
}

TEST(MakeupImg, BoxFilterMatchesOpenCvWithinOne)
{
    std::mt19937 rng(5);
    const int w = 53, h = 37;
    cv::Mat src(h, w, CV_8U);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src.at<uint8_t>(y, x) = rng();
    for (uint32_t k = 2; k <= 16; ++k) {
        SCOPED_TRACE(k);
        cv::Mat ref;
        cv::Mat exact;
        // Window from (x - k/2, y - k/2): anchor k/2.
        cv::boxFilter(src, exact, CV_64F, cv::Size(k, k), cv::Point(k / 2, k / 2), true, cv::BORDER_CONSTANT);
        std::vector<uint8_t> dst(w * h, 0);
        ASSERT_EQ(afmSmoothBlock(nullptr, src.data, src.step, kAFMTypeU8, dst.data(), w, kAFMTypeU8, w, h, k), 0);
        const bool pow2 = (k & (k - 1)) == 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double m = exact.at<double>(y, x);
                if (pow2)
                    ASSERT_EQ(dst[y * w + x], int(std::floor(m * k * k + 1e-6) / (k * k))) << x << "," << y;
                else
                    ASSERT_NEAR(dst[y * w + x], m, 1.0) << x << "," << y;
            }
    }
}

TEST(MakeupImg, BoxFilterCasesAndRefusals)
{
    const int w = 20, h = 20;
    std::vector<uint8_t> src(w * h, 200), dst(w * h, 0);
    ASSERT_EQ(afmSmoothBlock(nullptr, src.data(), w, kAFMTypeU8, dst.data(), w, kAFMTypeU8, w, h, 4), 0);
    EXPECT_EQ(dst[10 * w + 10], 200);
    // The window of pixel 0 starts at -2 and covers only 2 x 2 image pixels, so the result is 200
    // * 4 / 16 = 50.
    EXPECT_LT(dst[0], 200);
    ASSERT_EQ(afmSmoothBlock(nullptr, src.data(), w, kAFMTypeU8, dst.data(), w, kAFMTypeU8, w, h, 6), 0);
    EXPECT_EQ(dst[10 * w + 10], 199);
    EXPECT_LT(dst[0], 199);
    // In place.
    std::vector<uint8_t> same = src;
    ASSERT_EQ(afmSmoothBlock(nullptr, same.data(), w, kAFMTypeU8, same.data(), w, kAFMTypeU8, w, h, 6), 0);
    // Running in place must match the separate output, so source pixels still needed by later
    // windows must not be lost to earlier results.
    EXPECT_EQ(same, dst);
    std::vector<uint8_t> keep(w * h, 7);
    // An image narrower than the window (5 against 6) and a window of 0 both return 0 without
    // writing, while 17, above the largest size tested, is an error. keep staying at 7 covers all
    // three calls.
    EXPECT_EQ(afmSmoothBlock(nullptr, src.data(), w, kAFMTypeU8, keep.data(), w, kAFMTypeU8, 5, h, 6), 0);
    EXPECT_EQ(afmSmoothBlock(nullptr, src.data(), w, kAFMTypeU8, keep.data(), w, kAFMTypeU8, w, h, 0), 0);
    EXPECT_EQ(afmSmoothBlock(nullptr, src.data(), w, kAFMTypeU8, keep.data(), w, kAFMTypeU8, w, h, 17), -2);
    for (uint8_t v : keep)
        ASSERT_EQ(v, 7);
}

TEST(MakeupImg, GreyResizeModes)
{
    std::mt19937 rng(9);
    for (auto [sw, sh, f] : {std::tuple{30, 20, 2}, {30, 21, 3}, {64, 48, 4}, {35, 35, 5}}) {
        SCOPED_TRACE(sw);
        const int dw = sw / f, dh = sh / f;
        cv::Mat src(sh, sw, CV_8U);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                src.at<uint8_t>(y, x) = rng();
        cv::Mat ref;
        // Mode 3 averages f x f blocks. The reference is cut to exact multiples of the factor so
        // that OpenCV averages the same blocks, and the tolerance of 1 allows for different
        // rounding.
        cv::resize(src(cv::Rect(0, 0, dw * f, dh * f)), ref, cv::Size(dw, dh), 0, 0, cv::INTER_AREA);
        std::vector<uint8_t> dst(dw * dh);
        ASSERT_EQ(afmGrayResize(src.data, src.step, sw, sh, dst.data(), dw, dw, dh, 3), 0);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                ASSERT_NEAR(dst[y * dw + x], ref.at<uint8_t>(y, x), 1) << x << "," << y;
        // Mode 0 and mode 1 against brute force.
        ASSERT_EQ(afmGrayResize(src.data, src.step, sw, sh, dst.data(), dw, dw, dh, 0), 0);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                ASSERT_EQ(dst[y * dw + x], src.at<uint8_t>(y * sh / dh, x * sw / dw));
        ASSERT_EQ(afmGrayResize(src.data, src.step, sw, sh, dst.data(), dw, dw, dh, 1), 0);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                // Mode 1 gives half the sum of the block's maximum and its middle pixel,
                // truncated. For a block of rows 0 and 1, r0 = 0 and r1 = 2, so the middle row is
                // 1.
                int r0 = sh * y / dh, r1 = sh * (y + 1) / dh, c0 = sw * x / dw, c1 = sw * (x + 1) / dw, mx = 0;
                for (int j = r0; j < r1; ++j)
                    for (int i = c0; i < c1; ++i)
                        mx = std::max<int>(mx, src.at<uint8_t>(j, i));
                ASSERT_EQ(dst[y * dw + x], (mx + src.at<uint8_t>((r0 + r1) / 2, (c0 + c1) / 2)) / 2);
            }
    }
    // 10 x 10 to 3 x 3: the last row and column are not read.
    std::vector<uint8_t> src(100, 30), dst(9, 0);
    // 10 / 3 gives a factor of 3, which covers 9 rows and columns. The 255 in row 9 and column 9
    // would raise an average if it were read.
    for (int i = 0; i < 10; ++i)
        src[9 * 10 + i] = src[i * 10 + 9] = 255;
    ASSERT_EQ(afmGrayResize(src.data(), 10, 10, 10, dst.data(), 3, 3, 3, 3), 0);
    for (uint8_t v : dst)
        EXPECT_EQ(v, 30);
    // Enlarging: nearest only in mode 0.
    std::vector<uint8_t> big(36, 1);
    // Enlarging in mode 3 returns 0 but leaves the target at 1. Mode 0 then does fill it.
    ASSERT_EQ(afmGrayResize(dst.data(), 3, 3, 3, big.data(), 6, 6, 6, 3), 0);
    EXPECT_EQ(big[0], 1);
    ASSERT_EQ(afmGrayResize(dst.data(), 3, 3, 3, big.data(), 6, 6, 6, 0), 0);
    EXPECT_EQ(big[0], 30);
}

TEST(MakeupImg, ImageResizeNearestAndBilinear)
{
    std::mt19937 rng(11);
    AFMImg a{}, b{}, c{};
    ASSERT_EQ(afmImgCreate(nullptr, &a, 0x00700013u, 9, 7), 0);
    ASSERT_EQ(afmImgCreate(nullptr, &b, 0x00700013u, 4, 3), 0);
    ASSERT_EQ(afmImgCreate(nullptr, &c, 0x00700013u, 20, 15), 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            afmImgSetPixel(&a, x, y, rng() & 0xFFFFFF);
    ASSERT_EQ(afmImgResize(&a, &b, 0), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(afmImgGetPixel(&b, x, y), afmImgGetPixel(&a, x * 9 / 4, y * 7 / 3));
    // The same mode 0 that picks the nearest pixel when shrinking interpolates when enlarging
    // three-byte images.
    ASSERT_EQ(afmImgResize(&a, &c, 0), 0);
    // Bilinear by cells, written out in double and truncated.
    for (int e = 0; e < 7; ++e)
        for (int i = 0; i < 9; ++i) {
            // Each source pixel owns a cell of output pixels, with bounds truncated so that cells
            // meet without gaps. Columns 8 to 10 belong to i = 4, since 80 / 9 = 8 and 100 / 9 =
            // 11, and their weights fx are 0, 1/3 and 2/3.
            const int x0 = i * 20 / 9, x1 = (i + 1) * 20 / 9, y0 = e * 15 / 7, y1 = (e + 1) * 15 / 7;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int s = 0; s < 24; s += 8) {
                        auto at = [&](int xx, int yy) {
                            // The last column and row have no neighbour beyond them, so they are
                            // repeated.
                            return double((afmImgGetPixel(&a, std::min(xx, 8), std::min(yy, 6)) >> s) & 255);
                        };
                        const double fx = double(x - x0) / (x1 - x0), fy = double(y - y0) / (y1 - y0);
                        const double v = at(i, e) * (1 - fx) * (1 - fy) + at(i + 1, e) * fx * (1 - fy) +
                                         at(i, e + 1) * (1 - fx) * fy + at(i + 1, e + 1) * fx * fy;
                        ASSERT_NEAR(double((afmImgGetPixel(&c, x, y) >> s) & 255), v, 1.0) << x << "," << y;
                    }
        }
    afmImgRelease(nullptr, &a);
    afmImgRelease(nullptr, &b);
    afmImgRelease(nullptr, &c);
    // YUYV decimation by 16.16 steps.
    AFMImg ya{}, yb{};
    ASSERT_EQ(afmImgCreate(nullptr, &ya, 0x21200013u, 16, 6), 0);
    ASSERT_EQ(afmImgCreate(nullptr, &yb, 0x21200013u, 6, 4), 0);
    for (int j = 0; j < ya.pitch[0] * 6; ++j)
        ya.plane[0][j] = rng();
    ASSERT_EQ(afmImgResize(&ya, &yb, 0), 0);
    // The steps are truncated to 16.16, and this affects which pixel is read. gx is 174762, so
    // output column 3 reads 3 * 174762 >> 16 = 7, where exact arithmetic would give 8.
    const int64_t gx = (16 << 16) / 6, gy = (6 << 16) / 4;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            const int sy = (i * gy) >> 16, x0 = (2 * k * gx) >> 16, x1 = ((2 * k + 1) * gx) >> 16;
            EXPECT_EQ(afmImgGetY(&yb, 2 * k, i), afmImgGetY(&ya, x0, sy));
            // The output pair takes its chroma from the source pair of x1, so the odd pixel
            // matches in full. The even one is compared in Y only: for k = 1 it reads column 5,
            // whose pair differs from that of column 7.
            EXPECT_EQ(afmImgGetPixel(&yb, 2 * k + 1, i), afmImgGetPixel(&ya, x1, sy));
        }
    afmImgRelease(nullptr, &ya);
    afmImgRelease(nullptr, &yb);
}

TEST(MakeupImg, BgrBoxReduceMatchesOpenCvArea)
{
    std::mt19937 rng(19);
    AFMImg a{};
    ASSERT_EQ(afmImgCreate(nullptr, &a, 0x00700013u, 24, 18), 0);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 24; ++x)
            afmImgSetPixel(&a, x, y, rng() & 0xFFFFFF);
    // This header wraps a's buffer without copying, so a must stay alive until the last
    // comparison.
    const cv::Mat src(18, 24, CV_8UC3, a.plane[0], size_t(a.pitch[0]));
    // Factors 2, 3, and 3 with a remainder at the right and bottom.
    for (auto [w, h] : {std::pair{12, 9}, {8, 6}, {7, 5}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        AFMImg b{};
        ASSERT_EQ(afmImgCreate(nullptr, &b, 0x00700013u, w, h), 0);
        ASSERT_EQ(afmImgResize(&a, &b, 3), 0);
        // For 7 x 5 the truncated factors are 24 / 7 = 3 and 18 / 5 = 3, so only the top-left 21 x
        // 15 pixels contribute.
        const int fx = 24 / w, fy = 18 / h;
        cv::Mat ref;
        cv::resize(src(cv::Rect(0, 0, fx * w, fy * h)), ref, cv::Size(w, h), 0, 0, cv::INTER_AREA);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(b.plane[0][y * b.pitch[0] + 3 * x + c], ref.at<cv::Vec3b>(y, x)[c], 1) << x << "," << y;
        afmImgRelease(nullptr, &b);
    }
    afmImgRelease(nullptr, &a);
}

TEST(MakeupImg, DrawingAgainstBruteForce)
{
    AFMImg g{};
    ASSERT_EQ(afmImgCreate(nullptr, &g, 0x10100011u, 30, 20), 0);
    // Each shape starts from a blank image, since every pixel outside the shape is checked to be
    // 0.
    auto clear = [&] { afmImgSet(&g, 0); };
    auto px = [&](int x, int y) { return g.plane[0][y * g.pitch[0] + x]; };
    // Rectangle with t = 1 partly outside.
    clear();
    AFMRect r{-2, 3, 12, 25};
    ASSERT_EQ(afmDrawRectInImage(&g, &r, 0x400000, 1), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // Right and bottom are exclusive, so the edges run along x = 11 and y = 24, and t = 1
            // widens each by one pixel on both sides. The bottom band, rows 23 to 25, and the left
            // one, columns -3 to -1, fall outside the image and must be clipped.
            const bool hb = (std::abs(y - 3) <= 1 || std::abs(y - 24) <= 1) && x >= -2 && x < 12;
            const bool vb = (std::abs(x + 2) <= 1 || std::abs(x - 11) <= 1) && y >= 3 && y < 25;
            ASSERT_EQ(px(x, y), (hb || vb) ? 0x40 : 0) << x << "," << y;
        }
    // Disc.
    clear();
    __tag_point c{28, 4};
    ASSERT_EQ(afmDrawPointInImage(&g, &c, 0x900000, 5), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(px(x, y), ((x - 28) * (x - 28) + (y - 4) * (y - 4) < 25) ? 0x90 : 0);
    // Ellipse ring, axis-aligned (the engine's cos 0 = 1 and sin 0 = 0).
    clear();
    AFMEllipse e{15, 10, 9, 5, 0};
    ASSERT_EQ(afmDrawEllipseInImage(&g, &e, 0xFF0000), 0);
    int ring = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const double u = x - 15, v = -(y - 10.0);
            // Normalised ellipse equation with both sides multiplied out: 1 lies on the curve, and
            // the ring is the band from 0.9 to 1.1. At (24, 10) u = 9 gives exactly 1, while (23,
            // 10) gives 64 / 81 = 0.79 and stays blank.
            const double q = (v * v * 81 + u * u * 25) / (81.0 * 25);
            ASSERT_EQ(px(x, y), (q >= 0.9 && q <= 1.1) ? 255 : 0) << x << "," << y;
            ring += px(x, y) != 0;
        }
    EXPECT_GT(ring, 10);
    // Lines: one pixel per step for t = 0, the truncating rule.
    clear();
    __tag_point p0{2, 3}, p1{27, 12};
    ASSERT_EQ(afmDrawLineInImage(&g, &p0, &p1, 0x7F0000, 0), 0);
    for (int x = 2; x <= 27; ++x) {
        // The row is truncated, not rounded: x = 4 gives 93 / 25 = 3, although the exact value is
        // 3.72.
        const int cy = ((x - 2) * 9 + 3 * 25) / 25;
        EXPECT_EQ(px(x, cy), 0x7F);
    }
    // Column 30 is one past the last, and an end point outside the image makes the whole line
    // fail, unlike the rectangle and disc, which are clipped.
    __tag_point out{30, 3};
    EXPECT_EQ(afmDrawLineInImage(&g, &p0, &out, 0x7F0000, 0), -1202);
    // Thick y-major line clipped at the frame.
    clear();
    __tag_point q0{0, 0}, q1{3, 19};
    ASSERT_EQ(afmDrawLineInImage(&g, &q0, &q1, 0x330000, 2), 0);
    for (int y = 0; y < 20; ++y) {
        // The line is steeper than it is wide, so it steps by rows and t = 2 widens it sideways.
        // At y = 0 the centre is column 0, and of columns -2 to 2 only 0 to 2 are drawn.
        const int cx = (y * 3) / 19;
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(px(x, y), std::abs(x - cx) <= 2 ? 0x33 : 0) << x << "," << y;
    }
    afmImgRelease(nullptr, &g);
}

TEST(MakeupImg, ValidRectOfBgr)
{
    AFMImg im{};
    ASSERT_EQ(afmImgCreate(nullptr, &im, 0x00700013u, 9, 7), 0);
    afmImgSet(&im, 0x10);
    AFMRect r = afmImgGetValidRect(&im, 0x101010);
    // An image made up only of the background colour gives an empty rectangle, recognised by right
    // = 0.
    EXPECT_EQ(r.right, 0);
    // A difference of one in a single component is enough to count. The two pixels at (2, 5) and
    // (6, 1) each set two sides, and the exclusive ends are 6 + 1 = 7 and 5 + 1 = 6.
    afmImgSetPixel(&im, 2, 5, 0x101011);
    afmImgSetPixel(&im, 6, 1, 0x000000);
    r = afmImgGetValidRect(&im, 0x101010);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 7);
    EXPECT_EQ(r.bottom, 6);
    AFMImg g{};
    ASSERT_EQ(afmImgCreate(nullptr, &g, 0x10100011u, 4, 4), 0);
    // A single-plane image yields the empty rectangle too, so right = 0 does not by itself mean
    // that the image was scanned.
    r = afmImgGetValidRect(&g, 0);
    EXPECT_EQ(r.right, 0);
    afmImgRelease(nullptr, &im);
    afmImgRelease(nullptr, &g);
}
