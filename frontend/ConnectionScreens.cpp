/*
 * Runs the multiplayer connection screens, from the choice of a network service to the opened
 * lobby. Nearly all state sits in g_connection: ConnectToService stores there which kind of
 * address the service takes, the button callbacks only leave pending flags, and
 * UpdateConnectionScreen acts on them once a frame. Each search tick merges the found sessions,
 * asks the network for more and formats the held ones as '#'-separated rows, which the list
 * callbacks count, select and draw. Row n belongs to held session n, and JoinSession relies on
 * that order. HostSession and JoinSession settle the names, create or join the session and then
 * begin the lobby.
 */
#include "frontend/ConnectionScreens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/AddressBook.h"
#include "frontend/Availability.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/FrontEndNetwork.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/LevelNameChecksums.h"
#include "frontend/LevelSelection.h"
#include "frontend/Lobby.h"
#include "frontend/SetupText.h"
#include "game/gui/Gadget.h"
#include "game/gui/ListBox.h"
#include "game/gui/Sliders.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/NetworkSession.h"
#include "library/ByteStream.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/SettingsKeys.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"
#include "library/gfx/SystemServices.h"

namespace {

// Sessions holds the raw descriptions; Rows and Joinable are made from it by index. They are
// rebuilt only after a successful enumeration, so Rows can be shorter than Sessions for a while,
// and code that reads a row must test against Rows.
ConnectionScreenState g_connection;
// An empty hook means the real network or address book is used.
ConnectionHooks g_hooks;
// A session can be joined only when its third user word equals this value.
uint32_t g_programChecksum = 0;
SessionLevelNameResolver g_levelNames;

// Windows and gadget keys.
constexpr int32_t kServiceWindow = 3, kPlainWindow = 10, kAddressWindow = 11, kServerWindow = 39;
constexpr int32_t kPlainPlayerField = 204, kPlainGameField = 230;
constexpr int32_t kAddressPlayerField = 221, kAddressGameField = 227, kPortField = 530;
constexpr int32_t kServerPlayerField = 584;
constexpr int32_t kAddressSearchButton = 223, kServerSearchButton = 578;
constexpr int32_t kJoinButtons[3][2] = {{kPlainWindow, 207}, {kAddressWindow, 224}, {kServerWindow, 577}};
// The search buttons' label numbers: 1 text 216 (search), 2 text 2056.
constexpr int32_t kSearchLabel = 1, kStopLabel = 2;

// Status texts.
constexpr uint32_t kHostingText = 27, kDefaultNameText = 83, kTryingText = 204, kVersionUnknownText = 3020;
constexpr uint32_t kSearchConnectingText = 2070, kUnknownHostText = 2083, kSearchStoppedText = 2062;
constexpr uint32_t kServerSearchText = 1551, kServerNotFoundText = 2067, kBookLastText = 1556;
constexpr uint32_t kFoundText = 1552, kNoneFoundText = 1557, kSearchFailedText = 1554, kGameNameSuffixText = 1563;

// The session rows: up to 8 from the first visible row; the columns'
// pixel edges from the list's left edge.
constexpr int32_t kSessionRowsShown = 8;
constexpr int32_t kPlayersLeft = 133, kPlayersRight = 201, kLevelLeft = 202, kLevelRight = 326;
constexpr int32_t kVersionRight = 365;
constexpr int kSessionFont = 2;
constexpr uint32_t kUnjoinableGrey = 0xBFBFBF;
// The lobby title's font.
constexpr int kLobbyTitleFont = 9;

// A callback without an owner works on the global front end.
CFrontEndComponent& Owner(void* owner)
{
    return owner ? *static_cast<CFrontEndComponent*>(owner) : GetFrontEndComponent();
}

// Searches one window only and gives null when the window or the key is not there, so each caller
// tests the result.
CButton* Gadget(CFrontEndComponent& frontEnd, int32_t window, int32_t key)
{
    CWindow* found = frontEnd.Gui.FindWindow(window);
    for (CButton* gadget = found ? found->FirstGadget : nullptr; gadget; gadget = gadget->Next) {
        if (gadget->KeyId == key)
            return gadget;
    }
    return nullptr;
}

// The type is tested before the cast, so a gadget of another kind with the same key counts as
// missing.
CTextInput* InputOf(CFrontEndComponent& frontEnd, int32_t window, int32_t key)
{
    CButton* gadget = Gadget(frontEnd, window, key);
    return gadget && gadget->Type == kGadgetTextInput ? static_cast<CTextInput*>(gadget) : nullptr;
}

std::string NarrowText(uint32_t id)
{
    const char* text = GetText(id);
    return text ? text : "";
}

// A missing text becomes an empty string. The second converter runs only when the first reports
// failure.
std::u16string WideText(uint32_t id)
{
    const char* text = GetText(id);
    if (!text)
        return {};
    char16_t wide[256] = {};
    if (!TextToWide(text, wide, 256))
        NarrowToWide(text, wide, 256);
    return wide;
}

// Only a result of exactly 1 counts as success here; otherwise the plain conversion fills the
// buffer.
std::string Narrow(const std::u16string& text)
{
    char narrow[256] = {};
    if (TextToNarrow(text.c_str(), narrow, sizeof narrow) != 1)
        WideToNarrow(text.c_str(), narrow, int(sizeof narrow));
    return narrow;
}

// The step through uint8_t keeps bytes above 127 from being sign-extended: 0xE9 becomes 0x00E9,
// not 0xFFE9.
void AppendNarrow(std::u16string& out, const char* text)
{
    for (; *text; ++text)
        out.push_back(char16_t(uint8_t(*text)));
}

void SetStatus(uint32_t textId, int32_t animated)
{
    g_connection.Status = NarrowText(textId);
    g_connection.StatusAnimated = animated;
}

// Makes the shown line from Status. An animated status gets the same number of dots on both sides,
// 0 to 4 and then 0 again, one more at each rebuild. For a service without an address the status
// is replaced every time, so a text set elsewhere does not last there.
void RebuildStatusLine(int32_t kind)
{
    if (kind == kAddressKindNone) {
        g_connection.Status = NarrowText(kServerSearchText);
        g_connection.StatusAnimated = 1;
    }
    if (!g_connection.StatusAnimated) {
        g_connection.StatusLine = g_connection.Status;
        return;
    }
    const std::string dots(size_t(g_connection.Dots), '.');
    g_connection.StatusLine = dots + g_connection.Status + dots;
    g_connection.Dots = (g_connection.Dots + 1) % 5;
}

// Flag 1 asks for sessions and 0 ends the search. Without a loaded library the result is an error,
// which BuildSessionList treats as a failed search.
uint32_t Enumerate(int32_t flag)
{
    if (g_hooks.EnumerateSessions)
        return g_hooks.EnumerateSessions(flag);
    if (!NetworkSession::GetLibrary())
        return ZKRPLAY_ERROR;
    return NetworkSession::EnumerateSessions(flag);
}

int32_t TryBookEntry(int32_t index)
{
    return g_hooks.TryBookEntry ? g_hooks.TryBookEntry(index) : ConnectToAddressBookEntry(index);
}

// Sets the buttons of both search windows alike and keeps a copy of the state, which
// ToggleSessionSearch falls back on when neither gadget exists. Param1 carries the state and Arg3
// the label number.
void SetSearchButtons(CFrontEndComponent& frontEnd, int32_t state, int32_t label)
{
    g_connection.SearchButton = state;
    const int32_t buttons[2][2] = {{kAddressWindow, kAddressSearchButton}, {kServerWindow, kServerSearchButton}};
    for (const auto& button : buttons) {
        if (CButton* gadget = Gadget(frontEnd, button[0], button[1])) {
            gadget->Param1 = state;
            gadget->Arg3 = label;
        }
    }
}

// The sessions found so far stay held and listed, so they can still be picked after the search has
// ended.
void StopSearch()
{
    g_connection.Searching = 0;
    Enumerate(0);
}

// The first slot alone decides how the screens behave; the later ones only describe further
// fields.
int32_t ServiceKind()
{
    return g_connection.AddressKinds[0];
}

// The buttons follow the number of held sessions, whether joinable or not; which row may be
// selected is decided in SessionListPress.
void EnableJoinButtons(CFrontEndComponent& frontEnd)
{
    const int32_t enabled = g_connection.Sessions.empty() ? 0 : 1;
    for (const auto& button : kJoinButtons) {
        if (CButton* gadget = Gadget(frontEnd, button[0], button[1]))
            gadget->Enabled = enabled;
    }
}

void SetInputText(CFrontEndComponent& frontEnd, int32_t window, int32_t key, const char16_t* text)
{
    if (CTextInput* input = InputOf(frontEnd, window, key))
        input->SetText(text);
}

// Null counts as length 0.
size_t WideLength(const char16_t* text)
{
    size_t length = 0;
    while (text && text[length])
        ++length;
    return length;
}

} // namespace

