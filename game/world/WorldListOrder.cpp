// The list-order block of a saved game: the order of every tag list the
// game walks, and the tag table's search hint. Play links a newcomer at a
// list's head, while a load links the things, rooms and bodies it reads in
// the order of its own passes; a list walked in another order changes who
// acts first, and a new thing made after the load would take another tag,
// so a game read back would depart from the game that saved it. The block
// gives the lists back exactly as they were saved.
//
// Layout (little-endian): the tag hint (16 bits), the number of lists (32
// bits), then for each list its family (8 bits), its key (32 bits: a thing
// kind, a player number and a kind, a room's tag, a tile's index), the
// number of its members (16 bits) and their tags from the head on. A list
// not named is empty. Then the players' play state that their own blocks do
// not carry: the number of players (8 bits), and for each its number (8
// bits), MaxManaGainPerSecond (signed 32 bits, mana per second), the number
// of spell records (16 bits) and per record TimeLastCast and
// TimeLastChecked (signed 32 bits each, game turns).
#include <algorithm>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/things/DeadBody.h"
#include "game/things/Object.h"
#include "game/things/Thing.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "game/world/WorldSave.h"
#include "library/ByteStream.h"
#include "library/Log.h"

namespace {

enum ListFamily : uint8_t {
    kFamilyKind = 1,            // key: thing kind
    kFamilyFreeCreatures = 2,   // key 0
    kFamilyOwned = 3,           // key: player number << 8 | kind
    kFamilyPlayerRooms = 4,     // key: player number
    kFamilyTortured = 5,        // key: player number
    kFamilyRoomsInUse = 6,      // key 0
    kFamilyFreeRooms = 7,       // key 0
    kFamilyChangedArea = 8,     // key 0
    kFamilyRoomCreatures = 9,   // key: room tag
    kFamilyRoomBodies = 10,     // key: room tag
    kFamilyRoomObjects = 11,    // key: room tag
    kFamilyRoomFurniture = 12,  // key: room tag (the objects the room placed itself)
    kFamilyTile = 13,           // key: tile index (column + row x width)
};
constexpr uint8_t kFamilyCount = 14;

// The members of a list, head first (at most every tag once).
template <class T>
std::vector<uint16_t> Members(uint16_t head, TagLink T::*node)
{
    std::vector<uint16_t> tags;
    uint16_t tag = head;
    while (tag != 0 && tags.size() < size_t(kTagIdCount)) {
        T* member = TagCast<T>(GetTaggedObject(tag));
        if (!member)
            break;
        tags.push_back(tag);
        tag = (member->*node).Next;
    }
    return tags;
}

template <class T>
void Put(ByteWriter& out, uint32_t& lists, uint8_t family, uint32_t key, uint16_t head, TagLink T::*node)
{
    const std::vector<uint16_t> tags = Members<T>(head, node);
    if (tags.empty())
        return;
    out.U8(family);
    out.U32(key);
    out.U16(uint16_t(tags.size()));
    for (uint16_t tag : tags)
        out.U16(tag);
    ++lists;
}

// Every room of the manager's lists (in use, then free).
std::vector<CRoom*> AllRooms(CRoomManager& rooms)
{
    std::vector<CRoom*> all;
    for (uint16_t head : {rooms.RoomList, rooms.FreeRoomList})
        for (uint16_t tag : Members<CRoom>(head, &CRoom::ManagerNode))
            all.push_back(TagCast<CRoom>(GetTaggedObject(tag)));
    return all;
}

// Empties a list, clearing its members' links.
template <class T>
void Clear(uint16_t& head, TagLink T::*node)
{
    for (uint16_t tag : Members<T>(head, node))
        TagCast<T>(GetTaggedObject(tag))->*node = TagLink{};
    head = 0;
}

// Links the saved members into an emptied list, head first; false when a
// tag is no live member of the list's class or is linked twice.
template <class T>
bool Link(uint16_t& head, TagLink T::*node, const std::vector<uint16_t>& tags, std::vector<uint8_t>& seen)
{
    for (uint16_t tag : tags) {
        if (!IsTagAlive(tag) || !TagCast<T>(GetTaggedObject(tag)) || seen[tag])
            return false;
        seen[tag] = 1;
        TagCast<T>(GetTaggedObject(tag))->*node = TagLink{};
    }
    head = 0;
    for (auto it = tags.rbegin(); it != tags.rend(); ++it)
        InsertTagListHead(head, TagCast<T>(GetTaggedObject(*it)), node);
    return true;
}

// Whether the saved members could be linked into a list of their class: each
// a live member of it, none named twice in one family.
template <class T>
bool CanLink(const std::vector<uint16_t>& tags, std::vector<uint8_t>& seen)
{
    for (uint16_t tag : tags) {
        if (!IsTagAlive(tag) || !TagCast<T>(GetTaggedObject(tag)) || seen[tag])
            return false;
        seen[tag] = 1;
    }
    return true;
}

} // namespace

