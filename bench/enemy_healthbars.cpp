// The health bars of 30 marked enemies drawn per frame on the headless
// device: each bar's anchor projected through the game camera, its colour
// and layout chosen by the marks, and its three quads written through
// immediate mode. The reference writes the same 90 quads through immediate
// mode with the state set once, without projection or layout.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "enemies/core/enemy.h"
#include "enemies/effects/healthbar.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/settings.h"
#include "game/main/setup.h"
#include "headless_device.h"
#include "hxd_writer.h"
#include "ratio.h"
#include "render/draw/imm.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/scene/mtxlink.h"
#include "standalone.h"
#include "streamfile.h"
#include "world/anim/animcache.h"
#include "world/entity/entityclass.h"

namespace {

// Both benchmarks share one Rig, built on first use: it starts the headless renderer, makes the
// marked records and keeps the layout ENEMY_healthBarLayout gives for each. BM_HealthBars passes
// the records to ENEMY_drawHealthBar, while BM_ImmQuads replays the kept layouts, so only the
// first pays for projection and layout. The ratio of the two, printed by main, is the cost of a
// bar over its bare quads.
constexpr int kEnemies = 30;
// Picked by i % 5, so each entry goes to six of the 30 enemies; the last one sets two bits at
// once.
const uint32_t kMarks[] = {0x2, 0x4, 0x10, 0x8, 0x8 | 0x2};

HX_CAMERA g_camera;

// The record and its class, storage and data live together, and rec points into storage while its
// cls points at the member here. A copy would still point into the old object, so the rig holds
// these by pointer.
struct Marked {
  EntityClassDef cls = {};
  alignas(16) unsigned char storage[GAME_ENTITY_RECORD_SIZE] = {};
  EntityRec* rec = nullptr;
  EnemyDataBlock data = {};
};

struct Rig {
  std::vector<Marked*> enemies;
  std::vector<EnemyBarLayout> layouts;

  // The model file, camera hook and hud setting come before the loop, because spawn loads the
  // model and asks for a layout at once.
  Rig() {
    const std::string dir = standalone::startFilesIn("/tmp/ember-bench-bars-XXXXXX", 64u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(32u << 20);
    standalone::startMessages();
    if (!ANM_init(0, 500, 16, 300)) std::abort();
    PF_gfxTraceEnable(0);
    hx_presentInit();
    hx_renderStateInit();
    HX_contextInit();
    HX_immInit(96, 0x90000, 0x40000, 0, 0, 0, 256);
    if (!TOOLS_writeFile((dir + "/body.hxd").c_str(), HXD_write(HXD_oneObject("body")))) std::abort();
    MTX_identity(&g_camera.world);
    MTX_identity(&g_camera.view);
    MTX_identity(&g_camera.projection);
    // Starts from the hooks already set, so only the camera getter changes.
    GameFrontHooks front = g_gameHooks.front;
    front.GCAM_getRenderCamera = []() -> HX_CAMERA* { return &g_camera; };
    GAME_setFrontHooks(&front);
    IV_settings.hud = -1;
    for (int i = 0; i < kEnemies; ++i) spawn(dir, i);
  }

  void spawn(const std::string& dir, int i) {
    auto* m = new Marked();
    m->cls.typeCode = ENEMY_CLASS_KIND;
    m->rec = new (m->storage) EntityRec();
    m->rec->cls = &m->cls;
    GameEntityExt* x = new (GAME_ext(m->rec)) GameEntityExt();
    x->classData = &m->data;
    // Health runs from 10 to 39 of 40, a share of 0.25 to 0.975, so no bar is quite empty or full.
    x->health = 10.0f + static_cast<float>(i);
    x->maxHealth = 40.0f;
    m->data.champion = i % 7 == 0;
    IV_entitySetModel(m->rec, (dir + "/body").c_str(), 1, nullptr);
    if (!x->model) std::abort();
    MTX& root = MODEL_getRootLink(x->model)->local;
    // A grid of six columns and five rows centred on the axis: enemy 8 is in column 2, row 1, at x
    // -0.5, y -1.
    root.m[3][0] = static_cast<float>(i % 6) - 2.5f;
    root.m[3][1] = static_cast<float>(i / 6) - 2.0f;
    root.m[3][2] = 4.0f;
    // The local matrix was written directly, so the link is updated before the layout is asked
    // for.
    HX_mtxLinkUpdate(MODEL_getRootLink(x->model));
    enemies.push_back(m);
    // The reference draws the bars these enemies give.
    m->data.healthBarMarks = kMarks[i % 5];
    EnemyBarLayout bar;
    // An enemy without a layout would leave the reference short of its 90 quads, so it stops the
    // run.
    if (!ENEMY_healthBarLayout(m->rec, &bar)) std::abort();
    layouts.push_back(bar);
  }
};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_HealthBars(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    for (int i = 0; i < kEnemies; ++i) {
      Marked* m = r.enemies[static_cast<size_t>(i)];
      // Hit bit and marks are set anew each frame, so every iteration draws from the same input.
      ENEMY_setHitBit(m->rec, i % 5 == 3 ? 3 : 1);
      m->data.healthBarMarks = kMarks[i % 5];
      ENEMY_drawHealthBar(m->rec);
    }
    HX_immSwapBuffers();
  }
}
BENCHMARK(BM_HealthBars)->Unit(benchmark::kMicrosecond);

// Reference: the same 90 quads written through immediate mode.
void BM_ImmQuads(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    HX_stateReset();
    HX_stateSetBlendMode(8);
    HX_stateZTestOff();
    for (const EnemyBarLayout& bar : r.layouts) {
      for (const EnemyBarQuad& q : bar.quads) {
        if (!HX_immBegin(HX_IMM_TRISTRIP, 1, 4, 1, nullptr, q.order, 0, 0, __FILE__, __LINE__)) continue;
        // Corners in strip order: top left, top right, bottom left, bottom right. Corner 2 takes
        // left, bottom, u 0 and v1.
        const float xs[4] = {q.left, q.right, q.left, q.right};
        const float ys[4] = {q.top, q.top, q.bottom, q.bottom};
        for (int k = 0; k < 4; ++k) {
          HX_immColour(q.r, q.g, q.b, q.a);
          HX_immTexCoord(0, static_cast<float>(k & 1), k < 2 ? q.v0 : q.v1);
          HX_immVertex(xs[k], ys[k], 0.0f);
        }
        HX_immEnd();
      }
    }
    HX_immSwapBuffers();
  }
}
BENCHMARK(BM_ImmQuads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // The reporter must see the results before it can print their ratio.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_HealthBars", "BM_ImmQuads"}});
  return 0;
}
