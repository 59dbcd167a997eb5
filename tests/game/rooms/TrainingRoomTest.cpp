// The training room: when it is functional, the choice of a training
// object and of a tile (ending at chance 0), its room search that tells the
// player nothing, and the experience that decays outside training.
#include <gtest/gtest.h>

#include "game/creatures/State.h"
#include "game/things/Object.h"
#include "tests/game/rooms/RoomRulesTestSupport.h"
#include "tests/game/support/MessageTestSupport.h"

namespace trainingroomtest {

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
    room->OnCreate();
    Furnish(room, kPostType, 3, 3);
    EXPECT_EQ(room->Functional, 0);
    room->OnChangeSize();
    EXPECT_EQ(room->Functional, 1);
}

TEST_F(TrainingRoom, WithoutAnAttackTheNearestDummyIsChosenAndChanceZeroEnds)
{
    CRoom* room = Rect(kTraining, 2, 2, 7, 5);
    Furnish(room, kPostType, 3, 3);
    CObject* farDummy = Furnish(room, kDummyType, 7, 5);
    CObject* nearDummy = Furnish(room, kDummyType, 4, 2);
    CCreature* trainee = Creature(kSoldier, local, 3, 2);
    CObject* chosen = nullptr;
    ASSERT_EQ(room->ChooseTrainingTarget(trainee, &chosen, 100), 1);
    EXPECT_EQ(chosen, nearDummy);
    (void)farDummy;
    EXPECT_EQ(room->ChooseTrainingTarget(trainee, &chosen, 0), 0) << "ends";
    EXPECT_EQ(chosen, nullptr);
    MapElement* tile = nullptr;
    EXPECT_EQ(room->ChooseTrainingTile(trainee, trainee->Position, &tile, 0), 0) << "ends";
}

TEST_F(TrainingRoom, TheSearchFindsARoomWithSpaceAndNeverTellsThePlayer)
{
    CCreature* trainee = Creature(kSoldier, local, 10, 10);
    CRoom* found = nullptr;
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
    GetGlobalVariables()->SetValue(132, 3);
    world->GetCreatureType(kSoldier)->ExperiencePerLevel = 100;
    CCreature* c = Creature(kSoldier, local, 3, 3);
    c->ExperiencePoints = 10;
    c->DecayExperience();
    EXPECT_EQ(c->ExperiencePoints, 7);
    GetGlobalVariables()->SetValue(132, uint32_t(uint16_t(-2)));
    c->DecayExperience();
    EXPECT_EQ(c->ExperiencePoints, 9) << "a negative value gains";
}

} // namespace trainingroomtest
