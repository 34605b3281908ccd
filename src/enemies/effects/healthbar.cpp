/*
 * Turns the mark bits an enemy collects during a frame into a small bar near its head.
 * ENEMY_setHitBit gathers the bits, ENEMY_healthBarLayout turns bits, health and camera into three
 * quads without drawing anything, and ENEMY_drawHealthBar submits those quads in immediate mode
 * and wipes the bits. A bar therefore lasts only as long as something keeps marking the enemy.
 */
#include "enemies/effects/healthbar.h"

#include "enemies/core/enemy.h"
#include "enemies/effects/effects.h"
#include "game/hooks/hooks.h"
#include "game/main/settings.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "render/scene/mtxlink.h"

namespace {

const float kAnchorRise = 2.5f;
const float kAnchorLimit = 0.75f;
const float kHalfWidth = 0.1f;
const float kTallBar = 0.1f;
const float kShortBar = 0.09583333f;
const float kInnerInset = 0.05f;
const float kInnerTop = 0.05f;
const float kInnerBottom = 0.07083333f;
const float kInnerWidth = 0.096875f;
const float kUpperBand[2] = {0.0f, 0.375f};
const float kLowerBand[2] = {0.5f, 0.859375f};
// The draw state of the bars: alpha blending and the first stage's
// modulation.
const int32_t kBlendAlpha = 8;
const int32_t kStageModulate = 1;
const int32_t kFxContext = 1;
const int32_t kImmSet = 0;

// Limits the projected anchor so that the bar of an off-screen enemy stays in view: 0.9 becomes
// 0.75. The range is symmetric, so the later change of sign cannot leave it.
float clampAnchor(float v) { return v < -kAnchorLimit ? -kAnchorLimit : v > kAnchorLimit ? kAnchorLimit : v; }

void quad(EnemyBarQuad* q, float left, float top, float right, float bottom, const float colour[4], int32_t order) {
  *q = {left, top, right, bottom, colour[0], colour[1], colour[2], colour[3], 0.0f, 0.0f, order};
}

void drawQuad(const EnemyBarQuad& q, int32_t textured) {
  // When the batch cannot begin, neither vertices nor the matching end may be issued.
  if (!HX_immBegin(HX_IMM_TRISTRIP, 1, 4, textured ? 1 : 0, nullptr, q.order, 0, kImmSet, __FILE__, __LINE__)) return;
  // Strip order is top left, top right, bottom left, bottom right, which gives two triangles
  // sharing a diagonal.
  const float xs[4] = {q.left, q.right, q.left, q.right};
  const float ys[4] = {q.top, q.top, q.bottom, q.bottom};
  const float us[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  const float vs[4] = {q.v0, q.v0, q.v1, q.v1};
  for (int i = 0; i < 4; ++i) {
    HX_immColour(q.r, q.g, q.b, q.a);
    if (textured) HX_immTexCoord(0, us[i], vs[i]);
    HX_immVertex(xs[i], ys[i], 0.0f);
  }
  HX_immEnd();
}

}  // namespace

void ENEMY_setHitBit(EntityRec* e, int32_t index) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  if (d->status & (ENEMY_ST_DEAD | ENEMY_ST_SPAWNING)) return;
  // Marks are taken only with the HUD setting at -1 or 1; at other values no bar appears.
  if (IV_settings.hud != -1 && IV_settings.hud != 1) return;
  // The index wraps at 32, so 1 and 33 both set 0x2, the lock mark.
  d->healthBarMarks |= 1u << (static_cast<uint32_t>(index) & 31u);
}

