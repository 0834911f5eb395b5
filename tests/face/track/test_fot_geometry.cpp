// Shape geometry and the image utilities of the tracker: similarity fits
// against tables of known transforms, turns against OpenCV's rotations and
// warps, smoothing and filters against OpenCV's filters, and the degenerate
// shapes that must give a code or leave an axis alone, never a NaN.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "face/track/FOTGeometry.h"
#include "face/track/FOTModels.h"

namespace {

// Checks the tracker's shape and image helpers by giving them inputs whose answer is known
// beforehand. fromMat copies an OpenCV matrix into a tracker image held by a smart pointer, the
// function under test works on that image, and toMat copies the result out for a comparison with
// OpenCV or a closed form. Several shape tests take mean39, push it through similar with chosen
// parameters and expect those parameters back. Buffers are reused inside a test, so the order of
// calls there matters.
struct ImageDeleter {
    void operator()(FOTWorkImage* p) const { ReleaseImage(nullptr, p); }
};
using ImagePtr = std::unique_ptr<FOTWorkImage, ImageDeleter>;

// The matrix must have one channel, of bytes or floats: CV_32F becomes a 4-byte image and any
// other type is treated as one byte per pixel. The caller owns the result through the smart
// pointer.
ImagePtr fromMat(const cv::Mat& m)
{
    ImagePtr img(CreateImage(nullptr, m.cols, m.rows, m.type() == CV_32F ? FOT_PIX_4BYTES : FOT_PIX_U8));
    const size_t row = size_t(m.cols) * m.elemSize();
    // Copied row by row because a matrix may pad its rows, while the tracker image is addressed
    // without gaps. A row of 7 floats takes 28 bytes, so row 2 starts at byte 56.
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(static_cast<uint8_t*>(img->pixels) + y * row, m.ptr(y), row);
    return img;
}

// The matrix built over img->pixels only borrows that memory. The clone owns its pixels, so it
// stays valid when the next call overwrites the image or the image is released. The type has to
// match the pixel size of the image.
cv::Mat toMat(const FOTWorkImage* img, int type = CV_8U)
{
    return cv::Mat(int(img->height), int(img->width), type, img->pixels).clone();
}

// The table interleaves x and y, so point 38 is read from entries 76 and 77. The caller gets a
// fresh vector and may change it without touching the table.
std::vector<FOTPoint2f> mean39()
{
    std::vector<FOTPoint2f> s(39);
    for (int i = 0; i < 39; ++i)
        s[i] = FOTPoint2f{fot_mean_shape39[2 * i], fot_mean_shape39[2 * i + 1]};
    return s;
}

// Applies x' = A x - B y + tx and y' = B x + A y + ty in double precision and narrows to float at
// the end. With (3, 4, 500, 40) the point (10, 20) goes to 30 - 80 + 500 = 450 and 40 + 60 + 40 =
// 140.
std::vector<FOTPoint2f> similar(const std::vector<FOTPoint2f>& q, double A, double B, double tx, double ty)
{
    std::vector<FOTPoint2f> p(q.size());
    for (size_t i = 0; i < q.size(); ++i)
        p[i] = FOTPoint2f{float(A * q[i].x - B * q[i].y + tx), float(B * q[i].x + A * q[i].y + ty)};
    return p;
}

TEST(FOTGeometry, SimilarityFitRecoversATableOfTransforms)
{
    // Integer model points and transforms that keep them integer: exact.
    std::vector<FOTPoint2f> q(12);
    // The fixed seed keeps the points the same from run to run, so a failure can be repeated.
    std::mt19937 rng(3);
    // Coordinates are rounded as trunc(v + 0.5), which is meant for the
    // non-negative coordinates of a frame.
    std::uniform_int_distribution<int> coord(0, 120);
    for (auto& p : q)
        p = FOTPoint2f{float(coord(rng)), float(coord(rng))};
    // The offsets keep every mapped coordinate non-negative for inputs up to 120, as the rounding
    // requires. For (3, 4, 500, 40) the smallest x is 0 - 480 + 500 = 20, and for (0, -2, 300,
    // 300) the smallest y is 300 - 240 = 60.
    const double exact[][4] = {{1, 0, 0, 0}, {2, 0, 5, 7}, {0, 1, 130, 3}, {3, 4, 500, 40}, {-1, 0, 200, 150}, {0, -2, 300, 300}};
    for (const auto& t : exact) {
        const auto p = similar(q, t[0], t[1], t[2], t[3]);
        float sim[4];
        // The moved points come first and the model points second; sim receives A, B, tx and ty of
        // the map from the model to the moved points. The last two arguments are the first and
        // last index, so 12 points are given as 0 and 11.
        ASSERT_EQ(GetAffine4Param_fot(p.data(), q.data(), nullptr, nullptr, sim, 0, 11), 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(sim[k], t[k], 1e-5) << t[0] << "," << t[1] << " param " << k;
    }
    // Real-valued transforms of the mean shape: within the rounding of the
    // coordinates to whole pixels.
    const auto m = mean39();
    const double real[][4] = {{0.82, 0.0, 40.5, 12.25}, {0.7, 0.2, -3, 8}, {1.31, -0.4, 60, 10}, {0.5, 0.05, 0, 0}};
    for (const auto& t : real) {
        const auto p = similar(m, t[0], t[1], t[2], t[3]);
        float sim[4];
        ASSERT_EQ(GetAffine4Param_fot(p.data(), m.data(), nullptr, nullptr, sim, 0, 38), 0);
        // Scale and rotation are held to 0.01 but the shift only to a pixel, because a slope error
        // is multiplied by the distance of the shape from the origin: 0.005 at coordinate 100
        // already moves the shift by half a pixel.
        EXPECT_NEAR(sim[0], t[0], 0.01);
        EXPECT_NEAR(sim[1], t[1], 0.01);
        EXPECT_NEAR(sim[2], t[2], 1.0);
        EXPECT_NEAR(sim[3], t[3], 1.0);
    }
    // Weights and mask: a masked-out outlier does not count; weights pull.
    auto p = similar(q, 2, 0, 5, 7);
    // True position of point 4 is replaced by one far from the rest, so a fit that still counted
    // it would miss both the scale of 2 and the shift of 5.
    p[4] = FOTPoint2f{1000, 1000};
    std::vector<int64_t> mask(12, 1);
    mask[4] = 0;
    // Equal weights leave the fit unchanged, so the result here rests on the mask alone.
    std::vector<float> w(12, 1.0f);
    float sim[4];
    ASSERT_EQ(GetAffine4Param_fot(p.data(), q.data(), w.data(), mask.data(), sim, 0, 11), 0);
    EXPECT_NEAR(sim[0], 2, 1e-5);
    EXPECT_NEAR(sim[2], 5, 1e-4);
    // Only part of the index range.
    ASSERT_EQ(GetAffine4Param_fot(p.data(), q.data(), nullptr, nullptr, sim, 5, 11), 0);
    EXPECT_NEAR(sim[0], 2, 1e-5);
}

// The optional arguments also choose how coordinates become whole numbers: with both weights and
// mask, or with neither, they are rounded, and with just one of the two they are truncated. A
// caller that adds only a mask therefore also changes the rounding.
TEST(FOTGeometry, SimilarityFitRoundsOrTruncatesByItsArguments)
{
    // Model points 0.6 past whole numbers, identical points: rounding moves
    // both alike (identity), truncation as well; a translation of 0.6 is
    // seen as 1 when rounded and as 0 when truncated.
    std::vector<FOTPoint2f> q = {{10, 10}, {30, 12}, {22, 40}, {5, 33}};
    std::vector<FOTPoint2f> p = q;
    // The first point moves from 10 to 10.6. Rounding gives trunc(11.1) = 11, a shift of 1, while
    // truncation gives 10, a shift of 0. The other coordinates have the same fraction, so the
    // whole shape agrees on one answer.
    for (auto& v : p) {
        v.x += 0.6f;
        v.y += 0.6f;
    }
    float sim[4];
    std::vector<float> w(4, 1.0f);
    std::vector<int64_t> mask(4, 1);
    ASSERT_EQ(GetAffine4Param_fot(p.data(), q.data(), nullptr, nullptr, sim, 0, 3), 0);
    EXPECT_NEAR(sim[2], 1, 1e-5);
    ASSERT_EQ(GetAffine4Param_fot(p.data(), q.data(), w.data(), mask.data(), sim, 0, 3), 0);
    EXPECT_NEAR(sim[2], 1, 1e-5);
    ASSERT_EQ(GetAffine4Param_fot(p.data(), q.data(), w.data(), nullptr, sim, 0, 3), 0);
    EXPECT_NEAR(sim[2], 0, 1e-5);
    ASSERT_EQ(GetAffine4Param_fot(p.data(), q.data(), nullptr, mask.data(), sim, 0, 3), 0);
    EXPECT_NEAR(sim[2], 0, 1e-5);
}

TEST(FOTGeometry, DegenerateShapesGiveZerosOrCodesAndNoNaN)
{
    std::vector<FOTPoint2f> same(39, FOTPoint2f{50, 50});
    const auto m = mean39();
    // Starting from 9 shows that the zeros below are written by the call. Points without spread
    // still return 0, so the code alone does not tell a caller that no fit was possible; the zero
    // scale does.
    float sim[4] = {9, 9, 9, 9};
    ASSERT_EQ(GetAffine4Param_fot(same.data(), same.data(), nullptr, nullptr, sim, 0, 38), 0);
    for (float v : sim)
        EXPECT_EQ(v, 0.0f);
    FOTRect r{1, 2, 3, 4};
    // Here the model has no spread, and in the next call the detected shape has none. Both end in
    // -1, because a rectangle cannot be derived from a missing or zero scale.
    EXPECT_EQ(get_rect(m.data(), same.data(), 39, 200, 200, &r), -1);
    EXPECT_EQ(get_rect(same.data(), m.data(), 39, 200, 200, &r), -1) << "scale 0";
    EXPECT_EQ(r.x, 1) << "not written on failure";
    EXPECT_EQ(get_rect(nullptr, m.data(), 39, 200, 200, &r), -1);
    // A count of 3 and a negative frame side are refused with the same code as a null shape.
    EXPECT_EQ(get_rect(m.data(), m.data(), 3, 200, 200, &r), -1);
    EXPECT_EQ(get_rect(m.data(), m.data(), 39, -1, 200, &r), -1);
    // NaN has to be caught before coordinates are made whole, since converting it to an integer is
    // undefined in C++.
    std::vector<FOTPoint2f> nan(39, FOTPoint2f{NAN, 1});
    EXPECT_EQ(get_rect(nan.data(), m.data(), 39, 200, 200, &r), -1);
    EXPECT_EQ(GetAffine4Param_fot(nan.data(), m.data(), nullptr, nullptr, sim, 0, 38), -1);

    // A line fit on points that share one x leaves x alone and fits y.
    std::vector<FOTPoint2f> column(10), ref(10);
    // The column runs from (40, 10) to (40, 37) and the reference lies one pixel right and one
    // down. In y a slope of 1 and a shift of 1 fit exactly; in x there is no variance to divide
    // by, so 40 stays although the reference has 41.
    for (int i = 0; i < 10; ++i) {
        column[i] = FOTPoint2f{40, float(10 + 3 * i)};
        ref[i] = FOTPoint2f{41, float(11 + 3 * i)};
    }
    std::vector<int64_t> w(10, 1);
    ASSERT_EQ(affine_pnts_xy(column.data(), ref.data(), 10, w.data()), 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(column[i].x, 40.0f);
        EXPECT_NEAR(column[i].y, ref[i].y, 1e-3);
        EXPECT_FALSE(std::isnan(column[i].y));
    }
    // With all ten points equal, neither axis can be fitted. The call still reports 0 and leaves
    // the shape as it was.
    std::vector<FOTPoint2f> point(10, FOTPoint2f{7, 8});
    ASSERT_EQ(affine_pnts_xy(point.data(), ref.data(), 10, w.data()), 0);
    for (const auto& p : point) {
        EXPECT_EQ(p.x, 7.0f);
        EXPECT_EQ(p.y, 8.0f);
    }
    // Weights that are all zero, too few points and a null shape give 1 here, not the -1 that
    // get_rect uses for bad input.
    std::vector<int64_t> zeros(10, 0);
    EXPECT_EQ(affine_pnts_xy(point.data(), ref.data(), 10, zeros.data()), 1);
    EXPECT_EQ(affine_pnts_xy(point.data(), ref.data(), 3, w.data()), 1);
    EXPECT_EQ(affine_pnts_xy(nullptr, ref.data(), 10, w.data()), 1);

    // Yaw of a shape without spread is 0, not a division by zero.
    EXPECT_EQ(predict_yaw(same.data(), 24), 0.0f);
    EXPECT_EQ(predict_yaw(same.data(), 0), 0.0f);
}

TEST(FOTGeometry, LineFitMovesTheWeightedPointsOntoTheReference)
{
    const auto m = mean39();
    auto s = m;
    // The fit has to undo these changes with slopes of 1 / 1.02 = 0.980 in x and 1 / 0.95 = 1.053
    // in y. The y slope is accepted although it passes 1.05, so the two axes do not share one
    // upper limit.
    for (auto& p : s) {
        p.x = p.x * 1.02f + 3;
        p.y = p.y * 0.95f - 2;
    }
    std::vector<int64_t> w(39, 1);
    // The first seven points are left out of the fit as well as of the movement, which is why the
    // loop below treats them apart.
    for (int i = 0; i < 7; ++i)
        w[i] = 0;
    // affine_pnts_xy works in place on its first argument, so the old positions must be kept for
    // the comparison.
    const auto before = s;
    ASSERT_EQ(affine_pnts_xy(s.data(), m.data(), 39, w.data()), 0);
    for (int i = 0; i < 39; ++i) {
        if (i < 7) {
            EXPECT_EQ(s[i].x, before[i].x);  // weight 0: not moved
            continue;
        }
        EXPECT_NEAR(s[i].x, m[i].x, 0.01);
        EXPECT_NEAR(s[i].y, m[i].y, 0.01);
    }
    // A slope beyond the limit (1.05 in x) leaves that axis.
    auto t = m;
    // Bringing x back would need a slope of 1 / 0.8 = 1.25. The call still returns 0, so a caller
    // cannot see from the code that an axis was skipped.
    for (auto& p : t)
        p.x *= 0.8f;
    ASSERT_EQ(affine_pnts_xy(t.data(), m.data(), 39, w.data()), 0);
    EXPECT_NEAR(t[20].x, m[20].x * 0.8f, 1e-4);
}

TEST(FOTGeometry, RectangleOfTheMeanOnItselfAndTheScaleSnap)
{
    const auto m = mean39();
    FOTRect r;
    // A shape fitted to itself has scale 1 and no shift, so the rectangle is the whole model frame
    // of 200 by 200 at the origin.
    ASSERT_EQ(get_rect(m.data(), m.data(), 39, 200, 200, &r), 0);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.height, 200);
    std::vector<FOTPoint2f> m10(10);
    for (int i = 0; i < 10; ++i)
        m10[i] = FOTPoint2f{fot_mean_shape10[2 * i], fot_mean_shape10[2 * i + 1]};
    ASSERT_EQ(get_rect(m10.data(), m10.data(), 10, 100, 100, &r), 0);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 100);
    // A scale of 1.03 snaps to the model's side; 1.06 does not.
    const auto p103 = similar(m, 1.03, 0, 0, 0);
    // Without the snap the side would be trunc(110 * 1.03) = 113, so a width of 110 shows that the
    // snap took place.
    ASSERT_EQ(get_rect(p103.data(), m.data(), 39, 110, 110, &r), 0);
    EXPECT_EQ(r.width, 110);
    const auto p106 = similar(m, 1.06, 0, 0, 0);
    ASSERT_EQ(get_rect(p106.data(), m.data(), 39, 110, 110, &r), 0);
    EXPECT_EQ(r.width, 116);  // trunc(110 * 1.06)
    // The rectangle is centred on the mapped model frame.
    const auto moved = similar(m, 0.5, 0, 30, 40);
    // The centre (100, 100) of the model frame maps to (80, 90), and half of the new side of 100
    // is taken off both coordinates, giving (30, 40).
    ASSERT_EQ(get_rect(moved.data(), m.data(), 39, 200, 200, &r), 0);
    EXPECT_NEAR(r.width, 100, 1);  // the fit on whole pixels is within 1%
    EXPECT_NEAR(r.x, 30, 1);
    EXPECT_NEAR(r.y, 40, 1);
    // The weighted counts recover an exact transform as well.
    for (int n : {21, 24, 27}) {
        // A grid of six columns, 7 apart, and rows 9 apart; point 7 is (27, 39). Whole
        // coordinates, doubled and shifted by whole numbers, stay whole, so rounding adds no error
        // and exact comparison is possible.
        std::vector<FOTPoint2f> q(n);
        for (int i = 0; i < n; ++i)
            q[i] = FOTPoint2f{float(20 + 7 * (i % 6)), float(30 + 9 * (i / 6))};
        const auto p = similar(q, 2, 0, 10, 4);
        // Scale 2 makes the side 200. The centre (50, 50) maps to (110, 104), and taking off half
        // a side leaves (10, 4).
        ASSERT_EQ(get_rect(p.data(), q.data(), n, 100, 100, &r), 0) << n;
        EXPECT_EQ(r.width, 200) << n;
        EXPECT_EQ(r.x, 10) << n;
        EXPECT_EQ(r.y, 4) << n;
    }
}

