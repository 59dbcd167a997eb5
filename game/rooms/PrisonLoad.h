#pragma once
// What a load checks of a prison beyond its record.
#include <cstdint>

class CRoom;

// 0 (one log line) when a saved prison's door tile is not a tile of the
// room (a column of 0 is no door); 1 otherwise and for other room types.
// The map is read before the rooms, so the tiles' room tags are known.
int32_t CheckPrisonLoad(const CRoom& room);
