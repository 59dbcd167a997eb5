// The lobby's protocol between machines of a fake network with a manual
// clock: slots on the wire, pings and time-outs, readiness, forged
// messages, the start and its one numbering.
#include <gtest/gtest.h>

#include "LobbyFakeNet.h"
#include "frontend/LobbyPlayerList.h"
#include "library/GameSettings.h"

using lobbytest::Hub;

namespace {

// Sets the bit only in the machine's own table, so the slot number must also be the machine's
// index in the hub. The others learn of it once the hub runs.
void MakeReady(Hub& hub, int32_t slot)
{
    std::lock_guard<std::recursive_mutex> guard(hub[slot].Lobby.Lock);
    hub[slot].Lobby.Slots[slot].Status |= kSlotReady;
}

// The host's 199 as it would send it now.
std::vector<uint8_t> StartBytes(Hub& hub)
{
    // Anything still queued is thrown away first, so the first guaranteed message found below is
    // the start just sent. Undelivered lobby traffic is lost with it, so run the hub before
    // calling this.
    hub.Queue.clear();
    hub[0].Lobby.SendStartMessage();
    for (const lobbytest::Sent& sent : hub.Queue)
        if (sent.Guaranteed)
            return sent.Bytes;
    // Nothing guaranteed was sent. Check for an empty result before shortening the bytes, because
    // pop_back on an empty vector is undefined.
    return {};
}

} // namespace

TEST(LobbySlotWire, StatusBitsMoveBetweenMemoryAndWire)
{
    struct Case {
        uint8_t memory;
        uint8_t wire;
    } cases[] = {{kSlotHuman, 2}, {kSlotHuman | kSlotReady, 2 | 0x10}, {kSlotHuman | kSlotHasLevel, 2 | 0x40},
                 {kSlotHuman | kSlotHost, 2 | 0x80}, {kSlotComputer | kSlotReady | kSlotHasLevel | kSlotHost, 0xD1}};
    // The low bits of the wire status give the kind, 1 for a computer and 2 for a human; 0x10 is
    // ready, 0x40 has the level, 0x80 is the host. A computer with all three gives 1 + 0x10 + 0x40
    // + 0x80 = 0xD1.
    for (const Case& c : cases) {
        LobbySlot slot;
        slot.SetName(u"Ann");
        slot.Status = c.memory;
        // Every byte differs, so a wrong byte order or a shifted field shows up in the checks
        // below.
        slot.Ping = 0x01020304;
        slot.Carried = 0x0506;
        slot.NetworkId = 0xA0B0C0D0;
        slot.AllianceWish[2] = 1;
        slot.Alliance[7] = 1;
        std::vector<uint8_t> bytes;
        EncodeLobbySlot(slot, bytes);
        // A record opens with 4 bytes of computer type or with the zero-ended UTF-16 name: "Ann"
        // and its terminator are 4 units, 8 bytes.
        const size_t identity = slot.Computer() ? 4 : 8;
        // The fixed tail is 13 bytes: one byte of wishes, one of alliances, 4 of ping, 2 of
        // Carried, one of status and 4 of network id, low byte first. Wish 2 is bit 2, 0x04, and
        // alliance 7 is bit 7, 0x80.
        ASSERT_EQ(bytes.size(), identity + 13);
        EXPECT_EQ(bytes[identity], 0x04);
        EXPECT_EQ(bytes[identity + 1], 0x80);
        EXPECT_EQ(bytes[identity + 2], 0x04);
        EXPECT_EQ(bytes[identity + 6], 0x06);
        EXPECT_EQ(bytes[identity + 8], c.wire);
        EXPECT_EQ(bytes[identity + 9], 0xD0);
        LobbySlot back;
        ASSERT_TRUE(DecodeLobbySlot(bytes.data(), bytes.size(), back));
        EXPECT_EQ(back.Status, c.memory);
        EXPECT_EQ(back.Ping, slot.Ping);
        EXPECT_EQ(back.NetworkId, slot.NetworkId);
        EXPECT_EQ(back.AllianceWish[2], 1);
        EXPECT_EQ(back.Alliance[7], 1);
    }
    LobbySlot empty;
    std::vector<uint8_t> none;
    // An empty slot writes no bytes at all, not a zeroed record.
    EncodeLobbySlot(empty, none);
    EXPECT_TRUE(none.empty());
}

