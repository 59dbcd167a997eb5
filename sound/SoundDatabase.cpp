/*
 * Loads sound banks from pairs of map files and hands out their records and the device sources for
 * their data files. LoadBank first reads the BANK.map into the shared file table, then the SFX.map
 * into an Image of linked records whose file numbers it translates to indexes in that table. A
 * bank handle is an index into m_banks, where slot 0 holds the default record. Device sources are
 * made later, on the first GetSource for a file, and stay cached in its entry until released. One
 * recursive lock guards all the tables, as locked methods call each other.
 */
#include "sound/SoundDatabase.h"

#include <cstring>

#include "library/ByteStream.h"
#include "library/DiscFile.h"
#include "library/DiscFileStorage.h"
#include "library/FilePath.h"
#include "library/Log.h"
#include "library/ResourceIndex.h"
#include "sound/SoundDevice.h"
#include "sound/SourceFactory.h"

namespace {

constexpr uint8_t kBankMapSignature[16] = {0x01, 0x2C, 0x61, 0xE9, 0xD0, 0x31, 0xD2, 0x11,
                                           0xB4, 0x09, 0x00, 0xA0, 0xC9, 0x93, 0xF2, 0x03};
constexpr uint8_t kSfxMapSignature[16] = {0x00, 0x2C, 0x61, 0xE9, 0xD0, 0x31, 0xD2, 0x11,
                                          0xB4, 0x09, 0x00, 0xB0, 0xC9, 0x93, 0xF2, 0x03};

// Stored sizes, in bytes.
constexpr size_t kMapHeaderSize = 20;  // signature + 4 unused
// The sizes are sums of the fields read in the loops below, without padding; here 4 + 1 + 4 + 1 +
// 1. A loop and its size must change together, or Fits checks the wrong number of bytes.
constexpr size_t kBankFileEntrySize = 11;
constexpr size_t kBankRecordSize = 24;
constexpr size_t kSampleRecordSize = 20;
constexpr size_t kVariationSize = 42;
constexpr size_t kEntrySize = 16;
constexpr size_t kLinkSize = 8;

int32_t* Answer(int32_t* result, int32_t value)
{
    *result = value;
    return result;
}

// 0 with the file's bytes, 1 when it does not open, -1 on a short read.
int32_t ReadMapFile(QvDiscFileStorage& storage, const std::string& name, std::vector<uint8_t>& bytes)
{
    // A missing file is told apart from a short read because LoadBank accepts a bank without a
    // BANK.map, while the SFX.map must be there.
    QvDiscFile file;
    int32_t r;
    if (storage.OpenFile(&r, &file, name.c_str(), kModeRead, 0) != 0)
        return 1;
    const int32_t read = ReadRestOfFile(&file, bytes);
    file.Close();
    return read == 0 ? 0 : -1;
}

// Whether count records of size bytes each fit in what is left.
bool Fits(const ByteReader& in, uint32_t count, size_t size) { return uint64_t(count) * size <= in.Remaining(); }

float ReadFloat(ByteReader& in)
{
    // The stored bits are copied as they are; a cast of the integer would convert its value
    // instead.
    const uint32_t bits = in.U32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

// One SFX.map's records, depth first as in the file. The arrays are filled
// with indexes first and their pointers set once nothing grows any more.
struct SoundDatabase::Image {
    std::vector<SfxBankRecord> banks;
    std::vector<SfxSampleRecord> samples;
    std::vector<SfxVariation> variations;
    std::vector<SfxEntry> entries;
    std::vector<SfxLink> links;
    // Per record, the index of its first child, and per link its target
    // (1-based, within its sample).
    std::vector<size_t> firstSample, firstVariation, firstEntry, firstLink;
    std::vector<uint32_t> linkTarget;
};

// Slot 0 points to a member, not into an Image, so GetBank(0) answers even before a bank is loaded
// and after UnloadAll.
SoundDatabase::SoundDatabase()
{
    m_default.reverbEnvironment = 13;
    m_default.reverbVolume = 0.2f;
    m_default.decayTime = 2.0f;
    m_default.damping = 0.5f;
    m_banks.push_back(&m_default);
}

// Defined here because m_images can only destroy an Image where that type is complete.
SoundDatabase::~SoundDatabase() = default;

SoundDatabase& SoundDatabase::Instance()
{
    static SoundDatabase database;
    return database;
}

// The pointer is kept, not the object. While it is null, GetSource can make no new source and
// SampleDataPath gives an empty string.
void SoundDatabase::SetSourceContext(SoundSourceContext* context)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_context = context;
}

uint32_t SoundDatabase::FileCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return uint32_t(m_files.size());
}

