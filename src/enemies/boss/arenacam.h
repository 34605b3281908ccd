// The boss arena camera: a special camera of the game camera,
// "BossArenaCam", that keeps the player and the active bosses in view from
// behind the player, kept within the arena's outer radius and raised and
// tilted toward its edge; eased each frame, or placed at once.
//
// The two boss families adjust it through callbacks their kinds register,
// so the framework includes no kind's code.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/boss/boss.h"

struct ArenaCamSettings {
  float heightGain;  // added at the outer radius
  float inner;       // where rising and tilting start
  float outer;       // the camera stays within it
  float pitchGain;   // radians
  float basePitch;   // radians
  float fov;         // radians
  VEC3 offset;       // from the player in the camera's own axes
  VEC3 lastDir;      // the viewing direction of the last frame
};

struct ArenaCamState {
  VEC3 position;  // smoothed
  float pitch;
  VEC3 centre;
};

// A Diemos-type kind's adjustment of the offset, field of view and blend;
// a Phobos-type kind's adjustment of the pitch (player, squared distance
// from the player to the bosses, the camera's distance from the centre,
// the inner radius).
typedef void (*ArenaCamAdjustFn)(EntityRec* boss, VEC3* offset, float* fov, float* blend);
typedef void (*ArenaCamPitchFn)(EntityRec* boss, EntityRec* player, float distance2, float r, float inner,
                                float* pitch);
void BOSS_setArenaCamCallbacks(ArenaCamAdjustFn adjust, ArenaCamPitchFn pitch);
// Sets the Diemos-type adjustment alone (the pitch callback stays).
void BOSS_setArenaCamAdjust(ArenaCamAdjustFn adjust);
// Sets the Phobos-type adjustment alone (the Diemos-type one stays).
void BOSS_setArenaCamPitch(ArenaCamPitchFn pitch);

#define BOSS_ARENA_CAM "BossArenaCam"

ArenaCamSettings* BOSS_arenaCamSettings();
ArenaCamState* BOSS_arenaCamState();
// Back to the initial settings and state (class init's first call, tests).
void BOSS_arenaCamReset();
void BOSS_setArenaCamParams(float heightGain, float inner, float outer, int32_t pitchGainDeg, int32_t basePitchDeg,
                            int32_t fovDeg, float offsetX, float offsetY, float offsetZ);
void BOSS_setArenaCamOffsetX(float x);
float BOSS_getArenaCamOffsetX();
void BOSS_setArenaCentre(float x, float y, float z);
// Where the camera wants to be: 1 with the direction, position and pitch,
// 0 without a player.
int BOSS_arenaCamCompute(VEC3* outDir, VEC3* outPos, float* outPitch, float* ioBlend);
// One frame of the special camera: eases toward the computed placement.
void BOSS_arenaCamUpdate();
// Places the game camera at once where the arena camera wants it.
void BOSS_arenaCamCut();
void BOSS_enterSpecialCam(const char* name);
void BOSS_leaveSpecialCam();
