/*
 * Holds the notices shown to players in a fixed pool of records, linked by one-byte ids into a
 * live list, oldest first, and a free list. AddMessage screens a notice by player, level option,
 * repeat rules and live duplicates, takes its text and timeout from a table built on first use,
 * and appends it to the live list. ProcessTurn ages the live records and retires them to the free
 * list. Other methods turn a record into text or a place on the map. Save and Load carry the whole
 * pool with its links, which are checked before they replace the current ones. Init must come
 * first.
 */
#include "game/players/PlayerMessageQueue.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/world/GlobalVariables.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"
#include "library/StringTable.h"
#include "library/TextSystem.h"
#include "library/gfx/SystemServices.h"

namespace {

// The message table. Text values: ids 0 and 6 main row 1; 14, 17, 18, 20
// and 21 take their text from the data words (0); every other plain entry
// names the auxiliary row of its id. Keyed entries name one auxiliary row
// per id and key, counted from 1000.
struct Definition {
    // Holds the timeout in seconds in the bits of kMessageTimeoutMask, together with the flag
    // bits. Keyed entries leave the seconds at 0 here, because each key brings its own.
    uint16_t Flags = 0;
    // The sign and size choose the string table in FormatMessageText: 0 and above is a main row,
    // -1 to -10000 a level row, and anything lower an auxiliary row.
    int32_t Text = 0;
    int32_t Icon = 0;
    const MessageKeyEntry* Keys = nullptr;
};

// The row must be at least 1. Row 0 would give -10000, which FormatMessageText reads as level row
// 9999.
constexpr int32_t AuxText(int32_t row)
{
    return -10000 - row;
}

// Id 4 with key 2 gives row 1000 + 1200 + 2 = 2202, stored as -12202. The step of 300 keeps ids
// apart only while keys stay below 300; the highest in the table is 287. Key 0 is the text for an
// unmatched Data1.
constexpr int32_t KeyedText(int32_t id, int32_t key)
{
    return AuxText(1000 + id * 300 + key);
}

// Both ends are included, and every key in the range gets the same timeout.
struct KeyRange {
    int32_t First, Last, Seconds;
};

// The ids of a group share keys and timeouts but not texts, since KeyedText works in the id. That
// is why each id fills its own row of KeyStore.
struct KeyedGroup {
    std::initializer_list<int32_t> Ids;
    bool Duplicates;
    int32_t Icon;
    std::initializer_list<KeyRange> Keys;
    int32_t UnmatchedSeconds;   // 0: an unmatched Data1 makes no message
};

struct MessageTable {
    // The Keys pointers lead into KeyStore of the same object, so a copied table would still point
    // into the one it was copied from.
    Definition Entries[kMessageDefinitionCount];
    // Room for every keyed sub-table: at most 48 keys and the end entry each.
    MessageKeyEntry KeyStore[kMessageDefinitionCount][49];

