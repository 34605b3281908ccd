// The game camera: the one renderer camera through which the game world is
// seen. Once per in-game frame GCAM_update announces the update
// (CAMERA_PRE_UPDATE), lets the pad cycle the modes, runs the current mode,
// applies the feedback camera effects and announces the end of the update
// (CAMERA_POST_UPDATE), whose handlers read the final matrix.
//
// Modes: three debug free cameras (keyboard, flying, design), named special
// cameras that other modules register, the script camera (the camera base
// moves it on GCAM_UPDATE) and a built-in follow camera. Other modules steer
// it through the immediate message "camera".
//
// Main thread only, except the published snapshot (GCAM_readSnapshot), which
// any thread may read.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct Camera;
struct EntityRec;
struct HX_CAMERA;
struct HX_VIEWPORT;
struct HashTable;

#define CAMERA_PRE_UPDATE "CAMERA_PRE_UPDATE"
#define GCAM_CAMERA_MESSAGE "camera"

enum GcamMode : int32_t {
  GCAM_MODE_KEYBOARD_FREE = 0,
  GCAM_MODE_FLYING_FREE = 1,
  GCAM_MODE_DESIGN_FREE = 2,
  GCAM_MODE_SPECIAL = 3,
  GCAM_MODE_SCRIPT = 4,
  GCAM_MODE_FOLLOW = 5,
  GCAM_MODE_COUNT = 6,
};

// Pad words that cycle the modes and the design sub-modes, and the analogue
// buttons of roll, zoom and field of view.
enum : uint32_t {
  GCAM_PAD_SUB_PREVIOUS = 0x1,
  GCAM_PAD_SUB_NEXT = 0x2,
  GCAM_PAD_MODE_NEXT = 0x4,
  GCAM_PAD_MODE_PREVIOUS = 0x8,
  GCAM_PAD_ANALOGUE_A = 0x40,
  GCAM_PAD_ANALOGUE_B = 0x80,
};

// The follow camera's horizontal distances, its height above the target and
// the push when the target stands right below it.
constexpr float GCAM_FOLLOW_MIN = 6.0f;
constexpr float GCAM_FOLLOW_MAX = 8.0f;
constexpr float GCAM_FOLLOW_HEIGHT = 3.5f;
constexpr float GCAM_FOLLOW_TOLERANCE = 1.1920929e-7f;
// How far above the target's root the follow camera looks: about a
// figure's shoulders. Looking at the root (the feet) from 3.5 units above
// and 6 behind tilts the view some 30 degrees down, which puts the figure's
// head at the picture's top edge and leaves the way ahead outside it; at
// this height the figure stands whole in the lower middle with the floor
// ahead above it.
constexpr float GCAM_FOLLOW_LOOK_HEIGHT = 1.5f;
// Where the mode labels are written on the debug screen.
constexpr int32_t GCAM_LABEL_X = 10;
constexpr int32_t GCAM_LABEL_Y = 350;
// The base camera's user value: the type code of the entities it may cut to.
constexpr int32_t GCAM_CAMERA_TYPE = 8;

typedef void (*GcamSpecialFn)();

// A named special camera; the name is the table's own copy.
struct GcamSpecialCamera {
  char* name;
  GcamSpecialFn update;
};

struct GcamState {
  GcamMode mode;
  EntityRec* target;       // followed entity, or null
  uint32_t targetSerial;   // the target's serial when it was set
  HX_CAMERA* camera;
  HX_VIEWPORT* viewport;
  Camera* baseCamera;
  HashTable* specials;     // of GcamSpecialCamera by name, case-sensitive
  GcamSpecialFn special;   // the current special camera's function, or null
  int32_t designMode;      // 0 to 3
  int32_t camButtons;      // while set the pad cycles the modes
  int32_t trackStarted;    // design Track: a position was recorded
  VEC3 trackPosition;      // design Track: player1's last position
};

extern GcamState g_gcam;

// What the game camera publishes each frame for the debug panels.
struct GcamSnapshot {
  MTX world;
  float fov;
  int32_t frame;
};

void GCAM_init(float nearPlane, float farPlane);
void GCAM_shutdown();
void GCAM_reset();
void GCAM_update();
void GCAM_addSpecialCamera(const char* name, GcamSpecialFn update);
void GCAM_removeSpecialCamera(const char* name);
// The camera's Z axis (its view direction); 0 without a camera.
int32_t GCAM_getForward(VEC3* out);
HX_CAMERA* GCAM_getRenderCamera();
// Copies matrix, field of view and frame count into the snapshot under its
// lock, then flushes the shell's debug panel (the platform's panel hook gets
// the shell's current panel; nothing happens without one).
void GCAM_publishSnapshot();
// Copies the last published snapshot under its lock.
void GCAM_readSnapshot(GcamSnapshot* out);

// The follow step: the camera position kept between min and max horizontal
// distance to the target position and at its height plus GCAM_FOLLOW_HEIGHT;
// `targetY` is the target's Y axis, used when the target stands right below.
void GCAM_followStep(VEC3* position, const VEC3* target, const VEC3* targetY, float minDistance, float maxDistance);

// Puts the game camera into the front-end hook record.
void GCAM_installFrontHooks();
