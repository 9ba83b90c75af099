// The message window typing into the real game window, laid out as the
// sample game does: every typed character's cell shows text over the
// darkened frame, nothing below the last line, and the X server's pixels
// equal the front image. The screenshot stays under test-output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dxdraw/message_window.hpp"
#include "dxdraw/text_layer.hpp"
#include "dxdraw/x11/game_window_x11.hpp"
#include "platform/font/font.hpp"
#include "platform/png_writer.hpp"
#include "platform/text.hpp"
#include "text_support.hpp"

using namespace scenetest;

namespace {

using nbtest::RunUntil;

// Types a message into a MessageWindow shown in a real game window and checks the result pixel by
// pixel. The fixture's hooks turn each wait of the text layer into one rendered frame, and a
// callback records the cursor after each character. The test first takes a snapshot of the window
// without text, then prints, then takes a second one; ink is any pixel that differs between the
// two, so the first snapshot has to come before Print. The recorded cursors then give the cell in
// which each character must have left ink.
constexpr int WindowX = 0, WindowY = 400;
// Offset of the text area inside the message window: the first cell starts at screen position (0 +
// 24, 400 + 44) = (24, 444).
constexpr int TextLeft = 24, TextTop = 44;

// R grows with x, G with y, B fixed: a mirrored or shifted picture shows.
uint32_t BackgroundAt(int x, int y) { return uint32_t(x * 255 / 799) << 16 | uint32_t(y * 255 / 599) << 8 | 0x60; }

SurfaceHolder Background()
{
    SurfaceHolder s = SolidSurface(800, 600, 0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            SetPixel32(*s, x, y, BackgroundAt(x, y));
    s->ClearDirty();
    return s;
}

// A shift of 0 gives blue, 8 green and 16 red.
uint32_t Channel(uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }

class MessageWindowX11 : public GameWindowX11 {
protected:
    void SetUp() override
    {
        GameWindowX11::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it is
        // checked here before window_ is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        plat::Fonts().Reset();
        TextGlobal().Reset();
        // The frame clock: a frame renders and presents; a character's wait
        // is one frame.
        TextHooks& hooks = TextGlobal().hooks;
        // The hooks capture this, so TearDown has to reset TextGlobal before the fixture goes
        // away.
        hooks.waitFrame = [this] { Frame(); };
        // The answer 0 reports no press, and the requested time is ignored: a wait of any length
        // is one frame.
        hooks.waitInput = [this](uint32_t, int) -> uint32_t {
            Frame();
            return 0;
        };
        hooks.heldKeys = [] { return 0u; };
        hooks.pressedKeys = [] { return 0u; };
        hooks.typingSkipLatch = [] { return 0; };
        hooks.firstName = [] { return std::string("Nube"); };
        ctx_.window = &window_->Present();
    }
    void TearDown() override
    {
        // The node tree goes first, while the text globals, the fonts and the base fixture's
        // window are still in place.
        screen_.reset();
        TextGlobal().Reset();
        plat::Fonts().Reset();
        GameWindowX11::TearDown();
    }
    void Frame()
    {
        ++frames_;
        screen_->Render(&ctx_);
        // Dispatches the GLib events already pending and stops when there are none; FALSE keeps
        // the call from blocking.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    NodePtr<Screen> screen_{new Screen};
    RenderContext ctx_;
    int frames_ = 0;
};

// Cursor after each typed character.
struct Typed {
    TextLayer* layer;
    std::vector<Point> after;
};
// Print takes a plain function pointer, so the Typed record travels through p. It runs once for
// each code, line breaks included.
void RecordCursor(void* p)
{
    auto* t = static_cast<Typed*>(p);
    Point c;
    t->layer->GetCursor(&c);
    t->after.push_back(c);
}

TEST_F(MessageWindowX11, TypesAJapaneseMessageOverTheDarkenedFrame)
{
    screen_->SetSize(800, 600);
    SurfaceHolder bg = Background();
    screen_->AddChild(SolidSprite(bg.get(), 0, 0));
    auto* mw = new MessageWindow(800, 200, TextLeft, 40, TextTop, 16, 1);
    mw->SetPosition(WindowX, WindowY);
    screen_->AddChild(mw);
    mw->Text()->SetFont(32, 3, plat::Sjis(u8"ＭＳ 明朝").c_str());
    Frame();
    const plat::FrontImage empty = window_->Present().Snapshot();

    // The frame halves the background; above it the background shows.
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 11) {
            const uint32_t b = BackgroundAt(x, y);
            const uint32_t e = empty.At(x, y);
            if (y < WindowY) {
                ASSERT_EQ(e, b) << x << ", " << y;
                continue;
            }
            for (int shift : {0, 8, 16}) {
                // The bounds allow one step of rounding either way: the blue value 0x60 = 96 may
                // become 47 to 49. The 1 is added on the left below because subtracting it from an
                // unsigned half of 0 would wrap.
                ASSERT_LE(Channel(e, shift), Channel(b, shift) / 2 + 1) << x << ", " << y;
                ASSERT_GE(Channel(e, shift) + 1, Channel(b, shift) / 2) << x << ", " << y;
            }
        }

    const std::string text = plat::Sjis(u8"ひらがなとカタカナ、漢字。\n") +
                             plat::Sjis(u8"春夏秋冬の物語を読む。\n") + "ABCxyz#1" + plat::Sjis(u8"。");
    // CodesOf does not expand name tags, so the expected codes come from a text with "#1" already
    // replaced by the name from the firstName hook.
    const std::string expanded = plat::Sjis(u8"ひらがなとカタカナ、漢字。\n") +
                                 plat::Sjis(u8"春夏秋冬の物語を読む。\n") + "ABCxyzNube" + plat::Sjis(u8"。");
    const std::vector<uint16_t> codes = texttest::CodesOf(expanded);
    Typed typed{mw->Text(), {}};
    const int framesBefore = frames_;
    // The wait of 10 must not be 0, since Print runs the callback only when there is a wait.
    mw->Text()->Print(0, 0xFFFFFF, 10, text.c_str(), &RecordCursor, &typed);
    Frame();
    // Fatal on a mismatch, because the loop below indexes typed.after by the position in codes.
    ASSERT_EQ(typed.after.size(), codes.size());
    EXPECT_GE(frames_ - framesBefore, static_cast<int>(codes.size()));

    const plat::FrontImage front = window_->Present().Snapshot();
    // The X server handles drawing requests asynchronously, so the read-back is repeated until it
    // matches.
    ASSERT_TRUE(RunUntil([&] { return ReadBack().pixels == front.pixels; }))
        << SameImage(ReadBack(), front).message();
    const std::filesystem::path out = std::filesystem::path(NB_TEST_OUTPUT_DIR) / "MessageWindowX11.png";
    std::filesystem::create_directories(out.parent_path());
    EXPECT_TRUE(plat::WritePng(out, ReadBack()));

    int size[2];
    mw->Text()->GetCharSize(size);
    const int lineHeight = size[1];
    ASSERT_GE(lineHeight, 32);
    // Counts changed pixels in a half-open rectangle, clamped to the 800 × 600 image so that At
    // stays in range.
    auto inked = [&](int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, 600); ++y)
            for (int x = std::max(left, 0); x < std::min(right, 800); ++x)
                n += front.At(x, y) != empty.At(x, y);
        return n;
    };
    Point before{0, 0};
    int lines = 1;
    for (size_t i = 0; i < codes.size(); ++i) {
        const Point a = typed.after[i];
        if (codes[i] == 10) {
            EXPECT_EQ(a.x, 0);
            EXPECT_EQ(a.y, before.y + lineHeight);
            ++lines;
        } else {
            ASSERT_EQ(a.y, before.y) << "character " << i << " wrapped";
            ASSERT_GT(a.x, before.x);
            // The cursor is relative to the text area, and the cell spans from the previous cursor
            // to the new one. The text has no spaces, so each such cell must hold ink.
            const int left = WindowX + TextLeft + before.x, top = WindowY + TextTop + a.y;
            EXPECT_GT(inked(left, top, WindowX + TextLeft + a.x, top + lineHeight), 0)
                << "character " << i << " at " << before.x << ", " << a.y;
        }
        before = a;
    }
    EXPECT_EQ(lines, 3);
    // After the loop, before is the final cursor. With a line height of 35 it would be at y = 70,
    // and the bottom at 400 + 44 + 70 + 35 = 549, within the limit of 584.
    const int lastLineBottom = WindowY + TextTop + before.y + lineHeight;
    EXPECT_LE(lastLineBottom, WindowY + 200 - 16);
    EXPECT_EQ(inked(0, lastLineBottom, 800, 600), 0);
    EXPECT_EQ(inked(0, 0, 800, WindowY + TextTop), 0);
    // Without this check the two empty regions above would also pass if nothing had been printed.
    EXPECT_GT(inked(0, WindowY + TextTop, 800, lastLineBottom), 0);
}

} // namespace
