// The scene as the frame step reaches it: SceneRoot, a plain transform
// group at (0, 0), with the MainScreen (800 x 600) as its only child. The
// frame's RenderContext is built here: the DirectDraw and device fields
// stay null, the window field is the present target.
#pragma once

#include "dxdraw/node.hpp"
#include "dxdraw/screen.hpp"
#include "platform/geometry.hpp"

namespace plat {
class PresentTarget;
}

class MainScene {
public:
    static constexpr int Width = 800;
    static constexpr int Height = 600;

    MainScene();
    // The screen (if still there), then the root.
    ~MainScene();
    MainScene(const MainScene&) = delete;
    MainScene& operator=(const MainScene&) = delete;

    // Tick on SceneRoot: every tick callback, parents first.
    void Tick();
    // Render on SceneRoot; the screen draws into target (null: into its
    // back buffer only) when its counter has run out.
    void Render(plat::PresentTarget* target);
    int FrameSkipCounter() const;
    int FrameSkipReload() const;
    void SetFrameSkip(int counter, int reload);
    // The screen's PaintNow message for r.
    void PaintNow(const plat::Rect& r, plat::PresentTarget* target);
    // Destroys the screen with every node still under it.
    void DestroyScreen();

    TransformGroup* SceneRoot() const { return root_.get(); }
    Screen* MainScreen() const { return screen_; }

private:
    NodePtr<TransformGroup> root_;
    Screen* screen_ = nullptr;
};
