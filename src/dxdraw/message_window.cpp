/*
 * Builds a window from a frame and a text layer and animates its opening and closing. Open and
 * Close make a task whose handler forwards to one shared state machine: the create message records
 * the starting values, each update shows one step, and status -1 marks the end. The tasks change
 * the frame's level or image part directly, and closing puts the saved values back so that the
 * next opening starts from them.
 */
#include "dxdraw/message_window.hpp"

#include <memory>

namespace {

// Allocated on ActCreate, held in act->state and deleted on ActDestroy; the window is only
// borrowed and must outlive the task.
struct WindowTaskState {
    int step = 0;  // a fade's level, or a reveal's steps left
    int saved = 0; // the saved level or x
    MessageWindow* window = nullptr;
    ImagePart part{};
    ImagePart savedPart{};
    int x = 0;
    int target = 0;
};

// The reveal works on x, width and left/right; kind 3 on y, height and
// top/bottom.
struct Axis {
    bool vertical;
    int& Lo(Rect& r) const { return vertical ? r.top : r.left; }
    int& Hi(Rect& r) const { return vertical ? r.bottom : r.right; }
    int16_t& Size(ImagePart& p) const { return vertical ? p.height : p.width; }
    int Pos(CanvasNode& f) const { return static_cast<int>(f.Position()[vertical ? 1 : 0]); }
    void Move(CanvasNode& f, int v) const
    {
        if (vertical)
            f.SetPosition(f.Position()[0], static_cast<float>(v));
        else
            f.SetPosition(static_cast<float>(v), f.Position()[1]);
    }
};

// Pixels each edge travels between the full size and the centre band: 100 gives 49 + 2 + 49, 101
// gives 50 + 1 + 50.
int StartSteps(int w) { return (w & 1) ? w / 2 : w / 2 - 1; }

// The part's size has to follow its source rectangle, which StepReveal changes alone.
void ApplyPart(CanvasNode& frame, const Axis& ax, WindowTaskState& s)
{
    ax.Move(frame, s.x);
    ax.Size(s.part) = static_cast<int16_t>(ax.Hi(s.part.source) - ax.Lo(s.part.source));
    frame.SetImagePart(&s.part);
}

// Moves both edges by d (negative widens) and the position with them;
// an overshoot past the end is taken back so the last step is exact.
void StepReveal(const Axis& ax, WindowTaskState& s, int d)
{
    ax.Lo(s.part.source) += d;
    ax.Hi(s.part.source) -= d;
    s.x += d;
    s.step -= 8;
    // With 49 to travel, seven steps of 8 leave step at -7; both edges and the position then go
    // back by 7, for exactly 49.
    if (s.step < 0) {
        const int over = -s.step;
        const int back = d < 0 ? over : -over;
        ax.Lo(s.part.source) += back;
        ax.Hi(s.part.source) -= back;
        s.x += back;
        s.step = 0;
    }
}

int HandleWindowTask(ACT* act, int message, bool opening)
{
    auto* s = static_cast<WindowTaskState*>(act->state);
    if (message == ActDestroy) {
        delete s;
        act->state = nullptr;
        return 0;
    }
    if (message == ActCreate) {
        auto st = std::make_unique<WindowTaskState>();
        st->window = static_cast<MessageWindow*>(act->data);
        MessageWindow& w = *st->window;
        CanvasNode& frame = *w.Frame();
        TextLayer& text = *w.Text();
        // Handed to the task before any early return, so that ActDestroy frees it in every case.
        act->state = st.release();
        s = static_cast<WindowTaskState*>(act->state);
        // The window is already in the wanted state, so the task ends without touching it.
        if (w.IsShown() == opening) {
            act->status = -1;
            return 0;
        }
        const int kind = w.animationKind;
        if (kind == 1) {
            text.Hide();
            if (opening) {
                // An opening fade climbs from 0 to the level the frame has now.
                s->target = frame.Params().level;
                s->step = 0;
            } else {
                s->saved = s->step = frame.Params().level;
            }
        } else if (kind == 2 || kind == 3) {
            const Axis ax{kind == 3};
            frame.GetImagePart(&s->part);
            s->savedPart = s->part;
            text.Hide();
            const int size = ax.Hi(s->part.source) - ax.Lo(s->part.source);
            s->saved = ax.Pos(frame);
            s->step = StartSteps(size);
            if (opening) {
                const int lo = ax.Lo(s->part.source);
                // Starts from the centre band: for size 100 at lo 0 the edges are 49 and 51, and
                // the frame moves by 49 so the band appears in its final place.
                ax.Lo(s->part.source) = lo + ((size & 1) ? size / 2 : size / 2 - 1);
                ax.Hi(s->part.source) = ax.Lo(s->part.source) + ((size & 1) ? 1 : 2);
                s->x = s->saved + (ax.Lo(s->part.source) - lo);
                s->part.originX = s->part.originY = 0;
            } else {
                s->x = s->saved;
            }
        } else {
            // Every other kind finishes at once, within the create message.
            act->status = -1;
            if (opening) {
                w.Show();
                text.Show();
            } else {
                w.Hide();
            }
        }
        return 0;
    }
    if (message != ActUpdate || !s || act->status == -1)
        return 0;
    MessageWindow& w = *s->window;
    CanvasNode& frame = *w.Frame();
    TextLayer& text = *w.Text();
    const int kind = w.animationKind;
    if (kind == 1) {
        if (opening) {
            w.Show();
            // The clamp makes the last step exact for odd levels: target 5 runs 0, 2, 4, 5.
            s->step = std::min(s->step, s->target);
            frame.Params().level = static_cast<int16_t>(s->step);
            frame.AddChangeBits(ChangeContent);
            if (s->step == s->target) {
                w.Show();
                text.Show();
                act->status = -1;
            } else {
                s->step += 2;
            }
        } else {
            s->step = std::max(s->step, 0);
            frame.Params().level = static_cast<int16_t>(s->step);
            frame.AddChangeBits(ChangeContent);
            if (s->step == 0) {
                // The level is restored only once the window is hidden; a later opening fade reads
                // it as its target. The text's own flag is set again for the same reason.
                w.Hide();
                text.Show();
                frame.Params().level = static_cast<int16_t>(s->saved);
                act->status = -1;
            } else {
                s->step -= 2;
            }
        }
    } else if (kind == 2 || kind == 3) {
        const Axis ax{kind == 3};
        // Applied before stepping, so the first update shows the starting state and the one with
        // step 0 shows the exact end.
        ApplyPart(frame, ax, *s);
        w.Show();
        if (s->step == 0) {
            text.Show();
            if (!opening) {
                w.Hide();
                // Puts the full part and position back after hiding, ready for the next opening.
                frame.SetImagePart(&s->savedPart);
                ax.Move(frame, s->saved);
            }
            act->status = -1;
        } else {
            StepReveal(ax, *s, opening ? -8 : 8);
        }
    }
    return 0;
}

} // namespace

