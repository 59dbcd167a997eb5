// The network turn source's exchange of turn packets: the host packs every
// player's commands into one packet per turn and sends it to all; every
// machine hands out the packets it holds in turn order, asks the host again
// for a gap and gives up on a silent host; the host serves those requests,
// drops silent players and leaves without leaving the clients behind.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "game/loop/GameEndText.h"
#include "game/loop/LockstepGame.h"
#include "game/loop/LockstepSession.h"
#include "game/loop/NetworkCommunication.h"
#include "library/Log.h"
#include "library/gfx/SystemServices.h"

namespace {

// Callers test a player number here before it indexes a per-player array, becomes a bit of
// SyncAckMask or goes to DumpPlayer; negative numbers fail as well.
bool IsExchangePlayer(int32_t number)
{
    return number >= 0 && number < CNetworkCommunication::kMaxPlayers;
}

// ms from then to now on the 32-bit clock, 0 when then lies after now.
uint32_t Elapsed(uint32_t now, uint32_t then)
{
    // The signed difference keeps this right across the clock's wrap: from 0xFFFFFFF0 to 0x10
    // gives 32 ms. It holds for gaps below 2^31 ms. A stamp taken just after now was read gives 0,
    // not about 4 billion ms, which would pass for a long silence.
    return int32_t(now - then) > 0 ? now - then : 0;
}

// ms from now to then on the 32-bit clock, 0 when then has come.
uint32_t Until(uint32_t now, uint32_t then)
{
    return int32_t(then - now) > 0 ? then - now : 0;
}

// Both ends of the held range count. An empty history is ruled out before its first and last turn
// are asked for. Callers hold Lock, since the answer is only good while the history cannot change.
bool HistoryHolds(const TurnPacketHistory& history, uint32_t turn)
{
    return history.IsValid() && history.HeldCount() != 0 && history.FirstTurn() <= turn &&
           turn <= history.LastTurn();
}

// An empty-run record's turns, from a wire entry whose count byte is 255.
void ReadEmptyRun(const TurnPacketWire& wire, uint32_t& first, uint32_t& last)
{
    const uint8_t* b = wire.Bytes;
    // Both turns are little-endian, and byte 4 between them is skipped. Bytes 2C 01 00 00 read as
    // turn 300.
    first = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    last = uint32_t(b[5]) | uint32_t(b[6]) << 8 | uint32_t(b[7]) << 16 | uint32_t(b[8]) << 24;
}

} // namespace

uint32_t CNetworkCommunication::PeriodMilliseconds() const
{
    // With a game attached, its current speed decides, so a speed change takes effect at the next
    // call.
    return m_game ? TurnPeriodMilliseconds(m_game->GetTurnsPerSecond()) : GetTurnPeriod();
}

// ---- the turn loop's call ---------------------------------------------------------

