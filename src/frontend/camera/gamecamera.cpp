/*
 * Owns the game's render camera and decides each frame what moves it. The "camera" message and the
 * pad choose a mode in g_gcam, GCAM_update runs that mode between its two announcements, and the
 * mode writes the camera's world matrix in place. Special cameras are callbacks kept by name in a
 * hash table whose records belong to this code. GCAM_init has to come before a mode can run, since
 * without a camera the update only sends its messages, reads the pad and applies feedback. Other
 * threads get the result through a locked copy instead of g_gcam.
 */
#include "frontend/camera/gamecamera.h"

#include <cmath>
#include <cstring>

#include "frontend/camera/freecams.h"
#include "game/combat/contact.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/secommands.h"
#include "game/main/settings.h"
#include "render/core/viewport.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "script/core/scriptmsg.h"
#include "shell/core/crit.h"
#include "shell/core/debug.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/camera/camera.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

// A null camera member marks the time before GCAM_init and after GCAM_shutdown; most entry points
// test it.
GcamState g_gcam;

namespace {

// Only the starting size: GCAM_addSpecialCamera asks for a table twice as large when this one is
// full.
constexpr int32_t kSpecialTableSize = 4;

// The published snapshot and its lock: written by the main thread once a
// frame, read whole by any thread.
struct Published {
  CritLock lock;
  GcamSnapshot snapshot;
};
Published g_published;

// Given to the camera base as a callback, so it reads the current pointer at each call, null after
// the shut-down included.
HX_CAMERA* renderCamera() { return g_gcam.camera; }

// A camera helper (type code 8) carries its camera target as its class
// data; other entities have none.
CameraTarget* placementOf(EntityRec* e) {
  return e && e->cls && e->cls->typeCode == GCAM_CAMERA_TYPE ? static_cast<CameraTarget*>(ENTITY_classData(e))
                                                              : nullptr;
}

// The game context made current around adding or removing the camera.
void inGameContext(void (*step)(HX_CAMERA*), HX_CAMERA* camera) {
  // The caller's context is remembered and selected again afterwards, so adding or removing the
  // camera does not change what the caller was working in.
  const int32_t previous = HX_contextGetCurrentId();
  HX_contextSelect(IV_mainState.gameContext);
  step(camera);
  HX_contextSelect(previous);
}

void label(const char* text) { DEBUG_printAt(GCAM_LABEL_X, GCAM_LABEL_Y, "%s", text); }

// Null stands for no table, no name or an unknown name alike.
GcamSpecialFn findSpecial(const char* name) {
  HashEntry* e = g_gcam.specials && name ? HASH_findEntry(g_gcam.specials, name) : nullptr;
  return e ? reinterpret_cast<GcamSpecialCamera*>(e->value)->update : nullptr;
}

// Argument 0 is the word and argument 1 an entity or a special camera's name, depending on that
// word. "free" and "follow" leave the selected special camera in place, so the pad can still cycle
// back to it; "script" clears it.
int onCamera(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  const char* word = static_cast<const char*>(MSG_argPtr(args, 0));
  if (!word) return 1;
  if (!std::strcmp(word, "target")) {
    g_gcam.target = static_cast<EntityRec*>(MSG_argPtr(args, 1));
    // The serial is stored beside the pointer so that targetMatrix can tell whether the pointer
    // still means the same entity.
    g_gcam.targetSerial = g_gcam.target ? g_gcam.target->serial : 0;
  } else if (!std::strcmp(word, "free")) {
    g_gcam.mode = GCAM_MODE_KEYBOARD_FREE;
  } else if (!std::strcmp(word, "follow")) {
    g_gcam.mode = GCAM_MODE_FOLLOW;
  } else if (!std::strcmp(word, "script")) {
    g_gcam.mode = GCAM_MODE_SCRIPT;
    g_gcam.special = nullptr;
  } else if (!std::strcmp(word, "special")) {
    g_gcam.special = findSpecial(static_cast<const char*>(MSG_argPtr(args, 1)));
    // An unknown name falls back to the script camera, so special mode is not entered without a
    // function to run.
    g_gcam.mode = g_gcam.special ? GCAM_MODE_SPECIAL : GCAM_MODE_SCRIPT;
  }
  // "debug" is accepted and changes nothing; other words are ignored.
  return 0;
}

// The followed entity's matrix while the entity it was set to still lives.
const MTX* targetMatrix() {
  if (!g_gcam.target) return nullptr;
  // A dead target is dropped here, once, and later frames leave at the null test above.
  if (!ENTITY_isSameEntity(g_gcam.target, g_gcam.targetSerial)) {
    g_gcam.target = nullptr;
    return nullptr;
  }
  return IV_getEntityMatrix(g_gcam.target);
}

// Turns the camera's axes halfway to the look-at's (spherically). Nearby
// orientations are blended linearly, so the blend is normalised before it
// becomes the axes: an unnormalised one would shrink and shear them.
void turnHalfway(MTX* m, const MTX* look) {
  // Each call halves the angle that is left: a camera 40 degrees off is 20 off after one call,
  // then 10, then 5. The view therefore eases towards the target instead of snapping to it.
  QUAT from, to, half;
  QUAT_fromMatrix(&from, m);
  QUAT_fromMatrix(&to, look);
  QUAT_slerp(&half, 0.5f, &from, &to);
  QUAT_normalise(&half);
  MTX turned;
  QUAT_toMatrix(&half, &turned);
  // Only the 3 by 3 axes are copied; the position in row 3 and the fourth column keep their
  // values.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m->m[r][c] = turned.m[r][c];
}

// Works on a copy of the position and writes it back at the end. The look-at is taken from the
// position before the follow step, so the turn answers to where the camera stood in the last
// frame. Without a living target the camera rests.
void follow() {
  label("Follow Cam\n");
  const MTX* t = targetMatrix();
  if (!t) return;
  MTX& m = g_gcam.camera->world;
  VEC3 position = {m.m[3][0], m.m[3][1], m.m[3][2]};
  const VEC3 at = {t->m[3][0], t->m[3][1], t->m[3][2]};
  const VEC3 axisY = {t->m[1][0], t->m[1][1], t->m[1][2]};
  const VEC3 lookAt = {at.x, at.y, at.z + GCAM_FOLLOW_LOOK_HEIGHT};
  MTX look;
  // A non-zero result means there is no usable look-at matrix; the old axes then stay and only the
  // position is updated.
  if (CAM_lookAt(&position, &lookAt, 0.0f, &look) == 0) turnHalfway(&m, &look);
  GCAM_followStep(&position, &at, &axisY, GCAM_FOLLOW_MIN, GCAM_FOLLOW_MAX);
  m.m[3][0] = position.x;
  m.m[3][1] = position.y;
  m.m[3][2] = position.z;
}

// Steps the mode forward or back; the special camera is skipped while none
// is selected.
void cycleModes() {
  if (!g_gcam.camButtons || IV_mainState.frozen) return;
  const uint32_t pressed = g_gameHooks.front.UTIL_activePadPressed();
  // A step back is written as +5, which keeps the remainder from going negative: from mode 0 it
  // gives 5 % 6 = 5, from mode 4 it gives 9 % 6 = 3.
  int32_t step = pressed == GCAM_PAD_MODE_NEXT ? 1 : pressed == GCAM_PAD_MODE_PREVIOUS ? GCAM_MODE_COUNT - 1 : 0;
  if (!step) return;
  int32_t mode = (g_gcam.mode + step) % GCAM_MODE_COUNT;
  // Skipping keeps the direction of travel: forward from design (2) lands on script (4), back from
  // script lands on design.
  if (mode == GCAM_MODE_SPECIAL && !g_gcam.special) mode = step == 1 ? GCAM_MODE_SCRIPT : GCAM_MODE_DESIGN_FREE;
  g_gcam.mode = static_cast<GcamMode>(mode);
  // Design Track must record a new start when it is entered again, or it would add all the
  // player's movement since it last ran.
  g_gcam.trackStarted = 0;
}

void runMode() {
  switch (g_gcam.mode) {
    case GCAM_MODE_KEYBOARD_FREE:
      GCAM_keyboardFreeCam(&g_gcam, SYS_frameTiming.frameTime);
      break;
    case GCAM_MODE_FLYING_FREE:
      GCAM_flyingFreeCam(&g_gcam, SYS_frameTiming.frameTime60);
      break;
    case GCAM_MODE_DESIGN_FREE:
      GCAM_designFreeCam(&g_gcam, SYS_frameTiming.frameTime60);
      break;
    case GCAM_MODE_SPECIAL:
      if (g_gcam.special) g_gcam.special();
      break;
    case GCAM_MODE_SCRIPT:
      if (g_gcam.camButtons) label("Script Cam\n");
      // Nothing is moved here directly; the handlers of this message place the camera.
      MSG_send(GCAM_UPDATE);
      break;
    case GCAM_MODE_FOLLOW:
      follow();
      break;
    default:
      break;
  }
}

// One free per record is enough, because the name lies in the same block. The records must go
// before the table, which holds the only pointers to them.
void freeSpecials() {
  if (!g_gcam.specials) return;
  for (HashEntry* e = HASH_nextEntry(g_gcam.specials, nullptr); e; e = HASH_nextEntry(g_gcam.specials, e))
    MEM_free(reinterpret_cast<void*>(e->value));
  HASH_destroy(g_gcam.specials);
  g_gcam.specials = nullptr;
}

}  // namespace

