// Control-point and bend warps: the thin-plate map against a direct
// double-precision solve and OpenCV's shape transformer, the least-squares
// warps on translations and control pixels, the bend warp against
// cv::warpAffine of the chord similarity and along bent curves, and the
// create operation's types 5 and 6.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/shape/shape_transformer.hpp>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "face/makeup/AFMBend.h"
#include "face/makeup/AFMDeform.h"
#include "face/makeup/AFMWarp.h"
#include "face/makeup/afm_blend_test_util.h"

using namespace afmtest;

namespace {

// Single-channel and three-channel tags for the two layouts these tests create; the helpers below
// tell them apart by comparing with kGrey and treat anything else as three interleaved bytes per
// pixel.
constexpr uint32_t kGrey = 0x10100011u, kBgr = 0x00700013u;

// Fills a tightly packed matrix from a fixed seed and then copies it row by row, because the
// image's pitch may be wider than its pixels.
void randomImage(AFMImg& im, unsigned seed)
{
    cv::Mat m(im.height, im.width * (im.format == kGrey ? 1 : 3), CV_8U);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    // Raw noise would turn a tiny difference in sampling position into a large difference in
    // value. The blur keeps neighbouring pixels close, so the tolerances of 1 and 2 grey levels
    // hold.
    cv::GaussianBlur(m, m, cv::Size(5, 5), 1.2);
    for (int y = 0; y < im.height; ++y)
        std::copy(m.ptr(y), m.ptr(y) + m.cols, im.plane[0] + y * im.pitch[0]);
}

// Wraps the image's own pixels without copying, so the view is valid only while the image lives.
cv::Mat viewOf(const AFMImg& im)
{
    return cv::Mat(im.height, im.width, im.format == kGrey ? CV_8U : CV_8UC3, im.plane[0], size_t(im.pitch[0]));
}

// The thin-plate map by a double-precision direct solve of the same system.
struct DirectTps
{
    // The centres are kept because at() evaluates the kernel around each of them again.
    std::vector<__tag_point> c;
    // One column per output axis, n + 3 rows: first the n kernel weights, then the constant, the x
    // and the y coefficient of the affine part.
    cv::Mat w;
    DirectTps(const std::vector<__tag_point>& centres, const std::vector<__tag_point>& targets) : c(centres)
    {
        const int n = int(c.size()), m = n + 3;
        // The lower right 3 x 3 block of L and the last three rows of b stay zero. Those rows are
        // the side conditions: the kernel weights sum to zero and have no first moment in x or y.
        cv::Mat L = cv::Mat::zeros(m, m, CV_64F), b = cv::Mat::zeros(m, 2, CV_64F);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                L.at<double>(i, j) = u(c[i].x - c[j].x, c[i].y - c[j].y);
            const double p[3] = {1, double(c[i].x), double(c[i].y)};
            for (int k = 0; k < 3; ++k)
                L.at<double>(i, n + k) = L.at<double>(n + k, i) = p[k];
            b.at<double>(i, 0) = targets[i].x;
            b.at<double>(i, 1) = targets[i].y;
        }
        // The diagonal of L is zero, so the matrix is symmetric but not positive definite; LU with
        // pivoting copes with that where Cholesky would not.
        cv::solve(L, b, w, cv::DECOMP_LU);
    }
    static double u(double dx, double dy)
    {
        const double s = dx * dx + dy * dy;
        // Avoids log(0) at a centre. At whole-pixel offsets the cut changes nothing else: s is
        // then 0, 1 or at least 2, and 1 * log(1) is 0 anyway. An offset of (3, 4) gives 25 *
        // log(25), about 80.5.
        return s < 2 ? 0 : s * std::log(s);
    }
    // Affine part first, then one kernel term per centre; evaluated at a centre it returns that
    // centre's target up to rounding.
    cv::Point2d at(double x, double y) const
    {
        const int n = int(c.size());
        cv::Point2d r(w.at<double>(n, 0) + w.at<double>(n + 1, 0) * x + w.at<double>(n + 2, 0) * y,
                      w.at<double>(n, 1) + w.at<double>(n + 1, 1) * x + w.at<double>(n + 2, 1) * y);
        for (int i = 0; i < n; ++i) {
            const double k = u(x - c[i].x, y - c[i].y);
            r.x += w.at<double>(i, 0) * k;
            r.y += w.at<double>(i, 1) * k;
        }
        return r;
    }
};

