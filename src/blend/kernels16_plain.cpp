// The plain 16-bit kernels: one pixel at a time through the tables, or,
// for copy, XOR and AND without a select, pixel pairs as 32-bit words.
#include "blend/kernels16.hpp"

namespace {

using namespace blend16;

// These ops treat each bit on its own, with no carry between neighbours, so two pixels can share
// one word.
constexpr bool PairOp(uint32_t op) { return op == OpCopy || op == OpXor || op == OpAnd; }

// Two pixels at once; bit 15 of each half by the variant.
template <uint32_t Op, uint32_t Variant>
inline uint32_t PairResult(const Call16& c, uint32_t s, uint32_t d)
{
    uint32_t col;
    // Each branch leaves the source's bit 15 in both halves of col for the variant step. The AND
    // mask keeps it because Call16 sets bit 15 of color, and XOR puts it back because s ^ d would
    // mix the two flags.
    if constexpr (Op == OpCopy)
        col = s;
    else if constexpr (Op == OpAnd)
        col = s & (uint32_t{c.color} * 0x10001u);
    else
        col = ((s ^ d) & 0x7fff7fffu) | (s & 0x80008000u);
    if constexpr (Variant == FlagFromSource)
        return col;
    else if constexpr (Variant == FlagClear)
        return col & 0x7fff7fffu;
    else if constexpr (Variant == FlagSet)
        return col | 0x80008000u;
    else
        return (col & 0x7fff7fffu) | (~d & 0x80008000u);
}

template <uint32_t Op, uint32_t Variant>
void PairRow(const Call16& c, uint8_t* dst, const uint8_t* src, int width)
{
    // Here the written pixel equals the source pixel, so the row is a plain byte copy. memmove
    // allows the two rows to overlap, and Run has already ruled out a width below 1, which would
    // wrap in size_t.
    if constexpr (Op == OpCopy && Variant == FlagFromSource) {
        std::memmove(dst, src, size_t(width) * 2);
    } else {
        int x = 0;
        for (; x + 2 <= width; x += 2) {
            // The destination is loaded only when XOR or FlagInvertDest uses it; otherwise d stays
            // 0 and has no effect on the result.
            uint32_t s, d = 0;
            std::memcpy(&s, src + 2 * x, 4);
            if constexpr (Op == OpXor || Variant == FlagInvertDest)
                std::memcpy(&d, dst + 2 * x, 4);
            const uint32_t out = PairResult<Op, Variant>(c, s, d);
            std::memcpy(dst + 2 * x, &out, 4);
        }
        // x is now width or width - 1, so at most one pixel is left. Pair ops never read a rule
        // pixel, hence the null.
        PixelSteps<Op, Variant>(c, dst, src, nullptr, x, width);
    }
}

template <uint32_t Op, uint32_t Variant>
struct PlainKernel16 {
    static void Run(void* dst, const void* src, const void* mask, int width,
                    const BltParams* params, int dstPitch, int srcPitch, int maskPitch, int height)
    {
        if (width < 1 || height < 1)
            return;
        const Call16 c(Op, *params);
        // With a select active each pixel may be skipped on its own, which a two-pixel store
        // cannot do.
        const bool pairs = PairOp(Op) && !c.skipFlagged && !c.skipKeyed;
        ForEachRow<Op>(dst, src, mask, dstPitch, srcPitch, maskPitch, height,
                       [&](uint8_t* d, const uint8_t* s, const uint8_t* m) {
                           // The compile-time test keeps PairRow from being built for other ops,
                           // which PairResult would treat as XOR.
                           if constexpr (PairOp(Op)) {
                               if (pairs) {
                                   PairRow<Op, Variant>(c, d, s, width);
                                   return;
                               }
                           }
                           PixelSteps<Op, Variant>(c, d, s, m, 0, width);
                       });
    }
};

} // namespace

// The table is filled at compile time, so it is ready before any dynamic initialisation. Ops 14
// and 15 stay null in each variant.
constinit const KernelTable Kernels16 = MakeTable16<PlainKernel16>();
