// A player's turn: its trigger tree, the timed hints, the neutral player's
// lava bubbles and the hero side's endless mana, the gold recount, the
// computer player, the objects that graveyards, prisons and torture rooms
// bring forth, the victory fireworks and the main update (a beaten
// player's end, worker regeneration, mana, wall erosion, spell recharge,
// instances, room placement, research and the workers' rescan).
//
// Units: game turns unless a name says seconds (level variable 19 turns);
// world units (4096 a tile); angles 2048 a turn, sine and cosine in 16.16.
#include "game/players/Player.h"

#include <algorithm>
#include <cstdint>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"
#include "library/GameSettings.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/SineTable.h"

namespace {

const char* const kSource = "Game/Player";

constexpr uint8_t kRoomTreasury = 1;
constexpr uint8_t kRoomHeart = 5;
constexpr uint8_t kRoomWorkshop = 10;
constexpr uint8_t kRoomPrison = 11;
constexpr uint8_t kRoomTorture = 12;
constexpr uint8_t kRoomGraveyard = 14;
constexpr uint8_t kObjectPrisonProduce = 11;
constexpr uint8_t kObjectGraveyardProduce = 12;
constexpr uint8_t kWorkerType = 1;
constexpr uint8_t kSpellReaper = 5;
constexpr uint8_t kSpellSummonWorker = 4;
constexpr uint8_t kSpellHintAt300 = 14;
constexpr int32_t kAvailable = 3;
constexpr uint32_t kTypeWorker = 1u << 0;
constexpr uint32_t kTypeReaper = 1u << 14;

// PlayerFlags bits the turn reads and writes.
constexpr uint32_t kFlagHasPlayedHornyAvailable = 1u << 16;
constexpr uint32_t kFlagHasPlayedToDismissReaper = 1u << 17;
constexpr uint32_t kFlagEliminated = 1u << 19;
constexpr uint32_t kFlagGameFinished = 1u << 22;

// Messages.
constexpr int32_t kMessageCreatureHint = 88;
constexpr int32_t kMessageHint = 89;
constexpr int32_t kMessageSpellHint = 90;
constexpr int32_t kMessageDismissReaper = 95;

// Level variables read here.
constexpr int32_t kVarFreeWorkers = 94;          // 8-bit
constexpr int32_t kVarWorkerInterval = 95;       // seconds
constexpr int32_t kVarErosionTries = 145;        // 8-bit
constexpr int32_t kVarErosionAmount = 146;       // signed 8-bit

// The fireworks effect, the lava bubbles (r > 2, then r = 0, 1, 2).
constexpr int32_t kEffectFireworks = 320;
constexpr int32_t kEffectLavaBubble = 302;
constexpr int32_t kEffectLavaRare[3] = {316, 317, 318};

// Gives callers a reference they can read without a null test: while there are no level variables
// to be had, a value-initialised static copy stands in for them.
const GlobalVariables& Globals()
{
    static const GlobalVariables kNone{};
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? *globals : kNone;
}

// The player's own manager names the world first, the open room manager second. Both can be
// missing, so the result may be null, and the methods below leave early in that case.
CWorld* WorldOf(const CPlayer& player)
{
    if (player.Manager && player.Manager->World)
        return player.Manager->World;
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

// Random gets GameSeed by address, so the draws share one sequence. Adding, dropping or reordering
// a draw can change what later draws return, and a draw that stands behind a condition has to stay
// behind it.
uint32_t Draw(CWorld& world, uint32_t range, int line)
{
    return Random(range, &world.GameSeed, kSource, line);
}

// A thing in the list that is no CCreature is passed over. The visitor has no way to end the walk,
// so a search for one creature gathers its answer in a captured flag.
template <class Visit>
void ForEachCreature(const CPlayer& player, Visit visit)
{
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (CCreature* creature = TagCast<CCreature>(thing))
            visit(*creature);
    });
}

// A creature without TypeData yields no flags: it is then neither worker nor reaper, and the count
// in ProcessHints takes it for a fighter.
uint32_t TypeFlags(const CCreature& creature)
{
    return creature.TypeData ? creature.TypeData->TypeFlags : 0;
}

} // namespace

