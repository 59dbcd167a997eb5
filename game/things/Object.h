#pragma once
// CObject: thing kind 2, everything on the map that is neither creature,
// shot, trap, door, dead body, action point nor effect generator (gold,
// food, lairs, furniture, specials, the heart, boulders, the level dial...).
// What an object is and does is set by its object type (ObjectTypeData);
// from turn to turn it runs a small state machine (ObjectStates.cpp), food
// and eggs have their own states (ObjectFood.cpp), and specials act when a
// player takes them (ObjectSpecials.cpp).
//
// Units: world units (4096 to a tile), angles 2048 to a turn, game turns of
// 250 ms; scales 4096 = 1.0.
//
// The kind data is 18 raw bytes whose reading depends on the kind (the
// first matching test of kObjectKinds in Object.cpp applies). Its fields are
// read and written through fixed-offset little-endian accessors, never a C++
// union: some fields are unaligned (a lair's word at byte 2, a research
// book's timer at byte 7) and the saved record holds the 18 bytes as they
// are.
#include <cstddef>
#include <cstdint>

#include "game/things/Thing.h"

struct ObjectTypeData;
class CCreature;
class CRoom;

// Object types the thing code names.
inline constexpr uint8_t kObjectTypeChicken = 9;
inline constexpr uint8_t kObjectTypeTrainingTarget = 29;
inline constexpr uint8_t kObjectTypeBoulder = 74;
inline constexpr uint8_t kObjectTypeOwnersHeart = 94;   // takes the blows aimed at its owner's heart

// Further object types the rules name (the world code keeps its own names for
// some of them, so these live in a namespace).
namespace objecttype {
inline constexpr uint8_t kGold = 1;
inline constexpr uint8_t kGoldSmall = 2;
inline constexpr uint8_t kGoldBag = 3;
inline constexpr uint8_t kResearchBook = 4;
inline constexpr uint8_t kTortureWheel = 8;
inline constexpr uint8_t kCallToArms = 10;
inline constexpr uint8_t kRat = 11;
inline constexpr uint8_t kHeart = 13;
inline constexpr uint8_t kSpinSample = 14;
inline constexpr uint8_t kCoop = 35;
inline constexpr uint8_t kBouncer = 47;
inline constexpr uint8_t kTorture61 = 61;
inline constexpr uint8_t kBookCase = 64;
inline constexpr uint8_t kGuardPost = 70;
inline constexpr uint8_t kCasino = 95;
inline constexpr uint8_t kDestructor = 98;
inline constexpr uint8_t kManaVault = 101;
inline constexpr uint8_t kThreatBurn = 103;
inline constexpr uint8_t kClaimedManaVault = 108;
inline constexpr uint8_t kPrisonSwitch = 109;
inline constexpr uint8_t kFECandleStick = 110;
inline constexpr uint8_t kTempleCandleStick = 111;
inline constexpr uint8_t kHeroGate2By2 = 114;
inline constexpr uint8_t kPrisonDoor = 116;
inline constexpr uint8_t kLevelDial = 130;
} // namespace objecttype

// Type flags (ObjectTypeData::Flags).
namespace objectflag {
inline constexpr uint32_t kDecays = 0x1;
inline constexpr uint32_t kDecaysOutsideRooms = 0x2;
inline constexpr uint32_t kSpecial = 0x4;
inline constexpr uint32_t kSparkles = 0x8;
inline constexpr uint32_t kCrate = 0x10;
inline constexpr uint32_t kLair = 0x20;
inline constexpr uint32_t kGoldFlag = 0x40;
inline constexpr uint32_t kRoomWalker = 0x80;
inline constexpr uint32_t kPickable = 0x100;
inline constexpr uint32_t kOwnable = 0x200;
inline constexpr uint32_t kSlapKills = 0x400;
inline constexpr uint32_t kBlocksPlacement = 0x4000;
inline constexpr uint32_t kNoObstruction = 0x10000;
inline constexpr uint32_t kBoulderDamages = 0x20000;
inline constexpr uint32_t kNotDrawn = 0x40000;
inline constexpr uint32_t kDrawMode = 0x4000000;
} // namespace objectflag

