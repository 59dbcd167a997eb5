#pragma once
// CNetworkCommunication: the multiplayer turn source. The machine that hosts
// the session collects every player's commands (message 2) into HostInput,
// packs them into one turn packet per game turn and sends the packets to
// every machine (message 1); every machine, the host included, hands the
// packets it receives to its game in turn order.
//
// It reaches the session through a CLockstepSession (the program's is the
// static NetworkSession). Its life: Attach zeroes everything, starts the
// timer thread (which announces the timed player values) and registers the
// session handlers last; Detach wakes and joins the timer thread, removes
// the handlers (waiting for calls already inside them) and frees the
// history.
//
// Threads: the main thread calls the virtual operations; the network
// library's threads call OnMessage and OnSessionEvent; the timer thread
// sends message 31. Lock guards State, the event queue, Players,
// Rendezvous, TimedMessages, ReadyMask, RendezvousOpen, HighestReportedTurn,
// SyncAckMask and History; InputLock guards HostInput, ReceivedPackets and
// the per-sender input counts. The two are never held together. Values that
// the main thread reads without a lock (the send and hearing times, the
// statistics, the fill of ReceivedPackets) are atomics. Every time is
// GetTimerMilliseconds, the timer thread's too.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "game/loop/CommunicationInterface.h"
#include "game/loop/LockstepMessages.h"
#include "game/loop/NetworkLoadingSession.h"
#include "game/loop/TurnPacketQueue.h"
#include "library/Semaphore.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

class CLockstepSession;
class CLockstepGame;

enum NetworkState : int32_t {
    kNetworkWaiting = 1,        // attached; the game has not been released to run
    kNetworkRunning = 2,
    kNetworkSynchronising = 3,  // host: leaving, waiting for the clients; client: answering a ping
};

// Event types of the queue the library's threads fill for the main thread.
enum : int32_t {
    kNetworkEventSessionLost = 1,   // library event 12
    kNetworkEventAllHeard = 2,      // library event 10
    kNetworkEventPlayerSilent = 3,  // host: a present player silent too long (Extra: ms silent)
    kNetworkEventPlayerLeft = 4,    // library event 2 (Player: its number)
    kNetworkEventResendFailed = 5,  // host: a resend the history cannot serve (Extra: the turn)
    kNetworkEventHostSilent = 6,    // client: no packets from the host too long (Extra: ms silent)
    kNetworkEventUnused = 7,
};

struct NetworkEvent {
    int32_t Type = 0;     // 1..7
    uint32_t Time = 0;    // ms
    int32_t Player = 0;   // player number or 0
    int32_t Extra = 0;    // elapsed ms or a game turn
};

struct NetworkPlayerRecord {
    int32_t Arrived[kLockstepPoints] = {};        // 1 when arrived at rendezvous point n
    int32_t Values[kLockstepPlayerValues] = {};   // the values last announced (message 31)
    uint32_t LastHeard = 0;     // ms: any message of the player last received
    uint32_t ReportedTurn = 0;  // the highest game turn it reported (message 21)
    int32_t ReportedValue = 0;  // its checksum with that turn, or its last join code
};

// One rendezvous point's bookkeeping (ms fields on the timer's clock).
struct RendezvousRecord {
    int32_t Active = 0;
    int32_t ExpectedPlayers = 0;
    int32_t ArrivedCount = 0;
    int32_t HostGiveUpMs = 0;
    int32_t HostPatienceMs = 0;
    int32_t MaskResendMs = 0;
    int32_t SilenceMs = 0;
    int32_t ClientGiveUpMs = 0;
    uint32_t StartTime = 0;
    uint32_t LastMaskTime = 0;
};

// Kinds of timed message.
enum : int32_t {
    kTimedMessageFree = 0,
    kTimedMessagePlayerValue = 1,  // message 31 of the local player's value Param
};

