#pragma once
// A gold store repeated over one money gain: AddMoney spreads a gain over
// the gold rooms in passes, each storing from the room's first tile. The
// cursor keeps, per room, where the leading full tiles end, so each pass
// begins there instead of walking them again.
#include <cstdint>

class CRoom;

struct GoldStoreCursor {
    bool valid = false;
    int32_t column = 0;
    int32_t row = 0;
    int64_t step = 0;   // tiles of the chain walk before this one
};

// StoreGoldOnTile at the room's first tile, resumed from the cursor; the
// amount left. The cursor is only good while nothing but these stores
// changes the room's piles.
int32_t StoreGoldAlongChain(CRoom& room, int32_t amount, GoldStoreCursor& cursor);
