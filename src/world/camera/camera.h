// The camera base: a Camera drives one renderer camera from a camera target,
// an object that says every frame where the camera stands, where it looks,
// its field of view and its roll. Switching targets cuts at once or blends
// over a time with a cosine ease: position, field of view and roll linearly,
// the orientation spherically.
//
// Every camera updates from the immediate message GCAM_UPDATE, which the game
// camera sends once per frame. Cameras are kept in creation order and the
// newest is the current one (CAM_getList). The first camera made also makes
// the default projection, a renderer camera without a slot on which the view
// volume tests run; CAM_freeAll frees it with every camera.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "script/core/script.h"
#include "shell/core/maths.h"
#include "shell/msg/msg.h"

struct Camera;
struct CameraTarget;
struct EntityRec;
struct HX_CAMERA;

#define GCAM_UPDATE "GCAM_UPDATE"

// The default projection.
constexpr float CAM_DEFAULT_FOV = 0.7853982f;
constexpr float CAM_DEFAULT_NEAR = 1.0f;
constexpr float CAM_DEFAULT_FAR = 1000.0f;
// Shorter directions and lengths count as zero.
constexpr float CAM_TOLERANCE = 1.1920929e-7f;

// Position, look-at point, field of view (radians) and roll (radians).
struct CameraView {
  VEC3 position;
  VEC3 lookAt;
  float fov;
  float roll;
};

typedef HX_CAMERA* (*CameraRenderFn)();
typedef CameraTarget* (*CameraTargetFn)(EntityRec* entity);
typedef void (*CameraAttachFn)(CameraTarget* target, Camera* camera);
typedef void (*CameraViewFn)(CameraTarget* target, Camera* camera, CameraView* out);

// The first fields of a target object; the object belongs to its owner.
// Without a view function the target is asked through the script method
// "updateCam" of its script object.
struct CameraTarget {
  CameraAttachFn attach;  // called when a camera switches to the target, or null
  CameraViewFn view;      // or null
  ScriptRef script;
  EntityRec* owner;       // the entity the target belongs to, or null
};

struct Camera {
  CameraRenderFn renderCamera;  // first: the renderer camera it drives
  CameraTargetFn targetOf;      // the target of an entity (script cutTo, moveTo)
  int32_t userValue;            // type code of the entities that may be targets
  ScriptRef script;             // its script object
  MTX matrix;                   // the renderer camera's matrix at the last update
  float blend;                  // 0 to 1
  float blendRate;              // 1 / blend time; 0 without a blend
  CameraTarget* target;
  CameraTarget* previous;       // the blend's source
  CameraView view;
  MsgHandlerHandle handler;     // of GCAM_UPDATE
  Camera* next;                 // the next older camera
};

// A new camera, the newest and so the current one; null when memory is short.
Camera* CAM_new(CameraRenderFn renderCamera, CameraTargetFn targetOf, int32_t userValue, CameraTarget* target);
// Frees every camera with its script object and the default projection,
// undeclares GCAM_UPDATE and empties the renderer's camera slots.
void CAM_freeAll();
// The current camera, or null.
Camera* CAM_getList();
// The renderer camera on which the view volume tests run, or null.
HX_CAMERA* CAM_defaultProjection();

void CAM_cutTo(Camera* camera, CameraTarget* target);
// Blends over `time` frames at 30 per second.
void CAM_blendTo(Camera* camera, CameraTarget* target, float time);
// Every camera that has the target as its target or blend source loses it,
// and the forget hook is told, so that whoever keeps the target elsewhere
// drops it too.
void CAM_forgetTarget(CameraTarget* target);
// Called by CAM_forgetTarget with the target (null: none); one hook.
typedef void (*CameraForgetFn)(CameraTarget* target);
void CAM_setForgetHook(CameraForgetFn fn);
// One camera's update (what its GCAM_UPDATE handler runs); -1 when a blend
// view could not be turned into a matrix, else 0.
int CAM_update(Camera* camera);

// The matrix of a camera at `position` looking at `lookAt` with `roll`, z up:
// row 2 the view direction, row 0 up x row 2, row 1 row 2 x row 0, row 3 the
// position. 0, or -1 with `out` untouched when the direction is too short.
int CAM_lookAt(const VEC3* position, const VEC3* lookAt, float roll, MTX* out);
// The inverse: position, look-at point one unit along row 2, and the roll
// (without its sign). Returns 0.
int CAM_matrixToLookAt(const MTX* m, VEC3* position, VEC3* lookAt, float* roll);

// The renderer's camera slots: the current camera and its renderer camera.
// The first camera installs them; CAM_freeAll empties them.
void CAM_installRenderHooks();
void CAM_removeRenderHooks();
