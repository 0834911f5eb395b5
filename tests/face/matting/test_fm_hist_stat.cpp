// Colour histograms and region statistics against OpenCV's calcHist, the
// tri-linear rule worked by hand, and double-precision means and variances.

#include "face/matting/FMHist.h"
#include "face/matting/FMRegionStat.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Holds an image whose first plane is random bytes from a fixed seed, so the same arguments give
// the same pixels in every run. The planes belong to it and are released when it goes out of
// scope.
struct Frame
{
    FMImg img{};
    Frame(uint32_t format, int w, int h, uint32_t seed)
    {
        EXPECT_EQ(FM_ImgCreate(nullptr, &img, format, w, h), 0);
        std::mt19937 rng(seed);
        // The loop runs over the pitch and not the width, so row padding holds noise too. Code
        // that read past the last pixel would then change the results instead of meeting zeros.
        for (int i = 0; i < img.pitch[0] * h; ++i)
            img.plane[0][i] = static_cast<uint8_t>(rng());
    }
    ~Frame() { FM_ImgRelease(nullptr, &img); }
};

// A one-channel map whose pixels are drawn from a short list of values. With the default list, 7
// is a label that neither region of the tests asks for, so such pixels must end up in neither
// histogram.
struct Map
{
    FMMyImg* img;
    Map(int w, int h, uint32_t seed, std::vector<uint8_t> values = {0, 255, 7})
    {
        img = FM_CreateImg(nullptr, w, h, 8, 1);
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img->rows[y][x] = values[rng() % values.size()];
    }
    ~Map() { FM_ReleaseImg(nullptr, &img); }
};

// Owns a histogram's bins for the length of a test. The three bin counts must be set before
// FM_HistCreate, which sizes the array from them.
struct Hist
{
    FMHist h{};
    Hist(int a, int b, int c)
    {
        h.bins0 = a, h.bins1 = b, h.bins2 = c;
        EXPECT_EQ(FM_HistCreate(nullptr, &h), 0);
    }
    ~Hist() { FM_HistRelease(nullptr, &h); }
};

// The crop's pixels as a 3-channel Mat (a YUYV pair as two pixels) and the
// mask of the pixels whose map value is `label`.
void asMats(const FMImg& img, const FMMyImg* map, int label, cv::Mat& pixels, cv::Mat& mask)
{
    // Two YUYV pixels share four bytes, so an odd last column has no full group and is dropped:
    // width 33 gives 32 columns here. The expected counts depend on this cut.
    const int w = img.format == FM_FMT_YUYV ? img.width / 2 * 2 : img.width;
    pixels.create(img.height, w, CV_8UC3);
    mask.create(img.height, w, CV_8U);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = img.plane[0] + y * img.pitch[0];
            uint8_t* p = pixels.ptr<uint8_t>(y) + 3 * x;
            if (img.format == FM_FMT_YUYV) {
                // Both pixels of a group take U and V from bytes 1 and 3 and differ only in luma,
                // at byte 0 or 2. For x = 5 the group starts at byte 8 and the luma is byte 10.
                const uint8_t* q = s + 4 * (x / 2);
                p[0] = q[x % 2 ? 2 : 0], p[1] = q[1], p[2] = q[3];
            } else {
                p[0] = s[3 * x], p[1] = s[3 * x + 1], p[2] = s[3 * x + 2];
            }
            // calcHist and countNonZero look for non-zero mask values, so the chosen label has to
            // become 255 even when the label itself is 0.
            mask.at<uint8_t>(y, x) = map->rows[y][x] == label ? 255 : 0;
        }
}

} // namespace

TEST(FmHist, CountingFillsEqualCalcHist)
{
    struct Case
    {
        uint32_t format;
        int w, h, n0, n1, n2;
    };
    // Odd sizes exercise the dropped YUYV column and the row padding. Unequal bin counts such as
    // 4, 16, 16 would show a swapped channel order, which equal counts could hide in part.
    for (const Case& c : {Case{FM_FMT_YUYV, 33, 17, 32, 32, 32}, Case{FM_FMT_YUYV, 40, 20, 4, 16, 16},
                          Case{FM_FMT_BGR, 31, 19, 16, 16, 16}, Case{FM_FMT_BGR, 8, 8, 8, 32, 32}}) {
        Frame img(c.format, c.w, c.h, c.w);
        Map map(c.w, c.h, c.h);
        Hist fg(c.n0, c.n1, c.n2), bg(c.n0, c.n1, c.n2);
        ASSERT_EQ(FM_CalcHistogram(&img.img, map.img, 255, 0, &fg.h, &bg.h), 0);
        // One call fills both histograms, so each is checked against its own label's mask. Pixels
        // of label 7 are missing from both references.
        for (auto [hist, label] : {std::pair<FMHist*, int>{&fg.h, 255}, {&bg.h, 0}}) {
            cv::Mat pixels, mask, ref;
            asMats(img.img, map.img, label, pixels, mask);
            const int channels[] = {0, 1, 2};
            const int sizes[] = {c.n0, c.n1, c.n2};
            // calcHist treats the upper bound as exclusive, so 256 is needed to keep the value 255
            // in the last bin. With 32 bins each is 8 values wide.
            const float range[] = {0, 256};
            const float* ranges[] = {range, range, range};
            cv::calcHist(&pixels, 1, channels, mask, ref, 3, sizes, ranges);
            int total = 0;
            for (int i = 0; i < c.n0 * c.n1 * c.n2; ++i) {
                // The reference is a dense float array with the last channel varying fastest, the
                // same layout as bins, so one flat index serves both. The counts are far below the
                // range where a float loses whole numbers.
                ASSERT_EQ(hist->bins[i], static_cast<int>(reinterpret_cast<float*>(ref.data)[i])) << i;
                total += hist->bins[i];
            }
            // After a counting fill, peak holds the number of pixels counted, not the largest bin.
            // The tri-linear fills further down use the same field for the largest bin.
            EXPECT_EQ(hist->peak, total);
            EXPECT_EQ(total, cv::countNonZero(mask));
        }
    }
}

TEST(FmHist, TriLinearAddsByTheRule)
{
    // Eight bins are 32 values wide and 32 bins are 8 wide, so the first centres lie at 16, 4 and
    // 4. The colour is packed with channel 0 in the high bits, and a full corner weighs 32 x 8 x 8
    // = 2048, hence the shift by 11.
    std::vector<int32_t> bins(8 * 32 * 32, 0);
    // On a bin centre: the whole weight in bin (0, 0, 0).
    EXPECT_EQ(FM_HistAddTriLinear((16 << 16) | (4 << 8) | 4, bins.data(), 255, 8, 32, 32), 255);
    EXPECT_EQ(bins[0], 255);
    // Index 1024 is bin (1, 0, 0), the next one along channel 0. A colour exactly on a centre must
    // leave nothing there.
    EXPECT_EQ(bins[(1 * 32 + 0) * 32 + 0], 0);
    std::fill(bins.begin(), bins.end(), 0);
    // c1 = 0 (below the first centre): only the upper bin, bin 0, with 4 of 8;
    // c2 = 255 (above the last): only the lower bin 31 with 5 of 8.
    EXPECT_EQ(FM_HistAddTriLinear((16 << 16) | (0 << 8) | 255, bins.data(), 256, 8, 32, 32), (256 * 32 * 4 * 5) >> 11);
    // 256 x 32 x 4 x 5 = 163840, and shifted by 11 that is 80. The share that would fall outside
    // the histogram is lost, not moved to the edge bin, so only 80 of the 256 arrive.
    EXPECT_EQ(bins[31], (256 * 32 * 4 * 5) >> 11);
    // A colour between centres spreads over eight bins whose sum is about the weight.
    std::fill(bins.begin(), bins.end(), 0);
    // 40 lies 24 above the centre 16, so channel 0 splits 8 to 24 of 32. 10 lies 6 above 4 and 130
    // lies 6 above 124, so both of these split 2 to 6 of 8.
    FM_HistAddTriLinear((40 << 16) | (10 << 8) | 130, bins.data(), 255, 8, 32, 32);
    int sum = 0, touched = 0;
    for (int v : bins)
        sum += v, touched += v > 0;
    // Even the smallest corner survives the shift: 255 x 8 x 2 x 2 = 8160, which gives 3. A much
    // smaller weight could leave some of the eight bins at zero.
    EXPECT_EQ(touched, 8);
    // Truncation can only lose weight, less than 1 for each of the eight corners, so the sum lies
    // between 248 and 255.
    EXPECT_LE(sum, 255);
    EXPECT_GT(sum, 255 - 8);   // each corner truncates
    // Widths 85, 16, 16: not a power of two, nothing added.
    EXPECT_EQ(FM_HistAddTriLinear(0x808080, bins.data(), 255, 3, 16, 16), 0);

    Frame img(FM_FMT_YUYV, 21, 9, 3);
    Map map(21, 9, 4);
    Hist a(3, 16, 16), b(3, 16, 16);
    // Three bins make a width of 85, for which the adds do nothing. The fill still returns 0, so a
    // caller learns of it from the zero peak and not from the return code.
    ASSERT_EQ(FM_Hist_YUYV_TriLinear(&img.img, map.img, 255, 0, &a.h, &b.h), 0);
    EXPECT_EQ(a.h.peak, 0);
    EXPECT_EQ(b.h.peak, 0);
}

