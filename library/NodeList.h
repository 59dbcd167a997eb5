#pragma once
// Doubly linked lists with a three-word head: {first node, a null word, last
// node}. The head holds two sentinel nodes that overlap: the head node
// (whose next is the first node and whose previous is the null word) and
// the tail node (whose next is the null word and whose previous is the last
// node). So an empty list's first node is the address of the null word and
// its last node is the head itself, every real node has a real next and
// previous, and inserting behind the last node appends without a test for
// the empty list.
//
// The sentinels are read and written as the bytes of the head's words,
// never as node objects, so the overlap stays within the language's rules.
// Walk a list with FirstNode and NextNode, which answer null at its end;
// the next field of the last real node is the tail sentinel, not null.
#include <cstddef>

struct QvListNode {
    QvListNode* next = nullptr;
    QvListNode* previous = nullptr;
};

struct QvNodeList {
    QvListNode* first = nullptr; // the head sentinel's next
    QvListNode* null = nullptr;  // always null: the tail sentinel's next
    QvListNode* last = nullptr;  // the tail sentinel's previous
};

// Makes the list empty: first = the tail sentinel (the null word), null =
// null, last = the head sentinel (the head itself). Nodes it held are not
// touched.
void InitNodeList(QvNodeList* list);
// Links node behind after (a node of a list, or either sentinel); behind
// the list's last node (list->last) appends.
void InsertNodeAfter(QvListNode* node, QvListNode* after);
// The first node, or null when the list is empty.
QvListNode* FirstNode(QvNodeList* list);
const QvListNode* FirstNode(const QvNodeList* list);
// The last node, or null when the list is empty.
QvListNode* LastNode(QvNodeList* list);
// The node after node, or null when node is the last.
QvListNode* NextNode(const QvListNode* node);
// The node before node, or null when node is the first.
QvListNode* PreviousNode(const QvListNode* node);
// Unlinks node from its list.
void RemoveNode(QvListNode* node);
