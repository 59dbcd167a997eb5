// Two to four lobbies in one process, each over its own network library
// object on the loopback: they meet, ping, agree and start the same game.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "frontend/Lobby.h"
#include "frontend/LobbyPlayerList.h"
#include "platform/net/ZKRPlay.h"

namespace {

const ZKRGuid kLobbyLoopbackApplication = {{'d', 'e', 'e', 'p', 's', '-', 'l', 'o', 'b', 'b', 'y', 0, 0, 0, 0, 1}};

// Lowest byte first, so 01 02 00 00 reads as 0x0201.
uint32_t LoopbackLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One machine: a library object on the loopback and a lobby over it.
class LoopbackMachine : public LobbyNetwork {
public:
    // Sets up the library first and the lobby after it. The callbacks are in place before any
    // session exists, and the slot count and level are set after Reset so that the reset cannot
    // undo them.
    LoopbackMachine()
    {
        EXPECT_NE(m_play.StartupNetwork(&LoopbackMachine::OnEvent), 0);
        const std::u16string address = u"127.0.0.1";
        MpaidINetRecord inet{address.c_str(), uint32_t(address.size()), 0};
        NetworkAddressElement element{MPAID_INet, 10, &inet};
        uint32_t size = 0;
        m_play.CreateNetworkAddress(&element, 1, nullptr, &size);
        std::vector<uint8_t> buffer(size);
        EXPECT_EQ(m_play.CreateNetworkAddress(&element, 1, buffer.data(), &size), ZKRPLAY_OK);
        EXPECT_NE(m_play.SetupConnection(buffer.data(), &kLobbyLoopbackApplication, this), 0);
        Lobby.Network = this;
        Lobby.LargestPlayerCount = 4;
        // Only notes that command 42 was asked for. RunLobbiesUntil sends the start message after
        // Update has returned, not from inside the lobby's callback.
        Lobby.Actions.Command = [this](int32_t command, int32_t) {
            if (command == 42)
                StartAsked = true;
        };
        Lobby.Actions.HasLevel = [](const std::u16string& name) { return name == u"Meadow"; };
        Lobby.Actions.ComputerTypeName = [](int32_t) { return std::u16string(u"Keeper"); };
        Lobby.Actions.Start = [this](const LobbyStartSettings& start, const LobbyOptions& options) {
            // The settings are stored before the counter goes up, so a test that sees Starts reach
            // 1 can read them complete.
            Start = start;
            StartOptions = options;
            Starts.fetch_add(1);
        };
        Lobby.Reset();
        Lobby.Options.SetSlotCount(4);
        Lobby.SelectedLevelName = u"Meadow";
    }
    // Stops the library before the members go, because its events use Lobby.
    ~LoopbackMachine() override { m_play.ShutdownNetwork(); }

    void Host()
    {
        std::vector<uint8_t> record(48, 0);
        record[0] = 48;
        record[6] = 1;   // version 0x10000
        record[16] = record[20] = 8;
        uint32_t number = 99;
        // The number written here is not kept: m_number stays 0, which is what makes IsHost true
        // for this machine.
        ASSERT_EQ(m_play.CreateSession(&number, u"Den", u"Host", record.data(), 4), ZKRPLAY_OK);
        Lobby.Begin(u"Host", true);
    }

    void Join(LoopbackMachine& host, const char16_t* name)
    {
        // The description comes directly from the host object, so no search is needed; the host
        // must have created its session before this is called.
        std::vector<uint8_t> desc(kSessionDescSize);
        uint32_t size = uint32_t(desc.size());
        ASSERT_EQ(host.m_play.GetSessionDesc(desc.data(), &size), ZKRPLAY_OK);
        const uint8_t loopback[4] = {127, 0, 0, 1};
        std::memcpy(desc.data() + SessionDescOffset::HostAddress, loopback, 4);
        // The port has 16 bits and its field four bytes, so the upper two are cleared: 0x1F90 is
        // stored as 90 1F 00 00.
        const uint16_t port = host.m_play.HostPort();
        desc[SessionDescOffset::HostPort] = uint8_t(port);
        desc[SessionDescOffset::HostPort + 1] = uint8_t(port >> 8);
        desc[SessionDescOffset::HostPort + 2] = desc[SessionDescOffset::HostPort + 3] = 0;
        std::vector<uint8_t> record(48, 0);
        record[0] = 48;
        record[6] = 1;
        uint32_t result = ZKRPLAY_CONNECTING;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Repeats the call while the library is still connecting; running out of time leaves a
        // result that fails the check below.
        while (result == ZKRPLAY_CONNECTING && std::chrono::steady_clock::now() < end)
            result = m_play.JoinSession(desc.data(), &m_number, name, record.data());
        ASSERT_EQ(result, ZKRPLAY_OK);
        // Follows the join, since the lobby's local slot is the m_number that the join filled in.
        Lobby.Begin(name, false);
    }

