// Surface slots and the bitmap helpers around them. Every picture the game
// shows lives in a software Surface, so nothing fills a slot: start-up
// empties them and each activation walks them, finding them empty. The
// routines that made, refilled and copied hardware surfaces from bitmaps
// are not kept, having neither hardware surfaces nor callers here:
// surface_restore, CreateSurfaceFromDib, CreateSurfaceFromBmpFile,
// ReloadSurfaceFromDib, ReloadSurfaceFromBmpFile, CopyDib8ToSurface,
// CopyDib24ToSurface24, CopyDib24ToSurface32, CopyBitmapToSurface,
// BmpToBitmap and CreateDibSectionFromBmp. ParseBmpFile is packed_dib's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

constexpr int SurfaceSlotCount = 64;
constexpr int PaletteEntries = 256;
constexpr uint8_t PaletteNoCollapse = 0x40;

struct PaletteEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// kind: 0 free, 1 a file on disk, 2 an archive member, 3 a DIB in memory.
struct SurfaceSlot {
    int kind = 0;
    void* surface = nullptr; // opaque surface handle
};

struct SurfaceSlotState {
    std::array<SurfaceSlot, SurfaceSlotCount> slots{};
    // Whether a slot's surface was lost, and its restore. Unset: nothing is
    // ever lost.
    std::function<bool(void* surface)> isLost;
    std::function<void(SurfaceSlot& slot)> restore;

    void Reset() { *this = SurfaceSlotState(); }
};
SurfaceSlotState& SurfaceSlots();

// Kind and surface of every slot to 0 (the hooks stay).
void ResetSurfaceSlots();
// Restores every slot holding a surface that is lost; the number restored.
int RestoreLostSurfaces();

// The pixel rows of a packed DIB or of a BMP file image (one starting "BM"):
// after the file header, the info header and the colour table. Null when the
// picture is not a valid DIB or its table or rows run past size.
const uint8_t* DibBits(const void* dibOrFile, size_t size);

// out[i] = the colour-table entry i as red, green, blue for i from first to
// first + count - 1, as far as the table and out reach; then the flags of
// every entry: PaletteNoCollapse for 0 to 9 and 246 to 255, else 0. False,
// writing nothing, for a picture that is not a valid DIB.
bool MakePaletteFromBmpFile(const void* file, size_t size, PaletteEntry (&out)[PaletteEntries],
                            int first, int count);
bool MakePaletteFromDib(const void* dib, size_t size, PaletteEntry (&out)[PaletteEntries],
                        int first, int count);
