// The casino job: a creature with gold walks between the casino's game
// objects, plays and drinks, dances through a party and, as the jackpot
// winner, celebrates and collects its winnings from the treasuries.
//
// Job data: 20 the turning flag (32-bit), 24 the game object in use
// (16-bit tag), 28 and 32 the last x and y (32-bit world units).
// Times in game turns; angles in 2048ths of a turn.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/jobs/JobStates.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ThingManager.h"
#include "game/world/GlobalVariables.h"
#include "game/world/Map.h"
#include "game/world/MapElement.h"
#include "game/world/World.h"
#include "game/world/WorldCommandSupport.h"
#include "library/Random.h"
#include "library/SineTable.h"

namespace {

constexpr uint8_t kRoomTreasury = 1;
constexpr uint8_t kRoomHeart = 5;
constexpr uint8_t kRoomCasino = 15;
constexpr uint8_t kObjectGoldPile = 3;
constexpr uint8_t kObjectBar = 68;
constexpr uint8_t kObjectChipTable = 87;
constexpr uint8_t kObjectChips = 30;
constexpr int32_t kObjectStateChipsMoved = 18;
// State numbers as SetState takes them; the handlers below carry the same numbers in their
// comments.
constexpr int32_t kStateIdle = 1;
constexpr int32_t kStateAfterUnpaid = 87;
constexpr int32_t kStateChoose = 145;
constexpr int32_t kStateAtBar = 146;
constexpr int32_t kStateDrinking = 147;
constexpr int32_t kStateAtTable = 148;
constexpr int32_t kStatePlaying = 149;
constexpr int32_t kStateWander = 150;
constexpr int32_t kStateWanderPlay = 151;
constexpr int32_t kStateDance = 153;
constexpr int32_t kStateGoToTreasury = 155;
constexpr int32_t kStateAtTreasury = 156;
constexpr int32_t kStateCollect = 157;
constexpr int32_t kMoveToPile = 0xE8;
constexpr int32_t kMessageDrunk = 75;
constexpr int32_t kMessageManyDrunk = 89;
constexpr int32_t kMessageWinnerUnpaid = 77;
constexpr int32_t kSampleDrink = 225;
constexpr int32_t kSampleChips = 213;
constexpr int32_t kSamplePaid = 202;
constexpr int32_t kVarStake = 200;

// Job data offsets.
constexpr int32_t kTurning = StateData::kJobFieldsStart;        // 20
// Also the claim on a game: FindGame treats an object as taken when a creature in the room's list
// holds its tag here. 0 means none.
constexpr int32_t kGameInUse = StateData::kJobFieldsStart + 4;  // 24
constexpr int32_t kLastX = StateData::kJobFieldsStart + 8;        // 28
constexpr int32_t kLastY = StateData::kJobFieldsStart + 12;       // 32

// Offsets inside a tile of 4096 units, at the centres of a three by three grid with the middle one
// left out. A winner sent to one of them therefore stands off the tile's centre and has a
// direction to turn in state 156.
constexpr int32_t kEightPoints[8][2] = {{682, 682},   {2047, 682},  {3412, 682},  {682, 2047},
                                        {3412, 2047}, {682, 3412},  {2047, 3412}, {3412, 3412}};

// The stake is the size of the global whatever its sign, and 0 without globals. Widening before
// taking the absolute value keeps the lowest 32-bit number from overflowing.
int64_t Stake()
{
    const GlobalVariables* globals = GetGlobalVariables();
    return std::llabs(int64_t(globals ? globals->GetI32(kVarStake) : 0));
}

// The caller passes its own line number along to Random. Without a world the draw is 0.
uint32_t Draw(CWorld* world, uint32_t range, int line)
{
    return world ? Random(range, &world->GameSeed, "CasinoStates", line) : 0;
}

bool HasAnimation(const CCreature& c, int32_t id)
{
    return c.TypeData && IsAnimationPresent(&c.TypeData->GetAnimation(id));
}

// The owner's casino under the creature, or null.
CRoom* CasinoUnder(CWorld* world, const CCreature& c)
{
    MapElement* tile = world ? world->GetMapElementAtPoint(c.Position) : nullptr;
    if (!tile || !tile->IsPlayersRoomOfType(kRoomCasino, c.PlayerId, 0))
        return nullptr;
    CRoom* room = tile->GetRoom();
    return room && room->TypeId == kRoomCasino ? room : nullptr;
}

// The owner's treasury or heart under the creature, or null.
CRoom* GoldRoomUnder(CWorld* world, const CCreature& c)
{
    MapElement* tile = world ? world->GetMapElementAtPoint(c.Position) : nullptr;
    if (!tile || !(tile->IsPlayersRoomOfType(kRoomTreasury, c.PlayerId, 0) ||
                   tile->IsPlayersRoomOfType(kRoomHeart, c.PlayerId, 0)))
        return nullptr;
    return tile->GetRoom();
}

// The job keeps a tag and not a pointer, so an object removed between turns is found missing here
// instead of being read after its end. A dead object counts as missing too.
CObject* ObjectInUse(const CState& s)
{
    CObject* object = LiveObjectOfTag(s.Data.U16(kGameInUse));
    return object && !object->IsDead() ? object : nullptr;
}

// A squared distance divided by 4096, good for comparing and not as a length; height is ignored.
// Two tiles across and one down give 16384 + 4096 = 20480.
uint64_t Measure(const CFixedVector& a, const CFixedVector& b)
{
    const int64_t dx = int64_t(a.x) - b.x;
    const int64_t dy = int64_t(a.y) - b.y;
    return uint64_t(dx * dx) / 4096 + uint64_t(dy * dy) / 4096;
}

// The distance from a game object at which a creature stands to play it.
int32_t PlayDistance(const CObject& object, const CCreature& c)
{
    const int32_t objectWidth = object.TypeData ? object.TypeData->Width : 0;
    const int32_t creatureWidth = c.TypeData ? c.TypeData->Width : 0;
    // Half of both widths plus a tenth, so that the two do not touch: widths 2048 and 1024 give
    // 1536 * 110 / 100 = 1689.
    return (objectWidth / 2 + creatureWidth / 2) * 110 / 100;
}

// The point at a distance from another in the direction of an angle in 2048ths of a turn. The sine
// table's values carry 16 fraction bits, which the shift removes; the product is taken in 64 bits
// because a distance of 32768 would already pass 32.
CFixedVector PointAt(const CFixedVector& from, int32_t distance, int32_t angle)
{
    return CFixedVector{from.x + int32_t((int64_t(distance) * CosineOf(angle)) >> 16),
                        from.y + int32_t((int64_t(distance) * SineOf(angle)) >> 16), 0};
}

// Leaves the state once the instance ended (or the creature was moved).
int32_t TrackAndFinish(CState& s)
{
    // Shared by the drinking, playing and wandering states. The position fields may still hold
    // values from an earlier state on the first turn, so that turn only records them. From the
    // second turn on, a changed position cancels the instance, and a creature without an active
    // instance goes back to choosing.
    CCreature& c = *s.Creature;
    if (s.Age > 1 && (c.Position.x != s.Data.I32(kLastX) || c.Position.y != s.Data.I32(kLastY)) &&
        c.IsInstanceActive())
        c.CancelInstance();
    s.Data.SetI32(kLastX, c.Position.x);
    s.Data.SetI32(kLastY, c.Position.y);
    if (!c.IsInstanceActive())
        return s.SetState(kStateChoose) ? 1 : 0;
    return 1;
}

// Turns towards the object in use while the turning flag is set: 1 while
// still turning (or sent back to choosing), 0 once facing it.
bool TurningToObject(CState& s, int32_t* result)
{
    // The flag is raised by CasinoChooseGame and dropped once the creature faces the object, so
    // later calls pass straight through. The result is written only when this returns true, and
    // the caller must then return it at once.
    if (s.Data.I32(kTurning) == 0)
        return false;
    CObject* object = ObjectInUse(s);
    if (!object) {
        *result = s.SetState(kStateChoose) ? 1 : 0;
        return true;
    }
    if (s.Creature->TurnTowards(object->Position) != 0) {
        *result = 1;
        return true;
    }
    s.Data.SetI32(kTurning, 0);
    return false;
}

// Shifting by 12 drops the place within the tile: x 9000 is in tile 2, whose centre is 2 * 4096 +
// 2048 = 10240.
CFixedVector TileCentreOf(const CFixedVector& p)
{
    return CFixedVector{(p.x >> 12) * 4096 + 2048, (p.y >> 12) * 4096 + 2048, 0};
}

// The nearest free game object of three types: 1 and the object.
int32_t FindGame(CRoom& room, CCreature* creature, int32_t first, CObject** out)
{
    *out = nullptr;
    CWorld* world = room.TypeData ? GetCurrentWorld() : nullptr;
    if (!creature || !world)
        return 0;
    MapElement* tile = world->GetMapElementAtPoint(creature->Position);
    // The creature must already stand in its owner's casino; the search does not lead it there.
    if (!tile || !tile->IsPlayersRoomOfType(kRoomCasino, creature->PlayerId, 0))
        return 0;
    // The room type lists its work objects by slot. The caller's first slot selects three
    // neighbouring ones, and a slot of 0 matches nothing because objects of type 0 are skipped.
    const uint8_t* types = &room.TypeData->WorkObjectTypes[first];
    for (int32_t pass = 1; pass <= 2; ++pass) {
        CObject* best = nullptr;
        uint64_t bestMeasure = UINT64_MAX;
        WalkTagList<CObject>(room.ThingList, &CObject::AutoPlacedObjectNode, [&](CObject* object) {
            if (object->TypeId == 0 ||
                (object->TypeId != types[0] && object->TypeId != types[1] && object->TypeId != types[2]))
                return;
            bool used = false;
            WalkTagList<CCreature>(room.CreatureList, &CCreature::RoomNode, [&](CCreature* other) {
                if (pass == 1 && other == creature)
                    return;
                // Taken means that a creature in the room holds the object's tag, even if it is
                // still walking there.
                used = used || other->State.Data.U16(kGameInUse) == object->TagId;
            });
            const uint64_t m = Measure(creature->Position, object->Position);
            // Strictly nearer, so of two objects at the same distance the one earlier in the
            // room's list is kept.
            if (!used && m < bestMeasure) {
                bestMeasure = m;
                best = object;
            }
        });
        if (best) {
            *out = best;
            return 1;
        }
    }
    return 0;
}

} // namespace

