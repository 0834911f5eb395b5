// The skin extractor's video mode over sequences of synthetic YUYV frames:
// still faces keep their mask exactly, moving faces keep their slot, the
// codes and the slot clearing, the caller's or the handle's output mask,
// the paste and the final resize; the band cut, the trimaps and the
// previous-mask helpers of the video matting; and the mask built from a
// face's outline landmarks with its skin-colour attenuation.
#include "face/matting/ASEHandle.h"
#include "face/matting/ASESkinExtract.h"
#include "face/matting/FMColorCvt.h"
#include "face/matting/FMImgZoom.h"
#include "face/matting/FMOutlineMask.h"
#include "face/matting/FMRegionStat.h"
#include "face/matting/FMSkinLUT.h"
#include "face/matting/FMVideoMatting.h"
#include "ase_synthetic.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace ase_test;

using ImgPtr = std::unique_ptr<FMMyImg, void (*)(FMMyImg*)>;
// The unique_ptr frees the image through FM_ReleaseImg, with the same null first argument it was
// created with. The release takes a pointer to a pointer, so the deleter passes the address of its
// own parameter.
ImgPtr makeImg(int w, int h, int depth = 8, int channels = 1)
{
    return ImgPtr(FM_CreateImg(nullptr, w, h, depth, channels), [](FMMyImg* i) { FM_ReleaseImg(nullptr, &i); });
}
// Wraps the image's memory without copying, so writes through the view change the image and the
// view must not outlive it. Passing the step lets OpenCV skip the row padding. The two overloads
// below do the same with the masks' pitch.
cv::Mat view(const FMMyImg* m) { return cv::Mat(m->height, m->width, CV_8U, m->data, size_t(m->step)); }
cv::Mat view(const FMMask& m) { return cv::Mat(m.height, m.width, CV_8U, m.data, size_t(m.pitch)); }
cv::Mat view(const FMRectMask& m) { return cv::Mat(m.height, m.width, CV_8U, m.data, size_t(m.pitch)); }

// A face list of several faces with their own point sets.
struct Faces
{
    // rects, orientations and points run in parallel, one entry per face; add() keeps them the
    // same length.
    std::vector<FRRect> rects;
    std::vector<int32_t> orientations;
    std::vector<std::vector<__tag_point>> points;
    // Rebuilt by get() from points, since the entries hold raw pointers into the inner vectors and
    // go stale when a face is added or the object is copied.
    std::vector<FRPointSet> sets;
    FRFaceInfo info{};
    void add(FRRect r, std::vector<__tag_point> p = {})
    {
        rects.push_back(r);
        orientations.push_back(0);
        points.push_back(std::move(p));
    }
    // Fills info with pointers into this object's own vectors. The result holds until the next
    // add() or the end of the object. After copying a Faces, call get() on the copy before using
    // its info, which until then still points at the source's vectors.
    const FRFaceInfo* get(bool withPoints = true)
    {
        sets.clear();
        // A face added without landmarks becomes a null pointer with a count of 0, which differs
        // from withPoints being false, where the whole set list is null.
        for (auto& p : points) sets.push_back({p.empty() ? nullptr : p.data(), int64_t(p.size())});
        info = {rects.data(), orientations.data(), withPoints ? sets.data() : nullptr, int32_t(rects.size())};
        return &info;
    }
};

// Right and bottom are one past the last pixel: a box at x 250 with width 140 gives left 250 and
// right 390.
FRRect rectOf(cv::Rect b) { return {b.x, b.y, b.x + b.width, b.y + b.height}; }

// A frame with one or two skin faces (and necks) on the textured background.
cv::Mat twoFaceFrame(int w, int h, const std::vector<cv::Rect>& boxes)
{
    cv::RotatedRect e;
    // The first portrait supplies the background as well as its face, so boxes must hold at least
    // one entry.
    cv::Mat bgr = syntheticPortrait(w, h, boxes[0], &e);
    for (size_t i = 1; i < boxes.size(); ++i) {
        cv::Mat shape;
        const cv::Mat other = syntheticPortrait(w, h, boxes[i], &e, &shape);
        // Only the pixels under the other portrait's shape are copied, so the first face and the
        // background survive; where shapes overlap, the later face wins.
        other.copyTo(bgr, shape);
    }
    return bgr;
}

TEST(AseVideo, StillFaceKeepsABitIdenticalMaskFromTheSecondFrame)
{
    const cv::Rect box(250, 120, 140, 140);
    Yuyv frame(twoFaceFrame(640, 480, {box}));
    for (const bool withPoints : {true, false}) {
        // A new handle for each pass, so the run without landmarks inherits no slots or kept masks
        // from the run with them.
        Handle h;
        Faces faces;
        faces.add(rectOf(box), ninetyFiveOf(box));
        std::vector<std::vector<uint8_t>> outputs;
        // A zeroed mask on a handle's first frame asks the handle to supply the output buffer, at
        // a size it works out itself.
        FMMask mask{};
        for (int f = 0; f < 10; ++f) {
            ASSERT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, faces.get(withPoints), &mask), 0) << f;
            const cv::Mat m = view(mask);
            // The clone is needed twice over: the next frame may rewrite the buffer behind the
            // view, and reshaping to a single row needs pixels without row padding.
            outputs.emplace_back(m.clone().reshape(1, 1));
        }
        // 640 x 480 works at 360 x 270, x scaled by floor(1024 / (640 / 360)) = 576
        // in 1/1024: the face runs from 140 to 219 there, s = 79 / 70.
        EXPECT_EQ(mask.width, int(360 / (79 / 70.0f)));
        // Truncated, not rounded: 270 * 70 / 79 is 239.2, so 239 rows, and 360 * 70 / 79 is 318.9,
        // so 318 columns.
        EXPECT_EQ(mask.height, int(270 / (79 / 70.0f)));
        EXPECT_GT(cv::countNonZero(view(mask)), 300);
        // The age stops at 5 although ten frames have run, while frameCount goes on counting.
        EXPECT_EQ(h.h->slotAge[0], 5);
        EXPECT_EQ(h.h->slotTracked[0], 1);
        EXPECT_EQ(h.h->frameCount, 10);
        if (withPoints) {
            // The comparison starts from the second output because the first frame had no previous
            // mask to blend with and may differ.
            for (int f = 2; f < 10; ++f) EXPECT_EQ(outputs[size_t(f)], outputs[1]) << "frame " << f + 1;
        } else {
            // Without landmarks no face counts as still: the blend still settles
            // near one mask, but is free to move.
            const double diff = cv::norm(cv::Mat(outputs[9]), cv::Mat(outputs[8]), cv::NORM_L1) / 255.0;
            // Dividing the L1 norm by 255 turns it into a number of fully changed pixels, which
            // may reach at most 5 percent of the mask's area.
            EXPECT_LT(diff, 0.05 * cv::countNonZero(cv::Mat(outputs[9])));
        }
    }
}

