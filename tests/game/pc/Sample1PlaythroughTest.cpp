// Sample1 played through the program's own road: the game component with
// the real game manager, world, bridge, software engine and interface,
// driven only by injected pointer moves, buttons and keys on the manual
// clock. A tag drag over earth (40) has the tiles dug out, the rooms page's
// first cell and a drag over the player's floor (47) place the room, the
// spells page's first cell and a click on the floor (54) spend the spell's
// mana, and a creature picked up (57) and dropped (61) stands on its new
// tile; the game's per-turn seeds and checksums are committed, and the
// game's recorded packets played back without input give them again. The camera
// moves by edge scrolling and by keys. The test finds where a tile lies on
// the screen by asking the bridge's pick, as the pointer itself would.
#include "InterfaceScreen.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/gui/GuiManager.h"
#include "game/loop/PacketRecorder.h"
#include "game/pc/InGameCallbacks.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/ThingManager.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"

namespace {

struct PlayScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
};

class Sample1PlaythroughTest : public uiscreen::InterfaceScreenFixture {
protected:
    // The screen point nearest the view's middle whose tile pick (as the
    // tile tools pick) names the tile; none when the tile is not in view
    // above the panel.
    std::optional<PlayScreenPoint> ScreenPointOfTile(int32_t column, int32_t row, int32_t option = 1)
    {
        std::optional<PlayScreenPoint> best;
        int64_t bestDistance = 0;
        for (int32_t y = 40; y < 330; y += 3)
            for (int32_t x = 8; x < 632; x += 3) {
                PickResult pick;
                if (!bridge.PickScreenPoint(x, y, option, pick) || pick.HitKind != kPickMapTile ||
                    pick.TileX != column || pick.TileY != row)
                    continue;
                // The tile's middle: the point farthest from its edges.
                const int32_t fx = pick.WorldX & 4095, fy = pick.WorldY & 4095;
                const int64_t distance = int64_t(fx - 2048) * (fx - 2048) + int64_t(fy - 2048) * (fy - 2048);
                if (!best || distance < bestDistance) {
                    best = PlayScreenPoint{x, y};
                    bestDistance = distance;
                }
            }
        return best;
    }

    // The screen point of a local creature the hand picks up.
    std::optional<PlayScreenPoint> ScreenPointOfCreature(uint16_t tag)
    {
        for (int32_t y = 40; y < 330; y += 2)
            for (int32_t x = 8; x < 632; x += 2) {
                PickResult pick;
                if (bridge.PickScreenPoint(x, y, 0, pick) && pick.HitKind == 2 && pick.Tag == tag)
                    return PlayScreenPoint{x, y};
            }
        return std::nullopt;
    }

