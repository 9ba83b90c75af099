/*
 * Draws the yes/no box, the notice and the manual, each as a blocking function with its own frame
 * loop. A ScreenNodes on the stack holds the nodes, so leaving by return or by an exception from
 * Frame() cleans them up. The loops share a pattern: run a frame, read the cursor, find the
 * rectangle under it, repaint only when that changes, then look at the pressed keys. Frame() must
 * come first in each pass because it is also what advances the input.
 */
#include "script/prompts.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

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
#include "script/screen_nodes.hpp"
#include "shell/input.hpp"

namespace Game {
namespace {

// OpAlpha with the source's opacity, and the plain copy with it.
constexpr uint32_t FrameMode = MakeMode(OpAlpha, 0, SelectSourceFlag);
constexpr uint32_t ButtonMode = MakeMode(OpCopy, 0, SelectSourceFlag);
// Stops the build if the packing of the mode words ever changes.
static_assert(FrameMode == 0x10002 && ButtonMode == 0x10000);
constexpr int FrameLevel = 128;
constexpr uint32_t White = 0xFFFFFF;
constexpr uint32_t Red = 0xFF0000;
constexpr int LineHeight = 32;

// The SYSTEM sheet's prompt frame, h rows of it, at (x, y).
void AddPromptFrame(ScreenNodes& nodes, int h, int x, int y) {
    ImagePart part = SheetPart(72, 240, 584, h);
    SpriteNode* frame = nodes.AddSprite(State().SystemPicture, &part, FrameMode, x, y);
    frame->Params().level = FrameLevel;
    frame->AddChangeBits(ChangeContent);
}

// A layer in "ＭＳ 明朝" 32 pixels, anti-aliased over its default flags.
TextLayer* AddPromptLayer(ScreenNodes& nodes, int w, int h, int x, int y) {
    TextLayer* layer = nodes.Add(new TextLayer(w, h));
    layer->SetPosition(static_cast<float>(x), static_cast<float>(y));
    layer->SetFont(32, 0, plat::Sjis(u8"ＭＳ 明朝").c_str());
    layer->SetTextFlags(layer->GetTextFlags() | TextAntiAliased);
    return layer;
}

void PrintAt(TextLayer& layer, int x, int y, uint32_t rgb, const std::string& textCp932) {
    layer.SetCursor(x, y);
    layer.Print(0, rgb, 0, textCp932.c_str(), nullptr, nullptr);
}

// The answers on the layer: x, width and text.
struct Answer {
    int x;
    int width;
    const char8_t* text;
};
// The x values are relative to the text layer, which ConfirmBox places at x 40. 264 + 40 = 304 and
// 360 + 40 = 400 are the left edges of ConfirmYesRect and ConfirmNoRect, and adding the widths 64
// and 96 gives their right edges, 368 and 496. Move one and the other must follow.
constexpr Answer Answers[2] = {{264, 64, u8"はい"}, {360, 96, u8"いいえ"}};
constexpr int AnswerY = 42;

void PaintAnswer(TextLayer& layer, int index, uint32_t rgb) {
    const Answer& a = Answers[index];
    const Rect area{a.x, AnswerY, a.x + a.width, AnswerY + LineHeight};
    // The old text is wiped to opacity 0 first, or its smoothed edges would show around the new
    // colour. The rectangle covers one answer only, so the other keeps its pixels.
    layer.Canvas().Fill(&area, 0, 0);
    PrintAt(layer, a.x, AnswerY, rgb, plat::Sjis(a.text));
}

// The order must match enum ManualButton, since the index of the rectangle that was hit is
// compared with those values.
constexpr std::array<ManualButtonLayout, 3> ManualButtons = {{
    {561, 533, {561, 533, 609, 581}, 0, 56, 56, 56},
    {635, 533, {635, 533, 683, 581}, 0, 0, 56, 0},
    {709, 533, {709, 533, 757, 581}, 0, 112, 56, 112},
}};
constexpr int ManualButtonSize = 50;

void SetButtonImage(SpriteNode& button, int index, bool hover) {
    const ManualButtonLayout& b = ManualButtons[static_cast<size_t>(index)];
    ImagePart part = hover ? SheetPart(b.hoverX, b.hoverY, ManualButtonSize, ManualButtonSize)
                           : SheetPart(b.normalX, b.normalY, ManualButtonSize, ManualButtonSize);
    button.SetImagePart(&part);
    button.AddChangeBits(ChangeContent);
}

} // namespace

// A 20-byte line starts at (45 - 20) * 8 = 200 and is 320 pixels wide, so its middle is at 360,
// the centre of the 720-pixel layer. The test for 45 comes first because the unsigned subtraction
// would wrap for longer lines.
int CentredX(size_t bytes) { return bytes >= 45 ? 0 : static_cast<int>(45 - bytes) * 8; }

int ConfirmBox(const std::string& questionCp932) {
    ScreenNodes nodes;
    AddPromptFrame(nodes, 82, 108, 148);
    TextLayer* layer = AddPromptLayer(nodes, 720, 126, 40, 152);
    PrintAt(*layer, CentredX(questionCp932.size()), 0, White, questionCp932);
    // One string paints both answers: two full-width characters and a full-width space take 3 * 32
    // = 96 pixels, so the second answer starts at 264 + 96 = 360, the x that PaintAnswer uses for
    // it.
    PrintAt(*layer, Answers[0].x, AnswerY, White, plat::Sjis(u8"はい　いいえ"));

    Publish("wait", "confirm");
    const Rect rects[2] = {ConfirmYesRect, ConfirmNoRect};
    HoverTracker hover;
    // The answer painted red at the moment, or -1. Comparing it with the new hit avoids repainting
    // the text each frame.
    int lit = -1;
    for (;;) {
        Frame();
        int x = 0, y = 0;
        ScreenCursor(x, y);
        const int hit = hover.Update(rects, 2, x, y, nullptr);
        if (hit != lit) {
            if (lit >= 0)
                PaintAnswer(*layer, lit, White);
            if (hit >= 0)
                PaintAnswer(*layer, hit, Red);
            lit = hit;
        }
        // A click beside the answers is ignored, so the loop ends only by a click on an answer or
        // by an exception from Frame().
        if ((Pressed() & InputMouseLeft) && hit >= 0)
            return hit == 0 ? 1 : 0;
    }
}

void ShowNotice(const std::string& textCp932, int ms) {
    ScreenNodes nodes;
    AddPromptFrame(nodes, 42, 108, 340);
    TextLayer* layer = AddPromptLayer(nodes, 720, 42, 40, 344);
    PrintAt(*layer, CentredX(textCp932.size()), 0, White, textCp932);
    // The time starts once every key is up, so the click that saved does
    // not end the notice at once.
    Frame();
    while (Held() != 0)
        Frame();
    // A negative time is raised to 0 before the cast; -1 would otherwise become a wait of
    // 4294967295 ms.
    WaitInputFor(static_cast<uint32_t>(std::max(ms, 0)), WaitOnClick);
}

// Out-of-range indexes are clamped: -1 gives the previous button, 7 the close button.
const ManualButtonLayout& ManualButtonAt(int index) {
    return ManualButtons[static_cast<size_t>(std::clamp(index, 0, 2))];
}

void ShowManual() {
    // Pictures first: the nodes that borrow them go before them.
    PictureRef parts(LoadPicture(State().ScriptArchive, "title/rm_parts", 0, 0));
    PictureRef pagePicture;
    ScreenNodes nodes;
    SpriteNode* page = nodes.AddSprite(nullptr, nullptr, 0, 0, 0);
    std::array<SpriteNode*, 3> buttons{};
    std::array<Rect, 3> rects{};
    // Collects the normal and hover parts of the three buttons, six in all, so the sheet is
    // checked once before the first page is shown.
    std::vector<ImagePart> used;
    for (int i = 0; i < 3; ++i) {
        const ManualButtonLayout& b = ManualButtons[static_cast<size_t>(i)];
        ImagePart part = SheetPart(b.normalX, b.normalY, ManualButtonSize, ManualButtonSize);
        buttons[static_cast<size_t>(i)] = nodes.AddSprite(parts.get(), &part, ButtonMode, b.x, b.y);
        buttons[static_cast<size_t>(i)]->AddChangeBits(ChangeContent);
        rects[static_cast<size_t>(i)] = b.hit;
        used.push_back(part);
        used.push_back(SheetPart(b.hoverX, b.hoverY, ManualButtonSize, ManualButtonSize));
    }
    CheckSheetParts("title/rm_parts", parts.get(), used);

    int number = 1;
    for (;;) {
        // The page: the old picture goes before the next one loads.
        page->SetSurface(nullptr);
        pagePicture.reset();
        char name[32];
        std::snprintf(name, sizeof name, "title/rm_base%d", number);
        pagePicture.reset(LoadPicture(State().ScriptArchive, name, 0, 0));
        Publish("wait", "manual " + std::to_string(number));
        page->SetSurface(pagePicture.get());
        page->SetImagePart(nullptr);
        // lit starts again at -1 on each page, so the button that was just clicked has to be set
        // back here, or it would keep its hover image.
        for (int i = 0; i < 3; ++i)
            SetButtonImage(*buttons[static_cast<size_t>(i)], i, false);
        HoverTracker hover;
        int lit = -1;
        // Stays 0 while the page is shown; a click on previous or next sets it to -1 or 1 and ends
        // the inner loop.
        int turn = 0;
        while (turn == 0) {
            Frame();
            int x = 0, y = 0;
            ScreenCursor(x, y);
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
        // Pages count from 1, so the sum is done from 0. Previous on page 1 gives (0 - 1 + 4) % 4
        // + 1 = 4, and next on page 4 gives (3 + 1 + 4) % 4 + 1 = 1. Adding ManualPages keeps the
        // left side from going negative, where % would give a negative result.
        number = (number - 1 + turn + ManualPages) % ManualPages + 1;
    }
}

} // namespace Game
