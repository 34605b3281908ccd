// Swept collision tests: a segment (the path of a mover over one frame) or
// two moving spheres against a volume, and the two oriented-box tests of the
// combat code. Nothing here allocates or reports errors; a miss gives a
// count of 0 with the start-inside flag 0.
#pragma once
#include <cstdint>

#include "world/collision/volume.h"

struct SweepContact {
  float time;  // 0..1 along the segment
  VEC3 point;
  VEC3 normal;
};

// Nineteen words; entity collision copies it unchanged into its contacts.
struct SweepResult {
  int32_t count;  // contacts found: 0, 1 or 2
  SweepContact contact[2];
  int32_t startInside;  // 1 when the segment or sphere starts inside
  VEC3 push;            // moves the start out of the volume (with startInside)
};
static_assert(sizeof(SweepResult) == 19 * 4, "nineteen 32-bit words");

// Each takes the segment to the world through its own matrix, then into the
// volume's frame through the inverse of the volume's matrix, and reports the
// contacts in the world. Contacts are accepted at times in [0, 1].
void COLL_sweepSegmentSphere(const CollVolume* segment, const CollVolume* sphere, SweepResult* result);
// The cylinder is centred on its position here (caps at +-height/2).
void COLL_sweepSegmentCylinder(const CollVolume* segment, const CollVolume* cylinder, SweepResult* result);
// The box is centred on its base centre raised by height/2 along its third axis.
void COLL_sweepSegmentBox(const CollVolume* segment, const CollVolume* obox, SweepResult* result);
// Sphere A moves from its centre to endA's centre, sphere B from its centre
// to endB's centre (each position through its own volume's matrix first).
void COLL_sweepSpheres(const CollVolume* sphereA, const CollVolume* endA, const CollVolume* sphereB,
                       const CollVolume* endB, SweepResult* result);

// Squared distance from a point to an oriented box centred on its position
// with half extents (half width, half depth, height); the closest point in
// the box's own coordinates goes to closest when it is given.
float COLL_pointBoxDistance(const VEC3* point, const CollVolume* obox, VEC3* closest);
// 1 when the two oriented boxes may touch during a step of `step` seconds
// while moving with the given velocities (units per second), 0 when one of
// 21 axes separates them.
int COLL_boxBoxSweep(float step, const CollVolume* boxA, const VEC3* velocityA, const CollVolume* boxB,
                     const VEC3* velocityB);
