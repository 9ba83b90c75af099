// Intrusive doubly-linked lists: an element knows the list that owns it and
// a list is itself an element. Two separate families share one core:
// LinkNode/LinkList (a script's commands) and ListItem/ItemList (name lists,
// branch-table items). Lists belong to the main thread and have no lock.
#pragma once

#include <string>
#include <string_view>

namespace TextScript {

namespace detail {

// The one implementation of both families; List has head, tail and count,
// Node has prev, next and owner.
template <class List, class Node>
void InsertChain(List& list, Node* before, Node* chain) {
    if (!chain)
        return;
    Node* last = chain;
    for (Node* n = chain;; n = n->next) {
        n->owner = &list;
        ++list.count;
        last = n;
        if (!n->next)
            break;
    }
    for (Node* n = chain; n != last; n = n->next)
        n->next->prev = n;
    if (!before) {
        chain->prev = list.tail;
        if (list.tail)
            list.tail->next = chain;
        else
            list.head = chain;
        list.tail = last;
    } else {
        chain->prev = before->prev;
        if (before->prev)
            before->prev->next = chain;
        else
            list.head = chain;
        last->next = before;
        before->prev = last;
    }
}

template <class List, class Node>
Node* Unlink(List& list, Node* node) {
    // Another list's node would corrupt both lists.
    if (list.count == 0 || !node || node->owner != &list)
        return nullptr;
    if (node->prev)
        node->prev->next = node->next;
    else
        list.head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list.tail = node->prev;
    node->prev = node->next = nullptr;
    node->owner = nullptr;
    --list.count;
    return node;
}

} // namespace detail

class LinkList;

class LinkNode {
public:
    LinkNode() = default;
    LinkNode(const LinkNode&) = delete;
    LinkNode& operator=(const LinkNode&) = delete;
    // Leaves its list first.
    virtual ~LinkNode();

    LinkNode* prev = nullptr;
    LinkNode* next = nullptr;
    LinkList* owner = nullptr;
};

class LinkList : public LinkNode {
public:
    LinkList() = default;
    // Destroys every element through its own destructor, then leaves its
    // owner.
    ~LinkList() override;

    // Inserts a next-linked chain before `before`, or at the end when null.
    void Insert(LinkNode* before, LinkNode* chain) { detail::InsertChain(*this, before, chain); }
    // Null when the list is empty, node is null or not one of ours.
    LinkNode* Remove(LinkNode* node) { return detail::Unlink(*this, node); }

    LinkNode* head = nullptr;
    LinkNode* tail = nullptr;
    int count = 0;
};

class ItemList;

class ListItem {
public:
    ListItem() = default;
    ListItem(const ListItem&) = delete;
    ListItem& operator=(const ListItem&) = delete;
    virtual ~ListItem();

    ListItem* prev = nullptr;
    ListItem* next = nullptr;
    ItemList* owner = nullptr;
};

class ItemList : public ListItem {
public:
    ItemList() = default;
    ~ItemList() override;

    void Insert(ListItem* before, ListItem* chain) { detail::InsertChain(*this, before, chain); }
    ListItem* Remove(ListItem* item) { return detail::Unlink(*this, item); }
    // 0 is the head, -1 the tail; out of range gives null. Walks from the
    // nearer end.
    ListItem* NthItem(int index) const;
    // Destroys every item.
    void Clear();

    ListItem* head = nullptr;
    ListItem* tail = nullptr;
    int count = 0;
};

// Singly-linked chains whose first field is the next pointer.
template <class T>
T* AppendLink(T* head, T* element) {
    if (!head)
        return element;
    T* last = head;
    while (last->next)
        last = last->next;
    last->next = element;
    return head;
}

template <class T>
T* NthLink(T* head, int n) {
    if (n < 0)
        return nullptr;
    while (head && n-- > 0)
        head = head->next;
    return head;
}

class NameItem : public ListItem {
public:
    explicit NameItem(std::string_view n) : name(n) {}
    std::string name;
};

class NameList : public ItemList {
public:
    // 1 when a name equal with ASCII letters folded is present.
    int Contains(std::string_view name) const;
    // 1 when present (nothing added); else appends a copy and gives 0.
    int AddUnique(std::string_view name);
};

} // namespace TextScript
