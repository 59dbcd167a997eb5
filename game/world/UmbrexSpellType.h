#pragma once
// UmbrexSpellType: the in-game record of one Umbrex spell (a spell the
// player casts), built from an Umbrex spell definition record (chunk 150)
// while a level's definitions load and kept in the world's UmbrexSpell table
// in id order.
#include <cstddef>
#include <cstdint>

#include "game/world/ResourceReference.h"
#include "sound/SoundSystem.h"

class CEngineInterface;

struct UmbrexSpellType {
    // Wide characters GetNameText writes at most, terminator included.
    static constexpr size_t kNameTextLength = 512;

    ResourceReference FirstResource;   // loaded with flag 0x80000 added (presentation)
    ResourceReference SecondResource;
    uint32_t Checksum = 0;             // byte sum of the 526-byte callback record
    uint32_t Value200 = 0;
    int32_t Time = 0;                  // game turns
    uint8_t Byte240 = 0;
    uint32_t Value208 = 0;
    uint32_t Value212 = 0;
    uint8_t Byte275 = 0;
    uint32_t Value276 = 0;
    uint32_t Value280 = 0;
    uint32_t Value220 = 0;
    uint32_t Value284 = 0;
    uint16_t Value226 = 0;
    uint16_t ShortTimes[2] = {};       // game turns, from stored 216 and 273; at most 65535
    uint16_t Value228 = 0;
    uint16_t Value230 = 0;
    uint16_t NameTextId = 0;           // row of the language text table
    uint16_t Value234 = 0;
    uint16_t Value236 = 0;
    uint8_t OrderKey = 0;              // place in the interface's panels
    SoundBankHandle SoundBank = 0;
    SoundBankHandle SecondSoundBank = 0;
    uint8_t Id = 0;
    uint8_t HandlerIndexA = 0;         // the spell's target handler of table A (stored 239)
    uint8_t HandlerIndexB = 0;         // ... of table B (stored 218)
    uint8_t Bytes[2] = {};             // stored 404, 405
    // The spell's mana cost (stored 200) and its upkeep per second (stored
    // 226), copied by the builder.
    int32_t ManaCost = 0;
    uint16_t Upkeep = 0;

    // The values the cast reads: the recharge in game turns, the base shot
    // (stored 240 with 208 and 212) and the upgraded shot (stored 275 with
    // 276 and 280) with their two parameters.
    int32_t GetRechargeTurns() const { return Time; }
    uint8_t GetShotType(int32_t upgraded) const { return upgraded ? Byte275 : Byte240; }
    int32_t GetShotData1(int32_t upgraded) const { return int32_t(upgraded ? Value276 : Value208); }
    int32_t GetShotData2(int32_t upgraded) const { return int32_t(upgraded ? Value280 : Value212); }

    // Fills the record from the spell's callback record
    // (kUmbrexSpellCallbackSize bytes); engine may be null, and then no
    // engine resource is loaded.
    void Build(const uint8_t* callbackRecord, CEngineInterface* engine);

    // The language text of NameTextId as wide text, at most
    // min(capacity, kNameTextLength) characters with the terminator; empty
    // when the text is missing. Returns buffer.
    char16_t* GetNameText(char16_t* buffer, size_t capacity) const;
};
