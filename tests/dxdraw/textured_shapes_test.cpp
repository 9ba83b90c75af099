// Textured triangles and quadrilaterals on both depths.
#include <gtest/gtest.h>

#include <set>

#include "dxdraw/rect_ops.hpp"
#include "dxdraw/textured_shapes.hpp"
#include "dxdraw_support.hpp"

using namespace dxtest;

namespace {

// Red only, with no green or blue. Both texel patterns carry a marker in green (21 or 0xa5), so a
// background pixel can never pass IsTexel and a drawn texel can never look like background.
constexpr uint16_t Background16 = 0x7c00;
constexpr uint32_t Background32 = 0x00ff0000u;
constexpr uint32_t Green32 = 0xa5;

// Texel (x, y) holds 4y + x in blue and a marker green.
uint32_t Texel(int depth, int x, int y)
{
    // For the 4 x 4 texture n runs from 0 to 15, so it fits the five blue bits at 16 bits and
    // never spills into the marker. Texel (2, 1) gives 4 * 1 + 2 = 6.
    const uint32_t n = 4 * y + x;
    return depth == 16 ? (21u << 5 | n) : (Green32 << 8 | n);
}

uint32_t Get(Surface& s, int x, int y)
{
    return s.Depth() == 16 ? Pixel16(s, x, y) : Pixel32(s, x, y);
}

void Set(Surface& s, int x, int y, uint32_t v)
{
    if (s.Depth() == 16)
        SetPixel16(s, x, y, static_cast<uint16_t>(v));
    else
        SetPixel32(s, x, y, v);
}

bool IsTexel(int depth, uint32_t v)
{
    // At 16 bits blue must also be below 16, the count of texels. At 32 bits the marker green
    // alone decides.
    return depth == 16 ? (v >> 5 & 31) == 21 && (v & 31) < 16 : (v >> 8 & 0xff) == Green32;
}

// Runs each test once per colour depth. depth is declared before the two surfaces because their
// initialisers read it, and members are initialised in declaration order.
class TexturedShapes : public DxDrawTest, public testing::WithParamInterface<int> {
protected:
    int depth = GetParam();
    SurfacePtr texture = MakeSurface(depth, 4, 4);
    SurfacePtr target = MakeSurface(depth, 16, 16);

    TexturedShapes()
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                Set(*texture, x, y, Texel(depth, x, y));
        Clear(*target);
    }

    void Clear(Surface& s)
    {
        for (int y = 0; y < s.GetAbsHeight(); ++y)
            for (int x = 0; x < s.GetWidth(); ++x)
                Set(s, x, y, depth == 16 ? Background16 : Background32);
        // Drops the dirty rectangle, so that a later Dirty() speaks only for what was drawn after
        // the clear.
        s.ClearDirty();
    }

    uint32_t Background() const { return depth == 16 ? Background16 : Background32; }

    std::set<int> DrawnRows(Surface& s)
    {
        // The scan is fixed at 16 x 16, so the surface passed in must be at least that large. A
        // row counts as drawn as soon as one of its pixels differs from the background.
        std::set<int> rows;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (Get(s, x, y) != Background())
                    rows.insert(y);
        return rows;
    }

    int Draw(Surface& s, const std::vector<Vertex>& dst, const std::vector<Vertex>& tex,
             const Rect* clip = nullptr, const BltParams* params = nullptr)
    {
        // The number of vertices picks the call: three make a triangle, anything else is passed on
        // as a quad. The callers must therefore give four vertices for a quad, and as many texture
        // points as destination points.
        return dst.size() == 3 ? s.DrawTexturedTriangle(dst.data(), texture.get(), tex.data(), clip, params)
                               : s.DrawTexturedQuad(dst.data(), texture.get(), tex.data(), clip, params);
    }
};

std::set<int> Rows(int from, int to)
{
    std::set<int> r;
    for (int y = from; y <= to; ++y)
        r.insert(y);
    return r;
}

