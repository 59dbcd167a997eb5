// The level pass's record callbacks: what each record of a level's map,
// player, things, triggers and variables files builds in the world. Every
// callback first adds its whole callback record (or header) to the level
// checksum.
//
// Level files come from outside: a record that names a player number that
// is repeated or out of range fails its file, while a thing that cannot be
// placed (off the map, an owner that names no player, an invasion party
// beyond the 24, or refused by its manager) is skipped with one log line
// and the rest of the file still reads.
#include "game/world/World.h"

#include <algorithm>
#include <cstdio>

#include "game/bridge/Camera.h"
#include "game/bridge/EngineInterface.h"
#include "game/bridge/GameMessage.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/ActionPoint.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/EffectGenerator.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/Trap.h"
#include "game/world/DefinitionRecords.h"
#include "game/world/LevelRecords.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "library/ByteStream.h"
#include "library/IntMath.h"
#include "library/Log.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/TextConvert.h"

namespace {

// Each callback is handed an untyped user pointer. InstallLevelCallbacks stores the world itself
// in every User slot, so this cast is right only as long as those slots hold a CWorld and nothing
// else.
CWorld* AsWorld(void* user) { return static_cast<CWorld*>(user); }

// A callback record's values, read at their stored offsets.
class Values {
public:
    // Offsets given to the readers below count from the first value after the flag bytes. The
    // checksum calls use the unshifted record pointer instead, so the two must not be mixed up.
    Values(const uint8_t* record, int32_t flagBytes) : m_v(record + flagBytes) {}
    uint8_t U8(int32_t at) const { return m_v[at]; }
    // The multi-byte readers go through a ByteReader of exactly the value's width, because stored
    // offsets need not be aligned: the player record keeps 16-bit values at 169 and 171. The
    // length of the record is not known here, so the caller must pass an offset that lies inside
    // it.
    uint16_t U16(int32_t at) const { return ByteReader(m_v + at, 2).U16(); }
    int16_t I16(int32_t at) const { return ByteReader(m_v + at, 2).I16(); }
    int32_t I32(int32_t at) const { return ByteReader(m_v + at, 4).I32(); }
    const uint8_t* At(int32_t at) const { return m_v + at; }

private:
    // Points into the reader's record and owns nothing, so a Values must not be kept beyond the
    // callback that made it.
    const uint8_t* m_v;
};

// The number of flag bytes differs by thing kind and is looked up rather than written into each
// callback. The lookup result is used without a null test, so thingKind must be one of the known
// kLevelThing constants.
Values ThingValues(const uint8_t* record, int32_t thingKind)
{
    return Values(record, FindLevelThingKind(thingKind)->FlagBytes());
}

int32_t CallbackSize(int32_t thingKind) { return FindLevelThingKind(thingKind)->CallbackSize(); }

// The centre of a tile on the map, in world units.
CFixedVector TileCentre(int32_t column, int32_t row)
{
    // A tile is 4096 units wide and its centre lies 2048 in, so tile (3, 5) gives (14336, 22528)
    // at height 0. Callers test IsOnMap first, which also keeps the multiplication to coordinates
    // of real tiles.
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// Opened is tested first, so that while no map is open every tile counts as off the map and the
// things are skipped instead of being placed on nothing.
bool IsOnMap(CWorld* world, int32_t column, int32_t row)
{
    return world->Map.Opened && world->Map.IsTileOnMap(column, row);
}

// Room setting kinds.
constexpr uint8_t kRoomSettingHealth = 12;
constexpr uint8_t kRoomSettingValue = 14;
constexpr uint8_t kRoomSettingDirection = 37;

// Door type flags and door record flags.
constexpr uint32_t kDoorTypeSolidWhenClosed = 0x20;
constexpr uint32_t kDoorTypeLow = 0x40;
constexpr uint8_t kDoorRecordLocked = 0x1;
constexpr uint8_t kDoorRecordBlueprint = 0x2;

// Object type flags that decide what the level's value fields mean.
constexpr uint32_t kObjectTypeContent = 0x8;
constexpr uint32_t kObjectTypeContentById = 0x10;
constexpr uint32_t kObjectTypeGold = 0x40;
constexpr uint8_t kObjectNeverPlaced = 28;
// A record of this type only stands for another one: OnObject replaces it by a type looked up from
// the record's sub value, and keeps 7 when the sub value is not in the table.
constexpr uint8_t kObjectChosenBySubValue = 7;

// The action point's flag bits the record carries.
constexpr uint8_t kActionPointFlagMask = 0x3D;  // bits 0, 2, 3, 4, 5

// The level tables that scale a creature's health and gold with its level.
constexpr int32_t kHealthPercentageRow = 1;
constexpr int32_t kGoldPercentageRow = 6;
// The creature type whose level health is set without the usual caps.
constexpr uint8_t kCreatureTypeRawHealth = 28;

// What the three creature kinds share.
struct CreatureRecord {
    // Tile coordinates straight from the record, unchecked until PlaceCreature compares them with
    // the map.
    int32_t column = 0;
    int32_t row = 0;
    uint16_t goldPercent = 0;
    uint8_t level = 0;
    uint8_t flags = 0;
    // Percent of the type's maximum at the creature's final level. ReadCreature leaves this,
    // triggerRoot and type at 0 because their offsets differ between the three kinds; each
    // callback must fill them in before it calls PlaceCreature.
    int32_t healthPercent = 0;
    int16_t triggerRoot = 0;
    uint8_t type = 0;
};

// Creates a level's creature for its owner and applies the shared fields;
// null (one log line) when it cannot be placed.
CCreature* PlaceCreature(CWorld* world, const CreatureRecord& record, uint16_t owner, bool hero, const char* kind)
{
    if (!IsOnMap(world, record.column, record.row)) {
        LogMessage("Level %s creature at (%d, %d) is off the map, skipped\n", kind, record.column, record.row);
        return nullptr;
    }
    // Owner 0 is what OnPlayerCreature passes when the record's number names no live player.
    // Neutral and hero creatures pass the ids that OnPlayerRecord sets, so the player records have
    // to be read before the things.
    if (owner == 0 || !world->GetPlayer(owner)) {
        LogMessage("Level %s creature at (%d, %d) has no owner, skipped\n", kind, record.column, record.row);
        return nullptr;
    }
    CCreature* creature = nullptr;
    if (!world->Things.NewCreature(record.type, owner, TileCentre(record.column, record.row), &creature) ||
        !creature) {
        LogMessage("Level %s creature of type %u at (%d, %d) cannot be made, skipped\n", kind, unsigned(record.type),
                   record.column, record.row);
        return nullptr;
    }
    // A new creature is taken to be level 1, so a record level of 4 means three LevelUp calls, and
    // 0 or 1 means none. This has to come before the health and gold below, which are scaled by
    // the level reached.
    for (int32_t level = 1; level < record.level; ++level)
        creature->LevelUp();

    // Health and gold as percentages of the type's values at the creature's
    // level: first to 1, then up to the share.
    const CreatureTypeData* type = creature->TypeData;
    // With a type maximum of 1000 and a table percentage of 150 for the level, maxHealth is 1500,
    // and a record of 50 percent then gives 750. Without type data the maximum is 0. The products
    // are made in 64 bits and saturated, so a huge percentage in the record cannot wrap to a
    // negative health.
    const int64_t maxHealth = ScaleByLevelPercentage(type ? type->MaxHealth : 0, creature->Level, kHealthPercentageRow);
    const int32_t health = SaturateToInt32(int64_t(record.healthPercent) * maxHealth / 100);
    // Both conditions count: a neutral or player creature of the same type still takes the
    // ordinary path through ChangeHealth.
    if (hero && record.type == kCreatureTypeRawHealth) {
        creature->AddHealthRaw(1 - creature->Health);
        creature->AddHealthRaw(SaturateToInt32(int64_t(health) - 1));
    } else {
        // Both calls take a difference, not a target. From any starting health the first lands on
        // 1, and the second adds the rest, 749 for a target of 750. The subtraction is done in 64
        // bits because a target saturated at the lowest 32-bit value would overflow. A target of 0
        // gives a second change of -1.
        creature->ChangeHealth(1 - creature->Health, owner, 0);
        creature->ChangeHealth(SaturateToInt32(int64_t(health) - 1), owner, 0);
    }
    // Cleared only after the health steps above, so that whatever they leave in it does not make a
    // freshly placed creature count as just damaged.
    creature->DamagedUntil = 0;
    const int64_t maxGold = ScaleByLevelPercentage(type ? type->MaxGold : 0, creature->Level, kGoldPercentageRow);
    creature->AddGold(SaturateToInt32(int64_t(record.goldPercent) * maxGold / 100));
    creature->SetTriggerRoot(record.triggerRoot);
    return creature;
}

// The flag byte (bit 0 fighter, bits 1 and 2 the hero side's party bits,
// bits 3 to 7 the creature's own), then the dying rule of bit 7.
void ApplyCreatureFlags(CCreature* creature, uint8_t flags, bool hero)
{
    // Bit 0 goes through its own setter, which is why the loop starts at bit 1. The loop writes
    // zeros as well as ones, so a flag that the record leaves clear is cleared on the creature
    // too.
    creature->SetFighter(flags & 1);
    for (int32_t bit = 1; bit <= 7; ++bit) {
        // For neutral and player creatures, bits 1 and 2 of the record are ignored and the
        // creature's own are left alone: a byte of 0x86 sets only bit 7 there, but bits 1, 2 and 7
        // on a hero.
        if (bit <= 2 && !hero)
            continue;
        creature->SetFlagsBit(bit, (flags >> bit) & 1);
    }
}

// Tests the flag on the creature, not in the record, so it must run after ApplyCreatureFlags. It
// must also follow PlaceCreature's health steps, which would otherwise raise the health of a
// creature that is already dying.
void ApplyDyingFlag(CCreature* creature, uint16_t owner)
{
    if (!(creature->FlagsByte & 0x80))
        return;
    // Health is only ever lowered here: 200 with a minimum of 20 changes by -180, while a creature
    // at or below the minimum keeps what it has. Dying begins in both cases.
    const int32_t minimum = creature->GetMinimumHealth();
    if (creature->Health > minimum)
        creature->ChangeHealth(minimum - creature->Health, owner, 1);
    creature->BeginDying();
}

// Reads only the part that the three creature kinds store at the same offsets. From offset 16 on
// the layouts differ: the hero record has its job data there, which moves its health percentage to
// 20.
CreatureRecord ReadCreature(const Values& v)
{
    CreatureRecord record;
    record.column = v.I32(0);
    record.row = v.I32(4);
    record.goldPercent = v.U16(12);
    record.level = v.U8(14);
    record.flags = v.U8(15);
    return record;
}

} // namespace

// ---- Header callbacks and the callback set --------------------------------------

int32_t CWorld::OnCommonHeader(const uint8_t* header, void* user)
{
    // The player, things and variables files share this header callback. None of the header's
    // fields are read here; its 28 bytes only enter the checksum, and reading goes on.
    AsWorld(user)->AddToLevelChecksum(header, 28);
    return 1;
}

// Binds the reader to this world: every callback set gets the world as its user pointer, so the
// world has to outlive all reading done through this reader.
void CWorld::InstallLevelCallbacks(WorldDataReader& reader)
{
    reader.Map.Header = &CWorld::OnMapHeader;
    reader.Map.Tile = &CWorld::OnMapTile;
    reader.Map.User = this;
    reader.Player.Header = &CWorld::OnCommonHeader;
    reader.Player.Record = &CWorld::OnPlayerRecord;
    reader.Player.User = this;
    // In the order of WorldDataReader::kThingKinds.
    static const WorldDataReader::RecordCallback kThingCallbacks[WorldDataReader::kThingKindCount] = {
        &CWorld::OnNeutralCreature, &CWorld::OnHeroCreature,    &CWorld::OnPlayerCreature,
        &CWorld::OnDoor,            &CWorld::OnTrap,            &CWorld::OnObject,
        &CWorld::OnActionPoint,     &CWorld::OnInvasionParty,   &CWorld::OnDeadBody,
        &CWorld::OnEffectGenerator, &CWorld::OnRoomSettings,    &CWorld::OnCameraMode,
    };
    reader.Things.Header = &CWorld::OnCommonHeader;
    // Callbacks and kinds are paired by position alone. An entry out of order would hand a
    // callback another kind's record, whose values it would then read at the wrong offsets.
    for (int32_t i = 0; i < WorldDataReader::kThingKindCount; ++i)
        reader.Things.Record[i] = kThingCallbacks[i];
    reader.Things.User = this;
    reader.Triggers.Header = &CWorld::OnTriggerHeader;
    reader.Triggers.When = &CWorld::OnTriggerWhen;
    reader.Triggers.Action = &CWorld::OnTriggerAction;
    reader.Triggers.User = this;
    reader.Variable.Header = &CWorld::OnCommonHeader;
    reader.Variable.Record = &CWorld::OnLevelVariableRecord;
    reader.Variable.User = this;
}

// ---- Map --------------------------------------------------------------------

int32_t CWorld::OnMapHeader(const uint8_t* header, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(header, 8);
    ByteReader fields(header, 8);
    const int32_t width = fields.I32();
    const int32_t height = fields.I32();
    // Sizes of zero or less are refused before the casts, where -1 would become 4294967295
    // columns. Returning 0 fails the file, since without an open map no tile or thing of the level
    // could be placed.
    if (width <= 0 || height <= 0 || !world->Map.Open(world, uint32_t(width), uint32_t(height))) {
        LogMessage("Level map of %d x %d tiles cannot be opened\n", width, height);
        return 0;
    }
    return 1;
}

int32_t CWorld::OnMapTile(int32_t column, int32_t row, const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, kMapTileCallbackSize);
    const Values v(record, 4 * kMapTileFlagCount);
    const uint8_t terrain = v.U8(0);
    // The record names its owner by player number, while the map wants the player's tag. A number
    // that names no live player gives owner 0, so the players must exist before the tiles are
    // read.
    const CPlayer* player = world->FindLivePlayerByNumber(v.U8(1));
    const uint16_t owner = player ? player->TagId : 0;
    const uint8_t flags = v.U8(2);
    // A tile off the map is dropped without failing the file, but its record has already been
    // counted in the checksum.
    if (!world->Map.Opened || !world->Map.IsTileOnMap(column, row))
        return 1;
    CMap& map = world->Map;

