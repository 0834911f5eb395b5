/*
 * Corrects the white balance of packed 8-bit BGR images in linear 12-bit light. A mode, or a
 * gray-world estimate of the image, is resolved to a temperature and tint, then to a chromaticity,
 * then to a camera-to-output matrix and a white level per channel. The handle owns the two
 * transfer tables and the current white point. Preparation writes that white point first and then
 * copies it into a row object as integer tables, which the parallel bands only read. The row
 * object borrows the handle's gamma table, so the handle must outlive it. The matrix helpers at
 * the end carry the colour science and mostly tolerate an output that is also an input.
 */
#include "engines/tone/AWBEngine.h"

#include "engines/tone/ToneRows.h"
#include "engines/tone/ToneTransfer.h"
#include "imaging/PXParallel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Determinants smaller than this in magnitude count as singular in ispInvert.
const double kNearZero = 1e-10;

// sRGB (R, G, B) to XYZ relative to D50: the camera's matrix and the output's.
const double kCameraRGBtoXYZ[9] = {
    0.4361, 0.3851, 0.1431,
    0.2225, 0.7169, 0.0606,
    0.0139, 0.0971, 0.7141,
};
// Differs from the camera matrix by at most 0.00005 per entry, so one matrix times the inverse of
// the other is close to the identity but not equal to it.
const double kOutputRGBtoXYZ[9] = {
    0.43607, 0.38515, 0.14307,
    0.22249, 0.71687, 0.06061,
    0.01392, 0.09708, 0.7141,
};

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Scales to 4095 so that each result is a valid index into the 4096-entry gamma table.
void fillDegamma(uint16_t* t)
{
    for (int i = 0; i < 256; ++i)
        t[i] = uint16_t(toneDecode(i / 255.0) * 4095.0 + 0.5);
}

void fillGamma(uint8_t* t)
{
    for (int i = 0; i < 4096; ++i)
        t[i] = uint8_t(clampInt(int(toneEncode(i / 4095.0) * 255.0 + 0.5), 0, 255));
}

// Survives the fixed-point step exactly: 1.0 becomes 1024, and (1024 * v) >> 10 is v again. White
// levels of 1.0 become limits of 4095, which cut nothing from a 12-bit value.
void setIdentity(AWBWhitePoint* white)
{
    ispMatrixInit(white->cameraToBGR, 1, 0, 0, 0, 1, 0, 0, 0, 1);
    white->cameraWhite[0] = white->cameraWhite[1] = white->cameraWhite[2] = 1.0;
}

// A stride shorter than three bytes per pixel is refused, which also rules out negative strides.
long mapBytes(uchar* data, int width, int height, int stride, const uint8_t lut[256])
{
    if (!data || width <= 0 || height <= 0 || stride < width * 3)
        return TONE_ERR_ARG;
    tone::mapImageBytes(data, width, height, stride, lut);
    return TONE_OK;
}

} // namespace

// Each preset row is mode, temperature, tint. The later members are the D50 chromaticity, the
// smallest coordinate ispXYtoXYZ accepts, and the Bradford cone matrix.
const AWBWhiteBalanceTable AWB_WhiteBalance = {
    {
        {2, 5500, 10},
        {3, 6500, 10},
        {4, 7500, 10},
        {5, 2850, 0},
        {6, 3800, 21},
        {7, 5500, 0},
    },
    g_awbIsotemperature,
    {0.3457, 0.3585},
    0.01,
    {
        0.8951, 0.2664, -0.1614,
        -0.7502, 1.7135, 0.0367,
        0.0389, -0.0685, 1.0296,
    },
};

// ---------------------------------------------------------------------------
// Handle

long AWB_WHITEBALANCE_Init(AWBHandle** out)
{
    if (!out)
        return TONE_ERR_ARG;
    *out = nullptr;
    // Zeroed memory leaves both table pointers null, so Uninit can release a handle that was only
    // partly built.
    AWBHandle* h = static_cast<AWBHandle*>(std::calloc(1, sizeof(AWBHandle)));
    if (!h)
        return TONE_ERR_MEMORY;
    h->degamma = static_cast<uint16_t*>(std::malloc(256 * sizeof(uint16_t)));
    h->gamma = static_cast<uint8_t*>(std::malloc(4096));
    if (!h->degamma || !h->gamma) {
        AWB_WHITEBALANCE_Uninit(h);
        return TONE_ERR_MEMORY;
    }
    fillDegamma(h->degamma);
    fillGamma(h->gamma);
    setIdentity(&h->white);
    *out = h;
    return TONE_OK;
}