// Triggers and hints run for every player, then the neutral and the good player leave and the rest
// go on to gold, production and Update. The result is 1 on every path, a missing world included.
int32_t CPlayer::ProcessTurn()
{
    CWorld* world = WorldOf(*this);
    if (!world)
        return 1;
    // 1, 2
    ImpProcessedCounter = 0;
    HasWorkshop = GetNumberOfRoomsOfType(kRoomWorkshop) != 0 ? 1 : 0;
    // 3: the tree with the root When node's RepeatCount (0 when the root
    // names no node).
    if (TriggerRoot != 0) {
        const TriggerWhen* root = world->FindTriggerWhen(TriggerRoot);
        ProcessTriggerTree(TriggerRoot, root ? root->RepeatCount : 0);
    }
    // 4
    ProcessHints();
    // 5, 6
    if (TagId == NeutralPlayerId) {
        ProcessNeutralTurn();
        return 1;
    }
    if (TagId == GoodPlayerId) {
        // Set anew each turn, so whatever was spent since the last one is made good. The return
        // keeps this player out of Update, and so out of ManaStep, which would otherwise work on
        // this value.
        CurrentMana = INT32_MAX;
        return 1;
    }
    // 7: Money is the gold the treasuries and the hearts not destroyed
    // hold.
    if (KilledByPlayerId == 0) {
        // Added up in 64 bits and clamped below, so that many large tallies stop at INT32_MAX
        // instead of wrapping to a negative Money. Once KilledByPlayerId is set this step is
        // skipped and Money keeps its last value.
        int64_t sum = 0;
        WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&sum](CRoom* room) {
            if (room->TypeId == kRoomTreasury || (room->TypeId == kRoomHeart && !room->IsDestroyed())) {
                // The recount has to come before the tally is read, or the sum would rest on the
                // figure of an earlier count.
                room->RecountGoldTally();
                sum += room->GetGoldTally();
            }
        });
        const int32_t total = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
        if (total != Money)
            Money = total;
    }
    // 8: the computer player's own time is measured for the performance
    // report only (presentation).
    if (ComputerPlayerOn && Status != kPlayerStatusBeaten && Status != kPlayerStatusLost)
        ProcessComputerPlayerTurn();
    // 9
    ProduceRoomObjects();
    // 10: the fireworks effect (its sample is presentation).
    if (FireworksTime != 0 && int64_t(world->GetGameTurn()) >= int64_t(FireworksTime)) {
        // Zero means that nothing is pending; clearing the time here makes the effect appear once
        // instead of on every later turn.
        FireworksTime = 0;
        // The heart's position is in tiles, and no half tile is added, so the effect stands at the
        // tile's corner: tile 10 gives 40960, where its centre would be 43008.
        const CFixedVector at{int32_t(DungeonHeartPosition[0]) * 4096, int32_t(DungeonHeartPosition[1]) * 4096, 4096};
        world->CreateEffectAt(kEffectFireworks, TagId, at, 0, nullptr);
    }
    // 11, 12
    DecayManufacturePoints();
    return Update();
}

// Runs only while the level option bit is set and the player is still playing. Hints tested with
// == have a single turn on which they can go out, so one that falls due while this gate is closed
// is lost, whereas those tested with a remainder come round again.
void CPlayer::ProcessHints()
{
    CWorld* world = WorldOf(*this);
    if (!world || !(world->GetLevelOptionByte() & kLevelOptionBit2) || Status != kPlayerStatusPlaying)
        return;
    // Both are 64-bit so that products such as 7200 * s can't overflow. With 4 turns a second the
    // 300 second hint falls on turn 1200.
    const int64_t t = world->GetGameTurn();
    const int64_t s = GetTurnsPerSecond();
    auto hint = [&](int32_t id, int32_t data) { world->MessageQueue.AddMessage(id, TagId, data, 0, 1); };
    // 1
    if (Manager && (Manager->RoundUpOption & 1))
        PutCreaturesInState158();
    // 2: the spell's sample is presentation; the flag is kept.
    if (!(PlayerFlags & kFlagHasPlayedHornyAvailable) && GetUmbrexSpellAvailability(kSpellReaper) == kAvailable &&
        world->GetUmbrexSpellType(kSpellReaper) && HasEnoughMana(GetUmbrexSpellCost(kSpellReaper)))
        PlayerFlags |= kFlagHasPlayedHornyAvailable;
    // 3
    if (!(PlayerFlags & kFlagHasPlayedToDismissReaper) &&
        int64_t(CurrentMana) - MaintainImpManaPerSecond - MaintainTrapManaPerSecond < 25000) {
        // The creatures are searched only once the mana left after upkeep is below 25000: 30000
        // with upkeeps of 4000 and 2000 leaves 24000 and gets here.
        bool reaper = false;
        ForEachCreature(*this, [&reaper](CCreature& c) { reaper = reaper || (TypeFlags(c) & kTypeReaper) != 0; });
        if (reaper) {
            // Set only when a reaper was found, so a player who is short of mana without one is
            // tested again next turn and can still get the message later.
            PlayerFlags |= kFlagHasPlayedToDismissReaper;
            hint(kMessageDismissReaper, 0);
        }
    }
    // 4
    if (t == 300 * s && GetUmbrexSpellAvailability(kSpellHintAt300) == kAvailable &&
        world->GetUmbrexSpellType(kSpellHintAt300))
        hint(kMessageSpellHint, 0);
    // 5
    if (t == 7200 * s)
        hint(kMessageHint, 26);
    // 6
    if (t == 3000 * s) {
        // Counts the creatures without the worker bit; the hint goes out for 0 to 4 of them.
        int32_t fighters = 0;
        ForEachCreature(*this, [&fighters](CCreature& c) { fighters += (TypeFlags(c) & kTypeWorker) ? 0 : 1; });
        if (fighters < 5)
            hint(kMessageHint, 1);
    }
    // 7
    if (t % (2400 * s) == 0)
        hint(kMessageHint, 12 + int32_t(Draw(*world, 13, __LINE__)));
    // 8
    if (t % (1500 * s) == 0) {
        // One angry or dying creature is enough to hold this hint back until the next multiple of
        // 1500 seconds. The draw for its number is then not made either.
        bool troubled = false;
        ForEachCreature(*this, [&troubled](CCreature& c) {
            troubled = troubled || c.State.Anger.State != 0 || c.IsDying();
        });
        if (!troubled)
            hint(kMessageCreatureHint, 1 + int32_t(Draw(*world, 8, __LINE__)));
    }
}