TEST_P(TexturedShapes, ShapesDrawTheirRows)
{
    // Triangles leave out the row of their lowest vertex: y from 2 to 10 draws rows 2 to 9. Quads
    // include it: y from 0 to 6 draws rows 0 to 6. A triangle flattened onto one row draws
    // nothing, yet the call still returns 1.
    struct Case {
        const char* what;
        std::vector<Vertex> dst, tex;
        std::set<int> rows;
    } const cases[] = {
        {"flat top", {{2, 2}, {10, 2}, {2, 10}}, {{0, 0}, {3, 0}, {0, 3}}, Rows(2, 9)},
        {"flat bottom", {{6, 1}, {1, 9}, {12, 9}}, {{1, 0}, {0, 3}, {3, 3}}, Rows(1, 8)},
        {"any order", {{1, 9}, {6, 1}, {12, 9}}, {{0, 3}, {1, 0}, {3, 3}}, Rows(1, 8)},
        {"general", {{3, 1}, {13, 6}, {5, 12}}, {{0, 0}, {3, 1}, {1, 3}}, Rows(1, 11)},
        {"one row", {{1, 5}, {8, 5}, {12, 5}}, {{0, 0}, {3, 0}, {3, 3}}, {}},
        {"square, last row drawn", {{0, 0}, {6, 0}, {6, 6}, {0, 6}},
         {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, Rows(0, 6)},
        {"diamond", {{7, 1}, {12, 6}, {7, 11}, {2, 6}}, {{0, 0}, {3, 0}, {3, 3}, {0, 3}},
         Rows(1, 11)},
    };
    for (const Case& c : cases) {
        Clear(*target);
        EXPECT_EQ(Draw(*target, c.dst, c.tex), 1) << c.what;
        EXPECT_EQ(DrawnRows(*target), c.rows) << c.what;
        // Starts inside out, so the first vertex replaces all four sides. The + 1 is there because
        // right and bottom are exclusive: the flat top triangle gives {2, 2, 11, 11}.
        Rect box{16, 16, 0, 0};
        for (const Vertex& v : c.dst)
            box = {std::min<int>(box.left, v.x), std::min<int>(box.top, v.y),
                   std::max<int>(box.right, v.x + 1), std::max<int>(box.bottom, v.y + 1)};
        // The dirty rectangle is the box of the vertices, not of the pixels written. It takes in
        // the undrawn bottom row of a triangle, and for "one row" it is {1, 5, 13, 6} although no
        // pixel changed.
        EXPECT_TRUE(target->Dirty() == box) << c.what;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (Get(*target, x, y) != Background()) {
                    ASSERT_TRUE(IsTexel(depth, Get(*target, x, y))) << c.what;
                }
    }
}

TEST_P(TexturedShapes, TexelsLandWhereTheMappingSays)
{
    // A span whose ends meet draws the texel at (u_a, v_a).
    EXPECT_EQ(Draw(*target, {{5, 3}, {2, 8}, {9, 8}}, {{2, 1}, {0, 3}, {3, 3}}), 1);
    EXPECT_EQ(Get(*target, 5, 3), Texel(depth, 2, 1));
    // The apex row holds that single pixel. A span that ran one pixel too far at either end would
    // show here.
    for (int x = 0; x < 16; ++x)
        if (x != 5) {
            EXPECT_EQ(Get(*target, x, 3), Background()) << x;
        }

    // 1:1 reproduces the texture.
    Clear(*target);
    // Destination and texture both span three steps, so each pixel moves one texel. The vertices
    // at 7 are drawn too, which makes the square 4 x 4 and covers the whole texture.
    Draw(*target, {{4, 4}, {7, 4}, {7, 7}, {4, 7}}, {{0, 0}, {3, 0}, {3, 3}, {0, 3}});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 8 && y >= 4 && y < 8;
            ASSERT_EQ(Get(*target, x, y), inside ? Texel(depth, x - 4, y - 4) : Background())
                << x << "," << y;
        }

    // A 7 x 7 square over the whole texture: columns and rows 0,0,1,1,2,2,3.
    Clear(*target);
    // Six pixel steps cover three texel steps, so u grows by one half per pixel: 0, 0.5, 1, 1.5,
    // 2, 2.5, 3. Dropping the fraction gives the x / 2 expected below.
    Draw(*target, {{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{0, 0}, {3, 0}, {3, 3}, {0, 3}});
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(Get(*target, x, y), Texel(depth, x / 2, y / 2)) << x << "," << y;
}

TEST_P(TexturedShapes, ClipCutsPixelsNotCoordinates)
{
    // The same triangle is drawn unclipped and clipped, and the two are compared pixel by pixel. A
    // span cut at column 5 has to start with the texture position it would have reached there;
    // starting again from the left edge's position would shift the picture.
    const std::vector<Vertex> dst = {{1, 1}, {14, 3}, {4, 13}}, tex = {{0, 0}, {3, 0}, {0, 3}};
    Draw(*target, dst, tex);
    SurfacePtr clipped = MakeSurface(depth, 16, 16);
    Clear(*clipped);
    const Rect clip{5, 0, 16, 16};
    EXPECT_EQ(Draw(*clipped, dst, tex, &clip), 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(Get(*clipped, x, y), x < 5 ? Background() : Get(*target, x, y))
                << x << "," << y;
    // The vertex box {1, 1, 15, 14} cut by the clip {5, 0, 16, 16}.
    EXPECT_TRUE(clipped->Dirty() == (Rect{5, 1, 15, 14}));

    // A caller's clip past the surface, a shape past every edge.
    Clear(*target);
    const Rect wide{-100, -100, 100, 100};
    // No vertex lies on the surface, and the clip is larger than the surface, so the drawing
    // itself has to cut spans and rows to 0..15. The dirty rectangle is held to the surface in the
    // same way.
    EXPECT_EQ(Draw(*target, {{-20, -30}, {40, 8}, {-5, 50}, {-30, 8}},
                   {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, &wide),
              1);
    EXPECT_EQ(DrawnRows(*target), Rows(0, 15));
    EXPECT_TRUE(target->Dirty() == (Rect{0, 0, 16, 16}));
}

TEST_P(TexturedShapes, TextureCoordinatesOutsideTheTextureDrawNothingFromOutside)
{
    // The texture position runs from -3 to 10 over 15 pixel steps, about 0.87 per pixel. Column 0
    // falls at -3, outside the texture, and column 4 at about 0.47, inside it, so some pixels must
    // be drawn and others left alone.
    EXPECT_EQ(Draw(*target, {{0, 0}, {15, 0}, {15, 15}, {0, 15}},
                   {{-3, -3}, {10, -3}, {10, 10}, {-3, 10}}),
              1);
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t v = Get(*target, x, y);
            if (v != Background()) {
                ASSERT_TRUE(IsTexel(depth, v));
                ++drawn;
            }
        }
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 16 * 16);
}

TEST_P(TexturedShapes, RuleReadAtTextureCoordinates)
{
    // Rule value 0 left of texture column 2, the top value elsewhere. A cut
    // at level 16 takes the texel where the rule is 0; a 32-bit fade at 256
    // where it is 255. Under the destination the rule is the top value
    // everywhere.
    SurfacePtr rule = MakeSurface(depth, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            Set(*rule, x, y, x < 2 ? 0u : depth == 16 ? 31u : 255u);
    BltParams p;
    // The rule is looked up with the texture position, as the quad shows. It covers destination
    // columns 8 to 11, where a lookup by destination would find the top value in every column and
    // the two halves would not differ.
    p.maskSurface = rule.get();
    p.mode = depth == 16 ? MakeMode(OpRuleCut, FlagClear, 0) : MakeMode(OpRuleFade, 0, 0);
    p.level = depth == 16 ? 16 : 256;
    EXPECT_EQ(Draw(*target, {{8, 8}, {11, 8}, {11, 11}, {8, 11}}, {{0, 0}, {3, 0}, {3, 3}, {0, 3}},
                   nullptr, &p),
              1);
    for (int y = 8; y < 12; ++y)
        for (int x = 8; x < 12; ++x) {
            // Columns 8 and 9 read texture columns 0 and 1, where the rule is 0. The 16-bit cut
            // draws these two and keeps the background in 10 and 11, while the 32-bit fade does
            // the opposite.
            const uint32_t v = Get(*target, x, y);
            if (depth == 16)
                EXPECT_EQ(v, x < 10 ? Texel(16, x - 8, y - 8) : Background()) << x;
            else
                EXPECT_EQ(v & 0xffffff, x < 10 ? Background32 : Texel(32, x - 8, y - 8)) << x;
        }
    // Without a rule image, or one of the other depth, nothing is drawn.
    SurfacePtr other = MakeSurface(depth == 16 ? 32 : 16, 16, 16);
    // p keeps its mode and level from above and only the rule image changes, so the refusal comes
    // from the image. A refused call returns 0 and leaves both pixels and dirty rectangle
    // untouched.
    for (Surface* bad : {static_cast<Surface*>(nullptr), other.get()}) {
        Clear(*target);
        p.maskSurface = bad;
        EXPECT_EQ(Draw(*target, {{8, 8}, {11, 8}, {11, 11}, {8, 11}},
                       {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, nullptr, &p),
                  0);
        EXPECT_EQ(DrawnRows(*target), std::set<int>{});
        EXPECT_TRUE(IsEmptyRect(target->Dirty()));
    }
}

TEST_P(TexturedShapes, RefusesWhatCannotBeDrawn)
{
    const std::vector<Vertex> dst = {{0, 0}, {9, 0}, {0, 9}}, tex = {{0, 0}, {3, 0}, {0, 3}};
    SurfacePtr other = MakeSurface(depth == 16 ? 32 : 16, 4, 4);
    BltParams noSlot;
    noSlot.mode = depth == 16 ? 0x0eu : uint32_t{OpRuleCut};  // empty slots
    BltParams pastTables;
    pastTables.mode = 0x40;
    EXPECT_EQ(target->DrawTexturedTriangle(dst.data(), nullptr, tex.data(), nullptr, nullptr), 0);
    EXPECT_EQ(target->DrawTexturedTriangle(dst.data(), other.get(), tex.data(), nullptr, nullptr), 0);
    EXPECT_EQ(Draw(*target, dst, tex, nullptr, &noSlot), 0);
    EXPECT_EQ(Draw(*target, dst, tex, nullptr, &pastTables), 0);
    EXPECT_EQ(Draw(*target, {{0, 0}, {9, 0}, {9, 9}, {0, 9}}, {{0, 0}, {3, 0}, {3, 3}, {0, 3}},
                   nullptr, &noSlot),
              0);
    // No call above may have left a trace. The target is not cleared between them, so this one
    // check covers them all.
    EXPECT_EQ(DrawnRows(*target), std::set<int>{});
    EXPECT_TRUE(IsEmptyRect(target->Dirty()));
}

TEST_P(TexturedShapes, InvertRuleWithSourceFlagKeepsTheDestinationUnderTransparentTexels)
{
    // Every other texel fully transparent.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if ((x + y) % 2)
                Set(*texture, x, y, Texel(depth, x, y) | (depth == 16 ? 0x8000u : 0xff000000u));
    BltParams p;
    p.mode = 0x30000;
    Draw(*target, {{4, 4}, {7, 4}, {7, 7}, {4, 7}}, {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, nullptr, &p);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t v = Get(*target, x + 4, y + 4);
            // The even texels must replace the background, the odd ones must leave its colour
            // standing. The masks leave out the top bit or byte of a kept pixel, because only its
            // colour is promised.
            if ((x + y) % 2 == 0)
                EXPECT_EQ(v & 0xffffff, Texel(depth, x, y)) << x << "," << y;
            else
                EXPECT_EQ(v & (depth == 16 ? 0x7fffu : 0xffffffu), Background() & 0xffffff)
                    << x << "," << y;
        }
}

// The generator names the instances bits16 and bits32, so a failure shows its depth in the test
// name.
INSTANTIATE_TEST_SUITE_P(Depths, TexturedShapes, testing::Values(16, 32),
                         [](const auto& info) { return "bits" + std::to_string(info.param); });

// A separate fixture without the depth parameter, for behaviour that is tested at 32 bits only.
class TexturedShapes32 : public DxDrawTest {};

TEST_F(TexturedShapes32, PerPixelDrawingUsesThePlainKernels)
{
    // Turns the SIMD kernels on, so that a result from the plain ones shows that textured drawing
    // does not follow this switch. The two differ by one in the last place, 127 against 126.
    Blend().useMmx = 1;
    SurfacePtr texture = MakeSurface(32, 1, 1), target = MakeSurface(32, 4, 4);
    SetPixel32(*texture, 0, 0, 0x80ffffffu);
    BltParams p;
    p.mode = 0x10000;
    // The SIMD kernel rounds this to 126.
    ASSERT_EQ(target->DrawTexturedQuad(std::vector<Vertex>{{1, 1}, {2, 1}, {2, 2}, {1, 2}}.data(),
                                       texture.get(),
                                       std::vector<Vertex>{{0, 0}, {0, 0}, {0, 0}, {0, 0}}.data(),
                                       nullptr, &p),
              1);
    EXPECT_EQ(Pixel32(*target, 1, 1) & 0xff, 127u);
}

TEST_F(TexturedShapes32, RuleFadeAtFullLevelIgnoresTheCallersColour)
{
    SurfacePtr texture = MakeSurface(32, 2, 2), target = MakeSurface(32, 4, 4),
               rule = MakeSurface(32, 2, 2);
    // Multiples 1 to 4 of one colour keep the texels distinct. The largest, 0x004080c0, still has
    // no carry from one channel into the next.
    for (int i = 0; i < 4; ++i)
        SetPixel32(*texture, i % 2, i / 2, 0x00102030u * (i + 1));
    BltParams p;
    p.mode = OpRuleFade;
    p.level = 512;
    // With the colour at 0 the texels must still arrive unaltered, so at this level the caller's
    // colour has no say.
    p.color = 0;
    p.maskSurface = rule.get();
    const std::vector<Vertex> dst = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, tex = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ASSERT_EQ(target->DrawTexturedQuad(dst.data(), texture.get(), tex.data(), nullptr, &p), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Pixel32(*target, i % 2, i / 2) & 0xffffff, 0x00102030u * (i + 1)) << i;
}

TEST(TexturedShapesEdge, StepperSlopesAndRows)
{
    EdgeStepper e;
    e.SetUp(2, 0, 2, 8);
    EXPECT_EQ(e.flags, EdgeStepper::Vertical);
    EXPECT_EQ(e.XAt(5), 2);
    e.Clear();
    // Going from x 0 to -7 over two rows is -3.5 per row. Rounding down would give -4, so this
    // pins truncation for edges that lean left.
    e.SetUp(0, 0, -7, 2);
    EXPECT_EQ(e.XAt(1), -3);  // -3.5 toward zero
    // Both ends lie on one row, which leaves no height to divide by. The edge is flagged instead
    // of being given a slope.
    e.SetUp(0, 4, 9, 4);
    EXPECT_EQ(e.flags, EdgeStepper::Horizontal);
    EXPECT_TRUE(e.IsHorizontal());
}

} // namespace
