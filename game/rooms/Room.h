#pragma once
// CRoom: a room that a player built on claimed tiles: the record with its
// saved block, checksum and dump, its tile chain and size, its turn, its
// contents, health and owner, the searches inside it and its reactions to
// the creatures on it. What the room types do on their own comes with their
// handlers; the type operations below marked as declared answer "nothing"
// until then.
#include <cstdint>

#include "game/world/Tag.h"
#include "library/Vector.h"

class CDeadBody;
struct RoomDefinition;
struct WorldSacrifice;

// A matched sacrifice recipe's reward: kind (1 creature, 2 object, 3 gold,
// 4 mana), value (a type id in the low byte, or an amount) and the message
// value (0 none).
struct SacrificeReward {
    int32_t Kind = 0;
    int32_t Value = 0;
    int32_t MessageValue = 0;
};
class CCreature;
class CObject;
class CThing;
class CPhysicalThing;
class QvStringTable;
struct CFixedVector;
struct MapElement;
class CPlayer;
struct ManufactureItem;

// What CRoom::CompleteManufacture made of an order.
inline constexpr int32_t kCrateTypeMissing = 0;  // the order's door or trap type is gone: no crate
inline constexpr int32_t kCrateMade = 1;
inline constexpr int32_t kCrateNotMade = 2;      // the crate object could not be made: the order waits

namespace FileSystem {
class QvFile;
}

// Sizes of a room's saved block (bytes): the 114-byte field block from
// Health to Functional follows the 2-byte tag, then the marker and the
// number of auto-placed objects.
inline constexpr int32_t kRoomFieldBlockSize = 114;
inline constexpr int32_t kRoomBlockSize = 2 + kRoomFieldBlockSize + 8;  // 124, before the objects
inline constexpr int32_t kRoomBlockMarker = 194;
inline constexpr int32_t kRoomDataSize = 30;

// Offsets inside a room's per-type Data bytes that code outside the room
// types reads (signed 32-bit each).
inline constexpr int32_t kRoomDataGoldTally = 0;            // treasury (1), heart (5)
inline constexpr int32_t kRoomDataPortalCreatures = 4;      // portals (3, 25): created since last claimed
inline constexpr int32_t kRoomDataPrisonActivation = 16;    // prison (11)
inline constexpr int32_t kRoomDataPrisonDoorOpen = 20;      // prison (11)
inline constexpr int32_t kRoomDataCasinoActivation = 10;    // casino (15)
inline constexpr int32_t kRoomDataTempleInterior = 24;      // temple (13): 1 with an interior tile
inline constexpr int32_t kRoomDataBridgeFlagToBurn = 0;     // wooden bridge (8)
inline constexpr int32_t kRoomDataEntranceTileX = 0;        // hero gates (18, 19): tile column
inline constexpr int32_t kRoomDataEntranceTileY = 4;        // hero gates (18, 19): tile row

class CRoom : public CTag {
public:
    static constexpr uint16_t kTagClass = kTagClassRoom;
    CRoom() { TagClass |= kTagClass; }
    ~CRoom() override = default;


    // Operations the world core calls; their behaviour comes with the rooms
    // issue. Until then they change nothing and answer 0 (1 where the
    // caller's success is "nothing to do").
    // Destroys the room's own furniture (before a level's set-up pass).
    void ClearContents() { RemoveAllAutoPlacedObjects(); }
    int32_t SetUp() { PostLoad(); return 1; }
    // The level's set-up of a hatchery: its laying interval by the size
    // table.
    void UpdateSizeValue();
    // Damage (amount < 0) or repair on behalf of a player; a gain is capped
    // at the full health of the room's size. At 0 or below the room goes
    // over to that player and starts again with the starting health of its
    // size; a tag that names no live player leaves it at 0 with its owner.
    // Sums are 64-bit, saturating. The new health.
    int32_t ChangeHealth(uint16_t player, int32_t amount);
    // 1 when the room is that player's and below full health.
    int32_t IsDamagedAndOwnedBy(uint16_t player) const;
    // The room's full health (Size tiles of its terrain), and the change
    // that brings a neutral room to it at level load.
    int32_t GetFullHealth() const { return GetMaxHealthForSize(Size); }
    int32_t GetLevelLoadHealthChange() const { return GetFullHealth() - Health; }
    // The level load's hand-over by tag: a dead body joins the room as
    // AddDeadBody takes it; a creature is linked without capacity.
    void AddCreature(uint16_t thing);
    // The level's room value; a heart's is its health in percent, which
    // furnishes it.
    void SetLevelValue(int32_t value);
    // --- The temple (Temple.cpp); each answers nothing for another type ---
    // Pushes an offering into the temple's ring of three (slots 0, 2, 1, 0,
    // ..., the oldest overwritten); the number held.
    int32_t AddSacrificeItem(int32_t itemType, uint8_t typeId, uint8_t value);
    int32_t GetSacrificeQueueLength() const;
    // 1 when the newest offerings are the recipe's items, its last item
    // the newest offering; the reward with the offered creatures' average
    // level in the high half of a creature reward's value.
    int32_t MatchSacrificeRecipe(const WorldSacrifice& recipe, SacrificeReward* reward);
    // Empties the ring and gives the reward at a random tile of the temple.
    void ApplySacrifice(const SacrificeReward& reward);
    // Offers an item and applies the first recipe that matches; without
    // one the owner is told (message 71). 1 when a reward was given.
    int32_t OfferSacrifice(int32_t itemType, uint8_t typeId, uint8_t level);
    // The splash of a thing falling into the pool.
    void CreateSacrificeEffect(CPhysicalThing* thing);
    void TempleOnCreate();
    // Release, change of size or owner: the room's creatures start again.
    void TempleOnChange();
    int32_t TempleTurn();
    void UpdateTempleEffects();
    // Candlesticks in the outer corners, the hand on a tile surrounded by
    // the owner's temple floor; Functional with an interior tile.
    void FurnishTemple();
    // After a load: 0 (one log line) for a ring index or length out of range.
    int32_t CheckTempleData() const;
    // The casino switch command: each mode switch at rest flips the mode
    // (a casino only).
    void ToggleCasinoMode();

