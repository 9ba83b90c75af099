// The input device state the game polls once per frame, filled by the back
// end's key, button, motion and scroll events. Codes are DirectInput key
// codes (DIK, see keymap.hpp). Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace plat {

struct MouseState {
    int32_t dx = 0;
    int32_t dy = 0;
    // +120 per notch away from the user.
    int32_t wheel = 0;
    // left, right, middle, button 8; 0x80 = down.
    uint8_t buttons[4] = {0, 0, 0, 0};
};

enum class ReadResult { Ok, Lost };

enum MouseButton : int { ButtonLeft = 0, ButtonRight = 1, ButtonMiddle = 2, ButtonExtra = 3 };

class InputRecorder {
public:
    // keys[dik] = 0x80 when down (held now, or pressed and released since
    // the last read: the latch), else 0. Lost while the application is
    // inactive (keys are then all 0).
    ReadResult ReadKeyboard(uint8_t keys[256]);
    // Motion and wheel since the last read; buttons as the keys above.
    ReadResult ReadMouse(MouseState& state);
    // Clears everything (held keys, latches, motion, wheel, buttons).
    void AcquireInput() { Clear(); }

    // Fed by the back ends. Ignored while inactive.
    void KeyDown(uint8_t dik);
    void KeyUp(uint8_t dik);
    void ButtonDown(MouseButton button);
    void ButtonUp(MouseButton button);
    void Move(int dx, int dy);
    void Wheel(int delta);

    // Focus-out, grab taken, AcquireInput: every key and button up, no
    // latch, no pending motion.
    void Clear();
    void SetActive(bool active);
    bool Active() const { return active_; }

    // Held right now (no latch): the modifiers of scripted keys.
    bool KeyHeld(uint8_t dik) const { return held_[dik]; }
    bool ButtonHeld(MouseButton button) const { return buttonHeld_[button]; }

private:
    std::array<bool, 256> held_{};
    std::array<bool, 256> latched_{};
    std::array<bool, 4> buttonHeld_{};
    std::array<bool, 4> buttonLatched_{};
    int64_t dx_ = 0;
    int64_t dy_ = 0;
    int64_t wheel_ = 0;
    bool active_ = true;
};

// The current back end's recorder.
InputRecorder& Input();
inline ReadResult ReadKeyboard(uint8_t keys[256]) { return Input().ReadKeyboard(keys); }
inline ReadResult ReadMouse(MouseState& state) { return Input().ReadMouse(state); }
inline void AcquireInput() { Input().AcquireInput(); }

} // namespace plat
