// CLobby: the lobby's slots, messages, pings, time-outs and start, free of
// the front end (see Lobby.h).
#include "frontend/Lobby.h"

#include <algorithm>
#include <cstring>

#include "library/ByteStream.h"
#include "library/GameSettings.h"
#include "library/Log.h"

namespace {

// 'e', 'f', 'n': the kind and a 32-bit word; 'g': the kind and eight words.
constexpr size_t kWordMessage = 5;
// The kind byte plus one 32-bit ping for each slot, 33 bytes with eight slots. The receiver
// accepts this length only.
constexpr size_t kPingTableMessage = 1 + 4 * kLobbySlots;
// A slot form without its identity: masks, ping, carried field, status, id.
constexpr size_t kSlotFormTail = 1 + 1 + 4 + 2 + 1 + 4;

// Keeps the kind bits where they are and moves each flag from its local bit to its wire bit. Other
// bits of the status are dropped, so a new flag needs a line here and one in FromWireStatus.
uint8_t ToWireStatus(uint8_t status)
{
    uint8_t wire = status & kSlotKindMask;
    if (status & kSlotReady)
        wire |= kWireReady;
    if (status & kSlotHasLevel)
        wire |= kWireHasLevel;
    if (status & kSlotHost)
        wire |= kWireHost;
    return wire;
}

uint8_t FromWireStatus(uint8_t wire)
{
    uint8_t status = wire & kSlotKindMask;
    if (wire & kWireReady)
        status |= kSlotReady;
    if (wire & kWireHasLevel)
        status |= kSlotHasLevel;
    if (wire & kWireHost)
        status |= kSlotHost;
    return status;
}

// Packs one byte per slot into one bit per slot, any non-zero byte counting as set: {1, 0, 2, 0,
// ...} gives 5. The 8-bit result has room for eight slots at most.
uint8_t ToMask(const uint8_t (&bytes)[kLobbySlots])
{
    uint8_t mask = 0;
    for (int i = 0; i < kLobbySlots; ++i)
        if (bytes[i])
            mask |= uint8_t(1u << i);
    return mask;
}

void FromMask(uint8_t mask, uint8_t (&bytes)[kLobbySlots])
{
    for (int i = 0; i < kLobbySlots; ++i)
        bytes[i] = (mask >> i) & 1;
}

// A zero-ended 16-bit text of at most maxChars characters starting at
// reader's position; false when no terminator comes in time.
bool ReadWideName(ByteReader& reader, size_t maxChars, std::u16string& out)
{
    out.clear();
    // The bound is inclusive so that a name of exactly maxChars characters still gets its
    // terminator read. One character more and the text is refused, with out holding what was read
    // so far.
    for (size_t i = 0; i <= maxChars; ++i) {
        if (reader.Remaining() < 2)
            return false;
        const char16_t c = char16_t(reader.U16());
        if (c == 0)
            return true;
        out.push_back(c);
    }
    return false;
}

void WriteWideName(ByteWriter& writer, const std::u16string& name)
{
    for (char16_t c : name)
        writer.U16(uint16_t(c));
    writer.U16(0);
}

// Writes the lists back to back with no lengths between them. The receiver cuts them by its own
// list lengths, so both machines must hold lists of the same sizes.
void WriteLists(ByteWriter& writer, const LobbyOptions& options)
{
    for (const std::vector<uint8_t>& list : options.Lists)
        writer.Bytes(list.data(), list.size());
}

// Reads the five lists with this machine's own list lengths.
void ReadLists(ByteReader& reader, LobbyOptions& options)
{
    for (std::vector<uint8_t>& list : options.Lists) {
        // The callers compare the whole message length with TotalCount() before they come here,
        // which is what makes these fixed-size reads match the data.
        std::vector<uint8_t> bytes(list.size());
        reader.Bytes(bytes.data(), bytes.size());
        list = std::move(bytes);
    }
}

} // namespace

// Clears the whole array first, so nothing of a longer earlier name stays behind. A null name
// gives an empty one, and characters past kLobbyNameChars are cut off.
void LobbySlot::SetName(const char16_t* name)
{
    std::memset(Name, 0, sizeof Name);
    for (int i = 0; name && i < kLobbyNameChars && name[i]; ++i)
        Name[i] = name[i];
}

size_t LobbyOptions::TotalCount() const
{
    size_t total = 0;
    for (int i = 0; i < kLists; ++i)
        total += Count(i);
    return total;
}

