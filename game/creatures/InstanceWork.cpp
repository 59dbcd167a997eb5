// The work instances' handlers: digging, mining, claiming, converting,
// reinforcing, repairing and breaking walls and room tiles.
//
// Each handler works on the tile under the instance's Target (world units)
// and answers nonzero to be called again next turn, 0 when its action is
// complete. The common course: when the handler's tile test passes, the
// creature gains the work experience, the work amount is applied, and when
// the test still passes afterwards the action is complete (one hit per
// instance; the animation finishes the swing). When the test fails, before
// or after the hit, the tile has changed: the handler stops the animation
// looping and waits for it to reach its end (some also for a wrap).
//
// Work amounts are per game turn; a creature's amount for index k is
// (WorkModifier + WorkEnhancement) x WorkAmounts[k] / 4096 (20.12 factors,
// arithmetic shift), formed in 64 bits and kept within 32 bits. Only the
// dig, mine, claim and convert handlers scale it by the possessed work rate
// while the creature is possessed.
//
// A saved instance record comes from outside: a Target off the map names no
// tile, and the handler then answers 0 at once without any effect.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/WorkAmounts.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/RenderInfo.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/IntMath.h"
#include "library/Settings.h"

namespace {

// Samples of the creature's bank.
constexpr int32_t kSampleClaimedRoomTile = 267;
constexpr int32_t kSampleClaimedTile = 266;
constexpr int32_t kSampleReinforced = 829;
// Player messages of a room tile's destruction.
constexpr int32_t kMessageRoomTileDamaged = 34;
constexpr int32_t kMessageLastRoomLost = 36;
constexpr int32_t kMessageRoomLost = 37;
// The effect where a room tile was destroyed.
constexpr int32_t kEffectRoomTileDestroyed = 326;
// Room-type flag: its tiles may be destroyed by creatures.
constexpr uint8_t kRoomTypeDestructible = 0x80;
// A non-worker digs with six times the own-tile amount.
constexpr int64_t kNonWorkerDigFactor = 6;
// A hero's destruction of a room tile is ten times the room-tile amount.
constexpr int64_t kHeroDestroyFactor = 10;
constexpr int32_t kGameModePetDungeon = 4;
// Players above this number (the hero side 1 and the neutral player 2) are
// the domains that score in a pet-dungeon game.
constexpr uint8_t kLastNonScoringPlayerNumber = 2;

// The last step of every work handler once its tile test fails: the swing
// stops looping and the handler is called again until the animation has
// reached its end (or, with orWrapped, also wrapped).
int32_t FinishSwing(CRenderInfo& info, bool orWrapped)
{
    info.FlagBits |= kRenderStopLooping;
    const bool done = info.HasFlag(kRenderReachedEnd) || (orWrapped && info.HasFlag(kRenderWrapped));
    return done ? 0 : 1;
}

bool IsPossessed(const CCreature& creature)
{
    return (creature.Flags & kCreaturePossessed) != 0;
}

// The room-type flag byte of a room; 0 without a type record.
uint8_t RoomTypeFlags(const CRoom& room)
{
    return room.TypeData ? room.TypeData->FlagByte : 0;
}

// A room's full health: its tile count times the full health per tile of
// its type's floor terrain, in 64 bits.
int64_t RoomFullHealth(const CRoom& room)
{
    const uint8_t floor = room.TypeData ? room.TypeData->FloorTerrainId : 0;
    return int64_t(room.Size) * GetTerrainRecord(floor).FullHealth;
}

} // namespace

// ---------------------------------------------------------------------------
// Helpers of the work handlers (declared in their own block of Creature.h).

MapElement* CCreature::GetWorkTile() const
{
    CWorld* world = GetCurrentWorld();
    return world ? world->GetMapElementAtPoint(Instance.Target) : nullptr;
}

int32_t CCreature::GetWorkAmount(int32_t k, int32_t withPossession) const
{
    int64_t amount = (int64_t(WorkModifier) + WorkEnhancement) * work::GetWorkAmount(k) >> 12;
    if (withPossession && IsPossessed(*this) && TypeData)
        amount *= TypeData->GetPossessedWorkRate(*this);
    return SaturateToInt32(amount);
}

