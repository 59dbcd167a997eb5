/*
 * Runs the life of the game world. Attach frees leftover type tables, publishes the global values,
 * starts the managers, clears the level's script state and loads engine resources and sounds;
 * Detach gives all this back. kWorldOpened is set only after the steps that can fail, and the
 * destructor detaches a world that still has it. The rest keeps the pointer to the current world,
 * pauses sound on window events and takes players out of a running game.
 */
#include "game/world/World.h"

#include <cstdio>
#include <cstring>

#include "game/bridge/EngineInterface.h"
#include "game/loop/GameManager.h"
#include "game/loop/TurnPacket.h"
#include "game/players/Player.h"
#include "game/things/ObjectSounds.h"
#include "game/things/RenderInfoSeed.h"
#include "game/world/WorldSave.h"
#include "library/DiscFile.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/gfx/InputSystem.h"
#include "sound/SpeechSystem.h"
#include "sound/SysCommand.h"

// These two are globals, not members of the world, so Attach has to zero them for each new game.
uint16_t NeutralPlayerId = 0;
uint16_t GoodPlayerId = 0;
// The player colours by player number, three shades each, as the drawing
// calls take a colour: 0xAARRGGBB, alpha always 255. Presentation only.
uint32_t PlayerColours[8][3] = {
    {0xFF000000u, 0xFF000000u, 0xFF000000u},
    {0xFFBFD5E0u, 0xFF9AABB5u, 0xFFB0BEC6u},
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {0xFFE63232u, 0xFF960000u, 0xFFBE3232u},
    {0xFF324EE6u, 0xFF0019A0u, 0xFF3248BEu},
    {0xFF32E633u, 0xFF00A001u, 0xFF32BE33u},
    {0xFFE2E632u, 0xFF9DA000u, 0xFFBBBE32u},
    {0xFFE632D4u, 0xFFA00090u, 0xFFBE32B0u},
};

namespace {

// What the sound system asks of the world it was given: the local player's
// music track (-1 without a local player).
int32_t LocalPlayerMusicTrack(CWorld* world)
{
    CPlayer* local = world ? world->GetPlayer(world->LocalPlayerId) : nullptr;
    return local ? int32_t(local->MusicTrack) : -1;
}

// Does not own the world; Detach and the destructor clear it when it names the world that is going
// away.
CWorld* g_currentWorld = nullptr;
// The global-values record of the attached world.
GlobalVariables g_globalValues;

// The folder of saved games, below the install path.

} // namespace

CWorld* GetCurrentWorld()
{
    return g_currentWorld;
}

void SetCurrentWorld(CWorld* world)
{
    g_currentWorld = world;
}

CWorld::CWorld()
{
    // The managers, the map and the research order are constructed as
    // members; the message queue is constructed explicitly.
    LoadingScreenLoaded = 0;
    LoadingScreenCount = 0;
    MultiplayerLoading = 0;
    LoadingBuffers[0] = LoadingBuffers[1] = nullptr;
    MessageQueue.Construct();
    // Keeps at most the two loading bits. kWorldOpened starts clear, so destroying a world that
    // was never attached skips Detach.
    Status &= uint8_t(kWorldLoadingLevel | kWorldReadingSavedGame);
    for (int32_t i = 0; i < kTimedAreaCount; ++i) {
        TimedAreas[i] = TimedAreaRect{};
        TimedAreaKeys[i] = 0;
        TimedAreaCounters[i] = 0;
    }
    PendingEvent = PendingWorldEvent{};
    for (LevelObjective& objective : LevelObjectives)
        objective = LevelObjective{};
    for (Battle& battle : Battles)
        battle = Battle{};
    for (ResourceReference& reference : ElectrocuteReferences)
        reference.Clear();
    for (ResourceReference& reference : DecayReferences)
        reference.Clear();
    for (ResourceReference& reference : ResourceGroup30)
        reference.Clear();
    for (ResourceReference& reference : ResourceGroup7)
        reference.Clear();
    LoadingCallback = nullptr;
    LoadingCallbackUser = 0;
    LocalPlayerId = 0;
}

CWorld::~CWorld()
{
    // Detach clears kWorldOpened, so a world already detached is not taken down twice.
    if (Status & kWorldOpened)
        Detach();
    // Still needed after the test above: a world can be made current without ever being attached.
    if (g_currentWorld == this)
        g_currentWorld = nullptr;
}

