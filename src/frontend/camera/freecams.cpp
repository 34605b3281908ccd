/*
 * Moves the game camera's world matrix directly from keyboard or pad input, one step a call. Rows
 * 0 to 2 of the matrix are the camera's axes and row 3 its position; small helpers turn, shift or
 * level them in place, so a step starts from what the last one left. A local move uses the axes as
 * they are at that moment, so the order of turning and moving changes the path. The design camera
 * also keeps its sub-mode and a tracked position in the shared GcamState between calls.
 */
#include "frontend/camera/freecams.h"

#include "frontend/camera/gamecamera.h"
#include "game/hooks/hooks.h"
#include "game/main/secommands.h"
#include "render/scene/camera.h"
#include "shell/core/debug.h"
#include "shell/input/keyboard.h"
#include "world/entity/entity.h"

namespace {

// The active pad's sticks (0 left, 1 right) and analogue buttons; 0 while no
// pad answers.
void stick(int32_t which, float* x, float* y) {
  *x = 0.0f;
  *y = 0.0f;
  g_gameHooks.front.UTIL_activePadStick(which, x, y);
}
float analogue(uint32_t button) { return g_gameHooks.front.UTIL_activePadButtonValue(button); }

VEC3 row(const MTX& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
void setRow(MTX* m, int r, const VEC3& v) {
  m->m[r][0] = v.x;
  m->m[r][1] = v.y;
  m->m[r][2] = v.z;
}
void addToPosition(MTX* m, const VEC3& d) {
  m->m[3][0] += d.x;
  m->m[3][1] += d.y;
  m->m[3][2] += d.z;
}
// Moves the position by a direction given in the camera's own axes.
void moveLocal(MTX* m, const VEC3& local) {
  VEC3 world;
  MTX_transformVector(&local, m, &world);
  addToPosition(m, world);
}
// A level direction: the axis with its z dropped, normalised (zero stays zero).
VEC3 level(const MTX& m, int r) {
  const VEC3 flat = {m.m[r][0], m.m[r][1], 0.0f};
  VEC3 out;
  VEC_normalize(&out, &flat);
  return out;
}
void turnX(MTX* m, float angle) { MTX_rotateX(m, angle, m); }
void turnY(MTX* m, float angle) { MTX_rotateY(m, angle, m); }

void label(const char* text) { DEBUG_printAt(GCAM_LABEL_X, GCAM_LABEL_Y, "%s", text); }

}  // namespace

// Flattening X takes out any roll. Y then has to come from the old Z, and Z is built again last
// because the old one need not be square to the flattened X. With X (-1, 0, 0) and Z (0, 1, 0), Y
// becomes (0, 0, 1) and Z comes out unchanged. Row 3 is not touched.
void GCAM_orthonormalise(MTX* m) {
  VEC3 x = row(*m, 0);
  x.z = 0.0f;
  VEC_normalize(&x, &x);
  const VEC3 z0 = row(*m, 2);
  VEC3 y;
  VEC_cross(&y, &z0, &x);
  VEC_normalize(&y, &y);
  VEC3 z;
  VEC_cross(&z, &x, &y);
  VEC_normalize(&z, &z);
  setRow(m, 0, x);
  setRow(m, 1, y);
  setRow(m, 2, z);
}

void GCAM_keyboardFreeCam(GcamState* s, float dt) {
  label("Keyboard Free Cam\n");
  MTX* m = &s->camera->world;
  // Left wins over right and up over down when both are held.
  float x = KEYB_isDown(KEY_LEFT) ? 1.0f : KEYB_isDown(KEY_RIGHT) ? -1.0f : 0.0f;
  float y = KEYB_isDown(KEY_UP) ? 1.0f : KEYB_isDown(KEY_DOWN) ? -1.0f : 0.0f;
  float z = 0.0f;
  // Shift redirects up and down from the Y axis to the Z axis. This happens before the Alt test,
  // so with both held y is 0 and only the left and right turn remains.
  if (KEYB_isDown(KEY_LSHIFT) && (KEYB_isDown(KEY_UP) || KEYB_isDown(KEY_DOWN))) {
    z = y;
    y = 0.0f;
  }
  if (KEYB_isDown(KEY_LALT)) {
    turnY(m, dt * x);
    turnX(m, -(dt * y));
  } else {
    const float step = KEYB_isDown(KEY_LCTRL) ? 0.8f : 0.2f;
    moveLocal(m, {step * x, step * y, step * z});
  }
  // Turns about the camera's own axes build up roll over time; levelling after each step removes
  // it.
  GCAM_orthonormalise(m);
}

void GCAM_flyingFreeCam(GcamState* s, float dt60) {
  label("Flying Free Cam\n");
  MTX* m = &s->camera->world;
  // At 60 frames a second dt60 is 1, so a stick value of 1 turns by 0.025 a frame. The minus sign
  // reverses the stick's direction.
  const float k = dt60 * -0.025f;
  float rx, ry, lx, ly;
  stick(1, &rx, &ry);
  stick(0, &lx, &ly);
  turnX(m, k * ry);
  turnY(m, k * rx);
  moveLocal(m, {-lx, 0.0f, ly});
  // This camera may roll, so it does not end with GCAM_orthonormalise, which would level the X
  // axis again.
  MTX_rotateZ(m, k * (analogue(GCAM_PAD_ANALOGUE_A) - analogue(GCAM_PAD_ANALOGUE_B)), m);
}

void GCAM_designFreeCam(GcamState* s, float dt60) {
  const uint32_t pressed = g_gameHooks.front.UTIL_activePadPressed();
  // The whole pad word is compared, so a sub-mode button pressed together with another one does
  // nothing.
  if (pressed == GCAM_PAD_SUB_PREVIOUS) --s->designMode;
  if (pressed == GCAM_PAD_SUB_NEXT) ++s->designMode;
  // The unsigned cast catches both ends: stepping back from 0 gives -1, a huge value, and stays at
  // 0, while stepping on from 3 gives 4 and wraps to 0.
  if (static_cast<uint32_t>(s->designMode) > 3) s->designMode = 0;
  MTX* m = &s->camera->world;
  float lx, ly, rx, ry;
  stick(0, &lx, &ly);
  stick(1, &rx, &ry);
  switch (s->designMode) {
    case 0: {
      label("Design Free Cam - Trans1\n");
      // Forgetting the record makes a later Track start from the player's position at that time
      // instead of jumping by the distance covered meanwhile.
      s->trackStarted = 0;
      // Levelled axes keep the move horizontal however far the camera is pitched. Seen straight
      // down, forward is zero and the stick's y moves nothing.
      const VEC3 forward = level(*m, 2), side = level(*m, 0);
      const float f = ly * 0.25f * dt60, r = -lx * 0.25f * dt60;
      addToPosition(m, {forward.x * f + side.x * r, forward.y * f + side.y * r, 0.0f});
      turnX(m, -(ry * 0.025f * dt60));
      turnY(m, -(rx * 0.025f * dt60));
      const float zoom = (analogue(GCAM_PAD_ANALOGUE_B) - analogue(GCAM_PAD_ANALOGUE_A)) * 0.1f * dt60;
      // Read after the turns, so the zoom runs along the new view direction, height included.
      const VEC3 z = row(*m, 2);
      addToPosition(m, {z.x * zoom, z.y * zoom, z.z * zoom});
      GCAM_orthonormalise(m);
      break;
    }
    case 1: {
      label("Design Free Cam - Trans2\n");
      s->trackStarted = 0;
      // Fine adjustment: moves are a fifth of Trans1's (0.05 against 0.25) and follow the camera's
      // own tilted X and Y axes.
      moveLocal(m, {-lx * 0.05f * dt60, ly * 0.05f * dt60, 0.0f});
      turnX(m, -(ry * 0.0055555557f * dt60));
      turnY(m, -(rx * 0.0055555557f * dt60));
      float fov = s->camera->fov + (analogue(GCAM_PAD_ANALOGUE_A) - analogue(GCAM_PAD_ANALOGUE_B)) * 0.025f;
      fov = fov < GCAM_DESIGN_FOV_MIN ? GCAM_DESIGN_FOV_MIN : fov > GCAM_DESIGN_FOV_MAX ? GCAM_DESIGN_FOV_MAX : fov;
      HX_cameraSetFov(s->camera, fov);
      GCAM_orthonormalise(m);
      break;
    }
    case 2:
      label("Design Free Cam - Lock\n");
      s->trackStarted = 0;
      break;
    default: {
      // Reached for sub-mode 3 only, given the range check above. Without a player matrix the
      // camera stays where it is and no label is written.
      EntityRec* player = ENTITY_findGlobal("player1");
      const MTX* at = player ? IV_getEntityMatrix(player) : nullptr;
      if (!at) break;
      label("Design Free Cam - Track\n");
      const VEC3 now = row(*at, 3);
      // The first call only records. After that the camera shifts by the player's own movement:
      // from x 2 to x 2.5 adds 0.5, with the view direction unchanged.
      if (s->trackStarted)
        addToPosition(m, {now.x - s->trackPosition.x, now.y - s->trackPosition.y, now.z - s->trackPosition.z});
      s->trackPosition = now;
      s->trackStarted = 1;
      break;
    }
  }
}
