/*
 * Attaches a CWorld to a CGameManager, looks at what that sets up, then detaches or makes the
 * attach fail and checks that it is all given back. The first two tests call the manager directly
 * inside a WorldEnvironment; the others go through ScenarioDriver, with recording doubles in place
 * of the engine and the sound system. ThingTagFreeCount is shared by the whole program, so a
 * return to kTagIdCount serves as the leak check.
 */
#include "game/rooms/RoomManager.h"
#include "game/world/World.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <memory>
#include <string>

#include "game/loop/GameManager.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/support/WorldTestSupport.h"
#include "library/DiscFile.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "sound/SysCommand.h"

using gametest::RecordingEngine;
using gametest::RecordingSound;
using gametest::ScenarioDriver;
using gametest::SoundSystemGuard;

namespace {

// Points the settings' save folder somewhere for one test.
class SavePathGuard {
public:
    // The initializer copies the old path before the body overwrites that same buffer. A path
    // longer than the buffer is cut, not written past its end.
    explicit SavePathGuard(const std::string& path) : m_saved(GetSettings().Paths.SavePath)
    {
        std::snprintf(GetSettings().Paths.SavePath, sizeof GetSettings().Paths.SavePath, "%s", path.c_str());
    }
    // Runs on scope exit, so the old path also comes back when a failed ASSERT leaves the test
    // early.
    ~SavePathGuard()
    {
        std::snprintf(GetSettings().Paths.SavePath, sizeof GetSettings().Paths.SavePath, "%s", m_saved.c_str());
    }
    // A copy would write the old path back when it died, while the first guard was still in use.
    SavePathGuard(const SavePathGuard&) = delete;
    SavePathGuard& operator=(const SavePathGuard&) = delete;

private:
    std::string m_saved;
};

} // namespace

// The second round uses the same world and manager, so anything the first detach left behind shows
// up as a failed attach or a wrong tag count.
TEST(WorldAttach, AttachThenDetachGivesBackEveryTagAndAttachesAgain)
{
    gametest::WorldEnvironment environment;
    // The folder the saves go to, which attaching makes.
    const std::string saveFolder = environment.Folder() + "data\\Save\\";
    SavePathGuard savePath(saveFolder);
    auto world = std::make_unique<CWorld>();
    CGameManager manager;
    // Every later count is measured from a full pool; a tag still held from before would make them
    // all wrong.
    ASSERT_EQ(ThingTagFreeCount, kTagIdCount);
    for (int round = 0; round < 2; ++round) {
        ResetTagHint();
        ASSERT_EQ(manager.AttachWorld(world.get()), 1);
        EXPECT_EQ(world->GameManager, &manager);
        EXPECT_NE(world->Status & kWorldOpened, 0);
        EXPECT_EQ(world->GameSeed, 1u);
        EXPECT_EQ(world->SpecialInfoMaximumSlaps, -1);
        EXPECT_EQ(world->LevelOptionByte & 0x0F, 0x07) << "bits 0-2 set, bit 3 clear";
        EXPECT_EQ(world->PendingEvent.Kind, kNoPendingWorldEvent);
        EXPECT_NE(GetGlobalVariables(), nullptr);
        EXPECT_EQ(GetGlobalVariables()->LevelPercentages[31][8], 100);
        // The room pool's tags are taken off as well, so a change to any of the three sizes moves
        // this count.
        EXPECT_EQ(ThingTagFreeCount, kTagIdCount - 7 - kCreaturePoolSize - kRoomPoolSize)
            << "the seven player records and the creature pool hold tags";
        EXPECT_TRUE(DiscIsDirectory(saveFolder.c_str()));
        // Things made in the game are given back by the detach too.
        CActionPoint* point = nullptr;
        ASSERT_EQ(world->Things.CreateActionPoint(1, 0, 0, 1, 1, &point), 1);
        uint16_t tag = 0;
        ASSERT_EQ(world->Players.CreatePlayer(3, &tag), 1);
        manager.DetachWorld();
        EXPECT_EQ(world->Status & kWorldOpened, 0);
        EXPECT_EQ(world->GameManager, nullptr);
        EXPECT_EQ(GetGlobalVariables(), nullptr);
        EXPECT_EQ(ThingTagFreeCount, kTagIdCount);
    }
}

