// Typing on the headless back end's frame clock with scripted input: the
// text layer's waits are the shell's WaitInput and WaitFrame; frames are
// counted, never wall time. Also the font rows of the shell's services.
#include <gtest/gtest.h>

#include "dxdraw/font_services.hpp"
#include "dxdraw/message_window.hpp"
#include "dxdraw/text_layer.hpp"
#include "platform/clock.hpp"
#include "shell/exception.hpp"
#include "shell/frame.hpp"
#include "shell/support/fake_services.hpp"
#include "text_support.hpp"

namespace {

using namespace texttest;

class TextLayerTypingTest : public WindowTest {
protected:
    TextLayerTypingTest()
    {
        plat::Fonts().Reset();
        TextGlobal().Reset();  // the shell's own waits and input words
        box.Install();
        OpenWindow();
        AttachDevices();
        InitACTRoots();
    }
    ~TextLayerTypingTest() override
    {
        FreeACTRoots();
        TextGlobal().Reset();
        plat::Fonts().Reset();
    }

    // Frame numbers at each character's callback, then at the end.
    std::vector<uint64_t> Type(const char* text, int waitMs)
    {
        NodePtr<TextLayer> layer(new TextLayer(400, 64));
        frames.clear();
        layer->Print(0, 0xFFFFFF, waitMs, text, &Record, this);
        frames.push_back(plat::FrameNumber());
        return frames;
    }
    static void Record(void* self)
    {
        static_cast<TextLayerTypingTest*>(self)->frames.push_back(plat::FrameNumber());
    }
    static std::vector<uint64_t> Steps(const std::vector<uint64_t>& f)
    {
        std::vector<uint64_t> d;
        for (size_t i = 1; i < f.size(); ++i)
            d.push_back(f[i] - f[i - 1]);
        return d;
    }

    BoxFontFixture box;
    std::vector<uint64_t> frames;
};

TEST_F(TextLayerTypingTest, TextLayerEachCharacterTakesTheFramesOfItsWait)
{
    WaitFrame();
    const uint64_t before = plat::FrameNumber();
    WaitInput(20, 3);
    const uint64_t perChar = plat::FrameNumber() - before;
    ASSERT_GT(perChar, 0u);
    EXPECT_EQ(Steps(Type("abcd", 20)), std::vector<uint64_t>(4, perChar));
    // waitMs 0: no wait, no callback, no frame.
    const uint64_t start = plat::FrameNumber();
    EXPECT_EQ(Type("abcd", 0), std::vector<uint64_t>{start});
}

TEST_F(TextLayerTypingTest, TextLayerClickCutsOnlyItsCharacter)
{
    WaitFrame();
    const uint64_t before = plat::FrameNumber();
    WaitInput(100, 3);
    const uint64_t perChar = plat::FrameNumber() - before;
    ASSERT_GE(perChar, 5u);
    // A click in the middle of character 3's wait.
    const uint64_t now = plat::FrameNumber();
    const uint64_t clickAt = now + 2 * perChar + 3;
    Script((std::to_string(clickAt) + " keydown Return\n" + std::to_string(clickAt + 1) + " keyup Return\n").c_str());
    std::vector<uint64_t> steps = Steps(Type("abcde", 100));
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0], perChar);
    EXPECT_EQ(steps[1], perChar);
    EXPECT_LT(steps[2], perChar);
    EXPECT_EQ(steps[3], perChar);
    EXPECT_EQ(steps[4], perChar);
}

TEST_F(TextLayerTypingTest, TextLayerHeldSkipKeyTypesWithoutWaits)
{
    Script("1 keydown LShift\n");
    WaitFrame();
    WaitFrame();
    const uint64_t start = plat::FrameNumber();
    std::vector<uint64_t> f = Type("abcdef", 50);
    EXPECT_EQ(f.size(), 7u);  // the callback still runs
    EXPECT_EQ(f.back(), start);
}

TEST_F(TextLayerTypingTest, TextLayerMenuRequestDuringTypingLeavesNothing)
{
    NodePtr<TextLayer> layer(new TextLayer(400, 64));
    layer->SetFont(16, 0, nullptr);
    layer->SetTextFlags(3 | TextAntiAliased);
    const int baseDc = layer->GetFontObject()->Scratch()->DcCount();
    g_Shell.MenuRequest = 1;  // back to title, taken by the next frame
    EXPECT_THROW(layer->Print(0, 0xFFFFFF, 50, "abcd", nullptr, nullptr), ScriptException);
    EXPECT_EQ(layer->State().drawContext, nullptr);
    EXPECT_EQ(layer->GetFontObject()->Scratch()->DcCount(), baseDc);
    // A window closing by fade, interrupted the same way, frees its task.
    NodePtr<MessageWindow> w(new MessageWindow(200, 100, 8, 8, 8, 8, 1));
    w->animationKind = 1;
    const int freeBefore = FreeACTCount();
    g_Shell.MenuRequest = 2;
    EXPECT_THROW(w->CloseAndWait(), ScriptException);
    EXPECT_EQ(FreeACTCount(), freeBefore);
}

TEST(FontServicesTest, FontServicesBindTheShellRows)
{
    plat::Fonts().Reset();
    ShellServices s;
    BindFontServices(s);
    ShellFont* font = s.CreateDefaultFont();
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->font->HasFace());
    EXPECT_EQ(font->font->Family(), "IPAGothic");
    EXPECT_EQ(font->font->PixelHeight(), 16);
    // A text layer made after start-up takes the shell's DefaultFont.
    g_Shell.DefaultFont = font;
    TextGlobal().Reset();
    {
        NodePtr<TextLayer> layer(new TextLayer(32, 32));
        EXPECT_EQ(layer->State().defaultFont, font->font);
    }
    g_Shell.DefaultFont = nullptr;
    s.DeleteFont(font);
    EXPECT_EQ(s.CollectFontNames(), plat::ListFontFaces());
    TextGlobal().Reset();
    plat::Fonts().Reset();
}

} // namespace
