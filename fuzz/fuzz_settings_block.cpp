// Fuzzes the settings block of saved games on its own: the input is read as
// the block (CSettings::ReadSaveBlock over the input as a file, and
// ReadSettingsBlock over it as bytes). A refused block changes no setting
// and moves no reader; a block that is read takes exactly the size that
// SettingsBlockSize gives it, and the block built from the settings then
// reads back to the same block. Nothing may crash, hang or overrun.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fixtures/ThingBlockWriter.h"
#include "library/ByteStream.h"
#include "library/PlayerSettings.h"
#include "library/Settings.h"
#include "library/SettingsBlock.h"
#include "platform/Registry.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_settings_block: %s\n", what);
        std::abort();
    }
}

std::vector<uint8_t> Built(const CSettings& settings)
{
    std::vector<uint8_t> bytes;
    Check(BuildSettingsBlock(settings, bytes), "the settings build no block");
    return bytes;
}

// A custom game of empty item tables: what every input starts from, so that
// no table of one input is left for the next.
void Start(CSettings& settings)
{
    static const std::vector<uint8_t> block = [] {
        std::vector<uint8_t> bytes(kSettingsBlockFixedSize, 0);
        bytes[476] = uint8_t(kSettingsBlockCustomMode);   // the game mode's low byte
        return bytes;
    }();
    ByteReader start(block);
    Check(ReadSettingsBlock(settings, start) == 1, "the starting block is refused");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        // The campaign progress a block restores is written through to the
        // registry: here every such write fails, as on a full disc.
        platform::SetRegistryWritesFail(true);
        platform::SetRegistryLogHook([](const char*) {});
        SetMoonPhaseSource([] { return 0.25f; });
        return true;
    }();
    (void)once;
    CSettings& settings = GetSettings();
    Start(settings);
    const std::vector<uint8_t> input(data, data + size);
    const std::vector<uint8_t> before = Built(settings);

    // As the saved game's bytes.
    ByteReader reader(input);
    const int32_t read = ReadSettingsBlock(settings, reader);
    if (!read) {
        Check(reader.Position() == 0, "a refused block moved the reader");
        Check(Built(settings) == before, "a refused block changed the settings");
    } else {
        Check(size >= kSettingsBlockFixedSize && reader.Position() == SettingsBlockSize(data),
              "the block read is not the size its fixed part gives");
        const std::vector<uint8_t> built = Built(settings);
        ByteReader again(built);
        Check(ReadSettingsBlock(settings, again) == 1 && again.Position() == built.size(),
              "the block built from the settings does not read back whole");
        Check(Built(settings) == built, "the block built from the settings reads back to another");
    }

    // As a file, from the same start.
    Start(settings);
    fixtures::MemoryFile file(input);
    const int32_t fromFile = settings.ReadSaveBlock(&file);
    Check(fromFile == read, "the file and the bytes are read differently");
    if (!fromFile)
        Check(Built(settings) == before, "a refused file changed the settings");
    return 0;
}