int32_t CState::CasinoWalkToGameA(const CFixedVector& at)
{
    // Expects Creature and World to be set, as CasinoChooseGame has checked. Only a position is
    // passed in, so the game is looked up again on that tile, trying the room type's first three
    // work objects in slot order. If none is there the creature chooses anew.
    CState& s = *this;
    CCreature& c = *s.Creature;
    const MapElement* tile = s.World->GetMapElementAtPoint(at);
    CRoom* room = c.GetRoom();
    CObject* game = nullptr;
    for (int32_t i = 0; i < 3 && !game && tile && room && room->TypeData; ++i) {
        const uint8_t type = room->TypeData->WorkObjectTypes[i];
        CObject* found = nullptr;
        if (type != 0 && tile->FindObjectOfType(type, &found) && found)
            game = found;
    }
    if (!game)
        return s.SetState(kStateChoose) ? 1 : 0;
    // The tag is stored before the walk begins, which reserves the game while the creature is on
    // its way.
    s.Data.SetU16(kGameInUse, game->TagId);
    // A chip table is played from two opposite sides: a draw of 0 gives angle 1024, and a draw of
    // 1 gives 2048, which wraps to 0. Other games are approached from any angle.
    const int32_t angle = game->TypeId == kObjectChipTable
                              ? int32_t(((Draw(s.World, 2, __LINE__) + 1) * 1024) % 2048)
                              : int32_t(Draw(s.World, 2048, __LINE__));
    const CFixedVector to = PointAt(at, PlayDistance(*game, c), angle);
    return s.InitMovementToPosition(to.x, to.y, kStateAtTable, kMoveCheckAllDoors) ? 1 : 0;
}

