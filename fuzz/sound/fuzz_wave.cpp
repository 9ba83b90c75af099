// ParseWave and CreateStaticBuffer on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/audio.hpp"
#include "sound/wave.hpp"

namespace {

plat::audio::AudioDevice& Device() {
    static plat::audio::ManualBackend backend;
    static std::unique_ptr<plat::audio::AudioDevice> device = [] {
        std::unique_ptr<plat::audio::AudioDevice> d;
        std::string error;
        plat::audio::AudioDevice::Create(&backend, &d, &error);
        d->SetPrimaryFormat(44100, 2, 16);
        d->Start();
        return d;
    }();
    return *device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto n = static_cast<uint32_t>(size);
    const uint8_t* fmt = nullptr;
    const uint8_t* body = nullptr;
    uint32_t fmtSize = 0, bodySize = 0;
    if (ParseWave(data, n, &fmt, &fmtSize, &body, &bodySize)) {
        // Everything found lies inside the image.
        if (fmt < data || fmt + fmtSize > data + size || body < data || body + bodySize > data + size)
            __builtin_trap();
    }
    ParseWave(data, n, nullptr, nullptr, &body, &bodySize);
    ParseWave(data, n, &fmt, nullptr, nullptr, nullptr);
    if (plat::audio::AudioBuffer* b = CreateStaticBuffer(&Device(), data, n)) {
        int16_t out[2 * 64];
        b->Play(false);
        Device().Render(out, 64);
        b->Release();
    }
    return 0;
}
