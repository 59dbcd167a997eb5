// The workers' ring search over the map's block summary: on random maps
// under random changes made through the game's own operations, the kept
// summary equals one built afresh and never says "none" for a block where
// the rules find a tile that may hold work; and a run of searches with the
// summary in use answers, draws and changes exactly what the same run does
// when every tile is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/world/MapTestSupport.h"
#include "game/world/TileWorkSummary.h"

namespace {

using namespace maptest;

constexpr uint8_t kRsImp = 1;
constexpr uint8_t kRsGoldPile = 3;
constexpr uint8_t kRsBarrel = 4;
constexpr uint8_t kRsBook = 5;
constexpr uint8_t kTileHiddenBit = 0x20;
constexpr int32_t kUnlimited = 2147483647;

class WorkerRingSearch : public MapFixture {
protected:
    void SetUp() override
    {
        MapFixture::SetUp();
        Define();
    }
    void Define()
    {
        CreatureTypeData& type = DefineCreatureType(kRsImp);
        type.TypeFlags = kCreatureTypeWorker;
        type.MaxHealth = 100;
        type.Width = 400;
        type.Height = 600;
        type.MaxGold = 100;
        type.TurnRate = 2048;
        type.MovementSpeeds[0] = 300;
        DefineObjectType(kRsGoldPile, objectflag::kGoldFlag).Health = 100;
        DefineObjectType(kRsBarrel, 0).Health = 100;
        DefineObjectType(kRsBook, 0x8).Health = 100;
        GetGlobalVariables()->SetValue(kVariableGameTicksPerSecond, 4);
        manager.GameTurn = 100;
        world->MessageQueue.Shutdown();
        ASSERT_EQ(world->MessageQueue.Init(world.get()), 1);
    }

