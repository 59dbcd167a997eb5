// Invasion parties and trigger-made creatures: where a party arrives, what
// each member takes from its record, the repeated party's waiting, levels
// and drawn hero types, leaders and followers, the hero gates a single
// hero-side creature arrives through, and the failures.
#include <gtest/gtest.h>
#include "game/support/MessageTestSupport.h"

#include <algorithm>

#include "game/things/Door.h"
#include "game/things/Trap.h"
#include "game/world/GlobalVariables.h"
#include "game/world/TriggerTestSupport.h"
#include "library/ByteStream.h"
#include "library/Random.h"

using namespace triggertest;
using namespace maptest;

namespace {

constexpr uint8_t kKnight = 2;
constexpr uint8_t kArcher = 3;
constexpr uint8_t kWorker = 4;
constexpr uint8_t kRepeatedLeader = 14;
constexpr uint8_t kAnnounced = 21;
constexpr uint32_t kHeroType = 1u << 30;

// One member record as the level stores it (32 bytes), written from the
// record's table.
struct MemberSpec {
    uint8_t type = 0;
    uint8_t level = 1;
    uint16_t goldPercent = 0;
    int32_t healthPercent = 100;
    uint8_t flagsA = 0;
    uint8_t flagsB = 0;
    int32_t jobData = 0;
    int16_t root = 0;
    uint8_t targetNumber = 0;
    uint8_t job = 0;
    uint8_t wanderRadius = 0;
    uint8_t partyId = 0;
};
std::vector<uint8_t> MemberBytes(const MemberSpec& m)
{
    ByteWriter writer;
    for (int32_t i = 0; i < 12; ++i)
        writer.U8(0xEE);              // not read by the invasion
    writer.U16(m.goldPercent);
    writer.U8(m.level);
    writer.U8(m.flagsA);
    writer.I32(m.jobData);
    writer.I32(m.healthPercent);
    writer.I16(m.root);
    writer.U8(m.targetNumber);
    writer.U8(m.job);
    writer.U8(m.type);
    writer.U8(m.wanderRadius);
    writer.U8(m.partyId);
    writer.U8(m.flagsB);
    return writer.Data();
}

class InvasionParties : public TriggerFixture {
protected:
    void SetUp() override
    {
        TriggerFixture::SetUp();
        OpenGrid(16, 16);
        FillRect(1, 1, 14, 14, kFloor);
        // Types 1..21 exist so that the drawn ids cover them; 2, 3 and 21
        // are heroes.
        for (uint8_t id = 1; id <= kAnnounced; ++id) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.MaxHealth = 1000;
            type.MaxGold = 301;
            type.Speed = 40 + id;
        }
        Type(kKnight).TypeFlags = kHeroType;
        Type(kArcher).TypeFlags = kHeroType;
        Type(kAnnounced).TypeFlags = kHeroType;
        Type(kWorker).TypeFlags = 1;
        AddActionPoint(7, 3, 4, 6, 7);   // middle tile (4, 5)
        manager.GameTurn = 10;
        world->GameSeed = 12345;
    }
    CreatureTypeData& Type(uint8_t id) { return *world->GetCreatureTypeByBaseId(id); }
    void SetMembers(int32_t party, const std::vector<MemberSpec>& members)
    {
        for (size_t m = 0; m < members.size(); ++m) {
            const std::vector<uint8_t> bytes = MemberBytes(members[m]);
            std::copy(bytes.begin(), bytes.end(), world->InvasionParties[party].Members[m]);
        }
    }
    // The hero side's creatures in the order of its list.
    std::vector<CCreature*> Heroes()
    {
        std::vector<CCreature*> out;
        WalkTagList<CThing>(Player(hero).ThingsOwnedList[kThingCreature], &CThing::PlayerNode,
                            [&](CThing* thing) { out.push_back(static_cast<CCreature*>(thing)); });
        return out;
    }
    CCreature* HeroOfType(uint8_t type)
    {
        for (CCreature* creature : Heroes())
            if (creature->TypeId == type)
                return creature;
        return nullptr;
    }
    int32_t CountEffects(int32_t id) const
    {
        return int32_t(std::count_if(commandEngine.effects.begin(), commandEngine.effects.end(),
                                     [&](const auto& effect) { return effect.id == id; }));
    }
};

