// Input recorder, key tables, accelerators and the message queue.
#include <gtest/gtest.h>

#include "platform/accelerators.hpp"
#include "platform/input_recorder.hpp"
#include "platform/key_router.hpp"
#include "platform/keymap.hpp"
#include "platform/message.hpp"

namespace {

using plat::InputRecorder;
using plat::MouseState;
using plat::ReadResult;

// Each call is a full read that uses up latched taps, so two calls in a row can differ. It expects
// Ok and therefore suits an active recorder only.
uint8_t KeyByte(InputRecorder& r, uint8_t dik) {
    uint8_t keys[256];
    EXPECT_EQ(r.ReadKeyboard(keys), ReadResult::Ok);
    return keys[dik];
}

// A press is remembered until the next read even if the release comes first, so a tap shorter than
// one read interval is still seen, once. A held key reads 0x80 on each read until its release.
TEST(InputRecorder, LatchShowsATapOnceAndHoldsAHeldKey) {
    InputRecorder r;
    r.KeyDown(0x1C);
    r.KeyUp(0x1C);
    EXPECT_EQ(KeyByte(r, 0x1C), 0x80); // the tap between two reads
    EXPECT_EQ(KeyByte(r, 0x1C), 0x00);
    r.KeyDown(0x2A);
    EXPECT_EQ(KeyByte(r, 0x2A), 0x80);
    EXPECT_EQ(KeyByte(r, 0x2A), 0x80);
    r.KeyUp(0x2A);
    EXPECT_EQ(KeyByte(r, 0x2A), 0x00);

    // The mouse buttons latch in the same way; the right button is index 1 of the array.
    r.ButtonDown(plat::ButtonRight);
    r.ButtonUp(plat::ButtonRight);
    MouseState m;
    ASSERT_EQ(r.ReadMouse(m), ReadResult::Ok);
    EXPECT_EQ(m.buttons[1], 0x80);
    ASSERT_EQ(r.ReadMouse(m), ReadResult::Ok);
    EXPECT_EQ(m.buttons[1], 0x00);
}

// A read hands over the sums and sets them back to zero: 3 + 4 = 7, -2 + 10 = 8 and 120 - 240 =
// -120, then nothing.
TEST(InputRecorder, MotionAndWheelSumBetweenReads) {
    InputRecorder r;
    r.Move(3, -2);
    r.Move(4, 10);
    r.Wheel(120);
    r.Wheel(-240);
    MouseState m;
    ASSERT_EQ(r.ReadMouse(m), ReadResult::Ok);
    EXPECT_EQ(m.dx, 7);
    EXPECT_EQ(m.dy, 8);
    EXPECT_EQ(m.wheel, -120);
    ASSERT_EQ(r.ReadMouse(m), ReadResult::Ok);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.wheel, 0);
}

// Losing activity releases what was held and makes reads report Lost. Input that comes in
// meanwhile is dropped, not kept for later, so neither key shows after the return.
TEST(InputRecorder, InactiveReadsLostAndIgnoresInputClearingReleasesAll) {
    InputRecorder r;
    r.KeyDown(0xC8);
    r.ButtonDown(plat::ButtonLeft);
    r.SetActive(false);
    uint8_t keys[256];
    EXPECT_EQ(r.ReadKeyboard(keys), ReadResult::Lost);
    MouseState m;
    EXPECT_EQ(r.ReadMouse(m), ReadResult::Lost);
    r.KeyDown(0x01); // arrives while inactive
    r.SetActive(true);
    EXPECT_EQ(KeyByte(r, 0xC8), 0); // released by the focus change
    EXPECT_EQ(KeyByte(r, 0x01), 0);

    r.KeyDown(0x39);
    r.Move(5, 5);
    // Acquiring clears held keys and summed motion while the recorder stays active, so the read
    // after it succeeds and finds nothing.
    r.AcquireInput();
    EXPECT_EQ(KeyByte(r, 0x39), 0);
    ASSERT_EQ(r.ReadMouse(m), ReadResult::Ok);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.buttons[0], 0);
}

