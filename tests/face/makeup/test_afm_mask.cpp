// Makeup masks: records and rectangles by hand, seed and hole fills against
// cv::floodFill, lines against brute force and canary-padded planes.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

#include "face/makeup/AFMMask.h"

// Exercises the makeup masks in two forms, one that carries its own rectangle in image coordinates
// and one that is a bare plane, together with the fills and line drawers that work on them. Small
// cases state their expected bytes outright, while the random fills compare with a reference set
// from floodSet, which labels pixels by class and lets OpenCV grow the region. Masks made by a
// create call own their pixels and are released by the test. Trimmed, offset or converted records
// only borrow those pixels, so they are used before the owner is released.
TEST(MakeupMask, RecordsRectanglesAndCopies)
{
    AFMAreaMask a{}, b{};
    // Rectangles are half open: 10 to 13 is 3 columns, which the pitch rounds up to 4, and 20 to
    // 25 is 5 rows. That gives 4 * 5 = 20 bytes.
    const AFMRect r{10, 20, 13, 25};
    ASSERT_EQ(afmAreaMaskCreate(nullptr, &a, &r), 0);
    EXPECT_EQ(a.pitch, 4);
    ASSERT_EQ(afmAreaMaskSet(&a, 9), 0); // 20 bytes: ASan checks the extent
    afmAreaMaskRelease(nullptr, &a);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.rect.right, 0);
    // Overlap copy: source (5, 5) lands at destination data[0].
    const AFMRect ra{0, 0, 10, 10}, rb{5, 5, 20, 20};
    ASSERT_EQ(afmAreaMaskCreate(nullptr, &a, &ra), 0);
    ASSERT_EQ(afmAreaMaskCreate(nullptr, &b, &rb), 0);
    // The value encodes its place as row * 10 + column, so a copy that lands shifted shows up as a
    // wrong number. The values stop at 99, well below the 0xEE background used for the
    // destination.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            a.data[y * a.pitch + x] = uint8_t(y * 10 + x);
    afmAreaMaskSet(&b, 0xEE);
    ASSERT_EQ(afmAreaMaskCpy(&a, &b), 0);
    EXPECT_EQ(b.data[0], 55);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x)
            ASSERT_EQ(b.data[y * b.pitch + x], (x < 5 && y < 5) ? uint8_t((y + 5) * 10 + x + 5) : 0xEE);
    // Valid rectangle, and the 1 x 1 answer when nothing matches.
    AFMRect v = afmAreaMaskValid(&b, afmfunIsLess, 0xEE);
    // The answer is in image coordinates, not offsets into the mask: the 5 x 5 copied block sits
    // at local 0 to 4, and the mask's own origin (5, 5) is added to it.
    EXPECT_EQ(v.left, 5); EXPECT_EQ(v.top, 5); EXPECT_EQ(v.right, 10); EXPECT_EQ(v.bottom, 10);
    v = afmAreaMaskValid(&b, nullptr, 3);
    EXPECT_EQ(v.left, 5); EXPECT_EQ(v.top, 5); EXPECT_EQ(v.right, 6); EXPECT_EQ(v.bottom, 6);
    AFMAreaMask t{};
    const AFMRect cut{7, 8, 30, 9};
    // The cut is limited to the mask, so its right edge 30 becomes 20. The result is a view into
    // b's pixels, starting (8 - 5) rows down and (7 - 5) columns in, and must not be released on
    // its own.
    ASSERT_EQ(afmAreaMaskTrim(&t, &b, &cut), 0);
    EXPECT_EQ(t.rect.left, 7); EXPECT_EQ(t.rect.top, 8); EXPECT_EQ(t.rect.right, 20); EXPECT_EQ(t.rect.bottom, 9);
    EXPECT_EQ(t.data, b.data + 3 * b.pitch + 2);
    AFMMask m{};
    afmAreaMask2Mask(&m, &b);
    EXPECT_EQ(m.width, 15);
    EXPECT_EQ(m.height, 15);
    // Left and top move by the offset, 5 + 2 = 7 and 5 - 3 = 2, but the right edge stays at 20
    // instead of moving on to 22.
    afmAreaMaskOffset(&t, &b, 2, -3);
    EXPECT_EQ(t.rect.left, 7); EXPECT_EQ(t.rect.top, 2); EXPECT_EQ(t.rect.right, 20);
    afmAreaMaskRelease(nullptr, &a);
    afmAreaMaskRelease(nullptr, &b);

    EXPECT_EQ(afmRectTrim({0, 0, 10, 10}, 2, -5, 8, 20).left, 2);
    EXPECT_EQ(afmRectUnion({0, 5, 3, 6}, {2, 1, 9, 4}).bottom, 6);
    EXPECT_EQ(afmRectIntersect({0, 5, 3, 6}, {2, 1, 9, 4}).top, 5);
    // The minimum is taken per channel: 10 from the first colour, 01 from the second, 20 from the
    // first. Comparing the whole words would have returned 0x10FF20.
    EXPECT_EQ(afmfunMinColor(0x10FF20, 0x2001FF), 0x100120);
    // The subtraction stops at 0 instead of wrapping round to a large unsigned value.
    EXPECT_EQ(afmfunSub(3, 5), 0);

    AFMMask p{}, q{};
    ASSERT_EQ(afmMaskCreate(nullptr, &p, 7, 3), 0);
    EXPECT_EQ(p.pitch, 8);
    ASSERT_EQ(afmMaskCreate(nullptr, &q, 7, 4), 0);
    afmMaskSet(&p, 0);
    // The heights differ, 3 against 4, and the copy refuses such a pair with -1.
    EXPECT_EQ(afmMaskCpy(&p, &q), -1);
    p.data[8 + 3] = 5;
    // Here 0 is the background to exclude, so the box closes round the single 5 at column 3, row
    // 1, with right and bottom one past it.
    AFMRect mv = afmMaskValid(&p, 0);
    EXPECT_EQ(mv.left, 3); EXPECT_EQ(mv.top, 1); EXPECT_EQ(mv.right, 4); EXPECT_EQ(mv.bottom, 2);
    EXPECT_EQ(afmMaskFill(&p, nullptr, afmfunIsMore, 0, nullptr, 9), 1);
    EXPECT_EQ(p.data[11], 9);
    AFMImg im{};
    // The conversions pass the pixel pointer along, which the round trip below confirms. Releasing
    // p is therefore enough; im and back own nothing.
    afmMask2Img(&p, &im);
    EXPECT_EQ(im.format, 0x10100011u);
    AFMMask back{};
    afmImg2Mask(&im, &back);
    EXPECT_EQ(back.data, p.data);
    afmMaskRelease(nullptr, &p);
    afmMaskRelease(nullptr, &q);
}

