/*
 * Turns a face rectangle in a frame into a small grey crop, and turns that crop plus a landmark
 * shape into integer features for one regression step and a score. norm_face fills the crop,
 * cal_gradient derives two 16-bit images from it, and extract_sifts histograms those around each
 * shape point, so they must run in that order. cal_offsets and get_socre then multiply features by
 * trained integers, update_points moves the shape, and norm_points carries it back to frame pixels
 * using the crop origin and scale that norm_face reported. The functions keep no state between
 * calls apart from constant tables; images, shapes and buffers belong to the caller.
 */
#include "face/track/FOTImage.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Tables

namespace {

// The two gradient tables are built once, on first use, by their rules, and
// never written again (a function-local static is initialised exactly once,
// also when threads race to it).
struct GradientTables {
    // The largest entry is 361, for dx = dy = 255, so cal_gradient can store it in a signed 16-bit
    // pixel.
    uint16_t magnitude[256 * 256];
    uint16_t orientation[256 * 511];
    GradientTables()
    {
        for (int dx = 0; dx < 256; ++dx)
            for (int dy = 0; dy < 256; ++dy)
                magnitude[dy + 256 * dx] =
                    static_cast<uint16_t>(std::floor(std::sqrt(double(dx * dx + dy * dy)) + 0.5));
        const long double toDegrees = 180.0L / 3.141592653589793238462643383279502884L;
        // Only non-negative dy is tabulated, which keeps angles within 0 to 180; cal_gradient
        // mirrors the result for negative dy. The zero vector gives 0, because atan2(0, 0) is 0.
        for (int dy = 0; dy < 256; ++dy) {
            for (int dx = -255; dx <= 255; ++dx) {
                // A whole angle (0, 45, 90, 135, 180) may come out a hair
                // below its integer; no other angle of an integer vector of
                // this range lies within 1e-4 degrees of a whole degree.
                const long double deg = std::atan2(static_cast<long double>(dy), static_cast<long double>(dx)) * toDegrees;
                orientation[dy * 511 + dx + 255] = static_cast<uint16_t>(std::floor(deg + 1e-9L));
            }
        }
    }
};

const GradientTables& gradientTables()
{
    static const GradientTables tables;
    return tables;
}

// Angle t: lower bin b = floor((2t - 45) / 90), weight 90 - (2t - 45 - 90b).
constexpr std::array<std::array<int32_t, 2>, 360> makeAngleBins()
{
    // Writing through std::array inside a constexpr function needs C++17. Working in doubled
    // degrees keeps the bin centres, 22.5 + 45b, in integers: t = 30 gives num = 15, bin 0 with
    // weight 75, so bin 1 gets 15. Since num is odd, no angle falls wholly into one bin.
    std::array<std::array<int32_t, 2>, 360> out{};
    for (int t = 0; t < 360; ++t) {
        const int num = 2 * t - 45;
        // C++ division truncates towards zero, so negative values need their own branch to get a
        // true floor. For t = 0, num = -45 gives b = -1 and not 0.
        const int b = num >= 0 ? num / 90 : -((-num + 89) / 90);
        // Wraps the -1 of the first angles to bin 7: t = 0 lies halfway between bins 7 and 0, with
        // weight 45 each.
        out[t][0] = (b + 8) % 8;
        out[t][1] = 90 - (num - 90 * b);
    }
    return out;
}

// Patch of P = 3s: cell centres at c0 + s*c with c0 = (s - 1)/2; lower cell
// h = floor((k - c0)/s) with weight T - (T/s)(k - c0 - s*h), in halves so
// that c0 = 4.5 stays exact.
template <int P>
constexpr std::array<std::array<int32_t, 2>, P> makeCellWeights(int total)
{
    // With P = 15 and a total of 5, offset 0 gives num = -4, cell -1 and weight 2, leaving 3 for
    // cell 0; offset 2 is a cell centre and gives cell 0 the full 5. Cells -1 and 3 do not exist,
    // and get2d_hist drops their share.
    std::array<std::array<int32_t, 2>, P> out{};
    const int s = P / 3;
    for (int k = 0; k < P; ++k) {
        const int num = 2 * k - (s - 1);  // 2(k - c0)
        const int h = num >= 0 ? num / (2 * s) : -((-num + 2 * s - 1) / (2 * s));
        out[k][0] = h;
        // The division leaves no remainder for the three size and total pairs used below, so the
        // two weights of an offset add up to the total exactly. A new patch size needs a total
        // that keeps this true; an even cell size such as 10 produces half steps, hence 20 there.
        out[k][1] = total - (total * (num - 2 * s * h)) / (2 * s);
    }
    return out;
}

constexpr auto kAngleBins = makeAngleBins();
constexpr auto kCells15 = makeCellWeights<15>(5);
constexpr auto kCells9 = makeCellWeights<9>(3);
constexpr auto kCells30 = makeCellWeights<30>(20);

}  // namespace