// Appends the slot's form to out without clearing it, so callers can put a kind byte in front. An
// empty slot adds nothing, which SendAllSlots turns into a size of 0. The front part varies (a
// computer's type or a human's zero-ended name) and the 13-byte tail is fixed.
void EncodeLobbySlot(const LobbySlot& slot, std::vector<uint8_t>& out)
{
    if (slot.Empty())
        return;
    ByteWriter writer;
    if (slot.Computer()) {
        writer.I32(slot.ComputerType);
    } else {
        for (int i = 0; i < kLobbyNameChars && slot.Name[i]; ++i)
            writer.U16(uint16_t(slot.Name[i]));
        writer.U16(0);
    }
    writer.U8(ToMask(slot.AllianceWish));
    writer.U8(ToMask(slot.Alliance));
    writer.U32(slot.Ping);
    writer.U16(slot.Carried);
    writer.U8(ToWireStatus(slot.Status));
    writer.U32(slot.NetworkId);
    const std::vector<uint8_t>& bytes = writer.Data();
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Reads the kind from the tail first, because it decides how the front part is read. The result is
// built in a local slot and copied to out only at the end, so a refused form leaves out untouched.
bool DecodeLobbySlot(const uint8_t* bytes, size_t length, LobbySlot& out)
{
    // The kind sits in the status byte, 5 bytes from the end.
    if (!bytes || length < 4 + kSlotFormTail)
        return false;
    const uint8_t status = FromWireStatus(bytes[length - 5]);
    const uint8_t kind = status & kSlotKindMask;
    LobbySlot slot;
    ByteReader reader(bytes, length);
    if (kind == kSlotComputer) {
        slot.ComputerType = reader.I32();
        // The type is later handed to the type name callback and the game settings, so one out of
        // range is refused here.
        if (slot.ComputerType < 0 || slot.ComputerType >= kComputerTypes)
            return false;
    } else if (kind == kSlotHuman || kind == kSlotHumanToo) {
        std::u16string name;
        if (!ReadWideName(reader, kLobbyNameChars, name))
            return false;
        slot.SetName(name.c_str());
    } else {
        return false;
    }
    // The tail must fill the rest exactly. This also catches a name that ended early or ran into
    // the tail.
    if (reader.Remaining() != kSlotFormTail)
        return false;
    FromMask(reader.U8(), slot.AllianceWish);
    FromMask(reader.U8(), slot.Alliance);
    slot.Ping = reader.U32();
    slot.Carried = reader.U16();
    slot.Status = FromWireStatus(reader.U8());
    slot.NetworkId = reader.U32();
    if (!reader.Ok())
        return false;
    out = slot;
    return true;
}

// ---- the one numbering ------------------------------------------------------

void NumberLobbySlots(const LobbySlot (&slots)[kLobbySlots], int32_t (&numbers)[kLobbySlots])
{
    int32_t next = 3;
    for (int s = 0; s < kLobbySlots; ++s)
        numbers[s] = slots[s].Human() ? next++ : -1;
    for (int s = 0; s < kLobbySlots; ++s)
        if (slots[s].Computer())
            numbers[s] = next++;
}

// Turns the slots into the game's start data, indexed by player number instead of slot. It reads
// only its arguments, so the caller must hold the lock if the slots are the lobby's own.
LobbyStartSettings BuildStartSettings(const LobbySlot (&slots)[kLobbySlots], int32_t localSlot,
                                      const std::u16string& levelName,
                                      const std::function<std::u16string(int32_t)>& typeName)
{
    LobbyStartSettings start;
    int32_t numbers[kLobbySlots];
    NumberLobbySlots(slots, numbers);
    // Cut to one character less than kLobbyLevelNameChars, the same limit the receiving side puts
    // on a level name.
    start.LevelName = levelName.substr(0, kLobbyLevelNameChars - 1);
    for (int32_t& kind : start.ComputerKinds)
        kind = 9;
    // An empty local slot has number -1 and leaves LocalPlayerNumber at its default.
    if (localSlot >= 0 && localSlot < kLobbySlots && numbers[localSlot] >= 3)
        start.LocalPlayerNumber = numbers[localSlot];
    for (int s = 0; s < kLobbySlots; ++s) {
        const int32_t number = numbers[s];
        if (number < 3)
            continue;
        const LobbySlot& slot = slots[s];
        if (slot.Computer())
            ++start.ComputerCount;
        // Eight occupied slots take the numbers 3 to 10, but only those below 8 get a kind and a
        // name here. The others still count as computers and still get their alliances below.
        if (number < 8) {
            start.ComputerKinds[number] = slot.Computer() ? slot.ComputerType : 255;
            start.Names[number] = slot.Computer() ? (typeName ? typeName(slot.ComputerType) : std::u16string())
                                                  : std::u16string(slot.Name);
        }
        // Rows and columns start at 0 for player number 3: if the slot numbered 3 is allied with
        // the slot numbered 5, Alliances[0][2] is set. Empty slots are skipped, as their -1 would
        // index before the array.
        for (int i = 0; i < kLobbySlots; ++i)
            if (numbers[i] >= 3 && slot.Alliance[i])
                start.Alliances[number - 3][numbers[i] - 3] = 1;
    }
    return start;
}

// Copies the start data into the game's settings. The loops run to the limits of CGameSettings, so
// the arrays in LobbyStartSettings must be at least that long.
void WriteStartSettings(const LobbyStartSettings& start, CGameSettings& game)
{
    game.LocalPlayerNumber = start.LocalPlayerNumber;
    game.SetLevelName(start.LevelName.c_str());
    for (int n = 0; n < CGameSettings::kPlayerSlots; ++n) {
        game.ComputerPlayerKinds[n] = start.ComputerKinds[n];
        game.SetPlayerName(n, start.Names[n].c_str());
    }
    for (int r = 0; r < CGameSettings::kAllianceRows; ++r)
        game.SetStartAllianceRow(r, start.Alliances[r]);
    game.ComputerCount = start.ComputerCount;
}

// ---- set-up -----------------------------------------------------------------

void CLobby::Reset()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (LobbySlot& slot : Slots)
        slot.Clear();
    ComputerCount = HumanCount = 0;
    RemovedFromGame = false;
    LevelName.clear();
    ChatLines.clear();
    ChatLineRows.clear();
    // Every entry: one left waiting by an earlier lobby would drop its slot
    // at the new lobby's first check.
    for (LobbyTimeout& timeout : Timeouts)
        timeout = LobbyTimeout();
    for (int8_t& missing : MissingLevel)
        missing = -1;
    MissingLevelPending = LeavePending = DialogShown = LevelChangePending = false;
    RemovedMask = 0;
    NextCheck = 0;
    PingedOnce = false;
    SessionActive = false;
    Started = false;
    HostSlot = 0;
    // These entries decide which senders the host listens to, so players of an earlier session
    // must not linger here.
    for (FrontEndPlayerEntry& entry : PreviousEntries)
        entry = FrontEndPlayerEntry();
    Options.SetSlotCount(LargestPlayerCount);
}

