// Node rings, lifetime, traversal and change bits.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "dxdraw/support/scene_support.hpp"

using namespace scenetest;

namespace {

// Puts small trees of groups and leaves through attaching, detaching, focusing, ticking, notifying
// and destroying, then checks the links, counters and change bits that remain. Table tests build a
// fresh group for each row, run the row's operations and compare the outcome. Areas need two
// steps: a collection message gives nodes their rectangles and a presented message makes these the
// old ones, so that a later destroy has something to report. The destroyed counter is shared by
// recording leaves and the test groups, so expected totals count both.
class NodeTest : public SceneTest {};

// The children of g first to last, by name.
std::string Order(NodeGroup& g, const std::map<Node*, char>& names)
{
    std::string s;
    // NextSibling gives null after the last child, so the walk ends although the children form a
    // ring. at() throws for a node missing from the map, so a stray node fails the test instead of
    // adding an entry.
    for (Node* n = g.FirstChild(); n; n = n->NextSibling())
        s += names.at(n);
    return s;
}

// A script is a run of two-character words: the first character picks the operation, the second
// the node. Nodes are A, B and C; another letter would put a null node into the map.
struct RingRow {
    const char* script;  // +X add, -X RemoveChild, dX Detach, fX SetFocus
    const char* order;
    char focus;          // '.' none
};

TEST_F(NodeTest, RingTable)
{
    const RingRow rows[] = {
        {"+A", "A", '.'},
        {"+A +B +C", "ABC", '.'},
        {"+A +B -C", "AB", '.'},         // not a member: nothing
        {"+A +B +C dC", "AB", '.'},      // the predecessor becomes the last
        {"+A dA", "", '.'},              // the only child
        {"+A +B +C -B", "AC", '.'},
        {"+A +B +C dA", "BC", '.'},
        {"+A +B +C fB dB", "AC", 'C'},   // the focus passes to the follower
        {"+A +B +C fC dC", "AB", 'A'},   // ... the first after the last
        {"+A fA dA", "", '.'},           // ... none after the only one
        {"+A +B fA fB", "AB", 'B'},
    };
    for (const RingRow& row : rows) {
        SCOPED_TRACE(row.script);
        NodePtr<Layer> g(new Layer);
        std::map<char, RecordingNode*> nodes;
        std::map<Node*, char> names;
        for (char c : std::string("ABC")) {
            // Three nodes are made even when the script adds fewer, so a row can name one that
            // never joins. Those outside the group at the end are destroyed by hand.
            nodes[c] = new RecordingNode;
            names[nodes[c]] = c;
        }
        std::istringstream in(row.script);
        std::string op;
        while (in >> op) {
            RecordingNode* n = nodes[op[1]];
            switch (op[0]) {
            case '+': g->AddChild(n); break;
            case '-': g->RemoveChild(n); break;
            case 'd': n->Detach(); break;
            case 'f': g->SetFocus(n); break;
            }
        }
        EXPECT_EQ(Order(*g, names), row.order);
        const std::string order = row.order;
        if (order.empty()) {
            EXPECT_EQ(g->FirstChild(), nullptr);
            EXPECT_EQ(g->LastChild(), nullptr);
        } else {
            EXPECT_EQ(g->FirstChild(), nodes[order.front()]);
            EXPECT_EQ(g->LastChild(), nodes[order.back()]);
            EXPECT_EQ(g->LastChild()->RingNext(), g->FirstChild());
            EXPECT_EQ(g->FirstChild()->PrevSibling(), nullptr);
            EXPECT_EQ(g->LastChild()->NextSibling(), nullptr);
            for (size_t i = 1; i < order.size(); ++i)
                EXPECT_EQ(nodes[order[i]]->PrevSibling(), nodes[order[i - 1]]);
        }
        if (order.size() == 1) {
            EXPECT_EQ(g->FirstChild()->RingNext(), g->FirstChild());
        }
        EXPECT_EQ(g->Focus(), row.focus == '.' ? nullptr : nodes[row.focus]);
        for (auto& [c, n] : nodes) {
            if (g->Focus() == n) {
                EXPECT_TRUE(n->Flags() & NodeFocused);
            }
            // Membership comes from the expected order, not from the node: after -B in the sixth
            // row B is no member but still has a parent, while C in the third row never had one.
            const bool member = order.find(c) != std::string::npos;
            if (!member) {
                // Detached nodes are hidden and unlinked; a removed one
                // keeps its links until its own Detach.
                if (n->Parent()) {
                    n->Detach();
                } else {
                    EXPECT_EQ(n->RingNext(), nullptr);
                }
                if (std::string(row.script).find(std::string("d") + c) != std::string::npos) {
                    EXPECT_FALSE(n->IsShown());
                }
                n->Destroy();
            }
        }
    }
}

TEST_F(NodeTest, AddChildRefusesWhatWouldCorruptTheRing)
{
    NodePtr<Layer> root(new Layer);
    auto* g = new Layer;
    root->AddChild(g);
    auto* a = new RecordingNode;
    g->AddChild(a);
    NodePtr<Layer> other(new Layer);

    // AddChild answers 0 for a refusal. Taking an ancestor as a child would close a loop in the
    // parent links, and taking an attached node would leave it in two rings.
    EXPECT_EQ(g->AddChild(nullptr), 0);
    EXPECT_EQ(other->AddChild(a), 0);           // attached elsewhere
    EXPECT_EQ(g->AddChild(g), 0);               // itself
    EXPECT_EQ(g->AddChild(root.get()), 0);      // an ancestor
    EXPECT_EQ(g->FirstChild(), a);
    EXPECT_EQ(g->LastChild(), a);
    EXPECT_EQ(a->RingNext(), a);
    EXPECT_EQ(a->Parent(), g);
    EXPECT_EQ(other->FirstChild(), nullptr);
    EXPECT_EQ(root->Parent(), nullptr);
    EXPECT_EQ(root->FirstChild(), g);
}

// Old rectangles as a presented frame leaves them.
void Present(Node* n, DirtyRectList& list)
{
    // Collection must come first: it works out the new rectangles, and FramePresented then keeps
    // them as the old ones.
    n->OnMessage(CollectDirtyRects, 0, reinterpret_cast<intptr_t>(&list));
    n->OnMessage(FramePresented, 0, 0);
}

TEST_F(NodeTest, NestedDestroyFreesEveryNodeAndReportsDrawnAreas)
{
    NodePtr<RecordingLayer> root(new RecordingLayer);
    auto* l1 = new Layer;
    auto* l2 = new Layer;
    auto* plain = new PlainGroup;
    auto* d1 = new RecordingNode(10, 10);
    auto* d2 = new RecordingNode(10, 10);
    auto* d3 = new RecordingNode(10, 10);
    auto* d4 = new RecordingNode(10, 10);
    auto* never = new RecordingNode(10, 10);  // never drawn: nothing to report
    root->AddChild(l1);
    root->AddChild(plain);
    l1->AddChild(d1);
    l1->AddChild(d2);
    l1->AddChild(l2);
    l2->AddChild(d3);
    plain->AddChild(d4);
    l1->SetPosition(100, 0);
    d2->SetPosition(20, 0);
    l2->SetPosition(0, 50);
    DirtyRectList list;
    Present(root.get(), list);
    Present(d4, list);  // a plain group forwards no collection
    ASSERT_FALSE(RectIsEmpty(d4->OldRect()));
    // Added after the frame, so its old rectangle is empty. It is destroyed with the rest but adds
    // no entry to root's dirty list.
    l1->AddChild(never);

    l1->Destroy();
    // The layers l1 and l2 and the leaves d1, d2, d3 and never make six.
    EXPECT_EQ(RecordingNode::destroyed, 6);
    // Last child first: d3 (inside l2), then d2, then d1.
    ASSERT_EQ(root->dirty.size(), 3u);
    // Offsets add up along the parents: l1 at (100, 0) and l2 at (0, 50) put d3 at (100, 50), and
    // its size of 10 gives 110 and 60.
    EXPECT_EQ(root->dirty[0], (Rect{100, 50, 110, 60}));
    EXPECT_EQ(root->dirty[1], (Rect{120, 0, 130, 10}));
    EXPECT_EQ(root->dirty[2], (Rect{100, 0, 110, 10}));

    plain->Destroy();
    EXPECT_EQ(RecordingNode::destroyed, 8);
    EXPECT_EQ(root->dirty.size(), 3u);  // the plain group dropped d4's
    EXPECT_EQ(root->FirstChild(), nullptr);
}

TEST_F(NodeTest, TickToleratesChangesOfTheRing)
{
    NodePtr<Layer> g(new Layer);
    auto* a = new RecordingNode;
    auto* b = new RecordingNode;
    auto* c = new RecordingNode;
    auto* added = new RecordingNode;
    g->AddChild(a);
    g->AddChild(b);
    g->AddChild(c);
    // b is freed in the middle of the pass, so the walk may not read its follower from b
    // afterwards. c ticking once shows that the pass goes on.
    b->onTick = [](RecordingNode* self) { self->Destroy(); };
    a->onTick = [&](RecordingNode*) {
        // The parent test keeps a from adding the same node again on the second pass.
        if (!added->Parent())
            g->AddChild(added);
    };
    g->Tick();
    EXPECT_EQ(a->ticks, 1);
    EXPECT_EQ(c->ticks, 1);
    EXPECT_EQ(added->ticks, 0);  // added during the pass: next time
    EXPECT_EQ(RecordingNode::destroyed, 1);
    g->Tick();
    EXPECT_EQ(a->ticks, 2);
    EXPECT_EQ(c->ticks, 2);
    EXPECT_EQ(added->ticks, 1);
}

TEST_F(NodeTest, CountNodesAndNotifyPhases)
{
    NodePtr<Layer> g(new Layer);
    auto* sub = new Layer;
    RecordingNode* leaves[5];
    for (auto*& leaf : leaves)
        leaf = new RecordingNode;
    g->AddChild(leaves[0]);
    g->AddChild(leaves[1]);
    g->AddChild(sub);
    g->AddChild(leaves[2]);
    sub->AddChild(leaves[3]);
    sub->AddChild(leaves[4]);
    int counter = 0;
    EXPECT_EQ(g->OnMessage(CountNodes, reinterpret_cast<intptr_t>(&counter), 0), 1);
    // Five leaves, sub and g itself make seven.
    EXPECT_EQ(counter, 7);

    // Logs are emptied so that the counts below cover just what Notify delivers.
    for (RecordingNode* leaf : leaves)
        leaf->log.clear();
    // No focus has been set, so the focus chain delivers to no leaf and still answers 1. Phase 7
    // ends the same way.
    EXPECT_EQ(g->Notify(NotifyFocusChain, MarkChanged, ChangeContent, 0), 1);
    EXPECT_EQ(g->Notify(7, MarkChanged, ChangeContent, 0), 1);
    for (RecordingNode* leaf : leaves)
        EXPECT_TRUE(leaf->log.empty());

    // The first-child chain reaches leaves[0] only; a broadcast every node.
    g->Notify(NotifyFirstChildChain, MarkChanged, 8, 0);
    EXPECT_EQ(leaves[0]->Count(MarkChanged), 1);
    EXPECT_EQ(leaves[1]->Count(MarkChanged), 0);
    g->Notify(NotifyBroadcast, FrameCallback, 0, 0);
    for (RecordingNode* leaf : leaves)
        EXPECT_EQ(leaf->Count(FrameCallback), 1);
}

// op is a plain function pointer, so the row lambdas capture nothing. bits is the exact set
// expected after op, starting from none.
struct BitsRow {
    const char* name;
    void (*op)(RecordingNode*);
    uint32_t bits;
};

TEST_F(NodeTest, ChangeBitsTable)
{
    const BitsRow rows[] = {
        {"Show", [](RecordingNode* n) { n->Show(); }, 0},
        {"Hide", [](RecordingNode* n) { n->Hide(); }, ChangeContent},
        {"SetFlags focused", [](RecordingNode* n) { n->SetFlags(NodeFocused, 1); }, 0},
        {"SetPosition", [](RecordingNode* n) { n->SetPosition(5, 6); }, ChangePosition},
        {"SetPositionInt",
         [](RecordingNode* n) {
             const int xy[2] = {5, 6};
             n->SetPositionInt(xy);
         },
         ChangePosition},
        {"Attached", [](RecordingNode* n) { n->OnMessage(Attached, 0, 0); }, ChangeContent},
        {"MarkChanged 8", [](RecordingNode* n) { n->OnMessage(MarkChanged, 8, 0); }, 8},
    };
    for (const BitsRow& row : rows) {
        SCOPED_TRACE(row.name);
        NodePtr<RecordingLayer> root(new RecordingLayer);
        auto* n = new RecordingNode(10, 10);
        root->AddChild(n);
        DirtyRectList list;
        // One presented frame clears whatever creation and attaching left pending, so the bits
        // read after op come from op alone.
        Present(root.get(), list);
        ASSERT_EQ(n->GetChangeBits(), 0u);
        row.op(n);
        EXPECT_EQ(n->GetChangeBits(), row.bits);
        root->OnMessage(CollectDirtyRects, 0, reinterpret_cast<intptr_t>(&list));
        root->OnMessage(FramePresented, 0, 0);
        EXPECT_EQ(n->GetChangeBits(), 0u);
        EXPECT_EQ(n->OldRect(), n->NewRect());
    }
}

} // namespace
