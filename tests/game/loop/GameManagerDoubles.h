#pragma once
// Doubles of the four interfaces the game manager connects, the sound and
// speech systems, and a world whose saves, loads, seed and checksum a test
// sets. They write what the manager asks of them into one journal, so that
// tests can pin the order of a frame.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "game/bridge/Camera.h"
#include "game/loop/PacketRecorder.h"
#include "game/loop/ResyncSave.h"
#include "game/players/Player.h"
#include "game/support/WorldTestSupport.h"
#include "library/GameSettings.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "game/loop/CommunicationInterface.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/pc/PlayerInterface.h"
#include "game/support/TestWorld.h"
#include "game/support/WorldDoubles.h"
#include "sound/SpeechSystem.h"
#include "sound/SysCommand.h"

namespace looptest {

using gametest::Journal;

// The engine side: claims one command type, has a camera, and answers each
// frame call as told.
class FrameEngine : public gametest::RecordingEngine {
public:
    explicit FrameEngine(Journal* journal) : RecordingEngine(journal), m_journal(journal) {}

    int32_t Attach(CVideoSettings* video) override
    {
        attachedWith = video;
        m_journal->Add("engine attach");
        return attachResult;
    }
    void Detach() override { m_journal->Add("engine detach"); }
    CCamera* GetCamera() override { return hasCamera ? &camera : nullptr; }
    int32_t BeginFrame() override
    {
        m_journal->Add("begin frame");
        return beginFrameResult;
    }
    int32_t RenderFrame(const RenderTime* time) override
    {
        renderTimes.push_back(*time);
        m_journal->Add("render " + std::to_string(time->RenderTurn));
        return 1;
    }
    int32_t Begin2D() override
    {
        m_journal->Add("begin 2d");
        return begin2DResult;
    }
    int32_t End2D() override
    {
        m_journal->Add("end 2d");
        return end2DResult;
    }
    int32_t EndFrame() override
    {
        m_journal->Add("end frame");
        return endFrameResult;
    }

    CCamera camera;
    bool hasCamera = true;
    CVideoSettings* attachedWith = nullptr;
    std::vector<RenderTime> renderTimes;
    int32_t attachResult = 1;
    int32_t beginFrameResult = 1;
    int32_t begin2DResult = 1;
    int32_t end2DResult = 1;
    int32_t endFrameResult = 1;

private:
    Journal* m_journal;
};

// The local player's interface: its input step may queue commands on the
// game manager, as the real interface does.
class FrameInterface : public CPlayerInterface {
public:
    explicit FrameInterface(Journal* journal) : m_journal(journal) {}

    int32_t Attach(uint16_t localPlayerId) override
    {
        m_journal->Add("interface attach " + std::to_string(localPlayerId));
        return attachResult;
    }
    void Detach() override { m_journal->Add("interface detach"); }
    int32_t ProcessInput(int32_t active) override
    {
        m_journal->Add("input " + std::to_string(active));
        for (const PlayerCommand& command : input)
            GameManager->QueueCommand(command);
        input.clear();
        return inputResult;
    }
    void Draw() override { m_journal->Add("draw"); }

    std::vector<PlayerCommand> input;  // queued at the next input step
    int32_t attachResult = 1;
    int32_t inputResult = 1;

private:
    Journal* m_journal;
};

class FrameSound : public gametest::RecordingSound {
public:
    explicit FrameSound(Journal* journal) : RecordingSound(journal), m_journal(journal) {}

    void SetListenerPosition(const int32_t position[3]) override
    {
        listener = {position[0], position[1], position[2]};
        m_journal->Add("listener " + std::to_string(position[0]) + "," + std::to_string(position[1]) + "," +
                       std::to_string(position[2]));
    }
    int32_t* ExecuteCommand(int32_t* result, const QvSysCommand& command) override
    {
        if (command.CommandKind == QvSysCommand::Kind::Process)
            m_journal->Add("sound process");
        return RecordingSound::ExecuteCommand(result, command);
    }
    void Update() override { m_journal->Add("sound update"); }
    // The world's battle music is the world's business: kept out of the
    // journal.
    void RaiseMusicLevel(int32_t level) override { musicLevels.push_back(level); }

    std::vector<int32_t> listener;

private:
    Journal* m_journal;
};

class FrameSpeech : public CSpeechSystem {
public:
    explicit FrameSpeech(Journal* journal) : m_journal(journal) {}
    void Update(int32_t mayStart) override { m_journal->Add("speech update " + std::to_string(mayStart)); }

private:
    Journal* m_journal;
};

// Installs the sound and speech doubles for a test's lifetime.
class SoundAndSpeechGuard {
public:
    SoundAndSpeechGuard(CSoundSystemInterface* sound, CSpeechSystem* speech)
    {
        SetSoundSystem(sound);
        SetSpeechSystem(speech);
    }
    ~SoundAndSpeechGuard()
    {
        SetSoundSystem(nullptr);
        SetSpeechSystem(nullptr);
    }
    SoundAndSpeechGuard(const SoundAndSpeechGuard&) = delete;
    SoundAndSpeechGuard& operator=(const SoundAndSpeechGuard&) = delete;
};

// A turn source that hands out the packets a test puts in front of it, all
// of them in the frame they are waiting for, and notes what it is told.
class ScriptedTurnSource : public CCommunicationInterface {
public:
    explicit ScriptedTurnSource(Journal* journal) : m_journal(journal) {}

