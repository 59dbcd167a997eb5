// The workshop (room type 10): creatures manufacture doors and traps at its
// machines (object types 15, 16 and 46); a finished order becomes a crate
// stored three to a usable floor tile until a worker carries it to its
// blueprint. The room shows steam, smoke and lava effects on four timers.
//
// Per-type data: the four effect counters (turns, 32-bit each): steam,
// smoke, lava bubbling, lava spill. Positions in world units (4096 a tile);
// angles in 2048ths of a turn.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/EngineInterface.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/GameSettings.h"
#include "library/IntMath.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/SineTable.h"
#include "sound/SoundSystem.h"

namespace {

// Byte offsets into the room's per-type data, passed to GetData32 and SetData32. Each counter
// takes four bytes, so the offsets must stay four apart or one timer would overwrite part of the
// next.
constexpr int32_t kDataSteam = 0;
constexpr int32_t kDataSmoke = 4;
constexpr int32_t kDataLavaBubbling = 8;
constexpr int32_t kDataLavaSpill = 12;

constexpr uint8_t kRoomWorkshop = 10;
constexpr uint8_t kMachineAnvil = 15;
constexpr uint8_t kMachineForge = 16;
constexpr uint8_t kMachinePress = 46;
constexpr uint8_t kCornerObject = 80;
constexpr int32_t kStateCheer = 68;
constexpr int32_t kStateWorkshopChanged = 70;
constexpr int32_t kMeshPointSpill = 10002;
constexpr int32_t kSampleSteam = 745;
constexpr int32_t kSampleSmoke = 744;
constexpr int32_t kSampleCrateMade = 271;
constexpr int32_t kMessageCrateMade = 26;
constexpr int32_t kMessageNoRoom = 41;
constexpr int32_t kMessageRoomsFull = 42;
constexpr int32_t kMessageRoomUnreachable = 43;
constexpr int32_t kMessageNotFunctional = 44;
constexpr int32_t kMoveIgnoreLocked = 2;
constexpr int32_t kAvailable = 3;
constexpr int32_t kPetDungeonMode = 4;
constexpr int32_t kVarPetCrateScore = 231;
constexpr int32_t kEffectHeight = 4096;
constexpr int32_t kCrateEffectHeight = 6144;
constexpr int32_t kSmokeReach = 1792;
constexpr int32_t kCornerReach = 2090;
// The way byte of a manufacturing creature's state data.
constexpr int32_t kDataWorkshopWay = 18;
// The spot is compared in FindManufactureSpot with a machine's Position, and both coordinates must
// be exactly equal for the machine to count as held.
constexpr int32_t kDataSpotX = StateData::kJobFieldsStart;
constexpr int32_t kDataSpotY = StateData::kJobFieldsStart + 4;
// The crate places on a tile: right, left and on top (render offsets, which
// the engine reads from the crate's place in the list).
constexpr int32_t kCratesPerTile = 3;

CWorld* WorkshopWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// Draws from the world's own seed, passed by address, so the number and order of draws are part of
// the game's course. Adding, dropping or reordering a call changes what later draws give. Without
// a world the answer is 0 and no seed is touched.
uint32_t Draw(uint32_t range, int line)
{
    CWorld* world = WorkshopWorld();
    return world ? Random(range, &world->GameSeed, "Workshop", line) : 0;
}

// Falls back to a default-constructed block while the real one is absent, so callers can read a
// variable without a null check.
const GlobalVariables& Globals()
{
    static const GlobalVariables kNone{};
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? *globals : kNone;
}

// Callers may pass a column or row just outside the map, as the neighbour search in
// FindManufactureSpot does at the border. A column of -1 becomes 4294967295 through the cast and
// is tested as a column far beyond the right edge. Callers must expect null.
MapElement* TileAt(int32_t column, int32_t row)
{
    if (!OpenMap || !OpenMap->Opened || !OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)))
        return nullptr;
    return OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
}

CFixedVector TileCentre(int32_t column, int32_t row, int32_t z = 0)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, z};
}

bool IsMachine(uint8_t type)
{
    return type == kMachineAnvil || type == kMachineForge || type == kMachinePress;
}

