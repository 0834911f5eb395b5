// Block arithmetic, thresholds, resizing, integral images and box smoothing
// against OpenCV's integral and brute-force references.
#include "face/image/FRImg.h"
#include "face/image/FRImgArith.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>
#include <vector>

namespace {

// Fills a block with repeatable noise over the full range of its sample type. The upper bound of
// cv::RNG::UNIFORM is exclusive, so 128 and 256 make 127 and 255 reachable, and the fixed seed
// gives the same block on each run.
cv::Mat randomBlock(int w, int h, int type, uint32_t seed)
{
    cv::Mat m(h, w, type);
    cv::RNG rng(seed);
    if (type == CV_8S)
        rng.fill(m, cv::RNG::UNIFORM, -128, 128);
    else
        rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

} // namespace

// Runs both integral functions on one block and compares them with cv::integral, which also puts a
// zero row and a zero column in front. That is why the outputs have h + 1 rows of at least w + 1
// elements.
TEST(FRIntegral, MatchesOpenCVModuloTheElementRange)
{
    struct Case
    {
        int w, h, type;
        uint32_t pitch;   // elements; 0 means width + 1
    } cases[] = {{37, 29, CV_8U, 0}, {37, 29, CV_8S, 0}, {1, 1, CV_8U, 0}, {16, 3, CV_8U, 40}, {300, 300, CV_8U, 0},
                 {255, 200, CV_8S, 301}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.type == CV_8S ? " i8" : " u8"));
        const cv::Mat src = randomBlock(c.w, c.h, c.type, static_cast<uint32_t>(c.w * 31 + c.h));
        cv::Mat wide;
        src.convertTo(wide, CV_32F);   // OpenCV integrates signed bytes as floats (exact here)
        cv::Mat sum, sqsum;
        cv::integral(c.type == CV_8S ? wide : src, sum, sqsum, CV_64F, CV_64F);
        // A pitch wider than w + 1 leaves padding at the end of each row, which the loop after the
        // comparison uses to detect stray writes. With the default pitch that loop has nothing to
        // visit.
        const uint32_t pitch = c.pitch ? c.pitch : static_cast<uint32_t>(c.w + 1);
        const uint32_t srcType = c.type == CV_8S ? FR_SAMPLE_I8 : FR_SAMPLE_U8;
        // The filler 77 marks elements that have not been written. The zero row and column are
        // compared as well, so they must be stored explicitly and cannot rely on cleared memory.
        std::vector<int16_t> s16(static_cast<size_t>(pitch) * (c.h + 1), 77);
        std::vector<int32_t> sq16(s16.size(), 77), s32(s16.size(), 77), sq32(s16.size(), 77);
        FRIntegral(src.data, static_cast<int32_t>(src.step), srcType, s16.data(), sq16.data(), pitch,
                   static_cast<uint32_t>(c.w), static_cast<uint32_t>(c.h));
        FRIntegral_UINT32(src.data, static_cast<int32_t>(src.step), srcType, s32.data(), sq32.data(), pitch,
                          static_cast<uint32_t>(c.w), static_cast<uint32_t>(c.h));
        for (int y = 0; y <= c.h; ++y)
            for (int x = 0; x <= c.w; ++x) {
                const size_t i = static_cast<size_t>(y) * pitch + x;
                // The sums are whole numbers far below 2^53, so the doubles hold them exactly and
                // the cast loses nothing.
                const int64_t e = static_cast<int64_t>(sum.at<double>(y, x));
                const int64_t esq = static_cast<int64_t>(sqsum.at<double>(y, x));
                // A 16-bit element can hold just the low bits of a sum: 300 x 300 samples of 255
                // would add up to 22,950,000. Casting both sides to uint16_t compares them modulo
                // 65536, and also maps negative sums of signed samples to the same bit pattern.
                ASSERT_EQ(static_cast<uint16_t>(s16[i]), static_cast<uint16_t>(e)) << x << "," << y;
                // Square sums are compared modulo 2^32 for the same reason, since 300 x 300
                // samples of 255 would give 5,852,250,000.
                ASSERT_EQ(static_cast<uint32_t>(sq16[i]), static_cast<uint32_t>(esq)) << x << "," << y;
                ASSERT_EQ(static_cast<uint32_t>(s32[i]), static_cast<uint32_t>(e)) << x << "," << y;
                ASSERT_EQ(static_cast<uint32_t>(sq32[i]), static_cast<uint32_t>(esq)) << x << "," << y;
            }
        // Columns past the width in rows 1 and up are left alone.
        for (int y = 1; y <= c.h; ++y)
            for (uint32_t x = static_cast<uint32_t>(c.w) + 1; x < pitch; ++x)
                ASSERT_EQ(s32[static_cast<size_t>(y) * pitch + x], 77);
    }
    // Without square sums, and of an unsupported type (nothing written).
    const uint8_t ones[4] = {1, 1, 1, 1};
    int32_t s[9];
    // Four ones with a pitch of 3 give a 3 x 3 table whose last element is the total, 4. A null
    // square table must be accepted and skipped.
    FRIntegral_UINT32(ones, 2, FR_SAMPLE_U8, s, nullptr, 3, 2, 2);
    const int32_t want[9] = {0, 0, 0, 0, 1, 2, 0, 2, 4};
    EXPECT_EQ(std::vector<int32_t>(s, s + 9), std::vector<int32_t>(want, want + 9));
    std::fill(s, s + 9, 5);
    // Element 4 is row 1, column 1, which a supported type would set to 1. It keeps the 5 because
    // the type is refused before anything is stored.
    FRIntegral_UINT32(ones, 2, 0x2020, s, nullptr, 3, 2, 2);
    EXPECT_EQ(s[4], 5);
}

