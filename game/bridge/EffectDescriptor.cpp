/*
 * Turns stored callback records into effect and element descriptors, and writes descriptors back
 * out as packed byte images. Each record begins with four-byte present flags followed by the
 * values. A field whose flag is clear keeps what it held before, so filling the same descriptor
 * twice layers the second record over the first. The resource reference is loaded early in both
 * Fill methods, because the effect's sub-elements are built from it at the end. The last list
 * index is also derived there, and PickElementId relies on it.
 */
#include "game/bridge/EffectDescriptor.h"

#include <algorithm>
#include <cstring>

#include "engine/MeshResource.h"
#include "game/world/DefinitionRecords.h"
#include "game/world/DefinitionResources.h"
#include "library/ByteStream.h"
#include "library/Random.h"

namespace {

// A stored 32-bit value into a narrower field.
uint16_t ToU16(int32_t value)
{
    // Clamping before the cast stops wrap-around: 70000 becomes 65535 instead of 4464, and -5
    // becomes 0 instead of 65531.
    return uint16_t(std::clamp<int32_t>(value, 0, 0xFFFF));
}
int16_t ToI16(int32_t value)
{
    return int16_t(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

// Reads a callback record: its present flags and the stored values.
struct Record {
    const uint8_t* record;
    // Starts just past the flags, so the offsets used in both Fill methods count from the first
    // stored value, not from the start of the record.
    const uint8_t* values;
    bool Has(int32_t flag) const { return RecordFlag(record, flag) != 0; }
    int32_t I32(int32_t offset) const { return RecordI32(values, offset); }
    uint16_t U16(int32_t offset) const { return RecordU16(values, offset); }
    int16_t I16(int32_t offset) const { return RecordI16(values, offset); }
    uint8_t U8(int32_t offset) const { return RecordU8(values, offset); }
};

void LoadReference(const Record& r, ResourceReference& reference, CEngineInterface* engine)
{
    if (!r.Has(1))
        return;
    const ResourceDescription description = ResourceDescription::At(r.values, 32);
    // Kind 0 means no resource is named, and the reference keeps its earlier content even though
    // the flag is set.
    if (description.Parameters.Kind == 0)
        return;
    LoadDefinitionResource(engine, reference, description.Name, description.Parameters, true);
}

void WriteReference(ByteWriter& out, const ResourceReference& reference)
{
    uint8_t bytes[ResourceReference::kStoredSize];
    reference.ToBytes(bytes);
    out.Bytes(bytes, sizeof bytes);
}

// Element flags by field: 0 name, 1 resource, 2-12 the int32 run at 116,
// 13-19 the int16 run at 160, 20-25 the bytes at 174, 26 the int16 at 180.
constexpr int32_t kElementI32Flag = 2;
constexpr int32_t kElementI16Flag = 13;
constexpr int32_t kElementByteFlag = 20;
constexpr int32_t kElementLastFlag = 26;

// Effect flags by field: 0 name, 1 resource, 2 light block, 3-13 the int32
// run at 140, 14-22 the int16 run at 184, 23-30 the list at 202, 31-42 the
// parameters at 218, 43-44 the bytes at 242.
constexpr int32_t kEffectLightFlag = 2;
constexpr int32_t kEffectI32Flag = 3;
constexpr int32_t kEffectI16Flag = 14;
constexpr int32_t kEffectListFlag = 23;
constexpr int32_t kEffectParameterFlag = 31;
constexpr int32_t kEffectByteFlag = 43;

// A world-unit coordinate from an engine one (4096 a tile), truncated and
// held to the 32-bit range.
int32_t ToWorld(float engine)
{
    const double value = double(engine) * 4096.0;
    // Only NaN differs from itself. It has to be caught here because clamp would pass it through
    // and converting it to an integer is undefined.
    if (!(value == value))
        return 0;
    // The clamp is done in double, which holds both 32-bit limits exactly, so the cast cannot
    // overflow. For example, 1.5 tiles gives 6144.
    return int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

EffectSubElement MakeSubElement(const Vector3& point, int32_t frame)
{
    EffectSubElement sub;
    // The engine's z grows downward while world height grows upward, hence the sign change: z =
    // -0.5 becomes a height of 2048.
    sub.Offset = CFixedVector{ToWorld(point.x), ToWorld(point.y), ToWorld(-point.z)};
    // The animation block: scale 4096 and the point's frame, all else 0.
    sub.Animation.SetParameterU32(0, 4096);
    sub.Animation.SetParameterU16(4, uint16_t(frame));
    return sub;
}

EffectLightBlock EffectLightBlock::FromBytes(const uint8_t bytes[kStoredSize])
{
    EffectLightBlock block;
    for (int32_t i = 0; i < 3; ++i)
        block.Offset[i] = RecordI32(bytes, 4 * i);
    block.Radius = RecordI32(bytes, 12);
    block.Flags = RecordU32(bytes, 16);
    for (int32_t i = 0; i < 3; ++i)
        block.Colour[i] = bytes[20 + i];
    block.Spare = bytes[23];
    return block;
}

void EffectElementDescriptor::Fill(const uint8_t* callbackRecord, CEngineInterface* engine)
{
    const Record r{callbackRecord, callbackRecord + 4 * kEffectElementFlagCount};
    // The id is the first entry of the int16 run, which is why the id loop further down starts at
    // 1.
    if (r.Has(kElementI16Flag))
        Id = r.U16(160);
    LoadReference(r, Reference, engine);

    // Ties entry i of the int32 run to both its flag and its offset. Entry 5, for instance, is
    // flag 7 at offset 136 and feeds Gravity.
    auto i32 = [&](int32_t i, auto assign) {
        if (r.Has(kElementI32Flag + i))
            assign(r.I32(116 + 4 * i));
    };
    // Flags are reinterpreted bit for bit rather than saturated, so a word with the top bit set
    // survives.
    i32(0, [&](int32_t v) { Flags = uint32_t(v); });
    i32(1, [&](int32_t v) { LifeMin = ToU16(v); });
    i32(2, [&](int32_t v) { LifeMax = ToU16(v); });
    i32(3, [&](int32_t v) { Drag = ToU16(v); });
    i32(4, [&](int32_t v) { Restitution = ToU16(v); });
    i32(5, [&](int32_t v) { Gravity = ToI16(v); });
    i32(6, [&](int32_t v) { ScaleMin = ToU16(v); });
    i32(7, [&](int32_t v) { ScaleMax = ToU16(v); });
    i32(8, [&](int32_t v) { SpeedMin = ToI16(v); });
    i32(9, [&](int32_t v) { SpeedMax = ToI16(v); });
    i32(10, [&](int32_t v) { EndScale = v; });

    // The order must match the stored int16 run: index 2 is flag 15 at offset 164, EndElement.
    // Slot 0 is a placeholder that the loop never dereferences.
    uint16_t* const ids[] = {nullptr, &TrailEffect, &EndElement, &BounceElement, &FloorElement1, &FloorElement2};
    for (int32_t i = 1; i < 6; ++i)
        if (r.Has(kElementI16Flag + i))
            *ids[i] = r.U16(160 + 2 * i);
    if (r.Has(kElementI16Flag + 6))
        VerticalMin = r.I16(172);

    uint8_t* const bytes[] = {&FadePart, &Colour[0], &Colour[1], &Colour[2], &Unused[0], &Unused[1]};
    for (int32_t i = 0; i < 6; ++i)
        if (r.Has(kElementByteFlag + i))
            *bytes[i] = r.U8(174 + i);
    // Stored apart from VerticalMin, after the byte run, although the two are neighbours in the
    // descriptor image.
    if (r.Has(kElementLastFlag))
        VerticalMax = r.I16(180);
    // Summed over the raw record, so it reflects the stored values even where a field was
    // saturated.
    Checksum = CallbackRecordChecksum(callbackRecord, size_t(kEffectElementCallbackSize));
}

void EffectElementDescriptor::ToBytes(uint8_t out[kEffectElementDescriptorSize]) const
{
    // The order of writes is the layout, and the widths must add up to 79 bytes: 27 for the
    // reference, then 52 for the rest. Any field added or resized here moves all that follow and
    // must be matched in the size constant.
    ByteWriter w;
    WriteReference(w, Reference);
    w.U32(Checksum);
    w.U32(Flags);
    w.U16(LifeMin);
    w.U16(LifeMax);
    w.U16(Drag);
    w.U16(Restitution);
    w.I16(Gravity);
    w.U16(ScaleMin);
    w.U16(ScaleMax);
    w.I16(SpeedMin);
    w.I16(SpeedMax);
    w.I16(VerticalMin);
    w.I16(VerticalMax);
    w.I32(EndScale);
    w.U8(FadePart);
    w.U16(Id);
    w.U16(TrailEffect);
    w.U16(EndElement);
    w.U16(BounceElement);
    w.U16(FloorElement1);
    w.U16(FloorElement2);
    w.Bytes(Colour, 3);
    w.Bytes(Unused, 2);
    std::memcpy(out, w.Data().data(), kEffectElementDescriptorSize);
}

void EffectDescriptor::Fill(const uint8_t* callbackRecord, CEngineInterface* engine)
{
    const Record r{callbackRecord, callbackRecord + 4 * kEffectFlagCount};
    if (r.Has(kEffectI16Flag))
        Id = r.U16(184);
    LoadReference(r, Reference, engine);

    // One flag covers the whole 24-byte light block, so its parts are replaced together or not at
    // all.
    if (r.Has(kEffectLightFlag)) {
        for (int32_t i = 0; i < 3; ++i)
            Light.Offset[i] = r.I32(116 + 4 * i);
        Light.Radius = r.I32(128);
        Light.Flags = uint32_t(r.I32(132));
        for (int32_t i = 0; i < 3; ++i)
            Light.Colour[i] = r.U8(136 + i);
        Light.Spare = r.U8(139);
        // Any non-zero colour channel marks the light as present. With a black colour the stored
        // flag word is kept as it is.
        if (Light.Colour[0] || Light.Colour[1] || Light.Colour[2])
            Light.Flags |= kLightBlockPresent;
    }

    auto i32 = [&](int32_t i, auto assign) {
        if (r.Has(kEffectI32Flag + i))
            assign(r.I32(140 + 4 * i));
    };
    i32(0, [&](int32_t v) { Flags = uint32_t(v); });
    i32(1, [&](int32_t v) { ScaleA = ToU16(v); });
    i32(2, [&](int32_t v) { ScaleB = ToU16(v); });
    i32(3, [&](int32_t v) { Gravity = ToI16(v); });
    i32(4, [&](int32_t v) { Restitution = ToU16(v); });
    i32(5, [&](int32_t v) { Drag = ToU16(v); });
    i32(6, [&](int32_t v) { Unused109 = ToU16(v); });
    i32(7, [&](int32_t v) { SpeedMin = ToI16(v); });
    i32(8, [&](int32_t v) { SpeedMax = ToI16(v); });
    i32(9, [&](int32_t v) { VerticalMin = ToI16(v); });
    i32(10, [&](int32_t v) { VerticalMax = ToI16(v); });

    // Same scheme as for elements: slot 0 is the id read above, and index 6 is LightFade at offset
    // 196. The two life values that end the run are signed, so they are read separately.
    uint16_t* const ids[] = {nullptr, &NextEffect, &EndEffect, &FloorEffect, &LavaEffect, &WaterEffect, &LightFade};
    for (int32_t i = 1; i < 7; ++i)
        if (r.Has(kEffectI16Flag + i))
            *ids[i] = r.U16(184 + 2 * i);
    if (r.Has(kEffectI16Flag + 7))
        LifeMin = r.I16(198);
    if (r.Has(kEffectI16Flag + 8))
        LifeMax = r.I16(200);

    for (int32_t i = 0; i < 8; ++i)
        if (r.Has(kEffectListFlag + i))
            List[i] = r.U16(202 + 2 * i);
    for (int32_t i = 0; i < 12; ++i) {
        const int16_t value = r.I16(218 + 2 * i);
        // A stored zero counts as absent here, unlike in the other fields: it does not overwrite a
        // parameter that is already set.
        if (r.Has(kEffectParameterFlag + i) && value != 0)
            Parameters[i] = value;
    }
    if (r.Has(kEffectByteFlag))
        Generation = r.U8(242);
    if (r.Has(kEffectByteFlag + 1))
        Count = r.U8(243);

    // A point-list mesh (kind 8): one sub-element a point, offset from the
    // engine's units (tiles, height downward) to world units, truncated.
    SubElements.clear();
    // Handles count from 1 and point lists from 0, so handle 1 selects list 0. The list was
    // cleared first so that a refill does not append to old points.
    if (Reference.Kind == 8 && (Reference.Flags & 1))
        for (const MeshListPoint& point : GetMeshPointList(int32_t(Reference.Handle) - 1))
            SubElements.push_back(MakeSubElement(point.Position, point.Value));
    // Only trailing zeros are trimmed. A list of 12, 0, 7 followed by zeros gives 2, and the gap
    // in the middle stays selectable; an empty list gives 0.
    int32_t last = 7;
    while (last > 0 && List[last] == 0)
        --last;
    LastIndex = uint8_t(last);
    Checksum = CallbackRecordChecksum(callbackRecord, size_t(kEffectCallbackSize));
}

uint16_t EffectDescriptor::PickElementId(uint32_t* seed) const
{
    // Returns without a draw, leaving the seed untouched. Drawing here as well would shift every
    // later result taken from that seed.
    if (LastIndex == 0)
        return List[0];
    // The mask keeps the slot within the eight entries. With a last index of 2 the bound is 3, so
    // slots 0 to 2 can come up, including one holding 0.
    return List[Random(uint32_t(LastIndex & 7) + 1, seed, __FILE__, __LINE__)];
}

void EffectDescriptor::ToBytes(uint8_t out[kEffectDescriptorSize]) const
{
    ByteWriter w;
    WriteReference(w, Reference);
    for (int32_t v : Light.Offset)
        w.I32(v);
    w.I32(Light.Radius);
    w.U32(Light.Flags);
    w.Bytes(Light.Colour, 3);
    w.U8(Light.Spare);
    w.U32(Checksum);
    for (int16_t v : Parameters)
        w.I16(v);
    for (uint16_t v : List)
        w.U16(v);
    w.U32(Flags);
    w.U16(ScaleA);
    w.U16(ScaleB);
    w.I16(Gravity);
    w.U16(Restitution);
    w.U16(Drag);
    w.U16(Unused109);
    w.I16(SpeedMin);
    w.I16(SpeedMax);
    w.I16(VerticalMin);
    w.I16(VerticalMax);
    w.U16(LightFade);
    w.U16(Id);
    w.U16(NextEffect);
    w.U16(EndEffect);
    w.U16(FloorEffect);
    w.U16(LavaEffect);
    w.U16(WaterEffect);
    w.U8(Generation);
    w.I16(LifeMin);
    w.I16(LifeMax);
    w.U8(Count);
    // Stands in for the sub-element pointer. Only the number of sub-elements follows, so their
    // contents are not part of this image.
    w.U32(0);
    w.I32(int32_t(SubElements.size()));
    w.U8(LastIndex);
    std::memcpy(out, w.Data().data(), kEffectDescriptorSize);
}
