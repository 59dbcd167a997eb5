/*
 * Sets a player up for a game, takes it down again, and answers questions about its allies, hand,
 * creatures, doors and traps. Init reads Number, which must be set beforehand, and gives players
 * numbered 3 and up a task list and a computer player; the computer player methods pass their work
 * to that object and do without it when it is absent. The counting methods walk the owner's list
 * for one kind of thing. OwnedArea is shared by several methods: the heart's position seeds it,
 * ExtendOwnedArea grows it tile by tile, and RebuildOwnedArea starts it over from LevelOwnedArea.
 */
#include "game/players/Player.h"

#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/PlayerManager.h"
#include "game/things/Door.h"
#include "game/things/Trap.h"
#include "game/world/World.h"

#include <cstring>
#include <initializer_list>
#include <new>

// Returns 0 as soon as the task list, the creature pool or the computer player cannot be set up,
// and the groups after that point are then not reset.
int32_t CPlayer::Init(PlayerManager* manager)
{
    CWorld* world = manager ? manager->World : nullptr;
    const int32_t turn = world ? int32_t(world->GetGameTurn()) : 0;
    // 1: the flags, the money and mana counters, the hand, possession and
    // call to arms, statistics, instance, results, alliances and the room
    // placements.
    PlayerFlags = (PlayerFlags & kPlayerFlagsKeptAtInit) | kPlayerFlagsAtInit;
    ImpProcessedCounter = Money = CurrentMana = 0;
    ManaIncreaseRate = 1;
    NumberOfManufacturingCreatures = NumberOfResearchingCreatures = LastScanTick = 0;
    PlayerScanTick = turn - 1;
    ManaGainTick = turn;
    LastLowManaWarningTick = 0;
    ImpGenerateTick = -1;
    ImpPopScanTick = LastTrapManaWarningTick = LastNoManaWarningTick = 0;
    for (uint16_t& entry : ThingInHand)
        entry = 0;
    KilledByPlayerId = CreaturePossessed = CreatureHeldInPossession = CallToArmsTag = 0;
    CallToArmsPosition[0] = CallToArmsPosition[1] = 0;
    CallToArmsManaTick = 0;
    Stats = Statistics{};
    Instance = PlayerInstance{};
    Status = kPlayerStatusPlaying;
    ObjectiveTextId = 0;
    for (uint16_t& count : CreaturesKilled)
        count = 0;
    for (int32_t i = 0; i < 8; ++i)
        Ally[i] = OfferedAllyTo[i] = 0;
    ObjectiveActionPointId = NumberOfThingsInHand = MaxNumberOfThingsInHand = FreeRangeChickenCount = 0;
    for (PlayerRoomPlacmentInfo& record : RoomPlacementInfo)
        record = PlayerRoomPlacmentInfo{};
    // The domain's rectangle is checksummed: a new game starts it empty.
    for (int32_t i = 0; i < 4; ++i)
        OwnedArea[i] = LevelOwnedArea[i] = 0;
    OwnedAreaLostTile = false;
    // Null only zeroes the settings block. The call returns before it reaches ComputerPlayer, so
    // an object left from an earlier Init is not given the empty settings.
    SetComputerPlayerSettings(nullptr);
    // 2: only the Umbrex players have workers to give tasks to.
    if (Number >= 3) {
        if (!Tasks.Open())
            return 0;
        Tasks.Reset();
    } else {
        Tasks.Close();
    }
    // 3
    for (char16_t& c : Name)
        c = 0;
    DungeonHeartPosition[0] = DungeonHeartPosition[1] = 1;
    NumberOfSlaps = 0;
    for (int32_t& count : TotalNumberOfOwnedThings)
        count = 0;
    MaxCreatures = 0;
    NumberOfRooms = 0;
    MaxManaGainPerSecond = ManaGainPerSecond = BasicManaPerSecond = MaintainImpManaPerSecond =
        MaintainTrapManaPerSecond = OneShotManaGain = OneShotManaLoss = MaxMana = 0;
    LastLowManaMessageId = 0;
    TriggerRoot = TriggerRootRepeatCount = 0;
    NumberOfCreatureTypes = 0;
    DungeonArea = 0;
    DestructorEffectCount = 0;
    CasinoBigWinnerGameTickRemaining = 0;
    DiscoInfernoCount = 0;
    Manager = manager;
    // 4: the per-type tables.
    for (SPlayerCreatureInfo& info : CreatureInfo)
        info = SPlayerCreatureInfo{};
    // With 256 entries, each table has one for every value of an 8-bit type id.
    for (PlayerTypeInfo* table : {RoomInfo, DoorInfo, TrapInfo, UmbrexSpellInfo})
        for (int32_t i = 0; i < 256; ++i)
            table[i] = PlayerTypeInfo{};
    // 5
    ResearchCompleted = ResearchPoint = 0;
    ManufactureCompleted = 0;
    Manufacture.Init(world);
    Blueprints.Init(world);
    if (!CreaturePool.Init(world))
        return 0;
    // 6
    for (PlayerRoomPlacmentInfo& record : RoomRemovalInfo)
        record = PlayerRoomPlacmentInfo{};
    ComputerPlayerOn = 0;
    ComputerPlayer.reset();
    if (Number >= 3) {
        // The leading colons pick the class, since the member has the same name. A failed
        // allocation of the object gives null here, while one inside Attach arrives as an
        // exception; both end Init with 0 and no computer player.
        ComputerPlayer.reset(new (std::nothrow)::ComputerPlayer());
        if (!ComputerPlayer)
            return 0;
        try {
            ComputerPlayer->Attach(world, this);
        } catch (const std::bad_alloc&) {
            ComputerPlayer.reset();
            return 0;
        }
    }
    // 7
    DefeatSoundHandle = 0;
    GemX = GemY = 0;
    GemId = 0;
    ResearchProgressionObject = 0;
    EntranceLastSackedCreatureTypeId = 0;
    LastPayDayTime = WorldPayDayTime = 0;
    // 8: the hero side's wall and outpost meshes (presentation).
    if (Number == 1 && manager) {
        manager->LoadHeroWallMeshes("Herowall_LevelDefault");
        manager->LoadHeroOutpostMeshes();
    }
    // 9: the portal records of the world's creature types.
    const int32_t creatureTypes = world ? world->GetNumberOfCreatureTypes() : 0;
    // Every record is reset, but only those below both limits get a type id. Without a world
    // creatureTypes is 0, which also keeps the loop from using the null world.
    for (int32_t k = 0; k < kEntranceRecordCount; ++k) {
        CreatureEntranceInfo[k] = ::CreatureEntranceInfo{};
        if (k < kEntranceRecordsUsed && k < creatureTypes)
            CreatureEntranceInfo[k].TypeId = world->GetCreatureTypeIdAt(k);
    }
    PossessedCreatureInitialGold = GameTickDied = FireworksTime = 0;
    for (int32_t& used : CreatureUsed)
        used = 0;
    for (int8_t& active : CryptPowersPeopleActive)
        active = 0;
    for (int32_t& entry : MessageRepeatState)
        entry = 0;
    return 1;
}

