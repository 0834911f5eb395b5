// The detector end to end through its public interface: real photos
// against OpenCV's own boxes (frontalface_alt, scaleFactor 1.2,
// minNeighbors 3, minSize 20), upright and turned a quarter turn, photos
// without a face, and the interface's argument, size and format cases.

#include "afd_photo_detect.h"
#include "face/detect/AFDEngine.h"
#include "face/detect/AFDModelTables.h"
#include "face/detect/AFDSearch.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The slash is joined to the macro at compile time, so PX_TEST_DATA_DIR must be a string literal.
const std::string kData = PX_TEST_DATA_DIR "/";

using afdtest::toYuyv;

// One reported face, its box in OpenCV's form with right and bottom edges excluded.
struct Found
{
    cv::Rect box;
    int code;
};

struct Detection
{
    // Stays -1 when the engine could not be created, because detectYuyv then returns before any
    // detection.
    int rc = -1;
    std::vector<Found> faces;
};

// Makes and releases an engine for each call, so nothing an engine holds passes from one detection
// to the next. The rows must be packed at the even width, as toYuyv leaves them.
Detection detectYuyv(std::vector<uint8_t>& yuyv, int w, int h, int mode = 2)
{
    Detection d;
    AFDEngine* e = nullptr;
    if (AFD_InitialFaceEngine(nullptr, &e, mode, 32, 32) != AFD_OK)
        return d;
    __tag_IMG_OFFSCREEN img{};
    img.format = IMG_FMT_YUYV;
    img.width = w;
    img.height = h;
    img.plane[0] = yuyv.data();
    img.pitch[0] = 2 * (w & ~1);
    std::vector<FRRect> rects(32);
    std::vector<int32_t> codes(32);
    // Only points into the two vectors, which must outlive the call and hold the 32 faces the
    // engine was created for.
    AFDFaceResult res{rects.data(), 0, codes.data()};
    d.rc = AFD_StillImageFaceDetection(nullptr, e, &img, 1, &res, nullptr, nullptr, nullptr, nullptr);
    // The engine's right and bottom are the last pixels inside, while cv::Rect excludes its second
    // corner, hence the + 1: left 10 and right 29 give a width of 20.
    for (int i = 0; i < res.count; ++i)
        d.faces.push_back({cv::Rect(cv::Point(rects[i].left, rects[i].top),
                                    cv::Point(rects[i].right + 1, rects[i].bottom + 1)),
                           codes[i]});
    AFD_UninitialFaceEngine(nullptr, e);
    return d;
}

// An odd last column is dropped here just as in toYuyv; if the two widths differed, the rows would
// shear.
Detection detect(const cv::Mat& bgr, int mode = 2)
{
    std::vector<uint8_t> yuyv = toYuyv(bgr);
    return detectYuyv(yuyv, bgr.cols & ~1, bgr.rows, mode);
}

// Shared area over joint area, 0 for boxes apart. Two 100 x 100 boxes shifted by 33 pixels share
// 6700 of 13300, about 0.504, which just meets the 0.5 the tests ask for; a shift of 34 does not.
double iou(const cv::Rect& a, const cv::Rect& b)
{
    const double i = (a & b).area();
    return i / (a.area() + b.area() - i);
}

// EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
// value. A missing file therefore still returns an empty picture to the caller.
cv::Mat photo(const std::string& name)
{
    cv::Mat m = cv::imread(kData + name, cv::IMREAD_COLOR);
    EXPECT_FALSE(m.empty()) << name;
    return m;
}

} // namespace

