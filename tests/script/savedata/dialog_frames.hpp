// Shared by the save dialog's frame tests (headless and on a display): the
// shell's frame step with FrameCounterTask attached, fresh game state, and
// the counters noted each time the dialog waits for the player.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "script/game_state.hpp"
#include "script/play_saves.hpp"
#include "script/save_dialog.hpp"
#include "script/savefiles.hpp"
#include "shell/frame.hpp"
#include "shell/support/fake_services.hpp"
#include "textscript/engine_state.hpp"

namespace savetest {

struct Moment {
    uint32_t counters[2];
    uint64_t frame;
};

inline Moment Now() {
    return {{g_Shell.FrameCounters[0], g_Shell.FrameCounters[1]}, plat::Current().FrameNumber()};
}

// A view of either back end that notes the moment each time it waits.
template <class View>
class Noting : public View {
public:
    template <class... Args>
    explicit Noting(std::vector<Moment>* moments, Args&&... args)
        : View(std::forward<Args>(args)...), moments_(moments) {}
    plat::DialogEvent Next() override {
        moments_->push_back(Now());
        return View::Next();
    }

private:
    std::vector<Moment>* moments_;
};

// The play's 40010 handler over a given view, as OpenSaveLoadDialog does.
inline int SaveOrLoad(plat::DialogView& view, int mode) {
    int slot = Game::RunSaveLoadDialog(view, mode, Game::LastSavedSlot(), [](int n, const std::string& comment) {
        return Game::SaveGame(n, comment) == 1;
    });
    if (mode == Game::SaveMode && slot != -1)
        Game::SetLastSavedSlot(slot);
    return slot;
}

class DialogFrames : public WindowTest {
protected:
    DialogFrames() {
        Game::State().Reset();
        TextScript::ResetEngineStateForTest();
        Game::SaveFiles().Reset();
        Game::SetLastSavedSlot(-1);
        plat::Dialogs().Reset();
        plat::Seams().Reset();
        std::filesystem::create_directories("save");
    }
    ~DialogFrames() override {
        if (roots_)
            FreeACTRoots();
        plat::Dialogs().Reset();
        Game::State().Reset();
    }
    // The window, the fake devices and the roots with the frame counter.
    void Start() {
        OpenWindow();
        AttachDevices();
        InitACTRoots();
        roots_ = true;
        AttachACT(15, MakeACT(FrameCounterTask, nullptr));
    }

private:
    bool roots_ = false;
};

} // namespace savetest
