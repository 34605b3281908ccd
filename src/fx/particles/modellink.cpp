/*
 * Stores, prunes and reads the linked pairs of emitter shapes. Both adding functions build a pair
 * and hand it to addPair, while part_linkEnds turns a stored pair into two positions at the moment
 * of the call. A pair with a null entity is read through its two pointers, any other through the
 * bones of the entity's model.
 */
#include "fx/particles/modellink.h"

#include "fx/particles/groups.h"
#include "game/main/gameentity.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "world/entity/entity.h"

namespace {

int32_t addPair(PartSystem* s, const PartLinkPair& pair) {
  if (!s || !s->shape || s->shape->type != PART_SHAPE_LINKS || !s->shape->links) return 0;
  PartShapeLinks* l = s->shape->links;
  if (l->count >= PART_SHAPE_MAX_LINKS) return -1;
  l->pairs[l->count++] = pair;
  return 1;
}

void removeFrom(PartGroup* g, const EntityRec* entity) {
  for (PartSystem* s = g->systems; s; s = s->next) {
    if (!s->shape || s->shape->type != PART_SHAPE_LINKS || !s->shape->links) continue;
    PartShapeLinks* l = s->shape->links;
    // Kept pairs move down in order over the removed ones and the tail is blanked, so entries 0 to
    // count - 1 have no gaps and no old entity pointer stays behind them.
    int32_t kept = 0;
    for (int32_t k = 0; k < l->count; ++k)
      if (l->pairs[k].entity != entity) l->pairs[kept++] = l->pairs[k];
    for (int32_t k = kept; k < l->count; ++k) l->pairs[k] = PartLinkPair();
    l->count = kept;
  }
}

bool bonePosition(HX_MODEL* model, int32_t bone, VEC3* out) {
  const HX_MTXLINK* link = bone >= 0 ? MODEL_getLink(model, static_cast<uint32_t>(bone)) : nullptr;
  if (!link) return false;
  *out = {link->world.m[3][0], link->world.m[3][1], link->world.m[3][2]};
  return true;
}

}  // namespace

// Keeps the two addresses, not the positions, so both vectors must outlive the pair.
int32_t PART_addModelLink(PartSystem* s, const VEC3* first, const VEC3* second) {
  PartLinkPair pair = PartLinkPair();
  pair.ends[0] = first;
  pair.ends[1] = second;
  return addPair(s, pair);
}

int32_t PART_addEntityModelLink(PartGroup* g, const int32_t (*bonePairs)[2], EntityRec* entity) {
  if (!g || !bonePairs || !entity || bonePairs[0][0] < 0 || bonePairs[0][1] < 0) return 0;
  PartLinkPair pair = PartLinkPair();
  pair.entity = entity;
  pair.serial = entity->serial;
  pair.bones[0] = bonePairs[0][0];
  pair.bones[1] = bonePairs[0][1];
  int32_t taken = 0;
  for (PartSystem* s = g->systems; s; s = s->next)
    if (addPair(s, pair) == 1) ++taken;
  return taken;
}

void PART_removeModelLink(EntityRec* entity) {
  if (!entity) return;
  for (PartGroup* g = *PART_groupList(); g; g = g->next) {
    removeFrom(g, entity);
    for (PartGroup* c = g->copies; c; c = c->next) removeFrom(c, entity);
  }
}

int32_t part_linkEnds(const PartLinkPair* pair, VEC3* first, VEC3* second) {
  if (!pair->entity) {
    if (!pair->ends[0] || !pair->ends[1]) return 0;
    *first = *pair->ends[0];
    *second = *pair->ends[1];
    return 1;
  }
  EntityRec* e = pair->entity;
  // A serial that has changed since the pair was added means another entity at the same address.
  if (!(e->flags & ENTITY_LIVE) || e->serial != pair->serial) return 0;
  const GameEntityExt* ext = GAME_ext(e);
  HX_MODEL* model = ext ? ext->model : nullptr;
  if (!model) return 0;
  // When only the second bone fails, *first is already written: use the ends only on 1.
  return bonePosition(model, pair->bones[0], first) && bonePosition(model, pair->bones[1], second) ? 1 : 0;
}
