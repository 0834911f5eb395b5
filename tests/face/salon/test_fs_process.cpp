// Face salon processing on painted portraits (skin, open eyes with irises,
// red lips and teeth; one tile per face from the iris fixture): the frame
// copy of every layout at differing pitches, the refusals, progress and its
// stop value, the availability of a 16-point face, the selection (makeup
// for every face, skin and reshaping for the selected), the lens drawn at
// its actual size, 40 faces, a frame processed on another buffer than the
// update's, and failing effects that leave the rest of the run intact.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "face/makeup/AFMHandle.h"
#include "face/salon/FSHandle.h"
#include "face/salon/FSImg.h"
#include "face/salon/FSProcess.h"
#include "face/skin/AFSContext.h"
#include "testsupport/afm_iris_face.h"

namespace {

using afm_test::EyeScene;

// Status arrays of a block, by position.
enum Feature : int {
    Deblemish, EyeBrightening, DePouch, Teeth, Shine, Soften, Whiten, Foundation, Mend, Bronzer, Reserved, Iris,
    Lens, EyeShadow, UpperEyeLine, LowerEyeLine, UpperEyeLash, LowerEyeLash, Blush, Lipstick, Reshape5, Reshape2,
    Reshape3, Reshape4, Reshape1,
};

// A YUYV frame (0x501) at a chosen pitch; the padding holds a marker.
struct Frame
{
    static constexpr uint8_t kPad = 0xEE;
    int width = 0, height = 0, pitch = 0;
    std::vector<uint8_t> bytes;

    Frame() = default;
    Frame(int w, int h, int p = 0, uint8_t fill = 128)
        : width(w), height(h), pitch(p > 0 ? p : 2 * w), bytes(size_t(pitch) * h, kPad)
    {
        for (int y = 0; y < h; ++y)
            std::memset(&bytes[size_t(y) * pitch], fill, size_t(2 * w));
    }
    __tag_IMG_OFFSCREEN img()
    {
        __tag_IMG_OFFSCREEN f{};
        f.format = IMG_FMT_YUYV;
        f.width = width;
        f.height = height;
        f.plane[0] = bytes.data();
        f.pitch[0] = pitch;
        return f;
    }
    const uint8_t* row(int y) const { return &bytes[size_t(y) * pitch]; }
    // The pixel bytes of two frames differ in this many places (padding
    // not counted), within r or everywhere.
    int64_t differences(const Frame& o, cv::Rect r = {}) const
    {
        if (r.area() == 0)
            r = cv::Rect(0, 0, width, height);
        r &= cv::Rect(0, 0, width, height);
        int64_t n = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = 2 * r.x; x < 2 * (r.x + r.width); ++x)
                n += row(y)[x] != o.row(y)[x];
        return n;
    }
    bool padIntact() const
    {
        for (int y = 0; y < height; ++y)
            for (int x = 2 * width; x < pitch; ++x)
                if (row(y)[x] != kPad)
                    return false;
        return true;
    }
};

// Full-range YCrCb into YUYV at a pitch.
Frame packYuyv(const cv::Mat& ycrcb, int pitch = 0)
{
    Frame f(ycrcb.cols, ycrcb.rows, pitch);
    for (int y = 0; y < ycrcb.rows; ++y)
        for (int x = 0; x + 1 < ycrcb.cols; x += 2) {
            const cv::Vec3b a = ycrcb.at<cv::Vec3b>(y, x), b = ycrcb.at<cv::Vec3b>(y, x + 1);
            uint8_t* q = &f.bytes[size_t(y) * f.pitch + 2 * x];
            q[0] = a[0];
            q[1] = uint8_t((a[2] + b[2] + 1) / 2);
            q[2] = b[0];
            q[3] = uint8_t((a[1] + b[1] + 1) / 2);
        }
    return f;
}

Frame copyAtPitch(const Frame& f, int pitch)
{
    Frame out(f.width, f.height, pitch);
    for (int y = 0; y < f.height; ++y)
        std::memcpy(&out.bytes[size_t(y) * pitch], f.row(y), size_t(2 * f.width));
    return out;
}

// Portraits in a grid of square tiles, one face each: the iris fixture's
// eyes, then lips and teeth between the lip outlines.
struct Portraits
{
    cv::Mat ycrcb;
    std::vector<std::vector<__tag_point>> points;   // 95 per face
    std::vector<FRRect> rects;
    std::vector<cv::Rect> boxes;                    // the faces' rectangles

