/*
 * Places a tree of nodes on the screen by combining each group's position, rotation, scale and
 * pivot with those of its ancestors. While rendering or collecting dirty rectangles, a group takes
 * its parent's matrix pointer and totals, saves the matrix on the shared stack, changes it in
 * place for its children and restores it afterwards. Outside such a pass, coordinate conversions
 * send ComposeWorldMatrix up the parents, which rebuilds a separate matrix from the root down.
 * Matrices act on row vectors, so each new operation takes effect on a point before those already
 * in the matrix. Layers add change and dirty-rectangle messages, and a hover tracker uses the
 * conversions to find the rectangle under the cursor.
 */
#include "dxdraw/transform.hpp"

#include <cmath>
#include <cstring>

#include "shell/exception.hpp"

const Matrix4 IdentityMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

SceneState& Scene()
{
    static SceneState state;
    return state;
}

// The upper bound is 2^31 itself because a float cannot hold INT32_MAX. Written as a negated range
// test, the condition also catches NaN, for which both comparisons are false.
int32_t TruncateToInt(float f)
{
    // The conversion instruction answers 0x80000000 for NaN and for every
    // value outside the int range.
    if (!(f >= -2147483648.0f && f < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(f);
}

// ---- Matrix4

namespace {

void AngleOf(int a, float& c, float& s)
{
    // Only the low 16 bits count, so angles wrap: -16384 and 49152 give the same rotation.
    const float radians = static_cast<float>(a & 0xFFFF) * AngleToRadians;
    c = std::cos(radians);
    s = std::sin(radians);
}

// rowA' = ca . rowA + sa . rowB; rowB' = cb . rowB + sb . rowA.
void MixRows(float* m, int a, int b, float ca, float sa, float cb, float sb)
{
    for (int i = 0; i < 4; ++i) {
        // Both old values are read before either row is written, since each result needs both.
        const float ra = m[a * 4 + i];
        const float rb = m[b * 4 + i];
        m[a * 4 + i] = ca * ra + sa * rb;
        m[b * 4 + i] = cb * rb + sb * ra;
    }
}

} // namespace

void Matrix4::Translate(float x, float y, float z)
{
    // The offset runs through the existing rows, so it is measured in local axes: after a scale by
    // 2, a translation by 5 in x adds 10 to m[12].
    for (int i = 0; i < 4; ++i)
        m[12 + i] += x * m[i] + y * m[4 + i] + z * m[8 + i];
}

void Matrix4::RotateX(int a)
{
    float c, s;
    AngleOf(a, c, s);
    MixRows(m, 1, 2, c, s, c, -s);
}

void Matrix4::RotateY(int a)
{
    float c, s;
    AngleOf(a, c, s);
    // row 0' = c . row 0 - s . row 2; row 2' = c . row 2 + s . row 0.
    MixRows(m, 0, 2, c, -s, c, s);
}

void Matrix4::RotateZ(int a)
{
    float c, s;
    AngleOf(a, c, s);
    MixRows(m, 0, 1, c, s, c, -s);
}

void Matrix4::Rotate(int ax, int ay, int az)
{
    // Because the last operation reaches a point first, points turn about Z, then X, then Y.
    // Swapping the calls changes the result.
    RotateY(ay);
    RotateX(ax);
    RotateZ(az);
}

void Matrix4::Scale(float x, float y, float z)
{
    for (int i = 0; i < 3; ++i) {
        m[i] *= x;
        m[4 + i] *= y;
        m[8 + i] *= z;
    }
}

void Matrix4::TransformToPoint16(const float v[3], int16_t out[2]) const
{
    const float x = m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12];
    const float y = m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13];
    // Keeps the low 16 bits instead of clamping: 40000 becomes -25536, and a value TruncateToInt
    // cannot represent becomes 0.
    out[0] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(TruncateToInt(x)) & 0xFFFFu));
    out[1] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(TruncateToInt(y)) & 0xFFFFu));
}

TransformParams TransformParams::Reset()
{
    TransformParams p{};
    // Scales are multiplied along the tree and so start at 1; the other totals are sums and start
    // at 0.
    p.scale[0] = p.scale[1] = p.scale[2] = 1.0f;
    return p;
}

// ---- the matrix stack

void AllocMatrixStack(int levels)
{
    SceneState& s = Scene();
    s.matrixStack.assign(static_cast<size_t>(levels > 0 ? levels : 0), IdentityMatrix);
    s.stackTop = 0;
}

