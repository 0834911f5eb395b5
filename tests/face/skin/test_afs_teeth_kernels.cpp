// The pieces of teeth whitening: the whitening kernel on every layout with
// the worked example, the k-means against a brute-force reference and
// against OpenCV's, the region labelling against OpenCV's 4-connected
// components, the mouth mask on a drawn ratio image, and the small rules
// (orientation sectors, reduction factor, generator, mouth points).
#include "face/skin/AFSMouthMask.h"
#include "face/skin/AFSTeeth.h"
#include "face/skin/AFSToothMask.h"
#include "face/skin/afs_tone_support.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <map>
#include <random>
#include <vector>

namespace {

using afstest::Frame;
using afstone::CellMask;
using afstone::interior;
using afstone::pixel;

// Packs the channels in the order pixel() returns them, so expected and actual colours compare as
// single words.
uint32_t yuv(int y, int u, int v) { return uint32_t(y) << 16 | uint32_t(u) << 8 | uint32_t(v); }

struct KernelCase
{
    const char* what;
    uint32_t in;
    uint32_t outFloor;   // YUYV and UYVY halve w by flooring
    uint32_t outTrunc;   // the others toward zero
};

TEST(AFSTeethKernel, WhitensEveryLayoutByTheWorkedExample)
{
    // The rows show V moving against U by half of U's shift w. In the first, w = 39 and V falls by
    // 19. In the last, w = -3: half of it is -2 by flooring and -1 by truncation, so V becomes 132
    // or 131. The two ways differ only for a negative odd w, which is why the other rows expect
    // the same colour twice.
    const KernelCase cases[] = {
        {"worked example", yuv(200, 100, 130), yuv(242, 139, 111), yuv(242, 139, 111)},
        {"U above 130", yuv(200, 131, 130), yuv(200, 131, 130), yuv(200, 131, 130)},
        {"V - Y0 of 48: a quarter of the shift", yuv(100, 100, 148), yuv(142, 109, 144), yuv(142, 109, 144)},
        {"a negative shift: floor or truncation", yuv(150, 130, 130), yuv(150, 127, 132), yuv(150, 127, 131)},
    };
    const uint32_t layouts[] = {AFS_FMT_YUYV, AFS_FMT_UYVY, AFS_FMT_Y1VY0U, AFS_FMT_YUV422P, AFS_FMT_YUV422SP,
                                AFS_FMT_I420, AFS_FMT_NV12, AFS_FMT_NV21, AFS_FMT_YUV444P, AFS_FMT_YUV};
    const CellMask full(8, 4, [](int, int) { return 255; });
    for (uint32_t index : layouts)
        for (const KernelCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "format " << index << ", " << c.what);
            Frame f(24, 12, index);
            // One flat colour makes the expected value the same in layouts that share U and V
            // between pixels, where a pattern would be averaged.
            afstone::fill(&f.img, [&](int, int) { return c.in; });
            FRImg t = interior(f.img);
            // The kernel is given the planar description of the image. It refers to the frame's
            // own pixels, which is why the results can be read back through f.img.
            ASSERT_EQ(FRImgChunky2Plannar(&t), 0);
            // The face box (4, 2)-(20, 10): 16 x 8 pixels over the 8 x 4 mask.
            const FRRect face{4, 2, 20, 10};
            ASSERT_EQ(FRTW_ToothWhite(&t, &face, &full.m, 50), 0);
            const uint32_t want = index == AFS_FMT_YUYV || index == AFS_FMT_UYVY ? c.outFloor : c.outTrunc;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 24; ++x) {
                    const bool inside = x >= 4 && x < 20 && y >= 2 && y < 10;
                    ASSERT_EQ(pixel(f.img, x, y), inside ? want : c.in) << x << "," << y;
                }
        }
}

