/*
 * Turns an enemy by rotating its model's root link matrix about the vertical axis.
 * ENEMY_turnToTarget looks up the stored target and hands it to ENEMY_turnToEntity, which writes
 * wantedDirection and calls ENEMY_turnToDir for the turn itself. A caller of ENEMY_turnToDir must
 * have set wantedDirection beforehand.
 */
#include "enemies/ai/turn.h"

#include <cmath>

#include "enemies/core/enemy.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "world/clock/gameclock.h"

namespace {

// Directions shorter than this have no heading.
const float kEpsilon = 1.1920929e-7f;

}  // namespace

void ENEMY_turnToDir(EntityRec* e, float rate) {
  EnemyDataBlock* d = ENEMY_data(e);
  HX_MODEL* model = d ? GAME_ext(e)->model : nullptr;
  if (!model) return;
  // Negated because row 1 points backwards: it has to line up with the reverse of the wanted
  // direction.
  float vx = -d->wantedDirection.x, vy = -d->wantedDirection.y;
  const float vl = std::sqrt(vx * vx + vy * vy);
  if (!(vl > kEpsilon)) return;
  vx /= vl;
  vy /= vl;
  MTX& m = MODEL_getRootLink(model)->local;
  const float bx = m.m[1][0], by = m.m[1][1];
  const float bl = std::sqrt(bx * bx + by * by);
  if (!(bl > kEpsilon)) return;
  float c = (bx * vx + by * vy) / bl;
  c = c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
  const float angle = std::acos(c);
  if (angle == 0.0f) return;
  float step = rate * g_clockTiming.step30;
  // Keeps the turn from overshooting. With a rate of 0.1 and a step30 of 2 the step is 0.2, but an
  // angle of 0.05 left to go cuts it to 0.05.
  if (step > angle) step = angle;
  // The short way round: toward the side of row 0 the direction lies on.
  const float a = (m.m[0][0] * vx + m.m[0][1] * vy) > 0.0f ? -step : step;
  const float ca = std::cos(a), sa = std::sin(a);
  // Row 3, the position, is left out, so the model turns on the spot.
  for (int row = 0; row < 3; ++row) {
    const float x = m.m[row][0], y = m.m[row][1];
    m.m[row][0] = x * ca - y * sa;
    m.m[row][1] = x * sa + y * ca;
  }
  HX_mtxLinkUpdate(MODEL_getRootLink(model));
}

void ENEMY_turnToTarget(EntityRec* e, float rate) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (d) ENEMY_turnToEntity(e, ENEMY_refGet(&d->target), rate);
}

void ENEMY_turnToEntity(EntityRec* e, EntityRec* target, float rate) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  VEC3 me, at;
  // Without a target or a position the earlier wantedDirection stays and no turn is made.
  if (!target || !ENEMY_position(e, &me) || !ENEMY_position(target, &at)) return;
  VEC3 to = {at.x - me.x, at.y - me.y, at.z - me.z};
  const float l = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
  // On the same spot the direction becomes zero, which ENEMY_turnToDir takes as no heading and
  // ignores.
  d->wantedDirection = l > kEpsilon ? VEC3{to.x / l, to.y / l, to.z / l} : VEC3{0.0f, 0.0f, 0.0f};
  ENEMY_turnToDir(e, rate);
}
