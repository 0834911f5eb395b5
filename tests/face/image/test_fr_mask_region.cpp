// Fills against a breadth-first reference, the 8-connected regions against
// OpenCV's connected components, the 4-connected labelling, the region
// iterator and the outline.
#include "fr_test_mask.h"
#include "face/image/FRMaskRegion.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Mask = FRTestMask;

// Breadth-first fill of the 4-connected pixels that pass, from (x, y),
// inside the rectangle; returns the new pixels and the count and box.
struct Filled
{
    // A copy of the whole mask, `m.width` bytes to a row, so it can be compared directly with
    // `pixels()` after the call under test.
    std::vector<uint8_t> pixels;
    int count = 0;
    FRRect box{};
};

// The fill works on a copy and leaves the mask alone, so a caller can take the expected result
// first and then run the real fill on the same mask. A seed that fails `pass` gives count 0,
// unchanged pixels and a box of just the seed pixel.
template <typename Pass, typename NewValue>
Filled referenceFill(Mask& mask, FRRect rect, int sx, int sy, Pass pass, NewValue newValue)
{
    const int w = mask.m.width;
    Filled f;
    f.pixels = mask.pixels();
    std::vector<char> seen(f.pixels.size(), 0);
    std::deque<std::pair<int, int>> todo;
    int l = sx, t = sy, r = sx, b = sy;
    auto visit = [&](int x, int y) {
        if (x < rect.left || y < rect.top || x >= rect.right || y >= rect.bottom)
            return;
        const size_t i = static_cast<size_t>(y * w + x);
        // A pixel is rewritten only after its `seen` flag is set, so `pass` is asked about
        // original values. Without the flag, a `newValue` that still passes, such as 100 turned
        // into 101 under a range test, would be queued again and again.
        if (seen[i] || !pass(f.pixels[i]))
            return;
        // Set when the pixel is queued, not when it is taken out, since up to four neighbours can
        // reach it before its turn comes.
        seen[i] = 1;
        todo.emplace_back(x, y);
    };
    visit(sx, sy);
    while (!todo.empty()) {
        auto [x, y] = todo.front();
        todo.pop_front();
        uint8_t& p = f.pixels[static_cast<size_t>(y * w + x)];
        p = newValue(p);
        ++f.count;
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        visit(x - 1, y);
        visit(x + 1, y);
        visit(x, y - 1);
        visit(x, y + 1);
    }
    // `r` and `b` are the last filled column and row, while `FRRect` excludes its right and bottom
    // edges, hence the + 1. A fill of columns 2 to 4 gives left 2 and right 5.
    f.box = FRRect{l, t, std::min(r + 1, mask.m.width), std::min(b + 1, mask.m.height)};
    return f;
}

// Comparing tuples puts all four edges into one failure message. It uses EXPECT, so the calling
// test carries on after a mismatch.
void expectRect(const FRRect& got, const FRRect& want)
{
    EXPECT_EQ(std::make_tuple(got.left, got.top, got.right, got.bottom),
              std::make_tuple(want.left, want.top, want.right, want.bottom));
}

std::vector<std::string> spiral(int n)
{
    std::vector<std::string> art(static_cast<size_t>(n), std::string(static_cast<size_t>(n), '.'));
    int x = 0, y = 0, dx = 1, dy = 0, left = 0, top = 0, right = n - 1, bottom = n - 1;
    // A corridor of width 1 winding inwards, walls of width 1 between.
    while (left <= right && top <= bottom) {
        art[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
        int nx = x + dx, ny = y + dy;
        if (nx > right || nx < left || ny > bottom || ny < top) {
            if (dx == 1) top += 2;
            else if (dy == 1) right -= 2;
            else if (dx == -1) bottom -= 2;
            else left += 2;
            std::tie(dx, dy) = std::make_pair(-dy, dx);
            nx = x + dx, ny = y + dy;
            if (nx > right || nx < left || ny > bottom || ny < top)
                break;
        }
        x = nx, y = ny;
    }
    return art;
}

const std::vector<std::vector<std::string>>& shapes()
{
    // Rows within one drawing must have equal length, because the test takes the width from
    // `art[0]` and indexes the other rows with it.
    static const std::vector<std::vector<std::string>> s = {
        {"#.....#", "#.....#", "#.....#", "#######"},                       // U: the far column through the bottom
        {"#######", "#.....#", "#.....#", "#.....#"},                       // upside down
        {"..#....", "..#.#..", "..###..", "....#..", "#####.."},           // overhangs both ways
        {"#.#.#.#", "#######", "#.#.#.#", "..#...#"},                       // single-pixel overhangs
        {"##...", "..#..", "..##.", "...##", "#...#", "#####"},             // diagonals do not join
        {"###.###", "#.#.#.#", "#.###.#", "#.....#", "#######"},
        spiral(21),
        spiral(16),
    };
    return s;
}

// The two values must differ, or a filled pixel would still look unfilled. Both also lie above the
// 0 to 2 used as noise in the random masks, so noise is not mistaken for either.
constexpr uint8_t kValue = 100, kFill = 101;

} // namespace