TEST_F(InvasionParties, MembersArriveAtTheCornerOfTheActionPointsMiddleTileWithTheirRecords)
{
    Build({When(10, 43, 0, 0, 0, 0, 1), When(20, 43, 0, 0, 0, 0, 1)}, {});
    world->InvasionParties[5].TriggerRoot = 10;
    MemberSpec leader{.type = kKnight, .goldPercent = 50, .healthPercent = 80, .flagsA = 0x03, .flagsB = 0x01,
                      .jobData = 77, .root = 20, .targetNumber = 3, .job = 12, .wanderRadius = 6, .partyId = 5};
    MemberSpec follower{.type = kArcher, .level = 3, .goldPercent = 50, .healthPercent = 50, .flagsA = 0x04 | 0x80,
                        .flagsB = 0x06, .partyId = 5};
    SetMembers(5, {leader, MemberSpec{}, follower, follower});
    world->DisableInvasionPartyTriggers();
    ASSERT_EQ(WhenNode(10).Flags & 1u, 0u);
    ASSERT_EQ(WhenNode(20).Flags & 1u, 0u);
    GetGlobalVariables()->LevelPercentages[6][1] = 200;   // gold at level 3
    GetGlobalVariables()->LevelPercentages[1][1] = 150;   // health at level 3

    EXPECT_EQ(world->StartPartyInvasion(5, 7, 0), 1);

    const std::vector<CCreature*> heroes = Heroes();
    ASSERT_EQ(heroes.size(), 3u);   // the empty slot makes no member
    for (CCreature* creature : heroes) {
        EXPECT_EQ(creature->Position.x, 4 * 4096);
        EXPECT_EQ(creature->Position.y, 5 * 4096);
        EXPECT_EQ(creature->PartyId, 5);
        EXPECT_EQ(creature->DamagedUntil, 0);
        EXPECT_EQ(creature->MovementMode, 0);
    }
    CCreature* knight = HeroOfType(kKnight);
    ASSERT_NE(knight, nullptr);
    EXPECT_EQ(knight->GoldHeld, 150);             // 50 % of 301
    EXPECT_EQ(knight->Health, 800);
    EXPECT_EQ(knight->Level, 1);
    EXPECT_EQ(knight->WanderRadius, 6);
    EXPECT_EQ(knight->GoodJob, 12);
    EXPECT_EQ(knight->GoodAttackPlayerId, local);  // player 3
    EXPECT_EQ(knight->GoodJobData, 77);
    EXPECT_EQ(knight->FlagsByte, 0x03);
    EXPECT_EQ(knight->GetDestroysRooms(), 1);
    EXPECT_EQ(knight->GetIsTool(), 0);
    EXPECT_EQ(knight->TriggerRoot, 20);
    for (CCreature* creature : heroes) {
        if (creature == knight)
            continue;
        EXPECT_EQ(creature->GoldHeld, 301);       // 50 % of 301 x 200 %
        // 50 % of 1000 x 150 % = 750 at level 1, where the maximum is 1000:
        // three quarters, which the two level-ups keep of 1500.
        EXPECT_EQ(creature->Health, 1125);
        EXPECT_EQ(creature->Level, 3);            // two level-ups
        EXPECT_EQ(creature->FlagsByte, 0x84);
        EXPECT_EQ(creature->GetDestroysRooms(), 0);
        EXPECT_EQ(creature->GetIsTool(), 1);
        EXPECT_EQ(creature->GetDieInstantly(), 1);
        EXPECT_EQ(creature->GoodAttackPlayerId, 0);
    }
    // The party's tree and the member's wake; the party has invaded once.
    EXPECT_EQ(WhenNode(10).Flags & 1u, 1u);
    EXPECT_EQ(WhenNode(20).Flags & 1u, 1u);
    EXPECT_EQ(world->InvasionPartyCount[5], 1);
    EXPECT_EQ(world->GetInvasionPartyCount(5), 1);

    // Followers are numbered in list order behind the leader, who holds
    // their number; the leader's effect marks the walk-in.
    int32_t expected = 0;
    for (CCreature* creature : heroes) {
        if (creature == knight)
            continue;
        EXPECT_EQ(creature->PositionInParty, ++expected);
        EXPECT_EQ(creature->MyLeadersId, knight->TagId);
    }
    EXPECT_EQ(knight->PositionInParty, 2);
    EXPECT_EQ(knight->MyLeadersId, 0);
    ASSERT_EQ(CountEffects(43), 1);
    const auto& effect = *std::find_if(commandEngine.effects.begin(), commandEngine.effects.end(),
                                       [](const auto& e) { return e.id == 43; });
    EXPECT_EQ(effect.player, hero);
    EXPECT_EQ(effect.position.z, 8192);
    EXPECT_EQ(effect.position.x, knight->Position.x);
}

