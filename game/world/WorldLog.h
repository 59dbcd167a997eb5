#pragma once
// The world log: CWorld::WriteWorldLog dumps the whole synchronised state of
// the world by name (its own fields, the managers, the map, the message
// queue, the research order, the triggers, the tremors), so that the logs of
// two machines can be compared line by line after they fell out of step.
//
// Its lines go through a sink. With none installed they go to the message
// log ("MESSAGE.LOG"), each line opening and closing the file, which makes a
// large world's log slow; a test or a benchmark installs a sink (the hashing
// sink below) to take them in memory. The sink takes every line that is
// logged on the writing thread while the world log is written, the
// managers' and the map's own dumps included.
#include <cstddef>
#include <cstdint>

#include "library/LogFormat.h"

class WorldLogSink {
public:
    virtual ~WorldLogSink() = default;
    // One piece of text as the message log would take it: usually one line
    // with its "\n", at most 511 characters.
    virtual void Write(const char* text) = 0;
    // A sink that only hashes the text answers its hash here: the lines are
    // then added to it as they are formatted, and Write is not called.
    virtual LogTextHash* TextHash() { return nullptr; }
};

// Installs the sink of the world log (null: the message log); answers the
// sink installed before. The world log is written on the main thread; the
// sink is one for the whole program.
WorldLogSink* SetWorldLogSink(WorldLogSink* sink);
WorldLogSink* GetWorldLogSink();

// A sink that keeps a 64-bit FNV-1a hash of every byte it is given, and
// the number of lines and bytes (its Hash, Lines and Bytes). Two worlds in
// the same state give the same hash.
class WorldLogHashSink : public WorldLogSink, public LogTextHash {
public:
    static constexpr uint64_t kEmptyHash = LogTextHash::kEmptyHash;

    void Write(const char* text) override;
    LogTextHash* TextHash() override { return this; }
    void Reset() { static_cast<LogTextHash&>(*this) = LogTextHash{}; }
};

// The separator line of the world log: 79 asterisks and a "\n".
extern const char kWorldLogSeparator[];
