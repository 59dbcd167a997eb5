// The player's manufacture orders and blueprint tags.
#include "game/players/ManufactureList.h"

#include <cstdio>

#include "game/players/Player.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/Log.h"

namespace {

// Steps a ring index forward and wraps it from kManufactureItems - 1 back to 0. Every forward move
// of StartIndex and NextFreeIndex goes through here.
uint8_t Next(uint8_t index) { return uint8_t((index + 1) % kManufactureItems); }

} // namespace

void ManufactureList::Construct()
{
    for (ManufactureItem& item : Items)
        item = ManufactureItem{};
    Opened = 0;
    World = nullptr;
}

// The orders form a ring: StartIndex is the oldest order, NextFreeIndex the place for the next
// one, and NextFreeIndex equals StartIndex plus NumberOfUsedItems, wrapped. Both indices must
// therefore be reset together with the count.
int32_t ManufactureList::Init(CWorld* world)
{
    World = world;
    StartIndex = NextFreeIndex = NumberOfUsedItems = 0;
    Opened = 1;
    for (ManufactureItem& item : Items)
        item = ManufactureItem{};
    return 1;
}

// The orders stay in place, but without a world AddItem refuses new ones and GetCrateObjectType
// answers 0.
void ManufactureList::Close()
{
    World = nullptr;
    Opened = 0;
}

// Queues one order at the end of the ring if the player owns more blueprints of the type than
// matching crates. A result of 1 also covers the case where nothing needed queuing, so it doesn't
// prove that the count grew; 0 means a full ring, no world or player, or an unknown type. With two
// blueprints, one crate leads to an order and two crates do not. Orders already queued don't enter
// the comparison.
int32_t ManufactureList::AddItem(int32_t type, uint8_t typeId, int32_t x, int32_t y, int32_t z, CPlayer* player)
{
    if (NumberOfUsedItems >= kManufactureItems || !World || !player)
        return 0;
    uint16_t required = 0;
    uint8_t crateType = 0;
    int32_t blueprints = 0;
    if (type == kManufactureTrap) {
        const TrapTypeData* definition = World->GetTrapType(typeId);
        if (!definition)
            return 0;
        required = definition->ManufacturePoints;
        crateType = definition->CrateObjectType;
        WalkTagList<CThing>(player->ThingsOwnedList[kThingTrap], &CThing::PlayerNode, [&](CThing* thing) {
            const CTrap* trap = TagCast<CTrap>(thing);
            if (trap && trap->Blueprint && trap->TypeId == typeId)
                ++blueprints;
        });
    } else if (type == kManufactureDoor) {
        const DoorTypeData* definition = World->GetDoorType(typeId);
        if (!definition)
            return 0;
        required = definition->ManufacturePoints;
        crateType = definition->CrateObjectType;
        WalkTagList<CThing>(player->ThingsOwnedList[kThingDoor], &CThing::PlayerNode, [&](CThing* thing) {
            const CDoor* door = TagCast<CDoor>(thing);
            if (door && door->Blueprint && door->TypeId == typeId)
                ++blueprints;
        });
    } else {
        return 0;
    }
    int32_t crates = 0;
    // Crates are matched by category and by the definition's CrateObjectType, not by typeId.
    WalkTagList<CThing>(player->ThingsOwnedList[kThingObject], &CThing::PlayerNode, [&](CThing* thing) {
        const CObject* object = TagCast<CObject>(thing);
        if (object && (object->TypeFlags() & objectflag::kCrate) &&
            object->KindU32(objectdata::kCrateType) == uint32_t(type) &&
            object->KindU8(objectdata::kCrateTypeId) == crateType)
            ++crates;
    });
    // A crate already waits for every blueprint of the type.
    if (crates >= blueprints)
        return 1;
    // The count check at the top guarantees that this place is free. It may still hold an order
    // that PopItem left behind, so each field is overwritten.
    ManufactureItem& item = Items[NextFreeIndex];
    item.Type = uint8_t(type);
    item.TypeId = typeId;
    item.ManufactureRequired = required;
    item.Position[0] = x;
    item.Position[1] = y;
    item.Position[2] = z;
    NextFreeIndex = Next(NextFreeIndex);
    ++NumberOfUsedItems;
    return 1;
}

// Copies the oldest order without removing it. A null out merely asks whether there is one.
int32_t ManufactureList::PeekItem(ManufactureItem* out) const
{
    if (NumberOfUsedItems == 0)
        return 0;
    if (out)
        *out = Items[StartIndex % kManufactureItems];
    return 1;
}