TEST(AseVideo, MovingFaceKeepsItsSlotBesideAStillOne)
{
    for (const int way : {1, -1}) {   // right and down, then left and up
        Handle h;
        const cv::Rect still(60, 150, 110, 110);
        FMMask mask{};
        for (int f = 0; f < 10; ++f) {
            // The second pass plays the same ten positions backwards: f = 0 gives t = 9, a box at
            // (402, 157), and f = 9 ends at (330, 130).
            const int t = way > 0 ? f : 9 - f;
            // Each step is 8 pixels across and 3 down, about 4.5 and 1.7 in working coordinates,
            // small beside the 120 pixel box.
            const cv::Rect moving(330 + 8 * t, 130 + 3 * t, 120, 120);
            Yuyv frame(twoFaceFrame(640, 480, {still, moving}));
            Faces faces;
            // The still face is listed first on every frame, which is why slot 0 is expected to
            // hold it and slot 1 the moving one.
            faces.add(rectOf(still), ninetyFiveOf(still));
            faces.add(rectOf(moving), ninetyFiveOf(moving));
            ASSERT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, faces.get(), &mask), 0) << f;
            for (int s = 0; s < 2; ++s) {
                ASSERT_EQ(h.h->slotTracked[s], 1) << "frame " << f << " slot " << s;
                // An age that grows without a break shows the slot was matched to its own past; a
                // face taken for a new one would drop back to 1.
                EXPECT_EQ(h.h->slotAge[s], std::min(5, f + 1)) << "frame " << f << " slot " << s;
                ASSERT_NE(h.h->slotRect[s], nullptr);
            }
            // Slot 1 follows the moving face in working coordinates (360 / 640).
            const FRRect& r = *h.h->slotRect[1];
            // The expected value is truncated integer arithmetic, 330 * 360 / 640 = 185, so one
            // pixel of tolerance absorbs a different rounding.
            EXPECT_NEAR(r.left, moving.x * 360 / 640, 1) << f;
            EXPECT_NEAR(r.top, moving.y * 270 / 480, 1) << f;
            EXPECT_NEAR(h.h->slotRect[0]->left, still.x * 360 / 640, 1);
            // Points are compared exactly, so the steps follow the fixed-point order: for x = 400,
            // 400 * 1024 * 360 / 640 = 230400, and / 1024 gives 225. The largest product here
            // stays well within 32 bits.
            EXPECT_EQ(h.h->slotPoints[1][9].x, faces.info.pointSets[1].points[9].x * 1024 * 360 / 640 / 1024);
            // The output follows the moving face: its mass lies around it.
            const cv::Mat out = view(mask);
            // The output has its own size, so frame coordinates are scaled by these factors before
            // they index it.
            const double sx = double(out.cols) / 640, sy = double(out.rows) / 480;
            // The region reaches 30 pixels past the box on both sides, 60 above it and 150 below
            // it.
            const cv::Rect around(int((moving.x - 30) * sx), int((moving.y - 60) * sy), int((moving.width + 60) * sx),
                                  int((moving.height * 2 + 90) * sy));   // the neck below
            // Only the right half is counted. The still box ends at x = 170 and the moving one
            // never starts before 330, so the frame's middle at 320 keeps the still face out of
            // the total.
            const cv::Mat right = out(cv::Rect(out.cols / 2, 0, out.cols - out.cols / 2, out.rows));
            const int inside = cv::countNonZero(out(around & cv::Rect(0, 0, out.cols, out.rows)));
            EXPECT_GT(inside, 0.9 * cv::countNonZero(right)) << f;
        }
    }
}

TEST(AseVideo, CodesAndTheSlotsTheyLeave)
{
    const cv::Rect box(60, 40, 80, 80);
    Yuyv frame(twoFaceFrame(200, 200, {box}));
    // Copies the header only: the pixels stay shared with frame, and just the format differs, so
    // the refusal can come from nothing else.
    FMImg planar = frame.img;
    planar.format = FM_FMT_YUV;
    Faces one;
    one.add(rectOf(box), ninetyFiveOf(box));
    // Copying gives mixed its own rects and points; its info is filled afresh by get() further
    // down.
    Faces mixed = one;
    mixed.add(rectOf(box), sixteenOf(box));
    Faces tooMany;
    tooMany.add(rectOf(box), std::vector<__tag_point>(96, __tag_point{100, 100}));
    Faces noPoints = one;
    noPoints.add(rectOf(box));
    Faces flat;
    // Left equals right, so the box has no width although its height is 80.
    flat.add({60, 40, 60, 120});
    // Both lists below use these arrays and differ only in the count, which pins the limit between
    // 20 and 21 faces.
    std::vector<FRRect> rects(21, rectOf(box));
    std::vector<int32_t> orients(21, 0);
    FRFaceInfo twentyOne{rects.data(), orients.data(), nullptr, 21};
    FRFaceInfo twenty{rects.data(), orients.data(), nullptr, 20};
    // The copy still points at one's orientations and point sets, so one must outlive it. Later
    // calls of one.get() refill a set list of the same length, which leaves its storage in place.
    FRFaceInfo noRects = *one.get();
    noRects.rects = nullptr;

    struct Case
    {
        const char* what;
        const FMImg* img;
        const FRFaceInfo* info;
        bool withMask;
        long code;
    };
    Handle h;
    // Order matters: all rows share one handle, and the last two succeed, so the handle ends with
    // a tracked slot and kept masks for the clearing checks below.
    const Case cases[] = {
        {"no image", nullptr, one.get(), true, -4003},
        {"no rects", &frame.img, &noRects, true, -4003},
        {"no mask", &frame.img, one.get(), false, -4003},
        {"packed YUV refused", &planar, one.get(), true, -4004},
        {"21 faces", &frame.img, &twentyOne, true, -4008},
        {"95 and 16 points", &frame.img, mixed.get(), true, -4002},
        {"96 points", &frame.img, tooMany.get(), true, -4002},
        {"points, then none", &frame.img, noPoints.get(), true, -4002},
        {"a face without width", &frame.img, flat.get(), true, -4000},
        {"twenty faces", &frame.img, &twenty, true, 0},
        {"a good frame", &frame.img, one.get(), true, 0},
    };
    for (const Case& c : cases) {
        // A fresh mask for every row, with the square shape of the 200 x 200 frame, so no row
        // depends on what an earlier one wrote.
        OwnedMask mask(100, 100);
        EXPECT_EQ(ASE_Video_SkinExtract(h.h, c.img, c.info, c.withMask ? &mask.m : nullptr), c.code) << c.what;
    }
    EXPECT_EQ(ASE_Video_SkinExtract(nullptr, &frame.img, one.get(), nullptr), -4003);
    EXPECT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, nullptr, nullptr), -4003);
    // These three make the clearing test meaningful: without something tracked and kept, the null
    // checks after the empty list would pass by themselves.
    ASSERT_EQ(h.h->slotTracked[0], 1);
    ASSERT_NE(h.h->lastMask, nullptr);
    ASSERT_NE(h.h->slotMask[0], nullptr);

    // An empty list clears every slot and kept mask, whatever else is missing.
    FRFaceInfo empty{nullptr, nullptr, nullptr, 0};
    // The mask is null here too, yet the code is -4005 and not the -4003 of a missing mask, so the
    // empty list is dealt with before the mask is checked.
    EXPECT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, &empty, nullptr), -4005);
    for (int s = 0; s < ASE_MAX_FACES; ++s) {
        EXPECT_EQ(h.h->slotTracked[s], 0);
        EXPECT_EQ(h.h->slotRect[s], nullptr);
        EXPECT_EQ(h.h->slotMask[s], nullptr);
        EXPECT_EQ(h.h->slotFaceHist[s], nullptr);
        EXPECT_EQ(h.h->slotAge[s], 0);
    }
    EXPECT_EQ(h.h->lastMask, nullptr);
    EXPECT_EQ(h.h->prevBlendMask, nullptr);
    // The next frame starts without priors and is tracked again.
    OwnedMask mask(100, 100);
    EXPECT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, one.get(), &mask.m), 0);
    // An age of 1 shows that the slot began anew and did not resume from the frames before the
    // clearing.
    EXPECT_EQ(h.h->slotAge[0], 1);
}

