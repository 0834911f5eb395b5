// The tracker's crop, gradients, descriptors, regression step and score
// against independent references: the tables against their geometric
// meaning (interpolation by distance to bin and cell centres), descriptors
// against a brute-force double-precision histogram, the crop against
// OpenCV's box filter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "face/track/FOTImage.h"

namespace {

// Follows a frame through crop, gradients, descriptors and regression, and checks each stage
// against a slower reference written here or taken from OpenCV. gradientsOf builds the work,
// magnitude and orientation images; compute_sift reads the last two, while referenceDescriptor
// works out the same histogram from the grey pixels alone. That reference uses none of the tables,
// so an error in a table or in the integer arithmetic shows up as a difference. Descriptors are
// fixed-point numbers in which unit length is 4096, and most tolerances stem from that rounding.
struct ImageDeleter {
    void operator()(FOTWorkImage* p) const { ReleaseImage(nullptr, p); }
};
using ImagePtr = std::unique_ptr<FOTWorkImage, ImageDeleter>;

// The result is null when CreateImage refuses the size or type. New images start with all pixels
// zero, which the gradient tests rely on for the borders.
ImagePtr make(int64_t w, int64_t h, int64_t type)
{
    return ImagePtr(CreateImage(nullptr, w, h, type));
}

// A plain view of the pixels without a type check, so the image must have been made with one byte
// per pixel.
uint8_t* u8(FOTWorkImage* img) { return static_cast<uint8_t*>(img->pixels); }
int16_t* i16(FOTWorkImage* img) { return static_cast<int16_t*>(img->pixels); }

// Takes the short way round the circle. For 350 and 22.5 the plain difference is 327.5, so the
// result is 32.5.
double circularDistance(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

TEST(FOTTables, MagnitudeIsTheRoundedLength)
{
    const uint16_t* mag = fot_magnitude_table();
    for (int64_t dx = 0; dx < 256; ++dx)
        for (int64_t dy = 0; dy < 256; ++dy) {
            // The table has 256 entries for each dx, with dy running fastest.
            const int64_t m = mag[dy + 256 * dx];
            // Comparing squares in integers avoids a rounding error at the half-way points. For
            // (3, 4), n is 25 and m is 5, and 81 <= 100 < 121 holds. A magnitude of 0 skips the
            // lower bound, since squaring -1/2 would make it positive.
            const int64_t n = dx * dx + dy * dy;
            // (m - 1/2)^2 <= n < (m + 1/2)^2, in integers.
            if (m > 0)
                ASSERT_LE(4 * m * m - 4 * m + 1, 4 * n) << dx << "," << dy;
            ASSERT_LT(4 * n, 4 * m * m + 4 * m + 1) << dx << "," << dy;
        }
}

TEST(FOTTables, OrientationIsTheWholeDegreeBelowTheDirection)
{
    // One row of 511 entries per dy, with dx shifted by 255 so that -255 lands on entry 0. Only
    // non-negative dy are stored, so the angles stay within 0 and 180.
    const uint16_t* ori = fot_orientation_table();
    // Directions on whole degrees land on them exactly.
    EXPECT_EQ(ori[0 * 511 + 5 + 255], 0);
    // The zero vector has no direction; its entry is 0 by convention, and the loop below leaves it
    // out.
    EXPECT_EQ(ori[0 * 511 + 0 + 255], 0);
    EXPECT_EQ(ori[7 * 511 + 7 + 255], 45);
    EXPECT_EQ(ori[3 * 511 + 0 + 255], 90);
    EXPECT_EQ(ori[9 * 511 - 9 + 255], 135);
    EXPECT_EQ(ori[0 * 511 - 4 + 255], 180);
    // Otherwise the direction lies between a and a + 1 degrees: it is on
    // the far side of the ray at a and on the near side of the ray at a + 1.
    const double rad = M_PI / 180;
    for (int dy = 0; dy < 256; ++dy)
        for (int dx = -255; dx <= 255; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            const int a = ori[dy * 511 + dx + 255];
            ASSERT_LE(a, 180);
            // The sign of this cross product tells on which side of the ray the direction lies,
            // without computing an angle. For (5, 2) and a = 21 it is about +0.075, and against
            // the ray at 22 degrees about -0.019, so the direction lies between them.
            const double crossLow = std::cos(a * rad) * dy - std::sin(a * rad) * dx;
            ASSERT_GE(crossLow, -1e-9) << dx << "," << dy;
            // At 180 degrees there is no further ray in this half plane to test against.
            if (a < 180) {
                const double crossHigh = std::cos((a + 1) * rad) * dy - std::sin((a + 1) * rad) * dx;
                ASSERT_LT(crossHigh, 1e-9) << dx << "," << dy;
                ASSERT_FALSE(std::fabs(crossHigh) < 1e-9) << "no direction of this range falls on a + 1";
            }
        }
}

TEST(FOTTables, AngleBinsShareEachAngleByDistanceToTheBinCentres)
{
    for (int t = 0; t < 360; ++t) {
        // A row of the table holds a bin and its share out of 90. The rest goes to the next bin,
        // where bin 7 is followed by bin 0.
        const int b = fot_angle_bins[t][0];
        const int w = fot_angle_bins[t][1];
        // Bin centres lie on half degrees, so a whole angle is never nearer than 0.5 to one. Its
        // larger share is then at most 89 and the smaller one at least 1.
        ASSERT_GE(w, 1);
        ASSERT_LE(w, 89 + (t % 45 == 0 ? 0 : 0)) << t;
        for (int bin = 0; bin < 8; ++bin) {
            const double d = circularDistance(t, 22.5 + 45 * bin);
            // Shares fall linearly from 90 at a centre to 0 at 45 degrees. Angle 22 is 0.5 from
            // the centre of bin 0, which gets 89, and 44.5 from that of bin 7, which gets 1.
            const double expected = d < 45 ? 90 - 2 * d : 0;
            const int got = bin == b ? w : bin == (b + 1) % 8 ? 90 - w : 0;
            ASSERT_EQ(got, expected) << "angle " << t << " bin " << bin;
        }
    }
    EXPECT_EQ(fot_angle_bins[0][0], 7);
    EXPECT_EQ(fot_angle_bins[0][1], 45);
    EXPECT_EQ(fot_angle_bins[22][0], 7);
    EXPECT_EQ(fot_angle_bins[22][1], 1);
}

TEST(FOTTables, CellWeightsShareEachOffsetByDistanceToTheCellCentres)
{
    // P is the patch side in pixels and T the total that the two cells share. With these totals
    // every share is a whole number: for P = 30 the distances are multiples of 0.5 in a cell of
    // 10, which takes twentieths.
    struct Case {
        int P;
        int T;
        const int32_t (*table)[2];
    } cases[] = {{15, 5, fot_cell_weights15}, {9, 3, fot_cell_weights9}, {30, 20, fot_cell_weights30}};
    for (const Case& c : cases) {
        const double s = c.P / 3.0;
        // Centre of the first cell in pixel offsets: for P = 15 a cell covers 0 to 4 and its
        // centre is 2.
        const double c0 = (s - 1) / 2;
        for (int k = 0; k < c.P; ++k) {
            const int h = c.table[k][0];
            const int w = c.table[k][1];
            // Cells -1 and 3 do not exist in the patch, but offsets near its edge give them a
            // share. Offset 0 with P = 15 is 3 from the centre of cell -1 and 2 from that of cell
            // 0, so they get 2 and 3 of 5.
            for (int cell = -1; cell <= 3; ++cell) {
                const double d = std::fabs(k - (c0 + s * cell));
                const double expected = d < s ? c.T * (1 - d / s) : 0;
                const int got = cell == h ? w : cell == h + 1 ? c.T - w : 0;
                ASSERT_NEAR(got, expected, 1e-9) << "patch " << c.P << " offset " << k << " cell " << cell;
            }
        }
    }
    // Offsets 2, 7 and 12 of the 15-pixel patch are cell centres.
    for (int k : {2, 7, 12})
        EXPECT_EQ(fot_cell_weights15[k][1], 5);
}

// Brute-force descriptor: gradients from the image, then the histogram by
// distances to bin and cell centres, normalised in double precision.
std::vector<double> referenceDescriptor(const FOTWorkImage* work, int P, double px, double py)
{
    std::vector<double> d(72, 0.0);
    const int64_t W = work->width, H = work->height;
    // A point outside the image yields zeros, which is also what compute_sift leaves when it
    // returns 0.
    if (px < 0 || py < 0 || px > W - 1 || py > H - 1)
        return d;
    const uint8_t* I = static_cast<const uint8_t*>(work->pixels);
    const int T = P == 15 ? 5 : P == 9 ? 3 : 20;
    const double s = P / 3.0, c0 = (s - 1) / 2;
    // The cast cuts toward zero, so a patch that starts at -2.8 begins at pixel -2 and not at -3.
    // Using floor here would shift patches at the left and top edges by a pixel.
    const int64_t x0 = int64_t(px - (P / 2 - 1)), y0 = int64_t(py - (P / 2 - 1));
    for (int64_t v = y0; v < y0 + P; ++v)
        for (int64_t u = x0; u < x0 + P; ++u) {
            // A gradient needs a neighbour on both sides, so border pixels add nothing, just as
            // the unwritten zeros of the gradient images do.
            if (u < 1 || v < 1 || u > W - 2 || v > H - 2)
                continue;
            const int gx = int(I[v * W + u + 1]) - int(I[v * W + u - 1]);
            const int gy = int(I[(v + 1) * W + u]) - int(I[(v - 1) * W + u]);
            const double m = std::floor(std::hypot(gx, gy) + 0.5);
            // The angle is floored in the upper half plane and then mirrored. For (5, -2) that
            // gives 360 - 21 = 339, whereas flooring the true 338.2 would give 338. The small
            // addend keeps exact degrees such as 45 from dropping to 44.
            double a = std::floor(std::atan2(std::abs(gy), gx) * 180 / M_PI + 1e-9);
            if (gy < 0 && a != 0)
                a = 360 - a;
            for (int cr = 0; cr < 3; ++cr)
                for (int cc = 0; cc < 3; ++cc) {
                    const double dr = std::fabs((v - y0) - (c0 + s * cr));
                    const double dc = std::fabs((u - x0) - (c0 + s * cc));
                    if (dr >= s || dc >= s)
                        continue;
                    // A pixel is shared out between cells in both directions, so up to four cells
                    // receive part of it, and each of those parts is again split between two bins.
                    const double ws = T * (1 - dr / s) * T * (1 - dc / s);
                    for (int b = 0; b < 8; ++b) {
                        const double da = circularDistance(a, 22.5 + 45 * b);
                        if (da < 45)
                            d[24 * cr + 8 * cc + b] += m * ws * (90 - 2 * da);
                    }
                }
        }
    double n = 0;
    for (double x : d)
        n += x * x;
    // A flat patch has no length to divide by and stays zero.
    if (n == 0)
        return d;
    n = std::sqrt(n);
    double n2 = 0;
    for (double& x : d) {
        // Clipping to 0.2 limits the weight of a few strong gradients. It shortens the vector,
        // which is why a second length is collected for another division. One lone value goes from
        // 1 to 0.2 and back to 1.
        x = std::min(x / n, 0.2);
        n2 += x * x;
    }
    n2 = std::sqrt(n2);
    for (double& x : d)
        x = x / n2 * 4096;
    return d;
}

// gradientsOf fills the members by position, so their order must stay work, magnitude,
// orientation.
struct Gradients {
    ImagePtr work, mag, ori;
};

// Needs an 8-bit single-channel matrix. The pixels are copied, so the matrix may change afterwards
// without affecting the result.
Gradients gradientsOf(const cv::Mat& grey)
{
    Gradients g{make(grey.cols, grey.rows, FOT_PIX_U8), make(grey.cols, grey.rows, FOT_PIX_I16),
                make(grey.cols, grey.rows, FOT_PIX_I16)};
    for (int y = 0; y < grey.rows; ++y)
        std::memcpy(u8(g.work.get()) + y * grey.cols, grey.ptr(y), size_t(grey.cols));
    cal_gradient(g.work.get(), g.mag.get(), g.ori.get(), fot_orientation_table());
    return g;
}

TEST(FOTDescriptor, MatchesABruteForceHistogramOnTexturedImages)
{
    std::mt19937 rng(31);
    cv::Mat grey(120, 120, CV_8U);
    cv::randu(grey, 0, 256);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 1.5);
    Gradients g = gradientsOf(grey);
    // The range passes the valid positions 0 to 119 by about three pixels on either side, so the
    // trials can include points outside the image and patches that hang over its edge.
    std::uniform_real_distribution<float> pos(-3.0f, 122.0f);
    int64_t desc[72];
    for (int P : {15, 9, 30}) {
        for (int trial = 0; trial < 40; ++trial) {
            const FOTPoint2f p{pos(rng), pos(rng)};
            // The return value says whether the point lies inside the image. It is compared with
            // the same bounds that the reference uses.
            const long rc = compute_sift(P, g.mag.get(), g.ori.get(), desc, &p);
            const std::vector<double> ref = referenceDescriptor(g.work.get(), P, p.x, p.y);
            const bool inside = p.x >= 0 && p.y >= 0 && p.x <= 119 && p.y <= 119;
            EXPECT_EQ(rc, inside ? 1 : 0);
            for (int i = 0; i < 72; ++i)
                ASSERT_NEAR(double(desc[i]), ref[i], 2.0) << "patch " << P << " at " << p.x << "," << p.y << " value " << i;
            if (inside) {
                double n = 0;
                for (int64_t v : desc) {
                    EXPECT_GE(v, 0);
                    EXPECT_LE(v, 4096);
                    n += double(v) * double(v);
                }
                // With each of the 72 values off by less than one, the length can be off by at
                // most the square root of 72, about 8.5.
                EXPECT_NEAR(std::sqrt(n), 4096, 9) << "unit length in units of 2^-12";
            }
        }
    }
}

TEST(FOTDescriptor, AKnownGradientDirectionFillsThePredictedBins)
{
    // Intensity floor(5x/2) + y: dx = 5 and dy = 2 at every pixel, angle
    // atan(0.4) = 21.8, so 21 whole degrees: bin 0 takes 87 and bin 7 takes
    // 3 of every 90, in every cell.
    cv::Mat ramp(60, 60, CV_8U);
    // The largest value is 147 + 59 = 206, so the ramp never wraps around in a byte. A wrap would
    // put a false edge into the picture.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ramp.at<uint8_t>(y, x) = uint8_t(5 * x / 2 + y);
    Gradients g = gradientsOf(ramp);
    int64_t desc[72];
    const FOTPoint2f p{30, 30};
    ASSERT_EQ(compute_sift(15, g.mag.get(), g.ori.get(), desc, &p), 1);
    for (int c = 0; c < 9; ++c) {
        for (int b = 1; b < 7; ++b)
            EXPECT_EQ(desc[8 * c + b], 0) << "cell " << c << " bin " << b;
        // Only the order of the two bins is tested, not their ratio of 87 to 3. With nine cells
        // sharing one unit length, bin 0 averages about a third and is cut at 0.2, which changes
        // the ratio.
        EXPECT_GT(desc[8 * c + 0], desc[8 * c + 7]) << c;
        EXPECT_GT(desc[8 * c + 7], 0) << c;
    }
    const std::vector<double> ref = referenceDescriptor(g.work.get(), 15, 30, 30);
    for (int i = 0; i < 72; ++i)
        EXPECT_NEAR(double(desc[i]), ref[i], 2.0);
}

TEST(FOTDescriptor, TextureInOneCornerFillsOnlyThatCell)
{
    // The patch of 15 around (30, 30) starts at 24; offsets 0 ... 2 belong to
    // cell 0 alone. Texture up to column and row 25 gives gradients up to 26.
    cv::Mat grey(60, 60, CV_8U, cv::Scalar(90));
    // The last textured column is 25, and column 26 still sees it as its left neighbour. That
    // column is offset 2 of the patch, the centre of cell 0, where the next cell gets nothing.
    cv::Mat noise(26, 26, CV_8U);
    cv::randu(noise, 0, 256);
    noise.copyTo(grey(cv::Rect(0, 0, 26, 26)));
    Gradients g = gradientsOf(grey);
    int64_t desc[72];
    const FOTPoint2f p{30, 30};
    ASSERT_EQ(compute_sift(15, g.mag.get(), g.ori.get(), desc, &p), 1);
    int64_t cellMass[9] = {};
    for (int i = 0; i < 72; ++i)
        cellMass[i / 8] += desc[i];
    EXPECT_GT(cellMass[0], 0);
    for (int c = 1; c < 9; ++c)
        EXPECT_EQ(cellMass[c], 0) << "cell " << c;
    // Moved so that the texture falls in the middle column of the top row.
    const FOTPoint2f q{20, 30};  // patch 14 ... 28: offsets 0 ... 12 in x
    ASSERT_EQ(compute_sift(15, g.mag.get(), g.ori.get(), desc, &q), 1);
    const std::vector<double> ref = referenceDescriptor(g.work.get(), 15, 20, 30);
    for (int i = 0; i < 72; ++i)
        EXPECT_NEAR(double(desc[i]), ref[i], 2.0);
    // Value 24 is the first of the second row of cells, at 8 bins for each of 3 cells. The point
    // moved only in x, so the texture still stays within the top row.
    for (int i = 24; i < 72; ++i)
        EXPECT_EQ(desc[i], 0) << "rows 1 and 2 lie below the texture";
}

TEST(FOTDescriptor, UniformImagesGiveZerosAndTheRegressionMovesByTheBiasAlone)
{
    cv::Mat flat(50, 50, CV_8U, cv::Scalar(77));
    Gradients g = gradientsOf(flat);
    const FOTPoint2f shape[3] = {{10, 10}, {25, 30}, {49, 49}};
    // Three descriptors of 72 values and one constant at the end. The fill with -1 makes an
    // unwritten value visible.
    std::vector<int64_t> features(72 * 3 + 1, -1);
    int64_t scratch[72];
    ASSERT_EQ(extract_sifts(shape, 3, 15, g.mag.get(), g.ori.get(), features.data(), scratch), 1);
    for (int i = 0; i < 72 * 3; ++i)
        ASSERT_EQ(features[i], 0);
    // The constant is 1 in the units of the descriptors, so the last matrix column acts as a bias.
    EXPECT_EQ(features[72 * 3], 4096);
    // A matrix whose only nonzero column is the bias: offsets = bias x 4096.
    std::vector<int16_t> matrix(6 * (72 * 3 + 1), 0);
    const int16_t bias[6] = {1024, -2048, 0, 4096, 3, -1};
    for (int r = 0; r < 6; ++r) {
        matrix[r * (72 * 3 + 1) + 72 * 3] = bias[r];
        matrix[r * (72 * 3 + 1) + 5] = 999;  // multiplies a zero descriptor value
    }
    int64_t offsets[6];
    cal_offsets(matrix.data(), features.data(), offsets, 3);
    float off[6];
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(offsets[r], int64_t(bias[r]) * 4096);
        // 4194304 is 4096 * 1024, so one pixel is 1024 in a matrix entry: the bias of 1024 becomes
        // an offset of 1.0, and 3 becomes 3 / 1024.
        off[r] = float(offsets[r]) * (1.0f / 4194304.0f);
    }
    FOTPoint2f moved[3] = {shape[0], shape[1], shape[2]};
    // Offsets are subtracted, so the first x goes from 10 to 9, and the bias of -2048 moves the
    // first y up to 12.
    EXPECT_TRUE(update_points(moved, off, 3));
    EXPECT_FLOAT_EQ(moved[0].x, 10 - 1.0f);
    EXPECT_FLOAT_EQ(moved[0].y, 10 + 2.0f);
    EXPECT_FLOAT_EQ(moved[1].y, 30 - 4.0f);
    EXPECT_FLOAT_EQ(moved[2].x, 49 - 3.0f / 1024);
    EXPECT_EQ(extract_sifts(nullptr, 3, 15, g.mag.get(), g.ori.get(), features.data(), scratch), 0);
    EXPECT_EQ(extract_sifts(shape, 0, 15, g.mag.get(), g.ori.get(), features.data(), scratch), 0);
}