TEST(AFSTeethKernel, MaskAndLevelGateTheWhitening)
{
    Frame f(16, 8);
    afstone::fill(&f.img, [](int, int) { return yuv(200, 100, 130); });
    FRImg t = interior(f.img);
    const FRRect face{0, 0, 16, 8};
    // A cell of 0 skips its groups even where the interpolation is positive.
    const CellMask half(8, 4, [](int x, int) { return static_cast<uint8_t>(x < 4 ? 0 : 255); });
    ASSERT_EQ(FRTW_ToothWhite(&t, &face, &half.m, 50), 0);
    EXPECT_EQ(pixel(f.img, 6, 3), yuv(200, 100, 130));
    EXPECT_EQ(pixel(f.img, 8, 3), yuv(242, 139, 111));
    EXPECT_EQ(FRTW_ToothWhite(&t, &face, &half.m, 0), 0);
    for (uint32_t index : {AFS_FMT_GREY, AFS_FMT_RGB, AFS_FMT_BGR}) {
        Frame g(16, 8, index);
        FRImg gi = interior(g.img);
        EXPECT_EQ(FRTW_ToothWhite(&gi, &face, &half.m, 50), -101) << index;
    }
}

// The k-means as its rule reads, sums recomputed from scratch each round.
void referenceKmeans(const std::vector<int32_t>& s, int n, int K, int maxIt, int eps, std::vector<uint8_t>* labels,
                     std::vector<int32_t>* counts)
{
    // With fewer samples than clusters just n clusters are used: for n = 2 and K = 3 the third
    // keeps a count of 0.
    const int k = std::min(n, K);
    int32_t b = 1;
    labels->assign(n, 0);
    // The starting labels come from the generator seeded with 1. The test asks for identical
    // labels and not merely the same grouping, so the order of draws here and for empty clusters
    // is part of the rule.
    for (int i = 0; i < n; ++i)
        (*labels)[i] = static_cast<uint8_t>((b = _Random(b)) % k);
    std::vector<uint8_t> prev;
    std::vector<int64_t> centres(K * 3, 0), old(K * 3, 0);
    counts->assign(K, 0);
    for (int it = 0; it < maxIt; ++it) {
        // From the second round on, fewer than 1 percent changed labels ends the loop. For n =
        // 400, 3 changes stop it (300 < 400) and 4 do not.
        if (it > 0) {
            int changes = 0;
            for (int i = 0; i < n; ++i)
                changes += (*labels)[i] != prev[i];
            if (changes * 100 < n)
                break;
        }
        std::vector<int64_t> sums(K * 3, 0);
        // The counts are taken before the labels are assigned again in the same round, so the
        // counts returned belong to the labels before the last assignment.
        counts->assign(K, 0);
        for (int i = 0; i < n; ++i) {
            ++(*counts)[(*labels)[i]];
            for (int d = 0; d < 3; ++d)
                sums[(*labels)[i] * 3 + d] += s[i * 3 + d];
        }
        prev = *labels;
        int64_t shift = 0;
        // The mean uses a truncated 16-bit reciprocal and can fall below the true one. Three
        // samples of 65025 give (195075 * 21845 + 32768) >> 16 = 65024. A plain division would
        // give 65025 and could move labels, so the reference keeps the same arithmetic.
        for (int c = 0; c < k; ++c) {
            for (int d = 0; d < 3; ++d)
                if ((*counts)[c] > 0)
                    centres[c * 3 + d] = (sums[c * 3 + d] * (65536 / (*counts)[c]) + 32768) >> 16;
            // An empty cluster restarts on a drawn sample. This draw happens inside the cluster
            // loop, so several empty clusters draw in order of their index.
            if ((*counts)[c] == 0) {
                b = _Random(b);
                for (int d = 0; d < 3; ++d)
                    centres[c * 3 + d] = s[(b % n) * 3 + d];
            }
            int64_t d2 = 0;
            for (int d = 0; d < 3; ++d)
                d2 += (centres[c * 3 + d] - old[c * 3 + d]) * (centres[c * 3 + d] - old[c * 3 + d]);
            // In round 0 there are no earlier centres to measure from, so the shift is set to eps
            // below and the loop goes on. The shift is a squared distance: with eps = 2, a centre
            // that moved by 1 in one channel counts as settled.
            if (it > 0)
                shift = std::max(shift, d2);
        }
        if (it == 0)
            shift = eps;
        for (int i = 0; i < n; ++i) {
            int64_t best = INT64_MAX;
            for (int c = 0; c < k; ++c) {
                int64_t d2 = 0;
                for (int d = 0; d < 3; ++d)
                    d2 += (s[i * 3 + d] - centres[c * 3 + d]) * (s[i * 3 + d] - centres[c * 3 + d]);
                // The strict comparison lets the lowest cluster index win a tie.
                if (d2 < best) {
                    best = d2;
                    (*labels)[i] = static_cast<uint8_t>(c);
                }
            }
        }
        old = centres;
        if (!(shift >= eps && it + 1 < maxIt))
            break;
    }
}

