// CCreature::Process: one game turn of a creature, in a fixed order of
// steps (later steps read what earlier ones wrote: the tile-changed test,
// the turn's speed, ReloadSpeed). Presentation (music, samples, lights,
// ripples, whether the creature is in view) changes nothing here; where a
// rule draws Random for a sound the draw still happens, so a game without
// sound runs the same turns. Effects are made only through the world's
// effect slot, which answers nothing without an engine.
//
// Units: world units (4096 a tile), game turns, speeds in world units per
// turn; GetTurnsPerSecond() turns make a second. Counters kept in a byte
// (the footprint counts) store at most 255 turns.
#include <algorithm>
#include <cstdlib>

#include "game/bridge/BridgeThingFollow.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/State.h"
#include "game/loop/GameManager.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/Door.h"
#include "game/things/Object.h"
#include "game/things/ThingManager.h"
#include "game/things/Trap.h"
#include "game/things/TrapTypeData.h"
#include "game/world/GlobalVariables.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/UmbrexSpellType.h"
#include "game/loop/TurnPacket.h"
#include "game/world/World.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "sound/SoundSystem.h"

namespace {

// Type flag bits the turn reads.
constexpr uint32_t kTypeWaterImmune = 1u << 4;
constexpr uint32_t kTypeLavaImmune = 1u << 5;

// Effects made at the creature.
constexpr int32_t kEffectWaterSplash = 98;
constexpr int32_t kEffectBloodFootprint = 99;
constexpr int32_t kEffectWaterFootprint = 100;
constexpr int32_t kEffectSteamTile = 117;
constexpr int32_t kEffectSkeletonCrumbles = 200;

// The turn's footprint effects are shown from this detail level on; the
// counters behind them run on every machine, because they are saved and
// checksummed and must not depend on a local setting.
constexpr int32_t kFootprintDetailLevel = 4;

// A third of a tile: how near a gold pile must lie to be picked up.
constexpr int32_t kGoldPickUpReach = 1365;

// The highest a flyer cruises: its top at two tiles.
constexpr int32_t kFlyingCeiling = 8192;
constexpr int32_t kFlyingStep = 120;
constexpr int32_t kFlyingBob = 360;

// The detail level of this machine's display (presentation only).
int32_t DetailLevel()
{
    return GetSettings().Video.MachineSpecLevel;
}

uint8_t CapByte(int32_t turns)
{
    return uint8_t(std::clamp(turns, 0, 255));
}

CThing* LiveThing(uint16_t tag)
{
    return tag != 0 && IsTagAlive(tag) ? TagCast<CThing>(ThingTagTable[tag]) : nullptr;
}

void MakeEffect(CWorld* world, int32_t effect, uint16_t player, const CFixedVector& at)
{
    if (world && effect != 0)
        world->CreateEffectAt(effect, player, at, 0, nullptr);
}

// The things on a tile, their tags collected before any is changed, so
// that a kill or a new thing does not disturb the walk.
int32_t CollectTileThings(CWorld* world, int32_t column, int32_t row, uint16_t* tags, int32_t capacity)
{
    MapElement* element = world ? world->GetMapElement(column, row) : nullptr;
    if (!element)
        return 0;
    int32_t count = 0;
    WalkTagList<CThing>(element->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
        if (count < capacity)
            tags[count++] = thing->TagId;
    });
    return count;
}

constexpr int32_t kTileThingCapacity = 256;

bool IsGoldObject(const CObject& object)
{
    return object.TypeId >= 1 && object.TypeId <= 3;
}

// The nine tiles of a 3 x 3 block, in the order the traps are searched.
constexpr int32_t kBlockOffsets[9][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, 0}};
constexpr uint32_t kRevealedTrapFightCounter = 10;