TEST(FOTDescriptor, PointsOnTheLastColumnAreInsideAndHalfAPixelFurtherOutside)
{
    cv::Mat grey(40, 40, CV_8U);
    cv::randu(grey, 0, 256);
    Gradients g = gradientsOf(grey);
    int64_t desc[72];
    // 39 is the last column of a 40-pixel image. The patch starts at 39 - 6 = 33, so columns 33 to
    // 38 still give gradients and the rest falls outside.
    const FOTPoint2f last{39.0f, 20.0f};
    EXPECT_EQ(compute_sift(15, g.mag.get(), g.ori.get(), desc, &last), 1);
    int64_t sum = 0;
    for (int64_t v : desc)
        sum += v;
    EXPECT_GT(sum, 0) << "the pixels of the patch inside the image count";
    const FOTPoint2f beyond{39.5f, 20.0f};
    EXPECT_EQ(compute_sift(15, g.mag.get(), g.ori.get(), desc, &beyond), 0);
    // The descriptor is cleared even when the point is refused, so nothing of the previous call
    // stays in it.
    for (int64_t v : desc)
        EXPECT_EQ(v, 0);
    // Cutting -0.01 to an integer would give 0, a valid column, so the test for inside has to be
    // made on the float.
    const FOTPoint2f negative{-0.01f, 5.0f};
    EXPECT_EQ(compute_sift(15, g.mag.get(), g.ori.get(), desc, &negative), 0);
    EXPECT_EQ(compute_sift(15, nullptr, g.ori.get(), desc, &last), 0);
    // A patch size without cell rule leaves the histogram empty.
    EXPECT_EQ(compute_sift(11, g.mag.get(), g.ori.get(), desc, &last), 1);
    for (int64_t v : desc)
        EXPECT_EQ(v, 0);
}

