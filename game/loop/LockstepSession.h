#pragma once
// CLockstepSession: what the network turn source needs of the network
// session, and nothing more: the host flag, presence, the player count, the
// library id to player number map, the local number, the player list, the
// unguaranteed send, three handler slots and the drop of a player.
//
// The program fills it with the static NetworkSession (GetStaticLockstepSession);
// tests connect several turn sources in one process through an in-memory
// network that fills it per machine.
//
// Threads: the queries marked "any thread" and SendData are called from the
// network library's threads and the turn source's timer thread as well as
// from the main thread. Writing a handler slot waits until a handler running
// in the slot's old function has returned.
#include <cstdint>

#include "game/loop/NetworkSession.h"

class CLockstepSession {
public:
    virtual ~CLockstepSession() = default;

    // Any thread: nonzero when this machine hosts the session.
    virtual int32_t GetLocalPlayerState() = 0;
    // Any thread: 1 when player number (0..7) is in the session.
    virtual int32_t IsPlayerPresent(int32_t number) = 0;
    // Any thread: 1 when player number (0..7) is present and carries the
    // session's host flag (how a receiver tells the host's messages).
    virtual int32_t IsPlayerHost(int32_t number) = 0;
    // 1 with the session's current player count, 0 when it cannot be read.
    virtual int32_t GetPlayerCount(int32_t* count) = 0;
    // Any thread: the number of the player with that library id, -1 when no
    // player has it.
    virtual int32_t GetPlayerNumberById(uint32_t id) = 0;
    // Any thread: this machine's player number.
    virtual int32_t GetLocalNumber() = 0;
    // 1 with the present players in slot order, 0 without a session.
    virtual int32_t GetPlayerList(LobbyPlayerRecord out[kZKRPlayMaxPlayers], int32_t* count) = 0;
    // Any thread: one datagram to the host (kNetworkToHost), to every player
    // (kNetworkToAll, the sender included) or to a player number; 1 when the
    // session sent it.
    virtual int32_t SendData(const void* bytes, uint32_t length, uint32_t destination) = 0;
    // The handler slots; 1, or 0 when refused.
    virtual int32_t SetDataHandler(NetworkDataHandler handler, void* context) = 0;
    virtual int32_t SetSystemHandler(NetworkSystemHandler handler, void* context) = 0;
    virtual int32_t SetChatHandler(NetworkChatHandler handler, void* context) = 0;
    // Host only: drops the player from the session; the library's result.
    virtual uint32_t DumpPlayer(int32_t number) = 0;
    // Any thread: the library callbacks the session has counted (a
    // statistic; 0 where none are counted).
    virtual uint32_t GetCallbackCount() { return 0; }
    // The game has started: the host's session takes no new player from now
    // until it ends (1); 0 where there is nothing to close.
    virtual int32_t CloseToNewPlayers() { return 0; }
};

// The program's session: the static NetworkSession and its library.
CLockstepSession& GetStaticLockstepSession();
