#pragma once
// The level set-up's share of a player's money and mana.
#include <cstdint>

class CPlayer;

// At level set-up, after the rooms stand and the hearts are furnished: the
// Money that no gold room holds yet (the level's starting gold of a player
// whose heart took none of it) is stored as a furnished heart stores it,
// into the heart on the player's DungeonHeartPosition first and then into
// the treasuries with space, so that the first recount does not drop it.
// What no room can hold stays in Money. The amount stored.
int32_t StoreUnplacedMoney(CPlayer& player);
