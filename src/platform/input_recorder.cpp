/*
 * Turns input events into state that the game polls. Events set held flags and latches and add to
 * 64-bit motion sums; a read reports them, then uses up the latches and sums, so a second read
 * straight after shows only what is still held.
 */
#include "platform/input_recorder.hpp"

#include <algorithm>
#include <climits>

#include "platform/platform.hpp"

namespace plat {

namespace {

// Clamps rather than casts: a sum of 2147483648 cast to 32 bits would turn negative and reverse
// the motion.
int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

ReadResult InputRecorder::ReadKeyboard(uint8_t keys[256]) {
    if (!active_) {
        std::fill(keys, keys + 256, uint8_t{0});
        return ReadResult::Lost;
    }
    for (int k = 0; k < 256; ++k) {
        keys[k] = (held_[k] || latched_[k]) ? 0x80 : 0;
        latched_[k] = false;
    }
    return ReadResult::Ok;
}

ReadResult InputRecorder::ReadMouse(MouseState& state) {
    state = MouseState{};
    if (!active_)
        return ReadResult::Lost;
    state.dx = Saturate(dx_);
    state.dy = Saturate(dy_);
    state.wheel = Saturate(wheel_);
    dx_ = dy_ = wheel_ = 0;
    for (int b = 0; b < 4; ++b) {
        state.buttons[b] = (buttonHeld_[b] || buttonLatched_[b]) ? 0x80 : 0;
        buttonLatched_[b] = false;
    }
    return ReadResult::Ok;
}

void InputRecorder::KeyDown(uint8_t dik) {
    if (!active_)
        return;
    held_[dik] = true;
    latched_[dik] = true;
}

void InputRecorder::KeyUp(uint8_t dik) {
    if (!active_)
        return;
    // The latch stays set, so a key pressed and released between two reads still shows as down
    // once.
    held_[dik] = false;
}

void InputRecorder::ButtonDown(MouseButton button) {
    if (!active_ || button < 0 || button > 3)
        return;
    buttonHeld_[button] = true;
    buttonLatched_[button] = true;
}

void InputRecorder::ButtonUp(MouseButton button) {
    if (!active_ || button < 0 || button > 3)
        return;
    buttonHeld_[button] = false;
}

void InputRecorder::Move(int dx, int dy) {
    if (!active_)
        return;
    dx_ += dx;
    dy_ += dy;
}

void InputRecorder::Wheel(int delta) {
    if (!active_)
        return;
    wheel_ += delta;
}

void InputRecorder::Clear() {
    held_.fill(false);
    latched_.fill(false);
    buttonHeld_.fill(false);
    buttonLatched_.fill(false);
    dx_ = dy_ = wheel_ = 0;
}

void InputRecorder::SetActive(bool active) {
    // Releases are ignored while inactive, so a key held across the change would otherwise stay
    // down. Repeating the same value keeps the state.
    if (active_ != active)
        Clear();
    active_ = active;
}

InputRecorder& Input() { return Current().Input(); }

} // namespace plat
