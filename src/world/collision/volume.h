// Collision volumes and the static tests between two of them.
//
// A CollVolume is the one geometric primitive of the collision code: a point,
// segment, ray, sphere, axis-aligned box, rectangle, upright cylinder,
// upright truncated cone or oriented box, with an optional matrix that places
// it in the world. Volumes are plain records copied by value; the matrix is
// referenced, never copied. All arithmetic is in 32-bit floats, with
// divisions and normalisations guarded by 2^-23. A static test returns -1
// when the volumes do not touch, else a value of at least 0.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

enum CollKind : int32_t {
  COLL_NONE = 0,      // nothing; every test with it fails
  COLL_POINT = 1,
  COLL_SEGMENT = 2,   // from the start point to the end point
  COLL_RAY = 3,       // from the origin along a unit direction
  COLL_SPHERE = 4,
  COLL_BOX = 5,       // axis-aligned, between two corners
  COLL_RECT = 6,      // the local plane z = 0 between the corners' x and y
  COLL_CYLINDER = 7,  // upright: axis along z from the base centre
  COLL_FRUSTUM = 8,   // upright truncated cone: base radius, top radius
  COLL_OBOX = 9,      // oriented box standing on its base centre
};

// Seventeen words: fifteen floats, the kind and the matrix pointer (native
// width). Words 3 to 5 are read by kind through the union's names:
//   end      segment end point          dir     ray direction
//   max      box and rect maximum corner (rect: x and y only)
//   axisX    oriented box first axis
//   dims     sphere: radius in x; cylinder: height x, radius y;
//            frustum: height x, base radius y, top radius z
struct CollVolume {
  VEC3 pos;  // point, segment start, ray origin, centre, minimum corner, base centre
  union {
    VEC3 end;
    VEC3 dir;
    VEC3 max;
    VEC3 axisX;
    VEC3 dims;
  };
  VEC3 axisY;  // oriented box second axis
  VEC3 axisZ;  // oriented box third axis
  VEC3 ext;    // oriented box: half width, half depth, full height
  int32_t kind;
  MTX* matrix;  // places the volume, or null
};

// Sets the kind, clears the matrix and writes the kind's defaults; kinds 0
// and 6 set nothing else.
void COLL_volumeInit(CollVolume* v, int32_t kind);
// Copies the whole volume to out and, when it has a matrix, places the copy
// in the world. Radii, heights and extents are never scaled; boxes are only
// translated; cylinders and frusta stay upright.
void COLL_volumeToWorld(const CollVolume* v, CollVolume* out);
// The oriented box in the world (no matrix) that holds the volume's world
// copy: a box is itself, a sphere, an upright cylinder or frustum and an
// axis-aligned box get an upright box around them. 0, with out untouched,
// for the kinds without extent (none, point, segment, ray, rectangle).
int COLL_volumeBoundingBox(const CollVolume* v, CollVolume* out);
// COLL_volumeTest of world copies of both volumes.
float COLL_volumeDistance(const CollVolume* a, const CollVolume* b);
// The static pair test on world-space volumes: -1 when they do not touch,
// else a value of at least 0 whose meaning depends on the pair.
float COLL_volumeTest(const CollVolume* a, const CollVolume* b);

// ---- Primitives of the pair test (world-space volumes) ---------------------
float COLL_raySphere(const CollVolume* ray, const CollVolume* sphere);
float COLL_segmentSphere(const CollVolume* segment, const CollVolume* sphere);
float COLL_rayBox(const CollVolume* ray, const CollVolume* box);
float COLL_rayCylinder(const CollVolume* ray, const CollVolume* cylinder);
float COLL_rayFrustum(const CollVolume* ray, const CollVolume* frustum);
// The segment must already be in the rectangle's frame: 1 when it crosses
// upward, 0 when downward, -1 when it misses.
float COLL_segmentRectangle(const CollVolume* segment, const CollVolume* rect);
float COLL_segmentOrientedBox(const CollVolume* segment, const CollVolume* obox);
float COLL_sphereBox(const CollVolume* box, const CollVolume* sphere);
float COLL_sphereCylinder(const CollVolume* cylinder, const CollVolume* sphere);
float COLL_sphereFrustum(const CollVolume* frustum, const CollVolume* sphere);
// Squared excess of the sphere's centre beyond the box in the frame of the
// box's matrix, where the box is axis-aligned on its base centre.
float COLL_sphereOrientedBox(const CollVolume* localBox, const CollVolume* sphere);
// 0 when the two oriented boxes overlap (15 separating axes), else -1.
float COLL_orientedBoxes(const CollVolume* a, const CollVolume* b);
