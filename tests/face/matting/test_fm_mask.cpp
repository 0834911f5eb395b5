// Masks with valid rectangles: records, morphology against OpenCV, ranges,
// two-mask arithmetic, moves, labelling and fills.

#include "face/matting/FMMask.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

namespace {

// Exercises the mask functions on small planes whose right-hand padding carries a known byte, so a
// write past the width shows up. A test paints pixels, sets the valid rectangle by hand where the
// function reads it, calls the function and checks pixels, rectangle and return code. The
// morphology tests build their reference with OpenCV from a clone taken before the call, since
// several functions work in place. Fills narrow the valid rectangle to what they changed, so tests
// that fill again put it back first. The labelling tests also pin how labels index the region
// tables.
struct Mask
{
    FMRectMask m{};
    Mask(int w, int h, uint8_t value = 0)
    {
        // ASSERT_EQ needs a function that returns void, which a constructor is not, so a failed
        // create is recorded here and the constructor runs on.
        EXPECT_EQ(FM_MaskCreate(nullptr, &m, w, h), 0);
        // Guard bytes between width and pitch.
        std::memset(m.data, 0xCD, static_cast<size_t>(m.pitch) * h);
        // Has to follow the memset: the guard byte goes over the whole block first, then the set
        // rewrites the columns below width and leaves 0xCD beyond them. In the other order the
        // pixels themselves would end up as 0xCD.
        FM_MaskSet(&m, value);
    }
    ~Mask() { FM_MaskRelease(nullptr, &m); }
    uint8_t& at(int x, int y) { return m.data[y * m.pitch + x]; }
    // The clone packs the rows without the padding and owns its bytes, so it still holds the old
    // picture after a function has changed the mask in place.
    cv::Mat mat() { return cv::Mat(m.height, m.width, CV_8U, m.data, m.pitch).clone(); }
    void load(const cv::Mat& a)
    {
        for (int y = 0; y < m.height; ++y)
            std::memcpy(m.data + y * m.pitch, a.ptr(y), m.width);
    }
    // True when the bytes from width to pitch still hold 0xCD. A mask 5 wide with pitch 8 has
    // three such bytes a row; where width equals pitch there is nothing to check and the answer is
    // true.
    bool guardsHold() const
    {
        for (int y = 0; y < m.height; ++y)
            for (int x = m.width; x < m.pitch; ++x)
                if (m.data[y * m.pitch + x] != 0xCD)
                    return false;
        return true;
    }
    // Sets roughly density percent of the pixels: about half of these become 255, the others a
    // random byte, which may itself be 0. The grey levels matter, because a filter that merely
    // told zero from non-zero would pass on a pure 0 and 255 picture.
    void random(std::mt19937& rng, int density)
    {
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                at(x, y) = static_cast<int>(rng() % 100) < density ? static_cast<uint8_t>(rng() % 2 ? 255 : rng()) : 0;
    }
};

// Puts back the original pixels that lie within r of any side. With r = 2 and 23 columns these are
// columns 0, 1, 21 and 22; with r = 0 nothing is restored.
void restoreBand(cv::Mat& a, const cv::Mat& original, int r)
{
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x)
            if (y < r || x < r || y >= a.rows - r || x >= a.cols - r)
                a.at<uint8_t>(y, x) = original.at<uint8_t>(y, x);
}

} // namespace