    // The type is checked before it is fetched. A terrain number with no definition takes the
    // plain branch at the end and is still written to the map as it stands.
    const TerrainDefinition* definition = world->HasTerrainType(terrain) ? world->GetTerrainType(terrain) : nullptr;
    if (definition && (definition->Flags & kTerrainRoomFloor)) {
        // A room's floor: a room built over water or lava stands on that
        // liquid of the neutral player, then its owner builds the room tile.
        const uint8_t roomType = world->FindRoomTypeIdByKey(terrain);
        const RoomDefinition* room = world->GetRoomType(roomType);
        // Bit 0 of the room flags means water and bit 1 lava; water wins if both are set. When no
        // room type is found, or it has neither bit, the room's own terrain is laid down for the
        // owner first.
        if (room && (room->Flags & 1))
            map.ChangeTerrain(column, row, world->WaterTerrainTypeId, NeutralPlayerId, 1, 1);
        else if (room && (room->Flags & 2))
            map.ChangeTerrain(column, row, world->LavaTerrainTypeId, NeutralPlayerId, 1, 1);
        else
            map.ChangeTerrain(column, row, terrain, owner, 1, 1);
        // BuildRoomTile works on the ground prepared above. If the owner is no player or the build
        // is refused, the room's terrain is written directly, which also replaces any liquid just
        // laid, so the tile still shows the terrain that the level asked for.
        CPlayer* builder = world->GetPlayer(owner);
        if (!builder || !builder->BuildRoomTile(column, row, roomType, world->GetGameTurn(), 1, 1, 8))
            map.ChangeTerrain(column, row, terrain, owner, 1, 1);
    } else {
        map.ChangeTerrain(column, row, terrain, owner, 1, 1);
    }
    // The liquid under a room tile: lava when flag bit 1 is set.
    MapElement* element = map.GetMapElement(uint32_t(column), uint32_t(row));
    // Set or cleared by mask because the bit shares its word with other data of the tile. It comes
    // last so that the record decides, whatever the terrain changes and the room building left in
    // the bit. The element needs no null test, as the tile was found to be on the map above.
    if (flags & 0x2)
        element->OwnerWord |= kOwnerLavaUnderRoom;
    else
        element->OwnerWord &= uint16_t(~kOwnerLavaUnderRoom);
    return 1;
}

