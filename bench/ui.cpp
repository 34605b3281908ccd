// The interface frame pass over a screen of 200 objects whose draw records
// its object, five of them highlighted (20 corner colours pulsing on the
// interpolators), beside a loop that calls the same 200 draw operations
// directly and steps the same interpolators, in the same run. The program
// ends by printing the ratio: the pass's own cost over the draws.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "headless_device.h"
#include "ratio.h"
#include "render/draw/imm.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/resources/light.h"
#include "render/scene/context.h"
#include "render/scene/interp.h"
#include "shell/core/memory.h"
#include "standalone.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"

namespace {

constexpr int kObjects = 200;
constexpr int kHighlighted = 5;

struct Recorder {
  int32_t index;
};

int32_t g_drawn[kObjects];
uint32_t g_count = 0;

void drawRecorder(void* data) { g_drawn[g_count++ % kObjects] = static_cast<Recorder*>(data)->index; }

struct Rig {
  UiScreen* screen = nullptr;

  Rig() {
    if (standalone::startFilesIn("/tmp/ember-bench-ui-XXXXXX", 256u << 20).empty()) std::abort();
    standalone::startHeadlessRenderer(64u << 20);
    PF_gfxTraceEnable(0);
    hx_presentInit();
    hx_renderStateInit();
    HX_contextInit();
    HX_lightsInit();
    HX_immInit(96, 0x90000, 0x40000, 0, 0, 0, 256);
    HX_interpInit();
    UI_init(HX_contextCreate("uiScreens"), nullptr);
    UI_start();
    screen = UI_registerScreen("bench", nullptr, nullptr, nullptr);
    for (int i = 0; i < kObjects; ++i) {
      UiObject* o = UI_createObject(UI_objectId("obj_"));
      auto* r = static_cast<Recorder*>(MEM_alloc(sizeof(Recorder), 0));
      r->index = i;
      o->data = r;
      o->draw = drawRecorder;
      o->visible = 1;
      UI_setObjectColour(o, 1, 1, 1, 1, 1, UI_CORNERS_ALL);
      UI_addObject(screen, o, 0);
      if (i % (kObjects / kHighlighted) == 0) UI_setObjectState(o, 1);
    }
    UI_gotoScreen("bench");
    UI_frameUpdate();
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void BM_UiFramePass(benchmark::State& state) {
  rig();
  for (auto _ : state) {
    HX_interpUpdate();
    UI_frameUpdate();
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_DirectDraws(benchmark::State& state) {
  UiScreen* screen = rig().screen;
  for (auto _ : state) {
    HX_interpUpdate();
    for (UiObject* o = screen->objects; o; o = o->next) o->draw(o->data);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

BENCHMARK(BM_UiFramePass);
BENCHMARK(BM_DirectDraws);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_UiFramePass", "BM_DirectDraws"}});
  benchmark::Shutdown();
  return 0;
}