TEST(AFDEngine, PortraitsGiveOneFaceOnOpenCvsBoxInEveryQuarterTurn)
{
    struct Case { const char* name; cv::Rect reference; };
    // The boxes are in upright coordinates; the turned ones are derived from them below.
    const Case cases[] = {{"astronaut.png", {173, 63, 103, 103}}, {"grace_hopper.jpg", {149, 103, 231, 231}}};
    for (const Case& c : cases) {
        const cv::Mat upright = photo(c.name);
        ASSERT_FALSE(upright.empty());
        const int W = upright.cols, H = upright.rows;
        const cv::Rect& r = c.reference;
        struct Turn { int flag; int code; cv::Rect box; };
        // For the 512 x 512 astronaut, clockwise puts the box at x = 512 - 63 - 103 = 346, y =
        // 173, and counter-clockwise at x = 63, y = 512 - 173 - 103 = 236. Width and height swap.
        const Turn turns[] = {
            {-1, 1, r},
            // Turned clockwise the face's top points right (code 3, 270
            // degrees); counter-clockwise it points left (code 2).
            {cv::ROTATE_90_CLOCKWISE, 3, cv::Rect(H - r.y - r.height, r.x, r.height, r.width)},
            {cv::ROTATE_90_COUNTERCLOCKWISE, 2, cv::Rect(r.y, W - r.x - r.width, r.height, r.width)},
        };
        for (const Turn& t : turns) {
            cv::Mat m;
            // ROTATE_90_CLOCKWISE is 0, so the upright case needs a negative flag.
            if (t.flag < 0)
                m = upright.clone();
            else
                cv::rotate(upright, m, t.flag);
            const Detection d = detect(m);
            EXPECT_EQ(d.rc, AFD_OK);
            // Fatal, because the next lines index the first face.
            ASSERT_EQ(d.faces.size(), 1u) << c.name << " turn " << t.flag;
            EXPECT_EQ(d.faces[0].code, t.code) << c.name << " turn " << t.flag;
            EXPECT_GE(iou(d.faces[0].box, t.box), 0.5) << c.name << " turn " << t.flag << ": " << d.faces[0].box;
        }
    }
}

TEST(AFDEngine, PhotosWithoutAHumanFaceGiveNone)
{
    for (const char* name : {"coffee.png", "chelsea.png", "camera.png"}) {
        const Detection d = detect(photo(name));
        // A failed call would leave the list empty too and look like a pass, so the return code is
        // checked as well.
        EXPECT_EQ(d.rc, AFD_OK) << name;
        EXPECT_TRUE(d.faces.empty()) << name << ": " << (d.faces.empty() ? cv::Rect() : d.faces[0].box);
    }
}

TEST(AFDEngine, TwoPortraitsSideBySideAndTheOutputLimit)
{
    const cv::Mat a = photo("astronaut.png"), b = photo("grace_hopper.jpg");
    // The astronaut is 512 rows high, so grey fills the 88 rows beneath it.
    cv::Mat both(600, 1024, CV_8UC3, cv::Scalar(128, 128, 128));
    a.copyTo(both(cv::Rect(0, 0, 512, 512)));
    b.copyTo(both(cv::Rect(512, 0, 512, 600)));
    std::vector<uint8_t> yuyv = toYuyv(both);
    // 0 stands for leaving the limit as created; the setter is called only for 1.
    for (int limit : {0, 1}) {
        AFDEngine* e = nullptr;
        ASSERT_EQ(AFD_InitialFaceEngine(nullptr, &e, 2, 32, 32), AFD_OK);
        if (limit) {
            EXPECT_EQ(AMFPAF_SetFaceOutNumber(e, limit), AFD_OK);
        }
        EXPECT_EQ(AFD_SetFaceOutPriority(e, 2), AFD_OK);   // the largest first: Grace Hopper
        __tag_IMG_OFFSCREEN img{IMG_FMT_YUYV, 1024, 600, {yuyv.data()}, {2048}};
        std::vector<FRRect> rects(32);
        std::vector<int32_t> codes(32);
        AFDFaceResult res{rects.data(), 0, codes.data()};
        EXPECT_EQ(AFD_StillImageFaceDetection(nullptr, e, &img, 1, &res, nullptr, nullptr, nullptr, nullptr), AFD_OK);
        // The second portrait was pasted at column 512, so its reference box moves right by that
        // much.
        const cv::Rect grace(512 + 149, 103, 231, 231), astro(173, 63, 103, 103);
        if (limit == 1) {
            ASSERT_EQ(res.count, 1);
        } else {
            ASSERT_EQ(res.count, 2);
            int hits = 0;
            // The order of the results is left open: a result counts if it overlaps either
            // portrait by half and has the upright code.
            for (int i = 0; i < 2; ++i) {
                const cv::Rect r(cv::Point(rects[i].left, rects[i].top), cv::Point(rects[i].right + 1, rects[i].bottom + 1));
                hits += (iou(r, grace) >= 0.5 || iou(r, astro) >= 0.5) && codes[i] == 1;
            }
            EXPECT_EQ(hits, 2);
        }
        AFD_UninitialFaceEngine(nullptr, e);
    }
}