// Tries one random tile a turn and does nothing unless it is lava, so the more of the map is lava,
// the more often a bubble rises.
void CPlayer::ProcessNeutralTurn()
{
    CWorld* world = WorldOf(*this);
    if (!world || !world->Map.Opened)
        return;
    const int32_t width = int32_t(world->Map.Width);
    const int32_t height = int32_t(world->Map.Height);
    // A map without an inner tile has nothing to pick from.
    if (width < 3 || height < 3)
        return;
    // The border is left out: with a width of 85 the draw gives 0 to 82 and x runs from 1 to 83,
    // never 0 or 84. This also keeps the GetMapElement call below inside the map.
    const int32_t x = 1 + int32_t(Draw(*world, uint32_t(width - 2), __LINE__));
    const int32_t y = 1 + int32_t(Draw(*world, uint32_t(height - 2), __LINE__));
    const MapElement* element = world->Map.GetMapElement(uint32_t(x), uint32_t(y));
    if (element->TerrainType != world->GetLavaTerrainTypeId())
        return;
    // Drawn only for a lava tile. The values 0, 1 and 2 index the three rare effects, and the
    // other 9997 give the common bubble.
    const uint32_t r = Draw(*world, 10000, __LINE__);
    const int32_t effect = r > 2 ? kEffectLavaBubble : kEffectLavaRare[r];
    world->CreateEffectAt(effect, TagId, CFixedVector{x * 4096 + 2048, y * 4096 + 2048, 4096}, 0, nullptr);
}

// Both kinds are counted before either is made. Nothing remembers what was produced earlier: the
// limit applies to the objects owned now, so one that is used up or changes owner makes room for
// another.
void CPlayer::ProduceRoomObjects()
{
    CWorld* world = WorldOf(*this);
    if (!world)
        return;
    // 1: one object a 9 tiles, at most 16 of each kind.
    const int32_t graveyardLimit = std::min(GetRoomAreaOfType(kRoomGraveyard) / 9, 16);
    // Torture rooms and prisons share one allowance: 20 tiles of one and 25 of the other make 45
    // and allow 5 objects. From 144 tiles on the limit stays at 16.
    const int64_t cells = int64_t(GetRoomAreaOfType(kRoomTorture)) + GetRoomAreaOfType(kRoomPrison);
    const int32_t prisonLimit = int32_t(std::min<int64_t>(cells / 9, 16));
    // 2
    int32_t graveyardObjects = 0;
    int32_t prisonObjects = 0;
    WalkTagList<CThing>(ThingsOwnedList[kThingObject], &CThing::PlayerNode, [&](CThing* thing) {
        if (const CObject* object = TagCast<CObject>(thing)) {
            graveyardObjects += object->TypeId == kObjectGraveyardProduce ? 1 : 0;
            prisonObjects += object->TypeId == kObjectPrisonProduce ? 1 : 0;
        }
    });
    // 3, 4
    auto produce = [&](uint8_t roomType, uint8_t objectType, int32_t height) {
        // The object is placed in a randomly chosen room of the type. Without such a room, or
        // without a position in it, the turn's chance passes and nothing is made.
        CRoom* room = nullptr;
        if (!ChooseRandomRoomOfType(roomType, &room))
            return;
        CFixedVector at{};
        if (!room->GetRandomTilePosition(&at))
            return;
        // Set after GetRandomTilePosition has filled in the point, so that the kind's own height
        // is the one that counts.
        at.z = height;
        CObject* made = nullptr;
        world->Things.CreateObject(objectType, TagId, at, &made);
    };
    // The draw is made only below the limit, so a full allowance uses no random number. The values
    // 95 to 99 pass, five in a hundred.
    if (graveyardObjects < graveyardLimit && Draw(*world, 100, __LINE__) >= 95)
        produce(kRoomGraveyard, kObjectGraveyardProduce, 7168);
    if (prisonObjects < prisonLimit && Draw(*world, 100, __LINE__) >= 95)
        produce(kRoomPrison, kObjectPrisonProduce, 4096);
}