    // Each id from 0 to 99 stands in exactly one group of the two lists, and a new id should keep
    // to that: the keyed loop runs second and overwrites the flags and icon set by the plain one.
    // An id in neither list would keep flags, text and icon 0.
    MessageTable()
    {
        struct Plain {
            std::initializer_list<int32_t> Ids;
            int32_t Seconds;
            bool Duplicates;
            int32_t Icon;
        };
        const Plain plain[] = {
            {{0, 6}, 0, false, 0},
            {{1}, 120, false, 3},
            {{2, 7, 8, 10, 11, 12, 28, 29, 31, 38, 39, 40, 46, 47, 50, 51, 73, 74, 75, 76, 77, 78, 79, 80, 81, 84, 90,
              91, 95},
             50, false, 1},
            {{3}, 20, false, 1},
            {{9, 67, 68, 69, 70, 72}, 50, true, 1},
            {{13, 19}, 50, true, 2},
            {{14, 21}, 50, true, 1},
            {{15, 16}, 420, false, 1},
            {{17, 18, 20}, 50, false, 2},
            {{22, 48}, 10, false, 1},
            {{24, 58}, 30, true, 1},
            {{25}, 300, false, 1},
            {{56, 57, 60, 64, 98}, 240, false, 1},
            {{59, 61, 92, 93, 94, 96, 97}, 30, false, 1},
            {{62, 63}, 60, true, 1},
            {{65, 66}, 60, false, 1},
            {{83}, 50, true, 5},
            {{85, 86}, 50, true, 6},
        };
        for (const Plain& group : plain)
            for (int32_t id : group.Ids) {
                Definition& d = Entries[id];
                // Seconds and flags share one 16-bit word, so a timeout must fit in the mask. Id 1
                // gets 120 with the tab flag; id 9 gets 50 with the tab and duplicates flags.
                d.Flags = uint16_t(group.Seconds | kMessageNeedsTab | (group.Duplicates ? kMessageDuplicatesAllowed : 0));
                d.Icon = group.Icon;
                d.Text = (id == 0 || id == 6) ? 1
                         : (id == 14 || id == 17 || id == 18 || id == 20 || id == 21) ? 0
                                                                                       : AuxText(id);
            }
        const KeyedGroup keyed[] = {
            {{4, 5, 52, 54}, false, 1, {{1, 4, 20}}, 0},
            {{23}, false, 1, {{1, 13, 20}}, 0},
            {{26}, false, 1, {{5, 5, 30}, {36, 44, 30}, {52, 57, 30}, {92, 92, 30}}, 0},
            {{27}, false, 1, {{1, 6, 20}, {8, 8, 20}}, 20},
            {{30}, false, 1, {{1, 3, 20}}, 0},
            {{32, 33}, false, 1, {{1, 4, 20}, {6, 17, 20}, {22, 22, 20}, {287, 287, 20}}, 20},
            {{34}, false, 1, {{1, 4, 30}, {6, 17, 30}, {22, 22, 30}}, 20},
            {{35}, true, 1, {{1, 4, 20}, {6, 17, 20}, {22, 22, 20}, {287, 287, 20}}, 20},
            {{36, 37}, false, 1, {{1, 2, 20}, {4, 4, 20}, {6, 17, 20}, {22, 22, 20}, {287, 287, 20}}, 20},
            {{41, 99},
             false,
             1,
             {{1, 1, 420}, {2, 2, 180}, {4, 4, 180}, {6, 7, 300}, {9, 10, 300}, {11, 11, 600}, {12, 13, 300},
              {14, 14, 600}, {15, 16, 300}},
             0},
            {{42}, false, 1, {{1, 1, 240}, {2, 2, 90}, {4, 4, 240}, {6, 7, 300}, {9, 16, 300}}, 300},
            {{43}, false, 1, {{1, 4, 300}, {6, 7, 300}, {9, 10, 300}, {11, 12, 360}, {13, 16, 300}}, 0},
            {{44}, false, 1, {{1, 2, 120}, {4, 4, 120}, {6, 7, 240}, {9, 16, 240}}, 240},
            {{45}, false, 1, {{6, 6, 120}, {10, 10, 120}}, 0},
            {{49}, true, 1, {{2, 2, 20}, {6, 8, 20}, {10, 18, 20}}, 20},
            {{53}, false, 1, {{1, 5, 20}}, 20},
            {{55}, false, 1, {{1, 4, 20}, {5, 5, 240}}, 20},
            {{71}, true, 1, {{1, 46, 5}}, 0},
            {{82}, true, 5, {{1, 7, 30}}, 0},
            {{87}, true, 3, {{1, 4, 20}}, 0},
            {{88}, true, 1, {{1, 8, 20}}, 0},
            {{89}, true, 1, {{1, 27, 20}}, 0},
        };
        for (const KeyedGroup& group : keyed)
            for (int32_t id : group.Ids) {
                Definition& d = Entries[id];
                d.Flags = uint16_t(kMessageNeedsTab | kMessageKeyed | (group.Duplicates ? kMessageDuplicatesAllowed : 0));
                d.Icon = group.Icon;
                MessageKeyEntry* keys = KeyStore[id];
                // The ranges are spread out into one entry per key, in rising order, with the end
                // entry last. Id 27 gets keys 1 to 6 and 8, seven entries, and its end entry is
                // the eighth.
                int32_t n = 0;
                for (const KeyRange& range : group.Keys)
                    for (int32_t key = range.First; key <= range.Last; ++key)
                        keys[n++] = MessageKeyEntry{uint16_t(key), uint16_t(range.Seconds), KeyedText(id, key)};
                // Key 0 ends the search in AddMessage, so no real key may be 0. With seconds
                // given, the entry is also the fallback message; without them its text is 0, which
                // means that no message is made.
                keys[n] = MessageKeyEntry{0, uint16_t(group.UnmatchedSeconds),
                                          group.UnmatchedSeconds ? KeyedText(id, 0) : 0};
                d.Keys = keys;
            }
    }
};

const MessageTable& Table()
{
    // Built once, on the first lookup, and handed out by reference from then on.
    static const MessageTable table;
    return table;
}

// An id outside the table reads as entry 0, so callers can index with any number.
const Definition& EntryOf(int32_t messageId)
{
    return Table().Entries[messageId >= 0 && messageId < kMessageDefinitionCount ? messageId : 0];
}

CPlayer* LivePlayer(uint16_t tag)
{
    return IsTagAlive(tag) ? TagCast<CPlayer>(ThingTagTable[tag]) : nullptr;
}

// The creature in play under a tag. A pool creature keeps its tag alive
// after it leaves play, and its object keeps the state it had then (a
// fresh world, a loaded game's, holds it newly constructed): only one in a
// kind list (Type creature) is a creature a notice can follow.
CCreature* LiveCreature(int32_t tag)
{
    // The range is tested before the tag is narrowed to 16 bits; otherwise a data word of 65541
    // would be taken for tag 5.
    if (tag <= 0 || tag >= kTagIdCount || !IsTagAlive(uint16_t(tag)))
        return nullptr;
    CCreature* creature = TagCast<CCreature>(ThingTagTable[tag]);
    return creature && creature->Type == kThingCreature ? creature : nullptr;
}

} // namespace

uint16_t PlayerMessageQueue::DefinitionFlags(int32_t messageId)
{
    return EntryOf(messageId).Flags;
}

int32_t PlayerMessageQueue::DefinitionText(int32_t messageId)
{
    return EntryOf(messageId).Text;
}

int32_t PlayerMessageQueue::DefinitionIcon(int32_t messageId)
{
    return EntryOf(messageId).Icon;
}

const MessageKeyEntry* PlayerMessageQueue::DefinitionKeys(int32_t messageId)
{
    return EntryOf(messageId).Keys;
}

