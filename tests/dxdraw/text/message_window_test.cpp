// The message window: its children, and the open and close tasks of every
// animation kind counted in updates.
#include <gtest/gtest.h>

#include <stdexcept>

#include "dxdraw/message_window.hpp"
#include "text_support.hpp"

namespace {

using namespace texttest;

class MessageWindowTest : public TextTest {
protected:
    MessageWindowTest()
    {
        // The text and task state is global and outlives a test, so it is reset before the box
        // glyphs and the frame hook are put in place.
        TextGlobal().Reset();
        g_Act.Reset();
        box.Install();
        // Stands in for waiting on a frame. The count goes up before the comparison, so frames
        // equals throwAt when the exception leaves, and a count already past throwAt does not
        // throw.
        TextGlobal().hooks.waitFrame = [this] {
            ++frames;
            if (frames == throwAt)
                throw std::runtime_error("back to title");
        };
    }
    ~MessageWindowTest() override
    {
        // The hook captures this fixture, so the global state is reset while the fixture still
        // exists.
        TextGlobal().Reset();
        g_Act.Reset();
    }
    NodePtr<MessageWindow> Make(int w = 800, int h = 200)
    {
        // The four numbers after the size are the left, right, top and bottom margins of the text,
        // and the last argument switches on text flag 0x8000, as the construction test checks.
        return NodePtr<MessageWindow>(new MessageWindow(w, h, 24, 40, 44, 16, 1));
    }
    // Steps a task to its end; the number of updates it took.
    static int Run(ACT* act, const std::function<void()>& each = {})
    {
        ScopedACT task(act);
        int updates = 0;
        while (task->status != -1) {
            UpdateACT(task.Get());
            ++updates;
            if (each && task->status != -1)
                each();
            // A task that never ends then fails the expected count instead of hanging the run.
            if (updates > 10000)
                break;
        }
        return updates;
    }

