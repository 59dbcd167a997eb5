/*
 * Turns a recording name into a path inside the recordings folder, then either appends each turn's
 * packet and view position to that file or puts the recorded ones in place of the live ones. An
 * opener first closes whatever was open and sets the mode, and ProcessTurn acts by that mode once
 * a turn. Writing leaves the header until the first turn, while playback reads it at opening,
 * since it supplies the level name and stamp. A failed write closes the recording; a missing or
 * broken record only ends the reading, and the mode stays at playback until Close.
 */
#include "game/loop/PacketRecorder.h"

#include "library/ByteStream.h"
#include "library/GameSettings.h"
#include "library/FilePath.h"
#include "library/Log.h"
#include "library/Settings.h"
#include "library/TextConvert.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Folds only A to Z, so the result does not depend on the locale and other bytes pass through
// unchanged.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    // The test for a zero byte in text ends the walk when text is the shorter one; an empty prefix
    // matches.
    for (; *prefix; ++text, ++prefix)
        if (*text == 0 || AsciiLower(*text) != AsciiLower(*prefix))
            return false;
    return true;
}

bool EndsWithNoCase(const char* text, const char* suffix)
{
    const size_t length = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    // The lengths are compared first so that the start of the comparison cannot fall before text:
    // "a.sav" against ".sav" starts at 5 - 4 = 1.
    return length >= suffixLength && StartsWithNoCase(text + length - suffixLength, suffix);
}

// The level name field of a header: the text before its zero byte, which
// must lie inside the field, and a plain name (the game builds level file
// paths from it).
bool ReadLevelName(ByteReader& in, char (&name)[PacketRecorder::kLevelNameBytes])
{
    if (!in.Bytes(name, sizeof name))
        return false;
    // The zero byte is looked for first because IsPlainFileName gets a bare pointer and cannot
    // know that the field ends after 64 bytes.
    return std::memchr(name, 0, sizeof name) != nullptr && IsPlainFileName(name);
}

} // namespace

bool BuildRecordingPath(const char* name, char (&out)[kMaxPath])
{
    out[0] = 0;
    if (!name)
        return false;
    const char* folder = PacketRecorder::GetFolderName();
    const size_t folderLength = std::strlen(folder);
    const char* plain = name;
    // The separator is read only once the prefix has matched, so at worst it is the terminating
    // zero. "packetrecord/foo" leaves "foo" and gives "PacketRecord\foo.sav".
    if (StartsWithNoCase(name, folder) && (name[folderLength] == '\\' || name[folderLength] == '/'))
        plain = name + folderLength + 1;
    if (!IsPlainFileName(plain))
        return false;
    const char* extension = EndsWithNoCase(plain, ".sav") ? "" : ".sav";
    const int written = std::snprintf(out, sizeof out, "%s\\%s%s", folder, plain, extension);
    // snprintf returns the length it needed, so a result equal to the buffer size already means a
    // lost character. out is emptied so that no cut path is left in it.
    if (written < 0 || static_cast<size_t>(written) >= sizeof out) {
        out[0] = 0;
        return false;
    }
    return true;
}

PacketRecorder::PacketRecorder(CGameSettings& game) : m_game(&game) {}

PacketRecorder::~PacketRecorder()
{
    Close();
}

void PacketRecorder::Close()
{
    // A second call finds kIdle and returns, so the openers, the failure paths and the destructor
    // need no check of their own.
    if (m_mode == kIdle)
        return;
    if (m_fileOpen)
        m_file.Close();
    m_fileOpen = 0;
    m_path[0] = 0;
    m_headerWritten = 0;
    m_playbackEnded = false;
    m_mode = kIdle;
}

namespace {

// A recording's path as the user finds it on disc: below the program's
// folder, with one kind of separator.
std::string AbsoluteForLog(const char* path)
{
    char absolute[kMaxPath];
    int32_t made = 0;
    // A path that cannot be made absolute is still reported, in the form it was given.
    if (MakeAbsolutePath(&made, absolute, sizeof absolute, path) != 0)
        return PathForDisplay(path);
    return PathForDisplay(absolute);
}

} // namespace

