#pragma once
// ThingManager: the owner of every thing of a game, a member of the world.
//
// It keeps one list of things per kind (head tags in kind order, chained
// through each thing's TypeNode) and a counter per kind (in counter order,
// which differs: creatures, objects, doors, traps, shots, action points,
// dead bodies, effect generators). Creatures come from a pool of 448 that
// is constructed once at Init and keeps its tags for the whole game; a free
// creature waits on FreeCreatureList (chained through its FreeNode). Every
// other thing lives in ThingHeap, one preallocated block, so no creation
// during a game reaches the general allocator.
//
// Capacity is counted in things: the tag table (4094 ids, 448 of them held
// by the pool) is the limit, and the heap is sized so that in practice tags
// run out before it does (twice 3,646 blocks of the largest heap kind; first
// fit fragments with mixed sizes).
//
// The manager runs every thing once per game turn (kind list by kind list,
// then the sweep that destroys the dead), writes and reads the thing block
// of a saved game, restores the links between things after a load, and
// adds its part to the world checksum and the world log. Everything runs on
// the main thread inside the world's operations; the manager and its world
// are published process-wide for the thing code (one world at a time).
#include <cstdint>
#include <memory>
#include <vector>

#include "game/things/Thing.h"
#include "library/SmallHeap.h"

class CWorld;
class CCreature;
class CObject;
class CDoor;
class CTrap;
class CShot;
class CActionPoint;
class CEffectGenerator;
class CDeadBody;

namespace FileSystem {
class QvFile;
}

inline constexpr int32_t kCreaturePoolSize = 448;
// The things that are not pool creatures: every tag the pool does not hold.
inline constexpr int32_t kOtherThingLimit = kTagIdCount - kCreaturePoolSize;  // 3,646

// The counters, in counter order.
enum ThingCounter : int32_t {
    kCounterCreatures = 0,
    kCounterObjects = 1,
    kCounterDoors = 2,
    kCounterTraps = 3,
    kCounterShots = 4,
    kCounterActionPoints = 5,
    kCounterDeadBodies = 6,
    kCounterEffectGenerators = 7,
};

// The counter of a kind.
int32_t CounterOfKind(int32_t kind);

// The thing block of a saved game: eight sections in this order, each an
// 8-byte header (section id, record count) and its records, oldest first.
inline constexpr int32_t kThingSectionCount = 8;
struct ThingSection {
    int32_t Id;
    int32_t Kind;
};
inline constexpr ThingSection kThingSections[kThingSectionCount] = {
    {200, kThingCreature}, {196, kThingDoor},       {195, kThingTrap},        {194, kThingObject},
    {262, kThingShot},     {202, kThingDeadBody},   {197, kThingActionPoint}, {203, kThingEffectGenerator},
};

// Where a thing is created while a saved game loads, before its own record
// moves it (maps below two tiles each way use tile 0 on that axis).
inline constexpr int32_t kLoadPlaceholder = 4096;

class ThingManager {
public:
    ThingManager();
    ~ThingManager();
    ThingManager(const ThingManager&) = delete;
    ThingManager& operator=(const ThingManager&) = delete;

    // Publishes the manager and the world, constructs the 448 pool
    // creatures (each takes its tag) on FreeCreatureList and creates the
    // heap; 1, or 0 when an allocation fails (then nothing is held).
    int32_t Init(CWorld* world);
    // Destroys every thing of the eight lists, the pool (giving its tags
    // back) and the heap, and clears the published pointers.
    void Shutdown();

    // --- Creators: 1 and the new thing, or 0 with nothing changed ---
    // A creature from the head of FreeCreatureList.
    int32_t NewCreature(uint8_t typeId, uint16_t player, const CFixedVector& position, CCreature** out);
    // The pool creature of that tag (it must be on FreeCreatureList). A
    // type with the substitute flag makes a creature of its substitute type.
    int32_t CreateCreature(uint16_t poolTag, uint8_t typeId, uint16_t player, const CFixedVector& position,
                           CCreature** out);
    // The kinds whose own issues have not landed answer 0. A shot needs a
    // shot type of that id; extra nonzero plays its launch sample.
    int32_t CreateObject(uint8_t typeId, uint16_t player, const CFixedVector& position, CObject** out);
    int32_t CreateDoor(uint8_t typeId, uint16_t player, const CFixedVector& position, int32_t direction,
                       CDoor** out);
    int32_t CreateTrap(uint8_t typeId, uint16_t player, const CFixedVector& position, CTrap** out);
    int32_t CreateShot(uint8_t typeId, uint16_t player, const CFixedVector& position, uint16_t angle, CShot** out,
                       int32_t extra);
    int32_t CreateDeadBody(uint8_t creatureTypeId, const CFixedVector& position, uint16_t angle, uint16_t player,
                           uint8_t level, CDeadBody** out);
    // Top-left and bottom-right are tile coordinates, both inclusive.
    int32_t CreateActionPoint(uint8_t id, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, CActionPoint** out);
    // Width and height in tiles.
    int32_t CreateEffectGenerator(uint8_t id, const CFixedVector& position, int32_t width, int32_t height,
                                  CEffectGenerator** out);

