// The sprite screens under test: the game's fakes (play_test_support), a
// real scene whose MainScreen the screens hang their nodes under, drawn
// into a front image every frame, and the poll's repeat, wheel and moved
// words set from a per-frame input table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dxdraw/main_scene.hpp"
#include "dxdraw/sprite.hpp"
#include "platform/memory_present_target.hpp"
#include "play_test_support.hpp"

namespace screentest {

// A picture of flat rectangles (right and bottom exclusive) over
// transparent black, as a PNG.
struct FlatRect {
    int left, top, right, bottom;
    uint32_t rgba;
};
std::string RectsPng(int w, int h, const std::vector<FlatRect>& rects);

class ScreenTest : public gametest::PlayTest {
protected:
    ScreenTest();
    ~ScreenTest() override;

    // Input of one frame (frames count from 1). A move holds until the
    // next one; a click presses and repeats the button in that frame.
    void MoveAt(int frame, int x, int y);
    void ClickAt(int frame, int x, int y);
    void RightClickAt(int frame);
    void KeyAt(int frame, uint32_t pressedBits);
    void RepeatAt(int frame, uint32_t bits);
    void WheelAt(int frame, int delta);
    void HoldFrom(int frame, uint32_t bits);

    // The drawables under the MainScreen, first to last.
    std::vector<SpriteNode*> Sprites() const;
    int NodeCount() const;
    // The front image's pixel as 0xRRGGBB.
    uint32_t FrontPixel(int x, int y) const;

    std::unique_ptr<MainScene> scene_;
    plat::MemoryPresentTarget front_{800, 600};
    // Called after the frame's input is set and the scene drawn.
    std::function<void(int frame)> perFrame_;

private:
    void OnFrame(int frame);
    std::map<int, std::pair<int, int>> moves_;
    std::map<int, uint32_t> repeats_;
    std::map<int, int> wheel_;
};

} // namespace screentest
