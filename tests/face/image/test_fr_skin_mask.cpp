// The skin mask: the histogram splat against a tent weight written out in
// double precision, the widening and weighing on frames of bin-centre
// colours, small-area removal against OpenCV's 4-connected components; the
// skin seeds against the worked examples and brute-force order statistics.
#include "face/image/FRSeeds.h"
#include "face/image/FRSkinMask.h"
#include "face/image/fr_test_mask.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

uint32_t pack(int a, int b, int c) { return uint32_t(a) << 16 | uint32_t(b) << 8 | uint32_t(c); }

// Tent weight of a component value against a bin centre: full at the
// centre, none a bin width away.
int tent(int value, int centre, int width) { return std::max(0, width - std::abs(value - centre)); }

TEST(FRSkinHisto, SplatMatchesTentWeightsOverEveryBin)
{
    std::mt19937 rng(5);
    std::vector<int32_t> h(FR_SKIN_HISTO_LEN), ref(FR_SKIN_HISTO_LEN);
    for (int i = 0; i < FR_SKIN_HISTO_LEN; ++i)
        h[i] = ref[i] = int32_t(rng() % 1000);
    for (int t = 0; t < 3000; ++t) {
        const int A = rng() % 256, B = rng() % 256, C = rng() % 256, w = rng() % 256;
        const int32_t got = FRSkinHistoPass(pack(A, B, C), h.data(), w);
        int32_t best = 0;
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 16; ++b)
                for (int c = 0; c < 16; ++c) {
                    const int64_t wa = tent(A, 64 * a + 32, 64), wb = tent(B, 16 * b + 8, 16),
                                  wc = tent(C, 16 * c + 8, 16);
                    // The bins whose centres surround the value (a weight of 0
                    // on the far side still counts as touched).
                    const bool near = std::abs(A - (64 * a + 32)) <= 64 && std::abs(B - (16 * b + 8)) <= 16 &&
                                      std::abs(C - (16 * c + 8)) <= 16;
                    int32_t& bin = ref[256 * a + 16 * b + c];
                    bin += int32_t((w * wa * wb * wc) >> 14);
                    if (near && wa * wb * wc > 0)
                        best = std::max(best, bin);
                }
        ASSERT_EQ(h, ref) << A << " " << B << " " << C;
        ASSERT_GE(got, best);
    }
    EXPECT_EQ(FRSkinMaskHistoLen(), 1024);
}

TEST(FRSkinHisto, WorkedBins)
{
    std::vector<int32_t> h(FR_SKIN_HISTO_LEN, 0);
    EXPECT_EQ(FRSkinHistoPass(pack(96, 8, 8), h.data(), 255), 255);
    EXPECT_EQ(h[256], 255);
    EXPECT_EQ(std::count(h.begin(), h.end(), 0), FR_SKIN_HISTO_LEN - 1);
    std::fill(h.begin(), h.end(), 0);
    EXPECT_EQ(FRSkinHistoPass(pack(64, 16, 16), h.data(), 255), 31);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(h[256 * a + 16 * b + c], 31);
    EXPECT_EQ(std::accumulate(h.begin(), h.end(), 0), 8 * 31);
}

struct Frame
{
    FRImg img{};
    Frame(int w, int h, uint32_t format = FR_FMT_YUV) { EXPECT_EQ(FRImgCreate(nullptr, &img, format, w, h), 0); }
    ~Frame() { FRImgRelease(nullptr, &img); }
};

// Bin-centre colours: a splat lands in the colour's own lookup bin only.
const uint32_t kS = pack(160, 120, 152);
const uint32_t kT = pack(96, 200, 40);

