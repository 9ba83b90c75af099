// One lookup table over the same logical tree in all four versions.
#include <gtest/gtest.h>

#include "archive_fixtures.hpp"

using namespace archtest;

namespace {

// 40 characters, longer than the 12-byte and the 20-byte name field, so version 6 alone keeps the
// whole name.
const std::string kForty = std::string(36, 'f') + ".dat";
const std::string kShiftJis = ARCH_BYTES("\x95\x5C\x8E\xA6.png"); // trail byte 0x5C

// Member paths; version 3 keeps only the final names.
const std::vector<std::string> kPaths = {"bgm/x.ogg",      "a.ogg",    "SUBMIT.WAV", "LONGNAME12.WAV",
                                         "twentytwo_characters.x", kForty, kShiftJis};

std::string FinalName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The content is built from the full path even in version 3, where the stored name has lost its
// folder, so a load shows exactly which member was found. Names longer than the field need
// truncateLongNames in versions 3 to 5.
ArchivePtr OpenTree(int version) {
    std::vector<saf::Member> members;
    for (const auto& path : kPaths) {
        std::string name = version == 3 ? FinalName(path) : path;
        members.push_back({name, ToVector("<" + path + ">"), false});
    }
    saf::Options o;
    o.version = version;
    o.truncateLongNames = true;
    return OpenWritten(members, o, "v" + std::to_string(version) + ".saf");
}

struct Row {
    std::string query;
    const char* found[4]; // the member found in versions 3, 4, 5, 6; null: none
};

} // namespace

TEST(Lookup, OneTableForAllVersions) {
    const std::string x = "bgm/x.ogg";
    const char* X = x.c_str();
    const char* L = "LONGNAME12.WAV";
    const char* T = "twentytwo_characters.x";
    const char* F = kForty.c_str();
    const char* J = kShiftJis.c_str();
    // In version 3 "longname12.wxx" finds LONGNAME12.WAV because both begin with the same 12
    // characters up to the W. The name with 0x7C as trail byte must fail: 0x5C with bit 0x20 set
    // gives 0x7C, so folding letter case inside a double-byte character would make the two equal.
    const std::vector<Row> rows = {
        {"bgm/x.ogg", {nullptr, X, X, X}},
        {"BGM\\X.OGG", {nullptr, X, X, X}},
        {"x.ogg", {X, nullptr, nullptr, nullptr}},
        {"/bgm/x.ogg", {nullptr, nullptr, nullptr, nullptr}},
        {"bgm//x.ogg", {nullptr, nullptr, nullptr, nullptr}},
        {"\\bgm\\x.ogg", {nullptr, nullptr, nullptr, nullptr}},
        {"C:bgm/x.ogg", {nullptr, X, X, X}},
        {"submit.wav", {"SUBMIT.WAV", "SUBMIT.WAV", "SUBMIT.WAV", "SUBMIT.WAV"}},
        // 14 characters: versions 3 and 4 compare the first 12.
        {"LONGNAME12.WAV", {L, L, L, L}},
        {"longname12.wxx", {L, L, nullptr, nullptr}},
        // 22 characters: version 5 compares the first 20.
        {"twentytwo_characters.x", {T, T, T, T}},
        {"twentytwo_characters.y", {T, T, T, nullptr}},
        {kForty, {F, F, F, F}},
        {kForty + "x", {F, F, F, nullptr}},
        // Bit 7 marks the folder in versions 4 and 5, so it is no final name.
        {"bgm", {nullptr, nullptr, nullptr, "bgm"}},
        {kShiftJis, {J, J, J, J}},
        {ARCH_BYTES("\x95\x5C\x8E\xA6.PNG"), {J, J, J, J}},
        {ARCH_BYTES("\x95\x7C\x8E\xA6.png"), {nullptr, nullptr, nullptr, nullptr}},
        {"", {nullptr, nullptr, nullptr, nullptr}},
    };
    for (int version = 3; version <= 6; ++version) {
        ArchivePtr a = OpenTree(version);
        ASSERT_NE(a, nullptr);
        for (const Row& row : rows) {
            SCOPED_TRACE("version " + std::to_string(version) + " query '" + row.query + "'");
            // The columns start at version 3, so version 6 reads found[3].
            const char* expected = row.found[version - 3];
            if (!expected) {
                // A failed Select also has to clear the current entry, since the same archive
                // object serves all rows and an earlier row may have left a member selected.
                EXPECT_EQ(a->Select(row.query.c_str()), 0);
                EXPECT_EQ(a->GetCurrentEntry(), nullptr);
                continue;
            }
            ASSERT_EQ(a->Select(row.query.c_str()), 1);
            // The folder is not loaded: its unpacked size field holds the child count, 1 here, and
            // not a size of data.
            if (std::string(expected) == "bgm") {
                EXPECT_EQ(a->GetStoredSize(), 0u); // a folder entry
                continue;
            }
            EXPECT_EQ(ToString(LoadArchiveFile(a.get(), row.query.c_str())), "<" + std::string(expected) + ">");
        }
    }
}
