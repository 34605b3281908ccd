/*
 * Runs the interface from a frame sync handler, which carries out a requested screen change and
 * then updates and draws the current screen, the shown overlay and the root screen. A goto only
 * edits pointers in g_ui, and the next UI_frameUpdate acts on them: leaving names a screen that
 * must still be exited, and current equal to previous marks a first screen that has not been
 * entered. UI_init has to come before UI_start, because it clears the whole state, including the
 * root screen that UI_start makes. Registered screens sit in a hash table under their upper-cased
 * names and belong to this module until UI_shutdown frees them.
 */
#include "ui/core/uisystem.h"

#include <cctype>
#include <cstring>

#include "render/draw/renderstate.h"
#include "render/particles/particles.h"
#include "render/resources/database.h"
#include "render/resources/light.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/scene/interp.h"
#include "render/scene/mtxlink.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "shell/input/input.h"
#include "shell/input/keyboard.h"
#include "shell/input/pad.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "ui/core/uilib.h"
#include "ui/core/uiobject.h"

namespace {

constexpr int32_t kTableEntries = 100;
constexpr uint32_t kFlagInit = 1, kFlagStart = 2;

struct UiSystem {
  int32_t scene;
  HX_CAMERA* camera;
  HX_LIGHT* lights[2];
  SoundBank* bank;
  uint32_t flags;
  UiOverlaySlots overlay;
  // May already name a screen whose enter function has not run yet; currentPending tells.
  UiScreen* current;
  UiScreen* leaving;
  // The screen UI_gotoPreviousScreen goes back to, and, while it equals current, the mark of a
  // first screen still to be entered.
  UiScreen* previous;
  // While a change waits for the pass: the previous screen before it began,
  // given back when the change is called off.
  UiScreen* previousBefore;
  UiScreen* root;
  HashTable* screens;
  float height, width;
  int32_t texturedShapes;
  HxPeEngine* effects;
  InterpolatorTable* pulse;
  UiInputFn input;
};

UiSystem g_ui;

uint32_t padPressed() { return PAD_getPressed(0); }

int frameHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  UI_frameUpdate();
  return 0;
}

