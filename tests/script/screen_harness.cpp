/*
 * Runs the scripted game on a headless platform so that a test can drive it and look at what was
 * drawn. The platform calls back at both ends of a frame: at the start, due test actions run; at
 * pacing, the node tree under the main screen is walked into a FrameRecord. Hooks record picture
 * loads, releases and printed text with the current frame number. Much of the state touched is
 * global, so the constructor resets it before building anything and the destructor unhooks, tears
 * down and resets it again; two harnesses must not overlap.
 */
#include "screen_harness.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "blend/blend.hpp"
#include "dxdraw/scene_services.hpp"
#include "dxdraw/screen.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/text_layer.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "platform/input_recorder.hpp"
#include "platform/menu_model.hpp"
#include "script/game_state.hpp"
#include "script/play_services.hpp"
#include "script/shell_bindings.hpp"
#include "shell/act.hpp"
#include "shell/exception.hpp"
#include "shell/globals.hpp"
#include "shell/input.hpp"
#include "shell/settings.hpp"
#include "shell/window.hpp"
#include "support/test_support.hpp"
#include "textscript/engine_state.hpp"

namespace screentest {

class ScreenHarness::HarnessPlatform : public plat::HeadlessPlatform {
public:
    explicit HarnessPlatform(ScreenHarness* owner) : owner_(owner) {}
    uint64_t BeginFrame() override {
        const uint64_t n = HeadlessPlatform::BeginFrame();
        // May throw once the frame budget is spent, in which case the exception passes through
        // here into the game loop.
        owner_->BeginFrame(static_cast<int>(n));
        return n;
    }
    void PaceFrame() override {
        HeadlessPlatform::PaceFrame();
        // Uses the number stored by the harness's BeginFrame, so a record carries the same frame
        // number as the actions that led to it.
        owner_->EndFrame(owner_->frame_);
    }

private:
    ScreenHarness* owner_;
};

namespace {

std::string ClassName(const Node& node) {
    const char* mangled = typeid(node).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // A failed demangle falls back to the raw name. The buffer comes from malloc, hence free,
    // which also accepts null.
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Visits a parent before its children, in sibling order. Hidden and non-drawable nodes still count
// towards nodeCount. A shown sprite inside a hidden group gets shown = true but visible = false,
// because visibility is passed down.
void Walk(Node* node, bool parentVisible, FrameRecord& out) {
    ++out.nodeCount;
    const bool visible = parentVisible && node->IsShown();
    if (auto* d = dynamic_cast<DrawableNode*>(node)) {
        DrawnNode n;
        n.kind = ClassName(*node);
        // The cast drops the fraction towards zero: 10.9 becomes 10 and -0.5 becomes 0.
        n.x = static_cast<int>(d->Position()[0]);
        n.y = static_cast<int>(d->Position()[1]);
        n.shown = node->IsShown();
        n.visible = visible;
        if (auto* s = dynamic_cast<SpriteNode*>(node)) {
            n.width = s->Part().width;
            n.height = s->Part().height;
            n.source = s->Part().source;
            n.mode = s->Params().mode;
            n.level = s->Params().level;
            n.surface = s->GetSurface();
        }
        out.drawables.push_back(n);
    }
    // Tested apart from the drawable case, so a node that is both is recorded and also descended
    // into.
    if (auto* g = dynamic_cast<NodeGroup*>(node))
        for (Node* c = g->FirstChild(); c; c = c->NextSibling())
            Walk(c, visible, out);
}

} // namespace

// The kind must equal the class name without its namespace, as ClassName cuts it.
std::vector<DrawnNode> FrameRecord::Visible(const std::string& kind) const {
    std::vector<DrawnNode> out;
    for (const DrawnNode& n : drawables)
        if (n.visible && n.kind == kind)
            out.push_back(n);
    return out;
}

ScreenHarness::ScreenHarness() {
    platform_ = new HarnessPlatform(this);
    // Ownership moves to the scoped holder; platform_ stays as a plain pointer, valid until
    // scopedPlatform_ is reset.
    scopedPlatform_ = std::make_unique<plat::ScopedPlatform>(std::unique_ptr<plat::Platform>(platform_));
    g_Settings.Reset();
    g_Act.Reset();
    g_Shell.Reset();
    g_Input.Reset();
    Scene().Reset();
    TextGlobal().Reset();
    TextScript::ResetEngineStateForTest();
    Game::State().Reset();
    plat::Dialogs().Reset();
    ResetRandom();

    AllocMatrixStack(128);
    InitBlitter();
    InitACTRoots();

    shellServices_ = std::make_unique<ScopedServices>(GameServices());
    window_ = std::make_unique<GameWindow>();
    window_->accelerators = plat::Accelerators::Table128();
    window_->menu = plat::MenuModel::Menu110();
    window_->menu.RemovePopup(2);
    window_->hasMenu = true;
    window_->Create("nuberaki", &window_->menu, &window_->accelerators);
    scene_ = Services().CreateScene();
    scene_->SetFrameSkip(0, 0);
    g_Shell.Scene = scene_.get();
    window_->screen = scene_.get();
    screen_ = SceneMainScreen(scene_.get());

    // Static storage keeps the table alive after the constructor, since the settings hold only a
    // pointer to it.
    static constexpr InputKeyPair ExtraKeys[] = {{0x39, InputCancel}, {0x0E, InputBackSpace}, {0, 0}};
    InputSettings input;
    InitInputSettings(&input);
    input.extraKeys = ExtraKeys;
    input.width = ScreenWidth;
    input.height = ScreenHeight;
    input.repeatDelay = 15;
    InitInput(&input);

    Game::PlayServices play = Game::DefaultPlayServices();
    play.PublishState = [this](const std::string& key, const std::string& value) { published_[key] = value; };
    playServices_ = std::make_unique<Game::ScopedPlayServices>(std::move(play));
    soundGuard_ = std::make_unique<Game::ScopedSound>(&sound);

    Game::GameState& g = Game::State();
    g.MainScreen = screen_;
    g.Trace = true;
    // Remembers the name by surface, because the release hook receives only the pointer.
    g.PictureLoaded = [this](const char* name, Surface* s) {
        pictures_.push_back({"load", name, frame_});
        held_[s] = name;
    };
    g.PictureReleased = [this](Surface* s) {
        auto it = held_.find(s);
        // A surface with no recorded load is logged as "?". The name is copied before the entry is
        // erased.
        pictures_.push_back({"release", it == held_.end() ? "?" : it->second, frame_});
        if (it != held_.end())
            held_.erase(it);
    };
    TextGlobal().hooks.printed = [this](const char* text, Point cursor, uint32_t rgb) {
        prints_.push_back({text, cursor.x, cursor.y, rgb, frame_});
    };
}

ScreenHarness::~ScreenHarness() {
    // The hooks capture this, so they are cleared before teardown can trigger them.
    TextGlobal().hooks.printed = nullptr;
    Game::State().PictureLoaded = nullptr;
    Game::State().PictureReleased = nullptr;
    Game::State().MainScreen = nullptr;
    // The shell and the window hold plain pointers to the scene, so both are cleared before it is
    // destroyed.
    g_Shell.Scene = nullptr;
    if (window_)
        window_->screen = nullptr;
    if (scene_)
        scene_->DestroyScreen();
    scene_.reset();
    FreeACTRoots();
    window_.reset();
    soundGuard_.reset();
    playServices_.reset();
    Game::State().Reset();
    TextScript::ResetEngineStateForTest();
    shellServices_.reset();
    FreeMatrixStack();
    TextGlobal().Reset();
    Scene().Reset();
    g_Shell.Reset();
    g_Input.Reset();
    g_Settings.Reset();
    plat::Dialogs().Reset();
    // Goes last because earlier steps may still use the platform; platform_ dangles from here on.
    scopedPlatform_.reset();
}

void ScreenHarness::BeginFrame(int frame) {
    frame_ = frame;
    sound.frame = frame;
    // The budget is inclusive: with a budget of 10, frame 10 runs and frame 11 throws before any
    // of its actions.
    if (frame > budget_) {
        budgetSpent_ = true;
        throw ScriptException{Abort};
    }
    auto [first, last] = actions_.equal_range(frame);
    // Due actions are copied out and erased before they run, so an action may call At itself. It
    // must name a later frame, since lookup is by exact number and this frame's has already
    // happened.
    std::vector<std::function<void()>> due;
    for (auto it = first; it != last; ++it)
        due.push_back(it->second);
    actions_.erase(first, last);
    for (auto& action : due)
        action();
    if (onFrame_)
        onFrame_(frame);
}

void ScreenHarness::EndFrame(int frame) { Record(frame); }

void ScreenHarness::Record(int frame) {
    FrameRecord r;
    r.frame = frame;
    if (screen_)
        Walk(screen_, true, r);
    frames_.push_back(std::move(r));
}

void ScreenHarness::MoveTo(int x, int y) { platform_->PointerMove(x, y); }

void ScreenHarness::Click(int x, int y) {
    platform_->PointerMove(x, y);
    platform_->PointerButton(plat::ButtonLeft, true);
    platform_->PointerButton(plat::ButtonLeft, false);
}

// Sends no move, so the click lands wherever the pointer was last put.
void ScreenHarness::RightClick() {
    platform_->PointerButton(plat::ButtonRight, true);
    platform_->PointerButton(plat::ButtonRight, false);
}

void ScreenHarness::Hold(Button button) { platform_->PointerButton(static_cast<int>(button), true); }
void ScreenHarness::Release(Button button) { platform_->PointerButton(static_cast<int>(button), false); }
void ScreenHarness::HoldKey(uint8_t dik) { platform_->KeyEvent(dik, true); }
void ScreenHarness::ReleaseKey(uint8_t dik) { platform_->KeyEvent(dik, false); }
void ScreenHarness::Wheel(int notches) { platform_->PointerWheel(notches); }

void ScreenHarness::Key(uint8_t dik) {
    platform_->KeyEvent(dik, true);
    platform_->KeyEvent(dik, false);
}

void ScreenHarness::At(int frame, std::function<void()> action) { actions_.emplace(frame, std::move(action)); }

void ScreenHarness::RequestAt(int frame, int menuRequest, int loadSlot) {
    // Captures by value, as the action runs long after this call returns. The slot is written
    // before the request that goes with it.
    At(frame, [menuRequest, loadSlot] {
        g_Shell.LoadSlot = loadSlot;
        g_Shell.MenuRequest = menuRequest;
    });
}

const FrameRecord& ScreenHarness::At(int frame) const {
    for (const FrameRecord& r : frames_)
        if (r.frame == frame)
            return r;
    // Marks the test as failed but carries on, so an empty record is returned to keep the
    // reference valid.
    ADD_FAILURE() << "frame " << frame << " was not drawn";
    static const FrameRecord none;
    return none;
}

const FrameRecord& ScreenHarness::Last() const {
    static const FrameRecord none;
    return frames_.empty() ? none : frames_.back();
}

// Walks the live tree now, so it can differ from the last recorded frame, and stores nothing.
int ScreenHarness::NodeCountNow() const {
    FrameRecord r;
    if (screen_)
        Walk(screen_, true, r);
    return r.nodeCount;
}

void ScreenHarness::UseSample(bool packed) {
    const std::string root = std::string(NB_SAMPLE_DIR) + (packed ? "-packed" : "");
    // The game state holds plain pointers to the archives, so they are cleared before reset
    // deletes the old ones.
    Game::State().ScriptArchive = nullptr;
    Game::State().SoundArchive = nullptr;
    scripts_.reset(packed ? CreateArchive((root + "/script.saf").c_str())
                          : CreateDirectoryArchive((root + "/script/data").c_str()));
    sounds_.reset(packed ? CreateArchive((root + "/sound.saf").c_str())
                         : CreateDirectoryArchive((root + "/script/sound").c_str()));
    // Only the script archive is checked; the sound archive may be null.
    EXPECT_TRUE(scripts_) << root;
    Game::State().ScriptArchive = scripts_.get();
    Game::State().SoundArchive = sounds_.get();
    Game::State().DataDirectory = root;
}

void ScreenHarness::UseScriptFiles(const std::map<std::string, std::string>& files) {
    const std::filesystem::path folder = nbtest::TempDir() / "data";
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files)
        nbtest::WriteBytes(folder / name, bytes);
    Game::State().ScriptArchive = nullptr;
    scripts_.reset(CreateDirectoryArchive(folder.string().c_str()));
    // On failure this returns at once, leaving ScriptArchive null. The sound archive is not
    // touched by this method.
    ASSERT_TRUE(scripts_);
    Game::State().ScriptArchive = scripts_.get();
}

std::vector<std::string> ScreenHarness::PictureLines() const {
    std::vector<std::string> out;
    // Gives lines such as "load title" in event order, without the frame.
    for (const PictureEvent& e : pictures_)
        out.push_back(e.what + " " + e.name);
    return out;
}

// Counts distinct surfaces: one loaded twice counts once, and its first release removes it.
int ScreenHarness::PicturesHeld() const { return static_cast<int>(held_.size()); }

std::vector<plat::HeadlessPlatform::BoxRecord> ScreenHarness::Boxes() const { return platform_->Boxes(); }

std::vector<std::string> ScreenHarness::DebugLines() const {
    std::vector<std::string> out;
    for (const std::string& l : platform_->DebugLines())
        out.push_back(plat::ToCp932Lenient(l));
    return out;
}

// Compares bytes after the CP932 conversion, so non-ASCII search text must be CP932 too. Text
// split over two lines is not found.
bool ScreenHarness::DebugHas(const std::string& part) const {
    for (const std::string& l : DebugLines())
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

plat::HeadlessPlatform& ScreenHarness::Platform() { return *platform_; }

ShellServices& ScreenHarness::Shell() { return Services(); }

} // namespace screentest
