// The cut-scene manager's frame: one scene plays a streamed animation of 30
// bones on a hijacked entity (its windows read through the file stream, the
// bones copied to the entity and the game's placement called) while nine
// event-only scenes walk their timelines; each iteration is one
// CSM_frameUpdate. Beside it the same animation, loaded whole, advanced and
// evaluated directly on an animator of 30 bones: the ratio is what the
// manager costs over the animation itself. The animated scene is 300 frames
// long and is started again (outside the timing) when it ends, so its
// preparation, first packets included, counts once per 300 frames.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "csm_writer.h"
#include "platform/window.h"
#include "ratio.h"
#include "script/core/script.h"
#include "script/lua4/luamem.h"
#include "shell/core/debug.h"
#include "shell/file/env.h"
#include "shell/sys/thread.h"
#include "script_rig.h"
#include "standalone.h"
#include "ui/cutscene/csm.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

constexpr int kBones = 30;
constexpr float kLength = 300;
constexpr int kEventScenes = 9;

// 30 bones, three children per bone, keyed every 5 frames.
AnwAnim skeleton() {
  AnwAnim a;
  a.length = kLength;
  for (int i = 0; i < kBones; ++i) {
    AnwBone b;
    b.name = "bone" + std::to_string(i);
    b.parent = i ? (i - 1) / 3 : -1;
    for (float t = 0; t <= kLength; t += 5) {
      AnwKey p;
      p.time = t;
      p.v[0] = 0.1f * static_cast<float>(i % 5);
      p.v[1] = 0.01f * t;
      p.v[2] = 0.5f;
      b.pos.push_back(p);
      AnwKey r;
      r.time = t;
      r.v[0] = 0.01f * t;
      r.v[3] = 1.0f;
      b.rot.push_back(r);
    }
    AnwKey s;
    s.v[0] = s.v[1] = s.v[2] = 1;
    b.scale.push_back(s);
    a.bones.push_back(b);
  }
  return a;
}

std::vector<const char*> boneNames() {
  static std::vector<std::string> names;
  static std::vector<const char*> pointers;
  if (pointers.empty()) {
    for (int i = 0; i < kBones; ++i) names.push_back("bone" + std::to_string(i));
    for (const std::string& n : names) pointers.push_back(n.c_str());
  }
  return pointers;
}

// The actor's class data and the game's entity functions over it.
struct Actor {
  Animator* animator;
  MTX matrix;
};
Actor* actorOf(EntityRec* e) { return static_cast<Actor*>(ENTITY_classData(e)); }
void actorInit(EntityRec* e) {
  Actor* a = actorOf(e);
  a->animator = ANM_allocAnimator(kBones, boneNames().data(), "bone0", 0);
  MTX_identity(&a->matrix);
}
Animator* actorAnimator(EntityRec* e) { return actorOf(e)->animator; }
MTX* actorMatrix(EntityRec* e) { return &actorOf(e)->matrix; }
void actorPlace(EntityRec* e, const CsmPlacement* p) {
  const AnimBoneControl& root = actorOf(e)->animator->controls[0];
  MTX own;
  ANM_composeMatrix(&own, &root.position, &root.rotation, &root.scale);
  MTX_multiply(&own, &p->matrix, &actorOf(e)->matrix);
}

struct Bench {
  MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  Animator* direct = nullptr;
  Bench() {
    standalone::startFilesInTempFolder("ember-bench-csm", 64u << 20);
    DEBUG_init();
    ENV_init();
    DEBUG_start();
    ENV_open();
    THREAD_init();
    PF_selectBackend("headless");
    msg_clear();
    MSG_init();
    benchscript::start(rows);
    if (!ANM_init(0, 64, 16, 64)) std::abort();
    ENTITY_init(16);
    if (!ENTITY_newList(8, 8, sizeof(EntityRec) + sizeof(Actor), "EntityClass", 0)) std::abort();
    EntityClassDef* cls = ENTITY_registerClass("BenchActor", "EntityClass");
    if (!cls) std::abort();
    cls->init = actorInit;
    MSG_send(ET_NEW, "actor", "BenchActor", static_cast<const char*>(nullptr));
    if (!ENTITY_findGlobal("actor")) std::abort();

    const AnwAnim anim = skeleton();
    if (!ANW_writeFile("walk.ani", CSMW_streamedAnim(anim, AnwOptions(), 30.0f)) ||
        !ANW_writeFile("whole.ani", ANW_build(anim, AnwOptions())))
      std::abort();
    CsmDesc walk;
    CsmwEvent a = CSMW_section("animation", 0, {{"animName", {"walk"}}, {"filename", {"walk.ani"}},
                                           {"maxChunkSize", {"65536"}}});
    a.entities = {{"actor"}};
    walk.events = {CSMW_section("start", 0), a, CSMW_section("stop", static_cast<int64_t>(kLength) - 1)};
    if (!CSMW_writeFile("walk.cs", walk)) std::abort();
    CsmDesc events;
    events.events = {CSMW_section("start", 0)};
    for (int f = 10; f < 300; f += 10)
      events.events.push_back(CSMW_section("message", f, {{"message", {"BENCH_PING"}}, {"entityName", {"nobody"}}}));
    events.events.push_back(CSMW_section("loop", 300));
    if (!CSMW_writeFile("events.cs", events)) std::abort();

    g_clockTiming.step30 = 1.0f;
    CSM_init();
    CSM_start();
    CSM_setAnimPlayerFunc(actorAnimator);
    CSM_setMatrixFunc(actorMatrix);
    CSM_setAnimUpdateFunc(actorPlace);
    for (int i = 0; i < kEventScenes; ++i)
      if (!CSM_runScene("events.cs", nullptr, nullptr, 0)) std::abort();

    AnimNode* node = ANM_newNode("whole.ani", 0, 30.0f);
    direct = node ? ANM_allocAnimatorForNode(node, 0) : nullptr;
    if (!direct) std::abort();
    ANM_pushNode(direct, node);
    ANM_nodeSetSpeed(node, 0.0f);
  }
};

Bench& bench() {
  static Bench b;  // once: the root block is never given back
  return b;
}

void BM_CsmFrame(benchmark::State& state) {
  bench();
  CsmRunningScene* walk = nullptr;
  for (auto _ : state) {
    if (!CSM_isSceneRunning(walk)) {
      state.PauseTiming();
      walk = CSM_runScene("walk.cs", nullptr, nullptr, 0);
      if (!walk) std::abort();
      state.ResumeTiming();
    }
    CSM_frameUpdate();
  }
  benchmark::DoNotOptimize(actorOf(ENTITY_findGlobal("actor"))->matrix.m[3][0]);
}
BENCHMARK(BM_CsmFrame)->Unit(benchmark::kMicrosecond);

void BM_DirectAnimation(benchmark::State& state) {
  Animator* a = bench().direct;
  float t = 0;
  for (auto _ : state) {
    ANM_nodeSetTime(a->root, t);
    ANM_advance(a);
    ANM_evaluate(a);
    t = t + 1 < kLength ? t + 1 : 0;
    benchmark::DoNotOptimize(a->matrices[kBones - 1].m[3][0]);
  }
}
BENCHMARK(BM_DirectAnimation)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_CsmFrame", "BM_DirectAnimation"}});
  benchmark::Shutdown();
  return 0;
}
