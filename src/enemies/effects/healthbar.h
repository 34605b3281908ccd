// The health bars of the enemies the player targets (lock, secondary or
// automatic target) or a magic wraith holds: each frame those enemies are
// marked, and a marked enemy's frame task draws a small bar above its head
// and clears the marks. The bar is three screen-space quads: a dark backing,
// the fill in the mark's colour and a textured frame.
//
// Main thread only.
#pragma once
#include <cstdint>

struct EntityRec;

// Health-bar marks (bit index mod 32 of ENEMY_setHitBit).
enum : uint32_t {
  ENEMY_MARK_LOCK = 0x2,
  ENEMY_MARK_SECONDARY = 0x4,
  ENEMY_MARK_WRAITH = 0x8,
  ENEMY_MARK_AUTO = 0x10,
};

// Draw orders of the three quads.
enum : int32_t { ENEMY_BAR_ORDER_BACK = 30, ENEMY_BAR_ORDER_FILL = 31, ENEMY_BAR_ORDER_FRAME = 32 };

// One quad: left, top, right, bottom in screen space, its colour, and the
// texture band of the frame (v from, to).
struct EnemyBarQuad {
  float left, top, right, bottom;
  float r, g, b, a;
  float v0, v1;
  int32_t order;
};

// The bar of one frame: the backing, the fill and the frame, whether the
// frame takes the champion texture, and the fill fraction.
struct EnemyBarLayout {
  EnemyBarQuad quads[3];
  int32_t champion;
  float fill;
};

// The bar of a marked enemy with a model under the game camera; 0 when
// there is none to draw.
int ENEMY_healthBarLayout(EntityRec* enemy, EnemyBarLayout* out);
// Draws the bar of a marked enemy and clears its marks.
void ENEMY_drawHealthBar(EntityRec* enemy);
