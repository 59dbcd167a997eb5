#include "game/world/WorldSave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/bridge/Camera.h"
#include "game/bridge/EngineInterface.h"
#include "game/bridge/GameMessage.h"
#include "game/creatures/Creature.h"
#include "game/loop/CommunicationInterface.h"
#include "game/loop/GameManager.h"
#include "game/nav/NavigationSystem.h"
#include "game/pc/PlayerInterface.h"
#include "game/players/Player.h"
#include "game/things/RenderInfoSeed.h"
#include "game/world/LevelRecords.h"
#include "game/world/Tag.h"
#include "game/world/World.h"
#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/FilePath.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/SettingsBlock.h"
#include "library/TextConvert.h"
#include "library/gfx/InputSystem.h"
#include "library/gfx/SystemServices.h"
#include "sound/SoundSystem.h"
#include "sound/SpeechSystem.h"

// DEEPS_BUILD_TEXT, from the build folder.
#include "BuildText.h"

namespace {

// The build's own text: "Mmm dd yyyy" then "hh:mm:ss", 19 characters, the
// time of the source it was built from (the last commit's, fixed when the
// build folder was configured: cmake/BuildText.cmake), so that every build
// of one source reads the others' saved games.
constexpr char kBuildText[] = DEEPS_BUILD_TEXT;
static_assert(sizeof kBuildText <= kSavedGameBuildTextSize, "the build text fits its field");

char g_buildText[kSavedGameBuildTextSize] = {};
bool g_buildTextOverridden = false;
FrontEndLevelNameHook g_frontEndLevelName = nullptr;

CEngineInterface* EngineOf(const CWorld* world)
{
    return world->GameManager ? world->GameManager->Engine : nullptr;
}

CPlayerInterface* PlayerInterfaceOf(const CWorld* world)
{
    return world->GameManager ? world->GameManager->PlayerInterface : nullptr;
}

int32_t WriteBytes(FileSystem::QvFile* file, const std::vector<uint8_t>& bytes)
{
    int32_t result = 0;
    return FileWriteExact(&result, file, bytes.data(), int32_t(bytes.size())) == 1 ? 1 : 0;
}

int32_t ReadBytes(FileSystem::QvFile* file, void* buffer, int32_t count)
{
    int32_t result = 0;
    return FileReadExact(&result, file, buffer, count) == 1 ? 1 : 0;
}

// The level's main file, below the editor folder, as LoadLevel opens it.
bool LevelMainFilePresent(const char* levelName)
{
    char path[kMaxPath];
    if (std::snprintf(path, sizeof path, "%sMaps\\%s.vwd", GetSettings().Paths.EditorPath, levelName) >=
        int(sizeof path))
        return false;
    return DiscFileExists(path) != 0;
}

// What the first 308 bytes and the settings block of a file say, taken and
// checked before the running game is touched.
struct SavedGamePrologue {
    uint8_t LevelState[kLevelStateBlockSize] = {};
    char LevelName[kSavedGameLevelNameSize] = {};
    uint32_t GameTurn = 0;
    uint32_t GameSeed = 0;
    LevelObjective Objectives[kLevelObjectiveCount];
    std::vector<uint8_t> SettingsBlock;
};

int32_t ReadPrologue(FileSystem::QvFile* file, SavedGamePrologue& out)
{
    uint8_t bytes[kSavedGamePrologueSize];
    if (!ReadBytes(file, bytes, int32_t(sizeof bytes))) {
        LogMessage("Saved game refused: it is shorter than its first %d bytes\n", int(kSavedGamePrologueSize));
        return 0;
    }
    ByteReader in(bytes, sizeof bytes);
    in.U32();  // the first word is not examined
    const uint32_t format = in.U32();
    if (format != kSavedGameWord2) {
        LogMessage("Saved game refused: format word %u, this build reads %u\n", format, kSavedGameWord2);
        return 0;
    }
    // Only the build that wrote a file reads it: the text must match up to
    // its zero, which must lie inside the field.
    const char* text = reinterpret_cast<const char*>(bytes + kSavedGameBuildTextAt);
    const size_t length = strnlen(text, kSavedGameBuildTextSize);
    const char* own = GetSavedGameBuildText();
    if (length == kSavedGameBuildTextSize || length != std::strlen(own) || std::memcmp(text, own, length) != 0) {
        LogMessage("Saved game refused: it was written by another build\n");
        return 0;
    }
    in.Seek(kSavedGameLevelStateAt);
    in.Bytes(out.LevelState, kLevelStateBlockSize);
    in.Bytes(out.LevelName, kSavedGameLevelNameSize);
    // The name comes from the file: a plain name of a level that is here.
    if (strnlen(out.LevelName, kSavedGameLevelNameSize) == kSavedGameLevelNameSize || out.LevelName[0] == 0 ||
        !IsPlainFileName(out.LevelName) || !LevelMainFilePresent(out.LevelName)) {
        out.LevelName[kSavedGameLevelNameSize - 1] = 0;
        LogMessage("Saved game refused: its level \"%s\" is no level of this installation\n", out.LevelName);
        return 0;
    }
    out.GameTurn = in.U32();
    out.GameSeed = in.U32();
    for (LevelObjective& objective : out.Objectives) {
        objective.Objective = in.U16();
        objective.Value = in.U8();
        objective.Reached = in.I32();
    }
    // The settings block's size follows from its fixed part; a block the
    // settings would refuse is refused here, before anything changed.
    out.SettingsBlock.resize(kSettingsBlockFixedSize);
    if (!ReadBytes(file, out.SettingsBlock.data(), int32_t(kSettingsBlockFixedSize))) {
        LogMessage("Saved game refused: the settings block is cut short\n");
        return 0;
    }
    const size_t size = SettingsBlockSize(out.SettingsBlock.data());
    if (size == 0) {
        LogMessage("Saved game refused: the settings block is damaged\n");
        return 0;
    }
    out.SettingsBlock.resize(size);
    if (size > kSettingsBlockFixedSize &&
        !ReadBytes(file, out.SettingsBlock.data() + kSettingsBlockFixedSize, int32_t(size - kSettingsBlockFixedSize))) {
        LogMessage("Saved game refused: the settings block is cut short\n");
        return 0;
    }
    return 1;
}

} // namespace

