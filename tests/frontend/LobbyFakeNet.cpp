/*
 * Passes messages between several lobbies in one thread with no real network. What a lobby sends
 * lands in the hub's queue, and Pump later hands it to the addressed lobbies as start messages or
 * lobby data. The hub also holds the clock and the presence table that its fake networks read, so
 * a test changes them for all machines at once. Run ties these together: it moves the clock,
 * updates the lobbies, then delivers.
 */
#include "LobbyFakeNet.h"

namespace lobbytest {

bool FakeLobbyNet::Send(uint32_t destination, const uint8_t* bytes, size_t length, bool guaranteed)
{
    if (destination == kLobbyFromHost)
        destination = 0;
    if (destination < kLobbySlots && !m_hub.Present[destination])
        return false;
    // The bytes are copied, so the caller's buffer may go away before Pump delivers them.
    m_hub.Queue.push_back({uint32_t(m_slot), destination, std::vector<uint8_t>(bytes, bytes + length), guaranteed});
    return true;
}

bool FakeLobbyNet::SendChat(uint32_t, const char16_t* text)
{
    m_hub.Chats.push_back({uint32_t(m_slot), text});
    return true;
}

bool FakeLobbyNet::ReadPlayers(FrontEndPlayerEntry (&out)[kLobbySlots])
{
    for (int s = 0; s < kLobbySlots; ++s) {
        out[s] = FrontEndPlayerEntry();
        if (m_hub.Present[s]) {
            out[s].Status = uint8_t(1 | (s == 0 ? 0x10 : 0));
            out[s].Id = 100 + uint32_t(s);
        }
    }
    return true;
}

uint32_t FakeLobbyNet::NowMs()
{
    return m_hub.Now;
}

std::u16string TypeName(int32_t type)
{
    // One character only: type 4 gives "Keeper 4", so types must stay within 0 to 9.
    return u"Keeper " + std::u16string(1, char16_t(u'0' + type));
}

Hub::Hub(int32_t machines)
{
    for (int32_t s = 0; s < machines; ++s) {
        Present[s] = true;
        auto machine = std::make_unique<Machine>();
        // The callbacks keep this raw pointer. It stays valid when Machines grows, because the
        // vector moves the owning pointers and not the machines.
        Machine* m = machine.get();
        m->Net = std::make_unique<FakeLobbyNet>(*this, s);
        m->Lobby.Network = m->Net.get();
        m->Lobby.Actions.Command = [m](int32_t command, int32_t value1) { m->Commands.push_back({command, value1}); };
        m->Lobby.Actions.Notice = [m](int32_t text) { m->Notices.push_back(text); };
        m->Lobby.Actions.ShowMissingLevel = [m]() { ++m->MissingLevelShown; };
        m->Lobby.Actions.HasLevel = [](const std::u16string& name) { return name == u"Meadow"; };
        m->Lobby.Actions.ComputerTypeName = TypeName;
        m->Lobby.Actions.Start = [m](const LobbyStartSettings& start, const LobbyOptions& options) {
            ++m->Starts;
            m->Start = start;
            m->StartOptions = options;
        };
        m->Lobby.LargestPlayerCount = 4;
        m->Lobby.Reset();
        const std::u16string name = u"Player" + std::u16string(1, char16_t(u'0' + s));
        m->Lobby.Begin(name.c_str(), s == 0);
        m->Lobby.SelectedLevelName = u"Meadow";
        Machines.push_back(std::move(machine));
    }
}

void Hub::Pump(int rounds)
{
    for (int r = 0; r < rounds && !Queue.empty(); ++r) {
        // Replies sent during delivery go into the emptied queue and wait for the next round;
        // appending to the deque being walked would invalidate its iterators.
        std::deque<Sent> now;
        now.swap(Queue);
        for (const Sent& message : now) {
            for (int32_t s = 0; s < int32_t(Machines.size()); ++s) {
                if (!Present[s])
                    continue;
                // A broadcast skips its sender.
                const bool to = message.To == kLobbyToAll ? int32_t(message.From) != s : message.To == uint32_t(s);
                if (!to)
                    continue;
                if (message.Guaranteed)
                    Machines[s]->Lobby.OnStartMessage(message.Bytes.data(), message.Bytes.size(), message.From);
                else
                    Machines[s]->Lobby.OnLobbyData(message.Bytes.data(), message.Bytes.size(), message.From);
            }
        }
    }
}

void Hub::UpdateAll()
{
    for (int32_t s = 0; s < int32_t(Machines.size()); ++s)
        if (Present[s])
            Machines[s]->Lobby.Update();
}

void Hub::Run(uint32_t ms, uint32_t step)
{
    for (uint32_t t = 0; t < ms; t += step) {
        // Run(300) with a step of 250 makes two passes and adds 500; step must not be 0.
        Now += step;
        UpdateAll();
        Pump();
    }
}

} // namespace lobbytest