// Opens the session with the local player as its only occupant. It leaves the time-outs, the
// removal mask and the previous player entries alone, so Reset has to come before it; a Reset
// afterwards would end the session again.
void CLobby::Begin(const char16_t* name, bool host, uint32_t networkId, uint16_t carried)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (LobbySlot& slot : Slots)
        slot.Clear();
    LocalSlot = Network ? std::clamp(Network->LocalSlot(), 0, kLobbySlots - 1) : 0;
    Host = host;
    LobbySlot& local = Slots[LocalSlot];
    local.SetName(name);
    local.Status = kSlotHuman | (host ? kSlotHost : 0);
    local.NetworkId = networkId;
    local.Carried = carried;
    MissingLevelPending = false;
    HumanCount = 1;
    ComputerCount = 0;
    SessionActive = true;
    Started = false;
    // Zero means not yet scheduled; the next Update sets the first check from its own clock.
    NextCheck = 0;
    // Without this a client would measure the host's silence from an old time and could give up at
    // its first check.
    LastHostContact = Now();
}

void CLobby::ClearPings()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    PendingPings.clear();
    std::memset(RoundTrips, 0, sizeof RoundTrips);
}

// Without a network the clock stands still at 0, so no interval measured with it runs out.
uint32_t CLobby::Now() const
{
    return Network ? Network->NowMs() : 0;
}

void CLobby::SendTo(uint32_t destination, const std::vector<uint8_t>& bytes, bool guaranteed)
{
    if (Network)
        Network->Send(destination, bytes.data(), bytes.size(), guaranteed);
}

// ---- sending ----------------------------------------------------------------

void CLobby::SendPing(int32_t slot)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Times are unsigned 32-bit milliseconds and are compared by subtraction, which stays right
    // when the clock wraps: sent at 0xFFFFFFF0 and read at 0x10 gives 32 ms.
    const uint32_t now = Now();
    const uint32_t sequence = PingSequence++;
    // Answers that never came are given up after a while.
    PendingPings.remove_if([now](const LobbyPendingPing& node) { return now - node.SendTime > kLobbyPendingPingMs; });
    if (Host)
        PendingPings.push_back({sequence, now, slot});
    ByteWriter writer;
    writer.U8(kLobbyPing);
    writer.U32(sequence);
    SendTo(Host ? uint32_t(slot) : kLobbyFromHost, writer.Data());
}

// Update calls this every frame; the interval test thins it out. PingedOnce lets the first ping go
// at once, whatever LastPingTime holds.
void CLobby::PingPlayers()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const uint32_t now = Now();
    if (PingedOnce && now - LastPingTime < kLobbyPingIntervalMs)
        return;
    PingedOnce = true;
    LastPingTime = now;
    if (!Host) {
        SendPing(HostSlot);
        return;
    }
    for (int s = 0; s < kLobbySlots; ++s) {
        if (s == LocalSlot || !Slots[s].Human())
            continue;
        SendPing(s);
        LobbyTimeout& timeout = Timeouts[s];
        // A wait already running keeps its start time. If each new ping moved it, a silent player
        // would never reach the time-out. Update ends the wait, after an answer or when the time
        // is up.
        if (!timeout.Waiting) {
            timeout.Waiting = 1;
            timeout.Answered = 0;
            timeout.Start = now;
        }
    }
}

// Sends this machine's own slot to the host, which takes it in HandleSlotInfo. With force it goes
// out even when no session is active.
void CLobby::SendSlotInfo(bool force)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!force && !SessionActive)
        return;
    std::vector<uint8_t> bytes{kLobbySlotInfo};
    EncodeLobbySlot(Slots[LocalSlot], bytes);
    SendTo(kLobbyFromHost, bytes);
}

void CLobby::SendAllSlots()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Computers sit in the high four bits and humans in the low four: 2 computers and 3 humans
    // give 0x23.
    std::vector<uint8_t> bytes{kLobbyAllSlots, uint8_t((ComputerCount & 15) << 4 | (HumanCount & 15))};
    for (const LobbySlot& slot : Slots) {
        std::vector<uint8_t> form;
        EncodeLobbySlot(slot, form);
        // Each form is preceded by its size, low byte first. An empty slot is sent as size 0, so
        // the position in the message always tells the slot.
        bytes.push_back(uint8_t(form.size()));
        bytes.push_back(uint8_t(form.size() >> 8));
        bytes.insert(bytes.end(), form.begin(), form.end());
    }
    SendTo(kLobbyToAll, bytes);
}