namespace {

// The box mean of the rule, by brute force: whole windows inside, the part
// of the window inside the block at the border.
cv::Mat smoothReference(const cv::Mat& src, int e)
{
    // The window for row Y covers Y - n up to Y - n + e - 1. An even size therefore reaches one
    // sample further back than forward: size 4 at row 10 covers rows 8 to 11.
    const int w = src.cols, h = src.rows, n = e / 2;
    cv::Mat out(h, w, CV_8U);
    const bool power = (e & (e - 1)) == 0;
    for (int Y = 0; Y < h; ++Y)
        for (int X = 0; X < w; ++X) {
            // The upper bounds are strict, so the position n + h - e counts as border although its
            // window still fits. With h = 16 and e = 4 the interior is rows 2 to 13; row 14 covers
            // rows 12 to 15 and is rounded instead of truncated.
            const bool interior = Y >= n && Y < n + h - e && X >= n && X < n + w - e;
            const int r0 = std::max(Y - n, 0), r1 = std::min(Y - n + e, h);
            const int c0 = std::max(X - n, 0), c1 = std::min(X - n + e, w);
            uint32_t s = 0;
            for (int y = r0; y < r1; ++y)
                for (int x = c0; x < c1; ++x)
                    s += src.at<uint8_t>(y, x);
            // At the border the divisor is the number of samples really summed, not e * e, so the
            // mean does not darken towards the edge.
            const uint32_t a = static_cast<uint32_t>((r1 - r0) * (c1 - c0));
            if (interior && power)
                out.at<uint8_t>(Y, X) = static_cast<uint8_t>(s / a);   // a shift: truncates
            else
                out.at<uint8_t>(Y, X) = static_cast<uint8_t>((s + a / 2) / a);
        }
    return out;
}

} // namespace