    Portraits(int columns, int rows, double irisRadius, bool closedEyes = false)
    {
        // The iris radius is about a twenty-fifth of the face width.
        EyeScene s;
        s.face.size = irisRadius * 25;
        s.width = s.height = int(s.face.size * 1.6) & ~3;
        s.face.cx = s.width / 2.0;
        s.face.cy = s.height / 2.0;
        s.irisRadius = irisRadius;
        s.closedEye0 = s.closedEye1 = closedEyes;
        const int tile = s.width;
        ycrcb = cv::Mat(rows * tile, columns * tile, CV_8UC3);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                cv::Mat bgr;
                cv::cvtColor(afm_test::paintEyes(s, nullptr), bgr, cv::COLOR_YCrCb2BGR);
                const std::vector<__tag_point> local = afm_test::fullFace(s.face);
                auto poly = [&](int from, int to) {
                    std::vector<cv::Point> p;
                    for (int i = from; i <= to; ++i)
                        p.emplace_back(local[size_t(i)].x, local[size_t(i)].y);
                    return std::vector<std::vector<cv::Point>>{p};
                };
                cv::fillPoly(bgr, poly(75, 86), cv::Scalar(60, 50, 190));
                cv::fillPoly(bgr, poly(87, 94), cv::Scalar(235, 240, 240));
                cv::Mat part;
                cv::cvtColor(bgr, part, cv::COLOR_BGR2YCrCb);
                part.copyTo(ycrcb(cv::Rect(c * tile, r * tile, tile, tile)));
                std::vector<__tag_point> pts = local;
                int x0 = INT32_MAX, y0 = INT32_MAX, x1 = 0, y1 = 0;
                for (__tag_point& p : pts) {
                    p.x += c * tile;
                    p.y += r * tile;
                    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
                }
                const int m = (x1 - x0) / 10;
                rects.push_back(FRRect{x0 - m, y0 - m, x1 + m, y1 + m});
                boxes.emplace_back(x0 - m, y0 - m, x1 - x0 + 2 * m, y1 - y0 + 2 * m);
                points.push_back(pts);
            }
    }
    Frame frame(int pitch = 0) const { return packYuyv(ycrcb, pitch); }
};

// The 16-point set of a 95-point face.
std::vector<__tag_point> sixteenOf(const std::vector<__tag_point>& p)
{
    const __tag_point nose{(p[67].x + p[70].x) / 2, (p[67].y + p[70].y) / 2};
    return {p[39], p[19], p[24], p[45], p[51], p[29], p[34], p[57],
            p[75], p[78], p[81], p[84], p[3],  p[15], p[9],  nose};
}

// A grey template with its key points (public grey code 17).
struct Template
{
    cv::Mat plane;
    std::vector<__tag_point> keys;
    AFMModel model() const
    {
        AFMModel m{};
        m.image = AFMImg{17, plane.cols, plane.rows, {plane.data}, {int32_t(plane.step[0])}};
        m.keyPoints = keys.data();
        m.keyPointCount = int64_t(keys.size());
        return m;
    }
};

cv::Mat softBlob(int w, int h, double cx, double cy, double rx, double ry, int peak)
{
    cv::Mat m = cv::Mat::zeros(h, w, CV_8U);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = ((x - cx) / rx) * ((x - cx) / rx) + ((y - cy) / ry) * ((y - cy) / ry);
            if (d < 1)
                m.at<uint8_t>(y, x) = uint8_t(peak * (1 - d) * (1 - d));
        }
    return m;
}

// Cheek: contour point, eye corner, mouth corner. Lid: corner, upper lid,
// corner, lower lid. Line and lash: dark marks on 255 along the upper lid.
struct Templates
{
    Template blush{softBlob(120, 100, 50, 48, 40, 30, 240), {{4, 30}, {80, 4}, {110, 92}}};
    Template shadow{softBlob(160, 100, 80, 48, 78, 46, 230), {{10, 60}, {80, 10}, {150, 60}, {80, 85}}};
    Template line{lidMarks(false), {{5, 24}, {45, 8}, {85, 24}}};
    Template lash{lidMarks(true), {{5, 24}, {45, 8}, {85, 24}}};
    AFMModel blushModel = blush.model(), shadowModel = shadow.model(), lineModel = line.model(),
             lashModel = lash.model();

    static cv::Mat lidMarks(bool lashes)
    {
        cv::Mat m(40, 92, CV_8U, cv::Scalar(255));
        m(cv::Rect(0, 0, 90, 25)).setTo(254);
        std::vector<cv::Point> arc;
        for (int x = 5; x <= 85; ++x) {
            const double u = (x - 45) / 40.0;
            arc.emplace_back(x, int(24 - 16 * (1 - u * u)));
        }
        cv::polylines(m, arc, false, cv::Scalar(30), 3, cv::LINE_AA);
        if (lashes)
            for (int x = 10; x <= 80; x += 6) {
                const double u = (x - 45) / 40.0;
                const int y = int(24 - 16 * (1 - u * u));
                cv::line(m, {x, y}, {x - 3, y - 7}, cv::Scalar(0), 1, cv::LINE_AA);
            }
        return m;
    }
};

// Caller blocks for n faces: reset levels, every status "leave" except the
// given features, which get value (1 on, 2 off) for every face.
std::vector<FSFaceParam> blocks(int n, std::initializer_list<Feature> features, uint8_t value = FS_STATUS_ON)
{
    std::vector<FSFaceParam> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        FSFaceParam& b = out[size_t(i)];
        FSResetFaceParam(&b);
        for (int k = 0; k < kFSStatusArrayCount; ++k)
            std::memset(FSStatusArray(&b, k), FS_STATUS_LEAVE, kFSMaxFaces);
        for (Feature f : features)
            FSStatusArray(&b, f)[i] = value;
        b.soften.level = 100;
        b.whiten.whiteLevel = 80;
        b.shineRemoval.level = 100;
        b.blush.intensity[0] = 90;
        b.lipstick.intensity = 90;
        b.reshape1.level = 100;
        b.reshape2.level = 100;
    }
    return out;
}