TEST(FOTDescriptor, StrongMagnitudesOfTheLargestPatchDoNotOverflow)
{
    // Magnitudes far above what an 8-bit image gives, all at 22 degrees:
    // the sums of squares pass 2^63 and must still normalise exactly.
    ImagePtr mag = make(64, 64, FOT_PIX_I16), ori = make(64, 64, FOT_PIX_I16);
    // Every pixel is filled, borders too, so all 900 pixels of the patch add the same amount and
    // the expected masses follow from the cell weights alone.
    for (int i = 0; i < 64 * 64; ++i) {
        i16(mag.get())[i] = 32000;
        i16(ori.get())[i] = 22;
    }
    int64_t desc[72];
    const FOTPoint2f p{32, 32};
    ASSERT_EQ(compute_sift(30, mag.get(), ori.get(), desc, &p), 1);
    // Reference: cell masses from the cell rule, 89/1 between bins 0 and 7.
    double ref[72] = {};
    const double s = 10, c0 = 4.5;
    for (int k = 0; k < 30; ++k)
        for (int l = 0; l < 30; ++l)
            for (int cr = 0; cr < 3; ++cr)
                for (int cc = 0; cc < 3; ++cc) {
                    const double dr = std::fabs(k - (c0 + s * cr)), dc = std::fabs(l - (c0 + s * cc));
                    if (dr >= s || dc >= s)
                        continue;
                    const double w = 32000.0 * 20 * (1 - dr / s) * 20 * (1 - dc / s);
                    // At 22 degrees, bin 0 takes 89 of 90 and bin 7 takes 1. The factor 20 in each
                    // direction is the total of the 30-pixel cell table.
                    ref[24 * cr + 8 * cc] += w * 89;
                    ref[24 * cr + 8 * cc + 7] += w * 1;
                }
    double n = 0;
    for (double v : ref)
        n += v * v;
    // Guards the test itself: with a smaller magnitude the sum would fit into 64 bits and the case
    // would prove nothing.
    EXPECT_GT(n, 9.3e18) << "the case must pass the 64-bit range";
    n = std::sqrt(n);
    double n2 = 0;
    for (double& v : ref) {
        v = std::min(v / n, 0.2);
        n2 += v * v;
    }
    for (int i = 0; i < 72; ++i)
        EXPECT_NEAR(double(desc[i]), ref[i] / std::sqrt(n2) * 4096, 2.0) << i;
}

