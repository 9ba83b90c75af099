// Picture codes, the loader's member precedence, and GRP, CHR and CHL.
#include "dxdraw/surface.hpp"
#include "picture_writers.hpp"
#include "play_test_support.hpp"
#include "script/game_script.hpp"
#include "script/pictures.hpp"
#include "textscript/engine_state.hpp"

namespace gametest {
namespace {

using namespace Game;

// Flattens each part to "name@x", so that a single comparison checks names, offsets and drawing
// order together.
std::vector<std::string> Names(const std::vector<PicturePart>& parts) {
    std::vector<std::string> out;
    for (const auto& p : parts)
        out.push_back(p.name + "@" + std::to_string(p.x));
    return out;
}

class PicturesTest : public PlayTest {};

TEST_F(PicturesTest, CompositionTable) {
    using V = std::vector<std::string>;
    // The first digit picks the base picture and a later digit other than 0 adds one layer with
    // the other later digits zeroed. Here 3,1,0,2,0 gives 30000, then 31000 for the 1 and 30020
    // for the 2; the two zeros add nothing.
    EXPECT_EQ(Names(LayeredPictureParts("bg31020")), (V{"bg30000@0", "bg31000@0", "bg30020@0"}));
    EXPECT_EQ(Names(LayeredPictureParts("bg30000")), (V{"bg30000@0"}));
    EXPECT_EQ(Names(LayeredPictureParts("BG1")), (V{"BG10000@0"})) << "missing positions are '0'";
    // An overlong code is cut: the parts are built from the first seven characters, two of prefix
    // and five digits, whatever the prefix is.
    EXPECT_EQ(Names(LayeredPictureParts(std::string(40, '1'))),
              (V{"1110000@0", "1111000@0", "1110100@0", "1110010@0", "1110001@0"}));
    // The code is a letter and three digit pairs. Pair 01 becomes the H part, 02 and 03 become two
    // parts under the code's own letter, and the offset applies to those two while H stays at 0.
    // The second argument changes the offset: 414 for 3, 17 for 4.
    EXPECT_EQ(Names(CharacterPictureParts("A010203", 3)), (V{"H010000@0", "A000200@414", "A000003@414"}));
    EXPECT_EQ(Names(CharacterPictureParts("A010203", 4)), (V{"H010000@0", "A000200@17", "A000003@17"}));
    // A first pair of 00 yields no H part, so the list starts with the letter's own parts.
    EXPECT_EQ(Names(CharacterPictureParts("B000102", 3)), (V{"B000100@0", "B000002@0"}));
    EXPECT_EQ(Names(CharacterPictureParts("J000100", 4)), (V{"J000100@0"}));
    EXPECT_EQ(Names(CharacterPictureParts("Z000100", 3)), (V{"Z000100@0"}));
    EXPECT_EQ(Names(CharacterPictureParts("b0001", 4)), (V{"b000100@13"})) << "letters fold; a missing pair is none";
}

TEST_F(PicturesTest, TheFirstMemberFoundDecides) {
    // The contents are single letters and not pictures: the lookup goes by name and extension and
    // does not decode.
    MakeScriptFolder({{"both.jpg", "j"}, {"both.png", "p"}, {"tonly.tif", "t"}, {"bonly.bmp", "b"}, {"low.png", "l"}});
    Archive* a = State().ScriptArchive;
    EXPECT_EQ(FindPictureMember(a, "both", 0, 0), "both.jpg");
    EXPECT_EQ(FindPictureMember(a, "tonly", 0, 0), "tonly.tif");
    EXPECT_EQ(FindPictureMember(a, "bonly", 0, 0), "bonly.bmp");
    // The result keeps the spelling the caller gave and adds the extension that was found, so it
    // need not match the file's own case.
    EXPECT_EQ(FindPictureMember(a, "LOW", 0, 0), "LOW.png") << "upper-case words meet lower-case files";
    // The third argument makes a missing picture acceptable: the result is then an empty string,
    // where 0 throws.
    EXPECT_EQ(FindPictureMember(a, "none", 1, 0), "");
    try {
        FindPictureMember(a, "none", 0, 0);
        FAIL();
    } catch (const ExceptionHandle& e) {
        EXPECT_STREQ(e.message, "Script Error: file not found 'none'.");
        EXPECT_EQ(e.line, 536);
    }
    // The lookups so far passed 0 as the last argument, so nothing may be recorded yet. This has
    // to be checked before the call below, which passes 1.
    EXPECT_TRUE(TextScript::Engine().seenPictureNames.head == nullptr);
    FindPictureMember(a, "both", 0, 1);
    // The name recorded is the member with its extension, "both.jpg", not the word "both" that was
    // looked up.
    EXPECT_EQ(TextScript::MarkPictureSeen("both.jpg"), 1) << "record hands the member on";
}

std::string Str(const picw::Bytes& b) { return std::string(b.begin(), b.end()); }

// One flat 8x8 block, the unit JPEG codes in, so that the lossy coding shifts the colour by no
// more than the small tolerance the loader test allows.
std::string Jpeg(uint8_t r, uint8_t g, uint8_t b) {
    picw::JpegImage j;
    j.width = j.height = 8;
    for (int i = 0; i < 64; ++i)
        j.pixels.insert(j.pixels.end(), {r, g, b});
    return Str(picw::EncodeJpeg(j));
}

// Takes 24 or 32 bits. Both give rows of 8 bytes: 2 pixels of 3 bytes plus 2 of padding, or 2
// pixels of 4 bytes.
std::string Bmp(int bits) {
    picw::BmpImage b;
    b.width = 2;
    b.height = 2;
    b.bits = static_cast<uint16_t>(bits);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            b.rows.insert(b.rows.end(), {0, 0, 255}); // red
            if (bits == 32)
                b.rows.push_back(255);
        }
        if (bits == 24)
            b.rows.insert(b.rows.end(), {0, 0}); // rows padded to 4 bytes
    }
    return Str(picw::EncodeBmp(b));
}