// The table's key: the name upper-cased and cut to 255 characters.
void keyOf(const char* name, char* key) {
  size_t i = 0;
  // A 300-character name stops at i = 255, which leaves the last index for the terminator. The
  // cast keeps negative char values out of toupper, which does not accept them.
  for (; name[i] && i < UI_SCREEN_NAME_SIZE - 1; ++i)
    key[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  key[i] = 0;
}

bool isNoScreen(const char* name) { return !name || std::strcmp(name, "NULL") == 0; }

// The current screen has not been entered yet: a change waits for the pass
// (a screen to leave first), or it is the first screen after none.
bool currentPending() { return g_ui.leaving || (g_ui.current && g_ui.current == g_ui.previous); }

// With A current, a goto to B sets leaving and previous to A and current to B. A goto to C before
// the next pass replaces only current, so B is neither entered nor left. A goto to A instead
// clears leaving and restores the older previous, so A gets no exit or enter call.
void requestChange(UiScreen* screen) {
  if (screen == g_ui.current) return;
  if (g_ui.leaving && screen == g_ui.leaving) {
    // Back to the screen that was to be left: the change is called off.
    g_ui.current = g_ui.leaving;
    g_ui.leaving = nullptr;
    g_ui.previous = g_ui.previousBefore;
    return;
  }
  if (!g_ui.current && !g_ui.leaving) {
    g_ui.current = g_ui.previous = screen;  // entered by the pass (current equals previous)
    return;
  }
  if (currentPending()) {
    // Only the new current screen is replaced: it is neither entered nor left.
    if (!g_ui.leaving) g_ui.previous = screen;
    g_ui.current = screen;
    return;
  }
  // Saved before the next line overwrites it, so that a change called off can put it back.
  g_ui.previousBefore = g_ui.previous;
  g_ui.leaving = g_ui.previous = g_ui.current;
  g_ui.current = screen;
}

void enterCurrent() {
  INPUT_update();
  if (g_ui.current->enter) g_ui.current->enter(g_ui.current);
}

// Frees a screen and every object on it.
void freeScreen(UiScreen* screen) {
  while (UiObject* o = screen->objects) {
    // The head moves on before the object is freed, since its link goes with it.
    screen->objects = o->next;
    ui_freeObject(o);
  }
  // An overlay's record is one block that owns nothing else.
  if (screen->overlay) MEM_free(screen->overlay);
  MEM_free(screen);
}

void makeCameraAndLights() {
  HX_CAMERA* camera = HX_cameraCreate(0.7853982f, 0.0f, 1.0f, 2500.0f, 1);
  if (camera) {
    MTX& m = camera->world;
    // The two -1 entries turn the view half a circle about the depth axis, and the last row places
    // the camera over the centre, 320 by 240. Its distance follows from the field of view set
    // below: 0.61086524 is 35 degrees, and 320 / tan(17.5 degrees) is about 1014.91, where a view
    // 35 degrees wide spans 640 units.
    std::memset(&m, 0, sizeof m);
    m.m[0][0] = -1.0f;
    m.m[1][1] = -1.0f;
    m.m[2][2] = 1.0f;
    m.m[3][0] = 320.0f;
    m.m[3][1] = 240.0f;
    m.m[3][2] = -1014.91f;
    m.m[3][3] = 1.0f;
    HX_cameraSetFov(camera, 0.61086524f);
    // The target is not cleared, so the interface goes over the picture already there; depth is
    // cleared, so earlier drawing does not hide it.
    HX_cameraSetClearTarget(camera, 0);
    HX_cameraSetClearDepth(camera, 1);
    HX_contextAddCamera(camera);
  }
  g_ui.camera = camera;

  if (HX_LIGHT* ambient = HX_lightCreate()) {
    ambient->type = HX_LIGHT_AMBIENT;
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    std::memcpy(ambient->colour, grey, sizeof grey);
    HX_lightOn(ambient);
    HX_contextAddLight(ambient);
    g_ui.lights[0] = ambient;
  }
  if (HX_LIGHT* sun = HX_lightCreate()) {
    sun->type = HX_LIGHT_DIRECTIONAL;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(sun->colour, white, sizeof white);
    // A directional light shines along the third row of its matrix.
    sun->link.local.m[2][0] = -0.461957f;
    sun->link.local.m[2][1] = 0.139136f;
    sun->link.local.m[2][2] = 0.875921f;
    HX_mtxLinkUpdate(&sun->link);
    HX_lightOn(sun);
    HX_contextAddLight(sun);
    g_ui.lights[1] = sun;
  }
}

void freeCameraAndLights() {
  if (g_ui.camera) {
    HX_contextRemoveCamera(g_ui.camera);
    HX_cameraFree(g_ui.camera);
  }
  for (HX_LIGHT* light : g_ui.lights)
    if (light) {
      HX_contextRemoveLight(light);
      HX_lightFree(light);
    }
}

}  // namespace

void UI_init(int32_t scene, SoundBank* bank) {
  g_ui = UiSystem();
  ui_objectsClear();
  g_ui.scene = scene;
  g_ui.screens = HASH_createFlags(kTableEntries, HASH_CASE_INSENSITIVE);
  // The camera and lights are added to whichever context is current, so the interface scene is
  // selected around the call and the caller's context put back.
  const int32_t previous = HX_contextGetCurrentId();
  HX_contextSelect(scene);
  makeCameraAndLights();
  HX_contextSelect(previous);
  g_ui.pulse = HX_interpTableCreate(3);
  if (g_ui.pulse) {
    g_ui.pulse->entries[0] = 1.0f;
    g_ui.pulse->entries[1] = 0.0f;
    g_ui.pulse->entries[2] = 1.0f;
  }
  g_ui.bank = bank;
  g_ui.input = padPressed;
  g_ui.flags |= kFlagInit;
}