TEST(FRMaskFillBySeed_ScanLine_Spec, FillsWhatABreadthFirstFillReaches)
{
    // Counts the seeds tried, so that the check at the end fails if the loops ever run over too
    // few drawings to mean anything.
    int cases = 0;
    for (const auto& art : shapes()) {
        const int w = static_cast<int>(art[0].size()), h = static_cast<int>(art.size());
        for (int sy = 0; sy < h; ++sy)
            for (int sx = 0; sx < w; ++sx) {
                // Only matching pixels serve as seeds here; a seed that does not match is covered
                // in `EdgeCases`.
                if (art[static_cast<size_t>(sy)][static_cast<size_t>(sx)] != '#')
                    continue;
                SCOPED_TRACE(art[0] + " seed " + std::to_string(sx) + "," + std::to_string(sy));
                Mask mask(art, kValue);
                // The reference has to run before the call, because the fill under test overwrites
                // the pixels and replaces `valid` with the box of what it filled.
                const Filled want = referenceFill(mask, mask.m.valid, sx, sy, [](uint8_t v) { return v == kValue; },
                                                  [](uint8_t) { return kFill; });
                // Six entries per pixel, so a 7 by 4 drawing gets 168. The size passed to the call
                // counts `int32_t` entries, not bytes.
                std::vector<int32_t> stack(static_cast<size_t>(6 * w * h));
                ASSERT_EQ(FRMaskFillBySeed_ScanLine_Spec(&mask.m, sx, sy, kValue, kFill, stack.data(),
                                                         static_cast<int32_t>(stack.size())),
                          want.count);
                ASSERT_EQ(mask.pixels(), want.pixels);
                expectRect(mask.m.valid, want.box);
                ++cases;
            }
    }
    EXPECT_GT(cases, 100);
}

TEST(FRMaskFillBySeed_ScanLine_Spec, RandomMasksInsideAValidRectangle)
{
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 300; ++trial) {
        // The width is at least 5 and the height at least 3. With at most 2 columns cut from each
        // side and 1 row from the top and bottom, the rectangle below keeps at least one column
        // and one row, so the `%` that picks the seed does not divide by zero.
        const int w = 5 + static_cast<int>(rng() % 40), h = 3 + static_cast<int>(rng() % 30);
        Mask mask(w, h);
        const int density = 40 + static_cast<int>(rng() % 40);
        // Matching pixels are also placed outside the rectangle chosen below, so a fill that ran
        // over its edges would show up in the pixel comparison.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                mask.at(x, y) = static_cast<int>(rng() % 100) < density ? kValue : static_cast<uint8_t>(rng() % 3);
        // The initialisers in braces are evaluated left to right, so the order of the `rng` calls
        // is fixed and a trial number names the same mask on each run.
        const FRRect rect{static_cast<int>(rng() % 3), static_cast<int>(rng() % 2), w - static_cast<int>(rng() % 3),
                          h - static_cast<int>(rng() % 2)};
        mask.m.valid = rect;
        const int sx = rect.left + static_cast<int>(rng() % static_cast<unsigned>(rect.right - rect.left));
        const int sy = rect.top + static_cast<int>(rng() % static_cast<unsigned>(rect.bottom - rect.top));
        // With a density of 40 to 79 percent a good share of the seeds miss; those trials are
        // dropped, not retried.
        if (mask.at(sx, sy) != kValue)
            continue;
        const Filled want = referenceFill(mask, rect, sx, sy, [](uint8_t v) { return v == kValue; },
                                          [](uint8_t) { return kFill; });
        std::vector<int32_t> stack(static_cast<size_t>(6 * w * h));
        ASSERT_EQ(FRMaskFillBySeed_ScanLine_Spec(&mask.m, sx, sy, kValue, kFill, stack.data(),
                                                 static_cast<int32_t>(stack.size())),
                  want.count)
            << "trial " << trial;
        ASSERT_EQ(mask.pixels(), want.pixels) << "trial " << trial;
        expectRect(mask.m.valid, want.box);
    }
}