TEST(FOTGradient, InteriorFollowsTheTablesAndBordersAreNotWritten)
{
    cv::Mat grey(30, 40, CV_8U);
    cv::randu(grey, 0, 256);
    Gradients g = gradientsOf(grey);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const int16_t m = i16(g.mag.get())[y * 40 + x];
            const int16_t o = i16(g.ori.get())[y * 40 + x];
            // Zeros here come from the creation of the images, so a value written by cal_gradient
            // on the border would show.
            if (x == 0 || y == 0 || x == 39 || y == 29) {
                ASSERT_EQ(m, 0);
                ASSERT_EQ(o, 0);
                continue;
            }
            const int gx = grey.at<uint8_t>(y, x + 1) - grey.at<uint8_t>(y, x - 1);
            const int gy = grey.at<uint8_t>(y + 1, x) - grey.at<uint8_t>(y - 1, x);
            ASSERT_EQ(m, int(std::floor(std::hypot(gx, gy) + 0.5)));
            // For (5, -2) this gives 338.2 after the wrap, and the table rule makes it 360 -
            // floor(21.8) = 339. Directions less than one degree below the x axis give 0, since
            // 360 would not index the 360 rows of the angle table.
            double deg = std::atan2(double(gy), double(gx)) * 180 / M_PI;  // -180 ... 180
            if (deg < 0)
                deg += 360;
            // Whole degrees below the direction, measured the short way for
            // the lower half (360 - a).
            const int expected = gy >= 0 ? int(std::floor(deg + 1e-9))
                                         : (int(std::floor(360 - deg + 1e-9)) == 0 ? 0 : 360 - int(std::floor(360 - deg + 1e-9)));
            ASSERT_EQ(o, expected) << gx << "," << gy;
        }
    // A missing image: a message and nothing written.
    testing::internal::CaptureStdout();
    cal_gradient(g.work.get(), nullptr, g.ori.get(), fot_orientation_table());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "input image_fot error...\n");
}