int32_t PacketRecorder::OpenForRecording(const char* name)
{
    // This comes before the name is checked, so even a refused name ends the current recording or
    // playback. Every failure below then leaves the mode at kIdle.
    Close();
    char path[kMaxPath];
    if (!BuildRecordingPath(name, path)) {
        LogMessage("PacketRecord: recording name \"%s\" refused\n", name ? name : "");
        return 0;
    }
    int32_t result;
    if (DiscEnsureDirectory(&result, GetFolderName()) != 0) {
        LogMessage("PacketRecord: cannot create the folder %s\n", AbsoluteForLog(GetFolderName()).c_str());
        return 0;
    }
    if (m_file.Open(&result, path, kModeWriteNew) != 0) {
        LogMessage("PacketRecord: cannot create %s\n", AbsoluteForLog(path).c_str());
        return 0;
    }
    m_fileOpen = 1;
    std::snprintf(m_path, sizeof m_path, "%s", path);
    // The header takes the level name and stamp as they stand at the first ProcessTurn, not as
    // they are now.
    m_headerWritten = 0;
    m_mode = kRecording;
    return 1;
}

int32_t PacketRecorder::OpenForPlayback(const char* name, int32_t turnsPerFrame, int32_t quitTurn)
{
    Close();
    QuitTurn = quitTurn;
    TurnsPerFrame = turnsPerFrame;
    char path[kMaxPath];
    if (!BuildRecordingPath(name, path)) {
        LogMessage("PacketRecord: recording name \"%s\" refused\n", name ? name : "");
        return 0;
    }
    int32_t result;
    if (m_file.Open(&result, path, kModeRead) != 0) {
        LogMessage("PacketRecord: cannot open %s\n", AbsoluteForLog(path).c_str());
        return 0;
    }
    m_fileOpen = 1;
    std::snprintf(m_path, sizeof m_path, "%s", path);
    // The mode must be set before the header is checked: Close returns at once in kIdle, and the
    // failure path below relies on it to close the file.
    m_mode = kPlayingBack;
    m_playbackEnded = false;
    m_turnsRead = 0;

    uint8_t header[kHeaderBytes];
    char levelName[kLevelNameBytes];
    char16_t wideName[CGameSettings::kNameLength];
    // The steps follow the file's layout: ReadLevelName consumes bytes 0 to 63, so the U32 after
    // it reads the stamp at 64.
    bool ok = FileReadExact(&result, &m_file, header, kHeaderBytes) == 1;
    ByteReader in(header, sizeof header);
    ok = ok && ReadLevelName(in, levelName);
    const uint32_t stamp = in.U32();
    ok = ok && NarrowToWide(levelName, wideName, CGameSettings::kNameLength) == 1;
    if (!ok) {
        // A playback that cannot set up its game must not stay open: the
        // next game would replay whatever follows.
        LogMessage("PacketRecord: %s has no valid header, not played\n", path);
        Close();
        return 0;
    }
    // The game settings are touched only after the whole header has been accepted, so a rejected
    // file leaves them as they were.
    m_game->SetLevelName(wideName);
    m_game->LoadSavedGame = 0;
    ProgramFileStamp = stamp;
    m_game->UseProgramFileStamp = 1;
    return 1;
}

const char* PacketRecorder::GetFileName() const
{
    const char* slash = std::strrchr(m_path, '\\');
    return slash ? slash + 1 : m_path;
}

void PacketRecorder::StopRecording(const char* why)
{
    // The line is logged before Close, which empties m_path.
    LogMessage("PacketRecord: %s, recording to %s stopped\n", why, m_path);
    Close();
}

// On false the recording has already been stopped and the mode is kIdle, so the caller only has to
// return.
bool PacketRecorder::WriteHeader()
{
    char levelName[kLevelNameBytes];
    // ReadLevelName applies the same plain-name rule when the file is played back.
    if (WideToNarrow(m_game->LevelName, levelName, kLevelNameBytes) != 1 || !IsPlainFileName(levelName)) {
        StopRecording("the level name is not a plain name");
        return false;
    }
    ByteWriter out;
    out.FixedString(levelName, kLevelNameBytes);
    out.U32(m_game->UseProgramFileStamp ? ProgramFileStamp : 0u);
    int32_t result;
    if (FileWriteExact(&result, &m_file, out.Data().data(), static_cast<int32_t>(out.Size())) != 1) {
        StopRecording("the header could not be written");
        return false;
    }
    m_headerWritten = 1;
    return true;
}