// A folder cannot be made beneath a plain file, so the attach has to answer 0 and leave the
// manager and the world unlinked, with no tag held.
TEST(WorldAttach, FailsWhenTheSaveFolderCannotBeMade)
{
    gametest::WorldEnvironment environment;
    // A file stands where a folder of the save path should be.
    const std::string blocked = environment.Folder() + "Blocked";
    int32_t result = 0;
    // Here 0 means the file was written, the reverse of AttachWorld, which answers 1 on success.
    ASSERT_EQ(SaveWholeFile(&result, blocked.c_str(), "x", 1), 0);
    SavePathGuard savePath(blocked + "\\Save\\");
    auto world = std::make_unique<CWorld>();
    CGameManager manager;
    EXPECT_EQ(manager.AttachWorld(world.get()), 0);
    EXPECT_EQ(manager.World, nullptr);
    EXPECT_EQ(world->GameManager, nullptr);
    EXPECT_EQ(ThingTagFreeCount, kTagIdCount);
}

// The attach runs once for each TortureDetails value, which picks the electrocute names with or
// without the "g_" prefix. The checks go by position, so the order of loading is tested along with
// the names.
TEST(WorldAttach, LoadsItsEngineResourcesAndSoundBanks)
{
    struct Case {
        int32_t tortureDetails;
        const char* electrocute;
        const char* single;
    };
    for (const Case& c : {Case{1, "Electrocute", "Electrocute1"}, Case{0, "g_Electrocute", "g_Electrocute1"}}) {
        CVideoSettings& video = GetSettings().Video;
        const int32_t saved = video.TortureDetails;
        video.TortureDetails = c.tortureDetails;
        // The doubles are declared before the driver and so are destroyed after it, which keeps
        // them alive for the detach.
        RecordingSound sound;
        SoundSystemGuard guard(&sound);
        RecordingEngine engine;
        ScenarioDriver driver;
        driver.Manager().Engine = &engine;
        ASSERT_TRUE(driver.Attach());
        video.TortureDetails = saved;

        // The players' claimed-tile meshes (five floors and five tops for
        // each of the seven records) load as the player records are made.
        const auto claimed = std::stable_partition(engine.resources.begin(), engine.resources.end(),
                                                   [](const RecordingEngine::Resource& r) {
                                                       // Searching back from position 0 can only match at
                                                       // the start, so this is a prefix test. The partition
                                                       // is stable, so the other resources keep their load
                                                       // order for the index checks below.
                                                       return r.name.rfind("Claimed ", 0) != 0;
                                                   });
        EXPECT_EQ(engine.resources.end() - claimed, 2 * 7 * 5);
        engine.resources.erase(claimed, engine.resources.end());
        // The sum is 23 and the checks below read up to index 22, so a wrong size has to stop the
        // test here.
        ASSERT_EQ(engine.resources.size(), 6u + 2u + 2u + 13u);
        for (int n = 1; n <= 6; ++n) {
            EXPECT_EQ(engine.resources[size_t(n - 1)].name, std::string(c.electrocute) + std::to_string(n));
            EXPECT_EQ(engine.resources[size_t(n - 1)].kind, 6);
        }
        EXPECT_EQ(engine.resources[6].name, c.single);
        EXPECT_EQ(engine.resources[7].name, c.single);
        EXPECT_EQ(engine.resources[8].name, "DungeonCentre_DECAY0");
        EXPECT_EQ(engine.resources[9].name, "DungeonCentre_DECAY1");
        EXPECT_EQ(engine.resources[9].kind, 5);
        const char* textures[] = {"RedTexture",       "BlueTexture",          "RedTexture",   "BlueTexture",
                                  "RedTexture",       "BlueTexture",          "ObjectiveTexture",
                                  "CharredTexture",   "CreatureLightning",    "CreatureFreeze",
                                  "CreatureInvulnerable", "CreatureSlow",     "CreatureInvisible"};
        // Paired with the names by position: RedTexture stands at 0, 2 and 4 and is loaded as
        // kinds 2, 3 and 1.
        const int32_t kinds[] = {2, 2, 3, 3, 1, 1, 3, 2, 2, 2, 2, 2, 2};
        for (int i = 0; i < 13; ++i) {
            EXPECT_EQ(engine.resources[size_t(10 + i)].name, textures[i]);
            EXPECT_EQ(engine.resources[size_t(10 + i)].kind, kinds[i]);
            EXPECT_EQ(engine.resources[size_t(10 + i)].flags, 0x20000u);
        }
        const CWorld& world = driver.World();
        for (const ResourceReference& reference : world.ElectrocuteReferences) {
            EXPECT_EQ(reference.Kind, 6);
            EXPECT_EQ(reference.Flags & 1u, 1u) << "marked valid";
            EXPECT_EQ(reference.ParameterU16(0), 0);
            EXPECT_EQ(reference.ParameterU16(2), 0);
            EXPECT_EQ(reference.ParameterU16(4), 30);
            EXPECT_EQ(reference.ParameterU16(6), 19);
        }
        EXPECT_EQ(world.DecayReferences[0].ParameterU16(6), 100);
        EXPECT_EQ(world.DecayReferences[1].ParameterU16(6), 70);
        EXPECT_NE(world.DecayReferences[1].Handle, 0u);
        EXPECT_EQ(sound.banks, (std::vector<std::string>{"GLOBAL\\|OBJECT_FLIES", "SPEECH_HORNY\\|SPEECH_HORNY",
                                                         "GLOBAL\\|EFFECTS"}));
        EXPECT_EQ(sound.player, &driver.World());
        EXPECT_EQ(world.SpeechBank, 52u);
        EXPECT_EQ(world.EffectsBank, 53u);
    }
}

