#pragma once
// Timing for the benchmarks. The measures compared run in turn within each round, so that a busy
// machine slows them alike, and a comparison is the median over the rounds of each round's own
// ratio: a ratio of two medians can pair a quiet round of one measure with a busy one of the other.
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace testsupport {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median over the rounds of a[r] / b[r] (the shorter list decides the rounds).
inline double medianRatio(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> ratios;
    for (size_t r = 0; r < std::min(a.size(), b.size()); ++r)
        ratios.push_back(a[r] / b[r]);
    return median(ratios);
}

// Milliseconds of each measure in each round, result[measure][round]; in each round the measures
// run in the order given.
inline std::vector<std::vector<double>> roundTimes(const std::vector<std::function<void()>>& work, int rounds)
{
    std::vector<std::vector<double>> times(work.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < work.size(); ++i) {
            QElapsedTimer timer;
            timer.start();
            work[i]();
            times[i].push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    return times;
}

} // namespace testsupport
