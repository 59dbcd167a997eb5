// The thing block of saved games: its golden bytes, the round trip and
// the refusals of bad blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fixtures/CreatureBlockWriter.h"
#include "fixtures/PilotWriter.h"
#include "fixtures/ThingBlockWriter.h"
#include "game/things/ActionPoint.h"
#include "game/things/ThingTestSupport.h"

using namespace thingtest;
using fixtures::MemoryFile;

namespace {

// Writes and reads thing blocks in memory, on top of the thing world. The tests compare the bytes
// with those of the fixture writers, which build the same layout separately.
class ThingBlock : public ThingWorld {
protected:
    std::vector<uint8_t> Save()
    {
        MemoryFile file;
        EXPECT_EQ(things().Save(&file), 1);
        return file.Bytes();
    }
    // Empties the manager as the saved-game reader does and loads a block.
    int32_t Load(const std::vector<uint8_t>& bytes)
    {
        // The block brings things with their own tags, so the present holders have to go first, or
        // the records would find their tags taken.
        EXPECT_EQ(things().RemoveAll(), 1);
        ResetTagHint();
        MemoryFile file(bytes);
        // The status bit is up only while the records are read and is cleared whether or not the
        // load succeeds.
        world->Status |= kWorldReadingSavedGame;
        const int32_t result = things().Load(&file);
        world->Status &= uint8_t(~kWorldReadingSavedGame);
        // Links are restored after the whole block is in, since a record can name a thing that
        // comes later. A refused block has nothing to link.
        if (result) {
            EXPECT_EQ(things().RestoreLinks(), 1);
        }
        // Runs after a failure too, so that a forced tag armed for a refused record cannot go to
        // the next thing made.
        ClearForcedTagId();
        return result;
    }
    // Describes a valid soldier record; a test then changes the one field it is about. The health
    // of 77 differs from a new creature's 100, so a value that was really read from the block can
    // be told from a default.
    fixtures::CreatureRecordFields CreatureFields(uint16_t tag, uint16_t player, int32_t tileX, int32_t tileY)
    {
        fixtures::CreatureRecordFields f;
        f.typeId = kSoldier;
        f.tag = tag;
        f.player = player;
        f.position = {Centre(tileX), Centre(tileY), 0, 0};
        f.health = 77;
        return f;
    }
};

// With 448 creatures in the pool this is 455, the tag the first creature made in a fresh world
// receives.
constexpr uint16_t kLastPoolTag = 7 + kCreaturePoolSize;

} // namespace

// Each section has an 8-byte header, a 4-byte id and then a 4-byte count, and is written even when
// it holds nothing: 8 * 8 = 64 bytes.
TEST_F(ThingBlock, TheEmptyBlockIsEightEmptySectionsIn64Bytes)
{
    const std::vector<uint8_t> bytes = Save();
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(bytes, fixtures::ThingBlockBytes({}, {}, {}));
    // The ids are spelled out here as well, so the section order is checked without relying on the
    // fixture writer. The low byte comes first: 262 is stored as 6, 1.
    const int32_t ids[8] = {200, 196, 195, 194, 262, 202, 197, 203};
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(bytes[size_t(i) * 8], uint8_t(ids[i]));
        EXPECT_EQ(bytes[size_t(i) * 8 + 1], uint8_t(ids[i] >> 8));
    }
}