int32_t CState::CasinoWalkToGameB(const CFixedVector& at)
{
    // Like the walk to the other games, but it accepts one object type, the bar, and measures from
    // the bar's own position. The point passed in serves to find the tile.
    CState& s = *this;
    CCreature& c = *s.Creature;
    const MapElement* tile = s.World->GetMapElementAtPoint(at);
    CObject* bar = nullptr;
    if (!tile || !tile->FindObjectOfType(kObjectBar, &bar) || !bar)
        return s.SetState(kStateChoose) ? 1 : 0;
    s.Data.SetU16(kGameInUse, bar->TagId);
    // The creature stands within a quarter turn chosen by the bar's angle. With q 1 the range is
    // 768 to 1279, centred on 1024, and a draw of 100 gives 868. A negative q is wrapped by the
    // mask: q -1 with draw 0 gives -256, which becomes 1792.
    const int32_t q = int8_t(uint8_t(bar->Angle >> 2));
    const int32_t angle = int32_t((int64_t(Draw(s.World, 512, __LINE__)) + q * 512 + 256) & 2047);
    const CFixedVector to = PointAt(bar->Position, PlayDistance(*bar, c), angle);
    return s.InitMovementToPosition(to.x, to.y, kStateAtBar, kMoveCheckAllDoors) ? 1 : 0;
}