// Works so that a failure leaves the tables as they were: all that can fail comes before the
// handle is made, and Rollback undoes the file table. The status goes to *result, and *handle is 0
// on failure unless the bank was loaded already.
int32_t* SoundDatabase::LoadBank(int32_t* result, const char* folder, const char* name, SoundBankHandle* handle)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    *handle = 0;
    if (!folder || !name)
        return Answer(result, -1);
    const std::string key = std::string(folder) + name;
    QvDiscFileStorage storage;
    int32_t r;
    if (storage.Open(&r, folder) != 0) {
        LogMessage("Sound bank %s: folder not found\n", key.c_str());
        return Answer(result, -1);
    }
    auto loaded = m_loaded.find(key);
    // A bank loaded before answers -1 as well, but with its handle set; that is how a caller can
    // tell this from a real failure.
    if (loaded != m_loaded.end()) {
        *handle = loaded->second;
        return Answer(result, -1);
    }

    // Entries from this position on are the ones this load adds; Rollback cuts the table back to
    // it.
    const size_t filesBefore = m_files.size();
    m_remap.clear();
    std::vector<PendingFile> listed;
    std::vector<uint8_t> bytes;
    const int32_t bankRead = ReadMapFile(storage, std::string(name) + "BANK.map", bytes);
    if (bankRead < 0) {
        LogMessage("Sound bank %sBANK.map: short read\n", key.c_str());
        return Answer(result, -1);
    }
    // No Rollback is needed yet: ReadBankMap fills only the local list.
    if (bankRead == 0 && ReadBankMap(bytes, key, listed) != 0)
        return Answer(result, -1);
    // Files are shared between banks by name. A known name raises its count and keeps the spare
    // and kindFlags it was first listed with; a new one is appended.
    for (PendingFile& file : listed) {
        uint32_t index = uint32_t(m_files.size());
        for (size_t i = 0; i < m_files.size(); ++i) {
            if (m_files[i].name == file.name) {
                index = uint32_t(i);
                break;
            }
        }
        if (index < m_files.size()) {
            ++m_files[index].referenceCount;
        } else {
            BankFileEntry entry;
            entry.referenceCount = 1;
            entry.name = std::move(file.name);
            entry.spare = file.spare;
            entry.kindFlags = file.kindFlags;
            m_files.push_back(std::move(entry));
        }
        // Position in m_remap is the bank's own file number less one. If five files are loaded and
        // this bank lists the one at index 2 and a new one, m_remap is {2, 5}.
        m_remap.push_back(index);
    }

    std::unique_ptr<Image> image;
    const int32_t sfxRead = ReadMapFile(storage, std::string(name) + "SFX.map", bytes);
    if (sfxRead != 0) {
        LogMessage("Sound bank %sSFX.map: %s\n", key.c_str(), sfxRead > 0 ? "not found" : "short read");
        Rollback(filesBefore);
        return Answer(result, -1);
    }
    if (ReadSfxMap(bytes, key, image) != 0) {
        Rollback(filesBefore);
        return Answer(result, -1);
    }

    const SoundBankHandle made = m_nextHandle++;
    std::map<uint32_t, uint32_t>& use = m_fileUse[made];
    // Turns the bank's own 1-based numbers into table indexes: with m_remap {2, 5}, a stored 2
    // becomes 5. The cast loses nothing, as ReadSfxMap refuses indexes above 0xFFFF. The use map
    // counts this bank's entries per file, for CollectExclusiveFiles.
    for (SfxEntry& entry : image->entries) {
        if (entry.fileIndex != 0) {
            entry.fileIndex = uint16_t(m_remap[entry.fileIndex - 1]);
            ++use[entry.fileIndex];
        }
    }
    // There is a first record, since ReadSfxMap refuses a map without one. The pointer stays good
    // when the image is moved into m_images, because only the owning pointer moves. This push and
    // m_nextHandle must advance together, or handles would miss their slots.
    m_banks.push_back(&image->banks[0]);
    m_images.push_back(std::move(image));
    m_remap.clear();
    m_loaded[key] = made;
    *handle = made;
    return Answer(result, 0);
}

