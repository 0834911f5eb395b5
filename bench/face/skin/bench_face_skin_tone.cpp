// Complexion (whitening with ruddiness, then bronzer and foundation in
// strips), skin mend and teeth whitening on YUYV frames of 0.3, 2, 8 and 24
// megapixels holding a drawn face (a third of the frame's height) with the
// skin mask installed over it. Each runs beside a reference over the same
// frame, in turns: OpenCV's YUYV-to-BGR conversion (a per-pixel colour
// round the complexion also makes) and a 256-entry table lookup over all
// its bytes (cv::LUT), OpenCV on all cores. Teeth whitening analyses the
// face reduced to at most 32,768 cells, so beyond that reduction its time
// stays nearly flat while the references grow with the frame. Counters:
// our median (ms), the reference's (ref_ms), ratio = ours / reference, and
// the bytes one call changes (changed_bytes).

#include "face/image/FRImgFmt.h"
#include "face/skin/AFSComplexion.h"
#include "face/skin/AFSMend.h"
#include "face/skin/AFSSkinMask.h"
#include "face/skin/AFSTeeth.h"

#include "face/face_bench_timing.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

uint32_t fromRgb(int r, int g, int b)
{
    uint32_t v;
    FRRGB2YUV(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b), &v);
    return v;
}

// A YUYV frame with a face: skin ellipse, red lips, yellowish teeth with
// gaps, on a blue-grey ground; the face box is a third of the height.
struct Scene
{
    int w, h, side, bx, by;
    std::vector<uint8_t> bytes;
    FRImg img{};
    AFSContext* ctx = nullptr;
    std::vector<__tag_point> points = std::vector<__tag_point>(95, __tag_point{0, 0});
    FRPointSet set{};
    FRRect box{};

    Scene(int width, int height) : w(width), h(height)
    {
        side = h / 3;
        bx = w / 2 - side / 2;
        by = h / 2 - side / 2;
        box = {bx, by, bx + side, by + side};
        const double k = side / 180.0;
        const double cx = bx + 90 * k, cy = by + 90 * k, ax = 80 * k, ay = 92 * k;
        const double mx = cx, my = by + 136 * k, lx = 40 * k, ly = 20 * k;
        const uint32_t ground = fromRgb(90, 100, 120), skin = 150u << 16 | 110u << 8 | 150u;
        const uint32_t lip = fromRgb(170, 50, 60), tooth = fromRgb(225, 215, 180), gap = fromRgb(40, 28, 28);
        bytes.assign(size_t(w) * h * 2, 0);
        img.width = w;
        img.height = h;
        img.format = AFS_FMT_YUYV;
        img.chunky.pitch = 2 * w;
        img.chunky.data = bytes.data();
        FRImg in{};
        AFS_TransToInteriorImgFmt(&in, &img);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double ex = (x - cx) / ax, ey = (y - cy) / ay, lx2 = (x - mx) / lx, ly2 = (y - my) / ly;
                uint32_t c = ground;
                if (ex * ex + ey * ey < 1.0) {
                    c = skin + ((uint32_t(x * 7 + y * 13) % 5) << 16);
                    if (lx2 * lx2 + ly2 * ly2 < 1.0) {
                        const bool teeth = std::abs(x - mx) < 20 * k && y >= my - 6 * k && y < my + 6 * k;
                        c = teeth ? (int((x - (mx - 20 * k)) / k) % 8 == 7 ? gap : tooth) : lip;
                    }
                }
                FRImgSetPixel(&in, x, y, c);
            }
        points[75] = {int(mx - lx), int(my)};
        points[78] = {int(mx), int(my - ly)};
        points[81] = {int(mx + lx), int(my)};
        points[84] = {int(mx), int(my + ly)};
        set = {points.data(), 95};
        AFS_Init(nullptr, 0, &ctx);
        AFSFaceInfo faces{&box, nullptr, &set, 1, 0};
        AFS_ResetFacesInImage(ctx, &img, &faces);
        AFS_SkinMaskDetect(ctx, nullptr, nullptr, nullptr);
        AFS_SetSkinComplexionLevel(ctx, 50, 50);
        AFS_SetSkinRuddyLevel(ctx, 30);
        AFS_SetSkinBronzerLevel(ctx, 40);
        AFS_SetSkinMendLevel(ctx, 60);
    }
    ~Scene() { AFS_UnInit(ctx); }
};

using Feature = long (*)(AFSContext*, const FRImg*, FRImg*, void*, void*);

void run(benchmark::State& state, Feature feature, bool lookup)
{
    Scene s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    cv::Mat yuyv(s.h, s.w, CV_8UC2, s.bytes.data()), bgr, mapped;
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i)
        table.at<uint8_t>(i) = static_cast<uint8_t>(255 - i);
    // One untimed call first: how many bytes the feature changes on this
    // frame (for teeth whitening, whether the mouth was found).
    const std::vector<uint8_t> before = s.bytes;
    long rc = feature(s.ctx, &s.img, &s.img, nullptr, nullptr);
    int64_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
        changed += before[i] != s.bytes[i];
    state.counters["changed_bytes"] = static_cast<double>(changed);
    double ms = 0, ref = 0;
    faceBenchAlternate(
        state, [&] { rc |= feature(s.ctx, &s.img, &s.img, nullptr, nullptr); },
        [&] {
            if (lookup)
                cv::LUT(yuyv, table, mapped);
            else
                cv::cvtColor(yuyv, bgr, cv::COLOR_YUV2BGR_YUYV);
            benchmark::ClobberMemory();
        },
        &ms, &ref);
    if (rc != 0)
        state.SkipWithError("the feature failed");
    const double mp = s.w * double(s.h) / 1e6;
    state.counters["Mpix"] = mp;
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = ref > 0 ? ms / ref : 0;
    char label[128];
    std::snprintf(label, sizeof label, "%.1f MP: %.2f ms vs %s %.2f ms, ratio %.2f", mp, ms,
                  lookup ? "cv::LUT" : "cv::cvtColor(YUV2BGR_YUYV)", ref, ref > 0 ? ms / ref : 0.0);
    state.SetLabel(label);
}

void BM_ComplexionVsCvtColor(benchmark::State& state) { run(state, AFS_SkinComplexion, false); }
void BM_MendVsLut(benchmark::State& state) { run(state, AFS_SkinMend, true); }
void BM_TeethVsLut(benchmark::State& state) { run(state, AFS_Teeth_Whitening, true); }

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h"});
    for (auto wh : {std::pair{640, 480}, std::pair{1920, 1080}, std::pair{3264, 2448}, std::pair{6000, 4000}})
        b->Args({wh.first, wh.second});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ComplexionVsCvtColor)->Apply(sizes);
BENCHMARK(BM_MendVsLut)->Apply(sizes);
BENCHMARK(BM_TeethVsLut)->Apply(sizes);

} // namespace