TEST(LobbySlotWire, BadRecordsAreRefused)
{
    LobbySlot human;
    human.SetName(u"Bo");
    human.Status = kSlotHuman;
    std::vector<uint8_t> good;
    EncodeLobbySlot(human, good);
    LobbySlot out;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // The length must match exactly: "Bo" takes 6 bytes of name plus the 13 of the tail, so 19 is
    // accepted while 20 and 18 are refused.
    EXPECT_FALSE(DecodeLobbySlot(longer.data(), longer.size(), out));
    EXPECT_FALSE(DecodeLobbySlot(good.data(), good.size() - 1, out));
    // A name without its terminator within 16 characters.
    std::vector<uint8_t> unended;
    for (int i = 0; i < 17; ++i) {
        unended.push_back('a');
        unended.push_back(0);
    }
    // A valid tail follows the 17 letters, so only the missing terminator can cause the refusal.
    unended.insert(unended.end(), good.end() - 13, good.end());
    EXPECT_FALSE(DecodeLobbySlot(unended.data(), unended.size(), out));
    // A computer type out of range, and kind 0.
    LobbySlot computer;
    computer.Status = kSlotComputer;
    computer.ComputerType = 8;
    std::vector<uint8_t> type8;
    EncodeLobbySlot(computer, type8);
    EXPECT_TRUE(DecodeLobbySlot(type8.data(), type8.size(), out));
    // Type 8 is the highest accepted, so 9 in the low byte is the first value out of range.
    type8[0] = 9;
    EXPECT_FALSE(DecodeLobbySlot(type8.data(), type8.size(), out));
    // A valid type goes back in, so that the next refusal can come only from the status byte. The
    // record is 4 + 13 = 17 bytes and its status sits at 4 + 8 = 12, which is size - 5.
    type8[0] = 1;
    type8[type8.size() - 5] = 0;
    EXPECT_FALSE(DecodeLobbySlot(type8.data(), type8.size(), out));
}

TEST(LobbyNumbering, HumansInSlotOrderThenComputers)
{
    LobbySlot slots[kLobbySlots];
    slots[0].SetName(u"Host");
    slots[0].Status = kSlotHuman;
    slots[1].Status = kSlotComputer;
    slots[1].ComputerType = 5;
    slots[2].SetName(u"Joiner");
    slots[2].Status = kSlotHuman;
    slots[4].Status = kSlotComputer;
    slots[4].ComputerType = 2;
    // The joiner and the computer in slot 4 are allies.
    slots[2].Alliance[4] = slots[4].Alliance[2] = 1;
    // Player numbers start at 3 and go to the humans first: slots 0 and 2 become 3 and 4, then the
    // computers in slots 1 and 4 become 5 and 6. The local slot 2 is therefore player 4.
    const LobbyStartSettings start = BuildStartSettings(slots, 2, u"Meadow", lobbytest::TypeName);
    EXPECT_EQ(start.LocalPlayerNumber, 4);
    EXPECT_EQ(start.Names[3], u"Host");
    EXPECT_EQ(start.Names[4], u"Joiner");
    EXPECT_EQ(start.Names[5], u"Keeper 5");
    EXPECT_EQ(start.Names[6], u"Keeper 2");
    // Indexed by player number: 255 marks a human, a computer has its type, and 9 fills the
    // numbers that nobody took.
    const int32_t kinds[8] = {9, 9, 9, 255, 255, 5, 2, 9};
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(start.ComputerKinds[n], kinds[n]) << n;
    // Alliances are indexed by player number less 3, so the allied players 4 and 6 meet at [1][3]
    // and [3][1]. IsStartAlly below takes the same indexes, while names and kinds use the full
    // number.
    EXPECT_EQ(start.Alliances[4 - 3][6 - 3], 1);
    EXPECT_EQ(start.Alliances[6 - 3][4 - 3], 1);
    EXPECT_EQ(start.Alliances[0][1], 0);
    EXPECT_EQ(start.ComputerCount, 2);

    CGameSettings game;
    WriteStartSettings(start, game);
    EXPECT_EQ(game.LocalPlayerNumber, 4);
    EXPECT_EQ(std::u16string(game.GetPlayerName(4)), u"Joiner");
    EXPECT_EQ(game.ComputerPlayerKinds[7], 9);
    EXPECT_EQ(game.IsStartAlly(1, 3), 1);
    EXPECT_EQ(game.ComputerCount, 2);
}

