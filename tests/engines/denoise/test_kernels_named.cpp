// The named kernel forms of the noise-reduction engine against brute-force
// references: the weighted sums of the tile step with their packed 16-bit
// form and its widening, the sums-to-tile kernels, the pre-filter's
// mean-and-variance and 8 x 8 expansion, the word-at-a-time row arithmetic,
// and the two forms of the pyramid kernels.

#include "engines/denoise/SLDBlock.h"
#include "engines/denoise/SLDFilter.h"
#include "engines/denoise/SLDImg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Both bounds are inclusive, so lo equal to hi gives a constant buffer, which the
// mean-and-variance test uses to get a block of 255s. The generator is taken by reference and
// advances with every call, so adding or reordering calls in a test changes all the random data
// drawn after them.
std::vector<uint8_t> randomBytes(std::mt19937& rng, size_t n, int lo = 0, int hi = 255)
{
    // The distribution draws int because the standard does not allow uint8_t as its result type;
    // the narrowing cast loses nothing while lo and hi stay inside 0 to 255.
    std::uniform_int_distribution<int> d(lo, hi);
    std::vector<uint8_t> v(n);
    for (auto& s : v)
        s = static_cast<uint8_t>(d(rng));
    return v;
}

// Reads sum k out of the packed form. For k = 5 the word is 5 >> 1 = 2 and the shift is 16, so the
// result is the high half of word 2.
uint32_t lane16(const std::vector<uint32_t>& sums, int k) { return (sums[k >> 1] >> (16 * (k & 1))) & 0xFFFFu; }

// ---------------------------------------------------------------- weighted sums

constexpr int32_t kAreaPitch = 23;  // odd, so candidate rows are not word aligned

struct SumCase
{
    // Edge length in samples. The list of cases has 8 and 4 next to 3, 5 and 6, so that tiles
    // whose rows are not whole words are summed too.
    int32_t tile;
    bool isSigned;
};

// Candidates at random places of a random area, weights 0 to 16: the first
// 16 summed in 16 bits (unsigned ones two at a time, as the tile step does),
// then widened and the rest summed in 32 bits; each sum equals the plain
// sum of weight x (sample, + 128 for signed samples).
TEST(NamedKernels, WeightedSumsMatchThePlainSums)
{
    std::mt19937 rng(41);
    for (const SumCase c : {SumCase{8, false}, SumCase{4, false}, SumCase{8, true}, SumCase{4, true},
                            SumCase{3, false}, SumCase{5, true}, SumCase{6, false}}) {
        SCOPED_TRACE(testing::Message() << "tile " << c.tile << (c.isSigned ? " signed" : " unsigned"));
        const std::vector<uint8_t> area = randomBytes(rng, kAreaPitch * kAreaPitch);
        const int32_t n = c.tile * c.tile;
        const int32_t count = 49;
        // These pointers refer into `area`, which is const and lives to the end of the case, so
        // they stay valid through all the sums.
        std::vector<const uint8_t*> tiles;
        std::vector<uint32_t> weights;
        // The largest position is the pitch minus the tile, which keeps the whole tile inside the
        // area: for tile 8 it is 15, and 15 + 7 = 22 is the last column.
        std::uniform_int_distribution<int> pos(0, kAreaPitch - c.tile), w(0, 16);
        for (int32_t i = 0; i < count; ++i) {
            tiles.push_back(&area[static_cast<size_t>(pos(rng)) * kAreaPitch + pos(rng)]);
            // Every seventh weight, from candidate 3 on, is forced to 0. Within the first sixteen
            // that hits candidates 3 and 10, so a pair is summed once with its second weight zero
            // and once with its first.
            weights.push_back(i % 7 == 3 ? 0u : static_cast<uint32_t>(w(rng)));
        }
        // The reference is kept in 64 bits and grows by one addRef call for each candidate the
        // kernels add, so it can be compared at any point between the loops.
        std::vector<int64_t> ref(n, 0);
        auto addRef = [&](int32_t i) {
            for (int32_t k = 0; k < n; ++k) {
                const uint8_t v = tiles[i][(k / c.tile) * kAreaPitch + k % c.tile];
                // The signed sample is moved up by 128 before weighting, so the reference sums are
                // not negative for either kind: the byte 0x80 counts 0 and 0x7F counts 255.
                ref[k] += static_cast<int64_t>(weights[i]) * (c.isSigned ? static_cast<int8_t>(v) + 128 : v);
            }
        };
        // Sixty-four words hold the widened sums of the largest tile, 8 x 8. While the sums are
        // packed, only the first half of the words is needed.
        std::vector<uint32_t> sums(64, 0);
        // One index runs through all the loops below, so each candidate is added once: 0 to 15
        // into the packed sums, 16 to 48 into the widened ones.
        int32_t i = 0;
        if (!c.isSigned) {
            for (; i + 1 < 16; i += 2) {
                SLDTwoWeightSum_U8_U16(tiles[i], kAreaPitch, weights[i], tiles[i + 1], kAreaPitch, weights[i + 1],
                                       c.tile, sums.data());
                addRef(i);
                addRef(i + 1);
            }
        }
        for (; i < 16; ++i) {
            if (c.isSigned)
                SLDOneWeightSum_I8_I16(tiles[i], kAreaPitch, c.tile, weights[i], sums.data());
            else
                SLDOneWeightSum_U8_U16(tiles[i], kAreaPitch, c.tile, weights[i], sums.data());
            addRef(i);
        }
        // This check has to come before the widening, which rewrites the same words in place and
        // destroys the packed layout that lane16 reads.
        for (int32_t k = 0; k < n; ++k)
            ASSERT_EQ(lane16(sums, k), ref[k]) << "16-bit sum " << k;
        if (c.isSigned)
            _WidenSum_I16(sums.data(), n);
        else
            _WidenSum_U16(sums.data(), n);
        // The remaining 33 candidates go on top of the widened sums. All 49 at weight 16 could
        // reach 49 x 16 x 255 = 199,920, which no longer fits 16 bits, hence the change of form
        // after sixteen.
        for (; i < count; ++i) {
            if (c.isSigned)
                SLDOneWeightSum_I8_I32(tiles[i], kAreaPitch, c.tile, weights[i], sums.data());
            else
                SLDOneWeightSum_U8_U32(tiles[i], kAreaPitch, c.tile, weights[i], sums.data());
            addRef(i);
        }
        for (int32_t k = 0; k < n; ++k)
            ASSERT_EQ(sums[k], ref[k]) << "32-bit sum " << k;
    }
}

