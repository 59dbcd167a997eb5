// The pointer on a running Sample1 game: the real game manager and world
// (the sample level's fixture files), a recording engine double whose pick
// the test sets, a headless display and a sound double. The hand's pending
// list (pick-ups of types 57, 59 and 60, the limits, the 2000 ms expiry,
// the drop sent once the world holds the thing, the drop's packing), the
// drop test by kind, room and terrain, each tool's left and right clicks
// checked in the issued commands and, where the world acts on them, in the
// world after the next turn, and the cursor decision per tool.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/InjectedPointer.h"
#include "game/bridge/Camera.h"
#include "game/creatures/Creature.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/support/ScenarioDriver.h"
#include "game/support/WorldDoubles.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/DataPaths.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/SystemServices.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "sound/SoundSystem.h"
#include "tools/CursorArt.h"
#include "tools/SampleLevel.h"

namespace {

using gametest::ScenarioDriver;

// The engine side: a camera, resources that load, and a pick the test sets.
class PointerPlayEngine : public CEngineInterface {
public:
    // Reports success with handle 77 whatever the name, so code that loads through the engine
    // carries on without a resource file. The handle pointer may be null.
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        if (handle)
            *handle = 77;
        return 1;
    }
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        if (index)
            *index = 1;
        return 1;
    }
    int32_t UpdateTexture(uint32_t, const QvSurface*, int32_t) override { return 1; }
    CCamera* GetCamera() override { return &camera; }
    int32_t GetCameraMode() override { return camera.Mode; }
    // Copies the pick the test set, then overwrites the screen position with the one asked for, so
    // a test can tell from the result where the pick was made. It reports success even for a
    // default pick, and keeps the option so a test can check which kind of pick the active tool
    // asked for.
    int32_t PickScreenPoint(int32_t x, int32_t y, int32_t option, PickResult& result) override
    {
        result = pick;
        result.ScreenX = x;
        result.ScreenY = y;
        lastOption = option;
        return 1;
    }
    // The calls pile up in order over the life of the fixture, so a test that compares the list
    // must clear it first.
    void SetPickFilter(int32_t value) override { filters.push_back(value); }

    CCamera camera;
    PickResult pick;
    // Stays at -1 until the first pick, which tells "no pick made" from an option of 0.
    int32_t lastOption = -1;
    std::vector<int32_t> filters;
};

// Sample1's world with the world's answers a row of a table needs.
class PointerPlayWorld : public CWorld {
public:
    // The override tests whether an answer is set, not its value: dropCreature = 0 forces a
    // refusal, while an empty optional leaves the decision to the real world's rules. The other
    // overrides in this class follow the same pattern.
    int32_t CanDropCreatureOnTile(int32_t x, int32_t y, uint16_t player, uint8_t type) override
    {
        return dropCreature ? *dropCreature : CWorld::CanDropCreatureOnTile(x, y, player, type);
    }
    int32_t CanDropObjectOnTile(int32_t x, int32_t y, uint16_t player, uint8_t type) override
    {
        return dropObject ? *dropObject : CWorld::CanDropObjectOnTile(x, y, player, type);
    }
    int32_t IsOwnedOpenTile(int32_t x, int32_t y, uint16_t player, int32_t reserved) override
    {
        return ownedOpen ? *ownedOpen : CWorld::IsOwnedOpenTile(x, y, player, reserved);
    }
    int32_t CanPlaceDoorOnTile(int32_t x, int32_t y, uint16_t player, int32_t any) override
    {
        return placeDoor ? *placeDoor : CWorld::CanPlaceDoorOnTile(x, y, player, any);
    }
    int32_t CanPlaceTrapOnTile(int32_t x, int32_t y, uint16_t player) override
    {
        return placeTrap ? *placeTrap : CWorld::CanPlaceTrapOnTile(x, y, player);
    }
    int32_t HasTrapOfTypeOnTile(int32_t x, int32_t y, uint16_t player) override
    {
        return trapOnTile ? *trapOnTile : CWorld::HasTrapOfTypeOnTile(x, y, player);
    }
    int32_t GetUmbrexSpellCategoryValue(uint8_t spell) override
    {
        return category ? *category : CWorld::GetUmbrexSpellCategoryValue(spell);
    }
    int32_t CanCastUmbrexSpellOnCreature(uint8_t spell, uint16_t player, int32_t v1, int32_t v2) override
    {
        return castOnCreature ? *castOnCreature : CWorld::CanCastUmbrexSpellOnCreature(spell, player, v1, v2);
    }
    int32_t CanCastUmbrexSpellAtPoint(uint8_t spell, uint16_t player, int32_t v1, int32_t v2) override
    {
        return castAtPoint ? *castAtPoint : CWorld::CanCastUmbrexSpellAtPoint(spell, player, v1, v2);
    }
    // An answer stays in force for the rest of the test once set, and code that calls the world
    // through its base class gets it too, including the world's own virtual calls when a command
    // runs. A test that wants the real rules for a later step has to reset the optional rather
    // than set it to 0.
    std::optional<int32_t> dropCreature, dropObject, ownedOpen, placeDoor, placeTrap, trapOnTile, category,
        castOnCreature, castAtPoint;
};

// Records the plain plays too, and names a hand bank.
class PointerPlaySound : public gametest::RecordingSound {
public:
    // Plain plays go to their own list because they carry no position; the positioned ones land in
    // the base recorder's played list. The tag cursor makes one of each, so its test reads both
    // lists.
    SoundHandle PlaySound(SoundHandle, SoundBankHandle bank, int32_t sample) override
    {
        plain.push_back({bank, sample});
        return 0;
    }
    SoundBankHandle GetHandBank() override { return 55; }
    std::vector<std::pair<SoundBankHandle, int32_t>> plain;
};

// Real manager and world with the interface under test attached. A click puts commands in the
// manager's ring; Ring() takes them out for checking, so the world acts on one just when the test
// queues it again and runs frames. That gap lets a test look at the state between a click and the
// world's answer.
class PointerInPlayTest : public ::testing::Test {
protected:
    // The display override and the resets come before the display is opened, and the level files,
    // engine and interface are in place before the level starts. A failed ASSERT here skips the
    // test body, but TearDown still runs, so it has to cope with a driver that was not made.
    void SetUp() override
    {
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CSettings& settings = GetSettings();
        // TearDown puts these back by index, 0 for the width up to 4 for the engine, so the order
        // here and the order there must change together.
        saved = {settings.Video.ScreenWidth, settings.Video.ScreenHeight, settings.Video.ScreenDepth,
                 settings.Video.ScreenWindowed, settings.Video.EngineId};
        settings.Video.ScreenWidth = 640;
        settings.Video.ScreenHeight = 480;
        settings.Video.ScreenDepth = 32;
        settings.Video.ScreenWindowed = 0;
        settings.Video.EngineId = 3;
        ASSERT_EQ(GetDisplay().Open(), 1);
        SetSoundSystem(&sound);
        engine.camera.Mode = 3;
        ScenarioDriver::Options options;
        auto made = std::make_unique<PointerPlayWorld>();
        // The raw pointer is taken before ownership moves to the driver through the options. It
        // lets tests set the forced answers, and it dangles once the driver is reset.
        world = made.get();
        options.World = std::move(made);
        options.HashWorldLog = false;
        driver = std::make_unique<ScenarioDriver>(std::move(options));
        // The level is started by name from the driver's own folder, so its files must be written
        // there first.
        ASSERT_TRUE(tools::MakeSampleLevelFiles().WriteAll(driver->Environment().Folder()));
        driver->SetEngine(&engine);
        driver->SetPlayerInterface(&ui);
        ASSERT_TRUE(driver->StartLevel(tools::kSampleLevelName)) << driver->Environment().ReadMessageLog();
        local = world->GetLocalPlayerId();
        player = world->GetPlayer(local);
        ASSERT_NE(player, nullptr);
        // The GUI's set-up opened the panel, which brings the pointer to
        // its button; the tests point at the map.
        ASSERT_TRUE(fixtures::MovePointerTo(320, 200));
        // The first frame moves no clock; from here each frame is a turn.
        driver->RunFrame();
        // Throws away whatever start-up and the first frame issued, so a test's first look at the
        // ring shows just its own commands.
        Ring();
    }
    void TearDown() override
    {
        // The driver goes first, while the interface, engine and sound it was given still exist.
        // The sound pointer is cleared before the member behind it is destroyed, and the settings,
        // input state and display override are process-wide, so leaving them changed would reach
        // the next test.
        driver.reset();
        ui.Detach();
        SetSoundSystem(nullptr);
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CSettings& settings = GetSettings();
        settings.Video.ScreenWidth = saved[0];
        settings.Video.ScreenHeight = saved[1];
        settings.Video.ScreenDepth = saved[2];
        settings.Video.ScreenWindowed = saved[3];
        settings.Video.EngineId = saved[4];
    }

