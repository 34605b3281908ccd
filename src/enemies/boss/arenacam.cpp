/*
 * Drives the camera of the boss arena from the player, the active bosses and the arena centre.
 * BOSS_arenaCamCompute works out the wanted direction, position and pitch; BOSS_arenaCamUpdate
 * eases towards them and BOSS_arenaCamCut jumps to them. Both store what they reached in g_cam,
 * where the next update starts, and write it to the render camera's matrix. Computing is not a
 * pure query, since it can change the field of view and the stored settings. The special camera
 * functions bracket a scripted view by switching off input and the HUD and restoring them.
 */
#include "enemies/boss/arenacam.h"

#include <cmath>

#include "enemies/boss/combat.h"
#include "enemies/boss/registry.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "render/scene/camera.h"
#include "shell/msg/msg.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"

namespace {

const float kPi = 3.14159265f;
const float kDegrees = 0.017453292f;
// Share of the remaining gap closed in a step of 1/60; a step of 1/30 doubles it to 0.4.
const float kBlend = 0.2f;
const float kPitchRate = 0.025f;
// The camera stays at least this far above the player.
const float kMinHeight = 1.0f;
const int32_t kFeedbackEnter = 12;
const int32_t kFeedbackLeave = 13;
#define BOSS_HUD_DISABLE "HUD_DISABLE"
#define BOSS_HUD_ENABLE "HUD_ENABLE"

const ArenaCamSettings kInitial = {0.5f,   20.0f,    29.5f, 0.401426f, -0.10472f, 0.785398f,
                                   {0.0f, 2.25f, -9.0f}, {0.0f, -1.0f, 0.0f}};

// Settings, running state and the two optional callbacks, kept together so that one assignment
// resets them all.
struct ArenaCam {
  ArenaCamSettings settings;
  ArenaCamState state;
  ArenaCamAdjustFn adjust;
  ArenaCamPitchFn pitch;
};
ArenaCam g_cam = {kInitial, {}, nullptr, nullptr};

// The yaw of a horizontal direction: arccos(y), or 2 pi minus it for x > 0.
float yawOf(const VEC3& d) {
  // The direction (1, 0) gives arccos 0 = pi/2 and, as x is positive, 3 pi/2. BOSS_arenaCamUpdate
  // turns a yaw back with (-sin, cos), which returns (1, 0). A zero direction reads as pi/2.
  const float y = d.y < -1.0f ? -1.0f : d.y > 1.0f ? 1.0f : d.y;
  const float a = std::acos(y);
  return d.x > 0.0f ? 2.0f * kPi - a : a;
}

// The camera matrix looking along the horizontal direction `dir` (its third
// row), up along z, then turned about its own X axis by the pitch. Its X row
// is up x dir, as the game camera's look-at builds it (a turn of the
// identity, never a mirror): the view and the frustum are taken from this
// matrix, and a mirrored one shows the arena flipped left for right with
// its frustum's sides facing inward, so that every figure is culled.
MTX lookMatrix(const VEC3& dir, const VEC3& at, float pitch) {
  MTX m;
  MTX_identity(&m);
  m.m[0][0] = -dir.y;
  m.m[0][1] = dir.x;
  m.m[0][2] = 0.0f;
  m.m[1][0] = 0.0f;
  m.m[1][1] = 0.0f;
  m.m[1][2] = 1.0f;
  m.m[2][0] = dir.x;
  m.m[2][1] = dir.y;
  m.m[2][2] = dir.z;
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
  MTX out;
  MTX_rotateX(&m, pitch, &out);
  return out;
}

EntityRec* firstPlayer() {
  return IV_globals.entityList ? ENTITY_findByName(IV_globals.entityList, nullptr, "PlayerClass") : nullptr;
}

// The first active boss of an identity.
EntityRec* activeOf(int32_t identity) {
  for (int32_t i = 0; i < 2; ++i) {
    EntityRec* b = BOSS_activeAt(i);
    BossDataBlock* d = BOSS_data(b);
    if (d && d->identity == identity) return b;
  }
  return nullptr;
}

}  // namespace

// Either may be null, which switches that callback off.
void BOSS_setArenaCamCallbacks(ArenaCamAdjustFn adjust, ArenaCamPitchFn pitch) {
  g_cam.adjust = adjust;
  g_cam.pitch = pitch;
}

void BOSS_setArenaCamAdjust(ArenaCamAdjustFn adjust) { g_cam.adjust = adjust; }
void BOSS_setArenaCamPitch(ArenaCamPitchFn pitch) { g_cam.pitch = pitch; }

