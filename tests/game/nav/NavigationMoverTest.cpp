// The cell test: who may step from one shape byte into another.
#include "game/nav/NavigationMover.h"

#include <gtest/gtest.h>

namespace {

// Checks the verdict for one step between two shape bytes against a table of cases. Each row pairs
// the byte left and the byte entered with a mover and the number expected back. The loop puts that
// mover into the global g_NavigationMover before each call, because IsNavigationCellPassable is
// given just the two bytes. An expected 0 is a refusal, and any other expected value also tells
// which class of cell was entered.
struct CellCase {
    const char* what;
    uint8_t from;
    uint8_t to;
    NavigationMover mover;
    int expected;
};

// Starts from a default NavigationMover and sets six fields, so a row spells out just the
// abilities it needs. The order is not the class order: Mover(1, 0, 0, 1) grants class 3, while
// class 1 is the last argument, as in Mover(1, 0, 0, 0, 0, 1).
NavigationMover Mover(int player, int ignoringDoors = 0, int ignoringLocked = 0, int class3 = 0, int checkingAll = 0,
                      int class1 = 0)
{
    NavigationMover m;
    m.Player = player;
    m.IgnoringDoors = ignoringDoors;
    m.IgnoringLockedRegion = ignoringLocked;
    m.MayEnterClass3 = class3;
    m.CheckingAllDoors = checkingAll;
    m.MayEnterClass1 = class1;
    return m;
}

// Door bytes: owner << 4, +4 locked, +2 owner only.
constexpr uint8_t kDoor1 = 0x10, kDoor1Locked = 0x14, kDoor1OwnerOnly = 0x12, kDoor2 = 0x20, kDoor2OwnerOnly = 0x22;

TEST(NavigationMover, CellTestTable)
{
    // A passable row expects the low two bits of the entered byte plus one: 3 gives 4, 4 gives 1,
    // and the door byte 0x12 gives 2 + 1 = 3. The byte being left matters too: 0x14 to floor is
    // refused, yet 0x14 to 0x20 passes because the door entered decides.
    const CellCase cases[] = {
        {"floor to floor", 0, 0, Mover(1), 1},
        {"into a wall", 0, 8, Mover(1, 1, 1, 1, 0, 1), 0},
        {"into a never-passable class 3", 3, 11, Mover(1, 1, 1, 1, 0, 1), 0},
        {"into class 3 without the ability", 0, 3, Mover(1), 0},
        {"into class 3 with it", 0, 3, Mover(1, 0, 0, 1), 4},
        {"class 3 to class 3 needs nothing", 3, 3, Mover(1), 4},
        {"out of class 3 into floor", 3, 0, Mover(1), 1},
        {"into class 1 without the ability", 0, 1, Mover(1), 0},
        {"into class 1 with it", 2, 1, Mover(1, 0, 0, 0, 0, 1), 2},
        {"class 1 to class 1 needs nothing", 1, 1, Mover(1), 2},
        {"class 2 needs nothing", 0, 2, Mover(1), 3},
        {"across the locked-region border", 0, 4, Mover(1), 0},
        {"across it back", 4, 0, Mover(1), 0},
        {"across it, ignoring locked regions", 0, 4, Mover(1, 0, 1), 1},
        {"inside a locked region", 4, 4, Mover(1), 1},
        {"own open door", 0, kDoor1, Mover(1), 1},
        {"own locked door", 0, kDoor1Locked, Mover(1), 0},
        {"own locked door, ignoring doors", 0, kDoor1Locked, Mover(1, 1), 1},
        {"other's door", 0, kDoor2, Mover(1), 1},
        {"other's locked door", 0, kDoor2 | 4, Mover(1), 1},
        {"other's owner-only door", 0, kDoor2OwnerOnly, Mover(1), 0},
        {"other's owner-only door, ignoring doors", 0, kDoor2OwnerOnly, Mover(1, 1), 0},
        {"own owner-only door", 0, kDoor1OwnerOnly, Mover(1), 3},
        {"checking all doors: other's door", 0, kDoor2, Mover(1, 0, 0, 0, 1), 0},
        {"checking all doors: own door", 0, kDoor1, Mover(1, 0, 0, 0, 1), 1},
        {"checking all doors: own locked door", 0, kDoor1Locked, Mover(1, 0, 0, 0, 1), 0},
        {"checking all doors wins over ignoring doors", 0, kDoor2, Mover(1, 1, 0, 0, 1), 0},
        {"leaving own locked door", kDoor1Locked, 0, Mover(1), 0},
        {"leaving own locked door, ignoring doors", kDoor1Locked, 0, Mover(1, 1), 1},
        {"leaving other's door while checking all", kDoor2, 0, Mover(1, 0, 0, 0, 1), 0},
        {"leaving a door into class 3 does not ask the ability", kDoor1, 3, Mover(1), 4},
        {"leaving a door into the locked region", kDoor1, 4, Mover(1), 1},
        {"door to door takes the door rules of the cell entered", kDoor1Locked, kDoor2, Mover(1), 1},
        {"a door's class counts in the result", 0, kDoor1OwnerOnly | 1, Mover(1), 4},
    };
    for (const CellCase& c : cases) {
        g_NavigationMover = c.mover;
        // A non-fatal check lets one run report each wrong row, and the row's text is what
        // identifies it in the output.
        EXPECT_EQ(IsNavigationCellPassable(c.from, c.to), c.expected) << c.what;
    }
}

} // namespace
