/*
 * Adapts the static NetworkSession to the CLockstepSession interface, so that the turn source
 * works on an object it is given instead of on static calls. Most operations forward directly,
 * while the host test and the drop of a player go to the underlying library after checking that it
 * exists and that the number is a valid slot. The adapter has no fields; the state it reports
 * stays in NetworkSession and the library.
 */
#include "game/loop/LockstepSession.h"

namespace {

class CStaticLockstepSession final : public CLockstepSession {
public:
    int32_t GetLocalPlayerState() override { return NetworkSession::GetLocalPlayerState(); }
    int32_t IsPlayerPresent(int32_t number) override { return NetworkSession::IsPlayerPresent(number); }
    int32_t IsPlayerHost(int32_t number) override
    {
        ZKRPlay* library = NetworkSession::GetLibrary();
        if (!library || number < 0 || number >= kZKRPlayMaxPlayers)
            return 0;
        uint8_t entry[kPlayerInfoEntrySize] = {};
        if (library->GetPlayerDesc(entry, uint32_t(number)) != ZKRPLAY_OK)
            return 0;
        // Only the upper four bits of the state byte count here: 0x12 gives 1, 0x02 gives 0.
        return (entry[PlayerInfoOffset::State] >> 4) != 0 ? 1 : 0;
    }
    int32_t GetPlayerCount(int32_t* count) override { return NetworkSession::GetPlayerCount(count); }
    int32_t GetPlayerNumberById(uint32_t id) override { return NetworkSession::GetPlayerNumberById(id); }
    int32_t GetLocalNumber() override { return NetworkSession::Instance().LocalNumber.load(); }
    int32_t GetPlayerList(LobbyPlayerRecord out[kZKRPlayMaxPlayers], int32_t* count) override
    {
        return NetworkSession::GetPlayerList(out, count);
    }
    int32_t SendData(const void* bytes, uint32_t length, uint32_t destination) override
    {
        return NetworkSession::SendData(bytes, length, destination);
    }
    int32_t SetDataHandler(NetworkDataHandler handler, void* context) override
    {
        return NetworkSession::SetDataHandler(handler, context);
    }
    int32_t SetSystemHandler(NetworkSystemHandler handler, void* context) override
    {
        return NetworkSession::SetSystemHandler(handler, context);
    }
    int32_t SetChatHandler(NetworkChatHandler handler, void* context) override
    {
        return NetworkSession::SetChatHandler(handler, context);
    }
    uint32_t DumpPlayer(int32_t number) override
    {
        ZKRPlay* library = NetworkSession::GetLibrary();
        // The result is a library code, so a missing library or a number outside the slots is
        // reported as the library's own error, not as the 0 that IsPlayerHost returns. Checking
        // first also keeps a negative number from becoming a huge unsigned one in the cast.
        if (!library || number < 0 || number >= kZKRPlayMaxPlayers)
            return ZKRPLAY_INVALIDPLAYER;
        return library->DumpPlayer(uint32_t(number));
    }
    uint32_t GetCallbackCount() override { return NetworkSession::Instance().CallbackCount.load(); }
    int32_t CloseToNewPlayers() override { return NetworkSession::CloseToNewPlayers(); }
};

} // namespace

CLockstepSession& GetStaticLockstepSession()
{
    // Built on the first call; the language guarantees that concurrent first calls construct it
    // just once.
    static CStaticLockstepSession session;
    return session;
}
