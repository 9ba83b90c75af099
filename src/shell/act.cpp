/*
 * Keeps a fixed pool of task nodes, links them into trees and steps those trees by sending
 * messages to handlers. A node leaves the free list in MakeACT, can join a parent's ring, gets its
 * step messages through UpdateACT and goes back through ReturnToPool. The field next serves both
 * the free list and the sibling ring, so a node has to leave its ring before it is returned.
 * InitACTRoots comes first, because AttachACT refuses an empty root slot and RunACTRoots passes
 * over it.
 */
#include "shell/act.hpp"

#include "shell/exception.hpp"
#include "shell/misc.hpp"

ActState g_Act;

namespace {

void ReturnToPool(ACT* act) {
    *act = ACT{};
    act->next = g_Act.FreeList;
    g_Act.FreeList = act;
    ++g_Act.FreeCount;
}

} // namespace

void ActState::Reset() {
    FreeList = nullptr;
    FreeCount = 0;
    for (ACT*& root : Roots)
        root = nullptr;
    // Counts down so that Pool[0] ends up at the head and a fresh pool hands its nodes out in
    // index order.
    for (int i = ActPoolSize - 1; i >= 0; --i) {
        Pool[i] = ACT{};
        Pool[i].next = FreeList;
        FreeList = &Pool[i];
        ++FreeCount;
    }
}

ACT* MakeACT(ActHandler handler, void* data) {
    ACT* act = g_Act.FreeList;
    if (!act)
        RaiseException("act", 224, ErrorExit, "MakeACT: Empty Memory!!");
    g_Act.FreeList = act->next;
    --g_Act.FreeCount;
    *act = ACT{};
    act->handler = handler;
    act->data = data;
    act->flags = ActStepped;
    act->status = 0;
    SendACT(act, ActCreate);
    return act;
}

void AttachACTChild(ACT* parent, ACT* child) {
    if (!parent || !child || child == parent || child->parent) {
        DebugPrintf("AttachACTChild: refused\n");
        return;
    }
    // The ring is entered at its tail. With children A and B, lastChild is B; adding C sets C's
    // next to A, B's next to C and lastChild to C.
    if (parent->lastChild) {
        child->next = parent->lastChild->next;
        parent->lastChild->next = child;
    } else {
        child->next = child;
    }
    parent->lastChild = child;
    child->parent = parent;
    SendACT(child, ActAttached);
}

void AttachACT(int root, ACT* node) {
    if (root < 0 || root >= ActRootCount || !g_Act.Roots[root]) {
        DebugPrintf("AttachACT: no root %d\n", root);
        return;
    }
    AttachACTChild(g_Act.Roots[root], node);
}

int SendACT(ACT* act, int message, intptr_t a, intptr_t b) {
    return act->handler ? act->handler(act, message, a, b) : 0;
}

int UpdateACT(ACT* act) {
    SendACT(act, ActUpdate);
    if (ACT* last = act->lastChild) {
        // Children appended during the walk wait for the next step.
        ACT* child = last->next;
        for (;;) {
            // Read before the child runs: a child that deletes itself gets its next rewritten as a
            // free-list link.
            ACT* next = child->next;
            if (child->flags & ActStepped)
                UpdateACT(child);
            // A handler may have deleted the tail or the next sibling: its
            // link then leads into the pool, so the walk ends here.
            if (child == last || last->parent != act || next->parent != act)
                break;
            child = next;
        }
    }
    return SendACT(act, ActUpdated);
}

void UnlinkACTChild(ACT* parent, ACT* child) {
    ACT* last = parent->lastChild;
    if (!last || !child)
        return;
    // Siblings are linked one way only, so the search looks for the node whose next is the child,
    // starting at the tail. A child outside the ring changes nothing.
    ACT* prev = last;
    do {
        if (prev->next == child) {
            if (prev == child) {
                parent->lastChild = nullptr; // the only member
            } else {
                prev->next = child->next;
                if (parent->lastChild == child)
                    parent->lastChild = prev;
            }
            return;
        }
        prev = prev->next;
    } while (prev != last);
}

void DestroyACT(ACT* act) {
    // Last child first; each one goes back to the pool.
    while (ACT* child = act->lastChild) {
        // The recursive call unlinks the child from act through its parent pointer; that moves
        // lastChild on and lets the loop end.
        DestroyACT(child);
        if (act->lastChild == child) // not unlinked: a broken ring; drop it
            act->lastChild = nullptr;
        ReturnToPool(child);
    }
    if (ACT* parent = act->parent) {
        SendACT(parent, ActChildRemoved, reinterpret_cast<intptr_t>(act));
        UnlinkACTChild(parent, act);
        act->parent = nullptr;
        act->next = nullptr;
    }
    SendACT(act, ActDestroy);
}

void DeleteACT(ACT* act) {
    if (!act)
        return;
    DestroyACT(act);
    ReturnToPool(act);
}

int RunACTRoots(int first, int last) {
    if (last == -1)
        last = ActRootCount - 1;
    if (first < 0)
        first = 0;
    if (last >= ActRootCount)
        last = ActRootCount - 1;
    int result = 0;
    for (int i = first; i <= last; ++i) {
        if (g_Act.Roots[i])
            result = UpdateACT(g_Act.Roots[i]);
    }
    return result;
}

void InitACTRoots() {
    // Drops earlier nodes without sending them ActDestroy. The sixteen roots made next leave 112
    // of the 128 nodes free.
    g_Act.Reset();
    for (ACT*& root : g_Act.Roots)
        root = MakeACT(nullptr, nullptr);
}

void FreeACTRoots() {
    for (ACT*& root : g_Act.Roots) {
        if (!root)
            continue;
        DestroyACT(root);
        ReturnToPool(root);
        root = nullptr;
    }
}

int FreeACTCount() { return g_Act.FreeCount; }
