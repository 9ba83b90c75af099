/*
 * Lays out and runs the choice menu, and routes story commands to their handlers.
 * ExecuteStoryCommand picks the handler by command type and passes back the command it returns.
 * For a choice, the handler gathers the neighbouring choice commands, prints one line for each,
 * polls cursor and button frame by frame until a line is clicked, and then looks up that line's
 * label. Failures leave as script errors that carry the line of the command being run.
 */
#include <algorithm>
#include <cstring>

#include "dxdraw/sprite.hpp"
#include "dxdraw/text_layer.hpp"
#include "platform/text.hpp"
#include "script/game_script.hpp"
#include "script/game_state.hpp"
#include "script/play_commands.hpp"
#include "script/play_scene.hpp"
#include "script/play_services.hpp"
#include "script/story_commands.hpp"
#include "script/story_internal.hpp"
#include "script/trace.hpp"
#include "shell/input.hpp"
#include "shell/misc.hpp"
#include "shell/settings.hpp"
#include "textscript/command.hpp"
#include "textscript/script_error.hpp"

namespace Game {

using TextScript::Command;

// Built at the first call and shared by every caller from then on.
StoryNodes& Nodes() {
    static StoryNodes nodes;
    return nodes;
}

// Right and bottom edges lie outside the rectangle, and the first match wins where two overlap.
// Gives -1 when none holds the point.
int FindRectAt(const HitRect* rects, int n, int x, int y) {
    for (int i = 0; i < n; ++i)
        if (x >= rects[i].left && x < rects[i].right && y >= rects[i].top && y < rects[i].bottom)
            return i;
    return -1;
}

// The first line takes 40 pixels and each further one 42, so three lines give 124.
int ChoiceFrameHeight(int n) { return 40 + 42 * (n - 1); }

ChoiceLine ChoiceLineLayout(int i, size_t bytes) {
    // Texts come from one script line; the clamp keeps the products in int.
    int w = static_cast<int>(std::min<size_t>(bytes, 1u << 20)) * 16;
    ChoiceLine line{(ChoiceLayerWidth - w) / 2, 42 * i, w, {}};
    line.hit.top = 148 + 42 * i;
    line.hit.bottom = 188 + 42 * i;
    if (w < 416) {
        line.hit.left = 192;
        line.hit.right = 608;
    } else {
        line.hit.left = ChoiceLayerX + line.x;
        line.hit.right = ChoiceLayerX + line.x + w;
    }
    return line;
}

// A text wider than the layer has a negative x, so both sides are clamped to the layer.
HitRect ChoiceEraseRect(const ChoiceLine& line) {
    return {std::max(line.x, 0), line.y, std::min(line.x + line.w, ChoiceLayerWidth), line.y + 32};
}

namespace story {

NodeGroup* AboveThePlay() {
    GameState& g = State();
    return g.MainScreen ? g.MainScreen : g.TopLayer;
}

// Showing also shows the text node, while hiding touches the window alone. Does nothing when there
// is no window.
void ShowWindow(bool shown) {
    GameMessageWindow* window = State().PlayMessageWindow;
    if (!window)
        return;
    if (shown) {
        window->Show();
        window->Text()->Show();
    } else {
        window->Hide();
    }
}

void SetLevel(SpriteNode* node, int level) {
    node->Params().level = static_cast<int16_t>(level);
    node->AddChangeBits(ChangeContent);
}

// Without a cursor service the point stays at (-1, -1), which lies above every choice line.
void CursorAt(int& x, int& y) {
    x = y = -1;
    if (Services().CursorPosition)
        Services().CursorPosition(x, y);
}

// Ends one mode a call: auto mode is looked at only when skip was already off. Without the
// TextSkip2 setting both go on.
void EndSkipOrAuto() {
    GameState& g = State();
    if (!g_Settings.Block.TextSkip2)
        return;
    GameMessageWindow* window = g.PlayMessageWindow;
    if (g.SkipMode != 0) {
        g.SkipMode = 0;
        if (window)
            window->SetButtonLevel(SkipButton, ButtonLevelNormal);
    } else if (g.AutoMode == 1) {
        g.AutoMode = 0;
        if (window)
            window->SetButtonLevel(AutoButton, ButtonLevelNormal);
    }
}

// In replay mode item 40010 is never switched on here, but it is still switched off.
void ChoiceMenu(bool on) {
    EnableMenu(40013, on);
    if (!on || !State().ReplayMode)
        EnableMenu(40010, on);
}

// Returns only on a left press over a rectangle, so there is no way to cancel and the result is a
// valid index. The hover change is reported before the press is tested, so the line clicked has
// already been repainted. An index of -1 in the callback means no rectangle.
int ChooseRect(const HitRect* rects, int n, void (*changed)(void* ctx, int from, int to), void* ctx) {
    int hovered = -1;
    for (;;) {
        Frame();
        int x, y;
        CursorAt(x, y);
        int i = FindRectAt(rects, n, x, y);
        if (i != hovered) {
            changed(ctx, hovered, i);
            hovered = i;
        }
        if (i != -1 && (Pressed() & InputMouseLeft))
            return i;
    }
}

namespace {

constexpr uint32_t ChoiceColour = 0xFFFFFF;
constexpr uint32_t HoveredChoiceColour = 0xFF0000;

// The source rectangle must be as tall as the part: for three lines it runs from 240 to 364, which
// is the 124 of ChoiceFrameHeight.
ImagePart ChoiceFramePart(int n) {
    ImagePart part;
    part.width = 584;
    part.height = static_cast<int16_t>(ChoiceFrameHeight(n));
    part.source = Rect{72, 240, 656, 280 + 42 * (n - 1)};
    return part;
}

// Line i erased and printed again at once in colour.
void PrintLine(TextLayer& layer, const ChoiceLine& line, const std::string& text, uint32_t colour) {
    HitRect e = ChoiceEraseRect(line);
    Rect erase{e.left, e.top, e.right, e.bottom};
    // An empty text has no width, which leaves nothing to erase.
    if (e.left < e.right)
        layer.Canvas().Fill(&erase, 0x000000, 0);
    layer.SetCursor(line.x, line.y);
    layer.Print(0, colour, 0, text.c_str(), nullptr, nullptr);
    layer.AddChangeBits(ChangeContent);
}

} // namespace

// Takes the whole run of choice commands starting at c and returns the command to go on from.
// Operand 1 of each is the text shown and operand 0 the label jumped to.
Command* Sel(Command& c) {
    std::vector<Command*> run{&c};
    for (Command* n = c.Next(); n && n->type == TextScript::CmdSel; n = n->Next())
        run.push_back(n);
    int n = static_cast<int>(run.size());
    // Tested before anything is shown and before the arrays of MaxChoices are filled, which a
    // longer run would overrun.
    if (n > MaxChoices) {
        TextScript::ScriptError2 e;
        throw FormatScriptError2(e, static_cast<int>(c.line), "%s[%d]",
                                 plat::Sjis(u8"SEL: 選択肢は３つまでです。").c_str(), n);
    }

    EndSkipOrAuto();
    ShowWindow(true);
    TransitionIn();
    ChoiceMenu(true);

    int chosen = -1;
    {
        GameState& g = State();
        // The frame and the text live only in this block, so they are gone before the label is
        // looked up and before an error about it is thrown.
        ImagePart part = ChoiceFramePart(n);
        HeldNode<SpriteNode> frame(g.PlayLayers[WindowLayer],
                                   NodePtr<SpriteNode>(new SpriteNode(g.SystemPicture, &part,
                                                                      MakeMode(OpAlpha, 0, SelectSourceFlag))),
                                   &Nodes().choiceFrame);
        frame->SetPosition(108, 148);
        SetLevel(frame.get(), 128);
        HeldNode<TextLayer> layer(g.PlayLayers[WindowLayer],
                                  NodePtr<TextLayer>(new TextLayer(ChoiceLayerWidth, 126)), &Nodes().choiceText);
        layer->SetPosition(ChoiceLayerX, ChoiceLayerY);
        layer->SetFont(32, 0, plat::Sjis(u8"ＭＳ 明朝").c_str());
        layer->SetTextFlags(layer->GetTextFlags() | TextAntiAliased);

        std::array<ChoiceLine, MaxChoices> lines{};
        std::array<HitRect, MaxChoices> hits{};
        std::array<std::string, MaxChoices> texts;
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
            texts[i] = std::string(run[i]->OperandText(1));
            lines[i] = ChoiceLineLayout(static_cast<int>(i), texts[i].size());
            hits[i] = lines[i].hit;
            PrintLine(*layer.get(), lines[i], texts[i], ChoiceColour);
        }

        Publish("wait", "choice " + std::to_string(n));
        // Repaints just the line left and the line entered, each of which may be -1.
        chosen = ChooseRect(hits.data(), n, [&](int from, int to) {
            if (from != -1)
                PrintLine(*layer.get(), lines[static_cast<size_t>(from)], texts[static_cast<size_t>(from)],
                          ChoiceColour);
            if (to != -1)
                PrintLine(*layer.get(), lines[static_cast<size_t>(to)], texts[static_cast<size_t>(to)],
                          HoveredChoiceColour);
        });
    }
    ChoiceMenu(false);

