// The lobby's player list and chat.
#include <gtest/gtest.h>

#include "LobbyFakeNet.h"
#include "frontend/LobbyPlayerList.h"

using lobbytest::Hub;

// The first character says how many channel digits follow: "41234hello" is 4 digits, channel 1234,
// then the text "hello". The machine on channel 1234 draws the line, the one on 1235 draws
// nothing.
TEST(LobbyChat, TheChannelPrefixChoosesWhoSeesIt)
{
    Hub hub(2);
    hub.Run(2000);
    hub[0].Lobby.ChatChannel = 1234;
    hub[1].Lobby.ChatChannel = 1235;
    for (int s = 0; s < 2; ++s)
        hub[s].Lobby.OnChatMessage(1, u"41234hello");
    const std::vector<ChatLineShown> shown = ChatLinesToDraw(hub[0].Lobby);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text, u"Player1: hello");
    EXPECT_EQ(shown[0].Slot, 1);
    EXPECT_TRUE(ChatLinesToDraw(hub[1].Lobby).empty());
    // A prefix longer than the text, a digit count of 0, a stranger.
    const char16_t* bad[] = {u"9123", u"0hello", u"4123", u"x1234hi"};
    // "9123" asks for 9 digits and has 3, "4123" asks for 4 and has 3, and "x1234hi" does not
    // start with a digit. ChatLines staying at 1 shows that such texts are refused on arrival, not
    // merely left undrawn.
    for (const char16_t* text : bad)
        hub[0].Lobby.OnChatMessage(1, text);
    hub[0].Lobby.OnChatMessage(9, u"41234hi");
    EXPECT_EQ(hub[0].Lobby.ChatLines.size(), 1u);
}

TEST(LobbyChat, SendingPrefixesTheChannel)
{
    Hub hub(2);
    hub[0].Lobby.ChatChannel = 1234;
    ASSERT_TRUE(SendChatMessage(hub[0].Lobby, u"hello"));
    ASSERT_EQ(hub.Chats.size(), 1u);
    EXPECT_EQ(hub.Chats[0].second, u"41234hello");
}

TEST(LobbyChat, AtMostFiveRowsAndTheLast256Lines)
{
    Hub hub(1);
    CLobby& lobby = hub[0].Lobby;
    // The lambda holds this by reference, so a later change affects only lines that arrive after
    // it. Each line's row count is kept in ChatLineRows, which is why the older lines still count
    // 2 rows at the end.
    int32_t rows = 2;
    lobby.MeasureChatLine = [&rows](const std::u16string&) { return rows; };
    for (int i = 0; i < 300; ++i)
        lobby.OnChatMessage(0, u"10hi");
    EXPECT_EQ(lobby.ChatLines.size(), 256u);
    // Rows 2 + 2 = 4, a third brings 6: two messages.
    EXPECT_EQ(ChatLinesToDraw(lobby).size(), 2u);
    // A line that cannot be measured counts one row: 1 + 2 + 2 = 5 fit.
    rows = 0;
    lobby.OnChatMessage(0, u"10hi");
    EXPECT_EQ(lobby.ChatLineRows.back(), 1);
    EXPECT_EQ(ChatLinesToDraw(lobby).size(), 3u);
}

TEST(LobbyPlayerList, TwoSlotsAndThreePlayersBlinkRed)
{
    Hub hub(3);
    CLobby& lobby = hub[0].Lobby;
    // Set directly, since this hub is never run. Three humans against 2 slots turn the line red,
    // shown at 500 and hidden at 1500; with 3 slots everyone fits and it stays visible.
    lobby.HumanCount = 3;
    lobby.Options.SetSlotCount(2);
    EXPECT_TRUE(GetSlotCountLineStyle(lobby, 500).Red);
    EXPECT_TRUE(GetSlotCountLineStyle(lobby, 500).Visible);
    EXPECT_FALSE(GetSlotCountLineStyle(lobby, 1500).Visible);
    lobby.Options.SetSlotCount(3);
    EXPECT_FALSE(GetSlotCountLineStyle(lobby, 1500).Red);
    EXPECT_TRUE(GetSlotCountLineStyle(lobby, 1500).Visible);
}

