// The computer player's record: defaults, the level's settings block, the
// nine presets, the directions chosen at the start, the saved block, the
// checksum and the dump.
#include "game/players/ComputerPlayer.h"
#include "game/players/ComputerPlayerCounters.h"

#include <algorithm>
#include <new>
#include <utility>

#include "game/players/Player.h"
#include "game/rooms/RoomDefinition.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/Log.h"

namespace {

// The level variable of the level up to which creatures gain experience in
// a combat pit: the computer player trains no higher.
constexpr int32_t kVarPitLevelCap = 192;
// The room type that every player builds the room list round.
constexpr uint8_t kRoomTypePortal = 3;
// Room definitions' flag byte: players build rooms of the type.
constexpr uint8_t kRoomFlagPlayerBuilt = 0x80;
// Every settings or preset application sets all behaviour switches.
constexpr uint16_t kAllFlags = 0xFFFF;

// Little-endian values of the settings block.
uint16_t U16At(const uint8_t* block, size_t offset)
{
    // Built byte by byte, so the offset needs no alignment and the host's byte order does not
    // matter: bytes 0x34, 0x12 give 0x1234. The caller must know that offset + 1 is inside the
    // block.
    return uint16_t(block[offset] | (block[offset + 1] << 8));
}

uint32_t U32At(const uint8_t* block, size_t offset)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(block[offset]) | (uint32_t(block[offset + 1]) << 8) | (uint32_t(block[offset + 2]) << 16) |
           (uint32_t(block[offset + 3]) << 24);
}

// One built-in tuning. Every field is set by every preset.
struct Preset {
    // MakePreset fills this structure by position, so the order of the fields is binding. Two
    // neighbouring fields of the same type swapped here, without the same swap there, would still
    // compile and exchange their values in all nine presets.
    uint8_t MinimumRandomTime, CreateEmptyAreas, BiggerLair, DefaultRoomSize, TilesLeftBetweenRooms, SellTakenOver,
        PlaceNextToIdeal, BuildLostRoom, CorridorStyle, BuildNewRoom, NeutralFromHeart, NeutralFromClaimed,
        Flexibility, AggressiveTraps, TrapVsDoor, DoorPreference, BoulderCorridors, BoulderBreach, TrapAndDoorUsage,
        IAMinimumCreatures, SkillLevel;
    uint16_t IAThreatSuperiority;
    uint8_t IAAllRoomsPlaced, IAAllSpellsResearched, IAOnlyAttackAttackers, IAFirstStart, IAFirstEnd,
        BreachAtXPoints, IAUseCreatures, NeverAttack;
    uint16_t BAThreatSuperiority;
    uint8_t SpellSide;
    uint16_t BACallToArmsValue;
    uint8_t ImprisonPercentage, BARemoveIfCantReinforce, BARetreatHealth;
    uint16_t RemoveCallToArmsAfter;
    uint8_t RemoveEnemy, RemoveRange, RemoveOwn, WaitBeforeAttackingAgain, UnhappyHappy, AngryHappy, AngryDispose,
        AngryMethod, UnwantedDispose, MaximumImps, UseSightOfEvil, UseUmbrexSpells, LightningInWater,
        SpellPreference, CallToArmsUsage, MoveForResearch;
    uint16_t TendancyMoney;
    uint8_t SpecialRange, SpecialSearchChance, SpecialFindChance, TilesPerImpRatio, ImprisonedAction;
    int32_t StartMana;
    uint8_t TendancySpeed, Openness;
    uint16_t ManaValue, GoldValue;
};

