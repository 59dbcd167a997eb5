// The world's command handlers that are not possession, dig selection,
// cheats, the level reload or the sacrifice: leaving, game speed, building
// and selling, spells, the hand, traps, specials, doors, gold, alliances,
// money and mana, prison and casino objects, the level dial and the fright.
//
// Every handler first finds the command's player (CWorld::GetCommandPlayer):
// without a live player of the game it does nothing and answers 0. A tag
// parameter that names nothing of the class the command expects makes the
// handler do nothing and answer 1; a tile or point off the map, or a
// rectangle wholly off it, refuses the command (nothing happens, the answer
// is 0); a rectangle reaching past the map is cut to it.
#include "game/world/World.h"

#include <cstdint>

#include "game/bridge/Camera.h"
#include "game/bridge/EngineInterface.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/CommunicationInterface.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/WorldCommandSupport.h"
#include "library/Settings.h"

using namespace worldcommand;

namespace {

constexpr int32_t kMultiplayerGameMode = 3;
constexpr int32_t kMinTurnsPerSecond = 2;
constexpr int32_t kMaxTurnsPerSecond = 16;

// Player instances (the player's timed hand actions).
constexpr int32_t kInstancePickUpCreature = 1;
constexpr int32_t kInstancePickUpObject = 2;
constexpr int32_t kInstancePickUpDeadBody = 3;
constexpr int32_t kInstanceDrop = 4;
constexpr int32_t kInstanceSlapCreature = 5;
constexpr int32_t kInstanceSlapObject = 6;

// Player messages about alliances, gifts and leaving.
constexpr int32_t kMessageAlliance = 82;
constexpr int32_t kMessageNewAlliance = 83;
constexpr int32_t kEventPlayerCommand = 53;

constexpr uint8_t kObjectTypeGold = 3;
constexpr uint8_t kObjectTypeUsable = 10;
constexpr uint32_t kObjectFlagSpecial = 0x4;
constexpr uint8_t kObjectFlagFromHand = 0x10;
constexpr uint8_t kRoomTypePrison = 11;
constexpr uint8_t kTerrainLevelDial = 35;
constexpr int32_t kObjectStateDialTurned = 54;
constexpr int32_t kEffectFright = 239;
constexpr uint16_t kFrightTurns = 20;
// A drop from the hand lands from this height (world units).
constexpr int32_t kDropHeight = 8192;

int32_t ClampTurnsPerSecond(int64_t value)
{
    if (value <= kMinTurnsPerSecond)
        return kMinTurnsPerSecond;
    if (value >= kMaxTurnsPerSecond)
        return kMaxTurnsPerSecond;
    return int32_t(value);
}

bool IsMultiplayer()
{
    return GetSettings().Game.GameMode == kMultiplayerGameMode;
}

// The room under a thing, or null when it stands in none or off the map.
CRoom* RoomUnder(const CMap& map, const CThing& thing)
{
    const Tile tile = TileOfPoint(thing.Position);
    if (!IsTileOnOpenMap(map, tile.X, tile.Y))
        return nullptr;
    return map.GetMapElement(uint32_t(tile.X), uint32_t(tile.Y))->GetRoom();
}

} // namespace

// ---- Leaving ---------------------------------------------------------------

namespace {

int32_t LeaveGame(CWorld& world, const PlayerCommand& command, int32_t quit)
{
    CCommunicationInterface* source = world.GameManager ? world.GameManager->TurnSource : nullptr;
    // A multiplayer game's local player leaves through the session, which
    // tells the other machines first.
    if (command.Player == world.LocalPlayerId && IsMultiplayer() && source &&
        source->BeginLeaveGame(command, quit))
        return 1;
    world.RemovePlayerFromGame(command, quit);
    return 1;
}

} // namespace

int32_t CWorld::CmdLeaveGame(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    return LeaveGame(*this, command, 0);
}

int32_t CWorld::CmdLeaveGameAndExit(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    return LeaveGame(*this, command, 1);
}

