#pragma once
// RoomTypeBehaviour: one record of the static room-type behaviour table.
#include <cstdint>

class CRoom;

inline constexpr int32_t kRoomTypeBehaviourCount = 26;

struct RoomTypeBehaviour {
    using Event = void (CRoom::*)();
    using Turn = int32_t (CRoom::*)();  // nonzero: the room's turn goes on

    uint8_t TypeId;
    Event OnCreate;
    Event OnRelease;
    Event OnChangeSize;
    Event OnChangeOwner;
    Event OnPostLoad;
    Turn OnProcessTurn;
    int32_t CreatureDropStateId;   // creature state of an owner's creature put to work here
    int32_t EnemyCreatureStateId;  // creature state of an enemy put down on a special tile
    int32_t ObjectDropStateId;     // object state of an object that comes to rest here
    int32_t WorkJobId;             // the creature job the room offers
};

// The record of a type id, or null for 0 and ids above 26.
const RoomTypeBehaviour* GetRoomTypeBehaviour(uint8_t typeId);
