/*
 * Builds the 16-bit blend tables at compile time: MakeRows fills one row per level from a
 * per-channel formula, and MakeSpread prepares colours for packed row indexing.
 */
#include "blend/tables16.hpp"

#include <algorithm>

#include "blend/blend.hpp"

namespace {

template <size_t Rows, typename Entry>
constexpr std::array<BlendRow16, Rows> MakeRows(Entry entry)
{
    std::array<BlendRow16, Rows> rows{};
    for (int k = 0; k < static_cast<int>(Rows); ++k)
        for (int s = 0; s < 32; ++s)
            for (int d = 0; d < 32; ++d)
                rows[k][s * 32 + d] = static_cast<uint8_t>(entry(k, s, d));
    return rows;
}

constexpr std::array<uint32_t, 32768> MakeSpread()
{
    // Five free bits above each channel let a source shifted left by 5 and a destination be ORed
    // without overlapping.
    std::array<uint32_t, 32768> t{};
    for (uint32_t i = 0; i < t.size(); ++i)
        t[i] = (i & 0x7c00u) << 10 | (i & 0x03e0u) << 5 | (i & 0x001fu);
    return t;
}

} // namespace

constexpr std::array<BlendRow16, 33> AlphaTable =
    MakeRows<33>([](int k, int s, int d) { return (k * s + (32 - k) * d) >> 5; });

// At k = 48 and s = 20 the result is (496 + 320) >> 5 = 25 for every d.
constexpr std::array<BlendRow16, 65> AddTable = MakeRows<65>([](int k, int s, int d) {
    return k <= 32 ? std::min(31, d + ((s * k) >> 5)) : (31 * (k - 32) + s * (64 - k)) >> 5;
});

constexpr std::array<BlendRow16, 33> SubTable =
    MakeRows<33>([](int k, int s, int d) { return std::max(0, d - ((s * k + 31) >> 5)); });

constexpr std::array<uint32_t, 32768> SpreadTable = MakeSpread();

// The tables are built by the compiler; kept for the start-up order.
void BuildBlendTables() {}
