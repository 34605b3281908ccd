// Feeds arbitrary bytes to the scene octree reader as a ".smd" file, loaded
// by an "Octree" processor against a context holding a few unnamed scene
// objects, then culled for one camera. A malformed file must leave the
// processor unloaded with the objects back in the context; a well-formed
// one must cull without touching memory outside the tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_setup.h"
#include "headless_device.h"
#include "hxd_writer.h"
#include "render/resources/light.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/world/octree.h"
#include "shell/file/env.h"
#include "smd_writer.h"
#include "standalone.h"
#include "wim_writer.h"

namespace {

std::string g_dir;
HX_MODEL* g_model = nullptr;
HX_CAMERA* g_camera = nullptr;

void bringUp() {
  static bool up = false;
  if (up) return;
  up = true;
  g_dir = fuzzsetup::startFiles("ember-fuzz-smd", 32u << 20);
  standalone::startHeadlessRenderer(16u << 20);
  ENV_set("HX", g_dir.c_str());
  ENV_set("RENDER", g_dir.c_str());
  WIM_writeBaseTextures(g_dir);
  HX_lightsInit();
  HX_contextInit();
  // Four objects keyed 0 to 3: the floor and three boxes.
  const SmdScene scene = SMD_scene(10, 8, 3);
  const std::vector<uint8_t> model = HXD_write(scene.model);
  const std::string name = g_dir + "/scene";
  FILE* f = std::fopen((name + ".hxd").c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(model.data(), 1, model.size(), f);
  std::fclose(f);
  if (!DB_loadHxd(name.c_str(), 1)) std::abort();
  g_model = DB_findModel(name.c_str());
  HX_contextSelect(HX_contextCreate("world"));
  g_camera = HX_cameraCreate(1.5f, 0.0f, 1.0f, 100.0f, 1);
  g_camera->world.m[3][1] = 5;
  g_camera->world.m[3][2] = -20;
  HX_cameraUpdateFrustum(g_camera);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > (1u << 20)) return 0;
  const std::string file = g_dir + "/fz.smd";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  HX_CONTEXT* context = HX_contextGetCurrent();
  HX_contextAddModel(g_model);
  HX_PROCESSOR* p = hx_octreeCreate();
  p->load(p, context, const_cast<char*>(file.c_str()), 0);
  if (!p->loaded && static_cast<uint32_t>(SET_count(&context->objects)) != g_model->objectCount) std::abort();
  if (p->loaded) {
    HX_CONTEXT_ELEMENT* e = hx_contextElementTake(g_camera);
    if (e) {
      p->maskUpdate = 1;
      p->camera(p, context, e);
      e->sibling = nullptr;
      context->frameList = e;
      HX_contextFinish(context);
    }
  }
  hx_octreeFree(p);
  HX_contextRemoveModel(g_model);
  return 0;
}
