// The casino (room type 15): creatures gamble their wages in it; every four
// seconds each gambler costs its owner gold on the room's pay-out tile (mode
// 0) or loses its own (mode 1), and a jackpot turns the room into a party
// while the winner goes to be paid out of a treasury.
//
// Per-type data (little-endian): 0 DripEffectCounter (8-bit), 1 ModeSwitch
// (8-bit, 0 or 1), 2 PayOutPlacementX and 6 PayOutPlacementY (32-bit tile),
// 10 Activation (32-bit, 1 with the mode switch in place).
// Times in game turns; gold in coins; positions in world units.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/players/Player.h"
#include "game/players/PlayerManager.h"
#include "game/players/PlayerMessageQueue.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomManager.h"
#include "game/rooms/RoomTypeSupport.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/Random.h"

namespace {

constexpr uint8_t kRoomCasino = 15;
constexpr int32_t kDataMode = 1;
constexpr int32_t kDataPayOutX = 2;
constexpr int32_t kDataPayOutY = 6;
constexpr uint8_t kObjectSwitch = 95;
constexpr uint8_t kObjectLooseGold = 1;
constexpr int32_t kSwitchHeight = 4096;
constexpr int32_t kSwitchScale = 1024;
constexpr int32_t kObjectStateMode0 = 48;
constexpr int32_t kObjectStateMode1 = 49;
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateChooseGame = 145;
constexpr int32_t kStateWinnerCelebrate = 152;
constexpr int32_t kStateDance = 153;
constexpr int32_t kStateLeave = 154;
constexpr int32_t kEffectPartyLight = 320;
constexpr int32_t kEffectJackpot = 91;
constexpr int32_t kSampleJackpot = 81;
constexpr int32_t kPartySeconds = 90;
constexpr int32_t kPartyEffectSeconds = 12;
constexpr int32_t kChargeSeconds = 4;
constexpr int32_t kSlapPileHeight = 12288;
constexpr int32_t kMessageJackpot = 73;
constexpr int32_t kMessageWinnerSlapped = 76;
constexpr int32_t kMessageWinnerUnpaid = 91;
constexpr int32_t kAvailable = 3;
constexpr int32_t kMoveIgnoreLocked = 2;
constexpr int32_t kAngerValue = 5;

// These are indices into the global variable table. The same table is read as signed or unsigned
// depending on the accessor, so GetI32 is used where a negative setting has to stay negative.
constexpr int32_t kVarTurnsPerSecond = 19;
constexpr int32_t kVarGambleGold0 = 199;
constexpr int32_t kVarGambleGold1 = 200;
constexpr int32_t kVarWinnerSeconds = 207;
constexpr int32_t kVarUnpaidAnger = 208;
constexpr int32_t kVarLeastJackpot = 209;

using roomtype::Now;
using roomtype::TileAt;

CWorld* CasinoWorld()
{
    return roomtype::World();
}

uint32_t WorldDraw(uint32_t range, int line)
{
    return roomtype::Draw(range, "Casino", line);
}

// Falls back to one default-constructed table when no globals are loaded, so callers can read
// through the reference without a null check. A divisor taken from it still needs its own guard,
// as the charge period in ProcessCasinoTurn has.
const GlobalVariables& Globals()
{
    static const GlobalVariables kNone{};
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? *globals : kNone;
}

// Clamps before narrowing, because a plain cast would wrap: 70000 becomes 65535 here instead of
// 4464, and a negative value becomes 0.
uint16_t Saturate16(int64_t value)
{
    return uint16_t(std::clamp<int64_t>(value, 0, 65535));
}

int32_t Saturate32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Takes a snapshot of tags before anything is done to the creatures. Callers change states or
// anger while looping, and a copied list does not depend on the links staying intact. Each tag has
// to go back through LiveCreatureOfTag, because its creature may be gone by the time its turn
// comes.
std::vector<uint16_t> CreatureTags(uint16_t head, TagLink CThing::*node)
{
    std::vector<uint16_t> tags;
    WalkTagList<CThing>(head, node, [&](CThing* thing) { tags.push_back(thing->TagId); });
    return tags;
}

std::vector<uint16_t> RoomCreatureTags(const CRoom& room)
{
    std::vector<uint16_t> tags;
    WalkTagList<CCreature>(room.CreatureList, &CCreature::RoomNode,
                           [&](CCreature* creature) { tags.push_back(creature->TagId); });
    return tags;
}

// The pointers are good only while the objects exist, so use the result at once and do not keep it
// across turns. An empty result is normal for a casino that got no switch.
std::vector<CObject*> Switches(const CRoom& room)
{
    std::vector<CObject*> out;
    WalkTagList<CObject>(room.ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
        if (object->TypeId == kObjectSwitch)
            out.push_back(object);
    });
    return out;
}