// ---- Build text, names, hooks -------------------------------------------------

const char* GetSavedGameBuildText()
{
    if (!g_buildTextOverridden)
        return kBuildText;
    return g_buildText;
}

void SetSavedGameBuildText(const char* text)
{
    std::memset(g_buildText, 0, sizeof g_buildText);
    g_buildTextOverridden = text != nullptr;
    if (text)
        std::snprintf(g_buildText, sizeof g_buildText, "%s", text);
}

bool BuildQuickSavePath(const char* saveFolder, int32_t gameMode, std::string& out)
{
    const char* middle = gameMode == 4 ? "MPD" : gameMode == 2 ? "Skirmish" : "";
    char path[kMaxPath];
    if (!saveFolder ||
        std::snprintf(path, sizeof path, "%s%s%s", saveFolder, middle, kQuickSaveName) >= int(sizeof path))
        return false;
    out = path;
    return true;
}

bool MakeSaveFolder(const char* folder)
{
    if (!folder || folder[0] == 0 || DiscIsDirectory(folder))
        return true;
    // Each missing folder from the top down: a fresh install has no save
    // folder, and an install path may be given before its data folder is.
    const std::string path = folder;
    for (size_t end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '\\' && path[end] != '/')
            continue;
        const std::string part = path.substr(0, end);
        int32_t result = 0;
        if (DiscEnsureDirectory(&result, part.c_str()) != 0) {
            LogMessage("The save folder %s cannot be made\n", folder);
            return false;
        }
    }
    return DiscIsDirectory(folder) != 0;
}

void SetFrontEndLevelNameHook(FrontEndLevelNameHook hook)
{
    g_frontEndLevelName = hook;
}

FrontEndLevelNameHook GetFrontEndLevelNameHook()
{
    return g_frontEndLevelName;
}

// ---- SavedGameBuffer ---------------------------------------------------------

int32_t SavedGameBuffer::Read(void* buffer, int32_t count)
{
    if (count < 0 || !buffer)
        return -1;
    const size_t n = std::min(size_t(count), m_bytes.size() - std::min(m_position, m_bytes.size()));
    if (n > 0)
        std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return int32_t(n);
}

