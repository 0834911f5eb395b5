// The skin extractor on one face of 200, 600 and 2,000 px in a 12-megapixel
// YUYV frame (4,000 x 3,000), into a mask a quarter of the frame's size as
// the face mask sizes it for the matting, beside a one-iteration cv::grabCut
// on the same working crop (the face's expanded region reduced by the same
// scale, as BGR, from the same elliptic initial region). The working crop is
// bounded, so ours should stay nearly flat beyond 300 px while the frame
// grows; ms, ref_ms and the ratio (ours / reference) print in the same run.
//
// Video mode: one still face (200 or 600 px, 95 landmarks) in a 1920 x 1080
// YUYV frame, one frame of a running sequence (tracked, cut along its band)
// beside the still-image extraction of the same frame and face into a mask
// of the same size.

#include "face/matting/ASEHandle.h"
#include "face/matting/ASESkinExtract.h"
#include "face/matting/FMColorCvt.h"

#include "face/face_bench_timing.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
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

// The 95-point layout's tracked positions of an upright face in its box.
std::vector<__tag_point> landmarksOf(cv::Rect b)
{
    std::vector<__tag_point> p(95, __tag_point{b.x + b.width / 2, b.y + b.height / 2});
    auto at = [&](int i, double fx, double fy) { p[size_t(i)] = {int(b.x + fx * b.width), int(b.y + fy * b.height)}; };
    const int contour[7] = {0, 3, 6, 9, 12, 15, 18};
    const double cx[7] = {0.08, 0.08, 0.29, 0.5, 0.71, 0.92, 0.92}, cy[7] = {0.4, 0.5, 0.75, 1.0, 0.75, 0.5, 0.4};
    for (int k = 0; k < 7; ++k) at(contour[k], cx[k], cy[k]);
    at(19, 0.2, 0.22), at(24, 0.4, 0.22), at(29, 0.6, 0.22), at(34, 0.8, 0.22);
    at(39, 0.22, 0.35), at(45, 0.42, 0.35), at(51, 0.58, 0.35), at(57, 0.78, 0.35);
    at(75, 0.35, 0.78), at(78, 0.5, 0.74), at(81, 0.65, 0.78), at(84, 0.5, 0.82);
    return p;
}

void BM_VideoStillFace(benchmark::State& state)
{
    const int side = int(state.range(0)), w = 1920, h = 1080;
    cv::Mat bgr(h, w, CV_8UC3);
    cv::RNG rng(11);
    rng.fill(bgr, cv::RNG::UNIFORM, cv::Scalar(150, 110, 60), cv::Scalar(210, 150, 100));
    cv::GaussianBlur(bgr, bgr, cv::Size(5, 5), 1.5);
    const cv::Rect box(w / 2 - side / 2, h / 2 - side / 2, side, side);
    // Skin with a little grain, as a camera gives it.
    cv::Mat shape = cv::Mat::zeros(h, w, CV_8U), skin(h, w, CV_8UC3);
    cv::ellipse(shape, cv::Point(w / 2, int(box.y + side * 0.45)), cv::Size(side * 9 / 20, side * 3 / 5), 0, 0, 360,
                255, cv::FILLED);
    rng.fill(skin, cv::RNG::UNIFORM, cv::Scalar(95, 130, 190), cv::Scalar(115, 150, 215));
    skin.copyTo(bgr, shape);
    std::vector<uint8_t> yuyv(size_t(w) * 2 * h);
    FM_BGRIMG2YUYV(bgr.data, uint32_t(bgr.step), yuyv.data(), uint32_t(w * 2), w, h);
    FMImg img{};
    img.format = FM_FMT_YUYV;
    img.width = w;
    img.height = h;
    img.plane[0] = yuyv.data();
    img.pitch[0] = w * 2;
    FRRect rect{box.x, box.y, box.x + box.width, box.y + box.height};
    int32_t orientation = 0;
    std::vector<__tag_point> points = landmarksOf(box);
    FRPointSet set{points.data(), 95};
    FRFaceInfo info{&rect, &orientation, &set, 1};
    ASEHandle* video = nullptr;
    ASEHandle* still = nullptr;
    ASE_Create(nullptr, &video);
    ASE_Create(nullptr, &still);
    FMMask videoMask{};
    long rc = 0;
    for (int f = 0; f < 3 && rc == 0; ++f) rc = ASE_Video_SkinExtract(video, &img, &info, &videoMask);
    std::vector<uint8_t> stillBytes(size_t(videoMask.pitch) * videoMask.height);
    FMMask stillMask{stillBytes.data(), videoMask.pitch, videoMask.width, videoMask.height};
    long stillRc = 0;
    faceBenchCompare(
        state, "still-image extraction", [&] { rc = rc ? rc : ASE_Video_SkinExtract(video, &img, &info, &videoMask); },
        [&] { stillRc = ASE_Image_SkinExtract(still, &img, &info, &stillMask); });
    if (rc != 0 || stillRc != 0) {
        std::fprintf(stderr, "video %ld, still %ld\n", rc, stillRc);
        state.SkipWithError("the extraction failed");
    }
    ASE_Release(video);
    ASE_Release(still);
}

} // namespace

BENCHMARK(BM_VideoStillFace)->Arg(200)->Arg(600)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinExtractFace)->Arg(200)->Arg(600)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);
