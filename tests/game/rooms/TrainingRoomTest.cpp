// The training room: when it is functional, the choice of a training
// object and of a tile (ending at chance 0), its room search that tells the
// player nothing, and the experience that decays outside training.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/things/Object.h"
#include "game/world/CreatureSpellType.h"
#include "tests/game/rooms/RoomRulesTestSupport.h"
#include "tests/game/support/MessageTestSupport.h"

namespace trainingroomtest {

// No room is built in SetUp, as the tests need rooms of different sizes or none at all. Only the
// two types of training object are made known to the world.
class TrainingRoom : public roomrules::RoomRulesFixture {
protected:
    static constexpr uint8_t kDummyType = 14;
    static constexpr uint8_t kPostType = 29;

    void SetUp() override
    {
        RoomRulesFixture::SetUp();
        DefineObjectType(kDummyType);
        DefineObjectType(kPostType);
    }
    // Links the object into the room but does not make the room count its furniture again, so
    // Functional stays as it was until OnChangeSize runs.
    CObject* Furnish(CRoom* room, uint8_t type, int32_t x, int32_t y)
    {
        CObject* object = nullptr;
        EXPECT_TRUE(world->Things.CreateObject(type, local, CFixedVector{Centre(x), Centre(y), 0}, &object));
        room->AddAutoPlacedObject(object);
        return object;
    }
};

TEST_F(TrainingRoom, ATrainingObjectMakesItFunctionalAtTheNextChangeOfSize)
{
    CRoom* room = Rect(kTraining, 2, 2, 5, 5);
    // Runs while the room is still empty, so it starts out as not functional. The post added
    // afterwards is noticed only by the change of size.
    room->OnCreate();
    Furnish(room, kPostType, 3, 3);
    EXPECT_EQ(room->Functional, 0);
    room->OnChangeSize();
    EXPECT_EQ(room->Functional, 1);
}

TEST_F(TrainingRoom, WithoutAnAttackTheNearestDummyIsChosenAndChanceZeroEnds)
{
    CRoom* room = Rect(kTraining, 2, 2, 7, 5);
    // The post is one tile from the trainee at (3, 2), just like the nearer dummy at (4, 2). It is
    // there to show that a trainee without an attack is given a dummy and not simply any training
    // object close by.
    Furnish(room, kPostType, 3, 3);
    CObject* farDummy = Furnish(room, kDummyType, 7, 5);
    CObject* nearDummy = Furnish(room, kDummyType, 4, 2);
    CCreature* trainee = Creature(kSoldier, local, 3, 2);
    CObject* chosen = nullptr;
    ASSERT_EQ(room->ChooseTrainingTarget(trainee, &chosen, 100), 1);
    EXPECT_EQ(chosen, nearDummy);
    (void)farDummy;
    // Chosen still holds the dummy from the call before, so the null checked next shows that a
    // failed choice clears the result.
    EXPECT_EQ(room->ChooseTrainingTarget(trainee, &chosen, 0), 0) << "ends";
    EXPECT_EQ(chosen, nullptr);
    MapElement* tile = nullptr;
    EXPECT_EQ(room->ChooseTrainingTile(trainee, trainee->Position, &tile, 0), 0) << "ends";
}

TEST_F(TrainingRoom, OnlyAReadySpellMarkedForTrainingIsATrainingAttack)
{
    // Spells 1 and 3 are marked for training, spell 2 is not; the soldier
    // has spell 2 in slot 0, spell 1 in slot 1 and spell 3 (from level 3)
    // in slot 2. Each spell recharges in 40 turns.
    constexpr uint8_t kTrainBolt = 1, kPlainBolt = 2, kTrainFire = 3;
    ASSERT_EQ(world->CreatureSpellTypes.Allocate(3), 1);
    for (uint8_t id : {kTrainBolt, kPlainBolt, kTrainFire}) {
        // Ids start at 1 and records at 0, so spell 1 is in record 0. The same shift is used again
        // when the marks are changed below.
        CreatureSpellType& spell = world->CreatureSpellTypes.Records[id - 1];
        spell.Id = id;
        spell.Values[0] = 1u | (id == kPlainBolt ? 0u : kCreatureSpellTraining);
        spell.RechargeTime = 40;
    }
    world->CreatureSpellTypes.Used = 3;
    CreatureTypeData& type = *world->GetCreatureType(kSoldier);
    type.SpellSlotCount = 3;
    type.SpellSlots[0].SpellId = kPlainBolt;
    type.SpellSlots[0].LevelNeeded = 1;
    type.SpellSlots[1].SpellId = kTrainBolt;
    type.SpellSlots[1].LevelNeeded = 1;
    type.SpellSlots[2].SpellId = kTrainFire;
    type.SpellSlots[2].LevelNeeded = 3;
    // A turn well past the recharge time of 40, so that a spell last fired in turn 0 counts as
    // ready.
    manager.GameTurn = 1000;
    CCreature* trainee = Creature(kSoldier, local, 3, 2);
    ASSERT_NE(trainee, nullptr);
    // The expected value is the index of the chosen slot, and 255 means that no training spell can
    // be used. In the second case slot 0 has no mark, slot 1 is recharging and slot 2 needs level
    // 3, which leaves 255. At level 3 the same state gives slot 2.
    struct Case {
        const char* name;
        uint8_t level;
        int32_t firedSlot;    // the slot fired this turn (recharging), -1 none
        bool flagged;         // the training spells keep their mark
        int32_t expected;
    } cases[] = {
        {"the first ready training spell", 1, -1, true, 1},
        {"not a spell without the mark", 1, 1, true, 255},
        {"a higher slot once the level reaches it", 3, 1, true, 2},
        {"the first one still comes first", 3, -1, true, 1},
        {"no marked spell: the plain attack", 3, -1, false, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spell records are shared by all cases, so the mark is set or cleared anew each time
        // and no case depends on the one before it.
        for (uint8_t id : {kTrainBolt, kTrainFire}) {
            uint32_t& flags = world->CreatureSpellTypes.Records[id - 1].Values[0];
            flags = c.flagged ? (flags | kCreatureSpellTraining) : (flags & ~kCreatureSpellTraining);
        }
        trainee->Level = c.level;
        // A slot fired in turn 999 is one turn old in turn 1000 and still recharging. The others
        // are 1000 turns old and ready.
        for (int32_t slot = 0; slot < 3; ++slot)
            trainee->TimeLastFiredSpell[slot] = slot == c.firedSlot ? 999 : 0;
        EXPECT_EQ(trainee->ChooseTrainingAttack(), c.expected);
    }
}

TEST_F(TrainingRoom, TheSearchFindsARoomWithSpaceAndNeverTellsThePlayer)
{
    CCreature* trainee = Creature(kSoldier, local, 10, 10);
    CRoom* found = nullptr;
    // No training room exists yet, so the search fails. The messages are checked right after it,
    // as a failure is when a player might be told something.
    EXPECT_EQ(P(local).FindTrainingRoom(trainee->Position, &found, trainee), 0);
    for (int32_t id : {41, 42, 43, 44, 45})
        EXPECT_TRUE(test::LiveMessages(world->MessageQueue, id).empty()) << id;
    CRoom* small = Rect(kTraining, 2, 2, 2, 2);   // capacity 1: too small for a soldier
    CRoom* big = Rect(kTraining, 5, 5, 6, 6);
    ASSERT_EQ(P(local).FindTrainingRoom(trainee->Position, &found, trainee), 1);
    EXPECT_EQ(found, big);
    (void)small;
}

TEST_F(TrainingRoom, ExperienceDecaysOutsideTrainingOnly)
{
    // Value 132 is the amount taken off at each decay, so 10 points become 7. No room is built in
    // this test, so the creature is not training.
    GetGlobalVariables()->SetValue(132, 3);
    world->GetCreatureType(kSoldier)->ExperiencePerLevel = 100;
    CCreature* c = Creature(kSoldier, local, 3, 3);
    c->ExperiencePoints = 10;
    c->DecayExperience();
    EXPECT_EQ(c->ExperiencePoints, 7);
    // The value is stored as 16 bits, so -2 is kept as 65534 and has to be read back as a signed
    // number. Taking off -2 then turns 7 points into 9.
    GetGlobalVariables()->SetValue(132, uint32_t(uint16_t(-2)));
    c->DecayExperience();
    EXPECT_EQ(c->ExperiencePoints, 9) << "a negative value gains";
}

} // namespace trainingroomtest
