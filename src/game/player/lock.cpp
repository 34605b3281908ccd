// The player's lock-on targets and the head's look-at.
#include "game/player/lock.h"

void PLAYER_updateLockOn(EntityRec*) {}
int PLAYER_updateLock(EntityRec*) { return 0; }
int PLAYER_updateLockQuiet(EntityRec*) { return 0; }
int PLAYER_hasLockedTarget(EntityRec*) { return 0; }
int PLAYER_isLockable(EntityRec*) { return 0; }
int PLAYER_scorePrimary(HitVolumeSet*, void*) { return 0; }
int PLAYER_scoreSecondary(HitVolumeSet*, void*) { return 0; }
void PLAYER_lookAtBoneCallback(Animator*, int32_t, void*) {}
