// The message window: a layer group of a half-transparent black frame and
// an inset text layer, opened and closed by small tasks that the caller
// steps frame by frame (kind 0 at once, 1 fade, 2 and 3 reveals).
#pragma once

#include "dxdraw/sprite.hpp"
#include "dxdraw/text_layer.hpp"
#include "dxdraw/transform.hpp"
#include "shell/act.hpp"

class MessageWindow : public LayerGroup {
public:
    MessageWindow(int w, int h, int left, int right, int top, int bottom, int antiAliased);

    // Free-standing tasks; the caller runs UpdateACT and a frame until the
    // status is -1, then DeleteACT.
    ACT* Open();
    ACT* Close();
    // Runs the close task to its end; the task goes on every exit.
    void CloseAndWait();

    CanvasNode* Frame() const { return frame_; }
    TextLayer* Text() const { return text_; }

    int animationKind = 0;
    int charWaitMs = 0;
    int gameWords[3] = {1, 0, 0};

protected:
    ~MessageWindow() override = default;

private:
    CanvasNode* frame_ = nullptr;  // children: owned by the group
    TextLayer* text_ = nullptr;
};

// The window's own frame step, reached through the text hooks' waitFrame.
int MessageWindowOpenHandler(ACT* act, int message, intptr_t a, intptr_t b);
int MessageWindowCloseHandler(ACT* act, int message, intptr_t a, intptr_t b);
