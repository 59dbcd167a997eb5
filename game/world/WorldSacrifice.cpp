/*
 * Sums and logs one sacrifice combination, and carries out the player command that offers an item
 * to a temple room. The command goes from player to map point to tile to room, and the room itself
 * handles the offering.
 */
#include "game/world/WorldSacrifice.h"

#include "game/bridge/GameMessage.h"
#include "game/loop/TurnPacket.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/Log.h"

uint32_t WorldSacrifice::GetChecksum() const
{
    uint32_t sum = 0;
    // The sum ignores order: swapping two items, or moving 1 from a Level to a TypeId, gives the
    // same result. The casts keep negative values in unsigned arithmetic, so a Type of -1 lowers
    // the sum by 1.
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
    // Logs all three slots whatever NumberOfItems says, as the checksum counts them all too.
    for (int i = 0; i < 3; ++i) {
        LogMessage("      Item %d:\n", i);
        LogMessage("        Type %d\n", Items[i].Type);
        LogMessage("        TypeId %d\n", Items[i].TypeId);
        LogMessage("        Level %d\n", Items[i].Level);
    }
    LogMessage("      Reward.Reward %d\n", Reward.Reward);
    LogMessage("      Reward.DataInfo.Data %d\n", Reward.DataInfo.Data);
}

// ---- The sacrifice command (135) ----------------------------------------------

namespace {

constexpr int32_t kSacrificeItemType = 3;
constexpr uint8_t kRoomTemple = 13;
// The height at which an offering is looked for (world units).
constexpr int32_t kOfferingHeight = 4096;

} // namespace

// Returns 0 if the player or point is refused, and 1 otherwise, even when no temple is there.
int32_t CWorld::CmdSacrifice(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    const CFixedVector point{command.Param2, command.Param3, kOfferingHeight};
    // Must come before the tile lookup, whose map element is dereferenced without a null check.
    if (!worldcommand::IsPointOnOpenMap(Map, point))
        return 0;
    const worldcommand::Tile tile = worldcommand::TileOfPoint(point);
    CRoom* room = Map.GetMapElement(uint32_t(tile.X), uint32_t(tile.Y))->GetRoom();
    // Only a temple takes offerings; the point may name any room.
    if (!room || room->TypeId != kRoomTemple)
        return 1;
    // Param1 supplies only the type byte; the item type is fixed.
    room->OfferSacrifice(kSacrificeItemType, worldcommand::TypeByteOf(command.Param1), 0);
    return 1;
}
