// The player record's saved block, checksum and dump, its statistics and
// creature pool, and the kill counts at a creature's death.
#include <cstdio>
#include <vector>

#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/LogFormat.h"

// ---- Statistics ---------------------------------------------------------

uint32_t Statistics::GetChecksum() const
{
    // The sum is unsigned, so overflow wraps with a defined result, and a negative counter works
    // as a subtraction: -1 converts to 0xFFFFFFFF and lowers the sum by 1. Addition ignores order,
    // so two fields that trade values leave the checksum unchanged.
    uint32_t sum = 0;
    // The fields are summed in groups because a braced list in a range-for must have a single
    // element type. A new counter has to join the group of its own width.
    for (int32_t value : {DungeonHeartsDestroyed, EnemyCreaturesKilled, HeroesDestroyed, RoomsTakenOver,
                          RoomExtraPoints, LandOwned, GoldMined, ManaStored, ItemsManufactured, CreaturesCommanded,
                          CreaturesConverted, CreatureTraining})
        sum += uint32_t(value);
    sum += LevelWon;
    for (int32_t value : {OwnCreaturesKilled, MoneySpent, NumberOfThingsResearched, TimeTaken})
        sum += uint32_t(value);
    // These counters are signed bytes and are widened with their sign, so -2 lowers the sum by 2
    // instead of adding 254.
    for (int8_t value : {SpecialsFound, SpecialsMissed, SecretLevelsMissed})
        sum += uint32_t(int32_t(value));
    return sum;
}

// Prints the fields in the order in which GetChecksum adds them, so two dumps can be compared line
// by line when the checksums differ. A new statistic belongs here, in GetChecksum, and at the same
// position in WriteRawBlock and ReadRawBlock.
void Statistics::Dump() const
{
    LogMessage("    Statistics:\n");
    LogMessage("      DungeonHeartsDestroyed %d\n", DungeonHeartsDestroyed);
    LogMessage("      EnemyCreaturesKilled %d\n", EnemyCreaturesKilled);
    LogMessage("      HeroesDestroyed %d\n", HeroesDestroyed);
    LogMessage("      RoomsTakenOver %d\n", RoomsTakenOver);
    LogMessage("      RoomExtraPoints %d\n", RoomExtraPoints);
    LogMessage("      LandOwned %d\n", LandOwned);
    LogMessage("      GoldMined %d\n", GoldMined);
    LogMessage("      ManaStored %d\n", ManaStored);
    LogMessage("      ItemsManufactured %d\n", ItemsManufactured);
    LogMessage("      CreaturesCommanded %d\n", CreaturesCommanded);
    LogMessage("      CreaturesConverted %d\n", CreaturesConverted);
    LogMessage("      CreatureTraining %d\n", CreatureTraining);
    LogMessage("      LevelWon %d\n", LevelWon);
    LogMessage("      OwnCreaturesKilled %d\n", OwnCreaturesKilled);
    LogMessage("      MoneySpent %d\n", MoneySpent);
    LogMessage("      NumberOfThingsResearched %d\n", NumberOfThingsResearched);
    LogMessage("      TimeTaken %d\n", TimeTaken);
    LogMessage("      SpecialsFound %d\n", SpecialsFound);
    LogMessage("      SpecialsMissed %d\n", SpecialsMissed);
    LogMessage("      SecretLevelsMissed %d\n", SecretLevelsMissed);
}

// Sums the same eight values that WritePlacement saves. CurrentMoveCount is signed and keeps its
// sign when widened, so a negative count lowers the sum.
uint32_t PlayerRoomPlacmentInfo::GetChecksum() const
{
    return uint32_t(RoomTypeId) + uint32_t(StartX) + uint32_t(StartY) + uint32_t(EndX) + uint32_t(EndY) +
           DisplayedCost + uint32_t(int32_t(CurrentMoveCount)) + uint32_t(GameTickInitiated);
}

// ---- Creature pool ------------------------------------------------------

int32_t CCreaturePool::Init(CWorld* world)
{
    // The world is taken only on the first call after construction or Close. Calling Init on an
    // open pool keeps the world it already has and just zeroes the numbers, which is how Load
    // empties the pool before filling it.
    if (!Opened) {
        World = world;
        Opened = 1;
    }
    for (int32_t& number : m_numbers)
        number = 0;
    return 1;
}

// Dropping the world and the open flag makes GetNumberOfCreatureTypes answer 0, so a closed pool
// holds no type, saves no items and ignores AddCreatures until Init opens it again.
void CCreaturePool::Close()
{
    for (int32_t& number : m_numbers)
        number = 0;
    World = nullptr;
    Opened = 0;
}

// The items are the world's table of creature types (not what a derived
// world may answer for a type), so that a save holds every number kept.
bool CCreaturePool::Holds(uint8_t creatureType) const
{
    // The count is 0 for a closed pool or one without a world, so World is not dereferenced in
    // that case and the answer is false.
    const int32_t count = GetNumberOfCreatureTypes();
    for (int32_t j = 0; j < count; ++j)
        if (World->GetCreatureTypeIdAt(j) == creatureType)
            return true;
    return false;
}

// The number of items that a save, a checksum and a dump walk through. It is capped at 255 because
// ReadBlock and CPlayer::Load refuse a larger count: a world with 300 types would save its first
// 255.
int32_t CCreaturePool::GetNumberOfCreatureTypes() const
{
    if (!Opened || !World)
        return 0;
    const int32_t count = World->GetNumberOfCreatureTypes();
    return count > 255 ? 255 : count;
}

int32_t CCreaturePool::HasCreaturesOfType(uint8_t creatureType) const
{
    // Only a count above 0 has creatures: a pool driven below 0 by returns
    // and scripts has none to give.
    return Holds(creatureType) && m_numbers[creatureType] > 0 ? 1 : 0;
}

// The number of a type the world does not define (yet: a level's values
// may come before its types) is kept by its id too, but neither saved nor
// checksummed.
void CCreaturePool::AddCreatures(uint8_t creatureType, int32_t count)
{
    // The number is indexed by the type id, not by the type's position in the world's table. The
    // addition is done unsigned so that an overflow wraps instead of being undefined, and a
    // negative count takes creatures away without the check that TakeCreatures makes.
    if (Opened)
        m_numbers[creatureType] = int32_t(uint32_t(m_numbers[creatureType]) + uint32_t(count));
}

// Takes all of the request or nothing. With 3 in the pool, a request for 4 returns 0 and leaves 3,
// while a request for 3 returns 1 and leaves 0. A type the world does not define is refused even
// if AddCreatures has kept a number for it.
int32_t CCreaturePool::TakeCreatures(uint8_t creatureType, int32_t count)
{
    // Signed: a negative count never covers a request.
    if (!Holds(creatureType) || int64_t(m_numbers[creatureType]) < int64_t(count))
        return 0;
    m_numbers[creatureType] = int32_t(uint32_t(m_numbers[creatureType]) - uint32_t(count));
    return 1;
}

// Sets the number to 0 whatever its sign, which also ends a debt below 0. The result tells whether
// the world defines the type, not whether there was anything to clear.
int32_t CCreaturePool::ClearType(uint8_t creatureType)
{
    if (!Holds(creatureType))
        return 0;
    m_numbers[creatureType] = 0;
    return 1;
}

// Gives the raw number, so it may be negative or belong to a type the world does not define.
// HasCreaturesOfType is the one to ask whether creatures can be had.
int32_t CCreaturePool::GetCount(uint8_t creatureType) const
{
    return Opened ? m_numbers[creatureType] : 0;
}

