/*
 * Helpers for the drawing tests: kernel tables whose entries log their arguments instead of
 * drawing, and surfaces with direct pixel access. A test takes a table from RecordingTable, has it
 * called, and then reads Calls(). That log is shared and is not emptied here.
 */
#include "dxdraw_support.hpp"

namespace dxtest {
namespace {

// Table and slot are template arguments, so each entry is a plain function that knows its own
// place.
template <int Table, int Slot>
void Record(void* dst, const void* src, const void* mask, int width, const BltParams* params,
            int dstPitch, int srcPitch, int maskPitch, int height)
{
    // Copies the parameters, as the caller's struct may be gone when the log is read; params must
    // not be null.
    Calls().push_back(KernelCall{Table, Slot, dst, src, mask, width, *params, params, dstPitch,
                                 srcPitch, maskPitch, height});
}

template <int Table, size_t... I>
KernelTable AllRecorders(std::index_sequence<I...>)
{
    return KernelTable{&Record<Table, int(I)>...};
}

} // namespace

std::vector<KernelCall>& Calls()
{
    static std::vector<KernelCall> calls;
    return calls;
}

KernelTable RecordingTable(int table, const std::vector<int>& slots)
{
    KernelTable all = table == 0 ? AllRecorders<0>(std::make_index_sequence<64>())
                                 : AllRecorders<1>(std::make_index_sequence<64>());
    if (slots.empty())
        return all;
    // Slots not named stay null. Numbers must lie in 0 to 63.
    KernelTable some{};
    for (int s : slots)
        some[s] = all[s];
    return some;
}

SurfacePtr Adopt(Surface* s)
{
    // Gives the reference back through Release instead of deleting the surface.
    return SurfacePtr(s, [](Surface* p) {
        if (p)
            p->Release();
    });
}

SurfacePtr MakeSurface(int bits, int width, int height)
{
    SurfacePtr s = Adopt(CreateSurface(bits));
    EXPECT_EQ(s->Create(width, height), 1);
    return s;
}

uint32_t Pixel32(Surface& s, int x, int y)
{
    // memcpy avoids alignment and aliasing trouble; the coordinates are not checked here.
    uint32_t v;
    std::memcpy(&v, s.PixelAddress(x, y), 4);
    return v;
}

void SetPixel32(Surface& s, int x, int y, uint32_t v) { std::memcpy(s.PixelAddress(x, y), &v, 4); }

uint16_t Pixel16(Surface& s, int x, int y)
{
    uint16_t v;
    std::memcpy(&v, s.PixelAddress(x, y), 2);
    return v;
}

void SetPixel16(Surface& s, int x, int y, uint16_t v) { std::memcpy(s.PixelAddress(x, y), &v, 2); }

std::span<const uint8_t> AsSpan(const std::vector<uint8_t>& v) { return {v.data(), v.size()}; }

} // namespace dxtest