// Moves each coordinate by a whole number in -amount..amount, both ends included. The generator
// comes in by reference, so successive calls give different sets while the whole run stays
// repeatable from its seed.
std::vector<__tag_point> jitter(const std::vector<__tag_point>& p, std::mt19937& rng, int amount)
{
    std::uniform_int_distribution<int> d(-amount, amount);
    std::vector<__tag_point> q = p;
    for (auto& v : q)
        v = {v.x + d(rng), v.y + d(rng)};
    return q;
}

} // namespace

// Checks the weights in two ways: at the control points, where the answer is known, and over a
// grid, where two independent solvers supply it.
TEST(MakeupThinPlate, MapsControlPointsAndMatchesDirectSolveAndOpenCv)
{
    std::mt19937 rng(61);
    const std::vector<std::vector<__tag_point>> sets = {
        {{10, 10}, {110, 12}, {108, 90}, {14, 95}},
        {{20, 30}, {60, 8}, {100, 30}, {60, 70}, {40, 40}, {80, 45}},
        {{5, 5}, {50, 5}, {95, 5}, {5, 60}, {50, 60}, {95, 60}, {30, 30}, {70, 32}},
    };
    for (const auto& src : sets)
        for (int trial = 0; trial < 4; ++trial) {
            const auto dst = jitter(src, rng, 12);
            const int64_t n = int64_t(src.size());
            // Room for n kernel weights and three affine coefficients on each axis: 14 doubles for
            // four points.
            std::vector<double> W(2 * (n + 3));
            ASSERT_EQ(afmTPSWeights(nullptr, src.data(), dst.data(), n, W.data()), 0);
            for (int64_t i = 0; i < n; ++i) {
                // A thin-plate spline without smoothing passes through its control points, so each
                // source point has to come out at its jittered target.
                const AFMPointD q = afmTPSMap(src.data(), W.data(), n, src[i].x, src[i].y, false);
                EXPECT_NEAR(q.x, dst[i].x, 0.5);
                EXPECT_NEAR(q.y, dst[i].y, 0.5);
            }
            const DirectTps direct(src, dst);
            // OpenCV's transformer, regularisation 0, estimated from the
            // source shape toward the destination one.
            auto tps = cv::createThinPlateSplineShapeTransformer(0);
            std::vector<cv::Point2f> a, b;
            std::vector<cv::DMatch> matches;
            for (int64_t i = 0; i < n; ++i) {
                a.emplace_back(float(src[i].x), float(src[i].y));
                b.emplace_back(float(dst[i].x), float(dst[i].y));
                // Point i of one shape belongs to point i of the other; OpenCV wants that pairing
                // spelled out as matches, here with distance 0.
                matches.emplace_back(int(i), int(i), 0.0f);
            }
            tps->estimateTransformation(a, b, matches);
            std::vector<cv::Point2f> grid, mapped;
            // 21 x 21 positions that reach past the outermost control points, so extrapolation is
            // compared as well as the inside of the shape.
            for (int y = 0; y <= 100; y += 5)
                for (int x = 0; x <= 120; x += 6)
                    grid.emplace_back(float(x), float(y));
            tps->applyTransformation(grid, mapped);
            double worstDirect = 0, worstCv = 0;
            for (size_t g = 0; g < grid.size(); ++g) {
                // The grid holds whole numbers only, so the casts to integer lose nothing and all
                // three maps see the same position.
                const AFMPointD q = afmTPSMap(src.data(), W.data(), n, int64_t(grid[g].x), int64_t(grid[g].y), false);
                const cv::Point2d d = direct.at(grid[g].x, grid[g].y);
                // Only the worst error over both axes is kept, which gives one verdict per trial
                // instead of one for each of the 441 positions.
                worstDirect = std::max({worstDirect, std::fabs(q.x - d.x), std::fabs(q.y - d.y)});
                worstCv = std::max({worstCv, std::fabs(q.x - mapped[g].x), std::fabs(q.y - mapped[g].y)});
            }
            EXPECT_LE(worstDirect, 0.5) << "set of " << n;
            EXPECT_LE(worstCv, 0.5) << "set of " << n;
        }
}

