/*
 * Gives the program one kind of file object and a set of path-based disc helpers over POSIX calls.
 * A QvDiscFile holds only a pointer to the top of a stream chain. Opening by name goes through a
 * temporary QvDiscFileStorage, which attaches the stream, and transfers are then passed on to it.
 * The path helpers make a path absolute and match its case before they touch the disc. Searches
 * read a whole folder into the caller's QvDiscSearch first and then step through that list, so
 * DiscFindFirst has to come before DiscFindNext. Loading and saving whole files are built from
 * these same pieces.
 */
#include "library/DiscFile.h"

#include "library/DiscFileStorage.h"
#include "library/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lets a function set its out parameter and return the same value in one statement; a null result
// is allowed.
int32_t Answer(int32_t* result, int32_t value)
{
    if (result)
        *result = value;
    return value;
}

// The absolute, case-resolved system path; false when it does not fit.
bool SystemPath(const char* path, std::string& out)
{
    char absolute[kMaxPath];
    int32_t made;
    if (MakeAbsolutePath(&made, absolute, sizeof absolute, path) != 0)
        return false;
    out = ResolveDiscPath(absolute);
    return true;
}

// stat follows symbolic links, so a link whose target is gone counts as absent.
bool StatPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

// A folder reports the directory bit alone, even when it is write-protected. A file is normal
// (0x80), and 0x81 when its owner may not write; the group and other write bits are not looked at.
uint32_t AttributesOf(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return kAttributeDirectory;
    uint32_t attributes = kAttributeNormal;
    if (!(st.st_mode & S_IWUSR))
        attributes |= kAttributeReadOnly;
    return attributes;
}

} // namespace

// ---- QvDiscFile ----------------------------------------------------------

QvDiscFile::~QvDiscFile() { Close(); }

// The pointer is cleared before the release, so a second Close, or the destructor after an
// explicit Close, finds no stream and answers 0.
int32_t QvDiscFile::Close()
{
    if (!m_stream)
        return 0;
    QvStream* stream = m_stream;
    m_stream = nullptr;
    return stream->Release();
}

int32_t QvDiscFile::Read(void* buffer, int32_t count) { return m_stream ? m_stream->Read(buffer, count) : -1; }
int32_t QvDiscFile::Write(const void* buffer, int32_t count) { return m_stream ? m_stream->Write(buffer, count) : -1; }
int32_t QvDiscFile::Seek(int32_t offset, int32_t origin) { return m_stream ? m_stream->Seek(offset, origin) : -1; }
int32_t QvDiscFile::GetSize() { return m_stream ? m_stream->GetSize() : -1; }
int32_t QvDiscFile::Tell() { return m_stream ? m_stream->Tell() : -1; }
const void* QvDiscFile::Map() { return m_stream ? m_stream->Map(0, 0) : nullptr; }

int32_t QvDiscFile::Flush(int32_t* result)
{
    if (!m_stream)
        return Answer(result, -1);
    return m_stream->Flush(result);
}

// The old top becomes the inner stream of the new one. That link must be made before m_stream is
// overwritten, because m_stream is the only place where the file remembers the old chain. A null
// stream changes nothing.
void QvDiscFile::SetStream(QvStream* stream)
{
    if (!stream)
        return;
    stream->AddRef();
    if (m_stream)
        stream->SetInner(m_stream);
    m_stream = stream;
}

// An object that already has a stream is refused, so a file must be closed before it is opened
// again. The name is cut in two: "data\Save\a.sav" splits at 10 into the folder "data\Save\" and
// the file "a.sav".
int32_t QvDiscFile::Open(int32_t* result, const char* name, uint32_t mode)
{
    if (!name || m_stream)
        return Answer(result, -1);
    // Split at the last separator. The ANSI code page is Windows-1252, which
    // has no double-byte characters, so every '\' and '/' is a separator.
    size_t split = 0;
    for (size_t i = std::strlen(name); i > 0; --i) {
        if (name[i - 1] == '\\' || name[i - 1] == '/') {
            split = (i - 1 == 0) ? 0 : i;
            break;
        }
    }
    std::string folder(name, split);
    // The storage lives only for this call. The file stays usable afterwards because SetStream has
    // taken its own reference to the stream.
    QvDiscFileStorage storage;
    int32_t opened;
    storage.Open(&opened, folder.c_str());
    if (opened != 0)
        return Answer(result, -1);
    storage.OpenFile(&opened, this, name + split, mode, 0);
    return Answer(result, opened == 0 ? 0 : -1);
}