    // Reading empties the ring. Commands popped here do not reach the world unless the test queues
    // them again, and a second call straight after returns an empty list.
    std::vector<PlayerCommand> Ring()
    {
        std::vector<PlayerCommand> out;
        PlayerCommand command;
        while (driver->Manager().CommandRing.Pop(&command))
            out.push_back(command);
        return out;
    }
    // Drains the ring as Ring() does and writes each command as "type:p1,p2,p3", so whole
    // sequences compare in one expectation and a failure prints readable values. The player is
    // checked on the side because the text leaves it out.
    std::vector<std::string> Issued()
    {
        std::vector<std::string> out;
        for (const PlayerCommand& c : Ring()) {
            EXPECT_EQ(c.Player, local);
            out.push_back(std::to_string(c.Type) + ":" + std::to_string(c.Param1) + "," + std::to_string(c.Param2) +
                          "," + std::to_string(c.Param3));
        }
        return out;
    }
    // Must keep the exact format of Issued(), since the two are compared as strings. Parameters
    // left out count as 0, so an unexpected value in an unused parameter also fails the
    // comparison.
    static std::string Command(int32_t type, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
    {
        return std::to_string(type) + ":" + std::to_string(p1) + "," + std::to_string(p2) + "," + std::to_string(p3);
    }
    // Packs the row in the high half and the column in the low half: column 5, row 6 gives 6 *
    // 65536 + 5 = 393221. The column must be from 0 to 65535, or it would spill into the row.
    static int32_t Tile(int32_t column, int32_t row) { return (row << 16) | column; }
    // A tile is 4096 world units wide, so a shift right by 12 gives the tile back. Column 9
    // becomes 38912 and row 9 becomes 37888; the offsets inside the tile differ, so swapped axes
    // show even where column and row are equal. The tests use kind 1 for tiles, 2 for the player's
    // creatures, 3 for a rival's, 4 for objects and 5 for doors. For kind 1 the tag holds tile
    // bits instead: 1 for taggable, 3 for taggable and already tagged.
    static PickResult PickOf(int32_t kind, uint16_t tag, int32_t column, int32_t row)
    {
        PickResult pick;
        pick.HitKind = kind;
        pick.Tag = tag;
        pick.TileX = column;
        pick.TileY = row;
        pick.WorldX = column * 4096 + 2048;
        pick.WorldY = row * 4096 + 1024;
        pick.Valid = 1;
        return pick;
    }
    // The first live thing of a kind, of a player (0: any owner) and, for
    // creatures and objects, of a type (0: any) that answers the test.
    template <class T>
    T* Find(int32_t kind, uint16_t owner, uint8_t type = 0)
    {
        // The scan starts at 1 because tag 0 stands for no thing. It goes up the table, so of
        // several matches the lowest tag wins, and repeated calls return the same thing while the
        // world is unchanged.
        for (uint32_t tag = 1; tag < uint32_t(kTagTableSize); ++tag) {
            if (!IsTagAlive(tag))
                continue;
            T* thing = TagCast<T>(ThingTagTable[tag]);
            if (!thing || thing->Type != kind || (owner && thing->PlayerId != owner))
                continue;
            // Where T has no TypeId member this check is compiled out, so the template also works
            // for such classes; a type argument given for one of them has no effect.
            if constexpr (requires { thing->TypeId; })
                if (type && thing->TypeId != type)
                    continue;
            return thing;
        }
        return nullptr;
    }
    // Null when the player has no such creature, so callers assert on it before use.
    CCreature* Brawler() { return Find<CCreature>(kThingCreature, local, tools::kSampleBrawler); }
    // Null for a tile outside the map, for a tile without a room and for a room tag that is no
    // longer alive. Liveness is tested before the table entry is read as a room.
    CRoom* RoomAt(int32_t column, int32_t row)
    {
        const MapElement* element = world->GetMapElement(column, row);
        return element && IsTagAlive(element->GetRoomTag()) ? TagCast<CRoom>(ThingTagTable[element->GetRoomTag()])
                                                             : nullptr;
    }
    // Frames until the world reports the thing in the player's hand (the
    // turn after its command's); the interface's own passes are what the
    // test then runs by hand.
    bool RunUntilInHand(uint16_t tag)
    {
        // Four frames of 251 ms come to 1004 ms, well under the 2000 ms after which an unconfirmed
        // pick-up is given up, so the wait itself cannot expire the entry.
        for (int32_t frame = 0; frame < 4; ++frame) {
            driver->RunFrame();
            if (world->IsThingInPlayersHand(local, tag))
                return true;
        }
        return false;
    }
    // Bit 0 of the first draw flag word is what a pick-up clears to hide the thing and what an
    // expired pick-up sets again.
    static bool ShownOnMap(const CPhysicalThing* thing) { return (thing->RenderInfo.DrawFlags[0] & 1) != 0; }

    std::vector<int32_t> saved;
    PointerPlaySound sound;
    PointerPlayEngine engine;
    CDefaultPlayerInterface ui;
    PointerPlayWorld* world = nullptr;
    // Declared after the interface, engine and sound, so even without the reset in TearDown it
    // would be destroyed before the objects it points to.
    std::unique_ptr<ScenarioDriver> driver;
    uint16_t local = 0;
    CPlayer* player = nullptr;
};

// ---- The hand -------------------------------------------------------------------

TEST_F(PointerInPlayTest, APickUpAndAnImmediateDropSendTheDropOnceTheWorldHoldsTheCreature)
{
    CCreature* brawler = Brawler();
    ASSERT_NE(brawler, nullptr);
    ASSERT_TRUE(brawler->CanBePickedUpBy(local));
    const uint16_t tag = brawler->TagId;
    // Forces the world to accept the drop, so the outcome depends on the order of pick-up and drop
    // and not on the rules for tile (10, 10).
    world->dropCreature = 1;
    ui.LeftClick(1, PickOf(2, tag, 9, 9));
    // Taking the command out keeps the world from running it. The creature is therefore pending
    // but not yet in the world's hand, which is the state the early drop below needs.
    const std::vector<PlayerCommand> pickUp = Ring();
    ASSERT_EQ(pickUp.size(), 1u);
    EXPECT_EQ(pickUp[0].Type, 57);
    EXPECT_EQ(pickUp[0].Param1, tag);
    ASSERT_EQ(ui.PendingHandCount, 1);
    EXPECT_FALSE(ShownOnMap(brawler)) << "hidden at once";
    EXPECT_EQ(ui.HandCursor.State, kCursorHoldThing);
    EXPECT_EQ(ui.GetThingShownInHand(), tag);
    EXPECT_TRUE(ui.IsInHandOrPending(tag));
    // Dropped before the world has it: remembered, nothing issued yet.
    const PickResult drop = PickOf(1, 0, 10, 10);
    ui.RightClick(1, drop);
    EXPECT_TRUE(Ring().empty());
    EXPECT_EQ(ui.GetPendingEntry(0).DropRequested, 1);
    // The entry is still pending, but with its drop already requested it no longer counts as
    // something to drop, so another right click cannot drop it twice.
    EXPECT_EQ(ui.HasThingToDrop(), 0);
    ui.LeftClick(1, PickOf(2, tag, 9, 9));  // already pending: nothing more
    EXPECT_TRUE(Ring().empty());
    // The pick-up runs in this frame's turn.
    driver->Manager().QueueCommand(pickUp[0]);
    // A frame makes its interface passes before its turn. When this returns, the turn has just put
    // the creature in the hand and no pass has seen it there, so the drop is still unsent and the
    // pass called next must send it.
    ASSERT_TRUE(RunUntilInHand(tag));
    // The first pass that sees it in the hand sends the drop.
    ui.MaintainPendingHand();
    const std::vector<PlayerCommand> sent = Ring();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Type, 61);
    EXPECT_EQ(sent[0].Param1, drop.WorldX);
    EXPECT_EQ(sent[0].Param2, drop.WorldY);
    EXPECT_EQ(ui.GetPendingEntry(0).DropSent, 1);
    ui.MaintainPendingHand();
    EXPECT_TRUE(Ring().empty()) << "sent once";
    for (const PlayerCommand& c : sent)
        driver->Manager().QueueCommand(c);
    driver->RunFrame();
    driver->RunFrame();
    EXPECT_FALSE(world->IsThingInPlayersHand(local, tag));
    EXPECT_EQ(ui.PendingHandCount, 0);
    // The drop carried world x 10 * 4096 + 2048 = 43008, and 43008 >> 12 is 10 again, so the
    // creature stands on the tile that was clicked before the world held it.
    EXPECT_EQ(brawler->Position.x >> 12, 10);
    EXPECT_EQ(brawler->Position.y >> 12, 10);
}