// The fixed-size forms on their own: the packed layout (sum k in word k / 2,
// even k low), and the largest 16-bit sums (16 tiles of 255 at weight 16)
// not carrying into their neighbours.
TEST(NamedKernels, FixedSizeSumsPackTwoToAWord)
{
    std::mt19937 rng(5);
    // A pitch of 9 for a row of 8 leaves one byte between rows, so a kernel that ignored the pitch
    // would pick up wrong samples from the second row on.
    std::vector<uint8_t> tile = randomBytes(rng, 8 * 9);
    std::vector<uint32_t> sums(64, 0);
    SLDOneWeightSum_B8_U8_Arm_16(tile.data(), 9, 1, sums.data());
    for (int j = 0; j < 32; ++j) {
        // Word j holds samples k = 2j and k + 1. For j = 5, k is 10, which is row 1, columns 2 and
        // 3, or bytes 11 and 12 of the tile. As k is even, the pair does not run over the end of a
        // row.
        const int k = 2 * j;
        EXPECT_EQ(sums[j], tile[(k / 8) * 9 + k % 8] | static_cast<uint32_t>(tile[(k / 8) * 9 + k % 8 + 1]) << 16);
    }

    const std::vector<uint8_t> full(8 * 8, 255), zero(8 * 8, 0);
    // Signed samples count from -128: the largest is 127 (0x7F).
    const std::vector<uint8_t> highest(8 * 8, 0x7F);
    struct Form
    {
        int32_t tile;
        const std::vector<uint8_t>* input;
        // Called with the tile, its pitch, the pass number and the sums. The pass number lets one
        // entry alternate between two kernels; the lambdas capture nothing, so they convert to
        // this plain pointer.
        void (*sum)(const uint8_t*, int32_t, int32_t, uint32_t*);
    };
    const Form forms[] = {
        {8, &full, [](const uint8_t* s, int32_t p, int32_t i, uint32_t* a) {
             // Odd passes use the single form and even passes the pair form with the second weight
             // 0, so either way one pass adds 16 x 255 = 4,080 to every sum and both forms work on
             // the same sums.
             if (i % 2)
                 SLDOneWeightSum_B8_U8_Arm_16(s, p, 16, a);
             else
                 SLDTwoWeightSum_B8_U8_Arm_16(s, p, 16, s, p, 0, a);
         }},
        {4, &full, [](const uint8_t* s, int32_t p, int32_t i, uint32_t* a) {
             if (i % 2)
                 SLDOneWeightSum_B4_U8_Arm_16(s, p, 16, a);
             else
                 SLDTwoWeightSum_B4_U8_Arm_16(s, p, 16, s, p, 0, a);
         }},
        {8, &highest,
         [](const uint8_t* s, int32_t p, int32_t, uint32_t* a) { SLDOneWeightSum_B8_I8_Arm_16(s, p, 8, 16, a); }},
        {4, &highest,
         [](const uint8_t* s, int32_t p, int32_t, uint32_t* a) { SLDOneWeightSum_B8_I8_Arm_16(s, p, 4, 16, a); }},
    };
    for (const Form& f : forms) {
        // The kernels add to what is already there, so the sums must be cleared before each form.
        std::fill(sums.begin(), sums.end(), 0u);
        // Sixteen passes give 16 x 4,080 = 65,280, only 255 below the 16-bit limit. The signed
        // tiles reach the same number because 127 + 128 is 255. A carry out of a low half would
        // show as an odd-numbered sum that is one too large.
        for (int i = 0; i < 16; ++i)
            f.sum(f.input->data(), 8, i, sums.data());
        for (int k = 0; k < f.tile * f.tile; ++k)
            EXPECT_EQ(lane16(sums, k), 16u * 16u * 255u) << "tile " << f.tile << " sum " << k;
    }
    // A signed tile of -128 adds nothing.
    const std::vector<uint8_t> lowest(8 * 8, 0x80);
    // The signed tile of 0x80 and the unsigned tile of zeros are both added to the same cleared
    // sums, and the single maximum below proves that neither left a trace.
    std::fill(sums.begin(), sums.end(), 0u);
    SLDOneWeightSum_B8_I8_Arm_32(lowest.data(), 8, 8, 16, sums.data());
    SLDOneWeightSum_B8_U8_Arm_32(zero.data(), 8, 16, sums.data());
    EXPECT_EQ(*std::max_element(sums.begin(), sums.end()), 0u);
    // The sums are still all zero here, so one tile of 255 at weight 3 must give exactly 3 x 255 =
    // 765. The first and last sums stand for the two ends of the tile.
    SLDOneWeightSum_B8_U8_Arm_32(full.data(), 8, 3, sums.data());
    EXPECT_EQ(sums[0], 765u);
    EXPECT_EQ(sums[63], 765u);
}

TEST(NamedKernels, WideningKeepsEverySumInOrder)
{
    std::mt19937 rng(9);
    // The odd counts 1, 9 and 25 end in a word with only its low half in use, which the widening
    // has to treat apart from the full pairs.
    for (int n : {1, 2, 9, 16, 25, 64}) {
        // The words start with a junk pattern instead of zeros, so a widening that merges into the
        // words past the packed ones, instead of overwriting them, gives wrong sums.
        std::vector<uint32_t> sums(64, 0xDEADBEEFu);
        std::vector<uint32_t> lanes(n);
        for (int k = 0; k < n; ++k) {
            // The lanes use the full 16 bits, so many have the top bit set. Both forms must extend
            // with zeros: 0x8000 has to become 32,768 and not a negative number, also in the I16
            // form.
            lanes[k] = rng() & 0xFFFFu;
            // An even sum assigns the whole word, which also clears the junk from the high half;
            // the odd sum after it can then be merged with an OR. The order of k matters for this.
            uint32_t& w = sums[k >> 1];
            if (k % 2 == 0)
                w = lanes[k];
            else
                w |= lanes[k] << 16;
        }
        std::vector<uint32_t> other = sums;
        // The widening works in place, so the order of reads and writes matters: sum 1 lands in
        // word 1, which holds sums 2 and 3 until they have been moved out.
        _WidenSum_U16(sums.data(), n);
        _WidenSum_I16(other.data(), n);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(sums[k], lanes[k]) << n << " " << k;
            EXPECT_EQ(other[k], lanes[k]) << n << " " << k;
        }
    }
}

