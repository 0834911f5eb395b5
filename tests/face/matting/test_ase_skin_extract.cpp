// The skin extractor: its codes and their order, the self-sized mask, the
// face expansion and working scale, the paste by maximum, and the whole
// road on synthetic YUYV faces on a textured background (sizes, the four
// axes, rectangle only and landmark sets) and on two real portraits, whose
// masks are written as PNGs beside the test binary, with the IoU against
// OpenCV's GrabCut from the same initial region reported.
#include "face/matting/ASEHandle.h"
#include "face/matting/ASESkinExtract.h"
#include "face/matting/FMColorCvt.h"
#include "face/matting/FMFacematting.h"
#include "face/matting/FMGeometry.h"
#include "face/matting/FMSkinLUT.h"
#include "ase_synthetic.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace {

using namespace ase_test;

// Runs one extraction on a fresh handle, so no state passes from one call to the next. The handle
// is released on return, and a self-sized mask would point into it, so callers pass masks that own
// their bytes.
long extract(const FMImg& img, const FRFaceInfo& info, FMMask* mask)
{
    Handle h;
    return ASE_Image_SkinExtract(h.h, &img, &info, mask);
}

// Runs a table of calls through one handle. Several rows carry two faults at once, and the code
// that comes back shows which check runs first.
TEST(AseSkinExtract, CodesComeInOrder)
{
    cv::RotatedRect e;
    const cv::Mat bgr = syntheticPortrait(200, 200, cv::Rect(60, 40, 80, 80), &e);
    Yuyv frame(bgr);
    // A shallow copy: it shares the frame's pixels and differs only in the format tag set next, so
    // `frame` must outlive it.
    FMImg bgrImg = frame.img;
    bgrImg.format = FM_FMT_YUV;
    Handle h;
    OneFace face({60, 40, 140, 120}, 0);
    // The copies keep pointing at `face`'s rectangle and orientation. Only the field changed below
    // differs from the good list.
    FRFaceInfo noRects = face.info;
    noRects.rects = nullptr;
    FRFaceInfo empty = face.info;
    empty.count = 0;
    FRFaceInfo emptyNoRects = noRects;
    emptyNoRects.count = 0;
    OneFace flat90({60, 40, 140, 40}, 90);   // width, but no height along a sideways axis
    OneFace flat0({60, 40, 60, 120}, 0);
    // `info` holds the address of `set`, so lowering the count after construction is still seen
    // through `negative.info`.
    OneFace negative({60, 40, 140, 120}, 0, {{70, 60}});
    negative.set.count = -1;
    // Sixteen equal points give a set of valid length whose points 12 and 13 have no distance
    // between them.
    std::vector<__tag_point> same(16, __tag_point{100, 80});
    OneFace coincident({60, 40, 140, 120}, 0, same);

    // A pitch of -1 lets OwnedMask round the width up to a multiple of 4; another value is used as
    // it stands.
    struct Case
    {
        const char* what;
        const FMImg* img;
        const FRFaceInfo* info;
        int mw, mh, pitch;
        long code;
    };
    // With null rectangles and a zero count, -4003 rather than -4005 shows the pointer is checked
    // before the count. In the same way -4005 on the YUV image puts the count before the format.
    // For the sizes, 200 / 100 = 2 but 200 / 66 = 3, so the two ratios of the 100 x 66 mask
    // disagree.
    const Case cases[] = {
        {"null face list", &frame.img, nullptr, 100, 100, -1, -4003},
        {"no rects before an empty count", &frame.img, &emptyNoRects, 100, 100, -1, -4003},
        {"no rects before the format", &bgrImg, &noRects, 100, 100, -1, -4003},
        {"empty list before the format", &bgrImg, &empty, 100, 100, -1, -4005},
        {"format 32 refused", &bgrImg, &face.info, 100, 100, -1, -4004},
        {"half width, third height", &frame.img, &face.info, 100, 66, -1, -4009},
        {"pitch below width", &frame.img, &face.info, 100, 100, 96, -4009},
        {"zero width mask", &frame.img, &face.info, 0, 100, 4, -4009},
        {"sideways face of zero height", &frame.img, &flat90.info, 100, 100, -1, -4000},
        {"upright face of zero width", &frame.img, &flat0.info, 100, 100, -1, -4000},
        {"negative point count", &frame.img, &negative.info, 100, 100, -1, -4002},
        {"contour points 12 and 13 coincide", &frame.img, &coincident.info, 100, 100, -1, -4002},
        {"a good call", &frame.img, &face.info, 100, 100, -1, 0},
    };
    for (const Case& c : cases) {
        OwnedMask mask(c.mw, c.mh, c.pitch);
        EXPECT_EQ(ASE_Image_SkinExtract(h.h, c.img, c.info, &mask.m), c.code) << c.what;
        // OwnedMask fills its bytes with 0x5a, so a mask already cleared or written would show
        // here. The rows ending in -4000 or -4002 make no claim about the mask's contents.
        if (c.code == -4005 || c.code == -4003 || c.code == -4004 || c.code == -4009) {
            EXPECT_EQ(mask.bytes[0], 0x5a) << c.what << ": the mask is untouched";
        }
    }
    OwnedMask mask(100, 100);
    EXPECT_EQ(ASE_Image_SkinExtract(nullptr, &frame.img, &face.info, &mask.m), -4003);
    EXPECT_EQ(ASE_Image_SkinExtract(h.h, nullptr, &face.info, &mask.m), -4003);
    EXPECT_EQ(ASE_Image_SkinExtract(h.h, &frame.img, &face.info, nullptr), -4003);
}

