// SDL2's audio subsystem as the output. Only the audio subsystem is
// initialised, without SDL's signal handlers; the device is opened with
// no changes allowed, so SDL converts to the hardware format itself.
#include <SDL.h>

#include "platform/audio/audio.hpp"

namespace plat::audio {
namespace {

// Holds at most one SDL device. SDL calls Callback on its own audio thread, and that hands SDL's
// buffer straight to the device's Render. The AudioDevice is not owned and must outlive the open
// SDL device.
class SdlBackend : public AudioBackend {
public:
    ~SdlBackend() override { Close(); }

    bool Init() override {
        // SDL counts initialisations of a subsystem, so a second one here would need a second quit
        // in Close.
        if (initialised_)
            return true;
        // SDL reads the hint while it initialises, so it has to be set first.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error_ = SDL_GetError();
            return false;
        }
        initialised_ = true;
        return true;
    }

    bool Open(AudioDevice* device, uint32_t rate, uint16_t channels) override {
        if (!initialised_ && !Init())
            return false;
        // Callback reads device_ and channels_ without a lock. The old SDL device must be gone
        // before they change, or a running callback could mix old and new values.
        CloseDevice();
        device_ = device;
        channels_ = channels;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(rate);
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels);
        // Counted in frames, not bytes: at 44100 Hz one buffer lasts about 23 ms.
        want.samples = 1024;
        want.callback = &SdlBackend::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // SDL opens a device paused, so Callback first runs after Pause(false). An id of 0 means
        // failure.
        id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id_ == 0) {
            error_ = SDL_GetError();
            return false;
        }
        return true;
    }

    void Pause(bool paused) override {
        if (id_)
            SDL_PauseAudioDevice(id_, paused ? 1 : 0);
    }

    void Close() override {
        CloseDevice();
        if (initialised_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            initialised_ = false;
        }
    }

    const char* DriverName() const override {
        const char* name = SDL_GetCurrentAudioDriver();
        return name ? name : "none";
    }

    std::string ErrorText() const override { return error_; }

private:
    void CloseDevice() {
        if (id_) {
            SDL_CloseAudioDevice(id_);
            id_ = 0;
        }
    }

    static void Callback(void* user, Uint8* stream, int len) noexcept {
        auto* self = static_cast<SdlBackend*>(user);
        // len is in bytes: 4096 bytes of stereo are 4096 / (2 * 2) = 1024 frames.
        size_t frames = static_cast<size_t>(len) / (sizeof(int16_t) * self->channels_);
        self->device_->Render(reinterpret_cast<int16_t*>(stream), frames);
    }

    bool initialised_ = false;
    SDL_AudioDeviceID id_ = 0;
    AudioDevice* device_ = nullptr;
    uint16_t channels_ = 2;
    std::string error_;
};

} // namespace

std::unique_ptr<AudioBackend> CreateSdlBackend() { return std::make_unique<SdlBackend>(); }

} // namespace plat::audio
