// Fuzzes the player message queue's block of saved games: the input is read
// by PlayerMessageQueue::Load into an initialised queue. A refused block must
// leave the queue as it was; an accepted one is aged for some turns, has
// messages removed, is checksummed and saved again, and a block saved at
// once must be the input with the creation times cleared. Any result is
// fine; a crash, hang or overrun is not.
#include "game/players/PlayerMessageQueue.h"
#include "game/world/WorldSave.h"
#include "library/ByteStream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PlayerMessageQueue queue;
    queue.Construct();
    if (!queue.Init(nullptr))
        return 0;
    ByteWriter before;
    queue.WriteBlock(before);
    SavedGameBuffer file(std::vector<uint8_t>(data, data + size));
    if (!queue.Load(&file)) {
        ByteWriter after;
        queue.WriteBlock(after);
        if (after.Data() != before.Data())
            std::abort();
        return 0;
    }
    ByteWriter saved;
    queue.WriteBlock(saved);
    std::vector<uint8_t> expected(data, data + kMessageQueueBlockSize);
    for (size_t r = 0; r < 256; ++r)
        for (size_t b = 44; b < 48; ++b)
            expected[16 + r * 50 + b] = 0;
    if (saved.Data() != expected)
        std::abort();
    for (int32_t turn = 0; turn < 4; ++turn)
        queue.ProcessTurn();
    if (const PlayerMessage* first = queue.GetMessage(0))
        queue.RemoveMessages(first->PlayerId, first->MessageId, first->DataKey);
    queue.GetChecksum();
    ByteWriter again;
    queue.WriteBlock(again);
    PlayerMessageQueue other;
    other.Construct();
    other.Init(nullptr);
    SavedGameBuffer reread(again.Take());
    if (!other.Load(&reread))
        std::abort();
    return 0;
}
