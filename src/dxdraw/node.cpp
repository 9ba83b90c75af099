/*
 * Implements the scene tree: linking and teardown of nodes, message routing, and the change
 * tracking that tells the screen what to repaint. A group keeps its children in a singly linked
 * ring and stores only the last one, whose next_ is the first. Destroy detaches a node and then
 * deletes it; a group destroys its children while it is still whole. Drawable nodes gather change
 * bits, report old and new rectangles when dirty areas are collected, and reset once the frame is
 * presented.
 */
#include "dxdraw/node.hpp"

#include <vector>

#include "dxdraw/rect_ops.hpp"
#include "dxdraw/screen.hpp"

// ---- Node

void Node::Detach()
{
    // Sent while parent_ is still set, because a drawable node uses the parent here to report the
    // area it leaves.
    OnMessage(Detached, 0, 0);
    Hide();
    if (NodeGroup* parent = parent_) {
        // The ring link survives RemoveChild: it names the follower.
        Node* follower = next_ == this ? nullptr : next_;
        parent->RemoveChild(this);
        // Focus moves to the next child in the ring, so from the last child it wraps to the first;
        // an only child leaves none.
        if (parent->Focus() == this)
            parent->SetFocus(follower);
    }
    parent_ = nullptr;
    next_ = nullptr;
}

// The node must come from new, and no caller may touch it afterwards.
int Node::Destroy()
{
    Detach();
    delete this;
    return 0;
}

int Node::OnMessage(uint32_t type, intptr_t p1, intptr_t /*p2*/)
{
    if (type == CountNodes && p1)
        ++*reinterpret_cast<int*>(p1);
    return 1;
}

int Node::Notify(uint32_t phase, uint32_t type, intptr_t p1, intptr_t p2)
{
    // A leaf has no one to pass a message to, so each phase up to NotifyBroadcast ends at the node
    // itself.
    if (phase > NotifyBroadcast)
        return 1;
    return OnMessage(type, p1, p2);
}

void Node::SetFlags(uint16_t mask, int on)
{
    if (on)
        flags_ = static_cast<uint16_t>(flags_ | mask);
    else
        flags_ = static_cast<uint16_t>(flags_ & ~mask);
}

void Node::Show()
{
    if (!IsShown())
        SetFlags(NodeShown, 1);
}

void Node::Hide()
{
    if (IsShown())
        SetFlags(NodeShown, 0);
}

Node* Node::NextSibling() const
{
    // The last child's next_ wraps to the first, so it must not be returned as a sibling.
    if (!parent_ || parent_->LastChild() == this)
        return nullptr;
    return next_;
}

Node* Node::PrevSibling() const
{
    if (!parent_ || parent_->FirstChild() == this)
        return nullptr;
    // The ring has no back links, so the predecessor is found by walking from the last child; a
    // full round without a match gives null.
    Node* n = parent_->LastChild();
    while (n->next_ != this) {
        n = n->next_;
        if (n == parent_->LastChild())
            return nullptr;
    }
    return n;
}

// ---- NodeGroup

NodeGroup::~NodeGroup()
{
    // Children go in the group detach, never here: the virtual calls of a
    // child's Detach would reach a half-destroyed parent.
    if (last_)
        DebugPrintf("dxdraw: a group was deleted with children still linked\n");
}

int NodeGroup::AddChild(Node* child)
{
    const char* refusal = nullptr;
    if (!child)
        refusal = "no child";
    else if (child == this)
        refusal = "the group itself";
    else if (child->parent_)
        refusal = "a child that has a parent";
    else {
        // Linking an ancestor below its own descendant would close a loop in the tree.
        for (Node* up = parent_; up; up = up->parent_) {
            if (up == child) {
                refusal = "an ancestor of the group";
                break;
            }
        }
    }
    if (refusal) {
        DebugPrintf("dxdraw: AddChild refused %s\n", refusal);
        return 0;
    }
    child->parent_ = this;
    // Appends at the end of the ring: adding C to A, B sets C to point to A and B to point to C,
    // then makes C the last.
    if (!last_) {
        child->next_ = child;
    } else {
        child->next_ = last_->next_;
        last_->next_ = child;
    }
    last_ = child;
    return child->OnMessage(Attached, 0, 0);
}

// Only unlinks: the child's own parent_ and next_ stay until Node::Detach clears them, and a node
// not in the ring changes nothing.
void NodeGroup::RemoveChild(Node* child)
{
    if (!last_ || !child)
        return;
    if (last_->next_ == last_) {
        if (last_ == child)
            last_ = nullptr;
        return;
    }
    // Starting at the last child also finds the predecessor of the first; removing the last makes
    // its predecessor the new last.
    Node* pred = last_;
    while (pred->next_ != child) {
        pred = pred->next_;
        if (pred == last_)
            return;
    }
    pred->next_ = child->next_;
    if (child == last_)
        last_ = pred;
}

void NodeGroup::SetFocus(Node* node)
{
    if (node == focus_)
        return;
    if (focus_)
        focus_->SetFlags(NodeFocused, 0);
    if (node)
        node->SetFlags(NodeFocused, 1);
    focus_ = node;
}

