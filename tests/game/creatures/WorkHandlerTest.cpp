// The work instances' handlers on a small map: digging by tile owner and
// creature type, mining with a full purse and an indestructible seam,
// claiming every turn, converting, reinforcing, breaking walls, the room
// handlers, and targets off the map.
#include <gtest/gtest.h>
#include "game/support/MessageTestSupport.h"

#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/WorkAmounts.h"
#include "game/things/Object.h"
#include "game/world/MapTestSupport.h"

namespace {

using namespace maptest;

constexpr uint8_t kWorkerType = 1;
constexpr uint8_t kFighterType = 2;
constexpr uint8_t kGoldPileType = 1;
constexpr uint8_t kHardSeam = 10;     // an indestructible gold seam
constexpr uint8_t kEmptySeam = 11;    // a seam without full health
constexpr uint8_t kRoomType = 6;
constexpr int32_t kExperience = 7;

class WorkHandlers : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        GetSettings().Game.ImpenetrableWalls = 0;
        OpenGrid(12, 12);
        FillRect(0, 0, 11, 11, kRock, neutral);
        FillRect(2, 2, 5, 5, kClaimed, local);
        for (uint8_t id : {kWorkerType, kFighterType}) {
            CreatureTypeData& type = DefineCreatureType(id);
            type.MaxHealth = 100;
            type.Width = 400;
            type.Height = 600;
            type.MaxGold = 100;
            type.ExperiencePerLevel = 1000;
            type.SoundBank = 5;
            type.PossessedWorkRate = 3;
        }
        DefineCreatureType(kWorkerType).TypeFlags = kCreatureTypeWorker;
        DefineObjectType(kGoldPileType);
        DefineTerrain(kHardSeam, kTerrainSolid | kTerrainIndestructible, 500, 500).SpecialValue = 200;
        DefineTerrain(kEmptySeam, kTerrainSolid, 500, 0).SpecialValue = 200;
        Set(kVariableGameTicksPerSecond, 4);
        Set(work::kVariableWorkExperience, kExperience);
    }
    void TearDown() override
    {
        GetSettings().Game.ImpenetrableWalls = 0;
        MapFixture::TearDown();
    }

    static void Set(int32_t id, int32_t value) { GetGlobalVariables()->SetValue(id, uint32_t(value)); }
    // Sets WorkAmounts entry k.
    static void SetAmount(int32_t k, int32_t value) { Set(work::kWorkAmountVariable[k], value); }

    // A creature standing at (4, 4) of the local player's floor, working at
    // full rate, with the instance aimed at a tile.
    CCreature* Worker(int32_t tileX, int32_t tileY, uint8_t type = kWorkerType, uint16_t owner = 0)
    {
        CCreature* c = AddCreature(type, owner ? owner : local, Centre(4), Centre(4));
        if (!c)
            return nullptr;
        c->WorkModifier = 4096;
        c->WorkEnhancement = 0;
        Aim(c, tileX, tileY);
        return c;
    }
    static void Aim(CCreature* c, int32_t tileX, int32_t tileY)
    {
        c->Instance.Target = CFixedVector{tileX * 4096, tileY * 4096, 0};
    }
    // The swing has not ended yet.
    static void Swinging(CCreature* c) { c->RenderInfo.FlagBits &= uint8_t(~(kRenderReachedEnd | kRenderWrapped)); }
    int32_t Messages(int32_t id, uint16_t player)
    {
        int32_t count = 0;
        for (const PlayerMessage* m : test::LiveMessages(world->MessageQueue, id))
            count += m->PlayerId == player ? 1 : 0;
        return count;
    }
    int32_t SamplesPlayed(int32_t sample) const
    {
        int32_t count = 0;
        for (const auto& p : sound.played)
            count += p.sample == sample ? 1 : 0;
        return count;
    }
    int64_t GoldOnTile(int32_t tileX, int32_t tileY)
    {
        int64_t total = 0;
        for (uint16_t tag = At(tileX, tileY)->MapWhoHead; tag != 0;) {
            CThing* thing = static_cast<CThing*>(ThingTagTable[tag]);
            if (CObject* object = dynamic_cast<CObject*>(thing); object && object->TypeId == kGoldPileType)
                total += object->GoldHeld;
            tag = thing->MapWhoNode.Next;
        }
        return total;
    }
};

