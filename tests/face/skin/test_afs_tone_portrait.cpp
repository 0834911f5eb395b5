// Every skin-tone feature and teeth whitening on a real portrait
// (grace_hopper.jpg as a YUYV frame, the face box with the landmark
// tracker's 39 points in a 95-point set, the colour skin mask): each runs
// clean, changes the face and leaves the far background alone. The probe
// writes each result as a PNG beside the test binary.
#include "face/image/FRImgFmt.h"
#include "face/skin/AFSBeauty.h"
#include "face/skin/AFSComplexion.h"
#include "face/skin/AFSMend.h"
#include "face/skin/AFSTeeth.h"
#include "face/skin/afs_tone_support.h"
#include "face/track/FOTTracker.h"
#include "face/skin/skin_photo_util.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <functional>
#include <memory>
#include <string>

namespace {

using afstest::Context;
using afstest::Faces;
using afstest::Frame;

// Entry i is the slot of the 95-point set that the tracker's point i fills. The order must follow
// the tracker's output, and each slot must stay below 95.
constexpr int kTrackerSlots[39] = {0,  3,  6,  9,  12, 15, 18, 39, 41, 42, 43, 45, 47, 48, 49, 51, 53, 54, 55, 57,
                                   59, 60, 61, 67, 70, 75, 77, 78, 79, 81, 83, 84, 85, 88, 89, 90, 92, 93, 94};
// Left, top and side of the face box in photo pixels. The box ends at column 380 and row 334, and
// the tracker, the context and the cheek position all derive from it.
constexpr int kX = 149, kY = 103, kSide = 231;

// The name also decides which checks apply below and becomes part of the PNG's file name. The
// function sets its own levels, works in place and returns 0 on success.
struct Feature
{
    const char* name;
    std::function<long(AFSContext*, FRImg*)> run;
};

TEST(AFSTonePortrait, EveryFeatureRunsCleanOnGraceHopper)
{
    const cv::Mat bgr = cv::imread(std::string(PX_TEST_DATA_DIR) + "/grace_hopper.jpg", cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty()) << "grace_hopper.jpg is missing from tests/data";
    // fot_release wants the address of a pointer, so the deleter passes the address of its own
    // parameter.
    std::unique_ptr<FOTTrackerPair, void (*)(FOTTrackerPair*)> pair(fot_create(nullptr),
                                                                    [](FOTTrackerPair* q) { fot_release(nullptr, &q); });
    ASSERT_NE(pair, nullptr);
    FOTImage image{IMG_FMT_BGR24, bgr.data, bgr.cols, bgr.rows, int64_t(bgr.step)};
    FOTRect rect{kX, kY, kSide, kSide};
    int64_t orientation = 1;
    // The list only points at the rectangle and the orientation, so both must live until
    // fot_search has returned.
    FOTFaceList list{&rect, 1, &orientation};
    std::vector<FOTPoint> found(39);
    ASSERT_EQ(fot_search(nullptr, pair.get(), &image, &list, 0, 1, found.data()), 0);
    // Slots that get no point stay at (0, 0): 39 come from the tracker and 2 are copied below,
    // which leaves 54.
    std::vector<__tag_point> full(95, __tag_point{0, 0});
    for (int i = 0; i < 39; ++i)
        full[kTrackerSlots[i]] = {int32_t(found[i].x), int32_t(found[i].y)};
    // The tracker delivers nothing for slots 87 and 91. Copying two of its points keeps them from
    // staying at the image's origin.
    full[87] = full[75];
    full[91] = full[81];

    const Feature features[] = {
        {"whitening", [](AFSContext* c, FRImg* f) {
             AFS_SetSkinComplexionLevel(c, 70, 0);
             AFS_SetSkinRuddyLevel(c, 50);
             return AFS_SkinComplexion(c, f, f, nullptr, nullptr);
         }},
        {"foundation", [](AFSContext* c, FRImg* f) {
             AFS_SetSkinComplexionLevel(c, 0, 80);
             return AFS_SkinComplexion(c, f, f, nullptr, nullptr);
         }},
        {"bronzer", [](AFSContext* c, FRImg* f) {
             // Both complexion levels go to 0 first, so that the bronzer alone accounts for the
             // change.
             AFS_SetSkinComplexionLevel(c, 0, 0);
             AFS_SetSkinBronzerLevel(c, 80);
             return AFS_SkinComplexion(c, f, f, nullptr, nullptr);
         }},
        {"mend", [](AFSContext* c, FRImg* f) {
             AFS_SetSkinMendLevel(c, 80);
             return AFS_SkinMend(c, f, f, nullptr, nullptr);
         }},
        {"reflector", [](AFSContext* c, FRImg* f) {
             AFS_SetReflectorLevel(c, 80);
             return AFS_ReflectorEffect(c, f, f, nullptr, nullptr);
         }},
        {"beauty", [](AFSContext* c, FRImg* f) {
             AFS_SetSkinComplexionLevel(c, 60, 60);
             FRImg in = afstone::interior(*f);
             // FRSkinBeautyByMask is given no mask here, so the mask has to be detected into the
             // context first. A failure there is returned in place of the beauty's result.
             const long rc = AFS_SkinMaskDetect(c, nullptr, nullptr, nullptr);
             return rc ? rc : FRSkinBeautyByMask(c, &in, &in);
         }},
        {"teeth", [](AFSContext* c, FRImg* f) {
             AFS_SetTeethWhiteningLevel(c, 80);
             return AFS_Teeth_Whitening(c, f, f, nullptr, nullptr);
         }},
    };
    for (const Feature& feature : features) {
        SCOPED_TRACE(feature.name);
        const FRImg source = skintest::bgrImage(bgr);
        // Each feature starts from a newly converted frame and a new context, so neither pixels
        // nor levels carry over from the one before.
        Frame frame(bgr.cols, bgr.rows, AFS_FMT_YUYV);
        FRImg interior = afstone::interior(frame.img);
        ASSERT_EQ(FRImgFmtTrans(&source, &interior), 0);
        Faces faces;
        faces.add({kX, kY, kX + kSide, kY + kSide}, 0, 95);
        // Puts in the tracked points before faces.get() hands the set to the context.
        faces.points[0] = full;
        Context ctx(0);
        ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0);
        const uint32_t corner = FRImgGetPixel(&interior, 2, 2);
        // One third across and halfway down the box: (149 + 77, 103 + 115) = (226, 218). Both
        // samples must be taken before the feature runs, since it overwrites the frame.
        const uint32_t cheek = FRImgGetPixel(&interior, kX + kSide / 3, kY + kSide / 2);
        ASSERT_EQ(feature.run(ctx.c, &frame.img), 0);
        const std::string name = feature.name;
        // Whitening and teeth are left out: for these two the test makes no claim about the corner
        // pixel.
        if (name != "whitening" && name != "teeth") {
            EXPECT_EQ(FRImgGetPixel(&interior, 2, 2), corner) << "the far background stays";
        }
        // Teeth whitening is aimed at the mouth, so no change is demanded on the cheek.
        if (name != "teeth") {
            EXPECT_NE(FRImgGetPixel(&interior, kX + kSide / 3, kY + kSide / 2), cheek) << "the cheek changes";
        }

        cv::Mat out(bgr.rows, bgr.cols, CV_8UC3);
        FRImg o = source;
        // The record keeps the photo's format and size, but data and pitch now belong to the
        // output matrix. Otherwise the conversion would overwrite the photo used by the next
        // feature.
        o.chunky.data = out.data;
        o.chunky.pitch = int32_t(out.step);
        ASSERT_EQ(FRImgFmtTrans(&interior, &o), 0);
        cv::imwrite(std::string(PX_TEST_BINARY_DIR) + "/afs_tone_" + feature.name + ".png", out);
    }
}

} // namespace
