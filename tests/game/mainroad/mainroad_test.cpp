// The whole program in-process, headless, with the game's own hooks and
// default answers, on the demo tree written into a temporary folder: start-up
// and the init stages in order, the start screens and the title pass, the
// segment CX00 with the player, who runs while pad 0's stick (or the up
// arrow) is pushed forward and then turns with the stick sideways (or the
// right arrow), the camera following, and the shut-down in
// order with every pool back where it started.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/gamestart.h"
#include "frontend/camera/gamecamera.h"
#include "demo_writer.h"
#include "game/mainroad/whole_run.h"
#include "game/combat/contact.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/defaults.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "game/main/secommands.h"
#include "game/main/settings.h"
#include "game/player/player.h"
#include "platform/headless/input.h"
#include "platform/headless/window.h"
#include "platform/window.h"
#include "render/particles/particles.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "script/core/script.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/startup.h"
#include "world/camera/camera.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

const int32_t kFrames = 300;
const int32_t kPushFrom = 120;  // stick (or the up arrow) forward from here
const int32_t kSideFrom = 240;  // sideways (the right arrow) from here to the end
const int kScanUp = 200, kScanRight = 205;  // the arrow keys' scan codes

// How the player is pushed: pad 0's stick, or the arrow keys, which steer
// like a tank (up runs forward, right turns on the spot).
enum class Drive { kStick, kArrowKeys };
Drive g_drive = Drive::kStick;
const float kWall = 20.0f;      // the walls of CX00 stand at x, y = +-20
const float kLookTolerance = 0.0349066f;  // two degrees

struct Sample {
  int32_t frame;
  VEC3 player;
  float facing;
  float floor;  // the mesh's floor under the player, NAN when none
  VEC3 camera;
  VEC3 view;    // the camera's view direction
};

struct Road {
  int32_t frames = 0;
  int32_t inGameFrames = 0;
  std::vector<std::string> trace;
  int32_t stagesSeen[GAME_INIT_STAGES] = {};
  std::vector<Sample> samples;
  bool cx00Active = false;
  bool player1 = false;
  bool renderLibs = false;  // the renderer's script libraries opened
  float health = 0.0f;
  int32_t weaponKind = 0;
  bool swordEntity = false;
  bool drawn = false;  // the player's model in the game context
  std::map<std::string, MemPoolInfo> poolsAtStart;
  std::string poolDifferences;
};
Road g_road;
GameHooks g_defaults;

// Adds the stages whose flags were set since the last event, then the event.
void note(const std::string& event) {
  for (int32_t stage = 0; stage < GAME_INIT_STAGES; ++stage) {
    if (IV_mainState.initStageDone[stage] && !g_road.stagesSeen[stage]) {
      g_road.stagesSeen[stage] = 1;
      g_road.trace.push_back("stage" + std::to_string(stage));
    }
  }
  g_road.trace.push_back(event);
}

void gameMain() {
  g_road.poolsAtStart = pooltest::snapshot();
  IV_gameMain();
  note("end");
  g_road.poolDifferences = wholerun::poolChanges(g_road.poolsAtStart, pooltest::snapshot());
}

float floorUnder(const VEC3& p) {
  EcollLevel* level = ECOLL_currentLevel();
  if (!level || !level->mesh) return NAN;
  WorldCollideState probe = {};
  probe.mesh = level->mesh;
  WcollWalkResult walk = {};
  const VEC3 above = {p.x, p.y, p.z + 0.5f};
  WCOLL_locate(level->mesh, &probe, &walk, &above);
  return probe.face ? probe.located.z : NAN;
}

void sample() {
  EntityRec* player = IV_getPlayer();
  const MTX* m = player ? IV_getEntityMatrix(player) : nullptr;
  HX_CAMERA* hx = g_gameHooks.front.GCAM_getRenderCamera();
  if (!m || !hx) return;
  Sample s;
  s.frame = g_road.frames;
  s.player = {m->m[3][0], m->m[3][1], m->m[3][2]};
  s.facing = GAME_ext(player)->facing;
  s.floor = floorUnder(s.player);
  s.camera = {hx->world.m[3][0], hx->world.m[3][1], hx->world.m[3][2]};
  s.view = {hx->world.m[2][0], hx->world.m[2][1], hx->world.m[2][2]};
  g_road.samples.push_back(s);
}

