// nuberaki01 run whole, headless, on a copy of the packed sample game from
// input scripts: how each run ends, its exit status, its debug log and the
// settings file it leaves.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <png.h>

#include "platform/headless/headless_platform.hpp"
#include "platform/instance_lock.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "rundata/rundata.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

// FullScreen stands in two sections with different values, so a reader or writer that ignored the
// section would pick or change the wrong line. The comment line and the foreign section must
// survive each rewrite.
const char* const IniText = "; comments stay\r\n[Other]\r\nFullScreen=1\r\n\r\n[NUBERAKI01]\r\nFullScreen=0\r\n";

// The logo clicked away, then the title's start button; and, back at the
// title, its quit button.
const std::string StartPlay =
    "1 await wait \"logo\"\n+1 click 400 300\n+1 await wait \"title\"\n+1 click 596 372\n";
const std::string QuitAtTitle = "+1 await wait \"title\"\n+1 click 596 564\n";
const std::string AtFirstPage = "+1 await wait \"page 2\"\n";

// Gives each test its own copy of the program, the three archives and the settings file in a
// temporary folder. The program writes its settings and saves beside itself, so the samples stay
// unchanged. Files left in dir_ carry over from one Run to the next within a test.
class ProgramRun : public testing::Test {
protected:
    ProgramRun() : dir_(nbtest::TempDir() / "game") {
        fs::create_directories(dir_);
        for (const char* name : {"system.saf", "script.saf", "sound.saf"})
            fs::copy_file(fs::path(NB_SAMPLE_DIR "-packed") / name, dir_ / name);
        fs::copy_file(NB_PROGRAM, dir_ / "nuberaki01");
        nbtest::WriteBytes(dir_ / "nuberaki01.ini", IniText);
    }

    // Runs the program with the script; the exit status (-1: a signal).
    int Run(const std::string& script, std::vector<std::string> env = {}, std::vector<std::string> args = {}) {
        nbtest::WriteBytes(nbtest::TempDir() / "input.txt", script);
        // Removes the log of the run before, so that Log() speaks only for the latest one.
        fs::remove(log_);
        // These are added after the caller's variables, so each run gets the headless platform,
        // its script and its log path without the test naming them.
        env.push_back("NUBERAKI_PLATFORM=headless");
        env.push_back("NUBERAKI_INPUT_SCRIPT=" + (nbtest::TempDir() / "input.txt").string());
        env.push_back("NUBERAKI_DEBUG_LOG=" + log_.string());
        return nbtest::RunProgram(dir_ / "nuberaki01", args, env, nbtest::TempDir());
    }
    std::string Log() { return nbtest::ReadBytes(log_); }
    std::string Ini() { return nbtest::ReadBytes(dir_ / "nuberaki01.ini"); }
    void ExpectSettingsWritten() {
        const std::string ini = Ini();
        // rfind with position 0 can only match at the start, so this is a prefix test: everything
        // up to the program's own section must be unchanged, byte for byte.
        EXPECT_EQ(ini.rfind("; comments stay\r\n[Other]\r\nFullScreen=1\r\n\r\n[NUBERAKI01]\r\n", 0), 0u) << ini;
        // Each key is searched with a line break before it, so it has to begin a line.
        // FullScreen=0 can only be the program's own entry, since the other section holds 1.
        for (const char* key : {"FullScreen=0", "DisplaySpeed=", "TextSkip1=", "TextSkip2=", "BaseColor=",
                                "FontName=", "EnableVoice=", "EnableBgm=", "EnableSe=", "MainVolume=",
                                "BgmVolume=", "VoiceVolume=", "SeVolume=", "SkipFrame=", "RefreshRate=",
                                "SoundFreq=", "SoundPriority=", "StreamSize=", "MessageWait=", "MessageSkip="})
            EXPECT_NE(ini.find(std::string("\n") + key), std::string::npos) << key;
    }

    fs::path dir_;
    fs::path log_ = nbtest::TempDir() / "debug.log";
};