    // The middle of a visible gadget's hit box, in screen pixels: the one
    // in window windowId with the press callback (and, when given, the
    // second parameter).
    std::optional<PlayScreenPoint> GadgetPoint(int32_t windowId, GadgetPressCallback press,
                                               std::optional<int32_t> param2 = std::nullopt)
    {
        CWindow* window = ui.Gui.FindWindow(windowId);
        if (!window || !window->Visible)
            return std::nullopt;
        for (CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next) {
            if (gadget->OnLeftPress != press || gadget->Enabled != 1 || (param2 && gadget->Param2 != *param2))
                continue;
            QvRect hit;
            gadget->GetHitRect(hit);
            QvRect screen;
            ui.Gui.VirtualToScreenRect(screen, hit);
            return PlayScreenPoint{(screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2};
        }
        return std::nullopt;
    }

    // One frame; a frame that ends a game turn notes the turn's record.
    void Step()
    {
        const uint32_t turn = world.GetGameTurn();
        Frames(1);
        if (world.GetGameTurn() == turn)
            return;
        gametest::TurnRecord record;
        record.Turn = world.GetGameTurn();
        record.Seed = world.GetGameSeed();
        record.Checksum = world.ComputeChecksum();
        record.WorldLogHash = 0;
        turns.push_back(record);
    }
    // The pointer to a point, then one frame so the pick follows it.
    void MoveTo(const PlayScreenPoint& point)
    {
        PointTo(point.x, point.y);
        Step();
    }
    // A button pressed or released by injected input, seen by the next
    // frame.
    void Button(int32_t button, bool down)
    {
        const uint32_t before = GetPendingInputCount();
        platform::InjectMouseButton(button, down);
        ASSERT_TRUE(fixtures::WaitUntil(
            [](int32_t n, int32_t) { return GetPendingInputCount() >= uint32_t(n); }, int32_t(before + 1), 0));
        Step();
    }
    void Click(const PlayScreenPoint& point, int32_t button = 0)
    {
        MoveTo(point);
        Button(button, true);
        Button(button, false);
    }
    // A drag from one point to another with the left button.
    void Drag(const PlayScreenPoint& from, const PlayScreenPoint& to)
    {
        MoveTo(from);
        Button(0, true);
        MoveTo(to);
        Button(0, false);
    }
    // The commands of a type the interface issued since the last call.
    std::vector<PlayerCommand> IssuedOfType(int32_t type)
    {
        std::vector<PlayerCommand> out;
        for (const PlayerCommand& c : ui.issued)
            if (c.Type == type)
                out.push_back(c);
        return out;
    }
    // Frames until the condition holds or the turn budget is spent; the
    // turns the world ran.
    template <class Condition>
    uint32_t RunUntil(Condition condition, uint32_t turns)
    {
        const uint32_t start = world.GetGameTurn();
        for (int32_t frame = 0; frame < int32_t(turns) * 8 && world.GetGameTurn() - start < turns; ++frame) {
            if (condition())
                break;
            Step();
        }
        return world.GetGameTurn() - start;
    }
    std::vector<gametest::TurnRecord> turns;   // the game's turns as the frames ran them
    static int32_t Packed(int32_t column, int32_t row) { return (row << 16) | column; }
    bool IsSolid(int32_t column, int32_t row)
    {
        const MapElement* element = world.GetMapElement(column, row);
        const TerrainDefinition* terrain = element ? world.GetTerrainType(element->TerrainType) : nullptr;
        return terrain && (terrain->Flags & kTerrainSolid);
    }
    CRoom* RoomAt(int32_t column, int32_t row)
    {
        const MapElement* element = world.GetMapElement(column, row);
        return element && IsTagAlive(element->GetRoomTag()) ? TagCast<CRoom>(ThingTagTable[element->GetRoomTag()])
                                                             : nullptr;
    }
    // A creature of the local player that the hand may pick up, in view.
    CCreature* CreatureInView(uint16_t local)
    {
        for (uint32_t tag = 1; tag < uint32_t(kTagTableSize); ++tag) {
            CCreature* creature = IsTagAlive(tag) ? TagCast<CCreature>(ThingTagTable[tag]) : nullptr;
            if (creature && creature->Type == kThingCreature && creature->PlayerId == local &&
                creature->CanBePickedUpBy(local) &&
                ScreenPointOfCreature(creature->TagId))
                return creature;
        }
        return nullptr;
    }
};

TEST_F(Sample1PlaythroughTest, TheRealPickMarksWallsTaggableAndTaggedTilesTagged)
{
    ASSERT_TRUE(StartSample1(640, 480));
    PointTo(320, 200);
    Frames(4);
    // Earth east of the ring, a wall of the player's ring, its floor.
    const std::optional<PlayScreenPoint> earth = ScreenPointOfTile(14, 5);
    const std::optional<PlayScreenPoint> next = ScreenPointOfTile(14, 6);
    const std::optional<PlayScreenPoint> floor = ScreenPointOfTile(11, 10);
    ASSERT_TRUE(earth && next && floor);
    PickResult pick;
    ASSERT_EQ(bridge.PickScreenPoint(earth->x, earth->y, 1, pick), 1);
    EXPECT_EQ(pick.Tag & 3, 1) << "earth may be tagged, is not yet";
    ASSERT_EQ(bridge.PickScreenPoint(floor->x, floor->y, 1, pick), 1);
    EXPECT_EQ(pick.Tag & 3, 0) << "floor is never taggable";
    // Things: the pick names a creature of the player's by its tag.
    EXPECT_NE(CreatureInView(ui.LocalPlayer), nullptr);

    Drag(*earth, *next);
    ASSERT_EQ(IssuedOfType(40).size(), 1u);
    EXPECT_EQ(IssuedOfType(40)[0].Param1, Packed(14, 5));
    EXPECT_EQ(IssuedOfType(40)[0].Param2, Packed(14, 6));
    ASSERT_EQ(bridge.PickScreenPoint(earth->x, earth->y, 1, pick), 1);
    EXPECT_EQ(pick.Tag & 3, 3) << "the bridge marks the tiles at once";

    // A drag begun on a tagged tile untags (41) and the mark goes.
    ui.issued.clear();
    MoveTo(*earth);
    Button(0, true);
    EXPECT_EQ(ui.DragMode, 2);
    MoveTo(*next);
    Button(0, false);
    ASSERT_EQ(IssuedOfType(41).size(), 1u);
    EXPECT_EQ(IssuedOfType(41)[0].Param1, Packed(14, 5));
    ASSERT_EQ(bridge.PickScreenPoint(next->x, next->y, 1, pick), 1);
    EXPECT_EQ(pick.Tag & 3, 1);
}

TEST_F(Sample1PlaythroughTest, DigBuildCastAndDropThroughInjectedInput)
{
    // The game's turn packets are recorded as the program records them
    // (the global recorder, in the install folder's recordings folder).
    ASSERT_EQ(GetPacketRecorder().OpenForRecording("playthrough"), 1);
    ASSERT_TRUE(StartSample1(640, 480));
    PointTo(320, 200);
    for (int32_t frame = 0; frame < 4; ++frame)
        Step();
    const uint16_t local = ui.LocalPlayer;
    CPlayer* player = world.GetPlayer(local);
    ASSERT_NE(player, nullptr);

    // 1. Dig: a tag drag over two earth tiles north of the corridor
    //    (in view: the camera looks along the ring's east side).
    const std::optional<PlayScreenPoint> earth = ScreenPointOfTile(14, 8);
    const std::optional<PlayScreenPoint> earthNext = ScreenPointOfTile(14, 7);
    ASSERT_TRUE(earth && earthNext);
    ASSERT_TRUE(IsSolid(14, 8));
    Drag(*earth, *earthNext);
    ASSERT_EQ(IssuedOfType(40).size(), 1u);

    // 2. Build: the rooms tab, the first room cell, a drag over the floor.
    const std::optional<PlayScreenPoint> roomsTab = GadgetPoint(18, &OnPanelTabPress, 1);
    ASSERT_TRUE(roomsTab);
    Click(*roomsTab);
    // The page lists the room types the level lets player 3 build (not
    // the heart nor the portal), in panel order.
    std::vector<int32_t> listed;
    for (int32_t index = 1; index <= ui.RoomsListed; ++index) {
        uint8_t type = 0;
        if (ui.FindRoomTypeAtPanelIndex(index, type))
            listed.push_back(type);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<int32_t>{1, 2, 4, 6, 7, 8, 10, 14}));
    const std::optional<PlayScreenPoint> roomCell = GadgetPoint(1, &OnRoomItemPress);
    ASSERT_TRUE(roomCell) << "the rooms page lists a room";
    Click(*roomCell);
    EXPECT_EQ(ui.ToolState, 3);
    const uint8_t roomType = uint8_t(ui.ToolRoomType);
    EXPECT_NE(roomType, 0);
    const std::optional<PlayScreenPoint> roomFrom = ScreenPointOfTile(11, 11);
    const std::optional<PlayScreenPoint> roomTo = ScreenPointOfTile(12, 12);
    ASSERT_TRUE(roomFrom && roomTo);
    ASSERT_EQ(RoomAt(11, 11), nullptr);
    const int32_t money = player->Money;
    Drag(*roomFrom, *roomTo);
    ASSERT_EQ(IssuedOfType(47).size(), 1u);