TEST(FmHist, TriLinearFillsEqualSampleBySampleAdds)
{
    Frame yuyv(FM_FMT_YUYV, 21, 9, 5);
    Frame bgr(FM_FMT_BGR, 13, 7, 6);
    // Here the map is a soft weight and not a label: the first histogram receives w and the second
    // 255 - w, so a pixel of weight 30 adds to both, 30 and 225.
    Map weights(21, 9, 7, {0, 30, 128, 255});
    Map labels(21, 9, 8);
    Hist a(8, 32, 32), b(8, 32, 32), c(16, 16, 16), d(16, 16, 16);
    ASSERT_EQ(FM_Hist_TriLinear_YUYV(&yuyv.img, weights.img, &a.h, &b.h), 0);
    std::vector<int32_t> ra(8 * 32 * 32, 0), rb(ra.size(), 0);
    int peakA = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 20; ++x) {   // the odd last column is not read
            const uint8_t* q = yuyv.img.plane[0] + y * yuyv.img.pitch[0] + 4 * (x / 2);
            const int color = (q[x % 2 ? 2 : 0] << 16) | (q[1] << 8) | q[3];
            const int w = weights.img->rows[y][x];
            // The add returns a bin count that can be tracked as a running maximum. Over the whole
            // fill it has to end at the largest bin, which is what peak is compared with below.
            peakA = std::max(peakA, FM_HistAddTriLinear(color, ra.data(), w, 8, 32, 32));
            FM_HistAddTriLinear(color, rb.data(), 255 - w, 8, 32, 32);
        }
    EXPECT_EQ(std::vector<int32_t>(a.h.bins, a.h.bins + ra.size()), ra);
    EXPECT_EQ(std::vector<int32_t>(b.h.bins, b.h.bins + rb.size()), rb);
    EXPECT_EQ(a.h.peak, peakA);
    EXPECT_EQ(a.h.peak, *std::max_element(ra.begin(), ra.end()));

    Map bgrLabels(13, 7, 9);
    ASSERT_EQ(FM_Histo_BGR_TriLinear(&bgr.img, bgrLabels.img, 255, 0, &c.h, &d.h), 0);
    std::vector<int32_t> rc(4096, 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            if (bgrLabels.img->rows[y][x] == 255) {
                const uint8_t* p = bgr.img.plane[0] + y * bgr.img.pitch[0] + 3 * x;
                // In the labelled fill the map only selects pixels, and each selected one is added
                // with the fixed weight 800. The loop must use the same number, since truncation
                // makes the bins depend on the weight and not just scale with it.
                FM_HistAddTriLinear((p[0] << 16) | (p[1] << 8) | p[2], rc.data(), 800, 16, 16, 16);
            }
    EXPECT_EQ(std::vector<int32_t>(c.h.bins, c.h.bins + 4096), rc);
    Map bgrWeights(13, 7, 10, {0, 255});
    ASSERT_EQ(FM_Histo_TriLinear_BGR(&bgr.img, bgrWeights.img, &c.h, &d.h), 0);
    EXPECT_GT(c.h.peak, 0);

    // Wrong format, other sizes, no bins; a 4:2:0 image is left alone.
    EXPECT_EQ(FM_Hist_TriLinear_YUYV(&bgr.img, weights.img, &a.h, &b.h), -4002);
    EXPECT_EQ(FM_Hist_TriLinear_YUYV(&yuyv.img, bgrLabels.img, &a.h, &b.h), -4002);
    // The two histograms have different layouts, 8 x 32 x 32 against 16 x 16 x 16. One fill serves
    // both, so their bin counts must agree.
    EXPECT_EQ(FM_Hist_TriLinear_YUYV(&yuyv.img, weights.img, &a.h, &c.h), -4002);
    // A null argument has its own code, -4003, kept apart from the -4002 for images, maps or bins
    // that do not fit together.
    EXPECT_EQ(FM_Hist_YUYV(&yuyv.img, nullptr, 255, 0, &a.h, &b.h), -4003);
    FMImg nv12{};
    FM_ImgCreate(nullptr, &nv12, FM_FMT_YUV420LP, 21, 9);
    // The marker value proves that the bins are not even cleared for a format without a fill. The
    // return code is still 0, so old counts stay in place after an apparent success.
    a.h.bins[5] = 1234;
    EXPECT_EQ(FM_CalcHistogram(&nv12, weights.img, 255, 0, &a.h, &b.h), 0);
    EXPECT_EQ(a.h.bins[5], 1234);
    FM_ImgRelease(nullptr, &nv12);
    // A zero in one bin count makes the product zero. Creation then succeeds without an array, so
    // 0 as a result does not promise that bins is set.
    FMHist empty{0, 4, 4, 0, nullptr};
    EXPECT_EQ(FM_HistCreate(nullptr, &empty), 0);
    EXPECT_EQ(empty.bins, nullptr);
    FM_HistRelease(nullptr, nullptr);
}

