// RIFF WAVE parsing, the static slots and the system sounds.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "archive/archive_loader.hpp"
#include "saf/safwriter.hpp"
#include "shell/exception.hpp"
#include "sound/sound_state.hpp"
#include "sound/wave.hpp"
#include "sound_rig.hpp"

using namespace soundtest;

namespace {

// Builds WAVE images in memory, some deliberately malformed, and feeds them to the parser, the
// static slots and the system sound loader. Fmt and Samples make chunk bodies, Riff joins them,
// and Wave is the short form for 16-bit mono at 22050 Hz. Parser results are compared as offsets
// into the image. Loaded sounds are checked by playing their buffers through the mixer or reading
// them back, which needs Start first, since no buffers are made while sound is off.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
// Low byte first, as RIFF stores its integers.
void Put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

struct Chunk {
    // The default lets the tables leave out the size; the chunk then states its real length.
    Chunk(std::string i, std::vector<uint8_t> b, std::optional<uint32_t> s = {})
        : id(std::move(i)), body(std::move(b)), size(s) {}
    std::string id;
    std::vector<uint8_t> body;
    std::optional<uint32_t> size; // a lying size field
};

// "RIFF", size, "WAVE", then the chunks padded to even lengths.
std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks, std::optional<uint32_t> riffSize = {}) {
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk& c : chunks) {
        v.insert(v.end(), c.id.begin(), c.id.end());
        // The stated size can differ from the bytes that follow, which is how the tests place a
        // chunk past the end of the image.
        Put32(v, c.size.value_or(static_cast<uint32_t>(c.body.size())));
        v.insert(v.end(), c.body.begin(), c.body.end());
        // The pad byte keeps the next chunk on an even offset. It is not counted in the chunk's
        // own size, but it is in the RIFF size.
        if (c.body.size() & 1)
            v.push_back(0);
    }
    // The RIFF size leaves out the first eight bytes: the plain 54-byte image in the table states
    // 46.
    uint32_t size = riffSize.value_or(static_cast<uint32_t>(v.size() - 8));
    std::memcpy(v.data() + 4, &size, 4);
    return v;
}

std::vector<uint8_t> Fmt(uint16_t channels, uint16_t bits, uint32_t rate, size_t length = 16) {
    std::vector<uint8_t> v;
    Put16(v, 1);
    Put16(v, channels);
    Put32(v, rate);
    Put32(v, rate * channels * bits / 8);
    Put16(v, static_cast<uint16_t>(channels * bits / 8));
    Put16(v, bits);
    // Cuts the chunk short or extends it with zeros. At 14 bytes the bits per sample are gone, at
    // 12 the block align as well.
    v.resize(length, 0);
    return v;
}

// Steps of 7 modulo 256 repeat only after 256 bytes, so shifted data does not pass for the
// original. Seed 1 starts 1, 8, 15.
std::vector<uint8_t> Samples(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

std::vector<uint8_t> Wave(const std::vector<uint8_t>& data, size_t fmtLength = 16) {
    return Riff({{"fmt ", Fmt(1, 16, 22050, fmtLength)}, {"data", data}});
}

class Waves : public SoundRig {};

} // namespace