TEST(AFSTeethKmeans, EqualsTheReferenceAndOpenCVsPartition)
{
    std::mt19937 rng(7);
    // n = 2 has fewer samples than the three clusters, and 3 has just as many.
    for (int n : {2, 3, 50, 400, 3000}) {
        std::vector<int32_t> s(n * 3);
        for (int i = 0; i < n; ++i) {
            s[i * 3] = static_cast<int32_t>(rng() % 120);
            s[i * 3 + 1] = static_cast<int32_t>(rng() % 40);
            const int v = static_cast<int>(rng() % 256);
            s[i * 3 + 2] = v * v;   // beyond 32 bits once squared again
        }
        // The values 9 and -1 cannot be valid results, so an entry the function fails to write
        // shows up in the comparison.
        std::vector<uint8_t> got(n, 9), want;
        std::vector<int32_t> counts(3, -1), wantCounts;
        ASSERT_EQ(_cvkmeans2_Opti(nullptr, s.data(), n, 3, 3, got.data(), 10, 2, counts.data()), 0);
        referenceKmeans(s, n, 3, 10, 2, &want, &wantCounts);
        EXPECT_EQ(got, want) << n;
        EXPECT_EQ(counts, wantCounts) << n;
    }
    // n <= 1 or K <= 1: labels untouched.
    std::vector<int32_t> one{1, 2, 3};
    uint8_t l = 7;
    int32_t c[3] = {};
    EXPECT_EQ(_cvkmeans2_Opti(nullptr, one.data(), 1, 3, 3, &l, 10, 2, c), 0);
    EXPECT_EQ(l, 7);

    // Three blobs far apart: the same partition as OpenCV's k-means.
    const int centres[3][3] = {{10, 10, 100}, {90, 20, 40000}, {40, 35, 15000}};
    // The same points go into both containers in the same order, so index i means the same sample
    // in the two label lists. The third channel separates the blobs: it varies by 200 either way,
    // while the centres are at least 14900 apart.
    std::vector<int32_t> s;
    cv::Mat data(0, 3, CV_32F);
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 60 + 20 * b; ++i) {
            const int p[3] = {centres[b][0] + int(rng() % 7) - 3, centres[b][1] + int(rng() % 7) - 3,
                              centres[b][2] + int(rng() % 401) - 200};
            s.insert(s.end(), p, p + 3);
            cv::Mat row = (cv::Mat_<float>(1, 3) << p[0], p[1], p[2]);
            data.push_back(row);
        }
    const int n = static_cast<int>(s.size() / 3);
    std::vector<uint8_t> got(n);
    int32_t counts[3];
    ASSERT_EQ(_cvkmeans2_Opti(nullptr, s.data(), n, 3, 3, got.data(), 10, 2, counts), 0);
    cv::Mat cvLabels;
    cv::kmeans(data, 3, cvLabels, cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 0.1), 5,
               cv::KMEANS_PP_CENTERS);
    // The two libraries may number the clusters differently. A map in each direction checks that a
    // label on one side goes with a single label on the other, and the size check that all three
    // clusters are in use.
    std::map<int, int> ours, theirs;
    for (int i = 0; i < n; ++i) {
        const int a = got[i], b = cvLabels.at<int>(i);
        if (ours.count(a)) {
            EXPECT_EQ(ours[a], b) << i;
        }
        if (theirs.count(b)) {
            EXPECT_EQ(theirs[b], a) << i;
        }
        ours[a] = b;
        theirs[b] = a;
    }
    EXPECT_EQ(ours.size(), 3u);
}

