// The headless game window: a captured 800 x 600 front image and the menu
// bar flag.
#pragma once

#include <string>

#include "platform/memory_present_target.hpp"
#include "platform/window.hpp"

namespace plat {

class HeadlessGameWindow : public GameWindow {
public:
    HeadlessGameWindow(std::string titleCp932, MenuModel* menu, const Accelerators* accelerators);
    ~HeadlessGameWindow() override;

    // Without a menu the bar stays hidden whatever is asked, as in the constructor.
    void ShowMenuBar(bool shown) override { menuBarShown_ = shown && Menu(); }
    bool MenuBarShown() const override { return menuBarShown_; }
    void Destroy() override;
    bool Destroyed() const override { return destroyed_; }
    PresentTarget& Present() override { return front_; }

    // The same image as Present, under its concrete type.
    MemoryPresentTarget& Front() { return front_; }
    const std::string& TitleCp932() const { return title_; }

private:
    std::string title_;
    MemoryPresentTarget front_;
    bool menuBarShown_;
    // Set by the first Destroy, so the image is dumped and the window unregistered just once; the
    // object itself lives on until its owner deletes it.
    bool destroyed_ = false;
};

} // namespace plat