namespace {

// cv::floodFill's 4-connected set of the pixels equal to the seed's class.
cv::Mat floodSet(const cv::Mat& cls, int x, int y)
{
    cv::Mat m = cls.clone();
    cv::Mat mask = cv::Mat::zeros(cls.rows + 2, cls.cols + 2, CV_8U);
    // Zero tolerances keep the flood within one class value, and 4 excludes diagonal steps.
    // MASK_ONLY leaves the image alone and writes the 1 given in bits 8 and up into the mask,
    // whose one pixel border OpenCV requires and the return line strips.
    cv::floodFill(m, mask, cv::Point(x, y), 0, nullptr, 0, 0, 4 | cv::FLOODFILL_MASK_ONLY | (1 << 8));
    return mask(cv::Rect(1, 1, cls.cols, cls.rows)).clone();
}

} // namespace

TEST(MakeupMask, SeedFillsEqualFloodFill)
{
    std::mt19937 rng(14);
    for (int trial = 0; trial < 60; ++trial) {
        const int w = 5 + rng() % 40, h = 5 + rng() % 30;
        AFMMask src{};
        ASSERT_EQ(afmMaskCreate(nullptr, &src, w, h), 0);
        cv::Mat cls(h, w, CV_8U);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // No value falls in 200 to 229, and 230 itself can occur. The test "less than 230"
                // therefore splits the pixels exactly as cls does, and the 230s catch a comparison
                // that wrongly includes its limit.
                const uint8_t v = (rng() % 100 < 62) ? uint8_t(rng() % 200) : uint8_t(230 + rng() % 26);
                src.data[y * src.pitch + x] = v;
                cls.at<uint8_t>(y, x) = v < 230 ? 1 : 2;
            }
        const int sx = rng() % w, sy = rng() % h;
        const cv::Mat ref = floodSet(cls, sx, sy);
        // floodSet grows from the seed whatever its class. When the seed is 230 or more the
        // reference holds a region of class 2, yet the fill must write nothing and return 0, so
        // this flag masks the reference.
        const bool seedMatches = cls.at<uint8_t>(sy, sx) == 1;
        for (int which = 0; which < 2; ++which) {
            AFMMask dst{};
            ASSERT_EQ(afmMaskCreate(nullptr, &dst, w, h), 0);
            // The check below expects 0 wherever the fill did not reach, so the destination has to
            // be cleared first.
            afmMaskSet(&dst, 0);
            AFMRect bounds{};
            const int64_t n = which == 0
                ? afmMaskFillBySeed(nullptr, &src, &dst, &bounds, sx, sy, afmfunIsLess, 230, nullptr, 255)
                : afmMaskFillBySeedEx(nullptr, &src, &dst, &bounds, nullptr, sx, sy, afmfunIsLess, 230, nullptr, 255);
            int64_t expect = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool in = seedMatches && ref.at<uint8_t>(y, x) != 0;
                    expect += in;
                    ASSERT_EQ(dst.data[y * dst.pitch + x], in ? 255 : 0) << trial << " " << which << " " << x << "," << y;
                }
            EXPECT_EQ(n, expect);
            afmMaskRelease(nullptr, &dst);
        }
        afmMaskRelease(nullptr, &src);
    }
}

