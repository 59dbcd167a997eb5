#include "game/world/WorldSacrifice.h"

#include "library/Log.h"

uint32_t WorldSacrifice::GetChecksum() const
{
    uint32_t sum = 0;
    for (const WorldSacrificeItem& item : Items)
        sum += uint32_t(item.Type) + item.TypeId + item.Level;
    sum += uint32_t(NumberOfItems);
    sum += uint32_t(Reward.Reward);
    sum += uint32_t(Reward.DataInfo.Data);
    return sum;
}

void WorldSacrifice::Dump() const
{
    LogMessage("    WorldSacrifice:\n");
    LogMessage("      NumberOfItems %d\n", NumberOfItems);
    for (int i = 0; i < 3; ++i) {
        LogMessage("      Item %d:\n", i);
        LogMessage("        Type %d\n", Items[i].Type);
        LogMessage("        TypeId %d\n", Items[i].TypeId);
        LogMessage("        Level %d\n", Items[i].Level);
    }
    LogMessage("      Reward.Reward %d\n", Reward.Reward);
    LogMessage("      Reward.DataInfo.Data %d\n", Reward.DataInfo.Data);
}