// The tile step with every candidate at full weight (a huge noise level)
// and keep 0: the output is the plain mean of the (2e + 1)^2 shifted tiles,
// through the 16-bit sums up to 16 candidates and the widened 32-bit sums
// beyond, for both sample kinds and both tile sizes.
TEST(NamedKernels, TileStepAveragesEveryCandidateAcrossTheWidening)
{
    constexpr int32_t kPitch = 40;
    std::mt19937 rng(53);
    for (int32_t tile : {4, 8})
        for (bool isSigned : {false, true})
            for (int32_t e : {1, 2, 3}) {
                SCOPED_TRACE(testing::Message() << "tile " << tile << (isSigned ? " signed" : "") << " e " << e);
                // The area is kept in unsigned form as the reference for both kinds, since a
                // signed sample plus 128 is the same number.
                const std::vector<uint8_t> src = randomBytes(rng, kPitch * kPitch, 110, 146);
                std::vector<uint8_t> area = src;
                if (isSigned)
                    for (auto& v : area)
                        v = static_cast<uint8_t>(static_cast<int8_t>(v - 128));
                // The output starts as a copy of the input, and the kernel gets separate source
                // and destination buffers, so the shifted tiles are read from samples that the
                // output does not change.
                std::vector<uint8_t> dst = area, work(4096);
                // The tile sits at row 16, column 16. With a shift of 3 and tile 8 the candidates
                // cover 13 to 26, well inside the 40 x 40 area, so no candidate is lost at a
                // border.
                const int32_t at = 16 * kPitch + 16;
                const int32_t count = SLDNL_OneBlock(&area[at], kPitch, &dst[at], kPitch,
                                                     isSigned ? SLD_SAMPLE_I8 : SLD_SAMPLE_U8, tile, 0, e, 0, 1000000,
                                                     1, g_DN_NLTable, work.data(), 4096);
                // The step returns the number of candidates it used: 9, 25 or 49 for e of 1, 2 and
                // 3. Only e = 1 stays within the 16-bit sums; the other two pass through the
                // widening.
                ASSERT_EQ(count, (2 * e + 1) * (2 * e + 1));
                const uint32_t W = 16u * static_cast<uint32_t>(count);
                for (int32_t y = 0; y < tile; ++y)
                    for (int32_t x = 0; x < tile; ++x) {
                        uint32_t sum = 0;
                        for (int32_t dy = -e; dy <= e; ++dy)
                            for (int32_t dx = -e; dx <= e; ++dx)
                                sum += 16u * src[(16 + y + dy) * kPitch + 16 + x + dx];  // sample + 128 if signed
                        // Half of W is added before dividing, so the mean is rounded to nearest
                        // instead of down.
                        sum += W / 2;
                        // The reference repeats the multiplication by a truncated reciprocal,
                        // since a true division can differ by one. With W = 144 and all samples
                        // 120, the sum is 17,280 + 72 = 17,352, the reciprocal is 65535 / 144 =
                        // 455, and 17,352 x 455 >> 16 gives 120.
                        const int32_t a = count <= 16
                                        ? static_cast<int32_t>((sum * (65535u / W)) >> 16)
                                        : static_cast<int32_t>((static_cast<uint64_t>(sum) * (4294967295ull / W)) >> 32);
                        const int32_t got = isSigned ? static_cast<int8_t>(dst[at + y * kPitch + x]) + 128
                                                     : dst[at + y * kPitch + x];
                        ASSERT_EQ(got, a) << x << "," << y;
                    }
            }
}

// ---------------------------------------------------------------- sums to tile

struct FromSumCase
{
    const char* name;
    int32_t tile;
    // Tells which layout of the sums the kernel reads: one sum to a 32-bit word when true, two
    // packed 16-bit sums to a word when false.
    bool wide;
    bool isSigned;
    bool reciprocal;  // the fixed sizes divide by the reciprocal of W
    // Common signature: sums, W, source and its pitch, destination and its pitch, tile, keep.
    // Kernels for one fixed size take no tile, so they are wrapped in lambdas that drop it.
    void (*run)(const uint32_t*, uint32_t, const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t);
};

// `reciprocal` must be true for tiles 8 and 4 and false for 3, 5, 6 and 7, also where one general
// kernel serves both kinds of size. A wrong flag makes the reference round differently from the
// kernel.
const FromSumCase kFromSum[] = {
    {"B8 U16", 8, false, false, true,
     [](const uint32_t* s, uint32_t W, const uint8_t* src, int32_t sp, uint8_t* d, int32_t dp, int32_t, int32_t k) {
         SLDImgFromSum_B8_U8_U16_Arm(s, W, src, sp, d, dp, k);
     }},
    {"B4 U16", 4, false, false, true,
     [](const uint32_t* s, uint32_t W, const uint8_t* src, int32_t sp, uint8_t* d, int32_t dp, int32_t, int32_t k) {
         SLDImgFromSum_B4_U8_U16_Arm(s, W, src, sp, d, dp, k);
     }},
    {"U16 tile 8", 8, false, false, true, SLDImgFromSum_U8_U16},
    {"U16 tile 4", 4, false, false, true, SLDImgFromSum_U8_U16},
    {"U16 tile 5", 5, false, false, false, SLDImgFromSum_U8_U16},
    {"B8 U32", 8, true, false, true,
     [](const uint32_t* s, uint32_t W, const uint8_t* src, int32_t sp, uint8_t* d, int32_t dp, int32_t, int32_t k) {
         SLDImgFromSum_B8_U8_U32_Arm(s, W, src, sp, d, dp, k);
     }},
    {"U32 tile 4", 4, true, false, true, SLDImgFromSum_U8_U32},
    {"U32 tile 6", 6, true, false, false, SLDImgFromSum_U8_U32},
    {"B8 I16 tile 8", 8, false, true, true, SLDImgFromSum_B8_I8_I16_Arm},
    {"B8 I16 tile 4", 4, false, true, true, SLDImgFromSum_B8_I8_I16_Arm},
    {"I16 tile 3", 3, false, true, false, SLDImgFromSum_I8_I16},
    {"B8 I32", 8, true, true, true,
     [](const uint32_t* s, uint32_t W, const uint8_t* src, int32_t sp, uint8_t* d, int32_t dp, int32_t, int32_t k) {
         SLDImgFromSum_B8_I8_I32_Arm(s, W, src, sp, d, dp, k);
     }},
    {"I32 tile 4", 4, true, true, true, SLDImgFromSum_I8_I32},
    {"I32 tile 7", 7, true, true, false, SLDImgFromSum_I8_I32},
};