// Hides all children, last to first, before destroying any. The group's own Detach comes after, so
// the children still have a linked parent while they go.
void NodeGroup::Detach()
{
    if (last_) {
        std::vector<Node*> children;
        Node* c = last_->next_;
        for (;;) {
            children.push_back(c);
            if (c == last_)
                break;
            c = c->next_;
        }
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            (*it)->Hide();
    }
    // Each child unlinks itself in its Detach, which moves last_ to the one before it until the
    // ring is empty.
    while (last_) {
        Node* child = last_;
        child->Destroy();
        // A child whose Destroy left it linked would loop for ever.
        if (last_ == child) {
            DebugPrintf("dxdraw: a child stayed linked through its Destroy\n");
            RemoveChild(child);
        }
    }
    focus_ = nullptr;
    Node::Detach();
}

// Only CountNodes travels down from here; other types are answered with 1 and go no further.
int NodeGroup::OnMessage(uint32_t type, intptr_t p1, intptr_t p2)
{
    if (type == CountNodes) {
        Node::OnMessage(type, p1, p2);
        ForwardToChildren(type, p1, p2);
    }
    return 1;
}

int NodeGroup::Notify(uint32_t phase, uint32_t type, intptr_t p1, intptr_t p2)
{
    switch (phase) {
    case NotifySelf:
        return OnMessage(type, p1, p2);
    case NotifyFocusChain:
        // Follows focus_ from group to group down to a leaf; a group without focus ends the chain
        // and does not handle the message itself.
        return focus_ ? focus_->Notify(phase, type, p1, p2) : 1;
    case NotifyFirstChildChain:
        return last_ ? FirstChild()->Notify(phase, type, p1, p2) : 1;
    case NotifyBroadcast: {
        OnMessage(type, p1, p2);
        Node* c = FirstChild();
        while (c) {
            c->Notify(phase, type, p1, p2);
            if (c == last_ || !c->next_)
                break;
            c = c->next_;
        }
        return 1;
    }
    default:
        return 1;
    }
}

void NodeGroup::ForwardToChildren(uint32_t type, intptr_t p1, intptr_t p2)
{
    Node* c = FirstChild();
    while (c) {
        c->OnMessage(type, p1, p2);
        if (c == last_ || !c->next_)
            return;
        c = c->next_;
    }
}

void NodeGroup::Tick()
{
    ForEachChildSafe([](Node* child) { child->Tick(); });
}

void NodeGroup::Render(RenderContext* ctx)
{
    ForEachChildSafe([ctx](Node* child) { child->Render(ctx); });
}

// ---- DrawableNode

void DrawableNode::SetPositionInt(const int xy[2])
{
    SetPosition(static_cast<float>(xy[0]), static_cast<float>(xy[1]));
}

void DrawableNode::SetPosition(float x, float y)
{
    position_[0] = x;
    position_[1] = y;
    AddChangeBits(ChangePosition);
}

void DrawableNode::GetPositionRect(Rect* out)
{
    if (!out)
        return;
    const int x = TruncateToInt(position_[0]);
    const int y = TruncateToInt(position_[1]);
    *out = Rect{x, y, x, y};
}

void DrawableNode::ComputeScreenRect(Screen* /*screen*/, Rect* /*out*/) {}

// Showing or hiding counts as a content change, so the next collection reports the node's area.
void DrawableNode::SetFlags(uint16_t mask, int on)
{
    Node::SetFlags(mask, on);
    if (mask == NodeShown)
        AddChangeBits(ChangeContent);
}

int DrawableNode::OnMessage(uint32_t type, intptr_t p1, intptr_t p2)
{
    switch (type) {
    case Attached:
        AddChangeBits(ChangeContent);
        return 1;
    case Detached:
        if (!RectIsEmpty(oldRect_) && Parent())
            Parent()->OnMessage(AddDirtyRect, reinterpret_cast<intptr_t>(&oldRect_), 0);
        return 1;
    case CollectDirtyRects: {
        auto* list = reinterpret_cast<DirtyRectList*>(p2);
        // The old area is reported before it is recomputed, and the new one after, so a moved node
        // repaints both the place it left and the one it now covers.
        if (!RectIsEmpty(oldRect_) && changeBits_ && list)
            list->Add(&oldRect_);
        ResetTransform();
        // Cleared first because the base ComputeScreenRect writes nothing, which must count as an
        // empty area.
        newRect_ = Rect{0, 0, 0, 0};
        ComputeScreenRect(reinterpret_cast<Screen*>(p1), &newRect_);
        if (!RectIsEmpty(newRect_) && changeBits_ && list)
            list->Add(&newRect_);
        return 1;
    }
    case FramePresented:
        // Relies on newRect_ from the last CollectDirtyRects: what was just presented becomes the
        // area to clear next time.
        changeBits_ = 0;
        oldRect_ = newRect_;
        return 1;
    case MarkChanged:
        AddChangeBits(static_cast<uint32_t>(p1));
        return 1;
    default:
        return TransformNode::OnMessage(type, p1, p2);
    }
}
