#pragma once
// CRoom: a room that a player built on claimed tiles. Declared here with
// the fields the world core reads; the rooms issue completes it.
#include <cstdint>

#include "game/world/Tag.h"
#include "library/Vector.h"

class CDeadBody;
struct RoomDefinition;
struct WorldSacrifice;
class CCreature;
class CObject;
struct CFixedVector;

class CRoom : public CTag {
public:
    static constexpr uint16_t kTagClass = kTagClassRoom;
    CRoom() { TagClass |= kTagClass; }
    ~CRoom() override = default;

    // The room's part of the synchronisation checksum.
    uint32_t GetChecksum() { return 0; }

    // Operations the world core calls; their behaviour comes with the rooms
    // issue. Until then they change nothing and answer 0 (1 where the
    // caller's success is "nothing to do").
    void ClearContents() {}
    int32_t SetUp() { return 1; }
    void UpdateSizeValue() {}
    int32_t ChangeHealth(uint16_t player, int32_t amount);
    // The room's full health, and the health change that a room of the
    // neutral player gets at level load (both from the room's size
    // fields); 0 until the rooms issue.
    int32_t GetFullHealth() const { return 0; }
    int32_t GetLevelLoadHealthChange() const { return 0; }
    void AddCreature(uint16_t thing) { (void)thing; }
    void SetLevelValue(int32_t value) { LevelValue = value; }
    // Pushes an offering into the temple's ring of three; the number held.
    int32_t AddSacrificeItem(int32_t itemType, uint8_t typeId, uint8_t value);
    int32_t MatchSacrificeRecipe(const WorldSacrifice& combination, int32_t* result);
    void ApplySacrifice(int32_t result, int32_t position) { (void)result, (void)position; }
    void ToggleCasinoMode() {}
    // The prison's door object (type 116) and second switch (type 109):
    // the toggles switch them with their messages and samples; until the
    // rooms issue they switch the two state words alone.
    void TogglePrisonDoor() { PrisonDoorOpen = PrisonDoorOpen ? 0 : 1; }
    void TogglePrisonSwitch() { PrisonSwitchOn = PrisonSwitchOn ? 0 : 1; }
    void ReleasePrisoners() {}

    // --- What dead bodies ask of a room ---
    // Declared for the rooms issue, which keeps the room's body list and
    // capacity: until then a room takes no body and has no free tile.
    int32_t AddDeadBody(CDeadBody* body) { (void)body; return 0; }
    void RemoveDeadBody(CDeadBody* body) { (void)body; }
    // After a saved game was read: the body joins the list again and is
    // given to the room's owner; 1.
    int32_t RestoreDeadBodyLink(CDeadBody* body) { (void)body; return 1; }
    // A room of type 14 takes the body's contribution when the body goes.
    void TakeDeadBodyContribution(CDeadBody* body) { (void)body; }
    // A random free tile of the room; 0 when there is none.
    int32_t GetRandomFreeTilePosition(int32_t* column, int32_t* row) const
    {
        (void)column, (void)row;
        return 0;
    }
    // Stores gold on a treasure room's tile; the part not stored.
    int32_t StoreGoldOnTile(int32_t column, int32_t row, int32_t amount);
    int32_t GetGoldCapacity() const { return 0; }
    int32_t IsOutsideInnerSquare(int32_t column, int32_t row) const;
    int32_t HasFreePlacementTile(int32_t column, int32_t row) const;
    void SetActivated(int32_t state) { Activated = state; }
    void ChangeOwner(uint16_t newOwner) { Owner = newOwner; }
    int32_t ProducePortalCreature(uint8_t creatureType, CCreature** out);
    void GetHeroGateTile(int32_t* column, int32_t* row) const;
    // Walk the room's tile chain and reveal or hide every tile
    // (MapElement::SetRevealed, MapElement::ClearRevealed).
    void RevealAllTiles();
    void HideAllTiles();
    void OnNeighbourTileChanged() {}

    // --- Room-tile pickers of the walks (RoomTilePickers.cpp) ---
    // Each writes a tile's centre (z 0) and answers 1, or 0 when there is
    // none. A usable tile is no place for a room item and has navigation
    // shape 0. The random one starts a random number of steps (below the
    // room's size) along the room's tile chain and takes the first usable
    // tile from there, wrapping to the chain's start, within size steps.
    int32_t GetRandomUsableTilePosition(CFixedVector& out) const;
    int32_t GetFirstUsableTilePosition(CFixedVector& out) const;