    // A pending debug jump takes the place of the choice, whose label is then not looked up at
    // all.
    if (Command* jump = PendingDebugJump(c))
        return jump;
    std::string label(run[static_cast<size_t>(chosen)]->OperandText(0));
    Trace("choice n=%d chosen=%d label=%s", n, chosen, label.c_str());
    Command* target = c.OwnerScript()->FindLabel(label);
    if (!target) {
        TextScript::ScriptError2 e;
        throw FormatScriptError2(e, static_cast<int>(c.line), "%s[%s]",
                                 plat::Sjis(u8"ラベルが見つかりません。").c_str(), label.c_str());
    }
    return target;
}

} // namespace story

// Holds the same types as Dispatch, which gives null for others; a new story command has to be
// added to both.
bool IsStoryCommand(int type) {
    using namespace TextScript;
    switch (type) {
    case CmdSel:
    case CmdSfs:
    case CmdTof:
    case CmdSsl:
    case CmdEnd:
    case CmdEnd1:
    case CmdEnd2:
    case CmdFls:
        return true;
    default:
        return false;
    }
}

namespace {

Command* Dispatch(Command& c) {
    using namespace TextScript;
    switch (c.type) {
    case CmdSel:
        return story::Sel(c);
    case CmdSsl:
        return story::Ssl(c);
    case CmdEnd:
    case CmdEnd1:
    case CmdEnd2:
        return story::Ending(c);
    case CmdFls:
        return story::Fls(c);
    case CmdSfs:
        return story::Sfs(c);
    case CmdTof:
        return story::Tof(c);
    default:
        return nullptr;
    }
}

} // namespace

// The line is set on the caught object itself, and the bare throw sends that same object on. Other
// exceptions pass unchanged.
Command* ExecuteStoryCommand(Command& c) {
    try {
        return Dispatch(c);
    } catch (TextScript::ScriptError2& e) {
        e.line = static_cast<int>(c.line);
        throw;
    }
}

} // namespace Game
