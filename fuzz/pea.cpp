// Feeds arbitrary text to the particle effect reader, into one engine on the
// headless device, and steps the engine ten times with its outputs writing
// immediate-mode batches. Whatever the file says, the reader and the
// operators must stay inside their records, streams and batches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_setup.h"
#include "headless_device.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/particles/opdata.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/scene/stdcontext.h"
#include "shell/core/rand.h"
#include "shell/file/env.h"
#include "standalone.h"
#include "wim_writer.h"

namespace {

HxPeEngine* g_engine;

void bringUp() {
  static bool up = false;
  if (up) return;
  up = true;
  const std::string dir = fuzzsetup::startFiles("ember-fuzz-pea", 40u << 20);
  standalone::startHeadlessRenderer(24u << 20);
  ENV_set("HX", dir.c_str());
  ENV_set("RENDER", dir.c_str());
  WIM_writeBaseTextures(dir);
  HX_contextInit();
  HX_contextCreate("UISCREENS");
  HX_immInit(96, 0x90000, 0x40000, 0, 0, 0, 256);
  HX_stateReset();
  g_engine = HX_PE_engineCreate();
  if (!g_engine) std::abort();
  HX_PE_setCamera(g_engine, HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 100.0f, 0));
}

// Warm-ups run the chain that many times at once; a file may ask for any
// number, so the target keeps them short to keep each input quick.
void shortenWarmUps(HxPeGroup* g) {
  for (; g; g = g->next) {
    for (HxPeSystem* s = g->firstSystem; s; s = s->next)
      if (s->warmup > 4.0f) s->warmup = 4.0f;
    shortenWarmUps(g->firstChild);
  }
}

}  // namespace

// The entropic schedule's bookkeeping was a third of each input's time: see
// fuzzsetup::defaultFlags.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsetup::defaultFlags(argc, argv, {"-entropic=0"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > (64u << 10)) return 0;
  RAND_seed(1);
  std::vector<char> text(data, data + size);
  text.push_back(0);
  HxPeGroup* g = hx_PE_parseText(g_engine, text.data(), static_cast<uint32_t>(size));
  if (!g) std::abort();
  shortenWarmUps(g_engine->firstGroup);
  const uint16_t id = g->id;
  g_engine->firstGroup->enabled = 1;  // global chains step too
  for (int i = 0; i < 10; i++) {
    HX_immSwapBuffers();
    HX_PE_update(g_engine);
    HX_IMM* b = hx_PE_lastBatch();
    if (b && b->written > b->vertexCount) std::abort();
  }
  HX_immSwapBuffers();
  // Back to the root group alone.
  HX_PE_groupDestroyById(g_engine, id);
  HxPeGroup* root = g_engine->firstGroup;
  while (root->firstSystem) HX_PE_systemFree(g_engine, root->firstSystem);
  while (root->next) HX_PE_groupFree(g_engine, root->next);
  root->enabled = 0;
  return 0;
}
