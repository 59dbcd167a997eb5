/*
 * Changes and questions a single map tile: its saved form, owner, terrain, health and reveal
 * flags, the things standing on it, its floor height and its info text. An element does not store
 * its position; it derives column and row from its place in the open map's array, so most
 * operations need that map to be open. Loading, health that reaches an end of its range and
 * orphaned walls all go through CMap::ChangeTerrain, while SetOwner and SetTerrainType write the
 * tile itself and adjust the owner's running mana figures. Those figures are kept by differences,
 * so an owner or terrain written past these setters leaves them out of step. The tests and
 * searches further down read the tile without changing it, except GetRoomWallSides, which may fix
 * the room's wall-item phase.
 */
#include "game/world/MapElement.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "game/creatures/Creature.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/RoomDefinition.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapInternal.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/IntMath.h"
#include "library/Settings.h"
#include "library/StringTable.h"
#include "library/TextFormat.h"
#include "library/TextSystem.h"
#include "sound/SoundSystem.h"

using namespace mapdetail;

TerrainDefinition* TerrainTypeTable[kTerrainTypeCount] = {};

namespace {

// Level variable: the level score a tile is worth in pet-dungeon games.
constexpr int32_t kVariablePetDungeonTileScore = 229;
constexpr int32_t kGameModePetDungeon = 4;
constexpr uint8_t kPetDungeonScoringPlayer = 3;

// Sounds and messages of a tile's health.
constexpr int32_t kSampleTileDestroyed = 244;
constexpr int32_t kSampleTileCompleted = 268;
constexpr int32_t kMessageWallDestroyed = 12;
constexpr int32_t kEventWallLost = 56;
constexpr int32_t kEventWallDestroyed = 57;
constexpr int32_t kEffectHeight = 4096;
// Health is stored in 16 unsigned bits, and this ceiling keeps the cast in ChangeHealth from
// wrapping.
constexpr int32_t kMaxHealth = 32000;

// Object type flags.
constexpr uint32_t kObjectBlocksPlacement = 0x4000;
constexpr uint32_t kObjectDoesNotObstruct = 0x10000;
constexpr uint32_t kObjectRoomObject = 0x40000;
constexpr uint8_t kObjectTypeOfRoom14 = 75;

// The room's two wall-item phases: by column (x) and by row (y).
constexpr int32_t kWallPhaseColumn = 0;
constexpr int32_t kWallPhaseRow = 1;

// Liquid floors: the bed's height and the rise to a bank.
constexpr int32_t kLiquidBed = 2662;
constexpr int32_t kFloorHeight = 4096;

// A record with default values, published below as NoTerrainRecord.
const TerrainDefinition kNoTerrain{};

// The workers' block summary of the open map follows a tile's owner,
// terrain and health.
void NoteWorkChange(const MapElement* element, bool withSides)
{
    if (OpenMap)
        OpenMap->NoteWorkTile(element, withSides);
}

CWorld* MapWorld()
{
    return OpenMapWorld;
}

bool IsReadingSavedGame(const CWorld* world)
{
    return world && (world->Status & kWorldReadingSavedGame) != 0;
}

bool IsLoadingLevel(const CWorld* world)
{
    return world && (world->Status & kWorldLoadingLevel) != 0;
}

bool IsSpecial(const TerrainDefinition& terrain)
{
    return terrain.SpecialValue != 0;
}

bool IsLiquid(const TerrainDefinition& terrain)
{
    return (terrain.Flags & (kTerrainWater | kTerrainLava)) != 0;
}

// The element of a tile of the open map, or null off it.
MapElement* ElementAt(int32_t column, int32_t row)
{
    // The unsigned casts catch negative coordinates too: -1 becomes 4294967295 and fails the width
    // test, so callers can pass neighbour positions without checking them.
    if (uint32_t(column) >= OpenMapWidth || uint32_t(row) >= OpenMapHeight || !OpenMapElements)
        return nullptr;
    return &OpenMapElements[uint32_t(column) + uint32_t(row) * OpenMapWidth];
}

void SendTileChanged(int32_t column, int32_t row, int32_t param2)
{
    SendNotice(MapWorld(), PackTileWord(column, row), param2, 0, kMessageTileChanged);
}

void UpdateColourCode(int32_t column, int32_t row)
{
    if (OpenMap)
        OpenMap->UpdateTileColourCode(column, row);
}

void PlayTileSound(SoundBankHandle bank, int32_t sample, int32_t column, int32_t row)
{
    // Adding 2048 puts the sound in the middle of the tile.
    const int32_t position[3] = {column * 4096 + 2048, row * 4096 + 2048, 0};
    GetSoundSystem()->PlaySoundAt(0, bank, sample, position);
}

void CreateTileEffect(uint16_t effect, uint16_t player, int32_t column, int32_t row, int32_t height)
{
    if (CWorld* world = MapWorld())
        world->CreateEffectAt(effect, player, TileCentre(column, row, height), 0, nullptr);
}

// A wall of a player other than the neutral one, solid, not special, at
// full health.
bool IsFullPlayerWall(const MapElement* element)
{
    if (!element)
        return false;
    const TerrainDefinition& terrain = element->GetTerrain();
    const uint16_t owner = element->GetOwnerTag();
    return owner != 0 && owner != NeutralPlayerId && IsSolidTerrain(terrain) && !IsSpecial(terrain) &&
           element->Health == terrain.FullHealth;
}

} // namespace

const TerrainDefinition* const NoTerrainRecord = &kNoTerrain;

// Refills the table that maps a terrain id to its record. The table is cleared first, so that no
// record of an earlier world stays behind; with a null world it is left empty. Id 0 is skipped, as
// it stands for no terrain, and the answer counts the records that were found.
int32_t BuildTerrainTypeTable(CWorld* world)
{
    std::fill(std::begin(TerrainTypeTable), std::end(TerrainTypeTable), nullptr);
    if (!world)
        return 0;
    int32_t stored = 0;
    const int32_t count = world->GetNumberOfTerrainTypes();
    for (int32_t index = 0; index < count; ++index) {
        const uint8_t id = world->GetTerrainTypeIdAt(index);
        if (id == 0)
            continue;
        TerrainTypeTable[id] = world->GetTerrainType(id);
        if (TerrainTypeTable[id])
            ++stored;
    }
    return stored;
}

// ---------------------------------------------------------------------------
// Plain fields, storage and checksum.

int32_t MapElement::GetColumn() const
{
    // With a width of 100, the element at index 705 is column 5, row 7. The subtraction has a
    // meaning just for an element inside the open map's array; a copy of a tile held elsewhere has
    // no position. With no map open both coordinates are 0.
    if (!OpenMapElements || OpenMapWidth == 0)
        return 0;
    return int32_t(uint32_t(this - OpenMapElements) % OpenMapWidth);
}