    int32_t Attach() override
    {
        m_journal->Add("source attach");
        return attachResult;
    }
    void Detach() override { m_journal->Add("source detach"); }
    int32_t QueueCommand(const PlayerCommand& command) override
    {
        queued.push_back(command);
        m_journal->Add("source queue " + std::to_string(command.Type));
        return 1;
    }
    int32_t GetNextTurnPacket(TurnPacket& packet) override
    {
        ++packetRequests;
        if (due.empty())
            return 0;
        packet = due.front();
        due.pop_front();
        m_journal->Add("source packet");
        return 1;
    }
    int32_t IsTurnReady() override { return 1; }
    void SendValue21(uint32_t gameTurn, uint32_t checksum) override { reports.push_back({gameTurn, checksum}); }
    void SendValue31(int32_t, int32_t) override {}
    void SendJoinInfo(int32_t, int32_t) override {}
    void SendReadyMask(int32_t) override {}
    void SendKeepAlive() override {}
    int32_t GetMaxCatchUpTurns() override { return 1; }
    int32_t ResetClockWhenBehind() override { return 1; }
    int32_t RunsWhileInactive() override { return runsWhileInactive; }
    void ResetToTurn(uint32_t gameTurn) override { resetTurns.push_back(gameTurn); }

    // Queues a packet for turn (the seed and checksum absent).
    void Add(uint32_t turn, const std::vector<PlayerCommand>& commands = {})
    {
        TurnPacket packet;
        packet.GameTurn = turn;
        for (const PlayerCommand& command : commands)
            packet.AddCommand(command);
        due.push_back(packet);
    }

    struct Report {
        uint32_t turn;
        uint32_t checksum;
    };
    std::deque<TurnPacket> due;
    std::vector<PlayerCommand> queued;
    std::vector<Report> reports;
    std::vector<uint32_t> resetTurns;
    int32_t attachResult = 1;
    int32_t runsWhileInactive = 0;
    int32_t packetRequests = 0;

private:
    Journal* m_journal;
};

// A world whose seed, checksum, saves and loads a test decides. Its turn
// runs the real world turn; command type 92 pauses and resumes as the
// world's pause command does.
class LoopWorld : public gametest::TestWorld {
public:
    explicit LoopWorld(Journal* journal) : m_journal(journal)
    {
        static const WorldCommandEntry kCommands[] = {
            {92, static_cast<WorldCommandHandler>(&LoopWorld::PauseCommand)},
            {47, static_cast<WorldCommandHandler>(&LoopWorld::Noted)},
            {0, nullptr},
        };
        commands = kCommands;
    }

    int32_t Attach() override
    {
        m_journal->Add("world attach");
        if (!attachResult || !TestWorld::Attach())
            return 0;
        BuildCommandTable(commands);
        return 1;
    }
    void Detach() override
    {
        m_journal->Add("world detach");
        TestWorld::Detach();
    }
    int32_t ProcessGameTurn(const TurnPacket& packet) override
    {
        m_journal->Add("world turn " + std::to_string(GetGameTurn()));
        turnsRun.push_back(GetGameTurn());
        if (onTurn)
            onTurn(*this);
        const int32_t still = TestWorld::ProcessGameTurn(packet);
        return stillInGame ? still : 0;
    }
    void WriteWorldLog() override { m_journal->Add("world log"); }
    uint32_t GetGameSeed() override { return seed ? *seed : TestWorld::GetGameSeed(); }
    uint32_t ComputeChecksum() override
    {
        ++checksumCalls;
        return checksum ? *checksum : TestWorld::ComputeChecksum();
    }
    int32_t SaveGame(const char* path) override
    {
        saves.push_back({path, GetGameTurn()});
        auto found = saveResults.find(GetGameTurn());
        return found == saveResults.end() ? 1 : found->second;
    }
    // As a saved game's read does: the game turn (and the pause-saved
    // turn) become the saved turn and the game is resumed.
    int32_t LoadSavedGame(const char* path) override
    {
        loads.push_back(path);
        if (!loadResult)
            return 0;
        uint32_t turn = 1;
        for (const Save& save : saves)
            if (save.path == path)
                turn = save.turn;
        GameManager->GameTurn = turn;
        GameManager->PausedTurn = int32_t(turn);
        GameManager->SetPaused(0);
        return 1;
    }

    int32_t PauseCommand(const PlayerCommand& command)
    {
        GameManager->SetPaused(command.Param1);
        return 1;
    }
    int32_t Noted(const PlayerCommand& command)
    {
        m_journal->Add("world command " + std::to_string(command.Type));
        return 1;
    }

