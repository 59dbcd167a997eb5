// Fuzzes the in-game interface's chat handler with records of any size,
// status and content, as a peer's guaranteed sends reach it, and the chat
// drawing that shows them (the chat lines rendered into their text bitmap
// with the sample English language open, on the headless display at 640 x
// 480). A crash, an overrun, or a chat line without its terminator within
// 128 characters is a fault.
//
// Input: a byte, the local player's number (mod 8); then records to the
// input's end, each:
//   byte     status (bit 0 clear: delivered; set: the byte itself)
//   2 bytes  data size (little-endian, mod 1024)
//   bytes    the data, as many as the size names (missing ones are 0)
// After every record the main thread's frame step runs: the queued records
// become lines and the lines are drawn.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/TempDir.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/pc/InGameWindowTable.h"
#include "game/players/Player.h"
#include "game/world/World.h"
#include "library/Display.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "platform/net/ZKRPlay.h"
#include "tools/LanguageFolder.h"

namespace {

class ChatFuzzWorld : public CWorld {
public:
    CPlayer* GetPlayer(uint16_t tag) override { return tag == player.TagId ? &player : nullptr; }
    CPlayer player;
};

class ChatFuzzEngine : public CEngineInterface {
public:
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        *index = ++textures;
        return 1;
    }
    int32_t UpdateTexture(uint32_t, const QvSurface*, int32_t) override { return 1; }
    uint32_t textures = 0;
};

struct ChatFuzzFixture {
    ChatFuzzWorld world;
    ChatFuzzEngine engine;
    CGameManager manager;
    CDefaultPlayerInterface face;

    ChatFuzzFixture()
    {
        manager.World = &world;
        manager.Engine = &engine;
        face.GameManager = &manager;
        face.World = &world;
        face.LocalPlayer = world.player.TagId;
        face.Gui.CreateFromTable(GetInGameWindowTable(), &face);
        face.CreateGuiObjects();
    }
};

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static fixtures::TempDir folder;
    std::string why;
    if (tools::MakeEnglishLanguageFolder(std::filesystem::path(folder.Path()) / "English", tools::kDefaultFontFolder,
                                         &why) == 0) {
        SetTextFolder(folder.Path().c_str());
        SetTextLanguageNameSource([] { return "English"; });
        OpenTextSystem();
    }
    CVideoSettings& video = GetSettings().Video;
    video.ScreenWidth = 640;
    video.ScreenHeight = 480;
    video.ScreenDepth = 32;
    video.ScreenWindowed = 0;
    GetDisplay().Open();
}

void CheckLines(const CDefaultPlayerInterface& face)
{
    for (const ChatLine& line : face.ChatLines) {
        bool ended = false;
        for (char16_t c : line.Text)
            ended = ended || c == 0;
        if (!ended)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    static ChatFuzzFixture fixture;
    CDefaultPlayerInterface& face = fixture.face;
    for (ChatLine& line : face.ChatLines)
        line = ChatLine{};
    size_t at = 0;
    fixture.world.player.Number = size > 0 ? uint8_t(data[at++] % 8) : 3;
    std::vector<uint8_t> record;
    for (int32_t records = 0; at < size && records < 256; ++records) {
        const uint8_t status = data[at++];
        uint32_t length = 0;
        for (int32_t i = 0; i < 2; ++i)
            length |= uint32_t(at < size ? data[at++] : 0) << (8 * i);
        length %= 1024;
        record.assign(length, 0);
        for (uint32_t i = 0; i < length && at < size; ++i)
            record[i] = data[at++];
        ZKRPlayGuaranteedResult result{};
        result.status = (status & 1) ? int32_t(status) : ZKRPLAY_GUARANTEED_DELIVERED;
        result.data = record.empty() ? nullptr : record.data();
        face.ReceiveChatMessage(&result, kZKRPlayGuaranteedHeader + length);
        face.TakeQueuedChatMessages();
        face.ChatRedraw = 1;
        face.DrawChatLines();
        CheckLines(face);
    }
    return 0;
}