int32_t CNetworkCommunication::GetNextTurnPacket(TurnPacket& packet)
{
    // What reaches the turn source from here on wakes the next wait.
    m_wakeSeen = m_wakeCount.load();
    // Set again below only when the ring cannot give the next turn. MillisecondsUntilDue reads it
    // to shorten a client's wait, so a stale 1 would wake the loop for a gap already filled.
    m_gapOpen = false;
    int32_t state;
    {
        // State is copied because Lock must not stay held through the calls below. The copy may be
        // out of date after WaitForPlayers, so BuildAndSendDuePacket reads State again for itself.
        platform::CriticalSectionLock guard(Lock);
        state = State;
    }
    if (state == kNetworkWaiting)
        WaitForPlayers(1);

    const bool host = IsHost();
    // Runs before HandleEvents so that a silence found now is acted on in this same call. When
    // HandleEvents ends the game it returns 0, and no further turn is built or handed out.
    CheckSilence(GetTimerMilliseconds(), host);
    if (!HandleEvents())
        return 0;

    if (host) {
        if (state == kNetworkSynchronising)
            RunLeaveHandshake(GetTimerMilliseconds());
        // Comes before the ring is read: the host stores its own packet there, so a turn built
        // here can be handed out by the same call. During the leave handshake it returns at once,
        // because State is no longer running.
        BuildAndSendDuePacket();
    }

    // ReceivedFill lets this test go without InputLock. If the drain fails, no turn is handed out,
    // and a later call tries again with what is still queued.
    if (ReceivedFill.load() != 0 && !DrainReceived())
        return 0;

    const uint32_t next = PacketRing.NextTurn();
    switch (PacketRing.Take(packet)) {
    case kRingTaken: {
        const uint32_t now = GetTimerMilliseconds();
        Clock.Advance(now, PeriodMilliseconds());
        NoteOwnCommands(packet);
        ExpireOwnCommands(now);
        SendKeptCommands(now);
        if (!packet.ChecksumPresent)
            UnsafeTurns.fetch_add(1);
        // The leave handshake sends this turn in its pings, and the statistics subtract it from
        // the highest received turn to show the lag.
        LastTurnOut.store(int32_t(packet.GameTurn));
        // The host put this packet into its history when it built it, so only clients append here.
        if (!host) {
            // A packet that does not follow the history's newest (the history
            // was cut behind it) still runs: the history starts again from it.
            platform::CriticalSectionLock guard(Lock);
            if (!History.Append(packet)) {
                if (!m_historyLogged)
                    LogMessage("Network: GT %u does not follow the turn history; the history starts again\n",
                               packet.GameTurn);
                m_historyLogged = true;
                History.TruncateFrom(0);
                History.Append(packet);
            }
        }
        return 1;
    }
    case kRingWaiting:
        m_gapOpen = true;
        AskForGap(next, next);
        return 0;
    // A range is asked for only when a later turn is known to exist. With next 40 and highest 45
    // the request covers 40 to 45; with highest 40 or less nothing is sent. The test above 0 also
    // keeps a negative value out of the unsigned comparison.
    default: {
        const int32_t highest = HighestTurnReceived.load();
        if (highest > 0 && next < uint32_t(highest)) {
            m_gapOpen = true;
            AskForGap(next, uint32_t(highest));
        }
        return 0;
    }
    }
}

// ---- the turn loop's wake-ups ----------------------------------------------------------

uint32_t CNetworkCommunication::MillisecondsUntilDue(uint32_t now)
{
    // The longest sleep is the starting value, and each condition below can only shorten it.
    uint32_t wait = kTimerMaxSleepMs;
    int32_t state;
    {
        platform::CriticalSectionLock guard(Lock);
        state = State;
    }
    if (IsHost()) {
        if (state == kNetworkRunning && m_game) {
            // IsTurnDue lets a turn through once now passes the smoothed
            // time of the last turn by more than a period.
            const uint32_t turn = m_game->GetGameTurn();
            // Once the next turn's packet is in the history there is nothing to build, so the turn
            // clock must not shorten the wait; otherwise the loop would wake again and again
            // without work.
            bool built;
            {
                platform::CriticalSectionLock guard(Lock);
                built = HistoryHolds(History, turn + 1);
            }
            // The extra 1 matches the strict "more than a period" test. With TurnTime 1000 and a
            // period of 50 the turn is due at 1051, so at 1020 the wait is 31 ms. The first turns
            // do not wait for the clock.
            if (!built)
                wait = std::min(wait, turn < 2 ? 0u : Until(now, Clock.TurnTime + PeriodMilliseconds() + 1));
        } else if (state == kNetworkSynchronising) {
            // Both deadlines carry the extra 1 because RunLeaveHandshake compares with "greater
            // than"; waking at the exact limit would find nothing to do.
            wait = std::min(wait, Until(now, LastSyncPingTime + kLeavePingMs + 1));
            wait = std::min(wait, Until(now, LeaveStartTime + kLeaveTimeoutMs + 1));
        }
        return wait;
    }
    // A gap not yet asked for needs a call at once. No extra 1 here: AskForGap sends again as soon
    // as exactly kResendAskMs have passed.
    if (m_gapOpen)
        wait = std::min(wait, m_asked ? Until(now, m_lastAskTime + kResendAskMs) : 0u);
    return std::min(wait, Until(now, LastSendTime.load() + kKeepAliveMs + 1));
}

