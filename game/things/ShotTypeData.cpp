/*
 * Turns one shot definition, a packed byte record, into the ShotTypeData that play reads. Each
 * stored value has its own presence word, and Build copies a value only when that word is nonzero,
 * so an absent one leaves the member at its initial value. The Definition view does this reading
 * from a table of offsets, while Build also loads the animation and the sound bank. Out-of-range
 * kinds are kept as stored and logged; the getters in the header turn them into 0.
 */
#include "game/things/ShotTypeData.h"

#include <cstring>

#include "game/world/DefinitionRecords.h"
#include "game/world/DefinitionResources.h"
#include "library/ByteStream.h"
#include "library/Log.h"

namespace {

// Where the shot definition keeps each value, as offsets into the callback
// record (the stored offset + 136), with the byte of its presence word.
struct Field {
    // Byte offset of a 32-bit word, not an index: kLife{20, 324} has its presence word at bytes 20
    // to 23 and its value at 324 and 325.
    int16_t Presence;
    int16_t Offset;
};

// The presence words at 0, 104 and 108 are used by no field here.
constexpr Field kTypeId{4, 326}, kSoundBank{8, 337}, kAnimation{12, 168}, kLight{16, 252};
constexpr Field kLife{20, 324}, kAirFriction{24, 276}, kMass{28, 280}, kSpeed{32, 284}, kSize{36, 300};
constexpr Field kFlightEffect{40, 308}, kTrailEffect{44, 314}, kTrailInterval{48, 328};
constexpr Field kStartEffect{52, 310}, kEndEffect{56, 312}, kEndShot{60, 327};
constexpr Field kBlockedEffect{64, 316}, kBlockedShot{68, 329};
constexpr Field kSpareEffect1{72, 318}, kSpareShot1{76, 330}, kSpareEffect2{80, 320}, kSpareShot2{84, 331};
constexpr Field kHitEffect{88, 322}, kHitShot{92, 332};
constexpr Field kData1{96, 288}, kData2{100, 292}, kAreaKind{112, 333}, kProcessEvents{116, 296};
constexpr Field kHitKind{120, 334}, kProcessId{124, 335}, kDamageKind{128, 336}, kFlags{132, 304};

// A view that neither owns the record nor checks bounds, so the record must outlive it and reach
// past the last offset read.
class Definition {
public:
    explicit Definition(const uint8_t* record) : m_record(record) {}
    bool Present(const Field& f) const { return RecordU32(m_record, f.Presence) != 0; }
    uint8_t U8(const Field& f) const { return m_record[f.Offset]; }
    uint16_t U16(const Field& f) const { return RecordU16(m_record, f.Offset); }
    uint32_t U32(const Field& f) const { return RecordU32(m_record, f.Offset); }
    const uint8_t* At(const Field& f) const { return m_record + f.Offset; }

    template <class T>
    void Copy8(const Field& f, T& out) const
    {
        if (Present(f))
            out = T(U8(f));
    }
    template <class T>
    void Copy16(const Field& f, T& out) const
    {
        if (Present(f))
            out = T(U16(f));
    }
    // The value is narrowed to the member's type: a stored 0x00010040 copied into a 16-bit member
    // becomes 0x0040, that is 64.
    template <class T>
    void Copy32(const Field& f, T& out) const
    {
        if (Present(f))
            out = T(U32(f));
    }

private:
    const uint8_t* m_record;
};

} // namespace

ShotTypeData::ShotTypeData()
{
    Animation.Clear();
}

// Axis 2 reads bytes 8 to 11 of the light parameters; an axis outside 0..2 gives 0.
int32_t ShotTypeData::GetLightOffset(int32_t axis) const
{
    if (axis < 0 || axis > 2)
        return 0;
    return ByteReader(LightParameters + 4 * axis, 4).I32();
}

// Meant for a freshly constructed record: filling a used one again would keep old values wherever
// the new definition has no presence word.
void ShotTypeData::Build(const uint8_t* callbackRecord, CEngineInterface* engine)
{
    const Definition d(callbackRecord);
    DefinitionChecksum = CallbackRecordChecksum(callbackRecord, size_t(kShotCallbackSize));
    d.Copy8(kTypeId, TypeId);

    if (d.Present(kAnimation)) {
        const ResourceDescription description = ResourceDescription::At(callbackRecord, kAnimation.Offset);
        // Without an engine, or with a kind of 0, Animation stays as the constructor cleared it.
        if (engine && description.Parameters.Kind != 0)
            LoadDefinitionResource(engine, Animation, description.Name, description.Parameters, true);
    }

    d.Copy16(kLife, Life);
    // Mass, speed, friction and size are stored 32-bit; the low 16 bits count.
    d.Copy32(kMass, Mass);
    d.Copy32(kSpeed, Speed);
    d.Copy32(kAirFriction, AirFriction);
    d.Copy32(kSize, Size);
    d.Copy16(kStartEffect, StartEffect);
    d.Copy16(kFlightEffect, FlightEffect);
    d.Copy16(kTrailEffect, TrailEffect);
    d.Copy8(kTrailInterval, TrailInterval);
    d.Copy16(kEndEffect, EndEffect);
    d.Copy8(kEndShot, EndShot);
    d.Copy16(kBlockedEffect, BlockedEffect);
    d.Copy8(kBlockedShot, BlockedShot);
    d.Copy16(kSpareEffect1, SpareEffect1);
    d.Copy8(kSpareShot1, SpareShot1);
    d.Copy16(kSpareEffect2, SpareEffect2);
    d.Copy8(kSpareShot2, SpareShot2);
    d.Copy16(kHitEffect, HitEffect);
    d.Copy8(kHitShot, HitShot);
    d.Copy8(kDamageKind, DamageKind);
    d.Copy32(kData1, DefaultData1);
    d.Copy32(kData2, DefaultData2);
    d.Copy8(kAreaKind, AreaKind);

    if (d.Present(kSoundBank)) {
        // The 32-character name, cut after 31.
        char name[kShotSoundBankNameSize];
        std::memcpy(name, d.At(kSoundBank), sizeof name);
        // The stored name may fill all 32 bytes, so the last is overwritten to make sure the
        // string ends.
        name[kShotSoundBankNameSize - 1] = 0;
        CSoundSystemInterface* sound = GetSoundSystem();
        SoundBank = sound ? sound->LoadSoundBank("GLOBAL\\", name) : 0;
    }

    d.Copy32(kFlags, Flags);
    d.Copy32(kProcessEvents, ProcessEvents);
    d.Copy8(kHitKind, HitKind);
    d.Copy8(kProcessId, ProcessId);

    if (d.Present(kLight)) {
        std::memcpy(LightParameters, d.At(kLight), sizeof LightParameters);
        // Bit 0 of the word at byte 16 tells the engine the light has a
        // colour: any of the bytes 20 to 22.
        if (LightParameters[20] | LightParameters[21] | LightParameters[22])
            LightParameters[16] |= 1;
    }

    if (HitKind > kShotHitKindLimit || AreaKind > kShotAreaKindLimit || ProcessId > kShotProcessIdLimit)
        LogMessage("ShotTypeData::Build: shot type %d names hit kind %d, area kind %d, process %d; "
                   "the ones out of range act as 0\n",
                   TypeId, HitKind, AreaKind, ProcessId);
}
