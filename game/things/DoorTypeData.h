#pragma once
// DoorTypeData: the in-game record of one door type, built from the door
// definition record at level load and read-only during play. The world
// keeps the records sorted by TypeId.
//
// The stored door definition (616 bytes after 29 presence words) gives its
// slots without names; each field the door code reads takes one slot of
// its width, in this order (offsets of the stored record; the callback
// record adds 116):
//   32 + 84j   resource descriptions 0..4 -> Animations[0..4] (5 unused)
//   536 32-bit Flags        540 16-bit BuildCost     548 16-bit MaxHealth
//   550 8-bit  TrapType     551 8-bit  LockObjectType
//   556 16-bit NameTextId   558 16-bit DescriptionTextId
//   562 16-bit HealthGain   564 16-bit DeathEffect  566 16-bit ManufacturePoints
//   580 8-bit  TypeId       581 8-bit  OrderKey      582 8-bit MaterialKind
//   583 8-bit  CrateObjectType
//   584 32 characters: the sound bank name
// Presence word k (at byte 4k) belongs to the k-th field of the stored
// record counted in slot order (name 0, descriptions 1..6, 536 is 7, ...,
// 584 is 28). tests/fixtures/DoorDefinitionWriter writes the same table.
#include <cstdint>

#include "game/things/RenderInfo.h"
#include "sound/SoundSystem.h"

class CEngineInterface;

// Door type flags.
inline constexpr uint32_t kDoorFlagHidden = 0x20;      // revealed to enemies who see it open
inline constexpr uint32_t kDoorFlagNoOpening = 0x40;   // never opens; its dead state shows an effect

inline constexpr int32_t kDoorDefinitionSize = 732;

struct DoorTypeData {
    DoorTypeData();

    // 2 standing (flag 0x40 doors), 3 opening, 4 closing and standing.
    AnimationRecord Animations[5];
    uint32_t DefinitionChecksum = 0;  // unsigned byte sum of the 732-byte callback record
    uint32_t Flags = 0;               // kDoorFlag*; 0x80 not in the cheat list
    uint16_t BuildCost = 0;
    uint16_t MaxHealth = 0;
    uint16_t HealthGain = 0;          // hit points per game second
    uint16_t NameTextId = 0;
    uint16_t DescriptionTextId = 0;
    SoundBankHandle SoundBank = 0;
    uint16_t DeathEffect = 0;         // 0: none
    uint8_t TrapType = 0;             // the trap type whose shot the door fires, 0: none
    uint8_t LockObjectType = 0;       // object shown while the door restricts passage
    uint8_t MaterialKind = 0;
    uint16_t ManufacturePoints = 0;   // manufacture points one door of the type needs
    uint8_t CrateObjectType = 0;      // the object type of the type's crate, 0: none
    uint8_t TypeId = 0;               // sort key of the Door table
    uint8_t OrderKey = 0;             // place in the interface's panel

    void Build(const uint8_t* callbackRecord, CEngineInterface* engine);
    // BuildCost x the level's sell percentage (value 104) / 100.
    int32_t GetSellValue() const;
};