void CCreature::GainWorkExperience()
{
    AddExperiencePoints(work::GetWorkExperience());
}

int32_t CCreature::ChangeWorkTileHealth(int32_t amount)
{
    const int32_t column = Instance.Target.x >> 12;
    const int32_t row = Instance.Target.y >> 12;
    return OpenMap ? OpenMap->ChangeTileHealth(column, row, &amount, PlayerId) : 0;
}

// ---------------------------------------------------------------------------
// The handlers.

int32_t CCreature::InstanceDig()
{
    MapElement* tile = GetWorkTile();
    if (!tile)
        return 0;
    if (!tile->IsDestructibleSolid())
        return FinishSwing(RenderInfo, false);
    GainWorkExperience();

    const uint16_t owner = tile->GetOwnerTag();
    int32_t amount = 0;
    bool change = true;
    if (TypeId == kWorkerTypeId) {
        const int32_t k = owner == PlayerId ? 13 : owner == NeutralPlayerId ? 5 : 14;
        amount = GetWorkAmount(k, 1);
        if (owner == NeutralPlayerId && amount == 0)
            change = false;
    } else {
        // Other diggers: no possession factor, and nothing at all while the
        // game protects the players' walls.
        amount = SaturateToInt32((int64_t(WorkModifier) + WorkEnhancement) * work::GetWorkAmount(13) *
                                  kNonWorkerDigFactor >>
                              12);
        if (GetSettings().Game.ImpenetrableWalls != 0)
            change = false;
    }

    const int32_t health = change ? ChangeWorkTileHealth(amount) : 0;
    if (!change || health == 0) {
        RevealMapAround();
        if (CWorld* world = GetCurrentWorld())
            world->Rooms.FindAdjacentRoom(Instance.Target.x >> 12, Instance.Target.y >> 12);
    }
    return tile->IsDestructibleSolid() ? 0 : FinishSwing(RenderInfo, false);
}

int32_t CCreature::InstanceMineGold()
{
    MapElement* tile = GetWorkTile();
    if (!tile)
        return 0;
    if (!tile->IsNeutralSpecialWall())
        return FinishSwing(RenderInfo, false);
    GainWorkExperience();

    CWorld* world = GetCurrentWorld();
    const TerrainDefinition& terrain = tile->GetTerrain();
    int64_t gold = 0;
    if (terrain.Flags & kTerrainIndestructible) {
        gold = work::GetIndestructibleSeamGold();
    } else {
        const int32_t before = tile->Health;
        const int32_t after = ChangeWorkTileHealth(GetWorkAmount(4, 1));
        // The gold of the health taken off; a seam without full health holds
        // none. G x h in 64 bits: a rich seam at high health passes 32 bits.
        const int64_t full = terrain.FullHealth;
        if (full > 0) {
            const int64_t value = terrain.SpecialValue;
            gold = value * before / full - value * after / full;
        }
        if (after == 0) {
            CPlayer* player = world ? world->GetPlayer(PlayerId) : nullptr;
            if (world && player && GetSettings().Game.GameMode == kGameModePetDungeon &&
                player->Number > kLastNonScoringPlayerNumber)
                world->AddToLevelScore(work::GetPetDungeonMiningScore());
            RevealMapAround();
        }
    }

    if (gold != 0) {
        if (CPlayer* player = world ? world->GetPlayer(PlayerId) : nullptr)
            player->Stats.GoldMined = SaturateToInt32(int64_t(player->Stats.GoldMined) + gold);
        // The creature takes what fits under its cap; the rest falls in a
        // pile where it stands.
        const int64_t cap = TypeData ? TypeData->GetMaxGold(Level) : 0;
        const int64_t room = std::max<int64_t>(cap - int64_t(uint32_t(GoldHeld)), 0);
        const int64_t taken = std::clamp<int64_t>(gold, 0, room);
        if (taken > 0)
            AddGold(int32_t(taken));
        const int64_t rest = gold - taken;
        if (rest > 0 && OpenMap)
            OpenMap->AddToPileAt(Position, SaturateToInt32(rest));
    }
    return tile->IsNeutralSpecialWall() ? 0 : FinishSwing(RenderInfo, false);
}