// Slides the camera along the horizontal line to the target by the share k of that line. At
// distance 10 with a maximum of 8, k is 0.2 and it moves 2 closer; at distance 4 with a minimum of
// 6, k is -0.5 and it backs off by 2. A limit of 0 is switched off.
void GCAM_followStep(VEC3* p, const VEC3* t, const VEC3* targetY, float minDistance, float maxDistance) {
  float dx = t->x - p->x, dy = t->y - p->y;
  float len = std::sqrt(dx * dx + dy * dy);
  float wanted = len;
  // Straight above the target there is no line to slide along and len would divide by zero. The
  // target's Y axis takes its place, and 1 and -1 give k = 2, a push of twice that axis. Later
  // steps widen the distance to the minimum.
  if (len < GCAM_FOLLOW_TOLERANCE) {
    dx = targetY->x;
    dy = targetY->y;
    len = 1.0f;
    wanted = -1.0f;
  } else if (maxDistance != 0.0f && len > maxDistance) {
    wanted = maxDistance;
  } else if (minDistance != 0.0f && len < minDistance) {
    wanted = minDistance;
  }
  // Between the limits wanted is still the exact copy of len, so the camera does not move
  // sideways.
  if (wanted != len) {
    const float k = (len - wanted) / len;
    p->x += dx * k;
    p->y += dy * k;
  }
  p->z = t->z + GCAM_FOLLOW_HEIGHT;
}