TEST_F(Waves, ParseWaveTable) {
    const auto data = Samples(10, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int expect;
        // Offsets of the chunk bodies, past their 8-byte headers. In the plain image fmt is at 12
        // + 8 = 20 and data at 20 + 16 + 8 = 44; a padded 3-byte chunk in front moves both by 12.
        size_t fmtAt, dataAt;
    };
    // The bounds cases: a RIFF size of 30 ends the file at byte 38, inside the data header that
    // starts at 36. A chunk size of 0xFFFFFFF0 added to offset 44 in 32 bits would wrap back to 28
    // and send the parser around again.
    const Case cases[] = {
        {"plain", Wave(data), 1, 20, 44},
        {"LIST before fmt", Riff({{"LIST", Samples(6, 3)}, {"fmt ", Fmt(2, 16, 44100)}, {"data", data}}), 1, 34, 58},
        {"odd chunk padded", Riff({{"junk", Samples(3, 5)}, {"fmt ", Fmt(1, 8, 11025)}, {"data", data}}), 1, 32, 56},
        {"14-byte fmt", Riff({{"fmt ", Fmt(1, 16, 22050, 14)}, {"data", data}}), 1, 20, 42},
        {"12-byte fmt", Riff({{"fmt ", Fmt(1, 16, 22050, 12)}, {"data", data}}), 0, 0, 0},
        {"no data", Riff({{"fmt ", Fmt(1, 16, 22050)}}), 0, 0, 0},
        {"RIFF size beyond image", Riff({{"fmt ", Fmt(1, 16, 22050)}, {"data", data}}, 0x7FFFFFF0), 1, 20, 44},
        {"RIFF size hides data", Riff({{"fmt ", Fmt(1, 16, 22050)}, {"data", data}}, 30), 0, 0, 0},
        {"chunk size 0xFFFFFFF0", Riff({{"fmt ", Fmt(1, 16, 22050)}, {"LIST", {}, 0xFFFFFFF0}, {"data", data}}), 0, 0, 0},
        {"data past the image", Riff({{"fmt ", Fmt(1, 16, 22050)}, {"data", data, 0xFFFFFFF0}}), 0, 0, 0},
        {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0, 0, 0},
        {"short", {'R', 'I', 'F', 'F'}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = platform_->DebugLines().size();
        // Deliberately not null, and the sizes not zero, so that the checks below can tell outputs
        // cleared on failure from outputs left untouched.
        const uint8_t* fmt = reinterpret_cast<const uint8_t*>(1);
        const uint8_t* body = reinterpret_cast<const uint8_t*>(1);
        uint32_t fmtSize = 9, size = 9;
        int r = ParseWave(c.image.data(), static_cast<uint32_t>(c.image.size()), &fmt, &fmtSize, &body, &size);
        EXPECT_EQ(r, c.expect);
        if (r) {
            EXPECT_EQ(fmt, c.image.data() + c.fmtAt);
            EXPECT_EQ(body, c.image.data() + c.dataAt);
            EXPECT_EQ(size, data.size());
        } else {
            EXPECT_EQ(fmt, nullptr);
            EXPECT_EQ(body, nullptr);
            EXPECT_EQ(size, 0u);
            auto lines = platform_->DebugLines();
            // Exactly one line is logged for a failure, whatever its cause.
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back(), "Could not parse wave resource!\n");
        }
    }
    // Only what is asked for is looked for.
    auto noData = Riff({{"fmt ", Fmt(1, 16, 22050)}});
    const uint8_t* fmt = nullptr;
    // A null output means that part is not wanted, so the missing data chunk does not fail the
    // call.
    EXPECT_EQ(ParseWave(noData.data(), static_cast<uint32_t>(noData.size()), &fmt, nullptr, nullptr, nullptr), 1);
}

TEST_F(Waves, SystemSoundsFillSlotsZeroAndOne) {
    ASSERT_EQ(Start(), 0);
    const auto submit = Samples(2000, 1), cancel = Samples(1000, 2);
    saf::Options o;
    o.version = 3;
    ASSERT_TRUE(saf::WriteSafFile("system.saf", saf::WriteSaf({{"SUBMIT.WAV", Wave(submit)}, {"CANCEL.WAV", Wave(cancel)}}, o)));
    ArchivePtr system(CreateArchive("system.saf"));
    ASSERT_NE(system, nullptr);
    LoadSystemSounds(system.get());
    const uint8_t* expect[] = {submit.data(), cancel.data()};
    const size_t sizes[] = {submit.size(), cancel.size()};
    for (int i = 0; i < 2; ++i) {
        const StaticWaveSlot& slot = GetStaticWaveSlot(i);
        ASSERT_NE(slot.buffer, nullptr);
        EXPECT_EQ(slot.buffer->Size(), sizes[i]);
        EXPECT_EQ(slot.buffer->Format().samplesPerSec, 22050u);
        // The buffer holds the data chunk: play it on the mixer.
        slot.buffer->SetFrequency(44100);
        slot.buffer->Play(false);
        // The byte count is also the number of output values: 2000 bytes are 1000 mono samples,
        // and those become 1000 stereo frames.
        std::vector<int16_t> out(sizes[i]);
        backend_.Pull(out.data(), sizes[i] / 2);
        // Stopped so that it cannot mix into the next sound's pull.
        slot.buffer->Stop();
        for (size_t k = 0; k < sizes[i] / 2; ++k)
            ASSERT_EQ(out[2 * k], static_cast<int16_t>(expect[i][2 * k] | (expect[i][2 * k + 1] << 8))) << k;
    }
    EXPECT_EQ(GetStaticWaveSlot(2).buffer, nullptr);
}

