// Matrices, local transforms, origins, the matrix stack, hover and hits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "dxdraw/support/scene_support.hpp"
#include "shell/exception.hpp"

using namespace scenetest;

namespace {

// Checks matrices and the coordinate walks built on them against plainly written products and
// hand-computed positions. Points are row vectors, so an operation puts its own matrix on the left
// of the current one and a point meets the latest operation first. The helpers build each expected
// result by full multiplication, and the tests compare it with the in-place operations. The later
// tests put nodes under moved layers and check that origins, conversions, hover and hits agree on
// the same offsets, and that walks put the matrix and stack back, even after an exception.
class TransformTest : public SceneTest {};

using M4 = float[4][4];

// The flat array is stored row by row: element 13 goes to row 3, column 1. A translation therefore
// sits in elements 12 to 14.
void FromMatrix(const Matrix4& m, M4 out)
{
    for (int i = 0; i < 16; ++i)
        out[i / 4][i % 4] = m.m[i];
}

// T . M, naively.
Matrix4 Multiply(const M4 t, const Matrix4& m)
{
    M4 a;
    FromMatrix(m, a);
    Matrix4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Summing in double keeps the reference's own rounding small against the tolerance of
            // the comparison.
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += double(t[i][k]) * a[k][j];
            r.m[i * 4 + j] = static_cast<float>(sum);
        }
    return r;
}

void Angle(int a, float& c, float& s)
{
    // A full turn is 65536 units. The mask wraps the angle first: -16384 becomes 49152 and 70000
    // becomes 4464. The factor turns 16384 into about 1.5708, a quarter turn.
    const float r = static_cast<float>(a & 0xFFFF) * 9.58738019107841e-05f;
    c = std::cos(r);
    s = std::sin(r);
}

Matrix4 NaiveRotate(char axis, int a, const Matrix4& m)
{
    float c, s;
    Angle(a, c, s);
    M4 t = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    if (axis == 'x') {
        t[1][1] = c; t[1][2] = s; t[2][1] = -s; t[2][2] = c;
    } else if (axis == 'y') {
        // The sine signs are swapped against the other two axes, which keeps the sense of rotation
        // the same around all three.
        t[0][0] = c; t[0][2] = -s; t[2][0] = s; t[2][2] = c;
    } else {
        t[0][0] = c; t[0][1] = s; t[1][0] = -s; t[1][1] = c;
    }
    return Multiply(t, m);
}

Matrix4 NaiveTranslate(float x, float y, float z, const Matrix4& m)
{
    const M4 t = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}};
    return Multiply(t, m);
}

Matrix4 NaiveScale(float x, float y, float z, const Matrix4& m)
{
    const M4 t = {{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1}};
    return Multiply(t, m);
}

// An affine matrix with no zero element in its first three columns.
Matrix4 Sample()
{
    Matrix4 m{};
    // Elements rise from 0.5 in steps of 0.25 per index and the fourth column is 0, 0, 0, 1. With
    // no zeros or repeats elsewhere, a mixed-up row or column changes the result.
    for (int i = 0; i < 16; ++i)
        m.m[i] = (i % 4 == 3) ? (i == 15 ? 1.0f : 0.0f) : 0.5f + 0.25f * static_cast<float>(i);
    return m;
}

void ExpectNear(const Matrix4& a, const Matrix4& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], 1e-4) << "element " << i;
}

