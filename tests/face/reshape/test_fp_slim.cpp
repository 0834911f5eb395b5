// The slim-face row warps and drivers: luma against cv::remap (bilinear) at
// the model's mapping worked out in double precision, for every layout and
// orientation; the geometry (stripes drawn toward the centre line, most on
// the chin side; mirror symmetry); what stays unwritten; the progress stop;
// and the kernel chosen for each layout, orientation and row.

#include "face/reshape/FPFixed.h"
#include "face/reshape/FPModelParams.h"
#include "face/reshape/FPModelWarp.h"
#include "face/reshape/FPSlimDrivers.h"
#include "face/reshape/FPSlimRows.h"
#include "reshape_test_frames.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

bool semiFmt(uint32_t f) { return f == IMG_FMT_NV12 || f == IMG_FMT_NV21 || f == IMG_FMT_YUV422LP; }

FPDistortModel slimModel(int W, int H, int orientation, int intensity)
{
    FPDistortModel m{};
    m.orientation = uint32_t(orientation);
    FPInitSharpChin(intensity, &m);
    m.update = &FPUpdateValueSharpChin;
    m.stepX = 65536 / W + 1;
    m.stepY = 65536 / H + 1;
    m.invStepX = FPInverse(m.stepX);
    m.invStepY = FPInverse(m.stepY);
    return m;
}

// The pixels the row warps evaluate: from the centre row down to H - 2 and
// from the centre column to W - 2 up to the unit disc, with their mirrors.
cv::Mat evaluated(const FPDistortModel& m, int W, int H)
{
    cv::Mat w(H, W, CV_8U, cv::Scalar(0));
    for (int i = H / 2; i <= H - 2; ++i) {
        const int64_t y = int64_t(i - H / 2 + 1) * m.stepY, y2 = (y * y) >> 15;
        for (int c = W / 2; c <= W - 2; ++c) {
            const int64_t x = int64_t(c - W / 2 + 1) * m.stepX;
            if (y2 + ((x * x) >> 15) > 32767)
                break;
            for (int r : {i, H - 1 - i})
                for (int cc : {c, W - c})
                    w.at<uint8_t>(r, cc) = 1;
        }
    }
    return w;
}

struct Source
{
    double row, col;
};

// The sharp-chin mapping of the row warps in double: the four targets of
// the point (i, c) and their source positions. rowKept / colKept for the
// one-axis semi-planar kernels.
void slimMapping(const FPDistortModel& m, const FPSlimMember& member, int orientation, int W, int H, int i, int c,
                 bool rowKept, bool colKept, int* rows, int* cols, Source* src)
{
    const double px = 32768.0 / m.stepX, py = 32768.0 / m.stepY;
    const double sX = m.strengthX / 32768.0, sY = m.strengthY / 32768.0;
    const double y = double(i - H / 2 + 1) * m.stepY / 32768.0, x = double(c - W / 2 + 1) * m.stepX / 32768.0;
    const double x2 = x * x, y2 = y * y;
    double r2c = x2 + y2;
    if (member.floor)
        r2c = std::max(r2c, 19661 / 32768.0);
    if (member.bump && y2 < 1747 / 32768.0 && x2 >= 6555 / 32768.0 && x2 <= 9829 / 32768.0)
        r2c += (9830 / 32768.0 - x2) / 2;
    const int mr = H - 1 - i;
    rows[0] = rows[1] = i;
    rows[2] = rows[3] = mr;
    cols[0] = cols[2] = c;
    cols[1] = cols[3] = W - c;
    if (member.angle == 0) {
        const double dy = sY * py / 32 * y;
        const double R = i + dy * (1 - r2c);
        const double L = x * (1 - r2c);
        double kCur = (0.6 + y / 2) * sX * px, kMir = (0.6 - y / 2) * sX * px;
        if (orientation == 4)
            std::swap(kCur, kMir);
        const double S = c + kCur * L, T = c + kMir * L;
        const double Ri = rowKept ? i : R, Rm = rowKept ? mr : H - 1 - R;
        src[0] = {Ri, S};
        src[1] = {Ri, W - S};
        src[2] = {Rm, T};
        src[3] = {Rm, W - T};
    } else {
        const double dyx = sY * y * py, ampX = sX * px / 32;
        const double hi = x * (1 - r2c);
        const double P = (i - H / 2) + dyx * (1 - r2c) * (0.6 + x / 2);
        const double Q = P - dyx * hi;
        const double C = (c - W / 2) + ampX * hi;
        const double Rr = H / 2 + (member.angle == 90 ? P : Q), Rl = H / 2 + (member.angle == 90 ? Q : P);
        const double S = colKept ? c : W / 2 + C, Sm = colKept ? W - c : W - (W / 2 + C);
        src[0] = {Rr, S};
        src[1] = {Rl, Sm};
        src[2] = {H - 1 - Rr, S};
        src[3] = {H - 1 - Rl, Sm};
    }
}

