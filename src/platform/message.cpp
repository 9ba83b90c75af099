/*
 * Implements the message queue, the modal depth that makes Post drop a Close, and free functions
 * that forward to the current back end.
 */
#include "platform/message.hpp"

#include "platform/platform.hpp"

namespace plat {
namespace {

// A count, not a flag: when an inner scope ends, depth goes from 2 to 1 and the outer one still
// blocks Close.
struct ModalState {
    int depth = 0;
    void Reset() { depth = 0; }
};

ModalState& Modal() {
    static ModalState state;
    return state;
}

} // namespace

void MessageQueue::Post(const Message& message) {
    if (message.kind == MessageKind::Close && ModalOpen())
        return;
    // Only the tail is compared, so a move never jumps ahead of a command queued between two
    // moves.
    if (message.kind == MessageKind::MouseMove && !messages_.empty() &&
        messages_.back().kind == MessageKind::MouseMove) {
        messages_.back() = message;
        return;
    }
    messages_.push_back(message);
}

std::optional<Message> MessageQueue::Pop() {
    if (messages_.empty())
        return std::nullopt;
    Message m = messages_.front();
    messages_.pop_front();
    return m;
}

ModalScope::ModalScope() { ++Modal().depth; }
ModalScope::~ModalScope() { --Modal().depth; }
bool ModalOpen() { return Modal().depth > 0; }

void Drain(bool block) { Current().Drain(block); }
std::optional<Message> Pop() { return Current().Queue().Pop(); }
void PostMessage(const Message& message) { Current().Queue().Post(message); }

} // namespace plat