TEST(FRMaskFillBySeed_ScanLine_Spec, EdgeCases)
{
    std::vector<int32_t> stack(300);
    // All value: the whole rectangle.
    Mask full(5, 4, kValue);
    // 5 columns by 4 rows give 20, and the box stays the full rectangle because its right and
    // bottom edges are exclusive.
    EXPECT_EQ(FRMaskFillBySeed_ScanLine_Spec(&full.m, 2, 1, kValue, kFill, stack.data(), 300), 20);
    expectRect(full.m.valid, FRRect{0, 0, 5, 4});
    // A seed that does not match: nothing, valid unchanged.
    Mask other(5, 4, 7);
    other.m.valid = FRRect{1, 1, 4, 3};
    // The seed fails twice over: its value is 7, and (0, 0) lies outside the valid rectangle. In
    // both respects nothing may be filled, and `valid` must not be collapsed to an empty box.
    EXPECT_EQ(FRMaskFillBySeed_ScanLine_Spec(&other.m, 0, 0, kValue, kFill, stack.data(), 300), 0);
    expectRect(other.m.valid, FRRect{1, 1, 4, 3});
    // A fill equal to the value would never end: nothing at once.
    Mask same(5, 4, kValue);
    EXPECT_EQ(FRMaskFillBySeed_ScanLine_Spec(&same.m, 0, 0, kValue, kValue, stack.data(), 300), 0);
    const std::vector<uint8_t> unchanged = same.pixels();
    EXPECT_EQ(std::count(unchanged.begin(), unchanged.end(), kValue), 20);
    // A stack too small for the region: what is written is counted, and
    // only region pixels are written.
    Mask tight(spiral(21), kValue);
    // Copied ahead of the call because the fill writes in place.
    const std::vector<uint8_t> before = tight.pixels();
    const int32_t n = FRMaskFillBySeed_ScanLine_Spec(&tight.m, 0, 0, kValue, kFill, stack.data(), 7);
    const std::vector<uint8_t> after = tight.pixels();
    int written = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        written += after[i] == kFill;
        // A pixel may either keep its value or go from `kValue` to `kFill`; a write to a
        // background pixel fails here even if the count happens to agree.
        ASSERT_TRUE(after[i] == before[i] || (before[i] == kValue && after[i] == kFill));
    }
    EXPECT_EQ(n, written);
    EXPECT_GT(n, 0);
    Mask none(5, 4, kValue);
    // The seed's row is filled without needing the stack, so a null stack of size 0 still gives
    // the 5 pixels of row 1 and goes no further up or down.
    EXPECT_EQ(FRMaskFillBySeed_ScanLine_Spec(&none.m, 1, 1, kValue, kFill, nullptr, 0), 5);   // the seed's run
}

namespace {

// With reference 50 this accepts 50 to 199. That includes 120, which the write callback below
// leaves unchanged, so matching and changing are two separate conditions in the tests that use
// both.
int matchRange(uint8_t v, uint32_t reference) { return v >= reference && v < 200; }
// Keeps matching after the write; 120 stays as it is.
uint8_t increment(uint8_t v, uint32_t) { return v == 120 ? v : static_cast<uint8_t>(v + 1); }
int matchAll(uint8_t, uint32_t) { return 1; }

} // namespace

TEST(FRMaskFillBySeed, EachPixelOnceWhateverTheCallbacks)
{
    std::mt19937 rng(77);
    for (int trial = 0; trial < 200; ++trial) {
        const int w = 4 + static_cast<int>(rng() % 30), h = 3 + static_cast<int>(rng() % 20);
        Mask mask(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // About six pixels in ten get 100 to 139, three get 20, which is under the range,
                // and one gets 120. The 120s match but do not change, and so act as walls.
                const unsigned r = rng() % 10;
                mask.at(x, y) = r < 6 ? static_cast<uint8_t>(100 + rng() % 40) : r < 9 ? 20 : 120;
            }
        const FRRect rect{static_cast<int>(rng() % 2), static_cast<int>(rng() % 2), w, h};
        mask.m.valid = rect;
        const int sx = rect.left + static_cast<int>(rng() % static_cast<unsigned>(w - rect.left));
        const int sy = rect.top + static_cast<int>(rng() % static_cast<unsigned>(h - rect.top));
        Filled want;
        // The reference needs the pixel both to match and to change, so a 120 is neither counted
        // nor crossed. A matching 119 becomes 120 and counts once; a 130 becomes 131, still
        // matches, and must not be raised a second time.
        if (mask.at(sx, sy) >= 50 && mask.at(sx, sy) < 200 && mask.at(sx, sy) != 120)
            want = referenceFill(mask, rect, sx, sy,
                                 [](uint8_t v) { return v >= 50 && v < 200 && v != 120; },
                                 [](uint8_t v) { return static_cast<uint8_t>(v + 1); });
        else
            want = Filled{mask.pixels(), 0, FRRect{sx, sy, sx + 1, sy + 1}};
        ASSERT_EQ(FRMaskFillBySeed(nullptr, &mask.m, sx, sy, matchRange, 50, increment, 0), want.count) << trial;
        ASSERT_EQ(mask.pixels(), want.pixels) << trial;
        expectRect(mask.m.valid, want.box);
    }
    // Everything matches and every write changes the pixel: each once.
    Mask all(9, 7, 3);
    all.m.valid = FRRect{1, 1, 8, 6};
    // The rectangle is 7 by 5, hence 35. Each pixel goes from 3 to 4; a second visit would leave a
    // 5, and a fill past the edge would change the 3 at (0, 0).
    EXPECT_EQ(FRMaskFillBySeed(nullptr, &all.m, 4, 3, matchAll, 0, increment, 0), 35);
    EXPECT_EQ(all.at(4, 3), 4);
    EXPECT_EQ(all.at(0, 0), 3);
    expectRect(all.m.valid, FRRect{1, 1, 8, 6});
    // Without callbacks: equality with the reference, the fill value written.
    Mask plain(spiral(16), kValue);
    const Filled want = referenceFill(plain, plain.m.valid, 0, 0, [](uint8_t v) { return v == kValue; },
                                      [](uint8_t) { return kFill; });
    // A null match callback means equality with the reference argument, and a null write callback
    // means the last argument is stored.
    EXPECT_EQ(FRMaskFillBySeed(nullptr, &plain.m, 0, 0, nullptr, kValue, nullptr, kFill), want.count);
    EXPECT_EQ(plain.pixels(), want.pixels);
}

