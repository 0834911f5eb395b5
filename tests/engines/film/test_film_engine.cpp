// The film-look engine over the generated film table: the table's layout and
// telling values, the look-up, grain and composition, the refusals, and
// equal bytes for equal settings.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "engines/film/PXFilmEngine.h"

namespace {

// The file is read on the first call and then kept for the whole run, so pointers handed out by
// lutRecord and grainRecord stay valid. A file that cannot be opened gives an empty vector, which
// the size assertion in the layout test catches.
const std::vector<uint8_t>& filmTable()
{
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(PX_FILM_TABLE_FILE, std::ios::binary);
        // Binary mode and the stream-buffer iterators keep every byte as it is; a formatted
        // istream_iterator would skip bytes that look like white space.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// A picture of three bytes a pixel, in the order blue, green, red. Each row carries four extra
// bytes, so code that took width * 3 for the row distance would drift by four bytes a row and fail
// the comparisons.
struct Image
{
    int width, height, step;
    std::vector<uint8_t> bytes;
    // The vector's size uses step, which works because step is declared before bytes and is
    // therefore initialised first. The zero fill also covers the row padding, so comparing whole
    // vectors checks the padding too.
    Image(int w, int h) : width(w), height(h), step(w * 3 + 4), bytes(size_t(step) * h, 0) {}
    uint8_t* pixel(int x, int y) { return bytes.data() + size_t(y) * step + size_t(x) * 3; }
    void fill(uint8_t b, uint8_t g, uint8_t r)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = pixel(x, y);
                p[0] = b, p[1] = g, p[2] = r;
            }
    }
};

// A photo-like test card: smooth colour ramps with a few hard edges.
Image card(int w, int h)
{
    // Blue climbs from 0 to 255 across the columns, green does so down the rows, and red
    // alternates between 40 and 200 in 16-pixel squares. The max with 1 keeps a picture one pixel
    // wide or high from dividing by zero.
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.pixel(x, y);
            p[0] = uint8_t(x * 255 / std::max(1, w - 1));
            p[1] = uint8_t(y * 255 / std::max(1, h - 1));
            p[2] = uint8_t(((x / 16 + y / 16) % 2) ? 200 : 40);
        }
    return image;
}

// One render as the filter controller makes it. Returns the convet code.
int render(const Image& src, Image& dst, int type, int model, int grain, const std::vector<uint8_t>* table = &filmTable())
{
    // A null table pointer reaches the engine as null data of length 0. The setters' return codes
    // are dropped here, so callers learn of a failure from convet's code alone.
    PXFilmEngine engine(table ? table->data() : nullptr, table ? long(table->size()) : 0);
    engine.startFilm(const_cast<uint8_t*>(src.bytes.data()), src.width, src.height, src.step, 0);
    engine.applyFilmEffectType(FilmEffectType(type));
    engine.applyFilmEffectModel(FilmEffectModel(model));
    engine.applyFilmGrainModel(FilmGrainModel(grain));
    return engine.convet(dst.bytes.data(), dst.width, dst.height, dst.step);
}

// Renders a flat patch without grain and returns one output pixel as blue, green, red. The pixel
// comes from the second row, so a wrong row distance would show. EXPECT is used because ASSERT
// needs a function that returns void.
std::vector<uint8_t> pixelOf(int type, int model, uint8_t b, uint8_t g, uint8_t r)
{
    Image src(3, 2), dst(3, 2);
    src.fill(b, g, r);
    EXPECT_EQ(render(src, dst, type, model, 0), 0);
    return {dst.pixel(1, 1)[0], dst.pixel(1, 1)[1], dst.pixel(1, 1)[2]};
}

// Records count from 0 while the settings count from 1: effect model m is record m - 1, contrast
// type 1 is record 28, saturation type 3 is record 34 and special type 7 is record 42. The index
// is not checked against the table's end.
const uint8_t* lutRecord(int record)
{
    return filmTable().data() + size_t(record) * LK_LUT_BYTES;
}

// The grain records follow the look-up records without a gap: 43 * 14739 = 633777 is where they
// begin.
const uint8_t* grainRecord(int record)
{
    return filmTable().data() + LK_GRAIN_OFFSET + size_t(record) * LK_GRAIN_BYTES;
}