int32_t MapElement::GetRow() const
{
    if (!OpenMapElements || OpenMapWidth == 0)
        return 0;
    return int32_t(uint32_t(this - OpenMapElements) / OpenMapWidth);
}

CPlayer* MapElement::GetOwner() const
{
    return LivePlayer(GetOwnerTag());
}

CRoom* MapElement::GetRoom() const
{
    return LiveRoom(GetRoomTag());
}

// Ten bytes in a fixed order, which ApplySavedForm reads back in the same order. Save writes
// kSavedElementSize bytes out of this buffer, so the writer, the reader and that constant must
// change together. The neighbour mask is not among the fields.
void MapElement::WriteSavedForm(ByteWriter& out) const
{
    out.U16(RoomWord);
    out.U8(NextRoomTile[0]);
    out.U8(NextRoomTile[1]);
    out.U16(Health);
    out.U16(OwnerWord);
    out.U8(TerrainType);
    out.U8(FlagByte);
}

int32_t MapElement::Save(FileSystem::QvFile* file) const
{
    ByteWriter out;
    WriteSavedForm(out);
    int32_t result = 0;
    return file && FileWriteExact(&result, file, out.Data().data(), kSavedElementSize) ? 1 : 0;
}

int32_t MapElement::Load(FileSystem::QvFile* file)
{
    uint8_t form[kSavedElementSize];
    int32_t result = 0;
    if (!file || !FileReadExact(&result, file, form, kSavedElementSize))
        return 0;
    return ApplySavedForm(form);
}

// Takes the saved fields over as they are, then replays them through the terrain change and, for a
// room tile, the owner's room building, so that the values that hang on them are built again. The
// answer is 0 just when a room tile could not be rebuilt, for example because its owner is not a
// live player.
int32_t MapElement::ApplySavedForm(const uint8_t form[kSavedElementSize])
{
    ByteReader in(form, kSavedElementSize);
    RoomWord = in.U16();
    NextRoomTile[0] = in.U8();
    NextRoomTile[1] = in.U8();
    Health = in.U16();
    OwnerWord = in.U16();
    TerrainType = in.U8();
    FlagByte = in.U8();
    // Copies are taken before the replay, because the steps below may write the same fields again.
    const uint8_t savedTerrain = TerrainType;
    const bool savedRevealed = IsRevealed();
    const uint16_t savedRoom = GetRoomTag();
    const uint16_t savedHealth = Health;
    const int32_t column = GetColumn();
    const int32_t row = GetRow();
    CWorld* world = MapWorld();
    // The terrain change re-applies the tile: navigation, lights, masks
    // and, with the saved terrain already in place, the owner's mana.
    if (OpenMap)
        OpenMap->ChangeTerrain(column, row, savedTerrain, GetOwnerTag(), 1, 1);
    int32_t rebuilt = 1;
    if (savedRoom != 0 && (GetTerrain().Flags & kTerrainRoomFloor) && world) {
        // The tile goes back into the room of its saved tag, which its owner
        // builds again tile by tile.
        const uint8_t roomType = world->FindRoomTypeIdByKey(TerrainType);
        // The tag is announced as pending only round this one build and cleared afterwards, so
        // that a room built later does not take the saved tag.
        world->Rooms.LoadRoomTag = savedRoom;
        world->Rooms.LoadRoomTagPending = 1;
        CPlayer* owner = GetOwner();
        // The terrain change above gave the owner this tile's mana once; the
        // build sets the same owner and floor again, and each same-owner
        // set while a saved game is read would count it once more.
        const int32_t manaGain = owner ? owner->ManaGainPerSecond : 0;
        const int32_t maxManaGain = owner ? owner->MaxManaGainPerSecond : 0;
        rebuilt = owner && owner->BuildRoomTile(column, row, roomType, world->GetGameTurn(), 1, 1, 8) ? 1 : 0;
        if (owner) {
            owner->ManaGainPerSecond = manaGain;
            owner->MaxManaGainPerSecond = maxManaGain;
        }
        world->Rooms.LoadRoomTagPending = 0;
        world->Rooms.LoadRoomTag = 0;
    }
    // Digging and claiming in progress survive the reload.
    Health = savedHealth;
    NoteWorkChange(this, false);
    // Puts the reveal flag back if the replay changed it. MarkChanged and Hide also pass the
    // change on to the whole room for some room kinds.
    if (savedRevealed != IsRevealed()) {
        if (savedRevealed)
            MarkChanged();
        else
            Hide();
    }
    return rebuilt;
}

// ---------------------------------------------------------------------------
// Owner, terrain and health.

void MapElement::SetOwner(uint16_t playerTag)
{
    playerTag &= kOwnerTagMask;
    const uint16_t old = GetOwnerTag();
    const TerrainDefinition& terrain = GetTerrain();
    CWorld* world = MapWorld();
    const bool reading = IsReadingSavedGame(world);
    // An unchanged owner normally means nothing to do. While a saved game is read it adds the
    // tile's mana once for each call, which is why ApplySavedForm restores the two gains after
    // rebuilding a room tile.
    if (old == playerTag) {
        // A saved game restores the players' mana gains tile by tile.
        if (old != 0 && reading) {
            if (CPlayer* owner = LivePlayer(old)) {
                owner->ManaGainPerSecond += terrain.ManaGainPerTile;
                owner->MaxManaGainPerSecond += terrain.MaxManaGainPerTile;
            }
        }
        return;
    }
    // Scoring is off while a saved game is read, so reloading does not add the tiles to the score
    // again.
    const bool scoring = world && !reading && GetSettings().Game.GameMode == kGameModePetDungeon;
    const GlobalVariables* globals = GetGlobalVariables();
    const int32_t tileScore = scoring && globals ? globals->GetI32(kVariablePetDungeonTileScore) : 0;
    if (old != 0) {
        if (CPlayer* owner = LivePlayer(old)) {
            owner->AddDungeonArea(-1);
            // A load rebuilds the rectangle from the tiles owned then; play
            // does the same at the turn's end.
            if (!reading && old != playerTag && owner->Number >= 3)
                owner->OwnedAreaLostTile = true;
            owner->ManaGainPerSecond -= terrain.ManaGainPerTile;
            owner->MaxManaGainPerSecond -= terrain.MaxManaGainPerTile;
            if (scoring && owner->Number == kPetDungeonScoringPlayer)
                world->AddToLevelScore(-tileScore);
        }
    }
    // Only the owner bits are replaced; the other bits of the word, the revealed flag among them,
    // are kept.
    OwnerWord = uint16_t((OwnerWord & ~kOwnerTagMask) | playerTag);
    NoteWorkChange(this, true);
    if (playerTag != 0) {
        if (CPlayer* owner = LivePlayer(playerTag)) {
            owner->AddDungeonArea(1);
            owner->ManaGainPerSecond += terrain.ManaGainPerTile;
            owner->MaxManaGainPerSecond += terrain.MaxManaGainPerTile;
            // A tile claimed by an Umbrex player widens its domain as the
            // load's walk over the owned tiles does, so that a reloaded game
            // has the same rectangle.
            if (!reading && owner->Number >= 3)
                owner->ExtendOwnedArea(GetColumn(), GetRow());
            if (scoring && owner->Number == kPetDungeonScoringPlayer)
                world->AddToLevelScore(tileScore);
        }
    }
}