std::vector<FSFaceParam> allStatuses(int n, uint8_t value)
{
    std::vector<FSFaceParam> out = blocks(n, {});
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < kFSStatusArrayCount; ++k)
            FSStatusArray(&out[size_t(i)], k)[i] = value;
    return out;
}

void giveModels(std::vector<FSFaceParam>& bs, const Templates& t)
{
    for (FSFaceParam& b : bs) {
        b.blush.model = &t.blushModel;
        b.eyeShadow.model = &t.shadowModel;
        b.upperEyeLine.model = &t.lineModel;
        b.upperEyeLash.model = &t.lashModel;
    }
}

// A handle bound to a frame with supplied point sets.
struct Salon
{
    FSHandle* h = nullptr;
    Salon() { EXPECT_EQ(FS_Create(nullptr, nullptr, &h), 0); }
    ~Salon() { FS_Release(h); }
    Salon(const Salon&) = delete;
    Salon& operator=(const Salon&) = delete;

    int64_t update(Frame& frame, const std::vector<FRRect>& rects, std::vector<std::vector<__tag_point>>& sets,
                   uint32_t flags = 0, int64_t listCount = INT64_MIN)
    {
        FSFaceInput in{};
        in.count = listCount != INT64_MIN ? listCount : int64_t(rects.size());
        std::vector<FRPointSet> ps;
        for (size_t i = 0; i < rects.size() && i < size_t(kFSMaxFaces); ++i)
            in.rects[i] = rects[i];
        for (auto& s : sets)
            ps.push_back(FRPointSet{s.data(), int64_t(s.size())});
        __tag_IMG_OFFSCREEN img = frame.img();
        return FS_UpdateFaceInfo(h, &img, &in, ps.data(), nullptr, nullptr, flags);
    }
    int64_t process(Frame& src, Frame& dst, const std::vector<FSFaceParam>* bs = nullptr,
                    const int64_t* selection = nullptr, FSProgressFn fn = nullptr, void* user = nullptr)
    {
        __tag_IMG_OFFSCREEN s = src.img(), d = dst.img();
        return FS_ProcessFace(h, &s, bs ? bs->data() : nullptr, nullptr, selection, &d, fn, user);
    }
};

// One face bound and processed once with these blocks: the result frame.
struct OneRun
{
    Portraits portraits;
    Frame src;
    Frame dst;
    Salon salon;
    int64_t code = 0;

    OneRun(const std::vector<FSFaceParam>& bs, bool sixteen = false, uint32_t flags = 0, bool closedEyes = false)
        : portraits(1, 1, 10, closedEyes), src(portraits.frame()), dst(src.width, src.height)
    {
        std::vector<std::vector<__tag_point>> sets = portraits.points;
        if (sixteen)
            sets[0] = sixteenOf(sets[0]);
        EXPECT_EQ(salon.update(src, portraits.rects, sets, flags), 0);
        code = salon.process(src, dst, &bs);
    }
};

// ---------------------------------------------------------------- copy

struct LayoutCase
{
    uint32_t format;
    int planes;
    // Row bytes and rows of each plane for a w x h frame.
    int rowBytes[3];
    int rows[3];
};

// Every byte of every plane's rows arrives, and nothing past a row's end
// is written: destinations wider, narrower and exactly as wide as a row.
TEST(FSCopyFrame, EveryLayoutRowByRowAtItsOwnPitch)
{
    const int w = 13, h = 7;   // odd sizes: chroma rounds up
    const LayoutCase cases[] = {
        {IMG_FMT_YUYV, 1, {28}, {7}},
        {IMG_FMT_Y1VY0U, 1, {28}, {7}},
        {IMG_FMT_I420, 3, {13, 7, 7}, {7, 4, 4}},
        {IMG_FMT_YUV422P, 3, {13, 7, 7}, {7, 7, 7}},
        {IMG_FMT_YUV444P, 3, {13, 13, 13}, {7, 7, 7}},
        {IMG_FMT_NV12, 2, {13, 14}, {7, 4}},
        {IMG_FMT_NV21, 2, {13, 14}, {7, 4}},
        {IMG_FMT_YUV422LP, 2, {13, 14}, {7, 7}},
    };
    for (const LayoutCase& c : cases)
        for (int dstExtra : {0, 3, 40}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " dst pitch +" << dstExtra);
            std::vector<std::vector<uint8_t>> sp(3), dp(3);
            __tag_IMG_OFFSCREEN src{c.format, w, h, {}, {}}, dst{c.format, w, h, {}, {}};
            for (int k = 0; k < c.planes; ++k) {
                const int srcPitch = c.rowBytes[k] + 20;
                const int dstPitch = c.rowBytes[k] + dstExtra;
                sp[k].resize(size_t(srcPitch) * c.rows[k]);
                for (size_t i = 0; i < sp[k].size(); ++i)
                    sp[k][i] = uint8_t(i * 31 + k * 7 + 1);
                // Exactly the rows' size: a write past the last row's end
                // leaves the buffer (the address sanitizer sees it).
                dp[k].assign(size_t(dstPitch) * (c.rows[k] - 1) + c.rowBytes[k], 0);
                src.plane[k] = sp[k].data();
                src.pitch[k] = srcPitch;
                dst.plane[k] = dp[k].data();
                dst.pitch[k] = dstPitch;
            }
            ASSERT_EQ(FSCopyFrame(&src, &dst), 0);
            for (int k = 0; k < c.planes; ++k)
                for (int y = 0; y < c.rows[k]; ++y) {
                    ASSERT_EQ(std::memcmp(&dp[k][size_t(y) * dst.pitch[k]], &sp[k][size_t(y) * src.pitch[k]],
                                          size_t(c.rowBytes[k])), 0) << "plane " << k << " row " << y;
                    for (int x = c.rowBytes[k]; x < dst.pitch[k] && y + 1 < c.rows[k]; ++x)
                        ASSERT_EQ(dp[k][size_t(y) * dst.pitch[k] + x], 0) << "padding written";
                }
        }
}