int32_t CNetworkCommunication::WaitForWork(uint32_t maxMs)
{
    // m_wakeSeen was read at the start of GetNextTurnPacket, so something that arrived during that
    // call ends this wait immediately instead of being slept through.
    return WaitForWake(m_wakeSeen, std::min(maxMs, MillisecondsUntilDue(GetTimerMilliseconds())));
}

int32_t CNetworkCommunication::WaitForWake(uint64_t seen, uint32_t ms)
{
    std::unique_lock<std::mutex> guard(m_wakeMutex);
    // Comparing counts rather than trusting the notification covers both a wake that came before
    // the wait and a spurious one. The result is 1 when woken and 0 when the time ran out.
    const auto woken = [this, seen] { return m_wakeCount.load() != seen; };
    if (ms == 0)
        return woken() ? 1 : 0;
    return m_wakeUp.wait_for(guard, std::chrono::milliseconds(ms), woken) ? 1 : 0;
}

void CNetworkCommunication::CheckSilence(uint32_t now, bool host)
{
    // The host watches every present player; a client watches only the host and keeps itself
    // audible. Silent players are collected under Lock and reported after it is released, so
    // MergeEvent runs without it.
    if (host) {
        NetworkEvent silent[kMaxPlayers];
        int32_t count = 0;
        {
            platform::CriticalSectionLock guard(Lock);
            for (int32_t i = 0; i < kMaxPlayers; ++i) {
                if (!m_session.IsPlayerPresent(i))
                    continue;
                // 0 means no time has been noted yet. Counting starts now; otherwise the player
                // would seem silent since the clock's zero and be dropped at once.
                if (Players[i].LastHeard == 0)
                    Players[i].LastHeard = now;
                const uint32_t d = Elapsed(now, Players[i].LastHeard);
                if (d > kSilenceMs)
                    silent[count++] = NetworkEvent{kNetworkEventPlayerSilent, now, i, int32_t(d)};
            }
        }
        for (int32_t i = 0; i < count; ++i)
            MergeEvent(silent[i]);
        return;
    }
    // Packets still waiting to be drained prove that the host is alive. Without this, a main
    // thread that had itself stalled longer than kSilenceMs would end the game although the host's
    // data is already here.
    if (ReceivedFill.load() != 0)
        HostHeardTime.store(now);
    const uint32_t d = Elapsed(now, HostHeardTime.load());
    if (d > kSilenceMs)
        MergeEvent(NetworkEvent{kNetworkEventHostSilent, now, 0, int32_t(d)});
    if (Elapsed(now, LastSendTime.load()) > kKeepAliveMs)
        SendKeepAlive();
}

