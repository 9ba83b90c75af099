/*
 * Checks the headless platform as a recorder of what the game prints and asks. Debug lines and
 * message boxes go through free functions to the platform that ScopedPlatform has installed, and
 * the tests read back what it kept. Scripted answers are used up first; after that a box gets the
 * safe answer for its style. Scripts must therefore be in place before the boxes are raised.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/debug.hpp"
#include "platform/headless/headless_platform.hpp"
#include "support/test_support.hpp"

namespace {

TEST(DebugSink, WritesUtf8LinesToTheLogFile) {
    std::string log = (nbtest::TempDir() / "debug.log").string();
    setenv("NUBERAKI_DEBUG_LOG", log.c_str(), 1);
    plat::ScopedPlatform scoped(std::make_unique<plat::HeadlessPlatform>());
    plat::DebugOutput("Initial Start\n");
    // 95 5C and 8E A6 are two whole characters, though 5C alone is a backslash. 82 has no trail
    // byte, so it becomes U+FFFD and the newline after it survives.
    plat::DebugOutput("\x95\x5C\x8E\xA6 \x82\n"); // a line ending in a cut character
    unsetenv("NUBERAKI_DEBUG_LOG");
    plat::DebugOutput("not logged\n");
    EXPECT_EQ(nbtest::ReadBytes(log),
              std::string("Initial Start\n") + reinterpret_cast<const char*>(u8"表示 ") +
                  "\xEF\xBF\xBD\n");
    auto lines = static_cast<plat::HeadlessPlatform&>(scoped.Get()).DebugLines();
    // The platform keeps the third line too, although the log file stopped at two when the
    // variable was unset.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Initial Start\n");
}

TEST(Responder, ScriptedAnswersAndSafeAnswers) {
    plat::ScopedPlatform scoped(std::make_unique<plat::HeadlessPlatform>());
    auto& headless = static_cast<plat::HeadlessPlatform&>(scoped.Get());
    // This entry asks for "sure" in the text, so "not that one" passes over it and takes the
    // second entry.
    headless.ScriptAnswer("Quit", plat::AnswerYes, std::string("sure"));
    headless.ScriptAnswer("Quit", plat::AnswerYes);

    EXPECT_EQ(plat::MessageBox(true, "not that one", "Quit", plat::BoxYesNo), plat::AnswerYes);
    EXPECT_EQ(plat::MessageBox(true, "are you sure", "Quit", plat::BoxYesNo), plat::AnswerYes);
    // Both scripted answers are used up: the safe answers follow.
    struct Case {
        unsigned style;
        plat::BoxAnswer safe;
        plat::BoxAnswer defaultAnswer;
    } cases[] = {
        {plat::BoxOk | plat::BoxIconWarning, plat::AnswerOk, plat::AnswerOk},
        {plat::BoxYesNo | plat::BoxIconQuestion, plat::AnswerNo, plat::AnswerYes},
        {plat::BoxYesNo | plat::BoxDefaultSecond, plat::AnswerNo, plat::AnswerNo},
        {plat::BoxAbortRetryIgnore | plat::BoxIconError, plat::AnswerIgnore, plat::AnswerAbort},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::MessageBox(false, "text", "Quit", c.style), c.safe);
        EXPECT_EQ(plat::DefaultAnswer(c.style), c.defaultAnswer);
    }

    auto boxes = headless.Boxes();
    // Two scripted boxes and four from the table.
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[1].textCp932, "are you sure");
    EXPECT_EQ(boxes[5].style, unsigned{plat::BoxAbortRetryIgnore | plat::BoxIconError});
    EXPECT_EQ(boxes[5].answer, plat::AnswerIgnore);
    auto lines = headless.DebugLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "MessageBox (game window) [Quit] \"not that one\" style 0x1 -> Yes\n");
}

} // namespace
