// The 32-bit and (names B16_) the 16-bit kernels and fills in both forms on
// 800 x 600 bottom-up pictures, side by side with memcpy, memset and pixman
// on the same memory. After the run one
// RATIO line per comparison (pixels per second; medians under
// --benchmark_repetitions) and a TARGETS line. The exit status is 0 whatever
// the ratios say.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "blend/blend.hpp"

namespace {

constexpr int Width = 800;
constexpr int Height = 600;
// Bytes per row: 800 * 4 = 3200. The kernels get it negated, because they start on the last row in
// memory and walk towards the first.
constexpr int Pitch = Width * 4;
constexpr int Pixels = Width * Height;

// Memory from aligned_alloc has to go back through free; the default deleter of unique_ptr would
// call delete on it.
struct AlignedFree {
    void operator()(uint32_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint32_t, AlignedFree>;

Buffer Allocate()
{
    // Aligned to 64 bytes. aligned_alloc wants a size that is a multiple of the alignment, which
    // holds here: 480000 * 4 = 1920000 = 30000 * 64. Recheck this if Width or Height changes.
    return Buffer(static_cast<uint32_t*>(std::aligned_alloc(64, size_t{Pixels} * 4)));
}

// The pictures, top-down in memory; the kernels see them bottom-up as the
// surfaces hold them, pixman top-down.
struct Pictures {
    // The destination that the benchmarks overwrite; pristineDst keeps the starting picture it is
    // restored from. The pixman images below point into these buffers instead of owning copies, so
    // both sides work on the same memory.
    Buffer dst = Allocate();
    Buffer pristineDst = Allocate();
    Buffer src = Allocate();
    Buffer rule = Allocate();
    pixman_image_t* pixDst = nullptr;
    pixman_image_t* pixSrcAlpha = nullptr;  // a8r8g8b8
    pixman_image_t* pixSrcOpaque = nullptr;  // x8r8g8b8
    pixman_image_t* pixRuleA8 = nullptr;

    Pictures()
    {
        // A fixed seed makes the pictures identical from run to run, which keeps data-dependent
        // branches comparable.
        std::mt19937 rng(2024);
        for (int i = 0; i < Pixels; ++i) {
            const uint32_t colour = rng() & 0xffffff;
            const uint32_t pick = rng() % 10;
            // The top byte is 0 for picks 0 to 5 (60 %), 255 for 6 to 8 (30 %) and a value from 1
            // to 254 for pick 9 (10 %). The mix gives kernels that treat the extremes specially
            // both kinds of pixel, in random order.
            const uint32_t t = pick < 6 ? 0 : pick < 9 ? 255 : 1 + rng() % 254;
            src.get()[i] = t << 24 | colour;
            pristineDst.get()[i] = rng() & 0xffffff;  // opaque
            rule.get()[i] = rng() & 0xff;  // random blue
        }
        ResetDestination();
        // These calls wrap existing memory, so a later ResetDestination is visible through pixDst
        // without recreating it. The two source images share one buffer and differ only in whether
        // pixman reads the top byte as alpha.
        pixDst = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, dst.get(), Pitch);
        pixSrcAlpha = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, src.get(), Pitch);
        pixSrcOpaque = pixman_image_create_bits(PIXMAN_x8r8g8b8, Width, Height, src.get(), Pitch);
        pixRuleA8 = pixman_image_create_bits(PIXMAN_a8, Width, Height, rule.get(), Pitch);
    }

    ~Pictures()
    {
        // Runs before the members are destroyed, so the images are released while the buffers they
        // point into still exist.
        for (pixman_image_t* image : {pixDst, pixSrcAlpha, pixSrcOpaque, pixRuleA8})
            pixman_image_unref(image);
    }

    // Blending into dst changes the input of the next blend, and the fills leave it in one colour.
    // The blending benchmarks call this before timing so that they start alike whatever ran before
    // them.
    void ResetDestination() { std::memcpy(dst.get(), pristineDst.get(), size_t{Pixels} * 4); }

