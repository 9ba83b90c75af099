// Plays one sound through SDL on channel 0:
//   sndplay [--loop] [--seconds S] [--volume V] [--rate 0|1|2] ARCHIVE|FOLDER|- NAME
// NAME is the member or file name with its extension (UTF-8); "-" makes it
// a loose file path. Waits until the channel ends, or S seconds. Exits 0
// after playing, 1 when the sound could not be played, 2 when sound is off.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "archive/archive_loader.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "sound/sound.hpp"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: sndplay [--loop] [--seconds S] [--volume V] [--rate 0|1|2] "
                 "ARCHIVE|FOLDER|- NAME\n");
    return 1;
}

// Shuts sound down however the play ends.
struct SoundSession {
    ~SoundSession() { SoundShutdown(); }
};

} // namespace

int main(int argc, char** argv) {
    bool loop = false;
    double seconds = -1;
    int volume = 0;
    int rateSetting = 0;
    const char* source = nullptr;
    const char* name = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--loop") {
            loop = true;
        } else if ((a == "--seconds" || a == "--volume" || a == "--rate") && i + 1 < argc) {
            const char* v = argv[++i];
            if (a == "--seconds")
                seconds = std::atof(v);
            else if (a == "--volume")
                volume = std::atoi(v);
            else
                rateSetting = std::atoi(v);
        } else if (!source) {
            source = argv[i];
        } else if (!name) {
            name = argv[i];
        } else {
            return Usage();
        }
    }
    if (!source || !name)
        return Usage();
    auto nameCp932 = plat::ToCp932(name);
    if (!nameCp932) {
        std::fprintf(stderr, "sndplay: the name has no Shift-JIS form\n");
        return 1;
    }

    SoundInitParams params;
    params.samplesPerSec = rateSetting == 1 ? 22050 : rateSetting == 2 ? 11025 : 44100;
    if (SoundInit(params) != 0 || !IsSoundEnabled()) {
        std::fprintf(stderr, "sndplay: sound is off\n");
        SoundShutdown();
        return 2;
    }
    SoundSession session;

    ArchivePtr archive;
    int channel;
    if (std::strcmp(source, "-") == 0) {
        channel = PlayStream(nullptr, nameCp932->c_str(), BgmChannel, loop, 4096, volume, 0);
    } else {
        auto found = plat::FindFile(source);
        if (found && plat::IsDirectory(*found))
            archive.reset(CreateDirectoryArchive(found->c_str()));
        else
            archive.reset(CreateArchive(source));
        if (!archive) {
            std::fprintf(stderr, "sndplay: cannot open %s\n", source);
            return 1;
        }
        channel = PlayStream(archive.get(), nameCp932->c_str(), BgmChannel, loop, 4096, volume, 0);
    }
    if (channel < 0) {
        std::fprintf(stderr, "sndplay: cannot play %s\n", name);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    while (IsChannelPlaying(channel)) {
        if (seconds >= 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    StopAllChannels();
    return 0;
}
