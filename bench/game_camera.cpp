// One frame of the game camera in follow mode (the look-at, the halfway turn,
// the follow step, the pre and post messages) with three CAMERA_POST_UPDATE
// handlers, following an entity that walks a circle; beside it, in the same
// run, the game's default leash camera with the same handlers and the same
// entity as its player.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "frontend/camera/gamecamera.h"
#include "game/combat/contact.h"
#include "game/hooks/camera.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "headless_device.h"
#include "ratio.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "shell/msg/msg.h"
#include "standalone.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

float g_sink = 0.0f;

// Three readers of the final matrix, as the screen effects, the audio
// listener and the sky box read it.
int readPosition(MsgHandle, MsgHandlerHandle, MsgWord*) {
  g_sink += GCAM_getRenderCamera() ? GCAM_getRenderCamera()->world.m[3][0] : 0.0f;
  return 0;
}
int readForward(MsgHandle, MsgHandlerHandle, MsgWord*) {
  VEC3 f = {};
  g_gameHooks.front.GCAM_getForward(&f);
  g_sink += f.y;
  return 0;
}
int readFov(MsgHandle, MsgHandlerHandle, MsgWord*) {
  HX_CAMERA* c = g_gameHooks.front.GCAM_getRenderCamera();
  g_sink += c ? c->fov : 0.0f;
  return 0;
}

struct Rig {
  HX_MODEL model = {};
  EntityRec* walker = nullptr;
  float angle = 0.0f;
  Rig() {
    if (standalone::startFilesInTempFolder("ember-gcam", 64u << 20).empty()) std::abort();
    standalone::startMessages();
    standalone::startHeadlessRenderer(32u << 20);
    HX_contextInit();
    IV_mainState.gameContext = HX_contextCreate("GAME");
    ENTITY_init(16);
    ENTITY_newList(4, 4, GAME_ENTITY_RECORD_SIZE, "GameEntityClass", 1);
    walker = ENTITY_create(ENTITY_findClass("GameEntityClass"));
    MTX_identity(&model.root.local);
    GAME_ext(walker)->model = &model;
    IV_globals.player = walker;
    // Both cameras at once: the default's own renderer camera and the game
    // camera's; each runs only in its own benchmark.
    GAME_defaultCameraInit(1.0f, 1000.0f);
    GCAM_reset();
    GCAM_init(1.0f, 1000.0f);
    MSG_send(GCAM_CAMERA_MESSAGE, "target", walker);
    for (MsgHandlerFn fn : {readPosition, readForward, readFov})
      MSG_addHandler(fn, CAMERA_POST_UPDATE, MSG_HANDLER_NO_ARGS);
  }
  // The walker a step further round a circle of radius 10.
  void step() {
    angle += 0.01f;
    MTX& m = model.root.local;
    m.m[3][0] = 10.0f * std::cos(angle);
    m.m[3][1] = 10.0f * std::sin(angle);
    GAME_ext(walker)->facing = angle;
  }
};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_GameCameraFollow(benchmark::State& state) {
  Rig& r = rig();
  g_gameHooks.front.GCAM_getForward = GCAM_getForward;
  g_gameHooks.front.GCAM_getRenderCamera = GCAM_getRenderCamera;
  for (auto _ : state) {
    r.step();
    GCAM_update();
  }
  benchmark::DoNotOptimize(g_sink);
}
BENCHMARK(BM_GameCameraFollow);

void BM_DefaultCameraUpdate(benchmark::State& state) {
  Rig& r = rig();
  g_gameHooks.front.GCAM_getForward = GAME_defaultCameraForward;
  g_gameHooks.front.GCAM_getRenderCamera = GAME_defaultRenderCamera;
  for (auto _ : state) {
    r.step();
    GAME_defaultCameraUpdate();
  }
  benchmark::DoNotOptimize(g_sink);
}
BENCHMARK(BM_DefaultCameraUpdate);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_GameCameraFollow", "BM_DefaultCameraUpdate"}});
  return 0;
}