int32_t SavedGameBuffer::Write(const void* buffer, int32_t count)
{
    if (count < 0 || (!buffer && count > 0))
        return -1;
    if (size_t(kSavedGameMaxFileSize) - std::min(m_position, size_t(kSavedGameMaxFileSize)) < size_t(count))
        return -1;
    if (m_position + size_t(count) > m_bytes.size())
        m_bytes.resize(m_position + size_t(count));
    if (count > 0)
        std::memcpy(m_bytes.data() + m_position, buffer, size_t(count));
    m_position += size_t(count);
    return count;
}

int32_t SavedGameBuffer::Seek(int32_t offset, int32_t origin)
{
    int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(m_position) : origin == 2 ? int64_t(m_bytes.size()) : -1;
    if (base < 0)
        return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > int64_t(m_bytes.size()))
        return -1;
    m_position = size_t(target);
    return int32_t(target);
}

// ---- The level-state block ---------------------------------------------------

void CWorld::WriteLevelStateBlock(uint8_t (&block)[kLevelStateSize]) const
{
    ByteWriter out;
    out.U16(LocalPlayerId);
    for (const TimedAreaRect& area : TimedAreas) {
        out.I32(area.X0);
        out.I32(area.Y0);
        out.I32(area.X1);
        out.I32(area.Y1);
    }
    for (uint8_t key : TimedAreaKeys)
        out.U8(key);
    for (uint16_t counter : TimedAreaCounters)
        out.U16(counter);
    out.U8(PendingEvent.Kind);
    out.U8(PendingEvent.Value);
    out.U32(PendingEvent.Duration);
    out.U32(PendingEvent.StartTime);
    out.U32(TimeToPlaceNextGeneratedSpecial);
    out.U8(CurrentNoOfGeneratedSpecialsOnLevel);
    out.U8(HornedReaperTypeId);
    out.U8(LevelOptionByte);
    out.I32(LevelScore);
    out.I32(LevelScoreSet);
    out.I32(LevelTimeLimit);
    out.I32(NumberOfNonUniqueCreatureDescriptors);
    out.I32(bContinualHeroInvasion);
    out.U16(SpecialInfoPlayerId);
    out.I32(SpecialInfoMaximumSlaps);
    out.U8(SpecialInfoNextRoomTypeId);
    static_assert(kLevelStateSize == int32_t(kLevelStateBlockSize), "one size for the level-state block");
    std::memcpy(block, out.Data().data(), std::min(out.Size(), sizeof block));
}

void CWorld::ReadLevelStateBlock(const uint8_t (&block)[kLevelStateSize])
{
    ByteReader in(block, sizeof block);
    LocalPlayerId = in.U16();
    for (TimedAreaRect& area : TimedAreas) {
        area.X0 = in.I32();
        area.Y0 = in.I32();
        area.X1 = in.I32();
        area.Y1 = in.I32();
    }
    for (uint8_t& key : TimedAreaKeys)
        key = in.U8();
    for (uint16_t& counter : TimedAreaCounters)
        counter = in.U16();
    PendingEvent.Kind = in.U8();
    PendingEvent.Value = in.U8();
    PendingEvent.Duration = in.U32();
    // The saver's clock means nothing here: a pending event's time starts
    // again (without one the field is kept as it came).
    PendingEvent.StartTime = in.U32();
    if (PendingEvent.Kind != kNoPendingWorldEvent)
        PendingEvent.StartTime = GetTimerMilliseconds();
    TimeToPlaceNextGeneratedSpecial = in.U32();
    CurrentNoOfGeneratedSpecialsOnLevel = in.U8();
    HornedReaperTypeId = in.U8();
    LevelOptionByte = in.U8();
    LevelScore = in.I32();
    LevelScoreSet = in.I32();
    LevelTimeLimit = in.I32();
    NumberOfNonUniqueCreatureDescriptors = in.I32();
    bContinualHeroInvasion = in.I32();
    SpecialInfoPlayerId = in.U16();
    SpecialInfoMaximumSlaps = in.I32();
    SpecialInfoNextRoomTypeId = in.U8();
}

