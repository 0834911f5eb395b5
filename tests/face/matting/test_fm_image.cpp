// The matting's records, views, face lists and its memory and work layer.

#include "face/matting/FMImage.h"
#include "face/matting/FMMem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The expected layout for one format and size. A pitch1 of 0 means that no second plane may exist,
// and rows1 is used to find the last byte of that plane.
struct Case
{
    uint32_t format;
    int32_t w, h;
    int32_t pitch0, pitch1, rows1;
};

} // namespace

TEST(FmImg, CreatesThePlanesOfEachFormat)
{
    // Row lengths are rounded up to a multiple of 4: five BGR pixels are 15 bytes and take 16. A
    // height of 5 gives 2 chroma rows in 4:2:0 but 5 in 4:2:2, and planar chroma at width 10 is 5
    // bytes in a pitch of 8.
    const Case cases[] = {
        {FM_FMT_BGR, 5, 3, 16, 0, 0},           {FM_FMT_YUV, 5, 3, 16, 0, 0},
        {FM_FMT_YUYV, 5, 3, 12, 0, 0},          {FM_FMT_YUV420VU, 1, 3, 4, 0, 1},
        {FM_FMT_YUV420LP, 6, 5, 8, 8, 2},       {FM_FMT_YUV420Planar, 10, 5, 12, 8, 2},
        {FM_FMT_YUV422LP, 6, 5, 8, 8, 5},       {FM_FMT_YUV422Planar, 10, 5, 12, 8, 5},
    };
    for (const Case& c : cases) {
        FMImg img{};
        ASSERT_EQ(FM_ImgCreate(nullptr, &img, c.format, c.w, c.h), 0) << c.format;
        EXPECT_EQ(img.pitch[0], c.pitch0) << c.format;
        EXPECT_EQ(img.pitch[1], c.pitch1) << c.format;
        ASSERT_NE(img.plane[0], nullptr);
        // The check covers the padding as well, so a new image is expected to be zero over its
        // full pitch.
        for (int32_t i = 0; i < c.pitch0 * c.h; ++i)
            ASSERT_EQ(img.plane[0][i], 0);
        if (c.pitch1 == 0) {
            EXPECT_EQ(img.plane[1], nullptr) << c.format;   // width 1: no chroma plane
        }
        FMImg copy{};
        ASSERT_EQ(FM_ImgCreate(nullptr, &copy, c.format, c.w, c.h), 0);
        // The last byte of the plane is the one a copy that was a row or some padding short would
        // miss. For BGR at width 5 it is a padding byte.
        img.plane[0][c.pitch0 * c.h - 1] = 7;
        if (img.plane[1])
            img.plane[1][c.pitch1 * c.rows1 - 1] = 9;
        EXPECT_EQ(FM_ImgCpy(&img, &copy), 0);
        EXPECT_EQ(copy.plane[0][c.pitch0 * c.h - 1], 7);
        if (copy.plane[1]) {
            EXPECT_EQ(copy.plane[1][c.pitch1 * c.rows1 - 1], 9);
        }
        FM_ImgRelease(nullptr, &img);
        FM_ImgRelease(nullptr, &copy);
        EXPECT_EQ(img.plane[0], nullptr);
    }
    FMImg img{};
    EXPECT_EQ(FM_ImgCreate(nullptr, &img, 99, 4, 4), -4004);
    EXPECT_EQ(FM_ImgCreate(nullptr, nullptr, FM_FMT_BGR, 4, 4), -4003);
    FMImg a{}, b{};
    FM_ImgCreate(nullptr, &a, FM_FMT_BGR, 4, 4);
    FM_ImgCreate(nullptr, &b, FM_FMT_YUYV, 4, 4);
    // Both images are 4 x 4, so the format alone causes the refusal. It gives -4004, the same code
    // as an unknown format.
    EXPECT_EQ(FM_ImgCpy(&a, &b), -4004);
    FM_ImgRelease(nullptr, &a);
    FM_ImgRelease(nullptr, &b);
}

