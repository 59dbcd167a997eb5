#pragma once
// RoomDefinition: the in-game record of one room type, built from the room
// definition record at level load. Declared here with what the definition
// tables and the world read; the rooms issue completes it.
#include <cstdint>

class CWorld;
class CEngineInterface;

struct RoomDefinition {
    uint8_t TypeId = 0;               // sort key of the Room table
    uint8_t OrderKey = 0;             // place in the interface's panel
    uint8_t FloorTerrainId = 0;       // the terrain the room places (FindRoomTypeIdByKey)
    uint32_t Flags = 0;               // bit 0 on water, bit 1 on lava (a bridge type), bit 2 on own floor;
                                      // bit 12 a spark runs along the room's border
    uint8_t FlagByte = 0;             // bit 7: set up at level load
    uint8_t SecondFlagByte = 0;       // bit 0: reacts to changes beside it
    uint8_t TileKind = 0;             // 1..5 and 8
    uint16_t AlternateWallItems = 0;  // nonzero: wall items alternate by the room's phases
    uint32_t DefinitionChecksum = 0;
    // Filled by the room definitions' own builder; zero until then (tests
    // set them).
    uint16_t CostPerTile = 0;         // gold per tile built
    int32_t HealthRegeneration = 0;   // health a room gains per turn below full health
    uint8_t WorkObjectTypes[6] = {};  // furniture that counts as a work place

    // Builds the record from a room definition's callback record
    // (kRoomCallbackSize bytes). Until the rooms' own builder lands it keeps
    // the id, the checksum and, when the world has the room's floor terrain,
    // the floor terrain and the order key.
    void Build(const uint8_t* callbackRecord, CWorld* world, CEngineInterface* engine);
};
