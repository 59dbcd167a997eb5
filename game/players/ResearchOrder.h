#pragma once
// CResearchOrder: a player side's order of research items, a member of the
// world. Declared here with what the world core calls; the players issue
// completes it (items, progress, saving, checksum and dump).
#include <cstdint>
#include <vector>

class CWorld;

namespace FileSystem {
class QvFile;
}

struct ResearchItem {
    int32_t Value1 = 0;
    int32_t Value2 = 0;
    int32_t Value3 = 0;
};

class CResearchOrder {
public:
    virtual ~CResearchOrder() = default;

    // Opens the order with room for one item per room, door, trap and
    // Umbrex spell type of the world; 0 on failure.
    int32_t Init(CWorld* world);
    void Close();
    bool IsOpen() const { return Opened != 0; }

    virtual int32_t Load(FileSystem::QvFile* file);
    virtual int32_t Save(FileSystem::QvFile* file);
    virtual void Release();
    virtual int32_t PostLoad();

    uint32_t GetChecksum();
    void Dump();
    // Appends an item; 0 when the order is full.
    int32_t Add(int32_t value1, int32_t value2, int32_t value3);

    int32_t Opened = 0;
    int32_t Capacity = 0;
    std::vector<ResearchItem> Items;
};
