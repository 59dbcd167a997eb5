/*
 * Runs the life of the objects on the map: sets them up from their type record, steps them each
 * turn, decides who may lift them, reacts to slaps and drops, and saves and loads them. TypeId
 * must be set before Init, which looks up the type by it. Values that only some types need share
 * the byte array KindData, so the same bytes mean different things for different objects. Destroy
 * goes through the manager, while Release undoes the links that Init and play have made. After a
 * load, RestoreLinks has to wait until the other things exist.
 */
#include "game/things/Object.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "game/bridge/BridgeThingFollow.h"
#include "game/loop/GameManager.h"
#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/ObjectInternal.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TriggerScope.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/IntMath.h"
#include "library/Log.h"
#include "library/SineTable.h"
#include "library/StringTable.h"
#include "library/TextFormat.h"
#include "library/Settings.h"
#include "game/loop/TurnPacket.h"
#include "game/world/GlobalVariables.h"
#include "library/TextSystem.h"
#include "sound/SoundSystem.h"

// ---- Shared helpers ----------------------------------------------------------

namespace objectrules {

CWorld* World()
{
    return GetCurrentWorld();
}

// Gives null both without a world and while the map is not opened, so callers need just one test
// before they touch tiles.
CMap* Map()
{
    CWorld* world = World();
    return world && world->Map.Opened ? &world->Map : nullptr;
}

// Each draw advances the seed that the whole simulation shares, so an added, dropped or reordered
// draw changes the results of later ones. Without a world the answer is 0 and no seed is touched.
uint32_t Draw(uint32_t range, int line)
{
    CWorld* world = World();
    return world ? Random(range, &world->GameSeed, "Object", line) : 0;
}

uint32_t Turn()
{
    CWorld* world = World();
    return world ? world->GetGameTurn() : 0;
}

MapElement* ElementAt(int32_t column, int32_t row)
{
    CMap* map = Map();
    return map && map->IsTileOnMap(column, row) ? map->GetMapElement(uint32_t(column), uint32_t(row)) : nullptr;
}

// Negative coordinates are turned away before the conversion to tiles, so a point just off the
// west or north edge can't be taken for column or row 0, however TileOf rounds.
MapElement* ElementUnder(const CFixedVector& point)
{
    if (point.x < 0 || point.y < 0)
        return nullptr;
    return ElementAt(TileOf(point.x), TileOf(point.y));
}

// An effect id of 0 means no effect, so callers can pass a type's id without testing it. The
// result is null for id 0, without a world, or when the world could not create the effect.
CEffect* Effect(int32_t effectId, uint16_t owner, const CFixedVector& at, int32_t angle)
{
    CWorld* world = World();
    CEffect* made = nullptr;
    if (world && effectId != 0 && !world->CreateEffectAt(effectId, owner, at, int16_t(angle), &made))
        made = nullptr;
    return made;
}

// The old handle goes into the call and the returned one replaces it, so later position updates in
// Process follow the sound started last.
void Sample(CObject& object, int32_t sample)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || !object.TypeData)
        return;
    const int32_t at[3] = {object.Position.x, object.Position.y, object.Position.z};
    object.SoundHandle = sound->PlaySoundAt(object.SoundHandle, object.TypeData->SoundBank, sample, at);
}

// A record without an animation leaves the current one running, rather than stopping it.
void Play(CObject& object, const AnimationRecord* record, int32_t speed)
{
    if (IsAnimationPresent(record))
        object.RenderInfo.SetAnimation(record, speed, 0, 1);
}

bool AnimationEnded(const CObject& object)
{
    return (object.RenderInfo.FlagBits & (kRenderReachedEnd | kRenderWrapped)) != 0;
}

// A tile off the map, or any tile without an opened map, counts as not free.
bool IsTileFree(int32_t column, int32_t row)
{
    CMap* map = Map();
    return map && map->IsTileOnMap(column, row) && !map->IsTileBlocked(column, row);
}

uint16_t Neutral()
{
    return NeutralPlayerId;
}

} // namespace objectrules

using namespace objectrules;

// Reveals a disc of tiles, cut off at the map's edges before any element is fetched. With radius 2
// the tile two to the east is in (4 <= 4), the one two east and one south is out (5 > 4), which
// makes 13 tiles away from the edges.
void CObject::RevealAround(int32_t radius)
{
    CMap* map = objectrules::Map();
    if (!map)
        return;
    const int32_t column = Position.x >> 12;
    const int32_t row = Position.y >> 12;
    for (int32_t y = std::max(row - radius, 0); y <= std::min(row + radius, int32_t(map->Height) - 1); ++y)
        for (int32_t x = std::max(column - radius, 0); x <= std::min(column + radius, int32_t(map->Width) - 1); ++x)
            if ((x - column) * (x - column) + (y - row) * (y - row) <= radius * radius)
                map->GetMapElement(uint32_t(x), uint32_t(y))->SetRevealed();
}

namespace {

// Whether any player's hand holds the thing (the players are read before
// the things).
bool IsHeldByAnyHand(uint16_t tag)
{
    CWorld* world = GetCurrentWorld();
    if (!world)
        return false;
    for (int32_t number = 1; number <= kPlayerCount; ++number)
        if (CPlayer* player = world->Players.GetPlayerByNumber(number))
            if (player->IsThingInHand(tag))
                return true;
    return false;
}

} // namespace

// Turns a stored tag into an object pointer, or null if the tag is dead or now names another kind
// of thing. Saved tags and tags kept across a destruction need this test before use.
CObject* LiveObjectOfTag(uint32_t tag)
{
    if (!IsTagAlive(tag))
        return nullptr;
    CObject* object = TagCast<CObject>(GetTaggedObject(tag));
    return object && object->Type == kThingObject ? object : nullptr;
}

CCreature* LiveCreatureOfTag(uint32_t tag)
{
    if (!IsTagAlive(tag))
        return nullptr;
    CCreature* creature = TagCast<CCreature>(GetTaggedObject(tag));
    return creature && creature->Type == kThingCreature ? creature : nullptr;
}