int32_t CCreature::InstanceClaimFloor()
{
    MapElement* tile = GetWorkTile();
    if (!tile)
        return 0;
    if (!tile->IsNeutralFloorSpecial())
        return FinishSwing(RenderInfo, false);
    GainWorkExperience();
    ChangeWorkTileHealth(GetWorkAmount(1, 1));
    // Claiming goes on every turn until the floor is taken.
    if (tile->IsNeutralFloorSpecial())
        return 1;
    PlaySample(tile->GetRoomTag() != 0 ? kSampleClaimedRoomTile : kSampleClaimedTile);
    return FinishSwing(RenderInfo, false);
}

int32_t CCreature::InstanceConvertFloor()
{
    MapElement* tile = GetWorkTile();
    if (!tile)
        return 0;
    if (!tile->IsEnemyFloorSpecial(PlayerId))
        return FinishSwing(RenderInfo, false);
    GainWorkExperience();
    ChangeWorkTileHealth(GetWorkAmount(2, 1));
    return tile->IsEnemyFloorSpecial(PlayerId) ? 0 : FinishSwing(RenderInfo, false);
}

int32_t CCreature::InstanceConvertFloorPossessed()
{
    MapElement* tile = GetWorkTile();
    if (!tile)
        return 0;
    if (!tile->IsEnemyFloorSpecial(PlayerId))
        return FinishSwing(RenderInfo, false);
    ChangeWorkTileHealth(GetWorkAmount(2, 0));
    if (tile->IsEnemyFloorSpecial(PlayerId))
        return 0;

    // Converted: the walls that no longer touch their owner's floor fall
    // back to the neutral player, and the traps and doors of the tile under
    // the creature lose all their health. Their tags are taken first, as a
    // thing that dies may leave the tile's list.
    CWorld* world = GetCurrentWorld();
    MapElement* under = world ? world->GetMapElementAtPoint(Position) : nullptr;
    if (!under)
        return 0;
    under->ReleaseOrphanedWalls();
    std::vector<uint16_t> tags;
    for (uint16_t tag = under->MapWhoHead; tag != 0 && tags.size() < kTagIdCount;) {
        CThing* thing = IsTagAlive(tag) ? TagCast<CThing>(ThingTagTable[tag]) : nullptr;
        if (!thing)
            break;
        if (thing->Type == kThingTrap || thing->Type == kThingDoor)
            tags.push_back(tag);
        tag = thing->MapWhoNode.Next;
    }
    for (uint16_t tag : tags) {
        CPhysicalThing* thing = IsTagAlive(tag) ? TagCast<CPhysicalThing>(ThingTagTable[tag]) : nullptr;
        if (thing && (thing->Type == kThingTrap || thing->Type == kThingDoor) && thing->Health > 0)
            thing->ChangeHealth(-thing->Health, PlayerId, 0);
    }
    return 0;
}

int32_t CCreature::InstanceReinforceWall()
{
    MapElement* tile = GetWorkTile();
    if (!tile)
        return 0;
    if (tile->CanStartReinforcing(PlayerId)) {
        GainWorkExperience();
        ChangeWorkTileHealth(GetWorkAmount(7, 0));
        if (tile->CanStartReinforcing(PlayerId))
            return 0;
    }
    if (FinishSwing(RenderInfo, true) != 0)
        return 1;
    PlaySample(kSampleReinforced);
    return 0;
}

int32_t CCreature::InstanceRepairTile()
{
    MapElement* tile = GetWorkTile();
    if (!tile)
        return 0;
    if (!tile->IsOwnedAndDamaged(PlayerId))
        return FinishSwing(RenderInfo, true);
    GainWorkExperience();
    ChangeWorkTileHealth(GetWorkAmount(8, 0));
    return tile->IsOwnedAndDamaged(PlayerId) ? 0 : FinishSwing(RenderInfo, true);
}

