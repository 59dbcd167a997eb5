// The enter, process and exit handlers of the state groups: the room work
// groups, lair and sleep, sulking, prison, torture, casino, combat pit,
// fighting, reaper and the ungrouped states.
//
// A process handler that answers 0 sends the creature to state 1; an enter
// handler that answers 0 refuses the state change. Countdowns kept in the
// state's data bytes make a handler act once a second: lowered by 1 each
// processed turn while above 0, and when found at 0 the handler acts and
// sets it again (a second of turns, stored in a byte, at most 255).
//
// Health changes go through ChangeHealth with the owner as the modifying
// player; amounts "clamped to 0..65534" are first 0 when not above 0.
#include <algorithm>
#include <cstdlib>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "library/Random.h"

namespace {

// GlobalVariables ids the handlers read, with their widths.
constexpr int32_t kVariablePrisonerHealth = 55;    // 16-bit signed, per second
constexpr int32_t kVariableTempleAnger = 102;      // 16-bit signed, per second
constexpr int32_t kVariableConvertedMana = 112;    // 16-bit, extra percent
constexpr int32_t kVariableTempleHeal = 115;       // 16-bit, per second
constexpr int32_t kVariableTrainingTopLevel = 126; // 8-bit
constexpr int32_t kVariablePitWatchAnger = 135;    // 16-bit signed, per second
constexpr int32_t kVariableTrainingFee = 149;      // 16-bit signed, a cost per second
constexpr int32_t kVariableCasinoWin = 199;        // 32-bit, per second in mode 0
constexpr int32_t kVariableCasinoStake = 200;      // 32-bit signed
constexpr int32_t kVariableCasinoAnger0 = 201;     // 32-bit signed
constexpr int32_t kVariableCasinoAnger1 = 202;
constexpr int32_t kVariableCasinoFearless = 203;   // 32-bit, seconds
constexpr int32_t kVariableCasinoOdds0 = 205;      // 32-bit, one draw in n
constexpr int32_t kVariableCasinoOdds1 = 206;
constexpr int32_t kVariableTortureKills = 234;     // 8-bit percent

constexpr int32_t kMessageNoMoneyForTraining = 55;
constexpr int32_t kEventImprisoned = 7;
constexpr uint8_t kRoomTypeCasino = 15;
constexpr uint8_t kRoomTypeCombatPit = 16;
constexpr uint8_t kRoomTypeCrypt = 26;
constexpr uint8_t kObjectTypeTortureDevice = 61;
constexpr int32_t kPitFloorHeight = 1024;

const GlobalVariables& Globals()
{
    static const GlobalVariables kNone{};
    const GlobalVariables* globals = GetGlobalVariables();
    return globals ? *globals : kNone;
}

int32_t Clamp65534(int64_t value)
{
    return value <= 0 ? 0 : value > 65533 ? 65534 : int32_t(value);
}

uint8_t OneSecond()
{
    return uint8_t(std::min(GetTurnsPerSecond(), 255));
}

// A countdown byte of a once-a-second act: lowered each turn, and on the
// turn it reaches 0 (or finds it there) set to one second again (false:
// act now; true: wait). Set to one second, it acts every second's turns,
// not a turn later.
bool CountDown(StateData& data, int32_t offset)
{
    uint8_t left = data.U8(offset);
    if (left != 0)
        --left;
    if (left != 0) {
        data.SetU8(offset, left);
        return true;
    }
    data.SetU8(offset, OneSecond());
    return false;
}

// The room of a creature's RoomId when it names a live room.
CRoom* LiveRoom(uint16_t tag)
{
    return tag != 0 && IsTagAlive(tag) ? TagCast<CRoom>(ThingTagTable[tag]) : nullptr;
}

CRoom* RoomUnder(CWorld* world, const CCreature& creature)
{
    MapElement* element = world ? world->GetMapElementAtPoint(creature.Position) : nullptr;
    if (!element || element->GetRoomTag() == 0)
        return nullptr;
    return element->GetRoom();
}

// While every thing is removed before a saved game is read, a creature's
// release only unlinks it: the world's type tables and rooms may already be
// gone, so the exits leave everything as it is.
bool QuietRelease()
{
    return IsCreatureRemovalQuiet();
}

// The one-a-second healing of lair, sleep and sulking.
void HealOnceASecond(CCreature& creature, uint32_t turn)
{
    if (turn % uint32_t(GetTurnsPerSecond()) == 0)
        creature.RestInLair();
}

} // namespace

