#pragma once
// QvAudioSystem: the audio engine behind the sound system. It owns the
// sound output and the voice manager, loads bank folders into the sound
// database, decides whether and how a play request becomes a voice, and
// runs the command objects through which every setting, stop and frame
// service arrives. GameAudioSystem is the game's variant: the game output
// (hand rule, room reverb, six-tile range) and the room grid.
//
// Called on the game thread only.
#include <cstdint>
#include <memory>

#include "sound/PlayRequest.h"
#include "sound/SoundDatabase.h"

class QvSysCommand;
class RoomAmbienceManager;
class SoundOutput;
class VoiceManager;

class QvAudioSystem {
public:
    QvAudioSystem();
    virtual ~QvAudioSystem();
    QvAudioSystem(const QvAudioSystem&) = delete;
    QvAudioSystem& operator=(const QvAudioSystem&) = delete;

    virtual int32_t* Shutdown(int32_t* result);
    // The folder is the output's root followed by directory.
    virtual int32_t* LoadBankDirectory(int32_t* result, const char* directory, const char* bankName,
                                       SoundBankHandle* handle);
    virtual void Update();
    // The handle to keep: a new one, or the one passed in when refused or
    // deferred.
    virtual SoundHandle Play(SoundHandle handle, const PlayRequest& request);
    virtual int32_t* StopEffects(int32_t* result);
    virtual SoundOutput* CreateOutput();
    // The game variant's room grid and hand; -1 for the plain engine.
    virtual int32_t* UpdateRoomAmbience(int32_t* result, int32_t width, int32_t height, const uint16_t* cells);
    virtual int32_t* SetHandPosition(int32_t* result, float x, float z);
    virtual int32_t* SetView(int32_t* result, SoundBankHandle bank);

    int32_t* Startup(int32_t* result, const char* rootFolder);
    int32_t* ExecuteCommand(int32_t* result, const QvSysCommand& command);
    SoundHandle SetVoiceParameter(SoundHandle handle, uint32_t id, uint32_t value);
    SoundHandle MoveVoice(SoundHandle handle, const float position[3]);

    SoundOutput* Output() { return m_output; }
    VoiceManager* Voices() { return m_voices; }
    uint32_t ChannelCount() const { return m_channelCount; }
    void SetChannelCount(uint32_t count) { m_channelCount = count; }
    const float* Listener() const { return m_listener; }

protected:
    SoundOutput* m_output = nullptr;
    VoiceManager* m_voices = nullptr;
    const float m_listener[3] = {0.0f, 0.0f, 0.0f}; // requests are already relative to the listener
    uint32_t m_channelCount = 12;
};

class GameAudioSystem : public QvAudioSystem {
public:
    GameAudioSystem();
    ~GameAudioSystem() override;

    // The room ambience goes first, then the engine.
    int32_t* Shutdown(int32_t* result) override;
    // The room ambience voices stop first; -1 without the manager.
    int32_t* StopEffects(int32_t* result) override;
    // The game output, and a room ambience manager for this start-up.
    SoundOutput* CreateOutput() override;
    int32_t* UpdateRoomAmbience(int32_t* result, int32_t width, int32_t height, const uint16_t* cells) override;
    int32_t* SetHandPosition(int32_t* result, float x, float z) override;
    int32_t* SetView(int32_t* result, SoundBankHandle bank) override;

    // Null before start-up and after shut-down.
    RoomAmbienceManager* RoomAmbience() { return m_ambience.get(); }

private:
    std::unique_ptr<RoomAmbienceManager> m_ambience;
};
