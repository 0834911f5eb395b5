// The makeup engine's whole-image converters on a 24-megapixel frame (6000 x
// 4000), in megapixels per second. Where OpenCV has the layout (the I420
// encode and decode, the NV12, NV21 and YUYV decodes) both run in the same
// iterations, in turns, each first every other time; OpenCV on all cores
// (cv_threads 0) or on one, ours on the calling thread. OpenCV's 4:2:0 and
// 4:2:2 conversions use the studio-range BT.601 coefficients, so their bytes
// differ from ours: the pairing is for speed only. The converters have one
// form, the scalar one the compiler vectorises, so there is no second form
// to compare bytes with. Counters: our median (ms, mpix_s), the
// reference's (ref_ms, ref_mpix_s) and the ratio of the times (ours /
// reference; below 1 is faster).

#include "face/makeup/AFMImgCvt.h"

#include "face/face_bench_timing.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Both sides are even, so the halved chroma planes (3000 columns, 2000 rows) and the 4:2:0 height
// kH * 3 / 2 = 6000 come out without rounding. Changed sizes have to stay even.
constexpr int kW = 6000, kH = 4000;
// 24 for this frame; report divides it by seconds to get the throughput.
constexpr double kMegapixels = kW * double(kH) / 1e6;

// Built once, on the first call, and then shared by every encoder benchmark. The callers fetch it
// before their timed loop, so filling and blurring the 72,000,000 bytes is never measured. The
// fixed seed gives each run the same pixels.
const cv::Mat& frame()
{
    static const cv::Mat p = [] {
        cv::Mat r(kH, kW, CV_8UC3);
        cv::RNG rng(24);
        rng.fill(r, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(r, r, cv::Size(5, 5), 1.5);   // photo-like neighbours
        return r;
    }();
    return p;
}

// Turns median milliseconds into throughput: 12 ms gives 24 / 0.012 = 2000 Mpix/s. A null
// reference means ours ran alone; the reference counters and the ratio are then left out instead
// of being reported as zero.
void report(benchmark::State& state, double ms, const char* reference, double ref)
{
    state.counters["ms"] = ms;
    state.counters["mpix_s"] = ms > 0 ? kMegapixels / (ms / 1000.0) : 0;
    char label[160];
    if (reference) {
        state.counters["ref_ms"] = ref;
        state.counters["ref_mpix_s"] = ref > 0 ? kMegapixels / (ref / 1000.0) : 0;
        state.counters["ratio"] = ref > 0 ? ms / ref : 0;
        std::snprintf(label, sizeof label, "%.1f Mpix/s vs %s %.1f Mpix/s: ratio %.2f", kMegapixels / (ms / 1000.0),
                      reference, kMegapixels / (ref / 1000.0), ref > 0 ? ms / ref : 0.0);
    } else {
        std::snprintf(label, sizeof label, "%.1f Mpix/s", kMegapixels / (ms / 1000.0));
    }
    state.SetLabel(label);
}

// The counterpart of compare for layouts without a reference. It gives the framework each
// iteration's time and keeps its own list as well, because the counters are based on the median.
void timeAlone(benchmark::State& state, const std::function<void()>& ours)
{
    std::vector<double> a;
    for (auto _ : state) {
        const double t = faceBenchMilliseconds(ours);
        a.push_back(t);
        // The helper measures milliseconds, while SetIterationTime expects seconds.
        state.SetIterationTime(t / 1000.0);
    }
    report(state, faceBenchMedian(a), nullptr, 0);
}

// Reads OpenCV's thread count from the benchmark's first argument, so a benchmark that calls this
// must be registered with an Arg.
void compare(benchmark::State& state, const char* reference, const std::function<void()>& ours,
             const std::function<void()>& theirs)
{
    // OpenCV's thread count is a process-wide setting. It is saved here and put back at the end,
    // so that a run with one thread does not slow the reference in the benchmarks after it.
    const int defaultThreads = cv::getNumThreads();
    if (state.range(0) > 0)
        cv::setNumThreads(static_cast<int>(state.range(0)));
    double ms = 0, ref = 0;
    faceBenchAlternate(state, ours, theirs, &ms, &ref);
    report(state, ms, reference, ref);
    // Has to be read before the default is restored, or it would report the wrong count for the
    // run.
    state.counters["threads_cv"] = cv::getNumThreads();
    cv::setNumThreads(defaultThreads);
}

// The planes of one YUV layout of the frame, contiguous, with their pitches.
struct Planes
{
    // Owns the memory that the plane pointers refer to. Moving a Planes keeps them valid, since
    // the vector's buffer moves along; a copy would get a new buffer while its pointers still
    // referred to the old one.
    std::vector<uint8_t> bytes;
    uint8_t* plane[3]{};
    int64_t pitch[3]{};
};

// rows and widths (bytes) of up to three planes, laid out one after another.
Planes planes(std::initializer_list<std::pair<int64_t, int64_t>> geometry)
{
    // Each pair is the bytes per row first, then the number of rows. At most three pairs fit, the
    // size of the plane and pitch arrays. Rows have no padding, so the pitch equals the row's
    // bytes.
    Planes p;
    size_t total = 0;
    for (auto [rowBytes, rows] : geometry)
        total += static_cast<size_t>(rowBytes * rows);
    // The whole buffer is sized before any pointer into it is taken, as a later growth could move
    // it. The decoders read this constant fill as their input; the encoders overwrite it.
    p.bytes.assign(total, 128);
    size_t at = 0;
    int i = 0;
    for (auto [rowBytes, rows] : geometry) {
        p.plane[i] = p.bytes.data() + at;
        p.pitch[i] = rowBytes;
        at += static_cast<size_t>(rowBytes * rows);
        ++i;
    }
    return p;
}

// One plane of kH rows, used for the interleaved layouts.
Planes packed(int64_t rowBytes) { return planes({{rowBytes, kH}}); }
// A full luma plane and one chroma plane of the same row length and half the rows: 24,000,000 +
// 12,000,000 bytes.
Planes yuv420() { return planes({{kW, kH}, {kW, kH / 2}}); }
// The same 36,000,000 bytes as yuv420, with the chroma split into two planes of 3000 x 2000.
Planes i420() { return planes({{kW, kH}, {kW / 2, kH / 2}, {kW / 2, kH / 2}}); }

using PackedEncode = void (*)(const uint8_t*, int64_t, uint8_t*, int64_t, int64_t, int64_t);
using PackedDecode = void (*)(const uint8_t*, int64_t, uint8_t*, int64_t, int64_t, int64_t);
using PlanesEncode = void (*)(const uint8_t*, int64_t, uint8_t* const*, const int64_t*, int64_t, int64_t);
using PlanesDecode = void (*)(const uint8_t* const*, const int64_t*, uint8_t*, int64_t, int64_t, int64_t);

// The size is given per two pixels because 4:2:2 layouts share chroma between neighbours: 4 bytes
// a pair makes rows of 3000 * 4 = 12,000 bytes, and 6 a pair makes 18,000.
void encodePacked(benchmark::State& state, PackedEncode f, int64_t bytesPerPixelPair)
{
    const cv::Mat& src = frame();
    Planes p = packed(kW / 2 * bytesPerPixelPair);
    timeAlone(state, [&] {
        f(src.data, int64_t(src.step), p.plane[0], p.pitch[0], kW, kH);
        // Makes the output count as used, so the compiler cannot drop the conversion's writes.
        benchmark::DoNotOptimize(p.bytes.data());
    });
}

// The source is the constant fill from planes, not an encoded photo, so only the conversion's
// speed is exercised, not its colours.
void decodePacked(benchmark::State& state, PackedDecode f, int64_t bytesPerPixelPair)
{
    Planes p = packed(kW / 2 * bytesPerPixelPair);
    cv::Mat out(kH, kW, CV_8UC3);
    timeAlone(state, [&] {
        f(p.plane[0], p.pitch[0], out.data, int64_t(out.step), kW, kH);
        benchmark::DoNotOptimize(out.data);
    });
}

// Takes the planes by value: each call owns its buffer, which is built before the timed loop
// starts.
void encodePlanes(benchmark::State& state, PlanesEncode f, Planes p)
{
    const cv::Mat& src = frame();
    timeAlone(state, [&] {
        f(src.data, int64_t(src.step), p.plane, p.pitch, kW, kH);
        benchmark::DoNotOptimize(p.bytes.data());
    });
}

void decodePlanes(benchmark::State& state, PlanesDecode f, Planes p)
{
    cv::Mat out(kH, kW, CV_8UC3);
    timeAlone(state, [&] {
        f(const_cast<const uint8_t* const*>(p.plane), p.pitch, out.data, int64_t(out.step), kW, kH);
        benchmark::DoNotOptimize(out.data);
    });
}

// --- Beside OpenCV ---------------------------------------------------------------

void BM_EncodeI420(benchmark::State& state)
{
    const cv::Mat& src = frame();
    Planes p = i420();
    // Left empty; cvtColor allocates it on its first call and reuses it afterwards, so the median
    // hardly feels that one allocation.
    cv::Mat cvOut;
    compare(state, "cv::cvtColor(BGR2YUV_I420)",
            [&] {
                afmBGRIMG2YUV420Planar(src.data, int64_t(src.step), p.plane, p.pitch, kW, kH);
                benchmark::DoNotOptimize(p.bytes.data());
            },
            [&] {
                cv::cvtColor(src, cvOut, cv::COLOR_BGR2YUV_I420);
                benchmark::DoNotOptimize(cvOut.data);
            });
}

// Both decoders read the same bytes: ours through plane pointers, OpenCV through one
// single-channel matrix of cvRows x cvCols.
template <int Code>
void decodeBeside(benchmark::State& state, const char* name, PlanesDecode ours, Planes p, int cvRows, int cvCols)
{
    // Wraps the buffer without copying or owning it, so p has to outlive it. This works only
    // because the planes are contiguous and unpadded, with total bytes equal to cvRows * cvCols.
    cv::Mat in(cvRows, cvCols, CV_8UC1, p.bytes.data());
    cv::Mat out(kH, kW, CV_8UC3), cvOut;
    compare(state, name,
            [&] {
                ours(const_cast<const uint8_t* const*>(p.plane), p.pitch, out.data, int64_t(out.step), kW, kH);
                benchmark::DoNotOptimize(out.data);
            },
            [&] {
                cv::cvtColor(in, cvOut, Code);
                benchmark::DoNotOptimize(cvOut.data);
            });
}

void BM_DecodeI420(benchmark::State& state)
{
    // OpenCV expects 4:2:0 data as one matrix with the chroma below the luma: 4000 * 3 / 2 = 6000
    // rows of 6000 bytes, exactly the size of i420().
    decodeBeside<cv::COLOR_YUV2BGR_I420>(state, "cv::cvtColor(YUV2BGR_I420)", afmYUV420PlanarIMG2BGR, i420(), kH * 3 / 2, kW);
}

void BM_DecodeNV12(benchmark::State& state)
{
    decodeBeside<cv::COLOR_YUV2BGR_NV12>(state, "cv::cvtColor(YUV2BGR_NV12)", afmYUV420LPIMG2BGR, yuv420(), kH * 3 / 2, kW);
}

void BM_DecodeNV21(benchmark::State& state)
{
    // Same geometry as NV12; only the order of the two chroma bytes differs, which the converter
    // and the OpenCV code select.
    decodeBeside<cv::COLOR_YUV2BGR_NV21>(state, "cv::cvtColor(YUV2BGR_NV21)", afmYUV420VUIMG2BGR, yuv420(), kH * 3 / 2, kW);
}

void BM_DecodeYUYV(benchmark::State& state)
{
    Planes p = packed(2 * kW);
    // Two channels of one byte per pixel, so a row is 12,000 bytes, matching the pitch of the
    // packed plane. decodeBeside does not fit here, as it wraps one channel and passes plane
    // arrays.
    cv::Mat in(kH, kW, CV_8UC2, p.bytes.data());
    cv::Mat out(kH, kW, CV_8UC3), cvOut;
    compare(state, "cv::cvtColor(YUV2BGR_YUYV)",
            [&] {
                afmYUYVIMG2BGR(p.plane[0], p.pitch[0], out.data, int64_t(out.step), kW, kH);
                benchmark::DoNotOptimize(out.data);
            },
            [&] {
                cv::cvtColor(in, cvOut, cv::COLOR_YUV2BGR_YUYV);
                benchmark::DoNotOptimize(cvOut.data);
            });
}

// UseManualTime makes the framework use the time passed to SetIterationTime; otherwise the
// reference's share of each iteration would count as well.
BENCHMARK(BM_EncodeI420)->ArgName("cv_threads")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeI420)->ArgName("cv_threads")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeNV12)->ArgName("cv_threads")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeNV21)->ArgName("cv_threads")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeYUYV)->ArgName("cv_threads")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- The other layouts, alone ------------------------------------------------------

