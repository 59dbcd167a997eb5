// The library (room type 6): where creatures research and where finished
// research is kept as books. An item stays available to a player only while
// one of its books stands in one of the player's libraries; a library holds
// two items per bookcase, at most two on an interior tile.
//
// Research items: objects of type 4 (books: Type 1 room, 2 door, 3 trap,
// 4 spell; Id the type id) or of a type with the special flag. Positions in
// world units (4096 a tile); distances compared as dx x dx / 4096 +
// dy x dy / 4096 in 64 bits.
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/players/ResearchOrder.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/Random.h"
#include "library/SineTable.h"
#include "sound/SoundSystem.h"

using worldcommand::LiveCreature;
using worldcommand::LiveObject;
using worldcommand::LivePlayerTag;

namespace {

constexpr uint8_t kRoomLibrary = 6;
constexpr uint8_t kObjectDesk = 58;
constexpr int32_t kStateCheer = 60;
constexpr int32_t kStateLibraryChanged = 62;
constexpr int32_t kObjectStateStored = 21;
constexpr int32_t kObjectStateLoose = 53;
constexpr int32_t kMoveWalk = 6;
constexpr int32_t kMoveIgnoreLocked = 0x02;
constexpr int32_t kAvailable = 3;
constexpr int32_t kResearchable = 2;
constexpr int32_t kSampleBookStored = 270;
constexpr int32_t kEffectHeight = 6144;
// With the centre at 2048, the two items stand at 1366 and 2730 within the tile, on both axes.
constexpr int32_t kItemOffset = 682;          // two items on a tile stand this far off its centre
// ReleaseResearchItem sets the scale back to 4096, so a stored special object has about 0.59 of
// that size.
constexpr int32_t kStoredScale = 2400;        // a stored special object is drawn small
constexpr int32_t kGraceSeconds = 4;          // after a change of size, before "full" is told
// The research job's spot (job data, world units).
constexpr int32_t kSpotX = StateData::kJobFieldsStart;
// Both coordinates are read with I32, so y starts four bytes after x.
constexpr int32_t kSpotY = StateData::kJobFieldsStart + 4;
enum : int32_t {
    kMessageSpellUpgraded = 23,
    kMessageSpellBook = 22,
    kMessageLibraryFull = 25,
    kMessageNoLibrary = 41,
    kMessageLibrariesCrowded = 42,
    kMessageLibraryUnreachable = 43,
    kMessageLibraryNotFunctional = 44,
    kMessageLibraryFullOfBooks = 45,
};

const char* const kSource = "Library";

CWorld* LibraryWorld()
{
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// Draws on the world's GameSeed, handed over by address. Without a world the answer is 0, which
// callers then use as an ordinary index or angle.
uint32_t Draw(uint32_t range, int line)
{
    CWorld* world = LibraryWorld();
    return world ? Random(range, &world->GameSeed, kSource, line) : 0;
}

// The turn is widened to a signed 64-bit value so that differences between turns cannot wrap
// around below zero.
int64_t Now()
{
    const CWorld* world = LibraryWorld();
    return world ? int64_t(world->GetGameTurn()) : 0;
}

// Callers pass shifted positions, and a negative one gives a negative column, so the sign is
// tested before the cast to uint32_t. Null means no such tile, or no open map.
MapElement* TileAt(int32_t column, int32_t row)
{
    if (!OpenMap || !OpenMap->Opened || column < 0 || row < 0 ||
        !OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)))
        return nullptr;
    return OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
}

CFixedVector Centre(int32_t column, int32_t row)
{
    return CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0};
}

// No square root is taken, as the value is only compared. Three tiles across and one down give
// 36864 + 4096 = 40960.
uint64_t Measure(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return uint64_t(dx * dx / 4096) + uint64_t(dy * dy / 4096);
}

void Tell(int32_t message, uint16_t player, int32_t data1, int32_t data2)
{
    if (CWorld* world = LibraryWorld())
        world->MessageQueue.AddMessage(message, player, data1, data2, 1);
}

// A book is known by its type id alone, while a special object needs its TypeData. Without
// TypeData, anything but a book is no research item.
bool IsResearchItem(const CObject& object)
{
    return object.TypeId == objecttype::kResearchBook ||
           (object.TypeData && (object.TypeData->Flags & objectflag::kSpecial));
}

bool IsFurniture(const CObject& object)
{
    return object.TypeId == kObjectDesk || object.TypeId == objecttype::kBookCase;
}

// The things on a tile, collected by tag: the caller may move them.
std::vector<uint16_t> TagsOnTile(const MapElement* tile)
{
    std::vector<uint16_t> tags;
    if (tile)
        WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode,
                            [&](CThing* thing) { tags.push_back(thing->TagId); });
    return tags;
}