void CLobby::SendLevelName()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    ByteWriter writer;
    writer.U8(kLobbyLevelName);
    WriteWideName(writer, LevelName);
    SendTo(kLobbyToAll, writer.Data());
}

// The kind, option word and removal mask make 6 bytes, followed by the lists. OnLobbyData checks
// for this length, so a change of layout has to be made in both places.
void CLobby::SendAvailability()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    ByteWriter writer;
    writer.U8(kLobbyAvailability);
    writer.U32(Options.OptionWord);
    writer.U8(RemovedMask);
    WriteLists(writer, Options);
    SendTo(kLobbyToAll, writer.Data());
}

// Sends the final level, options and alliances to each human and last to this machine, whose copy
// comes back through OnStartMessage. Returns false if any send failed; the others have still been
// sent.
bool CLobby::SendStartMessage()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    ByteWriter writer;
    writer.U8(kLobbyStart);
    WriteWideName(writer, LevelName);
    writer.U32(Options.OptionWord);
    writer.U8(RemovedMask);
    WriteLists(writer, Options);
    for (const LobbySlot& slot : Slots) {
        writer.U8(ToMask(slot.AllianceWish));
        writer.U8(ToMask(slot.Alliance));
    }
    bool all = true;
    // The others first: the host's own copy starts its game.
    for (int s = 0; s < kLobbySlots; ++s)
        if (s != LocalSlot && Slots[s].Human() && Network)
            all = Network->Send(uint32_t(s), writer.Data().data(), writer.Data().size(), true) && all;
    if (Network)
        all = Network->Send(uint32_t(LocalSlot), writer.Data().data(), writer.Data().size(), true) && all;
    return all;
}

// Asks a player to leave. The message carries the network id, and the receiver obeys only if the
// id is its own, so someone who has just taken over the slot is not put out.
bool CLobby::SendRemoval(int32_t slot)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (slot < 0 || slot >= kLobbySlots || !Network)
        return false;
    ByteWriter writer;
    writer.U8(kLobbyRemoval);
    writer.U32(Slots[slot].NetworkId);
    if (!Network->Send(uint32_t(slot), writer.Data().data(), writer.Data().size(), false))
        return false;
    // Marked only after a successful send. ReadPlayerTable then repeats the message while the bit
    // is set and the player is still there.
    RemovedMask |= uint8_t(1u << slot);
    return true;
}

// True when at least two players are in, the humans fit the level's slots, and no human in a slot
// is unready. Computers count as ready. Slots 0 and 2 occupied with only slot 0 ready compare 5
// with 1 and fail.
bool CLobby::AllReady() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (ComputerCount + HumanCount < 2 || HumanCount > Options.SlotCount())
        return false;
    uint8_t occupied = 0, ready = 0;
    for (int s = 0; s < kLobbySlots; ++s) {
        if (Slots[s].Empty())
            continue;
        occupied |= uint8_t(1u << s);
        if (Slots[s].Computer() || Slots[s].Ready())
            ready |= uint8_t(1u << s);
    }
    return occupied == ready && occupied > 1;
}

// Takes the head count, the host's slot and the host role from the network's player table, so the
// role can change during a session. If the table can't be read, everything stays as it was.
void CLobby::ReadPlayerTable()
{
    FrontEndPlayerEntry entries[kLobbySlots];
    if (!Network || !Network->ReadPlayers(entries))
        return;
    const bool host = Network->IsHost();
    std::lock_guard<std::recursive_mutex> guard(Lock);
    HumanCount = 0;
    for (int s = 0; s < kLobbySlots; ++s) {
        if (entries[s].Present())
            ++HumanCount;
        if (entries[s].Host())
            HostSlot = s;
    }
    Host = host;
    if (entries[LocalSlot].Present())
        Slots[LocalSlot].NetworkId = entries[LocalSlot].Id;
    if (Host) {
        for (int s = 0; s < kLobbySlots; ++s) {
            if (Slots[s].Computer() || Slots[s].Empty())
                continue;
            // Matched by network id and not by position: a slot whose player left is emptied even
            // if another player already stands at that place in the table. The local slot is never
            // emptied here.
            bool present = false;
            for (const FrontEndPlayerEntry& entry : entries)
                present = present || (entry.Present() && entry.Id == Slots[s].NetworkId);
            if (!present && s != LocalSlot)
                EmptySlot(s);
        }
        for (int s = 0; s < kLobbySlots; ++s) {
            if (!(RemovedMask & (1u << s)))
                continue;
            // The same id in two readings in a row means the player has not left yet, so the
            // removal is sent again. Once the place is empty or has a new id, the bit is cleared
            // and the newcomer is left alone.
            if (entries[s].Present() && entries[s].Id == PreviousEntries[s].Id) {
                ByteWriter writer;
                writer.U8(kLobbyRemoval);
                writer.U32(entries[s].Id);
                SendTo(uint32_t(s), writer.Data());
            } else {
                RemovedMask &= uint8_t(~(1u << s));
            }
        }
    }
    // Must come last, since the loop above compares with the previous reading. OnLobbyData also
    // uses these entries to decide whose messages the host accepts.
    std::copy(std::begin(entries), std::end(entries), std::begin(PreviousEntries));
}