// ---- Players ----------------------------------------------------------------

int32_t CWorld::OnPlayerRecord(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, kPlayerCallbackSize);
    const Values v(record, 4 * kPlayerFlagCount);
    const int32_t gold = v.I32(0);
    const int32_t computer = v.I32(4);
    const int16_t triggerRoot = v.I16(166);
    const int32_t number = v.U8(168);
    const int16_t viewColumn = v.I16(169);
    const int16_t viewRow = v.I16(171);
    // Still the narrow text inside the record; it is converted below into a buffer of
    // kPlayerNameLength characters.
    const char* storedName = reinterpret_cast<const char*>(v.At(173));

    // A number taken already or outside 1..7 fails the file: the level
    // would otherwise be played with a side missing.
    uint16_t tag = 0;
    if (number < 1 || number > kPlayerCount || !world->Players.CreatePlayer(number, &tag)) {
        LogMessage("Level player %d cannot be made: the number is repeated or out of range\n", number);
        return 0;
    }
    CPlayer* player = world->GetPlayer(tag);
    if (!player)
        return 0;
    char16_t name[kPlayerNameLength] = {};
    NarrowToWide(storedName, name, kPlayerNameLength);

    // Numbers 1 and 2 are the good and the neutral side. Their tags are kept because hero and
    // neutral creatures, dead bodies and the liquid under rooms are given to them. They return
    // early: gold, computer settings and start view in their records are not used, and neither can
    // become the local player.
    if (number == 1 || number == 2) {
        if (number == 1)
            GoodPlayerId = tag;
        else
            NeutralPlayerId = tag;
        player->SetTriggerRoot(triggerRoot);
        player->SetName(name[0] ? name : (number == 1 ? u"Good Player" : u"Neutral Player"));
        return 1;
    }

    player->AddMoney(gold, 0, 0, 0);
    // Any nonzero value switches the computer player on. Its settings are passed on as a block
    // that starts at offset 8 of the values.
    if (computer != 0) {
        player->TurnComputerPlayerOn();
        player->SetComputerPlayerSettings(v.At(8));
    }
    player->SetTriggerRoot(triggerRoot);
    const CGameSettings& game = GetSettings().Game;
    const char16_t* sessionName = game.GetPlayerName(number);
    // Names are tried in order: the session's name, but only in game mode 3, then the name stored
    // in the level, then a made-up one, such as "Umbrex 4" for player 4. An empty name counts as
    // none at each step.
    if (game.GameMode == 3 && sessionName && sessionName[0]) {
        player->SetName(sessionName);
    } else if (name[0]) {
        player->SetName(name);
    } else {
        char text[kPlayerNameLength];
        std::snprintf(text, sizeof text, "Umbrex %d", number);
        char16_t wide[kPlayerNameLength] = {};
        NarrowToWide(text, wide, kPlayerNameLength);
        player->SetName(wide);
    }
    // While a saved game is being read, the local player and the start view keep the values they
    // have. The view is stored signed but kept unsigned, so -1 would become 65535.
    if (game.LocalPlayerNumber == number && !(world->Status & kWorldReadingSavedGame)) {
        world->LocalPlayerId = tag;
        world->ViewStart.X = uint16_t(viewColumn);
        world->ViewStart.Y = uint16_t(viewRow);
    }
    return 1;
}