int32_t SaveListOrders(CWorld& world, FileSystem::QvFile* file)
{
    if (!file)
        return 0;
    ByteWriter out;
    uint32_t lists = 0;
    out.U16(ThingTagHint);
    out.U32(0);   // patched
    ThingManager& things = world.Things;
    for (int32_t kind = 0; kind < kThingKindCount; ++kind)
        Put<CThing>(out, lists, kFamilyKind, uint32_t(kind), things.ThingsList[kind], &CThing::TypeNode);
    Put<CCreature>(out, lists, kFamilyFreeCreatures, 0, things.FreeCreatureList, &CCreature::FreeNode);
    for (int32_t number = 1; number <= kPlayerCount; ++number) {
        const CPlayer* player = world.Players.GetPlayerByNumber(number);
        if (!player)
            continue;
        for (int32_t kind = 0; kind < kThingKindCount; ++kind)
            Put<CThing>(out, lists, kFamilyOwned, uint32_t(number << 8 | kind), player->ThingsOwnedList[kind],
                        &CThing::PlayerNode);
        Put<CRoom>(out, lists, kFamilyPlayerRooms, uint32_t(number), player->RoomList, &CRoom::PlayerNode);
        Put<CCreature>(out, lists, kFamilyTortured, uint32_t(number), player->TorturedCreatureTypeList,
                       &CCreature::PlayerTorturedCreatureTypeListNode);
    }
    CRoomManager& rooms = world.Rooms;
    Put<CRoom>(out, lists, kFamilyRoomsInUse, 0, rooms.RoomList, &CRoom::ManagerNode);
    Put<CRoom>(out, lists, kFamilyFreeRooms, 0, rooms.FreeRoomList, &CRoom::ManagerNode);
    Put<CRoom>(out, lists, kFamilyChangedArea, 0, rooms.ChangedAreaRoomList, &CRoom::ChangedAreaNode);
    for (CRoom* room : AllRooms(rooms)) {
        Put<CCreature>(out, lists, kFamilyRoomCreatures, room->TagId, room->CreatureList, &CCreature::RoomNode);
        Put<CDeadBody>(out, lists, kFamilyRoomBodies, room->TagId, room->DeadBodyList, &CDeadBody::RoomNode);
        Put<CObject>(out, lists, kFamilyRoomObjects, room->TagId, room->ObjectList, &CObject::RoomNode);
        Put<CObject>(out, lists, kFamilyRoomFurniture, room->TagId, room->ThingList, &CObject::AutoPlacedObjectNode);
    }
    CMap& map = world.Map;
    if (map.Opened && map.MapElements)
        for (uint32_t row = 0; row < map.Height; ++row)
            for (uint32_t column = 0; column < map.Width; ++column)
                Put<CThing>(out, lists, kFamilyTile, column + row * map.Width,
                            map.GetMapElement(column, row)->MapWhoHead, &CThing::MapWhoNode);
    out.PatchU32(2, lists);
    uint8_t playerCount = 0;
    for (int32_t number = 1; number <= kPlayerCount; ++number)
        playerCount += world.Players.GetPlayerByNumber(number) ? 1 : 0;
    out.U8(playerCount);
    for (int32_t number = 1; number <= kPlayerCount; ++number) {
        if (const CPlayer* player = world.Players.GetPlayerByNumber(number)) {
            out.U8(uint8_t(number));
            player->WritePlayState(out);
        }
    }
    const std::vector<uint8_t>& bytes = out.Data();
    return file->Write(bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size()) ? 1 : 0;
}

