/*
 * Parses RIFF WAVE images and turns their samples into static device buffers. ParseWave hands back
 * pointers into the caller's image, so LoadStaticWave first copies the file into its slot and then
 * builds the buffer from that copy through CreateStaticBuffer and FillSoundBuffer.
 * ReloadLostBuffers parses the same copy again to refill a buffer whose contents were lost. Slots
 * and one-shot buffers live in the shared SoundState, and the functions that change them hold a
 * SoundLockGuard while doing so.
 */
#include "sound/wave.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "archive/archive_loader.hpp"
#include "archive/byte_reader.hpp"
#include "shell/misc.hpp"
#include "sound/sound_state.hpp"

using plat::audio::AudioBuffer;
using plat::audio::AudioDevice;
using plat::audio::Failed;

namespace {

// The length test comes first, so an image too short for the id is a mismatch and is not read past
// its end.
bool IdIs(std::span<const uint8_t> bytes, size_t at, const char* id) {
    return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, id, 4) == 0;
}

} // namespace

int ParseWave(const void* image, uint32_t imageSize, const uint8_t** fmt, uint32_t* fmtSize,
              const uint8_t** data, uint32_t* dataSize) {
    // Nothing found stays set when the parse fails.
    auto clear = [&] {
        if (fmt)
            *fmt = nullptr;
        if (fmtSize)
            *fmtSize = 0;
        if (data)
            *data = nullptr;
        if (dataSize)
            *dataSize = 0;
    };
    // Clears again because a bad chunk may turn up after fmt was already set.
    auto fail = [&] {
        clear();
        DebugPrintf("Could not parse wave resource!\n");
        return 0;
    };
    clear();
    if (!image)
        return fail();
    std::span<const uint8_t> bytes(static_cast<const uint8_t*>(image), imageSize);
    if (!IdIs(bytes, 0, "RIFF") || !IdIs(bytes, 8, "WAVE"))
        return fail();
    // The "WAVE" match at offset 8 proves at least 12 bytes, so the size field at 4 can be read.
    ByteReader header(bytes.subspan(4, 4));
    // The RIFF size leaves out its own 8-byte header. Adding in 64 bits keeps a size near 4 GB
    // from wrapping, and a truncated image lowers the limit to what is there.
    const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(header.U32()) + 8, imageSize);
    // An output nobody asked for counts as found, which lets ReloadLostBuffers look for the data
    // alone.
    bool haveFmt = fmt == nullptr;
    bool haveData = data == nullptr && dataSize == nullptr;
    uint64_t pos = 12;
    while (pos + 8 <= end) {
        ByteReader chunk(bytes.subspan(static_cast<size_t>(pos + 4), 4));
        const uint64_t size = chunk.U32();
        const uint64_t body = pos + 8;
        if (!haveFmt && IdIs(bytes, static_cast<size_t>(pos), "fmt ")) {
            // 14 bytes reach through blockAlign; CreateStaticBuffer asks for 16 because it also
            // reads bitsPerSample.
            if (size < 14 || body + size > end)
                return fail();
            *fmt = bytes.data() + body;
            if (fmtSize)
                *fmtSize = static_cast<uint32_t>(size);
            haveFmt = true;
        } else if (!haveData && IdIs(bytes, static_cast<size_t>(pos), "data")) {
            if (body + size > end)
                return fail();
            if (data)
                *data = bytes.data() + body;
            if (dataSize)
                *dataSize = static_cast<uint32_t>(size);
            haveData = true;
        }
        // Either chunk may come first, and whatever follows the second one is not examined.
        if (haveFmt && haveData)
            return 1;
        // Chunks start on even offsets, so an odd size has a pad byte: a body at 20 with size 5
        // puts the next header at 26.
        pos = body + size + (size & 1);
    }
    return fail();
}

int FillSoundBuffer(AudioBuffer* buffer, const void* data, uint32_t bytes) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    if (!buffer || !data || bytes == 0 || Failed(buffer->Lock(0, bytes, &p1, &n1, &p2, &n2))) {
        DebugPrintf("Could not fill sound buffer!\n");
        return 0;
    }
    const auto* src = static_cast<const uint8_t*>(data);
    std::memcpy(p1, src, n1);
    // A locked range that runs past the buffer's end comes back as two parts; the second continues
    // the source where the first stopped.
    if (p2)
        std::memcpy(p2, src + n1, n2);
    buffer->Unlock(p1, n1, p2, n2);
    return 1;
}

