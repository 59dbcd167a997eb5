// Level load: CWorld::LoadLevel turns a level name into a running world.
//
// A level is its main file "<editor folder>Maps\<name>.vwd" (chunk 220: the
// level information record, the list of the files that make up the level
// and the creature types it uses) and the files it lists. The main file is
// read in four passes, each with the same three callbacks; what the
// file-entry callback does with a listed file depends on the pass, which
// the world's status bits tell:
//   1. validation: listed names without an extension must open as VWD files;
//   2. headers: the listed files' definition chunks are counted and the
//      nine definition tables allocated;
//   3. types: the definition records fill the tables;
//   4. level: the map, players, things, triggers and variables are read.
// Then the research order is set up and the finishing pass ties the pieces
// together. Every level callback adds the callback records it receives to
// the level checksum.
//
// Names that come from level data or outside (the level name, file entries,
// the sound bank name) never leave their data folder: a level name is a
// plain file name, a file entry a relative path inside the install folder.
#include "game/world/World.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "game/bridge/EngineInterface.h"
#include "game/bridge/GameMessage.h"
#include "game/creatures/CreatureTypeData.h"
#include "game/creatures/WeaponSounds.h"
#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/pc/PlayerInterface.h"
#include "game/players/Player.h"
#include "game/players/PlayerStartMoney.h"
#include "game/rooms/Room.h"
#include "game/rooms/RoomChain.h"
#include "game/rooms/RoomDefinition.h"
#include "game/things/ActionPoint.h"
#include "game/things/DeadBody.h"
#include "game/things/Door.h"
#include "game/things/DoorTypeData.h"
#include "game/things/EffectGenerator.h"
#include "game/things/Object.h"
#include "game/things/ObjectTypeData.h"
#include "game/things/ShotTypeData.h"
#include "game/things/TrapTypeData.h"
#include "game/world/CreatureSpellType.h"
#include "game/world/LevelRecords.h"
#include "game/world/MapElement.h"
#include "game/world/TerrainDefinition.h"
#include "game/world/UmbrexSpellType.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/FilePath.h"
#include "library/IntMath.h"
#include "library/Log.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/TextConvert.h"
#include "library/TextSystem.h"
#include "sound/SysCommand.h"