// Also the cleanup path of Init, where either table may still be null; free ignores null. Rows
// prepared from this handle must not be applied afterwards, since they point into its gamma table.
long AWB_WHITEBALANCE_Uninit(AWBHandle* h)
{
    if (!h)
        return TONE_ERR_ARG;
    std::free(h->degamma);
    std::free(h->gamma);
    std::free(h);
    return TONE_OK;
}

// Leaves both outputs untouched when the mode has no preset.
bool AWB_PresetOfMode(int mode, int* temperature, int* tint)
{
    for (const auto& p : AWB_WhiteBalance.presets) {
        if (p[0] == mode) {
            *temperature = p[1];
            *tint = p[2];
            return true;
        }
    }
    return false;
}

// Does not clamp: callers limit the range themselves, and only a temperature of zero or below is
// refused, because it is later used as a divisor.
long AWB_SetTemperature(AWBWhitePoint* white, int temperature, int tint)
{
    if (!white || temperature <= 0)
        return TONE_ERR_ARG;
    const double tt[2] = {double(temperature), double(tint)};
    double xy[2];
    ispGet_xy_coord(xy, tt);
    ispSetWhiteXY(white, xy);
    // Must follow ispSetWhiteXY, whose computed matrix it replaces, so that the neutral setting
    // passes linear values through unchanged.
    if (temperature == 5000 && tint == 10)
        setIdentity(white);
    return TONE_OK;
}

// Replaces temperature and tint according to the mode, then builds the white point. The image and
// the degamma table are read only in automatic mode. On an error the white point keeps its
// previous value.
long AWB_SetParamTemperatureTint(AWBWhitePoint* white, int mode, int temperature, int tint,
                                 const uchar* data, int width, int height, int stride,
                                 const uint16_t* degamma)
{
    if (!white)
        return TONE_ERR_ARG;
    switch (mode) {
    case AWB_MODE_CUSTOM:
        temperature = clampInt(temperature, 2000, 12000);
        tint = clampInt(tint, -150, 150);
        break;
    case AWB_MODE_AUTO: {
        double gainB = 1.0, gainG = 1.0, gainR = 1.0;
        const long rc = AWB_AutoWBByGrayWorld(&gainB, &gainG, &gainR, data, width, height, stride, degamma);
        if (rc != TONE_OK)
            return rc;
        // The gains go in as R, G, B here, although the estimate delivers them as B, G, R. Each is
        // at least 1, so the argument check inside cannot reject them.
        ispGetTemperature(&temperature, &tint, gainR, gainG, gainB);
        // The automatic result is held to a narrower range than a custom one, and its tint is
        // never negative.
        temperature = clampInt(temperature, 3800, 8500);
        if (tint < 0)
            tint = 0;
        break;
    }
    case AWB_MODE_NEUTRAL:
        temperature = 5000;
        tint = 10;
        break;
    default:
        if (!AWB_PresetOfMode(mode, &temperature, &tint))
            return TONE_ERR_ARG;
        break;
    }
    return AWB_SetTemperature(white, temperature, tint);
}

long AWB_GetDaylightCoeff(AWBWhitePoint* white)
{
    AWB_SetTemperature(white, 2850, 0);
    return AWB_SetTemperature(white, 7500, 10);
}

