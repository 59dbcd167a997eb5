#pragma once
// Tag serials: how many times each tag id has been handed to an object
// since the program started (wrapping at 2^32). Presentation that remembers
// an id beyond the moment (an effect following a thing) keeps the serial
// with it, because a freed id can come back on another object, and the
// creature pool hands back the very same object at the same address under
// the same id. Not world state: never saved, never checksummed, and no
// world rule reads it.
#include <cstdint>

#include "game/world/Tag.h"

extern uint32_t ThingTagSerial[kTagTableSize];

// The id's serial (0 for ids outside the table): an object named by (id,
// serial) is the same object while both still match.
inline uint32_t GetTagSerial(uint32_t id)
{
    return id < uint32_t(kTagTableSize) ? ThingTagSerial[id] : 0u;
}

// A new life under an id its object keeps (a pool creature handed out
// again): anything that remembered the old serial lets go.
inline void RenewTagSerial(uint32_t id)
{
    if (id < uint32_t(kTagTableSize))
        ++ThingTagSerial[id];
}