TEST_F(ProgramRun, EndsNormally) {
    struct Case {
        const char* name;
        std::string script;
    } cases[] = {
        {"close box no, then yes", "answer 終了 no\nanswer 終了 yes\n3 close\n+5 close\n"},
        {"menu exit", "answer 終了 yes\n3 command 40000\n"},
        {"F12 held", "3 keydown F12\n"},
        {"F12 tapped", "3 key F12\n"},
        {"F12 at the first page wait", StartPlay + AtFirstPage + "+1 key F12\n"},
        {"quit on the title", "1 await wait \"logo\"\n+1 click 400 300\n" + QuitAtTitle},
    };
    for (const Case& c : cases) {
        // Each run rewrites the settings file, so it is put back to give all cases the same start.
        nbtest::WriteBytes(dir_ / "nuberaki01.ini", IniText);
        EXPECT_EQ(Run(c.script), 0) << c.name;
        const std::string log = Log();
        const size_t directX = log.find("DirectX=800\n");
        EXPECT_NE(directX, std::string::npos) << c.name;
        EXPECT_LT(directX, log.find("Initial Start\n")) << c.name;
        EXPECT_EQ(log.find("Exception Error:"), std::string::npos) << c.name;
        EXPECT_EQ(log.find("Reset Start"), std::string::npos) << c.name;
        ExpectSettingsWritten();
    }
}

TEST_F(ProgramRun, TheCloseBoxAnsweredNoGoesOnAndYesEnds) {
    // The two answers are used up in order: the first close is refused and the play goes on, the
    // second is accepted. The run ends there, before the F12 step, which only serves as a way out.
    EXPECT_EQ(Run("answer 終了 no\nanswer 終了 yes\n3 close\n+5 close\n+5 key F12\n"), 0);
    const std::string log = Log();
    const std::string box = "MessageBox (game window) [終了] \"終了してもよろしいですか？\" style 0x141 -> ";
    const size_t no = log.find(box + "No\n");
    ASSERT_NE(no, std::string::npos) << log;
    // Searching from the position of the No makes the order part of the check.
    EXPECT_NE(log.find(box + "Yes\n", no), std::string::npos);
    // The headless platform starts its own complaints with this prefix, such as the one about a
    // stalled run.
    EXPECT_EQ(log.find("headless:"), std::string::npos);
}

