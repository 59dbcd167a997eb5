#pragma once
// CResearchOrder: the level's order of research items (rooms, doors, traps
// and Umbrex spells, each with the points it needs), one for the whole
// world; every player works through it with its own ResearchPoint and
// ResearchCompleted. Filled by the level reader, read-only afterwards, one
// block of the saved game.
#include <cstdint>
#include <vector>

class CWorld;

namespace FileSystem {
class QvFile;
}

// The item's kinds (ResearchType).
inline constexpr int32_t kResearchRoom = 1;
inline constexpr int32_t kResearchDoor = 2;
inline constexpr int32_t kResearchTrap = 3;
inline constexpr int32_t kResearchSpell = 4;

// One item, 12 bytes in the saved game.
struct ResearchItem {
    int32_t ResearchType = 0;      // kResearch*; other values count as always researchable
    int32_t TypeId = 0;            // the low byte is the type id of that kind
    int32_t ResearchRequired = 0;  // points needed, compared unsigned
};

inline constexpr int32_t kResearchItemSize = 12;

class CResearchOrder {
public:
    virtual ~CResearchOrder() = default;

    // Opens the order with room for one item per room, door, trap and
    // Umbrex spell type of the world; 0 on failure.
    int32_t Init(CWorld* world);
    void Close();
    bool IsOpen() const { return Opened != 0; }

    // Reads the count, then that many items: each is kept while the order
    // has room, the rest are read and dropped. 0 (one log line) for a short
    // block or a negative count. Capacity and Opened stay as Init left them.
    virtual int32_t Load(FileSystem::QvFile* file);
    // The count, then each used item; 0 when not written whole.
    virtual int32_t Save(FileSystem::QvFile* file);
    virtual void Release();
    virtual int32_t PostLoad();

    uint32_t GetChecksum();
    void Dump();
    // Appends an item; 0 when the order is full.
    int32_t Add(int32_t researchType, int32_t typeId, int32_t researchRequired);

    int32_t NumberOfUsedItems() const { return int32_t(Items.size()); }
    // Item n (1-based), or null outside 1..NumberOfUsedItems.
    const ResearchItem* GetItem(int32_t n) const;
    // points >= the item's ResearchRequired (unsigned); 0 for no item.
    int32_t IsComplete(int32_t points, int32_t n) const;
    // points x 100 / ResearchRequired while below it (unsigned, 64-bit),
    // else 100; 100 for an item that needs nothing, 0 for no item.
    int32_t GetProgressPercent(int32_t points, int32_t n) const;

    int32_t Opened = 0;
    int32_t NumberOfItems = 0;  // capacity
    std::vector<ResearchItem> Items;
};
