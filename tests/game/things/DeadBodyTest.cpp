// Dead bodies: the record and its golden bytes, the lifetime outside rooms,
// a dragged body, settling to the floor, and bad saved values.
#include <gtest/gtest.h>

#include "game/things/DeadBody.h"
#include "game/things/TrapTestSupport.h"

using namespace traptest;
using fixtures::MemoryFile;

namespace {

class DeadBodies : public TrapWorld {
protected:
    CDeadBody* Body(int32_t x, int32_t y, int32_t z = 0, uint8_t level = 3)
    {
        CDeadBody* body = nullptr;
        EXPECT_EQ(things().CreateDeadBody(kSoldier, CFixedVector{x, y, z}, 100, local, level, &body), 1);
        return body;
    }
};

} // namespace

TEST_F(DeadBodies, ABodyBelongsToTheNeutralPlayer)
{
    CDeadBody* body = Body(Centre(3), Centre(3));
    EXPECT_EQ(body->PlayerId, neutral);
    EXPECT_EQ(body->Angle, 100);
    EXPECT_EQ(body->Level, 3);
    EXPECT_EQ(body->IsFlying(), 1);
}

TEST_F(DeadBodies, ARecordIs132BytesInTheTablesOrder)
{
    CDeadBody* body = Body(Centre(3), Centre(4));
    body->RoomId = 0x0A0B;
    body->RelocatingMode = kBodyRising;
    body->BeingDragged = 1;
    body->InfernoEffects = 1;
    MemoryFile file;
    ASSERT_EQ(body->Save(&file), 1);
    const std::vector<uint8_t>& bytes = file.Bytes();
    ASSERT_EQ(bytes.size(), 132u);
    EXPECT_EQ(bytes[0], kSoldier);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(bytes[2] | (bytes[3] << 8), body->TagId);
    EXPECT_EQ(bytes[4] | (bytes[5] << 8), neutral);
    ByteWriter own;
    own.U16(0x0A0B);
    own.I32(kBodyRising);
    own.I32(1);
    own.I32(1);
    const std::vector<uint8_t> tail = own.Take();
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 14, bytes.end()), tail);
}

TEST_F(DeadBodies, ABodyOutsideRoomsRotsAwayInItsLifetime)
{
    CDeadBody* body = Body(Centre(3), Centre(3));
    const uint16_t tag = body->TagId;
    const int32_t life = body->Health;
    ASSERT_GT(life, 0);
    body->Health = 3;
    Turns(2);
    EXPECT_EQ(body->Health, 1);
    Turns(1);
    EXPECT_FALSE(IsTagAlive(tag));
}

TEST_F(DeadBodies, ADraggedBodyKeepsItsLastPositionAndDoesNotRot)
{
    CDeadBody* body = Body(Centre(3), Centre(3));
    body->StartBeingDragged();
    const int32_t health = body->Health;
    body->LastPosition = CFixedVector{1, 2, 3};
    Turns(2);
    EXPECT_EQ(body->Health, health);
    EXPECT_EQ(body->LastPosition.x, 1);
}

TEST_F(DeadBodies, ABodyAboveTheFloorSettlesBy512)
{
    CDeadBody* body = Body(Centre(3), Centre(3), 1200);
    Turns(1);
    EXPECT_EQ(body->Position.z, 688);
    Turns(2);
    EXPECT_EQ(body->Position.z, 0);
}

TEST_F(DeadBodies, ALevelOutsideOneToTenFailsTheLoad)
{
    CDeadBody* body = Body(Centre(3), Centre(3));
    MemoryFile file;
    ASSERT_EQ(things().Save(&file), 1);
    std::vector<uint8_t> block = file.Bytes();
    // The body section is the sixth; every section before it is empty here
    // but the creature, door, trap, object and shot headers.
    const size_t bodyAt = 5 * 8 + 8;
    ASSERT_EQ(block[bodyAt], kSoldier);
    block[bodyAt + 1] = 11;
    EXPECT_EQ(things().RemoveAll(), 1);
    ResetTagHint();
    MemoryFile bad(block);
    EXPECT_EQ(things().Load(&bad), 0);
    (void)body;
}

TEST_F(DeadBodies, ALoadKeepsTheSavedFloorHeightOfABodyMovedWithoutAFloorCheck)
{
    // A body that sank into a room's floor and rose elsewhere keeps the
    // floor height of the tile it sank at; the load puts it at its saved
    // position without a floor check, so the saved height is what it had.
    CDeadBody* body = Body(Centre(3), Centre(3));
    const uint16_t tag = body->TagId;
    body->FloorHeight = 3840;
    MemoryFile file;
    ASSERT_EQ(things().Save(&file), 1);
    ASSERT_EQ(things().RemoveAll(), 1);
    ResetTagHint();
    MemoryFile saved(file.Bytes());
    ASSERT_EQ(things().Load(&saved), 1);
    CDeadBody* loaded = TagCast<CDeadBody>(ThingTagTable[tag]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->FloorHeight, 3840);
    EXPECT_EQ(loaded->Position.x, Centre(3));
}

TEST_F(DeadBodies, ALevelByteFromTheLevelIsClamped)
{
    EXPECT_EQ(Body(Centre(3), Centre(3), 0, 0)->Level, 1);
    EXPECT_EQ(Body(Centre(4), Centre(3), 0, 40)->Level, 10);
}

TEST_F(DeadBodies, ASinkingBodySinksBy1024ThenRisesTo4096AndSettles)
{
    CDeadBody* body = Body(Centre(3), Centre(3), 2048);
    body->RelocatingMode = kBodySinking;
    struct Step {
        int32_t z;
        int32_t mode;
    };
    // Without a room that keeps bodies it comes up where it went down.
    const Step steps[] = {{1024, kBodySinking}, {0, kBodySinking},  {0, kBodyRising},   {1024, kBodyRising},
                          {2048, kBodyRising},  {3072, kBodyRising}, {4096, kBodyLying}, {3584, kBodyLying}};
    for (const Step& step : steps) {
        Turns(1);
        EXPECT_EQ(body->Position.z, step.z);
        EXPECT_EQ(body->RelocatingMode, step.mode) << step.z;
    }
    EXPECT_EQ(body->Position.x, Centre(3));
}