TEST(FmRegionStat, GaussEqualsTruncatedDoubleStatistics)
{
    for (uint32_t format : {uint32_t{FM_FMT_BGR}, uint32_t{FM_FMT_YUV}, uint32_t{FM_FMT_YUYV}})
        for (int seed = 1; seed <= 3; ++seed) {
            // The widths are 38, 39 and 40, so YUYV meets both even widths and one odd width with
            // its dropped column.
            const int w = 37 + seed, h = 23;
            Frame img(format, w, h, seed);
            // 254 sits in the map to show that marking is an exact match with 255 and not a
            // threshold.
            Map mask(w, h, seed + 10, {0, 255, 254});
            FMGaussModel m{};
            ASSERT_EQ(FM_Regn_Gauss(&img.img, mask.img, &m), 0);
            // Each marked pixel with its (c0, c1, c2).
            std::vector<std::array<int, 3>> px;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < (format == FM_FMT_YUYV ? w / 2 * 2 : w); ++x) {
                    if (mask.img->rows[y][x] != 255)
                        continue;
                    const uint8_t* s = img.img.plane[0] + y * img.img.pitch[0];
                    if (format == FM_FMT_YUYV)
                        px.push_back({s[4 * (x / 2) + (x % 2 ? 2 : 0)], s[4 * (x / 2) + 1], s[4 * (x / 2) + 3]});
                    else
                        px.push_back({s[3 * x], s[3 * x + 1], s[3 * x + 2]});
                }
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (auto& p : px)
                    sum += p[c];
                // The mean is cut to an integer before the deviations are taken, and the variance
                // is measured around that integer. Using the exact mean here would give a
                // different result for some regions.
                const int mean = static_cast<int>(sum / px.size());
                double dev = 0;
                for (auto& p : px)
                    dev += double(p[c] - mean) * (p[c] - mean);
                EXPECT_EQ(m.mean[c], mean) << format << " " << c;
                EXPECT_EQ(m.var[c], static_cast<int>(dev / px.size())) << format << " " << c;
            }
        }
    // Two pixels of 10 and 13: mean 11, variance (1 + 4) / 2 = 2.
    Frame two(FM_FMT_BGR, 2, 1, 1);
    // Bytes 0 and 3 are channel 0 of the two pixels. The other channels keep their random values,
    // which is why only index 0 is checked.
    two.img.plane[0][0] = 10;
    two.img.plane[0][3] = 13;
    Map all(2, 1, 1, {255});
    FMGaussModel m{};
    ASSERT_EQ(FM_Regn_Gauss_3Chnls(&two.img, all.img, &m), 0);
    EXPECT_EQ(m.mean[0], 11);
    EXPECT_EQ(m.var[0], 2);
    // A YUYV row of 5 marked pixels counts 4; a group whose first pixel alone
    // is marked counts Y0, U and V once.
    Frame row(FM_FMT_YUYV, 5, 1, 2);
    Map five(5, 1, 1, {255});
    ASSERT_EQ(FM_Regn_Gauss_YUYV(&row.img, five.img, &m), 0);
    const uint8_t* q = row.img.plane[0];
    // Five pixels hold two full groups, so the lumas are at bytes 0, 2, 4 and 6 and the divisor is
    // 4. The marked fifth pixel is left out.
    EXPECT_EQ(m.mean[0], (q[0] + q[2] + q[4] + q[6]) / 4);
    Map firstOnly(5, 1, 1, {0});
    firstOnly.img->rows[0][0] = 255;
    ASSERT_EQ(FM_Regn_Gauss_YUYV(&row.img, firstOnly.img, &m), 0);
    EXPECT_EQ(m.mean[0], q[0]);
    EXPECT_EQ(m.mean[1], q[1]);
    // A single sample equals its own mean, so the variance must be exactly 0.
    EXPECT_EQ(m.var[2], 0);
    // None marked: YUYV zeroes the record, the others leave it; other formats too.
    Map none(5, 1, 1, {0});
    // 99 is a marker: whether it is still there after the call tells a cleared record from one
    // left as it was.
    m.mean[0] = 99;
    ASSERT_EQ(FM_Regn_Gauss_YUYV(&row.img, none.img, &m), 0);
    EXPECT_EQ(m.mean[0], 0);
    m.mean[0] = 99;
    Map none2(2, 1, 1, {0});
    ASSERT_EQ(FM_Regn_Gauss_3Chnls(&two.img, none2.img, &m), 0);
    EXPECT_EQ(m.mean[0], 99);
    FMImg nv21{};
    FM_ImgCreate(nullptr, &nv21, FM_FMT_YUV420VU, 2, 2);
    // A 4:2:0 image gives 0 without touching the model, so a caller has to fill or clear the
    // record beforehand if it may meet such formats.
    EXPECT_EQ(FM_Regn_Gauss(&nv21, all.img, &m), 0);
    EXPECT_EQ(m.mean[0], 99);
    FM_ImgRelease(nullptr, &nv21);
    EXPECT_EQ(FM_Regn_Gauss(nullptr, all.img, &m), -4003);
    EXPECT_EQ(FM_Regn_Gauss_3Chnls(&row.img, five.img, &m), -4002);
}