// --- Joining and leaving rooms ---

int32_t CState::JoinRoomUnderCreature()
{
    if (!Creature)
        return 0;
    CRoom* room = RoomUnder(World, *Creature);
    if (!room || !room->IsOpenToCreature(Creature))
        return 0;
    return room->AssignCreature(Creature);
}

int32_t CState::EnterRoomGroup()
{
    return JoinRoomUnderCreature();
}

int32_t CState::ExitRoomGroup()
{
    if (!Creature || QuietRelease())
        return 1;
    if (CRoom* room = LiveRoom(Creature->RoomId)) {
        room->RemoveCreature(Creature);
        if (room->TypeId == kRoomTypeCrypt && room->GetOccupantTag() == Creature->TagId)
            room->SetCryptCreature(0);
    }
    return 1;
}

// --- Research and manufacture ---

int32_t CState::ProcessResearch()
{
    if (!Creature || !Creature->TypeData)
        return 0;
    const int32_t amount = Clamp65534(
        GetLevelScaled(Creature->TypeData->ExperienceRates[2], kLevelTableExperienceRate0 + 2, Creature->Level));
    if (CPlayer* owner = Creature->GetOwner())
        owner->AddResearchPoints(amount, Creature);
    return 1;
}

namespace {

CPlayer* TileOwner(CWorld* world, const CCreature& creature)
{
    MapElement* element = world ? world->GetMapElementAtPoint(creature.Position) : nullptr;
    return element ? element->GetOwner() : nullptr;
}

} // namespace

int32_t CState::EnterManufacture()
{
    if (!Creature)
        return 0;
    if (CPlayer* owner = TileOwner(World, *Creature))
        owner->ChangeManufacturingCreatures(1);
    Data.SetU8(StateData::kWorkshopWay, 0);
    return JoinRoomUnderCreature();
}

int32_t CState::ProcessManufacture()
{
    if (!Creature || !Creature->TypeData)
        return 0;
    const int32_t amount = Clamp65534(
        GetLevelScaled(Creature->TypeData->ExperienceRates[3], kLevelTableExperienceRate0 + 3, Creature->Level));
    if (amount == 0)
        return 0;
    if (CPlayer* owner = Creature->GetOwner())
        owner->AddManufacturePoints(amount, Creature);
    return 1;
}

int32_t CState::ExitManufacture()
{
    if (!Creature || QuietRelease())
        return 1;
    if (CPlayer* owner = TileOwner(World, *Creature))
        owner->ChangeManufacturingCreatures(-1);
    return ExitRoomGroup();
}

// --- Lair, sleep, sulking ---

int32_t CState::ProcessLair()
{
    if (Creature)
        HealOnceASecond(*Creature, CurrentTurn());
    return 1;
}

int32_t CState::ProcessSleep()
{
    if (!Creature)
        return 0;
    if (Creature->IsInLairState())
        ReduceSleepNeeded(1);
    HealOnceASecond(*Creature, CurrentTurn());
    return 1;
}

int32_t CState::ExitSleep()
{
    if (!Creature || QuietRelease())
        return 1;
    const uint16_t lair = Creature->LairId;
    if (lair != 0 && IsTagAlive(lair))
        if (CObject* object = TagCast<CObject>(ThingTagTable[lair]))
            object->RenderInfo.DrawFlags[2] |= 0x01;
    Creature->RenderInfo.DrawFlags[2] |= 0x01;
    return 1;
}

