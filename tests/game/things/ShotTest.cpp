// Shots: the type record built from the shot definition, creation, launch,
// the per-turn process with its range test and floor bounce, the record's
// golden bytes and its round trip.
#include <gtest/gtest.h>

#include <memory>

#include "fixtures/ThingBlockWriter.h"
#include "game/things/Door.h"
#include "game/world/TerrainDefinition.h"
#include "game/things/ShotTestSupport.h"
#include "library/ByteStream.h"
#include "library/SineTable.h"

using namespace shottest;
using fixtures::MemoryFile;

namespace {

// Type ids the fixture registers before each test. Tests that need another type add it under an id
// of their own (9, 70, 71), and 99 has to stay unregistered because two tests use it as the
// unknown type.
constexpr uint8_t kShotMissile = 1;
constexpr uint8_t kLobbed = 2;
constexpr uint8_t kBouncer = 3;

// Three types that differ in flags: a straight missile, the same missile with the lob flag, and a
// bouncer. The base SetUp runs first, since AddShotType needs the world it prepares.
class Shots : public ShotWorld {
protected:
    void SetUp() override
    {
        ShotWorld::SetUp();
        AddShotType(Missile(kShotMissile));
        fixtures::ShotDefinitionSpec lobbed = Missile(kLobbed);
        // The lob flag is added to the missile's flags, so this type keeps the missile's other
        // behaviour.
        lobbed.flags |= kShotLobbed;
        lobbed.mass = 1;
        AddShotType(lobbed);
        fixtures::ShotDefinitionSpec bouncer = Missile(kBouncer);
        // Assigned, not added: the bouncer loses the missile's flags. That is why it reports
        // IsFlying 0 and IgnoresWallHits 1, the reverse of the missile, and why it survives a turn
        // without moving.
        bouncer.flags = kShotBounces;
        bouncer.mass = 1;
        AddShotType(bouncer);
    }
};

} // namespace

// --- The type record ---

TEST(ShotTypeBuild, EveryFieldComesFromItsPlaceInTheDefinition)
{
    // Nearly every field gets a value of its own, so a field read from a neighbour's place shows
    // up as a wrong number. A new field should likewise get a value not yet used nearby.
    fixtures::ShotDefinitionSpec spec;
    spec.typeId = 42;
    spec.life = 300;
    // 0x12345 does not fit in 16 bits; Build keeps 0x2345.
    spec.mass = 0x12345;   // the low 16 bits count
    spec.speed = 700;
    spec.airFriction = 50;
    spec.size = 120;
    spec.startEffect = 11;
    spec.flightEffect = 12;
    spec.trailEffect = 13;
    spec.trailInterval = 3;
    spec.endEffect = 14;
    spec.endShot = 15;
    spec.blockedEffect = 16;
    spec.blockedShot = 17;
    spec.spareEffect1 = 18;
    spec.spareShot1 = 19;
    spec.spareEffect2 = 20;
    spec.spareShot2 = 21;
    spec.hitEffect = 22;
    spec.hitShot = 23;
    spec.damageKind = 4;
    spec.areaKind = 2;
    spec.hitKind = 3;
    spec.processId = 28;
    spec.data1 = -5;
    spec.data2 = 8192;
    spec.flags = 0x1FF;
    spec.processEvents = 0xCE;
    // Bytes 0, 4 and 8 start three little-endian 32-bit offsets, 1, 2 and 3. Byte 16 holds 0x10
    // and byte 22 holds 7; since byte 22 is non-zero, Build sets bit 0 of byte 16, which makes it
    // 0x11.
    spec.light = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 7, 0};
    const std::vector<uint8_t> record = fixtures::ShotCallbackRecord(spec);
    ShotTypeData type;
    type.Build(record.data(), nullptr);
    EXPECT_EQ(type.DefinitionChecksum, fixtures::ShotRecordSum(record));
    EXPECT_EQ(type.TypeId, 42);
    EXPECT_EQ(type.Life, 300);
    EXPECT_EQ(type.Mass, 0x2345);
    EXPECT_EQ(type.Speed, 700);
    EXPECT_EQ(type.AirFriction, 50);
    EXPECT_EQ(type.Size, 120);
    EXPECT_EQ(type.StartEffect, 11);
    EXPECT_EQ(type.FlightEffect, 12);
    EXPECT_EQ(type.TrailEffect, 13);
    EXPECT_EQ(type.TrailInterval, 3);
    EXPECT_EQ(type.EndEffect, 14);
    EXPECT_EQ(type.EndShot, 15);
    EXPECT_EQ(type.BlockedEffect, 16);
    EXPECT_EQ(type.BlockedShot, 17);
    EXPECT_EQ(type.SpareEffect1, 18);
    EXPECT_EQ(type.SpareShot1, 19);
    EXPECT_EQ(type.SpareEffect2, 20);
    EXPECT_EQ(type.SpareShot2, 21);
    EXPECT_EQ(type.HitEffect, 22);
    EXPECT_EQ(type.HitShot, 23);
    EXPECT_EQ(type.DamageKind, 4);
    EXPECT_EQ(type.AreaKind, 2);
    EXPECT_EQ(type.HitKind, 3);
    EXPECT_EQ(type.ProcessId, 28);
    EXPECT_EQ(type.DefaultData1, -5);
    EXPECT_EQ(type.DefaultData2, 8192);
    EXPECT_EQ(type.Flags, 0x1FFu);
    EXPECT_EQ(type.ProcessEvents, 0xCEu);
    EXPECT_EQ(type.GetLightOffset(0), 1);
    EXPECT_EQ(type.GetLightOffset(1), 2);
    EXPECT_EQ(type.GetLightOffset(2), 3);
    EXPECT_EQ(type.LightParameters[16], 0x11) << "byte 22 is set: bit 0 joins the copied bits";
    EXPECT_EQ(type.LightParameters[22], 7);
}

