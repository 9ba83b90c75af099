// Text layers: name tags, colours, cells, defaults, fonts, the cursor, the
// per-character waits and the click wait, with the box font and recording
// hooks in place of the shell's waits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "dxdraw/text_layer.hpp"
#include "dxdraw/transform.hpp"
#include "platform/text.hpp"
#include "text_support.hpp"

namespace {

using namespace texttest;

// Checks how text layers expand, draw and time their text, without a window or real time. The
// fixture puts a box font and hooks into the global text state; the hooks read the fixture's
// fields at each call, so a test steers names, held keys and wait answers by assigning fields, and
// reads the requested waits back from a list. Exact pixel and cursor values follow from the box
// glyphs, 8 × 16 for a narrow character at height 16. A derived fixture adds a simulated frame
// clock and a layer group for the click wait, whose task and cursor sprite must be gone however
// the wait ends.
class TextLayerTest : public TextTest {
protected:
    TextLayerTest()
    {
        // The reset comes before the hooks are set, since it covers the global object that holds
        // them.
        TextGlobal().Reset();
        g_Act.Reset();
        box.Install();
        hooks().firstName = [this] { return first; };
        hooks().lastName = [this] { return last; };
        hooks().waitInput = [this](uint32_t ms, int mask) {
            waits.push_back({ms, mask});
            // The wait is recorded first, so the answer function gets a number counted from 1.
            // Clearing waits starts the count again.
            return waitAnswer(static_cast<int>(waits.size()));
        };
        hooks().heldKeys = [this] { return held; };
    }
    ~TextLayerTest() override
    {
        // This body runs before the members are destroyed, so the hooks that capture this are
        // dropped while the fields still exist.
        TextGlobal().Reset();
        g_Act.Reset();
    }
    static TextHooks& hooks() { return TextGlobal().hooks; }

    // Returns the character codes without the end cell. The count from ExpandNameTags includes
    // that cell, which is why the loop stops one short and the last cell is checked separately.
    std::vector<int> Expand(std::string_view text)
    {
        std::vector<GlyphCell> cells(MaxPrintCells + 1);
        size_t n = ExpandNameTags(cells, text);
        std::vector<int> codes;
        for (size_t i = 0; i + 1 < n; ++i) {
            EXPECT_EQ(cells[i].type(), CellChar);
            codes.push_back(static_cast<int>(cells[i].value()));
        }
        EXPECT_EQ(cells[n - 1].type(), CellEnd);
        return codes;
    }
    NodePtr<TextLayer> MakeLayer(int w, int h)
    {
        return NodePtr<TextLayer>(new TextLayer(w, h));
    }

    BoxFontFixture box;
    std::string first = "AB";
    std::string last = "xy";
    uint32_t held = 0;
    struct Wait {
        uint32_t ms;
        int mask;
        bool operator==(const Wait&) const = default;
    };
    std::vector<Wait> waits;
    // The default answer 0 means that no key cut the wait short.
    std::function<uint32_t(int)> waitAnswer = [](int) { return 0u; };
};

std::vector<int> Codes(std::string_view s)
{
    std::vector<int> v;
    // The cast keeps bytes from 0x80 up positive where char is signed.
    for (char c : s)
        v.push_back(static_cast<unsigned char>(c));
    return v;
}

TEST_F(TextLayerTest, TextLayerNameTagTable)
{
    first = "AB";
    last = "x#1";
    struct Case {
        std::string text;
        std::vector<int> codes;
    } cases[] = {
        {"#1c", Codes("ABc")},
        {"<#2>", Codes("<x#1>")},  // a tag inside a name is literal
        {"#3#", Codes("#3#")},
        {"a#", Codes("a#")},
        {std::string("\x82\xA0z", 3), {0x82A0, 'z'}},
        {std::string("a\x82", 2), Codes("a")},  // a lead byte at the end ends it
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.text), c.codes) << c.text;
    // A print holds at most 1023 codes, with the end cell coming after them; the rest of the text
    // is dropped.
    EXPECT_EQ(Expand(std::string(1500, 'q')).size(), 1023u);
    first = "0123456789";
    // After 1020 letters only three codes are left, so the name gives "012" and the last code is
    // '2'.
    std::vector<int> full = Expand(std::string(1020, 'q') + "#1");
    ASSERT_EQ(full.size(), 1023u);
    EXPECT_EQ(full.back(), '2');
    first = std::string(70, 'n');
    EXPECT_EQ(Expand("#1").size(), 63u);
    // A 63-byte cut never splits a double-byte character.
    first = std::string(62, 'n') + "\x82\xA0";
    // 62 letters and one two-byte character make 64 bytes. A cut at 63 would fall between lead and
    // trail byte, so the whole character goes and 62 codes remain.
    EXPECT_EQ(Expand("#1").size(), 62u);
}