    // --- What dead bodies ask of a room ---
    // 1 when a graveyard can take the body at that point: capacity, an
    // interior tile without a listed body, a tombstone (types 31-34) not
    // in use.
    int32_t CanTakeDeadBodyAt(CDeadBody* body, const CFixedVector& point) const;
    // Takes a body in with capacity and gives it to the room's owner: 1, or
    // 0 when it does not fit. A graveyard lays it on the tombstone of its
    // tile; a body it cannot lay there yet stays listed and counted (1). A
    // body kept by a room already is not taken again.
    int32_t AddDeadBody(CDeadBody* body);
    void RemoveDeadBody(CDeadBody* body);
    // After a saved game was read: the body joins the list again (capacity
    // as loaded) and is given to the room's owner; 0 (nothing done) for a
    // room not in use or a body listed already.
    int32_t RestoreDeadBodyLink(CDeadBody* body);
    // A graveyard (type 14) takes the body's decomposition when the body
    // goes, and raises a creature once its store reaches the threshold.
    void DecomposeBody(CDeadBody* body);
    // A random tile of the room that is neither an interior tile nor a
    // wall tile (one draw over those tiles); 0 (no draw) when there is none.
    int32_t GetRandomFreeTilePosition(int32_t* column, int32_t* row) const;
    // --- The gold store of the treasury and the heart (Treasury.cpp) ---
    // Stores gold into the room's piles (object type 3, one a tile) from a
    // tile along the chain, wrapping to FirstSlab and stopping before the
    // start comes round again; each unit stored raises the owner's Money.
    // The part not stored (all of it for a destroyed room).
    int32_t StoreGoldOnTile(int32_t column, int32_t row, int32_t amount);
    // The same store; what does not fit lies on the start tile as neutral
    // loose gold (StoreGoldOrDrop).
    void StoreGold(int32_t column, int32_t row, int32_t amount);
    // Takes gold out of the room's piles along the chain (emptied piles
    // go); each unit taken lowers the owner's Money. The amount taken.
    int32_t TakeGoldFromTile(int32_t column, int32_t row, int32_t amount);
    // Gold per tile (level variable 24, or 178 for a heart not destroyed)
    // and the room's capacity (16 tiles of a heart, else Size tiles).
    uint32_t GetGoldPerTile() const;
    uint32_t GetGoldCapacity() const;
    // GoldTally := the gold of the room's piles on its tiles.
    void RecountGoldTally();
    // Shows a third, two thirds or a full pile by the amount.
    void UpdateGoldPileLook(CObject* pile) const;
    void ShowTreasuryGlints();
    void ShowTreasuryGlintsNear(CCreature* creature);
    // Stores the loose gold (object type 1) on the room's tiles.
    void AbsorbDroppedGold();
    // Stores every gold object but piles on the room's tiles (a heart only
    // while it sucks gold).
    void AbsorbLooseGold();
    // Every pile becomes neutral loose gold on its tile, leaving the
    // owner's Money.
    void ConvertGoldPilesToLoose();
    // The handlers of the treasury (the release one is the heart's too).
    void TreasuryOnCreate();
    void ReleaseGoldStore();
    void TreasuryOnChangeSize() { AbsorbDroppedGold(); }
    void TreasuryOnChangeOwner();
    int32_t TreasuryTurn();
    int32_t IsOutsideInnerSquare(int32_t column, int32_t row) const;
    int32_t HasFreePlacementTile(int32_t column, int32_t row) const;
    void SetActivated(int32_t state)
    {
        SetData32(TypeId == 11 ? kRoomDataPrisonActivation : kRoomDataCasinoActivation, state);
    }
    // The room with all its tiles and furniture passes to another player
    // (its health is the caller's); nothing for a tag that names no live
    // player.
    void ChangeOwner(uint16_t newOwner);
    // Heart (5), hero gate (18), 20 and 23 only: the destroyed bit and the
    // tiles' destroyed look.
    void SetDestroyed(int32_t flag);
    // A creature of the type arrives through this portal (portals open, a
    // type the world defines, a free creature): 1 and the creature, else 0.
    int32_t CreateArrivingCreature(uint8_t creatureType, CCreature** out);   // the trigger actions call it ProducePortalCreature
    // The tile at which a hero gate's heroes enter (EntranceTileX, Y).
    void GetHeroGateEntrance(int32_t* column, int32_t* row) const;   // the invasions call it GetHeroGateTile
    // Walk the room's tile chain and reveal or hide every tile
    // (MapElement::SetRevealed, MapElement::ClearRevealed).
    void MarkAllTilesChanged();   // the map calls it RevealAllTiles
    void ClearAllTilesChanged();   // the map calls it HideAllTiles
    // The map's notice that a tile beside the room changed terrain.
    void OnNeighbourTileChanged() { RestartWorkers(); }

