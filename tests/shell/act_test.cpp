/*
 * Checks the life of ACT nodes taken from a fixed pool: creation, attachment under numbered roots
 * or other nodes, stepping and destruction. Each test task is the data of a node, and TaskHandler
 * writes the messages it receives into one log shared by the fixture, so the tests can compare the
 * exact order across nodes. A hook on a task lets a test inspect or change the tree while a
 * message is being handled. FreeACTCount, read before and after, shows whether nodes went back to
 * the pool.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/act.hpp"
#include "shell/exception.hpp"
#include "shell_test.hpp"

namespace {

// A task that logs every message it gets as "name:message".
struct Task {
    std::string name;
    std::vector<std::string>* log;
    // Runs after the message is logged, so entries caused by the hook itself follow the entry that
    // triggered it.
    std::function<void(ACT*, int message, intptr_t a)> onMessage;
    // What the handler answers to ActUpdated; other messages don't use it.
    int updatedResult = 0;
};

const char* MessageName(int message) {
    switch (message) {
    case ActCreate: return "create";
    case ActDestroy: return "destroy";
    case ActChildRemoved: return "removed";
    case ActAttached: return "attached";
    case ActUpdate: return "update";
    case ActUpdated: return "updated";
    case ActSkip: return "skip";
    default: return "other";
    }
}

// Logs first, then calls the hook, then picks the answer. The answers to ActSkip and ActUpdated
// can be told from the default 0, so a test can see that they reach the caller.
int TaskHandler(ACT* act, int message, intptr_t a, intptr_t) {
    auto* task = static_cast<Task*>(act->data);
    std::string entry = task->name + ":" + MessageName(message);
    // Here the argument is the removed child as an integer. Its data is read for the name, so the
    // child and its task must still exist when the parent hears of the removal.
    if (message == ActChildRemoved)
        entry += "(" + static_cast<Task*>(reinterpret_cast<ACT*>(a)->data)->name + ")";
    task->log->push_back(entry);
    if (task->onMessage)
        task->onMessage(act, message, a);
    if (message == ActSkip)
        return 77;
    return message == ActUpdated ? task->updatedResult : 0;
}

// The children form a ring: the parent points at the last one, whose next is the first. The walk
// starts at the first child and compares before it tests for the end, so the last child is checked
// too, as is an only child that points at itself. No last child means an empty ring.
bool InRing(const ACT* parent, const ACT* child) {
    const ACT* last = parent->lastChild;
    if (!last)
        return false;
    const ACT* p = last;
    do {
        p = p->next;
        if (p == child)
            return true;
    } while (p != last);
    return false;
}

// The stepped tasks of the log, in order.
std::vector<std::string> Stepped(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& e : log) {
        // ":update" is 7 characters. "P:update" gives "P", while "P:updated" ends in "updated"
        // without the colon and is left out.
        if (e.size() > 7 && e.compare(e.size() - 7, 7, ":update") == 0)
            out.push_back(e.substr(0, e.size() - 7));
    }
    return out;
}

class ActTest : public ShellTest {
protected:
    ActTest() { InitACTRoots(); }
    // This body runs before the members are destroyed, so the log and the tasks still exist for
    // handlers called while the roots are freed.
    ~ActTest() override { FreeACTRoots(); }

    // The reference stays valid for the whole test, as the task itself doesn't move when the
    // vector grows.
    Task& NewTask(const std::string& name) {
        tasks_.push_back(std::make_unique<Task>(Task{name, &log, nullptr}));
        return *tasks_.back();
    }
    ACT* Make(const std::string& name) {
        Task& task = NewTask(name);
        return MakeACT(TaskHandler, &task);
    }
    static Task& Of(ACT* act) { return *static_cast<Task*>(act->data); }

    // P with the children X, Y, Z in that order.
    struct Family {
        ACT *p, *x, *y, *z;
    };
    Family MakeFamily() {
        Family f{Make("P"), Make("X"), Make("Y"), Make("Z")};
        // The attachment order is the order in which the siblings are stepped.
        for (ACT* child : {f.x, f.y, f.z})
            AttachACTChild(f.p, child);
        return f;
    }

    std::vector<std::string> log;

private:
    // Owned through pointers because nodes keep the raw address of their task.
    std::vector<std::unique_ptr<Task>> tasks_;
};

TEST_F(ActTest, OneNodesLife) {
    EXPECT_EQ(FreeACTCount(), ActPoolSize - ActRootCount);
    ACT* parent = Make("P");
    AttachACT(4, parent);
    ACT* node = Make("N");
    EXPECT_EQ(node->status, 0);
    EXPECT_EQ(node->flags, ActStepped);
    EXPECT_EQ(node->parent, nullptr);
    AttachACTChild(parent, node);
    EXPECT_EQ(node->parent, parent);
    Of(parent).updatedResult = 9;

    bool inRingWhenRemoved = false;
    // Checks the state at the moment of the message: the child must still be in the ring and still
    // name its parent, which can't be seen after DeleteACT returns.
    Of(parent).onMessage = [&](ACT* self, int message, intptr_t a) {
        if (message == ActChildRemoved)
            inRingWhenRemoved = reinterpret_cast<ACT*>(a) == node && InRing(self, node) && node->parent == self;
    };
    // UpdateACT returns the handler's answer to ActUpdated, here the 9 set above.
    EXPECT_EQ(UpdateACT(parent), 9);
    EXPECT_EQ(SendACT(node, ActSkip), 77);
    const int free = FreeACTCount();
    DeleteACT(node);
    EXPECT_EQ(FreeACTCount(), free + 1);
    EXPECT_TRUE(inRingWhenRemoved);
    EXPECT_EQ(parent->lastChild, nullptr);
    // A parent gets "update" before its children and "updated" after them. On deletion the parent
    // hears of the removal before the child gets its own "destroy".
    EXPECT_EQ(log, (std::vector<std::string>{"P:create", "P:attached", "N:create", "N:attached", "P:update",
                                             "N:update", "N:updated", "P:updated", "N:skip", "P:removed(N)",
                                             "N:destroy"}));
}

// The tree is A with the children C and B, and D under B. Destruction starts at the last child and
// goes down first, so the nodes end in the order D, B, C, A.
TEST_F(ActTest, SubtreeIsDestroyedChildrenFirstLastFirst) {
    ACT* a = Make("A");
    AttachACT(7, a);
    ACT* c = Make("C");
    ACT* b = Make("B");
    ACT* d = Make("D");
    AttachACTChild(a, c);
    AttachACTChild(a, b); // b is the last child
    AttachACTChild(b, d);
    bool unlinkedEarly = false;
    for (ACT* act : {a, b, c, d}) {
        Of(act).onMessage = [&](ACT* self, int message, intptr_t child) {
            if (message == ActChildRemoved && !InRing(self, reinterpret_cast<ACT*>(child)))
                unlinkedEarly = true;
        };
    }
    log.clear();
    const int free = FreeACTCount();
    DestroyACT(a);
    EXPECT_FALSE(unlinkedEarly);
    // DestroyACT gives back the three descendants but keeps the node it was called on, detached
    // and childless. The DeleteACT below returns that one too, which makes four.
    EXPECT_EQ(FreeACTCount(), free + 3); // all but the top
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(a->lastChild, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"B:removed(D)", "D:destroy", "A:removed(B)", "B:destroy",
                                             "A:removed(C)", "C:destroy", "A:destroy"}));
    EXPECT_EQ(g_Act.Roots[7]->lastChild, nullptr);
    DeleteACT(a);
    EXPECT_EQ(FreeACTCount(), free + 4);
}

// Y stays attached but has lost its ActStepped flag, so both walks pass over it. W is attached as
// the last child while X is being stepped, and is first stepped by the next walk.
TEST_F(ActTest, SkippedChildAndChildAppendedDuringTheWalk) {
    const Family f = MakeFamily();
    ACT *p = f.p, *x = f.x, *y = f.y;
    y->flags &= ~ActStepped;
    ACT* w = nullptr;
    Of(x).onMessage = [&](ACT*, int message, intptr_t) {
        // The test of w lets only the first walk create a node.
        if (message == ActUpdate && !w) {
            w = Make("W");
            AttachACTChild(p, w);
        }
    };
    log.clear();
    UpdateACT(p);
    EXPECT_EQ(Stepped(log), (std::vector<std::string>{"P", "X", "Z"}));
    log.clear();
    UpdateACT(p);
    EXPECT_EQ(Stepped(log), (std::vector<std::string>{"P", "X", "Z", "W"}));
    DeleteACT(p);
}

// When X deletes a sibling, the current walk ends after X, whichever sibling it was. With Y
// deleted, Z waits too: the first walk gives P, X and the second P, X, Z.
TEST_F(ActTest, HandlerDeletingASiblingDuringTheWalk) {
    struct Case {
        const char* victim;
        std::vector<std::string> first, second;
    };
    const Case cases[] = {
        {"Y", {"P", "X"}, {"P", "X", "Z"}}, // the next sibling
        {"Z", {"P", "X"}, {"P", "X", "Y"}}, // the tail
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.victim);
        const int free = FreeACTCount();
        const Family f = MakeFamily();
        ACT *p = f.p, *x = f.x, *y = f.y, *z = f.z;
        ACT* victim = std::string(c.victim) == "Y" ? y : z;
        Of(x).onMessage = [&](ACT*, int message, intptr_t) {
            if (message == ActUpdate && victim) {
                DeleteACT(victim);
                // Cleared so that the second walk doesn't delete the same node again.
                victim = nullptr;
            }
        };
        log.clear();
        UpdateACT(p);
        EXPECT_EQ(Stepped(log), c.first);
        // Four nodes were made and one deleted, so three are still taken.
        EXPECT_EQ(FreeACTCount(), free - 3);
        log.clear();
        UpdateACT(p);
        EXPECT_EQ(Stepped(log), c.second);
        DeleteACT(p);
        EXPECT_EQ(FreeACTCount(), free);
    }
}

// The roots take their nodes from the same pool, so tasks can use ActPoolSize - ActRootCount of
// them. One more raises an exception, and clearing the owners makes all of them available again.
TEST_F(ActTest, PoolRunsOutAfter112Tasks) {
    std::vector<std::unique_ptr<ScopedACT>> live;
    for (int i = 0; i < ActPoolSize - ActRootCount; ++i)
        live.push_back(std::make_unique<ScopedACT>(nullptr, nullptr));
    EXPECT_EQ(FreeACTCount(), 0);
    try {
        MakeACT(nullptr, nullptr);
        FAIL() << "the 113th MakeACT must raise";
    } catch (const ExceptionHandle& e) {
        EXPECT_EQ(e.type, ErrorExit);
        EXPECT_STREQ(e.message, "MakeACT: Empty Memory!!");
        EXPECT_STREQ(e.source, "act");
        EXPECT_EQ(e.line, 224);
    }
    live.clear();
    EXPECT_EQ(FreeACTCount(), ActPoolSize - ActRootCount);
}

// Unwinding deletes the owned node, so the log ends with "destroy" and the count is restored.
// After Release the owner leaves the node alone, and it stays taken until DeleteACT.
TEST_F(ActTest, ScopedACTSurvivesAThrownScriptException) {
    const int free = FreeACTCount();
    try {
        ScopedACT owned(TaskHandler, &NewTask("T"));
        EXPECT_EQ(FreeACTCount(), free - 1);
        EXPECT_EQ(owned->status, 0);
        throw ScriptException{LoadRequest};
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.code, LoadRequest);
    }
    EXPECT_EQ(FreeACTCount(), free);
    EXPECT_EQ(log, (std::vector<std::string>{"T:create", "T:destroy"}));

    ACT* kept = nullptr;
    {
        ScopedACT owned(TaskHandler, &NewTask("K"));
        kept = owned.Release();
    }
    EXPECT_EQ(FreeACTCount(), free - 1);
    DeleteACT(kept);
    DeleteACT(nullptr);
    EXPECT_EQ(FreeACTCount(), free);
}

TEST_F(ActTest, RunACTRootsFromFiveToTheLast) {
    for (int root : {0, 4, 5, 10, 15}) {
        ACT* act = Make("r" + std::to_string(root));
        AttachACT(root, act);
    }
    log.clear();
    // Both bounds are included, and -1 as the second means up to the last root. Root 4 lies just
    // below the range and must stay out.
    EXPECT_EQ(RunACTRoots(5, -1), 0); // the roots have no handler
    EXPECT_EQ(Stepped(log), (std::vector<std::string>{"r5", "r10", "r15"}));
    log.clear();
    RunACTRoots(0, 4);
    EXPECT_EQ(Stepped(log), (std::vector<std::string>{"r0", "r4"}));
}

// Indexes 16 and -1 are just outside the valid roots. Each refused call adds one debug line and
// leaves the node without a parent.
TEST_F(ActTest, RefusedAttachmentsAndStrayUnlinks) {
    ACT* node = Make("N");
    const size_t lines = Headless().DebugLines().size();
    AttachACT(16, node);
    AttachACT(-1, node);
    EXPECT_EQ(node->parent, nullptr);
    EXPECT_EQ(Headless().DebugLines().size(), lines + 2);

    ACT* other = Make("O");
    AttachACT(2, other);
    UnlinkACTChild(g_Act.Roots[2], node); // not a member: nothing changes
    EXPECT_EQ(g_Act.Roots[2]->lastChild, other);
    EXPECT_EQ(other->next, other);
    DeleteACT(node);

    // Frees the roots and what hangs under them, including the node at root 2, so the whole pool
    // is free. The roots are made again because the fixture's destructor frees them once more.
    FreeACTRoots();
    EXPECT_EQ(FreeACTCount(), ActPoolSize);
    InitACTRoots();
}

} // namespace
