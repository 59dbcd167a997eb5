/*
 * Runs a console loop on the main thread in which each typed command calls the session layer
 * directly and prints its outcome. Enter installs the command list before the session handlers,
 * Run repeats RunPass, and Leave undoes both. In a pass, PollInput feeds keys and characters to
 * the console, whose commands get the component as their user pointer. Session handlers reach the
 * screen only through the locked queue that ApplyQueued empties. A command, a queued game start or
 * a close request ends the loop through SwitchTo, which decides what Run returns.
 */
#include "game/loop/NetworkComponent.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "game/loop/NetworkSession.h"
#include "library/Console.h"
#include "library/Display.h"
#include "library/LibraryCore.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/gfx/Draw.h"
#include "library/gfx/InputSystem.h"

namespace {

constexpr int32_t kMultiplayerMode = 3;
// The first world player number of a multiplayer game; session position 0
// plays it.
constexpr int32_t kFirstNetworkPlayer = 3;
constexpr uint32_t kCharMessage = 258;
// CmdGame sends this single byte, and OnGuaranteed compares the first data byte of another
// player's message with it.
constexpr uint8_t kGameStartByte = 99;
// Wide characters, with the terminator, that CHAT and DATA send at most,
// and that a session name may have.
constexpr int kChatChars = 64;
constexpr int kDataChars = 64;
constexpr int kSessionNameChars = 128;
// Caps the failed player lines that one failure log can queue, whatever count the log states.
constexpr int32_t kMaxFailureEntries = 64;

// The component whose input table the input system is calling (the table's
// user value is 32-bit and cannot carry a pointer).
CNetworkComponent* g_entered = nullptr;

// A null user pointer falls back to the program's one component, so handlers can use the result
// without a check.
CNetworkComponent& Self(void* user)
{
    return user ? *static_cast<CNetworkComponent*>(user) : GetNetworkComponent();
}

CConsole& Console() { return GetConsole(); }

// "%2d: " or "%d: " and a wide text.
std::u16string Numbered(const char* format, int32_t number, const char16_t* text, size_t maxChars)
{
    // The longest number, -2147483648, takes 11 characters; with ": " and the terminator that
    // makes 14, which fits.
    char head[16];
    std::snprintf(head, sizeof head, format, number);
    std::u16string line;
    for (const char* p = head; *p; ++p)
        line.push_back(char16_t(uint8_t(*p)));
    // A null text leaves just the number, and maxChars bounds the read when no terminator comes
    // earlier.
    for (size_t i = 0; text && i < maxChars && text[i]; ++i)
        line.push_back(text[i]);
    return line;
}

// ---- commands (main thread; user is the component) -------------------------

int32_t PrintOnly(const char* text)
{
    Console().Print(text);
    return 1;
}

// Sends the start byte but does not start the game here: this machine starts when OnGuaranteed
// gets the successful result of its own send, the others when the byte reaches them.
int32_t CmdGame(int32_t, const CommandArgument*, void*)
{
    const uint8_t start = kGameStartByte;
    if (!NetworkSession::SendGuaranteedData(&start, 1, kNetworkToAll)) {
        Console().Print("Unable to Send Guaranteed Data");
        return 0;
    }
    Console().Print("Send Guaranteed Data success");
    // Reached only after the send was accepted, so a failed GAME leaves the session's setting for
    // new players as it was.
    if (ZKRPlay* library = NetworkSession::GetLibrary())
        library->EnableNewPlayers(0);
    return 1;
}

// Reopens the network system before going back to the entry component. When that fails there is no
// component to go to, and Run returns null.
int32_t CmdQuit(int32_t, const CommandArgument*, void* user)
{
    CNetworkComponent& self = Self(user);
    if (NetworkSession::Reopen()) {
        self.SwitchTo(GetRegisteredComponent(kEntryComponent));
        return 1;
    }
    Console().Print("Unable to reopen Network System");
    self.SwitchTo(nullptr);
    return 0;
}

int32_t CmdNews(int32_t, const CommandArgument*, void*) { return PrintOnly("[News]"); }
int32_t CmdGameNews(int32_t, const CommandArgument*, void*) { return PrintOnly("[GameNews]"); }
int32_t CmdLogin(int32_t, const CommandArgument*, void*) { return PrintOnly("[Login]"); }
int32_t CmdLogout(int32_t, const CommandArgument*, void*) { return PrintOnly("[Logout]"); }

int32_t CmdPlayers(int32_t, const CommandArgument*, void*)
{
    LobbyPlayerRecord records[kZKRPlayMaxPlayers];
    int32_t count = 0;
    if (!NetworkSession::GetPlayerList(records, &count)) {
        Console().Print("Unable to get players");
        return 0;
    }
    // Keeps the loop below inside the records array.
    if (count > kZKRPlayMaxPlayers)
        return 0;
    Console().NewLine();
    Console().Print("Players");
    for (int32_t i = 0; i < count; ++i) {
        const std::u16string name = records[i].Name();
        const std::u16string line = Numbered("%d: ", records[i].Number(), name.c_str(), 31);
        Console().PrintWide(line.c_str());
    }
    return 1;
}

int32_t CmdKick(int32_t, const CommandArgument* arguments, void*)
{
    // Index 1 is the pattern's first placeholder; a second one, as in SERVICE <NUMBER> <STRING>,
    // is at index 2.
    const int32_t number = arguments[1].number;
    // The refresh comes before the copy, so the check below works on the refreshed player table.
    NetworkSession::RefreshPlayers();
    // Only a slot that holds a player can be dropped; the players need not
    // sit in the first slots.
    uint8_t info[kPlayerInfoSize];
    NetworkSession::CopyPlayerInfo(info);
    bool listed = false;
    for (int n = 0; n < kZKRPlayMaxPlayers; ++n) {
        const uint8_t* entry = info + n * kPlayerInfoEntrySize;
        // A slot counts as held when the low four bits of its state are not zero; a state of 0x10
        // is passed over even if the number matches.
        if ((entry[PlayerInfoOffset::State] & 0x0F) && entry[PlayerInfoOffset::Number] == number)
            listed = true;
    }
    ZKRPlay* library = NetworkSession::GetLibrary();
    // A missing library gives the same message as an unlisted number, and the library is not
    // called in either case.
    if (!listed || !library) {
        Console().Print("Invaliud Player");
        return 1;
    }
    Console().Print(library->DumpPlayer(uint32_t(number)) == ZKRPLAY_OK ? "Player Dumped" : "Error!");
    return 1;
}

int32_t CmdServices(int32_t, const CommandArgument*, void*)
{
    Console().NewLine();
    Console().Print("Network Services:");
    NetworkServiceRef service;
    // Indices run from 0 until GetService refuses one. The printed number is the index that
    // SERVICE <NUMBER> passes back to GetService.
    for (int32_t i = 0; NetworkSession::GetService(i, service); ++i) {
        const std::u16string line = Numbered("%2d: ", i, service.Description->name, 120);
        Console().PrintWide(line.c_str());
    }
    return 1;
}

// Shared by both SERVICE forms with a number. A null address leaves the stored join address as it
// is, and an invalid index returns before the settings are touched.
int32_t SetUpService(int32_t index, const char* address)
{
    NetworkServiceRef service;
    if (!NetworkSession::GetService(index, service)) {
        Console().Print("Invalid Service");
        return 0;
    }
    if (address) {
        // The Internet address field holds 64 wide characters with the
        // terminator; a longer text is cut to fit.
        char16_t wide[64];
        NarrowToWide(address, wide, 64);
        CNetworkSettings& settings = GetSettings().Network;
        // Clears the whole field first, so no tail of a longer earlier address remains behind a
        // shorter one. The new address stays stored even when the setup below fails.
        std::memset(settings.JoinAddress, 0, sizeof settings.JoinAddress);
        WideToNarrow(wide, settings.JoinAddress, 64);
    }
    if (!NetworkSession::SetupService(service)) {
        Console().Print("Unable to Setup Service");
        return 0;
    }
    Console().Print("Setup Service Success");
    return 1;
}

int32_t CmdService(int32_t, const CommandArgument* arguments, void*)
{
    return SetUpService(arguments[1].number, nullptr);
}

int32_t CmdServiceAddress(int32_t, const CommandArgument* arguments, void*)
{
    return SetUpService(arguments[1].number, arguments[2].text.c_str());
}

int32_t CmdSessions(int32_t, const CommandArgument*, void*)
{
    // The search runs before the listing, and its failure ends the command without printing any
    // list.
    if (!NetworkSession::LookForSessions()) {
        Console().Print("Look for Session Failed");
        return 1;
    }
    Console().NewLine();
    Console().Print("Network Sessions:");
    NetworkSessionRef session;
    for (int32_t i = 0; NetworkSession::GetSession(i, session); ++i) {
        // One element more than the name field holds, all zero, so a name that fills the field is
        // still terminated.
        char16_t name[kZKRPlaySessionNameChars + 1] = {};
        for (int c = 0; c < kZKRPlaySessionNameChars; ++c) {
            const uint8_t* p = session.Description + SessionDescOffset::Name + 2 * c;
            // Each character is put together from two bytes, low byte first: 0x41 then 0x00 gives
            // 'A'. This needs no alignment of the description's bytes.
            name[c] = char16_t(p[0] | p[1] << 8);
        }
        const std::u16string line = Numbered("%2d: ", i, name, kZKRPlaySessionNameChars);
        Console().PrintWide(line.c_str());
    }
    return 1;
}

int32_t CmdJoin(int32_t, const CommandArgument* arguments, void*)
{
    NetworkSessionRef session;
    // Takes the index as printed by SESSION. No new search is made here, so the number refers to
    // the list as the session layer holds it now.
    if (!NetworkSession::GetSession(arguments[1].number, session)) {
        Console().Print("Invalid Session");
        return 0;
    }
    uint32_t id = 0;
    if (!NetworkSession::JoinSession(session, u"Joiner", &id)) {
        Console().Print("Unable to join session");
        return 0;
    }
    Console().Print("Joined Session");
    return 1;
}

// Leaves the session by reopening the network system, as QUIT does, but stays in this console on
// success. Only a failed reopen ends the component.
int32_t CmdLeave(int32_t, const CommandArgument*, void* user)
{
    if (NetworkSession::Reopen()) {
        Console().Print("Network System Reinitialised");
        return 1;
    }
    Console().Print("Unable to reopen Network System");
    Self(user).SwitchTo(nullptr);
    return 0;
}

int32_t CmdInfo(int32_t, const CommandArgument*, void*)
{
    CNetworkSettings& settings = GetSettings().Network;
    settings.QueryLocalAddress();
    Console().NewLine();
    Console().Print("My Machine Info:");
    Console().Printf("IP Address: %s", settings.LocalAddressText);
    Console().Printf("Local Machine Name: %s", settings.LocalHostName);
    return 1;
}

// Serves both CREATE forms. A null text, or one that NarrowToWide cannot convert, keeps the
// default name.
int32_t Create(const char* text)
{
    char16_t name[kSessionNameChars] = u"VRNA Session";
    if (text) {
        char16_t given[kSessionNameChars];
        if (NarrowToWide(text, given, kSessionNameChars))
            std::memcpy(name, given, sizeof name);
    }
    uint32_t id = 0;
    if (!NetworkSession::CreateSession(name, u"Host", &id, 8)) {
        Console().Print("Unable to create session");
        return 0;
    }
    Console().Print("Session Created");
    return 1;
}

int32_t CmdCreate(int32_t, const CommandArgument*, void*) { return Create(nullptr); }
int32_t CmdCreateNamed(int32_t, const CommandArgument* arguments, void*) { return Create(arguments[1].text.c_str()); }

int32_t CmdChat(int32_t, const CommandArgument* arguments, void*)
{
    // The text and its terminator must fit the chat's 64 characters.
    const std::string& text = arguments[1].text;
    char16_t wide[kChatChars];
    // The length is tested before converting, so a long text is refused and not cut: 63 characters
    // pass, 64 do not.
    if (text.size() >= size_t(kChatChars) || !NarrowToWide(text.c_str(), wide, kChatChars)) {
        Console().Print("Char 2 Unicode Failed");
        return 0;
    }
    if (!NetworkSession::SendChat(wide, kNetworkToAll)) {
        Console().Print("Chat Failed");
        return 0;
    }
    Console().Print("Chat Success");
    return 1;
}

// Sends the text as raw bytes to the host only, whereas CHAT goes to all.
int32_t CmdData(int32_t, const CommandArgument* arguments, void*)
{
    char16_t wide[kDataChars];
    if (!NarrowToWide(arguments[1].text.c_str(), wide, kDataChars)) {
        Console().Print("Char2Unicode failed");
        return 0;
    }
    // The wide text with its terminator, little-endian.
    uint8_t bytes[kDataChars * 2];
    uint32_t length = 0;
    // Each character is written before it is tested, so the terminator is sent too: "AB" becomes
    // 41 00 42 00 00 00 in hex, a length of 6.
    for (int i = 0;; ++i) {
        bytes[length++] = uint8_t(wide[i]);
        bytes[length++] = uint8_t(wide[i] >> 8);
        if (!wide[i])
            break;
    }
    if (!NetworkSession::SendData(bytes, length, kNetworkToHost)) {
        Console().Print("Data Send Failed");
        return 0;
    }
    Console().Print("Data Send Success");
    return 1;
}

// Pairs a command pattern with its handler. Patterns may share a first word and differ in their
// placeholders, as the three SERVICE forms do.
struct CommandEntry {
    const char* pattern;
    CommandHandler handler;
};
constexpr CommandEntry kCommands[] = {
    {"GAME", &CmdGame},
    {"QUIT", &CmdQuit},
    {"GETNEWS", &CmdNews},
    {"GETGAMENEWS", &CmdGameNews},
    {"LOGIN", &CmdLogin},
    {"LOGOUT", &CmdLogout},
    {"PLIST", &CmdPlayers},
    {"PKICK <NUMBER>", &CmdKick},
    {"SERVICE", &CmdServices},
    {"SERVICE <NUMBER>", &CmdService},
    {"SERVICE <NUMBER> <STRING>", &CmdServiceAddress},
    {"SESSION", &CmdSessions},
    {"SESSION <NUMBER>", &CmdJoin},
    {"LEAVE", &CmdLeave},
    {"INFO", &CmdInfo},
    {"CREATE", &CmdCreate},
    {"CREATE <STRING>", &CmdCreateNamed},
    {"PLAYERS", &CmdPlayers},
    {"CHAT <STRING>", &CmdChat},
    {"DATA <STRING>", &CmdData},
};
// Adding or removing a command means changing this number as well, or the build stops.
static_assert(std::size(kCommands) == 20);

// ---- input ------------------------------------------------------------------

void OnKey(uint32_t code, uint32_t down, uint32_t, uint32_t)
{
    // Releases are ignored, so a key acts once when pressed. Outside Enter and Leave g_entered is
    // null and the program's component is passed instead.
    if (down)
        Console().HandleKey(int32_t(code), g_entered ? g_entered : &GetNetworkComponent());
}

void OnCharacter(uint32_t id, uint32_t value, uint32_t, uint32_t)
{
    // Only the low 16 bits of the id are compared; messages of other kinds are dropped.
    if ((id & 0xFFFF) == kCharMessage)
        Console().HandleChar(int32_t(value));
}

} // namespace

