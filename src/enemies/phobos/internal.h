// What the Phobos kinds' files share beside the public header.
//
// Main thread only.
#pragma once
#include "enemies/boss/particlefx.h"
#include "enemies/phobos/phobos.h"

struct AnimNode;

// What a hook or sub-state reads once per frame: the boss, its records, its
// target (may be none), the root animation and its frame, and the frame
// time in seconds.
struct PhobosFrame {
  EntityRec* e;
  BossDataBlock* d;
  PhobosState* s;
  PhobosGlobals* g;
  EntityRec* target;
  AnimNode* root;
  float t;
  float dt;
};
// The frame of a Phobos; false without its records, or without a target
// when one is needed.
bool PHOBOS_frameOf(EntityRec* boss, PhobosFrame* f, bool needTarget);
// The once-per-animation flags (the block's five hit marks): true the
// first time a flag is asked for since they were cleared.
enum : int32_t { PHOBOS_ONCE_A = 0, PHOBOS_ONCE_B = 1, PHOBOS_ONCE_C = 2, PHOBOS_ONCE_D = 3 };
bool PHOBOS_once(const PhobosFrame& f, int32_t flag);
// The root animation's playback speed (frames per second).
void PHOBOS_setSpeed(const PhobosFrame& f, float speed);
// Plays an animation of the family's table and makes it the animation slot.
void PHOBOS_playSlot(const PhobosFrame& f, int32_t id);
// The kept limb the light moves to (BOSS_LIMB_*).
void PHOBOS_lightOn(EntityRec* boss, int32_t limb);
// The limbs the light follows: at rest, and through the attacks.
enum : int32_t {
  PHOBOS_LIMB_REST = BOSS_LIMB_PHOB_HEAD,
  PHOBOS_LIMB_SLAM = BOSS_LIMB_SHADOW_HEAD,
  PHOBOS_LIMB_STOMP = BOSS_LIMB_SHADOW_R_FOOT,
  PHOBOS_LIMB_SPIN = BOSS_LIMB_SHADOW_SPINE2,
  PHOBOS_LIMB_R_SWIPE = BOSS_LIMB_SHADOW_R_HAND,
  PHOBOS_LIMB_L_SWIPE = BOSS_LIMB_SHADOW_L_HAND,
};
// Teleports Phobos to a random usable path node between rMin and rMax from
// its target (rMin 0: within rMax), else within 100, 10 units above it;
// nowhere without a target or a node.
void PHOBOS_teleportNearTarget(EntityRec* boss, float rMin, float rMax);
// Body_Slam's end: mode 2 with the recovery sub-state, Rest played with
// "Prone", the light back at rest, one slam more.
void PHOBOS_enterRecovery(EntityRec* boss);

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
// The anchor callbacks by which Phobos3's Diemos3 asks whether it is
// present and calls it back.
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