// The handle is shared by all the calls on purpose: the mask's memory belongs to it, and the later
// calls must cope with the block left by the earlier ones.
TEST(AseSkinExtract, SelfSizedMaskFollowsTheWidestFaceAndLivesInTheHandle)
{
    cv::RotatedRect e;
    const cv::Mat bgr = syntheticPortrait(1000, 800, cv::Rect(400, 300, 140, 140), &e);
    Yuyv frame(bgr);
    Handle h;
    struct Case
    {
        FRRect rect;
        int w, h;
    };
    // In the same 1000 x 800 frame a face 140 wide gives a mask of half size, and a face 70 wide
    // gives one of full size: the smaller the face, the finer the mask.
    const Case cases[] = {{{400, 300, 540, 440}, 500, 400}, {{400, 300, 470, 370}, 1000, 800}};
    for (const Case& c : cases) {
        OneFace face(c.rect, 0);
        // A zeroed mask, with null data and no size, asks the extractor to choose the size and
        // supply the memory.
        FMMask mask{};
        ASSERT_EQ(ASE_Image_SkinExtract(h.h, &frame.img, &face.info, &mask), 0);
        EXPECT_EQ(mask.width, c.w);
        EXPECT_EQ(mask.height, c.h);
        // The caller gets a view of the handle's own block, not a copy, so it must neither free it
        // nor use it after the handle is released.
        EXPECT_EQ(mask.data, h.h->ownMask->data);
        EXPECT_GT(cv::countNonZero(cv::Mat(mask.height, mask.width, CV_8U, mask.data, size_t(mask.pitch))), 0);
    }
    // The second self-sizing call handed the first block back (the leak
    // checker of the sanitizer build sees it); a failing call keeps its mask.
    OneFace bad({400, 300, 400, 440}, 0);
    FMMask mask{};
    EXPECT_EQ(ASE_Image_SkinExtract(h.h, &frame.img, &bad.info, &mask), -4000);
    EXPECT_NE(h.h->ownMask->data, nullptr);
}

// The orientation decides which side of the box gets the large margin. The expected numbers pin
// the margins near an axis, the tilted formula and the clamping to the image.
TEST(AseSkinExtract, ExpansionTakesTheAxisTableNearAnAxisAndTheTiltedAxisBeyond)
{
    // The box is 100 x 100, so the offsets read as percentages. At 10 degrees the upright table
    // applies: 25 to each side, 60 above the brows and 100 below the chin.
    const FRRect face{100, 100, 200, 200};
    FRRect out{};
    ASSERT_EQ(ASE_ExpandFaceRect(&face, 10, 1000, 1000, 15, &out), 0);
    EXPECT_EQ(out.left, 75);
    EXPECT_EQ(out.top, 40);
    EXPECT_EQ(out.right, 225);
    EXPECT_EQ(out.bottom, 300);
    // At 90 degrees the forehead points left, so the 60 goes to the left (100 - 60 = 40) and the
    // 100 to the right (200 + 100 = 300).
    ASSERT_EQ(ASE_ExpandFaceRect(&face, 90, 1000, 1000, 15, &out), 0);
    EXPECT_EQ(out.left, 40);
    EXPECT_EQ(out.right, 300);
    // Upside down, the chin side is on top: 100 - 100 = 0 above and 200 + 60 = 260 below.
    ASSERT_EQ(ASE_ExpandFaceRect(&face, 180, 1000, 1000, 15, &out), 0);
    EXPECT_EQ(out.top, 0);
    EXPECT_EQ(out.bottom, 260);
    // Tilted at 30 degrees: the offsets along the axis, the chin side down
    // and to the right.
    ASSERT_EQ(ASE_ExpandFaceRect(&face, 30, 1000, 1000, 15, &out), 0);
    // Here len is about 115.5 and k about -38.5, which gives left 81, top 67, right 257 and bottom
    // 300. The tolerance of 1 absorbs the truncation to int, since cos(theta) * len may land just
    // under 100.
    const double theta = 30 * CV_PI / 180, len = 100 / std::cos(theta), k = -len / 3;
    EXPECT_NEAR(out.left, 100 + int(std::sin(theta) * k), 1);
    EXPECT_NEAR(out.right, 200 + int(std::sin(theta) * len), 1);
    EXPECT_NEAR(out.top, 100 + int(std::cos(theta) * k), 1);
    EXPECT_NEAR(out.bottom, 200 + int(std::cos(theta) * len), 1);
    // Clamped into the image.
    ASSERT_EQ(ASE_ExpandFaceRect(&face, 0, 210, 250, 15, &out), 0);
    // Unclamped, the right edge would be 225 and the bottom 300. The limits are the last pixel
    // indices, 209 and 249, not the image's width and height.
    EXPECT_EQ(out.right, 209);
    EXPECT_EQ(out.bottom, 249);
    EXPECT_EQ(ASE_ExpandFaceRect(&face, 0, 210, 250, 15, nullptr), -4002);
}

// The scale is a divisor: the face's size over the scale is its size in the working image.
TEST(AseSkinExtract, ScaleKeepsTheFaceBetween45And65Pixels)
{
    struct Case
    {
        FRRect region;
        int size, o;
        float minScale, expect;
    };
    // The `a` of the row notes is the `size` column, not the region's side. 650 / 10 leaves a face
    // of 65 pixels and 650 / 14.44 one of 45, the two ends of the range. A size of 40 would give
    // 40 / 65 = 0.62, which the floor of 1 lifts to 1, and a floor of 5 beats 260 / 65 = 4.
    const Case cases[] = {
        {{0, 0, 100, 100}, 40, 0, 1.0f, 1.0f},              // small faces are not enlarged
        {{0, 0, 3000, 3000}, 650, 0, 1.0f, 650 / 45.0f},     // the crop-size term is capped at a / 45
        {{0, 0, 1300, 1300}, 650, 0, 1.0f, 10.0f},           // a / 65 above the crop-size term
        {{0, 0, 300, 400}, 260, 0, 1.0f, 4.0f},              // a / 65 wins
        {{0, 0, 300, 400}, 260, 0, 5.0f, 5.0f},              // the mask's ratio is the floor
    };
    for (const Case& c : cases) {
        float s = 0;
        ASSERT_EQ(ASE_FaceScale(&c.region, c.size, c.o, &s, 0, c.minScale), 0);
        EXPECT_NEAR(s, c.expect, 1e-3);
    }
    float s = 0;
    EXPECT_EQ(ASE_FaceScale(nullptr, 100, 0, &s, 0, 1), -4002);
    EXPECT_EQ(ASE_FaceScale(&cases[0].region, 100, 0, nullptr, 0, 1), -4002);
    FRRect r{0, 0, 10, 10};
    FMImg out{};
    EXPECT_EQ(ASE_CropFace(nullptr, nullptr, &r, &out, 1), -4003);
    FMImg img{};
    img.format = FM_FMT_YUYV;
    EXPECT_EQ(ASE_CropFace(nullptr, &img, &r, &out, 0), -4002);
}