// Sets the fields without freeing anything, so it is meant for a queue that owns no records. On an
// open queue it would lose them; Shutdown is the one that deletes.
void PlayerMessageQueue::Construct()
{
    Opened = 0;
    World = nullptr;
    m_records = nullptr;
    m_liveCount = 0;
    LiveHead = LiveTail = FreeHead = 0;
    UniqueIdCounter = 1;
}

int32_t PlayerMessageQueue::Init(CWorld* world)
{
    Shutdown();
    m_records = new (std::nothrow) PlayerMessage[kPlayerMessageCapacity];
    if (!m_records)
        return 0;
    World = world;
    // Links are record ids, one more than the array index, with 0 for none. The usable records
    // form the free list 1, 2, 3 and so on up to kPlayerMessageUsable; what lies beyond keeps Id 0
    // and is in neither list, a rule that ReadBlock checks.
    for (int32_t i = 0; i < kPlayerMessageCapacity; ++i) {
        m_records[i] = PlayerMessage{};
        if (i < kPlayerMessageUsable) {
            m_records[i].Id = uint8_t(i + 1);
            m_records[i].Next = i + 1 < kPlayerMessageUsable ? uint8_t(i + 2) : 0;
        }
    }
    FreeHead = 1;
    LiveHead = LiveTail = 0;
    m_liveCount = 0;
    UniqueIdCounter = 1;
    Opened = 1;
    return 1;
}

void PlayerMessageQueue::Shutdown()
{
    delete[] m_records;
    m_records = nullptr;
    m_liveCount = 0;
    LiveHead = LiveTail = FreeHead = 0;
    World = nullptr;
    Opened = 0;
}

// Turns the table's seconds into game turns. Without global variables, or with a rate of 0 or
// less, it answers 0; timeouts are then 0 too, and an ordinary message is retired at the next
// ProcessTurn.
uint32_t PlayerMessageQueue::TurnsPerSecond() const
{
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t rate = globals ? globals->GameTicksPerSecond() : 0;
    return rate > 0 ? uint32_t(rate) : 0;
}

// The id must be on the live list. A neighbour of 0 means that the record was the first or last,
// so the list's head or tail moves instead. The other fields keep their old values until the
// record is taken again, and Save and GetChecksum still cover them.
void PlayerMessageQueue::Retire(uint8_t id)
{
    PlayerMessage& m = Record(id);
    if (m.Prev)
        Record(m.Prev).Next = m.Next;
    else
        LiveHead = m.Next;
    if (m.Next)
        Record(m.Next).Prev = m.Prev;
    else
        LiveTail = m.Prev;
    // Free records are linked forwards only; ReadBlock refuses one that has a back link.
    m.Prev = 0;
    m.Next = FreeHead;
    FreeHead = id;
    --m_liveCount;
}

// Gives a record already linked at the tail, which keeps the live list in order of age. With no
// free record left, the oldest live message is retired to make room, so pointers to it then show
// another message. The contents are still the old ones, and AddMessage clears them.
uint8_t PlayerMessageQueue::TakeRecord()
{
    if (FreeHead == 0) {
        if (LiveHead == 0)
            return 0;
        Retire(LiveHead);
    }
    const uint8_t id = FreeHead;
    PlayerMessage& m = Record(id);
    FreeHead = m.Next;
    m.Next = 0;
    m.Prev = LiveTail;
    if (LiveTail)
        Record(LiveTail).Next = id;
    else
        LiveHead = id;
    LiveTail = id;
    ++m_liveCount;
    return id;
}

void PlayerMessageQueue::ProcessTurn()
{
    if (!m_records)
        return;
    for (uint8_t id = LiveHead; id != 0;) {
        PlayerMessage& m = Record(id);
        // Read before Retire can run, because Retire reuses Next for the free list and the walk
        // would continue there.
        const uint8_t next = m.Next;
        ++m.Age;
        // Notices 17 and 18 follow the creature in Data2. While it is in play, neither the tab
        // rule nor the timeout applies. Once it is gone they fall back to the ordinary rules with
        // the age they have gathered, which may end them at once.
        CCreature* creature = (m.MessageId == 17 || m.MessageId == 18) ? LiveCreature(m.Data2) : nullptr;
        if (creature) {
            // An unhappy (17) or angry (18) notice lasts while the creature stays so.
            if (creature->State.Anger.State != (m.MessageId == 17 ? 1 : 2))
                Retire(id);
        } else {
            // Counted in turns from creation, whatever the timeout is.
            if (m.Age >= 200)
                m.NeedsTab = 0;
            if (m.Age >= m.Timeout)
                Retire(id);
        }
        id = next;
    }
}

// Reads the player's repeat slots, which NoteMessageSent fills, so the conditions in the two
// methods must stay the same. Slots 0, 5 and 6 are flags that let a message through once, and
// neither method clears them. Slots 1 to 3 hold the first turn at which the message is allowed
// again. All other messages pass.
int32_t PlayerMessageQueue::AllowMessage(uint16_t player, int32_t messageId, int32_t data1)
{
    CPlayer* p = LivePlayer(player);
    if (!p)
        return 0;
    const uint32_t now = World ? World->GetGameTurn() : 0;
    const int32_t* state = p->MessageRepeatState;
    if ((messageId == 41 || messageId == 99) && data1 == 14)
        return state[0] == 1 ? 0 : 1;
    if (messageId == 53 && data1 == 1)
        return uint32_t(state[1]) > now ? 0 : 1;
    if (messageId == 55 && data1 == 1)
        return uint32_t(state[2]) > now ? 0 : 1;
    if (messageId == 75)
        return uint32_t(state[3]) > now ? 0 : 1;
    if (messageId == 89 && data1 == 27)
        return state[5] == 1 ? 0 : 1;
    if (messageId == 89 && data1 == 10)
        return state[6] == 1 ? 0 : 1;
    return 1;
}