// Runs the slim face over the whole frame as one region, in place.
long slimInPlace(TestFrame& fr, FPDistortModel& m, int sizeMode)
{
    FRRect region = {0, 0, fr.img.width, fr.img.height};
    return FPCallForModel(&m, &region, &fr.img, nullptr, FPFormatUnit(fr.img.format), 1, sizeMode, 100,
                          fr.img.format);
}

const char* orientName(int o) { return o == 1 ? "up" : o == 2 ? "90" : o == 3 ? "270" : "180"; }

} // namespace

TEST(FPSlimRows, LumaMatchesRemapAtTheDoubleMappingAndNothingElseChanges)
{
    const int W = 96, H = 80;
    for (uint32_t f : kReshapeYuvFormats)
        for (int o : {1, 2, 3, 4})
            for (int intensity : {0, 50, 100}) {
                SCOPED_TRACE(testing::Message() << std::hex << f << std::dec << " orientation " << orientName(o)
                                                << " intensity " << intensity);
                const TestFrame in = smoothTestFrame(f, W, H, 3);
                TestFrame out = in;
                FPDistortModel m = slimModel(W, H, o, intensity);
                ASSERT_EQ(slimInPlace(out, m, 2), 0);
                const cv::Mat written = evaluated(m, W, H);
                cv::Mat mapx(H, W, CV_32F, cv::Scalar(0)), mapy(H, W, CV_32F, cv::Scalar(0));
                for (int i = H / 2; i <= H - 2; ++i) {
                    const FPSlimMember* member = FPSlimSelectMember(f, o, i, 2);
                    ASSERT_NE(member, nullptr);
                    for (int c = W / 2; c <= W - 2; ++c) {
                        int rows[4], cols[4];
                        Source s[4];
                        slimMapping(m, *member, o, W, H, i, c, semiFmt(f) && member->angle == 0,
                                    semiFmt(f) && member->angle != 0, rows, cols, s);
                        for (int t = 0; t < 4; ++t) {
                            mapx.at<float>(rows[t], cols[t]) = float(s[t].col);
                            mapy.at<float>(rows[t], cols[t]) = float(s[t].row);
                        }
                    }
                }
                const cv::Mat src = testLumaOf(in), res = testLumaOf(out);
                cv::Mat ref;
                cv::remap(src, ref, mapx, mapy, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
                int moved = 0;
                for (int r = 0; r < H; ++r)
                    for (int c = 0; c < W; ++c) {
                        if (written.at<uint8_t>(r, c)) {
                            ASSERT_NEAR(res.at<uint8_t>(r, c), ref.at<uint8_t>(r, c), 2) << r << "," << c;
                            if (intensity == 0) {
                                ASSERT_NEAR(res.at<uint8_t>(r, c), src.at<uint8_t>(r, c), 1) << r << "," << c;
                            }
                            moved += std::abs(res.at<uint8_t>(r, c) - src.at<uint8_t>(r, c)) > 2;
                        } else {
                            ASSERT_EQ(res.at<uint8_t>(r, c), src.at<uint8_t>(r, c)) << "unwritten " << r << "," << c;
                        }
                    }
                // Rows 0 and H - 1, columns 0, 1 and W - 1 are never written.
                for (int c = 0; c < W; ++c) {
                    EXPECT_EQ(written.at<uint8_t>(0, c), 0);
                    EXPECT_EQ(written.at<uint8_t>(H - 1, c), 0);
                }
                for (int r = 0; r < H; ++r)
                    for (int c : {0, 1, W - 1})
                        EXPECT_EQ(written.at<uint8_t>(r, c), 0);
                if (intensity == 100) {
                    EXPECT_GT(moved, 300);
                }
                // Padding bytes past every row stay as they were.
                for (int p = 0; p < 3; ++p) {
                    if (!in.img.plane[p])
                        continue;
                    int rows = H, rowBytes = testPacked(f) ? 2 * W : W, planes;
                    if (p > 0)
                        testChromaShape(f, W, H, &rows, &rowBytes, &planes);
                    for (int r = 0; r < rows; ++r)
                        for (int b = rowBytes; b < in.img.pitch[p]; ++b)
                            ASSERT_EQ(out.img.plane[p][r * out.img.pitch[p] + b],
                                      in.img.plane[p][r * in.img.pitch[p] + b]);
                }
            }
}

// The two-axis semi-planar kernels at 90 and 270, which the drivers never
// choose, sample bilinearly like the planar ones.
TEST(FPSlimRows, TwoAxisSemiPlanarMembersMatchRemap)
{
    const int W = 96, H = 80;
    for (int id : {FPProcessOneRow_YUV_LP_Slimface_90_Id, FPProcessOneRow_YUV_LP_Slimface_270_Id}) {
        const FPSlimMember& member = kFPSlimMembers[id];
        const int o = member.angle == 90 ? 2 : 3;
        const TestFrame in = smoothTestFrame(IMG_FMT_NV12, W, H);
        TestFrame out = in;
        const FPDistortModel m = slimModel(W, H, o, 100);
        int32_t ampX, ampY;
        FPSlimAmplitudes(&m, o, &ampX, &ampY);
        for (int i = H / 2; i <= H - 2; ++i) {
            FPSlimRowArgs a{};
            a.readY = in.img.plane[0];
            a.readYPitch = in.img.pitch[0];
            a.readC[0] = in.img.plane[1];
            a.readCPitch = in.img.pitch[1];
            a.writeY = out.img.plane[0];
            a.writeYPitch = out.img.pitch[0];
            a.writeC[0] = out.img.plane[1];
            a.writeCPitch = out.img.pitch[1];
            a.width = W;
            a.height = H;
            a.format = IMG_FMT_NV12;
            a.row = i;
            a.y = (i - H / 2 + 1) * m.stepY;
            a.firstColumn = W / 2;
            a.endColumn = W - 1;
            a.xFirst = m.stepX;
            a.stepX = m.stepX;
            a.invStepX = m.invStepX;
            a.ampX = ampX;
            a.stepY = m.stepY;
            a.invStepY = m.invStepY;
            a.ampY = ampY;
            a.orientation = o;
            FPSlimRunMember(&member, &a);
        }
        const cv::Mat written = evaluated(m, W, H);
        cv::Mat mapx(H, W, CV_32F, cv::Scalar(0)), mapy(H, W, CV_32F, cv::Scalar(0));
        for (int i = H / 2; i <= H - 2; ++i)
            for (int c = W / 2; c <= W - 2; ++c) {
                int rows[4], cols[4];
                Source s[4];
                slimMapping(m, member, o, W, H, i, c, false, false, rows, cols, s);
                for (int t = 0; t < 4; ++t) {
                    mapx.at<float>(rows[t], cols[t]) = float(s[t].col);
                    mapy.at<float>(rows[t], cols[t]) = float(s[t].row);
                }
            }
        const cv::Mat src = testLumaOf(in), res = testLumaOf(out);
        cv::Mat ref;
        cv::remap(src, ref, mapx, mapy, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) {
                if (written.at<uint8_t>(r, c))
                    ASSERT_NEAR(res.at<uint8_t>(r, c), ref.at<uint8_t>(r, c), 2) << member.name << " " << r << "," << c;
                else
                    ASSERT_EQ(res.at<uint8_t>(r, c), src.at<uint8_t>(r, c));
            }
    }
}

namespace {

// The shift d (pixels) that best matches out[k] = in[k + d * dir] over a
// segment of a line of luma samples.
int bestShift(const std::vector<int>& in, const std::vector<int>& out, int from, int to, int dir)
{
    int best = 0;
    long bestCost = -1;
    for (int d = -10; d <= 10; ++d) {
        long cost = 0;
        for (int k = from; k < to; ++k) {
            const int j = k + d * dir;
            if (j < 0 || j >= int(in.size()))
                continue;
            cost += std::abs(out[k] - in[j]);
        }
        if (bestCost < 0 || cost < bestCost) {
            bestCost = cost;
            best = d;
        }
    }
    return best;
}

} // namespace

// Stripes across the face's horizontal axis move toward the centre line,
// more on the chin side; a symmetric image stays symmetric within 1.
TEST(FPSlimRows, StripesMoveTowardTheCentreLineMostOnTheChinSide)
{
    const int W = 160, H = 144;
    for (uint32_t f : kReshapeYuvFormats)
        for (int o : {1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << std::hex << f << std::dec << " orientation " << orientName(o));
            const bool upright = o == 1 || o == 4;
            TestFrame in = makeTestFrame(f, W, H);
            fillTestChroma(in, [](int, int, int) { return 128; });
            // Stripes of two incommensurate periods (no repeat within the
            // shifts searched), symmetric about the mirror line.
            fillTestLuma(in, [&](int r, int c) {
                const double d = upright ? std::abs(c - W / 2) : std::abs(2 * r - (H - 1)) / 2.0;
                return int(128 + 50 * std::cos(d * 2 * M_PI / 24.0) + 40 * std::cos(d * 2 * M_PI / 37.0));
            });
            TestFrame out = in;
            FPDistortModel m = slimModel(W, H, o, 100);
            ASSERT_EQ(slimInPlace(out, m, 2), 0);
            // Shifts at two lines a quarter of the way from the centre, on
            // either side of the face's axis, each measured on both halves.
            auto line = [&](const TestFrame& fr, int k, bool rowLine) {
                std::vector<int> v;
                for (int j = 0; j < (rowLine ? W : H); ++j)
                    v.push_back(rowLine ? fr.luma(k, j) : fr.luma(j, k));
                return v;
            };
            int shifts[2][2];  // [first side: bottom row or right column][right half, left half]
            for (int side = 0; side < 2; ++side) {
                const int k = upright ? (side == 0 ? H / 2 + H / 4 : H - 1 - (H / 2 + H / 4))
                                      : (side == 0 ? W / 2 + W / 4 : W - (W / 2 + W / 4));
                const std::vector<int> a = line(in, k, upright), b = line(out, k, upright);
                const int n = upright ? W : H;
                shifts[side][0] = bestShift(a, b, n / 2 + n / 8, n / 2 + 3 * n / 8, 1);
                shifts[side][1] = bestShift(a, b, n / 2 - 3 * n / 8, n / 2 - n / 8, -1);
            }
            for (int side = 0; side < 2; ++side)
                for (int half = 0; half < 2; ++half)
                    EXPECT_GE(shifts[side][half], 1) << "side " << side << " half " << half;
            // The chin lies below for 1, above for 4, right for 2, left for 3.
            const int chin = (o == 1 || o == 2) ? 0 : 1;
            for (int half = 0; half < 2; ++half)
                EXPECT_GT(shifts[chin][half], shifts[1 - chin][half]) << "half " << half;
            // Symmetry about the mirror line.
            const cv::Mat written = evaluated(m, W, H);
            for (int r = 1; r < H - 1; ++r)
                for (int c = 2; c < W - 1; ++c) {
                    if (!written.at<uint8_t>(r, c))
                        continue;
                    const int r2 = upright ? r : H - 1 - r, c2 = upright ? W - c : c;
                    ASSERT_NEAR(out.luma(r, c), out.luma(r2, c2), 1) << r << "," << c;
                }
        }
}

// The semi-planar reduced kernels in the full size mode, the packed ones
// and the planar ones copy chroma from nearby source positions: at strength
// 0 every chroma sample is one of its own neighbours; outside the evaluated
// rows nothing changes.
TEST(FPSlimRows, ChromaIsCopiedFromTheSourcePositionsNeighbourhood)
{
    const int W = 64, H = 48;
    for (uint32_t f : kReshapeYuvFormats)
        for (int o : {1, 2}) {
            SCOPED_TRACE(testing::Message() << std::hex << f << std::dec << " orientation " << o);
            const TestFrame in = smoothTestFrame(f, W, H);
            TestFrame out = in;
            FPDistortModel m = slimModel(W, H, o, 0);
            ASSERT_EQ(slimInPlace(out, m, 2), 0);
            if (testPacked(f)) {
                for (int r = 0; r < H; ++r)
                    for (int c = 0; c < W; ++c) {
                        const int b = testLumaByte(f, c) ^ 1;
                        const uint8_t v = out.img.plane[0][r * out.img.pitch[0] + b];
                        bool found = false;
                        for (int dr = -1; dr <= 1 && !found; ++dr)
                            for (int dc = -2; dc <= 2 && !found; ++dc) {
                                const int rr = r + dr, cc = c + dc;
                                if (rr >= 0 && rr < H && cc >= 0 && cc < W && ((cc ^ c) & 1) == 0)
                                    found = in.img.plane[0][rr * in.img.pitch[0] + (testLumaByte(f, cc) ^ 1)] == v;
                            }
                        ASSERT_TRUE(found) << r << "," << c;
                    }
                continue;
            }
            int rows, rowBytes, planes;
            testChromaShape(f, W, H, &rows, &rowBytes, &planes);
            const int near = planes == 1 ? 2 : 1;
            for (int p = 1; p <= planes; ++p)
                for (int r = 0; r < rows; ++r)
                    for (int b = 0; b < rowBytes; ++b) {
                        const uint8_t v = out.img.plane[p][r * out.img.pitch[p] + b];
                        bool found = false;
                        // Two rows: in place, the centre row's mirror also
                        // rewrites the row the next point reads.
                        for (int dr = -2; dr <= 2 && !found; ++dr)
                            for (int db = -near; db <= near && !found; db += near) {
                                const int rr = r + dr, bb = b + db;
                                if (rr >= 0 && rr < rows && bb >= 0 && bb < rowBytes)
                                    found = in.img.plane[p][rr * in.img.pitch[p] + bb] == v;
                            }
                        ASSERT_TRUE(found) << "plane " << p << " row " << r << " byte " << b;
                    }
        }
}

// Every row set-up picks the member its layout, orientation, row parity and
// video flag call for.
TEST(FPSlimRows, EachLayoutOrientationAndRowPicksItsMember)
{
    struct Case { uint32_t f; int o, i, video; const char* name; };
    const Case cases[] = {
        {IMG_FMT_YUYV, 1, 7, 0, "FPProcessOneRow_YUYV_SlimfaceFirst"},
        {IMG_FMT_YUYV, 4, 8, 0, "FPProcessOneRow_YUYV_SlimfaceSecond"},
        {IMG_FMT_YUYV, 2, 9, 0, "FPProcessOneRow_YUYV_SlimfaceFirst_90"},
        {IMG_FMT_YUYV, 2, 10, 0, "FPProcessOneRow_YUYV_SlimfaceSecond_90"},
        {IMG_FMT_YUYV, 3, 11, 0, "FPProcessOneRow_YUYV_SlimfaceFirst_270"},
        {IMG_FMT_YUYV, 3, 12, 0, "FPProcessOneRow_YUYV_SlimfaceSecond_270"},
        {IMG_FMT_Y1VY0U, 1, 7, 0, "FPProcessOneRow_YVYU_SlimfaceFirst"},
        {IMG_FMT_Y1VY0U, 4, 8, 0, "FPProcessOneRow_YVYU_SlimfaceSecond"},
        {IMG_FMT_Y1VY0U, 2, 9, 0, "FPProcessOneRow_YVYU_SlimfaceFirst_90"},
        {IMG_FMT_Y1VY0U, 2, 10, 0, "FPProcessOneRow_YVYU_SlimfaceSecond_90"},
        {IMG_FMT_Y1VY0U, 3, 11, 0, "FPProcessOneRow_YVYU_SlimfaceFirst_270"},
        {IMG_FMT_Y1VY0U, 3, 12, 0, "FPProcessOneRow_YVYU_SlimfaceSecond_270"},
        {IMG_FMT_I420, 1, 7, 0, "FPProcessOneRow_YUVPlanar_Slimface_0"},
        {IMG_FMT_YUV422P, 4, 8, 0, "FPProcessOneRow_YUVPlanar_Slimface_0"},
        {IMG_FMT_I420B, 2, 8, 0, "FPProcessOneRow_YUVPlanar_Slimface_90"},
        {IMG_FMT_I420, 3, 9, 0, "FPProcessOneRow_YUVPlanar_Slimface_270"},
        {IMG_FMT_NV12, 1, 7, 2, "FPProcessOneRow_YUV_LP_Slimface_0"},
        {IMG_FMT_NV21, 2, 7, 2, "FPProcessOneRow_YUV_LP_Slimface_90_Reduced"},
        {IMG_FMT_NV21, 3, 7, 1, "FPProcessOneRow_YUV_LP_Slimface_270_Reduced_Video"},
        {IMG_FMT_NV12, 2, 8, 1, "FPProcessOneRow_YUV_LP_Slimface_90_Reduced_Video"},
        {IMG_FMT_YUV422LP, 2, 8, 1, "FPProcessOneRow_YUV_LP_Slimface_90_Reduced"},
        {IMG_FMT_YUV422LP, 3, 8, 1, "FPProcessOneRow_YUV_LP_Slimface_270_Reduced"},
    };
    for (const Case& c : cases) {
        const FPSlimMember* m = FPSlimSelectMember(c.f, c.o, c.i, c.video);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(std::string(m->name), c.name) << std::hex << c.f << std::dec << " " << c.o << " " << c.i;
    }
    // The video flag picks nearest sampling on NV12 and NV21 only.
    EXPECT_EQ(FPSlimSelectMember(IMG_FMT_NV12, 1, 7, 1)->sampling, FP_SLIM_NEAREST_ROW);
    EXPECT_EQ(FPSlimSelectMember(IMG_FMT_YUV422LP, 1, 7, 1)->sampling, FP_SLIM_ALONG_ROW);
    for (int o : {0, 5, -1})
        EXPECT_EQ(FPSlimSelectMember(IMG_FMT_YUYV, o, 8, 0), nullptr);
    EXPECT_EQ(FPSlimSelectMember(IMG_FMT_BGR24, 1, 8, 0), nullptr);
    // 0x506 at 90 degrees: floor and bump on odd rows only.
    EXPECT_TRUE(FPSlimSelectMember(IMG_FMT_Y1VY0U, 2, 9, 0)->floor);
    EXPECT_TRUE(FPSlimSelectMember(IMG_FMT_Y1VY0U, 2, 9, 0)->bump);
    EXPECT_FALSE(FPSlimSelectMember(IMG_FMT_Y1VY0U, 2, 10, 0)->floor);
    EXPECT_FALSE(FPSlimSelectMember(IMG_FMT_Y1VY0U, 2, 10, 0)->bump);
}

TEST(FPSlimRows, OrientationOutsideOneToFourAndNarrowRegionsWriteNothing)
{
    for (uint32_t f : kReshapeYuvFormats) {
        for (auto [W, H, o] : {std::tuple<int, int, int>{64, 48, 0}, {64, 48, 5}, {2, 48, 1}, {64, 2, 1}, {2, 48, 2}}) {
            const TestFrame in = smoothTestFrame(f, W, H);
            TestFrame out = in;
            FPDistortModel m = slimModel(W, H, o, 100);
            EXPECT_EQ(slimInPlace(out, m, 2), 0);
            EXPECT_EQ(out.bytes, in.bytes) << std::hex << f << std::dec << " " << W << "x" << H << " o " << o;
        }
    }
}

namespace {

struct ProgressLog
{
    std::vector<int> values;
    int stopAt = -1;  // index of the call that returns non-zero
};

int32_t recordProgress(int32_t value, int32_t reserved, void* data)
{
    ProgressLog* log = static_cast<ProgressLog*>(data);
    EXPECT_EQ(reserved, 0);
    log->values.push_back(value);
    return int(log->values.size()) - 1 == log->stopAt ? 1 : 0;
}

} // namespace

// Progress every H >> 4 rows, from the first value toward the last; a stop
// returns 6 with the rows done so far warped and the rest untouched.
TEST(FPSlimDrivers, ProgressReportsAndStops)
{
    const int W = 64, H = 64;
    for (uint32_t f : {IMG_FMT_YUYV, IMG_FMT_Y1VY0U, IMG_FMT_I420, IMG_FMT_YUV422P}) {
        SCOPED_TRACE(testing::Message() << std::hex << f);
        const TestFrame in = smoothTestFrame(f, W, H);
        const FPDistortModel m = slimModel(W, H, 1, 100);
        auto run = [&](TestFrame& fr, ProgressLog* log, int32_t range) {
            if (testPacked(f))
                return FPDistortSlimface_YUVChunky(&m, fr.img.plane[0], W, H, fr.img.pitch[0], nullptr, 0, 1,
                                                   f == IMG_FMT_Y1VY0U, log ? &recordProgress : nullptr, log, range);
            return FPDistortSlimface_YUVPlanar(&m, fr.img.plane[0], fr.img.pitch[0], fr.img.plane[1],
                                               fr.img.plane[2], fr.img.pitch[1], W, H, f, nullptr, 0, nullptr, nullptr,
                                               0, 1, log ? &recordProgress : nullptr, log, range);
        };
        TestFrame full = in;
        ProgressLog all;
        ASSERT_EQ(run(full, &all, (100 << 16) | 20), 0);
        // Rows 32..62, a report after every 4th: 7 reports.
        ASSERT_EQ(all.values.size(), 7u);
        for (size_t k = 0; k < all.values.size(); ++k) {
            const int i = H / 2 + 4 * int(k) + 3;
            EXPECT_EQ(all.values[k], 20 + (2 * i - H) * 80 / H);
        }
        TestFrame none = in;
        ASSERT_EQ(run(none, nullptr, 0), 0);
        EXPECT_EQ(none.bytes, full.bytes);

        TestFrame stopped = in;
        ProgressLog first;
        first.stopAt = 0;
        ASSERT_EQ(run(stopped, &first, 100 << 16), 6);
        ASSERT_EQ(first.values.size(), 1u);
        // Rows H/2 .. H/2 + 3 and their mirrors are done; the rest as before.
        for (int r = 0; r < H; ++r) {
            const bool done = (r >= H / 2 && r < H / 2 + 4) || (r <= H - 1 - H / 2 && r > H - 1 - (H / 2 + 4));
            for (int c = 0; c < W; ++c)
                ASSERT_EQ(stopped.luma(r, c), done ? full.luma(r, c) : in.luma(r, c)) << r << "," << c;
        }
    }
    // Below 16 rows the callback is never reached.
    const TestFrame small = smoothTestFrame(IMG_FMT_YUYV, 64, 15);
    TestFrame s = small;
    ProgressLog log;
    log.stopAt = 0;
    const FPDistortModel m = slimModel(64, 15, 1, 100);
    EXPECT_EQ(FPDistortSlimface_YUVChunky(&m, s.img.plane[0], 64, 15, s.img.pitch[0], nullptr, 0, 1, 0,
                                          &recordProgress, &log, 100 << 16),
              0);
    EXPECT_TRUE(log.values.empty());
}

// With a destination the drivers read the source and write the destination
// only, and the result is the in-place one computed from an untouched copy.
TEST(FPSlimDrivers, DestinationLeavesTheSourceAlone)
{
    const int W = 72, H = 64;
    for (uint32_t f : kReshapeYuvFormats) {
        SCOPED_TRACE(testing::Message() << std::hex << f);
        const TestFrame in = smoothTestFrame(f, W, H, 2);
        TestFrame src = in, dst = makeTestFrame(f, W, H, 2);
        dst.bytes = in.bytes;
        FPDistortModel m = slimModel(W, H, 1, 100);
        FRRect region = {0, 0, W, H};
        ASSERT_EQ(FPCallForModel(&m, &region, &src.img, &dst.img, FPFormatUnit(f), 1, 2, 100, f), 0);
        EXPECT_EQ(src.bytes, in.bytes);
        TestFrame inPlace = in;
        ASSERT_EQ(slimInPlace(inPlace, m, 2), 0);
        int differ = 0;
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) {
                ASSERT_NEAR(dst.luma(r, c), inPlace.luma(r, c), 2);
                differ += dst.luma(r, c) != in.luma(r, c);
            }
        EXPECT_GT(differ, 200);
        // A destination of another size is refused before anything is written.
        TestFrame other = makeTestFrame(f, W, H - 2);
        const std::vector<uint8_t> before = other.bytes;
        other.img.height = H - 2;
        EXPECT_EQ(FPCallForModel(&m, &region, &src.img, &other.img, FPFormatUnit(f), 1, 2, 100, f), 2);
        EXPECT_EQ(other.bytes, before);
    }
}
