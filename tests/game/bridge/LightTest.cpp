// Lights: creation limits, descriptor lights, pulses, fades, countdowns,
// and removal by point and by tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "game/bridge/EffectRig.h"
#include "game/bridge/GameMessage.h"
#include "game/rooms/Room.h"
#include "game/support/WorldTestSupport.h"
#include "game/world/Map.h"
#include "game/world/Tag.h"

namespace lighttest {

using effectrig::At;
using effectrig::Rig;

// The light comes back through the out pointer, which stays null when none could be made; the test
// that fills up the slots ends its loop on that. Colour 200, 100, 50 is fixed here, and the
// expected reds in the pulse and fade tests are worked out from 200.
CLight* Make(Rig& rig, const CFixedVector& at, int32_t radius = 1000, uint32_t flags = 0)
{
    void* out = nullptr;
    rig.bridge.CreateLight(at, 200, 100, 50, 128, radius, flags, &out);
    return static_cast<CLight*>(out);
}

} // namespace lighttest

using namespace lighttest;

TEST(Light, CreationCapsTheRadiusAndLinksAtTheHead)
{
    Rig rig;
    CLight* a = Make(rig, At(1, 1), 20000);
    ASSERT_NE(a, nullptr);
    // The 20000 asked for is cut to the greatest radius a light may have.
    EXPECT_EQ(a->Radius, 10112);
    // The rising bit is set even on a light that does not pulse, so it says nothing by itself
    // about pulsing. A life of -1 means no countdown runs.
    EXPECT_EQ(a->LightFlags, kLightPulseRising);
    EXPECT_EQ(a->Life, -1);
    EXPECT_EQ(a->PulseLevel, 1);
    CLight* b = Make(rig, At(1, 1), 500, kLightPulse);
    EXPECT_EQ(rig.bridge.GetFirstLight(), b);
    // Asking for a pulse brings the descriptor bit along, although no light block was involved.
    EXPECT_EQ(b->LightFlags, kLightPulse | kLightDescriptor | kLightPulseRising);
    EXPECT_EQ(b->Next, a);
}

TEST(Light, DescriptorBlocksGiveTwoThirdsOfTheRadiusAndOwnerColours)
{
    Rig rig;
    rig.world.playerColour = (255 << 16) | (0 << 8) | 128;  // 0xAARRGGBB: red 255, blue 128
    EffectLightBlock block;
    block.Offset[2] = 100;
    block.Radius = 3000;
    block.Colour[0] = block.Colour[1] = block.Colour[2] = 200;
    // A block without the present bit answers null, so callers have to expect no light from it.
    EXPECT_EQ(rig.bridge.CreateLightFromBlock(At(2, 2), block, 128, 1), nullptr) << "no bit 0: no light";
    block.Flags = kLightBlockPresent | kLightBlockOwnerColour;
    CLight* light = rig.bridge.CreateLightFromBlock(At(2, 2), block, 128, 1);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->Radius, 2000);
    EXPECT_EQ(light->Position.z, 100);
    // The block's 200 is scaled by the owner's channel: red 255 keeps 200, and blue 128, about
    // half, gives 100. Green 0 would give 0 but is held up at 32, so an owner's colour does not
    // put a channel out entirely.
    EXPECT_EQ(light->BaseColour[0], 200);
    EXPECT_EQ(light->BaseColour[1], 32);
    EXPECT_EQ(light->BaseColour[2], 100);
    EXPECT_TRUE(light->LightFlags & kLightDescriptor);

    // The owner bit is dropped, so the base is the plain 200 again. The two extra bits add 256 to
    // red and blue, 200 + 256 = 456, and leave green alone; a base colour therefore has to hold
    // more than a byte.
    block.Flags = kLightBlockPresent | 0x800 | 0x2000;
    light = rig.bridge.CreateLightFromBlock(At(2, 2), block, 128, 1);
    EXPECT_EQ(light->BaseColour[0], 456);
    EXPECT_EQ(light->BaseColour[1], 200);
    EXPECT_EQ(light->BaseColour[2], 456);
}