// ---- Saving --------------------------------------------------------------------

int32_t CWorld::WriteSavedGame(FileSystem::QvFile* file)
{
    if (!file)
        return 0;
    ByteWriter out;
    out.U32(kSavedGameWord1);
    out.U32(kSavedGameWord2);
    // Zero-padded after the text, so that two saves of one game are equal.
    char text[kSavedGameBuildTextSize] = {};
    std::snprintf(text, sizeof text, "%s", GetSavedGameBuildText());
    out.Bytes(text, sizeof text);
    uint8_t state[kLevelStateSize] = {};
    WriteLevelStateBlock(state);
    out.Bytes(state, sizeof state);
    char name[kSavedGameLevelNameSize] = {};
    if (!WideToNarrow(GetSettings().Game.LevelName, name, int(sizeof name))) {
        LogMessage("Saved game: the level name cannot be converted\n");
        return 0;
    }
    out.Bytes(name, sizeof name);
    out.U32(GetGameTurn());
    out.U32(GameSeed);
    for (const LevelObjective& objective : LevelObjectives) {
        out.U16(objective.Objective);
        out.U8(objective.Value);
        out.I32(objective.Reached);
    }
    std::vector<uint8_t> settings;
    if (!BuildSettingsBlock(GetSettings(), settings)) {
        LogMessage("Saved game: the settings block cannot be written\n");
        return 0;
    }
    out.Bytes(settings.data(), settings.size());
    if (!WriteBytes(file, out.Data()))
        return 0;

    auto fail = [](const char* block) {
        LogMessage("Saved game: the %s block cannot be written\n", block);
        return 0;
    };
    if (!ResearchOrder.Save(file))
        return fail("research order");
    if (!Players.Save(file))
        return fail("players");
    if (!Map.Save(file))
        return fail("map");
    if (!Rooms.Save(file))
        return fail("rooms");
    if (!Things.Save(file))
        return fail("things");
    if (!SaveTriggers(file))
        return fail("triggers");
    std::vector<uint8_t> counts(InvasionPartyCount, InvasionPartyCount + kInvasionPartyCount);
    if (!WriteBytes(file, counts))
        return fail("invasion-party counts");
    CEngineInterface* engine = EngineOf(this);
    CCamera* camera = engine ? engine->GetCamera() : nullptr;
    if (camera) {
        if (!camera->Save(file))
            return fail("camera");
    } else if (!WriteBytes(file, std::vector<uint8_t>(kSavedGameCameraSize, 0))) {
        return fail("camera");
    }
    if (!MessageQueue.Save(file))
        return fail("player messages");
    if (!SaveListOrders(*this, file))
        return fail("list-order");
    return 1;
}

int32_t CWorld::SaveGame(const char* fileName)
{
    if (!fileName || !*fileName)
        return 0;
    // The whole file is made in memory, then written beside the target and
    // renamed over it: a failed save leaves an older file whole.
    SavedGameBuffer buffer;
    if (!WriteSavedGame(&buffer)) {
        LogMessage("Saved game %s not written: a block failed\n", fileName);
        return 0;
    }
    int32_t result = 0;
    SaveWholeFile(&result, fileName, buffer.Bytes().data(), int32_t(buffer.Bytes().size()));
    if (result != 0) {
        LogMessage("Saved game %s cannot be written\n", fileName);
        return 0;
    }
    return 1;
}

int32_t CWorld::QuickSave()
{
    const char* folder = GetSettings().Paths.SavePath;
    if (!MakeSaveFolder(folder))
        return 0;
    std::string path;
    if (!BuildQuickSavePath(folder, GetSettings().Game.GameMode, path))
        return 0;
    return SaveGame(path.c_str());
}

// ---- Loading -------------------------------------------------------------------

int32_t CWorld::QuickLoad()
{
    std::string path;
    if (!BuildQuickSavePath(GetSettings().Paths.SavePath, GetSettings().Game.GameMode, path))
        return 0;
    if (!LoadSavedGame(path.c_str()))
        return 0;
    if (GetSettings().Game.GameMode != 3)
        MessageQueue.AddMessage(69, LocalPlayerId, 0, 0, 1);
    return 1;
}

