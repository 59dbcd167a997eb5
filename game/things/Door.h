#pragma once
// CDoor: thing kind 4, a door on a tile between two walls. It starts as a
// blueprint, is built by workers, opens for its owner's and allied
// creatures and closes behind them, can be locked, keeps creatures out of
// its tile while closed, regains health, may shoot with a trap type's shot,
// shows a lock object while it restricts passage, and writes its state into
// the navigation byte of its tile.
//
// Units: game turns, world units (4096 a tile), angles in 2048ths of a turn.
#include <cstdint>

#include "game/things/Thing.h"

struct DoorTypeData;

// The saved record: TypeId, the physical record, then the door's 29 bytes.
inline constexpr int32_t kDoorOwnSize = 29;
inline constexpr int32_t kDoorSavedRecordSize = 1 + 4 + kPositionBlockSize + kPhysicalPartSize + kDoorOwnSize;  // 100

// DoorLock values: 0 open to every allied creature, 1 only to allied
// creatures whose type lacks type flag bit 0, 2 only to those with it,
// 3 locked.
inline constexpr int32_t kDoorLockOpen = 0;
inline constexpr int32_t kDoorLocked = 3;

class CDoor : public CStaticThing {
public:
    static constexpr uint16_t kTagClass = kTagClassDoor;
    CDoor() { TagClass |= kTagClass; }

    // --- Slots ---
    int32_t Save(FileSystem::QvFile* file) override;
    int32_t Load(FileSystem::QvFile* file) override;
    int32_t Remove() override;
    int32_t RestoreLinks() override;
    int32_t Process() override;
    void SetOwner(uint16_t playerTag) override;
    uint16_t Destroy() override;
    void Dump() override;
    int32_t ShouldShowHealth() override;

    // The manager's init with TypeId stored. loading: the placeholder init
    // of a saved game's read, which leaves the tile's door bit, navigation
    // byte and notices alone (the record's Load and RestoreLinks set them).
    void Init(const CFixedVector& position, uint16_t player, int32_t direction, bool loading = false);
    uint16_t Release();

    // Sets or clears the blueprint flag (0 = a built door).
    static void SetBlueprint(CDoor* door, int32_t flag);
    // 1 writes the door's navigation byte on its tile; 0 clears it.
    static void UpdateTileFlags(CDoor* door, int32_t closed);
    // 3 locks a built door, 0 unlocks it (1 and 2 restrict it).
    static void SetLocked(CDoor* door, int32_t lock);
    static void StartLockPickedTimer(CDoor* door);
    void UpdateAppearance();

    // --- Fields, in order ---
    uint8_t TypeId = 0;
    DoorTypeData* TypeData = nullptr;
    int32_t DoorPosition = 8192;      // not saved
    uint16_t LightId = 0;             // presentation
    uint16_t KeyLockedObjectTag = 0;  // the lock object shown on the door
    uint16_t FrameObjectTag = 0;
    int32_t TimeSinceLastShot = 0;    // game turn from which the door may shoot again
    int32_t Blueprint = 0;            // 1 while the door is only planned
    int32_t DoorOpen = 0;
    int32_t DoorLock = 0;             // 0..3
    int32_t LockPickedTimer = 0;      // turns
    // DoorDirection: 1 walls west and east (passage north-south), 0 walls
    // north and south, 2 flag-0x40 doors and doors without a wall pair.
    uint8_t Orientation = 0;
    int32_t NextHealthGainTick = 0;   // game turn

private:
    void PushOutOfTile();
    bool DecideOpen(int32_t& wantLock);
    void UpdateLockObject(bool wanted);
    void Shoot();
    void RevealToEnemies();
    void StartDoorAnimation(int32_t record, uint8_t id);
};