int32_t CRoom::FindCasinoGameA(CCreature* creature, CObject** out)
{
    // Slots 0 to 2 of the room type's work objects.
    return FindGame(*this, creature, 0, out);
}

int32_t CRoom::FindCasinoGameB(CCreature* creature, CObject** out)
{
    // Slots 3 to 5 of the room type's work objects.
    return FindGame(*this, creature, 3, out);
}

// Entry to the job: finds a casino for the creature and starts the walk there, with the choosing
// state to follow on arrival. The creature needs more gold than the stake, unless the owner's
// disco count is not 0, since a party costs nothing to join. Gold equal to the stake is not
// enough.
int32_t CState::TryJobCasino()
{
    if (!Creature || !Creature->TypeData)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    if (!owner)
        return 0;
    if (owner->GetDiscoInfernoCount() == 0 && int64_t(c.GoldHeld) <= Stake())
        return 0;
    CRoom* casino = nullptr;
    if (!owner->FindCasinoForCreature(c.Position, &casino, &c) || !casino)
        return 0;
    return CreatureInitMovement(casino, kStateChoose, kMoveCheckAllDoors) ? 1 : 0;
}

// State 145: choose a game, the bar, a wander or the party.
int32_t CState::CasinoChooseGame()
{
    // The hub of the job: drinking, playing, wandering and dancing all come back here when their
    // instance ends. The checks run in order, with the party first, so a creature too poor to play
    // can still dance.
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (Age == 1)
        c.StopNavigation();
    CRoom* casino = CasinoUnder(World, c);
    if (!casino)
        return 0;
    // The target is the creature's own position, so this leads to the dance without a walk to
    // another place.
    if (casino->DiscoModeActive)
        return InitMovementToPosition(c.Position.x, c.Position.y, kStateDance, kMoveCheckAllDoors) ? 1 : 0;
    if (casino->GetActivated() == 0)
        return 0;
    // Prepares the next game and gives up the last one. The old tag must go before the search, or
    // the creature's own claim would count against the object.
    Data.SetI32(kTurning, 1);
    Data.SetU16(kGameInUse, 0);
    if (int64_t(c.GoldHeld) <= Stake() || c.RoomId == 0)
        return 0;
    // An even draw decides which kind is tried first; the other kind is the fallback, so a
    // creature wanders only when neither has a free object.
    const uint32_t d = Draw(World, 2, __LINE__);
    CObject* game = nullptr;
    if (d == 1) {
        if (casino->FindCasinoGameA(&c, &game))
            return CasinoWalkToGameA(game->Position);
        if (casino->FindCasinoGameB(&c, &game))
            return CasinoWalkToGameB(TileCentreOf(game->Position));
    } else {
        if (casino->FindCasinoGameB(&c, &game))
            return CasinoWalkToGameB(TileCentreOf(game->Position));
        if (casino->FindCasinoGameA(&c, &game))
            return CasinoWalkToGameA(game->Position);
    }
    // No free game of either kind: walk to a random border tile and pass the time there.
    CFixedVector border{};
    if (!casino->FindRandomBorderTile(border))
        return 0;
    return InitMovementToPosition(border.x, border.y, kStateWander, kMoveCheckAllDoors) ? 1 : 0;
}

