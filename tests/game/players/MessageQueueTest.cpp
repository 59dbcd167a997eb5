// The player message queue: the table's merging, keys and throttles, the
// turn's ageing and retiring, the 255 usable records, and the saved block.
#include "game/players/PlayerMessageQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/world/CommandTestSupport.h"
#include "game/world/GlobalVariables.h"
#include "game/world/WorldSave.h"
#include "fixtures/PlayerBlocksWriter.h"
#include "library/ByteStream.h"
#include "library/Log.h"

namespace {

using namespace commandtest;

// The sink gets a pointer to text, so text is declared before previous: members are built in
// declaration order, and the string must exist before the constructor hands it out. The destructor
// puts the earlier sink back, so captures must end in the reverse order of their start.
struct CapturedLog {
    static void Sink(const char* text, void* user) { static_cast<std::string*>(user)->append(text); }
    CapturedLog() : previous(SetThreadLogMessageSink(&Sink, &text)) {}
    ~CapturedLog() { SetThreadLogMessageSink(previous.sink, previous.user); }
    std::string text;
    LogMessageSinkSlot previous;
};

class MessageQueue : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        // With this bit clear the queue turns down ordinary messages such as 2, which most tests
        // here depend on; RefusalsAndThrottles clears it on purpose.
        world->LevelOptionByte |= 0x02;
        // Table timeouts are in seconds, and the queue multiplies them by this value. At 4, a 50
        // second message lives 200 turns, and the turn counts in the tests rest on it.
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
    }
    PlayerMessageQueue& Queue() { return world->MessageQueue; }
    // A player of 0 is replaced by the local player, so a test for a missing player has to call
    // AddMessage itself. With create 0 the call makes no record but can still start a throttle.
    PlayerMessage* Add(int32_t id, int32_t data1 = 0, int32_t data2 = 0, uint16_t player = 0, int32_t create = 1)
    {
        return Queue().AddMessage(id, player ? player : local, data1, data2, create);
    }
    // Only the turn counter and the queue move; the rest of the world stands still. The counter
    // goes up before the queue runs, so the queue sees the new turn's number.
    void Turns(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            ++manager.GameTurn;
            Queue().ProcessTurn();
        }
    }
    // The saved bytes double as a full picture of the queue, which lets tests compare its state
    // before and after a call.
    std::vector<uint8_t> Block()
    {
        ByteWriter out;
        Queue().WriteBlock(out);
        return out.Take();
    }
};

TEST(MessageTable, EveryIdIsDefinedWithATabAndKeyedEntriesEndAtKeyZero)
{
    for (int32_t id = 0; id < kMessageDefinitionCount; ++id) {
        const uint16_t flags = PlayerMessageQueue::DefinitionFlags(id);
        EXPECT_TRUE(flags & kMessageNeedsTab) << id;
        if (flags & kMessageKeyed) {
            // A keyed entry carries no timeout of its own because each key brings one: message 55
            // lasts 20 seconds with key 2 and 240 with key 5.
            EXPECT_EQ(flags & kMessageTimeoutMask, 0) << id;
            const MessageKeyEntry* k = PlayerMessageQueue::DefinitionKeys(id);
            ASSERT_NE(k, nullptr) << id;
            int32_t n = 0;
            // Key 0 is the only end mark of a key list, so a list without it would be read past
            // its end.
            while (k[n].Key != 0)
                ++n;
            EXPECT_GT(n, 0) << id;
        } else {
            EXPECT_EQ(PlayerMessageQueue::DefinitionKeys(id), nullptr) << id;
        }
    }
    // Ids outside 0..99 use entry 0.
    EXPECT_EQ(PlayerMessageQueue::DefinitionFlags(100), PlayerMessageQueue::DefinitionFlags(0));
    EXPECT_EQ(PlayerMessageQueue::DefinitionFlags(-5), PlayerMessageQueue::DefinitionFlags(0));
    // Expected table values by message id. The seconds sit in the low bits of the flags, and 420
    // does not fit in a byte, so the timeout mask must cover at least nine bits.
    struct Plain {
        int32_t id, seconds;
        bool duplicates;
        int32_t icon;
    } samples[] = {{0, 0, false, 0}, {1, 120, false, 3}, {3, 20, false, 1}, {9, 50, true, 1}, {15, 420, false, 1},
                   {22, 10, false, 1}, {25, 300, false, 1}, {62, 60, true, 1}, {83, 50, true, 5}, {86, 50, true, 6}};
    for (const Plain& p : samples) {
        const uint16_t flags = PlayerMessageQueue::DefinitionFlags(p.id);
        EXPECT_EQ(flags & kMessageTimeoutMask, p.seconds) << p.id;
        EXPECT_EQ((flags & kMessageDuplicatesAllowed) != 0, p.duplicates) << p.id;
        EXPECT_EQ(PlayerMessageQueue::DefinitionIcon(p.id), p.icon) << p.id;
    }
}