// Covers windows that are powers of two, which truncate inside, and others, which round
// everywhere. Window 1 must reproduce the block, and 13 x 70 with window 8 leaves a narrow
// interior.
TEST(FRSmoothBlock, InteriorAndBorderMeans)
{
    struct Case
    {
        int w, h, e;
    } cases[] = {{16, 16, 12}, {16, 16, 4}, {37, 23, 3}, {37, 23, 4}, {37, 23, 5}, {64, 40, 12}, {9, 7, 1},
                 {9, 7, 2},    {181, 181, 12}, {13, 70, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " window " + std::to_string(c.e));
        const cv::Mat src = randomBlock(c.w, c.h, CV_8U, static_cast<uint32_t>(c.e * 1000 + c.w));
        cv::Mat dst(c.h, c.w, CV_8U, cv::Scalar(0));
        ASSERT_EQ(FRSmoothBlock(nullptr, src.data, static_cast<int32_t>(src.step), FR_SAMPLE_U8, dst.data,
                                static_cast<int32_t>(dst.step), FR_SAMPLE_U8, static_cast<uint32_t>(c.w),
                                static_cast<uint32_t>(c.h), static_cast<uint32_t>(c.e)),
                  0);
        const cv::Mat want = smoothReference(src, c.e);
        ASSERT_EQ(cv::countNonZero(dst != want), 0);
        // In place gives the same.
        cv::Mat inPlace = src.clone();
        // Source and destination share memory, so windows of later pixels overlap samples already
        // replaced. The result matches just when the smoothing holds on to the original values it
        // still needs.
        ASSERT_EQ(FRSmoothBlock(nullptr, inPlace.data, static_cast<int32_t>(inPlace.step), FR_SAMPLE_U8, inPlace.data,
                                static_cast<int32_t>(inPlace.step), FR_SAMPLE_U8, static_cast<uint32_t>(c.w),
                                static_cast<uint32_t>(c.h), static_cast<uint32_t>(c.e)),
                  0);
        ASSERT_EQ(cv::countNonZero(inPlace != want), 0);
    }
    // A constant block stays constant; with 16 x 16 and window 12 only rows
    // and columns 6 to 9 are whole windows.
    cv::Mat flat(10, 10, CV_8U, cv::Scalar(93)), out(10, 10, CV_8U, cv::Scalar(0));
    // Truncation and rounding both return 93 here: inside, 93 * 16 / 16 is exact, and at the
    // border the added half area is too small to reach 94.
    EXPECT_EQ(FRSmoothBlock(nullptr, flat.data, 10, FR_SAMPLE_U8, out.data, 10, FR_SAMPLE_U8, 10, 10, 4), 0);
    EXPECT_EQ(cv::countNonZero(out != 93), 0);
}

// Separates two outcomes that both leave the destination alone: a window that does not fit, or is
// zero, is a successful no-op with result 0, while an unsupported destination type returns
// FR_ERR_TYPE.
TEST(FRSmoothBlock, WindowsItCannotUseWriteNothing)
{
    cv::Mat src = randomBlock(8, 8, CV_8U, 1);
    struct Case
    {
        uint32_t w, h, e, dstType;
        long result;
    } cases[] = {
        {4, 8, 4, FR_SAMPLE_U8, 0},             // window as wide as the block
        {8, 3, 4, FR_SAMPLE_U8, 0},             // higher than the block
        {8, 8, 0, FR_SAMPLE_U8, 0},             // no window
        {8, 8, 3, FR_SAMPLE_I8, FR_ERR_TYPE},   // no rule for signed means
        {8, 8, 3, 0x2020, FR_ERR_TYPE},
    };
    for (const Case& c : cases) {
        cv::Mat dst(8, 8, CV_8U, cv::Scalar(7));
        EXPECT_EQ(FRSmoothBlock(nullptr, src.data, 8, FR_SAMPLE_U8, dst.data, 8, c.dstType, c.w, c.h, c.e), c.result)
            << c.w << "x" << c.h << " window " << c.e;
        EXPECT_EQ(cv::countNonZero(dst != 7), 0);
    }
}

