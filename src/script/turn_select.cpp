/*
 * Carries out the turn-select command: the screen goes black, a turn card fades in and out, and
 * the player picks a panel whose result is the key for the script's branch table. Script variables
 * decide which panels appear. The screens run their own frames, and HeldNode removes their nodes
 * even when an exception leaves a frame, so pictures are declared ahead of the nodes that use
 * them.
 */
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>

#include "dxdraw/sprite.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/text_layer.hpp"
#include "platform/text.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "script/play_commands.hpp"
#include "script/play_scene.hpp"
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

// PanelSet picks entries by position, so the order must stay. A wide panel covers the area of the
// two it replaces: AB spans 36 to 392, as A and B do with their gap.
const Panel Panels[] = {
    {"select/SEL_A_0", "select/SEL_A_1", 36, 197, {36, 197, 206, 497}, 1, "A"},
    {"select/SEL_B_0", "select/SEL_B_1", 222, 197, {222, 197, 392, 497}, 2, "B"},
    {"select/SEL_C_0", "select/SEL_C_1", 408, 197, {408, 197, 578, 497}, 3, "C"},
    {"select/SEL_D_0", "select/SEL_D_1", 594, 197, {594, 197, 764, 497}, 4, "D"},
    {"select/SEL_AB_0", "select/SEL_AB_1", 36, 197, {36, 197, 392, 497}, 5, "AB"},
    {"select/SEL_CD_0", "select/SEL_CD_1", 408, 197, {408, 197, 764, 497}, 6, "CD"},
};

} // namespace

// Each side is one wide panel or two narrow ones, left side first. Neither flag gives A B C D,
// left alone gives AB C D, and both give AB CD. Four is the most, which is also the size of the
// panels array in StoryNodes.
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

// The number is padded to two places: turn 0 gives \" 1\" and turn 9 gives \"10\". Widening before
// the addition keeps the largest int from overflowing.
std::string TurnLabel(int turn) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%2" PRId64, static_cast<int64_t>(turn) + 1);
    return plat::Sjis(u8"ターン") + digits;
}

// The three kana take 6 bytes in CP932, so with two digits the label has 8 bytes and is 128 wide,
// from 336 to 464. A third digit widens it to 144, from 328 to 472.
HitRect TurnLabelCanvas(const std::string& label) {
    int w = 16 * static_cast<int>(label.size());
    return {(800 - w) / 2, 284, (800 - w) / 2 + w, 284 + 32};
}

