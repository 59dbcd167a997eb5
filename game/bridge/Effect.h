#pragma once
// CEffect: a short-lived visual at a place in the world (bridge thing kind
// 0), made from an EffectDescriptor; it emits CEffectElements (kind 1) by
// its descriptor's generation type and may carry a light. Effects advance
// in whole 50 ms ticks and draw only from the effect seed.
#include <cstdint>

#include "game/bridge/BridgeThing.h"

struct EffectDescriptor;
struct EffectElementDescriptor;
class CEffect;
class CThing;

inline constexpr int32_t kEffectGenerationTypes = 19;

// The generation table: one routine a generation type (0-18; a type
// beyond the table is taken as 0, which does nothing).
struct EffectGeneration {
    using Routine = int32_t (*)(CEffect& effect, int32_t n);
    struct Entry {
        uint8_t Type;
        Routine Run;
    };
    static const Entry kTable[kEffectGenerationTypes];
    // Runs the effect's routine for n ticks; 0 ends the effect.
    static int32_t Run(CEffect& effect, int32_t n);
};

class CEffectElement : public CBridgeThing {
public:
    CEffectElement() : CBridgeThing(kBridgeThingElement, 1) {}
    ~CEffectElement() override = default;

    int32_t IsFinished() const override { return Life <= 0 ? 1 : 0; }
    void Finish() override { Life = 0; }
    uint16_t GetPlayerId() const override { return Player; }

    void Init(const EffectElementDescriptor& descriptor, uint16_t player, const CFixedVector& point, int32_t heading,
              CEffect& parent);
    // n ticks; the last step's result (0: it ended on contact).
    int32_t Update(int32_t n);
    CEffect* GetParent() const;

    // Fields, in order.
    uint16_t Id = 0;
    const EffectElementDescriptor* Descriptor = nullptr;
    uint16_t Player = 0;
    int32_t Life = 0;            // ticks
    int32_t FadeStart = 0;       // ticks
    uint16_t Parent = 0;         // thing-table index of its effect
    int32_t TickStepping = 0;
    CEffectElement* Next = nullptr;
    CEffectElement* Previous = nullptr;
    int16_t RenderOffsetX = 0;   // a digit's place beside its neighbours

protected:
    void OnFloorContact(const CFixedVector& at) override;
    void OnWallContact(const CFixedVector& at) override;
};

class CEffect : public CBridgeThing {
public:
    CEffect() : CBridgeThing(kBridgeThingEffect, 1) {}
    ~CEffect() override = default;

    int32_t IsFinished() const override { return Life <= 0 ? 1 : 0; }
    void Finish() override { Life = 0; }
    uint16_t GetPlayerId() const override { return Player; }
    const void* GetEngineRecord() const override { return EngineRecord; }

    void Init(const EffectDescriptor& descriptor, uint16_t player, const CFixedVector& position,
              const CFixedVector& second, int32_t yaw);
    // n ticks; 0 ends the effect.
    int32_t Update(int32_t n);
    // An element of the id at a point: 1 and the element, 0 when refused.
    int32_t CreateElement(uint16_t id, const CFixedVector& point, int32_t heading, CEffectElement** out);
    void RemoveElement(CEffectElement* element, int32_t destroying);
    void UpdateElements(int32_t n);
    void Destroy();
    void SetTarget(const CFixedVector& point) { Target = point; }
    // Makes the effect follow a thing (a tag; a mesh point id of it, 0 for
    // none); a creature keeps the effect's handle as its attached effect.
    void AttachTo(uint16_t tag, int32_t meshPoint);
    // The live thing the effect follows, or null.
    CThing* GetAttachedThing() const;
    // Moves the effect (and its elements) with the thing it follows: a
    // shot's position between its last two turns, a mesh point, or the
    // thing's position between its last two turns. A thing gone lets go.
    void FollowAttachedThing();

    CFixedVector RandomRingOffset(int32_t r0, int32_t r1, int32_t h0, int32_t h1);
    static int32_t RandomSpread(int32_t s);
    void Swirl(int32_t v);
    void RotateElements(int32_t c);
    int32_t ElementCount() const;

    // Fields, in order.
    uint32_t SoundHandle = 0;
    uint16_t Id = 0;
    const EffectDescriptor* Descriptor = nullptr;
    int32_t Life = 0;            // ticks
    int32_t Age = 0;             // ticks since creation
    CEffectElement* Elements = nullptr;
    CFixedVector Target;
    CEffect* Next = nullptr;     // the bridge's effect list
    CEffect* Previous = nullptr;
    uint16_t Light = 0;          // handle of its light, 0 none
    uint16_t Player = 0;
    int32_t Value = 0;           // shown by generation type 14
    uint16_t AttachedThing = 0;  // tag, 0 none
    // The tag's serial when the effect took it up, and the tag that serial
    // belongs to (code that sets AttachedThing directly leaves them behind;
    // the next follow records them). A thing that reuses a freed tag has
    // another serial and is not followed.
    uint32_t AttachedSerial = 0;
    uint16_t AttachedSerialTag = 0;
    int32_t MeshPoint = 0;
    uint32_t EngineRecord[3] = {};
    uint8_t LifeCounting = 1;
    int32_t ExtraVelocity[3] = {};
    int32_t TickStepping = 0;

protected:
    void OnFloorContact(const CFixedVector& at) override;
    void OnWallContact(const CFixedVector& at) override;

public:
    // Adds the effect's velocity to a thing it emitted; sets a thing's
    // three spins to Random(8 spin) - 4 spin (nothing for spin 0).
    void Inherit(CBridgeThing& thing) const;
    void SetSpins(CBridgeThing& thing, int32_t spin) const;
};
