// Helpers the story commands share.
#pragma once

#include <cstdint>
#include <string>

#include "dxdraw/node.hpp"
#include "script/story_commands.hpp"

namespace TextScript {
class Command;
}

namespace Game::story {

// A story screen's node under parent (null: free-standing), recorded in
// *slot while it lives; destroyed on every exit. No frame runs here.
template <class T>
class HeldNode {
public:
    HeldNode(NodeGroup* parent, NodePtr<T> node, T** slot = nullptr) : node_(node.release()), slot_(slot) {
        if (parent)
            parent->AddChild(node_);
        if (slot_)
            *slot_ = node_;
    }
    ~HeldNode() {
        if (slot_)
            *slot_ = nullptr;
        node_->Destroy();
    }
    HeldNode(const HeldNode&) = delete;
    HeldNode& operator=(const HeldNode&) = delete;

    T* get() const { return node_; }
    T* operator->() const { return node_; }

private:
    T* node_;
    T** slot_;
};

// Where the screens above the play hang: the MainScreen, or the play's top
// layer when the scene stands alone.
NodeGroup* AboveThePlay();
// The play's message window shown or hidden at once (no animation).
void ShowWindow(bool shown);
// A sprite's blit level, marked changed.
void SetLevel(SpriteNode* node, int level);

void CursorAt(int& x, int& y);
// With TextSkip2 on: ends skip mode, or else auto mode, and its button
// goes back to its normal level.
void EndSkipOrAuto();
// Menu items 40013 and 40010 (not in a replay) on, or both off.
void ChoiceMenu(bool on);
// The hover and click loop of SEL and SSL: one frame a step, changed(from,
// to) when the rectangle under the pointer changes (-1 none); returns the
// rectangle a left click chose.
int ChooseRect(const HitRect* rects, int n, void (*changed)(void* ctx, int from, int to), void* ctx);
template <class F>
int ChooseRect(const HitRect* rects, int n, F&& changed) {
    return ChooseRect(rects, n, [](void* ctx, int from, int to) { (*static_cast<F*>(ctx))(from, to); }, &changed);
}

TextScript::Command* Sel(TextScript::Command& c);
TextScript::Command* Ssl(TextScript::Command& c);
TextScript::Command* Ending(TextScript::Command& c);
TextScript::Command* Fls(TextScript::Command& c);
TextScript::Command* Sfs(TextScript::Command& c);
TextScript::Command* Tof(TextScript::Command& c);

} // namespace Game::story
