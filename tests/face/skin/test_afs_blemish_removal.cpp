// Blemish removal as the application runs it: a context with one face and
// its landmarks, an installed skin mask, AFS_Deblemish on the frame in
// place, the real seamless clone. On a synthetic 400-pixel face the dark
// spots on the skin lose most of their contrast, the spots under the eye
// and mouth cut-outs stay, and only pixels near the spots change; each
// patched box agrees with OpenCV's seamless clone given the same template,
// mask and place. The entry's checks and codes, and faces too small.

#include "face/skin/AFSBlemish.h"
#include "face/skin/AFSBlemishPatch.h"
#include "face/skin/AFSSkinMask.h"
#include "face/skin/afs_test_support.h"
#include "face/skin/blemish_test_face.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cstdint>
#include <vector>

namespace {

using afstest::Context;
using afstest::Faces;
using afstest::Frame;
using namespace blemishtest;

struct Scene
{
    Context ctx{0};
    Frame frame;
    FRImg interior{};
    Faces faces;
    std::vector<uint8_t> mask = skinMask();

    Scene(const std::vector<Spot>& spots, bool fullSet, int64_t count = 95, uint32_t format = AFS_FMT_YUYV)
        : frame(kSide, kSide, format)
    {
        AFS_TransToInteriorImgFmt(&interior, &frame.img);
        paint(&interior, spots);
        faces.add(kFace, 0, count);
        if (count == 95)
            faces.points[0] = landmarks(fullSet);
        EXPECT_EQ(AFS_ResetFacesInImage(ctx.c, &frame.img, faces.get()), 0);
        FRImg m{};
        m.width = kSide / 4;
        m.height = kSide / 4;
        m.format = AFS_FMT_GREY;
        m.chunky.pitch = kSide / 4;
        m.chunky.data = mask.data();
        EXPECT_EQ(AFS_SkinMaskSet(ctx.c, &m), 0);
    }
    std::vector<uint8_t> bytes() const
    {
        const uint8_t* d = frame.img.chunky.data;
        return std::vector<uint8_t>(d, d + size_t(frame.img.chunky.pitch) * kSide);
    }
};

bool nearAny(const std::vector<Spot>& spots, int x, int y, int reach)
{
    for (const Spot& s : spots)
        if (std::abs(x - s.x) <= reach && std::abs(y - s.y) <= reach)
            return true;
    return false;
}

class AFSBlemishRemoval : public testing::TestWithParam<bool>
{};

TEST_P(AFSBlemishRemoval, SpotsFadeAndNothingElseChanges)
{
    std::vector<Spot> spots = cheekSpots();
    const std::vector<Spot> kept = featureSpots();
    std::vector<Spot> all = spots;
    all.insert(all.end(), kept.begin(), kept.end());
    Scene scene(all, GetParam());
    std::vector<double> before;
    for (const Spot& s : all)
        before.push_back(contrast(&scene.interior, s));
    const std::vector<uint8_t> original = scene.bytes();

    ASSERT_EQ(AFS_Deblemish(scene.ctx.c, &scene.frame.img, &scene.frame.img, nullptr, nullptr), 0);

    for (size_t i = 0; i < spots.size(); ++i) {
        const double after = contrast(&scene.interior, spots[i]);
        EXPECT_LE(after, 0.3 * before[i]) << "spot at " << spots[i].x << ", " << spots[i].y << ": " << before[i]
                                          << " -> " << after;
    }
    // The spots in the eye and the mouth are cut out: untouched.
    const std::vector<uint8_t> result = scene.bytes();
    const int pitch = scene.frame.img.chunky.pitch;
    for (const Spot& s : kept)
        for (int y = s.y - 6; y <= s.y + 6; ++y)
            for (int x = 2 * (s.x - 6); x <= 2 * (s.x + 6); ++x)
                ASSERT_EQ(result[size_t(y) * pitch + x], original[size_t(y) * pitch + x]) << s.x << ", " << s.y;
    // A patched box spans a few working pixels around its spot (the spot,
    // the grown margin, the alignment to 4): nothing farther changes.
    int changed = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const size_t i = size_t(y) * pitch + 2 * x;
            const bool same = result[i] == original[i] && result[i + 1] == original[i + 1];
            changed += !same;
            if (!same) {
                ASSERT_TRUE(nearAny(spots, x, y, 24)) << "changed at " << x << ", " << y;
            }
        }
    EXPECT_GT(changed, 0);
}

