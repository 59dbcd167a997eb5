// The action types of the world scope: the executor of the world's own
// tree and of the invasion parties' trees, and the last fallback of every
// other scope. An action answers nonzero when it counts as run, 0 when it
// did not run (it then stays enabled and is tried again in later turns).
//
// Node parameters are level data. A flag (0-127, 128 the score), timer
// (0-15), party (0-23) or player number (1-7, a player in the game) outside
// its range, a tile off the map, and a missing action point, room or effect
// generator make the action do nothing and answer 1, as if it had run; an
// index out of range also logs one line per node and level.
//
// Packed tiles: types 1, 2, 39, 40 and 41 read the tile of Data2 counted
// from 0; types 22, 32, 46 and 49 count it from 1.
#include "game/world/World.h"

#include "game/loop/GameManager.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/ActionPoint.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/EffectGenerator.h"
#include "game/things/Object.h"
#include "game/things/Trap.h"
#include "game/world/TriggerInternal.h"

using namespace triggerdetail;

namespace {

constexpr int32_t kScoreIndex = 128;
// The effect shown where a trigger changed a tile's terrain.
constexpr int32_t kTerrainChangeEffect = 326;
// A low door keeps orientation 2 whatever stands beside it.
constexpr uint32_t kDoorTypeLow = 0x40;

} // namespace

