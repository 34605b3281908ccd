// Camera helpers: helpers that are camera targets of the camera base. A
// static camera stands on its own matrix (optionally looking at the players
// and keeping them framed), a path camera follows the players along a camera
// path, an animated camera plays a camera path over time and a state camera
// wraps up to ten other cameras with a zoom on the right stick. Camera
// triggers cut or blend the current camera to a camera helper on entry and
// on leaving.
#pragma once
#include <cstdint>

#include "world/camera/camera.h"

struct CamAnim;
struct EntityRec;

enum : int32_t {
  CAMHELPER_TYPE_CODE = 8,
  CAMHELPER_STATES = 10,
};

#define FIGHT_SCREEN_ON "FIGHT_SCREEN_ON"
#define FIGHT_SCREEN_OFF "FIGHT_SCREEN_OFF"

// What the computes ask of the game: the framing test (0 all in view, 1
// pulled into view, 2 out) and the players (how many, and the average of
// their models' root positions). The defaults are the entity collision's
// test and the live players; tests put their own.
struct CameraHelperEnv {
  int (*framingTest)(const CameraView* view);
  int32_t (*players)(VEC3* average);
};
// Null, or a null slot, puts the default back.
void CAMHELPER_setEnv(const CameraHelperEnv* env);

// The camera target of a camera helper; null for any other entity.
CameraTarget* CAMHELPER_target(EntityRec* camera);
// The camera target of the camera helper with that script name; null when
// the name is null or names no camera helper.
CameraTarget* CAMHELPER_targetNamed(const char* name);
// Plays another owner's camera path animation on the helper, its time set
// by that owner (the helper neither advances nor frees it); null lets go
// of it. 0 for an entity that is no camera helper.
int CAMHELPER_playAnim(EntityRec* camera, CamAnim* anim);
// The helper's camera path animation, or null.
CamAnim* CAMHELPER_anim(EntityRec* camera);
// A state camera's current zoom of a state (0 outside 0..9 or for another
// entity), and the zoom carried from one state camera to the next (-1 none).
float CAMHELPER_stateZoom(EntityRec* camera, int32_t state);
float CAMHELPER_zoomFraction();
// 1 when a state camera holds the target in one of its slots.
int CAMHELPER_stateHolds(EntityRec* stateCamera, const CameraTarget* target);

void HELPER_registerCameras();
void HELPER_shutdownCameras();
void HELPER_clearCameras();
