// The first-person display while the player possesses a creature: the top
// row (portrait, health, gold, melee and spells), the action column, the
// timed bar, the filters, the map frame, the following row and the bars.
#include <algorithm>
#include <cstdint>

#include "engine/EngineInterface.h"
#include "engine/EngineResources.h"
#include "game/creatures/Creature.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/PieSector.h"
#include "game/players/Player.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/Object.h"
#include "game/things/RenderInfo.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/gfx/SystemServices.h"

namespace {

// Draws the first-person screen in one pass from the creature, its type record, AbilityByte and
// the timed hold. DrawPossessionDisplay fetches a layout in pixels and moves a running x along the
// top row and a running y down the action column, so each advance sets the place of whatever
// follows. Those parts need camera mode 1 or 2 and a living creature of the player's own; the map
// frame, the followers and the bars are drawn without them.
constexpr float kPi = 3.14159265f;
constexpr int32_t kLargePortrait = 48;
constexpr int32_t kSmallPortrait = 49;
constexpr int32_t kFrozenFilter = 112;
constexpr int32_t kMeleeIcon = 52;
constexpr int32_t kSelectedCreature = 173;
constexpr int32_t kSelectedSpell = 175;
constexpr int32_t kSelectedGroup = 237;
constexpr int32_t kBarSprite = 72;

// A sprite stretched over a screen rectangle as a 2-D primitive.
void Sprite(CEngineInterface* engine, const ResourceReference* sprite, int32_t x, int32_t y, int32_t width,
            int32_t height, int32_t layer)
{
    // A missing sprite or a kind outside 1 to 3 draws nothing, so callers can pass on a lookup's
    // result unchecked.
    if (!engine || !sprite || sprite->Kind < 1 || sprite->Kind > 3)
        return;
    AnimationRecord sized = *sprite;
    // The size is written into a copy, so the shared sprite keeps its own. A negative size becomes
    // 0 first, since the unsigned cast would make it huge.
    sized.SetParameterU32(0, uint32_t(std::max(width, 0)));
    sized.SetParameterU32(4, uint32_t(std::max(height, 0)));
    CRenderInfo info;
    info.SetAnimation(&sized, 4096, 0, 1);
    for (int32_t i = 0; i < 4; ++i)
        info.Tint[i] = 255;
    engine->CreatePrimitive2D(x, y, float(layer), &info);
}

// An icon whole when recharged, else its two pies (lit and dimmed).
void RechargeIcon(CEngineInterface* engine, const ResourceReference* icon, int32_t x, int32_t y, int32_t iw,
                  int32_t recharge)
{
    if (!icon)
        return;
    if (recharge >= 100) {
        Sprite(engine, icon, x, y, iw, iw, 2);
        return;
    }
    // The lit part runs from this angle to 3 pi and the dimmed part uses the same two angles
    // swapped. At 25 percent the angle is 2.5 pi, which leaves a lit quarter turn.
    const float angle = 3.0f * kPi - 2.0f * kPi * float(recharge) / 100.0f;
    const int32_t texture = GetEngineTextureIndex(icon->Handle);
    static const float kLit[3] = {1.0f, 1.0f, 1.0f};
    static const float kDim[3] = {0.4f, 0.4f, 0.4f};
    DrawPieSector(float(x), float(y), float(iw), angle, 3.0f * kPi, 0.2f, texture, kLit, 0);
    DrawPieSector(float(x), float(y), float(iw), 3.0f * kPi, angle, 0.2f, texture, kDim, 0);
}

} // namespace