int32_t CWorld::ExecuteTriggerAction(const TriggerAction& node)
{
    const TriggerParams p(node);
    // The player of a number, or null with one report line.
    auto player = [&](uint8_t number) -> CPlayer* {
        CPlayer* found = FindLivePlayerByNumber(number);
        if (!found)
            ReportTriggerAction(node, kTriggerReportBadIndex, "no player of that number");
        return found;
    };
    switch (node.Type) {
    case 1: {
        CPlayer* owner = player(p.b1);
        const TriggerTile tile = TileOfPacked(p.v, 0);
        MapElement* element = ElementAt(*this, tile.column, tile.row);
        if (!owner || !element)
            return 1;
        CCreature* creature = nullptr;
        if (!CreateTriggerCreature(owner->TagId, p.b0, TileCentreOnFloor(*element, tile.column, tile.row),
                                   &creature) ||
            !creature)
            return 1;
        // Level b2: b2 - 1 level-ups, ending early once the level stops
        // rising (at the highest level).
        for (int32_t i = 1; i < p.b2; ++i) {
            const uint8_t before = creature->Level;
            creature->LevelUp();
            if (creature->Level == before)
                break;
        }
        creature->SetFighter(p.b3 & 1);
        creature->SetDestroysRooms(p.b3 & 1);
        creature->SetDieInstantly((p.b3 >> 2) & 1);
        for (int32_t bit = 3; bit <= 7; ++bit)
            creature->SetFlagsBit(bit, (p.b3 >> bit) & 1);
        if (creature->FlagsByte & 0x80) {
            const int32_t minimum = creature->GetMinimumHealth();
            if (creature->Health > minimum)
                creature->ChangeHealth(minimum - creature->Health, owner->TagId, 1);
            creature->BeginDying();
        }
        return 1;
    }
    case 2:
    case 39:
    case 40: {
        CPlayer* owner = player(p.b1);
        const TriggerTile tile = TileOfPacked(p.v, 0);
        MapElement* element = ElementAt(*this, tile.column, tile.row);
        if (!owner || !element)
            return 1;
        const CFixedVector position = TileCentreOnFloor(*element, tile.column, tile.row);
        // The answers are not looked at: a thing that cannot be made is no
        // reason to try again.
        if (node.Type == 2) {
            CObject* object = nullptr;
            Things.CreateObject(p.b0, owner->TagId, position, &object);
        } else if (node.Type == 39) {
            // The orientation follows the walls either side, as for the
            // level's own doors; a tile off the map counts as blocked.
            auto blocked = [this](int32_t x, int32_t y) {
                return !Map.IsTileOnMap(x, y) || IsTileBlocked(x, y) != 0;
            };
            const DoorTypeData* doorType = GetDoorType(p.b0);
            int32_t orientation = 2;
            if (!(doorType && (doorType->Flags & kDoorTypeLow))) {
                if (blocked(tile.column - 1, tile.row) && blocked(tile.column + 1, tile.row))
                    orientation = 1;
                else if (blocked(tile.column, tile.row - 1) && blocked(tile.column, tile.row + 1))
                    orientation = 0;
            }
            CDoor* door = nullptr;
            Things.CreateDoor(p.b0, owner->TagId, position, orientation, &door);
        } else {
            CTrap* trap = nullptr;
            Things.CreateTrap(p.b0, owner->TagId, position, &trap);
        }
        return 1;
    }
    case 4: {
        // Local: this machine's player's objective; outside the checksum.
        if (CPlayer* local = GetPlayer(LocalPlayerId)) {
            local->ObjectiveTextId = uint16_t(node.Data1);
            local->ObjectiveActionPointId = uint8_t(node.Data2);
        }
        return 1;
    }
    case 5:
    case 25:
        return 1;
    case 6: {
        if (p.b1 < 1 || p.b1 > 5) {
            ReportTriggerAction(node, kTriggerReportBadIndex, "availability kind out of range");
            return 0;
        }
        CPlayer* target = player(p.b0);
        if (!target)
            return 1;
        const int32_t code = p.b3 != 0 ? 3 : 1;
        switch (p.b1) {
        case 1: target->SetRoomAvailability(p.b2, code); break;
        case 2: target->SetCreatureAvailability(p.b2, code); break;
        case 3: target->SetDoorAvailability(p.b2, code); break;
        case 4: target->SetTrapAvailability(p.b2, code); break;
        default: target->SetUmbrexSpellAvailability(p.b2, code); break;
        }
        return 1;
    }
    case 7: {
        // A flag or the score: the operand is v (bit 1 of b1) or the flag
        // named by v's low byte; bit 3 assigns, else bit 4 adds, else it is
        // subtracted. Flags wrap as bytes, the score as a 32-bit value.
        if (p.b0 > kScoreIndex) {
            ReportTriggerAction(node, kTriggerReportBadIndex, "flag index out of range");
            return 1;
        }
        uint32_t operand = uint32_t(p.v);
        if (!(p.b1 & 2)) {
            const uint8_t source = uint8_t(p.v);
            if (source >= kTriggerFlagCount) {
                ReportTriggerAction(node, kTriggerReportBadIndex, "flag index out of range");
                return 1;
            }
            operand = TriggerFlag[source];
        }
        auto apply = [&](uint32_t current) -> uint32_t {
            if (p.b1 & 8)
                return operand;
            if (p.b1 & 16)
                return current + operand;
            return current - operand;
        };
        if (p.b0 == kScoreIndex) {
            LevelScore = int32_t(apply(uint32_t(LevelScore)));
            LevelScoreSet = 1;
            return IsLevelScoreSet();
        }
        TriggerFlag[p.b0] = uint8_t(apply(TriggerFlag[p.b0]));
        return 1;
    }
    case 8:
        if (p.b0 >= kTriggerTimerCount) {
            ReportTriggerAction(node, kTriggerReportBadIndex, "timer index out of range");
            return 1;
        }
        TriggerTimer[p.b0] = int32_t(GetGameTurn());
        return 1;
    case 9:
        // The pending world event runs in real time on each machine and
        // stays outside the checksum.
        if (p.b2 != 0)
            SetPendingWorldEvent(p.b0, p.b1, uint32_t(p.v));
        else
            ClearPendingWorldEvent();
        return 1;
    case 14:
        if (p.b0 >= kInvasionPartyCount) {
            ReportTriggerAction(node, kTriggerReportBadIndex, "party index out of range");
            return 1;
        }
        return StartPartyInvasion(p.b0, uint8_t(p.v), p.b1 == 1 ? 1 : 0);
    case 16: {
        // v is in turns after the post-load conversion; 0 turns: no limit.
        uint16_t turns = 0;
        if (p.b1 != 0) {
            turns = uint16_t(uint32_t(p.v));
            if (turns == 0)
                turns = 65535;
        }
        SetTimedArea(p.b0, turns);
        return 1;
    }
    case 17: {
        CActionPoint* point = FindActionPointById(p.b0);
        if (!point)
            return 1;
        for (int32_t row = point->Y1; row <= point->Y2; ++row) {
            for (int32_t column = point->X1; column <= point->X2; ++column) {
                if (MapElement* element = ElementAt(*this, column, row)) {
                    if (p.b1 == 0)
                        element->MarkChanged();
                    else
                        element->Hide();
                }
            }
        }
        SendAreaChangedMessage(point->X1, point->Y1, point->X2, point->Y2);
        return 1;
    }
    case 18: {
        CPlayer* first = player(p.b0);
        CPlayer* second = player(p.b1);
        if (!first || !second)
            return 1;
        const uint8_t allied = p.b2 == 0 ? 1 : 0;
        // Live players are numbered 1 to 7, inside the 8 alliance bytes.
        first->Ally[second->Number] = allied;
        second->Ally[first->Number] = allied;
        return 1;
    }
    case 22: {
        const TriggerTile tile = TileOfPacked(p.v, 1);
        ChangeTerrainForTrigger(node, tile.column, tile.row, p.b0, p.b1);
        return 1;
    }
    case 23:
        LevelTimeLimit = p.v;
        return 1;
    case 32: {
        const TriggerTile tile = TileOfPacked(p.v, 1);
        if (MapElement* element = ElementAt(*this, tile.column, tile.row))
            if (CRoom* room = RoomOf(*element))
                room->SetActivated(1);
        return 1;
    }
    case 41: {
        const TriggerTile tile = TileOfPacked(p.v, 0);
        if (MapElement* element = ElementAt(*this, tile.column, tile.row))
            CreateEffectAt(int32_t(uint16_t(node.Data1)), LocalPlayerId,
                           TileCentreOnFloor(*element, tile.column, tile.row), 0, nullptr);
        return 1;
    }
    case 44:
    case 45:
    case 51: {
        const uint8_t bit = node.Type == 44 ? kLevelOptionAnger : node.Type == 45 ? kLevelOptionAllMessages
                                                                                  : kLevelOptionBit2;
        if (p.b0 == 1)
            LevelOptionByte = uint8_t(LevelOptionByte | bit);
        else
            LevelOptionByte = uint8_t(LevelOptionByte & ~bit);
        return 1;
    }
    case 46: {
        if (p.b0 == 0) {
            SetSpecialInfoPlayerId(0);
            return 1;
        }
        const TriggerTile tile = TileOfPacked(p.v, 1);
        if (MapElement* element = ElementAt(*this, tile.column, tile.row))
            SetSpecialInfoPlayerId(element->GetOwnerTag());
        return 1;
    }
    case 47:
        SetSpecialInfoNextRoomTypeId(p.b0);
        return 1;
    case 48:
        if (CEffectGenerator* generator = FindEffectGeneratorById(p.b0))
            generator->Active = p.b1 == 1 ? 1 : 0;
        return 1;
    case 49: {
        CPlayer* owner = player(p.b1);
        const TriggerTile tile = TileOfPacked(p.v, 1);
        MapElement* element = ElementAt(*this, tile.column, tile.row);
        if (!owner || !element)
            return 1;
        CRoom* room = RoomOf(*element);
        if (room && room->Owner != owner->TagId)
            room->ChangeOwner(owner->TagId);
        return 1;
    }
    default:
        ReportTriggerAction(node, kTriggerReportUnhandled, nullptr);
        return 0;
    }
}

