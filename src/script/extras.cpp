/*
 * Shows the CG album and the scene replay, two mouse-driven screens that share one class and
 * differ only in an EntryScreenKind. Running a screen reads its entries from the configuration,
 * loads the pictures, builds the sprites and then polls the mouse frame by frame. A click on an
 * unlocked entry calls the kind's action, which hides the screen, replays a scene or leafs through
 * pictures, and then shows the screen again with its locks freshly read. The back button or a
 * right click ends the loop, while an exception from an action leaves through the destructors.
 */
#include "script/extras.hpp"

#include <cctype>
#include <climits>
#include <functional>
#include <memory>

#include "archive/archive_loader.hpp"
#include "archive/defelem.hpp"
#include "archive/defparse.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/transform.hpp"
#include "platform/menu_model.hpp"
#include "platform/text.hpp"
#include "script/game_script.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "script/play_services.hpp"
#include "script/screen_nodes.hpp"
#include "script/sound_commands.hpp"
#include "script/trace.hpp"
#include "shell/exception.hpp"
#include "shell/input.hpp"
#include "shell/window.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/script_error.hpp"

namespace Game {

std::vector<std::string> SplitCommaList(const char* text) {
    std::vector<std::string> pieces;
    std::string piece;
    // A null text counts as empty. Going byte by byte cannot cut a CP932 character in two, because
    // its second byte is 0x40 or higher and the comma is 0x2C.
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == ',') {
            pieces.push_back(std::move(piece));
            // A moved-from string has no guaranteed content, so it is cleared before the next
            // piece is gathered.
            piece.clear();
        } else {
            piece += *p;
        }
    }
    // The piece after the last comma has no comma to end it and is added here, so n commas give n
    // + 1 pieces.
    pieces.push_back(std::move(piece));
    return pieces;
}

// Rows are 112 apart whatever the entry height is: entry 2 starts at y = 224.
ImagePart EntryNormalPart(int i, const EntryScreenData& d) { return SheetPart(0, 112 * i, d.width, d.height); }
ImagePart EntryHoverPart(int i, const EntryScreenData& d) { return SheetPart(144, 112 * i, d.width, d.height); }
// The locked image sits in the row after the last entry, at y = 560 for five entries, so a change
// in the number of entries moves the place where it is read.
ImagePart EntryLockedPart(const EntryScreenData& d) {
    return SheetPart(0, 112 * static_cast<int>(d.entries.size()), d.width, d.height);
}

std::vector<Rect> EntryHitList(const EntryScreenData& d) {
    // This is the 48 x 48 back button at BackX, BackY written out as edges (721 + 48 = 769, 536 +
    // 48 = 584); moving the button means changing both places.
    std::vector<Rect> rects{{721, 536, 769, 584}};
    for (const ScreenEntry& e : d.entries)
        rects.push_back({e.x, e.y, e.x + d.width, e.y + d.height});
    return rects;
}

namespace {

Surface* LoadScreenPicture(const char* name) { return LoadPicture(State().ScriptArchive, name, 0, 0); }

constexpr int BackX = 721;
constexpr int BackY = 536;

class EntryScreen;

// What makes the album and the replay differ.
struct EntryScreenKind {
    // Besides choosing the entries to read, this text labels the trace lines and the published
    // wait states.
    const char* element;
    const char* pagePicture;
    const char* sheetPicture;
    const char* music;
    bool backFromOwnCopy; // the back button from a second load of the page
    // Called at each Evaluate, so changes to the list are picked up. It returns a reference, so
    // the list has to outlive the call.
    std::function<const std::vector<std::string>&()> unlockNames;
    // Runs the chosen entry; the screen is shown and evaluated again by it.
    std::function<void(EntryScreen&, int entry)> action;
};

// One object serves one Run: Build appends to the sprite lists without clearing them. Item numbers
// follow the hit list, so 0 is the back button and entry i is item i + 1.
class EntryScreen {
public:
    explicit EntryScreen(const EntryScreenKind& kind) : kind_(kind) {}

    void Run() {
        tree_ = ReadConfigXml();
        data_ = ReadConfigScreen(tree_.get(), kind_.element);
        PlayBgmOrVoice(0, kind_.music, 0);
        page_.reset(LoadScreenPicture(kind_.pagePicture));
        sheet_.reset(LoadScreenPicture(kind_.sheetPicture));
        // ReloadPictures replaces the page but not this copy, so a back button drawn from it needs
        // no new surface.
        if (kind_.backFromOwnCopy)
            back_.reset(LoadScreenPicture(kind_.pagePicture));
        Build();
        Loop();
    }