// The computer player is detached while it still exists and destroyed after that; the lists are
// closed next and the manager is let go last.
void CPlayer::Release()
{
    ComputerPlayerOn = 0;
    if (ComputerPlayer)
        ComputerPlayer->Detach();
    ComputerPlayer.reset();
    Tasks.Close();
    Manufacture.Close();
    Blueprints.Close();
    CreaturePool.Release();
    Manager = nullptr;
}

// Adds up the Strength of the creatures' types; a creature without type data adds nothing.
int32_t CPlayer::GetTotalCreatureValue()
{
    int32_t sum = 0;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&sum](CThing* thing) {
        if (CCreature* creature = TagCast<CCreature>(thing)) {
            if (creature->TypeData)
                sum += creature->TypeData->Strength;
        }
    });
    return sum;
}

// A player is its own ally. For others only this player's Ally entry is read, so the answer can
// differ when asked the other way round. A dead tag, a tag that is no player, or a Number of 8 or
// more, beyond the table, gives 0.
int32_t CPlayer::IsAlliedWith(uint16_t otherTag)
{
    if (otherTag == TagId)
        return 1;
    CPlayer* other = IsTagAlive(otherTag) ? TagCast<CPlayer>(ThingTagTable[otherTag]) : nullptr;
    if (!other || other->Number >= 8)
        return 0;
    return Ally[other->Number] != 0 ? 1 : 0;
}