TEST(FRSkinMask, WideningAndWeighingOnTwoColours)
{
    // Left half skin, right half background; the face mask marks a small
    // square of the skin. Scale 2: mask pixel (x, y) reads frame (2x, 2y).
    Frame f(80, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            FRImgSetPixel(&f.img, x, y, x < 40 ? kS : kT);
    FRTestMask face(40, 20), skin(40, 20);
    for (int y = 5; y < 9; ++y)
        for (int x = 5; x < 9; ++x)
            face.at(x, y) = 255;
    skin.m.valid = {1, 2, 3, 4};
    std::vector<int32_t> learnt(FR_SKIN_HISTO_LEN, -1);
    ASSERT_EQ(FRSkinMaskFromFaceMask(nullptr, &f.img, &face.m, learnt.data(), &skin.m, 2, 2), 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(skin.at(x, y), x < 20 ? 255 : 0) << x << "," << y;
            ASSERT_EQ(face.at(x, y), x < 20 ? 255 : 0);   // the widened mask
        }
    EXPECT_EQ(skin.m.valid.right, 40);
    EXPECT_EQ(skin.m.valid.bottom, 20);
    // The relearnt skin histogram: 400 pixels at 255 in the one bin.
    const int bin = 256 * (160 >> 6) + 16 * (120 >> 4) + (152 >> 4);
    EXPECT_EQ(learnt[bin], 400 * 255);
    EXPECT_EQ(std::accumulate(learnt.begin(), learnt.end(), 0ll), 400ll * 255);
}

TEST(FRSkinMask, EmptyAndUniformFramesAndRefusals)
{
    Frame f(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            FRImgSetPixel(&f.img, x, y, kS);
    FRTestMask face(40, 40), skin(40, 40, 3);
    face.m.valid = {1, 1, 2, 2};
    ASSERT_EQ(FRSkinMaskFromFaceMask(nullptr, &f.img, &face.m, nullptr, &skin.m, 1, 1), 0);
    // The skin mask is the face mask's copy, rectangle included.
    EXPECT_EQ(cv::countNonZero(cv::Mat(40, 40, CV_8U, skin.m.data, skin.m.pitch)), 0);
    EXPECT_EQ(skin.m.valid.right, 2);

    // Half covered, one record for both: widened to 255 everywhere, then
    // nothing outside is left to weigh against.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            face.at(x, y) = 255;
    face.m.valid = {1, 1, 2, 2};
    ASSERT_EQ(FRSkinMaskFromFaceMask(nullptr, &f.img, &face.m, nullptr, &face.m, 1, 1), 0);
    EXPECT_EQ(cv::countNonZero(cv::Mat(40, 40, CV_8U, face.m.data, face.m.pitch) == 255), 1600);
    EXPECT_EQ(face.m.valid.right, 2);

    Frame vu(40, 40, FR_FMT_YUV420VU);
    EXPECT_EQ(FRSkinMaskFromFaceMask(nullptr, &vu.img, &face.m, nullptr, &skin.m, 1, 1), FR_ERR_FORMAT);
    EXPECT_EQ(FRSkinMaskFromFaceMask(nullptr, &f.img, nullptr, nullptr, &skin.m, 1, 1), FR_ERR_ARG);
    EXPECT_EQ(FRSkinMaskFromFaceMask(nullptr, &f.img, &face.m, nullptr, nullptr, 1, 1), FR_ERR_ARG);
    // A mask whose scale reaches past the frame is refused, not read.
    EXPECT_EQ(FRSkinMaskFromFaceMask(nullptr, &f.img, &face.m, nullptr, &skin.m, 2, 1), FR_ERR_ARG);
}

// Reference: 4-connected components by OpenCV, cleared when their values
// sum below 2040.
std::vector<uint8_t> removeSmallReference(FRTestMask& m)
{
    const cv::Mat src(m.m.height, m.m.width, CV_8U, m.m.data, m.m.pitch);
    cv::Mat labels;
    const int n = cv::connectedComponents(src > 0, labels, 4, CV_32S);
    std::vector<int64_t> sum(n, 0);
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x)
            sum[labels.at<int>(y, x)] += src.at<uint8_t>(y, x);
    std::vector<uint8_t> out;
    for (int y = 0; y < src.rows; ++y)
        for (int x = 0; x < src.cols; ++x) {
            const int l = labels.at<int>(y, x);
            out.push_back(l != 0 && sum[l] < 2040 ? 0 : src.at<uint8_t>(y, x));
        }
    return out;
}

TEST(FRRemoveSmallArea, BlobsOfSevenAndEightAndNestedOnes)
{
    FRTestMask m({"#######....########.....",
                  "...................#####",
                  "#########.......#.....#.",
                  "#.......#.......#.....#.",
                  "#...#...#.......#######.",
                  "#.......#...............",
                  "#########.......##......",
                  "................##......"},
                 255);
    m.at(4, 4) = 200;   // a single pixel inside the ring's box, below its first row
    const std::vector<uint8_t> want = removeSmallReference(m);
    ASSERT_EQ(FRRemoveSmallAreaMask(nullptr, &m.m), 0);
    EXPECT_EQ(m.pixels(), want);
    EXPECT_EQ(m.at(0, 0), 0);      // seven full pixels
    EXPECT_EQ(m.at(11, 0), 255);   // eight
    EXPECT_EQ(m.at(4, 4), 0);      // nested in the ring's box
    EXPECT_EQ(m.at(16, 6), 0);     // four pixels inside the U's box
    EXPECT_EQ(m.at(0, 2), 255);    // the ring
}

TEST(FRRemoveSmallArea, RandomMasksAgainstConnectedComponents)
{
    std::mt19937 rng(11);
    for (int t = 0; t < 40; ++t) {
        const int w = 5 + rng() % 60, h = 5 + rng() % 40;
        FRTestMask m(w, h);
        const int density = 30 + rng() % 40;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m.at(x, y) = int(rng() % 100) < density ? uint8_t(1 + rng() % 255) : 0;
        const std::vector<uint8_t> want = removeSmallReference(m);
        ASSERT_EQ(FRRemoveSmallAreaMask(nullptr, &m.m), 0);
        ASSERT_EQ(m.pixels(), want) << t;
    }
    // Only the valid rectangle is examined: a blob outside it stays.
    FRTestMask m(10, 10);
    m.at(8, 8) = 255;
    m.at(1, 1) = 255;
    m.m.valid = {0, 0, 5, 5};
    ASSERT_EQ(FRRemoveSmallAreaMask(nullptr, &m.m), 0);
    EXPECT_EQ(m.at(8, 8), 255);
    EXPECT_EQ(m.at(1, 1), 0);
}

// Seeds.

TEST(FRSeeds, GridOfAUniformSkinImageAndSkinless)
{
    Frame f(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            FRImgSetPixel(&f.img, x, y, pack(150, 110, 150));
    std::vector<FRSeedPoint> pts(256);
    std::vector<uint32_t> cols(256);
    FRSeedSet s{pts.data(), cols.data(), 0};
    const FRRect r{16, 16, 48, 48};
    ASSERT_EQ(FRGenerateSeeds(&f.img, &r, &s, 2), 0);
    // Steps of 2, margin 2: rows 20, 22, ... up to 44, columns 20 ... 42,
    // inside the ellipse around (32, 32) of radii 10 and 12.
    int want = 0;
    for (int y = 20; y <= 44; y += 2)
        for (int x = 20; x < 44; x += 2)
            want += (x - 32) * (x - 32) * std::floor(double(1 << 30) / 144) +
                        (y - 32) * (y - 32) * std::floor(double(1 << 30) / 144) <=
                    double(1 << 30);
    ASSERT_EQ(s.count, want);
    for (int i = 0; i < s.count; ++i) {
        EXPECT_EQ(s.colours[i], pack(150, 110, 150));
        EXPECT_EQ(s.points[i].x % 2, 0);
        EXPECT_GE(s.points[i].y, 20);
        EXPECT_LE(s.points[i].y, 44);
    }
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            FRImgSetPixel(&f.img, x, y, pack(20, 110, 150));
    EXPECT_EQ(FRGenerateSeeds(&f.img, &r, &s, 2), FR_ERR_NO_SEED);
    EXPECT_EQ(s.count, 0);
    const FRRect none{16, 16, 16, 48};
    EXPECT_EQ(FRGenerateSeeds(&f.img, &none, &s, 2), 0);
    EXPECT_EQ(s.count, 0);

    // RGB is converted first: white passes, red does not.
    Frame rgb(64, 64, FR_FMT_RGB);
    for (const auto& [colour, code] : {std::pair{pack(255, 255, 255), 0L}, std::pair{pack(255, 0, 0), -1001L}}) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                FRImgSetPixel(&rgb.img, x, y, colour);
        EXPECT_EQ(FRGenerateSeeds(&rgb.img, &r, &s, 2), code);
    }
}

TEST(FRSeeds, MedianAndMaxIndexAgainstSorting)
{
    uint8_t a[] = {5, 1, 4, 2};
    EXPECT_EQ(FRFindMidian(a, 4, 16), 4u);
    uint8_t one[] = {7};
    EXPECT_EQ(FRFindMidian(one, 1, 16), 7u);
    EXPECT_EQ(FRFindMidian(one, 0, 16), 0u);
    EXPECT_EQ(FRFindMidian(one, 1, 8), 0xFFFFFFFFu);
    std::mt19937 rng(3);
    for (int t = 0; t < 200; ++t) {
        const int n = 1 + rng() % 300;
        std::vector<uint16_t> v(n);
        for (auto& e : v)
            e = uint16_t(rng() % (t % 2 ? 10 : 60000));
        std::vector<uint16_t> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(FRFindMidian(v.data(), n, 32), sorted[n / 2]);
        const uint32_t i = FRFindMaxIndex(v.data(), n, 32);
        ASSERT_EQ(i, uint32_t(std::max_element(v.begin(), v.end()) - v.begin()));
    }
    const uint16_t m[] = {3, 9, 9, 1};
    EXPECT_EQ(FRFindMaxIndex(m, 4, 32), 1u);
    EXPECT_EQ(FRFindMaxIndex(m, 1, 32), 0u);
    EXPECT_EQ(FRFindMaxIndex(m, 4, 16), 0xFFFFFFFFu);
}

TEST(FRSeeds, MidColourOfTheWorkedExampleAndOfEmptyAndLongLists)
{
    const uint32_t c[] = {pack(100, 80, 130), pack(120, 81, 131), pack(140, 120, 160)};
    EXPECT_EQ(FRMidColor(nullptr, c, 3), pack(120, 82, 130));
    EXPECT_EQ(FRMidColor(nullptr, c, 0), 0u);
    EXPECT_EQ(FRMidColor(nullptr, nullptr, 3), 0u);
    // Beyond 512 colours only the first 512 count.
    std::vector<uint32_t> many(600, pack(200, 100, 140));
    for (int i = 0; i < 512; ++i)
        many[i] = pack(50, 90, 150);
    EXPECT_EQ(FRMidColor(nullptr, many.data(), 600), pack(50, 90, 150));
}

// Seed k at U 100 + k (distance 2 k^2 from U 100), in shuffled order.
void makeSeeds(int n, std::vector<FRSeedPoint>& p, std::vector<uint32_t>& c)
{
    p.assign(256, {});
    c.assign(256, 0xEEEEEEu);
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(n));
    for (int i = 0; i < n; ++i) {
        const int k = order[i];
        p[i] = {int16_t(k), int16_t(0)};
        c[i] = pack(100, 100 + k, 150);
    }
}