void PlayerMessageQueue::NoteMessageSent(uint16_t player, int32_t messageId, int32_t data1)
{
    CPlayer* p = LivePlayer(player);
    if (!p)
        return;
    const uint32_t now = World ? World->GetGameTurn() : 0;
    // With 4 turns a second, message 53 with Data1 1 sent on turn 1000 stores 1000 + 300 * 4 =
    // 2200. AllowMessage refuses it up to turn 2199 and lets it through on turn 2200.
    const uint32_t second = TurnsPerSecond();
    int32_t* state = p->MessageRepeatState;
    if ((messageId == 41 || messageId == 99) && data1 == 14)
        state[0] = 1;
    else if (messageId == 53 && data1 == 1)
        state[1] = int32_t(now + 300 * second);
    else if (messageId == 55 && data1 == 1)
        state[2] = int32_t(now + 120 * second);
    else if (messageId == 75)
        state[3] = int32_t(now + 600 * second);
    else if (messageId == 89 && data1 == 27)
        state[5] = 1;
    else if (messageId == 89 && data1 == 10)
        state[6] = 1;
}

// The tests run from cheap refusals to side effects, and a record is taken last. The answer is the
// new message, the live one that it would have repeated, or null when it is refused or create is
// 0. The pointer leads into the pool and holds only until the record is retired or a saved block
// is loaded.
PlayerMessage* PlayerMessageQueue::AddMessage(int32_t messageId, uint16_t player, int32_t data1, int32_t data2,
                                              int32_t create)
{
    if (!m_records)
        return nullptr;
    CPlayer* target = LivePlayer(player);
    // A player whose game has ended hears nothing more, except the result
    // itself: the status is set before its message is queued (so that no
    // player is resolved twice), and refusing it here would lose it.
    if (!target || (target->Status != kPlayerStatusPlaying && messageId != kResultMessageWon &&
                    messageId != kResultMessageLost))
        return nullptr;
    // Without this option bit, or without a world, only ids 14, 21, 48 and 49 get through.
    const bool allMessages = World && (World->GetLevelOptionByte() & 0x02) != 0;
    if (!allMessages && messageId != 14 && messageId != 21 && messageId != 48 && messageId != 49)
        return nullptr;
    const Definition& entry = EntryOf(messageId);
    if (!AllowMessage(player, messageId, data1))
        return nullptr;
    // These two replace each other, so at most one of them is live per player. Neither is keyed,
    // so the key of 0 is ignored. The removal happens even when create is 0.
    if (messageId == 62 || messageId == 63) {
        RemoveMessages(player, 62, 0);
        RemoveMessages(player, 63, 0);
    }
    const bool keyed = (entry.Flags & kMessageKeyed) != 0;
    // A repeat means the same player and id and, for keyed messages, the same key; Data2 does not
    // count. The live message is handed back with its age unchanged, and no repeat slot is
    // touched.
    if (!(entry.Flags & kMessageDuplicatesAllowed)) {
        for (uint8_t id = LiveHead; id != 0; id = Record(id).Next) {
            PlayerMessage& m = Record(id);
            if (m.PlayerId == player && m.MessageId == messageId && m.Age < m.Timeout &&
                (!keyed || m.DataKey == data1))
                return &m;
        }
    }
    const uint32_t second = TurnsPerSecond();
    // The text and the timeout, worked out before a record is taken: a keyed
    // Data1 that makes no message must not cost a live message its record.
    int32_t text = entry.Text;
    int32_t key = 0;
    uint32_t timeout = uint32_t(entry.Flags & kMessageTimeoutMask) * second;
    if (keyed) {
        const MessageKeyEntry* k = entry.Keys;
        // The end entry with key 0 stops the search, so it stays within the id's keys. For id 27
        // with Data1 7 nothing matches, and the fallback applies: text -19100 and 20 seconds. For
        // id 30 with Data1 5 the end entry has no text, so nothing is made.
        while (k->Key != 0 && k->Key != data1)
            ++k;
        if (k->Key == 0 && k->Text == 0)
            return nullptr;
        text = k->Text;
        key = k->Key;
        timeout = uint32_t(k->TimeoutSeconds) * second;
    } else if (messageId == 14) {
        // Data2 counts level texts from 1: a value of 1 becomes -1, which FormatMessageText reads
        // as level row 0. Id 21 does the same with Data1.
        text = -data2;
    } else if (messageId == 21) {
        text = -data1;
    } else if (messageId == 17 || messageId == 18 || messageId == 20) {
        // The creature types carry no message-sample bases yet: base 0. A
        // creature or type that is gone gives no text.
        bool known = false;
        if (messageId == 20)
            known = World && data1 > 0 && data1 < 256 && World->GetCreatureType(uint8_t(data1)) != nullptr;
        else
            known = LiveCreature(data2) != nullptr;
        // For id 17 with Data1 2 the sample is 3 and the text -10002, which is auxiliary row 2.
        const int32_t sample = (messageId == 20 ? 0 : data1) + 1;
        text = known ? -9999 - sample : 0;
    }
    // Comes before the create test, so a call with create 0 also starts the waiting time or uses
    // up the single showing, though no message appears.
    NoteMessageSent(player, messageId, data1);
    if (!create)
        return nullptr;
    const uint8_t id = TakeRecord();
    if (id == 0)
        return nullptr;
    PlayerMessage& m = Record(id);
    // TakeRecord has already linked the record at the tail. Clearing it would wipe those links and
    // cut the list, so they are carried across.
    const uint8_t next = m.Next, prev = m.Prev;
    m = PlayerMessage{};
    m.Id = id;
    m.Next = next;
    m.Prev = prev;
    m.PlayerId = player;
    m.MessageId = messageId;
    m.Data1 = data1;
    m.Data2 = data2;
    m.CreatedAtMs = GetTimerMilliseconds();
    m.Timeout = timeout;
    m.DataKey = key;
    m.StringId = text;
    m.NeedsTab = (entry.Flags & kMessageNeedsTab) ? 1 : 0;
    // Record ids are used again, whereas this number is new for each message. Code that remembers
    // a message can look it up with FindMessageByUniqueId and gets null once it is gone.
    m.UniqueId = UniqueIdCounter++;
    m.MessageGuiGraphicId = entry.Icon;
    return &m;
}