// Gives the fields different values, some of them negative, so that two swapped fields or a lost
// sign change the bytes. The expected record is then put together from its parts: the common
// fields, the state block, the own block and the pilot.
TEST_F(ThingBlock, ACreatureRecordIs1098BytesInTheTablesOrder)
{
    CCreature* creature = Creature(enemy, Centre(3), Centre(4), 200);
    creature->Health = 61;
    creature->Angle = 300;
    creature->ModifyingPlayerId = local;
    creature->ShowHealthUntil = 9;
    creature->DamagedUntil = 9;
    creature->RenderInfo.CurrentFrame = 1234;
    creature->LastPosition = CFixedVector{1, 2, 3};
    creature->LastAngle = 299;
    creature->ForceVelocity = CFixedVector{-4, 5, -6};
    creature->TransitiveVelocity = CFixedVector{7, -8, 9};
    creature->Speed = 55;
    creature->AirFriction = 66;
    creature->Moving = 1;
    MemoryFile file;
    // Saves the creature alone, so no section header precedes the record.
    ASSERT_EQ(creature->Save(&file), 1);
    fixtures::CreatureRecordFields f = CreatureFields(creature->TagId, enemy, 3, 4);
    f.position.z = 200;
    f.health = 61;
    f.angle = 300;
    f.modifyingPlayer = local;
    f.showHealthUntil = 9;
    f.damagedUntil = 9;
    f.render.currentFrame = 1234;
    f.lastPosition[0] = 1;
    f.lastPosition[1] = 2;
    f.lastPosition[2] = 3;
    f.lastAngle = 299;
    f.forceVelocity[0] = -4;
    f.forceVelocity[1] = 5;
    f.forceVelocity[2] = -6;
    f.transitiveVelocity[0] = 7;
    f.transitiveVelocity[1] = -8;
    f.transitiveVelocity[2] = 9;
    f.speed = 55;
    f.airFriction = 66;
    f.moving = 1;
    // The state and own blocks as a new creature's: state 1 entered now,
    // the periodic checks spread by the tag's low bits, the drawn name and
    // blood colour.
    const int32_t turn = int32_t(world->GetGameTurn());
    // Drops the turn to a multiple of 8 and adds the tag's low three bits. On turn 20, tag 455
    // gives 16 + 7 = 23, so creatures made on the same turn do not all run their checks together.
    const int32_t spread = (turn & ~7) + (creature->TagId & 7);
    fixtures::CreatureBlockFields state;
    state.Set("StartedAt", turn).Set("UnhappyAt", 0).Set("AngerState", 1);
    for (const char* name : {"LastAteTime", "LastAttemptedHunger", "LastSleptTime", "LastAttemptedSleep",
                             "PayCheckedTime"})
        state.Set(name, spread);
    state.Set("Data.LastGameTickInterrupted", turn);
    f.state = fixtures::CreatureStateBlockBytes(state);
    fixtures::CreatureBlockFields own;
    // The name and blood group are read from the creature because they are drawn when it is made.
    // Flags1 carries the last decimal digit of the tag from bit 22 up, 5 for tag 455. The reaction
    // time is the turn less 20, held at 0 in the first 20 turns.
    own.Set("WorkModifier", 3276)
        .Set("Flags1", (int64_t(creature->TagId % 10) << 22) | (1 << 28))
        .Set("Flags2", 1 << 11)
        .Set("CreatedAtMapX", 3)
        .Set("CreatedAtMapY", 4)
        .Set("GoodAttackPlayerId", enemy)
        .Set("RebelDelay", turn)
        .Set("DurationUntilAttemptingAnotherTrapDisarm", turn)
        .Set("Flags", 9)
        .Set("LastReactionTime", turn > 20 ? turn - 20 : 0)
        .Set("Scale", 4096)
        .Set("LastHelloTime", turn)
        .Set("NameIndex", creature->NameIndex)
        .Set("BloodGroupIndex", creature->BloodGroupIndex)
        .Set("GameTickInitialised", turn);
    f.own = fixtures::CreatureOwnBlockBytes(own);
    // A new pilot standing at the creature (16.16 tiles).
    fixtures::PilotRecordFields pilot;
    // Things use 4096 units to a tile and the pilot 65536, hence the factor 16: the centre of tile
    // 3 is 14336, which becomes 229376, or 3.5 tiles.
    pilot.pos[0] = Centre(3) * 16;
    pilot.pos[1] = Centre(4) * 16;
    // Its limits: the type's walking speed and half its width, x 16.
    pilot.maxSpeed = creature->TypeData->MovementSpeeds[0] * 16;
    // The half is taken before scaling, in whole numbers: a width of 600 gives 300 * 16 = 4800.
    pilot.radius = uint16_t(creature->TypeData->Width / 2 * 16);
    f.pilot = fixtures::PilotRecordBytes(pilot);
    // Checks the size first, so a missing or extra field shows up as a plain number before the
    // long byte comparison.
    ASSERT_EQ(file.Bytes().size(), 1098u);
    EXPECT_EQ(file.Bytes(), fixtures::CreatureRecordBytes(f));
}