void PacketRecorder::ProcessTurn(TurnPacket& packet, const ViewPosition& view)
{
    if (m_mode == kPlayingBack) {
        // The result can be ignored: on 0 the packet is untouched and the live one stands. The
        // view argument serves recording only; a recorded position goes to PlaybackView.
        ReadTurn(packet);
        return;
    }
    if (m_mode != kRecording)
        return;
    // No turn is written before the header, so records always start at 68.
    if (!m_headerWritten && !WriteHeader())
        return;
    // The record is assembled in memory first, so a packet that WriteStored refuses leaves no part
    // of itself in the file.
    ByteWriter out;
    if (!packet.WriteStored(out)) {
        StopRecording("a packet holds more than 16 commands");
        return;
    }
    out.I32(view.X);
    out.I32(view.Y);
    out.I32(view.Z);
    int32_t result;
    if (FileWriteExact(&result, &m_file, out.Data().data(), static_cast<int32_t>(out.Size())) != 1 ||
        m_file.Flush(&result) != 0) {
        // A record cut short would shift every later one: stop here.
        StopRecording("a turn could not be written");
    }
}

// Reads in two steps, because the length of a record is known only from the command count in its
// first byte.
int32_t PacketRecorder::ReadTurn(TurnPacket& packet)
{
    // Once playback has ended, later calls stop here, so the user is told once and no read starts
    // in the middle of a broken record.
    if (m_mode != kPlayingBack || !m_fileOpen || m_playbackEnded)
        return 0;
    uint8_t record[kTurnPacketBytes + kViewBytes];
    const int32_t headerRead = m_file.Read(record, kTurnPacketHeaderBytes);
    if (headerRead <= 0) {
        // The end of the recording: from this turn on the game is played
        // live, which the user is told, as the view no longer follows the
        // recording.
        m_playbackEnded = true;
        LogMessage("PacketRecord: the recording %s ends after its %d turns; the game goes on live\n",
                   AbsoluteForLog(m_path).c_str(), m_turnsRead);
        TellUser("the recording %s ends after its %d turns; the game goes on live", AbsoluteForLog(m_path).c_str(),
                 m_turnsRead);
        return 0;
    }
    const char* fault = nullptr;
    int32_t size = 0;
    if (headerRead < kTurnPacketHeaderBytes) {
        fault = "a turn record is cut short";
    } else if (record[0] > kTurnPacketMaxCommands) {
        fault = "a turn record holds more than 16 commands";
    } else {
        // The count has passed the limit above before it sizes the second read into the fixed
        // buffer. With three commands the size is 17 + 54 + 12 = 83 bytes, of which 66 are still
        // to be read.
        size = kTurnPacketHeaderBytes + kPlayerCommandBytes * record[0] + kViewBytes;
        const int32_t rest = size - kTurnPacketHeaderBytes;
        if (m_file.Read(record + kTurnPacketHeaderBytes, rest) != rest)
            fault = "a turn record is cut short";
    }
    if (fault) {
        LogMessage("PacketRecord: %s at GT %u of %s; the game goes on live\n", fault, packet.GameTurn,
                   AbsoluteForLog(m_path).c_str());
        TellUser("the recording %s: %s after its %d turns; the game goes on live", AbsoluteForLog(m_path).c_str(),
                 fault, m_turnsRead);
        m_playbackEnded = true;
        return 0;
    }
    ByteReader in(record, static_cast<size_t>(size));
    TurnPacket read;
    read.ReadStored(in);
    ViewPosition position;
    position.X = in.I32();
    position.Y = in.I32();
    position.Z = in.I32();
    // The packet and PlaybackView are assigned only here, once the whole record is in, so an
    // earlier return changes neither.
    packet = read;
    PlaybackView = position;
    ++m_turnsRead;
    return 1;
}

namespace {

// Does not own the recorder; null before it is built and again after it is destroyed.
PacketRecorder* g_programRecorder = nullptr;

void CloseProgramRecorder()
{
    if (g_programRecorder)
        g_programRecorder->Close();
}

// The program's recorder belongs with the settings: it is built after them
// (so destroyed before them), and the settings close its file at exit while
// it lives.
struct ProgramRecorder {
    PacketRecorder recorder;
    explicit ProgramRecorder(CSettings& settings) : recorder(settings.Game)
    {
        g_programRecorder = &recorder;
        settings.CloseRecorderAtExit = &CloseProgramRecorder;
    }
    ~ProgramRecorder() { g_programRecorder = nullptr; }
};

} // namespace

PacketRecorder& GetPacketRecorder()
{
    static ProgramRecorder* const built = [] {
        // Statics are destroyed in reverse order of construction, so the settings must be obtained
        // before the recorder static is reached.
        CSettings& settings = GetSettings();
        static ProgramRecorder recorder(settings);
        return &recorder;
    }();
    return built->recorder;
}
