// The connection screens over the loopback stand-in: a host made from the
// first screen's name fields (title-cased, stored, lobby opened), found by
// another machine's search and joined from the session list; the TCP/IP
// screen hosts only with a port from 1 to 65535.
#include "frontend/ConnectionScreens.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FrontEndSupport.h"
#include "frontend/FrontEndScreens.h"
#include "frontend/FrontEndNetwork.h"
#include "frontend/LevelSelection.h"
#include "frontend/Lobby.h"
#include "game/gui/TextGadgets.h"
#include "game/loop/NetworkSession.h"
#include "net/NetTestSupport.h"

namespace {

// Runs the connection screens' host, search and join steps against test machines instead of a real
// network, and in one test against the session layer's own services. SetUp saves the names, port,
// address text, screen state and selected level, then clears the screen state and builds the
// windows. TearDown ends the session, resets the lobby and puts the saved values back. Host and
// joiner share one set of settings and one session layer, so a test changes sides by storing the
// other machine's library.
class ConnectionLoopbackTest : public fetest::FrontEndDisplayFixture {
protected:
    void SetUp() override
    {
        fetest::FrontEndDisplayFixture::SetUp();
        const CPlayerSettings& player = GetSettings().Player;
        m_name = player.GetMultiplayerName();
        m_game = player.GetMultiplayerGameName();
        m_port = GetSettings().Network.JoinPort;
        m_address = GetSettings().Network.LocalAddressText;
        m_state = GetConnectionScreenState();
        m_selected = GetLevelCatalogue().SelectedIndex;
        GetConnectionScreenState() = ConnectionScreenState{};
        ASSERT_EQ(m_frontEnd.Gui.CreateFromTable(GetFrontEndWindowTable(), &m_frontEnd), 1);
    }
    void TearDown() override
    {
        // The test's machines are locals of its body and are gone by now. The pointer has to be
        // emptied before Close, or Close would work on a destroyed library.
        if (m_storedLibrary)
            NetworkSession::Instance().Library.store(nullptr);
        NetworkSession::Close();
        NetworkSession::ClearHandlers();
        {
            // A create or join began the front end's lobby.
            CLobby& lobby = GetFrontEndLobby();
            // Held over the reset and the field writes, so that no other holder of the lock sees
            // the lobby half cleared. The block ends the lock before the level is selected.
            std::lock_guard<std::recursive_mutex> guard(lobby.Lock);
            lobby.Reset();
            lobby.LocalSlot = 0;
            lobby.Host = false;
            lobby.ProgramChecksum = 0;
        }
        // Comes before DeleteGadgets, while the front end still has its windows.
        if (GetLevelCatalogue().SelectedIndex != m_selected)
            SelectLevel(m_frontEnd, m_selected);
        m_frontEnd.Gui.DeleteGadgets();
        CPlayerSettings& player = GetSettings().Player;
        player.SetMultiplayerName(m_name.c_str());
        player.SetMultiplayerGameName(m_game.c_str());
        GetSettings().Network.JoinPort = m_port;
        // The address the service reported stays in the settings, where the
        // lobby's address line would show it to later tests.
        std::snprintf(GetSettings().Network.LocalAddressText, sizeof GetSettings().Network.LocalAddressText, "%s",
                      m_address.c_str());
        GetConnectionScreenState() = m_state;
        fetest::FrontEndDisplayFixture::TearDown();
    }
    CTextInput* Field(int32_t window, int32_t key)
    {
        CWindow* found = m_frontEnd.Gui.FindWindow(window);
        // The first gadget with the key decides the result. It is null when the window or key is
        // not found, and also when that gadget is not a text input.
        for (CButton* g = found ? found->FirstGadget : nullptr; g; g = g->Next)
            if (g->KeyId == key)
                return dynamic_cast<CTextInput*>(g);
        return nullptr;
    }