TEST_F(TextLayerTest, TextLayerColoursSwapOnPrint)
{
    auto layer = MakeLayer(64, 32);
    layer->Print(0, 0xFF0000, 0, "a", nullptr, nullptr);
    // Print takes red in the high byte, while the layer stores and returns it in the low byte:
    // 0xFF0000 becomes 0x0000FF.
    EXPECT_EQ(layer->GetTextColor(), 0x0000FFu);
    layer->SetTextColor(0x00FF8040);
    const uint32_t remembered = layer->GetTextColor();
    // SetTextColor stores its value unswapped, so a remembered colour has to be converted before
    // it goes back to Print, which swaps it again: 0xFF8040 to 0x4080FF and back to 0xFF8040.
    layer->Print(0, RgbFromColorRef(remembered), 0, "b", nullptr, nullptr);
    EXPECT_EQ(layer->GetTextColor(), 0x00FF8040u);
    EXPECT_EQ(RgbFromColorRef(0x00FF8040), 0x004080FFu);
}

TEST_F(TextLayerTest, TextLayerCellTypes)
{
    auto layer = MakeLayer(64, 32);
    TextState& st = layer->State();
    // A new layer starts with bold and shadow set, so the flags are cleared to show that the cells
    // set all three bits.
    st.flags = 0;
    std::vector<GlyphCell> cells;
    cells.emplace_back(CellWait, 35);
    cells.emplace_back(CellColor, 0x123456);
    cells.emplace_back(CellBold, 1);
    cells.emplace_back(CellShadow, 1);
    cells.emplace_back(CellOutline, 1);
    cells.emplace_back(CellWaitEnabled, 0);
    cells.push_back(GlyphCell::Block(std::malloc(100)));  // freed with its cell
    // A default cell is the end cell. RunGlyphs gets only a pointer and no length, so a list has
    // to finish with one.
    cells.emplace_back();
    layer->RunGlyphs(0, cells.data());
    EXPECT_EQ(layer->charWaitMs, 35);
    EXPECT_EQ(st.color, 0x123456u);
    EXPECT_EQ(st.flags, 7u);
    EXPECT_EQ(layer->waitEnabled, 0);
    std::vector<GlyphCell> off;
    off.emplace_back(CellBold, 0);
    off.emplace_back(CellShadow, 0);
    off.emplace_back(CellOutline, 0);
    off.emplace_back();
    layer->RunGlyphs(0, off.data());
    EXPECT_EQ(st.flags, 0u);
    // Moving a block cell moves its ownership.
    GlyphCell a = GlyphCell::Block(std::malloc(8));
    GlyphCell b = std::move(a);
    // The source turns into an end cell, so the block has one owner and is freed once.
    EXPECT_EQ(a.type(), CellEnd);
    EXPECT_EQ(b.type(), CellBlock);
    a = std::move(b);
}

TEST_F(TextLayerTest, TextLayerDefaultsDrawBoldWithShadow)
{
    auto layer = MakeLayer(64, 32);
    EXPECT_EQ(layer->GetTextFlags(), 3u);
    EXPECT_EQ(layer->GetTextColor(), 0xFFFFFFu);
    EXPECT_EQ(layer->GetShadowColor(), 0u);
    EXPECT_EQ(layer->Params().mode, 0x10000u);
    EXPECT_EQ(layer->autoWaitMs, 0);
    EXPECT_EQ(layer->State().defaultFont->Family(), "Box");
    // 'A' is an 8 × 16 box; passes at (1, 1), (2, 1) in black, (0, 0), (1, 0) in white.
    layer->Print(0, 0xFFFFFF, 0, "A", nullptr, nullptr);
    Surface& s = layer->Canvas();
    // Drawn pixels have a top byte of 0, while untouched ones keep 0xFF000000. That tells black
    // shadow, 0x00000000, from black background.
    EXPECT_EQ(Pixel32(s, 0, 0), 0x00FFFFFFu);
    // The second white pass covers x = 1 to 8, so column 8 is white only because of bold.
    EXPECT_EQ(Pixel32(s, 8, 0), 0x00FFFFFFu);
    // White ends at x = 8 and the shadow starts at y = 1, so (9, 0) stays untouched while (9, 1)
    // is shadow.
    EXPECT_EQ(Pixel32(s, 9, 0), 0xFF000000u);
    EXPECT_EQ(Pixel32(s, 9, 1), 0x00000000u);
    EXPECT_EQ(Pixel32(s, 1, 16), 0x00000000u);
    EXPECT_EQ(Pixel32(s, 0, 16), 0xFF000000u);
    EXPECT_EQ(Pixel32(s, 10, 1), 0xFF000000u);
}