// Coverage of the synthetic face: within the face ellipse, in the expanded
// region's background, and outside the expanded region.
struct Coverage
{
    // Shares from 0 to 1 of the face's and the background's pixels.
    double face, background;
    // A count of full-size pixels, not a share, so that a single stray one shows.
    int outside;
};

// Compares a mask with the known shapes at the frame's own size. `s` is the number of frame pixels
// per mask cell, and `region` must lie inside the frame, as the expansion's clamping ensures.
Coverage measure(const cv::Mat& mask, int s, const cv::Mat& faceShape, const cv::Mat& skinShape, cv::Rect region)
{
    cv::Mat full;
    // Nearest neighbour repeats the mask's cells and makes up no values between them, so the tests
    // below see what the extractor wrote.
    cv::resize(mask, full, faceShape.size(), 0, 0, cv::INTER_NEAREST);
    cv::Mat on = full > 127;
    const double face = double(cv::countNonZero(on & faceShape)) / cv::countNonZero(faceShape);
    cv::Mat inRegion = cv::Mat::zeros(full.size(), CV_8U);
    inRegion(region).setTo(255);
    // `skinShape` holds the neck as well as the face, so a mask that takes in the neck is not
    // charged with background.
    cv::Mat back = inRegion & ~skinShape;
    const double background = double(cv::countNonZero(on & back)) / std::max(1, cv::countNonZero(back));
    // Outside the region grown by one mask cell (rounding of the paste).
    cv::Rect grown(region.x - s, region.y - s, region.width + 2 * s, region.height + 2 * s);
    // The grown rectangle can pass the frame's edges, and taking a submatrix there would throw, so
    // it is cut to the frame first.
    cv::Mat outsideZone = cv::Mat(full.size(), CV_8U, cv::Scalar(255));
    outsideZone(grown & cv::Rect(0, 0, full.cols, full.rows)).setTo(0);
    // Outside the region a value above 0 counts, not just one above 127, so even faint spill is
    // caught.
    return {face, background, cv::countNonZero((full > 0) & outsideZone)};
}

struct Synthetic
{
    // Side of the square face box in frame pixels; the frame's own size is derived from it.
    int side;
    int orientation;
    int points;   // 0 rectangle only, 16, or 95 with the tracked positions only
};

class AseSyntheticFace : public testing::TestWithParam<Synthetic>
{};

// Turns a pixel position the way rotateImage turns the picture; the two must stay in step. `w` and
// `h` are the sizes before the turn. In a frame 640 wide, (0, 0) goes to (0, 639) at 90 degrees,
// the bottom left corner.
__tag_point rotatePoint(__tag_point p, int o, int w, int h)
{
    switch (o) {
    case 90: return {p.y, w - 1 - p.x};             // counter-clockwise: the forehead to the left
    case 180: return {w - 1 - p.x, h - 1 - p.y};
    case 270: return {h - 1 - p.y, p.x};
    default: return p;
    }
}

// At 90 and 270 the result's width and height are swapped, so callers read the size from the
// turned picture. The upright case is cloned, so the result always has its own pixels.
cv::Mat rotateImage(const cv::Mat& m, int o)
{
    cv::Mat r;
    if (o == 90) cv::rotate(m, r, cv::ROTATE_90_COUNTERCLOCKWISE);
    else if (o == 180) cv::rotate(m, r, cv::ROTATE_180);
    else if (o == 270) cv::rotate(m, r, cv::ROTATE_90_CLOCKWISE);
    else r = m.clone();
    return r;
}

// Turns the first and last pixel inside the box, sorts them again and adds 1 to get back to
// exclusive right and bottom edges. Box (30, 30, 60, 60) in a 120 x 140 picture at 270 degrees:
// the corners go to (109, 30) and (50, 89), which gives {50, 30, 110, 90}.
FRRect rotateRect(cv::Rect b, int o, int w, int h)
{
    const __tag_point a = rotatePoint({b.x, b.y}, o, w, h), c = rotatePoint({b.x + b.width - 1, b.y + b.height - 1}, o, w, h);
    return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x) + 1, std::max(a.y, c.y) + 1};
}

