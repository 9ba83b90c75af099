// Prints every "ours/<case>" benchmark's time as a ratio to its
// "floor/<case>" partner after the normal console report.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

// Collects times while the library reports them, then prints the paired ratios once the runs are
// over. ReportRuns fills ns_ by full benchmark name and PrintRatios walks that map, which is why
// RunWithRatios calls it after RunSpecifiedBenchmarks. With repetitions, a later run of the same
// name replaces the earlier one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ns_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }

    void PrintRatios() const
    {
        std::printf("\n%-44s %12s %12s %8s\n", "case", "ours ns", "floor ns", "ratio");
        for (const auto& [name, ours] : ns_) {
            if (name.rfind("ours/", 0) != 0)
                continue;
            // ours/blt_copy_simd/8 leaves blt_copy_simd/8; a case whose floor partner was filtered
            // out gets no line.
            const std::string rest = name.substr(5);
            const auto floor = ns_.find("floor/" + rest);
            if (floor == ns_.end() || floor->second <= 0)
                continue;
            std::printf("%-44s %12.1f %12.1f %8.2f\n", rest.c_str(), ours, floor->second,
                        ours / floor->second);
        }
    }

private:
    std::map<std::string, double> ns_;
};

inline int RunWithRatios(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
