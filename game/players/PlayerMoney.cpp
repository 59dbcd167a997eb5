// A player's money, mana and upkeep. Gold is physical: it lies as piles in
// the player's gold rooms (the treasuries and the hearts not destroyed), and
// every change of a pile moves Money by the same amount (Treasury.cpp).
// Mana is a number that grows once a second from the player's tiles and
// shrinks by upkeeps and one-off costs.
//
// Units: mana and gold are plain amounts; rates are per second of game time
// (level variable 19 turns); ticks are game turns. Sums and products that
// can leave 32 bits are taken in 64 bits and clamped.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerStartMoney.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomManager.h"
#include "game/rooms/TreasuryStore.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/UmbrexSpellType.h"
#include "game/world/World.h"
#include "engine/EngineInterface.h"
#include "library/GameSettings.h"
#include "library/Log.h"
#include "library/Settings.h"

namespace {

constexpr uint8_t kRoomTreasury = 1;
constexpr uint8_t kRoomHeart = 5;
constexpr uint8_t kSpellPossession = 2;
constexpr uint8_t kSpellCallToArms = 3;
constexpr uint8_t kSpellSummonWorker = 4;
constexpr uint8_t kSpellReaper = 5;
constexpr uint8_t kWorkerType = 1;
constexpr uint32_t kTypeSummoned = 1u << 7;
constexpr uint32_t kTypeReaper = 1u << 14;
constexpr int32_t kCommandEndPossession = 21;
constexpr int32_t kMessageLowMana = 52;
constexpr int32_t kMessageNoMana = 53;

// Level variables read here.
constexpr int32_t kVarFreeWorkers = 94;            // 8-bit
constexpr int32_t kVarWarningInterval = 110;       // 8-bit, seconds
constexpr int32_t kVarHypnotisedPossession = 116;  // 16-bit
constexpr int32_t kVarLowManaThreshold = 125;      // 16-bit
constexpr int32_t kVarPossessionUpgrade = 226;     // 8-bit, percent
constexpr int32_t kVarCallToArmsUpgrade = 227;     // 8-bit, percent

int32_t Clamp32(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

CWorld* WorldOf(const CPlayer& player)
{
    if (player.Manager && player.Manager->World)
        return player.Manager->World;
    return OpenRoomManager ? OpenRoomManager->World : nullptr;
}

int32_t Turn(const CPlayer& player)
{
    const CWorld* world = WorldOf(player);
    return world ? int32_t(world->GetGameTurn()) : 0;
}

const GlobalVariables& Globals()
{
    static const GlobalVariables kNone{};
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? *globals : kNone;
}

int64_t Seconds(int64_t seconds)
{
    return seconds * int64_t(GetTurnsPerSecond());
}

bool IsGoldRoom(const CRoom& room)
{
    return room.TypeId == kRoomTreasury || (room.TypeId == kRoomHeart && !room.IsDestroyed());
}

std::vector<CRoom*> GoldRooms(const CPlayer& player)
{
    std::vector<CRoom*> rooms;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (IsGoldRoom(*room))
            rooms.push_back(room);
    });
    return rooms;
}

// The number of treasuries + 1, kept in 8 bits as the gold spread counts it.
uint8_t SpreadCount(const CPlayer& player)
{
    int32_t treasuries = 0;
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        treasuries += room->TypeId == kRoomTreasury ? 1 : 0;
    });
    return uint8_t(treasuries + 1);
}

const UmbrexSpellType* Spell(const CPlayer& player, uint8_t type)
{
    CWorld* world = WorldOf(player);
    return world ? world->GetUmbrexSpellType(type) : nullptr;
}

int32_t SpellUpkeep(const CPlayer& player, uint8_t type)
{
    const UmbrexSpellType* spell = Spell(player, type);
    return spell ? spell->Upkeep : 0;
}

CCreature* LiveCreature(uint16_t tag)
{
    return tag != 0 ? LiveCreatureOfTag(tag) : nullptr;
}

bool IsSummonedWorker(const CCreature& creature)
{
    const uint32_t flags = creature.TypeData ? creature.TypeData->TypeFlags : 0;
    return (flags & kCreatureTypeWorker) && (flags & kTypeSummoned);
}

int32_t CountSummonedWorkers(const CPlayer& player)
{
    int32_t count = 0;
    WalkTagList<CThing>(player.ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        if (CCreature* creature = TagCast<CCreature>(thing))
            count += IsSummonedWorker(*creature) ? 1 : 0;
    });
    return count;
}

