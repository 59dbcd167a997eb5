#pragma once
// SaveGameList: a packed list of the file names of one disc folder that
// match a pattern, read in one go and kept until freed. The saved-game
// screens of the front end and the in-game load and save pages share one
// object (SharedSaveGameList); the level catalogue reads folders with its own.
//
// The packed form: narrow (Windows-1252) entries, each ending with 0, the
// list ending with the byte 255. In a dated list each entry is the file
// name, the code 2, the date "dd/mm/yyyy", the code 2 and the time
// "hh:mm:ss" (the file's last write, local time), the newest file first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Characters of the shared wide buffers that GetEntryName and GetNameField
// fill, the terminator included: at most 259 characters come out.
inline constexpr size_t kSaveListTextCharacters = 260;
// The code that separates a dated entry's name, date and time.
inline constexpr char kSaveListFieldCode = 2;
// The byte that ends the packed list.
inline constexpr uint8_t kSaveListEnd = 255;

class SaveGameList {
public:
    // Load's answers.
    static constexpr int32_t kNothingRead = 0;
    static constexpr int32_t kRead = 1;
    static constexpr int32_t kListingFailed = 2;

    SaveGameList() = default;
    SaveGameList(const SaveGameList&) = delete;
    SaveGameList& operator=(const SaveGameList&) = delete;

    // Stores the folder (an absolute narrow path ending with a separator),
    // the pattern (such as "*.sav", matched without case) and the dated flag,
    // then reads the list. 1 with the count set when the list was read (an
    // empty folder gives 1 and a count of 0), 2 when the folder cannot be
    // listed, 0 when there is nothing to read (no folder or pattern, or a
    // search path that does not fit a path).
    int32_t Load(const char* folder, const char* pattern, int32_t dated);
    // Frees the packed list: the count becomes 0.
    void FreeData();
    // Reads the stored folder with the stored pattern into the packed list;
    // true when the folder was listed.
    bool ReadFolderList();

    // Entry n converted to wide text in the shared buffer, or null when n is
    // not below the count.
    const char16_t* GetEntryName(int32_t n) const;
    // Copies text up to its first code 2 (a dated entry's name) into the
    // shared buffer; null text gives an empty one.
    static const char16_t* GetNameField(const char16_t* text);
    // The narrow entry n, or null past the count.
    const char* GetEntry(int32_t n) const;

    int32_t GetCount() const { return Count; }
    int32_t Succeeded() const { return Success; }
    const char* GetFolder() const { return Folder.c_str(); }
    int32_t IsDated() const { return Dated; }
    // The packed bytes (empty after FreeData).
    const std::vector<char>& GetPacked() const { return Packed; }
    // Changes at every reading and every free, so that a drawing of the
    // list knows when to draw it again.
    uint32_t GetGeneration() const { return Generation; }

private:
    std::string Folder;
    std::string Pattern;
    int32_t Dated = 0;
    std::vector<char> Packed;       // entries, each ending with 0, then 255
    std::vector<uint32_t> Offsets;  // where each entry starts in Packed
    int32_t Count = 0;
    int32_t Success = 0;
    uint32_t Generation = 0;
};

// The program's one saved-game list.
SaveGameList& SharedSaveGameList();
// The count of the shared list (the load screen's list callback).
int32_t CountSavedGames();

// A file's last-write time as the dated list sorts it: 100-ns ticks since
// 1 January 1601 (UTC) from seconds and nanoseconds since 1970.
uint64_t FileTimeTicks(int64_t seconds, int64_t nanoseconds);
