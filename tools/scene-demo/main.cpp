// scene-demo: the game's usual scene in the game window, darkening and
// brightening in a loop.
//   scene-demo [--still] [--frames N] [--dump FILE.png] [-M]
// --still keeps the scene unfaded; --frames ends after N frames (otherwise
// closing the window ends it); --dump writes the window's picture at the
// end; -M draws with the plain kernels. NUBERAKI_PLATFORM=headless runs
// without a display.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "blend/blend.hpp"
#include "demo_scene.hpp"
#include "dxdraw/transform.hpp"
#include "platform/message.hpp"
#include "platform/png_writer.hpp"
#include "platform/text.hpp"
#include "platform/window.hpp"

int main(int argc, char** argv)
{
    bool still = false;
    bool plain = false;
    long frames = -1;
    const char* dump = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--still") == 0) {
            still = true;
        } else if (std::strcmp(argv[i], "-M") == 0) {
            plain = true;
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
            dump = argv[++i];
        } else {
            std::fprintf(stderr, "usage: scene-demo [--still] [--frames N] [--dump FILE.png] [-M]\n");
            return 2;
        }
    }
    plat::Init();
    InitBlitter();
    SetUseMmx(plain ? 0 : 1);
    AllocMatrixStack(128);
    auto window = plat::CreateGameWindow(plat::Sjis(u8"scene-demo"), nullptr, nullptr);
    if (!window) {
        std::fprintf(stderr, "scene-demo: no window\n");
        return 1;
    }
    int status = 0;
    {
        DemoScene scene;
        SpriteNode* fade = scene.AddFade();
        bool running = true;
        for (long frame = 0; running && (frames < 0 || frame < frames); ++frame) {
            plat::BeginFrame();
            plat::Drain(false);
            while (auto m = plat::Pop()) {
                if (m->kind == plat::MessageKind::Close || m->kind == plat::MessageKind::Quit)
                    running = false;
                else if (m->kind == plat::MessageKind::Paint) {
                    scene.Main().PaintNow(m->rect, &window->Present());
                }
            }
            if (!still) {
                // Down to level 192 and back over four seconds.
                const long t = frame % 240;
                fade->Params().level = static_cast<int16_t>((t < 120 ? t : 240 - t) * 192 / 120);
                fade->AddChangeBits(ChangeContent);
            }
            scene.Main().Tick();
            scene.Main().Render(&window->Present());
            plat::PaceFrame();
        }
        if (dump && !plat::WritePng(dump, window->Present().Snapshot())) {
            std::fprintf(stderr, "scene-demo: cannot write %s\n", dump);
            status = 1;
        }
    }
    window->Destroy();
    FreeMatrixStack();
    return status;
}
