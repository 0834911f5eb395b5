// The graph cut: its weights written out again here give a cut of the same
// energy as the minimum of an independently built graph; a seeded skin
// ellipse against its truth and cv::grabCut; extreme inputs; refusals.

#include "face/matting/FMColorCvt.h"
#include "face/matting/FMFgraph.h"
#include "face/matting/FMGrabcut.h"
#include "face/matting/FMHist.h"
#include "face/matting/FMMath.h"
#include "face/matting/FMRegionStat.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <random>
#include <vector>

namespace {

// Owns the four images that one FM_Grabcuts_Img call works on, all of the same size: the colour
// crop, the seeds, the output mask and the signed 32-bit distances. The destructor releases them
// together, so pointers and Mats that view them must not outlive the Crop.
struct Crop
{
    FMImg img{};
    FMMyImg* seeds;
    FMMyImg* out;
    FMMyImg* distance;
    int w, h;
    Crop(uint32_t format, int width, int height) : w(width), h(height)
    {
        EXPECT_EQ(FM_ImgCreate(nullptr, &img, format, w, h), 0);
        seeds = FM_CreateImg(nullptr, w, h, 8, 1);
        out = FM_CreateImg(nullptr, w, h, 8, 1);
        distance = FM_CreateImg(nullptr, w, h, 32, 1);
    }
    ~Crop()
    {
        FM_ImgRelease(nullptr, &img);
        FM_ReleaseImg(nullptr, &seeds);
        FM_ReleaseImg(nullptr, &out);
        FM_ReleaseImg(nullptr, &distance);
    }
    uint8_t& seed(int x, int y) { return seeds->rows[y][x]; }
    int32_t& dist(int x, int y) { return reinterpret_cast<int32_t*>(distance->rows[y])[x]; }
    uint8_t* pixel(int x, int y)
    {
        // YUYV takes two bytes per pixel, so this points at the pixel's own luma; its chroma is
        // shared with a neighbour and is not found at fixed offsets from here. BGR takes three
        // bytes.
        return img.plane[0] + y * img.pitch[0] + (img.format == FM_FMT_YUYV ? 2 * x : 3 * x);
    }
    // Fills the crop from a BGR Mat.
    void load(const cv::Mat& bgr)
    {
        // Rows are copied one by one because the pitch of the crop and the step of the Mat can
        // differ.
        if (img.format == FM_FMT_BGR)
            for (int y = 0; y < h; ++y)
                std::memcpy(img.plane[0] + y * img.pitch[0], bgr.ptr(y), 3 * static_cast<size_t>(w));
        else
            FM_BGRIMG2YUYV(bgr.data, static_cast<uint32_t>(bgr.step), img.plane[0], img.pitch[0], w, h);
    }
};

// The weights of the cut, written out from the description: per pixel the
// source and sink capacities, per pixel the edges down and right.
struct Weights
{
    // All four are indexed by y * w + x and scaled by 65536. An edge that would leave the image
    // has weight 0.
    std::vector<int64_t> s, t, down, right;
};

// Rebuilds the weights in the order they depend on each other: edges from neighbouring colours,
// then the mean and variance of the face seeds, then the histogram, and last the terminal weights,
// which need all the statistics finished. It reads the crop's seeds and distances, so they must be
// the same ones the cut was given.
Weights weightsOf(Crop& c)
{
    const bool yuyv = c.img.format == FM_FMT_YUYV;
    const int w = c.w, h = c.h, n = w * h;
    Weights r{std::vector<int64_t>(n, 0), std::vector<int64_t>(n, 0), std::vector<int64_t>(n, 0),
              std::vector<int64_t>(n, 0)};
    auto channel = [&](int x, int y, int k) {
        uint8_t* p = c.pixel(x, y);
        if (!yuyv)
            return static_cast<int>(p[k]);
        // Two YUYV pixels share a group of four bytes: luma, chroma, luma, chroma. For x = 5 the
        // group starts at byte 8, its luma is byte 10, and the chroma bytes 9 and 11 also serve x
        // = 4.
        const uint8_t* pair = c.img.plane[0] + y * c.img.pitch[0] + 4 * (x / 2);
        return static_cast<int>(k == 0 ? pair[x % 2 ? 2 : 0] : k == 1 ? pair[1] : pair[3]);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            if (yuyv) {
                // In YUYV both conditions guard both edges, so the last row has no edges to the
                // right and the last column none down. In BGR each edge has only its own
                // condition.
                if (x <= w - 2 && y <= h - 2) {
                    const int dr = channel(x, y, 0) - channel(x + 1, y, 0), dd = channel(x, y, 0) - channel(x, y + 1, 0);
                    // Only luma counts here. Equal neighbours give the full 29491200, which is 450
                    // * 65536; a difference of 10 gives 29491200 / 101 = 291992, about 4.5. The +
                    // 1 keeps the divisor above zero.
                    r.right[i] = 29491200 / (dr * dr + 1);
                    r.down[i] = 29491200 / (dd * dd + 1);
                }
            } else {
                int64_t dr = 0, dd = 0;
                for (int k = 0; k < 3; ++k) {
                    if (x <= w - 2)
                        dr += (channel(x, y, k) - channel(x + 1, y, k)) * (channel(x, y, k) - channel(x + 1, y, k));
                    if (y <= h - 2)
                        dd += (channel(x, y, k) - channel(x, y + 1, k)) * (channel(x, y, k) - channel(x, y + 1, k));
                }
                // The three squared differences are added first, so one strong channel is enough
                // to weaken the edge. Equal colours give 147456000, which is 2250 * 65536.
                r.right[i] = x <= w - 2 ? 147456000 / (dr + 1) : 0;
                r.down[i] = y <= h - 2 ? 147456000 / (dd + 1) : 0;
            }
        }
    // The face model: mean and variance of the pixels seeded 255 (64-bit sums).
    int64_t sum[3] = {0, 0, 0}, n255 = 0;
    // An odd YUYV width leaves its last column out of the statistics and of the terminal weights:
    // 25 columns count as 24. The pixels there keep s = t = 0 and hang on their left neighbour
    // alone.
    const int cols = yuyv ? w / 2 * 2 : w;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < cols; ++x)
            if (c.seed(x, y) == 255) {
                for (int k = 0; k < 3; ++k)
                    sum[k] += channel(x, y, k);
                ++n255;
            }
    int64_t mean[3] = {0, 0, 0}, var[3] = {0, 0, 0};
    // Without a 255 seed the mean and the variance stay 0 and nothing is divided by zero.
    if (n255) {
        for (int k = 0; k < 3; ++k)
            mean[k] = sum[k] / n255;
        // The variance needs a second pass, since it uses the mean already cut to a whole number.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < cols; ++x)
                if (c.seed(x, y) == 255)
                    for (int k = 0; k < 3; ++k)
                        var[k] += (channel(x, y, k) - mean[k]) * (channel(x, y, k) - mean[k]);
        for (int k = 0; k < 3; ++k)
            var[k] /= n255;
    }
    // The face histogram, tri-linear, weighted by the seeds.
    const int n0 = yuyv ? 8 : 16, n1 = yuyv ? 32 : 16, n2 = n1;
    std::vector<int32_t> hist(n0 * n1 * n2, 0);
    int32_t hmax = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < cols; ++x) {
            // The channels are packed with the first one in the highest of the three bytes.
            const int color = (channel(x, y, 0) << 16) | (channel(x, y, 1) << 8) | channel(x, y, 2);
            // The seed value is the weight of the pixel: 255 counts most, 100 and 50 less, and 0
            // adds nothing. hmax follows the largest value the calls return.
            hmax = std::max(hmax, FM_HistAddTriLinear(color, hist.data(), c.seed(x, y), n0, n1, n2));
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < cols; ++x) {
            const int i = y * w + x;
            int64_t d = 0;
            // A squared distance from the face mean, divided by the variance of each channel, in
            // 16.16. With variance 0 the factor is 65536, so a difference of 10 gives 100 * 65536.
            for (int k = 0; k < 3; ++k)
                d += (channel(x, y, k) - mean[k]) * (channel(x, y, k) - mean[k]) * (65536 / (var[k] + 1));
            // A difference of 255 with variance 0 gives 65025 * 65536, about 4.3 billion, which is
            // past 32 bits. The sum is therefore built in 64 bits and then capped.
            d = std::min<int64_t>(d, INT32_MAX);
            // Scales a channel to its bin: luma 200 with 8 bins gives 200 * 8 >> 8 = 6, and chroma
            // 200 with 32 bins gives 25. Filling spreads a pixel over neighbouring bins, but
            // reading takes this one bin.
            const int b0 = channel(x, y, 0) * n0 >> 8, b1 = channel(x, y, 1) * n1 >> 8, b2 = channel(x, y, 2) * n2 >> 8;
            const int64_t hv = hist[(b0 * n1 + b1) * n2 + b2];
            // The cost of a colour that is rare in the face. The fullest bin gives int(0 + 0.5) =
            // 0, rarer ones give the rounded difference of the logarithms, and an empty bin is
            // fixed at 15 because it has no logarithm.
            const int64_t like = hv == 0 ? 15 : static_cast<int>(static_cast<double>(LLOG(hmax) - LLOG(static_cast<int32_t>(hv))) + 0.5);
            const int64_t k = yuyv ? 335544320 : 167772160;
            // Both terms carry 24 fraction bits. The first is at most 10, at the face mean; the
            // second at most 20 for YUYV or 10 for BGR, in the fullest bin. The source weight of a
            // colour thus reaches at most 30 or 20. k / hmax needs hmax above 0, so the crop must
            // hold some seed that is not zero.
            int64_t s = (167772160 / ((d >> 16) + 1) + hv * (k / hmax)) >> 24;
            // 52428 and 13107 are 0.8 and 0.2 in 16.16, and d >> 17 is half of the distance used
            // for the source. An empty bin at the face mean gives 15 * 52428 >> 16 = 11.
            int64_t t = (like * 52428 + (d >> 17) * 13107) >> 16;
            // Distances count in YUYV only, and only when positive: 20 adds 40 to the sink weight.
            // Zero, negative values and 1 << 30 add nothing.
            if (yuyv && c.dist(x, y) > 0 && c.dist(x, y) != (1 << 30))
                t += 2 * int64_t{c.dist(x, y)};
            // A 255 seed is a strong preference, not a fixed label: the 100 can still be
            // outweighed by the sink weight and the edges.
            if (c.seed(x, y) == 255)
                s += 100;
            // In BGR a zero seed loses its whole source weight and gains 50 for the sink. In YUYV
            // such a pixel keeps its colour weights, and the distance does the pushing.
            if (!yuyv && c.seed(x, y) == 0)
                s = 0, t += 50;
            r.s[i] = s * 65536;
            // The cap keeps the scaled weight within an int32, which the graph takes: 32767 *
            // 65536 = 2147418112.
            r.t[i] = std::min<int64_t>(t, 32767) * 65536;
        }
    return r;
}

