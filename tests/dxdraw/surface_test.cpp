/*
 * Checks surfaces from two sides. One set of tests runs operations and reads back pixels, layout
 * and dirty rectangles. The other swaps the kernel tables for recording ones, so a blit draws
 * nothing and instead leaves a list of the calls it would make, with their addresses, sizes,
 * pitches and prepared parameters. That list is shared, so tests clear it before the blits they
 * examine. The clipping table joins both sides by running its cases with recorded and then real
 * kernels.
 */
#include <gtest/gtest.h>

#include "dxdraw/rect_ops.hpp"
#include "dxdraw_support.hpp"

using namespace dxtest;

namespace {

class SurfaceTest : public DxDrawTest {};

TEST_F(SurfaceTest, LayoutBottomUpAndTopDown)
{
    auto up = MakeSurface(32, 3, 2);
    // A positive height stores rows bottom up: the stride is minus 3 x 4 bytes, and row 0 is the
    // last one in memory, 12 bytes in.
    EXPECT_EQ(up->GetStride(), -12);
    EXPECT_EQ(up->PixelAddress(0, 0), up->Pixels() + 12);
    // Row 1 is first in memory, so column 2 lies at 2 x 4 = 8.
    EXPECT_EQ(up->PixelAddress(2, 1), up->Pixels() + 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(up->Pixels()) % 64, 0u);
    for (size_t i = 0; i < up->PixelBytes(); ++i)
        ASSERT_EQ(up->Pixels()[i], 0);
    EXPECT_TRUE(up->Clip() == (Rect{0, 0, 3, 2}));
    EXPECT_TRUE(RectIsEmpty(up->Dirty()));

    auto down = MakeSurface(32, 3, -2);
    EXPECT_EQ(down->GetStride(), 12);
    EXPECT_EQ(down->PixelAddress(0, 0), down->Pixels());
    EXPECT_EQ(down->GetHeight(), -2);

    auto s16 = MakeSurface(16, 3, 2);
    // Three 16-bit pixels need 6 bytes, rounded up to a multiple of 4.
    EXPECT_EQ(s16->GetRowBytes(), 8);
    EXPECT_EQ(s16->GetStride(), -8);
}

TEST_F(SurfaceTest, RowBytesOfEveryDepth)
{
    // Rows round up to whole 32-bit words: 33 pixels of 1 bit need two words, 9 pixels of 4 bits
    // make 36 bits and also need two, and 3 pixels of 24 bits make 72 bits and need three.
    const struct {
        int bits, width, rowBytes;
    } cases[] = {{1, 33, 8}, {1, 1, 4}, {4, 3, 4}, {4, 9, 8}, {8, 5, 8}, {16, 3, 8}, {24, 3, 12}, {32, 3, 12}};
    for (const auto& c : cases) {
        Dib dib(c.bits);
        ASSERT_EQ(dib.Create(c.width, 2), 1) << c.bits;
        EXPECT_EQ(dib.GetRowBytes(), c.rowBytes) << c.bits << " x " << c.width;
        // Only depths up to 8 bits are indexed. The table has one entry per index, 2, 16 or 256.
        if (c.bits <= 8) {
            ASSERT_EQ(dib.ColorTable().size(), size_t{1} << c.bits);
            EXPECT_EQ(dib.ColorTable().back().red, 255);
        }
    }
}

TEST_F(SurfaceTest, CreateRefusesBadSizesAndDropsTheOldBlocks)
{
    // The limit of 16384 applies to the height's magnitude too, as -16385 shows. The last pair
    // keeps both sides within it and is still refused, so the area counts as well: 134,234,112
    // pixels.
    const struct {
        int w, h;
    } bad[] = {{0, 1}, {-1, 1}, {1, 0}, {16385, 1}, {1, 16385}, {1, -16385}, {16384, 8193}};
    for (const auto& c : bad) {
        SurfacePtr s = Adopt(CreateSurface(32));
        EXPECT_EQ(s->Create(c.w, c.h), 0) << c.w << "x" << c.h;
        EXPECT_FALSE(s->HasPixels());
        EXPECT_EQ(s->GetWidth(), 0);
        EXPECT_EQ(s->GetStride(), 0);
    }
    auto s = MakeSurface(32, 4, 4);
    SetPixel32(*s, 0, 0, 0x11223344);
    // A second Create on a live surface replaces its pixels with zeroed ones.
    ASSERT_EQ(s->Create(2, 2), 1);
    EXPECT_EQ(Pixel32(*s, 0, 0), 0u);
    // A failed Create also discards the previous picture, so callers cannot fall back on the old
    // contents.
    EXPECT_EQ(s->Create(0, 2), 0);
    EXPECT_FALSE(s->HasPixels());
    EXPECT_EQ(CreateSurface(24), nullptr);
}

TEST_F(SurfaceTest, SurfaceWithoutPixelsDoesNothing)
{
    SurfacePtr empty = Adopt(CreateSurface(32));
    auto full = MakeSurface(32, 4, 4);
    // An empty surface makes the blit fail as source and as target alike, while fills and
    // stretches on it simply return.
    EXPECT_EQ(full->Blt(0, 0, empty.get(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(empty->Blt(0, 0, full.get(), nullptr, nullptr, nullptr), 0);
    empty->Fill(nullptr, 0xffffff, 255);
    empty->SetTransparency(nullptr, 0);
    const Rect r{0, 0, 2, 2};
    empty->StretchBlt(&r, full.get(), nullptr);
    EXPECT_EQ(empty->Clone(1, nullptr), nullptr);
    EXPECT_EQ(empty->Clone(2, nullptr), nullptr);
    EXPECT_TRUE(RectIsEmpty(empty->Dirty()));
    EXPECT_EQ(empty->GetDC(), nullptr);
}

// Blit dispatch through recording kernels.
class DispatchTest : public DxDrawTest {
protected:
    // Both depths share the two tables, so the recorded table number says only whether the plain
    // (0) or the SIMD (1) form was chosen. DxDraw() receives their addresses, hence members rather
    // than locals of SetUp.
    void SetUp() override
    {
        Calls().clear();
        plain_ = RecordingTable(0);
        simd_ = RecordingTable(1);
        DxDraw().kernels32 = &plain_;
        DxDraw().kernels32Simd = &simd_;
        DxDraw().kernels16 = &plain_;
        DxDraw().kernels16Simd = &simd_;
    }
    KernelTable plain_{}, simd_{};
};

// The SIMD form takes the even part of a 32-bit row and the plain form the last odd pixel. Width 5
// becomes a SIMD call of 4 and a plain call of 1; width 1 has no even part, so it makes only the
// plain call.
TEST_F(DispatchTest, OddWidthsSplitBetweenSimdAndPlain)
{
    const struct {
        bool mmx;
        int width;
        std::vector<std::pair<int, int>> calls;  // table, width
    } cases[] = {
        {false, 1, {{0, 1}}}, {false, 2, {{0, 2}}}, {false, 5, {{0, 5}}},
        {true, 1, {{0, 1}}},  {true, 2, {{1, 2}}},  {true, 5, {{1, 4}, {0, 1}}},
    };
    for (const auto& c : cases) {
        Blend().useMmx = c.mmx;
        Calls().clear();
        auto dst = MakeSurface(32, 8, 4);
        auto src = MakeSurface(32, 8, 4);
        const Rect s{0, 0, c.width, 3};
        ASSERT_EQ(dst->Blt(1, 1, src.get(), &s, nullptr, nullptr), 1);
        ASSERT_EQ(Calls().size(), c.calls.size()) << c.mmx << " " << c.width;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            const KernelCall& k = Calls()[i];
            EXPECT_EQ(k.table, c.calls[i].first);
            EXPECT_EQ(k.width, c.calls[i].second);
            EXPECT_EQ(k.height, 3);
            EXPECT_EQ(k.dstPitch, -32);
            EXPECT_EQ(k.srcPitch, -32);
            // Only width 5 makes a second call, which starts 4 pixels of 4 bytes, or 16 bytes,
            // further on in both surfaces.
            const int skip = i == 0 ? 0 : 16;
            EXPECT_EQ(k.dst, dst->PixelAddress(1, 1) + skip);
            EXPECT_EQ(k.src, src->PixelAddress(0, 0) + skip);
        }
        // The dirty rectangle covers the full width even when two kernels shared the work.
        EXPECT_TRUE(dst->Dirty() == (Rect{1, 1, 1 + c.width, 4}));
    }
}

// A missing kernel is reported as failure and must leave the dirty rectangle empty, since no pixel
// changed.
TEST_F(DispatchTest, EmptySlotDrawsNothingAndFails)
{
    KernelTable none{};
    DxDraw().kernels32 = &none;
    DxDraw().kernels32Simd = &none;
    for (bool mmx : {false, true}) {
        Blend().useMmx = mmx;
        auto dst = MakeSurface(32, 4, 4);
        auto src = MakeSurface(32, 4, 4);
        EXPECT_EQ(dst->Blt(0, 0, src.get(), nullptr, nullptr, nullptr), 0);
        EXPECT_TRUE(RectIsEmpty(dst->Dirty()));
    }
    EXPECT_TRUE(Calls().empty());
}

// At namespace scope, so that the hook's lambda can count without capturing.
int g_emptied = 0;

TEST_F(DispatchTest, SixteenBitsRunsTheWholeWidthAndEmptiesTheState)
{
    g_emptied = 0;
    DxDraw().emptyMmxState = [] { ++g_emptied; };
    for (bool mmx : {false, true}) {
        Blend().useMmx = mmx;
        Calls().clear();
        auto dst = MakeSurface(16, 8, 4);
        auto src = MakeSurface(16, 8, 4);
        BltParams p{};
        // InvertRule is turned into data before the kernel runs: the recorded mode has lost the
        // bit and maskInvert is all ones instead.
        p.mode = OpCopy | InvertRule;
        p.color = 0x1234;
        ASSERT_EQ(dst->Blt(0, 0, src.get(), nullptr, nullptr, &p), 1);
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_EQ(Calls()[0].table, mmx ? 1 : 0);
        EXPECT_EQ(Calls()[0].width, 8);
        EXPECT_EQ(Calls()[0].dstPitch, -16);
        // The colour arrives with the top bit set: 0x1234 | 0x8000 = 0x9234.
        EXPECT_EQ(Calls()[0].params.color, 0x9234u);
        EXPECT_EQ(Calls()[0].params.maskInvert, ~uint64_t{0});
        EXPECT_EQ(Calls()[0].params.mode & InvertRule, 0u);
    }
    // One call over two passes: only the SIMD pass has state to empty.
    EXPECT_EQ(g_emptied, 1);
}

// Blt prepares the parameters in its own copy, so a caller can reuse one BltParams for many blits.
// The address check shows the kernel got another object, and the byte comparison shows the
// caller's was not edited.
TEST_F(DispatchTest, KernelGetsAPreparedPrivateCopy)
{
    auto dst = MakeSurface(32, 4, 4);
    auto src = MakeSurface(32, 4, 4);
    BltParams p{};
    p.mode = OpAdd | InvertRule | ColorKeyBit;
    p.color = 0x00123456;
    p.level = 77;
    const BltParams before = p;
    ASSERT_EQ(dst->Blt(0, 0, src.get(), nullptr, nullptr, &p), 1);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_NE(Calls()[0].paramsAddress, &p);
    // With ColorKeyBit set the colour keeps its low 24 bits and gets 0xff on top.
    EXPECT_EQ(Calls()[0].params.color, 0xff123456u);
    EXPECT_EQ(Calls()[0].params.mode & InvertRule, 0u);
    EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);

    Calls().clear();
    p.mode = OpAdd;
    ASSERT_EQ(dst->Blt(0, 0, src.get(), nullptr, nullptr, &p), 1);
    // Without ColorKeyBit the caller's colour is ignored and all ones are passed.
    EXPECT_EQ(Calls()[0].params.color, 0xffffffffu);
}

// At level 0 the blit succeeds without a kernel call or dirty area, as nothing would show. At
// level 256 the source replaces the target, so the copy slot is used although the recorded mode
// still says OpAlpha. NoAlphaShortcut forces the alpha kernel even at level 0.
TEST_F(DispatchTest, AlphaShortcut)
{
    auto dst = MakeSurface(32, 4, 4);
    auto src = MakeSurface(32, 4, 4);
    BltParams p{};
    p.mode = OpAlpha;
    p.level = 0;
    EXPECT_EQ(dst->Blt(0, 0, src.get(), nullptr, nullptr, &p), 1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(RectIsEmpty(dst->Dirty()));
    p.level = 256;
    EXPECT_EQ(dst->Blt(0, 0, src.get(), nullptr, nullptr, &p), 1);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].slot, int(OpCopy));
    EXPECT_EQ(Calls()[0].params.mode, uint32_t(OpAlpha));
    Calls().clear();
    p.mode = OpAlpha | NoAlphaShortcut;
    p.level = 0;
    EXPECT_EQ(dst->Blt(0, 0, src.get(), nullptr, nullptr, &p), 1);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].slot, int(OpAlpha));
}

