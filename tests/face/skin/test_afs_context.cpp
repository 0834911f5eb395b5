// The skin-retouch context: the format index table, the defaults of a new
// context, the matting handle's life, the deep copy of the face list and
// what a reset keeps and drops, and the image wrappers against the face
// image library called directly.
#include "face/image/FRImgFmt.h"
#include "face/matting/ase_recording_fake.h"
#include "face/skin/afs_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using afstest::Context;
using afstest::Faces;
using afstest::Frame;

// Each test reads creation and release counts from the fake matting library's shared recorder, so
// the counts have to start from zero every time.
class AFSContextTest : public testing::Test
{
protected:
    void SetUp() override { asefake::reset(); }
};

TEST_F(AFSContextTest, FormatIndexTranslatesByTheTable)
{
    // The position in the array is the caller's index and the value is the code the image library
    // must receive. Indices 11, 16 and 17 come out as themselves, and index 11 is used again in
    // the wrapper test below.
    const uint32_t expected[18] = {0x10000011, 0x24000013, 0x20000013, 0x51000013, 0x52800013, 0x50000013,
                                   0x30000013, 0x23000013, 0x21000013, 0x35000013, 0x10000013, 11,
                                   0x00000013, 0x22000013, 0x00500013, 0x00400013, 16, 17};
    // Only the address of this buffer matters. The record claims 7 x 5 pixels at a pitch of 16,
    // far more than four bytes, so the translation must not touch the pixels.
    uint8_t pixels[4] = {};
    for (uint32_t index = 0; index < 18; ++index) {
        FRImg in{};
        in.width = 7;
        in.height = 5;
        in.format = index;
        in.chunky.pitch = 16;
        in.chunky.data = pixels;
        // Taken once every field is set, so the byte comparison after the call covers the whole
        // record.
        const FRImg before = in;
        FRImg out{};
        EXPECT_EQ(AFS_TransToInteriorImgFmt(&out, &in), &out);
        EXPECT_EQ(out.format, expected[index]) << "index " << index;
        EXPECT_EQ(out.width, 7);
        EXPECT_EQ(out.height, 5);
        EXPECT_EQ(out.chunky.pitch, 16);
        EXPECT_EQ(out.chunky.data, pixels) << "the pixels are shared, not copied";
        EXPECT_EQ(std::memcmp(&in, &before, sizeof in), 0) << "the caller's record stays";
        // The bare index goes through the same table as the whole record, so the two entry points
        // have to stay in step.
        EXPECT_EQ(AFS_InteriorFormat(index), expected[index]);
    }
    FRImg out{};
    // A null source still returns the destination, while a null destination returns null; neither
    // case may crash.
    EXPECT_EQ(AFS_TransToInteriorImgFmt(&out, nullptr), &out);
    EXPECT_EQ(AFS_TransToInteriorImgFmt(nullptr, &out), nullptr);
}