// Build derives bit 0 of light byte 16 from whether bytes 20 to 22 hold anything. Bytes 19 and 23
// are the neighbours just outside that range and must leave the bit clear.
TEST(ShotTypeBuild, TheLightBitComesOnlyFromBytes20To22)
{
    struct Case {
        int byte;
        uint8_t expected;
    };
    for (const Case& c : {Case{19, 0}, Case{20, 1}, Case{21, 1}, Case{22, 1}, Case{23, 0}}) {
        fixtures::ShotDefinitionSpec spec;
        spec.typeId = 1;
        spec.light[size_t(c.byte)] = 9;
        const std::vector<uint8_t> record = fixtures::ShotCallbackRecord(spec);
        ShotTypeData type;
        type.Build(record.data(), nullptr);
        EXPECT_EQ(type.LightParameters[16] & 1, c.expected) << "byte " << c.byte;
    }
}

TEST(ShotTypeBuild, AFieldWhosePresenceWordIsZeroKeepsItsValue)
{
    // Bit n of the presence mask stands for the 32-bit word at byte 4 * n, so bit 5 covers byte 20
    // and bit 31 covers byte 124. Speed keeps its bit and shows that the other fields are still
    // read.
    fixtures::ShotDefinitionSpec spec;
    spec.typeId = 5;
    spec.life = 40;
    spec.speed = 90;
    spec.processId = 3;
    // Presence words 5 (life, byte 20) and 31 (process id, byte 124) off.
    const uint64_t present = ~uint64_t(0) & ~(uint64_t(1) << 5) & ~(uint64_t(1) << 31);
    const std::vector<uint8_t> record = fixtures::ShotCallbackRecord(spec, present);
    ShotTypeData type;
    // Set before Build and different from the definition's 40 and 3, so the checks can tell a
    // skipped field from one that was copied or cleared.
    type.Life = 7;
    type.ProcessId = 9;
    type.Build(record.data(), nullptr);
    EXPECT_EQ(type.Life, 7);
    EXPECT_EQ(type.ProcessId, 9);
    EXPECT_EQ(type.Speed, 90);
    EXPECT_EQ(type.DefinitionChecksum, fixtures::ShotRecordSum(record)) << "the sum covers all 375 bytes";
}

