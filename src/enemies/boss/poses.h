// Instant facing and poses of a boss, and letting go of an animation by
// name.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/boss/boss.h"

// Turns the boss about its own vertical axis at once to face the horizontal
// direction.
void BOSS_faceDirection(EntityRec* boss, const VEC3* dir);
// Faces the target; a target in lock mode (game flag 0x8000000) is faced
// along its own line instead, the two looking at each other.
void BOSS_faceEntity(EntityRec* boss, EntityRec* target);
// Activates the boss and shows the animation of that exact name (when its
// table has one) on the model at once.
void BOSS_showPose(EntityRec* boss, const char* animName);
// Releases the animation "<name>.ANI": its cache entry when unreferenced,
// then the resource until its references are gone. A name too long for a
// path does nothing.
void BOSS_releaseAnim(const char* name);
