#include "game/loop/NetworkCommunication.h"

#include <cstring>

#include "game/loop/LockstepGame.h"
#include "game/loop/LockstepSession.h"
#include "library/ByteStream.h"
#include "library/Log.h"
#include "library/gfx/SystemServices.h"

namespace {

bool IsPlayerNumber(int32_t number)
{
    return number >= 0 && number < CNetworkCommunication::kMaxPlayers;
}

// Turns on the 32-bit clock: a is later than b.
bool Later(uint32_t a, uint32_t b)
{
    return int32_t(a - b) > 0;
}

} // namespace

CNetworkCommunication::CNetworkCommunication(CLockstepSession& session, LoadingSessionInstaller installer)
    : m_session(session), m_installLoadingSession(installer), m_loadingSession(*this)
{
    PacketRing.Reset(kFirstPacketTurn);
    History.Clear();
}

CNetworkCommunication::~CNetworkCommunication()
{
    if (m_attached)
        Detach();
}

bool CNetworkCommunication::IsHost() const
{
    return m_session.GetLocalPlayerState() != 0;
}

// ---- attach and detach --------------------------------------------------------

int32_t CNetworkCommunication::Attach()
{
    if (m_attached)
        Detach();
    {
        QvSemaphoreLock input(InputLock, false);
        input.Acquire(1);
        HostInput.Clear();
        ReceivedPackets.Clear();
        ReceivedFill.store(0);
        std::memset(m_inputPending, 0, sizeof m_inputPending);
        std::memset(m_dropLogged, 0, sizeof m_dropLogged);
        m_badRecordLogged = false;
    }
    PacketRing.Reset(kFirstPacketTurn);
    {
        platform::CriticalSectionLock guard(Lock);
        if (!History.Create(kHistorySlots, kHistoryBytes)) {
            LogMessage("Network: the turn history cannot be made\n");
            return 0;
        }
    }
    // Everything a handler may touch is set before the handlers are
    // registered, so that a message arriving during Attach meets a zeroed
    // turn source.
    const uint32_t now = GetTimerMilliseconds();
    {
        platform::CriticalSectionLock guard(Lock);
        State = kNetworkWaiting;
        for (NetworkEvent& event : Events)
            event = NetworkEvent{};
        EventCount = 0;
        EventHead = 0;
        for (NetworkPlayerRecord& player : Players)
            player = NetworkPlayerRecord{};
        for (RendezvousRecord& record : Rendezvous)
            record = RendezvousRecord{};
        for (TimedMessage& message : TimedMessages)
            message = TimedMessage{};
        std::memset(ReadyMask, 0, sizeof ReadyMask);
        std::memset(RendezvousOpen, 0, sizeof RendezvousOpen);
        HighestReportedTurn = 0;
        SyncAckMask = 0;
        std::memset(m_lastServed, 0, sizeof m_lastServed);
        std::memset(m_served, 0, sizeof m_served);
        std::memset(m_dropRequested, 0, sizeof m_dropRequested);
    }
    // The game starts with the players there now: the host's session takes
    // no one else, whatever the lobby or a caller does later, so no machine
    // outside the game is sent any of it.
    if (IsHost())
        m_session.CloseToNewPlayers();
    RecordPositions();
    m_ownQueue.Clear();
    m_onTheirWayCount = 0;
    m_ownQueueFullLogged = false;
    m_lastAskTime = 0;
    m_asked = false;
    m_gapOpen = false;
    m_stampLogged = false;
    m_historyLogged = false;
    HostHeardTime.store(now);
    ResendRequests.store(0);
    LastTurnOut.store(0);
    HighestTurnReceived.store(0);
    UnsafeTurns.store(0);
    ResendsServed.store(0);
    LastInputTurn.store(0);
    EmptyRunLength.store(0);

    {
        std::lock_guard<std::mutex> guard(m_timerMutex);
        m_timerKicked = false;
    }
    m_timerPasses.store(0);
    TimerRunning.store(1);
    if (!StartTimerThread()) {
        TimerRunning.store(0);
        platform::CriticalSectionLock guard(Lock);
        History.Destroy();
        LogMessage("Network: the turn source's timer thread cannot start\n");
        return 0;
    }
    SetProgressCallback(nullptr, 0);
    if (m_installLoadingSession)
        m_installLoadingSession(&m_loadingSession);
    m_attached = true;

    // Registered last: from here on the library's threads may call in.
    const int32_t chat = m_session.SetChatHandler(nullptr, nullptr);
    const int32_t data = m_session.SetDataHandler(&CNetworkCommunication::DataThunk, this);
    const int32_t system = m_session.SetSystemHandler(&CNetworkCommunication::SystemThunk, this);
    if (!chat || !data || !system) {
        LogMessage("Network: the session refused the turn source's handlers\n");
        Detach();
        return 0;
    }
    return 1;
}

