// The dismantling of a beaten player's domain, turn by turn from the turn
// its heart died (GameTickDied): at once (ProcessDefeat), or on a campaign
// level's third player with destructor objects eating the land
// (ProcessDefeatWithDestructors). Both change owners, states and lives
// while they walk lists, so every walk collects tags first.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "sound/SoundSystem.h"

namespace {

// Set when a full search places no new destructor. It then keeps ProcessDefeatWithDestructors from
// searching again.
constexpr uint32_t kFlagHeartDestroyComplete = 1u << 14;
constexpr uint8_t kObjectRuin = 100;
constexpr uint8_t kObjectDestructor = objecttype::kDestructor;   // 98
constexpr int32_t kDestructorState = 38;
constexpr int32_t kSampleDefeat = 244;
constexpr uint32_t kTypeWorker = 1u << 0;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateArriving = 193;
constexpr int32_t kStateLeaving = 194;

CWorld* DefeatWorld(const CPlayer& player)
{
    return player.Manager ? player.Manager->World : nullptr;
}

// A tile is 4096 units wide and 2048 is half of that, so column 3 gives x = 14336. Shifting a
// position right by 12 gives the tile back.
CFixedVector TileCentre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// A snapshot of the rooms at the moment of the call. Owner changes and releases can make it stale,
// so each tag goes through RoomOfTag before use, and later steps take a fresh snapshot.
std::vector<uint16_t> RoomTags(const CPlayer& player)
{
    std::vector<uint16_t> tags;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) { tags.push_back(room->TagId); });
    return tags;
}

CRoom* RoomOfTag(uint16_t tag)
{
    return IsTagAlive(tag) ? TagCast<CRoom>(ThingTagTable[tag]) : nullptr;
}

std::vector<uint16_t> CreatureTags(const CPlayer& player)
{
    std::vector<uint16_t> tags;
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (thing->Type == kThingCreature)
            tags.push_back(thing->TagId);
    });
    return tags;
}

// Gives null when the map isn't open, the heart position is off the map, or the tile there holds
// no room or a room of another type. The position is checked before the map element is fetched.
CRoom* HeartRoom(const CPlayer& player)
{
    if (!OpenMap || !OpenMap->Opened ||
        !OpenMap->IsTileOnMap(player.DungeonHeartPosition[0], player.DungeonHeartPosition[1]))
        return nullptr;
    CRoom* room = OpenMap->GetMapElement(player.DungeonHeartPosition[0], player.DungeonHeartPosition[1])->GetRoom();
    return room && room->TypeId == kRoomTypeDungeonHeart ? room : nullptr;
}

// Needs the heart room to be still on its tile, since the sound bank comes from that room's type.
// The handle returned is kept on the player and handed back in with the next call.
void PlayDefeatSample(CPlayer& player)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    CRoom* heart = HeartRoom(player);
    if (!sound || !heart || !heart->TypeData || heart->TypeData->SoundBank == 0)
        return;
    const CFixedVector at = TileCentre(player.DungeonHeartPosition[0], player.DungeonHeartPosition[1]);
    const int32_t position[3] = {at.x, at.y, at.z};
    player.DefeatSoundHandle = sound->PlaySoundAt(player.DefeatSoundHandle, heart->TypeData->SoundBank,
                                                  kSampleDefeat, position);
}

// One ruin object on the room's centre tile, placed by the room itself.
void PlaceRuin(CWorld& world, CRoom& room)
{
    CObject* ruin = nullptr;
    // Both the result and the pointer are checked; if either fails, the room simply gets no ruin.
    if (world.Things.CreateObject(kObjectRuin, room.Owner, TileCentre(room.CentrePos[0], room.CentrePos[1]), &ruin) &&
        ruin) {
        room.AddAutoPlacedObject(ruin);
        ruin->AutoPlaced = 1;
    }
}

// The owned tile becomes the neutral version of its terrain.
void NeutraliseTile(int32_t column, int32_t row)
{
    // The new terrain is looked up from what the tile is at this moment. Callers must have an open
    // map and pass a tile that lies on it.
    const MapElement* tile = OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
    OpenMap->ChangeTerrain(column, row, tile->GetTerrain().TerrainAtZeroHealth, NeutralPlayerId, 1, 1);
}

// Passes through idle first, so leaving is always entered from the same state, whatever the
// creature was doing before.
void SendAway(CCreature& creature)
{
    creature.SetState(kStateIdle);
    creature.SetState(kStateLeaving);
}

