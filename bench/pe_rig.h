// The renderer's particle engine drawing a steady 10,000 live particles:
// one system that is born, aged, moved, faded, killed and drawn as
// billboards each step. The reference of the particle benchmarks, on a
// headless renderer with immediate mode started once per program.
#pragma once
#include <cstdint>
#include <string>

#include "headless_device.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/particles/opdata.h"
#include "render/scene/context.h"
#include "shell/core/rand.h"
#include "standalone.h"

namespace perig {

constexpr uint32_t kParticles = 10000;
constexpr float kLifespan = 100.0f;

// Files in a temporary folder, the headless renderer, the contexts and
// immediate mode with two halves of room for 70,000 vertices of 24 bytes;
// answers the folder.
inline const std::string& startRenderer(const char* prefix) {
  static const std::string folder = [prefix] {
    std::string f = standalone::startFilesInTempFolder(prefix, 128u << 20);
    standalone::startHeadlessRenderer(64u << 20);
    HX_contextInit();
    HX_immInit(96, 2 * 70000 * 24, 0x40000, 0, 0, 0, 256);
    return f;
  }();
  return folder;
}

struct Rig {
  HxPeEngine* engine = nullptr;
  HxPeSystem* system = nullptr;

  explicit Rig(const char* prefix) {
    startRenderer(prefix);
    RAND_seed(7);
    engine = HX_PE_engineCreate();
    HxPeGroup* g = HX_PE_groupCreate(engine, nullptr);
    g->enabled = 1;
    system = HX_PE_systemCreate(engine, g, kParticles);
    for (int32_t k : {HX_PE_POINTEMITTERS, HX_PE_TICKAGE, HX_PE_KILLBYAGE, HX_PE_UPDATEPOS_VEL,
                      HX_PE_COLORFADEUPDOWN, HX_PE_SETRENDERSTATES, HX_PE_RENDERBILLBOARDS})
      HX_PE_systemAddOp(system, k);
    auto* e = static_cast<HxPePointEmitter*>(system->firstOp->data);
    // As many born as die each step: a steady 10,000.
    e->rate = kParticles / kLifespan;
    e->lifespan = kLifespan;
    e->velocity = {0.0f, 0.1f, 0.0f};
    system->active = 1;
    HX_PE_systemAllocStreams(system);
    for (uint32_t i = 0; i < kParticles; i++) {
      system->life[i] = kLifespan;
      system->age[i] = static_cast<float>(i % 100) + 0.5f;
      system->pos[i] = {static_cast<float>(i % 100), static_cast<float>(i / 100), 0.0f};
      system->vel[i] = {0.0f, 0.1f, 0.0f};
    }
    system->live = kParticles;
    system->cursor = kParticles - 1;
  }
};

}  // namespace perig