TEST_F(ProgramRun, BackToTitleAtTheFirstPageWaitRestartsThePlay) {
    // The reset start shows the title again, and its quit ends normally.
    EXPECT_EQ(Run(StartPlay + AtFirstPage + "+1 command 40003\n" + QuitAtTitle, {"NUBERAKI_TRACE=1"}), 0);
    const std::string log = Log();
    // Each search begins where the last one matched, so the log must show the page wait, then the
    // reset, then the title, in this order. The title from the first start cannot stand in for the
    // second.
    const size_t wait = log.find("trace: page 2 wait=1\n");
    ASSERT_NE(wait, std::string::npos) << log;
    const size_t reset = log.find("Reset Start\n", wait);
    ASSERT_NE(reset, std::string::npos) << log;
    EXPECT_NE(log.find("trace: title\n", reset), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception Error:"), std::string::npos) << log;
}

TEST_F(ProgramRun, TheLogoThenTheTitleWhoseQuitSavesTheConfigNames) {
    // The logo is clicked away, a title button leads to the extras, and the right mouse button
    // leads back to the title, where the run quits. The play itself is never started.
    EXPECT_EQ(Run("1 await wait \"logo\"\n+1 click 400 300\n+1 await wait \"title\"\n+1 click 596 516\n"
                  "+1 await wait \"extras\"\n+1 button down right\n+1 button up right\n" +
                      QuitAtTitle,
                  {"NUBERAKI_TRACE=1"}),
              0);
    const std::string log = Log();
    const size_t logo = log.find("trace: logo\n");
    ASSERT_NE(logo, std::string::npos) << log;
    const size_t start = log.find("Initial Start\n", logo);
    ASSERT_NE(start, std::string::npos) << log;
    EXPECT_NE(log.find("trace: title\n", start), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception Error:"), std::string::npos) << log;
    // No step enters a name, so the two names found here are ones the program had without input.
    // They are stored as Shift-JIS, hence the conversion before the search.
    const std::string system = nbtest::ReadBytes(dir_ / "save00.dat");
    EXPECT_NE(system.find(plat::Sjis(u8"山田")), std::string::npos);
    EXPECT_NE(system.find(plat::Sjis(u8"太郎")), std::string::npos);
}

TEST_F(ProgramRun, EveryRunShowsTheSameFirstPage) {
    const fs::path png = nbtest::TempDir() / "page2.png";
    const std::string script = StartPlay + AtFirstPage + "+1 dump " + png.string() + "\n+1 key F12\n";
    EXPECT_EQ(Run(script), 0);
    ASSERT_TRUE(fs::exists(png));
    const std::string first = nbtest::ReadBytes(png);
    // A PNG file starts with one non-text byte followed by these three letters.
    EXPECT_EQ(first.substr(1, 3), "PNG");
    // The second run starts with the settings and saves the first one left behind and writes its
    // picture to the same path. The first picture was read into memory before, so the files can be
    // compared byte by byte.
    EXPECT_EQ(Run(script), 0);
    EXPECT_EQ(nbtest::ReadBytes(png), first);
}

TEST_F(ProgramRun, MissingArchives) {
    // Without the sound archive the program ends normally with status 0 and no exception, but
    // never reaches its initial start. The settings are written all the same.
    fs::remove(dir_ / "sound.saf");
    EXPECT_EQ(Run("3 key F12\n"), 0);
    EXPECT_EQ(Log().find("Exception Error:"), std::string::npos);
    EXPECT_EQ(Log().find("Initial Start"), std::string::npos);
    ExpectSettingsWritten();
    // Without "system.saf" the archives are looked for under ../data/.
    fs::create_directories(nbtest::TempDir() / "data");
    // The folder lies beside dir_, which is where ../data/ leads from the program. It is filled
    // with start data and then loses its system.saf, so neither place has that archive.
    ASSERT_TRUE(rundata::WriteStartData(nbtest::TempDir() / "data"));
    fs::remove(nbtest::TempDir() / "data" / "system.saf");
    fs::remove(dir_ / "system.saf");
    // This time the start fails on a file it cannot find: the status is 1 and the log names the
    // file. Even then the settings file is written.
    EXPECT_EQ(Run("3 key F12\n"), 1);
    EXPECT_NE(Log().find(" Message: File not found 'SUBMIT.WAV'.\n"), std::string::npos);
    ExpectSettingsWritten();
}

TEST_F(ProgramRun, ASecondStartEndsAtOnce) {
    // The process id keeps the key apart from those of other test processes on the machine, which
    // would otherwise hold each other's lock.
    const std::string key = "NUBERAKI_INSTANCE_KEY=nbtest-e2e-" + std::to_string(getpid());
    // putenv keeps the pointer instead of copying the text, so key must stay alive and unchanged
    // until unsetenv below.
    putenv(const_cast<char*>(key.c_str()));
    {
        plat::ScopedPlatform headless(std::make_unique<plat::HeadlessPlatform>());
        // The test process takes the lock itself and so plays the first instance. The program is
        // given the same key, finds the lock held and ends with status 0.
        ASSERT_TRUE(plat::AcquireSingleInstance("NUBERAKI01"));
        EXPECT_EQ(Run("1 key F12\n", {key}), 0);
        // Released while the platform is still in place, before the scope ends.
        plat::ReleaseInstanceLocks();
    }
    unsetenv("NUBERAKI_INSTANCE_KEY");
    // The second start must end before it touches anything: the settings file is still the exact
    // text written by the fixture, and the log has no window line.
    EXPECT_EQ(Ini(), IniText);
    EXPECT_EQ(Log().find("window:"), std::string::npos);
}

TEST_F(ProgramRun, AStalledRunFailsWithStatusThree) {
    // After the deactivation the script has no step left that could bring the window back, so
    // waiting would never end. The platform gives up, and the status 3 sets this apart from a
    // normal end (0) and a failed start (1).
    EXPECT_EQ(Run("1 deactivate\n"), 3);
    EXPECT_NE(Log().find("headless: inactive with no input step left"), std::string::npos);
}

TEST_F(ProgramRun, TraceLines) {
    EXPECT_EQ(Run("3 keydown Up\n+1 keyup Up\n+1 command 40005\n+1 key F12\n", {"NUBERAKI_TRACE=1"}), 0);
    const std::string log = Log();
    // The mask is printed as eight hex digits; with only Up held, just the lowest bit is set.
    EXPECT_NE(log.find("trace: input held=00000001\n"), std::string::npos);
    EXPECT_NE(log.find("trace: command 40005\n"), std::string::npos);
}

} // namespace

namespace {

// The display device on the headless platform's scripted display.
TEST_F(ProgramRun, FullScreenStartAltEnterAndTheSettingWrittenBack) {
    // Replaces the fixture's settings, so this run starts in full screen.
    nbtest::WriteBytes(dir_ / "nuberaki01.ini", "[NUBERAKI01]\r\nFullScreen=1\r\n");
    // Return is pressed while Alt is still down, which switches to a window. The changed mode must
    // then be written back as 0, and no message box may appear on the way.
    EXPECT_EQ(Run("3 keydown LAlt\n3 key Return\n4 keyup LAlt\n8 key F12\n"), 0);
    EXPECT_EQ(Log().find("MessageBox"), std::string::npos) << Log();
    EXPECT_NE(Ini().find("\nFullScreen=0\r\n"), std::string::npos) << Ini();
    // Without the switch full screen is kept.
    nbtest::WriteBytes(dir_ / "nuberaki01.ini", "[NUBERAKI01]\r\nFullScreen=1\r\n");
    EXPECT_EQ(Run("8 key F12\n"), 0);
    EXPECT_NE(Ini().find("\nFullScreen=1\r\n"), std::string::npos) << Ini();
}

TEST_F(ProgramRun, AFailingCooperativeLevelEndsTheStart) {
    nbtest::WriteBytes(dir_ / "nuberaki01.ini", "[NUBERAKI01]\r\nFullScreen=1\r\n");
    // Reported in boxes, then a normal end.
    EXPECT_EQ(Run("display-fail cooperative-exclusive\n8 key F12\n"), 0);
    const std::string log = Log();
    // The box naming the failed call must come before the general one about the display, so the
    // second search starts at the first match. The run still ends with status 0, and the setting
    // that asked for full screen is written back as 0.
    const size_t first = log.find("[DirectDraw Initialize] \"SetCooperativeLevel FAILED\"");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("[エラー] \"ディスプレイの初期化に失敗しました。\"", first), std::string::npos) << log;
    EXPECT_NE(Ini().find("\nFullScreen=0\r\n"), std::string::npos) << Ini();
}

} // namespace