TEST_F(AFSContextTest, InitGivesTheDefaults)
{
    // Stands in for a memory context. The test only checks that its address is stored.
    int memoryContext = 0;
    AFSContext* c = nullptr;
    ASSERT_EQ(AFS_Init(&memoryContext, 0x10, &c), 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->memContext, &memoryContext);
    EXPECT_EQ(c->flags, 0x10u);
    // Both values are widened to 64 bits so that fields of different types fit one table; the name
    // tells which row failed.
    struct Level
    {
        const char* name;
        int64_t value;
        int64_t expected;
    };
    const Level levels[] = {
        {"multiThread", c->multiThread, 1},
        {"faceCount", c->faceCount, 0},
        {"maskScale", c->maskScale, 0},
        {"depouchLevel", c->depouchLevel, 100},
        {"teethWhiteningLevel", c->teethWhiteningLevel, 50},
        {"complexionLevel", c->complexionLevel, 30},
        {"ruddyLevel", c->ruddyLevel, 0},
        {"bronzerLevel", c->bronzerLevel, 0},
        {"whiteLevel", c->whiteLevel, 0},
        {"blackLevel", c->blackLevel, 0},
        {"eyeBrightLevel", c->eyeBrightLevel, 50},
        {"softenModel", c->softenModel, 0x103},
        {"softenLevel", c->softenLevel, 50},
        {"mendLevel", c->mendLevel, 0},
        {"reflectorLevel", c->reflectorLevel, 0},
        {"foundationLevel", c->foundationLevel, 50},
        {"complexionColor", c->complexionColor, 0xABD7EF},
        {"antishineLevel", c->antishineLevel, 50},
        {"antishineArea", c->antishineArea, 50},
    };
    for (const Level& l : levels)
        EXPECT_EQ(l.value, l.expected) << l.name;
    // The default 0xABD7EF splits into 0xEF = 239, 0xD7 = 215 and 0xAB = 171, from the low byte
    // up.
    EXPECT_EQ(c->complexionColor & 0xFF, 239u) << "red sits in the low byte";
    EXPECT_EQ((c->complexionColor >> 8) & 0xFF, 215u);
    EXPECT_EQ((c->complexionColor >> 16) & 0xFF, 171u);
    // A new context owns none of these buffers yet, so AFS_UnInit further down also has to cope
    // with every one of them being null.
    EXPECT_EQ(c->companionHandle, nullptr);
    EXPECT_EQ(c->skinExtractHandle, nullptr) << "no matting handle without its flag";
    EXPECT_EQ(c->faceRects, nullptr);
    EXPECT_EQ(c->faceOrients, nullptr);
    EXPECT_EQ(c->facePoints, nullptr);
    EXPECT_EQ(c->skinHisto, nullptr);
    EXPECT_EQ(c->faceColorHistos, nullptr);
    EXPECT_EQ(c->skinMask.data, nullptr);
    EXPECT_EQ(asefake::recorder().created, 0);
    EXPECT_EQ(AFS_UnInit(c), 0);
    // Releasing a null context counts as success, whereas creating one with nowhere to put the
    // result is refused with -2.
    EXPECT_EQ(AFS_UnInit(nullptr), 0);
    EXPECT_EQ(AFS_Init(nullptr, 0, nullptr), -2);
}

TEST_F(AFSContextTest, MattingHandleIsOwnedByTheContextWithItsFlag)
{
    {
        // The inner block ends the context's life, so that the release count can be read straight
        // after it.
        Context ctx(AFS_FLAG_MATTING);
        ASSERT_EQ(ctx.initCode, 0);
        EXPECT_NE(ctx->skinExtractHandle, nullptr);
        EXPECT_EQ(asefake::recorder().created, 1);
    }
    EXPECT_EQ(asefake::recorder().released, 1);
    EXPECT_TRUE(asefake::recorder().live.empty());

    // A failed handle: its code comes back, yet the context is handed out,
    // usable and released as usual.
    asefake::reset();
    // Makes the fake refuse the next creation with this code, which AFS_Init has to pass on
    // unchanged.
    asefake::recorder().createCode = -201;
    {
        Context ctx(AFS_FLAG_MATTING | AFS_FLAG_FACE_MATTE);
        EXPECT_EQ(ctx.initCode, -201);
        ASSERT_NE(ctx.c, nullptr);
        EXPECT_EQ(ctx->skinExtractHandle, nullptr);
        EXPECT_EQ(ctx->softenModel, 0x103u);
        // Resetting to a list of one face shows that the context works without its matting handle.
        Frame frame(64, 64);
        Faces faces;
        faces.add({8, 8, 40, 40}, 0, 0);
        EXPECT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0);
        EXPECT_EQ(ctx->faceCount, 1);
    }
    // No handle was ever handed out, so there must be no release to match.
    EXPECT_EQ(asefake::recorder().released, 0);

    // Without the flag the context never releases a handle, whatever the
    // field holds.
    asefake::reset();
    // This handle belongs to the test, which releases it itself at the end. The context decides by
    // its flag and not by the pointer, otherwise the handle would be released twice.
    ASEHandle* foreign = nullptr;
    ASSERT_EQ(ASE_Create(nullptr, &foreign), 0);
    {
        Context ctx(0);
        ctx->skinExtractHandle = foreign;
    }
    EXPECT_EQ(asefake::recorder().released, 0);
    ASE_Release(foreign);
}

