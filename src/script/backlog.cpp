/*
 * Shows the log of past text as a modal, scrollable screen with clickable voice icons.
 * LayoutBackLog first breaks the entries into lines and records one hot spot per voiced entry, in
 * coordinates of the whole log. BackLogScreen then draws the part starting at topLine and loops
 * frame by frame on mouse, wheel and keys until a right click or cancel. topLine is the central
 * state: scrolling and dragging change it, and the text, icons and hit tests are derived from it.
 */
#include "script/backlog.hpp"

#include <algorithm>
#include <cstddef>

#include "dxdraw/sprite.hpp"
#include "dxdraw/text_layer.hpp"
#include "platform/text.hpp"
#include "script/play_services.hpp"
#include "script/screen_nodes.hpp"
#include "script/sound_commands.hpp"
#include "script/trace.hpp"
#include "shell/exception.hpp"
#include "shell/input.hpp"
#include "shell/misc.hpp"

namespace Game {

namespace {

// The byte length of the character at text[i]: 2 for a lead byte with a
// trail byte after it, else 1 (a lead byte before a line feed stands
// alone, so the line feed still ends the line).
size_t CharLength(std::string_view text, size_t i) {
    if (!plat::IsSjisLead(static_cast<unsigned char>(text[i])) || i + 1 >= text.size())
        return 1;
    const auto trail = static_cast<unsigned char>(text[i + 1]);
    return trail >= 0x40 && trail <= 0xFC && trail != 0x7F ? 2 : 1;
}

} // namespace

// Breaks by bytes, not by drawn width. Each entry gives at least one line, even when empty, and is
// followed by a blank line with its flag set.
BackLogLayout LayoutBackLog(const std::deque<BackLogEntry>& entries) {
    BackLogLayout layout;
    for (const BackLogEntry& entry : entries) {
        const std::string_view text = entry.text;
        const int first = layout.LineCount();
        size_t start = 0, i = 0;
        while (i < text.size()) {
            if (text[i] == '\n') {
                layout.lines.push_back({text.substr(start, i - start)});
                start = ++i;
                continue;
            }
            const size_t n = CharLength(text, i);
            // The test comes before the character is added, so a two-byte character that would
            // cross the limit moves whole to the next line. A line feed right after a full line
            // ends that line and adds no empty one.
            if (i - start + n > static_cast<size_t>(BackLogLineBytes)) {
                layout.lines.push_back({text.substr(start, i - start)});
                start = i;
            }
            i += n;
        }
        layout.lines.push_back({text.substr(start)});
        layout.lines.push_back({{}, true});
        // The icon's 48 x 48 box starts level with the entry's first line, counted from the top of
        // the log and not of the screen.
        if (entry.hasVoice)
            layout.hotSpots.push_back({24, first * BackLogLineHeight, 72, first * BackLogLineHeight + 48, entry.voice});
    }
    return layout;
}

int BackLogFirstTopLine(int lineCount) { return std::max(0, lineCount - BackLogVisibleLines); }

int BackLogKnobY(int topLine, int lineCount) {
    const double span = lineCount - BackLogVisibleLines;
    return static_cast<int>(topLine / span * 496.0 + 36.0);
}

int BackLogDragTopLine(int knobY, int lineCount) {
    const double span = lineCount - BackLogVisibleLines;
    return static_cast<int>((knobY - 36) * (1.0 / 496.0) * span);
}

namespace {

constexpr Rect UpArrow{688, 16, 720, 36};
constexpr Rect DownArrow{688, 564, 720, 584};
constexpr uint32_t SourceWeighted = 0x10000;
constexpr int VisibleSpan = BackLogVisibleLines * BackLogLineHeight - BackLogLineHeight; // 24 lines

// With a single rectangle, a hit can only be index 0.
bool Inside(const Rect& r, int x, int y) { return FindRectAt(&r, 1, x, y) == 0; }

struct BackLogScreen {
    const BackLogLayout& layout;
    int lineCount;
    int topLine;
    ScreenNodes nodes;
    CanvasNode* backdrop = nullptr;
    TextLayer* text = nullptr;
    SpriteNode* knob = nullptr;
    Surface* system = nullptr;
    int knobY = BackLogKnobBottom;