// The flag word's bits.
inline constexpr uint32_t kObjectEnableDeathEffect = 0x01;
inline constexpr uint32_t kObjectBeingDragged = 0x02;
inline constexpr uint32_t kObjectBeingCarried = 0x04;
inline constexpr uint32_t kObjectPossessed = 0x08;
inline constexpr uint32_t kObjectInHand = 0x10;
inline constexpr uint32_t kObjectInUse = 0x20;

// The move flags.
inline constexpr uint8_t kObjectMoveTurning = 0x01;
inline constexpr uint8_t kObjectMoveInterruptable = 0x02;

inline constexpr int32_t kObjectKindDataSize = 18;
inline constexpr int32_t kObjectStateCount = 59;   // ids 0..58, 0 = none

// The saved record: TypeId, the moving-thing record (116), the three
// rotation values (12) and the object's own block (59).
inline constexpr int32_t kObjectHeaderSize = 5;   // TypeId, TagId, PlayerId: read by the manager
inline constexpr int32_t kObjectOwnBlockSize = 59;
inline constexpr int32_t kObjectSavedRecordSize =
    1 + 4 + kPositionBlockSize + kPhysicalPartSize + kMovingPartSize + 12 + kObjectOwnBlockSize;   // 188

// Kind-data field offsets (bytes into the 18).
namespace objectdata {
inline constexpr int32_t kGoldHeld = 0;            // gold: 32-bit
inline constexpr int32_t kCallTick = 0;            // call to arms: 32-bit game turn
inline constexpr int32_t kCallEffectCounter = 4;   // 8-bit
inline constexpr int32_t kCallDestroyed = 5;       // 8-bit
inline constexpr int32_t kFreeRange = 0;           // chicken: 32-bit
inline constexpr int32_t kLairCreature = 0;        // lair: 16-bit tag
inline constexpr int32_t kLairDestroyWhenDropped = 2;   // lair: 32-bit
inline constexpr int32_t kCrateType = 0;           // crate: 32-bit, 1 trap, 0 door
inline constexpr int32_t kCrateTypeId = 4;         // crate: 8-bit
inline constexpr int32_t kBookSparkleTimer = 7;    // sparkle timer (a research book's field)
inline constexpr int32_t kDestructorChild = 0;     // destructor: 2 x 16-bit tags
inline constexpr int32_t kDestructorDelay = 4;     // 8-bit
inline constexpr int32_t kSpinSpeed = 4;           // spinning: 16-bit
inline constexpr int32_t kSpinDirection = 6;       // spinning: 8-bit, 1 or 255
inline constexpr int32_t kSlidePhase = 8;          // state 23: 16-bit
}

// A named reading of kind data or flag bytes that the world code uses as a
// plain member (object->GoldHeld, object->DialValue...): a view of the bytes
// the object saves, never a copy. T is the value type, stored little-endian
// at the address given at construction.
template <class T>
class ObjectByteField {
public:
    explicit ObjectByteField(uint8_t* bytes) : m_bytes(bytes) {}
    ObjectByteField(const ObjectByteField&) = delete;
    ObjectByteField& operator=(const ObjectByteField& other) { return *this = T(other); }
    operator T() const
    {
        uint64_t v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            v |= uint64_t(m_bytes[i]) << (8 * i);
        return T(v);
    }
    ObjectByteField& operator=(T value)
    {
        const uint64_t v = uint64_t(value);
        for (size_t i = 0; i < sizeof(T); ++i)
            m_bytes[i] = uint8_t(v >> (8 * i));
        return *this;
    }
    ObjectByteField& operator&=(T value) { return *this = T(T(*this) & value); }
    ObjectByteField& operator|=(T value) { return *this = T(T(*this) | value); }

private:
    uint8_t* m_bytes;
};

