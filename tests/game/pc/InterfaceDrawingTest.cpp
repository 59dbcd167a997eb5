// What the interface draws over the view: the chat records from the other
// machines and their lines, the recipient word, the level-end texts, the
// path subtitle's scroll, the hand's grid, the tool icons and the
// first-person filters, and Draw's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ControlPanelTestSupport.h"
#include "engine/GoldenPicture.h"
#include "fixtures/BuildPaths.h"
#include "fixtures/F4pmWriter.h"
#include "fixtures/LogCapture.h"
#include "fixtures/TempDir.h"
#include "game/bridge/Camera.h"
#include "game/gui/GuiSprites.h"
#include "game/pc/TextBitmap.h"
#include "game/players/PlayerManager.h"
#include "game/things/RenderInfo.h"
#include "library/GameSettings.h"
#include "library/Settings.h"
#include "library/TextSystem.h"
#include "library/gfx/Font.h"
#include "library/gfx/FontTestFont.h"
#include "library/gfx/SystemServices.h"
#include "platform/Clock.h"
#include "platform/net/ZKRPlay.h"
#include "tools/LanguageFolder.h"

namespace {

using cptest::ControlPanelTest;

// Records sprites (position, size, layer, handle) and answers a camera.
class OverlayEngine : public cptest::CpEngine {
public:
    // layer is the queue depth cut to a whole number, and handle is the resource handle by which
    // the tests tell one sprite from another.
    struct Sprite {
        int32_t x, y, width, height, layer;
        uint32_t handle;
    };
    int32_t CreatePrimitive2D(int32_t x, int32_t y, float depth, CRenderInfo* info) override
    {
        // A draw without a render info or an animation is refused and not recorded, so the length
        // of sprites counts accepted draws.
        if (!info || !info->Animation)
            return 0;
        // Width and height come from the animation's own parameters at byte offsets 0 and 4, so a
        // size check here tests what the caller wrote into them.
        sprites.push_back({x, y, int32_t(info->Animation->ParameterU32(0)), int32_t(info->Animation->ParameterU32(4)),
                           int32_t(depth), info->Animation->Handle});
        // Phase and rotation are kept for the last recorded sprite alone; a test that reads them
        // must have the sprite it cares about drawn last.
        lastPhase = info->Phase;
        lastRotation[0] = info->Rotation[0];
        lastRotation[1] = info->Rotation[1];
        return 1;
    }
    // Texture numbers run 1, 2, 3 and so on without reuse, which lets a tile be traced back to the
    // one bitmap that owns it. The index pointer is written without a check.
    int32_t CreateTexture(const char*, int32_t, int32_t, uint32_t, uint32_t* index) override
    {
        *index = ++textures;
        return 1;
    }
    int32_t UpdateTexture(uint32_t, const QvSurface*, int32_t) override { return 1; }
    // Loaded handles start at 501 and rise with each load, so they stay below the 1000 range of
    // the GUI sprites for the first few hundred loads.
    int32_t LoadResourceByName(const char*, int32_t, uint32_t, uint32_t* handle, int32_t, int32_t) override
    {
        *handle = ++loads + 500;
        return 1;
    }
    CCamera* GetCamera() override { return &camera; }
    int32_t GetCameraMode() override { return camera.Mode; }
    // Returns copies in drawing order, so the result stays valid after sprites is cleared.
    std::vector<Sprite> WithHandle(uint32_t handle) const
    {
        std::vector<Sprite> out;
        for (const Sprite& s : sprites)
            if (s.handle == handle)
                out.push_back(s);
        return out;
    }
    std::vector<Sprite> sprites;
    uint32_t textures = 0;
    uint32_t loads = 0;
    // Minus one marks that no sprite has been recorded yet.
    int32_t lastPhase = -1;
    int32_t lastRotation[2] = {};
    CCamera camera;
};

// The hand the world reports: a list the test fills.
class HandWorld : public cptest::CpWorld {
public:
    // The player argument is ignored throughout: whoever asks is answered from the same list.
    int32_t HasThingsInHand(uint16_t) override { return hand.empty() ? 0 : 1; }
    int32_t GetNumberOfThingsInHand(uint16_t) override { return int32_t(hand.size()); }
    // An index outside the list answers 0 and leaves the out value untouched.
    int32_t GetThingInHand(uint16_t, int32_t index, uint16_t* thing) override
    {
        if (index < 0 || index >= int32_t(hand.size()))
            return 0;
        *thing = hand[size_t(index)];
        return 1;
    }
    int32_t IsThingInPlayersHand(uint16_t, uint16_t thing) override
    {
        return std::find(hand.begin(), hand.end(), thing) != hand.end() ? 1 : 0;
    }
    std::vector<uint16_t> hand;
};

// Text bitmap tiles as they are queued.
struct TileSeen {
    // The position is that of the tile, not of the whole bitmap, and depth is kept as the drawer
    // passed it: layer 3 arrives as 0.30, unlike the sprites' whole-number layers.
    int32_t x, y;
    uint32_t texture;
    float depth;
};
// The tile drawer is a plain function with no context argument, so it reaches the running test's
// list through this pointer. While it is null, tiles are dropped.
std::vector<TileSeen>* g_overlayTiles = nullptr;
void RecordOverlayTile(int32_t x, int32_t y, int32_t, int32_t, float depth, uint32_t texture)
{
    if (g_overlayTiles)
        g_overlayTiles->push_back({x, y, texture, depth});
}

// A delivered chat record of the library's shape.
struct WireChat {
    // result.data points into bytes, so the record must outlive the receive call, and bytes must
    // not be resized once the pointer is set.
    std::vector<uint8_t> bytes;
    ZKRPlayGuaranteedResult result{};
    uint32_t Size() const { return uint32_t(kZKRPlayGuaranteedHeader + bytes.size()); }
};
// The record is first encoded whole in 262 bytes and then cut or padded with 'z' to the asked
// size. A wrong size is therefore the single thing wrong with such a record.
WireChat MakeWireChat(uint32_t mask, uint16_t colour, const std::u16string& text, size_t size = 262)
{
    WireChat chat;
    chat.bytes.assign(262, 0);
    CDefaultPlayerInterface::EncodeChatRecord(chat.bytes.data(), CDefaultPlayerInterface::EncodeChatRecipients(mask),
                                              colour, text.c_str());
    chat.bytes.resize(size, 'z');
    // The data pointer is taken after the resize, since growing the vector may move its storage.
    chat.result.status = ZKRPLAY_GUARANTEED_DELIVERED;
    chat.result.data = chat.bytes.data();
    return chat;
}

// Puts the recording engine, the list-backed hand and the tile recorder under the panel fixture.
// The sprites, tool icons and creatures get handles in separate number ranges, so an expected
// handle names what was drawn.
class InterfaceDrawingTest : public ControlPanelTest {
protected:
    void SetUp() override
    {
        // The manual clock goes in before InitTimer and before the base set-up, so times taken
        // there already come from it. TearDown starts the timer again once the clock is gone.
        clock.emplace(uint64_t(1000) * 1000);
        InitTimer();
        ControlPanelTest::SetUp();
        // The manager and the interface each hold a world pointer, and both must name the same
        // hand world, or a draw would mix two worlds.
        manager.World = &handWorld;
        manager.Engine = &overlay;
        face->World = &handWorld;
        face->LocalPlayer = handWorld.player.TagId;
        // The local player is number 3, so a chat mask of 1 << 3 addresses this machine and 1 << 4
        // does not.
        handWorld.player.Number = 3;
        // The settings outlive the test, so the two values that tests here change are saved now
        // and put back in TearDown.
        savedGameMode = GetSettings().Game.GameMode;
        savedSecret = GetSettings().Player.SecretLevelNumber;
        // A sprite's handle is 1000 plus its index: handle 1070 in a check means GUI sprite 70.
        for (int32_t i = 0; i < kGuiSpriteCount; ++i) {
            ResourceParameters parameters;
            parameters.Kind = 2;
            sprites.Entries[i].Clear();
            sprites.Entries[i].Set(uint32_t(1000 + i), parameters);
        }
        previousDrawer = SetTextBitmapTileDrawer(&RecordOverlayTile);
        g_overlayTiles = &tiles;
    }
    void TearDown() override
    {
        // The recorder is unhooked before anything is destroyed, so no late tile is written to a
        // list that is about to go.
        g_overlayTiles = nullptr;
        SetTextBitmapTileDrawer(previousDrawer);
        // The global font outlives the test, so it must let go of the face before the test gives
        // up its reference below.
        if (fontSet)
            GetGlobalFont(0)->SetFace(nullptr);
        if (testFace)
            testFace->Release();
        // The sprite set is a member of this fixture, not a set the interface created, so the
        // pointer is taken back before the GUI objects are destroyed.
        face->GuiSprites = nullptr;
        face->DestroyGuiObjects();
        GetSettings().Game.GameMode = savedGameMode;
        GetSettings().Player.SecretLevelNumber = savedSecret;
        // This value is static and would carry over into the next test.
        CDefaultPlayerInterface::FirstPersonFilterSprite = 0;
        ControlPanelTest::TearDown();
        clock.reset();
        InitTimer();
    }
    // The GUI with its text bitmaps, the sprite set of handles 1000 + index
    // and the tool icons of handles 501 to 513.
    void BuildAll()
    {
        BuildGui();
        face->CreateGuiObjects();
        if (face->GuiSprites)
            FreeGuiSprites(face->GuiSprites);
        face->GuiSprites = &sprites;
        for (int32_t i = 0; i < kToolIconCount; ++i) {
            face->ToolIcons[i] = ToolIconSprite{};
            face->ToolIcons[i].Texture = uint32_t(501 + i);
            face->ToolIcons[i].Loaded = 1;
        }
    }
    // The layout test font as the in-game font.
    void UseTestFont()
    {
        // The test keeps this reference to the face, and TearDown releases it.
        testFace = fonttest::LoadFace(fixtures::WriteF4pm(fonttest::LayoutFontDescription()));
        ASSERT_NE(testFace, nullptr);
        GetGlobalFont(0)->SetFace(testFace);
        GetGlobalFont(0)->SetColour(QvFontColour{0xFFFFFF, 0});
        // Raised last, so that TearDown leaves the global font alone when loading the face failed.
        fontSet = true;
    }
    // Adds a creature whose type draws with handle 2000 + type in the hand grid, so handle 2005
    // means type 5. Its type data is made on first use and shared by later creatures of that type.
    CCreature& HandCreature(uint8_t type)
    {
        if (!handWorld.GetCreatureType(type)) {
            CreatureTypeData& data = handWorld.AddCreatureType(type, 1);
            data.Animations[49].Kind = 2;
            data.Animations[49].Handle = 2000 + type;
        }
        auto creature = std::make_unique<CCreature>();
        creature->Type = kThingCreature;
        creature->TypeId = type;
        creatures.push_back(std::move(creature));
        // The creature is held by pointer, so this reference stays good when the vector grows.
        return *creatures.back();
    }
    uint32_t IconHandle(int32_t icon) const { return face->ToolIcons[icon].Texture; }