TEST(FOTGeometry, QuarterTurnsMatchOpenCVAndUndoEachOther)
{
    // The image is square because a quarter turn swaps width and height while the output keeps the
    // size of the input. Starting all three images as copies of m gives them that size; their
    // contents are overwritten where they serve as output.
    cv::Mat m(37, 37, CV_8U);
    cv::randu(m, 0, 256);
    ImagePtr in = fromMat(m), out = fromMat(m), back = fromMat(m);
    const struct {
        int code;
        cv::RotateFlags flag;
    } cases[] = {{2, cv::ROTATE_90_CLOCKWISE}, {3, cv::ROTATE_90_COUNTERCLOCKWISE}, {4, cv::ROTATE_180}};
    for (const auto& c : cases) {
        ASSERT_EQ(rota_img(out.get(), in.get(), c.code), 0);
        cv::Mat expected;
        cv::rotate(m, expected, c.flag);
        EXPECT_EQ(cv::countNonZero(toMat(out.get()) != expected), 0) << c.code;
    }
    ASSERT_EQ(rota_img(out.get(), in.get(), 2), 0);
    ASSERT_EQ(rota_img(back.get(), out.get(), 3), 0);
    EXPECT_EQ(cv::countNonZero(toMat(back.get()) != m), 0) << "2 then 3 is the identity";
    EXPECT_EQ(rota_img(out.get(), in.get(), 1), 0);  // other codes do nothing
    EXPECT_EQ(rota_img(nullptr, in.get(), 2), -1);
    // Filling a 37 by 37 output from 10 by 10 pixels would read past the end of the source.
    ImagePtr small(CreateImage(nullptr, 10, 10, 0));
    EXPECT_EQ(rota_img(out.get(), small.get(), 2), -1) << "a source smaller than the output";

    // Code 2 maps a point to (y, 200 - x), here (20, 190). This runs against rota_img, where code
    // 2 turns the picture clockwise: the same code brings points found in the turned picture back
    // to the upright one.
    const FOTPoint2f p{10, 20};
    FOTPoint2f q;
    ASSERT_EQ(rota_shape(&q, &p, 1, 200, 200, 2), 0);
    EXPECT_EQ(q.x, 20);
    EXPECT_EQ(q.y, 190);
    FOTPoint2f r;
    // Code 3 maps to (200 - y, x), so (20, 190) returns to (200 - 190, 20) = (10, 20).
    rota_shape(&r, &q, 1, 200, 200, 3);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    // Unequal sides show which one mirrors which axis: x becomes 200 - 10 and y becomes 150 - 20.
    rota_shape(&r, &p, 1, 200, 150, 4);
    EXPECT_EQ(r.x, 190);
    EXPECT_EQ(r.y, 130);
    EXPECT_EQ(rota_shape(nullptr, &p, 1, 200, 200, 2), 5);
    EXPECT_EQ(rota_shape(&r, &p, 0, 200, 200, 2), 5);
}

