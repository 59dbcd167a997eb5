/*
 * Lets world things work on bridge lights and effects through 16-bit handles instead of pointers.
 * Each use looks the handle up in the thing table and checks the kind of what it finds, so a light
 * or effect that has ended is passed over. Calls that take the handle by reference also set it to
 * 0 once its target is gone or given up. Lights are created and destroyed through the engine,
 * while the other calls act on the thing directly.
 */
#include "game/bridge/BridgeThingFollow.h"

#include <algorithm>

#include "engine/EngineInterface.h"
#include "game/bridge/Effect.h"
#include "game/bridge/Light.h"
#include "library/ByteStream.h"

namespace {

CLight* LightOf(uint16_t handle)
{
    // The kind must be checked before the cast, as a handle does not say whether it names an
    // effect, an element or a light.
    CBridgeThing* thing = BridgeThings::FromHandle(handle);
    return thing && thing->Kind == kBridgeThingLight ? static_cast<CLight*>(thing) : nullptr;
}

CFixedVector Offset(const CFixedVector& position, const uint8_t* descriptor)
{
    if (!descriptor)
        return position;
    ByteReader in(descriptor, 12);
    const int32_t x = int32_t(in.U32());
    const int32_t y = int32_t(in.U32());
    const int32_t z = int32_t(in.U32());
    return CFixedVector{int32_t(uint32_t(position.x) + uint32_t(x)), int32_t(uint32_t(position.y) + uint32_t(y)),
                        int32_t(uint32_t(position.z) + uint32_t(z))};
}

} // namespace

namespace BridgeFollow {

uint16_t CreateLight(CEngineInterface* engine, const CFixedVector& position, const uint8_t* descriptor,
                     int32_t value, uint16_t player)
{
    void* light = nullptr;
    if (!engine || !descriptor || !engine->CreateLightFromDescriptor(position, descriptor, value, player, &light) ||
        !light)
        return 0;
    // Only the bridge makes lights, and it hands out its own.
    return static_cast<CLight*>(light)->GetHandle();
}

void MoveLight(uint16_t& light, const CFixedVector& position, const uint8_t* descriptor)
{
    if (light == 0)
        return;
    CLight* found = LightOf(light);
    if (!found) {
        light = 0;
        return;
    }
    found->SetPosition(Offset(position, descriptor));
}

void ShowLight(uint16_t light, const uint8_t* descriptor, bool shown)
{
    CLight* found = LightOf(light);
    if (!found || !descriptor)
        return;
    const int64_t radius = int32_t(ByteReader(descriptor + 12, 4).U32());
    const int64_t twice = 2 * radius;
    // Two thirds, rounded down for negative words too: 100 gives 66 and -1 gives -1, where plain
    // division would give 0.
    const int64_t third = twice / 3 - (twice % 3 < 0 ? 1 : 0);
    found->Radius = shown ? int32_t(std::min<int64_t>(third, kLightMaxRadius)) : 0;
}

void DestroyLight(CEngineInterface* engine, uint16_t& light)
{
    if (light == 0)
        return;
    // Without an engine the light is left as it is, but the handle is still cleared.
    if (CLight* found = LightOf(light); found && engine)
        engine->DestroyLight(found);
    light = 0;
}

void FadeLight(uint16_t& light, int32_t countdown)
{
    // The cast keeps 8 signed bits, so 127 is the largest countdown that stays whole. Afterwards
    // the owner can no longer move or hide the light.
    if (CLight* found = LightOf(light))
        found->Life = int8_t(countdown);
    light = 0;
}

uint16_t KeepEffect(const CEffect* effect)
{
    return effect ? effect->GetHandle() : 0;
}

CEffect* GetEffect(uint16_t effect)
{
    CBridgeThing* thing = BridgeThings::FromHandle(effect);
    return thing && thing->Kind == kBridgeThingEffect ? static_cast<CEffect*>(thing) : nullptr;
}

void MoveEffect(uint16_t& effect, const CFixedVector& position)
{
    if (effect == 0)
        return;
    CEffect* found = GetEffect(effect);
    if (!found) {
        effect = 0;
        return;
    }
    found->SetPosition(position);
}

void AttachEffect(CEffect* effect, uint16_t tag, int32_t meshPoint)
{
    if (effect)
        effect->AttachTo(tag, meshPoint);
}

void SetEffectValue(CEffect* effect, int32_t value)
{
    if (effect)
        effect->Value = value;
}

void FinishEffect(uint16_t& effect)
{
    // It stays where it is while its elements run out.
    if (CEffect* found = GetEffect(effect)) {
        found->AttachedThing = 0;
        found->MeshPoint = 0;
        found->Finish();
    }
    effect = 0;
}

} // namespace BridgeFollow