TEST(MakeupMask, RingFillInPlaceAndHoleFill)
{
    // A ring of 0 between walls of 240 in one mask: fills the ring only.
    AFMMask m{};
    ASSERT_EQ(afmMaskCreate(nullptr, &m, 12, 12), 0);
    afmMaskSet(&m, 240);
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 10; ++x)
            m.data[y * m.pitch + x] = (x == 2 || x == 9 || y == 2 || y == 9) ? 0 : 240;
    // The seed lies on a 240, which is not below 230, so nothing is filled although matching
    // pixels are near.
    EXPECT_EQ(afmMaskFillBySeed(nullptr, &m, &m, nullptr, 5, 5, afmfunIsLess, 230, nullptr, 255), 0);
    // The ring is an 8 x 8 square less its 6 x 6 inside, 64 - 36 = 28 pixels. Source and
    // destination are the same mask; the written 255 no longer passes "less than 230", so filled
    // pixels cannot match a second time.
    EXPECT_EQ(afmMaskFillBySeed(nullptr, &m, &m, nullptr, 2, 4, afmfunIsLess, 230, nullptr, 255), 28);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(m.data[y * m.pitch + x],
                      (x >= 2 && x <= 9 && y >= 2 && y <= 9 && (x == 2 || x == 9 || y == 2 || y == 9)) ? 255 : 240);
    afmMaskRelease(nullptr, &m);
    // Closed outline of 200: the inside becomes 200, the outside stays 0.
    std::vector<uint8_t> g(16 * 14, 0);
    for (int y = 3; y <= 10; ++y)
        for (int x = 4; x <= 12; ++x)
            if (x == 4 || x == 12 || y == 3 || y == 10)
                g[y * 16 + x] = 200;
    // Pixels below 200 that the border cannot reach are filled with 200. The outline itself is 200
    // and so acts as the wall.
    ASSERT_EQ(afmFillHollowInGray(nullptr, g.data(), 16, 16, 14, afmfunIsLess, 200, 200), 0);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(g[y * 16 + x], (x >= 4 && x <= 12 && y >= 3 && y <= 10) ? 200 : 0) << x << "," << y;
}