const uint16_t* fot_magnitude_table()
{
    // The first call to either table function builds both tables; the returned pointer stays valid
    // until the program ends.
    return gradientTables().magnitude;
}

const uint16_t* fot_orientation_table()
{
    return gradientTables().orientation;
}

// The tables the descriptor reads, laid out from the compile-time rules.
const int32_t fot_angle_bins[360][2] = {
#define FOT_A(k) {kAngleBins[k][0], kAngleBins[k][1]}
#define FOT_A10(k) FOT_A(k), FOT_A(k + 1), FOT_A(k + 2), FOT_A(k + 3), FOT_A(k + 4), \
                   FOT_A(k + 5), FOT_A(k + 6), FOT_A(k + 7), FOT_A(k + 8), FOT_A(k + 9)
#define FOT_A60(k) FOT_A10(k), FOT_A10(k + 10), FOT_A10(k + 20), FOT_A10(k + 30), FOT_A10(k + 40), FOT_A10(k + 50)
    FOT_A60(0), FOT_A60(60), FOT_A60(120), FOT_A60(180), FOT_A60(240), FOT_A60(300)};
// These arrays are spelled out element by element because a plain array cannot be initialised from
// a std::array; a missing entry would silently become zero.
#define FOT_C(t, k) {t[k][0], t[k][1]}
const int32_t fot_cell_weights15[15][2] = {
    FOT_C(kCells15, 0), FOT_C(kCells15, 1), FOT_C(kCells15, 2), FOT_C(kCells15, 3), FOT_C(kCells15, 4),
    FOT_C(kCells15, 5), FOT_C(kCells15, 6), FOT_C(kCells15, 7), FOT_C(kCells15, 8), FOT_C(kCells15, 9),
    FOT_C(kCells15, 10), FOT_C(kCells15, 11), FOT_C(kCells15, 12), FOT_C(kCells15, 13), FOT_C(kCells15, 14)};
const int32_t fot_cell_weights9[9][2] = {
    FOT_C(kCells9, 0), FOT_C(kCells9, 1), FOT_C(kCells9, 2), FOT_C(kCells9, 3), FOT_C(kCells9, 4),
    FOT_C(kCells9, 5), FOT_C(kCells9, 6), FOT_C(kCells9, 7), FOT_C(kCells9, 8)};
const int32_t fot_cell_weights30[30][2] = {
    FOT_C(kCells30, 0), FOT_C(kCells30, 1), FOT_C(kCells30, 2), FOT_C(kCells30, 3), FOT_C(kCells30, 4),
    FOT_C(kCells30, 5), FOT_C(kCells30, 6), FOT_C(kCells30, 7), FOT_C(kCells30, 8), FOT_C(kCells30, 9),
    FOT_C(kCells30, 10), FOT_C(kCells30, 11), FOT_C(kCells30, 12), FOT_C(kCells30, 13), FOT_C(kCells30, 14),
    FOT_C(kCells30, 15), FOT_C(kCells30, 16), FOT_C(kCells30, 17), FOT_C(kCells30, 18), FOT_C(kCells30, 19),
    FOT_C(kCells30, 20), FOT_C(kCells30, 21), FOT_C(kCells30, 22), FOT_C(kCells30, 23), FOT_C(kCells30, 24),
    FOT_C(kCells30, 25), FOT_C(kCells30, 26), FOT_C(kCells30, 27), FOT_C(kCells30, 28), FOT_C(kCells30, 29)};
#undef FOT_C
#undef FOT_A60
#undef FOT_A10
#undef FOT_A

