// Rectangles and mask primitives; the square morphology against OpenCV.
#include "fr_test_mask.h"
#include "face/image/FRMask.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

using Mask = FRTestMask;

// Compares all four edges, which lets EXPECT_EQ take whole rectangles in the tests below.
inline bool operator==(const FRRect& a, const FRRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// GoogleTest picks this up to print a rectangle's edges when a comparison fails; otherwise it
// would dump raw bytes.
inline std::ostream& operator<<(std::ostream& o, const FRRect& r)
{
    return o << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

TEST(FRRect, TrimUnionIntersect)
{
    FRRect r{-3, 2, 20, 9};
    // Each edge is clamped on its own: left -3 rises to 0, right 20 drops to 10, bottom 9 drops to
    // 8, and top 2 already lies inside and stays.
    FRRectTrim(&r, 0, 0, 10, 8);
    EXPECT_EQ(r, (FRRect{0, 2, 10, 8}));
    const FRRect a{1, 2, 5, 6}, b{3, 0, 9, 4};
    // The union takes the outermost edges, so it also covers area that belongs to neither
    // rectangle; the intersection below takes the innermost ones.
    EXPECT_EQ(FRRectUnion(&a, &b), (FRRect{1, 0, 9, 6}));
    EXPECT_EQ(FRRectIntersect(&a, &b), (FRRect{3, 2, 5, 4}));
}

TEST(FRMaskRecord, CreateCopySetAndView)
{
    FRMask m{};
    ASSERT_EQ(FRMaskCreate(nullptr, &m, 5, 3), 0);
    // A width of 5 gets a pitch of 8, so rows carry three padding bytes and must be stepped by
    // pitch, not width.
    EXPECT_EQ(m.pitch, 8);
    EXPECT_EQ(m.width, 5);
    EXPECT_EQ(m.height, 3);
    // A new mask starts with an empty valid rectangle although its pixels exist; whoever fills it
    // has to set the rectangle.
    EXPECT_EQ(m.valid, (FRRect{0, 0, 0, 0}));
    FRMaskSet(&m, 9);
    FRImg img{};
    FRMask2Img(&m, &img);
    EXPECT_EQ(img.format, FR_FMT_Y);
    // The image is a view on the mask's own buffer, so it must not be used once the mask is
    // released.
    EXPECT_EQ(img.chunky.data, m.data);
    EXPECT_EQ(img.chunky.pitch, 8);
    // (4, 2) is the last pixel of the 5 x 3 mask; its grey value is read from bit 16 upwards of
    // the returned word.
    EXPECT_EQ(FRImgGetPixel(&img, 4, 2) >> 16, 9u);
    FRMaskRelease(nullptr, &m);
    EXPECT_EQ(m.data, nullptr);
    // Releasing a record twice has to be harmless, which the pointer cleared by the first release
    // makes possible.
    FRMaskRelease(nullptr, &m);

    FRMask huge{};
    // 70000 x 70000 is 4.9 billion bytes, more than 32 bits can hold; creation must report failure
    // and leave the data pointer null.
    EXPECT_EQ(FRMaskCreate(nullptr, &huge, 70000, 70000), FR_ERR_MEMORY);
    EXPECT_EQ(huge.data, nullptr);

    Mask a(6, 4, 3), b(6, 4, 0), c(5, 4, 0);
    a.m.valid = FRRect{1, 1, 3, 3};
    EXPECT_EQ(FRMaskCpy(&a.m, &b.m), 0);
    EXPECT_EQ(b.m.valid, a.m.valid);
    // (5, 3) lies outside the valid rectangle {1, 1, 3, 3}, yet it arrives: the copy takes the
    // whole mask, not just the rectangle.
    EXPECT_EQ(b.at(5, 3), 3);
    // Widths 6 and 5 differ, so the copy is refused and the destination keeps its old pixels.
    EXPECT_EQ(FRMaskCpy(&a.m, &c.m), FR_ERR_SIZE);
    EXPECT_EQ(c.at(0, 0), 0);
    // Records sharing one buffer: nothing copied, not even valid.
    FRMask shared = a.m;
    shared.valid = FRRect{0, 0, 0, 0};
    EXPECT_EQ(FRMaskCpy(&a.m, &shared), 0);
    EXPECT_EQ(shared.valid, (FRRect{0, 0, 0, 0}));
}

TEST(FRMaskRange, BoxOfTheContentCappedAtTheLastColumnAndRow)
{
    // Set pixels and the box expected for them in a 10 x 10 mask. Right and bottom are one past
    // the last set pixel but capped at 9, so content in the last column or row falls outside a
    // half-open reading: a lone pixel at (9, 9) gives the zero-area box {9, 9, 9, 9}.
    struct Case
    {
        std::vector<std::pair<int, int>> pixels;
        FRRect valid;
    } cases[] = {
        {{{9, 9}}, {9, 9, 9, 9}},
        {{{4, 2}}, {4, 2, 5, 3}},
        {{}, {0, 0, 0, 0}},
        {{{1, 3}, {6, 5}, {2, 8}}, {1, 3, 7, 9}},
        {{{0, 0}, {9, 0}}, {0, 0, 9, 1}},
    };
    for (const Case& c : cases) {
        Mask m(10, 10);
        for (auto [x, y] : c.pixels)
            m.at(x, y) = 200;
        FRMaskRange(&m.m);
        EXPECT_EQ(m.m.valid, c.valid);
    }
    FRMaskRange(nullptr);
}

TEST(FRMaskValidRect, BoxOfPixelsThatDifferFromTheValue)
{
    Mask m(8, 8);
    // The rectangle's left and top serve as an offset added to the result, while its right and
    // bottom do not limit the search. Columns 1 to 4 become 1 + 2 = 3 to 5 + 2 = 7, rows 5 to 6
    // become 5 + 3 = 8 to 7 + 3 = 10.
    m.m.valid = FRRect{2, 3, 100, 100};
    for (int y = 5; y <= 6; ++y)
        for (int x = 1; x <= 4; ++x)
            m.at(x, y) = 1;
    EXPECT_EQ(FRMaskValidRect(&m.m, 0), (FRRect{3, 8, 7, 10}));
    Mask empty(8, 6);
    // With no differing pixel the result is {1, 6, 1, 6}: zero area, but not all zeros, so
    // emptiness has to be tested by comparing edges.
    EXPECT_EQ(FRMaskValidRect(&empty.m, 0), (FRRect{1, 6, 1, 6}));
    Mask full(8, 6, 7);
    EXPECT_EQ(FRMaskValidRect(&full.m, 0), (FRRect{0, 0, 8, 6}));
    EXPECT_EQ(FRMaskValidRect(&full.m, 7), (FRRect{1, 6, 1, 6}));
}

TEST(FRMaskLineRange, FirstAndOnePastLast)
{
    const uint8_t row[5] = {0, 9, 3, 9, 0};
    // The low 16 bits hold the first index that reaches the threshold and the high 16 bits one
    // past the last. The 3 at index 2 is below 5 but does not split the range.
    EXPECT_EQ(FRMaskLineRange(row, 5, 5), (4u << 16) | 1u);
    // With no hit the first index equals the row length and the end is 0, so first > end marks an
    // empty range.
    EXPECT_EQ(FRMaskLineRange(row, 5, 10), 5u);
    // Threshold 0 takes in the zero pixels too, so the comparison is "at least", not "greater
    // than".
    EXPECT_EQ(FRMaskLineRange(row, 5, 0), (5u << 16) | 0u);
}

TEST(FRMaskZoomOut, NearestSamples)
{
    Mask src(8, 8), dst(3, 3);
    // The value 10 * y + x names its own source position, so a swapped or shifted sample shows up
    // at once.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            src.at(x, y) = static_cast<uint8_t>(10 * y + x);
    ASSERT_EQ(FRMaskZoomOut(&src.m, &dst.m), 0);
    // Sample i comes from i * 8 / 3 rounded down: 0, 2 (from 2.67) and 5 (from 5.33).
    const int picked[3] = {0, 2, 5};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dst.at(i, j), 10 * picked[j] + picked[i]);
    FRMask none{};
    EXPECT_EQ(FRMaskZoomOut(&src.m, &none), FR_ERR_ARG);
    EXPECT_EQ(FRMaskZoomOut(nullptr, &dst.m), FR_ERR_ARG);
}

TEST(FRMaskTwoMasks, SubtractUnionIntersect)
{
    // Subtraction inside a's rectangle where b is non-zero.
    Mask a(6, 4, 100), b(6, 4, 0), d(6, 4, 7);
    a.m.valid = FRRect{1, 1, 5, 3};
    b.at(1, 1) = 30;
    // 100 - 150 must stop at 0 rather than wrap around to 206.
    b.at(2, 1) = 150;
    b.at(0, 0) = 50;   // outside a's rectangle
    FRMaskSub(&a.m, &b.m, &d.m);
    EXPECT_EQ(d.m.valid, a.m.valid);
    EXPECT_EQ(d.at(1, 1), 70);
    EXPECT_EQ(d.at(2, 1), 0);
    EXPECT_EQ(d.at(3, 1), 100);
    // The destination held 7 before, so 100 shows that a's pixels are copied outside its rectangle
    // too, without b's 50 being subtracted there.
    EXPECT_EQ(d.at(0, 0), 100);

    // Union into an empty destination rectangle copies the operand whole.
    Mask u1(6, 4, 5), u2(6, 4, 0);
    u1.m.valid = FRRect{0, 0, 6, 4};
    u2.m.valid = FRRect{0, 0, 0, 0};
    // The destination is also the first operand, so this covers the in-place call as well.
    FRMaskUnion(&u2.m, &u1.m, &u2.m);
    EXPECT_EQ(u2.m.valid, u1.m.valid);
    EXPECT_EQ(u2.at(3, 3), 5);
    // Union of two rectangles: the maximum over the operand's rectangle.
    Mask p(6, 4, 0), q(6, 4, 0), out(6, 4, 0);
    p.m.valid = FRRect{0, 0, 2, 2};
    q.m.valid = FRRect{3, 2, 6, 4};
    p.at(1, 1) = 40;
    q.at(4, 3) = 90;
    q.at(1, 1) = 10;
    FRMaskUnion(&p.m, &q.m, &out.m);   // q copied in, p combined
    EXPECT_EQ(out.m.valid, (FRRect{0, 0, 6, 4}));
    // q's 10 at (1, 1) lies outside q's rectangle but comes along with the whole copy; the maximum
    // with p's 40 then wins.
    EXPECT_EQ(out.at(1, 1), 40);
    EXPECT_EQ(out.at(4, 3), 90);

    // Intersection with an empty operand rectangle clears the destination.
    Mask i1(6, 4, 9), i2(6, 4, 0);
    i1.m.valid = FRRect{0, 0, 6, 4};
    i2.m.valid = FRRect{0, 0, 0, 0};
    FRMaskIntersect(&i1.m, &i2.m, &i1.m);
    EXPECT_EQ(cv::countNonZero(i1.mat()), 0);
    // The pixels are cleared but the destination's rectangle stays as it was, so it cannot be used
    // to detect an empty result.
    EXPECT_EQ(i1.m.valid, (FRRect{0, 0, 6, 4}));
    // Minimum over the intersection of the rectangles.
    Mask j1(6, 4, 200), j2(6, 4, 50);
    j1.m.valid = FRRect{0, 0, 4, 4};
    j2.m.valid = FRRect{2, 1, 6, 3};
    FRMaskIntersect(&j2.m, &j1.m, &j1.m);
    EXPECT_EQ(j1.m.valid, (FRRect{2, 1, 4, 3}));
    EXPECT_EQ(j1.at(2, 1), 50);
    // When the rectangles do overlap, pixels outside the overlap are not cleared; the shrunken
    // rectangle alone excludes them.
    EXPECT_EQ(j1.at(0, 0), 200);
}

TEST(FRMaskMorphology, SquareFiltersMatchOpenCVOverTheProcessedRange)
{
    struct Case
    {
        int w, h;
    } sizes[] = {{6, 6}, {37, 23}, {64, 48}, {3, 9}};
    for (const Case& s : sizes)
        for (int size : {-3, -1, 0, 1, 2, 3, 4, 5, 7, 12}) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " size " + std::to_string(size));
            Mask src(s.w, s.h);
            src.randomise(static_cast<uint32_t>(s.w * 100 + size + 50), 60);
            // A small rectangle on purpose: the filters run over the whole mask regardless of it
            // and just pass it on to the destination.
            src.m.valid = FRRect{1, 2, 3, 4};
            // Division truncates toward zero, so size 4 gives half 2 and acts like 5, -1 gives 0
            // (a window of one pixel), and -3 gives -1.
            const int half = size / 2;
            const cv::Mat kernel = cv::Mat::ones(2 * std::abs(half) + 1, 2 * std::abs(half) + 1, CV_8U);
            cv::Mat dilated, eroded;
            cv::dilate(src.mat(), dilated, kernel);
            cv::erode(src.mat(), eroded, kernel);
            for (int erode = 0; erode < 2; ++erode) {
                Mask dst(s.w, s.h, 11);
                auto run = erode ? FRMaskErode : FRMaskDilate;
                ASSERT_EQ(run(nullptr, &src.m, &dst.m, size), 0);
                // The dilate stops one column and one row earlier than the erode. In both,
                // processed windows lie wholly inside the mask, so OpenCV's border handling never
                // affects the comparison.
                const int tail = erode ? 1 : 2;
                const int x0 = std::max(half, 0), y0 = std::max(half, 0);
                const int x1 = std::min(s.w - half - tail, s.w - 1), y1 = std::min(s.h - half - tail, s.h - 1);
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x) {
                        const bool processed = x >= x0 && x <= x1 && y >= y0 && y <= y1;
                        int want = src.at(x, y);
                        // A negative half leaves the window without pixels, so the minimum stays
                        // at its start of 255 and the maximum at 0. Pixels outside the processed
                        // range are expected as plain copies of the source.
                        if (processed)
                            want = half < 0 ? (erode ? 255 : 0) : erode ? eroded.at<uint8_t>(y, x) : dilated.at<uint8_t>(y, x);
                        ASSERT_EQ(dst.at(x, y), want) << (erode ? "erode " : "dilate ") << x << "," << y;
                    }
                EXPECT_EQ(dst.m.valid, src.m.valid);
                // In place: the same pixels.
                Mask again(s.w, s.h);
                FRMaskCpy(&src.m, &again.m);
                ASSERT_EQ(run(nullptr, &again.m, &again.m, size), 0);
                ASSERT_EQ(cv::countNonZero(again.mat() != dst.mat()), 0);
            }
        }
}

