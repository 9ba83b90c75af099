// The display device over the fake back end, with the headless box log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "dxdraw/display_device.hpp"
#include "platform/fake_display_backend.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/text.hpp"

namespace displaytest {

struct Box {
    std::string text;    // UTF-8
    std::string caption; // UTF-8
    friend bool operator==(const Box&, const Box&) = default;
};

// googletest finds this by argument lookup and prints a failed comparison as "[caption] text"
// instead of raw bytes.
inline std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "[" << b.caption << "] " << b.text;
}

// Rows run SetUp / TearDown themselves to start each from a fresh device.
class DisplayFixture : public testing::Test {
protected:
    void SetUp() override {
        // Makes a repeated SetUp start clean. The call is virtual, so a derived TearDown also runs
        // here, before its own members exist, and has to cope with null pointers.
        TearDown();
        auto headless = std::make_unique<plat::HeadlessPlatform>();
        // Taken before the move hands the platform over; the pointer is good only until scoped_ is
        // reset.
        headless_ = headless.get();
        scoped_ = std::make_unique<plat::ScopedPlatform>(std::move(headless));
        DisplayGlobals().Reset();
        fake_ = std::make_unique<plat::FakeDisplayBackend>();
        device_ = std::make_unique<DisplayDevice>(16, fake_.get());
    }
    void TearDown() override {
        // The device holds a bare pointer to the fake, so it goes first; the platform outlives
        // both.
        device_.reset();
        fake_.reset();
        scoped_.reset();
    }

    // Converts the logged CP932 text to UTF-8 copies, so that tests can compare with plain
    // literals.
    std::vector<Box> Boxes() const {
        std::vector<Box> out;
        for (const auto& b : headless_->Boxes())
            out.push_back({plat::ToUtf8(b.textCp932), plat::ToUtf8(b.captionCp932)});
        return out;
    }

    plat::FakeDisplayBackend& Fake() { return *fake_; }

    std::unique_ptr<plat::FakeDisplayBackend> fake_;
    plat::HeadlessPlatform* headless_ = nullptr;
    std::unique_ptr<plat::ScopedPlatform> scoped_;
    std::unique_ptr<DisplayDevice> device_;
};

} // namespace displaytest