// Swaps the terrain and corrects the owner's mana gain by the difference: going from a terrain
// worth 2 to one worth 5 takes 2 off and adds 5. If either terrain is a room floor, the per-tile
// values are left alone and just the two mana vault floors move the gain, by 1. The tile's owner
// has to be the right one at the call, since it is the one whose gain changes.
void MapElement::SetTerrainType(const TerrainDefinition& terrain)
{
    if (TerrainType == terrain.Id)
        return;
    const TerrainDefinition& present = GetTerrain();
    const bool roomFloors = ((terrain.Flags | present.Flags) & kTerrainRoomFloor) != 0;
    if (CPlayer* owner = GetOwner()) {
        if (!roomFloors) {
            // While a level loads, no difference is booked for plain terrains.
            if (!IsLoadingLevel(MapWorld())) {
                if (TerrainType != 0)
                    owner->ManaGainPerSecond -= present.ManaGainPerTile;
                owner->ManaGainPerSecond += terrain.ManaGainPerTile;
            }
        } else if (terrain.Id == kTerrainManaVault17 || terrain.Id == kTerrainManaVault26) {
            owner->ManaGainPerSecond += 1;
        } else if (TerrainType == kTerrainManaVault17 || TerrainType == kTerrainManaVault26) {
            owner->ManaGainPerSecond -= 1;
        }
    }
    TerrainType = terrain.Id;
    NoteWorkChange(this, true);
}

// Adds the amount to the tile's health and carries out what follows at either end: at 0 the tile
// turns into its TerrainAtZeroHealth or its room tile is sold, at full health it turns into its
// TerrainAtFullHealth. A null amount counts as 0 but still runs the end tests. An indestructible
// tile answers its present health and is left as it is.
int32_t MapElement::ChangeHealth(const int32_t* amount, uint16_t actingPlayer)
{
    const TerrainDefinition& terrain = GetTerrain();
    if (terrain.Flags & kTerrainIndestructible)
        return Health;
    const int32_t old = Health;
    const int32_t change = amount ? *amount : 0;
    // The sum is made in 64 bits, so that a huge amount cannot overflow before it is limited to
    // 0..32000.
    const int32_t health = int32_t(std::clamp<int64_t>(int64_t(old) + change, 0, kMaxHealth));
    Health = uint16_t(health);
    NoteWorkChange(this, false);
    const int32_t column = GetColumn();
    const int32_t row = GetRow();
    CWorld* world = MapWorld();

    // A change across a damage stage re-sends the tile's look. Full health
    // below the stage count has no stage boundary.
    if ((terrain.Flags & kTerrainDamageStages) && terrain.DamageStages > 1) {
        // Taking 1 off before dividing puts an exact multiple into the lower stage. With a full
        // health of 1000 and 4 stages the step is 250: going from 251 to 250 moves from stage 1 to
        // stage 0 and sends the notice, going from 250 to 249 does not.
        const int32_t step = terrain.FullHealth / terrain.DamageStages;
        if (step > 0 && std::max(old - 1, 0) / step != std::max(health - 1, 0) / step)
            SendTileChanged(column, row, 0);
    }

    // A terrain that names itself as its zero-health terrain simply stays, with health 0, no
    // messages and no effect.
    if (health == 0 && terrain.TerrainAtZeroHealth != TerrainType) {
        const uint16_t ownerTag = GetOwnerTag();
        CPlayer* owner = LivePlayer(ownerTag);
        // The loss is reported just for a solid, ownable tile of a live player that somebody else
        // brought down. The owner's message and triggers come before the terrain change, which
        // hands the tile to the acting player.
        if (IsSolidTerrain(terrain) && (terrain.Flags & kTerrainOwnable) && ownerTag != actingPlayer && owner) {
            if (world)
                world->MessageQueue.AddMessage(kMessageWallDestroyed, ownerTag, column, row, 1);
            owner->FireEventTriggers(kEventWallLost, 0, 0);
            if (CPlayer* acting = LivePlayer(actingPlayer))
                acting->FireEventTriggers(kEventWallDestroyed, 0, 0);
        }
        // A room tile is given up through its owner's sale rather than by a direct terrain change,
        // so that the room takes part in losing it.
        if (GetRoomTag() != 0) {
            if (owner)
                owner->SellRoomTile(column, row, 0);
        } else if (OpenMap) {
            OpenMap->ChangeTerrain(column, row, terrain.TerrainAtZeroHealth, actingPlayer, 1, 1);
        }
        if (world)
            world->Rooms.FindAdjacentRoom(column, row);
        // The reference still names the terrain the tile had on entry, so the sound and the effect
        // are those of what was destroyed, not of what replaced it.
        PlayTileSound(terrain.SoundBank, kSampleTileDestroyed, column, row);
        if (terrain.EffectAtZeroHealth != 0)
            CreateTileEffect(terrain.EffectAtZeroHealth, actingPlayer, column, row, kEffectHeight);
    }

    if (health >= terrain.FullHealth) {
        // A terrain that stays itself at full health has the surplus cut off: with a full health
        // of 1000, a tile at 990 given 50 is stored and answered as 1000.
        if (terrain.TerrainAtFullHealth == TerrainType) {
            Health = terrain.FullHealth;
            NoteWorkChange(this, false);
            return terrain.FullHealth;
        }
        PlayTileSound(terrain.SoundBank, kSampleTileCompleted, column, row);
        if (OpenMap)
            OpenMap->ChangeTerrain(column, row, terrain.TerrainAtFullHealth, actingPlayer, 1, 1);
        if (world)
            world->Rooms.FindAdjacentRoom(column, row);
        if (terrain.EffectAtFullHealth != 0) {
            // This one wall shows its effect on the four side tiles at height 0 instead of above
            // itself.
            if (terrain.TerrainAtFullHealth == kTerrainWallOfTremors) {
                for (const auto& side : kSideOffsets)
                    CreateTileEffect(terrain.EffectAtFullHealth, actingPlayer, column + side[0], row + side[1], 0);
            } else {
                CreateTileEffect(terrain.EffectAtFullHealth, actingPlayer, column, row, kEffectHeight);
            }
        }
    }
    // Answers the limited sum from above, not the health the tile holds after a terrain change.
    return health;
}