// Writes a 4-byte count and then 5 bytes per type: the id and its number. Three types make 4 + 3 *
// 5 = 19 bytes. CPlayer::Load relies on the 5 bytes to work out how much to read.
void CCreaturePool::WriteBlock(ByteWriter& out) const
{
    const int32_t count = GetNumberOfCreatureTypes();
    out.I32(count);
    for (int32_t j = 0; j < count; ++j) {
        const uint8_t type = World->GetCreatureTypeIdAt(j);
        out.U8(type);
        out.I32(m_numbers[type]);
    }
}

int32_t CCreaturePool::ReadBlock(ByteReader& in)
{
    const int32_t count = in.I32();
    // The length is checked before the loop, so a short block changes no number. A count of 10,
    // for example, needs 50 more bytes. The negative test has to come before the conversion to
    // size_t, which would turn a negative count into a huge one.
    if (!in.Ok() || count < 0 || count > 255 || in.Remaining() < size_t(count) * 5) {
        LogMessage("CreaturePool: the item count is out of range or the items are short\n");
        return 0;
    }
    // Each item is added to what the pool already holds, so the pool must be emptied with Init
    // first, and a type listed twice ends up with the sum of both numbers. On a closed pool
    // AddCreatures drops the items, though they are still read.
    for (int32_t j = 0; j < count; ++j) {
        const uint8_t type = in.U8();
        const int32_t number = in.I32();
        // A type this world does not define (yet: a saved game's load may
        // come before the level's types) is kept by its id, not as an item.
        AddCreatures(type, number);
    }
    return in.Ok() ? 1 : 0;
}

// Mixes in the open flag and the type ids as well as the numbers, so an open pool of zeros differs
// from a closed one. It walks the world's table as WriteBlock does, and so covers the same types.
uint32_t CCreaturePool::GetChecksum() const
{
    const int32_t count = GetNumberOfCreatureTypes();
    uint32_t sum = uint32_t(Opened) + uint32_t(count);
    for (int32_t j = 0; j < count; ++j) {
        const uint8_t type = World->GetCreatureTypeIdAt(j);
        sum += type + uint32_t(m_numbers[type]);
    }
    return sum;
}

void CCreaturePool::Dump() const
{
    LogMessage("      CreaturePool:\n");
    LogMessage("        Opened %d\n", Opened);
    const int32_t count = GetNumberOfCreatureTypes();
    LogMessage("        NumberOfCreatureTypes %d\n", count);
    for (int32_t j = 0; j < count; ++j) {
        const uint8_t type = World->GetCreatureTypeIdAt(j);
        LogMessage("        Item %d\n", j);
        LogMessage("          TypeId %d\n", type);
        LogMessage("          Number %d\n", m_numbers[type]);
    }
}

// ---- The player's block -------------------------------------------------

namespace {

// One record takes 25 bytes: 1 for the type, 16 for the four coordinates, 2 for the cost, 2 for
// the move count and 4 for the tick. ReadPlacement must read the same widths in the same order, or
// everything after the record in the raw block shifts.
void WritePlacement(ByteWriter& out, const PlayerRoomPlacmentInfo& r)
{
    out.U8(r.RoomTypeId);
    out.I32(r.StartX);
    out.I32(r.StartY);
    out.I32(r.EndX);
    out.I32(r.EndY);
    out.U16(r.DisplayedCost);
    out.I16(r.CurrentMoveCount);
    out.I32(r.GameTickInitiated);
}

// Applies the values as they come, with no range check. The caller supplies a reader with enough
// bytes, since nothing here tests for a short one.
void ReadPlacement(ByteReader& in, PlayerRoomPlacmentInfo& r)
{
    r.RoomTypeId = in.U8();
    r.StartX = in.I32();
    r.StartY = in.I32();
    r.EndX = in.I32();
    r.EndY = in.I32();
    r.DisplayedCost = in.U16();
    r.CurrentMoveCount = in.I16();
    r.GameTickInitiated = in.I32();
}

void DumpPlacement(const char* name, int32_t index, const PlayerRoomPlacmentInfo& r)
{
    LogMessage("    %s %d:\n", name, index);
    LogMessage("      RoomTypeId %d\n", r.RoomTypeId);
    LogMessage("      Start (%d, %d)\n", r.StartX, r.StartY);
    LogMessage("      End (%d, %d)\n", r.EndX, r.EndY);
    LogMessage("      DisplayedCost %d\n", r.DisplayedCost);
    LogMessage("      CurrentMoveCount %d\n", r.CurrentMoveCount);
    LogMessage("      GameTickInitiated %d\n", r.GameTickInitiated);
}

// The world's types of one table kind, in the world's order.
enum class TableKind { Creature, Room, Door, Trap, Spell };

// Answers 0 without a world. That is what protects TableTypeAt, which uses the world unchecked:
// its callers loop up to this count and so never reach it with a null world.
int32_t TableCount(CWorld* world, TableKind kind)
{
    if (!world)
        return 0;
    switch (kind) {
    case TableKind::Creature: return world->GetNumberOfCreatureTypes();
    case TableKind::Room: return world->GetNumberOfRoomTypes();
    case TableKind::Door: return world->GetNumberOfDoorTypes();
    case TableKind::Trap: return world->GetNumberOfTrapTypes();
    case TableKind::Spell: return world->GetNumberOfUmbrexSpellTypes();
    }
    return 0;
}

// Turns a position in the world's table into a type id. Saved tables are ordered by position while
// the player's arrays are indexed by id, so each access goes through this step.
uint8_t TableTypeAt(CWorld* world, TableKind kind, int32_t index)
{
    switch (kind) {
    case TableKind::Creature: return world->GetCreatureTypeIdAt(index);
    case TableKind::Room: return world->GetRoomTypeIdAt(index);
    case TableKind::Door: return world->GetDoorTypeIdAt(index);
    case TableKind::Trap: return world->GetTrapTypeIdAt(index);
    case TableKind::Spell: return world->GetUmbrexSpellTypeIdAt(index);
    }
    return 0;
}

// Reads exactly count bytes, or returns 0. The buffer is resized and zeroed first, so whatever it
// held from an earlier section is gone even when the read fails.
int32_t ReadFromFile(FileSystem::QvFile* file, std::vector<uint8_t>& bytes, size_t count)
{
    bytes.assign(count, 0);
    int32_t result = 0;
    // An empty section succeeds without touching the file. A world with no types of some kind has
    // a table header but no values after it.
    if (count == 0)
        return 1;
    // FileReadExact takes a 32-bit length, so a larger count is refused before the cast could turn
    // it negative.
    return file && count <= size_t(INT32_MAX) && FileReadExact(&result, file, bytes.data(), int32_t(count)) ? 1 : 0;
}

} // namespace