TEST(AFSTeethRegions, LabellingEqualsOpenCVsFourConnectedComponents)
{
    std::mt19937 rng(3);
    for (int density : {30, 55, 70}) {
        const int W = 53, H = 37;
        cv::Mat plane(H, W, CV_8U);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                plane.at<uint8_t>(y, x) = static_cast<int>(rng() % 100) < density ? 255 : 0;
        std::vector<uint16_t> labels(W * H, 0);
        std::vector<AFSCellEntry> stack(W * H);
        // Filled once per finished region. The lookup pushes[l - 1] below relies on regions being
        // reported in label order, starting from 1.
        std::vector<int> pushes;
        const int n = AFSLabelRegions(
            labels.data(), W, W, H, 65535, stack.data(), [&](int x, int y) { return plane.at<uint8_t>(y, x) != 0; },
            [](uint16_t, int, int, bool) {}, [&](uint16_t, int count, int, int) { pushes.push_back(count); });
        cv::Mat cvLabels, stats, centroids;
        const int m = cv::connectedComponentsWithStats(plane, cvLabels, stats, centroids, 4, CV_32S);
        // OpenCV counts the background as a component with label 0, hence the minus one.
        ASSERT_EQ(n, m - 1) << density;
        std::map<int, int> ours, theirs;
        std::vector<int> area(n + 1, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int a = labels[y * W + x], b = cvLabels.at<int>(y, x);
                ASSERT_EQ(a == 0, b == 0);
                if (!a)
                    continue;
                ++area[a];
                if (ours.count(a)) {
                    ASSERT_EQ(ours[a], b);
                }
                ours[a] = b;
                theirs[b] = a;
            }
        // If the labelling had split one OpenCV component in two, both labels would share a key
        // here and the map would hold fewer than n entries.
        EXPECT_EQ(theirs.size(), size_t(n));
        for (int l = 1; l <= n; ++l) {
            EXPECT_EQ(area[l], stats.at<int>(ours[l], cv::CC_STAT_AREA)) << l;
            EXPECT_GE(pushes[l - 1], area[l]);   // 1 + pushes counts a cell pushed twice twice
        }
    }
    // A label limit stops the labelling.
    cv::Mat dots = cv::Mat::zeros(9, 9, CV_8U);
    // The dots sit on even coordinates, 25 in all, with no two touching along an edge, so each one
    // needs its own label. The limit of 4 is used up by x = 0, 2, 4 and 6 of the first row.
    for (int y = 0; y < 9; y += 2)
        for (int x = 0; x < 9; x += 2)
            dots.at<uint8_t>(y, x) = 1;
    std::vector<uint8_t> l8(81, 0);
    std::vector<AFSCellEntry> stack(81);
    EXPECT_EQ(AFSLabelRegions(l8.data(), 9, 9, 9, 4, stack.data(), [&](int x, int y) { return dots.at<uint8_t>(y, x) != 0; },
                              [](uint8_t, int, int, bool) {}, [](uint8_t, int, int, int) {}),
              -1);
    EXPECT_EQ(l8[8], 0);   // the fifth dot stays unlabelled
}

