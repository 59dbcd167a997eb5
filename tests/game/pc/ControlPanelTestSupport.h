/*
 * Gives control panel tests a small, fully controlled game to act on. SetUp opens the display and
 * ties the manager, world and player interface together by plain pointers; a test then adds types
 * and things, calls the panel's code and compares state, or the commands drained by Issued. Things
 * are owned by the fixture's vectors but reach the panel through the player's lists, which chain
 * them by 16-bit tags. World and engine calls that would change the map or the view are only
 * recorded. TearDown takes the parts down and restores the shared settings, since those outlive
 * the test.
 */
#pragma once
// The control panel's test world and fixture: type tables by id with their
// panel order, one local player, a 64 x 64 map, the in-game window table
// built on a headless 640 x 480 display, and helpers that own rooms, doors,
// traps and creatures and read the game manager's command ring.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/InjectedPointer.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameCallbacks.h"
#include "game/pc/InGameWindowTable.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/support/TestWorld.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/Object.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/LevelEvents.h"
#include "game/world/UmbrexSpellType.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "platform/Display.h"
#include "platform/Input.h"

#include "game/creatures/Creature.h"

namespace cptest {


// The world the panel reads: type tables by id with their panel order, one
// local player, a 64 x 64 map.
class CpWorld : public gametest::TestWorld {
public:
    CPlayer* GetPlayer(uint16_t tag) override { return tag == player.TagId ? &player : nullptr; }

    // The count is the number of entries, not the highest id: after FillTypes it is 5 although the
    // ids run up to 9. Ids have gaps, so types are reached by order and not by counting up ids.
    int32_t GetNumberOfRoomTypes() override { return int32_t(rooms.size()); }
    RoomDefinition* GetRoomType(uint8_t id) override { return Find(rooms, id); }
    uint8_t FindRoomTypeIdByOrder(int32_t order) override { return ByOrder(rooms, order); }
    int32_t GetNumberOfUmbrexSpellTypes() override { return int32_t(spells.size()); }
    UmbrexSpellType* GetUmbrexSpellType(uint8_t id) override { return Find(spells, id); }
    uint8_t FindUmbrexSpellTypeIdByOrder(int32_t order) override { return ByOrder(spells, order); }
    int32_t GetNumberOfDoorTypes() override { return int32_t(doors.size()); }
    DoorTypeData* GetDoorType(uint8_t id) override { return Find(doors, id); }
    uint8_t FindDoorTypeIdByOrder(int32_t order) override { return ByOrder(doors, order); }
    int32_t GetNumberOfTrapTypes() override { return int32_t(traps.size()); }
    TrapTypeData* GetTrapType(uint8_t id) override { return Find(traps, id); }
    uint8_t FindTrapTypeIdByOrder(int32_t order) override { return ByOrder(traps, order); }
    int32_t IsPointOnMap(const CFixedVector& p) override
    {
        // A tile is 4096 units wide, so 64 * 4096 = 262144 is the first coordinate off the map.
        // Height plays no part.
        return p.x >= 0 && p.y >= 0 && p.x < 64 * 4096 && p.y < 64 * 4096 ? 1 : 0;
    }
    // The base world holds the creature types; only their panel order is kept here, in
    // creatureOrder.
    int32_t GetNumberOfCreatureTypes() override { return int32_t(creatureTypes.size()); }
    uint8_t FindCreatureTypeIdByOrder(int32_t order) override
    {
        auto found = creatureOrder.find(order);
        return found == creatureOrder.end() ? 0 : found->second;
    }
    uint32_t GetMapWidth() override { return 64; }
    uint32_t GetMapHeight() override { return 64; }
    void UpdateColourCodesInRect(int32_t x, int32_t y, int32_t w, int32_t h) override
    {
        // Nothing is recoloured; the rectangle is kept as "x,y,w,h" text so that a test can
        // compare calls and their order.
        recomputes.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                             std::to_string(h));
    }

