#pragma once
// CDeadBody: thing kind 6, what a creature leaves when it dies with a body,
// or what the level places. It belongs to the neutral player, lies on the
// map for a lifetime (its Health, in turns), rots, can be dragged, and on
// the placement tiles of the rooms that keep bodies (types 11 and 16) sinks
// into the floor and rises again at a free tile of that room.
//
// Units: world units (4096 a tile), game turns.
#include <cstdint>

#include "game/things/Thing.h"

struct CreatureTypeData;

// The saved record: creature type, level, the moving record, then 14 bytes.
inline constexpr int32_t kDeadBodyOwnSize = 14;
inline constexpr int32_t kDeadBodySavedRecordSize =
    2 + 4 + kPositionBlockSize + kPhysicalPartSize + kMovingPartSize + kDeadBodyOwnSize;  // 132

// RelocatingMode values.
inline constexpr int32_t kBodyLying = 0;
inline constexpr int32_t kBodySinking = 1;
inline constexpr int32_t kBodyRising = 2;

class CDeadBody : public CMovingThing {
public:
    static constexpr uint16_t kTagClass = kTagClassDeadBody;
    CDeadBody() { TagClass |= kTagClass; }

    // --- Slots ---
    int32_t Save(FileSystem::QvFile* file) override;
    int32_t Load(FileSystem::QvFile* file) override;
    int32_t Remove() override;
    int32_t RestoreLinks() override;
    int32_t Process() override;
    void SetOwner(uint16_t playerTag) override;
    uint16_t Destroy() override;
    void Dump() override;
    void StartBeingDragged() override { BeingDragged = 1; }
    void StopBeingDragged() override { BeingDragged = 0; }
    int32_t IsBeingDragged() override { return BeingDragged; }

    // The manager's init with the creature type stored; level 1..10.
    void Init(const CFixedVector& position, uint16_t angle, uint8_t level);
    uint16_t Release();

    // 1 when the tile under the body is owned by the player or by the
    // neutral player.
    int32_t IsOnPlayerTile(uint16_t playerTag) const;
    // Loads the flies' sound bank when the world attaches.
    static void LoadFliesBank();

    // --- Fields, in order ---
    TagLink RoomNode;                     // the dead-body list of the room that holds it
    uint8_t CreatureTypeId = 0;           // TypeId: the creature type of the body
    CreatureTypeData* TypeData = nullptr;
    uint8_t Level = 1;                    // 1..10
    uint32_t FliesSound = 0;              // presentation
    uint16_t RoomId = 0;                  // room tag, 0 none
    int32_t RelocatingMode = 0;           // kBody*
    int32_t BeingDragged = 0;
    int32_t InfernoEffects = 0;           // 1: shown burning
};
