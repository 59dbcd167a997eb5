#pragma once
// CreatureTypeData: the in-game record of one creature type, built from the
// creature definition record at level load. Declared here with what the
// definition tables and the world read; the creatures issue completes the
// record and its builder.
#include <cstdint>

class CWorld;
class CEngineInterface;

struct CreatureTypeData {
    uint8_t TypeId = 0;            // base id (the definition's byte 3915)
    uint8_t AlternateTypeId = 0;   // own id (byte 3387)
    uint8_t OrderKey = 0;          // place in the interface's panel
    uint32_t TypeFlags = 0;        // bit 0 workers, 14, 27 own id is the type id, 30 heroes
    uint16_t MaxHealth = 0;        // at level 1
    uint16_t Width = 0;            // world units
    uint16_t Height = 0;           // world units, at level 1
    uint16_t TurnRate = 0;         // 2048ths of a turn per game turn (low 11 bits used)
    uint16_t MaxGold = 0;          // at level 1
    int32_t Speed = 0;
    uint8_t SightRadius = 0;
    int32_t SightDistance = 0;
    uint16_t Threat = 0;           // battle strength of one creature at level 1
    uint8_t DropFlags = 0;         // bits 0 and 7: where the hand may drop it (CMap::CanDropCreatureOnTile)
    int32_t Strength = 0;          // summed by CPlayer::GetCreatureStrength
    uint32_t DefinitionChecksum = 0;
    // What the possession commands read (the creatures' builder fills them).
    uint8_t Spells[3] = {};        // creature spell id of each slot, 0 = none
    uint8_t FoodValue = 0;         // hunger a meal takes away at level 1
    uint16_t HealingValue = 0;     // health a meal gives
    uint8_t GiftValue = 0;         // what a gift object gives the type
    uint16_t EffectHeight = 0;     // world units above the creature where its effects show
    uint32_t SoundBank = 0;        // the type's sample bank
    uint32_t AnimationPresent = 0; // bit i: the type has animation i

    // The type's spell in a slot (0..2), 0 for none.
    uint8_t GetSpellSlot(int32_t slot) const { return slot >= 0 && slot < 3 ? Spells[slot] : 0; }
    bool HasAnimation(int32_t index) const { return index >= 0 && index < 32 && (AnimationPresent >> index) & 1u; }

    // The type's id: the own id for a type with type flag bit 27, else the
    // base id. The sort key of the Creature table.
    uint8_t GetTypeId() const { return (TypeFlags & (1u << 27)) ? AlternateTypeId : TypeId; }

    // Builds the record from a creature definition's callback record
    // (kCreatureCallbackSize bytes, read through CreatureDefinitionRecord).
    // Until the creatures' own builder lands it keeps the ids, the order
    // key, the type flags and the checksum.
    void Build(const uint8_t* callbackRecord, CWorld* world, CEngineInterface* engine);

    // Sets one field of the record by its property number (level variable
    // 77); numbers without a field do nothing. The creatures issue numbers
    // the fields: until then no number has one.
    void SetProperty(int32_t property, int32_t value);
};
