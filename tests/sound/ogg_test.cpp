// The Ogg Vorbis source over loose files and archive members, compared
// sample for sample with libvorbisfile's own decode, alone and through the
// stream channels; and the ways a file can be missing or damaged.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/archive_loader.hpp"
#include "ogg_fixtures.hpp"
#include "saf/safwriter.hpp"
#include "sound/archive_data_stream.hpp"
#include "sound/ogg_sound_source.hpp"
#include "sound_rig.hpp"

using namespace soundtest;

namespace {

// Reads bytes through the source's Read in chunks, as the refills do.
std::vector<uint8_t> ReadThrough(SoundSource* s, bool loop, size_t bytes, uint32_t chunk) {
    // ChannelLoop is added after the source has set the channel up, and the same channel serves
    // the whole run of reads.
    StreamChannel ch;
    s->SetupStreamSizes(&ch);
    if (loop)
        ch.flags |= ChannelLoop;
    std::vector<uint8_t> out(bytes);
    for (size_t off = 0; off < bytes; off += chunk)
        s->Read(&ch, out.data() + off, static_cast<uint32_t>(std::min<size_t>(chunk, bytes - off)));
    return out;
}

std::vector<uint8_t> Concat(const std::vector<uint8_t>& a, int times) {
    std::vector<uint8_t> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), a.begin(), a.end());
    return out;
}

// Puts the same encoded pieces in three places, loose files, a SAF archive and a folder opened as
// an archive, so that one test body can go through them by number. The files have to be written
// before the archives are opened on them.
class Ogg : public SoundRig {
protected:
    void SetUp() override {
        SoundRig::SetUp();
        WriteFixtureFiles(nbtest::TempDir() / "loose");
        std::vector<saf::Member> members;
        for (auto& x : OggFixtures())
            members.push_back({x.member, x.bytes, false});
        saf::Options o;
        o.version = 5;
        ASSERT_TRUE(saf::WriteSafFile((nbtest::TempDir() / "sound.saf").string(),
                                      saf::WriteSaf(members, o)));
        // Written under the temp folder but opened by bare name, so relative names must resolve
        // from there.
        archive_.reset(CreateArchive("sound.saf"));
        ASSERT_NE(archive_, nullptr);
        folder_.reset(CreateDirectoryArchive("loose"));
    }
    void TearDown() override {
        // The base teardown goes first because a test may end with a looping stream still playing
        // from archive_.
        SoundRig::TearDown();
        archive_.reset();
        folder_.reset();
    }

    // A source on a loose file, a packed member or a folder member.
    RefPtr<SoundSource> OpenSource(int where, const char* member) {
        // A loose file needs folder and name, and that Open belongs to OggSoundSource, hence the
        // cast; the archive sources open by member name. Either way a failed open gives back an
        // empty pointer.
        if (where == 0) {
            RefPtr<SoundSource> s(CreateOggSoundSource(NewFileDataStream()));
            if (!static_cast<OggSoundSource*>(s.get())->Open("loose", member))
                s.reset();
            return s;
        }
        Archive* a = where == 1 ? archive_.get() : folder_.get();
        RefPtr<SoundSource> s(CreateOggSoundSource(NewArchiveDataStream(a)));
        if (!s->Open(member))
            s.reset();
        return s;
    }

    // One frame is 4 bytes, 16-bit stereo. out_ must already hold that many frames, so callers run
    // the device first.
    std::vector<uint8_t> OutputBytes(size_t frames) const {
        std::vector<uint8_t> bytes(frames * 4);
        std::memcpy(bytes.data(), out_.data(), bytes.size());
        return bytes;
    }

    ArchivePtr archive_;
    ArchivePtr folder_;
};

} // namespace