TEST(FSCopyFrame, RefusesBeforeWritingAnything)
{
    Frame a(8, 4, 20, 7), b(8, 4, 16, 0);
    const Frame untouched = b;
    struct Case
    {
        const char* what;
        uint32_t format;
        int srcPitch, dstPitch;
        bool dropDstPlane;
        int64_t code;
    };
    const Case cases[] = {
        {"BGR is not copied", IMG_FMT_BGR24, 20, 16, false, FS_ERR_FORMAT},
        {"grey is not copied", IMG_FMT_GRAY, 20, 16, false, FS_ERR_FORMAT},
        {"destination pitch below a row", IMG_FMT_YUYV, 20, 15, false, FS_ERR_ARG},
        {"source pitch below a row", IMG_FMT_YUYV, 12, 16, false, FS_ERR_ARG},
        {"negative pitch", IMG_FMT_YUYV, 20, -16, false, FS_ERR_ARG},
        {"no destination plane", IMG_FMT_YUYV, 20, 16, true, FS_ERR_ARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        __tag_IMG_OFFSCREEN s = a.img(), d = b.img();
        s.format = d.format = c.format;
        s.pitch[0] = c.srcPitch;
        d.pitch[0] = c.dstPitch;
        if (c.dropDstPlane)
            d.plane[0] = nullptr;
        EXPECT_EQ(FSCopyFrame(&s, &d), c.code);
        EXPECT_EQ(b.bytes, untouched.bytes);
    }
    EXPECT_EQ(FSCopyFrame(nullptr, nullptr), FS_ERR_ARG);
}

// ---------------------------------------------------------------- codes

TEST(FSProcess, Refusals)
{
    Portraits p(1, 1, 10);
    Frame src = p.frame(), dst(src.width, src.height);
    Salon s;
    std::vector<std::vector<__tag_point>> sets = p.points;
    ASSERT_EQ(s.update(src, p.rects, sets), 0);
    __tag_IMG_OFFSCREEN a = src.img(), b = dst.img();

    EXPECT_EQ(FS_ProcessFace(nullptr, &a, nullptr, nullptr, nullptr, &b, nullptr, nullptr), FS_ERR_ARG);
    EXPECT_EQ(FS_ProcessFace(s.h, nullptr, nullptr, nullptr, nullptr, &b, nullptr, nullptr), FS_ERR_ARG);
    EXPECT_EQ(FS_ProcessFace(s.h, &a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), FS_ERR_ARG);

    struct Case
    {
        const char* what;
        void (*change)(__tag_IMG_OFFSCREEN& src, __tag_IMG_OFFSCREEN& dst);
        int64_t code;
    };
    const Case cases[] = {
        {"widths differ", [](__tag_IMG_OFFSCREEN&, __tag_IMG_OFFSCREEN& d) { d.width -= 2; }, FS_ERR_SIZE},
        {"heights differ", [](__tag_IMG_OFFSCREEN&, __tag_IMG_OFFSCREEN& d) { d.height -= 1; }, FS_ERR_SIZE},
        {"formats differ", [](__tag_IMG_OFFSCREEN&, __tag_IMG_OFFSCREEN& d) { d.format = IMG_FMT_Y1VY0U; },
         FS_ERR_SIZE},
        {"another size than the bound frame",
         [](__tag_IMG_OFFSCREEN& s, __tag_IMG_OFFSCREEN& d) { s.height = d.height = s.height / 2; }, FS_ERR_SIZE},
        {"a format outside the list",
         [](__tag_IMG_OFFSCREEN& s, __tag_IMG_OFFSCREEN& d) { s.format = d.format = IMG_FMT_BGR24; },
         FS_ERR_FORMAT},
        {"a destination pitch below a row", [](__tag_IMG_OFFSCREEN&, __tag_IMG_OFFSCREEN& d) { d.pitch[0] -= 2; },
         FS_ERR_ARG},
        {"no pixels", [](__tag_IMG_OFFSCREEN& s, __tag_IMG_OFFSCREEN& d) { s.width = d.width = 0; }, FS_ERR_ARG},
    };
    const Frame untouched = dst;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        __tag_IMG_OFFSCREEN s2 = a, d2 = b;
        c.change(s2, d2);
        EXPECT_EQ(FS_ProcessFace(s.h, &s2, nullptr, nullptr, nullptr, &d2, nullptr, nullptr), c.code);
        EXPECT_EQ(dst.bytes, untouched.bytes);
    }

    // Edited face info: more faces than the handle holds, and the
    // one-context mode that cannot take one.
    FSFaceInfo info{};
    ASSERT_EQ(FS_UpdateFaceInfoEx(s.h, nullptr, nullptr, nullptr, nullptr, nullptr, &info), 0);
    info.count = 2;
    EXPECT_EQ(FS_ProcessFace(s.h, &a, nullptr, &info, nullptr, &b, nullptr, nullptr), FS_ERR_TOO_MANY_FACES);
    ASSERT_EQ(s.update(src, p.rects, sets, FS_FLAG_ONE_SKIN_CONTEXT), 0);
    info.count = 1;
    EXPECT_EQ(FS_ProcessFace(s.h, &a, nullptr, &info, nullptr, &b, nullptr, nullptr), FS_ERR_ALL_FACES_MODE);
    EXPECT_EQ(dst.bytes, untouched.bytes);

    // A handle that lost its tables at creation.
    FSHandle bare{};
    EXPECT_EQ(FS_ProcessFace(&bare, &a, nullptr, nullptr, nullptr, &b, nullptr, nullptr), FS_ERR_MEMORY);
}