// The research items of the room on a tile, in the tile's order.
std::vector<CObject*> ItemsOnTile(const CRoom& room, const MapElement* tile, bool skipDragged)
{
    std::vector<CObject*> items;
    if (!tile)
        return items;
    // Only objects whose RoomId is this room count, so a loose book lying on the tile takes up no
    // place yet. With skipDragged, an item being dragged is left out as well.
    WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
        if (thing->Type != kThingObject)
            return;
        CObject* object = static_cast<CObject*>(thing);
        if (object->RoomId == room.TagId && IsResearchItem(*object) && !(skipDragged && object->IsBeingDragged()))
            items.push_back(object);
    });
    return items;
}

// The objects of a room list (object list or auto-placed list), collected.
std::vector<CObject*> ListObjects(uint16_t head, TagLink CObject::*link)
{
    // The caller picks the chain by its link: RoomNode goes with ObjectList and
    // AutoPlacedObjectNode with ThingList, and a wrong pairing would run off into another list.
    // The result is a copy, so callers may remove objects while going through it. The size limit
    // ends a chain that loops.
    std::vector<CObject*> objects;
    for (uint16_t tag = head; tag != 0 && objects.size() < size_t(kTagIdCount);) {
        CObject* object = LiveObject(tag);
        if (!object)
            break;
        objects.push_back(object);
        tag = (object->*link).Next;
    }
    return objects;
}

std::vector<CCreature*> RoomCreatures(const CRoom& room)
{
    // Collected for the same reason as the objects: a caller can change a creature's state without
    // a change to the room's list upsetting the walk.
    std::vector<CCreature*> creatures;
    for (uint16_t tag = room.CreatureList; tag != 0 && creatures.size() < size_t(kTagIdCount);) {
        CCreature* creature = LiveCreature(tag);
        if (!creature)
            break;
        creatures.push_back(creature);
        tag = creature->RoomNode.Next;
    }
    return creatures;
}

void SetCreaturesState(const CRoom& room, int32_t state)
{
    for (CCreature* creature : RoomCreatures(room))
        creature->State.SetState(state);
}

// The availability code of a book's kind and id for a player.
void SetAvailability(CPlayer& player, int32_t kind, uint8_t id, int32_t code)
{
    switch (kind) {
    case kResearchRoom: player.SetRoomAvailability(id, code); break;
    case kResearchDoor: player.SetDoorAvailability(id, code); break;
    case kResearchTrap: player.SetTrapAvailability(id, code); break;
    case kResearchSpell: player.SetUmbrexSpellAvailability(id, code); break;
    default: break;
    }
}

// An unknown kind answers 1, which is neither kAvailable nor kResearchable, so CreateResearchItem
// never takes it for something to upgrade.
int32_t GetAvailability(const CPlayer& player, int32_t kind, uint8_t id)
{
    switch (kind) {
    case kResearchRoom: return player.GetRoomAvailability(id);
    case kResearchDoor: return player.GetDoorAvailability(id);
    case kResearchTrap: return player.GetTrapAvailability(id);
    case kResearchSpell: return player.GetUmbrexSpellAvailability(id);
    default: return 1;
    }
}

int32_t GetUpgraded(const CPlayer& player, int32_t kind, uint8_t id)
{
    switch (kind) {
    case kResearchRoom: return player.GetRoomUpgraded(id);
    case kResearchDoor: return player.GetDoorUpgraded(id);
    case kResearchTrap: return player.GetTrapUpgraded(id);
    case kResearchSpell: return player.GetUmbrexSpellUpgraded(id);
    default: return 0;
    }
}

void SetUpgraded(CPlayer& player, int32_t kind, uint8_t id)
{
    switch (kind) {
    case kResearchRoom: player.SetRoomUpgraded(id, 1); break;
    case kResearchDoor: player.SetDoorUpgraded(id, 1); break;
    case kResearchTrap: player.SetTrapUpgraded(id, 1); break;
    case kResearchSpell: player.SetUmbrexSpellUpgraded(id, 1); break;
    default: break;
    }
}

// CreateResearchItem writes the kind as 32 bits at offset 0 and the id as a byte at offset 4. This
// reader and BookId must keep to the same layout.
int32_t BookKind(const CObject& book)
{
    return int32_t(book.KindU32(0));
}

uint8_t BookId(const CObject& book)
{
    return book.KindU8(4);
}

void PlayBookSample(CObject& book)
{
    CSoundSystemInterface* sound = GetSoundSystem();
    if (!sound || !book.TypeData)
        return;
    const int32_t at[3] = {book.Position.x, book.Position.y, book.Position.z};
    // The book's previous handle goes in and the new one replaces it, so the book keeps track of
    // its latest sound.
    book.SoundHandle = sound->PlaySoundAt(book.SoundHandle, book.TypeData->SoundBank, kSampleBookStored, at);
}