TEST(FilmTable, SizeLayoutAndTellingValues)
{
    // 43 look-up records and 23 grain records: 43 * 14739 + 23 * 12288 = 916401. ASSERT ends the
    // test here, because the checks below read through raw pointers that a shorter table would not
    // cover.
    ASSERT_EQ(filmTable().size(), size_t(916401));
    // 17 nodes on each of three axes give 4913 nodes, and three planes of them give 14739 bytes.
    EXPECT_EQ(LK_LUT_BYTES, 14739);
    // 16 cells on each of three axes give 4096 cells, with three bytes each.
    EXPECT_EQ(LK_GRAIN_BYTES, 12288);
    EXPECT_EQ(LK_GRAIN_OFFSET, 633777);
    // The black-and-white films hold one value in all three planes.
    for (int record = 17; record <= 25; ++record) {
        const uint8_t* t = lutRecord(record);
        EXPECT_TRUE(std::equal(t, t + LK_LUT_NODES, t + LK_LUT_NODES)) << record;
        EXPECT_TRUE(std::equal(t, t + LK_LUT_NODES, t + 2 * LK_LUT_NODES)) << record;
    }
    // The colour records do not.
    for (int record : {0, 26, 27, 36})
        EXPECT_FALSE(std::equal(lutRecord(record), lutRecord(record) + LK_LUT_NODES, lutRecord(record) + LK_LUT_NODES))
            << record;
    // The node at index 8 on all three axes, 2456. Red has the stride 289, green 17 and blue 1.
    // Byte 128 is exactly 8 * 16, so a render of mid grey must return these node values without
    // interpolation.
    const int grey = 8 * 289 + 8 * 17 + 8;
    const uint8_t* bw = lutRecord(17);
    EXPECT_EQ(bw[grey], 127);
    const uint8_t* chill = lutRecord(27);
    EXPECT_EQ(chill[grey], 187);
    // A look-up record is planar: the same node sits LK_LUT_NODES bytes further on in each
    // following plane, and the planes come in the pixel's byte order, blue first.
    EXPECT_EQ(chill[LK_LUT_NODES + grey], 140);
    EXPECT_EQ(chill[2 * LK_LUT_NODES + grey], 78);
    const uint8_t* g = grainRecord(12);
    // Grain records are interleaved, unlike the look-up records: the three bytes of a cell lie
    // together, hence the factor 3. Cell 8, 8, 8 starts at byte 6552 and the last cell, 4095, at
    // byte 12285.
    const int mid = 3 * (8 * 256 + 8 * 16 + 8), white = 3 * 4095;
    EXPECT_EQ(std::vector<int>(g, g + 3), (std::vector<int>{73, 73, 73}));
    EXPECT_EQ(std::vector<int>(g + mid, g + mid + 3), (std::vector<int>{214, 214, 215}));
    EXPECT_EQ(std::vector<int>(g + white, g + white + 3), (std::vector<int>{59, 59, 59}));
}

TEST(FilmEngine, LookAnchorsOfTheShippedTable)
{
    EXPECT_EQ(pixelOf(3, 18, 128, 128, 128), (std::vector<uint8_t>{127, 127, 127}));
    // An input with three different channels must still come out grey, since the three planes of
    // record 17 are equal.
    EXPECT_EQ(pixelOf(3, 18, 200, 100, 50), (std::vector<uint8_t>{123, 123, 123}));
    EXPECT_EQ(pixelOf(4, 28, 128, 128, 128), (std::vector<uint8_t>{187, 140, 78}));
    // Byte 255 lies at 15 15/16 in node units, so the last node is approached but not reached and
    // white can come out just below the node's own value.
    EXPECT_EQ(pixelOf(4, 28, 255, 255, 255), (std::vector<uint8_t>{254, 254, 254}));
    // Black uses node 0 alone.
    const uint8_t* chill = lutRecord(27);
    EXPECT_EQ(pixelOf(4, 28, 0, 0, 0), (std::vector<uint8_t>{chill[0], chill[LK_LUT_NODES], chill[2 * LK_LUT_NODES]}));
    // Type 3 with model 26 is a black-and-white film: equal bytes.
    const std::vector<uint8_t> p = pixelOf(3, 26, 30, 160, 220);
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
}

TEST(FilmEngine, LookupInterpolatesBetweenNodes)
{
    // A table whose every plane holds 16 * (r index) at each node, capped at
    // 255: red 255 lies between nodes 15 (240) and 16 (255) at 15/16.
    std::vector<uint8_t> lut(LK_LUT_BYTES);
    // The cap matters at index 16, where 16 * 16 = 256 would wrap to 0 in a byte. As the values
    // depend on red alone, blue and green must have no effect on the result.
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                for (int plane = 0; plane < 3; ++plane)
                    lut[plane * LK_LUT_NODES + r * 289 + g * 17 + b] = uint8_t(std::min(16 * r, 255));
    uint8_t out[3];
    // The colour goes in as blue, green, red, so the varying red is the last of the three
    // arguments.
    lkLookup(lut.data(), 0, 0, 255, out);
    // The division truncates: 4065 / 16 = 254.06 gives 254.
    EXPECT_EQ(out[0], (240 * 1 + 255 * 15) / 16); // 254
    lkLookup(lut.data(), 77, 200, 0, out);
    EXPECT_EQ(out[2], 0);
    lkLookup(lut.data(), 0, 0, 100, out); // node 6 at 4/16: (96 * 12 + 112 * 4) / 16
    EXPECT_EQ(out[1], 100);

    // A render's look-up over a whole image is the pixel-by-pixel one, for
    // colours of every fraction and of the top cells.
    Image src(256, 256), dst(256, 256);
    // A linear congruential step in unsigned arithmetic, which wraps modulo 2^32 by definition.
    // The pixel takes the top byte because the low bits of such a generator repeat after short
    // periods.
    uint32_t seed = 7;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = src.pixel(x, y);
            // Blue and green together run through all 65536 pairs, so each fraction and each cell
            // on these two axes is met; red is scattered over them.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(seed >> 24);
        }
    for (int model : {1, 15, 27, 28}) {
        ASSERT_EQ(render(src, dst, 4, model, 0), 0);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const uint8_t* p = src.pixel(x, y);
                lkLookup(lutRecord(model - 1), p[0], p[1], p[2], out);
                // ASSERT stops at the first wrong pixel; EXPECT could print a message for each of
                // 65536 pixels.
                ASSERT_EQ(std::memcmp(out, dst.pixel(x, y), 3), 0) << model << " at " << x << "," << y;
            }
    }
}

