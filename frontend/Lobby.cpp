// The front end's lobby: the one CLobby that the session layer's callbacks
// reach, its network over the session layer, and the operations the window
// table, the navigation and the commands call (the per-frame update, the
// reset, the skirmish set-up and the two starts).
#include "frontend/Lobby.h"
#include "frontend/Availability.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/ConnectionScreens.h"
#include "frontend/FrontEndComponent.h"
#include "frontend/FrontEndNavigation.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/LevelNameChecksums.h"
#include "frontend/LevelSelection.h"
#include "frontend/LobbyPlayerList.h"
#include "game/gui/Gadget.h"
#include "game/loop/NetworkSession.h"
#include "library/Component.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/SettingsKeys.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"
#include "platform/net/ZKRPlay.h"

namespace {

constexpr int32_t kMultiplayerGame = 3;
// The front end's window after a multiplayer game, and the menu word the
// game reads back.
constexpr int32_t kMultiplayerEntryWindow = 27;
// The skirmish set-up's computer players at its preparation: type 0 in
// slots 1 to 4 (the level's trimming fits them to the map).
constexpr int32_t kSkirmishFirstComputer = 1, kSkirmishComputers = 4;
// Computer type t is named by text 1604 + t; the local player by text 58.
constexpr uint32_t kComputerTypeText = 1604, kLocalPlayerText = 58;
// The host-only buttons of window 32, and all of its buttons.
constexpr int32_t kLobbyWindow = 32;
constexpr int32_t kHostButtons[] = {454, 453, 464, 455, 528, 681};
constexpr int32_t kLobbyButtons[] = {464, 455, 454, 453, 465, 463, 528, 681};

std::u16string Widen(const char* text)
{
    std::u16string out;
    for (; text && *text; ++text)
        out.push_back(char16_t(static_cast<unsigned char>(*text)));
    return out;
}

std::u16string ComputerTypeName(int32_t type)
{
    return Widen(GetText(kComputerTypeText + uint32_t(type)));
}

// The lobby's network: the program's one session layer.
class SessionLobbyNetwork : public LobbyNetwork {
public:
    bool Send(uint32_t destination, const uint8_t* bytes, size_t length, bool guaranteed) override
    {
        return guaranteed ? NetworkSession::SendGuaranteedData(bytes, uint32_t(length), destination) != 0
                          : NetworkSession::SendData(bytes, uint32_t(length), destination) != 0;
    }
    bool SendChat(uint32_t destination, const char16_t* text) override
    {
        return NetworkSession::SendChat(text, destination) != 0;
    }
    bool ReadPlayers(FrontEndPlayerEntry (&out)[kLobbySlots]) override { return FrontEndGetPlayerInfo(out) != 0; }
    int32_t LocalSlot() override { return NetworkSession::Instance().LocalNumber.load(); }
    bool IsHost() override { return NetworkSession::GetLocalPlayerState() != 0; }
    uint32_t NowMs() override { return FrontEndGetCurrentMs(); }
    void SetSessionWords(uint32_t word36, const uint32_t (&userWords)[4]) override
    {
        FrontEndSessionDesc desc;
        if (FrontEndGetSessionDesc(desc) != ZKRPLAY_OK)
            return;
        if (word36)
            desc.Word = word36;
        std::memcpy(desc.UserWords, userWords, sizeof desc.UserWords);
        FrontEndSetSessionDesc(desc);
    }
    void EnableNewPlayers(bool enable) override { FrontEndEnableNewPlayers(enable); }
};

SessionLobbyNetwork& SessionNetwork()
{
    static SessionLobbyNetwork network;
    return network;
}

void SetLobbyButton(CFrontEndComponent& frontEnd, int32_t key, bool enabled)
{
    CWindow* window = frontEnd.Gui.FindWindow(kLobbyWindow);
    for (CButton* gadget = window ? window->FirstGadget : nullptr; gadget; gadget = gadget->Next)
        if (gadget->KeyId == key)
            gadget->Enabled = enabled ? 1 : 0;
}

// The session layer's handlers, each given the lobby.
void OnData(const uint8_t* bytes, uint32_t length, uint32_t sender, void* context)
{
    static_cast<CLobby*>(context)->OnLobbyData(bytes, length, sender);
}

void OnGuaranteed(const ZKRPlayGuaranteedResult* record, uint32_t size, uint32_t sender, void* context)
{
    if (!record || record->status != ZKRPLAY_GUARANTEED_DELIVERED || size < kZKRPlayGuaranteedHeader)
        return;
    static_cast<CLobby*>(context)->OnStartMessage(record->data, size - kZKRPlayGuaranteedHeader, sender);
}

void OnChat(uint32_t sender, const char16_t* text, void* context)
{
    static_cast<CLobby*>(context)->OnChatMessage(sender, text);
}

void OnSystem(uintptr_t, uintptr_t, uintptr_t, int32_t event, void* context)
{
    static_cast<CLobby*>(context)->OnSessionNotice(event);
}

// The start, on the main thread's next frame: the settings are written by
// the one numbering and the front end switches to the game.
struct PendingStart {
    bool Due = false;
    LobbyStartSettings Start;
    LobbyOptions Options;
};

PendingStart& Pending()
{
    static PendingStart pending;
    return pending;
}

void SwitchToGame(CFrontEndComponent& frontEnd, int32_t entryWindow)
{
    CGameSettings& game = GetSettings().Game;
    if (frontEnd.StartGameOverFrontEnd)
        game.FrontEndRequested = 1;
    FrontEndEntryWindow() = entryWindow;
    GetSettings().Player.ReturnMenu = entryWindow;
    frontEnd.SwitchTo(GetRegisteredComponent(kGameComponent));
}

// Once per front-end object: the lobby's network and what it asks of the
// screen.
void WireFrontEndLobby(CFrontEndComponent& frontEnd)
{
    static CFrontEndComponent* wiredFor = nullptr;
    CLobby& lobby = GetFrontEndLobby();
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    if (wiredFor == &frontEnd && lobby.Network == &SessionNetwork())
        return;
    wiredFor = &frontEnd;
    lobby.Network = &SessionNetwork();
    lobby.Actions.Command = [&frontEnd](int32_t command, int32_t value1) {
        FrontEndCommand(value1, command, &frontEnd);
    };
    lobby.Actions.Notice = [&frontEnd](int32_t textId) {
        ShowMessageBox(frontEnd, 0, textId, 0, 105, 0, 1, nullptr, 0, 0);
    };
    lobby.Actions.ShowMissingLevel = [&frontEnd]() { SwitchFrontEndWindow(frontEnd, 46, kLobbyWindow); };
    lobby.Actions.EnableHostButtons = [&frontEnd](bool host) {
        for (int32_t key : kHostButtons)
            SetLobbyButton(frontEnd, key, host);
    };
    lobby.Actions.EnableLobbyButtons = [&frontEnd](bool enable) {
        for (int32_t key : kLobbyButtons)
            SetLobbyButton(frontEnd, key, enable);
    };
    lobby.Actions.ComputerTypeName = ComputerTypeName;
    lobby.Actions.LevelChanged = [](const std::u16string& name) {
        if (GetFrontEndLobbyHooks().LevelChanged)
            GetFrontEndLobbyHooks().LevelChanged(name);
    };
    lobby.Actions.HasLevel = [](const std::u16string& name) {
        return GetFrontEndLobbyHooks().HasLevel ? GetFrontEndLobbyHooks().HasLevel(name) : false;
    };
    lobby.Actions.Start = [](const LobbyStartSettings& start, const LobbyOptions& options) {
        // Handed over from the network thread; written on the main thread.
        CLobby& owner = GetFrontEndLobby();
        std::lock_guard<std::recursive_mutex> guard(owner.Lock);
        Pending().Due = true;
        Pending().Start = start;
        Pending().Options = options;
    };
    if (!lobby.MeasureChatLine)
        lobby.MeasureChatLine = [](const std::u16string&) { return 1; };
}

// The level catalogue's view of the lobby: its player counts, its computer
// players and their automatic removal, and the availability defaults of a
// chosen level's variables file.
LevelLobby FrontEndLevelLobby()
{
    LevelLobby made;
    made.ComputerCount = [] {
        CLobby& lobby = GetFrontEndLobby();
        std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
        return lobby.ComputerCount;
    };
    made.HumanCount = [] {
        CLobby& lobby = GetFrontEndLobby();
        std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
        return lobby.HumanCount;
    };
    made.SlotHasComputer = [](int32_t slot) {
        CLobby& lobby = GetFrontEndLobby();
        std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
        return slot >= 0 && slot < kLobbySlots && lobby.Slots[slot].Computer();
    };
    made.RemoveComputer = [](int32_t slot) { RemovePlayer(GetFrontEndLobby(), -1, slot, -1); };
    made.LevelSelected = [](const LevelEntry& entry) {
        char name[kLevelNameChars * 2];
        if (!WideToNarrow(entry.Name, name, int(sizeof name)))
            return;
        char file[sizeof name + 16];
        std::snprintf(file, sizeof file, "%sVariables.vld", name);
        ReadLevelVariables(file);
    };
    return made;
}

[[maybe_unused]] const bool g_levelLobbyInstalled = [] {
    SetLevelLobby(FrontEndLevelLobby());
    return true;
}();

} // namespace