// ---- Triggers ---------------------------------------------------------------

int32_t CWorld::OnTriggerHeader(const uint8_t* header, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(header, kTriggerHeaderCallbackSize);
    ByteReader fields(header, 8);
    const int32_t whens = fields.I32();
    const int32_t actions = fields.I32();
    // The tables get their size from the header's two counts, and the two record callbacks below
    // fill them, so the header has to be handled first. If they cannot be made, the file fails.
    if (!world->AllocateTriggerTables(whens, actions)) {
        LogMessage("Level triggers: tables of %d and %d nodes cannot be made\n", whens, actions);
        return 0;
    }
    return 1;
}

int32_t CWorld::OnTriggerWhen(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    // Counted before the capacity test below, so a dropped record still changes the level
    // checksum.
    world->AddToLevelChecksum(record, kTriggerWhenCallbackSize);
    // Records beyond the header's count are dropped.
    if (world->TriggerWhens && world->NumberOfUsedTriggerWhens < world->NumberOfTriggerWhens)
        world->TriggerWhens[world->NumberOfUsedTriggerWhens++].InitFromRecord(record + TriggerWhenKind().FlagBytes());
    return 1;
}

int32_t CWorld::OnTriggerAction(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, kTriggerActionCallbackSize);
    // The used count is both the fill level and the next free slot, so nodes keep the order of the
    // file. With a table of 10, an eleventh action is ignored, and the write never passes the end.
    if (world->TriggerActions && world->NumberOfUsedTriggerActions < world->NumberOfTriggerActions)
        world->TriggerActions[world->NumberOfUsedTriggerActions++].InitFromRecord(
            record + TriggerActionKind().FlagBytes());
    return 1;
}

// ---- Variables --------------------------------------------------------------

int32_t CWorld::OnLevelVariableRecord(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, kVariableCallbackSize);
    const Values v(record, 4 * kVariableFlagCount);
    // An id with three numbers, whose meaning is settled by OnLevelVariable. No result comes back
    // from that call, so a variable it cannot use does not fail the file here.
    LevelVariableRecord variable;
    variable.Id = v.I32(0);
    variable.A = v.I32(4);
    variable.B = v.I32(8);
    variable.C = v.I32(12);
    world->OnLevelVariable(variable);
    return 1;
}

// ---- Things -----------------------------------------------------------------

int32_t CWorld::OnNeutralCreature(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, CallbackSize(kLevelThingNeutralCreature));
    const Values v = ThingValues(record, kLevelThingNeutralCreature);
    CreatureRecord fields = ReadCreature(v);
    fields.healthPercent = v.I32(16);
    fields.triggerRoot = v.I16(20);
    fields.type = v.U8(22);
    CCreature* creature = PlaceCreature(world, fields, NeutralPlayerId, false, "neutral");
    // PlaceCreature has already logged the reason. Returning 1 rather than 0 is what lets the
    // remaining things be read after a skipped one.
    if (!creature)
        return 1;
    creature->WanderRadius = v.U8(23);
    ApplyCreatureFlags(creature, fields.flags, false);
    ApplyDyingFlag(creature, NeutralPlayerId);
    return 1;
}

int32_t CWorld::OnHeroCreature(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, CallbackSize(kLevelThingHeroCreature));
    const Values v = ThingValues(record, kLevelThingHeroCreature);
    CreatureRecord fields = ReadCreature(v);
    // The job data takes offset 16, so every later field sits further on than in the neutral
    // record.
    const int32_t jobData = v.I32(16);
    fields.healthPercent = v.I32(20);
    fields.triggerRoot = v.I16(24);
    const uint8_t targetNumber = v.U8(26);
    const uint8_t job = v.U8(27);
    fields.type = v.U8(28);
    CCreature* creature = PlaceCreature(world, fields, GoodPlayerId, true, "hero");
    if (!creature)
        return 1;
    creature->WanderRadius = v.U8(29);
    creature->PartyId = v.U8(30);
    // Number 0 means no target and is not looked up. A number that names no live player ends the
    // same way, with a target tag of 0, and the job is still set.
    const CPlayer* target = targetNumber ? world->FindLivePlayerByNumber(targetNumber) : nullptr;
    creature->SetGoodJob(job, target ? target->TagId : 0, jobData);
    ApplyCreatureFlags(creature, fields.flags, true);
    // A second flag byte that only heroes have, of which three bits are used: 5 gives a creature
    // that destroys rooms and dies instantly but is no tool. It is applied before the dying rule,
    // which may start the death at once.
    const uint8_t second = v.U8(31);
    creature->SetDestroysRooms(second & 1);
    creature->SetIsTool((second >> 1) & 1);
    creature->SetDieInstantly((second >> 2) & 1);
    ApplyDyingFlag(creature, GoodPlayerId);
    return 1;
}

int32_t CWorld::OnPlayerCreature(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, CallbackSize(kLevelThingPlayerCreature));
    const Values v = ThingValues(record, kLevelThingPlayerCreature);
    CreatureRecord fields = ReadCreature(v);
    fields.healthPercent = v.I32(16);
    const int32_t anger = v.I32(20);
    fields.triggerRoot = v.I16(24);
    fields.type = v.U8(26);
    // With no such player the owner becomes 0, which PlaceCreature refuses, so a player creature
    // is never placed unowned, unlike an object.
    const CPlayer* player = world->FindLivePlayerByNumber(v.U8(27));
    const uint16_t owner = player ? player->TagId : 0;
    CCreature* creature = PlaceCreature(world, fields, owner, false, "player");
    if (!creature)
        return 1;
    // The level's anger is the creature's only anger.
    creature->State.Anger.ClearAll();
    creature->State.AddAnger(5, anger, 9);
    ApplyCreatureFlags(creature, fields.flags, false);
    ApplyDyingFlag(creature, owner);
    return 1;
}

