// Kernel choice, preparation of the block and the OpAlpha shortcut.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel_run.hpp"
#include "oracle.hpp"

using namespace blendtest;

namespace {

// One recorded kernel call. The defaulted comparison lets a test check all arguments at once. The
// parameter block is not recorded.
struct Call {
    // RecordEmpty enters itself with 2, so its place among the kernel calls can be checked too.
    int table;  // 0 plain, 1 SIMD
    void* dst;
    const void* src;
    const void* mask;
    int width, dstPitch, srcPitch, maskPitch, height;
    bool operator==(const Call&) const = default;
};

// Global because the recorders are plain functions with no object to write to. SetUp clears it,
// and tests with several runs clear it again between them.
std::vector<Call> calls;
int emptied = 0;

// Each value of Table makes a separate function with the kernel signature, so the log shows which
// table the dispatcher took the call from.
template <int Table>
void Record(void* dst, const void* src, const void* mask, int width, const BltParams*,
            int dstPitch, int srcPitch, int maskPitch, int height)
{
    calls.push_back({Table, dst, src, mask, width, dstPitch, srcPitch, maskPitch, height});
}

// Stands in for the routine that empties the MMX state. It writes to the same log as the kernels,
// so a call made before the kernel would show up in the wrong place.
void RecordEmpty()
{
    calls.push_back({2, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0});
    ++emptied;
}

// Puts the same kernel in every slot, so the log tells the table but not the slot. Tests that care
// about a slot empty it in a copy.
KernelTable Filled(BlendKernel k)
{
    KernelTable t;
    t.fill(k);
    return t;
}

const KernelTable PlainRecorder = Filled(&Record<0>);
const KernelTable SimdRecorder = Filled(&Record<1>);

class Dispatch : public testing::Test {
protected:
    // Blend() is shared by the whole program and some tests switch useMmx, so it is reset before
    // each test and again afterwards for those that follow.
    void SetUp() override
    {
        calls.clear();
        emptied = 0;
        Blend().Reset();
    }
    void TearDown() override { Blend().Reset(); }

    // Distinct fake addresses; the recorders never touch them.
    alignas(16) uint8_t dstMem[64] = {};
    alignas(16) uint8_t srcMem[64] = {};
    alignas(16) uint8_t maskMem[64] = {};
};

// The expected calls for one width: which table, and how many columns it draws. The start of each
// call follows from the widths before it.
struct SplitCase {
    int width;
    bool useSimd;
    std::vector<std::pair<int, int>> tableAndWidth;  // in call order
};

// With SIMD on, the even part goes to the SIMD kernel and a last odd column to the plain one.
// Width 7 gives 6 + 1 columns, width 1 has no SIMD call at all, and with SIMD off the plain kernel
// takes all 7.
TEST_F(Dispatch, SplitsAnOddWidthBetweenTheForms)
{
    const SplitCase cases[] = {
        {1, true, {{0, 1}}},
        {2, true, {{1, 2}}},
        {7, true, {{1, 6}, {0, 1}}},
        {7, false, {{0, 7}}},
        {8, true, {{1, 8}}},
    };
    const BltParams params = Block32(MakeMode(OpRuleFade, 0, 0), 100);
    for (const SplitCase& c : cases) {
        calls.clear();
        // The three pitches all differ, so a swapped pair would be noticed. They must reach both
        // calls unchanged, as a split by columns does not alter the distance between rows.
        EXPECT_EQ(RunKernel32(PlainRecorder, SimdRecorder, c.useSimd, params, dstMem, srcMem,
                              maskMem, c.width, -3200, 3200, 640, 3),
                  BlitOutcome::Drawn);
        // Has to stop the test on a mismatch, because the loop below uses the index of calls to
        // read tableAndWidth.
        ASSERT_EQ(calls.size(), c.tableAndWidth.size()) << "width " << c.width;
        int column = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            const Call& k = calls[i];
            EXPECT_EQ(k.table, c.tableAndWidth[i].first);
            EXPECT_EQ(k.width, c.tableAndWidth[i].second);
            // All three pointers advance by 4 bytes per column, the mask included: for width 7 the
            // plain call starts 24 bytes in.
            EXPECT_EQ(k.dst, dstMem + 4 * column);
            EXPECT_EQ(k.src, srcMem + 4 * column);
            EXPECT_EQ(k.mask, maskMem + 4 * column);
            EXPECT_EQ(k.dstPitch, -3200);
            EXPECT_EQ(k.srcPitch, 3200);
            EXPECT_EQ(k.maskPitch, 640);
            EXPECT_EQ(k.height, 3);
            column += k.width;
        }
    }
}

