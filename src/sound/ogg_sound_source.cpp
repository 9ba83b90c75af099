/*
 * Adapts libvorbisfile to a DataStream and hands out 16-bit PCM. Both Open forms close the
 * previous file, open the stream and end in OpenDecoder, which checks the format and fills format_
 * and total_. After that DecodePcm and RewindPcm work on the open decoder, which pulls its data
 * back through the static callbacks with this object as their user pointer.
 */
#include "sound/ogg_sound_source.hpp"

#include <limits>

OggSoundSource::OggSoundSource(DataStream* stream) : SoundSource(stream) {}

OggSoundSource::~OggSoundSource() { Close(); }

SoundSource* CreateOggSoundSource(DataStream* stream) { return new OggSoundSource(stream); }

size_t OggSoundSource::OggRead(void* dst, size_t size, size_t count, void* user) noexcept {
    auto* self = static_cast<OggSoundSource*>(user);
    if (size == 0 || count == 0)
        return 0;
    size_t want = size * count;
    // Read takes a 32-bit count, so a larger request is cut to the largest whole number of items:
    // for size 4 that is 4294967292 bytes. This also replaces a product that wrapped above.
    if (count > std::numeric_limits<uint32_t>::max() / size)
        want = std::numeric_limits<uint32_t>::max() / size * size;
    uint32_t got = self->stream_->Read(dst, static_cast<uint32_t>(want));
    return got / size;
}

int OggSoundSource::OggSeek(void* user, ogg_int64_t offset, int whence) noexcept {
    auto* self = static_cast<OggSoundSource*>(user);
    DataStream* s = self->stream_;
    const int64_t size = static_cast<int64_t>(s->GetSize());
    int64_t target;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = s->Tell() + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return 0;
    }
    // Out-of-range targets must fail here, because the stream's Seek would clamp them and the
    // decoder would believe it had reached the place it asked for.
    if (target < 0 || target > size)
        return -1;
    s->Seek(target, SeekSet);
    return 0;
}

long OggSoundSource::OggTell(void* user) noexcept {
    return static_cast<long>(static_cast<OggSoundSource*>(user)->stream_->Tell());
}

// The source closes its stream itself.
int OggSoundSource::OggClose(void*) noexcept { return 0; }

void OggSoundSource::Close() {
    if (fileOpen_) {
        ov_clear(&file_);
        fileOpen_ = false;
    }
    if (stream_)
        stream_->Close();
    total_ = 0;
}

int OggSoundSource::Open(const char* name) {
    Close();
    if (!stream_ || !stream_->Open(name))
        return 0;
    return OpenDecoder();
}

int OggSoundSource::Open(const char* folder, const char* member) {
    Close();
    // Only a loose-file stream knows folders; with another kind of stream this form returns 0.
    auto* file = dynamic_cast<FileDataStream*>(stream_);
    if (!file || !file->Open(folder, member))
        return 0;
    return OpenDecoder();
}

int OggSoundSource::OpenDecoder() {
    const ov_callbacks callbacks = {&OggRead, &OggSeek, &OggClose, &OggTell};
    if (ov_open_callbacks(this, &file_, nullptr, 0, callbacks) != 0) {
        // ov_open_callbacks clears the decoder itself on failure.
        Close();
        return 0;
    }
    fileOpen_ = true;
    vorbis_info* info = ov_info(&file_, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0) {
        Close();
        return 0;
    }
    // The PCM format is fixed once for the whole stream, so each chained link has to match the
    // first.
    const long links = ov_streams(&file_);
    for (long i = 1; i < links; ++i) {
        vorbis_info* link = ov_info(&file_, static_cast<int>(i));
        if (!link || link->channels != info->channels || link->rate != info->rate) {
            Close();
            return 0;
        }
    }
    const ogg_int64_t samples = ov_pcm_total(&file_, -1);
    const uint16_t channels = static_cast<uint16_t>(info->channels);
    const uint16_t align = static_cast<uint16_t>(2 * channels);
    // total_ holds bytes in 32 bits. Stereo has an align of 4, so up to 1073741823 samples per
    // channel are accepted.
    if (samples < 0 || static_cast<uint64_t>(samples) * align > std::numeric_limits<uint32_t>::max()) {
        Close();
        return 0;
    }
    format_ = PcmFormat{};
    format_.formatTag = plat::audio::kFormatPcm;
    format_.channels = channels;
    format_.samplesPerSec = static_cast<uint32_t>(info->rate);
    format_.bitsPerSample = 16;
    format_.blockAlign = align;
    format_.avgBytesPerSec = align * format_.samplesPerSec;
    total_ = static_cast<uint32_t>(samples * align);
    return 1;
}

uint32_t OggSoundSource::DecodePcm(void* dst, uint32_t bytes) {
    if (!fileOpen_)
        return 0;
    auto* out = static_cast<char*>(dst);
    uint32_t got = 0;
    int holes = 0;
    while (got < bytes) {
        int section = 0;
        uint32_t want = bytes - got;
        if (want > (1u << 30))
            want = 1u << 30;
        // ov_read may return less than asked, hence the loop. The arguments select little-endian,
        // 2-byte, signed samples.
        long n = ov_read(&file_, out + got, static_cast<int>(want), 0, 2, 1, &section);
        if (n < 0) {
            // A hole in the data: skipped, but never without end.
            if (++holes >= kMaxHoles)
                break;
            continue;
        }
        if (n == 0)
            break;
        // Good data restarts the count, so only consecutive failures add up to kMaxHoles. What was
        // decoded before the limit is still returned.
        holes = 0;
        got += static_cast<uint32_t>(n);
    }
    return got;
}

void OggSoundSource::RewindPcm() {
    if (fileOpen_)
        ov_pcm_seek(&file_, 0);
}