// ---------------------------------------------------------------- progress

struct Reports
{
    std::vector<int64_t> seen;
    int64_t stopAt = -1;   // the call (0-based) that returns stopValue
    int64_t stopValue = 0;
    static int64_t record(int64_t percent, int64_t reserved, void* user)
    {
        auto* r = static_cast<Reports*>(user);
        EXPECT_EQ(reserved, 0);
        r->seen.push_back(percent);
        return int64_t(r->seen.size()) - 1 == r->stopAt ? r->stopValue : 0;
    }
};

TEST(FSProcess, AllOffGivesTheSourceAndProgressStaysWithinItsSteps)
{
    for (uint8_t value : {FS_STATUS_OFF, FS_STATUS_ON}) {
        SCOPED_TRACE(int(value));
        Portraits p(2, 1, 10);
        Frame src = p.frame(), dst(src.width, src.height, 0, 0);
        Salon s;
        std::vector<std::vector<__tag_point>> sets = p.points;
        ASSERT_EQ(s.update(src, p.rects, sets), 0);
        const std::vector<FSFaceParam> bs = allStatuses(2, value);
        Reports r;
        s.process(src, dst, &bs, nullptr, &Reports::record, &r);
        ASSERT_FALSE(r.seen.empty());
        EXPECT_EQ(r.seen.front(), 4);
        for (size_t k = 1; k < r.seen.size(); ++k)
            EXPECT_EQ(r.seen[k], std::min<int64_t>(r.seen[k - 1], 96) + 4) << k;
        if (value == FS_STATUS_OFF) {
            EXPECT_EQ(dst.differences(src), 0);
        } else {
            // Everything on for two faces: far more than 25 steps, capped.
            EXPECT_GT(r.seen.size(), 25u);
            EXPECT_EQ(r.seen.back(), 100);
            EXPECT_GT(dst.differences(src), 0);
        }
    }
}

TEST(FSProcess, TheCallbacksStopValueEndsTheRunAtOnce)
{
    for (int64_t stopAt : {0, 2, 9}) {
        SCOPED_TRACE(stopAt);
        OneRun base(blocks(1, {}));
        Frame dst(base.src.width, base.src.height, 0, 0);
        const std::vector<FSFaceParam> bs = blocks(1, {Soften, Shine, Lipstick, Reshape2});
        Reports r;
        r.stopAt = stopAt;
        r.stopValue = 70 + stopAt;
        EXPECT_EQ(base.salon.process(base.src, dst, &bs, nullptr, &Reports::record, &r), 70 + stopAt);
        EXPECT_EQ(int64_t(r.seen.size()), stopAt + 1);
        if (stopAt == 0) {
            EXPECT_EQ(dst.differences(base.src), 0);   // copied, nothing retouched
        }
    }
}

// ---------------------------------------------------------------- passes

// With 16 landmarks eye shadow, lines and lashes are unavailable: asking
// for them changes nothing, while blush and lipstick still paint. With 95
// landmarks the same request does paint the eyes (the check can see it).
TEST(FSProcess, SixteenLandmarksGetBlushAndLipstickButNoEyeMakeup)
{
    Templates t;
    std::vector<FSFaceParam> cheeksAndLips = blocks(1, {Blush, Lipstick});
    std::vector<FSFaceParam> everything = blocks(1, {Blush, Lipstick, EyeShadow, UpperEyeLine, UpperEyeLash});
    giveModels(cheeksAndLips, t);
    giveModels(everything, t);

    OneRun sixteenAll(everything, true), sixteenSome(cheeksAndLips, true);
    EXPECT_EQ(sixteenAll.code, 0);
    EXPECT_EQ(sixteenAll.dst.bytes, sixteenSome.dst.bytes);
    for (Feature f : {EyeShadow, UpperEyeLine, UpperEyeLash})
        EXPECT_EQ(FSStatusArray(&sixteenAll.salon.h->params[0], f)[0], FS_STATUS_UNAVAILABLE) << f;
    EXPECT_EQ(FSStatusArray(&sixteenAll.salon.h->params[0], Blush)[0], FS_STATUS_ON);

    const std::vector<__tag_point>& pts = sixteenAll.portraits.points[0];
    const cv::Rect lips(pts[75].x, pts[78].y - 2, pts[81].x - pts[75].x, pts[84].y - pts[78].y + 4);
    const cv::Rect leftCheek(pts[3].x, pts[39].y + 8, pts[75].x - pts[3].x, pts[75].y - pts[39].y);
    EXPECT_GT(sixteenAll.dst.differences(sixteenAll.src, lips), 0);
    EXPECT_GT(sixteenAll.dst.differences(sixteenAll.src, leftCheek), 0);

    OneRun fullAll(everything), fullSome(cheeksAndLips);
    EXPECT_EQ(fullAll.code, 0);
    const cv::Rect leftLid(pts[39].x - 4, pts[21].y, pts[45].x - pts[39].x + 8, pts[42].y - pts[21].y);
    EXPECT_GT(fullAll.dst.differences(fullSome.dst, leftLid), 0);
}

