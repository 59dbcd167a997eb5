/*
 * Reduces the world's state to one 32-bit number, so that two states can be compared by a single
 * value. The checksums of the type tables and of the player, room, thing and map managers are
 * taken first and, when tracing is on, logged; the world's own fields, trigger nodes and fixed
 * arrays are then added on top. Since everything is added, the order of the terms does not change
 * the result, but adding or dropping a term does.
 */
#include "game/world/World.h"

#include "library/Log.h"
#include "library/Settings.h"

uint32_t CWorld::ComputeChecksum()
{
    // Every sum is unsigned 32-bit and wraps; bytes and 16-bit fields are
    // added as unsigned values, TriggerRoot as a signed one.
    const uint32_t data = TerrainTypes.DataChecksum + RoomTypes.DataChecksum + CreatureTypes.DataChecksum +
                          DoorTypes.DataChecksum + TrapTypes.DataChecksum + ObjectTypes.DataChecksum +
                          UmbrexSpellTypes.DataChecksum + CreatureSpellTypes.DataChecksum + ShotTypes.DataChecksum;
    // Kept in locals because the trace line and the sum both use them, so each manager is walked
    // once.
    const uint32_t pm = Players.GetChecksum();
    const uint32_t rm = Rooms.GetChecksum();
    const uint32_t tm = Things.GetChecksum();
    const uint32_t map = Map.GetChecksum();

    const CSettings& settings = GetSettings();
    if (settings.TraceTurns) {
        const int64_t turn = GetGameTurn();
        // With both bounds 0 each turn is logged; otherwise the range is inclusive, so 100 to 200
        // logs turns 100 and 200 but not 201.
        if ((settings.TraceFirstTurn == 0 && settings.TraceLastTurn == 0) ||
            (turn >= settings.TraceFirstTurn && turn <= settings.TraceLastTurn))
            LogMessage("Checksums: Exe %x, Level %x, Data %x, TM %x, Map %x, RM %x, PM %x\n", 0u, LevelChecksum,
                       data, tm, map, rm, pm);
    }

    uint32_t sum = data + pm + rm + tm + map;
    // Adds the number of set bits among bits 0 to 6, not their value: 0x05 adds 2, as does 0x03.
    // Higher bits do not count.
    for (int32_t bit = 0; bit <= 6; ++bit)
        sum += (Status >> bit) & 1u;
    sum += ResearchOrder.GetChecksum();
    sum += MessageQueue.GetChecksum();
    sum += uint32_t(PotentialMaxMana);
    sum += UniqueCreatureTypeId;
    sum += ClonedCreatureTypeId;
    sum += uint32_t(PotentialManaGain);
    sum += LoadingLevelId;
    sum += CurrentNoOfGeneratedSpecialsOnLevel;
    sum += HornedReaperTypeId;
    sum += SpecialInfoPlayerId;
    sum += SpecialInfoNextRoomTypeId;
    sum += NumberOfTriggerActions;
    sum += uint32_t(UniqueCreatureCreated);
    // Widened with its sign first: a TriggerRoot of -1 adds 0xFFFFFFFF, which lowers the wrapped
    // sum by 1.
    sum += uint32_t(int32_t(TriggerRoot));
    sum += NumberOfTriggerWhens;
    sum += TriggerRootRepeatCount;
    sum += NumberOfSacrificeCombinations;
    sum += uint32_t(SpecialInfoMaximumSlaps);
    sum += uint32_t(bContinualHeroInvasion);
    sum += LevelChecksum;
    sum += uint32_t(LevelScore);
    sum += uint32_t(LevelScoreSet);
    sum += uint32_t(LevelTimeLimit);
    sum += uint32_t(NumberOfNonUniqueCreatureDescriptors);
    sum += TimeToPlaceNextGeneratedSpecial;
    sum += GameSeed;
    sum += uint32_t(InitialSpecialsOnLevelCount);
    sum += LavaTerrainTypeId;
    sum += WaterTerrainTypeId;
    sum += GoodPlayerId;
    sum += NeutralPlayerId;
    sum += NumberOfUsedTriggerWhens;
    sum += NumberOfUsedTriggerActions;
    for (const WorldSacrifice& combination : SacrificeCombinations)
        sum += combination.GetChecksum();
    for (uint8_t flag : TriggerFlag)
        sum += flag;
    for (int32_t timer : TriggerTimer)
        sum += uint32_t(timer);
    for (int32_t i = 0; i < kCreatureOnLevelCount; ++i)
        sum += CreatureOnLevel[i];
    // The used counts never exceed the allocated ones that the node arrays
    // were made with.
    if (TriggerWhens) {
        // Nodes past the used count stay out of the sum, so their contents cannot make two worlds
        // differ.
        for (uint32_t i = 0; i < NumberOfUsedTriggerWhens && i < NumberOfTriggerWhens; ++i)
            sum += TriggerWhens[i].GetChecksum();
    }
    if (TriggerActions) {
        for (uint32_t i = 0; i < NumberOfUsedTriggerActions && i < NumberOfTriggerActions; ++i)
            sum += TriggerActions[i].GetChecksum();
    }
    // No test for a running tremor: whatever values a slot holds are counted.
    for (const CTremor& tremor : Tremors)
        sum += uint32_t(tremor.WorldX) + uint32_t(tremor.WorldY) + tremor.StartedAt + tremor.Duration + tremor.Radius;
    for (uint8_t count : InvasionPartyCount)
        sum += count;
    for (const LevelObjective& objective : LevelObjectives)
        sum += uint32_t(objective.Objective) + objective.Value;
    for (int32_t id : LevelTextId)
        sum += uint32_t(id);
    for (uint8_t id : PreviousRewardId)
        sum += id;
    for (uint8_t id : CurrentRewardId)
        sum += id;
    for (const LevelIntroOverride& entry : LevelIntroOverrides)
        sum += uint32_t(entry.Kind) + entry.Value;
    return sum;
}