namespace {

FrontEndSceneHook g_frontEndScene = nullptr;

// Loading stages reported to the loading callback (the data-file reader
// reports 7 to 32 while it reads).
constexpr int32_t kStageStart = 0;
constexpr int32_t kStageNamed = 1;
constexpr int32_t kStageValidated = 2;
constexpr int32_t kStageValidatedToo = 3;
constexpr int32_t kStageHeaders = 4;
constexpr int32_t kStageTypes = 5;
constexpr int32_t kStageResearch = 6;
constexpr int32_t kStageDone = 33;

// A definition table holds at most this many records: type ids are 8-bit,
// so a level never needs more than 256 of a kind, and counts from damaged
// files cannot ask for unbounded tables.
constexpr uint32_t kMaxDefinitionRecords = 1024;

// A level name that contains this text is a pet-dungeon level with fixed
// text ids and the text tables of level 40.
constexpr const char* kPetDungeonMark = "mpd7";
constexpr int32_t kPetDungeonTextLevel = 40;

// Terrain ids and object types the finishing pass names.
constexpr uint8_t kTerrainGold = 6;
constexpr uint8_t kTerrainManaReference = 8;     // its mana values count for every open tile
constexpr uint8_t kTerrainEerieSpot = 35;        // may carry an object of type 113
constexpr uint8_t kObjectTypeOfTerrain31 = 101;
constexpr uint8_t kObjectTypeOfTerrain32 = 108;
constexpr uint8_t kObjectTypeHeart = 13;
constexpr uint8_t kObjectTypeEerie = 113;
constexpr uint8_t kObjectTypeSecondSpecial = 129;
constexpr uint32_t kObjectFlagSpecial = 0x4;

// Room types the finishing pass names.
constexpr uint8_t kRoomTypeSizeValue = 4;
constexpr uint8_t kRoomTypeHeart = 5;
constexpr uint8_t kRoomTypeGraveyard = 14;
constexpr uint8_t kRoomFlagSetUpAtLoad = 0x80;

constexpr uint32_t kDoorFlagSolidWhenClosed = 0x20;
constexpr uint8_t kActionPointRevealFlag = 0x10;
constexpr uint8_t kCreatureByteStayInState = 0x40;

// The trigger event a creature fires at level load, and the state that a
// creature with bit 6 of its flag byte takes.
constexpr int32_t kEventLevelStart = 3;
constexpr int32_t kStateOnLevelStart = 76;

CEngineInterface* EngineOf(const CWorld* world)
{
    return world->GameManager ? world->GameManager->Engine : nullptr;
}

CPlayerInterface* PlayerInterfaceOf(const CWorld* world)
{
    return world->GameManager ? world->GameManager->PlayerInterface : nullptr;
}

// Lets the audio engine serve its queues during a long load.
void RunAudioUpdate()
{
    int32_t result = 0;
    GetSoundSystem()->ExecuteCommand(&result, QvSysCommand::Process());
}

// A 16-bit text of the level information record (little-endian characters)
// into wide characters, at most count of them with the last one 0.
void ReadWideText(const uint8_t* at, char16_t* out, int32_t count)
{
    ByteReader fields(at, size_t(count) * 2);
    for (int32_t i = 0; i < count; ++i)
        out[i] = char16_t(fields.U16());
    out[count - 1] = 0;
}

template <class Visit>
void ForEachLivePlayer(CWorld* world, Visit visit)
{
    WalkTagList<CPlayer>(world->Players.AllocatedList, &CPlayer::PlayerManagerNode,
                         [&](CPlayer* player) { visit(player); });
}

// A player's things of one kind, in the player's list order.
template <class Thing, class Visit>
void ForEachOwned(CPlayer* player, int32_t kind, Visit visit)
{
    WalkTagList<CThing>(player->ThingsOwnedList[kind], &CThing::PlayerNode, [&](CThing* thing) {
        if (Thing* typed = dynamic_cast<Thing*>(thing))
            visit(typed);
    });
}

// Every thing of a kind in the thing manager's list.
template <class Thing, class Visit>
void ForEachThing(CWorld* world, int32_t kind, Visit visit)
{
    WalkTagList<CThing>(world->Things.GetListHead(kind), &CThing::TypeNode, [&](CThing* thing) {
        if (Thing* typed = dynamic_cast<Thing*>(thing))
            visit(typed);
    });
}

template <class Visit>
void ForEachRoom(CPlayer* player, Visit visit)
{
    WalkTagList<CRoom>(player->RoomList, &CRoom::PlayerNode, [&](CRoom* room) { visit(room); });
}

// The header callback of the counting pass: the chunk's record count joins
// the table's count (the tables are allocated afterwards).
template <class Record>
int32_t AddRecordCount(WorldTypeTable<Record>& table, const uint8_t* header, const char* kind)
{
    const int32_t count = ByteReader(header, 4).I32();
    if (count < 0 || uint32_t(count) > kMaxDefinitionRecords - std::min(table.Allocated, kMaxDefinitionRecords)) {
        LogMessage("Level definitions: %d %s records do not fit in a table of %u\n", count, kind,
                   unsigned(kMaxDefinitionRecords));
        return 0;
    }
    table.Allocated += uint32_t(count);
    return 1;
}

CWorld* AsWorld(void* user) { return static_cast<CWorld*>(user); }

// The nine tables' counting callbacks.
int32_t CountTerrain(const uint8_t* h, void* w) { return AddRecordCount(AsWorld(w)->TerrainTypes, h, "terrain"); }
int32_t CountRoom(const uint8_t* h, void* w) { return AddRecordCount(AsWorld(w)->RoomTypes, h, "room"); }
int32_t CountCreature(const uint8_t* h, void* w) { return AddRecordCount(AsWorld(w)->CreatureTypes, h, "creature"); }
int32_t CountDoor(const uint8_t* h, void* w) { return AddRecordCount(AsWorld(w)->DoorTypes, h, "door"); }
int32_t CountTrap(const uint8_t* h, void* w) { return AddRecordCount(AsWorld(w)->TrapTypes, h, "trap"); }
int32_t CountObject(const uint8_t* h, void* w) { return AddRecordCount(AsWorld(w)->ObjectTypes, h, "object"); }
int32_t CountUmbrexSpell(const uint8_t* h, void* w)
{
    return AddRecordCount(AsWorld(w)->UmbrexSpellTypes, h, "Umbrex spell");
}
int32_t CountCreatureSpell(const uint8_t* h, void* w)
{
    return AddRecordCount(AsWorld(w)->CreatureSpellTypes, h, "creature spell");
}
int32_t CountShot(const uint8_t* h, void* w) { return AddRecordCount(AsWorld(w)->ShotTypes, h, "shot"); }

// Allocates a table at its counted size (plus extra places).
template <class Record>
int32_t AllocateCounted(WorldTypeTable<Record>& table, uint32_t extra)
{
    const uint32_t count = table.Allocated + extra;
    return table.Allocate(count);
}

// The squared corner-metric distance of an offset: distances run from a
// tile's corner of smallest x and y, so a negative offset counts one less.
int32_t CornerSquared(int32_t dx, int32_t dy)
{
    const int32_t x = dx >= 0 ? dx : dx + 1;
    const int32_t y = dy >= 0 ? dy : dy + 1;
    return x * x + y * y;
}

// The first object of the heart type on a chain of a room's objects
// starting at tag and linked through link; the walk is bounded by the tag
// count, so a damaged chain cannot hold the load.
const CObject* FirstHeartObjectOnChain(uint16_t tag, TagLink CObject::*link)
{
    for (int32_t guard = 0; tag != 0 && guard < kTagTableSize; ++guard) {
        const CObject* object = LiveObjectOfTag(tag);
        if (!object)
            break;
        if (object->TypeId == kObjectTypeHeart)
            return object;
        tag = (object->*link).Next;
    }
    return nullptr;
}

// The first heart object of a heart room, which gives its owner the
// heart's tile. The furnishing places the heart among the objects the room
// placed itself (chained through their auto-placed links), so that chain
// is searched first, then the room's object list.
const CObject* FirstHeartObjectOfRoom(const CRoom& room)
{
    if (const CObject* heart = FirstHeartObjectOnChain(room.ThingList, &CObject::AutoPlacedObjectNode))
        return heart;
    return FirstHeartObjectOnChain(room.ObjectList, &CObject::RoomNode);
}

// The block distances of the whole map in one go, as the finishing pass
// stores them: for a tile the world calls solid the distance to the nearest
// tile that is not blocking (CMap::GetOpenDistanceSquared), for any other
// the distance to the nearest blocking tile (CMap::GetFarBlockDistanceSquared):
// the smallest squared distance over the tiles from -5 to +4 either way
// that are on the map, at most 16; stored as IntSqrt(squared x 16). The
// blocking state of each tile is read once, and each tile tries the offsets
// nearest first, so a 256 x 256 map costs a few milliseconds instead of a
// hundred reads a tile.
// The navigation shapes a room's own rules give its tiles, which no saved
// game holds (the map's load gives each tile its terrain's shape): a
// furnished heart's centre and a 3 x 3 portal's centre take shape 4, a
// 16-tile hero gate its gate tiles. Play sets them when the room is
// furnished or changes size and nothing resets them but a change of the
// tile's terrain, so a loaded room gets them again as it stands.
void RestoreRoomNavigationShapes(CRoom& room)
{
    constexpr uint8_t kRoomTypePortal = 3;
    constexpr uint8_t kRoomTypeHeroGate = 18;
    constexpr uint8_t kRoomTypeHeroPortal = 25;
    constexpr uint8_t kCentreShape = 4;
    int32_t centre = -1;   // the centre's index in the room's tile chain
    if (room.TypeId == kRoomTypeHeart)
        centre = 12;
    else if ((room.TypeId == kRoomTypePortal || room.TypeId == kRoomTypeHeroPortal) && room.Size == 9)
        centre = 4;
    else if (room.TypeId == kRoomTypeHeroGate && room.Size == 16)
        room.OnHeroGateChangeSize();   // at 16 tiles it only sets the gate's shapes
    if (centre < 0)
        return;
    int32_t index = 0;
    ForEachRoomTile(room, [&](int32_t x, int32_t y) {
        if (index++ != centre)
            return;
        // A heart has its centre shape once it was furnished, which stood
        // its plinth and heart on that tile among the room's own objects.
        bool furnished = room.TypeId != kRoomTypeHeart;
        uint16_t tag = room.ThingList;
        for (int32_t guard = 0; tag != 0 && !furnished && guard < kTagTableSize; ++guard) {
            const CObject* object = LiveObjectOfTag(tag);
            if (!object)
                break;
            furnished = (object->Position.x >> 12) == x && (object->Position.y >> 12) == y;
            tag = object->AutoPlacedObjectNode.Next;
        }
        if (furnished)
            SetNavigationTileShape(x, y, kCentreShape);
    });
}

void StoreAllBlockDistances(CWorld& world)
{
    CMap& map = world.Map;
    const int32_t width = int32_t(map.Width);
    const int32_t height = int32_t(map.Height);
    constexpr int32_t kLimit = 16;
    struct Offset {
        int32_t dx;
        int32_t dy;
        int32_t squared;
    };
    static const std::vector<Offset> kOffsets = [] {
        std::vector<Offset> offsets;
        for (int32_t dy = -5; dy <= 4; ++dy)
            for (int32_t dx = -5; dx <= 4; ++dx)
                if (CornerSquared(dx, dy) < kLimit)
                    offsets.push_back({dx, dy, CornerSquared(dx, dy)});
        std::stable_sort(offsets.begin(), offsets.end(),
                         [](const Offset& a, const Offset& b) { return a.squared < b.squared; });
        return offsets;
    }();
    std::vector<uint8_t> blocking(size_t(width) * size_t(height));
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            blocking[size_t(row) * size_t(width) + size_t(column)] =
                CMap::IsElementBlocking(*map.GetMapElement(uint32_t(column), uint32_t(row))) ? 1 : 0;
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
            MapElement* element = map.GetMapElement(uint32_t(column), uint32_t(row));
            const uint8_t wanted = world.IsMapElementSolid(element) ? 0 : 1;
            int32_t squared = kLimit;
            for (const Offset& offset : kOffsets) {
                const int32_t x = column + offset.dx;
                const int32_t y = row + offset.dy;
                if (x < 0 || y < 0 || x >= width || y >= height)
                    continue;
                if (blocking[size_t(y) * size_t(width) + size_t(x)] == wanted) {
                    squared = offset.squared;
                    break;
                }
            }
            map.SetBlockDistance(element, column, row, int32_t(IntSqrt(uint32_t(squared) * 16)));
        }
    }
}

} // namespace

