// Picture codes, the loader's member precedence, and GRP, CHR and CHL.
#include "play_test_support.hpp"
#include "script/game_script.hpp"
#include "script/pictures.hpp"
#include "textscript/engine_state.hpp"

namespace gametest {
namespace {

using namespace Game;

std::vector<std::string> Names(const std::vector<PicturePart>& parts) {
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.push_back(p.name + "@" + std::to_string(p.x));
    return out;
}

class PicturesTest : public PlayTest {};

TEST_F(PicturesTest, CompositionTable) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Names(LayeredPictureParts("bg31020")), (V{"bg30000@0", "bg31000@0", "bg30020@0"}));
    EXPECT_EQ(Names(LayeredPictureParts("bg30000")), (V{"bg30000@0"}));
    EXPECT_EQ(Names(LayeredPictureParts("BG1")), (V{"BG10000@0"})) << "missing positions are '0'";
    EXPECT_EQ(Names(LayeredPictureParts(std::string(40, '1'))),
              (V{"1110000@0", "1111000@0", "1110100@0", "1110010@0", "1110001@0"}));
    EXPECT_EQ(Names(CharacterPictureParts("A010203", 3)), (V{"H010000@0", "A000200@414", "A000003@414"}));
    EXPECT_EQ(Names(CharacterPictureParts("A010203", 4)), (V{"H010000@0", "A000200@17", "A000003@17"}));
    EXPECT_EQ(Names(CharacterPictureParts("B000102", 3)), (V{"B000100@0", "B000002@0"}));
    EXPECT_EQ(Names(CharacterPictureParts("J000100", 4)), (V{"J000100@0"}));
    EXPECT_EQ(Names(CharacterPictureParts("Z000100", 3)), (V{"Z000100@0"}));
    EXPECT_EQ(Names(CharacterPictureParts("b0001", 4)), (V{"b000100@13"})) << "letters fold; a missing pair is none";
}

TEST_F(PicturesTest, TheFirstMemberFoundDecides) {
    MakeScriptFolder({{"both.jpg", "j"}, {"both.png", "p"}, {"tonly.tif", "t"}, {"bonly.bmp", "b"}, {"low.png", "l"}});
    Archive* a = State().ScriptArchive;
    EXPECT_EQ(FindPictureMember(a, "both", 0, 0), "both.jpg");
    EXPECT_EQ(FindPictureMember(a, "tonly", 0, 0), "tonly.tif");
    EXPECT_EQ(FindPictureMember(a, "bonly", 0, 0), "bonly.bmp");
    EXPECT_EQ(FindPictureMember(a, "LOW", 0, 0), "LOW.png") << "upper-case words meet lower-case files";
    EXPECT_EQ(FindPictureMember(a, "none", 1, 0), "");
    try {
        FindPictureMember(a, "none", 0, 0);
        FAIL();
    } catch (const ExceptionHandle& e) {
        EXPECT_STREQ(e.message, "Script Error: file not found 'none'.");
        EXPECT_EQ(e.line, 536);
    }
    EXPECT_TRUE(TextScript::Engine().seenPictureNames.head == nullptr);
    FindPictureMember(a, "both", 0, 1);
    EXPECT_EQ(TextScript::MarkPictureSeen("both.jpg"), 1) << "record hands the member on";
}

TEST_F(PicturesTest, CommandsRecordTheirStateBlocks) {
    MakeScriptFolder({{"bg10000.png", "x"}, {"bg12000.png", "x"}, {"h010000.png", "x"}, {"a000200.png", "x"},
                      {"a000003.png", "x"}, {"b000100.png", "x"}});
    std::string text = ScriptText({u8".GRP bg12000", u8".GRP bg10000", u8".CHR A010203", u8".CHL B000100",
                                   u8".PST K1 = 1", u8".GRP black", u8".GRP White"});
    GameScript script;
    script.Compile(text.data(), text.size(), "g.txt");
    auto& b = State().StateBlocks;
    std::vector<std::string> seen;
    std::vector<int> kinds;
    // Execute one by one to see the blocks after each.
    for (TextScript::Command* c = script.First(); c && c->type != TextScript::CmdReturn; c = c->Execute()) {
        kinds.push_back(b[BackgroundBlock].kind * 10 + b[OverlayBlock].kind);
    }
    kinds.push_back(b[BackgroundBlock].kind * 10 + b[OverlayBlock].kind);
    EXPECT_EQ(kinds, (std::vector<int>{0, 20, 20, 30, 31, 31, 0, 10}));
    EXPECT_EQ(State().SeenPictureList, std::vector<std::string>{"BG1"}) << "added once";
    EXPECT_EQ(State().TransitionBits & SlowTransition, SlowTransition);
    EXPECT_EQ(State().TransitionBits & PicturePending, PicturePending) << "no message showed it";
}

} // namespace
} // namespace gametest