// The dig amount by the tile's owner for the worker type (13 own, 5
// neutral, 14 enemy, with the possession factor), six times amount 13 for
// other types (never with the possession factor), and nothing for them
// while the players' walls are protected.
TEST_F(WorkHandlers, DigAmountsByOwnerTypePossessionAndProtection)
{
    SetAmount(13, -130);
    SetAmount(5, -50);
    SetAmount(14, -140);
    struct Case {
        const char* name;
        uint8_t type;
        int32_t owner;   // 0 own, 1 neutral, 2 enemy
        bool possessed;
        bool protectedWalls;
        int32_t change;
    };
    const Case cases[] = {
        {"worker, own wall", kWorkerType, 0, false, false, -130},
        {"worker, neutral rock", kWorkerType, 1, false, false, -50},
        {"worker, enemy wall", kWorkerType, 2, false, false, -140},
        {"possessed worker, neutral rock", kWorkerType, 1, true, false, -150},
        {"possessed worker, enemy wall", kWorkerType, 2, true, false, -420},
        {"worker while walls are protected", kWorkerType, 2, false, true, -140},
        {"fighter, enemy wall", kFighterType, 2, false, false, -780},
        {"fighter, own wall", kFighterType, 0, false, false, -780},
        {"possessed fighter", kFighterType, 1, true, false, -780},
        {"fighter while walls are protected", kFighterType, 2, false, true, 0},
    };
    for (const Case& c : cases) {
        const uint16_t owner = c.owner == 0 ? local : c.owner == 1 ? neutral : enemy;
        const uint8_t terrain = c.owner == 1 ? kRock : kWall;
        const uint16_t full = GetTerrain(terrain).FullHealth;
        SetTile(8, 8, terrain, owner, full);
        GetSettings().Game.ImpenetrableWalls = c.protectedWalls ? 1 : 0;
        CCreature* w = Worker(8, 8, c.type);
        ASSERT_NE(w, nullptr) << c.name;
        if (c.possessed)
            w->Flags |= kCreaturePossessed;
        EXPECT_EQ(w->InstanceDig(), 0) << c.name << ": one hit, the wall stands";
        EXPECT_EQ(int32_t(At(8, 8)->Health) - full, c.change) << c.name;
        EXPECT_EQ(w->ExperiencePoints, kExperience) << c.name;
    }
}

// The amount is (WorkModifier + WorkEnhancement) x amount / 4096 with an
// arithmetic shift: a negative amount rounds down, not towards zero.
TEST_F(WorkHandlers, WorkFactorsShiftArithmetically)
{
    SetAmount(5, -100);
    CCreature* w = Worker(8, 8);
    w->WorkModifier = 3276;   // 0.8
    w->WorkEnhancement = 0;
    EXPECT_EQ(w->GetWorkAmount(5, 0), -80);   // -79.98 rounded down
    w->WorkEnhancement = 4096;
    EXPECT_EQ(w->GetWorkAmount(5, 0), -180);
    SetAmount(5, 100);
    EXPECT_EQ(w->GetWorkAmount(5, 0), 179);
    // A huge factor stays within 32 bits.
    w->WorkModifier = INT32_MAX;
    SetAmount(5, INT32_MAX);
    EXPECT_EQ(w->GetWorkAmount(5, 0), INT32_MAX);
    // Indexes without a value read 0.
    EXPECT_EQ(w->GetWorkAmount(3, 0), 0);
    EXPECT_EQ(w->GetWorkAmount(16, 0), 0);
}

// A worker whose amount on a neutral tile is 0 leaves the tile alone: a
// rock already at 0 health does not fall.
TEST_F(WorkHandlers, NoDigOnANeutralTileWithoutAnAmount)
{
    SetAmount(5, 0);
    GetTerrain(kRock).TerrainAtZeroHealth = kFloor;
    SetTile(8, 8, kRock, neutral, 0);
    CCreature* w = Worker(8, 8);
    EXPECT_EQ(w->InstanceDig(), 0);
    EXPECT_EQ(At(8, 8)->TerrainType, kRock);
}