TEST_F(MessageQueue, ADuplicateIsTheLiveMessageUntilItsTimeout)
{
    PlayerMessage* first = Add(2, 1, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Timeout, 50u * 4);
    EXPECT_EQ(first->NeedsTab, 1);
    EXPECT_EQ(first->UniqueId, 1);
    // The merge keeps the first call's data: Data1 stays 1 although 9 was passed.
    EXPECT_EQ(Add(2, 9, 9), first) << "returned unchanged";
    EXPECT_EQ(first->Data1, 1);
    EXPECT_EQ(Add(2, 1, 1, enemy) != first, true) << "another player's is its own";
    Turns(200);
    EXPECT_EQ(Queue().GetCount(), 0) << "retired at its timeout";
    PlayerMessage* again = Add(2);
    ASSERT_NE(again, nullptr);
    // The local message took 1 and the enemy's took 2. The merged call used up no number, and
    // retired numbers are not handed out again, so this one gets 3.
    EXPECT_EQ(again->UniqueId, 3);
}

TEST_F(MessageQueue, KeyedMessagesMergeByKeyAndUnmatchedKeysFollowTheLastEntry)
{
    PlayerMessage* two = Add(55, 2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->DataKey, 2);
    EXPECT_EQ(two->Timeout, 20u * 4);
    // For message 55 the key is Data1, so 2 and 3 are separate live messages while a second 2
    // merges with the first.
    EXPECT_NE(Add(55, 3), two);
    EXPECT_EQ(Add(55, 2), two);
    EXPECT_EQ(Queue().GetCount(), 2);
    EXPECT_EQ(Add(55, 5)->Timeout, 240u * 4);
    // An unmatched key with text: a message with key 0.
    PlayerMessage* other = Add(55, 77);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->DataKey, 0);
    EXPECT_NE(other->StringId, 0);
    // An unmatched key without text makes nothing, and costs no live message
    // its record, even in a full queue.
    for (int32_t i = 0; i < kPlayerMessageUsable; ++i)
        Add(9, i);
    // Four messages with id 55 were live before the loop. Message 9 allows duplicates, so its
    // first 251 adds fill the queue and the last four push those older ones out.
    ASSERT_EQ(Queue().GetCount(), kPlayerMessageUsable);
    const PlayerMessage* oldest = Queue().GetMessage(0);
    const int32_t oldestUnique = oldest->UniqueId;
    // The key has to be checked before a record is taken. Recycling first would drop the oldest
    // message and then have nothing to put in its place.
    EXPECT_EQ(Add(23, 20), nullptr);
    EXPECT_EQ(Queue().GetCount(), kPlayerMessageUsable);
    EXPECT_EQ(Queue().GetMessage(0)->UniqueId, oldestUnique);
}

TEST_F(MessageQueue, AFullQueueRecyclesItsOldestAt255AndTheLastRecordStaysOut)
{
    std::vector<int32_t> uniques;
    for (int32_t i = 0; i < kPlayerMessageUsable + 3; ++i) {
        PlayerMessage* m = Add(9, i);
        ASSERT_NE(m, nullptr);
        EXPECT_GE(m->Id, 1);
        uniques.push_back(m->UniqueId);
    }
    EXPECT_EQ(Queue().GetCount(), kPlayerMessageUsable);
    EXPECT_EQ(Queue().GetMessage(0)->Data1, 3) << "the three oldest were recycled";
    // Record Ids repeat once records are recycled, but the unique number keeps counting: 258 adds
    // end at 258.
    EXPECT_EQ(uniques.back(), kPlayerMessageUsable + 3);
    const std::vector<uint8_t> bytes = Block();
    // The block is a 16 byte header followed by 50 byte records, so the 256th record starts at
    // 12766. Its bytes 48 and 49 are the next and prev links, each one byte holding a record Id,
    // with 0 for none.
    const size_t last = 16 + 255 * 50;
    EXPECT_EQ(bytes[last], 0) << "the 256th record has Id 0";
    EXPECT_EQ(bytes[last + 48], 0);
    EXPECT_EQ(bytes[last + 49], 0);
}