// The length has to match exactly: one byte less, one byte more and a null pointer with the right
// length are all parameter errors.
TEST(FilmEngine, RefusesTablesOfTheWrongLength)
{
    std::vector<uint8_t> shorter(filmTable().begin(), filmTable().end() - 1);
    std::vector<uint8_t> longer = filmTable();
    longer.push_back(0);
    LKFilmTableRef table;
    EXPECT_EQ(lkLoadFilmTable(shorter.data(), long(shorter.size()), &table), LK_ERR_PARAM);
    EXPECT_EQ(lkLoadFilmTable(longer.data(), long(longer.size()), &table), LK_ERR_PARAM);
    EXPECT_EQ(lkLoadFilmTable(nullptr, 916401, &table), LK_ERR_PARAM);
    // A refused load leaves the reference empty, so after three failures it still tests false.
    EXPECT_FALSE(table);
    EXPECT_EQ(ExecuteLKEngine(shorter.data(), int(shorter.size())), LK_ERR_PARAM);
    EXPECT_EQ(ExecuteLKEngine(filmTable().data(), int(filmTable().size())), LK_OK);
    // Drops the process-wide table loaded just above, so that it does not stay behind for the
    // tests that follow.
    EXPECT_EQ(FinishLKEngine(), LK_OK);
}

TEST(FilmEngine, WithoutATableTheRenderFailsAndWritesNothing)
{
    const Image src = card(40, 30);
    const std::vector<uint8_t> shorter(filmTable().begin(), filmTable().begin() + 916400);
    // The cast gives both list entries one type, which the braced list needs in order to be
    // deduced.
    for (const std::vector<uint8_t>* table : {static_cast<const std::vector<uint8_t>*>(nullptr), &shorter}) {
        PXFilmEngine engine(table ? table->data() : nullptr, table ? long(table->size()) : 0);
        // The constructor reports nothing itself; the refusal of the table is kept as a status.
        // The later render fails with a different code, LK_ERR_NO_TABLE.
        EXPECT_EQ(engine.tableStatus(), LK_ERR_PARAM);
        // A look alone, a look with grain, and grain alone: each of the three needs data from the
        // table.
        for (auto [type, model, grain] : {std::tuple{4, 28, 0}, std::tuple{3, 18, 13}, std::tuple{3, 0, 13}}) {
            Image dst(40, 30);
            // The value 9 goes into the row padding as well, so the check below proves that not
            // one byte of the destination was written.
            std::fill(dst.bytes.begin(), dst.bytes.end(), 9);
            EXPECT_EQ(render(src, dst, type, model, grain, table), LK_ERR_NO_TABLE) << model << " " << grain;
            EXPECT_TRUE(std::all_of(dst.bytes.begin(), dst.bytes.end(), [](uint8_t v) { return v == 9; }));
        }
    }
    // A plain copy needs no table.
    Image dst(40, 30);
    EXPECT_EQ(render(src, dst, 3, 0, 0, nullptr), LK_OK);
    EXPECT_EQ(dst.bytes, src.bytes);
}

TEST(FilmEngine, SettersKeepTheirRanges)
{
    const Image src = card(20, 10);
    Image dst(20, 10);
    PXFilmEngine engine(filmTable().data(), long(filmTable().size()));
    engine.startFilm(const_cast<uint8_t*>(src.bytes.data()), src.width, src.height, src.step, 0);
    // Type 0 is accepted. The refused values that follow each lie one past the end of their range:
    // 28 effect models, 23 grain models, 4 contrast types and 7 special types.
    EXPECT_EQ(engine.applyFilmEffectType(FilmEffectType(0)), 0);
    EXPECT_EQ(engine.applyFilmEffectModel(FilmEffectModel(29)), LK_ERR_ARGUMENT); // copies no record
    EXPECT_EQ(engine.applyFilmGrainModel(FilmGrainModel(24)), LK_ERR_ARGUMENT);
    EXPECT_EQ(engine.applyFilmContrastType(FilmContrastType(5)), LK_ERR_ARGUMENT);
    EXPECT_EQ(engine.applyFilmSpecialType(FilmSpecialType(8)), LK_ERR_ARGUMENT);
    EXPECT_EQ(engine.convet(dst.bytes.data(), dst.width, dst.height, dst.step), 0);
    EXPECT_EQ(dst.bytes, src.bytes); // nothing was set
    // A destination of another shape is refused, not overrun.
    Image other(20, 9);
    // Only the height differs, 9 against 10; both sides of the picture have to match the source.
    EXPECT_EQ(engine.convet(other.bytes.data(), other.width, other.height, other.step), LK_ERR_ARGUMENT);
}