TEST(AFDEngine, StartScaleAndWorkingSizeOfALargePicture)
{
    // 3000 x 2000 at scale 32: ratio 4.6875, working size 640 x 426, start
    // scale 1.2^16 reached at the odd step 17.
    std::vector<uint8_t> yuyv(size_t(3000) * 2 * 2000, 128);
    AFDEngine* e = nullptr;
    ASSERT_EQ(AFD_InitialFaceEngine(nullptr, &e, 2, 32, 32), AFD_OK);
    // Even grey holds nothing to find, so the run serves only to set the sizes. A row is 3000 x 2
    // = 6000 bytes.
    __tag_IMG_OFFSCREEN img{IMG_FMT_YUYV, 3000, 2000, {yuyv.data()}, {6000}};
    std::vector<FRRect> rects(32);
    std::vector<int32_t> codes(32);
    // The count starts at 7, so reading 0 afterwards shows that the call wrote it.
    AFDFaceResult res{rects.data(), 7, codes.data()};
    EXPECT_EQ(AFD_StillImageFaceDetection(nullptr, e, &img, 1, &res, nullptr, nullptr, nullptr, nullptr), AFD_OK);
    EXPECT_EQ(res.count, 0);
    // The working sizes live in the engine, so they are read before it is released.
    const AFDDetectorState* st = e->state;
    // 3000 / 640 = 4.6875 and 2000 / 4.6875 = 426.67, cut to 426.
    EXPECT_FLOAT_EQ(st->ratio, 4.6875f);
    EXPECT_EQ(st->workWidth, 640);
    EXPECT_EQ(st->workHeight, 426);
    double start = 0, odd = 0;
    // The smaller side decides: (426 - 1) / 20 = 21.25 lies between 1.2^16 = 18.49 and 1.2^17 =
    // 22.19. Step 17 is the first to pass it, and the start is one step back. The second output
    // repeats the start when that step is odd and is 0 when it is even.
    AFDStartScale(640, 426, &start, &odd);
    EXPECT_NEAR(start, 18.48842588950363, 1e-9);
    EXPECT_EQ(odd, start);
    AFDStartScale(41, 41, &start, &odd);     // A = 2: 1.2^4 passes it at the even step 4
    EXPECT_DOUBLE_EQ(start, 1.2 * 1.2 * 1.2 * 1.2 / 1.2);
    EXPECT_EQ(odd, 0.0);
    AFDStartScale(31, 31, &start, &odd);     // A = 1.5: 1.44 < 1.5 < 1.728, odd step 3
    EXPECT_DOUBLE_EQ(start, 1.2 * 1.2 * 1.2 / 1.2);
    EXPECT_EQ(odd, start);
    // No power is needed here, so the start is 1 / 1.2.
    AFDStartScale(21, 21, &start, &odd);     // A <= 1
    EXPECT_DOUBLE_EQ(start, 0.8333333333333334);
    EXPECT_EQ(odd, 0.0);
    AFD_UninitialFaceEngine(nullptr, e);
}

