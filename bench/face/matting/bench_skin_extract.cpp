// The skin extractor on one face of 200, 600 and 2,000 px in a 12-megapixel
// YUYV frame (4,000 x 3,000), into a mask a quarter of the frame's size as
// the face mask sizes it for the matting, beside a one-iteration cv::grabCut
// on the same working crop (the face's expanded region reduced by the same
// scale, as BGR, from the same elliptic initial region). The working crop is
// bounded, so ours should stay nearly flat beyond 300 px while the frame
// grows; ms, ref_ms and the ratio (ours / reference) print in the same run.

#include "face/matting/ASEHandle.h"
#include "face/matting/ASESkinExtract.h"
#include "face/matting/FMColorCvt.h"

#include "face/face_bench_timing.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

constexpr int kW = 4000, kH = 3000, kMaskScale = 4;

struct Scene
{
    cv::Mat bgr;
    std::vector<uint8_t> yuyv;
    FMImg img{};
};

const Scene& scene()
{
    static const Scene s = [] {
        Scene r;
        r.bgr.create(kH, kW, CV_8UC3);
        cv::RNG rng(7);
        rng.fill(r.bgr, cv::RNG::UNIFORM, cv::Scalar(150, 110, 60), cv::Scalar(210, 150, 100));
        cv::GaussianBlur(r.bgr, r.bgr, cv::Size(5, 5), 1.5);
        r.yuyv.assign(size_t(kW) * 2 * kH, 0);
        r.img.format = FM_FMT_YUYV;
        r.img.width = kW;
        r.img.height = kH;
        r.img.pitch[0] = kW * 2;
        return r;
    }();
    return s;
}

// The frame with one skin-coloured face ellipse of the given side.
Scene withFace(int side, cv::Rect* box)
{
    Scene s = scene();
    s.bgr = s.bgr.clone();
    *box = cv::Rect(kW / 2 - side / 2, kH / 2 - side / 2, side, side);
    cv::ellipse(s.bgr, cv::Point(kW / 2, kH / 2), cv::Size(side * 9 / 20, side * 3 / 5), 0, 0, 360,
                cv::Scalar(105, 140, 200), cv::FILLED);
    FM_BGRIMG2YUYV(s.bgr.data, uint32_t(s.bgr.step), s.yuyv.data(), uint32_t(kW * 2), kW, kH);
    s.img.plane[0] = s.yuyv.data();
    return s;
}

void BM_SkinExtractFace(benchmark::State& state)
{
    const int side = int(state.range(0));
    cv::Rect box;
    const Scene s = withFace(side, &box);
    FRRect rect{box.x, box.y, box.x + box.width, box.y + box.height};
    int32_t orientation = 0;
    FRFaceInfo info{&rect, &orientation, nullptr, 1};
    std::vector<uint8_t> maskBytes(size_t(kW / kMaskScale) * (kH / kMaskScale));
    FMMask mask{maskBytes.data(), kW / kMaskScale, kW / kMaskScale, kH / kMaskScale};
    ASEHandle* h = nullptr;
    ASE_Create(nullptr, &h);

    // The same working crop for the reference.
    FRRect region{};
    ASE_ExpandFaceRect(&rect, 0, kW, kH, 15, &region);
    float scale = 1;
    ASE_FaceScale(&region, side, 0, &scale, 0, float(kMaskScale));
    const cv::Rect reg(region.left, region.top, region.right - region.left, region.bottom - region.top);
    cv::Mat crop;
    cv::resize(s.bgr(reg), crop, cv::Size(), 1.0 / scale, 1.0 / scale, cv::INTER_NEAREST);
    cv::Mat seeds(crop.size(), CV_8U, cv::Scalar(cv::GC_PR_BGD));
    cv::ellipse(seeds, cv::Point(crop.cols / 2, int((box.y + side / 2 - reg.y) / scale)),
                cv::Size(int(side * 0.4 / scale), int(side * 0.5 / scale)), 0, 0, 360, cv::GC_PR_FGD, cv::FILLED);
    long rc = 0;
    faceBenchCompare(
        state, "cv::grabCut (1 iteration)", [&] { rc = ASE_Image_SkinExtract(h, &s.img, &info, &mask); },
        [&] {
            cv::Mat m = seeds.clone(), bg, fg;
            cv::grabCut(crop, m, cv::Rect(), bg, fg, 1, cv::GC_INIT_WITH_MASK);
        });
    state.counters["crop_px"] = double(crop.total());
    if (rc != 0) state.SkipWithError("the extraction failed");
    ASE_Release(h);
}

} // namespace

BENCHMARK(BM_SkinExtractFace)->Arg(200)->Arg(600)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