TEST(FRMaskFill, WholeRectangleReplacement)
{
    Mask m(6, 4, 5);
    m.m.valid = FRRect{1, 1, 4, 3};
    // Columns 1 to 3 and rows 1 to 2 make 6 pixels. No seed is involved, so connectivity plays no
    // part.
    EXPECT_EQ(FRMaskFill(&m.m, matchAll, 0, nullptr, 9), 6);
    EXPECT_EQ(m.at(1, 1), 9);
    EXPECT_EQ(m.at(0, 0), 5);
    // The count includes pixels whose value does not change.
    EXPECT_EQ(FRMaskFill(&m.m, nullptr, 9, nullptr, 9), 6);
    FRMaskFill_Spec(&m.m, 9, 2);
    // (3, 2) is the last pixel inside the rectangle and (4, 2) the first one beyond its exclusive
    // right edge.
    EXPECT_EQ(m.at(3, 2), 2);
    EXPECT_EQ(m.at(4, 2), 5);
    // Left equals right, so the rectangle has no columns although it still spans two rows; even a
    // callback that accepts any value must then count 0.
    m.m.valid = FRRect{2, 2, 2, 4};
    FRMaskFill_Spec(&m.m, 5, 0);
    EXPECT_EQ(m.at(2, 2), 2);
    EXPECT_EQ(FRMaskFill(&m.m, matchAll, 0, nullptr, 1), 0);
}