TEST(AFDEngine, ArgumentsSizesAndFormats)
{
    AFDEngine* e = nullptr;
    // A limit of no faces is refused, and the caller's pointer stays null.
    EXPECT_EQ(AFD_InitialFaceEngine(nullptr, &e, 2, 32, 0), AFD_BAD_ARGUMENT);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(AFD_InitialFaceEngine(nullptr, &e, 2, 51, 32), AFD_BAD_ARGUMENT);   // past the 1024-column images
    // Only the format is unusable here; the sizes are ordinary.
    __tag_IMG_OFFSCREEN creation{0x999, 640, 640, {}, {640}};
    EXPECT_EQ(AMFPAF_InitialFaceEngine(nullptr, 0, nullptr, nullptr, &creation, nullptr, &e, 2, 32, 32),
              AFD_BAD_ARGUMENT);
    // This one engine serves all the cases below, so it must still work after a refused picture:
    // the grey case comes after three of them.
    ASSERT_EQ(AFD_InitialFaceEngine(nullptr, &e, 2, 32, 32), AFD_OK);

    std::vector<FRRect> rects(32);
    std::vector<int32_t> codes(32);
    // Shared by all cases and larger than any of them needs; the three planes all point at its
    // start.
    std::vector<uint8_t> px(size_t(1400) * 1400 * 2, 128);
    // evenW and evenH are what the caller's own descriptor must hold after the call, which rounds
    // the sides down in place even when it refuses the picture, as with 3 x 1.
    struct Case { uint32_t format; int w, h; int rc; int evenW, evenH; };
    const Case cases[] = {
        {IMG_FMT_YUYV, 701, 100, AFD_OK, 700, 100},      // beyond 7:1: no faces, count cleared
        {IMG_FMT_YUYV, 641, 481, AFD_OK, 640, 480},      // odd sides made even in place
        {IMG_FMT_YUYV, 39, 33, AFD_OK, 38, 32},          // under 40 pixels
        {IMG_FMT_YUYV, 21, 21, AFD_OK, 20, 20},          // one window
        {IMG_FMT_YUYV, 3, 1, AFD_BAD_ARGUMENT, 2, 0},    // a side below 2
        {IMG_FMT_NV21, 64, 64, AFD_BAD_ARGUMENT, 64, 64},  // accepted at creation, not converted
        {0x10, 64, 64, AFD_BAD_ARGUMENT, 64, 64},
        {IMG_FMT_GRAY, 65, 64, AFD_OK, 64, 64},
    };
    for (const Case& c : cases) {
        // The pitch comes from the width before rounding, 1402 bytes for 701 pixels, so the rows
        // keep their places when the width drops to 700.
        __tag_IMG_OFFSCREEN img{c.format, c.w, c.h, {px.data(), px.data(), px.data()}, {2 * c.w, c.w, c.w}};
        AFDFaceResult res{rects.data(), 5, codes.data()};   // what a caller left in it
        EXPECT_EQ(AFD_StillImageFaceDetection(nullptr, e, &img, 1, &res, nullptr, nullptr, nullptr, nullptr), c.rc)
            << c.w << "x" << c.h;
        // Holds for the refused cases too, so a caller may read the count without looking at the
        // return code.
        EXPECT_EQ(res.count, 0) << c.w << "x" << c.h;
        EXPECT_EQ(img.width, c.evenW);
        EXPECT_EQ(img.height, c.evenH);
    }
    __tag_IMG_OFFSCREEN img{IMG_FMT_YUYV, 64, 64, {px.data()}, {128}};
    AFDFaceResult res{rects.data(), 0, codes.data()};
    // A missing engine and a missing result give different codes.
    EXPECT_EQ(AFD_StillImageFaceDetection(nullptr, nullptr, &img, 1, &res, nullptr, nullptr, nullptr, nullptr),
              AFD_NO_MEMORY);
    EXPECT_EQ(AFD_StillImageFaceDetection(nullptr, e, &img, 1, nullptr, nullptr, nullptr, nullptr, nullptr),
              AFD_BAD_ARGUMENT);

    // Setters.
    EXPECT_EQ(AFD_SetFaceDetectionOrientation(e, 9), AFD_OK);
    EXPECT_EQ(e->state->orientationMode, 3);
    EXPECT_EQ(AFD_SetFaceDetectionOrientation(e, 4), AFD_OK);
    EXPECT_EQ(e->state->orientationMode, 4);
    // An unknown priority likewise succeeds and falls back to 0.
    EXPECT_EQ(AFD_SetFaceOutPriority(e, 7), AFD_OK);
    EXPECT_EQ(e->state->outputPriority, 0);
    // Too large a limit is cut to 32, the number the engine was created with.
    EXPECT_EQ(AMFPAF_SetFaceOutNumber(e, 99), AFD_OK);
    EXPECT_EQ(e->state->outputLimit, 32);
    // Unlike the setters above, this one refuses bad values: no threads, or a priority of 3, while
    // -2 is accepted.
    EXPECT_EQ(AFD_SetFaceDetectionThreadNumberandPriority(e, 0, 0), AFD_BAD_ARGUMENT);
    EXPECT_EQ(AFD_SetFaceDetectionThreadNumberandPriority(e, 2, 3), AFD_BAD_ARGUMENT);
    EXPECT_EQ(AFD_SetFaceDetectionThreadNumberandPriority(e, 2, -2), AFD_OK);
    EXPECT_EQ(AFD_FaceDetectionThreadPause() + AFD_FaceDetectionThreadResume() + AMFPAF_TuneRectangleStability(), 0);
    // Takes the address of the pointer and clears it, which is why the second call, now on null,
    // can succeed as well.
    EXPECT_EQ(AMFPAF_UninitialFaceEngine(nullptr, nullptr, &e, nullptr), AFD_OK);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(AMFPAF_UninitialFaceEngine(nullptr, nullptr, &e, nullptr), AFD_OK);
}

TEST(AFDEngine, SmallPicturesKeepTheirWindowListsInBounds)
{
    // Pictures whose carry lists hold no window (Nw / 25 = 0) still carry
    // nothing past them; a face shrunk to the smallest sizes.
    EXPECT_EQ(FDWindowUnit(30, 30) / 25, 0);
    // The crop leaves about 33 pixels around the 103-pixel face box, so the face spans some 0.6 of
    // each side: about 15 pixels at 24 and 29 at 48. The smallest sizes put it below the 20-pixel
    // window, hence at most one face and not exactly one.
    const cv::Mat a = photo("astronaut.png");
    for (int side : {24, 32, 48, 64, 96}) {
        cv::Mat m;
        cv::resize(a(cv::Rect(140, 30, 170, 170)), m, cv::Size(side, side), 0, 0, cv::INTER_AREA);
        const Detection d = detect(m);
        EXPECT_EQ(d.rc, AFD_OK) << side;
        EXPECT_LE(d.faces.size(), 1u) << side;
    }
}

// Each round creates and releases an engine but reuses one pixel buffer, so state left behind or a
// changed input would show as a different box or code.
TEST(AFDEngine, RepeatedCyclesGiveIdenticalResults)
{
    const cv::Mat a = photo("astronaut.png");
    std::vector<uint8_t> yuyv = toYuyv(a);
    const Detection first = detectYuyv(yuyv, 512, 512);
    ASSERT_EQ(first.faces.size(), 1u);
    for (int i = 0; i < 100; ++i) {
        const Detection d = detectYuyv(yuyv, 512, 512);
        ASSERT_EQ(d.faces.size(), 1u) << i;
        EXPECT_EQ(d.faces[0].box, first.faces[0].box) << i;
        EXPECT_EQ(d.faces[0].code, first.faces[0].code) << i;
    }
}