TEST_F(Dispatch, EmptySimdSlotFallsBackToPlain)
{
    KernelTable simd = SimdRecorder;
    // OpAdd with a second argument of 1 selects slot 0x13, so this empties exactly the slot that
    // the call below looks up.
    simd[0x13] = nullptr;
    const BltParams params = Block32(MakeMode(OpAdd, 1, 0), 100);
    EXPECT_EQ(RunKernel32(PlainRecorder, simd, true, params, dstMem, srcMem, nullptr, 7, 28, 28,
                          0, 2),
              BlitOutcome::Drawn);
    // One call for all 7 columns: when the SIMD slot is empty the width is not split, and the
    // plain kernel draws everything.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (Call{0, dstMem, srcMem, nullptr, 7, 28, 28, 0, 2}));
}

// Unlike the 32-bit path there is no split: the SIMD kernel gets all 7 columns, odd one included,
// and the state is emptied once after it. The plain form needs no emptying, so its log holds a
// single call.
TEST_F(Dispatch, SixteenBitRunsTheWholeWidthThenEmptiesTheState)
{
    const BltParams params = PrepareParams16(nullptr);
    EXPECT_EQ(RunKernel16(PlainRecorder, SimdRecorder, true, RecordEmpty, params, dstMem, srcMem,
                          nullptr, 7, 14, 14, 0, 2),
              BlitOutcome::Drawn);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Call{1, dstMem, srcMem, nullptr, 7, 14, 14, 0, 2}));
    EXPECT_EQ(calls[1].table, 2);

    calls.clear();
    EXPECT_EQ(RunKernel16(PlainRecorder, SimdRecorder, false, RecordEmpty, params, dstMem, srcMem,
                          nullptr, 7, 14, 14, 0, 2),
              BlitOutcome::Drawn);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].table, 0);

    // No fallback from an empty 16-bit SIMD slot, and no rule image means
    // no rule transition.
    KernelTable simd = SimdRecorder;
    // The plain table still has a kernel in slot 0, so NoKernel shows that it is not used as a
    // substitute.
    simd[0] = nullptr;
    calls.clear();
    EXPECT_EQ(RunKernel16(PlainRecorder, simd, true, RecordEmpty, params, dstMem, srcMem, nullptr,
                          7, 14, 14, 0, 2),
              BlitOutcome::NoKernel);
    const BltParams rule = PrepareParams16(&params);
    BltParams cut = rule;
    // The recorder tables have a kernel in every slot, so the refusal can only come from the null
    // mask.
    cut.mode = OpRuleCut;
    EXPECT_EQ(RunKernel16(PlainRecorder, SimdRecorder, true, RecordEmpty, cut, dstMem, srcMem,
                          nullptr, 7, 14, 14, 0, 2),
              BlitOutcome::NoKernel);
    // Covers both refused runs above: neither a kernel nor the emptying routine may be called.
    EXPECT_TRUE(calls.empty());
    // The real 16-bit tables draw ops 0-13 and leave 14 and 15 empty.
    EXPECT_EQ(RunKernel16(params, dstMem, srcMem, nullptr, 2, 4, 4, 0, 1), BlitOutcome::Drawn);
    BltParams none = params;
    // Low digit 14, one of the ops without a 16-bit kernel.
    none.mode = 0x3e;
    EXPECT_EQ(RunKernel16(none, dstMem, srcMem, nullptr, 2, 4, 4, 0, 1), BlitOutcome::NoKernel);
}