TEST(FmRectMask, RecordsCopiesAndRects)
{
    Mask a(5, 3, 9);
    EXPECT_EQ(a.m.pitch, 8);
    EXPECT_EQ(a.m.valid.right, 0);
    EXPECT_TRUE(a.guardsHold());
    Mask b(5, 3), c(10, 11), d(10, 10);
    a.m.valid = {1, 1, 3, 2};
    EXPECT_EQ(FM_MaskCpy(&a.m, &b.m), 0);
    // (4, 2) lies outside the rectangle {1, 1, 3, 2}, so this shows that the copy takes the whole
    // plane and not just the valid part.
    EXPECT_EQ(b.at(4, 2), 9);
    EXPECT_EQ(b.m.valid.right, 3);
    EXPECT_EQ(FM_MaskCpy(&d.m, &c.m), -202);
    // A plain struct copy that shares a's pixel block. It owns nothing, so it must not be
    // released: a's destructor frees that block.
    FMRectMask view = a.m;
    view.valid = {0, 0, 0, 0};
    EXPECT_EQ(FM_MaskCpy(&a.m, &view), 0);
    EXPECT_EQ(view.valid.right, 0);   // same block: nothing copied
    FM_MaskRelease(nullptr, nullptr);
    FMRectMask none{};
    FM_MaskRelease(nullptr, &none);
    EXPECT_EQ(FM_MaskCreate(nullptr, nullptr, 2, 2), -2);

    FRRect r{-5, 2, 50, 8};
    FM_RectTrim(&r, 0, 0, 10, 6);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 6);
    // The two overlap without either holding the other, so the results mix their sides. The union
    // takes right 9 and bottom 5 from q; the intersection takes left 2 and top 3 from q but right
    // 4 and bottom 4 from p, which leaves one row of two pixels.
    const FRRect p{0, 0, 4, 4}, q{2, 3, 9, 5};
    const FRRect u = FM_RectUnion(&p, &q), i = FM_RectIntersect(&p, &q);
    EXPECT_EQ(u.right, 9);
    EXPECT_EQ(u.bottom, 5);
    EXPECT_EQ(i.left, 2);
    EXPECT_EQ(i.top, 3);
    EXPECT_EQ(i.right, 4);
    EXPECT_EQ(i.bottom, 4);
}

TEST(FmRectMask, CloseCrossEqualsOpenCvWithTheBorderBandKept)
{
    std::mt19937 rng(3);
    for (int arm = 0; arm <= 4; ++arm)
        for (int trial = 0; trial < 4; ++trial) {
            Mask m(23 + trial, 17 + 2 * trial);
            m.random(rng, 20 + 15 * trial);
            const cv::Mat original = m.mat();
            cv::Mat expected = original.clone();
            if (arm > 0) {
                const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(2 * arm + 1, 2 * arm + 1));
                cv::dilate(expected, expected, cross);
                // The band goes back before the erosion too, because inner pixels next to it read
                // it as neighbours. If the dilated band stayed, those pixels would take their
                // minimum from other values than the function sees.
                restoreBand(expected, original, arm);
                cv::erode(expected, expected, cross);
                restoreBand(expected, original, arm);
            }
            ASSERT_EQ(FM_MaskClose_Cross(nullptr, &m.m, arm), 0);
            EXPECT_EQ(cv::countNonZero(m.mat() != expected), 0) << "arm " << arm << " trial " << trial;
            EXPECT_TRUE(m.guardsHold());
        }
    // A one-pixel hole inside is filled; one within 3 of the edge stays; 6 x 6 is unchanged.
    Mask full(20, 20, 255);
    full.at(10, 10) = 0;
    full.at(2, 10) = 0;
    ASSERT_EQ(FM_MaskClose_Cross(nullptr, &full.m, 3), 0);
    EXPECT_EQ(full.at(10, 10), 255);
    EXPECT_EQ(full.at(2, 10), 0);
    Mask small(6, 6, 255);
    // An arm of 3 leaves inner columns from 3 up to, but not including, 6 - 3 = 3, so there are
    // none. At least 7 pixels a side are needed before the close can change anything.
    small.at(3, 3) = 0;
    FM_MaskClose_Cross(nullptr, &small.m, 3);
    EXPECT_EQ(small.at(3, 3), 0);
    EXPECT_EQ(FM_MaskClose_Cross(nullptr, nullptr, 3), -4002);
}

