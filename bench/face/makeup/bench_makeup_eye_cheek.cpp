// Blush, eye shadow (shadow, sparkle, glitter) and eye line with lashes on
// one 400-pixel face in YUYV frames of 1, 12 and 24 megapixels, beside
// OpenCV warping a template of the same size into each box the effect
// reports (cv::warpAffine from cv::getAffineTransform) and mixing a colour
// there (cv::addWeighted), single-threaded, in turns. Times that stay flat
// as the frame grows show that only the faces' boxes are touched; growth
// would mean whole-frame work. Counters: our median (ms), the reference's
// (ref_ms) and their ratio (ours / reference; below 1 is faster).

#include "face/makeup/AFMBlush.h"
#include "face/makeup/AFMEyeLash.h"
#include "face/makeup/AFMEyeLine.h"
#include "face/makeup/AFMEyeShadow.h"
#include "face/makeup/AFMHandle.h"
#include "testsupport/afm_face_fixture.h"

#include "makeup_bench_frame.h"

#include "makeup_bench_compare.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

// A template plane of a soft blob (or dark marks on 255 for the lids).
cv::Mat blob(int w, int h, bool marks)
{
    cv::Mat m(h, w, CV_8U, cv::Scalar(marks ? 255 : 0));
    cv::ellipse(m, {w / 2, h / 2}, {w / 2 - 4, h / 2 - 4}, 0, marks ? 180 : 0, 360, cv::Scalar(marks ? 30 : 220),
                marks ? 3 : cv::FILLED, cv::LINE_AA);
    return m;
}

AFMModel modelOf(const cv::Mat& m, const std::vector<__tag_point>& keys)
{
    AFMModel r{};
    r.image.format = 17;
    r.image.width = m.cols;
    r.image.height = m.rows;
    r.image.plane[0] = m.data;
    r.image.pitch[0] = int32_t(m.step[0]);
    r.keyPoints = keys.data();
    r.keyPointCount = int64_t(keys.size());
    return r;
}

enum Effect { Blush, Shadow, LineAndLash };

void run(benchmark::State& state, Effect effect)
{
    MakeupBenchFrame f = makeupBenchFrame(state.range(0));
    afm_test::FaceShape shape;
    shape.cx = f.width / 2.0;
    shape.cy = f.height / 2.0;
    shape.size = 400;
    const auto pts = afm_test::trackerOnly(afm_test::fullFace(shape));
    AFMHandle* h = nullptr;
    AFM_InitialEngine(nullptr, &h);
    AFMImg img = f.image();
    AFM_SetInputImage(h, &img);
    AFM_SetModelData(h, g_afmBuiltinModelData, kAFMBuiltinModelDataSize);
    AFM_SetInputFaceOutline(h, pts.data(), 95);

    const cv::Mat cheek = blob(120, 100, false), lid = blob(160, 100, false), line = blob(90, 40, true);
    const std::vector<__tag_point> cheekKeys = {{4, 30}, {80, 4}, {110, 92}}, lidKeys = {{10, 60}, {150, 60}},
                                   lineKeys = {{5, 24}, {45, 8}, {85, 24}};
    const AFMModel cheekM = modelOf(cheek, cheekKeys), lidM = modelOf(lid, lidKeys), lineM = modelOf(line, lineKeys);
    AFM_SetBlushModel(h, &cheekM);
    AFM_SetEyeShadowModel(h, &lidM);
    AFM_SetUpperEyeLineModel(h, &lineM);
    AFM_SetLowerEyeLineModel(h, &lineM);
    AFM_SetUpperEyeLashModel(h, &lineM);
    AFM_SetLowerEyeLashModel(h, &lineM);
    AFM_EnableLowerEyeLine(h, 1);
    AFM_EnableLowerEyeLash(h, 1);

    // The boxes the effect paints and the template each is warped from.
    int32_t a[4] = {}, b[4] = {};
    const cv::Mat* tpl = &cheek;
    int passes = 1;
    if (effect == Blush) {
        AFM_GetBlushArea(h, a, b);
    } else if (effect == Shadow) {
        AFM_GetEyeShadowArea(h, a, b);
        tpl = &lid;
        passes = 3; // shadow, sparkle, glitter
    } else {
        AFM_GetEyeLineArea(h, a, b);
        tpl = &line;
        passes = 4; // line and lashes, upper and lower
    }
    cv::Mat frame(f.height, f.width, CV_8UC2, f.yuyv.data());
    std::vector<cv::Rect> boxes;
    for (const int32_t* r : {a, b})
        boxes.push_back(cv::Rect(cv::Point(r[0], r[1]), cv::Point(r[2], r[3])) & cv::Rect(0, 0, f.width, f.height));
    std::vector<cv::Mat> maps;
    for (const cv::Rect& r : boxes) {
        const cv::Point2f src[3] = {{0, 0}, {float(tpl->cols), 0}, {0, float(tpl->rows)}};
        const cv::Point2f dst[3] = {{0, 0}, {float(r.width), 0}, {0, float(r.height)}};
        maps.push_back(cv::getAffineTransform(src, dst));
    }
    cv::Mat warped, mixed;
    makeupBenchCompare(
        state,
        [&] {
            AFMImg frameImg = f.image();
            if (effect == Blush) {
                AFM_Blush(h, &frameImg, 0, 0);
            } else if (effect == Shadow) {
                AFM_EyeShadow(h, &frameImg, 0, 0);
            } else {
                AFM_EyeLine(h, &frameImg, 0, 0);
                AFM_EyeLash(h, &frameImg, 0, 0);
            }
        },
        [&] {
            for (int p = 0; p < passes; ++p)
                for (size_t i = 0; i < boxes.size(); ++i) {
                    if (boxes[i].empty())
                        continue;
                    cv::warpAffine(*tpl, warped, maps[i], boxes[i].size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
                    cv::Mat region = frame(boxes[i]);
                    cv::Mat tint(boxes[i].size(), CV_8UC2, cv::Scalar(90, 200));
                    cv::addWeighted(region, 0.5, tint, 0.5, 0, mixed);
                    mixed.copyTo(region, warped);
                }
        });
    AFM_UnInitialEngine(h);
}

void BM_Blush(benchmark::State& state) { run(state, Blush); }
void BM_EyeShadow(benchmark::State& state) { run(state, Shadow); }
void BM_EyeLineAndLash(benchmark::State& state) { run(state, LineAndLash); }

BENCHMARK(BM_Blush)->Arg(1)->Arg(12)->Arg(24)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EyeShadow)->Arg(1)->Arg(12)->Arg(24)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EyeLineAndLash)->Arg(1)->Arg(12)->Arg(24)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace
