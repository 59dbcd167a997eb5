/*
 * Checks the task stack from id allocation to its saved block. Most tests open a stack, change it
 * through its own calls, then compare several views of the same state: the ids handed out, a
 * head-first walk of a type's list, the tile lookup, and the bytes of the written block. Slot 0 is
 * never handed out, because 0 ends a list and means no task. The load tests spoil single fields of
 * a good block and expect the target stack to stay as it was, with the log caught in a string.
 */
#include "game/players/TaskStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/world/WorldSave.h"
#include "fixtures/PlayerBlocksWriter.h"
#include "library/ByteStream.h"
#include "library/Log.h"

namespace {

std::unique_ptr<TaskStack> OpenStack()
{
    auto stack = std::make_unique<TaskStack>();
    stack->Open();
    return stack;
}

std::vector<uint8_t> Block(const TaskStack& stack)
{
    ByteWriter out;
    stack.WriteBlock(out);
    return out.Take();
}

// The ids of a type's list, head first, by the walk callers use.
std::vector<uint16_t> ListIds(const TaskStack& stack, int32_t type)
{
    std::vector<uint16_t> ids;
    WorkerTask task;
    if (!stack.GetFirstTask(type, &task))
        return ids;
    ids.push_back(task.Id);
    // Each step looks up the successor of the id copied by the step before, and a zero result ends
    // the walk. It has no step limit, so it relies on the list not running in a circle.
    while (stack.GetNextTask(task.Id, &task))
        ids.push_back(task.Id);
    return ids;
}

// Sends this thread's log messages into text while the object lives, then puts the earlier sink
// back. The sink holds the address of text, so text is declared before previous: it is constructed
// by the time the sink is installed.
struct CapturedTaskLog {
    static void Sink(const char* text, void* user) { static_cast<std::string*>(user)->append(text); }
    CapturedTaskLog() : previous(SetThreadLogMessageSink(&Sink, &text)) {}
    ~CapturedTaskLog() { SetThreadLogMessageSink(previous.sink, previous.user); }
    std::string text;
    LogMessageSinkSlot previous;
};

// Writes the low byte first, as the block does: 500 is 0x01F4 and becomes F4 01. It touches two
// bytes, so it does not suit the one-byte fields.
void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

} // namespace

TEST(TaskStack, IdsInOrderAndARemovedIdComesBackFirst)
{
    auto stack = OpenStack();
    uint16_t id = 0;
    for (uint16_t expected = 1; expected <= 3; ++expected) {
        ASSERT_EQ(stack->AddTask(kTaskDig, 10 + expected, 5, &id), 1);
        EXPECT_EQ(id, expected);
    }
    EXPECT_EQ(stack->RemoveTaskById(2), 1);
    EXPECT_EQ(stack->RemoveTaskById(2), 0) << "a freed id fails validation";
    ASSERT_EQ(stack->AddTask(kTaskDigValuable, 40, 40, &id), 1);
    EXPECT_EQ(id, 2) << "the free list is last in, first out";
    // New tasks go in at the head, so the list read 3, 2, 1 before, and unlinking 2 leaves 3, 1.
    // The reused id 2 now belongs to the other type's list.
    EXPECT_EQ(ListIds(*stack, kTaskDig), (std::vector<uint16_t>{3, 1}));
    EXPECT_EQ(stack->AddTask(17, 1, 1, &id), 0) << "types end at 16";
}