// The energy of a labelling (sink side where onSink) under the weights.
int64_t energy(const Weights& wt, int w, int h, const std::vector<bool>& onSink)
{
    int64_t e = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            // A pixel labelled sink pays its source weight and the other way round, as in a cut of
            // the graph.
            e += onSink[i] ? wt.s[i] : wt.t[i];
            // Looking only down and right counts each pair of neighbours once. The edges have the
            // same weight both ways, so it does not matter which of the two is on the sink side.
            if (y < h - 1 && onSink[i] != onSink[i + w])
                e += wt.down[i];
            if (x < w - 1 && onSink[i] != onSink[i + 1])
                e += wt.right[i];
        }
    return e;
}

// Feeds the written-out weights straight into the max-flow graph and returns the flow, which
// equals the lowest energy a labelling can have. The casts lose nothing because the weights were
// capped to fit an int32.
int64_t minimumOf(const Weights& wt, int w, int h)
{
    FMFgraph g{};
    FM_Alloc_Fgraph(nullptr, &g, w * h, 4 * w * h);
    for (int i = 0; i < w * h; ++i) {
        FM_Add_Node(&g);
        FM_Set_t_Weight(&g, i, static_cast<int32_t>(wt.s[i]), static_cast<int32_t>(wt.t[i]));
    }
    // Edges come after all nodes, since each one names a neighbour further on in the row order.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            if (y < h - 1)
                FM_Add_Edge(&g, i, i + w, static_cast<int32_t>(wt.down[i]), static_cast<int32_t>(wt.down[i]));
            if (x < w - 1)
                FM_Add_Edge(&g, i, i + 1, static_cast<int32_t>(wt.right[i]), static_cast<int32_t>(wt.right[i]));
        }
    FM_MaxFlow(nullptr, &g);
    // The flow is copied out before the graph is freed.
    const int64_t flow = g.flow;
    FM_Free_Fgraph(nullptr, &g);
    return flow;
}