// The layout is fixed: Load reads exactly kPlayerRawBlockSize bytes for it, and ReadRawBlock takes
// the fields back by position alone. A change of order or width must be made in both methods.
// Anything that moves NumberOfThingsInHand also moves the offset that Load checks before parsing.
void CPlayer::WriteRawBlock(ByteWriter& out) const
{
    out.U32(PlayerFlags);
    for (int32_t value : {ImpProcessedCounter, Money, CurrentMana, ManaIncreaseRate, NumberOfManufacturingCreatures,
                          NumberOfResearchingCreatures, LastScanTick, PlayerScanTick, ManaGainTick,
                          LastLowManaWarningTick, ImpGenerateTick, ImpPopScanTick, LastTrapManaWarningTick,
                          LastNoManaWarningTick})
        out.I32(value);
    // The whole hand array is written, not just the first NumberOfThingsInHand tags, which keeps
    // the block the same size for every player.
    for (uint16_t tag : ThingInHand)
        out.U16(tag);
    out.U16(KilledByPlayerId);
    out.U16(CreaturePossessed);
    out.U16(CreatureHeldInPossession);
    out.U16(CallToArmsTag);
    out.U16(CallToArmsPosition[0]);
    out.U16(CallToArmsPosition[1]);
    out.I32(CallToArmsManaTick);
    const Statistics& st = Stats;
    for (int32_t value : {st.DungeonHeartsDestroyed, st.EnemyCreaturesKilled, st.HeroesDestroyed, st.RoomsTakenOver,
                          st.RoomExtraPoints, st.LandOwned, st.GoldMined, st.ManaStored, st.ItemsManufactured,
                          st.CreaturesCommanded, st.CreaturesConverted, st.CreatureTraining})
        out.I32(value);
    out.U8(st.LevelWon);
    for (int32_t value : {st.OwnCreaturesKilled, st.MoneySpent, st.NumberOfThingsResearched, st.TimeTaken})
        out.I32(value);
    out.I8(st.SpecialsFound);
    out.I8(st.SpecialsMissed);
    out.I8(st.SecretLevelsMissed);
    for (int32_t value : {Instance.Type, Instance.StartTime, Instance.Data1, Instance.Data2, Instance.Data3})
        out.I32(value);
    out.I32(Status);
    out.U16(ObjectiveTextId);
    for (uint16_t count : CreaturesKilled)
        out.U16(count);
    for (uint8_t entry : Ally)
        out.U8(entry);
    for (uint8_t entry : OfferedAllyTo)
        out.U8(entry);
    out.U8(ObjectiveActionPointId);
    // With a 64-entry hand, the fields up to ObjectiveTextId take 298 bytes, the kill counts and
    // the two alliance tables the next 30, and ObjectiveActionPointId the byte at 328. That puts
    // this count at 329, the byte Load tests.
    out.U8(NumberOfThingsInHand);
    out.U8(MaxNumberOfThingsInHand);
    out.U8(FreeRangeChickenCount);
    for (const PlayerRoomPlacmentInfo& record : RoomPlacementInfo)
        WritePlacement(out, record);
    out.U16(CasinoBigWinnerGameTickRemaining);
    out.I32(ResearchCompleted);
    out.I32(ResearchPoint);
    out.U16(ManufactureCompleted);
    // The two lists are written inside the raw block, so their written size is part of
    // kPlayerRawBlockSize.
    Manufacture.Write(out);
    Blueprints.Write(out);
    for (int32_t value : HornyWorldEntrancePosition)
        out.I32(value);
    out.I32(GemX);
    out.I32(GemY);
    out.U16(GemId);
    out.I32(DungeonArea);
    out.U16(DungeonHeartPosition[0]);
    out.U16(DungeonHeartPosition[1]);
    out.U8(EntranceLastSackedCreatureTypeId);
    out.I32(LastLowManaMessageId);
    out.U8(DestructorEffectCount);
    out.U16(ResearchProgressionObject);
    out.I32(LastPayDayTime);
    out.I32(WorldPayDayTime);
    // The leading :: is needed because the member array has the same name as its type and hides it
    // inside the class. All records are written, at 18 bytes each, although the checksum and the
    // dump stop at kEntranceRecordsUsed or the number of creature types.
    for (const ::CreatureEntranceInfo& e : CreatureEntranceInfo) {
        out.U8(e.TypeId);
        out.U8(e.Arrived);
        out.I32(e.Attracted);
        out.I32(e.AttractionBoost);
        out.I32(e.Reserved);
        out.I32(e.SackPenalty);
    }
    out.I32(PossessedCreatureInitialGold);
    for (const PlayerRoomPlacmentInfo& record : RoomRemovalInfo)
        WritePlacement(out, record);
    out.I32(GameTickDied);
    out.I32(NumberOfSlaps);
    for (char16_t c : Name)
        out.U16(uint16_t(c));
    // Thirty-two zero bytes hold a place in the layout after the name. ReadRawBlock skips the same
    // number, so they can't be dropped on one side alone.
    for (int32_t i = 0; i < 32; ++i)
        out.U8(0);
    out.I32(DiscoInfernoCount);
    for (int32_t entry : MessageRepeatState)
        out.I32(entry);
    for (int32_t used : CreatureUsed)
        out.I32(used);
    for (int8_t active : CryptPowersPeopleActive)
        out.I8(active);
}

