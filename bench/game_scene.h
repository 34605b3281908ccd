// The whole program's in-game frames on the demo tree's segment CX00, for the
// benchmarks that time them. The game takes the passing start (no title) and
// runs one scene:
//   road        the player running round the camera (pad 0's stick held to
//               the side, so it stays inside the walls);
//   effects     the same past the door on the east side, between the bolt,
//               the effect helper's motes and the banners, swinging the
//               sword (its trail);
//   effectsOff  the effects' frames with the effects off: the game's fx
//               record cleared of its per-frame slots, the lightning module
//               and the trails' and banners' frame handler shut down;
//   fight       the player put down in the arena's box, which switches the
//               wave's spawn manager on: its two Swordmen come and fight the
//               player, who swings the sword among the same effects, with the
//               HUD up. The health of the player and of the wave is kept up,
//               so the fight lasts the measured frames.
//   hall        the enemy hall EN00 entered from CX00, the player put down
//               before its first bay, whose two Swordmen (one a shade) come
//               and fight it among the hall's effects, with the HUD up;
//               health kept up on both sides.
//   arena       the Phobos arena BS00 entered from CX00, Phobos (made by the
//               segment's activate) facing the player across it, with the HUD
//               up; health kept up on both sides.
// Each frame is measured from one frame sync to the next, after the warm-up
// frames. The game's steps and hooks are timed around each call for their
// shares. After the measured frames the graphics front end's trace is kept
// for a few frames to count the draws and state changes of a frame.
//
// Each scene runs the program in a child process of its own (the program's
// modules keep process-wide state), which sends its frame times and figures
// back through a pipe.
#pragma once
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "demo_run.h"
#include "fx/lightning/lightning.h"
#include "fx/sfx/sfx.h"
#include "game/hooks/hooks.h"
#include "frontend/hud/hud.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/secommands.h"
#include "level/helpers/helper.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/gl/device.h"
#include "platform/headless/gfx.h"
#include "platform/headless/input.h"
#include "platform/window.h"
#include "render/device/device.h"
#include "pe_count.h"
#include "render/particles/particles.h"
#include "render/resources/model.h"
#include "render/scene/context.h"
#include "render/world/worldcontext.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "ui/core/uisystem.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"