// Saves one generator and one action point on their own and compares them with records of 39 and
// 34 bytes, neither of which has a field for a player.
TEST_F(ThingBlock, EffectGeneratorAndActionPointRecordsCarryNoOwner)
{
    CEffectGenerator* generator = Generator(9, 2, 3, 4, 5);
    generator->EffectIds[1] = 300;
    generator->Frequency = 7;
    generator->Flags = 8;
    // Goes into the record field that the fixture writer calls nextEffectTurn.
    generator->TickLastEffectGenerated = 11;
    MemoryFile file;
    ASSERT_EQ(generator->Save(&file), 1);
    fixtures::EffectGeneratorRecordFields g;
    g.id = 9;
    g.width = 4;
    g.height = 5;
    g.tag = generator->TagId;
    // A generator stands at the corner of its tile, not at the centre as the creatures here do.
    g.position = {2 * kTile, 3 * kTile, 0, 0};
    g.nextEffectTurn = 11;
    g.effectIds[1] = 300;
    g.frequency = 7;
    g.flags = 8;
    // Not set on the generator above: a new one is already active.
    g.active = 1;
    ASSERT_EQ(file.Bytes().size(), 39u);
    EXPECT_EQ(file.Bytes(), fixtures::EffectGeneratorRecordBytes(g));

    CActionPoint* point = nullptr;
    ASSERT_EQ(things().CreateActionPoint(4, 1, 2, 3, 5, &point), 1);
    point->WaitTimer = 40;
    point->NextWaypointId = 6;
    point->TriggerRoot = -3;
    MemoryFile pointFile;
    ASSERT_EQ(point->Save(&pointFile), 1);
    fixtures::ActionPointRecordFields a;
    a.id = 4;
    a.x1 = 1;
    a.y1 = 2;
    a.x2 = 3;
    a.y2 = 5;
    a.tag = point->TagId;
    a.waitTimer = 40;
    a.nextWaypointId = 6;
    a.triggerRoot = -3;
    ASSERT_EQ(pointFile.Bytes().size(), 34u);
    EXPECT_EQ(pointFile.Bytes(), fixtures::ActionPointRecordBytes(a));
}