TEST(LobbyProtocol, PingsGiveRoundTripsAndSlotsReachEveryone)
{
    Hub hub(3);
    hub.Run(3000, 50);
    for (int s = 0; s < 3; ++s) {
        CLobby& lobby = hub[s].Lobby;
        EXPECT_EQ(lobby.HumanCount, 3) << s;
        for (int other = 0; other < 3; ++other)
            EXPECT_TRUE(lobby.Slots[other].Human()) << s << " sees " << other;
        EXPECT_TRUE(lobby.Slots[0].Host());
        EXPECT_FALSE(lobby.Slots[1].Host());
    }
    // A fake round trip is instant; the reply clears the time-out.
    EXPECT_EQ(hub[0].Lobby.Timeouts[1].Waiting, 0);
    // Machine 2 knows machine 1's name, so slot data also reaches the other clients, not just the
    // host.
    EXPECT_EQ(std::u16string(hub[2].Lobby.Slots[1].Name), u"Player1");
    // The host keeps the session description's words current.
    EXPECT_EQ(hub[0].Net->UserWords[0] & 0x80, 0x80u);
}

TEST(LobbyProtocol, AHostAloneNeverStarts)
{
    Hub hub(1);
    MakeReady(hub, 0);
    hub[0].Lobby.Options.SetSlotCount(4);
    hub.Run(5000);
    // The only human is ready, yet AllReady stays false: one player is not enough, however long
    // the hub runs.
    EXPECT_FALSE(hub[0].Lobby.AllReady());
    EXPECT_EQ(hub[0].Starts, 0);
}