FrontEndLobbyHooks& GetFrontEndLobbyHooks()
{
    // The availability screen takes and applies the options and refreshes
    // after a reset; the level catalogue follows the host's level and knows
    // which maps this machine has.
    static FrontEndLobbyHooks hooks = [] {
        FrontEndLobbyHooks made;
        made.ApplyOptions = [](const LobbyOptions& options) {
            {
                CLobby& lobby = GetFrontEndLobby();
                std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
                lobby.Options.OptionWord = options.OptionWord;
                ReadLobbyLists(options);
            }
            ApplyGameOptions(GetFrontEndComponent());
        };
        made.AfterReset = [] {
            CFrontEndComponent& frontEnd = GetFrontEndComponent();
            SelectAvailabilityTab(frontEnd, kAvailabilityCreatures);
            RefreshGameOptions(frontEnd);
        };
        made.LevelChanged = [](const std::u16string& name) {
            SetSelectedLevelName(name.c_str());
            GetSettings().Game.SetLevelName(name.c_str());
            LoadLevelThumbnail(name.c_str());
        };
        made.HasLevel = [](const std::u16string& name) {
            for (const LevelEntry& entry : GetLevelCatalogue().Entries)
                if ((entry.Kinds & kLevelKindMultiplayer) && name == entry.Name)
                    return true;
            return false;
        };
        return made;
    }();
    return hooks;
}