TEST_F(TextLayerTest, TextLayerCursorRules)
{
    auto layer = MakeLayer(64, 64);
    layer->Print(0, 0xFFFFFF, 0, "ab", nullptr, nullptr);
    layer->Print(0, 0xFFFFFF, 0, "c", nullptr, nullptr);
    Point p;
    layer->GetCursor(&p);
    // The second Print goes on where the first stopped: three characters of 8 pixels each.
    EXPECT_EQ(p.x, 24);
    EXPECT_EQ(p.y, 0);
    layer->Clear(0);
    layer->GetCursor(&p);
    // Clear erases the pixels but leaves the cursor, so a caller that wants to start at the top
    // has to set it as well.
    EXPECT_EQ(p.x, 24);
    EXPECT_EQ(InkBox(layer->Canvas(), 0xFF000000), (Rect{0, 0, 0, 0}));
    EXPECT_EQ(layer->NewLine(), 16);
    layer->GetCursor(&p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 16);
    layer->SetCursor(5, 7);
    layer->GetCursor(&p);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 7);
    EXPECT_EQ(layer->GetWidth(), 64);
    EXPECT_EQ(layer->GetPrintResult(), 0);
    layer->Hide();
    EXPECT_FALSE(layer->IsShown());
    layer->Show();
    EXPECT_TRUE(layer->IsShown());
}

TEST_F(TextLayerTest, TextLayerSetFont)
{
    auto layer = MakeLayer(64, 64);
    layer->SetFont(32, 3, plat::SjisView(u8"ＭＳ 明朝").data());
    int size[2];
    layer->GetCharSize(size);
    EXPECT_EQ(size[0], 32);
    // The second argument of SetFont is added to the line height: 32 + 3 = 35.
    EXPECT_EQ(size[1], 35);
    ASSERT_NE(layer->GetFontObject(), nullptr);
    EXPECT_EQ(layer->GetFontObject()->GetLogFont().Face(), plat::SjisView(u8"ＭＳ 明朝"));
    EXPECT_EQ(layer->GetFontObject()->GetLogFont().height, 32);
    EXPECT_EQ(layer->State().font->Request().charSet, 128);
    layer->SetFont(24, 0, nullptr);
    // A null face selects this default face and does not keep the one set before; the global
    // template changes along with the layer's font.
    EXPECT_EQ(TextGlobal().fontTemplate.Face(), plat::SjisView(u8"ＭＳ ゴシック"));
    EXPECT_EQ(layer->GetFontObject()->GetLogFont().Face(), plat::SjisView(u8"ＭＳ ゴシック"));
    // A face longer than the field is cut at a character boundary.
    std::string longFace(29, 'f');
    longFace += plat::SjisView(u8"明朝");
    layer->SetFont(24, 0, longFace.c_str());
    // 29 letters and the first two-byte character fill exactly 31 bytes, so the second character
    // is dropped whole.
    EXPECT_EQ(TextGlobal().fontTemplate.Face(), longFace.substr(0, 31));
    // Heights outside 1..256 keep no Font; printing takes the grey path.
    layer->SetFont(0, 0, nullptr);
    EXPECT_EQ(layer->GetFontObject(), nullptr);
    layer->SetTextFlags(0x8000);
    layer->SetFont(300, 0, nullptr);
    EXPECT_EQ(layer->GetFontObject(), nullptr);
    layer->SetFont(16, 0, nullptr);
    layer->Print(0, 0xFFFFFF, 0, "A", nullptr, nullptr);
    EXPECT_EQ(Pixel32(layer->Canvas(), 0, 0), 0x0FFFFFFFu);  // 4× path: T = 15
}

struct Thrower {
    int calls = 0;
    static void Callback(void* p)
    {
        auto* t = static_cast<Thrower*>(p);
        // The count goes up before the test, so the exception leaves the second callback, when two
        // characters are already drawn.
        if (++t->calls == 2)
            throw std::runtime_error("font changed");
    }
};