bool IsGold(const CObject& object)
{
    return object.TypeData && (object.TypeData->Flags & objectflag::kGoldFlag);
}

// A party's count of every player, from the casinos it holds in party mode.
void RecountDiscoInfernoCounts(CWorld* world)
{
    // Counts from scratch instead of adding or subtracting one, so the result does not depend on
    // who held a room when its party began. A party flag has to be cleared before this runs, or
    // that party is counted again.
    if (!world)
        return;
    WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode, [](CPlayer* player) {
        int32_t parties = 0;
        WalkTagList<CRoom>(player->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
            parties += room->TypeId == kRoomCasino && room->DiscoModeActive ? 1 : 0;
        });
        player->DiscoInfernoCount = parties;
    });
}

} // namespace

// --- Handlers ---

void CRoom::InitCasino()
{
    // Only here does the mode fall back to 0 along with the rest. FurnishCasino resets the tile
    // and the activation but leaves the mode byte, so a refurnished casino keeps the mode its
    // player chose.
    Data[kDataMode] = 0;
    SetData32(kDataPayOutX, 0);
    SetData32(kDataPayOutY, 0);
    ClockMusicVolume = 0;
    ClockMusicOn = 0;
    DiscoModeActive = 0;
    Functional = 0;
    SetData32(kRoomDataCasinoActivation, 0);
}

void CRoom::EmptyCasino()
{
    // The tags are copied first because a creature sent into the leaving state may drop out of the
    // room's list during the loop.
    for (uint16_t tag : RoomCreatureTags(*this))
        if (CCreature* creature = LiveCreatureOfTag(tag))
            creature->SetState(kStateLeave);
    // A party of a casino that shrinks, changes hands or goes ends with it,
    // so that no player's count stays raised by it.
    if (DiscoModeActive) {
        DiscoModeActive = 0;
        DiscoModeStartedOnGameTick = 0;
    }
    // Runs after the flag above is cleared, since the recount reads that flag. It covers every
    // player, so a former owner's count is corrected too.
    RecountDiscoInfernoCounts(CasinoWorld());
}

