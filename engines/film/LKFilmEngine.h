#pragma once

// The film-look engine's plain functions. A caller keeps one LKFilmImage per
// picture; every function that takes one allocates its parameters on first
// use. The film table (43 colour look-up records and 23 grain records, the
// layout below) is handed in as bytes: either bound to one picture
// (lkBindFilmTable, what PXFilmEngine does) or loaded process-wide with
// ExecuteLKEngine for callers of the plain functions; a picture reads its
// own table when it has one.
//
// Every function returns 0 for success or one of the LK_ERR codes.

#include <cstdint>
#include <memory>
#include <vector>

enum LKFilmError : int32_t {
    LK_OK = 0,
    LK_ERR_PARAM = -1,     // parameters not allocated, or a film table of the wrong length
    LK_ERR_MEMORY = -2,    // a buffer could not be allocated
    LK_ERR_NO_TABLE = -3,  // a setting needs a film table and none is loaded
    LK_ERR_ARGUMENT = -4,  // a value outside its range, a null or inconsistent image
};

// Film table layout.
enum : int32_t {
    LK_LUT_NODES = 17 * 17 * 17,                 // 4,913 lattice nodes
    LK_LUT_BYTES = 3 * LK_LUT_NODES,             // 14,739: planes blue, green, red
    LK_LUT_RECORDS = 43,
    LK_GRAIN_CELLS = 16 * 16 * 16,               // 4,096 cells
    LK_GRAIN_BYTES = 3 * LK_GRAIN_CELLS,         // 12,288: blue, green, red per cell
    LK_GRAIN_RECORDS = 23,
    LK_GRAIN_OFFSET = LK_LUT_RECORDS * LK_LUT_BYTES,                   // 633,777
    LK_TABLE_BYTES = LK_GRAIN_OFFSET + LK_GRAIN_RECORDS * LK_GRAIN_BYTES, // 916,401
};

// One colour record of the film table: a 17 x 17 x 17 lattice stored as
// three planes (blue, green, red) of one byte a node, node (r, g, b) at
// r * 289 + g * 17 + b.
struct FilmLUT
{
    uint8_t plane[3][LK_LUT_NODES];
};
// One grain record: blue, green and red amplitudes (1/256) for each of
// 4,096 colour cells, cell (R >> 4) * 256 + (G >> 4) * 16 + (B >> 4).
struct FilmGrainTable
{
    uint8_t cell[LK_GRAIN_CELLS][3];
};
static_assert(sizeof(FilmLUT) == LK_LUT_BYTES, "a colour record is 14,739 bytes");
static_assert(sizeof(FilmGrainTable) == LK_GRAIN_BYTES, "a grain record is 12,288 bytes");

struct LKFilmParam;

// The caller's record of one picture. `output` (height x step bytes) is made
// by ConvertLKImage; `param` by the first call that needs it. Both are freed
// by DisposeLKImage, after which the caller clears the record.
struct LKFilmImage
{
    uint8_t* output = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t step = 0;
    LKFilmParam* param = nullptr;
};

using LKFilmTableRef = std::shared_ptr<const std::vector<uint8_t>>;

// Copies a film table of exactly LK_TABLE_BYTES bytes into *table.
int32_t lkLoadFilmTable(const void* data, long length, LKFilmTableRef* table);
// Makes `table` the film table of this picture (its setters copy from it).
int32_t lkBindFilmTable(LKFilmImage* image, LKFilmTableRef table);

// The process-wide film table, for callers of the plain functions.
int32_t ExecuteLKEngine(const void* data, int length);
int32_t FinishLKEngine();