TEST(LobbyPlayerList, RemoveCases)
{
    // The skirmish set-up: the only computer player stays, one of two goes.
    Hub skirmish(1);
    CLobby& set = skirmish[0].Lobby;
    set.Slots[1].Status = kSlotComputer;
    set.ComputerCount = 1;
    // ComputerCount decides here: at 1 the call is refused, at 2 the same call empties the slot
    // and lowers the count.
    EXPECT_FALSE(RemovePlayer(set, -1, 0, 1));
    EXPECT_TRUE(set.Slots[1].Computer());
    set.Slots[2].Status = kSlotComputer;
    set.ComputerCount = 2;
    EXPECT_TRUE(RemovePlayer(set, -1, 0, 1));
    EXPECT_TRUE(set.Slots[1].Empty());
    EXPECT_EQ(set.ComputerCount, 1);
    EXPECT_FALSE(RemovePlayer(set, -1, 0, 0));   // a human stays
    // The lobby: the host removes even the last computer player and sends a
    // human the removal; a client's button does nothing.
    Hub hub(2);
    hub.Run(2000);
    CLobby& host = hub[0].Lobby;
    host.Slots[3].Status = kSlotComputer;
    host.ComputerCount = 1;
    EXPECT_TRUE(RemovePlayer(host, 0, 0, 3));
    EXPECT_EQ(host.ComputerCount, 0);
    EXPECT_TRUE(RemovePlayer(host, 0, 0, 1));
    // Bit n stands for slot n, so removing slot 1 sets 1 << 1 = 0x02.
    EXPECT_EQ(host.RemovedMask, 0x02);
    hub.Pump();
    EXPECT_TRUE(hub[1].Lobby.RemovedFromGame);
    EXPECT_FALSE(RemovePlayer(hub[1].Lobby, 0, 0, 0));
    // The removed client leaves at its next check, with text 2115.
    hub.Now += 1000;
    // The removal message only raises RemovedFromGame; the notice follows from Update, so the
    // clock is moved on first.
    hub[1].Lobby.Update();
    ASSERT_FALSE(hub[1].Notices.empty());
    EXPECT_EQ(hub[1].Notices.back(), 2115);
}

TEST(LobbyPlayerList, OnesOwnAllianceBoxDoesNothing)
{
    Hub hub(2);
    CLobby& lobby = hub[1].Lobby;
    // The toggle changes the wishes of the machine's own slot. That is slot 1 here, so naming 1
    // must leave its whole row at 0, while naming 0 flips one entry.
    ToggleAllianceWish(lobby, 1);
    for (uint8_t wish : lobby.Slots[1].AllianceWish)
        EXPECT_EQ(wish, 0);
    ToggleAllianceWish(lobby, 0);
    EXPECT_EQ(lobby.Slots[1].AllianceWish[0], 1);
    ToggleAllianceWish(lobby, 0);
    EXPECT_EQ(lobby.Slots[1].AllianceWish[0], 0);
}

TEST(LobbyPlayerList, ComputerTypesStepRoundAndRowsCarryThreeFields)
{
    Hub hub(1);
    CLobby& lobby = hub[0].Lobby;
    lobby.Slots[1].Status = kSlotComputer;
    lobby.Slots[1].ComputerType = 8;
    // Types run from 0 to 8 and wrap both ways: 8 steps on to 0, and 0 steps back to 8.
    NextComputerType(lobby, 1);
    EXPECT_EQ(lobby.Slots[1].ComputerType, 0);
    PreviousComputerType(lobby, 1);
    EXPECT_EQ(lobby.Slots[1].ComputerType, 8);
    lobby.Slots[0].Ping = 42;
    lobby.Slots[0].Carried = 257;
    const std::u16string row = FormatPlayerListRow(lobby, 0);
    std::u16string field;
    ASSERT_TRUE(GetPlayerListField(row.c_str(), 1, field));
    EXPECT_EQ(field, u"42");
    ASSERT_TRUE(GetPlayerListField(row.c_str(), 2, field));
    EXPECT_EQ(field, u"257");
    EXPECT_FALSE(GetPlayerListField(row.c_str(), 3, field));
    // The temporary row lives until the end of this full expression, so its c_str() stays valid
    // during the call; the result is kept in field.
    ASSERT_TRUE(GetPlayerListField(FormatPlayerListRow(lobby, 1).c_str(), 0, field));
    EXPECT_EQ(field, u"Keeper 8");
    ToggleReady(lobby);
    EXPECT_TRUE(lobby.Slots[0].Ready());
}

TEST(LobbyPlayerList, TheMissingLevelMessageTakesTheNameOnlyForItsFirstPercentS)
{
    EXPECT_EQ(MissingLevelMessage("Level %s is missing", u"Meadow"), u"Level Meadow is missing");
    // The text is not used as a printf format: other specifiers and a second %s come through as
    // plain characters.
    EXPECT_EQ(MissingLevelMessage("%n %x %s %s", u"A"), u"%n %x A %s");
    EXPECT_EQ(MissingLevelMessage(nullptr, u"A"), u"");
    EXPECT_EQ(MissingLevelMessage("no name", u"A"), u"no name");
}
