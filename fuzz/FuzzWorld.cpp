/*
 * Builds a scripted level from the sample level, writes both into a private install folder, and
 * keeps a loaded world in memory so that it can be put back again and again. One function makes
 * the level's content, a second encodes it as files, and FuzzInstall writes them after pointing
 * the process-wide paths, logs and settings at its folder. WorldSnapshot must be taken before it
 * can restore. Restoring still reads the level's players file through the editor path in the
 * settings, so the install has to outlive every use of a snapshot.
 */
#include "FuzzWorld.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "game/loop/GameManager.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "game/world/WorldDataReader.h"
#include "game/world/WorldSave.h"
#include "library/ByteStream.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/LogFile.h"
#include "library/Settings.h"
#include "library/SettingsBlock.h"
#include "library/StringHelpers.h"
#include "tools/SampleLevel.h"

namespace fuzzing {

namespace wd = fixtures::worlddata;

namespace {

// Names in a level's file list are written with backslashes, unlike the paths given to
// LevelFileSet below. They are compared as whole strings, so the spelling must match exactly.
std::string Listed(const std::string& relative) { return "data\\editor\\" + relative; }

// A 32-byte member of an invasion party.
std::vector<uint8_t> PartyMember(uint8_t creatureType, uint8_t level, int16_t triggerRoot, uint8_t partyId)
{
    // The numbers are byte offsets in the record. The cast of the trigger root keeps the bits of a
    // negative value.
    fixtures::RecordBytes member(32);
    member.U16(12, 50).U8(14, level).I32(20, 100).U16(24, uint16_t(triggerRoot)).U8(26, 3).U8(28, creatureType);
    member.U8(29, 2).U8(30, partyId);
    return member.Bytes();
}

// The trees are linked by id. Conditions have positive ids and actions negative ones; next leads
// to the following node of the same sort, child to a condition's first action, and 0 ends a chain.
// From root 1, condition 1 runs -1 and then -2, and its next is condition 2. A new node is reached
// only if a next, a child or a root names it.
fixtures::TriggersChunk ScriptedTriggers()
{
    fixtures::TriggersChunk triggers;
    // A repeat of 255 lets a condition fire each time it holds, and 1 lets it fire once.
    auto when = [&](int16_t id, int16_t next, int16_t child, uint8_t type, int32_t data1, int32_t data2,
                    uint8_t repeat) {
        triggers.entries.push_back(
            {wd::kWhenEntry, fixtures::TriggerNodeBytes(data1, data2, id, next, child, type, repeat), {}});
    };
    // In the flag actions (type 7) byte 0 of Data1 is the flag and byte 1 the operation: 18 adds
    // and 10 sets. So 3 | (18 << 8) with a Data2 of 1 adds 1 to flag 3.
    auto action = [&](int16_t id, int16_t next, uint8_t type, int32_t data1, int32_t data2) {
        triggers.entries.push_back(
            {wd::kActionEntry, fixtures::TriggerNodeBytes(data1, data2, id, next, 0, type, 0), {}});
    };
    // The level's tree (root 1). Conditions: byte 0 of Data1 is the
    // operator (1 <, 2 <=, 3 ==, 4 >, 5 >=, 6 !=).
    when(1, 2, -1, 34, 5, 2, 255);                        // from turn 2, every turn:
    action(-1, -2, 7, 3 | (18 << 8), 1);                  //   flag 3 += 1
    action(-2, 0, 8, 0, 0);                               //   start timer 0
    when(2, 3, -3, 2, 5 | (1 << 16), 3, 1);               // three turns after timer 0, once:
    action(-3, -4, 14, 0, 1);                             //   party 0 arrives at action point 1
    action(-4, -5, 16, 1 << 8, 600);                      //   a time limit
    action(-5, -6, 23, 0, 1000);
    action(-6, 0, 9, 1 | (2 << 8) | (1 << 16), 30);       //   a world event
    // Here byte 0 is the operator and byte 1 the flag. Counting from 0, condition 1 brings flag 3
    // to 1, 2 and 3 on turns 2, 3 and 4, so this holds from the third addition on.
    when(3, 4, -7, 1, 4 | (3 << 8) | (1 << 16), 2, 1);    // flag 3 above 2, once:
    action(-7, -8, 44, 1, 0);                             //   a level option
    action(-8, 0, 18, 3 | (4 << 8), 0);                   //   players 3 and 4 allied
    when(4, 5, -9, 35, 5, 1, 255);                        // a creature on the level, every turn:
    action(-9, 0, 7, 4 | (10 << 8), 7);                   //   flag 4 = 7
    when(5, 0, -10, 44, 3, 0, 1);                         // party 0 all away, once:
    action(-10, -11, 47, 5, 0);
    action(-11, 0, 6, 3 | (2 << 8) | (3 << 16), 1);       //   a creature type's availability
    // Player 3's tree (root 20).
    when(20, 21, -20, 43, 0, 0, 1);
    action(-20, 0, 4, 1234, 0);                           //   an objective text
    when(21, 0, -21, 46, 0, 0, 1);
    action(-21, 0, 5, 0, 0);
    // The action point's (30), the hero's (40) and party 0's (50).
    when(30, 0, -30, 43, 0, 0, 255);
    action(-30, 0, 7, 5 | (18 << 8), 1);
    // Type 34 compares the turn, as in condition 1: from turn 1, once.
    when(40, 0, -40, 34, 5, 1, 1);
    action(-40, 0, 48, 1 | (1 << 8), 0);                  //   effect generator 1 on
    when(50, 0, -50, 64, 1, 3, 1);                        // fewer than three of party 0 alive:
    // 128 stands where the other flag actions have a flag number, and selects the score.
    action(-50, 0, 7, 128 | (18 << 8), 10);               //   score += 10
    return triggers;
}

} // namespace

// Starts from the sample level's content and changes only what differs: the list of files, the
// name and trigger root, the players, and some added things. The map is kept as it is.
ScriptedLevelContent MakeScriptedLevelContent()
{
    ScriptedLevelContent scripted;
    scripted.level = tools::MakeSampleLevelContent();
    scripted.triggers = ScriptedTriggers();
    tools::SampleLevelContent& content = scripted.level;
    const std::string name = kScriptedLevelName;
    // For example, data\editor\Maps\Sample1Map.vld becomes data\editor\Maps\Scripted1Map.vld.
    // Entries that match none of the four names keep pointing at the sample's files.
    const std::string sample = tools::kSampleLevelName;
    // The level's own players, map, things and triggers; every other file
    // is Sample1's.
    for (fixtures::FileEntry& entry : content.level.files)
        for (const char* own : {"Players.vld", "Map.vld", "Things.vld", "Triggers.vld"})
            if (entry.name == Listed("Maps\\" + sample + own))
                entry.name = Listed("Maps\\" + name + own);
    // The information is copied into a RecordBytes of the same size, so that the name and the root
    // can be written over it at their offsets.
    fixtures::RecordBytes information(content.level.information.size());
    for (size_t i = 0; i < content.level.information.size(); ++i)
        information.U8(i, content.level.information[i]);
    information.WideText(wd::kInfoNameAt, u"Scripted1", 64);
    // This is the id of the first condition in ScriptedTriggers. The other trees hang on the roots
    // 20, 30, 40 and 50, given to a player and to things below.
    information.U16(wd::kInfoTriggerRootAt, 1);
    content.level.information = information.Bytes();

    // The sample's players are dropped first, or the records below would be added to them. The 20
    // in the local player's record is the root of its tree; the other players have 0, no tree.
    content.players.clear();
    content.players.push_back(fixtures::PlayerRecord(1, 0, 0, 0, 0, ""));
    content.players.push_back(fixtures::PlayerRecord(2, 0, 0, 0, 0, ""));
    content.players.push_back(fixtures::PlayerRecord(tools::kSampleLocalPlayer, 3000, 20, tools::kSampleViewColumn,
                                                     tools::kSampleViewRow, ""));
    content.players.push_back(fixtures::PlayerRecord(tools::kSampleRival, 2000, 0, 22, 14, ""));

    // Things are appended, so the sample's own things stay in the level ahead of these.
    auto add = [&](int32_t kind, const std::vector<uint8_t>& bytes) {
        content.things.things.push_back({kind, bytes, {}});
    };
    auto at = [](int32_t column, int32_t row, uint8_t type, int16_t root = 0) {
        fixtures::CreatureThingFields fields;
        fields.column = column;
        fields.row = row;
        fields.type = type;
        fields.level = 2;
        fields.triggerRoot = root;
        return fields;
    };
    add(wd::kThingTrap, fixtures::TrapThing(7, 11, tools::kSampleSentryTrap, tools::kSampleLocalPlayer, 1));
    add(wd::kThingTrap, fixtures::TrapThing(11, 7, tools::kSampleTripwire, tools::kSampleLocalPlayer, 0));
    // The 30 is the root of the action point's tree.
    add(wd::kThingActionPoint, fixtures::ActionPointThing(18, 10, 24, 16, 5, 0x10, 30, 1, 0));
    add(wd::kThingNeutralCreature, fixtures::NeutralCreatureThing(at(19, 15, tools::kSampleHusk), 2));
    add(wd::kThingHeroCreature,
        fixtures::HeroCreatureThing(at(23, 11, tools::kSampleArcher, 40), 0, 3, 1, 2, 1, 0));
    add(wd::kThingPlayerCreature,
        fixtures::PlayerCreatureThing(at(7, 7, tools::kSampleScout, 0), 1000, tools::kSampleLocalPlayer));
    // The party has root 50. Its guard has root 40, the tree the hero above also uses, so two
    // creatures share one script. The party id given to each member is the number of the party
    // that holds it.
    add(wd::kThingInvasionParty,
        fixtures::InvasionPartyThing("Raiders", 50, 0,
                                     {PartyMember(tools::kSampleBrawler, 2, 0, 0), PartyMember(tools::kSampleArcher, 3, 0, 0),
                                      PartyMember(tools::kSampleGuard, 1, 40, 0)}));
    add(wd::kThingInvasionParty, fixtures::InvasionPartyThing("Scouts", 0, 1, {PartyMember(tools::kSampleScout, 4, 0, 1)}));
    // A party without members covers a member count of zero.
    add(wd::kThingInvasionParty, fixtures::InvasionPartyThing("Nobody", 0, 2, {}));
    add(wd::kThingDeadBody, fixtures::DeadBodyThing(20, 14, tools::kSampleHusk, 3));
    add(wd::kThingEffectGenerator, fixtures::EffectGeneratorThing(22, 15, 3, 2, {1, 2, 3, 4}, 8, 1));
    add(wd::kThingRoomSettings, fixtures::RoomSettingsThing(8, 8, 2, 50, 12, 0));
    add(wd::kThingRoomSettings, fixtures::RoomSettingsThing(9, 10, 1, 20, 3, 1));
    add(wd::kThingCameraMode, std::vector<uint8_t>(size_t(wd::ThingSizeOf(wd::kThingCameraMode)), 0));
    return scripted;
}

// The set must hold the sample's files too, since the scripted level's list still names them for
// everything but its own four files.
fixtures::LevelFileSet MakeScriptedLevelFiles()
{
    const ScriptedLevelContent scripted = MakeScriptedLevelContent();
    const tools::SampleLevelContent& content = scripted.level;
    const std::string name = kScriptedLevelName;
    const std::string maps = "data/editor/Maps/" + name;
    fixtures::LevelFileSet files = tools::MakeSampleLevelFiles();
    files.Add(maps + ".vwd", fixtures::WorldDataWriter().AddLevel(content.level).Build());
    files.Add(maps + "Players.vld", fixtures::WorldDataWriter().AddRecords(wd::kPlayer, content.players).Build());
    files.Add(maps + "Map.vld", fixtures::WorldDataWriter().AddMap(content.map).Build());
    files.Add(maps + "Things.vld", fixtures::WorldDataWriter().AddThings(content.things).Build());
    files.Add(maps + "Triggers.vld", fixtures::WorldDataWriter().AddTriggers(scripted.triggers).Build());
    return files;
}

// ---------------------------------------------------------------------------

FuzzInstall::FuzzInstall(const char* prefix)
{
    // An unset or empty TMPDIR falls back to /tmp. The name is the prefix and the process id, so
    // two objects alive in one process need different prefixes, or the first one destroyed removes
    // the other's folder.
    const char* base = std::getenv("TMPDIR");
    m_root = std::filesystem::path(base && *base ? base : "/tmp") / (std::string(prefix) + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::create_directories(m_root / "Data", ec);
    const std::string root = m_root.string() + "/";
    SetBaseDirectory(root.c_str());
    // The logs are closed before the directory changes, because a log already open would go on
    // writing to its old file.
    g_LibraryLogs.CloseLogs();
    SetLogDirectory(root.c_str());
    CSettings& settings = GetSettings();
    // The root has forward slashes and the rest backslashes, so whatever opens paths built from
    // this one has to accept both.
    const std::string editor = root + "data\\editor\\";
    StringCopy(settings.Paths.EditorPath, sizeof settings.Paths.EditorPath, editor.c_str());
    // Quick saves and the reload write and read only here.
    StringCopy(settings.Paths.SavePath, sizeof settings.Paths.SavePath, root.c_str());
    settings.Game.LocalPlayerNumber = tools::kSampleLocalPlayer;
    settings.Game.SetLevelName(u"Sample1");
    SetSavedGameBuildText(kCorpusBuildText);
    // A constructor cannot return a failure, so callers must ask Ready() before they load a level.
    m_ready = MakeScriptedLevelFiles().WriteAll(root);
}

FuzzInstall::~FuzzInstall()
{
    // The logs are closed before their folder is removed. The error code keeps a failed removal
    // from throwing out of the destructor.
    g_LibraryLogs.CloseLogs();
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

// ---------------------------------------------------------------------------

bool WorldSnapshot::Take(CWorld& world, const char* levelName)
{
    m_levelName = levelName;
    SavedGameBuffer file;
    if (!world.WriteSavedGame(&file))
        return false;
    // The bytes, the global values and the relations must all be stored before Restore runs below,
    // as it reads all three.
    m_bytes = file.Bytes();
    if (const GlobalVariables* values = GetGlobalVariables())
        m_values = *values;
    std::memcpy(m_relations, world.Players.Relations, sizeof m_relations);
    // The world put back must save to the same bytes.
    SavedGameBuffer again;
    // The snapshot is tried out on the world it came from: put back, saved again and compared byte
    // for byte. A part of the state that is saved but not restored shows up here and not in the
    // middle of a run.
    if (!Restore(world) || !world.WriteSavedGame(&again) || again.Bytes() != m_bytes) {
        std::fprintf(stderr, "fuzz: the level snapshot of %s does not save the same after it is put back\n", levelName);
        // Empty bytes make Taken() false and make Restore stop at its first check.
        m_bytes.clear();
        return false;
    }
    return true;
}

// Stops at the first step that fails, which leaves the world partly replaced and its loading flags
// set. The SavedGameBuffer is one cursor shared by the Load calls, so they must stay in the order
// in which the blocks were saved.
bool WorldSnapshot::Restore(CWorld& world) const
{
    // The saved-game reader's steps, with the level's files not read again:
    // the type tables stay those of the level, and its global values (which
    // commands may change, and no saved game holds) are copied back.
    struct ForcedIdOff {
        // The destructor runs on every return, so a tag id forced during the load is cleared even
        // after a failed step.
        ~ForcedIdOff() { ClearForcedTagId(); }
    } forcedIdOff;
    auto fail = [](const char* step) {
        std::fprintf(stderr, "fuzz: the level snapshot does not come back: %s\n", step);
        return false;
    };
    // An empty snapshot stops here, before the prologue is read at fixed offsets.
    if (m_bytes.size() < kSavedGamePrologueSize)
        return fail("no snapshot");
    SavedGameBuffer file(m_bytes);
    ByteReader prologue(m_bytes.data(), kSavedGamePrologueSize);
    // Only the two loading bits are remembered. Both are then set for the whole load, and the last
    // step puts them back as they were: if neither was set before, status is 0 and both end up
    // clear.
    const uint8_t status = world.Status & uint8_t(kWorldLoadingLevel | kWorldReadingSavedGame);
    world.Status |= uint8_t(kWorldLoadingLevel | kWorldReadingSavedGame);
    if (!world.Players.Reset())
        return fail("players reset");
    std::memcpy(world.PendingLevelState, m_bytes.data() + kSavedGameLevelStateAt, sizeof world.PendingLevelState);
    world.PendingLevelStateValid = 1;
    world.ReadLevelStateBlock(world.PendingLevelState);
    if (!world.Things.RemoveAll())
        return fail("things removed");
    if (GlobalVariables* values = GetGlobalVariables())
        *values = m_values;
    if (!world.ResetForSavedGame())
        return fail("world reset");
    // The players as the level makes them, with the tags they had.
    {
        // The players file is read through the world's own header callback. The checksum is kept
        // aside and put back before the result is tested, so it stays the level's whatever the
        // read does.
        const uint32_t levelChecksum = world.LevelChecksum;
        char path[kMaxPath];
        // snprintf returns the length the whole path needs, so a result equal to the size of the
        // buffer already means that the path was cut.
        if (std::snprintf(path, sizeof path, "%sMaps\\%sPlayers.vld", GetSettings().Paths.EditorPath,
                          m_levelName.c_str()) >= int(sizeof path))
            return fail("the players file's path");
        WorldDataReader reader;
        reader.Clear();
        reader.Player.Header = &CWorld::OnCommonHeader;
        reader.Player.Record = &CWorld::OnPlayerRecord;
        reader.Player.User = &world;
        // The hint is reset before the read, so that the players do not depend on where the last
        // input left it, and again after it for what is loaded next.
        ResetTagHint();
        const int32_t read = reader.ReadFile(path);
        world.LevelChecksum = levelChecksum;
        if (!read)
            return fail("the level's players");
        // Copied after the read, so the stored relations replace whatever making the players set.
        std::memcpy(world.Players.Relations, m_relations, sizeof m_relations);
        ResetTagHint();
    }
    // The reads follow each other without gaps: turn, seed, then 2 + 1 + 4 = 7 bytes for each
    // objective. Their order is the layout of the prologue.
    prologue.Seek(kSavedGameTurnAt);
    world.SavedGameTurn = prologue.U32();
    world.GameSeed = prologue.U32();
    for (LevelObjective& objective : world.LevelObjectives) {
        objective.Objective = prologue.U16();
        objective.Value = prologue.U8();
        objective.Reached = prologue.I32();
    }
    // The settings are read through a reader of their own, which does not move file. The seek then
    // takes file past the prologue and the settings to the research order; a size of 0 counts as a
    // failure.
    const size_t settingsSize = SettingsBlockSize(m_bytes.data() + kSavedGamePrologueSize);
    ByteReader settings(m_bytes.data() + kSavedGamePrologueSize, m_bytes.size() - kSavedGamePrologueSize);
    if (settingsSize == 0 || !ReadSettingsBlock(GetSettings(), settings) ||
        file.Seek(int32_t(kSavedGamePrologueSize + settingsSize), 0) < 0)
        return fail("settings block");
    if (!world.ResearchOrder.Init(&world) || !world.ResearchOrder.Load(&file))
        return fail("research order");
    if (!world.RereadLevelScript(m_levelName.c_str()))
        return fail("level script");
    if (!world.Players.Load(&file))
        return fail("players");
    if (!world.Map.Load(&file))
        return fail("map");
    // The contents are cleared before the load, as clearing afterwards would empty what had just
    // been read.
    world.Rooms.ClearAllRoomContents();
    if (!world.Rooms.Load(&file))
        return fail("rooms");
    if (!world.Things.Load(&file))
        return fail("things");
    if (!world.LoadTriggers(&file))
        return fail("triggers");
    // The messages block holds no messages yet: the queue is emptied, as
    // the level load leaves it.
    if (!world.MessageQueue.Init(&world))
        return fail("message queue");
    // The party counts go straight into the world, but the camera goes into a local array and is
    // dropped; it is read only to bring file to the messages.
    int32_t result = 0;
    uint8_t camera[kSavedGameCameraSize];
    if (!FileReadExact(&result, &file, world.InvasionPartyCount, int32_t(sizeof world.InvasionPartyCount)) ||
        !FileReadExact(&result, &file, camera, int32_t(sizeof camera)) || !world.MessageQueue.Load(&file))
        return fail("parties, camera and messages");
    if (!ReadPendingListOrders(&file))
        return fail("list orders");
    world.ClearTremorsAndBattles();
    // The result is kept until the status bits are back, so a failed finishing pass restores them
    // as well. fail returns false, so the last line reports the step and returns false in one
    // expression.
    const int32_t finished = world.FinishSavedGameLoad();
    world.Status = uint8_t((world.Status & ~(kWorldLoadingLevel | kWorldReadingSavedGame)) | status);
    return finished != 0 || fail("finishing pass");
}

} // namespace fuzzing
