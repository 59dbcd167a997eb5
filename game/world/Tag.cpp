#include "game/world/Tag.h"
#include "game/world/TagSerial.h"

#include "library/DiscFile.h"

CTag* ThingTagTable[kTagTableSize] = {};
uint8_t ThingTagAlive[kTagTableSize] = {};
uint32_t ThingTagSerial[kTagTableSize] = {};
int32_t ThingTagFreeCount = kTagIdCount;
uint16_t ThingTagHint = 1;
int32_t ThingTagForcedFlag = 0;
uint16_t ThingTagForcedId = 0;

namespace {

// The id after id in the search order: 4094 is followed by 1.
uint16_t NextSearchId(uint16_t id)
{
    return id >= kLastTagId ? uint16_t(1) : uint16_t(id + 1);
}

void Take(CTag* object, uint16_t id)
{
    ThingTagTable[id] = object;
    ThingTagAlive[id] = 1;
    ++ThingTagSerial[id];
    --ThingTagFreeCount;
    object->TagId = id;
}

} // namespace

CTag::CTag()
{
    if (ThingTagForcedFlag) {
        // A saved game names the id. An id outside the handed-out range, or
        // one that another object already holds, would overwrite that
        // object's entry: the object gets no id and its loader fails.
        ThingTagForcedFlag = 0;
        uint16_t id = ThingTagForcedId;
        if (id >= 1 && id <= kLastTagId && ThingTagTable[id] == nullptr)
            Take(this, id);
        return;
    }
    // The hint is kept in 1..4094; a stray value starts the search at 1.
    uint16_t candidate = (ThingTagHint >= 1 && ThingTagHint <= kLastTagId) ? ThingTagHint : uint16_t(1);
    for (int32_t probe = 0; probe < kTagIdCount; ++probe) {
        if (ThingTagTable[candidate] == nullptr) {
            Take(this, candidate);
            ThingTagHint = NextSearchId(candidate);
            return;
        }
        candidate = NextSearchId(candidate);
    }
    // Every id is held: the object stays without an id.
}

CTag::~CTag()
{
    if (TagId == 0 || ThingTagTable[TagId] != this)
        return;
    ThingTagTable[TagId] = nullptr;
    ThingTagAlive[TagId] = 0;
    ++ThingTagFreeCount;
    TagId = 0;
}

int32_t CTag::Save(FileSystem::QvFile* file)
{
    return SaveTagId(TagId, file);
}

int32_t SaveTagId(uint16_t id, FileSystem::QvFile* file)
{
    const uint8_t bytes[2] = {uint8_t(id), uint8_t(id >> 8)};
    int32_t result = 0;
    return FileWriteExact(&result, file, bytes, 2) == 1 ? 1 : 0;
}

void ResetTagHint()
{
    ThingTagHint = 1;
}

int32_t ClearForcedTagId()
{
    ThingTagForcedFlag = 0;
    return 1;
}
