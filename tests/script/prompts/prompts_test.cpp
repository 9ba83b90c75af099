// The sprite prompts' pixels over a screen of their own: where the
// question's ink starts, the hover colours, and the manual's hover image
// and page release.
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

class ManualTest : public PromptTest {
protected:
    ManualTest() {
        MakeScriptFolder({{"title/rm_base1.png", SolidPng(800, 600, 0x100000FF)},
                          {"title/rm_base2.png", SolidPng(800, 600, 0x200000FF)},
                          {"title/rm_base3.png", SolidPng(800, 600, 0x300000FF)},
                          {"title/rm_base4.png", SolidPng(800, 600, 0x400000FF)},
                          {"title/rm_parts.png", SolidPng(106, 162, 0x808080FF)}});
    }
    // Clicks a button at the given frames (hovered the frame before).
    void ClickAt(int frame, int button) {
        const ManualButtonLayout& b = ManualButtonAt(button);
        CursorAt(frame - 1, b.hit.left + 10, b.hit.top + 10);
        fake_.pressedAt[frame] = InputMouseLeft;
    }
};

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