TEST(FOTGeometry, RotationMatrixShapesAndTheResampledImage)
{
    FOTAffine a;
    ASSERT_EQ(get_rotamat(100, 80, &a, 0), 0);
    EXPECT_FLOAT_EQ(a.m0, 1);
    EXPECT_FLOAT_EQ(a.m1, 0);
    EXPECT_FLOAT_EQ(a.m2, 0);
    EXPECT_FLOAT_EQ(a.m4, 1);
    EXPECT_FLOAT_EQ(a.m5, 0);
    EXPECT_EQ(get_rotamat(100, 80, nullptr, 0), -1);
    // The rotation keeps the centre and turns by the angle.
    ASSERT_EQ(get_rotamat(200, 200, &a, 0.3f), 0);
    // One point sits on the centre of the 200 by 200 frame and the other 50 pixels to its right,
    // so after the turn the direction between them is the angle itself.
    FOTPoint2f c{100, 100}, e{150, 100}, out[2];
    const FOTPoint2f in[2] = {c, e};
    ASSERT_EQ(affine_shape(out, in, 2, &a), 0);
    EXPECT_NEAR(out[0].x, 100, 1e-3);
    EXPECT_NEAR(out[0].y, 100, 1e-3);
    EXPECT_NEAR(std::atan2(out[1].y - 100, out[1].x - 100), 0.3, 1e-5);
    EXPECT_EQ(affine_shape(out, in, 0, &a), -1);

    // Identity: a copy except the last column and row.
    cv::Mat m(50, 50, CV_8U);
    cv::randu(m, 0, 256);
    ImagePtr src = fromMat(m), dst = fromMat(m);
    // Interpolation at a pixel also needs its right and lower neighbours, which the last column
    // and row lack. The output began as a copy of m, so the zeros found there are written by the
    // call.
    get_rotamat(50, 50, &a, 0);
    ASSERT_EQ(affine_image(dst.get(), src.get(), &a), 0);
    cv::Mat got = toMat(dst.get());
    EXPECT_EQ(cv::countNonZero(got(cv::Rect(0, 0, 49, 49)) != m(cv::Rect(0, 0, 49, 49))), 0);
    EXPECT_EQ(cv::countNonZero(got.col(49)), 0);
    EXPECT_EQ(cv::countNonZero(got.row(49)), 0);
    // A rotation against OpenCV's bilinear warp (the matrix maps output to source).
    cv::Mat smooth;
    // Noise is smoothed first because OpenCV's bilinear warp works with quantised sample
    // positions. On a smooth image such a small shift changes the value by little, which makes a
    // tolerance of 2 workable.
    cv::GaussianBlur(m, smooth, cv::Size(7, 7), 2);
    ImagePtr s2 = fromMat(smooth);
    get_rotamat(50, 50, &a, 0.4f);
    ASSERT_EQ(affine_image(dst.get(), s2.get(), &a), 0);
    cv::Mat M = (cv::Mat_<double>(2, 3) << a.m0, a.m1, a.m2, a.m3, a.m4, a.m5);
    cv::Mat ref;
    // WARP_INVERSE_MAP keeps OpenCV from inverting the matrix, which already leads from output to
    // source.
    cv::warpAffine(smooth, ref, M, smooth.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, 0);
    got = toMat(dst.get());
    int compared = 0;
    for (int y = 8; y < 42; ++y)
        for (int x = 8; x < 42; ++x) {
            const double sx = a.m0 * x + a.m1 * y + a.m2, sy = a.m3 * x + a.m4 * y + a.m5;
            // Samples near the source border are skipped, since OpenCV mixes in the constant 0
            // there and the two methods need not agree.
            if (sx < 1 || sy < 1 || sx > 47 || sy > 47)
                continue;
            ASSERT_NEAR(got.at<uint8_t>(y, x), ref.at<uint8_t>(y, x), 2) << x << "," << y;
            ++compared;
        }
    // Up to 34 * 34 = 1156 positions are visited. The count makes sure that the skipping above
    // does not leave the test with little to compare.
    EXPECT_GT(compared, 500);
    EXPECT_EQ(affine_image(dst.get(), nullptr, &a), -1);
    // A coordinate near 1e30 does not fit any integer type, so the matrix has to be refused before
    // a source index is formed from it.
    FOTAffine huge{1e30f, 0, 0, 0, 1, 0};
    EXPECT_EQ(affine_image(dst.get(), s2.get(), &huge), -1);
}