    void AddRoom(uint8_t id, uint8_t order, bool listable = true)
    {
        rooms[id].TypeId = id;
        rooms[id].OrderKey = order;
        // A room that is not listable still counts in GetNumberOfRoomTypes and is still found by
        // its order; only this bit sets it apart.
        rooms[id].FlagByte = listable ? 0x80 : 0;
    }
    void AddSpell(uint8_t id, uint8_t order)
    {
        spells[id].Id = id;
        spells[id].OrderKey = order;
    }
    void AddDoor(uint8_t id, uint8_t order)
    {
        doors[id].TypeId = id;
        doors[id].OrderKey = order;
    }
    void AddTrap(uint8_t id, uint8_t order, uint32_t flags = 0)
    {
        traps[id].TypeId = id;
        traps[id].OrderKey = order;
        traps[id].Flags = flags;
    }

    CPlayer player;
    std::map<uint8_t, RoomDefinition> rooms;
    std::map<uint8_t, UmbrexSpellType> spells;
    std::map<uint8_t, DoorTypeData> doors;
    std::map<uint8_t, TrapTypeData> traps;
    std::vector<std::string> recomputes;
    std::map<int32_t, uint8_t> creatureOrder;   // panel order -> creature type id

private:
    template <class T>
    static T* Find(std::map<uint8_t, T>& table, uint8_t id)
    {
        // Uses find and not operator[], which would insert an empty type for an unknown id and so
        // raise the count the world reports.
        auto found = table.find(id);
        // Map entries stay where they are when others are added, so the pointer stays good while a
        // test adds more types.
        return found == table.end() ? nullptr : &found->second;
    }
    template <class T>
    static uint8_t ByOrder(std::map<uint8_t, T>& table, int32_t order)
    {
        // Walks by ascending id, so if two types share an order the lower id wins. With FillTypes,
        // door order 1 gives id 1 although door 3 was added first. An order nobody has gives 0, so
        // 0 should not be used as a real type id.
        for (auto& [id, type] : table)
            if (type.OrderKey == order)
                return id;
        return 0;
    }
};

class CpEngine : public CEngineInterface {
public:
    void SetAlternateViewport(const QvRect& rect) override { viewports.push_back(rect); }
    std::vector<QvRect> viewports;
};

class ControlPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The override and the resets come before Open, so that the display and input do not start
        // from what an earlier test left behind.
        platform::SetDesktopDisplayModeOverride(1280, 1024, 32);
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        ResetInputSystem();
        CSettings& settings = GetSettings();
        // TearDown reads these back by index, so both places must keep the same order: width,
        // height, depth, windowed, engine, spec level.
        saved = {settings.Video.ScreenWidth, settings.Video.ScreenHeight, settings.Video.ScreenDepth,
                 settings.Video.ScreenWindowed, settings.Video.EngineId, settings.Video.MachineSpecLevel};
        settings.Video.ScreenWidth = 640;
        settings.Video.ScreenHeight = 480;
        settings.Video.ScreenDepth = 32;
        settings.Video.ScreenWindowed = 0;
        settings.Video.EngineId = 3;
        settings.Video.MachineSpecLevel = 2;
        ASSERT_EQ(GetDisplay().Open(), 1);
        manager.Engine = &engine;
        manager.World = &world;
        face = std::make_unique<CDefaultPlayerInterface>();
        face->GameManager = &manager;
        face->World = &world;
        // The interface holds the player's tag, not a pointer; CpWorld::GetPlayer turns it back
        // into the player and gives null for any other tag.
        face->LocalPlayer = world.player.TagId;
        world.PendingEvent.Kind = kNoPendingWorldEvent;
    }
    void TearDown() override
    {
        // The Gui is a member of the interface, so its gadgets have to go before the interface is
        // reset.
        face->Gui.DeleteGadgets();
        face.reset();
        // Frees the things but leaves their tags in the player's lists. GoogleTest builds a new
        // fixture for each test, so the next one starts with a new world.
        rooms.clear();
        doorThings.clear();
        trapThings.clear();
        objects.clear();
        creatures.clear();
        GetDisplay().Close();
        ResetInputSystem();
        platform::ResetInputState();
        ResetDisplayDeviceTable();
        platform::SetDesktopDisplayModeOverride(0, 0, 0);
        CVideoSettings& video = GetSettings().Video;
        video.ScreenWidth = saved[0];
        video.ScreenHeight = saved[1];
        video.ScreenDepth = saved[2];
        video.ScreenWindowed = saved[3];
        video.EngineId = saved[4];
        video.MachineSpecLevel = saved[5];
    }

    // Four room types (ids in an order of their own), five spells, two
    // doors and three traps with the availability codes each test sets.
    void FillTypes()
    {
        // Panel order is 2, 7, 3, 9, 4, unlike id order, so code that confuses an id with a
        // position shows up. Type 9 lacks the listable bit, which leaves four of the five
        // listable.
        world.AddRoom(2, 1);
        world.AddRoom(7, 2);
        world.AddRoom(3, 3);
        world.AddRoom(9, 4, false);
        world.AddRoom(4, 5);
        for (uint8_t id : {2, 7, 3, 9, 4})
            world.player.SetRoomAvailability(id, 3);
        world.AddSpell(5, 1);
        world.AddSpell(1, 2);
        world.AddSpell(14, 3);
        world.AddSpell(8, 4);
        world.AddSpell(6, 5);
        for (uint8_t id : {5, 1, 14, 8, 6})
            world.player.SetUmbrexSpellAvailability(id, 3);
        // Added against their panel order: door 1 comes first, door 3 second. Their availability
        // codes differ too, 3 and 2.
        world.AddDoor(3, 2);
        world.AddDoor(1, 1);
        world.player.SetDoorAvailability(1, 3);
        world.player.SetDoorAvailability(3, 2);
        world.AddTrap(2, 1);
        world.AddTrap(5, 2, 0x2000);
        world.AddTrap(4, 3);
        for (uint8_t id : {2, 5, 4})
            world.player.SetTrapAvailability(id, 3);
    }
    // Kept out of SetUp so that tests of the counters alone can run without windows. Window and
    // Gadget need it to have run.
    void BuildGui() { ASSERT_EQ(face->Gui.CreateFromTable(GetInGameWindowTable(), face.get()), 1); }
    CWindow* Window(int32_t id) { return face->Gui.FindWindow(id); }
    // The n-th gadget of a window (0-based).
    CButton* Gadget(int32_t window, int32_t n)
    {
        // The window must exist, as it is used unchecked. An n past the last gadget gives null.
        CButton* gadget = Window(window)->FirstGadget;
        for (int32_t i = 0; i < n && gadget; ++i)
            gadget = gadget->Next;
        return gadget;
    }
    CRoom& OwnRoom(uint8_t type, uint16_t column, uint16_t row, uint16_t owner = 0)
    {
        auto room = std::make_unique<CRoom>();
        room->TypeId = type;
        // An owner of 0 stands for the local player.
        room->Owner = owner ? owner : world.player.TagId;
        room->CentrePos[0] = column;
        room->CentrePos[1] = row;
        // Appended: the list's order is the order rooms were made.
        uint16_t* link = &world.player.RoomList;
        // link points at the tag field to be written: the list head when it is empty, otherwise
        // the last room's Next. With rooms A and B present it moves from the head to A's Next to
        // B's Next, so one assignment covers both cases.
        while (*link != 0)
            link = &static_cast<CRoom*>(GetTaggedObject(*link))->PlayerNode.Next;
        // A room of another owner is kept alive in the vector but stays out of the local player's
        // list.
        if (owner == 0 || owner == world.player.TagId) {
            room->PlayerNode.Previous = 0;
            *link = room->TagId;
        }
        rooms.push_back(std::move(room));
        // The vector holds pointers, so this reference stays good when later rooms make the vector
        // grow.
        return *rooms.back();
    }
    template <class T>
    T& OwnThing(std::vector<std::unique_ptr<T>>& store, uint16_t& head, uint8_t type, int32_t column, int32_t row)
    {
        // The store and the head must belong together: the walk below casts each tag in the list
        // to T, so a list of mixed kinds would be misread.
        auto thing = std::make_unique<T>();
        thing->TypeId = type;
        thing->PlayerId = world.player.TagId;
        // Places the thing inside the tile and not on its corner. Column 3 gives x = 12388, which
        // shifted right by 12 is 3 again.
        thing->Position = CFixedVector{column * 4096 + 100, row * 4096 + 200, 0};
        uint16_t* link = &head;
        while (*link != 0)
            link = &static_cast<T*>(GetTaggedObject(*link))->PlayerNode.Next;
        *link = thing->TagId;
        store.push_back(std::move(thing));
        return *store.back();
    }
    std::vector<std::string> Issued()
    {
        // Popping empties the ring, so each call returns just the commands issued since the last
        // one. Type 57 with parameters 12, 0, 0 reads "57:12,0,0".
        std::vector<std::string> out;
        PlayerCommand c;
        while (manager.CommandRing.Pop(&c))
            out.push_back(std::to_string(c.Type) + ":" + std::to_string(c.Param1) + "," + std::to_string(c.Param2) +
                          "," + std::to_string(c.Param3));
        return out;
    }
    // Holds or releases modifier keys by injected key records.
    static void HoldKeys(std::vector<uint8_t> codes, bool down)
    {
        // Every key is injected before the first wait. An injected record shows in IsKeyDown only
        // after the input is polled, hence the loop below.
        for (uint8_t code : codes)
            platform::InjectKey(code, down);
        for (uint8_t code : codes) {
            // The lambda captures nothing; the key code and the wanted state reach it as the two
            // arguments after it.
            const bool reached = fixtures::WaitUntil(
                [](int32_t c, int32_t d) {
                    InputCallbacks quiet;
                    PollInput(&quiet, 0, 0, 0);
                    // Both sides are reduced to true or false, so the same condition serves for
                    // pressing and for releasing.
                    return (IsKeyDown(uint32_t(c)) != 0) == (d != 0);
                },
                code, down ? 1 : 0);
            ASSERT_TRUE(reached);
        }
    }

    std::vector<int32_t> saved;
    CpWorld world;
    CpEngine engine;
    CGameManager manager;
    std::unique_ptr<CDefaultPlayerInterface> face;
    std::vector<std::unique_ptr<CRoom>> rooms;
    std::vector<std::unique_ptr<CDoor>> doorThings;
    std::vector<std::unique_ptr<CTrap>> trapThings;
    std::vector<std::unique_ptr<CObject>> objects;
    std::vector<std::unique_ptr<CCreature>> creatures;

    // A creature type that may be picked up, at a panel order.
    void AddCreatureType(uint8_t id, int32_t order, uint32_t flags = 0)
    {
        CreatureTypeData& type = world.AddCreatureType(id, 1);
        // Bit 2 is added to whatever flags the caller passes, so a type made here can always be
        // picked up.
        type.TypeFlags = flags | 2u;
        // One type per order: using an order again replaces the earlier type in the lookup.
        world.creatureOrder[order] = id;
    }
    // A state whose activity index is the one asked for, -1 when none.
    static int32_t StateWithActivity(int32_t activity)
    {
        CCreature probe;
        // Asks the game's own state table and returns the lowest match, so tests need no fixed
        // state numbers. Starting at 1 keeps every real result above 0, which lets callers check
        // for success with a plain greater-than-zero test.
        for (int32_t state = 1; state < 279; ++state) {
            // The panel's counts leave out creatures in state 193, so returning it would give a
            // test a creature that is never counted.
            if (state == 193)
                continue;
            probe.State.CurrentState = state;
            if (probe.State.GetActivityIndex() == activity)
                return state;
        }
        return -1;
    }
    // A creature of the player appended to its creature list.
    CCreature& OwnCreature(uint8_t type, int32_t state, int32_t anger = 0, uint8_t level = 1)
    {
        auto creature = std::make_unique<CCreature>();
        creature->Type = kThingCreature;
        creature->TypeId = type;
        // Looked up by id, so the type has to be added to the world before its first creature.
        creature->TypeData = world.GetCreatureType(type);
        creature->PlayerId = world.player.TagId;
        creature->State.CurrentState = state;
        creature->State.Anger.State = anger;
        creature->Level = level;
        // Each creature gets its own tile, one column further right: the first stands at column
        // 10, row 20, the third at column 12. A view command carries the tile, (20 << 16) | 10 =
        // 1310730 for the first, so it tells which creature was chosen.
        creature->Position = CFixedVector{(10 + int32_t(creatures.size())) * 4096, 20 * 4096, 0};
        // Appending makes list order the order of the calls, which tests rely on when creatures
        // are picked or viewed in turn.
        uint16_t* link = &world.player.ThingsOwnedList[kThingCreature];
        while (*link != 0)
            link = &static_cast<CCreature*>(GetTaggedObject(*link))->PlayerNode.Next;
        *link = creature->TagId;
        creatures.push_back(std::move(creature));
        return *creatures.back();
    }
};

} // namespace cptest
