#pragma once
// QvSysCommand: a command object for the audio engine. Code builds one on
// its stack and hands it to ExecuteCommand (the sound system's or the
// engine's), which runs it at once against the audio engine: settings,
// stops and the per-frame service all arrive this way.
//
// QvSysCommand is the abstract command (also named QvSysCommand::Command);
// each command nests inside it. CommandKind says which command a reference
// holds, for code that only records them; Execute runs it.
#include <cstdint>

class QvAudioSystem;

class QvSysCommand {
public:
    enum class Kind : int32_t {
        Process,        // the engine's per-frame service
        PauseAll,       // pauses every sound
        RestartAll,     // restarts every paused sound
        FlushCatagory,  // releases the sample data only one bank uses
        SetNumberOfChannels,
        SetHeadPhones,
        SetQuality,
        SetQSound,
        SetEAX,
        StopHandle,
        StopHandleWithFade,
        SetMasterVolume,
        SetMusicVolume,
        SetSpeechVolume,
        SetSFXVolume,
        SetListenerDirection,
        SetView,
        ToggleSFX,
        StopSFX,
        UpdateRoomAmbience,
        SetHandPosition,
    };
    using Command = QvSysCommand;

    explicit QvSysCommand(Kind kind, uint32_t value = 0) : CommandKind(kind), Value(value) {}
    virtual ~QvSysCommand() = default;

    // Runs the command against the engine; the result, -1 when the engine
    // (or the part of it the command needs) is missing.
    virtual int32_t* Execute(int32_t* result, QvAudioSystem* system) const;

    struct SetValue;
    struct Process;
    struct PauseAll;
    struct RestartAll;
    struct FlushCatagory;
    struct SetNumberOfChannels;
    struct SetHeadPhones;
    struct SetQuality;
    struct SetQSound;
    struct SetEAX;
    struct StopHandle;
    struct StopHandleWithFade;
    struct SetMasterVolume;
    struct SetMusicVolume;
    struct SetSpeechVolume;
    struct SetSFXVolume;
    struct SetListenerDirection;
    struct SetView;
    struct ToggleSFX;
    struct StopSFX;
    struct UpdateRoomAmbience;
    struct SetHandPosition;

    Kind CommandKind;
    uint32_t Value; // the one value of the value commands (a bank handle for FlushCatagory)
};

struct QvSysCommand::SetValue : QvSysCommand {
    SetValue(Kind kind, uint32_t value) : QvSysCommand(kind, value) {}
};

#define DEEPS_SOUND_COMMAND(Name)                                                                                   \
    struct QvSysCommand::Name : QvSysCommand {                                                                      \
        Name() : QvSysCommand(Kind::Name) {}                                                                        \
        int32_t* Execute(int32_t* result, QvAudioSystem* system) const override;                                   \
    };
#define DEEPS_SOUND_VALUE_COMMAND(Name)                                                                             \
    struct QvSysCommand::Name : QvSysCommand::SetValue {                                                            \
        explicit Name(uint32_t value) : SetValue(Kind::Name, value) {}                                              \
        int32_t* Execute(int32_t* result, QvAudioSystem* system) const override;                                   \
    };

DEEPS_SOUND_COMMAND(Process)
DEEPS_SOUND_COMMAND(PauseAll)
DEEPS_SOUND_COMMAND(RestartAll)
DEEPS_SOUND_COMMAND(StopSFX)
DEEPS_SOUND_VALUE_COMMAND(FlushCatagory)       // a bank handle
DEEPS_SOUND_VALUE_COMMAND(SetNumberOfChannels) // used by the next start-up
DEEPS_SOUND_VALUE_COMMAND(SetHeadPhones)
DEEPS_SOUND_VALUE_COMMAND(SetQuality)          // 1 low, 2 medium, 3 high
DEEPS_SOUND_VALUE_COMMAND(SetQSound)
DEEPS_SOUND_VALUE_COMMAND(SetEAX)
DEEPS_SOUND_VALUE_COMMAND(StopHandle)
DEEPS_SOUND_VALUE_COMMAND(SetMasterVolume)     // 0-100
DEEPS_SOUND_VALUE_COMMAND(SetMusicVolume)
DEEPS_SOUND_VALUE_COMMAND(SetSpeechVolume)
DEEPS_SOUND_VALUE_COMMAND(SetSFXVolume)
DEEPS_SOUND_VALUE_COMMAND(SetListenerDirection) // a game angle, 2048 a turn
DEEPS_SOUND_VALUE_COMMAND(SetView)             // a bank handle, 0 the default
DEEPS_SOUND_VALUE_COMMAND(ToggleSFX)

#undef DEEPS_SOUND_COMMAND
#undef DEEPS_SOUND_VALUE_COMMAND

// The voice's volume is multiplied by fade/100 at every update until it
// reaches 0; fade 100 silences it at the next update.
struct QvSysCommand::StopHandleWithFade : QvSysCommand::SetValue {
    StopHandleWithFade(uint32_t handle, uint32_t fade) : SetValue(Kind::StopHandleWithFade, handle), Fade(fade) {}
    int32_t* Execute(int32_t* result, QvAudioSystem* system) const override;
    uint32_t Fade;
};

// The grid of bank handles around the listener's tile.
struct QvSysCommand::UpdateRoomAmbience : QvSysCommand {
    UpdateRoomAmbience(int32_t width, int32_t height, const uint16_t* cells)
        : QvSysCommand(Kind::UpdateRoomAmbience), Width(width), Height(height), Cells(cells)
    {
    }
    int32_t* Execute(int32_t* result, QvAudioSystem* system) const override;
    int32_t Width;
    int32_t Height;
    const uint16_t* Cells;
};

// The hand's offset from the listener: (X, 0, Y) in the audio plane; Z is
// not read.
struct QvSysCommand::SetHandPosition : QvSysCommand {
    SetHandPosition(float x, float y, float z) : QvSysCommand(Kind::SetHandPosition), X(x), Y(y), Z(z) {}
    int32_t* Execute(int32_t* result, QvAudioSystem* system) const override;
    float X;
    float Y;
    float Z;
};