TEST_F(Dispatch, EmptyRectangleCallsNothing)
{
    const BltParams params = Block32(0, 0);
    // Zero width, zero height and a negative width. A negative count must be caught before a
    // kernel sees it, as it would not work as a loop bound.
    for (auto [w, h] : {std::pair{0, 3}, {3, 0}, {-1, 2}}) {
        EXPECT_EQ(RunKernel32(PlainRecorder, SimdRecorder, true, params, dstMem, srcMem, nullptr,
                              w, 0, 0, 0, h),
                  BlitOutcome::Skipped);
        EXPECT_EQ(RunKernel16(PlainRecorder, SimdRecorder, true, RecordEmpty, params, dstMem,
                              srcMem, nullptr, w, 0, 0, 0, h),
                  BlitOutcome::Skipped);
    }
    // The 16-bit path must not empty the state either when nothing was drawn, since RecordEmpty
    // would have left an entry.
    EXPECT_TRUE(calls.empty());
    // An empty slot stays an error even for an empty rectangle.
    EXPECT_EQ(RunKernel32(Block32(OpRuleCut, 0), dstMem, srcMem, maskMem, 0, 0, 0, 0, 1),
              BlitOutcome::NoKernel);
}

// A lookup for single pixels must give the plain form whatever useMmx says, because the 32-bit
// SIMD kernels leave an odd last pixel undrawn and a width of 1 would draw nothing.
TEST_F(Dispatch, PixelKernelsAlwaysUsePlainTables)
{
    for (int useMmx : {0, 1}) {
        Blend().useMmx = useMmx;
        // The select bits above the low byte play no part in the lookup: 0x10002 gives slot 2.
        EXPECT_EQ(PixelKernel32(0x10002), Kernels32[2]);
        EXPECT_EQ(PixelKernel32(0x33), Kernels32[0x33]);
        EXPECT_EQ(PixelKernel32(0x06), nullptr);
        EXPECT_EQ(PixelKernel32(0x42), nullptr);
        EXPECT_EQ(PixelKernel16(0xff), nullptr);
        EXPECT_EQ(PixelKernel16(0x00), Kernels16[0]);
    }
}

// Checked with SIMD on and off, since an empty SIMD slot leads on to the plain table, which must
// be empty there as well.
TEST_F(Dispatch, SlotsWithoutThirtyTwoBitKernelsDrawNothing)
{
    for (int useMmx : {0, 1}) {
        Blend().useMmx = useMmx;
        for (uint32_t mode : {0x06u, 0x0eu, 0x0fu, 0x42u, 0xf0u, 0x37u, 0x2cu}) {
            // A mask is supplied so that NoKernel cannot be put down to a missing rule image. The
            // fill pattern in dst shows any write.
            std::vector<uint32_t> dst(8, 0xa5a5a5a5u), src(8, 0x12345678u), mask(8, 0x80u);
            EXPECT_EQ(RunKernel32(Block32(mode, 128), dst.data(), src.data(), mask.data(), 4, 16,
                                  16, 16, 2),
                      BlitOutcome::NoKernel)
                << std::hex << mode;
            EXPECT_EQ(dst, std::vector<uint32_t>(8, 0xa5a5a5a5u));
        }
    }
}

// A kernel for this op would read through the null mask, so the call must be refused before one
// runs.
TEST_F(Dispatch, RuleFadeWithoutRuleImageDrawsNothing)
{
    std::vector<uint32_t> dst(4, 7), src(4, 9);
    EXPECT_EQ(RunKernel32(Block32(OpRuleFade, 300), dst.data(), src.data(), nullptr, 4, 16, 16,
                          0, 1),
              BlitOutcome::NoKernel);
    EXPECT_EQ(dst, std::vector<uint32_t>(4, 7));
}

// ---- Preparation ----

TEST(Prepare, NullBlockIsAPlainCopy)
{
    // A null block stands for mode 0 with a colour of all ones, a value that changes nothing when
    // combined by AND. The 16-bit colour is 0x8000 instead.
    const BltParams p32 = PrepareParams32(nullptr);
    EXPECT_EQ(p32.mode, 0u);
    EXPECT_EQ(p32.color, 0xffffffffu);
    const BltParams p16 = PrepareParams16(nullptr);
    EXPECT_EQ(p16.mode, 0u);
    EXPECT_EQ(p16.maskInvert, 0u);
    EXPECT_EQ(p16.color, 0x8000u);
}