// Averages linear light over 128x128 blocks, keeps the blocks that look close to neutral, and
// returns the gains that lift each channel to the brightest mean. Means of 1000, 2000 and 1600 for
// B, G and R give gains of 2.0, 1.0 and 1.25. Once the output pointers are accepted, the gains are
// preset to 1.0, so a later failure leaves neutral values.
long AWB_AutoWBByGrayWorld(double* gainB, double* gainG, double* gainR,
                           const uchar* data, int width, int height, int stride,
                           const uint16_t* degamma)
{
    if (!gainB || !gainG || !gainR)
        return TONE_ERR_ARG;
    *gainB = *gainG = *gainR = 1.0;
    if (!data || !degamma || width <= 0 || height <= 0 || stride < width * 3)
        return TONE_ERR_ARG;

    // Only whole blocks count: a 300x200 image yields 2x1 blocks and ignores the right and bottom
    // remainders. If either side is under 128 there are no blocks, and the gains end up at 1.0.
    const int bx = width / 128, by = height / 128;
    const int blocks = bx * by;
    double* sums = nullptr;
    if (blocks > 0) {
        sums = static_cast<double*>(std::calloc(std::size_t(blocks) * 3, sizeof(double)));
        if (!sums)
            return TONE_ERR_MEMORY;
        // Bands of whole block rows: each block's rows are summed in order.
        PXParallelRows(by, [&](int b0, int b1) {
            for (int y = b0 * 128; y < b1 * 128; ++y) {
                const uchar* row = data + std::ptrdiff_t(y) * stride;
                // A band holds whole block rows, so two bands never add to the same entry and the
                // sums need no lock.
                double* blockRow = sums + std::ptrdiff_t(y / 128) * bx * 3;
                for (int b = 0; b < bx; ++b) {
                    const uchar* p = row + b * 128 * 3;
                    // One block row adds at most 128 * 65535 per channel, which fits a 32-bit
                    // long; the totals are kept as doubles.
                    long sb = 0, sg = 0, sr = 0;
                    for (int x = 0; x < 128; ++x, p += 3) {
                        sb += degamma[p[0]];
                        sg += degamma[p[1]];
                        sr += degamma[p[2]];
                    }
                    blockRow[3 * b] += double(sb);
                    blockRow[3 * b + 1] += double(sg);
                    blockRow[3 * b + 2] += double(sr);
                }
            }
        });
    }

    double mean[3] = {0, 0, 0};
    int count = 0;
    // Starts from zero on each call, so a failed attempt leaves nothing behind. Unless all is set,
    // green/red and green/blue must both lie strictly between lo and hi; the magnitude tests come
    // first to keep those divisions away from zero. With no blocks the loop never touches the null
    // sums.
    auto select = [&](double lo, double hi, bool all) {
        mean[0] = mean[1] = mean[2] = 0;
        count = 0;
        for (int i = 0; i < blocks; ++i) {
            const double sb = sums[3 * i], sg = sums[3 * i + 1], sr = sums[3 * i + 2];
            bool use;
            if (all) {
                use = sb != 0.0 && sr != 0.0;
            } else {
                use = std::fabs(sb) >= 1e-6 && std::fabs(sr) >= 1e-6;
                if (use) {
                    const double gr = sg / sr, gb = sg / sb;
                    use = gr > lo && gr < hi && gb > lo && gb < hi;
                }
            }
            if (use) {
                mean[0] += sb;
                mean[1] += sg;
                mean[2] += sr;
                ++count;
            }
        }
    };
    // The limits loosen only while nothing has been selected. If no block passes the first test,
    // one with green/red of 2.5 can still pass the second; the last resort takes any block with
    // some blue and some red.
    select(0.5, 2.0, false);
    if (count == 0)
        select(0.3, 3.0, false);
    if (count == 0)
        select(0, 0, true);
    std::free(sums);

    // 16384 is the pixel count of a block, so this gives the mean per pixel. A zero mean becomes
    // 1.0 because it is a divisor below; with no block selected, all three become 1.0 and the
    // gains stay neutral.
    for (double& m : mean) {
        m = count > 0 ? m / (double(count) * 16384.0) : 0.0;
        if (m == 0.0)
            m = 1.0;
    }
    const double top = std::max({mean[0], mean[1], mean[2]});
    *gainB = top / mean[0];
    *gainG = top / mean[1];
    *gainR = top / mean[2];
    return TONE_OK;
}

