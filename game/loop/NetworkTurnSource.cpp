// The program's network turn source: the static session, the world's
// loading screens, and the running game as the game manager holds it.
#include <cstring>

#include "game/loop/GameEndText.h"
#include "game/loop/GameManager.h"
#include "game/loop/LockstepGame.h"
#include "game/loop/LockstepSession.h"
#include "game/loop/NetworkCommunication.h"
#include "game/pc/PlayerInterface.h"
#include "game/players/Player.h"
#include "game/world/LoadingScreen.h"
#include "game/world/World.h"
#include "library/Log.h"
#include "library/StringTable.h"
#include "library/TextFormat.h"
#include "library/TextSystem.h"

namespace {

// The second general table's row of the notice that a player left, its
// one tag (the player's name) and the notice's size in bytes and in wide
// characters.
constexpr uint32_t kPlayerLeftRow = 1514;
constexpr uint32_t kPlayerLeftNameTag = 1;
constexpr size_t kPlayerLeftBytes = 512;

// The game as the turn source's game manager holds it; every call finds
// the world anew, so it follows the game manager from game to game.
class CProgramLockstepGame final : public CLockstepGame {
public:
    explicit CProgramLockstepGame(CNetworkCommunication& source) : m_source(source) {}

    uint32_t GetGameTurn() override { return m_source.GameManager ? m_source.GameManager->GameTurn : 0; }
    int32_t GetTurnsPerSecond() override { return m_source.GameManager ? m_source.GameManager->TurnsPerSecond : 4; }
    uint32_t GetGameSeed() override { return World() ? World()->GetGameSeed() : 0; }
    uint32_t ComputeChecksum() override { return World() ? World()->ComputeChecksum() : 0; }
    int32_t StampCommandSender(PlayerCommand& command, int32_t position) override
    {
        return World() ? ::StampCommandSender(*World(), command, position) : 0;
    }
    // The end's text is shown at once as a notice too, the way the notice
    // that a player left is: the player learns why the game stopped (the
    // host gone, the session lost) while the game is still on the screen,
    // not only on the screen after it.
    void EndGame(int32_t textId) override
    {
        GameEndTextId = textId;
        if (World())
            World()->SetGameOver(1);
        CPlayerInterface* view = m_source.GameManager ? m_source.GameManager->PlayerInterface : nullptr;
        const char* text = textId > 0 ? GetText(uint32_t(textId)) : nullptr;
        if (!view || !text)
            return;
        char16_t wide[kPlayerLeftBytes] = {};
        TextToWide(text, wide, kPlayerLeftBytes);
        view->ShowMessageText(uint16_t(kPlayerLeftMessageValue), wide);
    }
    void RemovePlayerFromGame(const PlayerCommand& command, int32_t quit) override
    {
        if (World())
            World()->RemovePlayerFromGame(command, quit);
    }
    void ShowPlayerLeft(int32_t worldPlayerNumber) override
    {
        CWorld* world = World();
        CPlayerInterface* view = m_source.GameManager ? m_source.GameManager->PlayerInterface : nullptr;
        if (!world || !view)
            return;
        CPlayer* player = world->FindLivePlayerByNumber(worldPlayerNumber);
        char16_t name[kPlayerNameLength + 1] = {};
        if (player)
            std::memcpy(name, player->Name, sizeof player->Name);
        char narrow[kPlayerLeftBytes] = {};
        QvUniStringVTag tag(kPlayerLeftNameTag, name);
        if (QvStringTable::FormatNarrow(GetAuxTextTable(), narrow, sizeof narrow, kPlayerLeftRow, &tag) < 0)
            LogMessage("Network: the notice that a player left cannot be formatted\n");
        char16_t wide[kPlayerLeftBytes] = {};
        TextToWide(narrow, wide, kPlayerLeftBytes);
        view->ShowMessageText(uint16_t(kPlayerLeftMessageValue), wide);
    }

private:
    CWorld* World() { return m_source.GameManager ? m_source.GameManager->World : nullptr; }
    CNetworkCommunication& m_source;
};

} // namespace

CNetworkCommunication& GetNetworkCommunication()
{
    static CNetworkCommunication source(GetStaticLockstepSession(), &SetLoadingSession);
    static CProgramLockstepGame game(source);
    source.SetGame(&game);
    return source;
}