#define AFM_BENCH_PACKED(NAME, PAIR_BYTES)                                                                        \
    void BM_Encode##NAME(benchmark::State& state) { encodePacked(state, afmBGRIMG2##NAME, PAIR_BYTES); }         \
    void BM_Decode##NAME(benchmark::State& state) { decodePacked(state, afm##NAME##IMG2BGR, PAIR_BYTES); }       \
    BENCHMARK(BM_Encode##NAME)->UseManualTime()->Unit(benchmark::kMillisecond);                                  \
    BENCHMARK(BM_Decode##NAME)->UseManualTime()->Unit(benchmark::kMillisecond);

// The name is pasted into both converter names, here afmBGRIMG2YUV and afmYUVIMG2BGR, so a layout
// needs both functions to use the macro.
AFM_BENCH_PACKED(YUV, 6)
AFM_BENCH_PACKED(UYVY, 4)
void BM_EncodeYUYV(benchmark::State& state) { encodePacked(state, afmBGRIMG2YUYV, 4); }
// Registered by hand because the macro would also define BM_DecodeYUYV, which already exists above
// with its OpenCV reference.
BENCHMARK(BM_EncodeYUYV)->UseManualTime()->Unit(benchmark::kMillisecond);
AFM_BENCH_PACKED(Y1VY0U, 4)
AFM_BENCH_PACKED(YYUV, 4)
AFM_BENCH_PACKED(Y8U4V4, 4)

#define AFM_BENCH_PLANES(NAME, GEOMETRY)                                                                          \
    void BM_Encode##NAME(benchmark::State& state) { encodePlanes(state, afmBGRIMG2##NAME, GEOMETRY); }           \
    void BM_Decode##NAME(benchmark::State& state) { decodePlanes(state, afm##NAME##IMG2BGR, GEOMETRY); }         \
    BENCHMARK(BM_Encode##NAME)->UseManualTime()->Unit(benchmark::kMillisecond);                                  \
    BENCHMARK(BM_Decode##NAME)->UseManualTime()->Unit(benchmark::kMillisecond);

AFM_BENCH_PLANES(YUV420LP, yuv420())
AFM_BENCH_PLANES(YUV420VU, yuv420())
AFM_BENCH_PLANES(YUV422LP, (planes({{kW, kH}, {kW, kH}})))
AFM_BENCH_PLANES(YUV422Planar, (planes({{kW, kH}, {kW / 2, kH}, {kW / 2, kH}})))
AFM_BENCH_PLANES(YUV444Planar, (planes({{kW, kH}, {kW, kH}, {kW, kH}})))

void BM_BGRToRGB(benchmark::State& state) { encodePacked(state, afmBGRIMG2RGB, 6); }
// Two bytes per pixel pair is one byte per pixel, so the packed helper also serves a luma-only
// output with rows of 6000 bytes.
void BM_BGRToY(benchmark::State& state) { encodePacked(state, afmBGRIMG2Y, 2); }
BENCHMARK(BM_BGRToRGB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BGRToY)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