// One turn has three stages. A running party takes the whole turn and returns, so nobody is
// charged while it lasts. The first turn after a party clears up its dancers and lighting. After
// that, an activated casino charges its gamblers whenever the charge period comes round.
int32_t CRoom::ProcessCasinoTurn()
{
    CWorld* world = CasinoWorld();
    const uint32_t now = Now();
    const int64_t perSecond = GetTurnsPerSecond();
    if (DiscoModeActive) {
        // The comparison is strict and made in 64 bits. At 4 turns a second the limit is 360
        // turns, so a party begun on turn 1000 still runs on turn 1360 and is over on turn 1361.
        const bool over = int64_t(now) - DiscoModeStartedOnGameTick > kPartySeconds * perSecond;
        // Either end ends the party once.
        if (over || CreatureList == 0) {
            DiscoModeActive = 0;
            DiscoModeStartedOnGameTick = 0;
            // The count is held at 0, because EmptyCasino's recount may already have taken this
            // party out of it.
            if (CPlayer* owner = GetOwner())
                owner->DiscoInfernoCount = std::max(owner->DiscoInfernoCount - 1, 0);
        }
        // The party music plays while someone dances (its sound and volume
        // are the sound system's).
        WalkTagList<CCreature>(CreatureList, &CCreature::RoomNode, [&](CCreature* creature) {
            // The flag also serves as a note for later: once the party is over, it tells the
            // clean-up below that there are dancers to send back and lights to restore.
            if (creature->State.CurrentState == kStateDance)
                ClockMusicOn = 1;
        });
        if (now % uint32_t(kPartyEffectSeconds * perSecond) == 0) {
            int32_t column = FirstSlab[0];
            int32_t row = FirstSlab[1];
            // Picks one tile by counting down along the room's chain: with 6 tiles and a draw of
            // 4, the fifth tile visited is taken. An empty room makes no draw, and if the
            // countdown never reaches a tile the first slab stays chosen.
            int32_t steps = Size > 0 ? int32_t(WorldDraw(uint32_t(Size), __LINE__)) : 0;
            ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
                if (steps-- == 0) {
                    column = x;
                    row = y;
                }
            });
            if (world)
                world->CreateEffectAt(kEffectPartyLight, Owner, CFixedVector{column * 4096, row * 4096, 4096}, 0,
                                      nullptr);
        }
        return 1;
    }
    // Reached only when no party is running, because the branch above returns. Clearing the flag
    // at the end makes this clean-up happen once per party.
    if (ClockMusicOn == 1) {
        for (uint16_t tag : RoomCreatureTags(*this)) {
            CCreature* creature = LiveCreatureOfTag(tag);
            if (!creature || creature->State.CurrentState != kStateDance)
                continue;
            // A running instance is cancelled before the state changes, so the dance does not
            // carry on into the new state.
            if (creature->IsInstanceActive())
                creature->CancelInstance();
            creature->SetState(kStateChooseGame);
        }
        ClockMusicOn = 0;
        if (OpenRoomManager)
            OpenRoomManager->RestoreRoomLighting(this);
    }
    if (GetActivated() == 0)
        return 1;
    // The rate is raised to at least 1 so that the modulo below cannot divide by zero. At 4 turns
    // a second the period is 16 turns. The room's tag is not added to the turn, so all casinos
    // charge on the same turns.
    const uint32_t period = uint32_t(kChargeSeconds) * std::max<uint32_t>(Globals().GetU32(kVarTurnsPerSecond), 1u);
    if (now % period != 0)
        return 1;
    const int32_t mode = GetCasinoModeSwitch();
    // The variable is multiplied by four to match the four-second interval. A setting of 5 costs
    // 20 for each gambler, and three gamblers make the displayed total 60. The product is 64-bit
    // so that a large setting cannot overflow before it is clamped.
    const int64_t cost0 = 4 * int64_t(Globals().GetI32(kVarGambleGold0));
    const int64_t cost1 = 4 * int64_t(Globals().GetI32(kVarGambleGold1));
    int64_t shown = 0;
    for (uint16_t tag : RoomCreatureTags(*this)) {
        CCreature* creature = LiveCreatureOfTag(tag);
        if (!creature)
            continue;
        if (mode == 0) {
            CasinoPayOut(Saturate32(-cost0), creature);
            // This adds up the charge asked for, before CasinoPayOut applies its limits, so the
            // number displayed can be higher than what the owner really paid. Mode 1 adds nothing
            // and therefore shows no number.
            shown += cost0;
        } else if (mode == 1) {
            CasinoPayOut(Saturate32(-cost1), creature);
        }
    }
    int32_t column = 0;
    int32_t row = 0;
    if (shown != 0 && world && GetCasinoPayOutTile(&column, &row))
        world->ShowValueEffect(Owner, CFixedVector{column * 4096 + 2048, row * 4096 + 2048, 0}, Saturate32(shown), 0);
    return 1;
}

// --- Mode and switch ---