// Build stores the kinds as they come; the getters do the limiting. Code that picks behaviour by
// kind has to go through the getters, because the raw field can hold a number past the end of a
// table.
TEST(ShotTypeBuild, OutOfRangeKindsActAsZero)
{
    fixtures::ShotDefinitionSpec spec;
    spec.typeId = 6;
    spec.processId = 200;
    spec.hitKind = 9;
    spec.areaKind = 12;
    const std::vector<uint8_t> record = fixtures::ShotCallbackRecord(spec);
    ShotTypeData type;
    type.Build(record.data(), nullptr);
    EXPECT_EQ(type.ProcessId, 200) << "the stored value is kept";
    EXPECT_EQ(type.GetProcessId(), 0);
    EXPECT_EQ(type.GetHitKind(), 0);
    EXPECT_EQ(type.GetAreaKind(), 0);
    // The edges are the highest accepted values: 4 for the hit kind, 8 for the area kind, 39 for
    // the process id. With 8 stored in all three, the hit kind reads as 0 while the other two
    // still read as 8.
    for (uint8_t edge : {uint8_t(4), uint8_t(8), uint8_t(39)}) {
        type.HitKind = type.AreaKind = type.ProcessId = edge;
        EXPECT_EQ(type.GetHitKind(), edge <= 4 ? edge : 0);
        EXPECT_EQ(type.GetAreaKind(), edge <= 8 ? edge : 0);
        EXPECT_EQ(type.GetProcessId(), edge);
    }
}

// --- The process table ---

TEST(ShotProcessTable, FortyRecordsWithIdsOneTo39AndAClosingZero)
{
    // A record's index is its id minus one, and GetHandler relies on the same numbering. Every id
    // from 1 to 39 needs a handler, even one that does nothing, such as id 21 at index 20.
    const ShotProcessRecord* table = ShotProcess::GetTable();
    for (int32_t i = 0; i < 39; ++i) {
        EXPECT_EQ(table[i].Id, i + 1);
        EXPECT_NE(table[i].Handler, nullptr) << "process " << i + 1;
        EXPECT_EQ(ShotProcess::GetHandler(uint8_t(i + 1)), table[i].Handler);
    }
    EXPECT_EQ(table[39].Id, 0);
    EXPECT_EQ(table[39].Handler, nullptr);
    // Id 0 and ids beyond the table give null, so a caller must check the handler before calling
    // it.
    EXPECT_EQ(ShotProcess::GetHandler(0), nullptr);
    EXPECT_EQ(ShotProcess::GetHandler(40), nullptr);
    EXPECT_EQ(ShotProcess::GetHandler(200), nullptr);
    EXPECT_EQ(table[20].Handler, &ShotProcess::DoNothing);
}

// --- Creation ---

TEST_F(Shots, CreationNeedsTheTypeAndCountsTheShot)
{
    // Starts as null so the failed call can be seen to leave the pointer alone, as well as
    // answering 0 and adding nothing to the count.
    CShot* shot = nullptr;
    EXPECT_EQ(things().CreateShot(99, hero, At(3, 3), 0, &shot, 0), 0);
    EXPECT_EQ(shot, nullptr);
    EXPECT_EQ(things().GetCount(kThingShot), 0);
    shot = Shot(kShotMissile, hero, At(3, 3, 500), 300);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(things().GetCount(kThingShot), 1);
    EXPECT_EQ(shot->Type, kThingShot);
    EXPECT_EQ(shot->Health, 20);
    EXPECT_EQ(shot->Data1, 10);
    EXPECT_EQ(shot->Angle, 300);
    EXPECT_EQ(shot->Speed, 1024);
    EXPECT_EQ(shot->GetWidth(), 200);
    // A new shot has no earlier position, so LastPosition starts equal to Position and not at
    // zero.
    EXPECT_EQ(shot->LastPosition, shot->Position);
    // Creation registers the shot in three places: the manager's count, the list of its tile and
    // its owner's count. DestroyThing has to undo all three, which the end of this test checks.
    EXPECT_EQ(TileList(3, 3), std::vector<uint16_t>{shot->TagId});
    EXPECT_EQ(player(hero)->TotalNumberOfOwnedThings[kThingShot], 1);
    EXPECT_EQ(shot->IsFlying(), 1);
    EXPECT_EQ(shot->IgnoresWallHits(), 0);
    things().DestroyThing(shot);
    EXPECT_EQ(things().GetCount(kThingShot), 0);
    EXPECT_TRUE(TileList(3, 3).empty());
    EXPECT_EQ(player(hero)->TotalNumberOfOwnedThings[kThingShot], 0);
}

// --- Launch ---