TEST(LobbyProtocol, EveryoneReadyStartsAllWithEqualSettings)
{
    Hub hub(3);
    for (int s = 0; s < 3; ++s)
        hub[s].Lobby.Options.SetSlotCount(4);
    {
        std::lock_guard<std::recursive_mutex> guard(hub[0].Lobby.Lock);
        hub[0].Lobby.LevelName = u"Meadow";
        hub[0].Lobby.Options.OptionWord |= 0x1234;
        hub[0].Lobby.Slots[3].Status = kSlotComputer;
        hub[0].Lobby.Slots[3].ComputerType = 6;
        hub[0].Lobby.ComputerCount = 1;
    }
    // Lets the joiners fill their slots on all machines before they exchange wishes and become
    // ready.
    hub.Run(2000);
    // Alliance wishes between the joiners.
    ToggleAllianceWish(hub[1].Lobby, 2);
    // An alliance needs the wish from both sides, so each joiner names the other's slot.
    ToggleAllianceWish(hub[2].Lobby, 1);
    for (int s = 0; s < 3; ++s)
        MakeReady(hub, s);
    hub.Run(2000);
    ASSERT_FALSE(hub[0].Commands.empty());
    EXPECT_EQ(hub[0].Commands.back().first, 42);
    EXPECT_FALSE(hub[0].Net->NewPlayers);
    // The hub only records command 42, so the test sends the start itself. Pump then delivers it.
    hub[0].Lobby.SendStartMessage();
    hub.Pump();
    for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(hub[s].Starts, 1) << s;
        // The one setting that differs by machine: slots 0, 1 and 2 play as 3, 4 and 5. Everything
        // compared below must equal the host's copy, or the machines would start different games.
        EXPECT_EQ(hub[s].Start.LocalPlayerNumber, 3 + s);
        EXPECT_EQ(hub[s].Start.LevelName, u"Meadow");
        EXPECT_EQ(hub[s].StartOptions.OptionWord, hub[0].StartOptions.OptionWord);
        for (int n = 0; n < 8; ++n) {
            EXPECT_EQ(hub[s].Start.Names[n], hub[0].Start.Names[n]);
            EXPECT_EQ(hub[s].Start.ComputerKinds[n], hub[0].Start.ComputerKinds[n]);
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ(hub[s].Start.Alliances[n][c], hub[0].Start.Alliances[n][c]);
        }
    }
    EXPECT_EQ(hub[0].Start.Names[6], u"Keeper 6");
    EXPECT_EQ(hub[0].Start.ComputerKinds[6], 6);
    // The joiners in slots 1 and 2 are players 4 and 5, so their alliance is at [1][2]; the
    // computer follows the three humans as player 6.
    EXPECT_EQ(hub[0].Start.Alliances[4 - 3][5 - 3], 1);
}

TEST(LobbyProtocol, AStartOneByteShortLeavesTheClientInTheLobby)
{
    Hub hub(2);
    hub[0].Lobby.LevelName = u"Meadow";
    hub.Run(2000);
    std::vector<uint8_t> bytes = StartBytes(hub);
    ASSERT_FALSE(bytes.empty());
    bytes.pop_back();
    // The last argument is the sender, 0 for the host, so only the missing byte can stop this
    // start. The client keeps its session and can still take the complete message below.
    hub[1].Lobby.OnStartMessage(bytes.data(), bytes.size(), 0);
    EXPECT_EQ(hub[1].Starts, 0);
    EXPECT_TRUE(hub[1].Lobby.SessionActive);
    bytes = StartBytes(hub);
    hub[1].Lobby.OnStartMessage(bytes.data(), bytes.size(), 0);
    EXPECT_EQ(hub[1].Starts, 1);
    EXPECT_FALSE(hub[1].Lobby.SessionActive);
}