ConnectionScreenState& GetConnectionScreenState()
{
    return g_connection;
}

void SetConnectionHooksForTest(ConnectionHooks hooks)
{
    g_hooks = std::move(hooks);
}

// The major number fills the high 16 bits: major 1, minor 5 gives 65541. SessionRowText compares
// this word with the first word of a session's description and splits that one the same way.
uint32_t ProgramVersionWord()
{
    return kProgramVersionMajor * 65536u + kProgramVersionMinor;
}

void SetProgramFileChecksum(uint32_t checksum)
{
    g_programChecksum = checksum;
}

uint32_t GetProgramFileChecksum()
{
    return g_programChecksum;
}

void SetSessionLevelNameResolver(SessionLevelNameResolver resolver)
{
    g_levelNames = std::move(resolver);
}

// Builds "name#players / maximum#level#version#". The separators are what DrawSessionList splits
// at, so no column may contain a '#' of its own. The closing one ends the fourth column.
std::u16string SessionRowText(const SessionDescBytes& desc, bool& joinable)
{
    ByteReader reader(desc.data(), desc.size());
    const uint32_t version = reader.U32();
    reader.Seek(SessionDescOffset::PlayerCount);
    const uint32_t current = reader.U32();
    reader.Seek(SessionDescOffset::UserWords);
    const uint32_t w1 = reader.U32();
    const uint32_t w2 = reader.U32();
    const uint32_t w3 = reader.U32();

    std::u16string row;
    reader.Seek(SessionDescOffset::Name);
    for (int i = 0; i < kZKRPlaySessionNameChars - 1; ++i) {
        const char16_t c = char16_t(reader.U16());
        if (!c)
            break;
        row.push_back(c);
    }
    // The name's own '#' would split the row: shown as a space.
    std::replace(row.begin(), row.end(), u'#', u' ');

    // The first user word is packed: bits 0-6 are added to the player count, bits 8-15 are the
    // length of the level name, and the high half is the maximum. With w1 = 0x00040A01 and 2
    // current players the row shows "3 / 4" and the name length is 10. A high half of 0 is shown
    // as 4.
    const uint32_t players = (w1 & 0x7F) + current;
    const uint32_t maximum = w1 > 0xFFFF ? w1 >> 16 : 4;
    char field[64];
    std::snprintf(field, sizeof field, "#%lu / %lu#", static_cast<unsigned long>(players),
                  static_cast<unsigned long>(maximum));
    AppendNarrow(row, field);

    // The session carries no level name, only a 16-bit value and the name's length, from which the
    // resolver finds the name. Without a resolver the unknown-level name is used.
    char16_t level[64] = {};
    const size_t nameLength = (w1 >> 8) & 0xFF;
    if (g_levelNames)
        g_levelNames(uint16_t(w2 & 0xFFFF), nameLength, level, std::size(level));
    else
        CopyUnknownLevelName(level, std::size(level));
    // Ends the text whatever the resolver wrote, since the loop below runs up to the zero.
    level[std::size(level) - 1] = 0;
    for (const char16_t* c = level; *c; ++c)
        row.push_back(*c == u'#' ? u' ' : *c);

    // A version whose major half is 0 is shown as the unknown-version text; 0x00010005 is shown as
    // "1.5".
    if (version > 0xFFFF) {
        std::snprintf(field, sizeof field, "#%lu.%lu", static_cast<unsigned long>(version >> 16),
                      static_cast<unsigned long>(version & 0xFFFF));
        AppendNarrow(row, field);
    } else {
        row.push_back(u'#');
        row += WideText(kVersionUnknownText);
    }
    row.push_back(u'#');

    // Tests the raw high half and not the displayed maximum, so a session that gives no maximum
    // shows 4 but cannot be joined. The last test asks for a maximum of at least 2. Version and
    // checksum must match exactly.
    joinable = players < (w1 >> 16) && version == ProgramVersionWord() && w3 == g_programChecksum && w1 > 0x1FFFF;
    return row;
}