    // --- Destroyers: the tag that followed the thing in its kind list ---
    // Things reach them through their Destroy slot.
    uint16_t DestroyCreature(uint16_t tag);
    uint16_t DestroyObject(uint16_t tag);
    uint16_t DestroyDoor(uint16_t tag);
    uint16_t DestroyTrap(uint16_t tag);
    uint16_t DestroyShot(uint16_t tag);
    uint16_t DestroyActionPoint(uint16_t tag);
    uint16_t DestroyDeadBody(uint16_t tag);
    uint16_t DestroyEffectGenerator(uint16_t tag);
    // Destroys one thing at once through its Destroy slot.
    void DestroyThing(CThing* thing);

    // Every thing's Process (0 kills it), kind list by kind list, then the
    // sweep that destroys the dead. 1.
    int32_t ProcessTurn();
    // Before a saved game is read: each thing's Remove, then the pool back
    // on FreeCreatureList; 0 as soon as a thing refuses.
    int32_t RemoveAll();   // the saved-game reader calls it DestroyAllThings
    // After a saved game was read: each thing's RestoreLinks in save order,
    // then SortTileLists; 0 at the first failure.
    int32_t RestoreLinks();
    // Puts every tile's list of things in ascending tag order. The saved
    // game keeps each kind's list but not the order of a tile's list, which
    // the map checksum and every "first thing on the tile" search read; the
    // world sorts the lists at the end of each turn and after a load, so
    // that a reloaded game goes on exactly as the one that was saved.
    // Within a turn a thing that crosses a tile border still goes to the
    // head of the new tile's list.
    void SortTileLists();
    // The thing block: 1, or 0 at the first failed write.
    int32_t Save(FileSystem::QvFile* file);
    // Reads the thing block into an emptied manager; 1, or 0 with one log
    // line at the first short read, refused creation or bad record (the
    // things made before it stay).
    int32_t Load(FileSystem::QvFile* file);
    // Opened + FreeCreatureList + the counters + each list's head and its
    // things' checksums, 32-bit wrapping.
    uint32_t GetChecksum();
    void Dump();

    // --- Queries ---
    uint16_t GetListHead(int32_t kind) const { return kind >= 0 && kind < kThingKindCount ? ThingsList[kind] : 0; }
    // The things of a kind in play (its counter).
    int32_t GetCount(int32_t kind) const;
    int32_t GetFreeCreatureCount() const { return kCreaturePoolSize - Counters[kCounterCreatures]; }
    // The pool creature of a tag, or null when the tag is not one of the pool's.
    CCreature* GetPoolCreature(uint16_t tag) const;
    bool IsOnFreeCreatureList(const CCreature* creature) const;
    const CSmallHeap& GetHeap() const { return ThingHeap; }
    // The request size of a heap kind: its size rounded up to 8 bytes, plus
    // 4, so that every block stays 8-aligned in the 4-aligned heap.
    template <class T>
    static constexpr size_t HeapRequestSize()
    {
        return ((sizeof(T) + 7) & ~size_t(7)) + 4;
    }
    // The heap's size: two blocks (request and header) of the largest heap
    // kind per thing that may exist, plus the two sentinels.
    static size_t HeapSize();

    // --- Fields, in order ---
    uint16_t ThingsList[kThingKindCount] = {};   // head tags by kind
    int32_t Opened = 0;
    CWorld* World = nullptr;
    std::unique_ptr<CCreature[]> CreaturePool;
    uint16_t FreeCreatureList = 0;               // head tag of the free pool creatures
    int32_t Counters[kThingKindCount] = {};      // in counter order (ThingCounter)
    CSmallHeap ThingHeap;

private:
    // Puts the list in ascending tag order; false when it is damaged (a tag
    // of no thing) and was left as it is.
    bool SortTileList(uint16_t& head);
    std::vector<uint16_t> m_tileScratch;  // SortTileLists' tags of one tile
    void BuildFreeCreatureList();
    // A heap thing under a searched tag, or (forced) exactly under tag.
    template <class T>
    T* ConstructInHeap(bool forced, uint16_t tag);
    template <class T>
    uint16_t DestroyInHeap(uint16_t tag, int32_t kind);
    int32_t LoadSection(FileSystem::QvFile* file, const ThingSection& section, int32_t count);
    // A shot under a searched tag, or (forced, a saved game) exactly under tag.
    int32_t MakeShot(bool forced, uint16_t tag, uint8_t typeId, uint16_t player, const CFixedVector& position,
                     uint16_t angle, CShot** out, int32_t extra);
    int32_t LoadRecord(FileSystem::QvFile* file, int32_t kind);
    CFixedVector LoadPlaceholder() const;

    // Traps, doors and dead bodies: the creators under a searched tag or
    // (forced, while a saved game loads) exactly under tag.
    int32_t CreateDoorUnder(bool forced, uint16_t tag, uint8_t typeId, uint16_t player, const CFixedVector& position,
                            int32_t direction, CDoor** out);
    int32_t CreateTrapUnder(bool forced, uint16_t tag, uint8_t typeId, uint16_t player, const CFixedVector& position,
                            CTrap** out);
    int32_t CreateDeadBodyUnder(bool forced, uint16_t tag, uint8_t creatureTypeId, const CFixedVector& position,
                                uint16_t angle, uint8_t level, CDeadBody** out);
    int32_t LoadTrapDoorOrBody(FileSystem::QvFile* file, int32_t kind);
};

// The manager of the attached world (set by Init, cleared by Shutdown).
ThingManager* GetThingManager();

// Game turns per game second (level value 19), at least 1: the one helper
// every thing rule that converts seconds or divides by the game speed uses.
int32_t GetTurnsPerSecond();
