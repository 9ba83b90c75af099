// CreateArchive, the loader functions and the reference count.
#include <gtest/gtest.h>

#include <typeinfo>

#include "archive/directory_archive.hpp"
#include "archive/packed_archive.hpp"
#include "archive_fixtures.hpp"
#include "support/test_support.hpp"

using namespace archtest;

namespace {

// Both members hold 10 bytes, one stored as it is and one packed, so the same size expectations
// apply to the plain and the unpacking read path.
std::vector<saf::Member> TwoMembers() {
    return {{"plain.txt", ToVector("0123456789"), false}, {"packed.txt", ToVector("abcdefghij"), true}};
}

} // namespace

TEST(CreateArchive, PicksTheClassFromTheVersionByte) {
    struct Case {
        std::vector<uint8_t> file;
        const std::type_info* type; // null: no archive
    };
    // Versions 7, 2 and 0 lie outside the accepted range of 3 to 6. They are built with the raw
    // writer, which takes the version byte as given.
    saf::RawArchive v7;
    v7.version = 7;
    saf::RawArchive v2;
    v2.version = 2;
    saf::RawArchive v0;
    v0.version = 0;
    saf::Options o;
    std::vector<Case> cases;
    o.version = 3;
    cases.push_back({saf::WriteSaf(TwoMembers(), o), &typeid(Archive3)});
    o.version = 4;
    cases.push_back({saf::WriteSaf(TwoMembers(), o), &typeid(Archive4)});
    o.version = 5;
    cases.push_back({saf::WriteSaf(TwoMembers(), o), &typeid(Archive5)});
    o.version = 6;
    cases.push_back({saf::WriteSaf(TwoMembers(), o), &typeid(Archive6)});
    cases.push_back({saf::WriteSafRaw(v7), nullptr});
    cases.push_back({saf::WriteSafRaw(v2), nullptr});
    cases.push_back({saf::WriteSafRaw(v0), nullptr});
    // The version byte is a valid 3, but the file ends after two bytes of the four-byte header, so
    // a good version alone is not enough.
    cases.push_back({ToVector(ARCH_BYTES("\x00\x03")), nullptr});
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ArchivePtr a = OpenBytes(cases[i].file, "case" + std::to_string(i) + ".saf");
        if (!cases[i].type) {
            EXPECT_EQ(a, nullptr);
            continue;
        }
        ASSERT_NE(a, nullptr);
        // Dereferencing the pointer makes typeid report the dynamic class of the object, not the
        // Archive base.
        EXPECT_EQ(typeid(*a), *cases[i].type);
        // A new archive starts with one reference, which belongs to the caller; ArchivePtr holds
        // it here.
        EXPECT_EQ(a->RefCount(), 1);
        EXPECT_EQ(ToString(LoadArchiveFile(a.get(), "PLAIN.TXT")), "0123456789");
    }
    EXPECT_EQ(CreateArchive((nbtest::TempDir() / "missing.saf").c_str()), nullptr);
    // On POSIX a directory can be opened for reading, so a successful open does not yet prove that
    // there is an archive to read.
    std::filesystem::create_directory(nbtest::TempDir() / "folder.saf");
    EXPECT_EQ(CreateArchive((nbtest::TempDir() / "folder.saf").c_str()), nullptr);
    EXPECT_EQ(CreateArchive(nullptr), nullptr);
}

TEST(CreateArchive, FindsTheFileInAnotherLetterCase) {
    saf::Options o;
    WriteTemp(saf::WriteSaf(TwoMembers(), o), "SYSTEM.SAF");
    ArchivePtr a(CreateArchive((nbtest::TempDir() / "system.saf").c_str()));
    ASSERT_NE(a, nullptr);
    // A null folder together with a non-null directory marks a packed archive; a DirectoryArchive
    // gives the reverse.
    EXPECT_EQ(GetArchiveFolder(a.get()), nullptr);
    uint32_t count = 9;
    EXPECT_NE(GetArchiveDirectory(a.get(), &count), nullptr);
    // Two entries for two members, with no root among them, shows that the default options write
    // the flat version 3 layout. A tree version would count 3.
    EXPECT_EQ(count, 2u);
}