int32_t CNetworkCommunication::HandleEvents()
{
    // Events are taken until none is left, except that a lost session or a silent host ends the
    // game and returns 0 with later events still queued. Dropping or losing a single player lets
    // the game go on and returns 1.
    NetworkEvent event;
    while (TakeEvent(event)) {
        switch (event.Type) {
        case kNetworkEventSessionLost:
            LogMessage("Network: the session was lost; the game ends\n");
            if (m_game)
                m_game->EndGame(kTextSessionLost);
            return 0;
        case kNetworkEventHostSilent:
            LogMessage("Network: nothing heard from the host for %d ms; the game ends\n", event.Extra);
            if (m_game)
                m_game->EndGame(kTextHostSilent);
            return 0;
        // Starts every silence measurement afresh, for the players and for the host, so time that
        // passed before this event is not held against anyone.
        case kNetworkEventAllHeard: {
            const uint32_t now = GetTimerMilliseconds();
            {
                platform::CriticalSectionLock guard(Lock);
                for (NetworkPlayerRecord& player : Players)
                    player.LastHeard = now;
            }
            HostHeardTime.store(now);
            break;
        }
        case kNetworkEventPlayerSilent:
            if (IsExchangePlayer(event.Player)) {
                LogMessage("Network: player %d silent for %d ms is dropped\n", event.Player, event.Extra);
                m_session.DumpPlayer(event.Player);
            }
            break;
        case kNetworkEventResendFailed:
            if (IsExchangePlayer(event.Player)) {
                LogMessage("Network: player %d asked for GT %d, older than the turn history; it is dropped\n",
                           event.Player, event.Extra);
                m_session.DumpPlayer(event.Player);
            }
            break;
        case kNetworkEventPlayerLeft: {
            // The event carries a session player number, while the game wants the position among
            // its players. A negative position means the game has no such player, and only the log
            // line is written.
            const int32_t position = PositionOf(event.Player);
            LogMessage("Network: player %d has left the game\n", event.Player);
            if (position >= 0 && m_game)
                m_game->ShowPlayerLeft(position + kFirstWorldNetworkPlayer);
            break;
        }
        default: break;
        }
    }
    return 1;
}

// ---- the host's side ---------------------------------------------------------------

void CNetworkCommunication::RunLeaveHandshake(uint32_t now)
{
    // Every present player's bit must be in SyncAckMask. With players 0, 1 and 3 present the mask
    // needs bits 1, 2 and 8. A player who leaves meanwhile is no longer waited for.
    bool all = true;
    {
        platform::CriticalSectionLock guard(Lock);
        for (int32_t i = 0; i < kMaxPlayers; ++i)
            if (m_session.IsPlayerPresent(i) && !(SyncAckMask & (1 << i)))
                all = false;
    }
    // After the timeout the host leaves even if some players have not answered, so one dead
    // machine cannot hold it in the game.
    if (Elapsed(now, LeaveStartTime) > kLeaveTimeoutMs) {
        all = true;
    } else if (Elapsed(now, LastSyncPingTime) > kLeavePingMs) {
        Send(lockstep::SyncPingMessage(LastTurnOut.load()), kNetworkToAll);
        LastSyncPingTime = now;
    }
    if (!all)
        return;
    HostHeardTime.store(now);
    LastSyncPingTime = now;
    LeaveStartTime = now;
    // The command and flag kept by BeginLeaveGame are carried out only now, after the clients have
    // answered or the time is up.
    if (m_game)
        m_game->RemovePlayerFromGame(LeaveCommand, LeaveQuitFlag);
}

bool CNetworkCommunication::HostTurnDue()
{
    TurnPacing pacing;
    pacing.MaxCatchUpTurns = GetMaxCatchUpTurns();
    pacing.ResetClockWhenBehind = ResetClockWhenBehind();
    // The caller has checked m_game. The clock is asked first, and IsTurnReady only once the clock
    // lets the turn through.
    if (!Clock.IsTurnDue(GetTimerMilliseconds(), PeriodMilliseconds(), m_game->GetGameTurn(), 0, pacing))
        return false;
    return IsTurnReady() != 0;
}