void SoundDatabase::Rollback(size_t fileCount)
{
    // Undo what this load's BANK.map did: counts it raised go down again and
    // the entries it added leave the table, so shared files still count as
    // exclusive to the banks that really hold them.
    for (uint32_t index : m_remap) {
        // Entries at or past fileCount need no decrement, as the resize drops them. A file listed
        // twice appears twice in m_remap, so both raises are undone.
        if (index < fileCount)
            --m_files[index].referenceCount;
    }
    m_files.resize(fileCount);
    m_remap.clear();
}

// Reads the fixed-size records first and then the names, which follow in the same order. The list
// is built locally and moved to out only when every name has passed, so a failure hands over
// nothing.
int32_t SoundDatabase::ReadBankMap(const std::vector<uint8_t>& bytes, const std::string& key, std::vector<PendingFile>& out)
{
    ByteReader in(bytes);
    uint8_t signature[16] = {};
    in.Bytes(signature, sizeof signature);
    in.Skip(kMapHeaderSize - sizeof signature);
    if (!in.Ok() || std::memcmp(signature, kBankMapSignature, sizeof signature) != 0) {
        // A BANK.map of another kind lists no files; the bank may still load.
        LogMessage("Sound bank %sBANK.map: not a bank list, no bank files read\n", key.c_str());
        return 0;
    }
    in.U32();
    const uint32_t count = in.U32();
    // The extra 4 is the length field each name has at least: 10 entries need 150 bytes. Checked
    // before the vector is made, so a bad count cannot ask for a huge allocation.
    if (!in.Ok() || !Fits(in, count, kBankFileEntrySize + 4)) {
        LogMessage("Sound bank %sBANK.map: %u entries past the end of the file\n", key.c_str(), count);
        return -1;
    }
    std::vector<PendingFile> files(count);
    for (PendingFile& file : files) {
        in.U32();             // source handle
        in.U8();              // reference count
        in.U32();             // name pointer
        file.spare = in.U8();
        file.kindFlags = in.U8();
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = in.U32();
        if (!in.Ok() || length > in.Remaining()) {
            LogMessage("Sound bank %sBANK.map: name %u past the end of the file\n", key.c_str(), i);
            return -1;
        }
        const char* text = reinterpret_cast<const char*>(in.Current());
        // The stored length includes the terminator: length 3 with A, B and a zero byte gives AB,
        // and bytes after the zero are dropped. A length of 0 has no room for a terminator and is
        // refused.
        const void* zero = length ? std::memchr(text, 0, length) : nullptr;
        in.Skip(length);
        if (!zero) {
            LogMessage("Sound bank %sBANK.map: name %u has no end within its length\n", key.c_str(), i);
            return -1;
        }
        files[i].name.assign(text, static_cast<const char*>(zero));
        // The name is joined to the sound folder: it must stay inside it.
        if (!IsContainedRelativePath(files[i].name.c_str())) {
            LogMessage("Sound bank %sBANK.map: bank file name %u leaves the sound folder\n", key.c_str(), i);
            return -1;
        }
    }
    out = std::move(files);
    return 0;
}

