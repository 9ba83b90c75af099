#include "script/prompts.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "blend/blend.hpp"
#include "dxdraw/image_part.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/text_layer.hpp"
#include "dxdraw/text_state.hpp"
#include "dxdraw/transform.hpp"
#include "platform/text.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "script/play_services.hpp"
#include "shell/input.hpp"

namespace Game {
namespace {

// OpAlpha with the source's opacity, and the plain copy with it.
constexpr uint32_t FrameMode = MakeMode(OpAlpha, 0, SelectSourceFlag);
constexpr uint32_t ButtonMode = MakeMode(OpCopy, 0, SelectSourceFlag);
static_assert(FrameMode == 0x10002 && ButtonMode == 0x10000);
constexpr int FrameLevel = 128;
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Red = 0xFF0000;
constexpr int LineHeight = 32;

ImagePart PartOf(int left, int top, int w, int h) {
    ImagePart part;
    part.width = static_cast<int16_t>(w);
    part.height = static_cast<int16_t>(h);
    part.source = Rect{left, top, left + w, top + h};
    return part;
}

// Hangs a node on the MainScreen (none: it stays free-standing); the
// guard destroys it, attached or not.
template <class T>
NodePtr<T> OnScreen(T* node, float x, float y) {
    NodePtr<T> held(node);
    held->SetPosition(x, y);
    held->AddChangeBits(ChangeContent);
    if (NodeGroup* screen = State().MainScreen)
        screen->AddChild(held.get());
    return held;
}

// The SYSTEM sheet's prompt frame, h rows of it, at (x, y).
NodePtr<SpriteNode> PromptFrame(int h, float x, float y) {
    ImagePart part = PartOf(72, 240, 584, h);
    auto frame = OnScreen(new SpriteNode(State().SystemPicture, &part, FrameMode), x, y);
    frame->Params().level = FrameLevel;
    return frame;
}

// A layer in "ＭＳ 明朝" 32 pixels, anti-aliased over its default flags.
NodePtr<TextLayer> PromptLayer(int w, int h, float x, float y) {
    auto layer = OnScreen(new TextLayer(w, h), x, y);
    layer->SetFont(32, 0, plat::Sjis(u8"ＭＳ 明朝").c_str());
    layer->SetTextFlags(layer->GetTextFlags() | TextAntiAliased);
    return layer;
}

void PrintAt(TextLayer& layer, int x, int y, uint32_t rgb, const std::string& textCp932) {
    layer.SetCursor(x, y);
    layer.Print(0, rgb, 0, textCp932.c_str(), nullptr, nullptr);
}

void Cursor(int& x, int& y) {
    x = y = -1;
    if (Services().CursorPosition)
        Services().CursorPosition(x, y);
}

// The answers on the layer: x, width and text.
struct Answer {
    int x;
    int width;
    const char8_t* text;
};
constexpr Answer Answers[2] = {{264, 64, u8"はい"}, {360, 96, u8"いいえ"}};
constexpr int AnswerY = 42;

void PaintAnswer(TextLayer& layer, int index, uint32_t rgb) {
    const Answer& a = Answers[index];
    const Rect area{a.x, AnswerY, a.x + a.width, AnswerY + LineHeight};
    layer.Canvas().Fill(&area, 0, 0);
    PrintAt(layer, a.x, AnswerY, rgb, plat::Sjis(a.text));
}

constexpr std::array<ManualButtonLayout, 3> ManualButtons = {{
    {561, 533, {561, 533, 609, 581}, 0, 56, 56, 56},
    {635, 533, {635, 533, 683, 581}, 0, 0, 56, 0},
    {709, 533, {709, 533, 757, 581}, 0, 112, 56, 112},
}};
constexpr int ManualButtonSize = 50;

void SetButtonImage(SpriteNode& button, int index, bool hover) {
    const ManualButtonLayout& b = ManualButtons[static_cast<size_t>(index)];
    ImagePart part = hover ? PartOf(b.hoverX, b.hoverY, ManualButtonSize, ManualButtonSize)
                           : PartOf(b.normalX, b.normalY, ManualButtonSize, ManualButtonSize);
    button.SetImagePart(&part);
    button.AddChangeBits(ChangeContent);
}

} // namespace

int CentredX(size_t bytes) { return bytes >= 45 ? 0 : static_cast<int>(45 - bytes) * 8; }

int ConfirmBox(const std::string& questionCp932) {
    auto frame = PromptFrame(82, 108, 148);
    auto layer = PromptLayer(720, 126, 40, 152);
    PrintAt(*layer, CentredX(questionCp932.size()), 0, White, questionCp932);
    PrintAt(*layer, Answers[0].x, AnswerY, White, plat::Sjis(u8"はい　いいえ"));

    const Rect rects[2] = {ConfirmYesRect, ConfirmNoRect};
    HoverTracker hover;
    int lit = -1;
    for (;;) {
        Frame();
        int x = 0, y = 0;
        Cursor(x, y);
        const int hit = hover.Update(rects, 2, x, y, nullptr);
        if (hit != lit) {
            if (lit >= 0)
                PaintAnswer(*layer, lit, White);
            if (hit >= 0)
                PaintAnswer(*layer, hit, Red);
            lit = hit;
        }
        if ((Pressed() & InputMouseLeft) && hit >= 0)
            return hit == 0 ? 1 : 0;
    }
}

void ShowNotice(const std::string& textCp932, int ms) {
    auto frame = PromptFrame(42, 108, 340);
    auto layer = PromptLayer(720, 42, 40, 344);
    PrintAt(*layer, CentredX(textCp932.size()), 0, White, textCp932);
    // The time starts once every key is up, so the click that saved does
    // not end the notice at once.
    Frame();
    while (Held() != 0)
        Frame();
    WaitInputFor(static_cast<uint32_t>(std::max(ms, 0)), WaitOnClick);
}

const ManualButtonLayout& ManualButtonAt(int index) {
    return ManualButtons[static_cast<size_t>(std::clamp(index, 0, 2))];
}

void ShowManual() {
    // Pictures first: the nodes that borrow them go before them.
    SurfaceRef parts(LoadPicture(State().ScriptArchive, "title/rm_parts", 0, 0));
    SurfaceRef pagePicture;
    auto page = OnScreen(new SpriteNode(nullptr, nullptr, 0), 0, 0);
    std::array<NodePtr<SpriteNode>, 3> buttons;
    std::array<Rect, 3> rects{};
    for (int i = 0; i < 3; ++i) {
        const ManualButtonLayout& b = ManualButtons[static_cast<size_t>(i)];
        ImagePart part = PartOf(b.normalX, b.normalY, ManualButtonSize, ManualButtonSize);
        buttons[static_cast<size_t>(i)] = OnScreen(new SpriteNode(parts.get(), &part, ButtonMode),
                                                   static_cast<float>(b.x), static_cast<float>(b.y));
        rects[static_cast<size_t>(i)] = b.hit;
    }

    int number = 1;
    for (;;) {
        // The page: the old picture goes before the next one loads.
        page->SetSurface(nullptr);
        if (pagePicture.surface)
            pagePicture.release()->Release();
        char name[32];
        std::snprintf(name, sizeof name, "title/rm_base%d", number);
        pagePicture.surface = LoadPicture(State().ScriptArchive, name, 0, 0);
        page->SetSurface(pagePicture.get());
        page->SetImagePart(nullptr);
        for (int i = 0; i < 3; ++i)
            SetButtonImage(*buttons[static_cast<size_t>(i)], i, false);
        HoverTracker hover;
        int lit = -1;
        int turn = 0;
        while (turn == 0) {
            Frame();
            int x = 0, y = 0;
            Cursor(x, y);
            const int hit = hover.Update(rects.data(), 3, x, y, nullptr);
            if (hit != lit) {
                if (lit >= 0)
                    SetButtonImage(*buttons[static_cast<size_t>(lit)], lit, false);
                if (hit >= 0)
                    SetButtonImage(*buttons[static_cast<size_t>(hit)], hit, true);
                lit = hit;
            }
            const uint32_t pressed = Pressed();
            if (pressed & InputMouseRight)
                return;
            if (!(pressed & InputMouseLeft) || hit < 0)
                continue;
            if (hit == ManualClose)
                return;
            turn = hit == ManualNext ? 1 : -1;
        }
        number = (number - 1 + turn + ManualPages) % ManualPages + 1;
    }
}

} // namespace Game