void Message(const CPlayer& player, int32_t id, int32_t data)
{
    if (CWorld* world = WorldOf(player))
        world->MessageQueue.AddMessage(id, player.TagId, data, 0, 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Money.

int32_t CPlayer::AddMoney(int32_t amount, int32_t direct, int32_t column, int32_t row)
{
    if (amount > 0) {
        if (direct || column == 0 || row == 0) {
            Money = Clamp32(int64_t(Money) + amount);
            return 0;
        }
        int64_t left = amount;
        const uint8_t n = SpreadCount(*this);
        if (n != 0) {
            const std::vector<CRoom*> rooms = GoldRooms(*this);
            // Each pass stores from every room's first tile; the cursors
            // skip the tiles earlier passes left full.
            std::vector<GoldStoreCursor> cursors(rooms.size());
            bool stored = true;
            while (stored && left > 0) {
                stored = false;
                int64_t share = left / n;
                if (share == 0)
                    share = left;
                for (size_t i = 0; i < rooms.size(); ++i) {
                    CRoom* room = rooms[i];
                    const int64_t rest = StoreGoldAlongChain(*room, int32_t(share), cursors[i]);
                    if (rest != share) {
                        left -= share - rest;
                        stored = true;
                    }
                    if (left <= 0)
                        break;
                }
            }
        }
        if (left > 0) {
            // What the rooms cannot hold lies where it was earned.
            CWorld* world = WorldOf(*this);
            CObject* gold = nullptr;
            const CFixedVector at{column * 4096 + 2048, row * 4096 + 2048, 0};
            if (world && world->Things.CreateObject(objecttype::kGold, NeutralPlayerId, at, &gold) && gold)
                gold->AddGoldHeld(int32_t(left));
        }
        return 0;
    }
    const int64_t asked = -int64_t(amount);
    if (direct) {
        Money = Clamp32(int64_t(Money) - asked);
        return Clamp32(asked);
    }
    const uint8_t n = SpreadCount(*this);
    if (asked == 0 || n == 0)
        return 0;
    const std::vector<CRoom*> rooms = GoldRooms(*this);
    int64_t left = asked;
    int64_t taken = 0;
    while (left > 0) {
        const int64_t share = left / n;
        int64_t pass = 0;
        for (CRoom* room : rooms) {
            const int64_t tally = std::max<int64_t>(room->GetGoldTally(), 0);
            const int64_t take = std::min(tally, share != 0 ? share : left);
            if (take <= 0)
                continue;
            // What the piles gave: the tally, unless a pile was lost.
            const int64_t got = room->TakeGoldFromTile(room->FirstSlab[0], room->FirstSlab[1], int32_t(take));
            pass += got;
            left -= got;
        }
        taken += pass;
        if (pass == 0)
            break;
    }
    return Clamp32(taken);
}

// ---------------------------------------------------------------------------
// Mana.

int32_t CPlayer::AddMana(int32_t amount)
{
    const int64_t sum = int64_t(CurrentMana) + amount;
    if (amount >= 0)
        CurrentMana = Clamp32(std::min<int64_t>(sum, MaxMana));
    else
        CurrentMana = Clamp32(std::max<int64_t>(sum, 0));
    return CurrentMana;
}

void CPlayer::AddMaxMana(int32_t amount)
{
    MaxMana = Clamp32(int64_t(MaxMana) + amount);
}

int32_t StoreUnplacedMoney(CPlayer& player)
{
    int64_t held = 0;
    for (CRoom* room : GoldRooms(player))
        held += std::max<int32_t>(room->GetGoldTally(), 0);
    const int64_t unplaced = int64_t(player.Money) - held;
    if (unplaced <= 0)
        return 0;
    // Storing raises Money by what each pile takes: take the amount off
    // first, and give back what finds no room.
    player.Money = Clamp32(int64_t(player.Money) - unplaced);
    int32_t left = Clamp32(unplaced);
    CWorld* world = WorldOf(player);
    const MapElement* tile =
        world ? world->GetMapElement(player.DungeonHeartPosition[0], player.DungeonHeartPosition[1]) : nullptr;
    CRoom* heart = tile ? tile->GetRoom() : nullptr;
    if (heart && heart->TypeId == kRoomHeart && heart->Owner == player.TagId && !heart->IsDestroyed())
        left = heart->StoreGoldOnTile(player.DungeonHeartPosition[0], player.DungeonHeartPosition[1], left);
    WalkTagList<CRoom>(player.RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (left > 0 && room->TypeId == kRoomTreasury && room->GetGoldTally() < int32_t(room->GetGoldCapacity()))
            left = room->StoreGoldOnTile(room->FirstSlab[0], room->FirstSlab[1], left);
    });
    player.Money = Clamp32(int64_t(player.Money) + left);
    return Clamp32(unplaced - left);
}

void CPlayer::AddOneShotManaGain(int32_t amount)
{
    OneShotManaGain = Clamp32(int64_t(OneShotManaGain) + amount);
}

void CPlayer::AddOneShotManaLoss(int32_t amount)
{
    OneShotManaLoss = Clamp32(int64_t(OneShotManaLoss) + amount);
}

void CPlayer::AddImpUpkeep()
{
    const int32_t upkeep = SpellUpkeep(*this, kSpellSummonWorker);
    MaintainImpManaPerSecond = Clamp32(int64_t(MaintainImpManaPerSecond) + upkeep);
    ManaGainPerSecond = Clamp32(int64_t(ManaGainPerSecond) - upkeep);
}

void CPlayer::RemoveImpUpkeep()
{
    const int32_t upkeep = SpellUpkeep(*this, kSpellSummonWorker);
    MaintainImpManaPerSecond = Clamp32(int64_t(MaintainImpManaPerSecond) - upkeep);
    ManaGainPerSecond = Clamp32(int64_t(ManaGainPerSecond) + upkeep);
}

void CPlayer::AddTrapUpkeep(int32_t manaPerSecond)
{
    MaintainTrapManaPerSecond = Clamp32(int64_t(MaintainTrapManaPerSecond) + manaPerSecond);
    ManaGainPerSecond = Clamp32(int64_t(ManaGainPerSecond) - manaPerSecond);
}

void CPlayer::RemoveTrapUpkeep(int32_t manaPerSecond)
{
    MaintainTrapManaPerSecond = Clamp32(int64_t(MaintainTrapManaPerSecond) - manaPerSecond);
    ManaGainPerSecond = Clamp32(int64_t(ManaGainPerSecond) + manaPerSecond);
}

void CPlayer::WarnNotEnoughManaForTraps()
{
    const int32_t turn = Turn(*this);
    if (turn < LastTrapManaWarningTick)
        return;
    Message(*this, kMessageNoMana, 1);
    LastTrapManaWarningTick = Clamp32(int64_t(turn) + Seconds(15));
}

// Mana a second for the possessed creature, when the level makes possession
// cost mana: its type's cost scaled by its level (kept within 0..65534 above
// level 1), by the upgrade percentage, plus the extra for a creature that
// has hypnotised another.
int32_t CPlayer::GetPossessionManaCost(int32_t* applies)
{
    *applies = 0;
    CCreature* creature = LiveCreature(CreaturePossessed);
    if (!creature || creature->IsDead() || !(Globals().LevelFlagWord & 1u))
        return 0;
    *applies = 1;
    int64_t cost = creature->TypeData ? creature->TypeData->PossessionCost : 0;
    if (creature->Level > 1) {
        cost = GetLevelScaled(int32_t(cost), kLevelTablePossessionCost, creature->Level);
        cost = cost <= 0 ? 0 : cost > 65533 ? 65534 : cost;
    }
    if (GetUmbrexSpellUpgraded(kSpellPossession))
        cost = cost * Globals().GetU8(kVarPossessionUpgrade) / 100;
    if (creature->HypnotisedCreature != 0)
        cost += Globals().GetU16(kVarHypnotisedPossession);
    return Clamp32(cost);
}

int32_t CPlayer::GetCallToArmsManaCost()
{
    // Only a banner standing in the world costs mana: not one in the hand,
    // nor the flag of a call whose banner is gone.
    if (!IsCallToArmsActive() || Turn(*this) <= CallToArmsManaTick)
        return 0;
    uint16_t cost = uint16_t(SpellUpkeep(*this, kSpellCallToArms));
    if (GetUmbrexSpellUpgraded(kSpellCallToArms))
        cost = uint16_t(uint32_t(cost) * Globals().GetU8(kVarCallToArmsUpgrade) / 100);
    return cost;
}

uint16_t CPlayer::FindReaper()
{
    uint16_t found = 0;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        CCreature* creature = found ? nullptr : TagCast<CCreature>(thing);
        if (creature && creature->TypeData && (creature->TypeData->TypeFlags & kTypeReaper))
            found = creature->TagId;
    });
    return found;
}