// The record points at the pixels of the matrix, so the matrix must outlive it. The row step is
// passed on because rows may be padded.
FOTImage greyFrame(cv::Mat& m)
{
    return FOTImage{IMG_FMT_GRAY, m.data, m.cols, m.rows, int64_t(m.step)};
}

TEST(FOTCrop, MatchesABoxFilteredNearestSample)
{
    // A smooth frame, so that a sample one pixel off differs little.
    cv::Mat frame(300, 400, CV_8U);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            frame.at<uint8_t>(y, x) = uint8_t(128 + 100 * std::sin(x / 60.0) * std::cos(y / 70.0));
    cv::Mat box;
    cv::blur(frame, box, cv::Size(3, 3));
    FOTImage f = greyFrame(frame);
    ImagePtr work = make(200, 200, FOT_PIX_U8);
    FOTRect crop;
    float scale = 0;
    // The sides differ on purpose: the crop is a square whose side is their mean, (150 + 130) / 2
    // = 140, placed at the same corner.
    const FOTRect rect{60, 40, 150, 130};
    ASSERT_EQ(norm_face(work.get(), &f, 200, &crop, &scale, 1, rect, 1), 0);
    EXPECT_EQ(crop.x, 60);
    EXPECT_EQ(crop.width, 140);
    EXPECT_FLOAT_EQ(scale, 200.0f / 140);
    for (int i = 0; i < 198; ++i)
        for (int j = 0; j < 198; ++j) {
            // One output pixel covers 140 / 200 = 0.7 frame pixels, so column 100 samples x = 60 +
            // 70 = 130. The box-filtered frame is then read at the nearest whole position.
            const double sx = 60 + j * 140.0 / 200, sy = 40 + i * 140.0 / 200;
            const int ref = box.at<uint8_t>(int(sy + 0.5), int(sx + 0.5));
            ASSERT_NEAR(u8(work.get())[i * 200 + j], ref, 3) << i << "," << j;
        }
    // The last row and column of the square stay black.
    for (int k = 0; k < 200; ++k) {
        EXPECT_EQ(u8(work.get())[199 * 200 + k], 0);
        EXPECT_EQ(u8(work.get())[k * 200 + 199], 0);
    }
}