// A repeated invasion adds the party's earlier invasions to the record's
// level; levels go round at 10, and a repeated member without level-ups
// takes the arriving heroes' job.
TEST_F(InvasionParties, LevelUpsAreTheRecordsLevelMinusOnePlusEarlierInvasionsModulo10)
{
    struct Case {
        uint8_t level;
        uint8_t earlier;
        int32_t repeated;
        uint8_t levelAfter;
        int32_t job;
    };
    const Case cases[] = {
        {9, 2, 1, 1, 19},    // (8 + 2) mod 10 = 0
        {0, 0, 0, 6, 33},    // 255 mod 10 = 5
        {0, 7, 0, 6, 33},    // earlier invasions count only when repeated
        {1, 3, 1, 4, 33},
        {10, 0, 0, 10, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.level) << " " << int(c.earlier) << " " << c.repeated);
        world->InvasionPartyCount[2] = c.earlier;
        SetMembers(2, {MemberSpec{.type = kKnight, .level = c.level, .job = 33, .partyId = 2}});
        ASSERT_EQ(world->StartPartyInvasion(2, 7, c.repeated), 1);
        CCreature* member = Heroes().front();
        EXPECT_EQ(member->Level, c.levelAfter);
        EXPECT_EQ(member->GoodJob, c.job);
        EXPECT_EQ(world->InvasionPartyCount[2], c.earlier + 1);
        member->PartyId = 0;   // out of the party, so that the next case arrives
    }
}

TEST_F(InvasionParties, ARepeatedPartyWaitsWhileAMemberIsFreeAndAlive)
{
    SetMembers(3, {MemberSpec{.type = kKnight, .partyId = 3}});
    ASSERT_EQ(world->StartPartyInvasion(3, 7, 1), 1);
    ASSERT_EQ(Heroes().size(), 1u);
    CCreature* first = Heroes().front();

    EXPECT_EQ(world->StartPartyInvasion(3, 7, 1), 1);   // still there
    EXPECT_EQ(Heroes().size(), 1u);
    EXPECT_EQ(world->InvasionPartyCount[3], 1);

    EXPECT_EQ(world->StartPartyInvasion(3, 7, 0), 1);   // not repeated: always
    EXPECT_EQ(Heroes().size(), 2u);

    // Every member imprisoned or dying: a new party comes.
    for (CCreature* creature : Heroes())
        creature->PrisonOwner = local;
    first->PrisonOwner = 0;
    first->CreatureDying = 1;
    EXPECT_EQ(world->StartPartyInvasion(3, 7, 1), 1);
    EXPECT_EQ(Heroes().size(), 3u);
    EXPECT_EQ(world->InvasionPartyCount[3], 3);
}

// Member 0 of a repeated party becomes type 14; every other member a hero
// type drawn on the world's seed until one is a hero type.
TEST_F(InvasionParties, ARepeatedPartyDrawsHeroTypesOnTheWorldsSeed)
{
    SetMembers(4, {MemberSpec{.type = kWorker, .partyId = 4}, MemberSpec{.type = kWorker, .partyId = 4},
                   MemberSpec{.type = kWorker, .partyId = 4}});
    uint32_t seed = world->GameSeed;
    // Each creature made draws its personal name and blood colour.
    auto made = [&seed] {
        Random(500, &seed, "test", 0);
        Random(6, &seed, "test", 0);
    };
    made();   // the leader
    std::vector<uint8_t> drawn;
    for (int32_t m = 1; m < 3; ++m) {
        uint8_t type = 0;
        do
            type = uint8_t(Random(kAnnounced, &seed, "test", 0) + 1);
        while (Type(type).TypeFlags != kHeroType);
        drawn.push_back(type);
        made();
    }
    ASSERT_EQ(world->StartPartyInvasion(4, 7, 1), 1);
    EXPECT_EQ(world->GameSeed, seed);
    std::vector<uint8_t> types;
    for (CCreature* creature : Heroes())
        types.push_back(creature->TypeId);
    std::sort(types.begin(), types.end());
    std::vector<uint8_t> expected = drawn;
    expected.push_back(kRepeatedLeader);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(types, expected);
}

