#pragma once
// QvSysCommand: a command object for the audio engine. Game code builds one
// on its stack and hands it to CSoundSystem::ExecuteCommand, which runs it at
// once against the audio engine. Declared here with the kinds the game core
// issues; the sound issue adds the rest and the engine that runs them.
#include <cstdint>

class QvSysCommand {
public:
    enum class Kind : int32_t {
        Process,        // lets the engine process its queues
        PauseAll,       // pauses every sound
        RestartAll,     // restarts every paused sound
        FlushCatagory,  // drops the sounds and banks of one category
    };

    explicit QvSysCommand(Kind kind, uint32_t value = 0) : CommandKind(kind), Value(value) {}
    virtual ~QvSysCommand() = default;

    struct Process;
    struct PauseAll;
    struct RestartAll;
    struct FlushCatagory;

    Kind CommandKind;
    uint32_t Value;  // the category of FlushCatagory
};

struct QvSysCommand::Process : QvSysCommand {
    Process() : QvSysCommand(Kind::Process) {}
};
struct QvSysCommand::PauseAll : QvSysCommand {
    PauseAll() : QvSysCommand(Kind::PauseAll) {}
};
struct QvSysCommand::RestartAll : QvSysCommand {
    RestartAll() : QvSysCommand(Kind::RestartAll) {}
};
struct QvSysCommand::FlushCatagory : QvSysCommand {
    explicit FlushCatagory(uint32_t category) : QvSysCommand(Kind::FlushCatagory, category) {}
};