// B, G, R, T of pixel (x, y).
std::vector<int> Px(Surface* s, int x, int y) {
    // Reads four bytes, so the surface must be 32 bits deep. They are returned as ints to let the
    // tests compare with a tolerance.
    const uint8_t* p = s->PixelAddress(x, y);
    return {p[0], p[1], p[2], p[3]};
}

TEST_F(PicturesTest, LoaderPrecedenceAndErrors) {
    // Green, while both.jpg is blue, so the loaded pixel tells which of the two members was taken.
    std::string png = SolidPng(2, 2, 0x00FF00FF);
    // short.bmp ends inside its headers, and junk.bmp has the right first two bytes with nonsense
    // behind them. broken.jpg stands beside a good broken.png to show that a failed decode does
    // not fall back to the next extension.
    MakeScriptFolder({{"both.jpg", Jpeg(0, 0, 255)}, {"both.png", png}, {"broken.jpg", "garbage"},
                      {"broken.png", png}, {"tonly.tif", "II*\0garbage"}, {"b24.bmp", Bmp(24)},
                      {"b32.bmp", Bmp(32)}, {"short.bmp", Bmp(24).substr(0, 40)},
                      {"junk.bmp", "BM" + std::string(100, '\x7f')}, {"low.png", png}});
    Archive* a = State().ScriptArchive;
    // A null error with an empty pixel means that the load succeeds with a null surface, as for
    // the optional "none". Errors for a member that was found but could not be read name it with
    // its extension; a word with no member is named bare.
    struct Row {
        const char* name;
        int optional;
        const char* error; // null: loads
        std::vector<int> pixel;
    } rows[] = {
        {"both", 0, nullptr, {255, 0, 0, 0}},
        {"broken", 0, "Script Error: JPEG decode error 'broken'.", {}},
        {"tonly", 0, "Script Error: file not found 'tonly.tif'.", {}},
        {"b24", 0, nullptr, {0, 0, 255, 0}},
        {"b32", 0, nullptr, {0, 0, 255, 0}},
        {"short", 0, "Script Error: file not found 'short.bmp'.", {}},
        {"junk", 0, "Script Error: file not found 'junk.bmp'.", {}},
        {"none", 1, nullptr, {}},
        {"none", 0, "Script Error: file not found 'none'.", {}},
        {"LOW", 0, nullptr, {0, 255, 0, 0}},
    };
    for (const Row& r : rows) {
        try {
            SurfaceRef s(LoadPicture(a, r.name, r.optional, 0));
            // Reached only when nothing was thrown, so a row that expects an error fails here.
            EXPECT_FALSE(r.error) << r.name;
            if (r.pixel.empty()) {
                EXPECT_EQ(s.get(), nullptr) << r.name;
                continue;
            }
            ASSERT_TRUE(s.get()) << r.name;
            EXPECT_EQ(s->Depth(), 32);
            std::vector<int> got = Px(s.get(), 0, 0);
            for (size_t k = 0; k < 4; ++k)
                EXPECT_NEAR(got[k], r.pixel[k], 3) << r.name << " byte " << k;
        } catch (const ExceptionHandle& e) {
            ASSERT_TRUE(r.error) << r.name << ": " << e.message;
            EXPECT_STREQ(e.message, r.error);
        }
    }
}