TEST_F(InvasionParties, WithoutAnyHeroTypeARepeatedPartyKeepsItsTypesWithOneLogLine)
{
    for (uint8_t id = 1; id <= kAnnounced; ++id)
        Type(id).TypeFlags = 0;
    SetMembers(4, {MemberSpec{.type = kWorker, .partyId = 4}, MemberSpec{.type = kArcher, .partyId = 4}});
    // No type is drawn; each of the two creatures made draws its personal
    // name and blood colour.
    uint32_t seed = world->GameSeed;
    for (int32_t i = 0; i < 2; ++i) {
        Random(500, &seed, "test", 0);
        Random(6, &seed, "test", 0);
    }
    ASSERT_EQ(world->StartPartyInvasion(4, 7, 1), 1);
    EXPECT_EQ(world->GameSeed, seed);
    EXPECT_NE(HeroOfType(kRepeatedLeader), nullptr);
    EXPECT_NE(HeroOfType(kArcher), nullptr);
    EXPECT_EQ(LogLines("no hero creature type to draw"), 1);
}

TEST_F(InvasionParties, TheTerrainAtTheArrivalMovesItOrStopsTheWalkIn)
{
    constexpr uint8_t kStepTerrain = 33;
    constexpr uint8_t kNoWalkInTerrain = 37;
    DefineTerrain(kStepTerrain, 0, 0, 0);
    DefineTerrain(kNoWalkInTerrain, 0, 0, 0);
    struct Case {
        uint8_t terrain;
        int32_t x, y;
        int32_t stepEffects, leaderEffects;
    };
    const Case cases[] = {
        {kFloor, 4 * 4096, 5 * 4096, 0, 1},
        {kStepTerrain, 5 * 4096, 6 * 4096, 1, 0},
        {kNoWalkInTerrain, 4 * 4096, 5 * 4096, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.terrain));
        commandEngine.effects.clear();
        SetTile(4, 5, c.terrain);
        SetMembers(6, {MemberSpec{.type = kKnight, .flagsA = 0x02, .partyId = 6}});
        ASSERT_EQ(world->StartPartyInvasion(6, 7, 0), 1);
        CCreature* member = Heroes().front();
        EXPECT_EQ(member->Position.x, c.x);
        EXPECT_EQ(member->Position.y, c.y);
        EXPECT_EQ(CountEffects(311), c.stepEffects);
        EXPECT_EQ(CountEffects(43), c.leaderEffects);
        member->PartyId = 0;
    }
}

TEST_F(InvasionParties, DoorsAndTrapsOnTheArrivalTileAreKilled)
{
    DefineDoorType(1);
    DefineTrapType(1);
    CDoor* door = AddDoor(1, enemy, 4, 5);
    CTrap* trap = AddTrap(1, local, 4, 5);
    CDoor* elsewhere = AddDoor(1, enemy, 6, 5);
    ASSERT_TRUE(door && trap && elsewhere);
    door->Health = trap->Health = elsewhere->Health = 100;
    SetMembers(0, {MemberSpec{.type = kKnight}});
    ASSERT_EQ(world->StartPartyInvasion(0, 7, 0), 1);
    EXPECT_EQ(door->IsDead(), 1);
    EXPECT_EQ(trap->IsDead(), 1);
    EXPECT_EQ(elsewhere->IsDead(), 0);
    std::vector<uint16_t> owners;
    for (const auto& effect : commandEngine.effects)
        if (effect.id == 1)
            owners.push_back(effect.player);
    std::sort(owners.begin(), owners.end());
    EXPECT_EQ(owners, (std::vector<uint16_t>{std::min(local, enemy), std::max(local, enemy)}));
}

TEST_F(InvasionParties, AnUnknownActionPointPutsThePartyAtTheMapsCorner)
{
    SetMembers(1, {MemberSpec{.type = kKnight, .partyId = 1}});
    ASSERT_EQ(world->StartPartyInvasion(1, 99, 0), 1);
    EXPECT_EQ(Heroes().front()->Position.x, 0);
    EXPECT_EQ(Heroes().front()->Position.y, 0);
}