// Builds the portrait upright, then turns picture, shapes, points and box together, so that the
// same truth serves all four axes.
TEST_P(AseSyntheticFace, MaskCoversTheFaceAndLittleElse)
{
    const Synthetic& v = GetParam();
    // Three box sides leave room for the expansion. For a side of 200 the frame is 640 and the box
    // starts at (220, 147), so the 120 pixels wanted above it and the 200 below both fit.
    const int w = std::max(640, v.side * 3), h = std::max(640, v.side * 3);
    const cv::Rect box(w / 2 - v.side / 2, h / 3 - v.side / 3, v.side, v.side);
    cv::RotatedRect ellipse;
    cv::Mat skin;
    const cv::Mat upright = syntheticPortrait(w, h, box, &ellipse, &skin);
    // The ellipse alone, without the neck: the neck may be masked or not, but the face has to be.
    cv::Mat shape = cv::Mat::zeros(h, w, CV_8U);
    cv::ellipse(shape, ellipse, 255, cv::FILLED);
    const cv::Mat bgr = rotateImage(upright, v.orientation);
    const cv::Mat faceShape = rotateImage(shape, v.orientation);
    std::vector<__tag_point> pts;
    if (v.points == 16) pts = sixteenOf(box);
    if (v.points == 95) pts = ninetyFiveOf(box);
    // In the 95-point set (0, 0) marks a position that is not tracked. Turning it would make it a
    // frame corner that looks like a real point, so it stays zero; the 16-point set has no such
    // gaps.
    for (auto& p : pts)
        if (p.x || p.y || v.points == 16) p = rotatePoint(p, v.orientation, w, h);
    OneFace face(rotateRect(box, v.orientation, w, h), v.orientation, pts);
    Yuyv frame(bgr);
    // The mask as the face library sizes it for the matting: a quarter.
    const int s = 4;
    OwnedMask mask(bgr.cols / s, bgr.rows / s);
    ASSERT_EQ(extract(frame.img, face.info, &mask.m), 0);
    FRRect region{};
    ASSERT_EQ(ASE_ExpandFaceRect(&face.rect, v.orientation, bgr.cols, bgr.rows, 15, &region), 0);
    const Coverage c = measure(mask.mat(), s, faceShape, rotateImage(skin, v.orientation),
                               cv::Rect(region.left, region.top, region.right - region.left, region.bottom - region.top));
    EXPECT_GE(c.face, 0.90) << "of the face ellipse";
    EXPECT_LE(c.background, 0.10) << "of the expanded region's background (the neck is skin)";
    EXPECT_EQ(c.outside, 0) << "outside the expanded region";
    // The second run has its own handle and buffer. Comparing whole buffers also covers the row
    // padding, if there is some.
    OwnedMask again(bgr.cols / s, bgr.rows / s);
    ASSERT_EQ(extract(frame.img, face.info, &again.m), 0);
    EXPECT_EQ(again.bytes, mask.bytes) << "identical across runs";
}

// GoogleTest wants unique parameter names made of letters, digits and underscores. {600, 90, 16}
// becomes Side600Turn90Points16 and {200, 0, 0} becomes Side200Turn0Box.
std::string syntheticName(const testing::TestParamInfo<Synthetic>& i)
{
    return "Side" + std::to_string(i.param.side) + "Turn" + std::to_string(i.param.orientation) +
           (i.param.points ? "Points" + std::to_string(i.param.points) : std::string("Box"));
}

INSTANTIATE_TEST_SUITE_P(Faces, AseSyntheticFace,
                         testing::Values(Synthetic{200, 0, 0}, Synthetic{200, 90, 0}, Synthetic{200, 180, 0},
                                         Synthetic{200, 270, 0}, Synthetic{600, 0, 0}, Synthetic{1500, 0, 0},
                                         Synthetic{200, 0, 16}, Synthetic{600, 0, 16}, Synthetic{200, 0, 95},
                                         Synthetic{600, 90, 16}),
                         syntheticName);

TEST(AseSkinExtract, OverlappingFacesCombineByMaximumAndThePasteStopsAtTheEdge)
{
    cv::RotatedRect e;
    const cv::Mat bgr = syntheticPortrait(400, 300, cv::Rect(150, 60, 100, 100), &e);
    Yuyv frame(bgr);
    // The second box is shifted by (40, 20), so the two share 60 x 80 pixels and there are cells
    // where the combination matters.
    FRRect rects[2] = {{150, 60, 250, 160}, {190, 80, 290, 180}};
    int32_t orients[2] = {0, 0};
    // The list only points at the arrays above. A null set pointer makes both faces rectangle
    // only.
    FRFaceInfo both{rects, orients, nullptr, 2};
    OwnedMask a(200, 150), b(200, 150), ab(200, 150);
    OneFace first(rects[0], 0), second(rects[1], 0);
    ASSERT_EQ(extract(frame.img, first.info, &a.m), 0);
    ASSERT_EQ(extract(frame.img, second.info, &b.m), 0);
    ASSERT_EQ(extract(frame.img, both, &ab.m), 0);
    // Each face is extracted alone first. A paste that overwrote or added up would differ from
    // this maximum somewhere in the overlap.
    cv::Mat expect = cv::max(a.mat(), b.mat());
    EXPECT_EQ(cv::countNonZero(expect != ab.mat()), 0);
    EXPECT_GT(cv::countNonZero(a.mat() & b.mat()), 0) << "the two faces overlap";

    // A face whose region runs past the right and bottom edges.
    OneFace edge({330, 220, 400, 300}, 0);
    // Eight bytes of padding per row, prefilled with 0x5a like the rest, so the zeros found below
    // must have been written by the call.
    OwnedMask m(200, 150, 208);
    ASSERT_EQ(extract(frame.img, edge.info, &m.m), 0);
    EXPECT_GT(cv::countNonZero(m.mat().col(199)), 0) << "the paste reaches the last column";
    EXPECT_GT(cv::countNonZero(m.mat().row(149)), 0) << "and the last row";
    for (int y = 0; y < 150; ++y)
        for (int x = 200; x < 208; ++x)
            ASSERT_EQ(m.bytes[size_t(y) * 208 + x], 0) << "the row padding is cleared, never pasted";
}