// Columns: presets 0 to 8.
constexpr Preset MakePreset(int i)
{
    // Each array holds one value per preset and i picks the column: roomSize[2] is 9, so preset 2
    // builds from a default room size of 9. Because kPresets is evaluated at compile time, an
    // array too short for an index in use is a compile error and not a stray read.
    constexpr uint8_t minimumRandomTime[] = {0, 15, 30, 0, 15, 30, 0, 15, 30};
    constexpr uint8_t biggerLair[] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    constexpr uint8_t roomSize[] = {25, 16, 9, 25, 16, 12, 25, 16, 12};
    constexpr uint8_t tilesLeft[] = {2, 1, 0, 1, 1, 1, 1, 1, 1};
    constexpr uint8_t nextToIdeal[] = {0, 0, 1, 0, 0, 1, 0, 1, 1};
    constexpr uint8_t corridorStyle[] = {1, 0, 0, 1, 0, 2, 2, 2, 0};
    constexpr uint8_t buildNewRoom[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    constexpr uint8_t fromHeart[] = {25, 20, 40, 25, 20, 15, 15, 14, 13};
    constexpr uint8_t fromClaimed[] = {4, 3, 5, 3, 3, 3, 2, 2, 1};
    constexpr uint8_t doorPreference[] = {0, 0, 1, 0, 0, 1, 0, 2, 1};
    constexpr uint8_t boulderCorridors[] = {1, 1, 0, 1, 1, 0, 1, 1, 0};
    constexpr uint8_t boulderBreach[] = {1, 1, 0, 1, 0, 0, 1, 1, 0};
    constexpr uint8_t trapUsage[] = {99, 70, 30, 99, 50, 25, 99, 50, 25};
    constexpr uint8_t minimumCreatures[] = {15, 10, 5, 15, 15, 15, 4, 4, 4};
    constexpr uint8_t skill[] = {8, 5, 0, 8, 5, 2, 0, 0, 0};
    constexpr uint16_t iaThreat[] = {20, 125, 0, 100, 100, 100, 200, 200, 200};
    constexpr uint8_t onlyAttackers[] = {0, 0, 0, 0, 0, 1, 1, 1, 1};
    constexpr uint8_t firstStart[] = {3, 3, 2, 0, 1, 2, 0, 3, 2};
    constexpr uint8_t firstEnd[] = {2, 0, 3, 2, 1, 3, 2, 1, 3};
    constexpr uint8_t breach[] = {2, 1, 1, 2, 1, 1, 1, 1, 1};
    constexpr uint8_t useCreatures[] = {50, 75, 100, 50, 40, 30, 40, 20, 10};
    constexpr uint8_t neverAttack[] = {0, 0, 0, 0, 0, 0, 0, 1, 1};
    constexpr uint16_t baThreat[] = {125, 100, 50, 125, 110, 90, 150, 150, 150};
    constexpr uint8_t spellSide[] = {2, 2, 0, 2, 2, 2, 2, 2, 2};
    constexpr uint16_t callValue[] = {2000, 1500, 1000, 2150, 2000, 2500, 2000, 2500, 3500};
    constexpr uint8_t imprison[] = {5, 5, 0, 15, 8, 25, 15, 20, 25};
    constexpr uint8_t removeIfCant[] = {1, 1, 0, 1, 1, 0, 1, 1, 1};
    constexpr uint8_t retreat[] = {10, 10, 10, 20, 20, 20, 30, 30, 30};
    constexpr uint8_t removeEnemy[] = {1, 1, 1, 2, 2, 2, 5, 5, 5};
    constexpr uint8_t removeOwn[] = {10, 5, 1, 10, 10, 10, 4, 4, 4};
    constexpr uint8_t unhappyHappy[] = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    constexpr uint8_t angryHappy[] = {1, 1, 0, 1, 1, 0, 1, 1, 0};
    constexpr uint8_t angryDispose[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    constexpr uint8_t angryMethod[] = {1, 1, 0, 1, 1, 0, 1, 1, 0};
    constexpr uint8_t unwanted[] = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    constexpr uint8_t maxImps[] = {20, 15, 10, 15, 10, 5, 12, 8, 4};
    constexpr uint8_t sightOfEvil[] = {2, 1, 2, 2, 1, 2, 2, 1, 1};
    constexpr uint8_t lightning[] = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    constexpr uint8_t callUsage[] = {1, 1, 2, 0, 0, 2, 0, 1, 2};
    constexpr uint8_t moveForResearch[] = {0, 1, 2, 0, 1, 2, 0, 1, 2};
    constexpr uint16_t money[] = {9000, 6000, 6000, 9000, 6000, 6000, 9000, 6000, 6000};
    constexpr uint8_t specialRange[] = {10, 8, 15, 8, 5, 2, 5, 4, 3};
    constexpr uint8_t findChance[] = {90, 50, 20, 90, 50, 20, 90, 50, 20};
    constexpr uint8_t tilesPerImp[] = {15, 25, 35, 15, 20, 25, 15, 15, 15};
    constexpr uint8_t imprisonedAction[] = {0, 2, 1, 0, 2, 1, 0, 3, 1};
    constexpr uint8_t openness[] = {50, 50, 50, 20, 20, 20, 15, 15, 15};
    // The plain numbers between the array values are fields that are the same in every preset, for
    // example 240 for RemoveCallToArmsAfter, 5 for RemoveRange, 90 for WaitBeforeAttackingAgain
    // and 100 for StartMana. To make one differ between presets, give it an array above and index
    // it at the same position here.
    return Preset{minimumRandomTime[i], 0, biggerLair[i], roomSize[i], tilesLeft[i], 0, nextToIdeal[i], 0,
                  corridorStyle[i], buildNewRoom[i], fromHeart[i], fromClaimed[i], 0, 2, 2, doorPreference[i],
                  boulderCorridors[i], boulderBreach[i], trapUsage[i], minimumCreatures[i], skill[i], iaThreat[i],
                  0, 0, onlyAttackers[i], firstStart[i], firstEnd[i], breach[i], useCreatures[i], neverAttack[i],
                  baThreat[i], spellSide[i], callValue[i], imprison[i], removeIfCant[i], retreat[i], 240,
                  removeEnemy[i], 5, removeOwn[i], 90, unhappyHappy[i], angryHappy[i], angryDispose[i],
                  angryMethod[i], unwanted[i], maxImps[i], sightOfEvil[i], 2, lightning[i], 2, callUsage[i],
                  moveForResearch[i], money[i], specialRange[i], 0, findChance[i], tilesPerImp[i],
                  imprisonedAction[i], 100, 1, openness[i], 100, 100};
}

// One entry per preset, in the order of the number passed to ApplyPreset. If the count grows, add
// a MakePreset call here and a column to every array above; an entry left out here would be all
// zeros without any error.
constexpr Preset kPresets[kComputerPlayerPresetCount] = {MakePreset(0), MakePreset(1), MakePreset(2),
                                                         MakePreset(3), MakePreset(4), MakePreset(5),
                                                         MakePreset(6), MakePreset(7), MakePreset(8)};

// The world's level variable 192 (0 without a level).
uint32_t PitLevelCap()
{
    // The 0 returned without a level matters to the callers: they take the smaller of this and the
    // wanted skill level, so the skill becomes 0 until a level's variables exist.
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? globals->GetU32(kVarPitLevelCap) : 0;
}

// X goes before Y, two bytes each. ReadTile must keep the same order, or saved tiles come back
// with their coordinates exchanged.
void WriteTile(ByteWriter& out, const ComputerPlayerTile& tile)
{
    out.U16(tile.X);
    out.U16(tile.Y);
}

void ReadTile(ByteReader& in, ComputerPlayerTile& tile)
{
    tile.X = in.U16();
    tile.Y = in.U16();
}

} // namespace

// Rows are found by position, so the empty ones hold places: research stays at 3, training at 4,
// manufacture at 5 and torture at 7. The need tests are member pointers and have to be called on a
// particular computer player. GetChecksum adds the room type of each row, so changing a type here
// changes every player's checksum.
const JobRoomEntry JobRooms[kJobRoomCount] = {
    {},
    {},
    {},
    {6, &ComputerPlayer::IsResearchNeeded, 0},   // research: the library
    {7, &ComputerPlayer::IsTrainingNeeded, 0},   // training: the training room
    {10, nullptr, 1},                            // manufacture: the workshop, always wanted
    {},
    {12, nullptr, 0},                            // torture: never chosen as work
    {},
    {},
};

ComputerPlayer::ComputerPlayer() = default;

// Stores the world and player without taking ownership of them, and gives both search buffers
// their full size with zeroed contents. Calling it again clears the buffers but leaves the tuning
// and task state as they were; Reset is what restores those.
int32_t ComputerPlayer::Attach(CWorld* world, CPlayer* player)
{
    World = world;
    Player = player;
    Opened = 1;
    // The gold search's work list (one entry per tile) and visited map (two
    // bits per tile), for the largest map.
    GoldWorkList.assign(size_t(kMapMaxSize) * kMapMaxSize, 0);
    // Two bits per tile put four tiles in a byte, hence the division by 4. Both buffers are sized
    // for the largest map, so they need no resizing when a level of another size is loaded.
    GoldVisited.assign(size_t(kMapMaxSize) * kMapMaxSize / 4, 0);
    return 1;
}

// Forgets the world and player but keeps the tuning, the task state and the search buffers. Code
// that uses World or Player has to expect null after this, as ApplySettings, ApplyPreset and
// GiveStartMana do.
void ComputerPlayer::Detach()
{
    World = nullptr;
    Player = nullptr;
    Opened = 0;
}

// Replaces the whole record with a fresh one and then puts back what must outlive a reset: the
// attachment, the two spare tuning bits and the search buffers. A new field that has to survive
// must be saved before the assignment and restored after it; a field not handled here falls back
// to its initial value, StartManaDue included.
void ComputerPlayer::Reset()
{
    const uint32_t opened = Opened;
    // Bit 31 of each tuning word has no setting of its own, but it is saved and loaded with the
    // word, so its value is carried across a reset as well.
    const uint32_t bitA = TuningABit31;
    const uint32_t bitB = TuningBBit31;
    CWorld* world = World;
    CPlayer* player = Player;
    // Moved out and back, not copied: the buffers hold an entry for each tile of the largest map,
    // and this way the reset neither copies nor reallocates them.
    std::vector<uint32_t> workList = std::move(GoldWorkList);
    std::vector<uint8_t> visited = std::move(GoldVisited);
    *this = ComputerPlayer();
    Opened = opened;
    TuningABit31 = bitA;
    TuningBBit31 = bitB;
    World = world;
    Player = player;
    GoldWorkList = std::move(workList);
    GoldVisited = std::move(visited);
    // The default tuning; every other field stays 0.
    TilesLeftBetweenRooms = 1;
    BuildNewRoomWhenMoreSpaceRequired = 1;
    ProbabilityOfMovingCreatureForResearch = 2;
    IACreatureSkillLevel = 1;
    IAAllRoomsPlaced = 1;
    IAAllSpellsResearched = 1;
    TendancySpeed = 1;
    DefaultRoomSize = 9;
    MaximumImps = 10;
    TilesPerImpRatio = 50;
    IAThreatSuperiority = 100;
}

// Reads the level's settings from fixed byte offsets. No length is passed, so the block must hold
// at least 158 bytes, the last one read being b[157]. Null changes nothing. Some offsets, such as
// 0, 5 to 7 and 58 to 65, are not read. Small fields are masked to the width they have in the
// packed tuning words, so an oversized value wraps instead of spilling into a neighbour when the
// words are built.
void ComputerPlayer::ApplySettings(const uint8_t* block)
{
    if (!block)
        return;
    const uint8_t* b = block;
    // The switches are stored as 32-bit values, but only the lowest bit counts: 1 and 3 switch a
    // setting on, 0 and 2 leave it off. Some of them start at offsets that are not multiples of
    // four, such as 46 and 50, which U32At's byte-wise read allows.
    auto bit = [b](size_t offset) { return U32At(b, offset) & 1u; };
    TendancySpeed = b[1];
    Openness = b[2];
    RemoveCallToArmsOwnCreatures = b[3];
    BuildLostRoomAfterMinimumTime = b[4];
    CreateEmptyRoomShapeAreasWhenIdle = bit(8);
    AutomaticallyBuildBiggerLairWhenPortalTakenOver = bit(12);
    SellRecentlyTakenOverRoom = bit(16);
    MinimumRandomTimeBeforePlacingReseachedRoom = b[20];
    DefaultRoomSize = b[21];
    // Four bits are kept, as in GetTuningBitsA: 15 stays 15 but 17 becomes 1.
    TilesLeftBetweenRooms = b[22] & 15u;
    PlaceRoomsNextToIdeal = b[23] & 1u;
    CorridorStyle = b[24] & 3u;
    BuildNewRoomWhenMoreSpaceRequired = b[25] & 3u;
    NeutralRoomRangeFromHeart = b[26];
    // The 15 room types take bytes 27 to 41, directly before Flexibility at 42. A different list
    // size would make this loop run into the bytes of other settings, or stop short of its own.
    for (int32_t i = 0; i < kComputerPlayerRoomListSize; ++i)
        RoomList[i] = b[27 + i];
    Flexibility = b[42];
    NeutralRoomRangeFromClaimedArea = b[43];
    RemoveCallToArmsAfter = U16At(b, 44);
    BoulderTrapsOnLongCorridors = bit(46);
    BoulderTrapOnBreachRoute = bit(50);
    AggressiveVsDefensiveTrapPreference = b[54] & 7u;
    TrapVsDoorPreference = b[55] & 7u;
    DoorPreference = b[56] & 3u;
    TrapAndDoorUsage = b[57];
    IAAllRoomsPlaced = bit(66);
    IAAllSpellsResearched = bit(70);
    IAOnlyAttackAttackers = bit(74);
    NeverAttack = bit(78);
    // Limited by the level's cap first and then cut to its four bits: a wanted 10 under a cap of 4
    // gives 4. The level variables must be loaded before the settings are applied, since without
    // them the cap is 0 and so is the result.
    IACreatureSkillLevel = std::min<uint32_t>(b[82], PitLevelCap()) & 15u;
    // Only one byte is stored for this 16-bit field, so a level can ask for at most 255.
    // BAThreatSuperiority below is read the same way.
    IAThreatSuperiority = b[83];
    IAFirstEnd = b[84] & 3u;
    IAFirstStart = b[85] & 3u;
    BreachAtXPoints = b[86] & 15u;
    IAUseCreatures = b[87];
    ManaValue = U16At(b, 88);
    BACallToArmsValue = U16At(b, 90);
    RemoveCallToArmsEnemyCreatures = b[92];
    RemoveCallToArmsWithinRange = b[93];
    BARemoveIfCantReinforce = bit(94);
    BAThreatSuperiority = b[98];
    AttackingVsDefensiveSpellPreference = b[99] & 7u;
    ImprisonPercentage = b[100];
    BARetreatHealth = b[101];
    GoldValue = U16At(b, 102);
    UnhappyCreaturesHappy = bit(104);
    AngryCreaturesHappy = bit(108);
    AngryCreaturesDisposeOf = bit(112);
    UnwantedCreatureDisposeOf = bit(116);
    AngryDisposalMethod = b[120] & 1u;
    MaximumImps = b[121];
    IAMinimumCreatures = b[123];
    LightningInWater = bit(124);
    UseSightOfEvil = b[128] & 3u;
    UseUmbrexSpells = b[129] & 7u;
    SpellPreference = b[130] & 7u;
    CallToArmsUsage = b[131] & 3u;
    TendancyMoney = U16At(b, 134);
    WaitBeforeAttackingAgain = b[136];
    // Read as a signed 32-bit value and held back until the end, because whether it can be paid
    // out now depends on the player's mana cap.
    const int32_t startMana = int32_t(U32At(b, 138));
    SpecialRange = b[142];
    TilesPerImpRatio = b[144];
    // Four 16-bit values at 146, 148, 150 and 152. They are widened into 32-bit fields, so the
    // area taken from a settings block is never negative.
    for (int32_t k = 0; k < 4; ++k)
        MaxBuildArea[k] = U16At(b, 146 + 2 * size_t(k));
    ProbabilityOfMovingCreatureForResearch = b[154] & 3u;
    SpecialSearchChance = b[155];
    SpecialFindChance = b[156];
    ImprisonedCreatureAction = b[157] & 3u;
    // Each breach starts with the full number of tunnels allowed. This has to come after
    // BreachAtXPoints is read above; placed earlier it would hand out the previous settings'
    // number.
    for (ComputerPlayerBreach& breach : EnemyBreaches)
        breach.TunnelsLeft = uint8_t(BreachAtXPoints);
    // Added now, with no cap yet, it would be clamped to nothing.
    StartManaDue = startMana;
    // With no player, or a cap still at 0, the amount stays in StartManaDue, and GiveStartMana has
    // to be called again once the cap is known.
    if (Player && Player->MaxMana > 0)
        GiveStartMana();
    Flags = kAllFlags;
}

// Pays the waiting start mana once. The amount is cleared before it is added, so a second call
// finds 0 and adds nothing. It is cleared even when there is no player, so call this only when a
// player is attached and has a mana cap; otherwise the amount is lost.
void ComputerPlayer::GiveStartMana()
{
    const int32_t due = StartManaDue;
    StartManaDue = 0;
    if (Player && due != 0)
        Player->AddMana(due);
}

// Sets the tuning from one of the nine built-in presets, then rebuilds the room list and build
// area from the current world. A number outside 0 to 8 returns 0 before anything is changed. World
// and Player should be attached first: without a world the room list is empty and the build area
// has no size, and without a player no mana is given.
int32_t ComputerPlayer::ApplyPreset(int32_t preset)
{
    if (preset < 0 || preset >= kComputerPlayerPresetCount)
        return 0;
    const Preset& p = kPresets[preset];
    MinimumRandomTimeBeforePlacingReseachedRoom = p.MinimumRandomTime;
    CreateEmptyRoomShapeAreasWhenIdle = p.CreateEmptyAreas;
    AutomaticallyBuildBiggerLairWhenPortalTakenOver = p.BiggerLair;
    DefaultRoomSize = p.DefaultRoomSize;
    TilesLeftBetweenRooms = p.TilesLeftBetweenRooms;
    SellRecentlyTakenOverRoom = p.SellTakenOver;
    PlaceRoomsNextToIdeal = p.PlaceNextToIdeal;
    BuildLostRoomAfterMinimumTime = p.BuildLostRoom;
    CorridorStyle = p.CorridorStyle;
    BuildNewRoomWhenMoreSpaceRequired = p.BuildNewRoom;
    NeutralRoomRangeFromHeart = p.NeutralFromHeart;
    NeutralRoomRangeFromClaimedArea = p.NeutralFromClaimed;
    Flexibility = p.Flexibility;
    AggressiveVsDefensiveTrapPreference = p.AggressiveTraps;
    TrapVsDoorPreference = p.TrapVsDoor;
    DoorPreference = p.DoorPreference;
    BoulderTrapsOnLongCorridors = p.BoulderCorridors;
    BoulderTrapOnBreachRoute = p.BoulderBreach;
    TrapAndDoorUsage = p.TrapAndDoorUsage;
    IAMinimumCreatures = p.IAMinimumCreatures;
    // Capped by the level just as in ApplySettings: preset 0 wants 8, so under a level cap of 4 it
    // gets 4, while preset 2 wants 0 and gets 0 under any cap.
    IACreatureSkillLevel = std::min<uint32_t>(p.SkillLevel, PitLevelCap()) & 15u;
    IAThreatSuperiority = p.IAThreatSuperiority;
    IAAllRoomsPlaced = p.IAAllRoomsPlaced;
    IAAllSpellsResearched = p.IAAllSpellsResearched;
    IAOnlyAttackAttackers = p.IAOnlyAttackAttackers;
    IAFirstStart = p.IAFirstStart;
    IAFirstEnd = p.IAFirstEnd;
    BreachAtXPoints = p.BreachAtXPoints;
    IAUseCreatures = p.IAUseCreatures;
    NeverAttack = p.NeverAttack;
    BAThreatSuperiority = p.BAThreatSuperiority;
    AttackingVsDefensiveSpellPreference = p.SpellSide;
    BACallToArmsValue = p.BACallToArmsValue;
    ImprisonPercentage = p.ImprisonPercentage;
    BARemoveIfCantReinforce = p.BARemoveIfCantReinforce;
    BARetreatHealth = p.BARetreatHealth;
    RemoveCallToArmsAfter = p.RemoveCallToArmsAfter;
    RemoveCallToArmsEnemyCreatures = p.RemoveEnemy;
    RemoveCallToArmsWithinRange = p.RemoveRange;
    RemoveCallToArmsOwnCreatures = p.RemoveOwn;
    WaitBeforeAttackingAgain = p.WaitBeforeAttackingAgain;
    UnhappyCreaturesHappy = p.UnhappyHappy;
    AngryCreaturesHappy = p.AngryHappy;
    AngryCreaturesDisposeOf = p.AngryDispose;
    AngryDisposalMethod = p.AngryMethod;
    UnwantedCreatureDisposeOf = p.UnwantedDispose;
    MaximumImps = p.MaximumImps;
    UseSightOfEvil = p.UseSightOfEvil;
    UseUmbrexSpells = p.UseUmbrexSpells;
    LightningInWater = p.LightningInWater;
    SpellPreference = p.SpellPreference;
    CallToArmsUsage = p.CallToArmsUsage;
    ProbabilityOfMovingCreatureForResearch = p.MoveForResearch;
    TendancyMoney = p.TendancyMoney;
    SpecialRange = p.SpecialRange;
    SpecialSearchChance = p.SpecialSearchChance;
    SpecialFindChance = p.SpecialFindChance;
    TilesPerImpRatio = p.TilesPerImpRatio;
    ImprisonedCreatureAction = p.ImprisonedAction;
    TendancySpeed = p.TendancySpeed;
    Openness = p.Openness;
    ManaValue = p.ManaValue;
    GoldValue = p.GoldValue;
    // Copied from the field set above and not from an earlier value, so breaches already dug under
    // other settings get a full allowance again.
    for (ComputerPlayerBreach& breach : EnemyBreaches)
        breach.TunnelsLeft = uint8_t(BreachAtXPoints);
    // The preset's mana goes straight to the player and does not pass through StartManaDue, so it
    // does not wait for a cap as the mana of a settings block does.
    if (Player)
        Player->AddMana(p.StartMana);
    // The room list: the world's player-built room types and the portal,
    // in the table's order; a table with fewer than 15 leaves the rest 0.
    const int32_t types = World ? World->GetNumberOfRoomTypes() : 0;
    // Kept outside the loop over the list, so each slot goes on from where the previous one
    // stopped and no table position is used twice. Starting again at 0 for each slot would fill
    // the list with copies of the first suitable room.
    int32_t index = 0;
    for (uint8_t& entry : RoomList) {
        entry = 0;
        while (index < types) {
            const uint8_t id = World->GetRoomTypeIdAt(index++);
            const RoomDefinition* definition = World->GetRoomType(id);
            // The portal is accepted by its number even without the flag or a definition. Example:
            // a table of 1 (player-built), 2 (not) and 3 (the portal) gives slot 0 the value 1;
            // slot 1 passes over 2 and takes 3; slot 2 finds the table at its end and stays 0.
            if (id == kRoomTypePortal || (definition && (definition->FlagByte & kRoomFlagPlayerBuilt))) {
                entry = id;
                break;
            }
        }
    }
    // On a 64 x 64 map the build area becomes (1, 1, 63, 63), which leaves out row and column 0.
    // Without a world both sizes count as 0 and the last two values become -1.
    const int32_t width = World ? int32_t(World->GetMapWidth()) : 0;
    const int32_t height = World ? int32_t(World->GetMapHeight()) : 0;
    MaxBuildArea[0] = 1;
    MaxBuildArea[1] = 1;
    MaxBuildArea[2] = width - 1;
    MaxBuildArea[3] = height - 1;
    Flags = kAllFlags;
    return 1;
}

// Chooses the side to defend from where the dungeon heart lies relative to the middle of the map:
// 0 is towards low y, 1 low x, 2 high y and 3 high x. The heart is on that side, and the opposite
// side becomes the open one. The heart must already be placed; without a player its position
// counts as (0, 0).
int32_t ComputerPlayer::Start(CWorld* world, CPlayer* player)
{
    World = world;
    Player = player;
    gtDirection = 0;
    uint16_t heartX = 0;
    uint16_t heartY = 0;
    if (player)
        player->GetDungeonHeartPosition(&heartX, &heartY);
    const int32_t centreX = world ? int32_t(world->GetMapWidth() / 2) : 0;
    const int32_t centreY = world ? int32_t(world->GetMapHeight() / 2) : 0;
    // Signed arithmetic is needed here: the heart position is unsigned, and a heart left of or
    // above the middle has to give a negative distance.
    const int32_t dx = int32_t(heartX) - centreX;
    const int32_t dy = int32_t(heartY) - centreY;
    const int32_t adx = dx < 0 ? -dx : dx;
    const int32_t ady = dy < 0 ? -dy : dy;
    // The longer axis decides and a tie goes to y. Example: on a 100 x 80 map the middle is (50,
    // 40); a heart at (80, 30) gives dx = 30 and dy = -10, so the defended side is 3. A heart
    // exactly in the middle gives 0.
    if (adx > ady)
        DefendDirection = dx > 0 ? 3 : 1;
    else
        DefendDirection = dy > 0 ? 2 : 0;
    // Two steps round the four sides is the opposite one, and the mask wraps it: 3 becomes 5 & 3 =
    // 1, and 0 becomes 2.
    OpenDirection = (DefendDirection + 2) & 3u;
    return 1;
}

// Packs the task state into the first word of the saved block: eight switches in bits 0 to 7,
// three directions of two bits each from bit 8, four 4-bit numbers from bit 14, and two switches
// at 30 and 31. The values are not masked, so each must fit its width. Example: Opened 1,
// DefendDirection 3, OpenDirection 1 and Task 2, with the rest 0, give 0x00801C01.
uint32_t ComputerPlayer::GetStateBits() const
{
    return uint32_t(Opened) | (uint32_t(WallHug) << 1) | (uint32_t(WallHugLeft) << 2) |
           (uint32_t(FightGoingOn) << 3) | (uint32_t(NextRoomToBuildSet) << 4) | (uint32_t(AllRoomsBuilt) << 5) |
           (uint32_t(HaveBeenAttacked) << 6) | (uint32_t(CallToArmsInUse) << 7) | (uint32_t(gtDirection) << 8) |
           (uint32_t(DefendDirection) << 10) | (uint32_t(OpenDirection) << 12) |
           (uint32_t(CurrentEventTask) << 14) | (uint32_t(NumberOfEventTasks) << 18) | (uint32_t(Task) << 22) |
           (uint32_t(NextTask) << 26) | (uint32_t(TrapsStartFights) << 30) | (uint32_t(TimesOut) << 31);
}

// The exact inverse of GetStateBits. Shifts and widths must change in both together, and any
// change makes blocks that were saved earlier read wrongly. It also overwrites Opened, which is
// why ReadBlock puts this object's own value back afterwards.
void ComputerPlayer::SetStateBits(uint32_t w)
{
    Opened = w & 1u;
    WallHug = (w >> 1) & 1u;
    WallHugLeft = (w >> 2) & 1u;
    FightGoingOn = (w >> 3) & 1u;
    NextRoomToBuildSet = (w >> 4) & 1u;
    AllRoomsBuilt = (w >> 5) & 1u;
    HaveBeenAttacked = (w >> 6) & 1u;
    CallToArmsInUse = (w >> 7) & 1u;
    gtDirection = (w >> 8) & 3u;
    DefendDirection = (w >> 10) & 3u;
    OpenDirection = (w >> 12) & 3u;
    // Four bits can hold 0 to 15, but only three event slots exist. The unpacking accepts any
    // value; ReadBlock does the range check before the number is used as an index.
    CurrentEventTask = (w >> 14) & 15u;
    NumberOfEventTasks = (w >> 18) & 15u;
    Task = (w >> 22) & 15u;
    NextTask = (w >> 26) & 15u;
    TrapsStartFights = (w >> 30) & 1u;
    TimesOut = (w >> 31) & 1u;
}

// Packs the first half of the small tuning fields into one word, using all 32 bits. The values are
// not masked; they rely on the cuts made when the settings were applied. Example: the defaults
// from Reset, with the spare bit 0, give 0x018C0084: 1 at bit 2, 1 at bit 7, 2 at bit 17, 1 at bit
// 19 and the two switches at 23 and 24.
uint32_t ComputerPlayer::GetTuningBitsA() const
{
    return uint32_t(CreateEmptyRoomShapeAreasWhenIdle) | (uint32_t(AutomaticallyBuildBiggerLairWhenPortalTakenOver) << 1) |
           (uint32_t(TilesLeftBetweenRooms) << 2) | (uint32_t(PlaceRoomsNextToIdeal) << 6) |
           (uint32_t(BuildNewRoomWhenMoreSpaceRequired) << 7) | (uint32_t(AggressiveVsDefensiveTrapPreference) << 9) |
           (uint32_t(TrapVsDoorPreference) << 12) | (uint32_t(DoorPreference) << 15) |
           (uint32_t(ProbabilityOfMovingCreatureForResearch) << 17) | (uint32_t(IACreatureSkillLevel) << 19) |
           (uint32_t(IAAllRoomsPlaced) << 23) | (uint32_t(IAAllSpellsResearched) << 24) |
           (uint32_t(IAOnlyAttackAttackers) << 25) | (uint32_t(AttackingVsDefensiveSpellPreference) << 26) |
           (uint32_t(BoulderTrapsOnLongCorridors) << 29) | (uint32_t(BARemoveIfCantReinforce) << 30) |
           (uint32_t(TuningABit31) << 31);
}

// Undoes GetTuningBitsA field by field. It touches only the fields in that word, so a full restore
// also needs SetTuningBitsB and the byte and 16-bit settings that ReadBlock reads separately.
void ComputerPlayer::SetTuningBitsA(uint32_t w)
{
    CreateEmptyRoomShapeAreasWhenIdle = w & 1u;
    AutomaticallyBuildBiggerLairWhenPortalTakenOver = (w >> 1) & 1u;
    TilesLeftBetweenRooms = (w >> 2) & 15u;
    PlaceRoomsNextToIdeal = (w >> 6) & 1u;
    BuildNewRoomWhenMoreSpaceRequired = (w >> 7) & 3u;
    AggressiveVsDefensiveTrapPreference = (w >> 9) & 7u;
    TrapVsDoorPreference = (w >> 12) & 7u;
    DoorPreference = (w >> 15) & 3u;
    ProbabilityOfMovingCreatureForResearch = (w >> 17) & 3u;
    IACreatureSkillLevel = (w >> 19) & 15u;
    IAAllRoomsPlaced = (w >> 23) & 1u;
    IAAllSpellsResearched = (w >> 24) & 1u;
    IAOnlyAttackAttackers = (w >> 25) & 1u;
    AttackingVsDefensiveSpellPreference = (w >> 26) & 7u;
    BoulderTrapsOnLongCorridors = (w >> 29) & 1u;
    BARemoveIfCantReinforce = (w >> 30) & 1u;
    // Kept only so that a word read from a saved block is written back with the same top bit.
    TuningABit31 = (w >> 31) & 1u;
}

// Packs the other half of the small tuning fields, again filling all 32 bits. Example:
// IAFirstStart 2 and IAFirstEnd 3 alone give 2 << 3 plus 3 << 5, which is 16 + 96 = 0x70.
uint32_t ComputerPlayer::GetTuningBitsB() const
{
    return uint32_t(UseUmbrexSpells) | (uint32_t(IAFirstStart) << 3) | (uint32_t(IAFirstEnd) << 5) |
           (uint32_t(SellRecentlyTakenOverRoom) << 7) | (uint32_t(CorridorStyle) << 8) |
           (uint32_t(BoulderTrapOnBreachRoute) << 10) | (uint32_t(BreachAtXPoints) << 11) |
           (uint32_t(UnhappyCreaturesHappy) << 15) | (uint32_t(AngryCreaturesHappy) << 16) |
           (uint32_t(AngryCreaturesDisposeOf) << 17) | (uint32_t(AngryDisposalMethod) << 18) |
           (uint32_t(UnwantedCreatureDisposeOf) << 19) | (uint32_t(UseSightOfEvil) << 20) |
           (uint32_t(LightningInWater) << 22) | (uint32_t(SpellPreference) << 23) |
           (uint32_t(CallToArmsUsage) << 26) | (uint32_t(ImprisonedCreatureAction) << 28) |
           (uint32_t(NeverAttack) << 30) | (uint32_t(TuningBBit31) << 31);
}

// Undoes GetTuningBitsB, with the same shifts and widths. There is no spare room in either word: a
// new switch needs another place in the block, or has to take the unnamed bit 31.
void ComputerPlayer::SetTuningBitsB(uint32_t w)
{
    UseUmbrexSpells = w & 7u;
    IAFirstStart = (w >> 3) & 3u;
    IAFirstEnd = (w >> 5) & 3u;
    SellRecentlyTakenOverRoom = (w >> 7) & 1u;
    CorridorStyle = (w >> 8) & 3u;
    BoulderTrapOnBreachRoute = (w >> 10) & 1u;
    BreachAtXPoints = (w >> 11) & 15u;
    UnhappyCreaturesHappy = (w >> 15) & 1u;
    AngryCreaturesHappy = (w >> 16) & 1u;
    AngryCreaturesDisposeOf = (w >> 17) & 1u;
    AngryDisposalMethod = (w >> 18) & 1u;
    UnwantedCreatureDisposeOf = (w >> 19) & 1u;
    UseSightOfEvil = (w >> 20) & 3u;
    LightningInWater = (w >> 22) & 1u;
    SpellPreference = (w >> 23) & 7u;
    CallToArmsUsage = (w >> 26) & 3u;
    ImprisonedCreatureAction = (w >> 28) & 3u;
    NeverAttack = (w >> 30) & 1u;
    TuningBBit31 = (w >> 31) & 1u;
}

// Writes the record field by field, so padding and member order in the class do not affect the
// saved form. The order of the calls is the format: ReadBlock makes the same reads in the same
// order, and the total has to equal kComputerPlayerRecordSize, which ReadBlock and Load rely on.
// The gold search buffers are not written; a loaded record goes on using the ones its object
// already holds.
void ComputerPlayer::WriteBlock(ByteWriter& out) const
{
    out.U32(GetStateBits());
    out.I32(TaskTimeCounter);
    out.U16(AttackingPlayerId);
    // The world and player pointers mean nothing in a saved block.
    out.U32(0);
    // Two zero words keep the place of the pointers; ReadBlock skips the same 8 bytes. Removing
    // them would shift every later field.
    out.U32(0);
    for (int32_t value : MaxBuildArea)
        out.I32(value);
    for (int32_t kind : EventTask)
        out.I32(kind);
    for (const ComputerPlayerGoldDeposit& deposit : GoldDeposits) {
        out.U16(deposit.X);
        out.U16(deposit.Y);
        out.I32(deposit.Value);
    }
    for (int32_t value : CallToArmsPos)
        out.I32(value);
    // The data of all event slots is written, active or not, so the block keeps its fixed size
    // whatever the number of events.
    for (const EventTaskData& data : EventTaskInfo) {
        out.I16(data.Threat);
        out.I16(data.Count);
        out.U16(data.X);
        out.U16(data.Y);
    }
    // The six tiles have no labels in the block, so this list alone decides which is which.
    // ReadBlock holds the same list and has to be changed with it.
    for (const ComputerPlayerTile* tile :
         {&DigRoomAt, &DigRoomAtCurrent, &WallHugStart, &WallHugEnd, &JoinPathStart, &JoinPathEnd})
        WriteTile(out, *tile);
    out.I32(WallHugDistance);
    out.U8(WallHugHeading);
    out.I8(DigDX);
    out.I8(DigDY);
    out.U8(InnerLoopXOrY);
    out.I8(MaxX);
    out.I8(MaxY);
    out.I8(SquaresTarget);
    out.I8(SquaresCurrent);
    out.U16(Flags);
    out.U8(CurrentRoomToBuild);
    out.U8(NextRoomToBuild);
    out.U8(CurrentGoldArea);
    out.U16(PlayersAttackedFlags);
    out.U16(FirstAttackFlag);
    // A breach's tunnels come first and its remaining count after them, the reverse of the order
    // in which Dump prints them.
    for (const ComputerPlayerBreach& breach : EnemyBreaches) {
        for (const ComputerPlayerTunnel& tunnel : breach.Tunnels) {
            WriteTile(out, tunnel.Start);
            WriteTile(out, tunnel.End);
        }
        out.U8(breach.TunnelsLeft);
    }
    out.U16(TendancyMoney);
    out.U8(TendancyType);
    out.U32(GetTuningBitsA());
    out.U32(GetTuningBitsB());
    // All 32 bits are saved, although GetChecksum and Dump look only at the lowest four.
    out.U32(BlibBlubBlob);
    for (uint8_t value : {MinimumRandomTimeBeforePlacingReseachedRoom, DefaultRoomSize, TrapAndDoorUsage, MaximumImps,
                          TilesPerImpRatio, ImprisonPercentage, BARetreatHealth, SpecialSearchChance})
        out.U8(value);
    for (uint8_t type : RoomList)
        out.U8(type);
    // Stands after the room list, apart from SpecialSearchChance, which is in the group before it.
    // Moving it next to its partner would shift the 15 room types for any block already saved.
    out.U8(SpecialFindChance);
    out.U8(Flexibility);
    out.U8(IAMinimumCreatures);
    out.U16(IAThreatSuperiority);
    out.U16(BAThreatSuperiority);
    out.U16(BACallToArmsValue);
    for (uint8_t value : {BuildLostRoomAfterMinimumTime, SpecialRange, NeutralRoomRangeFromHeart,
                          NeutralRoomRangeFromClaimedArea, IAUseCreatures, TendancySpeed, Openness})
        out.U8(value);
    out.U16(GoldValue);
    out.U16(ManaValue);
    out.U16(RemoveCallToArmsAfter);
    for (uint8_t value : {RemoveCallToArmsEnemyCreatures, RemoveCallToArmsWithinRange, RemoveCallToArmsOwnCreatures,
                          WaitBeforeAttackingAgain})
        out.U8(value);
    out.I32(CallToArmsCounter);
    out.I32(CannotAttackCounter);
    out.I16(UntagGoldCounter);
}

// Reads a block into a temporary record, checks it and only then replaces this one. Every refusal
// returns 0 with this object unchanged, though the reader has moved on if reading had begun. The
// checks cover values that later index a table or bound a walk, since a block comes from a file
// and may hold anything.
int32_t ComputerPlayer::ReadBlock(ByteReader& in)
{
    // Checked before the first read, so a block that is plainly too short is turned away without
    // being half read. A longer rest is accepted, because other data may follow in the same
    // reader.
    if (in.Remaining() < kComputerPlayerRecordSize) {
        LogMessage("Computer player: the saved block is short\n");
        return 0;
    }
    ComputerPlayer r;
    r.SetStateBits(in.U32());
    r.TaskTimeCounter = in.I32();
    r.AttackingPlayerId = in.U16();
    in.Skip(8);   // the world and player pointers: this object's stay
    for (int32_t& value : r.MaxBuildArea)
        value = in.I32();
    for (int32_t& kind : r.EventTask)
        kind = in.I32();
    for (ComputerPlayerGoldDeposit& deposit : r.GoldDeposits) {
        deposit.X = in.U16();
        deposit.Y = in.U16();
        deposit.Value = in.I32();
    }
    for (int32_t& value : r.CallToArmsPos)
        value = in.I32();
    for (EventTaskData& data : r.EventTaskInfo) {
        data.Threat = in.I16();
        data.Count = in.I16();
        data.X = in.U16();
        data.Y = in.U16();
    }
    for (ComputerPlayerTile* tile :
         {&r.DigRoomAt, &r.DigRoomAtCurrent, &r.WallHugStart, &r.WallHugEnd, &r.JoinPathStart, &r.JoinPathEnd})
        ReadTile(in, *tile);
    r.WallHugDistance = in.I32();
    r.WallHugHeading = in.U8();
    r.DigDX = in.I8();
    r.DigDY = in.I8();
    r.InnerLoopXOrY = in.U8();
    r.MaxX = in.I8();
    r.MaxY = in.I8();
    r.SquaresTarget = in.I8();
    r.SquaresCurrent = in.I8();
    r.Flags = in.U16();
    r.CurrentRoomToBuild = in.U8();
    r.NextRoomToBuild = in.U8();
    r.CurrentGoldArea = in.U8();
    r.PlayersAttackedFlags = in.U16();
    r.FirstAttackFlag = in.U16();
    for (ComputerPlayerBreach& breach : r.EnemyBreaches) {
        for (ComputerPlayerTunnel& tunnel : breach.Tunnels) {
            ReadTile(in, tunnel.Start);
            ReadTile(in, tunnel.End);
        }
        breach.TunnelsLeft = in.U8();
    }
    r.TendancyMoney = in.U16();
    r.TendancyType = in.U8();
    r.SetTuningBitsA(in.U32());
    r.SetTuningBitsB(in.U32());
    r.BlibBlubBlob = in.U32();
    // Pointers are listed because the loop has to store into the fields. The order matches the
    // list of values in WriteBlock, and a field's place in it is the only thing that ties a byte
    // to its meaning.
    for (uint8_t* value : {&r.MinimumRandomTimeBeforePlacingReseachedRoom, &r.DefaultRoomSize, &r.TrapAndDoorUsage,
                           &r.MaximumImps, &r.TilesPerImpRatio, &r.ImprisonPercentage, &r.BARetreatHealth,
                           &r.SpecialSearchChance})
        *value = in.U8();
    for (uint8_t& type : r.RoomList)
        type = in.U8();
    r.SpecialFindChance = in.U8();
    r.Flexibility = in.U8();
    r.IAMinimumCreatures = in.U8();
    r.IAThreatSuperiority = in.U16();
    r.BAThreatSuperiority = in.U16();
    r.BACallToArmsValue = in.U16();
    for (uint8_t* value : {&r.BuildLostRoomAfterMinimumTime, &r.SpecialRange, &r.NeutralRoomRangeFromHeart,
                           &r.NeutralRoomRangeFromClaimedArea, &r.IAUseCreatures, &r.TendancySpeed, &r.Openness})
        *value = in.U8();
    r.GoldValue = in.U16();
    r.ManaValue = in.U16();
    r.RemoveCallToArmsAfter = in.U16();
    for (uint8_t* value : {&r.RemoveCallToArmsEnemyCreatures, &r.RemoveCallToArmsWithinRange,
                           &r.RemoveCallToArmsOwnCreatures, &r.WaitBeforeAttackingAgain})
        *value = in.U8();
    r.CallToArmsCounter = in.I32();
    r.CannotAttackCounter = in.I32();
    r.UntagGoldCounter = in.I16();
    // Tests the reader's own failure state once, after all reads, so the reads above need no
    // checks. Nothing has been taken over yet, so returning here loses only the temporary.
    if (!in.Ok()) {
        LogMessage("Computer player: the saved block is short\n");
        return 0;
    }
    // Values whose walks could not end, or that index past their tables.
    const char* why = nullptr;
    // Only the first reason found is kept, and the checks further down are skipped once there is
    // one. These limits come first because the loops below depend on them: with the current slot
    // at most 2 and at most 3 tasks, they make no more than three turns.
    if (r.CurrentEventTask > 2)
        why = "the current event task is above 2";
    else if (r.NumberOfEventTasks > 3)
        why = "more than three event tasks";
    else if (r.CurrentGoldArea > 3)
        why = "the gold area is above 3";
    else if (r.WallHugHeading > 3)
        why = "the wall-hug heading is above 3";
    // The active events form a ring over three slots, beginning at the current one: current 2 with
    // two tasks means slots 2 and 0. Kind 1 is the only one accepted in an active slot; slots
    // outside the ring may hold anything.
    for (uint32_t k = 0; !why && k < r.NumberOfEventTasks; ++k)
        if (r.EventTask[(r.CurrentEventTask + k) % 3] != 1)
            why = "an active event task is not a response to an attack";
    // An active event's place must lie on the level's map (known once the
    // level is loaded; a world without a map has nothing to check against).
    const bool mapOpen = World && World->Map.Opened;
    // Visits the same ring of active slots. The coordinates are unsigned 16-bit values, so after
    // widening they can be too large but never negative.
    for (uint32_t k = 0; !why && mapOpen && k < r.NumberOfEventTasks; ++k) {
        const EventTaskData& data = r.EventTaskInfo[(r.CurrentEventTask + k) % 3];
        if (!World->Map.IsTileOnMap(int32_t(data.X), int32_t(data.Y)))
            why = "an active event task's tile is off the map";
    }
    auto stepOk = [](int8_t step) { return step >= -1 && step <= 1; };
    // Tasks 2 and 3 use the step and side fields as a rectangle. A task that is only queued in
    // NextTask counts too, as it would start from these same saved fields.
    const bool rectangleWalk = r.Task == 2 || r.Task == 3 || r.NextTask == 2 || r.NextTask == 3;
    if (!why && (rectangleWalk || r.Task == 6) && (!stepOk(r.DigDX) || !stepOk(r.DigDY)))
        why = "a walk's step is outside -1..1";
    // The sides are signed bytes, so they cannot exceed 127 and only the lower limit needs a test.
    // It also catches saved bytes of 128 and more, which read back as negative numbers.
    if (!why && rectangleWalk && (r.MaxX < 1 || r.MaxY < 1))
        why = "a room's sides are outside 1..127";
    // Task 6 uses the same two fields as the lengths of a spiral's legs, so here 0 is allowed and
    // the upper limit is 8.
    if (!why && r.Task == 6 && (r.MaxX < 0 || r.MaxX > 8 || r.MaxY < 0 || r.MaxY > 8))
        why = "the gold spiral's legs are outside 0..8";
    if (why) {
        LogMessage("Computer player: the saved block is refused: %s\n", why);
        return 0;
    }
    // Taken whole; this object keeps its world, player, attachment and
    // held search memory.
    r.Opened = Opened;
    r.World = World;
    r.Player = Player;
    // The buffers are moved into the temporary so that the assignment below brings them back.
    // Without this the assignment would replace them with the temporary's empty ones. It must stay
    // after the last refusal, or a refused block would cost this object its buffers.
    r.GoldWorkList = std::move(GoldWorkList);
    r.GoldVisited = std::move(GoldVisited);
    *this = std::move(r);
    return 1;
}

// Builds the whole block in memory and writes it with one call, so there is a single place where
// writing can fail. Returns 0 with a log line when the file is null or the write does not succeed;
// the record itself is not changed either way.
int32_t ComputerPlayer::Save(FileSystem::QvFile* file) const
{
    ByteWriter out;
    WriteBlock(out);
    int32_t result = 0;
    if (!file || !FileWriteExact(&result, file, out.Data().data(), int32_t(out.Size()))) {
        LogMessage("Computer player: the block could not be written\n");
        return 0;
    }
    return 1;
}

// Reads exactly one record and leaves the decoding and checking to ReadBlock. Whether the file is
// null, too short or holds a refused block, the answer is 0 and this object stays as it was. After
// a full read the file has advanced past the record even if the block is then refused.
int32_t ComputerPlayer::Load(FileSystem::QvFile* file)
{
    uint8_t bytes[kComputerPlayerRecordSize] = {};
    int32_t result = 0;
    if (!file || !FileReadExact(&result, file, bytes, int32_t(sizeof bytes))) {
        LogMessage("Computer player: the saved block is short\n");
        return 0;
    }
    ByteReader in(bytes, sizeof bytes);
    return ReadBlock(in);
}

// Adds up the fields in 32-bit unsigned arithmetic, where overflow simply wraps. Equal records
// give equal sums, but different ones can as well: moving 1 from one field to another does not
// show. Left out are the world and player pointers, the search buffers, StartManaDue and the two
// spare tuning bits. A field added to the record has to be added here to count.
uint32_t ComputerPlayer::GetChecksum() const
{
    uint32_t sum = 0;
    for (uint32_t bits : {uint32_t(Opened), uint32_t(WallHug), uint32_t(WallHugLeft), uint32_t(FightGoingOn),
                          uint32_t(NextRoomToBuildSet), uint32_t(AllRoomsBuilt), uint32_t(HaveBeenAttacked),
                          uint32_t(CallToArmsInUse), uint32_t(gtDirection), uint32_t(DefendDirection),
                          uint32_t(OpenDirection), uint32_t(CurrentEventTask), uint32_t(NumberOfEventTasks),
                          uint32_t(Task), uint32_t(NextTask), uint32_t(TrapsStartFights), uint32_t(TimesOut)})
        sum += bits;
    sum += uint32_t(TaskTimeCounter) + AttackingPlayerId;
    for (int32_t value : MaxBuildArea)
        sum += uint32_t(value);
    for (int32_t slot = 0; slot < kComputerPlayerEventSlots; ++slot) {
        sum += uint32_t(EventTask[slot]);
        // The threat, count and place are added only for a slot that holds an attack response. Old
        // data left in an inactive slot therefore makes no difference to the sum.
        if (EventTask[slot] == 1) {
            const EventTaskData& data = EventTaskInfo[slot];
            sum += uint32_t(int32_t(data.Threat)) + uint32_t(int32_t(data.Count)) + data.X + data.Y;
        }
    }
    for (const ComputerPlayerGoldDeposit& deposit : GoldDeposits)
        sum += deposit.X + deposit.Y + uint32_t(deposit.Value);
    for (int32_t value : CallToArmsPos)
        sum += uint32_t(value);
    for (const ComputerPlayerTile* tile :
         {&DigRoomAt, &DigRoomAtCurrent, &WallHugStart, &WallHugEnd, &JoinPathStart, &JoinPathEnd})
        sum += uint32_t(tile->X) + tile->Y;
    sum += uint32_t(WallHugDistance) + WallHugHeading;
    // Widened with its sign, so a step of -1 adds 0xFFFFFFFF, which in wrapping arithmetic takes 1
    // away.
    for (int8_t value : {DigDX, DigDY})
        sum += uint32_t(int32_t(value));
    sum += InnerLoopXOrY;
    for (int8_t value : {MaxX, MaxY, SquaresTarget, SquaresCurrent})
        sum += uint32_t(int32_t(value));
    sum += uint32_t(Flags) + CurrentRoomToBuild + NextRoomToBuild + CurrentGoldArea + PlayersAttackedFlags +
           FirstAttackFlag;
    for (const ComputerPlayerBreach& breach : EnemyBreaches) {
        sum += breach.TunnelsLeft;
        for (const ComputerPlayerTunnel& tunnel : breach.Tunnels)
            sum += uint32_t(tunnel.Start.X) + tunnel.Start.Y + tunnel.End.X + tunnel.End.Y;
    }
    sum += uint32_t(TendancyMoney) + TendancyType;
    // The switches are added as single values and not as the packed words, so a field counts by
    // its value alone and its bit position in the saved block does not matter.
    for (uint32_t bits :
         {uint32_t(CreateEmptyRoomShapeAreasWhenIdle), uint32_t(AutomaticallyBuildBiggerLairWhenPortalTakenOver),
          uint32_t(TilesLeftBetweenRooms), uint32_t(PlaceRoomsNextToIdeal),
          uint32_t(BuildNewRoomWhenMoreSpaceRequired), uint32_t(AggressiveVsDefensiveTrapPreference),
          uint32_t(TrapVsDoorPreference), uint32_t(DoorPreference), uint32_t(ProbabilityOfMovingCreatureForResearch),
          uint32_t(IACreatureSkillLevel), uint32_t(IAAllRoomsPlaced), uint32_t(IAAllSpellsResearched),
          uint32_t(IAOnlyAttackAttackers), uint32_t(AttackingVsDefensiveSpellPreference),
          uint32_t(BoulderTrapsOnLongCorridors), uint32_t(BARemoveIfCantReinforce), uint32_t(UseUmbrexSpells),
          uint32_t(IAFirstStart), uint32_t(IAFirstEnd), uint32_t(SellRecentlyTakenOverRoom), uint32_t(CorridorStyle),
          uint32_t(BoulderTrapOnBreachRoute), uint32_t(BreachAtXPoints), uint32_t(UnhappyCreaturesHappy),
          uint32_t(AngryCreaturesHappy), uint32_t(AngryCreaturesDisposeOf), uint32_t(AngryDisposalMethod),
          uint32_t(UnwantedCreatureDisposeOf), uint32_t(UseSightOfEvil), uint32_t(LightningInWater),
          uint32_t(SpellPreference), uint32_t(CallToArmsUsage), uint32_t(ImprisonedCreatureAction),
          uint32_t(NeverAttack)})
        sum += bits;
    // Only the lowest four bits count, so two records that differ in the upper 28 bits give the
    // same sum.
    sum += BlibBlubBlob & 15u;
    for (uint32_t value :
         {uint32_t(MinimumRandomTimeBeforePlacingReseachedRoom), uint32_t(DefaultRoomSize), uint32_t(TrapAndDoorUsage),
          uint32_t(MaximumImps), uint32_t(TilesPerImpRatio), uint32_t(ImprisonPercentage), uint32_t(BARetreatHealth),
          uint32_t(SpecialSearchChance), uint32_t(SpecialFindChance), uint32_t(Flexibility),
          uint32_t(IAMinimumCreatures), uint32_t(IAThreatSuperiority), uint32_t(BAThreatSuperiority),
          uint32_t(BACallToArmsValue), uint32_t(BuildLostRoomAfterMinimumTime), uint32_t(SpecialRange),
          uint32_t(NeutralRoomRangeFromHeart), uint32_t(NeutralRoomRangeFromClaimedArea), uint32_t(IAUseCreatures),
          uint32_t(TendancySpeed), uint32_t(Openness), uint32_t(GoldValue), uint32_t(ManaValue),
          uint32_t(RemoveCallToArmsAfter), uint32_t(RemoveCallToArmsEnemyCreatures),
          uint32_t(RemoveCallToArmsWithinRange), uint32_t(RemoveCallToArmsOwnCreatures),
          uint32_t(WaitBeforeAttackingAgain)})
        sum += value;
    for (uint8_t type : RoomList)
        sum += type;
    sum += uint32_t(CallToArmsCounter) + uint32_t(CannotAttackCounter) + uint32_t(int32_t(UntagGoldCounter));
    // The table is shared and constant, so it adds the same amount to each player's sum. A build
    // with other room types in the table gets different checksums from identical records.
    for (const JobRoomEntry& entry : JobRooms)
        sum += entry.RoomType;
    return sum;
}

// Logs the record as text, one line for each value or tile, and changes nothing. The labels are
// the field names, printed in a fixed order that differs from the order of the saved block, so the
// output cannot be matched to the block by position.
void ComputerPlayer::Dump() const
{
    auto line = [](const char* name, int32_t value) { LogMessage("      %s %d\n", name, value); };
    LogMessage("    Computer Player\n");
    line("Opened", int32_t(Opened));
    line("WallHug", int32_t(WallHug));
    line("WallHugLeft", int32_t(WallHugLeft));
    line("FightGoingOn", int32_t(FightGoingOn));
    line("NextRoomToBuildSet", int32_t(NextRoomToBuildSet));
    line("AllRoomsBuilt", int32_t(AllRoomsBuilt));
    line("HaveBeenAttacked", int32_t(HaveBeenAttacked));
    line("CallToArmsInUse", int32_t(CallToArmsInUse));
    line("gtDirection", int32_t(gtDirection));
    line("DefendDirection", int32_t(DefendDirection));
    line("OpenDirection", int32_t(OpenDirection));
    line("CurrentEventTask", int32_t(CurrentEventTask));
    line("NumberOfEventTasks", int32_t(NumberOfEventTasks));
    line("Task", int32_t(Task));
    line("NextTask", int32_t(NextTask));
    line("AttackingPlayerId", AttackingPlayerId);
    LogMessage("      MaxBuildArea (%d, %d, %d, %d)\n", MaxBuildArea[0], MaxBuildArea[1], MaxBuildArea[2],
               MaxBuildArea[3]);
    LogMessage("      CallToArmsPos (%d, %d, %d)\n", CallToArmsPos[0], CallToArmsPos[1], CallToArmsPos[2]);
    const std::pair<const char*, const ComputerPlayerTile*> tiles[] = {
        {"DigRoomAt", &DigRoomAt},       {"DigRoomAtCurrent", &DigRoomAtCurrent}, {"WallHugStart", &WallHugStart},
        {"WallHugEnd", &WallHugEnd},     {"JoinPathStart", &JoinPathStart},       {"JoinPathEnd", &JoinPathEnd}};
    for (const auto& [name, tile] : tiles)
        LogMessage("      %s (%d, %d)\n", name, tile->X, tile->Y);
    // The table's order is the order of the output. The small tuning fields are converted
    // explicitly to the signed type that the line helper prints. A field added to the record needs
    // an entry here as well as its place in WriteBlock, ReadBlock and GetChecksum.
    const std::pair<const char*, int32_t> fields[] = {
        {"WallHugDistance", WallHugDistance},
        {"WallHugHeading", WallHugHeading},
        {"DigDX", DigDX},
        {"DigDY", DigDY},
        {"InnerLoopXOrY", InnerLoopXOrY},
        {"MaxX", MaxX},
        {"MaxY", MaxY},
        {"SquaresTarget", SquaresTarget},
        {"SquaresCurrent", SquaresCurrent},
        {"Flags", Flags},
        {"CurrentRoomToBuild", CurrentRoomToBuild},
        {"NextRoomToBuild", NextRoomToBuild},
        {"CurrentGoldArea", CurrentGoldArea},
        {"PlayersAttackedFlags", PlayersAttackedFlags},
        {"FirstAttackFlag", FirstAttackFlag},
        {"TendancyMoney", TendancyMoney},
        {"TendancyType", TendancyType},
        {"CreateEmptyRoomShapeAreasWhenIdle", int32_t(CreateEmptyRoomShapeAreasWhenIdle)},
        {"AutomaticallyBuildBiggerLairWhenPortalTakenOver", int32_t(AutomaticallyBuildBiggerLairWhenPortalTakenOver)},
        {"TilesLeftBetweenRooms", int32_t(TilesLeftBetweenRooms)},
        {"PlaceRoomsNextToIdeal", int32_t(PlaceRoomsNextToIdeal)},
        {"BuildNewRoomWhenMoreSpaceRequired", int32_t(BuildNewRoomWhenMoreSpaceRequired)},
        {"AggressiveVsDefensiveTrapPreference", int32_t(AggressiveVsDefensiveTrapPreference)},
        {"TrapVsDoorPreference", int32_t(TrapVsDoorPreference)},
        {"DoorPreference", int32_t(DoorPreference)},
        {"ProbabilityOfMovingCreatureForResearch", int32_t(ProbabilityOfMovingCreatureForResearch)},
        {"IACreatureSkillLevel", int32_t(IACreatureSkillLevel)},
        {"IAAllRoomsPlaced", int32_t(IAAllRoomsPlaced)},
        {"IAAllSpellsResearched", int32_t(IAAllSpellsResearched)},
        {"IAOnlyAttackAttackers", int32_t(IAOnlyAttackAttackers)},
        {"AttackingVsDefensiveSpellPreference", int32_t(AttackingVsDefensiveSpellPreference)},
        {"BoulderTrapsOnLongCorridors", int32_t(BoulderTrapsOnLongCorridors)},
        {"BARemoveIfCantReinforce", int32_t(BARemoveIfCantReinforce)},
        {"UseUmbrexSpells", int32_t(UseUmbrexSpells)},
        {"IAFirstStart", int32_t(IAFirstStart)},
        {"IAFirstEnd", int32_t(IAFirstEnd)},
        {"SellRecentlyTakenOverRoom", int32_t(SellRecentlyTakenOverRoom)},
        {"CorridorStyle", int32_t(CorridorStyle)},
        {"BoulderTrapOnBreachRoute", int32_t(BoulderTrapOnBreachRoute)},
        {"BreachAtXPoints", int32_t(BreachAtXPoints)},
        {"UnhappyCreaturesHappy", int32_t(UnhappyCreaturesHappy)},
        {"AngryCreaturesHappy", int32_t(AngryCreaturesHappy)},
        {"AngryCreaturesDisposeOf", int32_t(AngryCreaturesDisposeOf)},
        {"AngryDisposalMethod", int32_t(AngryDisposalMethod)},
        {"UnwantedCreatureDisposeOf", int32_t(UnwantedCreatureDisposeOf)},
        {"UseSightOfEvil", int32_t(UseSightOfEvil)},
        {"LightningInWater", int32_t(LightningInWater)},
        {"SpellPreference", int32_t(SpellPreference)},
        {"CallToArmsUsage", int32_t(CallToArmsUsage)},
        {"ImprisonedCreatureAction", int32_t(ImprisonedCreatureAction)},
        {"NeverAttack", int32_t(NeverAttack)},
        {"BlibBlubBlob", int32_t(BlibBlubBlob & 15u)},
        {"MinimumRandomTimeBeforePlacingReseachedRoom", MinimumRandomTimeBeforePlacingReseachedRoom},
        {"DefaultRoomSize", DefaultRoomSize},
        {"TrapAndDoorUsage", TrapAndDoorUsage},
        {"MaximumImps", MaximumImps},
        {"TilesPerImpRatio", TilesPerImpRatio},
        {"ImprisonPercentage", ImprisonPercentage},
        {"BARetreatHealth", BARetreatHealth},
        {"SpecialSearchChance", SpecialSearchChance},
        {"SpecialFindChance", SpecialFindChance},
        {"Flexibility", Flexibility},
        {"IAMinimumCreatures", IAMinimumCreatures},
        {"IAThreatSuperiority", IAThreatSuperiority},
        {"BAThreatSuperiority", BAThreatSuperiority},
        {"BACallToArmsValue", BACallToArmsValue},
        {"BuildLostRoomAfterMinimumTime", BuildLostRoomAfterMinimumTime},
        {"SpecialRange", SpecialRange},
        {"NeutralRoomRangeFromHeart", NeutralRoomRangeFromHeart},
        {"NeutralRoomRangeFromClaimedArea", NeutralRoomRangeFromClaimedArea},
        {"IAUseCreatures", IAUseCreatures},
        {"TendancySpeed", TendancySpeed},
        {"Openness", Openness},
        {"GoldValue", GoldValue},
        {"ManaValue", ManaValue},
        {"RemoveCallToArmsAfter", RemoveCallToArmsAfter},
        {"RemoveCallToArmsEnemyCreatures", RemoveCallToArmsEnemyCreatures},
        {"RemoveCallToArmsWithinRange", RemoveCallToArmsWithinRange},
        {"RemoveCallToArmsOwnCreatures", RemoveCallToArmsOwnCreatures},
        {"WaitBeforeAttackingAgain", WaitBeforeAttackingAgain},
        {"CallToArmsCounter", CallToArmsCounter},
        {"CannotAttackCounter", CannotAttackCounter},
        {"UntagGoldCounter", UntagGoldCounter},
    };
    for (const auto& [name, value] : fields)
        line(name, value);
    LogMessage("\t\tTrapsStartFights %d\n", int32_t(TrapsStartFights));
    LogMessage("\t\tTimesOut %d\n", int32_t(TimesOut));
    LogMessage("\t\tTaskTimeCounter %d\n", TaskTimeCounter);
    for (int32_t i = 0; i < kComputerPlayerEventSlots; ++i) {
        // Ends without a line break, because both branches below finish the line: an attack
        // response adds its threat, count and place, and any other kind just closes it.
        LogMessage("      EventTask[%2d] = %d", i, EventTask[i]);
        if (EventTask[i] == 1) {
            const EventTaskData& data = EventTaskInfo[i];
            LogMessage("(RespondToAttack) %d, %d (%d, %d)\n", data.Threat, data.Count, data.X, data.Y);
        } else {
            LogMessage("\n");
        }
    }
    for (int32_t i = 0; i < kComputerPlayerGoldDeposits; ++i)
        LogMessage("      GoldDeposits[%2d] (%d, %d) %d\n", i, GoldDeposits[i].X, GoldDeposits[i].Y,
                   GoldDeposits[i].Value);
    for (int32_t i = 0; i < kJobRoomCount; ++i)
        LogMessage("      JobRooms[%2d] %d\n", i, JobRooms[i].RoomType);
    // For each breach the remaining count is printed first and then four lines for each tunnel,
    // with both indexes in the label, so a single line can be understood on its own.
    for (int32_t k = 0; k < kComputerPlayerBreaches; ++k) {
        const ComputerPlayerBreach& breach = EnemyBreaches[k];
        LogMessage("      EnemyBreaches[ %2d].TunnelsLeft = %d\n", k, breach.TunnelsLeft);
        for (int32_t l = 0; l < kComputerPlayerBreachTunnels; ++l) {
            const ComputerPlayerTunnel& tunnel = breach.Tunnels[l];
            LogMessage("      EnemyBreaches[ %2d].Tunnels[ %2d].Start.X = %d\n", k, l, tunnel.Start.X);
            LogMessage("      EnemyBreaches[ %2d].Tunnels[ %2d].Start.Y = %d\n", k, l, tunnel.Start.Y);
            LogMessage("      EnemyBreaches[ %2d].Tunnels[ %2d].End.X = %d\n", k, l, tunnel.End.X);
            LogMessage("      EnemyBreaches[ %2d].Tunnels[ %2d].End.Y = %d\n", k, l, tunnel.End.Y);
        }
    }
    for (int32_t i = 0; i < kComputerPlayerRoomListSize; ++i)
        LogMessage("      RoomList[%2d] = %d\n", i, RoomList[i]);
}

ComputerPlayerCounters& GetComputerPlayerCounters()
{
    // Created on the first call and kept until the program ends. The one set of counters is shared
    // by all computer players, and since a reference is returned, a change made by one caller is
    // seen by the others. It is not part of any player's record: Reset does not clear it and
    // WriteBlock does not save it.
    static ComputerPlayerCounters counters;
    return counters;
}