CLobby& GetFrontEndLobby()
{
    static CLobby lobby;
    return lobby;
}

int32_t FrontEndLobbyFrame(CWindow*, int32_t, void* owner)
{
    if (!owner)
        return 0;
    CFrontEndComponent& frontEnd = *static_cast<CFrontEndComponent*>(owner);
    CLobby& lobby = GetFrontEndLobby();
    WireFrontEndLobby(frontEnd);
    bool begin = false;
    {
        std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
        begin = frontEnd.NetworkSessionActive && !lobby.SessionActive && !lobby.Started &&
                NetworkSession::GetLibrary();
    }
    if (begin)
        BeginFrontEndLobby(frontEnd, GetSettings().Player.GetMultiplayerName(),
                           NetworkSession::GetLocalPlayerState() != 0);
    {
        // The host sends this machine's lists; a client's lists only take
        // their shape from them, so that the host's values fit on arrival.
        std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
        const AvailabilityState& availability = GetAvailability();
        bool shaped = true;
        for (int32_t l = 0; l < kAvailabilityListCount; ++l)
            shaped = shaped && lobby.Options.Count(l) == size_t(availability.Lists[l].Count());
        if (lobby.Host || !shaped)
            WriteLobbyLists(lobby.Options);
        // The host announces its selected level (name and name checksum)
        // and this build's checksum in the session description, by which
        // searching copies of the same build find the session joinable. A
        // client's selected level follows the host's 'i' instead.
        lobby.ProgramChecksum = GetProgramFileChecksum();
        if (lobby.Host && lobby.SessionActive) {
            const LevelCatalogue& catalogue = GetLevelCatalogue();
            const std::u16string_view selected(catalogue.SelectedName,
                                               LevelNameLength(catalogue.SelectedName, kLevelNameChars));
            lobby.SelectedLevelName.assign(selected.substr(0, kLobbyLevelNameChars - 1));
            lobby.LevelName = lobby.SelectedLevelName;
            lobby.LevelChecksum = catalogue.SelectedIndex >= 0 ? catalogue.SelectedCrc : 0;
        }
    }
    lobby.Update();
    PendingStart start;
    {
        std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
        start = Pending();
        Pending().Due = false;
    }
    if (start.Due) {
        CGameSettings& game = GetSettings().Game;
        if (GetFrontEndLobbyHooks().ApplyOptions)
            GetFrontEndLobbyHooks().ApplyOptions(start.Options);
        game.GameMode = kMultiplayerGame;
        WriteStartSettings(start.Start, game);
        if (!lobby.Host)
            frontEnd.FrontEndFlags |= 8 << 8;
        frontEnd.NetworkSessionActive = 0;
        SwitchToGame(frontEnd, kMultiplayerEntryWindow);
    }
    return 0;
}

