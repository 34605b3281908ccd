// TCB key tracks: tension, continuity and bias splines with ease in and out.
//
// A track whose key-format byte is 1 becomes, on the file's first use, a
// curve of precomputed segments: cubic coefficients for position and scale
// (with the arc length of each segment), spherical quadrangle controls for
// rotation. Sampling finds the segment of a time, eases its parameter and
// evaluates one cubic or one squad.
//
// The keys of a track are padded with one key in front and one behind, so a
// track of k keys has n = k + 2 padded keys and n - 3 segments; segment i
// joins the real keys i and i + 1.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"
#include "world/anim/animfile.h"

struct AnimCacheEntry;

// One padded key: time, value (x, y, z, and w for rotations) and params.
struct TcbKey {
  float time;
  float v[4];
  AnimTcbParams params;
};

// The timing shared by both kinds of segment.
struct TcbSpan {
  float t1, t2;
  float invDt;    // 1 / (t2 - t1)
  float easeOut;  // of the start key
  float easeIn;   // of the end key
};

struct TcbVecSegment {
  float p1[3], c1[3], c2[3], c3[3];
  TcbSpan span;
};

struct TcbVecCurve {
  int32_t segmentCount;
  TcbVecSegment* segments;
  float* arcLength;  // segmentCount + 1 running sums from 0
  float totalLength;
};

struct TcbRotSegment {
  QUAT q1, a1, b2, q2;
  TcbSpan span;
};

struct TcbRotCurve {
  int32_t segmentCount;
  TcbRotSegment* segments;
};

// A table of one track kind of one file: per bone {padded key count, the
// temporary key array (null after the build), curve (null for a bone without
// a TCB track)}, followed by the curves.
struct TcbBoneEntry {
  int32_t keyCount;
  TcbKey* keys;
  void* curve;
};

enum TcbTrackKind { TCB_POSITION = 0, TCB_ROTATION = 1, TCB_SCALE = 2 };

// Bytes of one curve of k real keys (k + 2 padded), a multiple of 8.
uint32_t TCB_vectorBytes(int32_t k);
uint32_t TCB_rotationBytes(int32_t k);

// Build a curve from n padded keys into `storage` (TCB_vectorBytes (n - 2)
// or TCB_rotationBytes (n - 2) bytes, 8-byte aligned); answer the first byte
// after it. n below 4 is fatal.
uint8_t* TCB_buildVector(int32_t n, const TcbKey* keys, uint8_t* storage);
uint8_t* TCB_buildRotation(int32_t n, const TcbKey* keys, uint8_t* storage);

// The segment of a time and its eased parameter s in [0, 1].
void TCB_findSegment(const TcbVecCurve* curve, float time, int32_t* segment, float* s);
void TCB_findSegment(const TcbRotCurve* curve, float time, int32_t* segment, float* s);
// The eased parameter of u in [0, 1] with the start key's ease out e1 and
// the end key's ease in e2.
float TCB_ease(float u, float e1, float e2);

void TCB_evalVector(const TcbVecCurve* curve, float time, VEC3* out);
void TCB_evalRotation(const TcbRotCurve* curve, float time, QUAT* out);

// The table of one track kind of a parsed file, or null when the kind has no
// params chunk or no bone uses it. Free with MEM_free.
TcbBoneEntry* TCB_buildTable(const AnimHeader* header, TcbTrackKind kind);

// Builds the position, rotation and scale tables of a cache entry (each when
// its params chunk exists and a bone uses it), freeing earlier ones.
void ANM_tcbBuildTables(AnimCacheEntry* entry);
void ANM_tcbFreeTables(AnimCacheEntry* entry);