// Also wipes what the other slots wished towards this one, or the next occupant would inherit
// those alliances. The counts are not touched: RemoveComputer lowers its own, and the human count
// comes from the player table.
void CLobby::EmptySlot(int32_t slot)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (slot < 0 || slot >= kLobbySlots)
        return;
    Timeouts[slot] = LobbyTimeout();
    for (LobbySlot& other : Slots) {
        other.AllianceWish[slot] = 0;
        other.Alliance[slot] = 0;
    }
    Slots[slot].Clear();
}

void CLobby::RemoveComputer(int32_t slot)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (slot < 0 || slot >= kLobbySlots || !Slots[slot].Computer())
        return;
    EmptySlot(slot);
    --ComputerCount;
}

// Moves a computer to the first empty slot and returns that slot, or -1 if the slot holds no
// computer or none is free. HandleSlotInfo uses it to make room for a human. The number of
// computers stays the same.
int32_t CLobby::MoveComputer(int32_t slot)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (slot < 0 || slot >= kLobbySlots || !Slots[slot].Computer())
        return -1;
    for (int s = 0; s < kLobbySlots; ++s) {
        if (s == slot || !Slots[s].Empty())
            continue;
        // The copy comes before the loop so that the computer's own row is adjusted along with the
        // others; the old slot is cleared only after that.
        Slots[s] = Slots[slot];
        // The others' wishes and alliances follow it to its new slot.
        for (LobbySlot& other : Slots) {
            other.AllianceWish[s] = other.AllianceWish[slot];
            other.Alliance[s] = other.Alliance[slot];
            other.AllianceWish[slot] = other.Alliance[slot] = 0;
        }
        Slots[slot].Clear();
        return s;
    }
    return -1;
}

// An alliance needs both wishes. If slot 2 wishes for 5 but 5 does not wish for 2, both directions
// become 0, so the table is always symmetric.
void CLobby::ComputeAlliances()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (int s = 0; s < kLobbySlots; ++s)
        for (int i = 0; i < kLobbySlots; ++i)
            Slots[s].Alliance[i] = uint8_t(Slots[s].AllianceWish[i] && Slots[i].AllianceWish[s]);
}

// ---- the per-frame update -----------------------------------------------------