TEST_F(Waves, MissingSystemSoundThrowsFileNotFound) {
    ASSERT_EQ(Start(), 0);
    saf::Options o;
    o.version = 3;
    ASSERT_TRUE(saf::WriteSafFile("system.saf", saf::WriteSaf({{"SUBMIT.WAV", Wave(Samples(100, 1))}}, o)));
    ArchivePtr system(CreateArchive("system.saf"));
    try {
        LoadSystemSounds(system.get());
        FAIL() << "no exception";
    } catch (const ExceptionHandle& e) {
        EXPECT_STREQ(e.message, "File not found 'CANCEL.WAV'.");
    }
    // The sounds load in order, so the first stays in its slot when the second is missing.
    EXPECT_NE(GetStaticWaveSlot(0).buffer, nullptr);
    try {
        // A null archive is reported as a missing file under the first name looked up.
        LoadSystemSounds(nullptr);
        FAIL() << "no exception";
    } catch (const ExceptionHandle& e) {
        EXPECT_STREQ(e.message, "File not found 'SUBMIT.WAV'.");
    }
}

TEST_F(Waves, SoundOffLeavesSlotsEmpty) {
    SoundInitParams p;
    p.enable = 0;
    ASSERT_EQ(SoundInit(p), 0);
    // With sound on, this null archive would throw.
    LoadSystemSounds(nullptr); // not even looked up
    EXPECT_TRUE(GetStaticWaveSlot(0).copy.empty());
    EXPECT_EQ(GetStaticWaveSlot(1).buffer, nullptr);
}

TEST_F(Waves, BadFormatsKeepTheCopyWithoutABuffer) {
    ASSERT_EQ(Start(), 0);
    // The parser accepts a 14-byte fmt, but it has no bits per sample, so no buffer can be made
    // from it. The slot still keeps the whole image.
    auto fourteen = Wave(Samples(100, 1), 14);
    LoadStaticWave(5, fourteen.data(), static_cast<uint32_t>(fourteen.size()));
    EXPECT_EQ(GetStaticWaveSlot(5).copy, fourteen);
    EXPECT_EQ(GetStaticWaveSlot(5).buffer, nullptr);
    // This one parses as well; 24-bit samples are what the buffer refuses.
    auto stereo24 = Riff({{"fmt ", Fmt(2, 24, 44100)}, {"data", Samples(60, 1)}});
    LoadStaticWave(6, stereo24.data(), static_cast<uint32_t>(stereo24.size()));
    EXPECT_EQ(GetStaticWaveSlot(6).buffer, nullptr);
    auto good = Wave(Samples(100, 1));
    LoadStaticWave(128, good.data(), static_cast<uint32_t>(good.size())); // out of range
    LoadStaticWave(-1, good.data(), static_cast<uint32_t>(good.size()));
    // The last valid slot, right beside the refused 128.
    LoadStaticWave(127, good.data(), static_cast<uint32_t>(good.size()));
    EXPECT_NE(GetStaticWaveSlot(127).buffer, nullptr);
}

TEST_F(Waves, LostBufferIsRefilledOnTheNextPass) {
    ASSERT_EQ(Start(), 0);
    const auto data = Samples(400, 9);
    auto image = Wave(data);
    LoadStaticWave(0, image.data(), static_cast<uint32_t>(image.size()));
    plat::audio::AudioBuffer* b = GetStaticWaveSlot(0).buffer;
    ASSERT_NE(b, nullptr);
    // Nothing is reloaded by hand after this: the sound pass alone must notice the loss and
    // restore the contents.
    b->SimulateLost();
    RunSoundPass();
    uint32_t status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status & plat::audio::StatusLost, 0u);
    // The same bytes again: read back through a lock.
    void *p1, *p2;
    uint32_t n1, n2;
    // A lock of the full 400 bytes from offset 0 does not wrap, so the first pointer covers the
    // whole buffer.
    ASSERT_EQ(b->Lock(0, 400, &p1, &n1, &p2, &n2), plat::audio::Ok);
    EXPECT_EQ(std::memcmp(p1, data.data(), 400), 0);
    b->Unlock(p1, n1, p2, n2);
    b->SetFrequency(44100);
    b->Play(false);
    std::vector<int16_t> out(400);
    backend_.Pull(out.data(), 200);
    // Index 2 is the left side of frame 1, made of data bytes 2 and 3: 23 and 30 give 30 * 256 +
    // 23 = 7703.
    EXPECT_EQ(out[2], static_cast<int16_t>(data[2] | (data[3] << 8)));
}
