// DefParse: one table of (document, trim) -> (event log, result).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "archive/defparse.hpp"
#include "archive_fixtures.hpp"

namespace {

// Collects the callbacks as one string with | between events, so a whole parse is compared at
// once. refuseSlot counts in the order of kLogCallbacks, from 0 for OnStart to 4 for OnComment; -1
// refuses nothing.
struct Log {
    std::string events;
    int refuseSlot = -1; // the callback slot that returns false

    void Add(const std::string& event) {
        if (!events.empty())
            events += "|";
        events += event;
    }
};

// Logs nothing, so a parse refused at slot 0 leaves an empty log.
bool OnStart(DefParse*, void* user) {
    auto* log = static_cast<Log*>(user);
    return log->refuseSlot != 0;
}

bool OnText(DefParse*, void* user, const std::string& text) {
    auto* log = static_cast<Log*>(user);
    // The event is logged before the answer is given, so the refused event is still the last one
    // in the log. The other logging callbacks do the same.
    log->Add("T:" + text);
    return log->refuseSlot != 1;
}

bool OnElement(DefParse*, void* user, const std::string& name, const DefAttributes& attributes) {
    auto* log = static_cast<Log*>(user);
    std::string event = "S:" + name;
    if (!attributes.empty()) {
        event += "[";
        // Attributes keep their order and their repeats: x='1' followed by x="2" on a gives
        // S:a[x=1,x=2].
        for (size_t i = 0; i < attributes.size(); ++i)
            event += (i ? "," : "") + attributes[i].first + "=" + attributes[i].second;
        event += "]";
    }
    log->Add(event);
    return log->refuseSlot != 2;
}

bool OnEnd(DefParse*, void* user, const std::string& name) {
    auto* log = static_cast<Log*>(user);
    log->Add("E:" + name);
    return log->refuseSlot != 3;
}

bool OnComment(DefParse*, void* user, const std::string& raw) {
    auto* log = static_cast<Log*>(user);
    // Processing instructions arrive here too, with their delimiters, so <?pi?> is logged as
    // C:<?pi?>.
    log->Add("C:" + raw);
    return log->refuseSlot != 4;
}

const DefCallbacks kLogCallbacks = {OnStart, OnText, OnElement, OnEnd, OnComment};

// Parses on another thread: a parse that does not end within the time-out
// fails the test and ends the binary, since the thread cannot be stopped.
int ParseWithTimeout(DefParse& parser, const std::string& doc, bool trim, Log& log) {
    // launch::async forces a real thread; a deferred task would run only inside get, and the wait
    // could not time it. The captured references stay valid because the function does not return
    // before the thread is done.
    auto result = std::async(std::launch::async, [&] {
        TextCharSource source(doc);
        return parser.Parse(&source, &kLogCallbacks, &log, trim ? DefParseTrim : 0);
    });
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "DefParse did not end on: %s\n", doc.c_str());
        std::fflush(stderr);
        // A normal return would hang, as the destructor of a future from std::async waits for its
        // thread. _exit runs no destructors and flushes no streams, hence the fflush before it.
        _exit(1);
    }
    return result.get();
}

// Each level names the one below it twice, so the text doubles: level n expands to 16 * 2^n
// characters. Level 4 gives 256, while level 20 would give 16777216 from a document of roughly a
// kilobyte.
std::string EntityChain(int levels) {
    std::string doc = "<!DOCTYPE d [<!ENTITY e0 \"0123456789abcdef\">";
    for (int i = 1; i <= levels; ++i)
        doc += "<!ENTITY e" + std::to_string(i) + " \"&e" + std::to_string(i - 1) + ";&e" + std::to_string(i - 1) +
               ";\">";
    doc += "]><d>&e" + std::to_string(levels) + ";</d>";
    return doc;
}

// One table line: rule labels the row in failures, and events is the log in the form that Log
// builds.
struct Row {
    const char* rule;
    std::string doc;
    bool trim;
    std::string events;
    int result;
};

} // namespace

