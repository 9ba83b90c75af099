// Frames of the game's usual scene: an opaque background, two characters
// with soft edges, the half-dark message frame and three lines of text,
// under the screen, presented into a memory front image. Each case runs
// with the plain and the SIMD kernels; Memcpy1920000 (one 800 x 600 32-bit
// picture) is the reference. After the table one line per case gives the
// milliseconds per frame, the ratio to the memcpy and the share of a
// 60-Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "blend/blend.hpp"
#include "demo_scene.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/memory_present_target.hpp"
#include "platform/platform.hpp"

namespace {

struct BenchScene {
    plat::ScopedPlatform platform{std::make_unique<plat::HeadlessPlatform>()};
    plat::MemoryPresentTarget window{DemoScene::Width, DemoScene::Height};
    DemoScene scene;
    SpriteNode* fade = nullptr;

    BenchScene()
    {
        AllocMatrixStack(128);
        Frame();
    }
    void Frame() { scene.Main().Render(&window); }
};

void UseKernels(bool simd)
{
    InitKernelSelection();
    SetUseMmx(simd ? 1 : 0);
}

void FullRedraw(benchmark::State& state, bool simd)
{
    UseKernels(simd);
    BenchScene s;
    for (auto _ : state) {
        s.scene.Background()->AddChangeBits(ChangeContent);
        s.Frame();
    }
}

void FadeFrame(benchmark::State& state, bool simd)
{
    UseKernels(simd);
    BenchScene s;
    s.fade = s.scene.AddFade();
    int level = 0;
    for (auto _ : state) {
        level = (level + 7) % 256;
        s.fade->Params().level = static_cast<int16_t>(1 + level);
        s.fade->AddChangeBits(ChangeContent);
        s.Frame();
    }
}

void IdleFrame(benchmark::State& state, bool simd)
{
    UseKernels(simd);
    BenchScene s;
    for (auto _ : state)
        s.Frame();
}

void Memcpy1920000(benchmark::State& state)
{
    std::vector<uint8_t> from(DemoScene::Width * DemoScene::Height * 4, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// Keeps the real time per iteration of every run by name.
class FrameReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            if (run.iterations > 0)
                seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    InitKernelSelection();
    const bool simd = MmxAvailable() != 0;
    const char* names[] = {"FullRedraw", "FadeFrame", "IdleFrame"};
    void (*cases[])(benchmark::State&, bool) = {FullRedraw, FadeFrame, IdleFrame};
    for (int i = 0; i < 3; ++i) {
        benchmark::RegisterBenchmark((std::string("plain/") + names[i]).c_str(), cases[i], false);
        if (simd)
            benchmark::RegisterBenchmark((std::string("simd/") + names[i]).c_str(), cases[i], true);
    }
    benchmark::RegisterBenchmark("Memcpy1920000", Memcpy1920000);
    FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ref = reporter.seconds.find("Memcpy1920000");
    if (ref == reporter.seconds.end() || ref->second <= 0)
        return 0;
    for (const auto& [name, s] : reporter.seconds) {
        if (name == "Memcpy1920000")
            continue;
        std::printf("%-18s %8.3f ms/frame  %7.2fx memcpy  %5.1f%% of 16.7 ms\n", name.c_str(), s * 1e3,
                    s / ref->second, s * 1e3 / (1000.0 / 60.0) * 100.0);
    }
    std::printf("%-18s %8.3f ms\n", "Memcpy1920000", ref->second * 1e3);
    return 0;
}
