// The face salon engine over the real face salon handle: an empty face
// list, records stored for faces outside the list, a handle that could not
// be made (the face library's allocations failing), more faces than the
// handle holds, the point sets in and out, binding to a real portrait
// (astronaut.png, face box x 173, y 63, side 103) and retouching it,
// renders on one thread while others store records and bind again, and a
// record stored and a bind asked for from inside a render.

#include "face/salon/PXFaceSalonEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "fs_test_alloc_gate.h"
#include "pipeline/PXBGRData.h"
#include "pipeline/PXMath.h"

namespace {

// A YUYV frame owned by the test, at a pitch that may exceed the row.
struct Frame
{
    std::vector<uint8_t> bytes;
    __tag_IMG_OFFSCREEN img{};

    Frame(int w, int h, uint8_t fill = 128, int padding = 0) : bytes(size_t(w * 2 + padding) * size_t(h), fill)
    {
        img.format = IMG_FMT_YUYV;
        img.width = w;
        img.height = h;
        img.plane[0] = bytes.data();
        img.pitch[0] = w * 2 + padding;
    }
    // The pipeline's own conversion of a BGR photo.
    explicit Frame(const cv::Mat& bgr) : Frame(bgr.cols, bgr.rows)
    {
        std::unique_ptr<PXBGRData> data(PXBGRData::bgrData(bgr.cols, bgr.rows));
        for (int y = 0; y < bgr.rows; ++y)
            std::memcpy(data->data + size_t(y) * data->stride, bgr.ptr(y), size_t(bgr.cols) * 3);
        PXMath::BGR2YUYV(data.get(), &img);
    }
    cv::Mat luma() const
    {
        cv::Mat y(img.height, img.width, CV_8UC1);
        for (int r = 0; r < img.height; ++r)
            for (int x = 0; x < img.width; ++x)
                y.at<uint8_t>(r, x) = bytes[size_t(r) * size_t(img.pitch[0]) + size_t(x) * 2];
        return y;
    }
};

std::shared_ptr<PXFace> faceAt(const QRect& rect, float angle = 0.0f)
{
    auto face = std::make_shared<PXFace>();
    face->rect = rect;
    face->angle = angle;
    return face;
}

cv::Mat astronaut()
{
    return cv::imread(std::string(PX_TEST_DATA_DIR) + "/astronaut.png", cv::IMREAD_COLOR);
}

const QRect kAstronautFace(173, 63, 103, 103);

PXFaceSalonParameters softening(int level)
{
    PXFaceSalonParameters p;
    p.softenLevel = level;
    p.softenStatus = PXFaceSalonParameters::StatusOn;
    return p;
}

double laplacianVariance(const cv::Mat& grey)
{
    cv::Mat lap;
    cv::Laplacian(grey, lap, CV_64F);
    cv::Scalar mean, dev;
    cv::meanStdDev(lap, mean, dev);
    return dev[0] * dev[0];
}

} // namespace

TEST(FaceSalonEngine, EmptyFaceListDoesNothing)
{
    PXFaceSalonEngine engine({});
    EXPECT_EQ(engine.faceCount(), 0);
    Frame src(64, 48, 100);
    Frame dst(64, 48, 7);
    EXPECT_EQ(engine.resetEngine(&src.img), 0);
    EXPECT_EQ(engine.runEngine(&src.img, &dst.img), 0);
    EXPECT_EQ(dst.bytes, std::vector<uint8_t>(dst.bytes.size(), 7)) << "dst untouched";
    EXPECT_EQ(engine.updateEngine(&src.img), 2);

    const PXFaceSalonParameters record = softening(80);
    engine.setEngineParam(&record, 0);
    __tag_point points[95] = {};
    long count = -5;
    EXPECT_EQ(engine.getFeaturePoints(0, points, &count), 0);
    EXPECT_EQ(count, -5);
    EXPECT_EQ(engine.setFeaturePoints(0, points, 95), 0);
}