TEST(MakeupMask, HoleFillEqualsFloodFillFromTheBorder)
{
    std::mt19937 rng(15);
    for (int trial = 0; trial < 40; ++trial) {
        const int w = 6 + rng() % 30, h = 6 + rng() % 30;
        std::vector<uint8_t> g(w * h);
        // The extra frame of class 1 joins all open border pixels, so one flood from the corner
        // finds everything connected to the outside.
        cv::Mat cls(h + 2, w + 2, CV_8U, cv::Scalar(1));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                g[y * w + x] = rng() % 100 < 45 ? 200 : 0;
                cls.at<uint8_t>(y + 1, x + 1) = g[y * w + x] < 200 ? 1 : 2;
            }
        // Border-connected zeros: a flood from a frame of matching pixels.
        const cv::Mat outside = floodSet(cls, 0, 0);
        // Filling with 77 keeps the three outcomes apart: 200 for a wall, 0 for a pixel open to
        // the border and 77 for an enclosed one. A pocket that touches the outside only across a
        // diagonal counts as enclosed, as the reference is 4-connected.
        ASSERT_EQ(afmFillHollowInGray(nullptr, g.data(), w, w, h, afmfunIsLess, 200, 77), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool was0 = cls.at<uint8_t>(y + 1, x + 1) == 1;
                const bool out = outside.at<uint8_t>(y + 1, x + 1) != 0;
                ASSERT_EQ(g[y * w + x], was0 ? (out ? 0 : 77) : 200) << trial << " " << x << "," << y;
            }
    }
}

