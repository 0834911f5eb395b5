// One generated network, a 3x3 convolution from 3 to 3 channels
// (scripts/gen_test_networks.py, conv3x3.onnx), on a 1,440,000-pixel photo
// (1200 x 1200, the style tool's limit on onnxruntime) through the two
// runtimes the application uses, timed in the same iteration:
//
//   BM_RunnerRatio: the style tool's runners as it calls them, model read
//     and session or network built on every call: StyleTransferONNX
//     (onnxruntime, 4 intra-op threads) and DnnStyleTransfer (OpenCV dnn).
//   BM_NetworkRatio: the network alone, session and network made once, on
//     the same float input.
//
// Counters: ort_ms, opencv_ms and opencv_over_ort (above 1: onnxruntime is
// faster); OpenCV dnn is the reference.

#include <chrono>
#include <stdexcept>

#include <benchmark/benchmark.h>
#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "dnn/dynamic/DynamicOnnxModels.h"
#include "dnn/opencv/DnnRunners.h"
#include "testsupport/network_test_util.h"

namespace {

const cv::Mat& photo()
{
    static const cv::Mat p = [] {
        const cv::Mat small = cv::imread(std::string(PX_SOURCE_DIR) + "/tests/data/coffee.png");
        if (small.empty())
            throw std::runtime_error("tests/data/coffee.png is missing");
        cv::Mat big;
        cv::resize(small, big, cv::Size(1200, 1200), 0, 0, cv::INTER_CUBIC);
        return big;
    }();
    return p;
}

const std::vector<char>& model()
{
    static const std::vector<char> bytes = [] {
        std::vector<char> b = testNetworkBytes("conv3x3.onnx");
        if (b.empty())
            throw std::runtime_error("conv3x3.onnx is missing: build the testsupport_network_models target");
        return b;
    }();
    return bytes;
}

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void report(benchmark::State& state, double ort, double opencv)
{
    const double n = double(state.iterations());
    state.counters["ort_ms"] = ort / n * 1e3;
    state.counters["opencv_ms"] = opencv / n * 1e3;
    state.counters["opencv_over_ort"] = opencv / ort;
    state.counters["Mpix"] = double(photo().total()) * 1e-6;
}

void BM_RunnerRatio(benchmark::State& state)
{
    const cv::Mat& source = photo();
    const std::vector<char>& bytes = model();
    double ort = 0, opencv = 0;
    cv::Mat a, b;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            StyleTransferONNX style("StyleTransfer", 4);
            style.open(bytes.data(), (unsigned long)bytes.size());
            style.run(source, a);
        }
        const auto t1 = Clock::now();
        cv::Mat src = source;
        cv::styletransferONNX::DnnStyleTransfer().run(bytes.data(), (unsigned long)bytes.size(), src, b);
        const auto t2 = Clock::now();
        ort += seconds(t0, t1);
        opencv += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t2));
        benchmark::DoNotOptimize(a.data);
        benchmark::DoNotOptimize(b.data);
    }
    report(state, ort, opencv);
}
BENCHMARK(BM_RunnerRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// The network alone: a session that BaseDynamicONNX opens once, against a
// cv::dnn::Net read once, on the same 1 x 3 x 1200 x 1200 input.
class OpenModel : public BaseDynamicONNX
{
public:
    OpenModel() : BaseDynamicONNX("Bench", 4) {}
    std::vector<Ort::Value> forward(float* data, size_t count, const int64_t* shape)
    {
        Ort::Value input = Ort::Value::CreateTensor(cpu_memory_info, data, count, shape, 4);
        return session->Run(input_names.data(), &input, 1, output_names.data(), size_t(output_count));
    }
};

void BM_NetworkRatio(benchmark::State& state)
{
    const std::vector<char>& bytes = model();
    cv::Mat blob = cv::dnn::blobFromImage(photo(), 1.0 / 255, cv::Size(), cv::Scalar(), true, false, CV_32F);
    const int64_t shape[4] = {1, 3, 1200, 1200};
    OpenModel ortModel;
    ortModel.open(bytes.data(), (unsigned long)bytes.size());
    cv::dnn::Net net = cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
    double ort = 0, opencv = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::vector<Ort::Value> out = ortModel.forward(blob.ptr<float>(), blob.total(), shape);
        const auto t1 = Clock::now();
        net.setInput(blob);
        cv::Mat result = net.forward();
        const auto t2 = Clock::now();
        ort += seconds(t0, t1);
        opencv += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t2));
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(result.data);
    }
    report(state, ort, opencv);
}
BENCHMARK(BM_NetworkRatio)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace
