// Player bookkeeping timings: the worker task stack at its full 499 tasks
// (a find by type and tile; a removal by id with the add that puts the task
// back; the save and load of the 18,074-byte block and the checksum) and
// the player message queue at 255 live messages (an add, which then
// recycles the oldest message; its checksum; the save and load of its
// 12,816-byte block) and the players of a game: the save and load of the
// seven players' blocks, five of them with full task stacks, and the
// players' checksum. Goals: add, find and removal under 1 us; the players'
// save and load under 1 ms each, their checksum under 30 us.
//
// No library keeps these structures, so there is no reference pair.
#include "game/players/PlayerManager.h"
#include "game/players/Player.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/players/TaskStack.h"
#include "game/world/World.h"
#include "game/world/WorldSave.h"
#include "library/ByteStream.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<TaskStack> FullStack()
{
    auto stack = std::make_unique<TaskStack>();
    stack->Open();
    for (int32_t i = 0; i < kTaskPoolSize; ++i)
        stack->AddTask(1 + i % 16, i % 23, i / 23);
    return stack;
}

void TaskStackFind(benchmark::State& state)
{
    auto stack = FullStack();
    int32_t i = 0;
    for (auto _ : state) {
        uint16_t id = 0;
        const int32_t k = i++ % kTaskPoolSize;
        benchmark::DoNotOptimize(stack->FindTask(1 + k % 16, k % 23, k / 23, &id));
        benchmark::DoNotOptimize(id);
    }
}
BENCHMARK(TaskStackFind);

void TaskStackRemoveByIdAndAdd(benchmark::State& state)
{
    auto stack = FullStack();
    uint16_t id = 250;
    for (auto _ : state) {
        WorkerTask task;
        stack->GetTask(id, &task);
        stack->RemoveTaskById(id);
        stack->AddTask(task.Type, task.X, task.Y, &id);
        benchmark::DoNotOptimize(id);
        id = uint16_t(1 + (id * 7) % kTaskPoolSize);
    }
}
BENCHMARK(TaskStackRemoveByIdAndAdd);

void TaskStackSaveLoad(benchmark::State& state)
{
    auto stack = FullStack();
    auto other = std::make_unique<TaskStack>();
    for (auto _ : state) {
        SavedGameBuffer file;
        stack->Save(&file);
        SavedGameBuffer readBack(std::move(file.Bytes()));
        benchmark::DoNotOptimize(other->Load(&readBack));
    }
}
BENCHMARK(TaskStackSaveLoad);

void TaskStackChecksum(benchmark::State& state)
{
    auto stack = FullStack();
    for (auto _ : state)
        benchmark::DoNotOptimize(stack->GetChecksum());
}
BENCHMARK(TaskStackChecksum);

struct QueueWithPlayer {
    PlayerManager manager;
    PlayerMessageQueue queue;
    uint16_t player = 0;
    QueueWithPlayer()
    {
        manager.Init(nullptr);
        manager.CreatePlayer(3, &player);
        queue.Construct();
        queue.Init(nullptr);
        // Without a world only the always-shown ids pass; 14 allows duplicates.
        for (int32_t i = 0; i < kPlayerMessageUsable; ++i)
            queue.AddMessage(14, player, 0, i, 1);
    }
};

void MessageQueueAddAtFull(benchmark::State& state)
{
    QueueWithPlayer q;
    int32_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(q.queue.AddMessage(14, q.player, 0, i++, 1));
}
BENCHMARK(MessageQueueAddAtFull);

void MessageQueueChecksum(benchmark::State& state)
{
    QueueWithPlayer q;
    for (auto _ : state)
        benchmark::DoNotOptimize(q.queue.GetChecksum());
}
BENCHMARK(MessageQueueChecksum);

void MessageQueueSaveLoad(benchmark::State& state)
{
    QueueWithPlayer q;
    PlayerMessageQueue other;
    other.Construct();
    other.Init(nullptr);
    for (auto _ : state) {
        SavedGameBuffer file;
        q.queue.Save(&file);
        SavedGameBuffer readBack(std::move(file.Bytes()));
        benchmark::DoNotOptimize(other.Load(&readBack));
    }
}
BENCHMARK(MessageQueueSaveLoad);

} // namespace

// A world with all seven players live, the five Umbrex players' task
// stacks full.
struct SevenPlayers {
    SevenPlayers()
    {
        world.Players.Init(&world);
        for (int32_t number = 1; number <= kPlayerCount; ++number) {
            uint16_t tag = 0;
            world.Players.CreatePlayer(number, &tag);
            CPlayer* player = world.Players.GetPlayerByNumber(number);
            if (number >= 3)
                for (int32_t i = 0; i < kTaskPoolSize; ++i)
                    player->Tasks.AddTask(1 + i % 16, i % 23, i / 23);
        }
    }
    CWorld world;
};

void PlayersSave(benchmark::State& state)
{
    SevenPlayers game;
    for (auto _ : state) {
        SavedGameBuffer file;
        benchmark::DoNotOptimize(game.world.Players.Save(&file));
    }
}
BENCHMARK(PlayersSave);

void PlayersLoad(benchmark::State& state)
{
    SevenPlayers game;
    SavedGameBuffer saved;
    game.world.Players.Save(&saved);
    for (auto _ : state) {
        SavedGameBuffer file(saved.Bytes());
        benchmark::DoNotOptimize(game.world.Players.Load(&file));
    }
}
BENCHMARK(PlayersLoad);

void PlayersChecksum(benchmark::State& state)
{
    SevenPlayers game;
    for (auto _ : state)
        benchmark::DoNotOptimize(game.world.Players.GetChecksum());
}
BENCHMARK(PlayersChecksum);

BENCHMARK_MAIN();