TEST_F(TransformTest, MatrixOperationsMatchTheirProducts)
{
    // Covers zero, an eighth turn, a quarter turn, and values below 0 and above 65535 that have to
    // wrap.
    for (int a : {0, 8192, 16384, -16384, 49152, 70000}) {
        SCOPED_TRACE(a);
        for (char axis : {'x', 'y', 'z'}) {
            Matrix4 m = Sample();
            if (axis == 'x')
                m.RotateX(a);
            else if (axis == 'y')
                m.RotateY(a);
            else
                m.RotateZ(a);
            ExpectNear(m, NaiveRotate(axis, a, Sample()));
        }
        Matrix4 m = Sample();
        m.Rotate(a, 3000, -5000);
        // Y first, then X, then Z: a point turns about z first.
        ExpectNear(m, NaiveRotate('z', -5000, NaiveRotate('x', a, NaiveRotate('y', 3000, Sample()))));
    }
    Matrix4 t = Sample();
    t.Translate(3, -4, 5);
    ExpectNear(t, NaiveTranslate(3, -4, 5, Sample()));
    Matrix4 s = Sample();
    s.Scale(2, -3, 0.5f);
    ExpectNear(s, NaiveScale(2, -3, 0.5f, Sample()));
    // Scale leaves the fourth column alone, also where it is not affine.
    Matrix4 w = Sample();
    w.m[3] = 7;
    // A full product would turn this 7 into 14, so the naive helper cannot serve as the reference
    // here.
    w.Scale(2, 2, 2);
    EXPECT_EQ(w.m[3], 7);

    Matrix4 z = IdentityMatrix;
    z.RotateZ(16384);
    EXPECT_NEAR(z.m[0], 0, 1e-6);
    EXPECT_NEAR(z.m[1], 1, 1e-6);
    // -16384 and 49152 are one angle.
    Matrix4 p = Sample(), q = Sample();
    p.RotateY(-16384);
    q.RotateY(49152);
    // Both angles mask to the same value before any sine is taken, so the results must match bit
    // for bit, not just closely.
    EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
}

class Probe : public DrawableNode {
public:
    using DrawableNode::DrawableNode;

protected:
    ~Probe() override = default;
};

TEST_F(TransformTest, LocalTransformOrderWithEveryFlag)
{
    NodePtr<Probe> n(new Probe);
    n->SetPosition(30, 40);
    n->SetZ(2);
    n->SetPivot(5, 6, 1);
    n->SetScale(2, 3, 1);
    n->SetRotation(1000, 2000, 16384);
    n->SetPreRotation(-3000, 500, 8192);
    n->SetTransformFlags(15);
    Matrix4 m = Sample();
    n->ApplyLocalTransform(&m);
    // The expected matrix is built in the order of the calls: pre-rotation, position, rotation,
    // scale, then minus the pivot. A point of the node passes them backwards, so it is first moved
    // by the pivot and scaled, and the pre-rotation comes last.
    Matrix4 e = NaiveRotate('z', 8192, NaiveRotate('x', -3000, NaiveRotate('y', 500, Sample())));
    e = NaiveTranslate(30, 40, 2, e);
    e = NaiveRotate('z', 16384, NaiveRotate('x', 1000, NaiveRotate('y', 2000, e)));
    e = NaiveScale(2, 3, 1, e);
    e = NaiveTranslate(-5, -6, -1, e);
    ExpectNear(m, e);

    // Flags 3 with the defaults: a translation by the position.
    NodePtr<Probe> plain(new Probe);
    plain->SetPosition(7, -9);
    Matrix4 id = IdentityMatrix;
    plain->ApplyLocalTransform(&id);
    ExpectNear(id, NaiveTranslate(7, -9, 0, IdentityMatrix));
    // Both calls must accept null and return.
    plain->ApplyLocalTransform(nullptr);
    plain->AccumulateParams(nullptr);
}

struct OriginRow {
    float layerX, layerY;
    float x, y;
    int ox, oy;
};