TEST(FmRegionStat, LargeRegionsKeepExactSums)
{
    // 300 x 300 pixels alternating 0 and 255: 90,000 deviations of 127.5,
    // past what 32-bit sums hold.
    Frame img(FM_FMT_BGR, 300, 300, 1);
    // x counts bytes, 900 to a row, and x / 3 turns it into a pixel column. All three channels of
    // a pixel therefore get the same value, in a checkerboard of 45,000 pixels each.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 900; ++x)
            img.img.plane[0][y * img.img.pitch[0] + x] = (x / 3 + y) % 2 ? 255 : 0;
    Map all(300, 300, 1, {255});
    FMGaussModel m{};
    ASSERT_EQ(FM_Regn_Gauss(&img.img, all.img, &m), 0);
    EXPECT_EQ(m.mean[0], 127);
    // The mean 127.5 is cut to 127, so the deviations are 127 and 128. Their squares average
    // (16129 + 16384) / 2 = 16256.5, which is cut to 16256.
    EXPECT_EQ(m.var[0], (45000LL * 127 * 127 + 45000LL * 128 * 128) / 90000);
}

TEST(FmRegionStat, HistogramPairs)
{
    Frame img(FM_FMT_BGR, 3, 1, 1);
    uint8_t* p = img.img.plane[0];
    p[0] = 255, p[1] = 0, p[2] = 128;   // index 31 x 1024 + 0 x 32 + 16
    Map mask(3, 1, 1, {0});
    mask.img->rows[0][0] = 255;
    FMHistPair pair{32, 0, 0, nullptr, nullptr};
    ASSERT_EQ(FM_GetHistgram(nullptr, &img.img, mask.img, 255, 0, &pair), 0);
    // With 32 bins a channel value is divided by 8, so 255, 0, 128 become 31, 0, 16. Channel 0 has
    // the largest stride in this layout.
    EXPECT_EQ(pair.histA[31760], 1);
    EXPECT_EQ(pair.countA, 1);
    EXPECT_EQ(pair.countB, 2);
    // The call allocated both arrays, and with a null first argument they are given back with
    // free. The pair has no destructor, so each pair in this test needs its own two calls.
    std::free(pair.histA);
    std::free(pair.histB);
    // When both labels are equal, the first one takes the pixel: three counts go to A and none to
    // B.
    FMHistPair same{32, 0, 0, nullptr, nullptr};
    Map all(3, 1, 1, {255});
    ASSERT_EQ(FM_GetHistgram(nullptr, &img.img, all.img, 255, 255, &same), 0);
    EXPECT_EQ(same.countA, 3);
    EXPECT_EQ(same.countB, 0);
    std::free(same.histA);
    std::free(same.histB);

    Frame yuyv(FM_FMT_YUYV, 33, 11, 4);
    Map labels(33, 11, 5);
    FMHistPair yp{16, 0, 0, nullptr, nullptr};
    ASSERT_EQ(FM_GetHistgram(nullptr, &yuyv.img, labels.img, 255, 0, &yp), 0);
    Hist a(16, 16, 16), b(16, 16, 16);
    FM_Hist_YUYV(&yuyv.img, labels.img, 255, 0, &a.h, &b.h);
    EXPECT_EQ(std::vector<int32_t>(yp.histA, yp.histA + 4096), std::vector<int32_t>(a.h.bins, a.h.bins + 4096));
    // The plain pair must match the FMHist fill bin for bin. countB can be compared with peak
    // because a counting fill stores its total there.
    EXPECT_EQ(yp.countB, b.h.peak);
    std::free(yp.histA);
    std::free(yp.histB);

    FMImg nv12{};
    FM_ImgCreate(nullptr, &nv12, FM_FMT_YUV420LP, 4, 4);
    FMHistPair bad{16, 0, 0, nullptr, nullptr};
    EXPECT_EQ(FM_GetHistgram(nullptr, &nv12, all.img, 255, 0, &bad), -4004);
    FM_ImgRelease(nullptr, &nv12);
    // Zero bins are refused with -4002 before anything is allocated, so the pointers stay null and
    // there is nothing to free.
    bad.bins = 0;
    EXPECT_EQ(FM_GetHistgram(nullptr, &img.img, all.img, 255, 0, &bad), -4002);
    EXPECT_EQ(bad.histA, nullptr);
    EXPECT_EQ(FM_Histgram_3Chnls(nullptr, &yuyv.img, labels.img, 255, 0, &bad), -4002);
}