void FreeMatrixStack()
{
    SceneState& s = Scene();
    s.matrixStack.clear();
    // clear() alone would keep the storage. A later PushMatrix still works, as it grows the empty
    // vector.
    s.matrixStack.shrink_to_fit();
    s.stackTop = 0;
}

void PushMatrix(const Matrix4* m)
{
    SceneState& s = Scene();
    // stackTop is the next free slot. Growth goes from anything under 64 levels to 128, then
    // doubles, so pushing works even without AllocMatrixStack.
    if (static_cast<size_t>(s.stackTop) >= s.matrixStack.size())
        s.matrixStack.resize(s.matrixStack.size() < 64 ? 128 : s.matrixStack.size() * 2);
    s.matrixStack[static_cast<size_t>(s.stackTop)] = m ? *m : IdentityMatrix;
    ++s.stackTop;
}

void PopMatrix(Matrix4* m)
{
    SceneState& s = Scene();
    if (s.stackTop <= 0)
        RaiseException("dxdraw", __LINE__, ErrorExit, "PopMatrix on an empty matrix stack");
    --s.stackTop;
    if (m)
        *m = s.matrixStack[static_cast<size_t>(s.stackTop)];
}

int MatrixStackDepth() { return Scene().stackTop; }

MatrixSave::MatrixSave(Matrix4* m) : m_(m)
{
    PushMatrix(m);
    // Taken after the push, so this object's saved matrix sits in slot depth_ - 1.
    depth_ = Scene().stackTop;
}

MatrixSave::~MatrixSave()
{
    // Pops only its own level: a walk that unbalanced the stack below it
    // is not repaired here, and nothing may throw from a destructor.
    SceneState& s = Scene();
    if (s.stackTop != depth_)
        DebugPrintf("dxdraw: matrix stack depth %d, expected %d\n", s.stackTop, depth_);
    // Levels left above are dropped too: with depth_ 3 and stackTop 5, the top becomes 2 and slot
    // 2 is restored. If the stack is already below depth_, the matrix stays as it is.
    if (s.stackTop >= depth_ && depth_ > 0) {
        s.stackTop = depth_ - 1;
        if (m_)
            *m_ = s.matrixStack[static_cast<size_t>(s.stackTop)];
    }
}

// ---- TransformNode

TransformNode::TransformNode(int userValue)
    : userValue_(userValue), world_(&CurrentMatrix()), accumulated_(TransformParams::Reset())
{
}

void TransformNode::SetPositionInt(const int xy[2])
{
    position_[0] = static_cast<float>(xy[0]);
    position_[1] = static_cast<float>(xy[1]);
}

void TransformNode::SetPosition(float x, float y)
{
    position_[0] = x;
    position_[1] = y;
}

// Leaves the rectangle unwritten, so callers must not read it after calling this on a plain node.
void TransformNode::GetScreenRect(Rect* /*out*/) {}

// Covers the ancestors only; the node's own transform is left to the caller. Without a parent the
// result is the identity.
void TransformNode::ComposeParentWorld(Matrix4& m, TransformParams& p)
{
    m = IdentityMatrix;
    p = TransformParams::Reset();
    if (NodeGroup* parent = Parent())
        parent->OnMessage(ComposeWorldMatrix, reinterpret_cast<intptr_t>(&m),
                          reinterpret_cast<intptr_t>(&p));
}

Point TransformNode::ScreenOrigin()
{
    Matrix4 m;
    TransformParams p;
    // The node's position is taken through its ancestors' matrix; its own rotation, scale and
    // pivot play no part.
    ComposeParentWorld(m, p);
    int16_t o[2];
    m.TransformToPoint16(position_, o);
    return Point{o[0], o[1]};
}

void TransformNode::LocalToScreen(int (*points)[2], int n)
{
    // Only the origin is added, so ancestor scale and rotation move the points but do not stretch
    // or turn them: origin (100, 50) takes (3, 4) to (103, 54).
    const Point o = ScreenOrigin();
    for (int i = 0; i < n; ++i) {
        points[i][0] += o.x;
        points[i][1] += o.y;
    }
}

void TransformNode::LocalToScreenRect(Rect* r)
{
    if (!r)
        return;
    const Point o = ScreenOrigin();
    r->left += o.x;
    r->right += o.x;
    r->top += o.y;
    r->bottom += o.y;
}

void TransformNode::ScreenToLocal(int (*points)[2], int n)
{
    // Converting (0, 0) yields the origin, and subtracting it undoes LocalToScreen.
    int origin[1][2] = {{0, 0}};
    LocalToScreen(origin, 1);
    for (int i = 0; i < n; ++i) {
        points[i][0] -= origin[0][0];
        points[i][1] -= origin[0][1];
    }
}