    // Present players before this one: the turn source's position.
    int32_t Position()
    {
        FrontEndPlayerEntry entries[kLobbySlots];
        ReadPlayers(entries);
        int32_t position = 0;
        // Counts occupied slots and not slot numbers: with slots 0 and 2 in use, the machine in
        // slot 2 has position 1.
        for (int32_t s = 0; s < LocalSlot(); ++s)
            position += entries[s].Present() ? 1 : 0;
        return position;
    }

    bool Send(uint32_t destination, const uint8_t* bytes, size_t length, bool guaranteed) override
    {
        const uint32_t result =
            m_play.SendData(destination, bytes, uint32_t(length), guaranteed ? ZKRPLAY_SEND_GUARANTEED : 0, nullptr);
        // A destination the library does not know is not reported to the lobby as a failure.
        return result == ZKRPLAY_OK || result == ZKRPLAY_INVALIDPLAYER;
    }
    bool SendChat(uint32_t destination, const char16_t* text) override
    {
        return m_play.SendChat(destination, text, 0, nullptr) == ZKRPLAY_OK;
    }
    bool ReadPlayers(FrontEndPlayerEntry (&out)[kLobbySlots]) override
    {
        uint8_t entries[kPlayerInfoSize] = {};
        if (!m_play.GetPlayerInfo(entries))
            return false;
        for (int s = 0; s < kLobbySlots; ++s) {
            out[s].Status = entries[s * kPlayerInfoEntrySize + PlayerInfoOffset::State];
            out[s].Id = LoopbackLe32(entries + s * kPlayerInfoEntrySize + PlayerInfoOffset::Id);
        }
        return true;
    }
    int32_t LocalSlot() override { return int32_t(m_number); }
    bool IsHost() override { return m_number == 0; }
    uint32_t NowMs() override { return m_play.GetCurrentMs(); }
    void SetSessionWords(uint32_t, const uint32_t (&)[4]) override {}
    // Passed on to the library, so a lobby's decision to open or close the session to newcomers
    // takes effect on the real session.
    void EnableNewPlayers(bool enable) override { m_play.EnableNewPlayers(enable); }

    CLobby Lobby;
    std::atomic<bool> StartAsked{false};
    std::atomic<int> Starts{0};
    LobbyStartSettings Start;
    LobbyOptions StartOptions;

private:
    // Sorts the library's events into the lobby's entry points. The context is the object given to
    // SetupConnection, and a1 is the sender for data, guaranteed messages and chat.
    static void OnEvent(uintptr_t a1, uintptr_t a2, uintptr_t a3, int32_t event, void* context)
    {
        CLobby& lobby = static_cast<LoopbackMachine*>(context)->Lobby;
        switch (event) {
        case ZKRPLAY_EVENT_DATA:
            lobby.OnLobbyData(reinterpret_cast<const uint8_t*>(a2), size_t(a3), uint32_t(a1));
            break;
        case ZKRPLAY_EVENT_GUARANTEED: {
            const auto* record = reinterpret_cast<const ZKRPlayGuaranteedResult*>(a2);
            // Only a delivered message counts, and the length must cover the header before it is
            // subtracted; a shorter one would wrap round to a huge size.
            if (record->status == ZKRPLAY_GUARANTEED_DELIVERED && a3 >= kZKRPlayGuaranteedHeader)
                lobby.OnStartMessage(record->data, size_t(a3) - kZKRPlayGuaranteedHeader, uint32_t(a1));
            break;
        }
        case ZKRPLAY_EVENT_CHAT: lobby.OnChatMessage(uint32_t(a1), reinterpret_cast<const char16_t*>(a2)); break;
        default: lobby.OnSessionNotice(event); break;
        }
    }