TEST_F(MessageQueue, RefusalsAndThrottles)
{
    Local().Status = kPlayerStatusWon;
    EXPECT_EQ(Add(2), nullptr) << "status set";
    Local().Status = kPlayerStatusPlaying;
    EXPECT_EQ(Queue().AddMessage(2, 0, 0, 0, 1), nullptr) << "no player";
    EXPECT_EQ(Queue().AddMessage(2, 9999, 0, 0, 1), nullptr) << "dead tag";
    world->LevelOptionByte &= uint8_t(~0x02);
    EXPECT_EQ(Add(2), nullptr);
    for (int32_t id : {14, 21, 48, 49})
        EXPECT_NE(Add(id, 2, 3), nullptr) << id;
    world->LevelOptionByte |= 0x02;

    // 55 with Data1 1: once per 120 seconds, also without a record.
    EXPECT_EQ(Add(55, 1, 0, 0, 0), nullptr);
    // The slot holds the first turn on which the message is allowed again, 480 turns from now.
    // Asking with create 0 sets it too.
    EXPECT_EQ(Local().MessageRepeatState[2], int32_t(manager.GameTurn + 120 * 4));
    EXPECT_EQ(Add(55, 1), nullptr) << "throttled";
    // Moving the counter alone passes the time without ageing any message. The message is allowed
    // on exactly the stored turn.
    manager.GameTurn += 120 * 4;
    EXPECT_NE(Add(55, 1), nullptr);
    // 89 with 27 and 10, 41 with 14: once a game.
    EXPECT_NE(Add(89, 27), nullptr);
    Turns(100);
    EXPECT_EQ(Add(89, 27), nullptr);
    EXPECT_NE(Add(41, 14), nullptr);
    Turns(3000);
    EXPECT_EQ(Add(41, 14), nullptr);
}

TEST_F(MessageQueue, SixtyTwoAndSixtyThreeExcludeEachOther)
{
    ASSERT_NE(Add(63), nullptr);
    ASSERT_NE(Add(62, 0, 0, enemy), nullptr);
    ASSERT_NE(Add(62), nullptr);
    // The local 62 replaced the local 63 and left the enemy's 62 alone, so the exclusion works per
    // player. The new message joins at the tail, behind the enemy's.
    EXPECT_EQ(Queue().GetCount(), 2);
    EXPECT_EQ(Queue().GetMessage(0)->PlayerId, enemy);
    EXPECT_EQ(Queue().GetMessage(1)->MessageId, 62);
    ASSERT_NE(Add(63), nullptr);
    EXPECT_EQ(Queue().GetMessage(1)->MessageId, 63);
}

TEST_F(MessageQueue, TextsFromDataWordsAndShortLivedMessages)
{
    // A text taken from a data word is stored negated. Message 14 reads it from Data2, and message
    // 21 below from Data1.
    EXPECT_EQ(Add(14, 0, 7)->StringId, -7);
    EXPECT_EQ(Add(21, 9)->StringId, -9);
    EXPECT_EQ(Add(17, 3, 9999)->StringId, 0) << "no creature: no text";
    EXPECT_EQ(Add(20, 250)->StringId, 0) << "no creature type: no text";
    Add(0);
    Add(6);
    const int32_t before = Queue().GetCount();
    Turns(1);
    EXPECT_EQ(Queue().GetCount(), before - 2) << "messages 0 and 6 live one turn";
}

TEST_F(MessageQueue, NeedsTabDropsAfter200TurnsAndLocations)
{
    // Message 1 lives 480 turns, so this pointer is still good after the 200 turns that clear its
    // tab.
    PlayerMessage* m = Add(1, 5, 6);
    Turns(199);
    EXPECT_EQ(m->NeedsTab, 1);
    Turns(1);
    EXPECT_EQ(m->NeedsTab, 0);
    PlayerMessageLocation where;
    Queue().GetMessageLocation(m, &where);
    EXPECT_EQ(where.TileX, 5);
    EXPECT_EQ(where.TileY, 6);
    EXPECT_EQ(where.IsValid(), 1);
    // Data2 packs the tile here, with x in the low 16 bits and y in the high 16.
    PlayerMessage* far = Add(36, 1, (9 << 16) | 4);
    Queue().GetMessageLocation(far, &where);
    EXPECT_EQ(where.TileX, 4);
    EXPECT_EQ(where.TileY, 9);
    PlayerMessage* beast = Add(7, 9999);
    Queue().GetMessageLocation(beast, &where);
    EXPECT_EQ(where.Tag, 0);
    // The same struct held a valid tile just before, so the call must overwrite the earlier answer
    // when the tag names nothing.
    EXPECT_EQ(where.IsValid(), 0);
    PlayerMessage* heart = Add(85, local);
    // The heart is placed after the message was added and its tile is still found, so the location
    // is worked out when asked for, not stored with the message.
    Local().SetDungeonHeartPosition(12, 13);
    Queue().GetMessageLocation(heart, &where);
    EXPECT_EQ(where.TileX, 12);
    EXPECT_EQ(where.TileY, 13);
}