TEST(FOTGeometry, InPlaneAngleByPointCount)
{
    const auto m = mean39();
    float angle = 1;
    ASSERT_EQ(get_rotagl(m.data(), 39, &angle), 0);
    EXPECT_NEAR(angle, 0, 1e-6) << "the mean shape is the upright reference";
    for (float t : {0.2f, -0.5f, 1.0f}) {
        FOTAffine a;
        // The shape is turned by get_rotamat and measured by get_rotagl, which ties the two
        // together in sign as well as in size.
        get_rotamat(200, 200, &a, t);
        std::vector<FOTPoint2f> r(39);
        affine_shape(r.data(), m.data(), 39, &a);
        ASSERT_EQ(get_rotagl(r.data(), 39, &angle), 0);
        EXPECT_NEAR(angle, t, 1e-5);
    }
    // The groups by count: a shape whose group B lies right of group A at
    // 45 degrees gives pi/4 for every listed count.
    const struct {
        // The index ranges include both ends, so for 39 points the second group is 15 to 22, eight
        // points.
        int n, a0, a1, b0, b1;
    } groups[] = {{10, 0, 1, 2, 3}, {16, 0, 3, 4, 7}, {24, 0, 3, 4, 7}, {21, 5, 8, 9, 12}, {27, 3, 10, 11, 18},
                  {31, 3, 10, 11, 18}, {35, 3, 10, 11, 18}, {37, 3, 10, 11, 18}, {39, 7, 14, 15, 22}, {76, 20, 31, 32, 43}};
    for (const auto& g : groups) {
        // Group A stays at the origin and group B moves to (5, 5), so the direction from one to
        // the other is atan2(5, 5), a quarter of pi.
        std::vector<FOTPoint2f> s(g.n, FOTPoint2f{0, 0});
        for (int i = g.b0; i <= g.b1; ++i)
            s[i] = FOTPoint2f{5, 5};
        ASSERT_EQ(get_rotagl(s.data(), g.n, &angle), 0);
        EXPECT_NEAR(angle, M_PI / 4, 1e-6) << g.n;
    }
    // A count without groups is no error: the call returns 0 and sets the angle to 0. The variable
    // held pi / 4 before, so the zero is written.
    std::vector<FOTPoint2f> s(12, FOTPoint2f{3, 9});
    ASSERT_EQ(get_rotagl(s.data(), 12, &angle), 0);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(get_rotagl(nullptr, 39, &angle), -1);
    EXPECT_EQ(get_rotagl(m.data(), 39, nullptr), -2);
}