void TransformNode::ScreenToLocalRect(Rect* r)
{
    if (!r)
        return;
    int origin[1][2] = {{0, 0}};
    LocalToScreen(origin, 1);
    r->left -= origin[0][0];
    r->right -= origin[0][0];
    r->top -= origin[0][1];
    r->bottom -= origin[0][1];
}

// A point meets these steps in reverse: pivot, scale, rotation, position, pre-rotation. With pivot
// 10, scale 2 and position 100, x = 15 becomes 5, then 10, then 110. Position applies whatever the
// flags say.
void TransformNode::ApplyLocalTransform(Matrix4* m)
{
    if (!m)
        return;
    if (transformFlags_ & TransformPreRotation)
        m->Rotate(preRotation_[0], preRotation_[1], preRotation_[2]);
    m->Translate(position_);
    if (transformFlags_ & TransformRotation)
        m->Rotate(rotation_[0], rotation_[1], rotation_[2]);
    if (transformFlags_ & TransformScale)
        m->Scale(scale_);
    if (transformFlags_ & TransformPivot)
        m->Translate(-pivot_[0], -pivot_[1], -pivot_[2]);
}

void TransformNode::AccumulateParams(TransformParams* p)
{
    if (!p)
        return;
    // Plain component-wise totals, not a matrix product: scales 2 and 3 give 6, while positions
    // are added without regard to an ancestor's scale or rotation.
    for (int i = 0; i < 3; ++i) {
        p->rotation[i] += static_cast<float>(rotation_[i]);
        p->scale[i] *= scale_[i];
        p->pivot[i] += pivot_[i];
        p->preRotation[i] += static_cast<float>(preRotation_[i]);
        p->position[i] += position_[i];
    }
}

void TransformNode::ResetTransform()
{
    // The current matrix and neutral totals are the fallback when no parent answers. A
    // TransformGroup parent replaces both, so its own pass must have set them first.
    world_ = &CurrentMatrix();
    accumulated_ = TransformParams::Reset();
    if (NodeGroup* parent = Parent())
        parent->OnMessage(GetTransformParams, reinterpret_cast<intptr_t>(&world_),
                          reinterpret_cast<intptr_t>(&accumulated_));
}

void TransformNode::Tick()
{
    if (tick_)
        tick_(this);
}

int TransformNode::OnMessage(uint32_t type, intptr_t p1, intptr_t p2)
{
    if (type == FrameCallback) {
        if (tick_)
            tick_(this);
        return 0;
    }
    return Node::OnMessage(type, p1, p2);
}

// ---- TransformGroup

TransformGroup::TransformGroup() : TransformNode(0) {}

void TransformGroup::GetScreenRect(Rect* out)
{
    if (!out)
        return;
    Matrix4 m;
    TransformParams p;
    ComposeParentWorld(m, p);
    int16_t o[2];
    m.TransformToPoint16(position_, o);
    // Size uses the accumulated scale, and rotation does not affect it: width 50 under scales 2
    // and 1.5 from x = 100 ends at 250.
    const float sx = p.scale[0] * scale_[0];
    const float sy = p.scale[1] * scale_[1];
    *out = Rect{o[0], o[1], TruncateToInt(static_cast<float>(width_) * sx + static_cast<float>(o[0])),
                TruncateToInt(static_cast<float>(height_) * sy + static_cast<float>(o[1]))};
}

int TransformGroup::OnMessage(uint32_t type, intptr_t p1, intptr_t p2)
{
    switch (type) {
    case FrameCallback:
        if (tick_)
            tick_(this);
        return 0;
    case GetTransformParams:
        if (p2)
            *reinterpret_cast<TransformParams*>(p2) = accumulated_;
        // Hands out the pointer, not a copy, so children work on the same matrix this group
        // modifies.
        if (p1)
            *reinterpret_cast<Matrix4**>(p1) = world_;
        return 0;
    case ComposeWorldMatrix:
        // The parent goes first, so the outermost transform enters the matrix before the inner
        // ones.
        if (NodeGroup* parent = Parent())
            parent->OnMessage(ComposeWorldMatrix, p1, p2);
        ApplyLocalTransform(reinterpret_cast<Matrix4*>(p1));
        AccumulateParams(reinterpret_cast<TransformParams*>(p2));
        return 0;
    case HitTest: {
        if (!IsShown() || !p1)
            return 0;
        int* point = reinterpret_cast<int*>(p1);
        auto** out = reinterpret_cast<Node**>(p2);
        // Kept as integers because truncation cannot be undone: 10 minus position 0.5 becomes 9,
        // and adding 0.5 back would again give 9.
        const int saved[2] = {point[0], point[1]};
        point[0] = TruncateToInt(static_cast<float>(saved[0]) - position_[0]);
        point[1] = TruncateToInt(static_cast<float>(saved[1]) - position_[1]);
        // Children report a hit through this slot, so an old value would look like one. Without
        // the slot the answer is 0 even if a child was hit.
        if (out)
            *out = nullptr;
        // Topmost first: from the last child back to the first.
        Node* c = LastChild();
        while (c) {
            c->OnMessage(HitTest, p1, p2);
            if (out && *out)
                return 1;
            c = c->PrevSibling();
        }
        // The point goes back exactly as it came.
        point[0] = saved[0];
        point[1] = saved[1];
        return 0;
    }
    default:
        return NodeGroup::OnMessage(type, p1, p2);
    }
}