TEST(Light, APulseRisesToTheTopAndFallsBack)
{
    Rig rig;
    CLight* light = Make(rig, At(1, 1), 1000, kLightPulse);
    std::vector<int32_t> levels;
    for (int i = 0; i < 52; ++i) {
        // The level is read before the update, so the first entry is the starting level 1.
        levels.push_back(light->PulseLevel);
        light->Update();
    }
    std::vector<int32_t> expected;
    // The rise has 26 levels, 1 to 251 in tens, the fall 25 from 241 back to 1, and the next rise
    // begins with 11: 52 in all, one for each update. Neither turning point is repeated.
    for (int v = 1; v <= 251; v += 10)
        expected.push_back(v);
    for (int v = 241; v >= 1; v -= 10)
        expected.push_back(v);
    expected.push_back(11);
    EXPECT_EQ(levels, expected);
    // An update works out the colour from the level it finds and then moves the level on. The last
    // one found 11, giving 2200 >> 8 = 8, though the level has since gone further.
    EXPECT_EQ(light->Colour[0], (11 * 200) >> 8);
}

TEST(Light, FadesRunTheirLengthAndALengthOfZeroDoesNothing)
{
    Rig rig;
    CLight* light = Make(rig, At(1, 1));
    // The length covers both halves, so each takes 5 steps of 200 / 5 = 40. Red goes 0 to 200 in
    // six updates and back to 0 in six more, with 200 shown twice at the turn, and the thirteenth
    // update shows the light staying dark once the fade is over.
    light->FadeInOut(10);
    std::vector<int32_t> reds;
    for (int i = 0; i < 13; ++i) {
        light->Update();
        reds.push_back(light->Colour[0]);
    }
    const std::vector<int32_t> expected = {0, 40, 80, 120, 160, 200, 200, 160, 120, 80, 40, 0, 0};
    EXPECT_EQ(reds, expected);
    EXPECT_FALSE(light->LightFlags & (kLightFadeIn | kLightFadeOut | kLightFadeInOut));

    CLight* still = Make(rig, At(2, 1));
    still->FadeIn(0);
    still->FadeOut(0);
    // A length of 1 halves to 0 in whole numbers, so it counts as no fade, just as the zeros above
    // do.
    still->FadeInOut(1);
    EXPECT_FALSE(still->LightFlags & (kLightFadeIn | kLightFadeOut | kLightFadeInOut));
    // Setting the bit by hand gets round the refusal in FadeIn, so Update itself has to cope with
    // the zero length; it keeps the light alive at its full red.
    still->LightFlags |= kLightFadeIn;  // a fade of length 0 however it came
    EXPECT_EQ(still->Update(), 1);
    EXPECT_EQ(still->Colour[0], 200);
}

TEST(Light, ACountdownOfThreeEndsAtTheThirdUpdate)
{
    Rig rig;
    CLight* light = Make(rig, At(1, 1));
    light->Life = 3;
    EXPECT_EQ(light->Update(), 1);
    EXPECT_EQ(light->Update(), 1);
    // A result of 0 only reports that the light is finished. Update does not free it, which is why
    // the test still has to destroy it.
    EXPECT_EQ(light->Update(), 0);
    rig.bridge.DestroyLight(light);
    // The same countdown run through the bridge, which acts on the 0 itself: a life of 2 survives
    // one call and ends in the second.
    Make(rig, At(1, 1))->Life = 2;
    rig.bridge.UpdateEffects(1);
    EXPECT_EQ(rig.LightCount(), 1);
    rig.bridge.UpdateEffects(1);
    EXPECT_EQ(rig.LightCount(), 0) << "the bridge destroys a light whose countdown ran out";
}

