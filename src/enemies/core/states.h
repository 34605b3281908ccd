// The enemy state machine: the base state table with the default states,
// the type event hooks, the taunt and victory choosers and the animation
// operations the states use over the type's animation table.
//
// A state is a function of the type's table. The transition rule makes the
// entered state current (the old one previous), calls it at once and then
// records it as previous, so a state sees its first call as the one where
// current and previous differ and does its entry work then.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/core/enemy.h"

struct AnimNode;

// The remaining state slots of the table (enemy.h names the others).
enum : int32_t {
  ENEMY_STATE_VICTORY = 3,
  ENEMY_STATE_START_MOVE = 5,
  ENEMY_STATE_START_MOVE_LOCKED = 6,
  ENEMY_STATE_ATTACK = 7,
  ENEMY_STATE_SETTLE = 9,
  ENEMY_STATE_PATH_MOVE = 10,
  ENEMY_STATE_LOCK_IN = 13,
  ENEMY_STATE_LOCK_OUT = 14,
  ENEMY_STATE_LOCK_LEFT = 15,
  ENEMY_STATE_LOCK_RIGHT = 16,
  ENEMY_STATE_BLOCK = 21,
  ENEMY_STATE_DEATH_CHOOSER = 22,
  ENEMY_STATE_HURT_CHOOSER = 23,
};

// Animation words of the table (numbered as the table's words).
enum : int32_t {
  ENEMY_ANIM_DEATH = 25,
  ENEMY_ANIM_HURT = 26,
  ENEMY_ANIM_VICTORY = 27,
  ENEMY_ANIM_ATTACK = 28,
  ENEMY_ANIM_IDLE = 29,
  ENEMY_ANIM_WALK = 30,
  ENEMY_ANIM_LOCK_IDLE = 31,
  ENEMY_ANIM_LOCK_IN = 32,
  ENEMY_ANIM_LOCK_OUT = 33,
  ENEMY_ANIM_LOCK_LEFT = 34,
  ENEMY_ANIM_LOCK_RIGHT = 35,
  ENEMY_ANIM_TAUNT = 36,
  ENEMY_ANIM_POSE = 37,
  ENEMY_ANIM_BLOCK = 38,
  ENEMY_ANIM_HELD = 39,
};

// Type events the core raises.
enum : int32_t {
  ENEMY_EVENT_SPAWN = 0,
  ENEMY_EVENT_DEATH = 2,
  ENEMY_EVENT_ATTACK = 3,
  ENEMY_EVENT_IDLE = 7,
  ENEMY_EVENT_VICTORY = 9,
  ENEMY_EVENT_BLOCK = 10,
  ENEMY_EVENT_HURT = 11,
  ENEMY_EVENT_COUNT = 13,
};

// Game flags the states set beside the ones enemy.h names.
enum : uint32_t {
  ENEMY_GF_4 = 0x4,
  ENEMY_GF_8 = 0x8,
  ENEMY_GF_VICTORY = 0x200,
};

// The reaction choosers of slots 22 and 23 answer an animation id; they sit
// in the table's state words.
typedef int32_t (*EnemyChooserFn)(EntityRec* enemy);
void ENEMY_setChooser(EnemyStateTable* table, int32_t slot, EnemyChooserFn chooser);
// The chooser of the enemy's table in a slot (0 without one).
int32_t ENEMY_callChooser(EntityRec* enemy, int32_t slot);

// Fills the base table with the default states (class init).
void ENEMY_fillBaseTable(EnemyStateTable* table);
// Copies the base table's 56 words.
void ENEMY_copyStateTable(EnemyStateTable* destination);
// The enemy's table (the base table when it has none).
const EnemyStateTable* ENEMY_stateTable(EntityRec* enemy);
// A table word 25 to 39 (0 outside them).
int32_t ENEMY_animWord(EntityRec* enemy, int32_t word);
void ENEMY_setAnimWord(EntityRec* enemy, int32_t word, int32_t id);

// Raises a type event 0 to 12: the type's hook when present; event 0 also
// plays the spawn effect of the Fetter and Gimp, event 2 first runs the
// death effects and ends with the death hook.
void ENEMY_typeEvent(EntityRec* enemy, int32_t event);

// The taunt (key 0) and victory (key 1) animation from the type's taunt
// rows: one match, one of several at random, or the table's word.
int32_t ENEMY_chooseTaunt(EntityRec* enemy);
int32_t ENEMY_chooseVictory(EntityRec* enemy);

// Animation operations over the type's table.
AnimNode* ENEMY_rootNode(EntityRec* enemy);
// Whether the next advance reaches the end of the current animation; an
// enemy without one, or with one of length 0, is at its end.
int ENEMY_animAboutToEnd(EntityRec* enemy);
// Clears the blend chain, plays the id and binds its sounds.
void ENEMY_playAnim(EntityRec* enemy, int32_t id);
// Makes the id the animator's root node.
void ENEMY_setAnim(EntityRec* enemy, int32_t id);
// Blends from the current node to the id over `frames` (played plainly,
// and the word cleared, when the skeleton-blend word is set); an enemy
// without a node sets the id instead.
void ENEMY_blendAnim(EntityRec* enemy, int32_t id, float frames);
// The blend ramp's end: the old chain is dropped.
int ENEMY_blendDoneCallback(AnimNode* node, void* enemy);

// Drops the carried pickup, credited to the killer.
void ENEMY_dropPickup(EntityRec* enemy);
// The state slots' default states (tests and types call them directly).
void ENEMY_stateIdle(EntityRec* enemy);
void ENEMY_stateLocked(EntityRec* enemy);
void ENEMY_stateAttack(EntityRec* enemy);
// The definition number of a sequence's stage (0 attack1, 1 attack2, later
// attack3).
int32_t ENEMY_stageAttack(const EnemyAttackSequence* sequence, int32_t stage);
void ENEMY_stateHurt(EntityRec* enemy);
void ENEMY_stateDying(EntityRec* enemy);
void ENEMY_stateDead(EntityRec* enemy);
void ENEMY_stateCorpseRemoval(EntityRec* enemy);
void ENEMY_stateBlock(EntityRec* enemy);
// ENEMY_DEADLY with the strength of each of the enemy's hit volumes that
// has an attack strength (what an attack sends every frame it plays).
void ENEMY_sendDeadly(EntityRec* enemy);
