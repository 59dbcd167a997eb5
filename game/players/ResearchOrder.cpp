/*
 * Holds a list of research items whose capacity is the number of room, door, trap and spell types
 * in the world. Init sets that capacity, and both Add and Load keep to it, so Init has to come
 * first: before it Add refuses and Load drops whatever it reads. Items are asked for by a number
 * that starts at 1, which leaves 0 free to mean none. Save and Load use the same layout, a count
 * followed by three 32-bit values an item.
 */
#include "game/players/ResearchOrder.h"

#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"

int32_t CResearchOrder::Init(CWorld* world)
{
    Close();
    if (!world)
        return 0;
    const int32_t capacity = world->GetNumberOfRoomTypes() + world->GetNumberOfDoorTypes() +
                             world->GetNumberOfTrapTypes() + world->GetNumberOfUmbrexSpellTypes();
    // A negative total is taken as 0, since it would turn into a huge size in the reserve below.
    NumberOfItems = capacity < 0 ? 0 : capacity;
    Items.clear();
    Items.reserve(size_t(NumberOfItems));
    Opened = 1;
    return 1;
}

void CResearchOrder::Close()
{
    Items.clear();
    NumberOfItems = 0;
    Opened = 0;
}

int32_t CResearchOrder::Load(FileSystem::QvFile* file)
{
    int32_t result = 0;
    uint8_t head[4];
    if (!file || !FileReadExact(&result, file, head, int32_t(sizeof head))) {
        LogMessage("CResearchOrder::Load: the count is short\n");
        return 0;
    }
    ByteReader countReader(head, sizeof head);
    const int32_t count = countReader.I32();
    if (count < 0) {
        LogMessage("CResearchOrder::Load: the count %d is negative\n", count);
        return 0;
    }
    // Items beyond the capacity are still read, so that the file ends up behind the block, where
    // the next one starts. New items go behind those already held.
    for (int32_t i = 0; i < count; ++i) {
        uint8_t bytes[kResearchItemSize];
        if (!FileReadExact(&result, file, bytes, int32_t(sizeof bytes))) {
            LogMessage("CResearchOrder::Load: item %d of %d is short\n", i, count);
            return 0;
        }
        ByteReader in(bytes, sizeof bytes);
        ResearchItem item;
        item.ResearchType = in.I32();
        item.TypeId = in.I32();
        item.ResearchRequired = in.I32();
        if (int32_t(Items.size()) < NumberOfItems)
            Items.push_back(item);
    }
    return 1;
}

int32_t CResearchOrder::Save(FileSystem::QvFile* file)
{
    if (!file)
        return 0;
    ByteWriter out;
    // Writes the used count, not the capacity, because Load reads exactly that many items.
    out.I32(NumberOfUsedItems());
    for (const ResearchItem& item : Items) {
        out.I32(item.ResearchType);
        out.I32(item.TypeId);
        out.I32(item.ResearchRequired);
    }
    int32_t result = 0;
    return FileWriteExact(&result, file, out.Data().data(), int32_t(out.Size())) ? 1 : 0;
}

void CResearchOrder::Release()
{
    if (Opened)
        Close();
}

int32_t CResearchOrder::PostLoad()
{
    return 1;
}

uint32_t CResearchOrder::GetChecksum()
{
    uint32_t sum = uint32_t(Opened) + uint32_t(NumberOfItems) + uint32_t(NumberOfUsedItems());
    for (const ResearchItem& item : Items)
        sum += uint32_t(item.ResearchType) + uint32_t(item.TypeId) + uint32_t(item.ResearchRequired);
    return sum;
}

void CResearchOrder::Dump()
{
    LogMessage("      ResearchOrder:\n");
    LogMessage("        Opened %d\n", Opened);
    LogMessage("        NumberOfItems %d\n", NumberOfItems);
    LogMessage("        NumberOfUsedItems %d\n", NumberOfUsedItems());
    for (size_t i = 0; i < Items.size(); ++i) {
        LogMessage("        Item %d\n", int32_t(i));
        LogMessage("          ResearchType %d\n", Items[i].ResearchType);
        LogMessage("          TypeId %d\n", Items[i].TypeId);
        LogMessage("          ResearchRequired %d\n", Items[i].ResearchRequired);
    }
}

int32_t CResearchOrder::Add(int32_t researchType, int32_t typeId, int32_t researchRequired)
{
    if (!Opened || NumberOfUsedItems() >= NumberOfItems)
        return 0;
    Items.push_back(ResearchItem{researchType, typeId, researchRequired});
    return 1;
}

const ResearchItem* CResearchOrder::GetItem(int32_t n) const
{
    if (n < 1 || n > NumberOfUsedItems())
        return nullptr;
    return &Items[size_t(n - 1)];
}

// The unsigned comparison makes a negative requirement a very large one: -1 needs 4294967295
// points.
int32_t CResearchOrder::IsComplete(int32_t points, int32_t n) const
{
    const ResearchItem* item = GetItem(n);
    return item && uint32_t(points) >= uint32_t(item->ResearchRequired) ? 1 : 0;
}

int32_t CResearchOrder::GetProgressPercent(int32_t points, int32_t n) const
{
    const ResearchItem* item = GetItem(n);
    if (!item)
        return 0;
    const uint32_t required = uint32_t(item->ResearchRequired);
    if (uint32_t(points) >= required)
        return 100;
    // The required points can't be 0 here, since the test above has then already returned 100. The
    // product needs 64 bits: 50000000 points times 100 passes the 32-bit range. The division
    // rounds down, so 2 of 3 gives 66, and 100 appears only when the item is complete.
    return int32_t(uint64_t(uint32_t(points)) * 100 / required);
}
