// The computer player's attack and defence: it weighs strength as threat
// (the sum of its creatures' threat near a place), answers an attack on it
// with an event task that brings its creatures to the place by hand (or
// pulls them out when the fight is hopeless), picks an enemy to attack
// when it feels strong enough, digs a breach tunnel towards it and raises a
// call to arms at a rally point by the enemy's heart.
//
// Units: positions in world units (4096 a tile, a tile's centre 2048 in),
// tiles as map columns and rows. Threat sums are kept in 64 bits; an event's
// threat is stored saturated to its signed 16 bits, so a need that does not
// fit stays a need of the same sign.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/nav/CreatureNavigation.h"
#include "game/nav/NavigationPath.h"
#include "game/players/ComputerPlayer.h"
#include "game/players/ComputerPlayerCounters.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/Vector.h"

namespace {

const char* const kSource = "Game/ComputerPlayerAttack";

constexpr int32_t kEventRespondToAttack = 1;
constexpr int32_t kAvailable = 3;
constexpr int32_t kResearchable = 2;
constexpr uint8_t kRoomTypeHeart = 5;
constexpr uint8_t kRoomTypeLibrary = 6;
constexpr uint8_t kRoomTypePrison = 11;
constexpr uint8_t kSpellCallToArms = 3;
constexpr int32_t kCommandSlapObject = 63;
constexpr int32_t kStateDropped = 76;
constexpr uint32_t kTypeFlagWorker = 1u << 0;
constexpr uint32_t kTypeFlagNavigationA = 0x10;
constexpr uint32_t kTypeFlagNavigationB = 0x20;
constexpr uint32_t kTypeFlagReaper = 1u << 14;
constexpr int32_t kPlayerNumberHeroes = 1;
constexpr int32_t kPlayerNumberNeutral = 2;
// Threat sums round an attacked tile (10 tiles for the enemy, 4 for the
// own side) and round an attacked room or a target room (5 tiles).
constexpr int32_t kEnemyThreatRadius = 40960;
constexpr int32_t kOwnThreatRadius = 16384;
constexpr int32_t kRoomThreatRadius = 20480;
// A pull-out takes the creatures within 5 tiles ((dx^2 >> 12) + (dy^2 >> 12)).
constexpr int64_t kPullOutRange = 102400;
// The rally point is kept while four fifths of the creatures stand within
// 10 tiles of it.
constexpr int64_t kRallyGatherRange = 409600;
// Half the nearest-own-tile square, in tiles.
constexpr int32_t kNearestOwnTileReach = 5;
// FindNavigationPath works in 1/256 tile: world units >> 4; crossing each
// gate half-way.
constexpr int32_t kNavShift = 4;
constexpr int32_t kNavGateHalfWay = 8192;

constexpr int32_t TileCentre(int32_t tile)
{
    return tile * 4096 + 2048;
}

int16_t Saturate16(int64_t value)
{
    return int16_t(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// (dx^2 >> 12) + (dy^2 >> 12), each square in 64 bits.
int64_t ScaledDistance(int64_t dx, int64_t dy)
{
    return ((dx * dx) >> 12) + ((dy * dy) >> 12);
}

CCreature* LiveCreature(uint16_t tag)
{
    if (tag == 0 || !IsTagAlive(tag))
        return nullptr;
    CThing* thing = TagCast<CThing>(ThingTagTable[tag]);
    return thing && thing->Type == kThingCreature ? static_cast<CCreature*>(thing) : nullptr;
}

uint32_t TypeFlagsOf(const CCreature& creature)
{
    return creature.TypeData ? creature.TypeData->TypeFlags : 0;
}

bool IsWorker(const CCreature& creature)
{
    return (TypeFlagsOf(creature) & kTypeFlagWorker) != 0;
}

bool IsInHand(const CCreature& creature)
{
    return (creature.Flags & kCreatureInHand) != 0;
}

bool IsOnMap(const CCreature& creature)
{
    return !IsInHand(creature) && creature.MapWhoType != kMapWhoOffMap;
}

// The creature's type threat at its level.
int64_t CreatureThreat(const CCreature& creature)
{
    if (!creature.TypeData)
        return 0;
    return creature.TypeData->GetThreatAtLevel(creature.Level);
}

// The player's creatures in list order. The next tag is read before the
// visit, so a visit may move the creature it is given; a visit answering
// false ends the walk.
template <class Visit>
void WalkCreatures(const CPlayer& player, Visit&& visit)
{
    uint16_t tag = player.ThingsOwnedList[kThingCreature];
    while (tag != 0) {
        CCreature* creature = LiveCreature(tag);
        if (!creature)
            return;
        const uint16_t next = creature->PlayerNode.Next;
        if (!visit(*creature))
            return;
        tag = next;
    }
}

// The live players in the player manager's order.
template <class Visit>
void WalkPlayers(CWorld& world, Visit&& visit)
{
    WalkTagList<CPlayer>(world.Players.AllocatedList, &CPlayer::PlayerManagerNode, visit);
}

// The player's first room of the type that is not destroyed (no draw).
CRoom* FirstRoomOfType(const CPlayer& player, uint8_t type)
{
    CRoom* found = nullptr;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (!found && room->TypeId == type && !room->IsDestroyed())
            found = room;
    });
    return found;
}

CFixedVector RoomCentre(const CRoom& room)
{
    return CFixedVector{TileCentre(room.CentrePos[0]), TileCentre(room.CentrePos[1]), 0};
}

CFixedVector RoomFirstTileCentre(const CRoom& room)
{
    return CFixedVector{TileCentre(room.FirstSlab[0]), TileCentre(room.FirstSlab[1]), 0};
}

// The sum of the threat of all the player's creatures, wherever they are.
int64_t TotalThreat(const CPlayer& player)
{
    int64_t sum = 0;
    WalkCreatures(player, [&](CCreature& creature) {
        sum += CreatureThreat(creature);
        return true;
    });
    return sum;
}

// The test creature of a rally point: the first creature whose type has
// exactly one of the two navigation abilities, else the first creature.
CCreature* RallyTestCreature(const CPlayer& player)
{
    CCreature* first = nullptr;
    CCreature* chosen = nullptr;
    WalkCreatures(player, [&](CCreature& creature) {
        if (!first)
            first = &creature;
        const uint32_t flags = TypeFlagsOf(creature);
        if (((flags & kTypeFlagNavigationA) != 0) != ((flags & kTypeFlagNavigationB) != 0)) {
            chosen = &creature;
            return false;
        }
        return true;
    });
    return chosen ? chosen : first;
}

} // namespace

// ---------------------------------------------------------------------------
// The nearest own tile and the event ring.

// Over the 11 x 11 tiles round the centre, row by row: the tile on the map,
// not blocked and owned by the player that is nearest the centre (the
// first found of equals). A tile in column or row 0 counts as none.
static bool FindNearestOwnTile(CWorld& world, const CPlayer& player, int32_t cx, int32_t cy, ComputerPlayerTile* out)
{
    const CMap& map = world.Map;
    if (!map.Opened)
        return false;
    bool found = false;
    int64_t best = 0;
    int32_t bx = 0;
    int32_t by = 0;
    for (int32_t y = cy - kNearestOwnTileReach; y <= cy + kNearestOwnTileReach; ++y) {
        for (int32_t x = cx - kNearestOwnTileReach; x <= cx + kNearestOwnTileReach; ++x) {
            if (!map.IsTileOnMap(x, y) || world.IsTileBlocked(x, y))
                continue;
            if (map.GetMapElement(uint32_t(x), uint32_t(y))->GetOwnerTag() != player.TagId)
                continue;
            const int64_t d = int64_t(x - cx) * (x - cx) + int64_t(y - cy) * (y - cy);
            if (!found || d < best) {
                found = true;
                best = d;
                bx = x;
                by = y;
            }
        }
    }
    if (!found || bx == 0 || by == 0)
        return false;
    out->X = uint16_t(bx);
    out->Y = uint16_t(by);
    return true;
}

// The slot a new event goes into.
static int32_t NextEventSlot(const ComputerPlayer& cp)
{
    return int32_t((cp.CurrentEventTask + cp.NumberOfEventTasks) % kComputerPlayerEventSlots);
}

// Queues an event of kind 1 at the tile with the threat (saturated).
static void QueueEvent(ComputerPlayer& cp, ComputerPlayerTile tile, int64_t threat)
{
    const int32_t slot = NextEventSlot(cp);
    cp.EventTask[slot] = kEventRespondToAttack;
    cp.EventTaskInfo[slot] = EventTaskData{Saturate16(threat), 0, tile.X, tile.Y};
    cp.NumberOfEventTasks = cp.NumberOfEventTasks + 1;
}

// An event cancelled at its creation: its slot keeps the place and a zero
// threat, and is not counted.
static void CancelEvent(ComputerPlayer& cp, ComputerPlayerTile tile)
{
    EventTaskData& data = cp.EventTaskInfo[NextEventSlot(cp)];
    data.Threat = 0;
    data.X = tile.X;
    data.Y = tile.Y;
}

// Ends the event at the head of the ring.
static void FinishEvent(ComputerPlayer& cp)
{
    if (cp.NumberOfEventTasks == 0)
        return;
    cp.CurrentEventTask = (cp.CurrentEventTask + 1) % kComputerPlayerEventSlots;
    cp.NumberOfEventTasks = cp.NumberOfEventTasks - 1;
}

// ---------------------------------------------------------------------------
// The reactions to attack messages.

// The prisoner marks: each enemy creature is marked (or unmarked) as a
// body to bring to this player's prison, one Random(100) each.
static void MarkPrisoners(ComputerPlayer& cp, int line)
{
    CPlayer& self = *cp.Player;
    const uint16_t bit = uint16_t(1u << ((self.Number - 1) & 15));
    WalkPlayers(*cp.World, [&](CPlayer* other) {
        if (!self.IsEnemyOf(other->TagId))
            return;
        WalkCreatures(*other, [&](CCreature& creature) {
            if (Random(100, &cp.World->GameSeed, kSource, line) < cp.ImprisonPercentage)
                creature.HighPriorityBody = uint16_t(creature.HighPriorityBody | bit);
            else
                creature.HighPriorityBody = uint16_t(creature.HighPriorityBody & ~bit);
            return true;
        });
    });
}

// The threat round a point over every player of the game: the enemies'
// (an enemy with threat there becomes the attacker) and the allies' with the
// player's own.
static void SumThreats(ComputerPlayer& cp, const CFixedVector& centre, int32_t enemyRadius, int32_t ownRadius,
                       int32_t withTraps, int64_t* enemyThreat, int64_t* ownThreat)
{
    WalkPlayers(*cp.World, [&](CPlayer* other) {
        if (cp.Player->IsEnemyOf(other->TagId)) {
            const int32_t threat = other->GetThreatNear(centre, enemyRadius, withTraps);
            *enemyThreat += threat;
            if (threat != 0) {
                cp.AttackingPlayerId = other->TagId;
                cp.HaveBeenAttacked = 1;
            }
        } else {
            *ownThreat += other->GetThreatNear(centre, ownRadius, withTraps);
        }
    });
}

int32_t ComputerPlayer::ReactToAttack(PlayerMessage* message)
{
    // 1
    if (NumberOfEventTasks >= uint32_t(kComputerPlayerEventSlots))
        return 0;
    if (!World || !Player || !message)
        return 1;
    // An attack on a tile off the map is dealt with and queues nothing.
    const int32_t tx = message->Data1;
    const int32_t ty = message->Data2;
    if (!World->Map.Opened || !World->Map.IsTileOnMap(tx, ty))
        return 1;
    // 2
    if (FirstRoomOfType(*Player, kRoomTypePrison))
        MarkPrisoners(*this, __LINE__);
    // 3: the sums over every player of the game.
    const CFixedVector centre{TileCentre(tx), TileCentre(ty), 0};
    int64_t enemyThreat = 0;
    int64_t ownThreat = 0;
    SumThreats(*this, centre, kEnemyThreatRadius, kOwnThreatRadius, TrapsStartFights, &enemyThreat, &ownThreat);
    // 4
    ComputerPlayerTile own;
    const bool hasOwnTile = FindNearestOwnTile(*World, *Player, tx, ty, &own);
    const int64_t need = int64_t(BAThreatSuperiority) * enemyThreat / 100 - ownThreat;
    // 5, 6 and 7: a cancelled event leaves its place and a zero threat in
    // its slot.
    const ComputerPlayerTile place = hasOwnTile ? own : ComputerPlayerTile{uint16_t(tx), uint16_t(ty)};
    if (hasOwnTile && need >= 0)
        QueueEvent(*this, place, need);
    else if (!hasOwnTile && BARemoveIfCantReinforce && need > 0)
        QueueEvent(*this, place, -ownThreat);
    else
        CancelEvent(*this, place);
    FightGoingOn = 1;
    return 1;
}

int32_t ComputerPlayer::ReactToRoomAttack(PlayerMessage* message)
{
    if (NumberOfEventTasks >= uint32_t(kComputerPlayerEventSlots))
        return 0;
    if (!World || !Player || !message)
        return 1;
    // A room message whose tag names no live room is dealt with and queues
    // nothing.
    const int32_t roomTag = message->Data2;
    CRoom* room = roomTag > 0 && roomTag <= 0xFFFF ? World->Rooms.GetRoom(uint16_t(roomTag)) : nullptr;
    if (!room || !World->Map.Opened)
        return 1;
    // The prisoner marks, whether or not the player has a prison.
    MarkPrisoners(*this, __LINE__);
    const int32_t tx = room->CentrePos[0];
    const int32_t ty = room->CentrePos[1];
    const CFixedVector centre = RoomCentre(*room);
    int64_t enemyThreat = 0;
    int64_t ownThreat = 0;
    SumThreats(*this, centre, kRoomThreatRadius, kRoomThreatRadius, 0, &enemyThreat, &ownThreat);
    ComputerPlayerTile own;
    const bool hasOwnTile = FindNearestOwnTile(*World, *Player, tx, ty, &own);
    const int64_t need = int64_t(BAThreatSuperiority) * enemyThreat / 100 - ownThreat;
    // Always queued; a zero threat finishes on its first turn.
    if (hasOwnTile)
        QueueEvent(*this, own, need >= 0 ? need : 0);
    else
        QueueEvent(*this, ComputerPlayerTile{uint16_t(tx), uint16_t(ty)},
                   BARemoveIfCantReinforce && need > 0 ? -ownThreat : 0);
    FightGoingOn = 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Moving creatures to and from the event's place.

// From the tile one step right of (x, y), a square spiral (legs 1, 1, 2,
// 2, ...; right, down, left, up) to the first tile on the map, not solid,
// that the player owns.
static bool FindOwnTileBySpiral(const CMap& map, uint16_t owner, int32_t x, int32_t y, ComputerPlayerTile* out)
{
    static constexpr int32_t kStepX[4] = {1, 0, -1, 0};
    static constexpr int32_t kStepY[4] = {0, 1, 0, -1};
    const int32_t limit = 2 * int32_t(std::max(map.Width, map.Height));
    int32_t heading = 0;
    for (int32_t leg = 1; leg < limit; ++leg) {
        for (int32_t twice = 0; twice < 2; ++twice) {
            for (int32_t i = 0; i < leg; ++i) {
                x += kStepX[heading];
                y += kStepY[heading];
                if (!map.IsTileOnMap(x, y))
                    continue;
                const MapElement& element = *map.GetMapElement(uint32_t(x), uint32_t(y));
                if (!(element.GetTerrain().Flags & kTerrainSolid) && element.GetOwnerTag() == owner) {
                    out->X = uint16_t(x);
                    out->Y = uint16_t(y);
                    return true;
                }
            }
            heading = (heading + 1) & 3;
        }
    }
    return false;
}

// A creature that may be sent to reinforce a place.
static bool CanReinforce(CCreature& creature)
{
    const uint32_t flags = TypeFlagsOf(creature);
    if ((flags & kTypeFlagWorker) || (flags & kTypeFlagReaper))
        return false;
    if (creature.IsInCallToArms() || !creature.IsAvailableToFight(0))
        return false;
    if (creature.Health <= creature.GetMaxHealth() / 2)
        return false;
    const int32_t group = creature.State.GetGroup();
    if (group == 3 || group == 7 || group == 22)
        return false;
    return !IsInHand(creature) && creature.State.CurrentState != kStateDropped && !creature.IsKnockedDown();
}

uint8_t ComputerPlayer::RespondToAttack(uint8_t budget)
{
    if (NumberOfEventTasks == 0)
        return budget;
    EventTaskData& event = EventTaskInfo[CurrentEventTask % kComputerPlayerEventSlots];
    int64_t threat = event.Threat;
    // Nothing to bring or take away: the event is done.
    if (!World || !Player || threat == 0) {
        event.Threat = 0;
        FinishEvent(*this);
        return 0;
    }
    auto finish = [&] {
        event.Threat = 0;
        FinishEvent(*this);
        return uint8_t(0);
    };
    const CMap& map = World->Map;
    if (threat > 0) {
        // Reinforce: the first creature able to fight is brought to the
        // place; its threat counts whether or not it could be moved, so an
        // event never stalls on one creature.
        while (budget > 0) {
            budget = uint8_t(budget - 1);
            CCreature* chosen = nullptr;
            WalkCreatures(*Player, [&](CCreature& creature) {
                if (!CanReinforce(creature))
                    return true;
                chosen = &creature;
                return false;
            });
            if (!chosen)
                return finish();
            if (chosen->CanBePickedUpBy(Player->TagId)) {
                const bool ours = map.Opened && map.IsTileOnMap(int32_t(event.X), int32_t(event.Y)) &&
                                  map.GetMapElement(event.X, event.Y)->GetOwnerTag() == Player->TagId;
                ComputerPlayerTile tile{event.X, event.Y};
                bool drop = ours;
                if (!ours && map.Opened && FindOwnTileBySpiral(map, Player->TagId, event.X, event.Y, &tile)) {
                    event.X = tile.X;
                    event.Y = tile.Y;
                    drop = true;
                }
                if (drop)
                    MoveCreatureByHand(chosen, DropPointOfTile(tile.X, tile.Y));
            }
            threat -= CreatureThreat(*chosen);
            if (threat < 1)
                return finish();
            event.Threat = Saturate16(threat);
        }
        return budget;
    }
    // Pull out: the creatures within 5 tiles of the place go back to the
    // heart. The threat counts whether or not the creature could be
    // moved, so the event never stalls on one creature either.
    const CFixedVector centre{TileCentre(event.X), TileCentre(event.Y), 0};
    while (budget > 0) {
        budget = uint8_t(budget - 1);
        CCreature* chosen = nullptr;
        WalkCreatures(*Player, [&](CCreature& creature) {
            if (ScaledDistance(int64_t(creature.Position.x) - centre.x, int64_t(creature.Position.y) - centre.y) >=
                kPullOutRange)
                return true;
            if ((TypeFlagsOf(creature) & kTypeFlagReaper) || creature.IsInCallToArms())
                return true;
            if (IsRecentlyDropped(creature) || IsInHand(creature) || creature.State.CurrentState == kStateDropped)
                return true;
            chosen = &creature;
            return false;
        });
        if (!chosen)
            return finish();
        if (chosen->CanBePickedUpBy(Player->TagId))
            MoveCreatureByHand(chosen,
                               DropPointOfTile(Player->DungeonHeartPosition[0], Player->DungeonHeartPosition[1]));
        threat += CreatureThreat(*chosen);
        if (threat >= 0)
            return finish();
        event.Threat = Saturate16(threat);
    }
    return budget;
}

// ---------------------------------------------------------------------------
// Deciding on an attack.

CRoom* ComputerPlayer::FindFarthestRoom()
{
    if (!Player)
        return nullptr;
    const int64_t hx = Player->DungeonHeartPosition[0];
    const int64_t hy = Player->DungeonHeartPosition[1];
    CRoom* farthest = nullptr;
    int64_t best = -1;
    WalkTagList<CRoom>(Player->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        const int64_t dx = int64_t(room->CentrePos[0]) - hx;
        const int64_t dy = int64_t(room->CentrePos[1]) - hy;
        if (dx * dx + dy * dy > best) {
            best = dx * dx + dy * dy;
            farthest = room;
        }
    });
    return farthest;
}

// The enemy's room chosen for a first attack by IAFirstEnd: 1 a random
// room, 2 the room with the least enemy threat near its centre, 3 the one
// with the most, 0 its heart.
static CRoom* ChooseFirstTargetRoom(CPlayer& enemy, uint32_t how)
{
    if (how == 1)
        return enemy.ChooseRandomRoom();
    if (how == 0)
        return FirstRoomOfType(enemy, kRoomTypeHeart);
    CRoom* chosen = nullptr;
    int32_t best = 0;
    WalkTagList<CRoom>(enemy.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        const int32_t threat = enemy.GetThreatNear(RoomCentre(*room), kRoomThreatRadius, 0);
        if (!chosen || (how == 2 ? threat < best : threat > best)) {
            chosen = room;
            best = threat;
        }
    });
    return chosen;
}

int32_t ComputerPlayer::DecideAttack()
{
    // 1
    if (!World || !Player || NeverAttack || CannotAttackCounter != 0 || CallToArmsInUse)
        return 0;
    // 2: ready only with every creature trained far enough, and, as the
    // tuning asks, every room built and every spell researched.
    if (RaiseCreatureLevels() != 1)
        return 0;
    if (IAAllRoomsPlaced && !AllRoomsBuilt)
        return 0;
    if (IAAllSpellsResearched) {
        const int32_t spellTypes = std::min(World->GetNumberOfUmbrexSpellTypes(), 255);
        for (int32_t spell = 1; spell <= spellTypes; ++spell) {
            if (Player->GetUmbrexSpellAvailability(uint8_t(spell)) == kResearchable) {
                if (FirstRoomOfType(*Player, kRoomTypeLibrary))
                    MakeRoomForResearcher();
                return 0;
            }
        }
    }
    // 3: the candidates.
    const bool onlyAttackers = IAOnlyAttackAttackers != 0;
    std::vector<CPlayer*> candidates;
    if (onlyAttackers) {
        if (!HaveBeenAttacked)
            return 0;
        CPlayer* attacker = World->GetPlayer(AttackingPlayerId);
        HaveBeenAttacked = 0;
        AttackingPlayerId = 0;
        if (!attacker || attacker == Player || attacker->Number >= kComputerPlayerBreaches)
            return 0;
        candidates.push_back(attacker);
    } else {
        WalkPlayers(*World, [&](CPlayer* other) {
            if (other->Number == kPlayerNumberHeroes || other->Number == kPlayerNumberNeutral ||
                other->Number >= kComputerPlayerBreaches)
                return;
            if (other->Status == kPlayerStatusBeaten || other->Status == kPlayerStatusLost)
                return;
            if (Player->IsEnemyOf(other->TagId))
                candidates.push_back(other);
        });
    }
    const int64_t ownThreat = TotalThreat(*Player);
    CPlayer* target = nullptr;
    int64_t targetDistance = 0;
    for (CPlayer* enemy : candidates) {
        ComputerPlayerBreach& breach = EnemyBreaches[enemy->Number];
        // 4: no new breach allowed: through an old one.
        if (breach.TunnelsLeft == 0) {
            BlibBlubBlob &= ~0xFu;
            ComputerPlayerTunnel* old = nullptr;
            for (ComputerPlayerTunnel& tunnel : breach.Tunnels) {
                if (tunnel.Start.X != 0) {
                    old = &tunnel;
                    break;
                }
            }
            if (!old) {
                if (onlyAttackers)
                    return 0;
                continue;
            }
            DigRoomAtCurrent = old->Start;
            DigRoomAt = old->End;
            old->Start.X = 0;
            Task = 7;
            NextTask = 4;
            WallHug = 0;
            TaskTimeCounter = 0;
            if (!onlyAttackers) {
                bool more = false;
                for (const ComputerPlayerTunnel& tunnel : breach.Tunnels)
                    more = more || tunnel.Start.X != 0;
                CannotAttackCounter = more ? 0 : int32_t(WaitBeforeAttackingAgain) * 4;
            }
            return 1;
        }
        // 5: strong enough against the enemy's whole threat.
        const int64_t needed = int64_t(IAThreatSuperiority) * TotalThreat(*enemy) / 100;
        if (ownThreat < needed) {
            if (onlyAttackers)
                return 0;
            continue;
        }
        const int64_t dx = int64_t(enemy->DungeonHeartPosition[0]) - Player->DungeonHeartPosition[0];
        const int64_t dy = int64_t(enemy->DungeonHeartPosition[1]) - Player->DungeonHeartPosition[1];
        const int64_t distance = dx * dx + dy * dy;
        if (!target || distance < targetDistance) {
            target = enemy;
            targetDistance = distance;
        }
    }
    if (!target)
        return 0;
    // 6
    const uint16_t bit = uint16_t(1u << target->Number);
    PlayersAttackedFlags = uint16_t(PlayersAttackedFlags | bit);
    // 7: the rooms at both ends.
    CRoom* targetRoom = nullptr;
    CRoom* startRoom = nullptr;
    if (onlyAttackers) {
        const CFixedVector heart{TileCentre(Player->DungeonHeartPosition[0]),
                                 TileCentre(Player->DungeonHeartPosition[1]), 0};
        target->FindNearestRoom(heart, &targetRoom);
        if (targetRoom)
            Player->FindNearestRoom(RoomFirstTileCentre(*targetRoom), &startRoom);
    } else if (FirstAttackFlag & bit) {
        startRoom = Player->ChooseRandomRoom();
        targetRoom = target->ChooseRandomRoom();
    } else {
        FirstAttackFlag = uint16_t(FirstAttackFlag | bit);
        targetRoom = ChooseFirstTargetRoom(*target, IAFirstEnd);
        if (targetRoom) {
            switch (IAFirstStart) {
            case 1: startRoom = Player->ChooseRandomRoom(); break;
            case 2: startRoom = FirstRoomOfType(*Player, kRoomTypeHeart); break;
            case 3: Player->FindNearestRoom(RoomFirstTileCentre(*targetRoom), &startRoom); break;
            default: startRoom = FindFarthestRoom(); break;
            }
        }
    }
    // Without a room at either end no tunnel can be dug.
    if (!targetRoom || !startRoom)
        return 0;
    // 8
    Task = 7;
    NextTask = 4;
    WallHug = 0;
    TaskTimeCounter = 0;
    if (onlyAttackers)
        DigRoomAt = ComputerPlayerTile{targetRoom->FirstSlab[0], targetRoom->FirstSlab[1]};
    else
        DigRoomAt = ComputerPlayerTile{targetRoom->CentrePos[0], targetRoom->CentrePos[1]};
    DigRoomAtCurrent = ComputerPlayerTile{startRoom->CentrePos[0], startRoom->CentrePos[1]};
    ComputerPlayerBreach& breach = EnemyBreaches[target->Number];
    breach.TunnelsLeft = uint8_t(breach.TunnelsLeft - 1);
    BlibBlubBlob = (BlibBlubBlob & ~0xFu) | ((uint32_t(target->Number) + 1) & 0xFu);
    // 9: with the last breach dug and no call to arms up, the rally point
    // starts by the heart and moves to the tunnel's start when a creature
    // can get there.
    if (CallToArmsUsage != 0 || breach.TunnelsLeft != 0 || Player->IsCallToArmsOn())
        return 1;
    CallToArmsPos[0] = TileCentre(Player->DungeonHeartPosition[0] + 2);
    CallToArmsPos[1] = TileCentre(Player->DungeonHeartPosition[1] + 2);
    CallToArmsPos[2] = 0;
    CCreature* tester = RallyTestCreature(*Player);
    if (!tester)
        return 1;
    const CFixedVector first{CallToArmsPos[0], CallToArmsPos[1], 0};
    if (CountedRouteTest(IsCreatureRouteAvailable(tester, first, 0))) {
        const CFixedVector start{TileCentre(DigRoomAtCurrent.X), TileCentre(DigRoomAtCurrent.Y), 0};
        if (CountedRouteTest(IsCreatureRouteAvailable(tester, start, 0))) {
            CallToArmsPos[0] = start.x;
            CallToArmsPos[1] = start.y;
        } else if (World->Map.Opened) {
            // The start room's tiles in their chain order; the chain is
            // walked at most once round the map.
            int32_t x = startRoom->FirstSlab[0];
            int32_t y = startRoom->FirstSlab[1];
            const int32_t limit = int32_t(World->Map.Width) * int32_t(World->Map.Height);
            for (int32_t n = 0; n < limit && World->Map.IsTileOnMap(x, y); ++n) {
                const CFixedVector at{TileCentre(x), TileCentre(y), 0};
                if (CountedRouteTest(IsCreatureRouteAvailable(tester, at, 0))) {
                    CallToArmsPos[0] = at.x;
                    CallToArmsPos[1] = at.y;
                    break;
                }
                const MapElement& element = *World->Map.GetMapElement(uint32_t(x), uint32_t(y));
                if (element.NextRoomTile[0] == 0 && element.NextRoomTile[1] == 0)
                    break;
                x = element.NextRoomTile[0];
                y = element.NextRoomTile[1];
            }
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The call to arms.

int32_t ComputerPlayer::ChooseAttackRallyPoint()
{
    if (!World || !Player)
        return 0;
    for (int32_t n = 1; n < 16; ++n) {
        const uint16_t bit = uint16_t(1u << n);
        if (!(PlayersAttackedFlags & bit))
            continue;
        CPlayer* enemy = World->Players.FindLivePlayer(n);
        CRoom* heart = enemy ? FirstRoomOfType(*enemy, kRoomTypeHeart) : nullptr;
        if (!heart) {
            PlayersAttackedFlags = uint16_t(PlayersAttackedFlags & ~bit);
            continue;
        }
        const int32_t dx = Random(2, &World->GameSeed, kSource, __LINE__) != 0 ? -2 : 2;
        const int32_t dy = Random(2, &World->GameSeed, kSource, __LINE__) != 0 ? -2 : 2;
        const CFixedVector point{TileCentre(heart->CentrePos[0] + dx), TileCentre(heart->CentrePos[1] + dy), 0};
        CCreature* tester = RallyTestCreature(*Player);
        if (!tester || !CountedRouteTest(IsCreatureRouteAvailable(tester, point, 0)))
            continue;
        if (CallToArmsUsage != 0) {
            CallToArmsPos[0] = point.x;
            CallToArmsPos[1] = point.y;
            CallToArmsPos[2] = 0;
            return 1;
        }
        if (!CallToArmsInUse)
            return 1;
        // The call walks on towards the point once four fifths of the
        // fighters have gathered at it.
        int64_t total = 0;
        int64_t gathered = 0;
        WalkCreatures(*Player, [&](CCreature& creature) {
            if (IsWorker(creature))
                return true;
            ++total;
            if (ScaledDistance(int64_t(creature.Position.x) - CallToArmsPos[0],
                               int64_t(creature.Position.y) - CallToArmsPos[1]) < kRallyGatherRange)
                ++gathered;
            return true;
        });
        if (gathered * 5 / 4 >= total) {
            NavigationPath path;
            if (CountedRouteTest(FindNavigationPath(path, CallToArmsPos[0] >> kNavShift, CallToArmsPos[1] >> kNavShift,
                                                    point.x >> kNavShift, point.y >> kNavShift, kNavGateHalfWay)) &&
                path.Count > 0) {
                CallToArmsPos[0] = path.Points[0].x << kNavShift;
                CallToArmsPos[1] = path.Points[0].y << kNavShift;
            }
        }
        return 1;
    }
    return 0;
}

uint8_t ComputerPlayer::ProcessAttack(uint8_t budget)
{
    if (!World || !Player)
        return budget;
    // 1
    if (CallToArmsInUse && CallToArmsUsage != 0) {
        UpdateCallToArms();
        return budget;
    }
    // 2
    if (CannotAttackCounter != 0 || !ChooseAttackRallyPoint())
        return budget;
    // 3
    const CFixedVector point{CallToArmsPos[0], CallToArmsPos[1], CallToArmsPos[2]};
    if (Player->GetUmbrexSpellAvailability(kSpellCallToArms) == kAvailable &&
        Player->CastUmbrexSpellAtPoint(kSpellCallToArms, point, 0)) {
        CallToArmsInUse = 1;
        CallToArmsCounter = RemoveCallToArmsAfter;
        if (CallToArmsUsage == 1 && NumberOfEventTasks < uint32_t(kComputerPlayerEventSlots)) {
            ComputerPlayerTile own;
            if (FindNearestOwnTile(*World, *Player, CallToArmsPos[0] >> 12, CallToArmsPos[1] >> 12, &own))
                QueueEvent(*this, own, TotalThreat(*Player) / 2);
        }
    }
    // 4
    return uint8_t(budget - 1);
}

void ComputerPlayer::UpdateCallToArms()
{
    if (!World || !Player || !CallToArmsInUse)
        return;
    bool remove = CallToArmsCounter == 0;
    if (!remove) {
        // Enemy creatures on the map near the call (and each enemy heart
        // that near counts one more).
        const int64_t cx = TileCentre(CallToArmsPos[0] >> 12);
        const int64_t cy = TileCentre(CallToArmsPos[1] >> 12);
        const int64_t range = int64_t(RemoveCallToArmsWithinRange) * RemoveCallToArmsWithinRange * 4096;
        int64_t near = 0;
        WalkPlayers(*World, [&](CPlayer* other) {
            if (!Player->IsEnemyOf(other->TagId))
                return;
            WalkCreatures(*other, [&](CCreature& creature) {
                if (IsOnMap(creature) &&
                    ScaledDistance(creature.Position.x - cx, creature.Position.y - cy) < range)
                    ++near;
                return true;
            });
            if (CRoom* heart = FirstRoomOfType(*other, kRoomTypeHeart)) {
                const CFixedVector at = RoomCentre(*heart);
                if (ScaledDistance(at.x - cx, at.y - cy) < range)
                    ++near;
            }
        });
        remove = near < int64_t(RemoveCallToArmsEnemyCreatures);
    }
    if (!remove) {
        int64_t own = 0;
        WalkCreatures(*Player, [&](CCreature& creature) {
            if (!IsWorker(creature) && IsOnMap(creature))
                ++own;
            return true;
        });
        remove = own < int64_t(RemoveCallToArmsOwnCreatures);
    }
    if (!remove)
        return;
    CallToArmsInUse = 0;
    IssueCommand(kCommandSlapObject, Player->CallToArmsTag, 0, 0);
    CannotAttackCounter = int32_t(WaitBeforeAttackingAgain) * 4;
}
