#pragma once
// CBridgeThing: the base of what the bridge shows but the world never sees:
// effects, their elements and lights. Each live one has a slot in the one
// thing table (4096 slots, slot 0 meaning none) and sits in the list of the
// bridge-map tile it is over. They move by their own simple physics against
// the map, one 50 ms tick at a time, and draw only from the effect seed.
//
// A handle (what an effect keeps of its light, what a thing or a permanent
// light slot keeps) is 16 bits: the table index in bits 0-11 and the slot's
// 4-bit reuse count in bits 12-15, so that a freed or reused slot reads as
// gone.
#include <cstdint>

#include "game/things/RenderInfo.h"
#include "library/Vector.h"

class CBridge;
class CWorld;

inline constexpr int32_t kBridgeThingSlots = 4096;
inline constexpr uint16_t kBridgeCellThingMask = 0x1FFF;  // low 13 bits of a bridge cell

// Thing kinds.
inline constexpr int32_t kBridgeThingEffect = 0;
inline constexpr int32_t kBridgeThingElement = 1;
inline constexpr int32_t kBridgeThingLight = 2;

// Thing flags.
inline constexpr uint8_t kBridgeThingLinked = 0x01;
inline constexpr uint8_t kBridgeThingFinishOnContact = 0x04;
inline constexpr uint8_t kBridgeThingHover = 0x08;

class CBridgeThing {
public:
    // Takes the lowest free table slot (none when the table is full: the
    // creators check the free count first).
    CBridgeThing(int32_t kind, int32_t drawFlag);
    virtual ~CBridgeThing();
    CBridgeThing(const CBridgeThing&) = delete;
    CBridgeThing& operator=(const CBridgeThing&) = delete;

    virtual int32_t IsFinished() const = 0;
    virtual void Finish() = 0;
    virtual uint16_t GetPlayerId() const;
    virtual const void* GetEngineRecord() const;

    // Moves the thing: relinks it into the tile list of p and handles the
    // floor below p. A point off the bridge map leaves the thing unlinked.
    // 1 always.
    int32_t SetPosition(const CFixedVector& p);
    // One tick of movement; 0 when the thing should end (a wall contact
    // with finish-on-contact set).
    int32_t Step();
    // Walks (x16, y16) by (dx, dy) (world units x 16), reflecting off
    // tiles that are not free; 1 when anything reflected.
    int32_t WalkWalls(int32_t& x16, int32_t& y16, int32_t dx, int32_t dy, int32_t velocity[3]);

    CRenderInfo* GetRenderInfo() { return &Render; }
    CFixedVector GetVelocity() const { return CFixedVector{Velocity[0], Velocity[1], Velocity[2]}; }
    uint16_t GetHandle() const;
    bool IsRegistered() const { return Index != 0; }

    // A point on the bridge map that the world does not report blocked.
    static bool IsPointFree(const CFixedVector& point);

    // Fields, in order.
    uint16_t TilePrevious = 0;   // thing-table indices, 0 none
    uint16_t TileNext = 0;
    int32_t Velocity[3] = {};    // world units x 16 per tick
    int32_t Displacement[3] = {};
    uint16_t Wobble[3] = {};     // angles, 2048 a turn
    CRenderInfo Render;
    CFixedVector Position;       // world units
    uint16_t Yaw = 0;
    int32_t DrawFlag = 1;
    int32_t Drag = 0;            // 4096 stops at once
    uint16_t Spin[3] = {};       // added to yaw, pitch, roll each element update
    uint16_t Index = 0;          // own table slot, 0 when unregistered
    int32_t Kind = 0;
    int32_t Restitution = 0;     // 65536 = full bounce
    int32_t Gravity = 0;
    uint8_t Flags = 0;

protected:
    // Contacts: the floor below a new position (f the floor height) and a
    // wall met by a step (at the step's start, at the new floor height).
    virtual void OnFloorContact(const CFixedVector&) {}
    virtual void OnWallContact(const CFixedVector&) {}

private:
    void Unlink(CBridge& bridge);
    void LinkAt(CBridge& bridge, const CFixedVector& p);
};

// The thing table and the effect seed, shared by every bridge thing.
namespace BridgeThings {
// Empties the table (every slot free, reuse counts 0) and sets the effect
// seed to 1; the bridge calls it when it connects and disconnects.
void Reset();
int32_t FreeCount();
CBridgeThing* At(uint16_t index);          // by plain index, null for none
CBridgeThing* FromHandle(uint16_t handle);  // null when gone or reused
uint32_t* EffectSeed();
// Random (range) on the effect seed; a range of 0 or less draws nothing
// and gives 0.
int32_t Draw(int32_t range, const char* file, int line);
// The bridge the things live in (the connected one) and its world.
CBridge* Bridge();
CWorld* World();
} // namespace BridgeThings

#define BRIDGE_RANDOM(range) BridgeThings::Draw((range), __FILE__, __LINE__)