namespace {

// The hero-name dialog, the debug window, the notice and the manual, each
// opened by its command in a headless run of the sample.
class PromptRun : public ProgramRun {
protected:
    // "save00.dat" beside the program, the numbered ones under save/.
    std::string Save(int n) {
        char name[32];
        std::snprintf(name, sizeof name, n == 0 ? "save00.dat" : "save/save%02d.dat", n);
        // A save that does not exist reads as an empty string, so tests can check for a file with
        // empty().
        return fs::exists(dir_ / name) ? nbtest::ReadBytes(dir_ / name) : std::string();
    }
    // The reader's waits from page 2 up to page n, each turned by a click.
    static std::string ToPage(int n) {
        // For n = 2 the loop adds nothing. For n = 5 it clicks three times, waiting for pages 3, 4
        // and 5 in turn, so no click is sent before the page it belongs to is ready.
        std::string steps = StartPlay + "+1 await wait \"page 2\"\n";
        for (int page = 3; page <= n; ++page)
            steps += "+2 click 10 10\n+1 await wait \"page " + std::to_string(page) + "\"\n";
        return steps;
    }
    // A dumped front image as RGB rows.
    struct Image {
        int width = 0;
        std::vector<uint8_t> rgb;
        std::array<int, 3> At(int x, int y) const {
            const size_t i = (static_cast<size_t>(y) * width + x) * 3;
            // A point past the data gives -1 in each channel, a value no real pixel has. An image
            // that could not be read is empty, so each of its points ends up here.
            if (i + 2 >= rgb.size())
                return {-1, -1, -1};
            return {rgb[i], rgb[i + 1], rgb[i + 2]};
        }
    };
    static Image ReadPng(const fs::path& file) {
        const std::string bytes = nbtest::ReadBytes(file);
        png_image image{};
        // libpng requires the version to be set in an otherwise zeroed structure before reading
        // begins.
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
            return {};
        // Must be set before PNG_IMAGE_SIZE, which works out the buffer from the format: three
        // bytes per pixel for RGB. The row stride of 0 passed below stands for tightly packed
        // rows, as At expects.
        image.format = PNG_FORMAT_RGB;
        Image out{static_cast<int>(image.width), std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
        if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr))
            return {};
        return out;
    }
};

TEST_F(PromptRun, HeroNameFromTheMenuReachesTheSystemFile) {
    // Both name fields are filled and the dialog is closed with control 1, the standard OK. Only
    // the given name differs from the names the program starts with, so finding 花子 proves that the
    // input arrived.
    EXPECT_EQ(Run(StartPlay + "+1 await wait \"page 2\"\n"
                  "+1 command 40029\n"
                  "dialog 116 text 1061 山田\n"
                  "dialog 116 text 1062 花子\n"
                  "dialog 116 click 1\n"
                  "+2 key F12\n"),
              0);
    EXPECT_EQ(Log().find("Exception Error:"), std::string::npos) << Log();
    const std::string system = Save(0);
    EXPECT_NE(system.find(plat::Sjis(u8"山田")), std::string::npos);
    EXPECT_NE(system.find(plat::Sjis(u8"花子")), std::string::npos);
}