// The record types are the table's own layout.
TEST(FilmTable, RecordsAndTheirPlainPasses)
{
    // The record sizes equal the distances between records in the table, so the types contain no
    // padding.
    EXPECT_EQ(sizeof(FilmLUT), 14739u);
    EXPECT_EQ(sizeof(FilmGrainTable), 12288u);
    // An identity lattice (node value = its coordinate x 17, clamped) keeps
    // every pixel whose bytes are multiples of 16 below 256.
    FilmLUT identity{};
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b) {
                // The same node order as in the table. Plane 0 takes its value from the blue
                // index, plane 1 from green and plane 2 from red, which maps each channel to
                // itself.
                const int n = r * 289 + g * 17 + b;
                identity.plane[0][n] = uint8_t(std::min(b * 16, 255));
                identity.plane[1][n] = uint8_t(std::min(g * 16, 255));
                identity.plane[2][n] = uint8_t(std::min(r * 16, 255));
            }
    // Each byte sits exactly on a node, for example 240 on node 15, so the weights of the
    // neighbouring nodes are zero and no rounding can disturb the comparison.
    std::vector<uint8_t> pixels = {0, 16, 32, 48, 64, 80, 160, 176, 240};
    const std::vector<uint8_t> before = pixels;
    lkPhotoFilmCombine(&identity.plane[0][0], pixels.data(), 3, 1, 9);
    EXPECT_EQ(pixels, before);
    // Rows reversed in place: 3 rows of 2 bytes.
    std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6};
    // The arguments are the row count and the bytes per row. With an odd count the middle row
    // stays where it is.
    lkReorderImage(rows.data(), 3, 2);
    EXPECT_EQ(rows, (std::vector<uint8_t>{5, 6, 3, 4, 1, 2}));
}

TEST(FilmEngine, RowOrderAndFlag)
{
    const Image src = card(16, 9);
    Image dst(16, 9);
    EXPECT_EQ(render(src, dst, 3, 0, 0), 0);
    EXPECT_EQ(dst.bytes, src.bytes); // flag 0: the source's own order
    PXFilmEngine engine(filmTable().data(), long(filmTable().size()));
    engine.startFilm(const_cast<uint8_t*>(src.bytes.data()), src.width, src.height, src.step, 1);
    ASSERT_EQ(engine.convet(dst.bytes.data(), dst.width, dst.height, dst.step), 0);
    // With flag 1 the rows come out bottom first: row 0 must equal source row 8, and row 4 itself.
    // The comparison spans the whole step, so the padding is moved along with the pixels.
    for (int y = 0; y < src.height; ++y)
        EXPECT_EQ(std::memcmp(dst.bytes.data() + size_t(y) * dst.step,
                              src.bytes.data() + size_t(src.height - 1 - y) * src.step, size_t(src.step)), 0);
}

TEST(FilmEngine, EqualSettingsGiveEqualBytesAndEnginesDoNotInterfere)
{
    const Image src = card(480, 320);
    // Pairs effect models 18 to 26 with grain models 13 to 21, so each of the nine renders goes
    // through both the look-up and the grain.
    for (int k = 0; k <= 8; ++k) {
        Image a(480, 320), b(480, 320);
        ASSERT_EQ(render(src, a, 3, 18 + k, 13 + k), 0);
        ASSERT_EQ(render(src, b, 3, 18 + k, 13 + k), 0);
        EXPECT_EQ(a.bytes, b.bytes) << k;
        // Without this check, an engine that merely copied the source would pass the equality
        // above.
        EXPECT_NE(a.bytes, src.bytes) << k;
    }
    // Two engines alive at once, rendered interleaved, and the process-wide
    // table loaded and dropped in between: each gives what it gives alone.
    Image alone(480, 320), first(480, 320), second(480, 320);
    ASSERT_EQ(render(src, alone, 3, 20, 15), 0);
    // Both engines receive their table here, so dropping the process-wide one before the renders
    // must not affect them.
    PXFilmEngine one(filmTable().data(), long(filmTable().size()));
    PXFilmEngine two(filmTable().data(), long(filmTable().size()));
    one.startFilm(const_cast<uint8_t*>(src.bytes.data()), src.width, src.height, src.step, 0);
    two.startFilm(const_cast<uint8_t*>(src.bytes.data()), src.width, src.height, src.step, 0);
    for (PXFilmEngine* e : {&one, &two}) {
        e->applyFilmEffectType(FilmEffectType(3));
        e->applyFilmEffectModel(FilmEffectModel(20));
        e->applyFilmGrainModel(FilmGrainModel(15));
    }
    FinishLKEngine();
    // The engines render in the opposite order to their start. Random state shared between them
    // would change at least one result.
    ASSERT_EQ(two.convet(second.bytes.data(), 480, 320, second.step), 0);
    ASSERT_EQ(one.convet(first.bytes.data(), 480, 320, first.step), 0);
    EXPECT_EQ(first.bytes, alone.bytes);
    EXPECT_EQ(second.bytes, alone.bytes);
    // Rendering the same engine twice gives the same bytes too.
    ASSERT_EQ(one.convet(second.bytes.data(), 480, 320, second.step), 0);
    EXPECT_EQ(second.bytes, alone.bytes);
}