void CNetworkCommunication::RecordPositions()
{
    // The world players of a network game are numbered as the console and
    // the lobby number the local one: 3 + the position among the players
    // present when the game begins.
    for (int32_t& position : m_positionOf)
        position = -1;
    LobbyPlayerRecord list[kZKRPlayMaxPlayers];
    int32_t count = 0;
    if (!m_session.GetPlayerList(list, &count))
        return;
    for (int32_t i = 0; i < count && i < kZKRPlayMaxPlayers; ++i) {
        const int32_t number = list[i].Number();
        if (IsPlayerNumber(number) && m_positionOf[number] < 0) {
            m_positionOf[number] = i;
            m_idOf[number] = list[i].Id();
        }
    }
}

bool CNetworkCommunication::StartTimerThread()
{
    return m_timerThread.Start(&CNetworkCommunication::TimerThread, this);
}

void CNetworkCommunication::StopTimerThread()
{
    TimerRunning.store(0);
    {
        std::lock_guard<std::mutex> guard(m_timerMutex);
        m_timerKicked = true;
    }
    m_timerWake.notify_all();
    if (m_timerThread.IsStarted())
        m_timerThread.Join();
}

void CNetworkCommunication::RemoveHandlers()
{
    // Each clear returns once a call already inside the old handler ended.
    m_session.SetChatHandler(nullptr, nullptr);
    m_session.SetDataHandler(nullptr, nullptr);
    m_session.SetSystemHandler(nullptr, nullptr);
}

void CNetworkCommunication::Detach()
{
    StopTimerThread();
    if (!m_attached)
        return;
    RemoveHandlers();
    if (m_installLoadingSession)
        m_installLoadingSession(nullptr);
    {
        platform::CriticalSectionLock guard(Lock);
        History.Destroy();
    }
    m_attached = false;
}

// ---- the virtual operations ---------------------------------------------------------

void CNetworkCommunication::SetProgressCallback(TurnSourceProgressCallback callback, int32_t user)
{
    ProgressCallback = callback;
    ProgressArgument = user;
}

void CNetworkCommunication::ResetToTurn(uint32_t gameTurn)
{
    PacketRing.Reset(gameTurn + 1);
    {
        platform::CriticalSectionLock guard(Lock);
        History.TruncateFrom(gameTurn + 1);
    }
    {
        QvSemaphoreLock input(InputLock, false);
        input.Acquire(1);
        ReceivedPackets.Clear();
        ReceivedFill.store(0);
    }
    HighestTurnReceived.store(int32_t(gameTurn));
}

int32_t CNetworkCommunication::GetPlayerValue(int32_t index, int32_t player)
{
    if (index < 0 || index >= kLockstepPlayerValues || !IsPlayerNumber(player))
        return 0;
    platform::CriticalSectionLock guard(Lock);
    return Players[player].Values[index];
}

uint32_t CNetworkCommunication::GetLastHeardTime(int32_t player)
{
    if (!IsPlayerNumber(player))
        return 0;
    platform::CriticalSectionLock guard(Lock);
    return Players[player].LastHeard;
}

// ---- sending ---------------------------------------------------------------------