// The mirror of WriteRawBlock, field by field. It does not ask the reader whether it ran short:
// Load hands it a buffer of exactly kPlayerRawBlockSize bytes and has already checked the hand
// count in it.
void CPlayer::ReadRawBlock(ByteReader& in)
{
    PlayerFlags = in.U32();
    // The list holds addresses, so the loop stores into the members themselves. Its order must
    // match the value list in WriteRawBlock: two swapped entries would still compile and load,
    // with each value in the other's field.
    for (int32_t* value : {&ImpProcessedCounter, &Money, &CurrentMana, &ManaIncreaseRate,
                           &NumberOfManufacturingCreatures, &NumberOfResearchingCreatures, &LastScanTick,
                           &PlayerScanTick, &ManaGainTick, &LastLowManaWarningTick, &ImpGenerateTick, &ImpPopScanTick,
                           &LastTrapManaWarningTick, &LastNoManaWarningTick})
        *value = in.I32();
    for (uint16_t& tag : ThingInHand)
        tag = in.U16();
    KilledByPlayerId = in.U16();
    CreaturePossessed = in.U16();
    CreatureHeldInPossession = in.U16();
    CallToArmsTag = in.U16();
    CallToArmsPosition[0] = in.U16();
    CallToArmsPosition[1] = in.U16();
    CallToArmsManaTick = in.I32();
    Statistics& st = Stats;
    for (int32_t* value : {&st.DungeonHeartsDestroyed, &st.EnemyCreaturesKilled, &st.HeroesDestroyed,
                           &st.RoomsTakenOver, &st.RoomExtraPoints, &st.LandOwned, &st.GoldMined, &st.ManaStored,
                           &st.ItemsManufactured, &st.CreaturesCommanded, &st.CreaturesConverted,
                           &st.CreatureTraining})
        *value = in.I32();
    st.LevelWon = in.U8();
    for (int32_t* value : {&st.OwnCreaturesKilled, &st.MoneySpent, &st.NumberOfThingsResearched, &st.TimeTaken})
        *value = in.I32();
    st.SpecialsFound = in.I8();
    st.SpecialsMissed = in.I8();
    st.SecretLevelsMissed = in.I8();
    for (int32_t* value : {&Instance.Type, &Instance.StartTime, &Instance.Data1, &Instance.Data2, &Instance.Data3})
        *value = in.I32();
    // An instance type outside the table would run nothing: none runs.
    if (Instance.Type < 0 || Instance.Type > 6)
        ClearInstance();
    Status = in.I32();
    ObjectiveTextId = in.U16();
    for (uint16_t& count : CreaturesKilled)
        count = in.U16();
    for (uint8_t& entry : Ally)
        entry = in.U8();
    for (uint8_t& entry : OfferedAllyTo)
        entry = in.U8();
    ObjectiveActionPointId = in.U8();
    NumberOfThingsInHand = in.U8();
    MaxNumberOfThingsInHand = in.U8();
    FreeRangeChickenCount = in.U8();
    for (PlayerRoomPlacmentInfo& record : RoomPlacementInfo)
        ReadPlacement(in, record);
    CasinoBigWinnerGameTickRemaining = in.U16();
    ResearchCompleted = in.I32();
    ResearchPoint = in.I32();
    {
        // An item index outside the world's order counts as no item.
        const CWorld* orderWorld = Manager ? Manager->World : nullptr;
        // Without a manager or world the order counts as empty. The accepted range is 0 to used,
        // both included: with 5 used items, 5 is kept, while 6 or -1 is logged and becomes 0, the
        // value for no item. With an empty order any saved point other than 0 is reset.
        const int32_t used = orderWorld ? orderWorld->ResearchOrder.NumberOfUsedItems() : 0;
        if (ResearchPoint < 0 || ResearchPoint > used) {
            LogMessage("CPlayer::Load: research item %d is outside the order of %d items\n", ResearchPoint, used);
            ResearchPoint = 0;
        }
    }
    ManufactureCompleted = in.U16();
    // The lists' world references are this world's, whatever was saved.
    CWorld* const manufactureWorld = Manufacture.World;
    // Both pointers are put aside before Read and put back after it, so later code, including the
    // Init calls in Load, works with the world these lists had before the load.
    CWorld* const blueprintWorld = Blueprints.World;
    Manufacture.Read(in);
    Blueprints.Read(in);
    Manufacture.World = manufactureWorld;
    Blueprints.World = blueprintWorld;
    for (int32_t& value : HornyWorldEntrancePosition)
        value = in.I32();
    GemX = in.I32();
    GemY = in.I32();
    GemId = in.U16();
    DungeonArea = in.I32();
    DungeonHeartPosition[0] = in.U16();
    DungeonHeartPosition[1] = in.U16();
    EntranceLastSackedCreatureTypeId = in.U8();
    LastLowManaMessageId = in.I32();
    DestructorEffectCount = in.U8();
    ResearchProgressionObject = in.U16();
    // The pay-day clock is restored as absolute game turns, so it stays right only alongside the
    // game turn it was saved with. A WorldPayDayTime of 0 means that no clock runs, and
    // ProcessPayDay returns at once.
    LastPayDayTime = in.I32();
    WorldPayDayTime = in.I32();
    for (::CreatureEntranceInfo& e : CreatureEntranceInfo) {
        e.TypeId = in.U8();
        e.Arrived = in.U8();
        e.Attracted = in.I32();
        e.AttractionBoost = in.I32();
        e.Reserved = in.I32();
        e.SackPenalty = in.I32();
    }
    PossessedCreatureInitialGold = in.I32();
    for (PlayerRoomPlacmentInfo& record : RoomRemovalInfo)
        ReadPlacement(in, record);
    GameTickDied = in.I32();
    NumberOfSlaps = in.I32();
    for (char16_t& c : Name)
        c = char16_t(in.U16());
    // Passes over the 32 zero bytes that WriteRawBlock puts after the name; without this
    // DiscoInfernoCount and all that follows would be read from the wrong place.
    in.Skip(32);
    DiscoInfernoCount = in.I32();
    for (int32_t& entry : MessageRepeatState)
        entry = in.I32();
    for (int32_t& used : CreatureUsed)
        used = in.I32();
    for (int8_t& active : CryptPowersPeopleActive)
        active = in.I8();
}

// The order is number, tag, raw block, the five type tables, the task stack, the creature pool,
// the computer flag and the computer player's block. Load takes the same order but starts after
// the first three bytes, the number and the tag, which its caller must have consumed.
void CPlayer::WriteBlock(ByteWriter& out) const
{
    out.U8(Number);
    out.U16(TagId);
    WriteRawBlock(out);
    CWorld* world = Manager ? Manager->World : nullptr;
    const int32_t rooms = TableCount(world, TableKind::Room);
    // Each table opens with 8 bytes, a fixed header value and the number of types. Load compares
    // both with its own world, so a save made with different tables is refused instead of being
    // assigned to the wrong types.
    out.I32(kPlayerRoomHeader);
    out.U32(uint32_t(rooms));
    // The values are stored by column: the availability of every room type first, then the
    // upgrades. Two types with values (1, 0) and (2, 5) are written as 1, 2, 0, 5. Load reads the
    // columns in two passes for the same reason.
    for (int32_t i = 0; i < rooms; ++i)
        out.I32(RoomInfo[TableTypeAt(world, TableKind::Room, i)].Availability);
    for (int32_t i = 0; i < rooms; ++i)
        out.I32(RoomInfo[TableTypeAt(world, TableKind::Room, i)].Upgraded);
    // Creature types store one value each, availability, and no upgrade column, so they are
    // written apart from the two-column sections below. Load marks the difference with 1 in its
    // values field.
    const int32_t creatures = TableCount(world, TableKind::Creature);
    out.I32(kPlayerCreatureHeader);
    out.U32(uint32_t(creatures));
    for (int32_t i = 0; i < creatures; ++i)
        out.I32(CreatureInfo[TableTypeAt(world, TableKind::Creature, i)].Availability);
    const struct {
        int32_t header;
        TableKind kind;
        const PlayerTypeInfo* table;
    } sections[] = {{kPlayerDoorHeader, TableKind::Door, DoorInfo},
                    {kPlayerTrapHeader, TableKind::Trap, TrapInfo},
                    {kPlayerSpellHeader, TableKind::Spell, UmbrexSpellInfo}};
    // The section order of door, trap and spell must match the sections table in Load, which
    // expects the headers in that sequence.
    for (const auto& section : sections) {
        const int32_t n = TableCount(world, section.kind);
        out.I32(section.header);
        out.U32(uint32_t(n));
        for (int32_t i = 0; i < n; ++i)
            out.I32(section.table[TableTypeAt(world, section.kind, i)].Availability);
        for (int32_t i = 0; i < n; ++i)
            out.I32(section.table[TableTypeAt(world, section.kind, i)].Upgraded);
    }
    // Nothing in the block records whether the task stack was written. The player that loads it
    // must have its stack open exactly when the saving player had, or the pool's count would be
    // read from the wrong bytes.
    if (Tasks.IsOpen())
        Tasks.WriteBlock(out);
    CreaturePool.WriteBlock(out);
    out.U8(ComputerPlayerOn);
    // The computer player's block.
    if (ComputerPlayerOn) {
        // When the flag is on but there is no computer player object, zeros fill its place,
        // because Load reads kComputerPlayerBlockSize bytes whenever the flag is not 0.
        // ComputerPlayer's own WriteBlock has to produce that same size.
        if (ComputerPlayer)
            ComputerPlayer->WriteBlock(out);
        else
            for (size_t i = 0; i < kComputerPlayerBlockSize; ++i)
                out.U8(0);
    }
}

// The block is built in memory first and written with one call, so a null file or a failed write
// is reported in a single place. Returns 1 on success and 0 on failure.
int32_t CPlayer::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    WriteBlock(out);
    int32_t result = 0;
    if (!file || !FileWriteExact(&result, file, out.Data().data(), int32_t(out.Size()))) {
        LogMessage("Player %d: the player block could not be written\n", Number);
        return 0;
    }
    return 1;
}

