// What a creature reveals of the map, whether an enemy sees it sneaking, its
// names and information texts, its change of owner, its lair, and the small
// navigation and placement queries of the job, fight and player code.
//
// Positions in world units (4096 a tile); distances squared in 1/4096 world
// units squared; angles in 2048ths of a turn; game turns are values of the
// world's game turn. Squares and products that can pass 32 bits are taken
// in 64 bits.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/nav/CreatureNavigation.h"
#include "game/nav/NavigationMover.h"
#include "game/nav/NavigationSystem.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/things/ThingMapAccess.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/GameSettings.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/StringTable.h"
#include "library/TextSystem.h"
#include "sound/SoundSystem.h"

namespace {

constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateTortureConverted = 135;
constexpr uint8_t kTypeIdWorker = 1;
constexpr uint8_t kTypeIdNamedByLevel = 29;
constexpr uint8_t kObjectTypeLevelDial = 130;
constexpr int32_t kLevelDialMostRises = 29;
constexpr int32_t kLairAngleRange = 2048;
constexpr int32_t kLairMadeSample = 241;         // of the lair object's own bank
// The lair room type, and its creation effect: room type effect 6, one of
// the definition's three further effect ids (effect 7 is its destroyed
// effect, shown by the lair object).
constexpr uint8_t kLairRoomType = 2;
constexpr int32_t kLairCreationEffectSlot = 5;
constexpr int32_t kNameLength = 32;                 // characters with the terminator
constexpr int32_t kBloodGroupNameRow = 500;         // names table: the blood groups follow the names
constexpr int32_t kLanguageLocalizedNames = 17;
constexpr int32_t kGameModeSingleLevel = 1;
constexpr int32_t kGameModePetDungeon = 4;
constexpr uint32_t kPlayerFlagHealthOff = 1u << 6;
constexpr uint32_t kPlayerFlagHealthOn = 1u << 22;

CThing* LiveThing(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type >= 0 && thing->Type < kThingKindCount ? thing : nullptr;
}

CPlayer* LivePlayer(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    return TagCast<CPlayer>(ThingTagTable[tag]);
}

// The navigation shape byte of a tile (8, never passable, off the map).
uint8_t Shape(int32_t column, int32_t row)
{
    return thingmap::TileShape(column, row);
}

// The eight neighbours in the order north, north-east, east, ..., north-west
// (sector / 2 of an angle), as tile offsets.
constexpr int32_t kNeighbourDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int32_t kNeighbourDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Which of the eight neighbours are open from the creature's tile: a side
// by the passability of its shape byte from the own tile's, a corner only
// when it and both sides beside it are open.
void OpenNeighbours(int32_t column, int32_t row, bool open[8])
{
    const uint8_t own = Shape(column, row);
    for (int32_t i = 0; i < 8; i += 2)
        open[i] = IsNavigationCellPassable(own, Shape(column + kNeighbourDx[i], row + kNeighbourDy[i])) != 0;
    for (int32_t i = 1; i < 8; i += 2) {
        const bool corner =
            IsNavigationCellPassable(own, Shape(column + kNeighbourDx[i], row + kNeighbourDy[i])) != 0;
        open[i] = corner && open[i - 1] && open[(i + 1) & 7];
    }
}

int32_t SettingsGameMode()
{
    return GetSettings().Game.GameMode;
}

// The level text of creature type 29's personal name, by level number.
uint32_t LevelNameTextId(int32_t level)
{
    switch (level) {
    case 1: return 2866;
    case 2: return 2867;
    case 3: return 2868;
    case 4: return 2869;
    case 5: return 2870;
    case 6:
    case 7: return 2871;
    case 8: return 2872;
    case 9: return 2873;
    case 10: return 2874;
    case 11: return 2875;
    case 15: return 2876;
    case 17: return 2877;
    case 18:
    case 19: return 2878;
    case 20: return 2879;
    default: return 3079;
    }
}

void Empty(char16_t* buffer)
{
    if (buffer)
        buffer[0] = 0;
}

} // namespace

// --- Sight and sneaking ---

