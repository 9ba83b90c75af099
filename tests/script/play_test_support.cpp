/*
 * Runs the game layer on one frame counter in place of a real clock, with fakes that log calls and
 * answer from fields a test sets. The frame step advances the counter, copies it to the sound fake
 * and then calls the test's hook; input words and channel states are looked up by that count. The
 * fixture resets the global states, routes the typing waits through the game's own wait functions
 * and installs the fakes. Fields read inside the callbacks take effect at once, but the choice to
 * have frames at all is read only at installation.
 */
#include "play_test_support.hpp"

#include "dxdraw/text_layer.hpp"
#include "picture_writers.hpp"
#include "support/test_support.hpp"
#include "textscript/engine_state.hpp"

namespace gametest {

std::string SolidPng(int w, int h, uint32_t rgba) {
    picw::PngImage png;
    png.width = static_cast<uint32_t>(w);
    png.height = static_cast<uint32_t>(h);
    // Colour type 6 is RGBA, so a row takes 4 * w bytes. The shifts take the colour from the top
    // byte down: 0x00FF00FF becomes 0, 255, 0, 255, opaque green.
    png.colorType = 6;
    for (int y = 0; y < h; ++y) {
        picw::Bytes row;
        for (int x = 0; x < w; ++x)
            row.insert(row.end(), {static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16),
                                   static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba)});
        png.rows.push_back(row);
    }
    picw::Bytes bytes = picw::EncodePng(png);
    return std::string(bytes.begin(), bytes.end());
}

std::string ScriptText(const std::vector<std::u8string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        auto cp = plat::ToCp932(std::string(line.begin(), line.end()));
        // A line that cannot be converted fails the test but still adds its CRLF, so the lines
        // after it keep their numbers.
        EXPECT_TRUE(cp.has_value());
        out += cp.value_or("") + "\r\n";
    }
    return out;
}

int RecordingSound::PlayStream(Archive* archive, const char* folder, const char* path, int channel, int loop, int,
                               int attenuation, int) {
    // Logged before the result is decided, so a start that fails is in the list too. Null strings
    // are stored as empty ones.
    calls.push_back({"play", channel, path ? path : "", folder ? folder : "", archive != nullptr, loop, attenuation,
                     frame});
    if (startResult < 0)
        return -1;
    // A second start on the same channel replaces the frame, so its playing time begins anew.
    startedAt[channel] = frame;
    return channel;
}

void RecordingSound::StopStreamChannel(int channel) {
    // A stop is logged even when the channel is silent; the erase then does nothing.
    calls.push_back({"stop", channel, "", "", false, 0, 0, frame});
    startedAt.erase(channel);
}

int RecordingSound::GetStreamChannelState(int channel) {
    auto it = startedAt.find(channel);
    if (it == startedAt.end())
        return 0;
    // Started at frame 10 with playFrames 3, a channel reports 1 at frames 10, 11 and 12 and 0
    // from 13 on. The entry stays in the map after running out.
    return playFrames < 0 || frame - it->second < playFrames ? 1 : 0;
}

void RecordingSound::SetStreamChannelVolume(int channel, int attenuation) {
    calls.push_back({"volume", channel, "", "", false, 0, attenuation, frame});
}

std::vector<std::string> RecordingSound::Lines() const {
    std::vector<std::string> out;
    // The attenuation is left out, so a volume call reads just "volume 3".
    for (const Call& c : calls)
        out.push_back(c.what + " " + std::to_string(c.channel) + (c.path.empty() ? "" : " " + c.path));
    return out;
}

std::vector<std::string> RecordingSound::Plays() const {
    std::vector<std::string> out;
    for (const Call& c : calls)
        if (c.what == "play")
            out.push_back(std::to_string(c.channel) + " " + c.path);
    return out;
}

uint32_t FakeServices::PressedNow() const {
    // Needs an entry for exactly this frame: a press lasts one frame, unlike a held word.
    auto it = pressedAt.find(frame);
    return it == pressedAt.end() ? 0 : it->second;
}

uint32_t FakeServices::HeldNow() const {
    // A held word stays until the next entry.
    auto it = heldAt.upper_bound(frame);
    if (it == heldAt.begin())
        return 0;
    return std::prev(it)->second;
}