void TransformGroup::Tick()
{
    if (tick_)
        tick_(this);
    NodeGroup::Tick();
}

void TransformGroup::Render(RenderContext* ctx)
{
    if (!IsShown())
        return;
    ResetTransform();
    AccumulateParams(&accumulated_);
    // Saved before the local transform changes the shared matrix; the destructor restores it after
    // the children are drawn, so siblings start from the parent's matrix.
    MatrixSave save(world_);
    ApplyLocalTransform(world_);
    NodeGroup::Render(ctx);
}

// ---- LayerGroup

void LayerGroup::SetPositionInt(const int xy[2])
{
    // Goes through SetPosition so that integer moves send the change message as well.
    SetPosition(static_cast<float>(xy[0]), static_cast<float>(xy[1]));
}

void LayerGroup::SetPosition(float x, float y)
{
    position_[0] = x;
    position_[1] = y;
    OnMessage(MarkChanged, ChangePosition, 0);
}

void LayerGroup::SetFlags(uint16_t mask, int on)
{
    Node::SetFlags(mask, on);
    // Tests for exactly this mask; a combined mask containing NodeShown sends no message.
    if (mask == NodeShown)
        OnMessage(MarkChanged, ChangeContent, 0);
}

int LayerGroup::OnMessage(uint32_t type, intptr_t p1, intptr_t p2)
{
    switch (type) {
    case CollectDirtyRects: {
        // The group's own NodeShown is not consulted: the children of a
        // hidden layer still report their rectangles.
        ResetTransform();
        AccumulateParams(&accumulated_);
        // The case has its own braces so that this object restores the matrix on return, after the
        // children have answered.
        MatrixSave save(world_);
        ApplyLocalTransform(world_);
        ForwardToChildren(type, p1, p2);
        return 1;
    }
    case FramePresented:
        ForwardToChildren(type, p1, p2);
        return 1;
    case MarkChanged:
        ForwardToChildren(type, p1, 0);
        return 1;
    case AddDirtyRect:
        // Passed upward without being recorded here; the answer is 1 even when there is no parent.
        if (NodeGroup* parent = Parent())
            parent->OnMessage(AddDirtyRect, p1, p2);
        return 1;
    default:
        return TransformGroup::OnMessage(type, p1, p2);
    }
}

// ---- HoverTracker

int HoverTracker::Update(const Rect* rects, int count, int x, int y, TransformNode* space)
{
    if (space) {
        int point[1][2] = {{x, y}};
        space->ScreenToLocal(point, 1);
        x = point[0][0];
        y = point[0][1];
    }
    changed = 0;
    hit = FindRectAt(rects, count, x, y);
    if (hit == -1) {
        // Leaving is reported once: from rectangle 2, previous becomes 2, current -1 and changed
        // 1; the next call outside leaves changed at 0.
        if (lastHit != -1) {
            previous = current;
            current = -1;
            lastHit = -1;
            changed = 1;
        }
        return current;
    }
    if (hit != lastHit) {
        previous = current;
        current = hit;
        // Compared with current rather than lastHit, so entering a rectangle that is already
        // current reports no change.
        changed = previous != hit ? 1 : 0;
        lastHit = hit;
        return hit;
    }
    // The cursor is still over the same rectangle. If current was set to something else meanwhile,
    // that choice stands until the cursor moves; a null pointer counts as no movement.
    const uint16_t* moved = Scene().cursorMoved;
    if (moved && *moved) {
        previous = current;
        current = hit;
        changed = previous != hit ? 1 : 0;
        return hit;
    }
    return current;
}
