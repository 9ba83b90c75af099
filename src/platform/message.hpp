// Window messages: what the toolkit's callbacks (or the headless input
// script) turn events into, queued for the shell's message pump. The pump
// pops one message at a time and dispatches it in C++; no game code ever
// runs under a toolkit callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/geometry.hpp"

namespace plat {

enum class MessageKind {
    Close,       // the close box, Alt+F4, or gtk_window_close on the game window
    Command,     // id: a menu item or an accelerator
    Char,        // byte: one CP932 byte of a typed character; keyData
    ActivateApp, // active: the application gained or lost the focus
    Activate,    // the game window got the focus
    MouseMove,   // x, y: window coordinates of the drawing area
    Paint,       // rect: to be repainted (only scripted; exposes are served
                 // from the front image)
    Quit,        // SIGINT, SIGTERM or SIGHUP: end without the close box
};

struct Message {
    MessageKind kind = MessageKind::Paint;
    int id = 0;
    int x = 0;
    int y = 0;
    uint8_t byte = 0;
    // DIK code << 16 | 1 (a repeat count of one), as WM_CHAR's lParam.
    uint32_t keyData = 0;
    bool active = false;
    Rect rect;
};

// The process's message queue (one per back end). Main thread only.
class MessageQueue {
public:
    // A MouseMove following a MouseMove at the tail replaces it (Windows
    // coalesces pointer moves). A Close is dropped while a ModalScope is
    // open.
    void Post(const Message& message);
    std::optional<Message> Pop();
    bool Empty() const { return messages_.empty(); }
    size_t Size() const { return messages_.size(); }
    void Clear() { messages_.clear(); }

private:
    std::deque<Message> messages_;
};

// Open while a modal box or dialog runs: the game window counts as
// disabled, so its Close is dropped. Nests.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};
bool ModalOpen();

// Runs the toolkit's pending events into the current back end's queue.
// block = false: GTK runs up to 64 non-blocking iterations. block = true:
// first one blocking iteration (the shell calls it only while the
// application is inactive and the queue is empty), then the same. The
// headless back end never blocks: a block delivers the next scripted step
// at once, moving the virtual clock as if the frames between had passed;
// the frame counter stays, and the later steps keep their distance from
// that step. With no step left the run fails with status 3. Both end with the
// activation check (which may queue ActivateApp) and post a Quit for a
// caught signal.
void Drain(bool block);
// The oldest queued message, removed; nothing when the queue is empty.
std::optional<Message> Pop();
// Queues a message in the current back end's queue (back ends, tests).
void PostMessage(const Message& message);

} // namespace plat