// Sessions are told apart by their 16 instance bytes. A known one is overwritten in place, so its
// index, and with it the selected row, stays valid. False means only that a new session found no
// room.
bool HoldSession(const SessionDescBytes& desc)
{
    for (SessionDescBytes& held : g_connection.Sessions) {
        if (std::memcmp(held.data() + SessionDescOffset::Instance, desc.data() + SessionDescOffset::Instance, 16) ==
            0) {
            held = desc;
            return true;
        }
    }
    if (int32_t(g_connection.Sessions.size()) >= kMaxHeldSessions)
        return false;
    g_connection.Sessions.push_back(desc);
    return true;
}

// Only adds or replaces; held sessions leave the list when a new search starts or the list is
// reset. The first session that finds no room ends the merge.
void MergeFoundSessions()
{
    const int32_t count = NetworkSession::GetSessionCount();
    for (int32_t i = 0; i < count; ++i) {
        NetworkSessionRef found;
        if (!NetworkSession::GetSession(i, found) || !found.Valid)
            continue;
        SessionDescBytes desc;
        std::memcpy(desc.data(), found.Description, desc.size());
        if (!HoldSession(desc))
            break;
    }
}

// Rebuilds both lists completely and in the order of Sessions, which keeps the three lists in
// step.
void BuildSessionRows()
{
    g_connection.Rows.clear();
    g_connection.Joinable.clear();
    g_connection.Rows.reserve(g_connection.Sessions.size());
    g_connection.Joinable.reserve(g_connection.Sessions.size());
    for (const SessionDescBytes& desc : g_connection.Sessions) {
        bool joinable = false;
        g_connection.Rows.push_back(SessionRowText(desc, joinable));
        g_connection.Joinable.push_back(joinable ? 1 : 0);
    }
}

