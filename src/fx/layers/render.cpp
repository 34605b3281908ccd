/*
 * Steps the particle simulation and draws its groups as batches of textured quads. PART_HX_render
 * updates the particles, advances their clock, then passes each group and its copies to drawRecord
 * with the current camera. That tests which instances the camera sees and hands the result to
 * drawSystem, which sets the render state, opens one batch per system and walks its live
 * particles. PART_HX_alignToMotion must run before PART_HX_drawSprite, because it writes the angle
 * the sprite is drawn with, and PART_HX_drawSprite needs an open batch.
 */
#include "fx/layers/render.h"

#include <cmath>

#include "fx/particles/groups.h"
#include "fx/particles/look.h"
#include "fx/particles/maths.h"
#include "fx/particles/update.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/scene/camera.h"
#include "world/camera/camera.h"
#include "world/collision/vec.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr int32_t kSortKey = 128;
constexpr int32_t kStageOp = 6;

HX_IMM* g_lastBatch;

struct BlendRow {
  uint32_t source, destination;
  int32_t mode;
};
// The source and destination pairs are unique, so the order of the rows does not affect a lookup.
constexpr BlendRow kBlend[] = {
    {1, 1, 6}, {1, 2, 10}, {2, 3, 12}, {2, 5, 13}, {4, 5, 8}, {4, 1, 11}, {5, 4, 9}, {6, 1, 14}, {8, 0, 1},
};

// The instances of a group or copy this frame: its matrices (none or one:
// a single instance in world space) and which of them the camera sees.
struct Instances {
  int32_t many;  // two or more matrices: one instance per matrix
  int32_t count;
  bool visible[PART_MAX_MATRICES];
};

Instances instancesOf(const PartGroup* r, const HX_CAMERA* camera) {
  Instances in = {};
  // The test is on the second matrix: with none or just one, the group's centre is used as it
  // stands. From two on, each matrix moves the centre, while the radius is used unscaled.
  if (!r->matrices[1]) {
    in.visible[0] = HX_cameraSphereTest(&r->centre, r->radius, camera) != 0;
    in.count = in.visible[0] ? 1 : 0;
    return in;
  }
  in.many = 1;
  // The list ends at its first null entry. drawSystem walks it with the same condition, which
  // keeps visible[k] matched to matrices[k].
  for (int32_t k = 0; k < PART_MAX_MATRICES && r->matrices[k]; ++k) {
    const VEC3 c = coll::point(r->centre, r->matrices[k]);
    in.visible[k] = HX_cameraSphereTest(&c, r->radius, camera) != 0;
    in.count += in.visible[k] ? 1 : 0;
  }
  return in;
}

const PartFrameRect* frameRect(const PartSprite* sp, int32_t index) {
  return sp->frames && index >= 0 && index < sp->frameCount ? &sp->frames[index].rect : nullptr;
}

// The texture frame of a particle this frame; null keeps the current one.
const PartFrameRect* particleFrame(const PartSystem* s, const PartSprite* sp, PartParticle* p) {
  if (sp->frameCount < 1 || sp->frameMode < 1 || (s->flags & PART_FL_PAUSED)) return nullptr;
  // A step of zero or less becomes 1, so the modulo below never divides by zero. With a step of 4,
  // frames change when the shared clock reads 4, 8, 12 and so on, for all particles at once.
  const uint32_t period = sp->frameStep > 0 ? static_cast<uint32_t>(sp->frameStep) : 1;
  const bool due = *PART_particleClock() % period == 0;
  // Mode 3 cycles through the frames: with four of them, 3 steps to 4 and wraps to 0. Mode 4 picks
  // one at random, and other modes keep the particle's frame.
  if (sp->frameMode == 3 && due) {
    if (++p->frame >= sp->frameCount) p->frame = 0;
  } else if (sp->frameMode == 4 && due) {
    p->frame = PART_randomInt(0, sp->frameCount - 1);
  }
  if (p->frame < 0 || p->frame >= sp->frameCount) p->frame = 0;
  return frameRect(sp, p->frame);
}