int32_t ReadListOrders(FileSystem::QvFile* file, SavedListOrders& out)
{
    out = SavedListOrders{};
    if (!file)
        return 0;
    auto read = [file](void* buffer, int32_t count) { return file->Read(buffer, count) == count; };
    uint8_t head[6];
    if (!read(head, sizeof head)) {
        LogMessage("Saved game: the list-order block is cut short\n");
        return 0;
    }
    ByteReader header(head, sizeof head);
    out.TagHint = header.U16();
    const uint32_t lists = header.U32();
    if (out.TagHint == 0 || out.TagHint > kLastTagId || lists > uint32_t(kTagIdCount) * 4) {
        LogMessage("Saved game: the list-order block is damaged (hint %u, %u lists)\n", unsigned(out.TagHint),
                   unsigned(lists));
        return 0;
    }
    for (uint32_t i = 0; i < lists; ++i) {
        uint8_t fields[7];
        if (!read(fields, sizeof fields)) {
            LogMessage("Saved game: the list-order block is cut short\n");
            return 0;
        }
        ByteReader reader(fields, sizeof fields);
        SavedListOrder list;
        list.Family = reader.U8();
        list.Key = reader.U32();
        const uint16_t count = reader.U16();
        if (list.Family == 0 || list.Family >= kFamilyCount || count == 0 || count > kTagIdCount) {
            LogMessage("Saved game: the list-order block is damaged (list %u: family %u, %u members)\n",
                       unsigned(i), unsigned(list.Family), unsigned(count));
            return 0;
        }
        std::vector<uint8_t> tags(size_t(count) * 2);
        if (!read(tags.data(), int32_t(tags.size()))) {
            LogMessage("Saved game: the list-order block is cut short\n");
            return 0;
        }
        ByteReader tagReader(tags);
        list.Tags.resize(count);
        for (uint16_t& tag : list.Tags)
            tag = tagReader.U16();
        out.Lists.push_back(std::move(list));
    }
    uint8_t playerCount = 0;
    if (!read(&playerCount, 1)) {
        LogMessage("Saved game: the list-order block is cut short (the players' play state)\n");
        return 0;
    }
    if (playerCount > kPlayerCount) {
        LogMessage("Saved game: the list-order block is damaged (the play state of %u players)\n",
                   unsigned(playerCount));
        return 0;
    }
    for (uint8_t i = 0; i < playerCount; ++i) {
        uint8_t fields[7];
        if (!read(fields, sizeof fields)) {
            LogMessage("Saved game: the list-order block is cut short (the players' play state)\n");
            return 0;
        }
        ByteReader reader(fields, sizeof fields);
        SavedPlayState state;
        state.Number = reader.U8();
        state.MaxManaGainPerSecond = reader.I32();
        const uint16_t spells = reader.U16();
        if (state.Number < 1 || state.Number > kPlayerCount || spells > 256) {
            LogMessage("Saved game: the list-order block is damaged (the play state of player %u, %u spells)\n",
                       unsigned(state.Number), unsigned(spells));
            return 0;
        }
        std::vector<uint8_t> clocks(size_t(spells) * 8);
        if (!clocks.empty() && !read(clocks.data(), int32_t(clocks.size()))) {
            LogMessage("Saved game: the list-order block is cut short (the players' play state)\n");
            return 0;
        }
        ByteReader clockReader(clocks);
        state.Clocks.resize(size_t(spells) * 2);
        for (int32_t& clock : state.Clocks)
            clock = clockReader.I32();
        out.Players.push_back(std::move(state));
    }
    return 1;
}