// A dug-out tile: the swing stops looping and the handler waits for the
// animation's end.
TEST_F(WorkHandlers, DugOutTileFinishesTheSwing)
{
    SetAmount(5, -300);
    GetTerrain(kRock).TerrainAtZeroHealth = kFloor;
    SetTile(8, 8, kRock, neutral, 200);
    CCreature* w = Worker(8, 8);
    Swinging(w);
    EXPECT_EQ(w->InstanceDig(), 1);
    EXPECT_EQ(At(8, 8)->TerrainType, kFloor);
    EXPECT_TRUE(w->RenderInfo.HasFlag(kRenderStopLooping));
    w->RenderInfo.FlagBits |= kRenderWrapped;
    EXPECT_EQ(w->InstanceDig(), 1) << "a wrap does not end a dig";
    w->RenderInfo.FlagBits |= kRenderReachedEnd;
    EXPECT_EQ(w->InstanceDig(), 0);
    EXPECT_EQ(w->ExperiencePoints, kExperience) << "no experience once the tile is gone";
}

// Mining: the gold of the health taken off, the player's mined gold, the
// purse up to its cap and the rest in a pile at the creature.
TEST_F(WorkHandlers, MiningFillsThePurseAndDropsTheRest)
{
    SetAmount(4, -50);
    struct Case {
        const char* name;
        int32_t held;
        int32_t purse;
        int64_t pile;
    };
    const Case cases[] = {
        {"empty purse", 0, 20, 0},
        {"nearly full purse", 90, 100, 10},
        {"purse at its cap", 100, 100, 20},
    };
    int32_t mined = 0;
    for (const Case& c : cases) {
        SetTile(8, 8, kGold, neutral, 500);
        CCreature* w = Worker(8, 8);
        w->GoldHeld = c.held;
        const int64_t pile = GoldOnTile(4, 4);
        EXPECT_EQ(w->InstanceMineGold(), 0) << c.name;
        EXPECT_EQ(At(8, 8)->Health, 450) << c.name;
        EXPECT_EQ(w->GoldHeld, c.purse) << c.name;
        EXPECT_EQ(GoldOnTile(4, 4) - pile, c.pile) << c.name;
        mined += 20;   // 200 x 500 / 500 - 200 x 450 / 500
        EXPECT_EQ(PlayerOf(local)->Stats.GoldMined, mined) << c.name;
        EXPECT_EQ(w->ExperiencePoints, kExperience) << c.name;
    }
}

// An indestructible seam gives its fixed gold each hit and never runs out.
TEST_F(WorkHandlers, IndestructibleSeamNeverRunsOut)
{
    SetAmount(4, -50);
    Set(work::kVariableIndestructibleSeamGold, 35);
    SetTile(8, 8, kHardSeam, neutral, 500);
    CCreature* w = Worker(8, 8);
    for (int32_t hit = 1; hit <= 4; ++hit) {
        EXPECT_EQ(w->InstanceMineGold(), 0) << hit;
        EXPECT_EQ(At(8, 8)->Health, 500) << hit;
        EXPECT_EQ(At(8, 8)->TerrainType, kHardSeam) << hit;
    }
    EXPECT_EQ(PlayerOf(local)->Stats.GoldMined, 140);
    EXPECT_EQ(w->GoldHeld, 100);
    EXPECT_EQ(GoldOnTile(4, 4), 40);
}

// A seam whose terrain has no full health gives no gold (no division by
// zero); the richest seam's gold is exact.
TEST_F(WorkHandlers, SeamGoldEdges)
{
    SetAmount(4, -50);
    SetTile(8, 8, kEmptySeam, neutral, 500);
    CCreature* w = Worker(8, 8);
    EXPECT_EQ(w->InstanceMineGold(), 0);
    EXPECT_EQ(At(8, 8)->Health, 0) << "a tile never holds more than its full health";
    EXPECT_EQ(w->GoldHeld, 0);
    EXPECT_EQ(PlayerOf(local)->Stats.GoldMined, 0);

    TerrainDefinition& rich = DefineTerrain(12, kTerrainSolid, 32000, 32000);
    rich.SpecialValue = 32767;
    rich.TerrainAtZeroHealth = kFloor;
    SetAmount(4, -32000);
    SetTile(9, 8, 12, neutral, 32000);
    Aim(w, 9, 8);
    Swinging(w);
    EXPECT_EQ(w->InstanceMineGold(), 1) << "the seam is gone: finish the swing";
    EXPECT_EQ(At(9, 8)->TerrainType, kFloor);
    EXPECT_EQ(PlayerOf(local)->Stats.GoldMined, 32767);
    EXPECT_EQ(w->GoldHeld, 100);
    EXPECT_EQ(GoldOnTile(4, 4), 32667);
}

