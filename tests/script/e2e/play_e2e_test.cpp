// The program in a copy of the sample game (loose and packed), headless,
// played from its first page to an ending by one input script that waits
// for the published states: how it ends, what the pages show, the order of
// the sounds; and a copy whose script names a missing picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dxdraw/support/scene_support.hpp"
#include "platform/png_writer.hpp"
#include "platform/text.hpp"
#include "support/test_support.hpp"
#include "trace_log.hpp"

namespace gametest {
namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};

class SampleRun : public testing::Test {
protected:
    // The logo clicked away, then the title's start button.
    const std::string StartPlay =
        "1 await wait \"logo\"\n+1 click 400 300\n+1 await wait \"title\"\n+1 click 596 372\n";

    // The program and its data, copied: the run writes its settings back.
    void Copy(bool packed) {
        fs::copy(std::string(NB_SAMPLE_DIR) + (packed ? "-packed" : ""), dir_, fs::copy_options::recursive);
    }

    // Runs the program with the script; the exit status (-1: a signal).
    int Run(const std::string& script) {
        nbtest::WriteBytes(nbtest::TempDir() / "input.txt", script);
        fs::remove(log_);
        const std::vector<std::string> env{
            "NUBERAKI_PLATFORM=headless", "NUBERAKI_TRACE=1",
            "NUBERAKI_INPUT_SCRIPT=" + (nbtest::TempDir() / "input.txt").string(),
            "NUBERAKI_DEBUG_LOG=" + log_.string(), "SDL_AUDIODRIVER=dummy"};
        return nbtest::RunProgram(dir_ / "nuberaki01", {}, env, nbtest::TempDir());
    }
    std::string Log() const { return nbtest::ReadBytes(log_); }
    fs::path Shot(const std::string& name) const { return nbtest::TempDir() / (name + ".png"); }
    plat::FrontImage Image(const std::string& name) const {
        const std::string bytes = nbtest::ReadBytes(Shot(name));
        auto image = plat::DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_TRUE(image) << name;
        return image.value_or(plat::FrontImage{});
    }

    // After the start, the page-by-page script: a dump two frames into the
    // waits it probes (the first of them draws the page), clicks at a point
    // off every button and choice line, the right click that hides the window and the
    // clicks that show it again and turn, the auto button on page 6, a click
    // in the auto pause of page 8, the route through the turn select to the
    // first ending, and the title's quit button.
    std::string PlayScript() const {
        auto dump = [&](const char* name) { return "+2 dump " + Shot(name).string() + "\n"; };
        return StartPlay + "+0 await wait \"page 2\"\n" + dump("pb2") +
               "+1 click 400 300\n"
               "+0 await wait \"page 3\"\n" +
               dump("pb3") +
               "+1 button down right\n"
               "+1 button up right\n"
               "+1 dump " + Shot("pb3-hidden").string() + "\n"
               "+1 click 400 300\n"
               "+3 click 400 300\n"
               "+0 await wait \"page 4\"\n" +
               dump("pb4") +
               "+1 click 400 300\n"
               "+0 await wait \"page 5\"\n"
               "+2 click 400 300\n"
               "+0 await wait \"page 6\"\n"
               "+2 click 770 500\n"
               // D0003 lasts 2 s of virtual time (125 frames), then the pause.
               "+0 await wait \"voice 7\"\n"
               "+0 await wait \"auto 7\" 140\n"
               "+0 await wait \"auto 8\"\n"
               "+1 click 400 300\n"
               "+0 await wait \"page 8\"\n" +
               dump("pb8") +
               "+1 click 400 300\n"
               "+0 await wait \"page 10\"\n"
               "+2 click 400 300\n"
               "+0 await wait \"page 11\"\n"
               "+2 click 400 300\n"
               "+0 await wait \"choice 3\"\n"
               "+2 click 400 150\n"
               "+0 await wait \"panels A B C D\"\n"
               "+2 click 100 300\n"
               "+0 await wait \"panels AB C D\"\n"
               "+2 click 100 300\n"
               "+0 await wait \"page 29\"\n"
               "+2 click 400 300\n"
               "+0 await wait \"choice 3\"\n"
               "+2 click 400 150\n"
               "+0 await run \"end 1\"\n"
               // Back at the title: its quit button.
               "+1 await wait \"title\"\n"
               "+1 click 596 564\n";
    }