TEST_F(TransformTest, OriginsTruncateAndWrap)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Coordinates are cut toward zero, so -3.7 gives -3. In the third row 0.5 + 0.6 = 1.1 gives 1;
    // cutting each part by itself would give 0. Then 16 signed bits are kept: 40000 - 65536 =
    // -25536 and 70000 - 65536 = 4464.
    const OriginRow rows[] = {
        {100, 50, 10, 20, 110, 70},
        {0, 0, 10.9f, -3.7f, 10, -3},
        {0.5f, 0.5f, 0.6f, -0.6f, 1, 0},          // the sum truncates once
        {0, 0, 40000, 70000, -25536, 4464},       // low 16 bits
        {0, 0, 3e9f, -3e9f, 0, 0},                // out of range: 0x80000000
        {0, 0, nan, 5, 0, 0},                     // 0 . NaN poisons y too
    };
    for (const OriginRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << "," << row.y);
        NodePtr<Layer> screen(new Layer);
        auto* layer = new Layer;
        auto* node = new RecordingNode(4, 4);
        screen->AddChild(layer);
        layer->AddChild(node);
        layer->SetPosition(row.layerX, row.layerY);
        node->SetPosition(row.x, row.y);
        const Point o = node->ScreenOrigin();
        EXPECT_EQ(o.x, row.ox);
        EXPECT_EQ(o.y, row.oy);
        // The collection walk gives the same corner.
        DirtyRectList list;
        screen->OnMessage(CollectDirtyRects, 0, reinterpret_cast<intptr_t>(&list));
        EXPECT_EQ(node->NewRect().left, row.ox);
        EXPECT_EQ(node->NewRect().top, row.oy);
    }
}

TEST_F(TransformTest, LocalAndScreenRoundTrip)
{
    NodePtr<Layer> screen(new Layer);
    auto* layer = new Layer;
    auto* node = new RecordingNode;
    screen->AddChild(layer);
    layer->AddChild(node);
    screen->SetPosition(3, 4);
    layer->SetPosition(100.7f, 50.2f);
    node->SetPosition(-20, 9);
    int points[2][2] = {{0, 0}, {15, -7}};
    node->LocalToScreen(points, 2);
    // The origin is 3 + 100.7 - 20 = 83.7 across and 4 + 50.2 + 9 = 63.2 down, cut to (83, 63).
    // The way back subtracts the same whole numbers, so the round trip is exact.
    EXPECT_EQ(points[0][0], 83);
    EXPECT_EQ(points[0][1], 63);
    EXPECT_EQ(points[1][0], 98);
    node->ScreenToLocal(points, 2);
    EXPECT_EQ(points[0][0], 0);
    EXPECT_EQ(points[1][0], 15);
    EXPECT_EQ(points[1][1], -7);
    Rect r{1, 2, 3, 4};
    node->LocalToScreenRect(&r);
    EXPECT_EQ(r, (Rect{84, 65, 86, 67}));
    node->ScreenToLocalRect(&r);
    EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
    // Groups: a zero-size rectangle at the origin.
    Rect g{9, 9, 9, 9};
    layer->GetScreenRect(&g);
    // The layer's own origin, 3 + 100.7 and 4 + 50.2, cut to whole pixels; the old contents of g
    // are overwritten.
    EXPECT_EQ(g, (Rect{103, 54, 103, 54}));
}