// Reads the block after the number byte and the tag, section by section,
// each checked before any of it is applied.
int32_t CPlayer::Load(FileSystem::QvFile* file)
{
    // Logs the reason and returns 0, so a check can end the load in one statement. Nothing is
    // rolled back: sections applied before the refusal stay in the player, so after a 0 the record
    // is partly old and partly new.
    auto refuse = [this](const char* why) {
        LogMessage("Player %d: the saved block is refused: %s\n", Number, why);
        return 0;
    };
    std::vector<uint8_t> bytes;
    if (!ReadFromFile(file, bytes, kPlayerRawBlockSize))
        return refuse("the raw block is short");
    // The hand count sits at offset 329.
    if (bytes[329] > kPlayerHandSize)
        return refuse("the hand holds more than 64 things");
    // These totals are not in the raw block, so they are cleared here to keep values from before
    // the load from surviving it. MaxManaGainPerSecond comes back later through RestorePlayState.
    NumberOfRooms = 0;
    ManaGainPerSecond = MaxMana = MaxManaGainPerSecond = BasicManaPerSecond = OneShotManaGain = OneShotManaLoss = 0;
    // The upkeeps are not saved: the traps and workers read after the
    // players put them back.
    MaintainImpManaPerSecond = MaintainTrapManaPerSecond = 0;
    {
        ByteReader in(bytes);
        ReadRawBlock(in);
    }
    // The list is already in the player by the time it is tested. On failure it is initialised
    // again with its own world before the refusal, so the bad index or count does not stay behind
    // for later code to use.
    if (!Manufacture.IsValid()) {
        Manufacture.Init(Manufacture.World);
        return refuse("the manufacture list's index or count is outside the ring of 128");
    }
    if (!Blueprints.IsValid()) {
        Blueprints.Init(Blueprints.World);
        return refuse("the blueprint list holds more than 128 tags");
    }
    // The things' load gives the player its free-range food objects back
    // one by one, as it gives it its thing lists.
    FreeRangeChickenCount = 0;
    // Without a world each table count is 0, so the load succeeds only with a block whose tables
    // are empty too.
    CWorld* world = Manager ? Manager->World : nullptr;
    const struct {
        int32_t header;
        TableKind kind;
        int32_t values;   // 4-byte values per record
    } sections[] = {{kPlayerRoomHeader, TableKind::Room, 2},
                    {kPlayerCreatureHeader, TableKind::Creature, 1},
                    {kPlayerDoorHeader, TableKind::Door, 2},
                    {kPlayerTrapHeader, TableKind::Trap, 2},
                    {kPlayerSpellHeader, TableKind::Spell, 2}};
    // The sections are read in the order WriteBlock writes them. One section is checked and
    // applied before the next header is read, so a fault in the door table is found after rooms
    // and creatures have been set.
    for (const auto& section : sections) {
        if (!ReadFromFile(file, bytes, 8))
            return refuse("a table header is short");
        ByteReader head(bytes);
        const int32_t header = head.I32();
        const uint32_t count = head.U32();
        const int32_t n = TableCount(world, section.kind);
        // The count must equal this world's exactly, neither more nor less. That also makes n safe
        // to use for the size below and leaves no surplus values in the file.
        if (header != section.header || count != uint32_t(n))
            return refuse("a table header or count does not match this world's tables");
        // The size covers all columns at once: 20 door types with 2 values each take 20 * 4 * 2 =
        // 160 bytes, while 20 creature types take 80. Both loops below then read from this one
        // buffer.
        if (!ReadFromFile(file, bytes, size_t(n) * 4 * size_t(section.values)))
            return refuse("a table's values are short");
        ByteReader in(bytes);
        // This first pass takes the availability column. The position in the file is turned into a
        // type id here, so the file must come from a world that lists its types in the same order.
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t type = TableTypeAt(world, section.kind, i);
            const int32_t value = in.I32();
            switch (section.kind) {
            case TableKind::Creature: CreatureInfo[type].Availability = value; break;
            case TableKind::Room: RoomInfo[type].Availability = value; break;
            case TableKind::Door: DoorInfo[type].Availability = value; break;
            case TableKind::Trap: TrapInfo[type].Availability = value; break;
            case TableKind::Spell:
                UmbrexSpellInfo[type].Availability = value;
                // This block holds no recharge clock; the saved game's
                // list-order block gives the clocks back at the load's end
                // (CPlayer::RestorePlayState).
                UmbrexSpellInfo[type].TimeLastCast = UmbrexSpellInfo[type].TimeLastChecked = 0;
                break;
            }
        }
        // The same reader goes on where the first pass stopped, at the start of the upgrade
        // column. Creature sections have no such column and skip this, so the final choice in the
        // chain below can only mean spells.
        if (section.values == 2) {
            PlayerTypeInfo* table = section.kind == TableKind::Room   ? RoomInfo
                                    : section.kind == TableKind::Door ? DoorInfo
                                    : section.kind == TableKind::Trap ? TrapInfo
                                                                      : UmbrexSpellInfo;
            for (int32_t i = 0; i < n; ++i)
                table[TableTypeAt(world, section.kind, i)].Upgraded = in.I32();
        }
    }
    // The stack reads straight from the file and not from the shared buffer, so it has to consume
    // exactly the bytes that its WriteBlock produced for the pool's count to follow.
    if (Tasks.IsOpen() && !Tasks.Load(file))
        return refuse("the task stack");
    if (!ReadFromFile(file, bytes, 4))
        return refuse("the creature pool's count is short");
    {
        ByteReader head(bytes);
        // The count is read and limited first because it decides how many bytes to ask for. Up to
        // 255 items of 5 bytes each means at most 1275 bytes.
        const int32_t count = head.I32();
        if (count < 0 || count > 255)
            return refuse("the creature pool's count is outside 0..255");
        std::vector<uint8_t> items;
        if (!ReadFromFile(file, items, size_t(count) * 5))
            return refuse("the creature pool's items are short");
        // ReadBlock expects the count in front of the items, so the items are appended to the 4
        // count bytes still in the buffer. For 3 items it gets 4 + 15 = 19 bytes.
        bytes.insert(bytes.end(), items.begin(), items.end());
        // Empties the pool and, if it was closed, opens it with this world. ReadBlock adds to the
        // existing numbers, so without this step a second load would pile its numbers on top of
        // the first.
        CreaturePool.Init(world);
        ByteReader in(bytes);
        if (!CreaturePool.ReadBlock(in))
            return refuse("the creature pool");
    }
    if (!ReadFromFile(file, bytes, 1))
        return refuse("the computer flag is short");
    // Player numbers below 3 may not carry the flag. The test comes before the flag is stored, so
    // a refused block leaves ComputerPlayerOn as it was.
    if (bytes[0] != 0 && Number < 3)
        return refuse("the hero side and the neutral player have no computer player");
    ComputerPlayerOn = bytes[0];
    if (ComputerPlayerOn) {
        if (!ReadFromFile(file, bytes, kComputerPlayerBlockSize))
            return refuse("the computer player's block is short");
        // The object must exist before the load; this method fills a computer player but does not
        // create one. A block saved with zeros in its place also ends here if the player still has
        // none.
        if (!ComputerPlayer)
            return refuse("the player has no computer player");
        ByteReader in(bytes);
        if (!ComputerPlayer->ReadBlock(in))
            return refuse("the computer player's block");
    }
    return 1;
}