int32_t CWorld::OnDoor(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, CallbackSize(kLevelThingDoor));
    const Values v = ThingValues(record, kLevelThingDoor);
    const int32_t column = v.I32(0);
    const int32_t row = v.I32(4);
    const uint8_t type = v.U8(14);
    const uint8_t flags = v.U8(16);
    CPlayer* owner = world->FindLivePlayerByNumber(v.U8(15));
    if (!IsOnMap(world, column, row) || !owner) {
        LogMessage("Level door at (%d, %d) is off the map or has no owner, skipped\n", column, row);
        return 1;
    }
    // The orientation follows the walls either side; a tile off the map
    // counts as blocked. A low door keeps orientation 2.
    auto blocked = [world](int32_t x, int32_t y) {
        // The map test comes first, so IsTileBlocked is asked only about real tiles.
        return !world->Map.IsTileOnMap(x, y) || world->IsTileBlocked(x, y) != 0;
    };
    const DoorTypeData* doorType = world->GetDoorType(type);
    const uint32_t typeFlags = doorType ? doorType->Flags : 0;
    // Orientation 1 needs both neighbours in the row blocked, 0 both in the column, and 2 stays
    // when neither pair is. The row is tried first, so a door blocked on all four sides gets 1. A
    // door in column 0 needs only column 1 blocked, as column -1 counts as a wall.
    int32_t orientation = 2;
    if (!(typeFlags & kDoorTypeLow)) {
        if (blocked(column - 1, row) && blocked(column + 1, row))
            orientation = 1;
        else if (blocked(column, row - 1) && blocked(column, row + 1))
            orientation = 0;
    }
    CDoor* door = nullptr;
    if (!world->Things.CreateDoor(type, owner->TagId, TileCentre(column, row), orientation, &door) || !door) {
        LogMessage("Level door of type %u at (%d, %d) cannot be made, skipped\n", unsigned(type), column, row);
        return 1;
    }
    if (!door->Blueprint && (typeFlags & kDoorTypeSolidWhenClosed)) {
        GameMessage message;
        message.Param1 = PackTileWord(column, row);
        message.Param2 = 1;
        message.Param3 = door->PlayerId;
        message.Id = kMessageDoorOnTile;
        world->SendEngineMessage(message);
        world->Map.UpdateNeighbourMasks(column, row, 1);
    }
    CDoor::SetBlueprint(door, (flags & kDoorRecordBlueprint) ? 1 : 0);
    if (flags & kDoorRecordLocked)
        CDoor::SetLocked(door, 3);
    // Read after SetBlueprint, so this is the state taken from the record. A blueprint door is
    // entered in the owner's manufacture list with its place and remembered by tag. The first
    // argument is 0 for a door and 1 for a trap, as in OnTrap.
    if (door->Blueprint) {
        owner->Manufacture.AddItem(0, type, door->Position.x, door->Position.y, door->Position.z, owner);
        owner->Blueprints.Add(door->TagId);
    }
    return 1;
}

int32_t CWorld::OnTrap(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, CallbackSize(kLevelThingTrap));
    const Values v = ThingValues(record, kLevelThingTrap);
    const int32_t column = v.I32(0);
    const int32_t row = v.I32(4);
    const uint8_t built = v.U8(12);
    const uint8_t type = v.U8(13);
    CPlayer* owner = world->FindLivePlayerByNumber(v.U8(14));
    if (!IsOnMap(world, column, row) || !owner) {
        LogMessage("Level trap at (%d, %d) is off the map or has no owner, skipped\n", column, row);
        return 1;
    }
    CTrap* trap = nullptr;
    if (!world->Things.CreateTrap(type, owner->TagId, TileCentre(column, row), &trap) || !trap) {
        LogMessage("Level trap of type %u at (%d, %d) cannot be made, skipped\n", unsigned(type), column, row);
        return 1;
    }
    // Byte 12 alone decides: any nonzero value arms the trap at once, while 0 leaves it as a
    // blueprint for its owner to manufacture.
    if (built) {
        CTrap::Arm(trap);
    } else {
        owner->Manufacture.AddItem(1, type, trap->Position.x, trap->Position.y, trap->Position.z, owner);
        owner->Blueprints.Add(trap->TagId);
    }
    return 1;
}