// The room type's effect n (1..5), 0 for none.
uint16_t RoomEffect(const CRoom& room, int32_t n)
{
    return room.TypeData ? room.TypeData->EffectIds[n - 1] : 0;
}

// True only after the grace period has fully passed. At 10 turns a second, a library resized on
// turn 500 is past it from turn 541.
bool PastGrace(const CRoom& room)
{
    return Now() - int64_t(room.GameTickLastOnChangeSize) > int64_t(kGraceSeconds) * GetTurnsPerSecond();
}

bool OwnerIsBuilding(const CPlayer* owner)
{
    return owner && (owner->IsPlacingRoom() || owner->IsRemovingRoom());
}

// The world units a creature stands off a piece of furniture: half of
// each one's type width (unsigned halves).
int32_t StandOff(const CCreature& creature, const CObject& object)
{
    // Each width is halved on its own, so odd widths lose their remainder separately: 301 and 501
    // give 150 + 250 = 400, not 401.
    const int32_t creatureHalf = creature.TypeData ? creature.TypeData->Width / 2 : 0;
    const int32_t objectHalf = object.TypeData ? object.TypeData->Width / 2 : 0;
    return creatureHalf + objectHalf;
}

bool IsCreatureOnTile(const MapElement* tile)
{
    bool found = false;
    if (tile)
        WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            if (thing->Type == kThingCreature)
                found = true;
        });
    return found;
}

} // namespace

// ---------------------------------------------------------------------------
// The handlers.

void CRoom::LibraryOnRelease()
{
    ::SetCreaturesState(*this, kStateLibraryChanged);
    // This makes the items neutral, and the owner loses the availability of each book of which
    // they own no other copy.
    ReleaseAllResearchItems();
}

// The order matters: CaptureResearchItems skips whatever already belongs to Owner, so the items
// must be made neutral by the release before they can be stored again. Books that no longer find a
// place stay loose, and their availability stays withdrawn.
void CRoom::LibraryOnChangeSize()
{
    ReleaseAllResearchItems();
    CaptureResearchItems();
    ::SetCreaturesState(*this, kStateLibraryChanged);
    UpdateLibraryFunctional();
}

void CRoom::LibraryOnPostLoad()
{
    // A saved game holds the books with their owners and links, the
    // availability they give and the researchers' states: releasing and
    // capturing them again (before the things' room links are restored)
    // would only disturb that, so a read saved game keeps them as saved.
    const CWorld* world = LibraryWorld();
    if (world && (world->Status & kWorldReadingSavedGame)) {
        // Functional depends only on the tiles, so it can be worked out here without touching a
        // book or a researcher.
        UpdateLibraryFunctional();
        return;
    }
    LibraryOnChangeSize();
}

void CRoom::LibraryOnChangeOwner()
{
    ::SetCreaturesState(*this, kStateLibraryChanged);
    // ReleaseResearchItem reads the former owner from each item, not from the room, so
    // availability is taken from the player who held the books. The capture then stores what it
    // can for the room's present Owner.
    ReleaseAllResearchItems();
    CaptureResearchItems();
}

int32_t CRoom::LibraryTurn()
{
    UpdateLibraryFurniture();
    return 1;
}

void CRoom::UpdateLibraryFunctional()
{
    // A single placement tile is enough. Without one, FindFreeResearchItemTile can never succeed,
    // and FindLibraryForResearch uses this flag to tell such a room from one whose shelves are
    // full.
    int32_t functional = 0;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        if (const MapElement* tile = TileAt(x, y); tile && tile->IsRoomPlacementTile())
            functional = 1;
    });
    Functional = functional;
}

void CRoom::ReleaseAllResearchItems()
{
    // The loop runs over a copy because each release takes its object out of ObjectList.
    for (CObject* object : ListObjects(ObjectList, &CObject::RoomNode))
        if (object->RoomId == TagId)
            ReleaseResearchItem(object);
}

// ---------------------------------------------------------------------------
// Completing research.