// All bank records come first, then for each bank its samples, for each sample its variations, and
// for each variation its entries followed by its links. The lambdas below mirror this nesting from
// the inside out: each checks its array, and those with children read the whole array before
// descending. m_remap must already hold this bank's files, as entries are checked against it.
int32_t SoundDatabase::ReadSfxMap(const std::vector<uint8_t>& bytes, const std::string& key, std::unique_ptr<Image>& out)
{
    ByteReader in(bytes);
    uint8_t signature[16] = {};
    in.Bytes(signature, sizeof signature);
    in.Skip(kMapHeaderSize - sizeof signature);
    if (!in.Ok() || std::memcmp(signature, kSfxMapSignature, sizeof signature) != 0) {
        LogMessage("Sound bank %sSFX.map: not a sample map\n", key.c_str());
        return -1;
    }
    in.U32();
    const uint32_t bankCount = in.U32();
    auto past = [&](const char* what, uint32_t count) {
        LogMessage("Sound bank %sSFX.map: %u %s past the end of the file\n", key.c_str(), count, what);
        return -1;
    };
    if (!in.Ok() || !Fits(in, bankCount, kBankRecordSize))
        return past("bank records", bankCount);
    // LoadBank publishes the first bank record, so there must be one.
    if (bankCount == 0) {
        LogMessage("Sound bank %sSFX.map: no bank record\n", key.c_str());
        return -1;
    }

    auto image = std::make_unique<Image>();
    Image& m = *image;
    // Every array is checked against the bytes left before it is read, so
    // the records made never outnumber the file's bytes.
    auto readLinks = [&](uint32_t count, uint32_t variationCount) {
        if (!Fits(in, count, kLinkSize))
            return past("links", count);
        for (uint32_t i = 0; i < count; ++i) {
            SfxLink link;
            const uint32_t target = in.U32();
            in.U16();
            link.lowValue = in.U8();
            link.highValue = in.U8();
            // variationCount is that of the sample being read. The range is checked here because
            // the linking pass uses target - 1 as an index without a further test.
            if (target < 1 || target > variationCount) {
                LogMessage("Sound bank %sSFX.map: link to variation %u of %u\n", key.c_str(), target, variationCount);
                return -1;
            }
            // Both arrays grow together, so a link and its target share one index.
            m.links.push_back(link);
            m.linkTarget.push_back(target);
        }
        return 0;
    };
    // Numbers are checked here but translated only in LoadBank. For a bank without files m_remap
    // is empty, so an entry passes only with file number 0.
    auto readEntries = [&](uint32_t count) {
        if (!Fits(in, count, kEntrySize))
            return past("entries", count);
        for (uint32_t i = 0; i < count; ++i) {
            SfxEntry entry;
            entry.sampleNumber = in.U32();
            entry.weight = in.U32();
            entry.lengthMs = in.U32();
            entry.fileIndex = in.U16();
            in.U16();
            // The stored index is 1-based into this bank's list (0 stays 0);
            // the global index it becomes must fit the 16-bit field.
            if (entry.fileIndex > m_remap.size() || (entry.fileIndex != 0 && m_remap[entry.fileIndex - 1] > 0xFFFF)) {
                LogMessage("Sound bank %sSFX.map: bank file %u of %zu\n", key.c_str(), entry.fileIndex, m_remap.size());
                return -1;
            }
            m.entries.push_back(entry);
        }
        return 0;
    };
    auto readVariations = [&](uint32_t count) {
        if (!Fits(in, count, kVariationSize))
            return past("variations", count);
        const size_t first = m.variations.size();
        for (uint32_t i = 0; i < count; ++i) {
            SfxVariation v;
            v.entryCount = in.U32();
            v.linkCount = in.U32();
            in.U32(); // entries pointer
            v.volumeMin = in.U8();
            v.volumeMax = in.U8();
            v.pitchMin = in.I8();
            v.pitchMax = in.I8();
            v.intervalMinMs = in.U16();
            v.intervalMaxMs = in.U16();
            in.U16();
            v.slot1Id = in.U8();
            in.U8();
            v.slot1Flags = in.U8();
            in.U8();
            v.slot2Id = in.U8();
            in.U8();
            v.slot2Flags = in.U8();
            in.U8();
            v.weight = in.U32();
            v.distanceFactor = ReadFloat(in);
            in.U32(); // links pointer
            m.variations.push_back(v);
        }
        // The children follow only after all of this sample's variation records, hence the second
        // loop. The reference v stays valid during it, as the nested reads grow entries and links
        // but not variations.
        for (uint32_t i = 0; i < count; ++i) {
            const SfxVariation& v = m.variations[first + i];
            m.firstEntry.push_back(m.entries.size());
            if (readEntries(v.entryCount) != 0)
                return -1;
            m.firstLink.push_back(m.links.size());
            if (readLinks(v.linkCount, count) != 0)
                return -1;
        }
        return 0;
    };
    auto readSamples = [&](uint32_t count) {
        if (!Fits(in, count, kSampleRecordSize))
            return past("samples", count);
        const size_t first = m.samples.size();
        for (uint32_t i = 0; i < count; ++i) {
            SfxSampleRecord s;
            s.id = in.U32();
            s.variationCount = in.U32();
            in.U32(); // variations pointer
            s.priority = in.U32();
            s.flags = in.U16();
            s.slot0Id = in.U8();
            in.U8();
            m.samples.push_back(s);
        }
        // One firstVariation is pushed per sample, in the order the samples were stored, so both
        // arrays share an index; firstEntry and firstLink match the variations in the same way.
        for (uint32_t i = 0; i < count; ++i) {
            m.firstVariation.push_back(m.variations.size());
            if (readVariations(m.samples[first + i].variationCount) != 0)
                return -1;
        }
        return 0;
    };

    for (uint32_t i = 0; i < bankCount; ++i) {
        SfxBankRecord b;
        b.sampleCount = in.U32();
        in.U32(); // samples pointer
        b.categoryMask = in.U16();
        b.reverbEnvironment = in.U16();
        b.reverbVolume = ReadFloat(in);
        b.decayTime = ReadFloat(in);
        b.damping = ReadFloat(in);
        m.banks.push_back(b);
    }
    for (uint32_t i = 0; i < bankCount; ++i) {
        m.firstSample.push_back(m.samples.size());
        if (readSamples(m.banks[i].sampleCount) != 0)
            return -1;
    }
    // Catches a read past the end anywhere in the nested arrays, before any pointer is set.
    if (!in.Ok())
        return past("records", bankCount);

    // Links between the records, now that no array grows any more. A link's
    // target is a variation of the same sample: the sample's own array.
    size_t link = 0;
    // The link counter runs on across all samples and needs no reset, because links were stored in
    // the same order as this walk visits them.
    for (size_t s = 0; s < m.samples.size(); ++s) {
        SfxSampleRecord& sample = m.samples[s];
        // An empty array gets a null pointer; its first index may lie one past the end of the
        // vector and must not be used.
        SfxVariation* variations = sample.variationCount ? &m.variations[m.firstVariation[s]] : nullptr;
        sample.variations = variations;
        for (uint32_t v = 0; v < sample.variationCount; ++v) {
            const size_t index = m.firstVariation[s] + v;
            SfxVariation& variation = m.variations[index];
            variation.entries = variation.entryCount ? &m.entries[m.firstEntry[index]] : nullptr;
            variation.links = variation.linkCount ? &m.links[m.firstLink[index]] : nullptr;
            // A target counts from the sample's own first variation: if that is at index 7, target
            // 2 points to m.variations[8].
            for (uint32_t k = 0; k < variation.linkCount; ++k, ++link)
                m.links[link].target = &variations[m.linkTarget[link] - 1];
        }
    }
    for (size_t b = 0; b < m.banks.size(); ++b)
        m.banks[b].samples = m.banks[b].sampleCount ? &m.samples[m.firstSample[b]] : nullptr;
    out = std::move(image);
    return 0;
}

