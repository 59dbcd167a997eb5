#pragma once
// SoundDatabase: every loaded sound bank. A bank is a pair of map files in
// one folder, "<name>BANK.map" (the bank files, i.e. the sample-data files
// that hold the audio) and "<name>SFX.map" (the samples: priorities, flags,
// variations, entries and sequencing links). Bank files are shared between
// banks by name and opened lazily through the sound device.
//
// Threads: GetSource is called from the game, voice-start and stream
// threads, so every operation takes the database's lock.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SoundDevice;

using SoundBankHandle = uint32_t;
using SoundSampleId = uint32_t;

// Sample flags.
enum SfxSampleFlags : uint16_t {
    kSampleDeferred = 0x1,      // started by the voice-start thread; refused beyond the audible range
    kSampleContinuous = 0x2,    // the parts follow each other on one device voice
    kSampleSequence = 0x4,      // played as a chain of parts; does not end by time
    kSampleLooped = 0x8,
    kSampleInOrder = 0x10,      // the parts run through the variations in order
    kSampleInstrument = 0x20,   // the device is given the sample record with the voice
    kSampleNotPositioned = 0x200, // plays at the listener, never culled by distance
    kSampleLinked = 0x400,      // the next part is chosen by links and parameter slot 0
};

// Kind flags of a bank file.
enum BankFileKindFlags : uint8_t {
    kBankFileMapped = 0x1,      // sample data opened as a mapped bank file
    kBankFileStreamed = 0x2,    // sample data opened as a streamed bank file
    kBankFileSoundFont = 0x4,   // a SoundFont bank, falling back to a mapped file
};

struct SfxVariation;

struct SfxLink {
    SfxVariation* target = nullptr; // a variation of the same sample
    uint8_t lowValue = 0;           // parameter slot 0 range for which the link may be taken
    uint8_t highValue = 0;
};

struct SfxEntry {
    uint32_t sampleNumber = 0;  // within its bank file
    uint32_t weight = 0;        // cumulative, against a 16-bit random number
    uint32_t lengthMs = 0;
    uint16_t fileIndex = 0;     // global bank-file index
};

struct SfxVariation {
    uint32_t entryCount = 0;
    uint32_t linkCount = 0;
    SfxEntry* entries = nullptr;
    uint8_t volumeMin = 0;      // percent
    uint8_t volumeMax = 0;
    int8_t pitchMin = 0;
    int8_t pitchMax = 0;
    uint16_t intervalMinMs = 0; // before the next part
    uint16_t intervalMaxMs = 0;
    uint8_t slot1Id = 0;
    uint8_t slot1Flags = 0;     // bit 0 volume, bit 1 pitch follow slot 1
    uint8_t slot2Id = 0;
    uint8_t slot2Flags = 0;
    uint32_t weight = 0;        // cumulative, against a 16-bit random number
    float distanceFactor = 0.0f; // 2 or less reads as 2.1
    SfxLink* links = nullptr;
};

struct SfxSampleRecord {
    SoundSampleId id = 0;
    uint32_t variationCount = 0;
    SfxVariation* variations = nullptr;
    uint32_t priority = 0;      // only the low 16 bits count
    uint16_t flags = 0;         // SfxSampleFlags
    uint8_t slot0Id = 0;
};

struct SfxBankRecord {
    uint32_t sampleCount = 0;
    SfxSampleRecord* samples = nullptr;
    uint16_t categoryMask = 0;  // bit 1 music, 2 speech, 3 effects
    uint16_t reverbEnvironment = 0; // an EAX 1.0 environment number
    float reverbVolume = 0.0f;
    float decayTime = 0.0f;     // seconds
    float damping = 0.0f;
};

struct BankFileEntry {
    uint32_t sourceHandle = 0;  // 0 until the data is opened
    uint32_t referenceCount = 0; // loaded banks that list the file
    std::string name;           // relative to the sound root, without quality letter and suffix
    uint8_t spare = 0;
    uint8_t kindFlags = 0;      // BankFileKindFlags
};

// What GetSource needs of the sound output.
class SoundSourceContext {
public:
    virtual ~SoundSourceContext() = default;
    virtual SoundDevice* SourceDevice() = 0;
    virtual std::string SoundRootFolder() = 0; // ends in a separator
    virtual uint32_t SourceQuality() = 0;      // 1 low, 2 medium, 3 high
    virtual bool EnvironmentalReverbOn() = 0;  // available and switched on
};

class SoundDatabase {
public:
    SoundDatabase();
    ~SoundDatabase();
    SoundDatabase(const SoundDatabase&) = delete;
    SoundDatabase& operator=(const SoundDatabase&) = delete;

    // The program's database, created at first use.
    static SoundDatabase& Instance();

    // Reads "<name>BANK.map" and "<name>SFX.map" in the folder. 0, or -1
    // when the SFX.map is missing or bad (one log line) or the bank was
    // loaded before (then the handle is the first load's).
    int32_t* LoadBank(int32_t* result, const char* folder, const char* name, SoundBankHandle* handle);
    // Null for a handle never given out; 0 is the default record.
    const SfxBankRecord* GetBank(SoundBankHandle handle);
    BankFileEntry* GetFileEntry(uint32_t index);
    // The entry's source, opened on first use; 0 when no data file exists.
    uint32_t GetSource(uint32_t index);
    // The global indices the bank uses that no other loaded bank lists.
    uint32_t CollectExclusiveFiles(SoundBankHandle handle, std::vector<uint32_t>& out);
    // One entry's source released; its data opens again on demand.
    void ReleaseFileSource(uint32_t index);
    // Every opened source released (the output's format changed).
    void ReleaseAllSources();

    // Forgets every bank and bank file (their sources released), as at
    // start; for a fuzzing process that loads a new bank for every input.
    // No voice may still hold a record.
    void UnloadAll();

    void SetSourceContext(SoundSourceContext* context);
    uint32_t FileCount();

    // The sample-data path GetSource opens for an entry, "" when no file of
    // any quality exists.
    std::string SampleDataPath(const BankFileEntry& entry);

private:
    struct Image;
    struct PendingFile {
        std::string name;
        uint8_t spare = 0;
        uint8_t kindFlags = 0;
    };

    // 0, or -1 for a bad file (one log line).
    int32_t ReadBankMap(const std::vector<uint8_t>& bytes, const std::string& key, std::vector<PendingFile>& out);
    int32_t ReadSfxMap(const std::vector<uint8_t>& bytes, const std::string& key, std::unique_ptr<Image>& out);
    void Rollback(size_t fileCount);

    std::recursive_mutex m_lock;
    std::map<std::string, SoundBankHandle> m_loaded;
    std::map<SoundBankHandle, std::map<uint32_t, uint32_t>> m_fileUse; // global index -> use count
    std::vector<const SfxBankRecord*> m_banks;
    std::vector<std::unique_ptr<Image>> m_images;
    std::deque<BankFileEntry> m_files; // a deque, so entries keep their addresses as it grows
    std::vector<uint32_t> m_remap;     // the BANK.map being loaded: its entries' global indices
    SfxBankRecord m_default;
    SoundBankHandle m_nextHandle = 1;
    SoundSourceContext* m_context = nullptr;
};