TEST(AFSTeethMouth, TheEnclosedLowAreaNearestThePointsIsTheMouth)
{
    constexpr int W = 60, H = 70;
    Frame ratio(W, H, AFS_FMT_GREY);
    FRImg r = interior(ratio.img);
    // Skin ratio 200 with a gentle ramp, a low mouth hole, and a second,
    // larger hole further from the points.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int v = 200 + (x + y) % 3;
            // The hole under the points has 12 x 6 = 72 cells, the other 16 x 10 = 160. Size and
            // nearness thus favour different holes, and the two calls with code 1 can tell which
            // rule decided.
            if (x >= 24 && x < 36 && y >= 48 && y < 54)
                v = 80;
            if (x >= 6 && x < 22 && y >= 40 && y < 50)
                v = 120;
            r.chunky.data[y * r.chunky.pitch + x] = static_cast<uint8_t>(v);
        }
    CellMask face(W, H, [](int, int) { return 255; });
    face.m.valid = FRRect{2, 4, 58, 66};
    CellMask out(W, H, [](int, int) { return 0; });
    const __tag_point pts[4] = {{24, 51}, {30, 48}, {36, 51}, {30, 54}};
    ASSERT_EQ(FRTW_GetMouthMask(nullptr, &r, &face.m, 1, pts, 4, &out.m), 0);
    EXPECT_EQ(out.m.valid.left, 24);
    EXPECT_EQ(out.m.valid.top, 48);
    EXPECT_EQ(out.at(30, 50), 255);
    EXPECT_EQ(out.at(10, 45), 0);
    // Without points the larger hole wins.
    ASSERT_EQ(FRTW_GetMouthMask(nullptr, &r, &face.m, 1, nullptr, 0, &out.m), 0);
    // The same output mask serves all the calls, so this one also has to clear the mouth that the
    // first call left at (30, 50).
    EXPECT_EQ(out.at(10, 45), 255);
    EXPECT_EQ(out.at(30, 50), 0);
    // Code 4 searches the upper half, where nothing is enclosed.
    ASSERT_EQ(FRTW_GetMouthMask(nullptr, &r, &face.m, 4, pts, 4, &out.m), 0);
    // Both holes start at row 40 or lower, below the middle row 35. An empty result is seen as a
    // rectangle whose left and right are equal.
    EXPECT_EQ(out.m.valid.right, out.m.valid.left);
    // An empty face-mask rectangle: no mouth, no failure.
    face.m.valid = FRRect{0, 0, 0, 0};
    ASSERT_EQ(FRTW_GetMouthMask(nullptr, &r, &face.m, 1, pts, 4, &out.m), 0);
    EXPECT_EQ(out.at(30, 50), 0);
}

TEST(AFSTeethMouth, GrowthAcceptsTwelveAwayAndNeverRegrowsStrongCells)
{
    Frame ratio(8, 1, AFS_FMT_GREY);
    FRImg r = interior(ratio.img);
    // The difference is measured from the seed's 100, not from the neighbour: 113 is just 1 more
    // than the 112 beside it and is still rejected as 13 away.
    const uint8_t row[8] = {100, 112, 113, 100, 100, 100, 100, 100};
    std::copy(row, row + 8, r.chunky.data);
    CellMask work(8, 1, [](int x, int) { return static_cast<uint8_t>(x == 5 ? 230 : 0); });
    std::vector<AFSCellEntry> stack(64);
    const int32_t count = FRTW_GrowSeed(&r, {0, 0}, &work.m, stack.data(), 64 * 4);
    EXPECT_GE(count, 2);
    // Clearing the lowest bit accepts 254 as well as 255 here, and 0 as well as 1 for the rejected
    // cell.
    EXPECT_EQ(work.at(0, 0) & ~1, 254);   // d = 0
    EXPECT_EQ(work.at(1, 0), 75);         // d = 12: 255 - 180
    EXPECT_EQ(work.at(2, 0) & ~1, 0);     // d = 13: rejected, and it blocks the rest
    EXPECT_EQ(work.at(5, 0), 230);
    EXPECT_EQ(work.m.valid.left, 0);
    EXPECT_EQ(work.m.valid.right, 1);   // maxima inclusive
}