TEST_F(PointerInPlayTest, AnUnconfirmedPickUpShowsAgainAfter2000Ms)
{
    CCreature* brawler = Brawler();
    ASSERT_NE(brawler, nullptr);
    // A second argument of 0 enters the thing in the pending list and hides it but issues no
    // command. The world therefore never confirms the pick-up, and the entry can leave the list
    // just by timing out.
    ASSERT_EQ(ui.PickUpThing(brawler->TagId, 0), 1);
    EXPECT_TRUE(Ring().empty()) << "not sent";
    EXPECT_FALSE(ShownOnMap(brawler));
    // Each frame is a turn period and a millisecond (251 ms).
    for (int32_t frame = 1; frame <= 7; ++frame) {
        // Seven frames make 7 * 251 = 1757 ms, still under the limit, so the entry must survive
        // each of them; the eighth is the first to pass 2000 ms.
        driver->RunFrame();
        ASSERT_EQ(ui.PendingHandCount, 1) << frame;
    }
    driver->RunFrame();  // 2008 ms
    EXPECT_EQ(ui.PendingHandCount, 0);
    EXPECT_TRUE(ShownOnMap(brawler));
}

TEST_F(PointerInPlayTest, AFullHandAListOfSixtyFiveOrAFullRingPicksUpNothing)
{
    CCreature* brawler = Brawler();
    ASSERT_NE(brawler, nullptr);
    const uint16_t tag = brawler->TagId;
    GlobalVariables* globals = GetGlobalVariables();
    ASSERT_NE(globals, nullptr);
    // Saved because the test rewrites the game's limit twice. The field has eight bits, so the 255
    // used further down is its largest value.
    const uint8_t capacity = globals->HandCapacity;
    // The limit counts pending things and the world's hand together.
    globals->HandCapacity = 1;
    ASSERT_EQ(ui.PickUpThing(tag, 0), 1);
    EXPECT_EQ(ui.CanPickUpMore(), 0);
    EXPECT_EQ(ui.PickUpThing(tag, 1), 0);
    EXPECT_TRUE(Ring().empty());
    // A game limit above the list's 65 still stops at 65.
    globals->HandCapacity = 255;
    // PickUpThing takes a tag that is already pending, which lets one creature fill the whole
    // list. The refusal of a second click on a pending thing, seen in the test above, is therefore
    // not made in this call.
    while (ui.PendingHandCount < kPendingHandEntries)
        ASSERT_EQ(ui.PickUpThing(tag, 0), 1);
    // The two limits are separate: 65 entries are below the game's 255, so CanPickUpMore still
    // agrees, while PickUpThing refuses because the list has no free entry.
    EXPECT_EQ(ui.CanPickUpMore(), 1);
    EXPECT_EQ(ui.PickUpThing(tag, 1), 0);
    EXPECT_TRUE(Ring().empty());
    EXPECT_EQ(ui.PendingHandCount, kPendingHandEntries);
    // A full ring: nothing entered, nothing hidden.
    ui.PendingHandCount = 0;
    // Emptying the count by hand skips the step that shows a thing again, so the flag is set here.
    // Otherwise the creature would still be hidden from the earlier pick-ups and the check below
    // could not tell whether the failed one hid it.
    brawler->RenderInfo.DrawFlags[0] |= 1;
    PlayerCommand filler;
    filler.Type = 3;
    // Queues until the ring refuses, so the test does not depend on its size. The fillers are
    // drained at the end without a frame in between, so the world does not run them.
    while (driver->Manager().QueueCommand(filler)) {
    }
    EXPECT_EQ(ui.PickUpThing(tag, 1), 0);
    EXPECT_EQ(ui.PendingHandCount, 0);
    EXPECT_TRUE(ShownOnMap(brawler));
    Ring();
    globals->HandCapacity = capacity;
}

TEST_F(PointerInPlayTest, PickUpTypesFollowTheThingsKind)
{
    CObject* gold = Find<CObject>(kThingObject, 0, 1);
    CCreature* brawler = Brawler();
    ASSERT_NE(gold, nullptr);
    ASSERT_NE(brawler, nullptr);
    ASSERT_EQ(ui.PickUpThing(brawler->TagId, 1), 1);
    ASSERT_EQ(ui.PickUpThing(gold->TagId, 1), 1);
    std::vector<std::string> expected{Command(57, brawler->TagId), Command(59, gold->TagId)};
    // The level need not hold a dead body. Type 60 is checked when one is found, and the other two
    // expectations stand either way.
    if (CDeadBody* body = Find<CDeadBody>(kThingDeadBody, 0)) {
        ASSERT_EQ(ui.PickUpThing(body->TagId, 1), 1);
        expected.push_back(Command(60, body->TagId));
    }
    EXPECT_EQ(Issued(), expected);
    // Entries keep the order of the pick-ups: the creature is entry 0 and the gold entry 1.
    EXPECT_EQ(ui.GetPendingEntry(1).Kind, kThingObject);
    EXPECT_EQ(ui.GetPendingEntry(0).Owner, local);
}

TEST_F(PointerInPlayTest, SendDropPacksTheYawHighAndTheTargetLow)
{
    CObject* gold = Find<CObject>(kThingObject, 0, 1);
    CCreature* brawler = Brawler();
    CCreature* rival = Find<CCreature>(kThingCreature, world->Players.GetPlayerByNumber(tools::kSampleRival)->TagId);
    ASSERT_NE(gold, nullptr);
    ASSERT_NE(brawler, nullptr);
    ASSERT_NE(rival, nullptr);
    engine.camera.Angles[CCamera::kYaw] = 0x123;
    struct Case {
        uint16_t thing;
        PickResult pick;
        int32_t param3;
    };
    // Yaw 0x123 shifted up by 16 is 0x01230000, and the target's tag fills the low half. The tag
    // is added when an object is dropped on a living creature, whether that is the player's (kind
    // 2) or a rival's (kind 3); in the other rows the low half must stay 0.
    const Case cases[] = {
        {gold->TagId, PickOf(3, rival->TagId, 4, 4), (0x123 << 16) | rival->TagId},   // gold on a creature
        {gold->TagId, PickOf(2, brawler->TagId, 4, 4), (0x123 << 16) | brawler->TagId},
        {gold->TagId, PickOf(1, 0, 4, 4), 0x123 << 16},
        {brawler->TagId, PickOf(3, rival->TagId, 4, 4), 0x123 << 16},               // a creature carries none
        {gold->TagId, PickOf(3, 0x0FFF, 4, 4), 0x123 << 16},                        // a dead tag is skipped
    };
    for (const Case& c : cases) {
        // Called directly, with nothing pending or in the hand, so the packing is checked apart
        // from the drop rules. Draining the ring for each row keeps its single command from being
        // mixed with the next one's.
        ui.SendDrop(c.thing, c.pick);
        const std::vector<PlayerCommand> ring = Ring();
        ASSERT_EQ(ring.size(), 1u);
        EXPECT_EQ(ring[0].Type, 61);
        EXPECT_EQ(ring[0].Param1, c.pick.WorldX);
        EXPECT_EQ(ring[0].Param2, c.pick.WorldY);
        EXPECT_EQ(ring[0].Param3, c.param3);
        EXPECT_EQ(ui.HandCursor.State, kCursorDropThing);
    }
}

TEST_F(PointerInPlayTest, GoldDroppedOnACreatureReachesTheWorldWithTheCreaturesTag)
{
    CObject* gold = Find<CObject>(kThingObject, 0, 1);
    CCreature* brawler = Brawler();
    ASSERT_NE(gold, nullptr);
    ASSERT_NE(brawler, nullptr);
    world->dropObject = 1;
    ASSERT_EQ(ui.PickUpThing(gold->TagId, 1), 1);
    // This click comes before the world holds the gold. The later maintenance pass is given no
    // pick, so the pending entry has to remember this one, creature tag included, for the drop to
    // reach its target.
    ui.RightClick(1, PickOf(2, brawler->TagId, brawler->Position.x >> 12, brawler->Position.y >> 12));
    for (const PlayerCommand& c : Ring())
        driver->Manager().QueueCommand(c);
    ASSERT_TRUE(RunUntilInHand(gold->TagId));
    ui.MaintainPendingHand();
    const std::vector<PlayerCommand> ring = Ring();
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].Type, 61);
    // The high half holds the camera's yaw, so it is masked off before the tag is compared.
    EXPECT_EQ(ring[0].Param3 & 0xFFFF, brawler->TagId);
}

TEST_F(PointerInPlayTest, ThePendingPickUpAndTheHoverMoveNoChecksumSeedOrLog)
{
    CCreature* brawler = Brawler();
    ASSERT_NE(brawler, nullptr);
    // The three baselines are taken before the pick-up and compared after three hover passes.
    // Pending entries and highlights belong to the interface; if they touched the checksum or drew
    // from the game seed, moving the pointer would change the simulation.
    const uint32_t checksum = world->ComputeChecksum();
    const uint32_t seed = world->GetGameSeed();
    const uint64_t log = ScenarioDriver::HashWorldLog(*world);
    ASSERT_EQ(ui.PickUpThing(brawler->TagId, 0), 1);
    engine.pick = PickOf(2, brawler->TagId, 9, 9);
    for (int32_t i = 0; i < 3; ++i)
        ui.PickUnderPointer(1);
    EXPECT_EQ(ui.HighlightedThing, brawler->TagId);
    EXPECT_EQ(world->ComputeChecksum(), checksum);
    EXPECT_EQ(world->GetGameSeed(), seed);
    EXPECT_EQ(ScenarioDriver::HashWorldLog(*world), log);
}