int32_t CRoom::GetCasinoModeSwitch() const
{
    // Rooms of other types may use the same data byte for something else, so they report 0.
    return TypeId == kRoomCasino ? Data[kDataMode] : 0;
}

void CRoom::SetCasinoMode(int32_t mode, int32_t animate)
{
    // The byte is stored before the range check. A value other than 0 or 1 is therefore kept, but
    // it moves no switch and charges nobody.
    Data[kDataMode] = uint8_t(mode);
    if (mode != 0 && mode != 1)
        return;
    for (CObject* object : Switches(*this)) {
        if (animate) {
            // The turning switch (its animation is the engine's).
            object->RenderInfo.Scale = 4096;
            object->RenderInfo.SecondScale = 4096;
        } else {
            object->SetState(mode == 0 ? kObjectStateMode0 : kObjectStateMode1);
            object->RenderInfo.Scale = 0;
            object->RenderInfo.SecondScale = 0;
        }
    }
}

void CRoom::ToggleCasinoMode()
{
    if (TypeId != kRoomCasino)
        return;
    for (CObject* object : Switches(*this)) {
        // A switch whose state is not 0 ignores the toggle. Since SetCasinoMode puts the switches
        // into state 48 or 49, this keeps a switch from being flipped again while it is still in
        // that state.
        if (object->GetState() != 0)
            continue;
        const int32_t mode = GetCasinoModeSwitch();
        if (mode == 0)
            SetCasinoMode(1, 0);
        else if (mode == 1)
            SetCasinoMode(0, 0);
    }
}

void CRoom::FurnishCasino()
{
    // Everything is cleared first, so a layout that no longer has a suitable tile leaves the
    // casino without a pay-out tile and inactive.
    Functional = 0;
    SetData32(kDataPayOutX, 0);
    SetData32(kDataPayOutY, 0);
    SetData32(kRoomDataCasinoActivation, 0);
    bool found = false;
    ForEachRoomTile(*this, [&](int32_t x, int32_t y) {
        // ForEachRoomTile is not stopped early here, so later tiles are skipped by this test. The
        // first suitable tile in chain order wins.
        if (found)
            return;
        const MapElement* tile = TileAt(x, y);
        if (!tile || !tile->IsRoomPlacementTile())
            return;
        // The tile qualifies only if none of the three tiles in the row before it is a placement
        // tile. For (10, 20) those are (9, 19), (10, 19) and (11, 19), which selects a tile on the
        // edge of the placement area.
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const MapElement* above = TileAt(x + dx, y - 1);
            if (above && above->IsRoomPlacementTile())
                return;
        }
        found = true;
        Functional = 1;
        SetData32(kDataPayOutX, x);
        SetData32(kDataPayOutY, y);
    });
    CWorld* world = CasinoWorld();
    // Without a pay-out tile there is no switch, and the casino charges
    // nothing.
    if (found && world) {
        const CFixedVector at{GetData32(kDataPayOutX) * 4096 + 2048, GetData32(kDataPayOutY) * 4096 + 2048,
                              kSwitchHeight};
        CObject* modeSwitch = nullptr;
        // Functional was set as soon as a tile was found, but activation waits for the switch
        // object. If the object cannot be created, the casino counts as functional yet does not
        // charge or pay out.
        if (world->Things.CreateObject(kObjectSwitch, Owner, at, &modeSwitch) && modeSwitch) {
            AddAutoPlacedObject(modeSwitch);
            modeSwitch->AutoPlaced = 1;
            *modeSwitch->GetLastPosition() = at;
            modeSwitch->RenderInfo.Scale = kSwitchScale;
            modeSwitch->RenderInfo.SecondScale = kSwitchScale;
            SetData32(kRoomDataCasinoActivation, 1);
        }
    }
    // Comes last because it looks switches up in the room's list, which the new one has only just
    // joined. It applies the mode that was kept from before.
    SetCasinoMode(GetCasinoModeSwitch(), 1);
}