// Event 1 pauses all sound and event 0 restarts it; other events change nothing. Attach registers
// it with this world as the user pointer, and Detach must remove it with the same pair.
void CWorld::WindowMessageHandler(int32_t event, int32_t, int32_t, void*)
{
    int32_t result = 0;
    if (event == 1)
        GetSoundSystem()->ExecuteCommand(&result, QvSysCommand::PauseAll());
    else if (event == 0)
        GetSoundSystem()->ExecuteCommand(&result, QvSysCommand::RestartAll());
}

// Puts everything a level's script and definitions set back to its empty state. The node arrays
// are only forgotten here, not freed, so their owner deletes them first, as Detach does.
void CWorld::ClearLevelScriptState()
{
    TriggerWhens = nullptr;
    TriggerActions = nullptr;
    NumberOfTriggerWhens = NumberOfUsedTriggerWhens = 0;
    NumberOfTriggerActions = NumberOfUsedTriggerActions = 0;
    TriggerRoot = 0;
    TriggerRootRepeatCount = 0;
    std::memset(TriggerFlag, 0, sizeof TriggerFlag);
    std::memset(TriggerTimer, 0, sizeof TriggerTimer);
    for (InvasionParty& party : InvasionParties)
        party = InvasionParty{};
    std::memset(InvasionPartyCount, 0, sizeof InvasionPartyCount);
    LevelScore = 0;
    LevelScoreSet = 0;
    LevelTimeLimit = 0;
    Status &= uint8_t(~(kWorldLoadingLevel | kWorldReadingSavedGame));
    NumberOfSacrificeCombinations = 0;
    for (WorldSacrifice& combination : SacrificeCombinations)
        combination = WorldSacrifice{};
    ViewStart = ViewStartTile{};
    WaterTerrainTypeId = 0;
    LavaTerrainTypeId = 0;
    HornedReaperTypeId = 0;
    std::memset(LevelTexts, 0, sizeof LevelTexts);
    std::memset(LevelTextId, 0, sizeof LevelTextId);
    std::memset(PreviousRewardId, 0, sizeof PreviousRewardId);
    std::memset(CurrentRewardId, 0, sizeof CurrentRewardId);
    for (LevelIntroOverride& entry : LevelIntroOverrides)
        entry = LevelIntroOverride{};
    for (int32_t i = 0; i < kTimedAreaCount; ++i) {
        TimedAreas[i] = TimedAreaRect{};
        TimedAreaKeys[i] = 0;
        TimedAreaCounters[i] = 0;
    }
    // Not a plain reset: three options are switched on, the time-up bit is cleared and the
    // remaining bits keep their values.
    LevelOptionByte = uint8_t((LevelOptionByte | kLevelOptionAnger | kLevelOptionAllMessages | kLevelOptionBit2) &
                              ~kLevelOptionTimeUp);
    PendingEvent = PendingWorldEvent{};
    std::memset(CreatureOnLevelStorage, 0, sizeof CreatureOnLevelStorage);
    for (CTremor& tremor : Tremors)
        tremor = CTremor{};
    for (LevelObjective& objective : LevelObjectives)
        objective = LevelObjective{};
    LevelSoundCategory = 0;
    LevelNameByte1 = 0;
    LevelNameByte2 = 0;
    UniqueCreatureTypeId = 0;
    ClonedCreatureTypeId = 0;
    UniqueCreatureCreated = 0;
    SecretLevelNumber = 0;
    for (uint16_t& value : LevelValues)
        value = 0;
    LevelSoundBank = 0;
}