    void SetShown(bool shown) {
        for (SpriteNode* s : sprites_)
            shown ? s->Show() : s->Hide();
    }

    // The locks read again; every entry back to its normal or locked image.
    void Evaluate() {
        const std::vector<std::string>& names = kind_.unlockNames();
        unlocked_.assign(data_.entries.size(), false);
        for (size_t i = 0; i < data_.entries.size(); ++i) {
            // The lock is stored before SetItem, which reads it to choose the image.
            unlocked_[i] = IsUnlocked(data_.entries[i], names);
            SetItem(static_cast<int>(i) + 1, false);
        }
        SetItem(0, false);
        // The images have just lost their hover state, so the tracker forgets its item as well and
        // the two start level.
        tracker_.Reset();
        Trace("%s locks=%s", kind_.element, LockText().c_str());
    }

    // The page picture and the sheet loaded again (the album after a
    // viewing).
    void ReloadPictures() {
        Surface* page = LoadScreenPicture(kind_.pagePicture);
        Surface* sheet;
        // Both pictures are loaded before anything is changed. If the sheet fails, the new page is
        // released and the screen keeps its old pictures.
        try {
            sheet = LoadScreenPicture(kind_.sheetPicture);
        } catch (...) {
            ReleasePicture(page);
            throw;
        }
        // The sprites move to the new surfaces first; only then do the resets below drop the old
        // ones that the sprites were borrowing.
        pageSprite_->SetSurface(page);
        if (!kind_.backFromOwnCopy)
            backSprite_->SetSurface(page);
        for (SpriteNode* t : thumbs_)
            t->SetSurface(sheet);
        page_.reset(page);
        sheet_.reset(sheet);
    }

    const ScreenEntry& Entry(int i) const { return data_.entries[static_cast<size_t>(i)]; }
    int EntryCount() const { return static_cast<int>(data_.entries.size()); }

private:
    // One letter per entry in order, such as "ulu" when only the middle one of three is locked,
    // and "-" when there are no entries.
    std::string LockText() const {
        std::string s;
        for (bool u : unlocked_)
            s += u ? 'u' : 'l';
        return s.empty() ? "-" : s;
    }

    void Build() {
        const int n = EntryCount();
        normal_.clear();
        hover_.clear();
        for (int i = 0; i < n; ++i) {
            normal_.push_back(EntryNormalPart(i, data_));
            hover_.push_back(EntryHoverPart(i, data_));
        }
        locked_ = EntryLockedPart(data_);
        // The button images lie below the 800 x 600 page area of the same picture, which therefore
        // has to reach at least 792 across and 656 down.
        backNormal_ = SheetPart(696, 608, 48, 48);
        backHover_ = SheetPart(744, 608, 48, 48);
        std::vector<ImagePart> sheetParts = normal_;
        sheetParts.insert(sheetParts.end(), hover_.begin(), hover_.end());
        sheetParts.push_back(locked_);
        CheckSheetParts(kind_.sheetPicture, sheet_.get(), sheetParts);
        Surface* backSheet = kind_.backFromOwnCopy ? back_.get() : page_.get();
        CheckSheetParts(kind_.pagePicture, backSheet, {SheetPart(0, 0, 800, 600), backNormal_, backHover_});

        // The page is added first, then the thumbnails and the back button that lie over it.
        pageSprite_ = nodes_.AddSprite(page_.get(), nullptr, OpCopy, 0, 0);
        sprites_.push_back(pageSprite_);
        for (int i = 0; i < n; ++i) {
            const ScreenEntry& e = Entry(i);
            thumbs_.push_back(nodes_.AddSprite(sheet_.get(), &locked_, OpCopy, e.x, e.y));
            sprites_.push_back(thumbs_.back());
        }
        backSprite_ = nodes_.AddSprite(backSheet, &backNormal_, OpCopy, BackX, BackY);
        sprites_.push_back(backSprite_);
        rects_ = EntryHitList(data_);
        // Evaluate comes last because it needs the sprites and image parts; until then each
        // thumbnail carries the locked image.
        Evaluate();
    }

    // Item 0 the back button, i + 1 entry i; a locked entry keeps its
    // locked image.
    void SetItem(int item, bool hovered) {
        // A tracker index below 0 means that the cursor is over no item, so Loop can pass previous
        // and current without testing them.
        if (item < 0 || item > EntryCount())
            return;
        if (item == 0) {
            backSprite_->SetImagePart(hovered ? &backHover_ : &backNormal_);
            return;
        }
        const size_t i = static_cast<size_t>(item - 1);
        if (!unlocked_[i])
            thumbs_[i]->SetImagePart(&locked_);
        else
            thumbs_[i]->SetImagePart(hovered ? &hover_[i] : &normal_[i]);
    }

