// The sprite prompts over a screen of their own: where the question is
// printed, which input answers the yes/no box, the hover colours, the
// notice's time, a request unwinding through a prompt, and the manual.
#include <cstring>
#include <optional>

#include "../../dxdraw/text/text_support.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/text_layer.hpp"
#include "dxdraw/transform.hpp"
#include "play_test_support.hpp"
#include "script/prompts.hpp"
#include "shell/input.hpp"

namespace gametest {
namespace {

using namespace Game;

class PromptTest : public PlayTest {
protected:
    PromptTest() {
        plat::Fonts().Reset();
        font_.glyphs[0x3000] = plat::BoxGlyph{0, 0, 0, 0, 32}; // the full-width space
        font_.Install();
        screen_.reset(new LayerGroup);
        State().MainScreen = screen_.get();
    }
    ~PromptTest() override {
        State().MainScreen = nullptr;
        screen_.reset();
        plat::Fonts().Reset();
    }

    std::vector<Node*> Children() const {
        std::vector<Node*> out;
        for (Node* n = screen_->FirstChild(); n; n = n->NextSibling())
            out.push_back(n);
        return out;
    }
    TextLayer* Layer() const {
        for (Node* n : Children())
            if (auto* t = dynamic_cast<TextLayer*>(n))
                return t;
        return nullptr;
    }
    // The first column of the layer's line 0 with a drawn pixel, -1 none.
    int FirstInkX(TextLayer& layer, int y) const {
        for (int x = 0; x < layer.GetWidth(); ++x)
            if (texttest::Pixel32(layer.Canvas(), x, y) & 0xFFFFFF)
                return x;
        return -1;
    }
    // The ink at the middle of an answer: 'W' white, 'R' red, '-' other.
    char AnswerColour(int x) const {
        const uint32_t p = texttest::Pixel32(Layer()->Canvas(), x + 16, 42 + 16);
        const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        if (r >= 0xF0 && g >= 0xF0 && b >= 0xF0)
            return 'W';
        return r >= 0xF0 && g < 0x10 && b < 0x10 ? 'R' : '-';
    }
    void CursorAt(int frame, int x, int y) { cursors_[frame] = {x, y}; }
    void Wire() {
        fake_.onFrame = [this](int f) {
            if (auto it = cursors_.find(f); it != cursors_.end()) {
                fake_.cursorX = it->second.first;
                fake_.cursorY = it->second.second;
            }
            if (probe_)
                probe_(f);
        };
        Install();
    }