// State 146: at the bar: drink.
int32_t CState::CasinoAtBar()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    int32_t result = 0;
    // Nothing is drawn until the creature faces the bar, so the choice of drink is made once per
    // visit and not on each turn of turning.
    if (TurningToObject(*this, &result))
        return result;
    // One visit in four keeps this pair of instance and animation; the other three use 39 and 19.
    // Of those, a quarter make the creature drunk if it has animation 34, which is about 19 visits
    // in 100.
    int32_t instance = 56;
    int32_t animation = 37;
    if (Draw(World, 100, __LINE__) < 75) {
        if (Draw(World, 100, __LINE__) < 25 && HasAnimation(c, 34)) {
            // 45 seconds in turns, held to what the 16-bit timer can store: at 20 turns a second
            // it is 900. It is set before the count below, so the creature is included if it is in
            // the room's list.
            c.DrunkenTimer = uint16_t(std::min(45 * GetTurnsPerSecond(), 65535));
            int32_t drunk = 0;
            if (CRoom* room = c.GetRoom())
                WalkTagList<CCreature>(room->CreatureList, &CCreature::RoomNode,
                                       [&](CCreature* other) { drunk += other->DrunkenTimer != 0 ? 1 : 0; });
            // The two messages are not exclusive: with 11 or more drunk creatures both are sent,
            // with 3 to 10 only the second.
            if (drunk > 10)
                World->MessageQueue.AddMessage(kMessageManyDrunk, c.PlayerId, 11, 0, 1);
            if (drunk > 2)
                World->MessageQueue.AddMessage(kMessageDrunk, c.PlayerId, 0, 0, 1);
        }
        instance = 39;
        animation = 19;
    }
    if (!HasAnimation(c, animation))
        return 0;
    c.StartInstanceWithPlayCount(instance, 3);
    return SetState(kStateDrinking) ? 1 : 0;
}

// State 147: drinking.
int32_t CState::CasinoDrinking()
{
    if (!Creature)
        return 0;
    // This may already have changed the state, so the sound below is tied to the state still being
    // the drinking one. It plays every eight seconds.
    const int32_t result = TrackAndFinish(*this);
    if (CurrentState == kStateDrinking && Age % (8 * GetTurnsPerSecond()) == 0)
        Creature->PlaySample(kSampleDrink);
    return result;
}

// State 148: at a game table: choose the play by the animations there are.
int32_t CState::CasinoAtTable()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    int32_t result = 0;
    // Chooses once the creature faces the table.
    if (TurningToObject(*this, &result))
        return result;
    CRoom* room = c.GetRoom();
    // The room's mode selects both the animation to look for and the matching bet instance: 9 with
    // 67 in mode 1, otherwise 8 with 66.
    const int32_t mode = room ? room->GetCasinoModeSwitch() : 0;
    const bool p = HasAnimation(c, 14);
    const bool q = HasAnimation(c, mode == 1 ? 9 : 8);
    const bool r = HasAnimation(c, 20);
    const int32_t bet = mode == 1 ? 67 : 66;
    int32_t e = 0;
    // With all three animations, draws 0 to 49 give instance 65, 50 to 74 the bet and 75 to 99
    // instance 68. Without the first, the bet takes 75 in 100 and 68 the rest. Without the second,
    // 68 is used if its animation exists.
    if (p && q && r) {
        const uint32_t draw = Draw(World, 100, __LINE__);
        e = draw < 50 ? 65 : draw < 75 ? bet : 68;
    } else if (q && !p) {
        if (r)
            e = Draw(World, 100, __LINE__) < 75 ? bet : 68;
    } else if (!q) {
        e = r ? 68 : 0;
    }
    // A mix of animations that fits no branch leaves e at 0, and nothing is started.
    if (e == 0 || !c.StartInstanceWithPlayCount(e, 3))
        return 0;
    return SetState(kStatePlaying) ? 1 : 0;
}