int32_t CWorld::CmdNothing(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    return 1;
}

// ---- Terrain and game speed ---------------------------------------------------

int32_t CWorld::CmdChangeTerrain(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    const Tile tile = UnpackTile(command.Param1);
    if (!IsTileOnOpenMap(Map, tile.X, tile.Y))
        return 0;
    Map.ChangeTerrain(tile.X, tile.Y, TypeByteOf(command.Param2), command.Player, 1, 1);
    return 1;
}

int32_t CWorld::CmdAddGameSpeed(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    // Summed in 64 bits, so that no change can wrap past the limits.
    if (GameManager)
        GameManager->TurnsPerSecond = ClampTurnsPerSecond(int64_t(GameManager->TurnsPerSecond) + command.Param1);
    return 1;
}

int32_t CWorld::CmdSetGameSpeed(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    if (GameManager)
        GameManager->TurnsPerSecond = ClampTurnsPerSecond(command.Param1);
    return 1;
}

// ---- Rooms, doors and traps ------------------------------------------------------

int32_t CWorld::CmdPlaceRoom(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    Tile first = UnpackCorner(command.Param2);
    Tile second = UnpackCorner(command.Param3);
    if (!ClampRectangle(Map, first, second))
        return 0;
    player->StartRoomPlacement(TypeByteOf(command.Param1), PackCorner(first), PackCorner(second));
    return 1;
}

int32_t CWorld::CmdSellRoomTile(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    const Tile tile = UnpackTile(command.Param1);
    if (!IsTileOnOpenMap(Map, tile.X, tile.Y))
        return 0;
    Rooms.FindRoomsAroundArea(tile.X, tile.Y, tile.X, tile.Y);
    player->SellRoomTile(tile.X, tile.Y, 1);
    Rooms.UpdateRoomsInArea(tile.X, tile.Y, tile.X, tile.Y);
    return 1;
}

int32_t CWorld::CmdSellRoomArea(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    Tile first = UnpackCorner(command.Param1);
    Tile second = UnpackCorner(command.Param2);
    if (!ClampRectangle(Map, first, second))
        return 0;
    player->StartRoomRemoval(5, PackCorner(first), PackCorner(second));
    return 1;
}

int32_t CWorld::CmdPlaceDoor(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    const Tile tile = UnpackTile(command.Param1);
    if (!IsTileOnOpenMap(Map, tile.X, tile.Y))
        return 0;
    return player->PlaceDoor(tile.X, tile.Y, TypeByteOf(command.Param2));
}

int32_t CWorld::CmdSellDoor(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    const Tile tile = UnpackTile(command.Param1);
    if (!IsTileOnOpenMap(Map, tile.X, tile.Y))
        return 0;
    return player->SellDoor(tile.X, tile.Y);
}

int32_t CWorld::CmdPlaceTrap(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    const Tile tile = UnpackTile(command.Param1);
    if (!IsTileOnOpenMap(Map, tile.X, tile.Y))
        return 0;
    return player->PlaceTrap(tile.X, tile.Y, TypeByteOf(command.Param2));
}

int32_t CWorld::CmdSellTrap(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    const Tile tile = UnpackTile(command.Param1);
    if (!IsTileOnOpenMap(Map, tile.X, tile.Y))
        return 0;
    return player->SellTrap(tile.X, tile.Y);
}

// ---- Spells -----------------------------------------------------------------------

namespace {

// The cast flags of a command (bits 16-31 of its first parameter) without
// the free cast and the reveal-mark checks: a packet casts at full price,
// and reveal marks differ between machines.
int32_t CommandCastFlags(const PlayerCommand& command)
{
    return int32_t(uint32_t(command.Param1) >> 16) & ~0x3;
}

} // namespace

int32_t CWorld::CmdCastSpellAtPoint(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CFixedVector point{command.Param2, command.Param3, 0};
    if (!IsPointOnOpenMap(Map, point))
        return 0;
    point.z = GetFloorHeightAtPoint(point);
    player->CastUmbrexSpellAtPoint(TypeByteOf(command.Param1), point, CommandCastFlags(command));
    return 1;
}