TEST(Light, RemovalByPointAndByTile)
{
    Rig rig;
    // Four lights share the tile and differ only in height, so each removal below shows whether it
    // goes by the exact point, by the tile or by the light's kind.
    CLight* free = Make(rig, At(3, 3, 10));
    CLight* torch = Make(rig, At(3, 3, 20), 1000, kLightTorchFlags);
    Make(rig, At(3, 3, 30));
    // HandLight holds a handle, and a light held in this way is kept from removal by point even
    // when the point matches.
    rig.bridge.HandLight = Make(rig, At(3, 3, 40))->GetHandle();
    rig.bridge.RemoveLightAtPoint(At(3, 3, 11));
    EXPECT_EQ(rig.LightCount(), 4) << "nothing stands exactly there";
    rig.bridge.RemoveLightAtPoint(At(3, 3, 40));
    EXPECT_EQ(rig.LightCount(), 4) << "a permanent slot keeps its light";
    rig.bridge.RemoveLightAtPoint(At(3, 3, 10));
    EXPECT_EQ(rig.LightCount(), 3);
    // The pointer is stale by now; FindLight is given it only to look for, and answers null.
    EXPECT_EQ(rig.bridge.FindLight(free), nullptr);
    EXPECT_TRUE(torch->IsTileLight());
    // Three lights are left on the tile, at heights 20, 30 and 40. The one at 20 has the torch
    // flags and is taken; the plain light and the hand light stay.
    rig.bridge.RemoveLightsOnTile(3, 3);
    EXPECT_EQ(rig.LightCount(), 2) << "only the tile light goes";
    // The address has to be looked up among the lights before anything is read through it, or this
    // call would crash.
    rig.bridge.DestroyLight(reinterpret_cast<void*>(0x1234));  // not a light: ignored
    EXPECT_EQ(rig.LightCount(), 2);
}

TEST(Light, CreationFailsWithoutAFreeSlot)
{
    Rig rig;
    std::vector<CLight*> lights;
    // Make answers null once no slot is left, which ends the loop.
    while (CLight* light = Make(rig, At(1, 1)))
        lights.push_back(light);
    EXPECT_GT(lights.size(), 100u);
    // One slot given back from among the others is enough for the next light; it need not be the
    // last one taken.
    rig.bridge.DestroyLight(lights[5]);
    EXPECT_NE(Make(rig, At(1, 1)), nullptr);
}