    // Bottom-up views: the first row on screen is the last in memory.
    uint32_t* DstBottomUp() { return dst.get() + (Height - 1) * Width; }
    // Index 599 * 800 = 479200, the first pixel of the last row in memory. With a pitch of -3200
    // bytes the next row begins at index 478400, and the 600th at 0.
    const uint32_t* SrcBottomUp() { return src.get() + (Height - 1) * Width; }
    const uint32_t* RuleBottomUp() { return rule.get() + (Height - 1) * Width; }
};

// Built on first use, so a run filtered to the 16-bit benchmarks never allocates the 32-bit
// pictures.
Pictures& Pics()
{
    static Pictures pictures;
    return pictures;
}

// Fills in the raw parameters and returns what PrepareParams32 makes of them; kernels are given
// that result, never p itself. Callers do this once, ahead of the timed loop.
BltParams Prepared(uint32_t mode, int level)
{
    BltParams p;
    p.mode = mode;
    p.level = static_cast<int16_t>(level);
    p.color = 0xffffffffu;
    return PrepareParams32(&p);
}

// Times the kernel from the Kernels32 table by calling it directly. The width is a parameter so
// that 799 can be measured on the same 800-pixel rows; the pitch stays the same and the last pixel
// of each row is left alone.
void Plain(benchmark::State& state, uint32_t mode, int level, int width)
{
    Pictures& pics = Pics();
    pics.ResetDestination();
    const BltParams params = Prepared(mode, level);
    const BlendKernel kernel = Kernels32[KernelIndex(mode)];
    for (auto _ : state) {
        kernel(pics.DstBottomUp(), pics.SrcBottomUp(), pics.RuleBottomUp(), width, &params, -Pitch,
               -Pitch, -Pitch, Height);
        // Tells the compiler that memory may be read here, so the writes to dst can't be removed
        // or moved out of the loop.
        benchmark::ClobberMemory();
    }
    // Items are pixels actually covered, so the rates for widths 800 and 799 remain comparable.
    // The width is widened first to keep the product in 64 bits.
    state.SetItemsProcessed(state.iterations() * int64_t{width} * Height);
}

// The counterpart of Plain with the same pictures, parameters and pitches. It goes through
// RunKernel32 instead of a table entry, so whatever that call does around the kernel is part of
// the time.
void Simd(benchmark::State& state, uint32_t mode, int level, int width)
{
    Pictures& pics = Pics();
    pics.ResetDestination();
    const BltParams params = Prepared(mode, level);
    for (auto _ : state) {
        RunKernel32(params, pics.DstBottomUp(), pics.SrcBottomUp(), pics.RuleBottomUp(), width,
                    -Pitch, -Pitch, -Pitch, Height);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t{width} * Height);
}

// The 32-bit copy reference. It copies row by row, as a blit would, instead of in one block. There
// is no reset because each iteration overwrites the whole destination.
void Memcpy(benchmark::State& state)
{
    Pictures& pics = Pics();
    for (auto _ : state) {
        for (int y = 0; y < Height; ++y)
            std::memcpy(pics.dst.get() + y * Width, pics.src.get() + y * Width, Pitch);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}

// The fill reference. memset repeats one byte, so each pixel becomes 0x40404040, not the
// 0x40808080 of the other fills; the number of bytes written is the same.
void Memset(benchmark::State& state)
{
    Pictures& pics = Pics();
    for (auto _ : state) {
        for (int y = 0; y < Height; ++y)
            std::memset(pics.dst.get() + y * Width, 0x40, Pitch);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}

// One function serves both forms, with the flag passed on to RunFill32. The old contents of dst
// don't matter to a full fill, so nothing is reset.
void Fill(benchmark::State& state, bool useSimd)
{
    Pictures& pics = Pics();
    for (auto _ : state) {
        RunFill32(useSimd, pics.DstBottomUp(), Width, -Pitch, 0x40808080u, Height);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}

void PixmanFill(benchmark::State& state)
{
    Pictures& pics = Pics();
    for (auto _ : state) {
        // pixman_fill takes its stride in 32-bit words, not bytes. At 32 bits per pixel that
        // equals the width, 800.
        pixman_fill(pics.dst.get(), Width, 32, 0, 0, Width, Height, 0x40808080u);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}

enum class MaskKind { None, Solid, Rule };

// Composites the whole picture with one operator. The level is read only for a solid mask; the
// other kinds ignore it.
void Pixman(benchmark::State& state, pixman_op_t op, bool opaqueSource, MaskKind maskKind,
            int level)
{
    Pictures& pics = Pics();
    pics.ResetDestination();
    pixman_image_t* mask = nullptr;
    if (maskKind == MaskKind::Solid) {
        // Scales a level out of 256 to pixman's 16-bit alpha: 128 * 65535 / 256 = 32767, about
        // half. The colour channels can be 0 because an ordinary mask acts through its alpha
        // alone.
        const pixman_color_t colour = {0, 0, 0, static_cast<uint16_t>(level * 0xffff / 256)};
        mask = pixman_image_create_solid_fill(&colour);
    } else if (maskKind == MaskKind::Rule) {
        // Takes an extra reference, so the single unref after the loop fits both mask kinds and
        // the shared image survives for later runs.
        mask = pixman_image_ref(pics.pixRuleA8);
    }
    pixman_image_t* src = opaqueSource ? pics.pixSrcOpaque : pics.pixSrcAlpha;
    for (auto _ : state) {
        pixman_image_composite32(op, src, mask, pics.pixDst, 0, 0, 0, 0, 0, 0, Width, Height);
        benchmark::ClobberMemory();
    }
    if (mask)
        pixman_image_unref(mask);
    state.SetItemsProcessed(state.iterations() * Pixels);
}

// One frame of a fade: clear, background, the fading picture, a weighted
// strip and a weighted character.
void Frame(benchmark::State& state, bool useSimd)
{
    // No reset is needed, because the fill at the top of each iteration overwrites the whole
    // destination. The parameters are prepared once, outside the loop, so only drawing is timed.
    Pictures& pics = Pics();
    const BltParams copy = Prepared(0x00, 0);
    const BltParams alpha = Prepared(0x02, 128);
    const BltParams strip = Prepared(0x10002, 128);
    const BltParams character = Prepared(0x10000, 0);
    auto blit = [&](const BltParams& p, int w, int h) {
        // This overload takes both kernel tables and the flag, which lets one frame run in either
        // form. No rule picture is used, hence the null pointer and its pitch of 0.
        RunKernel32(Kernels32, Kernels32Mmx, useSimd, p, pics.DstBottomUp(), pics.SrcBottomUp(),
                    nullptr, w, -Pitch, -Pitch, 0, h);
    };
    for (auto _ : state) {
        RunFill32(useSimd, pics.DstBottomUp(), Width, -Pitch, 0xff000000u, Height);
        blit(copy, Width, Height);
        blit(alpha, Width, Height);
        blit(strip, Width, 200);
        blit(character, 552, Height);
        benchmark::ClobberMemory();
    }
    // Counts one screen per frame although the steps together touch 1931200 pixels (three full
    // screens, 160000 for the strip and 331200 for the character). The rate therefore suits only
    // the comparison of the two frame forms.
    state.SetItemsProcessed(state.iterations() * Pixels);
}

// The 16-bit pictures: X1R5G5B5, random colours, bit 15 on 30 % of the
// source pixels, 5 % of them the colour key, a random rule plane.
constexpr int Pitch16 = Width * 2;
// Bit 15 is clear, so it is a value the random colours can also take by chance, besides the pixels
// set to it on purpose.
constexpr uint16_t Key16 = 0x1234;

// The 16-bit counterpart of Pictures, with vectors as storage. The images again point into dst and
// src.
struct Pictures16 {
    std::vector<uint16_t> dst, pristineDst, src, rule;
    pixman_image_t* pixDst = nullptr;
    pixman_image_t* pixSrc = nullptr;

    Pictures16() : dst(Pixels), pristineDst(Pixels), src(Pixels), rule(Pixels)
    {
        std::mt19937 rng(1616);
        for (int i = 0; i < Pixels; ++i) {
            const uint32_t pick = rng() % 100;
            const auto colour = static_cast<uint16_t>(rng() & 0x7fff);
            // Picks 0 to 4 become the key (5 %), 5 to 34 get bit 15 set (30 %) and 35 to 99 leave
            // it clear (65 %). The key pixels never carry the flag.
            src[i] = pick < 5 ? Key16 : static_cast<uint16_t>(colour | (pick < 35 ? 0x8000 : 0));
            pristineDst[i] = static_cast<uint16_t>(rng() & 0x7fff);
            rule[i] = static_cast<uint16_t>(rng());
        }
        ResetDestination();
        // pixman takes its pixels as uint32_t pointers even for 16-bit formats, hence the cast,
        // and wants a stride divisible by 4; 800 * 2 = 1600 is.
        pixDst = pixman_image_create_bits(PIXMAN_x1r5g5b5, Width, Height,
                                          reinterpret_cast<uint32_t*>(dst.data()), Pitch16);
        pixSrc = pixman_image_create_bits(PIXMAN_x1r5g5b5, Width, Height,
                                          reinterpret_cast<uint32_t*>(src.data()), Pitch16);
    }

    ~Pictures16()
    {
        // The images go first, while the vectors they point into are still alive.
        pixman_image_unref(pixDst);
        pixman_image_unref(pixSrc);
    }

    // Both vectors have the same size, so the assignment copies into the storage dst already has.
    // That matters because pixDst keeps the address; resizing either vector would break the link.
    void ResetDestination() { dst = pristineDst; }
    uint16_t* DstBottomUp() { return dst.data() + (Height - 1) * Width; }
    const uint16_t* SrcBottomUp() { return src.data() + (Height - 1) * Width; }
    const uint16_t* RuleBottomUp() { return rule.data() + (Height - 1) * Width; }
};

Pictures16& Pics16()
{
    static Pictures16 pictures;
    return pictures;
}

// The same key is set for source and destination, so one parameter set serves modes that look at
// either. As with Prepared, the returned value is what the kernels must be given.
BltParams Prepared16(uint32_t mode, int level)
{
    BltParams p;
    p.mode = mode;
    p.level = static_cast<int16_t>(level);
    p.colorKey = Key16;
    p.destKey = Key16;
    p.color = 0x5ef7;
    return PrepareParams16(&p);
}

// Measures one mode in either form over the full width. The flag doesn't change during a run, so
// the branch inside the loop goes the same way each time and costs next to nothing beside 480000
// pixels.
void Kernel16(benchmark::State& state, bool useSimd, uint32_t mode, int level)
{
    Pictures16& pics = Pics16();
    pics.ResetDestination();
    const BltParams params = Prepared16(mode, level);
    const BlendKernel plain = Kernels16[KernelIndex(mode)];
    for (auto _ : state) {
        if (useSimd)
            RunKernel16(Kernels16, Kernels16Mmx, true, EmptyMmxState, params, pics.DstBottomUp(),
                        pics.SrcBottomUp(), pics.RuleBottomUp(), Width, -Pitch16, -Pitch16,
                        -Pitch16, Height);
        else
            plain(pics.DstBottomUp(), pics.SrcBottomUp(), pics.RuleBottomUp(), Width, &params,
                  -Pitch16, -Pitch16, -Pitch16, Height);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}

// The 16-bit copy reference moves 1600 bytes per row, half of what Memcpy moves. 16-bit results
// are therefore compared with this one, since rates are in pixels and not bytes.
void Memcpy16(benchmark::State& state)
{
    Pictures16& pics = Pics16();
    for (auto _ : state) {
        for (int y = 0; y < Height; ++y)
            std::memcpy(pics.dst.data() + y * Width, pics.src.data() + y * Width, Pitch16);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}

enum class Fill16Kind { Fill, SetFlag, ClearFlag };

// The two functions in each pair have the same signature, so the form is chosen by a conditional
// between them. The flag operations take no colour argument.
void Fill16(benchmark::State& state, Fill16Kind kind, bool useSimd)
{
    Pictures16& pics = Pics16();
    for (auto _ : state) {
        uint16_t* p = pics.DstBottomUp();
        switch (kind) {
        case Fill16Kind::Fill:
            (useSimd ? FillRect16Mmx : FillRect16)(p, Width, -Pitch16, 0x4210, Height);
            break;
        case Fill16Kind::SetFlag:
            (useSimd ? SetFlagRect16Mmx : SetFlagRect16)(p, Width, -Pitch16, Height);
            break;
        case Fill16Kind::ClearFlag:
            (useSimd ? ClearFlagRect16Mmx : ClearFlagRect16)(p, Width, -Pitch16, Height);
            break;
        }
        // Called inside the timed loop, so its cost counts towards the SIMD form. Kernel16 hands
        // the same function to RunKernel16 instead of calling it.
        if (useSimd)
            EmptyMmxState();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}

void PixmanSrc16(benchmark::State& state)
{
    Pictures16& pics = Pics16();
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, pics.pixSrc, nullptr, pics.pixDst, 0, 0, 0, 0, 0,
                                 0, Width, Height);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}

void PixmanFill16(benchmark::State& state)
{
    Pictures16& pics = Pics16();
    for (auto _ : state) {
        // The stride is in 32-bit words even at 16 bits per pixel: 1600 / 4 = 400. Passing the
        // width here would skip every other row.
        pixman_fill(reinterpret_cast<uint32_t*>(pics.dst.data()), Pitch16 / 4, 16, 0, 0, Width,
                    Height, 0x4210);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels);
}

// Pads to at least two digits and lets longer values grow: 2 gives "0x02" and 0x10002 gives
// "0x10002". The names that main looks up literally depend on this spelling.
std::string Hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%02x", v);
    return buf;
}

// One kernel setting to measure. The name is the suffix at registration and again the key when
// ratios are printed, so it must be unique within its list.
struct SlotCase {
    uint32_t mode;
    int level;
    std::string name;
};

// Derives the cases from the kernel table, so a newly filled slot is measured without further
// changes here. Empty slots are passed over, since there is nothing to call.
std::vector<SlotCase> SlotCases()
{
    std::vector<SlotCase> cases;
    for (int slot = 0; slot < KernelSlots; ++slot) {
        if (!Kernels32[slot])
            continue;
        // The slot's low four bits are the op and the rest is the variant: slot 0x12 is op 2,
        // variant 1. MakeMode puts them back together with a select.
        const uint32_t op = slot & 0xf, variant = static_cast<uint32_t>(slot) >> 4;
        // Variant 0 is measured under three selects, the other variants under 0x01 alone, which
        // keeps the number of runs down.
        std::vector<uint32_t> selects = {0x01};
        if (variant == 0)
            selects = {0x00, 0x01, 0x04};
        for (uint32_t select : selects) {
            const uint32_t mode = MakeMode(op, variant, select);
            cases.push_back({mode, 128, "mode=" + Hex(mode) + "/L=128"});
            // These three ops also get a second level of 384, above 256, in addition to the 128
            // used for all.
            if (op == OpBrightness || op == OpAlpha || op == OpRuleFade)
                cases.push_back({mode, 384, "mode=" + Hex(mode) + "/L=384"});
        }
    }
    return cases;
}

// Every filled 16-bit slot under selects 0x00 and 0x01 at L 16, and ops 1
// and 5 also at L 48.
std::vector<SlotCase> SlotCases16()
{
    std::vector<SlotCase> cases;
    for (int slot = 0; slot < KernelSlots; ++slot) {
        if (!Kernels16[slot])
            continue;
        const uint32_t op = slot & 0xf, variant = static_cast<uint32_t>(slot) >> 4;
        // Unlike in SlotCases, both selects apply to every variant here.
        for (uint32_t select : {0x00u, 0x01u}) {
            const uint32_t mode = MakeMode(op, variant, select);
            cases.push_back({mode, 16, "mode=" + Hex(mode) + "/L=16"});
            if (op == OpBrightness || op == OpRuleFade)
                cases.push_back({mode, 48, "mode=" + Hex(mode) + "/L=48"});
        }
    }
    return cases;
}

// The names are used both to register the fills and to look up their rates afterwards, so both
// loops in main go over this one table.
const struct {
    const char* name;
    Fill16Kind kind;
} Fills16[] = {{"fill", Fill16Kind::Fill},
               {"set-flag", Fill16Kind::SetFlag},
               {"clear-flag", Fill16Kind::ClearFlag}};

// The slots that draw most of every frame, also measured at an odd width.
const std::set<uint32_t> HotModes = {0x00, 0x02, 0x10000, 0x10002, 0x05};

// Collects pixels per second (and CPU time per iteration) by benchmark name:
// the iteration run, or the median when repetitions are asked for.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A failed run leaves no entry, and the printer then drops the comparisons that need
            // it.
            if (run.error_occurred)
                continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median")
                continue;
            // With repetitions the single runs are ignored and only the median row is stored;
            // without them the one iteration run is. Either way there is one value per name.
            if (!aggregate && run.repetitions > 1)
                continue;
            // The function name carries no aggregate suffix, so a median is filed under the same
            // key that main registered.
            const std::string name = run.run_name.function_name;
            auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end())
                rates[name] = rate->second.value;
            // The time is in the unit of the benchmark. It is really milliseconds only for the two
            // frame runs, which are registered with that unit; other entries are in the library's
            // default, nanoseconds.
            milliseconds[name] = run.GetAdjustedCPUTime();
        }
    }

    std::map<std::string, double> rates;
    std::map<std::string, double> milliseconds;
};

// Turns the collected rates into ratio lines and counts the targets. It keeps a reference to the
// reporter's map, so the reporter must outlive it.
class RatioPrinter {
public:
    explicit RatioPrinter(const RatioReporter& r) : rates_(r.rates) {}

    bool Has(const std::string& name) const { return rates_.count(name) != 0; }
    // Throws if the name is absent; callers ask Has first.
    double Rate(const std::string& name) const { return rates_.at(name); }

    void Target(const std::string& pair, const std::string& name, double value, double target)
    {
        // A pair and name already printed is neither printed nor counted again. main relies on
        // this where it asks for a comparison that Forms may have made already, such as
        // simd/memcpy for mode 0x00.
        if (!printed_.insert(pair + " " + name).second)
            return;
        // The full value is compared, not the printed one: 0.7996 against 0.8 shows as 0.800 and
        // still says MISSED.
        const bool met = value >= target;
        std::printf("RATIO %s %s %.3f target >= %.1f %s\n", pair.c_str(), name.c_str(), value,
                    target, met ? "met" : "MISSED");
        (met ? met_ : missed_)++;
    }

    // For information only: the line counts neither as met nor as missed.
    void MemoryBound(const std::string& pair, const std::string& name, double value)
    {
        std::printf("RATIO %s %s %.3f memory-bound\n", pair.c_str(), name.c_str(), value);
    }

    // A comparison without a stated target.
    void Plain(const std::string& pair, const std::string& name, double value)
    {
        std::printf("RATIO %s %s %.3f no target\n", pair.c_str(), name.c_str(), value);
    }

    // SIMD against plain, or against the reference once plain alone
    // reaches half of it.
    void Forms(const std::string& name, const std::string& simd, const std::string& plain,
               const std::string& refPair, const std::string& ref)
    {
        // Any of the three can be absent under a benchmark filter, and then nothing is printed.
        if (!Has(simd) || !Has(plain) || !Has(ref))
            return;
        const double ratio = Rate(simd) / Rate(plain);
        // With plain at 600, SIMD at 900 and the reference at 1000, plain passes half of the
        // reference, so SIMD is judged by 0.9 against 0.8. With plain at 400 it is judged by 900 /
        // 400 = 2.25 against 2.0. Without this switch, a case limited by memory speed could never
        // reach a factor of two.
        if (Rate(plain) >= 0.5 * Rate(ref)) {
            MemoryBound("simd/plain", name, ratio);
            Target(refPair, name, Rate(simd) / Rate(ref), 0.8);
        } else {
            Target("simd/plain", name, ratio, 2.0);
        }
    }

    // Compares one SIMD run with one reference. A target of 0 means that none is set, and the
    // ratio is printed without being counted.
    void Against(const std::string& pair, const std::string& name, const std::string& simd,
                 const std::string& ref, double target)
    {
        if (!Has(simd) || !Has(ref))
            return;
        if (target > 0)
            Target(pair, name, Rate(simd) / Rate(ref), target);
        else
            Plain(pair, name, Rate(simd) / Rate(ref));
    }

    void Totals() const { std::printf("TARGETS met=%d missed=%d\n", met_, missed_); }

private:
    const std::map<std::string, double>& rates_;
    std::set<std::string> printed_;
    int met_ = 0;
    int missed_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // Comes before the kernel tables are scanned and before any parameters are prepared; keep it
    // first.
    InitBlitter();
    benchmark::Initialize(&argc, argv);
    // A mistyped option ends the program with status 1 before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // The same list drives registration here and the ratio output below, so the two can't disagree
    // about names.
    const std::vector<SlotCase> cases = SlotCases();
    for (const SlotCase& c : cases) {
        benchmark::RegisterBenchmark(("plain/" + c.name).c_str(), Plain, c.mode, c.level, Width);
        benchmark::RegisterBenchmark(("simd/" + c.name).c_str(), Simd, c.mode, c.level, Width);
        // The narrower runs are limited to the frequent modes at level 128. An odd width leaves a
        // remainder for kernels that take pixels in groups, whose cost the even width would hide.
        if (HotModes.count(c.mode) && c.level == 128) {
            benchmark::RegisterBenchmark(("plain/" + c.name + "/w=799").c_str(), Plain, c.mode,
                                         c.level, Width - 1);
            benchmark::RegisterBenchmark(("simd/" + c.name + "/w=799").c_str(), Simd, c.mode,
                                         c.level, Width - 1);
        }
    }
    benchmark::RegisterBenchmark("ref/memcpy", Memcpy);
    benchmark::RegisterBenchmark("ref/memset", Memset);
    benchmark::RegisterBenchmark("plain/fill", Fill, false);
    benchmark::RegisterBenchmark("simd/fill", Fill, true);
    benchmark::RegisterBenchmark("ref/pixman-fill", PixmanFill);
    benchmark::RegisterBenchmark("ref/pixman-src", Pixman, PIXMAN_OP_SRC, false, MaskKind::None, 0);
    benchmark::RegisterBenchmark("ref/pixman-over", Pixman, PIXMAN_OP_OVER, false, MaskKind::None, 0);
    // The opaque source makes the solid mask the only weight, while the next registration combines
    // the mask with the source's own alpha.
    benchmark::RegisterBenchmark("ref/pixman-over-opaque-solid", Pixman, PIXMAN_OP_OVER, true,
                                 MaskKind::Solid, 128);
    benchmark::RegisterBenchmark("ref/pixman-over-solid", Pixman, PIXMAN_OP_OVER, false,
                                 MaskKind::Solid, 128);
    benchmark::RegisterBenchmark("ref/pixman-src-solid", Pixman, PIXMAN_OP_SRC, false,
                                 MaskKind::Solid, 128);
    benchmark::RegisterBenchmark("ref/pixman-add", Pixman, PIXMAN_OP_ADD, false, MaskKind::None, 0);
    benchmark::RegisterBenchmark("ref/pixman-over-a8", Pixman, PIXMAN_OP_OVER, true, MaskKind::Rule,
                                 0);
    // The millisecond unit is more than display: the FRAME line prints these stored times as they
    // are.
    benchmark::RegisterBenchmark("plain/frame", Frame, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("simd/frame", Frame, true)->Unit(benchmark::kMillisecond);

    const std::vector<SlotCase> cases16 = SlotCases16();
    for (const SlotCase& c : cases16) {
        benchmark::RegisterBenchmark(("B16_plain/" + c.name).c_str(), Kernel16, false, c.mode,
                                     c.level);
        benchmark::RegisterBenchmark(("B16_simd/" + c.name).c_str(), Kernel16, true, c.mode,
                                     c.level);
    }
    for (const auto& f : Fills16) {
        benchmark::RegisterBenchmark((std::string("B16_plain/") + f.name).c_str(), Fill16, f.kind,
                                     false);
        benchmark::RegisterBenchmark((std::string("B16_simd/") + f.name).c_str(), Fill16, f.kind,
                                     true);
    }
    benchmark::RegisterBenchmark("B16_ref/memcpy", Memcpy16);
    benchmark::RegisterBenchmark("B16_ref/pixman-src", PixmanSrc16);
    benchmark::RegisterBenchmark("B16_ref/pixman-fill", PixmanFill16);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::fflush(stdout);
    std::printf("\n");
    RatioPrinter out(reporter);
    // Here each slot gets its SIMD ratio, or its ratio to memcpy where plain is already near it.
    for (const SlotCase& c : cases) {
        out.Forms(c.name, "simd/" + c.name, "plain/" + c.name, "simd/memcpy", "ref/memcpy");
        if (HotModes.count(c.mode) && c.level == 128) {
            const std::string odd = c.name + "/w=799";
            out.Forms(odd, "simd/" + odd, "plain/" + odd, "simd/memcpy", "ref/memcpy");
        }
    }
    // Asked for explicitly because Forms sets a memcpy target only when plain reaches half of
    // memcpy. If it did, this repeat is dropped.
    out.Against("simd/memcpy", "mode=0x00/L=128", "simd/mode=0x00/L=128", "ref/memcpy", 0.8);
    out.Against("simd/pixman-over-opaque-solid", "mode=0x02/L=128", "simd/mode=0x02/L=128",
                "ref/pixman-over-opaque-solid", 1.0);
    out.Against("simd/pixman-over-solid", "mode=0x10002/L=128", "simd/mode=0x10002/L=128",
                "ref/pixman-over-solid", 0.8);
    out.Against("simd/pixman-over", "mode=0x10000/L=128", "simd/mode=0x10000/L=128",
                "ref/pixman-over", 0.8);
    // The closing 0 marks a comparison that is reported without a target, as in the pixman lines
    // below that end the same way.
    out.Against("simd/pixman-src", "mode=0x00/L=128", "simd/mode=0x00/L=128", "ref/pixman-src", 0);
    out.Against("simd/pixman-src-solid", "mode=0x01/L=128", "simd/mode=0x01/L=128",
                "ref/pixman-src-solid", 0);
    out.Against("simd/pixman-add", "mode=0x03/L=128", "simd/mode=0x03/L=128", "ref/pixman-add", 0);
    out.Against("simd/pixman-over-a8", "mode=0x05/L=128", "simd/mode=0x05/L=128",
                "ref/pixman-over-a8", 0);
    out.Forms("fill", "simd/fill", "plain/fill", "simd/memset", "ref/memset");
    // Judges the fill against memset even when Forms chose the plain comparison, and is dropped as
    // a repeat otherwise.
    out.Against("simd/memset", "fill", "simd/fill", "ref/memset", 0.8);
    out.Against("simd/pixman-fill", "fill", "simd/fill", "ref/pixman-fill", 0);
    if (out.Has("plain/frame") && out.Has("simd/frame")) {
        out.Plain("simd/plain", "frame", out.Rate("simd/frame") / out.Rate("plain/frame"));
        std::printf("FRAME plain %.3f ms simd %.3f ms\n", reporter.milliseconds["plain/frame"],
                    reporter.milliseconds["simd/frame"]);
    }
    // The B16/ prefix keeps these names apart from the 32-bit ones; the pair label is the same,
    // and without the prefix equal names would be taken for repeats.
    for (const SlotCase& c : cases16)
        out.Forms("B16/" + c.name, "B16_simd/" + c.name, "B16_plain/" + c.name, "simd/memcpy",
                  "B16_ref/memcpy");
    for (const auto& f : Fills16) {
        const std::string name = f.name;
        out.Forms("B16/" + name, "B16_simd/" + name, "B16_plain/" + name, "simd/memcpy",
                  "B16_ref/memcpy");
    }
    out.Against("simd/pixman-src", "B16/mode=0x00/L=16", "B16_simd/mode=0x00/L=16",
                "B16_ref/pixman-src", 0);
    out.Against("simd/pixman-fill", "B16/fill", "B16_simd/fill", "B16_ref/pixman-fill", 0);
    out.Totals();
    return 0;
}