// Face 1 outside the selection keeps the makeup merged for it before, and
// gets neither the skin retouch nor the reshaping asked for now. (The
// handle is bound on a buffer that holds another picture by then: the
// blush's face mask comes from the frame processed, not from that one.)
TEST(FSProcess, TheSelectionLeavesMakeupToEveryFace)
{
    Portraits p(2, 1, 10);
    Frame src = p.frame();
    std::vector<std::vector<__tag_point>> sets = p.points;
    Templates t;
    std::vector<FSFaceParam> makeup = blocks(2, {Lipstick, Blush});
    std::vector<FSFaceParam> more = blocks(2, {Soften, Lipstick, Blush, Reshape2});
    giveModels(makeup, t);
    giveModels(more, t);

    // Lipstick and blush only, for both faces.
    Salon makeupOnly;
    ASSERT_EQ(makeupOnly.update(src, p.rects, sets), 0);
    Frame painted(src.width, src.height);
    ASSERT_EQ(makeupOnly.process(src, painted, &makeup), 0);

    // Makeup first, then soften and a reshape for both with face 1 left out.
    Salon s;
    Frame bound = src;
    ASSERT_EQ(s.update(bound, p.rects, sets), 0);
    std::fill(bound.bytes.begin(), bound.bytes.end(), uint8_t(16));
    Frame first(src.width, src.height), dst(src.width, src.height);
    ASSERT_EQ(s.process(src, first, &makeup), 0);
    const int64_t selection[2] = {1, 0};
    ASSERT_EQ(s.process(src, dst, &more, selection), 0);

    const cv::Rect face0 = p.boxes[0], face1 = p.boxes[1];
    EXPECT_GT(painted.differences(src, face1), 0);       // the makeup shows
    EXPECT_EQ(dst.differences(painted, face1), 0);       // face 1: makeup, nothing else
    EXPECT_GT(dst.differences(painted, face0), 0);       // face 0: softened and reshaped too
    EXPECT_EQ(FSStatusArray(&s.h->params[1], Soften)[1], FS_STATUS_OFF);

    // Straight after an update on a buffer that is gone: the face left out
    // reads nothing of it either (the address sanitizer would see it).
    Salon fresh;
    {
        Frame gone = src;
        ASSERT_EQ(fresh.update(gone, p.rects, sets), 0);
    }
    Frame again(src.width, src.height);
    EXPECT_EQ(fresh.process(src, again, &more, selection), 0);
    EXPECT_EQ(again.differences(src, face1), 0);   // never merged for face 1: nothing on
    EXPECT_GT(again.differences(src, face0), 0);
}

// With one skin context for all faces the first selected face's block
// retouches every face; per-face contexts keep to their own face.
TEST(FSProcess, OneSkinContextAppliesTheFirstBlockToAllFaces)
{
    Portraits p(2, 1, 10);
    std::vector<std::vector<__tag_point>> sets = p.points;
    std::vector<FSFaceParam> bs = blocks(2, {Soften, Whiten}, FS_STATUS_OFF);
    FSStatusArray(&bs[0], Soften)[0] = FS_STATUS_ON;
    FSStatusArray(&bs[0], Whiten)[0] = FS_STATUS_ON;
    for (const auto& [flags, secondChanges] : {std::pair{uint32_t(FS_FLAG_ONE_SKIN_CONTEXT), true},
                                              {uint32_t(0), false}}) {
        SCOPED_TRACE(flags);
        Frame src = p.frame(), dst(src.width, src.height);
        Salon s;
        ASSERT_EQ(s.update(src, p.rects, sets, flags), 0);
        ASSERT_EQ(s.process(src, dst, &bs), 0);
        EXPECT_GT(dst.differences(src, p.boxes[0]), 0);
        EXPECT_EQ(dst.differences(src, p.boxes[1]) > 0, secondChanges);
    }
}

// The soften model follows the update's flags: 0 with 0x100 or 0x200,
// else 0x103.
TEST(FSProcess, SoftenModelFollowsTheFlags)
{
    for (const auto& [flags, model] : {std::pair{0u, 0x103u}, {0x100u, 0u}, {0x200u, 0u}}) {
        SCOPED_TRACE(flags);
        OneRun run(blocks(1, {Soften}), false, flags);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.salon.h->skinContexts[0]->softenModel, model);
        EXPECT_GT(run.dst.differences(run.src), 0);
    }
}