void CNetworkCommunication::BuildAndSendDuePacket()
{
    if (!m_game)
        return;
    const uint32_t turn = m_game->GetGameTurn() + 1;
    {
        platform::CriticalSectionLock guard(Lock);
        // Built once per turn: the packet of a turn already kept waits in
        // the ring (or ran), and its commands are not taken again.
        if (State != kNetworkRunning || HistoryHolds(History, turn))
            return;
    }
    // Lock is not held from here until the packet is appended, because BuildPacket takes InputLock
    // and computes the checksum. If it fails, nothing has been recorded and the turn can be tried
    // again.
    if (!HostTurnDue())
        return;
    TurnPacket packet;
    if (!BuildPacket(packet))
        return;

    uint32_t runFirst = 0;
    const uint32_t runLast = packet.GameTurn - 1;
    {
        platform::CriticalSectionLock guard(Lock);
        if (!History.Append(packet)) {
            // Only a history cut behind this turn refuses it; it starts
            // again here, so no turn is built twice.
            if (!m_historyLogged)
                LogMessage("Network: GT %u does not follow the turn history; the history starts again\n",
                           packet.GameTurn);
            m_historyLogged = true;
            History.TruncateFrom(0);
            History.Append(packet);
        }
        runFirst = History.FindEmptyRunStart(runLast, kEmptyRunTurns);
    }
    // The run of empty turns just before this packet travels with it, so a client that missed them
    // fills them without asking. For packet 300 with a run from 290, last is 299 and the stored
    // length is 9, last minus first. A run of one turn gives 0 and is left out, as is a search
    // result of 0.
    EmptyRunLength.store(runFirst ? int32_t(runLast - runFirst) : 0);
    // The host's own copy goes into its ring at once; the one that comes
    // back through the session is a duplicate the ring ignores.
    StoreOwnPacket(packet);
    // A refused send is made up for by the clients' resend requests.
    Send(EmptyRunLength.load() ? lockstep::PacketsMessage(packet, runFirst, runLast) : lockstep::PacketsMessage(packet),
         kNetworkToAll);
}

void CNetworkCommunication::StoreOwnPacket(const TurnPacket& packet)
{
    PacketRing.Store(packet);
    // Raised just as for packets from the network, so the gap test and the lag figure work alike
    // on the host.
    if (int32_t(packet.GameTurn) > HighestTurnReceived.load())
        HighestTurnReceived.store(int32_t(packet.GameTurn));
}

int32_t CNetworkCommunication::BuildPacket(TurnPacket& packet)
{
    packet = TurnPacket{};
    if (!m_game)
        return 0;
    packet.GameTurn = m_game->GetGameTurn() + 1;
    packet.RandomSeed = m_game->GetGameSeed();
    packet.SeedPresent = 1;
    packet.Checksum = m_game->ComputeChecksum();
    packet.ChecksumPresent = 1;

    QvSemaphoreLock input(InputLock, false);
    // Without the lock no packet is made, and the commands stay in HostInput for the next try.
    if (!input.Acquire(1))
        return 0;
    PlayerCommand command;
    // The count is tested before Pop, so no command is removed that the packet has no room for.
    // What is left over goes into the next turn's packet.
    while (packet.CommandCount < kTurnPacketMaxCommands && HostInput.Pop(&command)) {
        // The receiver wrote the sender's number into Player.
        const int32_t sender = command.Player;
        // The sender's pending count goes down for every command taken out, including one that is
        // dropped below.
        if (IsExchangePlayer(sender) && m_inputPending[sender] > 0)
            --m_inputPending[sender];
        const int32_t position = PositionOf(sender);
        if (position < 0 || !m_game->StampCommandSender(command, position)) {
            if (!m_stampLogged)
                LogMessage("Network: a command of player %d names no player of the game; dropped\n", sender);
            m_stampLogged = true;
            continue;
        }
        packet.AddCommand(command);
        LastInputTurn.store(int32_t(packet.GameTurn));
    }
    return 1;
}