int32_t CState::ProcessSulk()
{
    if (!Creature)
        return 0;
    HealOnceASecond(*Creature, CurrentTurn());
    return Anger.Get(5) != 0 ? 1 : 0;
}

// --- Temple ---

int32_t CState::EnterPray()
{
    Data.SetU8(StateData::kPrayCountdown, OneSecond());
    return JoinRoomUnderCreature();
}

int32_t CState::ProcessPray()
{
    if (!Creature || !Creature->TypeData)
        return 0;
    if (CountDown(Data, StateData::kPrayCountdown))
        return 1;
    CCreature& c = *Creature;
    const GlobalVariables& g = Globals();
    const int32_t anger = g.GetI16(kVariableTempleAnger);
    static constexpr int32_t kReasons[6] = {9, 1, 0, 3, 2, 9};
    for (int32_t i = 0; i < 6; ++i)
        AddAnger(i, anger, kReasons[i]);
    const int32_t gap = c.GetMaxHealth() - c.Health;
    const int32_t heal = g.GetU16(kVariableTempleHeal);
    c.ChangeHealth(heal < gap ? heal : gap, c.PlayerId, 0);
    int64_t mana = std::clamp(GetLevelScaled(c.TypeData->Property74, kLevelTableProperty74, c.Level), -32768, 32766);
    if (c.Flags2 & kCreatureHasBeenConverted)
        mana += mana * (int64_t(g.GetU16(kVariableConvertedMana)) + 100) / 100;
    const int32_t gained = int32_t(std::clamp<int64_t>(mana, INT32_MIN, INT32_MAX));
    if (CPlayer* owner = c.GetOwner()) {
        owner->AddMana(gained);
        owner->AddOneShotManaGain(gained);
        if (World)
            World->ShowValueEffect(c.PlayerId, c.Position, gained, 1);
    }
    return 1;
}

// --- Training ---

namespace {

// The fee is a negative amount; true when the owner cannot pay it. Money
// may be a debt: compared signed.
bool CannotPayFee(const CPlayer* owner, int32_t fee)
{
    return !owner || -int64_t(fee) > int64_t(owner->Money);
}

} // namespace

int32_t CState::EnterTraining()
{
    if (!Creature)
        return 0;
    const int32_t fee = Globals().GetI16(kVariableTrainingFee);
    CPlayer* owner = Creature->GetOwner();
    if (CannotPayFee(owner, fee)) {
        if (World && owner)
            World->MessageQueue.AddMessage(kMessageNoMoneyForTraining, owner->TagId, 5, 0, 1);
        return 0;
    }
    Data.SetU8(StateData::kTrainPayments, 0);
    Data.SetU8(StateData::kTrainPayCountdown, OneSecond());
    return JoinRoomUnderCreature();
}

