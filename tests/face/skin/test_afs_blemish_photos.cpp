// Blemish removal on two real portraits as the application runs it: the
// photo as a YUYV frame, the landmark tracker's 39 points in a 95-point set
// (the brows zero), the colour face mask of the skin context. Spots painted
// on the cheeks of grace_hopper.jpg (a face of 231 pixels) are removed, and
// away from them the result is the one the unpainted photo gets (which has
// spots of its own); astronaut.png (a face of 103 pixels) is too small and
// stays as it was.

#include "face/image/FRImgFmt.h"
#include "face/skin/AFSBlemish.h"
#include "face/skin/afs_test_support.h"
#include "face/skin/blemish_test_face.h"
#include "face/skin/afs_tracked_landmarks.h"
#include "face/skin/skin_photo_util.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

namespace {

using afstest::Context;
using afstest::Faces;
using afstest::Frame;
using blemishtest::Spot;

struct PhotoRun
{
    PhotoRun(int w, int h) : frame(w, h) {}
    Frame frame;
    FRImg interior{};
    std::vector<uint8_t> before, after;
    std::vector<Spot> spots;
    std::vector<double> contrastBefore, contrastAfter;
    long code = 0;
};

// Reads the photo, paints spots on both cheeks when asked, removes the
// blemishes of the face in box.
void run(const char* file, const FRRect& box, bool paintSpots, PhotoRun& r)
{
    const cv::Mat bgr = cv::imread(std::string(PX_TEST_DATA_DIR) + "/" + file, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty()) << file << " is missing from tests/data";
    ASSERT_EQ(r.frame.img.width, bgr.cols);
    const FRImg source = skintest::bgrImage(bgr);
    AFS_TransToInteriorImgFmt(&r.interior, &r.frame.img);
    ASSERT_EQ(FRImgFmtTrans(&source, &r.interior), 0);

    const std::vector<__tag_point> marks = afstest::trackedLandmarks(bgr, box);
    if (paintSpots) {
        // One per cheek, below the middle between the outer eye corner and
        // the mouth corner, where the skin is smooth enough that clean boxes
        // lie around it (the wrinkles of this face are edges the patching
        // takes no source from).
        const __tag_point eyes[2] = {marks[39], marks[57]}, mouth[2] = {marks[75], marks[81]};
        for (int i = 0; i < 2; ++i) {
            const int x = (eyes[i].x + mouth[i].x) / 2 + (i == 0 ? -6 : 6), y = (eyes[i].y + mouth[i].y) / 2;
            r.spots.push_back({x - (i == 0 ? 4 : -4), y + 22, 7});
        }
        for (int y = 0; y < bgr.rows; ++y)
            for (int x = 0; x < bgr.cols; ++x) {
                int depth = 0;
                for (const Spot& s : r.spots)
                    depth += blemishtest::spotDepth(s, x, y);
                if (depth == 0)
                    continue;
                const uint32_t p = FRImgGetPixel(&r.interior, x, y);
                const int luma = std::max(0, int(p >> 16) - depth * 4 / 5);
                FRImgSetPixel(&r.interior, x, y, uint32_t(luma) << 16 | (p & 0xFFFF));
            }
        for (const Spot& s : r.spots)
            r.contrastBefore.push_back(blemishtest::contrast(&r.interior, s));
    }

    Faces faces;
    faces.add(box, 0, 95);
    faces.points[0] = marks;
    Context ctx(0);
    ASSERT_EQ(ctx.initCode, 0);
    ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &r.frame.img, faces.get()), 0);
    ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, nullptr), 0);
    const uint8_t* d = r.frame.img.chunky.data;
    const size_t bytes = size_t(r.frame.img.chunky.pitch) * r.frame.img.height;
    r.before.assign(d, d + bytes);
    r.code = AFS_Deblemish(ctx.c, &r.frame.img, &r.frame.img, nullptr, nullptr);
    r.after.assign(d, d + bytes);
    for (const Spot& s : r.spots)
        r.contrastAfter.push_back(blemishtest::contrast(&r.interior, s));
}

TEST(AFSBlemishPhotos, GraceHopperLosesThePaintedSpotsAndNothingElse)
{
    PhotoRun r(512, 600);
    run("grace_hopper.jpg", FRRect{149, 103, 380, 334}, true, r);
    ASSERT_EQ(r.code, 0);
    for (size_t i = 0; i < r.spots.size(); ++i)
        EXPECT_LE(r.contrastAfter[i], 0.3 * r.contrastBefore[i])
            << "spot at " << r.spots[i].x << ", " << r.spots[i].y << ": " << r.contrastBefore[i] << " -> "
            << r.contrastAfter[i];
    PhotoRun plain(512, 600);
    run("grace_hopper.jpg", FRRect{149, 103, 380, 334}, false, plain);
    ASSERT_EQ(plain.code, 0);
    const int pitch = r.frame.img.chunky.pitch;
    int changed = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 512; ++x) {
            const size_t i = size_t(y) * pitch + 2 * x;
            bool near = false;
            for (const Spot& s : r.spots)
                near = near || (std::abs(x - s.x) <= 16 && std::abs(y - s.y) <= 16);
            if (near) {
                changed += r.before[i] != r.after[i];
                continue;
            }
            ASSERT_EQ(r.after[i], plain.after[i]) << "at " << x << ", " << y;
            ASSERT_EQ(r.after[i + 1], plain.after[i + 1]) << "at " << x << ", " << y;
        }
    EXPECT_GT(changed, 0);
}

TEST(AFSBlemishPhotos, AstronautsSmallFaceIsLeftAlone)
{
    PhotoRun r(512, 512);
    run("astronaut.png", FRRect{173, 63, 276, 166}, false, r);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.after, r.before);
}

} // namespace