// ---------------------------------------------------------------------------
// Reveal and seen flags.

void MapElement::MarkChanged()
{
    if (IsRevealed())
        return;
    if (CRoom* room = GetRoom()) {
        const uint8_t kind = room->TypeData ? room->TypeData->TileKind : 0;
        if (kind == 3 || kind == 4 || kind == 8) {
            room->MarkAllTilesChanged();
            return;
        }
    }
    SetRevealed();
}

void MapElement::SetRevealed()
{
    if (IsRevealed())
        return;
    // The flag is written before the notice and the colour code, because both describe the tile's
    // new state. The early return above keeps a repeated call from sending notices.
    OwnerWord |= kOwnerRevealed;
    const int32_t column = GetColumn();
    const int32_t row = GetRow();
    SendTileChanged(column, row, 1);
    UpdateColourCode(column, row);
}

// The counterpart of MarkChanged, except that a room of tile kind 8 is hidden tile by tile
// although it is revealed as a whole.
void MapElement::Hide()
{
    if (!IsRevealed())
        return;
    if (CRoom* room = GetRoom()) {
        const uint8_t kind = room->TypeData ? room->TypeData->TileKind : 0;
        if (kind == 3 || kind == 4) {
            room->ClearAllTilesChanged();
            return;
        }
    }
    ClearRevealed();
}

void MapElement::ClearRevealed()
{
    if (!IsRevealed())
        return;
    OwnerWord &= uint16_t(~kOwnerRevealed);
    const int32_t column = GetColumn();
    const int32_t row = GetRow();
    SendTileChanged(column, row, 1);
    UpdateColourCode(column, row);
}

// Seen is kept in the flag byte, apart from the revealed flag in the owner word, so a tile can be
// seen without being revealed. GetDrawnTerrain treats that combination specially.
void MapElement::SetSeen()
{
    if (IsSeen())
        return;
    FlagByte |= kTileSeen;
    const int32_t column = GetColumn();
    const int32_t row = GetRow();
    SendTileChanged(column, row, 1);
    UpdateColourCode(column, row);
}

