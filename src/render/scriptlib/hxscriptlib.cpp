/*
 * Binds renderer settings to Lua functions that read their arguments from the script stack and
 * pass them straight on to the camera, bloom or context code. Each function returns the number of
 * results it left for Lua. The only value held here is the screen feedback, which a script writes,
 * opening the library clears and the game reads back. Bloom values live in the bloom code and are
 * fetched when needed, while camera settings go to whichever game camera exists at the time of the
 * call.
 */
#include "render/scriptlib/hxscriptlib.h"

#include "render/core/hooks.h"
#include "render/draw/bloom.h"
#include "render/resources/database.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/scriptlib/lightlib.h"
#include "render/world/worldcontext.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"

namespace {

float g_feedback;

// The renderer camera of the camera base's current camera, fetched anew.
HX_CAMERA* gameCamera() {
  // Looked up on each call rather than cached, so a setting never goes to a camera that has since
  // been replaced.
  const HxHooks* h = HX_getHooks();
  Camera* camera = h->cameraList();
  return camera ? h->cameraRenderCamera(camera) : nullptr;
}

int hx_scrFeedback(lua_State* L) {
  float f = 0;
  SCRIPT_getArgs(L, "F", &f);
  g_feedback = f;
  return 0;
}
int hx_enableFog(lua_State*) {
  if (HX_CAMERA* c = gameCamera()) HX_cameraFogOn(c);
  return 0;
}
int hx_disableFog(lua_State*) {
  if (HX_CAMERA* c = gameCamera()) HX_cameraFogOff(c);
  return 0;
}
int hx_setFogColor(lua_State* L) {
  float r = 0, g = 0, b = 0, a = 0;
  SCRIPT_getArgs(L, "FFFF", &r, &g, &b, &a);
  if (HX_CAMERA* c = gameCamera()) HX_cameraSetFogColor(c, r, g, b, a);
  return 0;
}
int hx_setFogNearFar(lua_State* L) {
  float n = 0, f = 0;
  SCRIPT_getArgs(L, "FF", &n, &f);
  if (HX_CAMERA* c = gameCamera()) {
    // The arguments arrive as near, far, but the far setter runs first, the reverse of the clip
    // function below.
    HX_cameraSetFogFar(c, f);
    HX_cameraSetFogNear(c, n);
  }
  return 0;
}
int hx_setCameraClipNearFar(lua_State* L) {
  float n = 0, f = 0;
  SCRIPT_getArgs(L, "FF", &n, &f);
  if (HX_CAMERA* c = gameCamera()) {
    HX_cameraSetClipNear(c, n);
    HX_cameraSetClipFar(c, f);
  }
  return 0;
}
int hx_setCameraClipNear(lua_State* L) {
  float d = 0;
  SCRIPT_getArgs(L, "F", &d);
  if (HX_CAMERA* c = gameCamera()) HX_cameraSetClipNear(c, d);
  return 0;
}
int hx_setCameraClipFar(lua_State* L) {
  float d = 0;
  SCRIPT_getArgs(L, "F", &d);
  if (HX_CAMERA* c = gameCamera()) HX_cameraSetClipFar(c, d);
  return 0;
}
int hx_setBloomEffectMode(lua_State* L) {
  int32_t mode = 0;
  SCRIPT_getArgs(L, "I", &mode);
  HX_bloomSetMode(mode);
  return 0;
}
int hx_getBloomEffectMode(lua_State* L) {
  lua_pushnumber(L, hx_bloom.mode);
  return 1;
}
int hx_setBloomEffectCutOff(lua_State* L) {
  float f = 0;
  SCRIPT_getArgs(L, "F", &f);
  HX_bloomSetCutOff(f);
  return 0;
}
int hx_getBloomEffectCutOff(lua_State* L) {
  lua_pushnumber(L, hx_bloom.cutOff);
  return 1;
}
// Adds to the current colour with no limit applied here, so negative steps darken: (0.5, 0.5, 0.5)
// with (0.25, 0, -0.25) becomes (0.75, 0.5, 0.25).
int hx_incBloomEffectColor(lua_State* L) {
  float r = 0, g = 0, b = 0, c[3];
  SCRIPT_getArgs(L, "FFF", &r, &g, &b);
  HX_bloomGetColour(c);
  HX_bloomSetColour(c[0] + r, c[1] + g, c[2] + b);
  return 0;
}
int hx_setBloomEffectColor(lua_State* L) {
  float r = 0, g = 0, b = 0;
  SCRIPT_getArgs(L, "FFF", &r, &g, &b);
  HX_bloomSetColour(r, g, b);
  return 0;
}
// Channel indexes the colour array and must be 0, 1 or 2, for red, green and blue.
template <int Channel>
int getChannel(lua_State* L) {
  float c[3];
  HX_bloomGetColour(c);
  lua_pushnumber(L, c[Channel]);
  return 1;
}
template <int Channel>
int setChannel(lua_State* L) {
  float v = 0, c[3];
  SCRIPT_getArgs(L, "F", &v);
  // The bloom setter takes all three channels at once, so the other two are read first and written
  // back unchanged.
  HX_bloomGetColour(c);
  c[Channel] = v;
  HX_bloomSetColour(c[0], c[1], c[2]);
  return 0;
}
int hx_setShadowLightSource(lua_State* L) {
  void* object = nullptr;
  SCRIPT_getArgs(L, "H", &object);
  // script_lightOf raises a script error for an object whose light is gone, so no command is sent
  // then.
  HX_contextCommand(HXW_SET_SHADOW_LIGHT, script_lightOf(L, object));
  return 0;
}
int hx_setShadowLightSourceByName(lua_State* L) {
  const char* file = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "SS", &file, &name);
  // An unknown name is ignored and the present shadow light stays in force.
  if (HX_LIGHT* light = DB_findLight(file, name)) HX_contextCommand(HXW_SET_SHADOW_LIGHT, light);
  return 0;
}

