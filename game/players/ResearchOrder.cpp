#include "game/players/ResearchOrder.h"

#include "game/world/World.h"
#include "library/Log.h"

int32_t CResearchOrder::Init(CWorld* world)
{
    Close();
    if (!world)
        return 0;
    Capacity = world->GetNumberOfRoomTypes() + world->GetNumberOfDoorTypes() + world->GetNumberOfTrapTypes() +
               world->GetNumberOfUmbrexSpellTypes();
    Items.clear();
    Items.reserve(size_t(Capacity));
    Opened = 1;
    return 1;
}

void CResearchOrder::Close()
{
    Items.clear();
    Capacity = 0;
    Opened = 0;
}

// The research order's block of saved games is empty until its issue fills
// it: saves and loads go through with nothing of it written or read.
int32_t CResearchOrder::Load(FileSystem::QvFile*)
{
    return 1;
}

int32_t CResearchOrder::Save(FileSystem::QvFile*)
{
    return 1;
}

void CResearchOrder::Release()
{
    Close();
}

int32_t CResearchOrder::PostLoad()
{
    return 1;
}

uint32_t CResearchOrder::GetChecksum()
{
    uint32_t sum = uint32_t(Opened) + uint32_t(Items.size());
    for (const ResearchItem& item : Items)
        sum += uint32_t(item.Value1) + uint32_t(item.Value2) + uint32_t(item.Value3);
    return sum;
}

void CResearchOrder::Dump()
{
    LogMessage("  ResearchOrder:\n");
    LogMessage("    Opened %d\n", Opened);
    LogMessage("    Items %d\n", int32_t(Items.size()));
}

int32_t CResearchOrder::Add(int32_t value1, int32_t value2, int32_t value3)
{
    if (!Opened || int32_t(Items.size()) >= Capacity)
        return 0;
    Items.push_back(ResearchItem{value1, value2, value3});
    return 1;
}