TEST(FRBlockArithmetic, SamplesClampAndTypesAreChecked)
{
    uint8_t a[2] = {10, 200}, b[2] = {200, 10};
    int8_t d[2] = {};
    // The true differences are -190 and 190, which saturate to the ends of the signed range
    // instead of wrapping.
    EXPECT_EQ(FRImgSubtract(a, 2, FR_SAMPLE_U8, b, 2, FR_SAMPLE_U8, d, 2, FR_SAMPLE_I8, 2, 1), 0);
    EXPECT_EQ(d[0], -128);
    EXPECT_EQ(d[1], 127);
    // Subtraction takes two unsigned blocks and yields a signed one. A signed operand or an
    // unsigned destination is refused.
    EXPECT_EQ(FRImgSubtract(a, 2, FR_SAMPLE_U8, b, 2, FR_SAMPLE_I8, d, 2, FR_SAMPLE_I8, 2, 1), FR_ERR_TYPE);
    EXPECT_EQ(FRImgSubtract(a, 2, FR_SAMPLE_U8, b, 2, FR_SAMPLE_U8, d, 2, FR_SAMPLE_U8, 2, 1), FR_ERR_TYPE);

    uint8_t base[2] = {250, 5}, sum[2] = {};
    int8_t delta[2] = {10, -10};
    // Addition is the counterpart: unsigned base plus signed delta into unsigned. 250 + 10 stops
    // at 255 and 5 - 10 stops at 0.
    EXPECT_EQ(FRImgAdd(base, 2, FR_SAMPLE_U8, delta, 2, FR_SAMPLE_I8, sum, 2, FR_SAMPLE_U8, 2, 1), 0);
    EXPECT_EQ(sum[0], 255);
    EXPECT_EQ(sum[1], 0);
    EXPECT_EQ(FRImgAdd(base, 2, FR_SAMPLE_U8, delta, 2, FR_SAMPLE_U8, sum, 2, FR_SAMPLE_U8, 2, 1), FR_ERR_TYPE);

    // Scaling by factor / 256 with rounding.
    struct MultiCase
    {
        uint32_t type;
        // The expected result is (value * factor + 128) >> 8, then clamped to the type. For -3 and
        // 128 that is (-384 + 128) >> 8 = -1, so halves round upwards. The product of 255 and
        // 0x7FFFFFFF does not fit 32 bits and must still saturate to 255.
        int value, factor, result;
    } multi[] = {{FR_SAMPLE_U8, 200, 384, 255}, {FR_SAMPLE_I8, -1, 128, 0}, {FR_SAMPLE_I8, -3, 128, -1},
                 {FR_SAMPLE_U8, 100, 128, 50},  {FR_SAMPLE_I8, 100, 512, 127}, {FR_SAMPLE_I8, -100, 512, -128},
                 {FR_SAMPLE_U8, 77, 256, 77},   {FR_SAMPLE_U8, 255, 0x7FFFFFFF, 255}};
    for (const MultiCase& c : multi) {
        // Negative values travel as their byte pattern, for example -3 as 0xFD, and are read back
        // through int8_t below when the type is signed.
        uint8_t in = static_cast<uint8_t>(c.value), out = 99;
        ASSERT_EQ(FRImgMulti(&in, 1, c.type, &out, 1, c.type, 1, 1, c.factor), 0);
        const int got = c.type == FR_SAMPLE_I8 ? static_cast<int8_t>(out) : out;
        EXPECT_EQ(got, c.result) << c.value << " x " << c.factor;
    }
    uint8_t block[4] = {1, 2, 3, 4};
    EXPECT_EQ(FRImgMulti(block, 2, FR_SAMPLE_U8, block, 2, FR_SAMPLE_U8, 2, 2, 256), 0);
    EXPECT_EQ(block[3], 4);
    uint8_t out[4] = {};
    // Scaling needs the same type on both sides, and a type it knows. A matching pair of unknown
    // types is refused too, and out keeps its zeros.
    EXPECT_EQ(FRImgMulti(block, 2, FR_SAMPLE_U8, out, 2, FR_SAMPLE_I8, 2, 2, 128), FR_ERR_TYPE);
    EXPECT_EQ(FRImgMulti(block, 2, 0x2020, out, 2, 0x2020, 2, 2, 128), FR_ERR_TYPE);
    EXPECT_EQ(out[0], 0);

    // Gain and offset without rounding; the identity copies.
    uint8_t v = 100, t = 0;
    // The offset is applied before the gain: (100 - 20) * 512 / 256 = 160. The other order would
    // give 180.
    EXPECT_EQ(FRImgTune(&v, 1, FR_SAMPLE_U8, &t, 1, FR_SAMPLE_U8, 1, 1, -20, 512), 0);
    EXPECT_EQ(t, 160);
    int8_t sv = -50, st = 0;
    // (-50 - 20) * 2 = -140 clamps to -128. Applying the gain first would give -120, so this case
    // also fixes the order.
    EXPECT_EQ(FRImgTune(&sv, 1, FR_SAMPLE_I8, &st, 1, FR_SAMPLE_I8, 1, 1, -20, 512), 0);
    EXPECT_EQ(st, -128);
    EXPECT_EQ(FRImgTune(block, 2, FR_SAMPLE_U8, out, 2, FR_SAMPLE_U8, 2, 2, 0, 256), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(block, block + 4));
    uint8_t untouched[4] = {9, 9, 9, 9};
    EXPECT_EQ(FRImgTune(block, 2, FR_SAMPLE_U8, untouched, 2, FR_SAMPLE_I8, 2, 2, 3, 300), FR_ERR_TYPE);
    EXPECT_EQ(untouched[0], 9);
    // A missing block.
    EXPECT_EQ(FRImgSubtract(a, 2, FR_SAMPLE_U8, nullptr, 2, FR_SAMPLE_U8, d, 2, FR_SAMPLE_I8, 2, 1), FR_ERR_ARG);
    EXPECT_EQ(FRImgAdd(base, 2, FR_SAMPLE_U8, delta, 2, FR_SAMPLE_I8, nullptr, 2, FR_SAMPLE_U8, 2, 1), FR_ERR_ARG);
    EXPECT_EQ(FRImgMulti(nullptr, 2, FR_SAMPLE_U8, out, 2, FR_SAMPLE_U8, 2, 2, 100), FR_ERR_ARG);
    EXPECT_EQ(FRImgTune(block, 2, FR_SAMPLE_U8, nullptr, 2, FR_SAMPLE_U8, 2, 2, 0, 256), FR_ERR_ARG);
    EXPECT_EQ(FRImgThresh(nullptr, 2, out, 2, 2, 2, 5, 0), FR_ERR_ARG);
    // An empty block is accepted before the pointers are checked, so null pointers with width 0
    // return 0.
    EXPECT_EQ(FRImgThresh(nullptr, 2, nullptr, 2, 0, 2, 5, 0), 0);
}