// A skin-coloured ellipse with noise on a varied background.
cv::Mat faceScene(int w, int h, cv::Mat* truth, uint32_t seed)
{
    cv::Mat bgr(h, w, CV_8UC3);
    cv::RNG rng(seed);
    // The background ramps keep red between 40 and 89, far from the 210 of the skin, while blue
    // and green overlap with it. Red therefore does most of the separating.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(60 + (x * 3) % 90), static_cast<uint8_t>(120 + y % 60),
                                                static_cast<uint8_t>(40 + (x + y) % 50));
    *truth = cv::Mat::zeros(h, w, CV_8U);
    cv::ellipse(*truth, cv::Point(w / 2, h / 2), cv::Size(w / 4, h / 3), 0, 0, 360, 255, -1);
    bgr.setTo(cv::Scalar(120, 150, 210), *truth);
    // The noise image is unsigned, so samples below zero saturate to 0.
    cv::Mat noise(h, w, CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    cv::add(bgr, noise, bgr);
    cv::subtract(bgr, noise.mul(0.5), bgr);
    return bgr;
}

} // namespace

TEST(FmGrabcut, TheCutIsAMinimumOfTheDescribedWeights)
{
    std::mt19937 rng(3);
    for (uint32_t format : {uint32_t{FM_FMT_YUYV}, uint32_t{FM_FMT_BGR}})
        for (int trial = 0; trial < 3; ++trial) {
            // The widths 25, 31 and 37 are odd on purpose for YUYV, where the last column has no
            // complete pair.
            const int w = 25 + trial * 6, h = 17 + trial * 4;
            cv::Mat truth;
            cv::Mat bgr = faceScene(w, h, &truth, 10 + trial);
            Crop c(format, w, h);
            c.load(bgr);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // A small ellipse inside the true one. For 25 x 17 the limit is 425 / 4 = 106,
                    // so it reaches 3 pixels sideways (81) and 2 up or down (64).
                    const bool core = (x - w / 2) * (x - w / 2) * 9 + (y - h / 2) * (y - h / 2) * 16 < w * h / 4;
                    // The rest of the true ellipse mixes the weaker seeds 100 and 50, so all four
                    // seed values enter the histogram.
                    c.seed(x, y) = core ? 255 : truth.at<uint8_t>(y, x) ? (rng() % 2 ? 100 : 50) : 0;
                    // Inside the ellipse the distance is negative and must have no effect; outside
                    // it runs from 0 to 39.
                    c.dist(x, y) = truth.at<uint8_t>(y, x) ? -3 : static_cast<int>(rng() % 40);
                }
            ASSERT_EQ(FM_Grabcuts_Img(nullptr, &c.img, c.seeds, c.out, c.distance), 0);
            const Weights wt = weightsOf(c);
            std::vector<bool> onSink(w * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    ASSERT_TRUE(c.out->rows[y][x] == 0 || c.out->rows[y][x] == 255);
                    onSink[y * w + x] = c.out->rows[y][x] == 0;
                }
            // Energies are compared and not masks, because several labellings can share the
            // minimum. An output of 0 is the sink side.
            EXPECT_EQ(energy(wt, w, h, onSink), minimumOf(wt, w, h)) << format << " " << trial;
        }
}