    void Loop() {
        Publish("wait", std::string(kind_.element) + " " + LockText());
        for (;;) {
            Frame();
            int x, y;
            ScreenCursor(x, y);
            const int hit = tracker_.Update(rects_.data(), static_cast<int>(rects_.size()), x, y, nullptr);
            if (tracker_.changed) {
                SetItem(tracker_.previous, false);
                SetItem(tracker_.current, true);
            }
            const uint32_t pressed = Pressed();
            // The right button is tested first and leaves the screen wherever the cursor is, even
            // if the left one went down in the same frame.
            if (pressed & InputMouseRight)
                return;
            if (!(pressed & InputMouseLeft) || hit < 0)
                continue;
            if (hit == 0)
                return;
            const int entry = hit - 1;
            if (!unlocked_[static_cast<size_t>(entry)])
                continue;
            Trace("%s choose %d", kind_.element, entry);
            kind_.action(*this, entry);
            // The action may have changed the locks, so the wait state is published again with the
            // current ones.
            Publish("wait", std::string(kind_.element) + " " + LockText());
        }
    }

    // Held by reference: the kind has to outlive the screen, so the callers declare it first.
    const EntryScreenKind& kind_;
    std::unique_ptr<DEFELEM> tree_;
    EntryScreenData data_;
    // The pictures outlive the sprites that borrow them.
    PictureRef page_, sheet_, back_;
    // Members are destroyed in reverse order, so this has to stay below the pictures. The raw
    // sprite pointers that follow are borrowed from it.
    ScreenNodes nodes_;
    SpriteNode* pageSprite_ = nullptr;
    SpriteNode* backSprite_ = nullptr;
    std::vector<SpriteNode*> thumbs_;
    std::vector<SpriteNode*> sprites_;
    std::vector<ImagePart> normal_, hover_;
    ImagePart locked_, backNormal_, backHover_;
    std::vector<bool> unlocked_;
    std::vector<Rect> rects_;
    HoverTracker tracker_;
};

const std::vector<std::string>& NoNames() {
    // Static, because the caller receives a reference that must remain valid after the return.
    static const std::vector<std::string> none;
    return none;
}

// The page break before a scene's label. A missing label, or one without
// a page break before it, is the runtime error of the running script.
TextScript::Command* SceneStart(GameScript& script, const std::string& label) {
    try {
        if (TextScript::Command* target = script.FindLabel(label))
            return target;
        TextScript::ScriptError2 e;
        // Thrown to be caught just below, so a missing label is reported in the same way as a
        // ScriptError2 coming out of FindLabel. No return follows the handlers, so they count on
        // RaiseException not coming back.
        throw TextScript::FormatScriptError2(e, 0, "%s[%s]", plat::Sjis(u8"ラベルが見つかりません。").c_str(),
                                             label.c_str());
    } catch (const TextScript::ScriptError& e) {
        const std::string text = TextScript::ScriptErrorText(e.code);
        DebugPrintf("%s(%d): Runtime Error: %s\n", script.FileName().c_str(), e.line, text.c_str());
        RaiseException("script/scr_gui", e.line, ErrorExit, "%s", text.c_str());
    } catch (const TextScript::ScriptError2& e) {
        DebugPrintf("%s(%d): Runtime Error: %s\n", script.FileName().c_str(), e.line, e.text);
        RaiseException("script/scr_gui", e.line, ErrorExit, "%s", e.text);
    }
}

// ReplayMode and the relabelled menu item for one replayed scene, undone
// on every exit.
class ReplayScope {
public:
    ReplayScope() {
        EnableMenu(CmdBackToTitle, true);
        EnableMenu(CmdLoad, true);
        if (plat::MenuModel* menu = GameMenu()) {
            savedLabel_ = menu->GetLabel(CmdBackToTitle);
            // The destructor puts the old label back only if this change succeeded.
            relabelled_ = menu->SetLabel(CmdBackToTitle, plat::Sjis(u8"再生メニューに戻る(&X)"));
        }
        State().ReplayMode = 1;
        TextScript::Engine().replayMode = 1;
    }
    ~ReplayScope() {
        State().ReplayMode = 0;
        TextScript::Engine().replayMode = 0;
        if (relabelled_)
            if (plat::MenuModel* menu = GameMenu())
                menu->SetLabel(CmdBackToTitle, savedLabel_);
    }
    // A copy would end the replay mode in its own destructor while the scene is still running.
    ReplayScope(const ReplayScope&) = delete;
    ReplayScope& operator=(const ReplayScope&) = delete;

private:
    std::string savedLabel_;
    bool relabelled_ = false;
};

void ReplayScene(EntryScreen& screen, int entry) {
    GameScript* script = State().RunningGameScript;
    if (!script) {
        DebugPrintf("replay: no running script; nothing to replay\n");
        return;
    }
    screen.SetShown(false);
    // The label is looked up before ReplayScope begins, so a failure here leaves the menu and the
    // replay flags untouched.
    TextScript::Command* start = SceneStart(*script, screen.Entry(entry).flag);
    int result;
    {
        ReplayScope scope;
        for (StateBlock& b : State().StateBlocks)
            b.kind = 0;
        Trace("replay %s page=%d", screen.Entry(entry).flag.c_str(), start->page);
        result = script->Run(start->page);
    }
    // The scope has already closed, so the menu label and the replay flags are restored before the
    // request travels on. The screen stays hidden in this case.
    if (result >= 2)
        throw ScriptException{LoadRequest};
    screen.SetShown(true);
    PlayBgmOrVoice(0, "BGM01", 0);
    // The scene may have added flags through Sfs, so entries can be unlocked on return.
    screen.Evaluate();
}

constexpr int PictureCodeBytes = 7;

void ViewPictureSet(EntryScreen& screen, int entry) {
    screen.SetShown(false);
    std::vector<std::string> codes;
    for (const std::string& piece : SplitCommaList(screen.Entry(entry).text.c_str())) {
        // Empty pieces, as in "a,,b", are dropped here too; longer ones are cut to seven bytes.
        if (piece.size() < static_cast<size_t>(PictureCodeBytes)) {
            DebugPrintf("album: the code \"%s\" is shorter than %d bytes; skipped\n", piece.c_str(),
                        PictureCodeBytes);
            continue;
        }
        codes.push_back(piece.substr(0, PictureCodeBytes));
    }
    // A left click goes on to the next code and wraps round, 0, 1, 2, 0 for three codes, until a
    // right click ends it. The test for an empty list also keeps the remainder from dividing by
    // zero.
    for (size_t k = 0; !codes.empty(); k = (k + 1) % codes.size())
        if (ShowLayeredPicture(codes[k].c_str()) == 0)
            break;
    screen.SetShown(true);
    screen.ReloadPictures();
    screen.Evaluate();
}

} // namespace