    // A random map of every kind of tile, objects, workers of two players,
    // dig tasks and door tasks (some on tiles that lost their door).
    void Build(std::mt19937& random, int32_t width, int32_t height)
    {
        OpenGrid(uint32_t(width), uint32_t(height));
        // About half the 8 x 8 blocks are whole rock, which holds no work
        // for anyone, so that the searches pass over blocks and rings.
        std::vector<uint8_t> busy(size_t((width + 7) / 8) * size_t((height + 7) / 8));
        for (uint8_t& b : busy)
            b = random() % 2;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t r = busy[size_t(x / 8 + y / 8 * ((width + 7) / 8))] ? random() % 100 : 0;
                const uint16_t part = uint16_t(random() % 1000);
                if (r == 0)
                    SetTile(x, y, kRock, neutral, 1000);
                else if (r < 30)
                    SetTile(x, y, kRock, neutral, r < 25 ? 1000 : part);
                else if (r < 42)
                    SetTile(x, y, kFloor, neutral);
                else if (r < 58)
                    SetTile(x, y, kClaimed, local, 100);
                else if (r < 68)
                    SetTile(x, y, kClaimed, enemy, 100);
                else if (r < 74)
                    SetTile(x, y, kWall, local, r < 71 ? 800 : uint16_t(part % 800));
                else if (r < 78)
                    SetTile(x, y, kWall, enemy, uint16_t(part % 800));
                else if (r < 82)
                    SetTile(x, y, kWater, neutral);
                else if (r < 84)
                    SetTile(x, y, kLava, neutral);
                else if (r < 88)
                    SetTile(x, y, kGold, neutral, uint16_t(part % 500));
                else if (r < 91)
                    SetTile(x, y, kImpenetrable, neutral);
                else
                    SetTile(x, y, kClaimed, local, 100);
                // A tenth of the tiles hidden from the search (a freshly
                // opened map has every tile so).
                if (random() % 10 == 0)
                    At(x, y)->FlagByte |= kTileHiddenBit;
                else
                    At(x, y)->FlagByte &= uint8_t(~kTileHiddenBit);
            }
        for (int32_t i = 0; i < 20; ++i)
            NewObject(random);
        for (int32_t i = 0; i < 6; ++i) {
            const uint16_t owner = i < 4 ? local : enemy;
            int32_t x = 0, y = 0;
            OpenTile(random, &x, &y);
            CCreature* imp = AddCreature(kRsImp, owner, Centre(x), Centre(y));
            ASSERT_NE(imp, nullptr);
            imp->State.SetState(10);
            imps.push_back(imp);
        }
        for (int32_t i = 0; i < 12; ++i) {
            const int32_t x = 1 + int32_t(random() % uint32_t(width - 2));
            const int32_t y = 1 + int32_t(random() % uint32_t(height - 2));
            CPlayer* player = world->GetPlayer(i % 3 == 2 ? enemy : local);
            if (i < 6) {
                player->Tasks.AddTask(1, x, y);
            } else {
                if (i % 2 == 0)
                    Map().SetDoorFlag(x, y, 1);
                player->Tasks.AddTask(11, x, y);
            }
        }
    }
    void OpenTile(std::mt19937& random, int32_t* x, int32_t* y)
    {
        for (int32_t tries = 0; tries < 1000; ++tries) {
            *x = int32_t(random() % Map().Width);
            *y = int32_t(random() % Map().Height);
            if (!IsSolidTerrain(At(*x, *y)->GetTerrain()))
                return;
        }
    }
    void NewObject(std::mt19937& random)
    {
        static constexpr uint8_t kTypes[] = {kRsGoldPile, kRsBarrel, kRsBook};
        const uint8_t type = kTypes[random() % 3];
        const uint16_t owner = random() % 4 == 0 ? local : neutral;
        const int32_t x = int32_t(random() % Map().Width), y = int32_t(random() % Map().Height);
        CObject* object = nullptr;
        if (world->Things.CreateObject(type, owner, CFixedVector{Centre(x), Centre(y), 0}, &object) && object) {
            if (type == kRsGoldPile)
                object->AddGoldHeld(50);
            objects.push_back(object);
        }
    }
    // One change through the game's operations: a terrain change, a blow
    // or repair, an object made, moved or taken off the map.
    void Change(std::mt19937& random)
    {
        static constexpr uint8_t kTerrains[] = {kRock, kFloor, kClaimed, kWall, kWater, kLava, kGold};
        const int32_t x = int32_t(random() % Map().Width), y = int32_t(random() % Map().Height);
        const uint16_t players[] = {local, enemy, neutral};
        switch (random() % 5) {
        case 0:
            Map().ChangeTerrain(x, y, kTerrains[random() % 7], players[random() % 3], 1, 1);
            break;
        case 1: {
            const int32_t amount = int32_t(random() % 601) - 300;
            Map().ChangeTileHealth(x, y, &amount, players[random() % 2]);
            break;
        }
        case 2:
            NewObject(random);
            break;
        case 3:
            if (!objects.empty()) {
                CObject* object = objects[random() % objects.size()];
                object->MoveToWithoutFloorCheck(CFixedVector{Centre(x), Centre(y), 0});
            }
            break;
        default:
            if (!objects.empty())
                objects[random() % objects.size()]->RemoveFromMapWho();
            break;
        }
    }