TEST(TaskStack, DuplicatesFullStackAndReinforcingRules)
{
    auto stack = OpenStack();
    uint16_t id = 0;
    ASSERT_EQ(stack->AddTask(kTaskDig, 3, 4, &id), 1);
    uint16_t again = 0;
    // A refused duplicate still writes the id of the existing task, unlike the add to a full stack
    // further down, which leaves the caller's variable alone.
    EXPECT_EQ(stack->AddTask(kTaskDig, 3, 4, &again), 0);
    EXPECT_EQ(again, id) << "an existing pair reports its id";

    // Type 1 supersedes both reinforcing types at its tile; they are then refused.
    ASSERT_EQ(stack->AddTask(kTaskReinforce, 8, 8), 1);
    ASSERT_EQ(stack->AddTask(kTaskContinueReinforcing, 8, 8), 1);
    ASSERT_EQ(stack->AddTask(kTaskDig, 8, 8), 1);
    EXPECT_EQ(stack->GetTaskCount(kTaskReinforce), 0);
    EXPECT_EQ(stack->GetTaskCount(kTaskContinueReinforcing), 0);
    EXPECT_EQ(stack->AddTask(kTaskReinforce, 8, 8), 0);
    EXPECT_EQ(stack->AddTask(kTaskContinueReinforcing, 8, 8), 0);

    // Several types at one tile: the lowest of 1..15 is reported, 16 never.
    ASSERT_EQ(stack->AddTask(14, 20, 20), 1);
    ASSERT_EQ(stack->AddTask(3, 20, 20), 1);
    EXPECT_EQ(stack->FindTaskTypeAtPosition(20, 20), 3);
    ASSERT_EQ(stack->AddTask(kTaskContinueReinforcing, 21, 21), 1);
    EXPECT_EQ(stack->FindTaskTypeAtPosition(21, 21), 0);

    // Opening again empties the stack. The loop below needs every slot to be free.
    stack->Open();
    // Each i gets its own tile, so only a lack of slots could refuse an add: i = 70 gives type 7
    // at (6, 1).
    for (int32_t i = 0; i < kTaskPoolSize; ++i)
        ASSERT_EQ(stack->AddTask(1 + i % 16, i % 64, i / 64), 1) << i;
    EXPECT_EQ(stack->GetFreeTaskCount(), 0);
    EXPECT_EQ(stack->FreeListHead, 0);
    uint16_t untouched = 77;
    EXPECT_EQ(stack->AddTask(kTaskDig, 100, 100, &untouched), 0);
    EXPECT_EQ(untouched, 77) << "a full stack reports nothing";
}

TEST(TaskStack, CounterRunsOneTo499AndRound)
{
    auto stack = OpenStack();
    for (int32_t i = 0; i < 1200; ++i) {
        uint16_t id = 0;
        ASSERT_EQ(stack->AddTask(kTaskDig, i, 0, &id), 1);
        ASSERT_GE(stack->NextUniqueId, 1);
        ASSERT_LE(stack->NextUniqueId, kTaskPoolSize);
        // Removing the task each round keeps the pool from filling, since 1200 adds are far more
        // than its 499 usable slots. The removal does not move the counter back.
        stack->RemoveTaskById(id);
    }
    // The counter starts at 1 and each add moves it one on, so the 499th add brings it back to 1.
    // Here 1200 % 499 is 202, which gives 203.
    EXPECT_EQ(stack->NextUniqueId, 1 + 1200 % kTaskPoolSize);
}

TEST(TaskStack, DataAndWorkerWordsOnlyForValidIdsAndPlaces)
{
    auto stack = OpenStack();
    uint16_t id = 0;
    ASSERT_EQ(stack->AddTask(3, 7, 7, &id), 1);
    stack->SetTaskData(id, 2);
    EXPECT_EQ(stack->GetTaskData(id), 2);
    EXPECT_EQ(stack->SetTaskWorker(id, 3, 2, 900), 1);
    EXPECT_EQ(stack->GetTaskWorker(id, 3, 2), 900);
    EXPECT_EQ(stack->Tasks[id].Worker[3][2], 900);
    // A task has four worker slots of three fields. The refused cases are id 0, an id not in use,
    // slot 4, field 3, slot -1 and an id beyond the pool.
    struct Case {
        uint16_t id;
        int32_t slot, field;
    } refused[] = {{0, 0, 0}, {uint16_t(id + 1), 0, 0}, {id, 4, 0}, {id, 0, 3}, {id, -1, 0}, {600, 0, 0}};
    for (const Case& c : refused) {
        EXPECT_EQ(stack->SetTaskWorker(c.id, c.slot, c.field, 5), 0) << c.id << " " << c.slot << " " << c.field;
        EXPECT_EQ(stack->GetTaskWorker(c.id, c.slot, c.field), 0);
    }
    stack->SetTaskData(0, 9);
    EXPECT_EQ(stack->GetTaskData(0), 0);
    // Removing clears the worker words but leaves Data for the next holder of the slot.
    stack->RemoveTaskById(id);
    EXPECT_EQ(stack->Tasks[id].Worker[3][2], 0);
    // The array is read directly because GetTaskData answers 0 for a freed id and would hide the
    // value left behind.
    EXPECT_EQ(stack->Tasks[id].Data, 2);
    EXPECT_EQ(stack->GetTaskData(id), 0);
}