    // --- Positions and searches inside the room (RoomTilePickers.cpp) ---
    // Tiles: interior = a placement tile, wall = a tile with a wall side,
    // plain = navigation shape 0, blocked = a placement blocker on it. Each
    // writes a tile's centre (z 0) and answers 1, or 0 when there is none.
    // A random start tile is Random(Size) steps along the chain from
    // FirstSlab; the chain's end leads back to FirstSlab.
    // From a random start tile: its centre (any tile, not border), else the
    // first interior tile (border clear) or non-interior tile (border set),
    // one round of the chain at most, then the start tile.
    void GetRandomTilePosition(CFixedVector& out, int32_t anyTile, int32_t borderTile);
    // A random tile among the interior ones (interior set) and the wall
    // ones (wall set); the wall side of a wall tile is reported.
    int32_t FindRandomTilePosition(int32_t interior, int32_t wall, CFixedVector& out, uint8_t* wallSide) const;
    // From a random start tile, Size + 1 tiles at most: the first plain tile
    // that is neither interior nor wall and is a lair tile or not blocked.
    int32_t FindRandomArrivalTile(CFixedVector& out) const;
    // The same with: not interior, plain, not blocked.
    int32_t FindRandomBorderTile(CFixedVector& out) const;
    // From FirstSlab: the first tile that is not interior and is plain.
    int32_t FindFirstBorderTile(CFixedVector& out) const;
    // A side (directions 4) or any (8) neighbour of the point's tile in
    // this room, not solid, of the same shape, not interior (border only)
    // or as interior as the start, without a creature when asked; checked
    // from a random direction on. Its centre at the point's height.
    int32_t FindNeighbourTile(const CFixedVector& from, CFixedVector& out, int32_t directions, int32_t borderOnly,
                              int32_t withoutCreature) const;
    // From a random start tile: the first interior tile without a body.
    int32_t FindFreeBodyTile(CFixedVector& out) const;
    // The first open tile of another terrain beside the room, from a random
    // tile on: 1 when the creature can reach it, else 0 (no further try).
    int32_t FindExitPosition(CFixedVector& out, CCreature* creature);
    // The landed names of the arrival and first border pickers.
    int32_t GetRandomUsableTilePosition(CFixedVector& out) const;
    int32_t GetFirstUsableTilePosition(CFixedVector& out) const;

    // --- Creatures in the room ---
    // 1 when the creature's owner owns the room, or it is a prison, torture
    // room, temple, combat pit or crypt.
    int32_t IsOpenToCreature(CCreature* creature) const;
    // Takes a creature in within capacity (a pit fighter without): 1, or 0
    // with the creature sent to state 1 (a prison refuses a creature off
    // its interior tiles without more).
    int32_t AssignCreature(CCreature* creature);
    // Links a creature without capacity (restored links after a load): 1,
    // or 0 for a room not in use or a creature listed already.
    int32_t AddCreature(CCreature* creature);
    // The same link after a saved game was read, at the end of the list
    // (the restore visits the creatures from the newest on).
    int32_t RestoreCreatureLink(CCreature* creature);
    void RemoveCreature(CCreature* creature);
    // Sends creatures of the room to state 1 until units are free: 1 when
    // enough went, else 0.
    int32_t MakeSpace(int16_t units);
    // 1 when a creature of another type in the room is the creature's enemy.
    int32_t ContainsEnemyOfCreature(CCreature* creature) const;
    // Puts the room's workers back to their work after its walls changed.
    void RestartWorkers();
    // Crowding: the library's and training room's workers near a creature
    // that does not work there are disturbed (once a second).
    void DisturbWorkersNear(CCreature* creature);
    // Mixed company of 0x80 and other types angers the room's creatures.
    void AngerMixedCompany();
    // The crypt's laid creature (CryptCreatureId; 0 none, and for any
    // other room type) and its change to a new tag (0 none): the power the
    // old one raised is taken back, the new one's raised.
    uint16_t GetOccupantTag() const;
    void SetCryptCreature(int32_t newTag);   // the room-group exit calls it ReleaseOccupant
    // The casino's mode (0 the gamblers win, 1 they lose); 0 for another
    // room type.
    int32_t GetCasinoModeSwitch() const;
    // The nearest creature on the room's tiles (from the creature's
    // position; the creature itself excluded) that works in no room, or in
    // another library without researching; 0 for none.
    uint16_t FindNearestOutsideCreature(CCreature* creature);   // the idle states call it FindNearestIdleCreature
    void OnTortureVictimDied(CCreature*) {}
    // --- The torture room (TortureRoom.cpp) ---
    // The broken victim passes to the room's owner.
    void ConvertTortureVictim(CCreature* victim);
    // A device (object 8 or 61) no other creature on its tile holds (state
    // 131 or 136): the one on the creature's tile, else the nearest; 1 and
    // its tag, or 0.
    int32_t FindFreeTortureDevice(CCreature* creature, uint16_t* device);
    // The same for a point, only state 131 holding a device.
    int32_t FindFreeTortureDeviceNear(int32_t x, int32_t y, uint16_t* device);
    int32_t FindDevice(const CFixedVector& from, const CCreature* except, bool waitingCounts, uint16_t* device);
    // The victim's confession: a relation of its owner or the reveal of
    // one of its owner's rooms or creatures, told to the torturer.
    void TortureConfession(CCreature* victim);
    // The drip and flies effects; 1.
    int32_t TortureTurn();
    void UpdateTortureRoomEffects();
    // Every creature of the room stops and waits for a device (state 136).
    void ReleaseTortureVictims();
    // The victims wait again; Functional while a device stands.
    void UpdateTortureRoom();
    // The room's step for a creature that stands on it and works in no
    // room, its reaper step, its reaction to a fight on its tiles and the
    // casino's big-win end.
    void ProcessCreatureInRoom(CCreature* creature);
    void ProcessReaper(CCreature*) {}
    void ReactToFight(CCreature* creature);   // the fighting states call it OnFightInRoom
    // The casino's jackpot winner was not paid in time: its owner's
    // creatures grow angry.
    void OnCasinoWinnerExpired(CCreature* creature);
    // The room's centre tile.
    void GetCentreTile(int32_t* column, int32_t* row) const
    {
        *column = CentrePos[0];
        *row = CentrePos[1];
    }