// Acceptance: the neck beside the chin does not count against a face,
// whichever way up it is; a mask over nearly the whole crop is no face.
TEST(AseVideo, FacesAreAcceptedByTheirChinSideAndRejectedWhenTheyFillTheCrop)
{
    const cv::Rect box(150, 100, 100, 100);
    const cv::Mat upright = twoFaceFrame(400, 400, {box});
    for (int o : {0, 180}) {
        cv::Mat bgr = upright.clone();
        FRRect r = rectOf(box);
        if (o == 180) {
            cv::rotate(upright, bgr, cv::ROTATE_180);
            // A half turn swaps and mirrors the edges: top 100 and bottom 200 become 200 and 300,
            // while left 150 and right 250 map onto themselves because the box is centred across
            // the frame.
            r = {400 - r.right, 400 - r.bottom, 400 - r.left, 400 - r.top};
        }
        Yuyv frame(bgr);
        Faces faces;
        faces.add(r);
        // add() stores orientation 0, so the turned face's value is written over it before get()
        // is called.
        faces.orientations[0] = o;
        Handle h;
        OwnedMask mask(200, 200);
        ASSERT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, faces.get(), &mask.m), 0);
        EXPECT_EQ(h.h->slotTracked[0], 1) << "orientation " << o;
        EXPECT_GT(cv::countNonZero(mask.mat()), 500) << "orientation " << o;
    }
    // All skin: the cut takes the whole crop, so the face is dropped and
    // nothing is kept for the next frame.
    cv::Mat skin(400, 400, CV_8UC3);
    // A fixed seed makes the noise, and with it the cut, the same on every run. The upper bounds
    // are exclusive, so blue runs from 95 to 114.
    cv::RNG rng(3);
    rng.fill(skin, cv::RNG::UNIFORM, cv::Scalar(95, 130, 190), cv::Scalar(115, 150, 215));
    Yuyv frame(skin);
    Faces faces;
    faces.add(rectOf(box));
    Handle h;
    OwnedMask mask(200, 200);
    // Dropping a face is a normal outcome and still returns 0; callers learn of it from the slot
    // and the empty mask, not from the code.
    ASSERT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, faces.get(), &mask.m), 0);
    EXPECT_EQ(h.h->slotTracked[0], 0);
    EXPECT_EQ(h.h->lastMask, nullptr);
    EXPECT_EQ(h.h->slotRect[0], nullptr);
    EXPECT_EQ(cv::countNonZero(mask.mat()), 0);
}

TEST(AseVideo, TheCallersMaskOnTheFirstFrameIsAlwaysWrittenInPlace)
{
    const cv::Rect box(100, 60, 100, 100);
    Yuyv frame(twoFaceFrame(400, 300, {box}));
    Faces one;
    one.add(rectOf(box));
    Handle h;
    // 100 x 50 is 2:1 while the frame is 4:3; the 200 x 150 mask accepted below has the frame's
    // proportions.
    OwnedMask wrong(100, 50);
    EXPECT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, one.get(), &wrong.m), -4009);
    EXPECT_EQ(h.h->videoStarted, 0) << "a refused first frame starts nothing";
    OwnedMask mask(200, 150);
    for (int f = 0; f < 4; ++f) {
        ASSERT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, one.get(), &mask.m), 0);
        // The pointer must come back unchanged, and ownMask must stay without data: the handle
        // neither swaps the caller's buffer nor allocates one beside it.
        EXPECT_EQ(mask.m.data, mask.bytes.data());
        EXPECT_EQ(mask.m.width, 200);
        EXPECT_EQ(h.h->ownMask->data, nullptr);
    }
    EXPECT_EQ(h.h->maskGiven, 1);
    // Row padding is never written; the face is there.
    EXPECT_GT(cv::countNonZero(mask.mat()), 200);
    // The caller's memory must stay there on later frames.
    FMMask none{};
    // On a first frame an empty mask means that the handle provides one. Once the caller has given
    // memory, the same empty mask is an error.
    EXPECT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, one.get(), &none), -4003);
}