// Checks the image, updates the handle's white point and turns it into integer tables. Matrix and
// limits are copied, so a later change of the white point does not affect rows already prepared.
long tone::prepareWhiteBalance(AWBHandle* h, AWBModeParam mode, int tint, const ToneImage* image,
                               WhiteBalanceRows* rows)
{
    if (!h || !h->degamma || !h->gamma || !image || !image->pixels)
        return TONE_ERR_ARG;
    if (image->format != TONE_FORMAT_BGR8)
        return TONE_ERR_FORMAT;
    const int width = image->width, height = image->height, pitch = image->pitch;
    if (width <= 0 || height <= 0 || pitch < width * 3)
        return TONE_ERR_ARG;

    const long rc = AWB_SetParamTemperatureTint(&h->white, mode.mode, mode.temperature, tint,
                                                image->pixels, width, height, pitch, h->degamma);
    if (rc != TONE_OK)
        return rc;

    // Fixed point with 10 fraction bits: a coefficient of 1.25 becomes 1280. The row kernel shifts
    // the sum right by 10 to undo this.
    int q[9];
    for (int i = 0; i < 9; ++i)
        q[i] = int(h->white.cameraToBGR[i] * 1024.0 + 0.5);
    const double* w = h->white.cameraWhite;
    // Linear values are cut at the camera's response to white, in B, G, R order. A level of 0.6
    // gives 2457, so brighter codes in that channel all read as 2457. A fully saturated pixel thus
    // lands on camera white, which the matrix maps to roughly equal B, G and R instead of a tinted
    // highlight.
    const int limit[3] = {
        w[0] < 0 ? 0 : int(w[0] * 4095.0 + 0.5),
        int(w[1] * 4095.0 + 0.5),
        w[2] < 0 ? 0 : int(w[2] * 4095.0 + 0.5),
    };

    // The per-pixel work is then three look-ups of the linear values, the
    // matrix, and three look-ups of the gamma table.
    for (int col = 0; col < 3; ++col)
        for (int c = 0; c < 256; ++c)
            rows->m_linear[col][c] = std::min<int>(h->degamma[c], limit[col]);
    std::memcpy(rows->m_matrix, q, sizeof q);
    // Borrowed from the handle, not copied.
    rows->m_gamma = h->gamma;
    return TONE_OK;
}

// Puts a byte table in front of the white balance at no extra cost per pixel, by composing it with
// the linear look-ups. Call it after prepareWhiteBalance, which overwrites these tables. With
// repeated calls, the table folded last is applied to the pixel first.
void tone::WhiteBalanceRows::foldInput(const uint8_t table[256])
{
    for (auto& col : m_linear) {
        // A separate buffer is needed because table[c] may point at an entry that would already
        // have been replaced.
        int t[256];
        for (int c = 0; c < 256; ++c)
            t[c] = col[table[c]];
        std::memcpy(col, t, sizeof t);
    }
}

namespace {

// The look-ups in and out of a piece of n pixels: the linear value of each
// channel, and the gamma table's byte of each result.
TONE_SCALAR void whiteBalanceIn(const int (*linear)[256], const uchar* p, int n, int* lb, int* lg, int* lr)
{
    for (int i = 0; i < n; ++i) {
        lb[i] = linear[0][p[3 * i]];
        lg[i] = linear[1][p[3 * i + 1]];
        lr[i] = linear[2][p[3 * i + 2]];
    }
}

TONE_SCALAR void whiteBalanceOut(const uint8_t* gm, const int* b, const int* g, const int* r, int n, uchar* p)
{
    for (int i = 0; i < n; ++i) {
        p[3 * i] = gm[b[i]];
        p[3 * i + 1] = gm[g[i]];
        p[3 * i + 2] = gm[r[i]];
    }
}

// The matrix runs on planar pieces of 64 pixels, so that the wide build
// multiplies many pixels at once; the look-ups stay scalar and go straight
// from the packed bytes and back.
TONE_BODY void whiteBalanceRowBody(const int (*linear)[256], const int* q, const uint8_t* gm, uchar* p, int width)
{
    alignas(32) int lb[64], lg[64], lr[64], b[64], g[64], r[64];
    for (int x0 = 0; x0 < width; x0 += 64, p += 3 * 64) {
        // The last piece may be short: a width of 100 runs as 64 and then 36 pixels.
        const int n = width - x0 < 64 ? width - x0 : 64;
        whiteBalanceIn(linear, p, n, lb, lg, lr);
        for (int i = 0; i < n; ++i) {
            // The clamp keeps the result a valid index into the 4096-entry gamma table, since the
            // matrix can produce negative or too large values. With a lone coefficient of 1280,
            // 3500 becomes 4375 after the shift and is cut to 4095.
            b[i] = clampInt((q[0] * lb[i] + q[1] * lg[i] + q[2] * lr[i]) >> 10, 0, 4095);
            g[i] = clampInt((q[3] * lb[i] + q[4] * lg[i] + q[5] * lr[i]) >> 10, 0, 4095);
            r[i] = clampInt((q[6] * lb[i] + q[7] * lg[i] + q[8] * lr[i]) >> 10, 0, 4095);
        }
        whiteBalanceOut(gm, b, g, r, n, p);
    }
}
TONE_KERNEL(whiteBalanceRow, (const int (*linear)[256], const int* q, const uint8_t* gm, uchar* p, int width),
            (linear, q, gm, p, width))

} // namespace