void GCAM_init(float nearPlane, float farPlane) {
  if (g_gcam.camera) return;  // once until the shut-down
  g_gcam.viewport = HX_viewportCreate(1, 0, 0, 0, 0);
  g_gcam.camera = HX_cameraCreate(CAM_DEFAULT_FOV, 0.0f, nearPlane, farPlane, 1);
  if (!g_gcam.camera) return;
  // From here on the camera exists, and the rest of the set-up may use it without a test.
  HX_cameraSetClearTarget(g_gcam.camera, 0);
  MSG_declare(GCAM_CAMERA_MESSAGE, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0),
              MSG_IMMEDIATE);
  // Scripts send a word and, for "target", an entity.
  SCRIPT_setMessageFormat(GCAM_CAMERA_MESSAGE, "=Se");
  MSG_addHandler(onCamera, GCAM_CAMERA_MESSAGE, 0);
  g_gcam.baseCamera = CAM_new(renderCamera, placementOf, GCAM_CAMERA_TYPE, nullptr);
  g_gcam.mode = GCAM_MODE_FOLLOW;
  g_gcam.target = nullptr;
  g_gcam.targetSerial = 0;
  MTX& m = g_gcam.camera->world;
  // The start pose stands at (0, 0, 3) and looks along +Y, with Z up.
  const MTX start = {{{-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 3, 1}}};
  m = start;
  inGameContext(HX_contextAddCamera, g_gcam.camera);
  g_gcam.specials = HASH_create(kSpecialTableSize);
  MSG_declare(CAMERA_PRE_UPDATE, nullptr, 0, MSG_IMMEDIATE);
  MSG_declare(CAMERA_POST_UPDATE, nullptr, 0, MSG_IMMEDIATE);
  // A setting of -1 means not given, and the pad cycling is then on.
  g_gcam.camButtons = IV_settings.camButtons != -1 ? IV_settings.camButtons : 1;
}

// Takes things down in dependency order: the base cameras first, as they reach the render camera
// through renderCamera, then the message handler, then the camera itself. Clearing the pointers
// lets GCAM_init build everything again.
void GCAM_shutdown() {
  CAM_freeAll();
  g_gcam.baseCamera = nullptr;
  MSG_removeHandler(onCamera, GCAM_CAMERA_MESSAGE);
  if (g_gcam.camera) {
    // The context has to let go of the camera before its memory is freed.
    inGameContext(HX_contextRemoveCamera, g_gcam.camera);
    HX_cameraFree(g_gcam.camera);
  }
  g_gcam.camera = nullptr;
  if (g_gcam.viewport) MEM_free(g_gcam.viewport);
  g_gcam.viewport = nullptr;
  freeSpecials();
  g_gcam.special = nullptr;
  g_gcam.target = nullptr;
}

void GCAM_reset() {
  // The play state only: the game main resets after the start-up made the
  // camera, which it keeps.
  g_gcam.mode = GCAM_MODE_FOLLOW;
  // Registered special cameras stay in their table; only the selection is cleared.
  g_gcam.target = nullptr;
  g_gcam.targetSerial = 0;
  g_gcam.special = nullptr;
  g_gcam.designMode = 0;
  g_gcam.trackStarted = 0;
  g_gcam.trackPosition = {0.0f, 0.0f, 0.0f};
}

// The order matters: the mode sets the matrix first and the feedback effects come on top, so
// handlers of the closing message see both. The two messages are sent even without a camera.
void GCAM_update() {
  MSG_send(CAMERA_PRE_UPDATE);
  cycleModes();
  if (g_gcam.camera) runMode();
  g_gameHooks.ui.FEEDBACK_updateCamera();
  MSG_send(CAMERA_POST_UPDATE);
}