TEST_F(TransformTest, WalksLeaveTheStackAndCurrentMatrixAsTheyWere)
{
    CurrentMatrix().m[12] = 0.1f;  // not the identity, to see a restore
    const Matrix4 before = CurrentMatrix();
    NodePtr<Layer> root(new Layer);
    auto* l1 = new Layer;
    auto* l2 = new Layer;
    auto* thrower = new RecordingNode(5, 5);
    root->AddChild(l1);
    l1->AddChild(l2);
    l2->AddChild(thrower);
    l1->SetPosition(10, 10);
    l2->SetPosition(5, 5);
    RenderContext ctx;
    root->Render(&ctx);
    EXPECT_EQ(MatrixStackDepth(), 0);
    // The comparison is bitwise. Adding 10 to 0.1f and taking it off again leaves about 0.1000004,
    // so the walk has to put back a saved copy rather than undo its steps.
    EXPECT_EQ(std::memcmp(&CurrentMatrix(), &before, sizeof before), 0);
    DirtyRectList list;
    root->OnMessage(CollectDirtyRects, 0, reinterpret_cast<intptr_t>(&list));
    EXPECT_EQ(MatrixStackDepth(), 0);
    EXPECT_EQ(std::memcmp(&CurrentMatrix(), &before, sizeof before), 0);

    // The throw comes from below three layers, so each level entered has to be unwound on the way
    // out.
    thrower->onRender = [] { throw std::runtime_error("child"); };
    EXPECT_THROW(root->Render(&ctx), std::runtime_error);
    EXPECT_EQ(MatrixStackDepth(), 0);
    EXPECT_EQ(std::memcmp(&CurrentMatrix(), &before, sizeof before), 0);

    Matrix4 m = Sample();
    const Matrix4 kept = m;
    try {
        // The stack is empty here. Popping must throw and leave the caller's matrix untouched.
        PopMatrix(&m);
        ADD_FAILURE() << "no throw";
    } catch (const ExceptionHandle& e) {
        EXPECT_STREQ(e.source, "dxdraw");
        EXPECT_EQ(e.type, ErrorExit);
    }
    EXPECT_EQ(std::memcmp(&m, &kept, sizeof m), 0);

    // Deeper than the levels asked for: the stack grows.
    AllocMatrixStack(2);
    // Each level carries its index in element 12, so popping from 299 down to 0 shows that growth
    // past the two levels loses and reorders nothing.
    for (int i = 0; i < 300; ++i) {
        Matrix4 level = IdentityMatrix;
        level.m[12] = static_cast<float>(i);
        PushMatrix(&level);
    }
    for (int i = 299; i >= 0; --i) {
        PopMatrix(&m);
        ASSERT_EQ(m.m[12], static_cast<float>(i));
    }
}

TEST_F(TransformTest, LayerPositionMarksBelowLayersOnly)
{
    NodePtr<Layer> root(new Layer);
    auto* inner = new Layer;
    auto* plain = new PlainGroup;
    auto* deep = new RecordingNode;
    auto* cut = new RecordingNode;
    root->AddChild(inner);
    root->AddChild(plain);
    inner->AddChild(deep);
    plain->AddChild(cut);
    root->OnMessage(FramePresented, 0, 0);
    // The plain group passes nothing on, so cut has to get the message directly to start with no
    // bits.
    cut->OnMessage(FramePresented, 0, 0);
    root->SetPosition(1, 2);
    EXPECT_EQ(deep->GetChangeBits(), ChangePosition);
    EXPECT_EQ(cut->GetChangeBits(), 0u);
    root->Hide();
    // No frame came in between, so the position bit remains and hiding adds the content bit.
    EXPECT_EQ(deep->GetChangeBits(), ChangePosition | ChangeContent);
}

// moved is written to the word the scene points at before the update. result is what Update
// returns, current the item held afterwards, and changed is 1 when that item differs from the one
// before.
struct HoverRow {
    const char* name;
    int x, y;
    uint16_t moved;
    int result, current, changed;
};