int32_t CPlayer::GetReaperManaCost(CCreature** reaper)
{
    *reaper = nullptr;
    if (Status != kPlayerStatusPlaying)
        return 0;
    const uint16_t tag = FindReaper();
    CCreature* found = tag != 0 ? TagCast<CCreature>(GetTaggedObject(tag)) : nullptr;
    if (!found || (found->Flags2 & kCreatureIsOneShotReaper))
        return 0;
    const int32_t state = found->State.CurrentState;
    if (state == 235 || state == 237 || state == 242 || Turn(*this) <= found->HornyTick)
        return 0;
    *reaper = found;
    return SpellUpkeep(*this, kSpellReaper);
}

int32_t CPlayer::GetManaCosts()
{
    int64_t costs = int64_t(MaintainTrapManaPerSecond) + MaintainImpManaPerSecond;
    int32_t applies = 0;
    costs += GetPossessionManaCost(&applies);
    costs += GetCallToArmsManaCost();
    CCreature* reaper = nullptr;
    costs += GetReaperManaCost(&reaper);
    costs += OneShotManaLoss;
    return Clamp32(costs);
}

int32_t CPlayer::GetPotentialManaGain()
{
    const int64_t gross =
        int64_t(GetManaCosts()) + BasicManaPerSecond + ManaGainPerSecond + OneShotManaGain;
    return Clamp32(std::min<int64_t>(gross, MaxManaGainPerSecond));
}