namespace {

CRoom* LiveRoomOfTag(uint32_t tag)
{
    return IsTagAlive(tag) ? TagCast<CRoom>(GetTaggedObject(tag)) : nullptr;
}

CPlayer* LivePlayerOfTag(uint32_t tag)
{
    return IsTagAlive(tag) ? TagCast<CPlayer>(GetTaggedObject(tag)) : nullptr;
}

// The kind-data readings, tested in this order; the first match applies.
struct KindField {
    const char* Name;
    uint8_t Offset;
    uint8_t Width;   // 1, 2 or 4; 8 for a pair of 16-bit tags
    bool Signed;
};
// One row of the table that tells how KindData is to be read for an object. Last is used by
// TypeRange rows only, as the inclusive upper end. Unused entries of Fields have a null Name,
// which ends the list for Dump.
struct KindTest {
    enum By : uint8_t { Type, Flag, State, TypeRange };
    By Test;
    uint32_t Value;
    uint32_t Last;
    const char* Name;
    KindField Fields[6];
};

// Order decides when several rows fit: an object of type 9 in state 18 is read as a chicken, since
// its type row comes before the state row. RestoreLinks compares the names "Lair" and
// "Destructor", so renaming those rows would stop it from checking their saved tags.
const KindTest kObjectKinds[] = {
    {KindTest::Type, 10, 0, "CallToArms", {{"Tick", 0, 4, true}, {"EffectCounter", 4, 1, false}, {"Destroyed", 5, 1, false}}},
    {KindTest::Flag, objectflag::kGoldFlag, 0, "Gold", {{"GoldHeld", 0, 4, true}, {"XRotation", 4, 2, false}}},
    {KindTest::Type, 35, 0, "Coop", {{"Direction", 0, 4, true}}},
    {KindTest::Type, 9, 0, "Chicken",
     {{"FreeRange", 0, 4, true}, {"PeckingTimer", 4, 4, true}, {"StayThere", 8, 4, true}, {"ScatterGameTicks", 12, 1, false}}},
    {KindTest::Type, 11, 0, "Rat", {{"PeckingTimer", 0, 4, true}, {"StayThere", 4, 4, true}}},
    {KindTest::Flag, objectflag::kSpecial, 0, "Special", {{"SparkleEffectTimer", 0, 4, true}}},
    {KindTest::Type, 4, 0, "ResearchBook",
     {{"Type", 0, 4, true}, {"Id", 4, 1, false}, {"InRoom", 5, 1, false}, {"SparkleEffectTimer", 7, 4, true}}},
    {KindTest::State, 18, 0, "Spinning",
     {{"GameTickStart", 0, 4, true}, {"InitialRevolutionSpeed", 4, 2, false}, {"Direction", 6, 1, false}}},
    {KindTest::Type, 8, 0, "TortureWheel", {{"Direction", 0, 1, false}, {"Speed", 1, 1, false}, {"Fire", 2, 4, true}}},
    {KindTest::Flag, objectflag::kLair, 0, "Lair", {{"CreatureId", 0, 2, false}, {"FlagDestroyWhenDropped", 2, 4, true}}},
    {KindTest::Flag, objectflag::kCrate, 0, "ManufactureCrate", {{"Type", 0, 4, true}, {"TypeId", 4, 1, false}}},
    {KindTest::Type, 29, 0, "TrainingTarget", {{"eo", 0, 4, true}, {"center_pos", 4, 4, true}, {"dodge_speed", 8, 2, false}}},
    {KindTest::TypeRange, 31, 34, "TombStone", {{"InUse", 0, 4, true}}},
    {KindTest::Type, 64, 0, "BookCase", {{"Type", 0, 1, false}}},
    {KindTest::Type, 70, 0, "GuardPost", {{"FlareEffectCounter", 0, 2, false}}},
    {KindTest::Type, 74, 0, "Boulder",
     {{"VX", 0, 4, true}, {"VY", 4, 4, true}, {"Speed", 8, 4, true}, {"Damage", 12, 4, true},
      {"PreferedVerticalDirection", 16, 1, true}, {"PreferedHorizontalDirection", 17, 1, true}}},
    {KindTest::Type, 98, 0, "Destructor", {{"ChildTagId", 0, 8, false}, {"EffectTriggerDelayGameTicks", 4, 1, false}}},
    {KindTest::Type, 101, 0, "ManaVault", {{"EffectTriggerRepeatTimer", 0, 4, true}}},
    {KindTest::Type, 103, 0, "ThreatBurn", {{"Timer", 0, 4, true}, {"StartThreat", 4, 4, true}, {"CurrentThreat", 8, 4, true}}},
    {KindTest::Type, 108, 0, "ClaimedManaVault", {{"EffectTriggerRepeatTimer", 0, 4, true}}},
    {KindTest::Type, 110, 0, "FECandleStick", {{"FlareEffectCounter", 0, 2, false}}},
    {KindTest::Type, 111, 0, "TempleCandleStick", {{"FlareEffectCounter", 0, 2, false}}},
    {KindTest::Type, 114, 0, "HeroGate2By2", {{"EffectTriggerRepeatTimer", 0, 4, true}}},
};

// Without type data TypeFlags gives 0, so flag rows can't match then, while type and state rows
// still can. Null means that no row describes the object's KindData.
const KindTest* FindKind(const CObject& object)
{
    const uint32_t flags = object.TypeFlags();
    for (const KindTest& kind : kObjectKinds) {
        switch (kind.Test) {
        case KindTest::Type:
            if (object.TypeId == kind.Value)
                return &kind;
            break;
        case KindTest::Flag:
            if (flags & kind.Value)
                return &kind;
            break;
        case KindTest::State:
            if (uint32_t(object.StateId) == kind.Value)
                return &kind;
            break;
        case KindTest::TypeRange:
            if (object.TypeId >= kind.Value && object.TypeId <= kind.Last)
                return &kind;
            break;
        }
    }
    return nullptr;
}

// Gold piles of types 1 and 2 are drawn by the gold they hold: half size
// empty, growing with the amount, full-and-a-tenth from 5000 on.
void ScaleGoldPile(CObject& object)
{
    if (object.TypeId != objecttype::kGold && object.TypeId != objecttype::kGoldSmall)
        return;
    const int32_t gold = object.GoldHeld;
    // An empty pile gets 2048, 1000 gold gives 2548 and 4999 gives 4547, so the step to the fixed
    // 4548 at 5000 is smooth.
    const int32_t scale = gold < 5000 ? 2048 + gold / 2 : 4548;
    object.RenderInfo.Scale = object.RenderInfo.SecondScale = scale;
    object.RenderInfo.ScaleStep = object.RenderInfo.SecondScaleStep = 0;
}

// The object scope of trigger walks: event 18 When nodes count as false
// inside the tree; every other node is the world's.
class ObjectTriggerScope final : public TriggerScope {
public:
    explicit ObjectTriggerScope(CWorld& world) : m_world(world) {}
    int32_t EvaluateWhen(const TriggerWhen& node) override
    {
        return node.Type == 18 ? 0 : m_world.EvaluateTriggerWhen(node);
    }
    int32_t ExecuteAction(const TriggerAction& node) override { return m_world.ExecuteTriggerAction(node); }

private:
    CWorld& m_world;
};

} // namespace

// ---- Kind data ---------------------------------------------------------------

uint32_t CObject::KindU32(int32_t offset) const
{
    return uint32_t(KindData[offset]) | (uint32_t(KindData[offset + 1]) << 8) |
           (uint32_t(KindData[offset + 2]) << 16) | (uint32_t(KindData[offset + 3]) << 24);
}

uint16_t CObject::KindU16(int32_t offset) const
{
    return uint16_t(KindData[offset] | (KindData[offset + 1] << 8));
}

// The counterpart of KindU32: 0x01020304 is stored as 04 03 02 01. Bytes outside the four are
// untouched, so neighbouring fields of the same kind survive.
void CObject::SetKindU32(int32_t offset, uint32_t value)
{
    for (int32_t i = 0; i < 4; ++i)
        KindData[offset + i] = uint8_t(value >> (8 * i));
}

void CObject::SetKindU16(int32_t offset, uint16_t value)
{
    KindData[offset] = uint8_t(value);
    KindData[offset + 1] = uint8_t(value >> 8);
}

uint32_t CObject::TypeFlags() const
{
    return TypeData ? TypeData->Flags : 0;
}

const char* CObject::KindName() const
{
    const KindTest* kind = FindKind(*this);
    return kind ? kind->Name : nullptr;
}

// ---- Init and release ----------------------------------------------------------

namespace {
// Set while an object is removed with the rest of the game's things
// (before a saved game is read): its release then only unlinks.
bool RemovingQuietly = false;
}