// Every hidden trap of an enemy on the 3 x 3 tiles round the creature is
// revealed; each one sets the creature's fight process counter to 10.
void RevealTrapsAround(CCreature& creature, CWorld& world, CPlayer* owner)
{
    if (!owner)
        return;
    const int32_t column = creature.Position.x >> 12;
    const int32_t row = creature.Position.y >> 12;
    for (const auto& offset : kBlockOffsets) {
        const int32_t x = column + offset[0];
        const int32_t y = row + offset[1];
        if (!world.Map.IsTileOnMap(x, y))
            continue;
        MapElement* tile = world.Map.GetMapElement(uint32_t(x), uint32_t(y));
        WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
            if (thing->Type != kThingTrap)
                return;
            CTrap* trap = static_cast<CTrap*>(thing);
            if (!trap->IsInvisible() || !owner->IsEnemyOf(trap->PlayerId))
                return;
            trap->Reveal();
            creature.Flags = (creature.Flags & ~kCreatureFightProcessCounter) |
                             (kRevealedTrapFightCounter << kCreatureFightProcessCounterShift);
        });
    }
}

uint8_t RoomTypeOf(MapElement* element)
{
    if (!element || element->GetRoomTag() == 0)
        return 0;
    const CRoom* room = element->GetRoom();
    return room ? room->TypeId : 0;
}

} // namespace

// --- Small queries of the turn ---

int32_t CCreature::IsHealthBelowSleepThreshold() const
{
    const int32_t maximum = GetMaxHealth();
    if (maximum <= 0)
        return 0;
    const GlobalVariables* globals = GetGlobalVariables();
    const int64_t percent = int64_t(Health) * 100 / maximum;
    return percent < int64_t(globals ? globals->GetU8(88) : 0) ? 1 : 0;
}

void CCreature::StopNavigation()
{
    Flags &= ~(kCreatureIgnoringDoorsBit | kCreatureIgnoringLockedRegionBit);
    Pilot.Stop(this);
}

int32_t CCreature::StepFlyingHeight(int32_t floor)
{
    const int32_t height = GetHeight();
    const int32_t target = (kFlyingCeiling - height) / 2 - Position.z;
    int32_t step = 0;
    if (floor == 0 && std::abs(target) > kFlyingBob) {
        step = std::clamp(target, -kFlyingStep, kFlyingStep);
    } else {
        if ((Flags & kCreatureFlyingCreatureMovingUp) && FlyingHeightModifier > kFlyingBob)
            Flags &= ~kCreatureFlyingCreatureMovingUp;
        else if (!(Flags & kCreatureFlyingCreatureMovingUp) && FlyingHeightModifier < -kFlyingBob)
            Flags |= kCreatureFlyingCreatureMovingUp;
        step = (Flags & kCreatureFlyingCreatureMovingUp) ? kFlyingStep : -kFlyingStep;
        FlyingHeightModifier = int16_t(FlyingHeightModifier + step);
    }
    int32_t z = Position.z + step;
    if (z < floor) {
        z += floor / 3;
        if (z <= kFlyingCeiling - height)
            z = kFlyingCeiling - height;
    }
    return z;
}

// --- The turn ---

