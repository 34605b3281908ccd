// The player's targets: the auto target (the best opponent in front, chosen
// by a scored scan every frame), the lock target (held while in lock mode)
// and the secondary target (the opponent the stick points at); and the bone
// callback that turns a head toward its entity's auto target.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct Animator;
struct EntityRec;
struct HitVolumeSet;

enum : int32_t {
  LOCK_MODE_TOGGLE = 0,  // a new press of the primary lock toggles lock mode
  LOCK_MODE_HOLD = 1,    // lock mode holds while the primary lock is held
};

// The scan radius around the hit volumes, the highest height difference of a
// candidate, the time a new best candidate waits before it takes over, and
// the score added for a candidate that cannot be locked.
constexpr float LOCK_SCAN_RADIUS = 8.0f;
constexpr float LOCK_MAX_HEIGHT = 1.5f;
constexpr float LOCK_SWITCH_TIME = 0.25f;
constexpr float LOCK_UNLOCKABLE_PENALTY = 1000.0f;

// What a scan keeps: the best score so far, the searching player and the
// best entity.
struct PlayerScan {
  float best;
  EntityRec* searcher;
  EntityRec* found;
};

// Per frame, after the damage intake.
void PLAYER_updateLockOn(EntityRec* player);
// 1 when locked on a target; drops the lock target when none remains.
int PLAYER_updateLock(EntityRec* player);
// The lock upkeep alone.
int PLAYER_updateLockQuiet(EntityRec* player);
int PLAYER_hasLockedTarget(EntityRec* player);
// Targetable: the entity exists, is live and has game flag 1.
int PLAYER_isLockable(EntityRec* entity);
// The scans' candidate callbacks (HitNearFn); they answer 0 (never stop).
int PLAYER_scorePrimary(HitVolumeSet* found, void* scan);
int PLAYER_scoreSecondary(HitVolumeSet* found, void* scan);
// The head's bone callback (AnimBoneFn shape; the user word is the entity).
void PLAYER_lookAtBoneCallback(Animator* animator, int32_t bone, void* entity);