// Checks the ellipse fitted to the landmarks, then the matting core called directly on a crop,
// without the extractor's cropping and scaling.
TEST(AseSkinExtract, EllipseOf16PointsAndTheForeheadOnlyOnAxes)
{
    // In this box the contour points are 12 at (8, 50), 13 at (92, 50) and 14, the chin, at (50,
    // 100). The ellipse has to run through the first two and come close to the third.
    std::vector<__tag_point> p = sixteenOf(cv::Rect(0, 0, 100, 100));
    FMEllipse el{};
    ASSERT_EQ(FM_EllipseFrom16Pts(p.data(), &el, 0, 0), 0);
    EXPECT_EQ(el.p0.x, 92);
    EXPECT_EQ(el.p2.x, 8);
    EXPECT_EQ(el.p1.x, 50);
    EXPECT_GT(el.p1.y, 95);
    EXPECT_EQ(FM_EllipseFrom16Pts(nullptr, &el, 0, 0), -4003);
    // With both sides of the face in one place the ellipse has no width, hence -4002.
    p[13] = p[12];
    EXPECT_EQ(FM_EllipseFrom16Pts(p.data(), &el, 0, 0), -4002);

    // The core on a crop: a rectangle-only face at 30 degrees draws no
    // forehead half-disc, so it gives what the video flag gives.
    cv::RotatedRect e;
    const cv::Mat bgr = syntheticPortrait(120, 140, cv::Rect(30, 30, 60, 60), &e);
    Yuyv crop(bgr);
    FMFaceRec face{{30, 30, 90, 90}, 30, 0, nullptr};
    // FM_ReleaseImg takes the address of a pointer, so the deleter passes that of its own copy.
    // The image is created and released with the same null first argument.
    std::unique_ptr<FMMyImg, void (*)(FMMyImg*)> m1(FM_CreateImg(nullptr, 120, 140, 8, 1),
                                                    [](FMMyImg* i) { FM_ReleaseImg(nullptr, &i); });
    ASSERT_EQ(FM_Facematting_Img(nullptr, &crop.img, &face, m1.get(), 0), 0);
    // A header over the image's pixels, not a copy: `m1` must outlive it. The step is handed over
    // because rows may be padded.
    const cv::Mat still(140, 120, CV_8U, m1->data, size_t(m1->step));
    // An all-zero mask would also pass the two-value check below, so it is ruled out first.
    EXPECT_GT(cv::countNonZero(still), 0);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint8_t v = still.at<uint8_t>(y, x);
            ASSERT_TRUE(v == 0 || v == 255) << "no soft forehead values at 30 degrees";
        }
    FMImg wrong = crop.img;
    wrong.format = FM_FMT_YUV;
    EXPECT_EQ(FM_Facematting_Img(nullptr, &wrong, &face, m1.get(), 0), -4004);
    EXPECT_EQ(FM_Facematting_Img(nullptr, nullptr, &face, m1.get(), 0), -4003);
}

// The forehead half-disc is drawn only near the four axes (o < 15 or > 345,
// 76..104, 166..194, 256..284): there the mask gains soft values above the
// face, elsewhere it stays binary. The crop is turned with the face.
TEST(AseSkinExtract, ForeheadHalfDiscOnlyNearTheAxes)
{
    // A skin patch on the forehead, cut off from the face by a dark ring
    // round the face ellipse: only the forehead completion reaches it.
    cv::RotatedRect e;
    cv::Mat upright = syntheticPortrait(120, 140, cv::Rect(30, 30, 60, 60), &e);
    cv::Mat patch(upright.size(), CV_8UC3), shape = cv::Mat::zeros(upright.size(), CV_8U);
    cv::RNG rng(9);
    rng.fill(patch, cv::RNG::UNIFORM, cv::Scalar(95, 130, 190), cv::Scalar(115, 150, 215));
    // The disc spans rows 8 to 36 and the face ellipse begins at row 21, so the patch overlaps the
    // top of the face until the ring parts them.
    cv::circle(shape, cv::Point(60, 22), 14, 255, cv::FILLED);
    patch.copyTo(upright, shape);
    // Drawn after the patch, or the patch would cover the ring and join the face. Its colour is
    // the middle of the background's range.
    cv::ellipse(upright, e, cv::Scalar(180, 130, 80), 2);
    struct Case
    {
        // The picture is turned in whole quarters while the stated orientation may be some degrees
        // off, so the limits can be tried without resampling the pixels.
        int turn;          // 0, 90, 180 or 270: how the crop is turned
        int orientation;   // what the face says
        bool forehead;
    };
    // The rows sit on both sides of the limits: 14 and 15, 345 and 346, 75 and 76, 104 and 105,
    // 194 and 195, 284 and 285.
    const Case cases[] = {
        {0, 0, true},     {0, 14, true},    {0, 15, false},   {0, 30, false},  {0, 345, false},
        {0, 346, true},   {90, 76, true},   {90, 90, true},   {90, 104, true}, {90, 105, false},
        {90, 75, false},  {180, 166, true}, {180, 194, true}, {180, 195, false},
        {270, 256, true}, {270, 284, true}, {270, 285, false},
    };
    for (const Case& c : cases) {
        const cv::Mat bgr = rotateImage(upright, c.turn);
        Yuyv crop(bgr);
        const FRRect r = rotateRect(cv::Rect(30, 30, 60, 60), c.turn, 120, 140);
        FMFaceRec face{r, c.orientation, 0, nullptr};
        std::unique_ptr<FMMyImg, void (*)(FMMyImg*)> m(FM_CreateImg(nullptr, bgr.cols, bgr.rows, 8, 1),
                                                       [](FMMyImg* i) { FM_ReleaseImg(nullptr, &i); });
        ASSERT_EQ(FM_Facematting_Img(nullptr, &crop.img, &face, m.get(), 0), 0) << c.orientation;
        const cv::Mat mask(bgr.rows, bgr.cols, CV_8U, m->data, size_t(m->step));
        // Counts values strictly between 0 and 255. The cut itself yields just the two ends, so a
        // soft value can only come from the forehead completion.
        const int soft = cv::countNonZero((mask > 0) & (mask < 255));
        if (c.forehead) {
            EXPECT_GT(soft, 0) << "orientation " << c.orientation;
        } else {
            EXPECT_EQ(soft, 0) << "orientation " << c.orientation;
        }
    }
}

