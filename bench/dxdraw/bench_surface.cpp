// Blit dispatch overhead: Surface32::Blt on small squares against a direct
// call of the same kernel with prepared arguments, and an 800 x 600 copy
// against memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "blend/blend.hpp"
#include "dxdraw/surface.hpp"
#include "ratio_reporter.hpp"

namespace {

// Compares Surface32::Blt with bare kernels on equal pairs of 32-bit surfaces, so that the gap
// between the two times is the cost of dispatch. Ours passes raw parameters through Blt, while
// Floor settles the parameters, kernel, width, addresses and strides before its timed loop. The
// ours/ and floor/ prefixes of the registered names let RunWithRatios pair the results. The SIMD
// switch is global state, so each case that calls Blt sets it first, and main runs InitBlitter
// before the cases.
struct Fixture {
    SurfaceRef dst{CreateSurface(32)};
    SurfaceRef src{CreateSurface(32)};
    Fixture(int w, int h)
    {
        dst->Create(w, h);
        src->Create(w, h);
        src->Fill(nullptr, 0x336699, 128);
    }
};

BltParams ParamsFor(uint32_t op)
{
    BltParams p{};
    p.mode = op;
    p.level = 128;
    return p;
}

void Ours(benchmark::State& state, uint32_t op, bool simd)
{
    SetUseMmx(simd);
    const int n = static_cast<int>(state.range(0));
    Fixture f(n, n);
    const BltParams p = ParamsFor(op);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.dst->Blt(0, 0, f.src.get(), nullptr, nullptr, &p));
    // The switch outlives this case, so it goes back to the value MmxAvailable gives for whatever
    // runs next.
    SetUseMmx(MmxAvailable());
}

void Floor(benchmark::State& state, uint32_t op, bool simd)
{
    const int n = static_cast<int>(state.range(0));
    Fixture f(n, n);
    const BltParams raw = ParamsFor(op);
    const BltParams prepared = PrepareParams32(&raw);
    // One pixel is too narrow for the SIMD kernel, so Arg(1) of a simd case runs the plain kernel
    // at width 1.
    const bool useSimd = simd && MmxAvailable() && Kernels32Mmx[op] && n >= 2;
    const BlendKernel kernel = useSimd ? Kernels32Mmx[op] : Kernels32[op];
    // The SIMD width is rounded down to an even number: 8 stays 8, and 9 would become 8.
    const int width = useSimd ? n & ~1 : n;
    uint8_t* d = f.dst->PixelAddress(0, 0);
    const uint8_t* s = f.src->PixelAddress(0, 0);
    const int dp = f.dst->GetStride(), sp = f.src->GetStride();
    for (auto _ : state) {
        kernel(d, s, nullptr, width, &prepared, dp, sp, 0, n);
        benchmark::ClobberMemory();
    }
}

// Both registrations need the same suffix and arguments to pair up: copy_simd with Arg(8) gives
// ours/blt_copy_simd/8 and floor/blt_copy_simd/8.
#define NB_BLT_PAIR(name, op, simd)                                                   \
    BENCHMARK_CAPTURE(Ours, name, op, simd)->Name("ours/blt_" #name)->Arg(1)->Arg(2)->Arg(8)->Arg(32); \
    BENCHMARK_CAPTURE(Floor, name, op, simd)->Name("floor/blt_" #name)->Arg(1)->Arg(2)->Arg(8)->Arg(32);

NB_BLT_PAIR(copy_plain, OpCopy, false)
NB_BLT_PAIR(copy_simd, OpCopy, true)
NB_BLT_PAIR(alpha_plain, OpAlpha, false)
NB_BLT_PAIR(alpha_simd, OpAlpha, true)

void OursScreenCopy(benchmark::State& state)
{
    SetUseMmx(MmxAvailable());
    Fixture f(800, 600);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.dst->Blt(0, 0, f.src.get(), nullptr, nullptr, nullptr));
    state.SetBytesProcessed(int64_t(state.iterations()) * 800 * 600 * 4);
}
BENCHMARK(OursScreenCopy)->Name("ours/copy_800x600");

void FloorScreenCopy(benchmark::State& state)
{
    std::vector<uint8_t> a(800 * 600 * 4), b(800 * 600 * 4, 1);
    for (auto _ : state) {
        std::memcpy(a.data(), b.data(), a.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 800 * 600 * 4);
}
BENCHMARK(FloorScreenCopy)->Name("floor/copy_800x600");

} // namespace

int main(int argc, char** argv)
{
    InitBlitter();
    return RunWithRatios(argc, argv);
}