TEST(Prepare, RuleInversionByDepth)
{
    // The value 0x1234 is a marker: it shows whether preparation wrote to maskInvert. The 16-bit
    // form replaces it by 64 one bits, the 32-bit form passes it on. Both drop the InvertRule bit
    // from the mode, so it cannot disturb the choice of kernel.
    BltParams in;
    in.mode = OpRuleFade | InvertRule;
    in.level = 20;
    in.maskInvert = 0x1234;
    const BltParams p16 = PrepareParams16(&in);
    EXPECT_EQ(p16.maskInvert, ~uint64_t{0});
    EXPECT_EQ(p16.mode, uint32_t{OpRuleFade});
    const BltParams p32 = PrepareParams32(&in);
    EXPECT_EQ(p32.maskInvert, 0x1234u);  // 32-bit kernels never read it
    EXPECT_EQ(p32.mode, uint32_t{OpRuleFade});
    // The caller's block is untouched.
    EXPECT_EQ(in.mode, OpRuleFade | InvertRule);
    EXPECT_EQ(in.maskInvert, 0x1234u);
}

// The colour counts only for select 0x04 or 0x05, and then its top byte is forced to ff:
// 0x000f0f0f becomes 0xff0f0f0f. Otherwise it becomes all ones. The select is judged as a whole,
// since 0x14 contains bit 0x04 and still loses the colour; 0x06 keeps it because InvertRule does
// not count.
TEST(Prepare, ColourKeepsItsBytesOnlyUnderTheColourMask)
{
    struct Case {
        uint32_t select;
        uint32_t color;
    } const cases[] = {{0x00, 0xffffffff}, {0x01, 0xffffffff}, {0x04, 0xff0f0f0f},
                       {0x05, 0xff0f0f0f}, {0x14, 0xffffffff}, {0x11, 0xffffffff},
                       // 0x06 is InvertRule and the colour mask
                       {0x06, 0xff0f0f0f}};
    for (const Case& c : cases) {
        BltParams in;
        in.mode = MakeMode(OpCopy, 0, c.select);
        in.color = 0x000f0f0f;
        EXPECT_EQ(PrepareParams32(&in).color, c.color) << "select " << c.select;
    }
}

TEST(Prepare, OddSelectsDrawAsNoSelectInBothForms)
{
    // Two pixels, because the SIMD kernels draw only an even number of columns.
    Pixels px(2, 1);
    px.src = {Pixel(255, 255, 255, 128), Pixel(200, 100, 50, 77)};
    px.dst = {Pixel(0, 0, 0, 0), Pixel(9, 9, 9, 9)};
    for (const KernelTable* table : {&Kernels32, &Kernels32Mmx}) {
        for (uint32_t op : Ops32) {
            // Both runs start from the same destination, so a difference can come only from the
            // select.
            Pixels odd = px, none = px;
            BltParams in;
            in.mode = MakeMode(op, 0, 0x11);
            in.level = 200;
            // The colour would darken the source if select 0x11 were taken for a colour mask,
            // which makes that mistake visible.
            in.color = 0x0f0f0f;
            RunSlot(*table, PrepareParams32(&in), odd);
            in.mode = MakeMode(op, 0, 0x00);
            RunSlot(*table, PrepareParams32(&in), none);
            EXPECT_EQ(odd.dst, none.dst) << "op " << op;
        }
    }
}