TEST(FRMaskMorphology, WindowsWiderThanARowSpan)
{
    // A window of 3845 columns: each window is compared whole.
    const int side = 3848, size = 3845, half = size / 2;
    Mask src(side, side, 0);
    std::mt19937 rng(5);
    for (int i = 0; i < 4000; ++i)
        src.at(static_cast<int>(rng() % side), static_cast<int>(rng() % side)) = static_cast<uint8_t>(1 + rng() % 255);
    for (int erode = 0; erode < 2; ++erode) {
        if (erode) {
            FRMaskSet(&src.m, 200);
            // This single low pixel lies in every processed window, so the erode has to find 7
            // among 200s wherever it falls in the window.
            src.at(1930, 1925) = 7;
        }
        Mask dst(side, side, 1);
        ASSERT_EQ((erode ? FRMaskErode : FRMaskDilate)(nullptr, &src.m, &dst.m, size), 0);
        const int last = side - half - (erode ? 1 : 2);
        for (int y = half; y <= last; ++y)
            for (int x = half; x <= last; ++x) {
                double lo = 0, hi = 0;
                cv::minMaxLoc(src.mat()(cv::Rect(x - half, y - half, size, size)), &lo, &hi);
                EXPECT_EQ(dst.at(x, y), erode ? lo : hi) << x << "," << y;
            }
        EXPECT_EQ(dst.at(half - 1, half), src.at(half - 1, half));
    }
}