namespace {

// A 3-channel image whose left half is one colour and right half another,
// with a few odd pixels, and its 8-bit mask.
struct Scene
{
    FMMyImg* img = FM_CreateImg(nullptr, 12, 10, 8, 3);
    FMMyImg* mask = FM_CreateImg(nullptr, 12, 10, 8, 1);
    Scene()
    {
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                uint8_t* p = img->rows[y] + 3 * x;
                const bool left = x < 6;
                // The left half varies a little, 100 to 102 here and 60 to 61 in channel 2, so the
                // face model has some spread. The right half is flat, which makes its expected
                // variance exactly 0.
                p[0] = left ? 100 + (x + y) % 3 : 30;
                p[1] = left ? 150 : 200;
                p[2] = left ? 60 + y % 2 : 220;
                mask->rows[y][x] = left ? 255 : 0;
            }
        // This runs after the fill so that it is not overwritten. The mask there stays 255, which
        // makes it the pixel the removal calls below are aimed at.
        uint8_t* odd = img->rows[4] + 3 * 2;   // a marked pixel of a rare colour
        odd[0] = 250, odd[1] = 10, odd[2] = 10;
    }
    ~Scene()
    {
        FM_ReleaseImg(nullptr, &img);
        FM_ReleaseImg(nullptr, &mask);
    }
};

} // namespace