TEST(MakeupMask, GreyLinesByHandAndClipped)
{
    // Fixed point: (0, 0) to (3, 1) in 1/32768 pixel.
    std::vector<uint8_t> p(8 * 4, 0);
    // The slope is 1/3, so row 0.33 at column 1 rounds to 0 and row 0.67 at column 2 rounds to 1.
    const __tag_point a{0, 0}, b{3 * 32768, 32768};
    ASSERT_EQ(afmDrawFloatLineInGray(p.data(), 8, 8, 4, &a, &b, 32768, 9), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool on = (x == 0 && y == 0) || (x == 1 && y == 0) || (x == 2 && y == 1) || (x == 3 && y == 1);
            EXPECT_EQ(p[y * 8 + x], on ? 9 : 0) << x << "," << y;
        }
    // t = 2 on row 1: rows 0 to 3.
    std::vector<uint8_t> q(10 * 8, 0);
    const __tag_point c{1, 1}, d{8, 1};
    // The band spans t rows to either side, -1 to 3 here, and row -1 falls outside the plane and
    // is dropped.
    ASSERT_EQ(afmDrawLineInGray(q.data(), 10, 10, 8, &c, &d, 5, 2), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(q[y * 10 + x], (x >= 1 && x <= 8 && y <= 3) ? 5 : 0) << x << "," << y;
    // t = 0 by the 15-bit slope rule.
    std::vector<uint8_t> r(20 * 10, 0);
    const __tag_point e{2, 1}, f{17, 8};
    ASSERT_EQ(afmDrawLineInGray(r.data(), 20, 20, 10, &e, &f, 1, 0), 0);
    // The slope truncates to 229376 / 15 = 15291 and is added before a column's row is taken.
    // Column 2 gives (32768 + 15291) >> 15 = 1, and column 16 gives 262133 >> 15 = 7, just short
    // of the 262144 that row 8 needs.
    const int64_t s = (7 * 32768) / 15;
    for (int x = 2; x < 17; ++x)
        EXPECT_EQ(r[((32768 + (x - 2 + 1) * s) >> 15) * 20 + x], 1) << x;
    EXPECT_EQ(r[8 * 20 + 17], 1);
}

TEST(MakeupMask, RandomLinesNeverWriteOutside)
{
    std::mt19937 rng(16);
    const int W = 23, H = 17, pad = 8, PW = W + 2 * pad;
    // The plane lies inside a larger buffer of 0xC3 with 8 bytes of margin on each side. A line
    // that overruns by a little changes a margin byte and does not go unnoticed.
    std::vector<uint8_t> buf(PW * (H + 2 * pad), 0xC3);
    uint8_t* plane = buf.data() + pad * PW + pad;
    // Coordinates run from -2n to 3n - 1, for example -46 to 68 across the width of 23, so lines
    // start inside, cross the plane or miss it altogether.
    auto coord = [&](int n) { return int(rng() % (5 * n)) - 2 * n; };
    for (int i = 0; i < 10000; ++i) {
        const __tag_point a{coord(W), coord(H)}, b{coord(W), coord(H)};
        const int t = i % 3;
        ASSERT_EQ(afmDrawLineInGray(plane, PW, W, H, &a, &b, uint8_t(i), t), 0);
        // The added and subtracted fractions put this end between pixels, so clipping is tried on
        // positions that are not whole.
        const __tag_point fa{a.x * 32768 + int(rng() % 32768), a.y * 32768 - int(rng() % 32768)};
        const __tag_point fb{b.x * 32768, b.y * 32768 + 100};
        ASSERT_EQ(afmDrawFloatLineInGray(plane, PW, W, H, &fa, &fb, 32768, uint8_t(i)), 0);
    }
    for (int y = 0; y < H + 2 * pad; ++y)
        for (int x = 0; x < PW; ++x) {
            const bool inside = y >= pad && y < pad + H && x >= pad && x < pad + W;
            if (!inside) {
                ASSERT_EQ(buf[y * PW + x], 0xC3) << x << "," << y;
            }
        }
}

TEST(MakeupMask, ConvexClosesADiamondOutline)
{
    // Four dots of a diamond: the outline joins them by straight segments.
    AFMMask m{};
    ASSERT_EQ(afmMaskCreate(nullptr, &m, 11, 11), 0);
    afmMaskSet(&m, 0);
    // Neighbouring dots are 4 columns and 4 rows apart, so the joining segments are exact
    // diagonals. The comparison below also requires the inside of the diamond to stay 0.
    const int pts[4][2] = {{5, 1}, {1, 5}, {9, 5}, {5, 9}};
    for (auto& p : pts)
        m.data[p[1] * m.pitch + p[0]] = 255;
    ASSERT_EQ(afmMaskConvex(&m, afmfunIsEqual, 255, nullptr, 255), 0);
    // Brute force: the pixels on the four truncating segments.
    std::vector<uint8_t> ref(11 * 11, 0);
    auto seg = [&](int xa, int ya, int xb, int yb) {
        const int dx = xb - xa, dy = yb - ya, n = std::max(std::abs(dx), std::abs(dy));
        for (int i = 0; i <= n; ++i) {
            if (std::abs(dx) >= std::abs(dy)) {
                const int x = xa + (dx > 0 ? i : -i);
                ref[(ya + (x - xa) * dy / dx) * 11 + x] = 255;
            } else {
                const int y = ya + (dy > 0 ? i : -i);
                ref[y * 11 + xa + (y - ya) * dx / dy] = 255;
            }
        }
    };
    seg(5, 1, 1, 5); seg(5, 9, 1, 5); seg(5, 1, 9, 5); seg(5, 9, 9, 5);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ(m.data[y * m.pitch + x], ref[y * 11 + x]) << x << "," << y;
    // A single row is left alone.
    afmMaskSet(&m, 0);
    // Two dots on one row enclose no height, and the gap between them, sampled at column 5, must
    // stay empty.
    m.data[3 * m.pitch + 2] = m.data[3 * m.pitch + 8] = 255;
    ASSERT_EQ(afmMaskConvex(&m, afmfunIsEqual, 255, nullptr, 255), 0);
    EXPECT_EQ(m.data[3 * m.pitch + 5], 0);
    afmMaskRelease(nullptr, &m);
}

TEST(MakeupMask, StackFillReachesPast32767Columns)
{
    AFMMask m{};
    ASSERT_EQ(afmMaskCreate(nullptr, &m, 40000, 2), 0);
    afmMaskSet(&m, 0);
    AFMMask d{};
    ASSERT_EQ(afmMaskCreate(nullptr, &d, 40000, 2), 0);
    afmMaskSet(&d, 0);
    AFMRect b{};
    // With no compare function and a value of 0, the cleared source matches throughout, giving
    // 40000 * 2 = 80000 pixels. Starting at column 39990 forces the fill to handle positions that
    // a signed 16-bit integer cannot hold.
    EXPECT_EQ(afmMaskFillBySeedEx(nullptr, &m, &d, &b, nullptr, 39990, 1, nullptr, 0, nullptr, 9), 80000);
    EXPECT_EQ(d.data[0], 9);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, 40000);
    EXPECT_EQ(b.bottom, 2);
    afmMaskRelease(nullptr, &m);
    afmMaskRelease(nullptr, &d);
}
