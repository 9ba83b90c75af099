// The preparation and kernel choice that every blit and per-pixel drawing
// shares.
#include <cstddef>
#include <type_traits>

#include "blend/blend.hpp"
#include "blend/levels.hpp"

namespace {

// A select other than none, weighting, colour mask or both means none, so
// the two forms agree.
uint32_t CanonicalSelect(uint32_t mode)
{
    const uint32_t select = SelectOf(mode);
    if (select == SelectSourceFlag || select == SelectColorKey || select == SelectBoth)
        return mode;
    // Clearing all eight select bits leaves the kernel index and NoAlphaShortcut as they were.
    // Select 0x06 becomes 0x00, so its ColorKeyBit is gone too when PrepareParams32 tests for it.
    return mode & ~0xff0000u;
}

// Pointer plus a signed byte count.
template <typename T>
T* Advance(T* p, ptrdiff_t bytes)
{
    using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
    // A null mask has to stay null here, because ops without a rule image pass one and arithmetic
    // on a null pointer is undefined.
    return p ? reinterpret_cast<T*>(reinterpret_cast<Byte*>(p) + bytes) : p;
}

// The low four bits are the op in every variant, so index 0x25 (variant 2, op 5) needs a rule
// image just as 0x05 does.
bool NeedsRuleImage32(int index) { return (index & 0xf) == OpRuleFade; }
bool NeedsRuleImage16(int index)
{
    return (index & 0xf) == OpRuleFade || (index & 0xf) == OpRuleCut;
}

} // namespace

BltParams PrepareParams32(const BltParams* params)
{
    BltParams p = params ? *params : BltParams{};
    // InvertRule is bit 17 and lies inside the select field, so it must go first. With it left in,
    // select 0x01 would read as 0x03 and be reduced to none.
    p.mode = CanonicalSelect(p.mode & ~InvertRule);
    p.color |= 0xff000000u;
    // This tests the canonical mode, after unsupported selects were dropped. Without the colour
    // mask the value is all ones, so an AND with it changes nothing.
    if (!(p.mode & ColorKeyBit))
        p.color = 0xffffffffu;
    p.level = ClampLevel(p.level, MaxLevel32(OpOf(p.mode)));
    return p;
}

BltParams PrepareParams16(const BltParams* params)
{
    BltParams p = params ? *params : BltParams{};
    // The bit has to be read before the next line clears it. RuleWeight XORs this value into the
    // rule pixel and keeps five bits, so a rule value of 5 turns into 26.
    p.maskInvert = (p.mode & InvertRule) ? ~uint64_t{0} : 0;
    p.mode = CanonicalSelect(p.mode & ~InvertRule);
    // With bit 15 set, the AND value of OpAnd leaves the source's flag alone, which FlagFromSource
    // relies on.
    p.color |= 0x8000u;
    p.level = ClampLevel(p.level, MaxLevel16(OpOf(p.mode)));
    return p;
}

