// Frames of the game's usual scene: an opaque background, two characters
// with soft edges, the half-dark message frame and three lines of text,
// under the screen, presented into a memory front image. Each case runs
// with the plain and the SIMD kernels; Memcpy1920000 (one 800 x 600 32-bit
// picture) is the reference. After the table one line per case gives the
// milliseconds per frame, the ratio to the memcpy and the share of a
// 60-Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "blend/blend.hpp"
#include "dxdraw/screen.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/surface.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/memory_present_target.hpp"
#include "platform/platform.hpp"

namespace {

constexpr int Width = 800;
constexpr int Height = 600;

void Put(Surface& s, int x, int y, uint32_t bgrt) { std::memcpy(s.PixelAddress(x, y), &bgrt, 4); }

struct SurfaceDrop {
    void operator()(Surface* s) const { s->Release(); }
};
using SurfaceOwn = std::unique_ptr<Surface, SurfaceDrop>;

SurfaceOwn NewSurface(int w, int h)
{
    SurfaceOwn s(CreateSurface(32));
    s->Create(w, h);
    return s;
}

// An ellipse: opaque inside, a soft rim, transparent outside.
SurfaceOwn Character(uint32_t rgb)
{
    SurfaceOwn s = NewSurface(360, 560);
    for (int y = 0; y < 560; ++y)
        for (int x = 0; x < 360; ++x) {
            const double dx = (x + 0.5 - 180) / 180.0, dy = (y + 0.5 - 280) / 280.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            const int opacity = d < 0.9 ? 255 : d < 1.0 ? static_cast<int>((1.0 - d) * 2550) : 0;
            Put(*s, x, y, static_cast<uint32_t>(255 - opacity) << 24 | rgb);
        }
    return s;
}

class Screen800 : public Screen {
protected:
    ~Screen800() override = default;
};

class Layer : public LayerGroup {
protected:
    ~Layer() override = default;
};

struct BenchScene {
    plat::ScopedPlatform platform{std::make_unique<plat::HeadlessPlatform>()};
    plat::MemoryPresentTarget window{Width, Height};
    NodePtr<Screen> screen{new Screen800};
    SurfaceOwn background = NewSurface(Width, Height);
    SurfaceOwn left = Character(0xE0C0A0);
    SurfaceOwn right = Character(0x90A0E0);
    SurfaceOwn black = NewSurface(Width, Height);
    SpriteNode* bg = nullptr;
    SpriteNode* fade = nullptr;
    RenderContext ctx;

    BenchScene()
    {
        AllocMatrixStack(128);
        screen->SetSize(Width, Height);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                Put(*background, x, y, static_cast<uint32_t>((x * 255 / 799) << 16 | (y * 255 / 599) << 8 | 96));
        black->Fill(nullptr, 0, 255);
        bg = new SpriteNode(background.get(), nullptr, 0);
        screen->AddChild(bg);
        auto* a = new SpriteNode(left.get(), nullptr, SourceWeightBit);
        a->SetPosition(40, 40);
        screen->AddChild(a);
        auto* b = new SpriteNode(right.get(), nullptr, SourceWeightBit);
        b->SetPosition(400, 40);
        screen->AddChild(b);
        // The message window's nodes.
        auto* window = new Layer;
        window->SetPosition(0, 400);
        screen->AddChild(window);
        auto* frame = new CanvasNode(800, 200);
        frame->Canvas().Fill(nullptr, 0, 255);
        frame->Params().mode = OpAlpha;
        frame->Params().level = 128;
        window->AddChild(frame);
        auto* text = new CanvasNode(736, 140);
        text->SetPosition(24, 44);
        text->Params().mode = SourceWeightBit;
        DrawGlyphs(text->Canvas());
        window->AddChild(text);
        ctx.window = &this->window;
        screen->Render(&ctx);
    }

    // Three lines of 24-pixel cells with glyph-like coverage: strokes
    // opaque, edges grey.
    static void DrawGlyphs(Surface& canvas)
    {
        for (int line = 0; line < 3; ++line)
            for (int cell = 0; cell < 28; ++cell)
                for (int y = 0; y < 24; ++y)
                    for (int x = 0; x < 24; ++x) {
                        const int gx = cell * 26 + x, gy = line * 40 + 8 + y;
                        const bool stroke = (x + cell) % 7 < 2 || (y + line * 3 + cell) % 9 < 2;
                        const bool edge = (x + cell) % 7 == 2 || (y + cell) % 9 == 2;
                        const int opacity = stroke ? 255 : edge ? 96 : 0;
                        Put(canvas, gx, gy, static_cast<uint32_t>(255 - opacity) << 24 | 0xFFFFFF);
                    }
    }

    void AddFade()
    {
        fade = new SpriteNode(black.get(), nullptr, OpAlpha);
        screen->AddChild(fade);
    }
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
        s.bg->AddChangeBits(ChangeContent);
        s.screen->Render(&s.ctx);
    }
}

void FadeFrame(benchmark::State& state, bool simd)
{
    UseKernels(simd);
    BenchScene s;
    s.AddFade();
    int level = 0;
    for (auto _ : state) {
        level = (level + 7) % 256;
        s.fade->Params().level = static_cast<int16_t>(1 + level);
        s.fade->AddChangeBits(ChangeContent);
        s.screen->Render(&s.ctx);
    }
}

void IdleFrame(benchmark::State& state, bool simd)
{
    UseKernels(simd);
    BenchScene s;
    for (auto _ : state)
        s.screen->Render(&s.ctx);
}

void Memcpy1920000(benchmark::State& state)
{
    std::vector<uint8_t> from(Width * Height * 4, 1), to(Width * Height * 4);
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