    fs::path dir_ = nbtest::TempDir() / "game";
    fs::path log_ = nbtest::TempDir() / "debug.log";
};

class PlayE2e : public SampleRun, public testing::WithParamInterface<bool> {
protected:
    PlayE2e() { Copy(GetParam()); }
};

Rgb At(const plat::FrontImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return {-1, -1, -1};
    const uint32_t p = image.At(x, y);
    return {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF)};
}

void ExpectNear(const plat::FrontImage& image, int x, int y, Rgb want, int tolerance, const std::string& what) {
    const Rgb got = At(image, x, y);
    EXPECT_NEAR(got.r, want.r, tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, tolerance) << what << " at " << x << "," << y;
}

// The text layer's rectangle, where the glyphs' edges may differ.
bool InText(int x, int y) { return x >= 24 && x < 760 && y >= 444 && y < 584; }

TEST_P(PlayE2e, PlaysFromTheFirstPageToAnEnding) {
    ASSERT_EQ(Run(PlayScript()), 0) << Log();
    const std::string log = Log();
    EXPECT_EQ(log.find("Exception Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("headless:"), std::string::npos) << log;
    const auto events = ParseTrace(log);
    ASSERT_FALSE(events.empty());
    // The first ending goes back to the title.
    EXPECT_NE(log.find("trace: run end 1\nReset Start\n"), std::string::npos) << log;

    // Page 2: the JPEG's blue, button 0 (red at level 128) over the frame,
    // the reader's cursor.
    const auto pb2 = Image("pb2");
    ExpectNear(pb2, 50, 50, {0, 0, 160}, 3, "pb 2 background");
    const Rgb frame = At(pb2, 10, 420);
    ExpectNear(pb2, 10, 420, {40, 40, 210}, 3, "pb 2 frame");
    ExpectNear(pb2, 776, 452, {(255 * 128 + frame.r * 127) / 255, frame.g * 127 / 255, frame.b * 127 / 255}, 2,
               "pb 2 button 0");
    ExpectNear(pb2, 764, 572, {255, 255, 255}, 0, "pb 2 cursor");

    // Page 3: four layers in four formats, the half-red blend over blue;
    // then the window hidden over the plain base.
    const auto pb3 = Image("pb3");
    ExpectNear(pb3, 200, 200, {255, 0, 0}, 0, "pb 3 png");
    ExpectNear(pb3, 200, 350, {128, 0, 80}, 2, "pb 3 half red");
    ExpectNear(pb3, 400, 200, {0, 255, 0}, 0, "pb 3 tif");
    ExpectNear(pb3, 600, 200, {255, 255, 0}, 0, "pb 3 bmp");
    ExpectNear(pb3, 600, 350, {0, 255, 255}, 0, "pb 3 palette png");
    ExpectNear(pb3, 50, 50, {0, 0, 160}, 3, "pb 3 base");
    ExpectNear(Image("pb3-hidden"), 400, 500, {0, 0, 160}, 3, "pb 3 without the window");

    // Page 4: grey 64; A at 414 (orange body, white face); B at 13
    // (magenta body, black face).
    const auto pb4 = Image("pb4");
    ExpectNear(pb4, 50, 50, {64, 64, 64}, 0, "pb 4 background");
    ExpectNear(pb4, 600, 300, {255, 128, 0}, 0, "pb 4 A's body");
    ExpectNear(pb4, 600, 200, {255, 255, 255}, 0, "pb 4 A's face");
    ExpectNear(pb4, 200, 300, {255, 0, 255}, 0, "pb 4 B's body");
    ExpectNear(pb4, 200, 200, {0, 0, 0}, 0, "pb 4 B's face");

    // Page 8: the JPEG wins over the PNG of the same name.
    ExpectNear(Image("pb8"), 400, 300, {128, 0, 128}, 3, "pb 8");

    // Pages 3 and 4 as the goldens show them, outside the text.
    auto allowed = [](int x, int y) {
        return InText(x, y) ? scenetest::ChannelRange{-255, 255} : scenetest::ChannelRange{-3, 3};
    };
    EXPECT_TRUE(scenetest::MatchesGolden(pb3, "e2e/golden/pb3.png", allowed));
    EXPECT_TRUE(scenetest::MatchesGolden(pb4, "e2e/golden/pb4.png", allowed));

    // The sounds of the run in the story's order (the title has its own).
    std::vector<TraceEvent> run;
    for (const TraceEvent& e : events) {
        if (e.kind == "run")
            break;
        run.push_back(e);
    }
    const auto sounds = SoundLines(run);
    std::string missing;
    EXPECT_TRUE(InOrder(sounds,
                        {
                            "play 0 bgm/BGM03.ogg loop=1",
                            "play 3 voice/D0001.ogg loop=0",
                            "stop 3",
                            "play 3 voice/F0001.ogg loop=0",
                            "play 1 se/SE01.ogg loop=0",
                            "play 2 se/SE02.ogg loop=1",
                            "play 3 voice/D0002.ogg loop=0",
                            "play 3 voice/D0003.ogg loop=0",
                            "play 3 voice/D0003.ogg loop=0",
                            "stop 0",
                            "play 2 se/SE01.ogg loop=0",
                            "play 0 bgm/BGM01.ogg loop=1",
                            "stop 0",
                            "stop 1",
                            "stop 2",
                            "stop 3",
                        },
                        &missing))
        << missing;
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "play 0 bgm/BGM03.ogg loop=1"), 1);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "play 3 voice/D0003.ogg loop=0"), 2);
    // The run ends with the closing stops.
    ASSERT_GE(sounds.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(sounds.end() - 4, sounds.end()),
              (std::vector<std::string>{"stop 0", "stop 1", "stop 2", "stop 3"}));
}