void CCreature::RevealMapAround()
{
    if (PrisonOwner != 0 || IsDying())
        return;
    CWorld* world = GetCurrentWorld();
    CMap* map = world ? thingmap::OpenMap() : nullptr;
    if (!world || !map)
        return;
    const uint16_t local = world->GetLocalPlayerId();
    const bool ownLocal = PlayerId != 0 && PlayerId == local;
    // The type is looked up by id: the level load reveals around the local
    // player's creatures while a saved game is read, when a creature's
    // cached type pointer may still name the type table that was replaced.
    const CreatureTypeData* type = world->GetCreatureType(TypeId);
    int32_t radius = 0;
    if (ownLocal) {
        const uint32_t sight = type ? uint32_t(type->SightDistance) : 0;
        radius = int32_t(std::clamp<uint32_t>(sight, 2, 7));
    } else if (RevealCounter != 0) {
        // The counter is saved, so it counts down on every machine; only
        // the reveal itself belongs to the local player's machine.
        --RevealCounter;
        if (RevealPlayerId == local)
            radius = 1;
    }
    const int32_t column = Position.x >> 12;
    const int32_t row = Position.y >> 12;
    CDoor* door = nullptr;
    if (map->FindDoorOnTile(column, row, &door) && door && !door->DoorOpen)
        return;
    if (radius <= 0)
        return;
    const int32_t width = int32_t(map->Width);
    const int32_t height = int32_t(map->Height);
    const int32_t x0 = std::max(column - radius, 0);
    const int32_t x1 = std::min(column + radius, width - 1);
    const int32_t y0 = std::max(row - radius, 0);
    const int32_t y1 = std::min(row + radius, height - 1);
    // The sight window is prepared only when a tile of the square is still
    // hidden: the window changes nothing but the reveal flags.
    bool hidden = false;
    for (int32_t y = y0; y <= y1 && !hidden; ++y)
        for (int32_t x = x0; x <= x1 && !hidden; ++x)
            hidden = !map->GetMapElement(uint32_t(x), uint32_t(y))->IsRevealed();
    if (hidden) {
        map->BeginAreaScan(column, row);
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                MapElement* element = map->GetMapElement(uint32_t(x), uint32_t(y));
                if (!element->IsRevealed() && map->IsInSight(x - column, y - row))
                    element->SetRevealed();
            }
        }
    }
    if (!ownLocal || !type)
        return;
    const int64_t s = type->RevealRadius;
    if (s <= 0)
        return;
    const int64_t limit = s * s / 4096;
    const int32_t reach = int32_t(s / 4096);
    for (int32_t y = std::max(row - reach - 1, 0); y <= std::min(row + reach + 2, height - 1); ++y) {
        for (int32_t x = std::max(column - reach - 1, 0); x <= std::min(column + reach + 2, width - 1); ++x) {
            const int64_t dx = int64_t(x) * 4096 + 2048 - Position.x;
            const int64_t dy = int64_t(y) * 4096 + 2048 - Position.y;
            if ((dx * dx + dy * dy) / 4096 < limit) {
                MapElement* element = map->GetMapElement(uint32_t(x), uint32_t(y));
                if (!element->IsSeen())
                    element->SetSeen();
            }
        }
    }
}

void CCreature::CheckSneakDetection(int32_t column, int32_t row)
{
    CWorld* world = GetCurrentWorld();
    if (SneakingAs != 0 || !world) {
        SneakingAs = 0;
        return;
    }
    // The tile comes from a command: one off the map reads nothing.
    const MapElement* element = column >= 0 && row >= 0 ? world->GetMapElement(column, row) : nullptr;
    if (!element || column >= int32_t(world->GetMapWidth()) || row >= int32_t(world->GetMapHeight())) {
        SneakingAs = 0;
        return;
    }
    const uint16_t tileOwner = element->GetOwnerTag();
    if (tileOwner == PlayerId || tileOwner == NeutralPlayerId || LivePlayer(tileOwner) == nullptr) {
        SneakingAs = 0;
        return;
    }
    int64_t factor = 100;
    if (Flags & kCreatureCreeping)
        factor = TypeData ? GetLevelScaled(TypeData->Property125, kLevelTableProperty125, Level) : 100;
    bool seen = false;
    WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* player) {
        if (seen)
            return;
        WalkTagList<CThing>(player->ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
            if (seen || thing == this)
                return;
            const CCreature* watcher = static_cast<const CCreature*>(thing);
            uint16_t side = watcher->PlayerId;
            if (watcher->TurncoatTimer != 0 && watcher->TurncoatPlayer != 0)
                side = watcher->TurncoatPlayer;
            CPlayer* sidePlayer = LivePlayer(side);
            if (side != tileOwner && !(sidePlayer && sidePlayer->IsAlliedWith(tileOwner)))
                return;
            const int64_t dx = int64_t(watcher->Position.x) - Position.x;
            const int64_t dy = int64_t(watcher->Position.y) - Position.y;
            int64_t d = (dx * dx + dy * dy) / 4096;
            if (Flags & kCreatureCreeping)
                d = d * factor / 100;
            const int64_t sight = watcher->TypeData ? watcher->TypeData->SightDistance : 0;
            if (d < sight * sight * 4096 && thingmap::IsLineClear(watcher->Position, Position))
                seen = true;
        });
    });
    SneakingAs = seen ? 0 : tileOwner;
}