// Takes over what earlier enumerations found and then starts the next, so a session usually
// appears a tick after its answer. Returns 1 only when the rows were rebuilt; after any other
// result the old rows stay.
int32_t BuildSessionList(CFrontEndComponent& frontEnd)
{
    MergeFoundSessions();
    EnableJoinButtons(frontEnd);
    const uint32_t result = Enumerate(1);
    switch (result) {
    case ZKRPLAY_CONNECTING:
        SetStatus(kSearchConnectingText, 0);
        return 0;
    case ZKRPLAY_UNKNOWNHOSTNAME:
        SetStatus(kUnknownHostText, 0);
        return 0;
    case ZKRPLAY_OK:
        BuildSessionRows();
        return 1;
    default:
        return 0;
    }
}

// Capitalises the first letter and each letter after a space and lowers the others: "JOHN mcKAY"
// becomes "John Mckay". Only A-Z and a-z change; accented letters stay as typed.
std::u16string TitleCase(const std::u16string& text)
{
    std::u16string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        const char16_t c = out[i];
        const bool upper = i == 0 || out[i - 1] == u' ';
        if (upper && c >= u'a' && c <= u'z')
            out[i] = char16_t(c - u'a' + u'A');
        else if (!upper && c >= u'A' && c <= u'Z')
            out[i] = char16_t(c - u'A' + u'a');
    }
    return out;
}

// Reads the name fields into the shared state. An empty or missing field takes the default name
// text. A gameKey of 0 means the window has no game name, and GameName is then left alone. Returns
// 0 when a needed name is still empty.
int32_t TitleCaseNames(CFrontEndComponent& frontEnd, int32_t window, int32_t playerKey, int32_t gameKey)
{
    auto read = [&](int32_t key, std::u16string& out) {
        CTextInput* input = InputOf(frontEnd, window, key);
        const char16_t* text = input ? input->GetText() : nullptr;
        out = text && text[0] ? std::u16string(text) : WideText(kDefaultNameText);
        out = TitleCase(out);
    };
    read(playerKey, g_connection.PlayerName);
    if (gameKey)
        read(gameKey, g_connection.GameName);
    return !g_connection.PlayerName.empty() && (!gameKey || !g_connection.GameName.empty()) ? 1 : 0;
}

void SetDefaultNames(CFrontEndComponent& frontEnd, int32_t window)
{
    const CPlayerSettings& player = GetSettings().Player;
    std::u16string name = player.GetMultiplayerName();
    std::u16string game = player.GetMultiplayerGameName();
    // Names may have at most 9 characters. An unusable game name is made from the player name and
    // a suffix: 4 + 5 characters just fit, 4 + 6 give no name. This must come before an overlong
    // player name is cleared below, because it uses the full name.
    if (game.empty() || game.size() > 9) {
        const std::u16string made = name + WideText(kGameNameSuffixText);
        game = made.size() <= 9 ? made : std::u16string();
    }
    if (name.size() > 9)
        name.clear();
    int32_t playerKey = 0, gameKey = 0;
    switch (window) {
    case kPlainWindow: playerKey = kPlainPlayerField; gameKey = kPlainGameField; break;
    case kAddressWindow:
        playerKey = kAddressPlayerField;
        gameKey = kAddressGameField;
        SetInputText(frontEnd, window, kPortField, u"7575");
        break;
    case kServerWindow: playerKey = kServerPlayerField; break;
    default: return;
    }
    // An empty name leaves the field's present text as it is.
    if (!name.empty())
        SetInputText(frontEnd, window, playerKey, name.c_str());
    if (gameKey && !game.empty())
        SetInputText(frontEnd, window, gameKey, game.c_str());
}

void BuildServiceList(CFrontEndComponent&)
{
    g_connection.Services.clear();
    NetworkSession& session = NetworkSession::Instance();
    for (int32_t i = 0; i < session.ServiceCount && i < kNetworkMaxServices; ++i) {
        // A service without a name still gets a row, because ConnectToService passes the row
        // number on as the service number. The server entry therefore has to come last.
        const ZKRPlayServiceDesc* service = session.Services[i];
        g_connection.Services.emplace_back(service && service->name ? service->name : u"");
    }
    g_connection.Services.push_back(WideText(kServerServiceText));
}

// Turns the service's address types into the list of address kinds, closed by an end mark, and
// fills the default names of the matching window.
void SetUpAddressFields(CFrontEndComponent& frontEnd, const ZKRPlayServiceDesc& service)
{
    int32_t count = 0;
    bool addressFields = false;
    // One type can take two slots and the end mark needs one more. The loop body is entered with
    // at most kAddressKindSlots - 3 slots filled, so the mark lands at kAddressKindSlots - 1 at
    // the latest.
    for (int32_t i = 0; i < service.addressTypeCount && service.addressTypes && count < kAddressKindSlots - 2; ++i) {
        const ZKRGuid& type = service.addressTypes[i];
        if (std::memcmp(&type, &DPAID_INet, sizeof type) == 0 || std::memcmp(&type, &DPAID_INetW, sizeof type) == 0) {
            g_connection.AddressKinds[count++] = kAddressKindText;
            addressFields = true;
        } else if (std::memcmp(&type, &MPAID_INet, sizeof type) == 0) {
            g_connection.AddressKinds[count++] = kAddressKindText;
            g_connection.AddressKinds[count++] = kAddressKindPort;
            addressFields = true;
        }
    }
    if (count == 0)
        g_connection.AddressKinds[count++] = kAddressKindNone;
    g_connection.AddressKinds[count] = kAddressKindEnd;
    SetDefaultNames(frontEnd, addressFields ? kAddressWindow : kPlainWindow);
}