TEST(FmMyImg, StepsRowsViewsAndCopies)
{
    FMMyImg* a = FM_CreateImg(nullptr, 5, 3, 8, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->step, 8);
    EXPECT_EQ(a->size, 24);
    EXPECT_EQ(a->rows[2], static_cast<uint8_t*>(a->data) + 16);
    // Three 32-bit pixels are 96 bits, an exact multiple of 32, so no extra word is added and the
    // step stays 12. The five 8-bit pixels above are 40 bits and go up to 8 bytes.
    FMMyImg* b = FM_CreateImg(nullptr, 3, 2, 32, 1);
    EXPECT_EQ(b->step, 12);
    FMMyImg* c = FM_CreateImg(nullptr, 3, 1, 8, 3);   // 9 bytes: (72 / 32) * 4 + 4
    EXPECT_EQ(c->step, 12);
    EXPECT_EQ(FM_CreateImg(nullptr, -1, 3, 8, 1), nullptr);

    a->rows[1][2] = 255;
    a->rows[2][4] = 255;
    FMMyImg* copy = FM_CopyImg(nullptr, a);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->rows[1][2], 255);
    EXPECT_EQ(FM_GetMskArear(copy, 255), 2);
    FMMyImg* other = FM_CreateImg(nullptr, 5, 3, 8, 1);
    other->rows[1][2] = 255;
    // Pixels marked in the second mask are taken out of the first. Both have (1, 2), so only the
    // pixel in row 2, column 4 remains.
    FMMyImg* rest = FM_MskAbstract(nullptr, a, other);
    EXPECT_EQ(FM_GetMskArear(rest, 255), 1);
    EXPECT_EQ(rest->rows[2][4], 255);
    // The destination comes first. b was 3 x 2 with 32-bit pixels and takes over a's shape, so its
    // earlier size and row pointers no longer hold after the call.
    EXPECT_EQ(FM_CopyImg2(nullptr, b, a), 0);
    EXPECT_EQ(b->width, 5);
    EXPECT_EQ(b->rows[2][4], 255);

    // The records filled from here to the end of this block borrow a's pixels. They must not be
    // released and must not be used after a is gone.
    FMRectMask rm{};
    FM_MyImgToMask(&rm, a);
    EXPECT_EQ(rm.data, a->data);
    EXPECT_EQ(rm.pitch, 8);
    FMMyImg view{};
    FM_MaskToMyImg(&view, &rm);
    EXPECT_EQ(view.data, a->data);
    // A view made from a mask has no row table, so its pixels can be reached only through data and
    // the step, not through rows.
    EXPECT_EQ(view.rows, nullptr);
    EXPECT_EQ(view.depth, 8);
    FM_MaskToMyImg(&view, nullptr);
    EXPECT_EQ(view.data, nullptr);
    FMMask m{};
    EXPECT_EQ(FM_TranToMyMask(&m, a), 0);
    EXPECT_EQ(m.pitch, 8);
    EXPECT_EQ(FM_TranToMyMask(&m, nullptr), -4003);
    EXPECT_EQ(FM_TranToMyMask(nullptr, a), -4003);
    // Given a null image this conversion empties the mask, whereas FM_TranToMyMask reports -4003.
    FM_MyImgToMyMask(&m, nullptr);
    EXPECT_EQ(m.data, nullptr);

    FMImg frame{};
    FM_ImgCreate(nullptr, &frame, FM_FMT_BGR, 4, 2);
    FMMyImg* raw = FM_CreateImg(nullptr, 4, 2, 8, 3);
    // Byte 11 is the last channel of the last pixel in a 12-byte row, so the check below also
    // shows that the row offset follows the frame's pitch.
    raw->rows[1][11] = 42;
    EXPECT_EQ(FM_RAWImg2ASE(raw, &frame), 0);
    EXPECT_EQ(frame.plane[0][frame.pitch[0] + 11], 42);
    frame.plane[0][0] = 5;
    EXPECT_EQ(FM_ASE2RAWImg(&frame, raw), 0);
    EXPECT_EQ(raw->rows[0][0], 5);
    // a has one channel and another size, so it cannot take a BGR frame.
    EXPECT_EQ(FM_ASE2RAWImg(&frame, a), -4002);
    FM_ImgRelease(nullptr, &frame);
    for (FMMyImg** p : {&a, &b, &c, &copy, &other, &rest, &raw})
        FM_ReleaseImg(nullptr, p);
    FM_ReleaseImg(nullptr, nullptr);
}