int ENEMY_healthBarLayout(EntityRec* e, EnemyBarLayout* out) {
  EnemyDataBlock* d = ENEMY_data(e);
  HX_MODEL* model = d ? GAME_ext(e)->model : nullptr;
  if (!model || !d->healthBarMarks) return 0;
  HX_CAMERA* camera = g_gameHooks.front.GCAM_getRenderCamera();
  if (!camera) return 0;
  const uint32_t marks = d->healthBarMarks;
  // The anchor lies 2.5 units from the root along its own third axis, so it tilts with the model.
  const MTX& root = MODEL_getRootLink(model)->world;
  const VEC3 anchor = {root.m[3][0] + kAnchorRise * root.m[2][0], root.m[3][1] + kAnchorRise * root.m[2][1],
                       root.m[3][2] + kAnchorRise * root.m[2][2]};
  VEC3 p;
  HX_cameraProjectPoint(camera, &anchor, &p);
  float ax = clampAnchor(p.x), ay = clampAnchor(p.y);
  // Behind the camera the projection mirrors: the bar goes to the other side.
  if (p.z <= 0.0f) {
    ax = -ax;
    ay = -ay;
  }

  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Later tests override earlier ones: lock with secondary ends at alpha 0.7, not 1. The wraith
  // mark replaces the colour but keeps the alpha chosen by lock or secondary.
  if (marks & ENEMY_MARK_LOCK) colour[0] = 0.0f, colour[1] = 1.0f, colour[2] = 0.0f, colour[3] = 1.0f;
  if (marks & ENEMY_MARK_AUTO) colour[0] = 0.0f, colour[1] = 1.0f, colour[2] = 0.0f, colour[3] = 0.15f;
  if (marks & ENEMY_MARK_SECONDARY) colour[0] = 0.0f, colour[1] = 1.0f, colour[2] = 0.0f, colour[3] = 0.7f;
  if (marks & ENEMY_MARK_WRAITH) {
    colour[0] = 0.5f, colour[1] = 0.7f, colour[2] = 1.0f;
    if (!(marks & (ENEMY_MARK_LOCK | ENEMY_MARK_SECONDARY))) colour[3] = 0.7f;
  }
  // A champion open to a killing move shows a full, opaque red bar whatever its health or marks.
  const bool killable = d->champion == 1 && (d->requests & ENEMY_RQ_KILLING_MOVE);
  if (killable) colour[0] = 1.0f, colour[1] = 0.0f, colour[2] = 0.0f, colour[3] = 1.0f;

  const GameEntityExt* x = GAME_ext(e);
  // A maximum of 0 leaves nothing to fill.
  const float fraction = x->maxHealth > 0.0f ? x->health / x->maxHealth : 0.0f;
  float h = kShortBar, f = fraction;
  const float* band = kLowerBand;
  if (killable) {
    h = kTallBar;
    f = 1.0f;
    band = kUpperBand;
  } else if (marks & (ENEMY_MARK_LOCK | ENEMY_MARK_AUTO)) {
    h = kTallBar;
    band = kUpperBand;
  }

  // The inner bar runs from ax - 0.05 to ax + 0.046875. At 30 of 120 health the fill covers a
  // quarter of that width, about 0.024.
  const float left = ax - kHalfWidth + kInnerInset;
  const float top = ay + h * 0.5f - kInnerTop;
  const float bottom = ay + h * 0.5f - kInnerBottom;
  // The backing shares the fill's alpha, so both fade together.
  const float black[4] = {0.0f, 0.0f, 0.0f, colour[3]};
  quad(&out->quads[0], left, top, left + kInnerWidth, bottom, black, ENEMY_BAR_ORDER_BACK);
  quad(&out->quads[1], left, top, left + f * kInnerWidth, bottom, colour, ENEMY_BAR_ORDER_FILL);
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // White leaves the frame texture untinted; an enemy marked by the wraith alone has its frame
  // tinted like the fill.
  const bool white = (marks & (ENEMY_MARK_LOCK | ENEMY_MARK_SECONDARY | ENEMY_MARK_AUTO)) != 0;
  quad(&out->quads[2], ax - kHalfWidth, ay + h * 0.5f, ax + kHalfWidth, ay - h * 0.5f, white ? kWhite : colour,
       ENEMY_BAR_ORDER_FRAME);
  // Must follow quad(), which zeroes the band.
  out->quads[2].v0 = band[0];
  out->quads[2].v1 = band[1];
  out->champion = d->champion;
  out->fill = f;
  return 1;
}

void ENEMY_drawHealthBar(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || !d->healthBarMarks) return;
  EnemyBarLayout bar;
  if (ENEMY_healthBarLayout(e, &bar)) {
    const GameFrontHooks& front = g_gameHooks.front;
    front.UTIL_pushRenderContext(kFxContext);
    HX_stateReset();
    HX_stateSetTexture(0, nullptr);
    HX_stateSetBlendMode(kBlendAlpha);
    HX_stateSetStageOp(0, kStageModulate);
    HX_stateZTestOff();
    drawQuad(bar.quads[0], 0);
    drawQuad(bar.quads[1], 0);
    HX_stateSetTexture(0, bar.champion ? g_enemyFx.champBar : g_enemyFx.bar);
    drawQuad(bar.quads[2], 1);
    HX_stateSetTexture(0, nullptr);
    front.UTIL_popRenderContext();
  }
  // Cleared even when no layout was possible, so stale marks cannot bring up a bar later.
  d->healthBarMarks = 0;
}