    BoxFontFixture box;
    int frames = 0;
    int throwAt = -1;
};

TEST_F(MessageWindowTest, MessageWindowConstruction)
{
    auto w = Make();
    CanvasNode* frame = w->Frame();
    TextLayer* text = w->Text();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(w->FirstChild(), static_cast<Node*>(frame));
    EXPECT_EQ(w->LastChild(), static_cast<Node*>(text));
    EXPECT_EQ(frame->Params().mode, 2u);
    EXPECT_EQ(frame->Params().level, 128);
    EXPECT_EQ(Pixel32(frame->Canvas(), 0, 0), 0x00000000u);
    EXPECT_EQ(Pixel32(frame->Canvas(), 799, 199), 0x00000000u);
    // The margins come off the size, giving 736 × 140, and the left and top ones become the
    // position of the text.
    EXPECT_EQ(text->GetWidth(), 800 - 24 - 40);
    EXPECT_EQ(text->GetHeight(), 200 - 44 - 16);
    EXPECT_EQ(text->Position()[0], 24.0f);
    EXPECT_EQ(text->Position()[1], 44.0f);
    EXPECT_EQ(text->GetTextFlags(), 3u | 0x8000u);
    EXPECT_TRUE(w->IsShown());
    EXPECT_EQ(w->animationKind, 0);
    EXPECT_EQ(w->charWaitMs, 0);
    NodePtr<MessageWindow> plain(new MessageWindow(100, 50, 0, 0, 0, 0, 0));
    EXPECT_EQ(plain->Text()->GetTextFlags(), 3u);
}

// Kind 0 has no animation: Open and Close do their work before they return and hand back a task
// whose status is already -1, so CloseAndWait finds nothing to wait for.
TEST_F(MessageWindowTest, MessageWindowKindZeroRunsNoFrame)
{
    auto w = Make();
    const int freeBefore = FreeACTCount();
    {
        // Each task is held in a scope of its own, so that it is back in the pool before the free
        // count is compared at the end.
        ScopedACT open(w->Open());  // already shown: ends at once
        EXPECT_EQ(open->status, -1);
    }
    w->CloseAndWait();
    EXPECT_FALSE(w->IsShown());
    EXPECT_EQ(frames, 0);
    {
        ScopedACT close(w->Close());  // already closed: nothing changes
        EXPECT_EQ(close->status, -1);
        EXPECT_FALSE(w->IsShown());
    }
    {
        ScopedACT open(w->Open());
        EXPECT_EQ(open->status, -1);
    }
    EXPECT_TRUE(w->IsShown());
    EXPECT_TRUE(w->Text()->IsShown());
    EXPECT_EQ(w->Frame()->Params().level, 128);
    EXPECT_EQ(w->Frame()->Part().source, (Rect{0, 0, 800, 200}));
    EXPECT_EQ(FreeACTCount(), freeBefore);
}

// An even and an odd level both take 65 updates, which fits steps of 2 with the odd one rounded up
// to 64 steps, plus a closing update. The odd case also shows that the exact level comes back and
// not a rounded one.
TEST_F(MessageWindowTest, MessageWindowFadeRoundTrip)
{
    for (int level : {128, 127}) {
        SCOPED_TRACE(level);
        auto w = Make();
        w->animationKind = 1;
        w->Frame()->Params().level = static_cast<int16_t>(level);
        bool textSeen = false;
        // The text is hidden only while the fade runs. Its own shown state is put back at the end,
        // even though the window itself is then hidden.
        EXPECT_EQ(Run(w->Close(), [&] { textSeen = textSeen || w->Text()->IsShown(); }), 65);
        EXPECT_FALSE(textSeen);
        EXPECT_FALSE(w->IsShown());
        EXPECT_TRUE(w->Text()->IsShown());
        EXPECT_EQ(w->Frame()->Params().level, level);
        EXPECT_EQ(Run(w->Open(), [&] { textSeen = textSeen || w->Text()->IsShown(); }), 65);
        EXPECT_FALSE(textSeen);
        EXPECT_TRUE(w->IsShown());
        EXPECT_TRUE(w->Text()->IsShown());
        EXPECT_EQ(w->Frame()->Params().level, level);
    }
}

// Kind 2 works on the width and kind 3 on the height. The counts fit steps of 16: 800 / 16 = 50
// and a closing update. A length of 2 is already the centre strip, so it ends on the first update.
TEST_F(MessageWindowTest, MessageWindowRevealTable)
{
    struct Case {
        int kind;
        int w, h;
        int updates;
    } cases[] = {
        {2, 800, 200, 51}, {2, 801, 200, 51}, {2, 2, 200, 1}, {2, 3, 10, 2},
        {3, 200, 800, 51}, {3, 200, 801, 51}, {3, 10, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.w << "x" << c.h);
        auto w = Make(c.w, c.h);
        w->animationKind = c.kind;
        // A position away from zero shows both that the strip is centred relative to the window
        // and that the old place is restored.
        w->Frame()->SetPosition(30, 40);
        ImagePart original = w->Frame()->Part();
        // Close: narrows to the centre strip, then puts part and x back.
        std::vector<int> sizes;
        const bool vertical = c.kind == 3;
        auto record = [&] {
            const Rect& s = w->Frame()->Part().source;
            sizes.push_back(vertical ? s.bottom - s.top : s.right - s.left);
        };
        EXPECT_EQ(Run(w->Close(), record), c.updates);
        EXPECT_FALSE(w->IsShown());
        EXPECT_EQ(w->Frame()->Part().source, original.source);
        EXPECT_EQ(w->Frame()->Position()[0], 30.0f);
        EXPECT_EQ(w->Frame()->Position()[1], 40.0f);
        // A length of 2 ends at once and records nothing. Otherwise the first update of a close
        // still shows the full size.
        if (!sizes.empty()) {
            EXPECT_EQ(sizes.front(), vertical ? c.h : c.w);
        }
        // Open: grows from the centre strip and ends on the full part.
        sizes.clear();
        // Real positions here start at 30, so a negative value can mark that none has been stored
        // yet.
        float firstPos = -1;
        EXPECT_EQ(Run(w->Open(),
                      [&] {
                          record();
                          if (firstPos < 0)
                              firstPos = w->Frame()->Position()[vertical ? 1 : 0];
                      }),
                  c.updates);
        const int size = vertical ? c.h : c.w;
        if (!sizes.empty()) {
            // The strip has the same parity as the full length, so it sits exactly in the middle:
            // 800 starts with 2 pixels at 30 + 399, 801 with 1 pixel at 30 + 400.
            EXPECT_EQ(sizes.front(), (size & 1) ? 1 : 2);
            EXPECT_EQ(firstPos, (vertical ? 40 : 30) + ((size & 1) ? size / 2 : size / 2 - 1));
        }
        EXPECT_TRUE(w->IsShown());
        EXPECT_TRUE(w->Text()->IsShown());
        EXPECT_EQ(w->Frame()->Part().source, original.source);
        EXPECT_EQ(w->Frame()->Part().width, original.width);
        EXPECT_EQ(w->Frame()->Part().height, original.height);
        EXPECT_EQ(w->Frame()->Position()[0], 30.0f);
        EXPECT_EQ(w->Frame()->Position()[1], 40.0f);
    }
}

// An exception from the frame hook passes through CloseAndWait, and the task has to return to the
// pool on the way, or each interrupted close would use up a slot.
TEST_F(MessageWindowTest, MessageWindowCloseAndWaitSurvivesAThrowingFrame)
{
    auto w = Make();
    w->animationKind = 1;
    const int freeBefore = FreeACTCount();
    throwAt = 3;
    EXPECT_THROW(w->CloseAndWait(), std::runtime_error);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(FreeACTCount(), freeBefore);
    // Many interrupted animations never drain the pool.
    for (int i = 0; i < 200; ++i) {
        // The hook throws only when the count is exactly 3, so without this the later rounds would
        // run past it and finish normally.
        frames = 0;
        // An interrupted fade leaves the level where it stopped.
        w->Frame()->Params().level = 128;
        EXPECT_THROW(w->CloseAndWait(), std::runtime_error);
    }
    EXPECT_EQ(FreeACTCount(), freeBefore);
    // With throwing switched off, the window must still be able to close after all the interrupted
    // attempts.
    throwAt = -1;
    frames = 0;
    w->CloseAndWait();
    EXPECT_FALSE(w->IsShown());
    EXPECT_GT(frames, 0);
}

} // namespace