TEST_F(Ogg, SourceDecodeIsLibvorbisfilesOwn) {
    for (int where = 0; where < 3; ++where) {
        for (auto& x : OggFixtures()) {
            SCOPED_TRACE(testing::Message() << x.member << " from " << where);
            auto ref = ReferenceDecode(x.bytes);
            ASSERT_FALSE(ref.empty());
            auto s = OpenSource(where, x.member);
            ASSERT_TRUE(s);
            const PcmFormat* f = s->GetFormat();
            EXPECT_EQ(f->formatTag, 1);
            EXPECT_EQ(f->channels, x.channels);
            EXPECT_EQ(f->samplesPerSec, x.rate);
            EXPECT_EQ(f->bitsPerSample, 16);
            EXPECT_EQ(f->blockAlign, 2 * x.channels);
            EXPECT_EQ(f->avgBytesPerSec, 2u * x.channels * x.rate);
            // Lengths are in bytes: the one-second stereo piece has 44100 frames * 4 = 176400.
            EXPECT_EQ(s->GetLength(), ref.size());
            EXPECT_EQ(s->GetLength(), static_cast<uint32_t>(x.seconds * x.rate) * 2 * x.channels);
            // Not looping: the data, then the rest of the last block silent.
            auto once = ReadThrough(s.get(), false, ref.size() + 5000, 8820);
            EXPECT_TRUE(std::equal(ref.begin(), ref.end(), once.begin()));
            EXPECT_TRUE(std::all_of(once.begin() + static_cast<long>(ref.size()), once.end(),
                                    [](uint8_t b) { return b == 0; }));
            // Looping: the reference's rewind, with no gap.
            auto s2 = OpenSource(where, x.member);
            // The chunk of 31108 bytes does not divide the 176400 of the one-second piece, so its
            // rewind falls inside a single Read and a gap there would show.
            auto looped = ReadThrough(s2.get(), true, ref.size() * 3, 7777 * 4);
            EXPECT_TRUE(looped == Concat(ref, 3));
        }
    }
}

TEST_F(Ogg, PlayStreamAtZeroDecibelsGivesTheReference) {
    ASSERT_EQ(Start(), 0);
    for (const char* member : {"bgm/one.ogg", "bgm/long.ogg"}) {
        SCOPED_TRACE(member);
        auto& x = *std::find_if(OggFixtures().begin(), OggFixtures().end(),
                                [&](auto& f) { return std::strcmp(f.member, member) == 0; });
        auto ref = ReferenceDecode(x.bytes);
        // Starting from an empty recording makes output frame 0 the first frame of this stream.
        out_.clear();
        // Success returns the channel number, here 0, and failure -1.
        ASSERT_EQ(PlayStream(archive_.get(), member, BgmChannel, 0, 4096, 0, 0), 0);
        // The run ends early once the channel gives up its buffer; the frame count, with two
        // segments to spare, is the limit in case it does not.
        Run(ref.size() / 4 + 2 * kSegmentFrames, [] { return GetStreamChannel(0)->buffer == nullptr; });
        EXPECT_EQ(GetStreamChannel(0)->buffer, nullptr);
        ASSERT_GE(Frames(), ref.size() / 4);
        EXPECT_TRUE(OutputBytes(ref.size() / 4) == ref);
        for (size_t i = ref.size() / 4; i < Frames(); ++i)
            ASSERT_EQ(out_[2 * i] | out_[2 * i + 1], 0);
    }
    // Looping the 1-s member: the reference, rewound, with no gap.
    auto ref = ReferenceDecode(OggFixtures()[0].bytes, 4);
    out_.clear();
    // The backslash and the capitals still name the member stored as bgm/one.ogg.
    ASSERT_EQ(PlayStream(archive_.get(), "BGM\\ONE.OGG", BgmChannel, 1, 4096, 0, 0), 0);
    Run(ref.size() / 4);
    EXPECT_TRUE(OutputBytes(ref.size() / 4) == ref);
}

