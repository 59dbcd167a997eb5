/*
 * Turns the raw callback record of a spell into its in-game form and fetches the spell's name as
 * wide text. Build steps over the leading flags, loads two resources and two sound banks, converts
 * the times to game turns and copies the other fields by their stored offsets. The global
 * variables have to be published before it runs, since the turn rate comes from them.
 */
#include "game/world/UmbrexSpellType.h"

#include "game/world/DefinitionRecords.h"
#include "game/world/DefinitionResources.h"
#include "game/world/GlobalVariables.h"
#include "library/TextSystem.h"

#include <algorithm>

namespace {

constexpr int32_t kFirstResourceAt = 32;
constexpr int32_t kSecondResourceAt = 288;
// Added to the first resource's flags when it is loaded.
constexpr uint32_t kFirstResourceFlag = 0x80000;

// A 16-bit time in 20.12 fixed-point seconds to game turns: the whole
// product, so that long times do not wrap, kept within the field.
uint16_t ShortSecondsToTurns(uint16_t seconds, int32_t ticksPerSecond)
{
    // The shift drops the fraction: 6144 (1.5 seconds) at 5 turns a second is 30720 >> 12 = 7
    // turns.
    const int64_t turns = (int64_t(seconds) * ticksPerSecond) >> 12;
    return uint16_t(std::clamp<int64_t>(turns, 0, 65535));
}

} // namespace

void UmbrexSpellType::Build(const uint8_t* callbackRecord, CEngineInterface* engine)
{
    // The reader marks every field present, so every field is applied.
    const uint8_t* v = callbackRecord + 4 * kUmbrexSpellFlagCount;
    // Without global variables the rate is 0, and both short times become 0.
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t ticksPerSecond = globals ? globals->GameTicksPerSecond() : 0;

    ResourceDescription first = ResourceDescription::At(v, kFirstResourceAt);
    // Set between reading and loading so that the load sees the flag; the second resource keeps
    // its stored flags.
    first.Parameters.Flags |= kFirstResourceFlag;
    LoadDefinitionResource(engine, FirstResource, first.Name, first.Parameters, true);
    const ResourceDescription second = ResourceDescription::At(v, kSecondResourceAt);
    LoadDefinitionResource(engine, SecondResource, second.Name, second.Parameters, true);

    // Summed from callbackRecord, not v, so the flags in front of the fields count too.
    Checksum = CallbackRecordChecksum(callbackRecord, size_t(kUmbrexSpellCallbackSize));
    Value200 = RecordU32(v, 200);
    Time = DefinitionSecondsToTurns(RecordI32(v, 204), ticksPerSecond);
    Byte240 = v[240];
    Value208 = RecordU32(v, 208);
    Value212 = RecordU32(v, 212);
    Byte275 = v[275];
    Value276 = RecordU32(v, 276);
    Value280 = RecordU32(v, 280);
    Value220 = RecordU32(v, 220);
    Value284 = RecordU32(v, 284);
    Value226 = RecordU16(v, 226);
    // ManaCost and Upkeep copy fields filled above, so they must stay below those reads.
    ManaCost = int32_t(Value200);
    Upkeep = Value226;
    ShortTimes[0] = ShortSecondsToTurns(RecordU16(v, 216), ticksPerSecond);
    ShortTimes[1] = ShortSecondsToTurns(RecordU16(v, 273), ticksPerSecond);
    Value228 = RecordU16(v, 228);
    Value230 = RecordU16(v, 230);
    NameTextId = RecordU16(v, 232);
    Value234 = RecordU16(v, 234);
    Value236 = RecordU16(v, 236);
    OrderKey = v[kUmbrexSpellOrderOffset];
    SoundBank = LoadDefinitionSoundBank(v, 241);
    SecondSoundBank = LoadDefinitionSoundBank(v, 372);
    Id = v[kUmbrexSpellIdOffset];
    HandlerIndexA = v[kUmbrexSpellHandlerAOffset];
    HandlerIndexB = v[kUmbrexSpellHandlerBOffset];
    Bytes[0] = v[404];
    Bytes[1] = v[405];
}

char16_t* UmbrexSpellType::GetNameText(char16_t* buffer, size_t capacity) const
{
    if (!buffer || capacity == 0)
        return buffer;
    // Terminated before the lookup, so a missing text leaves an empty string and not the buffer's
    // old contents.
    buffer[0] = 0;
    const char* text = GetText(NameTextId);
    if (text)
        TextToWide(text, buffer, std::min(capacity, kNameTextLength));
    return buffer;
}