TEST(AseVideo, LandmarkModeBuildsTheMaskFromTheOutline)
{
    const cv::Rect box(250, 120, 140, 140);
    cv::RotatedRect ellipse;
    cv::Mat skin;
    const cv::Mat bgr = syntheticPortrait(640, 480, box, &ellipse, &skin);
    Yuyv frame(bgr);
    Handle h;
    // The mode is set straight on the handle before its first frame, so no mask made the other way
    // can influence the result.
    h.h->landmarkMode = 1;
    Faces faces;
    faces.add(rectOf(box), ninetyFiveOf(box));
    FMMask mask{};
    ASSERT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, faces.get(), &mask), 0);
    cv::Mat full;
    // The output is smaller than the frame, so it is brought up to the size of the skin truth.
    // Nearest neighbour introduces no new grey values before the threshold at 127.
    cv::resize(view(mask), full, skin.size(), 0, 0, cv::INTER_NEAREST);
    const cv::Mat on = full > 127;
    EXPECT_GT(cv::countNonZero(on & skin), 0.5 * cv::countNonZero(on)) << "the mask lies on the skin";
    Faces sixteen;
    sixteen.add(rectOf(box), sixteenOf(box));
    // In this mode a 16-point face is refused, since the outline is taken from the 95-point set.
    EXPECT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, sixteen.get(), &mask), -4002);
}

TEST(AseVideo, FailuresPartWayLeaveNothingBehind)
{
    // Run under the leak checker: a face that fails after a tracked frame,
    // a self-sized mask made again on every frame, and a release after it.
    const cv::Rect box(100, 60, 100, 100);
    Yuyv frame(twoFaceFrame(400, 300, {box}));
    Handle h;
    Faces good;
    good.add(rectOf(box), ninetyFiveOf(box));
    Faces bad = good;
    // The second box has no width but carries 95 points like the first, so the call passes the
    // point-count check and fails on the box itself.
    bad.add({300, 60, 300, 160}, ninetyFiveOf(box));
    FMMask mask{};
    ASSERT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, good.get(), &mask), 0);
    EXPECT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, bad.get(), &mask), -4000);
    // The same handle must accept a good frame straight after the failure.
    ASSERT_EQ(ASE_Video_SkinExtract(h.h, &frame.img, good.get(), &mask), 0);
    EXPECT_EQ(mask.data, h.h->ownMask->data);
}

TEST(AseVideo, TwoHandlesOnTwoThreadsGiveTheSequentialMasks)
{
    const cv::Rect a(100, 60, 100, 100), b(90, 50, 120, 120);
    Yuyv frame(twoFaceFrame(400, 300, {a}));
    // Each run owns its handle, faces and mask; only the frame is shared between threads. A failed
    // call returns early and leaves out empty, which the checks below pick up.
    auto run = [&](cv::Rect box, std::vector<uint8_t>* out) {
        Handle h;
        Faces faces;
        faces.add(rectOf(box), ninetyFiveOf(box));
        FMMask mask{};
        for (int f = 0; f < 4; ++f)
            if (ASE_Video_SkinExtract(h.h, &frame.img, faces.get(), &mask) != 0) return;
        // The buffer belongs to the handle, which ends with this lambda. The clone also drops any
        // row padding, so the range from datastart to dataend holds pixels only.
        const cv::Mat m = view(mask).clone();
        out->assign(m.datastart, m.dataend);
    };
    std::vector<uint8_t> seqA, seqB, parA, parB;
    run(a, &seqA);
    run(b, &seqB);
    // Without these checks, runs that all failed would compare equal as empty vectors and the test
    // would pass.
    ASSERT_FALSE(seqA.empty());
    ASSERT_FALSE(seqB.empty());
    std::thread ta([&] { run(a, &parA); });
    std::thread tb([&] { run(b, &parB); });
    // Both joins come before the comparison, since the threads write parA and parB without any
    // lock.
    ta.join();
    tb.join();
    EXPECT_EQ(parA, seqA);
    EXPECT_EQ(parB, seqB);
}