TEST(FOTGeometry, SmoothingFollowsTheRulesOfEachPointCount)
{
    // 39 points, a = 1: contour points by how far they moved in x.
    std::vector<FOTPoint2f> prev(39, FOTPoint2f{100, 100}), cur = prev, out(39);
    cur[0].x = 103;  // d = 3 / 2 = 1: blended, 0.8 of the previous
    cur[1].x = 105;  // d = 2: the average
    cur[2].x = 106;  // d = 3: current
    cur[20].x = 101; // points 7-38 always current
    // The three rules give 100.6, 102.5 and 106. Point 20 moved by a single pixel and would be
    // held back if it were treated as a contour point.
    ASSERT_EQ(avg2pnts(prev.data(), cur.data(), 39, out.data(), 1, 0, 1.0f), 0);
    EXPECT_NEAR(out[0].x, 0.8 * 100 + 0.2 * 103, 1e-4);
    EXPECT_NEAR(out[1].x, 102.5, 1e-4);
    EXPECT_NEAR(out[2].x, 106, 1e-4);
    EXPECT_NEAR(out[20].x, 101, 1e-4);
    EXPECT_NEAR(out[0].y, 100, 1e-4);
    // Other counts (10 points), a = 3: d >= 3 current, d < 2 blended with
    // w = 1 - 0.2 d, else the average.
    std::vector<FOTPoint2f> p10(10, FOTPoint2f{50, 50}), c10 = p10, o10(10);
    c10[0].y = 51;
    c10[1].y = 52;
    c10[2].y = 53;
    // Distances are not halved for ten points, so 1, 2 and 3 pixels reach the three rules
    // directly: 50.2, 51 and 53.
    ASSERT_EQ(avg2pnts(p10.data(), c10.data(), 10, o10.data(), 1, 0, 3.0f), 0);
    EXPECT_NEAR(o10[0].y, 0.8 * 50 + 0.2 * 51, 1e-4);
    EXPECT_NEAR(o10[1].y, 51, 1e-4);
    EXPECT_NEAR(o10[2].y, 53, 1e-4);
    // A factor of 0 (a crop smaller than the square) keeps every point current.
    ASSERT_EQ(avg2pnts(p10.data(), c10.data(), 10, o10.data(), 1, 0, 0.0f), 0);
    EXPECT_EQ(o10[0].y, 51);
    // 8 points: points 5 and 7 halve their distance.
    std::vector<FOTPoint2f> p8(8, FOTPoint2f{0, 0}), c8 = p8, o8(8);
    // Both points move by 3. Index 4 uses the distance as it is and becomes current, while index 5
    // uses trunc(3 / 2) = 1 and gets 0.6.
    c8[4].x = 3;
    c8[5].x = 3;
    ASSERT_EQ(avg2pnts(p8.data(), c8.data(), 8, o8.data(), 1, 0, 3.0f), 0);
    EXPECT_NEAR(o8[4].x, 3, 1e-4);          // d = 3 >= a
    EXPECT_NEAR(o8[5].x, 0.8 * 0 + 0.2 * 3, 1e-4);  // d = 1
}