// Starts the object afresh for the TypeId already stored in it, both for a new object and for
// ChangeType. A missing type record gives zero health, speed and state rather than a failure.
// fromLoad only keeps a chicken's size from drawing on the world's seed, which would shift the
// simulation after loading.
void CObject::Init(const CFixedVector& position, uint16_t player, bool fromLoad)
{
    CWorld* world = World();
    CMovingThing::Init(kThingObject);
    TypeData = world ? world->GetObjectType(TypeId) : nullptr;
    MoveTo(position);
    LastPosition = Position;
    Angle = LastAngle = 0;
    ForceVelocity = TransitiveVelocity = CFixedVector{};
    AirFriction = TypeData ? TypeData->AirFriction : 0;
    AddToMapWho(0);
    Health = TypeData ? TypeData->Health : 0;
    // A chicken is free-range before it joins its owner (the owner counts
    // its free-range chickens).
    if (TypeId == kObjectTypeChicken)
        SetKindU32(objectdata::kFreeRange, 1);
    SetPlayer(player);
    if (TypeId == kObjectTypeChicken) {
        // Chickens differ in size. One made by the manager's load draws
        // nothing from the world's seed: its size comes from its tag.
        const bool loading = fromLoad || (world && (world->Status & kWorldReadingSavedGame));
        // Both ways give 4096 to 6143, one to almost one and a half times the base size. Tag 3000
        // leaves 952 after the division by 2048, so that chicken gets 5048.
        const int32_t scale = loading ? 4096 + TagId % 2048 : 4096 + int32_t(OBJECT_RANDOM(2048));
        RenderInfo.Scale = RenderInfo.SecondScale = scale;
        RenderInfo.ScaleStep = RenderInfo.SecondScaleStep = 0;
    }
    // 6: the light that follows the object (presentation: the bridge's,
    // none without one).
    LightId = 0;
    if (TypeData && world && world->GameManager)
        LightId = BridgeFollow::CreateLight(world->GameManager->Engine, Position, TypeData->LightDescriptor, 180,
                                            player);
    AutoPlaced = 0;
    TriggerRootRepeatCount = 0;
    RoomId = 0;
    StateId = TypeData ? TypeData->InitialState : 0;
    StateAge = 0;
    WhoGetsThisFromADrop = 0;
    TriggerRoot = 0;
    // A plain assignment, so marks such as in hand, dragged, carried and possessed are dropped,
    // and only the death effect is enabled.
    ObjectFlagWord = kObjectEnableDeathEffect;
    std::memset(KindData, 0, sizeof KindData);
    UtilityNewState = 0;
    MoveToEndX = MoveToEndY = MoveToDX = MoveToDY = 0;
    GameTicksToDestination = 0;
    MoveFlags = 0;
    SinkKind = 0;
    SinkTargetHeight = 0;
    SinkFlags[0] = SinkFlags[1] = 0;
    SetSpeed(TypeData ? TypeData->Speed : 0);
    // The memset above wiped the mark that was set before SetPlayer. It is set again because the
    // owner has counted this chicken as free-range by now, and Load compares the mark with the
    // saved one to correct that count.
    if (TypeId == kObjectTypeChicken)
        SetKindU32(objectdata::kFreeRange, 1);
    if (TypeData)
        RenderInfo.SetAnimation(TypeData->GetMainAnimation(), 4096, 0, 1);
    RenderInfo.SetOwnerTag(TagId);
    if (TypeFlags() & objectflag::kDrawMode)
        RenderInfo.DrawFlags[0] |= 1;
    WorldSpawned = 0;
    if (TypeFlags() & (objectflag::kSparkles | objectflag::kCrate | objectflag::kSpecial)) {
        RenderInfo.Rotation[0] = 0;
        RenderInfo.Rotation[1] = 0;
        RenderInfo.Rotation[2] = 819;
    }
    if (CSoundSystemInterface* sound = GetSoundSystem(); sound && TypeData) {
        const int32_t at[3] = {Position.x, Position.y, Position.z};
        SoundHandle = sound->PlaySoundAt(SoundHandle, TypeData->SoundBank, 241, at);
        SecondSoundHandle = sound->PlaySoundAt(SecondSoundHandle, TypeData->SoundBank, 242, at);
    }
    switch (TypeId) {
    case objecttype::kManaVault:
    case objecttype::kClaimedManaVault:
    case objecttype::kHeroGate2By2:
        // Replaces the type's own initial state for these types and sets the repeat timer at
        // offset 0 to two game seconds in turns. This must come after the memset of KindData.
        StateId = 42;
        SetKindU32(0, uint32_t(2 * GetTurnsPerSecond()));
        break;
    case objecttype::kLevelDial:
        // The dial's animation is held in place with a phase step of 0. The number at byte 0
        // starts at 0, which Slap reads as level 10.
        RenderInfo.FlagBits |= kRenderStopLooping;
        RenderInfo.PhaseStep = 0;
        KindData[0] = 0;
        break;
    default:
        break;
    }
}

// What the end of an object does to the rest of the game, kept apart from the unlinking in Release
// so that a quiet removal can leave it out. It needs the object still linked: owner, room and
// position are all read here.
void CObject::ReleaseConsequences()
{
    CWorld* world = World();
    if (!world)
        return;
    CPlayer* owner = LivePlayerOfTag(PlayerId);
    if (CSoundSystemInterface* sound = GetSoundSystem(); sound && TypeData) {
        const int32_t at[3] = {Position.x, Position.y, Position.z};
        SoundHandle = sound->PlaySoundAt(SoundHandle, TypeData->SoundBank, 244, at);
        SecondSoundHandle = 0;   // the lasting sound stops with the object
    }
    if (ObjectFlagWord & kObjectPossessed) {
        PlayerCommand command{};
        command.Type = 21;
        command.Player = PlayerId;
        command.Param1 = 1;
        command.Param2 = 0;
        command.Param3 = PlayerId;
        world->ExecuteCommand(command);
    }
    // This comes before the saved-game test, so a creature loses its tag for the lair even while a
    // saved game is read.
    if (TypeFlags() & objectflag::kLair)
        DestroyLair();
    // From here on the code changes players, rooms and tiles, which a removal during the reading
    // of a saved game must leave alone.
    if (world->Status & kWorldReadingSavedGame)
        return;
    // The killer is recorded first, since the room is told of it afterwards through the owner's
    // KilledByPlayerId.
    if (TypeId == objecttype::kHeart) {
        if (owner)
            owner->SetKilledByPlayer(ModifyingPlayerId, world->GetGameTurn());
        if (CRoom* room = LiveRoomOfTag(RoomId)) {
            // The heart's furniture goes with it. The list is collected
            // first: destroying an object changes the list.
            uint16_t tags[kTagIdCount];
            int32_t count = 0;
            int32_t guard = 0;
            // The guard ends the walk even if the links form a loop, and keeps count within the
            // array. The next tag is read from each object while it is still alive.
            for (uint16_t tag = room->ThingList; tag != 0 && guard < kTagIdCount; ++guard) {
                CObject* object = LiveObjectOfTag(tag);
                if (!object)
                    break;
                if (object->TypeId == kObjectTypeOwnersHeart)
                    tags[count++] = tag;
                tag = object->AutoPlacedObjectNode.Next;
            }
            // Each tag is tested again, as destroying one object may have taken another one of the
            // list with it.
            for (int32_t i = 0; i < count; ++i)
                if (LiveObjectOfTag(tags[i]))
                    world->Things.DestroyObject(tags[i]);
            room->OnHeartDestroyed(this, owner ? owner->KilledByPlayerId : 0);
        }
        // The camera sequence of the local player's own heart: commands
        // the engine side claims, which change nothing of the game.
        if (GetSettings().Game.GameMode != 3 && PlayerId == world->GetLocalPlayerId()) {
            const int32_t params[3][4] = {{116, 1, 0, 0},
                                          {115, 150, TileOf(Position.x), TileOf(Position.y)},
                                          {132, 0, 0, 0}};
            for (const auto& p : params) {
                PlayerCommand command{};
                command.Type = p[0];
                command.Player = PlayerId;
                command.Param1 = p[1];
                command.Param2 = p[2];
                command.Param3 = p[3];
                world->ExecuteCommand(command);
            }
        }
    } else if (TypeId == objecttype::kDestructor) {
        if (owner && owner->DestructorEffectCount > 0)
            --owner->DestructorEffectCount;
        MapElement* element = ElementUnder(Position);
        // The blast takes exactly the health the tile has left: a tile with 300 gets a change of
        // -300. Tiles of room types 3 and 5 are spared, and a tile at 0 needs no change.
        if (element && !element->IsRoomOfType(3) && !element->IsRoomOfType(5) && element->Health != 0) {
            const int32_t amount = -int32_t(element->Health);
            element->ChangeHealth(&amount, owner ? owner->KilledByPlayerId : 0);
        }
    }
}

