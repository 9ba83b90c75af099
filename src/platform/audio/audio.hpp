// The audio layer: one output device mixing any number of PCM buffers, in
// the shape of the DirectSound objects the sound core was written against.
// Two back ends drive it: SDL2 (a real or dummy/disk driver, pulling from
// its own thread) and the manual back end, which a caller pulls by hand so
// that every sample can be checked without sound hardware.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat::audio {

// Results keep DirectSound's numbers so boxes show familiar codes.
enum Result : uint32_t {
    Ok = 0,
    InvalidParam = 0x80070057,
    OutOfMemory = 0x8007000E,
    Generic = 0x80004005,
    NoDriver = 0x88780078,
    InvalidCall = 0x88780032,
    BufferLost = 0x88780096,
};

inline bool Failed(Result r) { return r != Ok; }

// The PCM format of a buffer or of the output (WAVEFORMATEX's fields).
struct PcmFormat {
    uint16_t formatTag = 1; // 1: PCM
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t cbSize = 0;
};

constexpr uint16_t kFormatPcm = 1;
constexpr uint32_t kMinRate = 100;
constexpr uint32_t kMaxRate = 200000;
constexpr uint32_t kMinBufferBytes = 4;
constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;

// PCM, 1 or 2 channels, 8 or 16 bits, a rate of 100 to 200,000 and block
// align = channels × bits / 8.
bool IsValidFormat(const PcmFormat& f);

// Volumes and pans are hundredths of a decibel.
constexpr int kVolumeMin = -10000;
constexpr int kVolumeMax = 0;
constexpr int kPanLeft = -10000;
constexpr int kPanRight = 10000;
// Gains are 16.16 fixed point; 0 dB is exactly kUnityGain.
constexpr int32_t kUnityGain = 1 << 16;
// 10^(v/2000) for v clamped to [-10000, 0]; -10000 is 0 (silence).
int32_t GainFromVolume(int volume);

// GetStatus bits.
enum StatusBits : uint32_t {
    StatusPlaying = 1,
    StatusLost = 2,
    StatusLooping = 4,
};

enum class BufferKind { Static, Streaming };

class AudioDevice;

// Where the mixed output goes. The device calls these; Render is called
// from the back end's own thread (SDL) or from Pull (manual).
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Prepares the driver; false (with ErrorText) when there is none.
    virtual bool Init() = 0;
    // Opens the output at rate and channels (16-bit) feeding from device.
    virtual bool Open(AudioDevice* device, uint32_t rate, uint16_t channels) = 0;
    virtual void Pause(bool paused) = 0;
    // Closes the output (no Render runs after it returns) and the driver.
    virtual void Close() = 0;
    virtual const char* DriverName() const = 0;
    virtual std::string ErrorText() const = 0;
};

// SDL2's audio subsystem; SDL_AUDIODRIVER picks the driver.
std::unique_ptr<AudioBackend> CreateSdlBackend();

// Pulled by hand: tests and the headless platform.
class ManualBackend : public AudioBackend {
public:
    bool Init() override { return true; }
    bool Open(AudioDevice* device, uint32_t rate, uint16_t channels) override;
    void Pause(bool paused) override;
    void Close() override;
    const char* DriverName() const override { return "manual"; }
    std::string ErrorText() const override { return {}; }

    // Renders frames into out (channels × frames samples); silence while
    // nothing is open.
    void Pull(int16_t* out, size_t frames);
    uint32_t Rate() const;
    uint16_t Channels() const;

private:
    mutable std::mutex mutex_;
    AudioDevice* device_ = nullptr;
    uint32_t rate_ = 0;
    uint16_t channels_ = 0;
};

// The back end a platform gives: SDL (null) for the window, the process's
// one manual back end without a sound thread for the headless platform.
struct BackendChoice {
    AudioBackend* backend;
    bool startThread;
};
BackendChoice BackendForPlatform(const char* platformName);
ManualBackend& ProcessManualBackend();