// The same for a native field (the room list's next tag, the flag word's
// low byte).
template <class T, class Store>
class ObjectFieldView {
public:
    explicit ObjectFieldView(Store* store) : m_store(store) {}
    ObjectFieldView(const ObjectFieldView&) = delete;
    ObjectFieldView& operator=(const ObjectFieldView& other) { return *this = T(other); }
    operator T() const { return T(*m_store); }
    ObjectFieldView& operator=(T value)
    {
        *m_store = Store((*m_store & ~Store(T(~T(0)))) | Store(value));
        return *this;
    }
    ObjectFieldView& operator&=(T value) { return *this = T(T(*this) & value); }
    ObjectFieldView& operator|=(T value) { return *this = T(T(*this) | value); }

private:
    Store* m_store;
};

class CObject : public CMovingThing {
public:
    static constexpr uint16_t kTagClass = kTagClassObject;
    CObject() { TagClass |= kTagClass; }
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // --- Slots ---
    int32_t Save(FileSystem::QvFile* file) override;
    // Reads what follows the manager's 5-byte header; 0 (one log line) for
    // a short record, a position off the map or a state id outside 0..58,
    // and then nothing of the object changed.
    int32_t Load(FileSystem::QvFile* file) override;
    int32_t Remove() override;
    int32_t RestoreLinks() override;
    int32_t Process() override;
    int32_t IsDrawn() override;
    void SetOwner(uint16_t playerTag) override;
    uint16_t Destroy() override;
    uint32_t GetChecksum() override;
    void Dump() override;
    char16_t* GetName(char16_t* buffer) override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    int32_t CheckLanded() override;
    void StartBeingDragged() override;
    void StopBeingDragged() override { ObjectFlagWord &= ~kObjectBeingDragged; }
    int32_t IsBeingDragged() override { return (ObjectFlagWord & kObjectBeingDragged) ? 1 : 0; }
    void StartBeingCarried() override { ObjectFlagWord |= kObjectBeingCarried; }
    void StopBeingCarried() override { ObjectFlagWord &= ~kObjectBeingCarried; }
    int32_t IsBeingCarried() override { return (ObjectFlagWord & kObjectBeingCarried) ? 1 : 0; }
    int32_t IsDestroyedOnImpact() override;
    int32_t IsFlying() override;

    // --- Life ---
    // Called by ThingManager::CreateObject after it stored TypeId, by the
    // manager's load (fromLoad: nothing is drawn from the world's seed) and
    // by ChangeType.
    void Init(const CFixedVector& position, uint16_t player, bool fromLoad = false);
    // The thing base's set-up alone (stand-ins of tests).
    using CMovingThing::Init;
    uint16_t Release();
    // Releases and initialises the object again under another type, at the
    // same place for the same owner; the tag stays.
    void ChangeType(uint8_t typeId);

    // --- States (ObjectStates.cpp) ---
    void SetState(int32_t state)
    {
        StateId = state;
        StateAge = 0;
    }
    int32_t GetState() const { return StateId; }
    // The per-turn dispatch; 1.
    int32_t ProcessState();
    // Starts the walk of state 9 to a point; 1 when it started.
    int32_t StartMoveTo(const CFixedVector& point, int32_t nextState, int32_t speedBonus, int32_t interruptable);