void CWorld::ChangeTerrainForTrigger(const TriggerAction& node, int32_t column, int32_t row, uint8_t terrain,
                                     uint8_t playerNumber)
{
    // 1. A tile off the map, one that already has the terrain, or a terrain
    // the level does not define: nothing.
    MapElement* element = ElementAt(*this, column, row);
    if (!element || element->TerrainType == terrain || !HasTerrainType(terrain))
        return;
    CPlayer* player = FindLivePlayerByNumber(playerNumber);
    if (!player) {
        ReportTriggerAction(node, kTriggerReportBadIndex, "no player of that number");
        return;
    }
    const uint16_t playerTag = player->TagId;
    // A room tile is sold first (without refund) by its owner, the rooms
    // around it bracketing the change.
    auto sellRoomTile = [&]() {
        if (element->GetRoomTag() == 0)
            return;
        Rooms.FindRoomsAroundArea(column, row, column, row);
        if (CPlayer* owner = element->GetOwner())
            owner->SellRoomTile(column, row, 0);
        Rooms.UpdateRoomsInArea(column, row, column, row);
    };
    const TerrainDefinition* definition = GetTerrainType(terrain);
    if (definition && (definition->Flags & kTerrainRoomFloor)) {
        // 2. A room's floor: the room type built on it (0 when none) is
        // built for the player, on water or lava when the type asks for it.
        const uint8_t roomType = FindRoomTypeIdByKey(terrain);
        sellRoomTile();
        const RoomDefinition* room = roomType != 0 ? GetRoomType(roomType) : nullptr;
        const uint32_t flags = room ? room->Flags : 0;
        if ((flags & 3) == 3)
            Map.ChangeTerrain(column, row, WaterTerrainTypeId, NeutralPlayerId, 1, 1);
        if (flags & 1)
            Map.ChangeTerrain(column, row, WaterTerrainTypeId, NeutralPlayerId, 1, 1);
        else if (flags & 2)
            Map.ChangeTerrain(column, row, LavaTerrainTypeId, NeutralPlayerId, 1, 1);
        else
            Map.ChangeTerrain(column, row, terrain, playerTag, 1, 1);
        Rooms.FindRoomsOfTypeInArea(roomType, playerTag, column, row, column, row);
        player->BuildRoomTile(column, row, roomType, GetGameTurn(), 1, 1, 8);
        Rooms.UpdateRoomsOfTypeInArea(roomType, playerTag, column, row, column, row);
    } else {
        // 3. Any other terrain.
        sellRoomTile();
        Map.ChangeTerrain(column, row, terrain, playerTag, 1, 1);
    }
    // 4. The change is shown at the tile's centre, on the ground.
    CreateEffectAt(kTerrainChangeEffect, playerTag, TileCentre(column, row, 0), 0, nullptr);
}