// Retires all matches, not just the first. The key only matters for keyed ids; for the others each
// live message with that id and player goes.
void PlayerMessageQueue::RemoveMessages(uint16_t player, int32_t messageId, int32_t key)
{
    if (!m_records)
        return;
    const bool keyed = (EntryOf(messageId).Flags & kMessageKeyed) != 0;
    for (uint8_t id = LiveHead; id != 0;) {
        PlayerMessage& m = Record(id);
        const uint8_t next = m.Next;
        if (m.PlayerId == player && m.MessageId == messageId && (!keyed || m.DataKey == key))
            Retire(id);
        id = next;
    }
}

PlayerMessage* PlayerMessageQueue::FindFirstMessageOfPlayer(uint16_t player)
{
    if (!m_records)
        return nullptr;
    for (uint8_t id = LiveHead; id != 0; id = Record(id).Next)
        if (Record(id).PlayerId == player)
            return &Record(id);
    return nullptr;
}

// The message must still be live. After it is retired its Next leads into the free list, so a
// caller that removes messages while walking has to fetch the next one first.
PlayerMessage* PlayerMessageQueue::FindNextMessageOfPlayer(PlayerMessage* message)
{
    if (!m_records || !message || message->Id == 0)
        return nullptr;
    for (uint8_t id = message->Next; id != 0; id = Record(id).Next)
        if (Record(id).PlayerId == message->PlayerId)
            return &Record(id);
    return nullptr;
}

PlayerMessage* PlayerMessageQueue::FindMessageByUniqueId(int32_t uniqueId)
{
    if (!m_records)
        return nullptr;
    for (uint8_t id = LiveHead; id != 0; id = Record(id).Next)
        if (Record(id).UniqueId == uniqueId)
            return &Record(id);
    return nullptr;
}

// Looks up by position in the pool, live or free, so the answer may be a record that holds a
// retired message.
PlayerMessage* PlayerMessageQueue::GetMessageById(int32_t id)
{
    if (!m_records || id < 1 || id > kPlayerMessageUsable)
        return nullptr;
    return &m_records[id - 1];
}

// Index 0 is the oldest live message. Each call walks from the head, and an index past the end
// gives null.
const PlayerMessage* PlayerMessageQueue::GetMessage(int32_t index) const
{
    if (!m_records || index < 0)
        return nullptr;
    for (uint8_t id = LiveHead; id != 0; id = m_records[id - 1].Next)
        if (index-- == 0)
            return &m_records[id - 1];
    return nullptr;
}

void PlayerMessageLocation::Set(uint16_t tag)
{
    Tag = 0;
    // Kind stays 9 when there is no live tag, and also when the tag's object is not a CThing.
    Kind = 9;
    TileX = TileY = -1;
    if (tag == 0 || !IsTagAlive(tag))
        return;
    Tag = tag;
    if (CThing* thing = TagCast<CThing>(ThingTagTable[tag]))
        Kind = thing->Type;
}

// A location given by tag counts while the tag is alive and, for a thing, while its Type is still
// the one that Set noted. Without a tag, both tile coordinates have to be set.
int32_t PlayerMessageLocation::IsValid() const
{
    if (Tag != 0) {
        if (!IsTagAlive(Tag))
            return 0;
        CThing* thing = TagCast<CThing>(ThingTagTable[Tag]);
        return !thing || thing->Type == Kind ? 1 : 0;
    }
    return TileX != -1 && TileY != -1 ? 1 : 0;
}

void PlayerMessageLocation::GetPosition(CFixedVector* out) const
{
    *out = CFixedVector{};
    if (Tag != 0) {
        if (!IsTagAlive(Tag))
            return;
        CTag* object = ThingTagTable[Tag];
        if (CThing* thing = TagCast<CThing>(object)) {
            *out = thing->Position;
        } else if (CRoom* room = TagCast<CRoom>(object)) {
            int32_t column = 0, row = 0;
            room->GetCentreTile(&column, &row);
            // Positions have 12 fraction bits, so a tile is 4096 wide and 2048 is half of it:
            // column 10 gives 40960 + 2048 = 43008, the middle of the tile.
            out->x = (column << 12) + 2048;
            out->y = (row << 12) + 2048;
        }
        return;
    }
    if (TileX != -1 && TileY != -1) {
        out->x = (TileX << 12) + 2048;
        out->y = (TileY << 12) + 2048;
    }
}

