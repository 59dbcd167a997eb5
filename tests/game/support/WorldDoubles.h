#pragma once
// Test doubles of the interfaces the world talks to: an engine interface, a
// sound system and a player interface that record what the world asks of
// them, in one shared journal so that tests can pin the order of a turn.
#include <cstdint>
#include <string>
#include <vector>

#include "game/bridge/EngineInterface.h"
#include "game/bridge/GameMessage.h"
#include "game/pc/PlayerInterface.h"
#include "sound/SoundSystem.h"

namespace gametest {

// One ordered list of events, shared by the doubles of a test.
struct Journal {
    std::vector<std::string> events;
    void Add(const std::string& event) { events.push_back(event); }
    // The index of the first event equal to text, or -1.
    int32_t IndexOf(const std::string& text) const;
};

class RecordingEngine : public CEngineInterface {
public:
    explicit RecordingEngine(Journal* journal = nullptr) : m_journal(journal) {}

    int32_t HandlesWorldMessage(int32_t type) override;
    int32_t ProcessWorldMessage(const PlayerCommand& command) override;
    int32_t ProcessEngineMessage(const GameMessage& message) override;
    int32_t LoadResourceByName(const char* name, int32_t kind, uint32_t flags, uint32_t* handle, int32_t preload,
                               int32_t reserved) override;
    int32_t CreateEffectIfVisible(int32_t effectId, uint16_t player, const CFixedVector& position,
                                  const CFixedVector& secondPosition, int16_t yaw, CEffect** out) override;
    int32_t CreateEffect(int32_t effectId, uint16_t player, const CFixedVector& position,
                         const CFixedVector& secondPosition, int16_t yaw, CEffect** out) override;
    void DestroyEffect(CEffect* effect) override;

    struct Resource {
        std::string name;
        int32_t kind;
        uint32_t flags;
    };
    std::vector<GameMessage> messages;
    std::vector<Resource> resources;
    std::vector<int32_t> claimedCommands;   // types ProcessWorldMessage saw
    std::vector<int32_t> effects;           // effect ids made
    struct EffectPlace {
        uint16_t player;
        CFixedVector position;
        int16_t yaw;
    };
    std::vector<EffectPlace> effectPlaces;  // where each of them was made
    int32_t claimType = -1;                 // the command type this engine claims
    std::string failResource;               // a resource name whose load fails
    int32_t destroyed = 0;

private:
    Journal* m_journal;
};

class RecordingSound : public CSoundSystemInterface {
public:
    explicit RecordingSound(Journal* journal = nullptr) : m_journal(journal) {}

    int32_t IsInitialised() override { return 1; }
    int32_t Init(int32_t) override { return 1; }
    int32_t ResetDriver() override { return 1; }
    void Shutdown() override {}
    void ReleaseDriver() override {}
    void Update() override {}
    SoundBankHandle LoadSoundBank(const char* directory, const char* bankName) override;
    SoundHandle PlaySoundAt(SoundHandle handle, SoundBankHandle bank, int32_t sample,
                            const int32_t position[3]) override;
    SoundHandle PlaySound(SoundHandle, SoundBankHandle, int32_t) override { return 0; }
    SoundHandle PlaySoundData(SoundHandle, const void*) override { return 0; }
    SoundHandle CentreSound(SoundHandle handle) override { return handle; }
    SoundHandle MoveSound(SoundHandle handle, const int32_t position[3]) override;
    SoundHandle SetSoundParameter(SoundHandle handle, int32_t, int32_t) override { return handle; }
    int32_t* ExecuteCommand(int32_t* result, const QvSysCommand& command) override;
    void SetPlayer(CWorld* world) override { player = world; }
    void ClearPlayer() override { player = nullptr; }
    void SetListenerDirection(const int16_t*) override {}
    void RaiseMusicLevel(int32_t level) override;
    SoundBankHandle GetHandBank() override { return 0; }
    void FlushBanks() override {}
    void StopAll() override {}
    SoundHandle GetMusicHandle() override { return 0; }
    SoundHandle GetAmbienceHandle() override { return 0; }
    void SetMusicSwitch(int32_t) override {}
    int32_t IsSFXEnabled() override { return 1; }
    void EnableSFX(int32_t) override {}
    void SetListenerPosition(const int32_t*) override {}

    struct Played {
        SoundHandle oldHandle;
        SoundBankHandle bank;
        int32_t sample;
        int32_t x, y, z;
    };
    CWorld* player = nullptr;
    std::vector<std::string> banks;    // "directory|name" of each bank load
    std::vector<Played> played;
    std::vector<int32_t> moved;        // handles moved
    std::vector<int32_t> musicLevels;  // RaiseMusicLevel arguments
    std::vector<int32_t> commands;     // kinds of executed commands
    SoundHandle nextHandle = 100;

private:
    Journal* m_journal;
};

class RecordingPlayerInterface : public CPlayerInterface {
public:
    explicit RecordingPlayerInterface(Journal* journal = nullptr) : m_journal(journal) {}
    void OpenTextWindow() override;
    void ShowBattleAlert() override;

    int32_t textWindows = 0;
    int32_t battleAlerts = 0;

private:
    Journal* m_journal;
};

// Installs a sound double as the global sound system for its lifetime.
class SoundSystemGuard {
public:
    explicit SoundSystemGuard(CSoundSystemInterface* sound) { SetSoundSystem(sound); }
    ~SoundSystemGuard() { SetSoundSystem(nullptr); }
    SoundSystemGuard(const SoundSystemGuard&) = delete;
    SoundSystemGuard& operator=(const SoundSystemGuard&) = delete;
};

} // namespace gametest