TEST(FRMaskMorphology, ProcessedRangesOfTheExamples)
{
    // 6 x 6, size 3: dilate rows and columns 1 to 3, erode 1 to 4; size 4
    // dilates 2 to 2.
    Mask marks(6, 6, 0);
    marks.at(0, 0) = 255;   // only the dilate's window at (1, 1) sees it
    Mask d3(6, 6), d4(6, 6);
    FRMaskDilate(nullptr, &marks.m, &d3.m, 3);
    EXPECT_EQ(d3.at(1, 1), 255);
    EXPECT_EQ(d3.at(4, 4), 0);
    marks.at(5, 5) = 255;   // no processed window of the dilate reaches it
    FRMaskDilate(nullptr, &marks.m, &d3.m, 3);
    EXPECT_EQ(d3.at(4, 4), 0);
    FRMaskDilate(nullptr, &marks.m, &d4.m, 4);
    // With half 2 the window at (2, 2) spans 0 to 4 and so reaches the mark at (0, 0).
    EXPECT_EQ(d4.at(2, 2), 255);
    EXPECT_EQ(d4.at(3, 3), 0);   // outside the processed range: copied
}

TEST(FRMaskMorphology, InPlaceWithoutAWorkCopyLeavesTheMaskAlone)
{
    // A record whose geometry no work copy can be made for: the filters
    // report it and touch nothing.
    std::vector<uint8_t> buffer(64, 77);
    // The record claims 70000 x 70000 pixels over a 64-byte buffer, so the filters must fail
    // before touching a pixel or they would run out of bounds.
    FRMask m{buffer.data(), 70000, 70000, 70000, FRRect{0, 0, 8, 8}};
    EXPECT_EQ(FRMaskDilate(nullptr, &m, &m, 3), FR_ERR_MEMORY);
    EXPECT_EQ(FRMaskErode(nullptr, &m, &m, 3), FR_ERR_MEMORY);
    EXPECT_EQ(FRMaskErod_Cross(nullptr, &m, &m, 1), FR_ERR_MEMORY);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 77), 64);
    EXPECT_EQ(FRMaskDilate(nullptr, nullptr, &m, 3), FR_ERR_ARG);
    EXPECT_EQ(FRMaskErod_Cross(nullptr, &m, nullptr, 1), FR_ERR_ARG);
}