TEST(Prepare, LevelsAreClampedToTheOpsRange)
{
    // For OpAlpha in 32 bits the range is 0 to 512: 600 is cut to 512, -5 is raised to 0, and 300
    // passes unchanged.
    const int16_t levels[][2] = {{600, 512}, {-5, 0}, {300, 300}};
    for (auto [given, clamped] : levels) {
        BltParams in;
        // Without this flag OpAlpha is skipped at level 0 and becomes a copy at 256, as the
        // shortcut tests below show.
        in.mode = MakeMode(OpAlpha, 0, 0) | NoAlphaShortcut;
        in.level = given;
        EXPECT_EQ(PrepareParams32(&in).level, clamped);
    }
    BltParams add;
    add.mode = OpAdd;
    add.level = 300;
    // The upper bound depends on op and depth: for OpAdd 300 becomes 256 in 32 bits but 32 in 16
    // bits, and OpBrightness in 16 bits allows 64.
    EXPECT_EQ(PrepareParams32(&add).level, 256);
    add.level = 300;
    EXPECT_EQ(PrepareParams16(&add).level, 32);
    add.mode = OpBrightness;
    EXPECT_EQ(PrepareParams16(&add).level, 64);

    // The drawn pixels of an out-of-range level equal those of the bound.
    for (const KernelTable* table : {&Kernels32, &Kernels32Mmx}) {
        for (auto [given, bound] : {std::pair<int16_t, int16_t>{600, 512}, {-5, 0}}) {
            Pixels a(2, 1), b(2, 1);
            a.src = b.src = {Pixel(10, 200, 90, 30), Pixel(250, 1, 128, 200)};
            a.dst = b.dst = {Pixel(99, 98, 97, 0), Pixel(3, 4, 5, 6)};
            BltParams in;
            in.mode = MakeMode(OpAlpha, 0, 0x01) | NoAlphaShortcut;
            in.level = given;
            RunSlot(*table, PrepareParams32(&in), a);
            // The second run is given the bound itself, so equal pixels mean that the kernel saw
            // the same level both times.
            in.level = bound;
            RunSlot(*table, PrepareParams32(&in), b);
            EXPECT_EQ(a.dst, b.dst);
        }
    }
}

// ---- The OpAlpha shortcut ----

TEST_F(Dispatch, AlphaAtLevelZeroDrawsNothing)
{
    std::vector<uint32_t> dst(2, Pixel(5, 6, 7, 0)), src(2, Pixel(200, 201, 202, 77));
    BltParams in;
    in.mode = OpAlpha;
    EXPECT_EQ(RunKernel32(PrepareParams32(&in), dst.data(), src.data(), nullptr, 2, 8, 8, 0, 1),
              BlitOutcome::Skipped);
    EXPECT_EQ(dst, std::vector<uint32_t>(2, Pixel(5, 6, 7, 0)));
    in.mode |= NoAlphaShortcut;
    EXPECT_EQ(RunKernel32(PrepareParams32(&in), dst.data(), src.data(), nullptr, 2, 8, 8, 0, 1),
              BlitOutcome::Drawn);
    EXPECT_EQ(dst, std::vector<uint32_t>(2, Pixel(5, 6, 7, 77)));
}

// The results are one apart, so they tell which kernel ran: 126 from the copy, 127 from the alpha
// kernel. Both are about half of 255 for T 128, which shows that the copy kept select 0x01; a copy
// without it would give 255.
TEST_F(Dispatch, AlphaAtFullLevelRunsTheCopyWithItsSelect)
{
    // The expected values hold for the SIMD form, so it is switched on whatever the machine
    // reports. Width 2 leaves no odd column for the plain kernel.
    Blend().mmxAvailable = Blend().useMmx = 1;
    for (auto [mode, expected] : {std::pair{0x10002u, 126u}, {0x10002u | NoAlphaShortcut, 127u}}) {
        std::vector<uint32_t> dst(2, Pixel(0, 0, 0, 0)), src(2, Pixel(255, 255, 255, 128));
        BltParams in;
        in.mode = mode;
        in.level = 256;
        EXPECT_EQ(RunKernel32(PrepareParams32(&in), dst.data(), src.data(), nullptr, 2, 8, 8, 0, 1),
                  BlitOutcome::Drawn);
        EXPECT_EQ(dst[0] & 0xff, expected) << std::hex << mode;
        EXPECT_EQ(dst[1] & 0xff, expected) << std::hex << mode;
    }
}

} // namespace