// --- Names and texts ---

void CCreature::GetPersonalName(char16_t* out, int32_t length) const
{
    if (!out || length <= 0)
        return;
    out[0] = 0;
    const int32_t limit = std::min(length, kNameLength);
    if (TypeId == kTypeIdNamedByLevel) {
        const uint32_t row =
            SettingsGameMode() == kGameModeSingleLevel ? LevelNameTextId(GetSettings().Player.LevelNumber) : 3079;
        if (const char* text = GetText(row))
            TextToWide(text, out, size_t(limit));
        out[limit - 1] = 0;
        return;
    }
    if (NameIndex >= kCreatureNameCount)
        return;
    if (GetSettings().Player.Language == kLanguageLocalizedNames) {
        int32_t i = 0;
        for (; i < limit - 1 && LocalizedCreatureNames[NameIndex][i] != 0; ++i)
            out[i] = LocalizedCreatureNames[NameIndex][i];
        out[i] = 0;
        return;
    }
    if (const char* text = GetAuxText(NameIndex))
        TextToWide(text, out, size_t(limit));
    out[limit - 1] = 0;
}

namespace {

// GetName (info 0) and GetInfoText (info 1) of a creature.
char16_t* FormatCreatureText(CCreature& c, char16_t* buffer, int32_t info)
{
    Empty(buffer);
    const QvStringTable* table = GetTextTable();
    CWorld* world = GetCurrentWorld();
    if (!buffer || !table)
        return buffer;
    char16_t name[kNameLength];
    c.GetPersonalName(name, kNameLength);
    const char* typeName = c.TypeData ? GetText(c.TypeData->NameTextId) : nullptr;
    const QvUniStringVTag n(28, name);
    const QvMBStringVTag t(29, typeName ? typeName : "");
    const uint16_t local = world ? world->GetLocalPlayerId() : 0;
    const uint32_t typeFlags = c.TypeData ? c.TypeData->TypeFlags : 0;
    if (c.PlayerId == GoodPlayerId && c.PlayerId != 0) {
        QvStringTable::FormatWide(table, buffer, kThingTextLength, 2412, &n, &t);
    } else if (c.PlayerId == NeutralPlayerId && c.PlayerId != 0) {
        QvStringTable::FormatWide(table, buffer, kThingTextLength, 2415, &t);
    } else if (c.PlayerId != 0 && c.PlayerId == local && (typeFlags & kCreatureTypeOneShotReaper)) {
        QvStringTable::FormatWide(table, buffer, kThingTextLength, 2793, &t);
    } else if (c.PlayerId != 0 && c.PlayerId == local) {
        if (!info) {
            const uint32_t activityRow = c.State.GetStateTextId() ? uint32_t(c.State.GetStateTextId()) : 2599u;
            const char* activity = GetText(activityRow);
            const QvMBStringVTag a(30, activity ? activity : "");
            const int64_t work = (int64_t(c.WorkModifier) + c.WorkEnhancement) * 100 / 4096 + 1;
            const QvIntegerVTag w(73, int32_t(work));
            const int32_t anger = c.State.Anger.State;
            const char* mood = GetText(anger >= 2 ? 2344 : anger == 1 ? 2342 : 2340);
            const QvMBStringVTag m(32, mood ? mood : "");
            QvStringTable::FormatWide(table, buffer, kThingTextLength, 2841, &t, &n, &a, &w, &m);
        } else {
            const char* blood = GetAuxText(uint32_t(kBloodGroupNameRow + c.BloodGroupIndex));
            const QvMBStringVTag b(33, blood ? blood : "");
            const int32_t wage = c.TypeData ? GetLevelScaled(c.TypeData->Pay, kLevelTablePay, c.Level) : 0;
            const QvIntegerVTag p(34, wage);
            const QvIntegerVTag g(35, c.GoldHeld);
            QvStringTable::FormatWide(table, buffer, kThingTextLength, 2409, &n, &t, &b, &p, &g);
        }
    }
    buffer[kThingTextLength - 1] = 0;
    return buffer;
}

} // namespace