    // 3. Cast: the spells tab, the first spell cell, a click on the floor.
    const std::optional<PlayScreenPoint> spellsTab = GadgetPoint(18, &OnPanelTabPress, 2);
    ASSERT_TRUE(spellsTab);
    Click(*spellsTab);
    const std::optional<PlayScreenPoint> spellCell = GadgetPoint(2, &OnSpellItemPress);
    ASSERT_TRUE(spellCell) << "the spells page lists a spell";
    Click(*spellCell);
    EXPECT_EQ(ui.ToolState, 8);
    const uint8_t spell = uint8_t(ui.DragStartColumn);
    const std::optional<PlayScreenPoint> castAt = ScreenPointOfTile(7, 7, 0);
    ASSERT_TRUE(castAt);
    // The level starts without mana: the cast waits until the player holds
    // the spell's price.
    RunUntil([&] { return player->HasEnoughMana(player->GetUmbrexSpellCost(spell)) != 0; }, 40);
    ASSERT_TRUE(player->HasEnoughMana(player->GetUmbrexSpellCost(spell)));
    const int32_t manaBefore = player->CurrentMana;
    Click(*castAt);
    ASSERT_EQ(IssuedOfType(54).size(), 1u);
    EXPECT_EQ(IssuedOfType(54)[0].Param1 & 0xFF, spell);
    // Back to the hand: a right click ends the spell tool.
    Click(*castAt, 1);
    EXPECT_EQ(ui.ToolState, 0);