uint16_t LobbyCarriedMemory()
{
    const uint64_t megabytes = GetSettingsPhysicalMemory() / (1024u * 1024u) + 1u;
    return uint16_t(std::min<uint64_t>(megabytes, 0xFFFFu));
}

void BeginFrontEndLobby(CFrontEndComponent& frontEnd, const char16_t* name, bool host)
{
    CLobby& lobby = GetFrontEndLobby();
    WireFrontEndLobby(frontEnd);
    NetworkSession::SetDataHandler(OnData, &lobby);
    NetworkSession::SetGuaranteedHandler(OnGuaranteed, &lobby);
    NetworkSession::SetChatHandler(OnChat, &lobby);
    NetworkSession::SetSystemHandler(OnSystem, &lobby);
    // The library's own id of the local player; 0 when it has no entry yet.
    FrontEndPlayerEntry entry;
    const int32_t number = NetworkSession::Instance().LocalNumber.load();
    const uint32_t id = number >= 0 && FrontEndGetPlayerDesc(entry, uint32_t(number)) == ZKRPLAY_OK ? entry.Id : 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
        lobby.ChatChannel = GetSettings().Player.ChatChannel;
        lobby.Begin(name, host, id, LobbyCarriedMemory());
        lobby.ProgramChecksum = GetProgramFileChecksum();
    }
    // The start sequence of an earlier lobby left them disabled.
    if (lobby.Actions.EnableLobbyButtons)
        lobby.Actions.EnableLobbyButtons(true);
    if (!host)
        lobby.SendSlotInfo(true);
}

namespace frontend_screens {

void PrepareSkirmishSetup(CFrontEndComponent& frontEnd)
{
    CLobby& lobby = GetFrontEndLobby();
    WireFrontEndLobby(frontEnd);
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    lobby.Reset();
    lobby.LocalSlot = 0;
    lobby.Host = true;
    LobbySlot& local = lobby.Slots[0];
    local.SetName(Widen(GetText(kLocalPlayerText)).c_str());
    local.Status = kSlotHuman;
    lobby.HumanCount = 1;
    for (int32_t s = kSkirmishFirstComputer; s < kSkirmishFirstComputer + kSkirmishComputers; ++s) {
        lobby.Slots[s].Status = kSlotComputer;
        lobby.Slots[s].ComputerType = 0;
    }
    lobby.ComputerCount = kSkirmishComputers;
    frontEnd.PlayerCounts[0] = 1;
    frontEnd.PlayerCounts[1] = 0;
}

void ResetLobby(CFrontEndComponent& frontEnd)
{
    CLobby& lobby = GetFrontEndLobby();
    WireFrontEndLobby(frontEnd);
    lobby.Reset();
    if (GetFrontEndLobbyHooks().AfterReset)
        GetFrontEndLobbyHooks().AfterReset();
}

void AnnounceLevel(CFrontEndComponent&)
{
    CLobby& lobby = GetFrontEndLobby();
    if (!lobby.SendStartMessage())
        LogMessage("Lobby: the start message did not reach every player\n");
}

void WriteSkirmishSlots(CFrontEndComponent&)
{
    CLobby& lobby = GetFrontEndLobby();
    std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
    lobby.ComputeAlliances();
    LobbyStartSettings start = BuildStartSettings(lobby.Slots, 0, std::u16string(GetSettings().Game.LevelName),
                                                  ComputerTypeName);
    WriteLobbyLists(lobby.Options);
    if (GetFrontEndLobbyHooks().ApplyOptions)
        GetFrontEndLobbyHooks().ApplyOptions(lobby.Options);
    WriteStartSettings(start, GetSettings().Game);
}

} // namespace frontend_screens