    // --- The interface's text (RoomText.cpp) ---
    // Health / full health of the room's size in percent (above 100 after
    // tiles were sold; 0 when the full health is 0).
    int32_t GetHealthPercent() const;
    // Fills kRoomTextLength wide characters: the enemy's text, or by type
    // the local player's own room's text; empty for a destroyed heart and
    // types 18 to 26. The second form formats from the given table.
    char16_t* GetInfoText(char16_t* buffer);
    char16_t* GetInfoText(char16_t* buffer, const QvStringTable* table);

    // --- What the fight code asks of a room ---
    // A guard post's bounds (tiles, inclusive: x from, x to, y from, y to):
    // 1, or 0 for a room of another type.
    int32_t GetGuardArea(int32_t area[4]) const;
    // A heart room whose heart was destroyed.
    int32_t IsDestroyed() const { return FlagByte & 1; }

    // --- The record (saved, summed and dumped as the comments say) ---
    TagLink PlayerNode;          // the owner's room list (previous, next room tag)
    uint16_t CreatureList = 0;   // first creature working or staying here
    uint16_t ObjectList = 0;     // first object stored here
    uint16_t ThingList = 0;      // first object the room placed itself (auto-placed list)
    uint16_t DeadBodyList = 0;   // first dead body kept here
    uint16_t LightList = 0;      // first engine light of the room's tiles (presentation)
    uint32_t SoundHandle = 0;    // the room's positioned sound (presentation), 0 none
    uint8_t TypeId = 0;          // 1..26; 0 = a free pool room
    RoomDefinition* TypeData = nullptr;  // the room type's definition
    uint16_t Owner = 0;          // player tag
    TagLink ManagerNode;         // the room manager's list in use, or its free list
    TagLink ChangedAreaNode;     // the manager's changed-area list
    uint16_t CentrePos[2] = {};  // column, row of the centre tile
    uint8_t NavigationPos[2] = {};  // column, row creatures walk to
    uint8_t FirstSlab[2] = {};   // column, row of the first tile of the chain
    uint8_t LastSlab[2] = {};    // column, row of the last tile of the chain
    int32_t Closing = 0;         // 1 while the room is being released
    int32_t Health = 0;          // 0 .. Size x the terrain's full health per tile
    int32_t ClockMusicVolume = 0;  // presentation: not summed
    int32_t ClockMusicOn = 0;      // presentation: not summed
    int32_t DiscoModeActive = 0;
    int32_t DiscoModeStartedOnGameTick = 0;
    uint8_t Data[kRoomDataSize] = {};  // per-type state, little-endian fields by type
    uint16_t TotalCapacity = 0;  // units of creatures, objects and bodies
    uint16_t TotalFighterCapacity = 0;
    uint16_t UsedCapacity = 0;
    uint16_t UsedCreatureCapacity = 0;
    uint16_t UsedObjectCapacity = 0;
    uint16_t UsedDeadBodyCapacity = 0;
    int32_t GameTickLastUpdated = 0;
    int32_t GameTickStartFight = 0;
    int32_t GameTickFightDuration = 0;
    uint8_t MinimumRoomFightDurationSeconds = 0;
    uint8_t PlacementPhase = 0;  // special tile offset: checkerboard parity of the furnishing
    int32_t SparkPosition = 0;   // 0..4095 along the current tile edge
    int16_t SparkPositionUpdate = 0;  // units per turn
    uint8_t SparkSlab[2] = {};   // column, row
    uint8_t SparkEdge = 0;       // 0..3
    int32_t BeingDeleted = 0;
    int32_t GameTickLastFightEffect = 0;
    int32_t WallItemPhase[2] = {-1, -1};  // wall alignment: column (x) and row (y) phase; -1 = not chosen
    uint8_t FlagByte = 0;        // bit 0: destroyed; other bits kept as they are
    int32_t Orientation = 0;
    int32_t GameTickLastOnChangeSize = 0;
    int32_t Functional = 0;      // 1 when the room can serve its purpose
    int32_t Size = 0;            // tiles (at most a map's, 65025)

    // Kept outside the saved block: set by the level data and by tests.
    uint8_t Direction = 0;       // 0..3, the level's room direction
    int32_t LevelValue = 0;      // the level's room value