// Works in place on one row and changes no member, so several bands can share one object.
void tone::WhiteBalanceRows::apply(uchar* p, int width) const
{
    whiteBalanceRow(m_linear, m_matrix, m_gamma, p, width);
}

// All checks happen in the preparation, before any pixel is written, so an error leaves the image
// unchanged. In automatic mode the estimate must also be complete before the bands start
// overwriting the pixels it reads.
long AWB_RunWhiteBalanceEffectImage(AWBHandle* h, AWBModeParam mode, int tint, ToneImage* image)
{
    tone::WhiteBalanceRows rows;
    const long rc = tone::prepareWhiteBalance(h, mode, tint, image, &rows);
    if (rc != TONE_OK)
        return rc;
    const int width = image->width;
    PXParallelRows(image->height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            rows.apply(image->pixels + std::ptrdiff_t(y) * image->pitch, width);
    });
    return TONE_OK;
}

// Evaluates the curve once per possible byte instead of once per sample. Input and output both
// have only 8 bits, unlike the 12-bit path of the white balance.
long AWB_GammaImage(uchar* data, int width, int height, int stride)
{
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = uint8_t(clampInt(int(toneEncode(i / 255.0) * 255.0 + 0.5), 0, 255));
    return mapBytes(data, width, height, stride, lut);
}

long AWB_DegammaImage(uchar* data, int width, int height, int stride)
{
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = uint8_t(clampInt(int(toneDecode(i / 255.0) * 255.0 + 0.5), 0, 255));
    return mapBytes(data, width, height, stride, lut);
}

// The 12-bit values fit the signed type. The caller provides 256 entries.
long AWB_DegammaTable16(int16_t* table)
{
    if (!table)
        return TONE_ERR_ARG;
    uint16_t t[256];
    fillDegamma(t);
    for (int i = 0; i < 256; ++i)
        table[i] = int16_t(t[i]);
    return TONE_OK;
}

// The caller provides room for 4096 bytes.
long AWB_GammaTable(uchar* table)
{
    if (!table)
        return TONE_ERR_ARG;
    fillGamma(table);
    return TONE_OK;
}

// ---------------------------------------------------------------------------
// Colour science

long D50_xy_coord(double xy[2])
{
    xy[0] = AWB_WhiteBalance.d50[0];
    xy[1] = AWB_WhiteBalance.d50[1];
    return 0;
}

// Falls back to D50 when the sum is not positive, which avoids dividing by zero for black input.
long ispXYZtoXY(double xy[2], const double xyz[3])
{
    const double sum = xyz[0] + xyz[1] + xyz[2];
    if (sum > 0.0) {
        xy[0] = xyz[0] / sum;
        xy[1] = xyz[1] / sum;
    } else {
        D50_xy_coord(xy);
    }
    return 0;
}

// Returns XYZ with Y fixed at 1. D50 (0.3457, 0.3585) gives about 0.9643, 1, 0.8251. The lower
// bound on the coordinates and the cap of 0.99 on their sum keep the divisor y and the resulting Z
// positive.
long ispXYtoXYZ(double xyz[3], const double xy[2])
{
    double x = std::max(xy[0], AWB_WhiteBalance.minCoord);
    double y = std::max(xy[1], AWB_WhiteBalance.minCoord);
    if (x + y > 0.99) {
        const double s = 0.99 / (x + y);
        x *= s;
        y *= s;
    }
    xyz[0] = x / y;
    xyz[1] = 1.0;
    xyz[2] = (1.0 - x - y) / y;
    return 0;
}

