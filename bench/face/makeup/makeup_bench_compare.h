#pragma once

// The makeup benchmarks' comparison: ours and the OpenCV reference in
// turns with OpenCV on one thread, reported as our median (ms), the
// reference's (ref_ms) and their ratio (ours / reference).

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <functional>

#include "face/face_bench_timing.h"

inline void makeupBenchCompare(benchmark::State& state, const std::function<void()>& ours,
                               const std::function<void()>& theirs)
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    double ms = 0, ref = 0;
    faceBenchAlternate(state, ours, theirs, &ms, &ref);
    cv::setNumThreads(threads);
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = ref > 0 ? ms / ref : 0;
}
