// The face salon handle: creation and release, the face update over
// supplied 95-, 16- and 4-point sets (key tables, statuses, face info, the
// makeup handles' lip modes), faces without landmarks, the tracker on a
// real portrait (astronaut.png with OpenCV's face box x 173, y 63, side
// 103) against the tracker's own points, the video path (rotated, mirrored
// and rescaled previous landmarks, two tracked faces and a kept third), the
// edited-info round trip, every allocation failing in turn, and the irises
// found in advance on painted eyes.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "face/image/FRImg.h"
#include "face/makeup/AFMHandle.h"
#include "face/salon/FSAccess.h"
#include "face/salon/FSHandle.h"
#include "fs_test_alloc_gate.h"
#include "testsupport/afm_iris_face.h"
#include "face/skin/AFSContext.h"
#include "face/track/FOTTracker.h"

namespace {

// Entry k is the place in the 95-point set that tracker point k fills, so tracker point 7 lands at
// landmark 39. The same table is used in both directions: to scatter tracker results into a set
// and to gather a tracker seed from one. No entry lies in 19 to 38, and 87 and 91 are absent too;
// the tests fill those two by copying.
constexpr int kTrackPlaces[39] = {0,  3,  6,  9,  12, 15, 18, 39, 41, 42, 43, 45, 47, 48, 49, 51, 53, 54, 55, 57,
                                  59, 60, 61, 67, 70, 75, 77, 78, 79, 81, 83, 84, 85, 88, 89, 90, 92, 93, 94};

// A YUYV frame of flat grey, or of a photo.
struct YuyvFrame
{
    // Owns the pixels that img.plane[0] points into. A copied YuyvFrame would still point at the
    // source's buffer, so pass frames by reference.
    std::vector<uint8_t> bytes;
    __tag_IMG_OFFSCREEN img{};
    // Filling with 128 sets luma to mid grey and both chroma components to their neutral value at
    // once. Rows are packed without padding, at two bytes per pixel.
    YuyvFrame(int w, int h) : bytes(size_t(w) * h * 2, 128)
    {
        img.format = IMG_FMT_YUYV;
        img.width = w;
        img.height = h;
        img.plane[0] = bytes.data();
        img.pitch[0] = w * 2;
    }
    // Delegates first, so the buffer and img are ready before the pixels are replaced. The photo's
    // width must be even, because the loop takes pixels in pairs and reads x + 1.
    explicit YuyvFrame(const cv::Mat& bgr) : YuyvFrame(bgr.cols, bgr.rows)
    {
        cv::Mat yuv;
        cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV);
        for (int y = 0; y < bgr.rows; ++y)
            for (int x = 0; x < bgr.cols; x += 2) {
                const cv::Vec3b a = yuv.at<cv::Vec3b>(y, x), b = yuv.at<cv::Vec3b>(y, x + 1);
                uint8_t* p = &bytes[size_t(y) * img.pitch[0] + 2 * x];
                p[0] = a[0];
                // One chroma pair serves two pixels, so their values are averaged with integer
                // division: U values 100 and 103 give 101. Luma stays separate for the two pixels.
                p[1] = uint8_t((a[1] + b[1]) / 2);
                p[2] = b[0];
                p[3] = uint8_t((a[2] + b[2]) / 2);
            }
    }
};

// Ties a salon handle to a scope, so that a failed ASSERT, which returns from the test early,
// still releases it. A failed creation is recorded with EXPECT because fatal assertions cannot be
// used in a constructor; the destructor then relies on FS_Release accepting null.
struct Handle
{
    FSHandle* h = nullptr;
    Handle() { EXPECT_EQ(FS_Create(nullptr, nullptr, &h), 0); }
    ~Handle() { FS_Release(h); }
};

// A synthetic face of n points inside rectangle r (distinct, non-zero).
std::vector<__tag_point> facePoints(int n, const FRRect& r)
{
    std::vector<__tag_point> p(n);
    // The offset of 1 and the remainder keep points off the rectangle's edges: for 10 to 60 the
    // remainder is 0 to 47, giving 11 to 58. The rectangle must be more than 2 pixels wide and
    // high, or the remainder has no valid divisor.
    for (int i = 0; i < n; ++i)
        p[i] = {r.left + 1 + (i * 7) % (r.right - r.left - 2), r.top + 1 + (i * 3) % (r.bottom - r.top - 2)};
    return p;
}

// Lays 50-pixel squares on a 4 by 4 grid with a step of 60, so face 5 covers 70 to 120 both ways
// and the grid ends at 240, inside a 256-pixel frame. From face 16 on the squares repeat.
FSFaceInput faceList(int count, int64_t orientation = 0)
{
    FSFaceInput in{};
    // The requested count is stored unclamped, while the loop below fills no more than kFSMaxFaces
    // entries. That lets a test ask for 33 faces without writing past the arrays.
    in.count = count;
    for (int i = 0; i < std::min(count, kFSMaxFaces); ++i) {
        in.rects[i] = FRRect{10 + 60 * (i % 4), 10 + 60 * (i / 4 % 4), 60 + 60 * (i % 4), 60 + 60 * (i / 4 % 4)};
        in.orientation[i] = orientation;
    }
    return in;
}

// Turns the group counts into a vector, so one comparison checks the number of groups as well as
// their sizes and a failure prints the whole list.
std::vector<int64_t> groupSizes(const FSKeyPointTable& t)
{
    std::vector<int64_t> s;
    for (const FSKeyGroup& g : t.group)
        s.push_back(g.count);
    return s;
}

bool same(const __tag_point& a, const __tag_point& b) { return a.x == b.x && a.y == b.y; }
// The halving is integer division, so an odd sum loses its half. Expected midpoints have to round
// the same way as the key tables, or they differ by one.
__tag_point mid(const __tag_point& a, const __tag_point& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

TEST(FSHandle, CreateAndRelease)
{
    EXPECT_EQ(FS_Release(nullptr), 0);
    Handle a;
    ASSERT_NE(a.h, nullptr);
    EXPECT_EQ(a.h->videoRotation, -1);
    EXPECT_EQ(a.h->multiThread, 1);
    // With no model data passed, the handle falls back to the built-in data.
    EXPECT_EQ(a.h->modelData.modelData, g_afmBuiltinModelData);
    EXPECT_EQ(a.h->modelData.modelLength, 457652);
    EXPECT_EQ(FS_GetConfigData(a.h), &a.h->configData);
    // A supplied structure is taken as it stands, its null data pointer included. The fallback to
    // the built-in data therefore depends on the argument being null, not on the pointer inside
    // it.
    FSModelData md{1, 2, nullptr, 0, nullptr};
    FSHandle* b = nullptr;
    // The memory manager here is an arbitrary non-null value, used to show that FS_GetMemMgr hands
    // back exactly what was passed at creation.
    EXPECT_EQ(FS_Create(reinterpret_cast<void*>(0x10), &md, &b), 0);
    EXPECT_EQ(b->modelData.word1, 2u);
    EXPECT_EQ(b->modelData.modelData, nullptr);
    EXPECT_EQ(FS_GetMemMgr(b), reinterpret_cast<void*>(0x10));
    FS_Release(b);
}

// Supplied sets: counts, key tables, statuses and info on 1, 2 and 33 faces.
TEST(FSHandle, SuppliedPointSets)
{
    // One row of the table: what is fed in, the expected size of the eight key groups, and the
    // expected lip mode. A lip mode of -1 skips that check.
    struct Case {
        int points;
        int faces;
        uint32_t flags;
        std::vector<int64_t> sizes;
        int64_t lipMode;   // the makeup handle's lip key mode afterwards
    };
    // The three 95-point rows share their first six groups. Flags 0x20 and 0x10 change the last
    // two, from {4, 2} to {4, 0} or {7, 7}, and the lip mode from 2 to 1 or 3. The 33-face row
    // goes past the limit to show clamping.
    const Case cases[] = {
        {95, 1, 0x100000, {2, 3, 3, 4, 4, 2, 4, 2}, 2},
        {95, 2, 0x100000 | 0x20, {2, 3, 3, 4, 4, 2, 4, 0}, 1},
        {95, 1, 0x100000 | 0x10, {2, 3, 3, 4, 4, 2, 7, 7}, 3},
        {16, 2, 0x100000, {2, 2, 2, 2, 2, 1, 4, 0}, 1},
        {4, 33, 0x100000, {0, 0, 0, 1, 1, 0, 2, 0}, -1},
    };
    YuyvFrame frame(256, 256);
    for (const Case& c : cases) {
        Handle a;
        const FSFaceInput in = faceList(c.faces);
        std::vector<std::vector<__tag_point>> pts;
        // The sets borrow their data from the vectors in pts, so pts has to stay alive and
        // unchanged while the update runs. They are built in a second loop, once pts is complete.
        std::vector<FRPointSet> sets;
        for (int i = 0; i < std::min(c.faces, kFSMaxFaces); ++i)
            pts.push_back(facePoints(c.points, in.rects[i]));
        for (auto& p : pts)
            sets.push_back(FRPointSet{p.data(), int64_t(p.size())});
        // Being static, the blocks carry one case's values into the next, so the status checks
        // below also show that the update rewrites them.
        static FSFaceParam blocks[kFSMaxFaces];
        FSFaceInfo info{};
        ASSERT_EQ(FS_UpdateFaceInfo(a.h, &frame.img, &in, sets.data(), blocks, &info, c.flags), 0) << c.points;
        // Here in.count may be 33, while the handle and the returned info must both report the
        // clamped number.
        const int n = std::min(c.faces, kFSMaxFaces);
        EXPECT_EQ(a.h->faceCount, n);
        EXPECT_EQ(info.count, n);
        EXPECT_EQ(info.keyTables, a.h->keyTables);
        // Supplied points replace the search, so no tracker is left in the handle.
        EXPECT_EQ(a.h->tracker, nullptr);
        for (int i = 0; i < n; ++i) {
            const FSKeyPointTable& t = info.keyTables[i];
            EXPECT_EQ(groupSizes(t), c.sizes) << c.points << " face " << i;
            EXPECT_EQ(a.h->landmarks[i].count, c.points);
            const std::vector<__tag_point>& p = pts[i];
            if (c.points == 95) {
                EXPECT_TRUE(same(t.group[0].points[0], p[3]));
                // This key point lies halfway between two landmarks instead of on one. On face 0,
                // landmarks 21 at (14, 26) and 26 at (49, 41) give (31, 33) after integer halving.
                EXPECT_TRUE(same(t.group[1].points[1], mid(p[21], p[26])));
                EXPECT_TRUE(same(t.group[2].points[1], mid(p[32], p[37])));
                EXPECT_TRUE(same(t.group[5].points[1], p[70]));
            } else if (c.points == 16) {
                EXPECT_TRUE(same(t.group[0].points[1], p[13]));
                EXPECT_TRUE(same(t.group[5].points[0], p[15]));
                EXPECT_TRUE(same(t.group[4].points[1], p[7]));
            } else {
                EXPECT_TRUE(same(t.group[3].points[0], p[0]));
                EXPECT_TRUE(same(t.group[6].points[1], p[3]));
            }
            // Every record off, then what the landmark count cannot carry.
            const FSFaceParam& b = blocks[i];
            EXPECT_EQ(b.soften.status[i], FS_STATUS_OFF);
            // Availability follows the landmark count: blush is available with 16 or 95 points but
            // not with 4, and eye shadow needs the 95-point set.
            EXPECT_EQ(b.blush.status[i], c.points == 4 ? FS_STATUS_UNAVAILABLE : FS_STATUS_OFF);
            EXPECT_EQ(b.eyeShadow.status[i], c.points == 95 ? FS_STATUS_OFF : FS_STATUS_UNAVAILABLE);
            EXPECT_EQ(b.teethWhitening.status[i], FS_STATUS_OFF);
            // Block i describes face i through slot i of its status arrays; the neighbouring slot
            // must read as unavailable. The remainder wraps the last face round to slot 0.
            EXPECT_EQ(b.soften.status[(i + 1) % kFSMaxFaces], FS_STATUS_UNAVAILABLE);
            ASSERT_NE(a.h->makeupHandles[i], nullptr);
            ASSERT_NE(a.h->skinContexts[i], nullptr);
            if (c.lipMode > 0) {
                EXPECT_EQ(a.h->makeupHandles[i]->lipKeyMode, c.lipMode) << c.points;
            }
            // Without the video flag a face gets a skin context of its own, holding one face. The
            // video path shares the context at index 0 instead.
            EXPECT_EQ(a.h->skinContexts[i]->faceCount, 1);
        }
        // The slot after the last face must be empty. With the maximum number of faces the index
        // wraps to slot 0, which is in use, and both sides become false.
        EXPECT_EQ(a.h->makeupHandles[n % kFSMaxFaces] == nullptr, n < kFSMaxFaces);
    }
}

TEST(FSHandle, FacesWithoutLandmarks)
{
    YuyvFrame frame(256, 256);
    {
        // 45 degrees has no orientation code: blocked, no landmarks.
        Handle a;
        const FSFaceInput in = faceList(1, 45);
        static FSFaceParam blocks[1];
        // A face whose orientation has no code is not an error for the call: it returns 0, and the
        // problem shows in the face's statuses.
        EXPECT_EQ(FS_UpdateFaceInfo(a.h, &frame.img, &in, nullptr, blocks, nullptr, 0x100000), 0);
        EXPECT_EQ(a.h->orientCodes[0], 0);
        EXPECT_EQ(a.h->landmarks[0].count, 0);
        EXPECT_EQ(a.h->keyTables[0].group[3].count, 0);
        for (int k = 0; k < kFSStatusArrayCount; ++k) {
            // Status arrays 4 to 9 stay off for a blocked face while the others become blocked.
            // The range depends on the numbering in FSStatusArray, so a status inserted before
            // them moves it.
            const bool skinOnly = (k >= 4 && k <= 9);
            EXPECT_EQ(FSStatusArray(&blocks[0], k)[0], skinOnly ? FS_STATUS_OFF : FS_STATUS_BLOCKED) << k;
        }
    }
    {
        // The 16-point model can only be fed by point sets.
        Handle a;
        FSFaceInput in = faceList(3);
        in.orientation[2] = 45;
        // Flag 1 asks for the 16-point model while no point sets are passed, so the call reports
        // -1202 and blocks the faces.
        EXPECT_EQ(FS_UpdateFaceInfo(a.h, &frame.img, &in, nullptr, nullptr, nullptr, 0x100000 | 1), -1202);
        EXPECT_EQ(a.h->blocked[0], 1);
        EXPECT_EQ(a.h->blocked[1], 1);
        // The count is 16 although locating the points failed. A non-zero count alone does not
        // mean usable landmarks; the blocked mark has to be read with it.
        EXPECT_EQ(a.h->landmarks[0].count, 16);
        EXPECT_EQ(a.h->params[1].blush.status[1], FS_STATUS_BLOCKED);
    }
    {
        // No landmarks: count 0, key groups laid out at (0, 0).
        Handle a;
        const FSFaceInput in = faceList(2);
        // Flag 2 asks for no landmarks, which differs from failing to find them: the call
        // succeeds, teeth whitening is unavailable rather than blocked, and softening remains
        // usable.
        EXPECT_EQ(FS_UpdateFaceInfo(a.h, &frame.img, &in, nullptr, nullptr, nullptr, 2), 0);
        EXPECT_EQ(a.h->landmarks[1].count, 0);
        EXPECT_EQ(a.h->keyTables[1].group[0].points, nullptr);
        EXPECT_EQ(a.h->params[1].teethWhitening.status[1], FS_STATUS_UNAVAILABLE);
        EXPECT_EQ(a.h->params[1].soften.status[1], FS_STATUS_OFF);
    }
}

TEST(FSHandle, BadArguments)
{
    Handle a;
    YuyvFrame frame(64, 64);
    FSFaceInput in = faceList(1);
    static FSFaceParam blocks[1];
    // A recognisable byte pattern shows whether a rejected call touched the caller's blocks. It
    // must still be there after the update returns -2.
    std::memset(blocks, 0x5C, sizeof blocks);
    // The copy keeps valid plane pointers, so the zero width is the one thing wrong with this
    // image.
    __tag_IMG_OFFSCREEN empty = frame.img;
    empty.width = 0;
    EXPECT_EQ(FS_UpdateFaceInfo(a.h, &empty, &in, nullptr, blocks, nullptr, 0), -2);
    EXPECT_EQ(blocks[0].soften.status[0], 0x5C);
    EXPECT_EQ(FS_UpdateFaceInfo(nullptr, &frame.img, &in, nullptr, nullptr, nullptr, 0), -2);
    EXPECT_EQ(FS_UpdateFaceInfo(a.h, &frame.img, nullptr, nullptr, nullptr, nullptr, 0), -2);
    in.count = -1;
    EXPECT_EQ(FS_UpdateFaceInfo(a.h, &frame.img, &in, nullptr, nullptr, nullptr, 0), -2);
    __tag_point p[95] = {};
    int64_t n = 7;
    // Face indices just outside both ends of the range must leave the outputs alone; n keeps its
    // starting value of 7 through both calls.
    FS_GetFeaturePoints(a.h, 32, p, &n, nullptr);
    FS_GetFeaturePoints(a.h, -1, p, &n, nullptr);
    EXPECT_EQ(n, 7);
    // Unlike FS_UpdateFaceInfo, which answers a null handle with -2, the edited-info update
    // returns 0 when everything is null.
    EXPECT_EQ(FS_UpdateFaceInfoEx(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

class Portrait : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the portrait tests can use the
    // photo without checking it again.
    void SetUp() override
    {
        photo = cv::imread(std::string(PX_TEST_DATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
        ASSERT_FALSE(photo.empty()) << "tests/data/astronaut.png is missing";
    }
    cv::Mat photo;
    const FRRect box{173, 63, 276, 166};
};

// The 39 tracker points land in their places of the 95-point set, tuned;
// everything else, the brows among them, stays 0.
TEST_F(Portrait, StillImageTrackingMatchesTheTracker)
{
    YuyvFrame frame(photo);
    FOTTrackerPair* pair = fot_create(nullptr);
    ASSERT_NE(pair, nullptr);
    // FRRect holds edges while the tracker's rectangle holds width and height, so the box becomes
    // {173, 63, 103, 103}.
    FOTRect r{box.left, box.top, box.right - box.left, box.bottom - box.top};
    int64_t code = 1;
    FOTFaceList list{&r, 1, &code};
    FOTImage img{IMG_FMT_YUYV, frame.img.plane[0], frame.img.width, frame.img.height, frame.img.pitch[0]};
    FOTPoint ref[39] = {};
    // Runs the tracker directly on the same pixels and box as the handle below. The expected
    // landmarks then follow the tracker's actual output instead of stored numbers.
    ASSERT_EQ(fot_search(nullptr, pair, &img, &list, 0, 1, ref), 0);
    fot_release(nullptr, &pair);
    __tag_point want[95] = {};
    // Coordinates are limited to the 512-pixel photo while still 64 bits wide, so a far-off value
    // is clamped before it is narrowed and cannot wrap round.
    for (int k = 0; k < 39; ++k)
        want[kTrackPlaces[k]] = {int32_t(std::clamp<int64_t>(ref[k].x, 0, 511)),
                                 int32_t(std::clamp<int64_t>(ref[k].y, 0, 511))};
    // The tracker supplies nothing for landmarks 87 and 91, so they repeat 75 and 81. This comes
    // before the tuning, which has to see the completed set.
    want[87] = want[75];
    want[91] = want[81];
    AFM_AutoTuneOutlinePts(nullptr, want, 95);

    Handle a;
    FSFaceInput in{};
    in.count = 1;
    in.rects[0] = box;
    FSFaceInfo info{};
    for (int pass = 0; pass < 2; ++pass) {   // a second update locates the landmarks again
        ASSERT_EQ(FS_UpdateFaceInfo(a.h, &frame.img, &in, nullptr, nullptr, &info, 0x100000), 0);
        EXPECT_EQ(a.h->tracker, nullptr);
        __tag_point got[95];
        int64_t count = 0;
        FRRect rect{};
        FS_GetFeaturePoints(a.h, 0, got, &count, &rect);
        ASSERT_EQ(count, 95);
        EXPECT_EQ(rect.left, 173);
        for (int i = 0; i < 95; ++i)
            EXPECT_TRUE(same(got[i], want[i])) << "landmark " << i << ": " << got[i].x << "," << got[i].y
                                               << " want " << want[i].x << "," << want[i].y;
        for (int i = 19; i <= 38; ++i)
            EXPECT_TRUE(same(got[i], {0, 0}));
        const FSKeyPointTable& t = info.keyTables[0];
        EXPECT_TRUE(same(t.group[1].points[0], {0, 0}));
        // The first point of key group 3 is landmark 39. The edited-info test relies on the same
        // pairing when it moves that key point and looks for the change in the landmarks.
        EXPECT_TRUE(same(t.group[3].points[0], got[39]));
        EXPECT_EQ(a.h->params[0].eyeShadow.status[0], FS_STATUS_OFF);
    }
}

// The reference transform of one point of the previous frame.
__tag_point moved(__tag_point p, int c, int s, int w0, int h0, int tw, int th, bool mirror)
{
    // The scale is the new width over the width of the turned old frame. At 90 degrees a 320 x 240
    // frame turns to width 240, so k is 1; at 180 degrees, going to 640 gives 2.
    const float k = float(tw) / float(std::abs(c * w0 - s * h0));
    const float px = float(p.x - w0 / 2), py = float(p.y - h0 / 2);
    // Points turn about the frame centre, and the offset is truncated toward zero before the new
    // centre is added. At 90 degrees, (110, 70) lies at (-50, -50) from the old centre and moves
    // to (120 + 50, 160 - 50) = (170, 110). Rounding after the addition could shift negative
    // offsets by one.
    int x = tw / 2 + int(std::trunc(k * c * px - k * s * py));
    int y = th / 2 + int(std::trunc(k * s * px + k * c * py));
    // Mirroring is taken about the width itself, not the last column, so x 110 in a 320-pixel
    // frame becomes 210.
    if (mirror)
        x = tw - x;
    return {x, y};
}

// A handle whose previous frame (w0 x h0) held one face's landmarks.
void seedPrevious(FSHandle* b, int w0, int h0, const std::vector<__tag_point>& pts, const FRRect& rect)
{
    // This handle is a temporary source. It is released on return, after its state has been copied
    // into b, so b must be able to go on without it.
    Handle a;
    YuyvFrame f0(w0, h0);
    FSFaceInput in{};
    in.count = 1;
    in.rects[0] = rect;
    // Flag 0x10000 makes the handle remember this frame's size as the previous frame. The
    // landmarks are written afterwards, because they replace whatever the update left on the grey
    // picture.
    FS_UpdateFaceInfo(a.h, &f0.img, &in, nullptr, nullptr, nullptr, 0x10000);
    EXPECT_EQ(a.h->previousFrame.width, w0);
    a.h->landmarks[0].count = 95;
    std::copy(pts.begin(), pts.end(), a.h->landmarks[0].points);
    EXPECT_EQ(FS_CopyInfo(b, a.h), 0);
    // A null source is refused, and b has to keep what the line above copied, since the callers go
    // on to use it.
    EXPECT_EQ(FS_CopyInfo(b, nullptr), -2);
}

TEST(FSHandleVideo, PreviousLandmarksFollowRotationScaleAndMirror)
{
    // The members c and s are the cosine and sine of the rotation, given as whole numbers so that
    // the reference transform has no trigonometric rounding.
    struct Case {
        int rotation, c, s, w0, h0, w, h;
        bool mirror;
    };
    const Case cases[] = {
        {90, 0, 1, 320, 240, 240, 320, false},
        {180, -1, 0, 320, 240, 640, 480, false},
        {0, 1, 0, 320, 240, 320, 240, true},
    };
    for (const Case& c : cases) {
        Handle b;
        const FRRect rect{100, 60, 200, 160};
        std::vector<__tag_point> pts(95);
        for (int i = 0; i < 95; ++i)
            pts[i] = {110 + (i * 5) % 80, 70 + (i * 3) % 80};
        seedPrevious(b.h, c.w0, c.h0, pts, rect);
        // Rotation and mirroring are settings on the handle, so both are made before the update
        // that has to apply them.
        FS_VideoImageDiff(b.h, c.rotation);
        FS_EnableVideoFlip(b.h, c.mirror ? 1 : 0, 0);
        YuyvFrame f1(c.w, c.h);
        FSFaceInput in{};
        in.count = 1;
        in.rects[0] = FRRect{40, 40, 140, 140};
        ASSERT_EQ(FS_UpdateFaceInfo(b.h, &f1.img, &in, nullptr, nullptr, nullptr, 0x100000), 0) << c.rotation;
        // Flag 0x10000 is not passed here, so the tracker is not kept even though the previous
        // landmarks are used.
        EXPECT_EQ(b.h->tracker, nullptr);
        std::vector<__tag_point> t(95);
        for (int i = 0; i < 95; ++i)
            t[i] = moved(pts[i], c.c, c.s, c.w0, c.h0, c.w, c.h, c.mirror);
        if (c.mirror) {
            // Left and right trade places, range by range.
            const int ranges[][3] = {{0, 18, 9},   {19, 34, 6},  {25, 38, 4}, {39, 57, 7}, {46, 62, 5},
                                     {63, 74, 6},  {75, 81, 3},  {82, 86, 2}, {87, 91, 2}, {92, 94, 1}};
            // A row holds the first index, the last index and the number of swaps inward from both
            // ends. {0, 18, 9} swaps 0 with 18 through 8 with 10 and leaves 9 alone. The rows
            // touch separate landmarks, so their order does not matter.
            for (const auto& r : ranges)
                for (int k = 0; k < r[2]; ++k)
                    std::swap(t[r[0] + k], t[r[1] - k]);
        }
        // The moved landmarks start the tracker's refinement of the face.
        FOTPoint seed[39];
        // Gathers the tracker's 39 points after the mirror swap, so that a seed point has both the
        // moved position and the right side's index.
        for (int k = 0; k < 39; ++k)
            seed[k] = FOTPoint{t[kTrackPlaces[k]].x, t[kTrackPlaces[k]].y};
        FOTTrackerPair* pair = fot_create(nullptr);
        FOTRect fr{40, 40, 100, 100};
        int64_t code = 1;
        FOTFaceList list{&fr, 1, &code};
        FOTImage img{IMG_FMT_YUYV, f1.img.plane[0], c.w, c.h, f1.img.pitch[0]};
        // With mode 2, seed is input and output at once: the search starts from these points and
        // overwrites them with the refined ones.
        ASSERT_EQ(fot_search(nullptr, pair, &img, &list, 2, 1, seed), 0);
        fot_release(nullptr, &pair);
        __tag_point want[95] = {};
        for (int k = 0; k < 39; ++k)
            want[kTrackPlaces[k]] = {int32_t(std::clamp<int64_t>(seed[k].x, 0, c.w - 1)),
                                     int32_t(std::clamp<int64_t>(seed[k].y, 0, c.h - 1))};
        want[87] = want[75];
        want[91] = want[81];
        AFM_AutoTuneOutlinePts(nullptr, want, 95);
        for (int i = 0; i < 95; ++i)
            EXPECT_TRUE(same(b.h->landmarks[0].points[i], want[i]))
                << c.rotation << " mirror " << c.mirror << " landmark " << i << ": " << b.h->landmarks[0].points[i].x
                << "," << b.h->landmarks[0].points[i].y << " want " << want[i].x << "," << want[i].y;
    }
}

TEST(FSHandleVideo, InexactScaleIsRefused)
{
    Handle b;
    std::vector<__tag_point> pts(95, __tag_point{50, 30});
    seedPrevious(b.h, 100, 60, pts, FRRect{10, 10, 60, 50});
    FS_VideoImageDiff(b.h, 0);
    YuyvFrame f1(78, 50);   // 60 x 78 / 100 is not whole
    FSFaceInput in{};
    in.count = 1;
    in.rects[0] = FRRect{10, 10, 40, 40};
    // A refused scale also blocks the face, although its rectangle is valid for the new frame.
    EXPECT_EQ(FS_UpdateFaceInfo(b.h, &f1.img, &in, nullptr, nullptr, nullptr, 0), -102);
    EXPECT_EQ(b.h->blocked[0], 1);
}

TEST_F(Portrait, VideoTracksTwoFacesAndKeepsTheThird)
{
    Handle a;
    YuyvFrame frame(photo);
    FSFaceInput in = faceList(3);
    in.rects[0] = box;
    // The second face is the same portrait seen through a box shifted by (4, 2), so the tracker
    // gets real content for both. The third keeps its grid square.
    in.rects[1] = FRRect{box.left + 4, box.top + 2, box.right + 4, box.bottom + 2};
    // The third face is given recognisable landmarks by hand before the update. Point 40 has x 41,
    // which is checked afterwards to show that the set was not replaced.
    a.h->landmarks[2].count = 95;
    for (int i = 0; i < 95; ++i)
        a.h->landmarks[2].points[i] = {i + 1, 2 * i + 1};
    const uint32_t flags = 0x10000 | 0x100000;
    // With their score of 0 the mean-shape models report tracked faces
    // lost (code 8): the two tracked faces are blocked, the third keeps its
    // landmarks and stays usable.
    EXPECT_EQ(FS_UpdateFaceInfo(a.h, &frame.img, &in, nullptr, nullptr, nullptr, flags), 8);
    EXPECT_NE(a.h->tracker, nullptr);   // kept for the next frame
    // A lost face keeps its landmark count; the blocked mark and the empty key group below are
    // what tell it apart from a usable one.
    EXPECT_EQ(a.h->landmarks[0].count, 95);
    EXPECT_EQ(a.h->landmarks[2].points[40].x, 41);
    EXPECT_EQ(a.h->previousFrame.width, 512);
    EXPECT_EQ(a.h->skinContexts[1], nullptr);         // one context for all faces
    ASSERT_NE(a.h->skinContexts[0], nullptr);
    EXPECT_EQ(a.h->skinContexts[0]->faceCount, 3);
    EXPECT_EQ(a.h->blocked[0], 1);
    EXPECT_EQ(a.h->blocked[1], 1);
    EXPECT_EQ(a.h->blocked[2], 0);
    EXPECT_EQ(a.h->keyTables[1].group[3].count, 0);
    EXPECT_EQ(a.h->keyTables[2].group[3].count, 4);
    EXPECT_EQ(a.h->params[2].blush.status[2], FS_STATUS_OFF);
    EXPECT_EQ(a.h->params[1].blush.status[1], FS_STATUS_BLOCKED);
}

TEST(FSHandle, EditedInfoRoundTrip)
{
    Handle a;
    YuyvFrame frame(256, 256);
    const FSFaceInput in = faceList(2);
    std::vector<__tag_point> p0 = facePoints(95, in.rects[0]), p1 = facePoints(95, in.rects[1]);
    FRPointSet sets[2] = {{p0.data(), 95}, {p1.data(), 95}};
    FSFaceInfo info{};
    ASSERT_EQ(FS_UpdateFaceInfo(a.h, &frame.img, &in, sets, nullptr, &info, 0x100000), 0);
    // Face 0: an eye corner moved; face 1: cheeks made to coincide (no face).
    info.keyTables[0].group[3].points[0] = {77, 33};
    // The table in info is the handle's own storage, so this edit lands in the handle before the
    // update reads it back. The coinciding points bring the landmark count down to 0.
    info.keyTables[1].group[0].points[1] = info.keyTables[1].group[0].points[0];
    // An entry holds the left centre, the right centre, the left radius and the right radius. The
    // array is local, and the check on irisTable[1] shows its values reaching the handle's table.
    FSIrisEntry iris[2] = {{{1, 2}, {3, 4}, 5, 6}, {{7, 8}, {9, 10}, 11, 12}};
    info.irisTable = iris;
    FSFaceInfo back{};
    static FSFaceParam blocks[2];
    ASSERT_EQ(FS_UpdateFaceInfoEx(a.h, &frame.img, nullptr, nullptr, &info, blocks, &back), 0);
    EXPECT_TRUE(same(a.h->landmarks[0].points[39], {77, 33}));
    EXPECT_EQ(a.h->landmarks[1].count, 0);
    EXPECT_EQ(a.h->irisTable[1].rightRadius, 12);
    EXPECT_EQ(back.count, 2);
    EXPECT_EQ(back.keyTables, a.h->keyTables);

    // The caller's blocks merge into the handle's. Face 1's availability
    // was taken from the 95 points it held before its count became 0.
    for (int f = 0; f < 2; ++f) {
        blocks[f].blush.status[f] = FS_STATUS_ON;
        blocks[f].blush.intensity[0] = 20;
    }
    // A null selection merges both faces. The caller's status and intensity reach the handle's
    // parameters for the faces they are indexed by.
    FSMergeFaceParam(a.h, blocks, 2, nullptr);
    EXPECT_EQ(a.h->params[0].blush.status[0], FS_STATUS_ON);
    EXPECT_EQ(a.h->params[0].blush.intensity[0], 20);
    EXPECT_EQ(a.h->params[1].blush.status[1], FS_STATUS_ON);
    // With a selection, a zero entry skips that face: the second block now says off, but the
    // handle must still hold the earlier on.
    const int64_t onlyFirst[2] = {1, 0};
    blocks[1].blush.status[1] = FS_STATUS_OFF;
    FSMergeFaceParam(a.h, blocks, 2, onlyFirst);
    EXPECT_EQ(a.h->params[1].blush.status[1], FS_STATUS_ON);

    FSFaceInfo bad = info;
    // A positive count with no key tables is inconsistent and is refused before any image is
    // needed, as the null frame shows.
    bad.keyTables = nullptr;
    EXPECT_EQ(FS_UpdateFaceInfoEx(a.h, nullptr, nullptr, nullptr, &bad, nullptr, nullptr), -1203);
    bad = info;
    // The handle holds two faces, so edited info for three does not match it.
    bad.count = 3;
    EXPECT_EQ(FS_UpdateFaceInfoEx(a.h, nullptr, nullptr, nullptr, &bad, nullptr, nullptr), -903);
}

TEST(FSKeyTable, BackIntoLandmarks)
{
    __tag_point buf[16];
    for (int i = 0; i < 16; ++i)
        buf[i] = {i + 1, 100 + i};
    FSKeyPointTable t{};
    // The eight sizes identify the 16-point layout. They add up to 15, so buf[15] belongs to no
    // group, yet the resulting landmark count is 16.
    const int64_t sizes16[8] = {2, 2, 2, 2, 2, 1, 4, 0};
    int at = 0;
    // The group takes its start before the offset advances: group 3 begins at 6 and group 5 at 10.
    // This is why landmark 3 is compared with buf[7] and landmark 15 with buf[10].
    for (int g = 0; g < 8; ++g)
        t.group[g] = {buf + at, sizes16[g]}, at += int(sizes16[g]);
    FSLandmarks s{};
    FSKeyTableToLandmarks(&t, &s);
    EXPECT_EQ(s.count, 16);
    EXPECT_TRUE(same(s.points[3], buf[7]));   // g3's second point
    EXPECT_TRUE(same(s.points[15], buf[10]));
    FSKeyPointTable four{};
    four.group[3] = {buf, 1};
    four.group[4] = {buf + 1, 1};
    four.group[6] = {buf + 2, 2};
    // The same output is reused on purpose: its count has to drop from 16 to 4 and then to 0, so
    // nothing may linger from the previous conversion.
    FSKeyTableToLandmarks(&four, &s);
    EXPECT_EQ(s.count, 4);
    EXPECT_TRUE(same(s.points[3], buf[3]));
    FSKeyPointTable none{};
    FSKeyTableToLandmarks(&none, &s);
    EXPECT_EQ(s.count, 0);
}

// Allocation failures in turn.
TEST(FSHandleMemory, CreateFailsCleanlyAtEveryAllocation)
{
    // Three allocations: the handle, the key-point tables, the iris table.
    for (int allowed = 0; allowed <= 3; ++allowed) {
        // Starting from a non-null junk value shows that FS_Create clears the output when even the
        // handle cannot be allocated.
        FSHandle* h = reinterpret_cast<FSHandle*>(0x1);
        int64_t rc;
        {
            // The gate lasts for the inner scope, so the update and the release below run with
            // allocation working again.
            FSAllocGateScope g(allowed);
            rc = FS_Create(nullptr, nullptr, &h);
        }
        if (allowed == 0) {
            EXPECT_EQ(h, nullptr);
        }
        if (allowed == 3) {
            EXPECT_EQ(rc, 0);
            FS_Release(h);
            break;
        }
        EXPECT_EQ(rc, -201);
        // If a later allocation fails, creation returns -201 together with a partly built handle.
        // The caller still has to release it, and an update on it is refused.
        if (h != nullptr) {
            YuyvFrame frame(64, 64);
            const FSFaceInput in = faceList(1);
            EXPECT_EQ(FS_UpdateFaceInfo(h, &frame.img, &in, nullptr, nullptr, nullptr, 2), -201);
        }
        EXPECT_EQ(FS_Release(h), 0);
    }
}

TEST(FSHandleMemory, UpdateFailsCleanlyAtEveryAllocation)
{
    YuyvFrame frame(128, 128);
    const FSFaceInput in = faceList(2);
    std::vector<__tag_point> p0 = facePoints(95, in.rects[0]), p1 = facePoints(95, in.rects[1]);
    FRPointSet sets[2] = {{p0.data(), 95}, {p1.data(), 95}};
    bool succeeded = false;
    for (int allowed = 0; allowed < 400 && !succeeded; ++allowed) {
        // A fresh handle is made outside the gate in each round, so the limit counts the update's
        // allocations and not those of creation.
        Handle a;
        int64_t rc;
        {
            FSAllocGateScope g(allowed);
            rc = FS_UpdateFaceInfo(a.h, &frame.img, &in, sets, nullptr, nullptr, 0x100000);
        }
        if (rc == 0) {
            succeeded = true;
            break;
        }
        ASSERT_EQ(rc, -201) << "allocation " << allowed;
        if (allowed < 32) {   // the key-point buffers: nothing is available
            EXPECT_EQ(a.h->faceCount, 0);
            EXPECT_EQ(a.h->params[0].soften.status[0], FS_STATUS_UNAVAILABLE);
        }
        // The handle stays usable.
        EXPECT_EQ(FS_UpdateFaceInfo(a.h, &frame.img, &in, sets, nullptr, nullptr, 0x100000), 0);
    }
    // Without this check, reaching the bound of 400 with failures throughout would look like a
    // pass.
    EXPECT_TRUE(succeeded);
}

} // namespace

// Irises found in advance: with the value set, the face update finds both
// irises of each face and keeps them in the face's iris entry (image
// coordinates); a closed eye leaves the entry zero, so the effects later
// search and refuse for themselves; without the value the table stays zero.
// The edited-info update refreshes the entry from the frame.
TEST(FSHandleIris, IrisesFoundInAdvance)
{
    struct Case
    {
        int64_t inAdvance;
        bool closedEye;
        bool found;
    };
    const Case cases[] = {{0, false, false}, {1, false, true}, {1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "in advance " << c.inAdvance << ", closed " << c.closedEye);
        afm_test::EyeScene scene;
        scene.face.size = 250;
        scene.width = scene.height = 400;
        scene.face.cx = scene.face.cy = 200;
        scene.irisRadius = 10;
        scene.closedEye0 = c.closedEye;
        afm_test::EyeTruth truth;
        afm_test::YuvFrame yuv = afm_test::packYuv(afm_test::paintEyes(scene, &truth), afm_test::YuvLayout::Yuyv);
        __tag_IMG_OFFSCREEN frame = yuv.offscreen();

        const FSModelData models{0, 0, g_afmBuiltinModelData, kAFMBuiltinModelDataSize, nullptr};
        FSHandle* h = nullptr;
        ASSERT_EQ(FS_Create(nullptr, &models, &h), 0);
        // The setting is read by the face update, so it has to be made first.
        ASSERT_EQ(FS_EnableIrisDetectInAdvance(h, c.inAdvance), 0);
        FSFaceInput in{};
        in.count = 1;
        // The face is 250 pixels wide and centred at 200, so its box runs from 75 to 325.
        in.rects[0] = FRRect{75, 75, 325, 325};
        auto pts = afm_test::trackerOnly(afm_test::fullFace(scene.face));
        FRPointSet set{pts.data(), int64_t(pts.size())};
        FSFaceInfo info{};
        ASSERT_EQ(FS_UpdateFaceInfo(h, &frame, &in, &set, nullptr, &info, 0x100000), 0);
        ASSERT_NE(info.irisTable, nullptr);
        // Copied by value, because the table entry itself is cleared and searched again further
        // down.
        const FSIrisEntry e = info.irisTable[0];
        if (!c.found) {
            EXPECT_EQ(e.leftRadius, 0);
            EXPECT_EQ(e.rightRadius, 0);
            EXPECT_EQ(e.leftCentre.x, 0);
            EXPECT_EQ(e.rightCentre.x, 0);
        } else {
            const __tag_point centres[2] = {e.leftCentre, e.rightCentre};
            const int32_t radii[2] = {e.leftRadius, e.rightRadius};
            for (int k = 0; k < 2; ++k) {
                // The entry's eyes in either order against the painted ones.
                const double d0 = std::hypot(centres[k].x - truth.centre[0].x, centres[k].y - truth.centre[0].y);
                const double d1 = std::hypot(centres[k].x - truth.centre[1].x, centres[k].y - truth.centre[1].y);
                EXPECT_LE(std::min(d0, d1), 2.0) << k;
                // The radius may be off by 15 percent, which is 1.5 pixels for a radius of 10.
                EXPECT_NEAR(radii[k], truth.radius, truth.radius * 0.15) << k;
            }
            // An edited-info update with the frame finds them again; without
            // a frame the entry is kept as it is.
            info.irisTable[0] = FSIrisEntry{};
            FSFaceInfo again{};
            ASSERT_EQ(FS_UpdateFaceInfoEx(h, nullptr, nullptr, nullptr, &info, nullptr, &again), 0);
            EXPECT_EQ(again.irisTable[0].leftRadius, 0);
            ASSERT_EQ(FS_UpdateFaceInfoEx(h, &frame, nullptr, nullptr, &info, nullptr, &again), 0);
            // The search repeats on the same frame and points, so the result must be identical,
            // with no tolerance.
            EXPECT_EQ(again.irisTable[0].leftRadius, e.leftRadius);
            EXPECT_EQ(again.irisTable[0].leftCentre.x, e.leftCentre.x);
        }
        FS_Release(h);
    }
}