TEST(AFDEngine, SearchHelpersWithoutCallers)
{
    AFDDetectorState st{};
    // The scale is the only field set; the rest of the state stays zero.
    st.currentScaleF = 2.0f;
    int32_t x = 0, y = 0, s = 0;
    TransformImageCoordinatestoDetectionCoordinates(100, 41, 40, &st, &x, &y, &s);
    // Dividing by 2 is done as x 512 in 1024ths with half a unit added, so 100 gives 51712 >> 10 =
    // 50 and the half in 41 / 2 = 20.5 rounds up.
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 21);   // (41 x 512 + 512) >> 10
    EXPECT_EQ(s, 20);
    EXPECT_EQ(_face_LogTab[1], 0);
    // An entry is the natural logarithm in 1048576ths, rounded to nearest; entry 1 is 0 because ln
    // 1 = 0.
    EXPECT_EQ(_face_LogTab[255], int32_t(std::floor(std::log(255.0) * 1048576.0 + 0.5)));
    // The logarithm stretched over 0-255: the darkest pixel 0, the brightest 255.
    std::vector<uint8_t> src = {10, 20, 40, 80, 160, 200, 10, 10}, dst(8, 0);
    FDImage s8{32, 8, 1, FD_DEPTH_8U, 1, 8, src.data()}, d8{32, 8, 1, FD_DEPTH_8U, 1, 8, dst.data()};
    // One entry per grey level, in memory the caller provides.
    std::vector<int32_t> table(256);
    LogTransform(&s8, &d8, table.data());
    EXPECT_EQ(dst[0], 0);
    EXPECT_GE(dst[5], 254);   // the largest step of the stretch table
    // Between the ends only the order is checked. An exact stretch from 10 to 200 would put 20
    // near 59 and 40 near 118, since equal ratios give equal steps.
    EXPECT_LT(dst[1], dst[2]);
    EXPECT_LT(dst[3], dst[4]);
}

TEST(AFDEngine, SparseTablesPassTheValidatorAndTheUnsourcedPosesRejectEverything)
{
    // base is the index in this same array of the table a mirror depends on, or -1 for a table
    // that stands alone. Inserting or moving a row means correcting these indices.
    struct T { const uint32_t* t; size_t n; int base; bool rejecting; };
    const T tables[16] = {
        {afSmallFaceSparseModelTable, afSmallFaceSparseModelTable_bytes, -1, false},
        {afSmallFaceSparseModelTableyaw60, afSmallFaceSparseModelTableyaw60_bytes, -1, true},
        {afSmallFaceSparseModelTableyawn60, afSmallFaceSparseModelTableyawn60_bytes, 1, true},
        {afSmallFaceSparseModelTableRoll30, afSmallFaceSparseModelTableRoll30_bytes, -1, true},
        {afSmallFaceSparseModelTableRolln30, afSmallFaceSparseModelTableRolln30_bytes, 3, true},
        {afSmallFaceSparseModelTable_YAW_Roll_30, afSmallFaceSparseModelTable_YAW_Roll_30_bytes, -1, true},
        {afSmallFaceSparseModelTable_YAW_Roll_30_mirror, afSmallFaceSparseModelTable_YAW_Roll_30_mirror_bytes, 5, true},
        {afSmallFaceSparseModelTable_YAW_Roll_n30, afSmallFaceSparseModelTable_YAW_Roll_n30_bytes, -1, true},
        {afSmallFaceSparseModelTable_YAW_Roll_n30_mirror, afSmallFaceSparseModelTable_YAW_Roll_n30_mirror_bytes, 7, true},
        {afSmallFaceSparseModelTable_YAW_90, afSmallFaceSparseModelTable_YAW_90_bytes, -1, false},
        {afSmallFaceSparseModelTable_YAW_90_mirror, afSmallFaceSparseModelTable_YAW_90_mirror_bytes, 9, false},
        {afBigFaceSparseModelTable, afBigFaceSparseModelTable_bytes, -1, false},
        {afBigFaceSparseModelTableyaw60, afBigFaceSparseModelTableyaw60_bytes, -1, true},
        {afBigFaceSparseModelTableyawn60, afBigFaceSparseModelTableyawn60_bytes, 12, true},
        {afBigFaceSparseModelTableRoll30, afBigFaceSparseModelTableRoll30_bytes, -1, true},
        {afBigFaceSparseModelTableRolln30, afBigFaceSparseModelTableRolln30_bytes, 14, true},
    };
    for (int k = 0; k < 16; ++k) {
        const T& t = tables[k];
        const T* b = t.base >= 0 ? &tables[t.base] : nullptr;
        // A mirror is validated together with its base; a table without one passes null and 0.
        EXPECT_EQ(face_ValidateLUTHidSparseTable(t.t, t.n, b ? b->t : nullptr, b ? b->n : 0), FD_TABLE_OK) << k;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t.t) % 4, 0u);
        const int32_t stages = int32_t(t.t[1]);
        // Windows that survive the first pass are evaluated from stage 3.
        EXPECT_GE(stages, 4) << k;
        if (t.rejecting) {
            // Every stage: one feature, votes 0, threshold 0.
            EXPECT_EQ(int32_t(t.t[4]), 1) << k;
            EXPECT_EQ(int32_t(t.t[5]), 0) << k;
        }
    }
    // The engine never runs the last stage of the frontal slots: it passes
    // every window (threshold -1, votes 0), so dropping it changes nothing.
    for (const uint32_t* t : {afSmallFaceSparseModelTable, afBigFaceSparseModelTable}) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(t) + 16;
        const int32_t stages = int32_t(t[1]);
        // Stages differ in length and no offsets are stored, so the last one is found by stepping
        // over all those before it.
        for (int32_t s = 0; s + 1 < stages; ++s) {
            int32_t m, n[4];
            std::memcpy(&m, p, 4);
            std::memcpy(n, p + 8, 16);
            // A stage is a 24-byte header, 104 bytes per feature, and 4, 8, 12 or 16 bytes more
            // for each feature by its group. A single feature of the first group makes 24 + 4 +
            // 104 = 132.
            p += 24 + 2 * (2 * n[0] + 4 * n[1] + 6 * n[2] + 8 * n[3]) + 104 * size_t(m);
        }
        // The six words of the last stage's header, beginning with its feature count and
        // threshold.
        int32_t last[6];
        std::memcpy(last, p, sizeof last);
        EXPECT_EQ(last[0], 1);
        EXPECT_EQ(last[1], -1);
    }
}