AudioBuffer* CreateStaticBuffer(AudioDevice* device, const void* image, uint32_t imageSize) {
    const uint8_t* fmt = nullptr;
    const uint8_t* data = nullptr;
    uint32_t fmtSize = 0;
    uint32_t dataSize = 0;
    if (!device || !ParseWave(image, imageSize, &fmt, &fmtSize, &data, &dataSize))
        return nullptr;
    if (fmtSize < 16)
        return nullptr;
    ByteReader r(std::span<const uint8_t>(fmt, 16));
    PcmFormat f;
    f.formatTag = r.U16();
    f.channels = r.U16();
    f.samplesPerSec = r.U32();
    f.avgBytesPerSec = r.U32();
    f.blockAlign = r.U16();
    f.bitsPerSample = r.U16();
    if (f.formatTag != plat::audio::kFormatPcm || (f.channels != 1 && f.channels != 2) ||
        (f.bitsPerSample != 8 && f.bitsPerSample != 16))
        return nullptr;
    AudioBuffer* buffer = nullptr;
    if (Failed(device->CreateBuffer(f, dataSize, plat::audio::BufferKind::Static, &buffer)))
        return nullptr;
    // Also the path for an empty data chunk, since FillSoundBuffer treats zero bytes as a failure.
    // The new buffer is released so that it doesn't leak.
    if (!FillSoundBuffer(buffer, data, dataSize)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

namespace {

void FreeSlot(StaticWaveSlot& slot) {
    if (slot.buffer)
        slot.buffer->Release();
    slot.buffer = nullptr;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(slot.copy);
}

} // namespace

void LoadStaticWave(int index, const void* image, uint32_t bytes) {
    if (index < 0 || index >= kStaticWaveSlots || !image)
        return;
    SoundState& s = GetSoundState();
    SoundLockGuard guard;
    StaticWaveSlot& slot = s.slots[index];
    // Frees the old contents before copying, so image must not point into this slot's own copy.
    FreeSlot(slot);
    try {
        const auto* p = static_cast<const uint8_t*>(image);
        slot.copy.assign(p, p + bytes);
    } catch (const std::bad_alloc&) {
        FreeSlot(slot);
        return;
    }
    // If the image doesn't parse, the buffer is null but the copy stays; ReloadLostBuffers skips
    // such a slot.
    slot.buffer = CreateStaticBuffer(s.device.get(), slot.copy.data(),
                                     static_cast<uint32_t>(slot.copy.size()));
}

void ResetWaveSlots() {
    SoundState& s = GetSoundState();
    SoundLockGuard guard;
    for (StaticWaveSlot& slot : s.slots)
        FreeSlot(slot);
    for (AudioBuffer*& b : s.oneShot) {
        if (b)
            b->Release();
        b = nullptr;
    }
}

void ReloadLostBuffers() {
    SoundState& s = GetSoundState();
    SoundLockGuard guard;
    for (StaticWaveSlot& slot : s.slots) {
        uint32_t status = 0;
        if (!slot.buffer || Failed(slot.buffer->GetStatus(&status)) ||
            !(status & plat::audio::StatusLost))
            continue;
        slot.buffer->Restore();
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        // Only the samples are needed, as the buffer already has its format.
        if (ParseWave(slot.copy.data(), static_cast<uint32_t>(slot.copy.size()), nullptr, nullptr,
                      &data, &size))
            FillSoundBuffer(slot.buffer, data, size);
    }
    for (AudioBuffer*& b : s.oneShot) {
        if (!b)
            continue;
        uint32_t status = 0;
        // A one-shot is kept only while its status can be read and shows it playing and not lost;
        // otherwise its entry is freed.
        if (!Failed(b->GetStatus(&status)) && !(status & plat::audio::StatusLost) &&
            (status & plat::audio::StatusPlaying))
            continue;
        b->Release();
        b = nullptr;
    }
}

void LoadSystemSounds(Archive* systemArchive) {
    if (!IsSoundEnabled())
        return;
    static const char* const kNames[] = {"SUBMIT.WAV", "CANCEL.WAV"};
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> bytes = LoadArchiveFile(systemArchive, kNames[i]);
        LoadStaticWave(i, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
}

const StaticWaveSlot& GetStaticWaveSlot(int slot) {
    // Out-of-range indexes are clamped, so -1 gives slot 0 and 500 gives slot 127.
    return GetSoundState().slots[std::clamp(slot, 0, kStaticWaveSlots - 1)];
}