TEST_F(Ogg, TwoStreamsOnOneArchiveInterleave) {
    for (int where = 1; where < 3; ++where) {
        auto refA = ReferenceDecode(OggFixtures()[2].bytes);
        auto refB = ReferenceDecode(OggFixtures()[0].bytes, 3);
        auto a = OpenSource(where, OggFixtures()[2].member);
        auto b = OpenSource(where, OggFixtures()[0].member);
        ASSERT_TRUE(a && b);
        StreamChannel ca, cb;
        a->SetupStreamSizes(&ca);
        b->SetupStreamSizes(&cb);
        cb.flags |= ChannelLoop;
        std::vector<uint8_t> outA(refA.size()), outB(refB.size());
        // A tenth of a second of 16-bit stereo. The first source takes 100 rounds for its 10
        // seconds, while the second is done after 30, three loops of one second. Interleaving the
        // reads shows that neither source disturbs the other's position in the shared archive.
        const uint32_t chunk = 4410 * 4;
        for (size_t off = 0; off < refA.size(); off += chunk) {
            a->Read(&ca, outA.data() + off, static_cast<uint32_t>(std::min<size_t>(chunk, refA.size() - off)));
            if (off < refB.size())
                b->Read(&cb, outB.data() + off, static_cast<uint32_t>(std::min<size_t>(chunk, refB.size() - off)));
        }
        EXPECT_TRUE(outA == refA) << where;
        EXPECT_TRUE(outB == refB) << where;
    }
}

TEST_F(Ogg, SeekToTheEndOfAMemberTellsItsSize) {
    for (Archive* a : {archive_.get(), folder_.get()}) {
        RefPtr<DataStream> s(NewArchiveDataStream(a));
        ASSERT_EQ(s->Open("se/short.ogg"), 1);
        EXPECT_EQ(s->GetSize(), OggFixtures()[1].bytes.size());
        s->Seek(0, SeekEnd);
        EXPECT_EQ(s->Tell(), static_cast<int64_t>(OggFixtures()[1].bytes.size()));
        uint8_t byte;
        EXPECT_EQ(s->Read(&byte, 1), 0u);
        s->Seek(100, SeekEnd); // clamped
        EXPECT_EQ(s->Tell(), static_cast<int64_t>(OggFixtures()[1].bytes.size()));
        // A target before the start is clamped to 0, and the byte read next is the first of the
        // OggS mark that opens an Ogg page.
        s->Seek(-5, SeekSet);
        EXPECT_EQ(s->Tell(), 0);
        EXPECT_EQ(s->Read(&byte, 1), 1u);
        EXPECT_EQ(byte, 'O');
    }
}

TEST_F(Ogg, MissingBrokenAndCompressedSoundsGiveMinusOne) {
    ASSERT_EQ(Start(), 0);
    nbtest::WriteBytes("loose/se/text.ogg", "this is not an Ogg Vorbis file at all");
    // A compressed member: stored zlib bytes with an unpacked size.
    saf::RawArchive raw;
    raw.version = 3;
    raw.entries.push_back({"PACKED.OGG", 0, 1, 64, 4096});
    raw.blobs.push_back({1, std::vector<uint8_t>(64, 0x78)});
    ASSERT_TRUE(saf::WriteSafFile("packed.saf", saf::WriteSafRaw(raw)));
    ArchivePtr packed(CreateArchive("packed.saf"));
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(PlayStream(packed.get(), "PACKED.OGG", 0, 0, 4096, 0, 0), -1);
    EXPECT_EQ(PlayStream(archive_.get(), "bgm/none.ogg", 0, 0, 4096, 0, 0), -1);
    EXPECT_EQ(PlayStream(folder_.get(), "se/text.ogg", 0, 0, 4096, 0, 0), -1);
    // sound.saf does exist one level above the folder, so this is not just another missing name;
    // it has to give -1 all the same.
    EXPECT_EQ(PlayStream(folder_.get(), "../sound.saf", 0, 0, 4096, 0, 0), -1);
    // Without an archive the name is taken as the path of a loose file.
    EXPECT_EQ(PlayStream(nullptr, "loose/se/none.ogg", 0, 0, 4096, 0, 0), -1);
    EXPECT_EQ(PlayLooseStream("loose", "se/text.ogg", 0, 0, 4096, 0, 0), -1);
    EXPECT_EQ(PlayLooseStream("loose", "../sound.saf", 0, 0, 4096, 0, 0), -1);
    EXPECT_EQ(PlayLooseStream("nowhere", "se/short.ogg", 0, 0, 4096, 0, 0), -1);
    EXPECT_EQ(PlayStream(nullptr, nullptr, 0, 0, 4096, 0, 0), -1);
    // A failed start leaves the channel without a buffer and shows no message box.
    EXPECT_EQ(GetStreamChannel(0)->buffer, nullptr);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Ogg, LooseFilesAreFoundInAnyLetterCase) {
    ASSERT_EQ(Start(), 0);
    auto ref = ReferenceDecode(OggFixtures()[0].bytes);
    EXPECT_EQ(PlayLooseStream("LOOSE", "BGM/One.OGG", 0, 0, 4096, 0, 0), 0);
    // Stopped before the device has run, so out_ holds the second stream alone.
    StopStreamChannel(0);
    EXPECT_EQ(PlayStream(nullptr, "Loose/bgm/ONE.ogg", 1, 0, 4096, 0, 0), 1);
    Run(ref.size() / 4);
    EXPECT_TRUE(OutputBytes(ref.size() / 4) == ref);
}