void lastLook() {
  LocationBlock* block = nullptr;
  void* data = nullptr;
  g_road.cx00Active = BE_findLocBlock(&block, &data, "Rome", "SoR", "CX00") && block->state == BE_STATE_ACTIVE;
  EntityRec* player = IV_getPlayer();
  g_road.player1 = player && ENTITY_findGlobal("player1") == player;
  g_road.renderLibs = SCRIPT_runString("assert(type(HX.setShadowLightSource) == 'function' and "
                                       "type(Light.type) == 'table')", "=libraries") == 0;
  if (!player) return;
  g_road.health = GAME_ext(player)->health;
  const int32_t previous = HX_contextGetCurrentId();
  HX_contextSelect(IV_mainState.gameContext);
  g_road.drawn = GAME_ext(player)->model && HX_contextHasModel(GAME_ext(player)->model);
  HX_contextSelect(previous);
  if (PlayerDataBlock* d = PLAYER_data(player)) {
    g_road.weaponKind = d->weaponKind;
    g_road.swordEntity = d->weapons[0] != nullptr && PLAYER_currentWeaponEntity(player) == d->weapons[0];
  }
}

int onFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_road.frames;
  if (IV_mainState.inGameLoop) ++g_road.inGameFrames;
  if (g_drive == Drive::kStick) {
    if (g_road.frames == kPushFrom) PF_headlessPadSetAxes(0, 32768, 0, 32768, 32768);
    if (g_road.frames == kSideFrom) PF_headlessPadSetAxes(0, 65535, 32768, 32768, 32768);
  } else {
    if (g_road.frames == kPushFrom) PF_headlessKey(kScanUp, 1);
    if (g_road.frames == kSideFrom) {
      PF_headlessKey(kScanUp, 0);
      PF_headlessKey(kScanRight, 1);
    }
  }
  if (g_road.frames == kFrames) {
    lastLook();
    IV_stopRunning();
  }
  return 0;
}

// Once the camera has moved in the frame: where the player and the camera
// stand.
int onCameraMoved(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (IV_mainState.inGameLoop) sample();
  return 0;
}

// The game as the program installs it (`start` its start-up record), then
// every hook the trace follows notes itself and runs what was installed.
void installTracingHooks(const SysGameHooks& start) {
  APP_installGame(start, 1);
  g_defaults = g_gameHooks;
  GameLevelHooks& lv = g_gameHooks.level;
  GameFrontHooks& fr = g_gameHooks.front;
  fr.GCAM_init = [](float n, float f) {
    note("GCAM_init");
    // The arrow keys drive the direction pad, whose up and down step the
    // camera's modes while its buttons are on: that run keeps the follow
    // camera with the buttons off (the setting is left as it was for the
    // rest of the start-up).
    const int32_t buttons = IV_settings.camButtons;
    if (g_drive == Drive::kArrowKeys) IV_settings.camButtons = 0;
    g_defaults.front.GCAM_init(n, f);
    IV_settings.camButtons = buttons;
    MSG_addHandler(onCameraMoved, CAMERA_POST_UPDATE, MSG_HANDLER_NO_ARGS);
  };
  lv.IV_rulesInit = [] {
    note("IV_rulesInit");
    g_defaults.level.IV_rulesInit();
  };
  g_gameHooks.ui.UI_gotoScreen = [](const char* name) {
    note(std::string("screen:") + name);
    return g_defaults.ui.UI_gotoScreen(name);
  };
  lv.GAMENT_init = [] {
    note("GAMENT_init");
    g_defaults.level.GAMENT_init();
  };
  g_gameHooks.fx.SFX_registerScriptLib = [] { note("SFX_registerScriptLib"); };
  fr.AUDIO_loadStreamBanks = [] { note("AUDIO_loadStreamBanks"); };
  lv.CHAL_init = [] { note("CHAL_init"); };
  fr.UTIL_warpToLevel = [](int32_t level) {
    note("warp:" + std::to_string(level));
    g_defaults.front.UTIL_warpToLevel(level);
  };
  lv.PUP_stop = [] { note("PUP_stop"); };
  lv.IV_rulesShutdown = [] {
    note("IV_rulesShutdown");
    g_defaults.level.IV_rulesShutdown();
  };
  fr.GCAM_shutdown = [] {
    note("GCAM_shutdown");
    // The camera about to be freed is no longer the particle engine's.
    if (const auto* pe = static_cast<const HxPeEngine*>(IV_mainState.particleEngine); pe && pe->camera)
      note("the particle engine still follows the camera");
    MSG_removeHandler(onCameraMoved, CAMERA_POST_UPDATE);
    g_defaults.front.GCAM_shutdown();
  };
}