void drawSystem(const PartGroup* r, PartSystem* s, const Instances& in, HX_CAMERA* camera) {
  if (!(s->flags & (PART_FL_ACTIVE | PART_FL_PAUSED))) return;
  PartSprite* sp = s->render ? s->render->sprite : nullptr;
  if (!sp || !sp->texture || sp->frameCount < 1 || !sp->frames || !s->live || s->liveCount <= 0) return;
  // The sprite is shared by the system's particles, so its size is kept here and put back after
  // each one. Otherwise a size set for one particle would carry over to the next.
  const float width = sp->width, height = sp->height;
  PartFrameRect rect = sp->frames->rect;

  HX_stateReset();
  HX_stateSetAddressU(0, 1);
  HX_stateSetAddressV(0, 1);
  HX_stateSetStageOp(0, kStageOp);
  HX_stateZWriteOff();
  HX_stateSetBlendMode(PART_HX_blendMode(sp->blendSrc, sp->blendDst));
  HX_stateSetTexture(0, sp->texture);
  HX_stateSetFog(1);
  // Ten particles seen through two visible instances need 6 * 10 * 2 = 120 vertices. The batch is
  // sized from liveCount but filled by walking the live list, so the two must agree.
  const uint32_t vertices = 6u * static_cast<uint32_t>(s->liveCount) * static_cast<uint32_t>(in.count);
  HX_IMM* batch = HX_immBegin(HX_IMM_TRIANGLES, 0, vertices, 1, nullptr, kSortKey, 0, 0, __FILE__, __LINE__);
  if (!batch) return;
  g_lastBatch = batch;
  const MTX* cameraWorld = &camera->world;
  for (PartParticle* p = s->live; p; p = p->next) {
    if (const PartFrameRect* f = particleFrame(s, sp, p)) rect = *f;
    float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f;
    PART_particleLook(s, p, &red, &green, &blue, &alpha);
    // White is applied after black and wins when both flags are set; alpha is left alone by both.
    if (s->flags & PART_FL_BLACK) red = green = blue = 0.0f;
    if (s->flags & PART_FL_WHITE) red = green = blue = 1.0f;
    if (sp->spinMode == 1) PART_HX_alignToMotion(s, p, camera);
    if (in.many) {
      for (int32_t k = 0; k < PART_MAX_MATRICES && r->matrices[k]; ++k) {
        if (!in.visible[k]) continue;
        const VEC3 at = coll::point(p->pos, r->matrices[k]);
        PART_HX_drawSprite(s, &at, cameraWorld, red, green, blue, alpha, p->angle, &rect);
      }
    } else {
      PART_HX_drawSprite(s, &p->pos, cameraWorld, red, green, blue, alpha, p->angle, &rect);
    }
    sp->width = width;
    sp->height = height;
  }
  HX_immEnd();
}

void drawRecord(const PartGroup* r, HX_CAMERA* camera) {
  if (r->status == 0) return;
  const Instances in = instancesOf(r, camera);
  // With nothing visible no batch is opened, so drawSystem never asks for zero vertices on this
  // account.
  if (in.count == 0) return;
  for (PartSystem* s = r->systems; s; s = s->next) drawSystem(r, s, in, camera);
}

void vertex(const VEC3& p, uint32_t argb, float u, float v) {
  HX_immColourPacked(argb);
  HX_immTexCoord(0, u, v);
  HX_immVertex(p.x, p.y, p.z);
}

// A point on the screen: the view position divided by its depth and scaled
// by the projection's first two diagonal entries.
VEC3 onScreen(const VEC3& p, HX_CAMERA* camera, const MTX* projection) {
  VEC3 v = coll::point(p, &camera->view);
  // The minus sign here and those below cancel out: a view position of (2, 1, 4) has inv = -0.25
  // and gives x = 0.5 times the first diagonal entry. The z returned is still the view depth.
  const float inv = 1.0f / -v.z;
  v.x = -(v.x * inv * projection->m[0][0]);
  v.y = -(inv * v.y * projection->m[1][1]);
  return v;
}

}  // namespace

HX_IMM* part_hxLastBatch() { return g_lastBatch; }

int32_t PART_HX_blendMode(uint32_t source, uint32_t destination) {
  // The order of the pair matters: (4, 1) gives 11, while (1, 4) has no row and gives 0.
  for (const BlendRow& row : kBlend)
    if (row.source == source && row.destination == destination) return row.mode;
  return 0;
}