int32_t CWorld::CmdCastSpellOnCreature(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CCreature* creature = LiveCreature(TagOf(command.Param2));
    if (creature)
        player->CastUmbrexSpellOnCreature(TypeByteOf(command.Param1), creature->TagId, CommandCastFlags(command));
    return 1;
}

int32_t CWorld::CmdCastSpellOnObject(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CObject* object = LiveObject(TagOf(command.Param2));
    if (object)
        player->CastUmbrexSpellOnObject(TypeByteOf(command.Param1), object->TagId, CommandCastFlags(command));
    return 1;
}

// ---- The hand --------------------------------------------------------------------

int32_t CWorld::CmdPickUpCreature(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CCreature* creature = LiveCreature(TagOf(command.Param1));
    if (!creature)
        return 1;
    // Dropped again, it does not go back to the job it was taken from.
    creature->State.ReturnToJobId = 0;
    creature->State.ReturnRoomTagId = 0;
    player->StartInstance(kInstancePickUpCreature, creature->TagId, 0, 0);
    return 1;
}

int32_t CWorld::CmdGrabCreatures(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    const int32_t params[3] = {command.Param1, command.Param2, command.Param3};
    for (int32_t param : params) {
        for (int32_t half = 0; half < 2; ++half) {
            const uint16_t tag = uint16_t(uint32_t(param) >> (16 * half));
            CCreature* creature = tag ? LiveCreature(tag) : nullptr;
            if (!creature || creature->CreatureDying || (creature->Flags & kCreatureFlagDying))
                continue;
            const int32_t prepared = player->TakeCreatureInHand(creature);
            if (prepared)
                player->AddThingToHand(prepared, tag);
        }
    }
    return 1;
}

int32_t CWorld::CmdPickUpObject(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    // Only an object the player may pick up (the interface asks the same).
    CObject* object = LiveObject(TagOf(command.Param1));
    if (object && object->CanBePickedUpBy(player->TagId))
        player->StartInstance(kInstancePickUpObject, object->TagId, 0, 0);
    return 1;
}

int32_t CWorld::CmdPickUpDeadBody(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    if (LiveDeadBody(TagOf(command.Param1)))
        player->StartInstance(kInstancePickUpDeadBody, TagOf(command.Param1), 0, 0);
    return 1;
}

int32_t CWorld::CmdDropHand(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    if (player->NumberOfThingsInHand == 0)
        return 1;
    // The third parameter holds a thing's tag (bits 0-15) and the angle
    // (bits 16-26). A tag that names no live thing counts as none, and the
    // drop then needs a point on the map.
    const uint16_t tag = TagOf(command.Param3);
    const bool onThing = tag != 0 && LiveThing(tag) != nullptr;
    const CFixedVector point{command.Param1, command.Param2, kDropHeight};
    if (!onThing && !IsPointOnOpenMap(Map, point))
        return 0;
    const int32_t angle = MaskAngle(int32_t(uint32_t(command.Param3) >> 16));
    const int32_t data3 = int32_t((uint32_t(angle) << 16) | (onThing ? tag : 0u));
    player->StartInstance(kInstanceDrop, command.Param1, command.Param2, data3);
    return 1;
}

int32_t CWorld::CmdSlapCreature(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    if (LiveCreature(TagOf(command.Param1)))
        player->StartInstance(kInstanceSlapCreature, TagOf(command.Param1), command.Param2, 0);
    return 1;
}

int32_t CWorld::CmdSlapObject(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    if (LiveObject(TagOf(command.Param1)))
        player->StartInstance(kInstanceSlapObject, TagOf(command.Param1), command.Param2, 0);
    return 1;
}

int32_t CWorld::CmdFireTrap(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    if (CTrap* trap = LiveTrap(TagOf(command.Param1)))
        CTrap::FireManually(trap, MaskAngle(command.Param2));
    return 1;
}

