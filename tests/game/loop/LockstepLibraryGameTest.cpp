// Turn sources over the network library's stand-in on the loopback, one
// copy of the library per machine, in real time: the machines meet at the
// rendezvous and then run the same packets while the library loses,
// duplicates, reorders and delays their data (run under ThreadSanitizer
// too). Game doubles run the turns at 50 a second.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "LockstepGameDouble.h"
#include "fixtures/LibraryLockstepSession.h"
#include "library/gfx/SystemServices.h"

namespace library_game_test {

using Clock = std::chrono::steady_clock;

struct LibraryMachine {
    fixtures::LibraryLockstepSession session;
    std::unique_ptr<CNetworkCommunication> source;
    lockstep_test::GameDouble game;
    std::vector<uint32_t> issued;   // Param1 of the commands this machine queued
    int32_t rendezvous = -1;
};

TEST(LockstepLibraryGameTest, ThreeMachinesMeetAndRunTheSamePacketsOverALossyLoopback)
{
    constexpr int32_t kMachines = 3;
    constexpr uint32_t kLastTurn = 301;
    InitTimer();
    std::vector<std::unique_ptr<LibraryMachine>> m;
    for (int32_t n = 0; n < kMachines; ++n) {
        m.push_back(std::make_unique<LibraryMachine>());
        ASSERT_TRUE(m.back()->session.Start());
    }
    ASSERT_TRUE(m[0]->session.Host(u"Lockstep", 8));
    const std::vector<uint8_t> desc = m[0]->session.Description();
    for (int32_t n = 1; n < kMachines; ++n)
        ASSERT_TRUE(m[size_t(n)]->session.Join(desc, u"Peer"));
    ASSERT_TRUE(lockstep_test::WaitFor([&] {
        int32_t count = 0;
        return m[0]->session.GetPlayerCount(&count) && count == kMachines;
    }));
    for (int32_t n = 0; n < kMachines; ++n) {
        LibraryMachine& machine = *m[size_t(n)];
        ZKRPlayDataFaults faults;
        faults.seed = uint64_t(40 + n);
        faults.lossPerMille = 50;
        faults.duplicatePerMille = 50;
        faults.reorderPerMille = 50;
        faults.delayMinMs = 0;
        faults.delayMaxMs = 20;
        machine.session.Play().SetDataFaults(faults);
        machine.game.TurnsPerSecond = 50;
        machine.source = std::make_unique<CNetworkCommunication>(machine.session);
        machine.source->SetGame(&machine.game);
        ASSERT_EQ(machine.source->Attach(), 1);
    }

    std::vector<std::thread> loops;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // A machine that ran its last turn goes on calling its turn source
    // (dropping what it hands out) until every machine is done: the host
    // serves resend requests from inside that call, so a client that lost
    // the last packets would otherwise wait for them until it gives up.
    std::atomic<int32_t> done{0};
    for (int32_t n = 0; n < kMachines; ++n) {
        loops.emplace_back([&m, &done, n, deadline] {
            LibraryMachine& machine = *m[size_t(n)];
            machine.rendezvous = machine.source->WaitForPlayers(1);
            if (machine.rendezvous != 1) {
                done.fetch_add(1);
                return;
            }
            machine.source->StartTurnClock();
            uint32_t sequence = 0;
            TurnPacket packet;
            bool counted = false;
            while (done.load() < kMachines && machine.game.EndedWith.empty() && Clock::now() < deadline) {
                // A command every fourth turn, while there are turns to
                // pack it into.
                if (machine.game.Turn % 4 == uint32_t(n) && machine.game.Turn + 20 < kLastTurn &&
                    machine.issued.size() < machine.game.Turn / 4 + 1) {
                    const uint32_t param = uint32_t(n) << 20 | sequence++;
                    if (machine.source->QueueCommand(fixtures::MakeCommand(40, int32_t(param))))
                        machine.issued.push_back(param);
                }
                while (machine.source->GetNextTurnPacket(packet)) {
                    if (machine.game.Turn >= kLastTurn)
                        continue;
                    if (packet.GameTurn != machine.game.Turn + 1) {
                        done.fetch_add(1);
                        return;
                    }
                    machine.game.Ran.push_back(packet);
                    ++machine.game.Turn;
                }
                if (!counted && machine.game.Turn >= kLastTurn) {
                    counted = true;
                    done.fetch_add(1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (!counted)
                done.fetch_add(1);
        });
    }
    for (std::thread& loop : loops)
        loop.join();
    // The host keeps serving late requests until everyone is done.
    for (auto& machine : m)
        machine->source->Detach();

    for (int32_t n = 0; n < kMachines; ++n) {
        const LibraryMachine& machine = *m[size_t(n)];
        EXPECT_EQ(machine.rendezvous, 1) << n;
        EXPECT_EQ(machine.game.Turn, kLastTurn) << n;
        EXPECT_TRUE(machine.game.EndedWith.empty()) << n;
    }
    const auto& host = m[0]->game.Ran;
    for (int32_t n = 1; n < kMachines; ++n) {
        const auto& ran = m[size_t(n)]->game.Ran;
        ASSERT_EQ(ran.size(), host.size());
        for (size_t i = 0; i < host.size(); ++i) {
            ASSERT_EQ(ran[i].GameTurn, host[i].GameTurn);
            ASSERT_EQ(ran[i].CommandCount, host[i].CommandCount) << host[i].GameTurn;
            for (int c = 0; c < host[i].CommandCount; ++c) {
                EXPECT_EQ(ran[i].Commands[c].Param1, host[i].Commands[c].Param1);
                EXPECT_EQ(ran[i].Commands[c].Player, host[i].Commands[c].Player);
            }
        }
    }
    // Every command packed came from its sender, with its sender's tag: the
    // library gives each machine the number of its join order, which is
    // its position too.
    size_t packed = 0;
    for (const TurnPacket& packet : host) {
        for (int c = 0; c < packet.CommandCount; ++c) {
            const int32_t sender = packet.Commands[c].Param1 >> 20;
            ASSERT_GE(sender, 0);
            ASSERT_LT(sender, kMachines);
            EXPECT_EQ(packet.Commands[c].Player, lockstep_test::GameDouble::kTagBase + sender);
            ++packed;
        }
    }
    // A lost command is lost for good and a duplicated one packed twice;
    // most arrive once.
    size_t issued = 0;
    for (auto& machine : m)
        issued += machine->issued.size();
    EXPECT_GT(packed, issued / 2);
}

} // namespace library_game_test
