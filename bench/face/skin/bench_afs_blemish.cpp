// Blemish removal on a 12-megapixel YUYV frame (4000 x 3000) with one face
// of 1,500 pixels carrying twelve dark spots of about 25 pixels, on one
// thread: the whole feature (AFS_Deblemish), its detection
// (FRCreateBlemishMask, on the face's working area of about 300 pixels) and
// its patching (FRInterPolateByMask) timed apart, beside OpenCV: cv::Canny
// (Sobel 3, L1) on the working area's luma as the reference of the
// detection, and cv::seamlessClone (NORMAL_CLONE) of each patched box on a
// crop 16 pixels round it as the reference of the patching. Counters: the
// medians in ms, the boxes patched, and the ratios ours / reference (below
// 1 is faster).

#include "face/skin/AFSBlemish.h"
#include "face/skin/AFSBlemishPatch.h"
#include "face/skin/AFSSkinMask.h"

#include "face/face_bench_timing.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kW = 4000, kH = 3000;
// The landmarks and spots are laid out on a small 800 x 600 drawing whose face spans 200 to 600.
// Times 3.75, its 400 units become the 1,500 pixels of kFace, so changing the zoom or the box
// alone would pull the spots and landmarks off the face.
constexpr double kZoom = 3.75;   // a 400-pixel face layout scaled to 1,500
const FRRect kFace{1250, 750, 2750, 2250};

// Maps a layout point into the frame by way of the corner of kFace: (280, 420) gives x = 1250 + 80
// * 3.75 = 1550 and y = 750 + 220 * 3.75 = 1575.
__tag_point at(double x, double y) { return {int(std::lround(1250 + (x - 200) * kZoom)), int(std::lround(750 + (y - 200) * kZoom))}; }

// An ellipse round the frame's centre with half axes of 712.5 and 750 pixels, so it stays inside
// kFace. The drawing and the skin mask both use it, which keeps them in agreement.
bool onFace(int x, int y)
{
    const double ex = (x - 2000) / (190 * kZoom), ey = (y - 1500) / (200 * kZoom);
    return ex * ex + ey * ey < 1.0;
}

struct Scene
{
    // Owned by the scene and released in the destructor; a copied Scene would release the same
    // pixels twice.
    FRImg frame{};   // interior YUYV
    std::vector<uint8_t> original;
    // Only the seventeen landmarks placed in the constructor get a position; the rest stay at (0,
    // 0).
    std::vector<__tag_point> marks = std::vector<__tag_point>(95, __tag_point{0, 0});
    std::vector<uint8_t> mask;
    int maskW = 0, maskH = 0;