struct TimedMessage {
    int32_t Kind = 0;        // 0 free
    int32_t Param = 0;
    int32_t IntervalMs = 0;
    uint32_t LastTime = 0;   // ms
};

// PollRendezvous's answers.
enum : int32_t {
    kRendezvousWaiting = 1,        // go on waiting
    kRendezvousComplete = 0,       // everyone is there
    kRendezvousNotOpen = -1,
    kRendezvousGiveUp = -2,
    kRendezvousLaggard = -3,       // a laggard is still heard from
    kRendezvousAlone = -4,         // one player or none in the session
    kRendezvousNotArrived = -5,    // released with the point no longer open
};

// The rendezvous timings (ms).
inline constexpr int32_t kRendezvousHostGiveUpMs = 200000;
inline constexpr int32_t kRendezvousHostPatienceMs = 160000;
inline constexpr int32_t kRendezvousMaskResendMs = 1500;
inline constexpr int32_t kRendezvousSilenceMs = 30000;
inline constexpr int32_t kRendezvousClientGiveUpMs = 206000;
// A laggard still heard from extends the waits by this much a poll (ms).
inline constexpr int32_t kRendezvousExtensionMs = 5000;

// The world player of the network player at position 0 of the session.
inline constexpr int32_t kFirstWorldNetworkPlayer = 3;

// The value the notice of a player who left is shown with.
inline constexpr int32_t kPlayerLeftMessageValue = 33667;

// What MergeEvent did with an offered event.
enum : int32_t {
    kEventDropped = 0,  // the queue was full
    kEventQueued = 1,
    kEventMerged = 2,   // a queued event of the same kind took its time
};

class CNetworkCommunication : public CCommunicationInterface {
public:
    static constexpr int32_t kMaxPlayers = 8;           // player numbers 0..7
    static constexpr int32_t kPlayerRecords = 32;
    static constexpr int32_t kEventCapacity = 32;
    static constexpr int32_t kTimedMessages = 4;
    static constexpr int32_t kHistorySlots = 720;
    static constexpr int32_t kHistoryBytes = 10240;
    static constexpr uint32_t kFirstPacketTurn = 2;     // a game's first packet
    // Commands of one sender that may wait in HostInput at a time, and so
    // the commands a machine lets be on their way to the host at once.
    static constexpr int32_t kMaxInputPerSender = 8;
    // Commands a machine keeps for a later turn at most.
    static constexpr int32_t kOwnQueueCapacity = PlayerCommandRing::kCapacity;
    // A command on its way for this long (ms) is taken as lost (logged), so
    // that a loss below the turn source cannot close the window for good.
    static constexpr uint32_t kCommandLostMs = 35000;
    // The timer thread wakes at least this often (ms).
    static constexpr uint32_t kTimerMaxSleepMs = 1000;
    // A player (host view) or the host (client view) silent this long is
    // given up (ms).
    static constexpr uint32_t kSilenceMs = 35000;
    // A client that sent nothing this long sends a keep-alive (ms).
    static constexpr uint32_t kKeepAliveMs = 1000;
    // The leaving host pings this often and waits at most this long (ms).
    static constexpr uint32_t kLeavePingMs = 1000;
    static constexpr uint32_t kLeaveTimeoutMs = 15000;
    // Command-less turns one empty-run record covers at most.
    static constexpr int32_t kEmptyRunTurns = 32;
    // Messages one resend request is answered with at most.
    static constexpr int32_t kResendMessages = 32;
    // A client asks for a gap at most this often (ms, a frame at 60 a
    // second); the host serves one requester at most this often (ms).
    static constexpr uint32_t kResendAskMs = 16;
    static constexpr uint32_t kResendServeMs = 8;
    // The statistics text's buffer (bytes).
    static constexpr int32_t kStatsBytes = 512;

    // Installs (or, with null, removes) the session the loading screens ask.
    using LoadingSessionInstaller = void (*)(CLoadingSession* session);