// Result 0 is a parse that ended normally and 2 is an error; the events reported before an error
// stay in the log. End tags are balanced by number, not by name: <a></b> gives 0, but <a><b></b>
// and <a></a></a> give 2. Unknown and numeric references become ?, and a document cannot redefine
// lt.
TEST(DefParse, DocumentTable) {
    // The expansion of EntityChain(4): 16 copies of 16 characters, 256 in all.
    std::string sixteenTimes;
    for (int i = 0; i < 16; ++i)
        sixteenTimes += "0123456789abcdef";
    const std::vector<Row> rows = {
        {"entities", "<a>&lt;x&gt;&amp;&quot;&apos;&none;&#65;</a>", true, "S:a|T:<x>&\"'??|E:a", 0},
        {"entity in an attribute", "<a v='&lt;&amp;'/>", true, "S:a[v=<&]|E:a", 0},
        {"trim", "<a>\n  one  \n\t two\n</a>", true, "S:a|T:one\ntwo|E:a", 0},
        {"no trim", "<a>\n   \n  one  \n\t two\n</a>", false, "S:a|T:  one  \n\t two\n|E:a", 0},
        {"empty-element tag", "<r><b x='1'/></r>", true, "S:r|S:b[x=1]|E:b|E:r", 0},
        {"unmatched end tag", "<a></b>", true, "S:a|E:b", 0},
        {"blank before an end tag's >", "<a></a >", true, "S:a", 2},
        {"blank before an end tag's name", "<a></ a>", true, "S:a|E:a", 0},
        {"unclosed", "<a><b></b>", true, "S:a|S:b|E:b", 2},
        {"over-closed", "<a></a></a>", true, "S:a|E:a|E:a", 2},
        {"comment with > inside", "<a><!-- x > y -->z</a>", true, "S:a|C:<!-- x >|T:y -->z|E:a", 0},
        {"processing instruction", "<?xml version='1.0'?><a/>", true, "C:<?xml version='1.0'?>|S:a|E:a", 0},
        {"subset entity, lt kept", "<!DOCTYPE d [<!-- note --><!ENTITY me 'Me&amp;'><!ENTITY lt 'LT'>]><d>&me;&lt;</d>",
         true, "S:d|T:Me&<|E:d", 0},
        {"bad subset", "<!DOCTYPE d [<!ELEMENT x>]><d/>", true, "", 2},
        {"doctype without subset", "<!DOCTYPE d><r/>", true, "", 2},
        {"other declaration read as a tag", "<!ELEMENT e><r/>", true, "S:e|S:r|E:r", 2},
        {"CDATA in text and before the root", "<![CDATA[pre]]><a>x<![CDATA[<b>&lt;]]]>y</a>", true,
         "T:pre|S:a|T:x|T:<b><]|T:y|E:a", 0},
        {"empty CDATA", "<a><![CDATA[]]></a>", true, "S:a|T:|E:a", 0},
        {"not CDATA", "<a><![DATA[x]]></a>", true, "S:a", 2},
        {"attribute ended by a line end", "<a b=\"1\n c=\"2\">t</a>", true, "S:a[b=1,c=2]|T:t|E:a", 0},
        {"attribute ended by a tab", "<a b='x\ty'>", true, "", 2},
        {"repeated attributes and stray characters", "<a , x='1' ; x=\"2\" />", true, "S:a[x=1,x=2]|E:a", 0},
        {"other quote inside a value", "<a x=\"it's\"/>", true, "S:a[x=it's]|E:a", 0},
        {"missing =", "<a x '1'/>", true, "", 2},
        {"CR LF and a lone CR", "<a>x\r\ny\rz</a>", false, "S:a|T:x\ny\rz|E:a", 0},
        {"trim keeps CR", "<a> y\r </a>", true, "S:a|T:y\r|E:a", 0},
        {"double-byte names",
         ARCH_BYTES("<\x95\x5C a\x8E\xA6='\x95\x5C'>t</\x95\x5C>"), true,
         ARCH_BYTES("S:\x95\x5C[a\x8E\xA6=\x95\x5C]|T:t|E:\x95\x5C"), 0},
        {"names stop at - and .", "<a-b/>", true, "", 2},
        {"text before the root is dropped", "junk\n<a>t</a>tail<b/>", true, "S:a|T:t|E:a|T:tail|S:b|E:b", 0},
        {"end inside a start tag", "<a b=\"1\"", true, "", 2},
        {"end after a start tag's name", "<a", true, "", 2},
        {"end inside an attribute", "<a b", true, "", 2},
        {"end after <", "<", true, "", 2},
        {"end inside a reference", "<a>&lt", true, "S:a", 2},
        {"end inside a comment", "<a><!-- x", true, "S:a", 2},
        {"end inside CDATA", "<a><![CDATA[x]]", true, "S:a", 2},
        {"empty element name", "< >", true, "", 2},
        {"empty document", "", true, "", 0},
        {"entity within the cap", EntityChain(4), true, "S:d|T:" + sixteenTimes + "|E:d", 0},
        {"entity cap", EntityChain(20), true, "", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        // A new parser for each row, because entities defined by one document stay in the parser
        // and would change later rows.
        DefParse parser;
        Log log;
        EXPECT_EQ(ParseWithTimeout(parser, row.doc, row.trim, log), row.result);
        EXPECT_EQ(log.events, row.events);
    }
}

TEST(DefParse, EachCallbackCanStopTheParse) {
    // Short, but it reaches all five callbacks: the instruction goes to the comment slot, then
    // come the start, the text and the end of a.
    const std::string doc = "<?pi?><a>text</a>";
    const char* const expected[] = {"", "C:<?pi?>|S:a|T:text", "C:<?pi?>|S:a", "C:<?pi?>|S:a|T:text|E:a",
                                    "C:<?pi?>"};
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        DefParse parser;
        Log log;
        log.refuseSlot = slot;
        // A callback that returns false ends the parse with 1, which keeps a refusal apart from
        // the 2 of a malformed document.
        EXPECT_EQ(ParseWithTimeout(parser, doc, true, log), 1);
        EXPECT_EQ(log.events, expected[slot]);
    }
    // Null callbacks are skipped.
    DefParse parser;
    // All five pointers are null, and so is the user pointer. The document must still be parsed to
    // its end with result 0.
    DefCallbacks none{};
    TextCharSource source(doc);
    EXPECT_EQ(parser.Parse(&source, &none, nullptr, 0), 0);
}