int32_t CState::ProcessTraining()
{
    if (!Creature || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    const GlobalVariables& g = Globals();
    if (c.Level >= g.GetU8(kVariableTrainingTopLevel))
        return 1;
    c.AddExperienceCapped(
        Clamp65534(GetLevelScaled(c.TypeData->ExperienceRates[1], kLevelTableExperienceRate0 + 1, c.Level)));
    // The fee falls due once a second (every 4 turns at 4 turns a second).
    if (CountDown(Data, StateData::kTrainPayCountdown))
        return 1;
    const int32_t fee = g.GetI16(kVariableTrainingFee);
    CPlayer* owner = c.GetOwner();
    if (CannotPayFee(owner, fee)) {
        if (World && owner)
            World->MessageQueue.AddMessage(kMessageNoMoneyForTraining, owner->TagId, 5, 0, 1);
        return 0;
    }
    // Through the treasure rooms (not a direct change of Money), so the
    // player's recount of its gold keeps the fee paid.
    if (owner->AddMoney(fee, 0, c.Position.x >> 12, c.Position.y >> 12)) {
        const uint8_t payments = uint8_t(Data.U8(StateData::kTrainPayments) + 1);
        Data.SetU8(StateData::kTrainPayments, payments);
        if (payments >= 4) {
            if (World)
                World->ShowValueEffect(c.PlayerId, c.Position, -fee * 4, 0);
            Data.SetU8(StateData::kTrainPayments, 0);
        }
    }
    return 1;
}

// --- Prison and torture ---

int32_t CState::EnterPrison()
{
    if (!JoinRoomUnderCreature())
        return 0;
    Data.SetGroupCountdown(OneSecond());
    Creature->FireTriggerEvent(kEventImprisoned);
    return 1;
}

int32_t CState::ProcessPrison()
{
    if (!Creature)
        return 0;
    if (Data.GetGroupCountdown() != 0) {
        Data.SetGroupCountdown(uint8_t(Data.GetGroupCountdown() - 1));
        return 1;
    }
    Data.SetGroupCountdown(uint8_t(std::min(4 * GetTurnsPerSecond(), 255)));
    CCreature& c = *Creature;
    if (GetHungerAmount() != 0 && c.RoomId != 0) {
        const CRoom* room = LiveRoom(c.RoomId);
        const bool neutralOwnPrison = room && room->Owner == c.PlayerId && c.PlayerId == NeutralPlayerId;
        if (!neutralOwnPrison) {
            const int32_t amount = 4 * Globals().GetI16(kVariablePrisonerHealth);
            if (amount != 0)
                c.ChangeHealth(amount, c.PlayerId, 0);
        }
    }
    return 1;
}

int32_t CState::EnterTorture()
{
    if (!JoinRoomUnderCreature())
        return 0;
    Data.SetU8(StateData::kTortureCountdown, OneSecond());
    return 1;
}

int32_t CState::ProcessTorture()
{
    if (!Creature || !Creature->TypeData || !World)
        return 0;
    if (Data.U8(StateData::kTortureCountdown) != 0) {
        Data.SetU8(StateData::kTortureCountdown, uint8_t(Data.U8(StateData::kTortureCountdown) - 1));
        return 1;
    }
    CCreature& c = *Creature;
    // The room of RoomId must still be a live room: without one the
    // creature leaves the torture.
    CRoom* room = LiveRoom(c.RoomId);
    if (!room)
        return 0;
    c.TorturedDuration = uint16_t(c.TorturedDuration + GetTurnsPerSecond());
    c.ChangeHealth(c.TypeData->Property137, c.PlayerId, 0);
    if (room->Owner == c.PlayerId)
        AddAnger(5, c.TypeData->Property138, 8);
    if (!RoomUnder(World, c))
        return 1;
    if (c.PlayerId != room->Owner && c.IsDead()) {
        room->OnTortureVictimDied(&c);
        return 1;
    }
    Data.SetU8(StateData::kTortureCountdown, OneSecond());
    if (c.TorturedDuration <= GetLevelScaled(c.TypeData->Property108, kLevelTableProperty108, c.Level))
        return 1;
    c.TorturedDuration = 0;
    if (c.PlayerId == room->Owner)
        return 1;
    const uint32_t draw = Random(100, &World->GameSeed, "StateGroups", __LINE__);
    if (draw < Globals().GetU8(kVariableTortureKills))
        c.Kill();
    else
        room->ConvertTortureVictim(&c);
    return 1;
}

int32_t CState::ExitTorture()
{
    if (!Creature || QuietRelease())
        return 1;
    CCreature& c = *Creature;
    if (World) {
        if (MapElement* element = World->GetMapElementAtPoint(c.Position)) {
            WalkTagList<CThing>(element->MapWhoHead, &CThing::MapWhoNode, [](CThing* thing) {
                if (thing->Type != kThingObject)
                    return;
                CObject* object = static_cast<CObject*>(thing);
                if (object->TypeId == kObjectTypeTortureDevice)
                    object->RenderInfo.DrawFlags[1] &= uint8_t(~0x01);
            });
        }
        if (CRoom* room = RoomUnder(World, c)) {
            uint16_t device = 0;
            if (room->FindFreeTortureDevice(&c, &device) == 1 && device != 0 && IsTagAlive(device))
                if (CObject* object = TagCast<CObject>(ThingTagTable[device]))
                    object->RenderInfo.DrawFlags[2] |= 0x01;
        }
    }
    if (!(c.Flags2 & kCreatureTortureVoluntary))
        DroppedToDoJobId = 0;
    c.Flags2 &= ~kCreatureTortureVoluntary;
    return ExitRoomGroup();
}

// --- Casino ---

namespace {

int64_t Stake()
{
    return std::abs(int64_t(Globals().GetI32(kVariableCasinoStake)));
}

} // namespace

int32_t CState::EnterCasino()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (CRoom* room = RoomUnder(World, c))
        if (room->TypeId == kRoomTypeCasino && room->Owner == c.PlayerId && room->GetActivated() == 0)
            return 0;
    const CPlayer* owner = c.GetOwner();
    if (!(owner && owner->GetDiscoInfernoCount() != 0) && int64_t(c.GoldHeld) <= Stake())
        return 0;
    Data.SetU8(StateData::kCasinoCountdown, OneSecond());
    Data.SetU8(StateData::kTrainPayCountdown, 0);
    return JoinRoomUnderCreature();
}