TEST_F(DispatchTest, RuleMaskAtTheSourceCoordinates)
{
    for (int bits : {32, 16}) {
        Calls().clear();
        auto dst = MakeSurface(bits, 8, 6);
        auto src = MakeSurface(bits, 8, 6);
        auto rule = MakeSurface(bits, 8, 6);
        BltParams p{};
        p.mode = OpRuleFade;
        p.maskSurface = rule.get();
        // A 4 x 2 part placed at x = -1 loses its first column: the width becomes 3, the target
        // column 0 and the source column 2. The rule is read at the clipped source position (2,
        // 2), not at the target's (0, 3).
        const Rect s{1, 2, 5, 4};
        ASSERT_EQ(dst->Blt(-1, 3, src.get(), &s, nullptr, &p), 1);
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_EQ(Calls()[0].mask, rule->PixelAddress(2, 2));
        EXPECT_EQ(Calls()[0].src, src->PixelAddress(2, 2));
        EXPECT_EQ(Calls()[0].dst, dst->PixelAddress(0, 3));
        EXPECT_EQ(Calls()[0].maskPitch, rule->GetStride());
        EXPECT_EQ(Calls()[0].width, 3);
    }
    Calls().clear();
    auto dst = MakeSurface(32, 4, 4);
    auto src = MakeSurface(32, 4, 4);
    ASSERT_EQ(dst->Blt(0, 0, src.get(), nullptr, nullptr, nullptr), 1);
    // Without parameters there is no rule, so the kernel gets a null mask and a zero pitch.
    EXPECT_EQ(Calls()[0].mask, nullptr);
    EXPECT_EQ(Calls()[0].maskPitch, 0);
}

