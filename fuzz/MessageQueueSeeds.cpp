// Seeds of fuzz_message_queue: blocks written by the fixture writer from the
// block's layout table.
#include "SeedFormats.h"
#include "fixtures/PlayerBlocksWriter.h"

namespace fuzzing {

void AddMessageQueueSeeds(std::vector<Seed>& seeds)
{
    using fixtures::QueuedMessage;
    // The second argument is one more than the number of messages here and in three_live.
    seeds.push_back({"message_queue", "empty", fixtures::WriteMessageQueueBlock({}, 1)});
    // Fields not named in an entry keep the defaults of QueuedMessage, so the entries differ in
    // which fields they fill.
    std::vector<QueuedMessage> some = {
        {.player = 3, .messageId = 55, .dataKey = 2, .stringId = -11000, .age = 4, .timeout = 80, .data1 = 2},
        {.player = 4, .messageId = 17, .stringId = -10003, .icon = 2, .timeout = 200, .data1 = 2, .data2 = 40},
        {.player = 3, .messageId = 0, .stringId = 1, .icon = 0, .timeout = 0},
    };
    seeds.push_back({"message_queue", "three_live", fixtures::WriteMessageQueueBlock(some, 4)});
    // 255 identical messages, written with a second argument of 300, which is too large for one
    // byte.
    std::vector<QueuedMessage> full(255, QueuedMessage{.player = 3, .messageId = 9, .timeout = 200});
    seeds.push_back({"message_queue", "full", fixtures::WriteMessageQueueBlock(full, 300)});
}

} // namespace fuzzing
