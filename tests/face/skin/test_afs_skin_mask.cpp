// The skin mask of a context through AFS_SkinMaskDetect and AFS_SkinMaskSet:
// the scale, reuse of one buffer, the output record, the stages each flag
// runs, retries after failures, and installing masks. The matting path
// runs against the recording extractor, drawing masks the tests choose;
// the colour path runs the face image library on a synthetic portrait.
#include "face/matting/ase_recording_fake.h"
#include "face/skin/afs_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

using afstest::cells;
using afstest::Context;
using afstest::Faces;
using afstest::Frame;

class AFSSkinMaskTest : public testing::Test
{
protected:
    void SetUp() override { asefake::reset(); }

    // A matting context with one rectangle-only face reset on frame.
    static void resetOneFace(Context& ctx, Frame& frame, const FRRect& face, int64_t pointCount = 0)
    {
        Faces faces;
        faces.add(face, 0, pointCount);
        ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0);
    }
};

// Draws a filled rectangle of value v (in mask cells) and 0 around it.
void paintBox(const FRRect& box, uint8_t v)
{
    asefake::recorder().paint = [box, v](const FMImg*, const FRFaceInfo*, FMMask* m) {
        for (int y = 0; y < m->height; ++y)
            for (int x = 0; x < m->width; ++x)
                m->data[y * m->pitch + x] =
                    (x >= box.left && x < box.right && y >= box.top && y < box.bottom) ? v : 0;
    };
}

TEST(AFSMaskScale, SmallestPowerOfTwoWithinTheCellLimit)
{
    struct Case
    {
        int w, h, s;
    };
    const Case cases[] = {{256, 256, 2}, {512, 256, 2}, {514, 256, 4}, {1920, 1080, 8}, {512, 512, 4},
                          {512, 600, 4}, {3, 3, 2},     {1, 1, 2},     {65536, 2, 2}, {65538, 2, 4}, {8000, 6000, 64}};
    for (const Case& c : cases) {
        EXPECT_EQ(AFSMaskScale(c.w, c.h), c.s) << c.w << " x " << c.h;
        EXPECT_LE(int64_t(c.w / c.s) * (c.h / c.s), 32768);
    }
}

TEST_F(AFSSkinMaskTest, DetectMakesTheMaskAtThatScale)
{
    struct Case
    {
        int w, h, s;
    };
    // The face is 90 pixels wide: at 1920 x 1080 that is under 16 cells of
    // 8, and the mask takes cells of 4.
    for (const Case& c : {Case{256, 256, 2}, Case{512, 256, 2}, Case{514, 256, 4}, Case{1920, 1080, 4}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        asefake::reset();
        asefake::recorder().fill = 255;
        Context ctx(AFS_FLAG_FACE_MATTE);
        Frame frame(c.w, c.h);
        resetOneFace(ctx, frame, {10, 10, 100, 100});
        FRImg out{};
        ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, &out), 0);
        EXPECT_EQ(ctx->maskScale, c.s);
        EXPECT_EQ(ctx->skinMask.width, c.w / c.s);
        EXPECT_EQ(ctx->skinMask.height, c.h / c.s);
        EXPECT_EQ(ctx->skinMask.valid.left, 0);
        EXPECT_EQ(ctx->skinMask.valid.top, 0);
        // The output describes the context's own buffer as grey.
        EXPECT_EQ(out.format, 0u);
        EXPECT_EQ(out.width, c.w / c.s);
        EXPECT_EQ(out.height, c.h / c.s);
        EXPECT_EQ(out.chunky.pitch, ctx->skinMask.pitch);
        EXPECT_EQ(out.chunky.data, ctx->skinMask.data);
        // The extractor had the frame as YUYV and the mask's own memory.
        ASSERT_EQ(asefake::recorder().calls.size(), 1u);
        const asefake::Call& call = asefake::recorder().calls[0];
        EXPECT_EQ(call.image.format, uint32_t(FM_FMT_YUYV));
        EXPECT_EQ(call.mask.data, ctx->skinMask.data);
    }
}