// Sets up the preferred service with an empty join address and the given port. A PreferredService
// of 255 means there is none, and the result is then 0.
int32_t ConnectPresetService(uint16_t port)
{
    NetworkServiceRef service;
    const uint8_t preferred = NetworkSession::Instance().PreferredService;
    if (!NetworkSession::GetLibrary() || preferred == 255 || !NetworkSession::GetService(preferred, service))
        return 0;
    CNetworkSettings& network = GetSettings().Network;
    std::memset(network.JoinAddress, 0, sizeof network.JoinAddress);
    network.JoinPort = port;
    return NetworkSession::SetupService(service) ? 1 : 0;
}

// SelectedRow is a row of the service list here. A row outside the list does nothing and returns
// 1; 0 is returned only when a service could not be found or set up, and the window is then not
// switched.
int32_t ConnectToService(CFrontEndComponent& frontEnd)
{
    const int32_t row = frontEnd.SelectedRow;
    if (row < 0 || row >= int32_t(g_connection.Services.size()))
        return 1;
    CNetworkSettings& network = GetSettings().Network;
    network.QueryLocalAddress();
    // The server entry is recognised by its text, not by its row. It has no service of its own and
    // uses the preferred one, with the server's name as the join address.
    if (g_connection.Services[size_t(row)] == WideText(kServerServiceText)) {
        g_connection.AddressKinds[0] = kAddressKindServer;
        g_connection.AddressKinds[1] = kAddressKindEnd;
        std::snprintf(network.JoinAddress, sizeof network.JoinAddress, "%s", network.ServerName);
        network.JoinPort = kDefaultJoinPort;
        NetworkServiceRef service;
        const uint8_t preferred = NetworkSession::Instance().PreferredService;
        if (!NetworkSession::GetLibrary() || preferred == 255 || !NetworkSession::GetService(preferred, service) ||
            !NetworkSession::SetupService(service))
            return 0;
        SwitchFrontEndWindow(frontEnd, kServerWindow, kServiceWindow);
        SetDefaultNames(frontEnd, kServerWindow);
        frontEnd.SelectedRow = -1;
        return 1;
    }
    NetworkServiceRef service;
    if (!NetworkSession::GetService(row, service) || !service.Description)
        return 0;
    // Fills AddressKinds, so it must run before ServiceKind reads the first slot.
    SetUpAddressFields(frontEnd, *service.Description);
    const int32_t kind = ServiceKind();
    if (kind == kAddressKindNone || kind == kAddressKindText) {
        std::memset(network.JoinAddress, 0, sizeof network.JoinAddress);
        if (!NetworkSession::SetupService(service))
            return 0;
    }
    SwitchFrontEndWindow(frontEnd, kind == kAddressKindNone ? kPlainWindow : kAddressWindow, kServiceWindow);
    SetDefaultNames(frontEnd, kind == kAddressKindNone ? kPlainWindow : kAddressWindow);
    // The service's row is no session's.
    frontEnd.SelectedRow = -1;
    return 1;
}

// Flips the buttons and leaves the work to the next UpdateConnectionScreen through a pending flag.
// With flipOnly set no flag is raised; the update uses this when a search has run out and
// StopSearch has already been called.
void ToggleSessionSearch(CFrontEndComponent& frontEnd, int32_t flipOnly)
{
    int32_t state = g_connection.SearchButton;
    if (CButton* button = Gadget(frontEnd, kAddressWindow, kAddressSearchButton))
        state = button->Param1;
    else if (CButton* other = Gadget(frontEnd, kServerWindow, kServerSearchButton))
        state = other->Param1;
    if (state) {
        SetSearchButtons(frontEnd, 0, kSearchLabel);
        if (!flipOnly)
            g_connection.StartPending = 1;
    } else {
        SetSearchButtons(frontEnd, 1, kStopLabel);
        if (!flipOnly)
            g_connection.StopPending = 1;
    }
}

