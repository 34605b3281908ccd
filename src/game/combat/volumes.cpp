#include "game/combat/volumes.h"

#include "game/main/gameentity.h"

// No entity builds hit volumes yet, so there is nothing to move.
int ECOLL_updateVolumes(EntityRec* entity) {
  (void)entity;
  return 0;
}