// ---------------------------------------------------------------------------
// Images

static int64_t bytesPerPixel(int64_t type)
{
    switch (type) {
    case FOT_PIX_I16: return 2;
    case FOT_PIX_8BYTES: return 8;
    case FOT_PIX_4BYTES: return 4;
    // Unknown types count as one byte per pixel, like FOT_PIX_U8.
    default: return 1;
    }
}

// Sizes the tracker can address: each side below 2^20 and at most 2^30 bytes.
static bool sizeFits(int64_t width, int64_t height, int64_t bpp)
{
    // The side checks come first so that the product stays below 2^40, and the byte limit is
    // divided by bpp instead of multiplying the area once more.
    return width > 0 && height > 0 && width < (1 << 20) && height < (1 << 20) &&
           width * height <= (int64_t(1) << 30) / bpp;
}

FOTWorkImage* CreateImage(void* /*memctx*/, int64_t width, int64_t height, int64_t type)
{
    if (type < 0)
        return nullptr;
    const int64_t bpp = bytesPerPixel(type);
    if (!sizeFits(width, height, bpp))
        return nullptr;
    const size_t bytes = sizeof(FOTWorkImage) + size_t(width * height * bpp);
    // One zeroed block holds header and pixels, so a single free releases both. The zeroes matter:
    // cal_gradient leaves the border pixels unwritten, and get2d_hist ignores pixels of magnitude
    // 0.
    FOTWorkImage* img = static_cast<FOTWorkImage*>(std::calloc(1, bytes));
    if (!img)
        return nullptr;
    img->width = width;
    img->height = height;
    img->pixels = reinterpret_cast<uint8_t*>(img) + sizeof(FOTWorkImage);
    return img;
}

void ReleaseImage(void* /*memctx*/, FOTWorkImage* image)
{
    // Only for images from CreateImage. Those laid out by setImage or setImageChar sit inside the
    // caller's block and must not be freed one by one.
    std::free(image);
}

void ReleaseImageChar(void* memctx, FOTWorkImage** image)
{
    if (!image || !*image)
        return;
    // The caller's pointer is cleared after the release, so a second call does nothing.
    ReleaseImage(memctx, *image);
    *image = nullptr;
}

static uint8_t* layImage(uint8_t* block, int64_t width, int64_t height, int64_t bpp, FOTWorkImage** out)
{
    // On refusal the block address comes back unchanged and *out is not written. A zero side is
    // accepted and takes up only the header.
    if (!block || !out || width < 0 || height < 0)
        return block;
    FOTWorkImage* img = reinterpret_cast<FOTWorkImage*>(block);
    img->width = width;
    img->height = height;
    img->pixels = block + sizeof(FOTWorkImage);
    *out = img;
    // The result is where the next image can start, so several images can be carved out of one
    // block by chaining calls. The caller must provide enough room, and the pixels are not cleared
    // here.
    return block + sizeof(FOTWorkImage) + width * height * bpp;
}

uint8_t* setImageChar(uint8_t* block, int64_t width, int64_t height, FOTWorkImage** out)
{
    return layImage(block, width, height, 1, out);
}

uint8_t* setImage(uint8_t* block, int64_t width, int64_t height, FOTWorkImage** out)
{
    return layImage(block, width, height, 4, out);
}

// ---------------------------------------------------------------------------
// Face crop

static int64_t frameBytesPerPixel(uint64_t format)
{
    // The planar formats count one byte because only their first plane, the luma, is read. Zero
    // marks an unsupported format, which norm_face reports as FOT_ERR_FRAME.
    switch (format) {
    case IMG_FMT_BGR24: return 3;
    case IMG_FMT_YUYV: return 2;
    case IMG_FMT_I420:
    case IMG_FMT_I420B:
    case IMG_FMT_GRAY:
    case IMG_FMT_NV12:
    case IMG_FMT_NV21: return 1;
    default: return 0;
    }
}

// Bounding coordinates and sizes by 2^30 keeps the later products with 65536 far inside 64 bits.
static const int64_t kCoordLimit = int64_t(1) << 30;