// Undoes the object's links in a fixed order. The chicken count is settled while the owner is
// still known, the consequences run while room and tile can still be found, and only then do room,
// player and tile list let go. The result is whatever the base class returns to the manager.
uint16_t CObject::Release()
{
    CWorld* world = World();
    RenderInfo.SetOwnerTag(0);
    if (TypeId == kObjectTypeChicken)
        if (CPlayer* owner = LivePlayerOfTag(PlayerId))
            owner->ReleaseFreeRangeChicken(this);
    // A saved game's read takes the level's furniture away and keeps the
    // marks of the map it read.
    const bool reading = world && (world->Status & kWorldReadingSavedGame) != 0;
    if (TypeId == objecttype::kPrisonSwitch && !reading)
        if (MapElement* element = ElementUnder(Position))
            element->OwnerWord &= uint16_t(~kOwnerDoor);
    // Any one of these makes the removal quiet: no world, a finished game, a world being taken
    // down, quiet creature removal, or a call through Remove. The links are still undone below.
    const bool quiet = !world || world->IsGameOver() || world->Detaching || IsCreatureRemovalQuiet() || RemovingQuietly;
    if (!quiet)
        ReleaseConsequences();
    BridgeFollow::DestroyLight(world && world->GameManager ? world->GameManager->Engine : nullptr, LightId);
    ForgetRoom();
    RemoveFromPlayer();
    RemoveFromMapWho();
    return CThing::Release();
}

// RoomId is cleared even if the room is already gone, so a second call does nothing. DestroyLair
// relies on this: it leaves the room early, and Release comes through here again.
void CObject::ForgetRoom()
{
    if (CRoom* room = LiveRoomOfTag(RoomId))
        room->RemoveThing(this);
    RoomId = 0;
}

// Position and owner are copied first because Release takes the object off the map and from its
// owner. TypeId changes between the two calls, so Release acts for the old type, consequences
// included, and Init sets up the new one. Health, state and KindData start over.
void CObject::ChangeType(uint8_t typeId)
{
    const CFixedVector at = Position;
    const uint16_t owner = PlayerId;
    Release();
    TypeId = typeId;
    Init(at, owner, false);
}

// Sets the quiet mark around Destroy, which reaches Release through the manager. Calling Destroy
// directly lets the consequences happen.
int32_t CObject::Remove()
{
    RemovingQuietly = true;
    Destroy();
    RemovingQuietly = false;
    return 1;
}

uint16_t CObject::Destroy()
{
    ThingManager* manager = GetThingManager();
    return manager ? manager->DestroyObject(TagId) : 0;
}

// ---- Slots ---------------------------------------------------------------------

int32_t CObject::IsDrawn()
{
    return (TypeFlags() & objectflag::kNotDrawn) ? 0 : 1;
}

// Objects whose type has no mass count as flying, and so do those without type data.
int32_t CObject::IsFlying()
{
    return !TypeData || TypeData->Mass == 0 ? 1 : 0;
}

int32_t CObject::GetWidth()
{
    return TypeData ? TypeData->Width : 0;
}

int32_t CObject::GetHeight()
{
    return TypeData ? TypeData->Height : 0;
}

// Added as unsigned values, so large coordinates wrap around instead of overflowing.
uint32_t CObject::GetChecksum()
{
    return uint32_t(Position.x) + uint32_t(Position.y) + uint32_t(Position.z);
}

// Lifts the object to one tile's height, 4096 units. While the mark is set, Process leaves
// LastPosition alone and CanBePickedUpBy refuses most types.
void CObject::StartBeingDragged()
{
    ObjectFlagWord |= kObjectBeingDragged;
    MoveTo(CFixedVector{Position.x, Position.y, 4096});
}

int32_t CObject::IsDestroyedOnImpact()
{
    // The type test comes first, so only a bouncer draws from the seed; other types leave it
    // untouched. A bouncer breaks on a draw of 0, one time in two.
    if (TypeId != objecttype::kBouncer || OBJECT_RANDOM(2) != 0)
        return 0;
    Effect(301, PlayerId, Position, Angle);
    return 1;
}

// Returns 1 only when a bouncer has been thrown up again. Its speed along the ground is the sum of
// both parts, not the true length: 3000 and -2000 make 5000, above 4096, so it bounces. The sum
// uses 64 bits so that the most negative value can be negated. Other types lose their fall speed
// on the floor and get 0.
int32_t CObject::CheckLanded()
{
    if (Position.z > FloorHeight)
        return 0;
    if (TypeId == objecttype::kBouncer) {
        const int64_t across = int64_t(ForceVelocity.x < 0 ? -int64_t(ForceVelocity.x) : ForceVelocity.x) +
                               (ForceVelocity.y < 0 ? -int64_t(ForceVelocity.y) : ForceVelocity.y);
        if (across > 4096) {
            AddTransitiveVelocity(CFixedVector{0, 0, 12288});
            return 1;
        }
        return 0;
    }
    ForceVelocity.z = 0;
    return 0;
}

// The object leaves its room before it changes hands, so the room drops it while the old owner is
// still set. The old tag is copied before RemoveFromPlayer, so the neutral test doesn't depend on
// what that call leaves in PlayerId. Event 18 fires only when an object passes out of neutral
// hands, before the new owner is set.
void CObject::SetOwner(uint16_t playerTag)
{
    if (playerTag == PlayerId)
        return;
    ForgetRoom();
    const uint16_t previous = PlayerId;
    RemoveFromPlayer();
    if (previous != 0 && previous == Neutral())
        FireTriggerEvent(18);
    SetPlayer(playerTag);
}