// Loads the effect meshes and textures the world uses by name. Returns 1 on success or without an
// engine, and 0 at the first resource that fails; handles loaded up to then stay set, and Attach
// answers the 0 with a Detach.
int32_t CWorld::LoadEngineResources()
{
    CEngineInterface* engine = GameManager ? GameManager->Engine : nullptr;
    if (!engine)
        return 1;  // a game without the 3-D engine loads nothing
    // Picks the plain names over the "g_" ones: for n = 1 that is "Electrocute1" against
    // "g_Electrocute1".
    const bool plain = GetSettings().Video.TortureDetails != 0;
    char name[64];
    uint32_t handle = 0;
    for (int32_t n = 1; n <= 6; ++n) {
        std::snprintf(name, sizeof name, plain ? "%s%d" : "g_%s%d", "Electrocute", n);
        if (!engine->LoadResourceByName(name, 6, 0, &handle, 1, 0))
            return 0;
        ResourceParameters parameters;
        parameters.Kind = 6;
        parameters.Value3 = 0;
        parameters.Value4 = 0;
        parameters.Value2 = 30;
        parameters.Value1 = 19;
        // The handle variable is reused on each pass, so it has to be stored before the next load
        // overwrites it.
        ElectrocuteReferences[n - 1].Set(handle, parameters);
    }
    std::snprintf(name, sizeof name, plain ? "%s" : "g_%s", "Electrocute1");
    // Every entry asks for the same first mesh; the name is built once, outside the loop.
    for (uint32_t& single : ElectrocuteHandles) {
        if (!engine->LoadResourceByName(name, 6, 0, &single, 1, 0))
            return 0;
    }
    for (int32_t n = 0; n <= 1; ++n) {
        std::snprintf(name, sizeof name, "%s%d", "DungeonCentre_DECAY", n);
        if (!engine->LoadResourceByName(name, 5, 0, &DecayHandles[n], 1, 0))
            return 0;  // "Unable to allocate 'Dungeon Heart Object Decay' mesh number %d"
        ResourceParameters parameters;
        parameters.Kind = 6;
        parameters.Value2 = 30;
        // DungeonCentre_DECAY0 gets 100 and DungeonCentre_DECAY1 gets 70.
        parameters.Value1 = n == 0 ? 100 : 70;
        DecayReferences[n].Set(DecayHandles[n], parameters);
    }
    struct Texture {
        const char* name;
        int32_t kind;
    };
    // A row's position is its index in TextureHandles, so moving a row moves its handle. A name
    // may repeat with another kind: "RedTexture" fills slots 0, 2 and 4 as kinds 2, 3 and 1.
    static const Texture kTextures[kWorldTextureCount] = {
        {"RedTexture", 2},          {"BlueTexture", 2},         {"RedTexture", 3},        {"BlueTexture", 3},
        {"RedTexture", 1},          {"BlueTexture", 1},         {"ObjectiveTexture", 3},  {"CharredTexture", 2},
        {"CreatureLightning", 2},   {"CreatureFreeze", 2},      {"CreatureInvulnerable", 2},
        {"CreatureSlow", 2},        {"CreatureInvisible", 2},
    };
    for (int32_t i = 0; i < kWorldTextureCount; ++i) {
        if (!engine->LoadResourceByName(kTextures[i].name, kTextures[i].kind, 0x20000, &TextureHandles[i], 1, 0))
            return 0;
    }
    return 1;
}

// Prepares the world for a game and returns 1, or 0 when a step fails. The order matters: the old
// tables go first, the global values are published before the managers start, and the managers are
// up before the engine resources load.
int32_t CWorld::Attach()
{
    int32_t result = 0;
    SetCursorImage(&result, nullptr, nullptr, nullptr);
    // The folder the saved games are written to.
    if (!MakeSaveFolder(GetSettings().Paths.SavePath))
        return 0;
    CSettings& settings = GetSettings();
    // Modes 5 and 6 keep the slot records they were given; every other mode starts with cleared
    // ones.
    if (settings.Game.GameMode != 5 && settings.Game.GameMode != 6)
        settings.Player.ClearSlotRecords();
    GameOver = 0;
    Status &= uint8_t(~(kWorldResourceHeadersLoaded | kWorldResourceTypesLoaded | kWorldResourceLevelLoaded |
                        kWorldResourceDataValidated | kWorldResourceDataValid));
    Detaching = 0;
    // A world attached again without a detach keeps one handler: a second
    // would outlive the detach and be called on a world that is gone.
    GetDisplay().RemoveMessageHandler(&CWorld::WindowMessageHandler, this);
    GetDisplay().AddMessageHandler(&CWorld::WindowMessageHandler, this);
    // A table left by a game that was never detached is freed, not leaked.
    TerrainTypes.Free();
    RoomTypes.Free();
    CreatureTypes.Free();
    DoorTypes.Free();
    TrapTypes.Free();
    ObjectTypes.Free();
    UmbrexSpellTypes.Free();
    CreatureSpellTypes.Free();
    ShotTypes.Free();
    // Reset before it is published, so that no reader sees values of the previous game. The record
    // is static and outlives the world, which is why Detach withdraws the pointer instead of
    // freeing anything.
    g_globalValues.Reset();
    SetGlobalVariables(&g_globalValues);
    GameSeed = 1;
    ResetRenderInfoPhaseSeed();
    BuildCommandTable(WorldCommandList);
    BuildLevelVariableTable(LevelVariableList);
    NeutralPlayerId = 0;
    GoodPlayerId = 0;
    // A failed step gives back everything the attach took (tags, the
    // display handler), so that a later attach starts clean.
    if (!Players.Init(this) || !Things.Init(this) || !Rooms.Init(this) || !MessageQueue.Init(this)) {
        Detach();
        return 0;
    }
    ClearLevelScriptState();
    SetMusicTrackQuery(&LocalPlayerMusicTrack);
    GetSoundSystem()->SetPlayer(this);
    LoadObjectSoundBank();
    if (!LoadEngineResources()) {
        // Called directly because kWorldOpened is not set yet, and the destructor would therefore
        // skip the cleanup.
        Detach();
        return 0;
    }
    ResetBattles();
    LevelChecksum = 0;
    LoadingBuffers[0] = LoadingBuffers[1] = nullptr;
    LoadingScreenCount = 0;
    MultiplayerLoading = 0;
    LoadingScreenLoaded = 0;
    SpeechBank = GetSoundSystem()->LoadSoundBank("SPEECH_HORNY\\", "SPEECH_HORNY");
    EffectsBank = GetSoundSystem()->LoadSoundBank("GLOBAL\\", "EFFECTS");
    // Nothing after this point returns failure, so from here the destructor is responsible for the
    // detach.
    Status |= kWorldOpened;
    bContinualHeroInvasion = 0;
    SpecialInfoPlayerId = 0;
    SpecialInfoMaximumSlaps = -1;
    SpecialInfoNextRoomTypeId = 0;
    AttachValue1 = 0;
    TextWindowOpened = 0;
    return 1;
}