TEST_F(AFSSkinMaskTest, SecondDetectHandsOutTheSameMaskEvenForAnotherImage)
{
    paintBox({10, 10, 40, 40}, 255);
    Context ctx(AFS_FLAG_FACE_MATTE);
    Frame frame(256, 256);
    resetOneFace(ctx, frame, {20, 20, 80, 80});
    FRImg first{};
    ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, &first), 0);
    const auto before = cells(ctx->skinMask);

    Frame other(1920, 1080);
    int companion = 0;
    FRImg second{};
    ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, &companion, &other.img, &second), 0);
    EXPECT_EQ(second.chunky.data, first.chunky.data);
    EXPECT_EQ(second.width, 128);
    EXPECT_EQ(ctx->maskScale, 2);
    EXPECT_EQ(cells(ctx->skinMask), before);
    EXPECT_EQ(asefake::recorder().calls.size(), 1u) << "nothing is recomputed";
    EXPECT_EQ(ctx->companionHandle, &companion) << "a companion given is kept";
    ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ctx->companionHandle, &companion) << "a null one changes nothing";

    // A reset drops it; the next detect makes a new one.
    resetOneFace(ctx, frame, {20, 20, 80, 80});
    EXPECT_EQ(ctx->skinMask.data, nullptr);
    ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(asefake::recorder().calls.size(), 2u);
}

TEST_F(AFSSkinMaskTest, NoFacesWithoutFlagsIsRefused)
{
    Context ctx(0);
    Frame frame(128, 128);
    Faces none;
    ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, none.get()), 0);
    FRImg out{};
    out.width = 77;
    EXPECT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, &out), -905);
    EXPECT_EQ(ctx->skinMask.data, nullptr);
    EXPECT_EQ(ctx->maskScale, 0);
    EXPECT_EQ(out.width, 77) << "the output is left alone";
    EXPECT_EQ(AFS_SkinMaskDetect(nullptr, nullptr, nullptr, &out), -2);
}

// With the whole-mask flag and no faces the colour pass has nothing to
// learn from: the empty mask is the result, kept like any other.
// So does a context that keeps a matting handle for video.
TEST_F(AFSSkinMaskTest, NoFacesInWholeMaskModeGiveTheEmptyMask)
{
    for (uint32_t flags : {uint32_t(AFS_FLAG_WHOLE_MASK), uint32_t(AFS_FLAG_MATTING)}) {
        SCOPED_TRACE(flags);
        Context ctx(flags);
        Frame frame(256, 256);
        afstest::paintPortrait(&frame.img, afstest::kFaceCx, afstest::kFaceCy, afstest::kFaceAx, afstest::kFaceAy);
        Faces none;
        ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, none.get()), 0);
        FRImg out{};
        ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, &out), 0);
        ASSERT_NE(out.chunky.data, nullptr);
        const auto v = cells(ctx->skinMask);
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](uint8_t c) { return c == 0; }));
        EXPECT_EQ(ctx->skinMask.valid.right, 128);
        EXPECT_EQ(ctx->faceColorHistos, nullptr);
        FRImg again{};
        ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, &again), 0);
        EXPECT_EQ(again.chunky.data, out.chunky.data);
    }
}

// The colour path end to end on the synthetic portrait, and what the
// whole-mask flags add.
TEST_F(AFSSkinMaskTest, ColourPathMarksTheFaceAndTheHistogramFlagsWork)
{
    Frame frame(256, 256);
    afstest::paintPortrait(&frame.img, afstest::kFaceCx, afstest::kFaceCy, afstest::kFaceAx, afstest::kFaceAy);
    Faces faces;
    afstest::addPortraitFace(faces);
    for (uint32_t flags : {0u, 0x10u, 0x10010u}) {
        SCOPED_TRACE(flags);
        Context ctx(flags);
        ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0);
        ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, nullptr), 0);
        const FRMask& m = ctx->skinMask;
        ASSERT_EQ(m.width, 128);
        auto at = [&](int x, int y) { return m.data[y * m.pitch + x]; };
        EXPECT_GT(at(64, 50), 150) << "the cheeks are skin";
        EXPECT_EQ(at(5, 5), 0) << "the grey corner is not";
        ASSERT_NE(ctx->faceColorHistos, nullptr);
        const int64_t histoSum = std::accumulate(ctx->faceColorHistos, ctx->faceColorHistos + 768, int64_t(0));
        EXPECT_GT(histoSum, 0) << "the face's colours were counted";
        if (flags & 0x10) {
            ASSERT_NE(ctx->skinHisto, nullptr);
            const int64_t s = std::accumulate(ctx->skinHisto, ctx->skinHisto + 1024, int64_t(0));
            if (flags & 0x10000)
                EXPECT_GT(s, 0) << "with the matting flag the skin histogram is kept";
            else
                EXPECT_EQ(s, 0) << "without it nothing is stored";
        } else {
            EXPECT_EQ(ctx->skinHisto, nullptr);
        }
    }
}