    Scene()
    {
        FRImgCreate(nullptr, &frame, FR_FMT_YUYV, kW, kH);
        const double spots[][2] = {{280, 420}, {300, 470}, {520, 420}, {500, 470}, {330, 240}, {470, 240},
                                   {280, 520}, {520, 520}, {250, 380}, {550, 380}, {300, 560}, {500, 560}};
        for (int y = 0; y < kH; ++y) {
            uint8_t* row = frame.chunky.data + size_t(y) * frame.chunky.pitch;
            for (int x = 0; x < kW; ++x) {
                int luma = 90, u = 128, v = 128;
                if (onFace(x, y)) {
                    // A hash of the position gives repeatable grain of -2 to 2, so each run sees
                    // the same pixels.
                    const uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
                    luma = int(160 + 6 * std::sin(x / 86.0) + 5 * std::cos(y / 116.0)) + int(h % 5) - 2;
                    u = 112;
                    v = 150;
                    for (const auto& s : spots) {
                        const __tag_point c = at(s[0], s[1]);
                        // The darkening fades outwards: 55 levels at a spot's centre, about 22 at
                        // its rim (55 * 0.4).
                        const double d = std::hypot(x - c.x, y - c.y), r = 13;
                        if (d < r)
                            luma -= int(55 * (1 - 0.6 * (d / r) * (d / r)));
                    }
                }
                row[2 * x] = uint8_t(luma);
                // In YUYV, two neighbouring pixels share their chroma: the even one carries U, the
                // odd one V.
                row[2 * x + 1] = uint8_t((x & 1) ? v : u);
            }
        }
        // Deblemishing writes into the frame itself, so restore() needs this untouched copy,
        // padding of the rows included.
        original.assign(frame.chunky.data, frame.chunky.data + size_t(frame.chunky.pitch) * kH);
        // idx and pos run in parallel: entry i of pos is the place of landmark idx[i].
        const int idx[] = {0, 3, 6, 9, 12, 15, 18, 39, 45, 51, 57, 67, 70, 75, 78, 81, 84};
        const double pos[][2] = {{205, 360}, {212, 420}, {240, 500}, {400, 598}, {560, 500}, {588, 420},
                                 {595, 360}, {270, 330}, {350, 330}, {450, 330}, {530, 330}, {390, 430},
                                 {410, 431}, {340, 500}, {400, 482}, {460, 500}, {400, 520}};
        for (size_t i = 0; i < sizeof idx / sizeof idx[0]; ++i)
            marks[size_t(idx[i])] = at(pos[i][0], pos[i][1]);
        const int scale = AFSMaskScale(kW, kH);
        maskW = kW / scale;
        maskH = kH / scale;
        mask.resize(size_t(maskW) * maskH);
        // Each mask pixel takes the value at the middle of the scale x scale block it stands for.
        for (int y = 0; y < maskH; ++y)
            for (int x = 0; x < maskW; ++x)
                mask[size_t(y) * maskW + x] = onFace(x * scale + scale / 2, y * scale + scale / 2) ? 255 : 0;
    }
    ~Scene() { FRImgRelease(nullptr, &frame); }
    void restore() { std::memcpy(frame.chunky.data, original.data(), original.size()); }
    FRMask faceMask() { return FRMask{mask.data(), maskW, maskW, maskH, FRRect{0, 0, maskW, maskH}}; }
    // The public record of the frame (index 2 for YUYV).
    FRImg publicFrame()
    {
        FRImg p = frame;
        p.format = AFS_FMT_YUYV;
        return p;
    }
};

// The boxes the patching clones, for OpenCV's turn.
struct Box
{
    int x, y;
    cv::Mat src;    // BGR
    cv::Mat mask;   // 255
};
// The hooks below are plain functions without captures, so they pass their findings on through
// these globals.
std::vector<Box> boxes;
FRImg* watched = nullptr;
cv::Mat pendingMask;
cv::Mat pendingSrc;

long keepImg(FRSCHandle* h, const FRImg* t)
{
    // The Mat only wraps the template's pixels; the conversion writes the BGR into storage of its
    // own.
    const cv::Mat yuyv(t->height, t->width, CV_8UC2, t->chunky.data, size_t(t->chunky.pitch));
    cv::cvtColor(yuyv, pendingSrc, cv::COLOR_YUV2BGR_YUYV);
    return ASMC_SetImgTemplate(h, t);
}
long keepMsk(FRSCHandle* h, const FRImg* m)
{
    // The comparison turns the label 128 into 255 and any other value into 0, the form
    // cv::seamlessClone takes.
    pendingMask = cv::Mat(m->height, m->width, CV_8U, m->chunky.data, size_t(m->chunky.pitch)) == 128;
    return ASMC_SetMskTemplate(h, m);
}
long keepClone(FRSCHandle* h, const FRImg* s, int32_t x, int32_t y, FRImg* d, int32_t r, void* u)
{
    // The destination is a view into the watched frame, so its byte offset tells where it starts:
    // whole pitches are rows, and the rest, at two bytes a pixel, columns. With a pitch of 8,000,
    // an offset of 6,002,500 is row 750, column 1250. Both templates must have been set before
    // this call.
    const ptrdiff_t off = d->chunky.data - watched->chunky.data;
    // Cloned because the pending matrices reuse their storage when the next box has the same size.
    boxes.push_back({x + int(off % watched->chunky.pitch) / 2, y + int(off / watched->chunky.pitch), pendingSrc.clone(),
                     pendingMask.clone()});
    return ASMC_Clone(h, s, x, y, d, r, u);
}