// Saves a mixed world, loads it back and saves again. Equal bytes show that the fields survived;
// the list heads, tile order, counts and checksums show that what is rebuilt around the records
// matches too.
TEST_F(ThingBlock, SaveLoadSaveIsIdenticalAndRebuildsTheLists)
{
    CCreature* a = Creature(local, Centre(1), Centre(1));
    CCreature* b = Creature(enemy, Centre(2), Centre(5), 300, kFlyer);
    // Shares tile (1, 1) with a, so the tile list has an order that the load could get wrong.
    CCreature* c = Creature(local, Centre(1), Centre(1));
    b->Health = 12;
    b->RenderInfo.FrameChange = 512;
    c->ForceVelocity = CFixedVector{100, 200, 0};
    Generator(1, 3, 3);
    CEffectGenerator* second = Generator(2, 6, 7, 1, 1);
    second->EffectIds[0] = 5;
    second->Frequency = 3;
    CActionPoint* point = nullptr;
    ASSERT_EQ(things().CreateActionPoint(7, 4, 4, 6, 6, &point), 1);
    point->Flags = 0x20;

    // Everything to compare is read before the load, because the load empties the manager first.
    const std::vector<uint8_t> first = Save();
    const uint32_t checksum = things().GetChecksum();
    const uint32_t mapChecksum = world->Map.GetChecksum();
    const std::vector<uint16_t> tile = TileList(1, 1);
    const uint16_t heads[3] = {things().GetListHead(kThingCreature), things().GetListHead(kThingActionPoint),
                               things().GetListHead(kThingEffectGenerator)};
    // An equal number of free tags afterwards means that the reload neither lost a tag nor kept
    // one twice.
    const int32_t freeTags = ThingTagFreeCount;

    ASSERT_EQ(Load(first), 1);
    EXPECT_EQ(Save(), first);
    EXPECT_EQ(things().GetChecksum(), checksum);
    EXPECT_EQ(world->Map.GetChecksum(), mapChecksum);
    EXPECT_EQ(TileList(1, 1), tile);
    EXPECT_EQ(things().GetListHead(kThingCreature), heads[0]);
    EXPECT_EQ(things().GetListHead(kThingActionPoint), heads[1]);
    EXPECT_EQ(things().GetListHead(kThingEffectGenerator), heads[2]);
    EXPECT_EQ(ThingTagFreeCount, freeTags);
    EXPECT_EQ(things().GetCount(kThingCreature), 3);
    // b may still be used: pool creatures stay in place, and the record's tag brings it back into
    // the same one.
    EXPECT_EQ(b->Health, 12);
    EXPECT_EQ(b->Position.z, 300);
    EXPECT_EQ(b->PlayerId, enemy);
    EXPECT_EQ(player(enemy)->ThingsOwnedList[kThingCreature], b->TagId);
    EXPECT_EQ(player(local)->CreatureInfo[kSoldier].Count, 2);
    EXPECT_EQ(a->Type, kThingCreature);
    EXPECT_EQ(ThingTagForcedFlag, 0) << "no forced id is left pending";
    // An action point is not a pool object, so the old pointer is dropped and the new object is
    // looked up by its tag, which the block preserved.
    CActionPoint* reloaded = static_cast<CActionPoint*>(ThingTagTable[heads[1]]);
    EXPECT_EQ(reloaded->Id, 7);
    EXPECT_EQ(reloaded->Flags, 0x20);
    EXPECT_EQ(reloaded->X2, 6);
    // Two generators and one action point; the three creatures live in the pool and take nothing
    // from the heap.
    EXPECT_EQ(things().GetHeap().UsedCount(), 3u);
}

TEST_F(ThingBlock, AFailedWriteStopsTheSave)
{
    Creature(local, Centre(1), Centre(1));
    // The file fails before the first byte, inside the first header, right after it, in the middle
    // of the creature's record, and one byte before the end of that 1098-byte record. Save has to
    // pass each of these failures up.
    for (size_t limit : {size_t(0), size_t(7), size_t(8), size_t(500), size_t(8 + 1097)}) {
        MemoryFile file;
        file.SetWriteLimit(limit);
        EXPECT_EQ(things().Save(&file), 0) << limit;
    }
}