TEST(FOTCrop, EnlargesByOrientationAndBlacksOutWhatLiesOutsideTheFrame)
{
    cv::Mat frame(300, 300, CV_8U, cv::Scalar(200));
    FOTImage f = greyFrame(frame);
    ImagePtr work = make(200, 200, FOT_PIX_U8);
    FOTRect crop;
    float scale;
    // The enlargement: g = trunc(float((w + h) / 8) * 1.6 / 1.5).
    const FOTRect rect{100, 100, 103, 103};
    // The division by 8 is done in integers, 206 / 8 = 25. Doing it in floating point would give
    // 25.75 and a result of 27.
    const int64_t g = int64_t(double(float(206 / 8) * 1.6f) / 1.5);
    ASSERT_EQ(g, 26);  // 25 * 1.6 = 40, / 1.5 = 26.7
    // 103 * 1.6 = 164.8 is cut to 164, the side expected for all four orientations.
    const int64_t side = int64_t(float(103) * 1.6f);
    // Orientation picks the axis that gets an uneven shift. For 1 the crop moves up by 0.9 * 26 =
    // 23.4, to 76, and for 4 by 28.6, to 71; the other axis moves by the full 26, to 74.
    // Orientations 2 and 3 do the same in x.
    struct Case {
        int64_t orientation, x, y;
    } cases[] = {{1, 100 - g, int64_t(100 - 0.9 * g)}, {2, int64_t(100 - 0.9 * g), 100 - g},
                 {3, int64_t(100 - 1.1 * g), 100 - g}, {4, 100 - g, int64_t(100 - 1.1 * g)}};
    for (const Case& c : cases) {
        ASSERT_EQ(norm_face(work.get(), &f, 200, &crop, &scale, 0, rect, c.orientation), 0);
        EXPECT_EQ(crop.x, c.x) << c.orientation;
        EXPECT_EQ(crop.y, c.y) << c.orientation;
        EXPECT_EQ(crop.width, side);
        EXPECT_EQ(crop.height, side);
    }
    // Other orientations are not enlarged.
    ASSERT_EQ(norm_face(work.get(), &f, 200, &crop, &scale, 0, rect, 7), 0);
    EXPECT_EQ(crop.x, 100);
    EXPECT_EQ(crop.width, 103);

    // x = -50: the columns left of floor(50 * scale), and that one, are black.
    const FOTRect left{-50, 20, 160, 160};
    // The flag of 1 keeps the rectangle as given, even with orientation 1. The scale is 200 / 160
    // = 1.25, so the frame begins at column 62.5; column 62 is still black and column 63 is the
    // first with a frame value.
    ASSERT_EQ(norm_face(work.get(), &f, 200, &crop, &scale, 1, left, 1), 0);
    const int c0 = int(std::floor(50 * scale));
    ASSERT_EQ(c0, 62);
    for (int i = 1; i < 190; ++i) {
        for (int j = 0; j <= c0; ++j)
            ASSERT_EQ(u8(work.get())[i * 200 + j], 0) << i << "," << j;
        ASSERT_EQ(u8(work.get())[i * 200 + c0 + 1], 200) << i;
    }
}