TEST(TaskStack, IndexAnswersAsAListWalkThroughRandomAddsAndRemoves)
{
    auto stack = OpenStack();
    uint32_t seed = 12345;
    // A small generator with a fixed seed. The upper 16 bits are used because the low bits of a
    // generator that wraps at a power of two repeat quickly; the lowest one merely alternates.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int32_t step = 0; step < 20000; ++step) {
        const int32_t type = int32_t(next() % 17);
        const int32_t x = int32_t(next() % 24), y = int32_t(next() % 24);
        // About one step in three removes. The results are ignored on purpose: duplicates, refused
        // adds and removals that find nothing are all part of the mix.
        if (next() % 3 == 0)
            stack->RemoveTask(type, x, y);
        else
            stack->AddTask(type, x, y);
        // The full comparison is slow, with 17 x 24 x 24 = 9792 lookups, so it runs at every 997th
        // step only: 21 times, from step 0 to step 19940.
        if (step % 997 != 0)
            continue;
        for (int32_t t = 0; t < kTaskTypeCount; ++t)
            for (int32_t cx = 0; cx < 24; ++cx)
                for (int32_t cy = 0; cy < 24; ++cy) {
                    uint16_t walked = 0;
                    for (uint16_t i : ListIds(*stack, t))
                        if (stack->Tasks[i].X == cx && stack->Tasks[i].Y == cy)
                            walked = i;
                    // Both values start at 0, so a type with no task on the tile must leave 0 here
                    // as well.
                    uint16_t found = 0;
                    stack->FindTask(t, cx, cy, &found);
                    ASSERT_EQ(found, walked) << t << " " << cx << " " << cy;
                }
    }
}

