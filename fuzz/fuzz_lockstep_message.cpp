// Fuzzes the lockstep messages as a network peer could send them: the input
// is a run of datagrams, each
//   control (1): bit 0 the receiver (0 the host, 1 a client), bits 1..4 the
//                sender's number (0..15; 8 and above are outside the
//                session; 3 is a machine that has left)
//   length (2, little-endian), then that many bytes (fewer at the end)
// delivered to the turn source of a session of four machines (0 the host).
// After each datagram the replies it caused are delivered too, the main
// thread's part is played (received records drained into the packet ring,
// the host's commands and the events taken), and the invariants are
// checked: the event count within 0..32 and its head within 0..31, at most
// 32 commands waiting, each with a sender number 0..7, the received records
// within their 32768 bytes, the packet ring within its 96 turns. A crash, an
// overrun or a broken invariant is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fixtures/LockstepNetwork.h"
#include "game/loop/NetworkCommunication.h"
#include "library/ByteStream.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_lockstep_message: broken invariant: %s\n", what);
        std::abort();
    }
}

struct Session {
    fixtures::LockstepNetwork network{4};
    std::unique_ptr<CNetworkCommunication> sources[2];

    Session()
    {
        network.SetPresent(3, false);
        for (int n = 0; n < 2; ++n) {
            sources[n] = std::make_unique<CNetworkCommunication>(network.At(n));
            // No wake-up of its own: every run sees the same sends.
            sources[n]->SetTimerManualWakeUps(true);
        }
    }
    ~Session()
    {
        for (auto& source : sources)
            source->Detach();
    }
};

void PlayMainThread(CNetworkCommunication& s)
{
    {
        QvSemaphoreLock input(s.InputLock, false);
        input.Acquire(1);
        for (;;) {
            if (s.ReceivedPackets.IsFrontMarker()) {
                TurnPacketWire run;
                Check(s.ReceivedPackets.PopFront(run) == 1, "an empty run pops");
                ByteReader in(run.Bytes, 15);
                const uint32_t first = in.U32();
                in.U8();
                const uint32_t last = in.U32();
                s.PacketRing.StoreEmptyRange(first, last);
                continue;
            }
            TurnPacket packet;
            if (!s.ReceivedPackets.PopFrontAsPacket(packet))
                break;
            Check(packet.CommandCount <= kTurnPacketMaxCommands, "a received packet holds at most 16 commands");
            s.PacketRing.Store(packet);
        }
        Check(s.ReceivedPackets.BytesInUse() == 0, "a drained queue is empty");
        s.ReceivedFill.store(0);
    }
    TurnPacket packet;
    while (s.PacketRing.Take(packet) == kRingTaken) {
    }
    PlayerCommand command;
    while (s.TakeHostInput(command))
        Check(command.Player < CNetworkCommunication::kMaxPlayers, "a command carries its sender's number");
    NetworkEvent event;
    while (s.TakeEvent(event)) {
    }
}

void CheckInvariants(CNetworkCommunication& s)
{
    platform::CriticalSectionLock guard(s.Lock);
    Check(s.EventCount >= 0 && s.EventCount <= CNetworkCommunication::kEventCapacity, "event count 0..32");
    Check(s.EventHead >= 0 && s.EventHead < CNetworkCommunication::kEventCapacity, "event head 0..31");
    Check(s.ReceivedFill.load() <= uint32_t(WirePacketQueue::kCapacity), "received records within the queue");
    Check(s.PacketRing.Count() <= uint32_t(TurnPacketRing::kSlots), "ring within its 96 turns");
    Check(s.State >= kNetworkWaiting && s.State <= kNetworkSynchronising, "a known state");
}

void CheckInput(CNetworkCommunication& s)
{
    QvSemaphoreLock input(s.InputLock, false);
    input.Acquire(1);
    Check(s.HostInput.Count() >= 0 && s.HostInput.Count() <= PlayerCommandRing::kCapacity, "commands 0..32");
    Check(s.ReceivedPackets.BytesInUse() <= uint32_t(WirePacketQueue::kCapacity), "records within 32768 bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session* session = new Session();   // kept for the run: threads end with the process
    for (auto& source : session->sources) {
        if (!source->Attach())
            std::abort();
    }
    session->network.ClearSent();
    size_t at = 0;
    while (at < size) {
        const uint8_t control = data[at++];
        size_t length = 0;
        if (at < size)
            length = data[at++];
        if (at < size)
            length |= size_t(data[at++]) << 8;
        if (length > size - at)
            length = size - at;
        const std::vector<uint8_t> bytes(data + at, data + at + length);
        at += length;
        const int receiver = control & 1;
        const uint32_t sender = (control >> 1) & 0x0F;
        session->network.Inject(receiver, sender, bytes);
        session->network.Deliver();
        session->network.ClearSent();
        for (auto& source : session->sources) {
            CheckInvariants(*source);
            CheckInput(*source);
            PlayMainThread(*source);
        }
    }
    for (auto& source : session->sources)
        source->Detach();
    return 0;
}
