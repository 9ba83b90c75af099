/*
 * Lets the player edit the two hero names and writes them to the system data only on OK. The
 * constructor fills the view, Handle turns events into a result, and RunDialog drives the two.
 */
#include "script/hero_name.hpp"

#include "platform/text.hpp"
#include "script/game_state.hpp"

namespace Game {

HeroNameDialogModel::HeroNameDialogModel(plat::DialogView& view, SystemData& system)
    : view_(view), system_(system), first_{FirstNameEntry, std::string(HeroNameText(system.heroFirst)), {}},
      last_{LastNameEntry, std::string(HeroNameText(system.heroLast)), {}} {
    view_.SetCaption(plat::SjisView(u8"主人公名変更"));
    for (Field* f : {&first_, &last_}) {
        view_.SetByteLimit(f->id, HeroNameTypedBytes);
        view_.SetText(f->id, f->original);
        // The text is read back because the view may return something other than what it was
        // given; Current compares against this copy.
        f->shown = view_.Text(f->id);
    }
    view_.Focus(FirstNameEntry);
}

std::string HeroNameDialogModel::Current(const Field& field) const {
    std::string now = view_.Text(field.id);
    // An untouched entry yields the original bytes, so pressing OK without typing does not shorten
    // a name longer than the 8-byte limit.
    return now == field.shown ? field.original : now;
}

void HeroNameDialogModel::Handle(const plat::DialogEvent& e) {
    using K = plat::DialogEventKind;
    if (e.kind == K::Closed || (e.kind == K::Click && e.id == HeroNameCancel)) {
        done_ = true;
        result_ = -1;
    } else if ((e.kind == K::Click && e.id == HeroNameOk) || e.kind == K::EntryActivated) {
        OnOk();
    }
}

void HeroNameDialogModel::OnOk() {
    const std::string first = Current(first_);
    const std::string last = Current(last_);
    // Both names are checked before either is stored, so the pair changes together or not at all.
    if (first.empty() || last.empty())
        return; // the dialog stays, the names as they were
    StoreHeroName(system_.heroFirst, first);
    StoreHeroName(system_.heroLast, last);
    done_ = true;
    result_ = 1;
}

int RunHeroNameDialog(plat::DialogView& view, SystemData& system) {
    HeroNameDialogModel model(view, system);
    plat::RunDialog(model, view);
    return model.Result();
}

void OpenHeroNameDialog() {
    std::unique_ptr<plat::DialogView> view = plat::CreateDialogView(HeroNameDialogId);
    RunHeroNameDialog(*view, State().System);
}

} // namespace Game