// A seam mined out in a pet-dungeon game adds the mining score for a
// domain's creature (player number above 2), not for the hero side's.
TEST_F(WorkHandlers, MinedOutSeamScoresInPetDungeonGames)
{
    GetSettings().Game.GameMode = 4;
    SetAmount(4, -500);
    Set(work::kVariablePetDungeonMiningScore, 250);
    GetTerrain(kGold).TerrainAtZeroHealth = kFloor;
    SetTile(8, 8, kGold, neutral, 500);
    SetTile(9, 8, kGold, neutral, 500);
    CCreature* domain = Worker(8, 8);
    CCreature* heroic = Worker(9, 8, kWorkerType, hero);
    const int32_t before = world->LevelScore;
    domain->InstanceMineGold();
    EXPECT_EQ(At(8, 8)->TerrainType, kFloor);
    EXPECT_EQ(world->LevelScore - before, 250);
    heroic->InstanceMineGold();
    EXPECT_EQ(At(9, 8)->TerrainType, kFloor);
    EXPECT_EQ(world->LevelScore - before, 250);
    // Outside pet-dungeon games no score.
    GetSettings().Game.GameMode = 1;
    SetTile(8, 8, kGold, neutral, 500);
    domain->InstanceMineGold();
    EXPECT_EQ(world->LevelScore - before, 250);
}

// Claiming hits every turn until the floor is the creature's player's,
// then plays its sample and ends with the swing.
TEST_F(WorkHandlers, ClaimingHitsEveryTurnUntilTheFloorIsTaken)
{
    SetAmount(1, 30);
    SetTile(6, 4, kFloor, neutral, 0);
    CCreature* w = Worker(6, 4);
    ASSERT_EQ(w->StartInstanceAt(4, w->Instance.Target, 0, 0, 0), 1);
    for (int32_t turn = 1; turn <= 3; ++turn) {
        manager.GameTurn += 1;
        w->ProcessInstance();
        EXPECT_EQ(At(6, 4)->Health, 30 * turn) << turn;
        EXPECT_EQ(w->IsInstanceActive(), 1) << turn;
        EXPECT_EQ(w->ExperiencePoints, kExperience * turn) << turn;
    }
    EXPECT_EQ(SamplesPlayed(266), 0);
    manager.GameTurn += 1;
    w->ProcessInstance();
    EXPECT_EQ(At(6, 4)->TerrainType, kClaimed);
    EXPECT_EQ(At(6, 4)->GetOwnerTag(), local);
    EXPECT_EQ(SamplesPlayed(266), 1);
    EXPECT_EQ(SamplesPlayed(267), 0);
    EXPECT_EQ(w->IsInstanceActive(), 0) << "the animation had ended: the instance is over";
}

// Converting an enemy floor: one hit per instance; the possessed form also
// wrecks the traps and doors of the tile under the creature and releases
// the enemy's walls that lost their floor.
TEST_F(WorkHandlers, ConvertingEnemyFloor)
{
    SetAmount(2, -60);
    FillRect(6, 3, 7, 5, kClaimed, enemy);
    SetTile(8, 4, kWall, enemy, 800);
    for (int32_t y = 3; y <= 5; ++y)
        for (int32_t x = 6; x <= 7; ++x)
            At(x, y)->Health = 100;
    CCreature* w = Worker(6, 4);
    EXPECT_EQ(w->InstanceConvertFloor(), 0);
    EXPECT_EQ(At(6, 4)->Health, 40);
    EXPECT_EQ(w->ExperiencePoints, kExperience);

    // The possessed form on the tile it stands on: no experience, no
    // possession factor.
    DefineTrapType(1);
    DefineDoorType(1);
    CCreature* p = AddCreature(kWorkerType, local, Centre(7), Centre(4));
    p->WorkModifier = 4096;
    p->Flags |= kCreaturePossessed;
    Aim(p, 7, 4);
    CTrap* trap = AddTrap(1, enemy, 7, 4);
    CDoor* door = AddDoor(1, enemy, 7, 4);
    trap->Health = 50;
    door->Health = 70;
    EXPECT_EQ(p->InstanceConvertFloorPossessed(), 0);
    EXPECT_EQ(At(7, 4)->Health, 40);
    EXPECT_EQ(trap->Health, 50);
    EXPECT_EQ(p->InstanceConvertFloorPossessed(), 0);
    EXPECT_EQ(At(7, 4)->GetOwnerTag(), local) << "converted";
    EXPECT_LE(trap->Health, 0);
    EXPECT_LE(door->Health, 0);
    EXPECT_EQ(p->ExperiencePoints, 0);
    EXPECT_EQ(At(8, 4)->GetOwnerTag(), neutral) << "the enemy wall beside lost its floor";
}

