// The reward show and the alert tablets: spinning tablets that present the
// previous and the current level's rewards with the mentor's line and fly
// to the panel tab where each is found, and that announce a fight, an alarm
// or a call to arms by flying to the alert buttons. Presentation only: the
// sparkles draw from the interface's own seed and the show's one effect on
// the game travels as player commands.
#include <cmath>
#include <cstdint>

#include "engine/EngineInterface.h"
#include "engine/Matrix3.h"
#include "engine/ScreenPrimitives.h"
#include "game/bridge/Camera.h"
#include "game/gui/GadgetSounds.h"
#include "game/loop/GameManager.h"
#include "game/pc/DefaultPlayerInterface.h"
#include "game/players/Player.h"
#include "game/things/RenderInfo.h"
#include "game/world/World.h"
#include "library/Log.h"
#include "library/Random.h"
#include "library/Settings.h"
#include "library/gfx/SystemServices.h"
#include "sound/SoundSystem.h"
#include "sound/SpeechSystem.h"

namespace {

constexpr int32_t kPanelTabWindow = 18;
constexpr int32_t kTalismanWindow = 41;
constexpr int32_t kAlertWindow = 43;
constexpr int32_t kFightKey = 1;
constexpr int32_t kCallToArmsKey = 2;
constexpr int32_t kAlarmKey = 3;
// Steps 0 to 31 move the tablet. Step 32 shrinks it slightly, step 33 sets the final scale, and
// from then on the hold may begin.
constexpr int32_t kFlightSteps = 32;
// Compared after the step counter has been raised, so the hold is first considered in the call
// that enters with Step 34 and leaves with 35.
constexpr int32_t kHoldFromStep = 34;
// Reward indices run from 0 to 4. PresentReward answers 0 for index 5, which ends the show even
// when no zero id was met.
constexpr int32_t kMaxRewards = 5;
constexpr int32_t kSpeechFade = 50;
constexpr int32_t kAlertSoundRow = 15;
constexpr int32_t kFightStartSample = 811;
constexpr int32_t kFightEndSample = 812;
// Both faces are the reward id scaled to 4096 units over the 52 rows, as PresentReward does it: 31
// * 4096 / 52 = 2441 and 7 * 4096 / 52 = 551. They must be recomputed if the row count changes.
constexpr uint16_t kFightFace = 2441;          // reward 31's face
constexpr uint16_t kCallToArmsFace = 551;      // reward 7's face
// Three quarters of a turn, since 2048 angle units make a full one.
constexpr int32_t kAlarmStartAngle = 1536;
constexpr uint32_t kAlertDelayMs = 2000;
constexpr uint32_t kRewardEndDelayMs = 500;
constexpr int32_t kAlertDetail = 3;
constexpr int32_t kFullSparkleDetail = 5;
constexpr float kRewardScale = 0.75f;
constexpr float kAlertScale = 0.15f;
constexpr int32_t kCameraModeWalk = 2;
constexpr int32_t kCameraModeMap = 7;
constexpr int32_t kCameraModeFree = 10;
constexpr int32_t kCameraModeFreeClose = 11;
constexpr int32_t kCameraModePath = 18;
// The player's flag bit the level's end leaves to the show (read here,
// cleared in the turn), and the interface's own bit 20.
constexpr uint32_t kPlayerFlagLeaveAfterRewards = 1u << 21;
constexpr int32_t kCommandLeaveGame = 1;
constexpr int32_t kCommandFinishLevel = 134;
constexpr int32_t kCommandRewardShowEnded = 86;
// Virtual points: the reward tablet's start, the alerts' starts, and the
// call to arms' start off screen (640 x 480 pixels, 4 virtual units each).
constexpr QvPoint kRewardStart{1280, 800};
constexpr QvPoint kFightStart{1840, 240};
constexpr QvPoint kAlarmStart{2400, 240};
constexpr QvPoint kOffScreenCallToArms{530 * 4, 60 * 4};
constexpr uint32_t kSparkleFlag = 4;
constexpr int32_t kSparkleLayer = 1;

// Page of each reward id (0 none: the creature tab).
constexpr uint8_t kRewardPages[CDefaultPlayerInterface::kRewardRowCount] = {
    0, 3, 3, 3, 3, 1, 1, 2, 1, 2, 2, 2, 1, 2, 3, 3, 2, 3, 1, 1, 3, 1, 2, 2, 1, 2,
    3, 1, 2, 1, 2, 0, 3, 3, 2, 3, 3, 2, 0, 1, 2, 1, 1, 1, 3, 2, 0, 3, 1, 0, 0, 0,
};

using Row = CDefaultPlayerInterface::RewardRow;
// Indexed directly by reward id, so a row must stand at the position its first field names. The
// closing row with id -1 lies past the valid ids and marks the end for a reader that walks the
// table.
constexpr Row kRewardRows[CDefaultPlayerInterface::kRewardRowCount + 1] = {
    {0, u"None", 0, 0, 1},
    {1, u"Alarm", 295, 1369, 1},
    {2, u"Barricade", 314, 1366, 1},
    {3, u"Boulder", 294, 1377, 1},
    {4, u"Braced", 306, 1373, 1},
    {5, u"Bridge_Stone", 242, 1370, 1},
    {6, u"Bridge_Wooden", 236, 1360, 1},
    {7, u"Call_To_Arms", 283, 1368, 1},
    {8, u"Casino", 239, 1371, 1},
    {9, u"Chicken", 292, 1392, 0},
    {10, u"Create_Gold", 290, 1385, 0},
    {11, u"Create_Imp", 284, 1352, 0},
    {12, u"Dark_Library", 232, 1350, 1},
    {13, u"Earthquake", 287, 1374, 0},
    {14, u"Fear", 299, 1363, 1},
    {15, u"Fireburst", 296, 1390, 1},
    {16, u"Freeze", 298, 1381, 1},
    {17, u"Gas", 293, 1372, 1},
    {18, u"Graveyard", 240, 1379, 1},
    {19, u"Guard_Room", 238, 1358, 1},
    {20, u"Guard_Post", 0, 1362, 1},
    {21, u"Hatchery", 230, 1394, 1},
    {22, u"Heal", 289, 1365, 0},
    {23, u"Inferno", 288, 1389, 0},
    {24, u"Lair", 229, 1395, 1},
    {25, u"Lightning", 297, 1386, 1},
    {26, u"Magic_Door", 310, 1383, 1},
    {27, u"Pit", 235, 1384, 1},
    {28, u"Possess", 282, 1359, 0},
    {29, u"Prison", 234, 1361, 1},
    {30, u"Reaper_Talisman04", 0, 0, 1},
    {31, u"Fight", 0, 0, 0},
    {32, u"Secret_Door", 312, 1387, 1},
    {33, u"Sentry", 301, 1356, 1},
    {34, u"Sight_Of_Evil", 281, 1367, 0},
    {35, u"Spike", 302, 1375, 1},
    {36, u"Steel_Door", 308, 1378, 1},
    {37, u"Summon_Reaper", 285, 1382, 0},
    {38, u"<Not Used>", 0, 0, 0},
    {39, u"Temple", 241, 1388, 1},
    {40, u"Thunderbolt", 286, 1353, 0},
    {41, u"Torture", 237, 1364, 1},
    {42, u"Training", 231, 1351, 1},
    {43, u"Treasury", 228, 1354, 1},
    {44, u"Trigger", 300, 1376, 1},
    {45, u"Turncoat", 291, 1380, 0},
    {46, u"<Not Used>", 0, 0, 0},
    {47, u"Wood_Door", 304, 1357, 1},
    {48, u"Workshop", 233, 1355, 1},
    {49, u"Reaper_Talisman01", 0, 0, 1},
    {50, u"Reaper_Talisman02", 0, 0, 1},
    {51, u"Reaper_Talisman03", 0, 0, 1},
    {-1, u"", 0, 0, 0},
};

// The talismans fly to the reaper talisman's button.
bool FliesToTalisman(int32_t id)
{
    return id == 30 || (id >= 49 && id <= 51);
}

// Turns an angle of 2048 units a turn into radians with the sense reversed: 512 becomes minus a
// half pi.
float RadiansOf(int32_t angle)
{
    return -float(angle) * 3.14159265358979f / 1024.0f;
}

int32_t GlobalDetailLevel()
{
    return GetSettings().Video.MachineSpecLevel;
}

// Finds the first gadget of a window that satisfies match. Without a match it falls back to the
// window's first gadget, so a tablet still has somewhere to fly. Null comes back only when the
// window is missing or has no gadgets.
CButton* GadgetOf(CGuiManager& gui, int32_t windowId, bool (*match)(const CButton&, int32_t), int32_t value)
{
    CWindow* window = gui.FindWindow(windowId);
    if (!window)
        return nullptr;
    for (CButton* gadget = window->FirstGadget; gadget; gadget = gadget->Next)
        if (match(*gadget, value))
            return gadget;
    return window->FirstGadget;
}

QvPoint CentreOf(const CButton& gadget)
{
    QvRect rect;
    gadget.GetScreenRect(rect);
    return QvPoint{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

} // namespace

const CDefaultPlayerInterface::RewardRow* CDefaultPlayerInterface::RewardTable()
{
    return kRewardRows;
}

const uint8_t* CDefaultPlayerInterface::RewardPages()
{
    return kRewardPages;
}

// ---- Flight targets ----------------------------------------------------------

int32_t CDefaultPlayerInterface::GetPanelTabCentre(QvPoint& out, int32_t value)
{
    // On failure out is left untouched. Callers rely on this: they preset it to the tablet's
    // start, so a tablet without a target shrinks where it stands.
    if (!GuiBuilt)
        return 0;
    CButton* tab = GadgetOf(Gui, kPanelTabWindow, [](const CButton& g, int32_t v) { return g.Param2 == v; }, value);
    if (!tab)
        return 0;
    out = CentreOf(*tab);
    return 1;
}

// Same contract as GetPanelTabCentre, but the button is matched by its key, and an unknown key
// yields the first alert button.
int32_t CDefaultPlayerInterface::GetAlertButtonCentre(QvPoint& out, int32_t key)
{
    if (!GuiBuilt)
        return 0;
    CButton* button = GadgetOf(Gui, kAlertWindow, [](const CButton& g, int32_t k) { return g.KeyId == k; }, key);
    if (!button)
        return 0;
    out = CentreOf(*button);
    return 1;
}

int32_t CDefaultPlayerInterface::GetTalismanCentre(QvPoint& out)
{
    CWindow* window = GuiBuilt ? Gui.FindWindow(kTalismanWindow) : nullptr;
    if (!window || !window->FirstGadget)
        return 0;
    out = CentreOf(*window->FirstGadget);
    return 1;
}

// ---- Resources ----------------------------------------------------------------

int32_t CDefaultPlayerInterface::LoadRewardResources()
{
    // Returns 1 once the alarm mesh is loaded. The seed and the release of the old sparkle come
    // first, so they happen even without an engine.
    CEngineInterface* engine = Engine();
    TabletSeed = GetTimerMilliseconds();
    FreeRewardResources();
    if (!engine)
        return 0;
    uint32_t handle = 0;
    // The sparkle and the reward tablets are a nicety; only the alarm is
    // required.
    if (engine->LoadResourceByName("TabletSparkle", 3, 0, &handle, 1, 0)) {
        ResourceParameters sparkle;
        sparkle.Kind = 3;
        sparkle.Value1 = 4096;
        sparkle.Value2 = 4096;
        TabletSparkle.Set(handle, sparkle);
    }
    // Reset before each load, so that a handle from the previous resource cannot be carried into
    // the next one.
    handle = 0;
    if (engine->LoadResourceByName("Tablet", 5, 0, &handle, 1, 0)) {
        ResourceParameters tablet;
        tablet.Kind = 5;
        tablet.Value1 = 4096;   // scale
        tablet.Value2 = kRewardRowCount;
        // The three tablets share one mesh handle and differ in FramePosition, which picks the
        // face. Timed is 0, so the face stays fixed while the tablet flies.
        for (FlyingTablet* t : {&RewardTablet, &FightTablet, &CallToArmsTablet}) {
            t->Mesh.Set(handle, tablet);
            t->FrameSelected = 1;
            t->Timed = 0;
            t->FrameCount = uint16_t(kRewardRowCount);
        }
    }
    handle = 0;
    // A failure here still leaves the sparkle and the tablet meshes set from the loads above.
    if (!engine->LoadResourceByName("Trap_Alarm(Rings)", 6, 0, &handle, 1, 0))
        return 0;
    ResourceParameters alarm;
    alarm.Kind = 6;
    // The count and rate are given twice, here for the resource and below for the tablet.
    // QueueTabletMesh computes the phase from the tablet's copy, so the two must agree: 16 frames
    // at 60 a second make a loop of about 267 ms.
    alarm.Value3 = 16;    // frames
    alarm.Value4 = 60;    // frames a second
    AlarmTablet.Mesh.Set(handle, alarm);
    AlarmTablet.Timed = 1;
    AlarmTablet.FrameSelected = 0;
    AlarmTablet.FrameCount = 16;
    AlarmTablet.FramesPerSecond = 60;
    return 1;
}

void CDefaultPlayerInterface::FreeRewardResources()
{
    TabletSparkle.Clear();
}

// ---- The operations -------------------------------------------------------------

int32_t CDefaultPlayerInterface::PresentReward(int32_t n)
{
    // Sets up the reward tablet for the first usable reward at index n or later and returns 1, or
    // 0 when none is left. It draws and says nothing itself: UpdateRewardShow speaks the pending
    // line and moves the tablet on later frames.
    if (!World)
        return 0;
    for (; n < kMaxRewards; ++n) {
        const uint8_t id = RewardPrevious ? World->GetPreviousRewardId(n) : World->GetCurrentRewardId(n);
        // A zero id ends the list, so rewards after a gap are not reached.
        if (id == 0)
            return 0;
        if (id >= kRewardRowCount) {
            // Level data names a reward the table has no row for: the show
            // goes on with the next one.
            LogMessage("Reward %d of the level has no row: passed over\n", int32_t(id));
            continue;
        }
        const RewardRow& row = kRewardRows[id];
        FlyingTablet& t = RewardTablet;
        const uint32_t now = GetTimerMilliseconds();
        QvPoint start;
        Gui.VirtualToScreenPoint(start, kRewardStart);
        t.X = float(start.x);
        t.Y = float(start.y);
        t.Z = 0.0f;
        t.Particles.clear();
        // Previous rewards start at scale 0.75 and shrink to nothing on their way to the tab or
        // talisman button. Current rewards grow from nothing to 0.75 in place and are then held
        // for two seconds.
        if (RewardPrevious) {
            QvPoint target = start;
            if (FliesToTalisman(id))
                GetTalismanCentre(target);
            else
                GetPanelTabCentre(target, kRewardPages[id]);
            t.TargetX = float(target.x);
            t.TargetY = float(target.y);
            t.Scale = kRewardScale;
            t.TargetScale = 0.0f;
            t.HoldSeconds = 0;
        } else {
            t.TargetX = t.X;
            t.TargetY = t.Y;
            t.Scale = 0.0f;
            t.TargetScale = kRewardScale;
            t.HoldSeconds = 2;
        }
        t.TargetZ = 0.0f;
        t.StartTime = now;
        // The row's share of a 4096-unit cycle: id 26 gives 26 * 4096 / 52 = 2048, half way
        // through the faces. The product is formed in 32 bits, because 16 bits would overflow from
        // id 16 on.
        t.FramePosition = uint16_t(int32_t(id) * 4096 / kRewardRowCount);
        t.Angles[0] = t.Angles[1] = t.Angles[2] = 0;
        t.Step = 0;
        // Zero means the first step is due at once, unlike the alerts that wait.
        t.NextStepTime = 0;
        t.EndTime = 0;
        t.Finished = 0;
        const uint16_t textId = RewardPrevious ? row.PreviousTextId : row.CurrentTextId;
        // The speech system shows sample - 1 as the line's subtitle.
        PendingSpeechFlag = textId != 0 ? 1 : 0;
        // Kept after the line has been spoken, because UpdateRewardShow asks the speech system
        // about this sample before moving on. Zero marks a reward without a line, which has
        // nothing to wait for.
        PendingSpeechSample = textId != 0 ? int32_t(textId) + 1 : 0;
        RewardShownId = id;
        // Stores the index really shown, not the one asked for. If index 1 was passed over and 2
        // is shown, the next request is for 3.
        RewardIndex = n;
        return 1;
    }
    return 0;
}

// Resets the whole show state and presents the first reward. Exactly one of RewardPrevious and
// RewardCurrent is set afterwards, and both stay as they are when the show is over.
int32_t CDefaultPlayerInterface::StartRewardShow(int32_t previous)
{
    RewardPrevious = previous ? 1 : 0;
    RewardCurrent = previous ? 0 : 1;
    RewardShowActive = 1;
    RewardIndex = 0;
    RewardsDone = 0;
    RewardShowEnded = 0;
    const int32_t shown = PresentReward(0);
    if (!shown) {
        // With no reward to show, the show counts as done at once. For current rewards the end
        // time still matters, since UpdateRewardShow issues the closing commands half a second
        // after it.
        RewardsDone = 1;
        RewardShowActive = 0;
        RewardEndTime = GetTimerMilliseconds();
    }
    return shown;
}

int32_t CDefaultPlayerInterface::ShowPreviousRewards()
{
    return StartRewardShow(1);
}

int32_t CDefaultPlayerInterface::ShowCurrentRewards()
{
    // The fade begins before the first reward is set up, so earlier speech is already stopping
    // when the first line becomes due.
    GetSpeechSystem().Stop(kSpeechFade);
    return StartRewardShow(0);
}

// Decides whether previous rewards may run. A path camera forbids them, and a busy camera does too
// unless it is in one of the three modes listed at the end. Having no camera at all counts as
// free.
bool CDefaultPlayerInterface::IsCameraFreeForRewards() const
{
    const int32_t mode = CameraMode();
    if (mode == kCameraModePath)
        return false;
    const CCamera* camera = Camera();
    if (!camera || !camera->IsBusy())
        return true;
    return mode == kCameraModeWalk || mode == kCameraModeFree || mode == kCameraModeFreeClose;
}

int32_t CDefaultPlayerInterface::IsRewardShowActive()
{
    // These modes and the pause are the same gates UpdateRewardShow applies, so the answer is 0
    // while the show stands still. Keep the two in step.
    const int32_t mode = CameraMode();
    if (mode == kCameraModeWalk || mode == kCameraModeMap || mode == kCameraModePath)
        return 0;
    if (GameManager && GameManager->Paused)
        return 0;
    if (RewardPrevious && RewardShowActive && GuiEnabled && IsCameraFreeForRewards())
        return 1;
    // Current rewards need neither the enabled interface nor a free camera, so they run on in
    // places where previous rewards would wait.
    if (RewardCurrent && RewardShowActive)
        return 1;
    return (FightAlertActive || AlarmAlertActive || CallToArmsAlertActive) ? 1 : 0;
}

// An alert tablet set flying from start (screen pixels) to its alert
// button, shrinking from the alert scale to nothing, with no particles and
// no turn; its first step at firstStep (ms of the timer, 0 at once).
static void LaunchAlertTablet(CDefaultPlayerInterface::FlyingTablet& t, QvPoint start, QvPoint target, uint32_t now, uint32_t firstStep)
{
    t.X = float(start.x);
    t.Y = float(start.y);
    t.Z = 0.0f;
    t.TargetX = float(target.x);
    t.TargetY = float(target.y);
    t.TargetZ = 0.0f;
    t.Scale = kAlertScale;
    t.TargetScale = 0.0f;
    t.Angles[0] = t.Angles[1] = t.Angles[2] = 0;
    t.Step = 0;
    t.Particles.clear();
    // An animated tablet counts its phase from here, not from its first step, so the alarm's rings
    // already play during the delay.
    t.StartTime = now;
    t.NextStepTime = firstStep;
    t.HoldSeconds = 0;
    t.EndTime = 0;
    t.Finished = 0;
}

void CDefaultPlayerInterface::ShowFightAlert(int32_t, int32_t)
{
    // Below detail level 3 no alert is shown. One already in flight is not restarted, so repeated
    // fights during the flight add neither a sound nor a tablet.
    if (GlobalDetailLevel() < kAlertDetail || FightAlertActive)
        return;
    if (CSoundSystemInterface* sound = GetSoundSystem())
        sound->PlaySound(0, GetGadgetSoundTable()[kAlertSoundRow].BankHandle, kFightStartSample);
    FlyingTablet& t = FightTablet;
    QvPoint start;
    Gui.VirtualToScreenPoint(start, kFightStart);
    QvPoint target = start;
    GetAlertButtonCentre(target, kFightKey);
    const uint32_t now = GetTimerMilliseconds();
    // The tablet is drawn at its start for two seconds before it sets off.
    LaunchAlertTablet(t, start, target, now, now + kAlertDelayMs);
    // LaunchAlertTablet leaves the face alone, so it is set here.
    t.FramePosition = kFightFace;
    FightAlertActive = 1;
}

void CDefaultPlayerInterface::ShowAlarmAlert(int32_t, int32_t)
{
    if (GlobalDetailLevel() < kAlertDetail || AlarmAlertActive)
        return;
    FlyingTablet& t = AlarmTablet;
    QvPoint start;
    Gui.VirtualToScreenPoint(start, kAlarmStart);
    QvPoint target = start;
    GetAlertButtonCentre(target, kAlarmKey);
    const uint32_t now = GetTimerMilliseconds();
    LaunchAlertTablet(t, start, target, now, now + kAlertDelayMs);
    // Has to follow LaunchAlertTablet, which zeroes the angles. The tilt lasts through the
    // two-second wait, as StepTablet overwrites the angles from the first step on.
    t.Angles[0] = kAlarmStartAngle;
    AlarmAlertActive = 1;
}

void CDefaultPlayerInterface::ShowCallToArmsAlert(int32_t worldX, int32_t worldY)
{
    if (GlobalDetailLevel() < kAlertDetail || CallToArmsAlertActive)
        return;
    FlyingTablet& t = CallToArmsTablet;
    QvPoint start;
    Gui.VirtualToScreenPoint(start, kOffScreenCallToArms);
    CEngineInterface* engine = Engine();
    const CFixedVector point{worldX, worldY, 0};
    // When the map point is in view the tablet rises from that spot on screen. Otherwise, or
    // without an engine, it keeps the fixed start.
    if (engine && engine->IsSphereVisible(point, 0)) {
        int32_t x = 0;
        int32_t y = 0;
        engine->WorldToScreen(point, &x, &y);
        start = QvPoint{x, y};
    }
    QvPoint target = start;
    GetAlertButtonCentre(target, kCallToArmsKey);
    // A first step time of 0 makes this alert leave at once, without the delay of the fight and
    // the alarm.
    LaunchAlertTablet(t, start, target, GetTimerMilliseconds(), 0);
    t.FramePosition = kCallToArmsFace;
    CallToArmsAlertActive = 1;
}

// ---- One tablet's frame -------------------------------------------------------

void CDefaultPlayerInterface::QueueTabletMesh(const FlyingTablet& tablet, const Matrix3& rotation,
                                              std::vector<QvPoint>& vertices)
{
    // Cleared before the early returns, because DrawTablet reuses one vector for all tablets.
    // Otherwise a tablet without a mesh would give off sparkles at the previous tablet's points.
    vertices.clear();
    if (tablet.Mesh.Handle == 0)
        return;
    // Handles count from 1 with 0 for none, while the mesh call takes an index from 0.
    const int32_t mesh = int32_t(tablet.Mesh.Handle) - 1;
    float phase = 0.0f;
    if (tablet.Timed && tablet.FrameCount && tablet.FramesPerSecond) {
        const float length = float(tablet.FrameCount) * 1000.0f / float(tablet.FramesPerSecond);
        // The unsigned difference stays right when the millisecond timer wraps. For the alarm, 400
        // ms after the start is 1.5 loops, and dropping the whole part leaves phase 0.5.
        const float cycles = float(GetTimerMilliseconds() - tablet.StartTime) / length;
        phase = cycles - std::floor(cycles);
    } else {
        phase = float(tablet.FramePosition) / 4096.0f;
    }
    const Vector3 white{1.0f, 1.0f, 1.0f};
    // The scale goes in as 4096ths, so 0.75 becomes 3072.
    CEngine2DMeshPrimitive* primitive = CreateEngine2DAnimMesh(
        int32_t(tablet.X), int32_t(tablet.Y), tablet.Z, rotation, tablet.Scale * 4096.0f, 0.0f, phase, mesh, white,
        0.0f, 0.0f);
    if (!primitive)
        return;
    // The points are read back from the created primitive, so the sparkles start where the turned
    // and scaled mesh stands on screen.
    const int32_t count = primitive->GetPointCount();
    vertices.reserve(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        Vector3 p;
        primitive->GetPointPosition(p, i);
        vertices.push_back(QvPoint{int32_t(p.x), int32_t(p.y)});
    }
}

void CDefaultPlayerInterface::QueueTabletSparkle(const TabletParticle& particle)
{
    CEngineInterface* engine = Engine();
    // The kind is 3 once the sparkle resource has been loaded. Without it the tablets fly with no
    // sparkles.
    if (!engine || TabletSparkle.Kind != 3)
        return;
    // Works on a copy, since the size differs from sparkle to sparkle and the shared record must
    // keep its loaded values.
    AnimationRecord sized = TabletSparkle;
    // The remaining life doubles as the size in both directions, so a sparkle shrinks as it ages.
    // Half of it is taken off the position below to keep the sparkle centred.
    sized.SetParameterU32(0, uint32_t(particle.Life));
    sized.SetParameterU32(4, uint32_t(particle.Life));
    sized.Flags |= kSparkleFlag;
    CRenderInfo info;
    info.SetAnimation(&sized, 4096, 0, 1);
    engine->CreatePrimitive2D(int32_t(particle.X) - particle.Life / 2, int32_t(particle.Y) - particle.Life / 2,
                              float(kSparkleLayer), &info);
}

void CDefaultPlayerInterface::DrawTablet(FlyingTablet& tablet)
{
    // Axis 2, then axis 0, then axis 1.
    Matrix3 rotation;
    Matrix3 about;
    rotation.SetAxisRotation(2, RadiansOf(tablet.Angles[2]));
    about.SetAxisRotation(0, RadiansOf(tablet.Angles[0]));
    about.Multiply(rotation, rotation);
    about.SetAxisRotation(1, RadiansOf(tablet.Angles[1]));
    about.Multiply(rotation, rotation);
    // Kept between calls so its storage is reused from frame to frame.
    static thread_local std::vector<QvPoint> vertices;
    QueueTabletMesh(tablet, rotation, vertices);
    const uint32_t now = GetTimerMilliseconds();
    // The signed difference keeps the comparison right across a wrap of the timer. StepTablet
    // makes the same test, so no sparkles appear while an alert is still waiting.
    const bool stepDue = tablet.NextStepTime == 0 || int32_t(now - tablet.NextStepTime) >= 0;
    if (tablet.Step < kFlightSteps && stepDue) {
        // At detail 5 and above every vertex gives off sparkles, below that every second one
        // counted from the last. Ten vertices yield 20 sparkles a frame at full detail and 10
        // otherwise.
        const int32_t every = GlobalDetailLevel() >= kFullSparkleDetail ? 1 : 2;
        for (int32_t i = int32_t(vertices.size()) - 1; i >= 0; i -= every) {
            for (int32_t k = 0; k < 2; ++k) {
                TabletParticle p;
                p.X = float(vertices[size_t(i)].x);
                p.Y = float(vertices[size_t(i)].y);
                // A draw of 0 gives -2 pixels a step, 16384 gives 0 and 32767 just under 2.
                p.VelocityX = float(int32_t(Random(32768, &TabletSeed, __FILE__, __LINE__)) - 16384) / 8192.0f;
                p.VelocityY = float(int32_t(Random(32768, &TabletSeed, __FILE__, __LINE__)) - 16384) / 8192.0f;
                // The integer division leaves 0 to 3 for draws up to 32767, so a sparkle starts
                // with a life of 8 to 11.
                p.Life = int32_t(Random(32768, &TabletSeed, __FILE__, __LINE__) / 8192) + 8;
                tablet.Particles.push_back(p);
            }
        }
    }
    // Sparkles created above are drawn in the same frame, at full size and on their vertex.
    for (const TabletParticle& p : tablet.Particles)
        QueueTabletSparkle(p);
}

void CDefaultPlayerInterface::StepTablet(FlyingTablet& t)
{
    // 1. The sparkles age and move.
    size_t kept = 0;
    // Compacts the list in place: survivors move down to index kept, which never passes i, and the
    // tail is cut off afterwards. A life of 8 is gone at the eighth call.
    for (size_t i = 0; i < t.Particles.size(); ++i) {
        TabletParticle p = t.Particles[i];
        if (--p.Life <= 0)
            continue;
        p.X += p.VelocityX;
        p.Y += p.VelocityY;
        t.Particles[kept++] = p;
    }
    t.Particles.resize(kept);
    // 2. The flight, one step a frame once the first step is due.
    const uint32_t now = GetTimerMilliseconds();
    // This test stands after the ageing, so sparkles do not depend on the flight being due.
    if (t.NextStepTime != 0 && int32_t(now - t.NextStepTime) < 0)
        return;
    // Zeroed on each due step, so the tablet faces straight ahead once the flight is over.
    t.Angles[0] = t.Angles[1] = t.Angles[2] = 0;
    if (t.Step < kFlightSteps) {
        // 64 units a step over 32 steps make 2048, one full turn about both axes during the
        // flight.
        t.Angles[0] = t.Step * 64;
        t.Angles[2] = t.Step * 64;
        // Dividing what remains by the steps left gives an even pace. From X 320 to 640 the first
        // step adds 320 / 32 = 10, the next 310 / 31 = 10, and at step 31 the divisor is 1, which
        // lands on the target.
        const float left = float(kFlightSteps - t.Step);
        t.Scale += (t.TargetScale - t.Scale) / left;
        t.X += (t.TargetX - t.X) / left;
        t.Y += (t.TargetY - t.Y) / left;
        t.Z += (t.TargetZ - t.Z) / left;
    } else if (t.Step == kFlightSteps) {
        // A small bounce for a tablet that stays visible: 0.75 drops to 0.7125 for one step and is
        // then restored. One that has shrunk to nothing is unaffected.
        t.Scale *= 0.95f;
    } else if (t.Step == kFlightSteps + 1) {
        t.Scale = t.TargetScale;
    }
    ++t.Step;
    // 3. The hold once the sparkles are gone.
    if (t.Step > kHoldFromStep && t.Particles.empty()) {
        if (t.EndTime == 0) {
            // The end time is set once and then kept. With no hold it equals now, and the test
            // below finishes the tablet in the same call.
            t.EndTime = now + t.HoldSeconds * 1000;
            if (t.EndTime == 0)
                t.EndTime = 1;   // 0 stands for "not set"
        }
        if (int32_t(now - t.EndTime) >= 0)
            t.Finished = 1;
    }
}

// ---- The frame ---------------------------------------------------------------------

void CDefaultPlayerInterface::UpdateRewardShow()
{
    // 1.
    const int32_t mode = CameraMode();
    // In these modes and during a pause, steps and pending speech stand still and resume later
    // from the same state. The waits measured by the timer keep running.
    if (mode == kCameraModeWalk || mode == kCameraModeMap || mode == kCameraModePath)
        return;
    if (GameManager && GameManager->Paused)
        return;
    const uint32_t now = GetTimerMilliseconds();
    CSpeechSystem& speech = GetSpeechSystem();
    // 2.
    if ((RewardPrevious && GuiEnabled && IsCameraFreeForRewards()) || RewardCurrent) {
        // Spoken on the first frame the show may run, so the line of a reward set up under a busy
        // camera waits for its tablet. The flag is cleared so the line is said once.
        if (PendingSpeechFlag) {
            speech.Say(PendingSpeechSample, speech.GetSpeechBank(), 0);
            PendingSpeechFlag = 0;
        }
        bool arrived = RewardsDone != 0;
        if (!RewardsDone) {
            // Drawn before it is stepped, so the starting position is seen for a frame.
            DrawTablet(RewardTablet);
            StepTablet(RewardTablet);
            arrived = RewardTablet.Finished != 0;
        }
        // The speech counts as over when the reward has no line or when the speech system would
        // accept the line again.
        const bool silent = PendingSpeechSample == 0 || speech.CanQueue(PendingSpeechSample, speech.GetSpeechBank());
        // Both the flight and the speech must be over. Until then the finished tablet goes on
        // being drawn, so a current reward stays on screen while its line is longer than the hold.
        if (arrived && !RewardsDone && silent) {
            if (!PresentReward(RewardIndex + 1)) {
                RewardsDone = 1;
                RewardShowActive = 0;
                RewardEndTime = now;
            }
        }
        // Reached for current rewards alone. If neither flag below is set, nothing is issued and
        // RewardShowEnded stays 0, so the test repeats each frame until one appears.
        if (RewardCurrent && RewardsDone && !RewardShowEnded && int32_t(now - RewardEndTime) >= int32_t(kRewardEndDelayMs)) {
            CPlayer* player = LocalPlayerRecord();
            int32_t command = 0;
            int32_t found21 = 0;
            // The interface's own flag takes precedence over the player's and is cleared on the
            // spot. The player's flag is game state, so it is merely read here.
            if (LevelEndFlag20) {
                command = kCommandFinishLevel;
                LevelEndFlag20 = 0;
            } else if (player && (player->PlayerFlags & kPlayerFlagLeaveAfterRewards)) {
                // Cleared in the turn by the handler of type 86.
                command = kCommandLeaveGame;
                found21 = 1;
            }
            if (command) {
                // The notice goes out ahead of the command that finishes or leaves the level. Its
                // first argument is 1 when the player's flag was the reason.
                IssueCommand(kCommandRewardShowEnded, found21, 0, 0);
                IssueCommand(command, 0, 0, 0);
                // Needed because the player's flag stays set until the command is handled. Without
                // this the commands would be sent again on following frames.
                RewardShowEnded = 1;
            }
        }
    }
    // 3.
    const CCamera* camera = Camera();
    // The alerts need the enabled interface and an idle camera, also while current rewards run
    // without them. An alert whose delay expires meanwhile sets off as soon as this gate opens.
    if (!GuiEnabled || (camera && camera->IsBusy()))
        return;
    if (FightAlertActive) {
        DrawTablet(FightTablet);
        StepTablet(FightTablet);
        // The end sound plays once, because clearing the flag also stops further drawing and lets
        // a new fight alert start.
        if (FightTablet.Finished) {
            FightAlertActive = 0;
            if (CSoundSystemInterface* sound = GetSoundSystem())
                sound->PlaySound(0, GetGadgetSoundTable()[kAlertSoundRow].BankHandle, kFightEndSample);
        }
    }
    if (AlarmAlertActive) {
        DrawTablet(AlarmTablet);
        StepTablet(AlarmTablet);
        if (AlarmTablet.Finished)
            AlarmAlertActive = 0;
    }
    if (CallToArmsAlertActive) {
        DrawTablet(CallToArmsTablet);
        StepTablet(CallToArmsTablet);
        if (CallToArmsTablet.Finished)
            CallToArmsAlertActive = 0;
    }
}