// One game turn: the old place is kept, then the state acts, then the object moves. Light and
// sounds come after the move, so they take the new position rather than trail a turn behind.
int32_t CObject::Process()
{
    if (!IsBeingDragged())
        LastPosition = Position;
    LastAngle = Angle;
    ProcessState();
    Move();
    // 7: the light follows (presentation).
    BridgeFollow::MoveLight(LightId, Position, TypeData ? TypeData->LightDescriptor : nullptr);
    if (!(ObjectFlagWord & kObjectInHand)) {
        const uint32_t flags = TypeFlags();
        // One health point is lost per turn outside a hand, so 100 health lasts 100 turns. Types
        // with the outside-rooms flag decay only while RoomId is 0; putting them in a room halts
        // the loss but restores nothing.
        if (((flags & objectflag::kDecays) || ((flags & objectflag::kDecaysOutsideRooms) && RoomId == 0)) && Health > 0)
            --Health;
    }
    if (Health <= 0 && (ObjectFlagWord & kObjectEnableDeathEffect) && TypeData && TypeData->DeathEffectId)
        Effect(TypeData->DeathEffectId, PlayerId, Position, Angle);
    RenderInfo.Advance();
    if (CSoundSystemInterface* sound = GetSoundSystem()) {
        const int32_t at[3] = {Position.x, Position.y, Position.z};
        if (SoundHandle)
            SoundHandle = sound->MoveSound(SoundHandle, at);
        if (SecondSoundHandle)
            SecondSoundHandle = sound->MoveSound(SecondSoundHandle, at);
    }
    return 1;
}

// The buffer must hold kThingTextLength characters. It is set to a single space first, so a
// missing text table, room or name id still leaves a valid string. A null buffer is handed
// straight back.
char16_t* CObject::GetName(char16_t* buffer)
{
    if (!buffer)
        return buffer;
    buffer[0] = u' ';
    buffer[1] = 0;
    QvStringTable* table = GetTextTable();
    // The numeric argument is the text's variable 0.
    auto format = [&](uint32_t row, int32_t number) {
        const QvIntegerVTag value(0, number);
        if (table)
            QvStringTable::FormatWide(table, buffer, size_t(kThingTextLength), row, &value);
    };
    switch (TypeId) {
    case objecttype::kGold:
    case objecttype::kGoldSmall:
        format(2544, GoldHeld);
        return buffer;
    case objecttype::kGoldBag:
        format(2543, GoldHeld);
        return buffer;
    case objecttype::kCasino:
        if (CRoom* room = LiveRoomOfTag(RoomId))
            format(room->GetCasinoModeSwitch() ? 2509 : 2508, 0);
        return buffer;
    case objecttype::kPrisonDoor:
        if (CRoom* room = LiveRoomOfTag(RoomId))
            format(room->GetModeWord() ? 2504 : 2503, 0);
        return buffer;
    default:
        if (TypeData && TypeData->NameTextId != 0 && table)
            QvStringTable::FormatWide(table, buffer, size_t(kThingTextLength), TypeData->NameTextId);
        return buffer;
    }
}

// ---- Save, load, links, dump -------------------------------------------------------

void CObject::WriteOwnBlock(ByteWriter& out) const
{
    out.U16(RoomId);
    out.I32(StateId);
    out.I32(StateAge);
    out.U16(WhoGetsThisFromADrop);
    out.I16(TriggerRoot);
    out.U32(ObjectFlagWord);
    for (uint8_t byte : KindData)
        out.U8(byte);
    out.I32(UtilityNewState);
    out.I32(MoveToEndX);
    out.I32(MoveToEndY);
    out.I32(MoveToDX);
    out.I32(MoveToDY);
    out.U16(GameTicksToDestination);
    out.U8(MoveFlags);
}

void CObject::ReadOwnBlock(ByteReader& in)
{
    RoomId = in.U16();
    StateId = in.I32();
    StateAge = in.I32();
    WhoGetsThisFromADrop = in.U16();
    TriggerRoot = in.I16();
    ObjectFlagWord = in.U32();
    for (uint8_t& byte : KindData)
        byte = in.U8();
    UtilityNewState = in.I32();
    MoveToEndX = in.I32();
    MoveToEndY = in.I32();
    MoveToDX = in.I32();
    MoveToDY = in.I32();
    GameTicksToDestination = in.U16();
    MoveFlags = in.U8();
}

int32_t CObject::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    out.U8(TypeId);
    WriteThingPart(out, true);
    WritePhysicalPart(out);
    WriteMovingPart(out);
    for (int16_t rotation : RenderInfo.Rotation)
        out.I32(rotation);
    WriteOwnBlock(out);
    return WriteRecord(file, out);
}

// Runs on an object that Init has already set up, with the header bytes consumed by the caller.
// All checks that can refuse the record come before the first change, so a return of 0 leaves the
// object as Init made it.
int32_t CObject::Load(FileSystem::QvFile* file)
{
    constexpr int32_t kSize = kObjectSavedRecordSize - kObjectHeaderSize;
    uint8_t bytes[kSize];
    if (!ReadRecord(file, bytes, kSize))
        return 0;
    ByteReader in(bytes, sizeof bytes);
    CFixedVector point;
    if (!ReadPositionBlock(in, point))
        return 0;
    // The state and the utility's next state index the state table: check
    // them before anything changes.
    constexpr int32_t kOwnAt = kSize - kObjectOwnBlockSize;
    // A reader of its own looks ahead at the block, so the main reader stays at the physical part.
    ByteReader own(bytes + kOwnAt, size_t(kObjectOwnBlockSize));
    own.U16();
    const int32_t state = own.I32();
    if (state < 0 || state >= kObjectStateCount) {
        LogMessage("ThingManager::Load: object %d: state %d does not exist\n", TagId, state);
        return 0;
    }
    // Skips RoomId, StateId, StateAge, WhoGetsThisFromADrop, TriggerRoot and the flags, 18 bytes
    // together, and then KindData.
    ByteReader next(bytes + kOwnAt + 2 + 4 + 4 + 2 + 2 + 4 + kObjectKindDataSize, 4);
    const int32_t nextState = next.I32();
    if (nextState < 0 || nextState >= kObjectStateCount) {
        LogMessage("ThingManager::Load: object %d: next state %d does not exist\n", TagId, nextState);
        return 0;
    }
    // An object stands as saved, height and floor height alike (world
    // units): while a room's tiles are sold or built over it, its floor
    // changes under it and it settles only when the whole area is done, so
    // a save in between holds an object off the floor under it, which a
    // floor check here would move.
    MoveToWithoutFloorCheck(point);
    // The floor height is the last two bytes of the position block. It is set after the move, so
    // the saved value is the one that stays.
    FloorHeight = ByteReader(bytes + kPositionBlockSize - 2, 2).I16();
    ReadPhysicalPart(in);
    ReadMovingPart(in);
    // Save widened each rotation to 32 bits; the low 16 bring it back with its sign: -5 is stored
    // as FFFFFFFB, and FFFB reads as -5.
    for (int16_t& rotation : RenderInfo.Rotation)
        rotation = int16_t(uint16_t(in.U32()));
    // Init gave the owner this chicken as free-range; the saved kind data
    // says whether it still is (one laid in a room is not), and the
    // owner's count follows it as play's release did.
    const int32_t countedFree = GetChickenFreeRange();
    ReadOwnBlock(in);
    if (TypeId == kObjectTypeChicken && (GetChickenFreeRange() != 0) != (countedFree != 0))
        if (CPlayer* keeper = LivePlayerOfTag(PlayerId)) {
            // The count moves only if the two marks differ, and its limits keep the 8-bit value
            // from wrapping below 0 or above 255.
            if (countedFree && keeper->FreeRangeChickenCount > 0)
                --keeper->FreeRangeChickenCount;
            else if (!countedFree && keeper->FreeRangeChickenCount < UINT8_MAX)
                ++keeper->FreeRangeChickenCount;
        }
    // Saved tags count only while they name what they should.
    // (The room and the kind data's tags are checked by RestoreLinks, once
    // everything is read.)
    if (WhoGetsThisFromADrop && !LiveCreatureOfTag(WhoGetsThisFromADrop))
        WhoGetsThisFromADrop = 0;
    CPlayer* owner = LivePlayerOfTag(PlayerId);
    if (owner && owner->IsThingInHand(TagId))
        ObjectFlagWord |= kObjectInHand;
    // A dropped object keeps its in-hand mark while it falls on the map, so
    // the mark alone does not take a thing off the map: only an object a
    // hand really holds, or one being carried, leaves it.
    if (IsHeldByAnyHand(TagId) || (ObjectFlagWord & kObjectBeingCarried))
        RemoveFromMapWho();
    return 1;
}