TEST(DefParse, EntitiesPersistAcrossDocuments) {
    DefParse parser;
    Log first;
    EXPECT_EQ(ParseWithTimeout(parser, "<!DOCTYPE d [<!ENTITY me 'hero'>]><d/>", true, first), 0);
    Log second;
    // The second definition of me is ignored without an error: the first one holds for the
    // parser's lifetime, so the text is "hero".
    EXPECT_EQ(ParseWithTimeout(parser, "<!DOCTYPE d [<!ENTITY me 'other'>]><d>&me;</d>", true, second), 0);
    EXPECT_EQ(second.events, "S:d|T:hero|E:d");
    EXPECT_EQ(parser.LookupEntity("me"), "hero");
    EXPECT_FALSE(parser.DefineEntity("me", "x"));
    // Entity names are case-sensitive, and an unknown name gives "?", the same text that an
    // unknown reference leaves in a document.
    EXPECT_EQ(parser.LookupEntity("ME"), "?");
}

TEST(DefParse, CountsLines) {
    DefParse parser;
    Log log;
    EXPECT_EQ(ParseWithTimeout(parser, "<a>\r\n\n<b/>\r</a>", true, log), 0);
    EXPECT_EQ(parser.Line(), 4);
}

TEST(TrimBlanks, KeepsCrAndTrailBytes) {
    // Space, tab and LF are removed at both ends. CR is not a blank here, which is why the next
    // check returns its input unchanged.
    EXPECT_EQ(TrimBlanks(" \t\nabc \n"), "abc");
    EXPECT_EQ(TrimBlanks("\rabc\r"), "\rabc\r");
    EXPECT_EQ(TrimBlanks("   "), "");
    EXPECT_EQ(TrimBlanks(ARCH_BYTES(" \x81\x40 ")), ARCH_BYTES("\x81\x40")); // a full-width blank is text
}

namespace {

// The characters of a text: single bytes, CP932 pairs, and the end at a
// NUL, at the end of the text, or at a lead byte missing its trail (the
// source stays there).
TEST(TextCharSource, CharactersAndTheEnd) {
    // The strings with a NUL inside are built with an explicit length, since the constructor would
    // otherwise stop at the NUL. A pair comes back as one number with the lead byte on top: 0x82
    // and 0xA0 give 0x82a0.
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> chars; // then 0 twice
    } cases[] = {
        {"single bytes", "ab", {'a', 'b'}},
        {"a CP932 pair", "a\x82\xa0z", {'a', 0x82a0, 'z'}},
        {"a pair with a low trail", "\x81\x40", {0x8140}},
        {"a lead byte before the NUL", std::string("a\x82\0b", 4), {'a'}},
        {"a lead byte at the end", "a\x82", {'a'}},
        {"a NUL ends the text", std::string("ab\0c", 4), {'a', 'b'}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        TextCharSource source(c.text);
        std::vector<int> got;
        // Eight reads are more than the longest case needs, so a source that never reports its end
        // fails the comparison instead of looping forever.
        for (int i = 0; i < 8; ++i) {
            int ch = source.GetChar();
            if (ch == 0)
                break;
            got.push_back(ch);
        }
        EXPECT_EQ(got, c.chars) << c.name;
        // Reading on after the end must keep giving 0. Where a NUL ended the text, the character
        // behind it must not appear.
        EXPECT_EQ(source.GetChar(), 0) << c.name;
        EXPECT_EQ(source.GetChar(), 0) << c.name;
    }
}

} // namespace