TEST_F(MessageQueue, FindsByPlayerUniqueIdAndId)
{
    PlayerMessage* a = Add(9, 1);
    Add(9, 2, 0, enemy);
    PlayerMessage* c = Add(9, 3);
    EXPECT_EQ(Queue().FindFirstMessageOfPlayer(local), a);
    // The search goes on from the given message for that message's own player, stepping over the
    // enemy's record in between.
    EXPECT_EQ(Queue().FindNextMessageOfPlayer(a), c);
    EXPECT_EQ(Queue().FindNextMessageOfPlayer(c), nullptr);
    EXPECT_EQ(Queue().FindMessageByUniqueId(c->UniqueId), c);
    EXPECT_EQ(Queue().FindMessageByUniqueId(99), nullptr);
    // The lookup takes a record Id from 1 to 255, not a message number: here it is given 3, while
    // the MessageId is 9.
    EXPECT_EQ(world->GetMessageDefinition(c->Id), c);
    EXPECT_EQ(world->GetMessageDefinition(256), nullptr);
    EXPECT_EQ(world->GetMessageDefinition(0), nullptr);
}

TEST_F(MessageQueue, BlockLayoutChecksumAndSaveLoadSave)
{
    const std::vector<uint8_t> empty = Block();
    // 16 header bytes and 256 records of 50 bytes make 12816; the unused last record is written as
    // well.
    ASSERT_EQ(empty.size(), 12816u);
    EXPECT_EQ(empty[4], 1) << "the free list starts at record 1";
    EXPECT_EQ(empty[12], 1) << "the counter";
    EXPECT_EQ(empty[16], 1) << "record 1's Id";
    EXPECT_EQ(empty[16 + 48], 2) << "record 1's next";
    const uint32_t emptySum = Queue().GetChecksum();
    // Opened + counter + ids 1..255 + free links 2..255.
    EXPECT_EQ(emptySum, 1u + 1u + 255u * 256u / 2 + (255u * 256u / 2 - 1));

    // Data2 has four different bytes so that the check at offset 35 proves the low byte is written
    // first.
    PlayerMessage* m = Add(55, 2, 0x01020304);
    m->ComputerPlayerFlags = 1;
    m->InterfaceFlags = 0x0A0B;
    Add(9, 4);
    Turns(3);
    const std::vector<uint8_t> bytes = Block();
    EXPECT_EQ(bytes[0], 1) << "the live head";
    EXPECT_EQ(bytes[4], 3) << "the free head";
    EXPECT_EQ(bytes[8], 2) << "the live tail";
    const size_t r = 16;
    EXPECT_EQ(bytes[r + 1] | bytes[r + 2] << 8, local);
    EXPECT_EQ(bytes[r + 3], 55);
    EXPECT_EQ(bytes[r + 7], 2) << "DataKey";
    EXPECT_EQ(bytes[r + 11], 1) << "UniqueId";
    EXPECT_EQ(bytes[r + 23], 3) << "Age";
    EXPECT_EQ(bytes[r + 27], 80) << "Timeout";
    EXPECT_EQ(bytes[r + 35], 0x04) << "Data2";
    EXPECT_EQ(bytes[r + 39], 1) << "NeedsTab";
    EXPECT_EQ(bytes[r + 40], 1);
    EXPECT_EQ(bytes[r + 42], 0x0B);
    EXPECT_EQ(bytes[r + 44], 0) << "the creation time is not saved";
    EXPECT_EQ(bytes[r + 48], 2) << "next";
    EXPECT_EQ(bytes[r + 49], 0) << "prev";
    EXPECT_EQ(bytes[r + 50 + 49], 1) << "record 2's prev";

    const uint32_t sum = Queue().GetChecksum();
    SavedGameBuffer file;
    ASSERT_EQ(Queue().Save(&file), 1);
    ASSERT_EQ(file.Bytes(), bytes);
    // A fresh queue needs Construct, then Init with its world, before it can load.
    PlayerMessageQueue loaded;
    loaded.Construct();
    ASSERT_EQ(loaded.Init(world.get()), 1);
    SavedGameBuffer readBack(bytes);
    ASSERT_EQ(loaded.Load(&readBack), 1);
    ByteWriter again;
    loaded.WriteBlock(again);
    EXPECT_EQ(again.Data(), bytes);
    EXPECT_EQ(loaded.GetChecksum(), sum);
    EXPECT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.GetMessage(1)->Data1, 4);
}

