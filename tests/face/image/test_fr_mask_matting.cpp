// The mask operations that the image layer hands to the face matting's FM_
// ones, against those over random masks, rows and rectangles (some reaching
// outside the mask), byte for byte including the bytes between width and
// pitch, and the image layer's own answers where the matting's would differ
// (a missing row, an empty source).
#include "face/image/FRMask.h"
#include "face/image/FRMaskRegion.h"
#include "face/matting/FMMask.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct Twin
{
    std::vector<uint8_t> ours, theirs;
    FRMask fr{};
    FMRectMask fm{};
    Twin(std::mt19937& rng, int w, int h)
    {
        const int pitch = w + int(rng() % 5);
        ours.resize(size_t(pitch * h));
        for (auto& v : ours) {
            const int r = int(rng() % 10);
            v = r < 4 ? 0 : (r < 8 ? 255 : uint8_t(rng()));
        }
        theirs = ours;
        FRRect v{0, 0, w, h};
        if (rng() % 3) {
            v.left = int(rng() % (w + 4)) - 2;
            v.top = int(rng() % (h + 4)) - 2;
            v.right = v.left + int(rng() % (w + 4));
            v.bottom = v.top + int(rng() % (h + 4));
        }
        fr = FRMask{ours.data(), pitch, w, h, v};
        fm = FMRectMask{theirs.data(), pitch, w, h, v};
    }
    bool same() const
    {
        return ours == theirs && fr.valid.left == fm.valid.left && fr.valid.top == fm.valid.top &&
               fr.valid.right == fm.valid.right && fr.valid.bottom == fm.valid.bottom;
    }
};

} // namespace

TEST(FRMaskMatting, LineRangeAsTheMattings)
{
    std::mt19937 rng(21);
    for (int round = 0; round < 3000; ++round) {
        const int n = round % 50 == 0 ? 70000 : int(rng() % 80);
        std::vector<uint8_t> row(size_t(n) + 1);
        for (auto& v : row)
            v = rng() % 3 ? 0 : uint8_t(rng());
        const int threshold = int(rng() % 257);
        EXPECT_EQ(FRMaskLineRange(row.data(), n, threshold), FM_MaskLineRange(row.data(), n, threshold)) << round;
    }
    EXPECT_EQ(FRMaskLineRange(nullptr, 17, 1), 17u);
    EXPECT_EQ(FRMaskLineRange(nullptr, 0, 1), 0u);
}

TEST(FRMaskMatting, ZoomOutAsTheMattings)
{
    std::mt19937 rng(22);
    for (int round = 0; round < 2000; ++round) {
        Twin src(rng, 1 + int(rng() % 40), 1 + int(rng() % 40));
        Twin dst(rng, 1 + int(rng() % 40), 1 + int(rng() % 40));
        EXPECT_EQ(FRMaskZoomOut(&src.fr, &dst.fr), FM_MaskZoomOut(&src.fm, &dst.fm)) << round;
        EXPECT_TRUE(src.same() && dst.same()) << round;
    }
    // An empty source leaves the destination as it was.
    std::mt19937 r2(3);
    Twin dst(r2, 9, 7);
    const auto before = dst.ours;
    uint8_t byte = 0;
    FRMask empty{&byte, 1, 0, 5, FRRect{0, 0, 0, 0}};
    EXPECT_EQ(FRMaskZoomOut(&empty, &dst.fr), 0);
    EXPECT_EQ(dst.ours, before);
    EXPECT_EQ(FRMaskZoomOut(nullptr, &dst.fr), -2);
    FRMask noRows{nullptr, 9, 9, 7, FRRect{0, 0, 9, 7}};
    EXPECT_EQ(FRMaskZoomOut(&noRows, &dst.fr), -2);
    EXPECT_EQ(FRMaskZoomOut(&dst.fr, &noRows), -2);
}

TEST(FRMaskMatting, FillSpecAsTheMattings)
{
    std::mt19937 rng(23);
    for (int round = 0; round < 3000; ++round) {
        Twin t(rng, 1 + int(rng() % 40), 1 + int(rng() % 40));
        const uint8_t value = rng() % 3 ? (rng() % 2 ? 255 : 0) : uint8_t(rng());
        const uint8_t fill = uint8_t(rng());
        FRMaskFill_Spec(&t.fr, value, fill);
        FM_MaskFill_Spec(&t.fm, value, fill);
        EXPECT_TRUE(t.same()) << round;
    }
    FRMaskFill_Spec(nullptr, 0, 1);
}