int MessageWindowOpenHandler(ACT* act, int message, intptr_t, intptr_t)
{
    return HandleWindowTask(act, message, true);
}

int MessageWindowCloseHandler(ACT* act, int message, intptr_t, intptr_t)
{
    return HandleWindowTask(act, message, false);
}

MessageWindow::MessageWindow(int w, int h, int left, int right, int top, int bottom, int antiAliased)
{
    // The local pointer holds the frame until AddChild accepts it; after that the group owns it
    // and frame_ only refers to it.
    NodePtr<CanvasNode> frame(new CanvasNode(w, h));
    frame->Params().mode = 2;
    frame->Params().level = 128;
    frame->Canvas().Fill(nullptr, 0, 255);
    if (AddChild(frame.get()))
        frame_ = frame.release();
    NodePtr<TextLayer> text(new TextLayer(w - left - right, h - top - bottom));
    text->SetPosition(static_cast<float>(left), static_cast<float>(top));
    text->SetCursor(0, 0);
    if (AddChild(text.get()))
        text_ = text.release();
    if (antiAliased && text_)
        text_->SetTextFlags(text_->GetTextFlags() | TextAntiAliased);
}

ACT* MessageWindow::Open()
{
    return MakeACT(&MessageWindowOpenHandler, this);
}

ACT* MessageWindow::Close()
{
    return MakeACT(&MessageWindowCloseHandler, this);
}

// Blocks until the close task reports -1, running one update per pass; without a waitFrame hook
// the passes follow each other without a pause.
void MessageWindow::CloseAndWait()
{
    ScopedACT task(Close());
    const TextHooks& hooks = TextGlobal().hooks;
    while (task->status != -1) {
        UpdateACT(task.Get());
        if (hooks.waitFrame)
            hooks.waitFrame();
    }
}