// Converts temperature and tint to xy by interpolating between two isotemperature lines in uv
// space, then moving along the line direction by the tint. The table is indexed in mired, so 5000
// becomes 200, and a tint of 10 becomes an offset of -1/300.
long ispGet_xy_coord(double xy[2], const double tt[2])
{
    const AWBIsotemperatureLine* t = AWB_WhiteBalance.isotemperature;
    const double r = 1.0e6 / tt[0];
    const double offset = tt[1] * (-1.0 / 3000.0);

    // The search ends one short of the last line, so that i + 1 stays inside the table.
    int i = 0;
    while (i < AWB_ISOTEMPERATURE_LINES - 2 && !(r < t[i + 1].mired))
        ++i;
    // i stops at 29 when r lies beyond the last line.
    const double f = (t[i + 1].mired - r) / (t[i + 1].mired - t[i].mired);
    // f is the weight of line i: between lines at 200 and 225 mired, 210 gives 0.6. Past the last
    // line f turns negative and the position is extrapolated.
    double u = t[i].u * f + t[i + 1].u * (1.0 - f);
    double v = t[i].v * f + t[i + 1].v * (1.0 - f);

    // Each slope becomes a unit vector before blending. The blend of two unit vectors is shorter
    // than 1, so it is normalised again; otherwise the tint would shrink between lines.
    const double len1 = std::sqrt(1.0 + t[i].slope * t[i].slope);
    const double len2 = std::sqrt(1.0 + t[i + 1].slope * t[i + 1].slope);
    double du = f / len1 + (1.0 - f) / len2;
    double dv = f * t[i].slope / len1 + (1.0 - f) * t[i + 1].slope / len2;
    const double len = std::sqrt(du * du + dv * dv);
    du /= len;
    dv /= len;

    u += offset * du;
    v += offset * dv;

    const double d = u - 4.0 * v + 2.0;
    xy[0] = 1.5 * u / d;
    xy[1] = v / d;
    return 0;
}

// Inverse of ispGet_xy_coord: finds the two lines that enclose the point and reads the temperature
// from its position between them and the tint from its distance along them. Returns 1, not 0.
long ispSet_xy_coord(double tt[2], const double xy[2])
{
    const AWBIsotemperatureLine* t = AWB_WhiteBalance.isotemperature;
    const double d = 1.5 - xy[0] + 6.0 * xy[1];
    const double u = 2.0 * xy[0] / d;
    const double v = 3.0 * xy[1] / d;

    double lastDt = 0.0, lastDu = 0.0, lastDv = 0.0;
    for (int i = 1; i < AWB_ISOTEMPERATURE_LINES; ++i) {
        const double len = std::sqrt(1.0 + t[i].slope * t[i].slope);
        const double du = 1.0 / len;
        const double dv = t[i].slope / len;
        // Signed distance from line i; it stays positive until the point has been passed.
        double dt = -(u - t[i].u) * dv + (v - t[i].v) * du;
        if (dt <= 0.0 || i == AWB_ISOTEMPERATURE_LINES - 1) {
            dt = -std::min(dt, 0.0);
            const double f = i == 1 ? 0.0 : dt / (lastDt + dt);
            tt[0] = 1.0e6 / (t[i - 1].mired * f + t[i].mired * (1.0 - f));
            const double ul = t[i - 1].u * f + t[i].u * (1.0 - f);
            const double vl = t[i - 1].v * f + t[i].v * (1.0 - f);
            double ddu = du * (1.0 - f) + lastDu * f;
            double ddv = dv * (1.0 - f) + lastDv * f;
            const double dl = std::sqrt(ddu * ddu + ddv * ddv);
            ddu /= dl;
            ddv /= dl;
            // The factor -3000 undoes the -1/3000 scale used for the offset in ispGet_xy_coord.
            tt[1] = ((u - ul) * ddu + (v - vl) * ddv) * -3000.0;
            break;
        }
        lastDt = dt;
        lastDu = du;
        lastDv = dv;
    }
    return 1;
}