// Returns 0 and leaves both outputs untouched for another room type, an inactive casino or a tile
// off the map. On success the tile is known to exist, which CasinoPayOut relies on when it uses
// the tile without a null check.
int32_t CRoom::GetCasinoPayOutTile(int32_t* column, int32_t* row) const
{
    if (TypeId != kRoomCasino || GetActivated() == 0)
        return 0;
    const int32_t x = GetData32(kDataPayOutX);
    const int32_t y = GetData32(kDataPayOutY);
    if (!TileAt(x, y))
        return 0;
    *column = x;
    *row = y;
    return 1;
}

// --- Gold ---

void CRoom::CasinoPayOut(int32_t amount, CCreature* creature)
{
    // A positive amount puts gold on the pay-out tile and a negative one is a charge. The charge
    // uses up the gold lying there first and only then the owner's money. With 300 on the tile and
    // a charge of 400, the pile is removed and the owner is asked for 100; an owner holding 60
    // pays 60 and the rest is dropped.
    if (!creature)
        return;
    CRoom* room = creature->GetRoom();
    int32_t column = 0;
    int32_t row = 0;
    if (!room || !room->GetCasinoPayOutTile(&column, &row))
        return;
    CWorld* world = CasinoWorld();
    const MapElement* tile = TileAt(column, row);
    CObject* takings = nullptr;
    WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
        if (thing->Type != kThingObject)
            return;
        CObject* object = static_cast<CObject*>(thing);
        // Gold above the floor, such as a pile still falling, does not count. The walk does not
        // stop at a match, so with several piles the last one in the list is used.
        if (IsGold(*object) && !object->IsDead() && object->Position.z <= tile->GetFloorHeight(object->Position))
            takings = object;
    });
    if (amount > 0) {
        if (!takings && world) {
            const CFixedVector at{column * 4096 + 2048, row * 4096 + 2048, 0};
            if (!world->Things.CreateObject(kObjectLooseGold, NeutralPlayerId, at, &takings))
                takings = nullptr;
        }
        if (takings)
            takings->AddGoldHeld(amount);
        return;
    }
    // Widened before the sign is changed, because the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    int64_t cost = -int64_t(amount);
    if (takings) {
        const int64_t held = int32_t(takings->GoldHeld);
        if (held >= cost) {
            takings->AddGoldHeld(Saturate32(-cost));
            cost = 0;
        } else {
            cost -= held;
            takings->Kill();
        }
    }
    CPlayer* owner = creature->GetOwner();
    // A player in debt pays nothing more.
    if (cost > 0 && owner)
        owner->AddMoney(-Saturate32(std::min<int64_t>(cost, std::max(owner->Money, 0))), 0, column, row);
}

// --- The jackpot ---

void CPlayer::StartCasinoBigWin(CCreature* creature)
{
    CWorld* world = CasinoWorld();
    if (!creature || !world)
        return;
    // A player can have only one winner at a time. A nonzero remaining time marks a creature as
    // the winner, and the search covers all the player's creatures, not just those in this casino.
    bool winnerExists = false;
    WalkTagList<CThing>(ThingsOwnedList[kThingCreature], &CThing::PlayerNode, [&](CThing* thing) {
        const CCreature* other = TagCast<CCreature>(thing);
        winnerExists = winnerExists || (other && other->CasinoBigWinnerGameTickRemaining != 0);
    });
    CRoom* casino = creature->GetRoom();
    if (winnerExists || !casino || casino->TypeId != kRoomCasino)
        return;
    for (uint16_t tag : RoomCreatureTags(*casino)) {
        CCreature* other = LiveCreatureOfTag(tag);
        // The winner is left out because it gets its own state further down, and creatures of
        // other players do not join the dance.
        if (!other || other == creature || other->PlayerId != TagId)
            continue;
        other->SetState(kStateIdle);
        other->SetState(kStateDance);
    }
    // A jackpot during a running party keeps the one count it raised.
    if (!casino->DiscoModeActive)
        DiscoInfernoCount += 1;
    casino->DiscoModeActive = 1;
    casino->DiscoModeStartedOnGameTick = int32_t(world->GetGameTurn());
    if (OpenRoomManager)
        OpenRoomManager->RemoveRoomLights(casino);
    // The prize is the larger of the configured minimum and the player's total wages. It is stored
    // in 16 bits, so wages of 80000 give a prize of 65535.
    const int64_t winnings = std::max<int64_t>(Globals().GetU32(kVarLeastJackpot), GetTotalWages());
    creature->CasinoBigWinnerGameTickRemaining =
        Saturate16(int64_t(Globals().GetU32(kVarWinnerSeconds)) * Globals().GetU32(kVarTurnsPerSecond));
    creature->CasinoBigWinnerWinnings = Saturate16(winnings);
    creature->CasinoBigWinnerSlappedCount = 0;
    world->MessageQueue.AddMessage(kMessageJackpot, TagId, creature->TagId, 0, 1);
    creature->SetState(kStateIdle);
    creature->SetState(kStateWinnerCelebrate);
    creature->PlaySample(kSampleJackpot);
    world->CreateEffectAt(kEffectJackpot, TagId, creature->Position, 0, nullptr);
}

