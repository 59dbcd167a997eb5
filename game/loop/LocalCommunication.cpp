/*
 * Turns locally queued commands into turn packets: QueueCommand fills the ring, and
 * GetNextTurnPacket drains it once IsTurnDue agrees, then advances the clock. The turn number
 * comes from the game manager, so the clock decides when a packet is handed out, not which turn it
 * carries.
 */
#include "game/loop/LocalCommunication.h"

#include "game/loop/GameManager.h"
#include "game/loop/PacketRecorder.h"
#include "game/world/World.h"
#include "library/Settings.h"

int32_t CLocalCommunication::Attach()
{
    m_commands.Clear();
    return 1;
}

int32_t CLocalCommunication::QueueCommand(const PlayerCommand& command)
{
    return m_commands.Push(command);
}

int32_t CLocalCommunication::GetNextTurnPacket(TurnPacket& packet)
{
    if (!IsTurnDue())
        return 0;
    BuildTurnPacket(packet);
    AdvanceTurnClock();
    return 1;
}

void CLocalCommunication::BuildTurnPacket(TurnPacket& packet)
{
    // Wipes what the caller's packet held: the loop below counts from CommandCount, and the seed
    // and checksum are filled in only conditionally.
    packet = TurnPacket{};
    CWorld* world = GameManager ? GameManager->World : nullptr;
    if (GameManager)
        packet.GameTurn = GameManager->GameTurn + 1;
    if (world) {
        packet.RandomSeed = world->GetGameSeed();
        packet.SeedPresent = 1;
        // The checksum costs a walk over the whole world: only recordings,
        // which are compared on playback, pay for it.
        const PacketRecorder& recorder = TheRecorder();
        if (GetSettings().UseChecksum != 0 && (recorder.IsRecording() || recorder.IsPlayingBack())) {
            packet.Checksum = world->ComputeChecksum();
            packet.ChecksumPresent = 1;
        }
    }
    PlayerCommand command;
    // The room is tested before Pop, so a full packet removes nothing: with 20 waiting, 16 go now
    // and 4 stay.
    while (packet.CommandCount < kTurnPacketMaxCommands && m_commands.Pop(&command))
        packet.AddCommand(command);
}

CLocalCommunication& GetLocalCommunication()
{
    static CLocalCommunication source;
    return source;
}