int32_t CWorld::LoadSavedGame(const char* fileName)
{
    int32_t result = 0;
    SetCursorImage(&result, nullptr, nullptr, nullptr);
    ShowLoadingScreen();
    FreeLoadingScreen();
    StartLoadingProgress();
    const int32_t read = ReadSavedGame(fileName);
    EndLoadingProgress();
    if (!read)
        return 0;
    if (GetSettings().Game.GameMode != 3)
        return 1;
    // A multiplayer load or a resynchronisation: every machine must have
    // read its file, and the game goes on only when they all did.
    return WaitForPlayersToLoad();
}

namespace {

// Set once a load has begun to replace the running game with the file's:
// from then on a refusal cannot give the old game back.
bool g_loadReplacesGame = false;
// Each player's party count (player numbers 1 to 7) as the saved game holds
// it, from the players block's read to the end of the load: the rooms'
// load and set-up run the casinos' handlers, which count every player's
// parties afresh from the casinos' party marks, while play counts a party
// for the winner's player and ends it for the casino's owner.
int32_t g_savedPartyCounts[kPlayerCount + 1] = {};
// The saved list orders, from their block's read to the end of the load,
// whose passes link the lists in orders of their own.
SavedListOrders g_savedListOrders;
// Whether a block was read into them: a load that read none leaves the
// lists as its passes linked them (linking none would empty them all).
bool g_listOrdersPending = false;

// What a refusal leaves once the running game was given up: no players,
// things, rooms, map, triggers or messages, rather than a part of the file
// that could go on playing. The caller abandons the game.
void EmptyRefusedGame(CWorld& world)
{
    world.ReleaseResearchOrder();
    world.Things.RemoveAll();
    world.Rooms.Reset();
    world.Map.Close();
    world.Players.Reset();
    world.MessageQueue.Shutdown();
    world.MessageQueue.Init(&world);
    world.ReleaseTriggers();
    for (InvasionParty& party : world.InvasionParties)
        party = InvasionParty{};
    std::memset(world.InvasionPartyCount, 0, sizeof world.InvasionPartyCount);
    world.ClearTremorsAndBattles();
    world.PendingLevelStateValid = 0;
    LogMessage("Saved game: refused after the game was replaced; the game is emptied\n");
}

// A creature's prison owner is a player's tag. A tag of a live thing that
// is no player (a crafted or damaged file) refuses the load with one line;
// a tag of nothing alive reads back as play left it.
bool PrisonOwnersNamePlayers(CWorld& world)
{
    bool sound = true;
    WalkTagList<CThing>(world.Things.GetListHead(kThingCreature), &CThing::TypeNode, [&](CThing* thing) {
        const uint16_t owner = static_cast<CCreature*>(thing)->PrisonOwner;
        if (!sound || owner == 0 || !IsTagAlive(owner) || world.GetPlayer(owner))
            return;
        LogMessage("Saved game: creature %d's prison owner names tag %d, which is no player\n", thing->TagId, owner);
        sound = false;
    });
    return sound;
}

} // namespace

int32_t CWorld::ReadSavedGame(const char* fileName)
{
    GetSpeechSystem().StopAndFlush();
    GetSoundSystem()->StopAll();
    if (!fileName || !*fileName)
        return 0;
    const int32_t size = DiscGetFileSize(fileName);
    if (size < 0) {
        LogMessage("Saved game %s cannot be opened\n", fileName);
        return 0;
    }
    if (size > kSavedGameMaxFileSize) {
        LogMessage("Saved game %s refused: %d bytes is no saved game\n", fileName, size);
        return 0;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size) + 1);  // never empty: a buffer to read into
    int32_t result = 0;
    int32_t got = 0;
    LoadWholeFile(&result, fileName, bytes.data(), size, &got);
    if (result != 0 || got != size) {
        LogMessage("Saved game %s cannot be read\n", fileName);
        return 0;
    }
    bytes.resize(static_cast<size_t>(size));
    const uint8_t before = Status & uint8_t(kWorldLoadingLevel | kWorldReadingSavedGame);
    Status |= uint8_t(kWorldLoadingLevel | kWorldReadingSavedGame);
    SavedGameBuffer file(std::move(bytes));
    g_loadReplacesGame = false;
    if (!ReadSavedGameFile(&file)) {
        if (g_loadReplacesGame)
            EmptyRefusedGame(*this);
        g_loadReplacesGame = false;
        Status = uint8_t((Status & ~(kWorldLoadingLevel | kWorldReadingSavedGame)) | before);
        return 0;
    }
    g_loadReplacesGame = false;
    const int32_t finished = FinishSavedGameLoad();
    Status &= uint8_t(~(kWorldLoadingLevel | kWorldReadingSavedGame));
    if (!finished) {
        EmptyRefusedGame(*this);
        return 0;
    }
    if (GameManager)
        GameManager->SetPaused(0);
    return 1;
}

