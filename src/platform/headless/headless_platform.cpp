#include "platform/headless/headless_platform.hpp"

#include <cstdio>

#include "platform/backend.hpp"
#include "platform/debug.hpp"

namespace plat {

HeadlessPlatform::HeadlessPlatform(uint32_t clockStartMs)
    : clockNs_(static_cast<uint64_t>(clockStartMs) * 1000000ull) {}

uint32_t HeadlessPlatform::NowMs() {
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(clockNs_ / 1000000ull);
}

uint64_t HeadlessPlatform::PerfCounter() {
    std::lock_guard lock(mutex_);
    return clockNs_;
}

void HeadlessPlatform::SleepMs(uint32_t ms) { Advance(ms); }

void HeadlessPlatform::Advance(uint32_t ms) {
    std::lock_guard lock(mutex_);
    clockNs_ += static_cast<uint64_t>(ms) * 1000000ull;
}

std::filesystem::path HeadlessPlatform::ExecutablePath() {
    {
        std::lock_guard lock(mutex_);
        if (executable_)
            return *executable_;
    }
    return Platform::ExecutablePath();
}

void HeadlessPlatform::SetExecutablePath(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    executable_ = std::move(path);
}

void HeadlessPlatform::ScriptAnswer(std::string captionCp932, BoxAnswer answer,
                                    std::optional<std::string> textFragmentCp932) {
    std::lock_guard lock(mutex_);
    scripted_.push_back({std::move(captionCp932), std::move(textFragmentCp932), answer});
}

BoxAnswer HeadlessPlatform::MessageBox(bool ownerIsGameWindow, std::string_view textCp932,
                                       std::string_view captionCp932, unsigned style) {
    BoxAnswer answer = SafeAnswer(style);
    {
        std::lock_guard lock(mutex_);
        for (auto& s : scripted_) {
            if (s.used || s.caption != captionCp932)
                continue;
            if (s.fragment && textCp932.find(*s.fragment) == std::string_view::npos)
                continue;
            s.used = true;
            answer = s.answer;
            break;
        }
        boxes_.push_back({std::string(captionCp932), std::string(textCp932), style, answer});
    }
    char styleText[16];
    std::snprintf(styleText, sizeof styleText, "0x%X", style);
    std::string line = "MessageBox";
    line += ownerIsGameWindow ? " (game window)" : "";
    line += " [";
    line += captionCp932;
    line += "] \"";
    line += textCp932;
    line += "\" style ";
    line += styleText;
    line += " -> ";
    line += AnswerName(answer);
    line += "\n";
    DebugOutput(line);
    return answer;
}

void HeadlessPlatform::OnDebugLine(std::string_view utf8) {
    std::lock_guard lock(mutex_);
    debugLines_.emplace_back(utf8);
}

std::vector<HeadlessPlatform::BoxRecord> HeadlessPlatform::Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<std::string> HeadlessPlatform::DebugLines() const {
    std::lock_guard lock(mutex_);
    return debugLines_;
}

std::unique_ptr<Platform> CreateHeadlessBackend() { return std::make_unique<HeadlessPlatform>(); }

} // namespace plat