int32_t CState::ProcessCasino()
{
    if (!Creature || !World)
        return 0;
    if (Data.U8(StateData::kCasinoCountdown) != 0) {
        Data.SetU8(StateData::kCasinoCountdown, uint8_t(Data.U8(StateData::kCasinoCountdown) - 1));
        return 1;
    }
    Data.SetU8(StateData::kCasinoCountdown, OneSecond());
    CCreature& c = *Creature;
    const GlobalVariables& g = Globals();
    if (c.CasinoGamblingDuration != 0 && --c.CasinoGamblingDuration == 0) {
        c.Flags2 |= kCreatureCasinoGamblingFearless;
        c.CasinoGamblingDuration = uint16_t(g.GetU32(kVariableCasinoFearless));
    }
    if (int64_t(c.GoldHeld) <= Stake())
        return 0;
    // The room of RoomId must still be a live room.
    CRoom* room = LiveRoom(c.RoomId);
    if (!room)
        return 0;
    const int32_t mode = room->GetCasinoModeSwitch();
    if (mode == 0 || mode == 1) {
        const int32_t anger = g.GetI32(mode == 0 ? kVariableCasinoAnger0 : kVariableCasinoAnger1);
        AddAnger(5, anger, 2);
        AddAnger(0, anger, 2);
        AddAnger(3, anger, 2);
    }
    uint32_t odds = 0;
    if (mode == 0) {
        c.AddGold(g.GetI32(kVariableCasinoWin));
        odds = g.GetU32(kVariableCasinoOdds0);
    } else if (mode == 1) {
        c.RemoveGold(int32_t(std::min<int64_t>(Stake(), INT32_MAX)));
        odds = g.GetU32(kVariableCasinoOdds1);
    }
    if ((mode == 0 || mode == 1) && Random(odds, &World->GameSeed, "StateGroups", __LINE__) == 42)
        if (CPlayer* owner = c.GetOwner())
            owner->StartCasinoBigWin(&c);
    return 1;
}

int32_t CState::ExitCasino()
{
    if (!Creature || QuietRelease())
        return 1;
    CCreature& c = *Creature;
    if (c.Flags2 & kCreatureCasinoGamblingFearless) {
        c.Flags2 &= ~kCreatureCasinoGamblingFearless;
        const int64_t until = int64_t(CurrentTurn()) + int64_t(GetTurnsPerSecond()) * Globals().GetU32(kVariableCasinoFearless);
        c.FearlessUntil = int32_t(std::min<int64_t>(until, INT32_MAX));
    }
    return ExitRoomGroup();
}