// Each pitch carries the sign of its own surface, so a blit between opposite row orders keeps the
// picture upright: the two pointers walk memory in opposite directions.
TEST_F(DispatchTest, PitchesFollowTheRowOrder)
{
    auto up = MakeSurface(32, 4, 3);
    auto down = MakeSurface(32, 4, -3);
    ASSERT_EQ(down->Blt(0, 0, up.get(), nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(up->Blt(0, 0, down.get(), nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].dstPitch, 16);
    EXPECT_EQ(Calls()[0].srcPitch, -16);
    EXPECT_EQ(Calls()[0].dst, down->Pixels());
    EXPECT_EQ(Calls()[1].dstPitch, -16);
    EXPECT_EQ(Calls()[1].srcPitch, 16);
}

// {x, y, srcRect, clip} → {called, offsets, size, result, dirty}. The same
// case then runs through the real copy kernel, where ASan watches every
// access.
struct ClipCase {
    const char* name;
    int x, y;
    std::optional<Rect> srcRect, clip;
    int srcBits = 32;
    uint32_t mode = OpCopy;
    // A width of zero means that no rule surface is made.
    int ruleW = 0, ruleH = 0;
    bool nullSource = false;
    int result;
    bool called;
    // Expected offsets, size and dirty area default to zero, so a row in which no kernel runs can
    // end after called.
    int dstX = 0, dstY = 0, srcX = 0, srcY = 0, w = 0, h = 0;
    Rect dirty{0, 0, 0, 0};
};

TEST_F(DispatchTest, ClippingTable)
{
    // A blit clipped away completely still returns 1; 0 is kept for unusable input such as a
    // missing rule, an unknown operation, another depth or a null source. In "negative", a 4 x 4
    // source at (-1, -2) loses one column and two rows, leaving 3 x 2 read from (1, 2). In "source
    // before", cutting the part's left by 2 and top by 1 shifts the target from (3, 3) to (5, 4).
    // In "small rule", the 2 x 3 rule limits the size.
    const ClipCase cases[] = {
        {"inside", 2, 1, {}, {}, 32, OpCopy, 0, 0, false, 1, true, 2, 1, 0, 0, 4, 4, {2, 1, 6, 5}},
        {"negative", -1, -2, {}, {}, 32, OpCopy, 0, 0, false, 1, true, 0, 0, 1, 2, 3, 2, {0, 0, 3, 2}},
        {"outside", 20, 0, {}, {}, 32, OpCopy, 0, 0, false, 1, false},
        {"outside left", -4, 0, {}, {}, 32, OpCopy, 0, 0, false, 1, false},
        {"clip beyond", 6, 4, {}, Rect{-5, -5, 100, 100}, 32, OpCopy, 0, 0, false, 1, true, 6, 4, 0, 0, 2, 2, {6, 4, 8, 6}},
        {"clip inside", 0, 0, {}, Rect{1, 1, 3, 2}, 32, OpCopy, 0, 0, false, 1, true, 1, 1, 1, 1, 2, 1, {1, 1, 3, 2}},
        {"source beyond", 0, 0, Rect{2, 2, 10, 10}, {}, 32, OpCopy, 0, 0, false, 1, true, 0, 0, 2, 2, 2, 2, {0, 0, 2, 2}},
        {"source before", 3, 3, Rect{-2, -1, 2, 2}, {}, 32, OpCopy, 0, 0, false, 1, true, 5, 4, 0, 0, 2, 2, {5, 4, 7, 6}},
        {"source outside", 0, 0, Rect{4, 0, 8, 4}, {}, 32, OpCopy, 0, 0, false, 1, false},
        {"small rule", 0, 0, {}, {}, 32, OpRuleFade, 2, 3, false, 1, true, 0, 0, 0, 0, 2, 3, {0, 0, 2, 3}},
        {"no rule", 0, 0, {}, {}, 32, OpRuleFade, 0, 0, false, 0, false},
        {"index 0x40", 0, 0, {}, {}, 32, 0x40, 0, 0, false, 0, false},
        {"depth", 0, 0, {}, {}, 16, OpCopy, 0, 0, false, 0, false},
        {"null source", 0, 0, {}, {}, 32, OpCopy, 0, 0, true, 0, false},
    };
    // The recorded pass must come first, because Reset() drops the recording tables that SetUp
    // installed.
    for (bool real : {false, true}) {
        if (real)
            DxDraw().Reset();
        for (const ClipCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (real ? " real" : " recorded"));
            Calls().clear();
            auto dst = MakeSurface(32, 8, 6);
            auto src = MakeSurface(c.srcBits, 4, 4);
            SurfacePtr rule = c.ruleW ? MakeSurface(32, c.ruleW, c.ruleH) : Adopt(nullptr);
            BltParams p{};
            p.mode = c.mode;
            p.level = 128;
            p.maskSurface = rule.get();
            // An absent optional becomes a null pointer, meaning the whole source or no extra
            // clip.
            const int r = dst->Blt(c.x, c.y, c.nullSource ? nullptr : src.get(),
                                   c.srcRect ? &*c.srcRect : nullptr, c.clip ? &*c.clip : nullptr, &p);
            // With real kernels the rule fade is checked for its result alone.
            if (real && c.mode == OpRuleFade && c.result == 1) {
                EXPECT_EQ(r, 1);
                continue;
            }
            EXPECT_EQ(r, c.result);
            // Rows without a kernel call expect the all-zero rectangle, so this also proves that
            // nothing was marked.
            EXPECT_TRUE(dst->Dirty() == c.dirty);
            if (real)
                continue;
            ASSERT_EQ(Calls().size(), c.called ? 1u : 0u);
            if (!c.called)
                continue;
            const KernelCall& k = Calls()[0];
            EXPECT_EQ(k.dst, dst->PixelAddress(c.dstX, c.dstY));
            EXPECT_EQ(k.src, src->PixelAddress(c.srcX, c.srcY));
            EXPECT_EQ(k.width, c.w);
            EXPECT_EQ(k.height, c.h);
        }
    }
}

TEST_F(SurfaceTest, CopiedPixelsLandWhereTheClipSays)
{
    auto dst = MakeSurface(32, 4, 4);
    auto src = MakeSurface(32, 4, 4);
    // The top byte numbers the pixels, so each value names its origin: (1, 0) holds 0x01010203 and
    // (3, 1) holds 0x07010203.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            SetPixel32(*src, x, y, 0x01000000u * (y * 4 + x) + 0x10203);
    ASSERT_EQ(dst->Blt(-1, 2, src.get(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Pixel32(*dst, 0, 2), Pixel32(*src, 1, 0));
    EXPECT_EQ(Pixel32(*dst, 2, 3), Pixel32(*src, 3, 1));
    // Column 3 would need source column 4, which does not exist, so it keeps its zero.
    EXPECT_EQ(Pixel32(*dst, 3, 3), 0u);
    EXPECT_EQ(Pixel32(*dst, 0, 1), 0u);
}

TEST_F(SurfaceTest, BltPartMovesByTheOrigin)
{
    Calls().clear();
    KernelTable plain = RecordingTable(0);
    DxDraw().kernels32 = &plain;
    auto dst = MakeSurface(32, 8, 8);
    auto src = MakeSurface(32, 8, 8);
    ImagePart part;
    part.originX = 2;
    part.originY = -1;
    part.source = Rect{1, 1, 3, 4};
    ASSERT_EQ(dst->BltPart(4, 4, src.get(), &part, nullptr, nullptr), 1);
    ASSERT_EQ(Calls().size(), 1u);
    // The origin is subtracted from the position: 4 - 2 = 2 and 4 - (-1) = 5. The size comes from
    // the part's source rectangle, 2 x 3.
    EXPECT_EQ(Calls()[0].dst, dst->PixelAddress(2, 5));
    EXPECT_EQ(Calls()[0].src, src->PixelAddress(1, 1));
    EXPECT_EQ(Calls()[0].width, 2);
    EXPECT_EQ(Calls()[0].height, 3);
}

TEST_F(SurfaceTest, FillAndTransparencyValues)
{
    for (bool mmx : {false, true}) {
        // On a machine without MMX both passes use the plain form.
        Blend().useMmx = mmx && MmxAvailable();
        auto s = MakeSurface(32, 5, 3);
        s->Fill(nullptr, 0xff123456, 0);
        EXPECT_EQ(Pixel32(*s, 4, 2), 0xff123456u);
        EXPECT_TRUE(s->Dirty() == (Rect{0, 0, 5, 3}));
        // Only the low byte of the opacity counts: 0x1ff acts as 0xff and stores transparency 0.
        s->Fill(nullptr, 0x123456, 0x1ff);
        EXPECT_EQ(Pixel32(*s, 0, 0), 0x00123456u);
        s->SetTransparency(nullptr, 0x80);
        // Stored as 255 minus the given opacity, 0xff - 0x80 = 0x7f, with the colour left alone.
        EXPECT_EQ(Pixel32(*s, 3, 1), 0x7f123456u);
        s->ClearDirty();
        // The arguments are position and size, so the filled rectangle ends at (3, 2), exclusive.
        s->FillArea(1, 1, 2, 1, 0xabcdef, 255);
        EXPECT_EQ(Pixel32(*s, 2, 1), 0x00abcdefu);
        EXPECT_EQ(Pixel32(*s, 3, 1), 0x7f123456u);
        EXPECT_TRUE(s->Dirty() == (Rect{1, 1, 3, 2}));
    }
    auto s16 = MakeSurface(16, 3, 3);
    // At 16 bits transparency is the single top bit: opacity 0 sets it and any of the non-zero
    // values used here clears it, even when the colour brings it along, as 0x9234 does.
    s16->Fill(nullptr, 0x1234, 0);
    EXPECT_EQ(Pixel16(*s16, 2, 2), 0x9234);
    s16->Fill(nullptr, 0x9234, 1);
    EXPECT_EQ(Pixel16(*s16, 0, 0), 0x1234);
    s16->SetTransparency(nullptr, 0);
    EXPECT_EQ(Pixel16(*s16, 1, 1), 0x9234);
    s16->SetTransparency(nullptr, 1);
    EXPECT_EQ(Pixel16(*s16, 1, 1), 0x1234);
}

TEST_F(SurfaceTest, FillAndTransparencyCrossingAnEdge)
{
    for (int bits : {32, 16}) {
        auto s = MakeSurface(bits, 4, 4);
        // Cut to the surface this is columns 0 to 2 of rows 1 to 3, and the dirty rectangle must
        // show the cut form, not the requested one.
        const Rect r{-2, 1, 3, 40};
        s->Fill(&r, 0x7fff, 0xff);
        EXPECT_TRUE(s->Dirty() == (Rect{0, 1, 3, 4}));
        const uint32_t filled = bits == 32 ? 0x7fffu : 0x7fffu;
        EXPECT_EQ(bits == 32 ? Pixel32(*s, 0, 3) : Pixel16(*s, 0, 3), filled);
        EXPECT_EQ(bits == 32 ? Pixel32(*s, 3, 3) : Pixel16(*s, 3, 3), 0u);
        EXPECT_EQ(bits == 32 ? Pixel32(*s, 0, 0) : Pixel16(*s, 0, 0), 0u);
        const Rect t{3, -9, 100, 2};
        s->ClearDirty();
        s->SetTransparency(&t, 0);
        EXPECT_TRUE(s->Dirty() == (Rect{3, 0, 4, 2}));
        // This pixel was outside the fill and still zero, so only the transparency shows: a full
        // byte at 32 bits, one bit at 16.
        EXPECT_EQ(bits == 32 ? Pixel32(*s, 3, 1) : Pixel16(*s, 3, 1), bits == 32 ? 0xff000000u : 0x8000u);
        const Rect outside{5, 5, 9, 9};
        s->ClearDirty();
        s->Fill(&outside, 0, 0);
        EXPECT_TRUE(RectIsEmpty(s->Dirty()));
    }
}

TEST_F(SurfaceTest, CloneKinds)
{
    auto s = MakeSurface(32, 4, 3);
    SetPixel32(*s, 1, 1, 0x80112233);
    SetPixel32(*s, 2, 2, 0x12345678);
    // Kind 0 returns the same object with one more reference, which must be released separately;
    // the release reports the one that remains.
    Surface* same = s->Clone(0, nullptr);
    EXPECT_EQ(same, s.get());
    EXPECT_EQ(s->RefCount(), 2u);
    EXPECT_EQ(same->Release(), 1);

    // Kind 1 makes a new surface of the same size and depth without copying the pixels.
    SurfacePtr blank = Adopt(s->Clone(1, nullptr));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->GetWidth(), 4);
    EXPECT_EQ(blank->GetHeight(), 3);
    EXPECT_EQ(blank->Depth(), 32);
    EXPECT_EQ(Pixel32(*blank, 1, 1), 0u);

    const Rect r{1, 1, 3, 3};
    // Kind 2 copies the given rectangle to the new surface's origin, so (1, 1) arrives at (0, 0);
    // null copies everything.
    SurfacePtr part = Adopt(s->Clone(2, &r));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetWidth(), 2);
    EXPECT_EQ(part->GetHeight(), 2);
    EXPECT_EQ(Pixel32(*part, 0, 0), 0x80112233u);
    EXPECT_EQ(Pixel32(*part, 1, 1), 0x12345678u);
    SurfacePtr whole = Adopt(s->Clone(2, nullptr));
    EXPECT_EQ(Pixel32(*whole, 2, 2), 0x12345678u);
    EXPECT_EQ(s->Clone(3, nullptr), nullptr);
    EXPECT_EQ(s->Clone(-1, nullptr), nullptr);
}

TEST_F(SurfaceTest, StretchBltAveragesAndRepeats)
{
    auto wide = MakeSurface(32, 4, 1);
    const uint32_t row[4] = {0x0000000a, 0xff000014, 0x0000001e, 0x00000028};
    for (int x = 0; x < 4; ++x)
        SetPixel32(*wide, x, 0, row[x]);
    auto half = MakeSurface(32, 2, 1);
    const Rect two{0, 0, 2, 1};
    half->StretchBlt(&two, wide.get(), nullptr);
    // Shrinking averages each byte separately and rounds down: (0x0a + 0x14) / 2 = 0x0f, and for
    // the transparency (0 + 0xff) / 2 = 0x7f.
    EXPECT_EQ(Pixel32(*half, 0, 0), 0x7f00000fu);
    EXPECT_EQ(Pixel32(*half, 1, 0), 0x00000023u);

    auto narrow = MakeSurface(32, 2, 1);
    SetPixel32(*narrow, 0, 0, 10);
    SetPixel32(*narrow, 1, 0, 20);
    auto doubled = MakeSurface(32, 4, 2);
    const Rect four{0, 0, 4, 2};
    doubled->StretchBlt(&four, narrow.get(), nullptr);
    // Enlarging repeats source pixels without blending neighbours.
    const uint32_t expect[4] = {10, 10, 20, 20};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel32(*doubled, x, y), expect[x]) << x << "," << y;

    auto canvas = MakeSurface(32, 4, 4);
    const Rect empty{2, 2, 2, 5};
    canvas->StretchBlt(&empty, narrow.get(), nullptr);
    EXPECT_TRUE(RectIsEmpty(canvas->Dirty()));
    // The source is only 2 pixels wide, so this rectangle is cut to column 1 and both target
    // pixels come from the value 20.
    const Rect beyond{1, 0, 9, 1};
    canvas->StretchBlt(&two, narrow.get(), &beyond);
    EXPECT_EQ(Pixel32(*canvas, 0, 0), 20u);
}