// Each id has its own meaning for the two data words: tile coordinates, or the tag of a creature,
// an object, a room or a player. The output is reset first, so an id not listed here, or a tag
// that no longer fits, leaves a location without a place.
void PlayerMessageQueue::GetMessageLocation(const PlayerMessage* message, PlayerMessageLocation* out)
{
    *out = PlayerMessageLocation{};
    if (!message)
        return;
    const int32_t id = message->MessageId, d1 = message->Data1, d2 = message->Data2;
    // Sets the tag rather than a tile, so GetPosition reads the thing's position at the time it is
    // asked. A thing of another kind under the tag is passed over.
    auto thingOfKind = [out](int32_t tag, int32_t kind) {
        if (tag <= 0 || tag >= kTagIdCount || !IsTagAlive(uint16_t(tag)))
            return;
        CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
        if (thing && thing->Type == kind)
            out->Set(uint16_t(tag));
    };
    // A room is stored as its centre tile at the time of this call, not as a tag, so the place
    // does not move if the room changes later.
    auto room = [out](int32_t tag) {
        if (tag <= 0 || tag >= kTagIdCount || !IsTagAlive(uint16_t(tag)))
            return;
        if (CRoom* r = TagCast<CRoom>(ThingTagTable[tag])) {
            int32_t column = 0, row = 0;
            r->GetCentreTile(&column, &row);
            out->TileX = column;
            out->TileY = row;
        }
    };
    auto heart = [out](int32_t tag) {
        if (tag <= 0 || tag >= kTagIdCount)
            return;
        if (CPlayer* p = LivePlayer(uint16_t(tag))) {
            out->TileX = p->DungeonHeartPosition[0];
            out->TileY = p->DungeonHeartPosition[1];
        }
    };
    switch (id) {
    case 1: case 3: case 11: case 12: case 29: case 38: case 47:
        out->TileX = d1;
        out->TileY = d2;
        break;
    case 4: case 5: case 17: case 18: case 27:
        thingOfKind(d2, kThingCreature);
        break;
    case 7: case 8: case 13: case 14: case 19: case 57: case 58: case 60: case 64: case 72: case 73: case 78:
    case 79: case 81:
        thingOfKind(d1, kThingCreature);
        break;
    case 22: case 48:
        thingOfKind(d1, kThingObject);
        break;
    case 26:
        thingOfKind(d2, kThingObject);
        break;
    // Data1 values above 254 carry no room to look up; key 287 of ids 32, 33 and 35 is such a
    // value and gets no place.
    case 32: case 33: case 34: case 35: case 42: case 44: case 45:
        if (d1 <= 254)
            room(d2);
        break;
    case 25: case 61: case 66:
        room(d2);
        break;
    // Both coordinates are packed in Data2: 0x00050003 means column 3, row 5. The unsigned cast
    // keeps the shift from bringing in the sign.
    case 36: case 37:
        out->TileX = int32_t(uint32_t(d2) & 0xFFFF);
        out->TileY = int32_t(uint32_t(d2) >> 16);
        break;
    case 85: case 86:
        heart(d1);
        break;
    case 87:
        heart(d2);
        break;
    default:
        break;
    }
}

namespace {

// The name of the live player under a tag, terminated (a name filling its
// field has no terminator of its own); empty for any other tag.
struct PlayerNameText {
    explicit PlayerNameText(int32_t tag)
    {
        if (tag <= 0 || tag >= kTagIdCount)
            return;
        if (const CPlayer* p = LivePlayer(uint16_t(tag)))
            std::memcpy(Text, p->Name, sizeof p->Name);
    }
    // Zeroed before the constructor body runs, so the early return leaves an empty name, and the
    // extra character ends a name of full length.
    char16_t Text[kPlayerNameLength + 1] = {};
};

// A plain row of a table, or the empty text.
const char* PlainRow(const QvStringTable* table, uint32_t row)
{
    const char* text = table ? table->GetText(row) : nullptr;
    return text ? text : "";
}

} // namespace

// Answers -1 when there is no buffer to write to, 0 for a missing message (empty text) and for
// plain rows, and otherwise what FormatNarrow returns.
int32_t PlayerMessageQueue::FormatMessageText(const PlayerMessage* message, const QvStringTable* aux,
                                              const QvStringTable* level, const QvStringTable* main, char* buffer,
                                              size_t size)
{
    if (!buffer || size == 0)
        return -1;
    buffer[0] = 0;
    if (!message)
        return 0;
    const int32_t text = message->StringId;
    // Undoes AuxText: -10083 becomes row 83. The sum is made in 64 bits, so that negating it
    // cannot overflow.
    if (text < -10000) {
        // The auxiliary rows name players through variables: kinds 0 to 3
        // are the keys the rows give them.
        const uint32_t row = uint32_t(-(int64_t(text) + 10000));
        const PlayerNameText first(message->Data1), second(message->Data2);
        // Ids 82 and 87 use Data1 as their table key, so their player's tag is in Data2. Ids 85
        // and 86 name the player in Data1, and 83 names both. The number given to each variable
        // has to match the one used in the row.
        switch (message->MessageId) {
        case 82: {
            QvUniStringVTag name(0, second.Text);
            return QvStringTable::FormatNarrow(aux, buffer, size, row, &name);
        }
        case 85: case 86: {
            QvUniStringVTag name(1, first.Text);
            return QvStringTable::FormatNarrow(aux, buffer, size, row, &name);
        }
        case 87: {
            QvUniStringVTag name(2, second.Text);
            return QvStringTable::FormatNarrow(aux, buffer, size, row, &name);
        }
        case 83: {
            QvUniStringVTag asker(2, first.Text), other(3, second.Text);
            return QvStringTable::FormatNarrow(aux, buffer, size, row, &asker, &other);
        }
        default:
            return QvStringTable::FormatNarrow(aux, buffer, size, row);
        }
    }
    // Level rows -1..-10000 are rows 0..9999; a main row of 0 and below is row 0.
    const char* plain = text < 0 ? PlainRow(level, uint32_t(-text - 1)) : PlainRow(main, uint32_t(text > 0 ? text : 0));
    // The text goes through "%s", so a percent sign in a row is printed as it stands. A text
    // longer than the buffer is cut, and the answer is still 0.
    std::snprintf(buffer, size, "%s", plain);
    return 0;
}