// The destination pitch of 4 exceeds the width of 3, so bytes 3 and 7 must stay zero. Copying the
// block as one run of six bytes would fail here.
TEST(FRBlockArithmetic, FactorOneIntoASeparateDestinationCopies)
{
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    uint8_t dst[8] = {};
    EXPECT_EQ(FRImgMulti(src, 3, FR_SAMPLE_U8, dst, 4, FR_SAMPLE_U8, 3, 2, 256), 0);
    const uint8_t want[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), std::vector<uint8_t>(want, want + 8));
}

TEST(FRImgThresh, EveryKind)
{
    // With threshold 100, the middle samples sit on the threshold and just above it. They show
    // that the comparison is strict: 100 counts as not above.
    const uint8_t src[4] = {50, 100, 101, 150};
    struct Case
    {
        // Kind 9 expects the same output as kind 0, so an unknown kind falls back to the plain
        // binary threshold instead of failing.
        uint32_t kind;
        uint8_t out[4];
    } cases[] = {{0, {0, 0, 255, 255}},      {1, {255, 255, 0, 0}},     {2, {0, 0, 101, 150}},
                 {3, {50, 100, 0, 0}},       {4, {50, 100, 255, 255}},  {5, {255, 255, 101, 150}},
                 {9, {0, 0, 255, 255}}};
    for (const Case& c : cases) {
        uint8_t dst[4] = {};
        EXPECT_EQ(FRImgThresh(src, 4, dst, 4, 4, 1, 100, c.kind), 0);
        EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), std::vector<uint8_t>(c.out, c.out + 4)) << "kind " << c.kind;
    }
}

