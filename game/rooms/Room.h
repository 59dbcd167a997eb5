#pragma once
// CRoom: a room that a player built on claimed tiles. Declared here with
// the fields the world core reads; the rooms issue completes it.
#include <cstdint>

#include "game/world/Tag.h"

struct RoomDefinition;

class CRoom : public CTag {
public:
    CRoom() = default;
    ~CRoom() override = default;

    // The room's part of the synchronisation checksum.
    uint32_t GetChecksum() { return 0; }

    uint8_t TypeId = 0;
    RoomDefinition* TypeData = nullptr;
    uint16_t Owner = 0;          // player tag
    int32_t Size = 0;            // tiles
    uint8_t FirstSlab[2] = {};   // column, row of the first tile
    TagLink ManagerNode;         // the room manager's list
    TagLink PlayerNode;          // the owner's room list
};
