/*
 * Turns the program's arguments into stored choices. ApplyCommandLineOptions walks argv once from
 * left to right, looks each word up in kOptions and calls that row's handler with a pointer to the
 * words behind it. The handlers write to the shared settings, the packet recorder, the display
 * device choice, the library's logs or the StartupState. They run as soon as they are met, so of
 * two options that write one field the later wins, and an option that reads what another stored
 * has to follow it. A result of 0 lets the walk go on; any other stops it and is returned.
 */
#include "app/CommandLineOptions.h"

#include <cstring>
#include <string>

#include "app/StartupState.h"
#include "game/loop/PacketRecorder.h"
#include "library/Display.h"
#include "library/DisplayDevice.h"
#include "library/ErrorReport.h"
#include "library/FilePath.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/SystemInfo.h"
#include "library/TextConvert.h"

namespace {

constexpr const char16_t* kFrontEndLevelName = u"FrontEnd3DLevel";
constexpr int32_t kFrontEndLocalPlayer = 3;

// What a handler is given: its arguments (as many as the option takes)
// and the state. Nonzero ends start-up with that result.
struct OptionContext {
    // Points into argv just behind the option's name, so args[0] is its first argument. Only
    // argumentCount entries are sure to be there; a handler whose row says 0 must not read it.
    char** args;
    StartupState* state;
};
using OptionHandler = int32_t (*)(const OptionContext& context);

// One row of kOptions. argumentCount is both the number of words that must still follow and the
// number skipped afterwards, so it has to cover the highest args index the handler reads.
struct Option {
    const char* name;
    int32_t argumentCount;
    OptionHandler handler;
};

// Option names compare without regard to case, in ASCII whatever the locale.
bool SameOptionName(const char* argument, const char* name)
{
    for (;; ++argument, ++name) {
        char a = *argument;
        // Only the typed word is folded to upper case, so a name in the table must be upper case
        // already: "-fps" finds "-FPS", but a row spelt "-Fps" would never match.
        if (a >= 'a' && a <= 'z')
            a = char(a - 'a' + 'A');
        // The terminating zeros are compared too, so only whole names match: for "-FE3D" against
        // "-FE" the '3' meets the zero and differs. The same test keeps the loop from running past
        // the shorter text.
        if (a != *name)
            return false;
        if (a == 0)
            return true;
    }
}

CSettings& Settings()
{
    return GetSettings();
}

// index counts from the option's first argument. The default suits the options that take one
// number; -PLOAD asks for 1, as its first argument is the file.
int32_t Number(const OptionContext& context, int index = 0)
{
    return ParseOptionNumber(context.args[index]);
}

bool ProcessorHasMmx()
{
    return GetDisplay().GetProcessorInfo().HasMmx();
}

// The only handler that can return nonzero: a refused name ends the walk, and options behind it
// are not applied. The settings are written after both checks have passed, so a refusal leaves the
// stored level as it was.
int32_t OptionLevel(const OptionContext& context)
{
    const char* name = context.args[0];
    char16_t wide[CGameSettings::kNameLength];
    // Only a plain name can become the level: it is looked for below the
    // levels' folder.
    if (!IsPlainFileName(name) || NarrowToWide(name, wide, CGameSettings::kNameLength) != 1) {
        LogMessage("Cmd Line: -LEVEL refused: '%s' is not a plain level name\n", name);
        TellUser("-LEVEL %s: not a plain level name (a name below data/editor/Maps/, without folders)", name);
        return 1;
    }
    Settings().Game.SetLevelName(wide);
    Settings().Game.LevelFromCommandLine = 1;
    return 0;
}

// Sets the same flag as -LEVEL but leaves the stored level name alone.
int32_t OptionQ(const OptionContext&)
{
    Settings().Game.LevelFromCommandLine = 1;
    return 0;
}

int32_t OptionPD(const OptionContext&)
{
    Settings().Game.PetDungeonFromCommandLine = 1;
    return 0;
}

// The separate flag tells a forced device 0 from no choice at all, since the number alone cannot:
// text without digits gives 0 as well.
int32_t OptionDDD(const OptionContext& context)
{
    context.state->ForcedDisplayDeviceSet = 1;
    context.state->ForcedDisplayDevice = Number(context);
    SetForcedDisplayDevice(context.state->ForcedDisplayDevice);
    return 0;
}

int32_t OptionEngine(const OptionContext&)
{
    Settings().Game.EngineFromCommandLine = 1;
    return 0;
}

// On a processor without MMX the option changes nothing, and the walk goes on without a message.
int32_t OptionSoftware(const OptionContext&)
{
    if (ProcessorHasMmx())
        Settings().Video.SoftwareRendering = 1;
    return 0;
}

int32_t OptionChooseCard(const OptionContext&)
{
    CVideoSettings& video = Settings().Video;
    const int32_t device = FindUsable3DDevice();
    // Engine, GUID index and chosen device are set together in both branches so that they agree. A
    // negative device means none was found: the software engine is then stored with index 0.
    if (device >= 0) {
        video.SetEngineId(kEngineDirect3D);
        video.SetGuidIndex(device);
        SetChosenDisplayDevice(device);
    } else {
        video.SetEngineId(kEngineSoftware3DMmx);
        video.SetGuidIndex(0);
        SetChosenDisplayDevice(0);
    }
    return 0;
}

// The recorder's own log line says why an opener failed: the user is told
// it too, as the run goes on without the recording asked for.
void KeepRecorderLine(const char* text, void* user)
{
    // user is the caller's local string. Each line logged replaces the one before, so the last
    // line of the failed open is the one the user is told.
    std::string& line = *static_cast<std::string*>(user);
    line = text;
    // The line's end is cut off because the text is put between brackets in the message.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
}

int32_t OptionPLoad(const OptionContext& context)
{
    PacketRecorder& recorder = GetPacketRecorder();
    // A negative count would run no turn (or never end a frame): it plays
    // back at normal speed instead.
    int32_t turnsPerFrame = Number(context, 1);
    if (turnsPerFrame < 0)
        turnsPerFrame = 0;
    std::string why;
    // The watcher holds the address of the local string, so the previous one must be back in place
    // before this function returns. Putting it back directly after the open also keeps later log
    // lines out of the reason.
    const LogLineWatcherSlot previous = SetThreadLogLineWatcher(&KeepRecorderLine, &why);
    // QuitTurn is passed with the value it has now: "-PQUIT 500 -PLOAD file 0" hands over 500,
    // while in the other order the open is given whatever was stored before.
    const int32_t opened = recorder.OpenForPlayback(context.args[0], turnsPerFrame, recorder.QuitTurn);
    SetThreadLogLineWatcher(previous.watcher, previous.user);
    // A recording that does not open is not fatal: the level flag stays as it was and 0 lets the
    // remaining options be applied.
    if (!opened) {
        TellUser("-PLOAD %s: nothing is played back (%s)", context.args[0], why.c_str());
        return 0;
    }
    // The recording's header has named its level: that level is played
    // unless a later -LEVEL names another.
    Settings().Game.LevelFromCommandLine = 1;
    return 0;
}

// Uses the same exchange of log watchers as OptionPLoad, with the same need to put the old one
// back before the string goes. A failure is told to the user, and start-up goes on.
int32_t OptionPSave(const OptionContext& context)
{
    std::string why;
    const LogLineWatcherSlot previous = SetThreadLogLineWatcher(&KeepRecorderLine, &why);
    const int32_t opened = GetPacketRecorder().OpenForRecording(context.args[0]);
    SetThreadLogLineWatcher(previous.watcher, previous.user);
    if (!opened)
        TellUser("-PSAVE %s: nothing is recorded (%s)", context.args[0], why.c_str());
    return 0;
}

int32_t OptionPQuit(const OptionContext& context)
{
    GetPacketRecorder().QuitTurn = Number(context);
    return 0;
}

// NumberSet keeps the fact that a number was given, as 0 is also a possible value of Number.
int32_t OptionPNumber(const OptionContext& context)
{
    GetPacketRecorder().Number = Number(context);
    GetPacketRecorder().NumberSet = 1;
    return 0;
}

int32_t OptionPNoCamera(const OptionContext&)
{
    GetPacketRecorder().CameraReplay = 0;
    return 0;
}

int32_t OptionPLoadDemoKey(const OptionContext&)
{
    GetPacketRecorder().DemoKey = 1;
    return 0;
}

// -NOSOUND and -SOUND write the same field, so the last of them on the line decides.
int32_t OptionNoSound(const OptionContext& context)
{
    context.state->NoSound = 1;
    return 0;
}

int32_t OptionSound(const OptionContext& context)
{
    context.state->NoSound = 0;
    return 0;
}

int32_t OptionFps(const OptionContext&)
{
    Settings().Game.ShowFrameRate = 1;
    return 0;
}

// Sets a flag of its own instead of clearing ShowFrameRate, so -FPS and -NOFPS given together
// leave both flags set.
int32_t OptionNoFps(const OptionContext&)
{
    Settings().Game.HideFrameRate = 1;
    return 0;
}

// The preset is applied at its place on the line, so a video option meant to override it has to
// come after it.
int32_t OptionSpec(const OptionContext& context)
{
    Settings().Video.ApplyMachineSpecPreset(Number(context));
    return 0;
}

int32_t OptionNoErrors(const OptionContext&)
{
    g_LibraryLogs.errorScreens = 0;
    return 0;
}

int32_t OptionNoMusic(const OptionContext&)
{
    Settings().Sound.SetMusicSwitch(0);
    return 0;
}

int32_t OptionNoSpeech(const OptionContext&)
{
    Settings().Sound.SetSpeechSwitch(0);
    return 0;
}

int32_t OptionNoIntMouse(const OptionContext&)
{
    Settings().Game.UseInputThreadMouse = 0;
    return 0;
}

int32_t Option32BitDisplay(const OptionContext&)
{
    Settings().Video.ScreenDepth = 32;
    return 0;
}

int32_t Option32BitZBuffer(const OptionContext&)
{
    Settings().Video.ZBufferDepth = 32;
    return 0;
}

int32_t Option32BitTextures(const OptionContext&)
{
    Settings().Video.Textures32Bit = 1;
    return 0;
}

// Writes the same three fields as the three single 32-bit options; a change to one of those
// belongs here too.
int32_t Option32BitEverything(const OptionContext&)
{
    CVideoSettings& video = Settings().Video;
    video.ScreenDepth = 32;
    video.ZBufferDepth = 32;
    video.Textures32Bit = 1;
    return 0;
}

int32_t OptionSoftwareFilter(const OptionContext&)
{
    Settings().Video.SoftwareFilter = 1;
    return 0;
}

// The part that -FE and -FE3D share. It overwrites the level name, so an earlier -LEVEL loses its
// name; a later -LEVEL replaces the front end's name while FrontEndChosen stays 1.
void ChooseFrontEndStart(StartupState& state)
{
    CGameSettings& game = Settings().Game;
    game.GameMode = 1;
    game.SetLevelName(kFrontEndLevelName);
    game.LocalPlayerNumber = kFrontEndLocalPlayer;
    state.FrontEndChosen = 1;
}

int32_t OptionFE3D(const OptionContext& context)
{
    CGameSettings& game = Settings().Game;
    game.FrontEndActive = 1;
    game.FrontEnd2DPreferred = 0;
    ChooseFrontEndStart(*context.state);
    return 0;
}

int32_t OptionFE(const OptionContext& context)
{
    CGameSettings& game = Settings().Game;
    game.FrontEndActive = 0;
    game.FrontEnd2D = 1;
    game.FrontEnd2DPreferred = 1;
    ChooseFrontEndStart(*context.state);
    return 0;
}

int32_t OptionNoFileChecksum(const OptionContext&)
{
    Settings().Game.UseProgramFileStamp = 0;
    return 0;
}

int32_t OptionEHeap(const OptionContext& context)
{
    Settings().Game.EngineHeapMegabytes = Number(context);
    return 0;
}

int32_t OptionDisableGamma(const OptionContext&)
{
    Settings().Video.GammaEnabled = 0;
    return 0;
}

int32_t OptionHighResTextures(const OptionContext&)
{
    Settings().Video.SetHighResTextures(1);
    return 0;
}

int32_t OptionLowResTextures(const OptionContext&)
{
    Settings().Video.SetHighResTextures(0);
    return 0;
}

int32_t OptionCheapLighting(const OptionContext&)
{
    Settings().Video.SetCheapLighting(1);
    return 0;
}

int32_t OptionTextureReductionLevel(const OptionContext& context)
{
    Settings().Video.SetTextureReductionLevel(Number(context));
    return 0;
}

int32_t OptionEnableArtPatching(const OptionContext&)
{
    Settings().Game.ArtPatching = 1;
    return 0;
}

int32_t OptionLanguage(const OptionContext& context)
{
    const char* name = context.args[0];
    // The language is a folder below the text folder: a plain name that
    // fits the field, else the stored one stays.
    if (std::strlen(name) >= size_t(CPlayerSettings::kLanguageNameLength) || !IsPlainFileName(name)) {
        LogMessage("Cmd Line: -LANGUAGE refused: not a plain name of at most %d characters\n",
                   CPlayerSettings::kLanguageNameLength - 1);
        return 0;
    }
    Settings().Player.SetLanguageName(name);
    return 0;
}

int32_t OptionCDPath(const OptionContext& context)
{
    const char* path = context.args[0];
    // A path may contain folders, so only its length is tested. sizeof counts the place of the
    // terminating zero, so a path exactly as long as the field is refused and the stored one
    // stays.
    if (std::strlen(path) >= sizeof Settings().Paths.CDPath) {
        LogMessage("Cmd Line: -CDPATH refused: longer than %d characters\n",
                   int(sizeof Settings().Paths.CDPath) - 1);
        return 0;
    }
    Settings().Paths.SetCDPath(path);
    return 0;
}

// Goes through the same setter as -SHADOWS, so it equals "-SHADOWS 0" and the later of the two
// wins.
int32_t OptionNoShadows(const OptionContext&)
{
    Settings().Video.SetShadowLevel(0);
    return 0;
}

int32_t OptionShadows(const OptionContext& context)
{
    Settings().Video.SetShadowLevel(Number(context));
    return 0;
}

int32_t OptionPreloadResources(const OptionContext&)
{
    Settings().Game.PreloadResources = 1;
    return 0;
}

int32_t OptionCheat(const OptionContext&)
{
    Settings().Game.CheatsEnabled = 1;
    return 0;
}

// Clears a switch of the settings object itself. -NOFILECHECKSUM clears a different one,
// UseProgramFileStamp, and neither option touches the other's field.
int32_t OptionNoChecksum(const OptionContext&)
{
    Settings().UseChecksum = 0;
    return 0;
}

int32_t OptionPMesh(const OptionContext& context)
{
    Settings().Video.SetPMeshReductionLevel(Number(context));
    return 0;
}

int32_t OptionLogOos(const OptionContext&)
{
    Settings().Game.LogOutOfSync = 1;
    return 0;
}

// Calls the path settings at once instead of storing a flag, so the folders are mounted during the
// walk, with the paths as they are at that moment.
int32_t OptionEnableFilePatching(const OptionContext&)
{
    Settings().Paths.MountPatchFolders();
    return 0;
}

// Searched from the top. As whole names are compared, "-FE" and "-FE3D" may stand in either order;
// the order of the rows shows only in the indexes of GetOptionName.
const Option kOptions[] = {
    {"-LEVEL", 1, OptionLevel},
    {"-Q", 0, OptionQ},
    {"-PD", 0, OptionPD},
    {"-DDD", 1, OptionDDD},
    {"-ENGINE", 0, OptionEngine},
    {"-SOFTWARE", 0, OptionSoftware},
    {"-CHOOSECARD", 0, OptionChooseCard},
    {"-PLOAD", 2, OptionPLoad},
    {"-PSAVE", 1, OptionPSave},
    {"-PQUIT", 1, OptionPQuit},
    {"-PNUMBER", 1, OptionPNumber},
    {"-PNOCAMERA", 0, OptionPNoCamera},
    {"-PLOADDEMOKEY", 0, OptionPLoadDemoKey},
    {"-NOSOUND", 0, OptionNoSound},
    {"-SOUND", 0, OptionSound},
    {"-FPS", 0, OptionFps},
    {"-NOFPS", 0, OptionNoFps},
    {"-SPEC", 1, OptionSpec},
    {"-NOERRORS", 0, OptionNoErrors},
    {"-NOMUSIC", 0, OptionNoMusic},
    {"-NOSPEECH", 0, OptionNoSpeech},
    {"-NOINTMOUSE", 0, OptionNoIntMouse},
    {"-32BITDISPLAY", 0, Option32BitDisplay},
    {"-32BITZBUFFER", 0, Option32BitZBuffer},
    {"-32BITTEXTURES", 0, Option32BitTextures},
    {"-32BITEVERYTHING", 0, Option32BitEverything},
    {"-SOFTWAREFILTER", 0, OptionSoftwareFilter},
    {"-FE3D", 0, OptionFE3D},
    {"-FE", 0, OptionFE},
    {"-NOFILECHECKSUM", 0, OptionNoFileChecksum},
    {"-EHEAP", 1, OptionEHeap},
    {"-DISABLEGAMMA", 0, OptionDisableGamma},
    {"-HIGHRESTEXTURES", 0, OptionHighResTextures},
    {"-LOWRESTEXTURES", 0, OptionLowResTextures},
    {"-CHEAPLIGHTING", 0, OptionCheapLighting},
    {"-TEXTUREREDUCTIONLEVEL", 1, OptionTextureReductionLevel},
    {"-ENABLEARTPATCHING", 0, OptionEnableArtPatching},
    {"-LANGUAGE", 1, OptionLanguage},
    {"-CDPATH", 1, OptionCDPath},
    {"-NOSHADOWS", 0, OptionNoShadows},
    {"-SHADOWS", 1, OptionShadows},
    {"-PRELOADRESOURCES", 0, OptionPreloadResources},
    {"-CHEAT", 0, OptionCheat},
    {"-NOCHECKSUM", 0, OptionNoChecksum},
    {"-PMESH", 1, OptionPMesh},
    {"-LOGOOS", 0, OptionLogOos},
    {"-ENABLEFILEPATCHING", 0, OptionEnableFilePatching},
};
constexpr int32_t kOptionCount = int32_t(sizeof kOptions / sizeof kOptions[0]);
// Stops the build when a row is added or removed, as a reminder that the header states the number
// too.
static_assert(kOptionCount == 47, "the option table");

} // namespace