    // --- What the creature turn and the group handlers ask of a room ---
    // Declared for the rooms issue: a room lets nobody in until then.
    int32_t IsOpenToCreature(CCreature*) { return 0; }
    int32_t AddCreature(CCreature*) { return 0; }
    void RemoveCreature(CCreature*) {}
    uint16_t GetOccupantTag() const { return 0; }
    void ReleaseOccupant(int32_t) {}
    int32_t GetCasinoModeSwitch() const { return 0; }
    uint16_t FindNearestIdleCreature(CCreature*) { return 0; }
    void OnTortureVictimDied(CCreature*) {}
    void ConvertTortureVictim(CCreature*) {}
    int32_t FindFreeTortureDevice(CCreature*, uint16_t* device)
    {
        *device = 0;
        return 0;
    }
    // The room's enter step for a creature that steps onto it, its reaper
    // step, its reaction to a fight and the casino's big-win end.
    void ProcessCreatureInRoom(CCreature*) {}
    void ProcessReaper(CCreature*) {}
    void ReactToFight(CCreature*) {}
    void EndCasinoBigWin(CCreature*) {}
    // The room's centre tile (until rooms are measured: its first tile).
    void GetCentreTile(int32_t* column, int32_t* row) const
    {
        *column = FirstSlab[0];
        *row = FirstSlab[1];
    }

    // --- What the fight code asks of a room (declared until the rooms issue) ---
    // The room type's reaction when a creature starts to fight on its tiles.
    void OnFightInRoom(CCreature* creature) { (void)creature; }
    // A guard room's area (tiles, inclusive: x from, x to, y from, y to);
    // 0 while the room keeps none.
    int32_t GetGuardArea(int32_t area[4]) const { (void)area; return 0; }
    // A heart room whose heart was destroyed.
    int32_t IsDestroyed() const { return 0; }

    uint8_t TypeId = 0;
    RoomDefinition* TypeData = nullptr;
    uint16_t Owner = 0;          // player tag
    int32_t Size = 0;            // tiles
    uint8_t FirstSlab[2] = {};   // column, row of the first tile
    int32_t TotalCapacity = 0;
    int32_t Health = 0;
    uint8_t FlagByte = 0;        // bit 0
    uint8_t ClaimByte = 0;       // bit 0: another player may claim the room
    uint8_t Direction = 0;       // 0..3
    int32_t ActiveWord = 0;      // rooms of type 13
    int32_t WallItemPhase[2] = {-1, -1};  // column (x) and row (y) phase; -1 = not chosen
    uint8_t PlacementPhase = 0;  // rooms of types 9, 10 and 15: checkerboard parity
    uint16_t ThingList = 0;      // the room's own things
    uint16_t ObjectList = 0;
    int32_t CreaturesProduced = 0;
    int32_t LevelValue = 0;
    int32_t Activated = 0;
    int32_t GoldTally = 0;       // gold stored in a treasury or heart
    int32_t PrisonDoorOpen = 0;  // rooms of type 11
    int32_t PrisonSwitchOn = 0;
    TagLink ManagerNode;         // the room manager's list
    TagLink PlayerNode;          // the owner's room list

    // Objects: what the object rules ask of a room. The rooms issue gives
    // them their behaviour; until then they change nothing and answer
    // "none" (0, no point, not kept).
    void AddObject(CObject* object) { (void)object; }
    void RemoveObject(CObject* object) { (void)object; }
    void RemoveAutoPlacedObject(CObject* object) { (void)object; }
    int32_t StoreObject(CObject* object) { (void)object; return 0; }
    int32_t StoreGold(int32_t column, int32_t row, int32_t amount) { (void)column, (void)row, (void)amount; return 0; }
    void OnHeartDestroyed(CObject* heart, uint16_t killedBy) { (void)heart, (void)killedBy; }
    void CreateSacrificeEffect() {}
    void OnObjectVisit(CObject* object) { (void)object; }
    int32_t GetRandomTilePosition(CFixedVector* point) { (void)point; return 0; }
    int32_t GetNearestCreaturePoint(const CFixedVector& from, CFixedVector* point) { (void)from, (void)point; return 0; }
    int32_t KeepsEgg(CObject* egg) { (void)egg; return 0; }
    int32_t GetModeWord() const { return 0; }
    uint32_t SoundHandle = 0;    // presentation
    // The object state a dropped object takes on the room's tiles, by room
    // type: treasuries and hearts store gold (5), rooms 3 and 25 dissolve
    // it (52), the hatchery (4) takes food (6), room 11 walks it about (3),
    // the temple (13) sacrifices it (4); others none.
    int32_t GetDropState() const
    {
        switch (TypeId) {
        case 1: case 5: return 5;
        case 3: case 25: return 52;
        case 4: return 6;
        case 11: return 3;
        case 13: return 4;
        default: return 0;
        }
    }

    // --- What a creature's death and knocked-out body ask of a room ---
    // Declared until the rooms land: no entrance but the first tile.
    // The entrance tile (column, row).
    void GetEntranceTile(int32_t* column, int32_t* row) const { GetCentreTile(column, row); }
    // The casino's step for a slapped big winner.
    void CasinoSlap(CCreature*) {}
};