TEST(FRSeeds, FilterKeepsTheNearestAndTheBrightOnes)
{
    const uint32_t ref = pack(100, 100, 150);
    std::vector<FRSeedPoint> p;
    std::vector<uint32_t> c;
    // Ten seeds, none bright: the nine nearest.
    makeSeeds(10, p, c);
    FRSeedSet s{p.data(), c.data(), 10};
    ASSERT_EQ(FRFilterSeeds(nullptr, ref, &s, 0), 0);
    ASSERT_EQ(s.count, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s.points[i].x, i);
    // Seeds beyond 512 are dropped unless brighter than 240; the list ends
    // with the last seed kept, no other far one behind it.
    std::vector<uint32_t> far(20);
    std::vector<FRSeedPoint> fp(20);
    for (int bright = 0; bright < 2; ++bright) {
        for (int i = 0; i < 20; ++i) {
            far[19 - i] = pack(bright && i == 5 ? 250 : 100, 100 + (i < 5 ? i : 40 + i), 150);
            fp[19 - i] = {int16_t(i), 0};
        }
        s = {fp.data(), far.data(), 20};
        ASSERT_EQ(FRFilterSeeds(nullptr, ref, &s, 0), 0);
        ASSERT_EQ(s.count, 5 + bright);
        std::vector<int> near;
        for (int i = 0; i < s.count; ++i)
            near.push_back(s.points[i].x);
        EXPECT_EQ(near, bright ? (std::vector<int>{0, 1, 2, 3, 4, 5}) : (std::vector<int>{0, 1, 2, 3, 4}));
    }
    // Empty and one-element lists: nothing invented, the one seed kept.
    s = {p.data(), c.data(), 0};
    ASSERT_EQ(FRFilterSeeds(nullptr, ref, &s, 0), 0);
    EXPECT_EQ(s.count, 0);
    c[0] = pack(120, 90, 160);
    p[0] = {7, 9};
    s = {p.data(), c.data(), 1};
    ASSERT_EQ(FRFilterSeeds(nullptr, ref, &s, 0), 0);
    ASSERT_EQ(s.count, 1);
    EXPECT_EQ(s.points[0].x, 7);
    EXPECT_EQ(s.colours[0], pack(120, 90, 160));
    // Spacing thins the sorted list: distances 0, 2, 8, 18, ... kept while
    // at least spacing x the number kept.
    makeSeeds(10, p, c);
    s = {p.data(), c.data(), 10};
    ASSERT_EQ(FRFilterSeeds(nullptr, ref, &s, 20), 0);
    std::vector<int> spaced;
    for (int i = 0; i < s.count; ++i)
        spaced.push_back(s.points[i].x);
    // 2k^2 >= 20 * kept: k = 0 (0), then 2k^2 >= 20 -> k = 4 (32), >= 40 -> 5 (50),
    // >= 60 -> 6 (72), >= 80 -> 7 (98), >= 100 -> 8 (128).
    EXPECT_EQ(spaced, (std::vector<int>{0, 4, 5, 6, 7, 8}));
}

} // namespace