int32_t CCreature::Process()
{
    CWorld* world = GetCurrentWorld();
    if (!world || !TypeData)
        return 1;
    const CreatureTypeData& type = *TypeData;
    const uint32_t typeFlags = type.TypeFlags;
    const bool worker = (typeFlags & kCreatureTypeWorker) != 0;
    const bool reaper = (typeFlags & kCreatureTypeOneShotReaper) != 0;
    const bool flies = (typeFlags & kCreatureTypeFlies) != 0;
    const uint32_t turn = world->GetGameTurn();
    const int32_t tps = GetTurnsPerSecond();
    CPlayer* owner = GetOwner();
    auto possessed = [this] { return (Flags & kCreaturePossessed) != 0; };

    // 1: the tile under the creature and its terrain.
    MapElement* element = world->GetMapElementAtPoint(Position);
    const TerrainDefinition* terrain = element ? &GetTerrainRecord(element->TerrainType) : nullptr;
    const bool onWater = terrain && IsWaterTerrain(*terrain);
    const bool onLava = terrain && IsLavaTerrain(*terrain);
    // The terrain's signed health change a turn (hurts what stands on it).
    const int32_t terrainDamage = terrain ? terrain->Value392 : 0;

    // 2: a one-shot reaper's time runs out (the music it raises is the
    // sound system's).
    if (reaper) {
        // Vanishing clears the fighter and worker bits of the level-data flag
        // byte, so the fight check leaves the reaper alone while it fades.
        if (ReaperTimer != 0 && --ReaperTimer == 0)
            BeginVanishing();
        // Others steer round a reaper; it pushes through them.
        Pilot.is_blocker = 1;
        Pilot.ignore_blocker = 1;
    }
    // 3, 4.
    if (IsDying() && !possessed())
        State.EnterDyingState();
    if (possessed())
        RevealMapAround();

    // 5: regeneration.
    if (!IsDying()) {
        int32_t amount = 0;
        int32_t effect = 0;
        if (PlayerId == GoodPlayerId && terrain && terrain->Id == 35) {
            amount = -terrainDamage;
        } else if (element && element->GetOwnerTag() == PlayerId) {
            amount = std::clamp(GetLevelScaled(type.RegenerationRate, kLevelTableRegeneration, Level), 0, 65534);
            effect = type.RegenerationEffectId;
        }
        if (amount != 0) {
            const int32_t maximum = GetMaxHealth();
            if (int64_t(Health) + amount > maximum)
                amount = maximum - Health;
            if (amount != 0) {
                MakeEffect(world, effect, PlayerId, Position);
                ChangeHealth(amount, ModifyingPlayerId, 0);
            }
        }
    }

    // 6: a hypnotised creature's attacks are used up.
    if ((Flags2 & kCreatureIsHypnotised) && NHypnotisedAttacks != 0 && AttackCreatureHits >= NHypnotisedAttacks) {
        Flags &= ~kCreatureAttackAbnormalTargets;
        AttackTarget = 0;
        StopAttacking();
        AttackCreatureHits = 0;
        NHypnotisedAttacks = 0;
    }

    // 7, 8.
    Flags2 &= ~kCreatureInWater;
    if (Position.z <= FloorHeight) {
        SkipScaleSetting = 0;
        if (onWater)
            Flags2 |= kCreatureInWater;
    }
    if (SuckedByInferno != 0)
        --SuckedByInferno;

    // 9: a worker counting down to its end unless its player can pay for
    // it again.
    if (!possessed() && TypeId == 1 && CountDownStartTick != 0) {
        const UmbrexSpellType* spell = world->GetUmbrexSpellType(4);
        const int32_t cost = spell ? spell->Value226 : 0;
        if (owner && owner->HasEnoughMana(cost)) {
            CountDownStartTick = 0;
        } else if (int64_t(turn) >= int64_t(CountDownStartTick) + 5 * tps) {
            Kill();
        }
    }

    // 10: held too long in the hand.
    if ((Flags & kCreatureInHand) && int64_t(turn) > int64_t(PickupTick) + 20 * tps && turn % uint32_t(tps) == 0)
        State.AddAnger(5, int16_t(type.Property115), 5);

    // 11, 12.
    if (reaper)
        ReactToReaper();
    if (!possessed() && (Flags & kCreatureSkeletonFromSkeletonArmy) && !(Flags & kCreatureInHand)) {
        // The level's skeleton lifetime, in seconds.
        const GlobalVariables* globals = GetGlobalVariables();
        const int64_t lifetime = globals ? globals->GetU8(kVariableSkeletonArmyLifetime) : 0;
        if (int64_t(turn) - SkeletonCreationTime > lifetime * tps) {
            MakeEffect(world, kEffectSkeletonCrumbles, PlayerId, Position);
            Kill();
        }
    }

    // 13.
    if (Instance.Type != 0)
        PlayFlyingSound();

    // 14: a lair that is no longer the creature's own object.
    if (LairId != 0) {
        CThing* lair = LiveThing(LairId);
        if (!lair || lair->Type != kThingObject || lair->PlayerId != PlayerId) {
            LairId = 0;
        } else {
            MapElement* lairTile = world->GetMapElementAtPoint(lair->Position);
            if (!lairTile || lairTile->GetRoomTag() == 0) {
                LairId = 0;
                GetThingManager()->DestroyThing(lair);
            }
        }
    }

    // 15: a reaper of a player in its game-won sequence works its room; the
    // draw for its sounds happens with or without sound.
    if (reaper && owner && (owner->PlayerFlags & CPlayer::kFlagGameWonSequence)) {
        if (element && element->GetRoomTag() != 0)
            if (CRoom* room = element->GetRoom())
                room->ProcessReaper(this);
        if (State.CurrentState != 233)
            (void)Random(20, &world->GameSeed, "CreatureTurn", __LINE__);
    }

    // 16.
    const bool tileChanged =
        (Position.x >> 12) != (LastPosition.x >> 12) || (Position.y >> 12) != (LastPosition.y >> 12);

    // 17: a room wrecker of the heroes reaches a wreckable room.
    if (PlayerId == GoodPlayerId && GetDestroysRooms() && !IsDying() && tileChanged && IsAvailableToFight() &&
        !(Flags & kCreatureCombatPitFighter) && element) {
        const uint16_t tileOwner = element->GetOwnerTag();
        const CRoom* room = element->GetRoomTag() != 0 ? element->GetRoom() : nullptr;
        const uint32_t roomFlags = room && room->TypeData ? room->TypeData->Flags : 0;
        if (tileOwner != GoodPlayerId && tileOwner != NeutralPlayerId && (roomFlags & 0x80) && (roomFlags & 0x04))
            State.StartStrikingRoomHere();
    }

    // 18: gold and food on the tile.
    if (element) {
        const int32_t column = Position.x >> 12, row = Position.y >> 12;
        const int32_t maxGold = GetLevelScaled(type.MaxGold, kLevelTableMaxGold, Level);
        // The workers' gold pick-up margin is a level value not kept yet.
        const int32_t goldMargin = 0;
        uint16_t tags[kTileThingCapacity];
        auto takeGold = [&](CObject* object) {
            const int32_t take = std::min(int32_t(object->GoldHeld), maxGold - GoldHeld);
            if (take <= 0)
                return;
            if (CObject::AddGoldHeld(object, -take) == 0)
                object->Kill();
            GoldHeld = std::min(GoldHeld + take, maxGold);
        };
        const CPlayer* ownerPlayer = owner;
        if (!possessed() && worker && ownerPlayer && ownerPlayer->Number >= 3) {
            if (tileChanged && State.GetGroup() != kStateGroupFighting)
                State.ImpCheckClaimOnTheWay();
            if (GoldHeld < maxGold - goldMargin) {
                const int32_t count = CollectTileThings(world, column, row, tags, kTileThingCapacity);
                for (int32_t i = 0; i < count; ++i) {
                    CThing* thing = LiveThing(tags[i]);
                    if (!thing || thing->Type != kThingObject || thing->PlayerId != NeutralPlayerId)
                        continue;
                    CObject* object = static_cast<CObject*>(thing);
                    if (!IsGoldObject(*object) || std::abs(object->Position.x - Position.x) > kGoldPickUpReach ||
                        std::abs(object->Position.y - Position.y) > kGoldPickUpReach)
                        continue;
                    takeGold(object);
                    break;
                }
            }
        } else if (!worker || possessed() || !ownerPlayer || ownerPlayer->Number < 3) {
            const uint8_t roomType = RoomTypeOf(element);
            if (CasinoBigWinnerGameTickRemaining == 0 && roomType != 15 && State.CurrentState != 76) {
                const int32_t count = CollectTileThings(world, column, row, tags, kTileThingCapacity);
                for (int32_t i = 0; i < count; ++i) {
                    CThing* thing = LiveThing(tags[i]);
                    if (!thing || thing->Type != kThingObject || thing->PlayerId != NeutralPlayerId)
                        continue;
                    CObject* object = static_cast<CObject*>(thing);
                    if (IsGoldObject(*object)) {
                        if (roomType != 1)
                            takeGold(object);
                    } else if (object->TypeId == kObjectTypeChicken && roomType != 3 && roomType != 4) {
                        object->ObjectFlagWord &= ~kObjectEnableDeathEffect;
                        object->Kill();
                        StartInstanceAt(26, Position, 0, 0, 0);
                    }
                }
            }
        }
    }

    // 19: a possessed creature at prayer.
    if (possessed() && (Flags & kCreaturePraying) && Instance.Type != 50)
        StartInstance(50, 0, 0, 0, 0);

    // 20.
    ProcessStatusTimers();
    DecayExperience();

    // 21: the work rate's enhancement (4096ths).
    WorkEnhancement = 0;
    if (WorkFasterTimer != 0)
        WorkEnhancement += 409;
    if (worker ? State.DroppedTask != 0 : State.DroppedToDoJobId != 0)
        WorkEnhancement += 409;
    if (owner && owner->GetWorkBonus() > 0)
        WorkEnhancement += 205 * owner->GetWorkBonus();
    ReloadSpeed = 0;

    // 22: the speed of this turn, from the base speed.
    const int32_t baseSpeed = GetSpeed();
    SetSpeed(ApplySpeedRules(baseSpeed, onWater, onLava));
    if (IsSlowedByWounds()) {
        if (turn & 1) {
            for (int32_t& spell : TimeLastFiredSpell)
                ++spell;
            ++TimeLastUsedMelee;
        }
    }
    const bool onFloor = Position.z <= FloorHeight;
    if (onWater) {
        if (worker && (turn + 2u * TagId) % 8u == 0)
            MakeEffect(world, kEffectWaterSplash, PlayerId, Position);
        if (onFloor && !flies) {
            NBloodFootprints = 0;
            NWaterFootprints = CapByte(10 * tps);
        }
    }
    if (onLava) {
        if (!(typeFlags & kTypeLavaImmune) && !IsDying() && !(Flags & kCreatureLeavingLava))
            SetState(243);
    }

    // 23: footprints. The counters run on every machine; only the prints
    // themselves depend on this machine's detail level.
    if (onFloor && !flies) {
        if (!onWater) {
            uint16_t tags[kTileThingCapacity];
            const int32_t count = CollectTileThings(world, Position.x >> 12, Position.y >> 12, tags, kTileThingCapacity);
            for (int32_t i = 0; i < count; ++i) {
                const CThing* thing = LiveThing(tags[i]);
                if (thing && thing->Type == kThingDeadBody) {
                    NBloodFootprints = CapByte(10 * tps);
                    NWaterFootprints = 0;
                    break;
                }
            }
            const bool show = DetailLevel() >= kFootprintDetailLevel;
            if (NBloodFootprints != 0) {
                if (show)
                    MakeEffect(world, kEffectBloodFootprint, PlayerId, Position);
                --NBloodFootprints;
            } else if (NWaterFootprints != 0) {
                if (show)
                    MakeEffect(world, kEffectWaterFootprint, PlayerId, Position);
                --NWaterFootprints;
            }
        }
    } else {
        NBloodFootprints = NWaterFootprints = 0;
    }

    // 24, 25.
    ++LastDroppedCounter;
    if (State.CurrentState == 76)
        LastDroppedCounter = 0;
    ProcessInstance();

    // 26: the fight record's avoidance counters.
    if (Fight.AvoidCounter != 0)
        --Fight.AvoidCounter;
    if (Fight.AvoidCounter == 0)
        Fight.AvoidCreature = 0;
    if (Fight.RetreatingCreature != 0) {
        if (++Fight.AvoidRetreatersCounter >= 60) {
            Fight.RetreatingCreature = 0;
            Fight.CreatureRetreatingCounter = 0;
            Fight.AvoidRetreatersCounter = 0;
        }
    } else {
        Fight.AvoidRetreatersCounter = 0;
    }

    // 27.
    if (!possessed())
        ProcessFight();
    SpreadThreat();

    // 28: fear that makes the creature flee from what frightens it.
    const bool afraid = !IsDying() && !(typeFlags & kTypeFearless) && int64_t(turn) >= int64_t(FearlessUntil) &&
                        Fight.CurrentFear > GetLevelScaled(type.FearThreshold, kLevelTableFearThreshold, Level);
    const bool fearStep = !possessed() && !IsDying() && !(typeFlags & kTypeFearless) &&
                          int64_t(turn) >= int64_t(FearlessUntil);
    CThing* threat = fearStep ? LiveThing(Fight.ThreatThing) : nullptr;
    if (fearStep && afraid && State.CurrentState != 255 && (Flags2 & kCreatureIsAttackable) &&
        !(State.CurrentState == 6 && State.UtilityNewState == 221)) {
        FireTriggerEvent(12);
        if (State.GetGroup() != kStateGroupFighting && threat && threat->Type != kThingCreature) {
            const int64_t dxw = threat->Position.x - Position.x, dyw = threat->Position.y - Position.y;
            if (((dxw * dxw) >> 12) + ((dyw * dyw) >> 12) < 102400) {
                int32_t dx = (threat->Position.x >> 12) - (Position.x >> 12);
                int32_t dy = (threat->Position.y >> 12) - (Position.y >> 12);
                if (dx == 0)
                    dx = Random(2, &world->GameSeed, "CreatureTurn", __LINE__) ? 1 : -1;
                if (dy == 0)
                    dy = Random(2, &world->GameSeed, "CreatureTurn", __LINE__) ? 1 : -1;
                for (int32_t attempt = 0; attempt < 5; ++attempt) {
                    const int32_t rx = int32_t(Random(uint32_t(std::max(4 * std::abs(dx), 1)), &world->GameSeed,
                                                      "CreatureTurn", __LINE__));
                    const int32_t ry = int32_t(Random(uint32_t(std::max(4 * std::abs(dy), 1)), &world->GameSeed,
                                                      "CreatureTurn", __LINE__));
                    // Away from the threat: opposite to its side on each axis.
                    const int32_t column = (Position.x >> 12) - (dx > 0 ? rx : -rx);
                    const int32_t row = (Position.y >> 12) - (dy > 0 ? ry : -ry);
                    if (!world->IsTileOnMap(column, row))
                        continue;
                    const CFixedVector point{column * 4096 + 2048, row * 4096 + 2048, 0};
                    if (!world->Map.IsLineClear(point, threat->Position, 0, 1))
                        continue;
                    if (State.SetState(kCreatureStateIdle))
                        State.InitMovementToPosition(point.x, point.y, 221, worker ? 128 : 0);
                    break;
                }
            }
        }
    }
    if (threat) {
        Fight.ThreatThing = 0;
        Fight.ThreatThingThreshold = 0;
    }

    // 29: a possessed creature too afraid of a trap of type 25, or under a
    // turncoat or chicken spell, makes its player leave the possession at
    // once (one command for each).
    if (possessed() && owner) {
        PlayerCommand command{};
        command.Type = 21;
        command.Player = PlayerId;
        if (afraid) {
            const CThing* threat = LiveThing(Fight.ThreatThing);
            if (threat && threat->Type == kThingTrap) {
                const CTrap* trap = static_cast<const CTrap*>(threat);
                if (trap->TypeData && trap->TypeData->TypeId == 25)
                    world->ExecuteCommand(command);
            }
        }
        if (TurncoatTimer != 0)
            world->ExecuteCommand(command);
        if (ChickenTimer != 0)
            world->ExecuteCommand(command);
    }

    // 30.
    LastPosition = Position;
    LastAngle = Angle;
    Flags2 &= ~kCreatureAnimBackwards;

    // 31: the state machine.
    if (!possessed())
        State.Process();
    UpdateIsAttackable();
    if (reaper) {
        Pilot.is_blocker = 1;
        Pilot.ignore_blocker = 1;
    }

    // 32: what a new tile shows.
    if (tileChanged) {
        if (terrain && terrain->Id == 3)
            MakeEffect(world, kEffectSteamTile, PlayerId, CFixedVector{Position.x, Position.y, 4096});
        if (typeFlags & kCreatureTypeRevealsTraps)
            RevealTrapsAround(*this, *world, owner);
        // The objective bit is the tile flag byte's bit 5, as the map keeps
        // it.
        if (element && (element->FlagByte & kTileObjective) && !(Flags2 & kCreatureEnteredObjectiveTile)) {
            Flags2 |= kCreatureEnteredObjectiveTile;
            for (int32_t i = 0; i < kLevelObjectiveCount; ++i) {
                LevelObjective* record = world->GetLevelObjectiveForUpdate(i);
                if (record && record->Objective == TagId)
                    record->Reached = 1;
            }
        }
    }

    // 33: gravity, landing and the velocities.
    Move();

    // 34: steering along the pilot's path.
    const int32_t stateId = State.CurrentState;
    if (!possessed() && !worker && stateId >= 0 && stateId < kCreatureStateCount &&
        (StateTable[stateId].Flags & kStateFlagSteer)) {
        int32_t vx = 0, vy = 0;
        Pilot.GetVelocity(vx, vy);
        Pilot.SetPositionAndVelocity(Position.x, Position.y, vx, vy);
        Pilot.SetMoverPermissions(this);
        int32_t x = 0, y = 0;
        Pilot.GetPosition(x, y);
        const CFixedVector destination{x, y, Position.z};
        if (!IsPositionUnblocked(destination)) {
            Pilot.SetPositionAndVelocity(Position.x, Position.y, 0, 0);
        } else {
            CDoor* door = nullptr;
            bool stopped = false;
            if (world->FindDoorAtPoint(destination, &door) && door) {
                const CPlayer* doorOwner = door->GetOwner();
                const bool enemy = doorOwner && owner && owner->IsEnemyOf(door->PlayerId);
                const bool closedToRebel = (Flags & kCreatureRebelActive) && !door->DoorOpen;
                if ((!door->Blueprint && enemy) || closedToRebel) {
                    if (MapWhoType == kMapWhoOnTile && PlayerId != NeutralPlayerId && IsAvailableToFight()) {
                        StopAttacking();
                        Flags |= kCreatureAttackAbnormalTargets;
                        AttackTarget = door->TagId;
                        Flags &= ~(kCreatureIgnoringDoorsBit | kCreatureIgnoringLockedRegionBit);
                        Pilot.Stop(this);
                        Pilot.Reset();
                        SelectAVictim();
                        stopped = true;
                    }
                }
            }
            if (!stopped)
                MoveTo(destination);
        }
    }

    // 35: the turn's speed modifiers last one turn.
    SetSpeed(ReloadSpeed ? GetSpeed() : baseSpeed);

    // 36, 37, 38.
    ++MoveFromWorkCounter;
    // The creature's trigger tree runs with the triggers issue.
    if (DraggingId != 0)
        UpdateDragged();
    UpdateAnimation();

    // 39: the light and the kept effect follow the creature (presentation);
    // a light in a hand goes dark.
    if (LightId != 0) {
        BridgeFollow::MoveLight(LightId, Position, TypeData ? TypeData->LightDescriptor : nullptr);
        BridgeFollow::ShowLight(LightId, TypeData ? TypeData->LightDescriptor : nullptr, !(Flags & kCreatureInHand));
    }
    BridgeFollow::MoveEffect(EffectId, Position);

    // 41: damaging terrain.
    if (!flies && terrainDamage != 0) {
        const bool hurts = onLava ? !(typeFlags & kTypeLavaImmune)
                                  : onWater ? !(typeFlags & kTypeWaterImmune) : true;
        if (hurts && element)
            ChangeHealth(Position.z <= FloorHeight ? -terrainDamage : -(terrainDamage / 2), element->GetOwnerTag(), 0);
    }

    // 42: the possessing player's influence on its creatures.
    if (possessed()) {
        if (int64_t(turn) > NextPossessionInfluenceTick) {
            if (owner)
                owner->FlagCreaturesInSight(this);
            NextPossessionInfluenceTick = int32_t(turn) + 20;
        }
        if (int64_t(turn) > int64_t(PossessedTargetAttackTime) + 3 * tps)
            PossessedTargetTag = 0;
    }

    // 43: a creature that steps into a room.
    if (tileChanged) {
        RevealMapAround();
        MapElement* here = world->GetMapElementAtPoint(Position);
        if (Position.z <= FloorHeight && !BeingDragged && !IsDying() && RoomId == 0 && here &&
            here->GetRoomTag() != 0)
            if (CRoom* room = here->GetRoom())
                room->ProcessCreatureInRoom(this);
    }

    // 44: presentation only, never saved nor checksummed and read by no
    // rule: a playing sound of the creature's own follows it; without one,
    // whether the engine has the creature in view.
    if (SoundHandle) {
        if (CSoundSystemInterface* sound = GetSoundSystem()) {
            const int32_t at[3] = {Position.x, Position.y, Position.z};
            SoundHandle = sound->MoveSound(SoundHandle, at);
        }
        InView = 0;
    } else {
        CEngineInterface* engine = world->GameManager ? world->GameManager->Engine : nullptr;
        InView = engine && engine->IsSphereVisible(Position, 0) ? 1 : 0;
    }

    // 45: a flyer's height.
    if (flies && !(Flags & kCreatureHeldByPossessed)) {
        int32_t floor = 0;
        uint16_t tags[kTileThingCapacity];
        const int32_t count = CollectTileThings(world, Position.x >> 12, Position.y >> 12, tags, kTileThingCapacity);
        for (int32_t i = 0; i < count; ++i) {
            CThing* thing = LiveThing(tags[i]);
            if (!thing || thing == this || thing->Type != kThingCreature)
                continue;
            CCreature* other = static_cast<CCreature*>(thing);
            if (other->TypeData && !(other->TypeData->TypeFlags & kCreatureTypeFlies))
                floor = std::max(floor, other->GetHeight());
        }
        const int32_t z = StepFlyingHeight(floor);
        MoveTo(CFixedVector{Position.x, Position.y, z});
    }

    // 46: a casino big winner's time.
    if (CasinoBigWinnerGameTickRemaining != 0) {
        ShowHealthUntil = DamagedUntil = int32_t(turn) + 4;
        if (--CasinoBigWinnerGameTickRemaining == 0 && element && element->GetRoomTag() != 0)
            if (CRoom* room = element->GetRoom())
                room->OnCasinoWinnerExpired(this);
    }

    // 47, 49.
    if (DrunkenTimer != 0)
        --DrunkenTimer;
    if (AngrySpecialTimer != 0 && --AngrySpecialTimer == 0)
        State.Anger.ClearAll();

    // 50: a creature leaving the level changes health each second by the
    // level's (signed) leaving health.
    if ((Flags & kCreatureLeaving) && turn % uint32_t(tps) == 0) {
        const GlobalVariables* globals = GetGlobalVariables();
        const int32_t leavingHealth = globals ? int8_t(globals->GetU8(kVariableLeavingHealth)) : 0;
        if (leavingHealth != 0)
            ChangeHealth(leavingHealth, ModifyingPlayerId, 0);
    }
    return 1;
}