// An unknown handle gives null. A record lives in its Image, so the pointer is good until
// UnloadAll.
const SfxBankRecord* SoundDatabase::GetBank(SoundBankHandle handle)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return handle < m_banks.size() ? m_banks[handle] : nullptr;
}

// The pointer leads into the table itself and ends with UnloadAll, so callers should not keep it.
// GetSource uses it while still holding the lock.
BankFileEntry* SoundDatabase::GetFileEntry(uint32_t index)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return index < m_files.size() ? &m_files[index] : nullptr;
}

// Returns the first candidate that exists on disc, or an empty string. Quality weighs more than
// the reverb variant: both suffixes are tried before moving to the next quality. At quality 2 with
// reverb on, the endings tried are MD, MW, LD, LW, HD, HW.
std::string SoundDatabase::SampleDataPath(const BankFileEntry& entry)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_context)
        return std::string();
    const uint32_t quality = m_context->SourceQuality();
    const bool reverb = m_context->EnvironmentalReverbOn();
    const std::string stem = m_context->SoundRootFolder() + entry.name;
    // Qualities q, q - 1 ... 1, then q + 1 ... 3: the nearest lower quality
    // is preferred to a higher one.
    uint32_t order[3];
    uint32_t count = 0;
    // Quality 2 gives the order 2, 1, 3. For 0 this loop adds nothing and the next gives 1, 2, 3;
    // values above 3 start at 3.
    for (uint32_t q = quality > 3 ? 3 : quality; q >= 1; --q)
        order[count++] = q;
    for (uint32_t q = quality + 1; q <= 3; ++q)
        order[count++] = q;
    static const char kLetters[] = {'L', 'M', 'H'};
    const char* suffixes[2] = {"D.sdt", "W.sdt"};
    if (!reverb)
        std::swap(suffixes[0], suffixes[1]);
    for (uint32_t i = 0; i < count; ++i) {
        for (const char* suffix : suffixes) {
            std::string path = stem + kLetters[order[i] - 1] + suffix;
            if (DiscFileExists(path.c_str()))
                return path;
        }
    }
    return std::string();
}