TEST(FmGrabcut, ASeededSkinEllipseAgainstItsTruthAndOpenCv)
{
    const int w = 160, h = 120;
    cv::Mat truth;
    const cv::Mat bgr = faceScene(w, h, &truth, 5);
    cv::Mat core = cv::Mat::zeros(h, w, CV_8U), hint = cv::Mat::zeros(h, w, CV_8U);
    // The radii work out to 20 for the certain core, 40 for the truth and 46 for the hint, so the
    // cut has to find the border in the ring between core and hint.
    cv::ellipse(core, cv::Point(w / 2, h / 2), cv::Size(w / 8, h / 6), 0, 0, 360, 255, -1);
    cv::ellipse(hint, cv::Point(w / 2, h / 2), cv::Size(w / 4 + 6, h / 3 + 6), 0, 0, 360, 255, -1);
    // Shared area over joint area: 1 for equal masks, 0 for disjoint ones.
    auto iou = [](const cv::Mat& a, const cv::Mat& b) {
        return cv::countNonZero(a & b) / static_cast<double>(cv::countNonZero(a | b));
    };
    for (uint32_t format : {uint32_t{FM_FMT_YUYV}, uint32_t{FM_FMT_BGR}}) {
        Crop c(format, w, h);
        c.load(bgr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                c.seed(x, y) = core.at<uint8_t>(y, x) ? 255 : hint.at<uint8_t>(y, x) ? 100 : 0;
        ASSERT_EQ(FM_Grabcuts_Img(nullptr, &c.img, c.seeds, c.out, c.distance), 0);
        // Wraps the output without copying it. The step is passed along because rows may be
        // padded.
        const cv::Mat ours(h, w, CV_8U, c.out->data, c.out->step);
        EXPECT_GE(iou(ours, truth), 0.95) << format;
        cv::Mat gc(h, w, CV_8U, cv::Scalar(cv::GC_BGD));
        // The hint goes in before the core: the core lies inside it and would otherwise be
        // overwritten as merely probable.
        gc.setTo(cv::GC_PR_FGD, hint);
        gc.setTo(cv::GC_FGD, core);
        cv::Mat bgdModel, fgdModel;
        // The rectangle is empty because in this mode OpenCV starts from the mask.
        cv::grabCut(bgr, gc, cv::Rect(), bgdModel, fgdModel, 3, cv::GC_INIT_WITH_MASK);
        const cv::Mat theirs = (gc == cv::GC_FGD) | (gc == cv::GC_PR_FGD);
        // The bound is looser than the one against the truth, since two different methods are
        // compared. OpenCV gets the BGR scene in both rounds.
        EXPECT_GE(iou(ours, theirs), 0.9) << format;
    }
}

TEST(FmGrabcut, ExtremeInputsStayDefined)
{
    // A flat face (variance 0), far background colours, a distance of 20,000.
    for (uint32_t format : {uint32_t{FM_FMT_YUYV}, uint32_t{FM_FMT_BGR}}) {
        Crop c(format, 40, 30);
        // Black against a pure white face with variance 0 gives 3 * 65025 * 65536 in BGR, about
        // 12.8 billion, far past 32 bits unless it is capped.
        cv::Mat bgr(30, 40, CV_8UC3, cv::Scalar(0, 0, 0));
        bgr(cv::Rect(10, 8, 20, 14)).setTo(cv::Scalar(255, 255, 255));
        c.load(bgr);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                // The seeds stay two pixels inside the white rectangle, so all of them have
                // exactly the same colour.
                c.seed(x, y) = x >= 12 && x < 28 && y >= 10 && y < 20 ? 255 : 0;
                // Doubled, 20000 becomes 40000 and exceeds the cap of 32767 on the sink weight.
                c.dist(x, y) = x >= 10 && x < 30 && y >= 8 && y < 22 ? -1 : 20000;
            }
        ASSERT_EQ(FM_Grabcuts_Img(nullptr, &c.img, c.seeds, c.out, c.distance), 0) << format;
        // Only a pixel deep inside each region is checked, the middle of the face and a corner of
        // the background.
        EXPECT_EQ(c.out->rows[15][20], 255);
        EXPECT_EQ(c.out->rows[2][2], 0);
    }
}

