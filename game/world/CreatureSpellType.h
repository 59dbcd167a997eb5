#pragma once
// CreatureSpellType: the in-game record of one creature spell, built from a
// creature spell definition record (chunk 160) while a level's definitions
// load and kept in the world's CreatureSpell table in id order.
#include <cstdint>

#include "game/world/ResourceReference.h"

class CEngineInterface;

// How a caster stands to possession, which scales a spell's recharge.
enum class SpellCasterPossession : uint8_t {
    None,
    Possessed,              // the creature the player possesses
    InfluencedByPossessed,  // a creature following a possessed one
};

// Bits of a creature spell's flag word (its first value, stored at 200):
// bit 0 a ranged attack, 1 carried by a shot, 2 a support spell, 3 only
// against creatures, 5 a teleport home, 6 a timed change of speed, 7 cast
// on the caster; bit 4 marks a spell creatures use in the training room.
inline constexpr uint32_t kCreatureSpellTraining = 1u << 4;

struct CreatureSpellType {
    ResourceReference Resource;   // the spell's engine resource (presentation)
    uint32_t Checksum = 0;        // byte sum of the 346-byte callback record
    uint32_t Values[3] = {};      // stored 200, 204, 212
    uint16_t Value216 = 0;
    int32_t RechargeTime = 0;     // game turns
    uint32_t Value208 = 0;
    uint16_t Values16[5] = {};    // stored 222, 220, 224, 226, 228
    uint32_t Value218 = 0;        // the stored 16-bit value at 218, widened
    uint8_t Id = 0;
    uint8_t Bytes[2] = {};        // stored 231, 238

    // Fills the record from the spell's callback record
    // (kCreatureSpellCallbackSize bytes); engine may be null, and then no
    // engine resource is loaded. Times in seconds (20.12 fixed point) become
    // game turns with the global values' game turns per second.
    void Build(const uint8_t* callbackRecord, CEngineInterface* engine);

    // The recharge time in game turns for a caster: for a possessed one
    // scaled by (100 + P) / 100 and by V / 100, for one influenced by a
    // possessed creature by (100 + P) / 200 (P the last modifier percentage
    // of the global values, V the 8-bit level variable 210), in 20.12 fixed
    // point, each step truncated; whole turns.
    int32_t GetRechargeTurns(SpellCasterPossession possession) const;
};