void CLobby::Update()
{
    // What the screen is asked to do runs after the lock is released: a
    // leave restarts the library, which waits for a handler that may be
    // waiting for the lock.
    struct Deferred {
        std::vector<std::function<void()>> calls;
        ~Deferred()
        {
            // Runs the calls in the order they were queued. Each holds its own copies of the
            // callback and its arguments, so none reads the lobby's members without the lock.
            for (const std::function<void()>& call : calls)
                call();
        }
    } after;
    // The guard must be declared after "after": locals are destroyed in reverse order, so the lock
    // is released first and the queued calls run next, on every return path.
    std::unique_lock<std::recursive_mutex> guard(Lock);
    if (!SessionActive)
        return;
    const uint32_t now = Now();
    if (NextCheck == 0)
        NextCheck = now + kLobbyFirstCheckMs;
    if (LevelChangePending) {
        LevelChangePending = false;
        if (Actions.LevelChanged)
            after.calls.push_back([changed = Actions.LevelChanged, name = SelectedLevelName] { changed(name); });
    }
    // Clears wishes towards empty slots every frame, so a player who joins starts without
    // alliances meant for someone else.
    for (LobbySlot& slot : Slots)
        for (int i = 0; i < kLobbySlots; ++i)
            if (Slots[i].Empty())
                slot.AllianceWish[i] = slot.Alliance[i] = 0;
    // Set by OnStartMessage when a human lacks the level. Taking back the ready flags keeps
    // AllReady from starting again at once; the players have to confirm anew.
    if (MissingLevelPending) {
        for (LobbySlot& slot : Slots)
            if (!slot.Computer())
                slot.Status &= uint8_t(~kSlotReady);
        MissingLevelPending = false;
        if (Actions.ShowMissingLevel)
            after.calls.push_back(Actions.ShowMissingLevel);
        return;
    }
    if (LeavePending) {
        LeavePending = false;
        if (Actions.Command)
            after.calls.push_back([command = Actions.Command] { command(82, 0); });
        return;
    }
    PingPlayers();
    // Unlike the other actions this one is called with the lock held, because its answer is needed
    // right away.
    const bool hasLevel = Actions.HasLevel ? Actions.HasLevel(SelectedLevelName) : false;
    Slots[LocalSlot].Status = uint8_t((Slots[LocalSlot].Status & ~kSlotHasLevel) | (hasLevel ? kSlotHasLevel : 0));
    // The signed difference survives a clock wrap: with NextCheck at 0xFFFFFFFB and now at 5 it is
    // 10, so the check is due.
    if (int32_t(now - NextCheck) < 0)
        return;
    ReadPlayerTable();
    // With more humans than slots this machine withdraws its own ready flag; AllReady refuses that
    // case too.
    if (HumanCount > Options.SlotCount())
        Slots[LocalSlot].Status &= uint8_t(~kSlotReady);
    if (Host) {
        Slots[LocalSlot].Status |= kSlotHost;
        // The host sends its full state at every check, so a player who joined late or missed a
        // message catches up at the next one.
        SendLevelName();
        SendAvailability();
        if (Network) {
            // The first word packs computers, name length and slot count above each other. Two
            // computers, a name of 12 characters and 4 slots give 0x82, 0x0C and 4 in the three
            // lowest bytes: 0x00040C82.
            const uint32_t words[4] = {
                uint32_t(ComputerCount & 0x7F) | 0x80u | (uint32_t(std::min<size_t>(LevelName.size(), 255)) << 8) |
                    (uint32_t(Options.SlotCount() & 15) << 16),
                LevelChecksum, ProgramChecksum, 0};
            Network->SetSessionWords(Options.SlotCount() >= 2 ? 4 : 0, words);
        }
        SendAllSlots();
        for (int s = 0; s < kLobbySlots; ++s) {
            LobbyTimeout& timeout = Timeouts[s];
            if (!timeout.Waiting)
                continue;
            // An answer ends this wait, and the next round of pings starts a new one with a fresh
            // start time.
            if (timeout.Answered) {
                timeout = LobbyTimeout();
            } else if (now - timeout.Start > kLobbyTimeoutMs) {
                // Cleared before the command is queued, so the same silence is not reported twice.
                // Only one slot is handled per check; others that are overdue follow at the next.
                timeout = LobbyTimeout();
                if (Actions.Command)
                    after.calls.push_back([command = Actions.Command, s] { command(116, s); });
                NextCheck = now + kLobbyCheckMs;
                return;
            }
        }
    } else {
        Slots[LocalSlot].Status &= uint8_t(~kSlotHost);
        SendSlotInfo(false);
        // Only the host's pings renew LastHostContact, not its other messages. Setting it to now
        // spaces out the test, and DialogShown keeps the notice and the leave command from being
        // queued twice.
        if (now - LastHostContact > kLobbyTimeoutMs) {
            LastHostContact = now;
            if (!DialogShown) {
                DialogShown = true;
                if (Actions.Notice)
                    after.calls.push_back([notice = Actions.Notice] { notice(2113); });
                if (Actions.Command)
                    after.calls.push_back([command = Actions.Command] { command(82, 0); });
            }
            NextCheck = now + kLobbyCheckMs;
            return;
        }
    }
    if (Actions.EnableHostButtons)
        after.calls.push_back([enable = Actions.EnableHostButtons, host = Host] { enable(host); });
    // Has to precede the start test, so that a start goes out with alliances matching the latest
    // wishes.
    ComputeAlliances();
    if (Host && AllReady()) {
        if (Actions.EnableLobbyButtons)
            after.calls.push_back([enable = Actions.EnableLobbyButtons] { enable(false); });
        if (Network)
            Network->EnableNewPlayers(false);
        NextCheck = now + kLobbyCheckMs;
        if (Actions.Command)
            after.calls.push_back([command = Actions.Command] { command(42, 0); });
        return;
    }
    // The flag was set by a removal message naming this machine's id. DialogShown is shared with
    // the host time-out, so a player sees just one of the two notices.
    if (!Host && RemovedFromGame) {
        RemovedFromGame = false;
        if (!DialogShown) {
            DialogShown = true;
            if (Actions.Command)
                after.calls.push_back([command = Actions.Command] { command(82, 0); });
            if (Actions.Notice)
                after.calls.push_back([notice = Actions.Notice] { notice(2115); });
        }
    }
    NextCheck = now + kLobbyCheckMs;
}

// ---- receiving ----------------------------------------------------------------

bool CLobby::IsHostSender(uint32_t sender) const
{
    return !Host && sender == uint32_t(HostSlot) && sender != uint32_t(LocalSlot);
}

