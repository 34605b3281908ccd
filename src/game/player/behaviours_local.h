// What the player's behaviour files share beside behaviours.h
// (behaviours.cpp: the root motion and the states the stick drives;
// behaviours_events.cpp: the states that events and scripts put the player
// in): the animation numbers, the jump and rope flags and the helpers.
// Nothing but those files includes this.
#pragma once
#include <cstdint>

#include "game/main/gameentity.h"
#include "game/player/player.h"
#include "shell/core/maths.h"

struct AnimNode;
struct EntityRec;
struct HX_MTXLINK;

namespace behaviours_local {

constexpr float kPi = 3.14159265359f;
constexpr float kTwoPi = 6.28318530718f;
constexpr float kDegreesPerRadian = 180.0f / kPi;

// Player game flags of the jump and the rope beside the shared ones.
constexpr uint32_t kJumping = 0x10;
constexpr uint32_t kOnRope = 0x20000;
constexpr uint32_t kDropping = 0x40000;

// Idle animations and the fidgets.
enum : int32_t {
  kIdle = 1,
  kWalk = 2,
  kSwipe = 4,
  kStance = 8,
  kStrafeForward = 9,
  kStrafeBack = 10,
  kStrafeLeft = 11,
  kStrafeRight = 12,
  kDie = 17,
  kIdleLook = 18,
  kIdleShow = 21,
  kIdleStretch = 22,
  kJumpAndFall = 23,
  kLandSoft = 24,
  kLandHard = 25,
  kPowerUpEnter = 27,
  kPowerUp = 28,
  kSave = 29,
  kWeaponAway = 44,
  kWeaponOut = 45,
  kKeyOpen = 54,
  kToRope = 56,
  kRopeSlide = 57,
  kRopeDrop = 58,
  kVictory = 64,
  kDeathGrip = 67,
  kGripDeath = 68,
};

PlayerDataBlock* pd(EntityRec* player);
GameEntityExt* ext(EntityRec* player);
int play(EntityRec* player, int32_t id);
AnimNode* rootOf(EntityRec* player);
AnimNode* nodeOf(EntityRec* player, int32_t id);
float lengthOf(const AnimNode* node);
void change(EntityRec* player, int32_t state);
float wrapAngle(float a);
VEC3 toWorld(const VEC3& v, float a);
HX_MTXLINK* rootLink(EntityRec* player);
// This frame's root displacement scaled per axis by the animator's scale.
VEC3 rootDisplacement(EntityRec* player);
void settleFacing(EntityRec* player);
VEC3 positionOf(EntityRec* player);
void playSound3D(EntityRec* player, const char* bank, const char* cue);
// Clears the targets a scripted state starts without.
void dropTargets(EntityRec* player);
void removeKeyPickup(EntityRec* player);
// A node whose time reached `at` this frame or before.
bool reached(const AnimNode* node, float at);

}  // namespace behaviours_local