TEST(FmRegionFamily, ModelsHistogramsAndEdits)
{
    Scene s;
    FMGaussModel q{};
    ASSERT_EQ(FM_Region_Gaussian_BGR(s.img, s.mask, 255, &q), 0);
    // Rows 1..8, columns 1..5: 40 pixels, k = 1638.
    int64_t sum = 0, n = 0;
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 6; ++x)
            sum += s.img->rows[y][3 * x], ++n;
    // The mean uses a 16-bit reciprocal, not a division, and the test must copy its rounding. The
    // sum is 4189, and 4189 x 1638 >> 16 gives 104. The outer rows and the first column are not
    // part of the sum.
    const int64_t k = 65536 / n, mean = (sum * k) >> 16;
    int64_t dev = 0;
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 6; ++x)
            dev += (s.img->rows[y][3 * x] - mean) * (s.img->rows[y][3 * x] - mean);
    EXPECT_EQ(q.mean[0], mean);
    EXPECT_EQ(q.var[0], (k * dev) >> 16);
    // No pixel has the label 77, and an empty region is an error here. FM_Regn_Gauss_3Chnls
    // returns 0 in the same situation.
    EXPECT_EQ(FM_Region_Gaussian_BGR(s.img, s.mask, 77, &q), -4000);
    FMGaussModel all{};
    ASSERT_EQ(FM_ColorGauss(s.img, &all), 0);
    int64_t total = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            total += s.img->rows[y][3 * x + 1];
    int64_t spread = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            spread += (s.img->rows[y][3 * x + 1] - total / 120) * (s.img->rows[y][3 * x + 1] - total / 120);
    // This model takes all 120 pixels, border included, with a plain division: 20860 / 120 is cut
    // to 173.
    EXPECT_EQ(all.mean[1], total / 120);
    EXPECT_EQ(all.var[1], spread / 120);
    FMGaussModel local{};
    // The mask is read from the rectangle's corner: its marked left half
    // selects the image's right half.
    ASSERT_EQ(FM_Region_Colorgaussian_Local(s.img, s.mask, 255, &local, FRRect{6, 0, 12, 10}), 0);
    // The exact 30 needs a true division. Over 60 pixels the reciprocal used above would give 1800
    // x 1092 >> 16 = 29.
    EXPECT_EQ(local.mean[0], 30);
    EXPECT_EQ(local.var[0], 0);

    FMRegionHist h{32, 0, nullptr};
    ASSERT_EQ(FM_Region_Histgram(nullptr, s.img, s.mask, 0, &h), 0);
    EXPECT_EQ(h.count, 60);
    // Channel 0 has the smallest stride in this histogram, the reverse of FMHistPair. The colour
    // 30, 200, 220 falls in bins 3, 25, 27, so the index is 3 + 32 x (25 + 32 x 27) = 28451.
    EXPECT_EQ(h.counts[30 / 8 + 32 * (200 / 8 + 32 * (220 / 8))], 60);
    std::free(h.counts);
    FMRGBHistPair pair{};
    ASSERT_EQ(FM_Create_RGBHist(nullptr, &pair), 0);
    EXPECT_NE(pair.second, nullptr);
    FM_Release_RGBHist(nullptr, &pair);
    EXPECT_EQ(pair.first, nullptr);

    // Histogram edits: the rare pixel holds 1/60 of the marked ones.
    {
        // The calls in this block work on one mask in sequence, each starting from what the one
        // before left, so their order matters. The fresh scene keeps the edits away from s.
        Scene t;
        ASSERT_EQ(FM_RemoveRegion_ByHistgram(nullptr, t.img, t.mask, 2), 0);
        EXPECT_EQ(t.mask->rows[4][2], 255);   // 0.0167 is above 0.008
        ASSERT_EQ(FM_RemoveLocalRegion_ByHistgram(nullptr, t.img, t.mask, 1, 12, 2), 0);
        EXPECT_EQ(t.mask->rows[4][2], 255);   // outside the columns
        // Going from 1 to 3 in this argument brings column 2 into reach. The local removal is also
        // stricter than the global one at level 2, so the same share now fails.
        ASSERT_EQ(FM_RemoveLocalRegion_ByHistgram(nullptr, t.img, t.mask, 3, 12, 2), 0);
        EXPECT_EQ(t.mask->rows[4][2], 0);     // 0.0167 is below 0.02
        ASSERT_EQ(FM_ExtendRegion_ByHistgram(nullptr, t.img, t.mask), 0);
        EXPECT_EQ(t.mask->rows[0][8], 0);     // the right colour is not among the marked
        // Other marked pixels still have exactly this colour, for example the one at column 3 of
        // the same row, so the extension has to bring the pixel back.
        t.mask->rows[0][0] = 0;
        ASSERT_EQ(FM_ExtendRegion_ByHistgram(nullptr, t.img, t.mask), 0);
        EXPECT_EQ(t.mask->rows[0][0], 255);
    }
    // Gaussian edits: the rare pixel lies far from the model.
    {
        Scene t;
        ASSERT_EQ(FM_RemoveRegion_ByGauss(t.img, t.mask, 4), 0);
        EXPECT_EQ(t.mask->rows[4][2], 0);
        EXPECT_EQ(t.mask->rows[5][3], 255);
        Scene u;
        ASSERT_EQ(FM_RemoveRegion_ByGauss(u.img, u.mask, 9), 0);   // no threshold: nothing removed
        EXPECT_EQ(u.mask->rows[4][2], 255);
        Scene v;
        ASSERT_EQ(FM_RemoveReg_byGauss_BGR(v.img, v.mask), 0);
        EXPECT_EQ(v.mask->rows[4][2], 0);
        Scene w;
        // An unknown level clears the mask here, while in FM_RemoveRegion_ByGauss it removes
        // nothing. The two must not be swapped without checking the level.
        ASSERT_EQ(FM_RemoveReg_byGauss_YUV(w.img, w.mask, 7), 0);   // any other level clears them all
        EXPECT_EQ(FM_GetMskArear(w.mask, 255), 0);
        Scene x;
        // Marking just the upper five rows leaves pixels of the face's colour unmarked below, so
        // position alone decides which of them the extension may take.
        for (int yy = 0; yy < 10; ++yy)
            for (int xx = 0; xx < 6; ++xx)
                x.mask->rows[yy][xx] = yy < 5 ? 255 : 0;
        ASSERT_EQ(FM_ExtendRegionLocal_ByGauss(x.img, x.mask, 4, FRRect{0, 0, 8, 6}), 0);
        // The face is 8 wide, so its middle half runs from column 2 up to 6. Column 3 lies inside
        // it and column 1 outside, although both have the same colour.
        EXPECT_EQ(x.mask->rows[6][3], 255);   // below the face, of the face's colour
        EXPECT_EQ(x.mask->rows[6][1], 0);     // outside the middle half
        EXPECT_EQ(x.mask->rows[9][3], 0);     // past two thirds of the face's height
    }
    EXPECT_EQ(FM_RemoveReg_byGauss_BGR(nullptr, s.mask), -4003);
}