int32_t CRoom::CompleteResearch(CCreature* creature)
{
    CPlayer* owner = GetOwner();
    CWorld* world = LibraryWorld();
    if (!owner || !world)
        return 0;
    CFixedVector place;
    // This is only a test, since CreateResearchItem looks for its own tile afterwards. It comes
    // before the kind is known, so in a full library even an upgrade, which needs no tile, has to
    // wait.
    if (!FindFreeResearchItemTile(&place)) {
        if (PastGrace(*this) && !OwnerIsBuilding(owner))
            Tell(kMessageLibraryFull, Owner, TagId, 0);
        return 0;
    }
    ::SetCreaturesState(*this, kStateCheer);
    // Without a current item the kind is 0, which falls to the default below and returns 0.
    const ResearchItem* item = owner->GetCurrentResearchItem();
    const int32_t kind = item ? item->ResearchType : 0;
    const uint8_t id = item ? uint8_t(item->TypeId) : 0;
    int32_t made = 0;
    switch (kind) {
    case kResearchRoom: made = CreateRoomResearchItem(id); break;
    case kResearchDoor: made = CreateDoorResearchItem(id); break;
    case kResearchTrap: made = CreateTrapResearchItem(id); break;
    case kResearchSpell: made = CreateSpellResearchItem(id); break;
    default: return 0;
    }
    if (kind != kResearchSpell && RoomEffect(*this, 1) != 0) {
        // One effect for each nine tiles, but at least one: a library of 25 tiles gets two, one of
        // 5 tiles gets one.
        const int32_t times = Size / 9 > 1 ? Size / 9 : 1;
        for (int32_t i = 0; i < times; ++i) {
            CFixedVector at;
            GetRandomTilePosition(&at);
            at.z = kEffectHeight;
            world->CreateEffectAt(RoomEffect(*this, 1), creature ? creature->PlayerId : Owner, at,
                                  int16_t(creature ? creature->Angle : 0), nullptr);
        }
    }
    // Nothing made (no upgrade and no book, say a full thing pool): the
    // research stays to be completed again.
    return made ? 1 : 0;
}

int32_t CRoom::CreateRoomResearchItem(uint8_t id) { return CreateResearchItem(kResearchRoom, id); }
int32_t CRoom::CreateDoorResearchItem(uint8_t id) { return CreateResearchItem(kResearchDoor, id); }
int32_t CRoom::CreateTrapResearchItem(uint8_t id) { return CreateResearchItem(kResearchTrap, id); }
int32_t CRoom::CreateSpellResearchItem(uint8_t id) { return CreateResearchItem(kResearchSpell, id); }

int32_t CRoom::CreateResearchItem(int32_t kind, uint8_t id)
{
    CPlayer* owner = GetOwner();
    CWorld* world = LibraryWorld();
    if (!owner || !world)
        return 0;
    // Something the player has but has not upgraded is upgraded on the spot and no book is made.
    // In all other cases a book is created, which gives the availability once it is stored.
    if (GetAvailability(*owner, kind, id) == kAvailable && GetUpgraded(*owner, kind, id) == 0) {
        SetUpgraded(*owner, kind, id);
        if (kind == kResearchSpell)
            Tell(kMessageSpellUpgraded, Owner, id, 0);
        return 1;
    }
    CFixedVector place;
    if (!FindFreeResearchItemTile(&place))
        return 0;
    CObject* book = nullptr;
    // The book starts out neutral; StoreResearchItem hands it to the room's owner only if the
    // shelves accept it.
    if (!world->Things.CreateObject(objecttype::kResearchBook, NeutralPlayerId, place, &book) || !book)
        return 0;
    // Kind and id must be written before the book is stored, because StoreResearchItem reads them
    // to decide which availability to set.
    book->SetKindU32(0, uint32_t(kind));
    book->SetKindU8(4, id);
    // A book made but refused (full shelves) stays lying where it was made.
    if (StoreResearchItem(book)) {
        PlayBookSample(*book);
        if (kind == kResearchSpell)
            Tell(kMessageSpellBook, Owner, book->TagId, 0);
    }
    // Unlike in CompleteResearch there is no minimum here: 8 tiles give no effect, 20 give two.
    // All of them appear above the tile where the book was made.
    if (const uint16_t effect = RoomEffect(*this, 2); effect != 0)
        for (int32_t i = 0; i < Size / 9; ++i)
            world->CreateEffectAt(effect, Owner, CFixedVector{place.x, place.y, kEffectHeight}, 0, nullptr);
    // Once the book has been created the answer is 1, even if storing it was refused, so
    // CompleteResearch reports the research as done.
    return 1;
}

// ---------------------------------------------------------------------------
// Storing and releasing.

int32_t CRoom::HasFreeResearchItemPlace() const
{
    // This limit goes by bookcases, not by tiles: with three bookcases a fifth item leaves room (5
    // < 6) and a sixth does not. A library without bookcases has no place at all, even if
    // FindFreeResearchItemTile finds a tile.
    int32_t items = 0;
    for (CObject* object : ListObjects(ObjectList, &CObject::RoomNode))
        if (IsResearchItem(*object))
            ++items;
    int32_t bookcases = 0;
    for (CObject* object : ListObjects(ThingList, &CObject::AutoPlacedObjectNode))
        if (object->TypeId == objecttype::kBookCase)
            ++bookcases;
    return items < 2 * bookcases ? 1 : 0;
}