int32_t CNetworkCommunication::ServeResend(uint32_t fromTurn, uint32_t toTurn, int32_t player)
{
    if (!IsExchangePlayer(player))
        return 0;
    const uint32_t now = GetTimerMilliseconds();
    {
        platform::CriticalSectionLock guard(Lock);
        // One requester cannot keep the host's sends busy.
        if (m_served[player] && Elapsed(now, m_lastServed[player]) < kResendServeMs)
            return 0;
        m_served[player] = true;
        m_lastServed[player] = now;
        // A late request for turns the host has not built (or forgot after
        // a resync) has nothing to serve.
        if (!History.IsValid() || History.HeldCount() == 0 || fromTurn > History.LastTurn())
            return 0;
    }
    if (fromTurn > toTurn)
        return 1;

    int32_t sent = 0;
    uint32_t turn = fromTurn;
    // The cap limits the messages per request; a longer gap is closed by further requests. Lock is
    // released for each send, so the history is checked afresh for every turn.
    while (turn <= toTurn && sent < kResendMessages) {
        TurnPacket packet;
        uint32_t runLast = 0;
        bool tooOld = false;
        {
            platform::CriticalSectionLock guard(Lock);
            if (!HistoryHolds(History, turn)) {
                if (History.HeldCount() == 0 || turn > History.LastTurn())
                    break;  // past the newest: not built yet
                tooOld = true;
            } else {
                // The packet is copied out under Lock, because the history may change once it is
                // released for the send.
                History.Get(turn, packet);
                runLast = History.FindEmptyRunEnd(turn + 1, kEmptyRunTurns);
            }
        }
        if (tooOld) {
            // The requester cannot catch up any more: it is dropped once, on
            // the main thread.
            bool first = false;
            {
                platform::CriticalSectionLock guard(Lock);
                first = !m_dropRequested[player];
                m_dropRequested[player] = true;
            }
            if (first) {
                LogMessage("Network: player %d asks for GT %u, older than the turn history\n", player, turn);
                // HandleEvents answers this event with DumpPlayer.
                MergeEvent(NetworkEvent{kNetworkEventResendFailed, now, player, int32_t(turn)});
            }
            return 0;
        }
        // The run starts at the turn after the packet. For turn 100 with runLast 109 the message
        // carries packet 100 and the run 101 to 109, and the loop goes on at 110. With runLast 101
        // the length is 0, so 100 goes alone and 101 follows as its own packet.
        const uint32_t runLength = runLast ? runLast - (turn + 1) : 0;
        const std::vector<uint8_t> message = runLength ? lockstep::PacketsMessage(packet, turn + 1, runLast)
                                                       : lockstep::PacketsMessage(packet);
        if (!Send(message, uint32_t(player)))
            return 0;
        ResendsServed.fetch_add(1);
        ++sent;
        const uint32_t after = runLength ? runLast + 1 : turn + 1;
        if (after <= turn)
            break;  // the clock's last turn
        turn = after;
    }
    return 1;
}

int32_t CNetworkCommunication::BeginLeaveGame(const PlayerCommand& command, int32_t quit)
{
    if (!IsHost())
        return 0;
    const uint32_t now = GetTimerMilliseconds();
    const int32_t local = m_session.GetLocalNumber();
    {
        platform::CriticalSectionLock guard(Lock);
        // The host need not answer its own ping, so its bit is set from the start: local number 2
        // gives mask 4.
        SyncAckMask = IsExchangePlayer(local) ? 1 << local : 0;
        // This stops BuildAndSendDuePacket from making new turns and makes GetNextTurnPacket run
        // the leave handshake instead.
        State = kNetworkSynchronising;
    }
    LeaveStartTime = now;
    // The first ping goes out at the first call a millisecond later.
    LastSyncPingTime = now - kLeavePingMs;
    LeaveCommand = command;
    LeaveQuitFlag = quit;
    return 1;
}

// ---- every machine's side -------------------------------------------------------------