TEST_F(Ogg, DamagedFilesPlayWhatDecodesAndEnd) {
    ASSERT_EQ(Start(), 0);
    const auto& whole = OggFixtures()[2].bytes; // 10 s
    auto ref = ReferenceDecode(whole);
    // Cut in the middle.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    nbtest::WriteBytes("loose/bgm/cut.ogg", std::string(cut.begin(), cut.end()));
    ASSERT_EQ(PlayLooseStream("loose", "bgm/cut.ogg", 0, 0, 4096, 0, 0), 0);
    // Counted in bytes, like ref.size(); it must reflect the shortened file and not the full 10
    // seconds.
    const uint32_t total = GetStreamChannel(0)->total;
    EXPECT_GT(total, 0u);
    EXPECT_LT(total, ref.size());
    // 12 seconds is a cap for a piece of under 10; the condition ends the run earlier.
    Run(12 * 44100, [] { return GetStreamChannel(0)->buffer == nullptr; });
    EXPECT_EQ(GetStreamChannel(0)->buffer, nullptr);
    // What decodes is the reference's beginning.
    const size_t same = total / 4 - 4096;
    // The last 4096 frames of the shortened piece are left out of the comparison; what comes
    // before them must match byte for byte.
    EXPECT_TRUE(OutputBytes(same) == std::vector<uint8_t>(ref.begin(), ref.begin() + 4 * same));

    // Garbage spliced into the middle, looping and not: both keep running
    // passes to a bound, and the plain one ends.
    std::vector<uint8_t> spliced = whole;
    uint32_t seed = 99;
    // Up to 20000 bytes, starting a third of the way in, are overwritten in place, so the file
    // keeps its length; the fixed seed makes the damage the same on each run.
    for (size_t i = whole.size() / 3; i < whole.size() / 3 + 20000 && i < spliced.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        spliced[i] = static_cast<uint8_t>(seed >> 24);
    }
    nbtest::WriteBytes("loose/bgm/bad.ogg", std::string(spliced.begin(), spliced.end()));
    ASSERT_EQ(PlayLooseStream("loose", "bgm/bad.ogg", 1, 0, 4096, 0, 0), 1);
    ASSERT_EQ(PlayLooseStream("loose", "bgm/bad.ogg", 2, 1, 4096, 0, 0), 2);
    // The run stops when channel 1 ends. Channel 2 loops the same damaged file alongside it and
    // must still hold its buffer then, so damage alone does not end a loop.
    Run(14 * 44100, [] { return GetStreamChannel(1)->buffer == nullptr; });
    EXPECT_EQ(GetStreamChannel(1)->buffer, nullptr);
    EXPECT_NE(GetStreamChannel(2)->buffer, nullptr);
}
