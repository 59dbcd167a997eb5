#pragma once
// The thing tree: every object on the tile map of a game (creatures, shots,
// objects, traps, doors, dead bodies, action points, effect generators) is a
// thing, named by its tag.
//
//   CTag > CThing > CPhysicalThing > CMovingThing > CCreature, CShot,
//   CObject, CDeadBody; CPhysicalThing > CStaticThing > CTrap, CDoor;
//   CThing > CActionPoint, CEffectGenerator.
//
// Declared here with the fields and operations the world core uses; the
// things issue completes the tree (saving, animation, movement, the kinds'
// behaviour).
#include <cstdint>

#include "game/world/Tag.h"
#include "library/Vector.h"

class CPlayer;

// Thing kinds: the index of the thing manager's list heads and of a
// player's per-kind list heads.
enum ThingKind : int32_t {
    kThingCreature = 0,
    kThingShot = 1,
    kThingObject = 2,
    kThingTrap = 3,
    kThingDoor = 4,
    kThingActionPoint = 5,
    kThingDeadBody = 6,
    kThingEffectGenerator = 7,
    kThingKindCount = 8,
    kThingInNoList = 9,
};

class CThing : public CTag {
public:
    explicit CThing(int32_t kind) : Type(kind) {}
    ~CThing() override = default;

    // The per-turn update; 0 asks the thing manager to kill the thing.
    virtual int32_t Process() { return 1; }
    // Removes the thing from the level (at the end of the turn).
    virtual void Kill() {}
    // Moves the thing to another owner.
    virtual void SetOwner(uint16_t playerTag) { PlayerId = playerTag; }
    virtual int32_t IsDead() { return 0; }
    virtual int32_t IsCreature() { return 0; }
    // The thing's size in world units.
    virtual int32_t GetWidth() { return 0; }
    virtual int32_t GetHeight() { return 0; }
    // Kind clean-up before the thing is destroyed; 1 when it may go.
    virtual int32_t Remove() { return 1; }
    // After a saved game was read: re-enters the links other objects keep.
    virtual int32_t RestoreLinks() { return 1; }
    // The thing's part of the synchronisation checksum.
    virtual uint32_t GetChecksum() { return 0; }

    // Sets the position (world units).
    static void MoveTo(CThing* thing, const CFixedVector& position);
    // The touch test of searches: 0 for the searcher itself; else 1 when
    // |dx| and |dy| are below (searcher width + candidate width) / 2 and
    // |dz| below the sum of the heights.
    static int32_t IsTouching(CThing* searcher, CThing* candidate);

    TagLink TypeNode;             // the thing manager's list of this kind
    TagLink MapWhoNode;           // the tile's list of things
    TagLink PlayerNode;           // the owning player's list of this kind
    int32_t Type;                 // ThingKind
    int32_t MapWhoType = 2;       // 0 on a tile's list, 2 off the map
    CFixedVector Position;        // world units, 4096 a tile
    int16_t FloorHeight = 0;
    uint16_t PlayerId = 0;        // owner tag, 0 for none
    int32_t Dying = 0;            // killed this turn; destroyed at the turn's end
};

class CPhysicalThing : public CThing {
public:
    using CThing::CThing;

    void Kill() override { Health = 0; }
    int32_t IsDead() override { return Health <= 0 ? 1 : 0; }
    // Changes the health (capped by the kind); the thing dies at 0.
    // Answers the new health.
    virtual int32_t ChangeHealth(int32_t amount, uint16_t causePlayer, int32_t flag);
    // Adds to the health with the kind's special cases.
    virtual void AddHealthRaw(int32_t amount) { Health += amount; }

    uint32_t SoundHandle = 0;
    uint32_t SecondSoundHandle = 0;
    uint16_t ModifyingPlayerId = 0;
    int32_t ShowHealthUntil = 0;
    int32_t DamagedUntil = 0;     // game turn
    int32_t Health = 1;
    uint16_t Angle = 0;           // 2048 units a full turn
    uint8_t PhysicalFlags = 0;    // bit 0 cleared for party members that walk in
};

class CMovingThing : public CPhysicalThing {
public:
    using CPhysicalThing::CPhysicalThing;

    CFixedVector LastPosition;
    uint16_t LastAngle = 0;
    int32_t Speed = 0;
    int32_t Moving = 0;
};

class CStaticThing : public CPhysicalThing {
public:
    using CPhysicalThing::CPhysicalThing;
};
