#pragma once
// What the effect and bridge-frame benchmarks share: an engine double that
// sees every sphere (so every element stays live and ticks), and the
// general emitter and its element that fill a walled room with bouncing
// elements.
#include <cstdint>

#include "game/bridge/Bridge.h"
#include "game/bridge/EffectDescriptor.h"

namespace effectbench {

class SeeingEngine : public CEngineInterface {
public:
    int32_t IsSphereVisible(const CFixedVector&, int32_t) override { return 1; }
};

// An element of 100 turns' life thrown at 400 to 2,000 units a tick, which
// falls, bounces off floor and walls and slows.
inline EffectElementDescriptor BouncingElement(uint16_t id)
{
    EffectElementDescriptor e;
    e.Id = id;
    e.LifeMin = e.LifeMax = 100;
    e.SpeedMin = 400;
    e.SpeedMax = 2000;
    e.VerticalMin = 200;
    e.VerticalMax = 1200;
    e.Gravity = 40;
    e.Restitution = 40000;
    e.Drag = 20;
    return e;
}

// A general emitter (generation 4) of element 1, living 30,000 ticks, with
// its ring out to 920 units; next chains another effect after it.
inline EffectDescriptor RingEmitter(uint16_t id, uint16_t next = 0)
{
    EffectDescriptor d;
    d.Id = id;
    d.Generation = 4;
    d.Count = 1;
    d.List[0] = 1;
    d.LifeMin = d.LifeMax = 30000;
    d.NextEffect = next;
    d.Parameters[0] = 40;
    return d;
}

}  // namespace effectbench