    // --- Rules ---
    int32_t CanBePickedUpBy(uint16_t player);
    // Reveals the tiles of the map within the radius (tiles, a circle
    // round the object's tile): the local player's view.
    void RevealAround(int32_t radius);
    int32_t IsOwnedOrOnTerritoryOf(uint16_t player);
    // Gold: GoldHeld += amount (signed), saturating and never below 0; a
    // pile of type 1 or 2 is drawn by its amount. The new amount.
    int32_t AddGoldHeld(int32_t amount);
    // The level-start placement (the world calls it for every object after
    // a level was loaded, not after a saved game was read).
    void Settle();
    // A player's slap (angle in 2048ths of a turn).
    void Slap(int32_t angle);
    void CancelCallToArms();
    void SetPossessed(int32_t on);
    void DestroyLair();
    int32_t GetChickenFreeRange() const;
    void SetChickenFreeRange(int32_t value);
    int32_t GetStayThere() const;
    void SetStayThere(int32_t value);
    // Sets InUse on every object of the type on the tile (the room or job
    // that uses them sets it each turn; state 26 clears it); 0.
    static int32_t MarkObjectsInUseOnTile(uint8_t typeId, int32_t column, int32_t row);
    // Marks the changed tiles within radius tiles for the local player's
    // own objects.
    void RefreshTilesAround(int32_t radius);
    // The trigger tree.
    void FireTriggerEvent(int32_t event);
    void EvaluateTriggerTree(int16_t id, int32_t oneShot);
    // A special taken by a player (ObjectSpecials.cpp): 1 when it took
    // effect. The caller kills the special.
    int32_t ActivateSpecial(CPlayer* player, uint16_t creatureTag);
    // Chickens (ObjectFood.cpp): 1 when the chicken started to flee.
    int32_t FleeFromCreature();

    // The world code's names of these rules.
    static void SetUpAfterLoad(CObject* object)
    {
        if (object)
            object->Settle();
    }
    static int32_t AddGoldHeld(CObject* object, int32_t amount) { return object ? object->AddGoldHeld(amount) : 0; }
    static void SetState(CObject* object, int32_t state)
    {
        if (object)
            object->SetState(state);
    }
    static void ActivateSpecial(CObject* object, CPlayer* player, int32_t creatureTag)
    {
        if (object)
            object->ActivateSpecial(player, uint16_t(creatureTag));
    }
    // The world's call-to-arms command on the banner (type 10).
    static void StartUseAnimation(CObject* object)
    {
        if (object)
            object->CancelCallToArms();
    }
    static void SetPossessed(CObject* object, int32_t value)
    {
        if (object)
            object->SetPossessed(value);
    }

    // --- Kind data ---
    uint32_t KindU32(int32_t offset) const;
    uint16_t KindU16(int32_t offset) const;
    uint8_t KindU8(int32_t offset) const { return KindData[offset]; }
    void SetKindU32(int32_t offset, uint32_t value);
    void SetKindU16(int32_t offset, uint16_t value);
    void SetKindU8(int32_t offset, uint8_t value) { KindData[offset] = value; }
    // Word i (0..3) of the state handlers.
    int32_t Word(int32_t i) const { return int32_t(KindU32(4 * i)); }
    void SetWord(int32_t i, int32_t value) { SetKindU32(4 * i, uint32_t(value)); }
    uint32_t TypeFlags() const;
    bool IsGoldPile() const { return TypeId >= objecttype::kGold && TypeId <= objecttype::kGoldBag; }
    // The name of the kind-data reading that applies (for the dump), or
    // null.
    const char* KindName() const;

    // --- Fields ---
    TagLink RoomNode;                   // the room's object list
    TagLink AutoPlacedObjectNode;       // the room's list of objects it placed itself
    uint8_t TypeId = 0;                 // object type id
    ObjectTypeData* TypeData = nullptr; // the type's record; not owned
    uint16_t LightId = 0;               // presentation
    int32_t AutoPlaced = 0;             // placed by a room itself: not saved
    uint8_t TriggerRootRepeatCount = 0;
    uint16_t RoomId = 0;                // tag of the room the object belongs to
    int32_t StateId = 0;                // 0 = none, else 1..58
    int32_t StateAge = 0;               // game turns in the state; 1 on the first handled turn
    uint16_t WhoGetsThisFromADrop = 0;  // creature tag
    int16_t TriggerRoot = 0;            // first When node, 0 = none
    uint32_t ObjectFlagWord = 0;        // kObject* bits
    uint8_t KindData[kObjectKindDataSize] = {};
    int32_t UtilityNewState = 0;
    int32_t MoveToEndX = 0;             // world units
    int32_t MoveToEndY = 0;
    int32_t MoveToDX = 0;               // step per turn
    int32_t MoveToDY = 0;
    uint16_t GameTicksToDestination = 0;
    uint8_t MoveFlags = 0;              // kObjectMove* bits
    // Read only by state 43; nothing sets them.
    uint8_t SinkKind = 0;
    int32_t SinkTargetHeight = 0;
    int32_t SinkFlags[2] = {};
    uint8_t WorldSpawned = 0;           // 1 for a special the world generated