// ---- free functions ------------------------------------------------------

int32_t DiscOpenFile(int32_t* result, QvDiscFile** file, const char* name, uint32_t mode)
{
    // Cleared first, so a caller never sees an old pointer after a failure. On success the caller
    // owns the object and gives it back through DiscCloseFile.
    if (file)
        *file = nullptr;
    auto* opened = new QvDiscFile;
    int32_t answer;
    opened->Open(&answer, name, mode);
    if (answer != 0 || !file) {
        delete opened;
        return Answer(result, answer != 0 ? answer : -1);
    }
    *file = opened;
    return Answer(result, 0);
}

// The answer is 0 whatever Close returned. A writer that must know whether its data went out has
// to flush before this call, as SaveWholeFile does.
int32_t DiscCloseFile(int32_t* result, QvDiscFile* file)
{
    if (file) {
        file->Close();
        delete file;
    }
    return Answer(result, 0);
}

// A negative count never reaches the file; n becomes -1 and done receives 0. The second test of
// count in the answer is needed because a count of -1 would otherwise equal n and pass as a
// complete transfer.
int32_t FileReadExact(int32_t* result, FileSystem::QvFile* file, void* buffer, int32_t count, int32_t* done)
{
    int32_t n = (file && count >= 0) ? file->Read(buffer, count) : -1;
    if (done)
        *done = n < 0 ? 0 : n;
    return Answer(result, (n == count && count >= 0) ? 1 : 0);
}

// Follows the same rules as FileReadExact: a short write answers 0, while done still tells how
// many bytes went out.
int32_t FileWriteExact(int32_t* result, FileSystem::QvFile* file, const void* buffer, int32_t count, int32_t* done)
{
    int32_t n = (file && count >= 0) ? file->Write(buffer, count) : -1;
    if (done)
        *done = n < 0 ? 0 : n;
    return Answer(result, (n == count && count >= 0) ? 1 : 0);
}

int32_t FileSeek(FileSystem::QvFile* file, int32_t offset, int32_t origin) { return file ? file->Seek(offset, origin) : -1; }
int32_t FileTell(FileSystem::QvFile* file) { return file ? file->Tell() : -1; }
int32_t FileGetSize(FileSystem::QvFile* file) { return file ? file->GetSize() : -1; }
int32_t FileFlush(int32_t* result, FileSystem::QvFile* file)
{
    return file ? file->Flush(result) : Answer(result, -1);
}

// ---- file-system helpers -------------------------------------------------

int32_t DiscCreateDirectory(int32_t* result, const char* path)
{
    // mkdir makes one level only, so the parent must exist. Unlike DiscEnsureDirectory, a folder
    // that is already there is a failure.
    std::string p;
    if (!SystemPath(path, p))
        return Answer(result, -1);
    return Answer(result, ::mkdir(p.c_str(), 0755) == 0 ? 0 : -1);
}

int32_t DiscEnsureDirectory(int32_t* result, const char* path)
{
    std::string p;
    if (!SystemPath(path, p))
        return Answer(result, -1);
    struct stat st;
    // mkdir is tried before looking, which leaves no gap for another process. EEXIST is also
    // reported when a plain file has the name, hence the S_ISDIR test. errno is read before
    // StatPath runs, since stat may change it.
    if (::mkdir(p.c_str(), 0755) == 0 || (errno == EEXIST && StatPath(p, st) && S_ISDIR(st.st_mode)))
        return Answer(result, 0);
    return Answer(result, -1);
}

// rmdir removes only an empty folder, so one with contents answers -1 and is left alone.
int32_t DiscRemoveDirectory(int32_t* result, const char* path)
{
    std::string p;
    if (!SystemPath(path, p))
        return Answer(result, -1);
    return Answer(result, ::rmdir(p.c_str()) == 0 ? 0 : -1);
}

// Attributes may be null when only existence matters; on failure it is not written.
int32_t DiscGetAttributes(int32_t* result, const char* path, uint32_t* attributes)
{
    std::string p;
    struct stat st;
    if (!SystemPath(path, p) || !StatPath(p, st))
        return Answer(result, -1);
    if (attributes)
        *attributes = AttributesOf(st);
    return Answer(result, 0);
}

