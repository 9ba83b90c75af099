#include "platform/headless/headless_window.hpp"

#include <cstdlib>

#include "platform/debug.hpp"
#include "platform/png_writer.hpp"

namespace plat {

void DumpOnExit(const PresentTarget& front) {
    const char* path = std::getenv("NUBERAKI_DUMP_ON_EXIT");
    if (path && *path)
        WritePng(path, front.Snapshot());
}

HeadlessGameWindow::HeadlessGameWindow(std::string titleCp932, MenuModel* menu,
                                       const Accelerators* accelerators)
    : GameWindow(menu, accelerators), title_(std::move(titleCp932)), front_(800, 600),
      menuBarShown_(menu != nullptr) {
    DebugOutput("window: client 800x600 at 0,0\n");
}

HeadlessGameWindow::~HeadlessGameWindow() { Destroy(); }

void HeadlessGameWindow::Destroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    DumpOnExit(front_);
    Unregister();
}

} // namespace plat