TEST_F(Shots, LaunchVelocitiesFollowYawPitchAndTheLob)
{
    struct Case {
        const char* name;
        uint8_t type;
        CFixedVector target;   // relative to the shot at (5.5, 5.5, 0)
        int32_t yaw;
        CFixedVector velocity;
    };
    // Velocities carry 16 units for each position unit moved in a turn, so the type's speed of
    // 1024 becomes 16384.
    const int32_t speed = 1024 * 16;
    // One tile along and one tile up is a pitch of 45 degrees, or 256 steps, where sine and cosine
    // are equal. The cosine is a 16.16 fraction, so the climb is about 16384 * 0.707 = 11585. The
    // horizontal part is not shortened by the pitch and stays at the full 16384.
    const int32_t up = int32_t((int64_t(speed) * CosineOf(256)) >> 16);
    const Case cases[] = {
        {"east", kShotMissile, {4096, 0, 0}, 512, {speed, 0, 0}},
        {"north", kShotMissile, {0, -4096, 0}, 0, {0, -speed, 0}},
        {"south", kShotMissile, {0, 4096, 0}, 1024, {0, speed, 0}},
        {"west", kShotMissile, {-4096, 0, 0}, 1536, {-speed, 0, 0}},
        {"east and one tile up", kShotMissile, {4096, 0, 4096}, 512, {speed, 0, up}},
        {"lobbed east", kLobbed, {4096, 0, 0}, 512, {speed, 0, 1024}},
    };
    for (const Case& c : cases) {
        CShot* shot = Shot(c.type, hero, At(5, 5));
        ASSERT_NE(shot, nullptr);
        const CFixedVector from = shot->Position;
        // The target is built from the position the shot really has, so only the offset in the
        // table decides the direction.
        shot->LaunchTowards(CFixedVector{from.x + c.target.x, from.y + c.target.y, from.z + c.target.z});
        EXPECT_EQ(shot->Angle, c.yaw) << c.name;
        EXPECT_EQ(shot->LastAngle, c.yaw) << c.name;
        EXPECT_EQ(shot->ForceVelocity, c.velocity) << c.name;
        things().DestroyThing(shot);
    }
}

// --- The turn ---

TEST_F(Shots, AFlyingShotMovesByItsVelocityAndKeepsItsHeight)
{
    CShot* shot = Shot(kShotMissile, hero, At(2, 5, 1000));
    // 4096 * 16 moves the shot 4096 units, exactly one tile, in a turn. With no vertical velocity
    // it stays at 1000: this type is not pulled down.
    shot->ForceVelocity = CFixedVector{4096 * 16, 0, 0};
    const CFixedVector start = shot->Position;
    EXPECT_EQ(shot->Process(), 1);
    EXPECT_EQ(shot->Position, (CFixedVector{start.x + 4096, start.y, 1000}));
    EXPECT_EQ(shot->Age, 1);
    EXPECT_EQ(shot->ProcessedAtStart, 1);
    EXPECT_EQ(shot->Health, 20) << "no life limit without flag bit 2";
    EXPECT_EQ(shot->LastPosition, start);
}

// A range of 0 means no limit, and the shot dies only when the distance exceeds the range: 4096
// passes and 4097 does not. The diagonal case is sqrt(3000² + 3000²), about 4242, so it is beyond
// 4096 although neither axis is. A height difference of 8000 does not count.
TEST_F(Shots, TheRangeTestUsesTheHorizontalDistanceOnly)
{
    struct Case {
        int32_t maxRange;
        CFixedVector offset;   // of the shot from its start
        bool killed;
    };
    const Case cases[] = {
        {0, {40000, 0, 0}, false},
        {4096, {4096, 0, 0}, false},
        {4096, {4097, 0, 0}, true},
        {4096, {3000, 3000, 0}, true},
        {4096, {0, 0, 8000}, false},
    };
    for (const Case& c : cases) {
        CShot* shot = Shot(kShotMissile, hero, At(8, 8, 100));
        // The shot needs some velocity, since a missile that does not move is killed for that
        // reason instead. 256 moves it 16 units. The case at exactly 4096 would stand at 4112
        // after the step and still lives, so the range is measured before the move.
        shot->ForceVelocity = CFixedVector{256, 0, 0};
        shot->MaxRange = c.maxRange;
        // The start is shifted back by the offset, which leaves every shot on the same tile, well
        // inside the map.
        shot->StartPosition = CFixedVector{shot->Position.x - c.offset.x, shot->Position.y - c.offset.y,
                                           shot->Position.z - c.offset.z};
        EXPECT_EQ(shot->Process(), 1) << "a shot killed by range still finishes its turn";
        EXPECT_EQ(shot->Health <= 0, c.killed) << c.maxRange << " " << c.offset.x << "," << c.offset.y;
        things().DestroyThing(shot);
    }
}