// Covers the identity warp, control sets for which no unique spline exists, and the return codes
// for arguments the call turns down.
TEST(MakeupThinPlate, IdenticalSetsDuplicatesAndRefusals)
{
    OwnedImg src;
    ASSERT_EQ(afmImgCreate(nullptr, &src.im, kGrey, 30, 20), 0);
    randomImage(src.im, 3);
    const std::vector<__tag_point> p = {{3, 3}, {26, 4}, {25, 16}, {4, 15}};
    OwnedImg out;
    // Starts at a value the call should not answer, so the zeros expected below prove that origin
    // was written.
    __tag_point origin{-9, -9};
    ASSERT_EQ(afmDeformation(nullptr, &src.im, &out.im, &origin, p.data(), p.data(), 4, 77, AFM_WARP_TPS), 0);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    // The 30 x 20 source comes back as 29 x 19, one pixel less each way.
    ASSERT_EQ(out.im.width, 29);
    ASSERT_EQ(out.im.height, 19);
    // Row 0 and column 0 hold the fill value 77 even though the map is the identity; the source
    // shows only further in.
    for (int x = 0; x < 29; ++x)
        EXPECT_EQ(out.im.plane[0][x], 77);
    for (int y = 0; y < 19; ++y)
        EXPECT_EQ(out.im.plane[0][y * out.im.pitch[0]], 77);
    // Elsewhere the source itself; positions a hair below a whole pixel
    // truncate to the pixel before (column and row 1 may keep the fill).
    for (int y = 1; y < 19; ++y)
        for (int x = 1; x < 29; ++x) {
            const int o = out.im.plane[0][y * out.im.pitch[0] + x], s = src.im.plane[0][y * src.im.pitch[0] + x];
            // Only row 1 and column 1 may still show the fill; a 77 further in has to match the
            // source like any other value.
            if ((x == 1 || y == 1) && o == 77)
                continue;
            ASSERT_NEAR(o, s, 1) << x << "," << y;
        }

    // Two equal control points, or all on one line: -2, nothing created.
    const std::vector<__tag_point> dup = {{3, 3}, {26, 4}, {3, 3}, {4, 15}};
    const std::vector<__tag_point> line = {{3, 3}, {6, 6}, {9, 9}, {12, 12}};
    // A repeated point gives the system two equal rows, and points on a line make its affine
    // columns dependent; both leave it singular. Each set is tried as source and as destination,
    // since either one has to be refused.
    for (const auto* bad : {&dup, &line}) {
        AFMImg none{};
        EXPECT_EQ(afmDeformation(nullptr, &src.im, &none, &origin, bad->data(), p.data(), 4, 0, AFM_WARP_TPS), -2);
        EXPECT_EQ(afmDeformation(nullptr, &src.im, &none, &origin, p.data(), bad->data(), 4, 0, AFM_WARP_TPS), -2);
        EXPECT_EQ(none.plane[0], nullptr);
    }
    // A warp type above 3 creates nothing; other formats are refused.
    AFMImg none{};
    // The result is 0 although no image exists, so a caller has to look at plane[0] as well as at
    // the code.
    EXPECT_EQ(afmDeformation(nullptr, &src.im, &none, &origin, p.data(), p.data(), 4, 0, 4), 0);
    EXPECT_EQ(none.plane[0], nullptr);
    OwnedImg yuyv;
    ASSERT_EQ(afmImgCreate(nullptr, &yuyv.im, 0x21200013u, 8, 8), 0);
    EXPECT_EQ(afmDeformation(nullptr, &yuyv.im, &none, &origin, p.data(), p.data(), 4, 0, 0), -101);
    // An empty control set gets the same -2 as a degenerate one.
    EXPECT_EQ(afmDeformation(nullptr, &src.im, &none, &origin, p.data(), p.data(), 0, 0, 0), -2);
}