long norm_face(FOTWorkImage* work, const FOTImage* frame, int64_t /*modelSize*/, FOTRect* outCrop,
               float* outScale, int64_t tracked, FOTRect rect, int64_t orientation)
{
    if (!frame)
        return FOT_ERR_FRAME;
    if (!work || !work->pixels || work->width <= 0 || work->height <= 0)
        return FOT_ERR_CROP;
    int64_t x = rect.x, y = rect.y;
    const int64_t w = rect.width, h = rect.height;
    if (w < 0 || h < 0 || w > kCoordLimit || h > kCoordLimit || x < -kCoordLimit || x > kCoordLimit ||
        y < -kCoordLimit || y > kCoordLimit)
        return FOT_ERR_CROP;

    // The crop is a square whose side is the mean of width and height, kept at the rectangle's top
    // left corner: 120 x 80 becomes 100 x 100.
    int64_t side = (w + h) / 2;
    // An untracked rectangle is enlarged by 1.6 and shifted up and left, with the shift along one
    // axis depending on the orientation; a tracked one is used as it is. For x = y = 100 and w = h
    // = 100, widened is 40 and g is 26, so orientation 1 gives x = 74, y = 76 and side 160.
    if (tracked == 0 && orientation >= 1 && orientation <= 4) {
        const float widened = float((w + h) / 8) * 1.6f;
        const int64_t g = static_cast<int64_t>(double(widened) / 1.5);
        switch (orientation) {
        case 1: x = x - g; y = static_cast<int64_t>(double(y) - 0.9 * double(g)); break;
        case 2: x = static_cast<int64_t>(double(x) - 0.9 * double(g)); y = y - g; break;
        case 3: x = static_cast<int64_t>(double(x) - 1.1 * double(g)); y = y - g; break;
        default: x = x - g; y = static_cast<int64_t>(double(y) - 1.1 * double(g)); break;
        }
        side = static_cast<int64_t>(float(side) * 1.6f);
    }
    const int64_t S = work->width;
    const int64_t SH = work->height;
    if (side <= 0)
        return FOT_ERR_CROP;
    const float scale = float(S) / float(side);
    // The unclipped square is reported, even where it reaches beyond the frame, because the
    // mapping of points needs the true origin. Crop and scale are written before the frame's
    // format and size are checked, so they can be set although FOT_ERR_FRAME is returned.
    if (outCrop)
        *outCrop = FOTRect{x, y, side, side};
    if (outScale)
        *outScale = scale;

    uint8_t* out = static_cast<uint8_t*>(work->pixels);
    // One byte per pixel is assumed for the work image. Clearing it first makes the parts of the
    // crop outside the frame black, as the loops below skip them.
    std::memset(out, 0, size_t(S * SH));
    // Source pixels per output pixel in 16.16 fixed point: a side of 160 onto 200 columns steps by
    // 52428, just under 0.8.
    const int64_t sx = (side * 65536) / S;
    const int64_t sy = (side * 65536) / SH;

    const int64_t bpp = frameBytesPerPixel(frame->format);
    const int64_t W = frame->width, H = frame->height;
    if (bpp == 0 || !frame->plane || W <= 0 || H <= 0 || W > kCoordLimit || H > kCoordLimit ||
        frame->pitch < W * bpp)
        return FOT_ERR_FRAME;

    // Output columns and rows that lie left of or above the frame are skipped: x = -20 at scale
    // 0.5 starts at column 10, while X0 starts the source at 0 to match.
    const int64_t c0 = static_cast<int64_t>(std::floor(float(x < 0 ? -x : 0) * scale));
    const int64_t r0 = static_cast<int64_t>(std::floor(float(y < 0 ? -y : 0) * scale));
    // The end is where the crop or the frame stops, whichever comes first: with W = 640, x = 600,
    // side 100 and scale 2, only 40 source columns remain and ce is 80. A crop wholly beyond the
    // frame gives an end at or below zero and the loops do not run.
    int64_t ce = static_cast<int64_t>(std::floor(double(float(side < W - x ? side : W - x) * scale) + 0.5));
    int64_t re = static_cast<int64_t>(std::floor(double(float(side < H - y ? side : H - y) * scale) + 0.5));
    if (ce > S) ce = S;
    if (re > SH) re = SH;
    const int64_t X0 = (x > 0 ? x : 0) * 65536;
    const int64_t Y0 = (y > 0 ? y : 0) * 65536;
    const uint8_t* plane = frame->plane;
    const int64_t pitch = frame->pitch;
    const uint64_t format = frame->format;

    auto luma = [&](int64_t px, int64_t py) -> int64_t {
        const uint8_t* row = plane + py * pitch;
        if (format == IMG_FMT_BGR24) {
            const uint8_t* p = row + 3 * px;
            // The weights add up to 1024, so the shift by 10 maps white to exactly 255.
            return (117 * p[0] + 601 * p[1] + 306 * p[2]) >> 10;
        }
        if (format == IMG_FMT_YUYV)
            return row[2 * px];
        return row[px];
    };

    // The loops stop before the last covered row and column, which therefore keep the zero from
    // the clearing.
    for (int64_t i = r0; i <= re - 2; ++i) {
        // The position is computed from the index instead of being accumulated; adding 32768
        // before the shift rounds to the nearest source pixel.
        const int64_t Y = Y0 + (i - r0) * sy;
        const int64_t O = (Y + 32768) >> 16;
        uint8_t* dst = out + i * S;
        for (int64_t j = c0; j <= ce - 2; ++j) {
            const int64_t X = X0 + (j - c0) * sx;
            const int64_t N = (X + 32768) >> 16;
            // Guarantees that the 3 x 3 block lies inside the frame: X >= 32768 means N is at
            // least 1, and N < W - 1 leaves a neighbour to the right. Elsewhere the pixel becomes
            // 0 and no partial mean is taken.
            if (X >= 32768 && Y >= 32768 && N < W - 1 && O < H - 1) {
                int64_t sum = 0;
                for (int64_t dy = -1; dy <= 1; ++dy)
                    for (int64_t dx = -1; dx <= 1; ++dx)
                        sum += luma(N + dx, O + dy);
                dst[j] = static_cast<uint8_t>(sum / 9);
            } else {
                dst[j] = 0;
            }
        }
    }
    return FOT_OK;
}