    BackLogScreen(const BackLogLayout& l)
        : layout(l), lineCount(l.LineCount()), topLine(BackLogFirstTopLine(l.LineCount())) {}

    bool HotSpotVisible(const BackLogHotSpot& h) const {
        const int base = topLine * BackLogLineHeight;
        return h.top >= base && h.top < base + VisibleSpan;
    }

    Rect HotSpotRect(const BackLogHotSpot& h) const {
        const int base = topLine * BackLogLineHeight;
        return Rect{h.left, h.top - base, h.right, h.bottom - base};
    }

    // Must run before Run, which uses the nodes made here.
    void Build() {
        system = State().SystemPicture;
        backdrop = nodes.Add(new CanvasNode(800, 600));
        backdrop->Params().mode = OpAlpha;
        backdrop->Params().level = 192;
        text = nodes.Add(new TextLayer(552, 600));
        text->SetPosition(124, 0);
        text->Params().mode = SourceWeighted;
        text->SetFont(24, 0, plat::Sjis(u8"ＭＳ 明朝").c_str());
        text->SetTextFlags(TextAntiAliased);
        const ImagePart track = SheetPart(0, 240, 32, 568);
        const ImagePart knobPart = SheetPart(32, 240, 24, 32);
        nodes.AddSprite(system, &track, SourceWeighted, 688, 16);
        // knob stays null when everything fits on one screen; the other methods take that to mean
        // there is nothing to scroll or drag.
        if (lineCount > BackLogVisibleLines) {
            knob = nodes.AddSprite(system, &knobPart, SourceWeighted, 692, BackLogKnobBottom);
            MoveKnob(BackLogKnobY(topLine, lineCount));
        }
        CheckSheetParts("SYSTEM", system,
                        {track, knobPart, SheetPart(40, 376, 48, 48), SheetPart(88, 376, 48, 48)});
    }

    void MoveKnob(int y) {
        knobY = y;
        if (knob)
            knob->SetPosition(692, static_cast<float>(y));
    }

    void PrintLine(const BackLogLine& line) {
        const std::string_view bytes = line.bytes;
        for (size_t i = 0; i < bytes.size();) {
            const size_t n = CharLength(bytes, i);
            // The zero after the first byte ends a one-byte character early; the third byte ends a
            // two-byte one.
            char one[3] = {bytes[i], n == 2 ? bytes[i + 1] : '\0', '\0'};
            text->Print(0, 0xFFFFFF, 0, one, nullptr, nullptr);
            i += n;
        }
        text->Print(0, 0xFFFFFF, 0, "\n", nullptr, nullptr);
    }

    void Redraw() {
        text->SetCursor(0, 0);
        text->Clear(0);
        // The icons are drawn into the backdrop's canvas, so this fill also wipes those of the
        // previous position.
        backdrop->Canvas().Fill(nullptr, 0x000000, 255);
        const int end = std::min(lineCount, topLine + BackLogVisibleLines);
        for (int i = topLine; i < end; ++i)
            PrintLine(layout.lines[static_cast<size_t>(i)]);
        BltParams params;
        params.mode = SourceWeighted;
        for (const BackLogHotSpot& h : layout.hotSpots) {
            if (!HotSpotVisible(h))
                continue;
            // The first letter of the voice name picks the icon, D at x = 40 and F at x = 88 in
            // the sheet. An empty name becomes '\0' and ends up in the error branch.
            const char letter = h.voice.empty() ? '\0' : h.voice[0];
            int left;
            if (letter == 'D' || letter == 'd') {
                left = 40;
            } else if (letter == 'F' || letter == 'f') {
                left = 88;
            } else {
                Assert("BackLog", "script/backlog", __LINE__, plat::Sjis(u8"ボイス番号が規定外です").c_str());
                continue;
            }
            if (system) {
                const Rect icon{left, 376, left + 48, 424};
                backdrop->Canvas().Blt(24, h.top - topLine * BackLogLineHeight, system, &icon, nullptr, &params);
            }
        }
        Trace("backlog top=%d lines=%d knob=%d", topLine, lineCount, knob ? knobY : -1);
    }