// State 149: playing; chips move on the chip table.
int32_t CState::CasinoPlaying()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    const int32_t result = TrackAndFinish(*this);
    // Once TrackAndFinish has left the state, neither chips nor sounds may follow.
    if (CurrentState != kStatePlaying)
        return result;
    const int32_t perSecond = GetTurnsPerSecond();
    bool moved = false;
    CObject* game = ObjectInUse(*this);
    if (Age % (4 * perSecond) == 0 && game && game->TypeId == kObjectChipTable) {
        // Picks the first or second chips object on the table's tile. If the draw is 1 and there
        // is a single one, nothing moves this time.
        const int32_t n = int32_t(Draw(World, 2, __LINE__));
        const MapElement* tile = World->GetMapElementAtPoint(game->Position);
        int32_t seen = 0;
        if (tile)
            WalkTagList<CThing>(tile->MapWhoHead, &CThing::MapWhoNode, [&](CThing* thing) {
                // The walk cannot be stopped early, so the flag makes it pass over the remaining
                // things once one has moved.
                if (moved || thing->Type != kThingObject || static_cast<CObject*>(thing)->TypeId != kObjectChips)
                    return;
                if (seen++ == n) {
                    static_cast<CObject*>(thing)->SetState(kObjectStateChipsMoved);
                    c.PlaySample(kSampleChips);
                    moved = true;
                }
            });
    }
    // Each eighth second is also a fourth one, so the flag keeps the sample from being played
    // twice on the same turn.
    if (!moved && Age % (8 * perSecond) == 0)
        c.PlaySample(kSampleChips);
    return result;
}

// State 150: wander on the border.
int32_t CState::CasinoWander()
{
    if (!Creature)
        return 0;
    // The result is not needed: if the instance did not start, state 151 finds none active and
    // sends the creature back to choosing.
    Creature->StartInstanceWithPlayCount(68, 1);
    return SetState(kStateWanderPlay) ? 1 : 0;
}

// State 151.
int32_t CState::CasinoWanderPlay()
{
    return Creature ? TrackAndFinish(*this) : 0;
}

// State 152: the jackpot winner celebrates, then goes to be paid.
int32_t CState::CasinoWinnerCelebrate()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    // The first turn replaces whatever was playing. Instance 57 is preferred, for creatures with
    // animation 28; those with animation 8 play instance 35 three to six times, and a creature
    // with neither leaves at once.
    if (Age == 1) {
        if (c.IsInstanceActive())
            c.CancelInstance();
        if (HasAnimation(c, 28))
            c.StartInstanceAt(57, c.Position, 0, 0, 0);
        else if (HasAnimation(c, 8))
            c.StartInstanceWithPlayCount(35, int32_t(Draw(World, 4, __LINE__)) + 3);
        else
            return 0;
    } else if (!c.IsInstanceActive()) {
        // Refills the time until the ten seconds are over, if the first instance ends sooner.
        c.StartInstanceAt(35, c.Position, 0, 0, 0);
    }
    if (Age > 10 * GetTurnsPerSecond()) {
        SetState(kStateIdle);
        return SetState(kStateGoToTreasury) ? 1 : 0;
    }
    return 1;
}

