// The picture loader: the input's first byte picks the extension (.jpg,
// .tif, .png, .bmp), the rest is the member under that name in a folder
// archive; LoadPicture either hands out a 32-bit surface or raises.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "archive/archive_loader.hpp"
#include "dxdraw/surface.hpp"
#include "platform/headless/headless_platform.hpp"
#include "script/pictures.hpp"
#include "shell/exception.hpp"

namespace {

class QuietPlatform : public plat::HeadlessPlatform {
public:
    plat::BoxAnswer MessageBox(const plat::BoxOwner&, std::string_view, std::string_view, unsigned style) override {
        return plat::DefaultAnswer(style);
    }
    void OnDebugLine(std::string_view) override {}
};

struct Rig {
    plat::ScopedPlatform platform{std::make_unique<QuietPlatform>()};
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fuzz_load_picture." + std::to_string(::getpid()));
    ArchivePtr archive;
    Rig() {
        std::filesystem::create_directories(folder);
        archive.reset(CreateDirectoryArchive(folder.string().c_str()));
    }
    ~Rig() {
        archive.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    if (size < 1)
        return 0;
    static const char* const extensions[] = {".jpg", ".tif", ".png", ".bmp"};
    const char* ext = extensions[data[0] % 4];
    for (const char* other : extensions)
        std::filesystem::remove(rig.folder / (std::string("p") + other));
    {
        // A scratch file of the harness, rewritten for every input.
        std::ofstream out(rig.folder / (std::string("p") + ext), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
        if (!out)
            return 0;
    }
    try {
        SurfaceRef s(Game::LoadPicture(rig.archive.get(), "p", 0, 0));
        if (!s.get() || s->Depth() != 32 || !s->HasPixels())
            __builtin_trap(); // a surface is handed out only with its pixels
    } catch (const ExceptionHandle&) {
    }
    return 0;
}