TEST_F(Shots, ALimitedLifeRunsOutAndTheManagerDestroysTheShot)
{
    fixtures::ShotDefinitionSpec spec = Missile(9);
    spec.life = 3;
    // Replacing the missile's flags matters here: this shot has no velocity, and the missile's
    // flags would kill it on the first turn instead of letting its life of 3 run down.
    spec.flags = kShotLimitedLife;
    AddShotType(spec);
    Shot(9, hero, At(4, 4));
    for (int32_t turn = 0; turn < 2; ++turn)
        things().ProcessTurn();
    EXPECT_EQ(things().GetCount(kThingShot), 1);
    // The third turn uses up the life, and the same ProcessTurn call already takes the shot out of
    // the list.
    things().ProcessTurn();
    EXPECT_EQ(things().GetCount(kThingShot), 0);
}

TEST_F(Shots, AShotThatDoesNotMoveOnWithFlagBitZeroIsKilled)
{
    // No velocity is set. Process hands on the step's answer of 0 and brings the health to 0, but
    // the shot stays in the list until someone destroys it.
    CShot* shot = Shot(kShotMissile, hero, At(5, 5));
    // Nothing to move: the step answers 0.
    EXPECT_EQ(shot->Process(), 0);
    EXPECT_EQ(shot->Health, 0);
}

// Each rebound is two thirds of the one before, rounded down: 900 gives 600, 400, then 266 from
// 266.67. From 1 the result is 0, and LastBounceSpeed then becomes -1 to mark that the bouncing is
// over. Further landings keep 0 and -1.
TEST_F(Shots, ABounceOnTheFloorTakesTwoThirdsEachTimeDownToMinusOne)
{
    CShot* shot = Shot(kBouncer, hero, At(5, 5, 2000));
    EXPECT_EQ(shot->IgnoresWallHits(), 1);
    EXPECT_EQ(shot->IsFlying(), 0);
    shot->ForceVelocity.z = -900;
    const int32_t expected[] = {600, 400, 266, 177, 118, 78, 52, 34, 22, 14, 9, 6, 4, 2, 1, 0, 0};
    const int32_t bounce[] = {600, 400, 266, 177, 118, 78, 52, 34, 22, 14, 9, 6, 4, 2, 1, -1, -1};
    for (size_t i = 0; i < std::size(expected); ++i) {
        // Moving below the floor is what triggers the bounce, and the height is clamped to 0. The
        // velocity is not turned downwards again between rounds, so the sequence must not depend
        // on its sign.
        shot->MoveTo(CFixedVector{shot->Position.x, shot->Position.y, -5});
        EXPECT_EQ(shot->Position.z, 0);
        EXPECT_EQ(shot->ForceVelocity.z, expected[i]) << "bounce " << i;
        EXPECT_EQ(shot->LastBounceSpeed, bounce[i]) << "bounce " << i;
    }
}

TEST_F(Shots, AnyOtherMovingThingLandsWithoutBouncing)
{
    CShot* shot = Shot(kLobbed, hero, At(5, 5, 2000));
    shot->ForceVelocity.z = -900;
    shot->MoveTo(CFixedVector{shot->Position.x, shot->Position.y, -5});
    EXPECT_EQ(shot->ForceVelocity.z, 0);
    // 0 means the shot never bounced, which differs from the -1 of a bouncer that has come to
    // rest.
    EXPECT_EQ(shot->LastBounceSpeed, 0);
}

// --- The record ---

