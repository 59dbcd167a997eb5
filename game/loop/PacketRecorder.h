#pragma once
// PacketRecorder: writes every turn packet of a game, with the view
// position at that turn, to a recording file, and plays such a file back by
// replacing each turn's packet with the recorded one. The world changes only
// through turn packets and its one seeded random generator, so a recording
// replays the game exactly; the recorded seeds (and checksums, while the
// sync check is on) let the turn loop report where a replay departs.
//
// Recording file, in the folder "PacketRecord", name ending ".sav":
//   0   64  level name, narrow text ended by a zero byte
//   64   4  program-file stamp when the game settings' UseProgramFileStamp
//           is set, else 0
//   68 ...  per game turn, in turn order, to the end of the file: the
//           packet's stored form (17 + 18 x CommandCount bytes, see
//           TurnPacket.h), then the view position (three signed 32-bit
//           world coordinates)
// There is no turn count and no end marker.
//
// Recording names come from the command line and the console: a plain file
// name, with or without the "PacketRecord\" prefix; anything that could
// leave the folder is refused. The level name in a recording's header is
// outside input too and must be a plain name.
#include <cstdint>

#include "game/loop/TurnPacket.h"
#include "library/DiscFile.h"

class CGameSettings;

class PacketRecorder {
public:
    // A view position in world units (4096 a tile).
    struct ViewPosition {
        int32_t X = 0;
        int32_t Y = 0;
        int32_t Z = 0;
    };

    enum : int32_t { kIdle = 0, kRecording = 1, kPlayingBack = 2 };
    static constexpr int32_t kHeaderBytes = 68;
    static constexpr int32_t kLevelNameBytes = 64;
    static constexpr int32_t kViewBytes = 12;

    // The recorder reads and writes the level name and the program-file
    // stamp switch of these game settings.
    explicit PacketRecorder(CGameSettings& game);
    // Closes a file that is still open.
    ~PacketRecorder();
    PacketRecorder(const PacketRecorder&) = delete;
    PacketRecorder& operator=(const PacketRecorder&) = delete;

    // Closes any current recording or playback, creates the folder when it
    // is missing and creates the file (replacing one of that name). 1, or 0
    // with a log line when the name is refused or the folder or file cannot
    // be created. The header is written with the first turn.
    int32_t OpenForRecording(const char* name);
    // Closes any current recording or playback, keeps the turns per frame
    // and the quit turn, opens the file and reads its header: the level
    // name becomes the game settings' level name (LoadSavedGame cleared), the
    // header's value the program-file stamp, and UseProgramFileStamp is set.
    // 1; 0 with a log line, and nothing left open, when the name is refused,
    // the file does not open or the header is short or names no plain level.
    int32_t OpenForPlayback(const char* name, int32_t turnsPerFrame, int32_t quitTurn);
    // Ends recording or playback and closes the file.
    void Close();

    // Once per game turn, after the turn source has built the packet and
    // before the synchronisation check. Recording: the header (first turn
    // only), then the packet and the view position are written and flushed;
    // a failed write stops the recording with a log line. Playback: the
    // packet is replaced by the recorded one (ReadTurn).
    void ProcessTurn(TurnPacket& packet, const ViewPosition& view);
    // Reads the next turn over the packet and its view position into
    // PlaybackView; 1 when it did. Whole records only: at the end of the
    // file, or at a short record or a command count above 16, reading ends
    // for this playback and the live packets are used from then on, which
    // a log line and a line on standard error tell (the game goes on
    // live); 0 and the packet unchanged.
    int32_t ReadTurn(TurnPacket& packet);

    // The open path's part after its last backslash ("" when none is open).
    const char* GetFileName() const;
    static const char* GetFolderName() { return "PacketRecord"; }
    const char* GetPath() const { return m_path; }

    int32_t GetMode() const { return m_mode; }
    bool IsRecording() const { return m_mode == kRecording; }
    bool IsPlayingBack() const { return m_mode == kPlayingBack; }
    // Playback has read its last whole record (the game goes on live).
    bool HasPlaybackEnded() const { return m_playbackEnded; }

    // Set by the openers, options and console commands:
    int32_t TurnsPerFrame = 0;  // playback: 0 normal speed, N exactly N turns a frame ("render frequency")
    int32_t QuitTurn = 0;       // every game but the front end's level ends at this game turn; 0 never matches
    int32_t CameraReplay = 1;   // 0: recorded view positions are not applied in playback
    int32_t Number = 0;         // set with NumberSet by an option; nothing reads them
    int32_t NumberSet = 0;
    int32_t DemoKey = 0;        // set by an option; nothing reads it
    // The program file's stamp (sum of the halves of its last-write time),
    // written into recording headers; a played-back header replaces it.
    uint32_t ProgramFileStamp = 0;
    // The view position read with the latest played-back turn.
    ViewPosition PlaybackView;

private:
    void StopRecording(const char* why);
    bool WriteHeader();

    CGameSettings* m_game;
    int32_t m_mode = kIdle;
    char m_path[kMaxPath] = "";
    int32_t m_fileOpen = 0;
    QvDiscFile m_file;
    int32_t m_headerWritten = 0;
    bool m_playbackEnded = false;
    // Whole records played back since the file was opened.
    int32_t m_turnsRead = 0;
};

// Builds the path of a recording from its name: a plain name, or one
// prefixed "PacketRecord\" (any case; "/" also separates), goes in the
// folder, ".sav" appended unless the name ends so (any case). False, with
// out empty, for a name that is not plain after the prefix or a path of 260
// characters or more.
bool BuildRecordingPath(const char* name, char (&out)[kMaxPath]);

// The program's recorder, over the program's game settings. Built on first
// use; the settings object closes its file at exit.
PacketRecorder& GetPacketRecorder();