// More than a question: a refusal also tells the owner that the library is full, unless its size
// changed just now or the owner is placing or removing a room. Use HasFreeResearchItemPlace to ask
// silently.
int32_t CRoom::CanStoreResearchItem()
{
    if (HasFreeResearchItemPlace())
        return 1;
    if (PastGrace(*this) && !OwnerIsBuilding(GetOwner()))
        Tell(kMessageLibraryFull, Owner, TagId, 0);
    return 0;
}

int32_t CRoom::StoreResearchItem(CObject* object)
{
    CPlayer* owner = GetOwner();
    if (!object || !owner || !CanStoreResearchItem())
        return 0;
    // The owner is changed before AddObject is called, so the old one is kept here and put back if
    // the room refuses the object.
    const uint16_t formerOwner = object->PlayerId;
    object->SetOwner(Owner);
    if (!AddObject(object)) {
        object->SetOwner(formerOwner);
        return 0;
    }
    const bool book = object->TypeId == objecttype::kResearchBook;
    const bool special = object->TypeData && (object->TypeData->Flags & objectflag::kSpecial);
    // This test has to come before SetAvailability below, which would make the spell available and
    // so have every spell book look like a second copy.
    if (book && BookKind(*object) == kResearchSpell &&
        owner->GetUmbrexSpellAvailability(BookId(*object)) == kAvailable) {
        // A second copy of a spell the player has is worth nothing.
        RemoveObject(object);
        object->Kill();
        return 0;
    }
    if (book) {
        object->SetState(kObjectStateStored);
    } else {
        // Special objects are shrunk at once: both scales are set directly and both targets
        // cleared. ReleaseResearchItem does the reverse with 4096.
        object->RenderInfo.Scale = kStoredScale;
        object->RenderInfo.SecondScale = kStoredScale;
        object->RenderInfo.ScaleTarget = 0;
        object->RenderInfo.SecondScaleTarget = 0;
    }
    // A special object carries no kind and id to make available, so this step is for the others.
    if (!special)
        SetAvailability(*owner, BookKind(*object), BookId(*object), kAvailable);
    const int32_t column = object->Position.x >> 12;
    const int32_t row = object->Position.y >> 12;
    // The object just added is part of this count. When it is the second on its tile, the pair is
    // moved apart on the diagonal: around a centre of 10240 they stand at 10922 and 9558. A single
    // item is not moved.
    const std::vector<CObject*> items = ItemsOnTile(*this, TileAt(column, row), true);
    if (items.size() == 2) {
        const CFixedVector centre = Centre(column, row);
        items[0]->MoveTo(CFixedVector{centre.x + kItemOffset, centre.y + kItemOffset, 0});
        items[1]->MoveTo(CFixedVector{centre.x - kItemOffset, centre.y - kItemOffset, 0});
    }
    return 1;
}

void CRoom::ReleaseResearchItem(CObject* object)
{
    if (!object)
        return;
    // Has to be read before SetOwner below, because the availability is later withdrawn from this
    // player.
    const uint16_t formerOwner = object->PlayerId;
    RemoveObject(object);
    object->SetOwner(NeutralPlayerId);
    const bool book = object->TypeId == objecttype::kResearchBook;
    if (book) {
        object->SetState(kObjectStateLoose);
    } else if (object->TypeData && (object->TypeData->Flags & objectflag::kSpecial)) {
        // Special objects get their full scale back and are done, since they give no availability
        // that would have to be withdrawn.
        object->RenderInfo.Scale = 4096;
        object->RenderInfo.SecondScale = 4096;
        object->RenderInfo.ScaleTarget = 0;
        object->RenderInfo.SecondScaleTarget = 0;
        return;
    }
    if (!book)
        return;
    CPlayer* former = LivePlayerTag(formerOwner);
    if (!former)
        return;
    const int32_t kind = BookKind(*object);
    const uint8_t id = BookId(*object);
    bool another = false;
    // The former owner keeps the item if they own another book of the same kind and id. Owning
    // stands for having it in a library, because StoreResearchItem sets the owner and a release
    // takes it away.
    WalkTagList<CThing>(former->ThingsOwnedList[kThingObject], &CThing::PlayerNode, [&](CThing* thing) {
        if (another || thing == object || thing->Type != kThingObject)
            return;
        const CObject* other = static_cast<CObject*>(thing);
        if (other->TypeId == objecttype::kResearchBook && BookKind(*other) == kind && BookId(*other) == id)
            another = true;
    });
    // Drops the code from 3 to 2, so the item counts as researchable again. An upgrade already
    // made is not touched.
    if (!another)
        SetAvailability(*former, kind, id, kResearchable);
}