ArenaCamSettings* BOSS_arenaCamSettings() { return &g_cam.settings; }
ArenaCamState* BOSS_arenaCamState() { return &g_cam.state; }

// Drops the callbacks and the arena centre as well, so both have to be set again afterwards.
void BOSS_arenaCamReset() { g_cam = {kInitial, {}, nullptr, nullptr}; }

// Angles come in whole degrees and are kept in radians, so 45 is stored as about 0.785. lastDir is
// left alone, and the easing goes on from the present view.
void BOSS_setArenaCamParams(float heightGain, float inner, float outer, int32_t pitchGainDeg, int32_t basePitchDeg,
                            int32_t fovDeg, float offsetX, float offsetY, float offsetZ) {
  ArenaCamSettings& s = g_cam.settings;
  s.heightGain = heightGain;
  s.inner = inner;
  s.outer = outer;
  s.pitchGain = static_cast<float>(pitchGainDeg) * kDegrees;
  s.basePitch = static_cast<float>(basePitchDeg) * kDegrees;
  s.fov = static_cast<float>(fovDeg) * kDegrees;
  s.offset = {offsetX, offsetY, offsetZ};
}

void BOSS_setArenaCamOffsetX(float x) { g_cam.settings.offset.x = x; }
float BOSS_getArenaCamOffsetX() { return g_cam.settings.offset.x; }
void BOSS_setArenaCentre(float x, float y, float z) { g_cam.state.centre = {x, y, z}; }

// Without a placed player it returns 0 and writes no output. The caller must fill *ioBlend
// beforehand, as it is read here and may be replaced by the adjust callback.
int BOSS_arenaCamCompute(VEC3* outDir, VEC3* outPos, float* outPitch, float* ioBlend) {
  EntityRec* player = firstPlayer();
  VEC3 p;
  if (!player || !BOSS_position(player, &p)) return 0;
  ArenaCamSettings& s = g_cam.settings;
  HX_CAMERA* camera = g_gameHooks.front.GCAM_getRenderCamera();
  const float dt = g_clockTiming.step;
  if (EntityRec* diemos = activeOf(BOSS_ID_DIEMOS)) {
    // The callback gets pointers into the stored settings, so what it writes to the offset and
    // field of view lasts beyond this frame.
    if (g_cam.adjust) g_cam.adjust(diemos, &s.offset, &s.fov, ioBlend);
    if (camera) {
      const float fov = HX_cameraGetFov(camera);
      // Closes part of the gap on each call: with a blend of 0.2 and a step of 1/60, a difference
      // of 0.1 shrinks by 0.02.
      HX_cameraSetFov(camera, fov + (s.fov - fov) * *ioBlend * 60.0f * dt);
    }
  }
  VEC3 q = g_cam.state.centre;
  int32_t listed = 0;
  VEC3 sum = {0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < 2; ++i) {
    VEC3 at;
    if (BOSS_activeAt(i) && BOSS_position(BOSS_activeAt(i), &at)) {
      sum = {sum.x + at.x, sum.y + at.y, sum.z + at.z};
      ++listed;
    }
  }
  // Looks at the midpoint of the active bosses: (0, 10, 0) and (10, 0, 0) give (5, 5, 0). With
  // none active it stays on the arena centre.
  if (listed) q = {sum.x / listed, sum.y / listed, sum.z / listed};
  // Flattened to the ground because the tilt is carried by the pitch alone.
  VEC3 dir = {q.x - p.x, q.y - p.y, 0.0f};
  const float dl = std::sqrt(dir.x * dir.x + dir.y * dir.y);
  dir = dl > 1.1920929e-7f ? VEC3{dir.x / dl, dir.y / dl, 0.0f} : VEC3{0.0f, 0.0f, 0.0f};
  // The offset in the camera's own axes, from the player.
  VEC3 pos = p;
  if (camera) {
    // These are the axes the camera has now, before this frame's turn, so the offset follows the
    // eased view and not the new direction.
    const MTX& m = camera->world;
    const VEC3& o = s.offset;
    for (int c = 0; c < 3; ++c) {
      const float v = o.x * m.m[0][c] + o.y * m.m[1][c] + o.z * m.m[2][c];
      (c == 0 ? pos.x : c == 1 ? pos.y : pos.z) += v;
    }
  }
  if (pos.z < p.z + kMinHeight) pos.z = p.z + kMinHeight;
  const VEC3& centre = g_cam.state.centre;
  const float hx = pos.x - centre.x, hy = pos.y - centre.y;
  const float r = std::sqrt(hx * hx + hy * hy);
  // Pulls the position back onto the outer circle around the arena centre, leaving its height
  // alone. r keeps the distance from before the pull.
  if (r > s.outer && r > 0.0f) {
    pos.x = centre.x + hx / r * s.outer;
    pos.y = centre.y + hy / r * s.outer;
  }
  float pitch = s.basePitch;
  // Raises and tilts the camera as it nears the edge. With inner 20 and outer 30, an r of 25 gives
  // t = 0.5 and half of both gains; an r of 40 gives t = 2, since r is not limited. Equal radii
  // are skipped to avoid dividing by zero.
  if (r > s.inner && s.outer != s.inner) {
    const float t = (r - s.inner) / (s.outer - s.inner);
    pos.z += s.heightGain * t;
    pitch += s.pitchGain * t;
  }
  // Applies only when Phobos holds slot 0. The squared distance passed on runs from the player to
  // the point looked at, which is the midpoint when two bosses are active.
  if (EntityRec* phobos = BOSS_activeAt(0); BOSS_data(phobos) && BOSS_data(phobos)->identity == BOSS_ID_PHOBOS) {
    const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    if (g_cam.pitch) g_cam.pitch(phobos, player, dx * dx + dy * dy + dz * dz, r, s.inner, &pitch);
  }
  *outDir = dir;
  *outPos = pos;
  *outPitch = pitch;
  return 1;
}