char16_t* CCreature::GetName(char16_t* buffer)
{
    return FormatCreatureText(*this, buffer, 0);
}

char16_t* CCreature::GetInfoText(char16_t* buffer)
{
    return FormatCreatureText(*this, buffer, 1);
}

int32_t CCreature::ShouldShowHealth()
{
    CWorld* world = GetCurrentWorld();
    if (!IsDrawn() || !world)
        return 0;
    const uint16_t local = world->GetLocalPlayerId();
    const CPlayer* localPlayer = LivePlayer(local);
    if (localPlayer && (localPlayer->PlayerFlags & kPlayerFlagHealthOff) &&
        !(localPlayer->PlayerFlags & kPlayerFlagHealthOn) && SettingsGameMode() != kGameModePetDungeon)
        return 0;
    const uint32_t typeFlags = TypeData ? TypeData->TypeFlags : 0;
    if (PlayerId == local && (typeFlags & kCreatureTypeOneShotReaper))
        return 0;
    if (State.CurrentState == 193 || State.CurrentState == 272 || (Flags & kCreatureInHand))
        return 0;
    // While the local player possesses a creature only the engine's current
    // view thing shows its health.
    if (localPlayer && localPlayer->CreaturePossessed != 0)
        return IsEngineViewThing() ? 1 : 0;
    if (IsDying() || PlayerId != local || State.GetGroup() == kStateGroupFighting)
        return 1;
    const int32_t anger = State.Anger.State;
    if (anger == 1 || anger == 2)
        return 1;
    if (Health >= GetMinimumHealth() && int64_t(world->GetGameTurn()) >= std::max(ShowHealthUntil, HighlightStamp) && CountDownStartTick == 0)
        return CPhysicalThing::ShouldShowHealth();
    return 1;
}

int32_t CCreature::IsBlinkPhase() const
{
    const int32_t perSecond = std::max(GetTurnsPerSecond(), 1);
    const CWorld* world = GetCurrentWorld();
    const uint32_t turn = world ? world->GetGameTurn() : 0;
    return int32_t(turn % uint32_t(perSecond)) >= perSecond / 2 ? 1 : 0;
}

int32_t CCreature::GetObjectiveIndex() const
{
    CWorld* world = GetCurrentWorld();
    if (!world)
        return 255;
    for (int32_t i = 0; i < kLevelObjectiveCount; ++i) {
        if (world->LevelObjectives[i].Objective == TagId)
            return i;
    }
    return 255;
}

// --- Change of owner ---

namespace {

// A creature that changes owner (a neutral creature claimed, a rebel gone
// over to the heroes, a tortured creature converted) would join the head
// of its new player's list, but a saved game rebuilds every player's list
// in the order of the manager's creature list, which the change of owner
// leaves alone. Putting the creature where that order has it keeps a
// reloaded game the same as the one that was saved: after the nearest
// creature of the same player that comes before it in the manager's list,
// else at the head.
void PlaceInOwnersListByManagerOrder(CCreature& creature, ThingManager& things)
{
    CPlayer* owner = creature.GetOwner();
    if (!owner)
        return;
    CThing* before = nullptr;
    bool found = false;
    WalkTagList<CThing>(things.ThingsList[kThingCreature], &CThing::TypeNode, [&](CThing* thing) {
        if (found)
            return;
        if (thing == &creature)
            found = true;
        else if (thing->PlayerId == creature.PlayerId)
            before = thing;
    });
    uint16_t& head = owner->ThingsOwnedList[kThingCreature];
    ++PlayerCreatureListEdits;
    RemoveFromTagList<CThing>(head, &creature, &CThing::PlayerNode);
    if (!before || !found) {
        InsertTagListHead<CThing>(head, &creature, &CThing::PlayerNode);
        return;
    }
    TagLink& own = creature.PlayerNode;
    own.Previous = before->TagId;
    own.Next = before->PlayerNode.Next;
    if (own.Next != 0)
        if (CThing* next = TagCast<CThing>(ThingTagTable[own.Next]))
            next->PlayerNode.Previous = creature.TagId;
    before->PlayerNode.Next = creature.TagId;
}

} // namespace