TEST(FilmEngine, GrainModelParameters)
{
    // The arguments are model, intensity and grain size.
    EXPECT_NEAR(lkGrainAmplitude(13, 100, 1.0), 7.4112, 1e-12);
    EXPECT_DOUBLE_EQ(lkGrainScale(13, 1.0), 1.25);
    EXPECT_DOUBLE_EQ(lkGrainScale(3, 1.0), 1.0);
    // A step of 0.1 in size adds 0.028 to the scale here, and these two sizes put it on either
    // side of 2.
    EXPECT_NEAR(lkGrainScale(10, 3.6), 1.978, 1e-12);
    EXPECT_NEAR(lkGrainScale(10, 3.7), 2.006, 1e-12);
    // Model 0 stands for no grain and 24 is past the last model; neither has parameters, so a
    // caller has to expect null.
    EXPECT_EQ(lkGrainModelParam(0), nullptr);
    EXPECT_EQ(lkGrainModelParam(24), nullptr);
    EXPECT_EQ(lkGrainModelParam(13)->colour, 0);
    EXPECT_EQ(lkGrainModelParam(1)->colour, 1);
    // These are the weights of the cubic B-spline. At whole offsets they add up to 1 (1/6 + 2/3 +
    // 1/6), so flat areas keep their level, but the centre weight is below 1, so the filter also
    // smooths.
    EXPECT_NEAR(CubicWeight(0), 2.0 / 3, 1e-12);
    EXPECT_NEAR(CubicWeight(1), 1.0 / 6, 1e-12);
    EXPECT_NEAR(CubicWeight(-1), 1.0 / 6, 1e-12);
    EXPECT_NEAR(CubicWeight(2), 0.0, 1e-12);
}

TEST(FilmEngine, NoiseImage)
{
    // Model 3 is not enlarged: a small image holds the start of the tile,
    // which a 300 x 200 image holds whole.
    std::vector<int16_t> small(100 * 100 * 3), tile(300 * 200 * 3);
    // The arguments after the buffer are width, height, model, intensity and size. The buffer
    // holds three signed values for each pixel.
    ASSERT_EQ(lkGenerateNoiseImage(small.data(), 100, 100, 3, 100, 1.0), 0);
    ASSERT_EQ(lkGenerateNoiseImage(tile.data(), 300, 200, 3, 100, 1.0), 0);
    // The two images have different widths, so the match is in storage order: the first 10000
    // pixels of the tile, not its top-left 100 x 100 square.
    EXPECT_TRUE(std::equal(small.begin(), small.end(), tile.begin()));
    // Colour grain differs between channels; model 13 is one value for all.
    bool differs = false;
    for (size_t i = 0; i < small.size(); i += 3)
        differs |= small[i] != small[i + 1];
    EXPECT_TRUE(differs);
    std::vector<int16_t> mono(50 * 40 * 3);
    ASSERT_EQ(lkGenerateNoiseImage(mono.data(), 50, 40, 13, 100, 1.0), 0);
    double sumSquares = 0;
    for (size_t i = 0; i < mono.size(); i += 3) {
        ASSERT_TRUE(mono[i] == mono[i + 1] && mono[i] == mono[i + 2]);
        sumSquares += double(mono[i]) * mono[i];
    }
    // Enlarged by 1.25 the spread stays near the amplitude (7.41).
    const double rms = std::sqrt(sumSquares / (mono.size() / 3));
    // Interpolation averages neighbouring values and so reduces the spread, which is why the lower
    // bound lies further from 7.41 than the upper one.
    EXPECT_GT(rms, 4.0);
    EXPECT_LT(rms, 8.5);
    // No grain: zeros. A scale below 1 is refused.
    std::vector<int16_t> none(10 * 10 * 3, 5);
    // The buffer starts out filled with 5, so the zeros must have been written by the call.
    EXPECT_EQ(lkGenerateNoiseImage(none.data(), 10, 10, 0, 100, 1.0), 0);
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](int16_t v) { return v == 0; }));
    LKRandom random(1);
    EXPECT_EQ(lkResampleByScaleBicubic(none.data(), 10, 10, 0.5, random), LK_ERR_ARGUMENT);
    // The bilinear form by hand: 3 x 1 pixels at scale 1.5 crop the first
    // two and spread them to u = 0, 0.5 and 1.17 (clamped to the last);
    // negative sums round toward minus infinity.
    std::vector<int16_t> row = {100, -101, 7, 300, 0, 7, 500, 0, 7};
    // Positions come from (x + 0.5) / 1.5 - 0.5, held within the cropped pixels. The middle pixel
    // lies halfway: (100 + 300) / 2 = 200, and (-101 + 0) / 2 = -50.5 becomes -51. The source
    // value 500 lies outside the crop and plays no part.
    EXPECT_EQ(lkResampleByScaleBicubic(row.data(), 3, 1, 1.5, random), 0);
    EXPECT_EQ(row, (std::vector<int16_t>{100, -101, 7, 200, -51, 7, 300, 0, 7}));
    // The two-tap form by its own name gives the same, and is also used
    // at scales the cubic form would take (here 2.5) when called alone.
    std::vector<int16_t> again = {100, -101, 7, 300, 0, 7, 500, 0, 7};
    // This generator has the seed of the first one and sees the same order of calls, a refused one
    // and then a valid one, so any random draws would agree.
    LKRandom same(1);
    EXPECT_EQ(lkResampleByScale(again.data(), 3, 1, 0.5, same), LK_ERR_ARGUMENT);
    EXPECT_EQ(lkResampleByScale(again.data(), 3, 1, 1.5, same), 0);
    EXPECT_EQ(again, row);
    std::vector<int16_t> wide = {0, 0, 0, 1024, 1024, 1024, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Equal seeds leave the interpolation itself as the reason for a difference between the two
    // outputs.
    LKRandom a(3), b(3);
    std::vector<int16_t> twoTaps = wide, fourTaps = wide;
    EXPECT_EQ(lkResampleByScale(twoTaps.data(), 5, 1, 2.5, a), 0);
    EXPECT_EQ(lkResampleByScaleBicubic(fourTaps.data(), 5, 1, 2.5, b), 0);
    EXPECT_NE(twoTaps, fourTaps);
    // The cubic form (model 10 at size 3.7) runs on a large enough image.
    std::vector<int16_t> cubic(400 * 300 * 3);
    EXPECT_EQ(lkGenerateNoiseImage(cubic.data(), 400, 300, 10, 100, 3.7), 0);
}