void CPlayer::ManaStep()
{
    CWorld* world = WorldOf(*this);
    const int32_t t = Turn(*this);
    // 1: once a second.
    if (int64_t(t) < int64_t(ManaGainTick) + GetTurnsPerSecond())
        return;
    // The second is counted now, so that a step ended early below does not
    // credit the same second's mana again next turn.
    ManaGainTick = t;
    // 2
    OneShotManaGain = 0;
    OneShotManaLoss = 0;
    // 3
    const int64_t costs = GetManaCosts();
    const int64_t gross =
        std::min<int64_t>(costs + BasicManaPerSecond + ManaGainPerSecond + OneShotManaGain, MaxManaGainPerSecond);
    int64_t net = gross - costs;
    if (net > 0)
        net *= ManaIncreaseRate;
    // 4: the multiplayer regeneration setting halves or doubles it.
    const CGameSettings& game = GetSettings().Game;
    if (game.GameMode == 3) {
        if (game.ManaRegeneration == 0)
            net = 2 * net / 4;
        else if (game.ManaRegeneration == 2)
            net *= 2;
    }
    net = std::clamp<int64_t>(net, INT32_MIN, INT32_MAX);
    // 5
    const int64_t mana = int64_t(CurrentMana) + net;
    CurrentMana = Clamp32(net >= 0 ? std::min<int64_t>(mana, MaxMana) : std::max<int64_t>(mana, 0));
    // 6: the heart's empty-mana sample is presentation; the clock runs.
    if (CurrentMana == 0 && t > LastNoManaWarningTick)
        LastNoManaWarningTick = Clamp32(int64_t(t) + Seconds(Globals().GetU8(kVarWarningInterval)));
    // 7: possession the player can no longer pay for ends.
    int32_t applies = 0;
    const int32_t possession = GetPossessionManaCost(&applies);
    if (applies &&
        int64_t(CurrentMana) - MaintainTrapManaPerSecond - MaintainImpManaPerSecond < int64_t(possession)) {
        LogMessage("Kicking player out of possessed creature...\n");
        if (world) {
            PlayerCommand command;
            command.Type = kCommandEndPossession;
            command.Player = TagId;
            world->ExecuteCommand(command);
        }
        Message(*this, kMessageNoMana, 5);
        return;
    }
    // 8: a call to arms the player can no longer pay for collapses; a call
    // whose banner is gone ends.
    if (IsCallToArmsOn() && (CallToArmsTag == 0 || !LiveObjectOfTag(CallToArmsTag))) {
        EndCallToArms();
    } else if (IsCallToArmsActive() && t > CallToArmsManaTick) {
        const int32_t upkeep = GetCallToArmsManaCost();
        CObject* banner = LiveObjectOfTag(CallToArmsTag);
        if (banner && upkeep != 0 && upkeep > CurrentMana && banner->StateId != 15) {
            if (banner->TypeData)
                banner->RenderInfo.SetAnimation(banner->TypeData->GetAnimation(2), 0, 0, 1);
            banner->SetState(15);
            return;
        }
    }
    // 9: so does the reaper.
    CCreature* reaper = nullptr;
    const int32_t reaperCost = GetReaperManaCost(&reaper);
    if (reaper && reaperCost > CurrentMana) {
        reaper->BeginVanishing();
        return;
    }
    // 10: the low-mana warnings.
    const int64_t interval = Seconds(Globals().GetU8(kVarWarningInterval));
    if (CurrentMana < int32_t(Globals().GetU16(kVarLowManaThreshold))) {
        if (net <= 0 && (PlayerFlags & kPlayerFlagWarnAboutLowMana)) {
            if (LastLowManaWarningTick == 0) {
                LastLowManaMessageId = 1;
                LastLowManaWarningTick = Clamp32(int64_t(t) + interval);
            } else if (t >= LastLowManaWarningTick) {
                if (LastLowManaMessageId == 4 && CountSummonedWorkers(*this) <= Globals().GetU8(kVarFreeWorkers))
                    LastLowManaMessageId = 3;
                Message(*this, kMessageLowMana, LastLowManaMessageId);
                ++LastLowManaMessageId;
                if (LastLowManaMessageId > 4) {
                    PlayerFlags &= ~kPlayerFlagWarnAboutLowMana;
                    PlayerFlags |= kPlayerFlagCanPopImps;
                } else {
                    LastLowManaWarningTick = Clamp32(int64_t(LastLowManaWarningTick) + interval);
                }
            }
        }
    } else {
        LastLowManaWarningTick = 0;
        PlayerFlags &= ~kPlayerFlagCanPopImps;
        PlayerFlags |= kPlayerFlagWarnAboutLowMana;
    }
    // 11: then summoned workers leave, one an interval.
    if ((PlayerFlags & kPlayerFlagCanPopImps) && t > ImpPopScanTick) {
        PopImp();
        ImpPopScanTick = Clamp32(int64_t(t) + interval);
    }
}

