/*
 * Checks the linked lists and the fixed-size block pool without any engine fixture. The list tests
 * build small elements, insert, look up and remove them, and follow who owns a node at each point:
 * a LinkList deletes what it still holds, while a removed node belongs to the caller. The pool
 * tests allocate and free through one BlockPool and read GetStats to see chunks come and go, last
 * with four threads sharing the pool.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "textscript/block_pool.hpp"
#include "textscript/lists.hpp"

namespace TextScript {
namespace {

struct Item : ListItem {
    explicit Item(int v) : value(v) {}
    int value;
};

// Counts its own destruction through a pointer, so deletions made by a list can still be checked
// once the list is gone. The counter must outlive the node.
struct Node : LinkNode {
    explicit Node(int* deaths) : deaths(deaths) {}
    ~Node() override { ++*deaths; }
    int* deaths;
};

// Negative indices count from the tail: with five items -1 is the last, -5 the first and -6 is out
// of range, just as 5 is.
TEST(Lists, NthItemFromBothEnds) {
    ItemList list;
    Item* items[5];
    for (int i = 0; i < 5; ++i)
        list.Insert(nullptr, items[i] = new Item(i));
    struct Case {
        int index;
        Item* want;
    };
    for (Case c : {Case{0, items[0]}, Case{1, items[1]}, Case{3, items[3]}, Case{4, items[4]}, Case{5, nullptr},
                   Case{-1, items[4]}, Case{-2, items[3]}, Case{-4, items[1]}, Case{-5, items[0]},
                   Case{-6, nullptr}, Case{100, nullptr}})
        EXPECT_EQ(list.NthItem(c.index), c.want) << c.index;
    ItemList empty;
    EXPECT_EQ(empty.NthItem(0), nullptr);
    EXPECT_EQ(empty.NthItem(-1), nullptr);
}

TEST(Lists, InsertChainsAndOwnerChecks) {
    // Stands outside the block because the list destructors at its end still add to it.
    int deaths = 0;
    {
        LinkList list;
        Node* a = new Node(&deaths);
        Node* b = new Node(&deaths);
        Node* c = new Node(&deaths);
        // Only next is set by hand. Insert takes the whole chain, counts its three nodes and fills
        // in prev and owner.
        a->next = b;
        b->next = c;
        list.Insert(nullptr, a);
        EXPECT_EQ(list.count, 3);
        EXPECT_EQ(list.head, a);
        EXPECT_EQ(list.tail, c);
        for (LinkNode* n : {static_cast<LinkNode*>(a), static_cast<LinkNode*>(b), static_cast<LinkNode*>(c)})
            EXPECT_EQ(n->owner, &list);
        EXPECT_EQ(b->prev, a);
        EXPECT_EQ(c->prev, b);

        // Before the head, and in the middle.
        Node* first = new Node(&deaths);
        // The first argument is the node to insert before; nullptr appends.
        list.Insert(a, first);
        EXPECT_EQ(list.head, first);
        Node* mid = new Node(&deaths);
        list.Insert(c, mid);
        EXPECT_EQ(b->next, mid);
        EXPECT_EQ(mid->next, c);
        EXPECT_EQ(c->prev, mid);
        EXPECT_EQ(list.count, 5);

        // Another list's node is refused by both families.
        LinkList other;
        Node* foreign = new Node(&deaths);
        other.Insert(nullptr, foreign);
        // Remove goes by the owner: a node of another list gives nullptr and neither count
        // changes.
        EXPECT_EQ(list.Remove(foreign), nullptr);
        EXPECT_EQ(other.count, 1);
        EXPECT_EQ(list.count, 5);
        EXPECT_EQ(list.Remove(nullptr), nullptr);

        // Destroying an element on its own takes it out of its list.
        delete b;
        EXPECT_EQ(list.count, 4);
        EXPECT_EQ(a->next, mid);
        // Remove hands the node back with its owner cleared, so the test has to delete it.
        EXPECT_EQ(list.Remove(c), c);
        EXPECT_EQ(list.tail, mid);
        EXPECT_EQ(c->owner, nullptr);
        delete c;
    }
    // Six are b and c deleted by hand, first, a and mid deleted by list, and foreign deleted by
    // other.
    EXPECT_EQ(deaths, 6);

    ItemList x, y;
    Item* i = new Item(1);
    y.Insert(nullptr, i);
    EXPECT_EQ(x.Remove(i), nullptr);
    EXPECT_EQ(y.count, 1);
    x.Insert(nullptr, nullptr);
    EXPECT_EQ(x.count, 0);
}

TEST(Lists, ChainsAndNameLists) {
    struct Link {
        Link* next = nullptr;
    } a, b, c;
    // The type is spelled out because nullptr gives the template nothing to deduce it from.
    Link* head = AppendLink<Link>(nullptr, &a);
    EXPECT_EQ(head, &a);
    head = AppendLink(head, &b);
    head = AppendLink(head, &c);
    EXPECT_EQ(NthLink(head, 0), &a);
    EXPECT_EQ(NthLink(head, 2), &c);
    EXPECT_EQ(NthLink(head, 3), nullptr);

    NameList names;
    // The result is 0 for a name that was added and 1 for one already there. ASCII case is ignored
    // and the first spelling is kept.
    EXPECT_EQ(names.AddUnique("Scene1"), 0);
    EXPECT_EQ(names.AddUnique("SCENE1"), 1);
    // The second bytes, 0x41 and 0x61, are 'A' and 'a' in ASCII. Folding case byte by byte would
    // merge two different characters.
    EXPECT_EQ(names.AddUnique("\x83\x41"), 0);
    EXPECT_EQ(names.AddUnique("\x83\x61"), 0); // trail bytes compare exactly
    EXPECT_EQ(names.count, 3);
    EXPECT_EQ(static_cast<NameItem*>(names.head)->name, "Scene1");
}

TEST(Pools, GrowShrinkAndStats) {
    BlockPool pool(20, 4096);
    // 20 is rounded up to a multiple of 8, and the statistics count 8 more bytes per block: 32 in
    // all.
    EXPECT_EQ(pool.BlockSize(), 24u);
    const size_t stride = 24 + 8;
    std::vector<void*> blocks;
    // One block more than a chunk holds, which forces a second chunk. Used is then 4097 * 32 =
    // 131104 bytes.
    for (int i = 0; i < 4097; ++i) {
        void* p = pool.Alloc(20);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        blocks.push_back(p);
    }
    auto s = pool.GetStats();
    EXPECT_EQ(s.chunks, 2u);
    EXPECT_EQ(s.used, 4097 * stride);
    EXPECT_EQ(s.total, 2 * 4096 * stride);
    void* twice = blocks.back();
    pool.Free(twice);
    size_t usedAfterOne = pool.GetStats().used;
    pool.Free(twice); // ignored
    EXPECT_EQ(pool.GetStats().used, usedAfterOne);
    // Keeps the loop from freeing this block again and leaves exactly 4096 entries for the refill
    // below.
    blocks.pop_back();
    for (void* p : blocks)
        pool.Free(p);
    s = pool.GetStats();
    // One chunk stays when all blocks are free, so the total is 4096 * 32 = 131072 and not 0.
    EXPECT_EQ(s.chunks, 1u);
    EXPECT_EQ(s.used, 0u);
    EXPECT_EQ(s.free, 4096 * stride);
    EXPECT_EQ(s.total, 4096 * stride);
    // The free list is whole again: a full chunk fits without growing.
    for (int i = 0; i < 4096; ++i)
        blocks[i] = pool.Alloc(1);
    EXPECT_EQ(pool.GetStats().chunks, 1u);
    for (int i = 0; i < 4096; ++i)
        pool.Free(blocks[i]);
    size_t used, freeBytes, total, chunks;
    pool.GetStats(&used, &freeBytes, &total, &chunks);
    EXPECT_EQ(used, 0u);
    pool.GetStats(nullptr, nullptr, nullptr, nullptr);
}

TEST(Pools, HeapFallbackAndNull) {
    BlockPool pool(8, 4);
    // Nine bytes do not fit a block of 8. TryAlloc gives up, while Alloc goes to the heap and
    // leaves the pool's used count at 0.
    EXPECT_EQ(pool.TryAlloc(9), nullptr);
    void* big = pool.Alloc(100);
    ASSERT_NE(big, nullptr);
    std::memset(big, 0xAB, 100); // a real heap block (ASan checks)
    EXPECT_EQ(pool.GetStats().used, 0u);
    pool.Free(big);
    pool.Free(nullptr);
    EXPECT_EQ(pool.GetStats().used, 0u);
}

TEST(Pools, FourThreadsEndWithNothingUsed) {
    BlockPool pool(16, 64);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, t] {
            // Fixed seeds repeat each thread's choices from run to run; only the interleaving
            // varies.
            std::mt19937 rng(static_cast<unsigned>(t + 1));
            std::vector<void*> held;
            for (int i = 0; i < 20000; ++i) {
                // Allocates about two times in three, so a thread ends up holding some 6700 blocks
                // and the pool grows far past one chunk of 64.
                if (held.empty() || rng() % 3 != 0) {
                    auto* p = static_cast<uint32_t*>(pool.Alloc(16));
                    *p = static_cast<uint32_t>(t);
                    held.push_back(p);
                } else {
                    size_t k = rng() % held.size();
                    // A block handed to two threads at once would show the other thread's number
                    // here.
                    EXPECT_EQ(*static_cast<uint32_t*>(held[k]), static_cast<uint32_t>(t));
                    pool.Free(held[k]);
                    // Fills the gap with the last entry, as the order of held does not matter.
                    held[k] = held.back();
                    held.pop_back();
                }
            }
            for (void* p : held)
                pool.Free(p);
        });
    }
    for (auto& th : threads)
        th.join();
    auto s = pool.GetStats();
    EXPECT_EQ(s.used, 0u);
    EXPECT_EQ(s.chunks, 1u);
}

} // namespace
} // namespace TextScript