// The answer points to the queue's own buffer, so the next call overwrites it; copy the text to
// keep it.
const char* PlayerMessageQueue::GetMessageText(const PlayerMessage* message)
{
    FormatMessageText(message, GetAuxTextTable(), GetLevelMessageTextTable(), GetTextTable(), m_text, sizeof m_text);
    return m_text;
}

namespace {

// The order and widths must match ReadImage. The image takes 48 bytes, and with the two link bytes
// that WriteBlock adds a record takes 50; a change here also changes the block size that ReadBlock
// expects.
void WriteImage(ByteWriter& out, const PlayerMessage& m)
{
    out.U8(m.Id);
    out.U16(m.PlayerId);
    out.I32(m.MessageId);
    out.I32(m.DataKey);
    out.I32(m.UniqueId);
    out.I32(m.StringId);
    out.I32(m.MessageGuiGraphicId);
    out.U32(m.Age);
    out.U32(m.Timeout);
    out.I32(m.Data1);
    out.I32(m.Data2);
    out.U8(m.NeedsTab);
    out.U16(m.ComputerPlayerFlags);
    out.U16(m.InterfaceFlags);
    // The creation time is the interface's real clock, not game state: a
    // saved game holds 0 there.
    out.U32(0);
}

void ReadImage(ByteReader& in, PlayerMessage& m)
{
    m.Id = in.U8();
    m.PlayerId = in.U16();
    m.MessageId = in.I32();
    m.DataKey = in.I32();
    m.UniqueId = in.I32();
    m.StringId = in.I32();
    m.MessageGuiGraphicId = in.I32();
    m.Age = in.U32();
    m.Timeout = in.U32();
    m.Data1 = in.I32();
    m.Data2 = in.I32();
    m.NeedsTab = in.U8();
    m.ComputerPlayerFlags = in.U16();
    m.InterfaceFlags = in.U16();
    m.CreatedAtMs = in.U32();
}

} // namespace

// Writes four 32-bit values and then the whole pool, free records included, so the size is the
// same however many messages are live. The live count is not written; ReadBlock counts it again
// from the links.
void PlayerMessageQueue::WriteBlock(ByteWriter& out) const
{
    out.I32(LiveHead);
    out.I32(FreeHead);
    out.I32(LiveTail);
    out.I32(UniqueIdCounter);
    for (int32_t i = 0; i < kPlayerMessageCapacity; ++i) {
        const PlayerMessage empty;
        const PlayerMessage& m = m_records ? m_records[i] : empty;
        WriteImage(out, m);
        out.U8(m.Next);
        out.U8(m.Prev);
    }
}

int32_t PlayerMessageQueue::Save(FileSystem::QvFile* file)
{
    ByteWriter out;
    WriteBlock(out);
    int32_t result = 0;
    if (!file || !FileWriteExact(&result, file, out.Data().data(), int32_t(out.Size()))) {
        LogMessage("PlayerMessageQueue: the message block could not be written\n");
        return 0;
    }
    return 1;
}