namespace {

// Source planes of exactly their size, so that any read past a row's end
// lands outside (address configuration) or in the next row.
std::vector<uint8_t> plane(int w, int h, uint32_t seed)
{
    std::vector<uint8_t> p(static_cast<size_t>(w * h));
    std::mt19937 rng(seed);
    for (auto& v : p)
        v = static_cast<uint8_t>(rng());
    return p;
}

int nearestColumn(int j, int sw, int dw)
{
    // The column step is kept in 1/256 and rounded, so the rounded position can pass the end of
    // the row. For 5 to 10 columns t is 128, and j = 9 gives (1152 + 128) >> 8 = 5, which the
    // minimum brings back to 4.
    const int t = (sw * 256 + dw / 2) / dw;
    return std::min((j * t + 128) >> 8, sw - 1);
}

} // namespace

TEST(GrayResize, NearestStaysInsideTheSourceRow)
{
    struct Case
    {
        int sw, sh, dw, dh;
    } cases[] = {{4, 4, 2, 2}, {5, 3, 10, 6}, {3, 2, 9, 5}, {7, 7, 29, 3}, {1, 1, 5, 5}, {9, 7, 4, 3}, {2, 9, 7, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " -> " + std::to_string(c.dw) + "x" + std::to_string(c.dh));
        const std::vector<uint8_t> src = plane(c.sw, c.sh, 3);
        std::vector<uint8_t> dst(static_cast<size_t>(c.dw * c.dh));
        GrayResize(src.data(), c.sw, c.sw, c.sh, dst.data(), c.dw, c.dw, c.dh, FR_RESIZE_NEAREST);
        for (int i = 0; i < c.dh; ++i)
            for (int j = 0; j < c.dw; ++j)
                ASSERT_EQ(dst[static_cast<size_t>(i * c.dw + j)],
                          src[static_cast<size_t>((i * c.sh / c.dh) * c.sw + nearestColumn(j, c.sw, c.dw))])
                    << j << "," << i;
    }
    // Width 4 to 2 takes columns 0 and 2.
    const uint8_t row[4] = {10, 20, 30, 40};
    uint8_t out[2] = {};
    GrayResize(row, 4, 4, 1, out, 2, 2, 1, FR_RESIZE_NEAREST);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 30);
}

