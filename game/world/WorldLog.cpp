// CWorld::WriteWorldLog and the sink its lines go through.
#include "game/world/WorldLog.h"

#include <cstdio>

#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/Log.h"
#include "library/TextConvert.h"
#include "platform/Input.h"

namespace {

// Writes a text snapshot of the whole world through LogMessage and lets a caller divert those
// lines to a sink of its own. The sink is one shared pointer, set and read through SetWorldLogSink
// and GetWorldLogSink; with none set, the lines go wherever the message log already sends them.
// WriteWorldLog holds a SinkScope while it works, so the lines it and the Dump methods log on the
// same thread reach the sink, and the earlier destination returns when it ends. A sink must
// therefore be installed before WriteWorldLog is called.
WorldLogSink* g_sink = nullptr;

// The sink travels in the user pointer, so lines keep going to the one the scope installed even if
// g_sink is changed meanwhile. The pointer was stored from a WorldLogSink*, which is what makes
// the cast back valid.
void ToSink(const char* text, void* user)
{
    static_cast<WorldLogSink*>(user)->Write(text);
}

// Sends this thread's message-log lines to the world log's sink, when one
// is installed, for as long as it lives.
class SinkScope {
public:
    // A sink that offers a text hash has the log's lines fed to that hash directly, and its Write
    // is not installed; any other sink receives each line through ToSink. Either way the displaced
    // slot is kept for the destructor.
    SinkScope()
    {
        if (g_sink) {
            if (LogTextHash* hash = g_sink->TextHash())
                m_previous = SetThreadLogMessageHash(hash);
            else
                m_previous = SetThreadLogMessageSink(&ToSink, g_sink);
            m_installed = true;
        }
    }
    ~SinkScope()
    {
        if (m_installed)
            RestoreThreadLogMessageSink(m_previous);
    }
    // A copy would put the previous slot back twice, the first time while the original scope is
    // still in use.
    SinkScope(const SinkScope&) = delete;
    SinkScope& operator=(const SinkScope&) = delete;

private:
    LogMessageSinkSlot m_previous;
    // Records what the constructor did, since g_sink may have changed by the time the destructor
    // runs; without a sink nothing is restored.
    bool m_installed = false;
};

// Reduces a masked flag to 0 or 1, so the log doesn't show the flag's position: status 6 with mask
// 4 gives 1, not 4.
int32_t Bit(uint8_t status, uint8_t mask)
{
    return (status & mask) ? 1 : 0;
}

} // namespace

const char kWorldLogSeparator[] =
    "*******************************************************************************\n";

