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
    // By the type's own id (the substitute id for a type with flag bit 27).
    CreatureTypeData* GetCreatureType(uint8_t id) override
    {
        for (auto& [key, type] : creatureTypes)
            if (type.GetTypeId() == id)
                return &type;
        return nullptr;
    }
    int32_t HasCreatureType(uint8_t id) override { return GetCreatureType(id) ? 1 : 0; }
    // The creature types in id order; the last one's next is the first.
    uint8_t GetFirstCreatureTypeId() override { return creatureTypes.empty() ? 0 : creatureTypes.begin()->first; }
    uint8_t GetNextCreatureTypeId(uint8_t id) override
    {
        auto found = creatureTypes.upper_bound(id);
        return found == creatureTypes.end() ? GetFirstCreatureTypeId() : found->first;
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
    int32_t IsPointBlocked(const CFixedVector& point) override { return IsTileBlocked(point.x >> 12, point.y >> 12); }
    // The floor height of a tile: what SetFloorHeight gave it, else 0.
    int32_t GetFloorHeightAtPoint(const CFixedVector& point) override
    {
        auto found = floorHeights.find(uint32_t(point.x >> 12) | (uint32_t(point.y >> 12) << 16));
        return found == floorHeights.end() ? 0 : found->second;
    }

    // Adds a creature type with a threat value; its id is the key. Its
    // creatures start with 100 hit points, so that they live.
    CreatureTypeData& AddCreatureType(uint8_t id, uint16_t threat, uint16_t maxHealth = 100)
    {
        CreatureTypeData& type = creatureTypes[id];
        type.TypeId = id;
        type.ThreatValue = threat;
        type.MaxHealth = maxHealth;
        return type;
    }
    // An object type that lives (health 100) and does nothing more.
    void AddObjectType(uint8_t id)
    {
        objectTypes[id].TypeId = id;
        objectTypes[id].Health = 100;
    }
    void BlockTile(int32_t x, int32_t y) { blockedTiles[uint32_t(x) | (uint32_t(y) << 16)] = 1; }
    void SetFloorHeight(int32_t x, int32_t y, int32_t height) { floorHeights[uint32_t(x) | (uint32_t(y) << 16)] = height; }

    std::map<uint8_t, CreatureTypeData> creatureTypes;
    std::map<uint8_t, ObjectTypeData> objectTypes;
    std::map<uint32_t, int32_t> blockedTiles;
    std::map<uint32_t, int32_t> floorHeights;
};

} // namespace gametest