    // The rules' own tile conditions, written from the rules and not from
    // the summary: a tile where a test may find work for the player.
    bool MayHoldObjectWork(int32_t x, int32_t y, uint16_t player)
    {
        const MapElement& tile = *At(x, y);
        bool object = false;
        WalkTagList<CThing>(tile.MapWhoHead, &CThing::MapWhoNode,
                            [&](CThing* thing) { object = object || thing->Type == kThingObject; });
        return object && (tile.GetOwnerTag() == player || (tile.GetTerrain().Flags & kTerrainWater));
    }
    bool MayHoldWallWork(int32_t x, int32_t y, uint16_t player)
    {
        const MapElement& tile = *At(x, y);
        const TerrainDefinition& terrain = tile.GetTerrain();
        return IsSolidTerrain(terrain) && !(terrain.Flags & kTerrainIndestructible) &&
               (tile.GetOwnerTag() == player || tile.GetOwnerTag() == neutral) && tile.Health < terrain.FullHealth;
    }
    bool MayHoldClaimWork(int32_t x, int32_t y, uint16_t player)
    {
        const MapElement& tile = *At(x, y);
        const TerrainDefinition& terrain = tile.GetTerrain();
        if (IsSolidTerrain(terrain) || (terrain.Flags & (kTerrainWater | kTerrainLava)) || tile.GetOwnerTag() == player)
            return false;
        static constexpr int32_t kSides[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        for (const auto& side : kSides) {
            const int32_t nx = x + side[0], ny = y + side[1];
            if (!Map().IsTileOnMap(nx, ny))
                continue;
            const MapElement& n = *At(nx, ny);
            const TerrainDefinition& floor = n.GetTerrain();
            if (n.GetOwnerTag() == player && (floor.Flags & kTerrainOwnable) && !IsSolidTerrain(floor))
                return true;
        }
        return false;
    }

    // The kept summary equals a fresh one, and no block is "none" where a
    // tile may hold work.
    void CheckSummary(const char* when)
    {
        const TileWorkSummary& summary = Map().GetWorkSummary();
        const int32_t width = int32_t(Map().Width), height = int32_t(Map().Height);
        int32_t mismatches = 0, misses = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                if (summary.TileMask(x, y) != TileWorkSummary::ComputeTileMask(Map(), x, y))
                    ++mismatches;
                constexpr int32_t kShift = TileWorkSummary::kBlockShift;
                const uint64_t block = summary.BlockMask(x >> kShift, y >> kShift);
                for (uint16_t player : {local, enemy, neutral, hero}) {
                    if (MayHoldObjectWork(x, y, player) &&
                        !(block & TileWorkSummary::QueryMask(TileWorkSummary::kObjects, player)))
                        ++misses;
                    if (MayHoldWallWork(x, y, player) &&
                        !(block & TileWorkSummary::QueryMask(TileWorkSummary::kWeakWall, player)))
                        ++misses;
                    if (MayHoldClaimWork(x, y, player) &&
                        !(block & TileWorkSummary::QueryMask(TileWorkSummary::kClaimable, player)))
                        ++misses;
                }
            }
        EXPECT_EQ(mismatches, 0) << when;
        EXPECT_EQ(misses, 0) << when;
    }

    // Everything a search may answer, draw or change.
    struct Outcome {
        int32_t result = 0;
        uint32_t seed = 0;
        uint32_t tasks = 0;
        uint32_t tiles = 0;
        std::vector<int32_t> workers;
        bool operator==(const Outcome&) const = default;
    };
    // The searches by type that walk rings (claim, reinforcing, loose gold,
    // carrying), or the whole choice of a job (its near scan after a drop
    // and its last search with the lesser test included).
    Outcome Search(CCreature* imp, int32_t search, bool dropped, int32_t range)
    {
        static constexpr int32_t kTypes[] = {3, 6, 7, 8};
        Outcome out;
        if (search < 4) {
            out.result = imp->State.ImpTryTaskType(kTypes[search], range);
        } else {
            world->GetPlayer(imp->PlayerId)->ImpProcessedCounter = 0;
            imp->State.JustDropped = dropped ? 1 : 0;
            out.result = imp->State.ImpFindWork();
        }
        out.seed = world->GameSeed;
        out.tasks = world->GetPlayer(local)->Tasks.GetChecksum() ^ (world->GetPlayer(enemy)->Tasks.GetChecksum() << 1);
        out.tiles = Map().GetElementsChecksum();
        for (CCreature* c : imps)
            out.workers.insert(out.workers.end(),
                               {c->State.CurrentState, c->State.UtilityNewState, int32_t(c->State.ImpTaskID),
                                c->State.ImpTaskPositionX, c->State.ImpTaskPositionY, c->State.LastTaskType});
        return out;
    }
    // A run of changes and searches from one seed.
    std::vector<Outcome> Run(uint32_t seed, int32_t width, int32_t height, bool summaryInUse)
    {
        std::mt19937 random(seed);
        Build(random, width, height);
        Map().WorkSummary().InUse = summaryInUse;
        static constexpr int32_t kRanges[] = {0, 4096, 3 * 4096, 8192, kUnlimited, kUnlimited};
        std::vector<Outcome> outcomes;
        for (int32_t round = 0; round < 60; ++round) {
            Change(random);
            CCreature* imp = imps[random() % imps.size()];
            // Now and then the worker searches from the map's edge.
            if (random() % 4 == 0) {
                const int32_t x = random() % 2 ? 0 : int32_t(Map().Width) - 1;
                imp->MoveToWithoutFloorCheck(CFixedVector{Centre(x), Centre(int32_t(random() % Map().Height)), 0});
            }
            const int32_t search = int32_t(random() % 6);
            const bool dropped = random() % 2 == 0;
            outcomes.push_back(Search(imp, search, dropped, kRanges[random() % 6]));
        }
        objects.clear();
        imps.clear();
        return outcomes;
    }

