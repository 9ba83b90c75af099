// The one concrete source: Ogg Vorbis decoded by libvorbisfile through
// callbacks over the source's DataStream, as 16-bit little-endian PCM.
#pragma once

#include <vorbis/vorbisfile.h>

#include "sound/sound_source.hpp"

class OggSoundSource : public SoundSource {
public:
    // Takes over the caller's reference to stream.
    explicit OggSoundSource(DataStream* stream);

    // The stream's Open (name), then the decoder: 1, or 0 for a missing file,
    // data that is not Ogg Vorbis, a negative length, more than 2 channels,
    // or a chained stream whose links differ in rate or channels.
    int Open(const char* name) override;
    // A loose file stream: its folder and member.
    int Open(const char* folder, const char* member);
    uint32_t GetLength() const override { return total_; }
    // ov_clear, then the stream's Close.
    void Close();

    // A run of this many failed decoder reads counts as the end of the data.
    static constexpr int kMaxHoles = 32;

protected:
    ~OggSoundSource() override;
    uint32_t DecodePcm(void* dst, uint32_t bytes) override;
    void RewindPcm() override;

private:
    int OpenDecoder();

    static size_t OggRead(void* dst, size_t size, size_t count, void* user) noexcept;
    static int OggSeek(void* user, ogg_int64_t offset, int whence) noexcept;
    static long OggTell(void* user) noexcept;
    static int OggClose(void* user) noexcept;

    OggVorbis_File file_{};
    bool fileOpen_ = false;
    uint32_t total_ = 0;
};

// A new source owning stream (count 1).
SoundSource* CreateOggSoundSource(DataStream* stream);