// Each case builds a block with one fault and names a part of the log line it must cause. All
// cases run in the same world, so a refusal that left something behind would disturb the ones
// after it.
TEST_F(ThingBlock, BadBlocksAreRefusedWithOneLogLine)
{
    using fixtures::SectionHeaderBytes;
    auto block = [](std::vector<fixtures::CreatureRecordFields> creatures,
                    std::vector<fixtures::ActionPointRecordFields> points,
                    std::vector<fixtures::EffectGeneratorRecordFields> generators) {
        return fixtures::ThingBlockBytes(creatures, points, generators);
    };
    // A valid generator and point, which the cases copy and spoil in one field. Unspoiled, they
    // also serve the good block at the end.
    fixtures::EffectGeneratorRecordFields generator;
    generator.tag = 1200;  // above the room pool's tags
    generator.position = {kTile, kTile, 0, 0};
    fixtures::ActionPointRecordFields point;
    point.tag = 1201;
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> bytes;
        const char* line;
    };
    const Case cases[] = {
        {"a wrong section id",
         [&] {
             // Byte 8 starts the second header, so this replaces that section's id.
             std::vector<uint8_t> b = block({}, {}, {});
             b[8] = 1;
             return b;
         },
         "found where section"},
        {"449 creatures",
         [&] {
             // The header alone is enough, because the count is refused before a record is read.
             std::vector<uint8_t> b = SectionHeaderBytes(200, kCreaturePoolSize + 1);
             return b;
         },
         "holds 449 records"},
        {"3,647 generators",
         [&] {
             // The generators are the last section, so their header is the final 8 bytes of an
             // empty block.
             std::vector<uint8_t> b = block({}, {}, {});
             std::vector<uint8_t> header = SectionHeaderBytes(203, kOtherThingLimit + 1);
             std::copy(header.begin(), header.end(), b.end() - 8);
             return b;
         },
         "holds 3647 records"},
        {"a negative count",
         [&] {
             // Bytes 12 to 15 are the second section's count; all bits set read as -1, which a
             // check of the upper limit alone would let through.
             std::vector<uint8_t> b = block({}, {}, {});
             b[12] = b[13] = b[14] = b[15] = 0xFF;
             return b;
         },
         "holds -1 records"},
        {"a creature tag that is no pool creature", [&] { return block({CreatureFields(3, local, 1, 1)}, {}, {}); },
         "is not a free pool creature"},
        {"the same pool creature twice",
         [&] { return block({CreatureFields(kLastPoolTag, local, 1, 1), CreatureFields(kLastPoolTag, local, 2, 2)}, {}, {}); },
         "is not a free pool creature"},
        {"an owner that is no live player", [&] { return block({CreatureFields(kLastPoolTag, 6, 1, 1)}, {}, {}); },
         "is no live player"},
        {"an owner tag of a creature",
         [&] { return block({CreatureFields(kLastPoolTag, kLastPoolTag - 1, 1, 1)}, {}, {}); }, "is no live player"},
        {"an unknown creature type",
         [&] {
             fixtures::CreatureRecordFields f = CreatureFields(kLastPoolTag, local, 1, 1);
             f.typeId = 99;
             return block({f}, {}, {});
         },
         "could not be created"},
        {"an off-map position", [&] { return block({CreatureFields(kLastPoolTag, local, 16, 1)}, {}, {}); },
         "is off the map"},
        {"a negative position",
         [&] {
             fixtures::CreatureRecordFields f = CreatureFields(kLastPoolTag, local, 1, 1);
             f.position.y = -1;
             return block({f}, {}, {});
         },
         "is off the map"},
        {"a forced tag held by a player",
         [&] {
             fixtures::EffectGeneratorRecordFields g = generator;
             g.tag = local;
             return block({}, {}, {g});
         },
         "could not be created under its tag"},
        {"a forced tag of 0",
         [&] {
             fixtures::ActionPointRecordFields p = point;
             p.tag = 0;
             return block({}, {p}, {});
         },
         "could not be created under its tag"},
        {"a forced tag of 4095",
         [&] {
             fixtures::EffectGeneratorRecordFields g = generator;
             g.tag = 4095;
             return block({}, {}, {g});
         },
         "could not be created under its tag"},
        {"two things with one tag",
         [&] {
             fixtures::ActionPointRecordFields p = point;
             p.tag = generator.tag;
             return block({}, {p}, {generator});
         },
         "could not be created under its tag"},
        {"an object of a type the level does not define",
         [&] {
             // The fourth section's count is at 3 * 8 + 4 = 28. The 20 zero bytes go in behind its
             // header, at 32, and are read as the start of a record of type 0.
             std::vector<uint8_t> b = block({}, {}, {});
             b[3 * 8 + 4] = 1;
             b.insert(b.begin() + 4 * 8, 20, 0);
             return b;
         },
         "type 0 does not exist"},
        {"a block cut inside a header",
         [&] {
             // 20 bytes hold two whole headers and half of the third.
             std::vector<uint8_t> b = block({}, {}, {});
             b.resize(20);
             return b;
         },
         "ends before section"},
        {"a block cut inside a creature's record",
         [&] {
             // Cut 500 bytes into the record, where the tag is already known, so the message can
             // name thing 455. The next case stops after 3 bytes, before a tag can be read, and
             // its message names none.
             std::vector<uint8_t> b = block({CreatureFields(kLastPoolTag, local, 1, 1)}, {}, {});
             b.resize(8 + 500);
             return b;
         },
         "ends inside the record of thing 455"},
        {"a block cut inside a creature's header",
         [&] {
             std::vector<uint8_t> b = block({CreatureFields(kLastPoolTag, local, 1, 1)}, {}, {});
             b.resize(8 + 3);
             return b;
         },
         "ends inside a creature record"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = c.bytes();
        // Starts at -1, so the 0 expected below can only come from the load.
        int32_t result = -1;
        const std::string log = Logged([&] { result = Load(bytes); });
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_NE(log.find(c.line), std::string::npos) << c.name << ": " << log;
        // A fault is reported once, by the level that finds it, and the callers add no line of
        // their own.
        EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1) << c.name << ": " << log;
        EXPECT_EQ(ThingTagForcedFlag, 0) << c.name;
    }
    // After all of them a good block still loads.
    ASSERT_EQ(Load(block({CreatureFields(kLastPoolTag, local, 1, 1)}, {point}, {generator})), 1);
    EXPECT_EQ(things().GetCount(kThingCreature), 1);
    EXPECT_EQ(static_cast<CCreature*>(ThingTagTable[kLastPoolTag])->Health, 77);
    EXPECT_EQ(things().GetListHead(kThingEffectGenerator), 1200);
    EXPECT_EQ(things().GetListHead(kThingActionPoint), 1201);
}