    // The room and the spell reach the world within a few turns.
    const int32_t cost = player->GetUmbrexSpellCost(spell);
    RunUntil([&] { return player->GetUmbrexSpellInfo(spell)->TimeLastCast != 0; }, 8);
    EXPECT_NE(player->GetUmbrexSpellInfo(spell)->TimeLastCast, 0);
    EXPECT_EQ(player->CurrentMana, manaBefore - cost) << "the spell's mana is spent";
    RunUntil([&] { return RoomAt(11, 11) && RoomAt(12, 12); }, 8);
    ASSERT_NE(RoomAt(11, 11), nullptr);
    ASSERT_NE(RoomAt(12, 12), nullptr);
    EXPECT_EQ(RoomAt(11, 11)->TypeId, roomType);
    EXPECT_EQ(RoomAt(11, 11)->Owner, local);
    EXPECT_LT(player->Money, money);

    // 4. A creature picked up (57) and dropped on the floor (61).
    CCreature* creature = CreatureInView(local);
    ASSERT_NE(creature, nullptr);
    const std::optional<PlayScreenPoint> at = ScreenPointOfCreature(creature->TagId);
    ASSERT_TRUE(at);
    Click(*at);
    ASSERT_EQ(IssuedOfType(57).size(), 1u);
    EXPECT_EQ(IssuedOfType(57)[0].Param1, creature->TagId);
    RunUntil([&] { return world.IsThingInPlayersHand(local, creature->TagId) != 0; }, 4);
    ASSERT_TRUE(world.IsThingInPlayersHand(local, creature->TagId));
    const std::optional<PlayScreenPoint> dropAt = ScreenPointOfTile(11, 7);
    ASSERT_TRUE(dropAt);
    Click(*dropAt, 1);
    ASSERT_EQ(IssuedOfType(61).size(), 1u);
    RunUntil([&] { return !world.IsThingInPlayersHand(local, creature->TagId); }, 4);
    EXPECT_FALSE(world.IsThingInPlayersHand(local, creature->TagId));
    EXPECT_EQ(creature->Position.x >> 12, 11);
    EXPECT_EQ(creature->Position.y >> 12, 7);

    // The earth is dug out once the workers reach it.
    const uint32_t digTurns = RunUntil([&] { return !IsSolid(14, 8) && !IsSolid(14, 7); }, 600);
    EXPECT_FALSE(IsSolid(14, 8)) << "after " << digTurns << " turns";
    EXPECT_FALSE(IsSolid(14, 7));

