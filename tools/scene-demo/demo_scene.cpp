/*
 * Builds a fixed scene out of generated pictures, so it needs no image files. Each pixel is 32
 * bits with transparency, not opacity, in the top byte: 0 is opaque and 255 is clear. The
 * constructor paints the pictures first, then hangs nodes that borrow them on the main screen,
 * from the background up to the text. AddFade puts one more node over these, sharing the black
 * picture.
 */
#include "demo_scene.hpp"

#include <cmath>
#include <cstring>

namespace {

void Put(Surface& s, int x, int y, uint32_t bgrt) { std::memcpy(s.PixelAddress(x, y), &bgrt, 4); }

Surface* NewSurface(int w, int h)
{
    Surface* s = CreateSurface(32);
    s->Create(w, h);
    return s;
}

// An ellipse: opaque inside, a soft rim, transparent outside.
Surface* Character(uint32_t rgb)
{
    Surface* s = NewSurface(360, 560);
    for (int y = 0; y < 560; ++y)
        for (int x = 0; x < 360; ++x) {
            // Distances are taken from pixel centres and scaled by the half sizes, so d reaches 1
            // where the ellipse touches the picture's edges.
            const double dx = (x + 0.5 - 180) / 180.0, dy = (y + 0.5 - 280) / 280.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            // The rim falls from opaque at d = 0.9 to clear at d = 1. At d = 0.95 the opacity is
            // 127, stored as 255 - 127 = 128.
            const int opacity = d < 0.9 ? 255 : d < 1.0 ? static_cast<int>((1.0 - d) * 2550) : 0;
            Put(*s, x, y, static_cast<uint32_t>(255 - opacity) << 24 | rgb);
        }
    return s;
}

// Three lines of 24-pixel cells: strokes opaque, their edges grey.
void DrawGlyphs(Surface& canvas)
{
    for (int line = 0; line < 3; ++line)
        for (int cell = 0; cell < 28; ++cell)
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x) {
                    // Bars two pixels wide repeat every 7 columns and 9 rows, and the cell number
                    // shifts them so that neighbouring cells differ.
                    const bool stroke = (x + cell) % 7 < 2 || (y + line * 3 + cell) % 9 < 2;
                    const bool edge = (x + cell) % 7 == 2 || (y + cell) % 9 == 2;
                    const int opacity = stroke ? 255 : edge ? 96 : 0;
                    // Put checks no bounds, so the canvas must hold the whole grid: the last cell
                    // ends at x = 27 * 26 + 24 = 726 and y = 2 * 40 + 8 + 24 = 112, inside 736 x
                    // 140.
                    Put(canvas, cell * 26 + x, line * 40 + 8 + y,
                        static_cast<uint32_t>(255 - opacity) << 24 | 0xFFFFFF);
                }
}

} // namespace

DemoScene::DemoScene()
    : backgroundPicture_(NewSurface(Width, Height)), left_(Character(0xE0C0A0)),
      right_(Character(0x90A0E0)), black_(NewSurface(Width, Height))
{
    Screen* screen = main_.MainScreen();
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            Put(*backgroundPicture_, x, y,
                static_cast<uint32_t>((x * 255 / (Width - 1)) << 16 | (y * 255 / (Height - 1)) << 8 | 96));
    black_->Fill(nullptr, 0, 255);

    background_ = new SpriteNode(backgroundPicture_.get(), nullptr, 0);
    screen->AddChild(background_);
    auto* a = new SpriteNode(left_.get(), nullptr, SourceWeightBit);
    a->SetPosition(40, 40);
    screen->AddChild(a);
    auto* b = new SpriteNode(right_.get(), nullptr, SourceWeightBit);
    b->SetPosition(400, 40);
    screen->AddChild(b);

    auto* window = new LayerGroup;
    window->SetPosition(0, 400);
    screen->AddChild(window);
    auto* frame = new CanvasNode(800, 200);
    frame->Canvas().Fill(nullptr, 0, 255);
    frame->Params().mode = OpAlpha;
    frame->Params().level = 128;
    window->AddChild(frame);
    auto* text = new CanvasNode(736, 140);
    text->SetPosition(24, 44);
    text->Params().mode = SourceWeightBit;
    DrawGlyphs(text->Canvas());
    window->AddChild(text);
}

SpriteNode* DemoScene::AddFade()
{
    // Each call adds another node over the same picture, which has to outlive them.
    auto* fade = new SpriteNode(black_.get(), nullptr, OpAlpha);
    fade->Params().level = 0;
    main_.MainScreen()->AddChild(fade);
    return fade;
}