INSTANTIATE_TEST_SUITE_P(Landmarks, AFSBlemishRemoval, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "FullSet" : "TrackerSet"; });

// Forwards to the real clone and keeps, per box, the template, the mask,
// the place and the frame before and after.
struct Box
{
    cv::Mat tmpl, mask, before, after;
    int x = 0, y = 0;
};
std::vector<Box> boxes;
const FRImg* watchedFrame = nullptr;

cv::Mat yuyvOf(const FRImg* img)
{
    return cv::Mat(img->height, img->width, CV_8UC2, img->chunky.data, size_t(img->chunky.pitch)).clone();
}
long fwdCreate(void* mem, int32_t mode, FRSCHandle** h)
{
    boxes.emplace_back();
    return ASMC_Create(mem, mode, h);
}
long fwdImg(FRSCHandle* h, const FRImg* t)
{
    boxes.back().tmpl = yuyvOf(t);
    return ASMC_SetImgTemplate(h, t);
}
long fwdMsk(FRSCHandle* h, const FRImg* m)
{
    boxes.back().mask = cv::Mat(m->height, m->width, CV_8U, m->chunky.data, size_t(m->chunky.pitch)).clone();
    return ASMC_SetMskTemplate(h, m);
}
long fwdClone(FRSCHandle* h, const FRImg* s, int32_t x, int32_t y, FRImg* d, int32_t r, void* u)
{
    Box& b = boxes.back();
    b.x = x + int((d->chunky.data - watchedFrame->chunky.data) % watchedFrame->chunky.pitch) / 2;
    b.y = y + int((d->chunky.data - watchedFrame->chunky.data) / watchedFrame->chunky.pitch);
    b.before = yuyvOf(watchedFrame);
    const long code = ASMC_Clone(h, s, x, y, d, r, u);
    b.after = yuyvOf(watchedFrame);
    return code;
}

TEST(AFSBlemishRemovalClone, EachBoxAgreesWithOpenCVsSeamlessClone)
{
    Scene scene(cheekSpots(), false);
    boxes.clear();
    watchedFrame = &scene.frame.img;
    const FRBlemishCloneOps ops{fwdCreate, ASMC_Release, fwdImg, fwdMsk, fwdClone};
    FRBlemishSetCloneOps(&ops);
    const long code = AFS_Deblemish(scene.ctx.c, &scene.frame.img, &scene.frame.img, nullptr, nullptr);
    FRBlemishSetCloneOps(nullptr);
    ASSERT_EQ(code, 0);
    ASSERT_GE(boxes.size(), 8u);
    for (const Box& b : boxes) {
        SCOPED_TRACE(testing::Message() << "box at " << b.x << ", " << b.y);
        // OpenCV's clone erodes its mask by three pixels before solving, so
        // it is given the mask grown by three, over the template widened by
        // four pixels of the frame around the source box (found by its
        // pixels); what it then solves is the region ours solved.
        cv::Mat dstBgr, out;
        cv::cvtColor(b.before, dstBgr, cv::COLOR_YUV2BGR_YUYV);
        cv::Mat frameY, tmplY, score;
        cv::extractChannel(b.before, frameY, 0);
        cv::extractChannel(b.tmpl, tmplY, 0);
        cv::matchTemplate(frameY, tmplY, score, cv::TM_SQDIFF);
        double best = 0;
        cv::Point at;
        cv::minMaxLoc(score, &best, nullptr, &at);
        ASSERT_LE(best, 2.0) << "the template is a box of the frame (float sums)";
        constexpr int pad = 4;
        const cv::Rect wide(at.x - pad, at.y - pad, b.tmpl.cols + 2 * pad, b.tmpl.rows + 2 * pad);
        ASSERT_EQ(wide & cv::Rect(0, 0, kSide, kSide), wide);
        const cv::Mat srcBgr = dstBgr(wide).clone();
        cv::Mat mask255(wide.size(), CV_8U, cv::Scalar(0));
        mask255(cv::Rect(pad, pad, b.tmpl.cols, b.tmpl.rows)).setTo(255, b.mask == 128);
        cv::dilate(mask255, mask255, cv::Mat(), cv::Point(-1, -1), 3);
        const cv::Rect bound = cv::boundingRect(mask255);
        ASSERT_GT(bound.area(), 0);
        const cv::Point centre(b.x - pad + bound.x + bound.width / 2, b.y - pad + bound.y + bound.height / 2);
        cv::seamlessClone(srcBgr, dstBgr, mask255, centre, out, cv::NORMAL_CLONE);
        // Both results in OpenCV's colour domain: the frame's YUYV to BGR
        // (limited range) and back to full-range luma, which stretches
        // luma differences by 255 / 219; the change each clone made to the box.
        const cv::Rect r(b.x, b.y, b.tmpl.cols, b.tmpl.rows);
        auto lumaOf = [&](const cv::Mat& bgr) {
            cv::Mat ycc, y;
            cv::cvtColor(bgr(r), ycc, cv::COLOR_BGR2YCrCb);
            cv::extractChannel(ycc, y, 0);
            return y;
        };
        cv::Mat afterBgr;
        cv::cvtColor(b.after, afterBgr, cv::COLOR_YUV2BGR_YUYV);
        cv::Mat ours16, cv16;
        cv::subtract(lumaOf(afterBgr), lumaOf(dstBgr), ours16, cv::noArray(), CV_16S);
        cv::subtract(lumaOf(out), lumaOf(dstBgr), cv16, cv::noArray(), CV_16S);
        const double mad = cv::mean(cv::abs(ours16 - cv16))[0] * 219.0 / 255.0;
        EXPECT_LE(mad, 4.0);
    }
}