// In the low range the two codes are the same number, such as 28 and 0x1C. Extended keys have the
// top bit set: the up arrow, 103, gives 0xC8, which is 0x48 with 0x80 added, while keypad 8 is
// plain 0x48.
TEST(Keymap, EvdevCodesToDik) {
    struct Case {
        unsigned evdev;
        int dik; // -1: ignored
    } cases[] = {
        {1, 0x01},    {28, 0x1C},   {42, 0x2A},   {54, 0x36},   {57, 0x39},   {14, 0x0E},
        {72, 0x48},   {83, 0x53},   {84, -1},     {85, -1},     {86, 0x56},   {88, 0x58},
        {89, -1},     {96, 0x9C},   {97, 0x9D},   {98, 0xB5},   {99, 0xB7},   {100, 0xB8},
        {101, -1},    {102, 0xC7},  {103, 0xC8},  {104, 0xC9},  {105, 0xCB},  {106, 0xCD},
        {107, 0xCF},  {108, 0xD0},  {109, 0xD1},  {110, 0xD2},  {111, 0xD3},  {119, 0xC5},
        {125, 0xDB},  {126, 0xDC},  {127, 0xDD},  {128, -1},    {0, -1},      {500, -1},
    };
    for (const Case& c : cases) {
        auto dik = plat::EvdevToDik(c.evdev);
        if (c.dik < 0)
            EXPECT_FALSE(dik) << c.evdev;
        else
            EXPECT_EQ(dik.value_or(0), c.dik) << c.evdev;
    }
}

// Names are case-sensitive: "A" is a key and "a" is not. A raw code needs exactly two hex digits
// after 0x, so "0x1" and "0x123" are refused.
TEST(Keymap, ScriptNamesAndKeysymFallback) {
    struct Case {
        const char* name;
        int dik;
    } cases[] = {
        {"Return", 0x1C}, {"KPEnter", 0x9C}, {"Escape", 0x01}, {"Space", 0x39},
        {"BackSpace", 0x0E}, {"Tab", 0x0F}, {"Up", 0xC8}, {"KP8", 0x48}, {"KP0", 0x52},
        {"LShift", 0x2A}, {"RShift", 0x36}, {"RCtrl", 0x9D}, {"RAlt", 0xB8},
        {"F1", 0x3B}, {"F10", 0x44}, {"F12", 0x58}, {"A", 0x1E}, {"Z", 0x2C},
        {"1", 0x02}, {"0", 0x0B}, {"0x9c", 0x9C}, {"0xff", 0xFF},
        {"a", -1}, {"F13", -1}, {"0x1", -1}, {"0x123", -1}, {"", -1}, {"Enter", -1},
    };
    for (const Case& c : cases) {
        auto dik = plat::DikFromName(c.name);
        if (c.dik < 0)
            EXPECT_FALSE(dik) << c.name;
        else
            EXPECT_EQ(dik.value_or(0), c.dik) << c.name;
    }
    // Without an evdev keymap, keypad 8 and its NumLock-off symbol are one key.
    EXPECT_EQ(plat::KeysymToDik(0xFFB8).value_or(0), 0x48);
    EXPECT_EQ(plat::KeysymToDik(0xFF97).value_or(0), 0x48);
    // The separate arrow key keeps its own extended code and is not folded into keypad 8.
    EXPECT_EQ(plat::KeysymToDik(plat::keysym::Up).value_or(0), 0xC8);
    EXPECT_EQ(plat::KeysymToDik('Z').value_or(0), 0x2C);
}

