// What the update needs from the weapon parts: the hit volume that follows a
// part's collision bone.
#include "game/combat/volumes.h"
#include "game/main/gameentity.h"
#include "game/player/update.h"

int32_t PLAYER_weaponPartVolume(EntityRec* player, int32_t part) {
  if (!player || part < 0 || part > 1) return -1;
  GameEntityExt* x = GAME_ext(player);
  const int32_t bone = x->tracked[part].collisionNode;
  const HitVolumeSet* set = x->hitVolumes;
  if (bone < 0 || !set) return -1;
  for (int32_t i = 0; i < set->count; ++i)
    if (set->volumes[i].bone == bone) return i;
  return -1;
}