TEST(AFSBlemishRemovalEntry, ChecksAndCodes)
{
    Scene scene(cheekSpots(), false);
    AFSContext* c = scene.ctx.c;
    FRImg& f = scene.frame.img;
    EXPECT_EQ(AFS_Deblemish(c, nullptr, &f, nullptr, nullptr), -100);
    EXPECT_EQ(AFS_Deblemish(nullptr, &f, &f, nullptr, nullptr), -101);
    EXPECT_EQ(AFS_Deblemish(c, &f, nullptr, nullptr, nullptr), -100);
    Frame smaller(kSide - 4, kSide);
    EXPECT_EQ(AFS_Deblemish(c, &f, &smaller.img, nullptr, nullptr), -102);
    Frame other(kSide, kSide, AFS_FMT_NV12);
    EXPECT_EQ(AFS_Deblemish(c, &f, &other.img, nullptr, nullptr), -101);
    {
        // A grey frame has no luma sampling for blemish removal: -101.
        Scene grey(cheekSpots(), false);
        Frame g(kSide, kSide, AFS_FMT_GREY);
        ASSERT_EQ(AFS_ResetFacesInImage(grey.ctx.c, &g.img, grey.faces.get()), 0);
        FRImg m{};
        m.width = m.height = m.chunky.pitch = kSide / 4;
        m.chunky.data = grey.mask.data();
        ASSERT_EQ(AFS_SkinMaskSet(grey.ctx.c, &m), 0);
        EXPECT_EQ(AFS_Deblemish(grey.ctx.c, &g.img, &g.img, nullptr, nullptr), -101);
    }
    {
        Scene noPoints(cheekSpots(), false, 0);
        noPoints.faces.withPoints = false;
        ASSERT_EQ(AFS_ResetFacesInImage(noPoints.ctx.c, &noPoints.frame.img, noPoints.faces.get()), 0);
        FRImg m{};
        m.width = m.height = m.chunky.pitch = kSide / 4;
        m.chunky.data = noPoints.mask.data();
        ASSERT_EQ(AFS_SkinMaskSet(noPoints.ctx.c, &m), 0);
        EXPECT_EQ(AFS_Deblemish(noPoints.ctx.c, &noPoints.frame.img, &noPoints.frame.img, nullptr, nullptr), -1301);
    }
    {
        Scene odd(cheekSpots(), false, 24);
        EXPECT_EQ(AFS_Deblemish(odd.ctx.c, &odd.frame.img, &odd.frame.img, nullptr, nullptr), -1302);
    }
    {
        // An eye's side point outside the working area: -701, the frame as it was.
        Scene edge(cheekSpots(), false);
        edge.faces.points[0][39] = {300, 150};
        edge.faces.points[0][45] = {360, 150};
        ASSERT_EQ(AFS_ResetFacesInImage(edge.ctx.c, &edge.frame.img, edge.faces.get()), 0);
        FRImg m{};
        m.width = m.height = m.chunky.pitch = kSide / 4;
        m.chunky.data = edge.mask.data();
        ASSERT_EQ(AFS_SkinMaskSet(edge.ctx.c, &m), 0);
        const std::vector<uint8_t> before = edge.bytes();
        EXPECT_EQ(AFS_Deblemish(edge.ctx.c, &edge.frame.img, &edge.frame.img, nullptr, nullptr), -701);
        EXPECT_EQ(edge.bytes(), before);
    }
}