long ispNeutralToXY(double xy[2], const double neutral[3])
{
    double last[2];
    D50_xy_coord(last);
    double prev[2] = {last[0], last[1]};
    // The matrix does not depend on the current estimate, so for finite input the second pass
    // repeats the first point and returns at the latest.
    for (int pass = 0; pass < 30; ++pass) {
        double xyz[3];
        ispMultiMatVec(xyz, kCameraRGBtoXYZ, neutral);
        double next[2];
        ispXYZtoXY(next, xyz);
        if (std::fabs(next[0] - last[0]) + std::fabs(next[1] - last[1]) < 1e-7) {
            xy[0] = next[0];
            xy[1] = next[1];
            return 0;
        }
        prev[0] = last[0];
        prev[1] = last[1];
        last[0] = next[0];
        last[1] = next[1];
    }
    xy[0] = (last[0] + prev[0]) * 0.5;
    xy[1] = (last[1] + prev[1]) * 0.5;
    return 0;
}

// Builds the Bradford adaptation that carries white1 to white2: into cone space, scale each cone
// by the ratio of the whites, and back. Ratios are held to at least 0.1, so the diagonal stays
// invertible.
long ispMapWhiteMatrix(double m[9], const double white1[2], const double white2[2])
{
    double w1[3], w2[3], a[3], b[3];
    ispXYtoXYZ(w1, white1);
    ispXYtoXYZ(w2, white2);
    ispMultiMatVec(a, AWB_WhiteBalance.bradford, w1);
    ispMultiMatVec(b, AWB_WhiteBalance.bradford, w2);
    double diag[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 3; ++i)
        diag[4 * i] = a[i] > 0.0 ? std::max(b[i] / a[i], 0.1) : 1.0;
    double inv[9], tmp[9];
    // Preset because ispInvert leaves its output untouched for a singular matrix.
    ispMatrixInit(inv, 1, 0, 0, 0, 1, 0, 0, 0, 1);
    ispInvert(inv, AWB_WhiteBalance.bradford);
    ispMultiMatrix(tmp, diag, AWB_WhiteBalance.bradford);
    ispMultiMatrix(m, inv, tmp);
    return 0;
}

// Derives the camera-to-output matrix and the camera's white level for a scene white at xy. Both
// are stored in B, G, R order to match the pixel layout, while the work here is done in R, G, B.
long ispSetWhiteXY(AWBWhitePoint* white, const double xy[2])
{
    if (!white)
        return TONE_ERR_ARG;
    double cam[9], out[9];
    ispMatrixInit3X3(cam, kCameraRGBtoXYZ);
    ispMatrixInit3X3(out, kOutputRGBtoXYZ);
    ispInvert(cam, kCameraRGBtoXYZ);   // XYZ -> camera
    ispInvert(out, kOutputRGBtoXYZ);   // XYZ -> output

    double d50[2];
    D50_xy_coord(d50);
    double adapt[9];
    // Direction matters: D50 is carried to the scene white, so r takes D50-relative XYZ to what
    // the camera records under that light.
    ispMapWhiteMatrix(adapt, d50, xy);

    double r[9];
    ispMultiMatrix(r, cam, adapt);
    double d[3];
    ispXYtoXYZ(d, d50);
    double v[3];
    // v is the camera's response to white. Scaling r so that its largest entry is 1 keeps every
    // white limit within 4095.
    ispMultiMatVec(v, r, d);
    const double top = ispMaxEntryVector(v);
    if (top > 0.0)
        ispScaleMatrix(r, 1.0 / top);

    double rinv[9];
    ispMatrixInit(rinv, 1, 0, 0, 0, 1, 0, 0, 0, 1);
    ispInvert(rinv, r);
    double m[9];
    ispMultiMatrix(m, out, rinv);
    ispMatrixRGBtoBGR(white->cameraToBGR, m);

    // Computed again because r has been scaled since v was first taken.
    ispMultiMatVec(v, r, d);
    white->cameraWhite[0] = v[2];
    white->cameraWhite[1] = v[1];
    white->cameraWhite[2] = v[0];
    return 0;
}

long ispGetTemperature(int* temperature, int* tint, double gainR, double gainG, double gainB)
{
    if (!temperature || !tint || gainR <= 0.0 || gainG <= 0.0 || gainB <= 0.0)
        return TONE_ERR_ARG;
    // A neutral surface is recorded in inverse proportion to the gain it needs: a blue gain of 2
    // means blue was seen at half strength.
    const double neutral[3] = {1.0 / gainR, 1.0 / gainG, 1.0 / gainB};
    double xy[2], tt[2];
    ispNeutralToXY(xy, neutral);
    ispSet_xy_coord(tt, xy);
    // Rounds to the nearest 50, so 5237 becomes 5250. The tint is rounded away from zero at halves
    // on both sides, so -7.6 becomes -8.
    int t = int(tt[0] / 50.0 + 0.5) * 50;
    int n = tt[1] > 0.0 ? int(tt[1] + 0.5) : int(tt[1] - 0.5);
    *temperature = clampInt(t, 2000, 12000);
    *tint = clampInt(n, -150, 150);
    return 0;
}

