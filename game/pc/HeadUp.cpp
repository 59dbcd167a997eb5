// The head-up indicators over the view: the mana panel, the heart, the
// north pointer and the objective arrows.
#include "game/pc/DefaultPlayerInterface.h"
#include "game/players/Player.h"
#include "game/rooms/Room.h"
#include "game/things/Object.h"
#include "game/world/Tag.h"
#include "game/world/World.h"

namespace {

constexpr uint8_t kHeartRoomType = 5;
constexpr uint8_t kHeartObjectType = 13;

} // namespace

CObject* CDefaultPlayerInterface::FindHeartObject() const
{
    const CPlayer* player = World ? World->GetPlayer(LocalPlayer) : nullptr;
    if (!player)
        return nullptr;
    CObject* heart = nullptr;
    uint16_t roomTag = player->RoomList;
    for (int32_t rooms = 0; roomTag != 0 && rooms < kTagTableSize; ++rooms) {
        const CRoom* room = TagCast<CRoom>(GetTaggedObject(roomTag));
        if (!room)
            break;
        if (room->TypeId == kHeartRoomType) {
            uint16_t tag = room->ThingList;
            for (int32_t things = 0; tag != 0 && things < kTagTableSize; ++things) {
                CObject* object = LiveObjectOfTag(tag);
                if (!object)
                    break;
                if (object->TypeId == kHeartObjectType)
                    heart = object;
                tag = object->AutoPlacedObjectNode.Next;
            }
        }
        roomTag = room->PlayerNode.Next;
    }
    return heart;
}

void CDefaultPlayerInterface::DrawManaPanel() {}
void CDefaultPlayerInterface::DrawHeartIndicator() {}
void CDefaultPlayerInterface::DrawObjectiveArrows() {}
void CDefaultPlayerInterface::DrawNorthPointer() {}