TEST(NamedKernels, SumsToTileFollowTheMeanAndBlendRule)
{
    std::mt19937 rng(17);
    for (const FromSumCase& c : kFromSum) {
        SCOPED_TRACE(c.name);
        // The kind of sums repeats every 5 trials and `keep` every 4, so 20 trials meet each
        // combination once and 40 meet it twice.
        for (int trial = 0; trial < 40; ++trial) {
            const int32_t n = c.tile * c.tile;
            // W: the weights of up to 16 (16-bit) or 49 candidates.
            const uint32_t W = 16u + rng() % (c.wide ? 49u * 16u - 15u : 16u * 16u - 15u);
            // The same raw sums are stored in both layouts. They are at most 255 x W, and W is at
            // most 256 for the packed kernels, so the largest is 65,280 and fits its half word.
            std::vector<uint32_t> packed(64, 0), wide(64, 0), raw(n);
            for (int32_t k = 0; k < n; ++k) {
                // Multiples of W (where the reciprocal rounds down) now and then.
                raw[k] = trial % 5 == 0 ? (rng() % 255u + 1u) * W - W / 2 : rng() % (255u * W + 1u);
                wide[k] = raw[k];
                packed[k >> 1] |= raw[k] << (16 * (k & 1));
            }
            const std::vector<uint8_t> src = randomBytes(rng, 8 * 11);
            // The gaps between rows and the space around the tile keep the fill value in both
            // buffers. Comparing the whole buffers therefore also catches a write outside the
            // tile.
            std::vector<uint8_t> dst(8 * 13, 0xA5), expect = dst;
            // `keep` is the share of the source sample in 256ths: 0 gives the pure mean, 256 gives
            // the source back unchanged.
            const int32_t keep = std::array<int32_t, 4>{0, 77, 200, 256}[trial % 4];
            c.run(c.wide ? wide.data() : packed.data(), W, src.data(), 11, dst.data(), 13, c.tile, keep);
            for (int32_t k = 0; k < n; ++k) {
                // Adds the rounding half. For the sums built as m x W - W / 2 this lands exactly
                // on m x W, the point where the truncated reciprocal can fall one short.
                const uint32_t s = raw[k] + W / 2;
                int64_t a;
                // Exact division and the reciprocal do not agree everywhere: for s = 100 and W =
                // 100, division gives 1, but 100 x (65535 / 100) = 65,500, which is 0 after the
                // shift by 16. The fixed-size kernels must give that 0.
                if (!c.reciprocal)
                    a = s / W;
                else if (c.wide)
                    a = (static_cast<uint64_t>(s) * (4294967295ull / W)) >> 32;
                else
                    a = (static_cast<uint64_t>(s) * (65535u / W)) >> 16;
                const uint8_t sv = src[(k / c.tile) * 11 + k % c.tile];
                int64_t v = sv;
                if (c.isSigned) {
                    // Signed sums carry 128 for every unit of weight, so the mean comes out 128
                    // too high and is brought back before it is blended with the signed source
                    // sample.
                    a -= 128;
                    v = static_cast<int8_t>(sv);
                }
                // Blend in 256ths with rounding. For a mean of 100, a source of 140 and keep 77 it
                // is 25,600 + 3,080 + 128 = 28,808, and >> 8 gives 112. For negative results the
                // shift has to round down, so -256 + 128 gives -1.
                int64_t out = (a * 256 + keep * (v - a) + 128) >> 8;
                out = c.isSigned ? std::clamp<int64_t>(out, -128, 127) : std::clamp<int64_t>(out, 0, 255);
                expect[(k / c.tile) * 13 + k % c.tile] = static_cast<uint8_t>(out);
            }
            ASSERT_EQ(dst, expect) << "trial " << trial << " W " << W << " keep " << keep;
        }
    }
}

// ---------------------------------------------------------------- pre-filter helpers

TEST(NamedKernels, MeanAndVarianceOfAWindow)
{
    std::mt19937 rng(23);
    for (uint32_t format : {SLD_SAMPLE_U8, SLD_SAMPLE_I8}) {
        for (int trial = 0; trial < 20; ++trial) {
            // Trial 0 is a window of equal bytes 0xFF, trial 1 one of 0x80. Read as signed they
            // are -1 and -128; in both the variance must come out as exactly 0.
            std::vector<uint8_t> win = randomBytes(rng, 8 * 10, trial == 0 ? 255 : 0, 255);
            if (trial == 1)
                std::fill(win.begin(), win.end(), 0x80);
            int64_t s = 0, q = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const int64_t v = format == SLD_SAMPLE_I8 ? static_cast<int8_t>(win[y * 10 + x]) : win[y * 10 + x];
                    s += v;
                    q += v * v;
                }
            int32_t sum = -1;
            // A variance cannot be negative, so this start value shows up if the kernel fails to
            // write its result.
            int64_t var = -1;
            SLDGetMeanAndVar(win.data(), 10, format, &sum, &var);
            EXPECT_EQ(sum, s);
            // The variance is left scaled by 64 x 64, which keeps it an exact integer. Thirty-two
            // samples of 0 and thirty-two of 2 give s = 64 and q = 128, so 64 x 128 - 64 x 64 =
            // 4,096, which is a variance of 1.
            EXPECT_EQ(var, 64 * q - s * s);
            if (format == SLD_SAMPLE_U8) {
                SLDGetMeanAndVar_B8_U8_Arm(win.data(), 10, &sum, &var);
                EXPECT_EQ(sum, s);
                EXPECT_EQ(var, 64 * q - s * s);
            }
        }
    }
}

TEST(NamedKernels, ExpansionOfACoarseTile)
{
    std::mt19937 rng(29);
    for (int trial = 0; trial < 10; ++trial) {
        // Eight output samples need five coarse ones in each direction, because the odd sample 7
        // averages coarse samples 3 and 4. Five rows are therefore the minimum; the pitch of 7
        // leaves two unused columns.
        const std::vector<uint8_t> c = randomBytes(rng, 7 * 5);
        std::vector<uint8_t> out(8 * 9, 0);
        SLDExpand_88_U8_Arm(c.data(), 7, out.data(), 9);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Even positions fall on a coarse sample, odd ones halfway to the next. Between 10
                // and 13 the sample is (10 + 13 + 1) / 2 = 12, so halves round up; the centre of
                // four adds 2 before dividing by 4.
                const int X = x / 2, Y = y / 2;
                auto C = [&](int i, int j) { return static_cast<int>(c[j * 7 + i]); };
                int e;
                if (x % 2 == 0 && y % 2 == 0)
                    e = C(X, Y);
                else if (y % 2 == 0)
                    e = (C(X, Y) + C(X + 1, Y) + 1) / 2;
                else if (x % 2 == 0)
                    e = (C(X, Y) + C(X, Y + 1) + 1) / 2;
                else
                    e = (C(X, Y) + C(X + 1, Y) + C(X, Y + 1) + C(X + 1, Y + 1) + 2) / 4;
                ASSERT_EQ(out[y * 9 + x], e) << x << "," << y;
            }
    }
}

// ---------------------------------------------------------------- row arithmetic

int clampTo(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The first byte of `v` at `align` bytes past a word boundary.
uint8_t* atAlignment(std::vector<uint8_t>& v, int32_t align)
{
    // Skips at most 3 bytes, so the caller must allocate that many more than it uses. The pointer
    // goes into the vector's own storage and is lost if the vector is resized.
    uint8_t* p = v.data();
    while ((reinterpret_cast<uintptr_t>(p) & 3u) != static_cast<uintptr_t>(align))
        ++p;
    return p;
}

// Every pair of samples through the word path (four pairs per word) and
// through the single-sample head and tail.
TEST(NamedKernels, RowArithmeticOnEveryPairOfSamples)
{
    // 65,536 samples hold all 256 x 256 pairs as 256 rows of 256; the 4 extra bytes make room for
    // the alignment shift.
    std::vector<uint8_t> aStore(65536 + 4), bStore(65536 + 4), dStore(65536 + 4);
    // Destination word aligned (all words), then one byte in (a head of
    // three samples, words, and a tail in every row).
    for (int dOff : {0, 1}) {
        // The sources sit 1 and 2 bytes past a word boundary while the destination is at 0 or 1,
        // so the two sources do not share an alignment and at least one is unaligned whenever the
        // destination is written by words.
        uint8_t* a = atAlignment(aStore, 1);
        uint8_t* b = atAlignment(bStore, 2);
        uint8_t* d = atAlignment(dStore, dOff);
        for (int i = 0; i < 65536; ++i) {
            // The column gives the first sample and the row the second, so the index printed on
            // failure names the pair: 0x80FF is a = 255 and b = 128.
            a[i] = static_cast<uint8_t>(i & 0xFF);
            b[i] = static_cast<uint8_t>(i >> 8);
        }
        // Differences run from -255 to 255 and must saturate, not wrap: 255 - 0 gives 127 and 0 -
        // 255 gives -128.
        SLDImgSubtract_U8_U8_I8_ARM(a, 256, b, 256, d, 256, 256, 256);
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(static_cast<int8_t>(d[i]), clampTo(a[i] - b[i], -128, 127)) << i;
        // The same bytes of b are now read as signed, so they cover all additions from -128 to
        // 127: 0 + (-128) must stay at 0 and 255 + 127 at 255.
        SLDImgAdd_U8_I8_U8_ARM(a, 256, b, 256, d, 256, 256, 256);
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(d[i], clampTo(a[i] + static_cast<int8_t>(b[i]), 0, 255)) << i;
    }
}

TEST(NamedKernels, RowArithmeticOnEveryWidthAndAlignment)
{
    std::mt19937 rng(31);
    const int pitch = 48;
    // Width 0 is included: the calls must still return SLD_OK and leave the first destination byte
    // untouched. Widths below 4 have no full word, and the larger ones meet every mix of head,
    // words and tail.
    for (int width = 0; width <= 37; ++width)
        for (int align = 0; align < 4; ++align) {
            SCOPED_TRACE(testing::Message() << "width " << width << " alignment " << align);
            // The 8 spare bytes cover the start offsets of up to 3.
            std::vector<uint8_t> s1 = randomBytes(rng, pitch * 3 + 8), s2 = randomBytes(rng, pitch * 3 + 8);
            std::vector<uint8_t> dst(pitch * 3 + 8, 0x5A);
            // The offsets of a, b and d differ for every `align`: for 3 they are 0, 1 and 3. A
            // form that needs all three aligned together would fail here.
            const uint8_t* a = s1.data() + (align + 1) % 4;
            const uint8_t* b = s2.data() + (align + 2) % 4;
            uint8_t* d = dst.data() + align;
            ASSERT_EQ(
                SLDImgSubtract(a, pitch, SLD_SAMPLE_U8, b, pitch, SLD_SAMPLE_U8, d, pitch, SLD_SAMPLE_I8, width, 3),
                SLD_OK);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(static_cast<int8_t>(d[y * pitch + x]),
                              clampTo(a[y * pitch + x] - b[y * pitch + x], -128, 127));
            EXPECT_EQ(d[width], 0x5A);  // nothing past the row
            ASSERT_EQ(SLDImgAdd(a, pitch, SLD_SAMPLE_U8, b, pitch, SLD_SAMPLE_I8, d, pitch, SLD_SAMPLE_U8, width, 3),
                      SLD_OK);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(d[y * pitch + x],
                              clampTo(a[y * pitch + x] + static_cast<int8_t>(b[y * pitch + x]), 0, 255));
            // Factors are in 256ths, so 256 would be 1.0; 255 and 257 sit on either side of it.
            // The negative one turns -128 into 128, which must be clamped to 127, and 1000
            // saturates samples of moderate size.
            for (int factor : {0, 1, 128, 205, 255, 257, 307, 512, -256, 1000}) {
                // Two copies of the same samples feed the same factor, one written to another
                // buffer and one over itself, so both results can be held against the untouched
                // `in`.
                std::vector<uint8_t> in = s1, inPlace = s1;
                uint8_t* p = inPlace.data() + align;
                const uint8_t* from = in.data() + align;
                ASSERT_EQ(SLDImgMulti(from, pitch, SLD_SAMPLE_I8, d, pitch, SLD_SAMPLE_I8, width, 3, factor), SLD_OK);
                ASSERT_EQ(SLDImgMulti(p, pitch, SLD_SAMPLE_I8, p, pitch, SLD_SAMPLE_I8, width, 3, factor), SLD_OK);
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < width; ++x) {
                        const int v = static_cast<int8_t>(in[align + y * pitch + x]);
                        // The reference rounds by adding 128 before the shift: factor 205 and
                        // sample 100 give 20,500 + 128 = 20,628, and >> 8 gives 80.
                        const int e = clampTo((factor * v + 128) >> 8, -128, 127);
                        ASSERT_EQ(static_cast<int8_t>(d[y * pitch + x]), e) << factor;
                        ASSERT_EQ(static_cast<int8_t>(p[y * pitch + x]), e) << factor << " in place";
                    }
            }
            // The absolute value is taken after promotion to int, so -128 counts as 128, a value a
            // signed byte cannot hold.
            uint32_t absSum = 0;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x)
                    absSum += static_cast<uint32_t>(std::abs(static_cast<int8_t>(a[y * pitch + x])));
            EXPECT_EQ(SLDImgABS(a, pitch, SLD_SAMPLE_I8, width, 3), absSum);
            EXPECT_EQ(SLDImgABS_I8_Arm(a, pitch, width, 3), absSum);
        }
}

TEST(NamedKernels, AbsoluteSumOfALargeBlockOfExtremes)
{
    // 1,000 x 300 samples of -128: every word adds 512, the total 38,400,000.
    std::vector<uint8_t> block(1000 * 300, 0x80);
    // A row is 250 words. A 16-bit half of a running total would gain 256 for each word and
    // overflow after 256 words, early in the second row, so the kernel must move its partial sums
    // to 32 bits in time.
    EXPECT_EQ(SLDImgABS_I8_Arm(block.data(), 1000, 1000, 300), 128u * 1000u * 300u);
    // Starting one byte in with width 999 gives an unaligned start and a part word, and still ends
    // exactly at the end of each row, so the last read stays inside the block.
    EXPECT_EQ(SLDImgABS(block.data() + 1, 1000, SLD_SAMPLE_I8, 999, 300), 128u * 999u * 300u);
}

// ---------------------------------------------------------------- pyramid kernels

// A fine and a coarse buffer at a chosen offset from a word boundary.
struct KernelBuffers
{
    std::vector<uint8_t> fineStore, coarseStore;
    // Both pointers lead into the vectors above them. A copy of this struct would keep pointing at
    // the original's storage, so it is built in place and used there.
    uint8_t* fine;
    uint8_t* coarse;
    int32_t finePitch, coarsePitch;

    KernelBuffers(std::mt19937& rng, int32_t fw, int32_t fh, int32_t cw, int32_t ch, int32_t fineAlign,
                  int32_t coarseAlign, int32_t finePad, int32_t coarsePad)
        : finePitch(fw + finePad), coarsePitch(cw + coarsePad)
    {
        // The 8 extra bytes cover the shift of up to 3 that the alignment needs. The pitches are
        // already set by the initialiser list at this point.
        fineStore = randomBytes(rng, static_cast<size_t>(finePitch) * fh + 8);
        coarseStore = randomBytes(rng, static_cast<size_t>(coarsePitch) * ch + 8);
        fine = atAlignment(fineStore, fineAlign);
        coarse = atAlignment(coarseStore, coarseAlign);
    }
};

// The reduce kernel by its rule: weights 1 2 1 in each direction, two taps of
// weight 1 at the rectangle's first column when it is column 0 and at its
// last column when twice its end reaches the fine width (rows likewise),
// taps clamped to the fine block.
int refReduce(const uint8_t* fine, int32_t pitch, int32_t wr, int32_t hr, int32_t dx, int32_t dy, const SLDRect& r,
              int32_t X, int32_t Y)
{
    // Works out one direction for coarse index i: fills the tap positions, counted from the coarse
    // origin, and their weights, and returns how many there are.
    auto taps = [](int32_t i, int32_t first, int32_t end, int32_t size, int32_t off, int32_t* t, int32_t* w) {
        // Coarse column 0 drops the tap to its left even when `off` leaves fine samples there:
        // with dx = 2 it reads block columns 2 and 3, not column 1.
        if ((i == 0 && first == 0) || 2 * i - 1 + off < 0) {
            t[0] = 2 * i; t[1] = 2 * i + 1; w[0] = w[1] = 1;
            return 2;
        }
        // The last column drops its right tap, but only when the rectangle reaches the end of the
        // block. With a size of 40 and an end of 20, column 19 uses taps 37 and 38; with an end of
        // 19, 38 is below 40 and column 18 keeps three taps.
        if (i == end - 1 && 2 * end >= size) {
            t[0] = 2 * i - 1; t[1] = 2 * i; w[0] = w[1] = 1;
            return 2;
        }
        t[0] = 2 * i - 1; t[1] = 2 * i; t[2] = 2 * i + 1; w[0] = 1; w[1] = 2; w[2] = 1;
        return 3;
    };
    int32_t tx[3], wx[3], ty[3], wy[3];
    const int nx = taps(X, r.left, r.right, wr, dx, tx, wx);
    const int ny = taps(Y, r.top, r.bottom, hr, dy, ty, wy);
    int sum = 0, total = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // Taps count from the coarse origin and may go down to -dx; adding dx turns them into
            // block columns. The clamp matters when only one sample is left, where tap 1 falls
            // back on sample 0.
            const int fx = std::clamp(tx[i], -dx, wr - 1) + dx;
            const int fy = std::clamp(ty[j], -dy, hr - 1) + dy;
            sum += wx[i] * wy[j] * fine[fy * pitch + fx];
            total += wx[i] * wy[j];
        }
    // The weights add up to 16 inside, 8 along an edge and 4 in a corner, so the sum is divided by
    // the total in use, rounded to nearest.
    return (sum + total / 2) / total;
}

// The prediction of fine (u, v) from the coarse block: `rounded` for the
// expand kernel, truncating for analysis and synthesis; neighbours past the
// coarse block's last column or row are the sample itself.
int refPredict(const uint8_t* c, int32_t pitch, int32_t cw, int32_t ch, int32_t u, int32_t v, bool rounded)
{
    const int X = std::min(u / 2, cw - 1), Y = std::min(v / 2, ch - 1);
    // An even position needs no neighbour, so it uses its own column twice. An odd one takes the
    // next column, held at the last, where the average becomes the sample itself.
    const int X1 = (u % 2) ? std::min(X + 1, cw - 1) : X;
    const int Y1 = (v % 2) ? std::min(Y + 1, ch - 1) : Y;
    const int a = c[Y * pitch + X], b = c[Y * pitch + X1], d = c[Y1 * pitch + X], e = c[Y1 * pitch + X1];
    if (rounded) {
        if (u % 2 == 0 && v % 2 == 0)
            return a;
        if (v % 2 == 0)
            return (a + b + 1) / 2;
        if (u % 2 == 0)
            return (a + d + 1) / 2;
        return (a + b + d + e + 2) / 4;
    }
    if (u % 2 == 0 && v % 2 == 0)
        return a;
    if (v % 2 == 0)
        return (a + b) / 2;
    if (u % 2 == 0)
        return (a + d) / 2;
    // The order of halving is part of the rule: first down each column, then across. With a = 1, b
    // = 3 and d = e = 0 it is 0 and 1, then 0, while dividing the sum 4 by 4 would give 1.
    return ((a + d) / 2 + (b + e) / 2) / 2;
}