// State 153: dancing through the party.
int32_t CState::CasinoDance()
{
    if (!Creature)
        return 0;
    CCreature& c = *Creature;
    // Starts one long run of 64 plays and then waits for it to end. The party itself is not looked
    // at here: the choosing state sends the creature back to dance if it is still on.
    if (Age == 1) {
        if (c.IsInstanceActive())
            c.CancelInstance();
        const int32_t instance = HasAnimation(c, 28) ? 57 : HasAnimation(c, 8) ? 35 : 0;
        return instance != 0 && c.StartInstanceWithPlayCount(instance, 64) ? 1 : 0;
    }
    if (!c.IsInstanceActive()) {
        SetState(kStateIdle);
        return SetState(kStateChoose) ? 1 : 0;
    }
    return 1;
}

// State 154: leaving a casino that changed.
int32_t CState::CasinoLeave()
{
    if (!Creature)
        return 0;
    // Waits one turn before looking at the floor. If the owner's casino is still under the
    // creature it chooses again, otherwise the result is 0.
    if (Age == 1)
        return 1;
    return CasinoUnder(World, *Creature) && SetState(kStateChoose) ? 1 : 0;
}

// State 155: the winner goes to a treasury or heart to be paid.
int32_t CState::CasinoWinnerGoToTreasury()
{
    if (!Creature || !World || !OpenMap)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    if (!owner)
        return 0;
    // Two candidates are kept, each the nearest of its kind: index 0 for rooms holding more than
    // the winnings, index 1 for the others. For winnings of 500, a distant room with 800 is taken
    // before a near one with 300, and a room with exactly 500 belongs to the second kind.
    CRoom* best[2] = {nullptr, nullptr};
    uint64_t bestMeasure[2] = {UINT64_MAX, UINT64_MAX};
    WalkTagList<CRoom>(owner->RoomList, &CRoom::PlayerNode, [&](CRoom* room) {
        if (room->TypeId != kRoomTreasury && !(room->TypeId == kRoomHeart && !room->IsDestroyed()))
            return;
        const CFixedVector centre{room->FirstSlab[0] * 4096 + 2048, room->FirstSlab[1] * 4096 + 2048, 0};
        // Rooms are tested by the centre of their first tile; one that cannot be reached from here
        // is left out.
        if (!CanMoveToPosition(centre, kMoveCheckAllDoors))
            return;
        const int32_t kind = room->GetGoldTally() > int32_t(c.CasinoBigWinnerWinnings) ? 0 : 1;
        const uint64_t m = Measure(c.Position, centre);
        if (m < bestMeasure[kind]) {
            bestMeasure[kind] = m;
            best[kind] = room;
        }
    });
    // With no reachable room the creature stays in this state, so the search is repeated on the
    // next call.
    CRoom* room = best[0] ? best[0] : best[1];
    if (!room)
        return 1;
    // Looks for a tile with a gold pile, starting at a random tile of the room and following the
    // chain of room tiles from there. In a heart the tile must also lie on its ring.
    CFixedVector start{};
    room->GetRandomTilePosition(start, 1, 0);
    const int32_t startColumn = start.x >> 12;
    const int32_t startRow = start.y >> 12;
    int32_t column = startColumn;
    int32_t row = startRow;
    bool found = false;
    // Bounded by the room's size and the map's edges, so a chain that does not lead back to the
    // start still ends.
    for (int32_t step = 0; step <= room->Size && OpenMap->IsTileOnMap(uint32_t(column), uint32_t(row)); ++step) {
        const MapElement* tile = OpenMap->GetMapElement(uint32_t(column), uint32_t(row));
        CObject* pile = nullptr;
        if (tile->FindObjectOfType(kObjectGoldPile, &pile) && pile &&
            (room->TypeId != kRoomHeart || room->IsOnHeartRing(column, row))) {
            found = true;
            break;
        }
        int32_t nextColumn = tile->NextRoomTile[0];
        int32_t nextRow = tile->NextRoomTile[1];
        // A link of 0, 0 marks the end of the chain. Going on from the first tile covers the tiles
        // that lie before the random start.
        if (nextColumn == 0 && nextRow == 0) {
            nextColumn = room->FirstSlab[0];
            nextRow = room->FirstSlab[1];
        }
        column = nextColumn;
        row = nextRow;
        if (column == startColumn && row == startRow)
            break;
    }
    // Without a pile the creature heads for the random tile it started from.
    if (!found) {
        column = startColumn;
        row = startRow;
    }
    const int32_t k = int32_t(Draw(World, 8, __LINE__));
    if (InitMovementToPosition(column * 4096 + kEightPoints[k][0], row * 4096 + kEightPoints[k][1],
                               kStateAtTreasury, kMoveToPile))
        return 1;
    // The spot cannot be reached: the owner is told and the creature moves on to state 87 instead
    // of trying again.
    World->MessageQueue.AddMessage(kMessageWinnerUnpaid, c.PlayerId, 0, 0, 1);
    SetState(kStateIdle);
    return SetState(kStateAfterUnpaid) ? 1 : 0;
}