// The failing name comes tenth in the order checked above, claimed meshes aside, so the attach
// gives up with other resources already loaded and has to undo its work.
TEST(WorldAttach, AFailedResourceFailsTheAttachAndGivesEverythingBack)
{
    RecordingEngine engine;
    engine.failResource = "DungeonCentre_DECAY1";
    ScenarioDriver driver;
    driver.Manager().Engine = &engine;
    EXPECT_FALSE(driver.Attach());
    EXPECT_EQ(ThingTagFreeCount, kTagIdCount);
    EXPECT_EQ(driver.World().Status & kWorldOpened, 0);
}

// The inner block ends the driver's life, and with it the attachment, while the recording sound
// lives on to show what the detach sent.
TEST(WorldAttach, WindowHandlerPausesAndRestartsSoundsUntilDetach)
{
    RecordingSound sound;
    SoundSystemGuard guard(&sound);
    {
        ScenarioDriver driver;
        ASSERT_TRUE(driver.Attach());
        GetDisplay().CallMessageHandlers(1);
        GetDisplay().CallMessageHandlers(0);
        EXPECT_EQ(sound.commands, (std::vector<int32_t>{int32_t(QvSysCommand::Kind::PauseAll),
                                                        int32_t(QvSysCommand::Kind::RestartAll)}));
        // Gives the detach a category to flush, which becomes the third command.
        driver.World().LevelSoundCategory = 12;
    }
    // The detach flushed the level's category and took the world away.
    ASSERT_EQ(sound.commands.size(), 3u);
    EXPECT_EQ(sound.commands[2], int32_t(QvSysCommand::Kind::FlushCatagory));
    EXPECT_EQ(sound.player, nullptr);
    // A handler still registered would add a PauseAll and make the count 4.
    GetDisplay().CallMessageHandlers(1);
    EXPECT_EQ(sound.commands.size(), 3u) << "the handler is gone";
}

// A second handler from the second attach would record PauseAll twice for one message, and one of
// them could outlive the detach.
TEST(WorldAttach, AWorldAttachedAgainWithoutADetachKeepsOneWindowHandler)
{
    RecordingSound sound;
    SoundSystemGuard guard(&sound);
    {
        ScenarioDriver driver;
        ASSERT_TRUE(driver.Attach());
        ASSERT_TRUE(driver.Attach());
        GetDisplay().CallMessageHandlers(1);
        EXPECT_EQ(sound.commands, (std::vector<int32_t>{int32_t(QvSysCommand::Kind::PauseAll)}));
    }
    // After the detach no handler is left to be called on the world that is gone.
    sound.commands.clear();
    GetDisplay().CallMessageHandlers(1);
    EXPECT_EQ(std::count(sound.commands.begin(), sound.commands.end(), int32_t(QvSysCommand::Kind::PauseAll)), 0);
}