    // Signed 32-bit fields of Data (little-endian at a byte offset).
    int32_t GetData32(int32_t offset) const;
    void SetData32(int32_t offset, int32_t value);
    int32_t GetGoldTally() const { return GetData32(kRoomDataGoldTally); }
    void SetGoldTally(int32_t value) { SetData32(kRoomDataGoldTally, value); }
    // The casino's and the prison's activation word.
    int32_t GetActivated() const
    {
        return GetData32(TypeId == 11 ? kRoomDataPrisonActivation : kRoomDataCasinoActivation);
    }
    int32_t GetPrisonDoorOpen() const { return GetData32(kRoomDataPrisonDoorOpen); }
    int32_t GetCreaturesProduced() const { return GetData32(kRoomDataPortalCreatures); }
    void AddCreatureProduced() { SetData32(kRoomDataPortalCreatures, GetCreaturesProduced() + 1); }
    int32_t GetTempleInterior() const { return GetData32(kRoomDataTempleInterior); }
    void SetTempleInterior(int32_t value) { SetData32(kRoomDataTempleInterior, value); }

    // --- The portals (Portal.cpp) ---
    void InitPortal();
    void ResetPortal();
    void OnPortalChangeSize();
    int32_t ProcessPortalTurn();
    // The candidate types now (create 0: count only; 1: also choose,
    // create and age the marks).
    int32_t AttractCreature(int32_t create);
    // Interior tiles of a prison or pit, 2 for a temple with its interior
    // object, else TotalCapacity.
    int32_t GetAttractionValue() const;

    // --- The dungeon heart (Heart.cpp) ---
    void InitHeart();
    int32_t ProcessHeartTurn();
    // Treasury upkeep and the call of nearby defenders against intruders.
    void ProcessHeartDefence();
    // Creates the heart's objects with the heart at the health percent (0:
    // the room is destroyed).
    void FurnishHeart(int32_t percent);
    // 1 for a tile of the heart's outer ring (offset 0 or 4 either way).
    int32_t IsOnHeartRing(int32_t column, int32_t row) const;

    // --- Bridges, the guard post and the hero gate (Bridge.cpp, GuardPost.cpp) ---
    // The wooden bridge's turn: its lava tiles burn a step every 5 seconds
    // and, burnt through, are sold one a turn; 0 when the sale freed the
    // room.
    int32_t ProcessBridgeTurn();
    // 1 when a creature is listed, or one of the owner's creatures will
    // come back to guard this post.
    int32_t IsGuarded() const;
    int32_t ProcessGuardPostTurn();
    // Sends every guard to state 99 (out of the guards' group and list).
    void EmptyGuardPost();
    // The corner flags (object type 70) at the post's outer corners.
    void FurnishGuardPost();
    void InitHeroGate();
    void OnHeroGateChangeSize();
    // The hero gate tile (19): its entrance is its first tile; a one-tile
    // gate shapes that tile's navigation.
    void UpdateHeroGateTile();

    // --- The front-end hero gate (FrontEndGate.cpp) ---
    void FrontEndGateOnCreate();
    void FrontEndGateOnRelease();
    // At 16 tiles only: chains, pillars, the gem holder and the two
    // decorative rows.
    void BuildFrontEndGate();
    // The glows, the chains' sounds and the first eight turns' sparkles; 1.
    int32_t UpdateFrontEndGate();
    uint16_t GetFrontEndGateChainTag(int32_t index) const;
    uint16_t GetFrontEndGemHolderTag() const;
    int32_t GetFrontEndGateChainCount() const;
    int32_t GetFrontEndTick() const;
    // After a load: 0 (one log line) for a chain count above eight.
    int32_t CheckFrontEndGateData() const;

    // --- The prison (Prison.cpp) ---
    void PrisonOnCreate();
    void PrisonOnRelease();
    void PrisonOnChangeSize();
    void PrisonOnChangeOwner();
    // Closes an open door whose idle count ran out; 1.
    int32_t UpdatePrisonDoor();
    // Sets every creature listed in the room to a state (tags collected
    // first).
    void SetCreaturesState(int32_t state);
    // The door (object 109) and lever (116) on the tile above the first
    // interior tile whose three upper neighbours are not interior; none
    // (and no door mark) when there is no such tile.
    void FurnishPrisonDoor();
    // 1 when the prison has a door (its column is never 0).
    int32_t HasPrisonDoor() const;
    void ClearPrisonDoorMark();
    // The door opens or closes (DoorOpen); the lever switches Activation.
    void TogglePrisonDoor();
    void TogglePrisonActivation();   // the command table calls it TogglePrisonSwitch
    void PlayPrisonSample(const CObject& at, int32_t sample);
    // The carrying workers' door seams.
    void OpenPrisonDoorForWorker();
    void OpenPrisonDoorFromOutside();
    // Takes a creature in within the safe capacity: 1, else 0.
    int32_t ImprisonCreature(CCreature* creature);
    void SetJailBroken(int32_t value);
    // Lets out the prisoners on the interior tiles (of one owner, or all).
    void ReleasePrisoners(int32_t withMessage, uint16_t owner, int32_t all);
    void ReleaseAllPrisoners() { ReleasePrisoners(1, 0, 1); }
    void GetPrisonDoorTile(int32_t* column, int32_t* row) const;
    // The door tile's centre (height 0).
    CFixedVector GetPrisonDoorPosition() const;
    // A skeleton for the owner within the sum of his prisons' safe
    // capacities: 1 when one was made.
    int32_t RaiseSkeleton(const CFixedVector& position);
    void SendPrisonersToFood();
    // The creature type a prison raises (the type definition's first extra
    // byte); 0 none.
    uint8_t GetSkeletonTypeId() const;