int32_t CWorld::OnObject(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, CallbackSize(kLevelThingObject));
    const Values v = ThingValues(record, kLevelThingObject);
    const int32_t column = v.I32(0);
    const int32_t row = v.I32(4);
    const int32_t subValue = v.I32(12);
    const int32_t gold = v.I32(16);
    uint8_t type = v.U8(22);
    // Left out on purpose, so there is no log line; the record has already been counted in the
    // checksum.
    if (type == kObjectNeverPlaced)
        return 1;
    if (type == kObjectChosenBySubValue) {
        // The two arrays are matched by index and must stay equally long. Sub value 10 gives type
        // 121. The last two do not follow the run: 17 gives 129 and 18 gives 128. A sub value not
        // listed, such as 9, leaves the type at 7.
        static const int32_t kSubValues[] = {2, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18};
        static const uint8_t kTypes[] = {117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 129, 128};
        for (size_t i = 0; i < sizeof kSubValues / sizeof kSubValues[0]; ++i)
            if (subValue == kSubValues[i])
                type = kTypes[i];
    }
    if (!IsOnMap(world, column, row)) {
        LogMessage("Level object at (%d, %d) is off the map, skipped\n", column, row);
        return 1;
    }
    // An owner number that names no player leaves the object unowned.
    const CPlayer* owner = world->FindLivePlayerByNumber(v.U8(23));
    CObject* object = nullptr;
    if (!world->Things.CreateObject(type, owner ? owner->TagId : 0, TileCentre(column, row), &object) || !object) {
        LogMessage("Level object of type %u at (%d, %d) cannot be made, skipped\n", unsigned(type), column, row);
        return 1;
    }
    // The first flag that matches wins, in the order gold, content, content by id, so an object
    // with several is filled by one branch only. Without type data no field is set.
    const uint32_t flags = object->TypeData ? object->TypeData->Flags : 0;
    if (flags & kObjectTypeGold) {
        CObject::AddGoldHeld(object, gold);
    } else if (flags & kObjectTypeContent) {
        object->ContentKind = 4;
        // Only the low 8 bits of the sub value are kept, so 260 would be stored as 4.
        object->ContentId = uint8_t(subValue);
    } else if (flags & kObjectTypeContentById) {
        // Here the content is the object's own type id and the record's sub value is not used. Ids
        // outside these ranges keep the content that they were created with.
        const uint8_t id = object->TypeId;
        if (id == 5 || (id >= 36 && id <= 44) || id == 92 || id == 138) {
            object->ContentKind = 1;
            object->ContentId = id;
        } else if (id >= 52 && id <= 57) {
            object->ContentKind = 0;
            object->ContentId = id;
        }
    }
    return 1;
}

int32_t CWorld::OnActionPoint(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, CallbackSize(kLevelThingActionPoint));
    const Values v = ThingValues(record, kLevelThingActionPoint);
    // Held in 64 bits because a centre plus or minus a half-width from the file may not fit in 32.
    int64_t left = v.I32(0);
    int64_t top = v.I32(4);
    int64_t right = v.I32(8);
    int64_t bottom = v.I32(12);
    if (right == 0) {
        // A square of half-width `bottom` round the centre (left, top).
        const int64_t half = bottom;
        // The far corner is worked out before left and top are moved, since both corners start
        // from the centre. Centre (10, 20) with a half-width of 3 gives columns 7 to 13 and rows
        // 17 to 23.
        right = left + half;
        bottom = top + half;
        left -= half;
        top -= half;
    }
    if (!world->Map.Opened) {
        LogMessage("Level action point %u has no map, skipped\n", unsigned(v.U8(22)));
        return 1;
    }
    // Corners are kept in the map, so that every tile of the area is one.
    const int64_t lastColumn = int64_t(world->Map.Width) - 1;
    const int64_t lastRow = int64_t(world->Map.Height) - 1;
    // Must come before the 16-bit casts, where -3 would turn into 65533. A square from column -3
    // to 7 becomes 0 to 7, and an area wholly outside shrinks onto the map's edge. OnMapHeader
    // refuses empty maps, so the upper limit is never below 0 here.
    left = std::clamp<int64_t>(left, 0, lastColumn);
    right = std::clamp<int64_t>(right, 0, lastColumn);
    top = std::clamp<int64_t>(top, 0, lastRow);
    bottom = std::clamp<int64_t>(bottom, 0, lastRow);
    CActionPoint* point = nullptr;
    if (!world->Things.CreateActionPoint(v.U8(22), uint16_t(left), uint16_t(top), uint16_t(right), uint16_t(bottom),
                                         &point) ||
        !point) {
        LogMessage("Level action point %u cannot be made, skipped\n", unsigned(v.U8(22)));
        return 1;
    }
    point->SetTriggerRoot(v.I16(20));
    point->NextWaypointId = v.U8(23);
    // The wait is turned from seconds into game turns once, here, so the variable for turns per
    // second has to be set before the things are read. At 4 turns a second, 30 seconds are stored
    // as 120. Without global values the wait is 0. The multiplication is unsigned and its low 16
    // bits are kept.
    const GlobalVariables* globals = GetGlobalVariables();
    const uint32_t ticks = globals ? uint32_t(globals->GameTicksPerSecond()) : 0u;
    point->WaitTimer = uint16_t(uint32_t(v.U16(16)) * ticks);
    // Replaces only the masked bits; bits 1, 6 and 7 keep what the new point had. A record byte of
    // 0xFF on a point without flags gives 0x3D.
    point->Flags = uint8_t((point->Flags & ~kActionPointFlagMask) | (v.U8(18) & kActionPointFlagMask));
    return 1;
}