// A 95-point face is matted as the 16-point face its reduction gives: the
// prior, the hint, the cut and the clean-up see the same points, so the
// video road's masks are identical. The still road's forehead completion
// measures its disc on each layout's own points (0.6 |p18 - p0| against
// 0.65 |p12 - p13|), so there the masks may differ inside that disc only.
TEST(AseSkinExtract, NinetyFivePointFaceGivesTheMaskOfItsSixteenPointReduction)
{
    const int w = 160, h = 200;
    const cv::Rect box(40, 40, 80, 80);
    cv::RotatedRect e;
    const cv::Mat upright = syntheticPortrait(w, h, box, &e);
    for (int o : {0, 90, 180, 270}) {
        const cv::Mat bgr = rotateImage(upright, o);
        Yuyv crop(bgr);
        std::vector<__tag_point> p95 = ninetyFiveOf(box);
        // The points are turned before the reduction, so both layouts are in the turned crop's
        // coordinates. The unfilled zeros are turned along with the rest here.
        for (auto& p : p95) p = rotatePoint(p, o, w, h);
        std::vector<__tag_point> p16(16);
        ASSERT_EQ(FM_Trans95ptsTo16pts(p95.data(), p16.data(), bgr.cols, bgr.rows), 0);
        const FRRect r = rotateRect(box, o, w, h);
        // The records keep raw pointers into the two vectors, which must stay alive and keep their
        // size through the calls below.
        FMFaceRec f95{r, o, 95, p95.data()}, f16{r, o, 16, p16.data()};
        for (int video : {1, 0}) {
            std::unique_ptr<FMMyImg, void (*)(FMMyImg*)> a(FM_CreateImg(nullptr, bgr.cols, bgr.rows, 8, 1),
                                                           [](FMMyImg* i) { FM_ReleaseImg(nullptr, &i); });
            std::unique_ptr<FMMyImg, void (*)(FMMyImg*)> b(FM_CreateImg(nullptr, bgr.cols, bgr.rows, 8, 1),
                                                           [](FMMyImg* i) { FM_ReleaseImg(nullptr, &i); });
            ASSERT_EQ(FM_Facematting_Img(nullptr, &crop.img, &f95, a.get(), video), 0);
            ASSERT_EQ(FM_Facematting_Img(nullptr, &crop.img, &f16, b.get(), video), 0);
            const cv::Mat ma(bgr.rows, bgr.cols, CV_8U, a->data, size_t(a->step));
            const cv::Mat mb(bgr.rows, bgr.cols, CV_8U, b->data, size_t(b->step));
            EXPECT_GT(cv::countNonZero(ma), 0);
            if (video) {
                EXPECT_EQ(cv::countNonZero(ma != mb), 0) << "orientation " << o;
                continue;
            }
            // The mean of the four eye corners is taken as the disc's centre; integer division
            // drops the fraction.
            const cv::Point c((p16[0].x + p16[3].x + p16[4].x + p16[7].x) / 4, (p16[0].y + p16[3].y + p16[4].y + p16[7].y) / 4);
            // In this box points 0 and 18 are 67 pixels apart (x from 46 to 113), so the radius is
            // 0.6 * 67 = 40.2.
            const double r95 = 0.6 * std::hypot(p95[18].x - p95[0].x, p95[18].y - p95[0].y);
            const double r16 = 0.65 * std::hypot(p16[12].x - p16[13].x, p16[12].y - p16[13].y);
            // The larger of the two discs bounds the differences, with one pixel to spare for the
            // rounded centre.
            const double reach = std::max(r95, r16) + 1;
            for (int y = 0; y < ma.rows; ++y)
                for (int x = 0; x < ma.cols; ++x)
                    if (ma.at<uint8_t>(y, x) != mb.at<uint8_t>(y, x)) {
                        ASSERT_LE(std::hypot(x - c.x, y - c.y), reach) << "orientation " << o << " at " << x << "," << y;
                    }
        }
    }
}

// The signed distance of the prior: negative inside, 0 on the boundary,
// positive outside, the city-block distance to the boundary.
TEST(AseSkinExtract, PriorDistanceIsTheCityBlockDistanceToTheBoundary)
{
    std::unique_ptr<FMMyImg, void (*)(FMMyImg*)> prior(FM_CreateImg(nullptr, 30, 20, 8, 1),
                                                       [](FMMyImg* i) { FM_ReleaseImg(nullptr, &i); });
    std::unique_ptr<FMMyImg, void (*)(FMMyImg*)> dist(FM_CreateImg(nullptr, 30, 20, 32, 1),
                                                      [](FMMyImg* i) { FM_ReleaseImg(nullptr, &i); });
    // Writes straight into the prior's pixels. Only the rectangle is drawn, so the test relies on
    // a new image starting out as zeros.
    cv::Mat p(20, 30, CV_8U, prior->data, size_t(prior->step));
    cv::rectangle(p, cv::Rect(10, 5, 8, 8), 200, cv::FILLED);
    FM_PriorDistanceMap(prior.get(), dist.get());
    const cv::Mat d(20, 30, CV_32S, dist->data, size_t(dist->step));
    // Indices are row, then column. The rectangle covers columns 10 to 17 and rows 5 to 12: (5,
    // 10) is its corner, (8, 13) lies 3 inside the nearest edges, (5, 5) is 5 columns to the left,
    // and (0, 0) is 10 + 5 = 15 steps away.
    EXPECT_EQ(d.at<int32_t>(5, 10), 0);
    EXPECT_EQ(d.at<int32_t>(8, 13), -3);
    EXPECT_EQ(d.at<int32_t>(5, 5), 5);
    EXPECT_EQ(d.at<int32_t>(0, 0), 15);
    p.setTo(0);
    FM_PriorDistanceMap(prior.get(), dist.get());
    // An empty prior has no boundary to measure from, so the map holds 1 << 30 as "infinitely
    // far". `d` views the same buffer and sees the second run.
    EXPECT_EQ(d.at<int32_t>(3, 3), 1 << 30);
}

struct Portrait
{
    const char* file;
    // Top left corner and side of the square face box, in the photo's pixels.
    int x, y, side;
};

class AseRealPortrait : public testing::TestWithParam<Portrait>
{};