// Turns walls round this tile back to neutral ground when no side neighbour of theirs is open
// floor of the same owner any more. The four sides go first, so the diagonal test already sees the
// walls that were released there.
void MapElement::ReleaseOrphanedWalls()
{
    if (!OpenMap)
        return;
    const int32_t column = GetColumn();
    const int32_t row = GetRow();
    // Side neighbours: left, up, right, down.
    static constexpr int32_t kSides[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    for (const auto& side : kSides) {
        const int32_t x = column + side[0];
        const int32_t y = row + side[1];
        MapElement* neighbour = ElementAt(x, y);
        if (!neighbour)
            continue;
        // Refreshed for each side neighbour on the map, whether or not it is a wall.
        OpenMap->UpdateSettledFlags(x, y);
        const uint16_t owner = neighbour->GetOwnerTag();
        const TerrainDefinition& terrain = neighbour->GetTerrain();
        if (IsSolidTerrain(terrain) && owner != 0 && owner != NeutralPlayerId && !neighbour->IsBesideOwnedFloor(owner))
            OpenMap->ChangeTerrain(x, y, terrain.TerrainAtZeroHealth, NeutralPlayerId, 1, 1);
    }
    // Diagonal neighbours, unless two walls of their own hold them.
    static constexpr int32_t kDiagonals[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& diagonal : kDiagonals) {
        const int32_t x = column + diagonal[0];
        const int32_t y = row + diagonal[1];
        MapElement* neighbour = ElementAt(x, y);
        if (!IsFullPlayerWall(neighbour) || neighbour->IsBesideOwnedFloor(neighbour->GetOwnerTag()))
            continue;
        const MapElement* up = ElementAt(x, y - 1);
        const MapElement* down = ElementAt(x, y + 1);
        const MapElement* left = ElementAt(x - 1, y);
        const MapElement* right = ElementAt(x + 1, y);
        const MapElement* pairs[4][2] = {{up, left}, {up, right}, {left, up}, {left, down}};
        bool held = false;
        for (const auto& pair : pairs)
            held = held || (IsFullPlayerWall(pair[0]) && IsFullPlayerWall(pair[1]));
        if (!held)
            OpenMap->ChangeTerrain(x, y, neighbour->GetTerrain().TerrainAtZeroHealth, NeutralPlayerId, 1, 1);
    }
}

// ---------------------------------------------------------------------------
// Tile tests.

bool MapElement::IsRoomOfType(uint8_t roomType) const
{
    const CRoom* room = GetRoom();
    return room && room->TypeId == roomType;
}

bool MapElement::IsPlayersRoomOfType(uint8_t roomType, uint16_t player, int32_t allies) const
{
    if (!IsRoomOfType(roomType))
        return false;
    const uint16_t owner = GetOwnerTag();
    if (owner == player)
        return true;
    if (!allies)
        return false;
    CPlayer* ownerPlayer = GetOwner();
    return ownerPlayer && ownerPlayer->IsAlliedWith(player);
}

bool MapElement::IsDestructibleSolid() const
{
    const TerrainDefinition& terrain = GetTerrain();
    return IsSolidTerrain(terrain) && !(terrain.Flags & kTerrainIndestructible);
}

bool MapElement::IsFullOwnedWall() const
{
    const TerrainDefinition& terrain = GetTerrain();
    return GetOwnerTag() != NeutralPlayerId && IsSolidTerrain(terrain) && !IsSpecial(terrain) &&
           Health == terrain.FullHealth;
}

bool MapElement::IsOwnedPlainWall() const
{
    const TerrainDefinition& terrain = GetTerrain();
    return GetOwnerTag() != NeutralPlayerId && IsSolidTerrain(terrain) && !IsSpecial(terrain);
}

bool MapElement::IsNeutralSpecialWall() const
{
    const TerrainDefinition& terrain = GetTerrain();
    return GetOwnerTag() == NeutralPlayerId && IsSolidTerrain(terrain) && IsSpecial(terrain);
}

// The first of two stages: a neutral, plain, destructible wall that is not yet at full health and
// touches open floor of the player. Once the wall belongs to the player, CanContinueReinforcing
// takes over with the same conditions but for the owner.
bool MapElement::CanStartReinforcing(uint16_t player) const
{
    const TerrainDefinition& terrain = GetTerrain();
    return IsSolidTerrain(terrain) && !(terrain.Flags & kTerrainIndestructible) && GetOwnerTag() == NeutralPlayerId &&
           !IsSpecial(terrain) && Health < terrain.FullHealth && IsBesideOwnedFloor(player);
}

bool MapElement::CanContinueReinforcing(uint16_t player) const
{
    const TerrainDefinition& terrain = GetTerrain();
    return GetOwnerTag() == player && IsSolidTerrain(terrain) && !(terrain.Flags & kTerrainIndestructible) &&
           !IsSpecial(terrain) && Health < terrain.FullHealth && IsBesideOwnedFloor(player);
}

// The limit depends on the owner. The player's own ownable wall counts below half health, so 499
// of 1000 counts and 500 does not. A neutral ownable wall must also touch the player's floor, and
// a neutral wall that cannot be owned counts as soon as its health differs from full. Walls of
// other players do not count.
bool MapElement::IsWeakenedWall(uint16_t player) const
{
    const TerrainDefinition& terrain = GetTerrain();
    const bool plain = IsSolidTerrain(terrain) && !(terrain.Flags & kTerrainIndestructible) && !IsSpecial(terrain);
    const bool ownable = (terrain.Flags & kTerrainOwnable) != 0;
    const int32_t half = terrain.FullHealth / 2;
    const uint16_t owner = GetOwnerTag();
    if (owner == player)
        return plain && ownable && Health < half;
    if (owner == NeutralPlayerId) {
        return plain && ((ownable && Health < half && IsBesideOwnedFloor(player)) ||
                         (!ownable && Health != terrain.FullHealth));
    }
    return false;
}

bool MapElement::IsDamagedNeutralWall() const
{
    const TerrainDefinition& terrain = GetTerrain();
    return IsSolidTerrain(terrain) && !(terrain.Flags & kTerrainIndestructible) && GetOwnerTag() == NeutralPlayerId &&
           !IsSpecial(terrain) && Health != terrain.FullHealth;
}

bool MapElement::IsOwnedAndDamaged(uint16_t player) const
{
    return GetOwnerTag() == player && Health < GetTerrain().FullHealth;
}

// Looks at the four sides, not the diagonals, for a tile of the player that is ownable and not
// solid. Neighbours off the map are passed over, so this works at the map's edge.
bool MapElement::IsBesideOwnedFloor(uint16_t player) const
{
    const int32_t column = GetColumn();
    const int32_t row = GetRow();
    // Up, down, left, right.
    static constexpr int32_t kSides[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    for (const auto& side : kSides) {
        const MapElement* neighbour = ElementAt(column + side[0], row + side[1]);
        if (!neighbour || neighbour->GetOwnerTag() != player)
            continue;
        const TerrainDefinition& terrain = neighbour->GetTerrain();
        if ((terrain.Flags & kTerrainOwnable) && !IsSolidTerrain(terrain))
            return true;
    }
    return false;
}

bool MapElement::IsNeutralFloorSpecial() const
{
    const TerrainDefinition& terrain = GetTerrain();
    return GetOwnerTag() == NeutralPlayerId && (terrain.ExtraFlags & kTerrainExtraClaimableNeutralFloor) &&
           !IsSolidTerrain(terrain);
}

bool MapElement::IsEnemyFloorSpecial(uint16_t player) const
{
    const TerrainDefinition& terrain = GetTerrain();
    return GetOwnerTag() != player && (terrain.Flags & kTerrainOwnable) && (terrain.Flags & kTerrainClaimable) &&
           !IsSolidTerrain(terrain) && !(terrain.Flags & kTerrainRoomFloor);
}

// Concerns room floors that are not the player's. Claimable floor of an ordinary room answers true
// at once; a dungeon heart, and floor that cannot be claimed, answer with the room's destroyed
// state.
bool MapElement::IsAttackableByPlayer(uint16_t player) const
{
    const TerrainDefinition& terrain = GetTerrain();
    if (GetOwnerTag() == player || !(terrain.Flags & kTerrainRoomFloor))
        return false;
    const CRoom* room = GetRoom();
    // A room's claim bit is its destroyed bit: a heart, or a room whose floor
    // no other player may claim, can be taken only once it is destroyed.
    const bool roomClaimable = room && room->IsDestroyed();
    if ((terrain.Flags & kTerrainOwnable) && (terrain.Flags & kTerrainClaimable) && !IsSolidTerrain(terrain))
        return room && room->TypeId == kRoomTypeDungeonHeart ? roomClaimable : true;
    return roomClaimable;
}

// Blocked by solid terrain, by the room itself (inner tiles of type 11, all tiles of type 20) or
// by an object whose type lacks the flag that it does not obstruct. Creatures do not count.
bool MapElement::IsObstructed() const
{
    if (IsSolidTerrain(GetTerrain()))
        return true;
    if (const CRoom* room = GetRoom()) {
        if ((room->TypeId == 11 && IsInterior()) || room->TypeId == 20)
            return true;
    }
    return FindThing(*this, [](CThing* thing) {
               return thing->Type == kThingObject && !(ObjectTypeFlags(thing) & kObjectDoesNotObstruct);
           }) != nullptr;
}

bool MapElement::IsSpecialUnoccupied(int32_t column, int32_t row) const
{
    return (GetTerrain().Flags & kTerrainLitFromNeighbours) && OpenMap &&
           !OpenMap->FindDoorOnTile(column, row, nullptr);
}

// Tells whether an inner tile of a room is one of those that take the room's object. Room types
// differ: some have no such tiles, some use a chessboard pattern, type 14 asks for a tile still
// free, and the rest take all inner tiles.
bool MapElement::IsRoomPlacementTile() const
{
    const CRoom* room = GetRoom();
    if (!room || !IsInterior())
        return false;
    switch (room->TypeId) {
    case 3:
    case 5:
    case 8:
    case 17:
    case 22:
        return false;
    case 9:
    case 10:
    case 15:
        // A chessboard shifted by the room's phase: with phase 1, tile (4, 7) sums to 12 and
        // qualifies, while (5, 7) sums to 13 and does not.
        return ((GetColumn() + GetRow() + room->PlacementPhase) & 1) == 0;
    case 14: {
        CWorld* world = MapWorld();
        // The walk follows tags from object to object. The guard ends it after as many steps as
        // there are tags, should the chain ever run in a circle, and a dead tag ends it too.
        int32_t guard = kTagTableSize;
        for (uint16_t tag = room->ObjectList; tag != 0 && guard-- > 0;) {
            const CObject* object = IsTagAlive(tag) ? TagCast<const CObject>(ThingTagTable[tag]) : nullptr;
            if (!object)
                break;
            if (object->TypeId == kObjectTypeOfRoom14 && world && world->GetMapElementAtPoint(object->Position) == this)
                return false;
            tag = object->NextRoomObject;
        }
        return true;
    }
    default:
        return true;
    }
}

// 0 for a tile outside room types 13 and 16, 1 for a tile in them, 2 when it is also a placement
// tile.
int32_t MapElement::GetRoomTileClass() const
{
    const CRoom* room = GetRoom();
    if (room && (room->TypeId == 16 || room->TypeId == 13))
        return 1 + (IsRoomPlacementTile() ? 1 : 0);
    return 0;
}

// Part 1 asks for the inside of a room and part 2 for its edge. On a tile without a room, or for
// another part number, the question becomes whether the terrain is solid.
bool MapElement::TestRoomPart(int32_t partKind) const
{
    if (GetRoom()) {
        if (partKind == 2)
            return !IsInterior();
        if (partKind == 1)
            return IsInterior();
    }
    return IsSolidTerrain(GetTerrain());
}

// ---------------------------------------------------------------------------
// Searches of the tile's things.

namespace {

// The common ending of the searches: answers 1 or 0 and, if the caller gave a place, stores the
// thing or null there. The cast is unchecked, so the search's condition must already have made
// sure of the kind.
template <class Out>
int32_t StoreFound(CThing* found, Out** out)
{
    if (out)
        *out = static_cast<Out*>(found);
    return found ? 1 : 0;
}

// Tests kind and owner alone; whether the creature is dying is left to the caller, as
// FindOtherPlayersCreature does.
bool IsLiveOtherCreature(const CThing* thing, uint16_t player)
{
    return thing->Type == kThingCreature && thing->PlayerId != player && thing->PlayerId != NeutralPlayerId;
}

} // namespace

int32_t MapElement::FindThingOfKind(int32_t kind, CThing** out) const
{
    return StoreFound(FindThing(*this, [kind](CThing* t) { return t->Type == kind; }), out);
}

int32_t MapElement::FindThingOfKindAndId(int32_t kind, uint16_t player, CThing** out) const
{
    return StoreFound(FindThing(*this, [kind, player](CThing* t) { return t->Type == kind && t->PlayerId == player; }),
                      out);
}

int32_t MapElement::FindObjectOfType(uint8_t objectType, CObject** out) const
{
    return StoreFound(FindThing(*this, [objectType](CThing* t) {
                          return t->Type == kThingObject && ObjectTypeId(t) == objectType;
                      }),
                      out);
}

int32_t MapElement::FindPlacementBlocker(CThing** out) const
{
    return StoreFound(FindThing(*this, [](CThing* t) {
                          return t->Type == kThingObject && (ObjectTypeFlags(t) & kObjectBlocksPlacement);
                      }),
                      out);
}

// Just the listed room types are searched; for the others the answer is null without a look at the
// tile's things.
CObject* MapElement::FindRoomObject() const
{
    const CRoom* room = GetRoom();
    if (!room)
        return nullptr;
    const uint8_t type = room->TypeId;
    const bool hasObjects = type == 0 || type == 1 || type == 4 || type == 12 || type == 14 || type == 15 ||
                            type == 16 || type > 23;
    if (!hasObjects)
        return nullptr;
    return static_cast<CObject*>(FindThing(*this, [](CThing* t) {
        return t->Type == kThingObject && (ObjectTypeFlags(t) & kObjectRoomObject);
    }));
}

int32_t MapElement::FindOtherPlayersCreature(uint16_t player, CThing** out) const
{
    return StoreFound(FindThing(*this, [player](CThing* t) {
                          return IsLiveOtherCreature(t, player) &&
                                 !static_cast<CCreature*>(t)->CreatureDying;
                      }),
                      out);
}

// Differs from FindOtherPlayersCreature in what it leaves out: creatures with a trap tag rather
// than dying ones.
int32_t MapElement::FindForeignCreature(uint16_t player, CThing** out) const
{
    return StoreFound(FindThing(*this, [player](CThing* t) {
                          return IsLiveOtherCreature(t, player) && static_cast<CCreature*>(t)->TrapTagId == 0;
                      }),
                      out);
}

int32_t MapElement::CountActiveThings(int32_t* count) const
{
    int32_t found = 0;
    // The condition refuses each thing on purpose, so the search runs through the whole tile and
    // the counting happens on the way.
    FindThing(*this, [&found](CThing* t) {
        if (t->Type == kThingCreature)
            ++found;
        return false;
    });
    // With a counter the tile's number is added to it and the running total is answered, so one
    // counter can be passed over several tiles. Without one the answer is this tile's number.
    if (!count)
        return found;
    *count += found;
    return *count;
}

// Walks outwards from the tile and answers the first resting object of the type, so nearer turns
// of the spiral win. The tile itself is not tested. With rings 0 no tile is visited; with rings 1
// the walk covers (1, 0) and (1, 1).
int32_t MapElement::FindObjectOfTypeNearby(uint8_t objectType, CObject** out, int32_t rings) const
{
    if (out)
        *out = nullptr;
    if (!OpenMap)
        return 0;
    rings = std::clamp(rings, 0, 12);
    // A square spiral: legs of 1, 1, 2, 2, 3, 3, ... tiles to the right,
    // down, left and up in turn; the last leg has 2 x rings - 1 tiles.
    static constexpr int32_t kDirections[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    int32_t x = GetColumn();
    int32_t y = GetRow();
    int32_t direction = 0;
    for (int32_t leg = 2; leg <= 4 * rings - 1; ++leg) {
        const int32_t steps = leg / 2;
        for (int32_t step = 0; step < steps; ++step) {
            x += kDirections[direction][0];
            y += kDirections[direction][1];
            // A tile off the map or blocked is passed over, but the walk goes on from it, so the
            // spiral keeps its shape at the map's edge.
            if (!OpenMap->IsTileOnMap(x, y) || OpenMap->IsTileBlocked(x, y))
                continue;
            CThing* found = FindThing(*OpenMap->GetMapElement(uint32_t(x), uint32_t(y)), [objectType](CThing* t) {
                return t->Type == kThingObject && ObjectTypeId(t) == objectType;
            });
            // An object above its floor (carried, thrown) gives the tile up.
            if (found && found->Position.z <= found->FloorHeight) {
                if (out)
                    *out = static_cast<CObject*>(found);
                return 1;
            }
        }
        direction = (direction + 1) & 3;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Geometry and drawing.

int32_t MapElement::GetFloorHeight(const CFixedVector& point) const
{
    const int32_t column = GetColumn();
    const int32_t row = GetRow();
    const int32_t fx = point.x - column * 4096;
    const int32_t fy = point.y - row * 4096;
    if (const CRoom* room = GetRoom()) {
        const uint8_t type = room->TypeId;
        int32_t base = kFloorHeight;
        // Mask 4 means the right neighbour's bit alone is set, and mask 64 below the left
        // neighbour's alone. That picks one particular tile of the room by its position.
        if (type == 3)
            base = NeighbourMask == 4 ? 0 : kFloorHeight;
        else if (type == 5)
            base = NeighbourMask == 64 ? 0 : kFloorHeight;
        else if (type == 8 || type == 17 || type == 22)
            base = 4505;
        if (base != kFloorHeight)
            return base;
        if (IsRoomPlacementTile()) {
            switch (type) {
            case 4:
                return 3584;
            case 13:
                return 0;
            case 14:
            case 26:
                return 3840;
            case 16:
                return 1024;
            default:
                return kFloorHeight;
            }
        }
        int32_t low = 0;
        int32_t high = 0;
        uint8_t open = 0;
        if (type == 4 || type == 14 || type == 26) {
            low = 3584;
            high = kFloorHeight;
            // For these types the high value applies towards neighbours whose bit is clear, so the
            // mask is inverted.
            open = uint8_t(~NeighbourMask);
        } else if (type == 16) {
            low = kFloorHeight;
            high = 4608;
            // Type 16 builds its own mask: the neighbours that are inner tiles with the same
            // terrain and owner. Towards them the height is 4608, elsewhere 4096.
            for (int32_t k = 0; k < 8; ++k) {
                const MapElement* other =
                    ElementAt(column + kNeighbourOffsets[k][0], row + kNeighbourOffsets[k][1]);
                if (other && other->IsInterior() && other->TerrainType == TerrainType &&
                    other->GetOwnerTag() == GetOwnerTag())
                    open |= uint8_t(1u << k);
            }
        } else {
            return kFloorHeight;
        }
        // The tile is split into a border 1024 wide and a middle. For type 4 with just the upper
        // neighbour open (bit 0), a point at (2000, 500) tests bit 0 and gets 4096; at (2000,
        // 2000) no bit is tested and it gets 3584.
        const bool top = fy < 1024;
        const bool bottom = 4096 - fy < 1024;
        uint8_t tested = 0;
        if (fx < 1024)
            tested = top ? 0xC1 : bottom ? 0x70 : 0x40;          // bits 0, 6, 7 / 4, 5, 6 / 6
        else if (4096 - fx < 1024)
            tested = top ? 0x07 : bottom ? 0x1C : 0x04;          // bits 0, 1, 2 / 2, 3, 4 / 2
        else
            tested = top ? 0x01 : bottom ? 0x10 : 0x00;          // bit 0 / bit 4 / none
        return (open & tested) ? high : low;
    }
    const TerrainDefinition& terrain = GetTerrain();
    if (!IsLiquid(terrain))
        return kFloorHeight;
    if (NeighbourMask == kInteriorMask)
        return kLiquidBed;
    const int32_t dx = point.x - (column * 4096 + 2048);
    const int32_t dy = point.y - (row * 4096 + 2048);
    // A full turn is 2048 units, so the shift leaves one of eight sectors of 256. The even number
    // below it names a side neighbour, and the next two bits are the diagonal and the following
    // side.
    const int32_t octant = (IntArcTan2(dx, dy) >> 8) & 7;
    const int32_t first = octant & ~1;
    auto bit = [this](int32_t k) { return (NeighbourMask >> (k & 7)) & 1; };
    // When both sides and the diagonal of this quarter have their bits set, there is no bank in it
    // and the whole quarter lies at the bed's height.
    if (bit(first) && bit(first + 1) && bit(first + 2))
        return kLiquidBed;
    // Picks the side neighbour nearer to the point's direction. If its bit is set, the smaller
    // offset is used, so the floor stays at the bed along the line to that neighbour; if not, the
    // larger offset makes it rise towards that side.
    const int32_t tested = (octant & 1) ? first + 2 : first;
    const int32_t ax = std::abs(dx);
    const int32_t ay = std::abs(dy);
    const int32_t distance = bit(tested) ? std::min(ax, ay) : std::max(ax, ay);
    // Rises evenly from the centre to the edge: distance 0 gives 2662, 1024 gives 2662 + 717 =
    // 3379 and 2048 gives 4096.
    return kLiquidBed + distance * (kFloorHeight - kLiquidBed) / 2048;
}

// Finds a side on which this room tile takes a wall item. The wall must run straight past the
// tile: the side neighbour and both diagonals next to it are walls, and the two tiles along the
// wall belong to the same room. The side is answered as 0 up, 1 right, 2 down, 3 left, the first
// that fits. The call may set the room's phase, so the first tile asked decides the pattern for
// later ones.
int32_t MapElement::GetRoomWallSides(int32_t* side) const
{
    CRoom* room = GetRoom();
    if (!room)
        return 0;
    const int32_t column = GetColumn();
    const int32_t row = GetRow();
    auto isWall = [&](int32_t direction) {
        const int32_t x = column + kNeighbourOffsets[direction & 7][0];
        const int32_t y = row + kNeighbourOffsets[direction & 7][1];
        const MapElement* other = ElementAt(x, y);
        return other && (OpenMap->GetTileShape(uint32_t(x), uint32_t(y)) & kShapeBlockedBit) &&
               (other->GetTerrain().Flags & kTerrainTakesWallItems);
    };
    auto isSameRoom = [&](int32_t direction) {
        const MapElement* other =
            ElementAt(column + kNeighbourOffsets[direction & 7][0], row + kNeighbourOffsets[direction & 7][1]);
        return other && other->GetRoomTag() == GetRoomTag();
    };
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t direction = 2 * i;
        // Adding 7 and taking the lowest three bits steps one neighbour back: for direction 0 the
        // diagonals are bits 7 and 1.
        if (!isWall(direction) || !isWall(direction + 7) || !isWall(direction + 1))
            continue;
        if (!isSameRoom(direction + 6) || !isSameRoom(direction + 2))
            continue;
        bool qualifies;
        if (i == 0 || i == 2) {
            // An unset phase (-1) is chosen so that this tile qualifies, and then every second
            // column does. If the first is column 5, the phase becomes 1: 5 and 7 qualify, 6 does
            // not.
            if (room->WallItemPhase[kWallPhaseColumn] == -1)
                room->WallItemPhase[kWallPhaseColumn] = column & 1;
            qualifies = ((room->WallItemPhase[kWallPhaseColumn] + column) & 1) == 0;
        } else {
            // Rows use the opposite parity: a first row of 4 sets the phase to 1, and 4 + 1 is
            // odd, so row 4 qualifies and row 5 does not.
            if (room->WallItemPhase[kWallPhaseRow] == -1)
                room->WallItemPhase[kWallPhaseRow] = 1 - (row & 1);
            qualifies = ((row + room->WallItemPhase[kWallPhaseRow]) & 1) == 1;
        }
        if (qualifies) {
            if (side)
                *side = i;
            return 1;
        }
    }
    return 0;
}

// Without alternating wall items the even values pass. Otherwise the value must have the parity of
// the phase: phase 1 accepts 5 and refuses 4. A phase not yet set refuses all values. The given
// room decides whether a phase exists, but the tile's own room, if it has one, supplies it.
bool MapElement::IsWallItemRowPhase(int32_t value, const CRoom* room) const
{
    if (!room || !room->TypeData || room->TypeData->AlternateWallItems == 0)
        return (value & 1) == 0;
    if (room->WallItemPhase[kWallPhaseRow] == -1)
        return false;
    const CRoom* own = GetRoom();
    const int32_t phase = own ? own->WallItemPhase[kWallPhaseRow] : room->WallItemPhase[kWallPhaseRow];
    return ((value ^ phase) & 1) == 0;
}

// The reverse parity of the row test: without alternation the odd values pass, and phase 1 accepts
// 4 and refuses 5.
bool MapElement::IsWallItemColumnPhase(int32_t value, const CRoom* room) const
{
    if (!room || !room->TypeData || room->TypeData->AlternateWallItems == 0)
        return (value & 1) == 1;
    if (room->WallItemPhase[kWallPhaseColumn] == -1)
        return false;
    return ((value ^ room->WallItemPhase[kWallPhaseColumn]) & 1) == 1;
}

// Answers 1 when the tile is drawn with its own top and stores the terrain to draw. For an edge
// tile of a room it answers 0 and leaves the output untouched, so the caller must set it
// beforehand.
int32_t MapElement::GetDrawnTerrain(int32_t column, int32_t row, const TerrainDefinition** out) const
{
    const TerrainDefinition& terrain = GetTerrain();
    if (GetRoomTag() != 0) {
        if (!IsInterior())
            return 0;
        if (out)
            *out = &terrain;
        return (terrain.Flags & kTerrainOwnTop) ? 1 : 0;
    }
    if (IsSeen() && !IsRevealed()) {
        const TerrainDefinition& shown =
            (terrain.Flags & kTerrainVisibleWhenSeen) ? terrain : GetTerrainRecord(kTerrainSeenUnrevealed);
        if (out)
            *out = &shown;
        return (shown.Flags & kTerrainOwnTop) ? 1 : 0;
    }
    if (out)
        *out = &terrain;
    return (terrain.Flags & kTerrainOwnTop) && !(OpenMap && OpenMap->FindDoorOnTile(column, row, nullptr)) ? 1 : 0;
}

char16_t* MapElement::GetInfoText(char16_t* buffer) const
{
    return GetInfoText(buffer, GetTextTable());
}

// Picks a text number by terrain type and, for some types, by whether the local player owns the
// tile, then formats it with at most one value. The buffer must hold kTileInfoTextLength
// characters. It is left as an empty string when the type has no text or there is no table.
char16_t* MapElement::GetInfoText(char16_t* buffer, const QvStringTable* table) const
{
    if (!buffer)
        return buffer;
    buffer[0] = 0;
    const TerrainDefinition& terrain = GetTerrain();
    // Tag 0 is ruled out first, so that an unowned tile does not count as local when no local
    // player is set.
    const bool local = GetOwnerTag() != 0 && GetOwnerTag() == LocalPlayerOf(MapWorld());
    // Numbers go into the texts as wide "%d".
    char16_t number[16] = {};
    auto setNumber = [&number](int32_t value) {
        char narrow[16];
        std::snprintf(narrow, sizeof narrow, "%d", value);
        // Digits and the minus sign have the same codes in both widths, so copying them one by one
        // is enough; the loop leaves room for the closing zero.
        size_t i = 0;
        for (; narrow[i] && i + 1 < std::size(number); ++i)
            number[i] = char16_t(narrow[i]);
        number[i] = 0;
    };
    const int32_t full = terrain.FullHealth;
    // With a full health of 1000 and a health of 450 this is 450 / 10 = 45. Below 100 the inner
    // division would give 0, so 1 is answered instead of dividing by it.
    auto percentage = [&]() { return full < 100 ? 1 : Health / (full / 100); };
    uint32_t row = 0;
    uint32_t tag = 0;
    switch (TerrainType) {
    case 1:
    case 30:
        row = 2477;
        break;
    case 2:
        row = 2475;
        break;
    case 3:
        row = 2797;
        break;
    case 4:
        row = 2489;
        break;
    case 5:
        row = 2491;
        break;
    case 6:
        row = 2493;
        tag = 66;
        // The special value shrinks with the health: half health of a tile worth 3000 shows 1500.
        // The product is made in 64 bits, and a full health of 0 shows 0.
        setNumber(full == 0 ? 0 : int32_t(int64_t(Health) * terrain.SpecialValue / full));
        break;
    case 7:
        row = 2495;
        break;
    case 8:
        if (local) {
            row = 2798;
            tag = 65;
            setNumber(terrain.ManaGainPerTile);
        } else {
            row = HasDoorFlag() ? 2481 : 2487;
        }
        break;
    case 9:
        if (local) {
            row = 2479;
            tag = 36;
            setNumber(percentage());
        } else {
            row = 2481;
        }
        break;
    case 26:
        if (local) {
            row = 2465;
            tag = 65;
            setNumber(terrain.ManaGainPerTile);
        } else {
            row = 2471;
        }
        break;
    case 27:
    case 38:
        row = 2473;
        break;
    case 31:
        row = GetOwnerTag() == NeutralPlayerId ? 2497 : 0;
        break;
    case 32:
        if (local) {
            row = 2799;
            tag = 65;
            setNumber(terrain.ManaGainPerTile);
        } else {
            row = 2501;
        }
        break;
    case 35:
        row = 2470;
        break;
    case 36:
        if (local) {
            row = 2465;
            tag = 36;
            setNumber(percentage());
        } else {
            row = 2471;
        }
        break;
    default:
        if (TerrainType == 0 || (TerrainType >= 10 && TerrainType <= 25) || TerrainType >= 39)
            row = 0;
        else
            row = 2468;
        break;
    }
    if (row == 0 || !table)
        return buffer;
    // The tag goes with the number in a text that has a place for a value; the other texts are
    // formatted without one.
    if (tag != 0) {
        const QvUniStringVTag value(tag, number);
        QvStringTable::FormatWide(table, buffer, kTileInfoTextLength, row, &value);
    } else {
        QvStringTable::FormatWide(table, buffer, kTileInfoTextLength, row);
    }
    return buffer;
}