// Entry for all lobby messages except the start. It filters by sender first, then each case checks
// the sender's role and the length. A message that fails is dropped without an answer and leaves
// the lobby unchanged.
void CLobby::OnLobbyData(const uint8_t* bytes, size_t length, uint32_t sender)
{
    if (!bytes || length == 0)
        return;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!SessionActive)
        return;
    const bool fromSlot = sender < uint32_t(std::clamp(LargestPlayerCount, 0, kLobbySlots));
    if (!fromSlot && sender != kLobbyFromHost && sender != kLobbyFromLibrary)
        return;
    // A machine's own broadcast may come back to it; its state is already current.
    if (sender == uint32_t(LocalSlot))
        return;
    const uint8_t* body = bytes + 1;
    const size_t bodyLength = length - 1;
    // On the host, only a present player's slot speaks.
    const bool presentSlot = Host && fromSlot && PreviousEntries[sender].Present();
    switch (bytes[0]) {
    case kLobbyPing: HandlePing(body, bodyLength, sender); break;
    case kLobbyPingReply:
        if (presentSlot)
            HandlePingReply(body, bodyLength, sender);
        break;
    case kLobbyPingTable:
        if (IsHostSender(sender) && length == kPingTableMessage) {
            ByteReader reader(body, bodyLength);
            for (LobbySlot& slot : Slots)
                slot.Ping = reader.U32();
        }
        break;
    case kLobbySlotInfo:
        if (presentSlot)
            HandleSlotInfo(body, bodyLength, sender);
        break;
    case kLobbyLevelName:
        if (IsHostSender(sender)) {
            ByteReader reader(body, bodyLength);
            std::u16string name;
            if (!ReadWideName(reader, kLobbyLevelNameChars - 1, name) || reader.Remaining() != 0)
                break;
            LevelName = name;
            // The level selection takes it on the main thread.
            if (name != SelectedLevelName) {
                SelectedLevelName = name;
                LevelChangePending = true;
            }
        }
        break;
    case kLobbyAllSlots:
        if (IsHostSender(sender))
            HandleAllSlots(body, bodyLength);
        break;
    case kLobbyRemoval:
        if (IsHostSender(sender) && length == kWordMessage) {
            ByteReader reader(body, bodyLength);
            if (reader.U32() == Slots[LocalSlot].NetworkId)
                RemovedFromGame = true;
        }
        break;
    case kLobbyAvailability:
        // The 6 bytes are kind, option word and removal mask. The length is tested against this
        // machine's own lists before anything is stored, as ReadLists relies on it.
        if (IsHostSender(sender) && length == 6 + LobbyOptions::kItemEntryBytes * Options.TotalCount()) {
            ByteReader reader(body, bodyLength);
            Options.OptionWord = reader.U32();
            Options.SetSlotCount(std::min(Options.SlotCount(), int32_t(kLobbySlots)));
            RemovedMask = reader.U8();
            ReadLists(reader, Options);
        }
        break;
    default: break;
    }
}

// The two roles answer differently. The host replies with the pings of all slots, which is how
// clients learn them; a client echoes the sequence so that the host can time it.
void CLobby::HandlePing(const uint8_t* body, size_t length, uint32_t sender)
{
    if (length != kWordMessage - 1)
        return;
    if (Host) {
        // The range test must come first, as sender may be one of the special values and is used
        // as an index here.
        if (sender >= uint32_t(kLobbySlots) || !PreviousEntries[sender].Present())
            return;
        ByteWriter writer;
        writer.U8(kLobbyPingTable);
        for (const LobbySlot& slot : Slots)
            writer.U32(slot.Ping);
        SendTo(sender, writer.Data());
        return;
    }
    if (!IsHostSender(sender))
        return;
    LastHostContact = Now();
    // The four sequence bytes are returned as they came, without being decoded.
    std::vector<uint8_t> reply{kLobbyPingReply, body[0], body[1], body[2], body[3]};
    SendTo(sender, reply);
}

// OnLobbyData lets only a present slot reach this, so sender is a valid index. An answer with no
// matching pending ping, such as a duplicate or a late one, changes nothing.
void CLobby::HandlePingReply(const uint8_t* body, size_t length, uint32_t sender)
{
    if (length != kWordMessage - 1)
        return;
    ByteReader reader(body, length);
    const uint32_t sequence = reader.U32();
    const uint32_t now = Now();
    for (auto node = PendingPings.begin(); node != PendingPings.end(); ++node) {
        // Only the pinged slot answers for its own ping.
        if (node->Sequence != sequence || node->Slot != int32_t(sender))
            continue;
        uint32_t (&window)[kLobbyRoundTrips] = RoundTrips[sender];
        // Drops the oldest sample and makes room for the newest at the end.
        std::memmove(window, window + 1, sizeof window - sizeof window[0]);
        window[kLobbyRoundTrips - 1] = now - node->SendTime;
        uint64_t sum = 0;
        for (uint32_t sample : window)
            sum += sample;
        // The sum is divided by 16, and samples still zero count too. After ClearPings a first
        // round trip of 80 ms shows as 5, and the value climbs as more answers arrive.
        Slots[sender].Ping = uint32_t(sum >> 4);
        Timeouts[sender].Answered = 1;
        PendingPings.erase(node);
        return;
    }
}

// Takes over a client's description of its own slot, on the host only. The sender has already been
// checked as a present player.
void CLobby::HandleSlotInfo(const uint8_t* body, size_t length, uint32_t sender)
{
    LobbySlot slot;
    if (!DecodeLobbySlot(body, length, slot) || !slot.Human())
        return;
    // A client speaks for itself only: never as the host, never under
    // another machine's id.
    slot.Status &= uint8_t(~kSlotHost);
    slot.NetworkId = PreviousEntries[sender].Id;
    // A computer in the newcomer's place is moved away first. If no slot is free the message is
    // dropped and the computer stays.
    if (Slots[sender].Computer() && MoveComputer(int32_t(sender)) < 0)
        return;
    // The alliances are the host's to compute.
    std::copy(std::begin(Slots[sender].Alliance), std::end(Slots[sender].Alliance), std::begin(slot.Alliance));
    Slots[sender] = slot;
    // Computers return a human's wish, which makes the alliance mutual. The bit is not taken back
    // here when the human withdraws, but ComputeAlliances then yields 0 anyway.
    for (int s = 0; s < kLobbySlots; ++s)
        if (Slots[s].Computer() && slot.AllianceWish[s])
            Slots[s].AllianceWish[sender] = 1;
}

