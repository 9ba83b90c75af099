#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>

#include "dxdraw/surface.hpp"
#include "platform/text.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "script/play_commands.hpp"
#include "script/play_services.hpp"
#include "script/story_commands.hpp"
#include "script/story_internal.hpp"
#include "script/trace.hpp"
#include "shell/exception.hpp"
#include "textscript/command.hpp"
#include "textscript/script.hpp"
#include "textscript/variables.hpp"

namespace Game {

using TextScript::Command;

namespace {

const Panel Panels[] = {
    {"select/SEL_A_0", "select/SEL_A_1", 36, 197, {36, 197, 206, 497}, 1, "A"},
    {"select/SEL_B_0", "select/SEL_B_1", 222, 197, {222, 197, 392, 497}, 2, "B"},
    {"select/SEL_C_0", "select/SEL_C_1", 408, 197, {408, 197, 578, 497}, 3, "C"},
    {"select/SEL_D_0", "select/SEL_D_1", 594, 197, {594, 197, 764, 497}, 4, "D"},
    {"select/SEL_AB_0", "select/SEL_AB_1", 36, 197, {36, 197, 392, 497}, 5, "AB"},
    {"select/SEL_CD_0", "select/SEL_CD_1", 408, 197, {408, 197, 764, 497}, 6, "CD"},
};

} // namespace

std::vector<const Panel*> PanelSet(bool left, bool right) {
    std::vector<const Panel*> set;
    if (left) {
        set.push_back(&Panels[4]);
    } else {
        set.push_back(&Panels[0]);
        set.push_back(&Panels[1]);
    }
    if (right) {
        set.push_back(&Panels[5]);
    } else {
        set.push_back(&Panels[2]);
        set.push_back(&Panels[3]);
    }
    return set;
}

std::string TurnLabel(int turn) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%2" PRId64, static_cast<int64_t>(turn) + 1);
    return plat::Sjis(u8"ターン") + digits;
}

HitRect TurnLabelCanvas(const std::string& label) {
    int w = 16 * static_cast<int>(label.size());
    return {(800 - w) / 2, 284, (800 - w) / 2 + w, 284 + 32};
}

namespace story {

namespace {

Surface* LoadSelectPicture(const char* name) { return LoadPicture(State().ScriptArchive, name, 0, 0); }

// The fade of the play's picture to black: BackPicture black, the pending
// bit left as it is.
void FadeToBlack() {
    for (int i = 0; i < 129; ++i)
        Frame();
    if (State().BackPicture)
        State().BackPicture->Fill(nullptr, 0x000000, 255);
    State().TransitionBits |= SlowTransition;
}

void CardLevel(int level) {
    Screen().cardLevel = level;
    Frame();
}

// The card and its label canvas, removed on every exit.
struct CardGuard {
    CardGuard() { Screen().cardShown = true; }
    ~CardGuard() {
        Screen().cardShown = false;
        Screen().cardLevel = 0;
        Screen().turnLabel.clear();
    }
    CardGuard(const CardGuard&) = delete;
    CardGuard& operator=(const CardGuard&) = delete;
};

// The selection background and the panels; the play's picture comes back
// black on every exit.
struct SelectionGuard {
    SelectionGuard() { Screen().selectionShown = true; }
    ~SelectionGuard() {
        Screen().panelSurfaces.clear();
        Screen().selectionShown = false;
        Screen().shownPicture = "black";
        if (State().ShownPicture)
            State().ShownPicture->Fill(nullptr, 0x000000, 255);
    }
    SelectionGuard(const SelectionGuard&) = delete;
    SelectionGuard& operator=(const SelectionGuard&) = delete;
};

void TurnCard() {
    SurfaceRef picture(LoadSelectPicture("turnbg"));
    CardGuard card;
    Screen().turnLabel = TurnLabel(TextScript::ValueOf("TURN", 0));
    Publish("wait", "turncard");
    for (int level = 0; level <= 255; level += 15)
        CardLevel(level);
    WaitInputFor(2000, WaitOnClick | WaitOnSkip);
    for (int level = 255; level >= 0; level -= 15)
        CardLevel(level);
    WaitInputFor(500, WaitOnClick | WaitOnSkip);
}

int ChoosePanel() {
    SurfaceRef background(LoadSelectPicture("select/selbg"));
    SelectionGuard selection;
    bool left = TextScript::ValueOf("A010", 0) != 0 || TextScript::ValueOf("B010", 0) != 0;
    bool right = TextScript::ValueOf("C010", 0) != 0 || TextScript::ValueOf("D010", 0) != 0;
    std::vector<const Panel*> set = PanelSet(left, right);
    std::vector<HitRect> hits;
    std::string names;
    std::vector<std::unique_ptr<SurfaceRef>> pictures;
    for (const Panel* p : set) {
        pictures.push_back(std::make_unique<SurfaceRef>(LoadSelectPicture(p->normal)));
        pictures.push_back(std::make_unique<SurfaceRef>(LoadSelectPicture(p->hovered)));
        Screen().panelSurfaces.push_back(p->normal);
        hits.push_back(p->hit);
        names += std::string(names.empty() ? "" : " ") + p->name;
    }
    Publish("wait", "panels " + names);
    auto& surfaces = Screen().panelSurfaces;
    int i = ChooseRect(hits.data(), static_cast<int>(set.size()), [&](int from, int to) {
        if (from != -1)
            surfaces[static_cast<size_t>(from)] = set[static_cast<size_t>(from)]->normal;
        if (to != -1)
            surfaces[static_cast<size_t>(to)] = set[static_cast<size_t>(to)]->hovered;
    });
    Trace("turnselect set=%s key=%d", names.c_str(), set[static_cast<size_t>(i)]->result);
    return set[static_cast<size_t>(i)]->result;
}

} // namespace

Command* Ssl(Command& c) {
    GameState& g = State();
    ChoiceMenu(true);
    EndSkipOrAuto();
    Screen().windowShown = false;
    g.TextOnPage = 0;
    FadeToBlack();
    {
        // The background goes into the hidden shown picture.
        SurfaceRef background(LoadSelectPicture("select/selbg"));
        if (g.ShownPicture)
            g.ShownPicture->Blt(0, 0, background.get(), nullptr, nullptr, nullptr);
    }
    TurnCard();
    int key = ChoosePanel();
    ChoiceMenu(false);
    if (Command* jump = PendingDebugJump(c))
        return jump;
    return c.OwnerScript()->JumpByBranchTable(key);
}

} // namespace story
} // namespace Game
