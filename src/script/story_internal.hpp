// Helpers the story commands share.
#pragma once

#include <cstdint>
#include <string>

#include "script/story_commands.hpp"

namespace TextScript {
class Command;
}

namespace Game::story {

void CursorAt(int& x, int& y);
// With TextSkip2 on: ends skip mode, or else auto mode.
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
