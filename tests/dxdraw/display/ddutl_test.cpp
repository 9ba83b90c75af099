/*
 * Checks the reading of bitmaps held in memory, as bare DIBs and as whole BMP files, and the
 * restoring of lost surfaces. MakeDib produces the input for the first group, with colours that
 * can be computed back from the entry number; the tests compare offsets, row sizes, the pointer to
 * the pixels and the palette entries, and cut buffers short to see refusals. The surface test
 * works on one shared slot table, which its fixture resets before and after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dxdraw/ddutl.hpp"
#include "dxdraw/packed_dib.hpp"

namespace {

// A packed DIB (or, withFile, a BMP file image) of width x height at bits,
// with `entries` colour-table entries (entry i: red i, green 255 - i,
// blue i ^ 0x55) and zero rows. clrUsed 0 lets the depth decide.
std::vector<uint8_t> MakeDib(int width, int height, int bits, uint32_t entries, uint32_t clrUsed,
                             bool withFile, uint32_t offBits = 0) {
    const size_t head = withFile ? BmpFileHeaderBytes : 0;
    const int64_t rows = DibRowBytes(bits, width) * (height < 0 ? -height : height);
    std::vector<uint8_t> b(head + InfoHeaderBytes + entries * 4 + static_cast<size_t>(rows));
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = static_cast<uint16_t>(bits);
    h.biClrUsed = clrUsed;
    WriteInfoHeader(b.data() + head, h);
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t* q = b.data() + head + InfoHeaderBytes + i * 4;
        q[0] = static_cast<uint8_t>(i ^ 0x55);
        q[1] = static_cast<uint8_t>(255 - i);
        q[2] = static_cast<uint8_t>(i);
    }
    if (withFile) {
        b[0] = 'B';
        b[1] = 'M';
        StoreLe32(b.data() + 2, static_cast<uint32_t>(b.size()));
        // By default the pixels follow the table; a nonzero offBits is written as given, even if
        // it points outside the buffer.
        StoreLe32(b.data() + 10, offBits ? offBits : static_cast<uint32_t>(head + InfoHeaderBytes + entries * 4));
    }
    return b;
}

TEST(ParseBmpFile, Outputs) {
    // Three pixels take 3 bits, 12 bits, 9 bytes or 3 bytes and pad to 4, 4, 12 and 4. Offset 9999
    // lies past the 74-byte file and is still reported unchanged, so callers can't take bitsOffset
    // as being inside the file. The negative height gives a positive image size.
    struct Row {
        int width, height, bits;
        uint32_t offBits;
        int64_t rowBytes, imageSize;
    } rows[] = {
        {3, 2, 1, 62, 4, 8},   {3, 2, 4, 118, 4, 8},   {3, 2, 24, 54, 12, 24},
        {3, -2, 24, 54, 12, 24}, {3, 5, 8, 9999, 4, 20},
    };
    for (const Row& r : rows) {
        const auto file = MakeDib(r.width, r.height, r.bits, 0, 0, true, r.offBits);
        const auto info = ParseBmpFile(file.data(), file.size());
        ASSERT_TRUE(info) << r.bits;
        EXPECT_EQ(info->bitsOffset, r.offBits);
        EXPECT_EQ(info->rowBytes, r.rowBytes) << r.bits;
        EXPECT_EQ(info->imageSize, r.imageSize) << r.height;
        EXPECT_EQ(info->header.biHeight, r.height);
    }
}

TEST(DibBits, TableSizes) {
    // With biClrUsed 0 the depth sets the table size, 2 to the power of bits up to 8 and none
    // above; at 8 bits the pixels start 1024 bytes after the header.
    struct Row {
        int bits;
        uint32_t entries;
    } rows[] = {{1, 2}, {4, 16}, {8, 256}, {16, 0}, {24, 0}, {32, 0}};
    for (bool withFile : {false, true}) {
        for (const Row& r : rows) {
            const auto dib = MakeDib(4, 3, r.bits, r.entries, 0, withFile);
            const size_t head = withFile ? BmpFileHeaderBytes : 0;
            EXPECT_EQ(DibBits(dib.data(), dib.size()),
                      dib.data() + head + InfoHeaderBytes + r.entries * 4)
                << r.bits << (withFile ? " file" : "");
            // The last row cut short, and the table cut short.
            EXPECT_EQ(DibBits(dib.data(), dib.size() - 1), nullptr) << r.bits;
            if (r.entries) {
                EXPECT_EQ(DibBits(dib.data(), head + InfoHeaderBytes + 4), nullptr);
            }
        }
    }
    // biClrUsed counts the table.
    const auto used = MakeDib(4, 3, 8, 5, 5, false);
    EXPECT_EQ(DibBits(used.data(), used.size()), used.data() + InfoHeaderBytes + 20);
    EXPECT_EQ(DibBits(nullptr, 100), nullptr);
    EXPECT_EQ(DibBits(used.data(), 10), nullptr);
}

// The guard sits right behind the array, so a write one entry too far shows up as a changed guard.
struct GuardedPalette {
    PaletteEntry out[PaletteEntries];
    PaletteEntry guard;
};

TEST(Palette, ChannelsFlagsAndBounds) {
    const auto dib = MakeDib(2, 2, 8, 256, 0, false);
    const auto file = MakeDib(2, 2, 4, 16, 0, true);
    const PaletteEntry mark{1, 2, 3, 0x7F};
    // Ranges are clipped to 0..255 and to the table, and entry i takes colour i, not i - first: -5
    // with count 10 writes 0..4, and 14 with count 10 writes only 14 and 15 from a 16-colour file.
    // A negative count writes no colours yet succeeds.
    struct Row {
        bool fromFile;
        int first, count;
        int writtenFrom, writtenTo; // entries that get colours
    } rows[] = {
        {false, 0, 256, 0, 256},  {false, 10, 5, 10, 15}, {false, 250, 20, 250, 256},
        {false, -5, 10, 0, 5},    {true, 0, 256, 0, 16},  {true, 14, 10, 14, 16},
        {false, 100, -3, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.first * 1000 + r.count);
        GuardedPalette p;
        for (auto& e : p.out)
            e = mark;
        p.guard = mark;
        ASSERT_TRUE(r.fromFile ? MakePaletteFromBmpFile(file.data(), file.size(), p.out, r.first, r.count)
                               : MakePaletteFromDib(dib.data(), dib.size(), p.out, r.first, r.count));
        EXPECT_EQ(p.guard, mark);
        for (int i = 0; i < PaletteEntries; ++i) {
            // Flags are set for all 256 entries, also those outside the range: 0x40 for 0..9 and
            // 246..255, 0 between. They replace the 0x7F of the mark, while its colours stay.
            const uint8_t flags = i < 10 || i > 245 ? 0x40 : 0;
            const bool written = i >= r.writtenFrom && i < r.writtenTo;
            const PaletteEntry want =
                written ? PaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                       static_cast<uint8_t>(i ^ 0x55), flags}
                        : PaletteEntry{1, 2, 3, flags};
            ASSERT_EQ(p.out[i], want) << i;
        }
    }
    PaletteEntry out[PaletteEntries];
    EXPECT_FALSE(MakePaletteFromBmpFile(dib.data(), dib.size(), out, 0, 1)); // no "BM"
    EXPECT_FALSE(MakePaletteFromDib(dib.data(), 60, out, 0, 1));
}

class SurfaceSlotTest : public testing::Test {
protected:
    void SetUp() override { SurfaceSlots().Reset(); }
    void TearDown() override { SurfaceSlots().Reset(); }
};

TEST_F(SurfaceSlotTest, ResetSlotsRestoreNothing) {
    int asked = 0, restored = 0;
    int handles[SurfaceSlotCount];
    auto& st = SurfaceSlots();
    // The callbacks capture locals by reference, so they must not run after this test body has
    // ended.
    st.isLost = [&](void*) {
        ++asked;
        return true;
    };
    st.restore = [&](SurfaceSlot&) { ++restored; };
    for (int i = 0; i < SurfaceSlotCount; ++i)
        st.slots[static_cast<size_t>(i)] = {1 + i % 3, &handles[i]};
    // Filled and lost, every slot is restored (the walk itself works).
    EXPECT_EQ(RestoreLostSurfaces(), SurfaceSlotCount);
    asked = restored = 0;
    ResetSurfaceSlots();
    EXPECT_EQ(RestoreLostSurfaces(), 0);
    // Reset slots don't even reach the lost check.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(restored, 0);
    for (const SurfaceSlot& s : st.slots)
        EXPECT_TRUE(s.kind == 0 && s.surface == nullptr);
}

} // namespace