void CPlayer::PopImp()
{
    if (CountSummonedWorkers(*this) <= Globals().GetU8(kVarFreeWorkers))
        return;
    std::vector<CCreature*> workers;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        CCreature* creature = TagCast<CCreature>(thing);
        if (creature && creature->TypeId == kWorkerType && !IsThingInHand(creature->TagId))
            workers.push_back(creature);
    });
    if (workers.empty())
        return;
    CCreature* chosen = nullptr;
    // The one lowest-level worker, when exactly one has that level.
    uint8_t lowest = 255;
    int32_t atLowest = 0;
    for (CCreature* worker : workers) {
        if (worker->Level < lowest) {
            lowest = worker->Level;
            atLowest = 0;
        }
        atLowest += worker->Level == lowest ? 1 : 0;
    }
    if (atLowest == 1) {
        for (CCreature* worker : workers)
            if (worker->Level == lowest)
                chosen = worker;
    }
    // Else the first idle one.
    for (size_t i = 0; !chosen && i < workers.size(); ++i)
        if (workers[i]->Idle != 0)
            chosen = workers[i];
    // Else the one farthest from the heart tile's centre (the first of
    // equals), squared distances in 20.12 fixed point.
    if (!chosen) {
        const int64_t cx = int64_t(DungeonHeartPosition[0]) * 4096 + 2048;
        const int64_t cy = int64_t(DungeonHeartPosition[1]) * 4096 + 2048;
        int64_t farthest = -1;
        for (CCreature* worker : workers) {
            const int64_t dx = worker->Position.x - cx;
            const int64_t dy = worker->Position.y - cy;
            const int64_t distance = (dx * dx) / 4096 + (dy * dy) / 4096;
            if (distance > farthest) {
                farthest = distance;
                chosen = worker;
            }
        }
    }
    chosen->Flags &= ~kCreatureDeadBodyOnDestroy;
    chosen->CountDownStartTick = Turn(*this);
    Message(*this, kMessageNoMana, 3);
}
