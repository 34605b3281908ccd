// The particle core's records: groups, systems, particles, emitter shapes,
// sprites, curves and forces. Library files hold them as 32-bit memory
// images (sizes and offsets in library.h); in memory they are native records
// with native pointers, every link rebuilt by the loader.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"
#include "world/collision/volume.h"

struct EntityRec;
struct HX_TEXTURE;

enum : int32_t {
  PART_NAME_SIZE = 64,
  PART_MAX_MATRICES = 20,
  PART_SHAPE_MAX_POINTS = 32,
  PART_SHAPE_MAX_LINKS = 32,
  PART_TEXTURE_NAME_SIZE = 64,
  PART_MAX_COLLIDERS = 20,
};

// System flags.
enum : uint32_t {
  PART_FL_LOOP = 0x01,
  PART_FL_GRAVITY = 0x02,
  PART_FL_DAMPING = 0x04,
  PART_FL_GROWTH = 0x08,
  PART_FL_LOADCLEAR = 0x10,
  PART_FL_STARTED = 0x20,
  PART_FL_ACTIVE = 0x40,
  FL_IGNOREMTXORIENT = 0x80,
  FL_FLATSPRITE = 0x100,
  PART_FL_FINISHING = 0x200,
  PART_FL_PAUSED = 0x400,
  FL_BOUNCE = 0x800,
  PART_FL_SECOND_ORIENT = 0x1000,
  PART_FL_BLACK = 0x2000,
  PART_FL_WHITE = 0x4000,
};

// Emitter shape types.
enum : uint32_t {
  PART_SHAPE_POINT = 1,
  PART_SHAPE_LINE = 2,
  PART_SHAPE_POINTS = 3,
  PART_SHAPE_QUAD = 4,
  PART_SHAPE_ELLIPSE = 5,
  PART_SHAPE_BOX = 6,
  PART_SHAPE_SPHERE = 7,
  PART_SHAPE_POLYLINE = 9,
  PART_SHAPE_LINKS = 10,
};

// Force types.
enum : uint32_t {
  PART_FORCE_PATH = 0,
  PART_FORCE_ATTRACT = 1,
  PART_FORCE_ATTRACT_LINE = 2,
  PART_FORCE_WANDER = 3,
  PART_FORCE_VORTEX = 4,
};

// Curve types.
enum : uint32_t {
  PART_CURVE_LINEAR = 0,
  PART_CURVE_BSPLINE = 1,
  PART_CURVE_CATMULLROM = 2,
};

struct PartParticle {
  PartParticle* next;
  PartParticle* prev;
  VEC3 pos;
  VEC3 vel;
  float startSpeed;
  float age;
  float size;
  float spin;
  float baseSpin;
  float angle;  // degrees
  int32_t frame;
  int32_t pathSegment;  // -1: found on first use
  VEC3* wander;         // this particle's entry of the wander table
  int32_t index;        // n for the first entry of a table of n, down to 1
  uint32_t reserved;    // the renderer's
};

struct PartCurvePoint {
  float x;
  float v1;
  float v2;
  int32_t index;
  PartCurvePoint* next;
  PartCurvePoint* prev;
};

struct PartFCurve {
  float rangeEnd;  // input runs 0 .. rangeEnd
  float constant;
  uint32_t word8;
  uint32_t type;  // PART_CURVE_*
  int32_t count;
  PartCurvePoint* first;
  uint8_t rest[64];
};

// Shape payloads.
struct PartShapeLine {
  VEC3 start;
  VEC3 end;
};
struct PartShapePoints {  // point list or spline (3), polyline (9)
  VEC3 p[PART_SHAPE_MAX_POINTS];
  int32_t count;  // 0 .. 32
};
struct PartShapeQuad {
  VEC3 q[4];
};
struct PartShapeEllipse {
  VEC3 p[4];
};
struct PartShapeBox {
  VEC3 c[8];
};
struct PartShapeSphere {
  VEC3 centre;
  float radius;
};
// One linked segment: two live positions, either referenced directly or the
// positions of two bones of an entity's model, read only while the entity
// with that serial is live.
struct PartLinkPair {
  const VEC3* ends[2];
  EntityRec* entity;
  uint32_t serial;
  int32_t bones[2];
};
struct PartShapeLinks {
  PartLinkPair pairs[PART_SHAPE_MAX_LINKS];
  int32_t count;
};

struct PartEmitterShape {
  uint32_t type;  // PART_SHAPE_*
  uint32_t mode;  // placement mode
  float azCentre;
  float polarCentre;
  float azSpread;
  float polarSpread;
  float minSpeed;
  float maxSpeed;
  uint32_t speedRange;  // 0: always the maximum speed
  VEC3* point;
  PartShapeLine* line;
  PartShapePoints* points;
  PartShapeQuad* quad;
  PartShapeEllipse* ellipse;
  PartShapeBox* box;
  PartShapeSphere* sphere;
  PartShapePoints* polyline;
  PartShapeLinks* links;
  uint32_t dirMode;  // 0 angles, 1 radial, 2 along the shape
};