uint32_t CPlayer::GetChecksum()
{
    uint32_t sum = Stats.GetChecksum();
    // The list heads and node links are summed although the block does not save them. After a load
    // the checksum can therefore match only once the rooms and things have been linked again in
    // the same way.
    sum += uint32_t(CallToArmsManaTick) + TorturedCreatureTypeList + PlayerManagerNode.Previous +
           PlayerManagerNode.Next + RoomList + uint32_t(ImpProcessedCounter) + uint32_t(Money);
    for (int32_t edge : OwnedArea)
        sum += uint32_t(edge);
    sum += uint32_t(CallToArmsPosition[0]) + CallToArmsPosition[1] + CallToArmsTag + CreaturePossessed +
           CreatureHeldInPossession + KilledByPlayerId;
    for (int32_t value : {LastTrapManaWarningTick, LastNoManaWarningTick, ImpGenerateTick, ImpPopScanTick,
                          NumberOfManufacturingCreatures, NumberOfResearchingCreatures, CurrentMana, ManaIncreaseRate,
                          ManaGainTick, LastLowManaWarningTick, LastScanTick, PlayerScanTick})
        sum += uint32_t(value);
    // Each set flag adds 1 whatever its position, so this counts the flags and does not tell which
    // are set: turning one off and another on gives the same sum. Bits 12 to 15 are left out.
    for (int32_t bit = 0; bit <= 11; ++bit)
        sum += (PlayerFlags >> bit) & 1u;
    sum += (PlayerFlags >> 16) & 1u;
    sum += (PlayerFlags >> 17) & 1u;
    for (int32_t value : {Instance.Type, Instance.StartTime, Instance.Data1, Instance.Data2, Instance.Data3})
        sum += uint32_t(value);
    sum += Manufacture.GetChecksum();
    for (int32_t kind = 0; kind < kThingKindCount; ++kind)
        sum += ThingsOwnedList[kind] + uint32_t(TotalNumberOfOwnedThings[kind]);
    // Only occupied slots count, so stale tags beyond the hand count do not matter. The second
    // limit keeps the loop inside the array should the count exceed the hand size.
    for (int32_t i = 0; i < NumberOfThingsInHand && i < kPlayerHandSize; ++i)
        sum += ThingInHand[i];
    for (uint16_t count : CreaturesKilled)
        sum += count;
    for (int32_t i = 1; i <= 7; ++i)
        sum += Ally[i];
    for (const PlayerRoomPlacmentInfo& record : RoomPlacementInfo)
        sum += record.GetChecksum();
    for (int32_t used : CreatureUsed)
        sum += uint32_t(used);
    if (Tasks.IsOpen())
        sum += Tasks.GetChecksum();
    sum += CreaturePool.GetChecksum();
    if (ComputerPlayerOn && ComputerPlayer)
        sum += ComputerPlayer->GetChecksum();
    CWorld* world = Manager ? Manager->World : nullptr;
    const int32_t creatureTypes = TableCount(world, TableKind::Creature);
    // Stops at the smaller of the record limit and the world's creature types, so records without
    // a type behind them can't affect the sum.
    for (int32_t k = 0; k < kEntranceRecordsUsed && k < creatureTypes; ++k) {
        const ::CreatureEntranceInfo& e = CreatureEntranceInfo[k];
        sum += e.TypeId + uint32_t(e.Attracted) + uint32_t(e.Reserved);
        // The value is split at bit 12 and the two parts are added. 5000 gives 5000 & 4095 = 904
        // and 5000 >> 12 = 1, so it adds 905 and not 5000. SackPenalty below is treated the same
        // way.
        sum += uint32_t(e.AttractionBoost & 4095) + uint32_t(e.AttractionBoost >> 12);
        sum += uint32_t(e.SackPenalty & 4095) + uint32_t(e.SackPenalty >> 12);
    }
    for (int8_t active : CryptPowersPeopleActive)
        sum += uint32_t(int32_t(active));
    for (int32_t i = 1; i <= 7; ++i)
        sum += OfferedAllyTo[i];
    for (const PlayerRoomPlacmentInfo& record : RoomRemovalInfo)
        sum += record.GetChecksum();
    const struct {
        TableKind kind;
        const PlayerTypeInfo* table;
    } tables[] = {{TableKind::Room, RoomInfo}, {TableKind::Door, DoorInfo}, {TableKind::Trap, TrapInfo}};
    // The type id is added along with its values, so a world with other types gives another sum
    // even when the values agree.
    for (const auto& t : tables) {
        const int32_t n = TableCount(world, t.kind);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t type = TableTypeAt(world, t.kind, i);
            sum += type + uint32_t(t.table[type].Availability) + uint32_t(t.table[type].Upgraded);
        }
    }
    // Spells are summed apart from the other tables because their two clocks count as well. Load
    // sets the clocks to 0, so the checksum of a loaded player can match the saved one only after
    // RestorePlayState has put them back.
    const int32_t spells = TableCount(world, TableKind::Spell);
    for (int32_t i = 0; i < spells; ++i) {
        const uint8_t type = TableTypeAt(world, TableKind::Spell, i);
        const PlayerTypeInfo& info = UmbrexSpellInfo[type];
        sum += type + uint32_t(info.Availability) + uint32_t(info.TimeLastCast) + uint32_t(info.TimeLastChecked) +
               uint32_t(info.Upgraded);
    }
    return sum;
}

namespace {

// One line of a label and " %d" per value.
template <typename T>
void DumpValues(const char* label, const T* values, int32_t count)
{
    char line[1024];
    int32_t used = FormatLogLine(line, sizeof line, "%s", label);
    // The loop ends once the line is full, which keeps the remaining size from wrapping round to a
    // huge unsigned number. A long list is thus cut off instead of overrunning the buffer.
    for (int32_t i = 0; i < count && used >= 0 && used < int32_t(sizeof line); ++i)
        used += AppendLogNumber(line + used, sizeof line - size_t(used), int32_t(values[i]));
    LogMessage("%s\n", line);
}

int32_t Bit(uint32_t flags, int32_t bit)
{
    return int32_t((flags >> bit) & 1u);
}

} // namespace