// Without a handle (FS_Create failing at its first allocation, or at a later
// one, which leaves an unfinished handle that is released) the engine holds
// none: a render copies the source, row by row at each frame's pitch, and
// reports the lack of memory instead of leaving stale pixels as a success.
TEST(FaceSalonEngine, WithoutAHandleRendersACopyAndSaysSo)
{
    for (int allowed : {0, 1, 2}) {
        SCOPED_TRACE(allowed);
        std::unique_ptr<PXFaceSalonEngine> engine;
        {
            FSAllocGateScope gate(allowed);
            engine = std::make_unique<PXFaceSalonEngine>(std::vector<std::shared_ptr<PXFace>>{faceAt({8, 8, 40, 40})});
        }
        ASSERT_EQ(engine->faceCount(), 1);
        Frame src(64, 48, 0, 12);
        for (size_t i = 0; i < src.bytes.size(); ++i)
            src.bytes[i] = uint8_t(i * 7);
        Frame dst(64, 48, 3, 4);
        const PXFaceSalonParameters record = softening(100);
        engine->setEngineParam(&record, 0);
        EXPECT_EQ(engine->resetEngine(&dst.img), -201);
        EXPECT_EQ(engine->updateEngine(&dst.img), 2);
        EXPECT_EQ(engine->runEngine(&src.img, &dst.img), -201);
        for (int y = 0; y < 48; ++y) {
            ASSERT_EQ(std::memcmp(&dst.bytes[size_t(y) * 132], &src.bytes[size_t(y) * 140], 128), 0) << "row " << y;
            EXPECT_EQ(dst.bytes[size_t(y) * 132 + 128], 3) << "padding of row " << y;
        }
        long count = -1;
        EXPECT_EQ(engine->getFeaturePoints(0, nullptr, &count), 0);
        EXPECT_EQ(count, -1);
    }
}

TEST(FaceSalonEngine, KeepsTheFirst32FacesAndTheirOwnRecords)
{
    std::vector<std::shared_ptr<PXFace>> faces;
    for (int i = 0; i < 40; ++i)
        faces.push_back(faceAt(QRect(4 + 40 * (i % 8), 4 + 40 * (i / 8), 36, 36)));
    PXFaceSalonEngine engine(faces);
    EXPECT_EQ(engine.faceCount(), 32);

    Frame frame(330, 210, 120);
    EXPECT_EQ(engine.resetEngine(&frame.img), 0);
    // Face 35 has no slot: its record and points go nowhere.
    const PXFaceSalonParameters record = softening(100);
    engine.setEngineParam(&record, 35);
    __tag_point points[95] = {};
    long count = -1;
    EXPECT_EQ(engine.getFeaturePoints(35, points, &count), 0);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(engine.getFeaturePoints(31, points, &count), 0);
    EXPECT_EQ(count, 95);
    Frame dst(330, 210, 0);
    EXPECT_EQ(engine.runEngine(&frame.img, &dst.img), 0);
    EXPECT_EQ(dst.bytes, frame.bytes) << "every record is off: a copy";
}

TEST(FaceSalonEngine, PointSetsInAndOut)
{
    PXFaceSalonEngine engine({faceAt({20, 20, 60, 60}), faceAt({100, 20, 60, 60})});
    std::vector<__tag_point> many(200);
    for (int i = 0; i < 200; ++i)
        many[size_t(i)] = {i, 1000 + i};

    struct Case
    {
        long given;
        long kept;
    };
    for (const Case c : {Case{200, 95}, Case{95, 95}, Case{16, 16}, Case{0, 0}, Case{-3, 0}}) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(engine.setFeaturePoints(1, many.data(), c.given), 0);
        std::vector<__tag_point> out(95, __tag_point{-1, -1});
        long count = -1;
        EXPECT_EQ(engine.getFeaturePoints(1, out.data(), &count), 0);
        ASSERT_EQ(count, c.kept);
        for (long i = 0; i < c.kept; ++i)
            ASSERT_EQ(out[size_t(i)].y, 1000 + i);
        if (c.kept < 95) {
            EXPECT_EQ(out[size_t(c.kept)].x, -1) << "nothing written past the count";
        }
    }
    // Indices outside the faces are ignored both ways.
    for (int face : {-1, 2}) {
        EXPECT_EQ(engine.setFeaturePoints(face, many.data(), 95), 0);
        long count = -7;
        EXPECT_EQ(engine.getFeaturePoints(face, many.data(), &count), 0);
        EXPECT_EQ(count, -7);
    }
    EXPECT_EQ(many[0].y, 1000);

    // A re-bind with the engine's own points.
    Frame frame(200, 120);
    EXPECT_EQ(engine.setFeaturePoints(0, many.data(), 95), 0);
    EXPECT_EQ(engine.setFeaturePoints(1, many.data(), 95), 0);
    EXPECT_EQ(engine.updateEngine(&frame.img), 0);
}

class Portrait : public testing::Test
{
protected:
    void SetUp() override
    {
        photo = astronaut();
        ASSERT_FALSE(photo.empty()) << "tests/data/astronaut.png is missing";
    }
    cv::Mat photo;
};