void CCreature::SetOwner(uint16_t playerTag)
{
    if (playerTag == PlayerId)
        return;
    // The new owner comes from a command or a saved link: only a live
    // player counts.
    if (playerTag == 0 || LivePlayer(playerTag) == nullptr)
        return;
    const uint16_t oldTag = PlayerId;
    CPlayer* oldPlayer = GetOwner();
    ThingManager* manager = GetThingManager();

    // 1.
    if (CState::GetGroup(State.CurrentState) == kStateGroupTortured)
        SetState(kStateTortureConverted);
    // 2.
    if (CThing* lair = LiveThing(LairId); lair && lair->Type == kThingObject && manager)
        manager->DestroyThing(lair);
    LairId = 0;
    CasinoBigWinnerGameTickRemaining = 0;
    if (TypeId == kTypeIdWorker && oldPlayer)
        oldPlayer->RemoveImpUpkeep();
    // 3.
    auto makeToolReplacement = [&](bool raise) {
        if (!manager)
            return;
        CCreature* replacement = nullptr;
        const CFixedVector centre{CreatedAtMapX * 4096 + 2048, CreatedAtMapY * 4096 + 2048, 0};
        if (!manager->NewCreature(TypeId, GoodPlayerId, centre, &replacement) || !replacement || !raise)
            return;
        replacement->SetIsTool(1);
        WalkTagList<CThing>(manager->ThingsList[kThingObject], &CThing::TypeNode, [&](CThing* thing) {
            const CObject* object = TagCast<const CObject>(thing);
            if (!object || object->TypeId != kObjectTypeLevelDial)
                return;
            const int32_t count = std::min<int32_t>(object->KindData[0], kLevelDialMostRises);
            for (int32_t i = 0; i < count; ++i)
                replacement->LevelUp();
        });
    };
    if (oldTag != 0 && oldTag == NeutralPlayerId) {
        FireTriggerEvent(10);
    } else if (oldTag != 0 && oldTag == GoodPlayerId) {
        GoodAttackPlayerId = GoodPlayerId;
        PartyId = kNoParty;
        GoodJob = 0;
        GoodJobData = 0;
        if (Flags2 & kCreatureIsTool)
            makeToolReplacement(false);
    }
    // 4.
    SetPlayer(playerTag);
    Instance.Clear();
    Flags2 |= kCreatureHasBeenConverted;
    SetState(kStateIdle);
    if (CRoom* room = GetRoom())
        room->RemoveCreature(this);
    RoomId = 0;
    // 5.
    CPlayer* newPlayer = GetOwner();
    if (newPlayer) {
        if (TypeId == kTypeIdWorker)
            newPlayer->AddImpUpkeep();
        if (newPlayer->HasCreatureTypeArrived(TypeId) == 0)
            newPlayer->SetCreatureTypeArrived(TypeId);
        if (TypeId != kTypeIdWorker && !(newPlayer->PlayerFlags & CPlayer::kPlayerFlagPayDayTimer))
            newPlayer->StartPayDayTimer();
    }
    // 6.
    if (Flags2 & kCreatureIsTool) {
        makeToolReplacement(true);
        SetIsTool(0);
    }
    // Last, as the neutral claim always placed it once the change was made.
    if (manager)
        PlaceInOwnersListByManagerOrder(*this, *manager);
}

// --- Lair ---

int32_t CCreature::MakeLair(const CFixedVector& position, CObject** out)
{
    ThingManager* manager = GetThingManager();
    CWorld* world = GetCurrentWorld();
    if (out)
        *out = nullptr;
    if (!manager || !world || !TypeData)
        return 0;
    CObject* lair = nullptr;
    if (!manager->CreateObject(TypeData->LairKind, PlayerId, position, &lair) || !lair)
        return 0;
    lair->Angle = uint16_t(Random(kLairAngleRange, &world->GameSeed, "CreatureSight", __LINE__));
    // The lair object's first two kind bytes hold its creature's tag.
    lair->KindData[0] = uint8_t(TagId);
    lair->KindData[1] = uint8_t(TagId >> 8);
    // The lair room type's creation effect at the new lair, facing its way;
    // once made, the lair sounds its own sample 241.
    const RoomDefinition* lairType = world->GetRoomType(kLairRoomType);
    const uint16_t effect = lairType ? lairType->EffectIds[kLairCreationEffectSlot] : 0;
    CEffect* made = nullptr;
    if (effect != 0 && world->CreateEffectAt(effect, PlayerId, lair->Position, int16_t(lair->Angle), &made)) {
        if (CSoundSystemInterface* sound = GetSoundSystem(); sound && lair->TypeData) {
            const int32_t at[3] = {lair->Position.x, lair->Position.y, lair->Position.z};
            lair->SoundHandle = sound->PlaySoundAt(lair->SoundHandle, lair->TypeData->SoundBank, kLairMadeSample, at);
        }
    }
    LairId = lair->TagId;
    if (out)
        *out = lair;
    return 1;
}