    // The game's turns: the same on every run (the manual clock, the
    // injected input), so their seeds and checksums are committed.
    ASSERT_FALSE(turns.empty());
    ASSERT_EQ(turns.size(), 23u);
    EXPECT_EQ(turns.back().Turn, 24u);
    EXPECT_EQ(turns.back().Seed, 0x4669044au);
    EXPECT_EQ(turns.back().Checksum, 0xc70ece0cu);
    EXPECT_EQ(gametest::ScenarioDriver::Fingerprint(turns), 7938737885106788277ull);

    // The recording played back without any input, through the game
    // manager with a bridge on the same engine (the world's turns read the
    // bridge, so a game without one runs otherwise): every turn's seed and
    // checksum as the live game had them. The playback numbers a record by
    // the turn that ran, the live game by the turn it reached.
    EndSample1();
    GetPacketRecorder().Close();
    std::string recording;
    ASSERT_TRUE(fixtures::ReadFileBytes(environment.Folder() + "PacketRecord/playthrough.sav", recording));
    ASSERT_FALSE(recording.empty());
    CBridge playbackBridge;
    ASSERT_TRUE(playbackBridge.Connect(&engine3D));
    std::vector<gametest::TurnRecord> played;
    std::string log;
    {
        gametest::ScenarioDriver playback;
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(playback.Environment().Folder()));
        std::filesystem::create_directories(playback.Environment().Folder() + "PacketRecord");
        ASSERT_TRUE(fixtures::WriteFileBytes(playback.Environment().Folder() + "PacketRecord/playthrough.sav",
                                             recording.data(), recording.size()));
        playback.SetEngine(&playbackBridge);
        ASSERT_TRUE(playback.PlayBack("playthrough"));
        ASSERT_TRUE(playback.StartLevel()) << playback.Environment().ReadMessageLog();
        for (gametest::TurnRecord record : playback.RunFrames(int32_t(turns.size()))) {
            ++record.Turn;
            record.WorldLogHash = 0;   // the live game took no world log
            played.push_back(record);
        }
        playback.EndGame();
        log = playback.Environment().ReadMessageLog();
    }
    playbackBridge.Disconnect();
    EXPECT_EQ(log.find("Out Of Sync"), std::string::npos) << "the replay departs from the recorded game";
    EXPECT_EQ(gametest::ScenarioDriver::FirstDivergence(turns, played), "");
}

TEST_F(Sample1PlaythroughTest, TheCameraMovesByEdgeScrollingAndByKeys)
{
    ASSERT_TRUE(StartSample1(640, 480));
    PointTo(320, 200);
    Frames(4);
    const CFixedVector start = bridge.Camera.GetViewPosition();
    // The pointer at the screen's left edge scrolls the view.
    PointTo(0, 200);
    Frames(10);
    PointTo(320, 200);
    Frames(10);
    const CFixedVector scrolled = bridge.Camera.GetViewPosition();
    EXPECT_TRUE(scrolled.x != start.x || scrolled.y != start.y) << "edge scrolling";
    // The key bound to scrolling up, held for ten frames.
    const uint8_t key = uint8_t(GetSettings().Player.KeyTable[16].Key);
    ASSERT_NE(key, 0);
    const auto press = [&](bool down) {
        const uint32_t before = GetPendingInputCount();
        platform::InjectKey(key, down);
        ASSERT_TRUE(fixtures::WaitUntil(
            [](int32_t n, int32_t) { return GetPendingInputCount() >= uint32_t(n); }, int32_t(before + 1), 0));
    };
    press(true);
    Frames(10);
    press(false);
    Frames(10);
    const CFixedVector keyed = bridge.Camera.GetViewPosition();
    EXPECT_TRUE(keyed.x != scrolled.x || keyed.y != scrolled.y) << "key scrolling";
    // Camera moves are the bridge's alone: no world turn sees them.
    for (const PlayerCommand& c : ui.issued)
        EXPECT_TRUE(c.Type == 3 || c.Type == 126) << c.Type;
}

} // namespace