// State 156: on the treasury: face the tile's centre.
int32_t CState::CasinoWinnerAtTreasury()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    if (!GoldRoomUnder(World, c))
        return 1;
    // Stays in this state until the turn is complete, then collects.
    if (c.TurnTowards(TileCentreOf(c.Position)) != 0)
        return 1;
    SetState(kStateIdle);
    return SetState(kStateCollect) ? 1 : 0;
}

// State 157: collect what the treasury holds of the winnings.
int32_t CState::CasinoWinnerCollect()
{
    if (!Creature || !World)
        return 0;
    CCreature& c = *Creature;
    CPlayer* owner = c.GetOwner();
    // Only a warning that the owner cannot cover the whole sum; collecting goes on with what there
    // is.
    if (owner && owner->Money < int32_t(c.CasinoBigWinnerWinnings))
        World->MessageQueue.AddMessage(kMessageWinnerUnpaid, c.PlayerId, 0, 0, 1);
    CRoom* room = GoldRoomUnder(World, c);
    if (!room)
        return 0;
    const int32_t winnings = c.CasinoBigWinnerWinnings;
    // Asks for no more than the room holds or the creature is owed, and never for a negative
    // amount. The tile may still give less, so the steps below use what was taken.
    const int32_t want = std::max(0, std::min(room->GetGoldTally(), winnings));
    const int32_t taken = room->TakeGoldFromTile(c.Position.x >> 12, c.Position.y >> 12, want);
    if (taken > 0) {
        World->ShowValueEffect(c.PlayerId, c.Position, taken, 0);
        c.AddGold(taken);
        c.PlaySample(kSamplePaid);
    }
    // Paid in full: the winner's remaining time is set to 0 and the job ends. Otherwise the rest
    // is sought through state 155 again: with 500 owed, 300 in the room and 200 taken from the
    // tile, 300 stay owed.
    if (taken >= winnings) {
        c.CasinoBigWinnerGameTickRemaining = 0;
        return 0;
    }
    // The winnings drop by what was really taken.
    c.CasinoBigWinnerWinnings = uint16_t(winnings - std::max(taken, 0));
    SetState(kStateIdle);
    return SetState(kStateGoToTreasury) ? 1 : 0;
}

// State 158: dancing to the clock.
int32_t CState::ClockPartyDance()
{
    // Lasts while the lowest bit of the clock's notice byte is set. The instance is started for
    // one play at a time and renewed when it ends, and as the bit is tested first on each call,
    // the state ends soon after the bit is cleared.
    if (!Creature || !World || !(World->ClockNoticeByte & 1))
        return 0;
    CCreature& c = *Creature;
    if (Age == 1 && c.IsInstanceActive())
        c.CancelInstance();
    if (c.IsInstanceActive())
        return 1;
    const int32_t instance = HasAnimation(c, 28) ? 57 : HasAnimation(c, 8) ? 35 : 0;
    return instance != 0 && c.StartInstanceWithPlayCount(instance, 1) ? 1 : 0;
}