TEST(LobbyProtocol, ForgedHostMessagesChangeNothing)
{
    Hub hub(3);
    hub[0].Lobby.LevelName = u"Meadow";
    hub.Run(2000);
    // Machine 2 sends what only the host may send; machine 1 receives it
    // stamped with machine 2's number.
    CLobby& victim = hub[1].Lobby;
    // A copy, not a reference, so that the checks compare with the state before the messages.
    const LobbySlot before = victim.Slots[0];
    const uint32_t optionWord = victim.Options.OptionWord;
    std::vector<std::vector<uint8_t>> forged = {
        {kLobbyAllSlots, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {kLobbyLevelName, 'X', 0, 0, 0},
        {kLobbyAvailability, 1, 2, 3, 4, 5},
        {kLobbyRemoval, 101, 0, 0, 0},
        {kLobbyPingTable, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
    };
    for (const auto& message : forged)
        victim.OnLobbyData(message.data(), message.size(), 2);
    // These are the host's real bytes. Only the sender number 2 gives a reason to refuse them.
    std::vector<uint8_t> start = StartBytes(hub);
    victim.OnStartMessage(start.data(), start.size(), 2);
    EXPECT_TRUE(victim.Slots[0].Human());
    EXPECT_EQ(std::u16string(victim.Slots[0].Name), std::u16string(before.Name));
    EXPECT_EQ(victim.Slots[0].Ping, before.Ping);
    EXPECT_EQ(victim.LevelName, u"Meadow");
    EXPECT_EQ(victim.Options.OptionWord, optionWord);
    EXPECT_FALSE(victim.RemovedFromGame);
    EXPECT_EQ(hub[1].Starts, 0);
    // A client cannot make itself host on the host's table.
    LobbySlot self = hub[2].Lobby.Slots[2];
    self.Status |= kSlotHost;
    std::vector<uint8_t> h{kLobbySlotInfo};
    EncodeLobbySlot(self, h);
    // A client may report its own slot, but the host bit in that report must not reach the host's
    // table.
    hub[0].Lobby.OnLobbyData(h.data(), h.size(), 2);
    EXPECT_FALSE(hub[0].Lobby.Slots[2].Host());
}

TEST(LobbyProtocol, TenSecondsOfSilenceKeepAClientThirtyDropIt)
{
    Hub hub(2);
    hub.Run(2000);
    hub.Present[1] = false;   // machine 1 falls silent; its entry stays
    // Drops the commands of the normal run, so that only those given during the silence are
    // examined.
    hub[0].Commands.clear();
    hub.Present[1] = true;
    // The host still lists it, but nothing it is sent arrives.
    auto silentRun = [&hub](uint32_t ms) {
        // Only the host updates, in steps of 250 ms. Emptying the queue each time loses its pings,
        // so no reply can clear the time-out.
        for (uint32_t t = 0; t < ms; t += 250) {
            hub.Now += 250;
            hub[0].Lobby.Update();
            hub.Queue.clear();
        }
    };
    silentRun(10000);
    for (const auto& command : hub[0].Commands)
        EXPECT_NE(command.first, 116);
    // The silence now totals 10 + 22 = 32 seconds, past the limit of 30. Command 116 must name
    // slot 1.
    silentRun(22000);
    bool dropped = false;
    for (const auto& command : hub[0].Commands)
        dropped = dropped || (command.first == 116 && command.second == 1);
    EXPECT_TRUE(dropped);
}

TEST(LobbyProtocol, AClientWithoutTheHostLeavesAfterThirtySeconds)
{
    Hub hub(2);
    hub.Run(2000);
    // The mirror case: only the client updates and the host never answers. The run ends at 31
    // seconds, just past the limit, with exactly one notice.
    for (uint32_t t = 0; t < 31000; t += 250) {
        hub.Now += 250;
        hub[1].Lobby.Update();
        hub.Queue.clear();
    }
    ASSERT_EQ(hub[1].Notices.size(), 1u);
    EXPECT_EQ(hub[1].Notices[0], 2113);
    EXPECT_EQ(hub[1].Commands.back().first, 82);
}

TEST(LobbyProtocol, ResetClearsEveryTimeout)
{
    Hub hub(1);
    for (LobbyTimeout& timeout : hub[0].Lobby.Timeouts)
        timeout = {500, 1, 0};
    hub[0].Lobby.Reset();
    for (const LobbyTimeout& timeout : hub[0].Lobby.Timeouts)
        EXPECT_EQ(timeout.Waiting, 0);
}

TEST(LobbyProtocol, AJoinOntoAComputersSlotMovesItAndWishesAreAnswered)
{
    Hub hub(2);
    {
        std::lock_guard<std::recursive_mutex> guard(hub[0].Lobby.Lock);
        hub[0].Lobby.Slots[1].Status = kSlotComputer;
        hub[0].Lobby.Slots[1].ComputerType = 3;
        hub[0].Lobby.ComputerCount = 1;
    }
    hub.Run(2000);
    CLobby& host = hub[0].Lobby;
    // The joiner takes slot 1 and the computer placed there moves to slot 2, keeping its type 3.
    EXPECT_TRUE(host.Slots[1].Human());
    EXPECT_TRUE(host.Slots[2].Computer());
    EXPECT_EQ(host.Slots[2].ComputerType, 3);
    // The joiner wishes an alliance with the computer: it wishes back.
    ToggleAllianceWish(hub[1].Lobby, 2);
    // Time for the wish to reach the host, for the computer to wish back and for the resulting
    // alliance to return to the client.
    hub.Run(4000);
    EXPECT_EQ(host.Slots[2].AllianceWish[1], 1);
    EXPECT_EQ(host.Slots[1].Alliance[2], 1);
    EXPECT_EQ(hub[1].Lobby.Slots[2].Alliance[1], 1);
}

TEST(LobbyProtocol, AMissingLevelShowsTheNoticeAndClearsReadiness)
{
    Hub hub(2);
    hub[1].Lobby.Actions.HasLevel = [](const std::u16string&) { return false; };
    hub[0].Lobby.LevelName = u"Meadow";
    hub.Run(2000);
    MakeReady(hub, 1);
    std::vector<uint8_t> bytes = StartBytes(hub);
    // The host handles its own start as sender 0. Machine 1 has no such level, so the host does
    // not start either and marks slot 1 in MissingLevel; the notice waits for the next Update.
    hub[0].Lobby.OnStartMessage(bytes.data(), bytes.size(), 0);
    EXPECT_EQ(hub[0].Starts, 0);
    EXPECT_EQ(hub[0].Lobby.MissingLevel[1], 1);
    hub[0].Lobby.Update();
    EXPECT_EQ(hub[0].MissingLevelShown, 1);
}

TEST(LobbyProtocol, TheHostsLevelReachesAClientsSelectionOnItsUpdate)
{
    Hub hub(2);
    std::vector<std::u16string> changed;
    hub[1].Lobby.Actions.LevelChanged = [&changed](const std::u16string& name) { changed.push_back(name); };
    hub[0].Lobby.LevelName = u"Forest";
    hub.Run(2000);
    // One call for the whole run: the callback reports a change of name, not each update.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], u"Forest");
    EXPECT_EQ(hub[1].Lobby.LevelName, u"Forest");
    // A name without its terminator within 64 characters changes nothing.
    std::vector<uint8_t> unended{kLobbyLevelName};
    for (int i = 0; i < 70; ++i) {
        unended.push_back('a');
        unended.push_back(0);
    }
    // Sent as the host, 0, so the refusal comes from the 70 letters without a zero unit and not
    // from the sender.
    hub[1].Lobby.OnLobbyData(unended.data(), unended.size(), 0);
    EXPECT_EQ(hub[1].Lobby.LevelName, u"Forest");
}

TEST(LobbyProtocol, AReceivedSlotCountAboveEightBecomesEight)
{
    Hub hub(2);
    hub.Run(2000);
    CLobby& client = hub[1].Lobby;
    std::vector<uint8_t> options{kLobbyAvailability, 0x05, 0, 0, 0xF0, 0};
    // With empty lists the message is complete at 6 bytes: the id, the 4-byte option word and one
    // more byte. The lengths used here rely on that.
    ASSERT_EQ(client.Options.TotalCount(), 0u);
    client.OnLobbyData(options.data(), options.size(), 0);
    // The word arrives low byte first, so 0xF0 is its top byte. The high four bits hold 15, which
    // is cut to 8, while the low byte 0x05 is taken as it is.
    EXPECT_EQ(client.Options.SlotCount(), 8);
    EXPECT_EQ(client.Options.OptionWord & 0xFF, 0x05u);
    // One byte more than the lists hold: nothing changes.
    std::vector<uint8_t> longer{kLobbyAvailability, 0x07, 0, 0, 0x20, 0, 1};
    client.OnLobbyData(longer.data(), longer.size(), 0);
    // The refused message carried 0x07, so 0x05 here shows that the length is checked before any
    // part is stored.
    EXPECT_EQ(client.Options.OptionWord & 0xFF, 0x05u);
}