// A killed player without kFlagGameFinished gets only the end handling and returns; everybody else
// goes through the regular steps. Those steps share the one turn number read at the top.
int32_t CPlayer::Update()
{
    CWorld* world = WorldOf(*this);
    if (!world)
        return 1;
    const int32_t turn = int32_t(world->GetGameTurn());
    // 1: a beaten player's end.
    if (KilledByPlayerId != 0 && !(PlayerFlags & kFlagGameFinished)) {
        // Clears the first of the six objectives that names this player and stops there; a second
        // one naming the same player would stay.
        for (int32_t i = 0; i < 6; ++i) {
            const LevelObjective* objective = world->GetLevelObjectiveForUpdate(i);
            if (objective && objective->Objective == TagId) {
                world->SetLevelObjective(i, 0, 0);
                break;
            }
        }
        // A player killed by the good or neutral side has lost. Killed by anyone else he counts as
        // beaten, and both he and the killer get an objective text.
        if (KilledByPlayerId == GoodPlayerId || KilledByPlayerId == NeutralPlayerId) {
            SetStatus(kPlayerStatusLost);
        } else {
            ObjectiveTextId = 701;
            ObjectiveActionPointId = 0;
            SetStatus(kPlayerStatusBeaten);
            // The killer may be gone by now, so the tag is tested before the table is read, and a
            // null killer just gets no text.
            CPlayer* killer =
                IsTagAlive(KilledByPlayerId) ? TagCast<CPlayer>(ThingTagTable[KilledByPlayerId]) : nullptr;
            if (killer) {
                killer->ObjectiveTextId = 702;
                killer->ObjectiveActionPointId = 0;
            }
        }
        const int32_t mode = GetSettings().Game.GameMode;
        if (mode == 1 && Number == 3)
            ProcessDefeatWithDestructors();
        else
            ProcessDefeat();
        // The last Umbrex player standing wins (not on a campaign level).
        if (mode != 1) {
            // Counted after SetStatus and the defeat handling, so the player who has just fallen
            // no longer has the playing status. With standing at 1, last is sure to be set.
            CPlayer* last = nullptr;
            int32_t standing = 0;
            WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* p) {
                if (p->Number >= 3 && p->Status == kPlayerStatusPlaying && !(p->PlayerFlags & kFlagEliminated)) {
                    ++standing;
                    last = p;
                }
            });
            if (standing == 1 && !(last->PlayerFlags & kFlagGameFinished))
                last->SetStatus(kPlayerStatusWon);
        }
        return 1;
    }
    // 2a: worker regeneration round the heart, two tiles out.
    if (!(PlayerFlags & kFlagEliminated) &&
        GetNumberOfCreaturesOfType(kWorkerType) < int32_t(Globals().GetU8(kVarFreeWorkers)) &&
        turn > ImpGenerateTick) {
        // The angle picks a point on a circle of 8192 units, two tiles, round the centre of the
        // heart's tile. At 512, a quarter turn, the sine is 65536 and the cosine 0, so x grows by
        // 8192 and y stays; at 0 the point lies 8192 towards smaller y.
        const int32_t a = int32_t(Draw(*world, 2048, __LINE__));
        const int64_t cx = int64_t(DungeonHeartPosition[0]) * 4096 + 2048;
        const int64_t cy = int64_t(DungeonHeartPosition[1]) * 4096 + 2048;
        const CFixedVector point{int32_t(cx + ((8192 * int64_t(SineOf(a))) >> 16)),
                                 int32_t(cy - ((8192 * int64_t(CosineOf(a))) >> 16)), 0};
        CastUmbrexSpellAtPoint(kSpellSummonWorker, point, 1);
        // The wait starts anew whether or not the cast brought a worker, since its result isn't
        // looked at. At turn 1000, with 10 seconds and 4 turns a second, the tick becomes 1040,
        // and the strict comparison above allows the next try at 1041.
        const int64_t next = int64_t(turn) + int64_t(Globals().GetI32(kVarWorkerInterval)) * GetTurnsPerSecond();
        ImpGenerateTick = int32_t(std::clamp<int64_t>(next, INT32_MIN, INT32_MAX));
    }
    // 2b, 2c
    ManaStep();
    ErodeOwnedWalls();
    // 2d: the recharge stands still while the spell is unaffordable.
    const int32_t spells = world->GetNumberOfUmbrexSpellTypes();
    for (int32_t i = 0; i < spells; ++i) {
        const uint8_t id = world->GetUmbrexSpellTypeIdAt(i);
        PlayerTypeInfo& info = UmbrexSpellInfo[id];
        // Zero marks a spell with no recharge to follow, so its two times are left alone.
        if (info.TimeLastCast == 0)
            continue;
        // Moving the cast time along with the clock freezes the elapsed time: cast at 100, last
        // checked at 150, now 151, the cast becomes 101 and 50 turns have still passed.
        if (!HasEnoughMana(GetUmbrexSpellCost(id)))
            info.TimeLastCast += turn - info.TimeLastChecked;
        // Kept up to date on affordable turns as well; otherwise the first unaffordable turn would
        // take back the whole stretch since the last check.
        info.TimeLastChecked = turn;
    }
    // 2e to 2g
    ProcessInstance();
    ProcessRoomPlacements();
    ProcessRoomRemovals();
    // The research order numbers its items from 1, so 0 names no item.
    if (ResearchPoint == 0)
        ChooseNextResearch();
    // 2h: the workers rescan their tasks from LastScanTick.
    if (turn >= PlayerScanTick || ImpsWantARescan) {
        // Either the tick or a request starts a rescan, and both end here: the request is cleared
        // and the next tick set 100 to 149 turns ahead, so an early request also puts off the
        // regular scan.
        LastScanTick = turn;
        ImpsWantARescan = 0;
        PlayerScanTick = turn + 100 + int32_t(Draw(*world, 50, __LINE__));
    }
    return 1;
}

