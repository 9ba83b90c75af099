/*
 * Plugs the scene graph into the shell's service table, so that the shell makes and drives a scene
 * through FrameScene alone. CreateScene wraps a MainScene in a BoundScene, which forwards the
 * calls, and SceneMainScreen finds the way back from the interface to the Screen.
 */
#include "dxdraw/scene_services.hpp"

#include <memory>

#include "dxdraw/main_scene.hpp"
#include "dxdraw/transform.hpp"
#include "shell/input.hpp"
#include "shell/services.hpp"

namespace {

class BoundScene final : public FrameScene {
public:
    void Tick() override { scene_.Tick(); }
    void Render(plat::PresentTarget* target) override { scene_.Render(target); }
    int FrameSkipCounter() const override { return scene_.FrameSkipCounter(); }
    int FrameSkipReload() const override { return scene_.FrameSkipReload(); }
    void SetFrameSkip(int counter, int reload) override { scene_.SetFrameSkip(counter, reload); }
    void PaintNow(const plat::Rect& r, plat::PresentTarget* target) override { scene_.PaintNow(r, target); }
    void DestroyScreen() override { scene_.DestroyScreen(); }
    Screen* MainScreen() const { return scene_.MainScreen(); }

private:
    MainScene scene_;
};

} // namespace

void BindSceneServices(ShellServices& s)
{
    // Stores the address, not the value, so readers see each later change of CursorMoved.
    Scene().cursorMoved = &g_Input.CursorMoved;
    s.CreateScene = []() -> std::unique_ptr<FrameScene> { return std::make_unique<BoundScene>(); };
    s.AllocMatrixStack = [](int depth) { AllocMatrixStack(depth); };
    s.FreeMatrixStack = [] { FreeMatrixStack(); };
}

Screen* SceneMainScreen(FrameScene* scene)
{
    // The cast gives null for a null scene as well as for another FrameScene type.
    auto* bound = dynamic_cast<BoundScene*>(scene);
    return bound ? bound->MainScreen() : nullptr;
}