class AudioBuffer {
public:
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    int AddRef();
    // Drops a reference; at 0 the buffer stops, leaves the mix and is freed.
    int Release();

    // A writable window on [offset, offset + bytes) of the ring; a region
    // that wraps gives a second part. The pointers are a staging copy that
    // Unlock copies into the ring. One lock at a time.
    Result Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2);
    Result Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2);

    Result Play(bool looping);
    // Stops and keeps the position.
    Result Stop();
    Result SetCurrentPosition(uint32_t offset);
    // The byte offset of the next frame the mixer reads; write = play.
    Result GetCurrentPosition(uint32_t* play, uint32_t* write);
    Result GetStatus(uint32_t* status);
    Result Restore();
    Result SetVolume(int volume);
    Result SetPan(int pan);
    // 0 gives back the format's own rate.
    Result SetFrequency(uint32_t rate);

    const PcmFormat& Format() const { return format_; }
    uint32_t Size() const { return size_; }
    BufferKind Kind() const { return kind_; }

    // Test hook: the buffer is lost as if the device had taken its memory:
    // it stops, its contents become silence and Lock fails until Restore.
    void SimulateLost();

private:
    friend class AudioDevice;
    AudioBuffer(AudioDevice* device, const PcmFormat& format, uint32_t bytes, BufferKind kind);
    ~AudioBuffer();
    void UpdateGains(); // under the mixer mutex

    AudioDevice* device_;
    std::atomic<int> refs_{1};
    PcmFormat format_;
    uint32_t size_;
    uint32_t frames_;
    BufferKind kind_;
    std::vector<uint8_t> ring_;
    std::vector<uint8_t> staging_;
    bool locked_ = false;
    uint32_t lockOffset_ = 0;
    uint32_t lockBytes_ = 0;
    // The rest is read by the mixer and guarded by the device's mutex.
    uint64_t position_ = 0; // 32.32 frames
    uint32_t rate_;
    bool playing_ = false;
    bool looping_ = false;
    bool lost_ = false;
    int volume_ = 0;
    int pan_ = 0;
    int32_t gainLeft_ = kUnityGain;
    int32_t gainRight_ = kUnityGain;
};

class AudioDevice {
public:
    // backend null: SDL, owned by the device. Fails with NoDriver when the
    // driver cannot be initialised; ErrorText tells why.
    static Result Create(AudioBackend* backend, std::unique_ptr<AudioDevice>* out,
                         std::string* errorText);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Validates the output format and opens the back end with it:
    // InvalidParam for a bad format, NoDriver when the output cannot open.
    Result SetPrimaryFormat(uint32_t rate, uint16_t channels, uint16_t bits);
    Result Start();
    Result Stop();
    // No lock: an atomic store of the gain.
    void SetMasterVolume(int volume);
    // A new buffer holds silence (0, or 0x80 for 8-bit data) and is at
    // position 0, stopped, 0 dB, centred.
    Result CreateBuffer(const PcmFormat& format, uint32_t bytes, BufferKind kind,
                        AudioBuffer** out);

    // The mixer: frames × output channels int16 samples into out. Sums
    // every playing buffer at its own rate into int32 and saturates;
    // allocates nothing and takes only the mixer mutex.
    void Render(int16_t* out, size_t frames) noexcept;

    const char* DriverName() const;
    std::string ErrorText() const;
    uint32_t Rate() const { return rate_; }
    uint16_t Channels() const { return channels_; }

private:
    friend class AudioBuffer;
    explicit AudioDevice(AudioBackend* backend, std::unique_ptr<AudioBackend> owned);
    void MixBuffer(AudioBuffer& b, int32_t* acc, size_t frames);

    AudioBackend* backend_;
    std::unique_ptr<AudioBackend> owned_;
    bool open_ = false;
    std::atomic<bool> started_{false};
    std::atomic<int32_t> masterGain_{kUnityGain};
    uint32_t rate_ = 0;
    uint16_t channels_ = 0;
    std::mutex mixer_;
    std::vector<AudioBuffer*> buffers_;
};

} // namespace plat::audio