TEST_F(PromptRun, DebugWindowChangesTheLiveTableNotThePageSnapshot) {
    // A new variable at page 5: the save of that page keeps the page-start
    // snapshot; the next page's save has it.
    EXPECT_EQ(Run("answer エラー yes 追加しますか\n" + ToPage(5) +
                  "+1 command 40013\n"
                  "dialog 117 text 1063 NEWVAR\n"
                  "dialog 117 text 1064 7\n"
                  "dialog 117 click 1066\n"
                  "dialog 117 click 2\n"
                  "+1 command 40010\n"
                  "dialog 110 select 1021 6\n"
                  "dialog 110 click 1\n"
                  "+10 click 10 10\n"
                  "+10 click 10 10\n"
                  "+1 await wait \"page 6\"\n"
                  "+1 command 40010\n"
                  "dialog 110 select 1021 7\n"
                  "dialog 110 click 1\n"
                  "+10 click 10 10\n"
                  "+2 key F12\n",
                  {}, {"-D"}),
              0);
    const std::string log = Log();
    EXPECT_NE(log.find("[変数] \"変更しました\""), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception Error:"), std::string::npos) << log;
    // Both files must exist before their contents are compared. A missing save reads as an empty
    // string, which would also lack the variable.
    ASSERT_FALSE(Save(7).empty());
    ASSERT_FALSE(Save(8).empty());
    EXPECT_EQ(Save(7).find("NEWVAR"), std::string::npos);
    EXPECT_NE(Save(8).find("NEWVAR"), std::string::npos);
}

TEST_F(PromptRun, DebugJumpGoesOnAtTheLabel) {
    EXPECT_EQ(Run(ToPage(3) +
                  "+1 command 40013\n"
                  "dialog 117 text 1067 PRSK\n"
                  "dialog 117 click 1068\n"
                  "+5 click 10 10\n"
                  "+30 key F12\n",
                  {"NUBERAKI_TRACE=1"}, {"-D"}),
              0);
    const std::string log = Log();
    const size_t command = log.find("trace: command 40013\n");
    ASSERT_NE(command, std::string::npos) << log;
    // The music file serves as the sign that the label was reached. It is searched from the
    // command on, so music started earlier does not count.
    const size_t bgm = log.find("bgm/BGM01.ogg", command);
    EXPECT_NE(bgm, std::string::npos) << log;
    // No page between the jump and the label's page.
    EXPECT_EQ(log.substr(command, bgm - command).find("trace: page 4"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception Error:"), std::string::npos) << log;
}

TEST_F(PromptRun, ManualPagesFromTheMenu) {
    const fs::path png = nbtest::TempDir() / "manual.png";
    // Two clicks on the same spot turn the manual from page 1 to page 3, and the picture is taken
    // there. One click too few or too many would show another page's colour.
    EXPECT_EQ(Run(StartPlay + "+1 await wait \"page 2\"\n"
                  "+1 command 40030\n"
                  "+2 move 650 550\n"
                  "+2 click 650 550\n"
                  "+2 click 650 550\n"
                  "+2 dump " + png.string() + "\n"
                  "+1 click 720 550\n"
                  "+2 key F12\n"),
              0);
    EXPECT_EQ(Log().find("Exception Error:"), std::string::npos) << Log();
    // Page 3's colour.
    EXPECT_EQ(ReadPng(png).At(400, 300), (std::array<int, 3>{40, 40, 200}));
}

TEST_F(PromptRun, BackToTitleDuringTheSaveNotice) {
    // The second command arrives 20 steps after the save is confirmed, while its notice is still
    // up. The reset must get through, and the file must already be complete: list entry 2 is
    // save03.dat.
    EXPECT_EQ(Run(StartPlay + "+1 await wait \"page 2\"\n"
                  "+1 command 40010\n"
                  "dialog 110 select 1021 2\n"
                  "dialog 110 click 1\n"
                  "+20 command 40003\n"
                  "+400 key F12\n",
                  {"NUBERAKI_TRACE=1"}),
              0);
    const std::string log = Log();
    const size_t saved = log.find("trace: command 40010\n");
    ASSERT_NE(saved, std::string::npos) << log;
    EXPECT_NE(log.find("Reset Start\n", saved), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception Error:"), std::string::npos) << log;
    EXPECT_FALSE(Save(3).empty());
}

TEST_F(PromptRun, QuickLoadAsksInTheYesNoBox) {
    const fs::path before = nbtest::TempDir() / "before.png", box = nbtest::TempDir() / "box.png",
                   lit = nbtest::TempDir() / "lit.png";
    // Takes three pictures: the page before the click, the open box, and the box with the pointer
    // on its first answer. The pointer then moves to the second answer and clicks it, so the play
    // goes on and F12 ends the run.
    EXPECT_EQ(Run(StartPlay + "+1 await wait \"page 2\"\n"
                  "+2 move 770 550\n"
                  "+2 dump " + before.string() + "\n"
                  "+1 click 770 550\n"
                  "+3 dump " + box.string() + "\n"
                  "+1 move 320 210\n"
                  "+2 dump " + lit.string() + "\n"
                  "+1 move 450 210\n"
                  "+2 click 450 210\n"
                  "+5 key F12\n"),
              0);
    EXPECT_EQ(Log().find("Exception Error:"), std::string::npos) << Log();
    // Where "はい" is printed (screen 304..368, 194..226) the box changed
    // the page; hovered, its ink turns red.
    const Image a0 = ReadPng(before), b0 = ReadPng(box), c0 = ReadPng(lit);
    int changed = 0, red = 0;
    for (int y = 194; y < 226; ++y)
        for (int x = 304; x < 368; ++x) {
            const auto a = a0.At(x, y), b = b0.At(x, y), c = c0.At(x, y);
            // The first sum compares the page with the box, the second counts strongly red pixels
            // in the hovered picture. Of the 64 x 32 = 2048 points only the strokes of the letters
            // turn red, hence the low limits below.
            changed += a != b;
            red += c[0] > 200 && c[1] < 60 && c[2] < 60;
        }
    EXPECT_GT(changed, 20);
    EXPECT_GT(red, 5);
}

} // namespace

namespace {

// The settings dialogs opened by their commands in a headless run of the
// sample: what they change in the play and in the settings file.
class SettingsRun : public ProgramRun {};

TEST_F(SettingsRun, SoundSettingsSilenceTheMusicAndPlayTheirTestSounds) {
    // Two buttons each play a test sound, a check box switches the music off, and control 1
    // confirms. Every search below starts at the command, so sounds played earlier in the run do
    // not count.
    EXPECT_EQ(Run(StartPlay + AtFirstPage +
                  "+1 command 40027\n"
                  "dialog 115 click 1056\n"
                  "dialog 115 click 1057\n"
                  "dialog 115 check 1049\n"
                  "dialog 115 click 1\n"
                  "+2 key F12\n",
                  {"NUBERAKI_TRACE=1"}),
              0);
    const std::string log = Log();
    EXPECT_EQ(log.find("Exception Error:"), std::string::npos) << log;
    const size_t command = log.find("trace: command 40027\n");
    ASSERT_NE(command, std::string::npos) << log;
    EXPECT_NE(log.find("voice/V_TEST.ogg", command), std::string::npos) << log;
    EXPECT_NE(log.find("se/INS02.ogg", command), std::string::npos) << log;
    // -10000 is the DirectSound value for silence, so the music is muted at once, not just in the
    // settings file.
    EXPECT_NE(log.find("trace: volume 0 -10000\n", command), std::string::npos) << log;
    EXPECT_NE(Ini().find("\nEnableBgm=0\r\n"), std::string::npos) << Ini();
}

TEST_F(SettingsRun, SystemSettingsReachTheSettingsFile) {
    EXPECT_EQ(Run(StartPlay + AtFirstPage +
                  "+1 command 40028\n"
                  "dialog 113 check 1031\n"
                  "dialog 113 check 1044\n"
                  "dialog 113 click 1036\n"
                  "dialog 113 click 1\n"
                  "+2 key F12\n"),
              0);
    EXPECT_EQ(Log().find("Exception Error:"), std::string::npos) << Log();
    const std::string ini = Ini();
    // The line breaks on both sides make these whole-line matches, so DisplaySpeed=1 cannot be
    // satisfied by 10. FullScreen was 0 at the start and must come through the dialog unchanged.
    EXPECT_NE(ini.find("\nDisplaySpeed=1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\nBaseColor=32,32,240,160\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\nTextSkip2=0\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\nFullScreen=0\r\n"), std::string::npos) << ini;
}

} // namespace
