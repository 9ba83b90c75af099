/*
 * Gives the game a window that exists only as an 800 x 600 image in memory. Destroying it hands
 * that image to DumpOnExit and then unregisters the window.
 */
#include "platform/headless/headless_window.hpp"

#include "platform/backend.hpp"
#include "platform/debug.hpp"

namespace plat {

HeadlessGameWindow::HeadlessGameWindow(std::string titleCp932, MenuModel* menu,
                                       const Accelerators* accelerators)
    : GameWindow(menu, accelerators), title_(std::move(titleCp932)), front_(800, 600),
      menuBarShown_(menu != nullptr) {
    DebugOutput("window: client 800x600 at 0,0\n");
}

HeadlessGameWindow::~HeadlessGameWindow() { Destroy(); }

void HeadlessGameWindow::Destroy() {
    // The destructor calls this again after an explicit Destroy.
    if (destroyed_)
        return;
    destroyed_ = true;
    DumpOnExit(front_);
    Unregister();
}

} // namespace plat