// SelectArchiveFile returns the unpacked size when there is one and the stored size otherwise. The
// plain member has an unpacked size of 0 and gives 5000; the packed one gives 7000 although fewer
// bytes are stored.
TEST(Loaders, SizesFollowTheStoredOrUnpackedSize) {
    for (int version = 3; version <= 6; ++version) {
        SCOPED_TRACE(version);
        saf::Options o;
        o.version = version;
        std::vector<saf::Member> members = {{"plain.bin", RandomBytes(5000, 1), false},
                                            {"packed.bin", std::vector<uint8_t>(7000, 'z'), true}};
        ArchivePtr a = OpenWritten(members, o);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(SelectArchiveFile(a.get(), "plain.bin"), 5000u);
        EXPECT_EQ(a->GetUnpackedSize(), 0u);
        EndArchiveSelect(a.get());
        EXPECT_EQ(SelectArchiveFile(a.get(), "packed.bin"), 7000u);
        EXPECT_LT(a->GetStoredSize(), 7000u);
        std::vector<uint8_t> buffer(7000);
        // With size 0 the whole selected member is read and unpacked, so the buffer must have room
        // for the size that SelectArchiveFile returned, not for the smaller stored size.
        EXPECT_EQ(ReadSelectedFile(a.get(), buffer.data(), 0), 1);
        EXPECT_EQ(buffer, std::vector<uint8_t>(7000, 'z'));
        // Zero stands for "not found", which is why a member of zero length cannot be told from a
        // missing one by this result.
        EXPECT_EQ(SelectArchiveFile(a.get(), "absent.bin"), 0u);
        EXPECT_EQ(ArchiveFileExists(a.get(), "PACKED.BIN"), 1);
        EXPECT_EQ(ArchiveFileExists(a.get(), "absent.bin"), 0);
    }
}

// The text loader adds one NUL and counts it: 10 bytes of content give 11. The file loader returns
// the same member as 10 bytes without a terminator, so its result must not be used as a C string.
TEST(Loaders, TextEndsInNulAndReportsSizePlusOne) {
    saf::Options o;
    for (int version : {3, 6}) {
        o.version = version;
        ArchivePtr a = OpenWritten(TwoMembers(), o, "v" + std::to_string(version) + ".saf");
        ASSERT_NE(a, nullptr);
        for (const char* name : {"plain.txt", "packed.txt"}) {
            SCOPED_TRACE(name);
            uint64_t size = 0;
            std::vector<char> text = LoadArchiveText(a.get(), name, &size);
            EXPECT_EQ(size, 11u);
            ASSERT_EQ(text.size(), 11u);
            EXPECT_EQ(text.back(), '\0');
            uint64_t fileSize = 0;
            EXPECT_EQ(LoadArchiveFile(a.get(), name, &fileSize).size(), 10u);
            EXPECT_EQ(fileSize, 10u);
        }
    }
}

TEST(Loaders, MissingMemberThrowsFileNotFound) {
    saf::Options o;
    ArchivePtr a = OpenWritten(TwoMembers(), o);
    ExceptionHandle e = Caught([&] { LoadArchiveFile(a.get(), "x.png"); });
    EXPECT_STREQ(e.message, "File not found 'x.png'.");
    EXPECT_EQ(e.type, ErrorExit);
    EXPECT_STREQ(e.source, "archive");
    e = Caught([&] { LoadArchiveText(a.get(), "x.png"); });
    EXPECT_STREQ(e.message, "File not found 'x.png'.");
}

