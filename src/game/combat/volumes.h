// An entity's combat volumes.
#pragma once

struct EntityRec;

// Moves the entity's hit volumes with its skeleton; 0 when it has none to
// move.
int ECOLL_updateVolumes(EntityRec* entity);
