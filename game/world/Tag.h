#pragma once
// Tags: the 16-bit ids by which every thing, room and player of the game is
// named. Objects never hold pointers to one another, only tag ids, and every
// game list is a chain of tag ids kept inside its members; one global table
// maps an id to its object.
//
// Ids 1 to 4094 are handed out; 0 means "none" and 4095 is never handed out
// (map tiles keep 12-bit tag fields), so every id fits in 12 bits. Ids are
// taken from a search hint that rotates through the range, so a freed id is
// not reused until the search has passed the whole range once. A saved game
// re-creates each object under its saved id through the forced-id pair.
//
// Everything here runs on the main thread inside world code; no lock.
#include <cstdint>

namespace FileSystem {
class QvFile;
}

class CTag;

// What an object holding a tag is: each class below CTag that lookups by tag
// ask for sets its own bit in CTag::TagClass when it is constructed (and
// keeps its bases' bits), so that a lookup tests the class with one
// compare. The turn asks this hundreds of thousands of times; a
// dynamic_cast compares type names when the game is a shared library.
inline constexpr uint16_t kTagClassThing = 1u << 0;
inline constexpr uint16_t kTagClassPlayer = 1u << 1;
inline constexpr uint16_t kTagClassRoom = 1u << 2;
inline constexpr uint16_t kTagClassPhysical = 1u << 3;
inline constexpr uint16_t kTagClassMoving = 1u << 4;
inline constexpr uint16_t kTagClassStatic = 1u << 5;
inline constexpr uint16_t kTagClassCreature = 1u << 6;
inline constexpr uint16_t kTagClassObject = 1u << 7;
inline constexpr uint16_t kTagClassTrap = 1u << 8;
inline constexpr uint16_t kTagClassDoor = 1u << 9;
inline constexpr uint16_t kTagClassShot = 1u << 10;
inline constexpr uint16_t kTagClassDeadBody = 1u << 11;
inline constexpr uint16_t kTagClassActionPoint = 1u << 12;
inline constexpr uint16_t kTagClassEffectGenerator = 1u << 13;

inline constexpr int kTagTableSize = 4096;
inline constexpr uint16_t kLastTagId = 4094;      // the largest id handed out
inline constexpr int32_t kTagIdCount = 4094;      // ids 1..4094

// The global tables. Entry 0 of ThingTagTable stays null for the whole run,
// so looking up id 0 gives null and a list whose link is 0 ends there.
extern CTag* ThingTagTable[kTagTableSize];
// 1 while the id is held by a live object. Code that holds an id it did not
// just take from a list tests this before it uses the object.
extern uint8_t ThingTagAlive[kTagTableSize];
// Ids not held: 4094 when no object exists.
extern int32_t ThingTagFreeCount;
// The id at which the next search starts (1..4094).
extern uint16_t ThingTagHint;
// The forced-id pair: while the flag is set, the next CTag construction
// takes exactly ThingTagForcedId instead of searching. Loaders of saved
// objects write the pair before they construct each object.
extern int32_t ThingTagForcedFlag;
extern uint16_t ThingTagForcedId;

// Every named object of the world derives from CTag.
class CTag {
public:
    // Takes an id: the forced id when the forced flag is set (clearing the
    // flag), else the first free id searched from the hint. A forced id
    // outside 1..4094 or already held is refused, and an exhausted table
    // leaves the object without an id: in both cases TagId stays 0 and the
    // table is untouched (creators test the free count first; loaders test
    // TagId after construction and fail).
    CTag();
    // Gives the id back: table entry null, alive byte 0, free count + 1.
    // An object without an id changes nothing.
    virtual ~CTag();
    CTag(const CTag&) = delete;
    CTag& operator=(const CTag&) = delete;

    // Writes the 2-byte tag id (little-endian); 1 when both bytes were
    // written, else 0.
    virtual int32_t Save(FileSystem::QvFile* file);

    uint16_t TagId = 0;
    // The kTagClass bits of the object's class and its bases (0 for a class
    // that sets none).
    uint16_t TagClass = 0;
};

// The object as a T (a class with a kTagClass bit), or null when it is
// null or not a T: what dynamic_cast answers, by the class bits.
template <class T>
T* TagCast(CTag* object)
{
    return object && (object->TagClass & T::kTagClass) != 0 ? static_cast<T*>(object) : nullptr;
}
template <class T>
const T* TagCast(const CTag* object)
{
    return object && (object->TagClass & T::kTagClass) != 0 ? static_cast<const T*>(object) : nullptr;
}

// The object of an id, or null (ids outside the table give null too).
inline CTag* GetTaggedObject(uint32_t id)
{
    return id < uint32_t(kTagTableSize) ? ThingTagTable[id] : nullptr;
}
// 1 when the id is held by a live object.
inline int32_t IsTagAlive(uint32_t id)
{
    return id < uint32_t(kTagTableSize) && ThingTagAlive[id] != 0;
}

// Writes any 16-bit tag id as CTag::Save does (2 bytes; 1 on success).
int32_t SaveTagId(uint16_t id, FileSystem::QvFile* file);

// Sets the search hint back to 1 (a new game, before a saved game is read,
// the level-restart command).
void ResetTagHint();

// Clears the forced flag; returns 1. Called when a saved game has been read.
int32_t ClearForcedTagId();

// Tag lists. A list is named by a head field holding the tag of its first
// member (0 = empty); each member keeps a (previous, next) pair of tags at a
// fixed place in its record, and different lists use different pairs. The
// helpers take the member type and a pointer to the member's link pair.
struct TagLink {
    uint16_t Previous = 0;
    uint16_t Next = 0;
};

// Visits every member of the list from head: object = table[head]; while
// not null: visit; object = table[its next]. The next id is read before the
// visit, so a visit may unlink the member it is given. T must derive from
// CTag; a table entry of another type is the caller's list fault.
template <class T, class Visit>
void WalkTagList(uint16_t head, TagLink T::*link, Visit&& visit)
{
    CTag* object = ThingTagTable[head];
    while (object) {
        T* member = static_cast<T*>(object);
        uint16_t next = (member->*link).Next;
        visit(member);
        object = ThingTagTable[next];
    }
}

// Inserts member at the head of the list.
template <class T>
void InsertTagListHead(uint16_t& head, T* member, TagLink T::*link)
{
    (member->*link).Previous = 0;
    (member->*link).Next = head;
    if (head != 0) {
        if (CTag* old = ThingTagTable[head])
            (static_cast<T*>(old)->*link).Previous = member->TagId;
    }
    head = member->TagId;
}

// Unlinks member from the list and clears both of its links.
template <class T>
void RemoveFromTagList(uint16_t& head, T* member, TagLink T::*link)
{
    TagLink& own = member->*link;
    if (own.Previous != 0) {
        if (CTag* previous = ThingTagTable[own.Previous])
            (static_cast<T*>(previous)->*link).Next = own.Next;
    } else {
        head = own.Next;
    }
    if (own.Next != 0) {
        if (CTag* next = ThingTagTable[own.Next])
            (static_cast<T*>(next)->*link).Previous = own.Previous;
    }
    own.Previous = 0;
    own.Next = 0;
}
