// The trace reader over every line form the play writes.
#include <gtest/gtest.h>

#include "trace_log.hpp"

namespace gametest {
namespace {

// The log mixes LF and CRLF ends and stops without a line end. Its ten lines hold seven events:
// the window line, the indented "trace:" line and the bare prefix give none.
TEST(TraceLog, ReadsEveryLineForm) {
    const std::string log =
        "window: client 800x600 at 0,0\n"
        "trace: picture BG10000 BG10000.jpg\r\n"
        "trace: play 0 bgm/BGM03.ogg loop=1 att=-1008 -> 0\n"
        "trace: stop 3\n"
        "trace: volume 0 -2000\n"
        "trace: message backlog=2 voice=-\n"
        "trace: page 7 wait=0\n"
        "  trace: not at the start\n"
        "trace: \n"
        "trace: run end 1";
    const auto events = ParseTrace(log);
    // Fatal on a mismatch, because the loop below indexes want by the number of events.
    ASSERT_EQ(events.size(), 7u);
    struct Want {
        const char* kind;
        std::vector<std::string> words;
        std::map<std::string, std::string> fields;
        const char* result;
    } want[] = {
        {"picture", {"BG10000", "BG10000.jpg"}, {}, ""},
        {"play", {"0", "bgm/BGM03.ogg"}, {{"loop", "1"}, {"att", "-1008"}}, "0"},
        {"stop", {"3"}, {}, ""},
        {"volume", {"0", "-2000"}, {}, ""},
        {"message", {}, {{"backlog", "2"}, {"voice", "-"}}, ""},
        {"page", {"7"}, {{"wait", "0"}}, ""},
        {"run", {"end", "1"}, {}, ""},
    };
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, want[i].kind) << i;
        EXPECT_EQ(events[i].words, want[i].words) << i;
        EXPECT_EQ(events[i].fields, want[i].fields) << i;
        EXPECT_EQ(events[i].result, want[i].result) << i;
    }
    // The text keeps the whole line after the prefix, including the arrow and the att field that
    // SoundLines leaves out.
    EXPECT_EQ(events[1].text, "play 0 bgm/BGM03.ogg loop=1 att=-1008 -> 0");
    EXPECT_EQ(SoundLines(events), (std::vector<std::string>{"play 0 bgm/BGM03.ogg loop=1", "stop 3"}));
}

// Matches may have gaps between them but can't go backwards or use one entry twice.
TEST(TraceLog, InOrderFindsASubsequence) {
    const std::vector<std::string> got{"a", "b", "a", "c"};
    std::string missing;
    EXPECT_TRUE(InOrder(got, {"a", "a", "c"}, &missing));
    EXPECT_TRUE(InOrder(got, {}, &missing));
    // "c" matches the last entry, so the search for "a" begins at the end and fails although "a"
    // occurs earlier.
    EXPECT_FALSE(InOrder(got, {"c", "a"}, &missing));
    EXPECT_EQ(missing, "a");
    // got holds only two "a" entries, so the third one wanted has no match.
    EXPECT_FALSE(InOrder(got, {"a", "a", "a"}, &missing));
}

} // namespace
} // namespace gametest
