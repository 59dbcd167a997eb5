#pragma once
// ThingManager: the owner of every thing of a game, a member of the world.
// It keeps one list of things per kind (head tags, chained through each
// thing's TypeNode), a pool of 448 preallocated creatures with its free
// list, and creates, processes, checksums and destroys things by tag.
//
// Declared here with the operations the world core calls, with the bodies
// those callers rely on; the things issue completes it (the thing heap,
// saving and loading, the per-kind behaviour and checksums).
#include <cstdint>
#include <memory>

#include "game/things/Thing.h"

class CWorld;
class CCreature;
class CObject;
class CDoor;
class CTrap;
class CActionPoint;
class CEffectGenerator;
class CDeadBody;

namespace FileSystem {
class QvFile;
}

inline constexpr int32_t kCreaturePoolSize = 448;

class ThingManager {
public:
    ThingManager();
    ~ThingManager();
    ThingManager(const ThingManager&) = delete;
    ThingManager& operator=(const ThingManager&) = delete;

    // Publishes the manager and the world for the thing code and allocates
    // the creature pool; 1, or 0 when an allocation fails.
    int32_t Init(CWorld* world);
    // Destroys every thing of the eight lists, frees the pool and clears
    // the published pointers.
    void Shutdown();
    // Every thing's per-turn process (a thing whose process answers 0 is
    // killed), then the things that died in the turn are destroyed.
    void ProcessTurn();
    // Removes every thing of the eight lists (each thing's Remove) and
    // rebuilds the free-creature list; 0 as soon as a thing refuses.
    int32_t RemoveAll();
    // After a saved game was read: each thing's RestoreLinks; 0 at the
    // first failure.
    int32_t RestoreLinks();
    // The things' part of the synchronisation checksum: the counters, the
    // list heads and every thing's own checksum, 32-bit wrapping.
    uint32_t GetChecksum();
    // Writes the manager and every thing to the message log.
    void Dump();
    int32_t Save(FileSystem::QvFile* file);
    int32_t Load(FileSystem::QvFile* file);

    // Creators: 1 and the new thing, 0 (nothing created) when no tag is
    // free, the type is not defined or the pool is empty.
    int32_t NewCreature(uint8_t typeId, uint16_t owner, const CFixedVector& position, CCreature** out);
    int32_t CreateObject(uint8_t typeId, uint16_t owner, const CFixedVector& position, CObject** out);
    int32_t CreateDoor(uint8_t typeId, uint16_t owner, const CFixedVector& position, int32_t orientation,
                       CDoor** out);
    int32_t CreateTrap(uint8_t typeId, uint16_t owner, const CFixedVector& position, CTrap** out);
    int32_t CreateEffectGenerator(uint8_t id, const CFixedVector& position, int32_t width, int32_t height,
                                  CEffectGenerator** out);
    int32_t CreateActionPoint(uint8_t id, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, CActionPoint** out);
    int32_t CreateDeadBody(uint8_t creatureTypeId, const CFixedVector& position, uint16_t angle, uint16_t owner,
                           uint8_t level, CDeadBody** out);

    // Destroys one thing at once: unlinks it from its lists and frees it
    // (a creature's slot goes back to the pool).
    void DestroyThing(CThing* thing);

    // The head tag of a kind's list (0 when empty).
    uint16_t GetListHead(int32_t kind) const { return kind >= 0 && kind < kThingKindCount ? ThingsList[kind] : 0; }
    int32_t GetCount(int32_t kind) const { return kind >= 0 && kind < kThingKindCount ? NumberOfThings[kind] : 0; }
    int32_t GetFreeCreatureCount() const { return m_freeCreatureCount; }

    uint16_t ThingsList[kThingKindCount] = {};      // head tags by kind
    int32_t NumberOfThings[kThingKindCount] = {};   // things in each list
    CWorld* World = nullptr;

private:
    // Links a newly constructed thing into its kind list and its owner's
    // list and counts it.
    void Link(CThing* thing, uint16_t owner);
    void Unlink(CThing* thing);
    CCreature* TakeCreatureSlot();
    void ReturnCreatureSlot(CCreature* creature);
    bool IsPoolCreature(const CThing* thing) const;

    struct CreatureSlot;
    std::unique_ptr<CreatureSlot[]> m_pool;
    int32_t m_freeSlots[kCreaturePoolSize] = {};
    int32_t m_freeCreatureCount = 0;
};

// The manager and world that thing code reaches (set by Init, cleared by
// Shutdown).
ThingManager* GetThingManager();