// --- Navigation and placement ---

int32_t CCreature::CanReachTile(int32_t column, int32_t row, int32_t flags) const
{
    CWorld* world = GetCurrentWorld();
    CMap* map = thingmap::OpenMap();
    if (!world || !map || !map->Navigation || !map->Navigation->IsOpened() || column < 0 || row < 0 ||
        column >= int32_t(world->GetMapWidth()) || row >= int32_t(world->GetMapHeight()))
        return 0;
    // The mover settings of the creature; the argument's bits 0 and 1 add
    // ignoring doors and locked regions.
    SetNavigationMoverFromCreature(*this);
    if (flags & 1)
        g_NavigationMover.IgnoringDoors = 1;
    if (flags & 2)
        g_NavigationMover.IgnoringLockedRegion = 1;
    const uint32_t typeFlags = TypeData ? TypeData->TypeFlags : 0;
    if (typeFlags & kCreatureTypeFlies)
        g_NavigationMover.MayEnterClass1 = g_NavigationMover.MayEnterClass3 = 1;
    NavigationSystemMap& mesh = map->Navigation->GetMap();
    // Triangles are found by points in 1/256 tile: the tiles' centres.
    const int32_t from = mesh.FindTriangleAt(((Position.x >> 4) & ~255) | 128, ((Position.y >> 4) & ~255) | 128);
    const int32_t to = mesh.FindTriangleAt(column * 256 + 128, row * 256 + 128);
    if (from < 0 || to < 0)
        return 0;
    return mesh.AreTrianglesInSameRegion(from, to) ? 1 : 0;
}

int32_t CCreature::PickOpenDirection(int32_t keep)
{
    CWorld* world = GetCurrentWorld();
    const int32_t column = Position.x >> 12;
    const int32_t row = Position.y >> 12;
    bool open[8];
    OpenNeighbours(column, row, open);
    if (!world || (!open[0] && !open[2] && !open[4] && !open[6]))
        return Angle;
    int32_t angle = 0;
    for (;;) {
        angle = int32_t(Random(2048, &world->GameSeed, "CreatureSight", __LINE__));
        const int32_t sector = ((angle + 32) & 2047) / 128;
        if ((sector & 1) == 0 && open[sector / 2])
            break;
    }
    if (keep)
        return angle;
    const int32_t offset = TypeData ? TypeData->DirectionOffset : 0;
    return int32_t((int64_t(angle) - int64_t(offset) * 256) & 2047);
}

void CCreature::GetPositionAwayFromWalls(CFixedVector& out)
{
    out = Position;
    const int32_t column = Position.x >> 12;
    const int32_t row = Position.y >> 12;
    bool open[8];
    OpenNeighbours(column, row, open);
    const int32_t e = (TypeData ? TypeData->Width : 0) / 2 + 128;
    const int32_t left = column * 4096;
    const int32_t top = row * 4096;
    const int32_t fx = Position.x - left;   // 0..4095 inside the tile
    const int32_t fy = Position.y - top;
    const bool nearWest = fx < e;
    const bool nearEast = fx > 4096 - e;
    const bool nearNorth = fy < e;
    const bool nearSouth = fy > 4096 - e;
    // Sides: 0 north, 2 east, 4 south, 6 west; corners between them.
    if (nearNorth && !open[0])
        out.y = top + e;
    if (nearSouth && !open[4])
        out.y = top + 4096 - e;
    if (nearWest && !open[6])
        out.x = left + e;
    if (nearEast && !open[2])
        out.x = left + 4096 - e;
    const struct {
        bool near1, near2;
        int32_t index;
        int32_t x, y;
    } corners[4] = {{nearNorth, nearEast, 1, left + 4096 - e, top + e},
                    {nearSouth, nearEast, 3, left + 4096 - e, top + 4096 - e},
                    {nearSouth, nearWest, 5, left + e, top + 4096 - e},
                    {nearNorth, nearWest, 7, left + e, top + e}};
    for (const auto& corner : corners) {
        if (corner.near1 && corner.near2 && !open[corner.index]) {
            out.x = corner.x;
            out.y = corner.y;
        }
    }
}