void CRoom::CaptureResearchItems()
{
    // Collected first: storing moves the things between tiles.
    std::vector<uint16_t> tags;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        for (uint16_t tag : TagsOnTile(TileAt(x, y)))
            tags.push_back(tag);
    });
    for (uint16_t tag : tags) {
        // Tags are looked up again in each round because storing can kill an object, as happens
        // with a second copy of a spell.
        CObject* object = LiveObject(tag);
        if (!object || !object->TypeData || object->IsDead())
            continue;
        if (!(object->TypeData->Flags & (objectflag::kSpecial | objectflag::kSparkles)))
            continue;
        // The owner's own items are skipped, which is why the callers release first. An item being
        // dragged is left to whoever is moving it.
        if (object->PlayerId == Owner || object->IsBeingDragged())
            continue;
        // The tile is worked out from the present position rather than remembered from the
        // collecting pass, and it must still belong to this room.
        const MapElement* tile = TileAt(object->Position.x >> 12, object->Position.y >> 12);
        if (!tile || tile->GetRoomTag() != TagId)
            continue;
        // The object itself is not counted, as it does not belong to the room yet. So at most one
        // stored item may be here, and this one becomes the second.
        if (tile->IsRoomPlacementTile() && ItemsOnTile(*this, tile, false).size() <= 1) {
            StoreResearchItem(object);
            continue;
        }
        CFixedVector place;
        // The move comes first so that StoreResearchItem pairs the object with what stands on the
        // new tile. If no place is found, the object stays loose where it lies.
        if (FindFreeResearchItemTile(&place)) {
            object->MoveTo(place);
            StoreResearchItem(object);
        }
    }
}

// ---------------------------------------------------------------------------
// Item places.

int32_t CRoom::FindFreeResearchItemTile(CFixedVector* out)
{
    // An out of null is allowed for callers that only want to know whether a place exists. An
    // empty room returns before the draw, which would otherwise get a range of 0.
    if (Size <= 0)
        return 0;
    // The search starts at a random tile and wraps around: with five tiles and a draw of 3 the
    // order is 3, 4, 0, 1, 2. Even a call that only tests makes this draw on GameSeed.
    const uint32_t n = Draw(uint32_t(Size), __LINE__);
    std::vector<std::pair<int32_t, int32_t>> chain;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) { chain.emplace_back(x, y); });
    auto takes = [&](size_t i) {
        // Items being dragged still count here and keep their place, unlike in
        // CanTakeResearchItemAt.
        const MapElement* tile = TileAt(chain[i].first, chain[i].second);
        return tile && tile->IsRoomPlacementTile() && ItemsOnTile(*this, tile, false).size() < 2;
    };
    auto answer = [&](size_t i) {
        if (out)
            *out = Centre(chain[i].first, chain[i].second);
        return 1;
    };
    for (size_t i = n; i < chain.size(); ++i)
        if (takes(i))
            return answer(i);
    for (size_t i = 0; i < n && i < chain.size(); ++i)
        if (takes(i))
            return answer(i);
    return 0;
}

int32_t CRoom::CanTakeResearchItemAt(const CFixedVector& point)
{
    const MapElement* tile = TileAt(point.x >> 12, point.y >> 12);
    if (!tile || tile->GetRoomTag() != TagId || TypeId != kRoomLibrary || !tile->IsRoomPlacementTile())
        return 0;
    // An item being dragged does not count, so from a full tile with two items one can be picked
    // up and set down again in the same place.
    return ItemsOnTile(*this, tile, true).size() < 2 ? 1 : 0;
}

int32_t CRoom::FindNearestResearchItemTile(const CFixedVector& point, CFixedVector* out)
{
    bool found = false;
    uint64_t best = 0;
    CFixedVector bestPlace;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        // Each tile is put to CanTakeResearchItemAt by its centre, so both methods agree on what
        // is free. On equal distances the tile earlier in the chain wins, and out is written only
        // on success.
        const CFixedVector centre = Centre(x, y);
        if (!CanTakeResearchItemAt(centre))
            return;
        const uint64_t d = Measure(centre, point);
        if (!found || d < best) {
            found = true;
            best = d;
            bestPlace = centre;
        }
    });
    if (found && out)
        *out = bestPlace;
    return found ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The researchers' furniture.