int32_t CNetworkCommunication::SendMessage(uint8_t type, const uint8_t* payload, uint32_t length,
                                           uint32_t destination)
{
    if (length + 1 > kLockstepMaxMessageBytes || (length && !payload))
        return 0;
    uint8_t datagram[kLockstepMaxMessageBytes];
    datagram[0] = type;
    if (length)
        std::memcpy(datagram + 1, payload, length);
    if (!m_session.SendData(datagram, length + 1, destination))
        return 0;
    LastSendTime.store(GetTimerMilliseconds());
    return 1;
}

int32_t CNetworkCommunication::Send(const std::vector<uint8_t>& message, uint32_t destination)
{
    if (message.empty())
        return 0;
    return SendMessage(message[0], message.data() + 1, uint32_t(message.size() - 1), destination);
}

// Why the window keeps every machine in step: a command enters the game only
// through the host's packets, which every machine runs in the same turns and
// order; keeping a command here only moves the turn the host packs it into,
// a choice the host alone makes and sends to all. The host drops a sender's
// commands only past kMaxInputPerSender waiting, and a command leaves the
// host's queue before its packet can come back here, so with at most that
// many on their way none is ever dropped there.
int32_t CNetworkCommunication::QueueCommand(const PlayerCommand& command)
{
    // A report of a divergence is repeated every turn and merged by the
    // host; it is never held back nor counted.
    if (command.Type == kOutOfSyncCommandType)
        return Send(lockstep::InputMessage(command), kNetworkToHost);
    const uint32_t now = GetTimerMilliseconds();
    ExpireOwnCommands(now);
    SendKeptCommands(now);
    if (m_ownQueue.Count() == 0 && m_onTheirWayCount < kMaxInputPerSender)
        return SendOwnCommand(command, now);
    if (!m_ownQueue.Push(command)) {
        if (!m_ownQueueFullLogged)
            LogMessage("Network: a command was not taken: %d wait to be sent already\n", int(kOwnQueueCapacity));
        m_ownQueueFullLogged = true;
        return 0;
    }
    m_ownQueueFullLogged = false;
    return 1;
}

int32_t CNetworkCommunication::SendOwnCommand(const PlayerCommand& command, uint32_t now)
{
    if (!Send(lockstep::InputMessage(command), kNetworkToHost)) {
        LogMessage("Network: a command could not be sent to the host\n");
        return 0;
    }
    if (m_onTheirWayCount < kMaxInputPerSender)
        m_onTheirWay[m_onTheirWayCount++] = now;
    return 1;
}

void CNetworkCommunication::SendKeptCommands(uint32_t now)
{
    PlayerCommand command;
    while (m_onTheirWayCount < kMaxInputPerSender && m_ownQueue.Count() > 0) {
        m_ownQueue.Pop(&command);
        if (!SendOwnCommand(command, now))
            return;  // logged; the caller was told it was taken, so it is lost here
    }
}

void CNetworkCommunication::ExpireOwnCommands(uint32_t now)
{
    int32_t lost = 0;
    while (lost < m_onTheirWayCount && now - m_onTheirWay[lost] > kCommandLostMs)
        ++lost;
    if (lost == 0)
        return;
    LogMessage("Network: %d commands sent to the host did not come back in a packet within %u ms; taken as lost\n",
               int(lost), unsigned(kCommandLostMs));
    std::memmove(m_onTheirWay, m_onTheirWay + lost, sizeof(uint32_t) * size_t(m_onTheirWayCount - lost));
    m_onTheirWayCount -= lost;
}

void CNetworkCommunication::NoteOwnCommands(const TurnPacket& packet)
{
    if (m_onTheirWayCount == 0 || !m_game)
        return;
    // The tag the host stamps this machine's commands with.
    PlayerCommand probe;
    const int32_t position = PositionOf(m_session.GetLocalNumber());
    if (position < 0 || !m_game->StampCommandSender(probe, position))
        return;
    for (int32_t c = 0; c < packet.CommandCount && c < kTurnPacketMaxCommands && m_onTheirWayCount > 0; ++c) {
        const PlayerCommand& command = packet.Commands[c];
        if (command.Player != probe.Player || command.Type == kOutOfSyncCommandType)
            continue;
        std::memmove(m_onTheirWay, m_onTheirWay + 1, sizeof(uint32_t) * size_t(m_onTheirWayCount - 1));
        --m_onTheirWayCount;
    }
}