const ScriptLibEntry kHX[] = {
    {"scrFeedback", hx_scrFeedback},
    {"enableFog", hx_enableFog},
    {"disableFog", hx_disableFog},
    {"setFogColor", hx_setFogColor},
    {"setFogNearFar", hx_setFogNearFar},
    {"setCameraClipNearFar", hx_setCameraClipNearFar},
    {"setCameraClipNear", hx_setCameraClipNear},
    {"setCameraClipFar", hx_setCameraClipFar},
    {"setBloomEffectMode", hx_setBloomEffectMode},
    {"getBloomEffectMode", hx_getBloomEffectMode},
    {"setBloomEffectCutOff", hx_setBloomEffectCutOff},
    {"getBloomEffectCutOff", hx_getBloomEffectCutOff},
    {"incBloomEffectColor", hx_incBloomEffectColor},
    {"setBloomEffectColor", hx_setBloomEffectColor},
    {"getBloomEffectColorRed", getChannel<0>},
    {"getBloomEffectColorGreen", getChannel<1>},
    {"getBloomEffectColorBlue", getChannel<2>},
    {"setBloomEffectColorRed", setChannel<0>},
    {"setBloomEffectColorGreen", setChannel<1>},
    {"setBloomEffectColorBlue", setChannel<2>},
    {"setShadowLightSource", hx_setShadowLightSource},
    {"setShadowLightSourceByName", hx_setShadowLightSourceByName},
};

}  // namespace

void SCRIPT_openHXLib() {
  lua_State* L = SCRIPT_lock();
  if (L) SCRIPT_registerLibrary(L, "HX", kHX, sizeof kHX / sizeof kHX[0]);
  SCRIPT_unlock();
  // Done even when there is no script state, so the game never reads a value left from an earlier
  // session.
  g_feedback = 0.0f;
}

float SCRIPT_getScreenFeedback() { return g_feedback; }