void BOSS_arenaCamUpdate() {
  float blend = kBlend;
  VEC3 dir, pos;
  float pitch;
  if (!BOSS_arenaCamCompute(&dir, &pos, &pitch, &blend)) return;
  const float dt = g_clockTiming.step;
  // Taken after the compute call, because the adjust callback may have changed the blend.
  const float k = blend * 60.0f * dt;
  const float kp = kPitchRate * 60.0f * dt;
  ArenaCamSettings& s = g_cam.settings;
  ArenaCamState& st = g_cam.state;
  const float a = yawOf(dir), b = yawOf(s.lastDir);
  float delta = a - b;
  // Takes the short way round: from 6.2 to 0.1 the difference is -6.1, which becomes about 0.18
  // instead of nearly a full turn.
  if (delta > kPi) delta -= 2.0f * kPi;
  if (delta < -kPi) delta += 2.0f * kPi;
  const float yaw = b + delta * k;
  s.lastDir = {-std::sin(yaw), std::cos(yaw), 0.0f};
  // The pitch has its own, slower rate, which the adjust callback's blend does not reach.
  st.pitch += (pitch - st.pitch) * kp;
  st.position = {st.position.x + (pos.x - st.position.x) * k, st.position.y + (pos.y - st.position.y) * k,
                 st.position.z + (pos.z - st.position.z) * k};
  // The eased state above moves on even when there is no camera to write to.
  if (HX_CAMERA* camera = g_gameHooks.front.GCAM_getRenderCamera())
    camera->world = lookMatrix(s.lastDir, st.position, st.pitch);
}

// Shows the computed view without easing. The field of view still moves by just one eased step, as
// that happens inside the compute call.
void BOSS_arenaCamCut() {
  float blend = kBlend;
  VEC3 dir, pos;
  float pitch;
  if (!BOSS_arenaCamCompute(&dir, &pos, &pitch, &blend)) return;
  if (HX_CAMERA* camera = g_gameHooks.front.GCAM_getRenderCamera()) camera->world = lookMatrix(dir, pos, pitch);
  // Stored so that the next update continues from the cut instead of swinging over from the old
  // view.
  g_cam.settings.lastDir = dir;
  g_cam.state.position = pos;
  g_cam.state.pitch = pitch;
}

// Input goes off before the camera changes, so the player cannot act during the switch;
// BOSS_leaveSpecialCam must follow to give it back.
void BOSS_enterSpecialCam(const char* name) {
  PLAYER_setNoInput(1);
  MSG_send(BOSS_CAMERA_MSG, "special", name);
  MSG_send(BOSS_HUD_DISABLE);
  g_gameHooks.ui.FEEDBACK_run(kFeedbackEnter, nullptr, nullptr);
}

void BOSS_leaveSpecialCam() {
  MSG_send(BOSS_HUD_ENABLE);
  g_gameHooks.ui.FEEDBACK_run(kFeedbackLeave, nullptr, nullptr);
  MSG_send(BOSS_CAMERA_MSG, "special", BOSS_ARENA_CAM);
  // Comes last, so control returns only after the arena camera has been asked for.
  PLAYER_setNoInput(0);
}