void CNetworkCommunication::SendValue21(uint32_t gameTurn, uint32_t checksum)
{
    Send(lockstep::TurnReportMessage(gameTurn, checksum), kNetworkToHost);
}

void CNetworkCommunication::SendValue31(int32_t index, int32_t value)
{
    Send(lockstep::PlayerValueMessage(index, value), kNetworkToAll);
}

void CNetworkCommunication::SendJoinInfo(int32_t point, int32_t code)
{
    Send(lockstep::JoinMessage(point, code), kNetworkToAll);
}

void CNetworkCommunication::SendReadyMask(int32_t point)
{
    if (point < 0 || point >= kLockstepPoints)
        return;
    int32_t mask;
    {
        platform::CriticalSectionLock guard(Lock);
        mask = ReadyMask[point];
    }
    Send(lockstep::ReadyMaskMessage(uint16_t(point), mask), kNetworkToAll);
}

void CNetworkCommunication::SendKeepAlive()
{
    Send(lockstep::KeepAliveMessage(), kNetworkToHost);
}

// ---- timed messages and the timer thread ------------------------------------------------

int32_t CNetworkCommunication::AddTimedMessage(int32_t kind, int32_t intervalMs, int32_t param)
{
    platform::CriticalSectionLock guard(Lock);
    for (TimedMessage& message : TimedMessages) {
        if (message.Kind != kTimedMessageFree)
            continue;
        message.Kind = kind;
        message.Param = param;
        message.IntervalMs = intervalMs;
        message.LastTime = GetTimerMilliseconds();
        return 1;
    }
    return 0;
}

int32_t CNetworkCommunication::RemoveTimedMessage(int32_t kind, int32_t param)
{
    platform::CriticalSectionLock guard(Lock);
    for (TimedMessage& message : TimedMessages) {
        if (message.Kind == kTimedMessageFree || message.Kind != kind || message.Param != param)
            continue;
        message = TimedMessage{};
        return 1;
    }
    return 0;
}

uint32_t CNetworkCommunication::TimerSleepMilliseconds(uint32_t now)
{
    platform::CriticalSectionLock guard(Lock);
    bool any = false;
    uint32_t next = 0;
    for (const TimedMessage& message : TimedMessages) {
        if (message.Kind == kTimedMessageFree)
            continue;
        const uint32_t due = message.LastTime + uint32_t(message.IntervalMs);
        if (!any || Later(next, due))
            next = due;
        any = true;
    }
    // An entry already overdue waits the full period too: it fires at the
    // next wake-up, whenever that is.
    if (!any || Later(now, next) || next - now > kTimerMaxSleepMs)
        return kTimerMaxSleepMs;
    return next - now;
}

void CNetworkCommunication::TimerWakeUp(uint32_t now)
{
    platform::CriticalSectionLock guard(Lock);
    for (TimedMessage& message : TimedMessages) {
        if (message.Kind == kTimedMessageFree)
            continue;
        const uint32_t due = message.LastTime + uint32_t(message.IntervalMs);
        if (Later(now, due) && message.Kind == kTimedMessagePlayerValue && message.Param >= 0 &&
            message.Param < kLockstepPlayerValues) {
            const int32_t local = m_session.GetLocalNumber();
            const int32_t value = IsPlayerNumber(local) ? Players[local].Values[message.Param] : 0;
            SendValue31(message.Param, value);
        }
        message.LastTime = now;
    }
}

void CNetworkCommunication::KickTimer()
{
    {
        std::lock_guard<std::mutex> guard(m_timerMutex);
        m_timerKicked = true;
    }
    m_timerWake.notify_all();
}