// ---------------------------------------------------------------------------
// Gradients and descriptors

void cal_gradient(const FOTWorkImage* work, FOTWorkImage* magnitude, FOTWorkImage* orientation,
                  const uint16_t* orientationTable)
{
    // One index addresses all three images, so their sizes must agree. An image does not record
    // its pixel type: the caller must pass one-byte pixels in work and two-byte pixels in the
    // other two.
    if (!work || !magnitude || !orientation || !orientationTable || !work->pixels || !magnitude->pixels ||
        !orientation->pixels || magnitude->width != work->width || magnitude->height != work->height ||
        orientation->width != work->width || orientation->height != work->height) {
        std::printf("input image_fot error...\n");
        return;
    }
    const int64_t w = work->width, h = work->height;
    if (h < 3 || w < 3)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(work->pixels);
    int16_t* mag = static_cast<int16_t*>(magnitude->pixels);
    int16_t* ori = static_cast<int16_t*>(orientation->pixels);
    const uint16_t* magTable = fot_magnitude_table();
    // Central differences need a neighbour on each side, so the outermost rows and columns are not
    // written and keep their earlier contents.
    for (int64_t y = 1; y <= h - 2; ++y) {
        const uint8_t* row = in + y * w;
        for (int64_t x = 1; x <= w - 2; ++x) {
            const int dy = int(row[x + w]) - int(row[x - w]);
            const int dx = int(row[x + 1]) - int(row[x - 1]);
            const int ady = dy < 0 ? -dy : dy;
            const int adx = dx < 0 ? -dx : dx;
            mag[y * w + x] = static_cast<int16_t>(magTable[ady + 256 * adx]);
            const int a = orientationTable[ady * 511 + dx + 255];
            // The table knows only |dy|, so a negative dy is mirrored: dy = -10, dx = 10 reads 45
            // and stores 315. An angle truncated to 0 stays 0, as with dy = -1, dx = 255, because
            // 360 would fall outside the 0 to 359 range.
            ori[y * w + x] = static_cast<int16_t>(dy >= 0 || a == 0 ? a : 360 - a);
        }
    }
}

static const int32_t (*cellTable(int64_t patch, int64_t* total))[2]
{
    switch (patch) {
    case 15: *total = 5; return fot_cell_weights15;
    case 9: *total = 3; return fot_cell_weights9;
    case 30: *total = 20; return fot_cell_weights30;
    default: *total = 0; return nullptr;
    }
}