int ShowLayeredPicture(const char* code) {
    // Declared before the nodes below, so the sprite is gone before the picture it borrows.
    SurfaceRef picture(CreatePlayPicture());
    BltParams params;
    params.mode = 0x10000;
    for (const PicturePart& part : LayeredPictureParts(code ? code : "")) {
        // Each layer is released at the end of its pass, so one is held at a time. The order of
        // the parts is the order of drawing, with later ones on top.
        PictureRef layer(LoadPicture(State().ScriptArchive, part.name.c_str(), 0, 1));
        picture->Blt(0, 0, layer.get(), nullptr, nullptr, &params);
    }
    ScreenNodes nodes;
    nodes.AddSprite(picture.get(), nullptr, OpCopy, 0, 0);
    Trace("album show %s", code ? code : "");
    Publish("wait", std::string("album ") + (code ? code : ""));
    for (;;) {
        Frame();
        const uint32_t pressed = Pressed();
        // Here the left button is tested first, so pressing both in one frame counts as going on.
        if (pressed & InputMouseLeft)
            return 1;
        if (pressed & InputMouseRight)
            return 0;
    }
}

void SceneReplay() {
    const EntryScreenKind kind{
        "sceneplay", "title/s_p1", "title/s_thumb1", "BGM01", false,
        []() -> const std::vector<std::string>& {
            // The running script is looked up at every call; without one, the empty list stands in
            // for its flags.
            GameScript* script = State().RunningGameScript;
            return script ? script->SceneFlagList : NoNames();
        },
        ReplayScene};
    EntryScreen screen(kind);
    screen.Run();
}

void CgAlbum() {
    // The album asks for its own copy of the page for the back button, because each viewing ends
    // in ReloadPictures.
    const EntryScreenKind kind{
        "cgalbum", "title/cg_p1", "title/cg_thumb1", "BGM02", true,
        []() -> const std::vector<std::string>& { return State().SeenPictureList; }, ViewPictureSet};
    EntryScreen screen(kind);
    screen.Run();
}

} // namespace Game
