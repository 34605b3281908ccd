// What the Phobos kinds' files share beside the public header.
//
// Main thread only.
#pragma once
#include "enemies/phobos/phobos.h"

// The per-frame hook before the state, keyed on the animation playing;
// Phobos2 and Phobos3 run it outside mode 2 only.
void PHOBOS_animHook(EntityRec* boss);
void PHOBOS_animHookOutsideMode2(EntityRec* boss);
// The distance to the target in the ground plane and the unit vector
// toward it (zero when they stand on one spot); 0 without positions.
float PHOBOS_towardTarget(EntityRec* boss, EntityRec* target, VEC3* dir);
// Sets the move direction toward the boss's target and turns toward it at
// the turn rate.
void PHOBOS_aim(EntityRec* boss);
// The taunt: its start (the player found on the first one, mode 2 with the
// taunt sub-state, Taunt played) and the sub-state while Taunt plays.
void PHOBOS_tauntStart(EntityRec* boss);
void PHOBOS_taunt(EntityRec* boss);
// Phobos3's vanish and reappear sub-states, and the anchor callbacks by
// which its Diemos3 asks whether it is present and calls it back.
void PHOBOS_vanish(EntityRec* boss);
void PHOBOS_reappear(EntityRec* boss);
void PHOBOS_installAnchorCallbacks();
// While the summon is armed and summon plays: the summon effect and, a
// quarter second later, Diemos3 from frame 100; the vanish at its end.
// True when it ran (the rest of the animation hook then does not).
bool PHOBOS_summonHook(EntityRec* boss);
// Behaviour word 0 of each kind.
void PHOBOS_dying1(EntityRec* boss);
void PHOBOS_dying2(EntityRec* boss);
void PHOBOS_dying3(EntityRec* boss);
// Restores the table's compiled-in rates and forgets the kinds' set-up
// (tests).
void PHOBOS_clearKinds();