// Seeds with no 255, 100 or 50 pixel leave the face histogram empty
// (Hmax = 0): -4001, and not one byte of out is written.
TEST(FmGrabcut, NoFaceColourLeavesTheOutputUntouched)
{
    const int w = 160, h = 120;
    cv::Mat truth;
    const cv::Mat bgr = faceScene(w, h, &truth, 7);
    for (uint32_t format : {uint32_t{FM_FMT_YUYV}, uint32_t{FM_FMT_BGR}}) {
        Crop c(format, w, h);
        c.load(bgr);
        std::vector<uint8_t> before;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                c.seed(x, y) = 0;
                c.dist(x, y) = truth.at<uint8_t>(y, x) ? -2 : 1 + (x + y) % 30;
                // A pattern that varies from pixel to pixel, so that clearing or filling the
                // output would show.
                c.out->rows[y][x] = static_cast<uint8_t>(x * 7 + y * 13);
                before.push_back(c.out->rows[y][x]);
            }
        EXPECT_EQ(FM_Grabcuts_Img(nullptr, &c.img, c.seeds, c.out, c.distance), -4001) << format;
        std::vector<uint8_t> after;
        for (int y = 0; y < h; ++y)
            after.insert(after.end(), c.out->rows[y], c.out->rows[y] + w);
        EXPECT_EQ(after, before) << format;
    }
}