    explicit CNetworkCommunication(CLockstepSession& session, LoadingSessionInstaller installer = nullptr);
    ~CNetworkCommunication() override;
    CNetworkCommunication(const CNetworkCommunication&) = delete;
    CNetworkCommunication& operator=(const CNetworkCommunication&) = delete;

    // 1; 0 when the history cannot be made, the timer thread cannot start or
    // the session refuses a handler (nothing is left registered or running).
    int32_t Attach() override;
    void Detach() override;
    // Host: starts the leave handshake (pings every second until every
    // present client has reached the host's last turn, or 15 s) and
    // answers 1; the player is removed at the end of it. Client: 0.
    int32_t BeginLeaveGame(const PlayerCommand& command, int32_t quit) override;   // the world's commands call it AnnounceLeave
    // Message 2 to the host, or kept here to be sent at a later turn: a
    // machine has at most kMaxInputPerSender of its commands on their way
    // (sent and not yet back in a packet), the host's cap of one sender's
    // waiting commands, so the host never has to drop one. 1 when sent or
    // kept; 0 (logged) when the send failed or kOwnQueueCapacity commands
    // already wait here: the caller is told the command was not taken.
    int32_t QueueCommand(const PlayerCommand& command) override;
    // This machine's commands on their way to the host and back, and those
    // waiting here for one of them to come back (main thread).
    int32_t CommandsOnTheirWay() const { return m_onTheirWayCount; }
    int32_t CommandsWaitingHere() const { return m_ownQueue.Count(); }
    // One call of the turn loop: the silence checks and the queued events,
    // then (host) the leave handshake or the next packet when a turn is
    // due, then every received record into the ring, then the next turn's
    // packet out (1), or a request for a gap and 0. 0 also when an event
    // ended the game.
    int32_t GetNextTurnPacket(TurnPacket& packet) override;
    // Host: the next turn's packet: header with the world's seed and
    // checksum, then up to 16 waiting commands in their order, each stamped
    // with its sender's world player (a command whose player does not
    // exist is dropped). 1.
    int32_t BuildPacket(TurnPacket& packet);
    // Blocks until every player has reached the rendezvous point (1), or
    // the rendezvous failed (0). Polls as fast as the progress callback
    // lets it.
    int32_t WaitForPlayers(int32_t point) override;
    // Opens the point: 0, or -1 when it cannot be opened (a point outside
    // 0..3, no session, or a host alone).
    virtual int32_t BeginRendezvous(int32_t point);
    // One poll of an open point (the RendezvousResult codes); laggard (may
    // be null) takes the player number a -3 names; extensionMs, when
    // positive, lengthens the host's patience and the client's wait.
    virtual int32_t PollRendezvous(int32_t point, int32_t* laggard, int32_t extensionMs);
    // Closes the point: the players that arrived are counted (and heard
    // from now), the others dropped. The count.
    virtual int32_t EndRendezvous(int32_t point);
    // Closes the point and forgets its arrivals.
    virtual void CancelRendezvous(int32_t point);
    int32_t IsTurnReady() override { return 1; }
    void SendValue21(uint32_t gameTurn, uint32_t checksum) override;  // to the host
    void SendValue31(int32_t index, int32_t value) override;         // to all
    void SendJoinInfo(int32_t point, int32_t code) override;          // to all
    void SendReadyMask(int32_t point) override;                       // to all
    void SendKeepAlive() override;                                     // to the host
    int32_t GetMaxCatchUpTurns() override { return 4; }
    int32_t ResetClockWhenBehind() override { return 0; }
    int32_t RunsWhileInactive() override { return 1; }
    void SetProgressCallback(TurnSourceProgressCallback callback, int32_t user) override;
    // Lines 0 to 5 of the statistics; null for others, and for line 2 on a
    // client. The text stays valid until the next call.
    const char* GetStatsText(int32_t line) override;
    // The ring restarts at gameTurn + 1, the history forgets later turns and
    // every received record is dropped.
    void ResetToTurn(uint32_t gameTurn) override;
    // Value index (0..3) of player (0..7); 0 outside those.
    virtual int32_t GetPlayerValue(int32_t index, int32_t player);
    // When anything of player (0..7) was last heard (ms); 0 outside.
    virtual uint32_t GetLastHeardTime(int32_t player);