TEST_F(Portrait, BindingTracksLandmarksAndAFailedBindKeepsThem)
{
    PXFaceSalonEngine engine({faceAt(kAstronautFace)});
    Frame frame(photo);
    ASSERT_EQ(engine.resetEngine(&frame.img), 0);
    std::vector<__tag_point> points(95);
    long count = 0;
    engine.getFeaturePoints(0, points.data(), &count);
    ASSERT_EQ(count, 95);
    // The eye corners lie inside the face box.
    for (int k : {39, 45, 51, 57}) {
        EXPECT_TRUE(kAstronautFace.contains(points[size_t(k)].x, points[size_t(k)].y)) << k;
    }

    // A frame of another layout than the handle knows: the update's code
    // comes back and the points stay.
    Frame bad(photo);
    bad.img.format = 0x9999;
    EXPECT_NE(engine.resetEngine(&bad.img), 0);
    std::vector<__tag_point> after(95);
    engine.getFeaturePoints(0, after.data(), &count);
    EXPECT_EQ(count, 95);
    EXPECT_EQ(std::memcmp(after.data(), points.data(), sizeof(__tag_point) * 95), 0);
}

// Every run binds the engine to its frame again. The points it reports stay
// where the first bind put them, whether it tracks them or is given the
// fitted ones: the update adjusts the points it is given (the outer eye
// corners a sixteenth of the way in), and used to adjust them once more at
// every bind, walking the corners a pixel or two towards the eye each run.
TEST_F(Portrait, RepeatedBindsKeepThePointsWhereTheFirstPutThem)
{
    Frame frame(photo);
    PXFaceSalonEngine tracking({faceAt(kAstronautFace)});
    ASSERT_EQ(tracking.resetEngine(&frame.img), 0);
    std::vector<__tag_point> tracked(95);
    long count = 0;
    tracking.getFeaturePoints(0, tracked.data(), &count);
    ASSERT_EQ(count, 95);

    auto fitted = faceAt(kAstronautFace);
    std::copy(tracked.begin(), tracked.end(), std::begin(fitted->landmarks));
    fitted->landmarksFitted = true;
    PXFaceSalonEngine supplied({fitted});
    ASSERT_EQ(supplied.resetEngine(&frame.img), 0);
    std::vector<__tag_point> first(95);
    supplied.getFeaturePoints(0, first.data(), &count);
    ASSERT_EQ(count, 95);

    for (int bind = 1; bind <= 4; ++bind) {
        for (auto [engine, want] : {std::pair{&tracking, &tracked}, std::pair{&supplied, &first}}) {
            ASSERT_EQ(engine->resetEngine(&frame.img), 0);
            std::vector<__tag_point> now(95);
            engine->getFeaturePoints(0, now.data(), &count);
            ASSERT_EQ(count, 95);
            for (int k : {39, 45, 51, 57})
                EXPECT_TRUE(now[size_t(k)].x == (*want)[size_t(k)].x && now[size_t(k)].y == (*want)[size_t(k)].y)
                    << (engine == &tracking ? "tracked" : "supplied") << " bind " << bind << " point " << k << ": "
                    << now[size_t(k)].x << "," << now[size_t(k)].y << " was " << (*want)[size_t(k)].x << ","
                    << (*want)[size_t(k)].y;
            EXPECT_EQ(std::memcmp(now.data(), want->data(), sizeof(__tag_point) * 95), 0);
        }
    }
}

TEST_F(Portrait, RecordsForFacesOutsideTheListChangeNothingAndFaceZeroSoftens)
{
    PXFaceSalonEngine engine({faceAt(kAstronautFace)});
    Frame src(photo);
    Frame dst(photo.cols, photo.rows, 0);
    ASSERT_EQ(engine.resetEngine(&src.img), 0);

    const PXFaceSalonParameters record = softening(100);
    engine.setEngineParam(&record, -1);
    engine.setEngineParam(&record, 1);
    EXPECT_EQ(engine.runEngine(&src.img, &dst.img), 0);
    EXPECT_EQ(dst.bytes, src.bytes) << "face 0 still has its default record";

    engine.setEngineParam(&record, 0);
    ASSERT_EQ(engine.resetEngine(&dst.img), 0);
    EXPECT_EQ(engine.runEngine(&src.img, &dst.img), 0);
    const cv::Rect cheeks(190, 110, 70, 30);
    const double before = laplacianVariance(src.luma()(cheeks));
    const double after = laplacianVariance(dst.luma()(cheeks));
    EXPECT_LT(after, before * 0.9) << "the skin is smoother";
    // Far from the face the frame is the source.
    const cv::Mat far = cv::abs(dst.luma()(cv::Rect(0, 300, 512, 212)) - src.luma()(cv::Rect(0, 300, 512, 212)));
    EXPECT_EQ(cv::countNonZero(far), 0);
}