long get2d_hist(const FOTWorkImage* orientation, const FOTWorkImage* magnitude,
                const int32_t (*cellWeights)[2], int64_t total, int64_t* desc, FOTRect patch)
{
    // Adds into desc without clearing it; compute_sift does that beforehand. The table must have
    // an entry for each row and column of the patch, and total must be the one belonging to it.
    if (!orientation || !magnitude || !cellWeights || !desc || !orientation->pixels || !magnitude->pixels ||
        orientation->width != magnitude->width || orientation->height != magnitude->height)
        return 0;
    const int64_t W = magnitude->width, H = magnitude->height;
    const int64_t P = patch.width;
    // The patch is clipped to the image, but the weights are still looked up from the patch's own
    // origin, so the cells do not shift at the image edge.
    const int64_t u0 = patch.x > 0 ? patch.x : 0;
    const int64_t v0 = patch.y > 0 ? patch.y : 0;
    const int64_t u1 = patch.x + P < W ? patch.x + P : W;
    const int64_t v1 = patch.y + patch.height < H ? patch.y + patch.height : H;
    const int16_t* mag = static_cast<const int16_t*>(magnitude->pixels);
    const int16_t* ori = static_cast<const int16_t*>(orientation->pixels);
    for (int64_t v = v0; v < v1; ++v) {
        const int32_t h = cellWeights[v - patch.y][0];
        const int64_t wr = cellWeights[v - patch.y][1];
        for (int64_t u = u0; u < u1; ++u) {
            const int64_t m = mag[v * W + u];
            int t = ori[v * W + u];
            if (m == 0)
                continue;
            t %= 360;
            if (t < 0)
                t += 360;
            const int32_t c = cellWeights[u - patch.x][0];
            const int64_t wc = cellWeights[u - patch.x][1];
            const int b = fot_angle_bins[t][0];
            const int64_t wa = fot_angle_bins[t][1];
            const int b1 = (b + 1) & 7;
            // Each pixel is shared between up to four cells and, in each, two neighbouring bins.
            // For a 15 patch, a pixel at offset (2, 2) with magnitude 10 and angle 30 has weight
            // 10 * 5 * 5 = 250 in cell (0, 0), adding 18750 to bin 0 and 3750 to bin 1.
            const int32_t rows[2] = {h, h + 1};
            const int64_t rw[2] = {wr, total - wr};
            const int32_t cols[2] = {c, c + 1};
            const int64_t cw[2] = {wc, total - wc};
            for (int i = 0; i < 2; ++i) {
                if (rows[i] < 0 || rows[i] > 2)
                    continue;
                for (int k = 0; k < 2; ++k) {
                    if (cols[k] < 0 || cols[k] > 2)
                        continue;
                    const int64_t weight = m * rw[i] * cw[k];
                    // Layout of the 72 values: three rows of three cells, eight bins per cell.
                    int64_t* cell = desc + 24 * rows[i] + 8 * cols[k];
                    cell[b] += weight * wa;
                    cell[b1] += weight * (90 - wa);
                }
            }
        }
    }
    return 1;
}

