// The end of a player's game: the result once set (statistics, the result
// message, the campaign or pet-dungeon progress in the player settings, the
// victory sequences, the level score and the evil rating, and who else has
// won or lost in a multiplayer or skirmish game), its later fold into the
// player's flags, and the mean level of the player's creatures.
//
// Units: game turns unless a name says seconds (level variable 19 turns a
// second); world units (4096 a tile); levels as 20.12 fixed point where
// named.
#include "game/players/Player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/EngineInterface.h"
#include "game/bridge/Fixed.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/pc/PlayerInterface.h"
#include "game/players/PlayerManager.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/Random.h"
#include "library/Settings.h"

namespace {

const char* const kSource = "Game/Player";

// PlayerFlags bits of the end of a game.
constexpr uint32_t kFlagGameWonSequenceActive = 1u << 6;
constexpr uint32_t kFlagReaperCreatedForEndSequence = 1u << 11;
constexpr uint32_t kFlagGameWon = 1u << 18;
constexpr uint32_t kFlagEliminated = 1u << 19;
constexpr uint32_t kFlagGameFinished = 1u << 22;

// Game modes (a game setting).
constexpr int32_t kModeCampaign = 1;
constexpr int32_t kModeSkirmish = 2;
constexpr int32_t kModeMultiplayer = 3;
constexpr int32_t kModePetDungeon = 4;

// Campaign level statuses in the player settings.
constexpr int32_t kLevelCompleted = 1;
constexpr int32_t kLevelOpen = 2;
constexpr int32_t kLevelPassedOver = 3;

// Player commands run at once.
constexpr int32_t kCommandCameraTarget = 4;
constexpr int32_t kCommandCameraZoom = 6;
constexpr int32_t kCommandCameraMode = 15;
constexpr int32_t kCommandEndPossession = 21;
constexpr int32_t kCommandEndScreen = 116;

// Messages and objective texts.
constexpr uint16_t kTextLost = 703;
constexpr uint16_t kTextWon = 704;

// States the sequences put creatures in.
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateReaperFadeOut = 228;
constexpr int32_t kStateVanish = 242;
constexpr int32_t kStateCelebrate = 270;
constexpr int32_t kInstanceCelebrate = 57;

constexpr uint32_t kTypeFlagReaper = 1u << 14;
constexpr uint8_t kObjectGem = 28;
constexpr uint8_t kFirstSpecialObject = 117;
constexpr uint8_t kLastSpecialObject = 129;
constexpr uint8_t kRoomTorture = 12;
constexpr int32_t kVarPetDungeonHeroScore = 228;   // added to the level score per hero killed

// Campaign levels L + 25 and L + 30 keep the attempts of secret and
// pet-dungeon levels.
constexpr int32_t kSecretLevelAttemptBase = 25;
constexpr int32_t kPetDungeonAttemptBase = 30;

const GlobalVariables& Globals()
{
    static const GlobalVariables kNone{};
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? *globals : kNone;
}

CWorld* WorldOf(const CPlayer& player)
{
    return player.Manager ? player.Manager->World : nullptr;
}

uint32_t Draw(CWorld& world, uint32_t range, int line)
{
    return Random(range, &world.GameSeed, kSource, line);
}

void RunCommand(CWorld& world, const CPlayer& player, int32_t type, int32_t param1, int32_t param2,
                int32_t param3 = 0)
{
    PlayerCommand command;
    command.Type = type;
    command.Param1 = param1;
    command.Param2 = param2;
    command.Param3 = param3;
    command.Player = player.TagId;
    world.ExecuteCommand(command);
}

// Command 21 names the player in its third parameter as well.
void EndPossession(CWorld& world, const CPlayer& player)
{
    RunCommand(world, player, kCommandEndPossession, 0, 0, player.TagId);
}

// The live players of the manager's list, collected before anything acts
// on them (a result set on one may resolve the others).
std::vector<CPlayer*> LivePlayers(CWorld& world)
{
    std::vector<CPlayer*> out;
    WalkTagList<CPlayer>(world.Players.AllocatedList, &CPlayer::PlayerManagerNode,
                         [&out](CPlayer* p) { out.push_back(p); });
    return out;
}

// The tags of a player's things of one kind, collected first.
std::vector<uint16_t> OwnedTags(const CPlayer& player, int32_t kind)
{
    std::vector<uint16_t> out;
    WalkTagList<CThing>(player.ThingsOwnedList[kind], &CThing::PlayerNode,
                        [&out](CThing* thing) { out.push_back(thing->TagId); });
    return out;
}

uint32_t TypeFlagsOf(const CCreature& creature)
{
    return creature.TypeData ? creature.TypeData->TypeFlags : 0;
}

// Both players' Ally entries for each other set; a player is allied both
// ways with itself.
bool AlliedBothWays(const CPlayer& a, const CPlayer& b)
{
    if (&a == &b)
        return true;
    if (a.Number >= 8 || b.Number >= 8)
        return false;
    return a.Ally[b.Number] != 0 && b.Ally[a.Number] != 0;
}

int32_t Saturate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// The 68-byte statistics record, in the order of the saved block.
std::vector<uint8_t> StatisticsRecord(const Statistics& st)
{
    ByteWriter out;
    for (int32_t value : {st.DungeonHeartsDestroyed, st.EnemyCreaturesKilled, st.HeroesDestroyed, st.RoomsTakenOver,
                          st.RoomExtraPoints, st.LandOwned, st.GoldMined, st.ManaStored, st.ItemsManufactured,
                          st.CreaturesCommanded, st.CreaturesConverted, st.CreatureTraining})
        out.I32(value);
    out.U8(st.LevelWon);
    for (int32_t value : {st.OwnCreaturesKilled, st.MoneySpent, st.NumberOfThingsResearched, st.TimeTaken})
        out.I32(value);
    out.I8(st.SpecialsFound);
    out.I8(st.SpecialsMissed);
    out.I8(st.SecretLevelsMissed);
    return out.Data();
}

// The evil rating: the weighted sum of the statistics, in 64 bits and
// saturated to 32 (a long game's counts must not wrap the rating).
int32_t EvilRating(const Statistics& st)
{
    const int64_t training = int64_t(st.CreatureTraining >> 12) * 50 +
                             ((int64_t(st.CreatureTraining & 0xFFF) * 100 / 4096) * 50) / 100;
    const int64_t sum = int64_t(st.DungeonHeartsDestroyed) * 1000 + int64_t(st.EnemyCreaturesKilled) * 40 +
                        int64_t(st.HeroesDestroyed) * 50 + int64_t(st.RoomsTakenOver) * 5 +
                        int64_t(st.LandOwned) * 5 + int64_t(st.GoldMined) * 1 + int64_t(st.ManaStored) * 2 +
                        int64_t(st.ItemsManufactured) * 5 + int64_t(st.CreaturesCommanded) * 20 +
                        int64_t(st.CreaturesConverted) * 40 + training + int64_t(st.RoomExtraPoints);
    return Saturate(sum);
}

// The campaign's branches: the levels a win of L opens and passes over.
void OpenCampaignLevels(CPlayerSettings& settings, int32_t level)
{
    auto open = [&](std::initializer_list<int32_t> levels) {
        for (int32_t l : levels)
            settings.MarkLevelStatus(l, kLevelOpen);
    };
    auto passOver = [&](std::initializer_list<int32_t> levels) {
        for (int32_t l : levels)
            settings.MarkLevelStatus(l, kLevelPassedOver);
    };
    switch (level) {
    case 5: open({6, 7}); break;
    case 6: passOver({7}); open({8}); break;
    case 7: passOver({6}); open({8}); break;
    case 11: open({12, 13, 14}); break;
    case 12: passOver({13, 14}); open({15}); break;
    case 13: passOver({12, 14}); open({15}); break;
    case 14: passOver({13, 12}); open({15}); break;
    case 17: open({18, 19}); break;
    case 18: passOver({19}); open({20}); break;
    case 19: passOver({18}); open({20}); break;
    default: open({level + 1}); break;
    }
}

// The tile of a map element or null off the map.
MapElement* TileAt(CWorld& world, int32_t column, int32_t row)
{
    if (column < 0 || row < 0 || column >= int32_t(world.Map.Width) || row >= int32_t(world.Map.Height))
        return nullptr;
    return world.Map.GetMapElement(uint32_t(column), uint32_t(row));
}

uint8_t RoomTypeOfTile(CWorld& world, const MapElement& tile)
{
    const uint16_t tag = tile.GetRoomTag();
    const CRoom* room = tag ? world.Rooms.GetRoom(tag) : nullptr;
    return room ? room->TypeId : 0;
}

// A tile where the reaper may appear: on the map, marked (or any tile once
// the tries run long), not blocked, not a room tile of a type the reaper
// must not stand in, free of creatures, objects, doors and traps, and in a
// clear line from the gem.
bool IsEntranceTile(CWorld& world, int32_t column, int32_t row, int32_t tries, const CFixedVector& gem)
{
    MapElement* tile = TileAt(world, column, row);
    if (!tile)
        return false;
    if (tries <= 1023 && !world.IsTileMarked(column, row))
        return false;
    const CFixedVector centre{column * 4096 + 2048, row * 4096 + 2048, 0};
    if (!IsPositionUnblocked(centre))
        return false;
    switch (RoomTypeOfTile(world, *tile)) {
    case 3: case 5: case 11: case 13: case 16:
    case 18: case 19: case 20: case 21: case 22: case 23:
        return false;
    default:
        break;
    }
    bool occupied = false;
    WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&occupied](CThing* thing) {
        if (thing->Type == kThingCreature || thing->Type == kThingObject || thing->Type == kThingDoor ||
            thing->Type == kThingTrap)
            occupied = true;
    });
    if (occupied)
        return false;
    return world.Map.IsLineClear(gem, centre, 0, 1) != 0;
}