// The creatures of a beaten player: the dying and prisoners die, workers
// and strays lose their life, the others leave. With destructors every
// held prisoner dies and nobody stays.
void DismissCreatures(CPlayer& player, bool withDestructors)
{
    // Each creature is settled by the first test that fits, so their order matters: dying,
    // imprisoned, without health, worker or stray, already leaving, then the rest. The pass is
    // repeated over many turns and must leave alone those already on their way.
    for (uint16_t tag : CreatureTags(player)) {
        // An earlier kill in this pass may have ended this creature too, so its tag is looked up
        // anew.
        CCreature* creature = IsTagAlive(tag) ? TagCast<CCreature>(ThingTagTable[tag]) : nullptr;
        if (!creature)
            continue;
        if (creature->IsDying()) {
            creature->Kill();
            continue;
        }
        if (creature->PrisonOwner != 0) {
            // Without destructors, only prisoners held by the beaten player itself die; one held
            // by another player is left as it is.
            if (withDestructors || creature->PrisonOwner == player.TagId)
                creature->Kill();
            continue;
        }
        if (creature->Health <= 0)
            continue;
        const uint32_t typeFlags = creature->TypeData ? creature->TypeData->TypeFlags : 0;
        if ((typeFlags & kTypeWorker) || creature->PlayerId != player.TagId) {
            // Taking away exactly the current health brings it to zero: a creature with 350 gets a
            // change of -350. The player who beat this one is passed along as the cause.
            creature->ChangeHealth(-creature->Health, player.KilledByPlayerId, 0);
            continue;
        }
        const int32_t state = creature->State.CurrentState;
        if (creature->Flags & kCreatureLeaving) {
            if (withDestructors)
                continue;
            // A creature already in one of these states is left to carry on; sending it away again
            // each turn would keep restarting it. Arriving counts only while its instance is
            // active.
            if (state == 194 || state == 195 || state == 196 || state == 6 || state == 87 || state == 7 ||
                (state == kStateArriving && creature->IsInstanceActive()))
                continue;
            creature->CancelInstance();
            SendAway(*creature);
            continue;
        }
        if (withDestructors) {
            creature->CancelInstance();
            SendAway(*creature);
            continue;
        }
        // An arriving creature is let be for now; a later pass takes it once its state has
        // changed.
        if (state == kStateArriving)
            continue;
        SendAway(*creature);
    }
}

} // namespace

void CPlayer::ProcessDefeat()
{
    CWorld* world = DefeatWorld(*this);
    if (!world || !OpenMap || !OpenMap->Opened)
        return;
    const int64_t now = world->GetGameTurn();
    if (now == GameTickDied) {
        // All the work of the first turn hangs on finding the heart room. Without it no room
        // changes hands, no tile is neutralised and no ruin is placed, though creatures are still
        // dismissed later.
        if (CRoom* heart = HeartRoom(*this)) {
            heart->ConvertGoldPilesToLoose();
            for (uint16_t tag : RoomTags(*this)) {
                CRoom* room = RoomOfTag(tag);
                // The heart and room types 18 to 23, both ends included, stay with the player; the
                // others go to the neutral player.
                if (room && room->TypeId != kRoomTypeDungeonHeart && (room->TypeId < 18 || room->TypeId > 23))
                    room->ChangeOwner(NeutralPlayerId);
            }
            // OwnedArea holds first column, first row, last column and last row, with the last
            // ones included.
            for (int32_t row = OwnedArea[1]; row <= OwnedArea[3]; ++row)
                for (int32_t column = OwnedArea[0]; column <= OwnedArea[2]; ++column) {
                    if (!OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)))
                        continue;
                    const MapElement* tile = OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
                    // Tiles that belong to a room are skipped, so only the player's bare land is
                    // changed here.
                    if (tile->GetOwnerTag() == TagId && tile->GetRoomTag() == 0)
                        NeutraliseTile(column, row);
                }
            PlayDefeatSample(*this);
            // The list is read again after the handover, so ruins go to the rooms the player still
            // has. Clearing must come before PlaceRuin, because the ruin joins the same
            // auto-placed objects and would be removed with them.
            for (uint16_t tag : RoomTags(*this))
                if (CRoom* room = RoomOfTag(tag)) {
                    room->RemoveAllAutoPlacedObjects();
                    PlaceRuin(*world, *room);
                }
        }
    }
    // With a death on turn 1000, creatures are first dismissed on turn 1005 and then on every
    // later call. The sum is done in 64 bits so it can't wrap.
    if (now > int64_t(GameTickDied) + 4)
        DismissCreatures(*this, false);
}