// The interface's idle hint: the player's message 89 with Param1 as its
// data (3, or 9 over a busy torture room). It travels as a command because
// the message queue is saved and checksummed.
int32_t CWorld::CmdIdleHint(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    MessageQueue.AddMessage(89, command.Player, command.Param1, 0, 1);
    return 1;
}

// ---- Specials, pause, doors --------------------------------------------------

int32_t CWorld::CmdActivateSpecial(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CObject* object = LiveObject(TagOf(command.Param1));
    if (!object || !object->TypeData || !(object->TypeData->Flags & kObjectFlagSpecial))
        return 1;
    // A special the world placed counts against the level's limit until it
    // is used.
    if (object->WorldSpawned && CurrentNoOfGeneratedSpecialsOnLevel > 0)
        --CurrentNoOfGeneratedSpecialsOnLevel;
    CObject::ActivateSpecial(object, player, command.Param2);
    object->Kill();
    return 1;
}

int32_t CWorld::CmdPause(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    if (!IsMultiplayer() && GameManager)
        GameManager->SetPaused(command.Param1);
    return 1;
}

int32_t CWorld::CmdToggleDoorLock(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    CDoor* door = LiveDoor(TagOf(command.Param1));
    if (door && door->PlayerId == command.Player)
        CDoor::SetLocked(door, door->DoorLock ? 0 : 3);
    return 1;
}

// ---- Gold, bodies ------------------------------------------------------------

int32_t CWorld::CmdTakeGold(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    // A negative amount would pay gold in: it takes nothing.
    if (command.Param1 <= 0 || player->NumberOfThingsInHand >= player->MaxNumberOfThingsInHand)
        return 1;
    const int32_t taken = player->AddMoney(-command.Param1, 0, 0, 0);
    if (taken <= 0)
        return 1;
    CObject* gold = nullptr;
    if (!Things.CreateObject(kObjectTypeGold, NeutralPlayerId, CFixedVector{}, &gold) || !gold) {
        // The gold left the rooms: it goes back into them (or lies at the
        // heart), not into Money alone, which the recount would drop.
        uint16_t heartX = 0;
        uint16_t heartY = 0;
        player->GetDungeonHeartPosition(&heartX, &heartY);
        player->AddMoney(taken, 0, heartX, heartY);
        return 1;
    }
    CObject::AddGoldHeld(gold, taken);
    gold->ObjectFlags |= kObjectFlagFromHand;
    player->StartInstance(kInstancePickUpObject, gold->TagId, 0, 0);
    return 1;
}

int32_t CWorld::CmdSetHighPriorityBody(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CCreature* creature = LiveCreature(TagOf(command.Param1));
    if (!creature || player->Number < 1 || player->Number > 16 ||
        player->GetNumberOfRoomsOfType(kRoomTypePrison) < 1)
        return 1;
    const uint16_t bit = uint16_t(1u << (player->Number - 1));
    if (command.Param2)
        creature->HighPriorityBody |= bit;
    else
        creature->HighPriorityBody &= uint16_t(~bit);
    return 1;
}

// ---- Rooms' objects ----------------------------------------------------------

int32_t CWorld::CmdCasinoRoomObject(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    CObject* object = LiveObject(TagOf(command.Param1));
    if (!object || object->PlayerId != command.Player)
        return 1;
    if (CRoom* room = RoomUnder(Map, *object))
        room->ToggleCasinoMode();
    return 1;
}

int32_t CWorld::CmdTogglePrisonDoor(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    CObject* object = LiveObject(TagOf(command.Param1));
    if (!object || object->PlayerId != command.Player)
        return 1;
    // The click on a prison's lever; any other room is left alone.
    if (CRoom* room = RoomUnder(Map, *object); room && room->TypeId == kRoomTypePrison)
        room->TogglePrisonActivation();
    return 1;
}