TEST_F(TextLayerTest, TextLayerThrowingCallbackLeavesNothingDangling)
{
    auto layer = MakeLayer(128, 64);
    layer->SetFont(16, 0, nullptr);
    layer->SetTextFlags(3 | TextAntiAliased);
    Font* font = layer->GetFontObject();
    ASSERT_NE(font, nullptr);
    // The count is taken once the font is set and before printing, so the later comparison sees
    // only what Print itself acquired.
    const int baseDc = font->Scratch()->DcCount();
    Thrower t;
    // The wait of 20 is needed for the callback to run at all; its exception has to pass through
    // Print to the caller.
    EXPECT_THROW(layer->Print(0, 0xFFFFFF, 20, "abcd", &Thrower::Callback, &t), std::runtime_error);
    EXPECT_EQ(layer->State().drawContext, nullptr);
    EXPECT_EQ(font->Scratch()->DcCount(), baseDc);
    EXPECT_EQ(layer->Canvas().DcCount(), 0);
    Point p;
    layer->GetCursor(&p);
    EXPECT_EQ(p.x, 16);  // two characters were drawn
    // The layer prints on correctly afterwards.
    layer->Clear(0);
    // Clear does not move the cursor, which still stands at x = 16, so it is set back before pixel
    // (0, 0) is checked.
    layer->SetCursor(0, 0);
    layer->Print(0, 0xFFFFFF, 0, "A", nullptr, nullptr);
    EXPECT_EQ(Pixel32(layer->Canvas(), 0, 0), 0x0FFFFFFFu);
    EXPECT_EQ(layer->State().drawContext, nullptr);
}

struct Counter {
    int calls = 0;
    static void Callback(void* p) { ++static_cast<Counter*>(p)->calls; }
};

TEST_F(TextLayerTest, TextLayerPerCharacterWaits)
{
    auto layer = MakeLayer(256, 64);
    Counter c;
    layer->Print(0, 0xFFFFFF, 20, "abcd", &Counter::Callback, &c);
    // One wait per character, the last one included, each with the time given to Print.
    EXPECT_EQ(waits, (std::vector<Wait>(4, Wait{20, 3})));
    EXPECT_EQ(c.calls, 4);
    // A click during character 3 cuts only that wait.
    waits.clear();
    // waits was just emptied, so n = 3 is the third character of the next print.
    waitAnswer = [](int n) { return n == 3 ? 0x10u : 0u; };
    layer->Print(0, 0xFFFFFF, 20, "abcde", nullptr, nullptr);
    // The press ends one wait but not the typing mode: characters 4 and 5 still ask for theirs.
    EXPECT_EQ(waits.size(), 5u);
    // waitMs 0: no wait and no callback.
    waits.clear();
    c.calls = 0;
    layer->Print(0, 0xFFFFFF, 0, "abcd", &Counter::Callback, &c);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(c.calls, 0);
    // A held typing-skip key or the latch: the callback runs, nothing waits.
    for (uint32_t key : {0x40000u, 0x80000u}) {
        held = key;
        layer->Print(0, 0xFFFFFF, 20, "ab", &Counter::Callback, &c);
    }
    held = 0;
    hooks().typingSkipLatch = [] { return 1; };
    layer->Print(0, 0xFFFFFF, 20, "ab", &Counter::Callback, &c);
    EXPECT_TRUE(waits.empty());
    // Two held keys and the latch, with two characters each, give 3 × 2 = 6 callbacks since the
    // counter was cleared.
    EXPECT_EQ(c.calls, 6);
    // A cell list can switch the wait off and on.
    hooks().typingSkipLatch = nullptr;
    std::vector<GlyphCell> cells;
    cells.emplace_back(CellWaitEnabled, 0);
    cells.emplace_back(CellChar, 'a');
    cells.emplace_back(CellWaitEnabled, 1);
    cells.emplace_back(CellWait, 50);
    cells.emplace_back(CellChar, 'b');
    cells.emplace_back();
    // 'a' is drawn with waiting switched off. 'b' waits 50 because the CellWait cell replaces the
    // 20 passed here, so a single wait is recorded.
    layer->DrawGlyphs(0, 0xFFFFFF, 20, cells.data(), nullptr, nullptr);
    EXPECT_EQ(waits, (std::vector<Wait>{{50, 3}}));
}

