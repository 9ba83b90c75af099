/*
 * Drives DisplayDevice through a fake backend that records calls and can fail a chosen step, so
 * mode choice, error reports and clean-up are checked without a display. Init opens the object,
 * searches the collected modes and sets one up; SetMode builds the surfaces for full screen or a
 * window, and SwitchMode moves between the two and falls back to a window. The mode list and the
 * format found live in the shared DisplayGlobals. Message boxes are compared as whole lists, so an
 * extra box fails a test as surely as a missing one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_test.hpp"

namespace {

using displaytest::Box;
using displaytest::DisplayFixture;
using plat::DisplayModeDesc;
using plat::DisplayStep;

constexpr int kCode = -2005532542; // a DirectDraw-style failure code

const Box kRefreshBox{"リフレッシュレートをデフォルトに変更します。", "DirectDraw 初期化"};
// The number tells which search gave up: 1, 2 and 3 for depths 16, 32 and 24 used up, 4 for a size
// that isn't listed.
Box WindowBox(int n) {
    return {"ウィンドウモードに変更します(" + std::to_string(n) + ")。", "DirectDraw 初期化"};
}
Box ErrorBox(std::string text) { return {std::move(text), "DirectDraw Initialize"}; }

// Fills the shared list directly, without a backend. CollectDisplayMode returns 1 even for modes
// beyond the capacity, so a long list is fed to its end.
void FillModes(const std::vector<DisplayModeDesc>& modes) {
    DisplayGlobals().Reset();
    for (const auto& m : modes)
        EXPECT_EQ(CollectDisplayMode(m), 1);
}

// The result says how far the search got: 0 for a match, 1 when only the refresh rate is missing,
// 2 when the size exists but not at that depth, 3 when the size is absent. Refresh 0 accepts any
// rate. 800x600x32 is listed at 75 before 60, so a rate that doesn't fit must not end the search.
TEST(FindMode, Table) {
    const std::vector<DisplayModeDesc> list = {
        {640, 480, 32, 60}, {800, 600, 16, 60}, {800, 600, 32, 75}, {800, 600, 32, 60}};
    struct Row {
        int w, h, d, refresh, expected;
    } rows[] = {
        {800, 600, 32, 60, 0}, {800, 600, 32, 75, 0}, {800, 600, 32, 85, 1},
        {800, 600, 32, 0, 0},  {800, 600, 24, 60, 2}, {800, 600, 24, 0, 2},
        {800, 600, 16, 75, 1}, {1024, 768, 32, 0, 3}, {1024, 768, 32, 60, 3},
        {640, 480, 16, 0, 2},
    };
    FillModes(list);
    plat::FakeDisplayBackend unused;
    DisplayDevice device(16, &unused);
    for (const Row& r : rows)
        EXPECT_EQ(device.FindMode(r.w, r.h, r.d, r.refresh), r.expected)
            << r.w << "x" << r.h << "x" << r.d << "@" << r.refresh;
    EXPECT_TRUE(unused.Calls().empty());
}

TEST(FindMode, KeepsTheFirst1024Modes) {
    std::vector<DisplayModeDesc> list(1100, DisplayModeDesc{640, 480, 32, 60});
    // Index 1023 is the last one kept. The mode at 1049 is dropped, so its size counts as unknown
    // and gives 3.
    list[1023] = {800, 600, 32, 60};
    list[1049] = {1024, 768, 32, 60};
    FillModes(list);
    EXPECT_EQ(DisplayGlobals().modeCount, MaxDisplayModes);
    plat::FakeDisplayBackend unused;
    DisplayDevice device(16, &unused);
    EXPECT_EQ(device.FindMode(800, 600, 32, 60), 0);
    EXPECT_EQ(device.FindMode(1024, 768, 32, 60), 3);
}

using DisplayDeviceInit = DisplayFixture;

TEST_F(DisplayDeviceInit, ModeSearchAndFallbacks) {
    // 800x600 exists here only at depth 8, and depth 24 only at another size, so the search knows
    // the size but finds no usable depth.
    const std::vector<DisplayModeDesc> only8 = {{800, 600, 8, 60}, {1024, 768, 24, 60}};
    std::vector<DisplayModeDesc> many(1100, DisplayModeDesc{640, 480, 24, 60});
    many[1049] = {800, 600, 24, 60};
    // Rows read as modes offered, what is asked, what is left, boxes. A missing 24 turns into 32
    // and keeps full screen. With no usable depth, 16 ends at 24, and 32 or 24 end at 16, in a
    // window. An unlisted refresh rate drops to 0, with a notice only if full screen was asked.
    // Depth 8 gets no substitute and goes to a window without a box.
    struct Row {
        const char* name;
        std::vector<DisplayModeDesc> modes;
        int depth, refresh, fullScreen;
        int wantDepth, wantRefresh, wantWindowed;
        std::vector<Box> boxes;
    } rows[] = {
        {"16 and 32 only", {{800, 600, 16, 60}, {800, 600, 32, 60}}, 24, 0, 1, 32, 0, 0, {}},
        {"75 Hz, full screen", {{800, 600, 24, 60}}, 24, 75, 1, 24, 0, 0, {kRefreshBox}},
        {"75 Hz, window", {{800, 600, 24, 60}}, 24, 75, 0, 24, 0, 1, {}},
        {"refresh kept", {{800, 600, 24, 60}, {800, 600, 24, 75}}, 24, 75, 1, 24, 75, 0, {}},
        {"no 800x600", {{640, 480, 24, 60}}, 24, 0, 1, 24, 0, 1, {WindowBox(4)}},
        {"no 800x600, window", {{640, 480, 24, 60}}, 24, 0, 0, 24, 0, 1, {}},
        {"16 used up", only8, 16, 0, 1, 24, 0, 1, {WindowBox(1)}},
        {"32 used up", only8, 32, 0, 1, 16, 0, 1, {WindowBox(2)}},
        {"24 used up", only8, 24, 0, 1, 16, 0, 1, {WindowBox(3)}},
        {"24 used up, window", only8, 24, 60, 0, 16, 60, 1, {}},
        {"only past 1024", many, 24, 0, 1, 24, 0, 1, {WindowBox(4)}},
        {"depth 8 missing", {{800, 600, 32, 60}}, 8, 0, 1, 8, 0, 1, {}},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        // gtest runs SetUp once per test, not per row, so it is called by hand to begin each row
        // afresh.
        SetUp();
        fake_->SetModes(r.modes);
        // A fallback still counts as success: Init returns 0 and the caller has to ask Windowed()
        // for the outcome.
        EXPECT_EQ(device_->Init(nullptr, 800, 600, r.depth, r.fullScreen, 0, r.refresh), 0);
        EXPECT_EQ(device_->Depth(), r.wantDepth);
        EXPECT_EQ(device_->Refresh(), r.wantRefresh);
        EXPECT_EQ(device_->Windowed(), r.wantWindowed);
        EXPECT_EQ(Boxes(), r.boxes);
        EXPECT_TRUE(device_->ObjectHeld() && device_->PrimaryHeld() && device_->BackBufferHeld());
        EXPECT_EQ(fake_->FlipChain(), r.wantWindowed == 0);
        EXPECT_EQ(fake_->ClipperHeld(), r.wantWindowed == 1);
    }
}

TEST_F(DisplayDeviceInit, OpenFailureHoldsNothing) {
    fake_->FailStep(DisplayStep::Open, kCode);
    EXPECT_EQ(device_->Init(nullptr, 800, 600, 24, 1, 0, 0), kCode);
    EXPECT_EQ(Boxes(), std::vector<Box>{ErrorBox("DirectX 7 がインストールされていません。")});
    EXPECT_TRUE(fake_->NothingHeld());
    EXPECT_FALSE(device_->ObjectHeld());
    EXPECT_FALSE(fake_->FullScreenStyle());
    EXPECT_EQ(fake_->Calls(), std::vector<std::string>{"Open"});
}

TEST_F(DisplayDeviceInit, UnlistedDepthWritesADebugLine) {
    fake_->SetModes({{800, 600, 32, 60}});
    ASSERT_EQ(device_->Init(nullptr, 800, 600, 8, 1, 0, 0), 0);
    bool found = false;
    for (const auto& line : headless_->DebugLines())
        found |= line.find("depth 8") != std::string::npos;
    EXPECT_TRUE(found);
}

using DisplayDeviceSetMode = DisplayFixture;

// fullScreen selects the mode whose setup runs through the step; creating the primary is part of
// both, so it is listed twice.
struct StepRow {
    DisplayStep step;
    int fullScreen;
    const char* text;
};
const StepRow kStepRows[] = {
    {DisplayStep::CooperativeExclusive, 1, "SetCooperativeLevel FAILED"},
    {DisplayStep::SetDisplayMode, 1, "フルスクリーンに設定できませんでした。"},
    {DisplayStep::CreatePrimary, 1, "CreateSurface FAILED"},
    {DisplayStep::GetAttachedBackBuffer, 1, "GetAttachedSurface FAILED"},
    {DisplayStep::CooperativeNormal, 0, "SetCooperativeLevel FAILED"},
    {DisplayStep::CreatePrimary, 0, "CreateSurface FAILED"},
    {DisplayStep::CreateOffscreen, 0, "CreateSurface2 FAILED"},
    {DisplayStep::CreateClipper, 0, "CreateClipper FAILED"},
};

TEST_F(DisplayDeviceSetMode, FailingStepKeepsTheObject) {
    for (const StepRow& r : kStepRows) {
        SCOPED_TRACE(r.text);
        SetUp();
        ASSERT_EQ(device_->Init(nullptr, 800, 600, 24, 0, 0, 0), 0);
        fake_->FailStep(r.step, kCode);
        // SetMode goes through its steps even when the device is already in that mode, which is
        // why the window rows can fail here; SwitchMode would make no backend call.
        EXPECT_EQ(device_->SetMode(r.fullScreen), kCode);
        EXPECT_EQ(Boxes(), std::vector<Box>{ErrorBox(r.text)});
        EXPECT_FALSE(device_->PrimaryHeld() || device_->BackBufferHeld() ||
                     device_->ClipperHeld());
        EXPECT_FALSE(fake_->PrimaryHeld() || fake_->BackBufferHeld() || fake_->ClipperHeld());
        // The surfaces are gone but the object stays, and that is what makes the retry below
        // possible without another Init.
        EXPECT_TRUE(device_->ObjectHeld());
        EXPECT_TRUE(fake_->ObjectHeld());
        // With the step mended the same device sets the mode.
        fake_->ClearFailures();
        EXPECT_EQ(device_->SetMode(r.fullScreen), 0);
        EXPECT_EQ(fake_->FlipChain(), r.fullScreen == 1);
    }
}

TEST_F(DisplayDeviceSetMode, FailingStepThroughInitRestoresTheWindow) {
    const plat::Rect start{50, 60, 850, 660};
    for (const StepRow& r : kStepRows) {
        SCOPED_TRACE(r.text);
        SetUp();
        fake_->SetPlacement(start);
        fake_->FailStep(r.step, kCode);
        // The same failures as above, but inside Init: here the object is released too, and the
        // window ends with its old style and place.
        EXPECT_EQ(device_->Init(nullptr, 800, 600, 24, r.fullScreen, 0, 0), kCode);
        EXPECT_EQ(Boxes(), std::vector<Box>{ErrorBox(r.text)});
        EXPECT_TRUE(fake_->NothingHeld());
        EXPECT_FALSE(device_->ObjectHeld());
        EXPECT_FALSE(fake_->FullScreenStyle());
        EXPECT_EQ(fake_->Placement(), start);
    }
}

TEST_F(DisplayDeviceSetMode, RetryDepths) {
    // The fake sets only listed modes; the first try is made to fail.
    struct Row {
        int depth;
        std::vector<int> listed;
        // 1 fails the first attempt only, 0 fails all of them.
        int nth;
        std::vector<std::string> tries;
        int result;
    } rows[] = {
        {24, {24, 32, 16}, 1, {"800x600x24@0", "800x600x32@0"}, 0},
        {24, {24, 16}, 1, {"800x600x24@0", "800x600x32@0", "800x600x16@0"}, 0},
        {16, {16, 32}, 1, {"800x600x16@0", "800x600x24@0", "800x600x32@0"}, 0},
        {32, {32, 24}, 1, {"800x600x32@0", "800x600x24@0"}, 0},
        {32, {32}, 0, {"800x600x32@0", "800x600x24@0", "800x600x16@0"}, kCode},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tries.back());
        SetUp();
        std::vector<DisplayModeDesc> modes;
        for (int bits : r.listed)
            modes.push_back({800, 600, bits, 60});
        // The depth asked for is listed, so the mode search passes and the further depths come
        // from SetDisplayMode failing.
        fake_->SetModes(modes);
        fake_->FailStep(DisplayStep::SetDisplayMode, kCode, r.nth);
        EXPECT_EQ(device_->Init(nullptr, 800, 600, r.depth, 1, 0, 0), r.result);
        std::vector<std::string> tries;
        for (const auto& c : fake_->Calls())
            if (c.rfind("SetDisplayMode ", 0) == 0)
                tries.push_back(c.substr(15));
        EXPECT_EQ(tries, r.tries);
        if (r.result == 0) {
            EXPECT_TRUE(Boxes().empty());
            EXPECT_EQ(device_->Windowed(), 0);
            // The kept depth stays the one looked for.
            EXPECT_EQ(device_->Depth(), r.depth);
            // Two tries end at the second listed depth, three at the last: with 24 and 16 listed,
            // 24 is made to fail, 32 is refused as unlisted, and 16 is set. Depth() still says 24,
            // so the two can differ.
            EXPECT_EQ(fake_->CurrentMode().bits, r.tries.size() == 2 ? r.listed[1] : r.listed.back());
        } else {
            EXPECT_EQ(Boxes(),
                      std::vector<Box>{ErrorBox("フルスクリーンに設定できませんでした。")});
        }
    }
}

using DisplayDeviceSwitchMode = DisplayFixture;

TEST_F(DisplayDeviceSwitchMode, NoOpRowsCallNothing) {
    for (int fullScreen : {0, 1}) {
        SetUp();
        ASSERT_EQ(device_->Init(nullptr, 800, 600, 24, fullScreen, 0, 0), 0);
        fake_->ClearCalls();
        device_->SwitchMode(fullScreen);
        EXPECT_TRUE(fake_->Calls().empty()) << fullScreen;
    }
}

TEST_F(DisplayDeviceSwitchMode, WindowFullWindowRestoresThePlacement) {
    const plat::Rect start{50, 60, 850, 660};
    fake_->SetPlacement(start);
    ASSERT_EQ(device_->Init(nullptr, 800, 600, 24, 0, 0, 0), 0);
    // The window rectangle has to be remembered before full screen changes it to 0, 0, 800, 600,
    // or the way back couldn't end at start.
    device_->SwitchMode(1);
    EXPECT_EQ(device_->Windowed(), 0);
    EXPECT_TRUE(fake_->FlipChain() && fake_->BackBufferHeld() && fake_->Exclusive());
    EXPECT_TRUE(fake_->FullScreenStyle());
    EXPECT_EQ(fake_->Placement(), (plat::Rect{0, 0, 800, 600}));
    EXPECT_EQ(device_->ClientOnScreen(), (plat::Rect{0, 0, 800, 600}));
    device_->SwitchMode(0);
    EXPECT_EQ(device_->Windowed(), 1);
    EXPECT_EQ(fake_->Placement(), start);
    EXPECT_EQ(device_->ClientOnScreen(), start);
    EXPECT_FALSE(fake_->FullScreenStyle() || fake_->Exclusive() || fake_->FlipChain());
    EXPECT_TRUE(fake_->PrimaryHeld() && fake_->BackBufferHeld() && fake_->ClipperHeld());
    EXPECT_TRUE(Boxes().empty());
    // Dependants go first: clipper and back buffer before the primary, and the object last.
    fake_->ClearCalls();
    device_->ReleaseAll();
    EXPECT_EQ(fake_->Calls(), (std::vector<std::string>{"ReleaseClipper", "ReleaseBackBuffer",
                                                        "ReleasePrimary", "Close"}));
    EXPECT_TRUE(fake_->NothingHeld());
}

TEST_F(DisplayDeviceSwitchMode, FailedSwitchToFullScreenEndsWindowed) {
    const plat::Rect start{50, 60, 850, 660};
    // nth is 1 for the primary because the window that follows needs one too: failing it each time
    // would break the fallback as well. The other steps belong to full screen alone, so they can
    // keep failing.
    struct Row {
        DisplayStep step;
        int nth;
        const char* text;
    } rows[] = {
        {DisplayStep::CooperativeExclusive, 0, "SetCooperativeLevel FAILED"},
        {DisplayStep::SetDisplayMode, 0, "フルスクリーンに設定できませんでした。"},
        {DisplayStep::CreatePrimary, 1, "CreateSurface FAILED"},
        {DisplayStep::GetAttachedBackBuffer, 0, "GetAttachedSurface FAILED"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        SetUp();
        fake_->SetPlacement(start);
        ASSERT_EQ(device_->Init(nullptr, 800, 600, 24, 0, 0, 0), 0);
        fake_->FailStep(r.step, kCode, r.nth);
        device_->SwitchMode(1);
        EXPECT_EQ(device_->Windowed(), 1);
        EXPECT_EQ(Boxes(), std::vector<Box>{ErrorBox(r.text)});
        EXPECT_EQ(fake_->Placement(), start);
        EXPECT_FALSE(fake_->FullScreenStyle() || fake_->Exclusive());
        EXPECT_TRUE(fake_->ObjectHeld() && fake_->PrimaryHeld() && fake_->BackBufferHeld() &&
                    fake_->ClipperHeld());
        EXPECT_FALSE(fake_->FlipChain());
        fake_->ClearFailures();
        device_->SwitchMode(1);
        EXPECT_EQ(device_->Windowed(), 0);
        EXPECT_TRUE(fake_->FlipChain());
    }
}

TEST_F(DisplayDeviceSwitchMode, BothModesFailingLeaveAWindowToTryAgain) {
    ASSERT_EQ(device_->Init(nullptr, 800, 600, 24, 0, 0, 0), 0);
    fake_->FailStep(DisplayStep::CreatePrimary, kCode);
    device_->SwitchMode(1);
    // Windowed() is 1 although no surface is held. Were it 0, the later SwitchMode(1) would ask
    // for the current mode and do nothing.
    EXPECT_EQ(device_->Windowed(), 1);
    EXPECT_EQ(Boxes(), (std::vector<Box>{ErrorBox("CreateSurface FAILED"),
                                         ErrorBox("CreateSurface FAILED")}));
    EXPECT_TRUE(device_->ObjectHeld());
    EXPECT_FALSE(fake_->PrimaryHeld() || fake_->BackBufferHeld() || fake_->ClipperHeld());
    fake_->ClearFailures();
    device_->SwitchMode(1);
    EXPECT_EQ(device_->Windowed(), 0);
    device_->SwitchMode(0);
    EXPECT_EQ(device_->Windowed(), 1);
    EXPECT_TRUE(fake_->ClipperHeld());
}

using DisplayDeviceFormat = DisplayFixture;

TEST_F(DisplayDeviceFormat, DepthAndIs555FollowThePrimary) {
    // The red mask settles the layout: 0x7C00 is five bits starting at bit 10, 0xF800 five bits
    // starting at bit 11, as in 5-6-5. displayDepth follows the surface, not the 24 passed to
    // Init.
    struct Row {
        int bits;
        uint32_t red;
        int is555;
    } rows[] = {{16, 0x7C00, 1}, {16, 0xF800, 0}, {32, 0xFF0000, 0}};
    for (const Row& r : rows) {
        SetUp();
        fake_->SetFormat(r.bits, r.red);
        ASSERT_EQ(device_->Init(nullptr, 800, 600, 24, 1, 0, 0), 0);
        EXPECT_EQ(DisplayGlobals().displayDepth, r.bits);
        EXPECT_EQ(DisplayGlobals().is555, r.is555) << r.bits << " " << r.red;
    }
}

using DisplayDeviceError = DisplayFixture;

TEST_F(DisplayDeviceError, LongTextsStopAtAWholeCharacter) {
    // Each character takes two bytes. After one letter, 63 of them fill 127 bytes; after two
    // letters, 62 reach 126, and a 127th byte would be half a character, so the text ends there.
    std::string wide;
    for (int i = 0; i < 150; ++i)
        wide += plat::Sjis(u8"あ");
    ASSERT_EQ(wide.size(), 300u);
    for (std::string prefix : {"A", "AB"}) {
        SetUp();
        EXPECT_EQ(ShowDisplayError(nullptr, kCode, "%s%s", prefix.c_str(), wide.c_str()), kCode);
        ASSERT_EQ(headless_->Boxes().size(), 1u);
        const auto box = headless_->Boxes()[0];
        EXPECT_EQ(box.textCp932.size(), prefix.size() == 1 ? 127u : 126u) << prefix;
        EXPECT_EQ(box.textCp932, (prefix + wide).substr(0, box.textCp932.size()));
        EXPECT_EQ(box.captionCp932, "DirectDraw Initialize");
        EXPECT_EQ(box.style, plat::BoxOk);
    }
}

using DisplayDeviceLost = DisplayFixture;

TEST_F(DisplayDeviceLost, LostPrimaryRestoresThroughTheBackend) {
    ASSERT_EQ(device_->Init(nullptr, 800, 600, 24, 1, 0, 0), 0);
    EXPECT_FALSE(device_->IsPrimaryLost());
    fake_->SetLost(true);
    EXPECT_TRUE(device_->IsPrimaryLost());
    EXPECT_EQ(device_->RestorePrimary(), 0);
    EXPECT_EQ(fake_->RestoreCount(), 1);
    EXPECT_FALSE(device_->IsPrimaryLost());
    EXPECT_EQ(device_->Clear(0), 0);
    device_->ReleaseAll();
    // After the release there is no primary to be lost, so this is false, while restoring and
    // clearing report failure; the unchanged count shows that the backend isn't asked to restore.
    EXPECT_FALSE(device_->IsPrimaryLost());
    EXPECT_NE(device_->RestorePrimary(), 0);
    EXPECT_EQ(fake_->RestoreCount(), 1);
    EXPECT_NE(device_->Clear(0), 0);
}

TEST_F(DisplayDeviceLost, HeadlessPlatformGivesTheDefaultFake) {
    DisplayDevice device;
    ASSERT_EQ(device.Init(nullptr, 800, 600, 24, 1, 0, 0), 0);
    EXPECT_EQ(device.Windowed(), 0);
    EXPECT_EQ(device.Depth(), 32);
    EXPECT_EQ(DisplayGlobals().modeCount, 1);
    EXPECT_EQ(DisplayGlobals().modes[0], (DisplayModeDesc{800, 600, 32, 60}));
    EXPECT_EQ(DisplayGlobals().displayDepth, 32);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(device.RestoreDisplayMode(), 0);
}

} // namespace

namespace {

using DisplayDeviceScript = displaytest::DisplayFixture;

TEST_F(DisplayDeviceScript, HeadlessScriptSetsModesAndFailures) {
    // 31744 is 0x7C00, the 5-5-5 red mask checked at the end. The only 800x600 mode is 16-bit at
    // 75 Hz, so asking for 24 yields 16 and keeps the rate.
    headless_->LoadInputScript(
        "display-modes 800x600x16@75 640x480x32@60\n"
        "display-format 16 31744\n"
        "display-fail cooperative-exclusive -7\n");
    DisplayDevice device;
    EXPECT_EQ(device.Init(nullptr, 800, 600, 24, 1, 0, 75), -7);
    const std::vector<displaytest::Box> boxes = {
        {"SetCooperativeLevel FAILED", "DirectDraw Initialize"}};
    EXPECT_EQ(Boxes(), boxes);
    EXPECT_EQ(DisplayGlobals().modeCount, 2);
    // The failed Init has already stored the mode it found, so depth and rate show it although the
    // object is gone.
    EXPECT_EQ(device.Depth(), 16);
    EXPECT_EQ(device.Refresh(), 75);
    EXPECT_FALSE(device.ObjectHeld());
    // Window mode still works, with the scripted format.
    EXPECT_EQ(device.Init(nullptr, 800, 600, 24, 0, 0, 0), 0);
    EXPECT_EQ(DisplayGlobals().is555, 1);
}

TEST_F(DisplayDeviceScript, BadDisplayLinesAreRefused) {
    // Refused are an unknown step, a surplus word, a size without depth, an @ without a rate, a
    // format without its mask, and a lost value of 2.
    for (const char* line : {"display-fail nothing", "display-fail clear x",
                             "display-modes 800x600", "display-modes 800x600x32@", "display-format 16",
                             "1 display-lost 2"}) {
        // A returned value means the script was refused; an empty one means it was accepted.
        EXPECT_TRUE(headless_->TryLoadInputScript(line).has_value()) << line;
    }
    EXPECT_FALSE(headless_->TryLoadInputScript("display-modes\n5 display-lost 1\n").has_value());
}

} // namespace
