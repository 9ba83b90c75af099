// The Ogg Vorbis source on arbitrary bytes: Open, then a bounded number of
// Reads, looping and not.
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/ogg_sound_source.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int loop = 0; loop < 2; ++loop) {
        auto* stream = new MemoryDataStream(std::vector<uint8_t>(data, data + size));
        RefPtr<SoundSource> source(CreateOggSoundSource(stream));
        // libvorbisfile itself loses a few bytes when a damaged chained
        // stream fails to open; what it allocates while opening is not
        // counted as a leak.
        __lsan_disable();
        const int opened = source->Open("fuzz");
        __lsan_enable();
        if (!opened)
            return 0;
        StreamChannel ch;
        source->SetupStreamSizes(&ch);
        if (loop)
            ch.flags |= ChannelLoop;
        std::vector<uint8_t> block(8192);
        for (int i = 0; i < 16; ++i)
            source->Read(&ch, block.data(), static_cast<uint32_t>(block.size()));
    }
    return 0;
}