TEST(FOTGeometry, BoundsClampsAndTheMouthOrder)
{
    std::vector<FOTPoint2f> s = {{10.7f, 20.2f}, {30.9f, 5.5f}, {-2.5f, 40.9f}};
    FOTRect b;
    // Corners are cut toward zero before they are subtracted. The width is 30 + 2 = 32, whereas
    // cutting the real width of 33.4 would give 33.
    ASSERT_EQ(get_shape_bound(s.data(), 3, &b), 0);
    EXPECT_EQ(b.x, -2);
    EXPECT_EQ(b.y, 5);
    EXPECT_EQ(b.width, 30 - (-2));
    EXPECT_EQ(b.height, 40 - 5);
    EXPECT_EQ(get_shape_bound(s.data(), 2, &b), 1);
    EXPECT_EQ(get_shape_bound(nullptr, 3, &b), 1);

    FOTPoint pts[3] = {{0, 0}, {0, 0}, {0, 0}};
    // The result is true when a negative coordinate is found, so true means that a point lies
    // outside. Zero still counts as inside.
    EXPECT_FALSE(check_pnts_in(pts, 3));
    pts[2].y = -1;
    EXPECT_TRUE(check_pnts_in(pts, 3));
    pts[0] = FOTPoint{-5, 700};
    pts[1] = FOTPoint{50, 50};
    // The limits are left, top, right and bottom, all inclusive. Points are changed in place, and
    // -5 and 700 end on 0 and 599.
    ASSERT_EQ(bound_output(pts, 3, 0, 0, 99, 599), 0);
    EXPECT_EQ(pts[0].x, 0);
    EXPECT_EQ(pts[0].y, 599);
    EXPECT_EQ(pts[1].x, 50);
    EXPECT_EQ(bound_output(nullptr, 3, 0, 0, 1, 1), 1);
    EXPECT_EQ(bound_output(pts, 0, 0, 0, 1, 1), 1);

    auto m = mean39();
    auto before = m;
    check_mouth_pnt(m.data(), 39);
    EXPECT_EQ(std::memcmp(m.data(), before.data(), sizeof(FOTPoint2f) * 39), 0) << "the mean's lips are in order";
    // In 39 points, index 34 must not lie below index 36. When it does, 36 is overwritten with 34,
    // so both coincide; x is copied along with y. For 27 points the pair is 21 and 26.
    m[34].y = m[36].y + 2;
    check_mouth_pnt(m.data(), 39);
    EXPECT_EQ(m[36].x, m[34].x);
    EXPECT_EQ(m[36].y, m[34].y);
    std::vector<FOTPoint2f> m27(27, FOTPoint2f{0, 0});
    m27[21].y = 5;
    check_mouth_pnt(m27.data(), 27);
    EXPECT_EQ(m27[26].y, 5);
}

TEST(FOTUtilities, ResizesFiltersAndSmoothing)
{
    // Nearest resize, also enlarging more than twofold (the rounded index
    // is held at the last column and row).
    cv::Mat m(9, 7, CV_8U);
    cv::randu(m, 0, 256);
    ImagePtr src = fromMat(m);
    // CreateImage takes width before height, while cv::Mat takes rows first: this image has 23
    // columns and 31 rows.
    ImagePtr big(CreateImage(nullptr, 23, 31, 0));
    ASSERT_EQ(ResizeImageChar(big.get(), src.get()), 0);
    for (int i = 0; i < 31; ++i)
        for (int j = 0; j < 23; ++j) {
            // For the last column 7 / 23 * 22 + 0.5 = 7.2 gives index 7, one past the end, and min
            // brings it back to 6. The last row is held at 8 in the same way.
            const int u = std::min(6, int(std::floor(7.0f / 23 * j + 0.5f)));
            const int v = std::min(8, int(std::floor(9.0f / 31 * i + 0.5f)));
            ASSERT_EQ(static_cast<uint8_t*>(big->pixels)[i * 23 + j], m.at<uint8_t>(v, u));
        }
    EXPECT_EQ(ResizeImageChar(nullptr, src.get()), -1);

    // Bilinear on a ramp is exact away from the clamped edge.
    cv::Mat ramp(10, 12, CV_32F);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            ramp.at<float>(y, x) = 2.0f * x + 3.0f * y;
    ImagePtr fr = fromMat(ramp);
    ImagePtr fo(CreateImage(nullptr, 30, 25, FOT_PIX_4BYTES));
    ASSERT_EQ(ResizeImageBili(fo.get(), fr.get()), 0);
    const float* o = static_cast<const float*>(fo->pixels);
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 30; ++j) {
            // Positions carry no half-pixel shift: output (5, 5) samples (2, 2) and must give 2 *
            // 2 + 3 * 2 = 10. Columns from 28 on sample beyond 11 and have no right neighbour, so
            // they are skipped.
            const double x = j * 12.0 / 30, y = i * 10.0 / 25;
            if (x > 11 || y > 9)
                continue;
            ASSERT_NEAR(o[i * 30 + j], 2 * x + 3 * y, 1e-3);
        }

    // Gaussian blur against OpenCV's separable filter on the interior.
    cv::Mat img(40, 50, CV_8U);
    cv::randu(img, 0, 256);
    ImagePtr gi = fromMat(img), go = fromMat(img);
    const int64_t k[5] = {1, 4, 6, 4, 1};
    ASSERT_EQ(GaussBlur(go.get(), gi.get(), k, 5), 0);
    // The integer weights add up to 16. Dividing by that sum keeps the brightness, and the
    // reference stays in float so that it carries no rounding of its own.
    cv::Mat kx = (cv::Mat_<float>(1, 5) << 1 / 16.f, 4 / 16.f, 6 / 16.f, 4 / 16.f, 1 / 16.f);
    cv::Mat ref;
    cv::sepFilter2D(img, ref, CV_32F, kx, kx);
    cv::Mat got = toMat(go.get());
    for (int y = 2; y < 38; ++y)
        for (int x = 2; x < 48; ++x)
            ASSERT_NEAR(got.at<uint8_t>(y, x), ref.at<float>(y, x), 2.01) << x << "," << y;  // two truncating passes
    EXPECT_EQ(got.at<uint8_t>(0, 10), 0) << "the rows' ends are cleared";
    // The messages are part of what is tested. They are compared as one string, so the three
    // failing calls must keep this order.
    testing::internal::CaptureStdout();
    EXPECT_EQ(GaussBlur(go.get(), gi.get(), nullptr, 5), -1);
    EXPECT_EQ(GaussBlur(go.get(), nullptr, k, 5), -1);
    ImagePtr other(CreateImage(nullptr, 10, 10, 0));
    EXPECT_EQ(GaussBlur(other.get(), gi.get(), k, 5), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "The input filter is wrong, please check it!\n"
              "The input image is wrong, please check it!\n"
              "The output image is wrong, please check it!\n");
    // 1 - 2 + 1 = 0, and the filter normalises by the sum of its weights.
    const int64_t zeroSum[3] = {1, -2, 1};
    EXPECT_EQ(Filter1D(go.get(), gi.get(), zeroSum, 3, 0), -1) << "nothing to divide by";

    // smooth_img: mean and median of 3 x 3 on the interior, and (1, 8, 1).
    ImagePtr a = fromMat(img), b = fromMat(img);
    ASSERT_EQ(smooth_img(a.get(), b.get(), 2), 0);
    cv::Mat med;
    cv::medianBlur(img, med, 3);
    got = toMat(a.get());
    EXPECT_EQ(cv::countNonZero(got(cv::Rect(1, 1, 48, 38)) != med(cv::Rect(1, 1, 48, 38))), 0);
    ASSERT_EQ(smooth_img(a.get(), b.get(), 1), 0);
    cv::Mat box;
    // With normalising off, this gives the plain sum of nine pixels, at most 2295 and exact in
    // float. Integer division then truncates as smooth_img does, where OpenCV's own mean would
    // round.
    cv::boxFilter(img, box, CV_32F, cv::Size(3, 3), cv::Point(-1, -1), false);
    got = toMat(a.get());
    for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 49; ++x)
            ASSERT_EQ(got.at<uint8_t>(y, x), int(box.at<float>(y, x)) / 9);
    // Mode 3 leaves its result in the second image, not in the first. It runs last because modes 1
    // and 2 still need b as an unchanged copy of img.
    ASSERT_EQ(smooth_img(a.get(), b.get(), 3), 0);
    cv::Mat k181 = (cv::Mat_<float>(1, 3) << 0.1f, 0.8f, 0.1f);
    cv::sepFilter2D(img, ref, CV_32F, k181, k181);
    got = toMat(b.get());
    for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 49; ++x)
            ASSERT_NEAR(got.at<uint8_t>(y, x), ref.at<float>(y, x), 2.01);
    EXPECT_EQ(smooth_img(nullptr, b.get(), 1), 7);
}