void BM_Deblemish(benchmark::State& state)
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    static Scene scene;
    AFSContext* ctx = nullptr;
    AFS_Init(nullptr, 0, &ctx);
    FRPointSet set{scene.marks.data(), 95};
    const FRRect rect = kFace;
    AFSFaceInfo faces{const_cast<FRRect*>(&rect), nullptr, &set, 1, 0};
    FRImg pub = scene.publicFrame();
    FRImg maskImg{};
    maskImg.width = scene.maskW;
    maskImg.height = scene.maskH;
    maskImg.format = AFS_FMT_GREY;
    maskImg.chunky.pitch = scene.maskW;
    maskImg.chunky.data = scene.mask.data();
    // The installed mask stands in for an extracted one, which the extractor linked in this folder
    // cannot give.
    if (AFS_ResetFacesInImage(ctx, &pub, &faces) != 0 || AFS_SkinMaskSet(ctx, &maskImg) != 0) {
        state.SkipWithError("context");
        return;
    }
    // One recorded run: the boxes, the detection's working area and luma.
    watched = &scene.frame;
    // The list outlives a call; without this, a repeated run would count and clone its boxes
    // twice.
    boxes.clear();
    const FRBlemishCloneOps keep{ASMC_Create, ASMC_Release, keepImg, keepMsk, keepClone};
    FRBlemishSetCloneOps(&keep);
    scene.restore();
    if (AFS_Deblemish(ctx, &pub, &pub, nullptr, nullptr) != 0)
        state.SkipWithError("deblemish failed");
    // The hooks come out before the timing, or their conversions and copies would be measured too
    // and the list would keep growing.
    FRBlemishSetCloneOps(nullptr);
    scene.restore();

    __tag_point key[16];
    FRBlemishKeyPoints(set, key);
    const FRMask fm = scene.faceMask();
    const auto detect = [&](FRBlemishMask* out) {
        __tag_point k[16];
        // Each call gets its own copy of the key points, so no run depends on what an earlier one
        // left in them.
        std::memcpy(k, key, sizeof k);
        FRPointSet ks{k, 16};
        return FRCreateBlemishMask(nullptr, &scene.frame, &fm, &kFace, &ks, 1, out);
    };
    FRBlemishMask probe{};
    detect(&probe);
    const int aw = probe.area.right - probe.area.left, ah = probe.area.bottom - probe.area.top;
    // The scale is 16.16 fixed point: an area 1,500 wide at 327,680 (5.0) gives a working width of
    // 300.
    const int rw = int(int64_t(aw) * 65536 / probe.scale), rh = int(int64_t(ah) * 65536 / probe.scale);
    // Labels and gradient are copied out, with their pitches, because the probe is released before
    // the loop.
    std::vector<uint8_t> labels(size_t(probe.maskPitch) * rh);
    std::memcpy(labels.data(), probe.mask, labels.size());
    std::vector<int16_t> grad(size_t(probe.gradientPitch) * rh);
    std::memcpy(grad.data(), probe.gradient, grad.size() * sizeof(int16_t));
    cv::Mat workY(rh, rw, CV_8U);
    {
        FRImg view = scene.frame;
        FRImgOffset(&view, probe.area.left, probe.area.top);
        view.width = aw;
        view.height = ah;
        // Canny gets the luma at the detection's own working size, so both work on equally many
        // pixels.
        FRReduceImg2YCh(&view, workY.data, int(workY.step), rw, rh);
    }
    const FRRect area = probe.area;
    FRReleaseBlemishMask(nullptr, &probe);

    cv::Mat bgr;
    {
        const cv::Mat yuyv(kH, kW, CV_8UC2, scene.original.data(), size_t(scene.frame.chunky.pitch));
        cv::cvtColor(yuyv, bgr, cv::COLOR_YUV2BGR_YUYV);
    }
    std::vector<double> tAll, tDetect, tPatch, tCanny, tClone;
    for (auto _ : state) {
        scene.restore();
        tAll.push_back(faceBenchMilliseconds([&] { AFS_Deblemish(ctx, &pub, &pub, nullptr, nullptr); }));
        FRBlemishMask bm{};
        tDetect.push_back(faceBenchMilliseconds([&] { detect(&bm); }));
        FRReleaseBlemishMask(nullptr, &bm);
        scene.restore();
        // A fresh copy of the labels for each run, made outside the timed part.
        std::vector<uint8_t> work(labels);
        tPatch.push_back(faceBenchMilliseconds([&] {
            FRImg view = scene.frame;
            FRImgOffset(&view, area.left, area.top);
            view.width = aw;
            view.height = ah;
            // The pitch is recovered from the copy's size, which was made as pitch times rh; the
            // gradient's is found likewise, in elements rather than bytes.
            const FRMask m{work.data(), int32_t(labels.size() / size_t(rh)), rw, rh, FRRect{}};
            FRInterPolateByMask(nullptr, &view, &m, grad.data(), int32_t(grad.size() / size_t(rh)));
        }));
        cv::Mat edges;
        tCanny.push_back(faceBenchMilliseconds([&] { cv::Canny(workY, edges, 60, 100, 3, false); }));
        tClone.push_back(faceBenchMilliseconds([&] {
            for (const Box& b : boxes) {
                // The margin is cut off at the frame's edges, so the crop can begin less than 16
                // pixels before the box.
                const cv::Rect crop = cv::Rect(b.x - 16, b.y - 16, b.src.cols + 32, b.src.rows + 32) & cv::Rect(0, 0, kW, kH);
                cv::Mat in = bgr(crop), out;
                const cv::Rect bound = cv::boundingRect(b.mask);
                if (bound.area() == 0)
                    continue;
                // seamlessClone centres the bounding box of the mask, not the whole patch, on this
                // point. For a box at x 1500 with its crop at 1484 and a bound from 2, 20 wide,
                // that is 16 + 2 + 10 = 28.
                cv::seamlessClone(b.src, in, b.mask,
                                  cv::Point(b.x - crop.x + bound.x + bound.width / 2, b.y - crop.y + bound.y + bound.height / 2),
                                  out, cv::NORMAL_CLONE);
            }
        }));
        // Only the whole feature counts as the iteration's time, in seconds; the parts and
        // references appear as counters.
        state.SetIterationTime(tAll.back() / 1000.0);
    }
    scene.restore();
    AFS_UnInit(ctx);
    cv::setNumThreads(threads);
    const double all = faceBenchMedian(tAll), det = faceBenchMedian(tDetect), pat = faceBenchMedian(tPatch),
                 canny = faceBenchMedian(tCanny), clone = faceBenchMedian(tClone);
    state.counters["boxes"] = double(boxes.size());
    state.counters["work_w"] = rw;
    state.counters["work_h"] = rh;
    state.counters["deblemish_ms"] = all;
    state.counters["detect_ms"] = det;
    state.counters["patch_ms"] = pat;
    state.counters["opencv_canny_ms"] = canny;
    state.counters["opencv_clone_ms"] = clone;
    state.counters["detect_ratio_to_canny"] = canny > 0 ? det / canny : 0;
    state.counters["patch_ratio_to_clone"] = clone > 0 ? pat / clone : 0;
}
BENCHMARK(BM_Deblemish)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