    // The type byte and the payload to destination; 0 when longer than 512
    // bytes in all or when the session did not send it, else 1 and
    // LastSendTime = now.
    int32_t SendMessage(uint8_t type, const uint8_t* payload, uint32_t length, uint32_t destination);

    // The periodic messages: 1, or 0 when all four entries are in use.
    int32_t AddTimedMessage(int32_t kind, int32_t intervalMs, int32_t param);
    // 1, or 0 when no entry has that kind and param.
    int32_t RemoveTimedMessage(int32_t kind, int32_t param);

    // Offers an event (any thread).
    int32_t MergeEvent(const NetworkEvent& event);
    // The oldest event into target; 0 when none is queued.
    int32_t TakeEvent(NetworkEvent& target);

    // The session's handlers (library threads).
    void OnMessage(const uint8_t* bytes, uint32_t length, uint32_t sender);
    void OnSessionEvent(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event);

    // A turn loop of its own (one not paced by frames) waits here between
    // calls of GetNextTurnPacket instead of polling. The wait ends at once
    // when a message or a library event has reached this turn source since
    // the last call of GetNextTurnPacket began (the host's own packets
    // coming back to it excepted: it holds them already), else when the
    // next step that depends on time alone is due (MillisecondsUntilDue),
    // else after maxMs. 1 when a message or event ended it, 0 otherwise.
    // Main thread. The due time is the library timer's and the wait runs
    // on the steady clock, so a timer that runs faster than real time
    // makes the timed wake-ups late, never early.
    int32_t WaitForWork(uint32_t maxMs);
    // ms of the library timer from now until the next step of
    // GetNextTurnPacket that time alone brings: the host's next turn, its
    // leave handshake's next ping or give-up; the client's next request for
    // a gap still open, or its keep-alive. 0 when one is due now; at most
    // kTimerMaxSleepMs, which paces the silence checks. Main thread.
    uint32_t MillisecondsUntilDue(uint32_t now);

    // Resend request of a client (library thread): up to 32 messages 1 of
    // turns fromTurn..toTurn from the history, each followed by the empty
    // run after it. 1 when served (from > to included); 0 when nothing was
    // sent: the request comes within 8 ms of the requester's last one, its
    // first turn lies past the history's newest, or a send failed. A turn
    // older than the history's oldest queues the requester's drop (event
    // 5); turns past the newest are not served.
    int32_t ServeResend(uint32_t fromTurn, uint32_t toTurn, int32_t player);

    // The game the turn source serves (null: none; the turn source then
    // builds no packets and ends nothing). Set before Attach.
    void SetGame(CLockstepGame* game) { m_game = game; }
    CLockstepGame* Game() const { return m_game; }
    // The position among the players present at attach of player number
    // (0..7); -1 for a player that was not there.
    int32_t PositionOf(int32_t number) const
    {
        return number >= 0 && number < kMaxPlayers ? m_positionOf[number] : -1;
    }

    // The oldest command of HostInput into target; 0 when none waits. Keeps
    // the per-sender counts.
    int32_t TakeHostInput(PlayerCommand& target);

    // One pass of the timer thread, split for tests on a manual clock: how
    // long to sleep from now (ms), and the wake-up at now.
    uint32_t TimerSleepMilliseconds(uint32_t now);
    void TimerWakeUp(uint32_t now);
    // Test hook: the timer thread waits only for KickTimer (or Detach),
    // never for its sleep's length, so a test on a manual clock chooses
    // every wake-up. Set before Attach.
    void SetTimerManualWakeUps(bool manual) { m_timerManual = manual; }
    void KickTimer();
    // Timer wake-ups done since attach.
    uint32_t TimerPasses() const { return m_timerPasses.load(); }
    bool TimerThreadRunning() const { return m_timerThread.IsStarted(); }
    bool IsAttached() const { return m_attached; }
    bool IsHost() const;

