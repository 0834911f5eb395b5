// FS_UpdateFaceInfo on a 12-megapixel YUYV frame (4000 x 3000) with 1 and 8
// faces of 600 pixels, the application's still-image call (95-point model,
// flags 0x100000), split into its parts in the same run: the landmark
// tracking (FSTrackLandmarks face by face, as the update runs it), the skin
// contexts (AFS_ResetFacesInImage of every face's context), the makeup
// handles (the set-up sequence on every face's handle), and the update over
// supplied landmarks (everything but the tracking). The floor is a memcpy
// of the frame (24 MB); counters are medians in ms and each part's ratio to
// the memcpy.

#include "face/salon/FSHandle.h"

#include "face/face_bench_timing.h"
#include "face/makeup/AFMHandle.h"
#include "face/makeup/AFMLipstick.h"
#include "face/skin/AFSContext.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kW = 4000, kH = 3000;

std::vector<uint8_t>& frameBytes()
{
    static std::vector<uint8_t> f = [] {
        std::vector<uint8_t> v(size_t(kW) * kH * 2);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < 2 * kW; ++x)
                v[size_t(y) * 2 * kW + x] = uint8_t((x & 1) ? 128 : (x / 2 * 7 + y * 3) & 0xFF);
        return v;
    }();
    return f;
}

void BM_UpdateFaceInfo(benchmark::State& state)
{
    const int faces = int(state.range(0));
    std::vector<uint8_t>& bytes = frameBytes();
    std::vector<uint8_t> copy(bytes.size());
    const __tag_IMG_OFFSCREEN frame{IMG_FMT_YUYV, kW, kH, {bytes.data()}, {2 * kW}};
    FSFaceInput in{};
    in.count = faces;
    for (int i = 0; i < faces; ++i) {
        const int x = 200 + (i % 4) * 900, y = 300 + (i / 4) * 1300;
        in.rects[i] = FRRect{x, y, x + 600, y + 600};
    }
    FSHandle* h = nullptr;
    FS_Create(nullptr, nullptr, &h);
    FS_UpdateFaceInfo(h, &frame, &in, nullptr, nullptr, nullptr, 0x100000);   // contexts and handles made
    std::vector<std::vector<__tag_point>> pts(faces);
    std::vector<FRPointSet> sets(faces);
    for (int i = 0; i < faces; ++i) {
        pts[i].assign(h->landmarks[i].points, h->landmarks[i].points + 95);
        sets[i] = FRPointSet{pts[i].data(), 95};
    }
    FRImg skinImage{};
    FSToAFSImage(&frame, &skinImage);
    AFMImg makeupImage{FSMakeupFormat(frame.format), kW, kH, {bytes.data()}, {2 * kW}};

    std::vector<double> total, tracking, skin, makeup, given, floor;
    for (auto _ : state) {
        const double t = faceBenchMilliseconds([&] { FS_UpdateFaceInfo(h, &frame, &in, nullptr, nullptr, nullptr, 0x100000); });
        total.push_back(t);
        tracking.push_back(faceBenchMilliseconds([&] {
            for (int i = 0; i < faces; ++i)
                FSTrackLandmarks(nullptr, &h->previousFrame, &frame, &h->faceRects[i], &h->orientCodes[i], 1,
                                 &h->tracker, h->previousPoints, &h->landmarks[i], false, 0, 0, -1, 0, 0);
        }));
        skin.push_back(faceBenchMilliseconds([&] {
            for (int i = 0; i < faces; ++i) {
                FRPointSet set{h->landmarks[i].points, h->landmarks[i].count};
                int32_t orient = 0;
                AFSFaceInfo list{&h->faceRects[i], &orient, &set, 1, 0};
                AFS_ResetFacesInImage(h->skinContexts[i], &skinImage, &list);
            }
        }));
        makeup.push_back(faceBenchMilliseconds([&] {
            for (int i = 0; i < faces; ++i) {
                AFMHandle* m = h->makeupHandles[i];
                AFM_SetInputImage(m, &makeupImage);
                AFM_EnableAdaptiveLipMask(m, 0);
                AFM_SetModelData(m, h->modelData.modelData, h->modelData.modelLength);
                AFM_SetInputFaceOutline(m, h->landmarks[i].points, 95);
                FSKeyPointTable& k = h->keyTables[i];
                AFMPointSet a{k.group[6].points, k.group[6].count}, b{k.group[7].points, k.group[7].count};
                AFM_SetLipKeyPts(m, &a, &b, 2);
            }
        }));
        given.push_back(faceBenchMilliseconds(
            [&] { FS_UpdateFaceInfo(h, &frame, &in, sets.data(), nullptr, nullptr, 0x100000); }));
        floor.push_back(faceBenchMilliseconds([&] { std::memcpy(copy.data(), bytes.data(), bytes.size()); }));
        benchmark::DoNotOptimize(copy.data());
        state.SetIterationTime(t / 1000.0);
    }
    FS_Release(h);
    const double f = faceBenchMedian(floor);
    auto put = [&](const char* name, const std::vector<double>& v) {
        state.counters[std::string(name) + "_ms"] = faceBenchMedian(v);
        state.counters[std::string(name) + "_vs_memcpy"] = faceBenchMedian(v) / f;
    };
    put("update", total);
    put("tracking", tracking);
    put("skin_contexts", skin);
    put("makeup_handles", makeup);
    put("update_given_points", given);
    state.counters["memcpy_ms"] = f;
}

} // namespace

BENCHMARK(BM_UpdateFaceInfo)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
