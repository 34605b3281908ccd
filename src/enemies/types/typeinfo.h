// The enemy types' own data: each type module compiles in its animation
// table (ids, files under the table's base folder, loop flags, rates, and
// the walk's partner), its model variant rows (searched in their order, key
// 7 ends them), the ids whose files its idle and attack path lookups
// answer, and for the eleven types with a class the animation words its
// state table overrides, its pose base and its skin counts. The Talos type
// has none.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/core/enemy.h"
#include "enemies/res/resources.h"
#include "game/anim/animtable.h"
#include "world/entity/entityclass.h"

struct EnemyTypeTuning;
struct LocationBlock;

// A point the entity tracks on a weapon: the model node it follows, the
// weapon's collision node and the offset in the node's frame.
struct EnemyTrackedPoint {
  const char* node;
  const char* collision;
  VEC3 offset;
};

// The rig and feel of a type's enemies, set by its instance init: the
// pelvis (shadow) and head nodes, the root bone, up to two tracked points,
// the turn rate (radians a frame), "Hit Push Modifier", "Init been pushed
// speed" and the shadow size.
struct EnemyTypeRig {
  const char* pelvis;
  const char* head;
  const char* rootBone;
  EnemyTrackedPoint tracked[2];
  float turnRate;
  float hitPush;
  float initPushed;
  float shadowSize;
};

struct EnemyTypeInfo {
  int32_t type;
  AnimTable* table;
  const EnemyVariantRow* rows;
  int32_t idleId;
  int32_t attackId;
  // State-table words 25 to 28 and 36 to 39 (death, hurt, victory, attack,
  // taunt, pose, block, held); -1 keeps the base table's word.
  int32_t anims[8];
  int32_t word40;    // -1 keeps the base
  int32_t poseBase;  // -1: no pose state
  EnemySkinCounts skin;
  int32_t hasClass;
  EnemyTypeRig rig;  // empty for the types without a class
};

extern AnimTable AXEMAN_animTable;
extern const EnemyTypeInfo AXEMAN_info;
extern AnimTable SWORDMAN_animTable;
extern const EnemyTypeInfo SWORDMAN_info;
extern AnimTable TWOSWORDS_animTable;
extern const EnemyTypeInfo TWOSWORDS_info;
extern AnimTable CYCLOPS_animTable;
extern const EnemyTypeInfo CYCLOPS_info;
extern AnimTable TRIDENT_animTable;
extern const EnemyTypeInfo TRIDENT_info;
extern AnimTable GIMP_animTable;
extern const EnemyTypeInfo GIMP_info;
extern AnimTable LOST_animTable;
extern const EnemyTypeInfo LOST_info;
extern AnimTable SPSWORD_animTable;
extern const EnemyTypeInfo SPSWORD_info;
extern AnimTable SPTRIDENT_animTable;
extern const EnemyTypeInfo SPTRIDENT_info;
extern AnimTable SPTWOSWORDS_animTable;
extern const EnemyTypeInfo SPTWOSWORDS_info;
extern AnimTable SPCYCLOPS_animTable;
extern const EnemyTypeInfo SPCYCLOPS_info;
extern AnimTable SPAXEMAN_animTable;
extern const EnemyTypeInfo SPAXEMAN_info;
extern AnimTable FETTER_animTable;
extern const EnemyTypeInfo FETTER_info;
extern AnimTable FURY_animTable;
extern const EnemyTypeInfo FURY_info;
extern AnimTable DUMMY_animTable;
extern const EnemyTypeInfo DUMMY_info;

// The data of a type id, none for Talos and ids outside 0..15.
const EnemyTypeInfo* ENEMY_typeInfo(int32_t type);
// Writes the file of the table's id ("%s/%s" of the base folder and the
// entry's name) and answers the text; none, with the text unwritten, when
// the table has no such id or the path does not fit.
const char* ENEMY_tablePath(const AnimTable* table, int32_t id, char* out, int32_t size);
// The type's state table: the base table with the type's animation words
// (29 to 35 always 1, 2, 4, 5, 6, 7, 8) and, for a type with a pose, the
// pose state in slot 17.
void ENEMY_fillTypeStateTable(const EnemyTypeInfo* info, EnemyStateTable* table);
// The pose state: on entry the type's word 37 becomes its pose base plus
// the enemy's activation value, that animation becomes the root without a
// blend and the enemy keeps the dormant pose; later calls do nothing.
void ENEMY_typePoseState(EntityRec* enemy);

// The type's loader and releaser for its resource row: the shared group
// loader and releaser over the type's variant rows and animation table
// (none for Talos).
EnemyGroupLoadFn ENEMY_typeLoader(int32_t type);
EnemyGroupFlushFn ENEMY_typeReleaser(int32_t type);

// Hands every type's variant, idle and attack lookups to the enemy core.
void ENEMY_registerTypeLookups();

// ---------------------------------------------------------------------------
// Classes

// The type's tuning block: the one registered under its short name (the
// class name without "Class"); none without one.
EnemyTypeTuning* ENEMY_typeTuning(int32_t type);
// The type's own state table, its instance init and its free callback; none
// for the types without a class.
EnemyStateTable* ENEMY_typeStateTable(int32_t type);
EntityCallback ENEMY_typeCreateCallback(int32_t type);
EntityCallback ENEMY_typeFreeCallback(int32_t type);
// A type's class init: its class under "EnemyClass" (kind 2, the type's
// create and free callbacks, the enemy methods), its state table filled and
// kept as the class's word, its loader and releaser, skin counts, variant
// rows and animation table handed to its resource row, and the reach of its
// tuning's levels. TheLost also clears its group record and hooks the
// location restart and free. The class; none for a type without one.
EntityClassDef* ENEMY_typeClassInit(int32_t type);
// Every registered type's class init, in the enemy class init's order.
void ENEMY_typeClassInits();
// A type's instance init: the common part; with an animator, the rig (shadow
// and head nodes, root bone, animator flags 23), hit volumes, data words
// (idle state, tables, attack block, tuning, turn rate, anim-sound lists),
// tracked weapon points, push values and shadow size, the waypoint route,
// the Fetter's champion word and look-at callback, then the type's counts,
// attack weight, health, scale, sounds and anim-sound queue.
void ENEMY_typeInstanceInit(EntityRec* enemy, int32_t type);
// After a rigged enemy's model was replaced (a champion's or variant's
// model, `old` the one it had): the new model takes the old one's placement
// and the animation it played, the rig is bound to the new animator (head
// and root bones, flags, tracked points, look-at callback of the Fetter) and
// the hit volumes are made again over it; the old model is released.
void ENEMY_typeRebindModel(EntityRec* enemy, HX_MODEL* old);

// The free callbacks of the Cyclops types and the Fetter: what their type
// record drives stopped (the Cyclops's charge effect and loop voice) and the
// record let go.
void CYCLOPS_free(EntityRec* enemy);
void SPCYCLOPS_free(EntityRec* enemy);
void FETTER_free(EntityRec* enemy);
// TheLost's group record cleared, and its location restart and free hook.
void LOST_clearGroup();
void LOST_groupHook(LocationBlock* block, void* userData);