// The plain opposite of IsAlliedWith, so a tag that names no live player counts as an enemy.
int32_t CPlayer::IsEnemyOf(uint16_t otherTag)
{
    return IsAlliedWith(otherTag) ? 0 : 1;
}

// Gives the tag both as the result and through the pointer, which may be null. An index outside
// the filled part of the hand gives 0.
int32_t CPlayer::GetThingInHand(int32_t index, uint16_t* tag)
{
    uint16_t found = 0;
    if (index >= 0 && index < NumberOfThingsInHand && index < kPlayerHandSize)
        found = ThingInHand[index];
    if (tag)
        *tag = found;
    return found;
}

// Copies at most kPlayerNameLength - 1 characters and zeroes the rest, so the name always ends in
// 0 and nothing of a longer old name remains. Null clears it.
void CPlayer::SetName(const char16_t* name)
{
    int32_t i = 0;
    if (name) {
        for (; i < kPlayerNameLength - 1 && name[i]; ++i)
            Name[i] = name[i];
    }
    for (; i < kPlayerNameLength; ++i)
        Name[i] = 0;
}

void CPlayer::SetDungeonHeartPosition(int32_t column, int32_t row)
{
    DungeonHeartPosition[0] = uint16_t(column);
    DungeonHeartPosition[1] = uint16_t(row);
    // The heart's tile, widened three tiles each way within the map.
    OwnedArea[0] = OwnedArea[2] = column;
    OwnedArea[1] = OwnedArea[3] = row;
    ExtendOwnedArea(column - 3, row - 3);
    ExtendOwnedArea(column + 3, row + 3);
}

void CPlayer::GetDungeonHeartPosition(uint16_t* column, uint16_t* row) const
{
    if (column)
        *column = DungeonHeartPosition[0];
    if (row)
        *row = DungeonHeartPosition[1];
}

// Grows the rectangle to take in the tile with a one-tile margin, never
// past the map's inner border (columns 1..width-2, rows 1..height-2).
void CPlayer::ExtendOwnedArea(int32_t column, int32_t row)
{
    const CWorld* world = Manager ? Manager->World : nullptr;
    const int32_t width = world ? int32_t(world->Map.Width) : 0;
    const int32_t height = world ? int32_t(world->Map.Height) : 0;
    // A tile on the edge counts as outside, so that the margin is kept: low 5 with value 5 becomes
    // 4. On a map 64 wide, value 0 gives a low edge of 1, and value 63 gives a high edge of 62. A
    // value strictly between the edges changes nothing.
    auto grow = [](int32_t& low, int32_t& high, int32_t value, int32_t size) {
        if (low >= value) {
            low = value - 1 < 1 ? 1 : value - 1;
        } else if (value >= high) {
            high = value + 1 > size - 2 ? size - 2 : value + 1;
        }
    };
    grow(OwnedArea[0], OwnedArea[2], column, width);
    grow(OwnedArea[1], OwnedArea[3], row, height);
}