namespace gamescene {

enum class Scene { kRoad, kEffects, kEffectsOff, kFight, kHall, kArena };

// The scenes where the player stands and fights, at 60 frames a second.
inline bool fights(Scene s) { return s == Scene::kFight || s == Scene::kHall || s == Scene::kArena; }

const int32_t kMeasuredFrames = 1000;  // unless a run asks for fewer
const int32_t kTracedFrames = 30;

// The timed steps: each keeps the function it stands in for and its seconds
// over the measured frames.
enum Step {
  kFrameSync,
  kFlushDeferred,
  kUpdateScripts,
  kSeUpdate,
  kEntityPasses,
  kEntityLists,
  kCamera,
  kParticles,
  kTasks,
  kRender,
  kBeginFrame,
  kClock,
  kStepCount
};
inline const char* const kStepNames[kStepCount] = {
    "frameSync", "flushDeferred", "scripts",   "SE_update",  "GAMENT_update", "entityLists",
    "GCAM_update", "particles",   "tasks",     "render",     "beginFrame",    "clock"};

// What a child sends back besides its frame times: plain numbers.
struct Figures {
  double stepSeconds[kStepCount];
  double moved;            // the player's path over the measured frames
  double hurtFrames;       // measured frames in which the player lost health
  double waveSeen;         // enemies that came into the wave's group
  double waveLiveAtEnd;    // of them, alive after the measured frames
  double waveHurtFrames;   // measured frames in which one of them lost health
  double hudFrames;        // measured frames with the HUD as the current screen
  double particles;        // live particles of the game's engine at the end
  double decals;           // built decals of the game's world context at the end
  double decalBytes;       // their bytes, against the budget the game sets
  double draws;            // front end draws per traced frame
  double stateCalls;       // front end state calls (Set..., LightEnable) per traced frame
  double stateChanges;     // of the render, stage, sampler states and textures set, those changing a value
  double backendDraws;     // the OpenGL device's draws per measured frame (0 headless)
  double programsLinked;   // OpenGL programs linked during the measured frames
  double width, height;    // the back buffer
  double cpuSeconds;       // processor time of every thread of the process over the measured frames
  double measuredFrames;
};

struct Result {
  std::vector<double> seconds;
  Figures figures = {};
};

// The run of the child process.
struct Run {
  Scene scene = Scene::kRoad;
  int32_t measuredFrames = kMeasuredFrames;
  int32_t warmFrames = 60;
  uint32_t msPerFrame = 1;
  std::chrono::steady_clock::time_point last;
  int32_t inGame = 0;
  int32_t traced = 0;
  std::vector<double> seconds;
  Figures figures = {};
  VEC3 lastPosition = {};
  uint32_t glDrawsAtStart = 0, glLinksAtStart = 0;
  double cpuAtStart = 0.0;
  std::vector<EntityRec*> wave;
  bool waveHurt = false;
  void (*real[kStepCount])() = {};
};
inline Run g_run;

inline bool measuring() {
  return IV_mainState.inGameLoop && g_run.inGame > g_run.warmFrames &&
         static_cast<int32_t>(g_run.seconds.size()) < g_run.measuredFrames;
}

template <Step S>
void timed() {
  if (!measuring()) {
    g_run.real[S]();
    return;
  }
  const auto t = std::chrono::steady_clock::now();
  g_run.real[S]();
  g_run.figures.stepSeconds[S] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

template <Step S>
void wrap(void (*&slot)()) {
  g_run.real[S] = slot;
  slot = timed<S>;
}

inline void wrapSteps() {
  GameMainSteps& m = IV_mainSteps;
  wrap<kFrameSync>(m.frameSync);
  wrap<kFlushDeferred>(m.flushDeferred);
  wrap<kUpdateScripts>(m.updateScripts);
  wrap<kSeUpdate>(m.seUpdate);
  wrap<kEntityLists>(m.updateEntityLists);
  wrap<kParticles>(m.particleRender);
  wrap<kTasks>(m.runTasks);
  wrap<kRender>(m.renderContexts);
  wrap<kBeginFrame>(m.beginFrame);
  wrap<kClock>(m.clockUpdate);
  wrap<kEntityPasses>(g_gameHooks.level.GAMENT_update);
  wrap<kCamera>(g_gameHooks.front.GCAM_update);
}

// The OpenGL device under the SDL backend, else null.
inline GlDevice* glDevice() {
  PfGfxDevice* device = HX_getGfxDevice();
  if (!device || std::strcmp(PF_backendName(), "sdl") != 0) return nullptr;
  return static_cast<GlDevice*>(PF_gfxBackendHandle(device));
}

// Puts the player down at (x, y) of the segment, its height kept.
inline void placePlayer(float x, float y) {
  EntityRec* player = IV_getPlayer();
  HX_MODEL* model = player ? GAME_ext(player)->model : nullptr;
  if (!model) return;
  MTX& m = MODEL_getRootLink(model)->local;
  m.m[3][0] = x;
  m.m[3][1] = y;
  HX_mtxLinkUpdate(MODEL_getRootLink(model));
  g_gameHooks.level.GAMENT_reset(player);
}

// The scene's start, on the first in-game frame.
inline void startScene() {
  switch (g_run.scene) {
    case Scene::kRoad:
      return;
    case Scene::kFight:
      // Inside the arena's box (15, 0): its event switches the manager on.
      // The passing start leaves no screen current: the HUD is entered as
      // the in-game screens enter it.
      placePlayer(15.0f, 0.0f);
      UI_gotoScreen("hud");
      return;
    case Scene::kHall:
      MSG_send(BE_LOC_ACTIVATE, "Rome", "SoR", "EN00", "");
      UI_gotoScreen("hud");
      return;
    case Scene::kArena:
      MSG_send(BE_LOC_ACTIVATE, "Rome", "SoR", "BS00", "");
      UI_gotoScreen("hud");
      return;
    case Scene::kEffects:
      placePlayer(13.0f, 2.0f);
      return;
    case Scene::kEffectsOff: {
      placePlayer(13.0f, 2.0f);
      GameFxHooks& fx = g_gameHooks.fx;
      const GameFxHooks none = GameFxHooks();
      fx.PART_HX_render = none.PART_HX_render;
      fx.PART_findGroup = none.PART_findGroup;
      fx.PART_setGroupStatus = none.PART_setGroupStatus;
      fx.PART_addRefMatrix = none.PART_addRefMatrix;
      fx.SFX_findTrail = none.SFX_findTrail;
      fx.LIGHTNING_find = none.LIGHTNING_find;
      LIGHTNING_shutdown();
      SFX_shutdown();
      return;
    }
  }
}

// The named enemy's health kept up.
inline void keepUp(const char* name) {
  EntityRec* e = ENTITY_findGlobal(name);
  GameEntityExt* g = e ? GAME_ext(e) : nullptr;
  if (!g || g->health <= 0.0f) return;
  if (measuring() && g->health < g->maxHealth) g_run.waveHurt = true;
  g->health = g->maxHealth;
}

// Health kept up on both sides of the fight; the wave's members noted as
// they come. In the hall the player is put down before the first bay once
// the hall is entered.
inline void keepFightGoing() {
  if (g_run.scene == Scene::kHall && g_run.inGame == 30) placePlayer(0.0f, 4.0f);
  if (g_run.scene == Scene::kHall) {
    keepUp("EN00_bay1_1");
    keepUp("EN00_bay1_2");
  }
  if (g_run.scene == Scene::kArena) keepUp("Phobos");
  if (EntityRec* player = IV_getPlayer()) {
    GameEntityExt* g = GAME_ext(player);
    if (measuring() && g->health < g->maxHealth) g_run.figures.hurtFrames += 1;
    g->health = g->maxHealth;
  }
  if (EntityRec* group = ENTITY_findGlobal("wave1")) {
    HELPER_groupForEach(
        group,
        [](EntityRec* member, void*) {
          if (std::find(g_run.wave.begin(), g_run.wave.end(), member) == g_run.wave.end()) g_run.wave.push_back(member);
          GameEntityExt* g = GAME_ext(member);
          if (!g || g->health <= 0.0f) return 0;
          if (measuring() && g->health < g->maxHealth) g_run.waveHurt = true;
          g->health = g->maxHealth;
          return 0;
        },
        nullptr);
  }
  if (g_run.waveHurt) g_run.figures.waveHurtFrames += 1;
  g_run.waveHurt = false;
}

// The counts of the traced frames: draws, state calls, and of the render,
// stage and sampler states and the textures set, those that change a value.
inline void countTrace() {
  const uint32_t entries = PF_gfxTraceMark();
  uint32_t draws = 0, calls = 0, changes = 0;
  std::map<std::vector<uint64_t>, uint64_t> values;
  for (uint32_t i = 0; i < entries; ++i) {
    const PfGfxTraceEntry* e = PF_gfxTraceEntry(i);
    if (!e) continue;
    const uint32_t c = e->call;
    if (c == PF_GFXCALL_DrawPrimitive || c == PF_GFXCALL_DrawIndexedPrimitive || c == PF_GFXCALL_DrawPrimitiveUP) {
      ++draws;
      continue;
    }
    const char* name = PF_gfxCallName(c);
    const bool state = (std::strncmp(name, "Set", 3) == 0 && c != PF_GFXCALL_SetGammaRamp) || c == PF_GFXCALL_LightEnable;
    if (!state) continue;
    ++calls;
    if (c != PF_GFXCALL_SetRenderState && c != PF_GFXCALL_SetTextureStageState && c != PF_GFXCALL_SetSamplerState &&
        c != PF_GFXCALL_SetTexture)
      continue;
    if (e->argCount < 2) continue;
    // The call and its arguments but the last name the state; the last is its value.
    std::vector<uint64_t> key(e->args, e->args + e->argCount - 1);
    key.push_back(c);
    const uint64_t value = e->args[e->argCount - 1];
    auto it = values.find(key);
    if (it == values.end() || it->second != value) ++changes;
    values[key] = value;
  }
  g_run.figures.draws = static_cast<double>(draws) / kTracedFrames;
  g_run.figures.stateCalls = static_cast<double>(calls) / kTracedFrames;
  g_run.figures.stateChanges = static_cast<double>(changes) / kTracedFrames;
}

// Processor seconds of every thread of the process so far.
inline double processSeconds() {
  timespec t = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// With EMBER_BENCH_PERF_CTL naming the control FIFO of a profiler started
// with its events off (`perf record -D -1 --control fifo:FIFO`), the profile
// covers the measured frames only: they are switched on at the first and off
// after the last.
inline void profilerControl(const char* command) {
  const char* path = std::getenv("EMBER_BENCH_PERF_CTL");
  if (!path) return;
  const int fd = open(path, O_WRONLY | O_NONBLOCK);
  if (fd < 0) return;
  if (write(fd, command, std::strlen(command)) < 0) std::fprintf(stderr, "the profiler's control FIFO refused\n");
  close(fd);
}

// The end of the measured frames: the figures read from the game.
inline void endMeasuring() {
  profilerControl("disable\n");
  Figures& f = g_run.figures;
  f.cpuSeconds = processSeconds() - g_run.cpuAtStart;
  f.measuredFrames = g_run.measuredFrames;
  f.waveSeen = static_cast<double>(g_run.wave.size());
  if (EntityRec* group = ENTITY_findGlobal("wave1")) f.waveLiveAtEnd = HELPER_groupLive(group);
  if (const HxPeEngine* engine = static_cast<const HxPeEngine*>(IV_mainState.particleEngine))
    f.particles = bench::liveParticles(engine->firstGroup);
  const int32_t current = HX_contextGetCurrentId();
  if (HX_contextSelect(IV_mainState.gameContext)) {
    if (const HX_WORLD_DATA* world = HX_worldContextData(HX_contextGetCurrent())) {
      f.decals = world->lists.decalCount;
      f.decalBytes = world->lists.used;
    }
    HX_contextSelect(current);
  }
  if (GlDevice* gl = glDevice()) {
    f.backendDraws = static_cast<double>(GL_counters(gl)->draws - g_run.glDrawsAtStart) / g_run.measuredFrames;
    f.programsLinked = GL_counters(gl)->programsLinked - g_run.glLinksAtStart;
  }
  if (PfGfxDevice* device = HX_getGfxDevice()) {
    const PfGfxPresentParams* p = PF_gfxDeviceParams(device);
    f.width = p->backBufferWidth;
    f.height = p->backBufferHeight;
  }
}

// With EMBER_BENCH_PICTURES naming a folder, what the window showed in every
// 50th measured frame of an OpenGL run is written there as
// "<scene>-<frame>.ppm" (binary RGB), so that the pictures of two builds can
// be compared; the frames around a picture are slower (the window is read
// back). The device keeps the present of the frame the picture is asked in,
// and the next frame sync writes it.
inline const char* const kSceneNames[] = {"road", "effects", "effectsOff", "fight", "hall", "arena"};
inline int32_t g_pictureFrame = -1;  // the measured frame whose picture is kept
inline void keepPictures(size_t measured) {
  const char* dir = std::getenv("EMBER_BENCH_PICTURES");
  GlDevice* gl = glDevice();
  if (!dir || !*dir || !gl) return;
  if (g_pictureFrame >= 0) {
    const PfGfxPresentParams* p = PF_gfxDeviceParams(HX_getGfxDevice());
    const int32_t w = static_cast<int32_t>(p->backBufferWidth), h = static_cast<int32_t>(p->backBufferHeight);
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    if (GL_readWindow(gl, 0, 0, w, h, bgra.data())) {
      char path[4096];
      std::snprintf(path, sizeof path, "%s/%s-%04d.ppm", dir, kSceneNames[static_cast<int>(g_run.scene)], g_pictureFrame);
      if (FILE* f = std::fopen(path, "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        for (size_t i = 0; i < bgra.size(); i += 4) {
          const uint8_t rgb[3] = {bgra[i + 2], bgra[i + 1], bgra[i]};
          std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
      }
    }
    GL_keepPresented(gl, 0);
    g_pictureFrame = -1;
  }
  if (measured % 50 == 49) {
    GL_keepPresented(gl, 1);
    g_pictureFrame = static_cast<int32_t>(measured);
  }
}

inline int onFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  Run& r = g_run;
  const auto now = std::chrono::steady_clock::now();
  const bool wasMeasuring = measuring();
  if (IV_mainState.inGameLoop && r.inGame == 0) startScene();
  // The sword swung every few frames of the effects' and the fight's runs.
  if (r.scene != Scene::kRoad) PF_headlessPadSetButton(0, 3, (r.inGame / 8) % 2);
  if (fights(r.scene)) keepFightGoing();
  if (IV_mainState.inGameLoop) ++r.inGame;
  if (IV_mainState.inGameLoop && r.inGame == r.warmFrames + 1) {
    profilerControl("enable\n");
    r.cpuAtStart = processSeconds();
    if (GlDevice* gl = glDevice()) {
      r.glDrawsAtStart = GL_counters(gl)->draws;
      r.glLinksAtStart = GL_counters(gl)->programsLinked;
    }
  }
  if (wasMeasuring) {
    r.seconds.push_back(std::chrono::duration<double>(now - r.last).count());
    keepPictures(r.seconds.size() - 1);
    if (const UiScreen* screen = UI_getCurrentScreen())
      if (strcasecmp(screen->name, "HUD") == 0 && HUD_state()->enabled) r.figures.hudFrames += 1;
    if (static_cast<int32_t>(r.seconds.size()) == r.measuredFrames) {
      endMeasuring();
      PF_gfxTraceEnable(1);
    }
  } else if (static_cast<int32_t>(r.seconds.size()) == r.measuredFrames && r.traced < kTracedFrames &&
             ++r.traced == kTracedFrames) {
    countTrace();
    PF_gfxTraceEnable(0);
    IV_stopRunning();
  }
  if (const MTX* m = IV_getPlayer() ? IV_getEntityMatrix(IV_getPlayer()) : nullptr) {
    const VEC3 p = {m->m[3][0], m->m[3][1], m->m[3][2]};
    if (wasMeasuring) r.figures.moved += std::hypot(p.x - r.lastPosition.x, p.y - r.lastPosition.y);
    r.lastPosition = p;
  }
  r.last = now;
  PF_clockAdvance(r.msPerFrame);
  return 0;
}

// Pad 0's stick held right on the road and among the effects (at rest in
// the fight, where the wave comes to the player), the manual clock moving the
// scene's milliseconds a frame, and the steps timed.
inline void installed() {
  if (fights(g_run.scene))
    PF_headlessPadSetAxes(0, 32768, 32768, 32768, 32768);
  else
    PF_headlessPadSetAxes(0, 65535, 32768, 32768, 32768);
  PF_clockSetManual(1);
  wrapSteps();
}

// Runs `body` in a child process and reads back the frame times and figures
// it gave; the frame times are empty when the child failed (`body` answering
// false, or the child ending otherwise than with 0).
inline Result inChild(bool (*body)(Result* out)) {
  Result result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (child == 0) {
    close(fds[0]);
    Result out;
    const uint64_t n = body(&out) ? out.seconds.size() : 0;
    bool ok = write(fds[1], &n, sizeof n) == sizeof n;
    ok = ok && write(fds[1], out.seconds.data(), n * sizeof(double)) == static_cast<ssize_t>(n * sizeof(double));
    ok = ok && write(fds[1], &out.figures, sizeof out.figures) == sizeof out.figures;
    _exit(ok && n > 0 ? 0 : 1);
  }
  close(fds[1]);
  auto readAll = [&](void* to, size_t bytes) {
    char* p = static_cast<char*>(to);
    while (bytes > 0) {
      const ssize_t got = read(fds[0], p, bytes);
      if (got <= 0) return false;
      p += got;
      bytes -= static_cast<size_t>(got);
    }
    return true;
  };
  uint64_t n = 0;
  if (readAll(&n, sizeof n) && n <= 100000) {
    result.seconds.resize(n);
    if (!readAll(result.seconds.data(), n * sizeof(double)) || !readAll(&result.figures, sizeof result.figures))
      result.seconds.clear();
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result.seconds.clear();
  return result;
}

// The scene and backend a child runs.
inline Scene g_childScene = Scene::kRoad;
inline const char* g_childBackend = "headless";
inline int32_t g_childFrames = kMeasuredFrames;

// Runs the scene on the backend ("headless", or "sdl": OpenGL) in a child
// process, measuring `frames` frames.
inline Result runScene(Scene scene, const char* backend = "headless", int32_t frames = kMeasuredFrames) {
  g_childScene = scene;
  g_childBackend = backend;
  g_childFrames = frames;
  return inChild([](Result* out) {
    Run& r = g_run;
    r.scene = g_childScene;
    r.measuredFrames = g_childFrames;
    // The fight runs at 60 frames a second of game time, long enough for
    // the wave to come out and reach the player.
    r.warmFrames = fights(r.scene) ? 300 : 60;
    r.msPerFrame = fights(r.scene) ? 16 : 1;
    demorun::run(onFrame, installed, 1, g_childBackend);
    if (r.seconds.size() != static_cast<size_t>(r.measuredFrames) || r.traced != kTracedFrames) {
      std::fprintf(stderr, "the game's run ended after %d in-game frames, %zu of them measured\n", r.inGame,
                   r.seconds.size());
      return false;
    }
    out->seconds = r.seconds;
    out->figures = r.figures;
    return true;
  });
}

inline double percentile(std::vector<double> v, size_t per100) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * per100 / 100)];
}

// Reports a run's frames as the iterations' times, with its median and 95th
// percentile in milliseconds and each step's share of the frames.
inline void report(benchmark::State& state, const Result& r) {
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(r.seconds.empty() ? 0.0 : r.seconds[i++ % r.seconds.size()]);
  double total = 0.0;
  for (double s : r.seconds) total += s;
  if (r.seconds.empty()) {
    state.SkipWithError("the game's run failed");
    return;
  }
  state.counters["median_ms"] = percentile(r.seconds, 50) * 1e3;
  state.counters["p95_ms"] = percentile(r.seconds, 95) * 1e3;
  // The shares of the game's steps, for the runs of the game.
  double stepped = 0.0;
  for (double s : r.figures.stepSeconds) stepped += s;
  if (stepped <= 0.0 || total <= 0.0) return;
  for (int32_t s = 0; s < kStepCount; ++s)
    state.counters[std::string("share_") + kStepNames[s]] = 100.0 * r.figures.stepSeconds[s] / total;
}

// The fight's own counters: its wave, the hits, the HUD, the particles, and
// the draws and state calls of a frame.
inline void reportFight(benchmark::State& state, const Result& r) {
  report(state, r);
  const Figures& f = r.figures;
  state.counters["wave_enemies"] = f.waveSeen;
  state.counters["wave_alive_at_end"] = f.waveLiveAtEnd;
  state.counters["player_hurt_frames"] = f.hurtFrames;
  state.counters["wave_hurt_frames"] = f.waveHurtFrames;
  state.counters["hud_frames"] = f.hudFrames;
  state.counters["live_particles"] = f.particles;
  state.counters["decals"] = f.decals;
  state.counters["decal_bytes"] = f.decalBytes;
  state.counters["draws_per_frame"] = f.draws;
  state.counters["state_calls_per_frame"] = f.stateCalls;
  state.counters["state_changes_per_frame"] = f.stateChanges;
  if (f.measuredFrames > 0) state.counters["cpu_ms_per_frame"] = f.cpuSeconds * 1e3 / f.measuredFrames;
  state.counters["width"] = f.width;
  state.counters["height"] = f.height;
}

// The shares of the steps, largest first, as "render 41%, frameSync 20%, ...".
inline std::string largestShares(const Result& r, int32_t count) {
  double total = 0.0;
  for (double s : r.seconds) total += s;
  std::vector<std::pair<double, const char*>> shares;
  for (int32_t s = 0; s < kStepCount; ++s) shares.push_back({r.figures.stepSeconds[s], kStepNames[s]});
  std::sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string text;
  char part[64];
  for (int32_t i = 0; i < count && i < kStepCount && total > 0.0; ++i) {
    std::snprintf(part, sizeof part, "%s%s %.0f%%", i ? ", " : "", shares[i].second, 100.0 * shares[i].first / total);
    text += part;
  }
  return text;
}

}  // namespace gamescene