// ---------------------------------------------------------------------------
// 3x3 matrices

long ispMatrixInit(double m[9], double a0, double a1, double a2, double a3, double a4,
                   double a5, double a6, double a7, double a8)
{
    m[0] = a0; m[1] = a1; m[2] = a2;
    m[3] = a3; m[4] = a4; m[5] = a5;
    m[6] = a6; m[7] = a7; m[8] = a8;
    return 0;
}

long ispMatrixInit3X3(double dst[9], const double src[9])
{
    std::memmove(dst, src, 9 * sizeof(double));
    return 0;
}

// The product is collected in a temporary, so out may be the same array as a or b.
long ispMultiMatrix(double out[9], const double a[9], const double b[9])
{
    double t[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    std::memcpy(out, t, sizeof(t));
    return 0;
}

long ispMultiMatVec(double out[3], const double m[9], const double v[3])
{
    double t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
    std::memcpy(out, t, sizeof(t));
    return 0;
}

// Inverts by cofactors. Returns 1 on success; for a near-singular matrix it returns 0 and leaves
// out as it was, so callers preset out with a fallback. out may be the same array as m.
long ispInvert(double out[9], const double m[9])
{
    const double c0 = m[4] * m[8] - m[5] * m[7];
    const double c1 = m[5] * m[6] - m[3] * m[8];
    const double c2 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    if (std::fabs(det) < kNearZero)
        return 0;
    const double k = 1.0 / det;
    double t[9];
    t[0] = c0 * k;
    t[1] = (m[2] * m[7] - m[1] * m[8]) * k;
    t[2] = (m[1] * m[5] - m[2] * m[4]) * k;
    t[3] = c1 * k;
    t[4] = (m[0] * m[8] - m[2] * m[6]) * k;
    t[5] = (m[2] * m[3] - m[0] * m[5]) * k;
    t[6] = c2 * k;
    t[7] = (m[1] * m[6] - m[0] * m[7]) * k;
    t[8] = (m[0] * m[4] - m[1] * m[3]) * k;
    std::memcpy(out, t, sizeof(t));
    return 1;
}

long ispScaleMatrix(double m[9], double s)
{
    for (int i = 0; i < 9; ++i)
        m[i] *= s;
    return 0;
}

// Compares signed values, not magnitudes.
double ispMaxEntryVector(const double v[3])
{
    return std::max({v[0], v[1], v[2]});
}

double ispMaxEntryMatrix(const double m[9])
{
    return *std::max_element(m, m + 9);
}

// Reversing all nine entries swaps first and last for both rows and columns, so the matrix takes
// B, G, R in and gives B, G, R out. The old m[8], blue from blue, becomes entry 0.
long ispMatrixRGBtoBGR(double out[9], const double m[9])
{
    double t[9];
    for (int i = 0; i < 9; ++i)
        t[i] = m[8 - i];
    std::memcpy(out, t, sizeof(t));
    return 0;
}

// x is the weight of a: 1 gives a, 0 gives b, and values outside that range extrapolate.
long ispLinearMatrix(double out[9], const double a[9], const double b[9], double x)
{
    for (int i = 0; i < 9; ++i)
        out[i] = x * a[i] + (1.0 - x) * b[i];
    return 0;
}

// Scales each row to a sum of 1, so equal inputs stay equal: 2, 1, 1 becomes 0.5, 0.25, 0.25. Rows
// whose sum is negative or almost zero are left alone.
long ispMatrixNormal(double m[9])
{
    for (int i = 0; i < 3; ++i) {
        const double s = m[3 * i] + m[3 * i + 1] + m[3 * i + 2];
        if (s > 1e-8) {
            m[3 * i] /= s;
            m[3 * i + 1] /= s;
            m[3 * i + 2] /= s;
        }
    }
    return 0;
}