// ---- the component ----------------------------------------------------------

int CNetworkComponent::Init()
{
    // Resets the whole table first, so that only the two entries set below differ from their
    // defaults.
    m_callbacks = InputCallbacks{};
    m_callbacks.OnKeyEx = &OnKey;
    m_callbacks.OnMessage = &OnCharacter;
    return 1;
}

int CNetworkComponent::Enter()
{
    // An exit flag still raised from the last visit would end Run before its first pass.
    ClearExit();
    g_entered = this;
    {
        // Drops what the last visit left in the queue; an old start flag would switch to the game
        // in the first pass. This happens before the handlers are installed below, so nothing new
        // is lost.
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_queue.clear();
        m_startQueued = false;
    }
    // The console is shared, so the list in use until now is kept for Leave to put back.
    m_keptList = Console().SetCommandList(&m_commands);
    Console().Print("Entered Network Component");
    Console().NewLine();
    // Entered again: the commands of the last visit go first.
    m_commands.RemoveByUser(this);
    // Passing this as the user value lets Self find the component in the handlers and lets
    // RemoveByUser find these entries on the next visit.
    for (const CommandEntry& command : kCommands)
        m_commands.Add(command.pattern, command.handler, this);
    // The handlers go in last because the library thread may call them from here on, and they use
    // the queue cleared above.
    NetworkSession::SetChatHandler(&CNetworkComponent::OnChat, this);
    NetworkSession::SetDataHandler(&CNetworkComponent::OnData, this);
    NetworkSession::SetSystemHandler(&CNetworkComponent::OnSystem, this);
    NetworkSession::SetGuaranteedHandler(&CNetworkComponent::OnGuaranteed, this);
    return 1;
}

