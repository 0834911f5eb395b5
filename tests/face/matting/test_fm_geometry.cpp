// Landmark reduction, rolled sizes, rotations and mask measures.

#include "face/matting/FMGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Makes a one-channel mask with the listed (x, y) pixels set. The other pixels are not written
// here, so the tests count on FM_CreateImg handing out zeros. The caller releases the image.
FMMyImg* maskOf(int w, int h, std::vector<std::pair<int, int>> on, uint8_t value = 255)
{
    FMMyImg* m = FM_CreateImg(nullptr, w, h, 8, 1);
    for (auto [x, y] : on)
        m->rows[y][x] = value;
    return m;
}

} // namespace

TEST(FmGeometry, NinetyFivePointsToSixteen)
{
    std::vector<__tag_point> p(95);
    // Each point carries its own index, (i, 2i), so a wrong pick shows in the failure. The
    // largest, (94, 188), lies well inside 640 x 480 and is not changed by clamping.
    for (int i = 0; i < 95; ++i)
        p[i] = {i, 2 * i};
    p[39] = {640, 5};     // x = width: clamped to width - 1
    p[67] = {0, 5};
    p[70] = {-3, 5};      // midpoint (-1, 5) before clamping
    __tag_point q[16];
    ASSERT_EQ(FM_Trans95ptsTo16pts(p.data(), q, 640, 480), 0);
    // Entry i is the index of the input point that output i copies. Output 15 is missing because
    // it is a midpoint, not a copy.
    const int from[15] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9};
    EXPECT_EQ(q[0].x, 639);
    // Starts at 1 because output 0 was clamped from 640 to 639 and no longer equals its source
    // point.
    for (int i = 1; i < 15; ++i) {
        EXPECT_EQ(q[i].x, p[from[i]].x) << i;
        EXPECT_EQ(q[i].y, p[from[i]].y) << i;
    }
    // Points 67 and 70 average to (0 - 3) / 2 = -1 in whole numbers, which is clamped to 0.
    EXPECT_EQ(q[15].x, 0);
    EXPECT_EQ(q[15].y, 5);
    EXPECT_EQ(FM_Trans95ptsTo16pts(nullptr, q, 1, 1), -4003);
}

TEST(FmGeometry, RolledSizes)
{
    struct Case
    {
        int w, h, angle, rw, rh;
    };
    // The expected sizes fit the span between the outermost pixel centres, one less than the pixel
    // count: 99 x 49 at 0 degrees, and 99 * (cos 45 + sin 45) = 140.007, cut to 140, for the
    // square. A single pixel spans 0.
    for (const Case& c : {Case{100, 50, 0, 99, 49}, Case{100, 100, 45, 140, 140}, Case{100, 50, 90, 49, 99},
                          Case{100, 50, 180, 99, 49}, Case{1, 1, 30, 0, 0}}) {
        // Starting at -1 shows that the 0 x 0 result of the single pixel was really written.
        int32_t rw = -1, rh = -1;
        ASSERT_EQ(FM_GetRolledSize(c.w, c.h, c.angle, &rw, &rh), 0);
        EXPECT_EQ(rw, c.rw) << c.w << "x" << c.h << " " << c.angle;
        EXPECT_EQ(rh, c.rh) << c.w << "x" << c.h << " " << c.angle;
    }
    int32_t rw;
    EXPECT_EQ(FM_GetRolledSize(10, 10, 10, &rw, nullptr), -4003);
}

