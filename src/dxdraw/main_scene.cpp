/*
 * Owns a root group with one screen below it and passes ticks, rendering and repaint requests down
 * to them. The screen can go before the root, so calls that need it check screen_ first and
 * otherwise return 0 or do nothing.
 */
#include "dxdraw/main_scene.hpp"

#include "platform/present_target.hpp"

MainScene::MainScene() : root_(new TransformGroup)
{
    root_->SetPosition(0, 0);
    screen_ = new Screen(nullptr, nullptr);
    screen_->SetSize(Width, Height);
    root_->AddChild(screen_);
}

MainScene::~MainScene()
{
    DestroyScreen();
    root_.reset();
}

void MainScene::Tick() { root_->Tick(); }

void MainScene::Render(plat::PresentTarget* target)
{
    RenderContext ctx;
    ctx.window = target;
    root_->Render(&ctx);
}

int MainScene::FrameSkipCounter() const { return screen_ ? screen_->FrameSkipCounter() : 0; }

int MainScene::FrameSkipReload() const { return screen_ ? screen_->FrameSkipReload() : 0; }

void MainScene::SetFrameSkip(int counter, int reload)
{
    if (screen_)
        screen_->SetFrameSkip(counter, reload);
}

void MainScene::PaintNow(const plat::Rect& r, plat::PresentTarget* target)
{
    if (!screen_)
        return;
    // The message carries the address of this local, which is valid only during the call.
    const Rect area{r.left, r.top, r.right, r.bottom};
    screen_->OnMessage(::PaintNow, reinterpret_cast<intptr_t>(&area), reinterpret_cast<intptr_t>(target));
}

void MainScene::DestroyScreen()
{
    if (!screen_)
        return;
    // Cleared first, so that nothing called during Destroy finds the dying screen here.
    Screen* screen = screen_;
    screen_ = nullptr;
    screen->Destroy();
}
