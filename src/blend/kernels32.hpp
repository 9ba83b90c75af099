// How the two 32-bit kernel tables are laid out: ops 0-5 and 10 with one
// kernel per variant, op 11 with one kernel for all four variants, the
// other slots empty. K<Op, Variant>::Run is a BlendKernel.
#pragma once

#include "blend/blend.hpp"

template <template <uint32_t, uint32_t> class K, uint32_t Variant>
constexpr void FillKernels32Variant(KernelTable& table)
{
    constexpr int base = static_cast<int>(Variant) * 16;
    table[base + OpCopy] = &K<OpCopy, Variant>::Run;
    table[base + OpBrightness] = &K<OpBrightness, Variant>::Run;
    table[base + OpAlpha] = &K<OpAlpha, Variant>::Run;
    table[base + OpAdd] = &K<OpAdd, Variant>::Run;
    table[base + OpSubtract] = &K<OpSubtract, Variant>::Run;
    table[base + OpRuleFade] = &K<OpRuleFade, Variant>::Run;
    table[base + OpXor] = &K<OpXor, Variant>::Run;
    // OpDestAlpha keeps dT whatever the slot.
    table[base + OpDestAlpha] = &K<OpDestAlpha, AlphaKeepDest>::Run;
}

template <template <uint32_t, uint32_t> class K>
constexpr KernelTable MakeKernels32Table()
{
    KernelTable table{};
    FillKernels32Variant<K, 0>(table);
    FillKernels32Variant<K, 1>(table);
    FillKernels32Variant<K, 2>(table);
    FillKernels32Variant<K, 3>(table);
    return table;
}