void CNetworkComponent::Leave()
{
    Console().SetCommandList(m_keptList);
    m_keptList = nullptr;
    // Returns once no handler of this component runs any more.
    NetworkSession::ClearHandlers();
    // Cleared only if it still points here, so another component that has entered since keeps its
    // entry.
    if (g_entered == this)
        g_entered = nullptr;
}

CComponent* CNetworkComponent::Run()
{
    // The flag is tested between passes only, so a pass that asks for a switch still finishes its
    // drawing.
    while (!m_exit)
        RunPass();
    return m_next;
}

void CNetworkComponent::RunPass()
{
    // Input and queued lines are handled before drawing, so what they print shows in the same
    // frame.
    PollInput(&m_callbacks, 0, 0, 0);
    ApplyQueued();
    CDisplay& display = GetDisplay();
    // When the screen cannot be locked, only the drawing is skipped; input, queued lines and the
    // close request are still handled.
    if (display.LockScreen()) {
        DrawDebugText(0, 0, "Network Component", display.TextColour(), display.TextColourIndex());
        DrawDebugText(0, 32, "ESC.Quit", display.TextColour(), display.TextColourIndex());
        Console().Draw();
        int32_t x = 0, y = 0;
        display.GetMousePosition(x, y);
        DrawCircle(x, y, 8, display.HighlightColour(), display.Colour(kColourRed).index);
        display.UnlockScreen();
        display.SwapScreen();
        display.ClearScreen();
    }
    // Tested last, so a close request replaces a switch asked for earlier in the same pass.
    if (IsCloseRequested())
        SwitchTo(nullptr);
}