int32_t CWorld::CmdReleasePrisoners(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    CRoom* room = LiveRoom(TagOf(command.Param1));
    if (!room || room->TypeId != kRoomTypePrison)
        return 1;
    if (!room->GetActivated())
        room->TogglePrisonActivation();
    if (!room->GetPrisonDoorOpen())
        room->TogglePrisonDoor();
    room->ReleaseAllPrisoners();
    return 1;
}

int32_t CWorld::CmdAnimateObject(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    CObject* object = LiveObject(TagOf(command.Param1));
    if (object && object->TypeId == kObjectTypeUsable)
        CObject::StartUseAnimation(object);
    return 1;
}

int32_t CWorld::CmdLevelDial(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    CObject* dial = LiveObject(TagOf(command.Param1));
    if (!dial)
        return 1;
    CObject::SetState(dial, kObjectStateDialTurned);
    const int32_t target = ((dial->DialValue + 1) % 10) + 1;
    WalkTagList<CThing>(Things.GetListHead(kThingCreature), &CThing::TypeNode, [&](CThing* thing) {
        CCreature* creature = TagCast<CCreature>(thing);
        if (!creature || !creature->GetIsTool())
            return;
        const Tile tile = TileOfPoint(creature->Position);
        if (!IsTileOnOpenMap(Map, tile.X, tile.Y) ||
            Map.GetMapElement(uint32_t(tile.X), uint32_t(tile.Y))->TerrainType != kTerrainLevelDial)
            return;
        // Up a level at a time; from 10 down to 1 and up again. A level
        // that stops changing ends the turning (the bound is a full round).
        for (int32_t step = 0; step < 20 && creature->Level != target; ++step) {
            const uint8_t before = creature->Level;
            if (creature->Level <= 9) {
                creature->LevelUp();
            } else {
                for (int32_t down = 0; down < 10; ++down)
                    creature->LevelDown();
            }
            if (creature->Level == before)
                break;
        }
    });
    return 1;
}

int32_t CWorld::CmdFinishLevel(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    player->ApplyGameResult();
    if (GameManager && GameManager->Engine) {
        if (CCamera* camera = GameManager->Engine->GetCamera()) {
            camera->Flags &= ~uint32_t(1u << 4);
            camera->ResetSavedView(0);
        }
    }
    return 1;
}

int32_t CWorld::CmdFrightenCreature(const PlayerCommand& command)
{
    if (!GetCommandPlayer(command))
        return 0;
    CCreature* creature = LiveCreature(TagOf(command.Param1));
    const uint16_t frightener = TagOf(command.Param2);
    // The frightening creature, when one is named, must be one.
    if (!creature || (frightener != 0 && !LiveCreature(frightener)))
        return 1;
    if (creature->FearedTimer == 0) {
        CFixedVector above = creature->Position;
        above.z += creature->TypeData ? creature->TypeData->EffectHeight : 0;
        CreateEffectIfVisible(kEffectFright, NeutralPlayerId, above, above, 0, nullptr);
    }
    creature->FearedTimer = kFrightTurns;
    creature->FearedSeverity = uint16_t(uint32_t(command.Param3));
    creature->FearedByCreatureId = frightener;
    return 1;
}

// ---- Triggers ------------------------------------------------------------------

int32_t CWorld::CmdFirePlayerEvent(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    player->FireEventTriggers(kEventPlayerCommand, command.Param1, command.Param2);
    return 1;
}

// ---- Alliances, money and mana -------------------------------------------------

int32_t CWorld::CmdOfferAlliance(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CPlayer* other = LivePlayerTag(TagOf(command.Param1));
    if (!other || other->Number >= 8)
        return 1;
    if (command.Param2) {
        player->OfferedAllyTo[other->Number] = 1;
        MessageQueue.AddMessage(kMessageAlliance, other->TagId, 1, player->TagId, 1);
    } else {
        player->OfferedAllyTo[other->Number] = 0;
    }
    return 1;
}

