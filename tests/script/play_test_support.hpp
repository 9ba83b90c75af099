// Shared by the game-layer tests: a fixture that resets the game and the
// engine, captures the debug output, and installs recording fakes for the
// play's services and the sound layer; a writer for script folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_loader.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "script/game_state.hpp"
#include "script/play_services.hpp"
#include "script/sound_facade.hpp"
#include "shell/exception.hpp"
#include "shell/settings.hpp"

namespace gametest {

inline std::string Cp(const char8_t* utf8) { return plat::Sjis(utf8); }

// A w x h RGBA PNG of one colour (rgba as 0xRRGGBBAA).
std::string SolidPng(int w, int h, uint32_t rgba);

// A script text in the files' form: UTF-8 lines to CP932 with CRLF.
std::string ScriptText(const std::vector<std::u8string>& lines);

// Records every sound call with the frame it came in; channel 3 (or any
// channel) plays for playFrames frames after a start, -1 forever.
class RecordingSound : public Game::SoundFacade {
public:
    struct Call {
        std::string what; // "play", "stop", "volume"
        int channel;
        std::string path; // the member path ("bgm/BGM03.ogg")
        std::string folder;
        bool packed;
        int loop;
        int attenuation;
        int frame;
    };

    int PlayStream(Archive* archive, const char* folder, const char* path, int channel, int loop, int rateRatio,
                   int attenuation, int pan) override;
    void StopStreamChannel(int channel) override;
    int GetStreamChannelState(int channel) override;
    void SetStreamChannelVolume(int channel, int attenuation) override;

    // "play 3 voice/D0001.ogg" and "stop 3" lines.
    std::vector<std::string> Lines() const;
    std::vector<std::string> Plays() const;

    std::vector<Call> calls;
    int frame = 0;
    int playFrames = -1;
    int startResult = 0; // 0: the channel; -1: fail
    std::map<int, int> startedAt; // channel -> frame of the last start, erased by a stop
};

// Recording fakes for every PlayServices row, and a frame step driven by a
// per-frame input table.
struct FakeServices {
    int title = 1;
    std::vector<int> titleCalls;
    std::vector<int> loadCalls;
    int saveSystemCalls = 0;
    int loadSystemCalls = 0;
    int quickSaveResult = 0;
    int quickSaves = 0;
    int quickSlot = -1;
    // CheckSave: the file numbers asked, and whether they load.
    std::vector<int> checkedSaves;
    bool saveLoads = true;
    int confirmAnswer = 0;
    int backLogCalls = 0;
    std::vector<std::string> notices;
    std::vector<std::string> confirms;
    int debugLevel = 0;
    int loadSlot = 0;
    std::vector<std::pair<int, int>> menuRequests;
    std::map<int, bool> menu;
    std::map<std::string, std::string> published;
    std::vector<std::string> publishLog;
    // Input: frame -> pressed word / held word, cursor position.
    std::map<int, uint32_t> pressedAt;
    std::map<int, uint32_t> heldAt;
    int cursorX = 0, cursorY = 0;
    int frame = 0;
    int frameBudget = 2000;
    // Fired each frame after the input was set.
    std::function<void(int frame)> onFrame;
    RecordingSound* sound = nullptr;
    bool withFrames = true;

    Game::PlayServices Make();
    uint32_t PressedNow() const;
    uint32_t HeldNow() const;
};

class PlayTest : public testing::Test {
protected:
    PlayTest();
    ~PlayTest() override;

    std::vector<std::string> DebugLines() const;
    bool DebugHas(const std::string& part) const;
    // Writes files (CP932 names as given) under TempDir()/name and opens it
    // as the script archive.
    void MakeScriptFolder(const std::map<std::string, std::string>& files);
    // Installs the fakes (call after changing fake_ fields that Make reads).
    void Install();

    plat::HeadlessPlatform* headless_;
    plat::ScopedPlatform platform_;
    RecordingSound sound_;
    FakeServices fake_;
    std::unique_ptr<Game::ScopedPlayServices> services_;
    Game::ScopedSound soundGuard_{&sound_};
    ArchivePtr scripts_;
    std::filesystem::path folder_;
};

} // namespace gametest
