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

    // Operations the tile map calls.
    // 0 when the tile lies 1 to 3 tiles right of and 1 to 3 tiles below
    // the room's first tile, else 1.
    int32_t IsOutsideInnerSquare(int32_t column, int32_t row) const;
    // 1 when the tile is not a placement tile of the room, or when the
    // room's placement tiles hold fewer creatures than there are of them.
    int32_t HasFreePlacementTile(int32_t column, int32_t row);
    // Walk the room's tile chain and reveal or hide every tile
    // (MapElement::SetRevealed, MapElement::ClearRevealed).
    void RevealAllTiles();
    void HideAllTiles();
    // A tile beside the room changed (nothing while the world loads).
    void OnNeighbourTileChanged();

    uint8_t TypeId = 0;
    RoomDefinition* TypeData = nullptr;
    uint16_t Owner = 0;          // player tag
    int32_t Size = 0;            // tiles
    uint8_t FirstSlab[2] = {};   // column, row of the first tile
    TagLink ManagerNode;         // the room manager's list
    TagLink PlayerNode;          // the owner's room list
    uint8_t ClaimByte = 0;       // bit 0: another player may claim the room
    uint8_t PlacementPhase = 0;  // rooms of types 9, 10 and 15: checkerboard parity
    uint16_t ActiveWord = 0;     // rooms of type 13: 0 selects the alternative ambience
    int32_t WallItemRowPhase = -1;     // -1 = not chosen (MapElement::GetRoomWallSides)
    int32_t WallItemColumnPhase = -1;
    uint16_t ObjectList = 0;     // head of the room's objects (CObject::NextRoomObject)
};
