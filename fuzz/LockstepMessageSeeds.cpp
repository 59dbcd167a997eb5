// Seeds of fuzz_lockstep_message: messages written by the message writer
// from the message table, each behind the target's control byte and length.
#include "SeedFormats.h"
#include "fixtures/LockstepMessageWriter.h"
#include "fixtures/TurnPacketWriter.h"

namespace fuzzing {

namespace {

// Receiver 0 the host, 1 a client; sender 0..15.
void Put(std::vector<uint8_t>& out, int receiver, int sender, const std::vector<uint8_t>& message)
{
    // The shift binds before the or, so bit 0 is the receiver and the sender sits above it:
    // receiver 1 with sender 2 gives 5.
    out.push_back(uint8_t(receiver | sender << 1));
    // The length goes low byte first in 16 bits, so a message must stay below 65536 bytes; 300 is
    // written as 44, 1.
    out.push_back(uint8_t(message.size()));
    out.push_back(uint8_t(message.size() >> 8));
    out.insert(out.end(), message.begin(), message.end());
}

} // namespace

// Each seed is several Put records end to end in one buffer, so one input carries a whole sequence
// of messages in the order written here.
void AddLockstepMessageSeeds(std::vector<Seed>& seeds)
{
    using namespace fixtures;
    std::vector<PlayerCommand> commands;
    // The arguments grow at different rates so that the sixteen commands all differ; the last is
    // 35, 15, 30, 45, 4.
    for (int i = 0; i < 16; ++i)
        commands.push_back(MakeCommand(20 + i, i, 2 * i, 3 * i, 4));
    const TurnPacket full = MakePacket(2, commands, 0x1234, 0x5678);

    std::vector<uint8_t> packets;
    Put(packets, 1, 0, PacketsMessageBytes(full, true, 3, 20));
    Put(packets, 1, 0, PacketsMessageBytes(MakePacket(21, {MakeCommand(117, 5, 9)}, 1, 2)));
    // A packet without commands, and from sender 2 where the two before it come from sender 0.
    Put(packets, 1, 2, PacketsMessageBytes(MakePacket(22, {})));
    seeds.push_back({"lockstep_message", "packets", packets});

    std::vector<uint8_t> host;
    Put(host, 0, 2, InputMessageBytes(MakeCommand(7, 1, 2, 3, 0)));
    Put(host, 0, 1, PairMessageBytes(3, 2, 9));
    Put(host, 0, 1, PairMessageBytes(12, 1, 4343));
    Put(host, 0, 2, PairMessageBytes(21, 40, 0xABCDEF));
    Put(host, 0, 1, TurnMessageBytes(42, 0));
    Put(host, 0, 6, InputMessageBytes(MakeCommand(8)));
    seeds.push_back({"lockstep_message", "to_host", host});

    std::vector<uint8_t> client;
    Put(client, 1, 0, ReadyMaskMessageBytes(1, 0x5));
    Put(client, 1, 0, TurnMessageBytes(41, 7));
    Put(client, 1, 2, PairMessageBytes(31, 0, 33));
    Put(client, 1, 0, KeepAliveMessageBytes());
    seeds.push_back({"lockstep_message", "to_client", client});

    std::vector<uint8_t> forged;
    // The ready mask comes from sender 2 here and from sender 0 in to_client; the pair message 31
    // below goes to receiver 0 instead of 1.
    Put(forged, 1, 2, ReadyMaskMessageBytes(1, 0));
    Put(forged, 0, 3, InputMessageBytes(MakeCommand(9)));
    Put(forged, 0, 12, PairMessageBytes(31, 0, 1));
    // Six bytes written by hand. Put still records their true length, so only the message is odd
    // and the framing around it holds.
    Put(forged, 1, 0, {1, 0, 0, 0, 5, 200});
    seeds.push_back({"lockstep_message", "forged_and_cut", forged});
}

} // namespace fuzzing