BlitOutcome RunKernel32(const KernelTable& plain, const KernelTable& simd, bool useSimd,
                        const BltParams& prepared, void* dst, const void* src,
                        const void* mask, int width, int dstPitch, int srcPitch,
                        int maskPitch, int height)
{
    int index = KernelIndex(prepared.mode);
    // The index can be as high as 255, since variants 4 to 15 also fit in the mode byte. The range
    // test therefore comes first and keeps the table reads in bounds.
    if (index >= KernelSlots || (!plain[index] && !(useSimd && simd[index])))
        return BlitOutcome::NoKernel;
    if (NeedsRuleImage32(index) && !mask)
        return BlitOutcome::NoKernel;
    // The whole index is compared, so only variant 0 takes the shortcut. Index 0x12 still runs its
    // own kernel at level 0 or 256.
    if (index == OpAlpha && !(prepared.mode & NoAlphaShortcut)) {
        if (prepared.level == 0)
            return BlitOutcome::Skipped;
        // Level 256 is a copy; the mode word (and so its select) stays.
        if (prepared.level == 256)
            index = OpCopy;
    }
    // Coming after the kernel checks, this lets an empty rectangle with an empty slot report
    // NoKernel rather than Skipped.
    if (width < 1 || height < 1)
        return BlitOutcome::Skipped;
    const BlendKernel simdKernel = useSimd ? simd[index] : nullptr;
    const BlendKernel plainKernel = plain[index];
    if (!simdKernel) {
        // Only the shortcut can lead here: the first check looked at the OpAlpha slot, and index
        // may since have moved to an empty OpCopy slot.
        if (!plainKernel)
            return BlitOutcome::NoKernel;
        plainKernel(dst, src, mask, width, &prepared, dstPitch, srcPitch, maskPitch, height);
        return BlitOutcome::Drawn;
    }
    // Width 7 gives 6 pixels for the SIMD kernel and one for the plain kernel. Width 1 gives 0,
    // and the SIMD kernel is not called because it needs at least 2.
    const int even = width & ~1;
    if (even > 0)
        simdKernel(dst, src, mask, even, &prepared, dstPitch, srcPitch, maskPitch, height);
    if ((width & 1) && plainKernel) {
        // Pixels are four bytes, so for width 7 the last column starts 24 bytes in. The mask moves
        // by the same amount, and the pitches stay as they are because they run from row to row.
        const ptrdiff_t skip = ptrdiff_t{4} * even;
        plainKernel(Advance(dst, skip), Advance(src, skip), Advance(mask, skip), 1, &prepared,
                    dstPitch, srcPitch, maskPitch, height);
    }
    return BlitOutcome::Drawn;
}

BlitOutcome RunKernel32(const BltParams& prepared, void* dst, const void* src,
                        const void* mask, int width, int dstPitch, int srcPitch,
                        int maskPitch, int height)
{
    return RunKernel32(Kernels32, Kernels32Mmx, UseMmx() != 0, prepared, dst, src, mask, width,
                       dstPitch, srcPitch, maskPitch, height);
}

BlitOutcome RunKernel16(const KernelTable& plain, const KernelTable& simd, bool useSimd,
                        void (*emptyState)(), const BltParams& prepared, void* dst,
                        const void* src, const void* mask, int width, int dstPitch,
                        int srcPitch, int maskPitch, int height)
{
    const int index = KernelIndex(prepared.mode);
    if (index >= KernelSlots)
        return BlitOutcome::NoKernel;
    // The 16-bit SIMD table has no fallback to the plain one.
    const BlendKernel kernel = useSimd ? simd[index] : plain[index];
    if (!kernel || (NeedsRuleImage16(index) && !mask))
        return BlitOutcome::NoKernel;
    if (width < 1 || height < 1)
        return BlitOutcome::Skipped;
    kernel(dst, src, mask, width, &prepared, dstPitch, srcPitch, maskPitch, height);
    // The early returns and the plain form never reach this call, so emptyState is not used when
    // useSimd is false.
    if (useSimd)
        emptyState();
    return BlitOutcome::Drawn;
}

BlitOutcome RunKernel16(const BltParams& prepared, void* dst, const void* src,
                        const void* mask, int width, int dstPitch, int srcPitch,
                        int maskPitch, int height)
{
    return RunKernel16(Kernels16, Kernels16Mmx, UseMmx() != 0, EmptyMmxState, prepared, dst, src,
                       mask, width, dstPitch, srcPitch, maskPitch, height);
}

// This is a lookup only. The level clamp, the OpAlpha shortcut and the rule image check are not
// applied, so a caller that needs them must do them before running the kernel.
BlendKernel PixelKernel32(uint32_t mode)
{
    const int index = KernelIndex(mode);
    return index < KernelSlots ? Kernels32[index] : nullptr;
}

BlendKernel PixelKernel16(uint32_t mode)
{
    const int index = KernelIndex(mode);
    return index < KernelSlots ? Kernels16[index] : nullptr;
}