int32_t CRoom::FindResearchSpot(CCreature* creature, CObject** outObject, CFixedVector* outPoint)
{
    // Two kinds of answer: 1 with a desk or bookcase in outObject, or 0 with a spot on the floor
    // in outPoint. On 1, outPoint is not written. Without a creature, 0 comes back with no point
    // at all, so 0 alone does not prove that outPoint is set.
    if (outObject)
        *outObject = nullptr;
    if (!creature)
        return 0;
    const std::vector<CCreature*> creatures = RoomCreatures(*this);
    // A spot is taken when a creature in this room holds exactly these coordinates in its job
    // data. The asking creature is not left out, so if it is in the list, its own current spot is
    // passed over too.
    auto targeted = [&](int32_t x, int32_t y) {
        for (const CCreature* other : creatures)
            if (other->State.Data.I32(kSpotX) == x && other->State.Data.I32(kSpotY) == y)
                return true;
        return false;
    };
    CObject* chosen = nullptr;
    uint64_t best = 0;
    for (CObject* object : ListObjects(ThingList, &CObject::AutoPlacedObjectNode)) {
        if (!IsFurniture(*object))
            continue;
        const uint64_t d = Measure(object->Position, creature->Position);
        // Furniture no nearer than the best so far is dropped first, which saves the search
        // through the creatures and the check of the standing place.
        if (chosen && d >= best)
            continue;
        if (targeted(object->Position.x, object->Position.y))
            continue;
        if (object->TypeId == objecttype::kBookCase) {
            // The creature stands in front of a bookcase along its angle. For a double-sided one,
            // adding 1024, half of the 2048 steps drawn for an angle below, selects the opposite
            // side.
            int32_t direction = object->Angle;
            if (object->KindU8(0) == 2) {
                // The side of a double-sided bookcase comes from its tile
                // alone, so it is the same every time it is asked.
                uint32_t rowSeed = uint32_t(object->Position.y >> 12);
                // These seeds are local copies, so asking about a bookcase does not advance
                // GameSeed.
                uint32_t columnSeed = uint32_t(object->Position.x >> 12);
                const uint32_t a = Random(8838, &rowSeed, kSource, __LINE__);
                const uint32_t b = Random(5874, &columnSeed, kSource, __LINE__);
                uint32_t sideSeed = a ^ b;
                if (Random(2, &sideSeed, kSource, __LINE__) == 1)
                    direction += 1024;
            }
            // Sine and cosine are scaled by 65536, hence the shift by 16: a distance of 400 with a
            // sine of 32768 gives 200. The 64-bit r keeps the product from overflowing.
            const int64_t r = StandOff(*creature, *object);
            const CFixedVector stand{object->Position.x + int32_t((r * SineOf(direction)) >> 16),
                                     object->Position.y - int32_t((r * CosineOf(direction)) >> 16), 0};
            // A bookcase is passed over if any creature is on the tile where the reader would
            // stand.
            if (IsCreatureOnTile(TileAt(stand.x >> 12, stand.y >> 12)))
                continue;
        }
        chosen = object;
        best = d;
    }
    if (chosen) {
        if (outObject)
            *outObject = chosen;
        return 1;
    }
    // With no furniture left, a random floor tile of the creature's room is used: no placement
    // tile, none with a wall side, and none already aimed at. If there is none, the creature's own
    // position serves.
    CFixedVector point = creature->Position;
    if (CRoom* room = creature->GetRoom()) {
        std::vector<CFixedVector> free;
        ForEachRoomTile(*room, [&](int32_t x, int32_t y) {
            const MapElement* tile = TileAt(x, y);
            int32_t side = 0;
            if (!tile || tile->IsRoomPlacementTile() || tile->GetRoomWallSides(&side))
                return;
            const CFixedVector centre = Centre(x, y);
            if (!targeted(centre.x, centre.y))
                free.push_back(centre);
        });
        if (!free.empty())
            point = free[Draw(uint32_t(free.size()), __LINE__)];
    }
    // Shifts the point a little in a random direction: the largest cosine, 65536, gives 65536 >> 9
    // = 128 units, a thirty-second of a tile.
    const int32_t angle = int32_t(Draw(2048, __LINE__));
    point.x += CosineOf(angle) >> 9;
    point.y += SineOf(angle) >> 9;
    if (outPoint)
        *outPoint = point;
    return 0;
}

void CRoom::UpdateLibraryFurniture()
{
    AngerMixedCompany();
    // The marks are rebuilt from nothing on each call: all are cleared here and set again below
    // for the creatures that still need them, so nobody has to clear a mark when leaving.
    for (CObject* object : ListObjects(ThingList, &CObject::AutoPlacedObjectNode))
        if (IsFurniture(*object))
            object->ObjectFlagWord &= ~kObjectInUse;
    for (CCreature* creature : RoomCreatures(*this)) {
        const CState& state = creature->State;
        const int32_t next = state.UtilityNewState;
        // A creature still on its way counts by the state it will take up on arrival, so its
        // furniture is marked before it gets there.
        const bool walking = state.CurrentState == kMoveWalk && (next == 53 || next == 54 || next == 56);
        if (!walking && state.CurrentState != 56)
            continue;
        int32_t column = 0;
        int32_t row = 0;
        state.GetResearchSpotTile(&column, &row);
        // The marking goes by tile and type, and the creature's job does not say which of the two
        // types it uses, so both are marked.
        CObject::MarkObjectsInUseOnTile(objecttype::kBookCase, column, row);
        CObject::MarkObjectsInUseOnTile(kObjectDesk, column, row);
    }
}

