#pragma once
// CShot: thing kind 1, every projectile and spell effect. Its type record
// (ShotTypeData) says how it flies, what it hits (TestHit, ShotHits.cpp),
// what it damages around itself (ApplyAreaDamage) and which shot process
// (ShotProcess.h) runs at which of its events.
//
// A shot lives while Health > 0: Health is its remaining life in turns for
// types with the limited-life flag, otherwise a flag that only a kill, a
// process result or the range limit clears.
//
// Units: positions in world units (4096 a tile); ForceVelocity in 1/16
// world unit per turn; angles 2048 a turn; MaxRange in world units.
//
// The saved record: TypeId (1 byte), the moving-thing part (116 bytes,
// starting with TagId and PlayerId) and the shot's own 70 bytes: 187.
// Tags kept in the record (TargetThing, CastByThingId, CastBy) come from
// saved games and other things, so every use checks that the tag is alive
// and of the kind the rule expects.
#include <cstdint>

#include "game/things/Thing.h"

class CEffect;

struct ShotTypeData;

// The events at which a shot runs its process (ProcessEvents bits).
enum ShotEvent : uint32_t {
    kShotOnTurn = 2,
    kShotOnHit = 4,
    kShotOnBlocked = 8,
    kShotOnStart = 64,
    kShotOnEnd = 128,
};

// Samples of a shot type's sound bank.
inline constexpr int32_t kShotSampleLaunch = 239;
inline constexpr int32_t kShotSampleFlight = 242;
inline constexpr int32_t kShotSampleEnd = 244;
inline constexpr int32_t kShotSampleBlocked = 444;
inline constexpr int32_t kShotSampleDeadBodyHit = 794;
inline constexpr int32_t kShotSampleBounce = 340;

inline constexpr int32_t kShotOwnFieldsSize = 70;
inline constexpr int32_t kShotHeaderSize = 5;   // TypeId, TagId, PlayerId: read by the manager
inline constexpr int32_t kShotSavedRecordSize = 1 + 2 + 2 + kPositionBlockSize + kPhysicalPartSize +
                                               kMovingPartSize + kShotOwnFieldsSize;
static_assert(kShotSavedRecordSize == 187, "a saved shot record is 187 bytes");

class CShot : public CMovingThing {
public:
    static constexpr uint16_t kTagClass = kTagClassShot;
    CShot() { TagClass |= kTagClass; }

    // --- Slots ---
    int32_t Save(FileSystem::QvFile* file) override;
    // Reads what follows the manager's header (TypeId, TagId, PlayerId).
    int32_t Load(FileSystem::QvFile* file) override;
    int32_t Remove() override;
    int32_t Process() override;
    void SetOwner(uint16_t) override {}
    uint16_t Destroy() override;
    int32_t GetWidth() override;
    int32_t GetHeight() override;
    void Dump() override;
    int32_t IgnoresWallHits() override;
    int32_t CheckLanded() override { return 0; }
    int32_t IsLobbed() override;
    int32_t IsFlying() override;

    // --- Life ---
    // Called by ThingManager::CreateShot once TypeId is stored; a nonzero
    // launch sound plays the launch sample.
    void Init(const CFixedVector& position, uint16_t angle, uint16_t player, int32_t launchSound);
    // Aims at a point with the type's speed and starts the shot.
    void LaunchTowards(const CFixedVector& point);
    void SetVelocity(const CFixedVector& velocity);
    void SetTargetPosition(const CFixedVector& point);
    // Runs the shot process for one event; 0 when the process wants the
    // shot to end.
    int32_t RunProcess(uint32_t event);
    // The kind's release before destruction; the tag that followed the shot
    // in the kind list.
    uint16_t Release();

    // --- Hits and damage (ShotHits.cpp) ---
    // The per-turn hit test: the forced target or the first thing the type's
    // hit row finds, else the half-step look-ahead.
    void TestHit();
    // The per-turn area damage of area kinds 1, 2, 3, 4 and 8.
    void ApplyAreaDamage();
    // Area kinds 1, 5 and 6: the half-open square of Data2 tiles.
    void DamageAroundSquare();
    // The shot's direct damage to one thing, credited to player.
    void DamageThing(CThing* thing, uint16_t player);

    // --- Helpers of the rules ---
    // A shot of another type at the shot's position that takes over its
    // target and data; null when it could not be made.
    CShot* CreateSubShot(uint8_t typeId, uint16_t angle);
    // The thing of a kept tag when it is alive (any kind), else null.
    static CThing* LiveThing(uint16_t tag);
    // The creature of a kept tag when it is alive and a creature in play.
    static class CCreature* LiveCreature(uint16_t tag);
    void PlaySample(int32_t sample);

    // --- Fields, in order ---
    uint8_t TypeId = 0;
    ShotTypeData* TypeData = nullptr; // the world's record of TypeId
    uint16_t LightId = 0;             // presentation
    uint16_t EffectId = 0;            // presentation
    int32_t Age = 0;                  // turns processed
    CFixedVector TargetPosition;
    int32_t Data1 = 0;
    int32_t Data2 = 0;
    uint16_t CastByThingId = 0;
    uint16_t TargetThing = 0;
    int32_t ProcessedAtStart = 0;
    int32_t ForceCollision = 0;
    int32_t CastByPosessed = 0;
    int32_t MaxRange = 0;             // world units from StartPosition; 0 = unlimited
    CFixedVector StartPosition;
    int32_t SniperMode = 0;
    int32_t SightOfEvilProcessed = 0;
    uint16_t CastBy = 0;
    int32_t LastBounceSpeed = 0;      // the last floor bounce's vertical speed; -1 once it gave 0

private:
    // The hit row's search at the shot's position; the thing found or null.
    CThing* SearchHitRow(int32_t row);
    CEffect* CreateEffectHere(uint16_t effect);  // the effect made, or null
    void WriteOwnFields(class ByteWriter& out) const;
    void ReadOwnFields(class ByteReader& in);

    // Set by Remove: the manager is emptied before a saved game is read,
    // and the shot then goes without its end-of-life area damage.
    bool m_quietRelease = false;
};

// The floor bounce of a shot whose type bounces (CThing::SetPosition calls
// it when the shot was put back on the floor).
void BounceShotOnFloor(CShot* shot);