// A member that cannot be made ends the invasion: the members made so far
// stay and the party's count does not rise, so the action runs again.
TEST_F(InvasionParties, AMemberThatCannotBeMadeEndsTheInvasionWith0)
{
    SetMembers(1, {MemberSpec{.type = kKnight, .partyId = 1}, MemberSpec{.type = 99, .partyId = 1},
                   MemberSpec{.type = kArcher, .partyId = 1}});
    EXPECT_EQ(world->StartPartyInvasion(1, 7, 0), 0);
    EXPECT_EQ(Heroes().size(), 1u);
    EXPECT_EQ(world->InvasionPartyCount[1], 0);

    // Through action 14 the failure leaves the action to run again.
    Build({When(1, 43, 0, 0, 0, -1, 1)}, {Action(-1, 14, D(1, 0), 7)});
    world->ProcessTriggers(1, 1);
    EXPECT_EQ(ActionNode(-1).Flags & 1u, 1u);
    EXPECT_EQ(Heroes().size(), 2u);
    // Repeated: a member still on the level makes the order run.
    Build({When(1, 43, 0, 0, 0, -1, 1)}, {Action(-1, 14, D(1, 1), 7)});
    world->ProcessTriggers(1, 1);
    EXPECT_EQ(ActionNode(-1).Flags & 1u, 0u);
    EXPECT_EQ(Heroes().size(), 2u);
}

TEST_F(InvasionParties, AnAnnouncedTypeSendsMessage5ToEveryPlayer)
{
    world->LevelOptionByte = uint8_t(world->LevelOptionByte | kLevelOptionAllMessages);
    SetMembers(8, {MemberSpec{.type = kAnnounced, .partyId = 8}, MemberSpec{.type = kKnight, .partyId = 8}});
    ASSERT_EQ(world->StartPartyInvasion(8, 7, 0), 1);
    std::vector<uint16_t> players;
    for (const PlayerMessage* m : test::LiveMessages(world->MessageQueue, 5)) {
        EXPECT_EQ(m->Data1, 1);
        EXPECT_EQ(m->Data2, HeroOfType(kAnnounced)->TagId);
        players.push_back(m->PlayerId);
    }
    std::sort(players.begin(), players.end());
    std::vector<uint16_t> expected{hero, neutral, local, enemy};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(players, expected);
}

TEST_F(InvasionParties, APartyIndexOutOfRangeOrALevelWithoutAHeroSideMakesNothing)
{
    EXPECT_EQ(world->StartPartyInvasion(24, 7, 0), 1);
    EXPECT_EQ(world->StartPartyInvasion(-1, 7, 0), 1);
    SetMembers(1, {MemberSpec{.type = kKnight, .partyId = 1}});
    GoodPlayerId = 0;
    EXPECT_EQ(world->StartPartyInvasion(1, 7, 0), 1);
    GoodPlayerId = hero;
    EXPECT_TRUE(Heroes().empty());
    EXPECT_EQ(world->InvasionPartyCount[1], 0);
}

// --- One creature made by the level script ---

class TriggerCreature : public InvasionParties {
protected:
    CCreature* Make(uint16_t player, int32_t x, int32_t y, int32_t expected = 1)
    {
        CCreature* creature = nullptr;
        EXPECT_EQ(world->CreateTriggerCreature(player, kKnight, CFixedVector{x, y, 0}, &creature), expected);
        return creature;
    }
};

TEST_F(TriggerCreature, AHeroArrivesThroughTheGateItStandsOn)
{
    for (uint8_t type : {18, 19, 20, 23, 5})
        DefineRoomType(type, kRoomFloor);
    // Gate 18 at its entrance (a two-tile gate's second tile, set when its
    // size changes); 20 at the corner of its first four tiles; 23 at the
    // second tile of its chain; 5 is no gate.
    AddRoom(18, hero, {{2, 2}, {3, 2}})->OnChangeSize();
    AddRoom(20, hero, Square(6, 2, 7, 3));
    AddRoom(23, hero, {{10, 2}, {11, 3}, {12, 2}});
    AddRoom(5, hero, {{2, 10}});
    struct Case {
        int32_t tileX, tileY;
        int32_t x, y;
        int32_t effects;
    };
    const Case cases[] = {
        {2, 2, Centre(3), Centre(2), 1},
        {7, 3, 7 * 4096, 3 * 4096, 1},   // first tile (6, 2)
        {12, 2, Centre(11), Centre(3), 1},
        {2, 10, Centre(2) + 5, Centre(10), 0},
        {5, 12, Centre(5) + 5, Centre(12), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tileX << "," << c.tileY);
        commandEngine.effects.clear();
        CCreature* creature = Make(hero, Centre(c.tileX) + 5, Centre(c.tileY));
        ASSERT_NE(creature, nullptr);
        EXPECT_EQ(creature->PlayerId, hero);
        EXPECT_EQ(creature->Position.x, c.x);
        EXPECT_EQ(creature->Position.y, c.y);
        EXPECT_EQ(CountEffects(15), c.effects);
        EXPECT_EQ(creature->GoodJob, 19);
        EXPECT_EQ(creature->GoodAttackPlayerId, local);   // player 3
    }
}