    // topLine += delta when it stays in range; true when it moved.
    bool Scroll(int delta) {
        const int next = topLine + delta;
        // Checks only that there is room for one more line, so delta has to be -1 or 1. A log that
        // fits on the screen fails both tests.
        if (delta < 0 ? topLine <= 0 : topLine + BackLogVisibleLines >= lineCount)
            return false;
        topLine = next;
        if (knob)
            MoveKnob(BackLogKnobY(topLine, lineCount));
        return true;
    }

    void Run() {
        bool redraw = true;
        bool dragging = false;
        int grab = 0;
        Publish("wait", "backlog " + std::to_string(lineCount));
        for (;;) {
            if (redraw) {
                Redraw();
                redraw = false;
            }
            Frame();
            int x, y;
            ScreenCursor(x, y);
            // While a drag is held, the loop restarts before keys, wheel, voices or closing are
            // looked at. On release the rest of the frame is handled as usual.
            if (dragging) {
                if (Held() & InputMouseLeft) {
                    const int knobAt = std::clamp(y - grab, BackLogKnobTop, BackLogKnobBottom);
                    const int t = BackLogDragTopLine(knobAt, lineCount);
                    if (t != topLine) {
                        topLine = t;
                        redraw = true;
                    }
                    // The knob follows the pointer to the pixel instead of snapping to the
                    // position computed from topLine, which would make it jump in a short log.
                    MoveKnob(knobAt);
                    continue;
                }
                dragging = false;
            }
            const uint32_t repeat = RepeatedKeys();
            const uint32_t pressed = Pressed();
            const bool leftRepeat = (repeat & InputMouseLeft) != 0;
            if (knob && leftRepeat && Inside(Rect{692, knobY, 716, knobY + 32}, x, y)) {
                // Remembers where the knob was gripped so that it does not jump to the pointer:
                // gripped at y = 540 with the knob at 532, grab is 8, and moving to 292 puts the
                // knob at 284.
                grab = y - knobY;
                dragging = true;
            }
            if (pressed & InputMouseLeft) {
                for (const BackLogHotSpot& h : layout.hotSpots) {
                    // Hot spots scrolled out of view are skipped, since their boxes would
                    // otherwise be tested at positions off the visible text.
                    if (HotSpotVisible(h) && Inside(HotSpotRect(h), x, y)) {
                        PlayBgmOrVoice(3, h.voice, 0);
                        break;
                    }
                }
            }
            const int wheel = WheelMoved();
            if ((repeat & InputUp) || (leftRepeat && Inside(UpArrow, x, y)) || wheel > 0)
                redraw |= Scroll(-1);
            if ((repeat & InputDown) || (leftRepeat && Inside(DownArrow, x, y)) || wheel < 0)
                redraw |= Scroll(1);
            if (pressed & (InputMouseRight | InputCancel))
                return;
        }
    }
};

// Stops the voice channel after the nodes went, on every exit.
struct VoiceStop {
    VoiceStop() = default;
    ~VoiceStop() { StopChannel(3); }
    VoiceStop(const VoiceStop&) = delete;
    VoiceStop& operator=(const VoiceStop&) = delete;
};

} // namespace

void BackLog() {
    const BackLogLayout layout = LayoutBackLog(State().BackLogList);
    {
        // Declared before screen so that it is destroyed after it. layout is declared outside the
        // block because screen keeps a reference to it.
        VoiceStop voice;
        BackLogScreen screen(layout);
        screen.Build();
        screen.Run();
    }
    // Runs one more frame after the screen's objects are destroyed and before the caller
    // continues.
    Frame();
}

} // namespace Game