// Furniture hangs on its own list, apart from the crates on ObjectList, so a walk here meets no
// crate through that list and counting crates does not count machines.
template <class Visit>
void ForEachAutoPlaced(const CRoom& room, Visit&& visit)
{
    WalkTagList<CObject>(room.ThingList, &CObject::AutoPlacedObjectNode, visit);
}

// Copies the tags before the caller acts, because releasing a crate unlinks it from the very list
// being walked. The copies may go stale while the caller loops, so each is resolved again through
// LiveOfTag.
std::vector<uint16_t> CrateTags(const CRoom& room)
{
    std::vector<uint16_t> tags;
    WalkTagList<CObject>(room.ObjectList, &CObject::RoomNode, [&](CObject* object) { tags.push_back(object->TagId); });
    return tags;
}

std::vector<uint16_t> CreatureTags(const CRoom& room)
{
    std::vector<uint16_t> tags;
    WalkTagList<CCreature>(room.CreatureList, &CCreature::RoomNode,
                           [&](CCreature* creature) { tags.push_back(creature->TagId); });
    return tags;
}

// Tag 0 means no thing. The alive check comes before the table is read, since a thing can vanish
// between the moment its tag was copied and its turn in the loop.
template <class T>
T* LiveOfTag(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    return TagCast<T>(ThingTagTable[tag]);
}

uint16_t StorageSizeOf(const CObject* object)
{
    return object && object->TypeData ? object->TypeData->StorageSize : 0;
}

// Works from copied tags, as a state change may take a creature out of the room's list. With
// cancelAction the running instance is cancelled first, so the new state is set after it and not
// undone by the cancelling.
void SetCreaturesState(const CRoom& room, int32_t state, bool cancelAction)
{
    for (uint16_t tag : CreatureTags(room))
        if (CCreature* creature = LiveOfTag<CCreature>(tag)) {
            if (cancelAction)
                creature->CancelInstance();
            creature->SetState(state);
        }
}

// The handle is both input and output: the sound last played through it goes in and the new one
// comes back. With no sound system or with bank 0 nothing plays and the handle keeps its value.
void PlayAt(SoundBankHandle bank, int32_t sample, const CFixedVector& point, uint32_t* handle)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || bank == 0)
        return;
    const int32_t at[3] = {point.x, point.y, point.z};
    const uint32_t played = sound->PlaySoundAt(handle ? *handle : 0, bank, sample, at);
    if (handle)
        *handle = played;
}

SoundBankHandle TerrainBankUnder(const CFixedVector& point)
{
    const MapElement* tile = TileAt(point.x >> 12, point.y >> 12);
    return tile ? tile->GetTerrain().SoundBank : 0;
}

// Effect numbers count from 1 while the array counts from 0, so effect 3 is read from
// EffectIds[2]. A room without type data gives 0, which callers take as no effect.
uint16_t RoomEffect(const CRoom& room, int32_t number)
{
    return room.TypeData ? room.TypeData->EffectIds[number - 1] : 0;
}

// One of the room's auto-placed objects of a type, by a draw over their
// count; null (no draw) when there are none.
CObject* RandomAutoPlacedOfType(const CRoom& room, uint8_t type)
{
    std::vector<CObject*> found;
    ForEachAutoPlaced(room, [&](CObject* object) {
        if (object->TypeId == type)
            found.push_back(object);
    });
    if (found.empty())
        return nullptr;
    return found[Draw(uint32_t(found.size()), __LINE__)];
}

// Writes the point only on success, so the caller's vector is untouched when there is no engine or
// the mesh lacks the point.
int32_t MeshPoint(CWorld* world, CObject& object, int32_t pointId, CFixedVector& point)
{
    CEngineInterface* engine = world && world->GameManager ? world->GameManager->Engine : nullptr;
    if (!engine)
        return 0;
    CFixedVector answer;
    int32_t count = 0;
    if (!engine->GetThingMeshPoint(&object.RenderInfo, pointId, &answer, &count))
        return 0;
    point = answer;
    return 1;
}

// Ticks one effect counter: 1 when it fired this turn (and was reloaded
// with 8 to 24 seconds' worth of turns).
bool Fires(CRoom& room, int32_t offset)
{
    const int32_t counter = room.GetData32(offset);
    // A counter of 2 is lowered on two calls and fires on the third, since firing needs the value
    // to be 0 on entry.
    if (counter != 0) {
        room.SetData32(offset, counter - 1);
        return false;
    }
    const int32_t tps = GetTurnsPerSecond();
    // At 4 turns a second the draw gives 0 to 63 and the fixed part adds 32, so the next wait is
    // 32 to 95 turns.
    room.SetData32(offset, int32_t(Draw(uint32_t(16 * tps), __LINE__)) + 8 * tps);
    return true;
}