// Reads into a new array and swaps it in only after the checks have passed, so a refused block
// leaves the current messages as they were. The queue must already be open.
int32_t PlayerMessageQueue::ReadBlock(ByteReader& in)
{
    if (!m_records || in.Remaining() < kMessageQueueBlockSize) {
        in.Fail();
        LogMessage("PlayerMessageQueue: the message block is short or the queue is not open\n");
        return 0;
    }
    // The four are initialised from left to right, which is the order WriteBlock wrote them in.
    const int32_t liveHead = in.I32(), freeHead = in.I32(), liveTail = in.I32(), counter = in.I32();
    PlayerMessage* records = new (std::nothrow) PlayerMessage[kPlayerMessageCapacity];
    if (!records)
        return 0;
    for (int32_t i = 0; i < kPlayerMessageCapacity; ++i) {
        ReadImage(in, records[i]);
        records[i].Next = in.U8();
        records[i].Prev = in.U8();
    }
    const char* why = nullptr;
    int32_t liveCount = 0;
    // The heads are checked first, because the walks below use them to index the records.
    if (liveHead < 0 || liveHead > kPlayerMessageUsable || freeHead < 0 || freeHead > kPlayerMessageUsable ||
        liveTail < 0 || liveTail > kPlayerMessageUsable) {
        why = "a list head is out of range";
    } else if (records[kPlayerMessageUsable].Id != 0 || records[kPlayerMessageUsable].Next != 0 ||
               records[kPlayerMessageUsable].Prev != 0) {
        why = "the last record is linked";
    } else {
        // With every Next in range, the walks cannot leave the array. Prev needs no range test
        // here, since the walks compare it with an exact value.
        for (int32_t i = 0; i < kPlayerMessageUsable && !why; ++i)
            if (records[i].Id != i + 1 || records[i].Next > kPlayerMessageUsable)
                why = "a record's id is not its position";
    }
    if (!why) {
        // Indexed by record id. Marking each visited record makes a circular list end with an
        // error instead of an endless loop.
        bool seen[kPlayerMessageCapacity] = {};
        uint8_t before = 0;
        for (int32_t id = liveHead; id != 0 && !why; id = records[id - 1].Next) {
            if (seen[id])
                why = "the live list runs in a circle";
            else if (records[id - 1].Prev != before)
                why = "a live record's back link is wrong";
            seen[id] = true;
            before = uint8_t(id);
            ++liveCount;
        }
        // An empty live list leaves before at 0, so the tail must then be 0 as well.
        if (!why && before != liveTail)
            why = "the live list's last record is wrong";
        int32_t freeCount = 0;
        // Shares the marks of the live walk, so a free list that runs into a live record is caught
        // too.
        for (int32_t id = freeHead; id != 0 && !why; id = records[id - 1].Next) {
            if (seen[id])
                why = "the free list runs in a circle or into the live list";
            else if (records[id - 1].Prev != 0)
                why = "a free record has a back link";
            seen[id] = true;
            ++freeCount;
        }
        // Both lists together must cover every usable record; one left out could never be taken
        // again.
        if (!why && liveCount + freeCount != kPlayerMessageUsable)
            why = "a record is in no list";
    }
    if (why) {
        delete[] records;
        LogMessage("PlayerMessageQueue: the message block is refused: %s\n", why);
        return 0;
    }
    delete[] m_records;
    m_records = records;
    LiveHead = uint8_t(liveHead);
    FreeHead = uint8_t(freeHead);
    LiveTail = uint8_t(liveTail);
    UniqueIdCounter = counter;
    m_liveCount = liveCount;
    return 1;
}

// The one return after the read frees the temporary block on success and failure alike. A short
// file leaves the queue untouched.
int32_t PlayerMessageQueue::Load(FileSystem::QvFile* file)
{
    uint8_t* block = new (std::nothrow) uint8_t[kMessageQueueBlockSize];
    if (!block)
        return 0;
    int32_t result = 0;
    int32_t ok = 0;
    if (!file || !FileReadExact(&result, file, block, int32_t(kMessageQueueBlockSize))) {
        LogMessage("PlayerMessageQueue: the message block is missing or short\n");
    } else {
        ByteReader in(block, kMessageQueueBlockSize);
        ok = ReadBlock(in);
    }
    delete[] block;
    return ok;
}

// Covers the whole pool, so old values in free records count too, and two games agree only if
// their records were used in the same way. CreatedAtMs comes from the real clock and is left out.
uint32_t PlayerMessageQueue::GetChecksum()
{
    uint32_t sum = uint32_t(Opened) + uint32_t(UniqueIdCounter);
    if (!m_records)
        return sum;
    for (int32_t i = 0; i < kPlayerMessageCapacity; ++i) {
        const PlayerMessage& m = m_records[i];
        sum += uint32_t(m.Id) + m.PlayerId + uint32_t(m.MessageId) + uint32_t(m.UniqueId) + uint32_t(m.StringId) +
               uint32_t(m.MessageGuiGraphicId) + m.Age + m.Timeout + uint32_t(m.Data1) + uint32_t(m.Data2) +
               m.NeedsTab + m.ComputerPlayerFlags + m.Next + m.Prev;
    }
    return sum;
}

// Prints the fields that GetChecksum adds, in the same order, so that two dumps can be compared
// when the sums differ.
void PlayerMessageQueue::Dump()
{
    LogMessage("  PlayerMessageQueue:\n");
    LogMessage("    Opened %d\n", Opened);
    LogMessage("    UniqueIdCounter %d\n", UniqueIdCounter);
    if (!m_records)
        return;
    for (int32_t i = 0; i < kPlayerMessageCapacity; ++i) {
        const PlayerMessage& m = m_records[i];
        LogMessage("    PlayerMessage:\n");
        LogMessage("      Id %d\n", m.Id);
        LogMessage("      PlayerId %d\n", m.PlayerId);
        LogMessage("      MessageId %d\n", m.MessageId);
        LogMessage("      UniqueId %d\n", m.UniqueId);
        LogMessage("      StringId %d\n", m.StringId);
        LogMessage("      MessageGuiGraphicId %d\n", m.MessageGuiGraphicId);
        LogMessage("      Age %d\n", int32_t(m.Age));
        LogMessage("      Timeout %d\n", int32_t(m.Timeout));
        LogMessage("      Data1 %d\n", m.Data1);
        LogMessage("      Data2 %d\n", m.Data2);
        LogMessage("      NeedsTab %d\n", m.NeedsTab);
        LogMessage("      ComputerPlayerFlags %d\n", m.ComputerPlayerFlags);
        LogMessage("      Next->Id %d\n", m.Next);
        LogMessage("      Prev->Id %d\n", m.Prev);
    }
}