CDefaultPlayerInterface::PossessionLayout CDefaultPlayerInterface::ComputePossessionLayout() const
{
    // Converts fixed virtual points to pixels for the current screen, in one place, so that the
    // drawing code adds and subtracts pixels only.
    PossessionLayout l;
    QvPoint p;
    Gui.VirtualToScreenPoint(l.B, QvPoint{20, 1460});
    Gui.VirtualToScreenPoint(p, QvPoint{1332, 1480});
    l.X1 = p.x;
    Gui.VirtualToScreenPoint(p, QvPoint{1624, 1772});
    l.X2 = p.x;
    l.L = l.X2 - l.X1;
    Gui.VirtualToScreenPoint(l.T, QvPoint{520, 8});
    Gui.VirtualToScreenPoint(p, QvPoint{8, 40});
    l.g = p.x;
    l.hy = p.y;
    Gui.VirtualToScreenPoint(p, QvPoint{128, 140});
    l.iw = p.x;
    l.ih = p.y;
    l.d = l.ih - l.iw;
    Gui.VirtualToScreenPoint(l.A, QvPoint{620, 8});
    Gui.VirtualToScreenPoint(p, QvPoint{256, 496});
    l.gy = p.y;
    Gui.VirtualToScreenPoint(p, QvPoint{256, 512});
    l.ms = p.y;
    Gui.VirtualToScreenPoint(p, QvPoint{448, 440});
    l.kw = p.x;
    l.kh = p.y;
    Gui.VirtualToScreenPoint(p, QvPoint{128, 264});
    l.pw = p.x;
    l.ph = p.y;
    Gui.VirtualToScreenPoint(p, QvPoint{8, 12});
    l.qx = p.x;
    Gui.VirtualToScreenPoint(p, QvPoint{184, 12});
    l.qy = p.y;
    l.gh = p.x;
    return l;
}

// The percentage is rounded down before it is applied, so the bar moves in whole percents. With 30
// of 80 health, length 73 and d 3, it is 37 percent of 70, which gives 25 pixels. Health above the
// maximum fills the bar and no more; a maximum of 0 gives 0.
int32_t CDefaultPlayerInterface::PossessionHealthFill(int32_t health, int32_t maximum, int32_t length, int32_t d)
{
    const int32_t full = std::max(length - d, 0);
    if (maximum <= 0 || health <= 0)
        return 0;
    const int64_t percent = int64_t(health) * 100 / maximum;
    return int32_t(std::min<int64_t>(percent * full / 100, full));
}

// Returns -1 for no bar, while 0 is a bar that has just begun. Progress is counted in 128ths: from
// 1000 to 3000 at time 2000 it is 64, and with iw 32 and ih 35 the full 90 pixels give 45.
int32_t CDefaultPlayerInterface::TimedBarFill(uint32_t now, uint32_t start, uint32_t end, int32_t iw, int32_t ih)
{
    if (end == 0 || now >= end)
        return -1;
    const int64_t span = int64_t(end) - int64_t(start);
    // An end that wrapped past the timer's limit lies below the start and shows no bar; an equal
    // end would divide by zero.
    if (span <= 0)
        return -1;
    const int64_t q = (int64_t(now) - int64_t(start)) * 128 / span;
    return int32_t(int64_t(5 * iw - 2 * ih) * q / 128);
}