TEST(FOTCrop, FrameFormatsGiveTheirLumaAndUnknownOnesAreRefused)
{
    cv::Mat bgr(80, 80, CV_8UC3);
    cv::randu(bgr, 0, 256);
    // Smoothing makes neighbouring pixels similar, so rounding before or after the crop's own
    // filter changes the result by no more than a level.
    cv::blur(bgr, bgr, cv::Size(9, 9));
    // BGR luma as (117 B + 601 G + 306 R) >> 10, against OpenCV's BT.601 grey.
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    FOTImage fb{IMG_FMT_BGR24, bgr.data, 80, 80, int64_t(bgr.step)};
    FOTImage fg = greyFrame(grey);
    ImagePtr a = make(100, 100, FOT_PIX_U8), b = make(100, 100, FOT_PIX_U8);
    FOTRect crop;
    float scale;
    ASSERT_EQ(norm_face(a.get(), &fb, 100, &crop, &scale, 1, FOTRect{5, 5, 60, 60}, 1), 0);
    ASSERT_EQ(norm_face(b.get(), &fg, 100, &crop, &scale, 1, FOTRect{5, 5, 60, 60}, 1), 0);
    for (int i = 0; i < 100 * 100; ++i)
        ASSERT_NEAR(u8(a.get())[i], u8(b.get())[i], 1) << i;
    // YUYV: the luma is every second byte.
    cv::Mat yuyv(80, 160, CV_8U);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            // The odd bytes get a pattern unrelated to the luma, so reading one of them by mistake
            // would change the crop.
            yuyv.at<uint8_t>(y, 2 * x) = grey.at<uint8_t>(y, x);
            yuyv.at<uint8_t>(y, 2 * x + 1) = uint8_t(x * 3 + y);
        }
    FOTImage fy{IMG_FMT_YUYV, yuyv.data, 80, 80, int64_t(yuyv.step)};
    ASSERT_EQ(norm_face(a.get(), &fy, 100, &crop, &scale, 1, FOTRect{5, 5, 60, 60}, 1), 0);
    EXPECT_EQ(std::memcmp(a->pixels, b->pixels, 100 * 100), 0);
    // These formats start with a full-size luma plane, so the grey matrix alone can stand for the
    // frame in all four.
    for (uint64_t fmt : {uint64_t(IMG_FMT_I420), uint64_t(IMG_FMT_I420B), uint64_t(IMG_FMT_NV12), uint64_t(IMG_FMT_NV21)}) {
        FOTImage fp{fmt, grey.data, 80, 80, int64_t(grey.step)};
        ASSERT_EQ(norm_face(a.get(), &fp, 100, &crop, &scale, 1, FOTRect{5, 5, 60, 60}, 1), 0);
        EXPECT_EQ(std::memcmp(a->pixels, b->pixels, 100 * 100), 0) << fmt;
    }
    // Unsupported format: the crop is recorded, the work image cleared, 7.
    FOTImage bad{0x101, grey.data, 80, 80, int64_t(grey.step)};
    // The crop is cleared so that the 60 found after the failed call must have been written by it.
    // A caller therefore sees a crop even when the code is 7.
    crop = FOTRect{};
    EXPECT_EQ(norm_face(a.get(), &bad, 100, &crop, &scale, 1, FOTRect{5, 5, 60, 60}, 1), 7);
    EXPECT_EQ(crop.width, 60);
    for (int i = 0; i < 100 * 100; ++i)
        ASSERT_EQ(u8(a.get())[i], 0);
    // Bad records: a code, never a read outside the frame.
    EXPECT_EQ(norm_face(a.get(), nullptr, 100, &crop, &scale, 1, FOTRect{5, 5, 60, 60}, 1), 7);
    // A row of 80 BGR pixels needs 240 bytes, so a pitch of 80 would make rows overlap. It is
    // refused with 7, the code for a bad frame.
    FOTImage shortPitch{IMG_FMT_BGR24, bgr.data, 80, 80, 80};
    EXPECT_EQ(norm_face(a.get(), &shortPitch, 100, &crop, &scale, 1, FOTRect{5, 5, 60, 60}, 1), 7);
    EXPECT_EQ(norm_face(a.get(), &fg, 100, &crop, &scale, 1, FOTRect{5, 5, 0, 0}, 1), 5);
    // The mean of -40 and 10 is negative, so one positive side is not enough. A bad rectangle
    // gives 5.
    EXPECT_EQ(norm_face(a.get(), &fg, 100, &crop, &scale, 1, FOTRect{5, 5, -40, 10}, 1), 5);
    // Adding such a side to such an x comes close to the end of the 64-bit range, so the rectangle
    // has to be refused before any sums with it are trusted.
    EXPECT_EQ(norm_face(a.get(), &fg, 100, &crop, &scale, 1, FOTRect{INT64_MAX / 2, 5, INT64_MAX / 2, 10}, 1), 5);
    // A crop entirely outside the frame is black.
    ASSERT_EQ(norm_face(a.get(), &fg, 100, &crop, &scale, 1, FOTRect{500, 500, 60, 60}, 1), 0);
    for (int i = 0; i < 100 * 100; ++i)
        ASSERT_EQ(u8(a.get())[i], 0);
}

TEST(FOTRegression, ScoreGemmAndPointMaps)
{
    // Score: sum of weight x value times 2^-26.
    const int64_t features[4] = {4096, -2048, 100, 7};
    const int64_t weights[4] = {16384, 8192, 0, 1 << 20};
    float score = -1;
    EXPECT_EQ(get_socre(features, weights, 4, &score), 0);
    // The terms are 1, -0.25 and 0.109375, so the score is 0.859375. The third weight is 0 and
    // removes its feature.
    const double expected = (4096.0 * 16384 - 2048.0 * 8192 + 7.0 * (1 << 20)) / 67108864.0;
    EXPECT_FLOAT_EQ(score, float(expected));
    EXPECT_EQ(get_socre(nullptr, weights, 4, &score), -1);
    EXPECT_EQ(get_socre(features, weights, 0, &score), -1);

    // Gemm against a double-precision product.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> small(-32768, 32767);
    // With factors up to 32768 and 5000, a sum of seven products stays below 1.2e9. A double holds
    // that exactly, which allows the comparison for equality.
    std::uniform_int_distribution<int64_t> big(-5000, 5000);
    const int m = 5, a = 7, b = 3;
    std::vector<int16_t> p(m * a);
    std::vector<int64_t> q(a * b), r(m * b);
    for (auto& v : p) v = int16_t(small(rng));
    for (auto& v : q) v = big(rng);
    Gemm(p.data(), q.data(), r.data(), m, a, b);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < b; ++j) {
            double s = 0;
            for (int k = 0; k < a; ++k)
                s += double(p[i * a + k]) * double(q[k * b + j]);
            EXPECT_EQ(double(r[i * b + j]), s);
        }

    // Square and frame: one map undoes the other.
    const FOTPoint2f square[2] = {{10, 20}, {150.5f, 199}};
    FOTPoint2f frame[2], back[2];
    // A point in the square is divided by the scale and then shifted: 10 / 1.25 + 30 = 38.
    // norm_pointsback must take the shift off before it multiplies.
    EXPECT_EQ(norm_points(square, frame, 2, 30, -12, 1.25f), 0);
    EXPECT_FLOAT_EQ(frame[0].x, 10 / 1.25f + 30);
    EXPECT_FLOAT_EQ(frame[1].y, 199 / 1.25f - 12);
    EXPECT_EQ(norm_pointsback(frame, back, 2, 30, -12, 1.25f), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(back[i].x, square[i].x, 1e-4);
        EXPECT_NEAR(back[i].y, square[i].y, 1e-4);
    }
    EXPECT_EQ(norm_points(nullptr, frame, 2, 0, 0, 1), 1);
    EXPECT_EQ(norm_pointsback(square, back, 0, 0, 0, 1), 1);
    EXPECT_EQ(norm_points(square, frame, 2, 0, 0, 0), 1) << "a zero scale would divide by zero";
    FOTPoint2f copy[2] = {};
    init_points(copy, square, 2);
    EXPECT_EQ(std::memcmp(copy, square, sizeof(copy)), 0);
    init_points(nullptr, square, 2);  // nothing
}