    struct Save {
        std::string path;
        uint32_t turn;
    };
    const WorldCommandEntry* commands;
    std::vector<Save> saves;
    std::map<uint32_t, int32_t> saveResults;  // by game turn; 1 when absent
    std::vector<std::string> loads;
    std::vector<uint32_t> turnsRun;
    std::function<void(LoopWorld&)> onTurn;
    std::optional<uint32_t> seed;
    std::optional<uint32_t> checksum;
    int32_t checksumCalls = 0;
    int32_t attachResult = 1;
    int32_t loadResult = 1;
    int32_t stillInGame = 1;

private:
    Journal* m_journal;
};

// A game manager with every double at hand, a private install folder and
// message log, a manual clock, an idle recorder of its own, and the
// settings the frame step reads (game mode 1, sync check on, nothing
// logged on out-of-sync, no 2-D front end) restored afterwards. Resync
// saves go to "<install>/Save/" and carry the computer name "testpc".
class GameManagerFixture : public ::testing::Test {
protected:
    GameManagerFixture()
    {
        clock.emplace(uint64_t(10000) * 1000);
        InitTimer();
        CSettings& settings = GetSettings();
        savedGameMode = settings.Game.GameMode;
        savedUseChecksum = settings.UseChecksum;
        savedLogOutOfSync = settings.Game.LogOutOfSync;
        savedFrontEnd2D = settings.Game.FrontEnd2D;
        std::memcpy(savedSavePath, settings.Paths.SavePath, sizeof savedSavePath);
        settings.Game.GameMode = 1;
        settings.UseChecksum = 1;
        settings.Game.LogOutOfSync = 0;
        settings.Game.FrontEnd2D = 0;
        std::filesystem::create_directories(environment.Folder() + "Save");
        std::snprintf(settings.Paths.SavePath, sizeof settings.Paths.SavePath, "%sSave/", environment.Folder().c_str());
        SetComputerNameSource([](std::string& name) {
            name = "testpc";
            return true;
        });
        recorderSettings.SetLevelName(u"Sample1");
        recorderSettings.UseProgramFileStamp = 0;
        manager.Recorder = &recorder;
        manager.StartGame();
    }
    ~GameManagerFixture() override
    {
        DetachAll();
        recorder.Close();
        CSettings& settings = GetSettings();
        settings.Game.GameMode = savedGameMode;
        settings.UseChecksum = savedUseChecksum;
        settings.Game.LogOutOfSync = savedLogOutOfSync;
        settings.Game.FrontEnd2D = savedFrontEnd2D;
        std::memcpy(settings.Paths.SavePath, savedSavePath, sizeof savedSavePath);
        SetComputerNameSource({});
        clock.reset();
        InitTimer();
    }

    // Attaches in the game component's order: turn source, engine, world,
    // player interface; each only when asked for.
    void AttachAll(bool withEngine = true, bool withInterface = true, CCommunicationInterface* turnSource = nullptr)
    {
        ASSERT_EQ(manager.AttachTurnSource(turnSource ? turnSource : &source), 1);
        if (withEngine) {
            ASSERT_EQ(manager.AttachEngine(&engine, &GetSettings().Video), 1);
        }
        ASSERT_EQ(manager.AttachWorld(&world), 1);
        if (withInterface) {
            ASSERT_EQ(manager.AttachPlayerInterface(&ui, world.GetLocalPlayerId()), 1);
        }
        journal.events.clear();
    }
    // Detaches in the game component's order: player interface, turn
    // source, world, engine.
    void DetachAll()
    {
        manager.DetachPlayerInterface();
        manager.DetachTurnSource();
        manager.DetachWorld();
        manager.DetachEngine();
    }
    // Makes player 3 live and the local player; its tag.
    uint16_t AddLocalPlayer()
    {
        uint16_t tag = 0;
        EXPECT_TRUE(world.Players.CreatePlayer(3, &tag));
        if (CPlayer* player = world.GetPlayer(tag))
            player->PlayerFlags |= kPlayerFlagActive;
        world.LocalPlayerId = tag;
        return tag;
    }
    std::string Log() const { return environment.ReadMessageLog(); }
    std::string ResyncPath(int32_t file) const
    {
        char path[kMaxPath];
        EXPECT_TRUE(BuildResyncSavePath(file, path));
        return path;
    }

    gametest::WorldEnvironment environment;
    std::optional<platform::ManualClock> clock;
    Journal journal;
    FrameEngine engine{&journal};
    FrameInterface ui{&journal};
    FrameSound sound{&journal};
    FrameSpeech speech{&journal};
    SoundAndSpeechGuard guard{&sound, &speech};
    ScriptedTurnSource source{&journal};
    LoopWorld world{&journal};
    CGameSettings recorderSettings;
    PacketRecorder recorder{recorderSettings};
    CGameManager manager;

private:
    int32_t savedGameMode = 0;
    int32_t savedUseChecksum = 1;
    int32_t savedLogOutOfSync = 0;
    int32_t savedFrontEnd2D = 0;
    char savedSavePath[kMaxPath] = {};
};

// A command from its type, parameters and player.
inline PlayerCommand Command(int32_t type, int32_t param1 = 0, int32_t param2 = 0, uint16_t player = 0)
{
    PlayerCommand command;
    command.Type = type;
    command.Param1 = param1;
    command.Param2 = param2;
    command.Player = player;
    return command;
}

} // namespace looptest