    // --- The hatchery (Hatchery.cpp) ---
    void InitHatchery();
    void OnHatcheryChangeSize();
    void OnHatcheryChangeOwner();
    int32_t ProcessHatcheryTurn();
    // GenerationSpeed by the size table (size 0 keeps it).
    void SetHatcheryRateBySize();
    // Lays a food object on a free floor tile, or on a coop once the room
    // is full.
    void LayFood();
    // Places the coops (one in six tiles, at most 36, three tiles apart).
    void FurnishHatchery();
    // Takes the food objects lying on the room into it.
    void AdoptHatcheryFood();
    // Lifts a new food object that lies on a coop: 1, else 0.
    int32_t PutFoodOnCoop(CObject* object);
    // 1 while no more creatures eat on the room's tiles than it has tiles.
    int32_t HasRoomForEaters() const;

    // --- The lair (Lair.cpp) ---
    void LairOnRelease();
    void LairOnChangeSize();
    void LairOnChangeOwner();
    // 1 when the creature's live lair object belongs to this room.
    int32_t ContainsCreaturesLair(const CCreature* creature) const;
    // 1 for a lair tile of the creature's owner or an ally without a lair
    // object on it.
    int32_t IsFreeLairTile(int32_t column, int32_t row, const CCreature* creature) const;
    // A free lair tile's centre: the creature's tile or a neighbour, else
    // the first along the chain from a random tile; 0 when none.
    int32_t FindLairPosition(const CCreature* creature, CFixedVector* out);
    // The creature makes its lair at the centre of its tile and the room
    // takes it: 1, else 0.
    int32_t PlaceLair(CCreature* creature);

    // --- The graveyard (Graveyard.cpp) ---
    void InitGraveyard();
    void ReleaseGraveyardBodies();
    void OnGraveyardChangeSize();
    void OnGraveyardChangeOwner();
    int32_t ProcessGraveyardTurn();
    // Takes in the bodies of other players lying loose on the room's tiles.
    void AdoptGraveyardBodies();
    // A creature of the room type's creature type rises at a grave (or a
    // random tile) for the owner.
    void RaiseGraveyardCreature();
    // Places Size / 10 graves (object type 75) on grave spots.
    void FurnishGraveyard();
    // A random interior tile whose eight neighbours are interior tiles of
    // the owner's graveyards: its centre (z 0) and 1, else 0 (no draw).
    int32_t FindGraveSpot(CFixedVector& out);

    // --- The crypt (Crypt.cpp) ---
    void InitCrypt();
    // Sends the room's creatures back to the crypt job and clears the laid
    // creature and the decorations.
    void ResetCrypt();
    // Places the centre object (type 142) on the first tile whose eight
    // neighbours are interior crypt tiles of the owner.
    void FurnishCrypt();
    // The live centre object, or null.
    CObject* GetCryptCentreObject() const;
    // Forgets a laid creature that no longer lives (no exit of its own took
    // it out), taking back its power.
    void ClearDeadCryptCreature();
    // Lays n decoration objects (type 143) around the centre tile.
    void AddCryptDecorations(int32_t n);
    // Destroys the decorations and sends the room's creatures to idle.
    void ClearCryptDecorations();

    // --- The casino (Casino.cpp) ---
    void InitCasino();
    // Sends the room's creatures out of the casino and ends its party.
    void EmptyCasino();
    int32_t ProcessCasinoTurn();
    // Stores the mode and shows it on the room's mode switches.
    void SetCasinoMode(int32_t mode, int32_t animate);
    // Finds the pay-out tile and places the mode switch (type 95) there.
    void FurnishCasino();
    // Gold on the pay-out tile of the creature's casino: a gain is laid
    // there, a cost taken from it and then from the owner's money.
    void CasinoPayOut(int32_t amount, CCreature* creature);
    // The pay-out tile: 1 when the casino is activated and the tile lies on
    // the map, else 0.
    int32_t GetCasinoPayOutTile(int32_t* column, int32_t* row) const;
    // The nearest free game object of the room type's first three (A) or
    // last three (B) game object types: 1 and the object, else 0.
    int32_t FindCasinoGameA(CCreature* creature, CObject** out);
    int32_t FindCasinoGameB(CCreature* creature, CObject** out);

    // --- The combat pit (CombatPit.cpp) ---
    void InitCombatPit();
    // Sends the room's creatures out of the pit.
    void EmptyCombatPit();
    // Fighters on the changed room leave; the hatch tile is found again.
    void OnCombatPitChangeSize();
    int32_t ProcessCombatPitTurn();
    // The position of a fighting creature on the pit floor (noting the
    // turn): 1, else 0.
    int32_t FindPitFightPosition(CFixedVector* out);
    // The pit fighters on the floor start their fights again.
    void RestartPitFights();
    // The nearest fighter on the floor for the creature to fight, enemies
    // first; null while it is chicken, or when there is none.
    CCreature* FindPitOpponent(CCreature* creature);
    // 1 for a tile off the pit floor, or while the floor has room.
    int32_t HasPitSpace(int32_t column, int32_t row) const;
    // The hatch tile: 1 when it lies on the map, else 0 and (0, 0).
    int32_t GetPitHatchTile(int32_t* column, int32_t* row) const;
    // The effect of a creature released on the pit.
    void OnCreatureReleasedInPit(CCreature* creature);