int32_t CNetworkCommunication::DrainReceived()
{
    HostHeardTime.store(GetTimerMilliseconds());
    QvSemaphoreLock input(InputLock, false);
    if (!input.Acquire(1))
        return 0;
    while (ReceivedPackets.BytesInUse() != 0) {
        // The queue mixes packets and empty-run records, so the front entry's kind must be known
        // before it is taken out.
        if (ReceivedPackets.IsFrontMarker()) {
            TurnPacketWire wire;
            if (!ReceivedPackets.PopFront(wire)) {
                // On a failed read the fill is still updated, since entries before this one may
                // already have been removed.
                ReceivedFill.store(ReceivedPackets.BytesInUse());
                return 0;
            }
            uint32_t first = 0, last = 0;
            ReadEmptyRun(wire, first, last);
            // The end of an empty run counts as a received turn, so a gap before the run is
            // noticed and asked for.
            if (int32_t(last) > HighestTurnReceived.load())
                HighestTurnReceived.store(int32_t(last));
            PacketRing.StoreEmptyRange(first, last);
            continue;
        }
        TurnPacket packet;
        if (!ReceivedPackets.PopFrontAsPacket(packet)) {
            ReceivedFill.store(ReceivedPackets.BytesInUse());
            return 0;
        }
        if (int32_t(packet.GameTurn) > HighestTurnReceived.load())
            HighestTurnReceived.store(int32_t(packet.GameTurn));
        PacketRing.Store(packet);
    }
    // Written while InputLock is held, so GetNextTurnPacket's test without the lock sees what is
    // really left in the queue.
    ReceivedFill.store(ReceivedPackets.BytesInUse());
    return 1;
}

void CNetworkCommunication::AskForGap(uint32_t from, uint32_t to)
{
    const uint32_t now = GetTimerMilliseconds();
    // Once a frame at 60 frames a second at most, however often the turn
    // loop calls.
    if (m_asked && Elapsed(now, m_lastAskTime) < kResendAskMs)
        return;
    m_asked = true;
    // Stamped before the send, so a refused request also waits out the interval. Only accepted
    // requests are counted.
    m_lastAskTime = now;
    if (Send(lockstep::ResendRequestMessage(from, to), kNetworkToHost))
        ResendRequests.fetch_add(1);
}

// ---- statistics -----------------------------------------------------------------------

const char* CNetworkCommunication::GetStatsText(int32_t line)
{
    switch (line) {
    case 0: {
        uint32_t held = 0, highest = 0;
        {
            QvSemaphoreLock input(InputLock, false);
            // If the lock cannot be had, both figures show as 0 for this call.
            if (input.Acquire(1)) {
                held = ReceivedPackets.PacketCount();
                highest = ReceivedPackets.HighestPacketCount();
            }
        }
        // Read once so that HiTck and Lag agree within the line: highest 120 with turn 117 handed
        // out last shows a lag of 3.
        const int32_t high = HighestTurnReceived.load();
        std::snprintf(m_stats, sizeof m_stats,
                      "Client: RawInp:%d(%d) Req:%d OrdrdInp:%d HiTck:%d Lag:%d Unsafe:%d[%c]", int(held),
                      int(highest), int(ResendRequests.load()), int(PacketRing.Count()), int(high),
                      int(high - LastTurnOut.load()), int(UnsafeTurns.load()), m_statsLower ? 'x' : 'X');
        // The letter changes case at each call, which shows that the line is still being refreshed
        // even when its numbers stand still.
        m_statsLower = !m_statsLower;
        return m_stats;
    }
    case 1:
        std::snprintf(m_stats, sizeof m_stats, "Raw: Received(Data):%d", int(m_session.GetCallbackCount()));
        return m_stats;
    case 2:
        if (!IsHost())
            return nullptr;
        std::snprintf(m_stats, sizeof m_stats, "Host: Resends:%d LastEvent@%d NullRun:%d", int(ResendsServed.load()),
                      int(LastInputTurn.load()), int(EmptyRunLength.load()));
        return m_stats;
    case 3:
    case 4:
    case 5:
        std::snprintf(m_stats, sizeof m_stats, "KA[%d]: %d", int(line - 3), int(GetLastHeardTime(line - 3)));
        return m_stats;
    default: return nullptr;
    }
}
