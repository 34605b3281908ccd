// Entering a screen whose layout has 60 objects (20 textured shapes, 20
// rectangles, 20 texts): the layout loaded and built, then the screen left
// (which frees them), beside building the same objects by code and leaving
// in the same run. The ratio is what reading the file and parsing it adds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "headless_device.h"
#include "ratio.h"
#include "render/draw/imm.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/scene/context.h"
#include "render/scene/interp.h"
#include "render/resources/texture.h"
#include "shell/file/env.h"
#include "slf_writer.h"
#include "standalone.h"
#include "streamfile.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/layout/layout.h"
#include "ui/objects/shape.h"
#include "ui/objects/textobj.h"
#include "ui/text/lang.h"
#include "ui/text/text.h"
#include "wim_writer.h"

namespace {

// Objects of each kind, not in total: the layout and build() both make 3 * 20 = 60, and the item
// counts of both benchmarks are scaled by the same 3 * kEach.
constexpr int kEach = 20;

struct Rig {
  std::string file;
  std::string texture;
  UiScreen* screen = nullptr;

  Rig() {
    const std::string dir = standalone::startFilesIn("/tmp/ember-bench-layout-XXXXXX", 256u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(64u << 20);
    ENV_set("HX", dir.c_str());
    ENV_set("RENDER", dir.c_str());
    // The slash is part of the value because the texture path below, "$(ROOT)back", puts no
    // separator after the variable.
    ENV_set("ROOT", (dir + "/").c_str());
    WIM_writeBaseTextures(dir);
    WimDesc d;
    d.width = d.height = 4;
    d.images.push_back(WIM_pattern(d, 5));
    if (!TOOLS_writeFile((dir + "/back.wim").c_str(), WIM_write(d))) std::abort();
    PF_gfxTraceEnable(0);
    hx_presentInit();
    hx_renderStateInit();
    HX_contextInit();
    HX_immInit(96, 0x90000, 0x40000, 0, 0, 0, 256);
    const int32_t scene = HX_contextCreate("uiScreens");
    HX_interpInit();
    LANG_start();
    LANG_initFallback();
    TEXT_init(scene);
    UI_init(scene, nullptr);
    screen = UI_registerScreen("bench", nullptr, nullptr, nullptr);

    SlfLayout l;
    for (int i = 0; i < kEach; ++i) {
      const std::string n = std::to_string(i);
      SlfSection s = SLF_object("object" + n, "shp" + n, "SHAPE");
      SLF_key(&s, "xposition", {std::to_string(i * 10)});
      SLF_key(&s, "yposition", {"20"});
      // The counterpart in build() is priority 5: the layout's z has the opposite sign.
      SLF_key(&s, "zposition", {"-5"});
      SLF_key(&s, "width", {"30"});
      SLF_key(&s, "height", {"30"});
      SLF_key(&s, "texture", {"back.tga"});
      // Both corners in turn, (0, 0) and (1, 1); build() passes the same full range to
      // UI_setShapeUV grouped by axis, as 0, 1, 0, 1.
      SLF_key(&s, "uvs", {"0", "0", "1", "1"});
      l.sections.push_back(s);
      SlfSection r = SLF_object("object" + n, "rec" + n, "RECTANGLE");
      SLF_key(&r, "xposition", {std::to_string(i * 10)});
      SLF_key(&r, "yposition", {"60"});
      SLF_key(&r, "width", {"30"});
      SLF_key(&r, "height", {"30"});
      // Bytes here, fractions in build(): 255 becomes 1 and 128 becomes 0.5, since 128 / 255 is
      // about 0.502.
      SLF_key(&r, "rectcolour", {"255", "0", "0", "128"});
      l.sections.push_back(r);
      SlfSection t = SLF_object("object" + n, "txt" + n, "TEXT");
      SLF_key(&t, "xposition", {"100"});
      SLF_key(&t, "yposition", {std::to_string(100 + i * 12)});
      SLF_key(&t, "width", {"200"});
      // A string id, not the text itself; build() looks up the same id with LANG_getString(5).
      SLF_key(&t, "text", {"5"});
      SLF_key(&t, "align", {"16"});
      l.sections.push_back(t);
    }
    file = dir + "/bench.slf";
    const std::string text = SLF_write(l);
    if (!TOOLS_writeFile(file.c_str(), std::vector<uint8_t>(text.begin(), text.end()))) std::abort();
    texture = "$(ROOT)back";
    // One reference held for the run: leaving the screen would otherwise
    // destroy the texture and every entry read its file again.
    HX_textureGet(texture.c_str());
  }

  // The same objects as the layout, made by code.
  void build() const {
    // Positions, sizes and colours must stay in step with the sections written in the constructor,
    // or the two benchmarks stop comparing equal work. The ids are fixed literals, so no names are
    // put together inside the timed loop.
    for (int i = 0; i < kEach; ++i) {
      const float x = static_cast<float>(i * 10);
      UiObject* s = UI_createObject(UI_objectId("shp0"));
      UiShapeData* sd = UI_createShapeFile(s, texture.c_str(), x, 20, 30, 30, 1, 1, 1, 1);
      UI_setShapeUV(sd, 0, 1, 0, 1);
      UI_setObjectPriority(s, 5);
      UI_addObject(screen, s, 1);
      UiObject* r = UI_createObject(UI_objectId("rec0"));
      UI_createRect(r, x, 60, 30, 30, 1, 1, 1, 1);
      // Replaces the opaque white given at creation with the layout's half-transparent red.
      UI_setObjectColour(r, 1, 0, 0, 0.5f, 0, UI_CORNERS_ALL);
      UI_setObjectPriority(r, 0);
      UI_addObject(screen, r, 1);
      UiObject* t = UI_createObject(UI_objectId("txt0"));
      // The text calls share a current style, so it is reset first, then centred, and only then
      // read by TEXT_getStyle for the new object.
      TEXT_initStates();
      TEXT_setJustify(TEXT_JUSTIFY_CENTRE);
      // A centred text is placed by its middle: the layout's x of 100 plus half its width of 200
      // gives 200.
      UI_createText(t, 200, 100.0f + static_cast<float>(i * 12), TEXT_getStyle(), u"%s", LANG_getString(5));
      UI_addObject(screen, t, 1);
      UI_setObjectPriority(t, 0);
    }
  }
};

// Built on the first call and shared by both benchmarks, which call it before their loops, so the
// set-up is never timed.
Rig& rig() {
  static Rig r;
  return r;
}

void BM_EnterLayoutScreen(benchmark::State& state) {
  const Rig& r = rig();
  for (auto _ : state) {
    UI_loadLayout(r.screen, r.file.c_str(), 1);
    // Leaving within the iteration gives the next one an empty screen; otherwise 60 more objects
    // would pile up each time.
    UI_leaveScreen(r.screen);
  }
  state.SetItemsProcessed(state.iterations() * 3 * kEach);
}

void BM_BuildByCode(benchmark::State& state) {
  const Rig& r = rig();
  for (auto _ : state) {
    r.build();
    UI_leaveScreen(r.screen);
  }
  state.SetItemsProcessed(state.iterations() * 3 * kEach);
}

BENCHMARK(BM_EnterLayoutScreen);
BENCHMARK(BM_BuildByCode);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to follow the run, since the reporter gathers the times of both benchmarks while they
  // execute.
  reporter.printRatios({{"BM_EnterLayoutScreen", "BM_BuildByCode"}});
  benchmark::Shutdown();
  return 0;
}
