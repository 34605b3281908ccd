// The renderer with its headless device ready to draw (contexts, immediate
// mode, lights), for the world context, its octrees and decals: scene
// models and octree files are written into the test's folder by the
// writers in tools/, and a world context can be made current.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/draw/imm.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/hxd_fixture.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/world/decals.h"
#include "render/world/octree.h"
#include "render/world/worldcontext.h"
#include "smd_writer.h"

// An octree node over the box {min x, y, z, max x, y, z}.
inline SmdNode worldNode(int32_t key, const std::array<float, 6>& b) {
  SmdNode n;
  n.key = key;
  n.box = SMD_box(b[0], b[1], b[2], b[3], b[4], b[5]);
  return n;
}

class WorldUp : public HxdUp {
 protected:
  void SetUp() override {
    HxdUp::SetUp();
    if (HasFatalFailure()) return;
    HX_frontBuffersInit();
    HX_contextInit();
    HX_immInit(96, 0x90000, 0x40000, 0, 0, 0, 256);
    hx_frameTargetsBegin();
    HX_stateReset();
    writeTexture("scene.wim");
  }
  void TearDown() override {
    HX_contextShutdown();
    for (HX_CAMERA* c : cameras_) HX_cameraFree(c);
    HX_immShutdown();
    HxdUp::TearDown();
  }

  // A world context, made current; answers its id.
  int32_t world() {
    const int32_t id = HX_contextCreate("world");
    HX_contextSelect(id);
    HX_worldContextSetType();
    HX_contextCreateAll();
    HX_contextSelect(id);
    return id;
  }
  static HX_WORLD_DATA* data() { return HX_worldContextData(HX_contextGetCurrent()); }
  // A camera at the origin looking along +Z (90 degrees, clip 1 to 100).
  HX_CAMERA* camera(int32_t withSlot = 1) {
    HX_CAMERA* c = HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 100.0f, withSlot);
    cameras_.push_back(c);
    HX_cameraUpdateFrustum(c);
    return c;
  }
  // Writes "<name>.hxd" and "<name>.smd".
  void writeScene(const std::string& name, const HxdDesc& model, const SmdDesc& tree) {
    writeHxd(name, model);
    writeFile(name + ".smd", SMD_write(tree));
  }
  // A model of unnamed static objects, one cube each.
  static HxdDesc cubes(const std::vector<std::array<float, 6>>& boxes) {
    HxdDesc d;
    d.textures = {"scene"};
    d.materials = {HXD_simpleMaterial("crate", 0)};
    d.objectsPresent = true;
    d.objectFlags = 0;
    for (const auto& b : boxes) d.objects.push_back(SMD_cubeObject("crate", b[0], b[1], b[2], b[3], b[4], b[5]));
    return d;
  }

  std::vector<HX_CAMERA*> cameras_;
};