    CLockstepSession& Session() { return m_session; }
    CLoadingSession& LoadingSession() { return m_loadingSession; }

    // ---- the fields ------------------------------------------------------
    QvSemaphore InputLock;
    PlayerCommandRing HostInput;                  // under InputLock
    WirePacketQueue ReceivedPackets;              // under InputLock
    // ReceivedPackets' bytes in use, written under InputLock, read anywhere.
    std::atomic<uint32_t> ReceivedFill{0};
    TurnPacketRing PacketRing;                    // main thread
    TurnPacketHistory History;                    // under Lock
    platform::CriticalSection Lock;
    int32_t State = kNetworkWaiting;              // under Lock
    NetworkEvent Events[kEventCapacity];          // under Lock
    int32_t EventCount = 0;                       // 0..32, under Lock
    int32_t EventHead = 0;                        // 0..31, under Lock
    // The statistics and turn bookkeeping.
    std::atomic<int32_t> ResendRequests{0};
    std::atomic<int32_t> LastTurnOut{0};
    std::atomic<int32_t> HighestTurnReceived{0};
    std::atomic<int32_t> UnsafeTurns{0};
    std::atomic<int32_t> ResendsServed{0};
    std::atomic<int32_t> LastInputTurn{0};
    std::atomic<int32_t> EmptyRunLength{0};
    NetworkPlayerRecord Players[kPlayerRecords];  // only 0..7 addressed, under Lock
    RendezvousRecord Rendezvous[kLockstepPoints]; // under Lock
    TimedMessage TimedMessages[kTimedMessages];   // under Lock
    int32_t ReadyMask[kLockstepPoints] = {};      // player masks, under Lock
    int32_t RendezvousOpen[kLockstepPoints] = {}; // under Lock
    uint32_t HighestReportedTurn = 0;             // under Lock
    std::atomic<uint32_t> LastSendTime{0};        // ms
    std::atomic<uint32_t> HostHeardTime{0};       // ms
    // The host's leave handshake.
    uint32_t LeaveStartTime = 0;                  // ms
    uint32_t LastSyncPingTime = 0;                // ms
    int32_t SyncAckMask = 0;                      // under Lock
    PlayerCommand LeaveCommand;
    int32_t LeaveQuitFlag = 0;
    std::atomic<int32_t> TimerRunning{0};
    TurnSourceProgressCallback ProgressCallback = nullptr;
    int32_t ProgressArgument = 0;

protected:
    // Starts the timer thread; false when it cannot (a test overrides it).
    virtual bool StartTimerThread();

private:
    static uint32_t TimerThread(void* self);
    static void DataThunk(const uint8_t* bytes, uint32_t length, uint32_t sender, void* context);
    static void SystemThunk(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context);
    void StopTimerThread();
    void RemoveHandlers();
    int32_t Send(const std::vector<uint8_t>& message, uint32_t destination);

    void ReceivePackets(const uint8_t* bytes, uint32_t length);
    void ReceiveCommand(const uint8_t* bytes, uint32_t length, int32_t sender);
    void ReceiveReadyMask(const uint8_t* bytes, uint32_t length);
    void ReceiveSyncPing(const uint8_t* bytes, uint32_t length);

    // Wakes a turn loop waiting in WaitForWork (any thread).
    void WakeTurnLoop();
    // Waits until the wake-up count differs from seen (1) or ms have passed
    // (0).
    int32_t WaitForWake(uint64_t seen, uint32_t ms);
    void HandleMessage(const uint8_t* bytes, uint32_t length, uint32_t sender);
    // How long the rendezvous loop without a progress callback may wait
    // for a message at point (ms): until the point's next timed step.
    uint32_t RendezvousMillisecondsUntilDue(int32_t point, uint32_t now);