// Reinforcing a neutral wall beside the player's floor; once it is done the
// swing ends on its end or a wrap, with the reinforcing sample.
TEST_F(WorkHandlers, ReinforcingEndsWithItsSample)
{
    SetAmount(7, 60);
    GetTerrain(kRock).TerrainAtFullHealth = kWall;
    SetTile(6, 4, kRock, neutral, 900);
    CCreature* w = Worker(6, 4);
    Swinging(w);
    EXPECT_EQ(w->InstanceReinforceWall(), 0);
    EXPECT_EQ(At(6, 4)->Health, 960);
    EXPECT_EQ(w->InstanceReinforceWall(), 1);
    EXPECT_EQ(At(6, 4)->TerrainType, kWall);
    EXPECT_EQ(At(6, 4)->GetOwnerTag(), local);
    EXPECT_EQ(SamplesPlayed(829), 0);
    w->RenderInfo.FlagBits |= kRenderWrapped;
    EXPECT_EQ(w->InstanceReinforceWall(), 0);
    EXPECT_EQ(SamplesPlayed(829), 1);
    EXPECT_EQ(w->ExperiencePoints, 2 * kExperience);
}

// Repairing an own damaged tile up to its full health.
TEST_F(WorkHandlers, RepairingAnOwnTile)
{
    SetAmount(8, 40);
    SetTile(8, 8, kWall, local, 700);
    CCreature* w = Worker(8, 8);
    Swinging(w);
    EXPECT_EQ(w->InstanceRepairTile(), 0);
    EXPECT_EQ(At(8, 8)->Health, 740);
    At(8, 8)->Health = 790;
    EXPECT_EQ(w->InstanceRepairTile(), 1);
    EXPECT_EQ(At(8, 8)->Health, 800);
    w->RenderInfo.FlagBits |= kRenderReachedEnd;
    EXPECT_EQ(w->InstanceRepairTile(), 0);
}

// Breaking another player's wall: the stored amount itself, no experience;
// its owner hears of it once.
TEST_F(WorkHandlers, BreakingAWallTellsItsOwnerOnce)
{
    SetAmount(14, -500);
    SetTile(8, 8, kWall, enemy, 800);
    CCreature* w = Worker(8, 8, kFighterType);
    w->WorkModifier = 2048;
    EXPECT_EQ(w->InstanceBreakWall(), 0);
    EXPECT_EQ(At(8, 8)->Health, 300);
    EXPECT_EQ(Messages(12, enemy), 0);
    EXPECT_EQ(w->InstanceBreakWall(), 0);
    EXPECT_EQ(At(8, 8)->TerrainType, kRock);
    EXPECT_EQ(Messages(12, enemy), 1);
    EXPECT_EQ(w->ExperiencePoints, 0);
    // The tile is no wall of a player now: finish on the end or a wrap.
    Swinging(w);
    EXPECT_EQ(w->InstanceBreakWall(), 1);
    w->RenderInfo.FlagBits |= kRenderWrapped;
    EXPECT_EQ(w->InstanceBreakWall(), 0);
}