uint32_t CNetworkCommunication::TimerThread(void* self)
{
    CNetworkCommunication& source = *static_cast<CNetworkCommunication*>(self);
    while (source.TimerRunning.load()) {
        const uint32_t sleep = source.TimerSleepMilliseconds(GetTimerMilliseconds());
        {
            // Detach and the test hook wake the wait early.
            std::unique_lock<std::mutex> guard(source.m_timerMutex);
            const auto woken = [&source] { return source.m_timerKicked || !source.TimerRunning.load(); };
            if (source.m_timerManual)
                source.m_timerWake.wait(guard, woken);
            else
                source.m_timerWake.wait_for(guard, std::chrono::milliseconds(sleep), woken);
            source.m_timerKicked = false;
        }
        if (!source.TimerRunning.load())
            break;
        source.TimerWakeUp(GetTimerMilliseconds());
        source.m_timerPasses.fetch_add(1);
    }
    return 0;
}

// ---- the event queue ------------------------------------------------------------------

int32_t CNetworkCommunication::MergeEvent(const NetworkEvent& event)
{
    platform::CriticalSectionLock guard(Lock);
    const bool anyPlayer = event.Type == kNetworkEventSessionLost || event.Type == kNetworkEventHostSilent ||
                           event.Type == kNetworkEventUnused;
    for (int32_t i = 0; i < EventCount; ++i) {
        NetworkEvent& queued = Events[(EventHead + i) % kEventCapacity];
        if (queued.Type != event.Type || (!anyPlayer && queued.Player != event.Player))
            continue;
        queued.Time = event.Time;
        if (event.Type == kNetworkEventPlayerSilent || event.Type == kNetworkEventUnused)
            queued.Extra = event.Extra;
        return kEventMerged;
    }
    if (EventCount >= kEventCapacity)
        return kEventDropped;
    Events[(EventHead + EventCount) % kEventCapacity] = event;
    ++EventCount;
    return kEventQueued;
}

int32_t CNetworkCommunication::TakeEvent(NetworkEvent& target)
{
    platform::CriticalSectionLock guard(Lock);
    if (EventCount <= 0)
        return 0;
    target = Events[EventHead];
    EventHead = (EventHead + 1) % kEventCapacity;
    --EventCount;
    return 1;
}

// ---- receiving --------------------------------------------------------------------------

void CNetworkCommunication::DataThunk(const uint8_t* bytes, uint32_t length, uint32_t sender, void* context)
{
    if (context)
        static_cast<CNetworkCommunication*>(context)->OnMessage(bytes, length, sender);
}

void CNetworkCommunication::SystemThunk(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context)
{
    if (context)
        static_cast<CNetworkCommunication*>(context)->OnSessionEvent(a1, a2, a3, event);
}

void CNetworkCommunication::OnSessionEvent(uintptr_t, uintptr_t a2, uintptr_t, int32_t event)
{
    NetworkEvent offered;
    offered.Time = GetTimerMilliseconds();
    switch (event) {
    case 2: {
        // A player left; a2 points at its library id. An id that no player
        // has names nobody.
        if (!a2)
            return;
        uint32_t id;
        std::memcpy(&id, reinterpret_cast<const void*>(a2), sizeof id);
        int32_t number = m_session.GetPlayerNumberById(id);
        // The session may have refreshed its table since the player left:
        // the id is then looked up among the players present at attach.
        for (int32_t n = 0; n < kMaxPlayers && !IsPlayerNumber(number); ++n)
            if (m_positionOf[n] >= 0 && m_idOf[n] == id)
                number = n;
        if (!IsPlayerNumber(number))
            return;
        offered.Type = kNetworkEventPlayerLeft;
        offered.Player = number;
        break;
    }
    case 10: offered.Type = kNetworkEventAllHeard; break;
    case 12: offered.Type = kNetworkEventSessionLost; break;
    default: return;
    }
    MergeEvent(offered);
    WakeTurnLoop();
}