TEST_F(Shots, TheRecordIs187BytesWithTheShotFieldsAtTheirOffsets)
{
    CShot* shot = Shot(kShotMissile, hero, At(3, 4, 700), 100);
    shot->Age = 0x01020304;
    shot->TargetPosition = CFixedVector{0x11, 0x12, 0x13};
    shot->Data1 = -2;
    shot->Data2 = 0x7F000001;
    shot->CastByThingId = 0x0A0B;
    shot->TargetThing = 0x0C0D;
    shot->ProcessedAtStart = 1;
    shot->ForceCollision = 2;
    shot->CastByPosessed = 3;
    shot->MaxRange = 40000;
    shot->StartPosition = CFixedVector{0x21, 0x22, 0x23};
    shot->SniperMode = 4;
    shot->SightOfEvilProcessed = 5;
    shot->CastBy = 0x0E0F;
    shot->LastBounceSpeed = -1;
    MemoryFile file;
    ASSERT_EQ(shot->Save(&file), 1);
    const std::vector<uint8_t>& bytes = file.Bytes();
    ASSERT_EQ(bytes.size(), 187u);
    ByteReader header(bytes.data(), 5);
    EXPECT_EQ(header.U8(), kShotMissile);
    EXPECT_EQ(header.U16(), shot->TagId);
    EXPECT_EQ(header.U16(), hero);
    // 117 + 70 = 187. The flag-like fields take four bytes each, while the thing ids take two.
    ByteReader own(bytes.data() + 117, 70);
    EXPECT_EQ(own.I32(), 0x01020304);                  // 0 Age
    EXPECT_EQ(own.I32(), 0x11);                        // 4 TargetPosition
    EXPECT_EQ(own.I32(), 0x12);
    EXPECT_EQ(own.I32(), 0x13);
    EXPECT_EQ(own.I32(), -2);                          // 16 Data1
    EXPECT_EQ(own.I32(), 0x7F000001);                  // 20 Data2
    EXPECT_EQ(own.U16(), 0x0A0B);                      // 24 CastByThingId
    EXPECT_EQ(own.U16(), 0x0C0D);                      // 26 TargetThing
    EXPECT_EQ(own.I32(), 1);                           // 28 ProcessedAtStart
    EXPECT_EQ(own.I32(), 2);                           // 32 ForceCollision
    EXPECT_EQ(own.I32(), 3);                           // 36 CastByPosessed
    EXPECT_EQ(own.I32(), 40000);                       // 40 MaxRange
    EXPECT_EQ(own.I32(), 0x21);                        // 44 StartPosition
    EXPECT_EQ(own.I32(), 0x22);
    EXPECT_EQ(own.I32(), 0x23);
    EXPECT_EQ(own.I32(), 4);                           // 56 SniperMode
    EXPECT_EQ(own.I32(), 5);                           // 60 SightOfEvilProcessed
    EXPECT_EQ(own.U16(), 0x0E0F);                      // 64 CastBy
    EXPECT_EQ(own.I32(), -1);                          // 66 LastBounceSpeed
    EXPECT_EQ(bytes[5], uint8_t(shot->Position.x)) << "the position block follows the header";
}

// Compares bytes and not fields, so anything that is saved but not restored, or restored in
// another order, makes the second block differ. The two shots differ in type, owner and state to
// cover both a flying and a bouncing one.
TEST_F(Shots, SaveLoadSaveGivesTheSameBlock)
{
    CShot* first = Shot(kShotMissile, hero, At(3, 4, 700), 100);
    first->LaunchTowards(CFixedVector{Centre(9), Centre(9), 0});
    first->Data1 = 77;
    first->TargetThing = 5;
    CShot* second = Shot(kBouncer, enemy, At(6, 2, 300), 1500);
    second->LastBounceSpeed = 266;
    // Puts the first shot in mid-flight before saving. Both survive the turn: the first is moving,
    // and the second's type does not die from standing still.
    things().ProcessTurn();
    MemoryFile saved;
    ASSERT_EQ(things().Save(&saved), 1);
    ASSERT_EQ(things().RemoveAll(), 1);
    EXPECT_EQ(things().GetCount(kThingShot), 0);
    // The order counts from here on: empty the world, load with the reading-saved-game bit set,
    // clear the bit, and only then restore the links between things.
    ResetTagHint();
    MemoryFile in(saved.Bytes());
    world->Status |= kWorldReadingSavedGame;
    ASSERT_EQ(things().Load(&in), 1);
    world->Status &= uint8_t(~kWorldReadingSavedGame);
    ASSERT_EQ(things().RestoreLinks(), 1);
    ClearForcedTagId();
    EXPECT_EQ(things().GetCount(kThingShot), 2);
    MemoryFile again;
    ASSERT_EQ(things().Save(&again), 1);
    EXPECT_EQ(again.Bytes(), saved.Bytes());
}