// ---------------------------------------------------------------------------
// The player's choice of library.

int32_t CPlayer::FindLibraryForResearch(const CFixedVector& point, CRoom** out, CCreature* creature)
{
    // Returns 1 with the library in out, or 0 with out null. Only a failed search can send a
    // message, and at most one.
    if (out)
        *out = nullptr;
    if (!creature)
        return 0;
    // Two candidates are kept in a single walk: the nearest library of all and the nearest without
    // an incompatible creature.
    CRoom* nearest = nullptr;
    CRoom* compatible = nullptr;
    uint64_t nearestMeasure = 0;
    uint64_t compatibleMeasure = 0;
    bool any = false;
    CRoom* fullOfBooks = nullptr;
    CRoom* notFunctional = nullptr;
    bool fullOfCreatures = false;
    const uint16_t units = creature->TypeData ? creature->TypeData->RoomValue : 0;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kRoomLibrary)
            return;
        any = true;
        // A library that cannot be reached leaves no trace here except in any; the second walk
        // below deals with it.
        if (!creature->State.CanMoveToRoom(room, kMoveCheckAllDoors))
            return;
        // Despite its name this is true once the grace period is over, so only then is a refusal
        // remembered for a message.
        const bool grace = PastGrace(*room);
        // Books are checked before creatures, so a library full of both counts as full of books
        // only.
        if (!room->FindFreeResearchItemTile(nullptr)) {
            if (grace) {
                // A library without placement tiles also fails the search for a tile, and
                // Functional separates that case from full shelves. Only the first of each kind is
                // kept, for its tag in the message.
                if (room->Functional && !fullOfBooks)
                    fullOfBooks = room;
                else if (!room->Functional && !notFunctional)
                    notFunctional = room;
            }
            return;
        }
        if (!room->HasCapacityFor(units)) {
            if (grace) {
                if (room->Functional)
                    fullOfCreatures = true;
                else if (!notFunctional)
                    notFunctional = room;
            }
            return;
        }
        const CFixedVector first = Centre(room->FirstSlab[0], room->FirstSlab[1]);
        const uint64_t d = Measure(point, first);
        if (!nearest || d < nearestMeasure) {
            nearest = room;
            nearestMeasure = d;
        }
        bool clash = false;
        for (const CCreature* other : RoomCreatures(*room))
            if (other != creature && creature->IsIncompatibleWith(*other))
                clash = true;
        if (!clash && (!compatible || d < compatibleMeasure)) {
            compatible = room;
            compatibleMeasure = d;
        }
    });
    // A library without a clash wins even if it is farther away: one at 36864 is taken before a
    // clashing one at 4096. The clashing one is used only when nothing else is left.
    if (CRoom* chosen = compatible ? compatible : nearest) {
        if (out)
            *out = chosen;
        return 1;
    }
    // No message goes out while libraries are not available to the player or while they are
    // placing or removing a room.
    if (GetRoomAvailability(kRoomLibrary) != kAvailable || IsPlacingRoom() || IsRemovingRoom())
        return 0;
    if (!any) {
        Tell(kMessageNoLibrary, TagId, kRoomLibrary, 0);
        return 0;
    }
    // With a ResearchPoint of 0 the remaining causes are not reported; only the lack of any
    // library is, above.
    if (ResearchPoint == 0)
        return 0;
    // Looks for a library that has a tile and capacity but cannot be reached even with
    // kMoveIgnoreLocked. One that only the stricter check above refused is not reported as
    // unreachable.
    bool unreachable = false;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (!unreachable && room->TypeId == kRoomLibrary && room->FindFreeResearchItemTile(nullptr) &&
            room->HasCapacityFor(units) && !creature->State.CanMoveToRoom(room, kMoveIgnoreLocked))
            unreachable = true;
    });
    // Only the first cause that applies is told: unreachable, then full of books, then crowded,
    // then not functional. If every refusal fell within the grace period, nothing is said.
    if (unreachable)
        Tell(kMessageLibraryUnreachable, TagId, kRoomLibrary, 0);
    else if (fullOfBooks)
        Tell(kMessageLibraryFullOfBooks, TagId, kRoomLibrary, fullOfBooks->TagId);
    else if (fullOfCreatures)
        Tell(kMessageLibrariesCrowded, TagId, kRoomLibrary, 0);
    else if (notFunctional)
        Tell(kMessageLibraryNotFunctional, TagId, kRoomLibrary, notFunctional->TagId);
    return 0;
}