void CNetworkCommunication::WakeTurnLoop()
{
    {
        // Counted under the waiter's mutex, so a wait that has just found
        // nothing new cannot miss the notice.
        std::lock_guard<std::mutex> guard(m_wakeMutex);
        m_wakeCount.fetch_add(1);
    }
    m_wakeUp.notify_one();
}

void CNetworkCommunication::OnMessage(const uint8_t* bytes, uint32_t length, uint32_t sender)
{
    HandleMessage(bytes, length, sender);
    // The host's own packets come back to it through the session, but it
    // stored each one in its ring when it built it: the copy is queued and
    // drained as a duplicate at the next call, and wakes nobody, so that
    // the host's turn loop runs once a turn rather than twice.
    const bool ownPackets = bytes && length >= 1 && bytes[0] == kLockstepPackets &&
                            int32_t(sender) == m_session.GetLocalNumber() && IsHost();
    if (!ownPackets)
        WakeTurnLoop();
}

void CNetworkCommunication::HandleMessage(const uint8_t* bytes, uint32_t length, uint32_t sender)
{
    // A number outside the session's slots addresses nothing.
    if (sender >= uint32_t(kMaxPlayers))
        return;
    const int32_t from = int32_t(sender);
    {
        platform::CriticalSectionLock guard(Lock);
        Players[from].LastHeard = GetTimerMilliseconds();
    }
    if (!bytes || length < 1)
        return;
    switch (bytes[0]) {
    case kLockstepPackets:
        // The host's alone.
        if (m_session.IsPlayerHost(from))
            ReceivePackets(bytes, length);
        return;
    case kLockstepReadyMask:
        if (!IsHost() && m_session.IsPlayerHost(from))
            ReceiveReadyMask(bytes, length);
        return;
    case kLockstepSyncPing:
        if (!IsHost() && m_session.IsPlayerHost(from))
            ReceiveSyncPing(bytes, length);
        return;
    case kLockstepPlayerValue: {
        if (length < kLockstepPairBytes)
            return;
        ByteReader in(bytes + 1, length - 1);
        const int32_t index = in.I32();
        const int32_t value = in.I32();
        if (index < 0 || index >= kLockstepPlayerValues)
            return;
        platform::CriticalSectionLock guard(Lock);
        Players[from].Values[index] = value;
        return;
    }
    case kLockstepInput:
    case kLockstepResendRequest:
    case kLockstepJoin:
    case kLockstepTurnReport:
    case kLockstepSyncReply:
        // What only the host acts on, and only from a player in the session.
        if (!IsHost() || !m_session.IsPlayerPresent(from))
            return;
        break;
    default: return;  // the keep-alive (32) and unknown types: heard, nothing more
    }

    ByteReader in(bytes + 1, length - 1);
    switch (bytes[0]) {
    case kLockstepInput: ReceiveCommand(bytes, length, from); return;
    case kLockstepResendRequest: {
        if (length < kLockstepPairBytes)
            return;
        const uint32_t fromTurn = in.U32();
        const uint32_t toTurn = in.U32();
        ServeResend(fromTurn, toTurn, from);
        platform::CriticalSectionLock guard(Lock);
        if (State == kNetworkWaiting)
            State = kNetworkRunning;
        return;
    }
    case kLockstepJoin: {
        if (length < kLockstepPairBytes)
            return;
        const int32_t point = in.I32();
        const int32_t code = in.I32();
        platform::CriticalSectionLock guard(Lock);
        Players[from].ReportedValue = code;
        if (point >= 0 && point < kLockstepPoints) {
            Players[from].Arrived[point] = 1;
            ReadyMask[point] |= 1 << from;
        }
        return;
    }
    case kLockstepTurnReport: {
        if (length < kLockstepPairBytes)
            return;
        const uint32_t turn = in.U32();
        const int32_t checksum = in.I32();
        platform::CriticalSectionLock guard(Lock);
        if (turn > HighestReportedTurn)
            HighestReportedTurn = turn;
        if (turn > Players[from].ReportedTurn) {
            Players[from].ReportedTurn = turn;
            Players[from].ReportedValue = checksum;
        }
        return;
    }
    case kLockstepSyncReply: {
        if (length < kLockstepTurnBytes)
            return;
        const int32_t turn = in.I32();
        if (turn != LastTurnOut.load())
            return;
        platform::CriticalSectionLock guard(Lock);
        SyncAckMask |= 1 << from;
        return;
    }
    default: return;
    }
}