void CDefaultPlayerInterface::DrawPossessionDisplay()
{
    CEngineInterface* engine = Engine();
    CPlayer* player = LocalPlayerRecord();
    if (!engine || !player || !World)
        return;
    const PossessionLayout l = ComputePossessionLayout();
    CCreature* creature = LiveCreatureOfTag(player->CreaturePossessed);
    const CreatureTypeData* type = creature ? World->GetCreatureType(creature->TypeId) : nullptr;
    const int32_t mode = CameraMode();
    const bool topRow = (mode == 1 || mode == 2) && creature && type && creature->PlayerId == player->TagId;
    if (topRow) {
        int32_t cx = l.T.x;
        const int32_t cy = l.T.y;
        // 1.
        Sprite(engine, &type->Animations[kLargePortrait], cx, cy, l.iw, l.iw, 1);
        cx += l.g + l.iw;
        // 2.
        Sprite(engine, GuiSprite(69), cx, cy, l.L, l.iw, 3);
        Sprite(engine, GuiSprite(114), cx, cy, l.L, l.iw, 1);
        // The maximum grows with the level, so the fill is measured against this creature's own
        // limit and not the type's base value.
        const int32_t maximum = GetLevelScaled(type->MaxHealth, kLevelTableMaxHealth, creature->Level);
        const int32_t fill = PossessionHealthFill(creature->Health, maximum, l.L, l.d);
        Sprite(engine, GuiSprite(113), cx + l.g, cy + l.d / 2 + l.g, fill, l.iw - l.d - 2 * l.g, 2);
        cx += l.g + l.L;
        // 3.
        static const uint8_t kOpaqueWhite[4] = {255, 255, 255, 255};
        Sprite(engine, GuiSprite(145), cx + l.iw, cy, l.gy - l.iw, l.iw, 7);
        QvPoint goldAt;
        // The row is laid out in pixels but the number is placed in virtual coordinates, so its
        // position is converted back.
        Gui.ScreenToVirtualPoint(goldAt, QvPoint{cx, cy + l.iw / 3});
        DrawNumber(creature->GoldHeld, goldAt.x, goldAt.y, kOpaqueWhite, 1, 10, 0);
        if (const RoomDefinition* treasury = World->GetRoomType(1))
            Sprite(engine, &treasury->MainGraphic, cx, cy, l.iw, l.iw, 1);
        cx += l.gy - l.hy;
        // 4.
        const bool meleeSelected = (AbilityByte & 1) != 0;
        if (meleeSelected)
            Sprite(engine, GuiSprite(kSelectedCreature), cx, cy, l.iw, l.iw, 1);
        RechargeIcon(engine, &type->Animations[kMeleeIcon], cx, cy, l.iw, creature->GetMeleeRechargePercent());
        cx += l.g + l.iw;
        // 5.
        for (int32_t slot = 0; slot < 3; ++slot) {
            const CreatureSpellSlot& spell = type->GetSpellSlot(slot);
            const CreatureSpellType* spellType =
                spell.SpellId != 0 && spell.LevelNeeded <= creature->Level ? World->GetCreatureSpellType(spell.SpellId)
                                                                           : nullptr;
            if (spellType) {
                if (!meleeSelected && (AbilityByte >> 3) == slot)
                    Sprite(engine, GuiSprite(kSelectedSpell), cx, cy, l.iw, l.iw, 1);
                RechargeIcon(engine, &spellType->Resource, cx, cy, l.iw, creature->GetSpellRechargePercent(slot));
            }
            // Advances for an empty or unlearned slot too, so each spell keeps its place in the
            // row as the creature gains levels.
            cx += l.g + l.iw;
        }
        // 6.
        const int32_t ax = l.A.x - l.ih;
        int32_t ay = l.B.y;
        // Reads ay by reference, so each call draws at the column's present height. The highlight
        // is a second sprite of the same size.
        auto action = [&](int32_t sprite, bool highlighted, int32_t height) {
            Sprite(engine, GuiSprite(sprite), ax, ay, l.iw, height, 2);
            if (highlighted)
                Sprite(engine, GuiSprite(kSelectedCreature), ax, ay, l.iw, height, 1);
        };
        switch (type->GetAbilityKind(0)) {
        case 1:
            // Three states of the throwing ability: a creature in hand, a throwable object in
            // hand, or nothing, which alone has no highlight.
            if (player->CreatureHeldInPossession)
                action(97, true, l.iw);
            else if (player->PlayerFlags & kPlayerFlagHoldsThrowable)
                action(96, true, l.iw);
            else
                action(95, false, l.iw);
            break;
        case 2: action(94, (creature->Flags & kCreatureSniperMode) != 0, l.iw); break;
        case 3: action(90, (creature->Flags & kCreatureVampireIsBat) != 0, l.iw); break;
        case 6: action(93, creature->SneakingAs != 0, l.iw); break;
        case 7: action(92, (creature->Flags & kCreaturePraying) != 0, l.iw); break;
        default: break;
        }
        // Moves on even if the type has no first ability, so the second one and the group button
        // stay at fixed heights.
        ay += l.iw;
        if (type->GetAbilityKind(1) == 5)
            action(230, creature->HypnotisedCreature != 0, l.iw);
        ay += l.iw;
        Sprite(engine, GuiSprite(91), ax, ay, l.iw, l.gh, 2);
        // Slot 3 is the group, the same value that SelectAbilitySlot stores; melee overrides it.
        if (!meleeSelected && (AbilityByte >> 3) == 3)
            Sprite(engine, GuiSprite(kSelectedGroup), ax, ay, l.iw, l.gh, 1);
        // 7.
        const int32_t barFill = TimedBarFill(GetTimerMilliseconds(), TimedBarStart, TimedBarEnd, l.iw, l.ih);
        // A fill of 0 still draws the bar's background, so the hold is visible from its first
        // moment.
        if (barFill >= 0) {
            Sprite(engine, GuiSprite(69), l.A.x + 2 * l.iw, l.A.y + 2 * l.iw, 3 * l.iw, l.iw, 2);
            Sprite(engine, GuiSprite(113), l.A.x + l.iw + l.ih, l.A.y + l.iw + l.ih, barFill, 3 * l.iw - 2 * l.ih, 1);
        }
        if (creature->Flags & kCreatureSniperMode)
            Sprite(engine, GuiSprite(111), 0, 0, Gui.ScreenWidth, Gui.ScreenHeight, 9);
        SetFirstPersonFilter(creature->TypeId);
        if (creature->FreezeTimer != 0)
            DrawFullScreenSprite(kFrozenFilter);
    }
    // 8.
    engine->Set2DViewport(QvRect{l.B.x, l.B.y, l.B.x + l.kw, l.B.y + l.kh});
    Sprite(engine, GuiSprite(234), l.B.x, l.B.y, l.ms, l.ms, 7);
    // Back to the whole screen; otherwise the followers and bars below would be drawn within the
    // small map frame.
    engine->Set2DViewport(QvRect{0, 0, Gui.ScreenWidth, Gui.ScreenHeight});
    // 9.
    int32_t k = 0;
    uint16_t tag = player->ThingsOwnedList[kThingCreature];
    // Follows the player's creature list by tags. A dead tag ends the walk, and the guard ends it
    // after as many steps as there are tags, even if the links form a ring.
    for (int32_t guard = 0; tag != 0 && guard < kTagTableSize; ++guard) {
        const CCreature* follower = LiveCreatureOfTag(tag);
        if (!follower)
            break;
        if (follower->PossessedCreatureFollowing != 0) {
            if (const CreatureTypeData* followerType = World->GetCreatureType(follower->TypeId)) {
                Sprite(engine, &followerType->Animations[kSmallPortrait], l.A.x + l.qx + k * (l.pw + l.qx),
                       l.X2 + l.qy, l.pw, l.ph, 7);
                // Counts only portraits that were drawn, so creatures that don't follow leave no
                // gap in the row.
                ++k;
            }
        }
        tag = follower->PlayerNode.Next;
    }
    // 10.
    QvPoint bar;
    Gui.VirtualToScreenPoint(bar, QvPoint{2560, 88});
    QvPoint barY;
    Gui.VirtualToScreenPoint(barY, QvPoint{0, 1792});
    Sprite(engine, GuiSprite(kBarSprite), 0, barY.y, bar.x, bar.y, 9);
    QvPoint piece;
    Gui.VirtualToScreenPoint(piece, QvPoint{512, 88});
    QvPoint topY;
    Gui.VirtualToScreenPoint(topY, QvPoint{0, 20});
    // Repeats the piece across the screen: 128 pixels on a width of 640 make five. The last one
    // may reach past the edge, and a piece scaled to width 0 would never end the loop without the
    // first test.
    for (int32_t x = 0; piece.x > 0 && x < Gui.ScreenWidth; x += piece.x)
        Sprite(engine, GuiSprite(kBarSprite), x, topY.y, piece.x, piece.y, 9);
    // 11.
    DrawStatusBoxes();
}
