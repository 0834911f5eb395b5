// The semi-planar slim face in the reduced size mode: four workers share 16
// strips, and whatever the thread timing the result is the one of a single
// pass of the same kernels over an untouched copy. Failures of the copy,
// the event and the threads, provoked through the driver's services.

#include "face/reshape/FPFixed.h"
#include "face/reshape/FPModelParams.h"
#include "face/reshape/FPSlimDrivers.h"
#include "reshape_test_frames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

FPDistortModel model(int W, int H, int orientation, int intensity)
{
    FPDistortModel m{};
    m.orientation = uint32_t(orientation);
    FPInitSharpChin(intensity, &m);
    m.stepX = 65536 / W + 1;
    m.stepY = 65536 / H + 1;
    m.invStepX = FPInverse(m.stepX);
    m.invStepY = FPInverse(m.stepY);
    return m;
}

// The single pass: every row and column of the half at once, read from a
// copy of the input, written into the frame.
TestFrame singlePass(const TestFrame& in, const FPDistortModel& m, int orientation)
{
    const TestFrame copy = in;
    TestFrame out = in;
    const int W = in.img.width, H = in.img.height;
    int32_t ampX, ampY;
    FPSlimAmplitudes(&m, orientation, &ampX, &ampY);
    FPProcessRows_YUV_LP_Slimface(copy.img.plane[0], copy.img.pitch[0], copy.img.plane[1], copy.img.pitch[1],
                                  out.img.plane[0], out.img.pitch[0], out.img.plane[1], out.img.pitch[1], W, H,
                                  in.img.format, 1, orientation, H >> 1, H - 1, m.stepY, ampY, m.stepY, m.invStepY,
                                  W >> 1, W - 1, m.stepX, ampX, m.stepX, m.invStepX);
    return out;
}

long reduced(TestFrame& fr, const FPDistortModel& m, int orientation)
{
    return FPDistortSlimface_YUV_LP(&m, fr.img.plane[0], fr.img.pitch[0], fr.img.plane[1], fr.img.pitch[1],
                                    fr.img.width, fr.img.height, fr.img.format, nullptr, 0, nullptr, 0, orientation,
                                    1);
}

std::atomic<int> g_threadsStarted{0};

pthread_t* countingThreadCreate(BTThreadFunc func, void* arg)
{
    pthread_t* t = BTThreadCreate(func, arg);
    if (t)
        ++g_threadsStarted;
    return t;
}

pthread_t* noThread(BTThreadFunc, void*) { return nullptr; }

// The first two threads start, the others do not.
std::atomic<int> g_threadCalls{0};
pthread_t* twoThreads(BTThreadFunc func, void* arg)
{
    return g_threadCalls++ < 2 ? BTThreadCreate(func, arg) : nullptr;
}

BTEvent* noEvent(void*) { return nullptr; }
void* noMemory(size_t) { return nullptr; }

class SlimWorkers : public testing::Test
{
protected:
    void TearDown() override { FPSlimServicesReset(); }
};

struct Case
{
    uint32_t format;
    int orientation;
    int width, height;
};

// Odd centre columns (99, 111) put the column strips' boundaries on odd
// columns, which split the chroma pairs of 0x803.
const Case kCases[] = {
    {IMG_FMT_NV12, 1, 198, 150}, {IMG_FMT_NV21, 1, 222, 170}, {IMG_FMT_YUV422LP, 1, 198, 150},
    {IMG_FMT_NV12, 2, 198, 150}, {IMG_FMT_NV21, 2, 222, 170}, {IMG_FMT_YUV422LP, 2, 198, 150},
    {IMG_FMT_YUV422LP, 2, 222, 96}, {IMG_FMT_NV21, 4, 160, 140}, {IMG_FMT_NV12, 3, 160, 140},
};

} // namespace

