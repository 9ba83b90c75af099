// The shell's frame costs, each beside its reference, and the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <sys/resource.h>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/memory_present_target.hpp"
#include "platform/platform.hpp"
#include "platform/window.hpp"
#include "shell/act.hpp"
#include "shell/frame.hpp"
#include "shell/globals.hpp"
#include "shell/input.hpp"
#include "shell/services.hpp"
#include "shell/window.hpp"

namespace {

// An idle headless frame: the stand-in scene, the two root tasks, no
// messages.
void BM_IdleFrame(benchmark::State& state) {
    plat::ScopedPlatform headless(std::make_unique<plat::HeadlessPlatform>());
    auto& h = static_cast<plat::HeadlessPlatform&>(headless.Get());
    // The benchmark library picks the number of iterations, so the frame limit is raised out of
    // reach.
    h.SetFrameLimit(UINT64_MAX);
    // With pacing on, the loop would measure waiting for the next frame rather than the work in
    // it.
    plat::SetPacingEnabled(false);
    g_Shell.Reset();
    g_Act.Reset();
    {
        // The inner block destroys the scene and window before the final g_Shell.Reset and before
        // the platform is taken down.
        GameWindow window;
        window.menu = plat::MenuModel::Menu110();
        window.hasMenu = true;
        window.Create("bench", &window.menu, nullptr);
        std::unique_ptr<FrameScene> scene = CreateStandInScene();
        scene->SetFrameSkip(1, 1);
        // g_Shell only borrows the scene; the pointer is cleared below before the unique_ptr
        // deletes it.
        g_Shell.Scene = scene.get();
        InputSettings input;
        InitInputSettings(&input);
        input.width = ScreenWidth;
        input.height = ScreenHeight;
        InitInput(&input);
        // The roots must exist before tasks are attached to them, and they are freed while the
        // scene and window are still alive.
        InitACTRoots();
        AttachACT(0, MakeACT(FrameQuitTask, nullptr));
        AttachACT(15, MakeACT(FrameCounterTask, nullptr));
        for (auto _ : state)
            StepFrame();
        FreeACTRoots();
        g_Shell.Scene = nullptr;
    }
    g_Shell.Reset();
}
BENCHMARK(BM_IdleFrame);

void BM_IdleToolkitIteration(benchmark::State& state) {
    for (auto _ : state)
        plat::RunIdleToolkitIteration();
}
BENCHMARK(BM_IdleToolkitIteration);

void BM_PresentRectFull(benchmark::State& state) {
    plat::MemoryPresentTarget target(ScreenWidth, ScreenHeight);
    std::vector<uint8_t> picture(static_cast<size_t>(ScreenWidth) * ScreenHeight * 4, 0x5A);
    // The back buffer is bottom-up: the last row first, a negative pitch.
    const std::ptrdiff_t pitch = -ScreenWidth * 4;
    // Starts at the last stored row and steps backwards. For 800 x 600 the offset is 599 x 3200 =
    // 1,916,800 bytes and the pitch is -3200, so the last row read starts at picture.data().
    const uint8_t* first = picture.data() + static_cast<size_t>(ScreenHeight - 1) * ScreenWidth * 4;
    for (auto _ : state) {
        target.PresentRect(plat::Rect{0, 0, ScreenWidth, ScreenHeight}, first, pitch);
        // The target's log is emptied after each call so that it does not build up over the
        // iterations.
        target.ClearLog();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PresentRectFull);

void BM_Memcpy1920000(benchmark::State& state) {
    std::vector<uint8_t> from(1920000, 0x5A), to(1920000);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy1920000);

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // User and system time of the whole process, in milliseconds: 1 s and 250,000 microseconds
    // give 1000 + 250 = 1250.
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Under a display: the CPU ms the program uses in one second of 60-Hz
// frames with nothing to do (the test card's wait).
void BM_X11IdleSecond(benchmark::State& state) {
    // Leaves before any toolkit set-up, so a run without a display reports this case as skipped
    // and goes on with the others.
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display");
        return;
    }
    // The GTK platform is built explicitly, so this case does not depend on the headless setting
    // made in main.
    plat::ScopedPlatform gtk(std::make_unique<plat::GtkPlatform>());
    gtk.Get().Init();
    g_Shell.Reset();
    g_Act.Reset();
    {
        GameWindow window;
        window.menu = plat::MenuModel::Menu110();
        window.hasMenu = true;
        window.Create("bench", &window.menu, nullptr);
        std::unique_ptr<FrameScene> scene = CreateStandInScene();
        g_Shell.Scene = scene.get();
        InitACTRoots();
        AttachACT(0, MakeACT(FrameQuitTask, nullptr));
        AttachACT(15, MakeACT(FrameCounterTask, nullptr));
        double cpu = 0, wall = 0;
        for (auto _ : state) {
            const double c0 = CpuMs();
            const auto w0 = std::chrono::steady_clock::now();
            // Sixty waits should take about one second. The real duration is measured as well,
            // because the waits may run long or short.
            for (int i = 0; i < 60; ++i)
                WaitFrame();
            cpu += CpuMs() - c0;
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        }
        // Dividing by the measured seconds normalises the result: 30 ms of CPU over 2 s of wall
        // time gives 15.
        state.counters["cpu_ms_per_s"] = cpu / wall;
        FreeACTRoots();
        g_Shell.Scene = nullptr;
    }
    g_Shell.Reset();
}
// The iteration count is fixed because each iteration lasts about a second; automatic calibration
// could make the case run far longer.
BENCHMARK(BM_X11IdleSecond)->Iterations(2)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each case over its reference.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The adjusted time comes in the unit of its case, so it is converted to nanoseconds
        // before storing. A case set to milliseconds that reports 2.5 is kept as 2,500,000.
        for (const Run& r : runs)
            ns_[r.benchmark_name()] = r.GetAdjustedRealTime() * Scale(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    // The library calls this once after the last report, so both partners of a pair have been
    // stored by then. The base class finishes its own output first.
    void Finalize() override {
        ConsoleReporter::Finalize();
        Ratio("BM_IdleFrame", "BM_IdleToolkitIteration");
        Ratio("BM_PresentRectFull", "BM_Memcpy1920000");
    }

private:
    static double Scale(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond: return 1e9;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kMicrosecond: return 1e3;
        default: return 1;
        }
    }
    void Ratio(const std::string& name, const std::string& reference) {
        // A filtered run may lack one of the two names, and a zero reference cannot be divided by;
        // in both cases no line is printed.
        auto a = ns_.find(name), b = ns_.find(reference);
        if (a == ns_.end() || b == ns_.end() || b->second <= 0)
            return;
        std::printf("%-24s %10.0f ns   %-24s %10.0f ns   ratio %.2f\n", name.c_str(), a->second,
                    reference.c_str(), b->second, a->second / b->second);
    }
    std::map<std::string, double> ns_;
};

} // namespace

int main(int argc, char** argv) {
    // The cases here are headless; the toolkit reference then runs GLib's
    // default context, with no display needed.
    setenv("NUBERAKI_PLATFORM", "headless", 0);
    // Initialize removes the flags it knows from argv, so whatever is left over is reported as a
    // mistake and stops the program before any case runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
