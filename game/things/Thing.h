#pragma once
// The thing tree: every object on the tile map of a game (creatures, shots,
// objects, traps, doors, dead bodies, action points, effect generators) is a
// thing, named by its tag and owned by the world's thing manager.
//
//   CTag > CThing > CPhysicalThing > CMovingThing > CCreature, CShot,
//   CObject, CDeadBody; CPhysicalThing > CStaticThing > CTrap, CDoor;
//   CThing > CActionPoint, CEffectGenerator.
//
// Every thing sits in up to three lists, each a chain of tags kept in the
// members with the head held by the owner: the manager's list of its kind
// (TypeNode), the map-who list of the tile under it (MapWhoNode, head in the
// tile) and its owning player's list of its kind (PlayerNode). Insertion is
// always at the head, so a list runs from the newest member to the oldest.
//
// Units: positions in world units (4096 to a tile; the tile of a point is
// (x >> 12, y >> 12)); angles 2048 to a full turn; velocities in 1/16 world
// unit per game turn (65,536 moves one tile a turn); health in hit points.
//
// The base operations (Thing.cpp), the health and turning rules
// (ThingHealth.cpp) and the movement step (ThingMovement.cpp) run inside the
// world's game turn on the main thread and never allocate.
#include <cstdint>

#include "game/things/RenderInfo.h"
#include "game/world/Tag.h"
#include "library/Vector.h"

class ByteReader;
class ByteWriter;
class CPlayer;

namespace FileSystem {
class QvFile;
}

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

// MapWhoType: on the list of the tile under Position, or off the map.
inline constexpr int32_t kMapWhoOnTile = 0;
inline constexpr int32_t kMapWhoOffMap = 2;

// Above three tiles a thing that has a floor under it is put back at two.
inline constexpr int32_t kHighestPosition = 12288;
inline constexpr int32_t kFallBackHeight = 8192;

// Sizes of the saved parts of a thing record (bytes).
inline constexpr int32_t kPositionBlockSize = 14;                      // x, y, z, FloorHeight
inline constexpr int32_t kPhysicalPartSize = 16 + kRenderInfoSavedSize; // health .. DamagedUntil + render block
inline constexpr int32_t kMovingPartSize = 46;

// Wide text buffers of GetName and GetInfoText hold this many characters.
inline constexpr int32_t kThingTextLength = 512;

class CThing : public CTag {
public:
    // Takes a tag; the nodes and the position are cleared; in no list.
    static constexpr uint16_t kTagClass = kTagClassThing;
    CThing();
    ~CThing() override;

    // --- Slots 1 to 20 ---
    // 1: the CThing part of the record: TagId, PlayerId (not for action
    // points and effect generators), the position block.
    int32_t Save(FileSystem::QvFile* file) override;
    // 2: reads the position block and moves the thing there.
    virtual int32_t Load(FileSystem::QvFile* file);
    // 3: kind clean-up, then Destroy; 1 when the thing may go.
    virtual int32_t Remove() { return 1; }
    // 4: after a saved game was read, re-enters what others keep about it.
    virtual int32_t RestoreLinks() { return 1; }
    // 5: the per-turn update; 0 asks the manager to Kill the thing.
    virtual int32_t Process() = 0;
    virtual int32_t IsDrawn() { return 1; }
    virtual int32_t IsCreature() { return 0; }
    // 8: ends a physical thing's life (Health 0); nothing for the others.
    virtual void Kill() {}
    // 9: moves the thing to another owner (the kinds without one ignore it).
    virtual void SetOwner(uint16_t playerTag) = 0;
    virtual int32_t IsDead() { return 0; }
    virtual CFixedVector* GetLastPosition() { return &Position; }
    // 12: hands the thing to the manager's destroy operation of its kind;
    // the tag that followed it in its kind list.
    virtual uint16_t Destroy() = 0;
    virtual int32_t IsPhysical() { return 0; }
    virtual int32_t IsMoving() { return 0; }
    // 15, 16: size in world units.
    virtual int32_t GetWidth() { return 0; }
    virtual int32_t GetHeight() { return 0; }
    // 17: x + y + z, 32-bit wrapping; nothing else of a thing enters the
    // world checksum.
    virtual uint32_t GetChecksum();
    // 18: the world-log lines of the thing.
    virtual void Dump();
    // 19, 20: wide texts into a buffer of kThingTextLength characters.
    virtual char16_t* GetName(char16_t* buffer);
    virtual char16_t* GetInfoText(char16_t* buffer);