const char* const kTrace[] = {
    "GCAM_init",    "IV_rulesInit", "stage0",      "screen:LangSelect",     "screen:Logo",
    "GAMENT_init",  "stage2",       "stage3",      "SFX_registerScriptLib", "stage4",
    "stage5",       "stage6",       "stage7",      "AUDIO_loadStreamBanks", "stage1",
    "CHAL_init",    "stage8",       "screen:Title", "warp:0",               "screen:NULL",
    "PUP_stop",     "IV_rulesShutdown", "GCAM_shutdown", "end",
};

float length(const VEC3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
VEC3 sub(const VEC3& a, const VEC3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The program runs in a child process of its own, as it does for a user: the
// modules keep their process-wide state to the end. The child ends with 0
// only when every check holds (and, under the sanitizers, nothing leaked);
// otherwise it prints what differed.
void runRoad() {
  // The game reads the tree of the temporary folder, entered as the
  // program's own folder.
  installTracingHooks(wholerun::runHooks(APP_gameStartHooks(), onFrame, gameMain));
  PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&pad, 0);

  std::string failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  };
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  // The game wrote its configuration where it read the tree.
  check(std::filesystem::exists(wholerun::g_folder + "/config.dat"), "config.dat in the tree's folder");

  std::string trace, expected;
  for (const std::string& s : g_road.trace) trace += s + " ";
  for (const char* s : kTrace) expected += std::string(s) + " ";
  check(trace == expected, "trace: " + trace);
  // Three screens pass in one frame each; the rest are the segment's.
  check(g_road.inGameFrames == kFrames - 3, "in-game frames " + std::to_string(g_road.inGameFrames));
  check(g_road.cx00Active, "CX00 active");
  check(g_road.player1, "player1 is the player");
  check(g_road.renderLibs, "the scripts without the renderer's libraries \"HX\" and \"Light\"");
  check(std::fabs(g_road.health - 20.0f) < 0.01f, "health " + std::to_string(g_road.health));
  check(g_road.weaponKind == 1 && g_road.swordEntity, "the sword in hand");
  check(g_road.drawn, "the player's model in the game context");

  float along = 0.0f;
  int32_t looks = 0, aimedStill = 0, wrongFloor = 0, walls = 0;
  for (size_t i = 0; i < g_road.samples.size(); ++i) {
    const Sample& s = g_road.samples[i];
    if (i > 0 && s.frame > kPushFrom && s.frame <= kSideFrom) {
      const VEC3 step = sub(s.player, g_road.samples[i - 1].player);
      const float a = g_road.samples[i - 1].facing;
      along += step.x * -std::sin(a) + step.y * -std::cos(a);
    }
    if (std::isnan(s.floor) || std::fabs(s.player.z - s.floor) > 0.05f) {
      if (!wrongFloor++)
        std::fprintf(stderr, "frame %d: height %f, floor %f\n", s.frame, s.player.z, s.floor);
    }
    if (std::fabs(s.player.x) >= kWall || std::fabs(s.player.y) >= kWall) ++walls;
    // The segment set the camera's target before the first sample; from the
    // second frame on the camera stands 6 to 8 units from the player's root
    // and 3.5 above it, and once the player has stood still for 30 frames it
    // looks within two degrees at the point it follows, above the root.
    if (i == 0) continue;
    const VEC3 lookAt = {s.player.x, s.player.y, s.player.z + GCAM_FOLLOW_LOOK_HEIGHT};
    const VEC3 toPlayer = sub(lookAt, s.camera);
    const float ground = std::hypot(toPlayer.x, toPlayer.y);
    const float above = s.camera.z - s.player.z;
    bool still = i >= 30;
    for (size_t k = i >= 30 ? i - 30 : 0; still && k < i; ++k)
      still = length(sub(g_road.samples[k].player, s.player)) < 1e-4f;
    const float cosine = (toPlayer.x * s.view.x + toPlayer.y * s.view.y + toPlayer.z * s.view.z) /
                         (length(toPlayer) * length(s.view));
    const bool aimed = !still || cosine >= std::cos(kLookTolerance);
    if (ground >= 6.0f - 1e-3f && ground <= 8.0f + 1e-3f && std::fabs(above - 3.5f) < 1e-3f && aimed) {
      ++looks;
      if (still) ++aimedStill;
    } else if (looks == static_cast<int32_t>(i) - 1) {
      std::fprintf(stderr, "frame %d: camera %f from the player, %f above, cosine %f\n", s.frame, ground, above,
                   cosine);
    }
  }
  check(g_road.samples.size() + 3 >= static_cast<size_t>(kFrames - 3), "frames with the player " +
                                                                       std::to_string(g_road.samples.size()));
  check(along >= 3.0f, "moved " + std::to_string(along) + " along its facing");
  check(wrongFloor == 0, std::to_string(wrongFloor) + " frames off the floor");
  check(walls == 0, std::to_string(walls) + " frames beyond a wall");
  check(looks == static_cast<int32_t>(g_road.samples.size()) - 1, "the camera lost the player");
  check(aimedStill >= 30, "frames aimed at a player standing still: " + std::to_string(aimedStill));
  // Pushed sideways, the player turns and sets off; with the right arrow
  // alone it turns on the spot.
  // The turn is summed frame by frame: held for a second, the arrow may turn
  // the player most of the way round, which the end's facing alone hides.
  VEC3 atSide = {}, atEnd = {};
  float turned = 0.0f, lastFacing = 0.0f;
  for (const Sample& s : g_road.samples) {
    if (s.frame == kSideFrom) atSide = s.player;
    if (s.frame > kSideFrom && s.frame <= kFrames - 1) turned += std::remainder(s.facing - lastFacing, 6.2831853f);
    lastFacing = s.facing;
    if (s.frame == kFrames - 1) atEnd = s.player;
  }
  if (g_drive == Drive::kStick) {
    check(length(sub(atEnd, atSide)) > 0.5f, "the sideways push moved the player");
  } else {
    check(std::fabs(turned) > 0.5f, "the right arrow turned the player by " + std::to_string(turned));
  }

  failures += wholerun::endChecks(g_road.poolDifferences);
  wholerun::endRun(failures);
}