// When the targets are an affine image of the sources, the spline's kernel weights vanish and only
// its affine part remains. The whole output can then be compared with cv::warpAffine, not just the
// control points.
TEST(MakeupThinPlate, AffineControlPointsReproduceWarpAffine)
{
    OwnedImg src;
    ASSERT_EQ(afmImgCreate(nullptr, &src.im, kBgr, 60, 40), 0);
    randomImage(src.im, 5);
    const std::vector<__tag_point> p = {{4, 4}, {56, 8}, {52, 36}, {8, 32}, {28, 20}};
    // q = A p + t with A = [[1.25, 0.25], [-0.25, 1.25]] (whole pixels at these p).
    std::vector<__tag_point> q;
    // Coordinates that are multiples of 4 keep the quarter factors whole: (4, 4) goes to (5 + 1 +
    // 100, -1 + 5 + 80) = (106, 84).
    for (const auto& v : p)
        q.push_back({int32_t(std::lround(1.25 * v.x + 0.25 * v.y)) + 100, int32_t(std::lround(-0.25 * v.x + 1.25 * v.y)) + 80});
    // Guards the test data itself. If a point added to p needed rounding, the set would no longer
    // be affine and the comparison below would mean nothing.
    bool exact = true;
    for (size_t i = 0; i < p.size(); ++i)
        exact = exact && std::fabs(1.25 * p[i].x + 0.25 * p[i].y + 100 - q[i].x) < 1e-9 &&
                std::fabs(-0.25 * p[i].x + 1.25 * p[i].y + 80 - q[i].y) < 1e-9;
    ASSERT_TRUE(exact);
    OwnedImg out;
    __tag_point origin{0, 0};
    ASSERT_EQ(afmDeformation(nullptr, &src.im, &out.im, &origin, p.data(), q.data(), int64_t(p.size()), 0, AFM_WARP_TPS), 0);
    // Output pixel (0, 0) lies at origin in destination coordinates, so origin is taken off the
    // translation to line the reference up with the output.
    const cv::Mat M = (cv::Mat_<double>(2, 3) << 1.25, 0.25, 100 - origin.x, -0.25, 1.25, 80 - origin.y);
    cv::Mat ref;
    cv::warpAffine(viewOf(src.im), ref, M, cv::Size(out.im.width, out.im.height), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::Mat inv;
    cv::invertAffineTransform(M, inv);
    const cv::Mat ours = viewOf(out.im);
    int checked = 0;
    for (int y = 0; y < ours.rows; ++y)
        for (int x = 0; x < ours.cols; ++x) {
            const double sx = inv.at<double>(0, 0) * x + inv.at<double>(0, 1) * y + inv.at<double>(0, 2);
            const double sy = inv.at<double>(1, 0) * x + inv.at<double>(1, 1) * y + inv.at<double>(1, 2);
            // Keeps two pixels away from the edges of the 60 x 40 source (57 = 59 - 2, 37 = 39 -
            // 2), where the two warps may blend the border differently.
            if (sx < 2 || sy < 2 || sx > 57 || sy > 37)
                continue;
            ++checked;
            // OpenCV interpolates in 1/32 pixel steps and rounds; the warp
            // truncates.
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(ours.at<cv::Vec3b>(y, x)[c], ref.at<cv::Vec3b>(y, x)[c], 2) << x << "," << y;
        }
    // Without a count the loop could pass by skipping everything. The map enlarges areas by 1.25 *
    // 1.25 + 0.25 * 0.25 = 1.625, so about 55 * 35 * 1.625 = 3128 pixels qualify.
    EXPECT_GT(checked, 2000);
}

// Runs the same two checks for the affine, similarity and rigid types. All three families contain
// the translations, so a pure shift must come back unchanged from each.
TEST(MakeupLeastSquares, TranslationsAndControlPixels)
{
    OwnedImg src;
    ASSERT_EQ(afmImgCreate(nullptr, &src.im, kBgr, 50, 36), 0);
    randomImage(src.im, 7);
    const std::vector<__tag_point> p = {{5, 6}, {44, 5}, {40, 30}, {8, 31}, {25, 18}};
    for (int64_t type : {AFM_WARP_MLS_AFFINE, AFM_WARP_MLS_SIMILARITY, AFM_WARP_MLS_RIGID}) {
        // A pure translation: every output pixel is its source pixel.
        std::vector<__tag_point> q;
        for (const auto& v : p)
            q.push_back({v.x + 70, v.y + 40});
        OwnedImg out;
        __tag_point origin{0, 0};
        ASSERT_EQ(afmDeformation(nullptr, &src.im, &out.im, &origin, p.data(), q.data(), 5, 9, type), 0);
        // The footprint (70..119, 40..75), truncated, widened by one pixel
        // on each side.
        EXPECT_NEAR(origin.x, 69, 1);
        EXPECT_NEAR(origin.y, 39, 1);
        EXPECT_NEAR(out.im.width, 49 + 2, 1);
        EXPECT_NEAR(out.im.height, 35 + 2, 1);
        int same = 0;
        for (int y = 0; y < out.im.height; ++y)
            for (int x = 0; x < out.im.width; ++x) {
                // Undoes the shift: with origin.x at 69, output column 3 shows source column 3 +
                // 69 - 70 = 2.
                const int sx = x + origin.x - 70, sy = y + origin.y - 40;
                if (sx < 2 || sy < 2 || sx + 1 >= 50 || sy + 1 >= 36)
                    continue;
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(out.im.plane[0][y * out.im.pitch[0] + 3 * x + c],
                                src.im.plane[0][sy * src.im.pitch[0] + 3 * sx + c], 1)
                        << type << " " << x << "," << y;
                ++same;
            }
        // Source columns 2..48 and rows 2..34 pass the filter, 47 * 33 = 1551 pixels when all of
        // them lie in the output.
        EXPECT_GT(same, 1400);

        // A bent set: each destination control pixel holds its source pixel.
        const std::vector<__tag_point> bent = {{80, 50}, {125, 40}, {118, 78}, {84, 85}, {100, 66}};
        OwnedImg b;
        // Moving least squares interpolates its control points whatever the deformation between
        // them, which is why the pixels there are compared for equality and without a tolerance.
        ASSERT_EQ(afmDeformation(nullptr, &src.im, &b.im, &origin, p.data(), bent.data(), 5, 0, type), 0);
        for (size_t i = 0; i < p.size(); ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(b.im.plane[0][(bent[i].y - origin.y) * b.im.pitch[0] + 3 * (bent[i].x - origin.x) + c],
                          src.im.plane[0][p[i].y * src.im.pitch[0] + 3 * p[i].x + c]);
    }
}

// Calls the point map directly with centred points whose moments cannot be inverted; the last two
// arguments are the weighted centres p* and q*.
TEST(MakeupLeastSquares, DegenerateMomentsFallBack)
{
    // All control points at one position: the centred points vanish and
    // every type answers q*.
    const AFMPointD zero[3] = {{0, 0}, {0, 0}, {0, 0}}, qh[3] = {{1, 2}, {-1, 0}, {0, -2}};
    const double w[3] = {0.5, 0.25, 0.25};
    // 7 is not one of the named warp types and has to take the same way out as the others.
    for (int64_t type : {0, 1, 2, 7}) {
        const AFMPointD r = afmDeformPointMLS(__tag_point{9, 4}, zero, qh, w, 3, type, {3, 3}, {40, 50});
        EXPECT_DOUBLE_EQ(r.x, 40);
        EXPECT_DOUBLE_EQ(r.y, 50);
    }
    // Collinear centred points make the affine moment matrix singular: the
    // similarity result is taken.
    const AFMPointD line[3] = {{-2, -2}, {0, 0}, {2, 2}}, q2[3] = {{-3, -1}, {0, 0}, {3, 1}};
    // The weighted moments of these points are 0.5 * 4 + 0.25 * 4 = 3 in all four entries, so the
    // determinant is 9 - 9 = 0. Type 0 then has to agree with type 1 on the next line.
    const AFMPointD a = afmDeformPointMLS(__tag_point{5, 1}, line, q2, w, 3, 0, {0, 0}, {10, 10});
    const AFMPointD s = afmDeformPointMLS(__tag_point{5, 1}, line, q2, w, 3, 1, {0, 0}, {10, 10});
    EXPECT_DOUBLE_EQ(a.x, s.x);
    EXPECT_DOUBLE_EQ(a.y, s.y);
    // Two equal infinities would pass the comparisons above, so finiteness is checked on its own.
    EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y));
}

