#pragma once

// Timing helpers of the face library's benchmarks: one call in
// milliseconds, and the median of a run's times.

#include <algorithm>
#include <chrono>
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