struct KernelCase
{
    int32_t fw, fh;      // fine block
    int32_t dx, dy;      // fine position of coarse (0, 0)
    int32_t finePad, coarsePad;  // pitch minus width
};

// Random blocks, odd and even sizes, coarse origins on even and odd fine
// positions, word-aligned and unaligned buffers, and rectangles that start
// and end anywhere (odd rows and columns included): the word form, the
// bytewise form, the dispatching entry point and the rule agree.
TEST(NamedKernels, PyramidKernelFormsAgreeWithTheirRules)
{
    // Word-aligned pitches on both sides in the first, second, fifth,
    // seventh and eighth cases (the word form's own rows and columns).
    const KernelCase cases[] = {{40, 36, 0, 0, 0, 0}, {41, 37, 1, 1, 3, 0},  {64, 20, 2, 3, 4, 1},
                                {23, 9, 3, 0, 1, 0},  {17, 33, 0, 2, 7, 3},  {9, 5, 1, 0, 0, 0},
                                {100, 12, 4, 1, 0, 0}, {49, 21, 1, 3, 3, 0}};
    std::mt19937 rng(37);
    for (const KernelCase& k : cases)
        for (int fineAlign = 0; fineAlign < 4; ++fineAlign)
            for (int coarseAlign : {0, fineAlign ^ 1}) {
                SCOPED_TRACE(testing::Message() << k.fw << "x" << k.fh << " d " << k.dx << "," << k.dy << " pad "
                                                << k.finePad << "/" << k.coarsePad << " align " << fineAlign << "/"
                                                << coarseAlign);
                // The part of the fine block from the coarse origin on. For the 41 x 37 case at 1,
                // 1 it is 40 x 36, and the coarse block is 20 x 18; an odd rest rounds up.
                const int32_t wr = k.fw - k.dx, hr = k.fh - k.dy;
                const int32_t cw = (wr + 1) / 2, ch = (hr + 1) / 2;
                for (int trial = 0; trial < 6; ++trial) {
                    // Coarse rectangle inside [0, cw) x [0, ch), fine rectangle
                    // inside the predicted part of the fine block.
                    std::uniform_int_distribution<int> cx(0, cw - 1), cy(0, ch - 1);
                    // a and b are columns, c and d rows, drawn in any order. Sorting them and
                    // adding 1 to the larger makes a half-open rectangle that holds at least one
                    // sample.
                    int a = cx(rng), b = cx(rng), c = cy(rng), d = cy(rng);
                    // The first trial takes the full rectangle, so the edge rules at all four
                    // sides are met in every case and not left to chance.
                    if (trial == 0) {
                        a = 0; b = cw - 1; c = 0; d = ch - 1;
                    }
                    const SLDRect cr{std::min(a, b), std::min(c, d), std::max(a, b) + 1, std::max(c, d) + 1};
                    std::uniform_int_distribution<int> fx(k.dx, k.fw - 1), fy(k.dy, k.fh - 1);
                    // The fine rectangle starts no earlier than dx, dy, because refPredict takes
                    // positions from the coarse origin on and would get negative ones before it.
                    a = fx(rng); b = fx(rng); c = fy(rng); d = fy(rng);
                    if (trial == 0) {
                        a = k.dx; b = k.fw - 1; c = k.dy; d = k.fh - 1;
                    }
                    const SLDRect fr{std::min(a, b), std::min(c, d), std::max(a, b) + 1, std::max(c, d) + 1};

                    KernelBuffers buf(rng, k.fw, k.fh, cw, ch, fineAlign, coarseAlign, k.finePad, k.coarsePad);
                    // The copies include the padding at the end of each row, so the comparisons
                    // also fail when a kernel writes beside its rectangle.
                    const std::vector<uint8_t> fineCopy(buf.fine, buf.fine + buf.finePitch * k.fh);
                    const std::vector<uint8_t> coarseCopy(buf.coarse, buf.coarse + buf.coarsePitch * ch);
                    auto fineNow = [&] { return std::vector<uint8_t>(buf.fine, buf.fine + buf.finePitch * k.fh); };
                    auto coarseNow = [&] {
                        return std::vector<uint8_t>(buf.coarse, buf.coarse + buf.coarsePitch * ch);
                    };
                    // Every kernel writes into one of these buffers, so both are put back before
                    // the next form runs; otherwise it would start from the previous form's
                    // output.
                    auto restore = [&] {
                        std::copy(fineCopy.begin(), fineCopy.end(), buf.fine);
                        std::copy(coarseCopy.begin(), coarseCopy.end(), buf.coarse);
                    };

                    // Reduce.
                    std::vector<uint8_t> expect = coarseCopy;
                    // The reference gets the same rectangle as the kernels, since refReduce picks
                    // its edge taps by where the rectangle starts and ends.
                    for (int Y = cr.top; Y < cr.bottom; ++Y)
                        for (int X = cr.left; X < cr.right; ++X)
                            expect[Y * buf.coarsePitch + X] = static_cast<uint8_t>(
                                refReduce(buf.fine, buf.finePitch, wr, hr, k.dx, k.dy, cr, X, Y));
                    SLDReduceBlock_U8_Arm(buf.fine, buf.finePitch, k.fw, k.fh, buf.coarse, buf.coarsePitch, k.dx, k.dy,
                                          cr.left, cr.top, cr.right, cr.bottom);
                    ASSERT_EQ(coarseNow(), expect) << "reduce, word form";
                    restore();
                    SLDReduceBlock_U8_C(buf.fine, buf.finePitch, k.fw, k.fh, buf.coarse, buf.coarsePitch, k.dx, k.dy,
                                        cr.left, cr.top, cr.right, cr.bottom);
                    ASSERT_EQ(coarseNow(), expect) << "reduce, bytewise form";
                    restore();
                    SLDReduceBlock(buf.fine, buf.finePitch, k.fw, k.fh, SLD_SAMPLE_U8, buf.coarse, buf.coarsePitch,
                                   SLD_SAMPLE_U8, k.dx, k.dy, cr.left, cr.top, cr.right, cr.bottom);
                    ASSERT_EQ(coarseNow(), expect) << "reduce";
                    restore();

                    // Expand, analysis, synthesis over the fine rectangle.
                    for (int kind = 0; kind < 3; ++kind) {
                        // Starts from the original samples and not from zeros: outside the
                        // rectangle nothing may change, and inside it analysis and synthesis need
                        // the old value as their input.
                        expect = fineCopy;
                        for (int y = fr.top; y < fr.bottom; ++y)
                            for (int x = fr.left; x < fr.right; ++x) {
                                const int p = refPredict(buf.coarse, buf.coarsePitch, cw, ch, x - k.dx, y - k.dy,
                                                         kind == 0);
                                // Holds the old fine sample until the branch below replaces it.
                                // Analysis stores the clamped difference: 200 - 90 gives 110, but
                                // 250 - 50 gives 127. Synthesis reads the same byte as a signed
                                // detail and adds the prediction.
                                uint8_t& e = expect[y * buf.finePitch + x];
                                if (kind == 0)
                                    e = static_cast<uint8_t>(p);
                                else if (kind == 1)
                                    e = static_cast<uint8_t>(static_cast<int8_t>(clampTo(e - p, -128, 127)));
                                else
                                    e = static_cast<uint8_t>(clampTo(static_cast<int8_t>(e) + p, 0, 255));
                            }
                        using Form = void (*)(uint8_t*, int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t,
                                              int32_t, int32_t, int32_t, int32_t, int32_t);
                        Form forms[2];
                        if (kind == 0) {
                            // The expand kernels take the coarse block first and the fine block
                            // second. The wrapper swaps them, so all three kinds can be called
                            // through one signature; w and h are the size of the coarse block.
                            forms[0] = [](uint8_t* f, int32_t fp, const uint8_t* c, int32_t cp, int32_t w, int32_t h,
                                          int32_t dx, int32_t dy, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
                                SLDExpandBlock_U8_Arm(c, cp, w, h, f, fp, dx, dy, x0, y0, x1, y1);
                            };
                            forms[1] = [](uint8_t* f, int32_t fp, const uint8_t* c, int32_t cp, int32_t w, int32_t h,
                                          int32_t dx, int32_t dy, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
                                SLDExpandBlock_U8_C(c, cp, w, h, f, fp, dx, dy, x0, y0, x1, y1);
                            };
                        } else if (kind == 1) {
                            forms[0] = SLDAnalysisBlock_U8_Arm;
                            forms[1] = SLDAnalysisBlock_U8_C;
                        } else {
                            forms[0] = SLDSynthesisBlock_U8_Arm;
                            forms[1] = SLDSynthesisBlock_U8_C;
                        }
                        for (int form = 0; form < 2; ++form) {
                            forms[form](buf.fine, buf.finePitch, buf.coarse, buf.coarsePitch, cw, ch, k.dx, k.dy,
                                        fr.left, fr.top, fr.right, fr.bottom);
                            ASSERT_EQ(fineNow(), expect) << "kind " << kind << (form ? " bytewise" : " word");
                            // For analysis and synthesis the fine block is input and output at
                            // once, so a second form without this step would work on details
                            // instead of samples.
                            restore();
                        }
                        if (kind == 0)
                            SLDExpandBlock(buf.coarse, buf.coarsePitch, cw, ch, SLD_SAMPLE_U8, buf.fine, buf.finePitch,
                                           k.dx, k.dy, fr.left, fr.top, fr.right, fr.bottom);
                        else if (kind == 1)
                            SLDAnalysisBlock(buf.fine, buf.finePitch, buf.coarse, buf.coarsePitch, cw, ch,
                                             SLD_SAMPLE_U8, k.dx, k.dy, fr.left, fr.top, fr.right, fr.bottom);
                        else
                            SLDSynthesisBlock(buf.fine, buf.finePitch, buf.coarse, buf.coarsePitch, cw, ch,
                                              SLD_SAMPLE_U8, k.dx, k.dy, fr.left, fr.top, fr.right, fr.bottom);
                        ASSERT_EQ(fineNow(), expect) << "kind " << kind << " entry point";
                        restore();
                    }
                }
            }
}