int32_t DiscSetAttributes(int32_t* result, const char* path, uint32_t attributes)
{
    std::string p;
    struct stat st;
    if (!SystemPath(path, p) || !StatPath(p, st))
        return Answer(result, -1);
    // Only the read-only bit has a meaning on this system.
    mode_t mode = st.st_mode & 07777;
    // Read-only removes the write bit of owner, group and others, but lifting it restores only the
    // owner's. A file with mode 0666 becomes 0444 and then 0644.
    mode = (attributes & kAttributeReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    return Answer(result, ::chmod(p.c_str(), mode) == 0 ? 0 : -1);
}

// The size comes from a search with the path as its pattern, so '*' and '?' act as wildcards and
// the first match by name is measured. A folder answers 0, because ListDiscFolder zeroes its size.
int32_t DiscGetFileSize(const char* path)
{
    QvDiscSearch search;
    int32_t found;
    DiscFindFirst(&found, path, &search, 0xFFFFFFFFu);
    // Taken before the search is closed, because DiscFindClose writes its own result into found.
    int32_t size = found == 0 ? int32_t(search.size) : -1;
    DiscFindClose(&found, &search);
    return size;
}

// Folders count as existing too; QvDiscFolder::Open relies on that for its base path.
int32_t DiscFileExists(const char* path)
{
    int32_t result;
    uint32_t attributes;
    return DiscGetAttributes(&result, path, &attributes) == 0 ? 1 : 0;
}

// The answer for a folder is the attribute bit itself, 16, not 1; test it against zero.
uint32_t DiscIsDirectory(const char* path)
{
    int32_t result;
    uint32_t attributes = 0;
    if (DiscGetAttributes(&result, path, &attributes) != 0)
        return 0;
    return attributes & kAttributeDirectory;
}

int32_t DiscDeleteFile(int32_t* result, const char* path)
{
    std::string p;
    struct stat st;
    if (!SystemPath(path, p) || !StatPath(p, st) || S_ISDIR(st.st_mode))
        return Answer(result, -1);
    return Answer(result, ::unlink(p.c_str()) == 0 ? 0 : -1);
}

int32_t DiscMoveFile(int32_t* result, const char* from, const char* to)
{
    std::string a, b;
    struct stat st;
    if (!SystemPath(from, a) || !SystemPath(to, b) || !StatPath(a, st))
        return Answer(result, -1);
    // The system's move fails when the target exists.
    if (StatPath(b, st))
        return Answer(result, -1);
    return Answer(result, ::rename(a.c_str(), b.c_str()) == 0 ? 0 : -1);
}

// The list is emptied before the folder is opened, so a failure leaves nothing from an earlier
// search in it. An empty folder name means the root.
bool ListDiscFolder(const std::string& absoluteFolder, const char* pattern, std::vector<QvDiscSearch::Entry>& out)
{
    out.clear();
    std::string folder = ResolveDiscPath(absoluteFolder.empty() ? "/" : absoluteFolder);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    if (folder.back() != '/')
        folder.push_back('/');
    while (dirent* entry = ::readdir(dir)) {
        if (!MatchDiscPattern(pattern, entry->d_name))
            continue;
        // An entry that cannot be examined, such as a link without a target or a file deleted
        // meanwhile, is left out and does not end the listing.
        struct stat st;
        if (!StatPath(folder + entry->d_name, st))
            continue;
        out.push_back({entry->d_name, AttributesOf(st), uint32_t(uint64_t(st.st_size)),
                       uint64_t(st.st_mtime)});
        if (S_ISDIR(st.st_mode))
            out.back().size = 0;
    }
    ::closedir(dir);
    // readdir gives no fixed order. Names are compared byte by byte, so "B" comes before "a".
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return true;
}

namespace {

// Copies the next acceptable entry into the caller-visible fields. The index moves on before the
// mask is tested, so a rejected entry is not looked at again. With mask 0x10 only folders pass,
// since a file carries 0x80 or 0x81.
bool TakeNext(QvDiscSearch* search)
{
    while (search->next < search->entries.size()) {
        const QvDiscSearch::Entry& entry = search->entries[search->next++];
        if (search->mask != 0xFFFFFFFFu && !(entry.attributes & search->mask))
            continue;
        search->attributes = entry.attributes;
        search->size = entry.size;
        search->lastWriteTime = entry.lastWriteTime;
        std::snprintf(search->name, sizeof search->name, "%s", entry.name.c_str());
        // namePart points into path, so the space left is the array minus the folder part; a
        // longer name is cut to fit. DiscFindFirst must have set namePart before this runs.
        size_t room = sizeof search->path - size_t(search->namePart - search->path);
        std::snprintf(search->namePart, room, "%s", entry.name.c_str());
        return true;
    }
    return false;
}

} // namespace

// The record is reset before the pattern is checked, so a failed call leaves a closed search. For
// "data\*.wad" the folder part is "data\", the name pattern "*.wad", and namePart lands at path +
// 5. No match answers -1, just like an unreadable folder.
int32_t DiscFindFirst(int32_t* result, const char* pattern, QvDiscSearch* search, uint32_t mask)
{
    if (!search)
        return Answer(result, -1);
    search->entries.clear();
    search->next = 0;
    search->open = false;
    if (!pattern || !*pattern || std::strlen(pattern) >= kMaxPath)
        return Answer(result, -1);
    std::string folder = PatternFolderPart(pattern);
    std::string name = pattern + folder.size();
    char absolute[kMaxPath];
    int32_t made;
    if (MakeAbsolutePath(&made, absolute, sizeof absolute, folder.c_str()) != 0)
        return Answer(result, -1);
    if (!ListDiscFolder(absolute, name.c_str(), search->entries))
        return Answer(result, -1);
    search->mask = mask;
    std::snprintf(search->path, sizeof search->path, "%s", pattern);
    search->namePart = search->path + folder.size();
    search->open = true;
    if (!TakeNext(search)) {
        search->open = false;
        return Answer(result, -1);
    }
    return Answer(result, 0);
}

int32_t DiscFindNext(int32_t* result, QvDiscSearch* search)
{
    if (!search || !search->open)
        return Answer(result, -1);
    // After the last entry each further call answers -1; the record keeps the last found entry.
    return Answer(result, TakeNext(search) ? 0 : -1);
}

int32_t DiscFindClose(int32_t* result, QvDiscSearch* search)
{
    if (search) {
        search->entries.clear();
        search->next = 0;
        search->open = false;
    }
    return Answer(result, 0);
}

// ---- whole files ---------------------------------------------------------

int32_t LoadWholeFile(int32_t* result, const char* path, void* buffer, int32_t capacity, int32_t* size)
{
    char absolute[kMaxPath];
    int32_t made;
    if (MakeAbsolutePath(&made, absolute, sizeof absolute, path) != 0)
        return Answer(result, -1);
    int32_t length = DiscGetFileSize(absolute);
    // The size is checked before the file is opened. A null buffer is accepted only for an empty
    // file.
    if (length < 0 || length > capacity || (!buffer && length > 0))
        return Answer(result, -1);
    QvDiscFile* file = nullptr;
    int32_t opened;
    DiscOpenFile(&opened, &file, absolute, kModeRead);
    if (opened != 0)
        return Answer(result, -1);
    int32_t exact;
    FileReadExact(&exact, file, buffer, length);
    int32_t closed;
    DiscCloseFile(&closed, file);
    // Tested after the close, so a short read does not leave the file open. The size is written
    // only on success.
    if (!exact)
        return Answer(result, -1);
    if (size)
        *size = length;
    return Answer(result, 0);
}

int32_t SaveWholeFile(int32_t* result, const char* path, const void* buffer, int32_t size)
{
    char absolute[kMaxPath];
    int32_t made;
    if (MakeAbsolutePath(&made, absolute, sizeof absolute, path) != 0 || size < 0)
        return Answer(result, -1);
    // The bytes go to a temporary file beside the target, which then
    // replaces it: a failed save (a full disc, a short write) leaves the old
    // file as it was.
    std::string temporary = std::string(absolute) + ".tmp";
    // The suffix adds four characters, so a path that fits by itself can still be too long here.
    if (temporary.size() >= kMaxPath)
        return Answer(result, -1);
    QvDiscFile* file = nullptr;
    int32_t opened;
    DiscOpenFile(&opened, &file, temporary.c_str(), kModeWriteNew);
    if (opened != 0)
        return Answer(result, -1);
    int32_t exact;
    FileWriteExact(&exact, file, buffer, size);
    int32_t flushed = 0;
    // DiscCloseFile hides errors, so this flush is the last point where a write failure can be
    // noticed before the old file is replaced.
    file->Flush(&flushed);
    int32_t closed;
    DiscCloseFile(&closed, file);
    std::string from, to;
    // The rename comes last, after the temporary file is complete and closed. If one of these
    // steps fails, the temporary file is removed and the target is not touched.
    if (!exact || flushed != 0 || !SystemPath(temporary.c_str(), from) || !SystemPath(absolute, to) ||
        ::rename(from.c_str(), to.c_str()) != 0) {
        if (SystemPath(temporary.c_str(), from))
            ::unlink(from.c_str());
        return Answer(result, -1);
    }
    return Answer(result, 0);
}