// The matting path with a mask the extractor draws: a hard-edged box
// comes out smoothed over a window of 8; without landmarks no fade.
TEST_F(AFSSkinMaskTest, MattingMaskIsSmoothed)
{
    paintBox({30, 30, 90, 120}, 255);
    Context ctx(AFS_FLAG_FACE_MATTE);
    Frame frame(256, 256);
    Faces faces;
    faces.add({60, 60, 180, 180}, 0, 0);
    faces.withPoints = false;
    ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0);
    ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, nullptr), 0);
    const FRMask& m = ctx->skinMask;
    auto at = [&](int x, int y) { return m.data[y * m.pitch + x]; };
    EXPECT_EQ(at(60, 60), 255);
    EXPECT_EQ(at(60, 110), 255) << "no chin fade (below row 90) without landmarks";
    EXPECT_EQ(at(5, 5), 0);
    for (int x : {29, 30, 89, 90}) {
        EXPECT_GT(at(x, 60), 0) << x;
        EXPECT_LT(at(x, 60), 255) << x;
    }
    EXPECT_EQ(m.valid.left, 0);
    EXPECT_EQ(m.valid.top, 0);
}

// A rectangle-only face fades below its bottom edge; a 4-point set gives
// what no landmarks give; 16 points read their own chin and mouth.
TEST_F(AFSSkinMaskTest, FadeFollowsTheLandmarkLayout)
{
    asefake::recorder().fill = 255;
    Frame frame(256, 256);
    const FRRect face{64, 40, 192, 160};   // bottom edge: cell row 80
    auto maskFor = [&](Faces& faces) {
        Context ctx(AFS_FLAG_FACE_MATTE);
        EXPECT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0);
        EXPECT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, nullptr), 0);
        return cells(ctx->skinMask);
    };
    Faces rectOnly;
    rectOnly.add(face, 0, 0);
    const auto faded = maskFor(rectOnly);
    auto at = [](const std::vector<uint8_t>& v, int x, int y) { return int(v[y * 128 + x]); };
    EXPECT_EQ(at(faded, 64, 60), 255);
    EXPECT_EQ(at(faded, 64, 70), 255);
    for (int y = 84; y < 124; y += 4)
        EXPECT_GT(at(faded, 64, y), at(faded, 64, y + 4)) << "falling below the chin, row " << y;
    EXPECT_LT(at(faded, 64, 126), 40);

    Faces none;
    none.add(face, 0, 0);
    none.withPoints = false;
    const auto plain = maskFor(none);
    Faces mouthOnly;
    mouthOnly.add(face, 0, 4);
    EXPECT_EQ(maskFor(mouthOnly), plain);
    EXPECT_NE(faded, plain);

    // The same chin line given by 95 and by 16 points.
    Faces full, reduced;
    full.add(face, 0, 95);
    full.points[0][9] = {128, 150};
    full.points[0][75] = {100, 120};
    full.points[0][81] = {156, 120};
    reduced.add(face, 0, 16);
    reduced.points[0][14] = {128, 150};
    reduced.points[0][8] = {100, 120};
    reduced.points[0][10] = {156, 120};
    const auto byFull = maskFor(full);
    EXPECT_EQ(maskFor(reduced), byFull);
    EXPECT_NE(byFull, faded);
}

// Every failure leaves no mask behind: the output says so and the next
// call builds it.
TEST_F(AFSSkinMaskTest, FailedExtractionLeavesNoMaskAndTheNextCallRetries)
{
    asefake::recorder().fill = 200;
    asefake::recorder().extractCode = ASE_ERR_INPUT_0;
    Context ctx(AFS_FLAG_FACE_MATTE);
    Frame frame(256, 256);
    resetOneFace(ctx, frame, {20, 20, 100, 100});
    FRImg out{};
    out.width = 5;
    EXPECT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, &out), ASE_ERR_INPUT_0);
    EXPECT_EQ(ctx->skinMask.data, nullptr);
    EXPECT_EQ(out.chunky.data, nullptr);
    EXPECT_EQ(out.width, 0) << "the output is filled on failure too";
    EXPECT_EQ(ctx->maskScale, 2);

    asefake::recorder().extractCode = 0;
    ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, &out), 0);
    EXPECT_EQ(asefake::recorder().calls.size(), 2u);
    EXPECT_EQ(ctx->skinMask.data[10 * ctx->skinMask.pitch + 10], 200);

    // A frame of another format than the extractor takes.
    Context bgr(AFS_FLAG_FACE_MATTE);
    Frame bgrFrame(64, 64, AFS_FMT_BGR);
    resetOneFace(bgr, bgrFrame, {0, 0, 30, 30});
    EXPECT_EQ(AFS_SkinMaskDetect(bgr.c, nullptr, nullptr, nullptr), -101);
    EXPECT_EQ(bgr->skinMask.data, nullptr);
}