// A run that SIGTERM or SIGINT asks to end: sent before the start-up
// (frame 0) or at a frame sync. The program catches them as it does when it
// runs without a window; the child ends with 0 only when the game ended in
// order soon after the signal, with every pool back where it started.
int g_stopSignal = 0;
int32_t g_stopFrame = 0;

int onStopFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_road.frames;
  if (g_road.frames == g_stopFrame) kill(getpid(), g_stopSignal);
  if (g_road.frames == kFrames) IV_stopRunning();  // not stopped by the signal
  return 0;
}

void runStopped() {
  installTracingHooks(wholerun::runHooks(APP_gameStartHooks(), onStopFrame, gameMain));
  PF_headlessCatchStopSignals();
  if (g_stopFrame == 0) kill(getpid(), g_stopSignal);

  std::string failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  };
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  // The screens pass and a segment is left in a few frames.
  check(g_road.frames <= g_stopFrame + 8, "ended at frame " + std::to_string(g_road.frames));
  check(!g_road.trace.empty() && g_road.trace.back() == "end", "the game main did not end");
  failures += wholerun::endChecks(g_road.poolDifferences);
  wholerun::endRun(failures);
}

class MainRoad : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    g_road = Road();
  }
};

TEST_F(MainRoad, RunsTheDemoSegmentWithThePlayerFromStartUpToAnOrderedEnd) {
  g_drive = Drive::kStick;
  EXPECT_EXIT(runRoad(), testing::ExitedWithCode(0), "");
}

TEST_F(MainRoad, TheArrowKeysSteerThePlayerLikeATank) {
  g_drive = Drive::kArrowKeys;
  EXPECT_EXIT(runRoad(), testing::ExitedWithCode(0), "");
}

TEST_F(MainRoad, SigtermOrSigintWithoutAWindowEndsTheGameInOrder) {
  const struct {
    const char* what;
    int signal;
    int32_t frame;  // 0: before the start-up
  } cases[] = {
      {"SIGTERM at start-up", SIGTERM, 0},
      {"SIGTERM in the segment", SIGTERM, 30},
      {"SIGINT at start-up", SIGINT, 0},
      {"SIGINT on the first screen", SIGINT, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_stopSignal = c.signal;
    g_stopFrame = c.frame;
    EXPECT_EXIT(runStopped(), testing::ExitedWithCode(0), "");
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