// The modifiers must be equal, not merely included: Alt+Return matches, but adding Ctrl breaks it.
// The letter's case does not matter, so 'Z' with Ctrl alone still gives 40012, while Ctrl+Shift
// does not.
TEST(Accelerators, Table128MatchesModifiersExactly) {
    auto table = plat::Accelerators::Table128();
    using namespace plat;
    struct Case {
        uint32_t sym;
        unsigned mods;
        int id; // 0: none
    } cases[] = {
        {keysym::F10, 0, 40002},           {keysym::F10, ModShift, 0},
        {keysym::Return, ModAlt, 40001},   {keysym::KPEnter, ModAlt, 40001},
        {keysym::Return, 0, 0},            {keysym::Return, ModAlt | ModCtrl, 0},
        {'z', ModCtrl, 40012},             {'Z', ModCtrl, 40012},
        {'Z', ModCtrl | ModShift, 0},      {'z', ModCtrl | ModAlt, 0},
        {'z', 0, 0},                       {'x', ModCtrl, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.Match(c.sym, c.mods).value_or(0), c.id) << std::hex << c.sym << " " << c.mods;
}

// Ctrl with a letter gives the letter's low five bits: 'c' is 0x63 and becomes 0x03, and 'Z'
// becomes 0x1A with or without Shift. Ctrl with a digit, a key held with Alt, and keys without a
// character type nothing; others pass through unchanged.
TEST(Accelerators, TypedCharacters) {
    using namespace plat;
    struct Case {
        uint32_t sym;
        uint32_t unicode;
        unsigned mods;
        int ch; // -1: none
    } cases[] = {
        {keysym::Return, '\r', 0, 0x0D}, {keysym::KPEnter, '\r', 0, 0x0D},
        {keysym::Escape, 0x1B, 0, 0x1B}, {keysym::BackSpace, 8, 0, 0x08},
        {keysym::Tab, 9, 0, 0x09},       {'a', 'a', 0, 'a'},
        {'A', 'A', ModShift, 'A'},       {'c', 'c', ModCtrl, 0x03},
        {'Z', 'Z', ModCtrl | ModShift, 0x1A}, {'1', '1', ModCtrl, -1},
        {'a', 'a', ModAlt, -1},          {keysym::Up, 0, 0, -1},
        {keysym::F1, 0, 0, -1},          {0x3042, 0x3042, 0, 0x3042},
    };
    for (const Case& c : cases) {
        auto ch = TypedCharacter(c.sym, c.unicode, c.mods);
        if (c.ch < 0)
            EXPECT_FALSE(ch) << std::hex << c.sym;
        else
            EXPECT_EQ(ch.value_or(0), static_cast<uint32_t>(c.ch)) << std::hex << c.sym;
    }
}

// Builds a message with just a kind and a position, the parts the queue test compares or merges
// on.
plat::Message Of(plat::MessageKind kind, int x = 0, int y = 0) {
    plat::Message m;
    m.kind = kind;
    m.x = x;
    m.y = y;
    return m;
}

// A move replaces the message at the tail only if that is a move too, so order against other kinds
// is kept.
TEST(MessageQueue, MovesMergeAtTheTailAndClosesDropUnderAModalScope) {
    using plat::MessageKind;
    plat::MessageQueue q;
    q.Post(Of(MessageKind::MouseMove, 1, 1));
    q.Post(Of(MessageKind::MouseMove, 2, 2));
    q.Post(Of(MessageKind::Char));
    // The character now stands between, so this move starts an entry of its own instead of
    // changing (2, 2).
    q.Post(Of(MessageKind::MouseMove, 3, 3));
    {
        plat::ModalScope modal;
        EXPECT_TRUE(plat::ModalOpen());
        q.Post(Of(MessageKind::Close));
        {
            // Ending the inner scope must not end the modal state: the outer one is still open, so
            // the Close after it is dropped as well.
            plat::ModalScope nested;
        }
        q.Post(Of(MessageKind::Close));
    }
    EXPECT_FALSE(plat::ModalOpen());
    // The dropped closes left nothing in the queue, so the move to (3, 3) is still the tail and
    // this one replaces it.
    q.Post(Of(MessageKind::MouseMove, 4, 4));
    q.Post(Of(MessageKind::Close));
    std::vector<std::pair<MessageKind, int>> got;
    while (auto m = q.Pop())
        got.emplace_back(m->kind, m->x);
    std::vector<std::pair<MessageKind, int>> want = {
        {MessageKind::MouseMove, 2}, {MessageKind::Char, 0}, {MessageKind::MouseMove, 4},
        {MessageKind::Close, 0}};
    EXPECT_EQ(got, want);
    EXPECT_FALSE(q.Pop());
}

} // namespace