TEST(FmGeometry, RotationsAndTheWayBack)
{
    FMMyImg* src = FM_CreateImg(nullptr, 3, 2, 8, 1);
    for (int i = 0; i < 6; ++i)
        src->rows[i / 3][i % 3] = static_cast<uint8_t>(i + 1);   // 1 2 3 / 4 5 6
    FMMyImg* dst = nullptr;
    FMMyImg* map = nullptr;
    // dst starts as null and is passed on from call to call while its size goes from 2 x 3 to 3 x
    // 2 and then 8 x 6, so the callee has to provide an image that fits each time. It is released
    // once, at the end.
    ASSERT_EQ(FM_RotateImg(nullptr, src, 90, &dst, &map, 5), 0);
    ASSERT_EQ(dst->width, 2);
    // A clockwise quarter turn reads the left column upwards into the top row: 4 1, then 5 2, then
    // 6 3.
    EXPECT_EQ(dst->rows[0][0], 4);
    EXPECT_EQ(dst->rows[0][1], 1);
    EXPECT_EQ(dst->rows[2][0], 6);
    EXPECT_EQ(map, nullptr);   // the fixed rotations leave the map alone
    // Angles wrap by full turns: -90 + 360 = 270 here, and 540 - 360 = 180 below.
    ASSERT_EQ(FM_RotateImg(nullptr, src, -90, &dst, &map, 5), 0);   // 270
    EXPECT_EQ(dst->rows[0][0], 3);
    EXPECT_EQ(dst->rows[0][1], 6);
    ASSERT_EQ(FM_RotateImg(nullptr, src, 540, &dst, &map, 5), 0);   // 180
    EXPECT_EQ(dst->rows[0][0], 6);
    EXPECT_EQ(dst->rows[1][2], 1);
    // 360: the general rotation, the identity up to resampling, with the map.
    FMMyImg* big = FM_CreateImg(nullptr, 9, 7, 8, 1);
    // The value 10 * y + x names its own position, so a copied pixel tells where it came from.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            big->rows[y][x] = static_cast<uint8_t>(10 * y + x);
    ASSERT_EQ(FM_RotateImg(nullptr, big, 360, &dst, &map, 5), 0);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(dst->width, 8);   // the rolled size of 9 x 7 at 0 degrees
    EXPECT_EQ(dst->height, 6);
    // The box one pixel smaller each way, centred: pixel (3, 2) samples (4, 3).
    EXPECT_EQ(dst->rows[2][3], big->rows[3][4]);
    // The map is laid out like the source and holds two int32 values per pixel, the x and then the
    // y in the rotated image. Source pixel (4, 3) went to (3, 2), the inverse of the sampling
    // checked above.
    EXPECT_EQ(reinterpret_cast<int32_t*>(map->rows[3])[2 * 4], 3);
    EXPECT_EQ(reinterpret_cast<int32_t*>(map->rows[3])[2 * 4 + 1], 2);
    // 30 degrees: the corners of the box lie outside the source.
    ASSERT_EQ(FM_RotateImgClockwise(nullptr, big, 30, &dst, &map), 0);
    // Destination pixels with no source below them are filled with 255.
    EXPECT_EQ(dst->rows[0][0], 255);
    FMMyImg* back = nullptr;
    // The map and the rotated image must come from the same rotation. The result takes the 9 x 7
    // size of the source, not that of the rotated image.
    ASSERT_EQ(FM_ReRotateImg(nullptr, map, dst, &back), 0);
    EXPECT_EQ(back->width, 9);
    EXPECT_EQ(back->rows[3][4], big->rows[3][4]);   // the centre maps onto itself
    EXPECT_EQ(FM_RotateImg(nullptr, nullptr, 0, &dst, &map, 5), -4003);
    // The fixed rotation answers a null image with -4002, where FM_RotateImg gives -4003.
    EXPECT_EQ(FM_rotate_clockwise_90(nullptr, nullptr, &dst), -4002);
    for (FMMyImg** p : {&src, &dst, &map, &big, &back})
        FM_ReleaseImg(nullptr, p);
}