void CNetworkComponent::ApplyQueued()
{
    std::vector<QueuedLine> lines;
    bool start = false;
    {
        // The lock covers just the swap and the flag. Printing happens after it is released, so a
        // library handler never waits for the console.
        std::lock_guard<std::mutex> guard(m_queueLock);
        lines.swap(m_queue);
        start = m_startQueued;
        m_startQueued = false;
    }
    for (const QueuedLine& line : lines) {
        if (line.wide)
            Console().PrintWide(line.text.c_str());
        else
            Console().Print(line.narrow.c_str());
    }
    // The start follows the lines, so the messages that led to it are printed before the switch.
    if (start)
        StartGame();
}

void CNetworkComponent::StartGame()
{
    CGameSettings& game = GetSettings().Game;
    game.GameMode = kMultiplayerMode;
    // Position 0 becomes world player 3 and position 2 becomes 5. The settings are written before
    // the switch to the game component is requested.
    game.LocalPlayerNumber = NetworkSession::GetLocalPlayerPosition() + kFirstNetworkPlayer;
    SwitchTo(GetRegisteredComponent(kGameComponent));
}

void CNetworkComponent::Queue(std::string line)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    // The false marks the line as narrow, which makes ApplyQueued read this text and ignore the
    // empty wide one.
    m_queue.push_back(QueuedLine{false, std::move(line), {}});
}