// Makes the device source on first use and returns the cached handle afterwards. A failure gives
// 0, which is also the mark for no source, so the next call tries again.
uint32_t SoundDatabase::GetSource(uint32_t index)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    BankFileEntry* entry = GetFileEntry(index);
    if (!entry)
        return 0;
    if (entry->sourceHandle != 0)
        return entry->sourceHandle;
    SoundDevice* device = m_context ? m_context->SourceDevice() : nullptr;
    if (!device)
        return 0;
    const std::string path = SampleDataPath(*entry);
    if (path.empty())
        return 0;
    uint32_t handle = 0;
    // If several kind bits are set, the first match in this order decides. With none of them set
    // no source is made and the answer is 0.
    if (entry->kindFlags & kBankFileMapped) {
        handle = device->CreateSource(kBankMapped, path.c_str());
    } else if (entry->kindFlags & kBankFileStreamed) {
        handle = device->CreateSource(kBankStreamed, path.c_str());
    } else if (entry->kindFlags & kBankFileSoundFont) {
        // The font lies beside the data file under the same stem: pianoMD.sdt leads to
        // pianoMD.sf2. The data file itself must exist, as the path was found through it, and it
        // serves as the fallback when the font gives no source.
        std::string font = path;
        const size_t dot = font.rfind('.');
        font = font.substr(0, dot) + ".sf2";
        handle = device->CreateSource(kBankSoundFont, font.c_str());
        if (handle == 0)
            handle = device->CreateSource(kBankMapped, path.c_str());
    }
    entry->sourceHandle = handle;
    return handle;
}

// Gives the files that this bank's entries use and whose reference count is 1. A file that is
// listed in the BANK.map but used by no entry is not among them.
uint32_t SoundDatabase::CollectExclusiveFiles(SoundBankHandle handle, std::vector<uint32_t>& out)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    out.clear();
    auto use = m_fileUse.find(handle);
    if (use == m_fileUse.end())
        return 0;
    for (const auto& [index, count] : use->second) {
        (void)count;
        if (index < m_files.size() && m_files[index].referenceCount == 1)
            out.push_back(index);
    }
    return uint32_t(out.size());
}

void SoundDatabase::UnloadAll()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Must come first: the source handles are stored in m_files, and clearing that would lose
    // them.
    ReleaseAllSources();
    m_loaded.clear();
    m_fileUse.clear();
    // Cut back before the images go, since the other slots point into them.
    m_banks.resize(1); // the default record
    m_images.clear();
    m_files.clear();
    m_remap.clear();
    // Matches the one slot left in m_banks, so the next bank gets index 1 again. Handles from
    // before are reused and must not be kept.
    m_nextHandle = 1;
}

void SoundDatabase::ReleaseFileSource(uint32_t index)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (index >= m_files.size() || m_files[index].sourceHandle == 0)
        return;
    // Without a device there is nothing to release the source with, and the handle is only
    // forgotten. Either way the next GetSource makes a new one.
    if (SoundDevice* device = m_context ? m_context->SourceDevice() : nullptr) {
        int32_t r;
        device->ReleaseSource(&r, m_files[index].sourceHandle);
    }
    m_files[index].sourceHandle = 0;
}

void SoundDatabase::ReleaseAllSources()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    SoundDevice* device = m_context ? m_context->SourceDevice() : nullptr;
    for (BankFileEntry& entry : m_files) {
        if (entry.sourceHandle == 0)
            continue;
        if (device) {
            int32_t r;
            device->ReleaseSource(&r, entry.sourceHandle);
        }
        // Set to 0 so that GetSource does not hand out a released handle; the entries and their
        // reference counts stay.
        entry.sourceHandle = 0;
    }
}
