// The poll: device state to the input words, key repeat, the relative
// cursor and the typed-character flag.
#include <algorithm>
#include <cstring>

#include "platform/input_recorder.hpp"
#include "platform/keymap.hpp"
#include "shell/input.hpp"
#include "shell/misc.hpp"
#include "shell/globals.hpp"

namespace {

// Ties one key code to the bits it raises. Rows may share bits: 0xC8 and 0x48 both give InputUp,
// so either key holds it.
struct KeyRow {
    uint8_t dik;
    uint32_t bits;
};

// Looked up in this order.
constexpr KeyRow KeyTable[19] = {
    {0xC8, InputUp},      {0xD0, InputDown},      {0xCB, InputLeft},    {0xCD, InputRight},
    {0x48, InputUp},      {0x50, InputDown},      {0x4B, InputLeft},    {0x4D, InputRight},
    {0x9C, InputDecide},  {0x1C, InputDecide},    {0x01, InputCancel},  {0x52, InputCancel},
    {0x4F, InputKeypad1}, {0x51, InputKeypad3},   {0x47, InputSkip1},   {0x2A, InputSkip1},
    {0x49, InputSkip2},   {0x36, InputSkip2},     {0x58, InputQuitKey},
};

// Drops the words of a failed poll. As PreviousHeld goes too, a key still down at the next good
// poll counts as newly pressed; a waiting typed character is lost.
void FailPoll() {
    g_Input.RepeatKeys = 0;
    g_Input.PreviousHeld = 0;
    g_Input.PressedKeys = 0;
    g_Input.HeldKeys = 0;
    g_Input.TypedChar = 0;
    g_Input.TypedKeyData = 0;
    g_Input.Typed = 0;
}

// The limit is exclusive: 640 gives 0..639. The inner max keeps the upper bound at 0 for a limit
// of 0 or less, since std::clamp needs low <= high.
int16_t Clamp(int64_t value, int limit) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, 0, std::max(limit - 1, 0)));
}

// Doubles steps of 5 or more either way: 4 stays 4, 5 gives 10. Widening first keeps the doubling
// from overflowing int32_t.
int64_t RelativeStep(int32_t m) { return (m > -5 && m < 5) ? m : 2 * int64_t{m}; }

} // namespace

void InitInputSettings(InputSettings* settings) {
    settings->extraKeys = nullptr;
    settings->cursorMode = 0;
    settings->width = 640;
    settings->height = 480;
    settings->repeatDelay = 30;
}

int InitInput(const InputSettings* settings) {
    g_Input.Settings = *settings;
    g_Input.Settings.repeatDelay = std::clamp(settings->repeatDelay, 0, 255);
    g_Input.PreviousX = 0;
    g_Input.PreviousY = 0;
    return 1;
}

void SetCursorPosition(int x, int y) {
    g_Input.CursorX = static_cast<int16_t>(x);
    g_Input.CursorY = static_cast<int16_t>(y);
}

// Holds one character for the next PollInput; a second one before that replaces it. The poll
// clears Typed but leaves TypedChar readable.
void PostCharInput(uint8_t character, uint32_t keyData) {
    g_Input.TypedChar = character;
    g_Input.TypedKeyData = keyData;
    g_Input.Typed = 1;
}

// Counts each held bit up to the delay, then repeats it on every fourth poll. PollCounter is
// shared, so keys past their delay repeat together.
void UpdateKeyRepeat() {
    uint32_t repeat = 0;
    const int delay = g_Input.Settings.repeatDelay;
    for (int bit = 0; bit < 32; ++bit) {
        uint8_t& counter = g_Input.RepeatCounters[bit];
        if (g_Input.HeldKeys & (1u << bit)) {
            if (counter < delay)
                ++counter;
            else if (g_Input.PollCounter % 4 == 0)
                repeat |= 1u << bit;
        } else {
            counter = 0;
        }
    }
    g_Input.RepeatKeys = repeat;
    ++g_Input.PollCounter;
}

uint32_t PollInput() {
    InputState& in = g_Input;
    in.HeldKeys = 0;
    uint8_t keys[256];
    if (plat::ReadKeyboard(keys) != plat::ReadResult::Ok) {
        // Reacquires for a later poll; this one reports nothing held.
        plat::AcquireInput();
        FailPoll();
        return 0;
    }
    for (const KeyRow& row : KeyTable)
        if (keys[row.dik] & 0x80)
            in.HeldKeys |= row.bits;
    if (in.Settings.extraKeys)
        for (const InputKeyPair* p = in.Settings.extraKeys; p->bits != 0; ++p)
            if (p->key < 256 && (keys[p->key] & 0x80))
                in.HeldKeys |= p->bits;

    plat::MouseState mouse;
    if (plat::ReadMouse(mouse) != plat::ReadResult::Ok) {
        plat::AcquireInput();
        FailPoll();
        return 0;
    }
    const int width = in.Settings.width;
    const int height = in.Settings.height;
    // Buttons count only inside the area, tested with the position from before this poll's
    // movement.
    if (in.CursorX >= 0 && in.CursorX <= width - 1 && in.CursorY >= 0 && in.CursorY <= height - 1) {
        if (mouse.buttons[0] & 0x80)
            in.HeldKeys |= InputMouseLeft;
        if (mouse.buttons[1] & 0x80)
            in.HeldKeys |= InputMouseRight;
        if (mouse.buttons[2] & 0x80)
            in.HeldKeys |= InputMouseMiddle;
    }
    if (in.Settings.cursorMode == 1) {
        // Summed in int: an int16 sum can overflow before the clamp.
        in.CursorX = Clamp(int64_t{in.CursorX} + RelativeStep(mouse.dx), width);
        in.CursorY = Clamp(int64_t{in.CursorY} + RelativeStep(mouse.dy), height);
    }
    in.WheelDelta = mouse.wheel;
    in.CursorMoved = (in.CursorX != in.PreviousX || in.CursorY != in.PreviousY) ? 1 : 0;
    in.PreviousX = in.CursorX;
    in.PreviousY = in.CursorY;

    // Held now but not at the last poll: previous 0x1 and held 0x3 give 0x2.
    in.PressedKeys = in.HeldKeys & (in.PreviousHeld ^ in.HeldKeys);
    in.PreviousHeld = in.HeldKeys;
    UpdateKeyRepeat();
    // Must follow UpdateKeyRepeat, which overwrites RepeatKeys; the first press then shows there
    // as well.
    in.RepeatKeys |= in.PressedKeys;
    // Added after PreviousHeld is saved, so InputChar lasts one poll and never enters PressedKeys
    // or RepeatKeys.
    if (in.Typed) {
        in.HeldKeys |= InputChar;
        in.Typed = 0;
    }
    if (g_Shell.Trace && in.HeldKeys != in.TracedHeld)
        DebugPrintf("trace: input held=%08X\n", in.HeldKeys);
    in.TracedHeld = in.HeldKeys;
    return in.HeldKeys;
}
