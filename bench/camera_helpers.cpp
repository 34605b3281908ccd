// The camera helpers in a frame: a path camera following a player along a
// 200-segment camera path (the nearest place on the path, the eased
// parameter, the distance clamp) and a state camera with ten states, its
// state 0 a static camera, both computed every frame. The reference, in the
// same run, evaluates the same path on the camera base at one parameter per
// frame. Target: a ratio of at most 4.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "anim_writer.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "headless_device.h"
#include "level/helpers/cameras.h"
#include "level/helpers/helper.h"
#include "ratio.h"
#include "script/core/script.h"
#include "script/lua4/luamem.h"
#include "script/se/system.h"
#include "script_rig.h"
#include "shell/msg/sysmsg.h"
#include "standalone.h"
#include "world/anim/animcache.h"
#include "world/camera/camanim.h"
#include "world/camera/camera.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/entity/entityscript.h"

namespace {

constexpr int kSegments = 200;
VEC3 g_player = {0, 0, 0};
float g_sink = 0.0f;

int32_t onePlayer(VEC3* average) {
  *average = g_player;
  return 1;
}
int allFramed(const CameraView*) { return 0; }

// A camera winding along x with its target bone 20 units beside it, one key
// per frame.
AnwAnim windingPath() {
  auto track = [](const char* name, float y) {
    AnwBone b;
    b.name = name;
    for (int i = 0; i <= kSegments; ++i) {
      AnwKey k;
      k.time = static_cast<float>(i);
      k.v[0] = static_cast<float>(i);
      k.v[1] = y + 3.0f * std::sin(i * 0.1f);
      b.pos.push_back(k);
    }
    b.rot.push_back(AnwKey());
    AnwKey s;
    s.v[0] = s.v[1] = s.v[2] = 1.0f;
    b.scale.push_back(s);
    return b;
  };
  auto var = [](int32_t bone, int32_t id, float value) {
    AnwVar v;
    v.bone = bone;
    v.id = id;
    v.keys.push_back({0.0f, value, 0.0f, 0.0f});
    return v;
  };
  AnwAnim a;
  a.length = kSegments;
  a.bones = {track("cam", -20.0f), track("tgt", 0.0f)};
  a.vars = {var(0, CAMANIM_VAR_FOV, 0.8f), var(0, CAMANIM_VAR_TARGET, 1.0f), var(0, CAMANIM_VAR_PARAM0 + 3, 8.0f)};
  return a;
}

struct Rig {
  MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  CameraTarget* path = nullptr;
  CameraTarget* state = nullptr;
  CamAnim* reference = nullptr;
  Camera* camera = nullptr;
  float t = 0.0f;

  Rig() {
    const std::string dir = standalone::startFilesInTempFolder("ember-bench-camhelpers", 64u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(32u << 20);
    standalone::startMessages();
    if (!ANM_init(0, 1000, 64, 300)) std::abort();
    CLOCK_setRate(30.0f);
    SYS_frameTiming.frameTime30 = 1.0f;
    if (!ANW_writeFile((dir + "/winding.ANI").c_str(), ANW_build(windingPath(), AnwOptions()))) std::abort();
    benchscript::start(rows);
    SE_init(8);
    if (!ENTITY_init(64)) std::abort();
    ENTITY_newList(32, 8, GAME_ENTITY_RECORD_SIZE, "HelperClass", 0);
    HELPER_init();
    CameraHelperEnv env = {allFramed, onePlayer};
    CAMHELPER_setEnv(&env);
    entity_scriptNew("fp", "FollowPathCamClass", nullptr);
    entity_scriptNew("st", "StateCamClass", nullptr);
    std::string script = "Global.fp:setAnim('winding.ANI')\n";
    for (int i = 0; i < 10; ++i) {
      const std::string name = "inner" + std::to_string(i);
      entity_scriptNew(name.c_str(), "StaticCamera", nullptr);
      script += "Global." + name + ":setFOV(" + std::to_string(40 + i) + ")\nGlobal." + name +
                ":setPos(vector(0, -10, " + std::to_string(i) + "))\nGlobal." + name + ":trackplayer(1)\n" +
                "Global.st:setStateCamera(" + std::to_string(i) + ", Global." + name + ")\n";
    }
    if (SCRIPT_runString(script.c_str(), "=bench") != 0) std::abort();
    path = CAMHELPER_target(ENTITY_findGlobal("fp"));
    state = CAMHELPER_target(ENTITY_findGlobal("st"));
    reference = CAMANIM_new("winding.ANI");
    if (!path || !state || !reference || !CAMHELPER_anim(ENTITY_findGlobal("fp"))) std::abort();
  }

  // The player a step further along the path and back.
  void step() {
    t += 0.25f;
    if (t > kSegments) t = 0.0f;
    g_player = {t, 3.0f * std::sin(t * 0.1f), 0.0f};
  }
};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_PathAndStateCameras(benchmark::State& s) {
  Rig& r = rig();
  CameraView v = {};
  for (auto _ : s) {
    r.step();
    r.path->view(r.path, nullptr, &v);
    g_sink += v.position.x;
    r.state->view(r.state, nullptr, &v);
    g_sink += v.fov;
  }
  benchmark::DoNotOptimize(g_sink);
}
BENCHMARK(BM_PathAndStateCameras);

void BM_CamAnimOneParameter(benchmark::State& s) {
  Rig& r = rig();
  VEC3 p = {}, q = {};
  for (auto _ : s) {
    r.step();
    CAMANIM_setFrame(r.reference, 0, r.t);
    CAMANIM_getPos(r.reference, &p);
    CAMANIM_getTargetPos(r.reference, &q);
    g_sink += p.x + q.y + CAMANIM_getFov(r.reference) + CAMANIM_getRoll(r.reference);
  }
  benchmark::DoNotOptimize(g_sink);
}
BENCHMARK(BM_CamAnimOneParameter);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_PathAndStateCameras", "BM_CamAnimOneParameter"}});
  return 0;
}