int32_t ApplyListOrders(CWorld& world, const SavedListOrders& orders)
{
    ThingManager& things = world.Things;
    CRoomManager& rooms = world.Rooms;
    CMap& map = world.Map;
    auto player = [&](uint32_t number) {
        return number >= 1 && number <= uint32_t(kPlayerCount) ? world.Players.GetPlayerByNumber(int32_t(number))
                                                                : nullptr;
    };
    auto room = [&](uint32_t tag) { return tag <= kLastTagId ? TagCast<CRoom>(GetTaggedObject(tag)) : nullptr; };
    // Every list of a family is emptied before the family's lists are
    // linked: a member may have been linked by the load into another list
    // of its family than the one it was saved in. The room manager's lists
    // go first, as the rooms' own lists are found through them.
    const uint8_t order[] = {kFamilyRoomsInUse, kFamilyFreeRooms, kFamilyChangedArea,  kFamilyKind,
                             kFamilyFreeCreatures, kFamilyOwned,  kFamilyPlayerRooms,  kFamilyTortured,
                             kFamilyRoomCreatures, kFamilyRoomBodies, kFamilyRoomObjects, kFamilyRoomFurniture,
                             kFamilyTile};
    std::vector<uint8_t> seen(kTagTableSize);
    // The players' play state is checked first too: a refused block
    // changes nothing.
    for (const SavedPlayState& state : orders.Players) {
        const CPlayer* owner = player(state.Number);
        if (!owner || state.Clocks.size() != size_t(owner->SpellClockCount()) * 2) {
            LogMessage("Saved game: the list-order block's play state of player %u does not match this world\n",
                       unsigned(state.Number));
            return 0;
        }
    }
    // Every list is checked before any is emptied: a refused block leaves
    // the lists as the load built them, so that the world it came with is
    // whole and frees every thing it holds.
    for (uint8_t family : order) {
        std::fill(seen.begin(), seen.end(), uint8_t(0));
        for (const SavedListOrder& list : orders.Lists) {
            const bool managerList = family == kFamilyRoomsInUse && list.Family == kFamilyFreeRooms;
            if (list.Family != family && !managerList)
                continue;
            const uint32_t key = list.Key;
            bool valid = false;
            switch (list.Family) {
            case kFamilyKind:
                valid = key < uint32_t(kThingKindCount) && CanLink<CThing>(list.Tags, seen);
                break;
            case kFamilyOwned:
                valid = player(key >> 8) && (key & 0xFF) < uint32_t(kThingKindCount) &&
                        CanLink<CThing>(list.Tags, seen);
                break;
            case kFamilyFreeCreatures:
                valid = CanLink<CCreature>(list.Tags, seen);
                break;
            case kFamilyTortured:
                valid = player(key) && CanLink<CCreature>(list.Tags, seen);
                break;
            case kFamilyPlayerRooms:
                valid = player(key) && CanLink<CRoom>(list.Tags, seen);
                break;
            case kFamilyRoomsInUse:
            case kFamilyFreeRooms:
            case kFamilyChangedArea:
                valid = CanLink<CRoom>(list.Tags, seen);
                break;
            case kFamilyRoomCreatures:
                valid = room(key) && CanLink<CCreature>(list.Tags, seen);
                break;
            case kFamilyRoomBodies:
                valid = room(key) && CanLink<CDeadBody>(list.Tags, seen);
                break;
            case kFamilyRoomObjects:
            case kFamilyRoomFurniture:
                valid = room(key) && CanLink<CObject>(list.Tags, seen);
                break;
            case kFamilyTile:
                valid = map.Opened && map.MapElements && key < map.Width * map.Height &&
                        CanLink<CThing>(list.Tags, seen);
                break;
            default:
                break;
            }
            if (!valid) {
                LogMessage("Saved game: list %u of family %u names a thing or room that is not there\n",
                           unsigned(key), unsigned(list.Family));
                return 0;
            }
        }
    }
    for (uint8_t family : order) {
        std::fill(seen.begin(), seen.end(), uint8_t(0));
        switch (family) {
        case kFamilyRoomsInUse:
            // Both of the manager's lists share one link: emptied together.
            Clear<CRoom>(rooms.RoomList, &CRoom::ManagerNode);
            Clear<CRoom>(rooms.FreeRoomList, &CRoom::ManagerNode);
            break;
        case kFamilyFreeRooms:
            // Linked with the rooms in use (below), after them.
            continue;
        case kFamilyChangedArea:
            for (CRoom* r : AllRooms(rooms))
                r->ChangedAreaNode = TagLink{};
            rooms.ChangedAreaRoomList = 0;
            break;
        case kFamilyKind:
            for (int32_t kind = 0; kind < kThingKindCount; ++kind)
                Clear<CThing>(things.ThingsList[kind], &CThing::TypeNode);
            break;
        case kFamilyFreeCreatures:
            Clear<CCreature>(things.FreeCreatureList, &CCreature::FreeNode);
            break;
        default:
            break;
        }
        for (uint32_t number = 1; number <= uint32_t(kPlayerCount); ++number) {
            CPlayer* p = player(number);
            if (!p)
                continue;
            if (family == kFamilyOwned)
                for (int32_t kind = 0; kind < kThingKindCount; ++kind)
                    Clear<CThing>(p->ThingsOwnedList[kind], &CThing::PlayerNode);
            if (family == kFamilyPlayerRooms)
                Clear<CRoom>(p->RoomList, &CRoom::PlayerNode);
            if (family == kFamilyTortured)
                Clear<CCreature>(p->TorturedCreatureTypeList, &CCreature::PlayerTorturedCreatureTypeListNode);
        }
        if (family >= kFamilyRoomCreatures && family <= kFamilyRoomFurniture)
            for (CRoom* r : AllRooms(rooms)) {
                if (family == kFamilyRoomCreatures)
                    Clear<CCreature>(r->CreatureList, &CCreature::RoomNode);
                if (family == kFamilyRoomBodies)
                    Clear<CDeadBody>(r->DeadBodyList, &CDeadBody::RoomNode);
                if (family == kFamilyRoomObjects)
                    Clear<CObject>(r->ObjectList, &CObject::RoomNode);
                if (family == kFamilyRoomFurniture)
                    Clear<CObject>(r->ThingList, &CObject::AutoPlacedObjectNode);
            }
        // A tile's list, relinked, may be out of the order the turn's sort
        // puts it in: marked unsorted, as play marks a list a thing joins,
        // so that the next sort looks at it (a sorted one stays as it is).
        if (family == kFamilyTile && map.Opened && map.MapElements)
            for (uint32_t i = 0; i < map.Width * map.Height; ++i) {
                if (map.MapElements[i].MapWhoHead != 0)
                    map.MapElements[i].ThingListSorted = 0;
                Clear<CThing>(map.MapElements[i].MapWhoHead, &CThing::MapWhoNode);
            }

        for (const SavedListOrder& list : orders.Lists) {
            const bool managerList = family == kFamilyRoomsInUse && list.Family == kFamilyFreeRooms;
            if (list.Family != family && !managerList)
                continue;
            bool linked = false;
            const uint32_t key = list.Key;
            switch (list.Family) {
            case kFamilyKind:
                linked = key < uint32_t(kThingKindCount) &&
                         Link<CThing>(things.ThingsList[key], &CThing::TypeNode, list.Tags, seen);
                break;
            case kFamilyFreeCreatures:
                linked = Link<CCreature>(things.FreeCreatureList, &CCreature::FreeNode, list.Tags, seen);
                break;
            case kFamilyOwned: {
                CPlayer* p = player(key >> 8);
                linked = p && (key & 0xFF) < uint32_t(kThingKindCount) &&
                         Link<CThing>(p->ThingsOwnedList[key & 0xFF], &CThing::PlayerNode, list.Tags, seen);
                break;
            }
            case kFamilyPlayerRooms: {
                CPlayer* p = player(key);
                linked = p && Link<CRoom>(p->RoomList, &CRoom::PlayerNode, list.Tags, seen);
                break;
            }
            case kFamilyTortured: {
                CPlayer* p = player(key);
                linked = p && Link<CCreature>(p->TorturedCreatureTypeList,
                                              &CCreature::PlayerTorturedCreatureTypeListNode, list.Tags, seen);
                break;
            }
            case kFamilyRoomsInUse:
                linked = Link<CRoom>(rooms.RoomList, &CRoom::ManagerNode, list.Tags, seen);
                break;
            case kFamilyFreeRooms:
                linked = Link<CRoom>(rooms.FreeRoomList, &CRoom::ManagerNode, list.Tags, seen);
                break;
            case kFamilyChangedArea:
                linked = Link<CRoom>(rooms.ChangedAreaRoomList, &CRoom::ChangedAreaNode, list.Tags, seen);
                break;
            case kFamilyRoomCreatures:
                linked = room(key) && Link<CCreature>(room(key)->CreatureList, &CCreature::RoomNode, list.Tags, seen);
                break;
            case kFamilyRoomBodies:
                linked = room(key) && Link<CDeadBody>(room(key)->DeadBodyList, &CDeadBody::RoomNode, list.Tags, seen);
                break;
            case kFamilyRoomObjects:
                linked = room(key) && Link<CObject>(room(key)->ObjectList, &CObject::RoomNode, list.Tags, seen);
                break;
            case kFamilyRoomFurniture:
                linked = room(key) &&
                         Link<CObject>(room(key)->ThingList, &CObject::AutoPlacedObjectNode, list.Tags, seen);
                break;
            case kFamilyTile:
                linked = map.Opened && map.MapElements && key < map.Width * map.Height &&
                         Link<CThing>(map.MapElements[key].MapWhoHead, &CThing::MapWhoNode, list.Tags, seen);
                if (linked)
                    map.MapElements[key].ThingListSorted = 0;
                break;
            default:
                break;
            }
            if (!linked) {
                LogMessage("Saved game: list %u of family %u names a thing or room that is not there\n",
                           unsigned(key), unsigned(list.Family));
                return 0;
            }
        }
    }
    ThingTagHint = orders.TagHint;
    for (const SavedPlayState& state : orders.Players)
        world.Players.GetPlayerByNumber(state.Number)->RestorePlayState(state.MaxManaGainPerSecond, state.Clocks);
    return 1;
}