namespace lighttest {

// A world of 8 x 8 floor tiles with torch walls where the test puts them.
struct TorchWorld {
    // Each step builds on the one before: the terrain table needs room before Define writes to it,
    // and the map must be open before its tiles are changed. Failures are gathered in ok, as a
    // gtest ASSERT cannot be used in a constructor, so a test has to check ok first.
    TorchWorld()
    {
        ResetTagHint();
        world = std::make_unique<CWorld>();
        ok = manager.AttachWorld(world.get()) == 1 && world->TerrainTypes.Allocate(256) == 1;
        // Terrain 1 is the wall and terrain 2 the floor. The map starts as floor throughout, and
        // tests turn single tiles into terrain 1.
        Define(1, kTerrainSolid | kTerrainLitFromNeighbours);
        Define(2, 0);
        ok = ok && world->Map.Open(world.get(), 8, 8) == 1;
        for (int32_t y = 0; ok && y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                world->Map.ChangeTerrain(x, y, 2, 0, 0, 0);
        bridge.GameManager = &manager;
        bridge.Connect(&next);
        // The bridge keeps a map of its own, made here in the same size as the world's.
        bridge.CreateBridgeMap(8, 8);
    }
    ~TorchWorld()
    {
        // The lights go while the bridge is still connected and the world still attached; the
        // manager lets go of the world before the world is freed.
        bridge.DestroyAllEffectsAndLights();
        bridge.Disconnect();
        bridge.GameManager = nullptr;
        if (manager.World)
            manager.DetachWorld();
    }
    void Define(uint8_t id, uint32_t flags)
    {
        // If the table could not be allocated there is no record to write to.
        if (!ok)
            return;
        TerrainDefinition& terrain = world->TerrainTypes.Records[id];
        terrain.Id = id;
        terrain.Flags = flags;
        terrain.InitialHealth = terrain.FullHealth = 100;
        // Both ends of the health range name the terrain itself, so health gives no cause to turn
        // a wall into something else.
        terrain.TerrainAtFullHealth = terrain.TerrainAtZeroHealth = id;
        ++world->TerrainTypes.Used;
    }
    std::vector<CLight*> Torches()
    {
        std::vector<CLight*> out;
        for (CLight* l = bridge.LightList; l; l = l->Next)
            if (l->IsTileLight())
                out.push_back(l);
        return out;
    }

    // Members are destroyed in reverse order: the bridge before the engine it was connected to,
    // the manager before the world, and the environment last.
    gametest::WorldEnvironment environment;
    std::unique_ptr<CWorld> world;
    CGameManager manager;
    effectrig::SeeingEngine next;
    CBridge bridge;
    bool ok = false;
};

} // namespace lighttest

TEST(Light, AnUnownedWallTakesTorchesByItsNeighboursParity)
{
    TorchWorld t;
    ASSERT_TRUE(t.ok);
    t.world->Map.ChangeTerrain(3, 3, 1, 0, 0, 0);
    t.world->Map.ChangeTerrain(4, 4, 1, 0, 0, 0);
    ASSERT_TRUE(t.world->IsTileBlocked(3, 3));
    // A north or south face takes a torch when the neighbour's column is odd, an east or west face
    // when the neighbour's row is even.
    t.bridge.RecalculateTileLighting(3, 3, 0);
    // North (3, 2) and south (3, 4) have the odd column 3; east (4, 3) and
    // west (2, 3) the odd row 3.
    std::vector<CLight*> torches = t.Torches();
    ASSERT_EQ(torches.size(), 2u);
    for (CLight* torch : torches) {
        EXPECT_EQ(torch->LightFlags & kLightTorchFlags, kLightTorchFlags);
        EXPECT_EQ(torch->DrawFlag, 0);
        EXPECT_LT(torch->FlickerPhase, 4096);
        // The torch stands on the floor tile, 512 units off the wall. North of the wall that is 2
        // * 4096 + 3584 = 11776, against the wall's edge at 12288; south it is 4 * 4096 + 512. The
        // two yaws lie 1024 apart, one for each side.
        const bool north = torch->Position.y == 2 * 4096 + 3584;
        EXPECT_EQ(torch->Position.x, 3 * 4096 + 2048);
        EXPECT_TRUE(north || torch->Position.y == 4 * 4096 + 512);
        EXPECT_EQ(torch->Yaw, north ? 1536 : 512);
    }
    t.bridge.RecalculateTileLighting(4, 4, 0);
    // (4, 4): north (4, 3) and south (4, 5) have the even column 4; east
    // (5, 4) and west (3, 4) the even row 4.
    EXPECT_EQ(t.Torches().size(), 4u);
    // Lighting is worked out again whenever a tile changes, so repeating it must find the torches
    // already there and not add to them.
    t.bridge.RecalculateTileLighting(3, 3, 0);
    t.bridge.RecalculateTileLighting(4, 4, 0);
    EXPECT_EQ(t.Torches().size(), 4u) << "a torch point holds one torch";
    // The tile named is the floor north of the wall, since that is where the torch stands, not the
    // wall that carries it.
    t.bridge.RemoveLightsOnTile(3, 2);
    EXPECT_EQ(t.Torches().size(), 3u);
}

namespace lighttest {

// The torches standing in a tile, by the tile.
std::vector<CLight*> TorchesOn(TorchWorld& t, int32_t x, int32_t y)
{
    std::vector<CLight*> out;
    // A tile is 4096 = 1 << 12 units wide, so the shift turns a position into its tile: 11776 >>
    // 12 = 2.
    for (CLight* l : t.Torches())
        if ((l->Position.x >> 12) == x && (l->Position.y >> 12) == y)
            out.push_back(l);
    return out;
}

// Gives a floor tile an owner tag (no player record is needed for the
// torches' look).
void Own(TorchWorld& t, int32_t x, int32_t y, uint16_t owner)
{
    MapElement* e = t.world->Map.GetMapElement(uint32_t(x), uint32_t(y));
    // Only the owner bits are replaced, and the rest of the word is kept. The owner is not masked,
    // so it has to fit within kOwnerTagMask.
    e->OwnerWord = uint16_t((e->OwnerWord & ~kOwnerTagMask) | owner);
}

} // namespace lighttest

// A wall (3, 3) among floor owned by player 5, under the owner's look and
// pattern: which faces carry torches, in whose colour, and what the
// player's registry holds.
TEST(Light, AnOwnedWallTakesItsOwnersLookAndPatternAndRegistersItsTorches)
{
    struct Case {
        const char* name;
        int32_t patternOn, rowPattern, columnPattern;
        size_t torches;         // of the four faces
    };
    // In a pattern 1 stands for odd, 0 for even and -1 for none. Rows decide the east and west
    // faces, columns the north and south ones. With PatternOn at 0 both are passed over for the
    // level's own pattern, which for this wall gives the same two torches as even rows with odd
    // columns.
    const Case cases[] = {
        {"the level's pattern", 0, 0, 0, 2},           // north, south (odd column 3); rows 3 are odd
        {"odd rows, no columns", 1, 1, -1, 2},          // east and west on row 3
        {"even rows, odd columns", 1, 0, 1, 2},         // north and south only
        {"odd rows and columns", 1, 1, 1, 4},
        {"none", 1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TorchWorld t;
        ASSERT_TRUE(t.ok);
        constexpr uint16_t kOwner = 5;
        t.world->Map.ChangeTerrain(3, 3, 1, 0, 0, 0);
        // The floor tiles around the wall are given the owner, not the wall, because a torch
        // belongs to the owner of the tile it stands on.
        for (auto [x, y] : {std::pair{3, 2}, {4, 3}, {3, 4}, {2, 3}})
            lighttest::Own(t, x, y, kOwner);
        // Asking for a player's look for the first time makes it, filled from the level's colours.
        // It is changed before the lighting is worked out, so that the torches are made with it.
        CBridge::PlayerTorch* look = t.bridge.GetPlayerTorch(kOwner);
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->Colour[0], t.bridge.DefaultTorchColour[0]) << "a look starts as the level's";
        look->PatternOn = c.patternOn;
        look->RowPattern = c.rowPattern;
        look->ColumnPattern = c.columnPattern;
        look->Colour[0] = 300;
        look->Colour[1] = 20;
        look->Colour[2] = 10;
        look->Radius = 5000;
        t.bridge.RecalculateTileLighting(3, 3, 0);
        const std::vector<CLight*> torches = t.Torches();
        ASSERT_EQ(torches.size(), c.torches);
        // The registry holds handles, one for each torch, and has to keep in step with the lights
        // themselves.
        ASSERT_EQ(look->Lights.size(), c.torches);
        for (CLight* torch : torches) {
            EXPECT_EQ(torch->Owner, kOwner);
            EXPECT_EQ(torch->Colour[0], 300);
            EXPECT_EQ(torch->Radius, 5000);
            EXPECT_NE(std::find(look->Lights.begin(), look->Lights.end(), torch->GetHandle()), look->Lights.end());
        }
        // Ending a torch, one way or the other, drops it from the registry.
        if (!torches.empty()) {
            t.bridge.DestroyLight(torches[0]);
            EXPECT_EQ(look->Lights.size(), c.torches - 1);
        }
        // The remaining torches end by the other route, by tile, which must clear their registry
        // entries too. A face without a torch is simply passed over.
        for (auto [x, y] : {std::pair{3, 2}, {4, 3}, {3, 4}, {2, 3}})
            t.bridge.RemoveLightsOnTile(x, y);
        EXPECT_TRUE(look->Lights.empty());
    }
}

// Message 16 gives a tile's torches the colour of the tile's owner, or
// the level's on an unowned tile.
TEST(Light, RecolouringTakesTheTileOwnersTorchColour)
{
    TorchWorld t;
    ASSERT_TRUE(t.ok);
    t.world->Map.ChangeTerrain(3, 3, 1, 0, 0, 0);
    // Only the south tile gets an owner. Both it and the north tile lie in the odd column 3, so
    // each has a torch to compare.
    lighttest::Own(t, 3, 4, 7);
    t.bridge.RecalculateTileLighting(3, 3, 0);
    const std::vector<CLight*> owned = lighttest::TorchesOn(t, 3, 4);
    const std::vector<CLight*> unowned = lighttest::TorchesOn(t, 3, 2);
    ASSERT_EQ(owned.size(), 1u);
    ASSERT_EQ(unowned.size(), 1u);
    CBridge::PlayerTorch* look = t.bridge.GetPlayerTorch(7);
    // The torches already exist, so a change to the look does not reach them until the message
    // comes.
    look->Colour[0] = 11;
    look->Colour[1] = 22;
    look->Colour[2] = 33;
    // The unowned torch is spoilt on purpose; otherwise it would hold the level's colour whether
    // or not the message did anything.
    unowned[0]->Colour[0] = 1;
    for (auto [x, y] : {std::pair{3, 4}, {3, 2}}) {
        GameMessage message;
        message.Param1 = x;
        message.Param2 = y;
        message.Id = kMessageRecolourTileLights;
        t.bridge.ProcessEngineMessage(message);
    }
    EXPECT_EQ(owned[0]->Colour[0], 11);
    EXPECT_EQ(owned[0]->Colour[1], 22);
    EXPECT_EQ(owned[0]->Colour[2], 33);
    EXPECT_EQ(unowned[0]->Colour[0], t.bridge.DefaultTorchColour[0]);
    // Level end empties the lights and the players' looks.
    t.bridge.DestroyAllEffectsAndLights();
    EXPECT_TRUE(t.bridge.PlayerTorches.empty());
}

// A room's lights: a chain through the lights' own links, the newest at
// the head; a light ended by the bridge leaves its room's chain.
TEST(Light, ARoomsLightsChainThroughTheLightsAndLeaveItWhenEnded)
{
    TorchWorld t;
    ASSERT_TRUE(t.ok);
    // Declared after the torch world, the room is also destroyed before it, while the world and
    // the bridge are still there.
    auto room = std::make_unique<CRoom>();
    ASSERT_TRUE(IsTagAlive(room->TagId));
    CLight* lights[3] = {};
    for (int32_t i = 0; i < 3; ++i) {
        lights[i] = t.bridge.MakeLight(effectrig::At(i, 1), 100, 100, 100, 128, 1000, 0);
        ASSERT_NE(lights[i], nullptr);
        // A room refers to its lights by handle, and adding one sets the light's RoomTag, by which
        // the bridge can find the room when the light ends.
        room->AddLight(lights[i]->GetHandle());
        EXPECT_EQ(lights[i]->RoomTag, room->TagId);
    }
    auto chain = [&] {
        std::vector<uint16_t> order;
        // The bound of 8 ends the walk if broken links ever form a ring; a handle that no longer
        // leads to a light ends it as well.
        for (uint16_t h = room->LightList; h != 0 && order.size() < 8;) {
            order.push_back(h);
            CLight* l = static_cast<CLight*>(BridgeThings::FromHandle(h));
            h = l ? uint16_t(l->RoomNext) : 0;
        }
        return order;
    };
    // Handles are taken while the three lights live, since a destroyed light can no longer be
    // asked for its own.
    const uint16_t h0 = lights[0]->GetHandle(), h1 = lights[1]->GetHandle(), h2 = lights[2]->GetHandle();
    EXPECT_EQ(chain(), (std::vector<uint16_t>{h2, h1, h0}));
    // Taking out the middle light joins its neighbours and clears its tag and link, but the light
    // itself lives on, outside the room.
    room->RemoveLight(h1);
    EXPECT_EQ(chain(), (std::vector<uint16_t>{h2, h0}));
    EXPECT_EQ(lights[1]->RoomTag, 0);
    EXPECT_EQ(lights[1]->RoomNext, 0);
    // The head goes this time, so the room's LightList must move on to the next light, whose
    // RoomPrevious becomes 0. Destroying the last one then leaves the list at 0.
    t.bridge.DestroyLight(lights[2]);
    EXPECT_EQ(chain(), (std::vector<uint16_t>{h0}));
    EXPECT_EQ(lights[0]->RoomPrevious, 0);
    t.bridge.DestroyLight(lights[0]);
    EXPECT_EQ(room->LightList, 0);
}