TEST(TaskStack, BlockLayoutAndSaveLoadRestoresEverything)
{
    auto stack = OpenStack();
    EXPECT_EQ(Block(*stack).size(), kTaskStackBlockSize);
    uint16_t a = 0, b = 0;
    ASSERT_EQ(stack->AddTask(kTaskDigValuable, 0x1234, 0x0056, &a), 1);
    ASSERT_EQ(stack->AddTask(kTaskDigValuable, 9, 9, &b), 1);
    stack->SetTaskWorker(a, 1, 2, 0xBEEF);
    stack->SetTaskData(a, 0x0102);
    const std::vector<uint8_t> bytes = Block(*stack);
    // 500 slots of 36 bytes make 18000. The free count, the next id and the free head add 6, and
    // the 17 list heads and 17 list counts add 34 each: 18074.
    ASSERT_EQ(bytes.size(), 18074u);
    // Task 1 at 36: position, type, worker [1][2] at 5 + 2 x 5, data, next, id, allocated.
    const size_t t1 = 36;
    EXPECT_EQ(bytes[t1 + 0], 0x34);
    EXPECT_EQ(bytes[t1 + 1], 0x12);
    EXPECT_EQ(bytes[t1 + 2], 0x56);
    EXPECT_EQ(bytes[t1 + 4], kTaskDigValuable);
    EXPECT_EQ(bytes[t1 + 15], 0xEF);
    EXPECT_EQ(bytes[t1 + 16], 0xBE);
    EXPECT_EQ(bytes[t1 + 29], 0x02);
    EXPECT_EQ(bytes[t1 + 30], 0x01);
    // The second task went in at the head, so the list runs 2, 1, and task 1 holds the closing 0.
    EXPECT_EQ(bytes[t1 + 31], 0) << "task 1 ends the type-2 list";
    EXPECT_EQ(bytes[t1 + 33], 1);
    EXPECT_EQ(bytes[t1 + 35], 1);
    EXPECT_EQ(bytes[18000] | bytes[18001] << 8, 497);
    EXPECT_EQ(bytes[18002], 3);
    EXPECT_EQ(bytes[18004], 3) << "free head";
    EXPECT_EQ(bytes[18006 + 2 * 2], 2) << "type-2 head";
    EXPECT_EQ(bytes[18040 + 2 * 2], 2) << "type-2 count";

    SavedGameBuffer file;
    ASSERT_EQ(stack->Save(&file), 1);
    ASSERT_EQ(file.Bytes(), bytes);
    auto loaded = std::make_unique<TaskStack>();
    loaded->Open();
    // The target already holds a task of another type, so anything a load failed to replace would
    // show in the block comparison.
    loaded->AddTask(5, 1, 1);
    SavedGameBuffer readBack(bytes);
    ASSERT_EQ(loaded->Load(&readBack), 1);
    EXPECT_EQ(Block(*loaded), bytes);
    EXPECT_EQ(loaded->GetChecksum(), stack->GetChecksum());
    EXPECT_EQ(ListIds(*loaded, kTaskDigValuable), (std::vector<uint16_t>{b, a}));
    EXPECT_EQ(loaded->GetTaskWorker(a, 1, 2), 0xBEEF);
    uint16_t found = 0;
    EXPECT_EQ(loaded->FindTask(kTaskDigValuable, 9, 9, &found), 1) << "the index is rebuilt";
    EXPECT_EQ(found, b);
    // The next add takes slot 3, the free head that was saved, which shows that the free list came
    // back too.
    EXPECT_EQ(loaded->AddTask(kTaskDig, 50, 50, &found), 1);
    EXPECT_EQ(found, 3);

    auto closed = std::make_unique<TaskStack>();
    SavedGameBuffer again(bytes);
    ASSERT_EQ(closed->Load(&again), 1);
    EXPECT_EQ(closed->IsOpen(), 0) << "Opened is not part of the block";
}

TEST(TaskStack, BadBlocksAreRefusedWithOneLineAndTheStackKept)
{
    auto source = OpenStack();
    source->AddTask(kTaskDig, 1, 1);
    source->AddTask(kTaskDig, 2, 1);
    source->AddTask(3, 2, 1);
    // The good block has type 1 as 2, 1, type 3 as 3 alone, and the free slots from 4 to 499,
    // which makes 496 free.
    const std::vector<uint8_t> good = Block(*source);
    // Each case gives a byte offset and the value to put there. A free count of 495 is one too
    // few, a type-3 head of 2 puts task 2 in a second list, and an X of 2 moves task 1 onto the
    // tile of task 2, which has the same type.
    struct Case {
        const char* name;
        size_t at;
        uint16_t value;
    } cases[] = {
        {"id not the slot", 36 * 5 + 33, 6},
        {"type above 16", 36 * 7 + 4, 17},
        {"next above 499", 36 * 9 + 31, 500},
        {"free count wrong", 18000, 495},
        {"type count wrong", 18040 + 2, 1},
        {"list in a circle", 36 * 1 + 31, 2},  // the type-1 list 2 -> 1 -> 2
        {"task in two lists", 18006 + 2 * 3, 2},
        {"slot in no list", 36 * 499 + 31, 0},
        {"free task flagged allocated", 36 * 10 + 35, 1},
        {"allocated flag 2", 36 * 2 + 35, 2},
        {"head above 499", 18004, 600},
        {"two tasks of a type at one tile", 36 * 1 + 0, 2},
    };
    for (const Case& c : cases) {
        // The type and the allocated flag are written as single bytes. The flag is the last byte
        // of its slot, so a 16-bit write at 36 x 2 + 35 = 107 would run into the X of slot 3 at
        // 108.
        std::vector<uint8_t> bad = good;
        // For this case the offset in the table is only a marker. Slot 499 already ends the free
        // list with 0, so writing there would change nothing; slot 498 is cut off instead.
        if (c.at == 36 * 499 + 31)
            PutU16(bad, 36 * 498 + 31, 0);  // the free list ends early: slot 499 is in no list
        else if (c.at == 36 * 2 + 35 || c.at == 36 * 10 + 35)
            bad[c.at] = uint8_t(c.value);
        else if (c.at == 36 * 7 + 4)
            bad[c.at] = uint8_t(c.value);
        else
            PutU16(bad, c.at, c.value);
        auto stack = OpenStack();
        // The target gets a task of its own, so a load that changed anything before it refused
        // would make the two blocks differ.
        stack->AddTask(kTaskDigValuable, 30, 30);
        const std::vector<uint8_t> before = Block(*stack);
        CapturedTaskLog log;
        SavedGameBuffer file(bad);
        EXPECT_EQ(stack->Load(&file), 0) << c.name;
        EXPECT_EQ(Block(*stack), before) << c.name;
        EXPECT_NE(log.text.find("TaskStack: "), std::string::npos) << c.name;
        EXPECT_EQ(std::count(log.text.begin(), log.text.end(), '\n'), 1) << c.name;
    }
    auto stack = OpenStack();
    // One byte short of a full block, with every byte present still valid, so the length alone
    // must lead to the refusal.
    SavedGameBuffer shortFile(std::vector<uint8_t>(good.begin(), good.end() - 1));
    CapturedTaskLog log;
    EXPECT_EQ(stack->Load(&shortFile), 0);
}

