// Cameras: a world matrix that places the camera (looking along its +Z
// axis), a horizontal field of view with near and far clip distances, fog
// and clear settings, an optional render target and viewport, and the
// world-space frustum rebuilt every frame for culling. A camera may own one
// of fifteen slots, which gives it two bits in the camera masks of object
// instances and draw items: (1 << slot bit) seen, (2 << slot bit) seen in
// part, with slot bit = 2 x slot.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct HX_SURFACE;
struct HX_VIEWPORT;
struct HX_OBJECT;
struct HX_PROCESSOR;
struct HX_CONTEXT;
struct HX_CONTEXT_ELEMENT;

enum { HX_CAMERA_SLOTS = 15 };
enum : uint32_t {
  HX_CAMERA_PROJECTION_DIRTY = 0x80000000u,
  HX_CAMERA_VIEWPORT_EMPTY = 0x40000000u,
};
// Frustum planes, in order.
enum { HX_PLANE_RIGHT = 0, HX_PLANE_LEFT, HX_PLANE_NEAR, HX_PLANE_TOP, HX_PLANE_BOTTOM, HX_PLANE_FAR };

struct HX_PLANE {
  float a, b, c, d;  // outside where a x + b y + c z + d > 0
};

struct HX_CAMERA {
  uint16_t unused;
  uint32_t flags;
  int32_t slotBit;  // 2 x slot, or -1 without a slot
  float fov;        // radians, horizontal
  float fov2;       // given at creation, cleared by HX_cameraSetFov; not read
  float clipNear, clipFar;
  int32_t fogOn;
  float fogStart, fogEnd;
  float fogColour[4];  // r, g, b, a
  MTX world, view, projection;
  int32_t orthographic;
  int32_t halfExtent;  // halves the frustum's sides and skips the level choice
  HX_SURFACE* target;
  HX_VIEWPORT* viewport;
  HX_PLANE planes[6];
  VEC3 corners[8];
  int32_t clearDepth;
  int32_t clearColourOn;
  float clearColour[3];
};

// The slots: all free; the first free one (slot bit 2 x index; bit 0 when
// all are taken, without taking one); freeing by slot bit.
void hx_cameraIdReset();
int32_t hx_cameraIdAlloc();
void hx_cameraIdFree(int32_t slotBit);

// Null when the renderer pool is exhausted.
HX_CAMERA* HX_cameraCreate(float fov, float fov2, float clipNear, float clipFar, int32_t withSlot);
void HX_cameraFree(HX_CAMERA* camera);

void HX_cameraSetClearTarget(HX_CAMERA* camera, int32_t on);
// Each channel clamped to 0..1.
void HX_cameraSetClearColor(HX_CAMERA* camera, float r, float g, float b);
void HX_cameraSetClearDepth(HX_CAMERA* camera, int32_t on);
void HX_cameraFogOn(HX_CAMERA* camera);
void HX_cameraFogOff(HX_CAMERA* camera);
void HX_cameraSetFogNear(HX_CAMERA* camera, float d);
void HX_cameraSetFogFar(HX_CAMERA* camera, float d);
void HX_cameraSetFogColor(HX_CAMERA* camera, float r, float g, float b, float a);
// Moves the camera's use from its old viewport to the new one (counts).
void HX_cameraSetViewport(HX_CAMERA* camera, HX_VIEWPORT* viewport);
void HX_cameraSetPosition(HX_CAMERA* camera, float x, float y, float z);
// These three mark the projection out of date.
void HX_cameraSetFov(HX_CAMERA* camera, float radians);
void HX_cameraSetClipNear(HX_CAMERA* camera, float d);
void HX_cameraSetClipFar(HX_CAMERA* camera, float d);
float HX_cameraGetFov(HX_CAMERA* camera);

// Rebuilds the projection when it is out of date. A viewport clipped to
// nothing gives the empty-viewport flag and the identity, and the projection
// stays out of date.
void HX_cameraUpdateProjection(HX_CAMERA* camera);
MTX* HX_cameraGetProjection(HX_CAMERA* camera);
void HX_cameraUpdateView(HX_CAMERA* camera);
void HX_cameraUpdateFrustum(HX_CAMERA* camera);
void HX_cameraUpdateFrustumCorners(HX_CAMERA* camera);
// Bits of the planes the point is outside of: 16 plane 0, 32 plane 1, 8
// plane 2, 1 plane 3, 2 plane 4, 4 plane 5.
uint32_t hx_cameraOutcode(const HX_CAMERA* camera, const VEC3* point);
// 0 when one plane of `camera` has all eight corners of `other` outside it.
int32_t HX_cameraFrustumsOverlap(const HX_CAMERA* camera, const HX_CAMERA* other);
// Screen-space placement of a point: x and y divided by z (left undivided
// when z is 0), z kept.
void HX_cameraProjectPoint(HX_CAMERA* camera, const VEC3* point, VEC3* out);
// 0 outside, 1 inside, 2 intersecting.
int32_t HX_cameraSphereTest(const VEC3* centre, float radius, const HX_CAMERA* camera);
// The camera-mask bits of a camera: (3 << slot bit), or 0 for a camera
// without a slot, whose culling records nothing in the masks.
uint32_t hx_cameraMaskBits(const HX_CAMERA* camera, uint32_t which);

// Culling: the "TFC" processor that every render context runs per camera.
HX_PROCESSOR* HX_tfcCreate();
void hx_tfcLoad(HX_PROCESSOR* processor, HX_CONTEXT* context, void* data, int32_t zero);
// Each dynamic object instance of the context inside the camera's frustum is
// hung under the camera element with its drawable items (materials with bit
// 0, and sharing a bit with the pass flags when they are not 0); with the
// mask-update flag the camera's mask bits are recorded.
void hx_tfcCamera(HX_PROCESSOR* processor, HX_CONTEXT* context, HX_CONTEXT_ELEMENT* cameraElement);
// 0 when the instance's bounding sphere is outside the frustum, else 1 after
// its level of detail was chosen by projected size.
int32_t HX_instanceCullLod(HX_OBJECT* instance, HX_CAMERA* camera);