TEST(FmGrabcut, Refusals)
{
    Crop c(FM_FMT_YUYV, 12, 8);
    EXPECT_EQ(FM_Grabcuts_Img(nullptr, &c.img, c.seeds, c.out, nullptr), -4003);
    EXPECT_EQ(FM_Grabcuts_Img(nullptr, nullptr, c.seeds, c.out, c.distance), -4003);
    // One column holds no complete YUYV pair, so no pixel enters the statistics. Even with each
    // seed at 255 the histogram stays empty, and the answer is -4001.
    Crop narrow(FM_FMT_YUYV, 1, 8);
    for (int y = 0; y < 8; ++y)
        narrow.seed(0, y) = 255;
    EXPECT_EQ(FM_Grabcuts_Img(nullptr, &narrow.img, narrow.seeds, narrow.out, narrow.distance), -4001);
    Crop yuv(FM_FMT_YUV, 12, 8);
    // A supported image type elsewhere, but the cut takes only YUYV and BGR.
    EXPECT_EQ(FM_Grabcuts_Img(nullptr, &yuv.img, yuv.seeds, yuv.out, yuv.distance), -4002);
    Crop big(FM_FMT_YUYV, 300, 274);   // 82,200 pixels: past the node limit
    EXPECT_EQ(FM_Grabcuts_Img(nullptr, &big.img, big.seeds, big.out, big.distance), -4007);
    FMMyImg* other = FM_CreateImg(nullptr, 11, 8, 8, 1);
    // The output is one column narrower than the crop. Sizes that disagree give -4002, a null
    // argument -4003.
    EXPECT_EQ(FM_Grabcuts_Img(nullptr, &c.img, c.seeds, other, c.distance), -4002);
    FM_ReleaseImg(nullptr, &other);
    FM_Set_Foreground(1);
}