TEST(FmMask, CreateUnionThresholdBound)
{
    FMMask a{}, b{}, c{};
    ASSERT_EQ(FM_MskCreate(nullptr, &a, 3, 2), 0);
    ASSERT_EQ(FM_MskCreate(nullptr, &b, 3, 2), 0);
    ASSERT_EQ(FM_MskCreate(nullptr, &c, 3, 3), 0);
    EXPECT_EQ(a.pitch, 4);
    a.data[1] = 100;
    b.data[1] = 50;
    b.data[4 + 2] = 200;
    // The result goes into the second mask and keeps the larger value: 100 over 50, and 200 over
    // 0.
    EXPECT_EQ(FM_UnionMask(&a, &b), 0);
    EXPECT_EQ(b.data[1], 100);
    EXPECT_EQ(b.data[6], 200);
    // Masks of different height are refused before anything is written, which the zero in c
    // confirms.
    EXPECT_EQ(FM_UnionMask(&a, &c), -4002);
    EXPECT_EQ(c.data[1], 0);
    EXPECT_EQ(FM_Thres_Msk(&b, 99), 0);
    EXPECT_EQ(b.data[1], 255);
    EXPECT_EQ(b.data[0], 0);
    FRRect r;
    // The marked pixels are (1, 0) and (2, 1) in column and row. The bounds are inclusive, so
    // right is 2 and not 3.
    EXPECT_EQ(FM_MskBound(&b, 255, &r), 0);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 2);
    EXPECT_EQ(r.bottom, 1);
    // A value that is not in the mask is no error: the call returns 0, and the empty bound shows
    // in the rectangle.
    EXPECT_EQ(FM_MskBound(&b, 17, &r), 0);
    EXPECT_EQ(r.right, 0);
    // c was three rows high and is brought to the source's size, so a destination need not match
    // beforehand.
    EXPECT_EQ(FM_MskCpy(nullptr, &b, &c), 0);
    EXPECT_EQ(c.height, 2);
    EXPECT_EQ(c.data[6], 255);
    FM_MskRelease(nullptr, &a);
    FM_MskRelease(nullptr, &b);
    FM_MskRelease(nullptr, &c);
    FM_MskRelease(nullptr, nullptr);
}

namespace {

// A face list with its arrays kept by the test.
struct Faces
{
    std::vector<FRRect> rects;
    std::vector<int32_t> orientations;
    std::vector<std::vector<__tag_point>> points;
    std::vector<FRPointSet> sets;
    FRFaceInfo info{};

    // The vectors must be filled before this is called, and not resized afterwards, because info
    // holds bare pointers into them.
    void finish(bool withOrientations = true)
    {
        sets.clear();
        for (auto& p : points)
            sets.push_back({p.empty() ? nullptr : p.data(), static_cast<int64_t>(p.size())});
        // This has to follow the loop, since push_back may move the sets. Without orientations the
        // pointer is null even though the vector has values.
        info = {rects.data(), withOrientations ? orientations.data() : nullptr, sets.empty() ? nullptr : sets.data(),
                static_cast<int32_t>(rects.size())};
    }
};

std::vector<__tag_point> eyes95(__tag_point a, __tag_point b)
{
    std::vector<__tag_point> p(95, __tag_point{0, 0});
    // The two points of each eye are put in the same place, so the middle of the pair is that
    // place and the expected angle can be read from a and b.
    p[39] = p[45] = a;
    p[51] = p[57] = b;
    return p;
}

} // namespace