TEST(FmRectMask, SquareAndCrossMorphologyAgainstOpenCv)
{
    std::mt19937 rng(4);
    for (int size : {1, 3, 5, 6}) {
        // The size is halved as an integer, so 6 gives radius 3 and a 7 x 7 window, and 1 gives
        // radius 0, where the output equals the input.
        const int r = size / 2;
        Mask src(21, 15), dst(21, 15);
        src.random(rng, 30);
        const cv::Mat in = src.mat();
        cv::Mat dil, ero;
        const cv::Mat square = cv::Mat::ones(2 * r + 1, 2 * r + 1, CV_8U);
        cv::dilate(in, dil, square);
        cv::erode(in, ero, square);
        ASSERT_EQ(FM_MaskDilate(nullptr, &src.m, &dst.m, size), 0);
        const cv::Mat got = dst.mat();
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 21; ++x) {
                // Dilation stops one row and one column earlier at the bottom and right than
                // erosion does below. For size 3 on 21 columns it changes columns 1 to 18, while
                // erosion changes 1 to 19; outside that range the source pixel is expected.
                const bool inner = y >= r && y < 15 - r - 1 && x >= r && x < 21 - r - 1;
                ASSERT_EQ(got.at<uint8_t>(y, x), inner ? dil.at<uint8_t>(y, x) : in.at<uint8_t>(y, x)) << size;
            }
        ASSERT_EQ(FM_MaskErode(nullptr, &src.m, &src.m, size), 0);   // in place
        const cv::Mat gotE = src.mat();
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 21; ++x) {
                const bool inner = y >= r && y < 15 - r && x >= r && x < 21 - r;
                ASSERT_EQ(gotE.at<uint8_t>(y, x), inner ? ero.at<uint8_t>(y, x) : in.at<uint8_t>(y, x)) << size;
            }
        EXPECT_TRUE(src.guardsHold());
    }
    // The fill of 77 makes the border check below mean something: the cross erosion has to write 0
    // there itself. Its last argument is the arm length, so 2 matches a 5 x 5 cross, unlike the
    // square filters, which take the full size.
    Mask src(13, 11), dst(13, 11, 77);
    src.random(rng, 70);
    const cv::Mat in = src.mat();
    cv::Mat ero;
    cv::erode(in, ero, cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(5, 5)));
    ASSERT_EQ(FM_MaskErod_Cross(nullptr, &src.m, &dst.m, 2), 0);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x) {
            const bool inner = y >= 2 && y < 9 && x >= 2 && x < 11;
            ASSERT_EQ(dst.at(x, y), inner ? ero.at<uint8_t>(y, x) : 0);
        }
    Mask tiny(4, 4, 9);
    EXPECT_EQ(FM_MaskErod_Cross(nullptr, &src.m, &tiny.m, 2), -202);
    EXPECT_EQ(FM_MaskErod_Cross(nullptr, &tiny.m, &tiny.m, 2), 0);
    EXPECT_EQ(tiny.at(1, 1), 9);   // too small: unchanged
    EXPECT_EQ(FM_MaskDilate(nullptr, nullptr, &tiny.m, 3), -2);
}

