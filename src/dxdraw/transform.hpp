// Transforms of the scene graph: the 4 x 4 float matrix, the one shared
// CurrentMatrix and the stack that restores it during tree walks,
// TransformNode, TransformGroup, LayerGroup (the group that takes part in
// dirty-rectangle drawing), DrawableNode, and HoverTracker.
//
// Points are row vectors (p' = p . M); every operation multiplies its
// transform in on the left, so the last one applied is the first a point
// undergoes. Every float-to-integer conversion truncates toward zero.
#pragma once

#include <cstdint>
#include <vector>

#include "dxdraw/node.hpp"
#include "shell/misc.hpp"

class Screen;
class DirtyRectList;

// Angles: only the low 16 bits count, 65536 units a full turn.
constexpr float AngleToRadians = 9.58738019107841e-05f;

struct Matrix4 {
    float m[16];

    void Translate(float x, float y, float z);
    void Translate(const float v[3]) { Translate(v[0], v[1], v[2]); }
    void RotateX(int a);
    void RotateY(int a);
    void RotateZ(int a);
    // RotateY (ay), RotateX (ax), RotateZ (az).
    void Rotate(int ax, int ay, int az);
    void Scale(float x, float y, float z);
    void Scale(const float v[3]) { Scale(v[0], v[1], v[2]); }
    // x and y of v . M, truncated, low 16 bits kept (out-of-range and NaN
    // give 0x80000000 first, as the processor's conversion does).
    void TransformToPoint16(const float v[3], int16_t out[2]) const;
};

extern const Matrix4 IdentityMatrix;

// Truncation toward zero of the processor's float-to-int conversion:
// NaN and out-of-range values give INT32_MIN.
int32_t TruncateToInt(float f);

// Flags of the optional local-transform steps.
enum TransformFlags : uint32_t {
    TransformPivot = 1,
    TransformScale = 2,
    TransformRotation = 4,
    TransformPreRotation = 8,
};

// The transform accumulated from the root down.
struct TransformParams {
    float position[3];
    float pivot[3];
    float scale[3];
    float rotation[3];
    float preRotation[3];

    // All zero, scales 1.
    static TransformParams Reset();
};

// The scene graph's process-wide state.
struct SceneState {
    Matrix4 currentMatrix = IdentityMatrix;
    std::vector<Matrix4> matrixStack;
    int stackTop = 0;
    // 1 while the screen has no cursor sprite.
    int noScreenCursor = 1;
    // Set while a screen draws; PaintNow refuses to run inside it.
    int rendering = 0;
    // The input's CursorMoved word (non-zero: the pointer moved since the
    // previous poll); null reads as 0.
    const uint16_t* cursorMoved = nullptr;

    void Reset() { *this = SceneState{}; }
};
SceneState& Scene();
inline Matrix4& CurrentMatrix() { return Scene().currentMatrix; }

// Levels are the initial size (start-up asks for 128); pushing past them
// grows the stack.
void AllocMatrixStack(int levels);
void FreeMatrixStack();
void PushMatrix(const Matrix4* m);
// Throws ErrorExit (source "dxdraw") on an empty stack, leaving *m as it
// was.
void PopMatrix(Matrix4* m);
int MatrixStackDepth();

// Pushes m on construction and pops it back on every exit.
class MatrixSave {
public:
    explicit MatrixSave(Matrix4* m);
    ~MatrixSave();
    MatrixSave(const MatrixSave&) = delete;
    MatrixSave& operator=(const MatrixSave&) = delete;

private:
    Matrix4* m_;
    int depth_;
};

class TransformNode : public virtual Node {
public:
    using TickCallback = void (*)(TransformNode*);

    explicit TransformNode(int userValue);

    // Slot 0 stores (float) x and y; LayerGroup and DrawableNode go
    // through slot 1 instead.
    virtual void SetPositionInt(const int xy[2]);
    // z untouched.
    virtual void SetPosition(float x, float y);
    // Leaves do nothing; groups give origin plus scaled size.
    virtual void GetScreenRect(Rect* out);
    // Only the origin goes through the matrices: the points are moved by
    // the node's screen origin.
    virtual void LocalToScreen(int (*points)[2], int n);
    virtual void LocalToScreenRect(Rect* r);
    virtual void ScreenToLocal(int (*points)[2], int n);
    virtual void ScreenToLocalRect(Rect* r);
    // Null: nothing.
    virtual void ApplyLocalTransform(Matrix4* m);
    virtual void AccumulateParams(TransformParams* p);