    // A test machine's library as the session layer's (not the layer's own:
    // it is only let go, never closed, at the end).
    void UseLibrary(nettest::Machine& machine)
    {
        // Tells TearDown that the stored library is borrowed. The flag stays set however often the
        // test changes machines.
        m_storedLibrary = true;
        NetworkSession::Instance().Library.store(&machine.Play());
    }

    bool m_storedLibrary = false;
    CFrontEndComponent m_frontEnd;
    std::u16string m_name, m_game;
    uint16_t m_port = 0;
    std::string m_address;
    ConnectionScreenState m_state;
    int32_t m_selected = -1;
};

TEST_F(ConnectionLoopbackTest, HostIsFoundAndJoined)
{
    nettest::Machine host;
    UseLibrary(host);
    ASSERT_NE(Field(10, 204), nullptr);
    Field(10, 204)->SetText(u"old tOWER guard");
    Field(10, 230)->SetText(u"dEN");
    // Reads window 10's two name fields, so both are filled in first. The checks below expect the
    // title-cased names in the settings and the lobby window 32 on show.
    ASSERT_EQ(frontend_screens::HostSession(m_frontEnd, 10), 1);
    EXPECT_EQ(m_frontEnd.FrontEndScreen, 16);
    ASSERT_NE(m_frontEnd.Gui.FindWindow(32), nullptr);
    EXPECT_EQ(m_frontEnd.Gui.FindWindow(32)->Visible, 1);
    EXPECT_EQ(std::u16string(GetSettings().Player.GetMultiplayerName()), u"Old Tower Guard");
    EXPECT_EQ(std::u16string(GetSettings().Player.GetMultiplayerGameName()), u"Den");

    // Built with the host's port, so that its search reaches that host.
    nettest::Machine joiner(host.Port());
    ASSERT_EQ(joiner.Search(0), uint32_t(ZKRPLAY_OK));
    // The answer comes in some time after Search returns, so the test polls for it.
    ASSERT_TRUE(nettest::WaitFor([&] { return !joiner.Found().empty(); }));
    const std::vector<uint8_t> found = joiner.Found()[0];
    // The copy below writes into an array of fixed size, so a longer description must stop the
    // test here.
    ASSERT_EQ(found.size(), size_t(kSessionDescSize));
    SessionDescBytes desc;
    std::copy(found.begin(), found.end(), desc.begin());
    // The found session is handed to the screen directly, without the screen's own search.
    // BuildSessionRows then makes row 0, which JoinSession picks through SelectedRow.
    ASSERT_TRUE(HoldSession(desc));
    BuildSessionRows();
    ASSERT_EQ(GetConnectionScreenState().Rows.size(), 1u);
    // Compares just the name column and the '#' that ends it; the columns after it depend on
    // player count and version.
    EXPECT_EQ(GetConnectionScreenState().Rows[0].substr(0, 4), u"Den#");

    UseLibrary(joiner);
    Field(10, 204)->SetText(u"second");
    m_frontEnd.SelectedRow = 0;
    ASSERT_EQ(frontend_screens::JoinSession(m_frontEnd, 10), 1);
    EXPECT_EQ(GetConnectionScreenState().GameName, u"Den");
    EXPECT_EQ(std::u16string(GetSettings().Player.GetMultiplayerName()), u"Second");
    EXPECT_TRUE(nettest::WaitFor([&] {
        FrontEndPlayerEntry entries[8];
        // Asks from the host's side whether the join arrived. Two entries present are the host and
        // the joiner; a failed call counts as 0 and is tried again.
        UseLibrary(host);
        int32_t present = 0;
        if (FrontEndGetPlayerInfo(entries))
            for (const FrontEndPlayerEntry& entry : entries)
                present += entry.Present() ? 1 : 0;
        return present == 2;
    }));
}

TEST_F(ConnectionLoopbackTest, AddressScreenHostsOnlyWithAPortFrom1To65535)
{
    nettest::Machine host;
    UseLibrary(host);
    ASSERT_NE(Field(11, 530), nullptr);
    Field(11, 221)->SetText(u"keeper");
    Field(11, 227)->SetText(u"pit");
    // A valid port is already stored, so a refused text must not fall back on it.
    GetSettings().Network.JoinPort = 7575;
    // Empty, zero, just too high, far too high, and digits with a letter after them. Cut to 16
    // bits, 99999 would become 34463 and pass for a valid port, so the range has to be checked
    // before narrowing.
    for (const char16_t* port : {u"", u"0", u"65536", u"99999", u"75a"}) {
        Field(11, 530)->SetText(port);
        // The message gives the text's length because a narrow stream does not print char16_t
        // text.
        EXPECT_EQ(frontend_screens::HostSession(m_frontEnd, 11), 0) << "port text of " << std::char_traits<char16_t>::length(port) << " characters";
        EXPECT_NE(m_frontEnd.FrontEndScreen, 16);
    }
    // The same screen then hosts, so the refusals before it leave nothing behind that blocks a
    // good port.
    Field(11, 530)->SetText(u"7575");
    EXPECT_EQ(frontend_screens::HostSession(m_frontEnd, 11), 1);
    EXPECT_EQ(m_frontEnd.FrontEndScreen, 16);
}

TEST_F(ConnectionLoopbackTest, ChoosingTheInternetServiceOpensTheAddressScreen)
{
    ASSERT_EQ(NetworkSession::Open(), 1);
    GetSettings().Player.SetMultiplayerName(u"Keeper");
    GetSettings().Player.SetMultiplayerGameName(u"Pit");
    FrontEndCommand(0, 8, &m_frontEnd);
    const ConnectionScreenState& state = GetConnectionScreenState();
    ASSERT_GE(state.Services.size(), 2u) << "the services, then the direct server row";
    int32_t row = -1;
    const int32_t preferred = NetworkSession::Instance().PreferredService;
    // 255 is ruled out before the value is used as a row number.
    ASSERT_NE(preferred, 255);
    row = preferred;
    m_frontEnd.SelectedRow = row;
    ShowFrontEndWindow(m_frontEnd, 1, 3);
    // Acts on the selected row, so SelectedRow is set before it. Afterwards the address window 11
    // has taken the place of window 3 and the selection is back at -1.
    FrontEndCommand(0, 13, &m_frontEnd);
    EXPECT_EQ(state.AddressKinds[0], kAddressKindText);
    EXPECT_EQ(state.AddressKinds[1], kAddressKindPort);
    EXPECT_EQ(state.AddressKinds[2], kAddressKindEnd);
    ASSERT_NE(m_frontEnd.Gui.FindWindow(11), nullptr);
    EXPECT_EQ(m_frontEnd.Gui.FindWindow(11)->Visible, 1);
    EXPECT_EQ(m_frontEnd.Gui.FindWindow(3)->Visible, 0);
    EXPECT_EQ(m_frontEnd.SelectedRow, -1);
    EXPECT_EQ(std::u16string(Field(11, 221)->GetText()), u"Keeper");
    EXPECT_EQ(std::u16string(Field(11, 227)->GetText()), u"Pit");
    EXPECT_EQ(std::u16string(Field(11, 530)->GetText()), u"7575");

    // The search button opens stopped: its first press asks for a search.
    CWindow* window = m_frontEnd.Gui.FindWindow(11);
    CButton* search = nullptr;
    // Walks the list itself because Field gives back only text inputs.
    for (CButton* g = window->FirstGadget; g; g = g->Next)
        if (g->KeyId == 223)
            search = g;
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->Param1, 1);
    ConnectionSearchButton(search->Param1, search->Param2, &m_frontEnd);
    EXPECT_EQ(state.StartPending, 1);
    EXPECT_EQ(search->Arg3, 1);
    // TearDown closes again, so Close must accept a session that is already closed.
    NetworkSession::Close();
}

} // namespace