TEST_P(AseRealPortrait, MassLiesInTheExpandedRegionAndTheCentreIsSkin)
{
    const Portrait& p = GetParam();
    const cv::Mat bgr = cv::imread(std::string(PX_TEST_DATA_DIR) + "/" + p.file, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    Yuyv frame(bgr);
    OneFace face({p.x, p.y, p.x + p.side, p.y + p.side}, 0);
    const int s = 2;
    OwnedMask mask(bgr.cols / s, bgr.rows / s);
    ASSERT_EQ(extract(frame.img, face.info, &mask.m), 0);
    const std::string name = std::string(p.file).substr(0, std::string(p.file).find('.'));
    cv::imwrite(std::string(PX_TEST_BINARY_DIR) + "/ase_mask_" + name + ".png", mask.mat());
    FRRect region{};
    ASSERT_EQ(ASE_ExpandFaceRect(&face.rect, 0, bgr.cols, bgr.rows, 15, &region), 0);
    // The region in mask cells. The divisions round down, so cells at the border can fall outside
    // it; the 95 percent below leaves room for them.
    const cv::Rect inMask(region.left / s, region.top / s, (region.right - region.left) / s,
                          (region.bottom - region.top) / s);
    const cv::Mat m = mask.mat();
    const double total = cv::sum(m)[0], inside = cv::sum(m(inMask))[0];
    EXPECT_GT(total, 0);
    EXPECT_GE(inside / total, 0.95);
    // The middle quarter of the box: it starts at 3/8 of the side and is 1/4 long. For the box
    // (173, 63, 103) that is 12 x 12 cells from (105, 50).
    const cv::Rect centre((p.x + p.side * 3 / 8) / s, (p.y + p.side * 3 / 8) / s, p.side / 4 / s, p.side / 4 / s);
    EXPECT_GT(cv::mean(m(centre))[0], 200.0) << "the box centre is skin";

    // Beside OpenCV's GrabCut from the same initial region (reported).
    cv::Mat gc(bgr.size(), CV_8U, cv::Scalar(cv::GC_BGD));
    const cv::Rect reg(region.left, region.top, region.right - region.left, region.bottom - region.top);
    // Outside the region the label is certain background, which GrabCut may not change. Inside it
    // the labels are only probable, and the ellipse tips the middle towards foreground.
    gc(reg).setTo(cv::GC_PR_BGD);
    cv::Mat box = cv::Mat::zeros(bgr.size(), CV_8U);
    cv::ellipse(box, cv::Point(p.x + p.side / 2, p.y + p.side / 2), cv::Size(p.side * 2 / 5, p.side / 2), 0, 0, 360,
                255, cv::FILLED);
    gc.setTo(cv::GC_PR_FGD, box);
    cv::Mat bgdModel, fgdModel;
    // With GC_INIT_WITH_MASK the labels in `gc` count and the rectangle is ignored. One iteration
    // is run, and the result is written back into `gc`.
    cv::grabCut(bgr, gc, reg, bgdModel, fgdModel, 1, cv::GC_INIT_WITH_MASK);
    cv::Mat theirs = (gc == cv::GC_FGD) | (gc == cv::GC_PR_FGD), ours;
    cv::resize(m > 127, ours, bgr.size(), 0, 0, cv::INTER_NEAREST);
    const double iou = double(cv::countNonZero(ours & theirs)) / std::max(1, cv::countNonZero(ours | theirs));
    // The overlap is recorded and printed but not checked, so a change in it does not fail the
    // test.
    RecordProperty("IoU_with_cv_grabCut", std::to_string(iou));
    std::printf("%s: IoU with cv::grabCut %.3f\n", p.file, iou);
}

INSTANTIATE_TEST_SUITE_P(Photos, AseRealPortrait,
                         testing::Values(Portrait{"astronaut.png", 173, 63, 103},
                                         Portrait{"grace_hopper.jpg", 149, 103, 231}),
                         [](const testing::TestParamInfo<Portrait>& i) {
                             // Parameter names may hold neither dots nor underscores safely, so
                             // grace_hopper.jpg becomes gracehopper.
                             std::string n = i.param.file;
                             n = n.substr(0, n.find('.'));
                             n.erase(std::remove(n.begin(), n.end(), '_'), n.end());
                             return n;
                         });

// The frame is shared and only read, while each thread has its own handle, made inside extract,
// and its own mask. State shared between handles could show up as a difference from the sequential
// masks.
TEST(AseSkinExtract, TwoHandlesOnTwoThreadsGiveTheSequentialMasks)
{
    cv::RotatedRect e;
    const cv::Mat bgr = syntheticPortrait(400, 300, cv::Rect(150, 60, 100, 100), &e);
    Yuyv frame(bgr);
    OneFace a({150, 60, 250, 160}, 0), b({140, 50, 260, 170}, 0, sixteenOf(cv::Rect(140, 50, 120, 120)));
    OwnedMask seqA(200, 150), seqB(200, 150), parA(200, 150), parB(200, 150);
    ASSERT_EQ(extract(frame.img, a.info, &seqA.m), 0);
    ASSERT_EQ(extract(frame.img, b.info, &seqB.m), 0);
    // The codes start at -1, so a thread that stored no result could not pass as a success.
    long ra = -1, rb = -1;
    std::thread ta([&] { ra = extract(frame.img, a.info, &parA.m); });
    std::thread tb([&] { rb = extract(frame.img, b.info, &parB.m); });
    // Both threads are joined before the codes and masks are read; until then they may still be
    // written.
    ta.join();
    tb.join();
    EXPECT_EQ(ra, 0);
    EXPECT_EQ(rb, 0);
    EXPECT_EQ(parA.bytes, seqA.bytes);
    EXPECT_EQ(parB.bytes, seqB.bytes);
}

TEST(AseVideoSkinExtract, LimitsAndTheEmptyList)
{
    cv::RotatedRect e;
    const cv::Mat bgr = syntheticPortrait(200, 200, cv::Rect(60, 40, 80, 80), &e);
    Yuyv frame(bgr);
    Handle h;
    // The three lists below share these arrays and differ only in the count: 21 is too many, 1 is
    // accepted and 0 is the empty list.
    std::vector<FRRect> rects(21, FRRect{60, 40, 140, 120});
    std::vector<int32_t> orients(21, 0);
    FRFaceInfo many{rects.data(), orients.data(), nullptr, 21};
    OwnedMask mask(100, 100);
    EXPECT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, &many, &mask.m), -4008);
    FRFaceInfo one{rects.data(), orients.data(), nullptr, 1};
    EXPECT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, &one, &mask.m), 0);
    EXPECT_GT(cv::countNonZero(mask.mat()), 0);
    FRFaceInfo none{rects.data(), orients.data(), nullptr, 0};
    EXPECT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, &none, &mask.m), -4005);
    EXPECT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, &one, nullptr), -4003);
}