TEST(AFDEngine, PoseOfFaceWindows)
{
    // The astronaut's face window is frontal; no window scores the
    // 60-degree poses, which have no public source.
    const cv::Mat grey = cv::imread(kData + "astronaut.png", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(grey.empty());
    cv::Mat face;
    // The window is 20 x 20, so the reference face box is shrunk to exactly that.
    cv::resize(grey(cv::Rect(173, 63, 103, 103)), face, cv::Size(20, 20), 0, 0, cv::INTER_AREA);
    EXPECT_EQ(poseEstimation(face.data, 0, 0, int32_t(face.step)), 0);
    // Inside a bigger picture, at the anchor.
    cv::Mat canvas(40, 50, CV_8U, cv::Scalar(90));
    // The same pixels now sit at column 17, row 11 with a longer row step, so an equal answer
    // shows that both the anchor and the step are honoured.
    face.copyTo(canvas(cv::Rect(17, 11, 20, 20)));
    EXPECT_EQ(poseEstimation(canvas.data, 17, 11, int32_t(canvas.step)), 0);
    // A flat window scores nothing positive beyond what its ties give.
    const cv::Mat flat(20, 20, CV_8U, cv::Scalar(128));
    const int32_t pose = poseEstimation(flat.data, 0, 0, int32_t(flat.step));
    EXPECT_NE(pose, 1);
    EXPECT_NE(pose, 2);
    // The two profiles are mirrors: once mirrored, a window that scored one
    // profile best scores the other one above it.
    std::mt19937 g(3);
    int checked = 0;
    // Many random windows match no profile, so up to 400 are tried until 20 have been compared.
    for (int i = 0; i < 400 && checked < 20; ++i) {
        cv::Mat w(20, 20, CV_8U);
        cv::randu(w, 0, 256);
        // Blurring turns the pixel noise into broader light and dark patches.
        cv::GaussianBlur(w, w, cv::Size(5, 5), 2.0);
        const int32_t p = poseEstimation(w.data, 0, 0, int32_t(w.step));
        if (p != 3 && p != 4)
            continue;
        cv::Mat m;
        cv::flip(w, m, 1);
        // Only a repeat of the same profile is ruled out; another pose may still win on the
        // mirrored window.
        EXPECT_NE(poseEstimation(m.data, 0, 0, int32_t(m.step)), p);
        ++checked;
    }
    // Without this the test would pass even if no window had scored a profile.
    EXPECT_GT(checked, 0);
}