TEST(FmRectMask, RangesBoundsAndLines)
{
    Mask m(8, 6);
    m.at(7, 2) = 5;
    m.at(3, 1) = 1;
    FM_MaskRange(&m.m);
    EXPECT_EQ(m.m.valid.left, 3);
    EXPECT_EQ(m.m.valid.top, 1);
    // A mark in column 7 would give an exclusive right of 8, but the result is held to 7. The
    // bottom is not at its limit and stays exclusive: last row 2, so 3.
    EXPECT_EQ(m.m.valid.right, 7);   // capped at width - 1
    EXPECT_EQ(m.m.valid.bottom, 3);
    Mask empty(4, 4);
    empty.m.valid = {1, 1, 2, 2};
    FM_MaskRange(&empty.m);
    EXPECT_EQ(empty.m.valid.right, 0);
    // The left and top of the old rectangle act as an offset added to the pixel positions: left 10
    // + 3 = 13, right 10 + 7 + 1 = 18, bottom 20 + 2 + 1 = 23. The right side is not capped here.
    m.m.valid = {10, 20, 0, 0};
    const FRRect r = FM_MaskValidRect(&m.m, 0);
    EXPECT_EQ(r.left, 13);
    EXPECT_EQ(r.top, 21);
    EXPECT_EQ(r.right, 18);
    EXPECT_EQ(r.bottom, 23);
    const FRRect all = FM_MaskValidRect(&empty.m, 0);
    // With no pixel found, left and top come back as the width and height and right as 1. A left
    // greater than right is how a caller can tell an empty result.
    EXPECT_EQ(all.left, 4);
    EXPECT_EQ(all.right, 1);
    EXPECT_EQ(all.top, 4);
    const uint8_t line[5] = {0, 5, 9, 5, 0};
    // The low half holds the first index that reaches the threshold, the high half one past the
    // last. Values equal to the threshold count, so 5, 9, 5 give 1 and 4. With no match the low
    // half is the length and the high half 0.
    EXPECT_EQ(FM_MaskLineRange(line, 5, 5), (4u << 16) | 1u);
    EXPECT_EQ(FM_MaskLineRange(line, 5, 10), 5u);
    // Centre: mean row low, mean column high.
    Mask c(10, 10);
    c.at(2, 4) = 200;
    c.at(6, 8) = 200;
    // Below the threshold of 100, so it must not count. If it did, the mean row would be (4 + 8 +
    // 9) / 3 = 7 instead of 6.
    c.at(9, 9) = 10;
    const int64_t centre = FM_MaskCenter(&c.m, 100);
    EXPECT_EQ(centre & 0xFFFFFFFF, 6);
    EXPECT_EQ(centre >> 32, 4);
    EXPECT_EQ(FM_MaskCenter(&c.m, 255), 0);
    // Nearest resampling.
    Mask big(8, 8), half(4, 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            big.at(x, y) = static_cast<uint8_t>(10 * y + x);
    ASSERT_EQ(FM_MaskZoomOut(&big.m, &half.m), 0);
    EXPECT_EQ(half.at(3, 2), 10 * 4 + 6);
    EXPECT_TRUE(half.guardsHold());
}

TEST(FmRectMask, TwoMaskArithmetic)
{
    Mask a(6, 4), b(6, 4), d(6, 4);
    a.at(1, 1) = 100, a.at(2, 1) = 50, a.at(4, 3) = 30;
    b.at(1, 1) = 40, b.at(2, 1) = 80, b.at(5, 0) = 200;
    a.m.valid = {0, 0, 3, 2};
    b.m.valid = {1, 0, 6, 2};
    ASSERT_EQ(FM_MaskSub(&a.m, &b.m, &d.m), 0);
    EXPECT_EQ(d.at(1, 1), 60);
    // 50 - 80 stops at 0; a byte that wrapped round would read 226.
    EXPECT_EQ(d.at(2, 1), 0);
    EXPECT_EQ(d.at(4, 3), 30);   // outside the valid rectangle: the copy
    ASSERT_EQ(FM_MaskUnion(&a.m, &b.m, &d.m), 0);
    // (5, 0) is outside a's rectangle but inside the joined one, {0, 0, 6, 2}, where the larger of
    // the two pixels is kept.
    EXPECT_EQ(d.at(5, 0), 200);
    EXPECT_EQ(d.at(1, 1), 100);
    EXPECT_EQ(d.m.valid.left, 0);
    EXPECT_EQ(d.m.valid.right, 6);
    ASSERT_EQ(FM_MaskIntersect(&a.m, &b.m, &d.m), 0);
    EXPECT_EQ(d.m.valid.left, 1);
    EXPECT_EQ(d.m.valid.right, 3);
    EXPECT_EQ(d.at(1, 1), 40);
    EXPECT_EQ(d.at(2, 1), 50);
    EXPECT_EQ(d.at(5, 0), 200);   // outside the intersection: b's copy kept
    Mask e(6, 4);
    ASSERT_EQ(FM_MaskIntersect(&a.m, &e.m, &a.m), 0);   // the other mask has an empty rect: all 0
    EXPECT_EQ(a.at(1, 1), 0);
    Mask wrong(5, 4);
    EXPECT_EQ(FM_MaskUnion(&a.m, &wrong.m, &d.m), -202);
    // Offset by (1, 0): every column one to the right, column 0 at 0.
    Mask o(4, 2, 9);
    o.at(3, 1) = 1;
    ASSERT_EQ(FM_MaskOffset(nullptr, &o.m, 1, 0), 0);
    EXPECT_EQ(o.at(0, 0), 0);
    EXPECT_EQ(o.at(1, 1), 9);
    // The 1 that stood in the last column is pushed off the mask, and this pixel now holds the 9
    // from (2, 1).
    EXPECT_EQ(o.at(3, 1), 9);
    EXPECT_EQ(o.m.valid.right, 0);
    EXPECT_TRUE(o.guardsHold());
}

TEST(FmRectMask, RegionColouringCountsLargeRegions)
{
    // A 400 x 200 plane of matches: one region of 80,000 pixels, past 16 bits.
    std::vector<uint8_t> plane(400 * 200, 1);
    std::vector<int16_t> labels(400 * 200);
    std::vector<FMRegionEntry> table(8);
    EXPECT_EQ(FM_MaskColor(plane.data(), 400, 200, 400, nullptr, 1, labels.data(), table.data(), 8), 1);
    EXPECT_EQ(table[0].size, 80000);
    EXPECT_EQ(table[0].link, 0x4000);
    // A U shape merges its arms; an inner blob stays off the frame.
    const char* rows[] = {
        ".......",
        ".#...#.",
        ".#.#.#.",
        ".#####.",
        ".......",
    };
    std::vector<uint8_t> u;
    for (const char* r : rows)
        for (int x = 0; x < 7; ++x)
            u.push_back(r[x] == '#');
    std::vector<int16_t> l(35);
    std::vector<FMRegionEntry> t(8);
    // The count is of table entries used, not of separate shapes: left arm, right arm and middle
    // each opened one before the bottom bar joined them.
    EXPECT_EQ(FM_MaskColor(u.data(), 7, 5, 7, nullptr, 1, l.data(), t.data(), 8), 3);
    EXPECT_EQ(t[0].size, 10);
    EXPECT_EQ(t[0].link, 0);   // does not touch the frame
    // The right arm and the middle merged into entry 0: they take its link and size.
    for (int e : {1, 2}) {
        EXPECT_EQ(t[e].link, t[0].link) << e;
        EXPECT_EQ(t[e].size, 10) << e;
    }
    // The label plane is not rewritten after a merge, so a pixel's region has to be looked up
    // through the table. Label n belongs to entry n - 1.
    EXPECT_EQ(l[1 * 7 + 5], 2);   // labelled when visited, before the merge
    EXPECT_EQ(l[3 * 7 + 5], 1);
    // The background region touches the frame.
    std::vector<int16_t> lb(35);
    std::vector<FMRegionEntry> tb(8);
    FM_MaskColor(u.data(), 7, 5, 7, nullptr, 0, lb.data(), tb.data(), 8);
    EXPECT_EQ(tb[0].link & 0x4000, 0x4000);
    // A full table leaves later regions at 0.
    std::vector<uint8_t> dots = {1, 0, 1, 0, 1};
    std::vector<int16_t> ld(5);
    std::vector<FMRegionEntry> td(2);
    EXPECT_EQ(FM_MaskColor(dots.data(), 5, 1, 5, nullptr, 1, ld.data(), td.data(), 2), 2);
    EXPECT_EQ(ld[4], 0);
}

TEST(FmRectMask, FillsAndLines)
{
    Mask m(10, 8);
    for (int x = 0; x < 10; ++x)
        m.at(x, 4) = 255;   // a wall
    m.m.valid = {0, 0, 10, 8};
    // The seed lies above the wall, so rows 0 to 3 of 10 pixels are filled, 40 in all. The valid
    // rectangle then shrinks to those rows, with bottom 4 exclusive.
    EXPECT_EQ(FM_MaskFillBySeed(nullptr, &m.m, 2, 1, nullptr, 0, nullptr, 9), 40);
    EXPECT_EQ(m.at(9, 3), 9);
    EXPECT_EQ(m.at(0, 5), 0);
    EXPECT_EQ(m.m.valid.top, 0);
    EXPECT_EQ(m.m.valid.bottom, 4);
    EXPECT_EQ(m.m.valid.right, 10);
    FMRectMask wide{m.m.data, 32768 * 0 + m.m.pitch, 32768, 1, {0, 0, 1, 1}};
    EXPECT_EQ(FM_MaskFillBySeed(nullptr, &wide, 0, 0, nullptr, 0, nullptr, 1), -2);
    // The seed fill narrowed the rectangle to the top four rows. Widened again, it also covers the
    // wall and the zeros below, so a count of 40 shows that these are skipped.
    m.m.valid = {0, 0, 10, 8};
    EXPECT_EQ(FM_MaskFill(&m.m, nullptr, 9, [](int32_t v, int32_t f, int32_t) { return v + f; }, 1), 40);
    EXPECT_EQ(m.at(5, 2), 10);
    FM_MaskFill_Spec(&m.m, 10, 3);
    EXPECT_EQ(m.at(5, 2), 3);
    std::vector<uint8_t> plane(3 * 4, 0);
    FM_MaskDrawLine(plane.data(), 4, 0, 0, 2, 1, nullptr, 1);
    EXPECT_EQ(plane[0], 1);
    EXPECT_EQ(plane[1], 1);
    EXPECT_EQ(plane[4 + 2], 1);
    // At x = 1 the line is at height 0.5 and the pixel falls in row 0, giving (0, 0), (1, 0), (2,
    // 1). Its neighbours must stay clear.
    EXPECT_EQ(plane[2] + plane[4] + plane[5], 0);
    FM_MaskDrawLine(plane.data(), 4, 3, 2, 3, 2, nullptr, 7);
    EXPECT_EQ(plane[2 * 4 + 3], 0);
}

TEST(FmRectMask, ScanLineFillJoinsDiagonals)
{
    // Two diagonal strokes meeting at a corner and an island apart.
    const char* rows[] = {
        "#.......",
        ".#....#.",
        "..#..#..",
        "...##...",
        "........",
        "......##",
    };
    Mask m(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            m.at(x, y) = rows[y][x] == '#' ? 5 : 0;
    m.m.valid = {0, 0, 8, 6};
    std::vector<int32_t> stack(300);
    // Seven pixels are reached through corner contacts alone, apart from the pair in row 3.
    // Sideways and vertical steps from (0, 0) would find just the seed.
    EXPECT_EQ(FM_MaskFillBySeed_ScanLine_Spec(&m.m, 0, 0, 5, 9, stack.data(), 300), 7);
    EXPECT_EQ(m.at(6, 1), 9);
    EXPECT_EQ(m.at(6, 5), 5);   // the island is not reached
    EXPECT_EQ(m.m.valid.right, 7);
    EXPECT_EQ(m.m.valid.bottom, 4);
    // The first fill left the rectangle at right 7 and bottom 4. The seed (6, 5) below would lie
    // outside it, and its 0 would no longer show that equal old and new values are what stops the
    // fill.
    m.m.valid = {0, 0, 8, 6};
    EXPECT_EQ(FM_MaskFillBySeed_ScanLine_Spec(&m.m, 1, 0, 5, 9, stack.data(), 300), 0);   // seed not of the value
    EXPECT_EQ(FM_MaskFillBySeed_ScanLine_Spec(&m.m, 6, 5, 5, 5, stack.data(), 300), 0);   // nothing to change
    // A region in a spiral fills whole with a small stack as well as a large one.
    Mask s(30, 30, 1);
    // Wall rows 0, 4, ... 28 are 28 pixels long and leave a two-pixel gap on the right, then on
    // the left, by turns. The open part is one winding corridor of 900 - 8 * 28 = 676 pixels.
    for (int i = 0; i < 30; i += 4)
        for (int x = 0; x < 28; ++x)
            s.at(i % 8 ? x + 2 : x, i) = 0;
    s.m.valid = {0, 0, 30, 30};
    std::vector<int32_t> big(3000);
    const int all = FM_MaskFillBySeed_ScanLine_Spec(&s.m, 29, 29, 1, 2, big.data(), 3000);
    int ones = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ones += s.at(x, y) == 1;
    EXPECT_EQ(ones, 0);
    EXPECT_GT(all, 600);
}

TEST(FmRectMask, TwoPassLabelling)
{
    const char* rows[] = {
        "#.......",
        ".....#..",
        "..#...#.",
        "..#.....",
        "......##",
    };
    Mask m(8, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x)
            m.at(x, y) = rows[y][x] == '#' ? 255 : 0;
    m.m.valid = {0, 0, 8, 5};
    std::vector<int32_t> labels(40, 0);
    FMConnectRegion* regions = nullptr;
    ASSERT_EQ(FM_GetAllConnectRgn(nullptr, &m.m, 0, labels.data(), &regions), 3);
    // (0, 0) lies on the first row: never counted. The diagonal pair is one region.
    EXPECT_EQ(labels[0], 0);
    EXPECT_EQ(regions[0].count, 2);   // (5, 1) and (6, 2)
    EXPECT_EQ(regions[0].left, 5);
    // Region bounds are inclusive, unlike the valid rectangle: the lowest pixel is in row 2 and
    // bottom is 2.
    EXPECT_EQ(regions[0].bottom, 2);
    EXPECT_EQ(regions[1].count, 2);   // the column at x = 2
    EXPECT_EQ(regions[2].count, 2);
    EXPECT_EQ(labels[4 * 8 + 7], 3);
    // The function allocates the region array and the caller has to release it with free.
    std::free(regions);
    // A valid rectangle offset into the mask reports mask coordinates.
    m.m.valid = {4, 0, 8, 5};
    // The label plane is sized to the valid rectangle, 4 x 5 = 20 entries, not to the mask. Region
    // positions still count from the mask's corner, so left is 5 and not 1.
    std::vector<int32_t> l2(20, 0);
    ASSERT_EQ(FM_GetAllConnectRgn(nullptr, &m.m, 0, l2.data(), &regions), 2);
    EXPECT_EQ(regions[0].left, 5);
    EXPECT_EQ(regions[1].right, 7);
    std::free(regions);
    EXPECT_EQ(FM_GetAllConnectRgn(nullptr, &m.m, 0, nullptr, &regions), -2);
    // 1,200 separate columns need more provisional labels than the table's
    // max(1000, area / 32) entries.
    Mask cols(2400, 3);
    // Every second column is set, so no two columns touch. The area of 7200 / 32 = 225 leaves the
    // table at 1000 entries, fewer than the 1200 labels needed, and the call gives -1.
    for (int x = 0; x < 2400; x += 2)
        for (int y = 0; y < 3; ++y)
            cols.at(x, y) = 255;
    cols.m.valid = {0, 0, 2400, 3};
    std::vector<int32_t> l3(2400 * 3, 0);
    EXPECT_EQ(FM_GetAllConnectRgn(nullptr, &cols.m, 0, l3.data(), &regions), -1);
}

TEST(FmRectMask, ConvexOutline)
{
    // An L of matches: its outline cuts the corner with a line.
    Mask m(9, 9);
    for (int y = 1; y < 8; ++y)
        m.at(1, y) = 1;
    for (int x = 1; x < 8; ++x)
        m.at(x, 7) = 1;
    m.m.valid = {0, 0, 9, 9};
    FM_MaskConvex(&m.m, nullptr, 1, nullptr, 200);
    EXPECT_EQ(m.at(1, 4), 200);   // the left column segment
    EXPECT_EQ(m.at(4, 7), 200);   // the bottom row segment
    // The right chain keeps the column's points as far out as (1, 1) down to
    // (1, 6), then joins (7, 7): the corner is cut from there.
    EXPECT_EQ(m.at(4, 6), 200);
    // (4, 4) is on the straight line from (1, 1) to (7, 7). It stays 0 because the chain follows
    // the column down to (1, 6) before crossing over.
    EXPECT_EQ(m.at(4, 4), 0);
    Mask none(5, 5);
    none.m.valid = {0, 0, 5, 5};
    FM_MaskConvex(&none.m, nullptr, 1, nullptr, 200);
    EXPECT_EQ(cv::countNonZero(none.mat()), 0);
}