    std::vector<CObject*> objects;
    std::vector<CCreature*> imps;
};

struct MapCase {
    uint32_t seed;
    int32_t width;
    int32_t height;
};
// Sizes that are and are not whole blocks, a map of one block, a long thin
// one.
constexpr MapCase kMaps[] = {{1, 40, 32}, {2, 37, 29}, {3, 8, 8}, {4, 61, 11}, {5, 3, 50}, {6, 64, 64}};

} // namespace

TEST_F(WorkerRingSearch, TheKeptSummaryEqualsAFreshOneAndMissesNoTileUnderChanges)
{
    for (const MapCase& m : kMaps) {
        SCOPED_TRACE(testing::Message() << "seed " << m.seed << ", " << m.width << " x " << m.height);
        std::mt19937 random(m.seed);
        Build(random, m.width, m.height);
        CheckSummary("as built");
        for (int32_t round = 0; round < 20; ++round) {
            for (int32_t i = 0; i < 10; ++i)
                Change(random);
            CheckSummary("after changes");
        }
        // Tiles changed behind the map's back need the summary rebuilt:
        // invalidated, it is read afresh.
        At(1, 1)->Health = 0;
        Map().WorkSummary().Invalidate();
        CheckSummary("rebuilt");
        objects.clear();
        imps.clear();
        TearDown();
        SetUp();
    }
}

TEST_F(WorkerRingSearch, SearchesAnswerDrawAndChangeAsTheFullWalkDoes)
{
    for (const MapCase& m : kMaps) {
        SCOPED_TRACE(testing::Message() << "seed " << m.seed << ", " << m.width << " x " << m.height);
        const std::vector<Outcome> skipping = Run(m.seed, m.width, m.height, true);
        TearDown();
        SetUp();
        const std::vector<Outcome> walking = Run(m.seed, m.width, m.height, false);
        TearDown();
        SetUp();
        ASSERT_EQ(skipping.size(), walking.size());
        int32_t found = 0;
        for (size_t i = 0; i < skipping.size(); ++i) {
            EXPECT_EQ(skipping[i].result, walking[i].result) << "search " << i;
            EXPECT_EQ(skipping[i].seed, walking[i].seed) << "search " << i;
            EXPECT_EQ(skipping[i].tasks, walking[i].tasks) << "search " << i;
            EXPECT_EQ(skipping[i].tiles, walking[i].tiles) << "search " << i;
            EXPECT_EQ(skipping[i].workers, walking[i].workers) << "search " << i;
            found += walking[i].result;
        }
        // The run is worth comparing only when searches both find and miss.
        EXPECT_GT(found, 0);
        EXPECT_LT(found, int32_t(walking.size()));
    }
}

TEST_F(WorkerRingSearch, AFarDoorTaskIsFoundThroughEmptyBlocks)
{
    // Rock everywhere but a strip of the player's floor; the only job is a
    // door task far off, which the summary does not hold.
    OpenGrid(48, 48);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            SetTile(x, y, kRock, neutral, 1000);
            At(x, y)->FlagByte &= uint8_t(~kTileHiddenBit);
        }
    FillRect(2, 2, 45, 3, kClaimed, local);
    FillRect(44, 2, 45, 45, kClaimed, local);
    Map().SetDoorFlag(45, 40, 1);
    CPlayer& player = *world->GetPlayer(local);
    player.Tasks.AddTask(11, 45, 40);
    CCreature* imp = AddCreature(kRsImp, local, Centre(3), Centre(3));
    ASSERT_NE(imp, nullptr);
    imp->State.SetState(10);
    // Full-health rock holds no wall work, and nothing lies on the floor:
    // every block but the door's is empty for this player.
    const TileWorkSummary& summary = Map().GetWorkSummary();
    const uint64_t query = TileWorkSummary::QueryMask(TileWorkSummary::kObjects | TileWorkSummary::kWeakWall, local);
    EXPECT_EQ(summary.BlockMask(45 >> 3, 40 >> 3) & query, 0u);
    player.ImpProcessedCounter = 0;
    EXPECT_EQ(imp->State.ImpFindWork(), 1);
    EXPECT_EQ(imp->State.LastTaskType, 1) << "a door job";
    EXPECT_EQ(imp->State.ImpTaskPositionX, 45);
    EXPECT_EQ(imp->State.ImpTaskPositionY, 40);
}
