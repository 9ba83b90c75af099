/*
 * Keeps lists consistent through destruction: an element unlinks itself from its owner as it dies,
 * so a list empties itself by deleting its head until count is zero, and lookups by position or
 * name walk the links.
 */
#include "textscript/lists.hpp"

#include "platform/text.hpp"

namespace TextScript {

LinkNode::~LinkNode() {
    if (owner)
        owner->Remove(this);
}

LinkList::~LinkList() {
    while (count != 0)
        delete head;
}

ListItem::~ListItem() {
    if (owner)
        owner->Remove(this);
}

ItemList::~ItemList() { Clear(); }

void ItemList::Clear() {
    while (count != 0)
        delete head;
}

ListItem* ItemList::NthItem(int index) const {
    if (index >= count || index < -count)
        return nullptr;
    // Position from the head, then walk from whichever end is nearer.
    int fromHead;
    bool walkFromTail;
    if (index >= 0) {
        fromHead = index;
        walkFromTail = index > count / 2;
    } else {
        // With 5 items, -2 gives n = 1 and fromHead = 3; n is not above 5 / 2, so the walk starts
        // at the tail and takes one step back.
        int n = -index - 1;
        fromHead = count - 1 - n;
        walkFromTail = !(n > count / 2);
    }
    if (walkFromTail) {
        ListItem* item = tail;
        for (int i = count - 1; i > fromHead; --i)
            item = item->prev;
        return item;
    }
    ListItem* item = head;
    for (int i = 0; i < fromHead; ++i)
        item = item->next;
    return item;
}

int NameList::Contains(std::string_view name) const {
    for (ListItem* item = head; item; item = item->next)
        if (plat::CompareFoldCp932(static_cast<NameItem*>(item)->name, name) == 0)
            return 1;
    return 0;
}

int NameList::AddUnique(std::string_view name) {
    if (Contains(name))
        return 1;
    Insert(nullptr, new NameItem(name));
    return 0;
}

} // namespace TextScript