TEST(FilmEngine, GrainFollowsTheCellAmplitudes)
{
    // Grain alone (model 13) on flat patches: mid grey moves most, black
    // only upward and white only downward.
    Image src(300, 200), dst(300, 200);
    // Renders a flat patch of one level and returns the extremes of its first channel. The limits
    // start reversed, 255 for the lowest and 0 for the highest, so the first pixel replaces both.
    auto spread = [&](uint8_t v, int* lowest, int* highest) {
        src.fill(v, v, v);
        ASSERT_EQ(render(src, dst, 3, 0, 13), 0);
        *lowest = 255, *highest = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                *lowest = std::min<int>(*lowest, dst.pixel(x, y)[0]);
                *highest = std::max<int>(*highest, dst.pixel(x, y)[0]);
            }
    };
    int lo, hi;
    spread(128, &lo, &hi);
    EXPECT_LT(lo, 120);
    EXPECT_GT(hi, 136);
    const int greyRange = hi - lo;
    spread(0, &lo, &hi);
    // Grain below black has nowhere to go, so 0 stays the lowest level; white is the mirror case
    // with 255 as the highest.
    EXPECT_EQ(lo, 0);
    EXPECT_LT(hi - lo, greyRange);
    spread(255, &lo, &hi);
    EXPECT_EQ(hi, 255);
    // Without grain and without a model the picture is copied.
    const Image photo = card(64, 48);
    Image copy(64, 48);
    ASSERT_EQ(render(photo, copy, 3, 0, 0), 0);
    EXPECT_EQ(copy.bytes, photo.bytes);
}

TEST(FilmEngine, DefaultGrainSize)
{
    struct Case
    {
        int width, height, kind;
        double size;
    };
    // The longer side decides. For kind 0 the size is 1.0 up to 1487, then grows by 0.1 for each
    // full 64 pixels above 1424, with a ceiling of 10.0. Kind 1 counts steps of 86 from 1900 and
    // kind 2 steps of 142 from 3200, while kind 3 gives 1.0 even at 5000.
    const Case cases[] = {
        {1423, 800, 0, 1.0}, {1424, 800, 0, 1.0}, {800, 1487, 0, 1.0}, {1488, 10, 0, 1.1},
        {1424 + 64 * 5, 10, 0, 1.5}, {100000, 10, 0, 10.0}, {1899, 10, 1, 1.0}, {1900 + 86, 10, 1, 1.1},
        {3200 + 142 * 2, 10, 2, 1.2}, {5000, 5000, 3, 1.0},
    };
    for (const Case& c : cases) {
        // Starts at a value the function does not return here, so a result left unwritten would be
        // noticed.
        double size = -1;
        EXPECT_EQ(GetFilmDefaultGrainSize(&size, c.width, c.height, c.kind), 0);
        EXPECT_NEAR(size, c.size, 1e-12) << c.width << "x" << c.height << " kind " << c.kind;
    }
    Image src(1500, 4), dst(1500, 4);
    PXFilmEngine engine(filmTable().data(), long(filmTable().size()));
    engine.startFilm(src.bytes.data(), src.width, src.height, src.step, 0);
    // startFilm derives the size from the picture: 1500 - 1424 = 76 holds one full step of 64,
    // hence 1.1.
    EXPECT_NEAR(engine.engineParam().grainSize, 1.1, 1e-12);
    // These are recorded defaults. A render straight after startFilm still copies the picture, as
    // the setter and row-order tests show; the grain needs its setter to be called.
    EXPECT_EQ(engine.engineParam().grainModel, 1);
    EXPECT_EQ(engine.engineParam().grainIntensity, 100);
    double kind1 = 0;
    engine.getFilmDefaultGrainSize(&kind1);
    // The same 1500-pixel picture gives 1.0 here, not the 1.1 set by startFilm. That agrees with
    // kind 1, whose first step comes at 1986.
    EXPECT_EQ(kind1, 1.0);
}