    // --- The workshop (Workshop.cpp) ---
    void WorkshopOnCreate();
    void WorkshopOnRelease();
    void WorkshopOnChangeSize();
    void WorkshopOnChangeOwner();
    int32_t WorkshopTurn();
    // Functional := 1 when a machine (object type 15, 16 or 46) stands in it.
    void UpdateWorkshopFunctional();
    void UpdateWorkshopEffects();
    // 1 while crates / 3 < Size - the room type's furniture in the room;
    // crates / 3 is given back.
    int32_t HasCrateSpace(int32_t* cratesPerTile) const;
    // Each crate of ObjectList to its place, three to a usable tile in
    // chain order: 1, or 0 when the usable tiles ran out.
    int32_t ArrangeCrates();
    // A crate leaves the room for the neutral player; the rest re-arranged.
    void ReleaseObject(CObject* crate);
    void ReleaseAllCrates();
    // Takes in the crates lying on the room that its owner does not own.
    void CaptureCrates();
    // The first stored crate of the kind (1 trap, 0 door) and crate object
    // type: its tag, or 0.
    uint16_t FindTrapCrate(uint8_t crateType) const;
    uint16_t FindDoorCrate(uint8_t crateType) const;
    // Makes the order's crate in the workshop: kCrateMade, kCrateNotMade or
    // kCrateTypeMissing.
    int32_t CompleteManufacture(const ManufactureItem& item, CCreature* creature);
    // A machine for a manufacturing creature: 1 to work at it (the point is
    // not written), 0 with the machine and the standing point to work
    // beside it, 0 with no machine when every machine is held.
    int32_t FindManufactureSpot(CCreature* creature, CObject** machine, CFixedVector* point);
    // Corner objects (type 80) in the room's outer corners.
    void FurnishWorkshopCorners();
    uint16_t FindCrate(uint32_t kind, uint8_t crateType) const;
    // A crate out of the list and neutral, without re-arranging the rest.
    void ReleaseCrate(CObject* crate);
    // A crate given to the owner and stored with capacity: 1, else 0.
    int32_t TakeCrate(CObject* crate);

    // --- The training room (TrainingRoom.cpp) ---
    void TrainingOnCreate() { Functional = 0; }
    void TrainingOnRelease();
    // Functional := 1 when a training object (type 14 or 29) stands in it;
    // its creatures start training again.
    void UpdateTrainingRoom();
    int32_t TrainingTurn();
    int32_t ChooseTrainingTarget(CCreature* creature, CObject** object, int32_t chance);
    int32_t ChooseTrainingTile(CThing* thing, const CFixedVector& from, MapElement** tile, int32_t chance);

    // --- The library (Library.cpp) ---
    void LibraryOnRelease();
    void LibraryOnChangeSize();
    // At a level's set-up as a change of size; after a saved game was read
    // only Functional is worked out again.
    void LibraryOnPostLoad();
    void LibraryOnChangeOwner();
    int32_t LibraryTurn();
    // Functional := 1 when one of the tiles is an interior placement tile.
    void UpdateLibraryFunctional();
    void ReleaseAllResearchItems();
    // Turns the owner's current research item into a book or an upgrade:
    // 1 when one was made, 0 (the research stays) when there is no free
    // item place or nothing could be made.
    int32_t CompleteResearch(CCreature* creature);
    // Upgrade an available type not yet upgraded, else make its book and
    // store it: 1 when an upgrade was set or a book made (even one the
    // shelves then refused), else 0.
    int32_t CreateRoomResearchItem(uint8_t id);
    int32_t CreateDoorResearchItem(uint8_t id);
    int32_t CreateTrapResearchItem(uint8_t id);
    int32_t CreateSpellResearchItem(uint8_t id);
    int32_t CreateResearchItem(int32_t kind, uint8_t id);
    // Two items per bookcase; telling the owner once the grace has passed.
    int32_t CanStoreResearchItem();
    // The same test without the "library full" message: 1 while the room
    // holds fewer research items than two a bookcase.
    int32_t HasFreeResearchItemPlace() const;
    int32_t StoreResearchItem(CObject* object);
    void ReleaseResearchItem(CObject* object);
    // Stores the foreign research items lying on the room's tiles.
    void CaptureResearchItems();
    // The centre of a random interior tile holding fewer than two items
    // (one draw): 1, else 0.
    int32_t FindFreeResearchItemTile(CFixedVector* out);
    int32_t CanTakeResearchItemAt(const CFixedVector& point);
    int32_t FindNearestResearchItemTile(const CFixedVector& point, CFixedVector* out);
    // The nearest free desk or bookcase for a researcher: 1 and the object;
    // else 0 and a floor point (a free border tile's centre or the
    // creature's position, moved by up to 128 units).
    int32_t FindResearchSpot(CCreature* creature, CObject** outObject, CFixedVector* outPoint);
    void UpdateLibraryFurniture();