TEST_F(PointerInPlayTest, TheDropTestByKindRoomAndTerrain)
{
    CCreature* brawler = Brawler();
    CCreature* rival = Find<CCreature>(kThingCreature, world->Players.GetPlayerByNumber(tools::kSampleRival)->TagId);
    CObject* gold = Find<CObject>(kThingObject, 0, 1);
    ASSERT_NE(brawler, nullptr);
    ASSERT_NE(rival, nullptr);
    ASSERT_NE(gold, nullptr);
    // Player 3's heart: (3, 3) inside it, (1, 1) on its edge.
    CRoom* room = RoomAt(3, 3);
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(RoomAt(1, 1), room);
    MapElement* inside = world->GetMapElement(3, 3);
    // The table reuses this one room and rewrites its type, the tile's neighbour mask and the
    // floor's terrain id. The real values are saved because a 0 in a row means "leave as it is"
    // and because they are put back after the loop.
    const uint8_t roomType = room->TypeId;
    const uint8_t mask = inside->NeighbourMask;
    TerrainDefinition* floor = world->GetTerrainTypeAtTile(9, 9);
    ASSERT_NE(floor, nullptr);
    const uint8_t floorId = floor->Id;
    enum Who { kOwn, kOther, kTool, kKnockedOutTool };
    struct Row {
        const char* name;
        Who who;
        int32_t worldAnswer;
        uint8_t roomType;  // 0: a tile without a room
        int32_t column, row;
        uint8_t mask;
        bool terrain35;
        int32_t expected;
    };
    // Three rules show here. Room rules can refuse what the world allows: a rival's creature on
    // mask 4 of room type 3, or a tool inside types 11, 13 and 16 and in type 12. A knocked-out
    // tool is let into type 12. When the world refuses, terrain 35 still lets a tool through, but
    // not a knocked-out one or an ordinary creature.
    const Row rows[] = {
        {"own creature, world allows", kOwn, 1, 0, 9, 9, 0, false, 1},
        {"own creature on a portal's heart", kOwn, 1, 3, 3, 3, 4, false, 1},
        {"other creature on a portal's heart", kOther, 1, 3, 3, 3, 4, false, 0},
        {"other creature on another portal tile", kOther, 1, 3, 3, 3, 5, false, 1},
        {"tool without a room", kTool, 1, 0, 9, 9, 0, false, 1},
        {"tool inside a prison", kTool, 1, 11, 3, 3, kInteriorMask, false, 0},
        {"tool inside type 13", kTool, 1, 13, 3, 3, kInteriorMask, false, 0},
        {"tool inside type 16", kTool, 1, 16, 3, 3, kInteriorMask, false, 0},
        {"tool on a prison's edge", kTool, 1, 11, 1, 1, 0, false, 1},
        {"tool in a torture room", kTool, 1, 12, 3, 3, 0, false, 0},
        {"knocked-out tool in a torture room", kKnockedOutTool, 1, 12, 3, 3, 0, false, 1},
        {"tool in a heart", kTool, 1, 5, 3, 3, 0, false, 1},
        {"world refuses", kOwn, 0, 0, 9, 9, 0, false, 0},
        {"world refuses, tool over terrain 35", kTool, 0, 0, 9, 9, 0, true, 1},
        {"world refuses, knocked-out tool over 35", kKnockedOutTool, 0, 0, 9, 9, 0, true, 0},
        {"world refuses, own creature over 35", kOwn, 0, 0, 9, 9, 0, true, 0},
    };
    const uint32_t brawlerFlags = brawler->Flags2;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCreature* creature = row.who == kOther ? rival : brawler;
        // Both bits are cleared for each row before the row's own are set, so a tool row cannot
        // leave its flags behind for the next. The rival's flags are left as they are.
        brawler->Flags2 = brawlerFlags & ~(kCreatureIsTool | kCreatureHasBeenKnockedOut);
        if (row.who == kTool)
            brawler->Flags2 |= kCreatureIsTool;
        if (row.who == kKnockedOutTool)
            brawler->Flags2 |= kCreatureIsTool | kCreatureHasBeenKnockedOut;
        world->dropCreature = row.worldAnswer;
        room->TypeId = row.roomType ? row.roomType : roomType;
        // The mask is written to tile (3, 3) whatever tile the row tests. The edge row therefore
        // uses the real mask of (1, 1), and rows with mask 0 use the saved mask of (3, 3).
        inside->NeighbourMask = row.mask ? row.mask : mask;
        floor->Id = row.terrain35 ? 35 : floorId;
        EXPECT_EQ(ui.CanDropThingAt(creature->TagId, row.column, row.row), row.expected);
    }
    brawler->Flags2 = brawlerFlags;
    room->TypeId = roomType;
    inside->NeighbourMask = mask;
    floor->Id = floorId;
    // Objects and dead bodies: the world's answers; a missing thing fails.
    world->dropObject = 0;
    EXPECT_EQ(ui.CanDropThingAt(gold->TagId, 9, 9), 0);
    world->dropObject = 1;
    EXPECT_EQ(ui.CanDropThingAt(gold->TagId, 9, 9), 1);
    // The world's object answer is still 1 here, so the refusal can come just from the tag having
    // no live thing.
    EXPECT_EQ(ui.CanDropThingAt(0x0FFF, 9, 9), 0);
}

// ---- Clicks ---------------------------------------------------------------------

TEST_F(PointerInPlayTest, ATagDragOfTwentyTilesWithAMaximumOfNineEndsNineTilesOn)
{
    GetGlobalVariables()->MaxDragSize = 9;
    ui.LeftClick(1, PickOf(1, 3, 5, 6));  // taggable and tagged: untag
    EXPECT_EQ(ui.ToolState, 1);
    EXPECT_EQ(ui.DragMode, 2);
    EXPECT_EQ(ui.DragFlag, 1);
    EXPECT_EQ(ui.OverrideCursor.State, kCursorPickAxeTag);
    EXPECT_TRUE(Ring().empty());
    // The press decides between tagging and untagging: it hit a tagged tile, so command 41 is sent
    // although this tile's tag is 0. Column 25 is 20 from the start and is cut to 5 + 9 = 14,
    // while row 2 is 4 away and stays. The corners go out as dragged, start first, not sorted.
    ui.LeftClick(0, PickOf(1, 0, 25, 2));
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(41, Tile(5, 6), Tile(14, 2))});
    EXPECT_EQ(ui.ToolState, 0);
    EXPECT_EQ(ui.DragFlag, 0);
    EXPECT_EQ(ui.OverrideCursor.State, 0);
}

TEST_F(PointerInPlayTest, AHandDragOverEarthIsTaggedByTheWorldAfterTheNextTurn)
{
    // Earth east of the chamber (column 25 between the domains).
    GetGlobalVariables()->MaxDragSize = 9;
    ui.LeftClick(1, PickOf(1, 1, 25, 12));
    ui.LeftClick(0, PickOf(1, 1, 25, 13));
    const std::vector<PlayerCommand> ring = Ring();
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].Type, 40);
    EXPECT_EQ(ring[0].Param1, Tile(25, 12));
    EXPECT_EQ(ring[0].Param2, Tile(25, 13));
    // Shows that the drag alone adds no task; the tags appear once the world has run the command.
    EXPECT_EQ(player->Tasks.FindTaskTypeAtPosition(25, 12), 0);
    driver->Manager().QueueCommand(ring[0]);
    driver->RunFrame();
    driver->RunFrame();
    EXPECT_NE(player->Tasks.FindTaskTypeAtPosition(25, 12), 0);
    EXPECT_NE(player->Tasks.FindTaskTypeAtPosition(25, 13), 0);
}

TEST_F(PointerInPlayTest, ARoomDraggedOnTheFloorIsPlacedByTheWorld)
{
    const int32_t money = player->Money;
    ASSERT_EQ(RoomAt(6, 9), nullptr);
    ui.ToolState = 3;
    ui.ToolRoomType = 1;
    ui.LeftClick(1, PickOf(1, 0, 6, 9));
    ui.LeftClick(0, PickOf(1, 0, 7, 9));
    const std::vector<PlayerCommand> ring = Ring();
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].Type, 47);
    driver->Manager().QueueCommand(ring[0]);
    // Placing may take more than one turn, so frames run until both tiles carry a room, eight at
    // most. If it does not happen, the asserts below name the tile that failed.
    for (int32_t frame = 0; frame < 8 && !(RoomAt(6, 9) && RoomAt(7, 9)); ++frame)
        driver->RunFrame();
    ASSERT_NE(RoomAt(6, 9), nullptr);
    ASSERT_NE(RoomAt(7, 9), nullptr);
    EXPECT_EQ(RoomAt(6, 9)->TypeId, 1);
    EXPECT_EQ(RoomAt(6, 9)->Owner, local);
    EXPECT_LT(player->Money, money);
}

