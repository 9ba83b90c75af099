// The layouts of the choice window and the turn-select screen, and the
// music fade's steps.
#include <gtest/gtest.h>

#include "platform/text.hpp"
#include "script/story_commands.hpp"

namespace {

using namespace Game;

TEST(ChoiceLayout, FrameHeightsPositionsAndHitSpans) {
    // Each line is 40 high with 2 between lines, so n lines take 42 * n - 2.
    EXPECT_EQ(ChoiceFrameHeight(1), 40);
    EXPECT_EQ(ChoiceFrameHeight(2), 82);
    EXPECT_EQ(ChoiceFrameHeight(3), 124);
    // The text starts at 360 - 8 * bytes on its layer, and the hit span lies 40 further right on
    // the screen. For 30 bytes x is 120 and the span is 160 to 160 + 480 = 640. Short lines are
    // widened to 192..608, the span of 26 bytes, so 20 and 25 get it too.
    struct Row {
        size_t bytes;
        int x, left, right;
    } rows[] = {{20, 200, 192, 608}, {25, 160, 192, 608}, {26, 152, 192, 608}, {30, 120, 160, 640}, {52, -56, -16, 816}};
    for (const Row& r : rows) {
        for (int i = 0; i < 3; ++i) {
            ChoiceLine l = ChoiceLineLayout(i, r.bytes);
            EXPECT_EQ(l.x, r.x) << r.bytes;
            EXPECT_EQ(l.y, 42 * i);
            EXPECT_EQ(l.w, 16 * static_cast<int>(r.bytes));
            EXPECT_EQ(l.hit.left, r.left) << r.bytes;
            EXPECT_EQ(l.hit.right, r.right) << r.bytes;
            EXPECT_EQ(l.hit.top, 148 + 42 * i);
            EXPECT_EQ(l.hit.bottom, 188 + 42 * i);
            // Just inside hits; the right and bottom edges do not.
            EXPECT_EQ(FindRectAt(&l.hit, 1, l.hit.left, l.hit.top), 0);
            EXPECT_EQ(FindRectAt(&l.hit, 1, l.hit.right - 1, l.hit.bottom - 1), 0);
            EXPECT_EQ(FindRectAt(&l.hit, 1, l.hit.right, l.hit.top), -1);
            EXPECT_EQ(FindRectAt(&l.hit, 1, l.hit.left, l.hit.bottom), -1);
            EXPECT_EQ(FindRectAt(&l.hit, 1, l.hit.left - 1, l.hit.top), -1);
        }
    }
}

TEST(ChoiceLayout, TheGapBetweenLinesHitsNothing) {
    HitRect hits[3];
    for (int i = 0; i < 3; ++i)
        hits[i] = ChoiceLineLayout(i, 10).hit;
    // The lines cover 148 to 187, 190 to 229 and 232 to 271, so rows 188 and 189 belong to none.
    // The x of 400 is inside every line's span.
    EXPECT_EQ(FindRectAt(hits, 3, 400, 187), 0);
    EXPECT_EQ(FindRectAt(hits, 3, 400, 188), -1);
    EXPECT_EQ(FindRectAt(hits, 3, 400, 189), -1);
    EXPECT_EQ(FindRectAt(hits, 3, 400, 190), 1);
    EXPECT_EQ(FindRectAt(hits, 3, 400, 232), 2);
}

TEST(ChoiceLayout, EraseStaysOnTheLayer) {
    // The 52-byte line would run from -56 to -56 + 832 = 776, so it is clipped at both edges of
    // the layer. The 20-byte line below fits and keeps its 200 to 520.
    HitRect wide = ChoiceEraseRect(ChoiceLineLayout(1, 52));
    EXPECT_EQ(wide.left, 0);
    EXPECT_EQ(wide.right, ChoiceLayerWidth);
    EXPECT_EQ(wide.top, 42);
    EXPECT_EQ(wide.bottom, 74);
    HitRect narrow = ChoiceEraseRect(ChoiceLineLayout(0, 20));
    EXPECT_EQ(narrow.left, 200);
    EXPECT_EQ(narrow.right, 520);
}

TEST(TurnSelectLayout, PanelSetsByTheVariables) {
    // The two flags act independently: left merges panels 1 and 2 into 5, right merges 3 and 4
    // into 6. The order of the keys is part of the check.
    struct Row {
        bool left, right;
        std::vector<int> keys;
    } rows[] = {{false, false, {1, 2, 3, 4}}, {true, false, {5, 3, 4}}, {false, true, {1, 2, 6}}, {true, true, {5, 6}}};
    for (const Row& r : rows) {
        std::vector<int> keys;
        for (const Panel* p : PanelSet(r.left, r.right))
            keys.push_back(p->result);
        EXPECT_EQ(keys, r.keys);
    }
    const Panel* ab = PanelSet(true, false)[0];
    EXPECT_EQ(ab->hit.left, 36);
    EXPECT_EQ(ab->hit.right, 392);
    EXPECT_STREQ(ab->hovered, "select/SEL_AB_1");
}

TEST(TurnSelectLayout, LabelTextAndCanvas) {
    // The label shows turn + 1, padded to two digits after six bytes of text. At 16 a byte and
    // centred on 400, 8 bytes give w = 128 and x = 336. The last row needs the addition done in a
    // type wider than a 32-bit int.
    struct Row {
        int turn;
        const char* digits;
        int bytes, x, w;
    } rows[] = {{0, " 1", 8, 336, 128}, {99, "100", 9, 328, 144}, {2147483647, "2147483648", 16, 272, 256}};
    for (const Row& r : rows) {
        std::string label = TurnLabel(r.turn);
        EXPECT_EQ(label, plat::Sjis(u8"ターン") + r.digits);
        EXPECT_EQ(static_cast<int>(label.size()), r.bytes);
        HitRect c = TurnLabelCanvas(label);
        EXPECT_EQ(c.left, r.x);
        EXPECT_EQ(c.right - c.left, r.w);
        EXPECT_EQ(c.top, 284);
        EXPECT_EQ(c.bottom, 316);
    }
}

TEST(MusicFade, FortyStepsToSilence) {
    std::vector<int> a = MusicFadeAttenuations(25);
    ASSERT_EQ(a.size(), 40u);
    // The first step is already one level down: level 24 gives -1026, where 25 would give -1008.
    // The last two steps are both silent.
    EXPECT_EQ(a.front(), -1026);
    EXPECT_EQ(a[38], -10000);
    EXPECT_EQ(a[39], -10000);
    for (size_t i = 1; i < a.size(); ++i)
        EXPECT_LE(a[i], a[i - 1]);
    // Starting from level 0, each step must already be silent.
    for (int v : MusicFadeAttenuations(0))
        EXPECT_EQ(v, -10000);
}

} // namespace
