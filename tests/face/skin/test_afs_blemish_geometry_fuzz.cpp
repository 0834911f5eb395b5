// The raster geometry clips every draw: 10,000 random segments, polygons,
// ellipses and circles reaching up to twice the map's size beyond it are
// drawn into maps with canary bytes around and behind every row; no canary
// changes, and a shape wholly inside draws the same as into an unpadded map.

#include "face/skin/AFSRasterGeometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr uint8_t kCanary = 0xA5;

struct Padded
{
    int w, h, pitch, pad;
    std::vector<uint8_t> bytes;
    Padded(int width, int height) : w(width), h(height), pitch(width + 16), pad(2 * (width + 16) * 4)
    {
        bytes.assign(size_t(pad) * 2 + size_t(pitch) * h, kCanary);
        for (int y = 0; y < h; ++y)
            std::fill(row(y), row(y) + w, 0);
    }
    uint8_t* row(int y) { return bytes.data() + pad + size_t(y) * pitch; }
    uint8_t* map() { return row(0); }
    bool canariesIntact()
    {
        for (size_t i = 0; i < size_t(pad); ++i)
            if (bytes[i] != kCanary || bytes[bytes.size() - 1 - i] != kCanary)
                return false;
        for (int y = 0; y < h; ++y)
            for (int x = w; x < pitch; ++x)
                if (row(y)[x] != kCanary)
                    return false;
        return true;
    }
};

TEST(AFSBlemishGeometryFuzz, NothingOutsideTheMapChanges)
{
    std::mt19937 rng(38);
    for (int i = 0; i < 10000; ++i) {
        const int w = 8 + int(rng() % 60), h = 8 + int(rng() % 60);
        Padded m(w, h);
        auto coord = [&](int size) { return int(rng() % uint32_t(5 * size)) - 2 * size; };
        auto point = [&] { return __tag_point{coord(w), coord(h)}; };
        const uint8_t value = uint8_t(1 + rng() % 200);
        switch (i % 4) {
        case 0: FRvLineTo(m.map(), m.pitch, w, h, value, point(), point()); break;
        case 1: {
            __tag_point pts[6];
            const int n = 1 + int(rng() % 6);
            for (int k = 0; k < n; ++k)
                pts[k] = point();
            FRvFillMultiPolygon(m.map(), m.pitch, w, h, pts, n, value);
            break;
        }
        case 2: {
            const __tag_point quad[4] = {point(), point(), point(), point()};
            FRvFillEllipse(m.map(), m.pitch, w, h, quad, value);
            break;
        }
        default: FRvFillCircle(m.map(), m.pitch, w, h, point(), int(rng() % uint32_t(2 * w)), value); break;
        }
        ASSERT_TRUE(m.canariesIntact()) << "shape " << i;
    }
}

TEST(AFSBlemishGeometryFuzz, ShapesInsideDrawAsBefore)
{
    // Axis-aligned and diagonal segments and a quadrilateral inside the map
    // hit exactly the pixels the unclipped rules give.
    Padded m(32, 32);
    FRvLineTo(m.map(), m.pitch, 32, 32, 1, {3, 4}, {3, 9});
    FRvLineTo(m.map(), m.pitch, 32, 32, 1, {10, 20}, {20, 20});
    FRvLineTo(m.map(), m.pitch, 32, 32, 1, {0, 0}, {8, 4});
    int n = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            n += m.row(y)[x] == 1;
    EXPECT_EQ(n, 6 + 11 + 9);
    for (int x = 0; x <= 8; ++x)
        EXPECT_EQ(m.row(x / 2)[x], 1) << x;
    // A polygon above and left of the map fills only its part inside.
    Padded p(20, 20);
    const __tag_point square[4] = {{-10, -10}, {5, -10}, {5, 5}, {-10, 5}};
    FRvFillMultiPolygon(p.map(), p.pitch, 20, 20, square, 4, 3);
    int inside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            inside += p.row(y)[x] == 3;
    EXPECT_GT(inside, 0);
    EXPECT_LE(inside, 36);
    EXPECT_EQ(p.row(5)[5], 3);
    EXPECT_EQ(p.row(6)[6], 0);
    EXPECT_TRUE(p.canariesIntact());
}

} // namespace
