// "config.xml": the thumbnail sizes, positions, flags and hero names read
// from small texts, with every missing part kept harmless.
#include "screen_harness.hpp"

#include <cstring>

#include "script/config_xml.hpp"
#include "script/game_state.hpp"

namespace screentest {
namespace {

using gametest::Cp;

// Wraps a body in the declaration and the root element. The declared encoding fits the CP932 bytes
// that Cp() makes.
std::string Config(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<config>\r\n" + body + "</config>\r\n";
}

TEST(ConfigXmlTest, ScreensReadTheirEntries) {
    struct Case {
        const char* name;
        std::string body;
        const char* element;
        int width, height;
        // In order: x, y, whether a flag attribute is present, the flag and the element's text.
        std::vector<std::tuple<int, int, bool, std::string, std::string>> entries;
    };
    // A size counts only as plain digits above zero: "+5" falls back to 140 by 105, while "00007"
    // is 7. Positions are read more loosely: " -5, 7x" gives -5 and 7, but "3;4" without a comma
    // gives 0 and 0, not 3.
    const std::vector<Case> cases = {
        {"sizes and positions", "<sceneplay width=\"120\" height=\"90\"><cg pos=\"40,300\" flag=\"SCENE1\"/>"
                                "<cg pos=\" -5, 7x\" flag=\"b\"/></sceneplay>",
         "sceneplay", 120, 90, {{40, 300, true, "SCENE1", ""}, {-5, 7, true, "b", ""}}},
        {"bad sizes fall back", "<cgalbum width=\"abc\"><cg pos=\"1,2\" flag=\"BG1\">a,b</cg></cgalbum>", "cgalbum",
         140, 105, {{1, 2, true, "BG1", "a,b"}}},
        {"zero, sign and overflow fall back", "<cgalbum width=\"0\" height=\"+5\"/>", "cgalbum", 140, 105, {}},
        {"a large size is kept", "<cgalbum width=\"5000\" height=\"00007\"/>", "cgalbum", 5000, 7, {}},
        {"document order, missing parts kept",
         "<sceneplay><cg flag=\"one\"/><cg pos=\"3;4\"/><cg pos=\"5,6\" flag=\"\"/></sceneplay>", "sceneplay", 140,
         105, {{0, 0, true, "one", ""}, {0, 0, false, "", ""}, {5, 6, true, "", ""}}},
        {"names are case-sensitive", "<SCENEPLAY><cg pos=\"1,1\" flag=\"x\"/></SCENEPLAY>", "sceneplay", 140, 105, {}},
        {"missing element", "<system/>", "cgalbum", 140, 105, {}},
    };
    for (const Case& c : cases) {
        auto root = Game::ParseConfigXml(Config(c.body));
        Game::ConfigScreen s = Game::ReadConfigScreen(root.get(), c.element);
        EXPECT_EQ(s.width, c.width) << c.name;
        EXPECT_EQ(s.height, c.height) << c.name;
        // An assertion, because the loop below indexes the expected entries by the count that was
        // read.
        ASSERT_EQ(s.entries.size(), c.entries.size()) << c.name;
        for (size_t i = 0; i < s.entries.size(); ++i) {
            const auto& [x, y, hasFlag, flag, text] = c.entries[i];
            EXPECT_EQ(s.entries[i].x, x) << c.name << " " << i;
            EXPECT_EQ(s.entries[i].y, y) << c.name << " " << i;
            EXPECT_EQ(s.entries[i].flag, flag) << c.name << " " << i;
            // Only hasFlag tells flag="" from a missing attribute, since both leave the flag text
            // empty.
            EXPECT_EQ(s.entries[i].hasFlag, hasFlag) << c.name << " " << i;
            EXPECT_EQ(s.entries[i].text, text) << c.name << " " << i;
        }
    }
    // A null root gives a screen without entries, so a caller need not check that the file could
    // be parsed.
    EXPECT_EQ(Game::ReadConfigScreen(nullptr, "cgalbum").entries.size(), 0u);
}

TEST(ConfigXmlTest, UnlocksFoldLetters) {
    Game::ConfigEntry e;
    e.flag = "scene1";
    e.hasFlag = true;
    // One match anywhere in the list is enough, whatever the case of its ASCII letters.
    EXPECT_TRUE(Game::IsUnlocked(e, {"X", "SCENE1"}));
    EXPECT_FALSE(Game::IsUnlocked(e, {"SCENE2"}));
    e.hasFlag = false;
    e.flag.clear();
    // The empty flag would equal the empty name in the list, so hasFlag has to be tested before
    // the names are compared.
    EXPECT_FALSE(Game::IsUnlocked(e, {""})) << "no flag, never unlocked";
    // Trail bytes are not folded: 0x82 0x61 and 0x82 0x81 differ.
    e = Game::ConfigEntry{0, 0, true, "\x82\x61", ""};
    EXPECT_FALSE(Game::IsUnlocked(e, {"\x82\x81"}));
}

class HeroNameTest : public testing::Test {
protected:
    ScreenHarness h_;
    std::string First() const { return Game::State().System.heroFirst; }
    std::string Last() const { return Game::State().System.heroLast; }
};

TEST_F(HeroNameTest, ReadsTheConfigNames) {
    // 70 bytes with a lead byte at 62: the cut to 63 ends before it.
    const std::string name70 = std::string(62, 'a') + Cp(u8"い") + std::string(6, 'b');
    ASSERT_EQ(name70.size(), 70u);
    h_.UseScriptFiles({{"config.xml", Config("<system><name first=\"" + Cp(u8"山田") + "\" last=\"" + name70 +
                                             "\"/></system>")}});
    // A leftover value, to show that the read replaces the name and does not keep an earlier one.
    std::strcpy(Game::State().System.heroFirst, "old");
    Game::ReadDefaultHeroName();
    EXPECT_EQ(First(), Cp(u8"山田"));
    EXPECT_EQ(Last(), std::string(62, 'a'));
}

TEST_F(HeroNameTest, MissingPartsGiveEmptyNames) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        const char* first;
        const char* last;
        const char* debug;
    } cases[] = {
        {"no file", {{"other.txt", "x"}}, "", "", "config.xml: not found"},
        {"no name", {{"config.xml", Config("<system/>")}}, "", "", "no system > name"},
        {"no last", {{"config.xml", Config("<system><name first=\"A\"/></system>")}}, "A", "", "has no last"},
        {"syntax error half-way",
         {{"config.xml", "<config>\r\n<system><name first=\"B\" last=\"C\"/></system>\r\n<cgalbum <x>\r\n"}},
         "B",
         "C",
         "config.xml(3): syntax error"},
    };
    for (const Case& c : cases) {
        // A harness of its own per case, so DebugHas() cannot find a line written by an earlier
        // one.
        ScreenHarness h;
        h.UseScriptFiles(c.files);
        // Both names start out filled, so an expected "" proves that the name was cleared and not
        // merely left alone.
        std::strcpy(Game::State().System.heroFirst, "old");
        std::strcpy(Game::State().System.heroLast, "old");
        Game::ReadDefaultHeroName();
        EXPECT_EQ(std::string(Game::State().System.heroFirst), c.first) << c.name;
        EXPECT_EQ(std::string(Game::State().System.heroLast), c.last) << c.name;
        EXPECT_TRUE(h.DebugHas(c.debug)) << c.name;
    }
}

} // namespace
} // namespace screentest