TEST(FOTUtilities, ClipGreyRatioAndLines)
{
    cv::Mat img(20, 30, CV_8U);
    // Pixels start at 1, so a zero in the window can come only from the padding.
    cv::randu(img, 1, 256);
    ImagePtr src = fromMat(img);
    ImagePtr win(CreateImage(nullptr, 10, 8, 0));
    // The window takes its size from the output, 10 by 8; the width and height of the rectangle
    // are left at 0. Columns 25 to 34 pass the 30-column image by five, and three rows lie above
    // it, which matches the borders of padded.
    ASSERT_EQ(ClipImageROI(win.get(), src.get(), FOTRect{25, -3, 0, 0}), 0);
    cv::Mat padded;
    cv::copyMakeBorder(img, padded, 3, 0, 0, 5, cv::BORDER_CONSTANT, 0);
    EXPECT_EQ(cv::countNonZero(toMat(win.get()) != padded(cv::Rect(25, 0, 10, 8))), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ClipImageROI(win.get(), nullptr, FOTRect{}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Images are not correct when clipping...\n");

    cv::Mat bgr(12, 14, CV_8UC3);
    cv::randu(bgr, 0, 256);
    FOTImage frame{IMG_FMT_BGR24, bgr.data, 14, 12, int64_t(bgr.step)};
    ImagePtr grey(CreateImage(nullptr, 14, 12, 0));
    ASSERT_EQ(bgr2gray(grey.get(), &frame), 0);
    cv::Mat cvGrey;
    cv::cvtColor(bgr, cvGrey, cv::COLOR_BGR2GRAY);
    cv::Mat diff;
    // Integer luma weights may round differently from OpenCV's, so one grey level is allowed.
    cv::absdiff(toMat(grey.get()), cvGrey, diff);
    double maxDiff;
    cv::minMaxLoc(diff, nullptr, &maxDiff);
    EXPECT_LE(maxDiff, 1);
    frame.format = IMG_FMT_GRAY;
    EXPECT_EQ(bgr2gray(grey.get(), &frame), -2);
    EXPECT_EQ(bgr2gray(grey.get(), nullptr), -1);
    ImagePtr tooBig(CreateImage(nullptr, 50, 50, 0));
    // The format is restored first, so that the next failure can come only from the output being
    // larger than the frame.
    frame.format = IMG_FMT_BGR24;
    EXPECT_EQ(bgr2gray(tooBig.get(), &frame), -1);

    const FOTPoint2f s[4] = {{0, 0}, {10, 2}, {4, 8}, {6, 6}};
    float mean[2], w, h;
    ASSERT_EQ(get_pnts_ratio(s, 4, mean, &w, &h), 0);
    EXPECT_FLOAT_EQ(mean[0], 5);
    EXPECT_FLOAT_EQ(mean[1], 4);
    EXPECT_FLOAT_EQ(w, 10);
    EXPECT_FLOAT_EQ(h, 8);
    EXPECT_EQ(get_pnts_ratio(s, 3, mean, &w, &h), -1);

    // A horizontal line clears 7 pixels across it (-2 ... +4).
    ImagePtr plane(CreateImage(nullptr, 64, 64, FOT_PIX_8BYTES));
    int64_t* v = static_cast<int64_t*>(plane->pixels);
    for (int i = 0; i < 64 * 64; ++i)
        v[i] = 1;
    ASSERT_EQ(set_line(plane.get(), FOTPoint2f{10, 20}, FOTPoint2f{40, 20}), 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Both ends of the line are included, so 31 columns of 7 rows are cleared. The band is
            // not centred: two rows above the line and four below.
            const bool cleared = x >= 10 && x <= 40 && y >= 18 && y <= 24;
            ASSERT_EQ(v[y * 64 + x], cleared ? 0 : 1) << x << "," << y;
        }
    // Steps whose cross coordinate lies within 7 of the edge are skipped.
    for (int i = 0; i < 64 * 64; ++i)
        v[i] = 1;
    set_line(plane.get(), FOTPoint2f{10, 3}, FOTPoint2f{40, 3});
    for (int i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(v[i], 1);
    const FOTPoint2f quad[4] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    for (int i = 0; i < 64 * 64; ++i)
        v[i] = 1;
    // One pixel on the top side, one on the right side and one inside are checked; the sides must
    // be cleared and the inside kept.
    ASSERT_EQ(zero2edge(plane.get(), quad), 0);
    EXPECT_EQ(v[10 * 64 + 30], 0);
    EXPECT_EQ(v[30 * 64 + 50], 0);
    EXPECT_EQ(v[30 * 64 + 30], 1);
    EXPECT_EQ(zero2edge(nullptr, quad), 1);
    EXPECT_EQ(set_line(plane.get(), FOTPoint2f{NAN, 1}, FOTPoint2f{3, 3}), 1);
}

TEST(FOTUtilities, CornersGradientCapsCheekMapAndPointSets)
{
    FOTAffine id;
    get_rotamat(100, 100, &id, 0);
    // The four numbers are left, top, right and bottom. If the third were a width, the largest x
    // would be 70 and not 60.
    const int64_t rect[4] = {10, 20, 60, 80};
    FOTPoint2f quad[4];
    ASSERT_EQ(affine_bound(rect, &id, quad), 0);
    // Second: largest x; third: largest y of the rest; first: smallest x of
    // the remaining two; fourth: the last.
    EXPECT_EQ(quad[1].x, 60);
    EXPECT_EQ(quad[2].y, 80);
    EXPECT_EQ(quad[0].x, 10);
    EXPECT_EQ(affine_bound(nullptr, &id, quad), 1);

    ImagePtr g(CreateImage(nullptr, 8, 6, FOT_PIX_8BYTES));
    int64_t* v = static_cast<int64_t*>(g->pixels);
    // Values of ten times the index show which pixel survived. Each successful call clears pixels
    // in place, so the image is refilled before the next one.
    auto fill = [&] {
        for (int i = 0; i < 48; ++i)
            v[i] = 10 * i;
    };
    fill();
    ASSERT_EQ(smooth_grad_y(g.get(), 4), 0);
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(v[i], (i >= 32 && 10 * i > 40) ? 0 : 10 * i);
    EXPECT_EQ(smooth_grad_y(g.get(), 6), 1);
    fill();
    // The end column is excluded. In row 0, column 2 holds 20 and survives the limit of 25, while
    // column 3 holds 30 and is cleared.
    ASSERT_EQ(smooth_grad_x(g.get(), 2, 5), 0);
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(v[i], (i % 8 >= 2 && i % 8 < 5 && 10 * i > 25) ? 0 : 10 * i);
    EXPECT_EQ(smooth_grad_x(g.get(), 2, 8), 1);
    fill();
    ASSERT_EQ(smooth_grad_xy(g.get(), 1, 3, 2, 4), 0);
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(v[i], (i % 8 >= 1 && i % 8 < 3 && i / 8 >= 2 && i / 8 < 4 && 10 * i > 25) ? 0 : 10 * i);
    EXPECT_EQ(smooth_grad_xy(g.get(), 1, 3, 2, 6), 1);

    // Cheek map: output 0 = input 0 + input 1, output 1 = (y0, x1).
    const FOTPoint2f in[2] = {{1, 2}, {3, 4}};
    // Each output coordinate has one row of four weights, for x0, y0, x1 and y1. The rows give 1 +
    // 3 = 4, 2 + 4 = 6, then y0 = 2 and x1 = 3.
    const float w[16] = {1, 0, 1, 0, 0, 1, 0, 1, /* second output */ 0, 1, 0, 0, 0, 0, 1, 0};
    FOTPoint2f outp[2];
    ASSERT_EQ(predict_cheek(in, 2, w, outp, 2), 0);
    EXPECT_FLOAT_EQ(outp[0].x, 4);
    EXPECT_FLOAT_EQ(outp[0].y, 6);
    EXPECT_FLOAT_EQ(outp[1].x, 2);
    EXPECT_FLOAT_EQ(outp[1].y, 3);
    EXPECT_EQ(predict_cheek(in, 0, w, outp, 2), 1);

    FOTIntPoint src[34], dst[24];
    for (int i = 0; i < 34; ++i)
        src[i] = FOTIntPoint{i, 100 + i};
    // Since x holds the source index, the result shows which points were kept: 1, 3, up to 15,
    // then 26 and 30 are dropped, which leaves 24 of 34.
    ASSERT_EQ(change_pnts(dst, src, 34), 0);
    const int expected[24] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 27, 28, 29, 31, 32, 33};
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(dst[i].x, expected[i]);
    ASSERT_EQ(change_pnts(dst, src, 24), 0);
    EXPECT_EQ(dst[23].y, 123);

    // The 39-point template placed through the five points.
    FOTPoint pts[39];
    for (int i = 0; i < 5; ++i)
        pts[i] = FOTPoint{int64_t(2 * fot_mean_shape5[2 * i] + 10), int64_t(2 * fot_mean_shape5[2 * i + 1] + 20)};
    // The first five entries are the input and all 39 are output, so the array must have full size
    // from the start. Cutting the five points to whole pixels disturbs the fit, hence the
    // tolerance of 3.
    ASSERT_EQ(change_large(pts), 0);
    for (int i = 0; i < 39; ++i) {
        EXPECT_NEAR(double(pts[i].x), 2 * fot_mean_shape39[2 * i] + 10, 3.0) << i;
        EXPECT_NEAR(double(pts[i].y), 2 * fot_mean_shape39[2 * i + 1] + 20, 3.0) << i;
    }
    EXPECT_EQ(change_large(nullptr), 1);
}

}  // namespace
