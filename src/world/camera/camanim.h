// Camera path animations and the geometry cameras share.
//
// A camera file is an ordinary animation file. Each camera is a bone with
// anim variable 1 (field of view) or 2 (roll); variable 8 on it names its
// target bone by index, variables 15 to 24 are its parameters 0 to 9. A
// CamAnim plays the file on its own animator (30 frames per second), lets
// the game pick a camera and a frame and answers where that camera is, where
// it looks and with which field of view and roll. The file's collision nodes
// become volumes placed relative to their camera.
//
// Each camera keeps its own copies of the position keys of its bone and of
// its target bone, with a path over each; a camera without a target bone has
// neither target keys nor a target path.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"
#include "world/anim/animfile.h"
#include "world/camera/camera.h"
#include "world/collision/volume.h"

struct Animator;
struct AnimNode;

// Anim variable ids of a camera bone.
enum {
  CAMANIM_VAR_FOV = 1,
  CAMANIM_VAR_ROLL = 2,
  CAMANIM_VAR_TARGET = 8,
  CAMANIM_VAR_PARAM0 = 15,
  CAMANIM_PARAMS = 10,
};

// Target-key segments per bounding sphere of the nearest-place search.
enum { CAMANIM_BLOCK_SEGMENTS = 8 };

// A segment of a path: keys a and b (a = b for the last key alone) and the
// midpoint of their positions.
struct CamPathSegment {
  const AnimPosKey* a;
  const AnimPosKey* b;
  VEC3 mid;
};

// Segments over position keys, sorted by the x of their midpoints.
struct CamPath {
  int32_t count;        // segments: the key count
  float halfLength;     // the greatest distance from a midpoint to its keys
  CamPathSegment* segments;
};

struct CamCollTarget {
  CollVolume volume;  // its matrix is `matrix` below
  MTX matrix;
  const char* bone;   // the collision node's bone name
};

// A bounding sphere of a run of consecutive target-key segments, so the
// nearest-place search can pass over runs that cannot hold the nearest place.
struct CamKeyBlock {
  VEC3 centre;
  float radius;      // covers every key of the run's segments
  int32_t eligible;  // 1 when a segment of the run has non-decreasing key times
};

struct CamAnimCamera {
  int32_t fovVar;   // variable indices of the node, -1 none
  int32_t rollVar;
  int32_t bone;
  int32_t targetBone;  // -1 none
  int32_t paramVars[CAMANIM_PARAMS];
  int32_t keyCount;        // position keys of the camera bone
  AnimPosKey* keys;
  CamPath* path;
  int32_t targetKeyCount;  // position keys of the target bone
  AnimPosKey* targetKeys;
  CamPath* targetPath;
  int32_t targetBlockCount;  // runs of CAMANIM_BLOCK_SEGMENTS target segments
  CamKeyBlock* targetBlocks;
};

struct CamAnim {
  AnimNode* node;
  Animator* animator;
  int32_t cameraCount;
  CamAnimCamera* cameras;
  int32_t collCount;
  CamCollTarget* coll;
  int32_t current;  // camera index
  float frame;
  int32_t externalTime;  // while set, choosing a frame leaves the node's time alone
};

// The closest place found by CAMANIM_findClosestTarget.
struct CamAnimPlace {
  int32_t camera;
  float frame;
};

// Null when the file or the animator cannot be had.
CamAnim* CAMANIM_new(const char* name);
void CAMANIM_free(CamAnim* anim);
// Selects a camera and a frame and evaluates. 0, or -1 (nothing changed) for
// a camera index the file does not have.
int CAMANIM_setFrame(CamAnim* anim, int32_t camera, float frame);
int CAMANIM_setExternalTime(CamAnim* anim, int32_t flag);
// The current camera's variables: field of view (CAM_DEFAULT_FOV without),
// roll (0 without), parameter 0 to 9 (0 without or out of range).
float CAMANIM_getFov(const CamAnim* anim);
float CAMANIM_getRoll(const CamAnim* anim);
float CAMANIM_getParam(const CamAnim* anim, int32_t column);
// The time of the bone's last position key; 0 without keys or bone.
float CAMANIM_getLength(const CamAnim* anim, int32_t bone);
// Translation of the current camera's bone and of its target bone (zero
// without).
void CAMANIM_getPos(const CamAnim* anim, VEC3* out);
void CAMANIM_getTargetPos(const CamAnim* anim, VEC3* out);
// With a target bone the look-at matrix from the camera to the target with
// the roll variable (-1 without a roll variable or when the look-at fails);
// without one the camera bone's matrix (0).
int CAMANIM_cameraMatrix(const CamAnim* anim, MTX* out);
// The place on the target paths nearest the point, and its distance.
float CAMANIM_findClosestTarget(const CamAnim* anim, const VEC3* point, CamAnimPlace* out);

// A path over `count` keys (the keys must outlive it); null when memory is
// short. Freed with MEM_free.
CamPath* CAM_newPath(const AnimPosKey* keys, int32_t count);
// t in [0, 1] of the point of segment a-b nearest p, and the squared
// distance to it.
float CAM_closestOnSegment(const VEC3* p, const AnimPosKey* a, const AnimPosKey* b, float* distanceSquared);
// 1 when the segment from a to b crosses the plane (n, d) moving along n,
// with the crossing point; else 0.
int CAM_segmentPlane(const VEC3* n, float d, const VEC3* a, const VEC3* b, VEC3* normal, VEC3* point);
// On the default projection set to the view: 1 when the sphere lies inside.
int CAM_viewVolumeTest(const CameraView* view, float clipNear, float clipFar, const VEC3* centre, float radius);
// 1 when the segment crosses one of the view volume's planes; the last
// crossing in plane order is written out.
int CAM_viewVolumeClip(const CameraView* view, float clipNear, float clipFar, const VEC3* start, const VEC3* end,
                       VEC3* normal, VEC3* point);