// In video mode frames of 1920 x 1080 and more reshape at reduced size:
// the same face there comes out otherwise than without video mode, while
// on a frame just below that size the two agree.
TEST(FSProcess, VideoFramesFromFullHdReshapeAtReducedSize)
{
    const Portraits p(1, 1, 10);
    for (const auto& [height, reduced] : {std::pair{1080, true}, {1078, false}}) {
        SCOPED_TRACE(height);
        cv::Mat big(height, 1920, CV_8UC3, cv::Scalar(160, 128, 128));
        const int ox = 760, oy = 300;
        p.ycrcb.copyTo(big(cv::Rect(ox, oy, p.ycrcb.cols, p.ycrcb.rows)));
        std::vector<std::vector<__tag_point>> sets = p.points;
        for (__tag_point& q : sets[0])
            q.x += ox, q.y += oy;
        const FRRect r = p.rects[0];
        const std::vector<FRRect> rects = {FRRect{r.left + ox, r.top + oy, r.right + ox, r.bottom + oy}};
        const std::vector<FSFaceParam> bs = blocks(1, {Reshape2});   // the eyes sharpened at full size only
        std::vector<Frame> outs;
        for (uint32_t flags : {0u, uint32_t(FS_FLAG_VIDEO)}) {
            Frame src = packYuyv(big), dst(src.width, src.height);
            Salon s;
            ASSERT_EQ(s.update(src, rects, sets, flags), 0);
            ASSERT_EQ(s.process(src, dst, &bs), 0);
            EXPECT_GT(dst.differences(src), 0);
            outs.push_back(std::move(dst));
        }
        EXPECT_EQ(outs[0].bytes != outs[1].bytes, reduced);
    }
}

// A lens whose slot name says "actual" is painted with the lens's own luma;
// any other is shaded toward the pupil: the two differ, and the handle
// holds the flag each was given.
TEST(FSProcess, AnActualSizeLensIsPassedWithItsFlag)
{
    struct Case
    {
        const char* name;
        int64_t flag;
    };
    std::vector<std::vector<uint8_t>> results;
    for (const Case& c : {Case{"lens_actual_blue", 1}, Case{"lens_blue", 0}}) {
        SCOPED_TRACE(c.name);
        OneRun run(blocks(1, {}));
        FSHandle* h = run.salon.h;
        // A BGR lens picture in a model slot, allocated as the template
        // reader allocates (the handle frees it).
        const int n = 30, pitch = 92;
        FSModelSlot& slot = h->modelSlots[3];
        auto* bgr = static_cast<uint8_t*>(FSJMemAlloc(nullptr, size_t(pitch) * n));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                uint8_t* q = bgr + y * pitch + 3 * x;
                q[0] = uint8_t(200 - 4 * x), q[1] = uint8_t(90 + 3 * y), q[2] = 40;
            }
        slot.model.image = AFMImg{51, n, n, {bgr}, {pitch}};
        std::strncpy(slot.name, c.name, sizeof slot.name - 1);
        std::vector<FSFaceParam> bs = blocks(1, {Lens});
        bs[0].lens.model = &slot.model;
        bs[0].lens.intensity = 90;
        Frame dst(run.src.width, run.src.height);
        EXPECT_EQ(run.salon.process(run.src, dst, &bs), 0);
        EXPECT_EQ(h->makeupHandles[0]->lens.actualSize, c.flag);
        EXPECT_GT(dst.differences(run.src), 0);
        results.push_back(dst.bytes);
    }
    EXPECT_NE(results[0], results[1]);
}

// 40 faces in the list: the handle keeps the first 32, retouches them and
// leaves the other eight as they were; a negative count is refused and
// leaves the handle without faces.
TEST(FSProcess, FortyFacesKeepTheFirstThirtyTwo)
{
    Portraits p(8, 5, 4);
    std::vector<std::vector<__tag_point>> sets = p.points;   // 40 sets
    const std::vector<FSFaceParam> bs = blocks(40, {Lipstick});
    const std::vector<int64_t> selection(40, 1);
    struct Case
    {
        int64_t listed;
        int kept;
        int64_t code;
    };
    for (const Case& c : {Case{40, 32, 0}, Case{33, 32, 0}, Case{-3, 0, FS_ERR_ARG}}) {
        SCOPED_TRACE(c.listed);
        const int kept = c.kept;
        Frame src = p.frame(), dst(src.width, src.height);
        Salon s;
        ASSERT_EQ(s.update(src, p.rects, sets, 0, c.listed), c.code);
        EXPECT_EQ(s.h->faceCount, kept);
        ASSERT_EQ(s.process(src, dst, &bs, selection.data()), 0);
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(dst.differences(src, p.boxes[size_t(i)]) > 0, i < kept) << "face " << i;
        __tag_point pts[95];
        int64_t count = -1;
        FS_GetFeaturePoints(s.h, 35, pts, &count, nullptr);
        EXPECT_EQ(count, -1);   // no such face
    }
}