// Good for comparing distances only, as it is neither a distance nor its true square. Each square
// is formed in 64 bits and then shifted down: one tile apart gives 4096 * 4096 >> 12 = 4096, two
// tiles give 16384. Along one axis the result fits 32 bits for anything under 1024 tiles.
uint32_t SquaredMeasure(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return uint32_t(uint64_t(dx * dx) >> 12) + uint32_t(uint64_t(dy * dy) >> 12);
}

} // namespace

// ---------------------------------------------------------------------------
// Handlers.

void CRoom::WorkshopOnCreate()
{
    // A workshop rebuilt by a saved game's load keeps the timers the game
    // saved: the world's seed is drawn only inside a turn.
    const CWorld* world = WorkshopWorld();
    // The first waits are drawn from four seconds' worth of turns, shorter than the reloads in
    // Fires, and separately for each effect so that they do not all start together.
    const int32_t range = 4 * GetTurnsPerSecond();
    if (world && (world->Status & kWorldReadingSavedGame) == 0)
        for (int32_t offset : {kDataSteam, kDataSmoke, kDataLavaBubbling, kDataLavaSpill})
            SetData32(offset, int32_t(Draw(uint32_t(range), __LINE__)));
    Functional = 0;
}

// The crates outlive the room: they become neutral and stay on the map, where CaptureCrates of
// another workshop can pick them up.
void CRoom::WorkshopOnRelease()
{
    ReleaseAllCrates();
}

// Every crate is released and the ones lying on the room's present tiles are taken back, so crates
// on tiles the room lost stay behind as neutral. The release has to come first because
// CaptureCrates skips crates the owner already has. ReleaseCrate is used here, without
// rearranging, so that each crate is still on its old tile when the capture looks for it.
void CRoom::WorkshopOnChangeSize()
{
    for (uint16_t tag : CrateTags(*this))
        if (CObject* crate = LiveOfTag<CObject>(tag))
            ReleaseCrate(crate);
    CaptureCrates();
    ::SetCreaturesState(*this, kStateWorkshopChanged, true);
    UpdateWorkshopFunctional();
}

// CaptureCrates gives the crates to whichever player Owner names at that moment, and it would pass
// over any that already belong to that player, hence the release beforehand.
void CRoom::WorkshopOnChangeOwner()
{
    ReleaseAllCrates();
    CaptureCrates();
}

int32_t CRoom::WorkshopTurn()
{
    UpdateWorkshopEffects();
    return 1;
}

// One machine is enough. The corner pieces made by FurnishWorkshopCorners are on the same list but
// are not machines, so they do not make the room functional.
void CRoom::UpdateWorkshopFunctional()
{
    Functional = 0;
    ForEachAutoPlaced(*this, [&](CObject* object) {
        if (IsMachine(object->TypeId))
            Functional = 1;
    });
}

// ---------------------------------------------------------------------------
// Effects.