// Makes a fixed number of random tries a turn, so the wear on any one wall doesn't depend on how
// many walls the player owns. A try that hits an unsuitable tile is spent, not repeated.
void CPlayer::ErodeOwnedWalls()
{
    CWorld* world = WorldOf(*this);
    if (!world || !world->Map.Opened)
        return;
    const int32_t tries = Globals().GetU8(kVarErosionTries);
    // The byte is read as signed, so a stored 246 means -10.
    const int32_t amount = int8_t(Globals().GetU8(kVarErosionAmount));
    const uint32_t width = world->Map.Width;
    const uint32_t height = world->Map.Height;
    for (int32_t i = 0; i < tries; ++i) {
        const int32_t x = 1 + int32_t(Draw(*world, width + 1, __LINE__));
        const int32_t y = 1 + int32_t(Draw(*world, height + 1, __LINE__));
        // The draws can fall beyond the map's edge, so this test has to come before GetMapElement.
        if (!world->Map.IsTileOnMap(x, y))
            continue;
        const MapElement* element = world->Map.GetMapElement(uint32_t(x), uint32_t(y));
        const TerrainDefinition& terrain = element->GetTerrain();
        // Only a wall that is solid, not indestructible, owned by this player, without a special
        // value and next to the player's own floor wears away.
        if ((terrain.Flags & (kTerrainSolid | kTerrainIndestructible)) != kTerrainSolid ||
            element->GetOwnerTag() != TagId || terrain.SpecialValue != 0 || !element->IsBesideOwnedFloor(TagId))
            continue;
        world->Map.ChangeTileHealth(x, y, &amount, TagId);
    }
}

// The computer player's share of its player's turn.
void CPlayer::ProcessComputerPlayerTurn()
{
    if (ComputerPlayer)
        ComputerPlayer->ProcessTurn();
}