    std::optional<platform::ManualClock> clock;
    HandWorld handWorld;
    OverlayEngine overlay;
    GuiSpriteSet sprites;
    std::vector<TileSeen> tiles;
    TextBitmapTileDrawer previousDrawer = nullptr;
    QvFontFace* testFace = nullptr;
    bool fontSet = false;
    int32_t savedGameMode = 0;
    int32_t savedSecret = 0;
};

// ---- Chat -------------------------------------------------------------------------

TEST(InterfaceChatWord, RecipientMasksKeepBitsZeroTo29AndTheWordBits15And31)
{
    // The values test the edges of the encoding: bits 14 and 15 on either side of the fixed bit
    // 15, bit 29 as the highest kept, and an empty mask.
    const uint32_t masks[] = {0xFFFFFFFFu, 8u, 16u, 0x48u, 1u << 14, 1u << 15, 1u << 29, 0x3FFFFFFFu, 0u};
    for (uint32_t mask : masks) {
        SCOPED_TRACE(mask);
        const uint32_t word = CDefaultPlayerInterface::EncodeChatRecipients(mask);
        // Bits 15 and 31 are set whatever the mask. Masks 0 and 1 << 15 must still decode
        // differently, so mask bit 15 has to travel at another place in the word.
        EXPECT_EQ(word & 0x80008000u, 0x80008000u);
        EXPECT_EQ(CDefaultPlayerInterface::DecodeChatRecipients(word), mask & 0x3FFFFFFFu);
    }
    // Everybody's word is all ones.
    EXPECT_EQ(CDefaultPlayerInterface::EncodeChatRecipients(0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST_F(InterfaceDrawingTest, ChatRecordsBecomeLinesAtTheNextDrawForTheLocalNumberOnly)
{
    const char16_t* texts[] = {u"one", u"two", u"three", u"four"};
    for (const char16_t* text : texts) {
        WireChat chat = MakeWireChat(1u << 3, 0x8282, text);
        EXPECT_EQ(face->ReceiveChatMessage(&chat.result, chat.Size()), 1);
    }
    // Nothing shows before the main thread takes them.
    EXPECT_EQ(face->ChatLines[2].Expiry, 0u);
    // Half a second passes between receiving and taking, so the expiry check below shows that a
    // line's life counts from the moment it is taken.
    clock->AdvanceMilliseconds(500);
    const uint32_t now = GetTimerMilliseconds();
    face->TakeQueuedChatMessages();
    EXPECT_EQ(std::u16string(face->ChatLines[0].Text), u"two");
    EXPECT_EQ(std::u16string(face->ChatLines[1].Text), u"three");
    EXPECT_EQ(std::u16string(face->ChatLines[2].Text), u"four");
    EXPECT_EQ(face->ChatLines[2].Colour, 0x8282);
    EXPECT_EQ(face->ChatLines[2].Expiry, now + kChatLineLifeMs);
    EXPECT_EQ(face->ChatRedraw, 1);

    // Player 4's message leaves the lines alone.
    face->ChatRedraw = 0;
    // The record is accepted and queued all the same; the recipient test comes when the queue is
    // taken, which is why receiving still answers 1.
    WireChat other = MakeWireChat(1u << 4, 0x8181, u"not yours");
    EXPECT_EQ(face->ReceiveChatMessage(&other.result, other.Size()), 1);
    face->TakeQueuedChatMessages();
    EXPECT_EQ(std::u16string(face->ChatLines[2].Text), u"four");
    EXPECT_EQ(face->ChatRedraw, 0);
}

TEST_F(InterfaceDrawingTest, OnlyADeliveredRecordOfExactly262BytesIsTakenWithItsEndForced)
{
    fixtures::LogCapture log;
    struct Case {
        const char* what;
        size_t size;
        int32_t status;
        bool data;
        int32_t taken;
    };
    // Each refused case departs from the whole record in one respect: its length, its status or
    // its data pointer. One byte either way is enough to refuse it.
    const Case cases[] = {
        {"whole", 262, ZKRPLAY_GUARANTEED_DELIVERED, true, 1},   {"short", 261, ZKRPLAY_GUARANTEED_DELIVERED, true, 0},
        {"long", 263, ZKRPLAY_GUARANTEED_DELIVERED, true, 0},    {"empty", 0, ZKRPLAY_GUARANTEED_DELIVERED, true, 0},
        {"failed", 262, ZKRPLAY_GUARANTEED_FAILED, true, 0},     {"no data", 262, ZKRPLAY_GUARANTEED_DELIVERED, false, 0},
    };
    int32_t dropped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WireChat chat = MakeWireChat(0xFFFFFFFFu, 0x8080, u"hello", c.size);
        chat.result.status = c.status;
        if (!c.data)
            chat.result.data = nullptr;
        // Size() follows the cut or padded bytes, so the stated size agrees with what is really
        // there.
        EXPECT_EQ(face->ReceiveChatMessage(&chat.result, chat.Size()), c.taken);
        dropped += c.taken ? 0 : 1;
    }
    EXPECT_EQ(face->ReceiveChatMessage(nullptr, 274), 0);
    ++dropped;
    // Each refusal leaves one log line: five from the table and one for the null result, six in
    // all.
    EXPECT_EQ(log.CountLines("Chat message dropped"), dropped);
    // A record whose text runs to its end is cut at 127 characters.
    WireChat full = MakeWireChat(0xFFFFFFFFu, 0x8080, u"");
    // The text starts at byte 6, after the recipients and the colour, and fills the remaining 256
    // bytes with 128 characters and no terminator. Forcing the last one to zero leaves 127.
    for (size_t at = 6; at < 262; at += 2) {
        full.bytes[at] = 'q';
        full.bytes[at + 1] = 0;
    }
    EXPECT_EQ(face->ReceiveChatMessage(&full.result, full.Size()), 1);
    face->TakeQueuedChatMessages();
    EXPECT_EQ(std::u16string(face->ChatLines[2].Text), std::u16string(127, u'q'));
}

TEST_F(InterfaceDrawingTest, ChatLinesExpireAndTheBitmapIsRebuiltOnlyWhenRaised)
{
    BuildAll();
    UseTestFont();
    // Mode 3 is one in which chat is drawn; the end of the test switches to mode 1, where it is
    // not.
    GetSettings().Game.GameMode = 3;
    face->ShowMessageText(0x8181, u"abc");
    // Drawing renders the raised lines into the chat bitmap and lowers ChatRedraw again.
    face->Draw();
    EXPECT_EQ(face->ChatRedraw, 0);
    // The chat bitmap sits at the screen point of virtual (0, 288).
    const TextBitmap* chat = face->FindGuiText("Chat message history window Text");
    ASSERT_NE(chat, nullptr);
    // At this screen size four virtual units make one pixel, so 288 / 4 gives y = 72. The first
    // texture identifies the bitmap's top left tile.
    ASSERT_TRUE(std::any_of(tiles.begin(), tiles.end(),
                            [&](const TileSeen& t) { return t.x == 0 && t.y == 72 && t.texture == chat->Textures[0]; }));
    // The clock lands exactly on the end of the line's life, and the line must already be gone at
    // that millisecond.
    clock->AdvanceMilliseconds(kChatLineLifeMs);
    face->DrawChatLines();
    EXPECT_EQ(face->ChatLines[2].Expiry, 0u);
    // Outside multiplayer, or with the options open, no chat is drawn.
    tiles.clear();
    GetSettings().Game.GameMode = 1;
    face->Draw();
    EXPECT_TRUE(std::none_of(tiles.begin(), tiles.end(), [&](const TileSeen& t) { return t.texture == chat->Textures[0]; }));
}

// ---- Level end and subtitles --------------------------------------------------------

TEST_F(InterfaceDrawingTest, LevelEndTextByStatusGameModeContinueKeyAndSpecialLevel)
{
    // A text of 0 means that no level-end text is shown.
    struct Case {
        int32_t status, gameMode, continueKey, special, cameraMode, text;
    };
    // Status 2 gives 2901, or 1643 with a special level set. In mode 1 the continue key removes
    // the text, except in camera mode 18, which gives 1643; in mode 3 the key changes nothing.
    // Status 3 has a text in mode 3 but not in mode 1, and mode 4 shows none for either status.
    const Case cases[] = {
        {0, 1, 0, 0, 3, 0},        {2, 1, 0, 0, 3, 2901},     {2, 1, 0, 4, 3, 1643},   {2, 1, 1, 0, 3, 0},
        {2, 1, 1, 0, 18, 1643},    {2, 3, 1, 0, 3, 2901},     {2, 2, 0, 2, 3, 1643},   {3, 3, 0, 0, 3, 2901},
        {3, 1, 0, 0, 3, 0},        {2, 4, 0, 0, 3, 0},        {3, 4, 0, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << "/" << c.gameMode << "/" << c.continueKey << "/" << c.special
                                        << "/" << c.cameraMode);
        // All five inputs are set for each case, as the cases share one interface and would
        // otherwise inherit the previous values.
        handWorld.player.Status = c.status;
        GetSettings().Game.GameMode = c.gameMode;
        GetSettings().Player.SecretLevelNumber = c.special;
        face->ContinueKey = c.continueKey;
        overlay.camera.Mode = c.cameraMode;
        EXPECT_EQ(face->LevelEndTextId(), c.text);
    }
}

TEST_F(InterfaceDrawingTest, ATallSubtitleWaitsEightSecondsScrollsAPixelPer200msAndStops)
{
    UseTestFont();
    // At 100 pixels wide the bitmap has room for one 80-pixel word per line, which makes the text
    // far taller than its 60 pixels.
    ASSERT_EQ(CreateTextBitmap(&overlay, 100, 60, "FollowPathSubtitleTextBuffer", face->Subtitle), 1);
    // Ten words of 80 pixels, a line each, in a 60-pixel bitmap.
    std::string tall;
    for (int32_t i = 0; i < 10; ++i)
        tall += "abcdefgh ";
    face->DrawPathSubtitleText(7, tall.c_str());
    EXPECT_EQ(face->SubtitleScrolling, 1);
    // The overflow is how many pixels the text must move; it depends on the font's line height, so
    // it is read back and used as the expected final offset.
    const int32_t overflow = face->SubtitleOverflow;
    ASSERT_GT(overflow, 0);
    struct Step {
        uint32_t advanceMs;
        int32_t offset;
        int32_t scrolling;
    };
    // The advances add up. At 8000 and 8199 ms the offset is still 0, at 8200 it is 1, and at
    // 10200 it is (10200 - 8000) / 200 = 11. The last step is long enough for 511 pixels, so the
    // offset stops at the overflow and scrolling ends.
    const Step steps[] = {{7999, 0, 1}, {1, 0, 1}, {199, 0, 1}, {1, 1, 1}, {2000, 11, 1}, {100000, overflow, 0}};
    for (const Step& step : steps) {
        clock->AdvanceMilliseconds(step.advanceMs);
        // The same id and text are passed each time, so the running scroll carries on instead of
        // starting over.
        face->DrawPathSubtitleText(7, tall.c_str());
        EXPECT_EQ(face->SubtitleOffset, step.offset);
        EXPECT_EQ(face->SubtitleScrolling, step.scrolling);
    }
    // Drawn at (0, H - H / 8).
    EXPECT_TRUE(std::any_of(tiles.begin(), tiles.end(), [](const TileSeen& t) { return t.x == 0 && t.y == 480 - 60; }));
    // A short text renders once and does not scroll.
    face->DrawPathSubtitleText(8, "abc");
    EXPECT_EQ(face->SubtitleScrolling, 0);
    EXPECT_EQ(face->LastSubtitleId, 8u);
    // The test created this bitmap itself, so it also frees it.
    FreeTextBitmap(face->Subtitle);
}

// ---- The hand and the tool icons -------------------------------------------------------

TEST_F(InterfaceDrawingTest, NineThingsDrawEightAndTheOverflowSign)
{
    // Types 1 to 9 go into the hand in order, so the drawn handles 2001 to 2009 also tell each
    // thing's place in it.
    BuildAll();
    for (int32_t i = 0; i < 9; ++i)
        handWorld.hand.push_back(HandCreature(uint8_t(1 + i)).TagId);
    QvPoint at;
    ASSERT_EQ(face->DrawHandContents(100, 50, &at), 1);
    // Origin (100 + 82, 50 + 10); the out point 2 left and 2 down.
    EXPECT_EQ(at.x, 180);
    EXPECT_EQ(at.y, 62);
    // Eight things and the overflow sign.
    ASSERT_EQ(overlay.sprites.size(), 9u);
    const QvPoint slots[8] = {{0, 0}, {32, 0}, {64, 0}, {96, 0}, {0, 32}, {32, 32}, {64, 32}, {96, 32}};
    for (int32_t j = 0; j < 8; ++j) {
        // Slot 0 shows handle 2009 and slot 7 shows 2002. The first thing picked up, 2001, is the
        // one left out in favour of the sign.
        SCOPED_TRACE(j);
        // The last thing in the hand comes first.
        EXPECT_EQ(overlay.sprites[size_t(j)].handle, 2000u + uint32_t(9 - j));
        EXPECT_EQ(overlay.sprites[size_t(j)].x, 182 + slots[j].x);
        EXPECT_EQ(overlay.sprites[size_t(j)].y, 60 + slots[j].y);
        EXPECT_EQ(overlay.sprites[size_t(j)].width, 32);
        EXPECT_EQ(overlay.sprites[size_t(j)].layer, 1);
    }
    // GUI sprite 70 stands in a fifth column of the lower row, at (310, 92), just right of the
    // last slot.
    EXPECT_EQ(overlay.sprites[8].handle, 1070u);
    EXPECT_EQ(overlay.sprites[8].x, 182 + 128);
    EXPECT_EQ(overlay.sprites[8].y, 60 + 32);
    // An empty hand draws nothing and places no overlay.
    handWorld.hand.clear();
    overlay.sprites.clear();
    EXPECT_EQ(face->DrawHandContents(100, 50, &at), 0);
    EXPECT_TRUE(overlay.sprites.empty());
}

TEST_F(InterfaceDrawingTest, AFreshPickUpShowsInSlotZeroAndOnceOnlyAfterConfirmation)
{
    BuildAll();
    handWorld.hand.push_back(HandCreature(1).TagId);
    const uint16_t fresh = HandCreature(2).TagId;
    PendingHandEntry entry;
    // The fresh thing is known only through this pending entry; the world's hand does not list it
    // yet.
    entry.Thing = fresh;
    face->SetPendingEntry(0, entry);
    face->PendingHandCount = 1;
    // The out point is optional, and null is passed here.
    face->DrawHandContents(0, 0, nullptr);
    // The pending thing comes first, ahead of the one the world already holds.
    ASSERT_EQ(overlay.sprites.size(), 2u);
    EXPECT_EQ(overlay.sprites[0].handle, 2002u);
    EXPECT_EQ(overlay.sprites[0].x, 82);
    // Confirmed: the world holds it, drawn once.
    handWorld.hand.push_back(fresh);
    // The entry is still pending while the world lists the thing too, so both sources now name it
    // and it must not be drawn twice.
    overlay.sprites.clear();
    face->DrawHandContents(0, 0, nullptr);
    ASSERT_EQ(overlay.sprites.size(), 2u);
    EXPECT_EQ(overlay.sprites[0].handle, 2002u);
    EXPECT_EQ(overlay.sprites[1].handle, 2001u);
    // Its drop requested: no longer shown.
    entry.DropRequested = 1;
    // The world still holds the thing, yet the requested drop is enough to hide it at once.
    face->SetPendingEntry(0, entry);
    overlay.sprites.clear();
    face->DrawHandContents(0, 0, nullptr);
    ASSERT_EQ(overlay.sprites.size(), 1u);
    EXPECT_EQ(overlay.sprites[0].handle, 2001u);
}

TEST_F(InterfaceDrawingTest, ToolIconsOverTheGuiShiftLeftAndCarryTheNoGoOverlay)
{
    BuildAll();
    struct Case {
        int32_t tool;
        uint8_t special;
        int32_t icon;
    };
    // For tool 5 the special type chooses the icon: 127 gives the kill icon and 140 the transfer
    // icon. The other tools have one icon each.
    const Case cases[] = {{3, 0, kToolIconPlaceRoom}, {4, 0, kToolIconSell},      {5, 127, kToolIconKill},
                          {5, 140, kToolIconTransfer}, {6, 0, kToolIconPlaceDoor}, {7, 0, kToolIconPlaceTrap},
                          {10, 0, kToolIconQuery}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        face->ToolState = c.tool;
        face->SpecialObjectType = c.special;
        face->ToolValue = 0;
        for (int32_t overGui : {0, 1}) {
            face->PointerOverGui = overGui;
            face->Flags = 0;
            overlay.sprites.clear();
            face->DrawToolIcon(200, 100);
            // Over the GUI the icon moves 40 pixels left: x is 242 there and 282 elsewhere.
            const int32_t x = 200 - (overGui ? 40 : 0) + 82;
            // Filtering by handle keeps the no-go overlay, which is drawn as well over the GUI,
            // out of the count.
            const auto icon = overlay.WithHandle(IconHandle(c.icon));
            ASSERT_EQ(icon.size(), 1u);
            EXPECT_EQ(icon[0].x, x);
            EXPECT_EQ(icon[0].y, 110);
            EXPECT_EQ(icon[0].layer, 1);
            EXPECT_EQ(overlay.WithHandle(IconHandle(kToolIconNoGo)).size(), overGui ? 1u : 0u);
        }
    }
    // Bit 2 (the dismiss place) keeps the no-go off; bit 0 or the options
    // hide everything.
    face->ToolState = 4;
    face->PointerOverGui = 1;
    face->Flags = 0x04;
    overlay.sprites.clear();
    face->DrawToolIcon(200, 100);
    EXPECT_TRUE(overlay.WithHandle(IconHandle(kToolIconNoGo)).empty());
    face->Flags = 0x01;
    overlay.sprites.clear();
    face->DrawToolIcon(200, 100);
    EXPECT_TRUE(overlay.sprites.empty());
    face->Flags = 0;
    face->OptionsOpen = 1;
    // The list is still empty from the check before, so a sprite found now could come only from
    // this call.
    face->DrawToolIcon(200, 100);
    EXPECT_TRUE(overlay.sprites.empty());
}

TEST_F(InterfaceDrawingTest, ARoomToolOverADiggableTileShowsNoIconAndCostsShowTheirColour)
{
    BuildAll();
    face->ToolState = 3;
    face->PointerOverGui = 0;
    // A picked map tile with Tag set is one the pointer could mark for digging, and that takes
    // precedence over the room icon.
    face->Pick.HitKind = kPickMapTile;
    face->Pick.Tag = 1;
    face->DrawToolIcon(200, 100);
    EXPECT_TRUE(overlay.sprites.empty());
    // A tile that may not be tagged shows the icon and its cost.
    face->Pick.Tag = 0;
    // A negative tool value is a cost. 300 is more than the 100 the player has, and it needs three
    // digits.
    face->ToolValue = -300;
    handWorld.player.Money = 100;
    // The digits must be loaded before a cost can be drawn.
    ASSERT_EQ(face->LoadDigitSprites(), 1);
    face->DrawToolIcon(200, 100);
    EXPECT_EQ(overlay.WithHandle(IconHandle(kToolIconPlaceRoom)).size(), 1u);
    EXPECT_GE(overlay.sprites.size(), 4u);   // the icon and three digits
}

TEST_F(InterfaceDrawingTest, HeldThingAnimationSpinsAtThePointer)
{
    BuildAll();
    CCreature& held = HandCreature(5);
    CreatureTypeData* type = handWorld.GetCreatureType(5);
    // The held animation is number 11, found through the type's index table. It gets a handle of
    // its own, so it cannot be mistaken for the hand grid's 2005.
    type->Animations[type->GetAnimationIndex(11)].Kind = 2;
    type->Animations[type->GetAnimationIndex(11)].Handle = 3011;
    handWorld.hand.push_back(held.TagId);
    // Brings the timer to 250 ms within its second, because the phase and rotation below depend on
    // the time.
    clock->AdvanceMilliseconds(250 - GetTimerMilliseconds() % 1000);
    face->DrawHeldThingAnimation(300, 200);
    const auto drawn = overlay.WithHandle(3011);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].x, 300);
    EXPECT_EQ(drawn[0].y, 200);
    EXPECT_EQ(drawn[0].width, 200);
    // A quarter of a second gives phase 1024, a quarter of 4096.
    EXPECT_EQ(overlay.lastPhase, 1024);
    EXPECT_EQ(overlay.lastRotation[0], 0x700);
    EXPECT_EQ(overlay.lastRotation[1], 0x100);
}

TEST_F(InterfaceDrawingTest, FirstPersonFiltersByCreatureTypeAndTheFrozenLayer)
{
    BuildAll();
    struct Case {
        uint8_t type;
        int32_t sprite;
    };
    // The order matters, since type 0 keeps the filter in force: after 30 it stays at 109, but
    // after 7, which has none and clears it, it stays at 0.
    const Case cases[] = {{12, 110}, {13, 107}, {28, 107}, {22, 108}, {25, 109}, {30, 109}, {0, 109}, {7, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        overlay.sprites.clear();
        face->SetFirstPersonFilter(c.type);
        EXPECT_EQ(CDefaultPlayerInterface::FirstPersonFilterSprite, c.sprite);
        if (c.sprite) {
            // Setting a filter also draws it at once, over the whole 640 by 480 screen. With type
            // 0 the kept filter is drawn again.
            ASSERT_EQ(overlay.sprites.size(), 1u);
            EXPECT_EQ(overlay.sprites[0].handle, 1000u + uint32_t(c.sprite));
            EXPECT_EQ(overlay.sprites[0].width, 640);
            EXPECT_EQ(overlay.sprites[0].height, 480);
            EXPECT_EQ(overlay.sprites[0].layer, 9);
        } else {
            EXPECT_TRUE(overlay.sprites.empty());
        }
    }
    overlay.sprites.clear();
    face->DrawFullScreenSprite(112);
    ASSERT_EQ(overlay.sprites.size(), 1u);
    // Lower layers are nearer, so sprite 112 lies in front of a creature filter on layer 9.
    EXPECT_EQ(overlay.sprites[0].layer, 8);
}

TEST_F(InterfaceDrawingTest, DrawQueuesTheNoGoIconWhileTheCameraIsLockedAndSkipsTheGuiInTheMap)
{
    BuildAll();
    overlay.camera.Mode = 3;
    // A lock count above zero is what brings up GUI sprite 236, handle 1236; back at zero the next
    // draw leaves it out.
    overlay.camera.LockCount = 1;
    face->Draw();
    EXPECT_EQ(overlay.WithHandle(1000 + 236).size(), 1u);
    overlay.camera.LockCount = 0;
    overlay.sprites.clear();
    face->Draw();
    EXPECT_TRUE(overlay.WithHandle(1000 + 236).empty());
    // The map view: the GUI pass's panel band is not drawn; the map's
    // screen size is recorded.
    overlay.sprites.clear();
    // In camera mode 7 Draw takes the map path: GUI sprite 71, handle 1071, stays out, and the
    // panel size becomes that of the full screen.
    overlay.camera.Mode = 7;
    face->Draw();
    EXPECT_TRUE(overlay.WithHandle(1000 + 71).empty());
    EXPECT_EQ(face->MapPanelWidth, 640);
    EXPECT_EQ(face->MapPanelHeight, 480);
}


// ---- The overlays as pictures -----------------------------------------------------------

// The queued sprites as rectangles in a colour of their handle, the text
// bitmaps' tiles with their own pixels, filled from the farthest layer to
// the nearest on a black screen.
goldentest::Picture RenderOverlays(int32_t width, int32_t height, const std::vector<OverlayEngine::Sprite>& sprites,
                                   const std::vector<TileSeen>& tiles, const std::vector<const TextBitmap*>& bitmaps)
{
    goldentest::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(size_t(width) * size_t(height), 0xFF000000u);
    // One of the two pointers is set and the other null. They point into the caller's vectors,
    // which stay unchanged while the picture is made.
    struct Item {
        int32_t layer;
        const OverlayEngine::Sprite* sprite;
        const TileSeen* tile;
    };
    std::vector<Item> items;
    for (const auto& sprite : sprites)
        items.push_back({sprite.layer, &sprite, nullptr});
    // Tile depths are a tenth of the layer, so 0.30 becomes layer 3 on the sprites' scale. The
    // added half rounds, so that a depth a hair too small is not cut to the layer below.
    for (const auto& tile : tiles)
        items.push_back({int32_t(tile.depth * 10.0f + 0.5f), nullptr, &tile});
    // Farthest first, so nearer items paint over them. The sort is stable: within one layer
    // sprites keep their queue order, and tiles, added after them, come out on top.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.layer > b.layer; });
    for (const Item& item : items) {
        if (item.sprite) {
            const auto& s = *item.sprite;
            // Multiplying with wraparound spreads neighbouring handles over very different
            // colours. Each channel is 64 plus a byte masked with 191, so it lies between 64 and
            // 255 and never blends into the black background.
            const uint32_t hash = s.handle * 2654435761u;
            const uint32_t colour = 0xFF000000u | ((64 + ((hash >> 24) & 191)) << 16) |
                                    ((64 + ((hash >> 16) & 191)) << 8) | (64 + ((hash >> 8) & 191));
            // The limits clip the rectangle to the picture, so a sprite partly or wholly off
            // screen writes nothing outside the pixel array.
            for (int32_t y = std::max(0, s.y); y < std::min(height, s.y + s.height); ++y)
                for (int32_t x = std::max(0, s.x); x < std::min(width, s.x + s.width); ++x)
                    picture.pixels[size_t(y) * size_t(width) + size_t(x)] = colour;
            continue;
        }
        const TileSeen& t = *item.tile;
        // The texture number finds the bitmap and the tile within it. Null or invalid bitmaps are
        // passed over, and a tile whose bitmap is not in the list paints nothing.
        for (const TextBitmap* bitmap : bitmaps) {
            for (int32_t k = 0; bitmap && bitmap->Valid && k < bitmap->Columns * bitmap->Rows; ++k) {
                if (bitmap->Textures[k] != t.texture)
                    continue;
                // Tiles are numbered row by row: in a bitmap of three columns, tile 4 is column 1
                // of row 1 and starts at (128, 32).
                const int32_t left = (k % bitmap->Columns) * kTextBitmapTileWidth;
                const int32_t top = (k / bitmap->Columns) * kTextBitmapTileHeight;
                for (int32_t y = 0; y < kTextBitmapTileHeight; ++y)
                    for (int32_t x = 0; x < kTextBitmapTileWidth; ++x) {
                        const int32_t sx = left + x, sy = top + y, dx = t.x + x, dy = t.y + y;
                        // The tiles can reach past the bitmap they cover: three of 128 pixels span
                        // 384 for a width of 300. Points beyond the surface are skipped, as are
                        // those off screen.
                        if (sx >= bitmap->Surface.width || sy >= bitmap->Surface.height || dx < 0 || dy < 0 ||
                            dx >= width || dy >= height)
                            continue;
                        uint32_t value = 0;
                        // Rows are found by the pitch, which need not equal width times 4, and the
                        // copy avoids reading a pixel through a wrongly typed pointer.
                        std::memcpy(&value, bitmap->Surface.data + size_t(sy) * size_t(bitmap->Surface.pitch) + size_t(sx) * 4, 4);
                        // Black counts as see-through, so the sprites behind the text stay visible
                        // around the letters.
                        if (value & 0xFFFFFFu)
                            picture.pixels[size_t(dy) * size_t(width) + size_t(dx)] = 0xFF000000u | value;
                    }
            }
        }
    }
    return picture;
}

TEST_F(InterfaceDrawingTest, OverlayPicturesAtTwoScreenSizes)
{
    struct Size {
        int32_t width, height;
    };
    fixtures::TempDir failures;
    // The sample English language: its fonts and its character map.
    fixtures::TempDir language;
    std::string why;
    // Success is 0 here, unlike the calls below that answer 1. The folder's last part must match
    // the language name given to the text system.
    ASSERT_EQ(tools::MakeEnglishLanguageFolder(std::filesystem::path(language.Path()) / "English",
                                               tools::kDefaultFontFolder, &why),
              0)
        << why;
    SetTextFolder(language.Path().c_str());
    SetTextLanguageNameSource([] { return "English"; });
    ASSERT_EQ(OpenTextSystem(), 1);
    // Undoes the language set-up on leaving the test, also when a later ASSERT returns early. It
    // is declared after the temporary folder and so is destroyed first, closing the text system
    // while its files still exist.
    struct CloseLanguage {
        ~CloseLanguage()
        {
            CloseTextSystem();
            SetTextLanguageNameSource(nullptr);
            SetTextFolder(nullptr);
        }
    } closeLanguage;
    ASSERT_EQ(handWorld.Players.Init(&handWorld), 1);
    // Indexed by player number minus one: 3 is keeper, 4 is rival and 5 is third, the names that
    // begin the chat lines below.
    const char16_t* names[] = {u"hero", u"neutral", u"keeper", u"rival", u"third"};
    for (int32_t number = 1; number <= 5; ++number) {
        uint16_t tag = 0;
        ASSERT_EQ(handWorld.Players.CreatePlayer(number, &tag), 1);
        const std::u16string name = names[number - 1];
        std::copy(name.begin(), name.end(), handWorld.Players.GetPlayerByNumber(number)->Name);
    }
    for (const Size size : {Size{640, 480}, Size{1024, 768}}) {
        SCOPED_TRACE(size.width);
        // The new size must reach the GUI before BuildAll, which lays out for the current screen.
        ASSERT_EQ(GetDisplay().SetScreenMode({size.width, size.height, 32, 0, 0, 0}), 1);
        face->Gui.RefreshScreenSize();
        // Clears what the previous round built. The fixture's sprite set is detached first, so
        // that BuildAll does not hand it to FreeGuiSprites.
        face->GuiSprites = nullptr;
        face->DestroyGuiObjects();
        face->Gui.DeleteGadgets();
        BuildAll();
        GetSettings().Game.GameMode = 3;
        // Without this the second size would start with the first round's nine things still in the
        // hand.
        handWorld.hand.clear();
        for (int32_t i = 0; i < 9; ++i)
            handWorld.hand.push_back(HandCreature(uint8_t(1 + i)).TagId);
        for (const char16_t* text : {u"keeper hello", u"rival good luck", u"third abc"})
            face->ShowMessageText(0x8181, text);
        face->Flags = 0x20 | 0x08;
        face->ToolState = 0;
        face->PointerOverGui = 0;
        // The pointer sits in the upper middle, at (320, 160) on the small screen, well away from
        // the tool icon at (160, 320).
        ASSERT_TRUE(fixtures::MovePointerTo(size.width / 2, size.height / 3));
        tiles.clear();
        overlay.sprites.clear();
        overlay.camera.Mode = 3;
        face->GuiEnabled = 0;   // the GUI pass has pictures of its own
        face->Draw();
        // The room tool over the GUI with its cost, the no-go overlay.
        face->ToolState = 3;
        face->PointerOverGui = 1;
        // A cost of 250 against 1000 in hand is one the player can pay.
        face->ToolValue = -250;
        handWorld.player.Money = 1000;
        ASSERT_EQ(face->LoadDigitSprites(), 1);
        face->DrawToolIcon(size.width / 4, size.height * 2 / 3);
        // The chat history and the player names are the two bitmaps whose pixels are painted.
        // FindGuiText is not checked here, as the renderer passes over a null entry.
        const std::vector<const TextBitmap*> bitmaps = {face->FindGuiText("Chat message history window Text"),
                                                       face->FindGuiText("Player Name Text")};
        const std::string name = "overlays_" + std::to_string(size.width) + "x" + std::to_string(size.height);
        // The name carries the size, as in overlays_640x480, so each screen size has a stored
        // picture of its own.
        goldentest::ExpectGoldenPicture(fixtures::SourcePath("tests/game/pc/InterfaceDrawingGolden"), failures.Path(),
                                        name, RenderOverlays(size.width, size.height, overlay.sprites, tiles, bitmaps));
    }
}

} // namespace