    texttest::BoxFontFixture font_;
    NodePtr<LayerGroup> screen_;
    std::map<int, std::pair<int, int>> cursors_;
    std::function<void(int)> probe_;
};

TEST_F(PromptTest, CentringOfTheQuestion) {
    EXPECT_EQ(CentredX(44), 8);
    EXPECT_EQ(CentredX(45), 0);
    EXPECT_EQ(CentredX(30), 120);
    EXPECT_EQ(CentredX(60), 0); // clamped: the formula has no room
    for (size_t bytes : {44u, 45u, 30u, 60u}) {
        const std::string question(bytes, 'x');
        fake_ = FakeServices{};
        cursors_.clear();
        int inkX = -2;
        probe_ = [&](int f) {
            if (f == 1)
                inkX = FirstInkX(*Layer(), 16);
        };
        CursorAt(1, 450, 200);
        fake_.pressedAt[2] = InputMouseLeft;
        Wire();
        EXPECT_EQ(ConfirmBox(question), 0);
        EXPECT_EQ(inkX, CentredX(bytes)) << bytes;
    }
}

TEST_F(PromptTest, ConfirmBoxAnswersOnlyALeftClickOnAnAnswer) {
    struct Row {
        int x, y;
        int result;
    } rows[] = {{320, 210, 1}, {450, 210, 0}};
    for (const Row& r : rows) {
        fake_ = FakeServices{};
        cursors_.clear();
        probe_ = nullptr;
        CursorAt(1, r.x, r.y);
        fake_.pressedAt = {{2, InputMouseRight}, {3, InputCancel}, {4, InputDecide}, {5, InputDecide | InputCancel}};
        // A left click beside the answers does nothing either.
        CursorAt(6, 380, 210);
        fake_.pressedAt[7] = InputMouseLeft;
        CursorAt(8, r.x, r.y);
        fake_.pressedAt[9] = InputMouseLeft;
        Wire();
        EXPECT_EQ(ConfirmBox(Cp(u8"ロードしてもよろしいですか？")), r.result);
        EXPECT_EQ(fake_.frame, 9);
        EXPECT_TRUE(Children().empty()); // both nodes destroyed
    }
}

TEST_F(PromptTest, TheHoveredAnswerIsRed) {
    std::vector<std::string> colours; // yes, no at each frame
    probe_ = [&](int f) {
        if (f > 1)
            colours.push_back({AnswerColour(264), AnswerColour(360)});
    };
    CursorAt(2, 320, 210); // yes
    CursorAt(4, 450, 210); // no
    CursorAt(6, 10, 10);   // neither
    fake_.pressedAt[8] = InputMouseLeft;
    CursorAt(7, 320, 210);
    Wire();
    EXPECT_EQ(ConfirmBox("?"), 1);
    // Probed at the start of a frame: what the previous frame painted.
    ASSERT_EQ(colours.size(), 7u);
    EXPECT_EQ(colours, (std::vector<std::string>{"WW", "RW", "RW", "WR", "WR", "WW", "RW"}));
}

TEST_F(PromptTest, NoticeTimeStartsWhenTheButtonIsUp) {
    // Held from the start, released at frame 6: 2000 ms (125 frames of 16
    // ms) from then.
    fake_.heldAt = {{0, InputMouseLeft}, {6, 0}};
    size_t shown = 0;
    probe_ = [&](int) { shown = std::max(shown, Children().size()); };
    Wire();
    ShowNotice(Cp(u8"セーブしました"), 2000);
    EXPECT_EQ(fake_.frame, 6 + 125);
    EXPECT_EQ(shown, 2u);
    EXPECT_TRUE(Children().empty());

    // A click ends it early.
    fake_ = FakeServices{};
    fake_.pressedAt[10] = InputMouseLeft;
    Wire();
    ShowNotice(Cp(u8"セーブしました"), 2000);
    EXPECT_EQ(fake_.frame, 10);
}

TEST_F(PromptTest, ARequestUnwindsThroughThePrompts) {
    probe_ = [&](int f) {
        if (f == 3) {
            EXPECT_EQ(Children().size(), 2u);
            throw ScriptException{BackToTitle};
        }
    };
    Wire();
    EXPECT_THROW(ShowNotice(Cp(u8"セーブしました"), 2000), ScriptException);
    EXPECT_TRUE(Children().empty());
    fake_.frame = 0;
    EXPECT_THROW(ConfirmBox("?"), ScriptException);
    EXPECT_TRUE(Children().empty());
}

class ManualTest : public PromptTest {
protected:
    ManualTest() {
        MakeScriptFolder({{"title/rm_base1.png", SolidPng(800, 600, 0x100000FF)},
                          {"title/rm_base2.png", SolidPng(800, 600, 0x200000FF)},
                          {"title/rm_base3.png", SolidPng(800, 600, 0x300000FF)},
                          {"title/rm_base4.png", SolidPng(800, 600, 0x400000FF)},
                          {"title/rm_parts.png", SolidPng(106, 162, 0x808080FF)}});
    }
    // The page shown: the red byte of its picture / 16.
    int Page() const {
        auto* page = dynamic_cast<SpriteNode*>(Children().front());
        if (!page || !page->GetSurface())
            return 0;
        return static_cast<int>((texttest::Pixel32(*page->GetSurface(), 0, 0) >> 16 & 0xFF) / 16);
    }
    // Clicks a button at the given frames (hovered the frame before).
    void ClickAt(int frame, int button) {
        const ManualButtonLayout& b = ManualButtonAt(button);
        CursorAt(frame - 1, b.hit.left + 10, b.hit.top + 10);
        fake_.pressedAt[frame] = InputMouseLeft;
    }
};

TEST_F(ManualTest, PagesWrapBothWays) {
    std::map<int, int> pages; // frame -> page
    probe_ = [&](int f) { pages[f] = Page(); };
    int f = 2;
    for (int i = 0; i < 4; ++i, f += 2)
        ClickAt(f, ManualNext);
    ClickAt(f, ManualPrevious); // 1 -> 4
    ClickAt(f + 2, ManualPrevious);
    ClickAt(f + 4, ManualClose);
    Wire();
    ShowManual();
    EXPECT_EQ(pages[1], 1);
    EXPECT_EQ(pages[3], 2);
    EXPECT_EQ(pages[5], 3);
    EXPECT_EQ(pages[7], 4);
    EXPECT_EQ(pages[9], 1); // next from 4
    EXPECT_EQ(pages[11], 4); // previous from 1
    EXPECT_EQ(pages[13], 3);
    EXPECT_EQ(fake_.frame, f + 4);
    EXPECT_TRUE(Children().empty());
}

TEST_F(ManualTest, HoverRightClickAndTheOldPageReleased) {
    Surface* first = nullptr;
    std::optional<uint32_t> firstCountAfter;
    ImagePart hovered{}, normal{};
    probe_ = [&](int f) {
        auto kids = Children();
        ASSERT_EQ(kids.size(), 4u);
        if (f == 1) {
            first = dynamic_cast<SpriteNode*>(kids[0])->GetSurface();
            first->AddRef();
        }
        if (f == 3)
            dynamic_cast<SpriteNode*>(kids[1 + ManualNext])->GetImagePart(&hovered);
        if (f == 4) {
            firstCountAfter = first->RefCount();
            dynamic_cast<SpriteNode*>(kids[1 + ManualNext])->GetImagePart(&normal);
        }
    };
    ClickAt(3, ManualNext); // hovered at 2, clicked at 3
    fake_.pressedAt[6] = InputMouseRight;
    Wire();
    ShowManual();
    EXPECT_EQ(fake_.frame, 6);
    EXPECT_TRUE(Children().empty());
    // Only our reference kept the first page alive after the change.
    ASSERT_TRUE(firstCountAfter);
    EXPECT_EQ(*firstCountAfter, 1u);
    first->Release();
    EXPECT_EQ(hovered.source.left, 56);
    EXPECT_EQ(hovered.source.top, 0);
    EXPECT_EQ(normal.source.left, 0); // the new page starts unlit
}

} // namespace
} // namespace gametest