// Loads a single creature and then makes a generator in the ordinary way. If the creature's tag
// were still armed, the generator would take over its place in the tag table.
TEST_F(ThingBlock, AFreeForcedIdAfterACreatureIsNotLeftPending)
{
    // A creature record arms no forced id, so the next construction (a
    // room's own object, say) takes a searched id, not a live creature's.
    ASSERT_EQ(Load(fixtures::ThingBlockBytes({CreatureFields(kLastPoolTag, local, 1, 1)}, {}, {})), 1);
    CEffectGenerator* generator = Generator(1, 2, 2);
    ASSERT_NE(generator, nullptr);
    EXPECT_NE(generator->TagId, kLastPoolTag);
    EXPECT_EQ(ThingTagTable[kLastPoolTag]->TagId, kLastPoolTag);
}

// A creature made from a substitute type carries the alternate id but keeps the data of the type
// it was made from. The record stores only the id 41, so the load has to find its way back to type
// 40.
TEST_F(ThingBlock, ACreatureOfASubstituteTypeComesBack)
{
    CreatureTypeData& disguised = world->AddCreatureType(40, 10);
    disguised.TypeFlags = kCreatureTypeSubstitute;
    disguised.AlternateTypeId = 41;
    CCreature* creature = Creature(local, Centre(2), Centre(2), 0, 40);
    ASSERT_EQ(creature->TypeId, 41) << "its record names the substitute";
    const std::vector<uint8_t> first = Save();
    ASSERT_EQ(Load(first), 1);
    EXPECT_EQ(creature->Type, kThingCreature);
    EXPECT_EQ(creature->TypeId, 41);
    // Compares addresses: the reloaded creature must use the very record added above, not one with
    // equal values.
    EXPECT_EQ(creature->TypeData, &disguised);
    EXPECT_EQ(Save(), first);
}