int32_t CWorld::ResetForSavedGame()
{
    if (CPlayerInterface* pc = PlayerInterfaceOf(this)) {
        if (!pc->DestroyGui())
            return 0;
    }
    ReleaseResearchOrder();
    if (!Things.RemoveAll()) {
        LogMessage("Saved game: the things cannot be removed\n");
        return 0;
    }
    for (InvasionParty& party : InvasionParties)
        party = InvasionParty{};
    std::memset(InvasionPartyCount, 0, sizeof InvasionPartyCount);
    if (!Rooms.Reset())
        return 0;
    if (!Map.CloseMap())
        return 0;
    ReleaseTriggers();
    ResetTagHint();
    ResetRenderInfoPhaseSeed();
    return 1;
}

void CWorld::ReleaseResearchOrder()
{
    if (ResearchOrder.IsOpen())
        ResearchOrder.Release();
}

void CWorld::ResetLevelDataForSavedGame()
{
    // As at attach: the level is read into empty tables with every pass to
    // do, so that a save of another level runs on its own definitions.
    TerrainTypes.Free();
    RoomTypes.Free();
    CreatureTypes.Free();
    DoorTypes.Free();
    TrapTypes.Free();
    ObjectTypes.Free();
    UmbrexSpellTypes.Free();
    CreatureSpellTypes.Free();
    ShotTypes.Free();
    Status &= uint8_t(~(kWorldResourceHeadersLoaded | kWorldResourceTypesLoaded | kWorldResourceLevelLoaded |
                        kWorldResourceDataValidated | kWorldResourceDataValid));
    std::memset(CreatureOnLevelStorage, 0, sizeof CreatureOnLevelStorage);
    if (GlobalVariables* values = GetGlobalVariables())
        values->Reset();
    NumberOfSacrificeCombinations = 0;
    for (WorldSacrifice& combination : SacrificeCombinations)
        combination = WorldSacrifice{};
}

int32_t CWorld::RereadLevelScript(const char* levelName)
{
    // The trigger tables and the invasion parties are those of the level;
    // the level checksum counts the level's files once, at its load.
    const uint32_t levelChecksum = LevelChecksum;
    char path[kMaxPath];
    const char* editor = GetSettings().Paths.EditorPath;
    int32_t ok = 0;
    if (std::snprintf(path, sizeof path, "%sMaps\\%sTriggers.vld", editor, levelName) < int(sizeof path)) {
        WorldDataReader reader;
        reader.Clear();
        reader.Triggers.Header = &CWorld::OnTriggerHeader;
        reader.Triggers.When = &CWorld::OnTriggerWhen;
        reader.Triggers.Action = &CWorld::OnTriggerAction;
        reader.Triggers.User = this;
        ok = reader.ReadFile(path);
    }
    if (!ok) {
        LogMessage("Saved game: the level's triggers cannot be read again\n");
    } else if (std::snprintf(path, sizeof path, "%sMaps\\%sThings.vld", editor, levelName) >= int(sizeof path)) {
        ok = 0;
    } else {
        WorldDataReader reader;
        reader.Clear();
        for (int32_t i = 0; i < WorldDataReader::kThingKindCount; ++i) {
            if (WorldDataReader::kThingKinds[i] == kLevelThingInvasionParty)
                reader.Things.Record[i] = &CWorld::OnInvasionParty;
        }
        reader.Things.User = this;
        ok = reader.ReadFile(path);
        if (!ok)
            LogMessage("Saved game: the level's invasion parties cannot be read again\n");
    }
    LevelChecksum = levelChecksum;
    return ok;
}

