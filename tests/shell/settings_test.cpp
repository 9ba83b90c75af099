/*
 * Checks how the ini file becomes g_Settings and how it is written back without harm to the rest
 * of the file. A typical test writes raw bytes to a temporary folder, calls ReadSettings, compares
 * fields of the global g_Settings, then calls WriteSettings and compares the bytes on disk. The
 * first group covers the rules for single values, the second the lines that must survive, and the
 * last the replacement of the file when a step fails, the name is a link or the file cannot be
 * read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/files.hpp"
#include "shell/ini_file.hpp"
#include "shell/settings.hpp"
#include "shell_test.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

using SettingsTest = ShellTest;
using IniPreservationTest = ShellTest;
using AtomicWriteTest = ShellTest;

std::string FontName() { return g_Settings.Block.FontName; }
std::string Color() {
    const uint8_t* c = g_Settings.Block.BaseColor;
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
           std::to_string(c[3]);
}

// WriteSettings takes the full screen flag and the two message indices as arguments and the other
// values from g_Settings. Passing the current fields here turns a read followed by this call into
// a plain round trip.
bool WriteBack(const std::string& file) {
    return WriteSettings(file, g_Settings.Block.FullScreen != 0, g_Settings.MessageWaitIndex,
                         g_Settings.MessageSkipIndex);
}

// The key's line in the written file, without its line end.
std::string WrittenLine(const std::string& file, std::string_view key) {
    const IniFile ini(nbtest::ReadBytes(file));
    const auto index = ini.KeyLine(SettingsSection, key);
    // A distinct text for a missing key keeps it apart from a key whose value is empty.
    if (!index)
        return "(absent)";
    std::string line = ini.Line(*index);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// One line of ini text -> the value read -> the line written back.
TEST_F(SettingsTest, ReadAndWrittenBack) {
    // The name field holds 31 bytes at most. Of the 40 bytes in font40, 31 would split the
    // sixteenth character, so 30 remain; with a leading "a" the cut falls after 1 + 15 * 2 = 31
    // bytes.
    std::string font40, fontOdd;
    for (int i = 0; i < 20; ++i)
        font40 += "\x82\xA0";
    fontOdd = "a" + font40;
    const std::string font30 = font40.substr(0, 30);
    const std::string defaultFont = "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";
    // These build readers that hold a reference to the field, not its value, so they can be made
    // before the file is read. For the byte fields to_string yields a number, as the value is
    // promoted to int.
    auto num = [](const int& field) { return [&field] { return std::to_string(field); }; };
    auto byte = [](const uint8_t& field) { return [&field] { return std::to_string(field); }; };
    SettingsBlock& b = g_Settings.Block;

    // line is placed in the section, read gives the field as text to compare with value, and
    // written is the line expected after the write-back.
    struct Case {
        std::string line;
        std::string key;
        std::function<std::string()> read;
        std::string value;
        std::string written;
    };
    // Bad input is treated by field. A negative StreamSize, SkipFrame or RefreshRate gives the
    // default, while volumes are clamped to 0 to 100. Missing colour parts keep their defaults, so
    // "1,2" becomes 1,2,240,160, and the parts present are clamped to 0 to 255. A message index
    // out of range falls back to 2 for the wait and 3 for the skip. DisplaySpeed keeps 7 in memory
    // but is written as 1, whereas EnableVoice keeps and writes 2.
    const Case cases[] = {
        {"FullScreen=2", "FullScreen", byte(b.FullScreen), "0", "FullScreen=0"},
        {"FullScreen=1", "FullScreen", byte(b.FullScreen), "1", "FullScreen=1"},
        {"FullScreen=yes", "FullScreen", byte(b.FullScreen), "0", "FullScreen=0"},
        {"", "FullScreen", byte(b.FullScreen), "0", "FullScreen=0"},
        {"StreamSize=-3", "StreamSize", num(g_Settings.StreamSize), "4", "StreamSize=4"},
        {"StreamSize=0", "StreamSize", num(g_Settings.StreamSize), "0", "StreamSize=0"},
        {"SkipFrame=-1", "SkipFrame", num(g_Settings.SkipFrame), "1", "SkipFrame=1"},
        {"SkipFrame=0", "SkipFrame", num(g_Settings.SkipFrame), "0", "SkipFrame=0"},
        {"RefreshRate=-60", "RefreshRate", num(g_Settings.RefreshRate), "0", "RefreshRate=0"},
        {"SoundFreq=  44100 ", "SoundFreq", num(g_Settings.SoundFreq), "44100", "SoundFreq=44100"},
        {"SoundPriority=abc", "SoundPriority", num(g_Settings.SoundPriority), "0", "SoundPriority=0"},
        {"MainVolume=300", "MainVolume", byte(b.MainVolume), "100", "MainVolume=100"},
        {"SeVolume=-5", "SeVolume", byte(b.SeVolume), "0", "SeVolume=0"},
        {"MainVolume=", "MainVolume", byte(b.MainVolume), "50", "MainVolume=50"},
        {"BaseColor=1,2", "BaseColor", Color, "1,2,240,160", "BaseColor=1,2,240,160"},
        {"BaseColor=300,-1,7,8", "BaseColor", Color, "255,0,7,8", "BaseColor=255,0,7,8"},
        {"BaseColor=9", "BaseColor", Color, "9,64,240,160", "BaseColor=9,64,240,160"},
        {"BaseColor=red", "BaseColor", Color, "64,64,240,160", "BaseColor=64,64,240,160"},
        {"DisplaySpeed=7", "DisplaySpeed", byte(b.DisplaySpeed), "7", "DisplaySpeed=1"},
        {"TextSkip1=0", "TextSkip1", byte(b.TextSkip1), "0", "TextSkip1=0"},
        {"TextSkip2=", "TextSkip2", byte(b.TextSkip2), "1", "TextSkip2=1"},
        {"EnableVoice=2", "EnableVoice", byte(b.EnableVoice), "2", "EnableVoice=2"},
        {"EnableSe=-1", "EnableSe", byte(b.EnableSe), "0", "EnableSe=0"},
        {"MessageWait=9", "MessageWait", num(g_Settings.MessageWaitIndex), "2", "MessageWait=2"},
        {"MessageWait=3", "MessageWait", num(g_Settings.MessageWaitIndex), "3", "MessageWait=3"},
        {"MessageSkip=5", "MessageSkip", num(g_Settings.MessageSkipIndex), "3", "MessageSkip=3"},
        {"MessageSkip=-1", "MessageSkip", num(g_Settings.MessageSkipIndex), "3", "MessageSkip=3"},
        {"MessageSkip=4", "MessageSkip", num(g_Settings.MessageSkipIndex), "4", "MessageSkip=4"},
        {"FontName=" + font40, "FontName", FontName, font30, "FontName=" + font30},
        {"FontName=" + fontOdd, "FontName", FontName, fontOdd.substr(0, 31), "FontName=" + fontOdd.substr(0, 31)},
        {"", "FontName", FontName, defaultFont, "FontName=" + defaultFont},
        {"FontName=\"  Mincho \"", "FontName", FontName, "  Mincho ", "FontName=\"  Mincho \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The cases with an empty line expect defaults, so values of the case before must not
        // remain.
        g_Settings.Reset();
        nbtest::WriteBytes("nuberaki01.ini", "[NUBERAKI01]\r\n" + c.line + "\r\n");
        ReadSettings("nuberaki01.ini");
        EXPECT_EQ(c.read(), c.value);
        // Quotes around a font name are dropped on reading. They return on writing when the name
        // has outer blanks, which would otherwise be lost at the next read.
        ASSERT_TRUE(WriteBack("nuberaki01.ini"));
        EXPECT_EQ(WrittenLine("nuberaki01.ini", c.key), c.written);
    }
    EXPECT_LE(std::strlen(b.FontName), 31u);
    EXPECT_TRUE(EndsOnCharBoundary(b.FontName));
}

TEST_F(SettingsTest, OptionsAreReadAndTheFileIsFoundInAnyCase) {
    // File name and section differ in case from what the code asks for, the lines end in a bare
    // line feed and Options has blanks around its equals sign. All of this must still be read.
    nbtest::WriteBytes("NUBERAKI01.INI", "[nuberaki01]\nOptions = -W -S\nMainVolume=70\n");
    ReadSettings((nbtest::TempDir() / "nuberaki01.ini").string());
    EXPECT_EQ(g_Settings.Options, "-W -S");
    EXPECT_EQ(g_Settings.Block.MainVolume, 70);

    // Rewritten under its own name; no second file appears.
    ASSERT_TRUE(WriteBack((nbtest::TempDir() / "nuberaki01.ini").string()));
    // On a case-sensitive file system a write to the requested spelling would create a second file
    // beside the first.
    EXPECT_FALSE(fs::exists(nbtest::TempDir() / "nuberaki01.ini"));
    EXPECT_NE(nbtest::ReadBytes("NUBERAKI01.INI").find("\nMainVolume=70\n"), std::string::npos);
}

TEST_F(IniPreservationTest, OnlyTheTwentyKeysChange) {
    // The text mixes both line ends, repeats FullScreen inside and outside the section, holds an
    // unknown key and stops without a line end.
    const std::string before =
        "; player settings\r\n"
        "[Other]\r\n"
        "FullScreen=0\r\n"
        "Name=x\n"
        "\r\n"
        "[nuberaki01]\r\n"
        "  fullscreen = 1\r\n"
        "; comment inside\r\n"
        "FontName=\"Gothic\"\r\n"
        "FullScreen=0\r\n"
        "Options=-W\r\n"
        "Unknown = abc\r\n"
        "MainVolume=70\r\n"
        "\r\n"
        "[After]\r\n"
        "Key=Value\n"
        "Tail=1";
    nbtest::WriteBytes("nuberaki01.ini", before);
    ReadSettings("nuberaki01.ini");
    EXPECT_EQ(g_Settings.Block.FullScreen, 1); // the first occurrence, in our section
    EXPECT_STREQ(g_Settings.Block.FontName, "Gothic");
    EXPECT_EQ(g_Settings.Options, "-W");
    EXPECT_EQ(g_Settings.Block.MainVolume, 70);

    // The arguments decide these three keys: full screen on, wait 1 and skip 4, whatever
    // g_Settings holds.
    ASSERT_TRUE(WriteSettings("nuberaki01.ini", true, 1, 4));
    // A known key is rewritten at its first place in the section, losing odd spelling, blanks and
    // needless quotes; the second FullScreen stays as it was. Keys not yet present follow the
    // section's last filled line, before the blank one, in table order. Other sections keep their
    // bytes, including the bare line feeds.
    const std::string expected =
        "; player settings\r\n"
        "[Other]\r\n"
        "FullScreen=0\r\n"
        "Name=x\n"
        "\r\n"
        "[nuberaki01]\r\n"
        "FullScreen=1\r\n"
        "; comment inside\r\n"
        "FontName=Gothic\r\n"
        "FullScreen=0\r\n"
        "Options=-W\r\n"
        "Unknown = abc\r\n"
        "MainVolume=70\r\n"
        "DisplaySpeed=0\r\n"
        "TextSkip1=1\r\n"
        "TextSkip2=1\r\n"
        "BaseColor=64,64,240,160\r\n"
        "EnableVoice=1\r\n"
        "EnableBgm=1\r\n"
        "EnableSe=1\r\n"
        "BgmVolume=50\r\n"
        "VoiceVolume=50\r\n"
        "SeVolume=50\r\n"
        "SkipFrame=1\r\n"
        "RefreshRate=0\r\n"
        "SoundFreq=0\r\n"
        "SoundPriority=0\r\n"
        "StreamSize=4\r\n"
        "MessageWait=1\r\n"
        "MessageSkip=4\r\n"
        "\r\n"
        "[After]\r\n"
        "Key=Value\n"
        "Tail=1";
    EXPECT_EQ(nbtest::ReadBytes("nuberaki01.ini"), expected);

    // A second write-back changes nothing more.
    ASSERT_TRUE(WriteSettings("nuberaki01.ini", true, 1, 4));
    EXPECT_EQ(nbtest::ReadBytes("nuberaki01.ini"), expected);
}

TEST_F(IniPreservationTest, MissingFileGivesTheKeysInTableOrder) {
    // A missing file is no failure for the reader: the defaults stay in place and are what the
    // write then puts on disk.
    ReadSettings("nuberaki01.ini");
    ASSERT_TRUE(WriteSettings("nuberaki01.ini", false, 2, 3));
    // Options is read but is not among the written keys, so a new file does not contain it.
    EXPECT_EQ(nbtest::ReadBytes("nuberaki01.ini"),
              "[NUBERAKI01]\r\n"
              "FullScreen=0\r\n"
              "DisplaySpeed=0\r\n"
              "TextSkip1=1\r\n"
              "TextSkip2=1\r\n"
              "BaseColor=64,64,240,160\r\n"
              "FontName=\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9\r\n"
              "EnableVoice=1\r\n"
              "EnableBgm=1\r\n"
              "EnableSe=1\r\n"
              "MainVolume=50\r\n"
              "BgmVolume=50\r\n"
              "VoiceVolume=50\r\n"
              "SeVolume=50\r\n"
              "SkipFrame=1\r\n"
              "RefreshRate=0\r\n"
              "SoundFreq=0\r\n"
              "SoundPriority=0\r\n"
              "StreamSize=4\r\n"
              "MessageWait=2\r\n"
              "MessageSkip=3\r\n");
}

TEST_F(IniPreservationTest, SectionMissingFromAnUnterminatedFileIsAddedAtTheEnd) {
    nbtest::WriteBytes("nuberaki01.ini", "[Other]\nA=1");
    ASSERT_TRUE(WriteSettings("nuberaki01.ini", false, 2, 3));
    const std::string text = nbtest::ReadBytes("nuberaki01.ini");
    // Searching backwards from position 0 tests for a prefix. The cut last line first gets a line
    // end, or the new section header would be joined to "A=1".
    EXPECT_EQ(text.rfind("[Other]\nA=1\r\n[NUBERAKI01]\r\nFullScreen=0\r\n", 0), 0u);
}

TEST_F(IniPreservationTest, KeyOnALastLineCutAfterItsCrKeepsItsValue) {
    // The file stops between the two bytes of a line end. The lone carriage return must count as
    // an end and not as part of the value.
    nbtest::WriteBytes("nuberaki01.ini", "[nuberaki01]\r\n fullscreen = 1\r");
    ASSERT_TRUE(WriteSettings("nuberaki01.ini", false, 2, 3));
    const std::string text = nbtest::ReadBytes("nuberaki01.ini");
    // The line is replaced in place with a full line end, and the next key starts on its own line.
    // The 0 comes from the argument, as nothing was read before.
    EXPECT_EQ(text.rfind("[nuberaki01]\r\nFullScreen=0\r\nDisplaySpeed=0\r\n", 0), 0u);
    ReadSettings("nuberaki01.ini");
    EXPECT_EQ(g_Settings.Block.FullScreen, 0);
    ASSERT_TRUE(WriteSettings("nuberaki01.ini", false, 2, 3));
    // Writing the repaired file again must give the same bytes, so repeated saves do not grow it.
    EXPECT_EQ(nbtest::ReadBytes("nuberaki01.ini"), text);
}

TEST_F(AtomicWriteTest, InjectedFailureKeepsTheOldFile) {
    const std::string old = "[NUBERAKI01]\r\nMainVolume=10\r\n";
    // The failure is placed in turn at writing the data, flushing it and renaming it over the old
    // file.
    for (const plat::WriteFailStep step :
         {plat::WriteFailStep::Write, plat::WriteFailStep::Fsync, plat::WriteFailStep::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        nbtest::WriteBytes("nuberaki01.ini", old);
        ReadSettings("nuberaki01.ini");
        // Memory now differs from the disk, so a write that went through in spite of the failure
        // would show as 90.
        g_Settings.Block.MainVolume = 90;
        plat::FailNextWrite(step);
        EXPECT_FALSE(WriteBack("nuberaki01.ini"));
        EXPECT_EQ(nbtest::ReadBytes("nuberaki01.ini"), old);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(nbtest::TempDir()))
            names.push_back(entry.path().filename().string());
        // The folder must hold the ini file alone: the temporary file has to be removed on each
        // failing path.
        EXPECT_EQ(names, std::vector<std::string>{"nuberaki01.ini"});
        bool reported = false;
        for (const std::string& line : Headless().DebugLines())
            reported = reported || line.find("WriteSettings") != std::string::npos;
        // The caller gets just false, so the debug output is where the failing function is named.
        EXPECT_TRUE(reported);
    }
    // The seam fires once: the next write goes through.
    ASSERT_TRUE(WriteBack("nuberaki01.ini"));
    // The failed writes left the value in memory, so 90 reaches the disk now without being set
    // again.
    EXPECT_NE(nbtest::ReadBytes("nuberaki01.ini").find("MainVolume=90\r\n"), std::string::npos);
}

TEST_F(AtomicWriteTest, SymlinkedFileKeepsItsLink) {
    nbtest::WriteBytes("store/real.ini", "[NUBERAKI01]\r\nSeVolume=5\r\n");
    // A rename onto the link's own name would replace the link with a plain file and leave the
    // target old. The write has to go to the file behind the link.
    fs::create_symlink("store/real.ini", "nuberaki01.ini");
    ReadSettings("nuberaki01.ini");
    EXPECT_EQ(g_Settings.Block.SeVolume, 5);
    g_Settings.Block.SeVolume = 6;
    ASSERT_TRUE(WriteBack("nuberaki01.ini"));
    EXPECT_TRUE(fs::is_symlink("nuberaki01.ini"));
    EXPECT_NE(nbtest::ReadBytes("store/real.ini").find("SeVolume=6\r\n"), std::string::npos);
}

TEST_F(AtomicWriteTest, UnreadableFileIsNotOverwritten) {
    // A folder under the ini name exists but cannot be read as a file. It must not be taken for a
    // missing file, which would be created with fresh keys.
    fs::create_directory("nuberaki01.ini");
    nbtest::WriteBytes("nuberaki01.ini/keep", "x");
    EXPECT_FALSE(WriteBack("nuberaki01.ini"));
    EXPECT_TRUE(fs::is_directory("nuberaki01.ini"));
    // The file inside shows that the folder was not removed and made anew.
    EXPECT_EQ(nbtest::ReadBytes("nuberaki01.ini/keep"), "x");
}

} // namespace