// The callbacks capture this object's address, so it must stay in place and outlive the services
// made from it.
Game::PlayServices FakeServices::Make() {
    Game::PlayServices s;
    s.TitleScreen = [this](int mode) {
        titleCalls.push_back(mode);
        return title;
    };
    s.ShowBrandLogo = [] {};
    s.LoadSystemData = [this] { ++loadSystemCalls; };
    s.SaveSystemData = [this] { ++saveSystemCalls; };
    s.LoadGame = [this](int n) { loadCalls.push_back(n); };
    s.QuickSave = [this] {
        ++quickSaves;
        return quickSaveResult;
    };
    s.FindQuickSave = [this] { return quickSlot; };
    s.CheckSave = [this](int n) {
        checkedSaves.push_back(n);
        return saveLoads;
    };
    s.BackLog = [this] { ++backLogCalls; };
    s.ConfirmBox = [this](const std::string& t) {
        confirms.push_back(t);
        return confirmAnswer;
    };
    s.ShowNotice = [this](const std::string& t, int) { notices.push_back(t); };
    s.ReadDefaultHeroName = [] {};
    // Without frames, the rows for waiting, keys and cursor are left unset.
    if (withFrames) {
        s.WaitFrame = [this] {
            // The count moves first, so that the sound fake and the hook see the new frame, and
            // input the hook sets for this frame is found by the lookups that follow.
            ++frame;
            if (sound)
                sound->frame = frame;
            if (onFrame)
                onFrame(frame);
            // Ends a wait that would never finish: with a budget of 2000, step 2001 throws.
            if (frame > frameBudget)
                throw ScriptException{Abort};
        };
        s.WaitInput = [this](uint32_t ms, int mask) -> uint32_t {
            // 16 ms a frame.
            for (uint32_t t = 0; t < ms; t += 16) {
                // Goes through the installed services, not this object's own step, so whichever
                // frame step is installed is the one that runs.
                Game::Services().WaitFrame();
                uint32_t p = PressedNow();
                // Clicks are tested before held keys and win when both are present. The whole
                // pressed word is returned, whereas WaitClick returns just the masked bits.
                if ((mask & WaitOnClick) && (p & 0xC030))
                    return p;
                uint32_t h = HeldNow();
                if ((mask & WaitOnSkip) && (h & HoldSkipKeys))
                    return h;
            }
            return 0;
        };
        s.WaitClick = [this]() -> uint32_t {
            // Has no time limit: it ends on a press or by the exception from the frame step.
            for (;;) {
                Game::Services().WaitFrame();
                if (uint32_t p = PressedNow() & 0xC030)
                    return p;
            }
        };
        s.HeldKeys = [this] { return HeldNow(); };
        s.PressedKeys = [this] { return PressedNow(); };
        s.CursorPosition = [this](int& x, int& y) {
            x = cursorX;
            y = cursorY;
        };
    }
    s.EnableMenuItem = [this](int item, bool on) { menu[item] = on; };
    s.SetMenuRequest = [this](int request, int slot) { menuRequests.push_back({request, slot}); };
    s.LoadSlot = [this] { return loadSlot; };
    s.DebugLevel = [this] { return debugLevel; };
    s.PublishState = [this](const std::string& k, const std::string& v) {
        // The map holds the latest value of a key; the log keeps repeated values in order.
        published[k] = v;
        publishLog.push_back(k + "=" + v);
    };
    return s;
}

PlayTest::PlayTest()
    : headless_(new plat::HeadlessPlatform()), platform_(std::unique_ptr<plat::Platform>(headless_)) {
    // The global states outlive a test, so they are reset here as well as in the destructor.
    TextScript::ResetEngineStateForTest();
    Game::State().Reset();
    // Typed at once unless a test asks for a delay.
    Game::State().MessageWait = 0;
    g_Settings.Reset();
    TextGlobal().Reset();
    // The typing waits go through the play's frame step and input words.
    TextHooks& hooks = TextGlobal().hooks;
    hooks.waitInput = [](uint32_t ms, int mask) { return Game::WaitInputFor(ms, mask); };
    hooks.waitFrame = [] { Game::Frame(); };
    hooks.heldKeys = [] { return Game::Held(); };
    hooks.pressedKeys = [] { return Game::Pressed(); };
    hooks.consumeClick = nullptr;
    hooks.typingSkipLatch = [] { return 0; };
    // The frame step reads this pointer to hand its count on; without it the sound fake would stay
    // at frame 0 and timed channels would not run out.
    fake_.sound = &sound_;
    Install();
}

PlayTest::~PlayTest() {
    // Removed first, since the callbacks point into fake_. The resets below run while the platform
    // and the archive still exist, because members are destroyed after this body.
    services_.reset();
    Game::State().Reset();
    TextScript::ResetEngineStateForTest();
    g_Settings.Reset();
    TextGlobal().Reset();
}

void PlayTest::Install() {
    // Without this, the new guard would be constructed before the old one is destroyed, and the
    // old one's destructor would run after the new installation.
    services_.reset();
    services_ = std::make_unique<Game::ScopedPlayServices>(fake_.Make());
}

std::vector<std::string> PlayTest::DebugLines() const {
    std::vector<std::string> out;
    for (const auto& l : headless_->DebugLines())
        out.push_back(plat::ToCp932Lenient(l));
    return out;
}

bool PlayTest::DebugHas(const std::string& part) const {
    for (const auto& l : DebugLines())
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

void PlayTest::MakeScriptFolder(const std::map<std::string, std::string>& files) {
    folder_ = nbtest::TempDir() / "data";
    std::filesystem::create_directories(folder_);
    for (const auto& [name, bytes] : files)
        nbtest::WriteBytes(folder_ / name, bytes);
    // Cleared first because the reset below frees an earlier archive; the state must not point at
    // it meanwhile.
    Game::State().ScriptArchive = nullptr;
    scripts_.reset(CreateDirectoryArchive(folder_.string().c_str()));
    Game::State().ScriptArchive = scripts_.get();
}

} // namespace gametest