TEST(FRMaskErod_Cross, PlusShapedMinimumWithAZeroBorder)
{
    Mask full(3, 3, 255), out(3, 3, 1);
    ASSERT_EQ(FRMaskErod_Cross(nullptr, &full.m, &out.m, 1), 0);
    // Only the centre has a complete plus around it; the one-pixel border is written as 0, where
    // the square filters would copy the source.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(out.at(x, y), x == 1 && y == 1 ? 255 : 0);
    Mask untouched(3, 3, 1);
    // Radius 2 needs 5 pixels across and the mask has 3: the call still returns 0 but writes
    // nothing, not even the zero border.
    EXPECT_EQ(FRMaskErod_Cross(nullptr, &full.m, &untouched.m, 2), 0);
    EXPECT_EQ(untouched.at(1, 1), 1);

    for (int r : {1, 2, 4}) {
        Mask src(31, 17);
        src.randomise(static_cast<uint32_t>(r), 20);
        Mask dst(31, 17, 9);
        ASSERT_EQ(FRMaskErod_Cross(nullptr, &src.m, &dst.m, r), 0);
        Mask inPlace(31, 17);
        FRMaskCpy(&src.m, &inPlace.m);
        // In place the result must match too, although later pixels need neighbours that have
        // already been overwritten.
        ASSERT_EQ(FRMaskErod_Cross(nullptr, &inPlace.m, &inPlace.m, r), 0);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 31; ++x) {
                int want = 0;
                if (x >= r && x < 31 - r && y >= r && y < 17 - r) {
                    want = 255;
                    // The minimum runs along the two arms only; diagonal neighbours do not count,
                    // unlike in the square erode.
                    for (int d = -r; d <= r; ++d)
                        want = std::min({want, int(src.at(x + d, y)), int(src.at(x, y + d))});
                }
                ASSERT_EQ(dst.at(x, y), want) << x << "," << y << " r " << r;
                ASSERT_EQ(inPlace.at(x, y), want) << x << "," << y << " r " << r;
            }
    }
}