// The makeup reads the frame it paints: a handle bound to a buffer that
// holds another picture by the time this one is processed gives what
// binding this one would have given (the hue-adaptive lip mask, iris
// detection for the lens).
TEST(FSProcess, UpdateOnOneBufferProcessOnAnother)
{
    Portraits p(1, 1, 10);
    const Frame photo = p.frame();
    Templates t;
    std::vector<FSFaceParam> bs = blocks(1, {Lipstick, Lens, Soften});
    const std::vector<uint8_t> lensBgr(92 * 30, 200);
    const AFMModel lens{AFMImg{51, 30, 30, {const_cast<uint8_t*>(lensBgr.data())}, {92}}, nullptr, 0};
    bs[0].lens.model = &lens;
    std::vector<std::vector<__tag_point>> sets = p.points;

    Frame same = photo, sameOut(photo.width, photo.height);
    Salon reference;
    ASSERT_EQ(reference.update(same, p.rects, sets, FS_FLAG_ADAPTIVE_LIP), 0);
    ASSERT_EQ(reference.process(same, sameOut, &bs), 0);

    Salon s;
    Frame other = photo;
    ASSERT_EQ(s.update(other, p.rects, sets, FS_FLAG_ADAPTIVE_LIP), 0);
    std::fill(other.bytes.begin(), other.bytes.end(), uint8_t(16));   // the buffer's next picture
    Frame src = photo, dst(photo.width, photo.height);
    ASSERT_EQ(s.process(src, dst, &bs), 0);
    EXPECT_EQ(dst.differences(sameOut), 0);
    const std::vector<__tag_point>& pts = p.points[0];
    const cv::Rect lips(pts[75].x, pts[78].y - 2, pts[81].x - pts[75].x, pts[84].y - pts[78].y + 4);
    const cv::Rect eye(pts[39].x, pts[42].y, pts[45].x - pts[39].x, pts[48].y - pts[42].y);
    EXPECT_GT(dst.differences(photo, lips), 0);
    EXPECT_GT(dst.differences(photo, eye), 0);
}

// A destination with a smaller pitch than the source gets the same pixels
// as one at the source's pitch, and nothing past its rows.
TEST(FSProcess, SmallerDestinationPitch)
{
    Portraits p(1, 1, 10);
    const std::vector<FSFaceParam> bs = blocks(1, {Soften, Shine, Lipstick, Reshape1});
    std::vector<std::vector<__tag_point>> sets = p.points;
    std::vector<Frame> outs;
    for (int dstPitch : {p.ycrcb.cols * 2 + 64, p.ycrcb.cols * 2}) {
        SCOPED_TRACE(dstPitch);
        Frame src = p.frame(p.ycrcb.cols * 2 + 64), dst(src.width, src.height, dstPitch);
        Salon s;
        ASSERT_EQ(s.update(src, p.rects, sets), 0);
        ASSERT_EQ(s.process(src, dst, &bs), 0);
        EXPECT_TRUE(dst.padIntact());
        outs.push_back(copyAtPitch(dst, 2 * dst.width));
    }
    EXPECT_EQ(outs[0].bytes, outs[1].bytes);
    EXPECT_GT(outs[0].differences(p.frame()), 0);
}

// A failing effect (here: asked for without its template) is reported
// once the run is over, and everything else of the run is as if it had
// not been asked for; effects with nothing to work on are no failure.
TEST(FSProcess, AFailingEffectIsReportedAndTheRestStillRuns)
{
    struct Case
    {
        const char* what;
        Feature feature;
        bool closedEyes;
        int64_t code;
    };
    const Case cases[] = {
        {"blush without a template", Blush, false, -1506},
        {"eye line without a template", UpperEyeLine, false, -1506},
        {"iris colour without a texture", Iris, false, -1506},
        {"a lens on closed eyes", Lens, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FSFaceParam> base = blocks(1, {Soften, Lipstick, Reshape2});
        std::vector<FSFaceParam> with = blocks(1, {Soften, Lipstick, Reshape2, c.feature});
        static std::vector<uint8_t> lensBgr(92 * 30, 90);
        static const AFMModel lens{AFMImg{51, 30, 30, {lensBgr.data()}, {92}}, nullptr, 0};
        with[0].lens.model = &lens;
        OneRun expected(base, false, 0, c.closedEyes), run(with, false, 0, c.closedEyes);
        EXPECT_EQ(expected.code, 0);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.dst.differences(expected.dst), 0);
        EXPECT_GT(run.dst.differences(run.src), 0);
    }
}

// The key-point tables of an edited face info move the landmarks of the
// faces it selects.
TEST(FSProcess, EditedInfoMovesTheLandmarks)
{
    OneRun run(blocks(1, {}));
    FSFaceInfo info{};
    ASSERT_EQ(FS_UpdateFaceInfoEx(run.salon.h, nullptr, nullptr, nullptr, nullptr, nullptr, &info), 0);
    ASSERT_EQ(info.count, 1);
    FSKeyGroup& mouth = info.keyTables[0].group[FS_KEY_OUTER_LIP];
    ASSERT_EQ(mouth.count, 4);
    mouth.points[0].x -= 6;   // the left mouth corner, landmark 75
    const __tag_point moved = mouth.points[0];
    __tag_IMG_OFFSCREEN s = run.src.img(), d = run.dst.img();
    const int64_t none[1] = {0};
    ASSERT_EQ(FS_ProcessFace(run.salon.h, &s, nullptr, &info, none, &d, nullptr, nullptr), 0);
    __tag_point pts[95];
    int64_t count = 0;
    FS_GetFeaturePoints(run.salon.h, 0, pts, &count, nullptr);
    EXPECT_NE(pts[75].x, moved.x);   // not selected: unchanged
    ASSERT_EQ(FS_ProcessFace(run.salon.h, &s, nullptr, &info, nullptr, &d, nullptr, nullptr), 0);
    FS_GetFeaturePoints(run.salon.h, 0, pts, &count, nullptr);
    EXPECT_EQ(count, 95);
    EXPECT_EQ(pts[75].x, moved.x);
    EXPECT_EQ(pts[75].y, moved.y);
}

} // namespace