    ZKRPlay m_play;
    uint32_t m_number = 0;
};

// Updates every lobby every 20 ms until the test holds or 20 s pass.
template <typename Test>
bool RunLobbiesUntil(std::vector<std::unique_ptr<LoopbackMachine>>& machines, Test test)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        for (auto& machine : machines) {
            machine->Lobby.Update();
            // The exchange reads and clears the flag in one step, so one request sends one start
            // message even though the loop comes by every 20 ms.
            if (machine->StartAsked.exchange(false))
                machine->Lobby.SendStartMessage();
        }
        if (test())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Takes count machines, 2 to 4 as there are four names, through a whole lobby: host, join, agree
// on level and options, wish an alliance, get ready and start. At the end each machine's start
// settings are compared with the host's.
void MeetAgreeAndStart(int32_t count)
{
    std::vector<std::unique_ptr<LoopbackMachine>> machines;
    for (int32_t i = 0; i < count; ++i)
        machines.push_back(std::make_unique<LoopbackMachine>());
    machines[0]->Host();
    const char16_t* names[] = {u"Host", u"Ann", u"Bo", u"Cy"};
    for (int32_t i = 1; i < count; ++i)
        machines[i]->Join(*machines[0], names[i]);
    {
        CLobby& host = machines[0]->Lobby;
        // The library's events may reach this lobby too, so its state is changed under its lock.
        std::lock_guard<std::recursive_mutex> guard(host.Lock);
        host.LevelName = u"Meadow";
        // Keeps the top four bits and replaces the other 28: 0x20000001 would become 0x20ABCDEF.
        // The pattern is easy to tell from a default when it arrives at the clients.
        host.Options.OptionWord = (host.Options.OptionWord & 0xF0000000u) | 0x00ABCDEFu;
        host.Options.Lists[2] = {1, 3, 0, 0, 0, 2, 1, 0, 0, 0};
        // A computer player takes the first slot after the humans, so slot 2 with two machines and
        // slot 3 with three. Four humans leave no slot for it.
        if (count < 4) {
            host.Slots[count].Status = kSlotComputer;
            host.Slots[count].ComputerType = 4;
            host.ComputerCount = 1;
        }
    }
    // The clients carry two room entries too, so the lists' lengths agree.
    for (int32_t i = 1; i < count; ++i)
        machines[i]->Lobby.Options.Lists[2].assign(10, 0);
    // Everyone sees everyone, pings are measured, the level and options
    // are agreed.
    ASSERT_TRUE(RunLobbiesUntil(machines, [&] {
        // Each lobby is checked under its own lock, which is released before the next is taken, so
        // two locks are not held together here. The last two conditions concern the host alone.
        for (auto& machine : machines) {
            std::lock_guard<std::recursive_mutex> guard(machine->Lobby.Lock);
            if (machine->Lobby.HumanCount != count || machine->Lobby.LevelName != u"Meadow" ||
                machine->Lobby.Options.OptionWord != machines[0]->Lobby.Options.OptionWord)
                return false;
            for (int32_t i = 0; i < count; ++i)
                if (!machine->Lobby.Slots[i].Human())
                    return false;
        }
        std::lock_guard<std::recursive_mutex> guard(machines[0]->Lobby.Lock);
        return machines[0]->Lobby.PendingPings.size() < 100 && machines[0]->Lobby.Timeouts[1].Start == 0;
    }));
    // Two machines wish an alliance; all get ready.
    ToggleAllianceWish(machines[0]->Lobby, 1);
    // The wish has to come from both sides, each naming the other's slot; the checks at the end
    // expect the alliance in both directions.
    ToggleAllianceWish(machines[1]->Lobby, 0);
    for (auto& machine : machines)
        ToggleReady(machine->Lobby);
    ASSERT_TRUE(RunLobbiesUntil(machines, [&] {
        // The count must be exactly 1, so a machine that started twice never satisfies the test
        // and the wait runs out.
        for (auto& machine : machines)
            if (machine->Starts.load() != 1)
                return false;
        return true;
    }));
    const LobbyStartSettings& host = machines[0]->Start;
    for (int32_t i = 0; i < count; ++i) {
        const LobbyStartSettings& start = machines[i]->Start;
        // Player numbers begin at 3 and follow the position: with three machines they are 3, 4 and
        // 5.
        EXPECT_EQ(start.LocalPlayerNumber, 3 + machines[i]->Position()) << i;
        EXPECT_EQ(start.LevelName, u"Meadow");
        EXPECT_EQ(machines[i]->StartOptions.OptionWord, machines[0]->StartOptions.OptionWord);
        EXPECT_EQ(machines[i]->StartOptions.Lists[2], machines[0]->StartOptions.Lists[2]);
        for (int n = 0; n < 8; ++n) {
            EXPECT_EQ(start.Names[n], host.Names[n]) << i << " number " << n;
            EXPECT_EQ(start.ComputerKinds[n], host.ComputerKinds[n]) << i << " number " << n;
            for (int c = 0; c < 8; ++c)
                EXPECT_EQ(start.Alliances[n][c], host.Alliances[n][c]);
        }
    }
    EXPECT_EQ(host.Names[3], u"Host");
    EXPECT_EQ(host.Names[4], u"Ann");
    // Alliances are indexed from 0 for the first player, while Names and ComputerKinds are indexed
    // by player number, where the same player is 3.
    EXPECT_EQ(host.Alliances[0][1], 1);
    EXPECT_EQ(host.Alliances[1][0], 1);
    // With two machines the computer is number 5 and with three it is number 6, both of kind 4.
    // With four this is index 7, which holds 9, the value expected where no computer plays.
    EXPECT_EQ(host.ComputerKinds[3 + count], count < 4 ? 4 : 9);
    EXPECT_EQ(host.ComputerKinds[7], 9);
    for (auto& machine : machines)
        EXPECT_GT(machine->Lobby.Slots[0].Ping + 1, 0u);
}

} // namespace

// Two humans and a computer in the third slot.
TEST(LobbyLoopback, TwoLobbiesMeetAgreeAndStart)
{
    MeetAgreeAndStart(2);
}

// Three humans and a computer in the last slot, so all four slots are filled.
TEST(LobbyLoopback, ThreeLobbiesMeetAgreeAndStart)
{
    MeetAgreeAndStart(3);
}

// Four humans and no computer, the case that skips the computer's setup.
TEST(LobbyLoopback, FourLobbiesMeetAgreeAndStart)
{
    MeetAgreeAndStart(4);
}