// The caller's list may change or go away after the reset.
TEST_F(AFSContextTest, ResetCopiesTheFaceListDeeply)
{
    // One context serves all three passes, so each reset also has to replace the lists left by the
    // pass before.
    Context ctx(0);
    Frame frame(320, 240, AFS_FMT_NV12);
    for (int count : {0, 1, 3}) {
        SCOPED_TRACE(count);
        Faces faces;
        for (int i = 0; i < count; ++i) {
            // The point counts cover the three cases: 95 points for the first face, none for the
            // second and a negative count for the third.
            faces.add({10 * i, 20 * i, 10 * i + 50, 20 * i + 60}, 90 * i, i == 0 ? 95 : (i == 1 ? 0 : -3));
            // Each point carries its own index in x and its face in y, so point 9 of the first
            // face is (9, 100). The check on x at the end of the pass relies on this.
            for (size_t k = 0; k < faces.points.back().size(); ++k)
                faces.points.back()[k] = {int32_t(k), int32_t(100 + i)};
        }
        // The value changes with each pass, so one left over from the previous reset would show.
        // It is no real address and must only be carried along.
        faces.info.companion = 0x1234 + count;
        ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0);
        EXPECT_EQ(ctx->frame.format, 0x51000013u) << "the frame's index is translated";
        EXPECT_EQ(ctx->frame.chunky.data, frame.img.chunky.data);
        EXPECT_EQ(ctx->frame.width, 320);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx->companionHandle), uintptr_t(0x1234 + count));
        ASSERT_EQ(ctx->faceCount, count);
        // With no faces the arrays are null rather than empty allocations, and the element checks
        // below have nothing to read.
        if (count == 0) {
            EXPECT_EQ(ctx->faceRects, nullptr);
            EXPECT_EQ(ctx->faceOrients, nullptr);
            EXPECT_EQ(ctx->facePoints, nullptr);
            continue;
        }
        ASSERT_NE(ctx->faceRects, nullptr);
        EXPECT_NE(ctx->faceRects, faces.rects.data());
        EXPECT_NE(ctx->faceOrients, faces.orients.data());
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(std::memcmp(&ctx->faceRects[i], &faces.rects[i], sizeof(FRRect)), 0);
            EXPECT_EQ(ctx->faceOrients[i], 90 * i);
            EXPECT_EQ(ctx->facePoints[i].count, faces.sets[i].count);
        }
        EXPECT_NE(ctx->facePoints[0].points, faces.points[0].data());
        EXPECT_EQ(std::memcmp(ctx->facePoints[0].points, faces.points[0].data(), 95 * sizeof(__tag_point)), 0);
        if (count > 1) {
            EXPECT_EQ(ctx->facePoints[1].points, nullptr) << "a count of 0 keeps no points";
        }
        if (count > 2) {
            EXPECT_EQ(ctx->facePoints[2].points, nullptr) << "nor does a negative one";
            // The count is copied as it stands even though no points are kept, so a reader of the
            // context must test for a positive count before using the pointer.
            EXPECT_EQ(ctx->facePoints[2].count, -3);
        }
        // Changing the caller's copy changes nothing in the context.
        faces.rects[0].left = -99;
        faces.points[0][9] = {-1, -1};
        EXPECT_EQ(ctx->faceRects[0].left, 0);
        EXPECT_EQ(ctx->facePoints[0].points[9].x, 9);
    }

    // Orientations and point sets may be missing.
    Faces bare;
    bare.add({0, 0, 40, 40}, 0, 95);
    bare.withOrients = false;
    bare.withPoints = false;
    // The previous pass left three faces with orientations and points, so the null checks below
    // also show that the old arrays are not carried over.
    ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, bare.get()), 0);
    EXPECT_EQ(ctx->faceCount, 1);
    EXPECT_EQ(ctx->faceOrients, nullptr);
    EXPECT_EQ(ctx->facePoints, nullptr);
}