class TextLayerClickTest : public TextLayerTest {
protected:
    // Time passes only through the waitFrame hook or when a test changes now. A frame adds 20 ms,
    // and a key counts as pressed only while the frame count equals pressAt; the default -1 never
    // matches.
    TextLayerClickTest()
    {
        system->Create(128, 32);
        hooks().systemPicture = [this] { return system.get(); };
        hooks().nowMs = [this] { return now; };
        hooks().pressedKeys = [this] { return frames == pressAt ? pressed : 0u; };
        hooks().waitFrame = [this] {
            ++frames;
            now += 20;
            // The frame is counted before the throw, so throwAt = 2 makes the second frame fail.
            if (frames == throwAt)
                throw std::runtime_error("menu");
        };
        group.reset(new LayerGroup);
        layer = new TextLayer(100, 50);
        layer->SetPosition(10, 20);
        group->AddChild(layer);
    }
    // The text layer alone gives 1; a click wait in progress adds its cursor sprite and gives 2.
    int CountChildren()
    {
        int n = 0;
        for (Node* c = group->FirstChild(); c; c = c->NextSibling())
            ++n;
        return n;
    }

    OwnedSurface system{CreateSurface(32)};
    NodePtr<LayerGroup> group;
    TextLayer* layer = nullptr;
    uint32_t now = 1000;
    int frames = 0;
    int pressAt = -1;
    uint32_t pressed = 0;
    int throwAt = -1;
};

TEST_F(TextLayerClickTest, TextLayerClickWaitEndsOnDecide)
{
    pressAt = 3;
    pressed = 0x20;
    // Comparing the number of free tasks before and after shows whether the wait gave its task
    // back.
    const int freeBefore = FreeACTCount();
    EXPECT_EQ(layer->WaitClick(0, -1), 0x20u);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(FreeACTCount(), freeBefore);
    EXPECT_EQ(CountChildren(), 1);  // the cursor went with the task
}

TEST_F(TextLayerClickTest, TextLayerClickWaitCursorAndTimedState)
{
    layer->autoWaitMs = 50;
    held = 0x8000;
    // The task is made directly, not through WaitClick, so that the test can step it and look at
    // the cursor between updates.
    ScopedACT task(layer->MakeClickWaitAct(1, -1));
    ASSERT_EQ(CountChildren(), 2);
    auto* cursor = dynamic_cast<SpriteNode*>(group->LastChild());
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->Part().source, (Rect{64, 16, 80, 32}));
    // The cursor sits at the layer's lower right corner: position (10, 20) plus size (100, 50)
    // gives (110, 70).
    EXPECT_EQ(cursor->Position()[0], 110.0f);
    EXPECT_EQ(cursor->Position()[1], 70.0f);
    UpdateACT(task.Get());
    EXPECT_EQ(task->status, 1);  // held skip key with an automatic wait
    // Releasing the key does not take the task out of the timed state; from here only elapsed time
    // ends it.
    held = 0;
    int updates = 1;
    while (task->status != -1) {
        now += 20;
        UpdateACT(task.Get());
        ++updates;
    }
    // The time runs from the first update, so the next three see 20, 40 and 60 ms, and the last of
    // them reaches the limit of 50.
    EXPECT_EQ(updates, 4);  // 60 ms >= 50 after three more
    // The cursor is hidden as soon as the wait ends, while the task itself still exists until the
    // end of the scope.
    EXPECT_FALSE(cursor->IsShown());
}

TEST_F(TextLayerClickTest, TextLayerClickWaitThrowingFrameFreesTheTask)
{
    throwAt = 2;
    const int freeBefore = FreeACTCount();
    // The exception comes from the frame hook inside the wait loop, so the task and its cursor
    // have to be released during unwinding.
    EXPECT_THROW(layer->WaitClick(0, -1), std::runtime_error);
    EXPECT_EQ(FreeACTCount(), freeBefore);
    EXPECT_EQ(CountChildren(), 1);
}

TEST_F(TextLayerClickTest, TextLayerClickWaitEndsWithTheVoice)
{
    bool playing = true;
    int stopped = -1;
    hooks().voicePlaying = [&](int) { return playing; };
    hooks().stopVoice = [&](int ch) { stopped = ch; };
    // The second argument is the voice channel that the stop hook receives later. The task is
    // declared after the two locals the hooks refer to, so it is destroyed before them.
    ScopedACT task(layer->MakeClickWaitAct(0, 4));
    UpdateACT(task.Get());
    // While the voice plays and no key is pressed, an update leaves the task waiting.
    EXPECT_EQ(task->status, 0);
    playing = false;
    UpdateACT(task.Get());
    EXPECT_EQ(task->status, -1);
    EXPECT_EQ(stopped, 4);
    // A query sent to the finished task, which is not yet freed, answers 0.
    EXPECT_EQ(SendACT(task.Get(), ActQuery), 0);
}

} // namespace