TEST(FOTImageRecord, CreationLayoutAndSmallHelpers)
{
    EXPECT_EQ(CreateImage(nullptr, 0, 5, 0), nullptr);
    EXPECT_EQ(CreateImage(nullptr, 5, -1, 0), nullptr);
    EXPECT_EQ(CreateImage(nullptr, 5, 5, -1), nullptr);
    // 2^40 by 2^20 pixels would be 2^60 bytes; the size has to be refused and not handed on to a
    // failing allocation.
    EXPECT_EQ(CreateImage(nullptr, int64_t(1) << 40, 1 << 20, 0), nullptr);
    for (int64_t type : {0, 1, 2, 3, 9}) {
        ImagePtr img = make(7, 3, type);
        ASSERT_NE(img, nullptr);
        // Record and pixels are one block, so the pixels must not be released on their own.
        EXPECT_EQ(img->pixels, reinterpret_cast<uint8_t*>(img.get()) + sizeof(FOTWorkImage));
        // An unlisted type such as 9 gets one byte per pixel, as type 0 does; only a negative type
        // is refused.
        const int bpp = type == 1 ? 2 : type == 2 ? 8 : type == 3 ? 4 : 1;
        for (int i = 0; i < 7 * 3 * bpp; ++i)
            ASSERT_EQ(static_cast<uint8_t*>(img->pixels)[i], 0);
    }
    FOTWorkImage* owned = CreateImage(nullptr, 4, 4, 0);
    // Takes the address of the pointer and sets it to null, so a second release of the same
    // variable does nothing.
    ReleaseImageChar(nullptr, &owned);
    EXPECT_EQ(owned, nullptr);
    ReleaseImageChar(nullptr, &owned);
    ReleaseImageChar(nullptr, nullptr);
    ReleaseImage(nullptr, nullptr);

    // The block is aligned to 8 because a record with pointer and 64-bit members is laid directly
    // over it. The memory stays with the caller, so these records are not released.
    alignas(8) uint8_t block[256];
    FOTWorkImage* laid = nullptr;
    // Returns the first byte behind the pixels, so several images can be laid out one after
    // another in a block. 5 by 4 pixels take 20 bytes here and 80 with setImage, which uses 4
    // bytes per pixel.
    uint8_t* end = setImageChar(block, 5, 4, &laid);
    ASSERT_EQ(laid, reinterpret_cast<FOTWorkImage*>(block));
    EXPECT_EQ(laid->pixels, block + sizeof(FOTWorkImage));
    EXPECT_EQ(end, block + sizeof(FOTWorkImage) + 20);
    end = setImage(block, 5, 4, &laid);
    EXPECT_EQ(end, block + sizeof(FOTWorkImage) + 80);

    ImagePtr img = make(20, 10, FOT_PIX_U8);
    FOTRect r;
    const FOTPoint2f p{7.8f, 3.2f};
    EXPECT_EQ(get_featrct(&p, 15, img.get(), &r), 1);
    EXPECT_EQ(r.x, 1);  // trunc(7.8 - 6)
    EXPECT_EQ(r.y, -2); // trunc(3.2 - 6) = trunc(-2.8)
    EXPECT_EQ(r.width, 15);
    // The image is 20 wide, so 19 is the last valid x and 20 is already outside.
    const FOTPoint2f out{20.0f, 3};
    EXPECT_EQ(get_featrct(&out, 15, img.get(), &r), 0);

    // The result steps at half the spacing of the edges: 4.9 gives 0, 5 gives 1, 14.9 gives 2 and
    // 15 gives 3. Larger values stay at the last index, values below the first edge give -1, and
    // bad arguments give -2.
    const double edges[4] = {0, 10, 20, 30};
    EXPECT_EQ(locate_bin(-1, edges, 4), -1);
    EXPECT_EQ(locate_bin(0, edges, 4), 0);
    EXPECT_EQ(locate_bin(4.9, edges, 4), 0);
    EXPECT_EQ(locate_bin(5, edges, 4), 1);
    EXPECT_EQ(locate_bin(14.9, edges, 4), 2);
    EXPECT_EQ(locate_bin(15, edges, 4), 3);
    EXPECT_EQ(locate_bin(1000, edges, 4), 3);
    EXPECT_EQ(locate_bin(1000, edges, 1), 0);
    EXPECT_EQ(locate_bin(1, nullptr, 4), -2);
    EXPECT_EQ(locate_bin(1, edges, 0), -2);

    // norm_sift on any length: clipped, then unit length.
    int64_t v[3] = {1000, 0, 0};
    norm_sift(v, 3);
    EXPECT_EQ(v[0], 4096);
    int64_t w[2] = {3, 4};
    norm_sift(w, 2);
    // 3/5 and 4/5 both pass 0.2: clipped equal, then 4096/sqrt(2) each.
    EXPECT_EQ(w[0], w[1]);
    EXPECT_NEAR(double(w[0]), 4096 / std::sqrt(2.0), 1.0);
}

}  // namespace