TEST(FilmEngine, ContrastGammaAndComposition)
{
    uint8_t strong[256], soft[256];
    lkGammaTable(4, strong);
    lkGammaTable(1, soft);
    EXPECT_EQ(strong[64], 103);
    EXPECT_EQ(strong[127], 181);
    EXPECT_EQ(soft[127], 81);
    EXPECT_EQ(strong[1], 2);
    EXPECT_EQ(soft[1], 1);
    // Whatever the strength of the curve, both ends stay fixed, so pure black and pure white are
    // kept.
    for (const uint8_t* t : {strong, soft}) {
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(t[255], 255);
    }
    // Contrast type 1 alone: its table copied as it is, no gamma step.
    const Image src = card(40, 30);
    Image dst(40, 30);
    PXFilmEngine engine(filmTable().data(), long(filmTable().size()));
    engine.startFilm(const_cast<uint8_t*>(src.bytes.data()), src.width, src.height, src.step, 0);
    engine.applyFilmGrainModel(FilmGrainModel(0));
    ASSERT_EQ(engine.applyFilmContrastType(FilmContrastType(1)), 0);
    ASSERT_EQ(engine.convet(dst.bytes.data(), 40, 30, dst.step), 0);
    Image expected = src;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t* p = expected.pixel(x, y);
            // Writing the result over its own input works because the three colour bytes are
            // passed by value before the output is stored.
            lkLookup(lutRecord(28), p[0], p[1], p[2], p);
        }
    EXPECT_EQ(dst.bytes, expected.bytes);
    // Composition at the nodes: the second table after the first.
    std::vector<uint8_t> combined(lutRecord(27), lutRecord(27) + LK_LUT_BYTES);
    // The result replaces the first table. Each of its nodes holds the second table's look-up of
    // the first table's colour, so one pass through it stands for two; the test compares it at a
    // node, where no further interpolation takes part.
    lkCombineTwoTable(combined.data(), lutRecord(32));
    // Three different indices, red 5, green 9 and blue 12, so that swapped axes would lead to
    // another node.
    const int node = 5 * 289 + 9 * 17 + 12;
    uint8_t want[3];
    lkLookup(lutRecord(32), lutRecord(27)[node], lutRecord(27)[LK_LUT_NODES + node],
             lutRecord(27)[2 * LK_LUT_NODES + node], want);
    EXPECT_EQ(combined[node], want[0]);
    EXPECT_EQ(combined[LK_LUT_NODES + node], want[1]);
    EXPECT_EQ(combined[2 * LK_LUT_NODES + node], want[2]);
}