TEST_F(PointerInPlayTest, AWorkerPickedUpAndDroppedOnAnotherFloorTileStandsThere)
{
    CCreature* worker = nullptr;
    // Searches the table itself instead of using Find, because the worker must also be one the
    // player can pick up now, and Find would stop at the first worker whether or not it can.
    for (uint32_t tag = 1; tag < uint32_t(kTagTableSize) && !worker; ++tag) {
        CCreature* creature = IsTagAlive(tag) ? TagCast<CCreature>(ThingTagTable[tag]) : nullptr;
        if (creature && creature->Type == kThingCreature && creature->PlayerId == local &&
            creature->TypeId == tools::kSampleWorker && creature->CanBePickedUpBy(local))
            worker = creature;
    }
    ASSERT_NE(worker, nullptr);
    ui.LeftClick(1, PickOf(2, worker->TagId, worker->Position.x >> 12, worker->Position.y >> 12));
    std::vector<PlayerCommand> ring = Ring();
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].Type, 57);
    driver->Manager().QueueCommand(ring[0]);
    ASSERT_TRUE(RunUntilInHand(worker->TagId));
    ui.MaintainPendingHand();  // the world's hand shows it now
    EXPECT_EQ(ui.PendingHandCount, 0);
    // The pending list is empty by now, so this answer comes from the world's own hand. The right
    // click below thus takes the direct path and issues its drop at once.
    ASSERT_TRUE(ui.HasThingToDrop());
    const PickResult floor = PickOf(1, 0, 8, 9);
    // No drop answer is forced in this test, so the world's real rules decide. Checking the tile
    // and the drop test first shows whether a failure lies in the level or in the click.
    ASSERT_TRUE(world->IsTileMarked(8, 9));
    ASSERT_TRUE(ui.CanDropThingAt(worker->TagId, 8, 9));
    ui.RightClick(1, floor);
    ring = Ring();
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].Type, 61);
    driver->Manager().QueueCommand(ring[0]);
    driver->RunFrame();
    EXPECT_FALSE(world->IsThingInPlayersHand(local, worker->TagId));
    EXPECT_EQ(worker->Position.x >> 12, 8);
    EXPECT_EQ(worker->Position.y >> 12, 9);
}

TEST_F(PointerInPlayTest, ATagDragFromTheRoomToolReturnsToItWithItsRoomType)
{
    ui.ToolState = 3;
    ui.ToolRoomType = 7;
    ui.LeftClick(1, PickOf(1, 1, 20, 20));
    EXPECT_EQ(ui.ToolState, 1);
    // The press on a taggable tile switches from the room tool to the tag drag and notes the tool
    // to return to. The room type is kept aside as well, which is why 7 comes back although the
    // field is set to 0 during the drag.
    EXPECT_EQ(ui.ReturnTool, 3);
    ui.ToolRoomType = 0;  // whatever happens to it meanwhile
    ui.LeftClick(0, PickOf(1, 1, 21, 20));
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(40, Tile(20, 20), Tile(21, 20))});
    EXPECT_EQ(ui.ToolState, 3);
    EXPECT_EQ(ui.ToolRoomType, 7);
    EXPECT_EQ(ui.DragMode, 0);
}

TEST_F(PointerInPlayTest, RoomDragsPlaceTheRoomAndARightClickEndsOnlyTheDrag)
{
    GetGlobalVariables()->MaxDragSize = 9;
    ui.ToolState = 3;
    ui.ToolRoomType = 1;
    ui.LeftClick(1, PickOf(1, 0, 9, 9));
    EXPECT_EQ(ui.DragMode, 1);
    ui.RightClick(1, PickOf(1, 0, 10, 10));
    EXPECT_EQ(ui.ToolState, 3) << "the tool stays";
    EXPECT_EQ(ui.DragMode, 0);
    EXPECT_EQ(ui.DragFlag, 0);
    EXPECT_TRUE(Ring().empty());
    // A press off the map starts no drag; its release ends the press.
    ui.LeftClick(1, PickOf(1, 0, 40, 40));
    // The press counts as held even though no drag started, so DragFlag and DragMode do not move
    // together: the flag follows the button, the mode the rectangle.
    EXPECT_EQ(ui.DragFlag, 1);
    ui.LeftClick(0, PickOf(1, 0, 40, 40));
    EXPECT_EQ(ui.DragFlag, 0);
    EXPECT_TRUE(Ring().empty());
    // A drag: type 47 with the room type and both corners.
    ui.LeftClick(1, PickOf(1, 0, 9, 9));
    ui.LeftClick(0, PickOf(1, 0, 10, 10));
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(47, 1, Tile(9, 9), Tile(10, 10))});
    EXPECT_EQ(ui.DragMode, 0);
    EXPECT_EQ(ui.ToolState, 3);
}

TEST_F(PointerInPlayTest, SellOnADoorATrapAndADrag)
{
    GetGlobalVariables()->MaxDragSize = 9;
    ui.ToolState = 4;
    // A door sells on the press itself with command 51. No release is needed and no rectangle is
    // started, unlike the press on plain floor further down.
    ui.LeftClick(1, PickOf(1, 0, tools::kSampleDoorColumn, tools::kSampleDoorRow));
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(51, Tile(tools::kSampleDoorColumn, tools::kSampleDoorRow))});
    world->trapOnTile = 1;
    ui.LeftClick(1, PickOf(1, 0, 9, 9));
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(53, Tile(9, 9))});
    // With the forced answer left at 1, the next press would again be taken for a click on a trap
    // and no drag would start.
    world->trapOnTile = 0;
    // Dragged 16 tiles west: the rectangle shown, smaller corner first.
    ui.LeftClick(1, PickOf(1, 0, 20, 4));
    EXPECT_EQ(ui.DragMode, 1);
    // Column 4 is 16 from the start and is cut to 20 - 9 = 11; the row moves by 2 and stays. The
    // drag went from (20, 4) to (11, 6), and the command gives the smaller corner (11, 4) first
    // and (20, 6) second.
    ui.LeftClick(0, PickOf(1, 0, 4, 6));
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(49, Tile(11, 4), Tile(20, 6))});
    EXPECT_EQ(ui.DragMode, 0);
}

TEST_F(PointerInPlayTest, DoorsAndTrapsNeedARoomOfTypeTen)
{
    world->placeDoor = 1;
    world->placeTrap = 1;
    ui.ToolState = 6;
    // DragStartColumn holds the tool's selection where the tool does not drag: the door type for
    // tool 6, the trap type for tool 7, the spell for tool 8 and the special's tag for tool 5.
    // Code that changes it for one use has to keep the others in mind.
    ui.DragStartColumn = tools::kSampleWoodenDoor;
    ui.LeftClick(1, PickOf(1, 0, 9, 9));
    ui.ToolState = 7;
    ui.DragStartColumn = tools::kSampleSentryTrap;
    ui.LeftClick(1, PickOf(1, 0, 9, 9));
    EXPECT_TRUE(Ring().empty()) << "no workshop";
    CRoom* room = RoomAt(3, 3);
    ASSERT_NE(room, nullptr);
    const uint8_t type = room->TypeId;
    // Turns the existing room into type 10 for the length of the test, so no room has to be built.
    // The world's answers were already 1 for the refused clicks above, so the room type is the one
    // thing that changed.
    room->TypeId = 10;
    ui.ToolState = 6;
    ui.DragStartColumn = tools::kSampleWoodenDoor;
    ui.LeftClick(1, PickOf(1, 0, 9, 9));
    // The forced door answer would accept this tile too, so the click must be stopped by the map's
    // bounds. Four clicks follow the room change and two commands are expected.
    ui.LeftClick(1, PickOf(1, 0, 40, 9));  // off the map
    ui.ToolState = 7;
    ui.DragStartColumn = tools::kSampleSentryTrap;
    ui.LeftClick(1, PickOf(1, 0, 9, 8));
    world->placeTrap = 0;
    ui.LeftClick(1, PickOf(1, 0, 9, 8));
    EXPECT_EQ(Issued(), (std::vector<std::string>{Command(50, Tile(9, 9), tools::kSampleWoodenDoor),
                                                  Command(52, Tile(9, 8), tools::kSampleSentryTrap)}));
    room->TypeId = type;
}