// The level's expected playing time in minutes and its 20.12 score scale:
// two values of the world's level-variable block that no level variable id
// reaches. The world clears the block when it opens a level and nothing
// writes them afterwards, so both are 0 and every level score is 0.
int64_t LevelPlayingMinutes()
{
    return 0;
}

int64_t LevelScoreScale()
{
    return 0;
}

} // namespace

void CPlayer::SetStatus(int32_t status)
{
    if (Status != kPlayerStatusPlaying)
        return;
    Status = status;
    CWorld* world = WorldOf(*this);
    if (!world)
        return;
    CPlayerSettings& settings = GetSettings().Player;
    const int32_t mode = GetSettings().Game.GameMode;
    const bool local = TagId == world->GetLocalPlayerId();
    const int32_t turn = int32_t(world->GetGameTurn());
    const int32_t perSecond = Globals().GameTicksPerSecond();

    // 2: the statistics of the game's end.
    Stats.ManaStored = CurrentMana;
    Stats.CreaturesCommanded = TotalNumberOfOwnedThings[kThingCreature];
    Stats.CreatureTraining = GetAverageCreatureLevel();
    Stats.TimeTaken = perSecond != 0 ? turn / perSecond : 0;

    // 3: the specials found, and what was missed (8-bit counts, never
    // below 0).
    uint8_t found = 0;
    for (uint16_t tag : OwnedTags(*this, kThingObject)) {
        const CObject* object = LiveObjectOfTag(tag);
        if (object && object->TypeId >= kFirstSpecialObject && object->TypeId <= kLastSpecialObject)
            ++found;
    }
    Stats.SpecialsFound = int8_t(uint8_t(Stats.SpecialsFound) + found);
    const int32_t missed = int32_t(Stats.SpecialsMissed) - Stats.SpecialsFound;
    Stats.SpecialsMissed = int8_t(std::max(missed, 0));
    const int32_t secretMissed = int32_t(Stats.SecretLevelsMissed) - settings.SecretLevelCount;
    Stats.SecretLevelsMissed = int8_t(std::max(secretMissed, 0));

    // 4: the other players' dying creatures this player struck last.
    for (CPlayer* other : LivePlayers(*world)) {
        if (other == this)
            continue;
        for (uint16_t tag : OwnedTags(*other, kThingCreature)) {
            const CCreature* creature = LiveCreatureOfTag(tag);
            if (!creature || creature->CreatureDying == 0 || creature->ModifyingPlayerId != TagId)
                continue;
            if (other->TagId == GoodPlayerId) {
                ++Stats.HeroesDestroyed;
                if (mode == kModePetDungeon && Number >= 3)
                    world->AddToLevelScore(Globals().GetI32(kVarPetDungeonHeroScore));
            } else {
                ++Stats.EnemyCreaturesKilled;
            }
        }
    }

    // 5: by result.
    const int32_t secret = settings.SecretLevelNumber;
    const int32_t level = settings.LevelNumber;
    if (status == kPlayerStatusLost) {
        if (CreaturePossessed != 0)
            EndPossession(*world, *this);
        if (local) {
            if (mode == kModeCampaign) {
                if (secret != 0) {
                    settings.IncrementLevelAttempts(secret + kSecretLevelAttemptBase);
                } else {
                    settings.MarkLevelStatus(level, kLevelOpen);
                    settings.IncrementLevelAttempts(level);
                    settings.SetTransferCreatureId(0);
                }
            } else if (mode == kModePetDungeon && settings.PetDungeonReplay == 0) {
                settings.IncrementLevelAttempts(settings.MpdLevelNumber + kPetDungeonAttemptBase);
            }
        }
        ObjectiveTextId = kTextLost;
        ObjectiveActionPointId = 0;
        Stats.LevelWon = 0;
        // The queue refuses a player whose Status is set, as it is by now.
        world->MessageQueue.AddMessage(kResultMessageLost, TagId, 0, 0, 1);
        settings.SetSlotValue(Number, GetLevelScore());
    } else if (status == kPlayerStatusWon) {
        ObjectiveTextId = kTextWon;
        ObjectiveActionPointId = 0;
        if (local) {
            if (mode == kModeCampaign) {
                if (secret != 0) {
                    settings.SetSecretLevelCompleted(secret - 1, 1);
                } else {
                    settings.MarkLevelStatus(level, kLevelCompleted);
                    OpenCampaignLevels(settings, level);
                }
            } else if (mode == kModePetDungeon && settings.PetDungeonReplay == 0) {
                settings.SetPetDungeonLevelCompleted(int32_t(settings.MpdLevelNumber) - 1, 1);
            }
        }
        Stats.LevelWon = 1;
        world->MessageQueue.AddMessage(kResultMessageWon, TagId, 0, 0, 1);
        // The victory sequence reads this machine's reveal marks: the local
        // player's alone, and never in a multiplayer game.
        if (local && mode != kModeMultiplayer) {
            const uint16_t flags = Globals().LevelFlagWord;
            const int32_t number = world->SecretLevelNumber;
            if (mode == kModeCampaign) {
                if (flags & (1u << 3))
                    settings.SetSecretLevelCompleted(number - 1, 1);
                if (flags & (1u << 4))
                    settings.SetSpecialLevelCompleted(number - 1, 1);
                if (flags & ((1u << 3) | (1u << 4)))
                    StartShortWonSequence();
                else
                    StartWonSequence();
            } else if (mode == kModePetDungeon) {
                StartShortWonSequence();
            }
        }
        if (CreaturePossessed != 0)
            EndPossession(*world, *this);
        settings.SetSlotValue(Number, GetLevelScore());
    }

    // 6
    Stats.LandOwned = DungeonArea;
    const std::vector<uint8_t> record = StatisticsRecord(Stats);
    settings.SetSlotRecord(Number, record.data());

    // 7: the evil rating of a campaign or pet-dungeon level.
    if (mode == kModeCampaign || mode == kModePetDungeon) {
        const int32_t rating = EvilRating(Stats);
        if (mode == kModePetDungeon)
            settings.LastPetDungeonEvilRating = rating;
        else
            settings.SetTotalEvilRating(secret != 0 ? secret + kSecretLevelAttemptBase : level, rating);
    }

    // 8: who else has won or lost. Each player's Status is set before it
    // resolves the others, so none is resolved twice.
    if (mode != kModeSkirmish && mode != kModeMultiplayer)
        return;
    const std::vector<CPlayer*> players = LivePlayers(*world);
    if (status == kPlayerStatusLost || status == kPlayerStatusBeaten) {
        // Once the level's time has run out, a loss decides nobody's win.
        if (world->LevelOptionByte & kLevelOptionTimeUp)
            return;
        std::vector<CPlayer*> remaining;
        for (CPlayer* p : players)
            if (p != this && p->Number >= 3 &&
                (p->Status == kPlayerStatusPlaying || p->Status == kPlayerStatusWon))
                remaining.push_back(p);
        if (remaining.size() == 1) {
            if (remaining[0]->Status == kPlayerStatusPlaying)
                remaining[0]->SetStatus(kPlayerStatusWon);
        } else if (remaining.size() > 1) {
            CPlayer* candidate = remaining.back();
            const bool allied = std::all_of(remaining.begin(), remaining.end(),
                                            [&](const CPlayer* p) { return AlliedBothWays(*p, *candidate); });
            if (allied) {
                candidate->SetStatus(kPlayerStatusWon);
                for (CPlayer* p : remaining)
                    if (p != candidate && p->Status == kPlayerStatusPlaying && AlliedBothWays(*p, *candidate))
                        p->SetStatus(kPlayerStatusWon);
            }
        }
    } else if (status == kPlayerStatusWon) {
        for (CPlayer* p : players)
            if (p != this && p->Number >= 3 && !AlliedBothWays(*this, *p))
                p->SetStatus(kPlayerStatusLost);
    }
}

void CPlayer::ApplyGameResult()
{
    // 1
    if (Status == kPlayerStatusWon) {
        PlayerFlags |= kFlagGameWon | kFlagGameFinished;
    } else {
        PlayerFlags = (PlayerFlags & ~kFlagGameWon) | kFlagGameFinished;
        if (Status == kPlayerStatusBeaten)
            PlayerFlags |= kFlagEliminated;
    }
    // 2
    Status = kPlayerStatusPlaying;
    CWorld* world = WorldOf(*this);
    if (!world)
        return;
    // 3
    RunCommand(*world, *this, kCommandEndScreen, 2, 0, 0);
    // 4, 5: the creatures are collected before any changes state.
    CCreature* reaper = nullptr;
    std::vector<uint16_t> idle;
    for (uint16_t tag : OwnedTags(*this, kThingCreature)) {
        CCreature* creature = LiveCreatureOfTag(tag);
        if (!creature)
            continue;
        if (TypeFlagsOf(*creature) & kTypeFlagReaper) {
            if (!reaper)
                reaper = creature;
            continue;
        }
        if ((creature->Flags & kCreatureInHand) || creature->IsImprisoned())
            continue;
        idle.push_back(tag);
    }
    for (uint16_t tag : idle)
        if (CCreature* creature = LiveCreatureOfTag(tag))
            creature->SetState(kStateIdle);
    if (GetSettings().Game.GameMode == kModeCampaign && reaper)
        reaper->SetState(kStateVanish);
}

int32_t CPlayer::GetAverageCreatureLevel()
{
    int64_t levels = 0;
    int64_t count = 0;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (const CCreature* creature = TagCast<CCreature>(thing)) {
            levels += creature->Level;
            ++count;
        }
    });
    if (count == 0)
        return 0;
    // (sum x 4096) / (count x 4096) in 20.12, the product in 64 bits.
    return Saturate(levels * CFixed::kOne * CFixed::kOne / (count * CFixed::kOne));
}

int32_t CPlayer::GetLevelScore()
{
    // Every score comes out 0 (see LevelPlayingMinutes); the steps are
    // still worked through in full.
    const int64_t p = LevelPlayingMinutes();
    const int64_t q = LevelScoreScale();
    const Statistics& st = Stats;
    auto trunc = [](double value) { return int64_t(value); };
    int64_t b = 0;
    switch (st.DungeonHeartsDestroyed) {
    case 1: b = 6; break;
    case 2: b = 8; break;
    case 3: b = 9; break;
    case 4: b = 10; break;
    default: break;
    }
    const int64_t k = trunc(133.0 / (double(st.HeroesDestroyed) + double(st.EnemyCreaturesKilled) + 13.3));
    const int64_t c = trunc(-83.0 / (double(st.CreaturesCommanded) + 8.3));
    const int64_t m = trunc(67.0 / (double(st.ItemsManufactured) + 6.7));
    const int64_t r = trunc(33.0 / (double(st.RoomsTakenOver) + 3.3));
    int64_t s = trunc(double(st.CreatureTraining >> 12) * 1.1111111111111112 - 1.1111111111111112) + b +
                (c - k - m - r) + 40;
    if (st.LevelWon)
        s += 10;
    s += trunc(90.0 / (double(st.OwnCreaturesKilled) + 9.0));
    CWorld* world = WorldOf(*this);
    const int32_t perSecond = Globals().GameTicksPerSecond();
    const int64_t t = world && perSecond != 0 ? int64_t(world->GetGameTurn()) / perSecond : 0;
    if (t <= 20 * p)
        s += 10;
    else if (t < 120 * p)
        s += 12 - (6 * t) / (60 * p);
    s -= trunc(33.0 / (double(st.CreaturesConverted) + 3.3));
    s += 10;
    const int64_t score = trunc(double(s) * double(q) / 4096.0);
    return Saturate(std::min<int64_t>(score, 100));
}

void CPlayer::StartWonSequence()
{
    CWorld* world = WorldOf(*this);
    if (!world || GetSettings().Game.GameMode == kModeMultiplayer)
        return;
    // 1
    HornyWorldEntrancePosition[0] = (int32_t(DungeonHeartPosition[0]) - 2) * 4096;
    HornyWorldEntrancePosition[1] = (int32_t(DungeonHeartPosition[1]) - 2) * 4096;
    HornyWorldEntrancePosition[2] = 0;
    // 2: the first gem of any live player.
    const CObject* gem = nullptr;
    for (CPlayer* p : LivePlayers(*world)) {
        for (uint16_t tag : OwnedTags(*p, kThingObject)) {
            const CObject* object = LiveObjectOfTag(tag);
            if (object && object->TypeId == kObjectGem) {
                gem = object;
                break;
            }
        }
        if (gem)
            break;
    }
    if (gem) {
        // 3: a free spot near the gem.
        GemX = gem->Position.x >> 12;
        GemY = gem->Position.y >> 12;
        GemId = gem->TagId;
        const CFixedVector from = gem->Position;
        bool placed = false;
        for (int32_t tries = 0; tries < 500 && !placed; ++tries) {
            const int32_t dx = int32_t(Draw(*world, 16, __LINE__)) - 8;
            const int32_t dy = int32_t(Draw(*world, 16, __LINE__)) - 8;
            if (tries < 128 && dx * dx + dy * dy <= 24)
                continue;
            const int32_t column = GemX + dx;
            const int32_t row = GemY + dy;
            if (!IsEntranceTile(*world, column, row, tries, from))
                continue;
            HornyWorldEntrancePosition[0] = column * 4096 + 2048;
            HornyWorldEntrancePosition[1] = row * 4096 + 2048;
            HornyWorldEntrancePosition[2] = 0;
            placed = true;
        }
        if (!placed) {
            HornyWorldEntrancePosition[0] = GemX * 4096;
            HornyWorldEntrancePosition[1] = GemY * 4096;
            HornyWorldEntrancePosition[2] = 0;
        }
        // 4: the player's reaper, or a new one for the sequence.
        CCreature* reaper = nullptr;
        for (uint16_t tag : OwnedTags(*this, kThingCreature)) {
            CCreature* creature = LiveCreatureOfTag(tag);
            if (creature && (TypeFlagsOf(*creature) & kTypeFlagReaper)) {
                reaper = creature;
                break;
            }
        }
        if (reaper) {
            PlayerFlags &= ~kFlagReaperCreatedForEndSequence;
            reaper->ReaperTimer = 0;
            reaper->Flags &= ~kCreatureIsOneShotReaper;
            reaper->StopAttacking();
            reaper->ResetAttackCreatureHits();
            reaper->SetState(kStateIdle);
            reaper->RevealMapAround();
            reaper->ForceVelocity = CFixedVector{};
            reaper->TransitiveVelocity = CFixedVector{};
        } else {
            const CFixedVector at{HornyWorldEntrancePosition[0], HornyWorldEntrancePosition[1],
                                  HornyWorldEntrancePosition[2]};
            if (!world->Things.NewCreature(world->GetHornedReaperTypeId(), TagId, at, &reaper) || !reaper)
                return;
            PlayerFlags |= kFlagReaperCreatedForEndSequence;
        }
        // 5
        reaper->StopAttacking();
        reaper->ResetAttackCreatureHits();
        if (reaper->SetState(kStateReaperFadeOut)) {
            RunCommand(*world, *this, kCommandCameraMode, 3, 0);
            RunCommand(*world, *this, kCommandCameraTarget, GemX + GemY * 65536, 0);
            RunCommand(*world, *this, kCommandCameraZoom, 22528, 1000);
        }
        PlayerFlags |= kFlagGameWonSequenceActive;
    }
    // 6
    RunCommand(*world, *this, kCommandEndScreen, 1, 0);
}

void CPlayer::StartShortWonSequence()
{
    CWorld* world = WorldOf(*this);
    if (!world || GetSettings().Game.GameMode == kModeMultiplayer)
        return;
    PlayerFlags |= kFlagGameWonSequenceActive;
    RunCommand(*world, *this, kCommandCameraTarget, DungeonHeartPosition[0] + DungeonHeartPosition[1] * 65536, 0);
    FireworksTime = int32_t(world->GetGameTurn()) + (CreaturePossessed != 0 ? 14 : 6);
    RunCommand(*world, *this, kCommandEndScreen, 1, 0);
    if (world->GameManager && world->GameManager->PlayerInterface)
        world->GameManager->PlayerInterface->UnlockInput();
    // The celebrants are collected before any of them changes state.
    std::vector<uint16_t> celebrants;
    for (uint16_t tag : OwnedTags(*this, kThingCreature)) {
        const CCreature* creature = LiveCreatureOfTag(tag);
        if (!creature)
            continue;
        const MapElement* tile = world->GetMapElementAtPoint(creature->Position);
        if (tile && RoomTypeOfTile(*world, *tile) == kRoomTorture)
            continue;
        celebrants.push_back(tag);
    }
    const uint32_t turn = world->GetGameTurn();
    for (uint16_t tag : celebrants) {
        CCreature* creature = LiveCreatureOfTag(tag);
        if (!creature)
            continue;
        creature->SetState(kStateIdle);
        // The celebration starts up to 23 turns late, so the crowd does
        // not cheer as one.
        const int32_t delay = int32_t(Draw(*world, 24, __LINE__));
        if (creature->StartInstance(kInstanceCelebrate, 0, 0, 0)) {
            creature->Instance.StartTime = int32_t(turn) + delay;
            creature->SetState(kStateCelebrate);
        }
    }
}
