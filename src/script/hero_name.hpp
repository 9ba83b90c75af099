// Dialog 116, "主人公名変更": the hero's family name (name tag #1) and given
// name (#2) of the system data, each typed up to 8 CP932 bytes.
#pragma once

#include <string>

#include "platform/dialog.hpp"

namespace Game {

struct SystemData;

enum HeroNameControl : int {
    HeroNameDialogId = 116,
    FirstNameEntry = 1061, // the family name
    LastNameEntry = 1062,  // the given name
    HeroNameOk = 1,
    HeroNameCancel = 2,
};

inline constexpr size_t HeroNameTypedBytes = 8;

class HeroNameDialogModel : public plat::DialogModel {
public:
    // Shows the names of system (set past the typing limit); OK writes
    // both back into it.
    HeroNameDialogModel(plat::DialogView& view, SystemData& system);

    bool Done() const override { return done_; }
    void Handle(const plat::DialogEvent& event) override;
    // 1 after OK, -1 after Cancel or a close.
    int Result() const { return result_; }

private:
    struct Field {
        int id;
        std::string original; // the bytes the data held
        std::string shown;    // what the view gave back for them
    };
    // The field's bytes: the original ones while the view still shows what
    // it was given, so a name the toolkit cannot hold exactly survives.
    std::string Current(const Field& field) const;
    void OnOk();

    plat::DialogView& view_;
    SystemData& system_;
    Field first_;
    Field last_;
    bool done_ = false;
    int result_ = -1;
};

int RunHeroNameDialog(plat::DialogView& view, SystemData& system);

// Dialog 116 over the game's system data, modal on the game window; the
// names reach "save00.dat" when the play ends.
void OpenHeroNameDialog();

} // namespace Game