namespace {

// One region as both labellers report it, with `right` and `bottom` as the last column and row
// included, unlike `FRRect`. The ordering exists so that two lists found in different orders can
// be sorted and compared.
struct Region
{
    int area, left, top, right, bottom;
    bool operator<(const Region& o) const
    {
        return std::tie(area, left, top, right, bottom) < std::tie(o.area, o.left, o.top, o.right, o.bottom);
    }
    bool operator==(const Region& o) const
    {
        return std::tie(area, left, top, right, bottom) == std::tie(o.area, o.left, o.top, o.right, o.bottom);
    }
};

// OpenCV's 8-connected components of the rectangle, its first row and
// column left out.
std::vector<Region> openCVRegions(Mask& mask, FRRect rect, uint8_t background, cv::Mat* labelsOut)
{
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    cv::Mat bin(H, W, CV_8U, cv::Scalar(0));
    // Starting at 1 leaves row 0 and column 0 of `bin` at 0, so OpenCV ignores the same pixels
    // that `FRGetAllConnectRgn` does not count.
    for (int y = 1; y < H; ++y)
        for (int x = 1; x < W; ++x)
            bin.at<uint8_t>(y, x) = mask.at(rect.left + x, rect.top + y) != background ? 255 : 0;
    cv::Mat stats, centroids;
    const int n = cv::connectedComponentsWithStats(bin, *labelsOut, stats, centroids, 8, CV_32S);
    std::vector<Region> regions;
    // Label 0 is OpenCV's background and is not a region.
    for (int i = 1; i < n; ++i) {
        const int l = stats.at<int>(i, cv::CC_STAT_LEFT), t = stats.at<int>(i, cv::CC_STAT_TOP);
        // The statistics are relative to the rectangle, so its origin is added back, and the - 1
        // turns a width into an inclusive edge. With `rect.left` 2, a region at column 3 that is 2
        // wide spans mask columns 5 to 6.
        regions.push_back({stats.at<int>(i, cv::CC_STAT_AREA), rect.left + l, rect.top + t,
                           rect.left + l + stats.at<int>(i, cv::CC_STAT_WIDTH) - 1,
                           rect.top + t + stats.at<int>(i, cv::CC_STAT_HEIGHT) - 1});
    }
    std::sort(regions.begin(), regions.end());
    return regions;
}

// Compares count, areas, boxes and then the label of each pixel. The ASSERTs leave only this
// helper, so a caller's loop goes on to its next mask.
void checkRegions(Mask& mask, uint8_t background)
{
    const FRRect rect = mask.m.valid;
    const int W = rect.right - rect.left, H = rect.bottom - rect.top;
    cv::Mat cvLabels;
    const std::vector<Region> want = openCVRegions(mask, rect, background, &cvLabels);
    // The label plane has the size of the valid rectangle, not of the mask: the pixel at
    // (rect.left + x, rect.top + y) is entry y * W + x.
    std::vector<int32_t> labels(static_cast<size_t>(W * H), 0);
    FRRegionInfo* info = nullptr;
    const int32_t n = FRGetAllConnectRgn(nullptr, &mask.m, background, labels.data(), &info);
    // The count has to agree before the loop below may index `info` by it.
    ASSERT_EQ(n, static_cast<int32_t>(want.size()));
    std::vector<Region> got;
    for (int i = 0; i < n; ++i)
        got.push_back({info[i].area, info[i].left, info[i].top, info[i].right, info[i].bottom});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    // The call allocates the array and the caller owns it, so it is released here with the
    // library's own function.
    FRJMemFree(nullptr, info);
    // The labels partition the pixels as OpenCV's do.
    std::map<int, int> ours, theirs;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int a = labels[static_cast<size_t>(y * W + x)], b = cvLabels.at<int>(y, x);
            ASSERT_EQ(a == 0, b == 0) << x << "," << y;
            if (!a)
                continue;
            // Label numbers may differ, but the pairing must be one to one. `emplace` keeps the
            // first pair seen: if our 3 first met OpenCV's 5, then 3 with 6 fails in `ours` (two
            // regions merged), and 4 with 5 fails in `theirs` (one region split).
            ASSERT_TRUE(ours.emplace(a, b).first->second == b && theirs.emplace(b, a).first->second == a)
                << x << "," << y;
        }
}

} // namespace

TEST(FRGetAllConnectRgn, MatchesOpenCVOnRandomMasks)
{
    std::mt19937 rng(4321);
    for (int trial = 0; trial < 150; ++trial) {
        const int w = 3 + static_cast<int>(rng() % 60), h = 2 + static_cast<int>(rng() % 45);
        Mask mask(w, h);
        const int density = static_cast<int>(rng() % 70);
        // Foreground pixels take any value from 1 to 255, so neighbours with different values must
        // still join; only the background value separates regions.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                mask.at(x, y) = static_cast<int>(rng() % 100) < density ? static_cast<uint8_t>(1 + rng() % 255) : 0;
        // Often narrower than the mask, with content just right of it.
        mask.m.valid = FRRect{static_cast<int>(rng() % 3), static_cast<int>(rng() % 3), w - static_cast<int>(rng() % 4),
                              h - static_cast<int>(rng() % 2)};
        // A width of 3 with left 2 and right 0 is possible, which would make the label buffer size
        // meaningless, so empty rectangles are skipped.
        if (mask.m.valid.right - mask.m.valid.left < 1 || mask.m.valid.bottom - mask.m.valid.top < 1)
            continue;
        SCOPED_TRACE("trial " + std::to_string(trial));
        checkRegions(mask, 0);
    }
    // A background other than 0.
    Mask inverse({"#####", "#..##", "##..#", "#####"}, 255);
    checkRegions(inverse, 255);
}