TEST(AseVideo, PasteAndResizeByTheirSteps)
{
    auto face = makeImg(10, 10);
    // Every source byte encodes its own position, so 43 in the output can only have come from row
    // 4, column 3.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) face->rows[y][x] = uint8_t(10 * y + x);
    std::vector<uint8_t> bytes(24 * 20, 7);
    // Rows are 24 bytes apart but only 20 wide, leaving four padding bytes per row to watch.
    FMRectMask dst{bytes.data(), 24, 20, 20, {}};
    struct Case
    {
        FRRect rect;
        int x, y, expect;   // one destination byte
    };
    // Sampling takes the source position at the centre of a destination pixel. For the doubled
    // face, column 5 gives (5 * 128 + 128) >> 8 = 3, so row 3, column 3 reads 33. At (19, 19) the
    // offset into the rectangle is 4 both ways, which reads 44.
    const Case cases[] = {
        {{0, 0, 10, 10}, 3, 4, 43},     // one to one
        {{0, 0, 20, 20}, 5, 6, 33},     // doubled: row (6 * 128 + 128) >> 8 = 3, column 3
        {{15, 15, 25, 25}, 19, 19, 44}, // runs past the edge: stops there
        {{5, 5, 5, 15}, 5, 5, 7},       // no width: nothing pasted
    };
    for (const Case& c : cases) {
        // The refill matters because the paste keeps the larger value: a byte left over from an
        // earlier case could hide a wrong smaller one.
        std::fill(bytes.begin(), bytes.end(), 7);
        EXPECT_EQ(ASE_PasteFaceMask(face.get(), &c.rect, &dst), 0);
        EXPECT_EQ(bytes[size_t(c.y) * 24 + size_t(c.x)], c.expect) << c.rect.left << "," << c.rect.right;
        for (int y = 0; y < 20; ++y)
            for (int x = 20; x < 24; ++x) ASSERT_EQ(bytes[size_t(y) * 24 + x], 7) << "padding untouched";
    }
    // 200 lies above the source's largest value, 99, so a paste that simply overwrote would show
    // at once.
    std::fill(bytes.begin(), bytes.end(), 200);
    const FRRect whole{0, 0, 10, 10};
    ASE_PasteFaceMask(face.get(), &whole, &dst);
    EXPECT_EQ(bytes[0], 200) << "the paste keeps the larger value";
    EXPECT_EQ(ASE_PasteFaceMask(nullptr, &whole, &dst), -4003);
    EXPECT_EQ(ASE_PasteFaceMask(face.get(), nullptr, &dst), -4003);

    // The resize leaves what maps onto the source's last row or column.
    std::vector<uint8_t> src(8 * 6, 255), out(8 * 6, 0);
    // The output starts at 0 and the source is all 255, so bytes the resize skips are
    // recognisable. The result starts at -1, so a 0 afterwards proves that it was set.
    ASEResizeItem item{out.data(), 8, 0, 0, 8, 6, src.data(), 8, 6, 8, 1.0f, -1};
    _ResizeGraySimple_Thread(&item);
    EXPECT_EQ(item.result, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(out[size_t(y) * 8 + x], (y < 5 && x < 7) ? 255 : 0) << x << "," << y;
}

TEST(AseVideo, ProcessFacesChecksItsArguments)
{
    Handle h;
    Yuyv frame(twoFaceFrame(200, 200, {cv::Rect(60, 40, 80, 80)}));
    Faces one;
    one.add({60, 40, 140, 120});
    FMRectMask* none[1] = {nullptr};
    EXPECT_EQ(ASE_ProcessFaces(nullptr, h.h, one.get(), nullptr, 0, 0, none), -4002);
    EXPECT_EQ(ASE_ProcessFaces(nullptr, nullptr, one.get(), &frame.img, 0, 0, none), -4002);
    // The range runs from index 1 to 0 and is empty, so the missing output mask is never looked at
    // and the call succeeds.
    EXPECT_EQ(ASE_ProcessFaces(nullptr, h.h, one.get(), &frame.img, 1, 0, none), 0);
    // From 0 to 0 means one face, as the last index is included, and that face's null output gives
    // the error.
    EXPECT_EQ(ASE_ProcessFaces(nullptr, h.h, one.get(), &frame.img, 0, 0, none), -4003);
    ASEFaceItem item{h.h, one.get(), none, &frame.img, 0, 0, 1};
    EXPECT_EQ(_DealFace_Thread(&item), -4003);
    // The worker returns its code and also stores it in the item, where whoever started the thread
    // can read it.
    EXPECT_EQ(item.result, -4003);
}

// --- The band cut and its trimaps.

TEST(FmVideoMatting, BandsMarkTheEdgesAndTheBoundary)
{
    auto m = makeImg(20, 16);
    cv::Mat v = view(m.get());
    v.setTo(0);
    v(cv::Rect(0, 0, 10, 10)).setTo(255);   // touches the top and left edges
    // The band is written in place, so the input is saved first; the expected marks must come from
    // the mask as it was before the call.
    cv::Mat input = v.clone();
    ASSERT_EQ(FM__BandWidth3(nullptr, m.get()), 0);
    // Brute force: the marks written out from their rules.
    cv::Mat expect = input.clone();
    // A set pixel on the top edge marks itself and the four rows below it, whether or not it
    // borders on background. The next loop does the same for the left edge.
    for (int x = 0; x < 20; ++x)
        if (input.at<uint8_t>(0, x) == 255)
            for (int y = 0; y < 5; ++y) expect.at<uint8_t>(y, x) = 128;
    for (int y = 0; y < 16; ++y)
        if (input.at<uint8_t>(y, 0) == 255)
            for (int x = 0; x < 5; ++x) expect.at<uint8_t>(y, x) = 128;
    for (int y = 1; y < 15; ++y)
        for (int x = 1; x < 19; ++x) {
            // Reads the saved input and not expect, because marks already written there would make
            // their neighbours look like boundary pixels.
            auto at = [&](int xx, int yy) { return input.at<uint8_t>(yy, xx) == 255; };
            if (!at(x, y) || (at(x - 1, y) && at(x + 1, y) && at(x, y - 1) && at(x, y + 1))) continue;
            // A boundary pixel marks a cross with arms of 4, clipped to the image. At (9, 5) the
            // right neighbour is unset, so columns 5 to 13 of row 5 become 128.
            for (int k = std::max(0, x - 4); k <= std::min(19, x + 4); ++k) expect.at<uint8_t>(y, k) = 128;
            for (int k = std::max(0, y - 4); k <= std::min(15, y + 4); ++k) expect.at<uint8_t>(k, x) = 128;
        }
    EXPECT_EQ(cv::norm(v, expect, cv::NORM_INF), 0);
    EXPECT_EQ(v.at<uint8_t>(4, 6), 128) << "rows 0..4 under a top-edge pixel are undecided";

    // Five pixels is the smallest side accepted here; a width of 4 is refused.
    auto five = makeImg(5, 5), narrow = makeImg(4, 5);
    view(five.get()).setTo(255);
    EXPECT_EQ(FM__BandWidth3(nullptr, five.get()), 0);
    EXPECT_EQ(FM__BandWidth3(nullptr, narrow.get()), -4002);
    EXPECT_EQ(FM__BandWidth3(nullptr, nullptr), -4003);

    // Arm n: with 4 it is the same band away from the sides.
    auto a = makeImg(30, 30), b = makeImg(30, 30);
    view(a.get()).setTo(0);
    // The disc covers columns 7 to 23 and rows 4 to 20, so it touches no edge and the edge rules
    // of the fixed band play no part in the comparison.
    cv::circle(view(a.get()), cv::Point(15, 12), 8, 255, cv::FILLED);
    view(a.get()).copyTo(view(b.get()));
    ASSERT_EQ(FM__BandWidth3(nullptr, a.get()), 0);
    ASSERT_EQ(FM__BandWidth2(nullptr, b.get(), 4), 0);
    EXPECT_EQ(cv::norm(view(a.get()), view(b.get()), cv::NORM_INF), 0);
    // An arm as long as the image's side does not fit and is refused.
    EXPECT_EQ(FM__BandWidth2(nullptr, b.get(), 30), -4002);

    // The distance band: 255 deep inside, 128 near the boundary, 0 far out.
    auto d = makeImg(40, 40);
    view(d.get()).setTo(0);
    cv::circle(view(d.get()), cv::Point(20, 20), 12, 255, cv::FILLED);
    ASSERT_EQ(FM__BandWidth(nullptr, d.get(), 3), 0);
    EXPECT_EQ(view(d.get()).at<uint8_t>(20, 20), 255);
    // Column 32 is the rim of the disc, 20 + 12, and so inside the band; column 37 lies five
    // pixels outside it, beyond the width of 3.
    EXPECT_EQ(view(d.get()).at<uint8_t>(20, 32), 128);
    EXPECT_EQ(view(d.get()).at<uint8_t>(20, 37), 0);
}

// A YUYV crop: skin on the left half, blue on the right.
struct TwoTone
{
    cv::Mat bgr;
    std::unique_ptr<Yuyv> yuyv;
    TwoTone(int w, int h)
    {
        // Scalars are in BGR order. In the 40-wide crops used here the edge falls at column 20, an
        // even one, so no YUYV pixel pair shares its chroma across the two colours.
        bgr = cv::Mat(h, w, CV_8UC3, cv::Scalar(200, 120, 40));
        bgr(cv::Rect(0, 0, w / 2, h)).setTo(cv::Scalar(110, 140, 200));
        yuyv = std::make_unique<Yuyv>(bgr);
    }
};

// Counts the crop's colours separately under labels 255 and 0. The call allocates both tables, and
// the caller must release them with std::free.
FMHistPair histogramsOf(const FMImg& img, const cv::Mat& labels, int bins)
{
    auto l = makeImg(labels.cols, labels.rows);
    labels.copyTo(view(l.get()));
    FMHistPair p{bins, 0, 0, nullptr, nullptr};
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(FM_GetHistgram(nullptr, &img, l.get(), 255, 0, &p), 0);
    return p;
}

TEST(FmVideoMatting, BandCutFollowsTheColourEdge)
{
    TwoTone t(40, 30);
    cv::Mat truth = cv::Mat::zeros(30, 40, CV_8U);
    truth(cv::Rect(0, 0, 20, 30)).setTo(255);
    FMHistPair pair = histogramsOf(t.yuyv->img, truth, 32);
    auto trimap = makeImg(40, 30), out = makeImg(40, 30);
    view(trimap.get()).setTo(0);
    // Columns 0 to 13 are sure face, 14 to 27 undecided and 28 to 39 sure background, so only the
    // colours can place the edge at 20.
    view(trimap.get())(cv::Rect(0, 0, 14, 30)).setTo(255);
    view(trimap.get())(cv::Rect(14, 0, 14, 30)).setTo(128);   // the edge at 20 inside the band
    ASSERT_EQ(FM_Grabcuts_video(nullptr, &t.yuyv->img, trimap.get(), &pair, out.get()), 0);
    EXPECT_EQ(cv::norm(view(out.get()), truth, cv::NORM_L1), 0);

    // An undecided pixel alone among sure face whose colour no histogram has
    // gets 15 to either side: nothing ties it, it stays on the face side.
    view(trimap.get()).setTo(255);
    view(trimap.get()).at<uint8_t>(10, 30) = 128;
    // 32 bins for each of three channels make 32768 entries. All of them are zero, so every colour
    // is unknown to both tables; calloc matches the std::free below.
    FMHistPair none{32, 1, 1, static_cast<int32_t*>(std::calloc(32768, 4)), static_cast<int32_t*>(std::calloc(32768, 4))};
    ASSERT_EQ(FM_Grabcuts_video(nullptr, &t.yuyv->img, trimap.get(), &none, out.get()), 0);
    EXPECT_EQ(view(out.get()).at<uint8_t>(10, 30), 255);
    EXPECT_EQ(cv::countNonZero(view(out.get())), 40 * 30);
    std::free(none.histA);
    std::free(none.histB);

    // Without undecided pixels the graph is empty: 255 only where the trimap is.
    view(trimap.get()).setTo(0);
    ASSERT_EQ(FM_Grabcuts_video(nullptr, &t.yuyv->img, trimap.get(), &pair, out.get()), 0);
    EXPECT_EQ(cv::countNonZero(view(out.get())), 0);

    // The copy shares its tables with pair, so they are freed once, through pair, at the end.
    FMHistPair sixteen = pair;
    sixteen.bins = 16;
    EXPECT_EQ(FM_Grabcuts_video(nullptr, &t.yuyv->img, trimap.get(), &sixteen, out.get()), -4002)
        << "the YUYV bins are 32 per channel";
    auto small = makeImg(20, 30);
    EXPECT_EQ(FM_Grabcuts_video(nullptr, &t.yuyv->img, small.get(), &pair, out.get()), -4002);
    EXPECT_EQ(FM_Grabcuts_video(nullptr, &t.yuyv->img, nullptr, &pair, out.get()), -4003);
    FMHistPair empty{32, 0, 0, nullptr, nullptr};
    EXPECT_EQ(FM_Grabcuts_video(nullptr, &t.yuyv->img, trimap.get(), &empty, out.get()), -4003);
    std::free(pair.histA);
    std::free(pair.histB);
}

TEST(FmVideoMatting, PreviousMaskAndStoredColoursGuideTheCut)
{
    cv::RotatedRect ellipse;
    cv::Mat skin;
    const cv::Mat bgr = syntheticPortrait(120, 140, cv::Rect(30, 30, 60, 60), &ellipse, &skin);
    Yuyv crop(bgr);
    FMFaceRec face{{30, 30, 90, 90}, 0, 0, nullptr};
    FMHistPair stored = histogramsOf(crop.img, skin, 32);
    auto previous = makeImg(120, 140), out = makeImg(120, 140), first = makeImg(120, 140);
    skin.copyTo(view(previous.get()));
    // With neither a previous mask nor stored colours, this is the first-frame path, which has to
    // find the face from its box alone.
    ASSERT_EQ(FM_FaceMatting_video(nullptr, &crop.img, &face, nullptr, nullptr, first.get()), 0);
    EXPECT_GT(cv::countNonZero(view(first.get())), 0);
    ASSERT_EQ(FM_FaceMatting_video(nullptr, &crop.img, &face, previous.get(), &stored, out.get()), 0);
    // The cut from the previous mask keeps its inside and decides its band.
    const cv::Mat on = view(out.get()) == 255;
    // Intersection over union punishes both missed skin and spill, so a mask covering the whole
    // crop would not pass.
    const double inter = cv::countNonZero(on & skin), uni = cv::countNonZero(on | skin);
    EXPECT_GT(inter / uni, 0.85);

    FMHistPair wrongBins = stored;
    wrongBins.bins = 16;
    EXPECT_EQ(FM_FaceMatting_video(nullptr, &crop.img, &face, previous.get(), &wrongBins, out.get()), -4002);
    // The previous mask and the stored colours go together: both may be null, as above, but a mask
    // without its histograms is refused.
    EXPECT_EQ(FM_FaceMatting_video(nullptr, &crop.img, &face, previous.get(), nullptr, out.get()), -4003);
    EXPECT_EQ(FM_FaceMatting_video(nullptr, nullptr, &face, nullptr, nullptr, out.get()), -4003);
    // Announces 16 points but gives no array, which is refused, unlike the count of 0 used above.
    FMFaceRec noPoints{{30, 30, 90, 90}, 0, 16, nullptr};
    EXPECT_EQ(FM_FaceMatting_video(nullptr, &crop.img, &noPoints, nullptr, nullptr, out.get()), -4002);
    std::free(stored.histA);
    std::free(stored.histB);
}

TEST(FmVideoMatting, PreviousMaskHelpers)
{
    // The previous mask eroded, then its off-colour pixels dropped.
    TwoTone t(40, 30);
    auto bgr = makeImg(40, 30, 8, 3);
    // The view helpers are for single-channel images, so the three-channel header is built by
    // hand. Its size and type match the source, so copyTo writes into the image's memory instead
    // of allocating.
    t.bgr.copyTo(cv::Mat(30, 40, CV_8UC3, bgr->data, size_t(bgr->step)));
    auto previous = makeImg(40, 30), out = makeImg(40, 30);
    view(previous.get()).setTo(0);
    // The region covers columns 2 to 25 and the skin ends at 19, so columns 20 to 25 have the
    // wrong colour.
    view(previous.get())(cv::Rect(2, 2, 24, 26)).setTo(255);   // spills 6 px onto the blue
    ASSERT_EQ(FM_GetInitRegionByPre(nullptr, bgr.get(), previous.get(), out.get()), 0);
    EXPECT_EQ(view(out.get()).at<uint8_t>(15, 10), 255);
    EXPECT_EQ(view(out.get()).at<uint8_t>(15, 2), 0) << "eroded";
    EXPECT_EQ(view(out.get()).at<uint8_t>(15, 23), 0) << "blue is not the region's colour";
    EXPECT_EQ(FM_GetInitRegionByPre(nullptr, nullptr, previous.get(), out.get()), -4003);

    // A small hole of the current mask that the aligned previous mask covers is filled.
    auto prev = makeImg(60, 60), mask = makeImg(60, 60);
    view(prev.get()).setTo(0);
    view(prev.get())(cv::Rect(10, 10, 30, 30)).setTo(255);
    view(mask.get()).setTo(0);
    view(mask.get())(cv::Rect(14, 12, 30, 30)).setTo(255);   // moved by (4, 2)
    view(mask.get())(cv::Rect(24, 22, 6, 6)).setTo(0);       // a hole
    ASSERT_EQ(FM_ModifyMaskByPreMask(nullptr, prev.get(), mask.get()), 0);
    // All 6 x 6 pixels must be exactly 255. The previous square, moved by (4, 2), covers columns
    // 14 to 43 and rows 12 to 41, which include the whole hole.
    EXPECT_EQ(cv::countNonZero(view(mask.get())(cv::Rect(24, 22, 6, 6)) == 255), 36);
    EXPECT_EQ(FM_ModifyMaskByPreMask(nullptr, nullptr, mask.get()), -4003);

    // The probable mask: the previous mask shifted onto the current box.
    view(mask.get()).setTo(0);
    view(mask.get())(cv::Rect(20, 10, 20, 40)).setTo(255);
    view(prev.get()).setTo(0);
    // Shifting right by the 4.5 between the two centres moves the left side from 10 to about 15.
    // Column 16 is then covered though the current mask starts at 20, while column 2 stays clear.
    view(prev.get())(cv::Rect(10, 10, 30, 40)).setTo(255);   // mean column 24.5, box centre 29
    const FRRect faceRect{20, 10, 40, 50};
    // The returned image belongs to the caller, so it goes straight into an owner that releases
    // it.
    ImgPtr prob(FM__GetProbalMask_byPre(nullptr, &faceRect, prev.get(), mask.get()),
                [](FMMyImg* i) { FM_ReleaseImg(nullptr, &i); });
    ASSERT_TRUE(prob);
    EXPECT_EQ(view(prob.get()).at<uint8_t>(20, 30), 255) << "the mask's own pixels stay";
    EXPECT_EQ(view(prob.get()).at<uint8_t>(20, 16), 255) << "the shifted previous mask fills beside it";
    EXPECT_EQ(view(prob.get()).at<uint8_t>(20, 2), 0);
    EXPECT_EQ(FM__GetProbalMask_byPre(nullptr, nullptr, prev.get(), mask.get()), nullptr);
}

// --- The mask from the outline landmarks.

std::vector<__tag_point> outlineOf(const std::vector<__tag_point>& p95)
{
    std::vector<__tag_point> out;
    // The order matters as well as the choice: consecutive points are joined when the outline is
    // filled, so the list goes down one index range and returns through the other. The eleven
    // entries match the count given in FMFaceRec.
    for (int i : {0, 3, 6, 9, 12, 15, 18, 34, 29, 24, 19}) out.push_back(p95[size_t(i)]);
    return out;
}

struct PackedYuv
{
    FMImg img{};
    // Allocates an image of the source's size and converts into it; the destructor releases it.
    // EXPECT is used because ASSERT cannot appear in a constructor.
    explicit PackedYuv(const Yuyv& src)
    {
        EXPECT_EQ(FM_ImgCreate(nullptr, &img, FM_FMT_YUV, src.img.width, src.img.height), 0);
        EXPECT_EQ(FM_ImgTrans(&src.img, &img), 0);
    }
    ~PackedYuv() { FM_ImgRelease(nullptr, &img); }
};

TEST(FmOutlineMask, GrowsFromTheSureFaceIntoSkin)
{
    const cv::Rect box(40, 40, 80, 80);
    cv::RotatedRect ellipse;
    cv::Mat skin;
    const cv::Mat bgr = syntheticPortrait(160, 200, box, &ellipse, &skin);
    Yuyv crop(bgr);
    std::vector<__tag_point> pts = outlineOf(ninetyFiveOf(box));
    FMFaceRec face{rectOf(box), 0, 11, pts.data()};
    OwnedMask out(160, 200);
    // Describes the memory of out in the form the mask builder takes, so out must stay alive while
    // d is used.
    FMRectMask d{out.m.data, out.m.pitch, 160, 200, {}};
    ASSERT_EQ(FaceMaskFromFaceRect(nullptr, &crop.img, &face, &d), 0);
    const cv::Mat m = view(d);
    // The shrunk outline is sure face, and nothing grows onto the blue background.
    cv::Mat polygon = cv::Mat::zeros(200, 160, CV_8U);
    // The centre is the integer mean of the eleven points, and each point then moves a tenth of
    // the way towards it: an offset of -40 becomes -36.
    int cx = 0, cy = 0;
    for (auto& p : pts) cx += p.x, cy += p.y;
    cx /= 11, cy /= 11;
    std::vector<cv::Point> shrunk;
    for (auto& p : pts) shrunk.emplace_back(int(cx + 0.9 * (p.x - cx)), int(cy + 0.9 * (p.y - cy)));
    cv::fillPoly(polygon, std::vector<std::vector<cv::Point>>{shrunk}, 255);
    // The empty kernel stands for a 3 x 3 one and shaves a pixel off the border, where two polygon
    // fillers may disagree.
    cv::erode(polygon, polygon, cv::Mat());   // away from the rasterisers' edge rules
    EXPECT_EQ(cv::countNonZero(polygon & (m != 255)), 0);
    const cv::Mat on = m > 127;
    // A little spill is tolerated, under 5 percent of the mask, since growth may stop a pixel or
    // so past the skin's edge.
    EXPECT_LT(cv::countNonZero(on & ~skin), 0.05 * cv::countNonZero(on));
    // The result must exceed the shrunk outline; a mask that merely filled the polygon would pass
    // the other checks.
    EXPECT_GT(cv::countNonZero(on), cv::countNonZero(polygon));
}

TEST(FmOutlineMask, CodesAndTheSkinlessCrop)
{
    const cv::Rect box(40, 40, 80, 80);
    std::vector<__tag_point> pts = outlineOf(ninetyFiveOf(box));
    cv::Mat blue(200, 160, CV_8UC3, cv::Scalar(200, 120, 40));
    Yuyv crop(blue);
    OwnedMask out(160, 200);
    FMRectMask d{out.m.data, out.m.pitch, 160, 200, {}};
    FMFaceRec face{rectOf(box), 0, 11, pts.data()};
    EXPECT_EQ(FaceMaskFromFaceRect(nullptr, &crop.img, &face, &d), -1001);
    // The error code does not mean an untouched output: the outline had already been filled when
    // no skin was found.
    EXPECT_EQ(out.mat().at<uint8_t>(80, 80), 255) << "the filled outline stays";
    struct Case
    {
        const char* what;
        FRRect rect;
        int count;
        int w;
        long code;
    };
    // Each row changes one thing from the valid call. The ten-point row still passes eleven points
    // in memory, and the 150-wide mask keeps the real pitch, so only the declared count and width
    // are wrong.
    const Case cases[] = {
        {"a face of zero width", {80, 40, 80, 120}, 11, 160, -4012},
        {"a face of zero height", {40, 80, 120, 80}, 11, 160, -4012},
        {"ten points", rectOf(box), 10, 160, -4002},
        {"a mask of another size", rectOf(box), 11, 150, -4002},
    };
    for (const Case& c : cases) {
        FMFaceRec f{c.rect, 0, c.count, pts.data()};
        FMRectMask m{out.m.data, out.m.pitch, c.w, 200, {}};
        EXPECT_EQ(FaceMaskFromFaceRect(nullptr, &crop.img, &f, &m), c.code) << c.what;
    }
    EXPECT_EQ(FaceMaskFromFaceRect(nullptr, nullptr, &face, &d), -4002);
    EXPECT_EQ(FaceMaskFromFaceRect(nullptr, &crop.img, nullptr, &d), -4002);
}

TEST(FmOutlineMask, AttenuationPullsTowardsTheSkinTable)
{
    cv::Mat bgr(4, 8, CV_8UC3, cv::Scalar(200, 120, 40));          // blue: the table says 0
    bgr(cv::Rect(0, 0, 4, 4)).setTo(cv::Scalar(110, 140, 200));  // skin
    Yuyv yuyv(bgr);
    PackedYuv yuv(yuyv);
    const uint8_t* p = yuv.img.plane[0];
    const int tSkin = FM_SkinLikelihood(p[0], p[1], p[2]);
    // Three bytes per pixel, so this is column 6 of the first row, in the blue half, the pixel
    // whose mask byte is checked below.
    const uint8_t* q = yuv.img.plane[0] + 3 * 6;
    ASSERT_EQ(FM_SkinLikelihood(q[0], q[1], q[2]), 0);
    struct Case
    {
        uint8_t weight;
        int before;
        int blue;   // expected on blue
    };
    // Values above the table's are mixed as (weight * table + (256 - weight) * value) >> 8. On
    // blue the table is 0, so 200 becomes 256 * 200 >> 8 = 200 at weight 0, 128 * 200 >> 8 = 100
    // at 128, and 200 >> 8 = 0 at 255. A value of 0 is not above the table and stays.
    const Case cases[] = {{0, 200, 200}, {255, 200, 200 >> 8}, {128, 200, 100}, {40, 0, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(8 * 4, uint8_t(c.before));
        FMRectMask m{bytes.data(), 8, 8, 4, {}};
        ASSERT_EQ(FaceMask_SkinLutAttenuate(&yuv.img, {0, 0}, {8, 4}, c.weight, &m), 0);
        EXPECT_EQ(bytes[6], c.blue) << int(c.weight);
        const int skinExpect = tSkin < c.before ? (c.weight * tSkin + (256 - c.weight) * c.before) >> 8 : c.before;
        EXPECT_EQ(bytes[1], skinExpect) << int(c.weight) << ": values at or below the table stay";
    }
    std::vector<uint8_t> bytes(8 * 4, 200);
    FMRectMask m{bytes.data(), 8, 8, 4, {}};
    // The rectangle runs far past the right edge and must be clipped at column 8; the last column
    // is still attenuated, to 0.
    ASSERT_EQ(FaceMask_SkinLutAttenuate(&yuv.img, {6, 0}, {100, 2}, 255, &m), 0);
    EXPECT_EQ(bytes[5], 200) << "left of the rectangle";
    EXPECT_EQ(bytes[8 * 2 + 6], 200) << "below the rectangle";
    EXPECT_EQ(bytes[7], 0);
    EXPECT_EQ(FaceMask_SkinLutAttenuate(&yuyv.img, {0, 0}, {8, 4}, 40, &m), -4002) << "packed YUV only";
    // Six columns wide against an image of eight: the mask must match the image's size, even
    // though its memory would be large enough.
    FMRectMask other{bytes.data(), 8, 6, 4, {}};
    EXPECT_EQ(FaceMask_SkinLutAttenuate(&yuv.img, {0, 0}, {8, 4}, 40, &other), -4002);
}

} // namespace
