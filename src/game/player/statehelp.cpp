/*
 * Finds the player's animator, state row and animation nodes, and builds node tests, ramps and a
 * clean-up callback on them. Lookups go from the entity to its model, then the animator, then a
 * node. An unplayable node counts as finished, so a state waiting on it does not hang.
 * PLAYER_setRamp takes a completion callback of the kind PLAYER_fadedDone is, which unlinks its
 * node and frees it.
 */
#include "game/player/statehelp.h"

#include "game/anim/animtable.h"
#include "game/main/gameentity.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "render/resources/model.h"
#include "shell/msg/sysmsg.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/entity/entity.h"

Animator* PLAYER_animator(EntityRec* player) {
  HX_MODEL* model = player ? GAME_ext(player)->model : nullptr;
  return model ? model->animator : nullptr;
}

AnimTable* PLAYER_animTable(EntityRec* player) {
  PlayerDataBlock* pd = PLAYER_data(player);
  return pd ? pd->moves.animTable : nullptr;
}

const PlayerStateRow* PLAYER_currentRow(EntityRec* player) { return PLAYER_stateRow(player, GAME_ext(player)->state); }

AnimNode* PLAYER_stateNode(EntityRec* player) {
  Animator* animator = PLAYER_animator(player);
  const PlayerStateRow* row = PLAYER_currentRow(player);
  if (!animator) return nullptr;
  if (!row || row->animId == 0) return animator->root;
  return ANM_findNodeById(animator, row->animId);
}

int PLAYER_nodeUnplayable(const AnimNode* node) {
  // Written as a negated comparison so that a NaN length also counts as unplayable.
  return !node || !node->header || !(node->header->length > 0.0f) ? 1 : 0;
}

float PLAYER_nodeFraction(const AnimNode* node) {
  if (PLAYER_nodeUnplayable(node)) return 1.0f;
  return node->time / node->header->length;
}

int PLAYER_nodeEnds(const AnimNode* node) {
  if (PLAYER_nodeUnplayable(node)) return 1;
  return ANM_nodeWillEnd(node);
}

int32_t PLAYER_rootAnimId(EntityRec* player) {
  Animator* animator = PLAYER_animator(player);
  return animator && animator->root ? animator->root->id : 0;
}

VEC3 PLAYER_headPosition(EntityRec* player) {
  GameEntityExt* g = GAME_ext(player);
  HX_MODEL* model = g->model;
  if (!model) return {0, 0, 0};
  // headNode indexes boneLinks directly, so it is checked against both ends of the range first.
  if (g->headNode >= 0 && static_cast<uint32_t>(g->headNode) < model->boneCount) {
    const MTX& w = model->boneLinks[g->headNode].world;
    return {w.m[3][0], w.m[3][1], w.m[3][2]};
  }
  const MTX& w = MODEL_getRootLink(model)->world;
  return {w.m[3][0], w.m[3][1], w.m[3][2]};
}

AnimOp* PLAYER_setRamp(AnimNode* node, int32_t kind, float start, float end, float frames, AnimNodeCallback done,
                       void* user) {
  AnimOp* op = ANIMTAB_firstOp(node, kind);
  // Without an operator of that kind no ramp is set and done is not registered, so a caller
  // waiting for the callback must check for null.
  if (!op) return nullptr;
  ANM_opSetBlend(node, op, 0, start, end, frames);
  ANM_opSetCallback(op, done, user);
  return op;
}

int PLAYER_fadedDone(AnimNode* node, void* player) {
  Animator* animator = PLAYER_animator(static_cast<EntityRec*>(player));
  if (animator && ANM_hasNode(animator, node)) {
    if (node->chainParent) {
      ANM_chainRemove(node);
    } else {
      ANM_removeNode(animator, node);
    }
  }
  GameEntityExt* ext = GAME_ext(static_cast<EntityRec*>(player));
  // collisionAnim must not go on pointing at the node freed just below, so it falls back to the
  // root, or to null without an animator.
  if (ext->collisionAnim == node) ext->collisionAnim = animator ? animator->root : nullptr;
  ANM_freeNode(node);
  return 1;
}

EntityRec* PLAYER_lockTargetEntity(EntityRec* player) {
  PlayerDataBlock* pd = PLAYER_data(player);
  if (!pd || pd->lockTarget <= 0) return nullptr;
  return ENTITY_fromRef(pd->lockTarget);
}

float PLAYER_frameTime() { return SYS_frameTiming.frameTime; }
float PLAYER_frameStep30() { return SYS_frameTiming.frameTime30; }
float PLAYER_frameStep60() { return SYS_frameTiming.frameTime60; }