// In place, analysis then synthesis over a word-aligned block gives back the
// fine samples wherever no detail saturated.
TEST(NamedKernels, WordFormAnalysisAndSynthesisAreInverses)
{
    std::mt19937 rng(43);
    // Fine 64 x 32 over coarse 32 x 16, both aligned and without padding, so that whole rows are
    // made of aligned words.
    KernelBuffers buf(rng, 64, 32, 32, 16, 0, 0, 0, 0);
    // A smooth coarse level keeps every detail inside -128..127.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            buf.coarse[y * 32 + x] = static_cast<uint8_t>(100 + x + y);
    for (int i = 0; i < 64 * 32; ++i) {
        const int base = buf.coarse[(i / 64 / 2) * 32 + (i % 64) / 2];
        // The coarse level rises by 1 per sample, so the truncated averages equal `base` and the
        // details are just the random part, -30 to 30. The fine samples lie between 70 and 176, so
        // the cast does not wrap.
        buf.fine[i] = static_cast<uint8_t>(base + static_cast<int>(rng() % 61) - 30);
    }
    const std::vector<uint8_t> before(buf.fine, buf.fine + 64 * 32);
    SLDAnalysisBlock_U8_Arm(buf.fine, 64, buf.coarse, 32, 32, 16, 0, 0, 0, 0, 64, 32);
    // Without this check, two kernels that did nothing would pass the comparison at the end.
    EXPECT_NE(std::vector<uint8_t>(buf.fine, buf.fine + 64 * 32), before);
    // Synthesis must see the same coarse block as analysis did, since it adds back the prediction
    // that analysis took away; the details lie in the fine block itself.
    SLDSynthesisBlock_U8_Arm(buf.fine, 64, buf.coarse, 32, 32, 16, 0, 0, 0, 0, 64, 32);
    EXPECT_EQ(std::vector<uint8_t>(buf.fine, buf.fine + 64 * 32), before);
}

} // namespace