// Decodes every slot into a local array and stores it only when the whole message fits, so a bad
// form in the last slot does not leave a half-updated lobby.
void CLobby::HandleAllSlots(const uint8_t* body, size_t length)
{
    if (length < 1)
        return;
    ByteReader reader(body, length);
    const uint8_t counts = reader.U8();
    const int32_t computers = counts >> 4, humans = counts & 15;
    if (computers + humans > kLobbySlots)
        return;
    LobbySlot slots[kLobbySlots];
    for (LobbySlot& slot : slots) {
        const uint16_t size = reader.U16();
        if (!reader.Ok() || reader.Remaining() < size)
            return;
        // Size 0 skips the decoding and leaves the slot as constructed.
        if (size && !DecodeLobbySlot(reader.Current(), size, slot))
            return;
        // The decoder reads through its own reader, so this one has to be moved past the form.
        reader.Skip(size);
    }
    if (reader.Remaining() != 0)
        return;
    ComputerCount = computers;
    HumanCount = humans;
    // The local slot is kept, since this machine decides its own ready flag and wishes and the
    // host's copy may be older.
    for (int s = 0; s < kLobbySlots; ++s)
        if (s != LocalSlot)
            Slots[s] = slots[s];
}

// Notice 10 drops all running waits; the next round of pings starts them afresh. Other notices are
// ignored.
void CLobby::OnSessionNotice(int32_t notice)
{
    if (notice != 10)
        return;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (LobbyTimeout& timeout : Timeouts)
        timeout = LobbyTimeout();
}

// Starts the game on both sides. The host uses its own state and ignores the body of its copy; a
// client checks the message, then takes level, options and alliances from it. Started lets this
// happen once per session.
void CLobby::OnStartMessage(const uint8_t* bytes, size_t length, uint32_t sender)
{
    LobbyStartSettings start;
    LobbyOptions options;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        if (!SessionActive || Started || !bytes || length == 0 || bytes[0] != kLobbyStart)
            return;
        // Only the host starts: its copy to itself, or its message to us.
        if (sender != uint32_t(HostSlot) || (Host && sender != uint32_t(LocalSlot)))
            return;
        // Work on copies, so the early returns below leave the lobby's own values alone.
        LobbyOptions received = Options;
        std::u16string levelName = LevelName;
        uint8_t masks[kLobbySlots][2] = {};
        uint8_t removedMask = RemovedMask;
        if (!Host) {
            // The whole message is checked before anything changes: a wrong
            // length leaves this machine in the lobby as it was.
            ByteReader reader(bytes + 1, length - 1);
            std::u16string name;
            const bool named = ReadWideName(reader, kLobbyLevelNameChars - 1, name);
            // The 24 bytes are kind 1, name terminator 2, option word 4, removal mask 1 and 16 for
            // two masks in each of eight slots. A name of four characters makes 32, plus the
            // lists.
            const size_t expected =
                2 * name.size() + 24 + LobbyOptions::kItemEntryBytes * Options.TotalCount();
            if (!named || length != expected) {
                LogMessage("Lobby: a start message of %zu bytes where %zu were expected; the game does not start\n",
                           length, named ? expected : size_t(0));
                return;
            }
            levelName = name;
            received.OptionWord = reader.U32();
            // No level has more slots than the lobby.
            received.SetSlotCount(std::min(received.SlotCount(), int32_t(kLobbySlots)));
            removedMask = reader.U8();
            ReadLists(reader, received);
            // Wish first, then alliance, in the order SendStartMessage writes them.
            for (auto& pair : masks) {
                pair[0] = reader.U8();
                pair[1] = reader.U8();
            }
        }
        // Every human slot must hold the level.
        bool missing = false;
        for (int s = 0; s < kLobbySlots; ++s) {
            MissingLevel[s] = int8_t(Slots[s].Human() && !Slots[s].HasLevel() ? 1 : -1);
            missing = missing || MissingLevel[s] == 1;
        }
        if (missing) {
            // The session stays active and Update, on its next run, withdraws the ready flags and
            // tells the screen.
            MissingLevelPending = true;
            return;
        }
        // From here on Update and OnLobbyData return at once, so nothing changes the slots after
        // the start.
        SessionActive = false;
        Started = true;
        if (!Host) {
            LevelName = levelName;
            SelectedLevelName = levelName;
            Options = received;
            RemovedMask = removedMask;
            // The host's alliances replace those computed here, so the machines do not begin with
            // different tables.
            for (int s = 0; s < kLobbySlots; ++s) {
                FromMask(masks[s][0], Slots[s].AllianceWish);
                FromMask(masks[s][1], Slots[s].Alliance);
            }
        }
        // Must follow the block above, as it reads the slots and level name just taken from the
        // message.
        start = BuildStartSettings(Slots, LocalSlot, LevelName, Actions.ComputerTypeName);
        options = Options;
        ChatLines.clear();
        ChatLineRows.clear();
    }
    // Called after this function has released the lock, with local copies, so a long start does
    // not hold up the message handlers.
    if (Actions.Start)
        Actions.Start(start, options);
}