int32_t CWorld::OnInvasionParty(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, CallbackSize(kLevelThingInvasionParty));
    const Values v = ThingValues(record, kLevelThingInvasionParty);
    InvasionParty party;
    party.TriggerRoot = v.I16(kPartyTriggerRootAt);
    party.PartyIndex = v.U8(kPartyIndexAt);
    if (party.PartyIndex >= kInvasionPartyCount) {
        LogMessage("Level invasion party %u is not one of the %d parties, skipped\n", unsigned(party.PartyIndex),
                   kInvasionPartyCount);
        return 1;
    }
    // The members lie one after another without gaps, so byte 5 of member 2 is 69 bytes past the
    // start of the block.
    for (int32_t m = 0; m < kInvasionPartyMembers; ++m)
        for (int32_t b = 0; b < kInvasionMemberBytes; ++b)
            party.Members[m][b] = v.U8(kPartyMembersAt + m * kInvasionMemberBytes + b);
    world->SetInvasionParty(party);
    return 1;
}

int32_t CWorld::OnDeadBody(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, CallbackSize(kLevelThingDeadBody));
    const Values v = ThingValues(record, kLevelThingDeadBody);
    const int32_t column = v.I32(0);
    const int32_t row = v.I32(4);
    // Tested before the random draw below, so a body off the map uses no number from the game's
    // seed, while one that the manager refuses does. Moving the draw would change the results of
    // later draws from that seed.
    if (!IsOnMap(world, column, row)) {
        LogMessage("Level dead body at (%d, %d) is off the map, skipped\n", column, row);
        return 1;
    }
    // The trace names the draw as the level reader always has.
    const uint16_t angle = uint16_t(Random(2048, &world->GameSeed, "WorldWDL", 1732) & 2047);
    CDeadBody* body = nullptr;
    if (!world->Things.CreateDeadBody(v.U8(14), TileCentre(column, row), angle, NeutralPlayerId, v.U8(15), &body) ||
        !body)
        LogMessage("Level dead body of type %u at (%d, %d) cannot be made, skipped\n", unsigned(v.U8(14)), column,
                   row);
    return 1;
}

int32_t CWorld::OnEffectGenerator(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, CallbackSize(kLevelThingEffectGenerator));
    const Values v = ThingValues(record, kLevelThingEffectGenerator);
    const int32_t column = v.I32(0);
    const int32_t row = v.I32(4);
    if (!IsOnMap(world, column, row)) {
        LogMessage("Level effect generator at (%d, %d) is off the map, skipped\n", column, row);
        return 1;
    }
    CEffectGenerator* generator = nullptr;
    if (!world->Things.CreateEffectGenerator(v.U8(29), TileCentre(column, row), v.I16(16), v.I16(18), &generator) ||
        !generator) {
        LogMessage("Level effect generator %u cannot be made, skipped\n", unsigned(v.U8(29)));
        return 1;
    }
    generator->Flags = v.U8(28);
    // Four 16-bit ids, at offsets 20, 22, 24 and 26, just before the flag byte at 28.
    for (int32_t i = 0; i < 4; ++i)
        generator->EffectIds[i] = v.U16(20 + 2 * i);
    return 1;
}

int32_t CWorld::OnRoomSettings(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    const Values v = ThingValues(record, kLevelThingRoomSettings);
    const int32_t column = v.I32(0);
    const int32_t row = v.I32(4);
    // An inactive record, or one off the map, is not counted at all.
    if (v.U8(19) == 0 || !IsOnMap(world, column, row))
        return 1;
    // Stands after the test, unlike in the other callbacks, so the checksum depends on byte 19 and
    // on the map being open. A record on a tile without a room is still counted.
    world->AddToLevelChecksum(record, CallbackSize(kLevelThingRoomSettings));
    CRoom* room = world->Map.GetMapElement(uint32_t(column), uint32_t(row))->GetRoom();
    if (!room)
        return 1;
    const int32_t value = v.U16(16);
    switch (v.U8(18)) {
    // The value is a percentage of full health, applied as a change to the health that the room
    // has now: 60 on a room with 2000 takes away 800, 100 changes nothing, and more than 100 adds.
    case kRoomSettingHealth:
        if (value != 100)
            room->ChangeHealth(room->Owner, SaturateToInt32(-int64_t(100 - value) * room->GetFullHealth() / 100));
        break;
    case kRoomSettingValue:
        room->SetLevelValue(value);
        break;
    case kRoomSettingDirection: {
        // Stored in steps of two, kept as 0 to 3: 6 becomes 3. Any other number leaves the
        // direction alone, yet the room's tiles are refreshed either way.
        const int32_t direction = v.I32(8);
        if (direction == 0 || direction == 2 || direction == 4 || direction == 6)
            room->Direction = uint8_t(direction / 2);
        world->Rooms.RefreshRoomTiles(room);
        break;
    }
    default:
        break;
    }
    return 1;
}

int32_t CWorld::OnCameraMode(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    const int32_t size = CallbackSize(kLevelThingCameraMode);
    world->AddToLevelChecksum(record, size);
    // Manager, engine and camera may each be absent, for which the record is counted but has no
    // other effect. The camera gets the whole record, flag bytes included, along with its size,
    // instead of values picked out by offset.
    CEngineInterface* engine = world->GameManager ? world->GameManager->Engine : nullptr;
    if (CCamera* camera = engine ? engine->GetCamera() : nullptr)
        camera->SetModeDefinition(record, size);
    return 1;
}
