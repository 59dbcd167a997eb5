#pragma once
// The registry stand-in: keys, typed values and the seven predefined root
// keys, kept in one human-readable text file.
//
// Storage: every root (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and the others)
// lives in the same file, "registry.txt" in the configuration folder:
// $DEEPS_CONFIG_DIR when set, else $XDG_CONFIG_HOME/deeps, else
// ~/.config/deeps. The file is read afresh by every operation, so several
// handles and several processes see each other's changes, and every change is
// written to a temporary file, flushed to the disc and renamed over the old
// file, so a reader never sees a half-written registry; the new file keeps
// the old one's permissions. A missing file, and one that does not start
// with the header line, reads as an empty registry; in a file that does,
// each line that cannot be read (and each value below a key line that
// cannot) is dropped and reported and every other value is kept. Before a
// damaged file is replaced by the first write it is kept under a name no
// earlier copy has ("registry.txt.damaged", then "registry.txt.damaged.1"
// and so on), so no copy of the user's settings is lost.
//
// The registry never writes where the user did not let it: a file whose
// permission bits do not allow writing (even to a process that could
// override them), a folder it cannot write in, and anything at the file's
// path that is not a regular file (a folder, a FIFO, a device, a symbolic
// link) are left untouched; such a path reads as an empty registry when it
// cannot be read, and every change fails with kRegistryWriteFault. Each such
// refusal is reported once a run through the log hook; the settings objects
// keep their values in memory for the run.
//
// File format (one key per section, values below it):
//
//     Deeps Registry 1
//     [HKEY_CURRENT_USER\software\Marlpike Productions Ltd\Umbrex Deeps II Demo]
//     "Language"=dword:00000001          type 4 of exactly 4 bytes
//     "Server Name"="some.host"          type 1 text ending in its one zero
//     "Path"=expand:"C:\\x"              type 2 text ending in its one zero
//     "Key Table"=hex(9):01,02,ff        any other type and size, bytes in hex
//     @="text"                           the key's unnamed default value
//
// Quoted texts escape '"' and '\' with '\' and every byte outside printable
// ASCII as \xHH. Key and value names are matched without regard to ASCII case
// and keep the case they were created with.
//
// Results are the system's error numbers: kRegistryOk (0) for success.
#include <cstdint>
#include <string>

namespace platform {

// An open key: a predefined root or a handle from RegistryOpen/RegistryCreate.
// 0 is no key.
using RegistryHandle = uint32_t;

// The predefined root keys, in the order of their names' table.
constexpr RegistryHandle kRegistryClassesRoot = 0x80000000u;
constexpr RegistryHandle kRegistryCurrentUser = 0x80000001u;
constexpr RegistryHandle kRegistryLocalMachine = 0x80000002u;
constexpr RegistryHandle kRegistryUsers = 0x80000003u;
constexpr RegistryHandle kRegistryPerformanceData = 0x80000004u;
constexpr RegistryHandle kRegistryCurrentConfig = 0x80000005u;
constexpr RegistryHandle kRegistryDynData = 0x80000006u;
constexpr int kRegistryRootCount = 7;

// The root names as they appear in full key paths and in the file, in the
// order of the handles above.
const char* RegistryRootName(int index);

// Value types.
constexpr uint32_t kRegistryTypeText = 1;          // REG_SZ
constexpr uint32_t kRegistryTypeExpandText = 2;    // REG_EXPAND_SZ
constexpr uint32_t kRegistryTypeBinary = 3;        // REG_BINARY
constexpr uint32_t kRegistryTypeDword = 4;         // little-endian 32-bit number
constexpr uint32_t kRegistryTypeDwordBigEndian = 5;

// Result numbers.
constexpr int32_t kRegistryOk = 0;
constexpr int32_t kRegistryNotFound = 2;
constexpr int32_t kRegistryInvalidHandle = 6;
constexpr int32_t kRegistryWriteFault = 29;
constexpr int32_t kRegistryNotSupported = 50;
constexpr int32_t kRegistryInvalidParameter = 87;
constexpr int32_t kRegistryMoreData = 234;
constexpr int32_t kRegistryKeyDeleted = 1018;

// Limits of what the registry stores and of what a read of the file accepts.
constexpr size_t kRegistryMaxKeyNameLength = 255;     // bytes per key name
constexpr size_t kRegistryMaxValueNameLength = 16383; // bytes
constexpr size_t kRegistryMaxValueSize = 1u << 20;    // bytes of one value
constexpr size_t kRegistryMaxFileSize = 16u << 20;    // bytes of the file

// Opens the existing key subKey (a path of names joined by '\'; empty or
// null: the parent itself) below parent into *result.
int32_t RegistryOpen(RegistryHandle parent, const char* subKey, RegistryHandle* result);

// Opens subKey below parent into *result, creating it and every missing key
// on its path first. Volatile keys (kept only until the program ends) are
// not supported: that request fails with kRegistryNotSupported.
int32_t RegistryCreate(RegistryHandle parent, const char* subKey, bool isVolatile,
    RegistryHandle* result);

// Closes a handle from RegistryOpen/RegistryCreate; closing a root is a no-op.
// An unknown handle gives kRegistryInvalidHandle.
int32_t RegistryClose(RegistryHandle key);

// Reads the value name (null or empty: the default value). On entry *size is
// the room in data; on return it is the stored size. With data null only the
// type and size are returned. When the room is too small nothing is copied
// and the result is kRegistryMoreData. type may be null.
int32_t RegistryQueryValue(RegistryHandle key, const char* name, uint32_t* type, void* data,
    uint32_t* size);

// Stores the value name (null or empty: the default value) with its type
// and exactly size bytes, replacing a stored one.
int32_t RegistrySetValue(RegistryHandle key, const char* name, uint32_t type, const void* data,
    uint32_t size);

// Removes one value of key.
int32_t RegistryDeleteValue(RegistryHandle key, const char* name);

// Removes subKey of parent with every key and value beneath it.
int32_t RegistryDeleteKey(RegistryHandle parent, const char* subKey);

// The registry file's folder (with a trailing '/') and its full path, as the
// next operation will use them.
std::string RegistryFolder();
std::string RegistryFilePath();

// Test hook: a folder to use in place of the environment's choice; an empty
// text restores the environment's choice.
void SetRegistryFolderOverride(const std::string& folder);

// Test hook: while set, every change (a new key, a value set or deleted, a
// key deleted) fails with kRegistryWriteFault and the file stays as it is,
// as on a disc that cannot be written; reading goes on.
void SetRegistryWritesFail(bool fail);

// Removes the temporary files ("registry.txt.tmp<pid>.<n>") that writes of
// processes no longer running left in the registry's folder when they were
// killed between creating and renaming them; a file of a running process
// (a write in progress) stays. Each removal is reported. The program calls
// it once at start-up, holding its single-instance lock. Answers how many
// were removed.
int RegistryRemoveStaleTemporaryFiles();

// Where the registry reports a damaged file (one line, no line end). The
// library installs its message log here; without a hook the line goes to
// standard error.
void SetRegistryLogHook(void (*hook)(const char* line));

} // namespace platform