// Second step of a load, for links that may point to things read after this object. A tag that no
// longer names the right kind of thing becomes 0, which the rest of the code takes as no link.
int32_t CObject::RestoreLinks()
{
    // Tags saved in the kind data: the lair's creature, the destructor's
    // children (the things they name are all loaded by now).
    const KindTest* kind = FindKind(*this);
    const std::string_view kindName = kind ? kind->Name : "";
    if (kindName == "Lair") {
        const uint16_t creature = KindU16(objectdata::kLairCreature);
        if (creature && !LiveCreatureOfTag(creature))
            SetKindU16(objectdata::kLairCreature, 0);
    }
    if (kindName == "Destructor") {
        for (int32_t i = 0; i < 2; ++i) {
            const uint16_t child = KindU16(objectdata::kDestructorChild + 2 * i);
            if (child && !LiveObjectOfTag(child))
                SetKindU16(objectdata::kDestructorChild + 2 * i, 0);
        }
    }
    RestoreRoomLink(this);
    // Init started the main animation, and the record read by Load names no other, so the one that
    // fits the saved state is chosen here. States 13 and 14 take animation 0; 15, 19 and 20 take
    // animation 2, the one used when the call ends.
    if (TypeId == objecttype::kCallToArms && TypeData) {
        if (StateId == 13 || StateId == 14)
            RenderInfo.SetAnimation(TypeData->GetAnimation(0), 0, 0, 1);
        else if (StateId == 15 || StateId == 19 || StateId == 20)
            RenderInfo.SetAnimation(TypeData->GetAnimation(2), 0, 0, 1);
    }
    return 1;
}

void CObject::Dump()
{
    DumpMoving();
    LogMessage("    RoomNode (%d, %d)\n", RoomNode.Previous, RoomNode.Next);
    LogMessage("    AutoPlacedObjectNode (%d, %d)\n", AutoPlacedObjectNode.Previous, AutoPlacedObjectNode.Next);
    LogMessage("    TypeId %d\n", TypeId);
    LogMessage("    AutoPlaced %d\n", AutoPlaced);
    LogMessage("    TriggerRootRepeatCount %d\n", TriggerRootRepeatCount);
    LogMessage("    RoomId %d\n", RoomId);
    LogMessage("    StateId %d\n", StateId);
    LogMessage("    StateAge %d\n", StateAge);
    LogMessage("    WhoGetsThisFromADrop %d\n", WhoGetsThisFromADrop);
    LogMessage("    InHand %d\n", (ObjectFlagWord & kObjectInHand) ? 1 : 0);
    LogMessage("    EnableDeathEffect  %d\n", (ObjectFlagWord & kObjectEnableDeathEffect) ? 1 : 0);
    LogMessage("    TriggerRoot %d\n", TriggerRoot);
    LogMessage("    BeingDragged %d\n", (ObjectFlagWord & kObjectBeingDragged) ? 1 : 0);
    LogMessage("    BeingCarried %d\n", (ObjectFlagWord & kObjectBeingCarried) ? 1 : 0);
    LogMessage("    InUse %d\n", (ObjectFlagWord & kObjectInUse) ? 1 : 0);
    LogMessage("    Possessed %d\n", (ObjectFlagWord & kObjectPossessed) ? 1 : 0);
    LogMessage("    Union Data:\n");
    if (const KindTest* kind = FindKind(*this)) {
        LogMessage("      %s:\n", kind->Name);
        for (const KindField& field : kind->Fields) {
            if (!field.Name)
                break;
            int32_t value = 0;
            switch (field.Width) {
            // The sign decides how the same byte prints: 255 in a signed field shows as -1. A pair
            // of tags prints on its own, and its continue goes on with the next field, past the
            // shared print below.
            case 1: value = field.Signed ? int8_t(KindU8(field.Offset)) : KindU8(field.Offset); break;
            case 2: value = field.Signed ? int16_t(KindU16(field.Offset)) : KindU16(field.Offset); break;
            case 8:
                LogMessage("        %s (%d, %d)\n", field.Name, KindU16(field.Offset), KindU16(field.Offset + 2));
                continue;
            default: value = int32_t(KindU32(field.Offset)); break;
            }
            LogMessage("        %s %d\n", field.Name, value);
        }
    }
    LogMessage("    UtilityNewState %d\n", UtilityNewState);
    LogMessage("    Utility Data:\n");
    LogMessage("      MoveTo:\n");
    LogMessage("        EndX %d\n", MoveToEndX);
    LogMessage("        EndY %d\n", MoveToEndY);
    LogMessage("        dX %d\n", MoveToDX);
    LogMessage("        dY %d\n", MoveToDY);
    LogMessage("        GameTicksToDestination %d\n", GameTicksToDestination);
    LogMessage("        Turning %d\n", (MoveFlags & kObjectMoveTurning) ? 1 : 0);
    LogMessage("        Interruptable %d\n", (MoveFlags & kObjectMoveInterruptable) ? 1 : 0);
}

// ---- Rules ---------------------------------------------------------------------------

int32_t CObject::CanBePickedUpBy(uint16_t player)
{
    if (TypeId == objecttype::kLevelDial)
        return 1;
    if (!(TypeFlags() & objectflag::kPickable) || IsBeingDragged())
        return 0;
    const MapElement* element = ElementUnder(Position);
    const bool onPlayersTile = element && element->GetOwnerTag() == player;
    if (PlayerId == player) {
        if (TypeId == objecttype::kCallToArms)
            return StateId != 15 && StateId != 12 && StateId != 19 && StateId != 20 &&
                           KindU8(objectdata::kCallDestroyed) == 0
                       ? 1
                       : 0;
        return onPlayersTile ? 1 : 0;
    }
    if (PlayerId == Neutral())
        return onPlayersTile ? 1 : 0;
    return 0;
}

// Unlike CanBePickedUpBy, ownership is enough here, wherever the object lies. Gold of types 1 and
// 2 also counts when it lies on the player's tile, whoever owns it.
int32_t CObject::IsOwnedOrOnTerritoryOf(uint16_t player)
{
    if (!(TypeFlags() & (objectflag::kPickable | objectflag::kOwnable)))
        return 0;
    if (PlayerId == player)
        return 1;
    if (TypeId == objecttype::kGold || TypeId == objecttype::kGoldSmall) {
        const MapElement* element = ElementUnder(Position);
        return element && element->GetOwnerTag() == player ? 1 : 0;
    }
    return 0;
}