TEST_F(PointerInPlayTest, SpellCastsByTargetWithCtrlAndTheFullHealthRule)
{
    CCreature* brawler = Brawler();
    ASSERT_NE(brawler, nullptr);
    // Category 1 sends the cast to a creature as command 55, category 0 to a point as command 54.
    // With this and the cast answers forced, the test needs no particular spell data, and the
    // large mana keeps the cost from refusing a cast.
    world->category = 1;
    world->castOnCreature = 1;
    player->CurrentMana = 1000000;
    ui.ToolState = 8;
    ui.DragStartColumn = 10;
    brawler->Health = brawler->GetMaxHealth();
    ui.LeftClick(1, PickOf(2, brawler->TagId, 9, 9));
    EXPECT_TRUE(Ring().empty()) << "a heal at full health";
    // One point below the maximum is enough for spell 10 to go through, so the rule is exactly "at
    // full health" and not some margin.
    brawler->Health = brawler->GetMaxHealth() - 1;
    ui.LeftClick(1, PickOf(2, brawler->TagId, 9, 9));
    // Ctrl is sent inside the spell parameter as an added 0x40000: spell 10 becomes 0x4000A. The
    // spell's own number stays in the low bits.
    ui.CtrlHeld = 1;
    ui.LeftClick(1, PickOf(2, brawler->TagId, 9, 9));
    ui.CtrlHeld = 0;
    EXPECT_EQ(Issued(), (std::vector<std::string>{Command(55, 10, brawler->TagId), Command(55, 0x40000 + 10, brawler->TagId)}));
    EXPECT_EQ(ui.ToolCursor.State, kCursorSpellCast);
    EXPECT_EQ(ui.AbilityByte & 1, 1);
    world->castOnCreature = 0;
    ui.LeftClick(1, PickOf(2, brawler->TagId, 9, 9));
    EXPECT_TRUE(Ring().empty());
    // A point spell; spell 14 ends the tool.
    world->category = 0;
    world->castAtPoint = 1;
    ui.DragStartColumn = 14;
    const PickResult at = PickOf(1, 0, 9, 9);
    ui.LeftClick(1, at);
    // A point spell sends world units, here 38912 and 37888, where the door, trap and room
    // commands send packed tiles.
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(54, 14, at.WorldX, at.WorldY)});
    EXPECT_EQ(ui.ToolState, 0);
}

TEST_F(PointerInPlayTest, HandClicksOnDoorsAndSpecials)
{
    CDoor* door = Find<CDoor>(kThingDoor, local);
    ASSERT_NE(door, nullptr);
    door->DoorLock = 0;
    ui.LeftClick(1, PickOf(5, door->TagId, tools::kSampleDoorColumn, tools::kSampleDoorRow));
    // A click asks for the opposite of the door's present state: lock 0 sends 1, and a lock of 3
    // counts as locked and sends 0. The world does not run these commands because the ring is
    // drained, so the test sets the lock itself.
    door->DoorLock = 3;
    ui.LeftClick(1, PickOf(5, door->TagId, tools::kSampleDoorColumn, tools::kSampleDoorRow));
    door->DoorLock = 0;
    ui.LeftClick(0, PickOf(5, door->TagId, tools::kSampleDoorColumn, tools::kSampleDoorRow));  // a release
    EXPECT_EQ(Issued(), (std::vector<std::string>{Command(93, door->TagId, 1), Command(93, door->TagId, 0)}));
    ui.ActivateSpecialObject(121, 300);
    ui.ActivateSpecialObject(8, 301);
    // Type 50 is not activated by a click, so it issues nothing and leaves the tool alone. Types
    // 121 and 8 send command 88 with the tag, while 127 below sends nothing yet and switches to
    // tool 5 to wait for a target.
    ui.ActivateSpecialObject(50, 302);
    EXPECT_EQ(Issued(), (std::vector<std::string>{Command(88, 300), Command(88, 301)}));
    EXPECT_EQ(ui.ToolState, 0);
    ui.ActivateSpecialObject(127, 303);
    EXPECT_EQ(ui.ToolState, 5);
    EXPECT_EQ(ui.SpecialObjectType, 127);
    // The tag sits in the low 16 bits, so the comparison masks off the high half.
    EXPECT_EQ(ui.DragStartColumn & 0xFFFF, 303);
}

TEST_F(PointerInPlayTest, RightClicksSlapAndToggleTheCaptureFlag)
{
    CCreature* brawler = Brawler();
    CCreature* rival = Find<CCreature>(kThingCreature, world->Players.GetPlayerByNumber(tools::kSampleRival)->TagId);
    ASSERT_NE(brawler, nullptr);
    ASSERT_NE(rival, nullptr);
    ASSERT_FALSE(rival->CanBePickedUpBy(local));
    engine.camera.Angles[CCamera::kYaw] = 512;
    ui.RightClick(1, PickOf(2, brawler->TagId, 9, 9));
    EXPECT_EQ(ui.OverrideCursor.State, kCursorSlap);
    ui.RightClick(0, PickOf(2, brawler->TagId, 9, 9));  // releases do nothing
    // Each player has one bit, counted from number 1: player 3 has 1 << 2 = 4. The click reads
    // that bit in the creature's mask and sends the opposite, 1 when it is clear and 0 when it is
    // set; the creature changes when the world runs the command, so the test sets the mask by
    // hand.
    const uint16_t bit = uint16_t(1u << (player->Number - 1));
    rival->HighPriorityBody = 0;
    ui.RightClick(1, PickOf(3, rival->TagId, 9, 9));
    rival->HighPriorityBody = bit;
    ui.RightClick(1, PickOf(3, rival->TagId, 9, 9));
    EXPECT_EQ(Issued(), (std::vector<std::string>{Command(62, brawler->TagId, 512), Command(106, rival->TagId, 1),
                                                  Command(106, rival->TagId, 0)}));
    // The world's slap test is the creature's.
    rival->HighPriorityBody = 0;
    EXPECT_EQ(brawler->CanBeSlappedBy(local), 1);
    EXPECT_EQ(rival->CanBeSlappedBy(local), 0);
    // A running timer makes the player's own creature unslappable, and clearing it below takes
    // that state away again.
    brawler->ChickenTimer = 5;
    EXPECT_EQ(brawler->CanBeSlappedBy(local), 0);
    brawler->ChickenTimer = 0;
}