void SetFrontEndSceneHook(FrontEndSceneHook hook)
{
    g_frontEndScene = hook;
}

// ---- Loading callback ---------------------------------------------------------

int32_t CWorld::SetLoadingCallback(WorldLoadingCallback callback, int32_t user)
{
    if (LoadingCallback)
        return 0;
    LoadingCallback = callback;
    LoadingCallbackUser = user;
    return 1;
}

void CWorld::ClearLoadingCallback()
{
    LoadingCallback = nullptr;
    LoadingCallbackUser = 0;
}

int32_t CWorld::OnLoadingProgress(int32_t code, int32_t hasCallback, void* world)
{
    return AsWorld(world)->CallLoadingCallback(code, hasCallback);
}

// ---- LoadLevel --------------------------------------------------------------

int32_t CWorld::LoadLevel(const char* levelName)
{
    RunAudioUpdate();
    // The name comes from the command line, the front end or a saved game:
    // it must name a file in the maps folder and nothing else.
    if (!levelName || !IsPlainFileName(levelName)) {
        LogMessage("Level %s refused: a level name is a plain file name\n", levelName ? levelName : "(none)");
        return 0;
    }
    Status |= kWorldLoadingLevel;
    MultiplayerLoading = 0;
    if (CPlayerInterface* pc = PlayerInterfaceOf(this))
        pc->SetFlagBit0(0);
    auto report = [this](int32_t stage) { CallLoadingCallback(stage, 1); };
    auto fail = [this]() {
        Status &= uint8_t(~kWorldLoadingLevel);
        return 0;
    };
    report(kStageStart);
    RunAudioUpdate();

    LevelChecksum = 0;
    char path[kMaxPath];
    if (std::snprintf(path, sizeof path, "%sMaps\\%s.vwd", GetSettings().Paths.EditorPath, levelName) >=
        int(sizeof path)) {
        LogMessage("Level %s refused: its path does not fit\n", levelName);
        return fail();
    }
    report(kStageNamed);

    if (!ValidateResourceData(path)) {
        LogMessage("Level %s: the level files do not validate\n", levelName);
        return fail();
    }
    report(kStageValidated);
    report(kStageValidatedToo);
    RunAudioUpdate();

    if (!LoadResourceHeaders(path)) {
        LogMessage("Level %s: the level files cannot be counted\n", levelName);
        return fail();
    }
    report(kStageHeaders);

    if (!LoadResourceTypes(path)) {
        LogMessage("Level %s: the definitions cannot be read\n", levelName);
        return fail();
    }
    report(kStageTypes);
    RunAudioUpdate();

    if (!ResearchOrder.Init(this)) {
        LogMessage("Level %s: the research order cannot be set up\n", levelName);
        return fail();
    }
    report(kStageResearch);
    RunAudioUpdate();

    if (!LoadResourceLevel(path)) {
        LogMessage("Level %s: the level files cannot be read\n", levelName);
        return fail();
    }
    RunAudioUpdate();
    // A level without a map cannot be played: every later step needs one.
    if (!Map.Opened) {
        LogMessage("Level %s: no map was read\n", levelName);
        return fail();
    }

    Status &= uint8_t(~kWorldLoadingLevel);
    FinishLevelLoad();
    // The level's rectangles, from which a rebuild in play starts as the
    // saved game's load does (its level is loaded first, this way too).
    ForEachLivePlayer(this, [](CPlayer* player) {
        std::memcpy(player->LevelOwnedArea, player->OwnedArea, sizeof player->LevelOwnedArea);
    });
    RunAudioUpdate();
    if (CPlayerInterface* pc = PlayerInterfaceOf(this))
        pc->SetFlagBit0(1);
    RunAudioUpdate();
    report(kStageDone);
    return 1;
}

// ---- The four passes ----------------------------------------------------------

int32_t CWorld::ValidateResourceData(const char* name)
{
    if (Status & kWorldResourceDataValidated)
        return (Status & kWorldResourceDataValid) ? 1 : 0;
    const int32_t valid = ReadLevelMainFile(name);
    Status |= kWorldResourceDataValidated;
    if (valid)
        Status |= kWorldResourceDataValid;
    else
        Status &= uint8_t(~kWorldResourceDataValid);
    return valid;
}

int32_t CWorld::LoadResourceHeaders(const char* name)
{
    if (Status & kWorldResourceHeadersLoaded)
        return 1;
    if (!ReadLevelMainFile(name))
        return 0;
    if (CEngineInterface* engine = EngineOf(this))
        engine->Spare28(CountCreaturesOnLevel(), CreatureOnLevel);
    if (!AllocateTypeTables()) {
        LogMessage("Level definitions: the definition tables cannot be allocated\n");
        return 0;
    }
    Status |= kWorldResourceHeadersLoaded;
    return 1;
}

int32_t CWorld::LoadResourceTypes(const char* name)
{
    if (Status & kWorldResourceTypesLoaded)
        return 1;
    if (!(Status & kWorldResourceHeadersLoaded))
        return 0;
    if (!ReadLevelMainFile(name))
        return 0;
    Status |= kWorldResourceTypesLoaded;
    return 1;
}

int32_t CWorld::LoadResourceLevel(const char* name)
{
    if (!(Status & kWorldResourceHeadersLoaded) || !(Status & kWorldResourceTypesLoaded))
        return 0;
    if (!ReadLevelMainFile(name))
        return 0;
    Status |= kWorldResourceLevelLoaded;
    return 1;
}