// Writes the record as text for comparison and changes nothing. It shows some things that the
// checksum leaves out, such as the mana rates and flag bits 14 and 15, so two dumps may differ
// where the checksums agree.
void CPlayer::Dump() const
{
    CWorld* world = Manager ? Manager->World : nullptr;
    LogMessage("  Player: TagId %d [Number %d]\n", TagId, Number);
    DumpValues("    ThingsOwnedList:", ThingsOwnedList, kThingKindCount);
    {
        const int32_t creatureTypes = TableCount(world, TableKind::Creature);
        std::vector<int32_t> values;
        // Uses the same two limits as GetChecksum, so the dump shows the entrance records that
        // were summed. The five values of each record run on in one line, without a separator
        // between records.
        for (int32_t k = 0; k < kEntranceRecordsUsed && k < creatureTypes; ++k) {
            const ::CreatureEntranceInfo& e = CreatureEntranceInfo[k];
            for (int32_t v : {int32_t(e.TypeId), e.Attracted, e.AttractionBoost, e.Reserved, e.SackPenalty})
                values.push_back(v);
        }
        std::string line = "    CreatureEntranceInfo:";
        // Sixteen characters are enough for one value: the longest, -2147483648 with a space in
        // front, takes 12 plus the terminator.
        char number[16];
        for (int32_t v : values) {
            AppendLogNumber(number, sizeof number, v);
            line += number;
        }
        LogMessage("%s\n", line.c_str());
    }
    DumpValues("    TotalNumberOfOwnedThings:", TotalNumberOfOwnedThings, kThingKindCount);
    LogMessage("    RoomList %d\n", RoomList);
    LogMessage("    PlayerManagerNode (%d, %d)\n", PlayerManagerNode.Previous, PlayerManagerNode.Next);
    LogMessage("    OwnedArea (%d, %d, %d, %d)\n", OwnedArea[0], OwnedArea[1], OwnedArea[3], OwnedArea[2]);
    LogMessage("    TorturedCreatureTypeList %d\n", TorturedCreatureTypeList);
    LogMessage("    Money %d\n", Money);
    LogMessage("    CurrentMana %d\n", CurrentMana);
    LogMessage("    ManaIncreaseRate %d\n", ManaIncreaseRate);
    LogMessage("    NumberOfManufacturingCreatures %d\n", NumberOfManufacturingCreatures);
    LogMessage("    NumberOfResearchingCreatures %d\n", NumberOfResearchingCreatures);
    LogMessage("    LastScanTick %d\n", LastScanTick);
    LogMessage("    PlayerScanTick %d\n", PlayerScanTick);
    LogMessage("    ManaGainTick %d\n", ManaGainTick);
    LogMessage("    LastLowManaWarningTick %d\n", LastLowManaWarningTick);
    LogMessage("    CanPopImps %d\n", Bit(PlayerFlags, 0));
    LogMessage("    ImpGenerateTick %d\n", ImpGenerateTick);
    LogMessage("    ImpPopScanTick %d\n", ImpPopScanTick);
    LogMessage("    LastTrapManaWarningTick %d\n", LastTrapManaWarningTick);
    LogMessage("    LastNoManaWarningTick %d\n", LastNoManaWarningTick);
    // The hand count is one byte and could name more slots than the array has, so the number of
    // printed tags is capped at 64.
    DumpValues("    ThingInHand:", ThingInHand, NumberOfThingsInHand < kPlayerHandSize ? NumberOfThingsInHand : 64);
    LogMessage("    KilledByPlayerId %d\n", KilledByPlayerId);
    LogMessage("    CreaturePossessed %d\n", CreaturePossessed);
    LogMessage("    CreatureHeldInPossession %d\n", CreatureHeldInPossession);
    LogMessage("    BookHeldInPossession %d\n", Bit(PlayerFlags, 1));
    LogMessage("    CallToArmsOn %d\n", Bit(PlayerFlags, 2));
    LogMessage("    CallToArmsTag %d\n", CallToArmsTag);
    LogMessage("    CallToArmsPosition (%d, %d)\n", CallToArmsPosition[0], CallToArmsPosition[1]);
    LogMessage("    CallToArmsManaTick %d\n", CallToArmsManaTick);
    Stats.Dump();
    LogMessage("    Instance:\n");
    LogMessage("      Type %d\n", Instance.Type);
    LogMessage("      StartTime %d\n", Instance.StartTime);
    LogMessage("      Data1 %d\n", Instance.Data1);
    LogMessage("      Data2 %d\n", Instance.Data2);
    LogMessage("      Data3 %d\n", Instance.Data3);
    LogMessage("    Status %d\n", Status);
    LogMessage("    ObjectiveTextId %d\n", ObjectiveTextId);
    DumpValues("    CreaturesKilled:", CreaturesKilled, kPlayerCountInRecord);
    DumpValues("    Ally:", Ally, 6);
    LogMessage("    DungeonHeartIsInvulnerable %d\n", Bit(PlayerFlags, 4));
    LogMessage("    HeartPlugRemoved %d\n", Bit(PlayerFlags, 3));
    LogMessage("    ObjectiveActionPointId %d\n", ObjectiveActionPointId);
    LogMessage("    NumberOfThingsInHand %d\n", NumberOfThingsInHand);
    LogMessage("    MaxNumberOfThingsInHand %d\n", MaxNumberOfThingsInHand);
    LogMessage("    FreeRangeChickenCount %d\n", FreeRangeChickenCount);
    for (int32_t i = 0; i < kRoomWorkRecords; ++i)
        DumpPlacement("RoomPlacementInfo", i, RoomPlacementInfo[i]);
    LogMessage("    NotUsed %d\n", Bit(PlayerFlags, 5));
    LogMessage("    CasinoBigWinnerGameTickRemaining %d\n", CasinoBigWinnerGameTickRemaining);
    LogMessage("    ResearchCompleted %d\n", ResearchCompleted);
    LogMessage("    ResearchPoint %d\n", ResearchPoint);
    LogMessage("    ManufactureCompleted %d\n", ManufactureCompleted);
    Manufacture.Dump();
    Blueprints.Dump();
    LogMessage("    GameWonSequenceActive %d\n", Bit(PlayerFlags, 6));
    LogMessage("    HornyWorldEntrancePosition (%d, %d, %d)\n", HornyWorldEntrancePosition[0],
               HornyWorldEntrancePosition[1], HornyWorldEntrancePosition[2]);
    LogMessage("    ReaperCreatedForEndSequence %d\n", Bit(PlayerFlags, 11));
    LogMessage("    GemX %d\n", GemX);
    LogMessage("    GemY %d\n", GemY);
    LogMessage("    GemId %d\n", GemId);
    LogMessage("    DungeonArea %d\n", DungeonArea);
    LogMessage("    ThirdPersonPossess %d\n", Bit(PlayerFlags, 7));
    LogMessage("    DungeonHeartPosition (%d, %d)\n", DungeonHeartPosition[0], DungeonHeartPosition[1]);
    LogMessage("    EntranceLastSackedCreatureTypeId %d\n", EntranceLastSackedCreatureTypeId);
    LogMessage("    LastLowManaMessageId %d\n", LastLowManaMessageId);
    LogMessage("    WarnAboutLowMana %d\n", Bit(PlayerFlags, 8));
    LogMessage("    DestructorEffectCount %d\n", DestructorEffectCount);
    LogMessage("    ResearchProgressionObject %d\n", ResearchProgressionObject);
    LogMessage("    LastPayDayTime %d\n", LastPayDayTime);
    LogMessage("    WorldPayDayTime %d\n", WorldPayDayTime);
    LogMessage("    FirstPayDaySet %d\n", Bit(PlayerFlags, 9));
    LogMessage("    MaxManaGainPerSecond %d\n", MaxManaGainPerSecond);
    LogMessage("    ManaGainPerSecond %d\n", ManaGainPerSecond);
    LogMessage("    MaintainImpManaPerSecond %d\n", MaintainImpManaPerSecond);
    LogMessage("    MaintainTrapManaPerSecond %d\n", MaintainTrapManaPerSecond);
    LogMessage("    BasicManaPerSecond %d\n", BasicManaPerSecond);
    LogMessage("    MaxMana %d\n", MaxMana);
    LogMessage("    OneShotManaGain %d\n", OneShotManaGain);
    LogMessage("    OneShotManaLoss %d\n", OneShotManaLoss);
    LogMessage("    NumberOfRooms %d\n", NumberOfRooms);
    LogMessage("    MaxCreatures %d\n", MaxCreatures);
    LogMessage("    TriggerRoot %d\n", TriggerRoot);
    // Passing through uint16_t shows the count as an unsigned 16-bit number: -1 prints as 65535.
    LogMessage("    TriggerRootRepeatCount %u\n", uint32_t(uint16_t(TriggerRootRepeatCount)));
    LogMessage("    ComputerPlayerOn %d\n", ComputerPlayerOn);
    LogMessage("    ImpsWantARescan %d\n", ImpsWantARescan);
    LogMessage("    NumberOfCreatureTypes %d\n", NumberOfCreatureTypes);
    LogMessage("    ImpProcessedCounter %d\n", ImpProcessedCounter);
    LogMessage("    HasPlayedHornyAvailable %d\n", Bit(PlayerFlags, 16));
    LogMessage("    HasPlayedToDismissReaper %d\n", Bit(PlayerFlags, 17));
    LogMessage("    PossessedCreatureInitialGold %d\n", PossessedCreatureInitialGold);
    LogMessage("    DiscoInfernoCount %d\n", DiscoInfernoCount);
    {
        std::string line = "    CryptPowersPeopleActive:";
        char number[16];
        for (int8_t active : CryptPowersPeopleActive) {
            std::snprintf(number, sizeof number, " %d ", int32_t(active));
            line += number;
        }
        LogMessage("%s\n", line.c_str());
    }
    DumpValues("    OfferedAllyTo:", OfferedAllyTo, 6);
    LogMessage("    RoomRemovalInfo:\n");
    for (int32_t i = 0; i < kRoomWorkRecords; ++i)
        DumpPlacement("RoomRemovalInfo", i, RoomRemovalInfo[i]);
    for (int32_t i = 0; i < 47; ++i)
        LogMessage("    CreatureUsed[%d] = %d\n", i, CreatureUsed[i]);
    const struct {
        const char* name;
        TableKind kind;
        const PlayerTypeInfo* table;
    } tables[] = {{"RoomInfo", TableKind::Room, RoomInfo},
                  {"DoorInfo", TableKind::Door, DoorInfo},
                  {"TrapInfo", TableKind::Trap, TrapInfo}};
    // The heading shows the position in the world's table and the TypeId line the id stored there;
    // the two need not be equal. The three values of a type share one log line, because only the
    // last call ends it.
    for (const auto& t : tables) {
        const int32_t n = TableCount(world, t.kind);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t type = TableTypeAt(world, t.kind, i);
            LogMessage("    %s %d:\n", t.name, i);
            LogMessage("      TypeId %d", type);
            LogMessage("      Availability %d", t.table[type].Availability);
            LogMessage("      Upgraded %d\n", t.table[type].Upgraded);
        }
    }
    const int32_t spells = TableCount(world, TableKind::Spell);
    for (int32_t i = 0; i < spells; ++i) {
        const uint8_t type = TableTypeAt(world, TableKind::Spell, i);
        const PlayerTypeInfo& info = UmbrexSpellInfo[type];
        LogMessage("    UmbrexSpellInfo %d:\n", i);
        LogMessage("      TypeId %d", type);
        LogMessage("      Availability %d", info.Availability);
        LogMessage("      TimeLastCast %d", info.TimeLastCast);
        LogMessage("      TimeLastChecked %d", info.TimeLastChecked);
        LogMessage("      Upgraded %d\n", info.Upgraded);
    }
    LogMessage("    GameTickDied %d\n", GameTickDied);
    LogMessage("    PortalsOpen %d\n", Bit(PlayerFlags, 10));
    LogMessage("    NumberOfSlaps %d\n", NumberOfSlaps);
    LogMessage("    Active %d\n", Bit(PlayerFlags, 15));
    LogMessage("    DungeonHeartDestroyComplete %d\n", Bit(PlayerFlags, 14));
    LogMessage("    FireworksTime %d\n", FireworksTime);
    if (Tasks.IsOpen())
        Tasks.Dump();
    CreaturePool.Dump();
    if (ComputerPlayerOn && ComputerPlayer)
        ComputerPlayer->Dump();
}