TEST_F(SurfaceTest, StretchBltOfAConstantPictureStaysConstant)
{
    auto big = MakeSurface(32, 800, 600);
    big->Fill(nullptr, 0x336699, 200);
    // 800 / 140 and 600 / 105 are both 40 / 7, not a whole number, so target pixels cannot all
    // cover equal blocks of source pixels. A flat picture exposes any average whose weights do not
    // match its divisor.
    auto thumb = MakeSurface(32, 140, 105);
    const Rect r{0, 0, 140, 105};
    thumb->StretchBlt(&r, big.get(), nullptr);
    for (int y = 0; y < 105; y += 13)
        for (int x = 0; x < 140; x += 11)
            ASSERT_EQ(Pixel32(*thumb, x, y), Pixel32(*big, 0, 0));
    EXPECT_TRUE(thumb->Dirty() == r);
}

TEST_F(SurfaceTest, DrawContextIsCountedAndFills)
{
    auto s = MakeSurface(32, 4, 4);
    DrawContext* a = s->GetDC();
    DrawContext* b = s->GetDC();
    ASSERT_NE(a, nullptr);
    // Repeated GetDC calls share one context and only raise its count, so each needs its own
    // ReleaseDC.
    EXPECT_EQ(a, b);
    EXPECT_EQ(s->DcCount(), 2);
    // The context takes colours with red in the low byte, so 0x00332211 is stored as 0x00112233.
    // The rectangle is cut at the surface's edge.
    a->FillSolid(Rect{-1, -1, 2, 2}, 0x00332211);
    EXPECT_EQ(Pixel32(*s, 1, 1), 0x00112233u);
    EXPECT_EQ(Pixel32(*s, 2, 2), 0u);
    EXPECT_EQ(s->ReleaseDC(), 1);
    EXPECT_EQ(s->ReleaseDC(), 0);
    // A surplus release stays at 0 instead of going negative.
    EXPECT_EQ(s->ReleaseDC(), 0);

    Dib grey(8);
    ASSERT_EQ(grey.Create(3, 1), 1);
    // In an 8-bit image the colour is turned into a table index; this mid grey gives 0x80.
    grey.GetDC()->FillSolid(Rect{0, 0, 3, 1}, 0x00808080);
    EXPECT_EQ(*grey.PixelAddress(2, 0), 0x80);
    grey.ReleaseDC();
}

} // namespace