void CRoom::OnCasinoWinnerSlapped(CCreature* creature)
{
    CWorld* world = CasinoWorld();
    if (!creature || !world)
        return;
    // One slap shakes loose at most a quarter of the winnings, and never more than the creature
    // carries. With winnings of 10000 and 2000 held, g is 2000, which falls as two piles of 1000.
    const int32_t g = std::min<int32_t>(std::max(creature->GoldHeld, 0), creature->CasinoBigWinnerWinnings / 4);
    creature->State.AddAnger(kAngerValue, Saturate32(int64_t(creature->State.Anger.Get(kAngerValue)) * 25 / 100), 4);
    // The counter is raised at the end of the method, so the first slap passes this test by. From
    // the second slap on, the owner gets a message and each of the owner's other creatures grows
    // angrier.
    if (creature->CasinoBigWinnerSlappedCount >= 1) {
        world->MessageQueue.AddMessage(kMessageWinnerSlapped, creature->PlayerId, 0, 0, 1);
        if (CPlayer* owner = creature->GetOwner())
            for (uint16_t tag : CreatureTags(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode)) {
                CCreature* other = LiveCreatureOfTag(tag);
                if (other && other != creature)
                    other->State.AddAnger(kAngerValue, 5000, 4);
            }
    }
    if (g > 0) {
        const int32_t n = g < 1000 ? 1 : g < 3000 ? 2 : 3;
        const int32_t each = g / n;
        const int32_t column = creature->Position.x >> 12;
        const int32_t row = creature->Position.y >> 12;
        // The remainder of the division is lost, as with a creature's
        // dropped gold; a pile that cannot be made leaves its share.
        int32_t lost = g - each * n;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t x = column * 4096 + int32_t(WorldDraw(4096, __LINE__));
            const int32_t y = row * 4096 + int32_t(WorldDraw(4096, __LINE__));
            CObject* pile = nullptr;
            if (world->Things.CreateObject(kObjectLooseGold, NeutralPlayerId, CFixedVector{x, y, kSlapPileHeight},
                                           &pile) &&
                pile) {
                pile->AddGoldHeld(each);
                lost += each;
            }
        }
        // Takes away only what reached the ground plus the division remainder. For g = 3001 that
        // is three piles of 1000 and 1 lost, so 3001; if one pile could not be made, 2001.
        creature->RemoveGold(lost);
    }
    // Stops at 255, because wrapping round to 0 would make the next slap count as the first again.
    if (creature->CasinoBigWinnerSlappedCount < 255)
        ++creature->CasinoBigWinnerSlappedCount;
}