TEST(FmGeometry, MaskMeasures)
{
    // A 2 x 2 block and one stray pixel, which pulls the centre and stretches the box.
    FMMyImg* m = maskOf(10, 8, {{2, 2}, {3, 2}, {2, 3}, {3, 3}, {7, 6}});
    int32_t x, y;
    ASSERT_EQ(FM_GetMaskCenter(m, 255, &x, &y), 0);
    // The mean is cut to a whole number: 17 / 5 = 3, and 16 / 5 = 3 for y.
    EXPECT_EQ(x, (2 + 3 + 2 + 3 + 7) / 5);
    EXPECT_EQ(y, (2 + 2 + 3 + 3 + 6) / 5);
    // A value that does not occur is not an error: the call returns 0, and the centre (-1, -1)
    // tells that nothing was found.
    ASSERT_EQ(FM_GetMaskCenter(m, 9, &x, &y), 0);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    FRRect r;
    ASSERT_EQ(FM_Get_BoundRect(m, &r), 0);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 2);
    // The right and bottom edges are inclusive: 7 and 6 are the last set column and row.
    EXPECT_EQ(r.right, 7);
    EXPECT_EQ(r.bottom, 6);
    FMMyImg* empty = maskOf(10, 8, {});
    ASSERT_EQ(FM_Get_BoundRect(empty, &r), 0);
    // An empty mask also returns 0 and gives an inverted box, left = width - 1 = 9 and right = 0,
    // so left > right marks it as empty.
    EXPECT_EQ(r.left, 9);
    EXPECT_EQ(r.right, 0);
    // A filled disc of radius 10: border distances and the RMS radius.
    FMMyImg* disc = FM_CreateImg(nullptr, 41, 41, 8, 1);
    for (int yy = 0; yy < 41; ++yy)
        for (int xx = 0; xx < 41; ++xx)
            disc->rows[yy][xx] = (xx - 20) * (xx - 20) + (yy - 20) * (yy - 20) <= 100 ? 255 : 0;
    int32_t c[2], radius = -1, scale = -1;
    ASSERT_EQ(FM_CalcuCentrRadius(disc, c, &radius, 255), 0);
    EXPECT_EQ(c[0], 20);
    EXPECT_EQ(c[1], 20);
    int64_t border = 0, n = 0, sq = 0;
    for (int yy = 0; yy < 41; ++yy)
        for (int xx = 0; xx < 41; ++xx) {
            if (!disc->rows[yy][xx])
                continue;
            ++n;
            sq += (xx - 20) * (xx - 20) + (yy - 20) * (yy - 20);
            // A border pixel has at least one of its four neighbours off. The disc covers 10 to 30
            // of 0 to 40, so the neighbours need no bounds check.
            if (!disc->rows[yy - 1][xx] || !disc->rows[yy + 1][xx] || !disc->rows[yy][xx - 1] || !disc->rows[yy][xx + 1])
                border += static_cast<int>(std::sqrt((xx - 20) * (xx - 20) + (yy - 20) * (yy - 20)));
        }
    // The border distances, each cut to a whole number, are summed and divided by the count of all
    // disc pixels: 516 / 317 = 1. The result is therefore not the disc's radius of 10.
    EXPECT_EQ(radius, border / n);
    ASSERT_EQ(FM_CalcuCentrScale(disc, c, &scale, 255), 0);
    // The division is done in whole numbers before the root: 16012 / 317 = 50, whose root is cut
    // to 7.
    EXPECT_EQ(scale, static_cast<int>(std::sqrt(static_cast<double>(sq / n))));
    ASSERT_EQ(FM_CalcuCentrScale(disc, c, &scale, 7), 0);
    EXPECT_EQ(c[0], -1);
    for (FMMyImg** p : {&m, &empty, &disc})
        FM_ReleaseImg(nullptr, p);
}

TEST(FmGeometry, MaskMoves)
{
    FMMyImg* m = maskOf(6, 5, {{1, 1}, {5, 4}});
    ASSERT_EQ(FM_TranslateMsk(nullptr, m, 2, 1), 0);
    // (1, 1) moves to (3, 2) and its old place is cleared. (5, 4) would land on (7, 5), outside
    // the 6 x 5 mask, and is dropped.
    EXPECT_EQ(m->rows[2][3], 255);
    EXPECT_EQ(m->rows[1][1], 0);
    EXPECT_EQ(FM_GetMskArear(m, 255), 1);   // the other moved out
    FMMyImg* s = maskOf(9, 9, {{4, 4}, {5, 4}, {6, 4}});
    const int32_t centre[2] = {4, 4};
    // Doubling about (4, 4): out(x) = in(4 + ((x - 4) * 32768 >> 16)).
    ASSERT_EQ(FM_TranformMsk(nullptr, s, centre, 0, 0, 2.0f), 0);
    // The shift rounds down. x = 3 gives 4 + (-32768 >> 16) = 3, which is off, while rounding
    // towards zero would give 4 and light it. x = 8 gives 4 + 2 = 6, the last set pixel.
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(s->rows[4][x], (x >= 4 && x <= 9) ? 255 : 0) << x;
    // The mapping works with the inverse of the scale, which does not exist for 0.
    EXPECT_EQ(FM_TranformMsk(nullptr, s, centre, 0, 0, 0.0f), -4002);
    EXPECT_EQ(FM_TranslateMsk(nullptr, nullptr, 1, 1), -4003);
    FM_ReleaseImg(nullptr, &m);
    FM_ReleaseImg(nullptr, &s);
}