void CNetworkCommunication::ReceivePackets(const uint8_t* bytes, uint32_t length)
{
    {
        QvSemaphoreLock input(InputLock, false);
        input.Acquire(1);
        uint32_t at = 1;
        // Each whole record joins the received packets (ReceiveWirePacket).
        while (at < length) {
            const uint32_t size = lockstep::PacketsRecordLength(bytes + at, length - at);
            if (size == 0) {
                // A damaged or cut record ends the walk; the ones before it stay.
                if (!m_badRecordLogged)
                    LogMessage("Network: a packets message holds a record that is cut short or damaged\n");
                m_badRecordLogged = true;
                break;
            }
            if (!ReceivedPackets.Append(bytes + at, size))
                break;  // full: the missing turns are asked for again
            at += size;
        }
        ReceivedFill.store(ReceivedPackets.BytesInUse());
    }
    platform::CriticalSectionLock guard(Lock);
    if (State == kNetworkWaiting)
        State = kNetworkRunning;
}

void CNetworkCommunication::ReceiveCommand(const uint8_t* bytes, uint32_t length, int32_t sender)
{
    if (length < kLockstepInputBytes)
        return;
    ByteReader in(bytes + 1, length - 1);
    PlayerCommand command = ReadPlayerCommand(in);
    // No peer acts for another: the command carries its sender's number.
    command.Player = uint16_t(sender);
    QvSemaphoreLock input(InputLock, false);
    input.Acquire(1);
    if (m_inputPending[sender] >= kMaxInputPerSender || !HostInput.Push(command)) {
        if (!m_dropLogged[sender])
            LogMessage("Network: commands of player %d dropped: too many are waiting\n", sender);
        m_dropLogged[sender] = true;
        return;
    }
    ++m_inputPending[sender];
    m_dropLogged[sender] = false;
}

int32_t CNetworkCommunication::TakeHostInput(PlayerCommand& target)
{
    QvSemaphoreLock input(InputLock, false);
    input.Acquire(1);
    if (!HostInput.Pop(&target))
        return 0;
    if (IsPlayerNumber(target.Player) && m_inputPending[target.Player] > 0)
        --m_inputPending[target.Player];
    return 1;
}

void CNetworkCommunication::ReceiveReadyMask(const uint8_t* bytes, uint32_t length)
{
    if (length < kLockstepPairBytes)
        return;
    ByteReader in(bytes + 1, length - 1);
    const uint16_t point = in.U16();
    in.U16();
    const int32_t mask = in.I32();
    if (point >= kLockstepPoints)
        return;
    platform::CriticalSectionLock guard(Lock);
    ReadyMask[point] = mask;
    if (RendezvousOpen[point] != 1)
        return;
    const int32_t local = m_session.GetLocalNumber();
    if (!IsPlayerNumber(local) || !(mask & (1 << local)))
        SendJoinInfo(point, kLockstepJoinCode);
    for (int32_t n = 0; n < kMaxPlayers; ++n)
        Players[n].Arrived[point] = (mask >> n) & 1;
}

void CNetworkCommunication::ReceiveSyncPing(const uint8_t* bytes, uint32_t length)
{
    if (length < kLockstepTurnBytes)
        return;
    ByteReader in(bytes + 1, length - 1);
    const int32_t turn = in.I32();
    const int32_t own = LastTurnOut.load();
    {
        platform::CriticalSectionLock guard(Lock);
        State = kNetworkSynchronising;
    }
    Send(lockstep::SyncReplyMessage(own), kNetworkToAll);
    if (own == turn) {
        platform::CriticalSectionLock guard(Lock);
        State = kNetworkRunning;
    }
}