TEST(FRGetAllConnectRgn, EdgeCases)
{
    // Two diagonal pixels are one region; in row or column 0 they are not counted.
    Mask diag(6, 6);
    diag.at(2, 2) = diag.at(3, 3) = 9;
    std::vector<int32_t> labels(36, 0);
    FRRegionInfo* info = nullptr;
    ASSERT_EQ(FRGetAllConnectRgn(nullptr, &diag.m, 0, labels.data(), &info), 1);
    EXPECT_EQ(info[0].area, 2);
    FRJMemFree(nullptr, info);
    Mask edge(6, 6);
    edge.at(0, 2) = edge.at(3, 0) = 9;
    // The buffer still holds the labels of the previous call and is handed over zeroed, as in the
    // other calls.
    std::fill(labels.begin(), labels.end(), 0);
    // Any non-null value will do; it makes the null check below prove that the call itself resets
    // the pointer when it finds no region.
    info = reinterpret_cast<FRRegionInfo*>(&labels);
    EXPECT_EQ(FRGetAllConnectRgn(nullptr, &edge.m, 0, labels.data(), &info), 0);
    EXPECT_EQ(info, nullptr);
    // The up-right neighbour of the last column lies outside the rectangle:
    // it joins nothing and loses nothing.
    Mask outside(8, 5);
    outside.m.valid = FRRect{0, 0, 5, 5};
    outside.at(4, 2) = 9;   // last column of the rectangle
    outside.at(5, 1) = 9;   // right of the rectangle, up-right of it
    outside.at(3, 4) = 9;
    std::vector<int32_t> l2(25, 0);
    // (4, 2) and (3, 4) are two rows apart and so stay separate, with area 1 each. If (5, 1) were
    // counted or the pixel at (4, 2) dropped, the region count or the area sum of 2 would be
    // wrong.
    ASSERT_EQ(FRGetAllConnectRgn(nullptr, &outside.m, 0, l2.data(), &info), 2);
    EXPECT_EQ(info[0].area + info[1].area, 2);
    FRJMemFree(nullptr, info);
    // A null mask, label plane or result pointer is each refused with -2, distinct from the -1 for
    // a full label table below.
    EXPECT_EQ(FRGetAllConnectRgn(nullptr, nullptr, 0, l2.data(), &info), -2);
    EXPECT_EQ(FRGetAllConnectRgn(nullptr, &outside.m, 0, nullptr, &info), -2);
    EXPECT_EQ(FRGetAllConnectRgn(nullptr, &outside.m, 0, l2.data(), nullptr), -2);
    // More provisional labels than the table holds.
    Mask dots(130, 130);
    // Dots on odd coordinates never touch, even diagonally, so each needs its own label: 65 by 65,
    // or 4225 in all.
    for (int y = 1; y < 130; y += 2)
        for (int x = 1; x < 130; x += 2)
            dots.at(x, y) = 9;
    std::vector<int32_t> l3(130 * 130, 0);
    EXPECT_EQ(FRGetAllConnectRgn(nullptr, &dots.m, 0, l3.data(), &info), -1);
}

namespace {

// 4-connected components of the pixels equal to 1, by breadth-first search.
std::vector<int> components(const cv::Mat& plane)
{
    // -1 stands for a pixel outside the components or not reached yet. Component numbers count up
    // from 0 in raster order of their first pixels.
    std::vector<int> comp(static_cast<size_t>(plane.rows * plane.cols), -1);
    int next = 0;
    for (int y = 0; y < plane.rows; ++y)
        for (int x = 0; x < plane.cols; ++x) {
            if (plane.at<uint8_t>(y, x) != 1 || comp[static_cast<size_t>(y * plane.cols + x)] >= 0)
                continue;
            std::deque<std::pair<int, int>> todo{{x, y}};
            comp[static_cast<size_t>(y * plane.cols + x)] = next;
            while (!todo.empty()) {
                auto [cx, cy] = todo.front();
                todo.pop_front();
                const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (auto& s : d) {
                    const int nx = cx + s[0], ny = cy + s[1];
                    if (nx < 0 || ny < 0 || nx >= plane.cols || ny >= plane.rows)
                        continue;
                    int& c = comp[static_cast<size_t>(ny * plane.cols + nx)];
                    if (plane.at<uint8_t>(ny, nx) == 1 && c < 0) {
                        // Numbered on being queued, so that no pixel enters the queue twice.
                        c = next;
                        todo.emplace_back(nx, ny);
                    }
                }
            }
            ++next;
        }
    return comp;
}

} // namespace