TEST_F(TriggerCreature, OtherPlayersCreaturesArriveWhereTheyAreMade)
{
    DefineRoomType(18, kRoomFloor);
    AddRoom(18, hero, {{2, 2}, {3, 2}});
    CCreature* creature = Make(enemy, Centre(3) + 7, Centre(2));
    ASSERT_NE(creature, nullptr);
    EXPECT_EQ(creature->Position.x, Centre(3) + 7);
    EXPECT_EQ(creature->GoodJob, 0);
    EXPECT_TRUE(commandEngine.effects.empty());
}

// A side gate draws one of its free side neighbours (off the map or solid
// counts as blocked) and shows the effect halfway for the local player.
TEST_F(TriggerCreature, ASideGateDrawsAFreeNeighbourOrMakesNothing)
{
    DefineRoomType(19, kRoomFloor);
    AddRoom(19, hero, {{5, 5}});
    SetTile(5, 4, kRock);   // north
    SetTile(4, 5, kRock);   // west
    SetTile(5, 6, kRock);   // south: only east is free
    const uint32_t seedBefore = world->GameSeed;
    CCreature* creature = Make(hero, Centre(5), Centre(5));
    ASSERT_NE(creature, nullptr);
    EXPECT_EQ(creature->Position.x, Centre(5));    // made on the gate
    EXPECT_NE(world->GameSeed, seedBefore);
    ASSERT_EQ(CountEffects(15), 1);
    EXPECT_EQ(commandEngine.effects[0].player, local);
    EXPECT_EQ(commandEngine.effects[0].position.x, (Centre(5) + Centre(6)) / 2);
    EXPECT_EQ(commandEngine.effects[0].position.y, Centre(5));

    // No free neighbour: nothing is made. A gate on the map's edge has
    // neighbours off the map.
    SetTile(6, 5, kRock);
    EXPECT_EQ(Make(hero, Centre(5), Centre(5), 0), nullptr);
    AddRoom(19, hero, {{0, 0}});
    SetTile(1, 0, kRock);
    SetTile(0, 1, kRock);
    EXPECT_EQ(Make(hero, Centre(0), Centre(0), 0), nullptr);
    EXPECT_EQ(Heroes().size(), 1u);
}

TEST_F(TriggerCreature, AHeroMadeOnASideGateWalksToItsFreeNeighbour)
{
    Type(kKnight).MovementSpeeds[0] = 400;
    Type(kKnight).Width = 400;
    Type(kKnight).Height = 1000;
    Type(kKnight).TurnRate = 1024;
    DefineRoomType(19, kRoomFloor);
    AddRoom(19, hero, {{5, 5}});
    SetTile(5, 4, kRock);
    SetTile(4, 5, kRock);
    SetTile(5, 6, kRock);   // only east is free
    CCreature* creature = Make(hero, Centre(5), Centre(5));
    ASSERT_NE(creature, nullptr);
    ASSERT_TRUE(creature->Pilot.HasPath()) << "the pilot plans the way to the neighbour";
    EXPECT_EQ(creature->Pilot.path_target_pos.x, Centre(6) * 16);
    EXPECT_EQ(creature->Pilot.path_target_pos.y, Centre(5) * 16);
    // It follows the planned way until its idle turns send it on a stroll
    // (state 87), which plans a walk of its own.
    int32_t turns = 0;
    for (; turns < 12 && creature->State.CurrentState != 87; ++turns) {
        ++manager.GameTurn;
        creature->Process();
    }
    EXPECT_EQ(creature->State.CurrentState, 87);
    EXPECT_GT(creature->Position.x, Centre(5) + 256) << "it sets off east";
    EXPECT_EQ(creature->Position.y, Centre(5));
}

TEST_F(TriggerCreature, AnUndefinedTypeMakesNothing)
{
    CCreature* creature = reinterpret_cast<CCreature*>(1);
    EXPECT_EQ(world->CreateTriggerCreature(local, 99, CFixedVector{Centre(3), Centre(3), 0}, &creature), 0);
    EXPECT_EQ(creature, nullptr);
    EXPECT_EQ(world->CreateTriggerCreature(local, 0, CFixedVector{Centre(3), Centre(3), 0}, nullptr), 0);
}

} // namespace
