// The font layer on the installed IPA fonts: resolution, cell metrics, the
// CP932 table, the face list and the box font. The IPA packages are part of
// the install list, so a missing face fails here rather than skipping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/font/font.hpp"
#include "platform/text.hpp"
#include "support/test_support.hpp"

namespace {

class FontTest : public ::testing::Test {
protected:
    // Fonts() is shared by the process and holds configFile, boxFont and the renders count;
    // without the resets one test's settings would reach the next.
    void SetUp() override { plat::Fonts().Reset(); }
    void TearDown() override { plat::Fonts().Reset(); }

    static plat::LogFont Request(std::string_view cp932Face, int height, bool fixed = true)
    {
        plat::LogFont lf;
        lf.height = height;
        lf.charSet = 128;
        lf.pitchAndFamily = fixed ? 0x31 : 0;
        lf.SetFace(cp932Face);
        return lf;
    }
};

TEST_F(FontTest, FontResolvesGameNamesToIpaFaces)
{
    // The last name belongs to no installed face and still has to yield a Mincho face.
    struct Case {
        const char8_t* name;
        const char* family;
    } cases[] = {
        {u8"ＭＳ 明朝", "IPAMincho"},      {u8"ＭＳ ゴシック", "IPAGothic"},
        {u8"ＭＳ Ｐゴシック", "IPAPGothic"}, {u8"ＭＳ Ｐ明朝", "IPAPMincho"},
        {u8"MS  明朝", "IPAMincho"},        {u8"IPAゴシック", "IPAGothic"},
        {u8"IPA明朝", "IPAMincho"},         {u8"どこにもない明朝", "IPAMincho"},
    };
    for (const Case& c : cases) {
        bool fixed = std::string_view(c.family).find('P') != 3;
        plat::FontRef f = plat::CreateFont(Request(plat::SjisView(c.name), 32, fixed));
        ASSERT_TRUE(f->HasFace()) << plat::ToUtf8(plat::SjisView(c.name));
        EXPECT_EQ(f->Family(), c.family) << plat::ToUtf8(plat::SjisView(c.name));
    }
    // An unknown Latin name still gets a face with kana.
    plat::FontRef unknown = plat::CreateFont(Request("No Such Face", 24));
    ASSERT_TRUE(unknown->HasFace());
    plat::GlyphBitmap g;
    // 0x82A0 is あ in CP932; a glyph with some width shows that the substitute really has kana.
    EXPECT_TRUE(unknown->Glyph(0x82A0, plat::GlyphMode::Mono, g));
    EXPECT_GT(g.width, 0);
}

TEST_F(FontTest, FontCellMetricsPutTheEmOnTheHeight)
{
    // The height is the whole em, so ppem equals it, and ascent and descent share it without a
    // gap: 28 + 4 = 32, 113 + 15 = 128.
    struct Case {
        int height, ascent, descent;
    } cases[] = {{32, 28, 4}, {24, 21, 3}, {128, 113, 15}, {16, 14, 2}};
    for (const Case& c : cases) {
        plat::FontRef f = plat::CreateFont(Request(plat::SjisView(u8"ＭＳ ゴシック"), c.height));
        plat::FontMetrics m = f->Metrics();
        EXPECT_DOUBLE_EQ(m.ppem, c.height);
        EXPECT_EQ(m.ascent, c.ascent) << c.height;
        EXPECT_EQ(m.descent, c.descent) << c.height;
    }
    // A full-width glyph fills its cell: "あ" at 32 is taller than 24 rows
    // and stays inside 32 × 32 from the cell's origin.
    plat::FontRef f = plat::CreateFont(Request(plat::SjisView(u8"ＭＳ 明朝"), 32));
    plat::GlyphBitmap g;
    ASSERT_TRUE(f->Glyph(0x82A0, plat::GlyphMode::Mono, g));
    EXPECT_GE(g.rows, 24);
    EXPECT_GE(g.left, 0);
    EXPECT_LE(g.left + g.width, 32);
    // ascent - top is the glyph's first row within the cell. With ascent 28 and, say, a top of 27
    // and 29 rows, it covers rows 1 to 29, inside 0 to 31.
    EXPECT_LE(f->Metrics().ascent - g.top + g.rows, 32);
    EXPECT_GE(f->Metrics().ascent - g.top, 0);
    EXPECT_EQ(g.advance, 32);
    // Rows are padded to a multiple of four bytes: a width of 29 gives (29 + 3) & ~3 = 32.
    EXPECT_EQ(g.pitch, (g.width + 3) & ~3);
    EXPECT_EQ(g.Size(), static_cast<size_t>(g.pitch * g.rows));
    for (uint8_t v : g.bits)
        EXPECT_LE(v, 1);
}

TEST_F(FontTest, FontGreyGlyphsUseSixtyFiveLevels)
{
    plat::FontRef f = plat::CreateFont(Request(plat::SjisView(u8"ＭＳ 明朝"), 24));
    plat::GlyphBitmap g;
    ASSERT_TRUE(f->Glyph(0x88A4, plat::GlyphMode::Grey, g));  // 亜
    int top = 0;
    bool partial = false;
    for (uint8_t v : g.bits) {
        top = std::max<int>(top, v);
        // Values run from 0 to 64. Reaching 64 shows full ink, and a value strictly between shows
        // smoothed edges rather than a mono glyph scaled up.
        partial = partial || (v > 0 && v < 64);
    }
    EXPECT_EQ(top, 64);
    EXPECT_TRUE(partial);
    // "、" and a space: the first has ink, the second is blank (size 0).
    plat::GlyphBitmap space;
    EXPECT_TRUE(f->Glyph(0x20, plat::GlyphMode::Grey, space));
    // A blank glyph is a success with no bits but an advance, here half of 24; an undecodable code
    // returns false instead.
    EXPECT_EQ(space.Size(), 0u);
    EXPECT_EQ(space.advance, 12);
}

TEST_F(FontTest, FontCp932TableDecodesOnce)
{
    struct Case {
        uint16_t code;
        uint32_t unicode;
    } cases[] = {{0x82A0, 0x3042}, {0x8141, 0x3001}, {0x5C, 0x5C}, {0xB1, 0xFF71},
                 {0x8740, 0x2460}, {0x41, 0x41},     {0x889F, 0x4E9C}};
    for (const Case& c : cases) {
        std::optional<uint32_t> u = plat::Cp932ToUnicode(c.code);
        ASSERT_TRUE(u) << std::hex << c.code;
        EXPECT_EQ(*u, c.unicode) << std::hex << c.code;
    }
    // 0x8120 and 0x817F have trail bytes that CP932 does not allow, and 0x82 and 0xE0 are lead
    // bytes without a trail.
    for (uint16_t bad : {0x80, 0xA0, 0xFD, 0xFE, 0xFF, 0x8120, 0x817F, 0x82, 0xE0}) {
        EXPECT_FALSE(plat::Cp932ToUnicode(bad)) << std::hex << bad;
    }
    // An undecodable code draws nothing.
    plat::FontRef f = plat::CreateFont(Request(plat::SjisView(u8"ＭＳ 明朝"), 16));
    plat::GlyphBitmap g;
    EXPECT_FALSE(f->Glyph(0x80, plat::GlyphMode::Mono, g));
    EXPECT_EQ(g.Size(), 0u);
}

TEST_F(FontTest, FontListHoldsFixedPitchJapaneseFaces)
{
    std::vector<std::string> names = plat::ListFontFaces();
    // Stops here on a short list, as the checks below index the first two names and skip past
    // them.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], plat::SjisView(u8"ＭＳ 明朝"));
    EXPECT_EQ(names[1], plat::SjisView(u8"ＭＳ ゴシック"));
    auto has = [&](std::u8string_view n) {
        return std::find(names.begin(), names.end(), plat::SjisView(n.data())) != names.end();
    };
    EXPECT_TRUE(has(u8"IPAゴシック"));
    EXPECT_TRUE(has(u8"IPA明朝"));
    EXPECT_FALSE(has(u8"IPA Pゴシック"));
    EXPECT_FALSE(has(u8"IPA P明朝"));
    for (const std::string& n : names) {
        // A face name has to fit LogFont's 32 bytes with its ending zero. A leading @ marks
        // vertical faces on Windows.
        EXPECT_LE(n.size(), 31u);
        EXPECT_NE(n[0], '@');
    }
    std::vector<std::string> rest(names.begin() + 2, names.end());
    EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end()));
    // In a sorted list equal names stand side by side, so adjacent_find catches any duplicate.
    EXPECT_EQ(std::adjacent_find(rest.begin(), rest.end()), rest.end());
}

