// The per-frame loops of shine, eye bags and eye brightening over two
// faces: each face treated on its own, the faces the rules skip left as
// they are while the others are treated, and the refusals before any face.
#include "face/image/FRImg.h"
#include "face/image/FRMask.h"
#include "face/skin/FRSkinFrame.h"

#include "fr_skin_test_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using skintest::Image;

constexpr uint32_t kSkin = 170u << 16 | 110u << 8 | 150u;
constexpr uint32_t kBack = 60u << 16 | 128u << 8 | 128u;

// Landmark sets of 95 points with the eye corners (39, 45, 51, 57) and the
// eye-centre points (39, 42, 45, 48 and 51, 54, 57, 60) of a face.
std::vector<__tag_point> eyePoints(const FRRect& f)
{
    std::vector<__tag_point> p(95, __tag_point{(f.left + f.right) / 2, (f.top + f.bottom) / 2});
    const int w = f.right - f.left, h = f.bottom - f.top, y = f.top + h * 2 / 5;
    p[39] = p[42] = {f.left + w * 2 / 10, y};
    p[45] = p[48] = {f.left + w * 4 / 10, y};
    p[51] = p[54] = {f.left + w * 6 / 10, y};
    p[57] = p[60] = {f.left + w * 8 / 10, y};
    return p;
}

} // namespace

TEST(FRSkinFrame, ShineOfEachFaceOnItsOwnPart)
{
    const int W = 512, H = 256, f = 4;
    Image img(FR_FMT_YUYV, W, H);
    img.fill(kBack);
    const FRRect faces[2] = {{16, 16, 240, 240}, {272, 16, 496, 240}};
    for (const FRRect& r : faces)
        img.box(r, kSkin);
    img.disc(100, 128, 9, 245u << 16 | 124u << 8 | 140u);
    img.disc(380, 128, 9, 245u << 16 | 124u << 8 | 140u);
    FRMask skin{};
    ASSERT_EQ(FRMaskCreate(nullptr, &skin, W / f, H / f), 0);
    FRMaskSet(&skin, 0);
    for (const FRRect& r : faces)
        for (int y = r.top / f; y < r.bottom / f; ++y)
            for (int x = r.left / f; x < r.right / f; ++x)
                skin.data[y * skin.pitch + x] = 250;
    FRMaskRange(&skin);
    ASSERT_EQ(FRAntishineFaces(nullptr, &img.img, &skin, f, 2, faces, nullptr, 100, 45), 0);
    EXPECT_LT(img.luma(100, 128), 230);
    EXPECT_LT(img.luma(380, 128), 230);
    // A face whose rectangle reaches no skin is skipped; the other is
    // still treated.
    img.disc(380, 128, 9, 245u << 16 | 124u << 8 | 140u);
    const FRRect some[2] = {{0, 248, 8, 256}, {272, 16, 496, 240}};
    ASSERT_EQ(FRAntishineFaces(nullptr, &img.img, &skin, f, 2, some, nullptr, 100, 45), 0);
    EXPECT_LT(img.luma(380, 128), 230);
    EXPECT_EQ(FRAntishineFaces(nullptr, &img.img, &skin, 0, 2, some, nullptr, 100, 45), -1003);
    FRMaskRelease(nullptr, &skin);
}

TEST(FRSkinFrame, EyeBagsOfTheFacesWhoseCornersLieInside)
{
    const int W = 640, H = 320;
    Image img(FR_FMT_YUYV, W, H);
    img.fill(kSkin);
    const FRRect faces[2] = {{0, 0, 320, 320}, {320, 0, 640, 320}};
    std::vector<__tag_point> a = eyePoints(faces[0]), b = eyePoints(faces[1]);
    // Dark pouches under every eye.
    for (const auto* p : {&a, &b})
        for (const int k : {39, 51})
            img.disc(((*p)[k].x + (*p)[k + 6].x) / 2, (*p)[k].y + 28, 14, 110u << 16 | 110u << 8 | 150u);
    // The second face's corners are not inside its rectangle.
    for (const int k : {39, 45, 51, 57})
        b[size_t(k)].y -= 400;
    FRPointSet sets[2] = {{a.data(), 95}, {b.data(), 95}};
    const auto secondBefore = img.pixels(faces[1]);
    const int pouchX = (a[39].x + a[45].x) / 2, pouchY = a[39].y + 28;
    const int darkBefore = img.luma(pouchX, pouchY);
    EXPECT_EQ(FRDePouchFaces(nullptr, &img.img, 2, faces, nullptr, 100), -1301);
    FRPointSet odd[2] = {{a.data(), 95}, {b.data(), 30}};
    EXPECT_EQ(FRDePouchFaces(nullptr, &img.img, 2, faces, odd, 100), -1302);
    EXPECT_EQ(img.luma(pouchX, pouchY), darkBefore);
    EXPECT_EQ(FRDePouchFaces(nullptr, &img.img, 2, faces, sets, 0), 0);
    EXPECT_EQ(img.luma(pouchX, pouchY), darkBefore);
    ASSERT_EQ(FRDePouchFaces(nullptr, &img.img, 2, faces, sets, 100), 0);
    EXPECT_GT(img.luma(pouchX, pouchY), darkBefore);
    EXPECT_EQ(img.pixels(faces[1]), secondBefore);
}

TEST(FRSkinFrame, EyesOfTheFacesAfterASeedlessOne)
{
    const int W = 640, H = 320;
    Image src(FR_FMT_YUYV, W, H), dst(FR_FMT_YUYV, W, H);
    const FRRect faces[3] = {{0, 0, 300, 300}, {320, 0, 620, 300}, {320, 0, 620, 300}};
    for (Image* im : {&src, &dst}) {
        im->fill(kBack);
        im->box(faces[0], 120u << 16 | 180u << 8 | 100u);   // no skin colour: no seed
        im->box(faces[1], kSkin);
        for (const int cx : {410, 530}) {
            im->disc(cx, 120, 26, 190u << 16 | 126u << 8 | 130u);
            im->disc(cx, 120, 10, 70u << 16 | 120u << 8 | 134u);
        }
    }
    // Centres of the second face from its 16-point set; the third face has
    // 24 points (no centres) and is skipped.
    std::vector<__tag_point> none(95), p16(16), p24(24);
    p16[0] = {386, 120};
    p16[3] = {434, 120};
    p16[4] = {506, 120};
    p16[7] = {554, 120};
    const FRPointSet sets[3] = {{none.data(), 95}, {p16.data(), 16}, {p24.data(), 24}};
    const auto before = dst.pixels(faces[1]);
    EXPECT_EQ(FREyeBrighteningFaces(nullptr, &src.img, &dst.img, 3, faces, sets, 0), 0);
    EXPECT_EQ(FREyeBrighteningFaces(nullptr, &src.img, &dst.img, 3, faces, nullptr, 100), 0);
    EXPECT_EQ(dst.pixels(faces[1]), before);
    ASSERT_EQ(FREyeBrighteningFaces(nullptr, &src.img, &dst.img, 3, faces, sets, 100), 0);
    EXPECT_NE(dst.pixels(faces[1]), before);
}