// Takes in each tile the player owns but gives up none that were lost; for that, RebuildOwnedArea
// resets the rectangle first.
void CPlayer::ExtendOwnedAreaOverMap()
{
    const CWorld* world = Manager ? Manager->World : nullptr;
    if (!world || !world->Map.Opened)
        return;
    for (uint32_t row = 0; row < world->Map.Height; ++row)
        for (uint32_t column = 0; column < world->Map.Width; ++column)
            if (world->Map.GetMapElement(column, row)->GetOwnerTag() == TagId)
                ExtendOwnedArea(int32_t(column), int32_t(row));
}

void CPlayer::RefreshOwnedTiles()
{
    CWorld* world = Manager ? Manager->World : nullptr;
    if (!world || !world->Map.Opened)
        return;
    for (uint32_t row = 0; row < world->Map.Height; ++row)
        for (uint32_t column = 0; column < world->Map.Width; ++column) {
            MapElement* element = world->Map.GetMapElement(column, row);
            if (element->GetOwnerTag() == TagId)
                element->MarkChanged();
        }
}

// Going back to the level's rectangle before the scan is what lets the area shrink after a lost
// tile. The flag is cleared last, once the area is up to date.
void CPlayer::RebuildOwnedArea()
{
    std::memcpy(OwnedArea, LevelOwnedArea, sizeof OwnedArea);
    ExtendOwnedAreaOverMap();
    OwnedAreaLostTile = false;
}

// The block must hold kComputerPlayerSettingsLevelBytes bytes; the settings beyond them stay 0. A
// result of 0 does not mean the block was refused: without a computer player the settings are
// stored but not applied.
int32_t CPlayer::SetComputerPlayerSettings(const uint8_t* block)
{
    std::memset(ComputerPlayerSettings, 0, sizeof ComputerPlayerSettings);
    if (!block)
        return 0;
    std::memcpy(ComputerPlayerSettings, block, kComputerPlayerSettingsLevelBytes);
    if (!ComputerPlayer)
        return 0;
    ComputerPlayer->ApplySettings(ComputerPlayerSettings);
    return 1;
}

int32_t CPlayer::SetComputerPlayerPreset(int32_t preset)
{
    return ComputerPlayer ? ComputerPlayer->ApplyPreset(preset) : 0;
}

void CPlayer::TurnComputerPlayerOn()
{
    if (!ComputerPlayer)
        return;
    ComputerPlayerOn = 1;
    ComputerPlayer->Reset();
}

int32_t CPlayer::StartComputerPlayer()
{
    CWorld* world = Manager ? Manager->World : nullptr;
    return ComputerPlayer ? ComputerPlayer->Start(world, this) : 0;
}

void CPlayer::GiveComputerPlayerStartMana()
{
    if (ComputerPlayer)
        ComputerPlayer->GiveStartMana();
}

int32_t CPlayer::GetNumberOfCreaturesOfType(uint8_t type)
{
    int32_t count = 0;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (CCreature* creature = TagCast<CCreature>(thing))
            count += creature->TypeId == type ? 1 : 0;
    });
    return count;
}

// Blueprints count as well as finished doors, since only the type is compared.
int32_t CPlayer::GetNumberOfDoorsOfType(uint8_t type)
{
    int32_t count = 0;
    WalkTagList<CThing>(ThingsOwnedList[kThingDoor], &CThing::PlayerNode, [&](CThing* thing) {
        if (CDoor* door = TagCast<CDoor>(thing))
            count += door->TypeId == type ? 1 : 0;
    });
    return count;
}

int32_t CPlayer::GetNumberOfTrapsOfType(uint8_t type)
{
    int32_t count = 0;
    WalkTagList<CThing>(ThingsOwnedList[kThingTrap], &CThing::PlayerNode, [&](CThing* thing) {
        if (CTrap* trap = TagCast<CTrap>(thing))
            count += trap->TypeId == type ? 1 : 0;
    });
    return count;
}

int32_t CPlayer::AddToValue(int32_t amount)
{
    StoredValue += amount;
    return StoredValue;
}