// The sum is made in 64 bits and held between 0 and INT32_MAX, so taking 150 from 100 leaves 0. A
// caller that must know how much was really taken has to compare the amounts before and after. The
// drawn size follows at once.
int32_t CObject::AddGoldHeld(int32_t amount)
{
    const int64_t sum = int64_t(int32_t(GoldHeld)) + amount;
    GoldHeld = sum < 0 ? 0 : sum > INT32_MAX ? INT32_MAX : int32_t(sum);
    ScaleGoldPile(*this);
    return GoldHeld;
}

int32_t CObject::GetChickenFreeRange() const
{
    return TypeId == kObjectTypeChicken ? int32_t(KindU32(objectdata::kFreeRange)) : 0;
}

void CObject::SetChickenFreeRange(int32_t value)
{
    if (TypeId == kObjectTypeChicken)
        SetKindU32(objectdata::kFreeRange, uint32_t(value));
}

int32_t CObject::GetStayThere() const
{
    // A chicken keeps this value at offset 8, after its free-range mark and pecking timer, a rat
    // at offset 4. For types with another KindData layout these bytes mean something else.
    return int32_t(KindU32(TypeId == kObjectTypeChicken ? 8 : 4));
}

void CObject::SetStayThere(int32_t value)
{
    SetKindU32(TypeId == kObjectTypeChicken ? 8 : 4, uint32_t(value));
}

// Only the end of possession changes the state, to 0; the start leaves it to the caller.
void CObject::SetPossessed(int32_t on)
{
    if (on) {
        ObjectFlagWord |= kObjectPossessed;
    } else {
        ObjectFlagWord &= ~kObjectPossessed;
        SetState(0);
    }
}

// A call that is held in a hand or already ending is left alone, so its ending can't start twice.
// The destroyed mark stays in KindData, so the call still counts as ending after the state moves
// on; CanBePickedUpBy and Slap test it too.
void CObject::CancelCallToArms()
{
    if (TypeId != objecttype::kCallToArms || (ObjectFlagWord & kObjectInHand) || KindU8(objectdata::kCallDestroyed) ||
        StateId == 12 || StateId == 15 || StateId == 19 || StateId == 20)
        return;
    if (TypeData)
        RenderInfo.SetAnimation(TypeData->GetAnimation(2), 0, 0, 1);
    SetState(15);
    SetKindU8(objectdata::kCallDestroyed, 1);
}

// Reached when a lair is dropped outside a lair room and when one is released. It may run twice
// for one lair: by then RoomId and the creature's tag are 0, so neither the room nor the creature
// is touched again.
void CObject::DestroyLair()
{
    ForgetRoom();
    // The lair room type's destroyed effect where the lair stood: room type
    // effect 7, one of the definition's three further effect ids.
    constexpr uint8_t kLairRoomType = 2;
    constexpr int32_t kLairDestroyedEffectSlot = 6;
    CWorld* world = World();
    if (const RoomDefinition* lairType = world ? world->GetRoomType(kLairRoomType) : nullptr)
        Effect(lairType->EffectIds[kLairDestroyedEffectSlot], PlayerId, Position, Angle);
    CPlayer* owner = LivePlayerOfTag(PlayerId);
    // A lair in its owner's hand is only marked, so the hand doesn't lose a thing it holds; the
    // mark asks for its end on the drop.
    if (owner && owner->IsThingInHand(TagId))
        SetKindU32(objectdata::kLairDestroyWhenDropped, 1);
    else
        Kill();
    const uint16_t creatureTag = KindU16(objectdata::kLairCreature);
    if (creatureTag) {
        // The lair forgets the creature first, then the creature forgets the lair. A dead or
        // imprisoned creature keeps its state, while others go to state 1.
        SetKindU16(objectdata::kLairCreature, 0);
        if (CCreature* creature = LiveCreatureOfTag(creatureTag)) {
            creature->LairId = 0;
            if (!creature->IsDead() && creature->PrisonOwner == 0)
                creature->SetState(1);
        }
    }
}

// Chooses what an object does once it lies still, and the first matching rule wins. A lair outside
// a room of type 2 is destroyed, then a room's own drop state applies unless the object was placed
// automatically, and only after that come the rules for single types.
void CObject::Settle()
{
    const uint32_t flags = TypeFlags();
    MapElement* element = ElementUnder(Position);
    CRoom* room = element ? element->GetRoom() : nullptr;
    if ((flags & objectflag::kLair) && !(room && room->TypeId == 2)) {
        DestroyLair();
        return;
    }
    if (room && room->GetDropState() != 0 && !AutoPlaced) {
        SetState(room->GetDropState());
        return;
    }
    if (IsGoldPile()) {
        // State 1's merge without its dead check and its hand-over.
        if (CObject* pile = FindMergingGoldPile(*this, false)) {
            // The other pile takes the gold before this one is killed, so none is lost. With no
            // pile to join, this one stays. Both cases go on to state 16.
            pile->AddGoldHeld(GoldHeld);
            Kill();
        } else {
            RenderInfo.StateByte |= 1;
        }
        SetState(16);
    } else if (TypeId == kObjectTypeChicken) {
        SetState(10);
    } else if (TypeId == objecttype::kCallToArms) {
        SetState(13);
    }
}

// The sound and the owner's slap count come before the state test, so a slap on an object in state
// 1 is still heard and counted, but moves nothing.
void CObject::Slap(int32_t angle)
{
    Sample(*this, 197);
    if (CPlayer* owner = LivePlayerOfTag(PlayerId))
        ++owner->NumberOfSlaps;
    if (StateId == 1)
        return;
    // The push has a length of 16384 along the angle. Angle 0 gives y -16384, which is north;
    // angle 512, a quarter turn, gives x 16384. The product needs 64 bits before the shift.
    const CFixedVector push{int32_t((int64_t(16384) * SineOf(angle)) >> 16),
                            int32_t(-((int64_t(16384) * CosineOf(angle)) >> 16)), 0};
    switch (TypeId) {
    case objecttype::kCallToArms:
        if (StateId == 15 || StateId == 12 || StateId == 19 || StateId == 20 || KindU8(objectdata::kCallDestroyed))
            return;
        // Turns the call to face the slap, half a turn from the push. The mask keeps the result in
        // range: 100 - 1024 is -924, which becomes 1124.
        Angle = uint16_t((uint32_t(angle) - 1024u) & 2047u);
        AddForceVelocity(push);
        if (TypeData)
            RenderInfo.SetAnimation(TypeData->GetAnimation(2), 0, 0, 1);
        SetState(15);
        SetKindU8(objectdata::kCallDestroyed, 1);
        return;
    case kObjectTypeBoulder: {
        // A boulder takes a new direction instead of a push. VX and VY form a unit vector in
        // 4096ths: angle 512 gives 4096 and 0. Each slap also costs it health.
        SetKindU32(0, uint32_t(SineOf(angle) >> 4));
        SetKindU32(4, uint32_t(-CosineOf(angle) >> 4));
        Angle = LastAngle = uint16_t(angle & 2047);
        const GlobalVariables* globals = GetGlobalVariables();
        const int32_t damage = globals ? int32_t(uint16_t(globals->GetU32(240))) : 0;
        ChangeHealth(-damage, PlayerId, 0);
        return;
    }
    case objecttype::kLevelDial: {
        SetState(55);
        CWorld* world = World();
        if (!world)
            return;
        // Maps the dial's number to a level from 1 to 10: 0 gives 10, while 1 to 10 stay as they
        // are.
        const int32_t target = (KindU8(0) + 9) % 10 + 1;
        uint16_t tags[kCreaturePoolSize];
        int32_t count = 0;
        // The tags are gathered before any level changes, so nothing a change does to the creature
        // list can disturb the walk. Each is looked up again in the loop below.
        for (uint16_t tag = world->Things.GetListHead(kThingCreature); tag != 0 && count < kCreaturePoolSize;) {
            CCreature* creature = LiveCreatureOfTag(tag);
            if (!creature)
                break;
            tags[count++] = tag;
            tag = creature->TypeNode.Next;
        }
        for (int32_t i = 0; i < count; ++i) {
            CCreature* creature = LiveCreatureOfTag(tags[i]);
            if (!creature || !(creature->Flags & 0x100))
                continue;
            const MapElement* element = ElementUnder(creature->Position);
            if (!element || element->TerrainType != 35)
                continue;
            // At most ten steps, and none more once a step changes nothing
            // (a dead creature does not level).
            for (int32_t step = 0; step < 10 && creature->Level != target; ++step) {
                const int32_t before = creature->Level;
                if (before == 1)
                    for (int32_t k = 0; k < 9; ++k)
                        creature->LevelUp();
                else
                    creature->LevelDown();
                if (creature->Level == before)
                    break;
            }
        }
        return;
    }
    default:
        AddForceVelocity(push);
        SetState(2);
        if (TypeData && TypeData->SlapEffectId)
            Effect(TypeData->SlapEffectId, PlayerId, Position, angle);
        if (TypeFlags() & objectflag::kSlapKills)
            Kill();
        // The default case above pushes the object into state 2. Kill comes last, so the effect
        // still starts at the place of the slap.
        return;
    }
}

