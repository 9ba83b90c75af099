/*
 * Checks how the command line becomes settings, from single words up to a whole start. Tokens,
 * ResponseWords and Arguments drain one reader each into a list, so the tables can compare
 * complete results. The later tests run ParseSwitches on top and look at the global g_Settings,
 * which the table loops reset for each case. The full order is ProgramArguments, ParseProgramPath,
 * ReadSettings, then ParseSwitches, as each step uses what an earlier one produced.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "shell/command_line.hpp"
#include "shell/settings.hpp"
#include "shell_test.hpp"
#include "support/test_support.hpp"

namespace {

using CommandLineTest = ShellTest;
using CommandLineDeathTest = ShellTest;

using Words = std::vector<std::string>;

// The end is an empty optional, not an empty string, so a quoted empty token still counts: "\"\"
// a" gives two tokens.
Words Tokens(std::string_view text) {
    CommandLineReader reader(text);
    Words out;
    while (auto token = reader.NextToken())
        out.push_back(*token);
    return out;
}

// The reader call keeps no state of its own; pos carries the place from one word to the next.
Words ResponseWords(std::string_view text) {
    Words out;
    size_t pos = 0;
    while (auto word = CommandLineReader::ReadResponseWord(text, pos))
        out.push_back(*word);
    return out;
}

// Gives the words in the order ParseSwitches sees them: first the argument list, then the options
// text, with response files expanded.
Words Arguments(Words words, std::string_view options) {
    CommandLineReader reader(std::move(words), options);
    Words out;
    while (auto arg = reader.NextArgument())
        out.push_back(*arg);
    return out;
}

TEST_F(CommandLineTest, NextTokenTable) {
    struct Case {
        std::string text;
        Words tokens;
    };
    // Only blanks and tabs separate tokens here. CR and LF are ordinary characters, so the last
    // case stays one token, unlike in a response file.
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"a b", {"a", "b"}},
        {"  a\t\tb  ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a\tb\"y", {"xa\tby"}},
        {"\\\"a", {"\"a"}},
        {"a \\ b", {"a", "\\", "b"}},
        {"a\\b c\\", {"a\\b", "c\\"}},
        {"\"unterminated a", {"unterminated a"}},
        {"\"\"", {""}},
        {"\"\" a", {"", "a"}},
        // Inside a group a backslash is kept and the quote closes it.
        {"\"a\\\"b\"", {"a\\b"}},
        {"-D2\r\n-W", {"-D2\r\n-W"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST_F(CommandLineTest, ReadResponseWordTable) {
    struct Case {
        std::string text;
        Words words;
    };
    // CR and LF separate words here as well, and empty lines give none. An '@' word comes back as
    // it is.
    const Case cases[] = {
        {"", {}},
        {" \t\r\n\n", {}},
        {"-D2\n", {"-D2"}},
        {"-D2\r\n", {"-D2"}},
        {"a b\r\nc\n\td", {"a", "b", "c", "d"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"a\r\nb\"", {"a", "b"}}, // a line end also ends the group
        {"\"unterminated", {"unterminated"}},
        {"\"\"", {""}},
        {"x\"\"y", {"xy"}},
        {"\\\"x", {"\"x"}},
        {"a\\b \\", {"a\\b", "\\"}},
        {"@inner.txt", {"@inner.txt"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResponseWords(c.text), c.words) << c.text;
}

// Switches match in either letter case, and a later one overrides an earlier one: "-D2" followed
// by "-D" from the options ends at level 1. Unknown switches and plain words change nothing.
TEST_F(CommandLineTest, SwitchTable) {
    // The flags ParseSwitches sets.
    auto flags = [] {
        const SettingsState& s = g_Settings;
        return std::make_tuple(int(s.Block.FullScreen), s.DebugLevel, s.ForceArchives, s.RelativeMouse, s.NoMmx,
                               s.SoundEnabled, s.SelectDriver, s.ExtraFlag, s.OptionPath);
    };
    using Flags = decltype(flags());
    // The state without any switch: full screen and sound on, the rest zero or empty.
    const Flags none{1, 0, 0, 0, 0, 1, 0, 0, ""};
    struct Case {
        Words argv;
        std::string options;
        Flags expected;
    };
    const Case cases[] = {
        {{}, "-W -S", {0, 0, 0, 0, 0, 0, 0, 0, ""}},
        {{"-d2"}, "", {1, 2, 0, 0, 0, 1, 0, 0, ""}},
        {{"-D"}, "", {1, 1, 0, 0, 0, 1, 0, 0, ""}},
        {{"-DX"}, "", {1, 1, 0, 0, 0, 1, 0, 0, ""}},
        {{"-D3"}, "", {1, 1, 0, 0, 0, 1, 0, 0, ""}},
        {{"--seldriver"}, "", {1, 0, 0, 0, 0, 1, 1, 0, ""}},
        {{"--SELDRIVERX"}, "", none},
        {{"-Ofoo"}, "", {1, 0, 0, 0, 0, 1, 0, 0, "foo"}},
        {{"-Q"}, "", none},
        {{"-"}, "", none},
        {{"-a", "-i", "-m", "-e"}, "", {1, 0, 1, 1, 1, 1, 0, 1, ""}},
        {{"-D2"}, "\"-Oa b\" -D", {1, 1, 0, 0, 0, 1, 0, 0, "a b"}}, // Options come after argv
        {{"notes.txt", "-w"}, "", {0, 0, 0, 0, 0, 1, 0, 0, ""}},
    };
    for (const Case& c : cases) {
        // Without the reset, flags set by one case would show up in the next.
        g_Settings.Reset();
        g_Settings.Block.FullScreen = 1;
        g_Settings.DebugLevel = 2; // ParseSwitches starts from 0
        // Word 0 is the program path. It isn't read as a switch but gives the program directory,
        // up to and including the last slash.
        Words words{"/opt/game/nuberaki01"};
        words.insert(words.end(), c.argv.begin(), c.argv.end());
        ParseSwitches(words, c.options);
        EXPECT_EQ(flags(), c.expected) << (c.argv.empty() ? c.options : c.argv[0]);
        EXPECT_EQ(g_Settings.ProgramDirectory, "/opt/game/");
    }
}

TEST_F(CommandLineTest, ResponseFileWithLfAndCrlf) {
    for (const std::string text : {"-D2\n", "-D2\r\n", "  -D2"}) {
        g_Settings.Reset();
        nbtest::WriteBytes("resp.txt", text);
        ParseSwitches({"/opt/game/nuberaki01", "@resp.txt"}, "");
        EXPECT_EQ(g_Settings.DebugLevel, 2);
    }
    // From Options too, found in any letter case; an '@' word inside is kept.
    nbtest::WriteBytes("More.TXT", "-I \"@inner.txt\"\r\n-A");
    // The words of the file take the place of the '@' word, so they come after "-W" and before
    // "-S".
    EXPECT_EQ(Arguments({"/opt/game/nuberaki01", "-W"}, " @more.txt -S"),
              (Words{"/opt/game/nuberaki01", "-W", "-I", "@inner.txt", "-A", "-S"}));
}

// argv[0] is a bare name, and the working directory is moved elsewhere, so the expected path can
// only come from the executable path set on the platform.
TEST_F(CommandLineTest, ProgramDirectoryComesFromTheExecutable) {
    const auto exe = nbtest::TempDir() / "game" / "bin" / "nuberaki01";
    Headless().SetExecutablePath(exe);
    std::filesystem::create_directory("elsewhere");
    nbtest::ScopedCurrentDir cwd("elsewhere");
    const char* argv[] = {"nuberaki01", "-W", "save.txt"};
    const Words words = ProgramArguments(3, argv);
    ASSERT_EQ(words, (Words{exe.string(), "-W", "save.txt"}));

    ParseProgramPath(words);
    const std::string expected = (nbtest::TempDir() / "game" / "bin").string() + "/";
    EXPECT_EQ(g_Settings.ProgramDirectory, expected);
    EXPECT_EQ(SettingsFilePath(), expected + "nuberaki01.ini");
    // Cleared to show that ParseSwitches fills the directory in by itself from word 0.
    g_Settings.ProgramDirectory.clear();
    ParseSwitches(words, "");
    EXPECT_EQ(g_Settings.ProgramDirectory, expected);
}

TEST_F(CommandLineTest, OptionsFromTheSettingsFileActLikeSwitches) {
    const auto exe = nbtest::TempDir() / "game" / "nuberaki01";
    Headless().SetExecutablePath(exe);
    // The file name differs in letter case from the one SettingsFilePath builds, and it must be
    // found all the same.
    nbtest::WriteBytes(nbtest::TempDir() / "game" / "Nuberaki01.ini",
                       "[NUBERAKI01]\r\nFullScreen=1\r\nOptions=-W -S\r\n");
    const char* argv[] = {"nuberaki01", "-d2"};
    const Words words = ProgramArguments(2, argv);
    // Must come before SettingsFilePath, which builds on the program directory set here.
    ParseProgramPath(words);
    ReadSettings(SettingsFilePath());
    // Reading the file only stores the Options text. Its "-W" takes effect in ParseSwitches below,
    // which turns the 1 from the file into 0.
    EXPECT_EQ(g_Settings.Block.FullScreen, 1);
    ParseSwitches(words, g_Settings.Options);
    EXPECT_EQ(g_Settings.Block.FullScreen, 0);
    EXPECT_EQ(g_Settings.SoundEnabled, 0);
    EXPECT_EQ(g_Settings.DebugLevel, 2);
}

// Writes every box it answers to stderr, so the dying process shows it.
class ReportingPlatform : public plat::HeadlessPlatform {
public:
    plat::BoxAnswer MessageBox(const plat::BoxOwner& owner, std::string_view text, std::string_view caption,
                               unsigned style) override {
        // The headless platform still handles the box and picks the answer; this class only adds
        // the report.
        const plat::BoxAnswer answer = HeadlessPlatform::MessageBox(owner, text, caption, style);
        // The views need not end in a null character, so their lengths are passed along.
        std::fprintf(stderr, "[box owner=%d caption=%.*s style=%u text=%.*s]\n", static_cast<int>(owner.kind),
                     int(caption.size()), caption.data(), style, int(text.size()), text.data());
        return answer;
    }
};

TEST_F(CommandLineDeathTest, MissingResponseFileExits) {
    // In this style the child process runs the test program afresh up to the death statement
    // instead of going on from a bare fork.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    auto run = [] {
        // Installed inside the statement, so it is in place in the process that exits.
        plat::ScopedPlatform reporting(std::make_unique<ReportingPlatform>());
        ParseSwitches({"/opt/game/nuberaki01", "-W", "@x.txt", "-S"}, "");
    };
    // The pattern is a regular expression matched against stderr, hence the escaped brackets. The
    // process must show the error box and then exit with code 1.
    EXPECT_EXIT(run(), testing::ExitedWithCode(1),
                "\\[box owner=0 caption=Error style=32 text=File not found 'x.txt'\\]");
    // Nothing after the missing file was applied in this process either.
    EXPECT_EQ(g_Settings.SoundEnabled, 1);
}

} // namespace
