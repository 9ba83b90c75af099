// The scene graph's node classes: Node, the ring container NodeGroup and
// DrawableNode (declared in transform.hpp, after its base), the leaf that
// remembers where it was drawn. Nodes talk to their parents and children
// only through OnMessage and the NodeMessage numbers; p1 and p2 carry
// pointers or small values.
//
// Lifetime: a group owns its children. A node is freed only by Destroy
// (its own, or its parent's group detach); destructors are protected and
// never unlink or destroy anything that could still send a message. An
// owner outside the tree holds its node through NodePtr.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/misc.hpp"

struct RenderContext;
class NodeGroup;

enum NodeFlags : uint16_t {
    NodeShown = 1,
    NodeFocused = 4,
};

enum NodeMessage : uint32_t {
    CountNodes = 0,             // p1: int* counter
    Attached = 1,
    Detached = 2,
    FrameCallback = 0x4001,
    GetTransformParams = 0x4002, // p1: Matrix4** out, p2: TransformParams* out
    ComposeWorldMatrix = 0x4003, // p1: Matrix4*, p2: TransformParams*
    HitTest = 0x4004,            // p1: int[2] point in and out, p2: Node** out
    CollectDirtyRects = 0x4065,  // p1: Screen*, p2: DirtyRectList*
    FramePresented = 0x4066,
    MarkChanged = 0x4067,        // p1: ChangeBits
    AddDirtyRect = 0x4068,       // p1: const Rect* in screen space
    PaintNow = 0x4069,           // p1: const Rect*, p2: plat::PresentTarget*
};

enum NotifyPhase : uint32_t {
    NotifySelf = 0,
    NotifyFocusChain = 1,
    NotifyFirstChildChain = 2,
    NotifyBroadcast = 3,
};

enum ChangeBits : uint32_t {
    ChangePosition = 1,
    ChangeSurfacePixels = 8,
    ChangeContent = 16,
};

class Node {
public:
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Sends Detached to itself, hides, leaves the parent's ring (the focus
    // passes to the follower) and clears both links.
    virtual void Detach();
    // Detach, then delete. Returns 0.
    virtual int Destroy();
    // CountNodes adds 1 to *p1; every type answers 1.
    virtual int OnMessage(uint32_t type, intptr_t p1, intptr_t p2);
    // Phases above NotifyBroadcast answer 1; a leaf takes 0 to 3 alike.
    virtual int Notify(uint32_t phase, uint32_t type, intptr_t p1, intptr_t p2);
    virtual void Tick() {}
    virtual void Render(RenderContext* /*ctx*/) {}
    virtual void SetFlags(uint16_t mask, int on);
    virtual void Show();
    virtual void Hide();

    NodeGroup* Parent() const { return parent_; }
    // The raw ring link: the first child after the last one.
    Node* RingNext() const { return next_; }
    // Null for the parent's last (first) child and for a detached node.
    Node* NextSibling() const;
    Node* PrevSibling() const;
    uint16_t Flags() const { return flags_; }
    bool IsShown() const { return (flags_ & NodeShown) != 0; }

protected:
    virtual ~Node() = default;

private:
    friend class NodeGroup;
    NodeGroup* parent_ = nullptr;
    Node* next_ = nullptr;
    uint16_t flags_ = NodeShown;
};

// Holds a node outside the tree; the end of its life is Destroy.
struct NodeDestroyer {
    void operator()(Node* node) const
    {
        if (node)
            node->Destroy();
    }
};
template <class T>
using NodePtr = std::unique_ptr<T, NodeDestroyer>;

class NodeGroup : public virtual Node {
public:
    NodeGroup() = default;

    // Links child on top and answers its Attached result. Refuses (0,
    // nothing linked, one debug line) null, the group itself, a child that
    // has a parent, and an ancestor of the group.
    int AddChild(Node* child);
    // Unlinks only; the child's own links are Detach's business.
    void RemoveChild(Node* child);
    void SetFocus(Node* node);
    Node* FirstChild() const { return last_ ? last_->next_ : nullptr; }
    Node* LastChild() const { return last_; }
    Node* Focus() const { return focus_; }

    // Group detach: hide every child and destroy them, last first.
    void Detach() override;
    int OnMessage(uint32_t type, intptr_t p1, intptr_t p2) override;
    int Notify(uint32_t phase, uint32_t type, intptr_t p1, intptr_t p2) override;
    void Tick() override;
    void Render(RenderContext* ctx) override;

protected:
    // Only checks that the ring is empty.
    ~NodeGroup() override;

    // Calls f on every child, first to last, reading the next link before
    // each call (a child may leave during its own call; children added
    // during the pass wait for the next one).
    template <class F>
    void ForEachChildSafe(F f)
    {
        Node* last = last_;
        if (!last)
            return;
        Node* child = last->next_;
        for (;;) {
            Node* next = child->next_;
            f(child);
            if (child == last || !next)
                return;
            child = next;
        }
    }
    // Sends a message to every child, first to last, reading the next link
    // after each call.
    void ForwardToChildren(uint32_t type, intptr_t p1, intptr_t p2);

private:
    Node* last_ = nullptr;
    Node* focus_ = nullptr;
};

// The transform nodes, the groups above Node and DrawableNode.
#include "dxdraw/transform.hpp"