// Advances past the oldest order without clearing its place; the old values remain there until
// AddItem reuses it.
int32_t ManufactureList::PopItem(ManufactureItem* out)
{
    if (!PeekItem(out))
        return 0;
    --NumberOfUsedItems;
    StartIndex = Next(StartIndex);
    return 1;
}

// Removes the oldest order that matches. The result is 1 only if that order was at the head of the
// ring; 0 means either no match or a removal further back, so it can't be read as "nothing
// removed".
int32_t ManufactureList::RemoveItem(int32_t type, uint8_t typeId)
{
    int32_t found = -1;
    int32_t offset = 0;
    for (int32_t i = 0, index = StartIndex; i < NumberOfUsedItems; ++i, index = Next(uint8_t(index))) {
        if (Items[index].Type == type && Items[index].TypeId == typeId) {
            found = index;
            offset = i;
            break;
        }
    }
    if (found < 0)
        return 0;
    // The count drops before the gap is closed, because the loop below needs the new count as its
    // limit.
    --NumberOfUsedItems;
    if (NumberOfUsedItems == 0) {
        StartIndex = NextFreeIndex = 0;
        for (ManufactureItem& item : Items)
            item = ManufactureItem{};
    } else if (offset == 0) {
        StartIndex = Next(StartIndex);
    } else {
        // The later orders close the gap; the place they leave is cleared.
        int32_t index = found;
        // With orders A, B, C, D and B removed, offset is 1 and the count is now 3: C moves into
        // B's place, D into C's, and index ends on D's old place.
        for (int32_t i = offset; i < NumberOfUsedItems; ++i) {
            const int32_t next = Next(uint8_t(index));
            Items[index] = Items[next];
            index = next;
        }
        Items[index] = ManufactureItem{};
        // The free place moves back onto the one just cleared, wrapping from 0 to the last index.
        NextFreeIndex = uint8_t(NextFreeIndex == 0 ? kManufactureItems - 1 : NextFreeIndex - 1);
    }
    return offset == 0 ? 1 : 0;
}

int32_t ManufactureList::IsItemComplete(uint16_t points) const
{
    if (NumberOfUsedItems == 0)
        return 0;
    return points >= Items[StartIndex % kManufactureItems].ManufactureRequired ? 1 : 0;
}

// Progress of the oldest order, rounded down: 1 point of 3 gives 33. It isn't capped, so 150
// points of 100 give 150. An order that requires nothing counts as 100, which also avoids dividing
// by zero.
int32_t ManufactureList::GetProgressPercent(uint16_t points) const
{
    if (NumberOfUsedItems == 0)
        return 0;
    const uint16_t required = Items[StartIndex % kManufactureItems].ManufactureRequired;
    if (required == 0)
        return 100;
    return int32_t(uint32_t(points) * 100u / required);
}

uint8_t ManufactureList::GetCrateObjectType(const ManufactureItem& item) const
{
    if (!World)
        return 0;
    if (item.Type == kManufactureDoor) {
        const DoorTypeData* definition = World->GetDoorType(item.TypeId);
        return definition ? definition->CrateObjectType : 0;
    }
    if (item.Type == kManufactureTrap) {
        const TrapTypeData* definition = World->GetTrapType(item.TypeId);
        return definition ? definition->CrateObjectType : 0;
    }
    return 0;
}

// Sums every place in the ring, used or not, so values left behind by PopItem affect the result.
// Unsigned arithmetic lets negative positions and overflow wrap predictably.
uint32_t ManufactureList::GetChecksum() const
{
    uint32_t sum = uint32_t(Opened) + StartIndex + NextFreeIndex + NumberOfUsedItems;
    for (const ManufactureItem& item : Items)
        sum += uint32_t(item.ManufactureRequired) + item.Type + item.TypeId + uint32_t(item.Position[0]) +
               uint32_t(item.Position[1]) + uint32_t(item.Position[2]);
    return sum;
}

void ManufactureList::Dump() const
{
    LogMessage("  ManufactureList:\n");
    LogMessage("    Opened %d\n", Opened);
    LogMessage("    StartIndex %d\n", StartIndex);
    LogMessage("    NextFreeIndex %d\n", NextFreeIndex);
    LogMessage("    NumberOfUsedItems %d\n", NumberOfUsedItems);
    for (int32_t i = 0; i < kManufactureItems; ++i) {
        const ManufactureItem& item = Items[i];
        LogMessage("    Item %2d: ManufactureRequired(%d) Type(%d) TypeId(%d) Position(%d, %d, %d)\n", i,
                   item.ManufactureRequired, item.Type, item.TypeId, item.Position[0], item.Position[1],
                   item.Position[2]);
    }
}