namespace story {

namespace {

constexpr uint32_t CardMode = MakeMode(OpAlpha, 0, SelectSourceFlag);

Surface* LoadSelectPicture(const char* name) { return LoadPicture(State().ScriptArchive, name, 0, 0); }

// The turn card and its label fade in, wait, fade out and wait; both go on
// every exit.
void TurnCard() {
    SurfaceRef picture(LoadSelectPicture("turnbg"));
    HeldNode<SpriteNode> card(AboveThePlay(), NodePtr<SpriteNode>(new SpriteNode(picture.get(), nullptr, CardMode)),
                              &Nodes().card);
    SetLevel(card.get(), 0);
    // Sized, placed and faded with the card, and left blank. Showing the
    // label is one line: label->Print(0, 0xFFFFFF, 0, text.c_str(), nullptr, nullptr).
    std::string text = TurnLabel(TextScript::ValueOf("TURN", 0));
    HitRect at = TurnLabelCanvas(text);
    HeldNode<TextLayer> label(AboveThePlay(), NodePtr<TextLayer>(new TextLayer(at.right - at.left, 32)),
                              &Nodes().turnLabel);
    label->Clear(0x000000);
    label->SetPosition(static_cast<float>(at.left), static_cast<float>(at.top));
    label->Params().mode = CardMode;
    SetLevel(label.get(), 0);

    Publish("wait", "turncard");
    // Card and label change level together before the frame is drawn, so they never fade apart.
    auto level = [&](int v) {
        SetLevel(card.get(), v);
        SetLevel(label.get(), v);
        Frame();
    };
    // 255 is 17 steps of 15, so each fade draws 18 frames and includes both end levels.
    for (int v = 0; v <= 255; v += 15)
        level(v);
    WaitInputFor(2000, WaitOnClick | WaitOnSkip);
    for (int v = 255; v >= 0; v -= 15)
        level(v);
    WaitInputFor(500, WaitOnClick | WaitOnSkip);
}

// On every exit of the panel screen: the play's picture comes back black.
struct BlackPictureOnExit {
    BlackPictureOnExit() = default;
    // Ssl leaves the select background in the shown picture and its sprite hidden. The picture is
    // blackened before the sprite is shown, so that background does not appear once the panels are
    // gone. Either pointer may be null.
    ~BlackPictureOnExit() {
        GameState& g = State();
        if (g.ShownPicture)
            g.ShownPicture->Fill(nullptr, 0x000000, 255);
        if (SpriteNode* s = g.PictureSprite) {
            s->Show();
            s->AddChangeBits(ChangeContent);
        }
    }
    BlackPictureOnExit(const BlackPictureOnExit&) = delete;
    BlackPictureOnExit& operator=(const BlackPictureOnExit&) = delete;
};

int ChoosePanel() {
    // Declared first so that it runs last, after the panel and background nodes have been
    // destroyed.
    BlackPictureOnExit black;
    SurfaceRef background(LoadSelectPicture("select/selbg"));
    HeldNode<SpriteNode> selection(AboveThePlay(), NodePtr<SpriteNode>(new SpriteNode(background.get(), nullptr, 0)),
                                   &Nodes().selection);
    selection->AddChangeBits(ChangeContent);

    // One nonzero variable of a pair is enough: A010 alone set gives the panels AB, C and D.
    bool left = TextScript::ValueOf("A010", 0) != 0 || TextScript::ValueOf("B010", 0) != 0;
    bool right = TextScript::ValueOf("C010", 0) != 0 || TextScript::ValueOf("D010", 0) != 0;
    std::vector<const Panel*> set = PanelSet(left, right);
    std::vector<HitRect> hits;
    std::string names;
    // Pictures first: the sprites borrow them and go before them.
    std::vector<std::unique_ptr<SurfaceRef>> pictures;
    std::vector<std::unique_ptr<HeldNode<SpriteNode>>> sprites;
    for (const Panel* p : set) {
        // Two pictures per panel, so panel i has its normal one at 2 * i and its hovered one at 2
        // * i + 1. The sprite setup and the hover callback rely on this.
        pictures.push_back(std::make_unique<SurfaceRef>(LoadSelectPicture(p->normal)));
        pictures.push_back(std::make_unique<SurfaceRef>(LoadSelectPicture(p->hovered)));
        hits.push_back(p->hit);
        names += std::string(names.empty() ? "" : " ") + p->name;
    }
    for (size_t i = 0; i < set.size(); ++i) {
        sprites.push_back(std::make_unique<HeldNode<SpriteNode>>(
            AboveThePlay(), NodePtr<SpriteNode>(new SpriteNode(pictures[2 * i]->get(), nullptr, 0)),
            &Nodes().panels[i]));
        (*sprites.back())->SetPosition(static_cast<float>(set[i]->x), static_cast<float>(set[i]->y));
        (*sprites.back())->AddChangeBits(ChangeContent);
    }
    Publish("wait", "panels " + names);
    // The returned index is used on set unchecked, so it has to be a real rectangle, not -1. It is
    // a position on the screen, not the key: with AB C D up, index 0 gives key 5.
    int i = ChooseRect(hits.data(), static_cast<int>(set.size()), [&](int from, int to) {
        if (from != -1)
            (*sprites[static_cast<size_t>(from)])->SetSurface(pictures[2 * static_cast<size_t>(from)]->get());
        if (to != -1)
            (*sprites[static_cast<size_t>(to)])->SetSurface(pictures[2 * static_cast<size_t>(to) + 1]->get());
    });
    sprites.clear();
    Trace("turnselect set=%s key=%d", names.c_str(), set[static_cast<size_t>(i)]->result);
    return set[static_cast<size_t>(i)]->result;
}

} // namespace

Command* Ssl(Command& c) {
    GameState& g = State();
    ChoiceMenu(true);
    EndSkipOrAuto();
    ShowWindow(false);
    g.TextOnPage = 0;
    FadeToBlack();
    {
        // The background goes into the hidden shown picture.
        SurfaceRef background(LoadSelectPicture("select/selbg"));
        if (g.ShownPicture)
            g.ShownPicture->Blt(0, 0, background.get(), nullptr, nullptr, nullptr);
        if (g.PictureSprite)
            g.PictureSprite->Hide();
    }
    TurnCard();
    int key = ChoosePanel();
    ChoiceMenu(false);
    // A pending debug jump takes precedence over the chosen branch. It is looked at after the menu
    // items are off again, so both ways out leave them off.
    if (Command* jump = PendingDebugJump(c))
        return jump;
    return c.OwnerScript()->JumpByBranchTable(key);
}

} // namespace story
} // namespace Game