int32_t CWorld::CmdBreakAlliance(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CPlayer* other = LivePlayerTag(TagOf(command.Param1));
    if (!other || other->Number >= 8 || player->Number >= 8)
        return 1;
    player->Ally[other->Number] = 0;
    other->Ally[player->Number] = 0;
    MessageQueue.AddMessage(kMessageAlliance, player->TagId, 5, other->TagId, 1);
    MessageQueue.AddMessage(kMessageAlliance, other->TagId, 4, player->TagId, 1);
    return 1;
}

int32_t CWorld::CmdAcceptAlliance(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    CPlayer* other = LivePlayerTag(TagOf(command.Param1));
    if (!other || other->Number >= 8 || player->Number >= 8)
        return 1;
    // Only an offer the other player made can be accepted: a player cannot
    // make another its ally on its own.
    if (!other->OfferedAllyTo[player->Number])
        return 1;
    player->OfferedAllyTo[other->Number] = 0;
    other->OfferedAllyTo[player->Number] = 0;
    player->Ally[other->Number] = 1;
    other->Ally[player->Number] = 1;
    MessageQueue.AddMessage(kMessageAlliance, player->TagId, 2, other->TagId, 1);
    MessageQueue.AddMessage(kMessageAlliance, other->TagId, 3, player->TagId, 1);
    WalkTagList<CPlayer>(Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* third) {
        if (third == player || third == other || third->TagId == GoodPlayerId || third->TagId == NeutralPlayerId)
            return;
        MessageQueue.AddMessage(kMessageNewAlliance, third->TagId, player->TagId, command.Param1, 1);
    });
    return 1;
}

int32_t CWorld::CmdGiveMoney(const PlayerCommand& command)
{
    CPlayer* giver = GetCommandPlayer(command);
    if (!giver)
        return 0;
    CPlayer* receiver = LivePlayerTag(TagOf(command.Param1));
    // A negative amount would take from the receiver: it does nothing.
    if (!receiver || command.Param2 < 0)
        return 1;
    const int32_t amount = command.Param2 < giver->Money ? command.Param2 : (giver->Money > 0 ? giver->Money : 0);
    // The receiver gets what actually left the giver.
    const int32_t given = giver->AddMoney(-amount, 0, 0, 0);
    uint16_t heartX = 0;
    uint16_t heartY = 0;
    receiver->GetDungeonHeartPosition(&heartX, &heartY);
    receiver->AddMoney(given > 0 ? given : 0, 0, heartX, heartY);
    MessageQueue.AddMessage(kMessageAlliance, giver->TagId, 6, receiver->TagId, 1);
    MessageQueue.AddMessage(kMessageAlliance, receiver->TagId, 7, giver->TagId, 1);
    return 1;
}

int32_t CWorld::CmdGiveMana(const PlayerCommand& command)
{
    CPlayer* giver = GetCommandPlayer(command);
    if (!giver)
        return 0;
    CPlayer* receiver = LivePlayerTag(TagOf(command.Param1));
    if (!receiver || command.Param2 < 0)
        return 1;
    const int32_t amount =
        command.Param2 < giver->CurrentMana ? command.Param2 : (giver->CurrentMana > 0 ? giver->CurrentMana : 0);
    giver->AddMana(-amount);
    receiver->AddMana(amount);
    MessageQueue.AddMessage(kMessageAlliance, giver->TagId, 6, receiver->TagId, 1);
    MessageQueue.AddMessage(kMessageAlliance, receiver->TagId, 7, giver->TagId, 1);
    return 1;
}

int32_t CWorld::CmdRevealPlayerTiles(const PlayerCommand& command)
{
    CPlayer* player = GetCommandPlayer(command);
    if (!player)
        return 0;
    // The reveal marks are this machine's own: only the machine whose local
    // player is the one shown acts.
    if (TagOf(command.Param1) != LocalPlayerId || LocalPlayerId == 0 || !Map.Opened)
        return 1;
    player->RefreshOwnedTiles();
    return 1;
}