TEST(FilmEngine, SingleTablesAndTheOtherSettings)
{
    LKFilmImage image;
    // Bound to no table of its own, the picture depends on the process-wide one loaded further
    // down.
    ASSERT_EQ(lkBindFilmTable(&image, nullptr), 0);
    Image photo = card(30, 20);
    // No table copied yet: refused, the picture untouched.
    const std::vector<uint8_t> before = photo.bytes;
    EXPECT_EQ(lkPhotoFilmEffect(&image, photo.bytes.data(), 30, 20, photo.step), LK_ERR_NO_TABLE);
    EXPECT_EQ(photo.bytes, before);
    // With the process-wide table: each copy applied alone is its look-up.
    ASSERT_EQ(ExecuteLKEngine(filmTable().data(), int(filmTable().size())), 0);
    ASSERT_EQ(SetLKParamAsDefault(&image), 0);
    ASSERT_EQ(SetFilmEffectType(&image, 0), 0);
    ASSERT_EQ(SetFilmEffectModel(&image, 5), 0);
    ASSERT_EQ(SetFilmContrastType(&image, 2), 0);
    ASSERT_EQ(SetFilmSaturationType(&image, 3), 0);
    ASSERT_EQ(SetFilmSpecialType(&image, 7), 0);
    FinishLKEngine(); // the copies stay with the picture
    struct Case
    {
        // The four passes share one signature (picture, pixels, width, height, step), so one loop
        // can check them all against their records.
        int32_t (*apply)(LKFilmImage*, uint8_t*, int, int, int);
        int record;
    };
    for (const Case& c : {Case{lkPhotoFilmEffect, 4}, Case{lkPhotoFilmContrast, 29}, Case{lkPhotoFilmSaturation, 34},
                          Case{lkPhotoFilmSpecial, 42}}) {
        // Both pictures start from the untouched photo in each case, so the passes are tested one
        // at a time and do not build on each other.
        Image got = photo, want = photo;
        ASSERT_EQ(c.apply(&image, got.bytes.data(), 30, 20, got.step), 0) << c.record;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                lkLookup(lutRecord(c.record), want.pixel(x, y)[0], want.pixel(x, y)[1], want.pixel(x, y)[2],
                         want.pixel(x, y));
        EXPECT_EQ(got.bytes, want.bytes) << c.record;
    }
    // The brightness pass reads the contrast gamma table of the last render.
    ASSERT_EQ(SetLKImage(&image, photo.bytes.data(), 30, 20, photo.step, 1), 0);
    // This render has to come before the brightness pass, since it fills the gamma table for
    // contrast type 2. It succeeds without the process-wide table because the records were copied
    // earlier.
    ASSERT_EQ(ConvertLKImage(&image), 0);
    uint8_t gamma[256];
    lkGammaTable(2, gamma);
    Image bright = photo;
    ASSERT_EQ(lkPhotoBrightness(&image, bright.bytes.data(), 30, 20, bright.step), 0);
    EXPECT_EQ(bright.pixel(7, 3)[1], gamma[photo.pixel(7, 3)[1]]);
    EXPECT_EQ(SetFilmGrainIntensity(&image, 50), 0);
    EXPECT_EQ(SetFilmGrainSize(&image, 2.5), 0);
    EXPECT_EQ(DisposeLKImage(&image), 0);
    // Disposal clears the pointers as well, so the same variable can be given to SetLKImage again
    // below.
    EXPECT_EQ(image.param, nullptr);
    EXPECT_EQ(image.output, nullptr);
    EXPECT_EQ(SetLKImage(&image, nullptr, 30, 20, 90, 0), LK_ERR_ARGUMENT);
    // A row of 30 pixels needs 90 bytes, so a step of 80 would make the rows overlap.
    EXPECT_EQ(SetLKImage(&image, photo.bytes.data(), 30, 20, 80, 0), LK_ERR_ARGUMENT); // step below a row
    DisposeLKImage(&image);

    // Grain intensity and size through the wrapper change the grain; the
    // table's 23 grain records are all in reach.
    const Image src = card(200, 150);
    // The first render uses the defaults, intensity 100 and, at this picture size, grain size 1.0;
    // the second asks for 300 and 2.0.
    Image plain(200, 150), strong(200, 150);
    ASSERT_EQ(render(src, plain, 3, 0, 13), 0);
    PXFilmEngine engine(filmTable().data(), long(filmTable().size()));
    engine.startFilm(const_cast<uint8_t*>(src.bytes.data()), 200, 150, src.step, 0);
    EXPECT_EQ(engine.applyFilmGrainModel(FilmGrainModel(13)), 0);
    EXPECT_EQ(engine.applyFilmGrainIntensity(300), 0);
    EXPECT_EQ(engine.applyFilmGrainSize(2.0), 0);
    EXPECT_EQ(engine.applyFilmSaturationType(FilmSaturationType(1)), 0);
    ASSERT_EQ(engine.convet(strong.bytes.data(), 200, 150, strong.step), 0);
    EXPECT_NE(strong.bytes, plain.bytes);
    for (int grain = 1; grain <= 23; ++grain) {
        Image out(200, 150);
        EXPECT_EQ(render(src, out, 3, 0, grain), 0) << grain;
    }
    engine.finishFilm();
    // finishFilm gives up the picture but not the table, so the failure is an argument error, not
    // a missing table.
    EXPECT_EQ(engine.convet(strong.bytes.data(), 200, 150, strong.step), LK_ERR_ARGUMENT); // no picture
    engine.finishEngine();
    // After finishEngine the status says that there is no table, which differs from the parameter
    // error left by a table that was refused.
    EXPECT_EQ(engine.tableStatus(), LK_ERR_NO_TABLE);
    LKRandom random(5);
    for (int i = 0; i < 1000; ++i) {
        const double v = averagerand(random);
        ASSERT_TRUE(v >= -1.0 && v <= 1.0);
    }
}

TEST(FilmEngine, EngineParamRecord)
{
    // The record is allocated for the caller, who has to delete it.
    PXFilmEngineParam* p = PXFilmEngineParam::defaultEngineParam();
    EXPECT_TRUE(PXFilmEngineParam::isDefaultSettings(p));
    // Grain settings do not count: with another grain model and size the record still passes as
    // default, and it takes an effect model to change that.
    p->grainModel = 7;
    p->grainSize = 3;
    EXPECT_TRUE(PXFilmEngineParam::isDefaultSettings(p));
    p->effectModel = 18;
    EXPECT_FALSE(PXFilmEngineParam::isDefaultSettings(p));
    delete p;
    int16_t curve[256];
    lkInitTable(curve, 0);
    // Shape 0 gives 2 * 64 = 128 here. At 192 the check follows a circle of radius 256 at the
    // distance 2 * (192 - 128) = 128: the root of 49152 is 221.7, stored as 221.
    EXPECT_EQ(curve[64], 128);
    EXPECT_EQ(curve[192], int16_t(std::sqrt(65536.0 - 128.0 * 128.0)));
    lkInitTable(curve, 4);
    // Shape 4 gives 2 * (256 - 200) = 112 at this point, on a straight line down to the end
    // instead of the circle.
    EXPECT_EQ(curve[200], 112);
}

} // namespace