TEST_F(AFSContextTest, ResetDropsTheMaskButKeepsScaleAndHistogram)
{
    Context ctx(0x10);
    Frame frame(256, 256);
    // The detection below needs a painted face to work on. It fills the mask, the scale and both
    // histograms that the second reset is judged by.
    afstest::paintPortrait(&frame.img, afstest::kFaceCx, afstest::kFaceCy, afstest::kFaceAx, afstest::kFaceAy);
    Faces faces;
    afstest::addPortraitFace(faces);
    ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0);
    ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, nullptr), 0);
    // Without these three checks the later null comparisons could pass simply because nothing had
    // been built.
    ASSERT_NE(ctx->skinMask.data, nullptr);
    ASSERT_NE(ctx->skinHisto, nullptr);
    ASSERT_NE(ctx->faceColorHistos, nullptr);
    int32_t* histo = ctx->skinHisto;

    Faces none;
    ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, none.get()), 0);
    EXPECT_EQ(ctx->skinMask.data, nullptr);
    EXPECT_EQ(ctx->faceCount, 0);
    EXPECT_EQ(ctx->faceRects, nullptr);
    EXPECT_EQ(ctx->faceColorHistos, nullptr);
    // A scale other than zero therefore does not prove that a mask exists; only the mask's data
    // pointer tells.
    EXPECT_EQ(ctx->maskScale, 2) << "the scale stays until the next mask";
    EXPECT_EQ(ctx->skinHisto, histo) << "the histogram survives";
}

TEST_F(AFSContextTest, ResetRefusesWhatTheFeaturesCouldNotIndex)
{
    Context ctx(0);
    Frame frame(64, 64);
    Faces good;
    good.add({4, 4, 30, 30}, 0, 95);
    ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, good.get()), 0);
    // Remembered so that the end of the test can show that no refused call freed or replaced the
    // lists.
    FRRect* rects = ctx->faceRects;

    Faces faces;
    EXPECT_EQ(AFS_ResetFacesInImage(nullptr, &frame.img, faces.get()), -2);
    EXPECT_EQ(AFS_ResetFacesInImage(ctx.c, nullptr, faces.get()), -2);
    EXPECT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, nullptr), -2);

    // A count with no rectangles.
    AFSFaceInfo noRects{nullptr, nullptr, nullptr, 2, 0};
    EXPECT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, &noRects), -2);
    // A point set that claims points it does not have.
    Faces claim;
    claim.add({4, 4, 30, 30}, 0, 0);
    claim.get();
    // The count is raised after get() has filled the sets, and the list is then passed as
    // &claim.info, so no second get() comes between the change and the call.
    claim.sets[0].count = 16;
    EXPECT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, &claim.info), -2);

    // Refused lists leave the context as it was.
    EXPECT_EQ(ctx->faceCount, 1);
    // The same address means that a list is checked in full before the old one is given up.
    // Releasing first would leave the context without faces after a refusal.
    EXPECT_EQ(ctx->faceRects, rects);
    EXPECT_EQ(ctx->facePoints[0].count, 95);
}

TEST_F(AFSContextTest, MultiThreadValueIsStored)
{
    Context ctx(0);
    EXPECT_EQ(AFS_EnableMultiThread(ctx.c, 4), 0);
    EXPECT_EQ(ctx->multiThread, 4);
    EXPECT_EQ(AFS_EnableMultiThread(nullptr, 4), -2);
    // Takes no context and leaves nothing to check here; the call only has to return.
    AFS_SaveSkinMask();
}

