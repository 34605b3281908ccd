#include "game/standin.h"

#include <cmath>
#include <cstring>
#include <string>

#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "game/main/renderseam.h"
#include "game/player/magic.h"
#include "platform/system.h"
#include "render/core/hxlib.h"
#include "render/draw/bloom.h"
#include "render/draw/imm.h"
#include "render/draw/plot.h"
#include "render/draw/renderstate.h"
#include "render/particles/particles.h"
#include "render/resources/database.h"
#include "render/resources/texture.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/scene/stdcontext.h"
#include "render/scene/worldlights.h"
#include "render/world/worldcontext.h"
#include "shell/file/file.h"
#include "shell/core/memory.h"
#include "shell/file/env.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/appinfo.h"
#include "shell/sys/plat.h"
#include "shell/sys/settings.h"
#include "shell/sys/startup.h"
#include "shell/sys/thread.h"

namespace {

struct Standin {
  int32_t frameLimit = -1;
  std::string dataRoot;
  void (*frameHook)(int32_t) = nullptr;
  int32_t framesRun = 0;
};
Standin g_standin;

// The game's configuration, in a window: the stand-in is run from a desktop.
void appConfigure() {
  IV_appInfo();
  PLAT_requestDisplayMode(640, 480, 32, 8);
}

std::string dataRoot() {
  if (!g_standin.dataRoot.empty()) return g_standin.dataRoot;
  char path[1024];
  if (!PF_getProgramPath(path, sizeof path)) return "data";
  std::string p = path;
  const size_t slash = p.rfind('/');
  return (slash == std::string::npos ? std::string(".") : p.substr(0, slash)) + "/data";
}

// The game's pre-window set-up (settings, options file, controls, the
// renderer's registration), then the renderer's folders beside the program.
void appPreWindow() {
  IV_preWindowInit();
  const std::string root = dataRoot();
  ENV_set("HX", (root + "/hx").c_str());
  ENV_set("RENDER", (root + "/render").c_str());
  ENV_set("GLOBAL", (root + "/global").c_str());
}

int32_t makeContext(const char* name, int32_t fx, HX_CAMERA* camera) {
  const int32_t id = HX_contextCreate(name);
  HX_contextSelect(id);
  fx ? HX_fxContextSetType() : HX_plainContextSetType();
  HX_contextCreateAll();
  HX_contextSelect(id);
  HX_contextAddCamera(camera);
  return id;
}

// The small scene the build writes beside the program (tools/cmd/mkscene).
constexpr char kScene[] = "$(RENDER)/yard";

// The world context, made first: the yard scene when it is there, a light set
// over it with the scene's lamp as the shadow light.
struct World {
  int32_t id = -1;
  HX_CAMERA* camera = nullptr;
  HX_MODEL* caster = nullptr;  // an instance of the yard, the light set's caster
};

World makeWorld() {
  World w;
  w.camera = HX_cameraCreate(1.2f, 0.0f, 1.0f, 1000.0f, 1);
  w.camera->world.m[3][1] = 12.0f;
  w.camera->world.m[3][2] = -45.0f;
  w.id = HX_contextCreate("world");
  HX_contextSelect(w.id);
  HX_worldContextSetType();
  HX_contextCreateAll();
  HX_contextSelect(w.id);
  HX_contextAddCamera(w.camera);
  const std::string file = std::string(kScene) + ".hxd";
  if (FILE_exists(file.c_str())) {
    HX_contextCommand(HXW_LOAD_SCENE, const_cast<char*>(kScene));
    w.caster = DB_instanceModel(kScene);
    if (w.caster) {
      HX_LIGHTSET_DESC set{};
      set.casters.instanceCount = 1;
      set.casters.instances[0] = w.caster;
      set.size = 20.0f;
      set.shade = 0.5f;
      set.distance = 30.0f;
      set.nearRange = 1.0f;
      set.farRange = 100.0f;
      HX_contextCommand(HXW_SET_LIGHTSET, &set);
    }
    if (HX_LIGHT* lamp = DB_findLight(kScene, "lamp")) HX_contextCommand(HXW_SET_SHADOW_LIGHT, lamp);
  }
  HX_contextSelect(-1);
  return w;
}

// Every frame the decal budget; now and then a mark on the floor, turned
// by the frame number.
void worldFrame(const World& w, int32_t frame) {
  HX_contextSelect(w.id);
  HX_contextCommand(HXW_SET_DECAL_BUDGET, reinterpret_cast<void*>(uintptr_t{0x19000}));
  if (frame % 30 == 0) {
    const float angle = static_cast<float>(frame) * 0.7f, c = std::cos(angle), s = std::sin(angle);
    HX_DECAL_DESC d{};
    MTX_identity(&d.matrix);
    d.matrix.m[0][0] = c;
    d.matrix.m[0][2] = s;
    d.matrix.m[1][0] = -s;
    d.matrix.m[1][1] = 0.0f;
    d.matrix.m[1][2] = c;
    d.matrix.m[2][1] = -1.0f;
    d.matrix.m[2][2] = 0.0f;
    d.matrix.m[3][0] = 12.0f * std::sin(angle * 0.3f);
    d.matrix.m[3][1] = 5.0f;
    d.matrix.m[3][2] = 12.0f * std::cos(angle * 0.3f);
    d.width = d.height = 3.0f;
    d.nearFade = d.farFade = 0.5f;
    d.rayLength = 10.0f;
    d.blendMode = 1;
    d.texture = nullptr;
    d.start = d.deadline = TIME_getGameMs();
    d.life = 3000;
    d.fadeRate = 0.01f;
    HX_contextCommand(HXW_ADD_DECAL, &d);
  }
  HX_contextSelect(-1);
}

// A quad turning about the screen's centre, drawn with the texture.
void drawQuad(HX_TEXTURE* texture, int32_t frame) {
  HX_stateReset();
  HX_stateZTestOff();
  HX_stateZWriteOff();
  HX_stateSetBlendMode(0);
  HX_stateSetTexture(0, texture);
  if (!HX_immBegin(HX_IMM_TRISTRIP, 1, 4, 1, nullptr, 0, 0, 0, "standin", __LINE__)) return;
  const float angle = static_cast<float>(frame) * 0.05f, c = std::cos(angle) * 0.5f, s = std::sin(angle) * 0.5f;
  const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  for (const auto& k : corners) {
    HX_immColour(1, 1, 1, 1);
    HX_immTexCoord(0, (k[0] + 1) * 0.5f, (1 - k[1]) * 0.5f);
    HX_immVertex(k[0] * c - k[1] * s, k[0] * s + k[1] * c, 0.5f);
  }
  HX_immEnd();
}

void appGameMain() {
  DB_setShaderPaths("data/vertex shaders.mfs", "vertex shaders", "$(GLOBAL)/pixel shaders");
  HX_contextInit();
  HX_immInit(96, 0x90000, 0x40000, 0, 0, 0, 256);
  HX_plotInit(0, 0, 0);
  const World world = makeWorld();
  HX_CAMERA* fxCamera = HX_cameraCreate(1.2f, 0.0f, 1.0f, 1000.0f, 1);
  HX_CAMERA* uiCamera = HX_cameraCreate(1.2f, 0.0f, 1.0f, 1000.0f, 1);
  const int32_t fx = makeContext("FX", 1, fxCamera);
  makeContext("uiScreens", 0, uiCamera);
  HX_contextSelect(fx);
  HX_plotSetContext(HX_contextGetCurrent());
  HX_contextSelect(-1);
  HX_TEXTURE* texture = HX_textureGet("$(HX)/default");
  // The particle engine with its demo effect, facing the FX camera.
  HxPeEngine* particles = HX_PE_engineCreate();
  if (particles) {
    HX_PE_setCamera(particles, fxCamera);
    HX_PE_loadEffect(particles, (dataRoot() + "/fx/sparks.pea").c_str());
  }
  // The player's magic shows its effects in this engine.
  MAGIC_setParticleEngine(particles);
  HX_immSwapBuffers();

  g_standin.framesRun = 0;
  for (int32_t frame = 0; IV_mainState.running && (g_standin.frameLimit < 0 || frame < g_standin.frameLimit);
       ++frame) {
    if (g_standin.frameHook) g_standin.frameHook(frame);
    HX_immSwapBuffers();
    worldFrame(world, frame);
    HX_plotReset();
    HX_plotUseDepth();
    drawQuad(texture, frame);
    HX_fxFeedback(0.3f);
    if (particles) particles->step = SYS_frameTiming.frameTime30;
    HX_contextSelect(fx);  // effects without a context of their own draw in FX
    HX_PE_update(particles);
    HX_contextSelect(-1);
    HX_contextRenderAll();
    SYS_frameSync();
    g_standin.framesRun++;
    // The pause paces the next frame; after the last one there is none.
    if (g_standin.frameLimit < 0 || frame + 1 < g_standin.frameLimit) THREAD_sleepMs(16);
  }

  MAGIC_setParticleEngine(nullptr);
  HX_PE_engineDestroy(particles);
  if (texture) HX_textureRelease(texture);
  // The scene and its caster instance go before the contexts, and the
  // database lets go of what they held.
  HX_contextSelect(world.id);
  HX_contextCommand(HXW_UNLOAD_SCENE, const_cast<char*>(kScene));
  HX_contextSelect(-1);
  if (world.caster) DB_releaseModel(world.caster);
  HX_contextShutdown();
  DB_purgeAll();
  HX_immShutdown();
  HX_cameraFree(world.camera);
  HX_cameraFree(uiCamera);
  HX_cameraFree(fxCamera);
}

}  // namespace

void STANDIN_setFrameLimit(int32_t frames) { g_standin.frameLimit = frames; }
void STANDIN_setDataRoot(const char* folder) { g_standin.dataRoot = folder ? folder : ""; }
void STANDIN_setFrameHook(void (*hook)(int32_t frame)) { g_standin.frameHook = hook; }
int32_t STANDIN_framesRun() { return g_standin.framesRun; }

void STANDIN_fillHooks(SysGameHooks* game) {
  game->appInfo = appConfigure;
  game->preWindowInit = appPreWindow;
  game->gameMain = appGameMain;
  game->stopRunning = IV_stopRunning;
}