int32_t SetLKParamAsDefault(LKFilmImage* image);
// Takes a copy of height rows of step bytes; flag 0 copies them bottom row
// first (the render turns them back).
int32_t SetLKImage(LKFilmImage* image, const uint8_t* src, int width, int height, int step, int flag);
int32_t SetFilmEffectType(LKFilmImage* image, int type);
int32_t SetFilmEffectModel(LKFilmImage* image, int model);
int32_t SetFilmGrainModel(LKFilmImage* image, int model);
int32_t SetFilmContrastType(LKFilmImage* image, int type);
int32_t SetFilmSaturationType(LKFilmImage* image, int type);
int32_t SetFilmSpecialType(LKFilmImage* image, int type);
int32_t SetFilmGrainIntensity(LKFilmImage* image, int intensity);
int32_t SetFilmGrainSize(LKFilmImage* image, double size);
// The default grain size of kind 0, 1 or 2 for an image of this size.
int32_t GetFilmDefaultGrainSize(double* out, int width, int height, int kind);
// Renders the output image: grain, then the composed colour table.
int32_t ConvertLKImage(LKFilmImage* image);
int32_t DisposeLKImage(LKFilmImage* image);

// --- Internal steps, offered for tests and for callers that need one alone.

// One grain model's row of the grain parameter table (models 1..23).
struct LKGrainModelParam
{
    int32_t colour;        // 1: a value per channel; 0: one value for all three
    double strength;       // A
    double base;           // E
    double growth;         // B
    double scale;          // D
    double scaleGrowth;    // C
};
const LKGrainModelParam* lkGrainModelParam(int model);
double lkGrainAmplitude(int model, int intensity, double size);
double lkGrainScale(int model, double size);

// The engine's deterministic generator: values 0..2,147,483,647, and the
// polar Gaussian with one cached value.
class LKRandom
{
public:
    explicit LKRandom(uint32_t seed = 1) { seed_(seed); }
    void seed_(uint32_t seed);
    int32_t next();
    double gaussrand();

private:
    uint64_t m_state = 0;
    bool m_havePair = false;
    double m_v2 = 0;
    double m_scale = 0;
};

// The 256-entry contrast gamma table of a contrast type (1..4).
void lkGammaTable(int contrastType, uint8_t table[256]);
// One BGR pixel through a look-up table (trilinear, 4-bit fractions).
void lkLookup(const uint8_t* lut, uint8_t b, uint8_t g, uint8_t r, uint8_t out[3]);
// `second` applied after `combined`, evaluated at the lattice nodes.
void lkCombineTwoTable(uint8_t* combined, const uint8_t* second);
void lkGammaCombineTable(uint8_t* lut, const uint8_t table[256]);
// Fills width x height x 3 noise values for a grain model. Returns 0, or
// LK_ERR_ARGUMENT for a scale below 1.
int32_t lkGenerateNoiseImage(int16_t* noise, int width, int height, int model, int intensity, double size);
// Enlarges a random crop of the noise (3 values a pixel) back to the whole
// image: two taps (lkResampleByScale) or, from twice the size on, the cubic
// B-spline's four (lkResampleByScaleBicubic, which hands smaller scales to
// the two-tap form). A scale below 1 gives LK_ERR_ARGUMENT.
int32_t lkResampleByScale(int16_t* noise, int width, int height, double scale, LKRandom& random);
int32_t lkResampleByScaleBicubic(int16_t* noise, int width, int height, double scale, LKRandom& random);
double CubicWeight(double x);

// Every pixel of a packed BGR image through a look-up table.
void lkPhotoFilmCombine(const uint8_t* table, uint8_t* data, int width, int height, int step);
// Reverses the order of the rows (row i and row height - 1 - i swap).
void lkReorderImage(uint8_t* data, int height, int step);
// Copies height rows of step bytes, in bands on the thread pool.
void lkCopyRows(uint8_t* dst, const uint8_t* src, int height, int step);
// Applies one table copy of a picture alone to a packed BGR image.
int32_t lkPhotoFilmEffect(LKFilmImage* image, uint8_t* data, int width, int height, int step);
int32_t lkPhotoFilmContrast(LKFilmImage* image, uint8_t* data, int width, int height, int step);
int32_t lkPhotoFilmSaturation(LKFilmImage* image, uint8_t* data, int width, int height, int step);
int32_t lkPhotoFilmSpecial(LKFilmImage* image, uint8_t* data, int width, int height, int step);
// Every byte of every pixel through the picture's contrast gamma table.
int32_t lkPhotoBrightness(LKFilmImage* image, uint8_t* data, int width, int height, int step);
// A 256-entry curve of a type (see the .cpp).
void lkInitTable(int16_t table[256], int type);
double averagerand(LKRandom& random);