TEST(TaskStack, DumpLines)
{
    auto stack = OpenStack();
    stack->AddTask(kTaskDig, 4, 5);
    stack->SetTaskWorker(1, 0, 1, 33);
    CapturedTaskLog log;
    stack->Dump();
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // log begins with these lines.
    EXPECT_EQ(log.text.rfind("    TaskStack:\n      Task 0\n", 0), 0u);
    // The twelve worker words are the four slots of three fields in order, so field 1 of slot 0
    // comes second.
    EXPECT_NE(log.text.find("      Task 1\n        Position (4, 5)\n        Type 1\n"
                            "        Worker: 0 33 0 0 0 0 0 0 0 0 0 0\n        Data 0\n        Next 0\n"
                            "        Id 1\n        Allocated 1\n\n"),
              std::string::npos);
    EXPECT_NE(log.text.find("      NumberOfFreeTasks 498\n      NextUniqueId 2\n      FreeListHead 2\n"
                            "      TaskListHead: 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                            "      NumberInTaskList: 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n      Opened 1\n"),
              std::string::npos);
}

TEST(TaskStack, ABlockWrittenFromTheLayoutTableLoadsAndSavesBackTheSame)
{
    const std::vector<uint8_t> bytes = fixtures::WriteTaskStackBlock(
        {{.type = 1, .x = 4, .y = 5}, {.type = 3, .x = 4, .y = 5, .data = 2}, {.type = 1, .x = 6, .y = 5, .worker00 = 77}},
        4);
    ASSERT_EQ(bytes.size(), kTaskStackBlockSize);
    auto stack = OpenStack();
    SavedGameBuffer file(bytes);
    ASSERT_EQ(stack->Load(&file), 1);
    EXPECT_EQ(Block(*stack), bytes);
    // The three tasks take slots 1 to 3 in the order given, and the later one of type 1 is at the
    // head of its list.
    EXPECT_EQ(ListIds(*stack, 1), (std::vector<uint16_t>{3, 1}));
    EXPECT_EQ(stack->GetTaskData(2), 2);
    EXPECT_EQ(stack->GetTaskWorker(3, 0, 0), 77);
    EXPECT_EQ(stack->FindTaskTypeAtPosition(4, 5), 1);
    uint16_t id = 0;
    EXPECT_EQ(stack->AddTask(2, 9, 9, &id), 1);
    EXPECT_EQ(id, 4);
}