void ManufactureList::Write(ByteWriter& out) const
{
    for (const ManufactureItem& item : Items) {
        out.U16(item.ManufactureRequired);
        out.U8(item.Type);
        out.U8(item.TypeId);
        for (int32_t v : item.Position)
            out.I32(v);
    }
    out.U8(Opened);
    out.U8(StartIndex);
    out.U8(NextFreeIndex);
    out.U8(NumberOfUsedItems);
    out.U32(0);  // the world reference
}

// Must read the fields in exactly the order and widths that Write uses. World keeps the value it
// had before.
void ManufactureList::Read(ByteReader& in)
{
    for (ManufactureItem& item : Items) {
        item.ManufactureRequired = in.U16();
        item.Type = in.U8();
        item.TypeId = in.U8();
        for (int32_t& v : item.Position)
            v = in.I32();
    }
    Opened = in.U8();
    StartIndex = in.U8();
    NextFreeIndex = in.U8();
    NumberOfUsedItems = in.U8();
    // Skips the four bytes Write puts in for the world reference, so that the reader stands at the
    // next block.
    in.U32();
}

// The count may equal kManufactureItems, a full ring, while an index must stay below it.
int32_t ManufactureList::IsValid() const
{
    return StartIndex < kManufactureItems && NextFreeIndex < kManufactureItems &&
           NumberOfUsedItems <= kManufactureItems;
}

void BlueprintList::Construct()
{
    *this = BlueprintList{};
}

int32_t BlueprintList::Init(CWorld* world)
{
    *this = BlueprintList{};
    World = world;
    Opened = 1;
    return 1;
}

void BlueprintList::Close()
{
    World = nullptr;
    Opened = 0;
}

// Tags are packed from index 0 without duplicates. The search comes before the capacity check, so
// a tag already present succeeds even when the list is full.
int32_t BlueprintList::Add(uint16_t thing)
{
    for (int32_t i = 0; i < NumberOfUsedItems; ++i)
        if (Tags[i] == thing)
            return 1;
    if (NumberOfUsedItems >= kBlueprintTags)
        return 0;
    Tags[NumberOfUsedItems++] = thing;
    return 1;
}

int32_t BlueprintList::Remove(uint16_t thing)
{
    for (int32_t i = 0; i < NumberOfUsedItems; ++i) {
        if (Tags[i] != thing)
            continue;
        // Closes the gap and keeps the order: removing 5 from 5, 7, 9 leaves 7, 9 and a cleared
        // third place.
        for (int32_t j = i; j + 1 < NumberOfUsedItems; ++j)
            Tags[j] = Tags[j + 1];
        Tags[--NumberOfUsedItems] = 0;
        return 1;
    }
    return 0;
}

// An index at or past the count is refused even if the array has a place for it.
int32_t BlueprintList::GetAt(int32_t index, uint16_t* out) const
{
    if (index < 0 || index >= NumberOfUsedItems)
        return 0;
    if (out)
        *out = Tags[index];
    return 1;
}

void BlueprintList::Dump() const
{
    // The blueprint list's dump carries the manufacture list's title.
    LogMessage("  ManufactureList:\n");
    LogMessage("    Opened %d\n", Opened);
    LogMessage("    StartIndex %d\n", StartIndex);
    LogMessage("    NextFreeIndex %d\n", NextFreeIndex);
    LogMessage("    NumberOfUsedItems %d\n", NumberOfUsedItems);
    for (int32_t i = 0; i < kBlueprintTags; ++i)
        LogMessage("       Build blueprint %2d, 0x%x\n", i, Tags[i]);
}

void BlueprintList::Write(ByteWriter& out) const
{
    for (uint16_t tag : Tags)
        out.U16(tag);
    out.U8(Opened);
    out.U8(StartIndex);
    out.U8(NextFreeIndex);
    out.U8(NumberOfUsedItems);
    out.U32(0);  // the world reference
}

// Mirrors Write field by field; the final four bytes are read and dropped, and World is left
// alone.
void BlueprintList::Read(ByteReader& in)
{
    for (uint16_t& tag : Tags)
        tag = in.U16();
    Opened = in.U8();
    StartIndex = in.U8();
    NextFreeIndex = in.U8();
    NumberOfUsedItems = in.U8();
    in.U32();
}
