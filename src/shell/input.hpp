// Keyboard and mouse: the device state is polled once per frame into the
// input words that every wait and screen reads. Main thread only.
#pragma once

#include <cstdint>

enum InputBits : uint32_t {
    InputUp = 0x1,
    InputDown = 0x2,
    InputLeft = 0x4,
    InputRight = 0x8,
    InputDecide = 0x10,
    InputCancel = 0x20,
    InputKeypad1 = 0x40,
    InputKeypad3 = 0x80,
    InputChar = 0x200,
    InputBackSpace = 0x400,
    InputMouseLeft = 0x4000,
    InputMouseRight = 0x8000,
    InputSkip1 = 0x10000,
    InputSkip2 = 0x20000,
    InputMouseMiddle = 0x100000,
    InputQuitKey = 0x10000000,
};

struct InputKeyPair {
    uint32_t key; // DIK code
    uint32_t bits;
};

struct InputSettings {
    const InputKeyPair* extraKeys; // ended by a pair whose bits are 0; may be null
    int cursorMode;                // 1 relative mouse, else absolute
    int width;
    int height;
    int repeatDelay; // polls
};

struct InputState {
    uint32_t HeldKeys;
    uint32_t PressedKeys;
    uint32_t RepeatKeys;
    uint32_t PreviousHeld;
    int16_t CursorX;
    int16_t CursorY;
    int16_t PreviousX;
    int16_t PreviousY;
    uint16_t CursorMoved;
    int WheelDelta;
    uint8_t RepeatCounters[32];
    int PollCounter;
    uint8_t TypedChar;
    uint32_t TypedKeyData;
    int Typed;
    InputSettings Settings;
    uint32_t TracedHeld;

    InputState() { Reset(); }
    void Reset();
};

extern InputState g_Input;

// Zeros, 640 x 480, a repeat delay of 30.
void InitInputSettings(InputSettings* settings);
// Keeps the settings (a delay above 255 is clamped: the counters are
// bytes) and clears the previous cursor position. Cannot fail here.
int InitInput(const InputSettings* settings);
// One poll; HeldKeys, or 0 after lost input.
uint32_t PollInput();
void UpdateKeyRepeat();
void SetCursorPosition(int x, int y);
void PostCharInput(uint8_t character, uint32_t keyData);