TEST(GrayResize, BilinearAndMaximumRules)
{
    // Enlargement: interpolation inside, the last source row and column copied.
    const std::vector<uint8_t> src = plane(5, 4, 8);
    std::vector<uint8_t> big(11 * 9);
    GrayResize(src.data(), 5, 5, 4, big.data(), 11, 11, 9, FR_RESIZE_BILINEAR);
    auto s = [&](int y, int x) { return static_cast<int64_t>(src[static_cast<size_t>(y * 5 + x)]); };
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 11; ++j) {
            // b and x are the base sample, Y and X the same position in 1/256. The weights on each
            // axis add up to 256, so the product is scaled by 65536 and shifted by 16. For i = 1,
            // Y is 113 and the rows weigh 143 and 113.
            const int64_t b = i * 4 / 9, Y = i * 4 * 256 / 9, nb = std::min<int64_t>(b + 1, 3);
            const int64_t x = j * 5 / 11, X = j * 5 * 256 / 11, nx = std::min<int64_t>(x + 1, 4);
            int64_t e;
            // On the last source row or column the base sample is copied without interpolating
            // along the other axis either.
            if (b < 3 && nx > x)
                e = ((s(b, x) * (nx * 256 - X) + s(b, nx) * (X - x * 256)) * (nb * 256 - Y)
                     + (s(b + 1, x) * (nx * 256 - X) + s(b + 1, nx) * (X - x * 256)) * (Y - b * 256)) >> 16;
            else
                e = s(b, x);
            ASSERT_EQ(big[static_cast<size_t>(i * 11 + j)], e) << j << "," << i;
        }
    // Reduction: weights of 1/256, a neighbour of weight 0 not read.
    const std::vector<uint8_t> large = plane(9, 7, 4);
    std::vector<uint8_t> small(4 * 3);
    GrayResize(large.data(), 9, 9, 7, small.data(), 4, 4, 3, FR_RESIZE_BILINEAR);
    auto l = [&](int64_t y, int64_t x) { return static_cast<int64_t>(large[static_cast<size_t>(y * 9 + x)]); };
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            const int64_t Y = i * 7 * 256 / 3, X = j * 9 * 256 / 4;
            const int64_t y = Y >> 8, x = X >> 8, fy = Y & 255, fx = X & 255;
            // Skipping a neighbour whose weight is 0 keeps the read inside the source when the
            // position falls exactly on a sample. For j = 2, X is 1152, so x is 4 and both columns
            // weigh 128.
            auto rowValue = [&](int64_t r) { return l(r, x) * (256 - fx) + (fx ? l(r, x + 1) * fx : 0); };
            const int64_t e = (rowValue(y) * (256 - fy) + (fy ? rowValue(y + 1) * fy : 0)) >> 16;
            ASSERT_EQ(small[static_cast<size_t>(i * 4 + j)], e) << j << "," << i;
        }
    // Maximum and centre: 4 x 4 to 2 x 2, the cell's maximum with its lower
    // right centre.
    const uint8_t cells[16] = {1, 9, 2, 2, 3, 5, 2, 8, 0, 0, 7, 7, 0, 4, 7, 1};
    uint8_t out[4] = {};
    GrayResize(cells, 4, 4, 4, out, 2, 2, 2, FR_RESIZE_MAX_CENTRE);
    EXPECT_EQ(out[0], (9 + 5) / 2);
    EXPECT_EQ(out[1], (8 + 8) / 2);
    EXPECT_EQ(out[2], (4 + 4) / 2);
    EXPECT_EQ(out[3], (7 + 1) / 2);
}

// The buffer holds 8 rows of pitch 8, enough for the largest case, so a stray write changes the
// count of 33s. Kinds 2 and 7 are both expected to do nothing when asked to enlarge.
TEST(GrayResize, DegenerateSizesAndKindsWriteNothing)
{
    const std::vector<uint8_t> src = plane(4, 4, 1);
    struct Case
    {
        int sw, sh, dw, dh, kind;
    } cases[] = {{4, 4, 0, 3, 0}, {4, 4, 0, 3, 1}, {4, 4, 3, 0, 1}, {0, 4, 3, 3, 0}, {4, 4, 8, 8, 2}, {4, 4, 2, 2, 7}, {4, 4, 8, 8, 7}};
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(64, 33);
        GrayResize(src.data(), 4, c.sw, c.sh, dst.data(), 8, c.dw, c.dh, c.kind);
        EXPECT_EQ(std::count(dst.begin(), dst.end(), 33), 64) << c.dw << "x" << c.dh << " kind " << c.kind;
    }
    // Equal sizes copy whatever the kind.
    std::vector<uint8_t> dst(16, 0);
    // Kind 7 wrote nothing above, yet here it copies, so equal sizes must be handled before the
    // kind is looked at.
    GrayResize(src.data(), 4, 4, 4, dst.data(), 4, 4, 4, 7);
    EXPECT_EQ(dst, src);
}