void PART_HX_drawSprite(const PartSystem* s, const VEC3* position, const MTX* cameraWorld, float red, float green,
                        float blue, float alpha, float angle, const PartFrameRect* rect) {
  const PartSprite* sp = s->render->sprite;
  const bool flat = (s->flags & FL_FLATSPRITE) != 0;
  // A camera-facing sprite is turned back by half a turn, and spin modes other than 6 also
  // subtract the start angle range. An angle of 270 with a range of 30 becomes 60 degrees, or 240
  // for a flat sprite.
  float t = (flat ? angle : angle - 180.0f) * kDegToRad;
  if (sp->spinMode != 6) t -= static_cast<float>(sp->startAngleRange) * kDegToRad;
  const float sn = PART_sin(t, 0), cs = PART_cos(t, 0);
  // U = (-0.01 s, 0.01 c, 0) and V = (0.01 c, 0.01 s, 0), in the world for a
  // flat sprite, else turned by the camera (rows 0 and 1 of its matrix).
  const VEC3 x = flat ? VEC3{1, 0, 0} : VEC3{cameraWorld->m[0][0], cameraWorld->m[0][1], cameraWorld->m[0][2]};
  const VEC3 y = flat ? VEC3{0, 1, 0} : VEC3{cameraWorld->m[1][0], cameraWorld->m[1][1], cameraWorld->m[1][2]};
  // These are half extents, as the corners lie at P plus or minus u and v. A height of 50 gives
  // 0.5 to each side, an edge of 1.0 in all.
  const float uh = 0.01f * sp->height, vw = 0.01f * sp->width;
  const VEC3 u = coll::add(coll::scale(x, -sn * uh), coll::scale(y, cs * uh));
  const VEC3 v = coll::add(coll::scale(x, cs * vw), coll::scale(y, sn * vw));
  const VEC3& P = *position;
  const VEC3 p1 = coll::sub(coll::add(P, u), v);
  const VEC3 p2 = coll::add(coll::add(P, u), v);
  const VEC3 p3 = coll::sub(coll::sub(P, u), v);
  const VEC3 p4 = coll::add(coll::sub(P, u), v);
  const uint32_t argb = hx_channelByte(alpha) << 24 | hx_channelByte(red) << 16 | hx_channelByte(green) << 8 |
                        hx_channelByte(blue);
  // The two triangles share the diagonal p2 to p3 and wind the same way. Texture left to right
  // follows u, and bottom to top follows v.
  vertex(p1, argb, rect->right, rect->bottom);
  vertex(p2, argb, rect->right, rect->top);
  vertex(p3, argb, rect->left, rect->bottom);
  vertex(p3, argb, rect->left, rect->bottom);
  vertex(p2, argb, rect->right, rect->top);
  vertex(p4, argb, rect->left, rect->top);
}

void PART_HX_alignToMotion(const PartSystem* s, PartParticle* p, HX_CAMERA* camera) {
  const bool flat = (s->flags & FL_FLATSPRITE) != 0;
  VEC3 a = p->pos;
  // The direction comes from two points, the position and the position one velocity further on, so
  // that perspective is taken into account when both are projected.
  VEC3 b = coll::add(p->pos, p->vel);
  if (flat) {
    a.z = b.z = 0.0f;
  } else {
    const MTX* projection = HX_cameraGetProjection(camera);
    a = onScreen(a, camera, projection);
    b = onScreen(b, camera, projection);
  }
  const float x = b.x - a.x, y = b.y - a.y;
  float r = 0.0f;
  bool quadrant = false;
  // Inside the four quadrants r is minus the direction's angle, give or take a full turn. For x =
  // 1, y = -1 it is 45 degrees; for x = 1, y = 1 it is 45 + 270 = 315, the same as -45.
  if (x < 0.0f && y > 0.0f) {
    r = -(std::atan(y / x) + 3.1415927f);
    quadrant = true;
  } else if (x > 0.0f && y > 0.0f) {
    r = std::atan(std::fabs(x) / y) + 4.712389f;
    quadrant = true;
  } else if (x > 0.0f && y < 0.0f) {
    r = std::atan(std::fabs(y) / std::fabs(x));
    quadrant = true;
  } else if (x < 0.0f && y < 0.0f) {
    r = -(std::atan(x / std::fabs(y)) + 4.712389f);
    quadrant = true;
  } else if (x > 0.0f) {
    r = 3.1415927f;
  } else if (x == 0.0f && y > 0.0f) {
    r = 1.5707964f;
  } else if (x == 0.0f && y < 0.0f) {
    r = 4.712389f;
  }
  if (flat && quadrant) r = -r;
  // The last factor is 1 / (2 pi), so 0.7854 radians becomes 45 degrees, the unit
  // PART_HX_drawSprite expects.
  p->angle = r * 360.0f * 0.15915494f;
}

void PART_HX_render() {
  PartGroup* list = *PART_groupList();
  // The clock advances after the update, so the update works with the old tick and the frame
  // choice while drawing with the new one.
  if (list && !PART_isPaused()) {
    PART_update();
    ++*PART_particleClock();
  }
  Camera* current = CAM_getList();
  HX_CAMERA* camera = current && current->renderCamera ? current->renderCamera() : nullptr;
  // Without a camera the frame is not drawn, but the simulation has already been stepped.
  if (!camera) return;
  // The list head is read again because the update above runs between the two reads and could
  // change it.
  for (PartGroup* g = *PART_groupList(); g; g = g->next) {
    drawRecord(g, camera);
    for (PartGroup* c = g->copies; c; c = c->next) drawRecord(c, camera);
  }
}