void CRoom::UpdateWorkshopEffects()
{
    AngerMixedCompany();
    CWorld* world = WorkshopWorld();
    if (!world)
        return;
    // The timers are handled in a fixed order, steam, spill, smoke, bubbling, and each may draw
    // from the seed, so the order matters to later draws. A timer that fires is already reloaded,
    // so when no position is found the effect is skipped until the next firing.
    if (Fires(*this, kDataSteam)) {
        CFixedVector at;
        if (FindRandomTilePosition(1, 0, at, nullptr)) {
            at.z = kEffectHeight;
            if (const uint16_t effect = RoomEffect(*this, 3))
                world->CreateEffectAt(effect, Owner, at, 0, nullptr);
            // Steam, spill and smoke all use the room's one SoundHandle, so each hands the sound
            // system the handle left by the one before. The sound plays even when the room type
            // has no effect to show.
            PlayAt(TerrainBankUnder(at), kSampleSteam, at, &SoundHandle);
        }
    }
    if (Fires(*this, kDataLavaSpill)) {
        if (CObject* forge = RandomAutoPlacedOfType(*this, kMachineForge)) {
            CFixedVector at;
            const uint16_t effect = forge->TypeData ? forge->TypeData->EffectId : 0;
            if (effect != 0 && MeshPoint(world, *forge, kMeshPointSpill, at)) {
                // The spill faces from the forge's middle towards the mesh point. The mask folds
                // negative angles into one turn: -512 becomes 1536.
                const int32_t facing = IntArcTan2(at.x - forge->Position.x, at.y - forge->Position.y) & 2047;
                world->CreateEffectAt(effect, forge->PlayerId, at, int16_t(facing), nullptr);
                PlayAt(TerrainBankUnder(at), kSampleSteam, at, &SoundHandle);
            }
        }
    }
    // The smoke counter is kept to 16 bits.
    SetData32(kDataSmoke, GetData32(kDataSmoke) & 0xFFFF);
    if (Fires(*this, kDataSmoke)) {
        SetData32(kDataSmoke, GetData32(kDataSmoke) & 0xFFFF);
        CFixedVector at;
        uint8_t side = 0;
        if (FindRandomTilePosition(0, 1, at, &side)) {
            static constexpr int32_t kStep[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
            // The smoke is pushed towards the side that was found. 1792 is 256 less than half a
            // tile, so a shift from a tile's centre stays inside that tile. The effect is turned
            // to the same side, a quarter turn for each step: side 3 gives 1536.
            at.x += kStep[side & 3][0] * kSmokeReach;
            at.y += kStep[side & 3][1] * kSmokeReach;
            at.z = kEffectHeight;
            if (const uint16_t effect = RoomEffect(*this, 4))
                world->CreateEffectAt(effect, Owner, at, int16_t((side & 3) * 512), nullptr);
            PlayAt(TerrainBankUnder(at), kSampleSmoke, at, &SoundHandle);
        }
    }
    if (Fires(*this, kDataLavaBubbling)) {
        if (CObject* forge = RandomAutoPlacedOfType(*this, kMachineForge))
            if (const uint16_t effect = RoomEffect(*this, 5))
                world->CreateEffectAt(effect, Owner, forge->Position, 0, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Crates.

int32_t CRoom::HasCrateSpace(int32_t* cratesPerTile) const
{
    int32_t crates = 0;
    WalkTagList<CObject>(ObjectList, &CObject::RoomNode, [&](CObject*) { ++crates; });
    int32_t furniture = 0;
    // Each auto-placed object whose type is among the room type's work objects takes one tile from
    // the crates, whatever its size. The type list ends at its first 0. Without type data no
    // furniture is counted.
    if (TypeData)
        ForEachAutoPlaced(*this, [&](CObject* object) {
            for (uint8_t type : TypeData->WorkObjectTypes) {
                if (type == 0)
                    break;
                if (type == object->TypeId) {
                    ++furniture;
                    break;
                }
            }
        });
    // Despite its name, the output is the number of tiles filled with three crates: 20 crates give
    // 6.
    if (cratesPerTile)
        *cratesPerTile = crates / kCratesPerTile;
    // The division rounds down, so a tile with one or two crates still counts as open. With Size 9
    // and 2 furniture pieces 7 tiles remain: 20 crates fill 6 and there is space, 21 fill 7 and
    // there is none.
    return crates / kCratesPerTile < Size - furniture ? 1 : 0;
}

// Lays out the whole list anew, so it must run after each change to the list that should show on
// the map. Usable tiles belong to a room, hold no placement and touch no room wall. Crates go onto
// them in list order: numbers 0 to 2 on the first tile, number 3 on the second.
int32_t CRoom::ArrangeCrates()
{
    std::vector<std::pair<int32_t, int32_t>> usable;
    ForEachRoomTile(*this, [&](int32_t column, int32_t row) {
        const MapElement* tile = TileAt(column, row);
        int32_t side = 0;
        if (tile && tile->GetRoom() && !tile->IsRoomPlacementTile() && !tile->GetRoomWallSides(&side))
            usable.emplace_back(column, row);
    });
    const CFixedVector centre = TileCentre(CentrePos[0], CentrePos[1]);
    size_t index = 0;
    int32_t placed = 1;
    WalkTagList<CObject>(ObjectList, &CObject::RoomNode, [&](CObject* crate) {
        const size_t tile = index / kCratesPerTile;
        ++index;
        // A crate beyond the last usable tile stays where it was and turns the answer to 0. The
        // return leaves only this crate's visit; the walk goes on.
        if (tile >= usable.size()) {
            placed = 0;
            return;
        }
        const CFixedVector at = TileCentre(usable[tile].first, usable[tile].second);
        crate->MoveTo(at);
        // The three crates of a tile share its centre as their position and are turned to face the
        // middle of the room.
        crate->Angle = uint16_t(IntArcTan2(centre.x - at.x, centre.y - at.y) & 2047);
    });
    return placed;
}

// Does not rearrange the remaining crates. Callers decide on that, and WorkshopOnChangeSize
// depends on the others staying put.
void CRoom::ReleaseCrate(CObject* crate)
{
    RemoveObject(crate);
    crate->SetOwner(NeutralPlayerId);
}

void CRoom::ReleaseObject(CObject* crate)
{
    if (!crate)
        return;
    ReleaseCrate(crate);
    ArrangeCrates();
}

void CRoom::ReleaseAllCrates()
{
    ::SetCreaturesState(*this, kStateWorkshopChanged, true);
    // The remaining crates close up after every release: with six crates, the fourth moves from
    // the second tile to the first as soon as one before it is gone.
    for (uint16_t tag : CrateTags(*this))
        if (CObject* crate = LiveOfTag<CObject>(tag)) {
            ReleaseCrate(crate);
            ArrangeCrates();
        }
}

// MakeSpace is tried only when the room lacks capacity, and the capacity is then tested again,
// because its success alone does not settle that the crate fits. A crate refused at this point
// keeps its owner.
int32_t CRoom::TakeCrate(CObject* crate)
{
    const uint16_t size = StorageSizeOf(crate);
    if (!HasCapacityFor(size) && !(MakeSpace(int16_t(size)) && HasCapacityFor(size)))
        return 0;
    // The owner is set before the crate joins the list. If the list refuses it, the crate becomes
    // neutral and does not return to the player it had before.
    crate->SetOwner(Owner);
    if (!AddObject(crate)) {
        crate->SetOwner(NeutralPlayerId);
        return 0;
    }
    ArrangeCrates();
    return 1;
}

int32_t CRoom::StoreObject(CObject* object)
{
    if (!object || TypeId != kRoomWorkshop)
        return 0;
    return TakeCrate(object);
}

// Looks at the map and not at the room's list, so it finds crates of the neutral player and of
// other players alike, as long as they lie on the room's tiles.
void CRoom::CaptureCrates()
{
    ForEachRoomTile(*this, [&](int32_t column, int32_t row) {
        const MapElement* tile = TileAt(column, row);
        if (!tile)
            return;
        // The tags first: a crate taken in is moved to its crate place, off
        // this tile's list perhaps.
        std::vector<uint16_t> crates;
        WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            const CObject* object = TagCast<CObject>(thing);
            if (object && (object->TypeFlags() & objectflag::kCrate) && object->PlayerId != Owner)
                crates.push_back(object->TagId);
        });
        // Ownership is tested again because taking an earlier crate may have changed this one. The
        // same test keeps a crate that was moved onto a tile still to be visited from being taken
        // twice.
        for (uint16_t tag : crates)
            if (CObject* crate = LiveOfTag<CObject>(tag); crate && crate->PlayerId != Owner)
                TakeCrate(crate);
    });
}

// Returns the tag of the first match in list order, or 0. The walk cannot stop early, so the found
// == 0 test protects that first match. crateType is the object type of the crate, as
// CompleteManufacture stores it, and not the door or trap type inside.
uint16_t CRoom::FindCrate(uint32_t kind, uint8_t crateType) const
{
    uint16_t found = 0;
    WalkTagList<CObject>(ObjectList, &CObject::RoomNode, [&](CObject* object) {
        if (found == 0 && (object->TypeFlags() & objectflag::kCrate) &&
            object->KindU32(objectdata::kCrateType) == kind && object->KindU8(objectdata::kCrateTypeId) == crateType)
            found = object->TagId;
    });
    return found;
}

uint16_t CRoom::FindTrapCrate(uint8_t crateType) const
{
    return FindCrate(1, crateType);
}

uint16_t CRoom::FindDoorCrate(uint8_t crateType) const
{
    return FindCrate(0, crateType);
}

int32_t CRoom::CompleteManufacture(const ManufactureItem& item, CCreature* creature)
{
    CWorld* world = WorkshopWorld();
    if (!world)
        return kCrateNotMade;
    ::SetCreaturesState(*this, kStateCheer, false);
    // The type is looked up before anything is made: an order of a type the
    // level no longer has makes no crate.
    uint8_t crateType = 0;
    SoundBankHandle bank = 0;
    if (item.Type == kManufactureDoor) {
        const DoorTypeData* door = world->GetDoorType(item.TypeId);
        if (!door)
            return kCrateTypeMissing;
        crateType = door->CrateObjectType;
        bank = door->SoundBank;
    } else if (item.Type == kManufactureTrap) {
        const TrapTypeData* trap = world->GetTrapType(item.TypeId);
        if (!trap)
            return kCrateTypeMissing;
        crateType = trap->CrateObjectType;
        bank = trap->SoundBank;
    } else {
        return kCrateTypeMissing;
    }
    CObject* crate = nullptr;
    // The crate starts out neutral at the room's first slab; TakeCrate then makes it the owner's
    // and moves it to its place.
    if (!world->Things.CreateObject(crateType, NeutralPlayerId, TileCentre(FirstSlab[0], FirstSlab[1]), &crate) ||
        !crate)
        return kCrateNotMade;
    // Both fields are written before the room takes the crate, so it can already be matched by
    // FindCrate once it is on the list.
    crate->SetKindU32(objectdata::kCrateType, item.Type);
    crate->SetKindU8(objectdata::kCrateTypeId, crateType);
    // Comes before the sound and the effects because it moves the crate, and those read its
    // position afterwards.
    TakeCrate(crate);
    PlayAt(bank, kSampleCrateMade, crate->Position, &crate->SoundHandle);
    if (CPlayer* owner = crate->GetOwner())
        owner->Stats.ItemsManufactured += 1;
    world->MessageQueue.AddMessage(kMessageCrateMade, Owner, crateType, crate->TagId, 1);
    CPlayer* roomOwner = GetOwner();
    if (GetSettings().Game.GameMode == kPetDungeonMode && roomOwner && roomOwner->Number >= 3)
        world->AddToLevelScore(Globals().GetI32(kVarPetCrateScore));
    const uint16_t player = creature ? creature->PlayerId : Owner;
    if (const uint16_t effect = RoomEffect(*this, 1)) {
        // One shower of effects for every nine tiles and at least one: 4 tiles give 1, 17 give 1,
        // 27 give 3. Each picks its own random tile.
        const int32_t times = std::max(Size / 9, 1);
        for (int32_t i = 0; i < times; ++i) {
            CFixedVector at;
            GetRandomTilePosition(&at);
            at.z = kCrateEffectHeight;
            world->CreateEffectAt(effect, player, at, int16_t(creature ? creature->Angle : 0), nullptr);
        }
    }
    if (const uint16_t effect = RoomEffect(*this, 2))
        world->CreateEffectAt(effect, player, crate->Position, 0, nullptr);
    return kCrateMade;
}

// ---------------------------------------------------------------------------
// Machines.

int32_t CRoom::FindManufactureSpot(CCreature* creature, CObject** machine, CFixedVector* point)
{
    // The answer needs both results. 1 means a machine was free in way 1, and the point is not
    // written. 0 with a machine means way 2, with the place to stand in point. 0 with a null
    // machine means nothing was free.
    if (machine)
        *machine = nullptr;
    if (!creature)
        return 0;
    std::vector<CObject*> machines;
    ForEachAutoPlaced(*this, [&](CObject* object) {
        if (IsMachine(object->TypeId))
            machines.push_back(object);
    });
    std::vector<CCreature*> workers;
    for (uint16_t tag : CreatureTags(*this))
        if (CCreature* other = LiveOfTag<CCreature>(tag))
            workers.push_back(other);
    // A machine can be held once in each way, so one that is taken in way 1 may still be offered
    // in way 2. The list of workers can include the asking creature, whose own claim then blocks
    // it too.
    auto heldBy = [&](const CObject& candidate, uint8_t way) {
        for (const CCreature* other : workers)
            if (other->State.Data.U8(kDataWorkshopWay) == way &&
                other->State.Data.I32(kDataSpotX) == candidate.Position.x &&
                other->State.Data.I32(kDataSpotY) == candidate.Position.y)
                return true;
        return false;
    };
    auto nearestFree = [&](uint8_t way) {
        CObject* best = nullptr;
        uint32_t bestMeasure = 0;
        for (CObject* candidate : machines) {
            if (heldBy(*candidate, way))
                continue;
            const uint32_t measure = SquaredMeasure(candidate->Position, creature->Position);
            // The strict comparison keeps the earlier machine of the list when two are equally
            // near.
            if (!best || measure < bestMeasure) {
                best = candidate;
                bestMeasure = measure;
            }
        }
        return best;
    };
    // A second round after the creature gives up its own way; when every
    // machine is held by others the search ends without one.
    for (int32_t round = 0; round < 2; ++round) {
        // Way 1 is tried over all machines first, so a distant machine free in way 1 wins over a
        // near one free only in way 2.
        if (CObject* found = nearestFree(1)) {
            if (machine)
                *machine = found;
            return 1;
        }
        if (CObject* found = nearestFree(2)) {
            const int32_t ownWidth = creature->TypeData ? creature->TypeData->Width : 0;
            const int32_t machineWidth = found->TypeData ? found->TypeData->Width : 0;
            // Half of each width, so the creature stands with its edge at the machine's edge:
            // widths of 1000 and 3000 put it 2000 from the machine's middle.
            const int64_t reach = ownWidth / 2 + machineWidth / 2;
            const int32_t column = found->Position.x >> 12;
            const int32_t row = found->Position.y >> 12;
            const MapElement* tile = TileAt(column, row);
            int32_t side = 0;
            int32_t direction = -1;
            if (tile && tile->GetRoomWallSides(&side)) {
                // Takes the side opposite the wall and turns 384 further, so the creature does not
                // stand in the wall. A wall on side 0 gives 2 * 512 + 384 = 1408.
                direction = ((side + 2) % 4) * 512 + 384;
            } else {
                static constexpr int32_t kNeighbour[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
                // Away from walls, the first neighbouring tile on the map without a creature
                // decides the direction. If all four fail, the direction stays -1 and the point is
                // the machine's own position.
                for (int32_t i = 0; i < 4 && direction < 0; ++i) {
                    const MapElement* next = TileAt(column + kNeighbour[i][0], row + kNeighbour[i][1]);
                    CThing* someone = nullptr;
                    if (next && !next->FindThingOfKind(kThingCreature, &someone))
                        direction = i * 512;
                }
            }
            CFixedVector at = found->Position;
            if (direction >= 0) {
                // The table's values are scaled by 65536, which the shift removes. Direction 0
                // leads to lower rows and 512 to higher columns, the same order as kNeighbour.
                at.x += int32_t((reach * SineOf(direction)) >> 16);
                at.y += int32_t((-reach * CosineOf(direction)) >> 16);
            }
            if (machine)
                *machine = found;
            if (point)
                *point = at;
            return 0;
        }
        // 0 matches neither way, so the creature no longer blocks a machine for itself in the
        // second round. After a search that finds nothing the creature is left without a way.
        creature->State.Data.SetU8(kDataWorkshopWay, 0);
    }
    return 0;
}

void CRoom::FurnishWorkshopCorners()
{
    CWorld* world = WorkshopWorld();
    if (!world)
        return;
    static constexpr uint8_t kMasks[4] = {248, 227, 143, 62};
    ForEachRoomTile(*this, [&](int32_t column, int32_t row) {
        const MapElement* tile = TileAt(column, row);
        if (!tile)
            return;
        for (int32_t i = 0; i < 4; ++i) {
            // Each mask demands three adjoining neighbour bits to be clear, starting two bits
            // further for each corner: 248 needs bits 0 to 2 clear, 227 bits 2 to 4, 143 bits 4 to
            // 6, and 62 bits 6, 7 and 0. A tile with no neighbour bits at all passes four times
            // and gets four corner pieces.
            if ((tile->NeighbourMask & ~kMasks[i]) != 0)
                continue;
            // A little past the diagonal: for corner 0 the reach of 2090 splits into about 1531
            // along the column and 1422 along the row, both under half a tile, so the piece stays
            // on its tile.
            const int32_t angle = i * 512 + 268;
            CFixedVector at = TileCentre(column, row);
            at.x += int32_t((int64_t(kCornerReach) * SineOf(angle)) >> 16);
            at.y += -int32_t((int64_t(kCornerReach) * CosineOf(angle)) >> 16);
            CObject* corner = nullptr;
            if (!world->Things.CreateObject(kCornerObject, Owner, at, &corner) || !corner)
                continue;
            AddAutoPlacedObject(corner);
            corner->AutoPlaced = 1;
        }
    });
}

// ---------------------------------------------------------------------------
// The workshop a manufacturing creature walks to.

int32_t CPlayer::FindWorkshopForManufacture(const CFixedVector& point, CRoom** out, CCreature* creature)
{
    if (out)
        *out = nullptr;
    if (!creature || !creature->TypeData)
        return 0;
    CWorld* world = WorkshopWorld();
    const int64_t now = world ? int64_t(world->GetGameTurn()) : 0;
    const int64_t grace = 4 * int64_t(GetTurnsPerSecond());
    const uint16_t size = creature->TypeData->RoomValue;
    bool any = false;
    CRoom* full = nullptr;
    CRoom* notFunctional = nullptr;
    CRoom* nearest = nullptr;
    CRoom* nearestCompatible = nullptr;
    uint32_t nearestMeasure = 0;
    uint32_t compatibleMeasure = 0;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kRoomWorkshop)
            return;
        any = true;
        if (!creature->State.CanMoveToRoom(room, kMoveCheckAllDoors))
            return;
        if (!room->HasCrateSpace(nullptr) || !room->HasCapacityFor(size)) {
            // A room whose size changed within the last four seconds is not remembered for the
            // complaints below. At 4 turns a second, a change on turn 100 counts from turn 117 on.
            if (now > int64_t(room->GameTickLastOnChangeSize) + grace) {
                if (room->Functional)
                    full = room;
                else
                    notFunctional = room;
            }
            return;
        }
        // Measured to the room's first slab, so a large room may be nearer at its edge than this
        // says.
        const uint32_t measure = SquaredMeasure(point, TileCentre(room->FirstSlab[0], room->FirstSlab[1]));
        if (!nearest || measure < nearestMeasure) {
            nearest = room;
            nearestMeasure = measure;
        }
        bool compatible = true;
        WalkTagList<CCreature>(room->CreatureList, &CCreature::RoomNode, [&](CCreature* occupant) {
            if (compatible && creature->IsIncompatibleWith(*occupant))
                compatible = false;
        });
        if (compatible && (!nearestCompatible || measure < compatibleMeasure)) {
            nearestCompatible = room;
            compatibleMeasure = measure;
        }
    });
    // A room without incompatible occupants wins at any distance; the nearest of the others is
    // used only when there is none.
    if (CRoom* chosen = nearestCompatible ? nearestCompatible : nearest) {
        if (out)
            *out = chosen;
        return 1;
    }
    // From here on no room was found, and only the message remains to be chosen. A player who
    // cannot build workshops, or is just placing or removing a room, is not told.
    if (GetRoomAvailability(kRoomWorkshop) != kAvailable || IsPlacingRoom() || IsRemovingRoom() || !world)
        return 0;
    int32_t message = 0;
    int32_t data2 = 0;
    if (!any) {
        message = kMessageNoRoom;
    } else if (Manufacture.NumberOfUsedItems == 0) {
        return 0;
    } else {
        // Looks for a workshop with space that the creature could not reach even with locked doors
        // ignored. This reason comes before full rooms, and those before rooms without machines.
        bool unreachable = false;
        WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
            if (!unreachable && room->TypeId == kRoomWorkshop && room->HasCrateSpace(nullptr) &&
                room->HasCapacityFor(size) && !creature->State.CanMoveToRoom(room, kMoveIgnoreLocked))
                unreachable = true;
        });
        if (unreachable) {
            message = kMessageRoomUnreachable;
        } else if (full) {
            message = kMessageRoomsFull;
        } else if (notFunctional) {
            message = kMessageNotFunctional;
            data2 = notFunctional->TagId;
        }
    }
    if (message != 0)
        world->MessageQueue.AddMessage(message, TagId, kRoomWorkshop, data2, 1);
    return 0;
}
