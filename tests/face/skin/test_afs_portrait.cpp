// The skin mask on two real portraits as the application makes it: the
// photo as a YUYV frame, one context per face with the face-matting flag,
// the face given by its box alone or with the landmark tracker's 39 points
// placed in a full 95-point set (zeros elsewhere). The mask is high at the
// box centre, fades below the chin and is about 0 away from the face. The
// same runs with the colour face mask (no flags) as well. Each run writes
// its mask as a PNG beside the test binary.
//
// The matting runs need the face matting's real extractor: linked with the
// recording stand-in, they skip.
#include "face/image/FRImgFmt.h"
#include "face/skin/afs_test_support.h"
#include "face/skin/afs_tracked_landmarks.h"
#include "face/skin/skin_photo_util.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

extern "C" bool ase_recording_stand_in() __attribute__((weak));

namespace {

using afstest::Context;
using afstest::Faces;
using afstest::Frame;

bool extractorIsStandIn() { return ase_recording_stand_in != nullptr; }

struct Photo
{
    const char* file;
    int x, y, side;   // the face box
};

struct Variant
{
    Photo photo;
    bool tracked;     // with the tracker's points
    uint32_t flags;
};

void PrintTo(const Variant& v, std::ostream* os)
{
    *os << v.photo.file << (v.tracked ? ", tracked" : ", box") << ", flags " << v.flags;
}

std::string nameOf(const testing::TestParamInfo<Variant>& i)
{
    std::string n = i.param.photo.file;
    n = n.substr(0, n.find('.'));
    n.erase(std::remove(n.begin(), n.end(), '_'), n.end());
    return n + (i.param.tracked ? "Tracked" : "Box") + (i.param.flags ? "Matting" : "Colour");
}

std::vector<__tag_point> fullSetFromTracker(const cv::Mat& bgr, const Photo& p)
{
    return afstest::trackedLandmarks(bgr, FRRect{p.x, p.y, p.x + p.side, p.y + p.side});
}

class AFSPortrait : public testing::TestWithParam<Variant>
{};

TEST_P(AFSPortrait, MaskLiesOnTheFaceAndFadesBelowTheChin)
{
    const Variant& v = GetParam();
    if ((v.flags & AFS_FLAG_FACE_MATTE) && extractorIsStandIn())
        GTEST_SKIP() << "needs the face matting's skin extractor; the recording stand-in is linked";
    const cv::Mat bgr = cv::imread(std::string(PX_TEST_DATA_DIR) + "/" + v.photo.file, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty()) << v.photo.file << " is missing from tests/data";

    // The photo as the YUYV frame the application hands over (index 2).
    const FRImg source = skintest::bgrImage(bgr);
    Frame frame(bgr.cols, bgr.rows, AFS_FMT_YUYV);
    FRImg interior;
    AFS_TransToInteriorImgFmt(&interior, &frame.img);
    ASSERT_EQ(FRImgFmtTrans(&source, &interior), 0);

    const Photo& p = v.photo;
    const FRRect box{p.x, p.y, p.x + p.side, p.y + p.side};
    Faces faces;
    faces.add(box, 0, v.tracked ? 95 : 0);
    if (v.tracked)
        faces.points[0] = fullSetFromTracker(bgr, p);
    faces.info.companion = 0;

    Context ctx(v.flags);
    ASSERT_EQ(ctx.initCode, 0);
    ASSERT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0);
    FRImg out{};
    ASSERT_EQ(AFS_SkinMaskDetect(ctx.c, nullptr, nullptr, &out), 0);
    const int s = ctx->maskScale;
    ASSERT_EQ(s, 4);
    const cv::Mat mask(out.height, out.width, CV_8U, out.chunky.data, size_t(out.chunky.pitch));
    cv::imwrite(std::string(PX_TEST_BINARY_DIR) + "/afs_mask_" + nameOf({v, 0}) + ".png", mask);

    // In mask cells.
    const int bx = p.x / s, by = p.y / s, side = p.side / s;
    const cv::Rect centre(bx + side * 3 / 8, by + side * 3 / 8, side / 4, side / 4);
    const double atCentre = cv::mean(mask(centre))[0];
    EXPECT_GT(atCentre, 100.0) << "the face's centre is skin";

    // The chin line: the tracker's chin, else the box's bottom edge.
    const int chin = (v.tracked ? faces.points[0][9].y : box.bottom) / s;
    auto bandMean = [&](int top, int rows) {
        const cv::Rect band(bx, std::min(top, mask.rows - 1), side, std::max(1, std::min(rows, mask.rows - top)));
        return cv::mean(mask(band & cv::Rect(0, 0, mask.cols, mask.rows)))[0];
    };
    const int step = std::max(2, side / 6);
    const double justBelow = bandMean(chin, step), further = bandMean(chin + 2 * step, step);
    EXPECT_LT(justBelow, atCentre) << "below the chin the skin weakens";
    EXPECT_LE(further, justBelow + 1.0) << "and keeps fading";
    EXPECT_LT(further, 0.5 * atCentre);

    // Away from the face (the box widened by half its side each way).
    cv::Mat outside = mask.clone();
    const cv::Rect expanded = cv::Rect(bx - side / 2, by - side / 2, 2 * side, 2 * side) & cv::Rect(0, 0, mask.cols, mask.rows);
    outside(expanded).setTo(0);
    const double away = cv::sum(outside)[0] / std::max(1, mask.rows * mask.cols - expanded.area());
    EXPECT_LT(away, 8.0) << "the mask stays on the face";
}

constexpr Photo kAstronaut{"astronaut.png", 173, 63, 103};
constexpr Photo kGraceHopper{"grace_hopper.jpg", 149, 103, 231};

INSTANTIATE_TEST_SUITE_P(Photos, AFSPortrait,
                         testing::Values(Variant{kAstronaut, false, AFS_FLAG_FACE_MATTE},
                                         Variant{kAstronaut, true, AFS_FLAG_FACE_MATTE},
                                         Variant{kGraceHopper, false, AFS_FLAG_FACE_MATTE},
                                         Variant{kGraceHopper, true, AFS_FLAG_FACE_MATTE},
                                         Variant{kAstronaut, false, 0}, Variant{kAstronaut, true, 0},
                                         Variant{kGraceHopper, false, 0}, Variant{kGraceHopper, true, 0}),
                         nameOf);

} // namespace
