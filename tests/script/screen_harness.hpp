// The sprite-screen harness: the game's screens run in process on the
// headless back end with the real frame step, input poll, scene graph and
// render. Input goes in through the back end's pointer and keys, so the
// poll makes PressedKeys and RepeatKeys as it does for a player; menu
// requests go in through the shell's request words, so a frame throws the
// ScriptException itself. After every drawn frame the tree under the
// MainScreen is walked and recorded, and the pictures loaded and released,
// the texts printed, the sounds and the message boxes are kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_loader.hpp"
#include "platform/headless/headless_platform.hpp"
#include "play_test_support.hpp"
#include "shell/misc.hpp"
#include "shell/services.hpp"

class GameWindow;
class Screen;
class Surface;

namespace screentest {

// One drawable under the MainScreen as the frame left it.
struct DrawnNode {
    std::string kind; // the class: "SpriteNode", "CanvasNode", "TextLayer", ...
    int x = 0, y = 0; // its position in its parent, truncated
    int width = 0, height = 0; // the image part's size
    Rect source{0, 0, 0, 0};   // the image part's source rectangle
    uint32_t mode = 0;
    int level = 0;
    bool shown = false;   // its own flag
    bool visible = false; // shown with every group above it
    const Surface* surface = nullptr;
};

struct FrameRecord {
    int frame = 0;
    int nodeCount = 0; // every node under the MainScreen, itself included
    std::vector<DrawnNode> drawables; // in drawing order
    // The visible drawables of a class, in drawing order.
    std::vector<DrawnNode> Visible(const std::string& kind = "SpriteNode") const;
};

struct PictureEvent {
    std::string what; // "load" or "release"
    std::string name; // the name LoadPicture was given
    int frame = 0;
};

struct PrintRecord {
    std::string text; // CP932
    int x = 0, y = 0; // the cursor when the print began
    uint32_t rgb = 0;
    int frame = 0;
};

enum class Button : int { Left = 0, Right = 1, Middle = 2 };

class ScreenHarness {
public:
    ScreenHarness();
    ~ScreenHarness();
    ScreenHarness(const ScreenHarness&) = delete;
    ScreenHarness& operator=(const ScreenHarness&) = delete;

    // Input, taken by the next poll (call them from At or OnFrame to act
    // on that frame's poll).
    void MoveTo(int x, int y);
    // A move, then a press and release that the poll sees as one click.
    void Click(int x, int y);
    void RightClick();
    void Hold(Button button);
    void Release(Button button);
    void HoldKey(uint8_t dik);
    void ReleaseKey(uint8_t dik);
    void Wheel(int notches);
    // A key pressed and released before one poll.
    void Key(uint8_t dik);

    // Runs action at the start of frame n, before its poll (several
    // actions of one frame run in the order given).
    void At(int frame, std::function<void()> action);
    // Runs every frame after that frame's actions.
    void OnFrame(std::function<void(int frame)> callback) { onFrame_ = std::move(callback); }
    // MenuRequest and LoadSlot set at the start of frame n: its frame step
    // throws the ScriptException (1 back to the title, 2 load, 3 step back).
    void RequestAt(int frame, int menuRequest, int loadSlot = 0);
    // Frames after which the next frame throws Abort (default 20000).
    void SetFrameBudget(int frames) { budget_ = frames; }
    bool BudgetSpent() const { return budgetSpent_; }

    // The frames stepped so far; the frame that runs next is Frame() + 1.
    int Frame() const { return frame_; }
    const std::vector<FrameRecord>& Frames() const { return frames_; }
    // The record of frame n (a failed expectation and an empty record when
    // it was not drawn).
    const FrameRecord& At(int frame) const;
    const FrameRecord& Last() const;
    int NodeCountNow() const;

    // The script archive: the sample game's (loose, or packed) or a folder
    // of files made here (names CP932 as given).
    void UseSample(bool packed = false);
    void UseScriptFiles(const std::map<std::string, std::string>& files);

    const std::vector<PictureEvent>& Pictures() const { return pictures_; }
    // "load NAME" and "release NAME" lines.
    std::vector<std::string> PictureLines() const;
    // Pictures loaded and not yet released.
    int PicturesHeld() const;
    const std::vector<PrintRecord>& Prints() const { return prints_; }
    std::vector<plat::HeadlessPlatform::BoxRecord> Boxes() const;
    // The debug lines, CP932.
    std::vector<std::string> DebugLines() const;
    bool DebugHas(const std::string& partCp932) const;
    const std::map<std::string, std::string>& Published() const { return published_; }

    plat::HeadlessPlatform& Platform();
    // The shell's table in use (the program's; change rows to fake them).
    ShellServices& Shell();
    Screen* MainScreen() const { return screen_; }
    gametest::RecordingSound sound;

private:
    class HarnessPlatform;
    void BeginFrame(int frame);
    void EndFrame(int frame);
    void Record(int frame);

    HarnessPlatform* platform_ = nullptr;
    std::unique_ptr<plat::ScopedPlatform> scopedPlatform_;
    std::unique_ptr<ScopedServices> shellServices_;
    std::unique_ptr<Game::ScopedPlayServices> playServices_;
    std::unique_ptr<Game::ScopedSound> soundGuard_;
    std::unique_ptr<GameWindow> window_;
    std::unique_ptr<FrameScene> scene_;
    Screen* screen_ = nullptr;
    ArchivePtr scripts_;
    ArchivePtr sounds_;

    int frame_ = 0;
    int budget_ = 20000;
    bool budgetSpent_ = false;
    std::multimap<int, std::function<void()>> actions_;
    std::function<void(int)> onFrame_;
    std::vector<FrameRecord> frames_;
    std::vector<PictureEvent> pictures_;
    std::map<const Surface*, std::string> held_;
    std::vector<PrintRecord> prints_;
    std::map<std::string, std::string> published_;
};

} // namespace screentest
