// The sprite prompts on the screen harness: the real frame step, poll and
// scene; what they print, the frames they take, the pictures they hold.
#include "screen_harness.hpp"

#include "platform/keymap.hpp"
#include "platform/text.hpp"
#include "script/prompts.hpp"
#include "shell/exception.hpp"

namespace screentest {
namespace {

using Game::CentredX;

// Gives "text @x,y RRGGBB fN", with N the frame of the print. The text is turned from CP932 to
// UTF-8 so that it compares with plain literals and reads well in a failure.
std::string Line(const PrintRecord& p) {
    char rgb[16];
    std::snprintf(rgb, sizeof rgb, "%06X", p.rgb);
    return plat::ToUtf8(p.text) + " @" + std::to_string(p.x) + "," + std::to_string(p.y) + " " + rgb + " f" +
           std::to_string(p.frame);
}

std::vector<std::string> Lines(const std::vector<PrintRecord>& prints) {
    std::vector<std::string> out;
    for (const auto& p : prints)
        out.push_back(Line(p));
    return out;
}

TEST(PromptScreenTest, ConfirmBoxCentresTheQuestion) {
    // The widths sit around the edge of the centring: 44 bytes start at 8, 45 at 0, 30 at 120, and
    // 60 is clamped to 0. These fit 360 - 8 * bytes.
    for (size_t bytes : {44u, 45u, 30u, 60u}) {
        ScreenHarness h;
        h.At(2, [&] { h.Click(320, 210); });
        EXPECT_EQ(Game::ConfirmBox(std::string(bytes, 'x')), 1);
        ASSERT_FALSE(h.Prints().empty());
        EXPECT_EQ(h.Prints()[0].x, CentredX(bytes)) << bytes;
        EXPECT_EQ(h.Prints()[0].y, 0);
    }
}

// Clicks are given in screen coordinates, but the printed positions belong to the text layer's own
// canvas, so 210 on the screen and 42 in the print lines describe the same row.
TEST(PromptScreenTest, ConfirmBoxHoverAndWhatAnswersIt) {
    ScreenHarness h;
    h.At(2, [&] { h.MoveTo(320, 210); }); // はい
    h.At(4, [&] { h.MoveTo(450, 210); }); // いいえ
    h.At(6, [&] { h.RightClick(); });
    h.At(7, [&] { h.Key(plat::dik::Escape); });
    h.At(8, [&] { h.Key(plat::dik::Return); });
    h.At(9, [&] { h.Click(380, 210); }); // between the answers
    h.At(11, [&] { h.Click(450, 210); });
    EXPECT_EQ(Game::ConfirmBox(plat::Sjis(u8"ロードしてもよろしいですか？")), 0);
    EXPECT_EQ(h.Frame(), 11);
    // Both answers are printed as one line first, then each is reprinted alone when its hover
    // state changes. The second starts at 264 + 3 * 32 = 360, after two characters and a
    // full-width space. Frame 4 has two prints because the cursor goes straight from one answer to
    // the other. Frames 6 to 8 have none: right click, Escape and Return neither answer nor
    // repaint. The click at 9 only takes the cursor off いいえ.
    EXPECT_EQ(Lines(h.Prints()), (std::vector<std::string>{
                                     "ロードしてもよろしいですか？ @136,0 FFFFFF f0",
                                     "はい　いいえ @264,42 FFFFFF f0",
                                     "はい @264,42 FF0000 f2",
                                     "はい @264,42 FFFFFF f4",
                                     "いいえ @360,42 FF0000 f4",
                                     "いいえ @360,42 FFFFFF f9",
                                     "いいえ @360,42 FF0000 f11",
                                 }));
    EXPECT_EQ(h.Published().at("wait"), "confirm");
    // Both nodes destroyed: the screen alone is left.
    EXPECT_EQ(h.NodeCountNow(), 1);
    EXPECT_EQ(h.At(4).Visible("TextLayer").size(), 1u);
}

TEST(PromptScreenTest, NoticeTimeStartsOnceTheButtonIsUp) {
    int plain = 0;
    {
        ScreenHarness h;
        Game::ShowNotice(plat::Sjis(u8"セーブしました"), 2000);
        plain = h.Frame();
        EXPECT_EQ(h.NodeCountNow(), 1);
        ASSERT_FALSE(h.Prints().empty());
        EXPECT_EQ(h.Prints()[0].x, CentredX(14));
    }
    // Integer division gives 117, the least number of frames that 2000 ms may take at about 17 ms
    // each. The exact count is kept in plain for the held-button case below.
    EXPECT_GE(plain, 2000 / 17);
    ScreenHarness h;
    // The button went down two frames before the notice (the click that
    // saved) and comes up at frame 20.
    h.At(1, [&] {
        h.MoveTo(400, 300);
        h.Hold(Button::Left);
    });
    h.At(20, [&] { h.Release(Button::Left); });
    // These two frames let the press at frame 1 happen before the notice opens, so the notice
    // meets a button that is already down.
    Game::Frame();
    Game::Frame();
    Game::ShowNotice(plat::Sjis(u8"セーブしました"), 2000);
    // Frame 20, the release, takes the place of frame 1 in the plain run, hence 19 frames more.
    // Time spent with the button held does not count.
    EXPECT_EQ(h.Frame(), plain + 19);
    ScreenHarness early;
    early.At(10, [&] { early.Click(10, 10); });
    Game::ShowNotice(plat::Sjis(u8"セーブしました"), 2000);
    // A fresh press ends the notice at once, long before its time is up.
    EXPECT_EQ(early.Frame(), 10);
}

TEST(PromptScreenTest, ARequestUnwindsThroughThePrompts) {
    for (int which = 0; which < 3; ++which) {
        ScreenHarness h;
        h.UseSample();
        h.RequestAt(3, 1); // back to the title
        // No request has this as its expected code, so a prompt that returns normally instead of
        // throwing fails the check below.
        int code = -1;
        try {
            if (which == 0)
                Game::ShowNotice(plat::Sjis(u8"セーブしました"), 2000);
            else if (which == 1)
                Game::ConfirmBox("?");
            else
                Game::ShowManual();
        } catch (const ScriptException& e) {
            code = e.code;
        }
        EXPECT_EQ(code, BackToTitle) << which;
        // The exception leaves from inside the prompt's wait, so its nodes and pictures must be
        // let go during unwinding, not by code after the wait.
        EXPECT_EQ(h.NodeCountNow(), 1) << which;
        EXPECT_EQ(h.PicturesHeld(), 0) << which;
    }
}

TEST(PromptScreenTest, ManualPagesWrapAndEachChangeReleasesTheOldPage) {
    ScreenHarness h;
    h.UseSample();
    auto click = [&](int frame, int button) {
        const Game::ManualButtonLayout& b = Game::ManualButtonAt(button);
        // The layout is captured by value because the action runs later, inside ShowManual, when
        // this helper has already returned.
        h.At(frame, [&h, b] { h.Click(b.hit.left + 10, b.hit.top + 10); });
    };
    const Game::ManualButtonLayout& next = Game::ManualButtonAt(Game::ManualNext);
    h.At(1, [&] { h.MoveTo(next.hit.left + 10, next.hit.top + 10); });
    click(2, Game::ManualNext);
    click(4, Game::ManualPrevious);
    click(6, Game::ManualPrevious); // 1 -> 4
    click(8, Game::ManualNext);     // 4 -> 1
    h.At(10, [&] { h.RightClick(); });
    Game::ShowManual();
    EXPECT_EQ(h.Frame(), 10);
    // The buttons' picture is held for the whole manual, while each page is released before the
    // next is loaded, so two pages are not held together. The pages go 1, 2, 1, 4, 1; page 3 is
    // not visited.
    EXPECT_EQ(h.PictureLines(),
              (std::vector<std::string>{"load title/rm_parts", "load title/rm_base1", "release title/rm_base1",
                                        "load title/rm_base2", "release title/rm_base2", "load title/rm_base1",
                                        "release title/rm_base1", "load title/rm_base4", "release title/rm_base4",
                                        "load title/rm_base1", "release title/rm_base1", "release title/rm_parts"}));
    EXPECT_EQ(h.PicturesHeld(), 0);
    EXPECT_EQ(h.NodeCountNow(), 1);
    // The page and its three buttons while it showed; the hovered button
    // with its lit image (lit after frame 1, drawn by frame 2).
    const FrameRecord& shown = h.At(3);
    ASSERT_EQ(shown.Visible().size(), 4u);
    EXPECT_EQ(shown.Visible()[0].width, 800);
    EXPECT_EQ(h.Published().at("wait"), "manual 1");
    const FrameRecord& hovered = h.At(2);
    // Node 0 is the page and the buttons follow in order, so button n is node 1 + n. The lit image
    // starts at 56 in the shared picture and the unlit one at 0.
    EXPECT_EQ(hovered.Visible()[1 + Game::ManualNext].source.left, 56);
    EXPECT_EQ(hovered.Visible()[1 + Game::ManualPrevious].source.left, 0);
}

TEST(PromptScreenTest, TheCloseButtonEndsTheManual) {
    ScreenHarness h;
    h.UseSample();
    const Game::ManualButtonLayout& close = Game::ManualButtonAt(Game::ManualClose);
    // One pixel inside the corner, so this also checks that the hit area reaches that far.
    h.At(3, [&] { h.Click(close.hit.left + 1, close.hit.top + 1); });
    Game::ShowManual();
    EXPECT_EQ(h.Frame(), 3);
    EXPECT_EQ(h.NodeCountNow(), 1);
    EXPECT_EQ(h.PicturesHeld(), 0);
}

} // namespace
} // namespace screentest