TEST_F(AFSSkinMaskTest, FramesWithoutPixelsOrTooSmallAreRefused)
{
    Context ctx(0);
    FRImg empty{};
    empty.width = 64;
    empty.height = 64;
    empty.format = AFS_FMT_YUYV;
    Faces faces;
    faces.add({0, 0, 30, 30}, 0, 0);
    ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &empty, faces.get()), 0);
    EXPECT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, nullptr), -2);
    Frame tiny(1, 1);
    EXPECT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, &tiny.img, nullptr), -102);
    EXPECT_EQ(ctx->skinMask.data, nullptr);
    // The image argument wins over the context's frame.
    Frame good(64, 64);
    afstest::paintPortrait(&good.img, 32, 28, 14, 16);
    FRImg out{};
    const long rc = AFS_SkinMaskDetect(ctx.c, nullptr, &good.img, &out);
    EXPECT_TRUE(rc == 0 || rc == -1001) << rc;
    EXPECT_EQ(ctx->maskScale, 2);
}

TEST_F(AFSSkinMaskTest, SetInstallsACopyOrResizesTheOwnBuffer)
{
    Context ctx(0);
    Frame frame(640, 480);
    resetOneFace(ctx, frame, {0, 0, 40, 40});

    EXPECT_EQ(AFS_SkinMaskSet(nullptr, nullptr), -2);
    EXPECT_EQ(AFS_SkinMaskSet(ctx.c, nullptr), 0);
    EXPECT_EQ(ctx->skinMask.data, nullptr);

    // A foreign mask: copied row by row, the scale from the frame.
    std::vector<uint8_t> given(100 * 60);
    for (size_t i = 0; i < given.size(); ++i)
        given[i] = static_cast<uint8_t>(i * 7);
    FRImg in{};
    in.width = 90;
    in.height = 60;
    in.chunky.pitch = 100;
    in.chunky.data = given.data();
    ASSERT_EQ(AFS_SkinMaskSet(ctx.c, &in), 0);
    ASSERT_NE(ctx->skinMask.data, nullptr);
    EXPECT_NE(ctx->skinMask.data, given.data());
    EXPECT_EQ(ctx->skinMask.width, 90);
    EXPECT_EQ(ctx->skinMask.height, 60);
    EXPECT_EQ(ctx->maskScale, 640 / 90);
    EXPECT_EQ(ctx->skinMask.valid.right, 90);
    EXPECT_EQ(ctx->skinMask.valid.bottom, 60);
    for (int y = 0; y < 60; ++y)
        ASSERT_EQ(std::memcmp(ctx->skinMask.data + y * ctx->skinMask.pitch, given.data() + y * 100, 90), 0) << y;

    // Detect now hands out the installed mask.
    FRImg out{};
    ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, &out), 0);
    ASSERT_EQ(out.chunky.data, ctx->skinMask.data);

    // The own buffer handed back smaller: only the size changes.
    uint8_t* own = ctx->skinMask.data;
    const auto before = cells(ctx->skinMask);
    out.width = 80;
    out.height = 50;
    ASSERT_EQ(AFS_SkinMaskSet(ctx.c, &out), 0);
    EXPECT_EQ(ctx->skinMask.data, own);
    EXPECT_EQ(ctx->skinMask.width, 80);
    EXPECT_EQ(ctx->skinMask.height, 50);
    EXPECT_EQ(ctx->maskScale, 640 / 80);
    EXPECT_EQ(ctx->skinMask.valid.right, 80);
    EXPECT_EQ(ctx->skinMask.data[49 * ctx->skinMask.pitch + 79], before[49 * 90 + 79]);

    // Refused: no width, no buffer, a short pitch, a mask wider than the
    // frame, the own buffer described larger than it is. Nothing changes.
    struct Bad
    {
        int w, h, pitch;
        uint8_t* data;
        long code;
    };
    const Bad bad[] = {{0, 10, 100, given.data(), -2},        {10, 0, 100, given.data(), -2},
                       {10, 10, 100, nullptr, -2},            {20, 10, 10, given.data(), -2},
                       {641, 10, 700, given.data(), -102},    {80, 61, ctx->skinMask.pitch, own, -102}};
    for (const Bad& b : bad) {
        FRImg m{};
        m.width = b.w;
        m.height = b.h;
        m.chunky.pitch = b.pitch;
        m.chunky.data = b.data;
        EXPECT_EQ(AFS_SkinMaskSet(ctx.c, &m), b.code) << b.w << " x " << b.h;
        EXPECT_EQ(ctx->skinMask.data, own);
        EXPECT_EQ(ctx->skinMask.width, 80);
        EXPECT_EQ(ctx->maskScale, 8);
    }
}

} // namespace