// Renders loop on one thread while a second stores records and a third
// binds the engine to the render's destination again: the render lock keeps
// each bind out of a render, the records lock keeps a record whole, and
// every render succeeds. Run under the thread sanitizer as well.
TEST_F(Portrait, RendersWhileOthersStoreRecordsAndBind)
{
    cv::Mat small;
    cv::resize(photo(cv::Rect(128, 0, 256, 256)), small, cv::Size(256, 256));
    const QRect face(45, 63, 103, 103);
    PXFaceSalonEngine engine({faceAt(face), faceAt(QRect(150, 150, 60, 60))});
    Frame src(small);
    Frame dst(small);
    ASSERT_EQ(engine.resetEngine(&dst.img), 0);

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread renderer([&] {
        for (int i = 0; i < 12; ++i) {
            if (engine.runEngine(&src.img, &dst.img) != 0)
                ++failures;
        }
        done = true;
    });
    std::thread recorder([&] {
        int level = 0;
        while (!done) {
            const PXFaceSalonParameters record = softening(level);
            engine.setEngineParam(&record, level % 2);
            level = (level + 7) % 101;
            std::this_thread::yield();
        }
    });
    std::thread binder([&] {
        while (!done) {
            if (engine.resetEngine(&dst.img) != 0)
                ++failures;
            std::this_thread::yield();
        }
    });
    renderer.join();
    recorder.join();
    binder.join();
    EXPECT_EQ(failures.load(), 0);
    long count = 0;
    engine.getFeaturePoints(0, nullptr, &count);
    EXPECT_EQ(count, 95);
}

namespace {

// What the allocation gate does once, on the first allocation it sees while
// armed: from inside a render (which holds the engine's render lock) it
// starts one thread that stores a record and one that binds the engine
// again, and waits up to ten seconds for the record to be stored.
struct InsideARender
{
    PXFaceSalonEngine* engine = nullptr;
    __tag_IMG_OFFSCREEN* frame = nullptr;
    std::atomic<bool> armed{false};
    std::mutex lock;
    std::condition_variable changed;
    bool stored = false;
    bool storedWithinTheRender = false;
    std::thread recorder;
    std::thread binder;
    std::atomic<int> order{0};
    int renderEnded = 0;
    int bindEnded = 0;
};
InsideARender g_inside;

bool gateInsideARender(uint64_t)
{
    if (!g_inside.armed.exchange(false))
        return true;
    g_inside.recorder = std::thread([] {
        PXFaceSalonParameters record;
        record.depouchLevel = 100;
        record.depouchStatus = PXFaceSalonParameters::StatusOn;
        g_inside.engine->setEngineParam(&record, 0);
        std::lock_guard<std::mutex> locked(g_inside.lock);
        g_inside.stored = true;
        g_inside.changed.notify_all();
    });
    g_inside.binder = std::thread([] {
        g_inside.engine->resetEngine(g_inside.frame);
        g_inside.bindEnded = ++g_inside.order;
    });
    std::unique_lock<std::mutex> locked(g_inside.lock);
    g_inside.storedWithinTheRender =
        g_inside.changed.wait_for(locked, std::chrono::seconds(10), [] { return g_inside.stored; });
    return true;
}

} // namespace

// The panels store records while a render runs, and a bind waits for the
// render to end.
TEST_F(Portrait, ARecordIsStoredDuringARenderAndABindWaitsForIt)
{
    PXFaceSalonEngine engine({faceAt(kAstronautFace)});
    Frame src(photo);
    Frame dst(photo);
    ASSERT_EQ(engine.resetEngine(&dst.img), 0);
    const PXFaceSalonParameters record = softening(100);
    engine.setEngineParam(&record, 0);

    g_inside.engine = &engine;
    g_inside.frame = &dst.img;
    g_inside.armed = true;
    FRJMemSetAllocGate(gateInsideARender);
    const long code = engine.runEngine(&src.img, &dst.img);
    g_inside.renderEnded = ++g_inside.order;
    FRJMemSetAllocGate(nullptr);
    ASSERT_FALSE(g_inside.armed) << "the render allocated nothing";
    g_inside.recorder.join();
    g_inside.binder.join();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(g_inside.storedWithinTheRender) << "storing a record waited for the render";
    EXPECT_LT(g_inside.renderEnded, g_inside.bindEnded) << "the bind ran inside the render";
}