// A name already in the table is ignored, so the first registration stands until it is removed.
void GCAM_addSpecialCamera(const char* name, GcamSpecialFn update) {
  if (!name || !g_gcam.specials || HASH_findEntry(g_gcam.specials, name)) return;
  const uint32_t length = static_cast<uint32_t>(std::strlen(name));
  // Record and name share one block: a name of 5 letters takes the record's size plus 6 bytes, the
  // last for the terminator.
  auto* rec = static_cast<GcamSpecialCamera*>(MEM_alloc(sizeof(GcamSpecialCamera) + length + 1, MEM_ZERO_FILL));
  if (!rec) return;
  rec->name = reinterpret_cast<char*>(rec + 1);
  std::memcpy(rec->name, name, length + 1);
  rec->update = update;
  // The key is the record's own copy of the name, so the caller's string need not outlive this
  // call.
  int result = HASH_addEntry(g_gcam.specials, rec->name, reinterpret_cast<uintptr_t>(rec));
  // A full table is enlarged and the entry tried once more. If no larger table can be made, the
  // old one stays in use.
  if (result == HASH_FULL) {
    if (HashTable* bigger = HASH_resize(g_gcam.specials, 2 * HASH_getCapacity(g_gcam.specials))) {
      g_gcam.specials = bigger;
      result = HASH_addEntry(g_gcam.specials, rec->name, reinterpret_cast<uintptr_t>(rec));
    }
  }
  // The table takes over the record only on success; otherwise it is freed here.
  if (result != HASH_OK) MEM_free(rec);
}

void GCAM_removeSpecialCamera(const char* name) {
  HashEntry* e = g_gcam.specials && name ? HASH_findEntry(g_gcam.specials, name) : nullptr;
  if (!e) return;
  auto* rec = reinterpret_cast<GcamSpecialCamera*>(e->value);
  // The remover's function must never run again: a current one hands the
  // camera back to the scripts.
  if (g_gcam.special == rec->update && g_gcam.mode == GCAM_MODE_SPECIAL) g_gcam.mode = GCAM_MODE_SCRIPT;
  // Also cleared when another mode is running, or the pad could cycle back into the removed
  // function.
  if (g_gcam.special == rec->update) g_gcam.special = nullptr;
  // The entry goes first, since its key is the name stored inside the record freed next.
  HASH_deleteEntry(g_gcam.specials, e);
  MEM_free(rec);
}

// On 0 the output is left unwritten, so callers must check the result.
int32_t GCAM_getForward(VEC3* out) {
  if (!g_gcam.camera) return 0;
  const MTX& m = g_gcam.camera->world;
  *out = {m.m[2][0], m.m[2][1], m.m[2][2]};
  return 1;
}

HX_CAMERA* GCAM_getRenderCamera() { return g_gcam.camera; }

// Without a camera the last snapshot stays and the debug panel is not flushed either.
void GCAM_publishSnapshot() {
  if (!g_gcam.camera) return;
  crit_lockEnter(&g_published.lock);
  g_published.snapshot.world = g_gcam.camera->world;
  g_published.snapshot.fov = g_gcam.camera->fov;
  g_published.snapshot.frame = TIME_getFrameCount();
  // The lock is released before the panel is drawn, because the drawing may call
  // GCAM_readSnapshot, which takes the same lock.
  crit_lockLeave(&g_published.lock);
  // The shell's debug-panel flush: its current panel, if any, goes to the
  // platform's panel hook, whose drawing may read the snapshot.
  DEBUG_drawPanel();
}

// Copying the whole record under the lock keeps a reader from seeing one frame's matrix with
// another's field of view.
void GCAM_readSnapshot(GcamSnapshot* out) {
  crit_lockEnter(&g_published.lock);
  *out = g_published.snapshot;
  crit_lockLeave(&g_published.lock);
}

// Writes into the live hook record and leaves its other entries alone, so it has to run after
// anything that replaces the whole record.
void GCAM_installFrontHooks() {
  GameFrontHooks& fr = g_gameHooks.front;
  fr.GCAM_init = GCAM_init;
  fr.GCAM_reset = GCAM_reset;
  fr.GCAM_shutdown = GCAM_shutdown;
  fr.GCAM_update = GCAM_update;
  fr.GCAM_publishSnapshot = GCAM_publishSnapshot;
  fr.GCAM_addSpecialCamera = GCAM_addSpecialCamera;
  fr.GCAM_removeSpecialCamera = GCAM_removeSpecialCamera;
  fr.GCAM_getForward = GCAM_getForward;
  fr.GCAM_getRenderCamera = GCAM_getRenderCamera;
}