TEST_F(PointerInPlayTest, RightClicksByCameraMode)
{
    struct Case {
        int32_t mode;
        int32_t pressed;
        std::vector<std::string> expected;
    };
    // The command depends on the mode: 7 sends 15, 11 sends 22 with the player first, and 1 sends
    // 21 with the player third. The rows for modes 2 and 10 expect nothing; the one for mode 2 is
    // a release, so it says nothing about a press there.
    const Case cases[] = {
        {7, 1, {Command(15, 3)}},
        {7, 0, {}},
        {11, 1, {Command(22, local)}},
        {10, 1, {}},
        {1, 1, {Command(21, 0, 0, local)}},
        {2, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        engine.camera.Mode = c.mode;
        // Both flags are set again for each row, so a cleared one was cleared by that row's click.
        // DragFlag must go in every row, on presses and releases alike, and WorldFlag2 is checked
        // for mode 7 on both.
        world->WorldFlag2 = 1;
        ui.DragFlag = 1;
        ui.RightClick(c.pressed, PickOf(1, 0, 9, 9));
        EXPECT_EQ(Issued(), c.expected);
        EXPECT_EQ(ui.DragFlag, 0);
        if (c.mode == 7) {
            EXPECT_EQ(world->WorldFlag2, 0);
        }
    }
    engine.camera.Mode = 3;
}

TEST_F(PointerInPlayTest, EachCancelToolCase)
{
    struct Case {
        int32_t tool;
        int32_t dragMode;
        int32_t toolAfter;
        int32_t dragModeAfter;
        std::vector<std::string> expected;
    };
    // Tools 3 and 4 cancel in two steps: with a drag running the cancel ends the drag and keeps
    // the tool, and for tool 3 the row without a drag shows the next cancel going back to tool 0.
    // Tool 5 also resets the engine's pick filter to 0, and tool 10 sends command 17 and forgets
    // the queried creature.
    const Case cases[] = {
        {0, 0, 0, 0, {}},
        {12, 0, 0, 0, {}},
        {3, 1, 3, 0, {}},
        {3, 0, 0, 0, {}},
        {4, 1, 4, 0, {}},
        {5, 0, 0, 0, {}},
        {6, 0, 0, 0, {}},
        {8, 0, 0, 0, {}},
        {10, 0, 0, 0, {Command(17, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        ui.ToolState = c.tool;
        ui.DragMode = c.dragMode;
        // The values -50 and 9 are planted so that the zeros checked below prove a reset and not a
        // field that was 0 already.
        ui.ToolValue = -50;
        ui.QueriedCreature = 9;
        engine.filters.clear();
        ui.CancelTool();
        EXPECT_EQ(ui.ToolState, c.toolAfter);
        EXPECT_EQ(ui.DragMode, c.dragModeAfter);
        EXPECT_EQ(Issued(), c.expected);
        if (c.tool != 0) {
            EXPECT_EQ(ui.ToolValue, 0);
        }
        EXPECT_EQ(engine.filters, c.tool == 5 ? std::vector<int32_t>{0} : std::vector<int32_t>{});
        if (c.tool == 10) {
            EXPECT_EQ(ui.QueriedCreature, 0);
        }
    }
    // AbortDrag: a tag drag ends without a command; room drags lose the drag.
    ui.ToolState = 1;
    ui.DragFlag = 1;
    ui.AbortDrag();
    EXPECT_EQ(ui.ToolState, 0);
    EXPECT_EQ(ui.DragFlag, 0);
    ui.ToolState = 3;
    ui.DragMode = 1;
    ui.AbortDrag();
    EXPECT_EQ(ui.ToolState, 3);
    EXPECT_EQ(ui.DragMode, 0);
    EXPECT_TRUE(Ring().empty());
}

TEST_F(PointerInPlayTest, TheMouseButtonRefreshesThePickAndRoutesTheClick)
{
    engine.pick = PickOf(1, 1, 20, 20);
    ui.OnMouseButton(uint32_t(kGuiLeftButton), 1, 300, 200);
    // The pointer was left at (320, 200), so 300 shows that the click made its own pick at its own
    // position before it was handled.
    EXPECT_EQ(ui.Pick.ScreenX, 300);
    EXPECT_EQ(ui.ToolState, 1);
    engine.pick = PickOf(1, 1, 22, 20);
    ui.OnMouseButton(uint32_t(kGuiLeftButton), 0, 310, 200);
    EXPECT_EQ(Issued(), std::vector<std::string>{Command(40, Tile(20, 20), Tile(22, 20))});
    // The tool is back at 0 by now, so an option of 1 shows that the release picked while the tag
    // drag was still active, before it ended the drag.
    EXPECT_EQ(engine.lastOption, 1) << "the tag drag picks tiles";
}

TEST_F(PointerInPlayTest, AnInjectedPressAndReleaseDragATagRectangle)
{
    ASSERT_TRUE(fixtures::MovePointerTo(300, 200));
    engine.pick = PickOf(1, 1, 20, 20);
    // Handles the pointer move first and discards what it issued, so the press below starts from
    // settled input and an empty ring.
    ui.ProcessInput(1);
    Ring();
    // Injected input arrives on its own time. The count is read before the event goes in, and the
    // wait ends when it has grown by one; processing sooner could miss the event. The condition
    // takes the target as an argument because a lambda without captures cannot see it.
    const auto button = [](bool down) {
        const uint32_t before = GetPendingInputCount();
        platform::InjectMouseButton(0, down);
        return fixtures::WaitUntil([](int32_t n, int32_t) { return GetPendingInputCount() >= uint32_t(n); },
                                   int32_t(before + 1), 0);
    };
    ASSERT_TRUE(button(true));
    ui.ProcessInput(1);
    EXPECT_EQ(ui.ToolState, 1);
    EXPECT_EQ(ui.DragFlag, 1);
    engine.pick = PickOf(1, 1, 23, 21);
    ASSERT_TRUE(button(false));
    ui.ProcessInput(1);
    std::vector<std::string> tags;
    // Other commands may be issued while input is processed, so just those whose text starts with
    // "40:" are kept. The search from position 0 matches at the start of the string or not at all.
    for (const std::string& command : Issued())
        if (command.rfind("40:", 0) == 0)
            tags.push_back(command);
    EXPECT_EQ(tags, std::vector<std::string>{Command(40, Tile(20, 20), Tile(23, 21))});
    EXPECT_EQ(ui.ToolState, 0);
}

// ---- The decision ---------------------------------------------------------------

TEST_F(PointerInPlayTest, OverTheGuiWithoutADragTheSmallPointShowsWhateverTheTool)
{
    for (int32_t tool : {0, 3, 4, 6, 8, 10}) {
        SCOPED_TRACE(tool);
        ui.ToolState = tool;
        ui.PointerOverGui = 1;
        ui.DragFlag = 0;
        // Planted so that the 0 below shows the decision clearing the highlight when the pointer
        // is over the panel.
        ui.HighlightedThing = 5;
        ui.DecideCursor();
        EXPECT_EQ(ui.ShownCursorState(), kCursorSmallPoint);
        EXPECT_EQ(ui.HighlightedThing, 0);
        // Flag 0x02 is expected with the tools that place, sell or cast (3, 4, 6 and 8), but not
        // with the plain hand or the query tool.
        EXPECT_EQ((ui.Flags & 0x02) != 0, tool == 3 || tool == 4 || tool == 6 || tool == 8);
    }
    ui.PointerOverGui = 0;
}

TEST_F(PointerInPlayTest, EachToolsDecision)
{
    CCreature* brawler = Brawler();
    ASSERT_NE(brawler, nullptr);
    GetGlobalVariables()->MaxDragSize = 9;
    ui.PointerOverGui = 0;
    // Hand over a taggable tile: the pick-axe, no hand contents.
    ui.ToolState = 0;
    ui.Pick = PickOf(1, 1, 25, 12);
    ui.HighlightedThing = 0;
    ui.DecideCursor();
    EXPECT_EQ(ui.OverrideCursor.State, kCursorPickAxeHold);
    EXPECT_EQ(ui.Flags & 0x08, 0);
    // Hand over a creature it may pick up: the open hand, the tile lit.
    ui.Pick = PickOf(2, brawler->TagId, 9, 9);
    ui.HighlightedThing = brawler->TagId;
    ui.DecideCursor();
    EXPECT_EQ(ui.OverrideCursor.State, kCursorIdle);
    EXPECT_EQ(ui.Flags & 0x18, 0x18);
    // The rectangle leaves out its right and bottom edges: the one tile (9, 9) runs from 9 to 10.
    EXPECT_EQ(ui.HighlightRect.left, 9);
    EXPECT_EQ(ui.HighlightRect.bottom, 10);
    // Tag drag: the rectangle limited per axis.
    ui.ToolState = 1;
    ui.DragStartColumn = 5;
    ui.DragStartRow = 5;
    // Column 30 is cut to 5 + 9 = 14, which gives a right edge of 15, and row 7 is within the
    // limit and gives a bottom edge of 8. Each axis is cut by itself, so a long drag one way does
    // not shorten the other.
    ui.Pick = PickOf(1, 0, 30, 7);
    ui.DecideCursor();
    EXPECT_EQ(ui.HighlightRect.left, 5);
    EXPECT_EQ(ui.HighlightRect.top, 5);
    EXPECT_EQ(ui.HighlightRect.right, 15);
    EXPECT_EQ(ui.HighlightRect.bottom, 8);
    EXPECT_EQ(ui.Flags & 0x08, 0);
    // Door tool without a workshop: not possible.
    ui.ToolState = 6;
    ui.DragStartColumn = tools::kSampleWoodenDoor;
    ui.Pick = PickOf(1, 0, 9, 9);
    ui.DecideCursor();
    // The mask covers two bits: 0x02 alone means the tool cannot act here, and 0x10 alone, as in
    // the allowed spell below, means it can and the target is lit.
    EXPECT_EQ(ui.Flags & 0x12, 0x02);
    EXPECT_EQ(ui.ToolCursor.State, kCursorPoint);
    // Sell over the player's door: its sell value, the door lit.
    ui.ToolState = 4;
    ui.DragMode = 0;
    ui.Pick = PickOf(1, 0, tools::kSampleDoorColumn, tools::kSampleDoorRow);
    ui.DecideCursor();
    CDoor* door = Find<CDoor>(kThingDoor, local);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(ui.HighlightedThing, door->TagId);
    EXPECT_EQ(ui.ToolValue, door->TypeData ? door->TypeData->GetSellValue() : 0);
    EXPECT_EQ((ui.Flags & 0x10) != 0, ui.ToolValue > 0);
    // Spell over a creature the spell refuses.
    ui.ToolState = 8;
    ui.DragStartColumn = 10;
    world->category = 1;
    world->castOnCreature = 0;
    ui.Pick = PickOf(2, brawler->TagId, 9, 9);
    ui.DecideCursor();
    EXPECT_EQ(ui.Flags & 0x12, 0x02);
    EXPECT_EQ(ui.ToolCursor.State, kCursorIdle2);
    world->castOnCreature = 1;
    // Cleared so that the tag found below was set by this decision and not left over from an
    // earlier one.
    ui.HighlightedThing = 0;
    ui.DecideCursor();
    EXPECT_EQ(ui.Flags & 0x12, 0x10);
    EXPECT_EQ(ui.HighlightedThing, brawler->TagId);
    // Query: the own creature lit while none is queried.
    ui.ToolState = 10;
    ui.QueriedCreature = 0;
    ui.DecideCursor();
    EXPECT_EQ(ui.HighlightedThing, brawler->TagId);
    // The step before left the brawler highlighted, so the 0 expected here shows that a queried
    // creature makes the decision remove the highlight.
    ui.QueriedCreature = brawler->TagId;
    ui.DecideCursor();
    EXPECT_EQ(ui.HighlightedThing, 0);
}

TEST_F(PointerInPlayTest, AHoverEndedUnder300MsAgoKeepsItsHighlight)
{
    CCreature* brawler = Brawler();
    ASSERT_NE(brawler, nullptr);
    ASSERT_TRUE(brawler->CanBeSelectedBy(local));
    engine.pick = PickOf(2, brawler->TagId, 9, 9);
    ui.PickUnderPointer(0);
    EXPECT_EQ(ui.HighlightedThing, brawler->TagId);
    // The pointer now meets plain floor, so the highlight has nothing to renew it. After 251 ms it
    // is inside the 300 ms hold and stays, and at 502 ms it is gone.
    engine.pick = PickOf(1, 0, 9, 9);
    driver->RunFrame();  // 251 ms later, over plain floor
    EXPECT_EQ(ui.HighlightedThing, brawler->TagId);
    driver->RunFrame();  // 502 ms
    EXPECT_EQ(ui.HighlightedThing, 0);
}

// ---- Images ---------------------------------------------------------------------

TEST_F(PointerInPlayTest, TheSampleCursorPicturesLoadScaledAndAMissingOneStopsTheLoading)
{
    const std::string folder = driver->Environment().Folder() + "cursors/";
    std::string why;
    ASSERT_EQ(tools::WriteCursorPictures(folder, &why), 0) << why;
    CFileManager& files = GetSettings().Paths.SpriteFiles;
    int32_t result = 0;
    // The loader looks through the sprite file manager, so the folder of written pictures has to
    // be mounted there before the load.
    MountDiscFolder(&result, files, "%s", folder.c_str());
    EXPECT_EQ(ui.LoadCursorImages(1024, 768), 1);
    EXPECT_EQ(ui.CursorImages[0].Loaded, 0) << "state 0 has no image";
    for (int32_t state = 1; state < kCursorStateCount; ++state) {
        SCOPED_TRACE(state);
        const CursorImage& image = ui.CursorImages[state];
        ASSERT_EQ(image.Loaded, 1);
        const CursorScale scale = ScaleCursorState(state, 1024, 768);
        EXPECT_EQ(image.Scale.FrameWidth, scale.FrameWidth);
        EXPECT_EQ(image.Scale.HotX, scale.HotX);
        EXPECT_EQ(image.Surface.keyColour, kCursorSpriteKey);
        QvSurface& desc = GetScreenSurfaceDesc(const_cast<QvScreenSurface&>(image.Surface));
        EXPECT_EQ(uint32_t(desc.width), scale.FrameWidth);
        // The frames of a state are stacked from top to bottom in one surface: the width is that
        // of a single frame, the height is the frame height times the number of frames.
        EXPECT_EQ(uint32_t(desc.height), scale.FrameHeight * uint32_t(GetCursorStateEntry(state).Frames));
    }
    // A hot spot may lie outside its picture, here 28 pixels to the left, so the scaled value has
    // to be signed.
    EXPECT_EQ(ui.CursorImages[9].Scale.HotX, -28);
    for (int32_t i = 0; i < kToolIconCount; ++i)
        EXPECT_EQ(ui.ToolIcons[i].Loaded, 1);
    // Without the pictures the first load fails and no state has an image.
    files.UnmountAll();
    EXPECT_EQ(ui.LoadCursorImages(1024, 768), -1);
    // The first load had set these flags for the states from 1 up. Finding them all 0 shows that a
    // failed load also drops the images loaded earlier and does not leave old ones in use.
    for (const CursorImage& image : ui.CursorImages)
        EXPECT_EQ(image.Loaded, 0);
    ui.FreeCursorImages();
}

// ---- Sounds and the bridge ------------------------------------------------------

TEST_F(PointerInPlayTest, TheTagCursorSoundsFromTerrainTwosBankAndTheHandsBank)
{
    const TerrainDefinition* terrain = world->GetTerrainType(2);
    ASSERT_NE(terrain, nullptr);
    ui.Pick = PickOf(1, 1, 12, 14);
    sound.plain.clear();
    sound.played.clear();
    ui.OverrideCursor.SetState(0, 1);
    ui.OverrideCursor.SetState(kCursorPickAxeTag, 0);
    ASSERT_EQ(ui.OverrideCursor.State, kCursorPickAxeTag);
    // Tagging makes two sounds with the same sample: one without a position from the bank of
    // terrain 2, and one at the picked point from the hand's bank, 55 in this fixture. The terrain
    // is 2 whatever tile the pick names.
    EXPECT_EQ(sound.plain, (std::vector<std::pair<SoundBankHandle, int32_t>>{{terrain->SoundBank, kTagSample}}));
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(sound.played[0].bank, 55u);
    EXPECT_EQ(sound.played[0].sample, kTagSample);
    EXPECT_EQ(sound.played[0].x, ui.Pick.WorldX);
    EXPECT_EQ(sound.played[0].y, ui.Pick.WorldY);
    EXPECT_EQ(sound.played[0].z, kCursorSoundHeight);
    // Its one frame over (100 ms at 30 a second), the tag cursor holds the
    // pick-axe tagging.
    ui.OverrideCursor.StartTime -= 100;
    ui.OverrideCursor.Animate();
    EXPECT_EQ(ui.OverrideCursor.State, kCursorPickAxeHoldTagging);
    EXPECT_EQ(ui.OverrideCursor.NextState, kCursorPickAxeHoldTagging);
    EXPECT_EQ(sound.plain.size(), 1u) << "no second sound";
}

TEST_F(PointerInPlayTest, TheHighlightReachesTheBridgeAndDetachClearsIt)
{
    CCreature* brawler = Brawler();
    ASSERT_NE(brawler, nullptr);
    ui.HighlightRect = QvBox{4, 5, 7, 9};
    ui.HighlightedThing = brawler->TagId;
    // Bit 0x10 turns the bridge's highlight style on, and with 0x02 alone it goes back to 0. The
    // box and the thing are passed on separately from the style, and both highlight boxes receive
    // the same rectangle.
    ui.Flags = 0x10;
    ui.ShowCursor();
    EXPECT_EQ(engine.Highlight.Box.left, 4);
    EXPECT_EQ(engine.Highlight.Box.bottom, 9);
    EXPECT_EQ(engine.Highlight2.Box.right, 7);
    EXPECT_EQ(engine.HighlightThing, brawler->TagId);
    EXPECT_EQ(engine.HighlightStyle, 1);
    ui.Flags = 0x02;
    ui.ShowCursor();
    EXPECT_EQ(engine.HighlightStyle, 0);
    // ShowCursor has just set the style to 0, so it is raised again by hand; otherwise the check
    // after the detach would pass without the detach doing anything.
    engine.HighlightStyle = 1;
    driver->Manager().DetachPlayerInterface();
    EXPECT_EQ(engine.Highlight.Box.left, 0);
    EXPECT_EQ(engine.Highlight.Box.right, 0);
    EXPECT_EQ(engine.HighlightThing, 0);
    EXPECT_EQ(engine.HighlightStyle, 0);
}

TEST_F(PointerInPlayTest, AHoveredSpecialShakesAndSoundsAtMostOnceATurn)
{
    CObject* special = Find<CObject>(kThingObject, 0, 121);
    ASSERT_NE(special, nullptr);
    ASSERT_TRUE(special->TypeFlags() & objectflag::kSpecial);
    const uint32_t perSecond = uint32_t(GetTurnsPerSecond());
    // A turn that is not a whole game second.
    while (world->GetGameTurn() % perSecond == 0)
        driver->RunFrame();
    engine.pick = PickOf(4, special->TagId, special->Position.x >> 12, special->Position.y >> 12);
    sound.played.clear();
    const uint32_t seed = special->RenderInfo.JitterSeed;
    for (int32_t pass = 0; pass < 3; ++pass)
        ui.PickUnderPointer(1);
    int32_t sounds = 0;
    // Other sounds may be recorded as well, so just sample 228, the one this hover plays, is
    // counted.
    for (const auto& played : sound.played)
        sounds += played.sample == 228 ? 1 : 0;
    EXPECT_EQ(sounds, 1) << "three passes, one turn";
    EXPECT_NE(special->RenderInfo.JitterSeed, seed) << "the shake draws from the render info's own seed";
    // The frame's own passes run before its turn; the next pass sees the
    // new turn.
    driver->RunFrame();
    ui.PickUnderPointer(1);
    sounds = 0;
    for (const auto& played : sound.played)
        sounds += played.sample == 228 ? 1 : 0;
    // The list was not cleared, so the first sound still counts. The frame's own passes fall in
    // the old turn and add nothing, and the pass after it adds one, unless the new turn is a whole
    // second: with four turns a second, moving from turn 7 to 8 leaves the count at 1, and from 5
    // to 6 makes it 2.
    EXPECT_EQ(sounds, world->GetGameTurn() % perSecond == 0 ? 1 : 2) << "once more in the next turn";
}

} // namespace
