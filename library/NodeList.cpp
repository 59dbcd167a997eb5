/*
 * Implements the list by reading and writing links at byte offsets, so the same code updates a
 * real node or a word of the list head. That lets insertion and removal work without the list
 * itself and without a case for either end. Walks recognise a sentinel by its null outward link.
 */
#include "library/NodeList.h"

#include <cstring>

namespace {

constexpr size_t kNext = offsetof(QvListNode, next);
constexpr size_t kPrevious = offsetof(QvListNode, previous);

// The head's words, seen as the two sentinels' links.
static_assert(kNext == 0 && kPrevious == sizeof(QvListNode*), "a node is {next, previous}");
static_assert(offsetof(QvNodeList, first) == 0 && offsetof(QvNodeList, null) == kPrevious &&
                  offsetof(QvNodeList, last) == 2 * kPrevious,
              "the head is {first, null, last}, so its nodes overlap by one word");

// A link read or written as the bytes at a node's address: a real node's
// field, or a word of a list head when the node is a sentinel.
QvListNode* Link(const QvListNode* node, size_t field)
{
    QvListNode* value;
    std::memcpy(&value, reinterpret_cast<const char*>(node) + field, sizeof value);
    return value;
}

void SetLink(QvListNode* node, size_t field, QvListNode* value)
{
    std::memcpy(reinterpret_cast<char*>(node) + field, &value, sizeof value);
}

QvListNode* HeadSentinel(const QvNodeList* list)
{
    return reinterpret_cast<QvListNode*>(const_cast<QvListNode**>(&list->first));
}

QvListNode* TailSentinel(const QvNodeList* list)
{
    return reinterpret_cast<QvListNode*>(const_cast<QvListNode**>(&list->null));
}

} // namespace

// Must run before any other call, since FirstNode and LastNode read through these pointers. They
// point into the head itself, so an initialised head must not be copied or moved.
void InitNodeList(QvNodeList* list)
{
    list->first = TailSentinel(list);
    list->null = nullptr;
    list->last = HeadSentinel(list);
}

void InsertNodeAfter(QvListNode* node, QvListNode* after)
{
    // Read before after's link is overwritten. When appending, next is the tail sentinel, and
    // setting its previous updates list->last. node must not be linked elsewhere, as its old
    // neighbours would still point to it.
    QvListNode* next = Link(after, kNext);
    node->next = next;
    node->previous = after;
    SetLink(next, kPrevious, node);
    SetLink(after, kNext, node);
}

QvListNode* FirstNode(QvNodeList* list)
{
    QvListNode* first = list->first;
    return Link(first, kNext) ? first : nullptr;
}

const QvListNode* FirstNode(const QvNodeList* list)
{
    const QvListNode* first = list->first;
    return Link(first, kNext) ? first : nullptr;
}

QvListNode* LastNode(QvNodeList* list)
{
    QvListNode* last = list->last;
    return Link(last, kPrevious) ? last : nullptr;
}

QvListNode* NextNode(const QvListNode* node)
{
    QvListNode* next = node->next;
    // The first test covers an unlinked node, whose next is null; the second stops at the tail
    // sentinel.
    return next && Link(next, kNext) ? next : nullptr;
}

QvListNode* PreviousNode(const QvListNode* node)
{
    QvListNode* previous = node->previous;
    return previous && Link(previous, kPrevious) ? previous : nullptr;
}

void RemoveNode(QvListNode* node)
{
    // node must be linked, because both neighbours are written through. Removing the only node
    // points first and last back at the sentinels, the state InitNodeList sets.
    SetLink(node->previous, kNext, node->next);
    SetLink(node->next, kPrevious, node->previous);
    // NextNode answers null from here on, so a walk that removes nodes must fetch the next one
    // first.
    node->next = nullptr;
    node->previous = nullptr;
}