    // The exchange's steps (main thread).
    void CheckSilence(uint32_t now, bool host);
    // 0 when an event ended the game.
    int32_t HandleEvents();
    void RunLeaveHandshake(uint32_t now);
    // Builds, keeps and sends the next packet when a turn is due and the
    // history does not hold it yet.
    void BuildAndSendDuePacket();
    bool HostTurnDue();
    uint32_t PeriodMilliseconds() const;
    // 0 when the input lock cannot be taken.
    int32_t DrainReceived();
    void AskForGap(uint32_t from, uint32_t to);
    void StoreOwnPacket(const TurnPacket& packet);
    // The window of this machine's own commands (main thread): those of a
    // packet handed out come back; the lost are let go; those kept here
    // are sent while the window has room.
    void NoteOwnCommands(const TurnPacket& packet);
    void ExpireOwnCommands(uint32_t now);
    void SendKeptCommands(uint32_t now);
    int32_t SendOwnCommand(const PlayerCommand& command, uint32_t now);
    void RecordPositions();

    CLockstepSession& m_session;
    CLockstepGame* m_game = nullptr;
    // Position among the players present at attach, by player number; -1
    // for none. Written by Attach before the handlers are registered.
    int32_t m_positionOf[kMaxPlayers] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The library id of each player present at attach (valid where its
    // position is): a player that left may be gone from the session's
    // table by the time the library's notice is handled.
    uint32_t m_idOf[kMaxPlayers] = {};
    // Main thread: when this machine last asked for a gap, and whether it
    // ever has; whether a stamp refusal, a refused history append or a
    // lost send was logged.
    uint32_t m_lastAskTime = 0;
    bool m_asked = false;
    // Main thread: the last call found a gap to ask for.
    bool m_gapOpen = false;
    bool m_stampLogged = false;
    bool m_historyLogged = false;
    // Under Lock: when each requester was last served (ms) and whether it
    // was ever.
    uint32_t m_lastServed[kMaxPlayers] = {};
    bool m_served[kMaxPlayers] = {};
    // Under Lock: a requester whose drop was queued (it is dropped once).
    bool m_dropRequested[kMaxPlayers] = {};
    char m_stats[kStatsBytes] = {};
    bool m_statsLower = false;
    LoadingSessionInstaller m_installLoadingSession;
    CNetworkLoadingSession m_loadingSession;
    bool m_attached = false;

    // Commands of each sender waiting in HostInput, and whether a drop of
    // the current burst was logged (under InputLock).
    int32_t m_inputPending[kMaxPlayers] = {};
    bool m_dropLogged[kMaxPlayers] = {};
    bool m_badRecordLogged = false;  // under InputLock
    // Main thread: this machine's commands kept for a later turn, and the
    // send times (ms) of those on their way, oldest first.
    PlayerCommandRing m_ownQueue;
    uint32_t m_onTheirWay[kMaxInputPerSender] = {};
    int32_t m_onTheirWayCount = 0;
    bool m_ownQueueFullLogged = false;

    // The turn loop's wake-ups: messages and events that reached the turn
    // source (counted under m_wakeMutex, read anywhere), and the count when
    // the last GetNextTurnPacket began (main thread).
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeUp;
    std::atomic<uint64_t> m_wakeCount{0};
    uint64_t m_wakeSeen = 0;

    platform::Thread m_timerThread;
    std::mutex m_timerMutex;
    std::condition_variable m_timerWake;
    bool m_timerKicked = false;      // under m_timerMutex
    bool m_timerManual = false;
    std::atomic<uint32_t> m_timerPasses{0};
};

// The program's network turn source (the static session, the world's
// loading screens).
CNetworkCommunication& GetNetworkCommunication();