int32_t CObject::StartMoveTo(const CFixedVector& point, int32_t nextState, int32_t speedBonus, int32_t interruptable)
{
    // A blocked target returns 0 before anything is written, so the object carries on with what it
    // was doing.
    if (!IsPositionUnblocked(point))
        return 0;
    StateId = 9;
    StateAge = 0;
    MoveFlags = uint8_t((MoveFlags & ~kObjectMoveInterruptable) | (interruptable ? kObjectMoveInterruptable : 0));
    UtilityNewState = nextState;
    MoveToEndX = point.x;
    MoveToEndY = point.y;
    const uint16_t d = uint16_t((TypeData ? TypeData->Speed : 0) + speedBonus);
    if (d == 0)
        return 0;
    const int32_t dx = point.x - Position.x;
    const int32_t dy = point.y - Position.y;
    const int32_t a = IntArcTan2(dx, dy) & 2047;
    // The step per turn along each axis. At speed 128 and angle 512, due east, x gets 128 and y 0;
    // at angle 0 y gets -128, as north is negative.
    MoveToDX = int32_t((int64_t(SineOf(a)) * d) >> 16);
    MoveToDY = int32_t(-((int64_t(CosineOf(a)) * d) >> 16));
    // Turns to the point: sqrt(distance² / step²) in 4096ths of the squares;
    // below a speed of 64 the step's square shifted that way is 0, and the
    // quotient is taken on the whole squares instead (64 bits).
    const uint64_t adx = uint64_t(dx < 0 ? -int64_t(dx) : dx);
    const uint64_t ady = uint64_t(dy < 0 ? -int64_t(dy) : dy);
    uint64_t dist = ((adx * adx) >> 12) + ((ady * ady) >> 12);
    uint64_t step = (uint64_t(d) * d) >> 12;
    if (step == 0) {
        dist = adx * adx + ady * ady;
        step = uint64_t(d) * d;
    }
    const uint64_t q = dist / step;
    // With speed 128 and 1280 units to go, dist is 400 and step 4, so q is 100 and its root 10,
    // which gives 9 turns. A remainder adds one. The cap on q lets it fit the 32-bit root, and the
    // cap below lets the turns fit 16 bits.
    int64_t turns = int64_t(IntSqrt(uint32_t(q > 0xFFFFFFFFull ? 0xFFFFFFFFull : q))) - 1;
    if (turns < 1)
        turns = 1;
    if (dist % step != 0)
        ++turns;
    GameTicksToDestination = uint16_t(turns > 0xFFFF ? 0xFFFF : turns);
    MoveFlags |= kObjectMoveTurning;
    return 1;
}

// Only sets the mark, on all objects of the type in the tile's list; clearing it is left to
// others. The result is 0 whether or not one was found. The guard stops the walk if the links
// should loop.
int32_t CObject::MarkObjectsInUseOnTile(uint8_t typeId, int32_t column, int32_t row)
{
    MapElement* element = ElementAt(column, row);
    if (!element)
        return 0;
    uint16_t tag = element->MapWhoHead;
    for (int32_t guard = 0; tag != 0 && guard < kTagIdCount; ++guard) {
        CThing* thing = IsTagAlive(tag) ? TagCast<CThing>(GetTaggedObject(tag)) : nullptr;
        if (!thing)
            break;
        if (thing->Type == kThingObject && static_cast<CObject*>(thing)->TypeId == typeId)
            static_cast<CObject*>(thing)->ObjectFlagWord |= kObjectInUse;
        tag = thing->MapWhoNode.Next;
    }
    return 0;
}

// Does nothing unless the object belongs to the local player.
void CObject::RefreshTilesAround(int32_t radius)
{
    CWorld* world = World();
    CMap* map = Map();
    if (!world || !map || PlayerId != world->GetLocalPlayerId())
        return;
    const int32_t cx = TileOf(Position.x);
    const int32_t cy = TileOf(Position.y);
    const int64_t limit = int64_t(radius) * radius * 4096;
    for (int32_t y = cy - radius - 1; y <= cy + radius + 1; ++y) {
        for (int32_t x = cx - radius - 1; x <= cx + radius + 1; ++x) {
            MapElement* element = ElementAt(x, y);
            if (!element || (element->FlagByte & 0x20) || !(element->GetTerrain().Flags & 0x1000000))
                continue;
            const int64_t dx = int64_t(x) * 4096 + 2048 - Position.x;
            const int64_t dy = int64_t(y) * 4096 + 2048 - Position.y;
            // Both sides are in 4096ths of squared units, so this asks whether the tile's centre
            // is closer than radius tiles. From the centre of a tile, radius 1 excludes the next
            // tile (4096 < 4096 fails), while radius 2 includes the diagonal one (8192 < 16384).
            if ((dx * dx + dy * dy) / 4096 < limit)
                element->MarkChanged();
        }
    }
}

// A root of 0 or below means that the object has no trigger tree. The scope lives on the stack, so
// the world may use it only during the call.
void CObject::FireTriggerEvent(int32_t event)
{
    CWorld* world = World();
    if (!world || TriggerRoot <= 0)
        return;
    ObjectTriggerScope scope(*world);
    world->FireTriggerEvents(TriggerRoot, event, 0, 0, scope);
}

// Walks the tree given by the caller, not the one in TriggerRoot, but with the same object scope,
// so When nodes of type 18 are false here as well.
void CObject::EvaluateTriggerTree(int16_t id, int32_t oneShot)
{
    CWorld* world = World();
    if (!world)
        return;
    ObjectTriggerScope scope(*world);
    world->WalkTriggers(id, uint8_t(oneShot), scope);
}