TEST_F(SlimWorkers, FourWorkersEqualOnePassBitForBit)
{
    FPSlimServicesInUse().threadCreate = &countingThreadCreate;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " orientation " << c.orientation
                                        << " " << c.width << "x" << c.height);
        const TestFrame in = smoothTestFrame(c.format, c.width, c.height, 5);
        const FPDistortModel m = model(c.width, c.height, c.orientation, 100);
        const TestFrame ref = singlePass(in, m, c.orientation);
        ASSERT_NE(ref.bytes, in.bytes);
        for (int run = 0; run < 50; ++run) {
            TestFrame out = in;
            g_threadsStarted = 0;
            ASSERT_EQ(reduced(out, m, c.orientation), 0);
            EXPECT_EQ(g_threadsStarted.load(), 4);
            ASSERT_EQ(out.bytes, ref.bytes) << "run " << run;
        }
        // With a destination the workers read the source and write there.
        TestFrame src = in, dst = in;
        ASSERT_EQ(FPDistortSlimface_YUV_LP(&m, src.img.plane[0], src.img.pitch[0], src.img.plane[1],
                                           src.img.pitch[1], c.width, c.height, c.format, dst.img.plane[0],
                                           dst.img.pitch[0], dst.img.plane[1], dst.img.pitch[1], c.orientation, 1),
                  0);
        EXPECT_EQ(src.bytes, in.bytes);
        EXPECT_EQ(dst.bytes, ref.bytes);
    }
}

// A half height under 32 rows gives strip size 0: strip 15 does everything.
TEST_F(SlimWorkers, SmallRegionsRunInTheLastStrip)
{
    for (uint32_t f : {IMG_FMT_NV12, IMG_FMT_YUV422LP}) {
        const TestFrame in = smoothTestFrame(f, 90, 62);
        const FPDistortModel m = model(90, 62, 1, 100);
        TestFrame out = in;
        ASSERT_EQ(reduced(out, m, 1), 0);
        EXPECT_EQ(out.bytes, singlePass(in, m, 1).bytes);
        TestFrame two = smoothTestFrame(f, 90, 2), before = two;
        ASSERT_EQ(reduced(two, model(90, 2, 1, 100), 1), 0);
        EXPECT_EQ(two.bytes, before.bytes);
    }
}

// Without an event, or with no worker started, the strips run on the
// caller's thread and give the same result; with some workers missing the
// others share the strips.
TEST_F(SlimWorkers, FailedEventOrThreadsGiveTheSameResultOnTheCallersThread)
{
    struct Failure
    {
        const char* name;
        void (*install)();
    };
    const Failure failures[] = {
        {"no event", [] { FPSlimServicesInUse().eventCreate = &noEvent; }},
        {"no thread", [] { FPSlimServicesInUse().threadCreate = &noThread; }},
        {"two threads", [] {
             g_threadCalls = 0;
             FPSlimServicesInUse().threadCreate = &twoThreads;
         }},
    };
    for (const Failure& failure : failures)
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << failure.name << " " << std::hex << c.format << std::dec
                                            << " orientation " << c.orientation);
            FPSlimServicesReset();
            failure.install();
            const TestFrame in = smoothTestFrame(c.format, c.width, c.height);
            const FPDistortModel m = model(c.width, c.height, c.orientation, 100);
            TestFrame out = in;
            ASSERT_EQ(reduced(out, m, c.orientation), 0);
            EXPECT_EQ(out.bytes, singlePass(in, m, c.orientation).bytes);
        }
}

TEST_F(SlimWorkers, FailedCopyGivesFourAndWritesNothing)
{
    FPSlimServicesInUse().allocate = &noMemory;
    for (const Case& c : kCases) {
        const TestFrame in = smoothTestFrame(c.format, c.width, c.height);
        TestFrame out = in;
        EXPECT_EQ(reduced(out, model(c.width, c.height, c.orientation, 100), c.orientation), 4);
        EXPECT_EQ(out.bytes, in.bytes);
    }
    // The full size mode needs no copy.
    const TestFrame in = smoothTestFrame(IMG_FMT_NV12, 96, 80);
    TestFrame out = in;
    const FPDistortModel m = model(96, 80, 1, 100);
    EXPECT_EQ(FPDistortSlimface_YUV_LP(&m, out.img.plane[0], out.img.pitch[0], out.img.plane[1], out.img.pitch[1], 96,
                                       80, IMG_FMT_NV12, nullptr, 0, nullptr, 0, 1, 2),
              0);
    EXPECT_NE(out.bytes, in.bytes);
}
