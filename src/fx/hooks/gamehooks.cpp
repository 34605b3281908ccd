#include "fx/hooks/gamehooks.h"

#include "fx/particles/groups.h"
#include "fx/particles/modellink.h"
#include "game/hooks/hooks.h"
#include "shell/core/maths.h"

void FX_installGameHooks() {
  GameFxHooks rec = g_gameHooks.fx;
  rec.PART_pause = [](int32_t paused) { PART_pause(paused); };
  rec.PART_findGroup = [](const char* name) -> void* { return PART_findGroup(name); };
  rec.PART_setGroupStatus = [](void* group, int32_t on) { PART_setGroupStatus(static_cast<PartGroup*>(group), on); };
  rec.PART_addRefMatrix = [](void* group, const MTX* matrix) -> void* {
    return PART_addRefMatrix(static_cast<PartGroup*>(group), matrix);
  };
  rec.PART_removeRefMatrix = [](const MTX* matrix) { PART_removeRefMatrix(matrix); };
  rec.PART_getGroupStatusById = PART_getGroupStatusById;
  rec.PART_addModelLink = [](void* group, void* bonePairs, void* entity) -> int32_t {
    return PART_addEntityModelLink(static_cast<PartGroup*>(group), static_cast<const int32_t(*)[2]>(bonePairs),
                                   static_cast<EntityRec*>(entity));
  };
  rec.PART_removeModelLink = PART_removeModelLink;
  rec.VEC_normalize = [](const VEC3* in, VEC3* out) { return VEC_normalize(out, in); };
  GAME_setFxHooks(&rec);
}