int32_t GetOptionCount()
{
    return kOptionCount;
}

// An index outside 0 to 46 gives nullptr. The text returned is a literal of the table, so it stays
// valid for the whole run and must not be freed.
const char* GetOptionName(int32_t index)
{
    return index >= 0 && index < kOptionCount ? kOptions[index].name : nullptr;
}

// Cannot report an error: null, empty text and text without leading digits give 0. Reading stops
// at the first character that is no digit, so " -12x" gives -12 and "0x10" gives 0.
int32_t ParseOptionNumber(const char* text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        ++text;
    }
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text - '0');
        // The cap is one above INT32_MAX because -2147483648 needs that magnitude. Capping after
        // every digit also keeps the next value * 10 + 9 far within 64 bits, however many digits
        // follow.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
        ++text;
    }
    if (negative)
        value = -value;
    // Only the positive side can still be too large: "2147483648" becomes 2147483647, whereas
    // "-2147483648" and everything below it end at -2147483648, which fits.
    if (value > INT32_MAX)
        value = INT32_MAX;
    return int32_t(value);
}

int32_t ApplyCommandLineOptions(int argc, char** argv, StartupState& state)
{
    for (int i = 1; i < argc; ++i) {
        // A null entry ends the walk even before argc is reached, since the comparison below reads
        // the text.
        const char* argument = argv[i];
        if (!argument)
            break;
        const Option* option = nullptr;
        for (const Option& candidate : kOptions) {
            if (SameOptionName(argument, candidate.name)) {
                option = &candidate;
                break;
            }
        }
        if (!option)
            continue;
        // The option's arguments must all be there; else the loop ends.
        if (argc - 1 - i < option->argumentCount)
            break;
        // Reached only with enough words left: with argc 4 and -PLOAD at i = 1, two words follow,
        // and args[0] and args[1] are argv[2] and argv[3].
        const OptionContext context{argv + i + 1, &state};
        const int32_t result = option->handler(context);
        // What earlier options have written stays written; nothing is rolled back.
        if (result != 0)
            return result;
        // Steps over the consumed words so that they are not looked up as options: in "-PSAVE
        // -FPS" the second word is the file's name. For -PLOAD at i = 1 this gives 3, and the loop
        // goes on at 4.
        i += option->argumentCount;
    }
    return 0;
}