// --- Combat pit ---

int32_t CState::EnterPitFight()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    if (World) {
        MapElement* element = World->GetMapElementAtPoint(c.Position);
        CRoom* room = RoomUnder(World, c);
        if (element && room && room->TypeId == kRoomTypeCombatPit &&
            World->GetFloorHeightAtPoint(c.Position) == kPitFloorHeight)
            c.Flags |= kCreatureCombatPitFighter;
    }
    Data.SetGroupCountdown(OneSecond());
    return JoinRoomUnderCreature();
}

int32_t CState::EnterPitWatch()
{
    if (!Creature)
        return 0;
    if (CRoom* room = RoomUnder(World, *Creature))
        if (room->TypeId == kRoomTypeCombatPit)
            Creature->Flags &= ~kCreatureCombatPitFighter;
    Data.SetGroupCountdown(OneSecond());
    return JoinRoomUnderCreature();
}

int32_t CState::ProcessPitWatch()
{
    if (!Creature)
        return 0;
    if (Data.GetGroupCountdown() != 0) {
        Data.SetGroupCountdown(uint8_t(Data.GetGroupCountdown() - 1));
        return 1;
    }
    Data.SetGroupCountdown(OneSecond());
    const int32_t anger = Globals().GetI16(kVariablePitWatchAnger);
    AddAnger(5, anger, 9);
    AddAnger(0, anger, 9);
    AddAnger(3, anger, 9);
    return 1;
}

// --- Fighting, reaper, ungrouped ---

int32_t CState::EnterFight()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    c.StopNavigation();
    c.ReportingTo = 0;
    if (c.IsInstanceActive())
        c.CancelInstance();
    // The two gradual scale changes stop where they are.
    CRenderInfo& info = c.RenderInfo;
    info.ScaleTarget = info.SecondScaleTarget = 0;
    info.ScaleStep = info.SecondScaleStep = 0;
    info.ScaleTurns = info.SecondScaleTurns = 0;
    return 1;
}

int32_t CState::ProcessFightExperience()
{
    if (!Creature || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    const uint32_t typeFlags = c.TypeData->TypeFlags;
    if ((CurrentState == 199 || CurrentState == 200) &&
        (!(typeFlags & kCreatureTypeWorker) || (typeFlags & kCreatureTypeCountsKills))) {
        const uint16_t target = c.Fight.Attacking;
        if (target != 0 && IsTagAlive(target)) {
            const CThing* thing = TagCast<const CThing>(ThingTagTable[target]);
            if (thing && thing->Type == kThingCreature)
                c.AddExperiencePoints(
                    Clamp65534(GetLevelScaled(c.TypeData->ExperienceRates[0], kLevelTableExperienceRate0, c.Level)));
        }
    }
    return 1;
}

int32_t CState::ExitFight()
{
    if (!Creature || QuietRelease())
        return 1;
    Creature->LeaveFight();
    Creature->SetMovementMode(0, 0);
    Creature->ReportingTo = 0;
    return 1;
}

int32_t CState::ProcessReaper()
{
    if (!Creature)
        return 0;
    const CPlayer* owner = Creature->GetOwner();
    if (!(owner && owner->Status == kPlayerStatusWon))
        Creature->ChangeHealth(-10, Creature->PlayerId, 0);
    return 1;
}

int32_t CState::ExitUngrouped()
{
    if (!Creature || QuietRelease())
        return 1;
    CCreature& c = *Creature;
    c.SetScale(4096);
    c.SkipScaleSetting = 0;
    c.ForceVelocity = CFixedVector{};
    c.TransitiveVelocity = CFixedVector{};
    c.Flags &= ~kCreatureCallToArmsOn;
    return 1;
}
