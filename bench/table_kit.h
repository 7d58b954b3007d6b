// What the benchmarks that write one table share: their command line and
// a reporter that keeps each benchmark's median.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

// Takes "--out FILE" (else `defaultOut`) and hands the rest to Google
// Benchmark, with five repetitions and their aggregates when none is given.
inline std::string start(int argc, char** argv, const char* defaultOut) {
    std::string out = defaultOut;
    std::vector<char*> args = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
            continue;
        }
        args.push_back(argv[i]);
    }
    static const char* defaults[] = {"--benchmark_repetitions=5", "--benchmark_min_time=0.1",
                                     "--benchmark_report_aggregates_only=true"};
    if (args.size() == 1)
        for (const char* d : defaults) args.push_back(const_cast<char*>(d));
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    return out;
}

// Keeps each benchmark's median (or its only run) in microseconds.
class MedianCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            const std::string name = r.run_name.function_name;
            if (!median && medians.count(name)) continue;
            if (median) medians.insert(name);
            micros[name] = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond ? 1e3 : 1.0);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> micros;
    std::set<std::string> medians;
};

}  // namespace bench