    // --- Life in the pool ---
    // Takes a free room into use for a type and an owner; 1.
    int32_t Init(uint8_t typeId, uint16_t owner);
    // Gives the room back: empties its lists, unlinks its owner, TypeId 0.
    void Release();
    // Unlinks the room from its owner's room list; Owner = 0.
    void RemoveFromOwner();
    CPlayer* GetOwner() const;
    void SetHealth(int32_t value) { Health = value; }
    int32_t Save(FileSystem::QvFile* file) override;
    // Reads the block after the tag (the manager read the tag); 0 (one log
    // line) when it is short, its marker is not 194, its object count is
    // out of range or an object cannot be made or read.
    int32_t Load(FileSystem::QvFile* file);
    uint32_t GetChecksum() const;
    void Dump() const;

    // --- The room type's behaviour ---
    void OnCreate();
    void OnRelease();
    void OnChangeSize();
    void OnChangeOwner();
    void OnPostLoad();
    int32_t OnProcessTurn();
    int32_t GetCreatureDropStateId() const;
    int32_t GetEnemyCreatureStateId() const;
    int32_t GetObjectDropStateId() const;
    int32_t GetWorkJobId() const;
    // The shared handlers of the behaviour table.
    void HandlerNone() {}
    int32_t HandlerContinue() { return 1; }
    void SetFunctional() { Functional = 1; }
    void HandlerClearFunctional() { Functional = 0; }

    // --- Size, centre and capacity ---
    void ChangeSize();
    void RecalculateCapacity();
    void UpdateCentre();
    void ResetSpark();
    // One step of the border spark (rooms of a spark type with an owner).
    void UpdateSpark();
    // The room's turn: the type's handler, then the spark, the turn stamp,
    // the sound and the regeneration; 0 when the handler ended it.
    int32_t ProcessTurn();
    // The full health of n tiles of the room's terrain.
    int32_t GetMaxHealthForSize(int32_t tiles) const;
    // Restoring the manager's and the owner's room links after a load.
    void PostLoad();

    // --- Contents ---
    int32_t HasCapacityFor(uint16_t units) const;
    int32_t HasObjectCapacityFor(uint16_t units) const;
    void AddAutoPlacedObject(CObject* object);
    void RemoveAllAutoPlacedObjects();
    void RemoveAllObjects();
    void AddLight(uint16_t light);
    void RemoveLight(uint16_t light);

    // Objects: what the object rules ask of a room; the room types' own
    // answers (marked) change nothing until their types are built.
    // Stores an object with capacity: 1 stored, 0 no room. The stored
    // objects are listed in the order of the object kind list, which a
    // load rebuilds.
    int32_t AddObject(CObject* object);
    // After a saved game was read: the object joins the list again, in the
    // order of the object kind list, without capacity; 0 (nothing done) for
    // an auto-placed object, a room not in use or an object listed already.
    int32_t RestoreObjectLink(CObject* object);
    void RemoveObject(CObject* object);
    void RemoveAutoPlacedObject(CObject* object);
    // The room forgets the object: its auto-placed list for an auto-placed
    // object, else its object list.
    void RemoveThing(CObject* object);
    // A workshop stores a crate (sending creatures away for space if need
    // be): 1 stored, 0 no room (the crate stays neutral where it is).
    int32_t StoreObject(CObject* object);
    // The heart object died: the owner's losses and the attacker's gains.
    void OnHeartDestroyed(CObject* heart, uint16_t killedBy);
    // Food come to rest in a prison sends its prisoners to eat.
    void OnObjectVisit(CObject* object);
    // A random tile's centre (any tile): 1, or 0 for a room without tiles.
    int32_t GetRandomTilePosition(CFixedVector* point);
    // The position of the nearest fighter (state group 22) on the room's
    // tiles, looking at the first creature of each tile only.
    int32_t FindNearestFighter(const CFixedVector& from, CFixedVector* point);
    // The coop check of a new food object (type 47): 1 when this hatchery
    // has coops and one stands on the object's tile.
    int32_t KeepsEgg(CObject* egg);
    // A prison's lever word (Activation); 0 for other rooms.
    int32_t GetModeWord() const;
    // The object state a dropped object takes on the room's tiles.
    int32_t GetDropState() const { return GetObjectDropStateId(); }

    // --- What a creature's death and knocked-out body ask of a room ---
    // The tile creatures walk to (column, row): the room's navigation point.
    void GetEntranceTile(int32_t* column, int32_t* row) const
    {
        *column = NavigationPos[0];
        *row = NavigationPos[1];
    }
    // The casino's step for a slapped big winner: part of its winnings falls
    // on its tile as loose gold.
    void OnCasinoWinnerSlapped(CCreature* creature);
};

// The crypt power of a creature type (0..17), or -1 for none.
int32_t GetCryptPowerIndex(uint8_t creatureType);

// After a saved game was read: a creature's, object's or dead body's saved
// RoomId re-links it into that room once, and only into a room in use;
// otherwise the id is cleared (one log line).
void RestoreRoomLink(CCreature* creature);
void RestoreRoomLink(CObject* object);
void RestoreRoomLink(CDeadBody* body);

// The devices' rotation by tile: the direction (1 when the parities of
// column and row differ, else -1), the rate (4..7 units a turn) and the
// angle now (2048ths of a turn).
int32_t GetTileParityDirection(int32_t column, int32_t row);
int32_t GetTileRotationRate(int32_t column, int32_t row);
int32_t GetTileRotationAngle(int32_t column, int32_t row);

// The creature's lair object while its LairId names a live object, else
// null (a saved or stale tag counts for nothing).
CObject* LiveLairOf(const CCreature& creature);