TEST_F(FontTest, FontWithoutJapaneseFacesDrawsNothing)
{
    std::filesystem::path dir = nbtest::TempDir();
    std::filesystem::create_directories(dir / "nofonts");
    // This configuration offers one empty folder and DejaVu, so Latin faces may be found but none
    // with Japanese. configFile has to point to it before CreateFont is called.
    nbtest::WriteBytes(dir / "fonts.conf",
                       "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" + (dir / "nofonts").string() +
                           "</dir>\n<dir>/usr/share/fonts/truetype/dejavu</dir>\n<cachedir>" +
                           (dir / "cache").string() + "</cachedir>\n</fontconfig>\n");
    std::filesystem::path log = dir / "debug.log";
    setenv("NUBERAKI_DEBUG_LOG", log.c_str(), 1);
    plat::Fonts().configFile = (dir / "fonts.conf").string();
    plat::FontRef f = plat::CreateFont(Request(plat::SjisView(u8"ＭＳ 明朝"), 32));
    unsetenv("NUBERAKI_DEBUG_LOG");
    EXPECT_FALSE(f->HasFace());
    plat::GlyphBitmap g;
    EXPECT_FALSE(f->Glyph(0x82A0, plat::GlyphMode::Mono, g));
    // Without a face the metrics still answer with the requested height.
    EXPECT_EQ(f->Metrics().height, 32);
    std::string text = nbtest::ReadBytes(log);
    EXPECT_NE(text.find("no Japanese font"), std::string::npos) << text;
    // Only the Japanese-capable faces are ever listed.
    EXPECT_TRUE(plat::ListFontFaces().empty());
}