// The engine's runner reports the picture's error and ends the run: the
// run's result 0 quits the program, with status 1 for the reported error.
TEST_F(SampleRun, AMissingPictureEndsTheRunWithTheErrorBlock) {
    Copy(false);
    const fs::path start = dir_ / "script" / "data" / "_start.txt";
    std::string text = nbtest::ReadBytes(start);
    const std::string good = ".GRP bg10000\r\n";
    const size_t at = text.find(good);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, good.size(), ".GRP zz10000\r\n");
    nbtest::WriteBytes(start, text);
    EXPECT_EQ(Run("1 limit 5000\n" + StartPlay + "+0 await run \"end 0\"\n"), 1);
    const std::string log = Log();
    const size_t block = log.find("Exception Error:\n");
    ASSERT_NE(block, std::string::npos) << log;
    EXPECT_NE(log.find(" Message: Script Error: file not found 'ZZ10000'.\n", block), std::string::npos) << log;
    EXPECT_NE(log.find("trace: run end 0\n", block), std::string::npos) << log;
    EXPECT_EQ(log.find("trace: page 2"), std::string::npos) << log;
    EXPECT_EQ(log.find("headless:"), std::string::npos) << log;
}

// The other routes of the sample: each choice and panel screen answered by
// its click, the pages by a click off every line; back at the title, quit.
TEST_F(SampleRun, TheRoutesReachTheirEndings) {
    struct Route {
        const char* name;
        std::vector<std::pair<const char*, const char*>> clicks; // await, click point
        std::vector<const char*> trace;
    } routes[] = {
        {"panel D, then A on turn 2",
         {{"choice 3", "400 150"}, {"panels A B C D", "650 300"}, {"panels A B CD", "100 300"},
          {"page 29", "400 300"}, {"choice 3", "400 234"}},
         {"trace: turnselect set=A B C D key=4\n", "trace: turnselect set=A B CD key=1\n",
          "trace: choice n=3 chosen=2 label=E_END\n", "trace: ending 8\n", "trace: run end 1\n"}},
        {"panel B, then C, then CD",
         {{"choice 3", "400 150"}, {"panels A B C D", "300 300"}, {"panels AB C D", "450 300"},
          {"panels AB CD", "700 300"}, {"page 29", "400 300"}, {"choice 3", "400 192"}},
         {"trace: turnselect set=AB C D key=3\n", "trace: turnselect set=AB CD key=6\n",
          "trace: choice n=3 chosen=1 label=E_END2\n", "trace: ending 8\n", "trace: run end 1\n"}},
        {"the scene",
         {{"choice 3", "400 234"}, {"page 25", "400 300"}, {"page 26", "400 300"}, {"page 28", "400 300"},
          {"choice 1", "400 150"}, {"choice 3", "400 192"}},
         {"trace: sfs SCENE1 added\n", "trace: sfs SCENE1 present\n", "trace: fls 3\n", "trace: fls 2\n",
          "trace: fls 0\n", "trace: choice n=1 chosen=0 label=ENDINGS\n", "trace: run end 1\n"}},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.name);
        // A fresh copy: the last run's read pages and settings stay out.
        fs::remove_all(dir_);
        Copy(false);
        std::string script = StartPlay;
        for (int page : {2, 3, 4, 5, 6, 7, 8, 10, 11})
            script += "+0 await wait \"page " + std::to_string(page) + "\"\n+2 click 400 300\n";
        for (const auto& [wait, point] : r.clicks)
            script += std::string("+0 await wait \"") + wait + "\"\n+2 click " + point + "\n";
        script += "+0 await run \"end 1\" 20000\n+1 await wait \"title\"\n+1 click 596 564\n";
        ASSERT_EQ(Run(script), 0) << Log();
        const std::string log = Log();
        EXPECT_EQ(log.find("Exception Error"), std::string::npos) << log;
        EXPECT_EQ(log.find("headless:"), std::string::npos) << log;
        size_t at = 0;
        for (const char* line : r.trace) {
            at = log.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << log;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sample, PlayE2e, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Packed" : "Loose"; });


// Saving and loading as a new player would: the menu's save at two pages,
// two quick saves, the menu's load; then the same load from a file in
// upper case and from a damaged one.
class SaveRun : public SampleRun, public testing::WithParamInterface<bool> {
protected:
    SaveRun() { Copy(GetParam()); }
    std::string SaveFile(const std::string& name) const { return nbtest::ReadBytes(dir_ / "save" / name); }
    // The log from the first line holding from on; empty without one.
    std::string LogFrom(const std::string& from) const {
        const std::string log = Log();
        const size_t at = log.find(from);
        return at == std::string::npos ? std::string() : log.substr(at);
    }
    // Dialog 110's openings take these actions in order.
    static std::string SaveToLine(int line, const char* comment = nullptr) {
        std::string out = "dialog 110 select 1021 " + std::to_string(line - 1) + "\n";
        if (comment)
            out += std::string("dialog 110 focus 1023\ndialog 110 text 1023 \"") + comment + "\"\n";
        return out + "dialog 110 click 1\n";
    }
    // Through the logo and the title's start button to page's wait.
    static std::string ToPage(int page) {
        std::string out = "1 await wait \"title\"\n+2 click 500 370\n+0 await wait \"page 2\"\n";
        for (int p = 3; p <= page; ++p)
            out += "+2 click 400 300\n+0 await wait \"page " + std::to_string(p) + "\"\n";
        return out;
    }
    static std::string QuitAfter(int frames) { return "+" + std::to_string(frames) + " close\nanswer 終了 yes\n"; }
};

TEST_P(SaveRun, SavesQuickSavesAndLoadsTheSavedPage) {
    const std::string script = SaveToLine(5, "テスト") + SaveToLine(6) + SaveToLine(6) + ToPage(3) +
                               "+2 command 40010\n"
                               "+150 click 400 300\n"
                               "+0 await wait \"page 4\"\n"
                               "+2 click 400 300\n"
                               "+0 await wait \"page 5\"\n"
                               "+2 command 40010\n"
                               "+150 click 400 300\n"
                               "+0 await wait \"page 6\"\n"
                               "+2 click 770 524\n"   // the quick-save button
                               "+150 click 770 524\n" // again, after the notice
                               "+150 click 400 300\n"
                               "+0 await wait \"page 7\"\n"
                               "+2 command 40011\n"
                               "+0 await wait \"page 5\"\n"
                               "+2 dump " + Shot("reload").string() + "\n" + QuitAfter(2);
    ASSERT_EQ(Run(script), 0) << Log();
    // Line 05: the comment, and thumb/bg1.png's colour as the first stored
    // pixel (B G R T); line 06: the picture on screen, page 4's grey.
    const std::string five = SaveFile("save05.dat");
    ASSERT_GT(five.size(), 104u);
    EXPECT_EQ(five.substr(4, 7), plat::Sjis(u8"テスト") + std::string(1, '\0'));
    EXPECT_EQ(five.substr(100, 4), std::string("\x60\xA0\x20\0", 4));
    const std::string six = SaveFile("save06.dat");
    ASSERT_GT(six.size(), 104u);
    EXPECT_EQ(six.substr(100, 4), std::string("\x40\x40\x40\0", 4));
    EXPECT_TRUE(fs::exists(dir_ / "save" / "save91.dat"));
    EXPECT_TRUE(fs::exists(dir_ / "save" / "save92.dat"));
    EXPECT_EQ(Log().find("MessageBox"), Log().rfind("MessageBox")) << "only the closing box";

    // The load takes slot 5: BGM03 and the looping SE02 again, then the
    // page's own SE01 (once) and SE02; pb 5's page over pb 4's picture.
    const std::string loaded = LogFrom("Load Start (number=5)\n");
    ASSERT_FALSE(loaded.empty()) << Log();
    EXPECT_NE(loaded.find("save: save06.dat loaded (page 4)"), std::string::npos);
    const auto sounds = SoundLines(ParseTrace(loaded.substr(0, loaded.find("trace: page 5"))));
    std::string missing;
    EXPECT_TRUE(InOrder(sounds,
                        {"play 0 bgm/BGM03.ogg loop=1", "play 2 se/SE02.ogg loop=1", "play 1 se/SE01.ogg loop=0",
                         "play 2 se/SE02.ogg loop=1"},
                        &missing))
        << missing;
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "play 1 se/SE01.ogg loop=0"), 1);
    const plat::FrontImage reload = Image("reload");
    ExpectNear(reload, 50, 50, {64, 64, 64}, 3, "background");
    ExpectNear(reload, 600, 300, {255, 128, 0}, 3, "A's body");
    ExpectNear(reload, 600, 200, {255, 255, 255}, 3, "A's face");
    ExpectNear(reload, 200, 300, {255, 0, 255}, 3, "B's body");
    ExpectNear(reload, 200, 200, {0, 0, 0}, 3, "B's face");
}