TEST_F(PicturesTest, OpacityBecomesTransparencyAndComposesOverTheOldPixels) {
    picw::PngImage png;
    png.width = 3;
    png.height = 1;
    png.colorType = 6;
    png.rows.push_back({0, 0, 255, 0, 0, 0, 255, 128, 0, 0, 255, 255}); // blue at 0, 128, 255
    MakeScriptFolder({{"t.png", Str(picw::EncodePng(png))}});
    SurfaceRef s(LoadPicture(State().ScriptArchive, "t", 0, 0));
    ASSERT_TRUE(s.get());
    // The fourth byte is 255 minus the PNG's alpha: 0 gives 255, 128 gives 127 and 255 gives 0.
    EXPECT_EQ(Px(s.get(), 0, 0)[3], 255);
    EXPECT_EQ(Px(s.get(), 1, 0)[3], 127);
    EXPECT_EQ(Px(s.get(), 2, 0)[3], 0);

    SurfaceRef back(CreatePlayPicture());
    back->Fill(nullptr, 0xFF0000, 255); // red
    BltParams params;
    params.mode = MakeMode(OpCopy, 0, SelectSourceFlag);
    back->Blt(0, 0, s.get(), nullptr, nullptr, &params);
    auto bgr = [&](int x) {
        std::vector<int> p = Px(back.get(), x, 0);
        // Drops the transparency byte, since the blend is judged by colour alone.
        p.resize(3);
        return p;
    };
    EXPECT_EQ(bgr(0), (std::vector<int>{0, 0, 255})) << "red kept under the transparent pixel";
    std::vector<int> half = Px(back.get(), 1, 0);
    // With transparency 127 the source weighs 128/255 and the old pixel 127/255, so blue comes to
    // 128 and red to 127.
    EXPECT_NEAR(half[0], 128, 2);
    EXPECT_NEAR(half[2], 127, 2);
    EXPECT_EQ(bgr(2), (std::vector<int>{255, 0, 0}));
}

TEST_F(PicturesTest, CommandsRecordTheirStateBlocks) {
    std::string png = SolidPng(2, 2, 0xFF0000FF);
    // The members cover the parts the codes below expand to: A010203 needs h010000, a000200 and
    // a000003, and bg12000 needs bg10000 as its base.
    MakeScriptFolder({{"bg10000.png", png}, {"bg12000.png", png}, {"h010000.png", png}, {"a000200.png", png},
                      {"a000003.png", png}, {"b000100.png", png}});
    std::string text = ScriptText({u8".GRP bg12000", u8".GRP bg10000", u8".CHR A010203", u8".CHL B000100",
                                   u8".PST K1 = 1", u8".GRP black", u8".GRP White"});
    GameScript script;
    script.Compile(text.data(), text.size(), "g.txt");
    auto& b = State().StateBlocks;
    std::vector<std::string> seen;
    std::vector<int> kinds;
    // Execute one by one to see the blocks after each.
    for (TextScript::Command* c = script.First(); c && c->type != TextScript::CmdReturn; c = c->Execute()) {
        // Packs both kinds into one number, background in the tens and overlay in the units: 31 is
        // background 3 with overlay 1. It is taken before the command runs, so the first entry is
        // the untouched state.
        kinds.push_back(b[BackgroundBlock].kind * 10 + b[OverlayBlock].kind);
    }
    // The loop stops at the return command without a push, so the state after the last .GRP is
    // added here.
    kinds.push_back(b[BackgroundBlock].kind * 10 + b[OverlayBlock].kind);
    // .CHR sets the background to 3, .CHL adds the overlay, .PST changes neither, and .GRP black
    // clears both.
    EXPECT_EQ(kinds, (std::vector<int>{0, 20, 20, 30, 31, 31, 0, 10}));
    // bg12000 and bg10000 share the entry BG1, the first three characters in capitals; the
    // character commands add none.
    EXPECT_EQ(State().SeenPictureList, std::vector<std::string>{"BG1"}) << "added once";
    EXPECT_EQ(State().TransitionBits & SlowTransition, SlowTransition);
    EXPECT_EQ(State().TransitionBits & PicturePending, PicturePending) << "no message showed it";
}

} // namespace
} // namespace gametest
