#pragma once
// Timing for the benchmarks. The measures compared run in turn within each round, so that a busy
// machine slows them alike, and a comparison is the median over the rounds of each round's own
// ratio: a ratio of two medians can pair a quiet round of one measure with a busy one of the other.
// On a shared machine the process's CPU time is the fairer measure: other programs' work does not
// count in it, as it does in the clock's.
#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace testsupport {

enum class Timing { Clock, Cpu };

// Milliseconds now: the monotonic clock, or the CPU time of all the process's threads.
inline double nowMs(Timing timing)
{
    timespec ts{};
    clock_gettime(timing == Timing::Cpu ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The machine's load average over the last minute, for the report beside a figure.
inline double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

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
inline std::vector<std::vector<double>> roundTimes(const std::vector<std::function<void()>>& work, int rounds,
                                                   Timing timing = Timing::Clock)
{
    std::vector<std::vector<double>> times(work.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < work.size(); ++i) {
            const double start = nowMs(timing);
            work[i]();
            times[i].push_back(nowMs(timing) - start);
        }
    return times;
}

} // namespace testsupport