void CRoom::OnCasinoWinnerExpired(CCreature* creature)
{
    CWorld* world = CasinoWorld();
    CPlayer* owner = creature ? creature->GetOwner() : nullptr;
    if (!owner || !world)
        return;
    const int32_t percent = Globals().GetI32(kVarUnpaidAnger);
    // The unpaid winner is not excluded, so its own anger rises with that of the owner's other
    // creatures.
    for (uint16_t tag : CreatureTags(owner->ThingsOwnedList[kThingCreature], &CThing::PlayerNode))
        if (CCreature* other = LiveCreatureOfTag(tag))
            other->State.AddAngerPercent(kAngerValue, percent, 9);
    world->MessageQueue.AddMessage(kMessageWinnerUnpaid, owner->TagId, 0, 0, 1);
}

// --- Finding a casino ---

int32_t CPlayer::FindCasinoForCreature(const CFixedVector& position, CRoom** out, CCreature* creature)
{
    CWorld* world = CasinoWorld();
    if (out)
        *out = nullptr;
    if (!creature || !creature->TypeData || !world)
        return 0;
    const uint16_t units = uint16_t(creature->TypeData->RoomValue);
    CRoom* found = nullptr;
    // A casino with a party is preferred over a nearer one without. The count is a cheap test that
    // skips this walk when the player has no party, and the first party the creature can reach is
    // taken.
    if (DiscoInfernoCount != 0) {
        WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
            if (found || room->TypeId != kRoomCasino || !room->DiscoModeActive)
                return;
            if (creature->State.CanMoveToRoom(room, kMoveCheckAllDoors) &&
                (room->HasCapacityFor(units) || room->GetActivated()))
                found = room;
        });
    }
    CRoom* full = nullptr;
    CRoom* unusable = nullptr;
    if (!found) {
        roomtype::NearestRoom nearest;
        const int64_t fourSeconds = 4 * int64_t(GetTurnsPerSecond());
        WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
            if (room->TypeId != kRoomCasino)
                return;
            // An activated casino counts as open even without spare capacity, so only inactive
            // ones reach the full or unusable notes.
            const bool open = room->HasCapacityFor(units) || room->GetActivated();
            if (!open) {
                // A room whose size changed within the last four seconds is not noted, so a casino
                // still being laid out does not give rise to a warning.
                if (int64_t(world->GetGameTurn()) - room->GameTickLastOnChangeSize > fourSeconds)
                    (room->Functional ? full : unusable) = room;
                return;
            }
            if (!creature->State.CanMoveToRoom(room, kMoveCheckAllDoors))
                return;
            bool compatible = true;
            WalkTagList<CCreature>(room->CreatureList, &CCreature::RoomNode, [&](CCreature* occupant) {
                compatible = compatible && !creature->IsIncompatibleWith(*occupant);
            });
            // Distance runs to the centre of the room's first slab, not to its nearest tile. Three
            // tiles away along one axis gives 12288 * 12288 / 4096 = 36864. The occupants'
            // compatibility is offered separately from the distance.
            const int64_t dx = int64_t(room->FirstSlab[0]) * 4096 + 2048 - position.x;
            const int64_t dy = int64_t(room->FirstSlab[1]) * 4096 + 2048 - position.y;
            const uint64_t measure = uint64_t(dx * dx) / 4096 + uint64_t(dy * dy) / 4096;
            nearest.Offer(room, compatible ? 0 : 1, measure);
        });
        found = nearest.Result();
    }
    if (found) {
        if (out)
            *out = found;
        return 1;
    }
    // No warning is given when the player cannot build casinos, or is placing or removing a room
    // at this moment.
    if (GetRoomAvailability(kRoomCasino) != kAvailable || IsPlacingRoom() || IsRemovingRoom())
        return 0;
    bool unreachable = false;
    WalkTagList<CRoom>(RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        unreachable = unreachable || (room->TypeId == kRoomCasino && room->HasCapacityFor(units) &&
                                      room->GetActivated() && !creature->State.CanMoveToRoom(room, kMoveIgnoreLocked));
    });
    roomtype::WarnNoRoomForCreature(TagId, kRoomCasino, unreachable, full, unusable);
    return 0;
}
