// The ACT task tree: small per-frame tasks from one pool of 128 nodes.
// Sixteen of them are roots that the frame step runs in a fixed order;
// owners also make free-standing tasks and step them in their own waits.
// Main thread only.
#pragma once

#include <cstdint>

struct ACT;

// Handler: (node, message, a, b) -> result. a and b are 0 unless the
// message names them; ActChildRemoved passes the child in a.
using ActHandler = int (*)(ACT* act, int message, intptr_t a, intptr_t b);

enum ActMessage : int {
    ActCreate = 1,       // by MakeACT, after set-up
    ActDestroy = 2,      // to the node, after its children went and it was unlinked
    ActChildRemoved = 3, // to the parent, a = the child, before the unlink
    ActAttached = 4,     // after joining a parent
    ActUpdate = 5,       // once per step, before the children
    ActUpdated = 6,      // after the children; UpdateACT's result
    ActQuery = 7,
    ActSkip = 0x8000, // finish at once
};

// Flags bit 0: stepped by its parent's UpdateACT.
constexpr uint32_t ActStepped = 1;

struct ACT {
    ACT* parent;    // null for roots and free-standing nodes
    ACT* next;      // next sibling in the parent's ring; in the pool, next free
    ACT* lastChild; // tail of the children's ring; its next is the first child
    ActHandler handler;
    void* data;  // the owner's data
    void* state; // the handler's own state
    uint32_t flags;
    int status; // -1 means finished by convention
};

constexpr int ActPoolSize = 128;
constexpr int ActRootCount = 16;

// The pool and the root slots.
struct ActState {
    ACT Pool[ActPoolSize];
    ACT* FreeList;
    int FreeCount;
    ACT* Roots[ActRootCount];

    ActState() { Reset(); }
    // Every node free and cleared, no roots.
    void Reset();
};

extern ActState g_Act;

// Takes a free node (status 0, flags ActStepped) and sends ActCreate. An
// empty pool raises "MakeACT: Empty Memory!!" ("act" 224).
ACT* MakeACT(ActHandler handler, void* data);
// Appends the node as the last child of a root slot (0..15).
void AttachACT(int root, ACT* node);
// Appends a node that hangs nowhere as the last child of another node.
void AttachACTChild(ACT* parent, ACT* child);
// ActUpdate, the stepped children first to last, then ActUpdated's result.
int UpdateACT(ACT* act);
int SendACT(ACT* act, int message, intptr_t a = 0, intptr_t b = 0);
// DestroyACT, then back to the pool. Null does nothing.
void DeleteACT(ACT* act);
// Destroys the children (last first, each returned to the pool), unlinks
// the node from its parent and sends it ActDestroy. The node itself stays.
void DestroyACT(ACT* act);
void UnlinkACTChild(ACT* parent, ACT* child);
// UpdateACT on every filled root slot first..last (-1: 15); the last result.
int RunACTRoots(int first, int last);
void InitACTRoots();
void FreeACTRoots();
// Nodes left in the pool.
int FreeACTCount();

// A free-standing task that is deleted when the guard goes, so a
// ScriptException passing through its owner's wait loop frees it.
class ScopedACT {
public:
    ScopedACT(ActHandler handler, void* data) : act_(MakeACT(handler, data)) {}
    explicit ScopedACT(ACT* act) : act_(act) {}
    ~ScopedACT() { DeleteACT(act_); }
    ScopedACT(const ScopedACT&) = delete;
    ScopedACT& operator=(const ScopedACT&) = delete;

    ACT* Get() const { return act_; }
    ACT* operator->() const { return act_; }
    // Gives the node up; the caller deletes it.
    ACT* Release() {
        ACT* act = act_;
        act_ = nullptr;
        return act;
    }

private:
    ACT* act_;
};
