/*
 * Reads palettes and pixel pointers out of bitmap bytes, and keeps the shared table of surface
 * slots. The bitmap calls wrap the caller's memory in a span and let PackedDibView::Parse judge
 * it, so the pointer from DibBits refers to the caller's own buffer.
 */
#include "dxdraw/ddutl.hpp"

#include <algorithm>
#include <optional>
#include <span>

#include "dxdraw/packed_dib.hpp"

namespace {

std::span<const uint8_t> Bytes(const void* p, size_t size) {
    // A null pointer gives an empty span whatever size says, so the header test below reads
    // nothing.
    return {static_cast<const uint8_t*>(p), p ? size : 0};
}

bool HasFileHeader(std::span<const uint8_t> b) {
    return b.size() >= BmpFileHeaderBytes && b[0] == 'B' && b[1] == 'M';
}

std::optional<PackedDibView> ParseDibOrFile(std::span<const uint8_t> b) {
    if (HasFileHeader(b))
        b = b.subspan(BmpFileHeaderBytes);
    return PackedDibView::Parse(b);
}

bool MakePalette(std::optional<PackedDibView> view, PaletteEntry (&out)[PaletteEntries],
                 int first, int count) {
    if (!view)
        return false;
    // With first = -2 and count = 5 this copies entries 0 to 2. The sum is formed in 64 bits so
    // that a large count cannot overflow it.
    const int64_t begin = std::max(first, 0);
    const int64_t end = std::min<int64_t>({int64_t{first} + count, PaletteEntries,
                                           int64_t{view->tableEntries}});
    for (int64_t i = begin; i < end; ++i) {
        const RgbQuad q = view->Entry(static_cast<uint32_t>(i));
        out[i].red = q.red;
        out[i].green = q.green;
        out[i].blue = q.blue;
    }
    for (int i = 0; i < PaletteEntries; ++i)
        out[i].flags = i < 10 || i >= 246 ? PaletteNoCollapse : 0;
    return true;
}

} // namespace

SurfaceSlotState& SurfaceSlots() {
    static SurfaceSlotState state;
    return state;
}

void ResetSurfaceSlots() {
    for (SurfaceSlot& s : SurfaceSlots().slots)
        s = SurfaceSlot();
}

int RestoreLostSurfaces() {
    SurfaceSlotState& st = SurfaceSlots();
    int restored = 0;
    for (SurfaceSlot& s : st.slots) {
        // An unset isLost hook skips the slot before it is called, since an empty std::function
        // would throw.
        if (s.kind == 0 || !s.surface || !st.isLost || !st.isLost(s.surface))
            continue;
        if (st.restore) {
            st.restore(s);
            ++restored;
        }
    }
    return restored;
}

const uint8_t* DibBits(const void* dibOrFile, size_t size) {
    const auto view = ParseDibOrFile(Bytes(dibOrFile, size));
    return view ? view->pixels : nullptr;
}

bool MakePaletteFromBmpFile(const void* file, size_t size, PaletteEntry (&out)[PaletteEntries],
                            int first, int count) {
    const auto b = Bytes(file, size);
    // Unlike DibBits, this insists on the file header; a bare DIB is refused here.
    if (!HasFileHeader(b))
        return false;
    return MakePalette(PackedDibView::Parse(b.subspan(BmpFileHeaderBytes)), out, first, count);
}

bool MakePaletteFromDib(const void* dib, size_t size, PaletteEntry (&out)[PaletteEntries],
                        int first, int count) {
    return MakePalette(PackedDibView::Parse(Bytes(dib, size)), out, first, count);
}
