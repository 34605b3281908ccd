// Feeds arbitrary bytes to the particle library loader as a ".psy" library
// (read from memory; one input in 64 as a file), with the loader's fail
// routine returning (a damaged file must be refused or cut
// cleanly), then makes the particles of every group loaded and emits 200
// particles from every system's shape, reading its curves on the way.
//
// Inputs that would reach the deliberate fatal errors are screened out: a
// shape type the emitter does not support, and more particles than the
// particle memory has room for (both covered by death tests). The particles
// of one input's groups are made within a budget of 4 MiB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_setup.h"
#include "fx/particles/curve.h"
#include "fx/particles/groups.h"
#include "fx/particles/library.h"
#include "fx/particles/maths.h"
#include "fx/particles/memory.h"
#include "fx/particles/shapes.h"
#include "headless_device.h"
#include "shell/file/env.h"
#include "standalone.h"
#include "streamfile.h"
#include "wim_writer.h"

namespace {

constexpr size_t kMaxInput = 1u << 20;
constexpr uint32_t kParticleBytes = 64u << 20;
// The most particle memory one input's groups are given: zeroing the
// particles of a group is the cost of each input that gets this far, and a
// budget of this size reaches every path a larger one does.
constexpr uint64_t kParticleBudget = 4u << 20;

std::string g_dir;
volatile float g_sink;

void ignoreFailure(const char*) {}

void bringUp() {
  static bool up = false;
  if (up) return;
  up = true;
  g_dir = fuzzsetup::startFiles("ember-fuzz-psy", 256u << 20);
  standalone::startHeadlessRenderer(64u << 20);
  ENV_set("HX", g_dir.c_str());
  ENV_set("RENDER", g_dir.c_str());
  WIM_writeBaseTextures(g_dir);
  // The file the slower inputs are written to is made here, so that the
  // folder does not change again (sprites look their textures up in it).
  if (TOOLS_writeFile((g_dir + "/fz.psy").c_str(), {}) != 1) std::abort();
  fuzzsetup::settleFolder(g_dir);
  if (PART_memInit(kParticleBytes) != kParticleBytes) std::abort();
  PART_initTables();
  PART_setBasePath((g_dir + "/").c_str());
  PART_setLibraryFailHook(ignoreFailure);
}

bool supported(uint32_t type) { return type >= 1 && type <= 10 && type != 8; }

// Whether the group's particles (and wander tables) fit the memory left
// and what is left of the input's budget, which they then use up.
bool particlesFit(const PartGroup* g, uint64_t* budget) {
  uint64_t bytes = 0;
  for (const PartSystem* s = g->systems; s; s = s->next)
    if (s->toCreate > 0) bytes += static_cast<uint64_t>(s->toCreate) * (sizeof(PartParticle) + sizeof(VEC3)) + 64;
  if (bytes > PART_memFree() || bytes > *budget) return false;
  *budget -= bytes;
  return true;
}

void readCurve(const PartFCurve* c) {
  if (!c) return;
  for (float x : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, c->rangeEnd}) {
    float v1 = 0, v2 = 0;
    PART_FCurveEval(c, 0, x, &v1, &v2);
    g_sink = v1 + v2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsetup::defaultFlags(argc, argv, {"-entropic=0"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > kMaxInput) return 0;
  PART_memFreeAll();
  // The bytes are read where libFuzzer holds them (an exact-size block, so
  // a read past the end is caught); one input in 64 goes through a file.
  PartGroup* head = nullptr;
  if (fuzzsetup::oneIn64(data, size)) {
    const std::string file = g_dir + "/fz.psy";
    if (TOOLS_writeFile(file.c_str(), std::vector<uint8_t>(data, data + size)) != 1) std::abort();
    head = PART_loadLibrary("fz.psy");
  } else {
    head = PART_readLibrary(data, static_cast<uint32_t>(size), "fz.psy");
  }
  *PART_groupList() = head;
  uint64_t budget = kParticleBudget;
  for (PartGroup* g = head; g; g = g->next) {
    int32_t systems = 0;
    for (PartSystem* s = g->systems; s; s = s->next) ++systems;
    if (systems != g->systemCount) __builtin_trap();
    if (!particlesFit(g, &budget)) continue;
    PART_allocParticles(g);
    for (PartSystem* s = g->systems; s; s = s->next) {
      readCurve(s->emission);
      if (s->render && s->render->sprite)
        for (const PartFCurve* c : {s->render->sprite->size, s->render->sprite->red, s->render->sprite->alpha})
          readCurve(c);
      if (!s->shape || !supported(s->shape->type)) continue;
      PartParticle p = {};
      for (int k = 0; k < 200; ++k) {
        PART_emitFromShape(s, &p, 1.0f);
        g_sink = p.pos.x + p.vel.z;
      }
    }
    PART_setGroupStatus(g, 1);
    PART_setGroupStatus(g, 0);
  }
  *PART_groupList() = nullptr;
  return 0;
}