int32_t CCreature::InstanceBreakWall()
{
    MapElement* tile = GetWorkTile();
    if (!tile)
        return 0;
    if (!tile->IsOwnedPlainWall())
        return FinishSwing(RenderInfo, true);
    // The stored amount itself: no work factors, no experience. When
    // another player's wall falls, the tile's own change of health tells
    // its owner (message 12) and runs both players' wall triggers.
    if (ChangeWorkTileHealth(work::GetWorkAmount(14)) != 0)
        return 0;
    RevealMapAround();
    return 0;
}

int32_t CCreature::InstanceAttackRoom()
{
    MapElement* tile = GetWorkTile();
    if (!tile)
        return 0;
    if (!tile->IsAttackableByPlayer(PlayerId))
        return FinishSwing(RenderInfo, true);
    GainWorkExperience();
    const int32_t amount = GetWorkAmount(tile->GetOwnerTag() == NeutralPlayerId ? 11 : 9, 0);
    if (CRoom* room = tile->GetRoom()) {
        const uint16_t ownerBefore = room->Owner;
        room->ChangeHealth(PlayerId, amount);
        // Taken over: the new owner merges it with its rooms beside it.
        if (room->Owner != ownerBefore) {
            if (CPlayer* owner = tile->GetOwner())
                owner->MergeTakenOverRoom(room);
        }
    }
    return tile->IsAttackableByPlayer(PlayerId) ? 0 : FinishSwing(RenderInfo, true);
}

int32_t CCreature::InstanceDestroyRoomTile()
{
    MapElement* tile = GetWorkTile();
    if (!tile)
        return 0;
    CRoom* room = tile->GetRoom();
    if (!room)
        return FinishSwing(RenderInfo, true);
    CWorld* world = GetCurrentWorld();
    if (!world)
        return 0;
    const int32_t column = Instance.Target.x >> 12;
    const int32_t row = Instance.Target.y >> 12;
    const bool hero = PlayerId == GoodPlayerId;
    if (hero)
        GainWorkExperience();
    if (!(RoomTypeFlags(*room) & kRoomTypeDestructible))
        return 0;

    // What the owner had before; the room itself may be split or gone once
    // the rooms around the tile are re-examined.
    const uint16_t ownerTag = room->Owner;
    const uint8_t roomType = room->TypeId;
    CPlayer* owner = world->GetPlayer(ownerTag);
    const int32_t roomsBefore = hero && owner ? owner->GetNumberOfRoomsOfType(roomType) : 0;

    world->Rooms.FindRoomsAroundArea(column, row, column, row);
    const int32_t amount = hero ? SaturateToInt32(kHeroDestroyFactor * work::GetWorkAmount(10)) : GetWorkAmount(10, 0);
    ChangeWorkTileHealth(amount);
    world->Rooms.UpdateRoomsInArea(column, row, column, row);

    if (CRoom* still = tile->GetRoom()) {
        if (hero)
            world->MessageQueue.AddMessage(kMessageRoomTileDamaged, ownerTag, still->TypeId, still->TagId, 1);
        return 0;
    }
    if (hero && owner) {
        const int32_t roomsAfter = owner->GetNumberOfRoomsOfType(roomType);
        if (roomsAfter < roomsBefore) {
            const int32_t packed = int32_t((uint32_t(uint16_t(row)) << 16) | uint16_t(column));
            world->MessageQueue.AddMessage(roomsAfter == 0 ? kMessageLastRoomLost : kMessageRoomLost, ownerTag,
                                           roomType, packed, 1);
        }
    }
    world->CreateEffectAt(kEffectRoomTileDestroyed, PlayerId, Instance.Target, int16_t(Angle), nullptr);
    return FinishSwing(RenderInfo, true);
}

int32_t CCreature::InstanceRepairRoom()
{
    MapElement* tile = GetWorkTile();
    if (!tile)
        return 0;
    CRoom* room = tile->GetRoom();
    if (!room)
        return FinishSwing(RenderInfo, true);
    GainWorkExperience();
    if (room->Owner == PlayerId && int64_t(room->Health) < RoomFullHealth(*room))
        room->ChangeHealth(PlayerId, GetWorkAmount(12, 0));
    return tile->GetRoom() ? 0 : FinishSwing(RenderInfo, true);
}