void UI_start() {
  // A root screen left from an earlier UI_start is kept, with the objects on it.
  if (!g_ui.root) g_ui.root = static_cast<UiScreen*>(MEM_alloc(sizeof(UiScreen), MEM_ZERO_FILL));
  g_ui.width = 640.0f;
  g_ui.height = 480.0f;
  g_ui.texturedShapes = 1;
  UI_registerScriptLib();
  // Removing the handler first means a second UI_start still leaves one handler, and so one pass
  // per frame sync.
  MSG_removeHandler(frameHandler, SYSMSG_FRAMESYNC);
  MSG_addHandler(frameHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  g_ui.flags |= kFlagStart;
}

void UI_shutdown() {
  MSG_removeHandler(frameHandler, SYSMSG_FRAMESYNC);
  // The screens that were entered are left once.
  UiScreen* leaving = g_ui.leaving;
  // A pending current screen never had its enter call, so it gets no exit call: with A leaving and
  // B requested, only A is left.
  UiScreen* current = currentPending() ? nullptr : g_ui.current;
  if (leaving) UI_leaveScreen(leaving);
  if (current) UI_leaveScreen(current);
  // Every registered screen, then the root screen, each freed once.
  if (g_ui.screens) {
    for (HashEntry* e = HASH_nextEntry(g_ui.screens, nullptr); e; e = HASH_nextEntry(g_ui.screens, e))
      freeScreen(reinterpret_cast<UiScreen*>(e->value));
    HASH_destroy(g_ui.screens);
  }
  if (g_ui.root) freeScreen(g_ui.root);
  if (g_ui.bank) SOUND_releaseBank(g_ui.bank);
  const int32_t previous = HX_contextGetCurrentId();
  HX_contextSelect(g_ui.scene);
  freeCameraAndLights();
  HX_contextSelect(previous);
  if (g_ui.pulse) HX_interpTableFree(g_ui.pulse);
  // With the table pointer cleared, UI_findScreen and UI_registerScreen return null until UI_init
  // runs again.
  g_ui = UiSystem();
  ui_objectsClear();
}

void UI_setLightColour(float r, float g, float b) {
  if (HX_LIGHT* light = g_ui.lights[0]) {
    light->colour[0] = r;
    light->colour[1] = g;
    light->colour[2] = b;
  }
}

UiScreen* UI_registerScreen(const char* name, UiScreenFn enter, UiScreenFn exit, UiUpdateFn update) {
  if (!name || !g_ui.screens) return nullptr;
  auto* screen = static_cast<UiScreen*>(MEM_alloc(sizeof(UiScreen), MEM_ZERO_FILL));
  if (!screen) return nullptr;
  keyOf(name, screen->name);
  screen->enter = enter;
  screen->exit = exit;
  screen->update = update;
  int result = HASH_addEntry(g_ui.screens, screen->name, reinterpret_cast<uintptr_t>(screen));
  // One resize and one retry: a count of 100 asks for 202 entries. If the resize fails, the result
  // stays HASH_FULL and the new record is freed below.
  if (result == HASH_FULL) {
    // The table grows with the game's screens and overlays.
    if (HashTable* bigger = HASH_resize(g_ui.screens, g_ui.screens->count * 2 + 2)) {
      g_ui.screens = bigger;
      result = HASH_addEntry(g_ui.screens, screen->name, reinterpret_cast<uintptr_t>(screen));
    }
  }
  if (result != HASH_OK) {
    MEM_free(screen);
    return nullptr;
  }
  return screen;
}

UiScreen* UI_findScreen(const char* name) {
  if (!name || !g_ui.screens) return nullptr;
  char key[UI_SCREEN_NAME_SIZE];
  keyOf(name, key);
  HashEntry* e = HASH_findEntry(g_ui.screens, key);
  return e ? reinterpret_cast<UiScreen*>(e->value) : nullptr;
}

// Null comes back both for an unknown name and for a request for no screen, so the result alone
// does not tell them apart.
UiScreen* UI_gotoScreen(const char* name) {
  UiScreen* screen = nullptr;
  if (!isNoScreen(name)) {
    screen = UI_findScreen(name);
    if (!screen) return nullptr;
  }
  requestChange(screen);
  return screen;
}

void UI_gotoPreviousScreen() {
  // While a change from A to B waits, previous is A, so this calls the change off. While a first
  // screen waits, previous equals current and nothing happens.
  if (g_ui.previous && g_ui.previous != g_ui.current) requestChange(g_ui.previous);
}

UiScreen* UI_getCurrentScreen() { return g_ui.current; }
UiScreen* UI_getRootScreen() { return g_ui.root; }

void UI_leaveScreen(UiScreen* screen) {
  if (!screen) return;
  for (UiObject** at = &screen->objects; *at;) {
    UiObject* o = *at;
    if (o->temporary) {
      *at = o->next;
      o->owner = nullptr;
      ui_freeObject(o);
    } else {
      at = &o->next;
    }
  }
  // The exit function runs after the temporary objects are freed, so it must not use pointers it
  // kept to them. Permanent objects are still on the list.
  if (screen->exit) screen->exit(screen);
  DB_purgeMaterials();
}

void UI_selectContext() { HX_contextSelect(g_ui.scene); }

void UI_frameUpdate() {
  const int32_t previousContext = HX_contextGetCurrentId();
  UI_selectContext();
  HX_stateReset();
  HX_stateSetBlendMode(8);
  HX_stateSetStageOp(0, 1);
  HX_stateSetCullMode(0);
  if (UiScreen* leaving = g_ui.leaving) {
    UI_leaveScreen(leaving);
    // Cleared only after the exit function has run. A goto to another screen made from there still
    // counts as pending and just replaces current, and the replacement is entered below.
    g_ui.leaving = nullptr;
    g_ui.previousBefore = nullptr;
    if (g_ui.current) enterCurrent();
  }
  UiOverlaySlots& overlay = g_ui.overlay;
  if (overlay.closing) {
    UI_leaveScreen(overlay.closing);
    overlay.closing = nullptr;
  }
  if (overlay.returnTo && overlay.returnTo == overlay.current) overlay.returnTo = nullptr;
  // The first screen after none has nothing to leave, so this equality is its only mark. Clearing
  // previous afterwards keeps the enter call from repeating in the next frame.
  if (g_ui.current && g_ui.current == g_ui.previous) {
    enterCurrent();
    g_ui.previous = nullptr;
  }
  // Temporary objects removed by an update or a draw from here on stay allocated until ui_passEnd,
  // after the last of the three walks.
  ui_passBegin();
  if (UiScreen* screen = g_ui.current) {
    if (screen->update) screen->update(screen, overlay.modal);
    // Read again, because the update function may have requested another screen; with none,
    // nothing is drawn.
    ui_drawObjects(g_ui.current);
  }
  if (UiScreen* shown = overlay.shown) {
    if (shown->update) shown->update(shown, 0);
    ui_drawObjects(overlay.shown);
  }
  ui_drawObjects(g_ui.root);
  ui_passEnd();
  HX_contextSelect(previousContext);
}

void UI_setInputFunc(UiInputFn fn) { g_ui.input = fn ? fn : padPressed; }

int32_t UI_menuInput(int32_t action) {
  // The pad word is compared whole, not bit by bit: 4 is up and 8 is down, but both together give
  // 12, which matches only action 8. A value of 16 answers both action 0 and action 6.
  const uint32_t pad = g_ui.input ? g_ui.input() : 0;
  switch (action) {
    case 0:
      return pad == 512 || pad == 16 || KEYB_wasPressed(171) || KEYB_wasPressed(32);
    case 1:
      return pad == 256 || pad == 32 || KEYB_wasPressed(128);
    case 2:
      return pad == 4 || KEYB_wasPressed(147);
    case 3:
      return pad == 8 || KEYB_wasPressed(148);
    case 4:
      return pad == 1 || KEYB_wasPressed(149);
    case 5:
      return pad == 2 || KEYB_wasPressed(150);
    case 6:
      return pad == 16;
    case 7:
      return KEYB_wasPressed(128) ? 1 : 0;
    case 8:
      return pad != 0;
    default:
      return 0;
  }
}

void UI_playSound(const char* cue) {
  if (!g_ui.bank) return;
  SOUND_play(g_ui.bank, SOUND_findCue(g_ui.bank, cue));
}

void UI_setEffectEngine(HxPeEngine* engine) { g_ui.effects = engine; }

HxPeGroup* UI_loadEffects(const char* file) {
  return g_ui.effects ? HX_PE_loadEffect(g_ui.effects, file) : nullptr;
}

UiOverlaySlots* ui_overlaySlots() { return &g_ui.overlay; }
InterpolatorTable* ui_pulseCurve() { return g_ui.pulse; }
HX_CAMERA* ui_camera() { return g_ui.camera; }
int32_t ui_scene() { return g_ui.scene; }
HxPeEngine* ui_effectEngine() { return g_ui.effects; }
HX_LIGHT* ui_light(int32_t i) { return i >= 0 && i < 2 ? g_ui.lights[i] : nullptr; }
int32_t ui_texturedShapes() { return g_ui.texturedShapes; }