int32_t CWorld::ReadLevelMainFile(const char* name)
{
    WorldDataReader reader;
    reader.Clear();
    reader.Level.Header = &CWorld::OnLevelHeader;
    reader.Level.Information = &CWorld::OnLevelInformation;
    reader.Level.FileEntry = &CWorld::OnLevelFileEntry;
    // The creature list is built in the validation pass alone.
    if (!(Status & kWorldResourceDataValidated))
        reader.Level.CreatureType = &CWorld::OnLevelCreatureType;
    reader.Level.User = this;
    if (!reader.ReadFile(name))
        return 0;
    if (name && std::strstr(name, kPetDungeonMark)) {
        LevelTextId[0] = 0;
        LevelTextId[1] = 1;
        LevelTextId[3] = 2;
        LevelTextId[4] = 3;
        LevelTextId[5] = 4;
        LevelTextId[6] = 0;
        LoadLevelMessageTextTable(kPetDungeonTextLevel);
        LoadLevelInfoTextTable(kPetDungeonTextLevel);
    }
    return 1;
}

// ---- Main-file callbacks --------------------------------------------------------

int32_t CWorld::OnLevelHeader(const uint8_t* header, void* user)
{
    AsWorld(user)->AddToLevelChecksum(header, kLevelHeaderCallbackSize);
    return 1;
}

int32_t CWorld::OnLevelInformation(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, kLevelInformationCallbackSize);
    const uint8_t* v = record + LevelInformationKind().FlagBytes();
    auto u8 = [v](int32_t at) { return v[at]; };
    auto u16 = [v](int32_t at) { return ByteReader(v + at, 2).U16(); };

    world->SetTriggerRoot(int16_t(u16(kLevelInfoTriggerRootAt)));
    GlobalVariables* globals = GetGlobalVariables();
    if (globals)
        globals->SetValue(kVariableGameTicksPerSecond, u16(kLevelInfoTicksPerSecondAt));

    char16_t title[kLevelInfoTitleLength];
    ReadWideText(v + kLevelInfoTitleAt, title, kLevelInfoTitleLength);
    world->SetLevelTitle(title);

    // Every text is present in a record the reader built (its flag is 1).
    for (int32_t i = 0; i < kLevelInfoTextCount; ++i) {
        char16_t text[kLevelInfoTextBytes / 2];
        ReadWideText(v + kLevelInfoTextsAt + i * kLevelInfoTextBytes, text, kLevelInfoTextBytes / 2);
        WideToNarrow(text, world->LevelTexts[i], kLevelTextBytes);
    }

    if (globals) {
        // Bits 2 to 12 of the level's flags become bits 0 to 10 of the
        // global values' flag word; its other bits stay.
        const uint16_t flags = u16(kLevelInfoFlagsAt);
        globals->LevelFlagWord = uint16_t((globals->LevelFlagWord & ~0x07FFu) | ((flags >> 2) & 0x07FFu));
        globals->LevelInfoBytes[0] = u8(kLevelInfoGlobalByte1At);
        globals->LevelInfoBytes[1] = u8(kLevelInfoGlobalByte2At);
        globals->LevelInfoBytes[2] = uint8_t(u16(kLevelInfoGlobalByte3At));
    }

    for (int32_t i = 0; i < 4; ++i) {
        world->PreviousRewardId[i] = u8(kLevelInfoPreviousRewardAt + i);
        world->CurrentRewardId[i] = u8(kLevelInfoCurrentRewardAt + i);
    }
    world->PreviousRewardId[4] = u8(kLevelInfoPreviousReward4At);
    world->CurrentRewardId[4] = u8(kLevelInfoCurrentReward4At);
    world->UniqueCreatureTypeId = u8(kLevelInfoUniqueCreatureAt);
    world->SecretLevelNumber = u8(kLevelInfoSecretLevelAt);
    for (int32_t i = 0; i < kLevelIntroOverrideCount; ++i) {
        world->LevelIntroOverrides[i].Kind = u8(kLevelInfoIntroKindsAt + i);
        world->LevelIntroOverrides[i].Value = u16(kLevelInfoIntroValuesAt + 2 * i);
    }
    for (int32_t i = 0; i < 5; ++i)
        world->LevelValues[i] = u16(kLevelInfoLevelValuesAt + 2 * i);

    // The texts are terminated by the reader.
    const char* prefix = reinterpret_cast<const char*>(v + kLevelInfoResourcePrefixAt);
    if (CEngineInterface* engine = EngineOf(world))
        engine->SetResourcePrefix(prefix);

    const char* bank = reinterpret_cast<const char*>(v + kLevelInfoSoundBankAt);
    if (bank[0] != 0) {
        // The bank's name becomes a folder name: it must be a plain name.
        if (!IsPlainFileName(bank)) {
            LogMessage("Level sound bank %s refused: a bank name is a plain name\n", bank);
        } else {
            char folder[kLevelNameLength + 2];
            std::snprintf(folder, sizeof folder, "%s\\", bank);
            world->LevelSoundBank = GetSoundSystem()->LoadSoundBank(folder, bank);
        }
    }
    world->LevelSoundCategory = u8(kLevelInfoSoundCategoryAt);

    world->LevelTextId[0] = u16(kLevelInfoTextId0At);
    world->LevelTextId[1] = u16(kLevelInfoTextId1At);
    world->LevelTextId[3] = u16(kLevelInfoTextId3At);
    world->LevelTextId[4] = u16(kLevelInfoTextId4At);
    world->LevelTextId[5] = u16(kLevelInfoTextId5At);
    world->LevelTextId[6] = u16(kLevelInfoTextId6At);

    const int32_t levelNumber = u8(kLevelInfoLevelNumberAt);
    LoadLevelMessageTextTable(levelNumber);
    LoadLevelInfoTextTable(levelNumber);
    return 1;
}