namespace {

// A template mask of w x h at template coordinates (0, 0).
struct Template
{
    // Owns the bytes that m points into. A copy of a Template would keep m on the original's
    // buffer, so use it as a local and do not copy it.
    std::vector<uint8_t> data;
    AFMAreaMask m{};
    int w, h;
    template <class F>
    Template(int width, int height, F f) : w(width), h(height)
    {
        // Rows are padded to a multiple of four, 90 becoming 92, so code that confuses width with
        // pitch shows up. The padding stays zero.
        const int pitch = (w + 3) & ~3;
        data.assign(size_t(pitch) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                data[size_t(y) * pitch + x] = uint8_t(f(x, y));
        m = AFMAreaMask{data.data(), pitch, {0, 0, w, h}};
    }
    // cv::Mat takes only a mutable pointer; the view is meant for reading and shares the
    // template's bytes.
    cv::Mat mat() const { return cv::Mat(h, w, CV_8U, const_cast<uint8_t*>(data.data()), size_t(m.pitch)); }
};

// Holds a mask the warps create and releases it at the end of the scope, also when an ASSERT
// leaves the test early.
struct OwnedArea
{
    AFMAreaMask m{nullptr, 0, {0, 0, 0, 0}};
    ~OwnedArea() { afmAreaMaskRelease(nullptr, &m); }
    // Takes face coordinates, not buffer ones: with rect.left at 100, x = 103 reads column 3.
    // There is no bounds check, so ask has() first or stay inside rect.
    int at(int x, int y) const { return m.data[(y - m.rect.top) * m.pitch + (x - m.rect.left)]; }
    bool has(int x, int y) const { return x >= m.rect.left && x < m.rect.right && y >= m.rect.top && y < m.rect.bottom; }
};

// The similarity sending p0 onto q0 and p2 onto q2.
cv::Mat chordSimilarity(__tag_point p0, __tag_point p2, __tag_point q0, __tag_point q2)
{
    // As complex numbers, a similarity without reflection is q = z * p + t, with z holding
    // rotation and scale. The chord (10, 20)-(70, 20) onto (110, 60)-(150, 80) gives z = (40 +
    // 20i) / 60 and t = (110, 43.33). p0 and p2 must differ, or the division fails.
    const std::complex<double> a(p2.x - p0.x, p2.y - p0.y), b(q2.x - q0.x, q2.y - q0.y), z = b / a;
    const std::complex<double> t = std::complex<double>(q0.x, q0.y) - z * std::complex<double>(p0.x, p0.y);
    return (cv::Mat_<double>(2, 3) << z.real(), -z.imag(), t.real(), z.imag(), z.real(), t.imag());
}

// The value stays within 127 - 120 and 127 + 120, that is 7..247, so the cast to uint8_t cannot
// wrap. The slow waves keep interpolation error small.
int smoothValue(int x, int y) { return int(127 + 90 * std::sin(x * 0.09) * std::cos(y * 0.13) + 30 * std::sin((x + y) * 0.05)); }

// The largest deviation from cv::warpAffine of the similarity where the
// template position lies `margin` pixels inside the template.
int deviationFromSimilarity(const Template& t, const OwnedArea& out, const cv::Mat& M, double margin, int* checked)
{
    cv::Mat ref;
    // The reference starts at face position (0, 0) and reaches to the mask's right and bottom, so
    // face coordinates index it directly. This needs a mask whose left and top are not negative.
    cv::warpAffine(t.mat(), ref, M, cv::Size(out.m.rect.right, out.m.rect.bottom), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::Mat inv;
    cv::invertAffineTransform(M, inv);
    int worst = 0;
    *checked = 0;
    for (int y = out.m.rect.top; y < out.m.rect.bottom; ++y)
        for (int x = out.m.rect.left; x < out.m.rect.right; ++x) {
            const double sx = inv.at<double>(0, 0) * x + inv.at<double>(0, 1) * y + inv.at<double>(0, 2);
            const double sy = inv.at<double>(1, 0) * x + inv.at<double>(1, 1) * y + inv.at<double>(1, 2);
            if (sx < margin || sy < margin || sx > t.w - 1 - margin || sy > t.h - 1 - margin)
                continue;
            ++*checked;
            worst = std::max(worst, std::abs(out.at(x, y) - int(ref.at<uint8_t>(y, x))));
        }
    // A result of 0 also comes back when no pixel qualified, so callers have to test *checked
    // along with it.
    return worst;
}

} // namespace

// The middle points sit at the centre of their chords, (130, 70) between (110, 60) and (150, 80),
// so there is nothing to bend and the warp must reduce to the similarity of the chords.
TEST(MakeupBend, StraightChordMatchesTheChordSimilarity)
{
    const Template t(80, 40, smoothValue);
    const __tag_point P[3] = {{10, 20}, {40, 20}, {70, 20}};
    const __tag_point Q[3] = {{110, 60}, {130, 70}, {150, 80}};
    OwnedArea out;
    AFMRect r{};
    ASSERT_EQ(afmDeformMskByThreePts_BSplin(nullptr, &t.m, P, Q, &out.m, 0, &r), 0);
    EXPECT_EQ(r.left, out.m.rect.left);
    EXPECT_EQ(r.bottom, out.m.rect.bottom);
    int checked = 0;
    EXPECT_LE(deviationFromSimilarity(t, out, chordSimilarity(P[0], P[2], Q[0], Q[2]), 1.5, &checked), 2);
    // About 76 * 36 template pixels lie inside the margin and the area scale is 5/9, which makes
    // roughly 1520. The bound is close, so a wider margin needs a new one.
    EXPECT_GT(checked, 1500);
}

TEST(MakeupBend, LongTemplateChordRunsAtAWholeScale)
{
    EXPECT_EQ(afmBendWorkScale(3.5f, 1.0f), 3);
    // A ratio of exactly 2 still works at scale 1; above it the fraction is dropped, 2.5 giving 2
    // and 3.5 giving 3.
    EXPECT_EQ(afmBendWorkScale(2.0f, 1.0f), 1);
    EXPECT_EQ(afmBendWorkScale(2.5f, 1.0f), 2);
    // A 140 px chord onto a 40 px one (ratio 3.5): warped at k = 3 and
    // box-reduced by 3.
    const Template t(160, 60, [](int x, int y) { return 127 + int(100 * std::sin(x * 0.02) * std::cos(y * 0.04)); });
    const __tag_point P[3] = {{10, 30}, {80, 30}, {150, 30}};
    const __tag_point Q[3] = {{100, 100}, {120, 100}, {140, 100}};
    OwnedArea out;
    AFMRect r{};
    ASSERT_EQ(afmDeformMskByThreePts_BSplin(nullptr, &t.m, P, Q, &out.m, 0, &r), 0);
    // The footprint of the similarity (template x 0..159 -> 100 + (x - 10)
    // / 3.5, y 0..59 -> 100 + (y - 30) / 3.5), right and bottom exclusive.
    EXPECT_NEAR(r.left, 100 - 10 / 3.5, 1.5);
    EXPECT_NEAR(r.right, 100 + 149 / 3.5 + 0.5, 1.5);
    EXPECT_NEAR(r.top, 100 - 30 / 3.5, 1.5);
    EXPECT_NEAR(r.bottom, 100 + 29 / 3.5 + 0.5, 1.5);
    // Output pixel X averages the work pixels 3X .. 3X + 2, centred at face
    // position X + 1/3: the reference is sampled there.
    cv::Mat M = chordSimilarity(P[0], P[2], Q[0], Q[2]);
    // M sends a template point to a face position, and the output index of that position is 1/3
    // less, so the shift comes off the translation.
    M.at<double>(0, 2) -= 1.0 / 3;
    M.at<double>(1, 2) -= 1.0 / 3;
    int checked = 0;
    // One output pixel spans about 3.5 template pixels here, hence the wider margin of 3 and the
    // looser tolerance.
    EXPECT_LE(deviationFromSimilarity(t, out, M, 3, &checked), 3);
    EXPECT_GT(checked, 400);
}

TEST(MakeupBend, TemplateCurveFollowsTheFaceCurve)
{
    // A horizontal line through the template's key points lands on the
    // face's curve: through the raised middle point, and through a middle
    // point pulled back to 1/8 of the chord when it lies beyond its end.
    const Template t(100, 40, [](int, int y) { return std::abs(y - 20) <= 1 ? 255 : 0; });
    const __tag_point P[3] = {{10, 20}, {50, 20}, {90, 20}};
    // Finds the brightest row of one face column. On a tie the topmost row wins, and x must lie
    // inside the mask because at() does not check.
    const auto rowOfMax = [](const OwnedArea& o, int x) {
        int best = -1, row = -1;
        for (int y = o.m.rect.top; y < o.m.rect.bottom; ++y)
            if (o.at(x, y) > best) {
                best = o.at(x, y);
                row = y;
            }
        return row;
    };
    {
        const __tag_point Q[3] = {{210, 120}, {250, 130}, {290, 120}};
        OwnedArea out;
        AFMRect r{};
        ASSERT_EQ(afmDeformMskByThreePts_BSplin(nullptr, &t.m, P, Q, &out.m, 0, &r), 0);
        EXPECT_NEAR(rowOfMax(out, 250), 130, 1);
        EXPECT_NEAR(rowOfMax(out, 212), 120, 1);
        EXPECT_NEAR(rowOfMax(out, 288), 120, 1);
        // A quarter of the way along, the line must already have left the chord at row 120 without
        // passing the peak at 130, which shows a curve and not a jump.
        const int mid = rowOfMax(out, 230);
        EXPECT_GT(mid, 121);
        EXPECT_LT(mid, 131);
    }
    {
        // The middle point at x = 300 lies beyond the end at 290. One eighth of the 80 pixel chord
        // is 10, so it is pulled back to 280, the column examined below.
        const __tag_point Q[3] = {{210, 120}, {300, 130}, {290, 120}};
        OwnedArea out;
        AFMRect r{};
        ASSERT_EQ(afmDeformMskByThreePts_BSplin(nullptr, &t.m, P, Q, &out.m, 0, &r), 0);
        EXPECT_NEAR(rowOfMax(out, 280), 130, 2);
    }
    // A chord without horizontal extent in either set.
    const __tag_point V[3] = {{10, 5}, {12, 20}, {10, 35}};
    OwnedArea none;
    AFMRect r{};
    // V starts and ends at x = 10; it is refused once as the template's points and once as the
    // face's.
    EXPECT_EQ(afmDeformMskByThreePts_BSplin(nullptr, &t.m, V, P, &none.m, 0, &r), -2);
    EXPECT_EQ(afmDeformMskByThreePts_BSplin(nullptr, &t.m, P, V, &none.m, 0, &r), -2);
    EXPECT_EQ(none.m.data, nullptr);
}

// Compares the create operation with the warps behind it: type 5 against the shifted template and
// the direct curve warp, type 6 against the direct bend warp.
TEST(MakeupCreateMask, ControlPointAndBendTypes)
{
    const Template t(90, 50, smoothValue);
    const __tag_point P[3] = {{10, 25}, {45, 12}, {80, 25}};
    // Type 5 with the face points the template's own, moved by (30, 20):
    // the template itself, moved.
    const __tag_point moved[3] = {{40, 45}, {75, 32}, {110, 45}};
    OwnedArea five;
    ASSERT_EQ(afmCreateMaskByThreePts(nullptr, &t.m, P, moved, &five.m, 5, 0), 0);
    int checked = 0;
    // The moved template covers columns 30..119 and rows 20..69; the loops stay two pixels inside
    // it, which leaves 86 * 46 = 3956 positions.
    for (int y = 22; y < 68; ++y)
        for (int x = 32; x < 118; ++x) {
            if (!five.has(x, y))
                continue;
            ASSERT_NEAR(five.at(x, y), t.data[size_t(y - 20) * t.m.pitch + (x - 30)], 1) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 3000);
    // The same through the curve warp called directly.
    OwnedArea direct;
    ASSERT_EQ(_DeformMaskByThreePts_TPS(nullptr, &t.m, P, moved, &direct.m, 0), 0);
    EXPECT_EQ(direct.m.rect.left, five.m.rect.left);
    EXPECT_EQ(direct.m.rect.bottom, five.m.rect.bottom);

    // Type 6 is the bend warp with the fill value.
    const __tag_point Q[3] = {{150, 90}, {190, 70}, {230, 92}};
    OwnedArea six, bend;
    AFMRect r{};
    ASSERT_EQ(afmCreateMaskByThreePts(nullptr, &t.m, P, Q, &six.m, 6, 9), 0);
    ASSERT_EQ(afmDeformMskByThreePts_BSplin(nullptr, &t.m, P, Q, &bend.m, 9, &r), 0);
    // Both rectangles must agree before the pixel loop, since at() would otherwise read outside
    // one of the masks.
    ASSERT_EQ(six.m.rect.left, r.left);
    ASSERT_EQ(six.m.rect.right, r.right);
    ASSERT_EQ(six.m.rect.top, r.top);
    ASSERT_EQ(six.m.rect.bottom, r.bottom);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            ASSERT_EQ(six.at(x, y), bend.at(x, y));
    EXPECT_EQ(six.at(r.left, r.top), 9); // a corner outside the template keeps the fill
}