TEST(FmFaceinfo, DeepCopiesAndRelease)
{
    Faces f;
    f.rects = {{10, 20, 110, 120}, {0, 0, 4, 4}};
    f.orientations = {0, 0};
    f.points = {{{300, 5}, {7, 8}}, {}};
    // The source has no orientation array, yet the copy must come back with one, filled with
    // zeros.
    f.finish(false);
    FRFaceInfo copy{};
    ASSERT_EQ(FM_FaceinfoCpy(nullptr, &f.info, &copy), 0);
    EXPECT_NE(copy.rects, f.info.rects);
    EXPECT_EQ(copy.rects[0].right, 110);
    ASSERT_NE(copy.orientations, nullptr);
    EXPECT_EQ(copy.orientations[1], 0);
    ASSERT_NE(copy.pointSets, nullptr);
    EXPECT_NE(copy.pointSets[0].points, f.points[0].data());
    EXPECT_EQ(copy.pointSets[0].count, 2);
    EXPECT_EQ(copy.pointSets[1].points, nullptr);
    FM_FaceinfoRelease(nullptr, &copy);
    EXPECT_EQ(copy.rects, nullptr);
    // Release clears the pointers but leaves the count, so count alone does not tell whether a
    // list still has faces to read.
    EXPECT_EQ(copy.count, 2);
    FM_FaceinfoRelease(nullptr, nullptr);

    FRFaceInfo scaled{};
    // Scaling uses 10-bit reciprocals: 1024 / 3 is 341, and 300 x 341 >> 10 gives 99, not 100. The
    // factor 2 is exact, so the top of 20 becomes 10.
    ASSERT_EQ(FM_FaceinfoResize(nullptr, &f.info, &scaled, 3.0f, 2.0f), 0);
    EXPECT_EQ(scaled.pointSets[0].points[0].x, 99);   // 300 * 341 >> 10
    EXPECT_EQ(scaled.rects[0].top, 10);
    FM_FaceinfoRelease(nullptr, &scaled);
    EXPECT_EQ(FM_FaceinfoResize(nullptr, &f.info, &scaled, 0.0f, 1.0f), -4002);

    FRFaceInfo none{f.rects.data(), nullptr, nullptr, 0};
    // An empty list is reported with -4005, while a positive count without rectangles gives -4010.
    EXPECT_EQ(FM_FaceinfoCpy(nullptr, &none, &copy), -4005);
    EXPECT_EQ(copy.rects, nullptr);
    FRFaceInfo noRects{nullptr, nullptr, nullptr, 1};
    EXPECT_EQ(FM_FaceinfoCpy(nullptr, &noRects, &copy), -4010);
    EXPECT_EQ(FM_FaceinfoCpy(nullptr, nullptr, &copy), -4003);
}

TEST(FmFaceinfo, AdjustClampsAndFindsTheOrientation)
{
    struct OrientationCase
    {
        std::vector<__tag_point> points;
        int32_t expected;
    };
    std::vector<__tag_point> sixteen(16, __tag_point{0, 0});
    sixteen[0] = {10, 20};
    sixteen[3] = {20, 20};
    sixteen[4] = {40, 10};
    sixteen[7] = {50, 10};
    // Angles run from the first eye to the second with y growing downward, so an eye 50 higher
    // gives 90. The 16-point set has its eye middles at (15, 20) and (45, 10), and a rise of 10
    // over 30 is 18.4, cut to 18. A tilt of half a degree downward gives 360, not 0.
    const OrientationCase cases[] = {
        {eyes95({100, 100}, {150, 100}), 0},    {eyes95({100, 100}, {100, 50}), 90},
        {eyes95({100, 100}, {50, 100}), 180},   {eyes95({100, 100}, {100, 150}), 270},
        {sixteen, 18},                          {std::vector<__tag_point>(5, __tag_point{1, 1}), 270},
        {eyes95({100, 100}, {200, 101}), 360},  {eyes95({100, 100}, {50, 150}), 225},
        {{{10, 10}, {20, 0}, {0, 0}, {0, 0}}, 45},
    };
    for (const OrientationCase& c : cases) {
        Faces f;
        // The rectangle reaches past the image on all sides, and its edges are clamped to the last
        // valid pixel, 299 and 199, not to the size.
        f.rects = {{-5, -5, 500, 500}};
        f.orientations = {-1};
        f.points = {c.points};
        f.finish();
        ASSERT_EQ(FM_FaceinfoAdjust(&f.info, 300, 200), 0);
        EXPECT_EQ(f.orientations[0], c.expected) << c.points.size() << " " << c.points[39 % c.points.size()].x;
        EXPECT_EQ(f.rects[0].left, 0);
        EXPECT_EQ(f.rects[0].right, 299);
        EXPECT_EQ(f.rects[0].bottom, 199);
    }
    Faces f;
    f.rects = {{0, 0, 1, 1}};
    f.orientations = {0};
    f.points = {{{400, -3}, {5, 5}}};
    f.finish();
    FM_FaceinfoAdjust(&f.info, 300, 200);
    EXPECT_EQ(f.points[0][0].x, 299);
    EXPECT_EQ(f.points[0][0].y, 0);
    EXPECT_EQ(FM_FaceinfoAdjust(nullptr, 1, 1), -4003);
}