TEST(AFSTeethRules, SectorsFactorsGeneratorAndMouthPoints)
{
    // The pairs sit on the sector borders: 14 still has the code of 0, while 15 starts the next
    // sector. -30 gives 1, although 330 lies between 300 and 344 with codes 11 and 12, so a
    // negative angle is not wrapped round.
    const int angles[][2] = {{0, 1}, {14, 1}, {15, 5}, {44, 5}, {45, 6}, {90, 2}, {180, 4}, {270, 3},
                             {300, 11}, {344, 12}, {345, 1}, {350, 1}, {-30, 1}, {720, 1}};
    for (const auto& a : angles)
        EXPECT_EQ(FRTW_OrientCode(a[0]), a[1]) << a[0];
    // 181 x 181 is 32761 cells, and 362 x 362 at factor 2 comes to the same. One pixel more each
    // way gives 363 x 363 / 4, about 32942, and the factor goes to 4, not 3.
    EXPECT_EQ(AFSToothReduceFactor(181, 181), 1);
    EXPECT_EQ(AFSToothReduceFactor(362, 362), 2);
    EXPECT_EQ(AFSToothReduceFactor(363, 363), 4);
    const AFSReduceScale rs = FRTW_GetReduceScale(363, 363);
    EXPECT_EQ(rs.f, 4);
    EXPECT_EQ(rs.twice, 8);
    // The generator: 48,271^k mod 2^31 - 1 from 1.
    int64_t x = 1;
    // The product needs 64 bits, since a state near 2^31 times 48271 is about 10^14. The state
    // itself fits 32 bits.
    int32_t g = 1;
    for (int i = 0; i < 1000; ++i) {
        x = x * 48271 % 2147483647;
        g = _Random(g);
        ASSERT_EQ(g, x) << i;
    }
    // Angles from the mouth corners.
    const __tag_point level[2] = {{10, 20}, {30, 20}}, back[2] = {{30, 20}, {10, 20}}, down[2] = {{10, 10}, {10, 30}};
    const __tag_point tilt[4] = {{0, 0}, {5, 5}, {10, 10}, {5, 0}};
    EXPECT_EQ(AFSMouthAngle(level, 2), 0);
    EXPECT_EQ(AFSMouthAngle(back, 2), 180);
    EXPECT_EQ(AFSMouthAngle(down, 2), 270);
    EXPECT_EQ(AFSMouthAngle(tilt, 4), 315);
    // Each point carries its own index in x, and its y is a fixed multiple of that. The checks can
    // therefore read which slot was picked: with 4 points, y = 15 is 5 * 3, slot 3.
    std::vector<__tag_point> p95(95), p16(16), p4(4);
    for (int i = 0; i < 95; ++i)
        p95[i] = {i, 2 * i};
    for (int i = 0; i < 16; ++i)
        p16[i] = {i, 3 * i};
    for (int i = 0; i < 4; ++i)
        p4[i] = {i, 5 * i};
    __tag_point m[4];
    ASSERT_EQ(AFSMouthPoints(FRPointSet{p95.data(), 95}, m), 4);
    EXPECT_EQ(m[0].x, 75);
    EXPECT_EQ(m[3].x, 84);
    ASSERT_EQ(AFSMouthPoints(FRPointSet{p16.data(), 16}, m), 4);
    EXPECT_EQ(m[1].x, 9);
    ASSERT_EQ(AFSMouthPoints(FRPointSet{p4.data(), 4}, m), 2);
    EXPECT_EQ(m[1].y, 15);
    // The array holds four points but the set claims three. No layout has that count, so 0 points
    // come back.
    EXPECT_EQ(AFSMouthPoints(FRPointSet{p4.data(), 3}, m), 0);
}

} // namespace