// Called every frame, but does its work in ticks of kConnectionTickMs. Pending requests are
// handled before the time test, so they do not wait for a tick. A stop comes before a start, so
// when both are pending the search ends up running.
void UpdateConnectionScreen(CFrontEndComponent& frontEnd)
{
    ConnectionScreenState& s = g_connection;
    const int32_t kind = ServiceKind();
    const uint32_t now = GetTimerMilliseconds();
    if (kind == kAddressKindText || kind == kAddressKindServer) {
        if (s.StopPending) {
            s.StopPending = 0;
            SetStatus(kSearchStoppedText, 0);
            StopSearch();
        }
        if (s.StartPending) {
            s.StartPending = 0;
            s.Searching = 1;
            s.Sessions.clear();
            s.Rows.clear();
            s.Joinable.clear();
            s.ServerTicks = 0;
            s.BookIndex = 0;
            // The full count makes the first address book entry be tried on the first tick instead
            // of after a whole interval. Together with NextTick = now, that tick runs in this same
            // call.
            s.BookTicks = kBookTryTicks;
            s.RebuildCountdown = 0;
            s.NextTick = now;
            s.TickStarted = 1;
        }
    }
    if (!s.TickStarted) {
        s.TickStarted = 1;
        s.NextTick = now + kConnectionFirstTickMs;
    }
    // The signed difference also holds when the 32-bit timer wraps: with now at 0xFFFFFFF0 and
    // NextTick at 0x10 it is -32, so the tick still waits.
    if (int32_t(now - s.NextTick) < 0)
        return;
    // Counted from now and not from the missed time, so a long pause is not followed by a burst of
    // ticks.
    s.NextTick = now + kConnectionTickMs;

    if (kind == kAddressKindServer && s.Searching) {
        // The search lasts kServerSearchTicks + 1 ticks, as the count starts at 0 and the limit is
        // included; the tick after that ends it.
        if (s.ServerTicks <= kServerSearchTicks) {
            SetStatus(kServerSearchText, 1);
            ++s.ServerTicks;
        } else {
            StopSearch();
            ToggleSessionSearch(frontEnd, 1);
            SetStatus(kServerNotFoundText, 0);
        }
    }
    if (kind == kAddressKindText && s.Searching) {
        // One address book entry is tried every kBookTryTicks ticks, which gives its host time to
        // answer before the next.
        if (s.BookTicks >= kBookTryTicks) {
            s.BookTicks = 0;
            if (s.BookIndex <= kAddressBookServerEntry) {
                int32_t tried = s.BookIndex;
                int32_t result = TryBookEntry(s.BookIndex++);
                // Unused entries are skipped within the same tick and cost no waiting time.
                // BookIndex already points past the entry just tried, so tried keeps the number
                // for the status text.
                while (result == kAddressBookEntryUnused && s.BookIndex <= kAddressBookServerEntry) {
                    tried = s.BookIndex;
                    result = TryBookEntry(s.BookIndex++);
                }
                // False once the last entry, the server's, has been reached: BookIndex is then
                // kAddressBookServerEntry + 1. The next interval finds it past the end and
                // finishes the search.
                if (s.BookIndex <= kAddressBookServerEntry) {
                    std::u16string address;
                    if (tried < kAddressBookEntries)
                        address = GetAddressBook().Entries[tried].Address;
                    s.Status = NarrowText(kTryingText) + " - " + Narrow(address);
                    s.StatusAnimated = 1;
                } else {
                    SetStatus(kBookLastText, 1);
                }
            } else {
                s.BookIndex = 0;
                StopSearch();
                ToggleSessionSearch(frontEnd, 1);
                SetStatus(s.Sessions.empty() ? kNoneFoundText : kFoundText, 0);
            }
        }
        ++s.BookTicks;
    }
    // The line is rebuilt on every third tick, which sets the pace of the dots. Starting a search
    // zeroes the countdown so that its status shows at once.
    if (s.RebuildCountdown <= 0) {
        RebuildStatusLine(kind);
        s.RebuildCountdown = 3;
    }
    --s.RebuildCountdown;
    // Only the shown line is replaced; Status keeps its text for later rebuilds.
    if (s.Searching && !BuildSessionList(frontEnd))
        s.StatusLine = NarrowText(kSearchFailedText);
}

void OpenHostedLobby(CFrontEndComponent& frontEnd)
{
    frontEnd.FrontEndScreen = 16;
    ShowFrontEndWindow(frontEnd, 1, 32);
    // A new game starts on some map for two players or more.
    const LevelCatalogue& catalogue = GetLevelCatalogue();
    PickRandomMultiplayerLevel(frontEnd, 2, int32_t(catalogue.LargestPlayerCount));
    // A negative index means no map was selected, and then there is no thumbnail to load.
    if (catalogue.SelectedIndex >= 0)
        LoadLevelThumbnail(catalogue.SelectedName);
}

// ---- Table callbacks -------------------------------------------------------

void ConnectionSearchButton(int32_t, int32_t, void* owner)
{
    ToggleSessionSearch(Owner(owner));
}

// The callback does not tell which field was edited, so the field of each visible window is read.
// An empty field does not overwrite the stored name.
void ConnectionPlayerNameEntered(int32_t, int32_t, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    const int32_t fields[3][2] = {
        {kPlainWindow, kPlainPlayerField}, {kAddressWindow, kAddressPlayerField}, {kServerWindow, kServerPlayerField}};
    for (const auto& field : fields) {
        CWindow* window = frontEnd.Gui.FindWindow(field[0]);
        CTextInput* input = InputOf(frontEnd, field[0], field[1]);
        if (window && window->Visible && input && input->GetText() && input->GetText()[0])
            GetSettings().Player.SetMultiplayerName(input->GetText());
    }
}

// Works like the player name's callback; the server window has no game name field and is left out.
void ConnectionGameNameEntered(int32_t, int32_t, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    const int32_t fields[2][2] = {{kPlainWindow, kPlainGameField}, {kAddressWindow, kAddressGameField}};
    for (const auto& field : fields) {
        CWindow* window = frontEnd.Gui.FindWindow(field[0]);
        CTextInput* input = InputOf(frontEnd, field[0], field[1]);
        if (window && window->Visible && input && input->GetText() && input->GetText()[0])
            GetSettings().Player.SetMultiplayerGameName(input->GetText());
    }
}

int32_t FrontEndConnectionFrame(CWindow* window, int32_t zero, void* owner)
{
    UpdateConnectionScreen(Owner(owner));
    return FrontEndLobbyFrame(window, zero, owner);
}

int32_t ServiceListCount(CListBox*, void*)
{
    return int32_t(g_connection.Services.size());
}

// The pointer leads into the stored string and is good only until the service list is rebuilt.
const char16_t* ServiceListRow(CListBox*, int32_t row, void*)
{
    return row >= 0 && row < int32_t(g_connection.Services.size()) ? g_connection.Services[size_t(row)].c_str()
                                                                    : u"";
}

// Counts the formatted rows and not the held sessions, because the rows can lag behind.
int32_t SessionListCount(CListBox*, void*)
{
    return int32_t(g_connection.Rows.size());
}

const char16_t* SessionListRow(CListBox*, int32_t row, void*)
{
    return row >= 0 && row < int32_t(g_connection.Rows.size()) ? g_connection.Rows[size_t(row)].c_str() : u"";
}

void SessionListPress(int32_t row, int32_t, void* owner)
{
    CFrontEndComponent& frontEnd = Owner(owner);
    if (row < 0 || row >= int32_t(g_connection.Rows.size()))
        return;
    const bool screens = frontEnd.FrontEndScreen == 14 || frontEnd.FrontEndScreen == 15;
    // On screens 14 and 15 a press on an unjoinable row is ignored and the earlier selection
    // stays.
    if (screens && !g_connection.Joinable[size_t(row)])
        return;
    frontEnd.SelectedRow = row;
}

void DrawConnectionStatus(CButton* gadget, void*)
{
    if (!gadget)
        return;
    QvRect box;
    gadget->GetScreenRect(box);
    DrawSetupText(box, g_connection.StatusLine.c_str(), kSessionFont, gadget->Arg3);
}

// Draws up to 8 rows from the scroll bar's position, ending early at the last row or at the bottom
// of the box. With the bar at 3, rows 3 to 10 are shown. On the screens where unjoinable rows
// cannot be selected they are drawn grey.
void DrawSessionList(CButton* gadget, void* owner)
{
    if (!gadget || gadget->Type != kGadgetListBox)
        return;
    const CFrontEndComponent& frontEnd = Owner(owner);
    CListBox* list = static_cast<CListBox*>(gadget);
    QvRect box;
    gadget->GetScreenRect(box);
    const int32_t height = std::max<int32_t>(1, list->GetEffectiveRowHeight());
    const int32_t first = list->ScrollBar() ? list->ScrollBar()->Value : 0;
    const bool grey = frontEnd.FrontEndScreen == 14 || frontEnd.FrontEndScreen == 15;
    for (int32_t i = 0; i < kSessionRowsShown; ++i) {
        const int32_t row = first + i;
        if (row < 0 || row >= int32_t(g_connection.Rows.size()))
            break;
        const int32_t top = box.top + i * height;
        if (top >= box.bottom)
            break;
        // Drawn before the texts so that they lie on top of it.
        if (row == frontEnd.SelectedRow)
            DrawSetupHighlight(QvRect{box.left, top, box.right, top + height});
        const uint32_t colour = grey && !g_connection.Joinable[size_t(row)] ? kUnjoinableGrey : 0;
        // The four columns of the row, split at '#'.
        std::string columns[4];
        const std::string narrow = Narrow(g_connection.Rows[size_t(row)]);
        size_t column = 0;
        for (char c : narrow) {
            if (c == '#') {
                // The row's closing '#' raises the count to 4; leaving the loop there keeps the
                // index inside the four columns.
                if (++column == 4)
                    break;
            } else {
                columns[column].push_back(c);
            }
        }
        DrawSetupText(QvRect{box.left, top, box.left + kPlayersLeft, top + height}, columns[0].c_str(), kSessionFont,
                      kSetupAlignLeft, colour);
        DrawSetupText(QvRect{box.left + kPlayersLeft, top, box.left + kPlayersRight, top + height},
                      columns[1].c_str(), kSessionFont, kSetupAlignCentre, colour);
        DrawSetupText(QvRect{box.left + kLevelLeft, top, box.left + kLevelRight, top + height}, columns[2].c_str(),
                      kSessionFont, kSetupAlignLeft, colour);
        DrawSetupText(QvRect{box.left + kLevelRight, top, box.left + kVersionRight, top + height},
                      columns[3].c_str(), kSessionFont, kSetupAlignCentre, colour);
    }
}

void DrawLobbyTitle(CButton* gadget, void*)
{
    if (!gadget || g_connection.GameName.empty())
        return;
    QvRect box;
    gadget->GetScreenRect(box);
    DrawSetupText(box, Narrow(g_connection.GameName).c_str(), kLobbyTitleFont, kSetupAlignCentre);
}

// ---- The front end's operations of the connection screens ----------------

namespace frontend_screens {

// The sessions are cleared before EnableJoinButtons runs, which therefore disables the buttons.
// The selection is dropped too, as its index would point into the old list.
void ResetSessionList(CFrontEndComponent& frontEnd)
{
    g_connection.Sessions.clear();
    g_connection.Rows.clear();
    g_connection.Joinable.clear();
    frontEnd.SelectedRow = -1;
    BuildServiceList(frontEnd);
    EnableJoinButtons(frontEnd);
}

// Leaves the service list, the names and the selected row as they are.
void FreeSessionTexts(CFrontEndComponent&)
{
    g_connection.Sessions.clear();
    g_connection.Rows.clear();
    g_connection.Joinable.clear();
    g_connection.Status.clear();
    g_connection.StatusLine.clear();
}

int32_t OpenNetworkService(CFrontEndComponent& frontEnd)
{
    LoadDefinitionLists(frontEnd);
    return ConnectToService(frontEnd);
}

// Creates a session and opens its lobby; 0 means that a step failed and no lobby was begun. The
// names are stored in the settings only after the session exists.
int32_t HostSession(CFrontEndComponent& frontEnd, int32_t screen)
{
    const int32_t playerKey = screen == kAddressWindow ? kAddressPlayerField : kPlainPlayerField;
    const int32_t gameKey = screen == kAddressWindow ? kAddressGameField : kPlainGameField;
    if (screen == kAddressWindow) {
        // The port must be a number from 1 to 65535; another port than the
        // current one must be accepted by the service.
        CTextInput* input = InputOf(frontEnd, kAddressWindow, kPortField);
        uint16_t port = 0;
        if (!input || !ParseAddressBookPort(input->GetText(), port)) {
            LogMessage("Connection: the port is not a number from 1 to 65535\n");
            return 0;
        }
        if (port != GetSettings().Network.JoinPort && !ConnectPresetService(port))
            return 0;
    }
    if (!TitleCaseNames(frontEnd, screen, playerKey, gameKey))
        return 0;
    SetStatus(kHostingText, 0);
    // Copied directly, as the line is otherwise only rebuilt on a tick of UpdateConnectionScreen.
    g_connection.StatusLine = g_connection.Status;
    ResetLobby(frontEnd);
    uint32_t id = 0;
    if (!NetworkSession::CreateSession(g_connection.GameName.c_str(), g_connection.PlayerName.c_str(), &id, 4))
        return 0;
    CPlayerSettings& player = GetSettings().Player;
    player.SetMultiplayerName(g_connection.PlayerName.c_str());
    player.SetMultiplayerGameName(g_connection.GameName.c_str());
    FrontEndEnableNewPlayers(true);
    BeginFrontEndLobby(frontEnd, g_connection.PlayerName.c_str(), true);
    OpenHostedLobby(frontEnd);
    return 1;
}

int32_t JoinSession(CFrontEndComponent& frontEnd, int32_t screen)
{
    const int32_t row = frontEnd.SelectedRow;
    // The selection may be -1 or left from an earlier list, so it is tested against the held
    // sessions before use.
    if (row < 0 || row >= int32_t(g_connection.Sessions.size()))
        return 0;
    const int32_t playerKey = screen == kAddressWindow   ? kAddressPlayerField
                              : screen == kServerWindow ? kServerPlayerField
                                                         : kPlainPlayerField;
    // The game key 0 keeps GameName out of this; it is taken from the session below.
    if (!TitleCaseNames(frontEnd, screen, playerKey, 0))
        return 0;
    // The reference is built from the held description, so joining does not depend on the
    // session's place in the network's own list.
    NetworkSessionRef session;
    session.Valid = 1;
    std::memcpy(session.Description, g_connection.Sessions[size_t(row)].data(), kSessionDescSize);
    const FrontEndSessionDesc desc = ParseSessionDesc(session.Description, kSessionDescSize);
    // Makes the host's game name the one that DrawLobbyTitle shows.
    g_connection.GameName.assign(desc.Name, WideLength(desc.Name));
    ResetLobby(frontEnd);
    uint32_t id = 0;
    if (!NetworkSession::JoinSession(session, g_connection.PlayerName.c_str(), &id))
        return 0;
    GetSettings().Player.SetMultiplayerName(g_connection.PlayerName.c_str());
    BeginFrontEndLobby(frontEnd, g_connection.PlayerName.c_str(), false);
    return 1;
}

} // namespace frontend_screens
