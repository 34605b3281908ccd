// The whole program in-process, headless, on the demo tree written into a
// temporary folder that becomes the working folder; the run itself goes in
// a child process (EXPECT_EXIT), so the modules keep their process-wide
// state to its end. Also what differs in the named pools' use between a
// run's start and end.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bloom_shaders.h"
#include "demo_writer.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "game/main/secommands.h"
#include "level/helpers/helper.h"
#include "level/spawn/manager.h"
#include "script/core/script.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "platform/headless/input.h"
#include "platform/headless/window.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "render/scene/mtxlink.h"
#include "shell/pool_snapshot.h"
#include "shell/sys/startup.h"
#include "modifier_shaders.h"
#include "wim_writer.h"
#include "world/loc/location.h"
#include "temp_folder.h"

namespace wholerun {

// Writes into a demo tree's "data" folder what the build puts beside the
// program for the renderer: its base textures, the bloom's pixel shaders and
// the vertex-shader archive; false when one could not be written.
inline bool writeRendererFiles(const std::string& data) {
  std::error_code ec;
  std::filesystem::create_directories(data + "/global/HX", ec);
  std::filesystem::create_directories(data + "/global/pixel shaders", ec);
  return WIM_writeBaseTextures(data + "/global/HX") == 3 && BLOOM_writeShaders(data + "/global/pixel shaders") == 2 &&
         MODS_writeArchive(data + "/vertex shaders.mfs") != 0;
}

// The variable that hands the demo tree a test process wrote to its death
// tests' children: each child is the test program run again for its one test.
inline constexpr char kDemoTreeVariable[] = "EMBER_TEST_DEMO_TREE";

// Writes the demo tree DEMO_write makes from data/ into `data`. The first
// call of a process writes it into a folder of the process's own and every
// call copies that one: writing the tree took some two seconds of CPU in each
// whole-program test of the sanitizer builds, copying it a few hundredths.
// The process's death-test children copy the same folder (kDemoTreeVariable)
// rather than writing their own. The folder lies in the run's folder
// (testfolder::make) and goes when the process that made it ends.
inline bool writeDemoTree(const std::string& data, std::string* error) {
  static std::string written;
  const char* handed = written.empty() ? std::getenv(kDemoTreeVariable) : nullptr;
  if (handed && std::filesystem::is_directory(std::string(handed) + "/data")) written = handed;
  if (written.empty()) {
    const std::string folder = testfolder::make("ember-tree");
    if (folder.empty()) {
      *error = std::string("no folder for the demo tree: ") + std::strerror(errno);
      return false;
    }
    if (!DEMO_write((std::string(EMBER_TEST_DATA) + "/../../data").c_str(), folder + "/data", error)) {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
      return false;
    }
    written = folder;
    setenv(kDemoTreeVariable, folder.c_str(), 1);
  }
  std::error_code ec;
  std::filesystem::copy(written + "/data", data, std::filesystem::copy_options::recursive, ec);
  if (ec) *error = "copying the demo tree to " + data + ": " + ec.message();
  return !ec;
}

// The folder holding the run's "data" tree (the working folder).
inline std::string g_folder;

// What differs between two snapshots; empty when every pool is back.
inline std::string poolChanges(const std::map<std::string, MemPoolInfo>& start,
                               const std::map<std::string, MemPoolInfo>& end) {
  std::string out;
  for (const auto& [name, info] : end) {
    auto at = start.find(name);
    if (at == start.end()) {
      out += name + " left; ";
    } else if (info.usedCount != at->second.usedCount || info.usedRequested != at->second.usedRequested) {
      out += name + " holds " + std::to_string(info.usedCount) + " blocks, " + std::to_string(info.usedRequested) +
             " bytes (from " + std::to_string(at->second.usedCount) + ", " +
             std::to_string(at->second.usedRequested) + "); ";
    }
  }
  for (const auto& [name, info] : start)
    if (!end.count(name)) out += name + " gone; ";
  return out;
}

// A run's game main that keeps what differs in the named pools between the
// game's start and its end in `g_poolDifferences`.
inline std::string g_poolDifferences;
inline void mainKeepingPools() {
  const std::map<std::string, MemPoolInfo> start = pooltest::snapshot();
  IV_gameMain();
  g_poolDifferences = poolChanges(start, pooltest::snapshot());
}

// The app-info hook of a run: enters the run's folder, then the game's own
// answer. The shell makes the program's folder the working folder before it
// asks for the application information, and the file layer takes the
// working folder as its base after that: the game reads the tree of the
// run's folder.
inline void enterFolderAppInfo() {
  if (chdir(g_folder.c_str()) != 0) std::fprintf(stderr, "cannot enter %s\n", g_folder.c_str());
  IV_appInfo();
}

// The fixed frame step of a run: a sixtieth of a second, as a display
// shows frames. Every run goes on the manual clock, so that frame counts and
// game time (and the system's milliseconds, which timers and waits read)
// agree in every build and under any load; nothing reads the real clock.
constexpr uint64_t kFrameStepUs = 16667;

// The step the clock moves at each frame sync before the run's own handler;
// 0 for a run whose handler moves the clock itself.
inline uint64_t g_frameStepUs = kFrameStepUs;
inline MsgHandlerFn g_onFrame = nullptr;
inline int steppedFrame(MsgHandle message, MsgHandlerHandle handler, MsgWord* words) {
  if (g_frameStepUs != 0) PF_clockAdvanceUs(g_frameStepUs);
  return g_onFrame(message, handler, words);
}

// A run's start-up record made from the program's: the app info enters the
// run's folder, the clock goes manual and moves `frameStepUs` at each frame
// sync, `onFrame` is added to the frame sync after the pre-window set-up,
// `gameMain` runs the game and no single-instance guard is taken.
inline SysGameHooks runHooks(SysGameHooks game, MsgHandlerFn onFrame, void (*gameMain)(),
                             uint64_t frameStepUs = kFrameStepUs) {
  PF_clockSetManual(1);
  g_frameStepUs = frameStepUs;
  g_onFrame = onFrame;
  game.appInfo = enterFolderAppInfo;
  game.preWindowInit = [] {
    IV_preWindowInit();
    MSG_addHandler(steppedFrame, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  };
  game.gameMain = gameMain;
  game.singleInstance = nullptr;
  return game;
}

// What a run's ordered end leaves wrong: named pools not back where they
// started (`poolDifferences`), the game's running flags, the particle engine
// or the player still there. One line each; empty when all is in order.
inline std::string endChecks(const std::string& poolDifferences) {
  std::string out;
  if (!poolDifferences.empty()) out += "pools: " + poolDifferences + "\n";
  if (IV_mainState.running || IV_mainState.inGameLoop || IV_mainState.levelActive) out += "flags at the end\n";
  if (IV_mainState.particleEngine != nullptr) out += "particle engine not freed\n";
  if (IV_getPlayer() != nullptr) out += "a player at the end\n";
  if (const int refs = SCRIPT_refsLeftAtShutdown())
    out += std::to_string(refs) + " script references left at the shut-down\n";
  return out;
}

// Whether the segment of the demo level (Rome/SoR) is the active location.
inline bool segmentActive(const char* segment) {
  LocationBlock* block = nullptr;
  void* data = nullptr;
  return BE_findLocBlock(&block, &data, "Rome", "SoR", segment) && block->state == BE_STATE_ACTIVE;
}

// The player's matrix; null without a player.
inline const MTX* playerMatrix() {
  EntityRec* player = IV_getPlayer();
  return player ? IV_getEntityMatrix(player) : nullptr;
}

// The player's distance from a point of the floor (far without a player).
inline float distanceTo(float x, float y) {
  const MTX* m = playerMatrix();
  return m ? std::hypot(x - m->m[3][0], y - m->m[3][1]) : 1e9f;
}

// Whether any location of the level's last hierarchy step is still loaded.
inline bool anyLeafLoaded() {
  int32_t index = 0;
  LocationBlock* block = nullptr;
  while (IV_mainSteps.iterLocBlocks(&index, &block))
    if ((block->flags & BE_LOC_LEAF) && block->state != BE_STATE_NOT_LOADED) return true;
  return false;
}

// An arena's wave as it comes: its members in the order they came, whether
// its spawn manager was on as the first came, and whether it was killed.
struct WaveFight {
  std::vector<EntityRec*> members;
  bool managerOnAtFirst = false;
  bool killed = false;
  EntityRec* manager = nullptr;
};

// Notes each member of the group as it comes; once `size` have come, kills
// them through the game's kill, as the player's blows would.
inline void fightWave(WaveFight* fight, EntityRec* group, EntityRec* manager, size_t size) {
  if (!group) return;
  fight->manager = manager;
  HELPER_groupForEach(
      group,
      [](EntityRec* member, void* user) {
        auto* f = static_cast<WaveFight*>(user);
        if (std::find(f->members.begin(), f->members.end(), member) == f->members.end()) {
          if (f->members.empty()) {
            const SpawnManagerData* m = SPM_manager(f->manager);
            f->managerOnAtFirst = m && m->active;
          }
          f->members.push_back(member);
        }
        return 0;
      },
      fight);
  if (fight->members.size() < size || fight->killed) return;
  fight->killed = true;
  for (EntityRec* member : fight->members) g_gameHooks.enemies.ENEMY_killBy(member, IV_getPlayer());
}

// Puts the player down at a point of the floor, as an arrival does.
inline void placePlayer(float x, float y) {
  EntityRec* player = IV_getPlayer();
  HX_MODEL* model = player ? GAME_ext(player)->model : nullptr;
  if (!model) return;
  MTX& m = MODEL_getRootLink(model)->local;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = 0.0f;
  HX_mtxLinkUpdate(MODEL_getRootLink(model));
  g_gameHooks.level.GAMENT_reset(player);
}

// A run's headless set-up in its folder (the working folder from here on):
// the backend chosen and reset, the window open and the game's hooks clear.
inline void enterRun(const std::string& folder) {
  if (chdir(folder.c_str()) != 0) ADD_FAILURE() << "cannot enter " << folder;
  g_folder = folder;
  PF_selectBackend("headless");
  PF_headlessReset(nullptr);
  PF_headlessInputReset();
  PF_windowOpen();
  GAME_clearHooks();
}

// Undoes enterRun and goes back to the folder `back`.
inline void leaveRun(const std::string& back) {
  SYS_setGameHooks(nullptr);
  GAME_clearHooks();
  PF_windowClose();
  PF_headlessReset(nullptr);
  PF_headlessInputReset();
  if (chdir(back.c_str()) != 0) ADD_FAILURE() << "cannot enter " << back;
}

// The stick's push toward a point on the floor as the camera sees it (up is
// the camera's view along the floor, right its right hand; z is up), from
// the entity's place, as unit parts `right` and `forward`; false without the
// entity or a camera, or at the point.
inline bool stickToward(const MTX* from, float x, float y, float* right, float* forward) {
  HX_CAMERA* camera = g_gameHooks.front.GCAM_getRenderCamera();
  if (!from || !camera) return false;
  float dx = x - from->m[3][0], dy = y - from->m[3][1];
  float fx = camera->world.m[2][0], fy = camera->world.m[2][1];
  const float dl = std::hypot(dx, dy), fl = std::hypot(fx, fy);
  if (dl <= 0.0f || fl <= 0.0f) return false;
  dx /= dl, dy /= dl, fx /= fl, fy /= fl;
  *forward = dx * fx + dy * fy;
  *right = dx * fy - dy * fx;
  return true;
}

// A pad axis at rest (axes go from 0 to 65535; Y grows downwards).
constexpr int32_t kStickRest = 32768;

// Holds pad 0's left stick at `right` and `forward` (each -1 to 1), the
// right stick at rest.
inline void holdStick(float right, float forward) {
  PF_headlessPadSetAxes(0, kStickRest + static_cast<int32_t>(right * 32767.0f),
                        kStickRest - static_cast<int32_t>(forward * 32767.0f), kStickRest, kStickRest);
}

// Pushes pad 0's stick toward a point on the floor (stickToward); nothing
// without the entity or a camera.
inline void pushToward(const MTX* from, float x, float y) {
  float right = 0.0f, forward = 0.0f;
  if (!stickToward(from, x, y, &right, &forward)) return;
  holdStick(right, forward);
}

// The end of a run's child process: prints what failed, takes the run's
// hooks and window down and exits with 0 when nothing failed, else 3.
[[noreturn]] inline void endRun(const std::string& failures) {
  std::fputs(failures.c_str(), stderr);
  SYS_setGameHooks(nullptr);
  GAME_clearHooks();
  PF_windowClose();
  std::exit(failures.empty() ? 0 : 3);
}

}  // namespace wholerun

class WholeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    dir_ = testfolder::make("ember-run");
    ASSERT_FALSE(dir_.empty());
    std::string error;
    ASSERT_TRUE(wholerun::writeDemoTree(dir_ + "/data", &error)) << error;
    wholerun::enterRun(dir_);
  }
  void TearDown() override {
    wholerun::leaveRun(cwd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_, cwd_;
};
