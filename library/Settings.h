#pragma once
// CSettings: the one settings object of the program. It lives for the whole
// run: LoadSettings fills it from the registry early in start-up (before the
// command line, so options override stored values for the run), every
// subsystem reads and changes it, and its destruction at exit writes the
// version numbers back, which is what makes the next run load rather than
// apply defaults.
//
// The stored settings live under the current user's product key, in
// "Configuration" and one key per group, each with its own "Version Number";
// a group whose stored version differs from the program's gets its defaults.
#include <cstdint>
#include <functional>

#include "library/DataPaths.h"
#include "library/GameSettings.h"
#include "library/NetworkSettings.h"
#include "library/PlayerSettings.h"
#include "library/SettingsKeys.h"
#include "library/SoundSettings.h"
#include "library/VideoSettings.h"

class QvRegistryKey;
namespace FileSystem {
class QvFile;
}

inline constexpr const char* kPathsGroupKeyName = "Paths";

// The paths group: its version in the key "Paths", and the data paths with
// the nine file managers of the data areas, which are built when the group
// is constructed (from the program's folder) and never stored. Destroying
// the group is the last step of the settings object's destruction: the
// version is written, then the managers unmount their storages.
class CPathsSettings : public CDataPaths {
public:
    CPathsSettings();
    ~CPathsSettings();   // the settings' DestroyPaths
    CPathsSettings(const CPathsSettings&) = delete;
    CPathsSettings& operator=(const CPathsSettings&) = delete;

    int32_t PathsVersion = 0;
};

class CSettings {
public:
    CSettings();
    ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    // 1 when "Configuration" could be opened into key, else 0.
    int32_t OpenConfigurationKey(QvRegistryKey& key);

    // The paths group.
    int32_t OpenPathsKey(QvRegistryKey& key);
    void LoadPaths();
    void SetPathDefaults();

    // The settings block of a saved game (library/SettingsBlock.h). 1 on
    // success; 0 when a transfer fails or the block is refused, and a
    // refused block changes nothing.
    int32_t WriteSaveBlock(FileSystem::QvFile* file) const;
    int32_t ReadSaveBlock(FileSystem::QvFile* file);

    // Members in the order of construction; destruction runs the other way.
    CPathsSettings Paths;
    CVideoSettings Video;
    CPlayerSettings Player;
    CNetworkSettings Network;
    CSoundSettings Sound;
    CGameSettings Game;

    // The turn-packet recorder belongs to the game loop's layer. It registers
    // here how to close its file; the settings object calls that at exit,
    // before the groups are destroyed.
    std::function<void()> CloseRecorderAtExit;

    // Diagnostic trace switches, 0 at start: the random generator's trace,
    // the world log and the per-turn lines, within the window of game turns
    // TraceFirstTurn to TraceLastTurn (both 0: every turn).
    int32_t TraceRandom = 0;
    int32_t TraceWorldLog = 0;
    int32_t TraceTurns = 0;
    int32_t TraceFirstTurn = 0;
    int32_t TraceLastTurn = 0;
    // 1 at start; -NOCHECKSUM clears it: turn packets then carry no world checksum.
    int32_t UseChecksum = 1;
    // The configuration version read from the registry; 11 once loaded or defaulted.
    int32_t Version = 0;
};

// The program's settings object, built on first use (so its construction
// does not depend on the order in which files' statics are built) and
// destroyed at exit. Install the machine measurement sources before the
// first call.
CSettings& GetSettings();

// Loads the settings object from the registry: every group when the stored
// configuration version is current, else every group's defaults; then makes
// sure the local machine's product key holds the program's version pair.
void LoadSettings();
void LoadSettings(CSettings& settings);