TEST_F(Shots, ABlockWithAShotOfAnUnknownTypeOrAShortRecordIsRefused)
{
    CShot* shot = Shot(kShotMissile, hero, At(3, 4));
    (void)shot;
    MemoryFile saved;
    ASSERT_EQ(things().Save(&saved), 1);
    std::vector<uint8_t> bytes = saved.Bytes();
    // Shot section: creatures, doors, traps and objects sections are empty
    // (8 bytes each), then the shot header and the record.
    const size_t record = 4 * 8 + 8;
    // Guards the offset worked out above, 4 * 8 + 8 = 40. If a section is added before the shots,
    // this fails first, and not the refusals below for the wrong reason.
    ASSERT_EQ(bytes[record], kShotMissile);
    std::vector<uint8_t> unknown = bytes;
    unknown[record] = 99;
    // Keeps 100 of the record's 187 bytes, so the data ends inside the shot's record.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(record) + 100);
    for (const std::vector<uint8_t>* block : {&unknown, &cut}) {
        // Each damaged block is read into an emptied world, so the first refused load cannot
        // influence the second.
        ASSERT_EQ(things().RemoveAll(), 1);
        ResetTagHint();
        MemoryFile in(*block);
        world->Status |= kWorldReadingSavedGame;
        EXPECT_EQ(things().Load(&in), 0);
        // Cleared after a refused load too, because the bit would otherwise still be set for the
        // next round's RemoveAll.
        world->Status &= uint8_t(~kWorldReadingSavedGame);
        ClearForcedTagId();
    }
}

// --- Walls and doors ---

namespace {

// A solid terrain (id 9) for tiles the test makes walls, and a door made by
// hand (doors cannot be created before their issue) in the wall's tile.
class ShotWalls : public Shots {
protected:
    void SetUp() override
    {
        Shots::SetUp();
        // Sixteen records give indexes 0 to 15, which makes room for id 9.
        ASSERT_EQ(world->TerrainTypes.Allocate(16), 1);
        TerrainDefinition& rock = world->TerrainTypes.Records[9];
        rock.Id = 9;
        rock.Flags = kTerrainSolid;
        // This entry points into the world's own records, so TearDown must reset it before the
        // base class takes the world down.
        TerrainTypeTable[9] = &rock;
        world->Map.GetMapElement(7, 5)->TerrainType = 9;
        // The manager did not create this door and does not own it; the fixture holds it and links
        // it into the tile's list by hand. Its health starts at 0, so the tests read damage as a
        // negative number.
        m_door = std::make_unique<CDoor>();
        m_door->Type = kThingDoor;
        m_door->Position = At(7, 5);
        InsertTagListHead<CThing>(world->Map.GetMapElement(7, 5)->MapWhoHead, m_door.get(), &CThing::MapWhoNode);
    }
    void TearDown() override
    {
        // Unlink first, then free the door, then let the base class clean up; in another order the
        // tile's list would lead to a freed door.
        RemoveFromTagList<CThing>(world->Map.GetMapElement(7, 5)->MapWhoHead, m_door.get(), &CThing::MapWhoNode);
        m_door.reset();
        TerrainTypeTable[9] = nullptr;
        Shots::TearDown();
    }
    std::unique_ptr<CDoor> m_door;
};

} // namespace

TEST_F(ShotWalls, AShotThatReactsToWallsHitsTheDoorsOfTheTileThatStopsItAndStops)
{
    CShot* shot = Shot(kShotMissile, hero, At(6, 5, 500));
    // One full tile east, from the centre of tile 6 into the rock of tile 7.
    shot->ForceVelocity = CFixedVector{4096 * 16, 0, 0};
    EXPECT_EQ(shot->Move(), 0);
    EXPECT_EQ(m_door->Health, -10) << "the door takes the shot's direct damage";
    EXPECT_EQ(shot->ForceVelocity.x, 0);
    EXPECT_LT(shot->Position.x, 7 * kTile);
}

TEST_F(ShotWalls, ABouncingShotTurnsBackAndLeavesTheDoorAlone)
{
    CShot* shot = Shot(kBouncer, hero, At(6, 5, 500));
    shot->ForceVelocity = CFixedVector{4096 * 16, 0, 0};
    EXPECT_EQ(shot->Move(), 1);
    // The wall reverses the velocity and halves it: 65536 becomes -32768. Move answers 1, so
    // unlike a stopped missile this shot counts as having moved.
    EXPECT_EQ(shot->ForceVelocity.x, -4096 * 8);
    EXPECT_EQ(m_door->Health, 0);
}

