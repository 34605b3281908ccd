// The particle layers on a renderer ready to draw: immediate mode and the
// render contexts up, a camera of the camera base at (0, -10, 0) looking
// along +y, and readers of the drawn vertices and of the renderer's texture
// references.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fx/layers/layers.h"
#include "fx/layers/render.h"
#include "fx/sim_fixture.h"
#include "platform/gfx.h"
#include "render/draw/imm.h"
#include "render/resources/database.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "world/camera/camera.h"

namespace layertest {

// One vertex of a particle batch: position, packed colour, texture set 0.
struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

inline std::vector<Vertex> vertices(const HX_IMM* b) {
  std::vector<Vertex> out(b ? b->written : 0);
  if (!b) return out;
  const uint8_t* base = PF_gfxVertexBufferBytes(hx_immBatchBuffer(b)) + b->offset;
  for (uint32_t i = 0; i < b->written; i++)
    std::memcpy(&out[i], base + static_cast<size_t>(i) * b->vertexSize, sizeof(Vertex));
  return out;
}

// References held on every texture of the renderer.
inline int32_t textureReferences() {
  int32_t n = 0;
  for (auto* t = *reinterpret_cast<HX_TEXTURE**>(DB_getList(DB_KIND_TEXTURE)); t; t = t->next) n += t->refCount;
  return n;
}

inline HX_CAMERA* g_camera = nullptr;
inline HX_CAMERA* renderCamera() { return g_camera; }
inline CameraTarget* noTarget(EntityRec*) { return nullptr; }

// A sprite emitter of `count` particles born at once at the origin, still,
// with a texture and `frames` texture frames.
inline PsySystem spriteEmitter(const std::string& name, int32_t count, int32_t frames = 1) {
  PsySystem s = simtest::emitter(name, count, static_cast<float>(count), 0, -1);
  PsyRender r;
  PsySprite sp;
  sp.texture = "spark";
  for (int32_t k = 0; k < frames; ++k) {
    PsyFrame f;
    f.rect = {0.25f * static_cast<float>(k), 0, 0.25f * static_cast<float>(k + 1), 1};
    sp.frames.push_back(f);
  }
  r.sprite = sp;
  s.render = r;
  s.shape->maxSpeed = 0;
  return s;
}

}  // namespace layertest

class LayersUp : public SimUp {
 protected:
  void SetUp() override {
    SimUp::SetUp();
    if (HasFatalFailure()) return;
    HX_contextInit();
    HX_immInit(96, 0x90000, 0x40000, 0, 0, 0, 256);
    layertest::g_camera = HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 100.0f, 0);
    ASSERT_NE(nullptr, layertest::g_camera);
    const VEC3 at = {0, -10, 0}, look = {0, 0, 0};
    ASSERT_EQ(0, CAM_lookAt(&at, &look, 0, &layertest::g_camera->world));
    HX_cameraUpdateView(layertest::g_camera);
    HX_cameraUpdateFrustum(layertest::g_camera);
    ASSERT_NE(nullptr, CAM_new(layertest::renderCamera, layertest::noTarget, 0, nullptr));
    references_ = layertest::textureReferences();
  }
  void TearDown() override {
    PART_HX_shutdown();
    CAM_freeAll();
    HX_cameraFree(layertest::g_camera);
    layertest::g_camera = nullptr;
    HX_immShutdown();
    HX_contextShutdown();
    SimUp::TearDown();
  }
  // One frame: the layers' step and drawing into a fresh immediate-mode
  // half; the last batch drawn, null when the frame drew none.
  HX_IMM* render() {
    HX_immSwapBuffers();
    PART_HX_render();
    return hx_immTemporaryCount(0) ? part_hxLastBatch() : nullptr;
  }
  int32_t references_ = 0;
};