TEST_F(AFSContextTest, ImageWrappersForwardWithTheIndex)
{
    Frame a(10, 6, AFS_FMT_YUYV);
    EXPECT_EQ(a.img.format, uint32_t(AFS_FMT_YUYV)) << "the record keeps its index";
    ASSERT_NE(a.img.chunky.data, nullptr);
    // The reference image is made by the library itself with its own code, so equal pitches show
    // that the wrapper passed on the right format and size.
    FRImg direct{};
    ASSERT_EQ(FRImgCreate(nullptr, &direct, FR_FMT_YUYV, 10, 6), 0);
    EXPECT_EQ(a.img.chunky.pitch, direct.chunky.pitch);

    // Pixels written through the wrapper read back through the library.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; x += 2)
            EXPECT_EQ(AFS_SetPixel(&a.img, x, y, uint32_t(20 * y + x) << 16 | 90u << 8 | 170u), 0);
    // A second record over the same pixels, carrying the library's code in place of the index. It
    // owns nothing and must not be released.
    FRImg view = a.img;
    view.format = FR_FMT_YUYV;
    EXPECT_EQ(FRImgGetPixel(&view, 4, 3), AFS_GetPixel(&a.img, 4, 3));
    // The luma written at (4, 3) was 20 * 3 + 4 = 64, and it sits above the two chroma bytes.
    EXPECT_EQ(AFS_GetPixel(&a.img, 4, 3) >> 16, 64u);
    EXPECT_EQ(AFS_GetPixel(nullptr, 0, 0), 0u);
    EXPECT_EQ(AFS_SetPixel(nullptr, 0, 0, 0), -2);

    // Offset: the buffer moves by two bytes a pixel; the index stays.
    FRImg off{};
    EXPECT_EQ(AFS_ImgOffSet(&off, &a.img, 4, 2), &off);
    EXPECT_EQ(off.format, uint32_t(AFS_FMT_YUYV));
    // Two rows down and four pixels to the right at two bytes each: two pitches plus 8 bytes.
    EXPECT_EQ(off.chunky.data, a.img.chunky.data + 2 * a.img.chunky.pitch + 8);

    // Copy and conversion against the library on translated records.
    Frame b(10, 6, AFS_FMT_YUYV);
    ASSERT_EQ(AFS_Cpy(&a.img, &b.img), 0);
    // Compared row by row over 10 pixels of two bytes, so that padding at the end of a row does
    // not count.
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(std::memcmp(a.img.chunky.data + y * a.img.chunky.pitch, b.img.chunky.data + y * b.img.chunky.pitch, 20), 0);
    Frame grey(10, 6, AFS_FMT_GREY);
    EXPECT_EQ(AFS_Cpy(&a.img, &grey.img), -101) << "different formats";
    Frame bgr(10, 6, AFS_FMT_BGR);
    ASSERT_EQ(AFS_ImgFmtTrans(&a.img, &bgr.img), 0);
    FRImg bgrDirect{};
    ASSERT_EQ(FRImgCreate(nullptr, &bgrDirect, FR_FMT_BGR, 10, 6), 0);
    // The library converts the same pixels through the translated view, and both results must
    // agree over 10 pixels of three bytes in each row.
    ASSERT_EQ(FRImgFmtTrans(&view, &bgrDirect), 0);
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(std::memcmp(bgr.img.chunky.data + y * bgr.img.chunky.pitch,
                              bgrDirect.chunky.data + y * bgrDirect.chunky.pitch, 30),
                  0);
    FRImgRelease(nullptr, &bgrDirect);
    FRImgRelease(nullptr, &direct);

    // Index 11 reaches the library as the code 11.
    FRImg odd{}, oddDirect{};
    // The wrapper takes the format last and the library takes it before the size. The return codes
    // are compared with each other and not with a fixed value, so the test holds whether or not
    // the library accepts code 11.
    EXPECT_EQ(AFS_ImgCreate(nullptr, &odd, 8, 8, AFS_FMT_UNTRANSLATED), FRImgCreate(nullptr, &oddDirect, 11, 8, 8));
    EXPECT_EQ(odd.chunky.pitch, oddDirect.chunky.pitch);
    EXPECT_EQ(odd.format, uint32_t(AFS_FMT_UNTRANSLATED));
    AFS_ImgRelease(nullptr, &odd);
    FRImgRelease(nullptr, &oddDirect);

    // Release frees and clears the caller's pointer, so that a second
    // release is harmless.
    FRImg c{};
    ASSERT_EQ(AFS_ImgCreate(nullptr, &c, 4, 4, AFS_FMT_NV21), 0);
    EXPECT_EQ(AFS_ImgRelease(nullptr, &c), 0);
    EXPECT_EQ(c.chunky.data, nullptr);
    // The second call finds the cleared pointer and still reports success; only a missing record
    // is an error.
    EXPECT_EQ(AFS_ImgRelease(nullptr, &c), 0);
    EXPECT_EQ(AFS_ImgRelease(nullptr, nullptr), -2);
}

} // namespace