    // --- The rolling boulder, state 17 (ObjectBoulder.cpp) ---
    // Kind data of type 74: VX, VY (a direction of length 4096), Speed
    // (world units a turn at full strength), Damage (strength used up, so
    // Health - Damage remains), and the preferred turn at a junction
    // (-1, 0 or +1) when travelling north or south (horizontal) and east or
    // west (vertical).
    int32_t BoulderVX() const { return Word(0); }
    int32_t BoulderVY() const { return Word(1); }
    int32_t BoulderSpeed() const { return Word(2); }
    int32_t BoulderDamage() const { return Word(3); }
    int8_t BoulderPreferedVertical() const { return int8_t(KindU8(16)); }
    int8_t BoulderPreferedHorizontal() const { return int8_t(KindU8(17)); }
    void SetBoulderDirection(int32_t vx, int32_t vy)
    {
        SetWord(0, vx);
        SetWord(1, vy);
    }
    void SetBoulderSpeed(int32_t speed) { SetWord(2, speed); }
    void SetBoulderDamage(int32_t damage) { SetWord(3, damage); }
    void SetBoulderPrefered(int8_t vertical, int8_t horizontal)
    {
        SetKindU8(16, uint8_t(vertical));
        SetKindU8(17, uint8_t(horizontal));
    }
    // Sets a new boulder going from one point towards another (the tiles of
    // the two give the direction): Damage 0, the speed, the direction and
    // the preferred turns from its signs.
    void AimBoulder(int32_t speed, const CFixedVector& from, const CFixedVector& towards);
    // The state handler: strike, roll, wear on the ground, break apart when
    // the strength is spent. 1.
    int32_t ProcessBoulder();
    void BoulderHitThings();
    void BoulderRoll();
    // Moves by the step, stopping at the first centre line ahead; leaves
    // what was not walked in the step. 1 and the side of that line (0 north,
    // 1 east, 2 south, 3 west) when it stopped at one.
    int32_t BoulderStepToCentre(int32_t& stepX, int32_t& stepY, int32_t& side);
    // Travelling towards side: 1 when the tile ahead is obstructed and the
    // boulder turned.
    int32_t BoulderTurnAtWall(int32_t side);
    void BoulderGround();

    // The world code's plain names for parts of the kind data and flags.
    ObjectByteField<int32_t> GoldHeld{KindData + objectdata::kGoldHeld};
    ObjectByteField<uint8_t> DialValue{KindData + 0};
    ObjectByteField<int32_t> ContentKind{KindData + objectdata::kCrateType};
    ObjectByteField<uint8_t> ContentId{KindData + objectdata::kCrateTypeId};
    // The low byte of the flag word (bit 0 EnableDeathEffect, bit 4 InHand).
    ObjectFieldView<uint8_t, uint32_t> ObjectFlags{&ObjectFlagWord};
    ObjectFieldView<uint16_t, uint16_t> NextRoomObject{&RoomNode.Next};
    ObjectFieldView<int32_t, int32_t> State{&StateId};

private:
    // The room forgets the object (its auto-placed list or its object
    // list) and RoomId := 0.
    void ForgetRoom();
    void ReleaseConsequences();
    void WriteOwnBlock(ByteWriter& out) const;
    void ReadOwnBlock(ByteReader& in);
};

// The object of a tag when it is alive and an object, else null.
CObject* LiveObjectOfTag(uint32_t tag);
// The creature of a tag when it is alive and a creature, else null.
CCreature* LiveCreatureOfTag(uint32_t tag);