// Takes down what Attach built, and also runs after an Attach that failed halfway. Detaching stays
// 1 throughout and drops to 0 at the end.
void CWorld::Detach()
{
    Detaching = 1;
    if (ResearchOrder.IsOpen())
        ResearchOrder.Close();
    // Creatures hold a TypeData pointer to their type record, so things are shut down before the
    // type tables are freed below.
    Things.Shutdown();
    Rooms.DestroyAllRooms();
    Players.Shutdown();
    Map.Close();
    MessageQueue.Shutdown();
    SetGlobalVariables(nullptr);
    TerrainTypes.Free();
    RoomTypes.Free();
    CreatureTypes.Free();
    CreatureSpellTypes.Free();
    UmbrexSpellTypes.Free();
    DoorTypes.Free();
    TrapTypes.Free();
    ObjectTypes.Free();
    ShotTypes.Free();
    delete[] TriggerWhens;
    delete[] TriggerActions;
    // Nulled after the delete, so a second Detach deletes null, which does nothing.
    TriggerWhens = nullptr;
    TriggerActions = nullptr;
    int32_t result = 0;
    // Needs the level's own category, so it has to run before ClearLevelScriptState sets
    // LevelSoundCategory to 0.
    GetSoundSystem()->ExecuteCommand(&result, QvSysCommand::FlushCatagory(LevelSoundCategory));
    GetSpeechSystem().FlushAll();
    GetSoundSystem()->ClearPlayer();
    GetDisplay().RemoveMessageHandler(&CWorld::WindowMessageHandler, this);
    // The buffers are untyped memory: operator delete runs no destructors and accepts null.
    for (void*& buffer : LoadingBuffers) {
        ::operator delete(buffer);
        buffer = nullptr;
    }
    Detaching = 0;
    Status &= uint8_t(~kWorldOpened);
    if (g_currentWorld == this)
        g_currentWorld = nullptr;
}

CPlayer* CWorld::LivePlayer(uint16_t tag) const
{
    // Tested first, so that the tag table is only indexed with a live tag.
    if (!IsTagAlive(tag))
        return nullptr;
    return TagCast<CPlayer>(ThingTagTable[tag]);
}

// Marks a player as gone without destroying it. For the local player it also ends the game, and
// quit asks the program to exit; for any other player quit has no effect.
void CWorld::RemovePlayerFromGame(const PlayerCommand& command, int32_t quit)
{
    // A tag that names no live player leaves nothing to remove.
    CPlayer* player = LivePlayer(command.Player);
    if (!player)
        return;
    if (player->TagId == LocalPlayerId) {
        player->PlayerFlags |= kPlayerFlagLeftGame;
        GameOver = 1;
        if (quit)
            GetSettings().Game.ExitRequested = 1;
    }
    // Only the bit changes and the player stays in AllocatedList, so the walk below has to skip
    // it. With four players in the list, three messages go out.
    player->PlayerFlags &= ~kPlayerFlagActive;
    WalkTagList<CPlayer>(Players.AllocatedList, &CPlayer::PlayerManagerNode, [&](CPlayer* other) {
        if (other != player)
            MessageQueue.AddMessage(85, other->TagId, player->TagId, 0, 1);
    });
}

uint32_t CWorld::GetGameTurn() const
{
    // Turn 0 also stands for having no game manager, so callers cannot tell that from the first
    // turn.
    return GameManager ? GameManager->GameTurn : 0;
}
