// The game's usual scene at 800 x 600 under the MainScreen: an opaque
// background, two 360 x 560 characters drawn with their own opacity (soft
// ellipse silhouettes at (40, 40) and (400, 40)), and the message window's
// nodes at (0, 400): the black frame canvas at level 128 and a 736 x 140
// text canvas at (24, 44) with three lines of glyph-shaped coverage. The
// scene-demo tool shows it and the scene benchmark measures its frames.
#pragma once

#include <memory>

#include "dxdraw/main_scene.hpp"
#include "dxdraw/node.hpp"
#include "dxdraw/screen.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/surface.hpp"

class DemoScene {
public:
    static constexpr int Width = 800;
    static constexpr int Height = 600;

    DemoScene();
    DemoScene(const DemoScene&) = delete;
    DemoScene& operator=(const DemoScene&) = delete;

    // A full-screen black OpAlpha sprite on top, at level 0.
    SpriteNode* AddFade();

    MainScene& Main() { return main_; }
    Screen* GetScreen() const { return main_.MainScreen(); }
    SpriteNode* Background() const { return background_; }

private:
    struct Drop {
        void operator()(Surface* s) const { s->Release(); }
    };
    using SurfaceOwn = std::unique_ptr<Surface, Drop>;

    SurfaceOwn backgroundPicture_;
    SurfaceOwn left_;
    SurfaceOwn right_;
    SurfaceOwn black_;
    // The nodes go before the pictures they borrow.
    MainScene main_;
    SpriteNode* background_ = nullptr;
};