TEST(FRMaskColor, FourConnectedComponentsWithSizesAndBorderFlags)
{
    std::mt19937 rng(8);
    for (int trial = 0; trial < 60; ++trial) {
        const int w = 2 + static_cast<int>(rng() % 40), h = 2 + static_cast<int>(rng() % 30);
        cv::Mat plane(h, w, CV_8U);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                plane.at<uint8_t>(y, x) = rng() % 100 < 55 ? 1 : 0;
        const std::vector<int> comp = components(plane);
        // -5 is not a valid label, so a component pixel that the call left unwritten fails the `l
        // > 0` check.
        std::vector<int16_t> labels(static_cast<size_t>(w * h), -5);
        // One node per pixel is more than the labels can use up, so the table cannot fill in these
        // trials.
        std::vector<FRLabelNode> nodes(static_cast<size_t>(w * h));
        FRMaskColor(plane.data, w, h, static_cast<int32_t>(plane.step), nullptr, 1, labels.data(), nodes.data(),
                    static_cast<int32_t>(nodes.size()));
        std::map<int, int> size, root;
        std::map<int, bool> border;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int c = comp[static_cast<size_t>(y * w + x)];
                if (c < 0)
                    continue;
                ++size[c];
                border[c] = border[c] || x == 0 || y == 0 || x == w - 1 || y == h - 1;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int c = comp[static_cast<size_t>(y * w + x)];
                const int16_t l = labels[static_cast<size_t>(y * w + x)];
                ASSERT_EQ(l > 0, c >= 0) << x << "," << y;
                if (c < 0)
                    continue;
                // Labels start at 1 and nodes at 0, hence the - 1. The low 14 bits of `link` give
                // the root, and bit 0x4000 says that the component touches the edge of the plane.
                // Count and flag are checked through the node of each pixel's own label, so they
                // must be right in the non-root nodes too.
                const FRLabelNode& n = nodes[static_cast<size_t>(l - 1)];
                const int r = n.link & 0x3FFF;
                ASSERT_EQ(root.emplace(c, r).first->second, r) << "one root per component";
                ASSERT_EQ(n.count, size[c]);
                ASSERT_EQ((n.link & 0x4000) != 0, border[c]);
            }
        // The loop above shows that a component has a single root; inverting the map shows that no
        // two components share one.
        std::map<int, int> back;
        for (auto [c, r] : root)
            ASSERT_TRUE(back.emplace(r, c).second) << "one component per root";
    }
    // An L on the left edge.
    cv::Mat l(5, 5, CV_8U, cv::Scalar(0));
    for (int y = 1; y < 4; ++y)
        l.at<uint8_t>(y, 0) = 1;
    l.at<uint8_t>(3, 1) = l.at<uint8_t>(3, 2) = 1;
    std::vector<int16_t> labels(25);
    std::vector<FRLabelNode> nodes(25);
    FRMaskColor(l.data, 5, 5, 5, nullptr, 1, labels.data(), nodes.data(), 25);
    // Entry 5 is row 1, column 0, the top of the L. Three pixels down the edge and two to the
    // right make the count of 5, and the edge flag has to hold for the whole component, not just
    // the pixels on the edge.
    const FRLabelNode& n = nodes[static_cast<size_t>(labels[5] - 1)];
    EXPECT_NE(n.link & 0x4000, 0);
    EXPECT_EQ(n.count, 5);
    EXPECT_EQ(labels[3 * 5 + 2], labels[5]);
    // A full table leaves further components unlabelled.
    cv::Mat two(1, 5, CV_8U, cv::Scalar(0));
    two.at<uint8_t>(0, 0) = two.at<uint8_t>(0, 3) = 1;
    std::vector<int16_t> l2(5, -1);
    // Room for one node only. The pixel at column 3 must be written as 0, which the -1 put there
    // beforehand makes visible.
    FRMaskColor(two.data, 5, 1, 5, nullptr, 1, l2.data(), nodes.data(), 1);
    EXPECT_EQ(l2[0], 1);
    EXPECT_EQ(l2[3], 0);
}