int32_t CWorld::OnLevelFileEntry(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, kLevelFileEntryCallbackSize);
    const char* name = reinterpret_cast<const char*>(record + LevelFileEntryKind().FlagBytes() + kLevelFileNameAt);
    // A listed file is a path inside the install folder, whatever the pass.
    if (!IsContainedRelativePath(name)) {
        LogMessage("Level file %s refused: a listed file stays inside the install folder\n", name);
        return 0;
    }

    if (!(world->Status & kWorldResourceDataValid)) {
        // Validation: a name without an extension must open as a VWD file;
        // a name with one is not checked here.
        if (std::strchr(name, '.'))
            return 1;
        char full[kMaxPath];
        if (std::snprintf(full, sizeof full, "%s.%s", name, "VWD") >= int(sizeof full)) {
            LogMessage("Level file %s refused: its name does not fit\n", name);
            return 0;
        }
        int32_t opened = -1;
        QvDiscFile* file = nullptr;
        DiscOpenFile(&opened, &file, full, kModeRead | kFileMultimedia);
        if (opened != 0 || !file) {
            LogMessage("Level file %s is missing\n", full);
            return 0;
        }
        int32_t closed = 0;
        DiscCloseFile(&closed, file);
        return 1;
    }

    WorldDataResult result = WorldDataResult::Ok;
    const int32_t read = (world->Status & kWorldResourceHeadersLoaded) ? world->ReadResourceFile(name, &result)
                                                                          : world->CountResourceFile(name, &result);
    if (read)
        return 1;
    // A missing file leaves its part of the level out; one that is there
    // but cannot be read fails the level (the reader or the refusing
    // callback has logged why).
    if (result == WorldDataResult::NotFound) {
        // Said once, by the first pass that reads listed files.
        if (!(world->Status & kWorldResourceHeadersLoaded))
            LogMessage("Level file %s is missing, skipped\n", name);
        return 1;
    }
    return 0;
}

int32_t CWorld::OnLevelCreatureType(const uint8_t* record, void* user)
{
    CWorld* world = AsWorld(user);
    world->AddToLevelChecksum(record, kLevelCreatureEntryCallbackSize);
    world->AddCreatureOnLevel(uint8_t(ByteReader(record + 4, 4).U32()));
    return 1;
}

// ---- Listed files -------------------------------------------------------------

int32_t CWorld::CountResourceFile(const char* name, WorldDataResult* result)
{
    WorldDataReader reader;
    reader.Clear();
    reader.Progress.Callback = &CWorld::OnLoadingProgress;
    reader.Progress.User = this;
    reader.Terrain.Header = &CountTerrain;
    reader.Room.Header = &CountRoom;
    reader.Creature.Header = &CountCreature;
    reader.Door.Header = &CountDoor;
    reader.Trap.Header = &CountTrap;
    reader.Object.Header = &CountObject;
    reader.UmbrexSpell.Header = &CountUmbrexSpell;
    reader.CreatureSpell.Header = &CountCreatureSpell;
    reader.Shot.Header = &CountShot;
    for (WorldDataReader::Kind* kind : {&reader.Terrain, &reader.Room, &reader.Creature, &reader.Door, &reader.Trap,
                                        &reader.Object, &reader.UmbrexSpell, &reader.CreatureSpell, &reader.Shot})
        kind->User = this;
    return reader.ReadFile(name, result);
}

int32_t CWorld::AllocateTypeTables()
{
    // Terrain records sit at the index of their id, from 0 to the count:
    // the table has one place more than it has records. A new reading of
    // the definitions may scale terrain 6's gold again.
    TerrainGoldScaled = 0;
    int32_t ok = 1;
    ok &= AllocateCounted(TerrainTypes, 1);
    ok &= AllocateCounted(RoomTypes, 0);
    ok &= AllocateCounted(CreatureTypes, 0);
    ok &= AllocateCounted(DoorTypes, 0);
    ok &= AllocateCounted(TrapTypes, 0);
    ok &= AllocateCounted(ObjectTypes, 0);
    ok &= AllocateCounted(UmbrexSpellTypes, 0);
    ok &= AllocateCounted(CreatureSpellTypes, 0);
    ok &= AllocateCounted(ShotTypes, 0);
    return ok;
}

int32_t CWorld::ReadResourceFile(const char* name, WorldDataResult* result)
{
    WorldDataReader reader;
    reader.Clear();
    if (Status & kWorldResourceTypesLoaded) {
        InstallLevelCallbacks(reader);
        reader.Progress.Callback = &CWorld::OnLoadingProgress;
        reader.Progress.User = this;
    } else {
        reader.Terrain.Record = &CWorld::OnTerrainDefinition;
        reader.Room.Record = &CWorld::OnRoomDefinition;
        reader.Creature.Record = &CWorld::OnCreatureDefinition;
        reader.Door.Record = &CWorld::OnDoorDefinition;
        reader.Trap.Record = &CWorld::OnTrapDefinition;
        reader.Object.Record = &CWorld::OnObjectDefinition;
        reader.UmbrexSpell.Record = &CWorld::OnUmbrexSpellDefinition;
        reader.CreatureSpell.Record = &CWorld::OnCreatureSpellDefinition;
        reader.Shot.Record = &CWorld::OnShotDefinition;
        for (WorldDataReader::Kind* kind : {&reader.Terrain, &reader.Room, &reader.Creature, &reader.Door,
                                            &reader.Trap, &reader.Object, &reader.UmbrexSpell,
                                            &reader.CreatureSpell, &reader.Shot})
            kind->User = this;
    }
    return reader.ReadFile(name, result);
}

// ---- The finishing pass -------------------------------------------------------