    // --- Base operations ---
    // Type := kind, off the map, nodes, position and owner cleared; linked
    // at the head of the manager's list of the kind (unless kind is 9).
    void Init(int32_t kind);
    // Unlinks the thing from its kind list, Type := 9; the tag that
    // followed it (0 at the end, and 0 for a thing already of kind 9).
    uint16_t Release();
    // Leaves the old player, then joins the new one's list of its kind and
    // counts (the player's creature-type and free-range chicken counts too).
    void SetPlayer(uint16_t playerTag);
    void RemoveFromPlayer();
    // Puts the thing on the list of the tile under Position and lands it.
    void AddToMapWho(int32_t list);
    void RemoveFromMapWho();
    int32_t GetMapWhoList() const { return MapWhoType == kMapWhoOffMap ? 0 : MapWhoType; }
    // Moves the thing: tile lists, floor height and landing. 1.
    int32_t SetPosition(const CFixedVector& point);
    int32_t MoveTo(const CFixedVector& point) { return SetPosition(point); }
    // The same tile-list move without the floor step.
    int32_t MoveToWithoutFloorCheck(const CFixedVector& point);
    // The contact test of the map's area search: 0 for the same thing and
    // for an open or blueprint door; else 1 when |dx| and |dy| are below
    // (wA + wB) / 2 and |dz| below hA + hB (an enemy's trap counts 2048 wide
    // and as high as its type).
    int32_t IsTouching(CThing* other);
    static int32_t IsTouching(CThing* searcher, CThing* candidate);

    // The owner, looked up from PlayerId (null for none or a tag that no
    // longer names a live player).
    CPlayer* GetOwner() const;

    // --- Fields, in order ---
    TagLink TypeNode;             // the manager's list of this kind
    TagLink MapWhoNode;           // the tile's list of things
    TagLink PlayerNode;           // the owning player's list of this kind
    int32_t Type = kThingInNoList;// ThingKind
    int32_t MapWhoType = kMapWhoOffMap;
    CFixedVector Position;        // world units
    int16_t FloorHeight = 0;      // of the tile at the last position change
    uint16_t PlayerId = 0;        // owner tag, 0 for none
    // Presentation, never saved, checksummed or read by the simulation:
    // bit 0 set while the camera views from or towards this thing.
    uint8_t CameraFocusFlags = 0;

protected:
    // Record parts. The kinds write a whole record with one exact write and
    // read what follows the manager's header with one exact read, so that a
    // short file changes nothing.
    void WriteThingPart(ByteWriter& out, bool withPlayer) const;
    // Reads the position block; false (and one log line) when the point
    // lies off the map.
    bool ReadPositionBlock(ByteReader& in, CFixedVector& point) const;
    static int32_t WriteRecord(FileSystem::QvFile* file, const ByteWriter& record);
    // One exact read of the rest of a record; a short one leaves a log line.
    int32_t ReadRecord(FileSystem::QvFile* file, uint8_t* buffer, int32_t count) const;
    void DumpThing();

private:
    void LinkToTile();
    void UnlinkFromTile();
};

// Counts every change to a player's creature list (a creature joining or
// leaving its owner's list, or moved within it), wrapping; code that keeps
// a copy of those lists between turns compares it to know the copy still
// holds.
extern uint32_t PlayerCreatureListEdits;

// The four filters of the map's area search (CMap::FindThingInArea). Each
// refuses a candidate off the map.
// IsEnemyTarget: an enemy creature that is not dying, any creature under a
// turncoat spell, a closed built door (type without flag 0x40), a built
// trap, another player's heart object (type 94), any boulder (type 74).
int32_t IsEnemyTarget(CThing* searcher, CThing* candidate, int32_t user);
// IsFriendlyTarget: a creature of the searcher's player that is not dying;
// doors and objects as above; no traps.
int32_t IsFriendlyTarget(CThing* searcher, CThing* candidate, int32_t user);
int32_t IsObjectType29OnMap(CThing* searcher, CThing* candidate, int32_t user);
int32_t IsDeadBodyOnMap(CThing* searcher, CThing* candidate, int32_t user);

class CPhysicalThing : public CThing {
public:
    static constexpr uint16_t kTagClass = kTagClassPhysical;
    CPhysicalThing() { TagClass |= kTagClass; }

    int32_t Save(FileSystem::QvFile* file) override;
    int32_t Load(FileSystem::QvFile* file) override;
    void Kill() override { Health = 0; }
    int32_t IsDead() override { return Health <= 0 ? 1 : 0; }
    int32_t IsPhysical() override { return 1; }
    void Dump() override;
    // 21 to 23.
    virtual uint16_t* GetLastAngle() { return &Angle; }
    // 2048ths of a turn per game turn.
    virtual int32_t GetTurnRate() { return 256; }
    // Creatures, traps and doors: while the game turn is before
    // ShowHealthUntil.
    virtual int32_t ShouldShowHealth();
    // Whether this is the engine's current view thing (its highlighted
    // thing), which alone shows its health while the local player
    // possesses a creature.
    bool IsEngineViewThing();

