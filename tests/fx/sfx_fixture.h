// The special effects on a renderer ready to draw (the layers' fixture: a
// camera at (0, -10, 0) looking along +y, immediate mode and the render
// contexts) with an "FX" context to draw into, the particle library's
// texture folder holding the trail and bolt textures, and readers of the
// batches a frame queued.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "fx/layers_fixture.h"
#include "fx/lightning/lightning.h"
#include "fx/sfx/sfx.h"
#include "fx/sfx/trails.h"
#include "render/scene/context.h"
#include "shell/file/env.h"
#include "wim_writer.h"

namespace sfxtest {

// A small solid texture file as the particle library's folder holds them.
inline std::vector<uint8_t> textureBytes(uint32_t argb) {
  WimDesc d;
  d.width = d.height = 4;
  d.images = {WIM_solid(d, argb)};
  return WIM_write(d);
}

// The batches queued since the last swap, in order.
inline std::vector<HX_IMM*> batches() {
  std::vector<HX_IMM*> out;
  for (uint32_t i = 0; HX_IMM* b = hx_immTemporaryBatch(0, i); ++i) out.push_back(b);
  return out;
}

// Row vectors: p x M.
inline VEC3 apply(const VEC3& p, const MTX& m) {
  VEC3 out;
  MTX_transformPoint(&p, &m, &out);
  return out;
}

}  // namespace sfxtest

class SfxUp : public LayersUp {
 protected:
  void SetUp() override {
    LayersUp::SetUp();
    if (HasFatalFailure()) return;
    fxContext_ = HX_contextCreate("FX");
    std::filesystem::create_directories(dir_ + "/Textures");
    writeFile("Textures/Shape3.wim", sfxtest::textureBytes(0xff802020));
    writeFile("Textures/lit008.wim", sfxtest::textureBytes(0xffc0c0ff));
  }
  void TearDown() override {
    LIGHTNING_shutdown();
    SFX_shutdown();
    sfx_trailPoolRelease();
    LayersUp::TearDown();
  }
  // The banner texture "banner01" in the effects folder's "Flags".
  void writeBannerTexture() {
    ENV_set("FX", dir_.c_str());
    std::filesystem::create_directories(dir_ + "/Flags");
    writeFile("Flags/banner01.wim", sfxtest::textureBytes(0xffa02020));
  }
  // One frame of the effects' frame handlers into a fresh half.
  std::vector<HX_IMM*> frame() {
    HX_immSwapBuffers();
    SFX_frame();
    return sfxtest::batches();
  }
  int32_t fxContext_ = -1;
};
