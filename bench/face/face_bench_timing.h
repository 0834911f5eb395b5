#pragma once

// Timing helpers of the face library's benchmarks: one call in
// milliseconds, and the median of a run's times.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

inline double faceBenchMilliseconds(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double faceBenchMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Times ours and the reference once per iteration, in alternating order so
// neither always runs on a warm cache; the iteration's time is ours.
// Returns the medians of both.
template <class State>
void faceBenchAlternate(State& state, const std::function<void()>& ours, const std::function<void()>& theirs,
                        double* oursMs, double* theirsMs)
{
    std::vector<double> a, b;
    bool oursFirst = true;
    for (auto _ : state) {
        double ta, tb;
        if (oursFirst) {
            ta = faceBenchMilliseconds(ours);
            tb = faceBenchMilliseconds(theirs);
        } else {
            tb = faceBenchMilliseconds(theirs);
            ta = faceBenchMilliseconds(ours);
        }
        oursFirst = !oursFirst;
        a.push_back(ta);
        b.push_back(tb);
        state.SetIterationTime(ta / 1000.0);
    }
    *oursMs = faceBenchMedian(a);
    *theirsMs = faceBenchMedian(b);
}

// faceBenchAlternate with the counters and the label every face benchmark
// reports: ms, ref_ms and ratio (ours / reference; below 1 is faster).
template <class State>
void faceBenchCompare(State& state, const char* reference, const std::function<void()>& ours,
                      const std::function<void()>& theirs)
{
    double ms = 0, ref = 0;
    faceBenchAlternate(state, ours, theirs, &ms, &ref);
    const double ratio = ref > 0 ? ms / ref : 0.0;
    state.counters["ms"] = ms;
    state.counters["ref_ms"] = ref;
    state.counters["ratio"] = ratio;
    char label[160];
    std::snprintf(label, sizeof label, "%.2f ms vs %s %.2f ms: ratio %.2f", ms, reference, ref, ratio);
    state.SetLabel(label);
}