void CNetworkComponent::QueueWide(std::u16string line)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_queue.push_back(QueuedLine{true, {}, std::move(line)});
}

void CNetworkComponent::QueueStart()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    // A flag and not a count: several starts queued before the next pass lead to one StartGame.
    m_startQueued = true;
}

// ---- session handlers (library thread) --------------------------------------

void CNetworkComponent::OnChat(uint32_t, const char16_t* text, void* context)
{
    // The text is copied here, so the queued line does not depend on the caller's buffer. A null
    // text queues an empty line, and a long one is cut one short of the console's line size.
    std::u16string line;
    for (size_t i = 0; text && i < size_t(CConsole::kLineSize - 1) && text[i]; ++i)
        line.push_back(text[i]);
    Self(context).QueueWide(std::move(line));
}

void CNetworkComponent::OnData(const uint8_t*, uint32_t, uint32_t, void* context)
{
    Self(context).Queue("Data Callback called");
}

void CNetworkComponent::OnSystem(uintptr_t, uintptr_t, uintptr_t, int32_t, void* context)
{
    Self(context).Queue("System Callback");
}

void CNetworkComponent::OnGuaranteed(const ZKRPlayGuaranteedResult* record, uint32_t size, uint32_t sender,
                                     void* context)
{
    CNetworkComponent& self = Self(context);
    char line[64];
    // The sender tells two uses apart: the local number means the result of this machine's own
    // send, any other number means data that came in.
    if (int32_t(sender) == NetworkSession::Instance().LocalNumber.load()) {
        self.Queue("Guaranteed Data Callback called - From Me");
        if (!record) {
            self.Queue("  Failed");
            return;
        }
        // For an own send only the failed status counts as failure, whereas the branch for other
        // players accepts nothing but the delivered status.
        if (record->status == ZKRPLAY_GUARANTEED_FAILED) {
            self.Queue("  Failed");
            const ZKRPlayFailureLog* log = record->failureLog;
            if (!log) {
                self.Queue("    Failed Msg Log Not Available");
            } else if (!log->entries) {
                self.Queue("    Failed Players Not Available");
            } else {
                self.Queue("Failed Players:");
                // With a count of zero or less the loop prints no player.
                const int32_t count = log->count < kMaxFailureEntries ? log->count : kMaxFailureEntries;
                for (int32_t i = 0; i < count; ++i) {
                    std::snprintf(line, sizeof line, "      Id %d", int32_t(log->entries[i].playerId));
                    self.Queue(line);
                }
            }
            return;
        }
        self.Queue("  Success");
        // The sent data is not looked at here: the one guaranteed send in this console is the
        // start byte of CmdGame, so its success means start.
        self.QueueStart();
        return;
    }
    self.Queue("Guaranteed Data Callback called - From Other Player");
    if (!record || record->status != ZKRPLAY_GUARANTEED_DELIVERED) {
        self.Queue("  Failed");
        return;
    }
    self.Queue("  Success");
    // A record of 12 bytes or less carries no data byte.
    if (size <= kZKRPlayGuaranteedHeader || !record->data) {
        std::snprintf(line, sizeof line, "    Data Received (Size %d)",
                      size > kZKRPlayGuaranteedHeader ? int32_t(size - kZKRPlayGuaranteedHeader) : 0);
        self.Queue(line);
        return;
    }
    // With the 12-byte header, a size of 13 leaves one data byte. If that byte is 99, the line
    // ends in "(Size 1) 99" and a start is queued.
    const uint8_t first = record->data[0];
    std::snprintf(line, sizeof line, "    Data Received (Size %d) %d", int32_t(size - kZKRPlayGuaranteedHeader),
                  int32_t(first));
    self.Queue(line);
    if (first == kGameStartByte)
        self.QueueStart();
}

// ---- the program's component ------------------------------------------------

CNetworkComponent& GetNetworkComponent()
{
    // Built on the first call, so the registration below can use it during static initialisation,
    // whatever order the program's files are initialised in.
    static CNetworkComponent component;
    return component;
}

namespace {

// Registered before main runs, whenever the program links the component.
[[maybe_unused]] const bool g_registered = [] {
    RegisterComponent(kNetworkComponent, &GetNetworkComponent());
    return true;
}();

} // namespace
