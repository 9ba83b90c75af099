// The headless back end: a virtual clock that moves only when told,
// scripted message-box answers and logs of every box and debug line.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace plat {

class HeadlessPlatform : public Platform {
public:
    struct BoxRecord {
        std::string captionCp932;
        std::string textCp932;
        unsigned style;
        BoxAnswer answer;
    };

    explicit HeadlessPlatform(uint32_t clockStartMs = 0);

    const char* Name() const override { return "headless"; }
    uint32_t NowMs() override;
    uint64_t PerfCounter() override;
    void SleepMs(uint32_t ms) override;
    std::filesystem::path ExecutablePath() override;
    BoxAnswer MessageBox(bool ownerIsGameWindow, std::string_view textCp932,
                         std::string_view captionCp932, unsigned style) override;
    void OnDebugLine(std::string_view utf8) override;

    // Moves the virtual clock.
    void Advance(uint32_t ms);

    // Reports this path as the program's file (tests).
    void SetExecutablePath(std::filesystem::path path);

    // Scripted answers, used in order: the first unused one whose caption
    // matches (and whose fragment, when given, occurs in the text) answers
    // the box. An unscripted box gets the safe answer.
    void ScriptAnswer(std::string captionCp932, BoxAnswer answer,
                      std::optional<std::string> textFragmentCp932 = std::nullopt);

    std::vector<BoxRecord> Boxes() const;
    std::vector<std::string> DebugLines() const;

private:
    struct Scripted {
        std::string caption;
        std::optional<std::string> fragment;
        BoxAnswer answer;
        bool used = false;
    };

    mutable std::mutex mutex_;
    uint64_t clockNs_;
    std::optional<std::filesystem::path> executable_;
    std::vector<Scripted> scripted_;
    std::vector<BoxRecord> boxes_;
    std::vector<std::string> debugLines_;
};

} // namespace plat
