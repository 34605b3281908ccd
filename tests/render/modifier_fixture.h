// The renderer with its headless device and the standard vertex-modifier
// kinds registered: model files whose materials name a modifier, their
// instances, and the device's vertex-shader constants.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/core/hooks.h"
#include "render/draw/renderstate.h"
#include "render/hxd_fixture.h"
#include "render/modifiers/modifier.h"
#include "render/resources/database.h"
#include "shell/core/debug.h"
#include "shell/sys/plat.h"

// The fake animator's bone matrix: a translation by (index, 2 index, 0).
inline const MTX* modFakeBoneMatrix(Animator*, int32_t index, int32_t) {
  static MTX m;
  MTX_identity(&m);
  m.m[3][0] = static_cast<float>(index);
  m.m[3][1] = static_cast<float>(2 * index);
  return &m;
}

inline std::string& modDebugText() {
  static std::string text;
  return text;
}
inline int modCaptureText(void* data) {
  modDebugText() += static_cast<DebugTextHook*>(data)->text;
  return 1;
}

class ModifierUp : public HxdUp {
 protected:
  void SetUp() override {
    HxdUp::SetUp();
    if (HasFatalFailure()) return;
    hx_modifiersUseStandard();
    if (registerKinds_) hx_modifiersRegister();
    const PlatHookFn table[PLAT_HOOK_COUNT] = {nullptr, nullptr, acceptModeChange, modCaptureText};
    PLAT_installHooks("HX", table);
    DEBUG_enablePrint(1);
    modDebugText().clear();
  }
  // The debug output since the start of the test.
  static std::string debugText() {
    DEBUG_flush();
    return modDebugText();
  }
  void TearDown() override {
    for (HX_MODEL* i : instances_) DB_releaseModel(i);
    HXD_releaseAll();
    DB_purgeAll();
    hx_modifiersFree();
    hx_setModifierCreators(nullptr, 0);
    HxdUp::TearDown();
  }

  // A model ("m" unless named) of one named dynamic object whose first-level batch uses the
  // material "skin", which has the given passes; `weights` bone weights
  // (0: not skinned), three bones whose frame-0 matrices scale by 2, 3 and 4,
  // and the palette.
  HX_MODEL* loadModel(const std::vector<HxdPass>& passes, uint32_t weights, std::vector<int32_t> palette = {0, -1, 2},
                      const std::string& name = "m") {
    writeTexture("wood.wim");
    HxdDesc d;
    d.textures = {"wood"};
    d.materials = {HXD_simpleMaterial("skin", 0)};
    d.materials[0].passes = passes;
    d.materials[0].programs = programs_;
    d.bones = true;
    d.boneNames = {"hip", "knee", "foot"};
    for (int i = 0; i < 3; ++i) {
      const float s = static_cast<float>(i + 2);
      d.boneMatrices.push_back({s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 1, 1});
    }
    d.objectsPresent = true;
    d.objectFlags = 3;
    HxdObject o;
    o.name = "body";
    o.levels = {{HXD_triangleBatch("skin", 6, 2, weights)}};
    if (weights) o.levels[0][0].palette = palette;
    d.objects = {o};
    writeHxd(name, d);
    loadSync(name);
    HX_MODEL* i = DB_instanceModel(path(name).c_str());
    if (i) instances_.push_back(i);
    return i;
  }
  // The material's pass with the default stage, naming a modifier.
  static HxdPass pass(const std::string& modifier, uint32_t unlit = 0) {
    HxdPass p = HXD_simpleMaterial("x", 0).passes[0];
    p.modifier = modifier;
    p.unlit = unlit;
    return p;
  }
  static PBATCH* batchOf(HX_MODEL* instance) { return instance->objects[0]->batches[0]; }

  // Register r of the device's vertex-shader constants.
  static std::vector<float> reg(uint32_t r) {
    const float* c = PF_gfxDeviceState(hx_d3dDevice)->vsConst[r];
    return {c[0], c[1], c[2], c[3]};
  }
  static void setReg(uint32_t r, float v) {
    const float c[4] = {v, v, v, v};
    PF_gfxSetVertexShaderConstantF(hx_d3dDevice, r, c, 1);
  }
  // Rows r to r + 3 against the transpose of m.
  static void expectTransposed(uint32_t r, const MTX& m, const char* what) {
    for (uint32_t row = 0; row < 4; ++row)
      for (uint32_t col = 0; col < 4; ++col)
        EXPECT_FLOAT_EQ(m.m[col][row], reg(r + row)[col]) << what << " register " << r + row << "." << col;
  }

  std::vector<HX_MODEL*> instances_;
  std::vector<uint32_t> programs_;  // the material's texture-coordinate programs
  bool registerKinds_ = true;  // false: the test registers them (DB_setShaderPaths)
};