    // CThing::Init, then the health fields, the angle, the sound handles
    // and the render info reset.
    void Init(int32_t kind);

    // The one entry for every change of health (negative: damage, positive:
    // healing, in hit points) with the creatures' damage scaling,
    // knock-out, party hand-over and death reactions. The resulting Health
    // (a heart object answers its player's heart health).
    int32_t ChangeHealth(int32_t amount, uint16_t player, int32_t ignoreDying);
    // Adds to the health as it is (the level reader's path for one type).
    void AddHealthRaw(int32_t amount);
    // Shares a fear amount among the creatures of the given player's
    // enemies within radius world units that this thing sees.
    void ScareEnemiesInRange(uint16_t player, int32_t amount, int32_t radius);
    // Turns by at most the turn rate towards a point or an angle; the
    // angle still to turn (0 when facing it).
    int32_t TurnTowards(const CFixedVector& point);
    int32_t TurnToAngle(int32_t angle);

    // --- Fields, in order ---
    uint32_t SoundHandle = 0;       // presentation: the sound the thing plays
    uint32_t SecondSoundHandle = 0; // presentation: a lasting sound
    uint16_t ModifyingPlayerId = 0; // the last player whose action changed the health
    int32_t ShowHealthUntil = 0;    // game turn
    int32_t DamagedUntil = 0;       // game turn, written with ShowHealthUntil
    // Presentation: the game turn up to which the health bar shows because
    // the engine draws the thing highlighted (written each frame it is);
    // neither saved, checksummed nor dumped.
    int32_t HighlightStamp = 0;
    int32_t Health = 0;             // dead at 0 or below
    CRenderInfo RenderInfo;
    uint16_t Angle = 0;
    uint8_t PhysicalFlags = 0;      // bit 0 cleared for party members that walk in

protected:
    void WritePhysicalPart(ByteWriter& out) const;
    void ReadPhysicalPart(ByteReader& in);
    void DumpPhysical();
};

// 1 when the point is on the map and its tile does not block movers.
int32_t IsPositionUnblocked(const CFixedVector& point);

class CMovingThing : public CPhysicalThing {
public:
    static constexpr uint16_t kTagClass = kTagClassMoving;
    CMovingThing() { TagClass |= kTagClass; }

    int32_t Save(FileSystem::QvFile* file) override;
    int32_t Load(FileSystem::QvFile* file) override;
    CFixedVector* GetLastPosition() override { return &LastPosition; }
    int32_t IsMoving() override { return 1; }
    void Dump() override;
    uint16_t* GetLastAngle() override { return &LastAngle; }
    // --- Slots 24 to 36 ---
    virtual int32_t IgnoresWallHits() { return 1; }
    // On the floor (or below it): the vertical force stops and the answer
    // is 1; above it 0.
    virtual int32_t CheckLanded();
    virtual int32_t IsLobbed() { return 0; }
    virtual void StartBeingDragged() {}
    virtual void StopBeingDragged() {}
    virtual int32_t IsBeingDragged() { return 0; }
    virtual void StartBeingCarried() {}
    virtual void StopBeingCarried() {}
    virtual int32_t IsBeingCarried() { return 0; }
    virtual int32_t IsDestroyedOnImpact() { return 0; }
    // 1: no gravity.
    virtual int32_t IsFlying() { return 1; }
    virtual void SetSpeed(int32_t value) { Speed = uint16_t(value); }
    virtual int32_t GetSpeed() { return Speed; }

    // CPhysicalThing::Init, then every moving field 0.
    void Init(int32_t kind);
    void AddForceVelocity(const CFixedVector& v);
    void AddTransitiveVelocity(const CFixedVector& v);
    // One movement step: gravity, the sub-stepped walk along the velocity
    // with the map tests, wall bounces and hits, landing and air friction.
    // 1 when the thing moved, 0 when it did not.
    int32_t Move();
    // 1 when the floor under the thing is at or above where this turn's
    // vertical velocity takes it.
    int32_t WillReachFloor();   // the drop states call it HasLanded

    // --- Fields, in order ---
    CFixedVector LastPosition;      // of the previous turn
    uint16_t LastAngle = 0;
    CFixedVector ForceVelocity;     // persistent, 1/16 world unit per turn
    CFixedVector TransitiveVelocity;// this turn only
    uint16_t Speed = 0;
    uint16_t AirFriction = 0;       // 4096ths lost per turn (above 4096: half)
    int32_t Moving = 0;             // the last step had a velocity

protected:
    void WriteMovingPart(ByteWriter& out) const;
    void ReadMovingPart(ByteReader& in);
    void DumpMoving();
};

class CStaticThing : public CPhysicalThing {
public:
    static constexpr uint16_t kTagClass = kTagClassStatic;
    CStaticThing() { TagClass |= kTagClass; }
};