// Returns the sink it replaces so that a caller can put it back afterwards; null removes the sink.
// Only the pointer is kept and nothing here deletes it, so the sink must outlive its time as the
// installed one.
WorldLogSink* SetWorldLogSink(WorldLogSink* sink)
{
    WorldLogSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

WorldLogSink* GetWorldLogSink()
{
    return g_sink;
}

void WorldLogHashSink::Write(const char* text)
{
    HashLogText(text, *this);
}

// Logs checksums first, then the managers' dumps, then the world's own fields. The text depends on
// the order of the calls, so moving one changes the log, and any hash taken over it, even for an
// identical world.
void CWorld::WriteWorldLog()
{
    const int32_t turn = int32_t(GetGameTurn());
    char text[64];
    std::snprintf(text, sizeof text, "Logging World [GT %d]...", turn);
    platform::OutputDebugText(text);

    // Has to stand before the first LogMessage, and lives until the function returns, so that
    // every line from the opening separator to the closing one is covered.
    SinkScope sink;
    LogMessage("%s", kWorldLogSeparator);
    LogMessage("World Log at GameTick %d\n", turn);

    // The same values as the checksum's diagnostic line, the managers'
    // checksums taken in the order players, rooms, map, things.
    const uint32_t data = TerrainTypes.DataChecksum + RoomTypes.DataChecksum + CreatureTypes.DataChecksum +
                          DoorTypes.DataChecksum + TrapTypes.DataChecksum + ObjectTypes.DataChecksum +
                          UmbrexSpellTypes.DataChecksum + CreatureSpellTypes.DataChecksum + ShotTypes.DataChecksum;
    // Each checksum gets its own local because C++ leaves the evaluation order of function
    // arguments open; calls placed inside LogMessage could run in another order than the one
    // wanted. The line prints them in a different order from the one they are taken in.
    const uint32_t pm = Players.GetChecksum();
    const uint32_t rm = Rooms.GetChecksum();
    const uint32_t map = Map.GetChecksum();
    const uint32_t tm = Things.GetChecksum();
    LogMessage("Checksums: Exe %x, Level %x, Data %x, TM %x, Map %x, RM %x, PM %x\n", 0u, LevelChecksum, data, tm,
               map, rm, pm);
    LogMessage("  Checksum %x\n", ComputeChecksum());
    LogMessage("  Seed     %x\n", GameSeed);
    // The name in the code page's 8-bit text, so that the line reads the
    // same on every machine; no local player prints an empty name.
    char name[kPlayerNameLength * 2] = {};
    if (CPlayer* local = GetPlayer(LocalPlayerId)) {
        // The extra zeroed element keeps the text terminated even when the name fills all
        // kPlayerNameLength characters.
        char16_t wide[kPlayerNameLength + 1] = {};
        for (int32_t i = 0; i < kPlayerNameLength; ++i)
            wide[i] = local->Name[i];
        WideToNarrow(wide, name, int(sizeof name));
    }
    LogMessage("  ME Player TagId %d [%s]\n", LocalPlayerId, name);

    LogMessage("%s", kWorldLogSeparator);
    // The parts of the Data sum above, one by one. These print as signed decimals while the sum
    // prints in hex, so a checksum of ffffffff shows here as -1.
    LogMessage(" Data Checksums:\n");
    LogMessage("   Terrain       %d\n", int32_t(TerrainTypes.DataChecksum));
    LogMessage("   Room          %d\n", int32_t(RoomTypes.DataChecksum));
    LogMessage("   Creature      %d\n", int32_t(CreatureTypes.DataChecksum));
    LogMessage("   Door          %d\n", int32_t(DoorTypes.DataChecksum));
    LogMessage("   Trap          %d\n", int32_t(TrapTypes.DataChecksum));
    LogMessage("   Object        %d\n", int32_t(ObjectTypes.DataChecksum));
    LogMessage("   CreatureSpell %d\n", int32_t(CreatureSpellTypes.DataChecksum));
    LogMessage("   UmbrexSpell   %d\n", int32_t(UmbrexSpellTypes.DataChecksum));
    LogMessage("   Shot          %d\n", int32_t(ShotTypes.DataChecksum));

    LogMessage("%s", kWorldLogSeparator);
    Players.Dump();
    LogMessage("  RoomManager:\n");
    Rooms.Dump();
    Things.Dump();
    Map.Dump();

    LogMessage("%s", kWorldLogSeparator);
    LogMessage("  GameSeed %d\n", int32_t(GameSeed));
    MessageQueue.Dump();

    LogMessage("  LevelScore %d\n", LevelScore);
    LogMessage("  LevelScoreSet %d\n", LevelScoreSet);
    LogMessage("  LevelTimeLimit %d\n", LevelTimeLimit);
    LogMessage("  NumberOfNonUniqueCreatureDescriptors %d\n", NumberOfNonUniqueCreatureDescriptors);
    LogMessage("  UniqueCreatureTypeId %d\n", UniqueCreatureTypeId);
    LogMessage("  ClonedCreatureTypeId %d\n", ClonedCreatureTypeId);
    LogMessage("  UniqueCreatureCreated %d\n", UniqueCreatureCreated);
    LogMessage("  NeutralPlayerId %d\n", NeutralPlayerId);
    LogMessage("  GoodPlayerId %d\n", GoodPlayerId);
    LogMessage("  Opened %d\n", Bit(Status, kWorldOpened));
    LogMessage("  ResourceHeadersLoaded %d\n", Bit(Status, kWorldResourceHeadersLoaded));
    LogMessage("  ResourceTypesLoaded %d\n", Bit(Status, kWorldResourceTypesLoaded));
    LogMessage("  ResourceLevelLoaded %d\n", Bit(Status, kWorldResourceLevelLoaded));
    LogMessage("  ResourceDataValidated %d\n", Bit(Status, kWorldResourceDataValidated));
    LogMessage("  ResourceDataValid %d\n", Bit(Status, kWorldResourceDataValid));
    LogMessage("  LoadingLevel %d\n", Bit(Status, kWorldLoadingLevel));
    LogMessage("  TimeToPlaceNextGeneratedSpecial %d\n", int32_t(TimeToPlaceNextGeneratedSpecial));
    LogMessage("  CurrentNoOfGeneratedSpecialsOnLevel %d\n", CurrentNoOfGeneratedSpecialsOnLevel);
    LogMessage("  HornedReaperTypeId %d\n", HornedReaperTypeId);
    LogMessage("  LoadingLevelId %d\n", LoadingLevelId);

    ResearchOrder.Dump();

    LogMessage("  TriggerRoot %d\n", TriggerRoot);
    LogMessage("  NumberOfTriggerWhens %d\n", NumberOfTriggerWhens);
    LogMessage("  NumberOfUsedTriggerWhens %d\n", NumberOfUsedTriggerWhens);
    LogMessage("  NumberOfTriggerActions %d\n", NumberOfTriggerActions);
    LogMessage("  NumberOfUsedTriggerActions %d\n", NumberOfUsedTriggerActions);
    LogMessage("  TriggerRootRepeatCount %d\n", TriggerRootRepeatCount);
    LogMessage("  NumberOfSacrificeCombinations %d\n", NumberOfSacrificeCombinations);
    LogMessage("  PotentialManaGain %d\n", PotentialManaGain);
    LogMessage("  PotentialMaxMana %d\n", PotentialMaxMana);
    LogMessage("  WaterTerrainTypeId %d\n", WaterTerrainTypeId);
    LogMessage("  LavaTerrainTypeId %d\n", LavaTerrainTypeId);
    LogMessage("  InitialSpecialsOnLevelCount %d\n", InitialSpecialsOnLevelCount);
    LogMessage("  bContinualHeroInvasion %d\n", bContinualHeroInvasion);
    LogMessage("  SpecialInfoPlayerId %d\n", SpecialInfoPlayerId);
    LogMessage("  SpecialInfoMaximumSlaps %d\n", SpecialInfoMaximumSlaps);
    LogMessage("  SpecialInfoNextRoomTypeId %d\n", SpecialInfoNextRoomTypeId);

    // Goes through the whole container; the NumberOfSacrificeCombinations logged above does not
    // limit it.
    for (const WorldSacrifice& combination : SacrificeCombinations)
        combination.Dump();

    for (int32_t i = 0; i < kTriggerFlagCount; ++i)
        LogMessage("  TriggerFlag[ %d] %d\n", i, TriggerFlag[i]);
    for (int32_t i = 0; i < kTriggerTimerCount; ++i)
        LogMessage("  TriggerTimer[ %d] %d\n", i, TriggerTimer[i]);
    // The list's entries up to its first 0, then 0.
    bool ended = false;
    // Once a 0 is met, ended stays set and later entries print as 0 whatever they hold: 5, 3, 0, 7
    // is logged as 5, 3, 0, 0. Leftovers behind the end thus can't make two logs differ, and the
    // number of lines stays the same.
    for (int32_t i = 0; i < kCreatureOnLevelCount; ++i) {
        if (CreatureOnLevel[i] == 0)
            ended = true;
        LogMessage("  CreatureOnLevel[ %d] %d\n", i, ended ? 0 : CreatureOnLevel[i]);
    }

    // The used counts never exceed the allocated ones the node arrays were
    // made with.
    for (uint32_t i = 0; TriggerWhens && i < NumberOfUsedTriggerWhens && i < NumberOfTriggerWhens; ++i)
        TriggerWhens[i].Dump();
    // The pointer is tested in the loop condition, so a world without the array logs nothing here.
    // With 3 used of 10 allocated, nodes 0 to 2 are dumped.
    for (uint32_t i = 0; TriggerActions && i < NumberOfUsedTriggerActions && i < NumberOfTriggerActions; ++i)
        TriggerActions[i].Dump();

    for (const CTremor& tremor : Tremors) {
        LogMessage("    CTremor:\n");
        LogMessage("      WorldX %d\n", tremor.WorldX);
        LogMessage("      WorldY %d\n", tremor.WorldY);
        LogMessage("      StartedAt %d\n", int32_t(tremor.StartedAt));
        LogMessage("      Duration %d\n", tremor.Duration);
        LogMessage("      Radius %d\n", tremor.Radius);
    }

    for (int32_t i = 0; i < kInvasionPartyCount; ++i)
        LogMessage("Invasion Party Count %d: %d\n", i, InvasionPartyCount[i]);
    for (int32_t i = 0; i < kLevelObjectiveCount; ++i)
        LogMessage("Level Objective %d: (%d, %d)\n", i, LevelObjectives[i].Objective, LevelObjectives[i].Value);
    for (int32_t i = 0; i < kLevelTextIdCount; ++i)
        LogMessage("Level Text Id %d: %d\n", i, LevelTextId[i]);
    for (int32_t i = 0; i < kRewardIdCount; ++i)
        LogMessage("Previous Reward Id %d: %d\n", i, PreviousRewardId[i]);
    for (int32_t i = 0; i < kRewardIdCount; ++i)
        LogMessage("Current Reward Id %d: %d\n", i, CurrentRewardId[i]);
    for (int32_t i = 0; i < kLevelIntroOverrideCount; ++i)
        LogMessage("Level Intro Override %d: (%d, %d)\n", i, LevelIntroOverrides[i].Kind,
                   LevelIntroOverrides[i].Value);

    LogMessage("End World Log\n");
    LogMessage("%s", kWorldLogSeparator);
    // Like the opening notice, this goes to the debug output directly and not through LogMessage,
    // although the scope is still in place.
    platform::OutputDebugText("Finished Logging World\n");
}