// floor(sqrt(n)), exactly, for the 128-bit sums of the 30-pixel patch.
static unsigned __int128 isqrt128(unsigned __int128 n)
{
    if (n == 0)
        return 0;
    // The floating-point root is only an estimate, since a long double may not hold all 128 bits;
    // the two loops correct it to the exact floor.
    unsigned __int128 r = static_cast<unsigned __int128>(std::sqrt(static_cast<long double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

void norm_sift(int64_t* values, int64_t n)
{
    if (!values || n <= 0)
        return;
    // A strongly textured 30-pixel patch sums squares beyond 64 bits: the
    // sums and the products with 2^20 are exact in 128 bits.
    unsigned __int128 sum = 0;
    // Worked example with the values 3 and 4: the length is 5, both scaled values exceed the limit
    // and become 209715, the new length is 296581, and both end as 2896.
    for (int64_t i = 0; i < n; ++i) {
        const __int128 v = values[i];
        sum += static_cast<unsigned __int128>(v * v);
    }
    // An all-zero input, such as a flat patch, is left at zero; dividing by its length would be a
    // division by zero.
    if (sum == 0)
        return;
    const __int128 d = static_cast<__int128>(isqrt128(sum));
    unsigned __int128 sum2 = 0;
    for (int64_t i = 0; i < n; ++i) {
        __int128 v = (static_cast<__int128>(values[i]) * (int64_t(1) << 20)) / d;
        // Limits a single dominant entry to 0.2 of the length. Only the upper side is clipped,
        // which suffices for histogram sums, as they are not negative.
        if (v > 209715)
            v = 209715;
        values[i] = static_cast<int64_t>(v);
        sum2 += static_cast<unsigned __int128>(v * v);
    }
    const int64_t e = static_cast<int64_t>(isqrt128(sum2));
    if (e == 0)
        return;
    for (int64_t i = 0; i < n; ++i)
        values[i] = values[i] * 4096 / e;
}

static bool pointInside(const FOTPoint2f* p, const FOTWorkImage* img)
{
    // Comparisons with NaN are false, so the negated range test alone would accept a NaN
    // coordinate; hence the explicit checks.
    return !(p->x < 0 || p->y < 0 || p->x > float(img->width - 1) || p->y > float(img->height - 1)) &&
           !std::isnan(p->x) && !std::isnan(p->y);
}

long compute_sift(int64_t patch, const FOTWorkImage* magnitude, const FOTWorkImage* orientation,
                  int64_t* desc, const FOTPoint2f* point)
{
    if (!desc)
        return 0;
    // Cleared before the other checks, so a point outside the image yields a zero descriptor and
    // not the previous point's values left in the shared scratch buffer.
    std::memset(desc, 0, sizeof(int64_t) * FOT_DESC_LEN);
    if (!point || !magnitude || !orientation || !magnitude->pixels || !orientation->pixels)
        return 0;
    if (!pointInside(point, magnitude))
        return 0;
    int64_t total = 0;
    const int32_t(*cells)[2] = cellTable(patch, &total);
    // An unsupported patch size also leaves zeroes, yet returns 1.
    if (!cells)
        return 1;
    // The point sits at offset 6, 3 or 14 of a 15, 9 or 30 patch. The cast drops the fraction: x =
    // 100.7 with a 15 patch starts at column 94. get_featrct repeats this rule, so the two must be
    // changed together.
    const int64_t half = patch / 2 - 1;
    const FOTRect r{static_cast<int64_t>(point->x - float(half)), static_cast<int64_t>(point->y - float(half)),
                    patch, patch};
    get2d_hist(orientation, magnitude, cells, total, desc, r);
    norm_sift(desc, FOT_DESC_LEN);
    return 1;
}

long extract_sifts(const FOTPoint2f* shape, int64_t n, int64_t patch, const FOTWorkImage* magnitude,
                   const FOTWorkImage* orientation, int64_t* features, int64_t* scratch)
{
    if (!shape || n <= 0 || !magnitude || !orientation || !features || !scratch)
        return 0;
    for (int64_t i = 0; i < n; ++i) {
        // The result can be ignored because a refused point leaves a zero descriptor, which adds
        // nothing to the regression sums.
        compute_sift(patch, magnitude, orientation, scratch, &shape[i]);
        std::memcpy(features + FOT_DESC_LEN * i, scratch, sizeof(int64_t) * FOT_DESC_LEN);
    }
    // The constant term follows the last descriptor, so features needs 72n + 1 entries, which is
    // the row length cal_offsets uses: 2809 for 39 points.
    features[FOT_DESC_LEN * n] = FOT_BIAS;
    return 1;
}

long get_featrct(const FOTPoint2f* point, int64_t patch, const FOTWorkImage* image, FOTRect* out)
{
    if (!point || !image || !out || !pointInside(point, image))
        return 0;
    const float half = float(patch / 2 - 1);
    *out = FOTRect{static_cast<int64_t>(point->x - half), static_cast<int64_t>(point->y - half), patch, patch};
    return 1;
}

long locate_bin(double v, const double* edges, int64_t n)
{
    if (!edges || n <= 0)
        return -2;
    // The edges must ascend and are in doubled units: with edges 0, 90, 180, v = 50 compares as
    // 100 and lands in bin 1. Results outside the bins are -1 below the first edge and -2 for
    // missing input; n - 1 covers the last edge and beyond.
    const double v2 = 2 * v;
    if (v2 < edges[0])
        return -1;
    if (n == 1 || v2 >= edges[n - 1])
        return n - 1;
    for (int64_t i = 0; i + 1 < n; ++i)
        if (edges[i] <= v2 && v2 < edges[i + 1])
            return i;
    // Reached when v is NaN, since each comparison above is then false.
    return n - 1;
}

// ---------------------------------------------------------------------------
// Regression and score

void cal_offsets(const int16_t* matrix, const int64_t* features, int64_t* offsets, int64_t n)
{
    if (!matrix || !features || !offsets || n <= 0)
        return;
    // Two rows per point, x then y. The sums are raw integers while update_points takes floats, so
    // the scaling lies between the two calls.
    Gemm(matrix, features, offsets, 2 * n, FOT_DESC_LEN * n + 1, 1);
}

void Gemm(const int16_t* p, const int64_t* q, int64_t* r, int64_t m, int64_t a, int64_t b)
{
    // Row-major product of an m x a and an a x b matrix. The result must not overlap q, which is
    // read again for each row.
    if (!p || !q || !r || m <= 0 || a <= 0 || b <= 0)
        return;
    for (int64_t i = 0; i < m; ++i) {
        const int16_t* row = p + i * a;
        for (int64_t j = 0; j < b; ++j) {
            int64_t s = 0;
            for (int64_t k = 0; k < a; ++k)
                s += int64_t(row[k]) * q[k * b + j];
            r[i * b + j] = s;
        }
    }
}

bool update_points(FOTPoint2f* shape, const float* offsets, int64_t n)
{
    if (!shape || !offsets || n <= 0)
        return false;
    for (int64_t k = 0; k < n; ++k) {
        // The offsets are subtracted, so a stage's output is the error to remove and not the step
        // to add.
        shape[k].x -= offsets[2 * k];
        shape[k].y -= offsets[2 * k + 1];
    }
    return true;
}

long get_socre(const int64_t* features, const int64_t* weights, int64_t count, float* score)
{
    // On refusal the score is left untouched. The sum stays exact in integers and is converted
    // once; a sum of 67108864, which is 2^26, gives 1.0.
    if (!features || !weights || !score || count <= 0)
        return -1;
    int64_t sum = 0;
    for (int64_t i = 0; i < count; ++i)
        sum += weights[i] * features[i];
    *score = float(sum) * (1.0f / 67108864.0f);
    return 0;
}

// ---------------------------------------------------------------------------
// Shapes between the square and the frame

void init_points(FOTPoint2f* dst, const FOTPoint2f* src, int64_t n)
{
    if (!dst || !src || n <= 0)
        return;
    // memmove allows the source and destination to overlap.
    std::memmove(dst, src, sizeof(FOTPoint2f) * size_t(n));
}

long norm_points(const FOTPoint2f* shape, FOTPoint2f* out, int64_t n, int64_t cropX, int64_t cropY, float scale)
{
    // Written as !(scale > 0) so that NaN is refused along with zero and negative scales. Success
    // is 0 here, unlike extract_sifts, where it is 1.
    if (!shape || !out || n <= 0 || !(scale > 0))
        return 1;
    for (int64_t i = 0; i < n; ++i) {
        // Undoes the crop: at scale 2 with cropX = 100, x = 50 becomes 125. Each point depends
        // only on itself, so out may be the same array as shape.
        out[i].x = shape[i].x / scale + float(cropX);
        out[i].y = shape[i].y / scale + float(cropY);
    }
    return 0;
}

long norm_pointsback(const FOTPoint2f* shape, FOTPoint2f* out, int64_t n, int64_t cropX, int64_t cropY,
                     float scale)
{
    if (!shape || !out || n <= 0 || !(scale > 0))
        return 1;
    for (int64_t i = 0; i < n; ++i) {
        // Exact counterpart of norm_points, with the origin removed before scaling: (125 - 100) *
        // 2 gives 50 again.
        out[i].x = (shape[i].x - float(cropX)) * scale;
        out[i].y = (shape[i].y - float(cropY)) * scale;
    }
    return 0;
}
