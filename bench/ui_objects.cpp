// Drawing the interface objects of a busy menu screen: 50 textured shapes,
// 10 texts, a radial gauge of 31 segments and a bar, on the headless device,
// beside the same batches (kind, vertex count, texture sets) written
// straight into immediate mode in the same run. Each iteration is one frame
// (the temporary batches start empty). The program ends by printing the
// ratio: the objects' cost over the bare batches.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "font_writer.h"
#include "headless_device.h"
#include "ratio.h"
#include "text_rig.h"
#include "render/draw/imm.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/scene/context.h"
#include "shell/file/env.h"
#include "standalone.h"
#include "streamfile.h"
#include "ui/core/uiobject.h"
#include "ui/objects/gauge.h"
#include "ui/objects/shape.h"
#include "ui/objects/textobj.h"
#include "ui/text/font.h"
#include "ui/text/text.h"
#include "wim_writer.h"

namespace {

struct BareBatch {
  int32_t kind, screenSpace, key;
  uint32_t vertices, texSets;
};

struct Rig {
  std::vector<UiObject*> objects;
  std::vector<BareBatch> bare;  // what one frame of the objects queued
  uint32_t vertices = 0;

  Rig() {
    int32_t scene = 0;
    const std::string dir = bench::startTextRig("/tmp/ember-bench-uiobjects-XXXXXX", &scene);

    const std::string white = dir + "/white";
    for (int32_t i = 0; i < 50; ++i) {
      UiObject* o = UI_createObject(UI_objectId("shap"));
      const float x = static_cast<float>(i % 10) * 60.0f, y = static_cast<float>(i / 10) * 40.0f;
      UI_createShapeFile(o, white.c_str(), x, y, 50, 30, 1, 1, 1, 0.8f);
      objects.push_back(o);
    }
    for (int32_t i = 0; i < 10; ++i) {
      UiObject* o = UI_createObject(UI_objectId("text"));
      UI_createText(o, 20, 220.0f + 20.0f * static_cast<float>(i), TEXT_getStyle(), u"Menu item %d: Continue", i);
      objects.push_back(o);
    }
    UiObject* ring = UI_createObject(UI_objectId("ring"));
    UI_createRadialBar(ring, 0, 270, 31, 20, 30, 0.75f, 1, 0, 0, 1, 0, nullptr);
    objects.push_back(ring);
    UiObject* bar = UI_createObject(UI_objectId("bar_"));
    UI_createBar(bar, 8, 400, 440, 200, 12, 0.6f, 0, 1, 0, 1, 0);
    objects.push_back(bar);

    drawAll();
    for (uint32_t i = 0; HX_IMM* b = hx_immTemporaryBatch(0, i); ++i) {
      bare.push_back({b->kind, b->screenSpace, b->sortKey, b->written, b->texSets});
      vertices += b->written;
    }
    HX_immSwapBuffers();
  }
  void drawAll() const {
    for (UiObject* o : objects) o->draw(o->data);
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void BM_DrawObjects(benchmark::State& state) {
  const Rig& r = rig();
  for (auto _ : state) {
    HX_immSwapBuffers();
    r.drawAll();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareBatches(benchmark::State& state) {
  const Rig& r = rig();
  for (auto _ : state) {
    HX_immSwapBuffers();
    for (const BareBatch& b : r.bare) {
      HX_stateReset();
      if (!HX_immBegin(b.kind, b.screenSpace, b.vertices, b.texSets, nullptr, b.key, 0, 0, __FILE__, __LINE__))
        std::abort();
      for (uint32_t v = 0; v < b.vertices; ++v) {
        HX_immColour(1, 1, 1, 1);
        if (b.texSets) HX_immTexCoord(0, 0.5f, 0.5f);
        HX_immVertex(static_cast<float>(v), 1.0f, 0.0f);
      }
      HX_immEnd();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DrawObjects);
BENCHMARK(BM_BareBatches);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_DrawObjects", "BM_BareBatches"}});
  std::printf("batches per frame: %zu, vertices: %u\n", rig().bare.size(), rig().vertices);
  benchmark::Shutdown();
  return 0;
}
