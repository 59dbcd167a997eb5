// Fuzzes a player's block of saved games: the input is what
// CPlayer::Load reads after the number byte and the tag (the raw block, the
// five table sections, the task stack, the creature pool and the computer
// player), read into player 3 of a world without a level (so every table
// count must be 0). A refused block is fine; an accepted one is
// checksummed, saved, read back and saved again, and the two saves must be
// the same bytes. A crash, hang or overrun is not fine.
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "game/world/WorldSave.h"
#include "library/ByteStream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CWorld world;
    static CGameManager manager;
    static const bool attached = manager.AttachWorld(&world) == 1;
    if (!attached)
        return 0;
    world.Players.Reset();
    uint16_t tag = 0;
    if (!world.Players.CreatePlayer(3, &tag))
        std::abort();
    CPlayer* player = world.GetPlayer(tag);
    SavedGameBuffer file(std::vector<uint8_t>(data, data + size));
    if (!player->Load(&file))
        return 0;
    volatile uint32_t checksum = player->GetChecksum();
    (void)checksum;
    ByteWriter first;
    player->WriteBlock(first);
    // The block less its number byte and tag.
    std::vector<uint8_t> body(first.Data().begin() + 3, first.Data().end());
    SavedGameBuffer again(body);
    if (!player->Load(&again))
        std::abort();
    ByteWriter second;
    player->WriteBlock(second);
    if (second.Data() != first.Data())
        std::abort();
    return 0;
}