void CWorld::ClearTremorsAndBattles()
{
    // Tremors and battles are not saved: a tremor of the saved game is
    // over, fighting creatures join afresh in the next turn, and no member
    // link names a thing of the old game.
    for (CTremor& tremor : Tremors)
        tremor = CTremor{};
    ResetBattles();
    for (uint16_t tag = Things.GetListHead(kThingCreature); tag != 0;) {
        CCreature* creature = dynamic_cast<CCreature*>(ThingTagTable[tag]);
        if (!creature)
            break;
        creature->BattleNode = TagLink{};
        creature->IsInBattleFlag = 0;
        tag = creature->TypeNode.Next;
    }
}

int32_t CWorld::ReadSavedGameFile(FileSystem::QvFile* file)
{
    struct ForcedIdOff {
        ~ForcedIdOff() { ClearForcedTagId(); }
    } forcedIdOff;
    if (!file)
        return 0;
    // Everything that can be checked before the game is touched is: a file
    // refused here leaves the running game as it was.
    SavedGamePrologue prologue;
    if (!ReadPrologue(file, prologue))
        return 0;

    char16_t wideName[kSavedGameLevelNameSize] = {};
    if (!NarrowToWide(prologue.LevelName, wideName, int(kSavedGameLevelNameSize)))
        return 0;
    CSettings& settings = GetSettings();
    settings.Game.SetLevelName(wideName);
    if (g_frontEndLevelName)
        g_frontEndLevelName(wideName);
    g_loadReplacesGame = true;
    if (!Players.Reset())
        return 0;
    std::memcpy(PendingLevelState, prologue.LevelState, sizeof PendingLevelState);
    PendingLevelStateValid = 1;
    ReadLevelStateBlock(PendingLevelState);
    // The level is read as into a new world: the game's things go first, so
    // that what the level load counts of the things it places (its
    // specials, a level value of the checksum) is the level's alone, and
    // before the type tables they release through (a door's or a trap's
    // sound bank) are emptied.
    if (!Things.RemoveAll()) {
        LogMessage("Saved game: the things cannot be removed\n");
        return 0;
    }
    // The game's rooms go too, before the room types they point at are
    // emptied: the level load walks its players' rooms.
    if (!Rooms.Reset())
        return 0;
    ResetLevelDataForSavedGame();
    if (!LoadLevel(prologue.LevelName)) {
        LogMessage("Saved game: its level %s cannot be loaded\n", prologue.LevelName);
        return 0;
    }
    Status |= kWorldLoadingLevel;
    if (!ResetForSavedGame())
        return 0;
    SavedGameTurn = prologue.GameTurn;
    GameSeed = prologue.GameSeed;
    for (int32_t i = 0; i < kLevelObjectiveCount; ++i)
        LevelObjectives[i] = prologue.Objectives[i];
    ByteReader settingsReader(prologue.SettingsBlock);
    if (!ReadSettingsBlock(settings, settingsReader) || !ResearchOrder.Init(this) || !ResearchOrder.Load(file)) {
        LogMessage("Saved game: the settings or the research order cannot be read\n");
        return 0;
    }
    if (!RereadLevelScript(prologue.LevelName))
        return 0;
    auto fail = [](const char* block) {
        LogMessage("Saved game: the %s block cannot be read\n", block);
        return 0;
    };
    if (!Players.Load(file))
        return fail("players");
    for (int32_t number = 1; number <= kPlayerCount; ++number) {
        const CPlayer* player = Players.GetPlayerByNumber(number);
        g_savedPartyCounts[number] = player ? player->DiscoInfernoCount : 0;
    }
    if (!Map.Load(file))
        return fail("map");
    Rooms.ClearAllRoomContents();
    if (!Rooms.Load(file))
        return fail("rooms");
    // The lists of tortured creature types are no part of a saved game:
    // the torture rooms list their creatures' types again as the load
    // links them (a list left from the game this one replaces would name
    // its creatures).
    for (int32_t number = 1; number <= kPlayerCount; ++number)
        if (CPlayer* player = Players.GetPlayerByNumber(number))
            player->TorturedCreatureTypeList = 0;
    if (!Things.Load(file))
        return fail("things");
    for (int32_t number = 1; number <= kPlayerCount; ++number)
        if (const CPlayer* player = Players.GetPlayerByNumber(number))
            if (!player->CheckSavedHandTags())
                return fail("players' hands");
    if (!PrisonOwnersNamePlayers(*this))
        return fail("creatures' prison owners");
    if (!LoadTriggers(file))
        return fail("triggers");
    if (!ReadBytes(file, InvasionPartyCount, kInvasionPartyCount))
        return fail("invasion-party counts");
    CEngineInterface* engine = EngineOf(this);
    CCamera* camera = engine ? engine->GetCamera() : nullptr;
    if (camera) {
        if (!camera->Load(file))
            return fail("camera");
        const CFixedVector view = camera->GetViewPosition();
        ViewStart.X = uint16_t(view.x >> 12);
        ViewStart.Y = uint16_t(view.y >> 12);
    } else {
        // Without a camera the block is skipped and the view start stays.
        uint8_t skipped[kSavedGameCameraSize];
        if (!ReadBytes(file, skipped, int32_t(sizeof skipped)))
            return fail("camera");
    }
    if (!MessageQueue.Load(file))
        return fail("player messages");
    if (!ReadPendingListOrders(file))
        return fail("list-order");
    ClearTremorsAndBattles();
    return 1;
}

