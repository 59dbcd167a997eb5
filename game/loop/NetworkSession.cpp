/*
 * Wraps a peer-to-peer network library behind one shared object: it starts the library, lists its
 * services, builds connection addresses, finds, creates or joins sessions, sends data and routes
 * incoming events to handlers. The usual order is Open, SetupService, LookForSessions with
 * GetSession, then CreateSession or JoinSession, and Close at the end. The library calls back into
 * the object, so the session list, the player table and the handler slots are guarded by m_lock.
 * Player queries mostly read a cached table that Refresh fills. Setup, session and send calls
 * report failure through their return value, so callers must check it.
 */
#include "game/loop/NetworkSession.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "library/LibraryCore.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/SettingsKeys.h"
#include "library/TextConvert.h"
#include "platform/Clock.h"
#include "platform/Sleep.h"

// Handed to the library by SetupConnection along with the finished address.
const ZKRGuid ApplicationGuid = {{0x64, 0x65, 0x65, 0x70, 0x73, 0x2D, 0x6E, 0x65, 0x74, 0x00, 0x5A, 0x1C, 0x93, 0x4E,
                                  0x27, 0xB1}};

namespace {

// Reads byte by byte, so p needs no alignment and the result does not depend on the machine's byte
// order: 78 56 34 12 gives 0x12345678.
uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of Get32, lowest byte first. The session and lobby records are plain byte arrays,
// and fields are written through this instead of a cast pointer.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Lowest byte first, like Get32. Player names inside the raw player table are read with it.
char16_t Get16(const uint8_t* p) { return char16_t(p[0] | p[1] << 8); }

// The version that travels in the session records: major x 65536 + minor.
uint32_t ProgramVersion() { return kProgramVersionMajor * 65536u + kProgramVersionMinor; }

// Set while this thread runs a handler, so that a slot write from inside one
// is refused instead of waiting for itself.
thread_local int t_inHandler = 0;

// Narrow settings text into a wide field of chars characters (with the
// terminator), cut to fit.
void ToWide(const char* text, char16_t* field, int chars) { NarrowToWide(text, field, chars); }

// Counts characters, not bytes, and leaves out the terminator. BuildAddress doubles the count to
// get byte sizes. The text must not be null.
size_t WideLength(const char16_t* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// A player name cut to the library's 16 characters with the terminator.
void BoundName(const char16_t* name, char16_t out[kZKRPlayNameChars])
{
    // A null name gives an empty one. The first loop stops one short of the field, and the second
    // fills the rest with zeros, so the terminator is there and no stale stack bytes travel with
    // the name.
    int i = 0;
    for (; name && i < kZKRPlayNameChars - 1 && name[i]; ++i)
        out[i] = name[i];
    for (; i < kZKRPlayNameChars; ++i)
        out[i] = 0;
}

struct ResultName {
    uint32_t code;
    const char* text;
};
// Codes are single bits, but ResultText compares the whole value, so a combination such as 3 finds
// no entry. Some codes carry two names, which stay together in one text.
constexpr ResultName kResultNames[] = {
    {1, "ZKRPLAY_CONNECTING"},
    {2, "ZKRPLAY_COMPLETE,ZKRPLAY_OK"},
    {4, "ZKRPLAY_SESSIONLOST,ZKRPLAY_DISCONNECTED"},
    {8, "ZKRPLAY_BUSY"},
    {16, "ZKRPLAY_BUFFERTOOSMALL"},
    {32, "ZKRPLAY_ERROR,ZKRPLAY_GENERICERROR"},
    {64, "ZKRPLAY_INVALIDPLAYER"},
    {128, "ZKRPLAY_NOMESSAGES"},
    {256, "ZKRPLAY_SESSIONTERMINATED"},
    {512, "ZKRPLAY_SPECIFYCREDENTIALS"},
    {1024, "ZKRPLAY_ACCESSDENIED"},
    {2048, "ZKRPLAY_INVALIDPASSWORD"},
    {4096, "ZKRPLAY_LOBBY_CREATED"},
    {8192, "ZKRPLAY_LOBBY_JOINED"},
    {16384, "ZKRPLAY_NOANSWER"},
    {32768, "ZKRPLAY_NODIALTONE"},
    {65536, "ZKRPLAY_DIALING"},
    {131072, "ZKRPLAY_LOOKINGUPHOSTNAME"},
    {262144, "ZKRPLAY_UNKNOWNHOSTNAME"},
    {524288, "ZKRPLAY_NOTHOST"},
    {1048576, "ZKRPLAY_INVALIDPARAMS"},
    {2097152, "ZKRPLAY_PROTOCOLERROR"},
};

} // namespace

// The session list grows with realloc, so its block has to go back through free and not through
// delete[].
void NetworkSession::FreeBlock::operator()(uint8_t* block) const { std::free(block); }

// Built on first use. The static callbacks fall back to this object when the library hands them no
// context.
NetworkSession& NetworkSession::Instance()
{
    static NetworkSession session;
    return session;
}

NetworkSession::~NetworkSession()
{
    // At exit the program has closed the layer; a library still alive here
    // is stopped so that its threads do not outlive the object.
    if (ZKRPlay* library = Library.exchange(nullptr)) {
        // Shutdown comes before delete, because the library's threads may still be using the
        // object until then.
        library->ShutdownNetwork();
        delete library;
    }
}

// ---- start, stop, restart -----------------------------------------------------

int NetworkSession::Open()
{
    // Returns 1 once the library runs and its services are listed, 0 if it cannot be made or
    // started. An already open library is closed first, so calling this twice gives a fresh start.
    NetworkSession& s = Instance();
    if (s.Library.load())
        Close();
    // The count has to be zero before the services are enumerated: OnService appends at this
    // index, and RejectService stores it as the preferred one.
    s.ServiceCount = 0;
    std::memset(s.Services, 0, sizeof s.Services);
    {
        std::lock_guard<std::mutex> guard(s.m_lock);
        s.SessionCount = 0;
        s.Sessions.reset();
        s.SessionCapacity = 0;
    }
    // 255 stands for no preferred service and remains if enumeration finds no internet service.
    s.PreferredService = 255;
    {
        // A new library object knows no players yet.
        std::lock_guard<std::mutex> guard(s.m_lock);
        std::memset(s.PlayerInfo, 0, sizeof s.PlayerInfo);
        s.PresentCount = 0;
    }
    ZKRPlay* library = new (std::nothrow) ZKRPlay;
    if (!library) {
        LogMessage("Network: the network library object cannot be made\n");
        return 0;
    }
    // The object is published in Library only after it has started, so other methods do not pick
    // up a library that failed to start.
    if (!library->StartupNetwork(&NetworkSession::OnLibraryEvent)) {
        delete library;
        LogMessage("Network: the network library does not start\n");
        return 0;
    }
    s.Library.store(library, std::memory_order_release);
    s.Opened = 1;
    library->EnumerateServices(&NetworkSession::OnService, &s);
    // Handlers do not survive an Open. Callers have to install theirs after it returns.
    ClearHandlers();
    s.LocalNumber = 0;
    return 1;
}

void NetworkSession::Close()
{
    NetworkSession& s = Instance();
    {
        // The lock is released again before ShutdownNetwork below. Shutdown waits for the last
        // callback, and callbacks such as OnSession take this same lock, so holding it there could
        // block both sides.
        std::lock_guard<std::mutex> guard(s.m_lock);
        s.Sessions.reset();
        s.SessionCapacity = 0;
        s.SessionCount = 0;
        // The closed session's players go with it: a later library (a test's
        // or the next Open) must not be read with this session's own number.
        std::memset(s.PlayerInfo, 0, sizeof s.PlayerInfo);
        s.PresentCount = 0;
    }
    s.LocalNumber = 0;
    if (ZKRPlay* library = s.Library.load()) {
        // Returns after the library's last callback.
        library->ShutdownNetwork();
        // The pointer is cleared before the object is deleted, so a later load finds null instead
        // of a freed library.
        s.Library.store(nullptr, std::memory_order_release);
        delete library;
    }
    // The list holds the library's own description pointers, not copies, so it is emptied together
    // with the library.
    s.ServiceCount = 0;
    std::memset(s.Services, 0, sizeof s.Services);
    s.Opened = 0;
}

// Restarts the same library object and lists its services again. Unlike Open, it leaves the
// handler slots, the local number and the cached player table as they are. Without a library it
// does a full Open instead.
int32_t NetworkSession::Reopen()
{
    NetworkSession& s = Instance();
    ZKRPlay* library = s.Library.load();
    if (!library)
        return Open();
    library->ShutdownNetwork();
    if (!library->StartupNetwork(&NetworkSession::OnLibraryEvent)) {
        // After a failed restart the object is dropped altogether, so the next Reopen goes through
        // Open.
        s.Library.store(nullptr, std::memory_order_release);
        delete library;
        s.ServiceCount = 0;
        std::memset(s.Services, 0, sizeof s.Services);
        LogMessage("Network: the network library does not start again\n");
        return 0;
    }
    // The old entries came from the run before the shutdown. The list starts over, and the
    // preferred index is found anew.
    s.ServiceCount = 0;
    s.PreferredService = 255;
    library->EnumerateServices(&NetworkSession::OnService, &s);
    return 1;
}

// ---- services -------------------------------------------------------------------

void NetworkSession::OnService(const ZKRPlayServiceDesc* description, const char16_t*, const ZKRGuid*, uint32_t,
                               void* context)
{
    NetworkSession& s = context ? *static_cast<NetworkSession*>(context) : Instance();
    // The test for a full list comes before RejectService, which may set PreferredService to the
    // slot about to be filled. In the other order the index could point past the list.
    if (!description || s.ServiceCount >= kNetworkMaxServices || RejectService(description))
        return;
    s.Services[s.ServiceCount++] = description;
}

// Returns true for a service that is to be left out. The first address type found in either list
// decides, so the order in the description matters. A description without address types is kept,
// while one whose types are all unknown is rejected.
bool NetworkSession::RejectService(const ZKRPlayServiceDesc* description)
{
    if (!description || description->addressTypeCount <= 0 || !description->addressTypes)
        return false;
    const ZKRGuid* rejected[] = {&DPAID_ComPort, &DPAID_Phone, &DPAID_PhoneW, &DPAID_Modem, &DPAID_ModemW,
                                 &MPAID_MODEM};
    const ZKRGuid* accepted[] = {&DPAID_INet, &DPAID_INetW, &MPAID_INet};
    for (int32_t i = 0; i < description->addressTypeCount; ++i) {
        const ZKRGuid& type = description->addressTypes[i];
        for (const ZKRGuid* r : rejected)
            if (type == *r)
                return true;
        for (const ZKRGuid* a : accepted) {
            if (type == *a) {
                NetworkSession& s = Instance();
                // OnService stores the description at exactly this index right after the return.
                // With two services listed, the new one becomes index 2. If several qualify, the
                // last one stays preferred.
                s.PreferredService = uint8_t(s.ServiceCount);
                return false;
            }
        }
    }
    return true;
}

// On a bad index out is left untouched, so the caller should start with a reference whose Valid is
// 0. The description is the library's pointer and goes stale with Close or Reopen.
int32_t NetworkSession::GetService(int32_t index, NetworkServiceRef& out)
{
    NetworkSession& s = Instance();
    if (index < 0 || index >= s.ServiceCount)
        return 0;
    out.Valid = 1;
    out.Description = s.Services[index];
    return 1;
}

int32_t NetworkSession::SetupService(const NetworkServiceRef& service)
{
    return service.Valid && SetupConnection(service.Description) ? 1 : 0;
}

// Fills out with the elements that the service's address types call for. The elements point into
// out itself, at its text fields and records, so out must stay in place and alive for as long as
// they are used. Copying it would leave the copy's elements pointing at the original.
void NetworkSession::BuildAddress(const ZKRPlayServiceDesc* description, NetworkAddress& out)
{
    out = NetworkAddress{};
    if (!description)
        return;
    const CNetworkSettings& settings = GetSettings().Network;
    // The connection settings as wide text, each within its field.
    ToWide(settings.ConnectionText, out.Phone, int(std::size(out.Phone)));
    ToWide(settings.ModemText, out.Modem, int(std::size(out.Modem)));
    ToWide(settings.JoinAddress, out.Address, int(std::size(out.Address)));
    out.Service = description->identifier;

    // Elements beyond the array's end are dropped without an error.
    auto add = [&out](const ZKRGuid& type, uint32_t size, const void* data) {
        if (out.Count < NetworkAddress::kMaxElements)
            out.Elements[out.Count++] = NetworkAddressElement{type, size, data};
    };
    // The service identifier comes first, and the other elements follow in the order of the
    // description's address types.
    add(DPAID_ServiceProvider, 16, &out.Service);
    const uint32_t phoneChars = uint32_t(WideLength(out.Phone));
    const uint32_t modemChars = uint32_t(WideLength(out.Modem));
    const uint32_t addressChars = uint32_t(WideLength(out.Address));
    // A description without a type array yields just the service element.
    const int32_t types = description->addressTypes ? description->addressTypeCount : 0;
    for (int32_t i = 0; i < types; ++i) {
        const ZKRGuid& type = description->addressTypes[i];
        if (type == DPAID_Phone || type == DPAID_PhoneW) {
            // Sizes are in bytes with two per character, and the terminator counts here: "555"
            // gives 3 x 2 + 2 = 8. The modem element below would give 6 for the same text.
            add(DPAID_Phone, phoneChars * 2 + 2, out.Phone);
        } else if (type == DPAID_Modem || type == DPAID_ModemW) {
            // The modem name goes without its terminator.
            add(DPAID_Modem, modemChars * 2, out.Modem);
        } else if (type == DPAID_INet || type == DPAID_INetW) {
            add(DPAID_INet, addressChars * 2 + 2, out.Address);
        } else if (type == DPAID_ComPort) {
            add(DPAID_ComPort, 20, out.ComPort);
        } else if (type == MPAID_INet) {
            // The element's data is the record, and the record in turn points to the text in out.
            // The text length goes in as characters here, whereas the modem record below takes
            // bytes with the terminator.
            out.INet = MpaidINetRecord{out.Address, addressChars, settings.JoinPort};
            add(MPAID_INet, 10, &out.INet);
        } else if (type == MPAID_MODEM) {
            out.ModemRecord = MpaidModemRecord{out.Modem, modemChars * 2 + 2, out.Phone, phoneChars * 2 + 2};
            add(MPAID_MODEM, 16, &out.ModemRecord);
        }
    }
}

// Builds the address for a service and asks the library to connect with it. Returns 0 without a
// library or description, or when any step fails.
int32_t NetworkSession::SetupConnection(const ZKRPlayServiceDesc* description)
{
    NetworkSession& s = Instance();
    ZKRPlay* library = s.Library.load();
    if (!description || !library)
        return 0;
    // Remembered for LookForSessions, which searches a modem connection differently. It is set
    // before the connection is tried, so it also changes when the setup then fails.
    s.ModemService = description->identifier == DPSPGUID_MODEM ? 1 : 0;
    NetworkAddress address;
    BuildAddress(description, address);
    uint32_t size = 0;
    // The first call passes no buffer and serves to learn the size. "Buffer too small" is
    // therefore the expected answer, and any other ends the setup. The second call fills the
    // buffer.
    if (library->CreateNetworkAddress(address.Elements, address.Count, nullptr, &size) != ZKRPLAY_BUFFERTOOSMALL)
        return 0;
    // At least one byte is requested, so a reported size of 0 still gives a usable pointer.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!buffer)
        return 0;
    if (library->CreateNetworkAddress(address.Elements, address.Count, buffer.get(), &size) != ZKRPLAY_OK)
        return 0;
    return library->SetupConnection(buffer.get(), &ApplicationGuid, &s) ? 1 : 0;
}

// ---- sessions -------------------------------------------------------------------

void NetworkSession::OnSession(const uint8_t* description, void* context)
{
    NetworkSession& s = context ? *static_cast<NetworkSession*>(context) : Instance();
    if (!description)
        return;
    std::lock_guard<std::mutex> guard(s.m_lock);
    // SessionCount is reset by a new search while the block and its capacity stay, so later
    // searches reuse the memory and grow it only when they find more.
    if (!s.Sessions || s.SessionCount >= s.SessionCapacity) {
        const int32_t capacity = s.SessionCapacity + kNetworkSessionGrowth;
        // realloc keeps the listed descriptions and, for a large list, moves
        // its pages instead of copying them.
        void* grown = std::realloc(s.Sessions.get(), size_t(capacity) * kSessionDescSize);
        if (!grown)
            return;   // the list keeps what it had
        (void)s.Sessions.release();
        // After a successful realloc the old pointer is no longer valid. It is released above
        // without being freed, and the new block takes its place.
        s.Sessions.reset(static_cast<uint8_t*>(grown));
        s.SessionCapacity = capacity;
    }
    std::memcpy(s.Sessions.get() + size_t(s.SessionCount) * kSessionDescSize, description, kSessionDescSize);
    ++s.SessionCount;
}

// Starts a new list and returns the library's own result code. Answers can still arrive after the
// return, so GetSessionCount may go on rising.
uint32_t NetworkSession::EnumerateSessions(int32_t flag)
{
    NetworkSession& s = Instance();
    {
        std::lock_guard<std::mutex> guard(s.m_lock);
        // Reset under the lock and before the search begins, so that its answers are not wiped
        // out. The lock is free again during the library call, since OnSession needs it.
        s.SessionCount = 0;
    }
    ZKRPlay* library = s.Library.load();
    if (!library)
        return ZKRPLAY_ERROR;
    const uint32_t result = library->EnumerateSessions(0, &NetworkSession::OnSession, flag ? 2 : 4, &s);
    PumpMessages();
    return result;
}

// Takes the lock because OnSession may be adding an entry on another thread at the same time.
int32_t NetworkSession::GetSessionCount()
{
    NetworkSession& s = Instance();
    std::lock_guard<std::mutex> guard(s.m_lock);
    return s.SessionCount;
}

// Blocks the calling thread while it searches. On a connection other than a modem, 1 means just
// that the search was started, even if the wait ended with no session, so callers must still look
// at GetSessionCount. On a modem, 1 means at least one session is listed.
int32_t NetworkSession::LookForSessions()
{
    NetworkSession& s = Instance();
    {
        std::lock_guard<std::mutex> guard(s.m_lock);
        s.SessionCount = 0;
    }
    ZKRPlay* library = s.Library.load();
    if (!library || library->EnumerateSessions(0, &NetworkSession::OnSession, 0, &s) != ZKRPLAY_OK)
        return 0;
    if (!s.ModemService) {
        // The library answers a search on its own thread, where a blocking
        // enumeration would have listed the sessions before returning: give
        // the first answer a moment to arrive.
        const uint32_t start = platform::MonotonicMilliseconds();
        while (GetSessionCount() == 0 && platform::MonotonicMilliseconds() - start < kNetworkSearchWaitMs)
            platform::SleepMilliseconds(kNetworkRetryMs);
        return 1;
    }
    if (GetSessionCount() > 0)
        return 1;
    // A modem connection answers slowly: ask again until a session shows or
    // the time is up.
    const uint32_t start = platform::MonotonicMilliseconds();
    PumpMessages();
    while (GetSessionCount() == 0) {
        // The list needs no reset between rounds, because another round is asked for only while it
        // is still empty.
        if (library->EnumerateSessions(0, &NetworkSession::OnSession, 0, &s) != ZKRPLAY_OK)
            return 0;
        if (platform::MonotonicMilliseconds() - start >= kNetworkModemSearchMs)
            break;
        PumpMessages();
    }
    return GetSessionCount() > 0 ? 1 : 0;
}

int32_t NetworkSession::GetSession(int32_t index, NetworkSessionRef& out)
{
    NetworkSession& s = Instance();
    std::lock_guard<std::mutex> guard(s.m_lock);
    if (index < 0 || index >= s.SessionCount || !s.Sessions)
        return 0;
    out.Valid = 1;
    // The description is copied out under the lock, since the next answer may move the whole list
    // to another block. The caller's copy stays usable for JoinSession after a new search.
    std::memcpy(out.Description, s.Sessions.get() + size_t(index) * kSessionDescSize, kSessionDescSize);
    return 1;
}

// A set attempt replaces the library call in both CreateSession and JoinSession. An empty one
// brings the real calls back.
void NetworkSession::SetConnectAttemptForTest(ConnectAttempt attempt)
{
    Instance().m_connectAttempt = std::move(attempt);
}

// Repeats attempt until the library answers something other than "connecting" or the time runs
// out. The attempt can run many times, so it must be repeatable. The thread sleeps between tries,
// and a timeout returns ZKRPLAY_CONNECTING, which both callers treat as failure.
uint32_t NetworkSession::Connect(const std::function<uint32_t(uint32_t*)>& attempt, uint32_t* playerId,
                                 const char* what)
{
    NetworkSession& s = Instance();
    const uint32_t start = platform::MonotonicMilliseconds();
    for (;;) {
        const uint32_t result = s.m_connectAttempt ? s.m_connectAttempt(playerId) : attempt(playerId);
        if (result != ZKRPLAY_CONNECTING)
            return result;
        if (platform::MonotonicMilliseconds() - start >= kNetworkConnectGiveUpMs) {
            LogMessage("Network: %s a session gave no answer in %u s\n", what, kNetworkConnectGiveUpMs / 1000);
            return ZKRPLAY_CONNECTING;
        }
        platform::SleepMilliseconds(kNetworkRetryMs);
    }
}

// Creates a session and makes the new player the local one. Missing names become empty ones, but
// playerId is required. Can block for as long as Connect keeps trying.
int32_t NetworkSession::CreateSession(const char16_t* sessionName, const char16_t* playerName, uint32_t* playerId,
                                      int32_t maxPlayers)
{
    NetworkSession& s = Instance();
    ZKRPlay* library = s.Library.load();
    if (!library || !playerId)
        return 0;
    // Starts as zeros, so fields not written below go out as 0. The player limit is written to two
    // places, which must agree.
    uint8_t record[kSessionCreateRecordSize] = {};
    Put32(record + SessionCreateOffset::Size, uint32_t(kSessionCreateRecordSize));
    Put32(record + SessionCreateOffset::Version, ProgramVersion());
    Put32(record + SessionCreateOffset::MaxPlayers, uint32_t(maxPlayers));
    Put32(record + SessionCreateOffset::MaxPlayers2, uint32_t(maxPlayers));
    char16_t name[kZKRPlayNameChars];
    BoundName(playerName, name);
    const char16_t* session = sessionName ? sessionName : u"";
    const uint32_t result = Connect(
        [&](uint32_t* id) { return library->CreateSession(id, session, name, record, 4); }, playerId, "creating");
    if (result != ZKRPLAY_OK)
        return 0;
    // The returned id is kept as the local player's number. GetLocalPlayerState uses it as an
    // index into the player table, and GetLocalPlayerPosition compares it with the entries'
    // numbers.
    s.LocalNumber = int32_t(*playerId);
    return 1;
}

// Joins a session copied out by GetSession. Unlike CreateSession it insists on a player name, and
// its record leaves the player limits at 0.
int32_t NetworkSession::JoinSession(const NetworkSessionRef& session, const char16_t* playerName,
                                    uint32_t* playerId)
{
    NetworkSession& s = Instance();
    ZKRPlay* library = s.Library.load();
    if (!playerName || !library || !playerId || !session.Valid)
        return 0;
    uint8_t record[kSessionCreateRecordSize] = {};
    Put32(record + SessionCreateOffset::Size, uint32_t(kSessionCreateRecordSize));
    Put32(record + SessionCreateOffset::Version, ProgramVersion());
    char16_t name[kZKRPlayNameChars];
    BoundName(playerName, name);
    const uint32_t result = Connect(
        [&](uint32_t* id) { return library->JoinSession(session.Description, id, name, record); }, playerId,
        "joining");
    if (result != ZKRPLAY_OK)
        return 0;
    s.LocalNumber = int32_t(*playerId);
    return 1;
}

// ---- players --------------------------------------------------------------------

int32_t NetworkSession::GetPlayerCount(int32_t* count)
{
    ZKRPlay* library = GetLibrary();
    uint8_t description[kSessionDescSize] = {};
    uint32_t size = kSessionDescSize;
    if (!library || !count || library->GetSessionDesc(description, &size) != ZKRPLAY_OK)
        return 0;
    *count = int32_t(Get32(description + SessionDescOffset::PlayerCount));
    return 1;
}

// Asks the library directly. The answer lies in the result code, and the entry it fills is thrown
// away. Negative numbers are turned away before the cast would make them huge.
int32_t NetworkSession::IsPlayerPresent(int32_t number)
{
    ZKRPlay* library = GetLibrary();
    uint8_t entry[kPlayerInfoEntrySize];
    return library && number >= 0 && library->GetPlayerDesc(entry, uint32_t(number)) == ZKRPLAY_OK ? 1 : 0;
}

// Replaces the cached player table with the library's current one. It fills a local buffer first,
// so a failed call leaves the old table whole and the lock is not held during the library call.
int32_t NetworkSession::Refresh()
{
    NetworkSession& s = Instance();
    ZKRPlay* library = s.Library.load();
    uint8_t buffer[kPlayerInfoSize] = {};
    if (!library || !library->GetPlayerInfo(buffer))
        return 0;
    int32_t present = 0;
    // The low four bits of the state tell whether a slot is taken, the high four are a separate
    // value: 0x80 does not count as present, 0x81 does.
    for (int n = 0; n < kZKRPlayMaxPlayers; ++n)
        present += (buffer[n * kPlayerInfoEntrySize + PlayerInfoOffset::State] & 0x0F) ? 1 : 0;
    std::lock_guard<std::mutex> guard(s.m_lock);
    s.PresentCount = present;
    std::memcpy(s.PlayerInfo, buffer, kPlayerInfoSize);
    return 1;
}

int32_t NetworkSession::RefreshPlayers() { return Refresh(); }

// Seals the session in the library. The log line is written only when that succeeds.
int32_t NetworkSession::CloseToNewPlayers()
{
    ZKRPlay* library = GetLibrary();
    if (!library || library->SealSession() != ZKRPLAY_OK)
        return 0;
    LogMessage("Network: the game has started; the session takes no new players\n");
    return 1;
}

// Gives the caller a consistent copy of the table as of the last successful Refresh. The buffer
// must hold kPlayerInfoSize bytes.
void NetworkSession::CopyPlayerInfo(uint8_t out[kPlayerInfoSize])
{
    NetworkSession& s = Instance();
    std::lock_guard<std::mutex> guard(s.m_lock);
    std::memcpy(out, s.PlayerInfo, kPlayerInfoSize);
}

// Converts the occupied table entries into lobby records packed from the front: players in slots
// 0, 2 and 5 land at out[0], out[1] and out[2]. Either pointer may be null, so passing no array
// merely counts. Otherwise out needs room for kZKRPlayMaxPlayers records.
int32_t NetworkSession::GetPlayerList(LobbyPlayerRecord out[kZKRPlayMaxPlayers], int32_t* count)
{
    // Without a session there is no list (an old one is not offered).
    if (!Refresh())
        return 0;
    uint8_t info[kPlayerInfoSize];
    CopyPlayerInfo(info);
    int32_t filled = 0;
    for (int n = 0; n < kZKRPlayMaxPlayers; ++n) {
        const uint8_t* entry = info + n * kPlayerInfoEntrySize;
        if (!(entry[PlayerInfoOffset::State] & 0x0F))
            continue;
        LobbyPlayerRecord record;
        uint8_t* bytes = record.Bytes;
        Put32(bytes + LobbyPlayerOffset::InUse, 1);
        // The entry's name is 16 characters and need not be zero-ended; the
        // record's field ends with a zero in any case.
        for (int i = 0; i < kZKRPlayNameChars && i < int(kLobbyPlayerNameChars) - 1; ++i) {
            const char16_t c = Get16(entry + PlayerInfoOffset::Name + 2 * i);
            if (!c)
                break;
            bytes[LobbyPlayerOffset::Name + 2 * i] = uint8_t(c);
            bytes[LobbyPlayerOffset::Name + 2 * i + 1] = uint8_t(c >> 8);
        }
        Put32(bytes + LobbyPlayerOffset::Id, Get32(entry + PlayerInfoOffset::Id));
        bytes[LobbyPlayerOffset::Number] = entry[PlayerInfoOffset::Number];
        // A state of 0x81 puts 8 here. The low bits were used up by the presence test above.
        Put32(bytes + LobbyPlayerOffset::HostNibble, uint32_t(entry[PlayerInfoOffset::State] >> 4));
        if (out)
            out[filled] = record;
        ++filled;
    }
    if (count)
        *count = filled;
    return 1;
}

// Returns the upper four bits of the local player's state, or 0 when the local number lies outside
// the table.
int32_t NetworkSession::GetLocalPlayerState()
{
    NetworkSession& s = Instance();
    Refresh();   // on failure the old entries answer
    const int32_t local = s.LocalNumber.load();
    if (local < 0 || local >= kZKRPlayMaxPlayers)
        return 0;
    std::lock_guard<std::mutex> guard(s.m_lock);
    return s.PlayerInfo[local * kPlayerInfoEntrySize + PlayerInfoOffset::State] >> 4;
}

// Searches the cached table without refreshing it, so a player who joined after the last Refresh
// is not found. Returns -1 when no entry has the id.
int32_t NetworkSession::GetPlayerNumberById(uint32_t id)
{
    NetworkSession& s = Instance();
    std::lock_guard<std::mutex> guard(s.m_lock);
    for (int n = 0; n < kZKRPlayMaxPlayers; ++n) {
        const uint8_t* entry = s.PlayerInfo + n * kPlayerInfoEntrySize;
        if (Get32(entry + PlayerInfoOffset::Id) == id)
            return entry[PlayerInfoOffset::Number];
    }
    return -1;
}

// The local player's place among the occupied entries, not its number: with numbers 0, 2 and 5
// present and 5 local, the result is 2. A result of 0 can also mean that the local player was not
// found.
int32_t NetworkSession::GetLocalPlayerPosition()
{
    NetworkSession& s = Instance();
    Refresh();
    const int32_t local = s.LocalNumber.load();
    std::lock_guard<std::mutex> guard(s.m_lock);
    int32_t position = 0;
    for (int n = 0; n < kZKRPlayMaxPlayers; ++n) {
        const uint8_t* entry = s.PlayerInfo + n * kPlayerInfoEntrySize;
        if (!(entry[PlayerInfoOffset::State] & 0x0F))
            continue;
        if (entry[PlayerInfoOffset::Number] == local)
            return position;
        ++position;
    }
    return 0;
}

// ---- sends ----------------------------------------------------------------------

int32_t NetworkSession::SendWithFlags(const void* bytes, uint32_t length, uint32_t destination, uint32_t flags)
{
    ZKRPlay* library = GetLibrary();
    if (!library)
        return 0;
    uint32_t out = 0;
    const uint32_t result = library->SendData(destination, bytes, length, flags, &out);
    // A destination the library does not know counts as sent, so a send to a player who is no
    // longer there is not reported as a failure.
    return result == ZKRPLAY_OK || result == ZKRPLAY_INVALIDPLAYER ? 1 : 0;
}

int32_t NetworkSession::SendData(const void* bytes, uint32_t length, uint32_t destination)
{
    return SendWithFlags(bytes, length, destination, 0);
}

int32_t NetworkSession::SendGuaranteedData(const void* bytes, uint32_t length, uint32_t destination)
{
    return SendWithFlags(bytes, length, destination, ZKRPLAY_SEND_GUARANTEED);
}

int32_t NetworkSession::SendChat(const char16_t* text, uint32_t destination)
{
    ZKRPlay* library = GetLibrary();
    if (!library || !text)
        return 0;
    uint32_t out = 0;
    const uint32_t result = library->SendChat(destination, text, 0, &out);
    // The same rule as in SendWithFlags: an unknown destination is no failure.
    return result == ZKRPLAY_OK || result == ZKRPLAY_INVALIDPLAYER ? 1 : 0;
}

// Returns constant text that the caller must not free. Only an exact code matches, so 0 and
// combined codes give the fallback.
const char* NetworkSession::ResultText(uint32_t code)
{
    for (const ResultName& name : kResultNames)
        if (name.code == code)
            return name.text;
    return "Unknown Error!";
}

// ---- handler slots and event routing ----------------------------------------------

int32_t NetworkSession::SetSlot(Slot& slot, AnyHandler function, void* context)
{
    if (t_inHandler) {
        LogMessage("Network: a handler slot cannot be written from inside a handler\n");
        return 0;
    }
    NetworkSession& s = Instance();
    std::unique_lock<std::mutex> guard(s.m_lock);
    // The old function's context may be freed once this returns.
    s.m_slotIdle.wait(guard, [&slot] { return slot.Running == 0; });
    slot.Function = function;
    slot.Context = context;
    return 1;
}

// The handler is stored under a common function type. OnLibraryEvent has to cast it back to
// exactly this type before the call, so slot and event number must stay matched there.
int32_t NetworkSession::SetChatHandler(NetworkChatHandler handler, void* context)
{
    return SetSlot(Instance().ChatHandler, reinterpret_cast<AnyHandler>(handler), context);
}

int32_t NetworkSession::SetDataHandler(NetworkDataHandler handler, void* context)
{
    return SetSlot(Instance().DataHandler, reinterpret_cast<AnyHandler>(handler), context);
}

int32_t NetworkSession::SetGuaranteedHandler(NetworkGuaranteedHandler handler, void* context)
{
    return SetSlot(Instance().GuaranteedHandler, reinterpret_cast<AnyHandler>(handler), context);
}

int32_t NetworkSession::SetSystemHandler(NetworkSystemHandler handler, void* context)
{
    return SetSlot(Instance().SystemHandler, reinterpret_cast<AnyHandler>(handler), context);
}

int32_t NetworkSession::ClearHandlers()
{
    // The single & is deliberate in effect: all four slots are written even if one call returns 0,
    // where && would stop at the first. The result is 1 only if all succeeded.
    return SetChatHandler(nullptr, nullptr) & SetDataHandler(nullptr, nullptr) &
           SetGuaranteedHandler(nullptr, nullptr) & SetSystemHandler(nullptr, nullptr);
}

// The library's single entry point for events. It picks the slot by event number, takes function
// and context under the lock, and runs the handler without it, so a handler may call methods that
// lock, such as GetPlayerNumberById.
void NetworkSession::OnLibraryEvent(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context)
{
    NetworkSession& s = context ? *static_cast<NetworkSession*>(context) : Instance();
    // Counts every event, including those with an unknown number or without a handler.
    s.CallbackCount.fetch_add(1, std::memory_order_relaxed);
    Slot* slot = nullptr;
    switch (event) {
    case 1:
    case 2:
    case 3:
    case 10:
    case 12: slot = &s.SystemHandler; break;
    case 4: slot = &s.DataHandler; break;
    case 5: slot = &s.GuaranteedHandler; break;
    case 6: slot = &s.ChatHandler; break;
    default: return;
    }
    AnyHandler function;
    void* handlerContext;
    {
        std::lock_guard<std::mutex> guard(s.m_lock);
        function = slot->Function;
        handlerContext = slot->Context;
        if (!function)
            return;
        // Raised under the same lock that read the function. A SetSlot call therefore either comes
        // first and its new function is used, or sees the count and waits.
        ++slot->Running;
    }
    // A per-thread counter, so only writes from this thread are refused. Writes from other threads
    // wait in SetSlot.
    ++t_inHandler;
    switch (event) {
    case 4:
        reinterpret_cast<NetworkDataHandler>(function)(reinterpret_cast<const uint8_t*>(a2), uint32_t(a3),
                                                       uint32_t(a1), handlerContext);
        break;
    case 5:
        reinterpret_cast<NetworkGuaranteedHandler>(function)(reinterpret_cast<const ZKRPlayGuaranteedResult*>(a2),
                                                             uint32_t(a3), uint32_t(a1), handlerContext);
        break;
    case 6:
        reinterpret_cast<NetworkChatHandler>(function)(uint32_t(a1), reinterpret_cast<const char16_t*>(a2),
                                                       handlerContext);
        break;
    default:
        // Reached only by the system events, since the first switch has already returned for
        // unknown numbers. The handler gets the raw arguments and the event number to tell them
        // apart.
        reinterpret_cast<NetworkSystemHandler>(function)(a1, a2, a3, event, handlerContext);
        break;
    }
    --t_inHandler;
    {
        std::lock_guard<std::mutex> guard(s.m_lock);
        --slot->Running;
    }
    // All slots share one condition variable, so every waiter is woken and checks its own slot's
    // count. Waking just one could reach a thread waiting on a different slot.
    s.m_slotIdle.notify_all();
}