TEST_F(MessageQueue, BadBlocksAreRefusedWithOneLineAndTheQueueKept)
{
    Add(9, 1);
    Add(9, 2);
    Add(9, 3);
    const std::vector<uint8_t> good = Block();
    // Record Ids start at 1, so record 1 lies at offset 16 and record 7 at 316.
    auto record = [](int32_t id) { return size_t(16 + (id - 1) * 50); };
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"live head out of range", 0, 200},
        {"live head 256", 1, 1},
        {"record id wrong", record(7), 9},
        {"live list in a circle", record(3) + 48, 1},
        {"back link wrong", record(2) + 49, 3},
        {"tail wrong", 8, 2},
        {"free list into the live list", record(255) + 48, 1},
        {"free record with a back link", record(10) + 49, 9},
        {"record in no list", record(254) + 48, 0},
        {"the last record linked", 16 + 255 * 50 + 48, 1},
        {"the last record with an id", 16 + 255 * 50, 1},
    };
    // Each case spoils one byte of a good block with records 1 to 3 live and 4 to 255 free. For
    // instance, a next link of 1 in record 3 makes the live list run 1, 2, 3, 1 without end.
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        const std::vector<uint8_t> before = Block();
        CapturedLog log;
        SavedGameBuffer file(bad);
        EXPECT_EQ(Queue().Load(&file), 0) << c.name;
        // A refused load must leave the queue as it was, so the whole block has to be checked
        // before any of it is taken over.
        EXPECT_EQ(Block(), before) << c.name;
        EXPECT_EQ(std::count(log.text.begin(), log.text.end(), '\n'), 1) << c.name;
    }
    SavedGameBuffer shortFile(std::vector<uint8_t>(good.begin(), good.end() - 1));
    CapturedLog log;
    EXPECT_EQ(Queue().Load(&shortFile), 0);
}

TEST_F(MessageQueue, DumpLines)
{
    Add(3, 1, 2);
    CapturedLog log;
    Queue().Dump();
    // A search from the back limited to position 0 matches only at the start, so this checks how
    // the dump begins. It stops at PlayerId because that tag comes from the fixture.
    EXPECT_EQ(log.text.rfind("  PlayerMessageQueue:\n    Opened 1\n    UniqueIdCounter 2\n    PlayerMessage:\n"
                             "      Id 1\n      PlayerId ",
                             0),
              0u);
    EXPECT_NE(log.text.find("      MessageId 3\n      UniqueId 1\n"), std::string::npos);
    EXPECT_NE(log.text.find("      Timeout 80\n      Data1 1\n      Data2 2\n      NeedsTab 1\n"
                            "      ComputerPlayerFlags 0\n      Next->Id 0\n      Prev->Id 0\n"),
              std::string::npos);
}

} // namespace

namespace {

TEST_F(MessageQueue, ABlockWrittenFromTheLayoutTableLoadsAndSavesBackTheSame)
{
    std::vector<fixtures::QueuedMessage> live = {
        {.player = local, .messageId = 55, .dataKey = 2, .stringId = -11000, .age = 4, .timeout = 80, .data1 = 2},
        {.player = enemy, .messageId = 9, .stringId = -10009, .timeout = 200, .data1 = 7},
    };
    // The fixture builds the block without the queue's own writer, so a mistake shared by Load and
    // WriteBlock would show here, while a plain save and load round trip could hide it.
    const std::vector<uint8_t> bytes = fixtures::WriteMessageQueueBlock(live, 3);
    SavedGameBuffer file(bytes);
    ASSERT_EQ(Queue().Load(&file), 1);
    EXPECT_EQ(Queue().GetCount(), 2);
    EXPECT_EQ(Queue().GetMessage(1)->PlayerId, enemy);
    EXPECT_EQ(Queue().UniqueIdCounter, 3);
    EXPECT_EQ(Block(), bytes);
    // The next message takes record 3 and unique id 3.
    PlayerMessage* next = Add(2);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Id, 3);
    EXPECT_EQ(next->UniqueId, 3);
}

} // namespace