int32_t ReadPendingListOrders(FileSystem::QvFile* file)
{
    g_listOrdersPending = ReadListOrders(file, g_savedListOrders) != 0;
    return g_listOrdersPending ? 1 : 0;
}

int32_t CWorld::FinishSavedGameLoad()
{
    struct ForcedIdOff {
        ~ForcedIdOff() { ClearForcedTagId(); }
    } forcedIdOff;
    Map.PostLoadCheck();
    if (!Players.PostLoad() || !Rooms.SetUpAllRooms() || !Things.RestoreLinks()) {
        LogMessage("Saved game: a post-load pass failed\n");
        PendingLevelStateValid = 0;
        return 0;
    }
    ResearchOrder.PostLoad();
    Status |= kWorldLoadingLevel;
    if (!FinishLevelLoad()) {
        PendingLevelStateValid = 0;
        return 0;
    }
    // The level load wrote some of the saved level state (its specials, its
    // time limit): the saved values count.
    if (PendingLevelStateValid)
        ReadLevelStateBlock(PendingLevelState);
    PendingLevelStateValid = 0;
    for (int32_t number = 1; number <= kPlayerCount; ++number) {
        if (CPlayer* player = Players.GetPlayerByNumber(number))
            player->DiscoInfernoCount = g_savedPartyCounts[number];
        g_savedPartyCounts[number] = 0;
    }
    // The rooms' centres from their tiles as the load left them.
    Rooms.RefreshChangedCentres();
    // The mesh as the saving game held it at its turn's end: the load's
    // room shapes re-triangulated their tiles one by one, and its queries
    // labelled regions.
    if (Map.Navigation)
        Map.Navigation->RebuildIfEdited();
    // Every list in the order it was saved in, as the passes above linked
    // their members in their own orders; the tag hint as it was.
    const SavedListOrders orders = std::move(g_savedListOrders);
    const bool ordersRead = g_listOrdersPending;
    g_savedListOrders = SavedListOrders{};
    g_listOrdersPending = false;
    if (ordersRead && !ApplyListOrders(*this, orders)) {
        LogMessage("Saved game: the lists cannot be linked as saved\n");
        return 0;
    }
    if (CPlayerInterface* pc = PlayerInterfaceOf(this)) {
        if (!pc->CreateGui())
            return 0;
    }
    if (GameManager) {
        GameManager->GameTurn = SavedGameTurn;
        GameManager->PausedTurn = int32_t(SavedGameTurn);
        if (GameManager->TurnSource)
            GameManager->TurnSource->ResetTurnClock();
    }
    GameMessage message;
    message.Id = kMessageLevelStart;
    message.Param1 = 0;
    message.Param2 = 0;
    message.Param3 = 0;
    SendEngineMessage(message);
    return 1;
}