struct PartFrameRect {
  float left, top, right, bottom;
};
// One texture frame of a sprite: its rectangle and the renderer's content
// (bytes 4..71 of the file form). A sprite's frames lie in one array.
struct PartFrame {
  PartFrameRect rect;
  uint32_t words[17];
};

struct PartSprite {
  float width;
  float height;
  uint32_t sizeMode;
  uint32_t scaleMode;
  uint32_t colourMode;
  uint32_t spinMode;
  PartFCurve* size;
  PartFCurve* scale;
  PartFCurve* red;
  PartFCurve* green;
  PartFCurve* blue;
  PartFCurve* alpha;
  int32_t startAngleRange;
  float fullSpeed;
  uint32_t keepArea;
  float spinMin;
  float spinMax;
  uint32_t spinBySpeed;
  int32_t frameCount;
  PartFrame* frames;  // frameCount of them
  uint32_t blendSrc;
  uint32_t blendDst;
  uint32_t frameMode;
  int32_t frameStep;
  HX_TEXTURE* texture;
  char textureName[PART_TEXTURE_NAME_SIZE];
};

struct PartRender {
  uint32_t type;  // 2 sprite
  PartSprite* sprite;
  void* model;  // the effects layer's model record
};

struct PartForcePath {
  float pull;
  float keepDirection;
  float lookAhead;
  float maxDistance;
  uint32_t endMode;
  uint32_t nearestStart;
  const VEC3** points;
  int32_t segments;
};
struct PartForceAttract {
  float strength;
  float range;
  float lead;
  const VEC3* target;
  VEC3 previous;
  uint32_t moving;
  uint32_t kill;
  float killRadius;
};
struct PartForceAttractLine {
  float strength;
  float range;
  float lead;
  const VEC3* ends[2];
  VEC3 previous[2];
  uint32_t moving;
};
struct PartForceWander {
  float strength;
  float jitter;
  VEC3* table;
  int32_t period;
  int32_t tableCount;  // entries of the table
};
struct PartForceVortex {
  float reserved;
  const VEC3* axisStart;
  const VEC3* axisEnd;
  float axial;
  float swirl;
  float radius;
  float speedFactor;
  float speedLimit;
};
struct PartForce {
  uint32_t type;  // PART_FORCE_*
  PartForceAttract* attract;
  PartForceAttractLine* attractLine;
  PartForceWander* wander;
  PartForcePath* path;
  PartForceVortex* vortex;
  uint32_t enabled;
};

// One collider of a system's list: the volume its particles are tested
// against, every period-th live particle a frame. The volume is its owner's
// (a boss's hit volume), referenced until the owner takes it back with
// PART_removeCollider.
struct PartCollider {
  const CollVolume* volume;
  void* user;
  uint32_t kill;
  int32_t period;
  float lookAhead;
  int32_t hit;  // set and cleared by the effects layer, cleared when the group stops
  PartCollider* next;
  PartCollider* prev;
};

struct PartSystem {
  PartSystem* next;
  PartSystem* prev;
  char name[PART_NAME_SIZE];
  PartParticle* live;
  PartParticle* free;
  int32_t liveCount;
  int32_t freeCount;
  int32_t toCreate;  // particles still to create
  PartParticle* table;
  uint32_t reserved96;
  PartFCurve* emission;
  float remainder;
  int32_t life;  // frames; -1 endless
  int32_t preAge;
  float baseSize;
  float sizeVariation;
  float gravity;
  float damping;
  float growth;
  uint32_t reserved136;
  int32_t restart;  // above 0: restarts as a looping system when its group ends
  PartEmitterShape* shape;
  PartRender* render;
  PartForce* force;
  VEC3 boxMin;
  VEC3 boxMax;
  uint32_t flags;
  PartCollider* colliders;
  uint32_t layerWord;
};

struct PartGroup {
  PartGroup* next;
  PartGroup* prev;
  PartGroup* copies;  // null for copies
  char name[PART_NAME_SIZE];
  int32_t id;
  PartSystem* systems;
  int32_t systemCount;
  const MTX* matrices[PART_MAX_MATRICES];  // filled from the first, no gaps
  uint32_t reserved[2];
  VEC3 centre;
  float radius;
  float radiusScale;
  uint32_t startTime;
  int32_t status;  // 1 on, 0 off, -1 pending
  uint32_t reserved204;
};

// Appends a record to a doubly linked list (next and prev links) whose head
// and last record the caller keeps.
template <typename T>
inline void part_listAppend(T** head, T** last, T* item) {
  item->prev = *last;
  if (*last)
    (*last)->next = item;
  else
    *head = item;
  *last = item;
}