TEST_P(SaveRun, ALoadFindsAnUpperCaseFileAndRefusesADamagedOne) {
    ASSERT_EQ(Run(SaveToLine(6) + ToPage(5) + "+2 command 40010\n" + QuitAfter(150)), 0) << Log();
    fs::rename(dir_ / "save" / "save06.dat", dir_ / "save" / "SAVE06.DAT");
    const std::string load = SaveToLine(6) + ToPage(2) + "+2 command 40011\n+0 await wait \"page 5\"\n" + QuitAfter(2);
    ASSERT_EQ(Run(load), 0) << Log();
    EXPECT_NE(LogFrom("Load Start (number=5)\n").find("save: save06.dat loaded (page 4)"), std::string::npos)
        << Log();

    // Cut to 1000 bytes: refused in the dialog, which stays open until
    // closed; the play goes on.
    fs::resize_file(dir_ / "save" / "SAVE06.DAT", 1000);
    const std::string refused = SaveToLine(6) + ToPage(2) + "+2 command 40011\n+2 click 400 300\n"
                                "+0 await wait \"page 3\"\n" + QuitAfter(2);
    ASSERT_EQ(Run(refused), 0) << Log();
    const std::string log = Log();
    // The log is UTF-8.
    EXPECT_NE(log.find("MessageBox (dialog 110) [エラー] \"6番のデータは壊れているため、ロードできません。\""),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("dialog 110: unscripted: escape"), std::string::npos);
    EXPECT_EQ(log.find("Load Start"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sample, SaveRun, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Packed" : "Loose"; });

} // namespace
} // namespace gametest