void CPlayer::ProcessDefeatWithDestructors()
{
    CWorld* world = DefeatWorld(*this);
    if (!world || !OpenMap || !OpenMap->Opened)
        return;
    const int64_t now = world->GetGameTurn();
    const int64_t died = GameTickDied;
    // The phases are timed in turns per second. At 4 turns a second and a death on turn 1000, the
    // rooms go on turn 1061 and the search for further tiles begins on 1062. The first two phases
    // test for one exact turn, so they happen only if this is called on it.
    const int64_t T = GetTurnsPerSecond();
    bool placed = false;
    if (now == died) {
        for (uint16_t tag : RoomTags(*this)) {
            CRoom* room = RoomOfTag(tag);
            // These types pass to the neutral player at once, so the later release of the player's
            // rooms doesn't reach them.
            if (room && (room->TypeId == 3 || room->TypeId == 8 || room->TypeId == 17 || room->TypeId == 22))
                room->ChangeOwner(NeutralPlayerId);
        }
        // Furniture that blocks its tile goes, and the tile's block
        // distances follow.
        for (uint16_t tag : RoomTags(*this)) {
            CRoom* room = RoomOfTag(tag);
            if (!room)
                continue;
            // Tags are gathered first because removing an object changes the chain being followed.
            std::vector<uint16_t> blocking;
            uint16_t object = room->ThingList;
            // The count ends the walk even if the chain loops, and a tag without a live object
            // ends it too, as there is no next link to read.
            for (int32_t guard = 0; object != 0 && guard < kTagIdCount; ++guard) {
                CObject* o = LiveObjectOfTag(object);
                if (!o)
                    break;
                if (o->TypeFlags() & objectflag::kBlocksPlacement)
                    blocking.push_back(object);
                object = o->AutoPlacedObjectNode.Next;
            }
            for (uint16_t t : blocking)
                if (CObject* o = LiveObjectOfTag(t)) {
                    // The tile is worked out while the object still exists. The object then leaves
                    // its room before it is destroyed, and the distances are updated last so that
                    // they no longer count it.
                    const int32_t column = o->Position.x >> 12;
                    const int32_t row = o->Position.y >> 12;
                    room->RemoveAutoPlacedObject(o);
                    world->Things.DestroyObject(t);
                    OpenMap->UpdateBlockDistances(column, row, 0);
                }
        }
        PlayDefeatSample(*this);
        for (uint16_t tag : RoomTags(*this))
            if (CRoom* room = RoomOfTag(tag))
                PlaceRuin(*world, *room);
    } else if (now == died + 15 * T + 1) {
        for (uint16_t tag : RoomTags(*this)) {
            CRoom* room = RoomOfTag(tag);
            if (!room || room->TypeId == kRoomTypeDungeonHeart)
                continue;
            // The tiles are copied before the release, since the room can't be asked for them
            // afterwards.
            std::vector<std::pair<int32_t, int32_t>> tiles;
            ForEachRoomTile(*room, [&](int32_t x, int32_t y) { tiles.emplace_back(x, y); });
            if (OpenRoomManager)
                OpenRoomManager->ReleaseRoom(tag);
            for (const auto& [x, y] : tiles)
                NeutraliseTile(x, y);
        }
        CObject* destructor = nullptr;
        // The first destructor starts on the heart's tile. It doesn't set placed, so creatures are
        // dismissed on this turn as well.
        if (world->Things.CreateObject(kObjectDestructor, TagId,
                                       TileCentre(DungeonHeartPosition[0], DungeonHeartPosition[1]), &destructor) &&
            destructor)
            destructor->SetState(kDestructorState);
    } else if (now > died + 15 * T + 1 && !(PlayerFlags & kFlagHeartDestroyComplete) && DestructorEffectCount == 0) {
        const int32_t width = OwnedArea[2] - OwnedArea[0] + 1;
        const int32_t height = OwnedArea[3] - OwnedArea[1] + 1;
        // An empty rectangle gives area 0: no random number is drawn, the loop is skipped and the
        // flag below is set.
        const int32_t area = width > 0 && height > 0 ? width * height : 0;
        const int32_t start = area > 0 ? int32_t(Random(uint32_t(area), &world->GameSeed, "PlayerDefeat", __LINE__)) : 0;
        for (int32_t n = 0; n < area && !placed; ++n) {
            // Runs row by row from a random start and wraps, so each tile is tried at most once.
            // With OwnedArea 10, 20, 13, 22 the width is 4 and the area 12; start 9 gives column
            // 11, row 22, and three steps later index 0 gives column 10, row 20.
            const int32_t index = (start + n) % area;
            const int32_t column = OwnedArea[0] + index % width;
            const int32_t row = OwnedArea[1] + index / width;
            if (!OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)))
                continue;
            const MapElement* tile = OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
            // Only land the player still owns qualifies, and tiles of room types 3 and 5 are
            // spared.
            if (tile->GetOwnerTag() != TagId || tile->IsRoomOfType(3) || tile->IsRoomOfType(5))
                continue;
            CObject* destructor = nullptr;
            // If creation fails here, the search goes on to the next tile.
            if (world->Things.CreateObject(kObjectDestructor, TagId, TileCentre(column, row), &destructor) &&
                destructor) {
                destructor->SetState(kDestructorState);
                placed = true;
            }
        }
        if (!placed)
            PlayerFlags |= kFlagHeartDestroyComplete;
    }
    // Creatures are dismissed on each call except one that has just placed a further destructor.
    if (!placed)
        DismissCreatures(*this, true);
}