int32_t CWorld::FinishLevelLoad()
{
    // Steps marked level-only create objects, draw random numbers or sum
    // what play never recomputes: they run once per level, not again when
    // a saved game is read (LoadingLevel set).
    const bool levelOnly = !(Status & kWorldLoadingLevel);
    const uint32_t width = Map.Width;
    const uint32_t height = Map.Height;

    // 1. The navigation from the tiles now in place.
    if (Map.Navigation)
        Map.Navigation->RetriangulateWholeMap();
    // 2.
    ApplyGameSettings();
    // 3. The horned reaper's type: the first type with type flag bit 14.
    for (uint32_t i = 0; CreatureTypes.Records && i < CreatureTypes.Used; ++i) {
        const CreatureTypeData& type = CreatureTypes.Records[i];
        if (type.TypeFlags & (1u << 14)) {
            HornedReaperTypeId = type.GetTypeId();
            break;
        }
    }
    // 4.
    NumberOfNonUniqueCreatureDescriptors = 31;
    // 5. Settled flags of every tile; the map's last-update turn stays. A
    // saved game keeps the flags it saved: play sets and clears them as
    // tiles change, and a pass over the whole map would give other ones.
    if (Map.Opened && !(Status & kWorldReadingSavedGame)) {
        const uint32_t tick = Map.GameTickLastUpdated;
        for (uint32_t row = 0; row < height; ++row)
            for (uint32_t column = 0; column < width; ++column)
                Map.UpdateSettledFlags(int32_t(column), int32_t(row));
        Map.GameTickLastUpdated = tick;
    }
    // 6. Level only: dungeon hearts, room values and doors.
    if (levelOnly) {
        ForEachLivePlayer(this, [&](CPlayer* player) {
            ForEachRoom(player, [&](CRoom* room) {
                if (room->TypeId == kRoomTypeSizeValue)
                    room->UpdateSizeValue();
                if (room->TypeId == kRoomTypeHeart && !(room->FlagByte & 1))
                    if (const CObject* heart = FirstHeartObjectOfRoom(*room))
                        player->SetDungeonHeartPosition(heart->Position.x >> 12, heart->Position.y >> 12);
                if (player->TagId == NeutralPlayerId)
                    room->ChangeHealth(NeutralPlayerId, room->GetLevelLoadHealthChange());
            });
            ForEachOwned<CDoor>(player, kThingDoor, [&](CDoor* door) {
                if (door->Blueprint || !door->TypeData || !(door->TypeData->Flags & kDoorFlagSolidWhenClosed))
                    return;
                const int32_t column = door->Position.x >> 12;
                const int32_t row = door->Position.y >> 12;
                GameMessage message;
                message.Param1 = PackTileWord(column, row);
                message.Param2 = 1;
                message.Param3 = door->PlayerId;
                message.Id = kMessageDoorOnTile;
                SendEngineMessage(message);
                Map.SetDoorFlag(column, row, 1);
                CDoor::UpdateTileFlags(door, 1);
            });
        });
    }
    // 7. Every player's creatures, rooms and owned area, and its mana cap:
    // level value 242 (32-bit), the mana a player holds at most. A saved
    // game does not hold the cap; its players read it as 0 and get it here
    // again.
    constexpr int32_t kVariableLevelMaxMana = 242;
    const GlobalVariables* values = GetGlobalVariables();
    const int32_t maxMana = values ? values->GetI32(kVariableLevelMaxMana) : 0;
    ForEachLivePlayer(this, [&](CPlayer* player) {
        player->AddMaxMana(maxMana);
        // The cap first, then the start mana of the level's computer-player
        // settings (read before the cap was set), clamped to it.
        if (!(Status & kWorldReadingSavedGame))
            player->GiveComputerPlayerStartMana();
        // A saved game carries the arrived marks as play left them: a
        // creature that joined other than through a portal (converted,
        // raised, dropped by a script) marks nothing.
        if (!(Status & kWorldReadingSavedGame))
            ForEachOwned<CCreature>(player, kThingCreature,
                                    [&](CCreature* creature) { player->SetCreatureTypeArrived(creature->TypeId); });
        ForEachRoom(player, [&](CRoom* room) {
            // The room's tile chain: the first tile, then each tile's
            // next-room-tile bytes until (0, 0); at most one visit a tile.
            uint32_t column = room->FirstSlab[0];
            uint32_t row = room->FirstSlab[1];
            for (uint64_t guard = 0; Map.IsTileOnMap(column, row) && guard < uint64_t(width) * height; ++guard) {
                Rooms.AddLoadedRoomTile(room, int32_t(column), int32_t(row));
                const MapElement* element = Map.GetMapElement(column, row);
                column = element->NextRoomTile[0];
                row = element->NextRoomTile[1];
                if (column == 0 && row == 0)
                    break;
            }
        });
        if (player->TagId != NeutralPlayerId && player->TagId != GoodPlayerId) {
            player->ExtendOwnedAreaOverMap();
            // A saved game's computer player goes on from its saved state.
            if (player->ComputerPlayerOn && !(Status & kWorldReadingSavedGame))
                player->StartComputerPlayer();
        }
        // A saved game brings its rooms' furniture, pillars and pillar marks
        // back as they stood: set up again here, a room whose pillars an
        // unfinished placement or sale had taken down would get them back
        // turns before the running game does.
        const bool savedGame = (Status & kWorldReadingSavedGame) != 0;
        ForEachRoom(player, [&](CRoom* room) {
            if (!savedGame && room->TypeData && (room->TypeData->FlagByte & kRoomFlagSetUpAtLoad)) {
                room->ClearContents();
                Rooms.SetTileParity(room);
                Rooms.MeasureRoom(room);
                Rooms.SetUpRoomType(room);
            }
            // A saved game's tiles hold their pillar marks and block
            // distances as play left them. Marked again here, the distances
            // round each pillar would be worked out afresh by play's rule,
            // and the walls still holding the level load's distances (which
            // play never touched) would change.
            if (!savedGame)
                Rooms.FlagRoomTiles(room, 1);
            else
                RestoreRoomNavigationShapes(*room);
            room->SetUp();
        });
        if (levelOnly) {
            // Dead bodies on a graveyard's tiles that hold one of the
            // graveyard objects join the room, until a pass adds none.
            // Each body and each object counts once.
            std::set<uint16_t> added;
            std::set<uint16_t> used;
            for (bool changed = true; changed;) {
                changed = false;
                ForEachOwned<CDeadBody>(player, kThingDeadBody, [&](CDeadBody* body) {
                    if (added.count(body->TagId) || !Map.Opened)
                        return;
                    const int32_t column = body->Position.x >> 12;
                    const int32_t row = body->Position.y >> 12;
                    if (!Map.IsTileOnMap(column, row))
                        return;
                    const MapElement* element = Map.GetMapElement(uint32_t(column), uint32_t(row));
                    CRoom* room = element->GetRoom();
                    if (!room || room->TypeId != kRoomTypeGraveyard)
                        return;
                    for (uint8_t type = 31; type <= 34; ++type) {
                        CObject* object = nullptr;
                        if (element->FindObjectOfType(type, &object) && object && !used.count(object->TagId)) {
                            room->AddCreature(body->TagId);
                            added.insert(body->TagId);
                            used.insert(object->TagId);
                            changed = true;
                            return;
                        }
                    }
                });
            }
            ForEachOwned<CCreature>(player, kThingCreature, [&](CCreature* creature) {
                creature->FireTriggerEvent(kEventLevelStart);
                if (creature->FlagsByte & kCreatureByteStayInState)
                    creature->SetState(kStateOnLevelStart);
            });
        }
        // A saved game carries each type's attraction marks and boosts as
        // they stood; worked out again here, a type that became attractive
        // since the last portal pass would be marked at the load.
        if (!savedGame)
            player->UpdateCreatureAttraction();
    });
    // Level only: the starting gold that no furnished heart took goes into
    // the gold rooms, which stand only now (the players are read before the
    // map); left as Money, the first recount would drop it.
    if (levelOnly)
        ForEachLivePlayer(this, [&](CPlayer* player) {
            if (player->TagId != NeutralPlayerId && player->TagId != GoodPlayerId)
                StoreUnplacedMoney(*player);
        });
    // 8.
    TimeToPlaceNextGeneratedSpecial = 0;
    CurrentNoOfGeneratedSpecialsOnLevel = 0;
    if (levelOnly) {
        PotentialManaGain = 0;
        PotentialMaxMana = 0;
    }
    // 9. Block distances of every tile; level only, the potential mana and
    // the objects of terrains 31 and 32. A saved game's tiles already hold
    // their block distances, and they are kept: the load's rule gives a
    // solid tile its distance to open floor while play's update gives it 0,
    // so recomputing them here would make a reloaded game go on differently
    // from the one that was saved wherever a tile changed in play.
    if (Map.Opened && levelOnly)
        StoreAllBlockDistances(*this);
    const TerrainDefinition* manaReference =
        HasTerrainType(kTerrainManaReference) ? GetTerrainType(kTerrainManaReference) : nullptr;
    for (uint32_t row = 0; Map.Opened && row < height; ++row) {
        for (uint32_t column = 0; column < width; ++column) {
            MapElement* element = Map.GetMapElement(column, row);
            const int32_t x = int32_t(column);
            const int32_t y = int32_t(row);
            if (!levelOnly)
                continue;
            const uint8_t terrainId = element->TerrainType;
            const TerrainDefinition& terrain = element->GetTerrain();
            if (terrainId != WaterTerrainTypeId && terrainId != LavaTerrainTypeId &&
                terrainId != kTerrainClaimedSpecial32 && !(terrain.Flags & kTerrainIndestructible) && manaReference) {
                PotentialManaGain += manaReference->ManaGainPerTile;
                PotentialMaxMana += manaReference->MaxManaGainPerTile;
            }
            if (terrainId == kTerrainClaimedSpecial31 || terrainId == kTerrainClaimedSpecial32) {
                PotentialManaGain += terrain.ManaGainPerTile;
                PotentialMaxMana += terrain.MaxManaGainPerTile;
                CObject* object = nullptr;
                const CFixedVector centre{x * 4096 + 2048, y * 4096 + 2048, 0};
                const uint8_t type = terrainId == kTerrainClaimedSpecial31 ? kObjectTypeOfTerrain31 : kObjectTypeOfTerrain32;
                if (Things.CreateObject(type, element->GetOwnerTag(), centre, &object) && object)
                    object->ObjectFlags &= uint8_t(~1u);
            }
        }
    }
    // 10.
    if (levelOnly)
        ForEachLivePlayer(this, [](CPlayer* player) { player->ResetLevelCounters(); });
    // 11.
    if (Map.Opened)
        Map.UpdateColourCodesInRect(0, 0, int32_t(width), int32_t(height));
    // 12. Level only: action points flagged to reveal their area.
    if (levelOnly) {
        ForEachThing<CActionPoint>(this, kThingActionPoint, [&](CActionPoint* point) {
            if (!(point->Flags & kActionPointRevealFlag))
                return;
            for (int32_t row = point->Y1; row <= point->Y2; ++row)
                for (int32_t column = point->X1; column <= point->X2; ++column)
                    if (Map.Opened && Map.IsTileOnMap(column, row))
                        Map.GetMapElement(uint32_t(column), uint32_t(row))->MarkChanged();
            SendAreaChangedMessage(point->X1, point->Y1, point->X2, point->Y2);
        });
    }
    // 13. The local player's creatures reveal the map around them.
    if (CPlayer* local = GetPlayer(LocalPlayerId)) {
        ForEachOwned<CCreature>(local, kThingCreature, [&](CCreature* creature) {
            if (creature->FlagsByte & kCreatureByteStayInState) {
                const int32_t column = creature->Position.x >> 12;
                const int32_t row = creature->Position.y >> 12;
                if (Map.Opened && Map.IsTileOnMap(column, row)) {
                    const CRoom* room = Map.GetMapElement(uint32_t(column), uint32_t(row))->GetRoom();
                    if (room && (room->TypeId == 11 || room->TypeId == 12 || room->TypeId == 16))
                        return;
                }
            }
            creature->RevealMapAround();
        });
    }
    // 14. Level only: the map's effect generator, and the party trees wait
    // switched off until their party arrives.
    if (levelOnly) {
        CEffectGenerator* generator = nullptr;
        const CFixedVector position{6144, 6144, 8192};
        if (Things.CreateEffectGenerator(uint8_t(Things.GetCount(kThingEffectGenerator)), position,
                                         int32_t(width) - 2, int32_t(height) - 2, &generator) &&
            generator) {
            generator->Active = 1;
            generator->Frequency = 90;
        }
        DisableInvasionPartyTriggers();
    }
    // 15. Trigger times from seconds into game turns.
    ConvertTriggerTimes();
    // 16. Level only: the world tree's repeat value.
    if (levelOnly)
        TakeTriggerRootRepeatCount();
    // 17. Level only: the objects' set-up and the specials, counted by
    // every player (the set-up runs once per player in the list).
    if (levelOnly) {
        ForEachLivePlayer(this, [&](CPlayer* player) {
            InitialSpecialsOnLevelCount = 0;
            ForEachThing<CObject>(this, kThingObject, [&](CObject* object) {
                CObject::SetUpAfterLoad(object);
                if (object->TypeData && (object->TypeData->Flags & kObjectFlagSpecial)) {
                    ++InitialSpecialsOnLevelCount;
                    ++player->SpecialsCount;
                    if (object->TypeId == kObjectTypeSecondSpecial)
                        ++player->SecondSpecialsCount;
                }
            });
        });
    }
    // 18. The weapon sound banks.
    for (WeaponSoundEntry& entry : WeaponSoundTable)
        entry.Bank = GetSoundSystem()->LoadSoundBank("GLOBAL\\", entry.BankName);
    // 19. Tile lighting; level only, the objects of type 113.
    CEngineInterface* engine = EngineOf(this);
    static const int32_t kNeighbours[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    for (uint32_t row = 0; Map.Opened && row < height; ++row) {
        for (uint32_t column = 0; column < width; ++column) {
            const int32_t x = int32_t(column);
            const int32_t y = int32_t(row);
            MapElement* element = Map.GetMapElement(column, row);
            if (element->IsSpecialUnoccupied(x, y) && engine)
                engine->RecalculateTileLighting(x, y, 0);
            if (!levelOnly || element->TerrainType != kTerrainEerieSpot || element->NeighbourMask != 0)
                continue;
            bool near = false;
            for (const auto& offset : kNeighbours) {
                const int32_t nx = x + offset[0];
                const int32_t ny = y + offset[1];
                CObject* found = nullptr;
                if (Map.IsTileOnMap(nx, ny) &&
                    Map.GetMapElement(uint32_t(nx), uint32_t(ny))->FindObjectOfType(kObjectTypeEerie, &found)) {
                    near = true;
                    break;
                }
            }
            if (near || Random(4, &GameSeed, __FILE__, __LINE__) != 0)
                continue;
            CObject* object = nullptr;
            const CFixedVector centre{x * 4096 + 2048, y * 4096 + 2048, 0};
            if (Things.CreateObject(kObjectTypeEerie, GoodPlayerId, centre, &object) && object)
                object->Angle = uint16_t(Random(2048, &GameSeed, __FILE__, __LINE__));
        }
    }
    // 20. Campaign levels: the secret levels' reward and the creature
    // carried over from the last level.
    CSettings& settings = GetSettings();
    if (settings.Game.GameMode == 1) {
        CPlayer* local = GetPlayer(LocalPlayerId);
        if (local && settings.Player.CountSecretLevelsCompleted() == 4)
            local->SetUmbrexSpellAvailability(11, 3);
        if (levelOnly && settings.Player.TransferCreatureId != 0) {
            if (local) {
                uint16_t heartX = 0;
                uint16_t heartY = 0;
                local->GetDungeonHeartPosition(&heartX, &heartY);
                const CFixedVector position{heartX * 4096 + 2048, heartY * 4096 + 2048 - 8192, 0};
                CCreature* creature = nullptr;
                if (Things.NewCreature(settings.Player.TransferCreatureId, local->TagId, position, &creature) &&
                    creature) {
                    creature->SetScale(4096);
                    creature->SetState(1);
                    creature->Angle = uint16_t(Random(4, &GameSeed, __FILE__, __LINE__) * 512);
                    for (int32_t level = 1; level < settings.Player.TransferCreatureLevel; ++level)
                        creature->LevelUp();
                }
            }
            settings.Player.SetTransferCreatureId(0);
            settings.Player.SetTransferCreatureLevel(0);
        }
    }
    // 21.
    if (settings.Game.FrontEndActive && g_frontEndScene)
        g_frontEndScene(this);
    return 1;
}

int32_t CWorld::ApplyGameSettings()
{
    CSettings& settings = GetSettings();
    CGameSettings& game = settings.Game;
    const bool customGame = game.GameMode == 2 || game.GameMode == 3;
    // 1. Campaign and pet-dungeon levels keep their own rules (in memory).
    if (game.GameMode == 1 || game.GameMode == 4) {
        game.SetFogOfWar(1);
        game.SetImpenetrableWalls(0);
        game.SetGameDuration(0);
        game.SetGoldDensity(1);
        game.SetManaRegeneration(1);
        game.SetMaxCreatures(32);
        game.SetLoseHeartType(0);
    }
    // 2.
    if (GameManager)
        GameManager->TurnsPerSecond = std::clamp(game.GameSpeed, 2, 16);
    // 3.
    if (customGame && !(Status & kWorldLoadingLevel) && Map.Opened) {
        if (game.FogOfWar)
            Map.RevealOwnedArea();
        else
            Map.RefreshAll();
    }
    GlobalVariables* globals = GetGlobalVariables();
    // 4.
    if (globals) {
        ForEachLivePlayer(this, [&](CPlayer* player) { player->MaxNumberOfThingsInHand = globals->HandCapacity; });
    }
    // 5. Impenetrable walls: other players' walls cannot be dug.
    if (customGame && game.ImpenetrableWalls && globals)
        globals->SetValue(kVariableDiggingOthersWalls, 0);
    // 6. Gold density: terrain 6's gold, once for each reading of the
    // definition tables (a saved game reads the level again but keeps them).
    if (customGame && !TerrainGoldScaled && HasTerrainType(kTerrainGold)) {
        TerrainDefinition* gold = GetTerrainType(kTerrainGold);
        if (game.GoldDensity == 0)
            gold->SpecialValue = int16_t(gold->SpecialValue / 2);
        else if (game.GoldDensity == 2)
            gold->SpecialValue = int16_t(uint16_t(gold->SpecialValue) * 2u);
        TerrainGoldScaled = 1;
    }
    // 7. The game's duration as a time limit in game turns.
    if (customGame && game.GameDuration != 0 && globals)
        LevelTimeLimit = int32_t(uint32_t(game.GameDuration) * uint32_t(globals->GameTicksPerSecond()) * 60u);
    // 8. The custom game's lists, for every Umbrex player.
    if (customGame && !(Status & kWorldReadingSavedGame)) {
        ForEachLivePlayer(this, [&](CPlayer* player) {
            if (player->Number < 3)
                return;
            uint8_t id = 0;
            uint32_t value = 0;
            for (uint32_t i = 0; i < game.GetItemTableCount(1); ++i) {
                if (game.GetItemTableEntry(1, i, &id, &value) != 0)
                    continue;
                player->CreaturePool.ClearType(id);
                player->CreaturePool.AddCreatures(id, int32_t(value & 0xFF));
            }
            for (uint32_t i = 0; i < game.GetItemTableCount(3); ++i)
                if (game.GetItemTableEntry(3, i, &id, &value) == 0)
                    player->SetRoomAvailability(id, int32_t(value));
            for (uint32_t i = 0; i < game.GetItemTableCount(5); ++i)
                if (game.GetItemTableEntry(5, i, &id, &value) == 0)
                    player->SetDoorAvailability(id, int32_t(value));
            // Traps by their place in the list: entry i is trap type i + 1.
            for (uint32_t i = 0; i < game.GetItemTableCount(2); ++i)
                if (game.GetItemTableEntry(2, i, &id, &value) == 0)
                    player->SetTrapAvailability(uint8_t(i + 1), int32_t(value));
            for (uint32_t i = 0; i < game.GetItemTableCount(4); ++i)
                if (game.GetItemTableEntry(4, i, &id, &value) == 0)
                    player->SetUmbrexSpellAvailability(id, int32_t(value));
        });
    }
    // 9. Players 4 to 7: human, closed or a computer player.
    if (customGame) {
        ForEachLivePlayer(this, [&](CPlayer* player) {
            if (player->Number < 4 || player->Number > 7)
                return;
            const int32_t kind = game.ComputerPlayerKinds[player->Number];
            if (kind == 255)
                return;
            if (kind == 9) {
                const int32_t health = globals ? globals->GetI32(kVariableHeartHealth) : 0;
                player->DamageDungeonHeart(-health, player->TagId);
                return;
            }
            // A saved game holds its computer players' state and mana.
            if (Status & kWorldReadingSavedGame)
                return;
            player->TurnComputerPlayerOn();
            player->SetComputerPlayerPreset(kind);
        });
    }
    // 10. Alliances of the human Umbrex players, and everyone with the
    // neutral player.
    if (customGame) {
        ForEachLivePlayer(this, [&](CPlayer* first) {
            ForEachLivePlayer(this, [&](CPlayer* second) {
                if (first == second || first->Number < 3 || second->Number < 3)
                    return;
                if (first->ComputerPlayerOn || second->ComputerPlayerOn)
                    return;
                if (game.IsStartAlly(first->Number - 3, second->Number - 3)) {
                    first->Ally[second->Number & 7] = 1;
                    second->Ally[first->Number & 7] = 1;
                }
            });
        });
        CPlayer* neutral = GetPlayer(NeutralPlayerId);
        ForEachLivePlayer(this, [&](CPlayer* player) {
            if (!neutral || player == neutral)
                return;
            player->Ally[neutral->Number & 7] = 1;
            neutral->Ally[player->Number & 7] = 1;
        });
    }
    return 1;
}