TEST_F(ShotWalls, AShotsOwnDoorTakesNoDamage)
{
    // Owner and shooter are now the same player. The wall still stops the shot; only the damage is
    // left out.
    m_door->PlayerId = hero;
    CShot* shot = Shot(kShotMissile, hero, At(6, 5, 500));
    shot->ForceVelocity = CFixedVector{4096 * 16, 0, 0};
    EXPECT_EQ(shot->Move(), 0);
    EXPECT_EQ(m_door->Health, 0);
}

// A shot can leave another one behind in two ways: when its step is blocked or when its life runs
// out. Each case fills only the matching definition field and sets the other to 0, so using the
// wrong field creates no sub-shot.
TEST_F(Shots, SubShotsTakeOverTheParentsTargetAndData)
{
    struct Case {
        const char* name;
        bool blocked;   // the end of a blocked step, else the end of the life
    };
    for (const Case& c : {Case{"blocked", true}, Case{"life", false}}) {
        fixtures::ShotDefinitionSpec parent = Missile(uint8_t(c.blocked ? 70 : 71));
        parent.flags = c.blocked ? kShotKilledWhenBlocked : kShotLimitedLife;
        parent.life = 1;
        parent.blockedShot = c.blocked ? kLobbed : 0;
        parent.endShot = c.blocked ? 0 : kLobbed;
        AddShotType(parent);
        CShot* shot = Shot(parent.typeId, hero, At(7, 7), 900);
        if (!c.blocked)
            shot->ForceVelocity = CFixedVector{160, 0, 0};
        // These differ from the defaults the sub-shot's own type would give, such as Data1 10, so
        // a match below proves that the values came from the parent.
        shot->Data1 = 31;
        shot->Data2 = 32;
        shot->CastByThingId = 33;
        shot->TargetThing = 34;
        shot->CastByPosessed = 1;
        shot->TargetPosition = CFixedVector{1, 2, 3};
        // The blocked case has no velocity, so its step fails and Process answers 0. The other
        // moves, finishes its turn with 1 and dies because its life is 1.
        EXPECT_EQ(shot->Process(), c.blocked ? 0 : 1) << c.name;
        EXPECT_EQ(shot->Health, 0) << c.name;
        // The newest shot is at the head of the list. The parent is still behind it with health 0,
        // since Process alone does not remove a dead shot.
        CShot* sub = static_cast<CShot*>(CShot::LiveThing(things().GetListHead(kThingShot)));
        ASSERT_NE(sub, nullptr);
        ASSERT_NE(sub, shot) << c.name;
        EXPECT_EQ(sub->TypeId, kLobbed);
        EXPECT_EQ(sub->Position, shot->Position);
        EXPECT_EQ(sub->Angle, 900);
        EXPECT_EQ(sub->Data1, 31);
        EXPECT_EQ(sub->Data2, 32);
        EXPECT_EQ(sub->CastByThingId, 33);
        EXPECT_EQ(sub->TargetThing, 34);
        EXPECT_EQ(sub->CastByPosessed, 1);
        EXPECT_EQ(sub->TargetPosition, (CFixedVector{1, 2, 3}));
        // Both go, so the next case starts with an empty shot list and its head is again the new
        // sub-shot.
        things().DestroyThing(sub);
        things().DestroyThing(shot);
    }
}

TEST_F(Shots, TheDumpWritesTheShotFieldsAfterTheMovingPart)
{
    CShot* shot = Shot(kShotMissile, hero, At(3, 4), 100);
    shot->Data1 = 12;
    shot->CastBy = 9;
    const std::string text = Logged([&] { shot->Dump(); });
    // The trailing newline pins the whole value: without it, "TypeId 1" would also match 10. The
    // first two entries check only that the label is there.
    const char* lines[] = {"    AirFriction ",      "    Moving ",          "    TypeId 1\n",
                           "    Age 0\n",            "    TargetPosition (0, 0, 0)\n", "    Data1 12\n",
                           "    Data2 0\n",          "    CastByThingId 0\n", "    TargetThing 0\n",
                           "    ProcessedAtStart 0\n", "    ForceCollision 0\n", "    CastByPosessed 0\n",
                           "    MaxRange 0\n",       "    StartPosition (0, 0, 0)\n", "    SniperMode 0\n",
                           "    SightOfEvilProcessed 0\n", "    CastBy 9\n"};
    size_t at = 0;
    for (const char* line : lines) {
        // Each search starts where the last one matched, so the test checks the order of the lines
        // as well as their presence.
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found;
    }
}
