/*
 * Checks a doubly linked list whose three-word head serves as the sentinel at both ends: first and
 * null are the links of a node before the list, null and last those of a node behind it. Inserting
 * and removing therefore need no special case at the ends and are not told which list they work
 * on. The walking functions turn a sentinel into a null pointer, which ends the loops here.
 */
#include "library/NodeList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The links are part of the item itself, so the list allocates nothing and an item must outlive
// its time in the list.
struct Item : QvListNode {
    int value = 0;
};

std::vector<int> Values(QvNodeList& list)
{
    std::vector<int> values;
    for (QvListNode* n = FirstNode(&list); n; n = NextNode(n))
        values.push_back(static_cast<Item*>(n)->value);
    return values;
}

// Follows the previous links, which a forward walk would not test.
std::vector<int> ValuesBackwards(QvNodeList& list)
{
    std::vector<int> values;
    for (QvListNode* n = LastNode(&list); n; n = PreviousNode(n))
        values.push_back(static_cast<Item*>(n)->value);
    return values;
}

TEST(NodeList, AnEmptyHeadPointsAtItsOwnWords)
{
    QvNodeList list;
    InitNodeList(&list);
    EXPECT_EQ(reinterpret_cast<void*>(list.first), reinterpret_cast<void*>(&list.null));
    EXPECT_EQ(list.null, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(list.last), reinterpret_cast<void*>(&list));
    EXPECT_EQ(FirstNode(&list), nullptr);
    EXPECT_EQ(LastNode(&list), nullptr);
    // The two sentinels overlap in the middle word, which works only while the head is exactly
    // three pointers with no gap.
    static_assert(sizeof(QvNodeList) == 3 * sizeof(void*), "three words");
}

TEST(NodeList, InsertingBehindTheLastAppendsAndBehindAnyNodeLinksBothWays)
{
    QvNodeList list;
    InitNodeList(&list);
    Item items[5];
    for (int i = 0; i < 5; ++i)
        items[i].value = i;
    // In an empty list last points at the head itself, so the usual append also sets the first
    // node.
    InsertNodeAfter(&items[0], list.last); // into the empty list
    InsertNodeAfter(&items[2], list.last);
    InsertNodeAfter(&items[4], list.last);
    InsertNodeAfter(&items[1], &items[0]); // in the middle
    InsertNodeAfter(&items[3], &items[2]);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ValuesBackwards(list), (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(FirstNode(&list), &items[0]);
    EXPECT_EQ(LastNode(&list), &items[4]);
    // The ends link to the sentinels, not to null.
    EXPECT_EQ(reinterpret_cast<void*>(items[4].next), reinterpret_cast<void*>(&list.null));
    EXPECT_EQ(reinterpret_cast<void*>(items[0].previous), reinterpret_cast<void*>(&list));
    EXPECT_EQ(list.null, nullptr);

    // Behind the head sentinel: a new first node.
    Item front;
    front.value = -1;
    InsertNodeAfter(&front, reinterpret_cast<QvListNode*>(&list));
    EXPECT_EQ(Values(list), (std::vector<int>{-1, 0, 1, 2, 3, 4}));

    // Takes the last, the first and a middle node in turn, so removal is tried next to each
    // sentinel and between two items.
    RemoveNode(&items[4]);
    RemoveNode(&front);
    RemoveNode(&items[2]);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(ValuesBackwards(list), (std::vector<int>{3, 1, 0}));
    RemoveNode(&items[0]);
    RemoveNode(&items[1]);
    RemoveNode(&items[3]);
    EXPECT_EQ(FirstNode(&list), nullptr);
    // Once emptied node by node, the head is back in the state InitNodeList gave it.
    EXPECT_EQ(reinterpret_cast<void*>(list.first), reinterpret_cast<void*>(&list.null));
    EXPECT_EQ(reinterpret_cast<void*>(list.last), reinterpret_cast<void*>(&list));
}

} // namespace