TEST_F(FontTest, FontFaceCopyStopsBeforeASplitCharacter)
{
    plat::LogFont lf;
    std::string name(30, 'a');
    name += plat::SjisView(u8"明");  // bytes 30 and 31: no room for the trail
    lf.SetFace(name);
    // Cutting at 31 bytes would keep a lead byte without its trail, so the whole character goes
    // and 30 remain. Single-byte text, as below, fills all 31.
    EXPECT_EQ(lf.Face(), std::string(30, 'a'));
    lf.SetFace(std::string(40, 'b'));
    EXPECT_EQ(lf.Face().size(), 31u);
    EXPECT_EQ(lf.faceName[31], '\0');
}

TEST_F(FontTest, FontBoxSourceStandsInForFreeType)
{
    auto box = std::make_shared<plat::BoxFont>();
    box->metrics = [](int h) { return plat::FontMetrics{h, h - 2, 2, double(h)}; };
    box->glyph = [](uint32_t u, int) -> std::optional<plat::BoxGlyph> {
        if (u == 0x20)
            return plat::BoxGlyph{0, 0, 0, 0, 8};
        // Five wide and three rows high: the pitch rounds up to 8, giving 8 × 3 = 24 bytes.
        return plat::BoxGlyph{5, 3, 1, 4, 16};
    };
    plat::Fonts().boxFont = box;
    plat::FontRef f = plat::CreateFont(Request("anything", 16));
    EXPECT_EQ(f->Family(), "Box");
    EXPECT_EQ(f->Metrics().ascent, 14);
    plat::GlyphBitmap g;
    ASSERT_TRUE(f->Glyph(0x41, plat::GlyphMode::Grey, g));
    EXPECT_EQ(g.pitch, 8);
    EXPECT_EQ(g.Size(), 24u);
    EXPECT_EQ(g.At(4, 2), 64);
    // Column 4 is the last inked one; column 5 is padding within the pitch of 8 and stays 0.
    EXPECT_EQ(g.At(5, 2), 0);
    ASSERT_TRUE(f->Glyph(0x20, plat::GlyphMode::Mono, g));
    EXPECT_EQ(g.Size(), 0u);
    // Two Glyph calls, two renders: the blank space counts as well.
    EXPECT_EQ(plat::Fonts().renders, 2u);
}

} // namespace