TEST_F(TransformTest, HoverTrackerTable)
{
    // Items 0 and 1 meet at y = 50. Bottom edges are exclusive, so y = 49 belongs to item 0 and y
    // = 50 to item 1.
    const Rect rects[] = {{0, 0, 100, 50}, {0, 50, 100, 100}, {200, 0, 300, 100}};
    uint16_t moved = 0;
    Scene().cursorMoved = &moved;
    HoverTracker t;
    t.Reset();
    // A reset tracker holds -2, which is neither an index nor the -1 of a miss.
    EXPECT_EQ(t.hit, -2);
    EXPECT_EQ(t.lastHit, -2);
    EXPECT_EQ(t.current, -1);
    // Rows run in order over one tracker.
    const HoverRow rows[] = {
        {"first over item 2", 250, 10, 0, 2, 2, 1},
        {"still over it, not moved", 250, 10, 0, 2, 2, 0},
        {"still over it, moved", 260, 20, 1, 2, 2, 0},
        {"right edge is outside", 300, 10, 0, -1, -1, 1},
        {"off again", 150, 10, 0, -1, -1, 0},
        {"bottom edge of item 0 is item 1", 10, 50, 0, 1, 1, 1},
        {"item 0", 10, 49, 1, 0, 0, 1},
    };
    for (const HoverRow& row : rows) {
        SCOPED_TRACE(row.name);
        moved = row.moved;
        EXPECT_EQ(t.Update(rects, 3, row.x, row.y, nullptr), row.result);
        EXPECT_EQ(t.current, row.current);
        EXPECT_EQ(t.changed, row.changed);
    }
    // In a space at (0, 400): screen (10, 420) is local (10, 20).
    NodePtr<Layer> screen(new Layer);
    auto* space = new Layer;
    screen->AddChild(space);
    space->SetPosition(0, 400);
    t.Reset();
    EXPECT_EQ(t.Update(rects, 3, 10, 420, space), 0);
    EXPECT_EQ(t.changed, 1);
    // Read in the space, y = 20 is 20 - 400 = -380, above all the items.
    EXPECT_EQ(t.Update(rects, 3, 10, 20, space), -1);

    // Without a CursorMoved word the same item stays current.
    Scene().cursorMoved = nullptr;
    t.Reset();
    t.Update(rects, 3, 10, 10, nullptr);
    EXPECT_EQ(t.Update(rects, 3, 10, 10, nullptr), 0);
    EXPECT_EQ(t.changed, 0);
}

TEST_F(TransformTest, HitTestAsksTheTopmostFirstAndRestoresOnAMiss)
{
    SurfaceHolder sheet = SolidSurface(16, 16, 0xFF0000);
    NodePtr<Layer> root(new Layer);
    auto* group = new Layer;
    root->AddChild(group);
    auto* below = new RecordingNode(50, 50);
    ImagePart part{16, 16, 8, 8, {0, 0, 16, 16}, 0};
    auto* sprite = new SpriteNode(sheet.get(), &part, 0);
    sprite->SetPosition(100, 100);
    group->AddChild(below);
    group->AddChild(sprite);

    int point[2] = {92, 92};
    Node* hit = nullptr;
    EXPECT_EQ(group->OnMessage(HitTest, reinterpret_cast<intptr_t>(point), reinterpret_cast<intptr_t>(&hit)), 1);
    EXPECT_EQ(hit, sprite);
    // The sprite was added last and lies on top; its hit ends the search before below is asked.
    EXPECT_EQ(below->Count(HitTest), 0);
    // Left in the sprite's local space.
    EXPECT_EQ(point[0], 0);
    EXPECT_EQ(point[1], 0);

    int edge[2] = {108, 100};
    EXPECT_EQ(group->OnMessage(HitTest, reinterpret_cast<intptr_t>(edge), reinterpret_cast<intptr_t>(&hit)), 0);
    // hit still held the sprite from the call before, so a miss has to set it to null.
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(edge[0], 108);
    EXPECT_EQ(edge[1], 100);

    // At a fractional position the point comes back exactly (not 199).
    group->SetPosition(10.5f, 0);
    int miss[2] = {200, 100};
    EXPECT_EQ(group->OnMessage(HitTest, reinterpret_cast<intptr_t>(miss), reinterpret_cast<intptr_t>(&hit)), 0);
    // One question came from the edge miss above and one from this miss.
    EXPECT_EQ(below->Count(HitTest), 2);
    EXPECT_EQ(miss[0], 200);
    EXPECT_EQ(miss[1], 100);

    // Hidden groups answer 0 without touching the point.
    group->Hide();
    int hidden[2] = {92, 92};
    EXPECT_EQ(group->OnMessage(HitTest, reinterpret_cast<intptr_t>(hidden), reinterpret_cast<intptr_t>(&hit)), 0);
    EXPECT_EQ(hidden[0], 92);
}

} // namespace
