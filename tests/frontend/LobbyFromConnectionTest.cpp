// The path a player takes: hosting from the connection screen through the
// program's one session layer on the loopback fills the host's lobby slot
// and opens the lobby; a joiner (a second lobby over its own library
// object) sends its slot at once, and each sees the other by name in the
// lobby's player list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FrontEndSupport.h"
#include "frontend/ConnectionScreens.h"
#include "frontend/FrontEndNetwork.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/LevelNameChecksums.h"
#include "frontend/LevelSelection.h"
#include "frontend/Lobby.h"
#include "frontend/LobbyPlayerList.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/NetworkSession.h"
#include "library/Settings.h"
#include "platform/net/ZKRPlay.h"

namespace {

// Builds the value byte by byte, lowest first, so neither alignment nor the machine's byte order
// matters: 0D F0 0D 60 reads as 0x600DF00D.
uint32_t JoinerLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A joining machine: its own library object on the loopback (under the
// program's application id, as a second copy of the program would be) and
// a lobby over it.
class JoiningMachine : public LobbyNetwork {
public:
    // Brings the library up in the order it is used: start it with the event callback, build the
    // loopback address, then set up the connection. The last call passes this object as the
    // context that OnEvent casts back.
    JoiningMachine()
    {
        EXPECT_NE(m_play.StartupNetwork(&JoiningMachine::OnEvent), 0);
        const std::u16string address = u"127.0.0.1";
        MpaidINetRecord inet{address.c_str(), uint32_t(address.size()), 0};
        NetworkAddressElement element{MPAID_INet, 10, &inet};
        uint32_t size = 0;
        // The first call has no buffer and only learns the size; the second one fills a buffer of
        // that size.
        m_play.CreateNetworkAddress(&element, 1, nullptr, &size);
        std::vector<uint8_t> buffer(size);
        EXPECT_EQ(m_play.CreateNetworkAddress(&element, 1, buffer.data(), &size), ZKRPLAY_OK);
        EXPECT_NE(m_play.SetupConnection(buffer.data(), &ApplicationGuid, this), 0);
        Lobby.Network = this;
        Lobby.Reset();
    }
    // Shutting down in the destructor's body stops the library while Lobby still exists, since
    // members are destroyed only after the body has run.
    ~JoiningMachine() override { m_play.ShutdownNetwork(); }

    // Joins the session of the given description (its host address filled
    // in as a search does), then fills and sends its slot.
    bool Join(std::vector<uint8_t> desc, const char16_t* name)
    {
        // A 48-byte record whose first byte holds its own size; whatever is not set below stays
        // zero.
        std::vector<uint8_t> record(48, 0);
        record[0] = 48;
        std::memcpy(record.data() + 4, desc.data(), 4);   // the session's version
        uint32_t result = ZKRPLAY_CONNECTING;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // JoinSession is called again with the same arguments for as long as it answers that it is
        // still connecting. If 20 seconds pass, result is still ZKRPLAY_CONNECTING, which the
        // check below treats as a failed join.
        while (result == ZKRPLAY_CONNECTING && std::chrono::steady_clock::now() < end)
            result = m_play.JoinSession(desc.data(), &m_number, name, record.data());
        if (result != ZKRPLAY_OK)
            return false;
        // The lobby begins only after the join, because LocalSlot answers with m_number and
        // JoinSession is what fills that in.
        Lobby.Begin(name, false, 0, 65);
        Lobby.SendSlotInfo(true);
        return true;
    }

    bool Send(uint32_t destination, const uint8_t* bytes, size_t length, bool guaranteed) override
    {
        const uint32_t result =
            m_play.SendData(destination, bytes, uint32_t(length), guaranteed ? ZKRPLAY_SEND_GUARANTEED : 0, nullptr);
        // An unknown destination counts as sent, so a player missing from the library's table does
        // not look like a failed send to the lobby.
        return result == ZKRPLAY_OK || result == ZKRPLAY_INVALIDPLAYER;
    }
    bool SendChat(uint32_t destination, const char16_t* text) override
    {
        return m_play.SendChat(destination, text, 0, nullptr) == ZKRPLAY_OK;
    }
    bool ReadPlayers(FrontEndPlayerEntry (&out)[kLobbySlots]) override
    {
        // If the library has no player table to give, the method returns false and leaves the
        // caller's entries untouched.
        uint8_t entries[kPlayerInfoSize] = {};
        if (!m_play.GetPlayerInfo(entries))
            return false;
        for (int s = 0; s < kLobbySlots; ++s) {
            out[s].Status = entries[s * kPlayerInfoEntrySize + PlayerInfoOffset::State];
            out[s].Id = JoinerLe32(entries + s * kPlayerInfoEntrySize + PlayerInfoOffset::Id);
        }
        return true;
    }
    int32_t LocalSlot() override { return int32_t(m_number); }
    bool IsHost() override { return false; }
    uint32_t NowMs() override { return m_play.GetCurrentMs(); }
    // This machine is never the host, so the session words and the switch for new players are
    // accepted and dropped.
    void SetSessionWords(uint32_t, const uint32_t (&)[4]) override {}
    void EnableNewPlayers(bool) override {}

    CLobby Lobby;

private:
    // For a data event a1 is the sender, a2 the address of the bytes and a3 their length.
    // Guaranteed messages and chat are ignored, as this test starts no game and reads no chat;
    // other events reach the lobby as session notices.
    static void OnEvent(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context)
    {
        CLobby& lobby = static_cast<JoiningMachine*>(context)->Lobby;
        if (event == ZKRPLAY_EVENT_DATA)
            lobby.OnLobbyData(reinterpret_cast<const uint8_t*>(a2), size_t(a3), uint32_t(a1));
        else if (event != ZKRPLAY_EVENT_GUARANTEED && event != ZKRPLAY_EVENT_CHAT)
            lobby.OnSessionNotice(event);
    }

    ZKRPlay m_play;
    uint32_t m_number = 0;
};

// Runs against the program's global settings, level catalogue, connection screen state and front
// end lobby. SetUp keeps copies of what the test changes and TearDown puts them back, so that
// tests run later in the same process do not inherit this session.
class LobbyFromConnectionTest : public fetest::FrontEndDisplayFixture {
protected:
    void SetUp() override
    {
        fetest::FrontEndDisplayFixture::SetUp();
        CSettings& settings = GetSettings();
        // The copies must be taken before the first change below, or TearDown would restore the
        // test's own values.
        m_name = settings.Player.GetMultiplayerName();
        m_game = settings.Player.GetMultiplayerGameName();
        std::memcpy(m_joinAddress, settings.Network.JoinAddress, sizeof m_joinAddress);
        m_port = settings.Network.JoinPort;
        m_address = settings.Network.LocalAddressText;
        m_state = GetConnectionScreenState();
        m_selected = GetLevelCatalogue().SelectedIndex;
        m_entries = GetLevelCatalogue().Entries;
        m_largest = GetLevelCatalogue().LargestPlayerCount;
        m_checksum = GetProgramFileChecksum();
        GetConnectionScreenState() = ConnectionScreenState{};
        // Clearing the field first and copying at most its size less one leaves a terminating zero
        // in place.
        std::memset(settings.Network.JoinAddress, 0, sizeof settings.Network.JoinAddress);
        std::strncpy(settings.Network.JoinAddress, "127.0.0.1", sizeof settings.Network.JoinAddress - 1);
        settings.Network.JoinPort = 0;   // any free port
        ASSERT_EQ(m_frontEnd.Gui.CreateFromTable(GetFrontEndWindowTable(), &m_frontEnd), 1);
    }
    void TearDown() override
    {
        // The session closes and its handlers go before the lobby is reset, so that no session is
        // still feeding the lobby while it is cleared.
        NetworkSession::Close();
        NetworkSession::ClearHandlers();
        {
            CLobby& lobby = GetFrontEndLobby();
            // The lock covers just this block and is released before the level selection below.
            std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
            lobby.Reset();
            lobby.LocalSlot = 0;
            lobby.Host = false;
            lobby.ProgramChecksum = 0;
            lobby.LevelChecksum = 0;
            lobby.SelectedLevelName.clear();
            lobby.ClearPings();
        }
        // The selection is dropped while the test's entries are still in place. The saved index
        // belongs to the saved entries, so it can be selected again only after those are back; -1
        // means nothing was selected and is left so.
        SelectLevel(m_frontEnd, -1);
        GetLevelCatalogue().Entries = m_entries;
        GetLevelCatalogue().LargestPlayerCount = m_largest;
        if (m_selected >= 0)
            SelectLevel(m_frontEnd, m_selected);
        SetProgramFileChecksum(m_checksum);
        m_frontEnd.Gui.DeleteGadgets();
        CSettings& settings = GetSettings();
        settings.Player.SetMultiplayerName(m_name.c_str());
        settings.Player.SetMultiplayerGameName(m_game.c_str());
        std::memcpy(settings.Network.JoinAddress, m_joinAddress, sizeof m_joinAddress);
        settings.Network.JoinPort = m_port;
        std::snprintf(settings.Network.LocalAddressText, sizeof settings.Network.LocalAddressText, "%s",
                      m_address.c_str());
        GetConnectionScreenState() = m_state;
        fetest::FrontEndDisplayFixture::TearDown();
    }
    // Finds a text field by window and gadget key. The result is null when the window is missing,
    // no gadget has the key, or the first gadget that has it is not a text input.
    CTextInput* Field(int32_t window, int32_t key)
    {
        CWindow* found = m_frontEnd.Gui.FindWindow(window);
        for (CButton* g = found ? found->FirstGadget : nullptr; g; g = g->Next)
            if (g->KeyId == key)
                return dynamic_cast<CTextInput*>(g);
        return nullptr;
    }
    // The hosted session's description as a search on the loopback finds it.
    static std::vector<uint8_t> HostedDescription()
    {
        // Takes the description straight from the hosting library, then writes in the loopback
        // address and the host's port, the part a real search would supply.
        std::vector<uint8_t> desc(kSessionDescSize);
        uint32_t size = kSessionDescSize;
        EXPECT_EQ(NetworkSession::GetLibrary()->GetSessionDesc(desc.data(), &size), ZKRPLAY_OK);
        const uint8_t loopback[4] = {127, 0, 0, 1};
        std::memcpy(desc.data() + SessionDescOffset::HostAddress, loopback, 4);
        const uint32_t port = NetworkSession::GetLibrary()->HostPort();
        // The port is stored as four bytes, lowest first: 0x1234 becomes 34 12 00 00.
        for (int i = 0; i < 4; ++i)
            desc[SessionDescOffset::HostPort + size_t(i)] = uint8_t(port >> (8 * i));
        return desc;
    }
    // The names in a lobby's player list, by slot.
    static std::vector<std::u16string> ListedNames(const CLobby& lobby)
    {
        // Holds the lobby's lock for the whole walk, so that the slots and their rows belong to
        // one moment.
        std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
        std::vector<std::u16string> names;
        for (int32_t slot : OccupiedLobbySlots(lobby, kLobbySlots)) {
            std::u16string name;
            // The name is read back out of the formatted row, field 0, so the test checks what the
            // list shows and not just the slot's data. A row without that field is left out, which
            // makes the list shorter and the comparison fail.
            if (GetPlayerListField(FormatPlayerListRow(lobby, slot).c_str(), 0, name))
                names.push_back(name);
        }
        return names;
    }

    // Returns a copy made under the lock, so the caller can compare it after the lock is released.
    static std::u16string JoinerLevelName(const CLobby& lobby)
    {
        std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
        return lobby.LevelName;
    }

    CFrontEndComponent m_frontEnd;
    std::u16string m_name, m_game;
    char m_joinAddress[sizeof(CNetworkSettings::JoinAddress)] = {};
    uint16_t m_port = 0;
    std::string m_address;
    ConnectionScreenState m_state;
    int32_t m_selected = -1;
    std::vector<LevelEntry> m_entries;
    uint32_t m_largest = 0;
    uint32_t m_checksum = 0;
};

// Hosts through the connection screen's own function, checks the host's slot and window, joins a
// second machine, waits until both lists agree, and last checks the description that a search
// would show.
TEST_F(LobbyFromConnectionTest, HostAndJoinerSeeEachOtherByNameInThePlayerList)
{
    // Set before hosting, because the session description is expected to carry this value at
    // offset 72.
    SetProgramFileChecksum(0x600DF00Du);
    // One multiplayer map of 4 slots: the hosted lobby opens on it.
    LevelEntry meadow;
    // Seven characters are the six letters and the terminating zero; the checksum below covers the
    // six letters only.
    std::char_traits<char16_t>::copy(meadow.Name, u"Meadow", 7);
    meadow.PlayerCount = 4;
    meadow.Kinds = kLevelKindMultiplayer;
    meadow.NameCrc = LevelNameCrc(meadow.Name, 6);
    GetLevelCatalogue().Entries = {meadow};
    GetLevelCatalogue().LargestPlayerCount = 4;
    // The service has to be found and set up on an open session layer before HostSession can
    // create a session on it.
    ASSERT_EQ(NetworkSession::Open(), 1);
    NetworkServiceRef service;
    ASSERT_EQ(NetworkSession::GetService(0, service), 1);
    ASSERT_EQ(NetworkSession::SetupService(service), 1);
    ASSERT_NE(Field(10, 204), nullptr);
    // Typed in lower case on purpose: the checks below expect "Keeper" and "Den", so the capital
    // letter has to come from the hosting path.
    Field(10, 204)->SetText(u"keeper");
    Field(10, 230)->SetText(u"den");
    // An earlier lobby's start left its buttons disabled.
    CWindow* lobbyWindow = m_frontEnd.Gui.FindWindow(32);
    ASSERT_NE(lobbyWindow, nullptr);
    std::vector<CButton*> buttons;
    for (CButton* g = lobbyWindow->FirstGadget; g; g = g->Next)
        for (int32_t key : {464, 455, 454, 453, 465, 463, 528, 681})
            if (g->KeyId == key)
                buttons.push_back(g);
    // Eight keys are searched for, so a missing button or a key used twice in the window changes
    // the count and stops the test here.
    ASSERT_EQ(buttons.size(), 8u);
    // Disabled by hand to stand for that earlier start; HostSession has to enable each of them
    // again.
    for (CButton* button : buttons)
        button->Enabled = 0;
    ASSERT_EQ(frontend_screens::HostSession(m_frontEnd, 10), 1);
    for (CButton* button : buttons)
        EXPECT_EQ(button->Enabled, 1) << "button " << button->KeyId;

    // The host's own slot is filled at the create.
    CLobby& host = GetFrontEndLobby();
    {
        // The slot is read under the lock, and the block ends before the frames below run.
        std::lock_guard<std::recursive_mutex> guard(host.Lock);
        const LobbySlot& local = host.Slots[host.LocalSlot];
        EXPECT_TRUE(local.Human());
        EXPECT_TRUE(local.Host());
        EXPECT_FALSE(local.Ready());
        EXPECT_EQ(std::u16string(local.Name), u"Keeper");
        FrontEndPlayerEntry entry;
        // The slot's network id must match what the network layer reports for the local player
        // number, not merely be set.
        ASSERT_EQ(FrontEndGetPlayerDesc(entry, uint32_t(NetworkSession::Instance().LocalNumber.load())),
                  uint32_t(ZKRPLAY_OK));
        EXPECT_EQ(local.NetworkId, entry.Id);
        EXPECT_EQ(local.Carried, LobbyCarriedMemory());
        EXPECT_EQ(host.HumanCount, 1);
        EXPECT_EQ(host.ComputerCount, 0);
        EXPECT_TRUE(host.SessionActive);
    }
    EXPECT_EQ(lobbyWindow->Visible, 1);
    EXPECT_EQ(GetLevelCatalogue().SelectedIndex, 0) << "the only map of 2 slots or more";
    // The lobby's title shows the game's name.
    EXPECT_EQ(GetConnectionScreenState().GameName, u"Den");
    CButton* title = nullptr;
    for (CButton* g = lobbyWindow->FirstGadget; g; g = g->Next)
        if (g->KeyId == 443)
            title = g;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->OnDraw, &DrawLobbyTitle);

    // Created once the session exists, because HostedDescription needs the live library and its
    // port.
    JoiningMachine joiner;
    ASSERT_TRUE(joiner.Join(HostedDescription(), u"Ann"));

    // The host runs its lobby window's frame, the joiner its update, until
    // each lists both players by name.
    const std::vector<std::u16string> both = {u"Keeper", u"Ann"};
    bool met = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!met && std::chrono::steady_clock::now() < end) {
        // Both sides are driven from this one loop. The host goes through its window's frame
        // function, as the program does, while the joiner has no window and is updated directly.
        FrontEndLobbyFrame(lobbyWindow, 0, &m_frontEnd);
        joiner.Lobby.Update();
        // The lists are in slot order, so the host has to come first on both machines. The joiner
        // must also have received the level's name, which only the host selected.
        met = ListedNames(host) == both && ListedNames(joiner.Lobby) == both && JoinerLevelName(joiner.Lobby) == u"Meadow";
        if (!met)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(met) << "host lists " << ListedNames(host).size() << ", joiner lists "
                     << ListedNames(joiner.Lobby).size();

    // The session description names this build, so a copy of the same
    // build finds the session joinable.
    std::vector<uint8_t> desc = HostedDescription();
    EXPECT_EQ(JoinerLe32(desc.data() + 72), 0x600DF00Du);
    // This word packs several values. In 0x00040680, for example, bit 0x80 is set, the second byte
    // is 6 for the letters of "Meadow", and the upper half is 4.
    const uint32_t word64 = JoinerLe32(desc.data() + 64);
    EXPECT_EQ(word64 & 0x80u, 0x80u);
    EXPECT_EQ((word64 >> 8) & 0xFFu, 6u) << "the level name's characters";
    EXPECT_EQ(JoinerLe32(desc.data() + 68), uint32_t(meadow.NameCrc));
    // Keeps one fixed copy of the description, so that the two calls below differ only in the
    // program's checksum.
    SessionDescBytes held;
    std::copy(desc.begin(), desc.end(), held.begin());
    bool joinable = false;
    SessionRowText(held, joinable);
    // With two players in, the session is joinable only if the upper half is above 2: a value of 4
    // gives true and 2 gives false.
    EXPECT_EQ(joinable, (JoinerLe32(desc.data() + 64) >> 16) > 2) << "two players in, a seat left";
    // One digit differs from the hosted checksum, and the same description must no longer be
    // joinable. TearDown restores the real value.
    SetProgramFileChecksum(0x600DF00Eu);
    SessionRowText(held, joinable);
    EXPECT_FALSE(joinable) << "another build";
}

} // namespace
