// The fixture of every shell test: a headless platform and fresh
// process-wide state.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "platform/headless/headless_platform.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "shell/act.hpp"
#include "shell/misc.hpp"
#include "shell/settings.hpp"

class ShellTest : public testing::Test {
protected:
    ShellTest() : platform_(std::make_unique<plat::HeadlessPlatform>()) {
        g_Settings.Reset();
        g_Act.Reset();
        ResetRandom();
    }

    plat::HeadlessPlatform& Headless() { return static_cast<plat::HeadlessPlatform&>(platform_.Get()); }

private:
    plat::ScopedPlatform platform_;
};

// True when the text does not end inside a double-byte character.
inline bool EndsOnCharBoundary(std::string_view text) {
    size_t i = 0;
    while (i < text.size())
        i += plat::IsSjisLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    return i == text.size();
}