// ---- Kill credit --------------------------------------------------------

void CPlayer::CountKill(uint16_t killerTag, uint16_t ownerTag, int32_t heroKill)
{
    // Each tag is tested for life before it indexes the tag table, and the cast leaves null for a
    // thing that is not a player. Either side may be missing, and the other is still counted.
    CPlayer* owner = IsTagAlive(ownerTag) ? TagCast<CPlayer>(ThingTagTable[ownerTag]) : nullptr;
    CPlayer* killer = IsTagAlive(killerTag) ? TagCast<CPlayer>(ThingTagTable[killerTag]) : nullptr;
    if (killer) {
        // A hero kill goes to HeroesDestroyed alone. Otherwise the kill counts as an enemy only if
        // killer and owner differ, so a player who kills its own creature gains no
        // EnemyCreaturesKilled.
        if (heroKill)
            ++killer->Stats.HeroesDestroyed;
        else if (killerTag != ownerTag)
            ++killer->Stats.EnemyCreaturesKilled;
        // The table starts at player number 1, so a kill of player 3's creature goes into entry 2.
        // Number 0 has no entry, and the test keeps it from indexing -1. This count is made for
        // hero kills and for a player's own creatures too.
        if (owner && owner->Number >= 1 && owner->Number <= kPlayerCountInRecord)
            ++killer->CreaturesKilled[owner->Number - 1];
    }
    // The owner's loss is counted without regard to the killer, so a creature that dies with no
    // living player to credit still appears here.
    if (owner)
        ++owner->Stats.OwnCreaturesKilled;
}

// Counts spell types, not clock values: each type has two clocks, so the list given to
// RestorePlayState must be twice this long.
int32_t CPlayer::SpellClockCount() const
{
    CWorld* world = Manager ? Manager->World : nullptr;
    return TableCount(world, TableKind::Spell);
}

// Saves what the player's block leaves out: the mana gain limit, then the number of spell types in
// 16 bits, then a cast time and a check time for each type in the world's order.
void CPlayer::WritePlayState(ByteWriter& out) const
{
    CWorld* world = Manager ? Manager->World : nullptr;
    const int32_t n = SpellClockCount();
    out.I32(MaxManaGainPerSecond);
    out.U16(uint16_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const PlayerTypeInfo& spell = UmbrexSpellInfo[TableTypeAt(world, TableKind::Spell, i)];
        out.I32(spell.TimeLastCast);
        out.I32(spell.TimeLastChecked);
    }
}

int32_t CPlayer::RestorePlayState(int32_t maxManaGainPerSecond, const std::vector<int32_t>& clocks)
{
    CWorld* world = Manager ? Manager->World : nullptr;
    const int32_t n = SpellClockCount();
    // The length is tested before anything is stored, so a list from a world with another number
    // of spells returns 0 and leaves the player untouched. With 3 spell types the list must hold 6
    // values.
    if (clocks.size() != size_t(n) * 2)
        return 0;
    // This must run after Load, which sets both this limit and the spell clocks to 0 and would
    // otherwise wipe out the restored values.
    MaxManaGainPerSecond = maxManaGainPerSecond;
    // The clocks lie in pairs in the order WritePlayState wrote them: type 0 uses entries 0 and 1,
    // and type 2 uses entries 4 and 5, with the cast time first.
    for (int32_t i = 0; i < n; ++i) {
        PlayerTypeInfo& spell = UmbrexSpellInfo[TableTypeAt(world, TableKind::Spell, i)];
        spell.TimeLastCast = clocks[size_t(i) * 2];
        spell.TimeLastChecked = clocks[size_t(i) * 2 + 1];
    }
    return 1;
}
