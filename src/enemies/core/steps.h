// The steps the enemy core runs that belong to the enemies' other modules:
// damage intake and requests, the AI steps, the roar, route upkeep, the
// corpse cull, effects and resource groups. The core calls them through
// this record so that tests can watch the order or stand in for a module;
// every slot starts with the module's own step (ENEMY_resetSteps). The
// list of steps declares the record and is what the checks walk.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"

struct EntityRec;
struct SoundBank;
struct EnemyVariantRow;
struct EnemyAttackDef;

#define ENEMY_STEP_SLOTS(X)                                                                   \
  /* Damage and requests. */                                                                  \
  X(void, takeDamage, (EntityRec* enemy))                                                     \
  X(void, applyRequests, (EntityRec* enemy))                                                  \
  X(void, roar, (EntityRec* enemy))                                                           \
  /* The AI, in the order think runs it. */                                                   \
  X(void, updateTarget, (EntityRec* enemy))                                                   \
  X(void, updateMove, (EntityRec* enemy))                                                     \
  X(void, decide, (EntityRec* enemy))                                                         \
  X(void, alertOthers, (EntityRec* enemy))                                                    \
  X(void, chooseAttack, (EntityRec* enemy))                                                   \
  /* Waypoints and ground. */                                                                 \
  X(void, updateRoute, (EntityRec* enemy))                                                    \
  X(void, groundProbes, (EntityRec* enemy))                                                   \
  X(void, reclaimNode, (EntityRec* enemy))                                                    \
  X(void, reseat, (EntityRec* enemy))                                                         \
  /* The corpse list's cull, once per frame after the frame list. */                          \
  X(void, corpseCull, ())                                                                     \
  /* Effects: switched on and off with the entity, freed with it. */                          \
  X(void, effectsOn, (EntityRec* enemy))                                                      \
  X(void, effectsOff, (EntityRec* enemy))                                                     \
  X(void, effectsCreate, (EntityRec* enemy))                                                  \
  X(void, effectsFree, (EntityRec* enemy))                                                    \
  /* Variant effects: 0 none, 1 shade, 2 flame, 3 sparks. */                                  \
  X(void, variantEffect, (EntityRec* enemy, int32_t effect))                                  \
  /* Resource groups of a type: loaded unless present, and use counts. */                     \
  X(void, loadGroup, (int32_t type, int32_t group))                                           \
  X(void, useGroup, (int32_t type, int32_t group, int32_t delta))                             \
  /* The sound bank of the enemy's variant, selected and bound. */                            \
  X(SoundBank*, selectSoundBank, (EntityRec* enemy))                                          \
  /* Chooses a killing move for the victim (0 for none). */                                   \
  X(int32_t, chooseKillingMove, (EntityRec* victim, int32_t weaponKind, int32_t magicKind))   \
  /* The model of a variant row: the game's model set-up with the row's                       \
     model and text. */                                                                       \
  X(void, setModel, (EntityRec* enemy, const EnemyVariantRow* row))                           \
  /* Starts a spawn animation at a frame rate, facing the player when asked. */               \
  X(void, spawnWithAnim, (EntityRec* enemy, void* spawnAnim, float rate, int32_t facePlayer)) \
  /* The corpse list lets go of an enemy that is freed. */                                    \
  X(void, corpseForget, (EntityRec* enemy))                                                   \
  /* A registered Diemos forgets a freed enemy as the corpse of a pending                     \
     reinforcement. */                                                                        \
  X(void, diemosForgetCorpse, (EntityRec* enemy))                                             \
  /* The dead state hands a corpse to the corpse list. */                                     \
  X(void, corpseAdd, (EntityRec* enemy))                                                      \
  /* Turning: toward the wanted direction at the turn rate, and toward the                    \
     target at a rate (degrees per frame). */                                                 \
  X(void, turn, (EntityRec* enemy))                                                           \
  X(void, turnToTarget, (EntityRec* enemy, float rate))                                       \
  /* Tests an attack definition against the target: 0 in reach, else the                      \
     out-of-reach bits (0x1, 0x10, 0x20 end an attack). */                                    \
  X(uint32_t, testAttack, (EntityRec* enemy, const EnemyAttackDef* def))                      \
  /* The wanted direction from the enemy's route. */                                          \
  X(void, routeDirection, (EntityRec* enemy))                                                 \
  /* Binds the sounds of the animation just played. */                                        \
  X(void, bindAnimSounds, (EntityRec* enemy, int32_t anim))                                   \
  /* The spawn effect of event 0 and the death effects of event 2. */                         \
  X(void, spawnEffect, (EntityRec* enemy))                                                    \
  X(void, deathEffects, (EntityRec* enemy))                                                   \
  /* The sound queued once when a roar push starts. */                                        \
  X(void, queueRoarSound, (EntityRec* enemy, const char* cue))                                \
  /* The occupied waypoint node given back (death). */                                        \
  X(void, releaseNode, (EntityRec* enemy))                                                    \
  /* A held enemy pulled by its holder, one step. */                                          \
  X(void, pullStep, (EntityRec* enemy))                                                       \
  /* A freed enemy lets go of its type's resources and spawn animation (after                 \
     its own group's use was dropped). */                                                     \
  X(void, freeResources, (EntityRec* enemy))                                                  \
  /* A Fetter notes a hit it took. */                                                         \
  X(void, fetterRecordHit, (EntityRec* enemy, EntityRec* attacker))

struct EnemySteps {
  ENEMY_STEP_SLOTS(HOOK_SLOT_NEUTRAL)
};
HOOK_TABLE(EnemySteps, ENEMY_STEP_SLOTS(HOOK_ROW))

// The steps in use.
extern EnemySteps g_enemySteps;
// Every step back to the module's own.
void ENEMY_resetSteps();