// The room handlers: attacking an enemy's or the neutral player's room,
// repairing an own room below its full health.
TEST_F(WorkHandlers, AttackingAndRepairingRooms)
{
    SetAmount(9, -20);
    SetAmount(11, -5);
    SetAmount(12, 25);
    DefineRoomType(kRoomType, kRoomFloor);
    CRoom* enemyRoom = AddRoom(kRoomType, enemy, Square(7, 7, 8, 8));
    CRoom* neutralRoom = AddRoom(kRoomType, neutral, Square(7, 9, 8, 9));
    CRoom* ownRoom = AddRoom(kRoomType, local, Square(2, 8, 3, 9));
    for (CRoom* room : {enemyRoom, neutralRoom})
        room->FlagByte |= 1;  // destroyed: open to a claim
    enemyRoom->Health = neutralRoom->Health = 100;
    CCreature* w = Worker(7, 7);
    EXPECT_EQ(w->InstanceAttackRoom(), 0);
    EXPECT_EQ(enemyRoom->Health, 80);
    Aim(w, 8, 9);
    EXPECT_EQ(w->InstanceAttackRoom(), 0);
    EXPECT_EQ(neutralRoom->Health, 95);
    EXPECT_EQ(w->ExperiencePoints, 2 * kExperience);

    // Full health of the own room: 4 tiles x 50.
    ownRoom->Health = 180;
    Aim(w, 3, 9);
    EXPECT_EQ(w->InstanceRepairRoom(), 0);
    EXPECT_EQ(ownRoom->Health, 200) << "a repair stops at the full health";
    EXPECT_EQ(w->InstanceRepairRoom(), 0);
    EXPECT_EQ(ownRoom->Health, 200) << "at full health: no repair";
    Aim(w, 7, 7);
    EXPECT_EQ(w->InstanceRepairRoom(), 0);
    EXPECT_EQ(enemyRoom->Health, 80) << "another player's room is not repaired";
    EXPECT_EQ(w->ExperiencePoints, 5 * kExperience);
    // No room on the tile: the swing ends.
    Aim(w, 10, 10);
    Swinging(w);
    EXPECT_EQ(w->InstanceRepairRoom(), 1);
    EXPECT_EQ(w->InstanceAttackRoom(), 1);
}

// Destroying a room tile: only rooms whose type allows it; a hero strikes
// ten times the amount and tells the owner while the tile stands.
TEST_F(WorkHandlers, DestroyingRoomTiles)
{
    SetAmount(10, -3);
    RoomDefinition& type = DefineRoomType(kRoomType, kRoomFloor);
    AddRoom(kRoomType, local, Square(7, 7, 8, 8));
    for (auto [x, y] : Square(7, 7, 8, 8))
        At(x, y)->Health = 50;
    CCreature* heroic = Worker(7, 7, kFighterType, hero);
    EXPECT_EQ(heroic->InstanceDestroyRoomTile(), 0);
    EXPECT_EQ(At(7, 7)->Health, 50) << "the room type does not allow it";
    EXPECT_EQ(heroic->ExperiencePoints, kExperience);

    type.FlagByte = 0x80;
    EXPECT_EQ(heroic->InstanceDestroyRoomTile(), 0);
    EXPECT_EQ(At(7, 7)->Health, 20);
    EXPECT_EQ(Messages(34, local), 1);

    CCreature* raider = Worker(8, 8, kFighterType, enemy);
    EXPECT_EQ(raider->InstanceDestroyRoomTile(), 0);
    EXPECT_EQ(At(8, 8)->Health, 47);
    EXPECT_EQ(Messages(34, local), 1) << "only heroes tell the owner";
    EXPECT_EQ(raider->ExperiencePoints, 0);
}

// A saved record's Target off the map names no tile: every handler answers
// 0 at once and changes nothing.
TEST_F(WorkHandlers, TargetOffTheMapDoesNothing)
{
    using Handler = int32_t (CCreature::*)();
    const Handler handlers[] = {
        &CCreature::InstanceDig,         &CCreature::InstanceMineGold,      &CCreature::InstanceClaimFloor,
        &CCreature::InstanceConvertFloor, &CCreature::InstanceConvertFloorPossessed,
        &CCreature::InstanceReinforceWall, &CCreature::InstanceRepairTile, &CCreature::InstanceBreakWall,
        &CCreature::InstanceAttackRoom,  &CCreature::InstanceDestroyRoomTile, &CCreature::InstanceRepairRoom,
    };
    for (int32_t k = 0; k < work::kWorkAmountCount; ++k)
        if (work::kWorkAmountVariable[k] != 0)
            SetAmount(k, -100);
    CCreature* w = Worker(0, 0);
    const CFixedVector targets[] = {{-1, 4096, 0}, {12 * 4096, 0, 0}, {0, INT32_MAX, 0}, {INT32_MIN, INT32_MIN, 0}};
    const uint32_t checksum = Map().GetElementsChecksum();
    for (const CFixedVector& target : targets) {
        for (Handler handler : handlers) {
            w->Instance.Target = target;
            Swinging(w);
            EXPECT_EQ((w->*handler)(), 0);
        }
    }
    EXPECT_EQ(Map().GetElementsChecksum(), checksum);
    EXPECT_EQ(w->ExperiencePoints, 0);
    EXPECT_FALSE(w->RenderInfo.HasFlag(kRenderStopLooping));
}

} // namespace