TEST(FmFaceinfo, TransformRectIntoACrop)
{
    FRRect out;
    const FRRect in{10, 10, 200, 200};
    ASSERT_EQ(FM_TransformRect(&in, &out, 64, 64, 0, 0, 2.0f), 0);
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.top, 5);
    EXPECT_EQ(out.right, 64);
    // 200 / 2 = 100 is past the crop and becomes 64. Right and bottom may equal the size here,
    // unlike the clamp in FM_FaceinfoAdjust.
    EXPECT_EQ(out.bottom, 64);
    const FRRect far{-50, 300, 10, 400};
    ASSERT_EQ(FM_TransformRect(&far, &out, 64, 64, 0, 0, 1.0f), 0);
    EXPECT_EQ(out.left, 0);
    // A rectangle below the crop is held at the last row, 63 to 64, so it never becomes empty or
    // upside down.
    EXPECT_EQ(out.top, 63);
    EXPECT_EQ(out.bottom, 64);
    // A zero factor gives -4003 here but -4002 in FM_FaceinfoResize.
    EXPECT_EQ(FM_TransformRect(&in, &out, 64, 64, 0, 0, 0.0f), -4003);
}

TEST(FmMem, LengthsRowCopiesAndWorkItems)
{
    EXPECT_EQ(FM_JMemLength(0), 0);
    EXPECT_EQ(FM_JMemLength(1), 4);
    EXPECT_EQ(FM_JMemLength(4), 4);
    EXPECT_EQ(FM_JMemLength(5), 8);
    EXPECT_EQ(FM_JMemAlloc(nullptr, -1), nullptr);
    void* p = FM_JMemAlloc(nullptr, 16);
    ASSERT_NE(p, nullptr);
    // Only the low byte of the value counts, as with memset: 0x1AB fills with 0xAB.
    EXPECT_EQ(FM_JMemSet(p, 0x1AB, 16), p);
    EXPECT_EQ(static_cast<uint8_t*>(p)[15], 0xAB);
    FM_JMemFree(nullptr, p);
    FM_JMemFree(nullptr, nullptr);

    std::vector<uint8_t> src(24), dst(30, 0xEE);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint8_t>(i);
    // Five bytes are copied from each 8-byte source row into a 10-byte destination row. The 0xEE
    // fill shows that the rest of each destination row is left alone.
    FM_JImgMemCpy(dst.data(), 10, src.data(), 8, 5, 3);
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(dst[r * 10 + i], i < 5 ? src[r * 8 + i] : 0xEE) << r << " " << i;
    std::vector<uint8_t> same = dst;
    // With the same buffer on both sides nothing may move, even though the pitches differ. Copying
    // the rows would shift them.
    FM_JImgMemCpy(dst.data(), 10, dst.data(), 8, 5, 3);
    FM_JImgMemCpy(dst.data(), 10, src.data(), 8, 5, 0);
    EXPECT_EQ(dst, same);

    // The slot points at itself, simply to hold a non-null value that can be recognised if the
    // call leaves it alone.
    void* slot = &slot;
    EXPECT_EQ(FM_Thread_Init(nullptr, &slot), 0);
    EXPECT_EQ(slot, &slot);
    EXPECT_EQ(FM_Thread_GetCounts(), 4);
    std::vector<int> seen;
    int items[4] = {0, 1, 2, 3};
    void* ptrs[4] = {&items[0], &items[1], &items[2], &items[3]};
    // The work function takes a single pointer and its lambdas capture nothing, so the list must
    // be reached through a static. It is set again on each run because seen is a local.
    static std::vector<int>* record;
    record = &seen;
    FM_DoWork_Parallel(slot, [](void* item) { record->push_back(*static_cast<int*>(item)); }, ptrs, 4);
    // The items are expected in index order. The lambda also appends without a lock, so this test
    // depends on the work running one item at a time.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    FM_DoWork_Parallel(slot, [](void* item) { record->push_back(*static_cast<int*>(item)); }, ptrs, 0);
    // A negative count must run nothing, just like zero, instead of being taken for a huge
    // unsigned number.
    FM_DoWork_Parallel(slot, [](void* item) { record->push_back(*static_cast<int*>(item)); }, ptrs, -3);
    EXPECT_EQ(seen.size(), 4u);
    FM_Thread_UnInit(slot);
}