// The loaders throw the same error for a null archive as for a missing member, while the other
// functions return their failure value. Callers can thus pass an archive that was never opened.
TEST(Loaders, NullArchiveHasNoMembers) {
    ExceptionHandle e = Caught([] { LoadArchiveFile(nullptr, "SUBMIT.WAV"); });
    EXPECT_STREQ(e.message, "File not found 'SUBMIT.WAV'.");
    e = Caught([] { LoadArchiveText(nullptr, "SYSTEM"); });
    EXPECT_STREQ(e.message, "File not found 'SYSTEM'.");
    EXPECT_EQ(ArchiveFileExists(nullptr, "a"), 0);
    EXPECT_EQ(SelectArchiveFile(nullptr, "a"), 0u);
    EXPECT_EQ(ReadSelectedFile(nullptr, nullptr, 0), 0);
    EXPECT_EQ(GetArchiveHandle(nullptr), -1);
    EXPECT_EQ(GetArchivePosition(nullptr), 0u);
    EXPECT_EQ(GetArchiveFolder(nullptr), nullptr);
    uint32_t count = 5;
    EXPECT_EQ(GetArchiveDirectory(nullptr, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(CloseArchive(nullptr), 0);
    EndArchiveSelect(nullptr);
    std::string out = "kept";
    EXPECT_EQ(FindArchiveMember(nullptr, "se/a.ogg", &out), 0);
    // The old value "kept" is gone: a name with a folder is copied to the output even though there
    // is no archive to search.
    EXPECT_EQ(out, "se/a.ogg");
}

// An empty member selects with size 0, which the loader treats as missing. By then the file may be
// open, so the selection has to be ended before the exception leaves; otherwise the descriptor
// would stay open.
TEST(Loaders, EmptyMemberIsNotFoundAndLeftClosed) {
    nbtest::WriteBytes(nbtest::TempDir() / "data" / "empty.txt", "");
    ArchivePtr folder(CreateDirectoryArchive((nbtest::TempDir() / "data").c_str()));
    ExceptionHandle e = Caught([&] { LoadArchiveFile(folder.get(), "empty.txt"); });
    EXPECT_STREQ(e.message, "File not found 'empty.txt'.");
    EXPECT_EQ(folder->GetHandle(), -1);

    saf::Options o;
    ArchivePtr packed = OpenWritten({{"empty.txt", {}, true}}, o);
    e = Caught([&] { LoadArchiveFile(packed.get(), "empty.txt"); });
    EXPECT_STREQ(e.message, "File not found 'empty.txt'.");
}

TEST(Loaders, ShortReadIsAnError) {
    // The member says 4096 bytes; the file ends 100 bytes into them.
    saf::RawArchive raw;
    raw.entries = {{"A.WAV", 0, 1, 4096, 0}};
    raw.blobs = {{1, std::vector<uint8_t>(100, 7)}};
    ArchivePtr a = OpenBytes(saf::WriteSafRaw(raw));
    ASSERT_NE(a, nullptr);
    ExceptionHandle e = Caught([&] { LoadArchiveFile(a.get(), "a.wav"); });
    EXPECT_STREQ(e.message, "File read error 'a.wav'.");
    EXPECT_STREQ(e.source, "archive");
    // Selecting still works and reports 4096, since the size comes from the directory entry. The
    // missing bytes show up when the data is read.
    EXPECT_EQ(SelectArchiveFile(a.get(), "a.wav"), 4096u);
    std::vector<uint8_t> buffer(4096);
    EXPECT_EQ(ReadSelectedFile(a.get(), buffer.data(), 4096), 0);
}

TEST(Loaders, FindArchiveMemberCopiesTheName) {
    saf::Options o;
    o.version = 6;
    ArchivePtr a = OpenWritten({{"se/click.ogg", ToVector("c"), false}, {"top.txt", ToVector("t"), false}}, o);
    std::string out;
    EXPECT_EQ(FindArchiveMember(a.get(), "SE\\CLICK.OGG", &out), 1);
    // The output takes the spelling of the query, not the lower-case name stored in the archive.
    EXPECT_EQ(out, "SE\\CLICK.OGG");
    out.clear();
    EXPECT_EQ(FindArchiveMember(a.get(), "se/none.ogg", &out), 0);
    EXPECT_EQ(out, "se/none.ogg"); // copied before the test
    out.clear();
    EXPECT_EQ(FindArchiveMember(a.get(), "none.txt", &out), 0);
    // A name without a folder is copied on success only, so the cleared string stays empty here,
    // in contrast to "se/none.ogg" above.
    EXPECT_EQ(out, "");
    EXPECT_EQ(FindArchiveMember(a.get(), "TOP.TXT", &out), 1);
    EXPECT_EQ(out, "TOP.TXT");
    EXPECT_EQ(FindArchiveMember(a.get(), "top.txt", nullptr), 1);
}

// The count goes from 1 to 2, then back to 1 and 0. A raw pointer is used so that the test itself
// gives up the last reference; after that the pointer must not be touched.
TEST(RefCounted, ReleaseDestroysAtZero) {
    Archive* a = CreateDirectoryArchive(nullptr);
    EXPECT_EQ(a->AddRef(), 2);
    EXPECT_EQ(a->Release(), 1);
    EXPECT_EQ(a->Release(), 0); // destroyed; LSan sees a leak otherwise
}

TEST(Archive, CloseThenDestroyFreesOnceForEveryVersion) {
    for (int version = 3; version <= 6; ++version) {
        saf::Options o;
        o.version = version;
        Archive* a = CreateArchive(WriteTemp(saf::WriteSaf(TwoMembers(), o)).c_str());
        ASSERT_NE(a, nullptr);
        // Close ends the use of the file but leaves the reference count alone. The object stays
        // valid, answers lookups with failure and accepts a second Close; Release is still needed
        // to destroy it.
        a->Close();
        EXPECT_EQ(a->GetHandle(), -1);
        EXPECT_EQ(a->Select("plain.txt"), 0);
        a->Close();
        EXPECT_EQ(a->Release(), 0);
    }
}

TEST(CreateArchive, ArchivesWithoutMembersOpen) {
    for (int version = 3; version <= 6; ++version) {
        SCOPED_TRACE(version);
        saf::Options o;
        o.version = version;
        ArchivePtr a = OpenWritten({}, o);
        ASSERT_NE(a, nullptr);
        uint32_t count = 9;
        // The directory pointer is non-null even when version 3 has no entries, so callers must go
        // by the count before they read an entry.
        EXPECT_NE(GetArchiveDirectory(a.get(), &count), nullptr);
        EXPECT_EQ(count, version == 3 ? 0u : 1u); // the tree versions hold the root
        EXPECT_EQ(GetArchiveFolder(a.get()), nullptr);
        EXPECT_EQ(ArchiveFileExists(a.get(), "SUBMIT.WAV"), 0);
        // The root's own name is blank or empty, and an empty query must not match it.
        EXPECT_EQ(ArchiveFileExists(a.get(), ""), 0);
    }
}