TEST(AFSBlemishRemovalEntry, SmallFacesAndEmptySkinAreLeftAlone)
{
    struct Case
    {
        const char* name;
        FRRect face;
        bool skin;
    };
    const Case cases[] = {{"a 150 x 150 face", {325, 325, 475, 475}, true},
                          {"no skin under the face", kFace, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Scene scene(cheekSpots(), false);
        scene.faces.rects[0] = k.face;
        ASSERT_EQ(AFS_ResetFacesInImage(scene.ctx.c, &scene.frame.img, scene.faces.get()), 0);
        if (!k.skin)
            std::fill(scene.mask.begin(), scene.mask.end(), 0);
        FRImg m{};
        m.width = m.height = m.chunky.pitch = kSide / 4;
        m.chunky.data = scene.mask.data();
        ASSERT_EQ(AFS_SkinMaskSet(scene.ctx.c, &m), 0);
        const std::vector<uint8_t> before = scene.bytes();
        EXPECT_EQ(AFS_Deblemish(scene.ctx.c, &scene.frame.img, &scene.frame.img, nullptr, nullptr), 0);
        EXPECT_EQ(scene.bytes(), before);
    }
}

TEST(AFSBlemishRemovalEntry, OtherLayoutsLoseTheirSpotsToo)
{
    const uint32_t formats[] = {AFS_FMT_UYVY, AFS_FMT_Y1VY0U, AFS_FMT_I420, AFS_FMT_NV12, AFS_FMT_NV21,
                                AFS_FMT_YUV422P, AFS_FMT_YUV422SP, AFS_FMT_YUV444P};
    for (const uint32_t f : formats) {
        SCOPED_TRACE(f);
        Scene scene(cheekSpots(), false, 95, f);
        std::vector<double> before;
        for (const Spot& s : cheekSpots())
            before.push_back(contrast(&scene.interior, s));
        ASSERT_EQ(AFS_Deblemish(scene.ctx.c, &scene.frame.img, &scene.frame.img, nullptr, nullptr), 0);
        int faded = 0;
        for (size_t i = 0; i < before.size(); ++i)
            faded += contrast(&scene.interior, cheekSpots()[i]) <= 0.3 * before[i];
        EXPECT_EQ(faded, int(before.size()));
    }
}

TEST(AFSBlemishRemovalEntry, TwoFacesEachTakeTheirPartOfTheMask)
{
    // The second face is small and left alone; the first loses its spots
    // through its own part of the all-faces mask.
    Scene scene(cheekSpots(), false);
    scene.faces.add(FRRect{20, 20, 120, 120}, 0, 95);
    scene.faces.points[1] = landmarks(false);
    ASSERT_EQ(AFS_ResetFacesInImage(scene.ctx.c, &scene.frame.img, scene.faces.get()), 0);
    FRImg m{};
    m.width = m.height = m.chunky.pitch = kSide / 4;
    m.chunky.data = scene.mask.data();
    ASSERT_EQ(AFS_SkinMaskSet(scene.ctx.c, &m), 0);
    std::vector<double> before;
    for (const Spot& s : cheekSpots())
        before.push_back(contrast(&scene.interior, s));
    ASSERT_EQ(AFS_Deblemish(scene.ctx.c, &scene.frame.img, &scene.frame.img, nullptr, nullptr), 0);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_LE(contrast(&scene.interior, cheekSpots()[i]), 0.3 * before[i]) << i;
}

TEST(AFSBlemishRemovalEntry, KeyPointsAndScale)
{
    // The 16-point set from the 95-point one in the reduced layout's order
    // gives the same key points; the nose is mid(67, 70) rounded up.
    const std::vector<__tag_point> full = landmarks(true);
    __tag_point k95[16], k16[16];
    ASSERT_TRUE(FRBlemishKeyPoints(FRPointSet{const_cast<__tag_point*>(full.data()), 95}, k95));
    EXPECT_EQ(k95[12].x, 400);
    EXPECT_EQ(k95[12].y, 431);   // (430 + 431 + 1) / 2
    const int order[16] = {39, 19, 24, 45, 51, 29, 34, 57, 75, 78, 81, 84, 3, 15, 9, 67};
    std::vector<__tag_point> reduced(16);
    for (int i = 0; i < 16; ++i)
        reduced[i] = full[order[i]];
    reduced[15] = k95[12];
    ASSERT_TRUE(FRBlemishKeyPoints(FRPointSet{reduced.data(), 16}, k16));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(k16[i].x, k95[i].x) << i;
        EXPECT_EQ(k16[i].y, k95[i].y) << i;
    }
    EXPECT_FALSE(FRBlemishKeyPoints(FRPointSet{reduced.data(), 24}, k16));

    // Scale: 600 wide gives 131072; 200 x 310 takes the width.
    FRImg img{};
    ASSERT_EQ(FRImgCreate(nullptr, &img, FR_FMT_YUYV, 1600, 1600), 0);
    std::vector<uint8_t> mask(400 * 400, 255);
    const FRMask fm{mask.data(), 400, 400, 400, FRRect{0, 0, 400, 400}};
    struct Case
    {
        FRRect face;
        int scale;
    };
    const Case cases[] = {{{400, 400, 1000, 1000}, 131072}, {{400, 400, 600, 710}, 200 * 65536 / 300},
                          {{400, 400, 600, 600}, 65536}, {{400, 400, 550, 550}, 0}};
    for (const Case& c : cases) {
        FRBlemishMask out{};
        EXPECT_EQ(FRCreateBlemishMask(nullptr, &img, &fm, &c.face, nullptr, 1, &out), 0);
        EXPECT_EQ(out.scale, c.scale);
        FRReleaseBlemishMask(nullptr, &out);
    }
    FRBlemishMask out{};
    EXPECT_EQ(FRCreateBlemishMask(nullptr, &img, &fm, &cases[0].face, nullptr, 0, &out), -2);
    // A face mask wider than the image gives a factor of 0: -2.
    std::vector<uint8_t> wide(2000 * 4, 255);
    const FRMask wm{wide.data(), 2000, 2000, 4, FRRect{0, 0, 2000, 4}};
    EXPECT_EQ(FRCreateBlemishMask(nullptr, &img, &wm, &cases[0].face, nullptr, 1, &out), -2);
    EXPECT_EQ(out.mask, nullptr);
    FRImgRelease(nullptr, &img);
}

TEST(AFSBlemishRemovalEntry, ExhaustedMemoryLosesNothing)
{
    for (int refuse = 0; refuse < 40; refuse += 3) {
        Scene scene(cheekSpots(), false);
        const std::vector<uint8_t> before = scene.bytes();
        static int budget;
        budget = refuse;
        FRJMemSetAllocGate([](uint64_t) { return budget-- > 0; });
        const long code = AFS_Deblemish(scene.ctx.c, &scene.frame.img, &scene.frame.img, nullptr, nullptr);
        FRJMemSetAllocGate(nullptr);
        EXPECT_TRUE(code == 0 || code == -201) << refuse << ": " << code;
        if (code == -201 && refuse < 10) {
            EXPECT_EQ(scene.bytes(), before) << refuse;
        }
    }
}

} // namespace