TEST(FRCatchEachConnectedMask, RegionsInRasterOrderThenNone)
{
    Mask odd(8, 8, 0);
    odd.at(3, 3) = 255;
    Mask region(8, 8);
    int32_t row = 0, sum = 0;
    // 255 is the marked state, so a mask holding nothing else but background has no region left to
    // give.
    EXPECT_EQ(FRCatchEachConnectedMask(nullptr, &odd.m, &region.m, &row, &sum), 0);

    Mask src({"........", ".##.....", ".##...#.", "......#.", "..#####.", "........"}, 254);
    src.m.valid = FRRect{0, 0, 8, 6};
    // `row` is both input and output: the search starts from it and it comes back as the row where
    // the region was found. It must be kept between calls on one mask and set to 0 for a new one.
    row = 0;
    ASSERT_EQ(FRCatchEachConnectedMask(nullptr, &src.m, &region.m, &row, &sum), 4);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(sum, 4 * 254);
    expectRect(region.m.valid, FRRect{1, 1, 3, 3});
    EXPECT_EQ(region.at(1, 1), 254);
    EXPECT_EQ(region.at(6, 2), 0);
    EXPECT_EQ(src.at(1, 1), 255);   // marked
    // The first region is skipped because its pixels are now marked. The next has one pixel in
    // each of rows 2 and 3 and five in row 4, so 7.
    ASSERT_EQ(FRCatchEachConnectedMask(nullptr, &src.m, &region.m, &row, &sum), 7);
    EXPECT_EQ(row, 2);
    expectRect(region.m.valid, FRRect{2, 2, 7, 5});
    EXPECT_EQ(region.at(1, 1), 0);   // the region mask was cleared
    EXPECT_EQ(FRCatchEachConnectedMask(nullptr, &src.m, &region.m, &row, &sum), 0);
    // Takes the marks off again, 255 back to 254, after which the mask could be searched afresh
    // from row 0.
    FRClearMaskFlag(&src.m);
    EXPECT_EQ(src.at(1, 1), 254);
    // A region reaching outside the valid rectangle is taken whole (up to 4
    // pixels out), its box reported inside.
    Mask wide({"..........", "..######..", ".........."}, 100);
    wide.m.valid = FRRect{3, 0, 6, 3};
    row = 0;
    Mask r2(10, 3);
    // The run covers columns 2 to 7, so all 6 pixels count although only columns 3 to 5 are valid,
    // and the copy includes (2, 1). The null last argument shows that the sum is optional.
    ASSERT_EQ(FRCatchEachConnectedMask(nullptr, &wide.m, &r2.m, &row, nullptr), 6);
    expectRect(r2.m.valid, FRRect{3, 1, 6, 2});
    EXPECT_EQ(r2.at(2, 1), 100);
}

TEST(FRClearMaskFlag, ValidRectangleWidenedByFour)
{
    Mask m(12, 12, 255);
    m.m.valid = FRRect{2, 2, 6, 6};
    FRClearMaskFlag(&m.m);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(m.at(x, y), x <= 9 && y <= 9 ? 254 : 255) << x << "," << y;
    Mask empty(4, 4, 255);
    // An empty rectangle is not widened, otherwise this pixel would be cleared as well.
    empty.m.valid = FRRect{2, 2, 2, 4};
    FRClearMaskFlag(&empty.m);
    EXPECT_EQ(empty.at(2, 2), 255);
}

TEST(FRMaskConvex, OutlineThroughTheExtremePixels)
{
    // Nothing matches: nothing drawn.
    Mask none(6, 6, 0);
    FRMaskConvex(&none.m, nullptr, 9, nullptr, 50);
    const std::vector<uint8_t> blank = none.pixels();
    EXPECT_EQ(std::count(blank.begin(), blank.end(), 0), 36);
    // A filled rectangle: its border.
    Mask rect(8, 7, 0);
    for (int y = 2; y < 6; ++y)
        for (int x = 1; x < 6; ++x)
            rect.at(x, y) = 9;
    FRMaskConvex(&rect.m, nullptr, 9, nullptr, 50);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x < 6 && y >= 2 && y < 6;
            const bool border = inside && (x == 1 || x == 5 || y == 2 || y == 5);
            // Only the outline is drawn; matching pixels in the interior keep their 9.
            EXPECT_EQ(rect.at(x, y), border ? 50 : inside ? 9 : 0) << x << "," << y;
        }
    // A diamond: the extreme points drawn, every drawn pixel inside it.
    Mask diamond(11, 11, 0);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            if (std::abs(x - 5) + std::abs(y - 5) <= 4)
                diamond.at(x, y) = 9;
    FRMaskConvex(&diamond.m, nullptr, 9, nullptr, 50);
    // The four tips, plus two points halfway along the slanted sides, where |x - 5| + |y - 5| is
    // exactly 4.
    for (auto [x, y] : {std::pair{5, 1}, {5, 9}, {1, 5}, {9, 5}, {3, 3}, {7, 7}})
        EXPECT_EQ(diamond.at(x, y), 50) << x << "," << y;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            if (diamond.at(x, y) == 50) {
                EXPECT_LE(std::abs(x - 5) + std::abs(y - 5), 4);
            }
    EXPECT_EQ(diamond.at(5, 5), 9);
    // Rows without a match between the extremes are passed over.
    Mask gaps({"...#....", "........", "#.......", "........", ".......#", "........", "....#..."}, 9);
    FRMaskConvex(&gaps.m, nullptr, 9, nullptr, 50);
    EXPECT_EQ(gaps.at(3, 0), 50);
    EXPECT_EQ(gaps.at(0, 2), 50);
    EXPECT_EQ(gaps.at(7, 4), 50);
    EXPECT_EQ(gaps.at(4, 6), 50);
    // At column 1 that line is at height 4/3, which falls to row 1. Row 1 has no matching pixel of
    // its own, so the 50 can only come from the line.
    EXPECT_EQ(gaps.at(1, 1), 50);   // on the line from (3, 0) to (0, 2)
}