// The arguments are Y, U and V. Each refused colour breaks at least one of the gates for
// brightness or chroma, and a single failing gate is enough for 0.
TEST(AseAllSkinExtract, TableIsHighOnSkinAndZeroOnBlueGreenAndGrey)
{
    EXPECT_EQ(FM_SkinLikelihood(160, 110, 155), 255) << "a skin tone";
    EXPECT_EQ(FM_SkinLikelihood(120, 200, 100), 0) << "blue";
    EXPECT_EQ(FM_SkinLikelihood(120, 60, 60), 0) << "green";
    EXPECT_EQ(FM_SkinLikelihood(128, 128, 128), 0) << "grey (V below 127 + margin)";
    EXPECT_EQ(FM_SkinLikelihood(16, 110, 155), 0) << "too dark";
    // The ramp rises monotonically from a gate's edge inwards.
    int last = -1;
    // Y and V are held at skin values while U climbs in steps of 2 from 70 to 106. Equal
    // neighbours are allowed, since the ramp is flat at its ends.
    for (int u = 70; u <= 107; u += 2) {
        const int v = FM_SkinLikelihood(160, uint8_t(u), 158);
        EXPECT_GE(v, last);
        last = v;
    }
}

TEST(AseAllSkinExtract, WholeFrameMaskSizingAndTheSequenceBlend)
{
    cv::RotatedRect e;
    const cv::Mat bgr = syntheticPortrait(1024, 768, cv::Rect(400, 200, 200, 200), &e);
    Yuyv frame(bgr);
    Handle h;
    FMMask own{};
    ASSERT_EQ(ASE_Image_AllSkinExtract(h.h, &frame.img, &own), 0);
    // The full 786,432 cells would exceed 262,144; halving both sides leaves 196,608, which fits.
    EXPECT_EQ(own.width, 512);   // 1024 x 768 / 4 <= 262,144
    EXPECT_EQ(own.height, 384);
    const cv::Mat m(own.height, own.width, CV_8U, own.data, size_t(own.pitch));
    // The ellipse centre (500, 290) falls on row 145, column 250 of the half-size mask. `m` views
    // the handle's memory, so it is read before the handle is used again.
    EXPECT_GT(m.at<uint8_t>(int(e.center.y / 2), int(e.center.x / 2)), 200) << "the face is skin";
    EXPECT_EQ(m.at<uint8_t>(10, 10), 0) << "the blue background is not";

    // A pitch of 260 is above the width and a multiple of 4, yet it is refused here, unlike the
    // wider pitch the face extraction takes. For the other mask 1024 / 256 = 4 but 768 / 100 = 7.
    OwnedMask badPitch(256, 192, 260), badRatio(256, 100);
    EXPECT_EQ(ASE_Image_AllSkinExtract(h.h, &frame.img, &badPitch.m), -4009);
    EXPECT_EQ(ASE_Image_AllSkinExtract(h.h, &frame.img, &badRatio.m), -4009);
    FMImg yuv = frame.img;
    yuv.format = FM_FMT_YUV;
    // The mask passed is one already known to be refused, so -4004 and -4003 show that the format
    // and the null image are checked before it.
    EXPECT_EQ(ASE_Image_AllSkinExtract(h.h, &yuv, &badPitch.m), -4004);
    EXPECT_EQ(ASE_Image_AllSkinExtract(h.h, nullptr, &badPitch.m), -4003);

    // Two frames: the skin frame, then a blank one; the blend moves a
    // quarter of the way down.
    OwnedMask first(256, 192), second(256, 192);
    // Both video calls must use the same handle, which keeps the previous mask for the blend.
    ASSERT_EQ(ASE_Video_AllSkinExtract(h.h, &frame.img, &first.m), 0);
    const cv::Mat blank(768, 1024, CV_8UC3, cv::Scalar(200, 120, 60));
    Yuyv empty(blank);
    ASSERT_EQ(ASE_Video_AllSkinExtract(h.h, &empty.img, &second.m), 0);
    const int cy = int(e.center.y / 4), cx = int(e.center.x / 4);
    const int p = first.mat().at<uint8_t>(cy, cx);
    // The new frame weighs three quarters and the kept mask one: a p of 255 drops to 255 / 4 = 63
    // after one blank frame.
    EXPECT_EQ(second.mat().at<uint8_t>(cy, cx), (p + 3 * 0) / 4);
    // A mask of another size starts the kept one again instead of blending.
    OwnedMask other(512, 384);
    ASSERT_EQ(ASE_Video_AllSkinExtract(h.h, &empty.img, &other.m), 0);
    EXPECT_EQ(cv::countNonZero(other.mat()), 0);
    // The last argument packs 1, 2 and 32 into its three low bytes. The expected sum is 2 + 64 +
    // 32 = 98, and the one on the next line is 8 + 1 + 4 = 13.
    EXPECT_EQ(_GetDist(64, 3, 5, 1 | 2 << 8 | 32 << 16), 2 * 1 + 4 * 16 + 32 * 32 / 32);
    EXPECT_EQ(_GetDist_Opti(8, 3, 4, 0, 1, 2), 2 * 4 + 64 / 64 + 4);
}

} // namespace
