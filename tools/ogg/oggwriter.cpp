/*
 * Encodes 16-bit samples to an Ogg Vorbis stream in memory and makes repeatable test signals to
 * feed it. Encode sets up an Encoder, writes the three header packets, then hands over the samples
 * in chunks. After each chunk Drain moves finished blocks through analysis, bitrate management and
 * the Ogg stream, and Append copies the completed pages to the output. A final empty write makes
 * the library release what it still holds.
 */
#include "oggwriter.hpp"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace oggwriter {
namespace {

// Every libvorbis and libogg object of one encode, cleared in reverse.
struct Encoder {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    // These flags tell the destructor which objects were set up, so an early return clears only
    // those.
    bool infoReady = false;
    bool dspReady = false;
    bool streamReady = false;

    Encoder() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
        infoReady = true;
    }
    ~Encoder() {
        if (streamReady)
            ogg_stream_clear(&stream);
        // The block goes before the dsp state it was made from, and that before the info it refers
        // to.
        if (dspReady) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        if (infoReady) {
            vorbis_comment_clear(&comment);
            vorbis_info_clear(&info);
        }
    }
    // A copy would clear the same library memory a second time.
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
};

// The page only points into the stream's own buffers, so its bytes are copied before the next
// libogg call can reuse them.
void Append(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Takes all blocks the samples so far allow; the rest stays in the library until more arrive or
// the end is marked.
void Drain(Encoder& e, std::vector<uint8_t>& out) {
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
        // No packet is asked for here because the bitrate manager hands them out below.
        vorbis_analysis(&e.block, nullptr);
        vorbis_bitrate_addblock(&e.block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&e.dsp, &packet)) {
            ogg_stream_packetin(&e.stream, &packet);
            ogg_page page;
            while (ogg_stream_pageout(&e.stream, &page))
                Append(out, page);
        }
    }
}

} // namespace

std::vector<uint8_t> Encode(const int16_t* samples, size_t frames, int channels, uint32_t rate,
                            const Options& options) {
    std::vector<uint8_t> out;
    if (channels < 1 || channels > 2 || rate == 0)
        return out;
    Encoder e;
    if (vorbis_encode_init_vbr(&e.info, channels, static_cast<long>(rate), options.quality) != 0)
        return out;
    vorbis_comment_add_tag(&e.comment, "ENCODER", "oggwriter");
    vorbis_analysis_init(&e.dsp, &e.info);
    vorbis_block_init(&e.dsp, &e.block);
    e.dspReady = true;
    ogg_stream_init(&e.stream, options.serial);
    e.streamReady = true;

    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&e.stream, &header);
    ogg_stream_packetin(&e.stream, &comments);
    ogg_stream_packetin(&e.stream, &codebooks);
    ogg_page page;
    // Flushing ends the page even when it is not full, since Vorbis audio must begin on a fresh
    // page after the headers.
    while (ogg_stream_flush(&e.stream, &page))
        Append(out, page);

    constexpr size_t kChunk = 4096;
    size_t done = 0;
    while (done < frames) {
        size_t n = std::min(kChunk, frames - done);
        float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
            // Splits the interleaved frames into one float array a channel, scaled so that -32768
            // becomes -1.0.
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
        }
        vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));
        Drain(e, out);
        done += n;
    }
    // Zero frames mark the end of the sound; without this the last samples would stay unencoded in
    // the library.
    vorbis_analysis_wrote(&e.dsp, 0);
    Drain(e, out);
    while (ogg_stream_flush(&e.stream, &page))
        Append(out, page);
    return out;
}

std::vector<int16_t> TestSignal(double seconds, int channels, uint32_t rate, uint32_t seed) {
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> out(frames * static_cast<size_t>(channels));
    // A zero seed is replaced, so seeds 0 and 1 give the same signal.
    uint32_t state = seed ? seed : 1;
    double phase[2] = {0, 0};
    for (size_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / rate;
        for (int c = 0; c < channels; ++c) {
            double freq = 220.0 * (c + 1) + 110.0 * t;
            // Adding up the phase step by step keeps the tone smooth while its frequency changes.
            phase[c] += 2 * M_PI * freq / rate;
            state = state * 1664525u + 1013904223u;
            // The shift leaves 24 bits, so the remainder is never negative and the noise lies
            // between -1 and 1.
            double noise = (static_cast<int32_t>(state >> 8) % 2001 - 1000) / 1000.0;
            // The two weights add up to 0.5, so a sample stays within about 16384 and cannot
            // overflow 16 bits.
            double v = 0.45 * std::sin(phase[c]) + 0.05 * noise;
            out[i * channels + c] = static_cast<int16_t>(std::lround(v * 32767.0));
        }
    }
    return out;
}

} // namespace oggwriter
