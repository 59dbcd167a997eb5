#pragma once
// A world for tests: a CWorld whose creature and object type look-ups
// answer from small tables the test fills, so that creatures and objects
// can be made before the definition files are read.
#include <cstdint>
#include <map>

#include "game/creatures/CreatureTypeData.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/World.h"

namespace gametest {

class TestWorld : public CWorld {
public:
    CreatureTypeData* GetCreatureTypeByBaseId(uint8_t id) override
    {
        auto found = creatureTypes.find(id);
        return found == creatureTypes.end() ? nullptr : &found->second;
    }
    int32_t HasObjectType(uint8_t id) override { return objectTypes.count(id) ? 1 : 0; }
    ObjectTypeData* GetObjectType(uint8_t id) override
    {
        auto found = objectTypes.find(id);
        return found == objectTypes.end() ? nullptr : &found->second;
    }
    int32_t IsTileBlocked(int32_t x, int32_t y) override
    {
        return blockedTiles.count(uint32_t(x) | (uint32_t(y) << 16)) ? 1 : 0;
    }

    // Adds a creature type with a threat value; its id is the key.
    CreatureTypeData& AddCreatureType(uint8_t id, uint16_t threat)
    {
        CreatureTypeData& type = creatureTypes[id];
        type.TypeId = id;
        type.Threat = threat;
        return type;
    }
    void AddObjectType(uint8_t id) { objectTypes[id].TypeId = id; }
    void BlockTile(int32_t x, int32_t y) { blockedTiles[uint32_t(x) | (uint32_t(y) << 16)] = 1; }

    std::map<uint8_t, CreatureTypeData> creatureTypes;
    std::map<uint8_t, ObjectTypeData> objectTypes;
    std::map<uint32_t, int32_t> blockedTiles;
};

} // namespace gametest