    // Takes CurrentMatrix and a reset record, then the parent's world
    // matrix and accumulated transform (GetTransformParams).
    void ResetTransform();
    // The node's screen origin (the parent composes the matrix).
    Point ScreenOrigin();

    void Tick() override;
    // FrameCallback: the tick callback, 0.
    int OnMessage(uint32_t type, intptr_t p1, intptr_t p2) override;

    void SetTickCallback(TickCallback callback) { tick_ = callback; }
    void SetZ(float z) { position_[2] = z; }
    void SetPivot(float x, float y, float z) { Set3(pivot_, x, y, z); }
    void SetScale(float x, float y, float z) { Set3(scale_, x, y, z); }
    void SetRotation(int x, int y, int z) { Set3(rotation_, x, y, z); }
    void SetPreRotation(int x, int y, int z) { Set3(preRotation_, x, y, z); }
    void SetTransformFlags(uint32_t flags) { transformFlags_ = flags; }
    const float* Position() const { return position_; }
    uint32_t GetTransformFlags() const { return transformFlags_; }
    Matrix4* WorldMatrix() const { return world_; }
    const TransformParams& Accumulated() const { return accumulated_; }
    int UserValue() const { return userValue_; }

protected:
    ~TransformNode() override = default;

    // The parent's composition from the root (identity and a reset record
    // without a parent).
    void ComposeParentWorld(Matrix4& m, TransformParams& p);
    template <class T>
    static void Set3(T (&v)[3], T x, T y, T z)
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }

    int userValue_;
    TickCallback tick_ = nullptr;
    Matrix4* world_;
    float position_[3] = {0, 0, 0};
    float pivot_[3] = {0, 0, 0};
    float scale_[3] = {1, 1, 1};
    int rotation_[3] = {0, 0, 0};
    int preRotation_[3] = {0, 0, 0};
    uint32_t transformFlags_ = TransformPivot | TransformScale;
    TransformParams accumulated_;
};

class TransformGroup : public TransformNode, public virtual NodeGroup, public virtual Node {
public:
    TransformGroup();

    void GetScreenRect(Rect* out) override;
    int OnMessage(uint32_t type, intptr_t p1, intptr_t p2) override;
    void Tick() override;
    // Hidden: nothing. Else the group's transform over the children's
    // Render, restored on every exit.
    void Render(RenderContext* ctx) override;

protected:
    ~TransformGroup() override = default;

    int16_t width_ = 0;
    int16_t height_ = 0;
};

class LayerGroup : public TransformGroup {
public:
    LayerGroup() = default;

    void SetPositionInt(const int xy[2]) override;
    // Stores and marks every child ChangePosition.
    void SetPosition(float x, float y) override;
    // A mask of exactly NodeShown marks every child ChangeContent.
    void SetFlags(uint16_t mask, int on) override;
    int OnMessage(uint32_t type, intptr_t p1, intptr_t p2) override;

protected:
    ~LayerGroup() override = default;
};

class DrawableNode : public TransformNode {
public:
    DrawableNode() : TransformNode(0) {}

    // Slot 1 stores and marks ChangePosition; slot 0 goes through it.
    void SetPositionInt(const int xy[2]) override;
    void SetPosition(float x, float y) override;
    // A zero-size rectangle at the truncated position.
    virtual void GetPositionRect(Rect* out);
    // Leaves out as the caller set it; sprites compute their rectangle.
    virtual void ComputeScreenRect(Screen* screen, Rect* out);
    virtual void AddChangeBits(uint32_t bits) { changeBits_ |= bits; }

    // A mask of exactly NodeShown marks ChangeContent.
    void SetFlags(uint16_t mask, int on) override;
    int OnMessage(uint32_t type, intptr_t p1, intptr_t p2) override;

    uint32_t GetChangeBits() const { return changeBits_; }
    const Rect& OldRect() const { return oldRect_; }
    const Rect& NewRect() const { return newRect_; }

protected:
    ~DrawableNode() override = default;

    uint32_t changeBits_ = 0;
    Rect oldRect_{0, 0, 0, 0};
    Rect newRect_{0, 0, 0, 0};
};

// Which of a screen's rectangles is under the pointer.
struct HoverTracker {
    int hit = -2;
    int lastHit = -2;
    int previous = -1;
    int current = -1;
    int changed = 0;

    void Reset() { *this = HoverTracker{}; }
    // (x, y) in screen space, turned into space's local space when given.
    // Returns the item under the pointer, -1 none.
    int Update(const Rect* rects, int count, int x, int y, TransformNode* space);
};
